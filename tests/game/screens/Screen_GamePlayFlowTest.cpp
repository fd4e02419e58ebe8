// The play screen between the menus and the save database: a level that
// cannot be loaded sends the player back with a notice instead of a blank
// screen; a level started by its file (as the program's --level does) records
// its progress in its pack and earns the first pack's achievements; a level
// outside every pack has no "next level" but the world select; a win while
// another process holds the save scores as any other and stops no frame.
#include "game/screens/Screen_Game.h"

#include "LockWaitRecorder.h"
#include "MenuScreenFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/FrameClock.h"
#include "Platform/GLContext.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::Screen_Game;
namespace GS = Tarrow::GameSettings;

using OstraTest::readWholeFile;

class Screen_GamePlayFlowTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        if (!sContext) {
            return;
        }
        Tarrow::LevelOutcome::reset();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 2);
    }

    static Screen_Game* game() { return dynamic_cast<Screen_Game*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME)); }
    static bool onStack(unsigned name) { return ScreenManager::getScreenWithName(name) != nullptr; }

    // Opens `level` as the level select does and runs frames until it is ready to play.
    Screen_Game* play(std::string const& level)
    {
        GS::goPlayLevel(level, true);
        for (int i = 0; i < 120; ++i) {
            frame();
            Screen_Game* screen = game();
            if (screen && screen->finishedLoading() && !ScreenManager::isTransitioning()) {
                return screen;
            }
        }
        ADD_FAILURE() << level << " never became ready";
        return nullptr;
    }
};

TEST_F(Screen_GamePlayFlowTest, ALevelThatCannotLoadGoesBackWithANotice)
{
    std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
    mDir.write("Tarrow/Levels/damaged.png", "not a picture");
    mDir.write("Tarrow/Levels/damaged.xml", readWholeFile(levels + "sample_cavern.xml"));
    // A picture over the level size cap, refused before it is decoded.
    int const oversized = Tarrow::World::kMaxLevelImageSide + 1;
    std::vector<unsigned char> const grey(size_t(oversized) * 4 * 4, 128);
    ASSERT_TRUE(Platform::writePNG(mDir.file("Tarrow/Levels/oversized.png"), oversized, 4, grey.data()));
    mDir.write("Tarrow/Levels/oversized.xml", readWholeFile(levels + "sample_cavern.xml"));
    mDir.write("Tarrow/Levels/ghost.png", readWholeFile(levels + "sample_cavern.png"));
    mDir.write("Tarrow/Levels/ghost.xml",
               "<Objects><Object name=\"ghost\"><GridLocation value=\"10,10\"/><Properties>"
               "<Property name=\"Type\" value=\"spout\"/>"
               "<Property name=\"Filename\" value=\"/Tarrow/Objects/nowhere.hs\"/></Properties></Object></Objects>");
    // Two of them stand in the first pack; the missing one is in no pack.
    exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/damaged' WHERE ID = 1");
    exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/ghost', Unlocked = 1 WHERE ID = 2");
    struct Case {
        char const* level;
        unsigned menu;  // where the player lands
    };
    for (Case const c : {Case{"/Tarrow/Levels/nowhere", Tarrow::ST_WORLD_SELECT},
                         Case{"/Tarrow/Levels/oversized", Tarrow::ST_WORLD_SELECT},
                         Case{"/Tarrow/Levels/damaged", Tarrow::ST_LEVEL_SELECT},
                         Case{"/Tarrow/Levels/ghost", Tarrow::ST_LEVEL_SELECT}}) {
        SCOPED_TRACE(c.level);
        ScreenManager::popAllScreens();
        frames(2);
        GS::goPlayLevel(c.level, true);
        int const limit = 240;
        int n = 0;
        while (n < limit && (game() || !onStack(Tarrow::ST_DIALOGUE) || ScreenManager::isTransitioning())) {
            frame();
            ++n;
        }
        EXPECT_LT(n, limit) << "the level was never left";

        EXPECT_EQ(game(), nullptr);
        EXPECT_TRUE(onStack(c.menu));
        EXPECT_TRUE(onStack(Tarrow::ST_DIALOGUE)) << "the player is told why";
        EXPECT_EQ(Tarrow::LevelOutcome::of(c.level).result, Tarrow::LevelOutcome::Failed);
    }
}

