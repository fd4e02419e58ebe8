// Vacuums: their property keys, the zone polygon, the force law with its
// friction, the occlusion rays against terrain and objects, the wind-zone
// strip, and the base reaction to particles touching solid polygons.
#include "game/objects/InteractiveObject.h"
#include "game/world/Fluids.h"
#include "game/world/World.h"

#include "../world/WorldTestSupport.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::InteractiveObject;
using Tarrow::ParticleDescription;

namespace {

float const kStep = 1.0f / 60.0f;
float const kDeg = 0.017453292f;

PropertyList props(std::initializer_list<std::pair<char const*, char const*>> entries)
{
    PropertyList list;
    for (auto const& entry : entries) {
        list.setValueForKey(entry.first, Property(entry.second));
    }
    return list;
}

// Counts the vacuum-switched reports an object sends.
struct SwitchedRecord {
    std::vector<InteractiveObject::VacuumSwitchedParameters> calls;
    void onSwitched(void* data)
    {
        calls.push_back(*static_cast<InteractiveObject::VacuumSwitchedParameters*>(data));
    }
};

// The square (-1,-1)..(1,1), clockwise so its edge normals point out.
std::vector<Vector2> unitSquare()
{
    return {Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)};
}

class VacuumTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        InteractiveObject::sVacuumOcclusionPhase = 0;
    }
    void TearDown() override
    {
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // An object at `position` with a vacuum built from `list`.
    static std::unique_ptr<InteractiveObject> vacuum(PropertyList const& list, Vector2 position = Vector2(0, 0),
                                                     std::vector<std::vector<Vector2>> const& shapes = {})
    {
        auto object = std::make_unique<InteractiveObject>(position, 0.0f, Vector2(1, 1), true, false);
        for (auto const& shape : shapes) {
            object->addShape(shape);
        }
        object->setProperties(list);
        object->_buildVaccuum();
        return object;
    }

    static Ostra::BaseParticle particleAt(Vector2 position, float mass = 1.0f)
    {
        Ostra::BaseParticle p;
        p.mPosition = position;
        p.mOldPosition = position;
        p.mMass = mass;
        p.mAlive = true;
        return p;
    }

    int mSeverity = 0;
};

// --- Properties and the zone polygon ---------------------------------------------

TEST_F(VacuumTest, KeysConfigureTheVacuumOnlyWhenATriggerKeyIsThere)
{
    struct Case {
        PropertyList list;
        int shape;
    };
    Case const cases[] = {
        {props({{"VacuumBaseAngle", "90"}, {"VacuumBlows", "1"}, {"VacuumCenterOffsetA", "1 1"}}), -1},
        {props({{"VacuumMaxD", "5"}}), InteractiveObject::kVacuumPending},
        {props({{"VacuumRaycastOffset", "1"}}), InteractiveObject::kVacuumPending},
        {props({{"VacuumOn", "0"}}), InteractiveObject::kVacuumPending},
        {props({{"VacuumForce", "5"}, {"IgnoreVacuum", "1"}}), -1},
    };
    for (Case const& c : cases) {
        InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        object.setProperties(c.list);
        EXPECT_EQ(object.mVacuumShape, c.shape);
    }

    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    object.setProperties(props({{"VacuumMaxD", "6"}, {"VacuumMinAngle", "-30"}, {"VacuumMaxAngle", "20"},
                                {"VacuumForce", "33"}, {"VacuumMaxForce", "70"}, {"VacuumBaseAngle", "90"},
                                {"VacuumOn", "2"}, {"VacuumBlows", "1"}, {"VacuumCenterOffsetA", "1 2"},
                                {"VacuumFriction", "0.1"}, {"VacuumRaycastOffset", "0.5"}}));
    EXPECT_FLOAT_EQ(object.mVacuumMaxD, 6.0f);
    EXPECT_FLOAT_EQ(object.mVacuumMinAngle, -30.0f);  // kept in degrees
    EXPECT_FLOAT_EQ(object.mVacuumMaxAngle, 20.0f);
    EXPECT_FLOAT_EQ(object.mVacuumForce, 33.0f);
    EXPECT_FLOAT_EQ(object.mVacuumMaxForce, 70.0f);
    EXPECT_FLOAT_EQ(object.mVacuumBaseAngle, 90.0f);
    EXPECT_FALSE(object.mVacuumOn);  // only 1 is on
    EXPECT_TRUE(object.mVacuumBlows);
    EXPECT_EQ(object.mVacuumCenterOffsetB, Vector2(1, 2));  // A sets B too
    EXPECT_FLOAT_EQ(object.mVacuumFriction, 0.1f);
    EXPECT_FLOAT_EQ(object.mVacuumRaycastOffset, 0.5f);

    // Cancelling a built vacuum takes its polygon out again.
    object.addShape(unitSquare());
    object._buildVaccuum();
    ASSERT_EQ(object.mLocalShapes.size(), 2u);
    object.setProperties(props({{"IgnoreVacuum", "1"}}));
    EXPECT_EQ(object.mVacuumShape, -1);
    EXPECT_EQ(object.mLocalShapes.size(), 1u);
    EXPECT_EQ(object.mWorldShapes.size(), 1u);
}

