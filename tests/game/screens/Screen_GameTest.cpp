// The play screen over the sample level: loading through the navigation,
// the fixed steps, touches that dig, win and loss with what they write and
// where they lead, retry and next level behind the screen's own fade, the
// camera's clamping to the level, and one drawn frame.
#include "game/screens/Screen_Game.h"

#include "LogCapture.h"
#include "MenuScreenFixture.h"
#include "ActorGroups.h"
#include "game/objects/Door.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/FrameClock.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using namespace Ostra;
using Tarrow::Screen_Game;
namespace GS = Tarrow::GameSettings;

char const* const kSample = "/Tarrow/Levels/sample_cavern";

// The screen manager takes touches as fractions of the view.
Vector2 unit(Vector2 const& point) { return Vector2(point.X / 320.0f, point.Y / 480.0f); }

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Screen_GameTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        if (!sContext) {
            return;
        }
        // Test levels beside the content: a copy of the sample under another name.
        std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
        mDir.write("Tarrow/Levels/second.png", readFile(levels + "sample_cavern.png"));
        mDir.write("Tarrow/Levels/second.xml", readFile(levels + "sample_cavern.xml"));
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 2);
        mStepsSeen.clear();
    }

    // The first two levels of the first pack are the sample and its copy.
    void usePackRows()
    {
        exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/sample_cavern' WHERE ID = 1");
        exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/second' WHERE ID = 2");
    }

    // Opens `level` the way the level select does and runs frames until the screen is ready.
    Screen_Game* play(std::string const& level = kSample)
    {
        GS::goPlayLevel(level, true);
        return waitReady();
    }

    // A level outside the packs opens as a first level does: the camera looks
    // at the hero, holding every touch, and the title card follows. Cases
    // about the play itself start where that opening ends: the camera home,
    // no hold, no card.
    static void waitForTheOpening(Screen_Game* screen)
    {
        screen->mCameraController->restoreOrig();
        screen->mFocusHoldTimer = -1.0f;
        screen->mTitleTimer = 0.0f;
        frame();
    }

    // Pushes the screen directly with `list`.
    Screen_Game* push(PropertyList const& list)
    {
        ScreenManager::pushScreen(Tarrow::ST_GAME, list);
        ScreenManager::commitScreenChanges();
        return waitReady();
    }

    Screen_Game* waitReady()
    {
        for (int i = 0; i < 120; ++i) {
            frame();
            auto* screen = dynamic_cast<Screen_Game*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME));
            if (screen && screen->finishedLoading() && !ScreenManager::isTransitioning()) {
                return screen;
            }
        }
        ADD_FAILURE() << "the game screen never became ready";
        return nullptr;
    }

    static Screen_Game* game() { return dynamic_cast<Screen_Game*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME)); }

    // Frames until `done` holds (at most `limit`); the frames run.
    template <class F>
    int runUntil(F done, int limit)
    {
        int count = 0;
        while (count < limit && !done()) {
            frame();
            ++count;
        }
        return count;
    }

    // A point of dirt inside the view, away from the buttons along the top.
    bool findDirt(Screen_Game* screen, Vector2& world, Vector2& point)
    {
        Tarrow::World* level = screen->mWorld;
        for (float sy = 200.0f; sy < 440.0f; sy += 4.0f) {
            for (float sx = 20.0f; sx < 300.0f; sx += 4.0f) {
                Vector2 const w = screen->screenToWorld(Vector2(sx, sy));
                bool solid = true;
                // Dirt all around, so the dig is not decided by the cell's neighbours.
                for (float d : {-1.0f, 0.0f, 1.0f}) {
                    solid = solid && level->getMaterialForPosition(w + Vector2(d, d)) == TC::MT_DIRT;
                }
                if (solid && screen->mWorld->mLevelBounds.contains(w)) {
                    world = w;
                    point = Vector2(sx, sy);
                    return true;
                }
            }
        }
        return false;
    }

    // "/Tarrow/Levels/tall": the sample's rows repeated upwards to 160, about
    // 140 units against a view of 96.
    bool writeTallLevel()
    {
        std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* pixels = stbi_load((levels + "sample_cavern.png").c_str(), &width, &height, &channels, 4);
        if (!pixels) {
            return false;
        }
        int const tall = 160;
        std::vector<unsigned char> rows(size_t(width) * tall * 4);
        for (int y = 0; y < tall; ++y) {
            std::memcpy(&rows[size_t(y) * width * 4], pixels + size_t(y % height) * width * 4, size_t(width) * 4);
        }
        stbi_image_free(pixels);
        mDir.write("Tarrow/Levels/tall.xml", readFile(levels + "sample_cavern.xml"));
        return stbi_write_png(mDir.write("Tarrow/Levels/tall.png", "").c_str(), width, tall, 4, rows.data(),
                              width * 4) != 0;
    }

    // Loses the level (a source ran dry) with nothing to wait for: it plays
    // again 1.5 s later, behind the screen's own fade.
    void loseAndRetryWithoutWaiting(Screen_Game* screen)
    {
        frames(20);
        Tarrow::GameState* rules = screen->mWorld->mGameState;
        rules->mLost = true;
        rules->mLoseReason = Tarrow::GameState::LR_NO_FLUID;
        frame();
        ASSERT_TRUE(screen->mHasLost);
        EXPECT_TRUE(screen->mRetryAllowed) << "nothing to wait for";
        int const waited = runUntil([&] { return screen->mLevelTransition != nullptr; }, 200);
        // 1.5 s after the loss at 60 frames a second: the 90th frame still waits.
        EXPECT_GE(waited, 89);
        EXPECT_LE(waited, 92);
        ASSERT_NE(screen->mLevelTransition, nullptr);
        EXPECT_FALSE(screen->mHasLost);
        runUntil([&] { return screen->mLevelTransition == nullptr; }, 120);
        EXPECT_TRUE(screen->finishedLoading());
        EXPECT_FALSE(screen->mWorld->mGameState->isGameOver());
    }

    // "/Tarrow/Levels/<name>": the sample with `objects` (level-file text)
    // added to its own.
    void writeSampleWith(std::string const& name, std::string const& objects)
    {
        std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
        std::string level = readFile(levels + "sample_cavern.xml");
        level.insert(level.rfind("</Objects>"), objects);
        mDir.write("Tarrow/Levels/" + name + ".png", readFile(levels + "sample_cavern.png"));
        mDir.write("Tarrow/Levels/" + name + ".xml", level);
    }

    std::vector<int> mStepsSeen;
};

TEST_F(Screen_GameTest, OpensTheSampleLevelThroughTheNavigation)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ScreenManager::peekTop(), screen);
    EXPECT_EQ(screen->mLevelPath, std::string(kSample) + ".png");
    ASSERT_NE(screen->mWorld, nullptr);
    EXPECT_NE(screen->mWorld->mGrid, nullptr);
    EXPECT_EQ(screen->mWorld->mViewWidthCells, 80);  // a 320 x 480 view
    EXPECT_TRUE(screen->mLayoutLoaded);
    EXPECT_EQ(screen->mIsPlayable, 1);
    EXPECT_FALSE(screen->mShowTopEdge);
    EXPECT_TRUE(screen->mShowBottomEdge);
    // The shell is asked for the banner, told the screen is up and that loading ended.
    EXPECT_GE(sent(Screen_Game::kBannerQuery), 1);
    EXPECT_EQ(lastSent(Screen_Game::kScreenEnteredMessage).intForKey("ScreenName"), int(Tarrow::ST_GAME));
    EXPECT_EQ(sent(Screen_Game::kLoadingDoneMessage), 1);
    // A level outside every pack gets no first-level hint.
    EXPECT_EQ(screen->mHintTimer, 0.0f);
    // At index 0 it opens as a first level does: the camera looks at the
    // hero; the title card shows once that look has held, then hides.
    EXPECT_GT(screen->mFocusHoldTimer, 0.0f);
    screen->mCameraController->restoreOrig();
    screen->mFocusHoldTimer = 0.001f;
    frame();
    EXPECT_GT(screen->mTitleTimer, 0.0f);
    frames(240);
    EXPECT_LE(screen->mTitleTimer, 0.0f);
    EXPECT_FALSE(screen->mWidgetManager->getWidget(Screen_Game::kTitleLabel)->isVisible());
}

TEST_F(Screen_GameTest, PropertyListDefaultsAndKeys)
{
    struct Case {
        char const* name;
        PropertyList list;
        std::string level;
        Vector2 home;
        int playable;
    };
    PropertyList none;
    PropertyList full;
    full.setValueForKey("Level", Property(std::string(kSample) + ".png"));
    full.setValueForKey("MetaFile", Property("x"));  // one character: ignored
    full.setValueForKey("CameraPos", Property(Vector2(3.0f, 40.0f)));
    full.setValueForKey("CameraSize", Property(Vector2(1.0f, 48.0f)));
    full.setValueForKey("JustWatching", Property(1));
    std::vector<Case> const cases = {
        {"empty", none, Screen_Game::kDefaultLevel, Vector2(0.0f, -10.0f), 1},
        {"full", full, std::string(kSample) + ".png", Vector2(3.0f, 30.0f), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Screen_Game screen;
        screen.loadPropertyList(c.list);
        EXPECT_EQ(screen.mLevelPath, c.level);
        EXPECT_EQ(screen.mCameraHome, c.home);
        EXPECT_EQ(screen.mIsPlayable, c.playable);
    }
    Screen_Game sized;
    sized.loadPropertyList(full);
    EXPECT_FLOAT_EQ(sized.mCameraSize.X, 32.0f);  // 48 x 320 / 480
    EXPECT_FLOAT_EQ(sized.mCameraSize.Y, 48.0f);
    ASSERT_NE(sized.mWorld, nullptr);
    EXPECT_NE(sized.mWorld->mGrid, nullptr) << "the one-character meta file must not replace the level's own";
}

TEST_F(Screen_GameTest, TheWorldIsEightyToNinetyCellsAcrossByTheScreensShape)
{
    struct Case {
        Vector2 screen;
        int cells;
    };
    Case const cases[] = {
        {Vector2(320.0f, 480.0f), 80}, {Vector2(768.0f, 1024.0f), 90}, {Vector2(320.0f, 568.0f), 80},
        {Vector2(640.0f, 960.0f), 80}, {Vector2(1024.0f, 768.0f), 90}, {Vector2(340.0f, 480.0f), 85},
    };
    Vector2 const saved = ScreenCoord::sScreenSize;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.X << " x " << c.screen.Y);
        ScreenCoord::sScreenSize = c.screen;
        Tarrow::World* world = Screen_Game::newPlayWorld();
        EXPECT_EQ(world->mViewWidthCells, c.cells);
        delete world;
    }
    ScreenCoord::sScreenSize = saved;
}

TEST_F(Screen_GameTest, FixedStepsFollowTheFrameTime)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    screen->mPhysicsAccumulator = 0.0f;
    // 60 frames per second: 1.5 steps a frame, alternating one and two.
    int total = 0;
    for (int i = 0; i < 60; ++i) {
        frame(1.0f / 60.0f);
        EXPECT_TRUE(screen->mStepsLastFrame == 1 || screen->mStepsLastFrame == 2) << screen->mStepsLastFrame;
        EXPECT_GE(screen->mPhysicsAccumulator, 0.0f);
        EXPECT_LT(screen->mPhysicsAccumulator, TC::PhysicsUpdateRate);
        total += screen->mStepsLastFrame;
    }
    EXPECT_NEAR(total, 90, 1);
    // The longest frame the shell passes (1/15 s) runs six steps.
    screen->mPhysicsAccumulator = 0.0f;
    frame(1.0f / 15.0f);
    EXPECT_EQ(screen->mStepsLastFrame, 6);
    // A frozen screen (another screen over it) runs none.
    screen->mFrozen = true;
    screen->mStepsLastFrame = -1;
    frame(1.0f / 15.0f);
    EXPECT_EQ(screen->mStepsLastFrame, -1);
}

