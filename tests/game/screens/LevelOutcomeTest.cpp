// The run's record of level outcomes: its rules over sequences of attempts
// (against a real save database for the par time), and the play screen
// writing it while a level is lost, retried and won.
#include "game/screens/LevelOutcome.h"

#include "MenuScreenFixture.h"
#include "game/screens/Screen_Game.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include <functional>

namespace {

using Tarrow::LevelOutcome;

class LevelOutcomeTest : public ProgressTest::SaveDatabaseTest {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        openSeededDatabase();
        LevelOutcome::reset();
        exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/a', ParTime = 30 WHERE ID = 1");
    }
    void TearDown() override
    {
        LevelOutcome::reset();
        SaveDatabaseTest::TearDown();
    }
};

TEST_F(LevelOutcomeTest, AttemptsDecideTheLine)
{
    using Steps = std::function<void()>;
    struct Case {
        char const* what;
        Steps steps;
        char const* line;  // for "/Tarrow/Levels/a"
    } const cases[] = {
        {"never played", [] {}, "level /Tarrow/Levels/a: unfinished, stars 0, score 0"},
        // 20 points a second under par, 500 a star, 20 an overflow unit.
        {"won", [] { LevelOutcome::won("/Tarrow/Levels/a.png", 2, 10.7f, 3); },
         "level /Tarrow/Levels/a: won, stars 2, score 1460"},
        {"lost only", [] { LevelOutcome::lost("/Tarrow/Levels/a.png"); LevelOutcome::lost("/Tarrow/Levels/a"); },
         "level /Tarrow/Levels/a: lost, stars 0, score 0"},
        {"lost then won",
         [] {
             LevelOutcome::lost("/Tarrow/Levels/a.png");
             LevelOutcome::won("/Tarrow/Levels/a.png", 1, 40.0f, 0);
         },
         "level /Tarrow/Levels/a: won, stars 1, score 500"},
        {"the first win stays",
         [] {
             LevelOutcome::won("/Tarrow/Levels/a.png", 1, 29.0f, 0);
             LevelOutcome::lost("/Tarrow/Levels/a.png");
             LevelOutcome::won("/Tarrow/Levels/a.png", 3, 1.0f, 0);
         },
         "level /Tarrow/Levels/a: won, stars 1, score 520"},
        {"the results' figures replace the win's",
         [] {
             LevelOutcome::won("/Tarrow/Levels/a.png", 1, 29.0f, 0);
             LevelOutcome::resultsShown("/Tarrow/Levels/a.png", 2, 1234);
             LevelOutcome::won("/Tarrow/Levels/a.png", 3, 1.0f, 0);
             LevelOutcome::resultsShown("/Tarrow/Levels/a.png", 3, 9999);
         },
         "level /Tarrow/Levels/a: won, stars 2, score 1234"},
        {"the won attempt's figures follow it until written",
         [] {
             LevelOutcome::won("/Tarrow/Levels/a.png", 1, 29.0f, 0);
             LevelOutcome::winStanding("/Tarrow/Levels/a.png", 2, 29.0f, 3);
         },
         "level /Tarrow/Levels/a: won, stars 2, score 1080"},
        {"written figures stay",
         [] {
             LevelOutcome::won("/Tarrow/Levels/a.png", 1, 29.0f, 0);
             LevelOutcome::resultsShown("/Tarrow/Levels/a.png", 2, 1234);
             LevelOutcome::winStanding("/Tarrow/Levels/a.png", 3, 1.0f, 9);
         },
         "level /Tarrow/Levels/a: won, stars 2, score 1234"},
        {"nothing stands without a win",
         [] {
             LevelOutcome::lost("/Tarrow/Levels/a.png");
             LevelOutcome::winStanding("/Tarrow/Levels/a.png", 3, 1.0f, 9);
         },
         "level /Tarrow/Levels/a: lost, stars 0, score 0"},
        {"another level's outcome is its own", [] { LevelOutcome::won("/Tarrow/Levels/b.png", 3, 1.0f, 0); },
         "level /Tarrow/Levels/a: unfinished, stars 0, score 0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LevelOutcome::reset();
        c.steps();
        EXPECT_EQ(LevelOutcome::describe("/Tarrow/Levels/a"), c.line);
    }
    // Without a row there is no par time: stars and overflow only.
    LevelOutcome::won("/Tarrow/Levels/nowhere.png", 1, 1.0f, 2);
    EXPECT_EQ(LevelOutcome::of("/Tarrow/Levels/nowhere").score, 540);
    // A user level's file name may hold a line break; its line stays one line.
    EXPECT_EQ(LevelOutcome::describe("/Tarrow/Levels/new\nline\r"),
              "level /Tarrow/Levels/new\\x0aline\\x0d: unfinished, stars 0, score 0");
}

TEST_F(LevelOutcomeTest, AFailedLoadKeepsItsReasonUnlessTheLevelWasWon)
{
    LevelOutcome::failed("/Tarrow/Levels/a.png", "no level image");
    LevelOutcome const failed = LevelOutcome::of("/Tarrow/Levels/a");
    EXPECT_EQ(failed.result, LevelOutcome::Failed);
    EXPECT_EQ(failed.reason, "no level image");

    LevelOutcome::won("/Tarrow/Levels/b", 1, 1.0f, 0);
    LevelOutcome::failed("/Tarrow/Levels/b", "gone");
    EXPECT_EQ(LevelOutcome::of("/Tarrow/Levels/b").result, LevelOutcome::Won);
}

// The play screen writes the record as the player loses and wins.
class LevelOutcomePlayTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        LevelOutcome::reset();
    }
    void TearDown() override
    {
        LevelOutcome::reset();
        MenuScreenTest::TearDown();
    }

    Tarrow::Screen_Game* game()
    {
        return dynamic_cast<Tarrow::Screen_Game*>(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_GAME));
    }
    // Frames until `done` holds, at most `limit`.
    template <class F>
    bool runUntil(F done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i) {
            frame();
        }
        return done();
    }
};

