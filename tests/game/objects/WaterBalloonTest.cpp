// The water balloon: size over its contents, the capacity, its reports to
// the balloon callback (reasons as the goal state reads them), taps, the
// stretch pop, the spout hold, releasing the contents, beams and the shrink.
#include "game/objects/WaterBalloon.h"

#include "game/objects/SeaweedStrand.h"
#include "game/objects/Spout.h"
#include "game/world/Fluids.h"
#include "game/world/GameState.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::WaterBalloon;

namespace {

float const kStep = 1.0f / 60.0f;

// Every report of the balloon callback, copied.
struct BalloonRecord {
    struct Call {
        WaterBalloon* balloon;
        int reason;
        std::vector<TC::FluidType> fluids;
    };
    std::vector<Call> calls;

    void onBalloon(void* data)
    {
        auto* p = static_cast<Tarrow::GameState::BalloonCallbackParameters*>(data);
        calls.push_back(Call{p->balloon, p->reason, p->fluids});
    }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &BalloonRecord::onBalloon); }
};

// An octagon of radius 1 (clockwise, y up), so stretching individual points is easy to follow.
std::vector<Vector2> octagon()
{
    std::vector<Vector2> points;
    for (int i = 0; i < 8; ++i) {
        float const a = -float(i) * 3.14159265f / 4.0f;
        points.push_back(Vector2(std::cos(a), std::sin(a)));
    }
    return points;
}

class WaterBalloonTest : public testing::Test {
protected:
    void SetUp() override { Ostra::ValueTweaker::resetForTests(); }
    void TearDown() override
    {
        balloon.reset();
        Ostra::ValueTweaker::resetForTests();
    }

    WaterBalloon* make(PropertyList const& properties = PropertyList(), Vector2 scale = Vector2(1, 1))
    {
        balloon = std::make_unique<WaterBalloon>(Vector2(0, 0), 0.0f, scale);
        balloon->setProperties(properties);
        balloon->addShape(octagon());
        balloon->_updateGlobalShape(true);
        balloon->_initFinished();
        balloon->mBalloonCallback = record.callback();
        return balloon.get();
    }

    std::unique_ptr<WaterBalloon> balloon;
    BalloonRecord record;
};

TEST_F(WaterBalloonTest, ReasonValuesAreTheOnesTheGoalStateReads)
{
    EXPECT_EQ(WaterBalloon::WBCR_FINGER_POP, 0);
    EXPECT_EQ(WaterBalloon::WBCR_STRETCH_POP, 1);
    EXPECT_EQ(WaterBalloon::WBCR_FILLED_FREE, 3);
    EXPECT_EQ(WaterBalloon::WBCR_FILLED_ATTACHED, 4);
    EXPECT_EQ(WaterBalloon::WBCR_DETACHED, 5);
    EXPECT_EQ(WaterBalloon::WBCR_EXPLOSION_POP, 6);
    EXPECT_EQ(WaterBalloon::WBCR_TERRAIN_POP, 7);
    EXPECT_EQ(WaterBalloon::WBCR_OBJECT_POP, 8);
    EXPECT_EQ(WaterBalloon::WBCR_HOT_RAY_POP, 9);
    WaterBalloon b(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(b.mType, Tarrow::KIND_WATER_BALLOON);
    EXPECT_FALSE(b.handleLostTouch());
}

TEST_F(WaterBalloonTest, SizeFollowsTheContentsUpToTheCapacity)
{
    make();
    EXPECT_FLOAT_EQ(balloon->mGravityScale, 0.0f);
    struct Case {
        unsigned total;
        float scale;
    };
    Case const cases[] = {{0, 2.35f}, {15, 2.35f}, {32, 2.35f + 17.0f / 35.0f * 1.65f}, {50, 4.0f}, {80, 4.0f}};
    for (Case const& c : cases) {
        balloon->mContents.clear();
        balloon->addFluidParticles(TC::FT_WATER, c.total);
        EXPECT_EQ(balloon->mContents.size(), std::min<size_t>(c.total, 50)) << c.total;
        EXPECT_NEAR(balloon->getLocalScale().X, c.scale, 1e-4f) << c.total;
        EXPECT_NEAR(balloon->getLocalScale().Y, c.scale, 1e-4f) << c.total;
    }
    // The springs follow the size; the mouth distance is the attach point's.
    EXPECT_NEAR(balloon->mMouthDistance, 4.0f, 1e-4f);
}

TEST_F(WaterBalloonTest, FillingReportsTheAddedEntriesAndStopsAtCapacity)
{
    make();
    balloon->addFluidParticles(TC::FT_STEAM, 48);
    balloon->addFluidParticles(TC::FT_WATER, 5);
    balloon->addFluidParticles(TC::FT_WATER, 5);  // full: nothing, no report
    balloon->addFluidParticles(7, 1);             // not a fluid
    ASSERT_EQ(record.calls.size(), 2u);
    EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_FILLED_FREE);
    EXPECT_EQ(record.calls[0].fluids.size(), 48u);
    EXPECT_EQ(record.calls[1].fluids, std::vector<TC::FluidType>(2, TC::FT_WATER));
    EXPECT_EQ(record.calls[1].balloon, balloon.get());
    EXPECT_TRUE(balloon->containsFluidType(TC::FT_WATER));
    EXPECT_FALSE(balloon->containsFluidType(TC::FT_BLACK_OOZE));
    EXPECT_EQ(balloon->numParticlesOfFluidType(TC::FT_STEAM), 48);
}