TEST_F(Screen_GameTest, ATouchDigsOnTheNextFrame)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    Vector2 world;
    Vector2 point;
    ASSERT_TRUE(findDirt(screen, world, point));
    // The screen point maps back to the world point it came from.
    Vector2 const back = screen->worldToScreen(world);
    EXPECT_NEAR(back.X, point.X, 1e-3f);
    EXPECT_NEAR(back.Y, point.Y, 1e-3f);

    ScreenManager::touchDown(0, unit(point));
    frame();  // the finger catcher reports; the touch joins the world's queue
    EXPECT_EQ(screen->mWorld->getMaterialForPosition(world), TC::MT_DIRT);
    EXPECT_EQ(screen->mNoInputTimer, 0.0f);
    frame();  // the world replays its queue before the fixed steps
    EXPECT_EQ(screen->mWorld->getMaterialForPosition(world), TC::MT_EMPTY);
    ScreenManager::touchUp(0, unit(point));
    frame();
}

TEST_F(Screen_GameTest, TouchesWaitWhileTheCameraMovesButLiftsArrive)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    Vector2 world;
    Vector2 point;
    ASSERT_TRUE(findDirt(screen, world, point));
    // A scripted move of the camera holds touches back from the world.
    screen->mCameraController->queueMovement(screen->mCamera->getPosition(), screen->mCamera->getSize(), 5.0f, 0.0f,
                                             5.0f, false);
    Vector2 const camera = screen->mCamera->getPosition();
    ScreenManager::touchDown(0, unit(point));
    frames(3);
    EXPECT_EQ(screen->mWorld->getMaterialForPosition(world), TC::MT_DIRT);
    EXPECT_TRUE(screen->mWorld->mTouchEvents.empty());
    ScreenManager::touchUp(0, unit(point));
    frame();
    // The lift still reaches the world (and is replayed at the next frame).
    ASSERT_EQ(screen->mWorld->mTouchEvents.size(), 1u);
    EXPECT_EQ(screen->mWorld->mTouchEvents[0].type, 2);
    EXPECT_EQ(screen->mWorld->mTouchEvents[0].finger, 0);
    frame();
    EXPECT_EQ(screen->mCamera->getPosition(), camera);
}

TEST_F(Screen_GameTest, AWinWritesProgressAndAsksForTheResults)
{
    usePackRows();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GS::currentLevelName, "First Drops");
    EXPECT_EQ(GS::currentLevelIndex, 0);
    EXPECT_EQ(screen->mHintTimer, 3.125f) << "a pack's first level shows the hint";
    Tarrow::GameState* rules = screen->mWorld->mGameState;
    ASSERT_NE(rules, nullptr);
    ASSERT_FALSE(rules->mSecondaryGoals.empty());
    frames(30);
    rules->mSecondaryGoals.front().done = true;  // one star
    rules->mWon = true;
    clearLog();

    runUntil([&] { return screen->mFrozen; }, 240);
    ASSERT_TRUE(screen->mFrozen);
    EXPECT_TRUE(screen->mHasWon);
    EXPECT_EQ(screen->mStarsShown, 1);
    // The results popup is on its way behind the iris.
    std::vector<unsigned> const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_POPUP));
    PropertyList const results = queuedProperties(Tarrow::ST_POPUP);
    EXPECT_EQ(results.intForKey("Stars"), 1);
    EXPECT_EQ(results.intForKey("ScoreStars"), 500);
    EXPECT_EQ(results.intForKey("IsHighScore"), 1);
    EXPECT_EQ(results.intForKey("IsBonus"), 0);
    EXPECT_EQ(results.stringForKey("LocationTag"), "sample_cavern");
    EXPECT_FALSE(results.keyExists("AttemptPackUnlock"));
    EXPECT_GT(results.intForKey("BonusTime"), 20);  // par 30 s, won in a few seconds
    // The level's row: played once, finished once, one star, a best score; the next level opens.
    EXPECT_EQ(value("SELECT TimesPlayed FROM LevelInfo WHERE ID = 1"), "1");
    EXPECT_EQ(value("SELECT TimesFinished FROM LevelInfo WHERE ID = 1"), "1");
    EXPECT_EQ(value("SELECT TimesRetried FROM LevelInfo WHERE ID = 1"), "0");
    EXPECT_EQ(value("SELECT Stars FROM LevelInfo WHERE ID = 1"), "1");
    EXPECT_NE(value("SELECT BestScore FROM LevelInfo WHERE ID = 1"), "0");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 2"), "1");
    // The analytics of the win, in order.
    std::vector<std::string> types;
    for (size_t i = 0; i < mLog->ids.size(); ++i) {
        if (mLog->ids[i] == Screen_Game::kAnalyticsMessage &&
            mLog->properties[i].stringForKey("action") == "success") {
            types.push_back(mLog->properties[i].stringForKey("type"));
            EXPECT_EQ(mLog->properties[i].stringForKey("context"), "LP_ONE");
            EXPECT_EQ(mLog->properties[i].intForKey("level"), 1);
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"score_stars", "score_time", "score_overflow"}));

    // Stars never fall: a worse result keeps the stored three.
    exec("UPDATE LevelInfo SET Stars = 3, BestScore = 100000 WHERE ID = 1");
    screen->mStarsShown = 2;
    screen->_updateDatabase(true);
    EXPECT_EQ(value("SELECT Stars FROM LevelInfo WHERE ID = 1"), "3");
    EXPECT_FALSE(screen->mIsNewBestScore) << "a lower total is no best score";
    EXPECT_EQ(value("SELECT BestScore FROM LevelInfo WHERE ID = 1"), "100000");
}

// The one-time achievements of a win follow the save: the game's first find
// (and only the first), the seventh load of the level, this one included, or
// seven presses of retry, and any bonus level open.
TEST_F(Screen_GameTest, AWinReportsTheOneTimeAchievementsItsSaveEarns)
{
    usePackRows();
    struct Case {
        char const* name;
        char const* before;  // SQL run before the win, or ""
        std::vector<std::string> finds;
        int retryPresses;
        std::vector<std::string> earned;
    };
    std::vector<Case> const cases = {
        {"the game's first find", "", {"shell"}, 0, {"ACH_FIRST_FILE"}},
        {"a second find", "UPDATE CollectibleInfo SET Unlocked = 1 WHERE BaseName = 'pebble'", {"shell"}, 0, {}},
        {"the seventh load", "UPDATE LevelInfo SET TimesPlayed = 6 WHERE ID = 1", {}, 0, {"ACH_PERSISTENCE"}},
        {"the sixth load", "UPDATE LevelInfo SET TimesPlayed = 5 WHERE ID = 1", {}, 0, {}},
        {"seven retry presses", "", {}, 7, {"ACH_PERSISTENCE"}},
        {"six retry presses", "", {}, 6, {}},
        {"a bonus level open", "UPDATE LevelInfo SET Unlocked = 1 WHERE PackName = 'LP_BONUS'", {}, 0,
         {"ACH_ONE_BONUS"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        exec("UPDATE Achievements SET PercentComplete = 0");
        exec("UPDATE CollectibleInfo SET Unlocked = 0");
        exec("UPDATE LevelInfo SET TimesPlayed = 0 WHERE ID = 1");
        exec("UPDATE LevelInfo SET Unlocked = 0 WHERE PackName = 'LP_BONUS'");
        if (*c.before) {
            exec(c.before);
        }
        AchievementManager::getInstancePtr()->loadAchievements(1000, "Achievements");
        GS::currentLevelName = "First Drops";
        Screen_Game screen;
        screen.mLevelPath = std::string(kSample) + ".png";
        screen.mLoadCount = 1;
        screen.mCollectiblesFound = c.finds;
        screen.mRetryPresses = c.retryPresses;
        screen._pushLevelResultsScreen();
        for (std::string const id : {"ACH_FIRST_FILE", "ACH_PERSISTENCE", "ACH_ONE_BONUS"}) {
            bool const earned = std::find(c.earned.begin(), c.earned.end(), id) != c.earned.end();
            EXPECT_EQ(value("SELECT CAST(PercentComplete AS INTEGER) FROM Achievements WHERE ID = '" + id + "'"),
                      earned ? "100" : "0")
                << id;
        }
        EXPECT_EQ(screen.mRetryPresses, 0);
    }
}

// From the level editor a win puts how full the doors got on the title line;
// neither the results popup nor an achievement follows.
TEST_F(Screen_GameTest, AWinFromTheEditorShowsTheOverflowOnTheTitleAndNoResults)
{
    exec("UPDATE CollectibleInfo SET Unlocked = 1 WHERE ID = 1");  // a checked win would report the first find
    AchievementManager::getInstancePtr()->loadAchievements(1000, "Achievements");
    PropertyList list;
    list.setValueForKey("Level", Property(std::string(kSample) + ".png"));
    list.setValueForKey("CameFromEditor", Property(1));
    Screen_Game* screen = push(list);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mCameFromEditor);
    ASSERT_FALSE(screen->mWorld->mPortals.empty());
    ASSERT_FALSE(screen->mWorld->mPortals.front()->mDoors.empty());
    Tarrow::Door* door = screen->mWorld->mPortals.front()->mDoors.front();
    ASSERT_FALSE(door->mInputs.empty());
    door->mInputs.front().received = door->mInputs.front().share + 3;
    ASSERT_EQ(screen->mWorld->mGameState->getGoalOverflow(), 3);
    ScreenManager::mPrepList.clear();

    screen->_pushLevelResultsScreen();
    auto* title = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(Screen_Game::kTitleLabel));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getText(), "LEVEL WON! (23/20)");
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(screen->mFrozen);
    EXPECT_TRUE(queuedPushes().empty());
    EXPECT_EQ(value("SELECT CAST(PercentComplete AS INTEGER) FROM Achievements WHERE ID = 'ACH_FIRST_FILE'"), "0");
}

TEST_F(Screen_GameTest, ValuesWithQuotesAreBoundNotSpliced)
{
    // A level file and a collectible whose names carry quotes write their own rows only.
    exec("UPDATE LevelInfo SET Filename = '/Tarrow/Levels/it''s' WHERE ID = 3");
    Screen_Game screen;
    screen.mLevelPath = "/Tarrow/Levels/it's.png";
    screen.mLoadCount = 2;
    screen.mCollectiblesFound = {"o'clock' OR '1'='1"};
    screen._updateDatabase(true);
    EXPECT_EQ(value("SELECT TimesPlayed FROM LevelInfo WHERE ID = 3"), "2");
    EXPECT_EQ(value("SELECT SUM(TimesPlayed) FROM LevelInfo"), "2");
    EXPECT_EQ(value("SELECT CollectibleFound FROM LevelInfo WHERE ID = 3"), "o'clock' OR '1'='1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CollectibleInfo WHERE Unlocked = 1"), "0");
    EXPECT_EQ(screen.mLoadCount, 0);
}

