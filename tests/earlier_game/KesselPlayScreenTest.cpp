// The earlier game's play screen driven frame by frame over the shipped
// sample level: the fixed world steps of a long frame, the bonus clock, a
// loss and the automatic replay, a win with its records, achievements and
// results, the platinum bobbers' staged introduction, the second character
// below a tall level's floor, and the screens it leaves for. Over the test
// levels taller than the view: the intro pan and its level properties, the
// view springing back at the world's edges, the zoom slider and the zoom
// tutorial's hand. Also the tilt, taps on the hero and the visit to him on a
// pack's first level, the bobber icons, a find's flight to its slot and the
// music coming up under the next level's title.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselLevelReplay.h"
#include "KesselMenusFixture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselWorld.h"
#include "game/screens/LevelOutcome.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Kessel::GameSettings;
using Kessel::Screen_DozevAzed;

char const* const kSampleLevel = "/Levels/sample_basin.png";

class KesselPlayScreenTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        Tarrow::LevelOutcome::reset();
        // The results popup is another test's subject: here a stand-in keeps
        // the list it was pushed with.
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &KesselPlayScreenTest::makePopup), 1);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Tarrow::LevelOutcome::reset();
        }
        KesselMenus::Fixture::TearDown();
    }

    void makePopup(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName == Kessel::SCREEN_POPUP) {
            request->screen = new KesselMenus::StandIn(request->screenName);
        }
    }

    // The current level as the level select would make it: a pack's first level.
    static void playFirstDrip()
    {
        GameSettings::currentLevelPackName = "LP_ONE";
        GameSettings::currentLevelName = "First Drip";
        GameSettings::currentLevelPackIndex = 0;
        GameSettings::currentLevelIndex = 0;
        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    }

    // Pushes the play screen with `level` and runs frames until it is ready.
    Screen_DozevAzed* openLevel(std::string const& level = kSampleLevel)
    {
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(level));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_PLAY, list);
        // A level that fails leaves the stack: the screen is looked up again each frame.
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        return play();
    }

    static Screen_DozevAzed* play()
    {
        return dynamic_cast<Screen_DozevAzed*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_PLAY));
    }

    // Frames of 1/60 s for `seconds`.
    static void run(float seconds)
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0f)); ++i) {
            frame();
        }
    }

    // Opens one of the levels only the tests have (tall ones among them) as
    // the second level of a pack, so that no first-play visit to the hero runs.
    Screen_DozevAzed* openTestLevel(char const* level, char const* name, KesselConstants::StorylineType storyline,
                                    int index = 1)
    {
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(
            std::string(OSTRA_SOURCE_DIR) + "/tests/earlier_game/levels", 4);
        restartStack();
        GameSettings::currentStoryline = storyline;
        GameSettings::currentLevelPackName = "";
        GameSettings::currentLevelName = name;
        GameSettings::currentLevelIndex = index;
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string(level)));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_PLAY, list);
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        return play() && play()->finishedLoading() ? play() : nullptr;
    }

    // Frames of 1/60 s until `screen` has loaded again (after a replay).
    static void waitForReload(Screen_DozevAzed* screen)
    {
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        for (int i = 0; !screen->finishedLoading() && i < 300; ++i) {
            frame();
        }
    }

    static Ostra::Widget* widget(Screen_DozevAzed* screen, int id) { return screen->mWidgetManager->getWidget(id); }

    std::vector<std::string> eventTypes() const { return heard.eventTypes(); }
};

TEST_F(KesselPlayScreenTest, LongFramesRunABoundedNumberOfWorldSteps)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->finishedLoading());
    // Frame time x 1.5, cut into steps of 1/60 s; never more than 45 a frame.
    struct Case {
        float dt;
        int steps;
    } const cases[] = {
        {0.5f, 45},          // half a second: 0.75 s of world time
        {2.0f, 45},          // a stall: the cap, and the rest is dropped
        {1.0f / 15.0f, 6},   // the longest frame the shell hands over
        {0.0f, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dt);
        screen->mPhysicsAccumulator = 0.0f;
        screen->update(c.dt, true);
        EXPECT_EQ(c.steps, screen->mStepsLastFrame);
        EXPECT_LT(screen->mPhysicsAccumulator, KesselConstants::PhysicsUpdateRate);
    }
    // At 60 frames a second the steps alternate one and two.
    screen->mPhysicsAccumulator = 0.0f;
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        screen->update(1.0f / 60.0f, true);
        total += screen->mStepsLastFrame;
    }
    EXPECT_EQ(6, total);
}

TEST_F(KesselPlayScreenTest, FingersOnThePlayFieldReachTheWorldInWorldUnits)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld);
    // The sample level has a room: on a pack's first level the camera first
    // visits the hero in it and holds the fingers meanwhile. Wait it out.
    ASSERT_NE(nullptr, screen->mWorld->mCharacter);
    for (int i = 0; i < 1200 && screen->mCameraController->isAnimating(); ++i) {
        frame();
    }
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    Ostra::Vector2 const down(160.0f, 300.0f);
    Ostra::Vector2 const moved(170.0f, 330.0f);
    Kessel::World& world = *screen->mWorld;
    auto expectEvent = [&](int kind, Ostra::Vector2 at, Ostra::Vector2 before) {
        ASSERT_EQ(1u, world.mTouchEvents.size());
        Kessel::World::TouchEvent const& e = world.mTouchEvents.front();
        EXPECT_EQ(kind, e.kind);
        EXPECT_EQ(4, e.finger);
        Ostra::Vector2 const want = screen->screenToWorld(at);
        Ostra::Vector2 const wantBefore = screen->screenToWorld(before);
        EXPECT_NEAR(want.X, e.position.X, 1e-3f);
        EXPECT_NEAR(want.Y, e.position.Y, 1e-3f);
        EXPECT_NEAR(wantBefore.X, e.previous.X, 1e-3f);
        EXPECT_NEAR(wantBefore.Y, e.previous.Y, 1e-3f);
    };
    screen->touchDown(4, down);
    frame();
    expectEvent(0, down, down);
    screen->touchMoved(4, moved, down);
    frame();
    // A moving finger hands the world the point of the frame before first.
    expectEvent(1, down, moved);
    // Lower on the screen is lower in the world.
    EXPECT_GT(world.mTouchEvents.front().position.Y, world.mTouchEvents.front().previous.Y);
    screen->touchUp(4, moved);
    frame();
    expectEvent(2, moved, moved);

    // The bonus countdown holds fingers back.
    screen->mBonusCountdownActive = true;
    screen->touchDown(5, down);
    frame();
    EXPECT_TRUE(world.mTouchEvents.empty());
}

TEST_F(KesselPlayScreenTest, BonusClockTexts)
{
    struct Case {
        int remaining;
        char const* text;
    } const cases[] = {{10, "0:10"}, {75, "1:15"}, {5, "0:05"}, {60, "1:00"}, {0, "0:00"}, {-1, "0:00"},
                       {59, "0:59"}, {60000, "1000:00"}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.text, Screen_DozevAzed::bonusClockText(c.remaining)) << c.remaining;
    }

    // On the screen: a ten-second bonus clock after its countdown.
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    screen->mIsBonusLevel = true;
    screen->mBonusTimeLimit = 10;
    screen->mBonusCountdownActive = false;
    screen->mTitleTimer = 0.0f;
    screen->mBonusTimeElapsed = 0.0f;
    auto* clock = dynamic_cast<Ostra::Widget_Label*>(screen->mWidgetManager->getWidget(Screen_DozevAzed::W_BONUS_CLOCK));
    ASSERT_NE(nullptr, clock);
    bool leave = false;
    screen->_updateBonusLevel(0.5f, leave);
    EXPECT_EQ("0:10", clock->getText());
    EXPECT_TRUE(clock->isVisible());
    screen->_updateBonusLevel(2.0f, leave);
    EXPECT_EQ("0:08", clock->getText());
    screen->_updateBonusLevel(7.75f, leave);
    EXPECT_EQ("0:00", clock->getText());
    EXPECT_FALSE(leave);
}

TEST_F(KesselPlayScreenTest, ALossStartsTheLevelAgainAfterTwoAndAHalfSeconds)
{
    playFirstDrip();
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld);
    ASSERT_NE(nullptr, screen->mWorld->mGameState);
    int const playsBefore = screen->mTimesPlayed;
    screen->mWorld->mGameState->mLost = true;
    screen->mWorld->mGameState->mLossReason = 1;  // no fluid left that could reach the goal
    frame();
    EXPECT_TRUE(screen->mLevelLost);
    EXPECT_EQ(Tarrow::LevelOutcome::Lost, Tarrow::LevelOutcome::of(kSampleLevel).result);

    run(2.3f);
    EXPECT_FALSE(screen->mReloadPending) << "replayed too early";
    run(0.3f);
    EXPECT_TRUE(screen->mReloadPending || screen->mTimesPlayed > playsBefore) << "no replay after 2.6 s";
    for (int i = 0; i < 30 && !screen->finishedLoading(); ++i) {
        frame();
    }
    EXPECT_TRUE(screen->finishedLoading());
    EXPECT_FALSE(screen->mLevelLost);
    EXPECT_EQ(playsBefore + 1, screen->mTimesPlayed);
    std::vector<std::string> const events = eventTypes();
    std::vector<std::string> const expected{"Loss-NoWater", "Retry"};
    EXPECT_EQ(expected, events);
}

TEST_F(KesselPlayScreenTest, AWinWritesItsRecordsReportsAchievementsAndShowsTheResults)
{
    // The seed holds every achievement the game reports.
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    achievements->loadAchievements(Kessel::DB::kSaveDatabaseKey, "Achievements");
    achievements->clearCompletedAchievementsToPublishToFacebook();
    playFirstDrip();
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld->mGameState);
    screen->mTimesRetried = 7;  // seven retries without a loss between
    // The goal filled exactly: not a drop past it.
    for (Kessel::GameState::Goal& goal : screen->mWorld->mGameState->mGoals) {
        goal.amount = goal.amountRequired;
    }
    screen->mWorld->mGameState->mWon = true;
    frame();
    EXPECT_TRUE(screen->mWinReached);
    run(4.0f);
    EXPECT_EQ(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP)) << "results before 4.25 s";
    run(0.5f);
    settle();

    auto* popup = dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
    ASSERT_NE(nullptr, popup) << "no results popup";
    EXPECT_TRUE(screen->mIsPaused);
    Ostra::PropertyList const& p = popup->mList;
    ASSERT_NE(nullptr, p.getValueForKey("PlayTime"));
    ASSERT_NE(nullptr, p.getValueForKey("Stars"));
    EXPECT_FLOAT_EQ(25.0f, p.getValueForKey("ParTime")->asFloat());
    EXPECT_EQ(nullptr, p.getValueForKey("IsHiScore")) << "a first completion is no high score";
    std::vector<int> const scores = GameSettings::calculateScores(
        static_cast<int>(p.getValueForKey("PlayTime")->asFloat()), 25, p.getValueForKey("Stars")->asInt(),
        p.getValueForKey("Drops")->asInt());
    EXPECT_GT(scores[3], 0);
    EXPECT_EQ(std::to_string(scores[3]),
              value("SELECT BestScore FROM LevelInfo WHERE PackName = 'LP_ONE' AND Name = 'First Drip'"));

    std::vector<std::string> reported;
    for (Ostra::Achievement const* a : achievements->getToPublish()) {
        reported.push_back(a->id);
    }
    // Quick finish belongs to another level; a win with no drops past the goal is a shallow bath.
    EXPECT_EQ((std::vector<std::string>{"ACH_OCD", "ACH_SHALLOWBATH"}), reported)
        << "drops " << p.getValueForKey("Drops")->asInt();
    EXPECT_EQ(Tarrow::LevelOutcome::Won, Tarrow::LevelOutcome::of(kSampleLevel).result);
    EXPECT_EQ(scores[3], Tarrow::LevelOutcome::of(kSampleLevel).score);

    // The visit's statistics: written once, and the next level opens.
    screen->preloadLevel(true);
    EXPECT_EQ("1", value("SELECT TimesFinished FROM LevelInfo WHERE Name = 'First Drip'"));
    EXPECT_EQ("1", value("SELECT Unlocked FROM LevelInfo WHERE Name = 'Down the Chute'"));
    std::string const played = value("SELECT TimesPlayed FROM LevelInfo WHERE Name = 'First Drip'");
    screen->preloadLevel(true);
    EXPECT_EQ("1", value("SELECT TimesFinished FROM LevelInfo WHERE Name = 'First Drip'"));
    EXPECT_EQ(std::to_string(std::stoi(played) + 1), value("SELECT TimesPlayed FROM LevelInfo WHERE Name = 'First Drip'"));
}