TEST_F(WaterBalloonTest, InitialParticlesAndPropertyKeys)
{
    PropertyList list;
    list.setValueForKey("InitialParticles", "steam -4 water 3 Steam 2 blackooze 1");  // a negative count adds none
    list.setValueForKey("MaxParticles", "5");
    list.setValueForKey("MinParticles", "1");
    list.setValueForKey("MinScale", "1 2");
    list.setValueForKey("MaxScale", "3 4");
    list.setValueForKey("FingerPoppable", "0");
    list.setValueForKey("StretchPopVertThreshold", "6");
    list.setValueForKey("MouthSpriteIndex", "4");
    make(list);
    // The capacity keys are read first: five entries fit.
    ASSERT_EQ(balloon->mContents.size(), 5u);
    EXPECT_EQ(balloon->numParticlesOfFluidType(TC::FT_WATER), 3);
    EXPECT_EQ(balloon->numParticlesOfFluidType(TC::FT_STEAM), 2);
    EXPECT_EQ(balloon->mMinScale, Vector2(1, 2));
    EXPECT_EQ(balloon->getLocalScale(), Vector2(3, 4));
    EXPECT_FALSE(balloon->mFingerPoppable);
    EXPECT_EQ(balloon->mStretchPopVertThreshold, 6);
    EXPECT_EQ(balloon->mMouthSpriteIndex, 4);
}

TEST_F(WaterBalloonTest, EqualMinimumAndMaximumCountsDoNotDivideByZero)
{
    PropertyList list;
    list.setValueForKey("MinParticles", "10");
    list.setValueForKey("MaxParticles", "10");
    make(list);
    EXPECT_NEAR(balloon->getLocalScale().X, 2.35f, 1e-5f);
    balloon->addFluidParticles(TC::FT_WATER, 10);
    EXPECT_NEAR(balloon->getLocalScale().X, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(balloon->mPointMasses->mParticles[0].mMass, 1.0f);
}

TEST_F(WaterBalloonTest, ATapPopsAHoldDoesNot)
{
    struct Case {
        float held;
        bool poppable;
        bool pops;
    };
    Case const cases[] = {{0.2f, true, true}, {0.6f, true, false}, {0.2f, false, false}};
    for (Case const& c : cases) {
        record.calls.clear();
        PropertyList list;
        list.setValueForKey("FingerPoppable", c.poppable ? "1" : "0");
        make(list);
        balloon->addFluidParticles(TC::FT_WATER, 3);
        record.calls.clear();
        balloon->handleTouchDown(Vector2(0, 0));
        for (float t = 0.0f; t < c.held; t += kStep) {
            balloon->update(kStep);
        }
        balloon->handleTouchUp(Vector2(0, 0));
        EXPECT_EQ(balloon->mDead, c.pops) << c.held;
        if (c.pops) {
            ASSERT_EQ(record.calls.size(), 1u);
            EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_FINGER_POP);
            EXPECT_EQ(record.calls[0].fluids.size(), 3u);
        } else {
            EXPECT_TRUE(record.calls.empty());
        }
        EXPECT_FLOAT_EQ(balloon->mTouchTime, -1.0f);
    }
}

