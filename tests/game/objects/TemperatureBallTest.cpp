// The temperature ball: which contacts it notes, what it does to the pool or
// ice block in the next update, and that it then vanishes.
#include "game/objects/TemperatureBall.h"

#include "../world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;
using Tarrow::TemperatureBall;

namespace {

float const kStep = 1.0f / 60.0f;

// A new ball is cold. Each list holds a single key, so the checks also show that the other setting
// is left alone.
TEST(TemperatureBall, KindKeysAndContacts)
{
    TemperatureBall ball(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(ball.mType, Tarrow::KIND_TEMPERATURE_BALL);
    EXPECT_TRUE(ball.mActive);
    EXPECT_TRUE(ball.mIsCold);

    struct Case {
        char const* text;
        bool cold;
    };
    // The order matters. "warm" comes after "Cold", so the ball is cold beforehand and the false
    // result shows that other text makes it hot instead of leaving it unchanged.
    for (Case const& c : {Case{"HOT", false}, Case{"Cold", true}, Case{"warm", false}}) {
        PropertyList list;
        list.setValueForKey("TemperatureType", c.text);
        ball.setProperties(list);
        EXPECT_EQ(ball.mIsCold, c.cold) << c.text;
    }

    PropertyList scale;
    scale.setValueForKey("LocalScale", "2 3");
    ball.setProperties(scale);
    EXPECT_EQ(ball.getLocalScale(), Vector2(2, 3));
    // A scale that is not a finite number leaves the last one.
    for (char const* text : {"nan 1", "1 1e40"}) {
        scale.setValueForKey("LocalScale", text);
        ball.setProperties(scale);
        EXPECT_EQ(ball.getLocalScale(), Vector2(2, 3)) << text;
    }
}

class TemperatureBallWorldTest : public WorldTest::WorldFixture {
protected:
    // A ball with a square body over an empty level, wired to the world.
    std::unique_ptr<TemperatureBall> makeBall(bool cold)
    {
        // The body is a 2 x 2 square around (10, 10), so it covers 9 to 11 in both directions.
        auto ball = std::make_unique<TemperatureBall>(Vector2(10, 10), 0.0f, Vector2(1, 1));
        ball->addShape({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
        PropertyList list;
        list.setValueForKey("TemperatureType", cold ? "cold" : "hot");
        ball->setProperties(list);
        ball->_initFinished();
        // Set by hand, because the ball is not added to the world's objects here. The tests call
        // its contact methods and update themselves.
        ball->mWorld = world.get();
        return ball;
    }

    // A small pool of `fluid` under the ball; returns its first particle.
    ParticleDescription pool(int fluid)
    {
        ParticleDescription first{fluid, -1};
        // The particles sit at x 9.4, 9.8, 10.2 and 10.6. The neighbours are 0.4 apart, well
        // within reach of each other, so they form one pool.
        for (int i = 0; i < 4; ++i) {
            int const index = world->mFluids->addParticle(
                fluid, world->mFluids->mFluids[size_t(fluid)].description.mass, Vector2(9.4f + 0.4f * float(i), 8.6f),
                0.0f);
            if (i == 0) {
                first.index = index;
            }
        }
        return first;
    }

    void touch(TemperatureBall& ball, ParticleDescription const& p)
    {
        // Starts as true, so the check below shows that the ball hands the particle back. It never
        // consumes what it touches; it only takes note.
        bool remove = true;
        ball.particleHasCollided(world->mFluids, p, 0, remove);
        EXPECT_FALSE(remove);
    }
};

// A contact is noted first and carried out in the next update, so each case checks mContactPending
// before the update and the particles after it.
TEST_F(TemperatureBallWorldTest, ChangesThePoolItTouchesAndVanishes)
{
    struct Case {
        char const* what;
        bool cold;
        int fluid;
        bool acts;
        // A value of -1 means that the exact counts are not compared; the test then asks only that
        // fewer than four steam particles are left.
        int steamAfter;
        int waterAfter;
    };
    Case const cases[] = {
        {"cold on water freezes the pool", true, TC::FT_WATER, true, 0, 0},
        {"hot on water boils the pool", false, TC::FT_WATER, true, 4, 0},
        {"cold on steam condenses it", true, TC::FT_STEAM, true, -1, -1},
        {"hot on steam changes nothing", false, TC::FT_STEAM, false, 4, 0},
        {"hot on ooze changes nothing", false, TC::FT_BLACK_OOZE, false, 0, 0},
        {"cold on ooze changes nothing", true, TC::FT_BLACK_OOZE, false, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh level for each case, so particles from the case before are not counted.
        buildEmpty(30, 30);
        std::unique_ptr<TemperatureBall> ball = makeBall(c.cold);
        ParticleDescription const p = pool(c.fluid);
        touch(*ball, p);
        EXPECT_EQ(ball->mContactPending, c.acts);
        ball->update(kStep);
        EXPECT_FALSE(ball->mContactPending);
        // The ball is used up exactly when it had something to act on. Without effect it stays
        // alive for a later contact.
        EXPECT_EQ(ball->mDead, c.acts);
        if (c.steamAfter >= 0) {
            EXPECT_EQ(liveParticles(TC::FT_STEAM), c.steamAfter);
            EXPECT_EQ(liveParticles(TC::FT_WATER), c.waterAfter);
        } else {
            EXPECT_LT(liveParticles(TC::FT_STEAM), 4) << "the steam pool changed";
        }
        if (c.fluid == TC::FT_BLACK_OOZE) {
            EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 4);
        }
    }
}

// Two particles 4.4 apart (h = 2.5): a cold ball joins them into one steam
// pool (reach 2 h = 5) but a water pool only reaches 1.5 h = 3.75.
TEST_F(TemperatureBallWorldTest, SteamIsGatheredFartherThanWater)
{
    struct Case {
        char const* what;
        bool cold;
        int fluid;
        int steamAfter;
        int waterAfter;
    };
    Case const cases[] = {
        {"cold on steam condenses both", true, TC::FT_STEAM, 0, 2},
        {"cold on water freezes the near one", true, TC::FT_WATER, 0, 1},
        {"hot on water boils the near one", false, TC::FT_WATER, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        buildEmpty(30, 30);
        std::unique_ptr<TemperatureBall> ball = makeBall(c.cold);
        float const mass = world->mFluids->mFluids[size_t(c.fluid)].description.mass;
        ParticleDescription const near{c.fluid, world->mFluids->addParticle(c.fluid, mass, Vector2(9.4f, 8.6f), 0.0f)};
        // 13.8 - 9.4 = 4.4, which lies between the two reaches of 3.75 and 5. The near particle is
        // the one that the ball touches.
        world->mFluids->addParticle(c.fluid, mass, Vector2(13.8f, 8.6f), 0.0f);
        touch(*ball, near);
        ball->update(kStep);
        EXPECT_TRUE(ball->mDead);
        EXPECT_EQ(liveParticles(TC::FT_STEAM), c.steamAfter);
        // With steam both particles are within reach and become two water particles. With water
        // the far one stays as it was, so one water particle is left in both water cases.
        EXPECT_EQ(liveParticles(TC::FT_WATER), c.waterAfter);
    }
}

TEST_F(TemperatureBallWorldTest, HotBallMeltsIceAndColdBallIgnoresIt)
{
    for (bool cold : {true, false}) {
        SCOPED_TRACE(cold ? "cold" : "hot");
        buildEmpty(30, 30);
        paint(10, 10, {"II", "II"});
        std::unique_ptr<TemperatureBall> ball = makeBall(cold);
        // The contact names one corner of the 2 x 2 block and the check looks at the opposite one,
        // (11, 11), so the whole connected block has to melt.
        ball->hasCollidedWithMaterial(GridCell(10, 10), TC::MT_ICE);
        ball->hasCollidedWithMaterial(GridCell(12, 12), TC::MT_ROCK);  // not ice: nothing
        ball->update(kStep);
        // The rock contact came last, yet the hot ball still acted on the ice. A material that is
        // ignored does not replace a contact already noted.
        EXPECT_EQ(ball->mDead, !cold);
        EXPECT_EQ(material(11, 11) == TC::MT_ICE, cold);
    }
}

TEST_F(TemperatureBallWorldTest, OnlyTheLastContactCountsAndADeadBallIgnoresContacts)
{
    buildEmpty(30, 30);
    std::unique_ptr<TemperatureBall> ball = makeBall(false);
    ParticleDescription const water = pool(TC::FT_WATER);
    // This ice lies ten cells away from the ball, so the ball must act on the noted cell and not
    // on its surroundings.
    paint(20, 20, {"I"});
    touch(*ball, water);
    ball->hasCollidedWithMaterial(GridCell(20, 20), TC::MT_ICE);  // overwrites the water contact
    // There is room for one noted contact, so this update melts the ice and leaves the water
    // alone.
    ball->update(kStep);
    EXPECT_TRUE(ball->mDead);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 4) << "the water contact was replaced";
    EXPECT_NE(material(20, 20), TC::MT_ICE);

    // The update has already used up the ball, so a further touch must not be stored for an update
    // that would act again.
    touch(*ball, water);
    EXPECT_FALSE(ball->mContactPending) << "dead balls note nothing";
}

TEST_F(TemperatureBallWorldTest, AParticleGoneBeforeTheUpdateChangesNothingAndUsesTheBallUp)
{
    buildEmpty(30, 30);
    std::unique_ptr<TemperatureBall> ball = makeBall(false);
    ParticleDescription const water = pool(TC::FT_WATER);
    touch(*ball, water);
    // The ball still has the description of this particle, so update has to find out that it is
    // gone before it uses the index.
    world->mFluids->removeParticle(water);
    ball->update(kStep);
    EXPECT_TRUE(ball->mDead) << "the touch used the ball up, though nothing was left to heat";
    // The other three particles stay water although they belonged to the same pool, because the
    // pool is gathered from the touched particle.
    EXPECT_EQ(liveParticles(TC::FT_WATER), 3);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 0);
}

}  // namespace