TEST_F(KesselPlayScreenTest, RecordsOfHostileNamesAreBoundNotPasted)
{
    // Pack and level names come from a downloaded database: a quote in them
    // must neither break the statement nor reach another row.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime) VALUES "
         "(90, 'x'' OR ''1''=''1', '/Levels/sample_basin', 'LP_ONE', 1, 30)");
    GameSettings::currentLevelPackName = "LP_ONE";
    GameSettings::currentLevelName = "x' OR '1'='1";
    GameSettings::currentLevelPackIndex = 0;
    GameSettings::currentLevelIndex = 4;
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    screen->mTimesFinished = 1;
    screen->mBestStarsThisVisit = 2;
    screen->preloadLevel(true);
    EXPECT_EQ("2", value("SELECT Stars FROM LevelInfo WHERE ID = 90"));
    EXPECT_EQ("0", value("SELECT Stars FROM LevelInfo WHERE Name = 'First Drip'"));
    EXPECT_EQ("0", value("SELECT TimesFinished FROM LevelInfo WHERE Name = 'First Drip'"));
}

TEST_F(KesselPlayScreenTest, PlatinumStagesKeepTheirTimes)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld);
    ASSERT_FALSE(screen->mWorld->mStarSeeds.empty()) << "the sample level has a bobber";
    float const dt = 0.05f;

    // The mega bobber: 1.5 zoom, 0.2 and 0.2 transform, 2.0 shake, 1.75 intro, 0.5 back.
    screen->mPlatinumKind = 1;
    screen->mHeavyIntroGameSpeed = 0.5f;
    screen->_goNextPlatinumBobberPS();
    EXPECT_EQ(1, screen->mPlatinumStep);
    EXPECT_FLOAT_EQ(0.5f, screen->mGameSpeed);
    EXPECT_TRUE(screen->mPlatinumRunning);
    float const expected[] = {1.5f, 1.7f, 1.9f, 3.9f, 5.65f, 6.15f};
    std::vector<float> entered;
    float clock = 0.0f;
    int step = screen->mPlatinumStep;
    for (int i = 0; i < 200 && screen->mPlatinumStep != 7; ++i) {
        screen->_updatePlatinumBobberPS(dt);
        clock += dt;
        if (screen->mPlatinumStep != step) {
            step = screen->mPlatinumStep;
            entered.push_back(clock);
        }
    }
    ASSERT_EQ(7, screen->mPlatinumStep);
    ASSERT_EQ(6u, entered.size());
    for (size_t i = 0; i + 1 < entered.size(); ++i) {
        EXPECT_NEAR(expected[i], entered[i], dt + 1e-3f) << "stage " << i + 2;
    }
    EXPECT_FLOAT_EQ(1.0f, screen->mGameSpeed);
    EXPECT_FALSE(screen->mPlatinumRunning);
    EXPECT_TRUE(screen->mMegaIntroPlayed);

    // Baby bobbers without the heavy intro: straight to the per-bobber stage,
    // one 0.15 s period per bobber and one more.
    screen->mPlatinumStep = 0;
    screen->mPlatinumStepTime = 0.0f;
    screen->mPlatinumStepLength = 0.0f;
    screen->mPlatinumKind = 2;
    screen->mHeavyIntro = false;
    screen->mBabyIntroPlayed = false;
    screen->_goNextPlatinumBobberPS();
    screen->_updatePlatinumBobberPS(0.01f);
    EXPECT_EQ(5, screen->mPlatinumStep);
    float const bobbers = static_cast<float>(screen->mWorld->mStarSeeds.size());
    EXPECT_FLOAT_EQ((bobbers + 1.0f) * KesselConstants::BABYBOBBER_INTRO_TIME, screen->mPlatinumStepLength);
    EXPECT_FALSE(screen->mBabyIntroFull);
    EXPECT_FALSE(screen->mCameraInterruptible);
}

// A platinum run (pushed with "PlatinumRun"): the level's platinum layout
// is loaded, its teleporting bobber made of three entries with their stops,
// the bobber introduced (shown) before the player digs, and the level's
// script, played through the screen's own touches, wins it.
TEST_F(KesselPlayScreenTest, APlatinumRunIntroducesItsTeleportingBobberAndPlaysToItsEnd)
{
    GameSettings::currentLevelPackName = "LP_CAVERNS";
    GameSettings::currentLevelPackIndex = 1;
    GameSettings::currentLevelIndex = 1;
    GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    GameSettings::bobberLockMode = 0;
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(std::string("/Levels/caverns/long_drop.png")));
    list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    list.setValueForKey("PlatinumRun", Ostra::Property(1));
    open(Kessel::SCREEN_PLAY, list);
    for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
        frame();
    }
    Screen_DozevAzed* screen = play();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld);
    Kessel::World& world = *screen->mWorld;
    EXPECT_TRUE(world.mAlternateLayout);
    EXPECT_EQ(nullptr, world.findObject("bobber")) << "the normal layout's bobber is left out";
    ASSERT_EQ(1u, world.mPlatinumBobbers.size());
    Kessel::StarSeed* hopper = world.mPlatinumBobbers[0];
    EXPECT_EQ(Kessel::StarSeed::STAR_TELEPORT, hopper->mStarType);
    EXPECT_EQ(3u, hopper->mWaypoints.size()) << "its own place and the two entries of its id";
    EXPECT_EQ(1u, world.mStarSeeds.size());

    KesselTest::Script const script = KesselTest::readScript(std::string(OSTRA_SOURCE_DIR) +
                                                             "/Content/Kessel/Levels/caverns/long_drop.input");
    ASSERT_GT(script.frames, 0);
    size_t next = 0;
    std::map<int, Ostra::Vector2> fingers;
    bool introduced = false;
    int f = 0;
    for (; f < script.frames && !screen->mLevelWon && play() == screen; ++f) {
        for (; next < script.events.size() && script.events[next].frame <= f; ++next) {
            KesselTest::ScriptEvent const& e = script.events[next];
            Ostra::Vector2 const at(e.x, e.y);
            if (e.kind == "down") {
                screen->touchDown(e.finger, at);
            } else if (e.kind == "move") {
                screen->touchMoved(e.finger, at, fingers.count(e.finger) ? fingers[e.finger] : at);
            } else {
                screen->touchUp(e.finger, at);
            }
            fingers[e.finger] = at;
        }
        frame();
        introduced = introduced || (screen->mPlatinumStep == 7 && hopper->mState != Kessel::StarSeed::BOBBER_HIDDEN);
    }
    EXPECT_TRUE(introduced) << "the teleporting bobber was shown";
    EXPECT_TRUE(screen->mLevelWon) << "after " << f << " frames";
}

TEST_F(KesselPlayScreenTest, EveryWayOutEndsOnAServedScreen)
{
    struct Case {
        char const* what;
        std::string level;
        void (*leave)(Screen_DozevAzed*);
    } const cases[] = {
        {"after the pack's last level", kSampleLevel,
         [](Screen_DozevAzed* s) {
             // Only the pack's bonus level follows it.
             GameSettings::currentLevelPackName = "LP_ONE";
             GameSettings::currentLevelName = "Two Ways Round";
             GameSettings::currentLevelPackIndex = 0;
             GameSettings::currentLevelIndex = 2;
             s->nextLevel(false, false);
         }},
        {"a bonus level won with no bobber", kSampleLevel,
         [](Screen_DozevAzed* s) {
             s->mIsBonusLevel = true;
             s->mIsQuorrelLevel = false;
             s->mLevelEndHandled = true;
         }},
        {"a level that does not load", "/Levels/no_such_level.png", [](Screen_DozevAzed*) {}},
        {"a retry of a level its pack does not list", kSampleLevel,
         [](Screen_DozevAzed* s) {
             GameSettings::currentLevelPackName = "LP_ONE";
             GameSettings::currentLevelName = "Not In The Pack";
             s->replayLevel(true);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        Kessel::GameSettings::resetForTests();
        if (Screen_DozevAzed* screen = openLevel(c.level)) {
            c.leave(screen);
        }
        settle();
        settle();
        ASSERT_NE(0u, topName()) << "the stack was left empty";
        EXPECT_EQ(unsigned(Kessel::SCREEN_LEVEL_SELECT), topName());
        EXPECT_TRUE(Kessel::MenuNavigation::isServed(topName()));
        EXPECT_EQ(nullptr, play());
    }
    EXPECT_EQ(Tarrow::LevelOutcome::Failed, Tarrow::LevelOutcome::of("/Levels/no_such_level").result);
}

}  // namespace

TEST_F(KesselPlayScreenTest, TheSecondCharacterWaitsBelowATallLevelsFloorAndIsMetWhenTheViewGoesDown)
{
    // Levels only the tests open, beside the shipped ones; tall_shaft is
    // taller than the view, which none of the demo's levels is.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(
        std::string(OSTRA_SOURCE_DIR) + "/tests/earlier_game/levels", 4);
    struct Case {
        char const* level;
        KesselConstants::StorylineType storyline;
        bool fromEditor;
        bool cameo;
    } const cases[] = {
        {"/tall_shaft.png", KesselConstants::ST_MUDLIN, false, true},
        {"/tall_shaft.png", KesselConstants::ST_GRUMBO, false, false},  // his own storyline: he is the hero
        {"/tall_shaft.png", KesselConstants::ST_MUDLIN, true, false},
        {kSampleLevel, KesselConstants::ST_MUDLIN, false, false},       // fits the view: no slider, no cameo
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " storyline " + std::to_string(c.storyline) +
                     (c.fromEditor ? " from the editor" : ""));
        restartStack();
        GameSettings::currentStoryline = c.storyline;
        GameSettings::currentLevelIndex = 1;
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string(c.level)));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        if (c.fromEditor) {
            list.setValueForKey("CameFromEditor", Ostra::Property(1));
        }
        open(Kessel::SCREEN_PLAY, list);
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        Screen_DozevAzed* screen = play();
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(screen->finishedLoading());
        Ostra::AABB const world = screen->mWorld->mBounds;
        EXPECT_EQ(c.cameo || c.storyline == KesselConstants::ST_GRUMBO || c.fromEditor,
                  world.Max.Y - world.Min.Y - screen->mHomeCameraSize.Y >= 5.0f);
        if (!c.cameo) {
            EXPECT_EQ(nullptr, screen->mGrumbo);
            continue;
        }
        Ostra::SkeletonActor* grumbo = screen->mGrumbo;
        ASSERT_NE(nullptr, grumbo);
        EXPECT_EQ(Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(1), grumbo);
        EXPECT_FLOAT_EQ(screen->mHomeCameraPos.X, grumbo->getPosition().X);
        EXPECT_FLOAT_EQ(world.Min.Y - screen->mHomeCameraSize.Y * 0.5f, grumbo->getPosition().Y);
        EXPECT_FLOAT_EQ(0.12f, grumbo->getScale().X);
        unsigned below = 0;
        ASSERT_TRUE(grumbo->getSceneBits("BelowMudlin", below));
        EXPECT_EQ(below, grumbo->getCurrentSceneBits());

        // The intro pan runs up the shaft, away from him: he stays unmet.
        run(8.0f);
        EXPECT_FALSE(screen->mCameraController->isAnimating());
        EXPECT_FALSE(screen->mGrumboInView);
        std::string const heroBefore = screen->mMudlin ? screen->mMudlin->getCurrentAnimationName() : "";

        // The player drags the view down past the floor (it springs back
        // when let go; here it is held): he is met once, the hero startled.
        float const homeY = screen->mHomeCameraSize.Y * 0.5f;
        auto holdView = [&](float centreY, int frames) {
            for (int i = 0; i < frames; ++i) {
                screen->mCamera->setPosition(Ostra::Vector2(screen->mHomeCameraPos.X, centreY));
                frame();
                // Drawing the floor's edge is what brings him up to it.
                Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_SCREENS);
            }
        };
        holdView(world.Min.Y + homeY - 40.0f, 3);
        EXPECT_TRUE(screen->mGrumboInView);
        EXPECT_GT(grumbo->getSkeleton()->getWorldPosition().Y, world.Min.Y - 40.0f);
        EXPECT_LT(grumbo->getSkeleton()->getWorldPosition().Y, world.Min.Y);
        std::string const reaction = grumbo->getCurrentAnimationName();
        EXPECT_TRUE(reaction == "TouchChuckle" || reaction == "IdleFrustratedStrong") << reaction;
        if (screen->mMudlin) {
            EXPECT_EQ("TouchSpooked", screen->mMudlin->getCurrentAnimationName()) << "before: " << heroBefore;
        }
        // Still in view the frames after: no second greeting.
        grumbo->playAnimation("idle", 0.0f, Ostra::APM_LOOP, -1, false);
        holdView(world.Min.Y + homeY - 40.0f, 10);
        EXPECT_EQ("idle", grumbo->getCurrentAnimationName());

        // Up the shaft, then down past the floor again: met again.
        holdView(world.Max.Y - homeY, 2);
        EXPECT_FALSE(screen->mGrumboInView);
        holdView(world.Min.Y + homeY - 40.0f, 3);
        EXPECT_TRUE(screen->mGrumboInView);
        EXPECT_NE("idle", grumbo->getCurrentAnimationName());
    }
}