TEST_F(WaterBalloonTest, ALiftedFingerThatNeverCameDownDoesNothing)
{
    make();
    balloon->handleTouchUp(Vector2(0, 0));
    EXPECT_FALSE(balloon->mDead);
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(WaterBalloonTest, TouchSlopEndsAfterAThirdOfASecond)
{
    make();
    EXPECT_FLOAT_EQ(balloon->getTouchRadiusSlop(), 4.5f);
    balloon->handleTouchDown(Vector2(0, 0));
    for (int i = 0; i < 21; ++i) {
        balloon->update(kStep);
    }
    EXPECT_FLOAT_EQ(balloon->getTouchRadiusSlop(), 0.0f);
}

TEST_F(WaterBalloonTest, StretchingFourPointsPops)
{
    for (int stretched : {3, 4}) {
        record.calls.clear();
        make();
        // No springs: the test looks at the stretch rule, not at how fast the body recovers.
        balloon->mShapeMatchingK = 0.0f;
        for (Tarrow::Floater::InternalSpring& spring : balloon->mSprings) {
            spring.stiffness = 0.0f;
            spring.damping = 0.0f;
        }
        balloon->update(kStep);
        // Targets are where the rigid outline puts the points; move `stretched`
        // of them a mouth distance away (and keep them there: no motion).
        for (int i = 0; i < stretched; ++i) {
            Ostra::Particle& p = balloon->mPointMasses->mParticles[size_t(2 * i)];
            Vector2 const outward = p.mPosition - balloon->getWorldPosition();
            p.mPosition += outward * 0.8f;
            p.mOldPosition = p.mPosition;
        }
        balloon->update(kStep);
        EXPECT_EQ(balloon->mDead, stretched == 4) << stretched;
        if (stretched == 4) {
            ASSERT_EQ(record.calls.size(), 1u);
            EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_STRETCH_POP);
        }
    }
}

TEST_F(WaterBalloonTest, HotBeamPopsOnceColdBeamMakesItFallStiffly)
{
    make();
    balloon->addFluidParticles(TC::FT_WATER, 2);
    record.calls.clear();
    balloon->hitByTemperatureRay(2);  // matter: nothing
    EXPECT_FALSE(balloon->mDead);
    balloon->hitByTemperatureRay(1);
    balloon->hitByTemperatureRay(1);  // already popped: no second report
    balloon->doPop(WaterBalloon::WBCR_EXPLOSION_POP);
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_HOT_RAY_POP);
    EXPECT_EQ(record.calls[0].fluids.size(), 2u);
    EXPECT_TRUE(balloon->mDead);

    // Cold: stiffened once (a second hit does not compound the factors), five
    // times over for soft springs, less where five times would no longer
    // integrate stably at the fixed step (unit masses, 1/60 s: the edge
    // springs of 1000 may take 2.63 times).
    struct Cold {
        char const* edgeK;
        float factor;
    };
    for (Cold const& c : {Cold{"100", 5.0f}, Cold{"1000", 2.63f}}) {
        SCOPED_TRACE(c.edgeK);
        PropertyList list;
        list.setValueForKey("EdgeSpringK", c.edgeK);
        make(list);
        float const k = balloon->mSprings[0].stiffness;
        float const damping = balloon->mSprings[0].damping;
        balloon->hitByTemperatureRay(0);
        balloon->hitByTemperatureRay(0);
        EXPECT_FLOAT_EQ(balloon->mGravityScale, 3.0f);
        EXPECT_EQ(balloon->mGravityDirection, Vector2(0, -1));
        EXPECT_NEAR(balloon->mSprings[0].stiffness, k * c.factor, k * 0.01f);
        EXPECT_FLOAT_EQ(balloon->mSprings[0].damping, damping * 3.0f);
        EXPECT_FALSE(balloon->mDead);
    }
}

TEST_F(WaterBalloonTest, ColdBeamHeldOnTheBalloonMakesAStiffFallingBody)
{
    // A beam resting on the balloon hits it every step; two seconds of it must
    // leave a whole, finite balloon that falls (not one blown apart by springs
    // stiffened without end: even the default edge springs of 1000 made five
    // times stiffer once leave the points non-finite within these two seconds).
    make();
    balloon->addFluidParticles(TC::FT_WATER, 10);
    record.calls.clear();
    float const startY = balloon->getWorldPosition().Y;
    for (int i = 0; i < 120; ++i) {
        balloon->hitByTemperatureRay(0);
        balloon->update(kStep);
    }
    EXPECT_FALSE(balloon->mDead);
    EXPECT_TRUE(record.calls.empty());
    for (Ostra::Particle const& p : balloon->mPointMasses->mParticles) {
        ASSERT_TRUE(std::isfinite(p.mPosition.X) && std::isfinite(p.mPosition.Y));
    }
    EXPECT_LT(balloon->getWorldPosition().Y, startY - 1.0f);
}