TEST_F(LevelOutcomePlayTest, ALossThenAWinWithAStarIsAWinWithTheResultsScore)
{
    char const* const level = "/Tarrow/Levels/sample_cavern";
    exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/sample_cavern' WHERE ID = 1");
    Tarrow::GameSettings::goPlayLevel(level, true);
    ASSERT_TRUE(runUntil([&] { return game() && game()->finishedLoading() && !Ostra::ScreenManager::isTransitioning(); },
                         120));
    Tarrow::Screen_Game* screen = game();
    frames(20);
    screen->mWorld->mGameState->mLost = true;
    frame();
    EXPECT_EQ(LevelOutcome::describe(level), std::string("level ") + level + ": lost, stars 0, score 0");

    // The game retries by itself; the second attempt is won with one star.
    ASSERT_TRUE(runUntil([&] { return !screen->mHasLost && screen->finishedLoading() && !screen->mLevelTransition; },
                         240));
    frames(10);
    Tarrow::GameState* rules = screen->mWorld->mGameState;
    ASSERT_FALSE(rules->mSecondaryGoals.empty());
    rules->mSecondaryGoals.front().done = true;
    rules->mWon = true;
    frame();
    LevelOutcome const atWin = LevelOutcome::of(level);
    EXPECT_EQ(atWin.result, LevelOutcome::Won);
    EXPECT_EQ(atWin.stars, 1);
    EXPECT_GT(atWin.score, 500) << "won well under the par time";

    ASSERT_TRUE(runUntil([&] { return screen->mFrozen; }, 240));
    Ostra::PropertyList const results = queuedProperties(Tarrow::ST_POPUP);
    int const total =
        results.intForKey("ScoreTime") + results.intForKey("ScoreStars") + results.intForKey("ScoreOverflow");
    EXPECT_EQ(LevelOutcome::describe(level),
              std::string("level ") + level + ": won, stars 1, score " + std::to_string(total));
}

// A won attempt goes on until its results come: the door still counts
// overflow for two seconds after its panel filled. A run stopped once that
// count is over but before the results, and a run stopped after them, report
// the same figures: the ones the game writes into the save for the win.
TEST_F(LevelOutcomePlayTest, TheLineGivesTheFiguresWrittenForTheWinWhereverTheRunStops)
{
    char const* const level = "/Tarrow/Levels/sample_cavern";
    exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/sample_cavern', ParTime = 300, BestScore = 0, Stars = 0 "
         "WHERE ID = 1");
    Tarrow::GameSettings::goPlayLevel(level, true);
    ASSERT_TRUE(runUntil([&] { return game() && game()->finishedLoading() && !Ostra::ScreenManager::isTransitioning(); },
                         120));
    Tarrow::Screen_Game* screen = game();
    // The cavern's spout pours into the drain for ever: the portal completes
    // by itself, and water keeps coming after that.
    ASSERT_TRUE(runUntil([&] { return screen->mHasWon; }, 1500));
    int const atWin = LevelOutcome::of(level).score;

    // Two seconds of steps (at one and a half a frame), and a little more.
    int frame = 0;
    for (; frame < 90 && !screen->mFrozen; ++frame) {
        this->frame();
    }
    ASSERT_FALSE(screen->mFrozen) << "the results came before the overflow was counted, after " << frame << " frames";
    std::string const stoppedBeforeResults = LevelOutcome::describe(level);
    EXPECT_GT(LevelOutcome::of(level).score, atWin) << "overflow arrived after the win";

    ASSERT_TRUE(runUntil([&] { return screen->mFrozen; }, 400));
    Ostra::PropertyList const results = queuedProperties(Tarrow::ST_POPUP);
    frames(30);
    std::string const stoppedAfterResults = LevelOutcome::describe(level);
    EXPECT_EQ(stoppedBeforeResults, stoppedAfterResults);

    // What the game wrote, and what the results show.
    std::string const where = " FROM LevelInfo WHERE Filename = '/Tarrow/Levels/sample_cavern'";
    LevelOutcome const outcome = LevelOutcome::of(level);
    EXPECT_EQ(outcome.result, LevelOutcome::Won);
    EXPECT_EQ(std::to_string(outcome.stars), value("SELECT Stars" + where));
    EXPECT_EQ(std::to_string(outcome.score), value("SELECT BestScore" + where));
    EXPECT_EQ(outcome.score,
              results.intForKey("ScoreTime") + results.intForKey("ScoreStars") + results.intForKey("ScoreOverflow"));
    EXPECT_EQ(outcome.stars, results.intForKey("Stars"));
}

}  // namespace