TEST_F(VacuumTest, TurningOnIsReportedOncePerSwitch)
{
    SwitchedRecord record;
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    object.mVacuumSwitchedCallback = Ostra::makeCallback(&record, &SwitchedRecord::onSwitched);
    object.setProperties(props({{"VacuumOn", "1"}}));
    object.setProperties(props({{"VacuumOn", "1"}}));  // already on: not counted again
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].object, &object);
    EXPECT_EQ(record.calls[0].soundKind, 1);
    EXPECT_EQ(record.calls[0].on, 1);
    object.setProperties(props({{"VacuumOn", "0"}}));
    object.setProperties(props({{"VacuumOn", "1"}}));
    EXPECT_EQ(record.calls.size(), 2u);
}

TEST_F(VacuumTest, PolygonRunsFromTheMouthOverTheArcFromMaximumToMinimumAngle)
{
    // A point mouth: one mouth point, 0.2 x 90 = 18 steps, 20 arc points.
    auto point = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumCenterOffsetA", "0 1"}}), Vector2(10, 0),
                        {unitSquare()});
    ASSERT_EQ(point->mVacuumShape, 1);
    std::vector<Vector2> const& p = point->mLocalShapes[1];
    ASSERT_EQ(p.size(), 21u);
    EXPECT_EQ(point->mVacuumMouthPoints, 1);
    EXPECT_EQ(point->mVacuumRayCount, 20);
    EXPECT_EQ(p[0], Vector2(0, 1));
    EXPECT_NEAR(p[1].X, 8 * std::cos(45 * kDeg), 1e-4f);
    EXPECT_NEAR(p[1].Y, 1 + 8 * std::sin(45 * kDeg), 1e-4f);
    EXPECT_NEAR(p[20].Y, 1 - 8 * std::sin(45 * kDeg), 1e-4f);
    // World copy follows the object's position.
    EXPECT_NEAR(point->mWorldShapes[1][0].X, 10.0f, 1e-5f);
    EXPECT_EQ(point->mWindVerts.size(), 40u);
    EXPECT_EQ(point->mWindUVs.size(), 40u);
    ASSERT_EQ(point->mWindColors.size(), 40u);
    EXPECT_EQ(point->mWindColors[7], Color(0, 0, 0, 255));

    // A segment mouth turned by the base angle; a narrow opening still gets 12 rays.
    auto segment = vacuum(props({{"VacuumMaxD", "4"}, {"VacuumMinAngle", "-10"}, {"VacuumMaxAngle", "10"},
                                 {"VacuumBaseAngle", "90"}, {"VacuumCenterOffsetA", "1 0"},
                                 {"VacuumCenterOffsetB", "-1 0"}}));
    // An opening of more than a full turn gets no more points than a full turn.
    auto wild = vacuum(props({{"VacuumMinAngle", "-1e30"}, {"VacuumMaxAngle", "1e30"}}));
    EXPECT_EQ(wild->mVacuumRayCount, 74);

    std::vector<Vector2> const& s = segment->mLocalShapes[0];
    ASSERT_EQ(s.size(), 14u);
    EXPECT_EQ(segment->mVacuumMouthPoints, 2);
    EXPECT_EQ(segment->mVacuumRayCount, 12);
    EXPECT_NEAR(s[0].X, 0.0f, 1e-5f);  // A (1, 0) turned to (0, 1)
    EXPECT_NEAR(s[0].Y, 1.0f, 1e-5f);
    EXPECT_NEAR(s[1].Y, -1.0f, 1e-5f);  // B (-1, 0) turned to (0, -1)
    // First arc point: from B at 90 + 10 degrees; last: from A at 90 - 10.
    EXPECT_NEAR(s[2].X, 4 * std::cos(100 * kDeg), 1e-4f);
    EXPECT_NEAR(s[2].Y, -1 + 4 * std::sin(100 * kDeg), 1e-4f);
    EXPECT_NEAR(s[13].X, 4 * std::cos(80 * kDeg), 1e-4f);
    EXPECT_NEAR(s[13].Y, 1 + 4 * std::sin(80 * kDeg), 1e-4f);
}

