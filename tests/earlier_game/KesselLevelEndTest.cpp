// The earlier game's play screen at the end of an attempt, over the shipped
// sample level and the shipped bonus level: each reason for a loss and what
// it tells (or, once the end has begun, only counts), the poisoned-water
// counter and its achievement, a level only watched, the retry achievement
// on the first won frame and the achievements of named levels, a level
// started from the editor, whose results are a line of text and no popup,
// the list and records of the results step, and a bonus level whose clock
// runs out with no bobber saved.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Sound/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Kessel::GameSettings;
using Kessel::Screen_DozevAzed;

class KesselLevelEndTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        addPopupStandIn();
        achievements()->loadAchievements(Kessel::DB::kSaveDatabaseKey, "Achievements");
        achievements()->clearCompletedAchievementsToPublishToFacebook();
        GameSettings::currentLevelPackName = "LP_ONE";
        GameSettings::currentLevelName = "First Drip";
        GameSettings::currentLevelPackIndex = 0;
        GameSettings::currentLevelIndex = 0;
        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    }

    // The results popup is another test's subject: a stand-in keeps the list it was pushed with.
    void addPopupStandIn()
    {
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &KesselLevelEndTest::makePopup), 1);
    }

    void makePopup(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName == Kessel::SCREEN_POPUP) {
            request->screen = new KesselMenus::StandIn(request->screenName);
        }
    }

    static Ostra::AchievementManager* achievements() { return Ostra::AchievementManager::getInstancePtr(); }

    // The ids reported since the list was last cleared.
    static std::vector<std::string> reported()
    {
        std::vector<std::string> ids;
        for (Ostra::Achievement const* a : achievements()->getToPublish()) {
            ids.push_back(a->id);
        }
        return ids;
    }

    static void forgetAchievements()
    {
        achievements()->resetAchievementProgress();
        achievements()->clearCompletedAchievementsToPublishToFacebook();
    }

    static Screen_DozevAzed* play()
    {
        return dynamic_cast<Screen_DozevAzed*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_PLAY));
    }

    // Pushes the play screen with `level` (and `extra` keys) and runs frames until it is ready.
    Screen_DozevAzed* openLevel(std::string const& level, Ostra::PropertyList list = Ostra::PropertyList())
    {
        list.setValueForKey("Level", Ostra::Property(level));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_PLAY, list);
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        return play() && play()->finishedLoading() ? play() : nullptr;
    }

    static void run(float seconds)
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0f)); ++i) {
            frame();
        }
    }

    // The goal filled exactly, not a drop past it, and the level won.
    static void win(Screen_DozevAzed* screen)
    {
        for (Kessel::GameState::Goal& goal : screen->mWorld->mGameState->mGoals) {
            goal.amount = goal.amountRequired;
        }
        screen->mWorld->mGameState->mWon = true;
    }

    std::vector<std::string> levelEvents() const { return heard.eventTypes(); }

    static std::string poisonLosses()
    {
        return value("SELECT EventValue FROM PlayerData WHERE EventName = 'PoisonWaterLosses'");
    }
};