TEST_F(Screen_GameTest, ABonusLevelShowsItsResultsAfterTwoAndThreeQuarterSecondsWithNoWinScene)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    frames(20);
    bool const music = GS::musicOn;
    GS::musicOn = true;  // so that a music fade, were it started, would show
    screen->mWorld->mBonusLevel = true;
    screen->mWorld->mGameState->mWon = true;
    frame(0.5f);  // the win is taken in this frame; its timer starts with it
    ASSERT_TRUE(screen->mHasWon);
    frames(2, 1.0f);  // 2.5 s after the win
    EXPECT_FALSE(screen->mFrozen);
    EXPECT_TRUE(queuedPushes().empty());
    EXPECT_FALSE(screen->mWinFocusDone);
    EXPECT_FALSE(screen->mWinAnimStarted);
    EXPECT_FALSE(screen->mMusicFadeIn);
    frame(0.2f);  // 2.7 s
    EXPECT_TRUE(queuedPushes().empty());
    frame(0.1f);  // 2.8 s
    std::vector<unsigned> const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_POPUP));
    EXPECT_EQ(queuedProperties(Tarrow::ST_POPUP).intForKey("IsBonus"), 1);
    EXPECT_FALSE(screen->mWinAnimStarted);
    GS::musicOn = music;
}

TEST_F(Screen_GameTest, EveryFindOfAWonAttemptIsKept)
{
    // Two finds dug out in one attempt: both count in the album, and the
    // level's row names the latest, which the results popup shows.
    usePackRows();
    Screen_Game screen;
    screen.mLevelPath = "/Tarrow/Levels/sample_cavern.png";
    screen.mCollectiblesFound = {"shell", "pebble"};
    screen._updateDatabase(false);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CollectibleInfo WHERE Unlocked = 1"), "0") << "a lost attempt keeps none";
    screen._updateDatabase(true);
    EXPECT_EQ(value("SELECT group_concat(BaseName) FROM CollectibleInfo WHERE Unlocked = 1"), "shell,pebble");
    EXPECT_EQ(value("SELECT CollectibleFound FROM LevelInfo WHERE ID = 1"), "pebble");
}

TEST_F(Screen_GameTest, ALossRetriesBehindTheFadeAndCountsTheAttempts)
{
    usePackRows();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    frames(20);
    Tarrow::World* first = screen->mWorld;
    Tarrow::GameState* rules = first->mGameState;
    rules->mLost = true;
    rules->mLoseReason = Tarrow::GameState::LR_NO_FLUID;
    rules->mWon = true;  // a loss in the same frame as a win counts as a loss
    clearLog();
    frame();
    EXPECT_TRUE(screen->mHasLost);
    EXPECT_FALSE(screen->mHasWon);
    PropertyList const fail = lastSent(Screen_Game::kAnalyticsMessage);
    EXPECT_EQ(fail.stringForKey("action"), "fail");
    EXPECT_EQ(fail.stringForKey("type"), "unknown_failure");
    EXPECT_EQ(fail.stringForKey("context"), "LP_ONE");
    // The retry waits until the hero's fail animation has played to its end.
    EXPECT_FALSE(screen->mRetryAllowed);
    runUntil([&] { return screen->mRetryAllowed; }, 240);
    EXPECT_TRUE(screen->mRetryAllowed);

    // 1.5 s after the loss the level plays again, behind the screen's own fade.
    runUntil([&] { return screen->mLevelTransition != nullptr; }, 120);
    ASSERT_NE(screen->mLevelTransition, nullptr);
    EXPECT_GE(screen->mEndTimer, 0.0f);
    EXPECT_FALSE(screen->mHasLost);
    runUntil([&] { return screen->mLevelTransition == nullptr; }, 120);
    EXPECT_TRUE(screen->finishedLoading());
    EXPECT_FALSE(screen->mFirstEntry);
    EXPECT_FALSE(screen->mWorld->mGameState->isGameOver());
    EXPECT_EQ(ScreenManager::peekTop(), screen);
    // The first load's count waited for the level's path; the retry flushed both loads.
    EXPECT_EQ(value("SELECT TimesPlayed FROM LevelInfo WHERE ID = 1"), "2");
    EXPECT_EQ(value("SELECT TimesRetried FROM LevelInfo WHERE ID = 1"), "1");
    EXPECT_EQ(value("SELECT TimesFinished FROM LevelInfo WHERE ID = 1"), "0");
}

TEST_F(Screen_GameTest, EachLoseReasonHasItsFailureTypeHeroAnimationAndDoorFlash)
{
    using GSt = Tarrow::GameState;
    struct Case {
        int reason;
        char const* temperature;  // the generator's "Temperature", null: absent
        char const* fluid;        // the generator's "FluidType", null: absent
        char const* type;
        char const* group;      // the hero's fail group, or
        char const* animation;  // its fail animation
        bool flash;
    };
    Case const cases[] = {
        {GSt::LR_NO_FLUID, nullptr, "water", "out_of_water", "Fail", nullptr, false},
        {GSt::LR_NO_FLUID, nullptr, "steam", "out_of_steam", "Fail", nullptr, false},
        {GSt::LR_NO_FLUID, nullptr, "blackooze", "unknown_failure", "Fail", nullptr, false},
        {GSt::LR_NO_FLUID, nullptr, nullptr, "unknown_failure", "Fail", nullptr, false},
        {GSt::LR_GENERATOR_GOO, "2", nullptr, "hot_ooze", nullptr, "FailSludge", true},
        {GSt::LR_GENERATOR_GOO, nullptr, nullptr, "black_ooze", nullptr, "FailSludge", true},
        {GSt::LR_GENERATOR_GOO, "-1", "water", "cold_ooze", nullptr, "FailSludge", true},
        {GSt::LR_GENERATOR_HEAT, "2", "water", "unknown_failure", "FailHot", nullptr, true},
        {GSt::LR_GENERATOR_COLD, "-1", "water", "unknown_failure", nullptr, "FailCold", true},
        {GSt::LR_REQUIREMENTS, nullptr, "water", "unknown_failure", "Fail", nullptr, false},
    };
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    frames(20);
    ASSERT_NE(screen->mHero, nullptr);
    Tarrow::InteractiveObject* generator = nullptr;
    for (Tarrow::InteractiveObject* object : screen->mWorld->mObjects) {
        if (object->mType == Tarrow::KIND_GENERATOR) {
            generator = object;
            break;
        }
    }
    ASSERT_NE(generator, nullptr);
    ASSERT_FALSE(screen->mWorld->mPortals.empty());
    ASSERT_FALSE(screen->mWorld->mPortals.front()->mDoors.empty());
    Tarrow::Door* door = screen->mWorld->mPortals.front()->mDoors.front();
    GSt* rules = screen->mWorld->mGameState;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type + std::string(" for reason ") + std::to_string(c.reason));
        generator->mProperties.removeValueForKey("Temperature");
        generator->mProperties.removeValueForKey("FluidType");
        if (c.temperature) {
            generator->mProperties.setValueForKey("Temperature", Property(std::stof(c.temperature)));
        }
        if (c.fluid) {
            generator->mProperties.setValueForKey("FluidType", Property(std::string(c.fluid)));
        }
        door->mFlashCount = -1;
        screen->mHasLost = false;
        screen->mEndTimer = 0.0f;
        rules->mLost = true;
        rules->mLoseReason = c.reason;
        clearLog();
        frame();
        ASSERT_TRUE(screen->mHasLost);
        EXPECT_EQ(lastSent(Screen_Game::kAnalyticsMessage).stringForKey("type"), c.type);
        if (c.group) {
            EXPECT_TRUE(screen->mHero->isCurrentAnimationMemberOfGroup(c.group))
                << screen->mHero->getCurrentAnimationName();
        } else {
            EXPECT_EQ(screen->mHero->getCurrentAnimationName(), c.animation);
        }
        EXPECT_EQ(door->mFlashCount, c.flash ? TC::NUM_FLASHES_ON_FAIL : -1);
        rules->mLost = false;
    }
}

TEST_F(Screen_GameTest, JustWatchingNeverDecidesTheLevel)
{
    PropertyList list;
    list.setValueForKey("Level", Property(std::string(kSample) + ".png"));
    list.setValueForKey("JustWatching", Property(1));
    Screen_Game* screen = push(list);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mIsPlayable, 0);
    EXPECT_FALSE(screen->mWidgetManager->getWidget(Screen_Game::kCameraSlider)->isVisible());
    screen->mWorld->mGameState->mLost = true;
    frames(120);
    EXPECT_FALSE(screen->mHasLost);
    EXPECT_EQ(screen->mLevelTransition, nullptr);
    EXPECT_GT(screen->mPlayTime, 1.5f) << "the world still runs";
}

TEST_F(Screen_GameTest, GoalHeadsFillFromTheLeftAndSkullsFromTheRight)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    Tarrow::GameState* rules = screen->mWorld->mGameState;
    ASSERT_EQ(rules->mSecondaryGoals.size(), 1u);
    // Three goals: two reached, one lost.
    rules->mSecondaryGoals.push_back(rules->mSecondaryGoals.front());
    rules->mSecondaryGoals.push_back(rules->mSecondaryGoals.front());
    rules->mSecondaryGoals[0].done = true;
    rules->mSecondaryGoals[1].done = true;
    rules->mSecondaryGoals[2].failed = true;
    screen->_updateStarCounter();
    auto picture = [&](int id) {
        auto* head = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(id));
        return head ? head->getBGTexture().get() : nullptr;
    };
    EXPECT_EQ(picture(Screen_Game::kHeadFirst), screen->mHeadTextures[0].get());
    EXPECT_EQ(picture(Screen_Game::kHeadFirst + 1), screen->mHeadTextures[1].get());
    EXPECT_EQ(picture(Screen_Game::kHeadFirst + 2), screen->mSkullTextures[0].get());
    EXPECT_EQ(screen->mStarsShown, 2);
    EXPECT_EQ(screen->mFailuresShown, 1);
}

// Four star seeds, three for water and one for steam: the goals are counted
// up to three, so three empty heads are laid out and no fourth is looked for.
TEST_F(Screen_GameTest, FourGoalsOfTwoKindsLayOutThreeEmptyHeads)
{
    std::string stars;
    for (char const* each : {"b,12,14,water", "c,24,14,water", "d,16,18,steam"}) {
        std::string const line(each);
        std::string const name = line.substr(0, 1);
        std::string const at = line.substr(2, line.rfind(',') - 2);
        stars += "<Object name=\"star_" + name + "\"><GridLocation value=\"" + at +
                 "\"/><Properties><Property name=\"Type\" value=\"star\"/>"
                 "<Property name=\"Filename\" value=\"/Tarrow/Objects/star_seed.hs\"/>"
                 "<Property name=\"AllowedFluid\" value=\"" + line.substr(line.rfind(',') + 1) +
                 "\"/></Properties></Object>\n";
    }
    writeSampleWith("four_stars", stars);
    Screen_Game* screen = play("/Tarrow/Levels/four_stars");
    ASSERT_NE(screen, nullptr);
    Tarrow::GameState* rules = screen->mWorld->mGameState;
    ASSERT_EQ(rules->mSecondaryGoals.size(), 4u);
    EXPECT_EQ(rules->getNumSecondaryGoalsOfType(-1), 3);
    // The skull of a seed already spent takes the rightmost head.
    for (int i = 0; i < 3; ++i) {
        auto* head = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(Screen_Game::kHeadFirst + i));
        ASSERT_NE(head, nullptr) << i;
        Texture* const shown = head->getBGTexture().get();
        Texture* const skull = i >= 3 - screen->mFailuresShown ? screen->mSkullTextures[size_t(2 - i)].get() : nullptr;
        EXPECT_EQ(shown, skull ? skull : screen->mEmptyHeadTextures[size_t(i)].get()) << i;
    }
    EXPECT_EQ(screen->mWidgetManager->getWidget(Screen_Game::kHeadFirst + 3), nullptr);
}