// A level may place a balloon at any scale; loading sizes it by its contents,
// and its points start on that size, so it does not pop for being placed.
TEST_F(WaterBalloonTest, APlacedScaleDoesNotPopItOnItsFirstSteps)
{
    for (float placed : {0.5f, 1.0f, 4.0f}) {
        SCOPED_TRACE(placed);
        make(PropertyList(), Vector2(placed, placed));
        record.calls.clear();
        for (int i = 0; i < 10; ++i) {
            balloon->update(kStep);
        }
        EXPECT_FALSE(balloon->mDead);
        EXPECT_TRUE(record.calls.empty());
    }
}

TEST_F(WaterBalloonTest, RisesTowardEightUnitsPerSecond)
{
    make();
    for (int i = 0; i < 300; ++i) {
        balloon->update(kStep);
    }
    EXPECT_GT(balloon->mVelocity.Y, 4.0f);
    EXPECT_LT(balloon->mVelocity.Y, 8.5f);
    EXPECT_GT(balloon->getWorldPosition().Y, 5.0f);
}

TEST_F(WaterBalloonTest, PopReleasesTheContentsOnALatticeAtRest)
{
    auto fluids = std::make_unique<Tarrow::Fluids>(40, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    make();
    balloon->addFluidParticles(TC::FT_WATER, 9);
    balloon->addFluidParticles(TC::FT_STEAM, 1);
    balloon->pop(fluids.get());
    EXPECT_TRUE(balloon->mContents.empty());
    EXPECT_EQ(fluids->getParticlesForFluid(TC::FT_WATER)->mLiveCount, 9);
    EXPECT_EQ(fluids->getParticlesForFluid(TC::FT_STEAM)->mLiveCount, 1);
    EXPECT_EQ(fluids->mDampings.size(), 10u);
    for (Tarrow::Fluids::CustomParticleDamping const& d : fluids->mDampings) {
        EXPECT_FLOAT_EQ(d.factor, 0.1f);
        EXPECT_EQ(d.steps, 8);
    }
    // 10 entries: a 4 x 4 lattice starting two steps below and left of the centre.
    Vector2 const box = balloon->mBounds.Max - balloon->mBounds.Min;
    Vector2 const step = box * (0.95f / 4.0f);
    Vector2 const first = balloon->getWorldPosition() - step * 2.0f;
    Ostra::FluidParticle const& p0 = fluids->getParticlesForFluid(TC::FT_WATER)->mParticles[0];
    EXPECT_NEAR(p0.mPosition.X, first.X, 1e-4f);
    EXPECT_NEAR(p0.mPosition.Y, first.Y, 1e-4f);
    EXPECT_EQ(p0.mOldPosition, p0.mPosition);
    Ostra::FluidParticle const& steam = fluids->getParticlesForFluid(TC::FT_STEAM)->mParticles[0];
    EXPECT_NEAR(steam.mPosition.X, first.X + step.X, 1e-4f);  // entry 9: row 2, column 1
    EXPECT_NEAR(steam.mPosition.Y, first.Y + 2.0f * step.Y, 1e-4f);
    balloon->pop(fluids.get());  // empty: nothing more
    EXPECT_EQ(fluids->getParticlesForFluid(TC::FT_WATER)->mLiveCount, 9);
}

TEST_F(WaterBalloonTest, ShrinkRunsOnceOverItsDuration)
{
    make();
    float const before = balloon->getLocalScale().X;
    balloon->goScaleDown(0.5f, 0.2f);
    balloon->goScaleDown(2.0f, 0.9f);  // ignored
    EXPECT_FLOAT_EQ(balloon->mScaleDownDuration, 0.5f);
    for (int i = 0; i < 40; ++i) {
        balloon->update(kStep);
    }
    EXPECT_NEAR(balloon->getLocalScale().X, before * 0.2f, 1e-4f);

    make();
    balloon->goScaleDown(0.0f, 0.5f);  // no duration: straight to the target
    balloon->update(kStep);
    EXPECT_NEAR(balloon->getLocalScale().X, 2.35f * 0.5f, 1e-4f);
}

TEST_F(WaterBalloonTest, DeadBalloonsIgnoreFluid)
{
    auto fluids = std::make_unique<Tarrow::Fluids>(4, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    make();
    int const slot = fluids->addParticle(1, 1.0f, Vector2(0, -2.0f), 0.0f);
    balloon->mDead = true;
    bool remove = true;
    balloon->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_FLOAT_EQ(balloon->mSubmerged, 0.0f);
}

class WaterBalloonSpoutTest : public WaterBalloonTest {
protected:
    void TearDown() override
    {
        balloon.reset();
        spout.reset();
        WaterBalloonTest::TearDown();
    }

    std::unique_ptr<Tarrow::Spout> spout =
        std::make_unique<Tarrow::Spout>(Vector2(0, -5), 0.0f, Vector2(1, 1), nullptr);
};

TEST_F(WaterBalloonSpoutTest, HangsOnTheSpoutFillsAndLeavesWhenFull)
{
    make();
    balloon->attachToSpout(spout.get());
    EXPECT_EQ(spout->mWaterBalloon, balloon.get());
    balloon->addFluidParticles(TC::FT_WATER, 30);
    balloon->addFluidParticles(TC::FT_WATER, 30);
    ASSERT_EQ(record.calls.size(), 3u);
    EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_FILLED_ATTACHED);
    EXPECT_EQ(record.calls[1].reason, WaterBalloon::WBCR_FILLED_ATTACHED);
    EXPECT_EQ(record.calls[1].fluids.size(), 20u);
    EXPECT_EQ(record.calls[2].reason, WaterBalloon::WBCR_DETACHED);
    EXPECT_TRUE(record.calls[2].fluids.empty());
    EXPECT_EQ(balloon->mAttachedSpout, nullptr);
    EXPECT_EQ(spout->mWaterBalloon, nullptr);
}

TEST_F(WaterBalloonSpoutTest, ATapDetachesTheHeldPointFollowsTheMouth)
{
    make();
    balloon->attachToSpout(spout.get());
    balloon->update(kStep);
    Vector2 const mouth = spout->getWorldMouthPosition(0.4f);
    EXPECT_EQ(balloon->mPointMasses->mParticles[0].mPosition, mouth);

    balloon->handleTouchDown(Vector2(0, 0));
    balloon->update(kStep);
    balloon->handleTouchUp(Vector2(0, 0));
    EXPECT_FALSE(balloon->mDead);
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_DETACHED);
    EXPECT_EQ(balloon->mAttachedSpout, nullptr);

    // Detaching a free balloon reports nothing.
    balloon->attachToSpout(nullptr);
    EXPECT_EQ(record.calls.size(), 1u);
}