// One phase for each update of the five-update occlusion period.
TEST_F(VacuumTest, SuccessiveVacuumsAreSpreadOverFiveOcclusionPhases)
{
    std::vector<int> phases;
    for (int i = 0; i < 7; ++i) {
        phases.push_back(vacuum(props({{"VacuumMaxD", "4"}}))->mOcclusionCountdown);
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    // An object without a vacuum takes no phase.
    vacuum(PropertyList());
    EXPECT_EQ(vacuum(props({{"VacuumMaxD", "4"}}))->mOcclusionCountdown, 2);
}

// --- Force law --------------------------------------------------------------------

TEST_F(VacuumTest, ForceGrowsTowardsTheMouthAndIsCapped)
{
    struct Case {
        Vector2 at;
        bool blows;
        float mass;
        Vector2 force;
    };
    // Point mouth at the origin, reach 8, force 20, cap 50.
    Case const cases[] = {
        {Vector2(8, 0), false, 1, Vector2(0, 0)},        // at the reach: nothing
        {Vector2(12, 0), false, 1, Vector2(0, 0)},       // beyond it
        {Vector2(6.4f, 0), false, 1, Vector2(-11.25f, 0)},  // r = 0.8: 20 x (1/0.64 - 1)
        {Vector2(0, -4), false, 1, Vector2(0, 50)},      // r = 0.5 would give 60: capped
        {Vector2(6.4f, 0), false, 2, Vector2(-22.5f, 0)},   // times the mass
        {Vector2(6.4f, 0), true, 1, Vector2(11.25f, 0)},    // blowing pushes away
        {Vector2(0, 0), false, 1, Vector2(0, 0)},        // at the mouth: no direction
    };
    for (Case const& c : cases) {
        auto object = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumFriction", "0"},
                                    {"VacuumBlows", c.blows ? "1" : "0"}}));
        Ostra::BaseParticle p = particleAt(c.at, c.mass);
        object->applyVacuumForce(&p);
        EXPECT_NEAR(p.mForce.X, c.force.X, 1e-3f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(p.mForce.Y, c.force.Y, 1e-3f) << c.at.X << "," << c.at.Y;
        EXPECT_TRUE(std::isfinite(p.mForce.X) && std::isfinite(p.mForce.Y));
    }
}

TEST_F(VacuumTest, SegmentMouthPullsToItsNearestPointAndFrictionDampsSidewaysSpeed)
{
    auto object = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumFriction", "0.1"}, {"VacuumCenterOffsetA", "0 -1"},
                                {"VacuumCenterOffsetB", "0 1"}}));
    Ostra::BaseParticle p = particleAt(Vector2(6.4f, 0.5f));
    p.mOldPosition = Vector2(6.4f, -0.5f);  // moving sideways at 1 unit per step
    object->applyVacuumForce(&p);
    EXPECT_NEAR(p.mForce.X, -11.25f, 1e-3f);
    EXPECT_NEAR(p.mForce.Y, 0.0f, 1e-5f);
    // A tenth of the sideways speed is gone; the pull direction is untouched.
    EXPECT_NEAR((p.mPosition - p.mOldPosition).Y, 0.9f, 1e-5f);
    EXPECT_NEAR((p.mPosition - p.mOldPosition).X, 0.0f, 1e-5f);

    // A reach of 0 gives no force and no NaN, but the friction still holds.
    auto flat = vacuum(props({{"VacuumMaxD", "0"}, {"VacuumFriction", "0.1"}}));
    Ostra::BaseParticle q = particleAt(Vector2(1, 0));
    q.mOldPosition = Vector2(1, -1);
    flat->applyVacuumForce(&q);
    EXPECT_EQ(q.mForce, Vector2(0, 0));
    EXPECT_NEAR((q.mPosition - q.mOldPosition).Y, 0.9f, 1e-5f);
    EXPECT_NEAR((q.mPosition - q.mOldPosition).X, 0.0f, 1e-5f);
}