// Each end reason of the world's game state, on one frame: the first loss
// is told (event, the hero's reaction, the slider out); once the end timer
// runs a loss by steam, water, poison or ooze is only counted; a level
// already won is not lost for want of fluid or for failed requirements;
// reason 5 never comes and tells nothing.
TEST_F(KesselLevelEndTest, EachLossIsToldByItsReasonAndALateOneIsOnlyCounted)
{
    Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld->mGameState);
    ASSERT_NE(nullptr, screen->mMudlin) << "the sample level has its hero";
    struct Case {
        int reason;
        float timer;  // the end timer when the loss comes (0: not running)
        bool won;     // the level already counts as won
        bool lost;
        char const* event;      // null: none sent
        char const* animation;  // the hero's group when told
    } const cases[] = {
        {1, 0.0f, false, true, "Loss-NoWater", "LoseNoMoreFluid"},
        {2, 0.0f, false, true, "Loss-Challenge", "LoseNoMoreFluid"},
        {3, 0.0f, false, true, "Loss-Steam", "LoseSludge"},
        {4, 0.0f, false, true, "Loss-Ruriz", "LoseWater"},
        {6, 0.0f, false, true, "Loss-Contaminated", "LoseContaminatedWater"},
        {7, 0.0f, false, true, "Loss-Sludge", "LoseSludge"},
        {5, 0.0f, false, false, nullptr, nullptr},
        {3, 0.2f, false, true, nullptr, nullptr},
        {4, 0.2f, false, true, nullptr, nullptr},
        {6, 0.2f, false, true, nullptr, nullptr},
        {7, 0.2f, false, true, nullptr, nullptr},
        {1, 0.2f, false, true, "Loss-NoWater", "LoseNoMoreFluid"},
        {2, 0.2f, false, true, "Loss-Challenge", "LoseNoMoreFluid"},
        {1, 0.0f, true, false, nullptr, nullptr},
        {2, 0.0f, true, false, nullptr, nullptr},
    };
    Kessel::GameState* state = screen->mWorld->mGameState;
    for (Case const& c : cases) {
        SCOPED_TRACE("reason " + std::to_string(c.reason) + " timer " + std::to_string(c.timer) +
                     (c.won ? " won" : ""));
        heard.ids.clear();
        heard.lists.clear();
        screen->mMudlin->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_NONE, Ostra::APM_LOOP, 0, false);
        screen->mLevelLost = false;
        screen->mLevelWon = c.won;
        screen->mLevelEndTimer = c.timer;
        screen->mLevelEndFocusDone = true;
        screen->mZoomSliderActive = true;
        screen->mTimesRetried = 3;
        state->mLost = true;
        state->mLossReason = c.reason;
        frame();

        EXPECT_EQ(c.lost, screen->mLevelLost);
        std::vector<std::string> losses;
        for (std::string const& e : levelEvents()) {
            if (e.rfind("Loss-", 0) == 0) {
                losses.push_back(e);
            }
        }
        EXPECT_EQ(c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{}, losses);
        EXPECT_EQ(c.event == nullptr, screen->mZoomSliderActive) << "the slider leaves only with a told loss";
        if (c.animation) {
            EXPECT_TRUE(screen->mMudlin->isCurrentAnimationMemberOfGroup(c.animation))
                << screen->mMudlin->getCurrentAnimationName();
            EXPECT_EQ(Ostra::SkeletonActor::SOUND_ALL, screen->mMudlin->getSoundState());
        }
        // A won level's first won frame clears the retries itself; a loss that
        // does not count leaves them.
        if (!c.won) {
            EXPECT_EQ(0, screen->mTimesRetried);
        }

        state->mLost = false;
        state->mLossReason = 0;
        screen->mLevelLost = false;
        screen->mLevelWon = false;
        screen->mLevelEndTimer = 0.0f;
        screen->mWinReached = false;
    }
}

// A level the bonus clock has already won (its end timer preset) and whose
// fluid then runs out or whose requirements fail is not lost: the retries
// counted so far stay, as they would be written if the level were left now.
TEST_F(KesselLevelEndTest, ALossThatDoesNotCountLeavesTheRetries)
{
    Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
    ASSERT_NE(nullptr, screen);
    Kessel::GameState* state = screen->mWorld->mGameState;
    for (int reason : {1, 2}) {
        SCOPED_TRACE(reason);
        screen->mLevelLost = false;
        screen->mLevelWon = true;
        screen->mLevelEndTimer = 1.95f;
        screen->mTimesRetried = 4;
        state->mLost = true;
        state->mLossReason = reason;
        screen->_updateLevelEnd(1.0f / 60.0f);
        EXPECT_FALSE(screen->mLevelLost);
        EXPECT_EQ(4, screen->mTimesRetried);
    }
}

