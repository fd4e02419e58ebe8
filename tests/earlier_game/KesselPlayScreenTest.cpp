// The earlier game's play screen driven frame by frame over the shipped
// sample level: the fixed world steps of a long frame, the bonus clock, a
// loss and the automatic replay, a win with its records, achievements and
// results, the platinum bobbers' staged introduction, the second character
// below a tall level's floor, and the screens it leaves for.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselLevelReplay.h"
#include "KesselMenusFixture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"
#include "game/screens/LevelOutcome.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/IO/FileManager.h"

#include <gtest/gtest.h>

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

    std::vector<std::string> eventTypes() const
    {
        std::vector<std::string> types;
        for (size_t i = 0; i < heard.ids.size(); ++i) {
            Ostra::Property const* type = heard.lists[i].getValueForKey("EventType");
            if (heard.ids[i] == 11 && type) {
                types.push_back(type->asString());
            }
        }
        return types;
    }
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
    expectEvent(1, moved, down);
    // Lower on the screen is lower in the world.
    EXPECT_LT(world.mTouchEvents.front().position.Y, world.mTouchEvents.front().previous.Y);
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
        list.setValueForKey("CameFromEditor", Ostra::Property(c.fromEditor ? 1 : 0));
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