// Below a tall level's floor, drawn alone into the 64 x 64 test screen with
// pictures of one colour each: the picture under the floor (8 units), the
// backdrop going on below it, and the bottom end cap (8 units) at the foot
// of the half view below the floor; then which part of the backdrop's tile
// shows there.
TEST_F(KesselPlayScreenTest, BelowATallLevelsFloorTheBackdropGoesOnDownToTheEndCap)
{
    Screen_DozevAzed* screen = openTestLevel("/tall_shaft_still.png", "LN_SHAFT", KesselConstants::ST_MUDLIN);
    ASSERT_NE(nullptr, screen);
    Ostra::Color const backdrop(0, 160, 0, 255);
    Ostra::Color const floorPicture(0, 0, 200, 255);
    Ostra::Color const endCap(200, 0, 0, 255);
    screen->mWorld->mBGTileTexture = solidTexture("below_backdrop", backdrop);
    screen->mLevelEndCapTexture = solidTexture("below_floor", floorPicture, 16, 2);
    screen->mEndcapTexture = solidTexture("below_end_cap", endCap, 16, 2);
    ASSERT_FLOAT_EQ(64.0f, screen->mHomeCameraSize.X);
    float const floor = screen->mWorld->mBounds.Min.Y;
    // The view of 96 units centred on the floor: 1.5 units a pixel row,
    // the floor at row 32, the foot of the view (floor - 48) at row 64.
    screen->mCamera->clearAnimations();
    ASSERT_TRUE(screen->mCamera->setPosition(Ostra::Vector2(screen->mHomeCameraPos.X, floor)));
    ASSERT_TRUE(screen->mCamera->setSize(Ostra::Vector2(64.0f, 96.0f)));
    auto drawBelow = [&](bool bottomEdge) {
        screen->mShowBottomEdge = bottomEdge;
        clear(Ostra::Color(0, 0, 0, 255));
        glDisable(GL_DEPTH_TEST);
        Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
        screen->mCamera->updateViewport();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        screen->mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        screen->_drawEndcaps();
        screen->mSpriteBatch.flush();
        drawn();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    };
    struct Row {
        int row;           // pixel row, from the top
        bool edgeOnly;     // drawn only when the level shows its bottom edge
        Ostra::Color colour;
    } const rows[] = {
        {20, false, Ostra::Color(0, 0, 0, 255)},  // above the floor: the world's own
        {34, true, floorPicture},                 // floor - 3
        {40, true, backdrop},                     // floor - 12
        {48, true, backdrop},                     // floor - 24
        {55, true, backdrop},                     // floor - 35
        {62, false, endCap},                      // floor - 45
    };
    for (bool bottomEdge : {true, false}) {
        drawBelow(bottomEdge);
        for (Row const& r : rows) {
            SCOPED_TRACE(std::string(bottomEdge ? "bottom edge, row " : "no bottom edge, row ") +
                         std::to_string(r.row));
            Ostra::Color const expected = bottomEdge || !r.edgeOnly ? r.colour : Ostra::Color(0, 0, 0, 255);
            for (int x : {2, 32, 61}) {
                EXPECT_TRUE(near(pixel(x, r.row), expected, 8)) << "x " << x;
            }
        }
    }
    // The tile is laid at the world's tile scale and moves with the view's
    // home: at 1/128 of a tile a unit the 64 units across show half a tile,
    // its middle half from a home at 0, its right half from a home at 32. A
    // tile of four texels, two red then two green.
    Ostra::Color const red(200, 0, 0, 255);
    writePng("T/below_halves.png", 4, 1, std::vector<Ostra::Color>{red, red, backdrop, backdrop});
    screen->mWorld->mBGTileTexture = texture("/T/below_halves.png");
    screen->mWorld->mBackdropTexScale = 1.0f / 128.0f;
    struct Home {
        float x;
        int leftX;  // a pixel column left of the middle
        Ostra::Color left, right;  // there and at 56 pixels across
    } const homes[] = {{0.0f, 8, red, backdrop}, {32.0f, 24, backdrop, backdrop}};
    for (Home const& home : homes) {
        SCOPED_TRACE("home at " + std::to_string(home.x));
        screen->mHomeCameraPos.X = home.x;
        ASSERT_TRUE(screen->mCamera->setPosition(Ostra::Vector2(home.x, floor)));
        drawBelow(true);
        EXPECT_TRUE(near(pixel(home.leftX, 48), home.left, 8));
        EXPECT_TRUE(near(pixel(56, 48), home.right, 8));
    }
    screen->mHomeCameraPos.X = 0.0f;

    // A view that does not reach below the floor draws nothing there.
    ASSERT_TRUE(screen->mCamera->setPosition(Ostra::Vector2(0.0f, floor + 48.0f)));
    drawBelow(true);
    EXPECT_TRUE(near(pixel(32, 62), Ostra::Color(0, 0, 0, 255), 8));
}

TEST_F(KesselPlayScreenTest, ATallLevelOpensWithTheIntroPanItsPropertiesAsk)
{
    struct Case {
        char const* level;
        char const* name;
        KesselConstants::StorylineType storyline;
        bool replayed;
        bool pans;
        bool up;       // the pan (or the still view) ends at the top
        float wait;    // before the pan moves
        float length;  // of the move
        bool digHint;
    } const cases[] = {
        {"/tall_shaft.png", "LN_SHAFT", KesselConstants::ST_MUDLIN, false, true, true, 1.0f, 5.0f, false},
        {"/tall_shaft_reversed.png", "LN_SHAFT", KesselConstants::ST_MUDLIN, false, true, false, 0.5f, 2.0f, false},
        {"/tall_shaft_still.png", "LN_SHAFT", KesselConstants::ST_MUDLIN, false, false, true, 0.0f, 0.0f, false},
        {"/tall_shaft.png", "LN_SHAFT", KesselConstants::ST_MUDLIN, true, false, true, 0.0f, 0.0f, false},
        // The zoom tutorial always pans: past SkipPan, and on replays without the wait.
        {"/tall_shaft_still.png", "LN_DEEP_DIG", KesselConstants::ST_MUDLIN, false, true, true, 1.0f, 5.0f, true},
        {"/tall_shaft_still.png", "LN_DEEP_DIG", KesselConstants::ST_MUDLIN, true, true, true, 0.0f, 5.0f, true},
        {"/tall_shaft_still.png", "LN_DEEP_DIG", KesselConstants::ST_GRUMBO, false, false, true, 0.0f, 0.0f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.name + " storyline " + std::to_string(c.storyline) +
                     (c.replayed ? " replayed" : ""));
        Screen_DozevAzed* screen = openTestLevel(c.level, c.name, c.storyline);
        ASSERT_NE(nullptr, screen);
        if (c.replayed) {
            run(8.0f);
            screen->replayLevel(true);
            waitForReload(screen);
            ASSERT_TRUE(screen->finishedLoading());
        }
        Ostra::AABB const world = screen->mWorld->mBounds;
        float const half = screen->mHomeCameraSize.Y * 0.5f;
        float const bottom = world.Min.Y + half;
        float const top = world.Max.Y - half + screen->mCameraOverscan.Y;
        float const from = c.up ? bottom : top;
        float const to = c.up ? top : bottom;
        Ostra::Vector2 const home(world.Min.X + screen->mHomeCameraSize.X * 0.5f, to);
        EXPECT_NEAR(home.X, screen->mHomeCameraPos.X, 1e-3f);
        EXPECT_NEAR(home.Y, screen->mHomeCameraPos.Y, 1e-3f);
        EXPECT_TRUE(screen->mZoomSliderActive);
        ASSERT_NE(nullptr, screen->mZoomSlider);
        EXPECT_TRUE(screen->mZoomSlider->isVisible());
        EXPECT_EQ(c.digHint, screen->mDigHintActive);
        // The hand waits hidden until the hint itself begins.
        EXPECT_FALSE(widget(screen, Screen_DozevAzed::W_HINT_HAND)->isVisible());
        EXPECT_EQ(c.pans, screen->mIntroPanActive);
        if (!c.pans) {
            EXPECT_NEAR(to, screen->mCamera->getPosition().Y, 1e-3f);
            run(1.0f);
            EXPECT_NEAR(to, screen->mCamera->getPosition().Y, 1e-3f) << "the still view stays";
            continue;
        }
        if (c.wait > 0.0f) {
            run(c.wait - 0.1f);
            EXPECT_NEAR(from, screen->mCamera->getPosition().Y, 1e-3f) << "waits before it moves";
            run(0.1f);
        }
        run(c.length * 0.5f);
        float const halfway = screen->mCamera->getPosition().Y;
        EXPECT_GT(std::fabs(halfway - from), 1.0f);
        EXPECT_GT(std::fabs(halfway - to), 1.0f);
        EXPECT_TRUE(screen->mIntroPanActive);
        run(c.length * 0.5f + 0.2f);
        EXPECT_FALSE(screen->mCameraController->isAnimating());
        EXPECT_FALSE(screen->mIntroPanActive);
        // The camera's last eased frame may stop a hair short of the end.
        EXPECT_NEAR(to, screen->mCamera->getPosition().Y, 0.05f);
    }
}