// A level only watched (its push asked "JustWatching") neither loses nor
// wins: nothing is told, no timer runs and nothing restarts.
TEST_F(KesselLevelEndTest, AWatchedLevelIsNeitherLostNorWon)
{
    Ostra::PropertyList list;
    list.setValueForKey("JustWatching", Ostra::Property(1));
    Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png", list);
    ASSERT_NE(nullptr, screen);
    ASSERT_EQ(0, screen->mIsPlayable);
    int const played = screen->mTimesPlayed;
    screen->mWorld->mGameState->mLost = true;
    screen->mWorld->mGameState->mLossReason = 6;
    run(3.0f);
    EXPECT_FALSE(screen->mLevelLost);
    EXPECT_EQ(0.0f, screen->mLevelEndTimer);
    EXPECT_EQ(played, screen->mTimesPlayed) << "restarted";
    EXPECT_EQ("0", poisonLosses());

    screen->mWorld->mGameState->mLost = false;
    win(screen);
    run(5.0f);
    EXPECT_FALSE(screen->mWinReached);
    EXPECT_EQ(0.0f, screen->mLevelEndTimer);
    EXPECT_EQ(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
    EXPECT_TRUE(levelEvents().empty());
}

// Every poisoned loss counts, also one after the end began; the twentieth
// reports the achievement, the nineteenth and the twenty-first do not.
TEST_F(KesselLevelEndTest, ThePoisonedWaterCounterReportsOnItsTwentiethLossOnly)
{
    exec("UPDATE PlayerData SET EventValue = 18 WHERE EventName = 'PoisonWaterLosses'");
    Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
    ASSERT_NE(nullptr, screen);
    Kessel::GameState* state = screen->mWorld->mGameState;
    struct Case {
        float timer;
        char const* count;
        bool reports;
    } const cases[] = {{0.0f, "19", false}, {0.2f, "20", true}, {0.0f, "21", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.count);
        forgetAchievements();
        screen->mLevelLost = false;
        screen->mLevelEndTimer = c.timer;
        state->mLost = true;
        state->mLossReason = 6;
        frame();
        EXPECT_TRUE(screen->mLevelLost);
        EXPECT_EQ(c.count, poisonLosses());
        EXPECT_EQ(c.reports ? std::vector<std::string>{"ACH_POISONWATER"} : std::vector<std::string>{}, reported());
        state->mLost = false;
    }
}

// The retry achievement asks for exactly seven retries since the last loss
// or result; the first won frame clears the count either way.
TEST_F(KesselLevelEndTest, SevenRetriesInARowAndNotSixOrEightEarnTheRetryAchievement)
{
    for (int retries : {6, 7, 8}) {
        SCOPED_TRACE(retries);
        restartStack();
        addPopupStandIn();
        forgetAchievements();
        Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
        ASSERT_NE(nullptr, screen);
        screen->mTimesRetried = retries;
        win(screen);
        frame();
        ASSERT_TRUE(screen->mWinReached);
        std::vector<std::string> const ids = reported();
        EXPECT_EQ(retries == 7, std::find(ids.begin(), ids.end(), "ACH_OCD") != ids.end());
        EXPECT_EQ(0, screen->mTimesRetried);
    }
}

// A level opened from the editor ends on the score line in the title label
// (the drops past the goal over twenty, of thirty) instead of the popup,
// and still sends the win event, whose retries are those of the results
// step: none.
TEST_F(KesselLevelEndTest, ALevelFromTheEditorEndsOnTheScoreLineAndTheWinEventCountsNoRetries)
{
    Ostra::PropertyList list;
    list.setValueForKey("CameFromEditor", Ostra::Property(1));
    Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png", list);
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->mCameFromEditor);
    int const played = screen->mTimesPlayed;
    win(screen);
    frame();
    screen->mTimesRetried = 2;  // a retry counted between the win and its results
    run(4.5f);
    settle();

    EXPECT_EQ(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
    EXPECT_TRUE(screen->mIsPaused);
    auto* title =
        dynamic_cast<Ostra::Widget_Label*>(screen->mWidgetManager->getWidget(Screen_DozevAzed::W_TITLE));
    ASSERT_NE(nullptr, title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ("LEVEL WON! (20/30)", title->getText());

    Ostra::PropertyList const* event = nullptr;
    for (size_t i = 0; i < heard.ids.size(); ++i) {
        Ostra::Property const* type = heard.lists[i].getValueForKey("EventType");
        if (heard.ids[i] == 11 && type && type->asString() == "Win") {
            event = &heard.lists[i];
        }
    }
    ASSERT_NE(nullptr, event) << "no win event";
    EXPECT_EQ(0, event->intForKey("SessionTimesRetried", -1));
    EXPECT_EQ(1, event->intForKey("SessionTimesFinished", -1));
    EXPECT_EQ(played, event->intForKey("SessionTimesPlayed", -1));
    EXPECT_EQ(0, event->intForKey("BonusWater", -1));
    EXPECT_EQ(0, event->intForKey("TotalTime", -2)) << "First Drip has no play time stored yet";
    EXPECT_EQ("First Drip", event->stringForKey("Level", ""));
}

// The end of a won level: the camera goes to the hero half a second in and
// the results follow 4.25 s after the win, 3.25 s in Grumbo's storyline
// (but for its bonus levels). The hero cheers at once, but Grumbo only once
// the camera has reached him.
TEST_F(KesselLevelEndTest, TheResultsFollowTheWinByTheStorylinesDelayAndGrumboCheersWhenTheCameraArrives)
{
    struct Case {
        KesselConstants::StorylineType storyline;
        bool bonus;
        float delay;
    } const cases[] = {
        {KesselConstants::ST_MUDLIN, false, 4.25f},
        {KesselConstants::ST_GRUMBO, false, 3.25f},
        {KesselConstants::ST_GRUMBO, true, 4.25f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.storyline) + (c.bonus ? " bonus" : ""));
        restartStack();
        addPopupStandIn();
        Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
        ASSERT_NE(nullptr, screen);
        ASSERT_NE(nullptr, screen->mMudlin);
        GameSettings::currentStoryline = c.storyline;
        GameSettings::currentLevelIsBonus = c.bonus;
        screen->mMudlin->playAnimationFromGroup("LoseWater", Ostra::SkeletonActor::SOUND_NONE, Ostra::APM_LOOP, 0,
                                                false);
        win(screen);
        frame();
        bool const grumbo = c.storyline == KesselConstants::ST_GRUMBO;
        EXPECT_NE(grumbo, screen->mMudlin->isCurrentAnimationMemberOfGroup("Win")) << "the cheer on the won frame";

        // Frame by frame from the won frame until just before the results.
        bool cheered = screen->mMudlin->isCurrentAnimationMemberOfGroup("Win");
        for (int f = 1; f < static_cast<int>((c.delay - 0.1f) * 60.0f); ++f) {
            if (f == 24) {
                EXPECT_FALSE(screen->mLevelEndFocusDone) << "the camera left for the hero before half a second";
            } else if (f == 33) {
                EXPECT_TRUE(screen->mLevelEndFocusDone);
            }
            frame();
            if (!cheered && screen->mMudlin->isCurrentAnimationMemberOfGroup("Win")) {
                cheered = true;
                EXPECT_FALSE(screen->mCameraController->isAnimating()) << "cheered before the camera arrived";
            }
            ASSERT_EQ(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP)) << "results at " << f;
        }
        // No camera goes to the hero of a bonus level, so Grumbo waits there in vain.
        EXPECT_EQ(!(grumbo && c.bonus), cheered);
        if (grumbo && !c.bonus) {
            EXPECT_FALSE(screen->mCameraQueued) << "the camera reached Grumbo";
        }
        run(0.2f);
        settle();
        EXPECT_NE(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP)) << "no results";
        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        GameSettings::currentLevelIsBonus = false;
    }
}