// --- Particle collisions --------------------------------------------------------------

class VacuumCollisionTest : public VacuumTest {
protected:
    void SetUp() override
    {
        VacuumTest::SetUp();
        mFluids = std::make_unique<Tarrow::Fluids>(16, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    }
    void TearDown() override
    {
        mFluids.reset();
        VacuumTest::TearDown();
    }

    ParticleDescription add(Vector2 position, Vector2 previous)
    {
        int const index = mFluids->addParticle(TC::FT_WATER, 1.0f, position, previous, 0.0f);
        EXPECT_GE(index, 0);
        return ParticleDescription{TC::FT_WATER, index};
    }
    Ostra::FluidParticle& at(ParticleDescription const& d)
    {
        return mFluids->getParticlesForFluid(d.fluid)->mParticles[size_t(d.index)];
    }

    std::unique_ptr<Tarrow::Fluids> mFluids;
};

TEST_F(VacuumCollisionTest, SolidContactPushesOutAndReflectsWithLittleBounce)
{
    auto object = vacuum(PropertyList(), Vector2(0, 0), {unitSquare()});
    // Coming down and to the left into the top face.
    ParticleDescription const d = add(Vector2(0, 0.9f), Vector2(0.3f, 1.3f));
    bool remove = true;
    object->particleHasCollided(mFluids.get(), d, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_NEAR(at(d).mPosition.X, 0.0f, 1e-5f);
    EXPECT_NEAR(at(d).mPosition.Y, 1.0f, 1e-5f);
    // Full sliding speed kept, 5 percent of the normal speed bounced back.
    Vector2 const velocity = at(d).mPosition - at(d).mOldPosition;
    EXPECT_NEAR(velocity.X, -0.3f, 1e-5f);
    EXPECT_NEAR(velocity.Y, 0.02f, 1e-5f);

    // Already leaving: moved onto the surface, its previous position kept.
    ParticleDescription const leaving = add(Vector2(0.2f, 0.9f), Vector2(0.2f, 0.5f));
    object->particleHasCollided(mFluids.get(), leaving, 0, remove);
    EXPECT_NEAR(at(leaving).mPosition.Y, 1.0f, 1e-5f);
    EXPECT_EQ(at(leaving).mOldPosition, Vector2(0.2f, 0.5f));

    // A polygon of one point has one edge of no length and no normal: the
    // particle is put on that point and keeps its velocity.
    auto dot = vacuum(PropertyList(), Vector2(0, 0), {{Vector2(5, 5)}});
    ParticleDescription const onDot = add(Vector2(5.2f, 5.1f), Vector2(5.0f, 5.4f));
    dot->particleHasCollided(mFluids.get(), onDot, 0, remove);
    EXPECT_EQ(at(onDot).mPosition, Vector2(5, 5));
    EXPECT_EQ(at(onDot).mOldPosition, Vector2(5.0f, 5.4f));

    // A handle whose particle is gone, or that names no slot, changes nothing.
    mFluids->removeParticle(leaving);
    at(leaving).mPosition = Vector2(0.2f, 0.9f);
    object->particleHasCollided(mFluids.get(), leaving, 0, remove);
    EXPECT_EQ(at(leaving).mPosition, Vector2(0.2f, 0.9f));
    object->particleHasCollided(mFluids.get(), ParticleDescription{TC::FT_WATER, 999}, 0, remove);
    object->particleHasCollided(mFluids.get(), ParticleDescription{7, 0}, 0, remove);
    object->particleHasCollided(nullptr, d, 0, remove);
}

TEST_F(VacuumCollisionTest, ZoneOnlyPullsWhileOnButTheBodyInsideItAlwaysDoes)
{
    // Mouth inside the body at (0, 0.5), pointing up (the offset turns with
    // the base angle): the zone overlaps the body's top.
    auto object = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumBaseAngle", "90"}, {"VacuumCenterOffsetA", "0.5 0"},
                                {"VacuumFriction", "0"}}),
                         Vector2(0, 0), {unitSquare()});
    int const zone = object->mVacuumShape;
    ASSERT_EQ(zone, 1);
    bool remove = true;

    ParticleDescription const above = add(Vector2(0, 5), Vector2(0, 5));
    object->particleHasCollided(mFluids.get(), above, zone, remove);
    EXPECT_FALSE(remove);
    EXPECT_EQ(at(above).mForce, Vector2(0, 0));  // off: the zone does nothing
    EXPECT_EQ(at(above).mPosition, Vector2(0, 5));  // and is not solid
    object->mVacuumOn = true;
    object->particleHasCollided(mFluids.get(), above, zone, remove);
    EXPECT_LT(at(above).mForce.Y, 0.0f);
    EXPECT_EQ(at(above).mPosition, Vector2(0, 5));

    object->mVacuumOn = false;
    ParticleDescription const pressed = add(Vector2(0, 0.9f), Vector2(0, 0.9f));
    object->particleHasCollided(mFluids.get(), pressed, 0, remove);
    // The capped pull towards the mouth below it.
    EXPECT_NEAR(at(pressed).mForce.Y, -50.0f * at(pressed).mMass, 1e-3f);
    EXPECT_NEAR(at(pressed).mForce.X, 0.0f, 1e-4f);
    EXPECT_NEAR(at(pressed).mPosition.Y, 1.0f, 1e-5f);  // and pushed out of the body
}