// A hero description without the levels' scenes: the hero cannot be placed,
// yet it is the level's hero. Its fail group has nothing it may play in no
// scene, so a loss does not wait for an end that never comes: the level
// plays again 1.5 s later.
TEST_F(Screen_GameTest, AHeroThatCannotBePlacedStaysTheHeroAndALossItCannotPlayRetries)
{
    std::string const animations = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Animations/";
    std::string description = readFile(animations + "tarrow-skel.xml");
    for (std::string const scene : {"<Scene name=\"FirstLevel\"/>", "<Scene name=\"GeneralLevel\"/>"}) {
        for (size_t at = description.find(scene); at != std::string::npos; at = description.find(scene)) {
            description.erase(at, scene.size());
        }
    }
    mDir.write("hero/Tarrow/Animations/tarrow-skel.xml", description);
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.file("hero"), 0);

    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mWorld->mHeroActor, nullptr);
    EXPECT_FALSE(screen->mWorld->mHeroActor->isPlaced());
    EXPECT_EQ(screen->mHero, screen->mWorld->mHeroActor);
    waitForTheOpening(screen);
    loseAndRetryWithoutWaiting(screen);
    EXPECT_EQ(screen->mHero, screen->mWorld->mHeroActor);
}

// Tubes of no length above and below the hero: the ride in lands the hero
// at the portal in the next frame, the ride out shows the results in the
// next frame; neither leaves the hero anywhere but a finite place.
TEST_F(Screen_GameTest, ATubeOfNoLengthIsRiddenInOneFrame)
{
    auto tube = [](char const* name, char const* at) {
        return std::string("<Object name=\"") + name + "\"><GridLocation value=\"" + at +
               "\"/><Properties><Property name=\"Type\" value=\"pipe\"/>"
               "<Property name=\"Filename\" value=\"/Tarrow/Objects/pipe.hs\"/>"
               "<Property name=\"PathPoints\" value=\"0 0, 0 0\"/></Properties></Object>\n";
    };
    writeSampleWith("short_tubes", tube("tube_in", "31,2") + tube("tube_out", "31,27"));
    Screen_Game* screen = play("/Tarrow/Levels/short_tubes");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mHero, nullptr);
    waitForTheOpening(screen);
    ScreenManager::mPrepList.clear();

    for (bool const entering : {true, false}) {
        SCOPED_TRACE(entering ? "in" : "out");
        screen->_animateTarrow(entering, Screen_Game::kHeadUp);
        ASSERT_TRUE(screen->mTubeRiding);
        ASSERT_NE(screen->mTubePipe, nullptr);
        EXPECT_EQ(std::string(screen->mTubePipe->getName()), entering ? "tube_in" : "tube_out");
        EXPECT_TRUE(std::isinf(screen->mTubeSpeed));
        // A frame of no time (0 x infinity) must not leave the ride without an end.
        screen->_updateAnimatingTarrow(0.0f);
        EXPECT_TRUE(screen->mTubeRiding);
        frame();
        EXPECT_FALSE(screen->mTubeRiding);
        Vector2 const at = screen->mHero->getPosition();
        EXPECT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y));
        if (entering) {
            EXPECT_EQ(at, screen->portalPosition() + TC::MUDLIN_OFFSET) << "landed";
            EXPECT_FALSE(screen->mFrozen);
        }
    }
    EXPECT_TRUE(screen->mFrozen) << "the ride out ended in the results";
    std::vector<unsigned> const pushes = queuedPushes();
    EXPECT_NE(std::find(pushes.begin(), pushes.end(), unsigned(Tarrow::ST_POPUP)), pushes.end());
}

TEST_F(Screen_GameTest, RetryAndNextLevelSwapTheWorldBehindTheOwnFade)
{
    usePackRows();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    frames(10);

    // The retry button: analytics, a fade of its own, then a new world.
    clearLog();
    Widget::WidgetActionRet pressed;
    pressed.boolValue = true;
    screen->handleEvent(Screen_Game::kRetryButton, pressed, nullptr);
    EXPECT_EQ(lastSent(Screen_Game::kAnalyticsMessage).stringForKey("action"), "retry");
    EXPECT_EQ(screen->mRetryPresses, 1);
    ASSERT_NE(screen->mLevelTransition, nullptr);
    // A second press during the fade is reported but does nothing.
    screen->handleEvent(Screen_Game::kRetryButton, pressed, nullptr);
    EXPECT_EQ(screen->mRetryPresses, 1);
    EXPECT_EQ(sent(Screen_Game::kAnalyticsMessage), 2);
    runUntil([&] { return screen->mLevelTransition == nullptr; }, 120);
    EXPECT_TRUE(screen->finishedLoading());
    EXPECT_EQ(screen->mLevelPath, std::string(kSample) + ".png");

    // The next level: the pack's row after the current one.
    screen->mPauseRequested = true;
    screen->nextLevel(true, false);
    EXPECT_EQ(GS::currentLevelName, "Pebble Path");
    EXPECT_EQ(GS::currentLevelIndex, 1);
    EXPECT_EQ(screen->mLevelPath, "/Tarrow/Levels/second.png");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 2"), "1");
    EXPECT_TRUE(screen->mFirstEntry);
    runUntil([&] { return screen->mLevelTransition == nullptr; }, 120);
    EXPECT_TRUE(screen->finishedLoading());
    EXPECT_FALSE(screen->mPauseRequested) << "the end of the fade clears the pause request";
    EXPECT_EQ(screen->mWorld->mLevelImagePath, "/Tarrow/Levels/second.png");
    // The new level's row got the load; the old one's counters went to its own row.
    EXPECT_EQ(value("SELECT TimesPlayed FROM LevelInfo WHERE ID = 2"), "1");
    EXPECT_EQ(value("SELECT TimesRetried FROM LevelInfo WHERE ID = 1"), "1");
}

TEST_F(Screen_GameTest, APacksFirstLevelFlashesItsDoorAndFocusesOnlyOnTheFirstEntry)
{
    usePackRows();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GS::currentLevelIndex, 0);
    auto door = [&]() -> Tarrow::Door* {
        Tarrow::World* world = screen->mWorld;
        if (world->mPortals.empty() || world->mPortals.front()->mDoors.empty()) {
            return nullptr;
        }
        return world->mPortals.front()->mDoors.front();
    };
    ASSERT_NE(door(), nullptr);
    EXPECT_EQ(door()->mFlashCount, TC::NUM_FLASHES_ON_FIRST_LEVEL);
    EXPECT_GT(screen->mFocusHoldTimer, 0.0f) << "the view holds on the hero's arrival";
    EXPECT_GT(screen->mHintTimer, 0.0f);

    // A retry: the hint again, but neither the flash nor the arrival.
    Widget::WidgetActionRet pressed;
    pressed.boolValue = true;
    screen->handleEvent(Screen_Game::kRetryButton, pressed, nullptr);
    runUntil([&] { return screen->mLevelTransition == nullptr; }, 120);
    ASSERT_TRUE(screen->finishedLoading());
    ASSERT_NE(door(), nullptr);
    EXPECT_LT(door()->mFlashCount, 0) << "never asked to flash";
    EXPECT_LE(screen->mFocusHoldTimer, 0.0f);
    EXPECT_GT(screen->mHintTimer, 0.0f);
}

TEST_F(Screen_GameTest, TheLastLevelOfAPackLeavesForTheWorldSelect)
{
    usePackRows();
    exec("DELETE FROM LevelInfo WHERE PackName = 'LP_ONE' AND ID > 1");
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(GS::onLastLevelInPack());
    screen->nextLevel(true, false);
    EXPECT_TRUE(screen->mLeavingToChapter);
    EXPECT_EQ(screen->mLevelTransition, nullptr);
    std::vector<unsigned> const pushes = queuedPushes();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_WORLD_SELECT));
}

TEST_F(Screen_GameTest, TheBackKeyOpensThePauseOverlayOnce)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    screen->backKeyPressed();
    EXPECT_TRUE(screen->mPauseRequested);
    std::vector<unsigned> pushes = queuedPushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes.front(), unsigned(Tarrow::ST_MENU_OVERLAY));
    EXPECT_EQ(queuedProperties(Tarrow::ST_MENU_OVERLAY).intForKey("IsBonus"), 0);
    screen->backKeyPressed();
    EXPECT_EQ(queuedPushes().size(), 1u);
    // Coming back from the overlay clears the request.
    screen->regainedTop();
    EXPECT_FALSE(screen->mPauseRequested);
}

TEST_F(Screen_GameTest, TheCameraStaysOnTheLevel)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    frames(60);
    float box[4];
    ASSERT_TRUE(screen->levelBox(box, true));
    // The sample is smaller than the view both ways: the view settles centred on it.
    Vector2 const centre((box[0] + box[2]) * 0.5f, (box[1] + box[3]) * 0.5f);
    EXPECT_NEAR(screen->mCamera->getPosition().X, centre.X, 0.05f);
    EXPECT_NEAR(screen->mCamera->getPosition().Y + 10.0f, centre.Y, 0.05f);

    // A view inside the level whose bottom lies 3 units below the level's:
    // half the gap per frame, the last bit below 0.5 whole.
    screen->mCamera->clearAnimations();
    screen->mCamera->setSize(Vector2(30.0f, 20.0f));
    // The view box's bottom is the camera's y: y - 20 / 2 + 10.
    screen->mCamera->setPosition(Vector2(centre.X, box[1] - 3.0f));
    std::vector<float> moves;
    for (int i = 0; i < 4; ++i) {
        float const before = screen->mCamera->getPosition().Y;
        screen->_updateCameraBounds();
        screen->_clipCameraToWorld();
        moves.push_back(screen->mCamera->getPosition().Y - before);
    }
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_NEAR(moves[0], 1.5f, 1e-4f);
    EXPECT_NEAR(moves[1], 0.75f, 1e-4f);
    EXPECT_NEAR(moves[2], 0.375f, 1e-4f);
    EXPECT_NEAR(moves[3], 0.375f, 1e-4f);

    // The screen mapping: the centre of the view is the camera's position.
    screen->mCamera->setPosition(Vector2(0.0f, 0.0f));
    screen->mCamera->setSize(Vector2(64.0f, 96.0f));
    EXPECT_EQ(screen->screenToWorld(Vector2(0.0f, 0.0f)), Vector2(-32.0f, 48.0f));
    EXPECT_EQ(screen->screenToWorld(Vector2(320.0f, 480.0f)), Vector2(32.0f, -48.0f));
    EXPECT_EQ(screen->screenToWorld(Vector2(160.0f, 240.0f)), Vector2(0.0f, 0.0f));
}