TEST_F(Screen_GamePlayFlowTest, ALevelStartedByItsFileRecordsProgressInItsPack)
{
    std::string const first = "/Tarrow/Levels/springs_01";
    if (!std::ifstream(std::string(OSTRA_SOURCE_DIR) + "/Content" + first + ".png")) {
        GTEST_SKIP() << "the first pack's first level is not in the content yet";
    }
    std::string const pack = "LP_ONE";
    // Every other level of the first pack is done with three stars, so this
    // win completes the pack.
    exec("UPDATE LevelInfo SET TimesFinished = 1, Stars = 3 WHERE PackName = '" + pack + "' AND Filename <> '" +
         first + "'");
    exec("UPDATE LevelInfo SET Stars = 3 WHERE Filename = '" + first + "'");
    Ostra::AchievementManager::getInstancePtr()->loadAchievements(1000, "Achievements");

    Screen_Game* screen = play(first);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GS::currentLevelPackName, pack);
    EXPECT_EQ(GS::currentLevelIndex, 0);
    screen->mWorld->mGameState->mWon = true;
    for (int i = 0; i < 600 && !screen->mFrozen; ++i) {
        frame();
    }
    ASSERT_TRUE(screen->mFrozen) << "the win never reached the results";

    std::string const row = " FROM LevelInfo WHERE Filename = '" + first + "'";
    EXPECT_EQ(value("SELECT TimesPlayed" + row), "1");
    EXPECT_EQ(value("SELECT TimesFinished" + row), "1");
    EXPECT_NE(value("SELECT BestScore" + row), "0");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE PackName = '" + pack + "' ORDER BY ID LIMIT 1 OFFSET 1"),
              "1");
    for (std::string const& id : {"ACH_" + pack, "ACH_TRIGOBLIN_" + pack}) {
        EXPECT_EQ(value("SELECT CAST(PercentComplete AS INTEGER) FROM Achievements WHERE ID = '" + id + "'"), "100")
            << id;
    }

    // "Next level" continues in the pack.
    screen->nextLevel(true, false);
    EXPECT_EQ(GS::currentLevelIndex, 1);
    EXPECT_EQ(screen->mLevelPath,
              value("SELECT Filename FROM LevelInfo WHERE PackName = '" + pack + "' ORDER BY ID LIMIT 1 OFFSET 1") +
                  ".png");
}