// --- Running: timers and occlusion ------------------------------------------------------

TEST_F(VacuumTest, TimerSequenceSwitchesTheVacuumAndRestartsTheSwitchTime)
{
    auto object = vacuum(props({{"VacuumMaxD", "4"}, {"Timer0", "1 0.5"}, {"Timer1", "0 0.5"}}));
    object->mOcclusionCountdown = 3;
    object->update(kStep);
    EXPECT_TRUE(object->mVacuumOn);
    EXPECT_EQ(object->mSwitchTime, 0.0f);
    EXPECT_EQ(object->mOcclusionCountdown, 4);  // turned on: occluded at once
    for (int i = 0; i < 35 && object->mVacuumOn; ++i) {
        object->update(kStep);
    }
    EXPECT_FALSE(object->mVacuumOn);
    EXPECT_EQ(object->mSwitchTime, 0.0f);
}

class VacuumOcclusionTest : public WorldTest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        InteractiveObject::sVacuumOcclusionPhase = 0;
        buildEmpty(40, 24);
        // A rock wall ten cells to the right of the machine.
        std::vector<std::string> column(24, "R");
        paint(30, 0, column);
        mOrigin = world->mGrid->getCellPos(Tarrow::GridCell(20, 12));
        mWall = world->mGrid->getCellPos(Tarrow::GridCell(30, 12)).X;
        mMachine = std::make_unique<InteractiveObject>(mOrigin, 0.0f, Vector2(1, 1), true, false);
        mMachine->mWorld = world.get();
        // A solid body around the mouth: its own shape never stops its rays.
        mMachine->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        mMachine->setProperties(props({{"VacuumMaxD", "16"}, {"VacuumMinAngle", "-10"}, {"VacuumMaxAngle", "10"},
                                       {"VacuumOn", "1"}}));
        mMachine->_buildVaccuum();
        world->mObjects.push_back(mMachine.get());
    }
    void TearDown() override
    {
        world->mObjects.clear();
        mMachine.reset();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        WorldFixture::TearDown();
    }

    // The largest x any arc point of the machine's zone reaches.
    float farthest() const
    {
        std::vector<Vector2> const& zone = mMachine->mWorldShapes[size_t(mMachine->mVacuumShape)];
        float best = -1e9f;
        for (size_t i = size_t(mMachine->mVacuumMouthPoints); i < zone.size(); ++i) {
            best = std::max(best, zone[i].X);
        }
        return best;
    }

    // A plain board standing across the rays `dx` to the right of the mouth.
    std::unique_ptr<InteractiveObject> board(float dx)
    {
        auto object = std::make_unique<InteractiveObject>(mOrigin + Vector2(dx, 0), 0.0f, Vector2(1, 1), true, false);
        object->addShape({Vector2(-0.25f, -5), Vector2(-0.25f, 5), Vector2(0.25f, 5), Vector2(0.25f, -5)});
        return object;
    }

    std::unique_ptr<InteractiveObject> mMachine;
    Vector2 mOrigin;
    float mWall = 0.0f;
    int mSeverity = 0;
};

