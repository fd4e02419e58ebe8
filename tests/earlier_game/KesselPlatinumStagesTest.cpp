// The staged introduction of the earlier game's special bobbers on the play
// screen, over the shipped sample level: when each stage of the teleport
// bobber's and the full baby sequence begins, the state each kind wakes its
// bobbers to, the mega bobber's follow-up sound that waits 1.25 s into its
// stage, a world without bobbers, where nothing starts, the position the
// camera zooms onto, and the effect pictures over the bobber in the first
// stages of a platinum run, drawn into the 64 x 64 test screen.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselMenusFixture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/Camera.h"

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
        EXPECT_FALSE(screen->mPlatinumRunning);
        EXPECT_TRUE(screen->mCameraInterruptible);
        // A finished sequence stays finished.
        screen->_goNextPlatinumBobberPS();
        EXPECT_EQ(7, screen->mPlatinumStep);
    }
    EXPECT_TRUE(screen->mTeleportIntroPlayed);
    EXPECT_TRUE(screen->mMegaIntroPlayed);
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
    // Bobbers gone while a sequence runs: a long frame no longer enters stages
    // (no stage can be entered without them) and returns.
    screen->mPlatinumStep = 3;
    screen->mPlatinumStepTime = 0.0f;
    screen->mPlatinumStepLength = 0.0f;
    screen->_updatePlatinumBobberPS(5.0f);
    EXPECT_EQ(3, screen->mPlatinumStep);
    screen->mPlatinumStep = 0;
    screen->mWorld->mStarSeeds = kept;
}

// The world names its first bobber's position for the introduction's
// camera: (0, 0) without bobbers.
TEST_F(KesselPlatinumStagesTest, TheWorldNamesItsFirstBobbersPosition)
{
    Screen_DozevAzed* screen = openSample();
    ASSERT_NE(nullptr, screen);
    Kessel::World* world = screen->mWorld;
    ASSERT_GE(world->mStarSeeds.size(), 1u);
    Ostra::Vector2 const first = world->mStarSeeds.front()->getWorldPosition();
    EXPECT_FLOAT_EQ(first.X, world->getPlatinumBobberPosition().X);
    EXPECT_FLOAT_EQ(first.Y, world->getPlatinumBobberPosition().Y);
    EXPECT_FALSE(first.X == 0.0f && first.Y == 0.0f) << "the sample's bobber stands off the origin";
    std::vector<Kessel::StarSeed*> const kept = world->mStarSeeds;
    world->mStarSeeds.clear();
    EXPECT_FLOAT_EQ(0.0f, world->getPlatinumBobberPosition().X);
    EXPECT_FLOAT_EQ(0.0f, world->getPlatinumBobberPosition().Y);
    world->mStarSeeds = kept;
}