TEST_F(Screen_GamePlayFlowTest, AWinWhileAnotherProcessHoldsTheSaveScoresAsAnyAndStopsNoFrame)
{
    std::string const first = "/Tarrow/Levels/springs_01";
    if (!std::ifstream(std::string(OSTRA_SOURCE_DIR) + "/Content" + first + ".png")) {
        GTEST_SKIP() << "the first pack's first level is not in the content yet";
    }
    std::string const save = mDir.file(Tarrow::DB::kSaveDatabaseFile);
    ASSERT_NE(value("SELECT ParTime FROM LevelInfo WHERE Filename = '" + first + "'"), "0");
    struct Case {
        char const* what;
        char const* hold;  // what another process runs and keeps open; null: nothing
    } const cases[] = {
        {"the save is free", nullptr},
        {"another process holds the save", "BEGIN EXCLUSIVE; UPDATE Settings SET Value = Value WHERE 0;"},
    };
    int freeScore = -1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Tarrow::LevelOutcome::reset();
        ScreenManager::popAllScreens();
        frames(2);
        // The game's connection waits through the recorder; the frames are
        // presented as the shell presents them.
        auto waits = std::make_unique<OstraTest::LockWaitRecorder>();
        DatabaseManager::closeDatabase(Tarrow::DB::kSaveDatabaseKey);
        ASSERT_TRUE(DatabaseManager::openDatabase(save, Tarrow::DB::kSaveDatabaseKey));
        Screen_Game* screen = play(first);
        ASSERT_NE(screen, nullptr);
        sqlite3* other = nullptr;
        if (c.hold) {
            ASSERT_EQ(sqlite3_open(save.c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        }

        screen->mPlayTime = 12.0f;
        screen->mWorld->mGameState->mWon = true;
        int64_t longestFrame = 0;
        for (int i = 0; i < 600 && !screen->mFrozen; ++i) {
            FrameClock::markPresented();
            waits->clear();
            frame();
            longestFrame = std::max(longestFrame, waits->sleptMicroseconds());
        }
        ASSERT_TRUE(screen->mFrozen) << "the win never reached the results";
        EXPECT_EQ(longestFrame, 0) << "no frame waits for the save";
        Tarrow::LevelOutcome const outcome = Tarrow::LevelOutcome::of(first);
        EXPECT_EQ(outcome.result, Tarrow::LevelOutcome::Won);
        if (!c.hold) {
            freeScore = outcome.score;
        } else {
            EXPECT_EQ(outcome.score, freeScore) << "the time bonus counts as with a free save";
            EXPECT_EQ(DatabaseManager::pendingTransactionCount(Tarrow::DB::kSaveDatabaseKey), 1u);
            ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
            EXPECT_TRUE(DatabaseManager::retryPendingTransactions(Tarrow::DB::kSaveDatabaseKey, 0));
        }
        EXPECT_EQ(value("SELECT BestScore FROM LevelInfo WHERE Filename = '" + first + "'"),
                  std::to_string(freeScore));
        ScreenManager::popAllScreens();
        frames(2);
        // Its connection goes before the recorder it waits through.
        DatabaseManager::closeAllDatabases();
        waits.reset();
        ASSERT_TRUE(DatabaseManager::openDatabase(save, Tarrow::DB::kSaveDatabaseKey));
    }
    EXPECT_GT(freeScore, 0);
}

TEST_F(Screen_GamePlayFlowTest, NextLevelAfterASecretLevelIsTheFollowingSecretLevelThenTheWorldSelect)
{
    exec("UPDATE LevelInfo SET Unlocked = 1 WHERE Filename = '/Tarrow/Levels/secret_01'");
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE Filename = '/Tarrow/Levels/secret_02'");
    Screen_Game* screen = play("/Tarrow/Levels/secret_01");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(GS::currentLevelIsSecret);
    ASSERT_EQ(GS::currentLevelName, "Hidden Spring");

    screen->nextLevel(true, false);
    EXPECT_FALSE(screen->mLeavingToChapter);
    EXPECT_EQ(screen->mLevelPath, "/Tarrow/Levels/secret_02.png");
    EXPECT_EQ(GS::currentLevelName, "Deep Well") << "the title follows the level";
    EXPECT_TRUE(GS::currentLevelIsSecret);
    EXPECT_EQ(GS::currentLevelIndex, -1);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Filename = '/Tarrow/Levels/secret_02'"), "1");
    for (int i = 0; i < 240 && (screen->mLevelTransition || !screen->finishedLoading()); ++i) {
        frame();
    }
    ASSERT_TRUE(screen->finishedLoading());

    // Winning the last secret level unlocks nothing before it, and "next" ends the pack in the world select.
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE Filename = '/Tarrow/Levels/secret_01'");
    EXPECT_TRUE(GS::unlockNextLevel());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Filename = '/Tarrow/Levels/secret_01'"), "0");
    ScreenManager::mPrepList.clear();
    screen->nextLevel(true, false);
    EXPECT_TRUE(screen->mLeavingToChapter);
    EXPECT_EQ(screen->mLevelTransition, nullptr);
    std::vector<unsigned> const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_WORLD_SELECT));
}

// A level index past the pack's rows (the pack lost rows while the level was
// played) finds no next row: the empty path fails to load, and the player
// lands in the pack's list with the notice.
TEST_F(Screen_GamePlayFlowTest, NextLevelPastThePacksRowsFailsToLoadAndGoesBackWithANotice)
{
    Screen_Game* screen = play("/Tarrow/Levels/springs_01");
    ASSERT_NE(screen, nullptr);
    GS::currentLevelIndex = 7;
    screen->nextLevel(true, false);
    EXPECT_FALSE(screen->mLeavingToChapter);
    EXPECT_EQ(screen->mLevelPath, "");
    int n = 0;
    while (n < 240 && (game() || !onStack(Tarrow::ST_DIALOGUE) || ScreenManager::isTransitioning())) {
        frame();
        ++n;
    }
    EXPECT_EQ(game(), nullptr);
    EXPECT_TRUE(onStack(Tarrow::ST_LEVEL_SELECT));
    EXPECT_TRUE(onStack(Tarrow::ST_DIALOGUE));
}

TEST_F(Screen_GamePlayFlowTest, NextLevelAfterALevelInNoPackOpensTheWorldSelect)
{
    Screen_Game* screen = play("/Tarrow/Levels/sample_cavern");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(GS::currentLevelPackName.empty()) << "the sample level is in no pack";
    ScreenManager::mPrepList.clear();
    screen->nextLevel(true, false);
    EXPECT_TRUE(screen->mLeavingToChapter);
    EXPECT_EQ(screen->mLevelTransition, nullptr) << "no empty level is loaded";
    std::vector<unsigned> const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_WORLD_SELECT));
}

}  // namespace