TEST_F(KesselPlayScreenTest, ATallLevelsViewSpringsBackAndFollowsTheZoomSlider)
{
    Screen_DozevAzed* screen = openTestLevel("/tall_shaft_still.png", "LN_SHAFT", KesselConstants::ST_MUDLIN);
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mZoomSlider);
    Ostra::AABB const world = screen->mWorld->mBounds;
    float const lo = world.Min.Y;
    float const hi = world.Max.Y;
    Ostra::Vector2 const size = screen->mCamera->getSize();
    Ostra::Vector2 const bottom(screen->mHomeCameraPos.X, world.Min.Y + size.Y * 0.5f);
    Ostra::Vector2 const top(screen->mHomeCameraPos.X, world.Max.Y + screen->mCameraOverscan.Y - size.Y * 0.5f);
    auto sliderFollows = [&](char const* when) {
        EXPECT_NEAR((screen->mCamera->getPosition().Y - lo) / (hi - lo), screen->mZoomSlider->getValue(), 2e-3f)
            << when;
    };

    // A view past the world's edge halves the overshoot each frame; upright,
    // what is left under a quarter unit snaps and the slider follows,
    // sideways it never snaps.
    struct Clip {
        char const* what;
        Ostra::Vector2 at;
        Ostra::Vector2 after[3];
        bool upright;
    } const clips[] = {
        {"below the floor", bottom - Ostra::Vector2(0.0f, 1.0f),
         {bottom - Ostra::Vector2(0.0f, 0.5f), bottom - Ostra::Vector2(0.0f, 0.25f), bottom}, true},
        {"above the top", top + Ostra::Vector2(0.0f, 1.0f),
         {top + Ostra::Vector2(0.0f, 0.5f), top + Ostra::Vector2(0.0f, 0.25f), top}, true},
        {"left of the wall", bottom + Ostra::Vector2(-1.0f, 4.0f),
         {bottom + Ostra::Vector2(-0.5f, 4.0f), bottom + Ostra::Vector2(-0.25f, 4.0f),
          bottom + Ostra::Vector2(-0.125f, 4.0f)}, false},
        {"right of the wall", bottom + Ostra::Vector2(1.0f, 4.0f),
         {bottom + Ostra::Vector2(0.5f, 4.0f), bottom + Ostra::Vector2(0.25f, 4.0f),
          bottom + Ostra::Vector2(0.125f, 4.0f)}, false},
    };
    for (Clip const& c : clips) {
        SCOPED_TRACE(c.what);
        screen->mCamera->setPosition(c.at);
        for (Ostra::Vector2 const& want : c.after) {
            frame();
            EXPECT_NEAR(want.X, screen->mCamera->getPosition().X, 1e-3f);
            EXPECT_NEAR(want.Y, screen->mCamera->getPosition().Y, 1e-3f);
        }
        if (c.upright) {
            sliderFollows("after the spring back");
        }
    }

    // A finger on the slider moves the view to the height it stands for.
    screen->mCamera->setPosition(bottom);
    frame();
    Ostra::Vector2 const knob = screen->mZoomSlider->getWorldPosition();
    Ostra::Vector2 const reach(0.0f, screen->mZoomSlider->getTravel().X * 0.4f);
    screen->touchDown(7, knob - reach);
    frame();
    float const first = screen->mCamera->getPosition().Y;
    sliderFollows("finger down");
    EXPECT_NEAR(screen->mHomeCameraPos.X, screen->mCamera->getPosition().X, 1e-3f);
    screen->touchMoved(7, knob + reach, knob - reach);
    frame();
    sliderFollows("finger moved");
    EXPECT_GT(std::fabs(screen->mCamera->getPosition().Y - first), 0.5f * 0.8f * (hi - lo) * 0.5f);
    // While the finger holds it, the finger wins: a view pushed past the
    // floor goes back to where the slider stands, and the slider stays.
    float const held = screen->mZoomSlider->getValue();
    float const heldAt = screen->mCamera->getPosition().Y;
    screen->mCamera->setPosition(bottom - Ostra::Vector2(0.0f, 1.0f));
    frame();
    frame();
    EXPECT_NEAR(heldAt, screen->mCamera->getPosition().Y, 1e-3f);
    EXPECT_FLOAT_EQ(held, screen->mZoomSlider->getValue());
    screen->touchUp(7, knob + reach);
    frame();
    screen->mCamera->setPosition(bottom - Ostra::Vector2(0.0f, 0.2f));
    frame();
    sliderFollows("let go");

    // Put away (the level ends or goes on), the slider slides a third of a
    // screen to the left at one screen width a second, and stays there.
    float const width = Ostra::ScreenCoord::sScreenSize.X;
    screen->mZoomSliderActive = false;
    frame(0.1f);
    EXPECT_NEAR(screen->mZoomSliderHomePos.X - 0.1f * width, screen->mZoomSlider->getLocalPosition().X, 1e-2f);
    frame(1.0f);
    EXPECT_NEAR(screen->mZoomSliderHomePos.X - 0.3f * width, screen->mZoomSlider->getLocalPosition().X, 1e-2f);
    screen->mZoomSliderActive = true;
    frame(1.0f);
    EXPECT_NEAR(screen->mZoomSliderHomePos.X, screen->mZoomSlider->getLocalPosition().X, 1e-2f);
}

// A level lower than the view (its top with the overscan included) keeps
// its bottom in view and the camera then rests: were the top pulled down as
// well, the camera would move back and forth every frame.
TEST_F(KesselPlayScreenTest, ALevelLowerThanTheViewKeepsItsBottomInViewAndTheCameraRests)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mZoomSlider);
    for (int i = 0; i < 1200 && screen->mCameraController->isAnimating(); ++i) {
        frame();
    }
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    Ostra::AABB const world = screen->mWorld->mBounds;
    float const top = world.Max.Y + screen->mCameraOverscan.Y;
    Ostra::Vector2 const size(screen->mCamera->getSize().X, top - world.Min.Y + 8.0f);
    float const rest = world.Min.Y + size.Y * 0.5f;
    screen->mCamera->clearAnimations();
    ASSERT_TRUE(screen->mCamera->setSize(size));
    ASSERT_TRUE(screen->mCamera->setPosition(Ostra::Vector2(screen->mHomeCameraPos.X, rest - 2.0f)));
    float last = screen->mCamera->getPosition().Y;
    for (int i = 0; i < 8; ++i) {
        frame();
        float const y = screen->mCamera->getPosition().Y;
        EXPECT_GE(y, last - 1e-4f) << "frame " << i << ": the view went down again";
        last = y;
    }
    EXPECT_NEAR(rest, last, 1e-3f);
    for (int i = 0; i < 4; ++i) {
        frame();
        EXPECT_FLOAT_EQ(last, screen->mCamera->getPosition().Y) << "frame " << i;
    }
}

int gBackgroundsDrawn = 0;
void countBackground(void*) { ++gBackgroundsDrawn; }

// Layer 0 renders the fluids' off-screen pictures (the backdrop seen
// through the water first) on devices of a memory class above 64. The
// performance level is one bit of 1 to 32 and never above 64: tested
// instead, it would leave those pictures undrawn on every device.
TEST_F(KesselPlayScreenTest, LayerZeroRendersTheFluidsOffscreenPicturesAboveTheSmallestMemoryClass)
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int const memory = platform->mMemoryLevel;
    int const performance = platform->mPerformanceLevel;
    struct Case {
        int memory, performance;
        int drawn;  // backdrops drawn into the refraction picture by one draw of layer 0
    } const cases[] = {
        {128, 32, 1},  // the largest performance bit
        {128, 1, 1},
        {64, 32, 0},   // no off-screen pictures: the fluids go straight to the screen
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("memory class " + std::to_string(c.memory) + ", performance " + std::to_string(c.performance));
        platform->mMemoryLevel = c.memory;
        platform->mPerformanceLevel = c.performance;
        restartStack();
        Screen_DozevAzed* screen = openLevel();
        ASSERT_NE(nullptr, screen);
        ASSERT_NE(nullptr, screen->mWorld->mFluids);
        screen->mWorld->mFluids->mBackgroundCallback = Ostra::makeCallback(&countBackground);
        gBackgroundsDrawn = 0;
        screen->draw(0);
        EXPECT_EQ(c.drawn, gBackgroundsDrawn);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
    platform->mMemoryLevel = memory;
    platform->mPerformanceLevel = performance;
}

TEST_F(KesselPlayScreenTest, TheZoomTutorialShowsAHandOnTheSliderUntilTheSliderIsUsed)
{
    struct Case {
        float useAfter;  // seconds after the level opens
        bool handShownBefore;
        float timerAfterUse;
    } const cases[] = {
        {8.0f, false, 3.75f},   // before the hand came: it never shows
        {15.5f, true, 3.45f},  // while it shows: it fades out at once
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.useAfter);
        Screen_DozevAzed* screen =
            openTestLevel("/tall_shaft_still.png", "LN_DEEP_DIG", KesselConstants::ST_MUDLIN);
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(screen->mDigHintActive);
        auto* hand = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_HINT_HAND));
        ASSERT_NE(nullptr, hand);
        run(c.useAfter);
        EXPECT_EQ(c.handShownBefore, screen->mDigHintStage >= 13.0f);
        if (c.handShownBefore) {
            // Mid-gesture the hand is opaque, beside the slider and moving along it.
            float const h = screen->mDigHintTimer;
            ASSERT_GT(h, 0.0f);
            ASSERT_LT(h, 3.0f);
            EXPECT_EQ(255, hand->getBGColor().A);
            Ostra::Vector2 const screenSize = Ostra::ScreenCoord::sScreenSize;
            Ostra::Vector2 const slider = screen->mZoomSlider->getLocalPosition();
            float const f = 0.5f - 0.5f * std::cos(3.14159265f * h / 3.0f);
            EXPECT_NEAR(slider.X + 0.075f * screenSize.X, hand->getLocalPosition().X, 1e-2f);
            EXPECT_NEAR(slider.Y - 0.15f * screenSize.Y + 0.3f * screenSize.Y * f, hand->getLocalPosition().Y, 1e-2f);
        }
        Ostra::Vector2 const knob = screen->mZoomSlider->getWorldPosition();
        screen->touchDown(3, knob);
        frame();
        EXPECT_TRUE(screen->mDigHintUsed);
        EXPECT_GE(screen->mDigHintStage, 13.0f);
        EXPECT_NEAR(c.timerAfterUse, screen->mDigHintTimer, 2.0f / 60.0f);
        screen->touchUp(3, knob);
        Ostra::Vector2 const stays = hand->getLocalPosition();
        run(6.0f);
        // Used: it never comes back, fully transparent where it was.
        EXPECT_TRUE(hand->isVisible());
        EXPECT_EQ(0, hand->getBGColor().A);
        EXPECT_EQ(stays.X, hand->getLocalPosition().X);
        EXPECT_EQ(stays.Y, hand->getLocalPosition().Y);
    }
}

TEST_F(KesselPlayScreenTest, TheTiltSteersTheFluidsOfBonusLevelsOnly)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld->mFluids);
    Ostra::Vector2 const untouched(7.0f, 7.0f);
    struct Case {
        char const* what;
        bool bonus;
        bool quorrel;
        bool countdown;
        int orientation;
        Ostra::Vector2 tilt;
        Ostra::Vector2 gravity;  // (7, 7): left as it was
    } const cases[] = {
        {"flat reads as straight down", true, false, false, 0, {0.05f, 0.05f}, {0.0f, -0.8f}},
        {"a tilt", true, false, false, 0, {0.6f, 0.8f}, {0.48f, 0.64f}},
        {"a shake is only a direction", true, false, false, 0, {3.0f, 4.0f}, {0.48f, 0.64f}},
        {"upside down", true, false, false, 1, {0.6f, 0.8f}, {0.48f, -0.64f}},
        {"an ordinary level", false, false, false, 0, {0.6f, 0.8f}, untouched},
        {"a Quorrel level", true, true, false, 0, {0.6f, 0.8f}, untouched},
        {"during the countdown", true, false, true, 0, {0.6f, 0.8f}, untouched},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        screen->mIsBonusLevel = c.bonus;
        screen->mIsQuorrelLevel = c.quorrel;
        screen->mBonusCountdownActive = c.countdown;
        GameSettings::CurrentDeviceOrientation = c.orientation;
        screen->mWorld->mFluids->mGravityDirection = untouched;
        screen->accelerometerChanged(c.tilt.X, c.tilt.Y, 0.3f);
        EXPECT_NEAR(c.gravity.X, screen->mWorld->mFluids->mGravityDirection.X, 1e-5f);
        EXPECT_NEAR(c.gravity.Y, screen->mWorld->mFluids->mGravityDirection.Y, 1e-5f);
    }
    GameSettings::CurrentDeviceOrientation = 0;
}

TEST_F(KesselPlayScreenTest, TappingTheHeroCountsTheFirstTapEverAndRestsBetweenTaps)
{
    playFirstDrip();
    GameSettings::currentLevelIndex = 1;  // not the pack's first: no visit to the hero first
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mMudlin);
    Ostra::Widget* button = widget(screen, Screen_DozevAzed::W_HERO);
    ASSERT_NE(nullptr, button);
    auto tap = [&] {
        heard.ids.clear();
        heard.lists.clear();
        Ostra::Vector2 const at = button->getWorldPosition();
        screen->touchDown(9, at);
        frame();
        screen->touchUp(9, at);
        frame();
    };
    auto pressEvents = [&](char const* key) {
        int count = 0;
        for (size_t i = 0; i < heard.ids.size(); ++i) {
            if (heard.ids[i] == 11 && heard.lists[i].getValueForKey(key)) {
                EXPECT_EQ(1, heard.lists[i].getValueForKey(key)->asInt());
                EXPECT_EQ(0, heard.lists[i].getValueForKey("MudlinPressOnPack")->asInt());
                ++count;
            }
        }
        return count;
    };
    // The title banner is up: the hero does not answer.
    ASSERT_GT(screen->mTitleTimer, 0.0f);
    tap();
    EXPECT_EQ(0.0f, screen->mMudlinTouchCooldown);
    EXPECT_EQ(0, pressEvents("FirstMudlinPressEverOnLevel") + pressEvents("MudlinPressOnLevel"));
    run(2.5f);
    ASSERT_LE(screen->mTitleTimer, 0.0f);

    tap();
    EXPECT_GT(screen->mMudlinTouchCooldown, 0.0f);
    EXPECT_EQ(1, pressEvents("FirstMudlinPressEverOnLevel"));
    EXPECT_EQ(0, pressEvents("MudlinPressOnLevel"));
    EXPECT_EQ("Touch", screen->mMudlin->getCurrentAnimationName().substr(0, 5));
    // Resting: taps are ignored for two and a half seconds, then counted as later taps.
    run(1.0f);
    tap();
    EXPECT_EQ(0, pressEvents("FirstMudlinPressEverOnLevel") + pressEvents("MudlinPressOnLevel"));
    run(1.5f);
    EXPECT_EQ(0.0f, screen->mMudlinTouchCooldown);
    tap();
    EXPECT_EQ(1, pressEvents("MudlinPressOnLevel"));
    EXPECT_EQ(0, pressEvents("FirstMudlinPressEverOnLevel"));

    // Blocked while the level is over or on a Quorrel level.
    struct Block {
        char const* what;
        void (*set)(Screen_DozevAzed*, bool);
    } const blocks[] = {
        {"won", [](Screen_DozevAzed* s, bool on) { s->mWinReached = on; }},
        {"lost", [](Screen_DozevAzed* s, bool on) { s->mLevelLost = on; }},
        {"Quorrel level", [](Screen_DozevAzed* s, bool on) { s->mIsQuorrelLevel = on; }},
    };
    for (Block const& b : blocks) {
        SCOPED_TRACE(b.what);
        run(2.6f);
        ASSERT_EQ(0.0f, screen->mMudlinTouchCooldown);
        b.set(screen, true);
        tap();
        b.set(screen, false);
        EXPECT_EQ(0.0f, screen->mMudlinTouchCooldown);
        EXPECT_EQ(0, pressEvents("MudlinPressOnLevel"));
    }
}