TEST_F(VacuumOcclusionTest, RaysStopAtTheTerrainButPassAlgaeAndTheirOwnMachine)
{
    ASSERT_EQ(mMachine->mOcclusionCountdown, 0);
    paint(25, 0, std::vector<std::string>(24, "A"));
    mMachine->update(kStep);
    EXPECT_EQ(mMachine->mOcclusionCountdown, 4);
    EXPECT_NEAR(farthest(), mWall, 0.5f);
    EXPECT_LT(farthest(), mOrigin.X + 16.0f - 1.0f);
}

TEST_F(VacuumOcclusionTest, OccludingObjectsCastAShadowEveryFifthUpdateAndRaysGrowBack)
{
    mMachine->update(kStep);  // occlusion update: up to the wall
    float const open = farthest();
    auto wood = board(4.0f);
    world->mObjects.push_back(wood.get());
    for (int i = 0; i < 4; ++i) {
        mMachine->update(kStep);
        EXPECT_FLOAT_EQ(farthest(), open) << "update " << i;  // the arc is reused in between
    }
    mMachine->update(kStep);
    EXPECT_NEAR(farthest(), mOrigin.X + 3.75f, 0.05f);

    world->mObjects.pop_back();
    for (int i = 0; i < 5; ++i) {
        mMachine->update(kStep);
    }
    EXPECT_FLOAT_EQ(farthest(), open);
}

TEST_F(VacuumOcclusionTest, BalloonPoppersAndNonOccludersNeverShortenRays)
{
    mMachine->update(kStep);
    float const open = farthest();
    auto spike = board(4.0f);
    spike->mPopsBalloons = true;
    world->mObjects.push_back(spike.get());
    for (int i = 0; i < 5; ++i) {
        mMachine->update(kStep);
    }
    EXPECT_FLOAT_EQ(farthest(), open);

    // The filter's verdicts, one by one.
    Tarrow::World::RaycastFilterParameters own{mMachine.get(), false};
    EXPECT_TRUE(mMachine->vacuumRaycastFilterCallback(&own));
    Tarrow::World::RaycastFilterParameters popper{spike.get(), false};
    EXPECT_TRUE(mMachine->vacuumRaycastFilterCallback(&popper));
    spike->mPopsBalloons = false;
    Tarrow::World::RaycastFilterParameters plain{spike.get(), true};
    EXPECT_FALSE(mMachine->vacuumRaycastFilterCallback(&plain));
    EXPECT_FALSE(plain.skip);
    world->mObjects.pop_back();
}

// A raycast offset starts every ray past the mouth: what stands between the
// mouth and the start, and ground within two units of the start, cast no shadow.
TEST_F(VacuumOcclusionTest, RaysStartPastTheRaycastOffset)
{
    struct Case {
        float offset;
        bool board;   // a board 1.5 units out, else only the wall 8 units out
        float reach;  // farthest arc point, from the mouth
    };
    Case const cases[] = {
        {0.0f, true, 1.25f}, {3.0f, true, 8.0f},    // the board is behind the start
        {0.0f, false, 8.0f}, {7.0f, false, 16.0f},  // the wall is too near the start
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << (c.board ? " board" : " wall"));
        mMachine->mVacuumRaycastOffset = c.offset;
        auto wood = board(1.5f);
        if (c.board) {
            world->mObjects.push_back(wood.get());
        }
        mMachine->mOcclusionCountdown = 0;
        mMachine->update(kStep);
        EXPECT_NEAR(farthest() - mOrigin.X, c.reach, 0.45f);
        if (c.board) {
            world->mObjects.pop_back();
        }
    }
}

// The world's switch has every vacuum zone outlined in red on the front
// layer; without it nothing is drawn there for an object without sprites.
TEST_F(VacuumOcclusionTest, TheWorldsSwitchOutlinesTheZoneInRed)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        world->mDrawVacuumOutlines = on;
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mMachine->drawBackground(&batch, InteractiveObject::DRAW_LAYER_FRONT, false, 0.1f);
        size_t vertices = 0;
        for (auto const& layer : batch.getLayers()) {
            for (auto const* action : layer.second) {
                for (auto const& vertex : action->verts) {
                    EXPECT_EQ(vertex.color, Color::Red);
                    ++vertices;
                }
            }
        }
        // One quad for each edge of the zone.
        size_t const edges = mMachine->mWorldShapes[size_t(mMachine->mVacuumShape)].size();
        EXPECT_EQ(vertices >= 4 * edges, on);
        EXPECT_EQ(vertices > 0, on);
    }
}

