// The staged introduction of the earlier game's special bobbers on the play
// screen, over the shipped sample level: when each stage of the teleport
// bobber's and the full baby sequence begins, the state each kind wakes its
// bobbers to, the mega bobber's follow-up sound that waits 1.25 s into its
// stage, and a world without bobbers, where nothing starts.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselMenusFixture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Kessel::Screen_DozevAzed;

class KesselPlatinumStagesTest : public KesselMenus::Fixture {
protected:
    Screen_DozevAzed* openSample()
    {
        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string("/Levels/sample_basin.png")));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_PLAY, list);
        auto play = [] {
            return dynamic_cast<Screen_DozevAzed*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_PLAY));
        };
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        return play() && play()->finishedLoading() ? play() : nullptr;
    }

    // Starts the sequence of `kind` from idle.
    static void start(Screen_DozevAzed* screen, int kind)
    {
        screen->mPlatinumKind = kind;
        screen->mPlatinumStep = 0;
        screen->mPlatinumStepTime = 0.0f;
        screen->mPlatinumStepLength = 0.0f;
        screen->_goNextPlatinumBobberPS();
    }
};

// The steps entered and when (from the start), for a teleport bobber and for
// the full baby sequence (n bobbers: n + 1 periods of 0.35 s), and the state
// the bobbers wake to: 15 for a teleport bobber, 17 for babies, 13 for a
// mega bobber.
TEST_F(KesselPlatinumStagesTest, EachKindsStagesBeginOnTimeAndWakeTheirBobbers)
{
    Screen_DozevAzed* screen = openSample();
    ASSERT_NE(nullptr, screen);
    std::vector<Kessel::StarSeed*> const& bobbers = screen->mWorld->mStarSeeds;
    ASSERT_FALSE(bobbers.empty());
    float const n = static_cast<float>(bobbers.size());
    float const babyEnd = 1.9f + (n + 1.0f) * 0.35f;
    struct Case {
        int kind;
        bool heavy;
        std::vector<std::pair<float, int>> steps;  // (time, step entered)
        int wakesTo;
    } const cases[] = {
        {3, false, {{1.5f, 4}, {5.5f, 6}, {6.0f, 7}}, 15},
        {2, true, {{1.5f, 2}, {1.7f, 3}, {1.9f, 5}, {babyEnd, 6}, {babyEnd + 0.3f, 7}}, 17},
        {1, false, {{1.5f, 2}, {1.7f, 3}, {1.9f, 4}, {3.9f, 5}, {5.65f, 6}, {6.15f, 7}}, 13},
    };
    float const dt = 0.01f;
    for (Case const& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        for (Kessel::StarSeed* bobber : bobbers) {
            bobber->mStarType = c.kind;
            bobber->mState = 1;
        }
        screen->mHeavyIntro = c.heavy;
        screen->mBabyIntroPlayed = false;
        start(screen, c.kind);
        ASSERT_EQ(1, screen->mPlatinumStep);
        std::vector<std::pair<float, int>> entered;
        float clock = 0.0f;
        int step = 1;
        for (int i = 0; i < 1500 && screen->mPlatinumStep != 7; ++i) {
            screen->_updatePlatinumBobberPS(dt);
            clock += dt;
            if (screen->mPlatinumStep != step) {
                step = screen->mPlatinumStep;
                entered.emplace_back(clock, step);
            }
        }
        ASSERT_EQ(c.steps.size(), entered.size());
        for (size_t i = 0; i < entered.size(); ++i) {
            EXPECT_EQ(c.steps[i].second, entered[i].second) << "entry " << i;
            EXPECT_NEAR(c.steps[i].first, entered[i].first, dt + 1e-3f) << "step " << entered[i].second;
        }
        for (Kessel::StarSeed* bobber : bobbers) {
            if (c.kind == 2) {
                // The babies light up one by one first; a lit one keeps its own intro.
                EXPECT_NE(1, bobber->mState);
            } else {
                EXPECT_EQ(c.wakesTo, bobber->mState);
            }
        }
        EXPECT_FLOAT_EQ(1.0f, screen->mGameSpeed);
    }
}

// The mega bobber's second sound follows 1.25 s into the 1.75 s stage that
// wakes it.
TEST_F(KesselPlatinumStagesTest, TheMegaBobbersFollowUpSoundWaitsInsideItsStage)
{
    Screen_DozevAzed* screen = openSample();
    ASSERT_NE(nullptr, screen);
    start(screen, 1);
    float const dt = 0.01f;
    float clock = 0.0f;
    while (screen->mPlatinumStep < 5 && clock < 10.0f) {
        screen->_updatePlatinumBobberPS(dt);
        clock += dt;
    }
    ASSERT_EQ(5, screen->mPlatinumStep);
    EXPECT_NEAR(1.25f, screen->mPlatinumSoundDelay, dt + 1e-3f);
    for (int i = 0; i < 120; ++i) {
        screen->_updatePlatinumBobberPS(dt);
        EXPECT_EQ(5, screen->mPlatinumStep);
    }
    EXPECT_GT(screen->mPlatinumSoundDelay, 0.0f);
    for (int i = 0; i < 10; ++i) {
        screen->_updatePlatinumBobberPS(dt);
    }
    EXPECT_LE(screen->mPlatinumSoundDelay, 0.0f) << "the sound is due by 1.3 s";
    EXPECT_EQ(5, screen->mPlatinumStep) << "while the stage still runs";
}

// A world without bobbers: no kind's sequence starts or advances.
TEST_F(KesselPlatinumStagesTest, AWorldWithoutBobbersStartsNoSequence)
{
    Screen_DozevAzed* screen = openSample();
    ASSERT_NE(nullptr, screen);
    std::vector<Kessel::StarSeed*> const kept = screen->mWorld->mStarSeeds;
    screen->mWorld->mStarSeeds.clear();
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        start(screen, kind);
        EXPECT_EQ(0, screen->mPlatinumStep);
        screen->_updatePlatinumBobberPS(1.0f);
        EXPECT_EQ(0, screen->mPlatinumStep);
        EXPECT_FALSE(screen->mPlatinumRunning);
    }
    screen->mWorld->mStarSeeds = kept;
}

}  // namespace