TEST_F(KesselPlayScreenTest, APacksFirstLevelVisitsTheHeroBeforeItsTitle)
{
    struct Case {
        char const* level;
        char const* title;  // the level is named "NULL": the file's name shows
        float hold;         // at the hero; longer in a level taller than the view
    } const cases[] = {
        {kSampleLevel, "sample_basin", 1.5f},
        {"/tall_shaft_still.png", "tall_shaft_still", 3.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        GameSettings::currentLevelPackIndex = 1;
        Screen_DozevAzed* screen = openTestLevel(c.level, "NULL", KesselConstants::ST_MUDLIN, 0);
        ASSERT_NE(nullptr, screen);
        ASSERT_NE(nullptr, screen->mMudlin);
        float const t = KesselConstants::MUDLIN_FOCUS_ZOOM_DURATION;
        EXPECT_NEAR(c.hold + 4.5f * t, screen->mMudlinFocusTimer, 1.0f / 30.0f);
        EXPECT_LE(screen->mTitleTimer, 0.0f);
        frame();
        Ostra::Vector2 const home = screen->mHomeCameraSize;
        EXPECT_NEAR(home.X * KesselConstants::MUDLIN_FOCUS_ZOOM_FACTOR, screen->mCamera->getSize().X, 1e-3f);
        Ostra::AABB const world = screen->mWorld->mBounds;
        Ostra::Vector2 const at = screen->mCamera->getPosition();
        Ostra::Vector2 const half = screen->mCamera->getSize() * 0.5f;
        // On the hero, pushed off the world's edges: the left and the bottom
        // first, so a level smaller than the view keeps those in view.
        auto inside = [](float lo, float hi, float h, float c) {
            return c - h < lo ? lo + h : (c + h > hi ? hi - h : c);
        };
        Ostra::Vector2 const hero = screen->mWorld->mMarkerPoint;
        EXPECT_NEAR(inside(world.Min.X, world.Max.X, half.X, hero.X), at.X, 1e-3f);
        EXPECT_NEAR(inside(world.Min.Y, world.Max.Y, half.Y, hero.Y), at.Y, 1e-3f);

        // A finger meanwhile neither digs nor hurries the visit.
        screen->touchDown(2, Ostra::Vector2(160.0f, 300.0f));
        frame();
        EXPECT_TRUE(screen->mWorld->mTouchEvents.empty());
        screen->touchUp(2, Ostra::Vector2(160.0f, 300.0f));
        run(c.hold - 0.2f);
        EXPECT_NEAR(at.Y, screen->mCamera->getPosition().Y, 1e-3f) << "held at the hero";
        // Meanwhile the hero's first idle has begun, with its sounds.
        EXPECT_EQ(-1.0f, screen->mFirstPlayIdleTimer);
        EXPECT_EQ(Ostra::SkeletonActor::SOUND_ALL, screen->mMudlin->getSoundState());

        // Back home; the title banner comes once the view is home, with the level's number beside it.
        auto* shorthand = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_SHORTHAND));
        ASSERT_NE(nullptr, shorthand);
        shorthand->setText("");
        run(4.5f * t + 0.25f);
        EXPECT_EQ(-1.0f, screen->mMudlinFocusTimer);
        EXPECT_GT(screen->mTitleTimer, 0.0f);
        auto* title = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_TITLE));
        ASSERT_NE(nullptr, title);
        EXPECT_EQ(c.title, title->getText());
        EXPECT_EQ(GameSettings::levelShorthand(1, 0, KesselConstants::ST_MUDLIN, false, true), shorthand->getText());
        EXPECT_NE("", shorthand->getText());
        run(0.6f);
        EXPECT_FALSE(screen->mCameraController->isAnimating());
        EXPECT_NEAR(home.X, screen->mCamera->getSize().X, 0.05f);
        EXPECT_TRUE(title->isVisible());
    }
}

// The tutorial hand (widgets 500 and 501) is switched on by no level of
// this edition; switched on here, it rises from a quarter to 65 % of the
// screen over three seconds, fades in and out, starts again, and after a win
// its partner fades and the hand stops, both clear.
TEST_F(KesselPlayScreenTest, TheTutorialHandRisesUntilTheLevelIsWonAndThenFades)
{
    GameSettings::currentLevelIndex = 1;  // no visit to the hero first
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    auto* hand = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_HINT_HAND));
    auto* partner = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_HINT_PARTNER));
    ASSERT_NE(nullptr, hand);
    ASSERT_NE(nullptr, partner);
    screen->mTitleTimer = 0.0f;
    screen->mMudlinFocusTimer = -1.0f;
    screen->mHintVisible = true;
    screen->mHintDone = false;
    screen->mHintFade = 0.0f;
    screen->mDigHintTimer = -0.75f;
    float const w = 320.0f;
    float const h = 480.0f;
    // Frames of 1/40 s to each time from the start (the hand's clock h until
    // it starts again at 3.75 s).
    float clock = -0.75f;
    auto runTo = [&](float until) {
        for (; clock + 0.0125f < until; clock += 0.025f) {
            frame(0.025f);
        }
    };
    struct Stop {
        float at;     // the hand's clock
        int alpha;    // its picture's, within 3
        float rise;   // its height as a share of the screen
    } const stops[] = {
        {-0.6f, 128, 0.25f},                                                    // fading in
        {0.5f, 255, 0.25f + 0.4f * (0.5f - 0.5f * std::cos(3.14159265f / 6))},  // rising
        {2.25f, 128, 0.25f + 0.4f * (0.5f - 0.5f * std::cos(3.14159265f * 0.75f))},  // fading out
        {3.5f, 0, 0.65f},                                                       // at the top, clear
        {5.0f, 255, 0.25f + 0.4f * (0.5f - 0.5f * std::cos(3.14159265f / 6))},  // the next round, 0.5 s in
    };
    for (Stop const& stop : stops) {
        SCOPED_TRACE("at " + std::to_string(stop.at));
        runTo(stop.at);
        EXPECT_TRUE(hand->isVisible());
        EXPECT_TRUE(partner->isVisible());
        EXPECT_NEAR(stop.alpha, hand->getBGColor().A, 4);
        EXPECT_NEAR(0.65f * w, hand->getLocalPosition().X, 0.01f);
        EXPECT_NEAR(stop.rise * h, hand->getLocalPosition().Y, 0.01f * h);
    }
    EXPECT_TRUE(screen->mHintVisible);

    // The win: the hand goes on from the middle of its fade, four times as
    // fast, its partner fades over 0.375 s, and the hand stops, both clear.
    for (Kessel::GameState::Goal& goal : screen->mWorld->mGameState->mGoals) {
        goal.amount = goal.amountRequired;
    }
    screen->mWorld->mGameState->mWon = true;
    frame();
    ASSERT_TRUE(screen->mHintDone);
    Ostra::Vector2 const stopped = hand->getLocalPosition();
    int frames = 0;
    for (; screen->mHintVisible && frames < 60; ++frames) {
        frame(0.025f);
    }
    EXPECT_FALSE(screen->mHintVisible);
    EXPECT_NEAR(23, frames, 2) << "h from 1.5 to 3.75 at four times the pace";
    EXPECT_EQ(0, hand->getBGColor().A);
    EXPECT_EQ(0, partner->getBGColor().A);
    EXPECT_EQ(0, partner->getTextColor().A);
    EXPECT_FLOAT_EQ(stopped.Y, hand->getLocalPosition().Y) << "the hand no longer rises";
}

TEST_F(KesselPlayScreenTest, SavedBobbersFillTheirIconsFromTheLeftAndLostOnesFromTheRight)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    Kessel::GameState* state = screen->mWorld->mGameState;
    ASSERT_NE(nullptr, state);
    // The icons are kept up even while play stands still.
    screen->mIsPaused = true;
    using Goal = Kessel::GameState::SecondaryGoal;
    auto goal = [](int type) { return Goal{nullptr, false, false, 1, false, type}; };
    // Two of type 1 (slots 600, 601), then one of type 6 (slot 602).
    state->mSecondaryGoals = {goal(1), goal(1), goal(6)};
    auto icon = [&](int slot) {
        auto* label = dynamic_cast<Ostra::Widget_Label*>(widget(screen, slot));
        return label ? label->getBGTexture().get() : nullptr;
    };
    Ostra::Texture* const before = icon(601);
    struct Step {
        char const* what;
        void (*change)(std::vector<Goal>&);
        int slot;
        bool saved;
        int type;
    } const steps[] = {
        // Saved ones from the left, in type order...
        {"the second of type 1 saved", [](std::vector<Goal>& g) { g[1].succeeded = true; }, 600, true, 1},
        {"the one of type 6 saved", [](std::vector<Goal>& g) { g[2].succeeded = true; }, 602, true, 6},
        // ...lost ones from the right, the highest type first.
        {"the first of type 1 lost", [](std::vector<Goal>& g) { g[0].failed = true; }, 601, false, 1},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(state->mSecondaryGoals);
        frame();
        auto const& pictures = s.saved ? screen->mBobberFilledTextures : screen->mBobberSkullTextures;
        ASSERT_LT(size_t(s.type), pictures.size());
        EXPECT_EQ(pictures[size_t(s.type)].get(), icon(s.slot));
        if (s.slot != 601) {
            EXPECT_EQ(before, icon(601)) << "the middle slot waits";
        }
    }
    EXPECT_EQ(2, screen->mBobbersSaved);
    EXPECT_EQ(1, screen->mBobbersLost);
    state->mSecondaryGoals.clear();
}

TEST_F(KesselPlayScreenTest, AFindBouncesThenFliesToItsSlotWhileTheSlotFades)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->mWorld->mCollectibleCallback.get());
    auto* picture = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_COLLECTIBLE_PICTURE));
    auto* slot = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_COLLECTIBLE_SLOT));
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, slot);
    slot->setVisible(true);
    Kessel::World::CollectibleCollectedParameters found{1, false, Ostra::Vector2(0.0f, 0.0f),
                                                        Ostra::Vector2(4.0f, 4.0f), false};
    screen->mWorld->mCollectibleCallback->invoke(&found);
    EXPECT_TRUE(picture->isVisible());
    Ostra::Vector2 const from = screen->mCollectibleAlertFrom;
    Ostra::Vector2 const to = screen->mCollectibleAlertTo;
    Ostra::Vector2 const toSize = screen->mCollectibleAlertToSize;
    ASSERT_GT(std::fabs(from.X - to.X) + std::fabs(from.Y - to.Y), 10.0f);

    // Half a second of squash and stretch where it was found.
    run(0.25f);
    EXPECT_EQ(from.X, picture->getLocalPosition().X);
    EXPECT_EQ(from.Y, picture->getLocalPosition().Y);
    EXPECT_GT(screen->mCollectibleAlertDelay, 0.0f);
    run(0.25f);
    EXPECT_EQ(0.0f, screen->mCollectibleAlertDelay);
    EXPECT_EQ(255, slot->getBGColor().A) << "the slot is not faded yet";

    // Then one second of flight; the slot fades out over the first half.
    run(0.5f);
    Ostra::Vector2 const mid = picture->getLocalPosition();
    EXPECT_GT(std::fabs(mid.X - from.X) + std::fabs(mid.Y - from.Y), 1.0f);
    EXPECT_GT(std::fabs(mid.X - to.X) + std::fabs(mid.Y - to.Y), 1.0f);
    EXPECT_LE(slot->getBGColor().A, 10);
    EXPECT_TRUE(slot->isVisible());
    run(0.5f);
    frame();  // sixty frames of 1/60 s leave a crumb of the second
    EXPECT_EQ(0.0f, screen->mCollectibleAlertTime);
    EXPECT_FALSE(slot->isVisible());
    EXPECT_NEAR(to.X, picture->getLocalPosition().X, 1e-3f);
    EXPECT_NEAR(to.Y, picture->getLocalPosition().Y, 1e-3f);
    EXPECT_NEAR(toSize.X, picture->getBaseSize().X, 1e-3f);
    EXPECT_NEAR(toSize.Y, picture->getBaseSize().Y, 1e-3f);
}