// The rising view of a bonus level, over the shipped one. A smaller camera
// and some room above the level keep the clipping out of the way, so each
// case shows the bonus rule alone.
TEST_F(Screen_GameTest, ABonusLevelsViewRisesWithTheBalloonAndStopsUnderTheVacuum)
{
    Screen_Game* screen = play("/Tarrow/Levels/bonus_01");
    ASSERT_NE(screen, nullptr);
    Tarrow::World* level = screen->mWorld;
    ASSERT_TRUE(level->mBonusLevel);
    Tarrow::InteractiveObject* balloon = level->mKinds->objectOf(level->mGoalBalloon);
    Tarrow::InteractiveObject* vacuum = level->mKinds->objectOf(level->mPuffkinVacuum);
    ASSERT_NE(balloon, nullptr);
    ASSERT_NE(vacuum, nullptr);
    ASSERT_FALSE(screen->mCameraController->isAnimating()) << "a bonus level has no focus on the hero";
    float const b = balloon->getWorldPosition().Y;
    float const v = vacuum->getWorldPosition().Y;
    ASSERT_GT(v - b, 40.0f);
    screen->mExtraTopRoom = 10.0f;
    screen->mCamera->clearAnimations();
    screen->mCamera->setSize(Vector2(32.0f, 48.0f));

    float const dt = 1.0f / 60.0f;
    struct Case {
        char const* what;
        float from;      // camera y before the frame
        float expected;  // camera y after it
        bool onScreen;   // the balloon within the camera's rectangle
    };
    Case const cases[] = {
        {"the balloon below rises the view 6 units a second", b + 2.0f, b + 2.1f, true},
        {"the balloon above pulls the view up to it", b - 3.0f, b, true},
        // The top edge (y + 24) would pass 20 units above the vacuum.
        {"the view stops with its top 20 units above the vacuum", v - 3.95f, v - 4.0f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        screen->mCamera->setPosition(Vector2(0.0f, c.from));
        level->mGameState->mBalloonOnScreen = !c.onScreen;
        screen->_updateCameras(dt);
        EXPECT_NEAR(screen->mCamera->getPosition().Y, c.expected, 1e-3f);
        EXPECT_EQ(screen->mCamera->getPosition().X, 0.0f);
        EXPECT_EQ(level->mGameState->mBalloonOnScreen, c.onScreen);
    }

    // Without a balloon the view keeps rising from anywhere.
    Tarrow::WaterBalloon* const kept = level->mGoalBalloon;
    level->mGoalBalloon = nullptr;
    screen->mCamera->setPosition(Vector2(0.0f, b - 3.0f));
    screen->_updateCameras(dt);
    EXPECT_NEAR(screen->mCamera->getPosition().Y, b - 2.9f, 1e-3f);
    level->mGoalBalloon = kept;
}

// A level taller than the view: the slider shows, a touch on its middle puts
// the camera midway up the level, and a tablet reads the slider against the
// level raised above the banner but sets the camera against the level itself.
TEST_F(Screen_GameTest, TheSliderOfATallLevelMovesTheCameraBetweenItsEnds)
{
    ASSERT_TRUE(writeTallLevel());
    Screen_Game* screen = play("/Tarrow/Levels/tall");
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    ASSERT_NE(screen->mSlider, nullptr);
    EXPECT_TRUE(screen->mSliderShown);
    EXPECT_TRUE(screen->mSlider->isVisible());
    frames(60);  // the slider slides in
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    EXPECT_NEAR(screen->mSlider->getLocalPosition().X, screen->mSliderRestPos.X, 1e-3f);
    float box[4];
    ASSERT_TRUE(screen->levelBox(box, false));
    ASSERT_GT(box[3] - box[1], screen->mCamera->getSize().Y + 5.0f);
    float const middle = (box[1] + box[3]) * 0.5f;

    // The view at the level's bottom, off home to the side; a finger on the
    // middle of the slider's track is the value 0.5.
    screen->mCamera->setPosition(Vector2(screen->mCameraHome.X + 3.0f, box[1] + 38.0f));
    screen->_setSliderFromCamera();
    ASSERT_LT(screen->mSlider->getValue(), 0.3f);
    Vector2 const knob = screen->mSlider->getWorldPosition();
    ScreenManager::touchDown(3, unit(knob));
    frame();
    EXPECT_NEAR(screen->mSlider->getValue(), 0.5f, 0.002f);
    EXPECT_NEAR(screen->mCamera->getPosition().Y, middle, 0.2f);
    EXPECT_EQ(screen->mCamera->getPosition().X, screen->mCameraHome.X);
    EXPECT_TRUE(screen->mWorld->mTouchEvents.empty()) << "the slider's finger digs nothing";
    ScreenManager::touchUp(3, unit(knob));
    frame();

    // Phone and tablet: the same slider value puts the camera at the same
    // height; read back, the tablet's value is lower by the raise over the height.
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int const device = platform->mDeviceType;
    int const banner = screen->mBannerHeight;
    screen->mBannerHeight = 53;
    float const raise = 12.5f - screen->mCamera->screenSizeToWorldSize(Vector2(0.0f, 53.0f)).Y;
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        platform->mDeviceType = tablet ? int(Ostra::PlatformManager::DEVICE_TABLET) : device;
        screen->mCamera->setPosition(Vector2(screen->mCameraHome.X + 3.0f, box[1]));
        screen->mSlider->setValue(0.5f);
        screen->_setCameraFromSlider();
        EXPECT_NEAR(screen->mCamera->getPosition().Y, middle, 0.2f);
        EXPECT_EQ(screen->mCamera->getPosition().X, screen->mCameraHome.X);
        screen->_setSliderFromCamera();
        float const expected = tablet ? 0.5f - raise / (box[3] - box[1]) : 0.5f;
        EXPECT_NEAR(screen->mSlider->getValue(), expected, 0.003f);
    }
    platform->mDeviceType = device;
    screen->mBannerHeight = banner;

    // Steam leaves the level above the view's top, or the level's when that is higher.
    float const half = screen->mCamera->getSize().Y * 0.5f;
    for (float value : {0.5f, 1.0f}) {
        screen->mWorld->mRemoveSteamAtTop = true;
        screen->mSlider->setValue(value);
        screen->_setCameraFromSlider();
        EXPECT_FALSE(screen->mWorld->mRemoveSteamAtTop);
        EXPECT_NEAR(screen->mWorld->mSteamCeiling, std::max(screen->mCamera->getPosition().Y + half, box[3]), 1e-3f);
        screen->mWorld->mSteamCeiling = 0.0f;
        screen->_setSliderFromCamera();
        EXPECT_NEAR(screen->mWorld->mSteamCeiling, std::max(screen->mCamera->getPosition().Y + half, box[3]), 1e-3f);
    }
    EXPECT_NEAR(screen->mWorld->mSteamCeiling, box[3] + half, 0.2f);
}

// The level's top edge as the loaded level asks: open above the view, or
// closed at the level's top so that steam leaves there.
TEST_F(Screen_GameTest, TheLevelsTopEdgeSaysWhereSteamLeaves)
{
    std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
    std::string capped = readFile(levels + "sample_cavern.xml");
    std::string const open = "<Property name=\"ShowTopEdge\" value=\"0\"/>";
    ASSERT_NE(capped.find(open), std::string::npos);
    capped.replace(capped.find(open), open.size(), "<Property name=\"ShowTopEdge\" value=\"1\"/>");
    mDir.write("Tarrow/Levels/capped.png", readFile(levels + "sample_cavern.png"));
    mDir.write("Tarrow/Levels/capped.xml", capped);

    struct Case {
        char const* level;
        bool shown;
    };
    for (Case const c : {Case{kSample, false}, Case{"/Tarrow/Levels/capped", true}}) {
        SCOPED_TRACE(c.level);
        Screen_Game* screen = play(c.level);
        ASSERT_NE(screen, nullptr);
        waitForTheOpening(screen);
        EXPECT_EQ(screen->mShowTopEdge, c.shown);
        float box[4];
        ASSERT_TRUE(screen->levelBox(box, true));
        // The sample is lower than the view: the camera's top is above the level's.
        float const cameraTop = screen->mCamera->getPosition().Y + screen->mCamera->getSize().Y * 0.5f;
        ASSERT_GT(cameraTop, box[3]);
        EXPECT_EQ(screen->mWorld->mRemoveSteamAtTop, c.shown);
        EXPECT_NEAR(screen->mWorld->mSteamCeiling, c.shown ? box[3] : cameraTop, 1e-3f);
        ScreenManager::popScreen(true);
        ScreenManager::commitScreenChanges();
        frames(2);
    }
}

TEST_F(Screen_GameTest, AnExplosionShakesAndEndsTheFocus)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    screen->mCameraController->queueMovement(Vector2(5.0f, 5.0f), Vector2(64.0f, 96.0f), 2.0f, 0.0f, 0.0f, false);
    bool hard = true;
    screen->_bombCallback(&hard);
    EXPECT_EQ(screen->mCameraController->getQueueLength(), 0u);
    EXPECT_FALSE(screen->mCamera->isIdle()) << "the shake runs";
    EXPECT_FALSE(screen->mCamera->isAnimating()) << "a shake is no camera move";
}

// The strength the world gives an explosion picks the shake; either way a
// running camera move is cut to its end first.
TEST_F(Screen_GameTest, AnExplosionEndsTheMoveAndShakesByItsStrength)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    struct Case {
        bool hard;
        float amplitude;
        float duration;
    };
    std::vector<float> heights;
    for (Case const c : {Case{true, 0.35f, 0.4f}, Case{false, 0.175f, 0.2f}}) {
        SCOPED_TRACE(c.hard ? "hard" : "soft");
        screen->mCameraController->clearQueue();
        screen->mCamera->clearAnimations();
        Vector2 const target = screen->mCamera->getPosition() + Vector2(5.0f, 3.0f);
        screen->mCameraController->queueMovement(target, screen->mCamera->getSize(), 2.0f, 0.0f, 0.0f, false);
        screen->mCameraController->update(0.1f);
        ASSERT_TRUE(screen->mCamera->isAnimating()) << "the move is under way";
        bool strength = c.hard;
        screen->_bombCallback(&strength);
        EXPECT_EQ(screen->mCameraController->getQueueLength(), 0u);
        EXPECT_FALSE(screen->mCamera->isAnimating());
        EXPECT_NEAR(screen->mCamera->getPosition().X, target.X, 1e-4f);
        // The shake: up and down about the move's end, for its duration.
        float const step = 1.0f / 480.0f;
        float most = 0.0f;
        int steps = 0;
        while (!screen->mCamera->isIdle() && steps < 480) {
            screen->mCamera->update(step);
            ++steps;
            EXPECT_NEAR(screen->mCamera->getPosition().X, target.X, 1e-4f);
            most = std::max(most, std::fabs(screen->mCamera->getPosition().Y - target.Y));
        }
        EXPECT_NEAR(steps * step, c.duration, 2.0f * step);
        EXPECT_GT(most, 0.5f * c.amplitude);
        EXPECT_LT(most, 2.1f * c.amplitude);
        heights.push_back(most);
        EXPECT_NEAR(screen->mCamera->getPosition().Y, target.Y, 0.01f);
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], 2.0f * heights[1], 0.05f * heights[0]) << "the hard shake is twice as high";
}