TEST_F(VacuumOcclusionTest, TheParentNodeNeverShortensRays)
{
    auto holder = board(4.0f);
    holder->addChild(mMachine.get());
    Tarrow::World::RaycastFilterParameters parent{holder.get(), false};
    EXPECT_TRUE(mMachine->vacuumRaycastFilterCallback(&parent));
    holder->removeChild(mMachine.get());
}

// --- Wind zone ---------------------------------------------------------------------------

TEST_F(VacuumTest, WindScrollsWithStrengthAndFadesWithTheSwitch)
{
    struct Case {
        char const* force;
        char const* blows;
        float scrollPerSecond;
    };
    Case const cases[] = {{"100", "0", -2.0f}, {"150", "1", 2.0f}, {"10", "0", -0.8f}, {"5", "1", 0.8f},
                          {"55", "0", -1.4f}};
    for (Case const& c : cases) {
        auto object = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumForce", c.force}, {"VacuumBlows", c.blows},
                                    {"VacuumCenterOffsetA", "0 -2"}, {"VacuumCenterOffsetB", "0 2"}}));
        object->mVacuumOn = true;
        object->mSwitchTime = 0.5f;
        object->mElapsed = 1.0f;
        ASSERT_TRUE(object->_updateWindZone());
        float const reach = 8.0f * object->mWindVScale;
        EXPECT_NEAR(object->mWindUVs[2].Y - reach, c.scrollPerSecond, 1e-4f) << c.force;
    }
}

TEST_F(VacuumTest, WindColoursDarkenTheEdgesOfTheFan)
{
    // A wide mouth: dark first and last ray, the others at the full 85.
    auto wide = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumCenterOffsetA", "0 -2"}, {"VacuumCenterOffsetB", "0 2"}}));
    wide->mVacuumOn = true;
    wide->mSwitchTime = 3.0f;
    ASSERT_TRUE(wide->_updateWindZone());
    size_t const rays = size_t(wide->mVacuumRayCount);
    EXPECT_EQ(wide->mWindColors[0], Color(0, 0, 0, 0));
    EXPECT_EQ(wide->mWindColors[2], Color(85, 85, 85, 85));
    EXPECT_EQ(wide->mWindColors[2 * rays - 2], Color(0, 0, 0, 0));
    EXPECT_EQ(wide->mWindColors[3], Color(0, 0, 0, 0));  // the far end is always clear
    // Mouth vertices run from the B end to the A end.
    EXPECT_EQ(wide->mWindVerts[0], wide->mWorldShapes[0][1]);
    EXPECT_EQ(wide->mWindVerts[2 * rays - 2], wide->mWorldShapes[0][0]);

    // A point mouth: brightest (1.5 x 85) in the middle, zero at the edges.
    auto narrow = vacuum(props({{"VacuumMaxD", "8"}, {"VacuumMinAngle", "-10"}, {"VacuumMaxAngle", "10"}}));
    narrow->mVacuumOn = true;
    narrow->mSwitchTime = 3.0f;
    ASSERT_TRUE(narrow->_updateWindZone());
    ASSERT_EQ(narrow->mVacuumRayCount, 12);
    EXPECT_EQ(narrow->mWindColors[0].A, 0);
    EXPECT_EQ(narrow->mWindColors[22].A, 0);
    int const middle = int(127 * std::sin(3.14159265f * 5.0f / 11.0f));
    EXPECT_EQ(int(narrow->mWindColors[10].A), middle);

    // Switched off a quarter second ago: half faded; after a second: gone.
    narrow->mVacuumOn = false;
    narrow->mSwitchTime = 0.25f;
    ASSERT_TRUE(narrow->_updateWindZone());
    EXPECT_EQ(int(narrow->mWindColors[10].A), int(int(1.5f * 42) * std::sin(3.14159265f * 5.0f / 11.0f)));
    narrow->mSwitchTime = 1.0f;
    EXPECT_FALSE(narrow->_updateWindZone());
}

}  // namespace