TEST_F(WaterBalloonSpoutTest, ADeletedSpoutDetachesTheBalloonAndPopDetaches)
{
    auto fluids = std::make_unique<Tarrow::Fluids>(4, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    make();
    balloon->attachToSpout(spout.get());
    balloon->pop(fluids.get());
    EXPECT_EQ(balloon->mAttachedSpout, nullptr);
    EXPECT_EQ(spout->mWaterBalloon, nullptr);

    // A spout that is about to be deleted lets its balloon go as a detach
    // does: the report, the spout's link cleared, the knot shown again.
    auto* knot = new Ostra::Sprite("knot", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    balloon->addSprite(knot, Vector2(0, -1), 0.0f, Vector2(1, 1), true, Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
    balloon->mMouthSpriteIndex = int(balloon->mForegroundSprites.size()) - 1;
    balloon->mMouthBaseAngle = 0.25f;
    balloon->attachToSpout(spout.get());
    EXPECT_FALSE(knot->visible);
    record.calls.clear();
    balloon->notifyObjectDestroyed(spout.get());
    EXPECT_EQ(balloon->mAttachedSpout, nullptr);
    EXPECT_EQ(spout->mWaterBalloon, nullptr);
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].reason, WaterBalloon::WBCR_DETACHED);
    EXPECT_TRUE(knot->visible);
    EXPECT_FLOAT_EQ(knot->getLocalAngle(), 0.25f);
    balloon->update(kStep);  // no spout to read
    // Another object's end means nothing to the balloon.
    balloon->notifyObjectDestroyed(nullptr);
    EXPECT_EQ(record.calls.size(), 1u);
}

}  // namespace

namespace {

TEST_F(WaterBalloonTest, CarriesAStringThatFollowsAndShrinks)
{
    PropertyList list;
    list.setValueForKey("HasString", "1");
    list.setValueForKey("StringLength", "6");
    list.setValueForKey("StringSegments", "4");
    make(list);
    ASSERT_NE(balloon->mString, nullptr);
    EXPECT_FLOAT_EQ(balloon->mStringSegmentLength, 1.5f);
    EXPECT_FLOAT_EQ(balloon->mString->mSwayStrength, 10.0f);
    EXPECT_FLOAT_EQ(balloon->mString->mDamping, 0.992f);
    balloon->update(kStep);
    // Without a mouth sprite the string hangs from the balloon's position.
    EXPECT_EQ(balloon->mString->mParticles.mParticles[0].mPosition, balloon->getWorldPosition());
    balloon->goScaleDown(0.5f, 0.2f);
    for (int i = 0; i < 40; ++i) {
        balloon->update(kStep);
    }
    EXPECT_NEAR(balloon->mString->mSegmentLength, 1.5f * 0.05f, 1e-4f);
}

}  // namespace