// The hero answers a tap on it with a tap reaction, but not while the attempt
// is decided, the title card or the opening focus runs, the hero talks or is
// already reacting.
TEST_F(Screen_GameTest, TappingTheHeroPlaysItsTapReactionOnlyWhenFree)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    ASSERT_NE(screen->mHero, nullptr);
    frames(200);  // past the title card
    ASSERT_LE(screen->mTitleTimer, 0.0f);
    unsigned bits = 0;
    ASSERT_TRUE(screen->mHero->getGroupBits("IdleTap", bits));
    std::vector<std::string> const reactions = screen->mHero->getGroupMembers().at(bits);
    auto reacting = [&] {
        std::string const now = screen->mHero->getCurrentAnimationName();
        return std::find(reactions.begin(), reactions.end(), now) != reactions.end();
    };
    ASSERT_FALSE(reacting());

    Widget::WidgetActionRet pressed;
    pressed.boolValue = true;
    Widget* button = screen->mWidgetManager->getWidget(Screen_Game::kHeroButton);
    ASSERT_NE(button, nullptr);
    struct Case {
        char const* what;
        bool Screen_Game::*flag;
        float Screen_Game::*timer;
    };
    Case const blocked[] = {
        {"won", &Screen_Game::mHasWon, nullptr},
        {"lost", &Screen_Game::mHasLost, nullptr},
        {"talking", &Screen_Game::mTalking, nullptr},
        {"already reacting", &Screen_Game::mIdleTapPlaying, nullptr},
        {"title card", nullptr, &Screen_Game::mTitleTimer},
        {"opening focus", nullptr, &Screen_Game::mFocusHoldTimer},
    };
    for (Case const& c : blocked) {
        SCOPED_TRACE(c.what);
        if (c.flag) {
            screen->*c.flag = true;
        } else {
            screen->*c.timer = 1.0f;
        }
        screen->_handleInputWidget(Screen_Game::kHeroButton, pressed, button);
        EXPECT_FALSE(reacting());
        if (c.flag) {
            screen->*c.flag = false;
        } else {
            screen->*c.timer = 0.0f;
        }
    }
    EXPECT_FALSE(screen->mIdleTapPlaying);

    // Free: a real tap on the button over the hero.
    Vector2 const at = button->getWorldPosition();
    EXPECT_NEAR(at.X, screen->worldToScreen(screen->mHero->getPosition()).X, 1e-3f);
    ScreenManager::touchDown(5, unit(at));
    frame();
    ScreenManager::touchUp(5, unit(at));
    frame();
    EXPECT_TRUE(screen->mIdleTapPlaying);
    EXPECT_TRUE(reacting());
}

// The focus on the hero: at a level's start the view jumps to the hero at 0.6
// of its size, holds 1.5 s (3 s on a level more than 5 units taller than the
// view), glides home over 2.5 s, and the hold timer ends 0.25 s before the
// glide; a loss or a win glides there over 0.5 s and stays. A bonus level has
// none.
TEST_F(Screen_GameTest, TheHeroFocusJumpsHoldsAndGlidesHomeOrGlidesInAndStays)
{
    ASSERT_TRUE(writeTallLevel());
    struct Case {
        char const* level;
        bool quick;
        bool tablet;  // the home lies lower by 5 % of the banner
        float hold;   // expected mFocusHoldTimer
        float pause;  // seconds at the hero before the glide
        float glide;  // seconds of the glide
    };
    Case const cases[] = {
        {kSample, false, false, 3.75f, 1.5f, 2.5f},
        {"/Tarrow/Levels/tall", false, false, 5.25f, 3.0f, 2.5f},
        {kSample, false, true, 3.75f, 1.5f, 2.5f},
        {kSample, true, false, -1.0f, 0.0f, 0.5f},
    };
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int const device = platform->mDeviceType;
    float const dt = 1.0f / 60.0f;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.quick ? " quick" : "") + (c.tablet ? " tablet" : ""));
        Screen_Game* screen = play(c.level);
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->mHero, nullptr);
        platform->mDeviceType = c.tablet ? int(Ostra::PlatformManager::DEVICE_TABLET) : device;
        screen->mBannerHeight = c.tablet ? 60 : 0;
        Camera* camera = screen->mCamera;
        CameraController* controller = screen->mCameraController;
        // The controller alone, as the frame would drive it, without the clipping.
        auto advance = [&](float seconds) {
            for (int i = 0; i < int(std::lround(seconds / dt)); ++i) {
                camera->update(dt);
                controller->update(dt);
            }
        };
        controller->clearQueue();
        camera->clearAnimations();
        camera->setPosition(screen->mCameraHome);
        camera->setSize(screen->mCameraSize);
        screen->mFocusHoldTimer = -1.0f;
        screen->mQuickFocus = false;
        float const width = screen->mCameraSize.X;
        // The banner's share is measured through the view as it is when the
        // glide home is queued: already on the hero, at 0.6 of the size.
        float const homeY =
            screen->mCameraHome.Y - (c.tablet ? 0.6f * camera->screenSizeToWorldSize(Vector2(0.0f, 3.0f)).Y : 0.0f);

        screen->_focusOnMudlin(c.quick);
        EXPECT_EQ(screen->mQuickFocus, c.quick);
        EXPECT_NEAR(screen->mFocusHoldTimer, c.hold, 1e-4f);
        EXPECT_EQ(controller->getQueueLength(), c.quick ? 1u : 2u);
        if (!c.quick) {
            EXPECT_NEAR(camera->getSize().X, 0.6f * width, 1e-3f) << "the view is on the hero at once";
            advance(c.pause - 0.1f);
            EXPECT_NEAR(camera->getSize().X, 0.6f * width, 1e-3f) << "it holds";
            advance(0.1f + 0.5f * c.glide);
            EXPECT_GT(camera->getSize().X, 0.6f * width + 0.01f) << "it glides";
            EXPECT_LT(camera->getSize().X, width - 0.01f);
            advance(0.5f * c.glide + 0.2f);
            EXPECT_FALSE(controller->isAnimating());
            // Eased moves end within a step of their target.
            EXPECT_NEAR(camera->getSize().X, width, 0.01f) << "home";
            EXPECT_NEAR(camera->getPosition().X, screen->mCameraHome.X, 0.01f);
            EXPECT_NEAR(camera->getPosition().Y, homeY, 0.01f);
        } else {
            EXPECT_NEAR(camera->getSize().X, width, 1e-3f) << "a quick focus glides from where the view is";
            advance(0.25f);
            EXPECT_LT(camera->getSize().X, width - 0.01f);
            EXPECT_GT(camera->getSize().X, 0.6f * width + 0.01f);
            advance(0.35f);
            EXPECT_FALSE(controller->isAnimating());
            EXPECT_NEAR(camera->getSize().X, 0.6f * width, 0.01f) << "and stays on the hero";
        }
        platform->mDeviceType = device;
        screen->mBannerHeight = 0;
        ScreenManager::popScreen(true);
        ScreenManager::commitScreenChanges();
        frames(2);
    }

    // A bonus level has no focus at all.
    Screen_Game* screen = play("/Tarrow/Levels/bonus_01");
    ASSERT_NE(screen, nullptr);
    bool const bonus = GS::currentLevelIsBonus;
    GS::currentLevelIsBonus = true;
    screen->mCameraController->clearQueue();
    screen->_focusOnMudlin(false);
    EXPECT_EQ(screen->mCameraController->getQueueLength(), 0u);
    GS::currentLevelIsBonus = bonus;
}

// A finger on the level while the camera moves by script makes the move four
// times as fast, except while the opening focus holds or a quick focus runs.
// After a loss the slider of a tall level slides off to the left at one screen
// width a second.
TEST_F(Screen_GameTest, AFingerHurriesAScriptedMoveButNotAFocusAndTheSliderLeavesAtALoss)
{
    ASSERT_TRUE(writeTallLevel());
    Screen_Game* screen = play("/Tarrow/Levels/tall");
    ASSERT_NE(screen, nullptr);
    // Only watched, so that the level's own outcome cannot end the attempt.
    screen->mIsPlayable = 0;
    runUntil([&] { return screen->mTitleTimer <= 0.0f && !screen->mCameraController->isAnimating(); }, 900);
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    ASSERT_LE(screen->mFocusHoldTimer, 0.0f);
    struct Case {
        char const* what;
        float hold;
        bool quick;
        bool hurried;
    };
    Case const cases[] = {
        {"a plain move", -1.0f, false, true},
        {"the opening focus holds", 4.0f, false, false},
        {"a quick focus", -1.0f, true, false},
    };
    Vector2 const point(160.0f, 300.0f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        screen->mCameraController->clearQueue();
        screen->mCamera->clearAnimations();
        screen->mFocusHoldTimer = c.hold;
        screen->mQuickFocus = c.quick;
        Vector2 const from = screen->mCamera->getPosition();
        screen->mCameraController->queueMovement(from + Vector2(0.0f, 4.0f), screen->mCamera->getSize(), 1.0f, 0.0f,
                                                 0.0f, false);
        ScreenManager::touchDown(2, unit(point));
        frames(30);  // half the move's second
        ScreenManager::touchUp(2, unit(point));
        EXPECT_EQ(!screen->mCameraController->isAnimating(), c.hurried);
        frames(60);
        EXPECT_FALSE(screen->mCameraController->isAnimating());
    }
    screen->mFocusHoldTimer = -1.0f;
    screen->mQuickFocus = false;

    screen->mIsPlayable = 1;
    ASSERT_FALSE(screen->mHasWon || screen->mHasLost);
    ASSERT_TRUE(screen->mSliderShown);
    float const rest = screen->mSliderRestPos.X;
    ASSERT_NEAR(screen->mSlider->getLocalPosition().X, rest, 1e-3f);
    screen->mWorld->mGameState->mLost = true;
    screen->mWorld->mGameState->mLoseReason = Tarrow::GameState::LR_NO_FLUID;
    frame();
    ASSERT_TRUE(screen->mHasLost);
    EXPECT_FALSE(screen->mSliderShown);
    frames(9);  // 0.15 s of the 0.3 s
    EXPECT_NEAR(screen->mSlider->getLocalPosition().X, rest - 0.15f * 320.0f, 2.0f);
    frames(20);
    EXPECT_NEAR(screen->mSlider->getLocalPosition().X, rest - 0.3f * 320.0f, 1e-3f) << "and stops there";
}

// A finger dragged over the dirt digs along its path: the world gets the
// previous and the new position of each move.
TEST_F(Screen_GameTest, ADragDigsAlongItsPath)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    runUntil([&] { return !screen->mCameraController->isAnimating(); }, 600);
    Vector2 world;
    Vector2 point;
    ASSERT_TRUE(findDirt(screen, world, point));
    // Further along the row, with dirt all the way.
    Vector2 end = point;
    for (float step = 4.0f; step <= 40.0f; step += 4.0f) {
        Vector2 const at = screen->screenToWorld(point + Vector2(step, 0.0f));
        if (screen->mWorld->getMaterialForPosition(at) != TC::MT_DIRT) {
            break;
        }
        end = point + Vector2(step, 0.0f);
    }
    ASSERT_GE(end.X - point.X, 16.0f);
    Vector2 const middle = screen->screenToWorld((point + end) * 0.5f);
    ASSERT_EQ(screen->mWorld->getMaterialForPosition(middle), TC::MT_DIRT);

    ScreenManager::touchDown(0, unit(point));
    frame();
    ScreenManager::touchMoved(0, unit(end), unit(point));
    frame();  // the move joins the queue
    ASSERT_FALSE(screen->mWorld->mTouchEvents.empty());
    frame();  // and is dug
    EXPECT_EQ(screen->mWorld->getMaterialForPosition(middle), TC::MT_EMPTY) << "between the two ends";
    EXPECT_EQ(screen->mWorld->getMaterialForPosition(screen->screenToWorld(end)), TC::MT_EMPTY);
    ScreenManager::touchUp(0, unit(end));
    frame();
}