// The achievements of named levels: the quick finishes on the first won
// frame, the dash, the level without a converter and the last drop at the
// results, each for its storyline, pack, level, time and bobbers only. The
// sample level has one fluid and no converter-fed spout.
TEST_F(KesselLevelEndTest, LevelAchievementsAskForTheirLevelTimeAndBobbers)
{
    struct Case {
        int storyline, pack, level;
        float time;
        int bobbers;
        char const* earns;  // null: none of them
    } const cases[] = {
        {0, 2, 16, 20.9f, 1, "ACH_QUICKFINISH"},   {0, 2, 16, 21.0f, 1, nullptr},
        {0, 2, 15, 5.0f, 1, nullptr},              {1, 0, 4, 15.9f, 1, "ACH_QUICKFINISH_2"},
        {1, 0, 4, 16.0f, 1, nullptr},              {0, 0, 4, 5.0f, 1, nullptr},
        {0, 4, 16, 7.9f, 3, "ACH_ZADUVUZ_DASH"},   {0, 4, 16, 8.0f, 3, nullptr},
        {0, 4, 16, 7.9f, 2, nullptr},              {1, 4, 16, 7.9f, 3, nullptr},
        {0, 4, 2, 60.0f, 1, "ACH_NO_CONVERTER"},   {1, 4, 2, 60.0f, 1, nullptr},
        {0, 1, 8, 60.0f, 1, "ACH_LASTDROP"},       {0, 1, 7, 60.0f, 1, nullptr},
    };
    std::vector<std::string> const named{"ACH_QUICKFINISH", "ACH_QUICKFINISH_2", "ACH_ZADUVUZ_DASH",
                                         "ACH_NO_CONVERTER", "ACH_LASTDROP"};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.storyline) + " " + std::to_string(c.pack) + "-" + std::to_string(c.level) +
                     " in " + std::to_string(c.time) + " s with " + std::to_string(c.bobbers));
        restartStack();
        addPopupStandIn();
        forgetAchievements();
        Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
        ASSERT_NE(nullptr, screen);
        GameSettings::currentStoryline = static_cast<KesselConstants::StorylineType>(c.storyline);
        GameSettings::currentLevelPackIndex = c.pack;
        GameSettings::currentLevelIndex = c.level;
        screen->mAttemptTime = c.time;
        screen->mBobbersSaved = c.bobbers;
        win(screen);
        screen->_updateLevelEnd(0.0f);
        ASSERT_TRUE(screen->mWinReached);
        screen->_resultsStep();

        std::vector<std::string> earned;
        for (std::string const& id : reported()) {
            if (std::find(named.begin(), named.end(), id) != named.end()) {
                earned.push_back(id);
            }
        }
        EXPECT_EQ(c.earns ? std::vector<std::string>{c.earns} : std::vector<std::string>{}, earned);
        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        GameSettings::currentLevelPackIndex = 0;
        GameSettings::currentLevelIndex = 0;
    }
}