// The level's music, from the demo's own sound list: a level's group 2
// track by its index, the second character's group 4, a bonus level's group
// 3 clock track, and the special bobbers' group 7 track by their kind.
TEST_F(KesselPlayScreenTest, EachKindOfLevelPlaysItsOwnShippedMusic)
{
    struct Case {
        char const* level;
        KesselConstants::StorylineType storyline;
        int index;
        int group;
        char const* track;  // null: by the bobbers' kind (0 mega, 1 babies, 2 teleporting)
    } const cases[] = {
        {kSampleLevel, KesselConstants::ST_MUDLIN, 1, 2, "kessel_level_2.ogg"},
        {kSampleLevel, KesselConstants::ST_MUDLIN, 2, 2, "kessel_level_1.ogg"},
        {kSampleLevel, KesselConstants::ST_GRUMBO, 1, 4, "kessel_bog_level.ogg"},
        {"/Levels/puddles/puddle_bonus.png", KesselConstants::ST_MUDLIN, 3, 3, "kessel_bonus.ogg"},
        {kSampleLevel, KesselConstants::ST_QUORREL, 1, 7, nullptr},
    };
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " storyline " + std::to_string(c.storyline) + " level " +
                     std::to_string(c.index));
        restartStack();
        sound->stopMusic();
        playFirstDrip();
        GameSettings::currentStoryline = c.storyline;
        GameSettings::currentLevelIndex = c.index;
        Screen_DozevAzed* screen = openLevel(c.level);
        ASSERT_NE(nullptr, screen);
        EXPECT_EQ(c.group, sound->getCurrentMusicGroup());
        auto const group = sound->getMusicGroups().find(static_cast<unsigned>(c.group));
        ASSERT_NE(sound->getMusicGroups().end(), group);
        ASSERT_TRUE(group->second.missing.empty()) << group->second.missing.front();
        std::string expected = c.track ? c.track : "";
        if (!c.track) {
            char const* const kinds[] = {"kessel_mega.ogg", "kessel_babies.ogg", "kessel_teleport.ogg"};
            expected = kinds[screen->mPlatinumKind == 1 ? 0 : (screen->mPlatinumKind == 2 ? 1 : 2)];
        }
        ASSERT_LT(static_cast<size_t>(group->second.currentTrack), group->second.live.size());
        std::string const& playing = group->second.live[static_cast<size_t>(group->second.currentTrack)];
        EXPECT_EQ(expected, playing.substr(playing.rfind('/') + 1));
    }
    sound->stopMusic();
    GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
}

// Going on to the pack's second level (the level music's second track): level
// music already on that track plays on; on another track, or music of another
// kind, the level's music starts.
TEST_F(KesselPlayScreenTest, TheNextLevelsMusicPlaysOnWhenItIsAlreadyOnItsTrack)
{
    playFirstDrip();
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    struct Case {
        char const* what;
        int group, track;
        bool restarted;
    } const cases[] = {
        {"the level music on the next level's track", 2, 1, false},
        {"the level music on another track", 2, 0, true},
        {"the bonus music", 3, 0, true},  // gives way to the level music's next track
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        playFirstDrip();
        ASSERT_TRUE(sound->playSpecificMusicFromGroup(c.group, c.track));
        ASSERT_TRUE(sound->isMusicPlaying());
        std::string const log = OstraTest::captureLog(
            [&] {
                screen->nextLevel(false, false);
                waitForReload(screen);
            },
            Ostra::Logger::SV_INFO);
        ASSERT_TRUE(screen->finishedLoading());
        EXPECT_EQ(1, GameSettings::currentLevelIndex);
        EXPECT_EQ(2, sound->getCurrentMusicGroup());
        if (c.group == 2) {
            EXPECT_EQ(c.restarted, log.find("music track:") != std::string::npos);
        }
    }
    sound->stopMusic();
}

TEST_F(KesselPlayScreenTest, TheNextLevelsMusicComesUpOverTheFirstHalfOfItsTitle)
{
    playFirstDrip();
    GameSettings::currentLevelIndex = 1;  // a title banner of two seconds
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    ASSERT_GT(screen->mTitleTimer, 1.5f);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    struct Case {
        bool musicOn;
        float after;
        float volume;  // -1: left alone
        bool armed;
    } const cases[] = {
        {true, 0.5f, 0.5f, true},
        {true, 1.05f, 1.0f, false},
        {false, 0.5f, -1.0f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.musicOn) + " after " + std::to_string(c.after));
        screen->mTitleTimer = 2.0f;
        GameSettings::musicOn = c.musicOn;
        // As a won level leaves it for the next one.
        screen->mMusicFadeInActive = true;
        screen->mMusicFadeInTime = 0.0f;
        sound->setMusicVolume(0.25f);
        run(c.after);
        EXPECT_NEAR(c.volume < 0.0f ? 0.25f : c.volume, sound->mMusicVolume, 0.02f);
        EXPECT_EQ(c.armed, screen->mMusicFadeInActive);
    }
    GameSettings::musicOn = true;
}

TEST_F(KesselPlayScreenTest, ThePushsKeysSetUpTheVisitAndTheViewKeepsTheAskedHeight)
{
    struct Case {
        char const* what;
        void (*fill)(Ostra::PropertyList&);
        void (*check)(Screen_DozevAzed const&);
    } const cases[] = {
        {"no key at all", [](Ostra::PropertyList&) {},
         [](Screen_DozevAzed const& s) {
             EXPECT_EQ("/Levels/test.png", s.mLevelPath);
             EXPECT_EQ(Ostra::Vector2(32.0f, 48.0f), s.mCamera->getPosition());
             EXPECT_EQ(Ostra::Vector2(16.0f, 24.0f), s.mCamera->getSize()) << "not stretched without CameraSize";
             EXPECT_EQ(1, s.mIsPlayable);
             EXPECT_FALSE(s.mCameFromEditor);
             EXPECT_FALSE(s.mIsPlatinumRun);
             EXPECT_EQ(-1, s.mChallengeAvailable);
         }},
        {"a view size: the height kept, the width to the screen's aspect",
         [](Ostra::PropertyList& l) {
             l.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(10.0f, 30.0f)));
             l.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(5.0f, 7.0f)));
         },
         [](Screen_DozevAzed const& s) {
             EXPECT_EQ(Ostra::Vector2(20.0f, 30.0f), s.mCamera->getSize());
             EXPECT_EQ(Ostra::Vector2(20.0f, 30.0f), s.mHomeCameraSize);
             EXPECT_EQ(Ostra::Vector2(5.0f, 7.0f), s.mHomeCameraPos);
         }},
        {"the editor's key counts whatever its value",
         [](Ostra::PropertyList& l) { l.setValueForKey("CameFromEditor", Ostra::Property(0)); },
         [](Screen_DozevAzed const& s) { EXPECT_TRUE(s.mCameFromEditor); }},
        {"watching, platinum, no intro, a performance run, a challenge on offer",
         [](Ostra::PropertyList& l) {
             l.setValueForKey("JustWatching", Ostra::Property(1));
             l.setValueForKey("PlatinumRun", Ostra::Property(2));
             l.setValueForKey("SkipIntro", Ostra::Property(1));
             l.setValueForKey("PerformanceTest", Ostra::Property(1));
             l.setValueForKey("ChallengeAvailable", Ostra::Property(1));
             l.setValueForKey("LevelRequirements", Ostra::Property(std::string("nodig:1")));
         },
         [](Screen_DozevAzed const& s) {
             EXPECT_EQ(0, s.mIsPlayable);
             EXPECT_TRUE(s.mIsPlatinumRun);
             EXPECT_TRUE(s.mSkipIntro);
             EXPECT_TRUE(s.mPerformanceTest);
             EXPECT_EQ(1, s.mChallengeAvailable);
             EXPECT_EQ("nodig:1", s.mLevelRequirements);
         }},
        {"a meta file of another level: its properties are the level's",
         [](Ostra::PropertyList& l) {
             l.setValueForKey("Level", Ostra::Property(std::string(kSampleLevel)));
             l.setValueForKey("MetaFile", Ostra::Property(std::string("/Levels/puddles/puddle_bonus.xml")));
         },
         [](Screen_DozevAzed const& s) {
             ASSERT_NE(nullptr, s.mWorld);
             EXPECT_EQ("/Levels/puddles/puddle_bonus.xml", s.mWorld->mMetaFile);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Screen_DozevAzed screen;
        Ostra::PropertyList list;
        c.fill(list);
        screen.loadPropertyList(list);
        EXPECT_EQ(1, screen.mTimesPlayed) << "the push counts one play";
        c.check(screen);
    }
}

TEST_F(KesselPlayScreenTest, MessagesItAnswers)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    struct Case {
        int id;
        int dialogue;  // -1: no "ID"
        bool consumed;
    } const cases[] = {
        {13, 6, true}, {13, 12, false}, {12, 12, true}, {12, 6, true}, {12, 3, false}, {40, -1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " ID " + std::to_string(c.dialogue));
        screen->mBonusFailAnswered = false;
        screen->mChallengeStartFrames = 0;
        int const retried = screen->mTimesRetried;
        Ostra::Message message(Kessel::MenuNavigation::kCategory, c.id);
        if (c.dialogue >= 0) {
            message.mProperties.setValueForKey("ID", Ostra::Property(c.dialogue));
        }
        EXPECT_EQ(c.consumed, screen->messageRx(message));
        EXPECT_EQ(c.id == 13 && c.dialogue == 6, screen->mBonusFailAnswered);
        EXPECT_EQ(c.id == 12 && c.dialogue == 12 ? 5 : 0, screen->mChallengeStartFrames);
        EXPECT_EQ(retried + (c.id == 12 && c.dialogue == 6 ? 1 : 0), screen->mTimesRetried);
        if (c.id == 12 && c.dialogue == 6) {
            EXPECT_TRUE(screen->mReloadPending || !screen->mNotReloading) << "the level starts again";
            waitForReload(screen);
        }
    }

    // The challenge button (76) asks the two-button question; only its yes,
    // message 12 with ID 12 (above), starts the challenge.
    screen->mChallengeAvailable = 1;
    screen->mChallengeStartFrames = 0;
    EXPECT_FALSE(screen->messageRx(Ostra::Message(Kessel::MenuNavigation::kCategory, 76)));
    frame();
    auto* dialogue = dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenWithName(12));
    ASSERT_NE(nullptr, dialogue);
    Ostra::PropertyList const& asked = dialogue->mList;
    bool available = true;
    std::map<std::string, std::string> const expected{
        {"DialogueType", "1"},
        {"Header", Ostra::TextManager::getString("CHALLENGE_AVAILABLE")},
        {"Body", GameSettings::getChallengeDescription(1, available)},
        {"NoText", Ostra::TextManager::getString("HD_LATER")},
        {"GrumboUI", "1"},
        {"ID", "12"},
        {"YesText", Ostra::TextManager::getString("TRY_NOW")},
    };
    for (auto const& key : expected) {
        SCOPED_TRACE(key.first);
        ASSERT_NE(nullptr, asked.getValueForKey(key.first));
        EXPECT_EQ(key.second, asked.getValueForKey(key.first)->asString());
    }
    EXPECT_EQ(0, screen->mChallengeStartFrames) << "nothing starts before the answer";
}

TEST_F(KesselPlayScreenTest, APerformanceRunPushesItsScreenOverTheLevel)
{
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(std::string(kSampleLevel)));
    list.setValueForKey("PerformanceTest", Ostra::Property(1));
    open(Kessel::SCREEN_PLAY, list);
    for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
        frame();
    }
    ASSERT_NE(nullptr, play());
    ASSERT_TRUE(play()->mPerformanceTest);
    // Queued by the last loading stage; it shows with the next change committed.
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    EXPECT_EQ(21u, topName());
}