// Pushed back onto a tall level by half a unit or more, the view drops its
// shake while the slider shows (the slider's value would not match it
// otherwise), keeps it when the slider is hidden; a finger on the slider
// keeps its value whatever the camera does.
TEST_F(Screen_GameTest, ClippingDropsTheShakeOnlyWithTheSliderShownAndAHeldSliderKeepsItsValue)
{
    ASSERT_TRUE(writeTallLevel());
    Screen_Game* screen = play("/Tarrow/Levels/tall");
    ASSERT_NE(screen, nullptr);
    runUntil([&] { return !screen->mCameraController->isAnimating(); }, 900);
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    float box[4];
    ASSERT_TRUE(screen->levelBox(box, true));
    struct Case {
        bool sliderVisible;
        float below;  // how far the view's bottom lies under the level's
        bool shakes;  // after the clip
    };
    for (Case const c : {Case{true, 3.0f, false}, Case{false, 3.0f, true}, Case{true, 0.4f, true}}) {
        SCOPED_TRACE(std::string(c.sliderVisible ? "slider shown " : "slider hidden ") + std::to_string(c.below));
        screen->mSlider->setVisible(c.sliderVisible);
        screen->mCamera->clearAnimations();
        float const half = screen->mCamera->getSize().Y * 0.5f;
        // The view box's bottom is the camera's y - h / 2 + 10.
        screen->mCamera->setPosition(Vector2(screen->mCameraHome.X, box[1] - c.below + half - 10.0f));
        screen->mCamera->shake(0.35f, 3.0f, 0.4f);
        screen->mCamera->update(0.01f);
        ASSERT_FALSE(screen->mCamera->isIdle());
        screen->_updateCameraBounds();
        screen->_clipCameraToWorld();
        EXPECT_EQ(!screen->mCamera->isIdle(), c.shakes);
    }
    screen->mSlider->setVisible(true);
    screen->mCamera->clearAnimations();

    Vector2 const knob = screen->mSlider->getWorldPosition();
    ScreenManager::touchDown(4, unit(knob));
    frame();
    ASSERT_NE(screen->mSlider->getFinger(), nullptr);
    float const held = screen->mSlider->getValue();
    screen->mCamera->setPosition(Vector2(screen->mCameraHome.X, box[3]));
    screen->_setSliderFromCamera();
    EXPECT_EQ(screen->mSlider->getValue(), held);
    ScreenManager::touchUp(4, unit(knob));
    frame();
    screen->mCamera->setPosition(Vector2(screen->mCameraHome.X, box[3]));
    screen->_setSliderFromCamera();
    EXPECT_NE(screen->mSlider->getValue(), held) << "let go, it follows the camera again";
}

// A level without a portal has no hero: no focus, the hero button lies where
// the portal would, and a loss retries on its own 1.5 s later.
TEST_F(Screen_GameTest, ALevelWithoutAHeroRetriesOnItsOwnAfterASecondAndAHalf)
{
    std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
    std::string level = readFile(levels + "sample_cavern.xml");
    for (std::string const& cut : {std::string("<Object name=\"portal_a\">"),
                                  std::string("<Property name=\"ConnectedDoor0\"")}) {
        size_t const at = level.find(cut);
        ASSERT_NE(at, std::string::npos) << cut;
        size_t const end = cut[1] == 'O' ? level.find("</Object>", at) + 9 : level.find("/>", at) + 2;
        level.erase(at, end - at);
    }
    mDir.write("Tarrow/Levels/heroless.png", readFile(levels + "sample_cavern.png"));
    mDir.write("Tarrow/Levels/heroless.xml", level);

    Screen_Game* screen = play("/Tarrow/Levels/heroless");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mWorld->mPortals.empty());
    EXPECT_EQ(screen->mHero, nullptr);
    screen->_focusOnMudlin(false);
    EXPECT_FALSE(screen->mCameraController->isAnimating()) << "no hero, no focus";
    EXPECT_LE(screen->mFocusHoldTimer, 0.0f);
    frame();
    Widget* button = screen->mWidgetManager->getWidget(Screen_Game::kHeroButton);
    ASSERT_NE(button, nullptr);
    Vector2 const portal = screen->worldToScreen(Vector2(-1.0f, -1.0f));
    EXPECT_NEAR(button->getLocalPosition().X, portal.X, 1e-3f);
    EXPECT_NEAR(button->getLocalPosition().Y, portal.Y, 1e-3f);
    // Twenty grid cells each way, in screen units.
    Vector2 const camera = screen->mCamera->getSize();
    EXPECT_NEAR(button->getBaseSize().X, 20.0f * screen->mWorld->mGrid->cellWidthAbs / camera.X * 320.0f, 1e-3f);
    EXPECT_NEAR(button->getBaseSize().Y, 20.0f * screen->mWorld->mGrid->cellHeightAbs / camera.Y * 480.0f, 1e-3f);

    loseAndRetryWithoutWaiting(screen);

    // A win has no one to play it or ride out: the results follow a second
    // after it, with no ride between.
    ScreenManager::mPrepList.clear();
    screen->mWorld->mGameState->mWon = true;
    int const toResults = runUntil([&] { return screen->mFrozen; }, 120);
    EXPECT_TRUE(screen->mFrozen);
    EXPECT_LE(toResults, 70);
    EXPECT_FALSE(screen->mTubeRiding);
    std::vector<unsigned> const pushes = queuedPushes();
    EXPECT_NE(std::find(pushes.begin(), pushes.end(), unsigned(Tarrow::ST_POPUP)), pushes.end());
}

// The hero gasps at a lost star seed one time in ten and ducks at an
// explosion (not again while it ducks); while it talks, or in a level only
// watched, neither happens; the flags are spent every frame either way.
TEST_F(Screen_GameTest, TheHeroGaspsAtALostStarSeedNowAndThenAndDucksAtAnExplosion)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    SkeletonActor* hero = screen->mHero;
    ASSERT_NE(hero, nullptr);
    auto inGroup = [&](char const* group) { return ActorTest::playsFromGroup(*hero, group); };

    // The level's water would win it meanwhile: each frame starts undecided.
    Tarrow::GameState* rules = screen->mWorld->mGameState;
    auto undecidedFrame = [&] {
        rules->mWon = false;
        rules->mLost = false;
        frame();
    };
    std::srand(3);
    int gasps = 0;
    int const tries = 300;
    for (int i = 0; i < tries; ++i) {
        hero->playAnimation("IdleBreathe", 0.0f, APM_LOOP, -1, false);
        Screen_Game::mStarseedDead = true;
        undecidedFrame();
        EXPECT_FALSE(Screen_Game::mStarseedDead);
        gasps += inGroup("GoblinKilled") ? 1 : 0;
    }
    EXPECT_GT(gasps, tries / 30) << "about one in ten";
    EXPECT_LT(gasps, tries / 5);
    ASSERT_FALSE(screen->mHasWon || screen->mHasLost);

    hero->playAnimation("IdleBreathe", 0.0f, APM_LOOP, -1, false);
    GS::didExplode = true;
    undecidedFrame();
    EXPECT_FALSE(GS::didExplode);
    EXPECT_EQ(hero->getCurrentAnimationName(), "ExplosionOccurred");
    for (int i = 0; i < 3; ++i) {
        undecidedFrame();
    }
    Animation* ducking = hero->getSkeleton()->getAnimationManager().getCurrentAnimation();
    ASSERT_NE(ducking, nullptr);
    float const into = ducking->getTime();
    GS::didExplode = true;
    undecidedFrame();
    EXPECT_EQ(hero->getCurrentAnimationName(), "ExplosionOccurred");
    EXPECT_GT(ducking->getTime(), into) << "a second explosion does not restart the duck";

    struct Case {
        char const* what;
        char const* playing;
        int playable;
    };
    for (Case const c : {Case{"talking", "TalkVexLoop", 1}, Case{"only watched", "IdleBreathe", 0}}) {
        SCOPED_TRACE(c.what);
        screen->mIsPlayable = c.playable;
        for (bool explosion : {false, true}) {
            hero->playAnimation(c.playing, 0.0f, APM_LOOP, -1, false);
            for (int i = 0; i < 40; ++i) {
                (explosion ? GS::didExplode : Screen_Game::mStarseedDead) = true;
                undecidedFrame();
                EXPECT_FALSE(GS::didExplode || Screen_Game::mStarseedDead);
            }
            EXPECT_EQ(hero->getCurrentAnimationName(), c.playing);
        }
        screen->mIsPlayable = 1;
    }
}

// A level played under no name ("NULL": opened from its file) has no next
// level: asking for one changes nothing.
TEST_F(Screen_GameTest, NextLevelAfterALevelWithoutANameDoesNothing)
{
    usePackRows();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(GS::onLastLevelInPack());
    std::string const unlocked = value("SELECT Unlocked FROM LevelInfo WHERE ID = 2");
    GS::currentLevelName = "NULL";
    size_t const pushes = queuedPushes().size();
    screen->nextLevel(true, false);
    EXPECT_EQ(screen->mLevelTransition, nullptr);
    EXPECT_EQ(screen->mLevelPath, std::string(kSample) + ".png");
    EXPECT_EQ(GS::currentLevelName, "NULL");
    EXPECT_EQ(GS::currentLevelIndex, 0);
    EXPECT_FALSE(screen->mLeavingToChapter);
    EXPECT_EQ(queuedPushes().size(), pushes);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 2"), unlocked);
    frames(10);
    EXPECT_EQ(screen->mWorld->mLevelImagePath, std::string(kSample) + ".png");
}

TEST_F(Screen_GameTest, BannerAnswersSetTheBannerHeight)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    struct Case {
        bool has;
        int height;
        int expected;
    };
    for (Case const c : {Case{true, 90, 53}, Case{true, 0, 0}, Case{false, 0, 0}}) {
        Message answer(16, Screen_Game::kBannerAnswer);
        if (c.has) {
            answer.mProperties.setValueForKey("height", Property(c.height));
        }
        screen->mBannerHeight = -7;
        EXPECT_FALSE(screen->messageRx(answer));
        EXPECT_EQ(screen->mBannerHeight, c.expected);
    }
}