// The last drop is lost with any drop of water: ooze met in the world's own
// step turns water into ooze and costs the achievement; a second fluid that
// never met the water does not.
TEST_F(KesselLevelEndTest, TheLastDropAsksWhetherTheWorldLostWater)
{
    struct Case {
        int fluid;         // the particle added
        bool onTheWater;   // at a water particle, or high above the basin
        bool earns;
    } const cases[] = {
        {KesselConstants::FT_MUD, false, true},
        {KesselConstants::FT_CONTAMINATED_WATER, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.fluid) + (c.onTheWater ? " on the water" : " away from it"));
        restartStack();
        addPopupStandIn();
        forgetAchievements();
        Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
        ASSERT_NE(nullptr, screen);
        Kessel::Fluids* fluids = screen->mWorld->mFluids;
        ASSERT_NE(nullptr, fluids);
        Ostra::FluidParticleSet* water = fluids->getParticlesForFluid(KesselConstants::FT_WATER);
        for (int i = 0; water->mLiveCount == 0 && i < 600; ++i) {
            frame();
        }
        ASSERT_GT(water->mLiveCount, 0) << "the spout let out no water";
        Ostra::Vector2 at(0.0f, screen->mWorld->mBounds.Max.Y - 1.0f);
        for (Ostra::FluidParticle const& p : water->mParticles) {
            if (p.mAlive && c.onTheWater) {
                at = p.mPosition + Ostra::Vector2(0.3f, 0.0f);
                break;
            }
        }
        KesselConstants::FluidDescription const& kind = KesselConstants::FluidDescriptions[c.fluid];
        ASSERT_GE(fluids->addParticle(c.fluid, kind.particleMass, at, at, kind.initialHeat, 0.0f), 0);
        for (int i = 0; i < 6; ++i) {
            screen->mWorld->update(KesselConstants::PhysicsUpdateRate);
        }
        EXPECT_EQ(!c.earns, screen->mWorld->mWaterLost);

        GameSettings::currentLevelPackIndex = KesselConstants::LASTDROP_ACHIEVEMENT_LEVEL_PACK_INDEX;
        GameSettings::currentLevelIndex = KesselConstants::LASTDROP_ACHIEVEMENT_LEVEL_INDEX;
        win(screen);
        screen->_updateLevelEnd(0.0f);
        ASSERT_TRUE(screen->mWinReached);
        screen->_resultsStep();
        std::vector<std::string> const ids = reported();
        EXPECT_EQ(c.earns, std::find(ids.begin(), ids.end(), "ACH_LASTDROP") != ids.end());
        GameSettings::currentLevelPackIndex = 0;
        GameSettings::currentLevelIndex = 0;
    }
}