TEST_F(KesselPlayScreenTest, AFindIsReportedByWhetherAnyFindWasSeenBefore)
{
    struct Case {
        char const* what;
        char const* sighted;  // the row's EventValue; nullptr: no row
        bool food;
        bool ghost;
        char const* key;  // the report's key; nullptr: no report
        char const* rowAfter;
    } const cases[] = {
        {"no row", nullptr, true, false, nullptr, "<none>"},
        {"seen before", "1", false, true, "CollectibleCollected", "1"},
        {"the second character's first food", "0", true, false, "FirstCollectibleCollected", "1"},
        {"a first find that is no food", "0", false, false, nullptr, "0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sighted) {
            exec(std::string("INSERT OR REPLACE INTO PlayerData (EventName, EventValue) VALUES "
                             "('FirstCollectibleSighted', ") + c.sighted + ")");
        } else {
            exec("DELETE FROM PlayerData WHERE EventName = 'FirstCollectibleSighted'");
        }
        restartStack();
        Screen_DozevAzed* screen = openLevel();
        ASSERT_NE(nullptr, screen);
        heard.ids.clear();
        heard.lists.clear();
        Kessel::World::CollectibleCollectedParameters found{2, c.ghost, Ostra::Vector2(0.0f, 0.0f),
                                                            Ostra::Vector2(4.0f, 4.0f), c.food};
        screen->mWorld->mCollectibleCallback->invoke(&found);
        EXPECT_EQ(!c.ghost, screen->mNewCollectibleFound);
        auto* picture = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_COLLECTIBLE_PICTURE));
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(c.food ? "/Textures/food_drumstick.png" : "/Textures/shell.png",
                  picture->getBGTexture()->getFileName());
        EXPECT_EQ(c.ghost ? 128 : 255, picture->getBGColor().A) << "a find seen before is half clear";
        Ostra::PropertyList const* report = nullptr;
        for (size_t i = 0; i < heard.ids.size(); ++i) {
            Ostra::Property const* event = heard.lists[i].getValueForKey("Event");
            if (heard.ids[i] == 11 && event && event->asString() == "MiscEvent") {
                report = &heard.lists[i];
            }
        }
        if (c.key) {
            ASSERT_NE(nullptr, report);
            ASSERT_NE(nullptr, report->getValueForKey(c.key));
            EXPECT_EQ(2, report->getValueForKey(c.key)->asInt());
            if (std::string(c.key) == "CollectibleCollected") {
                EXPECT_EQ(c.ghost ? 0 : 1, report->getValueForKey("NewCollectible")->asInt());
                EXPECT_EQ(c.food ? 1 : 0, report->getValueForKey("GrumboCollectible")->asInt());
            }
        } else {
            EXPECT_EQ(nullptr, report);
        }
        EXPECT_EQ(c.rowAfter, value("SELECT EventValue FROM PlayerData WHERE EventName = 'FirstCollectibleSighted'"));
    }
}

TEST_F(KesselPlayScreenTest, StatisticsOfChallengesQuorrelLevelsAndLevelsOfNoPack)
{
    // A challenge adds to its own row and keeps the visit's counters.
    GameSettings::currentLevelChallengeID = 1;
    {
        Screen_DozevAzed screen;
        screen.mTimesPlayed = 3;
        screen.mTimesFinished = 1;
        screen.preloadLevel(true);
        EXPECT_EQ("3|1|1", value("SELECT TimesPlayed || '|' || TimesCompleted || '|' || Completed "
                                 "FROM GrumboChallengeInfo WHERE ID = 1"));
        EXPECT_EQ(3, screen.mTimesPlayed);
        screen.mTimesFinished = 0;
        screen.preloadLevel(true);
        EXPECT_EQ("6|1|1", value("SELECT TimesPlayed || '|' || TimesCompleted || '|' || Completed "
                                 "FROM GrumboChallengeInfo WHERE ID = 1"));
    }
    GameSettings::currentLevelChallengeID = -1;

    // Baby bobbers in the Quorrel storyline: only all ten open the next level.
    GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
    GameSettings::currentLevelPackName = "LP_QUORREL";
    GameSettings::currentLevelName = "LN_TEN_LITTLE_BOBBERS";
    GameSettings::currentLevelPackIndex = 3;
    GameSettings::currentLevelIndex = 0;
    for (int saved : {9, 10}) {
        SCOPED_TRACE(std::to_string(saved) + " saved");
        Screen_DozevAzed screen;
        screen.mStarType = 2;
        screen.mBobbersSaved = saved;
        screen.mTimesFinished = 1;
        screen.preloadLevel(true);
        EXPECT_EQ(saved == 10 ? 1 : 0, screen.mBobbersSaved);
        EXPECT_EQ(saved == 10 ? "1" : "0", value("SELECT Unlocked FROM LevelInfo WHERE Name = 'LN_POISON_WELL'"));
    }

    // A level of no pack that is neither bonus nor secret writes nothing.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime) VALUES "
         "(91, 'Loose Level', '/Levels/sample_basin', '', 1, 30)");
    GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    GameSettings::currentLevelPackName = "";
    GameSettings::currentLevelName = "Loose Level";
    GameSettings::currentLevelPackIndex = -1;
    Screen_DozevAzed screen;
    screen.mTimesFinished = 1;
    screen.preloadLevel(true);
    EXPECT_EQ("0|0", value("SELECT TimesPlayed || '|' || TimesFinished FROM LevelInfo WHERE ID = 91"));
}

TEST_F(KesselPlayScreenTest, TheLayoutsTextsFollowTheStorylineTheChallengeAndABonusLevel)
{
    // The second character's storyline in a challenge: his tilt line, the
    // challenge's description wrapped to its label.
    GameSettings::currentStoryline = KesselConstants::ST_GRUMBO;
    GameSettings::currentLevelChallengeID = 1;
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    auto* tilt = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_TILT_TEXT));
    auto* description = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_CHALLENGE_TEXT));
    ASSERT_NE(nullptr, tilt);
    ASSERT_NE(nullptr, description);
    EXPECT_EQ(Ostra::TextManager::getString("TILT_EXPLANATION_GRUMBO"), tilt->getText());
    bool available = true;
    std::string unwrapped = description->getText();
    std::replace(unwrapped.begin(), unwrapped.end(), '\n', ' ');
    std::string expected = GameSettings::getChallengeDescription(1, available);
    EXPECT_NE(std::string::npos, (unwrapped + " ").find(expected)) << description->getText();
    EXPECT_GT(description->getTextScale(), 0.0f);
    EXPECT_FLOAT_EQ(description->getTextScale(), description->getMaxTextScale());

    // A bonus level: the title mirrors the tilt explanation's height. Under a
    // promotion theme (the main menu's suffix) the title, the explanation and
    // the tilt prompt stand 0.175 of the screen lower, the promotion label
    // shows, and the title stays twice as long.
    struct Placed {
        float title, tilt, prompt;
    } placed[2] = {};
    char const* const suffixes[2] = {"", "SPRING"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(suffixes[i]);
        GameSettings::resetForTests();
        GameSettings::currentLevelIndex = 3;  // not a pack's first level: the title shows
        GameSettings::promotionSuffix = suffixes[i];
        restartStack();
        screen = openLevel("/Levels/puddles/puddle_bonus.png");
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(screen->mIsBonusLevel);
        ASSERT_NE(nullptr, screen->mTiltPrompt);
        Ostra::Widget* title = widget(screen, Screen_DozevAzed::W_TITLE);
        tilt = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_TILT_TEXT));
        ASSERT_NE(nullptr, title);
        ASSERT_NE(nullptr, tilt);
        EXPECT_NE(Ostra::TextManager::getString("TILT_EXPLANATION_GRUMBO"), tilt->getText());
        placed[i] = {title->getLocalPosition().Y, tilt->getLocalPosition().Y, screen->mTiltPrompt->getLocalPosition().Y};
        // The banner's texts and the prompt stand on one vertical line.
        EXPECT_FLOAT_EQ(title->getLocalPosition().X, tilt->getLocalPosition().X);
        EXPECT_FLOAT_EQ(title->getLocalPosition().X, screen->mTiltPrompt->getLocalPosition().X);
        EXPECT_EQ(i == 1, screen->mPromoLevel);
        EXPECT_GT(screen->mTitleTimer, i == 1 ? 3.5f : 1.5f);
        EXPECT_LE(screen->mTitleTimer, i == 1 ? 4.0f : 2.0f);
        run(0.2f);
        ASSERT_NE(nullptr, widget(screen, Screen_DozevAzed::W_PROMOTION));
        EXPECT_EQ(i == 1, widget(screen, Screen_DozevAzed::W_PROMOTION)->isVisible());
    }
    float const down = 0.175f * 480.0f;
    EXPECT_FLOAT_EQ(480.0f - placed[0].tilt, placed[0].title);
    EXPECT_FLOAT_EQ(placed[0].title + down, placed[1].title);
    EXPECT_FLOAT_EQ(placed[0].tilt + down, placed[1].tilt);
    EXPECT_FLOAT_EQ(placed[0].prompt + down, placed[1].prompt);
}

TEST_F(KesselPlayScreenTest, TheLevelsPropertiesChooseTheTiltTheEdgesAndTheIntro)
{
    struct Case {
        char const* what;
        char const* properties;
        bool bonus, quorrel, tilt;  // tilt: the prompt, the countdown and tilt steering on
        int timeLimit;
        bool topEdge, bottomEdge, heavy;
        float heavySpeed;
        bool mud;  // the world's own default when the level does not say
    } const cases[] = {
        {"no property", "", false, false, false, 0, false, true, false, 1.0f, true},
        {"a bonus level without a timer", "<Property name=\"BonusLevel\" value=\"1\"/>", true, false, true, 10,
         false, true, false, 1.0f, true},
        {"a Quorrel level is a bonus level without tilt",
         "<Property name=\"BonusLevel\" value=\"1\"/><Property name=\"BonusTimer\" value=\"30\"/>"
         "<Property name=\"QuorrelLevel\" value=\"1\"/>",
         true, true, false, 30, false, true, false, 1.0f, true},
        {"edges, a heavy intro and clean water",
         "<Property name=\"ShowTopEdge\" value=\"1\"/><Property name=\"ShowBottomEdge\" value=\"0\"/>"
         "<Property name=\"HeavyIntro\" value=\"1\"/><Property name=\"HeavyIntroGameSpeed\" value=\"0.25\"/>"
         "<Property name=\"WaterTurnsIntoMud\" value=\"0\"/>",
         false, false, false, 0, true, false, true, 0.25f, false},
    };
    OstraTest::TempDir folder;
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(folder.path() + "/", 1);
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const meta = "/Levels/properties_" + std::to_string(n++) + ".xml";
        folder.write(meta, std::string("<?xml version=\"1.0\"?>\n<Objects>\n  <Properties>") + c.properties +
                               "</Properties>\n</Objects>\n");
        restartStack();
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string(kSampleLevel)));
        list.setValueForKey("MetaFile", Ostra::Property(meta));
        open(Kessel::SCREEN_PLAY, list);
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        Screen_DozevAzed* screen = play();
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(screen->finishedLoading());
        EXPECT_EQ(c.bonus, screen->mIsBonusLevel);
        EXPECT_EQ(c.quorrel, screen->mIsQuorrelLevel);
        EXPECT_EQ(c.tilt, screen->mTiltPrompt != nullptr);
        EXPECT_EQ(c.tilt, screen->mBonusCountdownActive);
        if (c.bonus) {
            EXPECT_EQ(c.timeLimit, screen->mBonusTimeLimit);
        }
        Ostra::PropertyList const* steering = heard.last(83);
        ASSERT_NE(nullptr, steering);
        EXPECT_EQ(c.tilt ? 1 : 0, steering->getValueForKey("isDisabled")->asInt());
        EXPECT_EQ(c.topEdge, screen->mShowTopEdge);
        EXPECT_EQ(c.bottomEdge, screen->mShowBottomEdge);
        EXPECT_EQ(c.heavy, screen->mHeavyIntro);
        EXPECT_FLOAT_EQ(c.heavySpeed, screen->mHeavyIntroGameSpeed);
        EXPECT_EQ(c.mud, screen->mWorld->mWaterTurnsIntoMud);
        if (c.tilt) {
            // Made before the layout: the prompt waits at the centre.
            EXPECT_EQ(Ostra::Vector2(160.0f, 240.0f), screen->mTiltPrompt->getLocalPosition());
            // Made again after it: on the layout's anchor.
            delete screen->mTiltPrompt;
            screen->mTiltPrompt = nullptr;
            screen->loadLevel(kSampleLevel, meta);
            for (int i = 0; !screen->mTiltPrompt && i < 60; ++i) {
                frame();
            }
            ASSERT_NE(nullptr, screen->mTiltPrompt);
            EXPECT_EQ(widget(screen, Screen_DozevAzed::W_TILT_PROMPT_SPOT)->getLocalPosition(),
                      screen->mTiltPrompt->getLocalPosition());
        }
    }
}