// The load time names the moment the level was first on screen: the present
// of its first drawn frame, not the draw call that only issued it.
TEST_F(Screen_GameTest, TheLoadTimeIsLoggedOnceTheFirstFrameIsPresented)
{
    auto firstDrawnLines = [](std::string const& log) {
        size_t count = 0;
        for (size_t at = log.find("first drawn"); at != std::string::npos; at = log.find("first drawn", at + 1)) {
            ++count;
        }
        return count;
    };
    std::string log = OstraTest::captureLog([&] { ASSERT_NE(play(), nullptr); });
    ScreenManager::mLayerCount = 2;
    log += OstraTest::captureLog([&] {
        ScreenManager::draw(ScreenManager::DRAW_SCREENS);
        frames(3);
    });
    EXPECT_EQ(firstDrawnLines(log), 0u) << "issued but never presented:\n" << log;

    // A present long after the push: the figure runs up to it.
    FrameClock::markPresented(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    log = OstraTest::captureLog([&] {
        frames(2);
        FrameClock::markPresented();
        frames(2);
    });
    ASSERT_EQ(firstDrawnLines(log), 1u) << log;
    size_t const at = log.find("first drawn ");
    double const ms = std::atof(log.c_str() + at + std::strlen("first drawn "));
    EXPECT_GE(ms, 5000.0) << log;
}

TEST_F(Screen_GameTest, DrawsTheLevelUnderTheInterface)
{
    // A context the size of the view, so one pixel is one point.
    std::unique_ptr<Platform::GLContext> view = Platform::createOffscreenContext(320, 480);
    ASSERT_TRUE(view);
    view->makeCurrent();
    GraphicsGL::resetState();
    GS::loadFluidTextures();
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    frames(10);
    ScreenManager::mLayerCount = 2;
    auto drawFrame = [&]() {
        GraphicsGL::setViewport(0, 0, 320, 480);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SpriteBatch::setDefaultProjectionMatrix();
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ScreenManager::draw(ScreenManager::DRAW_SCREENS);
        return view->readPixels();
    };
    auto pixel = [](std::vector<unsigned char> const& rgba, Vector2 const& at) {
        size_t const i = static_cast<size_t>((int(at.Y) * 320 + int(at.X)) * 4);
        return Color(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    };
    auto lit = [](Color const& c) { return int(c.R) + int(c.G) + int(c.B) > 30; };

    std::vector<unsigned char> const drawn = drawFrame();
    // Dirt shows brown where the level has dirt.
    Vector2 world;
    Vector2 dirt;
    ASSERT_TRUE(findDirt(screen, world, dirt));
    Color const ground = pixel(drawn, dirt);
    EXPECT_TRUE(lit(ground));
    EXPECT_GT(int(ground.R), int(ground.B)) << "dirt is brown";
    // The pause button stands at the top right, over the level's view.
    Vector2 const pause(300.0f, 24.0f);
    EXPECT_TRUE(lit(pixel(drawn, pause)));

    // While drawing is paused nothing at all is drawn.
    screen->setIsDrawPause(true);
    std::vector<unsigned char> const paused = drawFrame();
    EXPECT_FALSE(lit(pixel(paused, dirt)));
    EXPECT_FALSE(lit(pixel(paused, pause)));

    // The level's GL objects go while their context is current.
    resetEngine();
    GS::releaseFluidTextures();
    sContext->makeCurrent();
    GraphicsGL::resetState();
}

}  // namespace

namespace {

// What a freshly loaded level is made of: its bounds, its objects' kinds and
// places, and the materials on a grid of points across it.
std::string describeLoadedWorld(Tarrow::World* world)
{
    std::ostringstream out;
    Ostra::AABB const& box = world->mLevelBounds;
    out << box.Min.X << ' ' << box.Min.Y << ' ' << box.Max.X << ' ' << box.Max.Y << '\n';
    for (Tarrow::InteractiveObject* object : world->mObjects) {
        Vector2 const at = object->getWorldPosition();
        out << object->mFileName << ' ' << at.X << ' ' << at.Y << '\n';
    }
    for (float y = box.Min.Y; y <= box.Max.Y; y += 2.0f) {
        for (float x = box.Min.X; x <= box.Max.X; x += 2.0f) {
            out << int(world->getMaterialForPosition(Vector2(x, y)));
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace

// Every level's loops are decoded once (on a worker, before any level) and
// kept: the world of the next level gets the very sounds the first one
// played, though each screen's leaving made the sound list let go of them.
TEST_F(Screen_GameTest, TheNextLevelsWorldPlaysTheLoopsDecodedForTheFirst)
{
    Platform::AudioOutput const output = Platform::AudioSystem::getDefaultOutput();
    Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    OstraTest::captureLog([] { GS::reinitializeSoundManager(); });
    SoundManager* sounds = SoundManager::getInstancePtr();
    sounds->finishDecodingAhead();
    auto loopOf = [sounds](int group) {
        auto const& live = sounds->getSoundGroups().at(static_cast<unsigned int>(group)).live;
        return live.empty() ? nullptr : live[0].resource.get();
    };

    ASSERT_NE(play(), nullptr);
    std::map<int, SoundResource const*> first;
    for (int group : Tarrow::World::loopSoundGroups()) {
        first[group] = loopOf(group);
        ASSERT_NE(first[group], nullptr) << "group " << group;
        EXPECT_NE(first[group]->getSound(), nullptr) << "group " << group;
    }
    OstraTest::captureLog([&] {
        ScreenManager::popScreen(true);
        ScreenManager::commitScreenChanges();
        frames(2);
    });
    for (int group : Tarrow::World::loopSoundGroups()) {
        EXPECT_EQ(loopOf(group), nullptr) << "group " << group << ": the list let go when the screen left";
    }

    std::string const log = OstraTest::captureLog([&] { ASSERT_NE(play(), nullptr); });
    for (int group : Tarrow::World::loopSoundGroups()) {
        EXPECT_EQ(loopOf(group), first[group]) << "group " << group;
    }
    EXPECT_NE(log.find("was kept decoded"), std::string::npos);
    Platform::AudioSystem::setDefaultOutput(output);
}

// The pictures every level draws with stay loaded when the screen that drew
// with them leaves (each pop sends the mild memory warning), so the next level
// uploads none of them again; and that level, loaded a second time with its
// pictures kept, is the same world.
TEST_F(Screen_GameTest, ALevelLoadedAgainIsTheSameWorldWithItsPicturesKept)
{
    Screen_Game* screen = play();
    ASSERT_NE(screen, nullptr);
    std::string const first = describeLoadedWorld(screen->mWorld);
    ASSERT_FALSE(screen->mWorld->mObjects.empty());
    char const* const pictures[] = {"/Tarrow/Textures/objects.png", "/Tarrow/Textures/materials_dirt.png",
                                    "/Tarrow/Textures/materials_rock_backdrop.png"};
    TextureManager* textures = TextureManager::getManager();
    for (char const* path : pictures) {
        SharedPtr<Texture> texture = textures->findCachedTexture(path);
        ASSERT_NE(texture.get(), nullptr) << path;
        ASSERT_TRUE(texture->isLoaded()) << path;
    }

    std::string const log = OstraTest::captureLog([&] {
        ScreenManager::popScreen(true);
        ScreenManager::commitScreenChanges();
        frames(2);
    });
    ASSERT_EQ(game(), nullptr);
    ASSERT_NE(log.find("Memory Warning"), std::string::npos) << log;
    for (char const* path : pictures) {
        EXPECT_EQ(log.find(std::string("Unloading ") + path), std::string::npos) << log;
        SharedPtr<Texture> texture = textures->findCachedTexture(path);
        ASSERT_NE(texture.get(), nullptr) << path;
        EXPECT_TRUE(texture->isLoaded()) << path;
    }

    screen = play();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(describeLoadedWorld(screen->mWorld), first);
}

// A finger dragging the slider of a tall level scrolls the view with it, move
// by move; while a scripted movement runs, or once the slider is put away, the
// drag moves the handle but not the view.
TEST_F(Screen_GameTest, DraggingTheSliderScrollsTheViewOnlyWhileTheSliderIsInUse)
{
    ASSERT_TRUE(writeTallLevel());
    Screen_Game* screen = play("/Tarrow/Levels/tall");
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    runUntil([&] { return !screen->mCameraController->isAnimating(); }, 900);
    frames(60);  // the slider slides in
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    ASSERT_TRUE(screen->mSliderShown);
    ASSERT_NE(screen->mHero, nullptr);
    float box[4];
    ASSERT_TRUE(screen->levelBox(box, false));
    float const span = box[3] - box[1];

    // Along the middle of the track, where the view stays inside the level and
    // nothing clips it back.
    Vector2 const knob = screen->mSlider->getWorldPosition();
    ScreenManager::touchDown(5, unit(knob));
    frame();
    ASSERT_NE(screen->mSlider->getFinger(), nullptr);
    float value = screen->mSlider->getValue();
    Vector2 finger = knob;
    for (int move = 0; move < 4; ++move) {
        SCOPED_TRACE(move);
        Vector2 const from = finger;
        finger.Y -= 4.0f;
        ScreenManager::touchMoved(5, unit(finger), unit(from));
        frame();
        EXPECT_GT(std::fabs(screen->mSlider->getValue() - value), 0.02f);
        value = screen->mSlider->getValue();
        EXPECT_NEAR(screen->mCamera->getPosition().Y, box[1] + value * span, 0.01f);
        EXPECT_EQ(screen->mCamera->getPosition().X, screen->mCameraHome.X);
        // The widgets update after the frame's own placement: the button is on
        // the hero in the moved view only because the slider placed it.
        Vector2 const onHero = screen->worldToScreen(screen->mHero->getPosition());
        Vector2 const button = screen->mWidgetManager->getWidget(Screen_Game::kHeroButton)->getLocalPosition();
        EXPECT_NEAR(button.X, onHero.X, 1e-3f);
        EXPECT_NEAR(button.Y, onHero.Y, 1e-3f);
    }
    EXPECT_TRUE(screen->mWorld->mTouchEvents.empty()) << "the slider's finger digs nothing";

    struct Case {
        char const* what;
        std::function<void()> setUp;
    };
    Case const cases[] = {
        // A hold where the view stands, so any move of the view is the slider's.
        {"a scripted movement runs",
         [&] {
             screen->mCameraController->queueMovement(screen->mCamera->getPosition(), screen->mCamera->getSize(), 5.0f,
                                                      0.0f, 0.0f, false);
         }},
        {"the slider is put away", [&] { screen->mSliderShown = false; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        frame();
        float const y = screen->mCamera->getPosition().Y;
        float const before = screen->mSlider->getValue();
        Vector2 const from = finger;
        finger.Y += 8.0f;
        ScreenManager::touchMoved(5, unit(finger), unit(from));
        frame();
        EXPECT_GT(std::fabs(screen->mSlider->getValue() - before), 0.04f) << "the handle follows the finger";
        EXPECT_NEAR(screen->mCamera->getPosition().Y, y, 1e-4f);
        screen->mCameraController->clearQueue();
        screen->mCameraController->endMovement(false);
    }
    ScreenManager::touchUp(5, unit(finger));
    frame();
}

// A swipe across the whole track of a tall level's slider carries the handle,
// and the view with it, a tenth of the range per finger update at most, until
// it catches up with the finger.
TEST_F(Screen_GameTest, SwipingAcrossTheSliderMovesItATenthOfTheRangePerMove)
{
    ASSERT_TRUE(writeTallLevel());
    Screen_Game* screen = play("/Tarrow/Levels/tall");
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    runUntil([&] { return !screen->mCameraController->isAnimating(); }, 900);
    frames(60);  // the slider slides in
    ASSERT_TRUE(screen->mSliderShown);
    Ostra::Widget_Slider* slider = screen->mSlider;
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->getMaxMoveChange(), 0.1f);
    float const range = slider->mMaximum - slider->mMinimum;
    ASSERT_GT(range, 0.0f);
    float box[4];
    ASSERT_TRUE(screen->levelBox(box, false));

    for (int end : {0, slider->getStepCount()}) {
        SCOPED_TRACE(end);
        // Landing on one end of the track puts the handle there at once.
        int const start = end == 0 ? slider->getStepCount() : 0;
        Vector2 const from = slider->_stepMarkerPosition(start);
        Vector2 const to = slider->_stepMarkerPosition(end);
        ScreenManager::touchDown(6, unit(from));
        frame();
        ASSERT_NE(slider->getFinger(), nullptr);
        float value = slider->getValue();
        float const target = end == 0 ? slider->mMinimum : slider->mMaximum;
        EXPECT_GT(std::fabs(target - value), 0.9f * range);
        // One move to the far end, then the finger stays there.
        ScreenManager::touchMoved(6, unit(to), unit(from));
        int updates = 0;
        while (std::fabs(target - value) > slider->mStep + 1e-4f && updates < 30) {
            frame();
            ++updates;
            float const now = slider->getValue();
            EXPECT_LE(std::fabs(now - value), 0.1f * range + slider->mStep + 1e-4f) << "update " << updates;
            EXPECT_GT(std::fabs(now - value), 0.0f) << "update " << updates;
            value = now;
        }
        EXPECT_GE(updates, 9) << "the handle reached the far end too soon";
        EXPECT_LE(updates, 12);
        EXPECT_NEAR(screen->mCamera->getPosition().Y, box[1] + value * (box[3] - box[1]), 0.01f);
        ScreenManager::touchUp(6, unit(to));
        frame();
    }
}