// The results step's list for the popup and its records, case by case: a
// result better than the stored one, one that is not, a find and a food
// find, an earlier find passed on once, a secret level, Grumbo's storyline,
// a challenge, a Quorrel level and a bonus level with a bobber saved.
TEST_F(KesselLevelEndTest, TheResultsListAndRecordsFollowTheAttempt)
{
    std::string const kWhere = " WHERE PackName = 'LP_ONE' AND Name = 'First Drip'";
    std::string const kRow = " FROM LevelInfo" + kWhere;
    int quorrelStarsBefore = -1;
    struct Case {
        char const* name;
        std::function<void(Screen_DozevAzed*)> arrange;
        std::function<void(Ostra::PropertyList const&, Screen_DozevAzed*)> check;
    } const cases[] = {
        {"better than stored",
         [&](Screen_DozevAzed* s) {
             exec("UPDATE LevelInfo SET Stars = 1, BestScore = 50" + kWhere);
             GameSettings::currentLevelIndex = 5;
             s->mBobbersSaved = 3;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(3, p.intForKey("Stars", -1));
             EXPECT_EQ(2, p.intForKey("NewStars", -1));
             EXPECT_EQ(1, p.intForKey("IsHiScore", -1));
             EXPECT_EQ(0, p.intForKey("Drops", -1));
             int const n = Ostra::SoundManager::getInstancePtr()->getLiveTracksInSoundGroup(121);
             EXPECT_EQ(n > 0 ? 5 % n : 0, p.intForKey("SoundIndex", -1));
             std::vector<int> const scores = GameSettings::calculateScores(
                 static_cast<int>(p.floatForKey("PlayTime", -1.0f)), static_cast<int>(p.floatForKey("ParTime", -1.0f)),
                 3, 0);
             EXPECT_EQ(std::to_string(scores[3]), value("SELECT BestScore" + kRow));
             for (char const* absent : {"IsBonusLevel", "IsGrumbo", "AttemptPackUnlock", "CollectibleID",
                                        "CollectibleAlert", "IsQuorrel", "ChallengeID"}) {
                 EXPECT_EQ(nullptr, p.getValueForKey(absent)) << absent;
             }
             EXPECT_EQ(std::vector<std::string>{"ACH_SHALLOWBATH"}, reported());
         }},
        {"not better than stored",
         [&](Screen_DozevAzed* s) {
             exec("UPDATE LevelInfo SET Stars = 3, BestScore = 100000" + kWhere);
             s->mBobbersSaved = 3;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(nullptr, p.getValueForKey("NewStars"));
             EXPECT_EQ(nullptr, p.getValueForKey("IsHiScore"));
             EXPECT_EQ("100000", value("SELECT BestScore" + kRow));
         }},
        {"a find",
         [&](Screen_DozevAzed* s) {
             s->mCollectibleId = 2;
             s->mCollectibleIsNew = true;
             s->mCollectibleIsGrumboFood = false;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed* s) {
             EXPECT_EQ(2, p.intForKey("CollectibleID", -1));
             EXPECT_EQ(1, p.intForKey("IsNewCollectible", -1));
             EXPECT_EQ("ITEM_NAME_2", p.stringForKey("CollectibleName", ""));
             EXPECT_EQ(0, p.intForKey("GrumboCollectible", -1));
             EXPECT_EQ("1", value("SELECT Unlocked FROM CollectibleInfo WHERE ID = 2"));
             EXPECT_EQ("0", value("SELECT Unlocked FROM FoodInfo WHERE ID = 2"));
             EXPECT_EQ("2", value("SELECT CollectibleFound" + kRow));
             EXPECT_EQ(-1, s->mCollectibleId);
         }},
        {"a food find",
         [&](Screen_DozevAzed* s) {
             s->mCollectibleId = 1;
             s->mCollectibleIsNew = false;
             s->mCollectibleIsGrumboFood = true;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(0, p.intForKey("IsNewCollectible", -1));
             EXPECT_EQ("FOOD_NAME_1", p.stringForKey("CollectibleName", ""));
             EXPECT_EQ(1, p.intForKey("GrumboCollectible", -1));
             EXPECT_EQ("1", value("SELECT Unlocked FROM FoodInfo WHERE ID = 1"));
             EXPECT_EQ("0", value("SELECT Unlocked FROM CollectibleInfo WHERE ID = 1"));
         }},
        {"an earlier find",
         [&](Screen_DozevAzed* s) {
             s->mNewCollectibleFound = true;
             s->mNewCollectibleRecorded = false;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed* s) {
             EXPECT_EQ(1, p.intForKey("CollectibleAlert", -1));
             EXPECT_TRUE(s->mNewCollectibleRecorded);
             EXPECT_EQ(nullptr, p.getValueForKey("CollectibleID"));
         }},
        {"an earlier find already passed on",
         [&](Screen_DozevAzed* s) {
             s->mNewCollectibleFound = true;
             s->mNewCollectibleRecorded = true;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(nullptr, p.getValueForKey("CollectibleAlert"));
         }},
        {"a secret level", [&](Screen_DozevAzed*) { GameSettings::currentLevelIsSecret = true; },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(0, p.intForKey("AttemptPackUnlock", -1));
         }},
        {"Grumbo's storyline",
         [&](Screen_DozevAzed*) { GameSettings::currentStoryline = KesselConstants::ST_GRUMBO; },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(1, p.intForKey("IsGrumbo", -1));
             EXPECT_TRUE(reported().empty()) << "no shallow bath in Grumbo's storyline";
         }},
        {"a challenge",
         [&](Screen_DozevAzed*) { GameSettings::currentLevelChallengeID = 1; },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed* s) {
             EXPECT_EQ(1, p.intForKey("IsGrumbo", -1));
             EXPECT_EQ(1, p.intForKey("ChallengeID", -1));
             EXPECT_EQ(0, p.intForKey("AttemptPackUnlock", -1));
             EXPECT_EQ(nullptr, p.getValueForKey("Stars"));
             EXPECT_EQ(1, s->mTimesFinished);
             EXPECT_TRUE(reported().empty()) << "a challenge is no shallow bath";
         }},
        {"a Quorrel level",
         [&](Screen_DozevAzed* s) {
             exec("UPDATE LevelInfo SET Stars = 1 WHERE PackName = 'LP_QUORREL' AND ID = 51");
             GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
             quorrelStarsBefore = GameSettings::getStarCount(KesselConstants::ST_QUORREL);
             s->mStarType = 0;
             s->mBobbersSaved = 2;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(2, p.intForKey("QuorrelStars", -1));
             EXPECT_EQ(1, p.intForKey("Stars", -1)) << "one star for any bobber but babies";
             EXPECT_EQ(1, p.intForKey("IsQuorrel", -1));
             EXPECT_EQ(0, p.intForKey("StarType", -1));
             EXPECT_GT(quorrelStarsBefore, 0);
             EXPECT_EQ(quorrelStarsBefore, p.intForKey("TotalQuorrelStars", -1));
         }},
        {"a bonus level with a bobber",
         [&](Screen_DozevAzed* s) {
             s->mIsBonusLevel = true;
             s->mBobbersSaved = 1;
         },
         [&](Ostra::PropertyList const& p, Screen_DozevAzed*) {
             EXPECT_EQ(1, p.intForKey("IsBonusLevel", -1));
             EXPECT_TRUE(reported().empty()) << "a bonus level is no shallow bath";
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        restartStack();
        addPopupStandIn();
        forgetAchievements();
        Screen_DozevAzed* screen = openLevel("/Levels/sample_basin.png");
        ASSERT_NE(nullptr, screen);
        for (Kessel::GameState::Goal& goal : screen->mWorld->mGameState->mGoals) {
            goal.amount = goal.amountRequired;
        }
        screen->mAttemptTime = 5.0f;
        screen->mParTime = 25.0f;
        screen->mBobbersSaved = 1;
        c.arrange(screen);
        int const finished = screen->mTimesFinished;
        screen->_resultsStep();
        settle();

        auto* popup =
            dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
        ASSERT_NE(nullptr, popup) << "no results popup";
        EXPECT_TRUE(screen->mIsPaused);
        if (GameSettings::currentLevelChallengeID < 0) {
            EXPECT_EQ(finished + 1, screen->mTimesFinished);
        }
        c.check(popup->mList, screen);

        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        GameSettings::currentLevelChallengeID = -1;
        GameSettings::currentLevelIsSecret = false;
        GameSettings::currentLevelIndex = 0;
    }
}