// The special bobber's effects, drawn alone into the 64 x 64 test screen
// with pictures of one colour each. In the first stages of the mega bobber
// (and of the full baby sequence) the burst (green) lies behind the empty
// bobber picture (blue) over the bobber; in stage 2 both pop to 1.2 units a
// cell; from stage 3 on, outside a platinum run or the Quorrel storyline, and
// without bobbers nothing is drawn. The view is 20 cells of 0.8 units wide
// round the bobber: the picture reaches about 10 pixels from the centre, 15
// once popped; the burst about 15, 22 once popped.
TEST_F(KesselPlatinumStagesTest, APlatinumRunsFirstStagesDrawTheBurstOverTheBobber)
{
    Screen_DozevAzed* screen = openSample();
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, screen->mWorld->mGrid);
    ASSERT_GT(screen->mBobberEmptyTextures.size(), 7u);
    ASSERT_EQ(1u, screen->mWorld->mStarSeeds.size());
    Ostra::Color const burst(0, 170, 0, 255);
    Ostra::Color const bobber(0, 0, 210, 255);
    Ostra::Color const star(220, 220, 0, 255);
    Ostra::Color const black(0, 0, 0, 255);
    screen->mTeleportGlowTexture = solidTexture("platinum_glow", Ostra::Color(200, 0, 0, 255));
    screen->mTeleportBurstTexture = solidTexture("platinum_burst", burst);
    screen->mBobberEmptyTextures[7] = solidTexture("platinum_empty", bobber);
    screen->mMagicStarYellowTexture = solidTexture("platinum_star", star);
    float const cell = screen->mWorld->mGrid->cellWidthAbs;
    ASSERT_FLOAT_EQ(0.8f, cell);
    Ostra::Vector2 const at = screen->mWorld->getPlatinumBobberPosition();
    screen->mCamera->clearAnimations();  // the visit to the hero may still run
    ASSERT_TRUE(screen->mCamera->setPosition(at));
    ASSERT_TRUE(screen->mCamera->setSize(Ostra::Vector2(20.0f * cell, 20.0f * cell)));
    screen->mPlatinumClock = 0.0f;  // no bob, no turn
    std::vector<Kessel::StarSeed*> const kept = screen->mWorld->mStarSeeds;
    auto draw = [&]() {
        clear(black);
        glDisable(GL_DEPTH_TEST);
        Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
        screen->mCamera->updateViewport();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        screen->mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        screen->_drawPlatinumBobber(&screen->mSpriteBatch);
        screen->mSpriteBatch.flush();
        drawn();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    };
    struct Case {
        char const* what;
        int kind;
        bool full;          // the baby sequence in its full form
        int step;
        float stepTime;     // of a stage 0.4 s long
        bool platinumRun;
        bool bobbers;
        Ostra::Color centre, nearRing, farRing, outside;  // 0, 13.5, 17.5 and 26.5 pixels out
    } const cases[] = {
        {"mega, zooming in", 1, false, 1, 0.0f, true, true, bobber, burst, black, black},
        {"mega, popped", 1, false, 2, 0.14f, true, true, bobber, bobber, burst, black},
        {"mega, shaking", 1, false, 3, 0.0f, true, true, black, black, black, black},
        {"babies in full", 2, true, 1, 0.0f, true, true, bobber, burst, black, black},
        {"babies in short", 2, false, 1, 0.0f, true, true, black, black, black, black},
        {"a plain level", 1, false, 1, 0.0f, false, true, black, black, black, black},
        {"no bobbers", 1, false, 1, 0.0f, true, false, black, black, black, black},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        screen->mPlatinumKind = c.kind;
        screen->mBabyIntroFull = c.full;
        screen->mPlatinumStep = c.step;
        screen->mPlatinumStepTime = c.stepTime;
        screen->mPlatinumStepLength = 0.4f;
        screen->mIsPlatinumRun = c.platinumRun;
        screen->mPlatinumBobberPos = at;
        if (!c.bobbers) {
            screen->mWorld->mStarSeeds.clear();
        }
        draw();
        screen->mWorld->mStarSeeds = kept;
        EXPECT_TRUE(near(pixel(32, 32), c.centre, 8)) << "centre";
        EXPECT_TRUE(near(pixel(45, 32), c.nearRing, 8)) << "13.5 pixels right";
        EXPECT_TRUE(near(pixel(32, 17), c.nearRing, 8)) << "14.5 pixels up";
        EXPECT_TRUE(near(pixel(49, 32), c.farRing, 8)) << "17.5 pixels right";
        EXPECT_TRUE(near(pixel(58, 32), c.outside, 8)) << "26.5 pixels right";
    }

    // The full baby sequence's stage 5: a star flies from the point the
    // sequence began at to each bobber on a half turn. Halfway (0.175 s of
    // 0.35) the first star is half the way along, turned a quarter turn
    // clockwise: from 4 cells left of the bobber it stands 2 cells below that
    // point, 3 units wide.
    screen->mPlatinumKind = 2;
    screen->mBabyIntroFull = true;
    screen->mPlatinumStep = 5;
    screen->mPlatinumStepTime = 0.5f * KesselConstants::BABYBOBBER_HEAVYINTRO_TIME;
    screen->mIsPlatinumRun = true;
    screen->mPlatinumBobberPos = at - Ostra::Vector2(4.0f * cell, 0.0f);
    draw();
    EXPECT_TRUE(near(pixel(19, 38), star, 8)) << "the star";
    EXPECT_TRUE(near(pixel(32, 32), black, 8)) << "no burst in stage 5";
    EXPECT_TRUE(near(pixel(19, 48), black, 8)) << "the star is 3 units, 12 pixels, wide";
}

}  // namespace