TEST_F(KesselPlayScreenTest, TheBackKeyPausesOnceAndTheScreenBelowPausesAndResumes)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    heard.ids.clear();
    heard.lists.clear();
    screen->backKeyPressed();
    screen->backKeyPressed();  // the overlay is already on its way
    settle();
    EXPECT_EQ(unsigned(Kessel::SCREEN_MENU_OVERLAY), topName());
    EXPECT_EQ(2, Ostra::ScreenManager::getScreenCount()) << "one overlay";
    EXPECT_TRUE(screen->mIsPaused);
    ASSERT_NE(nullptr, heard.last(83));
    EXPECT_EQ(0, heard.last(83)->getValueForKey("isDisabled")->asInt());

    heard.ids.clear();
    heard.lists.clear();
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    settle();
    EXPECT_EQ(screen, play());
    EXPECT_FALSE(screen->mIsPaused);
    EXPECT_EQ(1, heard.count(32));
    EXPECT_EQ(0, heard.count(83)) << "no tilt on a level that is not a bonus level";
    screen->backKeyPressed();  // the latch was cleared on regaining the top
    settle();
    EXPECT_EQ(unsigned(Kessel::SCREEN_MENU_OVERLAY), topName());

    // Pushed by the editor, the back key goes back to it; a watched level never pauses.
    restartStack();
    open(Kessel::SCREEN_MAIN_MENU);
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(std::string(kSampleLevel)));
    list.setValueForKey("CameFromEditor", Ostra::Property(1));
    list.setValueForKey("JustWatching", Ostra::Property(1));
    open(Kessel::SCREEN_PLAY, list);
    screen = play();
    ASSERT_NE(nullptr, screen);
    screen->backKeyPressed();
    settle();
    EXPECT_EQ(nullptr, play());
    EXPECT_EQ(unsigned(Kessel::SCREEN_MAIN_MENU), topName());
}

TEST_F(KesselPlayScreenTest, EnteringReadsThePacksBobbersAndTheParTimeAndLoadingHonoursTheBobberLock)
{
    exec("UPDATE LevelPackInfo SET BobberTextureSuffix = '_gold' WHERE PackName = 'LP_ONE'");
    exec("UPDATE LevelInfo SET ParTime = 41 WHERE Name = 'First Drip'");
    playFirstDrip();
    GameSettings::bobberSuffix = "_before";
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ("_gold", GameSettings::bobberSuffix);
    EXPECT_FLOAT_EQ(41.0f, screen->mParTime);
    EXPECT_EQ(8u, screen->mBobberFilledTextures.size());
    EXPECT_EQ(1, heard.count(86)) << "the level's start is reported once";
    screen->replayLevel(true);
    waitForReload(screen);
    EXPECT_EQ(1, heard.count(86)) << "a replay is no new start";

    // A pack without a row keeps the suffix and the par time.
    restartStack();
    GameSettings::currentLevelPackName = "LP_NONE";
    GameSettings::currentLevelName = "Nowhere";
    screen = openLevel();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ("_gold", GameSettings::bobberSuffix);
    EXPECT_FLOAT_EQ(-1.0f, screen->mParTime);

    struct Case {
        int lock;
        bool platinumRun;
        bool alternate;
    } const cases[] = {{2, false, true}, {1, true, false}, {0, true, true}, {0, false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE("lock " + std::to_string(c.lock) + (c.platinumRun ? " platinum run" : ""));
        GameSettings::bobberLockMode = c.lock;
        Screen_DozevAzed lone;
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string(kSampleLevel)));
        list.setValueForKey("PlatinumRun", Ostra::Property(c.platinumRun ? 1 : 0));
        lone.loadPropertyList(list);
        ASSERT_NE(nullptr, lone.mWorld);
        EXPECT_EQ(c.alternate, lone.mWorld->mAlternateLayout);
        EXPECT_FALSE(lone.mWorld->mLevelTileTexture.get()) << "stars only behind the Quorrel storyline";
    }
    GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
    Screen_DozevAzed quorrel;
    quorrel.loadPropertyList(Ostra::PropertyList());
    ASSERT_NE(nullptr, quorrel.mWorld);
    ASSERT_TRUE(quorrel.mWorld->mLevelTileTexture.get());
    EXPECT_EQ("/Textures/QD_stars_level_tile.jpg", quorrel.mWorld->mLevelTileTexture->getFileName());
}

TEST_F(KesselPlayScreenTest, ATallLevelMovesTheTiltPromptAsideAndTheDigTutorialAlwaysHasItsHand)
{
    // A tall bonus level: the tilt prompt joins the texts at 0.55 of the width.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(
        std::string(OSTRA_SOURCE_DIR) + "/tests/earlier_game/levels", 4);
    OstraTest::TempDir folder;
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(folder.path() + "/", 1);
    // The shaft's own meta file, made a bonus level.
    std::string meta =
        OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/tests/earlier_game/levels/tall_shaft.xml");
    size_t const properties = meta.find("<Properties>");
    ASSERT_NE(std::string::npos, properties);
    meta.insert(properties + 12, "<Property name=\"BonusLevel\" value=\"1\"/>");
    folder.write("/Levels/tall_bonus.xml", meta);
    GameSettings::currentLevelIndex = 1;
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(std::string("/tall_shaft.png")));
    list.setValueForKey("MetaFile", Ostra::Property(std::string("/Levels/tall_bonus.xml")));
    open(Kessel::SCREEN_PLAY, list);
    for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
        frame();
    }
    Screen_DozevAzed* screen = play();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->finishedLoading());
    ASSERT_NE(nullptr, screen->mTiltPrompt);
    EXPECT_FLOAT_EQ(0.55f * 320.0f, screen->mTiltPrompt->getLocalPosition().X);
    EXPECT_FLOAT_EQ(0.55f * 320.0f, widget(screen, Screen_DozevAzed::W_TILT_TEXT)->getLocalPosition().X);
    EXPECT_FLOAT_EQ(0.55f * 320.0f, widget(screen, Screen_DozevAzed::W_TITLE)->getLocalPosition().X);

    // The dig tutorial on a layout that lost its hand: a new one, clear until the hint fades it in.
    screen = openTestLevel("/tall_shaft.png", "LN_DEEP_DIG", KesselConstants::ST_MUDLIN);
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->mDigHintActive);
    screen->mWidgetManager->removeAndDestroyWidget(widget(screen, Screen_DozevAzed::W_HINT_HAND));
    ASSERT_EQ(nullptr, widget(screen, Screen_DozevAzed::W_HINT_HAND));
    screen->loadLevel("/tall_shaft.png", "");
    for (int i = 0; !widget(screen, Screen_DozevAzed::W_HINT_HAND) && i < 60; ++i) {
        frame();
    }
    auto* hand = dynamic_cast<Ostra::Widget_Label*>(widget(screen, Screen_DozevAzed::W_HINT_HAND));
    ASSERT_NE(nullptr, hand);
    EXPECT_FALSE(hand->isVisible()) << "hidden until the hint begins";
    EXPECT_EQ(0, hand->getBGColor().A);
    EXPECT_FLOAT_EQ(0.175f * 320.0f, hand->getSize().X);
    ASSERT_TRUE(hand->getBGTexture().get());
    EXPECT_EQ("/Textures/mudlin_hand.png", hand->getBGTexture()->getFileName());
    // After 13 s without the slider the hint shows it.
    run(14.0f);
    EXPECT_TRUE(hand->isVisible());
    EXPECT_GT(hand->getBGColor().A, 0);
}

TEST_F(KesselPlayScreenTest, ABombShakesTheViewByItsSizeUnlessTheCameraIsMoving)
{
    Screen_DozevAzed* screen = openLevel();
    ASSERT_NE(nullptr, screen);
    run(6.0f);
    ASSERT_FALSE(screen->mCameraController->isAnimating());
    ASSERT_TRUE(screen->mWorld->mBombCallback.get());
    // The largest sway of the view over the shake's frames.
    auto sway = [screen](bool big) {
        float const rest = screen->mCamera->getPosition().Y;
        screen->mWorld->mBombCallback->invoke(&big);
        float most = 0.0f;
        for (int i = 0; i < 40; ++i) {
            frame();
            most = std::max(most, std::fabs(screen->mCamera->getPosition().Y - rest));
        }
        return most;
    };
    float const big = sway(true);
    float const small = sway(false);
    // The engine's shake sways twice its amplitude: 0.35 for a big bang, 0.175 for a small one.
    EXPECT_NEAR(0.7f, big, 0.02f);
    EXPECT_NEAR(0.35f, small, 0.02f);
    // During a heavy intro whose level gives it a speed of 0 the bang shakes as at speed 1.
    screen->mGameSpeed = 0.0f;
    EXPECT_NEAR(0.7f, sway(true), 0.02f);
    EXPECT_TRUE(std::isfinite(screen->mCamera->getPosition().Y));
    screen->mGameSpeed = 1.0f;

    screen->mCameraController->queueMovement(screen->mCamera->getPosition() + Ostra::Vector2(0.0f, 4.0f),
                                             screen->mCamera->getSize(), 2.0f, 0.0f, 0.0f, false);
    frame();
    ASSERT_TRUE(screen->mCameraController->isAnimating());
    bool const bang = true;
    screen->mWorld->mBombCallback->invoke(const_cast<bool*>(&bang));
    EXPECT_TRUE(screen->mCameraController->isAnimating()) << "the move goes on, unshaken";
}

// The level that the blast cellar's grate starts, started as the grate
// starts it: it loads whole (picture, meta file, its three bobbers) and the
// play screen runs it as a Quorrel level: a bonus level without the bonus
// clock, tilt prompt or tilt steering messages, no room and no hero, the
// world's tilt flag set with its Quorrel flag, the title kept hidden, and
// the level's music group once 7.5 s have passed.
TEST_F(KesselPlayScreenTest, TheGratesHiddenLevelLoadsWholeAndPlaysAsAQuorrelLevel)
{
    GameSettings::goPlayLevel("/Levels/_kip_test_3_quorrel", -1, {});
    EXPECT_EQ("Hidden Stars", GameSettings::currentLevelName);
    EXPECT_TRUE(GameSettings::currentLevelIsSecret);
    for (int i = 0; (!play() || !play()->finishedLoading()) && i < 240; ++i) {
        frame();
    }
    Screen_DozevAzed* screen = play();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->finishedLoading());
    Kessel::World* world = screen->mWorld;
    ASSERT_NE(nullptr, world);
    EXPECT_FALSE(world->mLevelImageMissing);
    EXPECT_FALSE(world->mMetaFileMissing);
    EXPECT_FALSE(world->mObjectLoadFailed);
    EXPECT_EQ(3u, world->mStarSeeds.size());
    for (Kessel::InteractiveObject* object : world->mObjects) {
        EXPECT_FALSE(object->mLoadFailed) << object->getName();
    }
    EXPECT_TRUE(world->mGoalSpouts.empty()) << "its bobbers are its goals";

    EXPECT_TRUE(screen->mIsQuorrelLevel);
    EXPECT_TRUE(screen->mIsBonusLevel);
    EXPECT_TRUE(world->mQuorrelLevel);
    EXPECT_TRUE(world->mTiltEnabled);
    EXPECT_EQ(nullptr, world->mCharacter) << "a tilt level has no room";
    EXPECT_EQ(Ostra::Vector2(-1.0f, -1.0f), world->mMarkerPoint);
    EXPECT_EQ(nullptr, screen->mTiltPrompt);
    EXPECT_FALSE(screen->mBonusCountdownActive);
    Ostra::PropertyList const* steering = heard.last(83);
    ASSERT_NE(nullptr, steering);
    EXPECT_EQ(0, steering->getValueForKey("isDisabled")->asInt());

    run(8.0f);
    EXPECT_GT(world->mQuorrelMusicTimer, 7.5f);
    EXPECT_EQ(6, Ostra::SoundManager::getInstancePtr()->getCurrentMusicGroup());
    Ostra::Widget* title = widget(screen, Screen_DozevAzed::W_TITLE);
    ASSERT_NE(nullptr, title);
    EXPECT_FALSE(title->isVisible());
}