// The shipped bonus level whose clock runs out with no bobber saved: no
// results popup, the visit is not counted as finished, and play leaves for
// the pack's level list.
TEST_F(KesselLevelEndTest, ABonusLevelEndingWithNoBobberShowsNoResultsAndIsNotFinished)
{
    GameSettings::currentLevelName = "Puddle Bonus";
    GameSettings::currentLevelIndex = 3;
    GameSettings::currentLevelIsBonus = true;
    Screen_DozevAzed* screen = openLevel("/Levels/puddles/puddle_bonus.png");
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(screen->mIsBonusLevel);
    ASSERT_EQ(0, screen->mWorld->mGameState->getNumSecondaryGoalSuccesses(-1));
    // Past the countdown, the clock a moment from its end.
    screen->mTitleTimer = 0.0f;
    screen->mBonusCountdownActive = false;
    screen->mBonusTimeElapsed = static_cast<float>(screen->mBonusTimeLimit) + 0.99f;
    frame();
    EXPECT_TRUE(screen->mBonusFailed);
    EXPECT_EQ(0, screen->mTimesFinished);
    settle();

    EXPECT_EQ(nullptr, Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
    EXPECT_EQ(Kessel::SCREEN_LEVEL_SELECT, topName());
    EXPECT_EQ("0", value("SELECT TimesFinished FROM LevelInfo WHERE Name = 'Puddle Bonus'"));
    EXPECT_NE("0", value("SELECT TimesPlayed FROM LevelInfo WHERE Name = 'Puddle Bonus'"));
}

}  // namespace
