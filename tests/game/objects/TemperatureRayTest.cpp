// The temperature ray in a small world: its keys and state reports, where the
// beam ends (nothing, terrain, mirrors, stoppers), what it does to pools,
// ice, star seeds and balloons, crossings with other rays, and touches.
#include "game/objects/TemperatureRay.h"

#include "game/objects/Mirror.h"
#include "game/objects/MirrorStopper.h"
#include "game/objects/StarSeed.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/Fluids.h"

#include "../world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::TemperatureRay;

namespace {

// One update step. Expected values are worked out from it: a push of 20 units a second moves 20 /
// 60 = 0.333 in one update.
float const kStep = 1.0f / 60.0f;

// Every state report, copied.
struct StateRecord {
    // In order of arrival, so back() is the latest report.
    std::vector<TemperatureRay::StateChangeParameters> calls;
    // The callback hands over an untyped pointer, so the cast relies on the ray passing its
    // StateChangeParameters. The record is copied because the tests read it after the report has
    // returned.
    void onState(void* data) { calls.push_back(*static_cast<TemperatureRay::StateChangeParameters*>(data)); }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &StateRecord::onState); }
};

// Corners in local space around (0, 0), from bottom left clockwise. The first edge is therefore
// the left side, the one an unturned box shows to a beam shot along +x.
std::vector<Vector2> box(float halfWidth, float halfHeight)
{
    return {Vector2(-halfWidth, -halfHeight), Vector2(-halfWidth, halfHeight), Vector2(halfWidth, halfHeight),
            Vector2(halfWidth, -halfHeight)};
}

// Runs rays in an empty 60 x 40 cell world. The fixture owns the objects through `objects`, while
// the world holds plain pointers to the same ones, so both lists have to be emptied together, the
// world's first.
class TemperatureRayTest : public WorldTest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        buildEmpty(60, 40);
        // Read only after buildEmpty, because it comes from the new grid. Cells painted at row 20
        // lie on the line of a beam shot along +x from here.
        origin = world->mGrid->getCellPos(Tarrow::GridCell(10, 20));
    }
    void TearDown() override
    {
        // The test owns the objects; the world only lists them.
        world->mObjects.clear();
        // Rays hold pointers to the world and its fluids, so they are deleted before the base
        // fixture is torn down.
        objects.clear();
        WorldFixture::TearDown();
    }

    // A ray at `at` shooting along +x from its centre (no body of its own).
    TemperatureRay* ray(char const* type, Vector2 at, PropertyList properties = PropertyList())
    {
        // These three keys are set by the helper after the caller's. Angle 0 and offset (0, 0)
        // replace the defaults of pi / 2 and (0, 7), so that the path starts exactly at `at`.
        properties.setValueForKey("TemperatureType", type);
        properties.setValueForKey("RayAngle", "0");
        properties.setValueForKey("RayStartOffset", "0 0");
        auto* r = new TemperatureRay(at, 0.0f, Vector2(1, 1), world->mFluids);
        r->mWorld = world.get();
        // Set before the properties are read and the set-up finishes; otherwise the report made
        // while loading would be missed.
        r->mStateCallback = state.callback();
        r->setProperties(properties);
        r->_updateGlobalShape(true);
        r->_initFinished();
        return adopt(r);
    }

    // Takes ownership of an object made with new and lists it in the world, where beams can find
    // it. Adopting the same object twice would delete it twice.
    template <class T>
    T* adopt(T* object)
    {
        objects.emplace_back(object);
        world->mObjects.push_back(object);
        return object;
    }

    // An object with one box polygon, placed in the world.
    template <class T>
    T* solid(T* object, std::vector<Vector2> const& polygon)
    {
        // The polygon has to be added before the global shape is updated, since that step places
        // it in the world. Settings that matter to _initFinished must be made on the object before
        // it is passed in.
        object->mWorld = world.get();
        object->addShape(polygon);
        object->_updateGlobalShape(true);
        object->_initFinished();
        return adopt(object);
    }

    // Returns the particle's slot. The mass comes from the fluid's own description, so a case only
    // has to choose fluid, place and temperature.
    int addParticle(int fluid, Vector2 at, float temperature)
    {
        return world->mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, temperature);
    }

    Vector2 origin;
    // Shared by every ray that ray() makes in a test. SetUp does not empty it, so a test that runs
    // several cases has to clear the calls itself.
    StateRecord state;
    std::vector<std::unique_ptr<Tarrow::InteractiveObject>> objects;
};

TEST_F(TemperatureRayTest, KeysAndDefaults)
{
    struct Case {
        char const* type;
        int expected;
        bool textured;
    };
    // Upper and lower case do not matter. An unknown word leaves the type at 0, the same number as
    // cold, but loads no beam texture, which is how the two can be told apart.
    Case const cases[] = {{"HOT", 1, true}, {"cold", 0, true}, {"Matter", 2, true}, {"warm", 0, false}};
    for (Case const& c : cases) {
        TemperatureRay r(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
        PropertyList list;
        list.setValueForKey("TemperatureType", c.type);
        r.setProperties(list);
        EXPECT_EQ(int(r.mTemperatureType), c.expected) << c.type;
        EXPECT_EQ(r.mBeamTexture.get() != nullptr, c.textured) << c.type;
    }

    // A fresh ray for the defaults: they are checked before any key is read, then the same ray
    // takes the keys below.
    TemperatureRay r(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
    EXPECT_EQ(r.mType, Tarrow::KIND_TEMPERATURE_RAY);
    EXPECT_TRUE(r.mActive);
    EXPECT_FLOAT_EQ(r.mRayAngle, 3.14159265f / 2.0f);
    EXPECT_EQ(r.mRayStartOffset, Vector2(0, 7));
    PropertyList list;
    list.setValueForKey("RayBeamType", "Touch");
    list.setValueForKey("RayAngle", "90");
    list.setValueForKey("RayStartOffset", "1 2");
    list.setValueForKey("ButtonIndex", "3");
    list.setValueForKey("RayIndex", "4");
    list.setValueForKey("BeamTextureSpeed", "2");
    list.setValueForKey("BeamTextureFlips", "1");
    list.setValueForKey("BeamTextureFlipDuration", "0.25");
    r.setProperties(list);
    EXPECT_EQ(r.mBeamType, TemperatureRay::BT_TOUCH);
    // The touch type alone turns the ray off and makes it interactive; no StartActive key is given
    // here.
    EXPECT_FALSE(r.mActive);
    EXPECT_TRUE(r.mInteractive);
    // The key is in degrees and the field in radians: 90 becomes pi / 2.
    EXPECT_NEAR(r.mRayAngle, 3.14159265f / 2.0f, 1e-5f);
    EXPECT_EQ(r.mRayStartOffset, Vector2(1, 2));
    EXPECT_EQ(r.mButtonIndex, 3);
    EXPECT_EQ(r.mRayIndex, 4);
    // The speed becomes a velocity with its sign turned: 2 gives (-2, 0).
    EXPECT_EQ(r.mBeamTextureVelocity, Vector2(-2, 0));
    EXPECT_TRUE(r.mBeamFlips);
    // The timer starts with one full flip duration to run.
    EXPECT_FLOAT_EQ(r.mBeamFlipTimer, 0.25f);
}

TEST_F(TemperatureRayTest, ReportsItsStateWhenLoadedAndAtEveryChange)
{
    PropertyList list;
    list.setValueForKey("RayBeamType", "touch");
    TemperatureRay* r = ray("hot", origin, list);
    // This one report comes from loading inside ray(). A touch ray starts off, so it says
    // inactive.
    ASSERT_EQ(state.calls.size(), 1u);
    EXPECT_EQ(state.calls[0].temperatureType, 1);
    EXPECT_FALSE(state.calls[0].active);
    r->_setActive(false);  // no change: no report
    r->_setActive(true);
    r->_setActive(true);
    // Of the three calls only the middle one changes the state, which adds one report to the one
    // from loading.
    ASSERT_EQ(state.calls.size(), 2u);
    EXPECT_TRUE(state.calls[1].active);
}

TEST_F(TemperatureRayTest, BeamEndsFarAwayOrBeforeTerrain)
{
    TemperatureRay* r = ray("cold", origin);
    r->update(kStep);
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_EQ(r->mRayPoints[0], origin);
    // The level has no solid cell: nothing stops the beam within 500 units.
    EXPECT_NEAR((r->mRayPoints[1] - origin).length(), 500.0f, 1e-3f);

    // Painted after the first trace: the active ray traces again at each update here, so it meets
    // the new rock without being told.
    paint(30, 20, {"R"});
    r->update(kStep);
    Vector2 const rock = world->mGrid->getCellPos(Tarrow::GridCell(30, 20));
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_NEAR(r->mRayPoints[1].X, rock.X - 0.8f, 1e-3f);
    EXPECT_NEAR(r->mRayPoints[1].Y, origin.Y, 1e-3f);
    EXPECT_TRUE(r->mActive);  // rock is not ice: nothing happens
    EXPECT_FALSE(r->mFirePending);
}

TEST_F(TemperatureRayTest, MirrorsBounceReverseOrStop)
{
    // Turned a quarter of a half turn clockwise: the mirror face sends the beam up.
    auto* turned = new Tarrow::Mirror(origin + Vector2(10, 0), -3.14159265f / 4.0f, Vector2(1, 1));
    solid(turned, box(0.5f, 2.0f));
    TemperatureRay* r = ray("cold", origin);
    r->update(kStep);
    // The left face's normal (-1, 0) turned by -45 degrees is (-0.707, 0.707). Reflecting (1, 0)
    // gives (1, 0) + 1.414 * (-0.707, 0.707) = (0, 1), straight up. The points are start, bounce
    // and far end.
    ASSERT_EQ(r->mRayPoints.size(), 3u);
    EXPECT_TRUE(r->mReflected);
    Vector2 const up = r->mRayPoints[2] - r->mRayPoints[1];
    EXPECT_NEAR(up.X, 0.0f, 1e-3f);
    EXPECT_GT(up.Y, 400.0f);

    // Facing the beam square on: the bounce would reverse it, so it stops.
    world->mObjects.clear();
    // This deletes the earlier ray as well as the mirror, so r has to be assigned again before it
    // is used.
    objects.clear();
    solid(new Tarrow::Mirror(origin + Vector2(10, 0), 0.0f, Vector2(1, 1)), box(0.5f, 2.0f));
    r = ray("cold", origin);
    r->update(kStep);
    ASSERT_EQ(r->mRayPoints.size(), 2u);

    // No mirror edges: a plain stop.
    world->mObjects.clear();
    objects.clear();
    auto* dull = new Tarrow::Mirror(origin + Vector2(10, 0), -3.14159265f / 4.0f, Vector2(1, 1));
    // Set before solid() finishes the object's set-up, with the same turn as the first mirror, so
    // the missing mirror face is the only difference.
    dull->mMirrorShapeIndex = -1;
    solid(dull, box(0.5f, 2.0f));
    r = ray("cold", origin);
    r->update(kStep);
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_LT(r->mRayPoints[1].X, origin.X + 10.0f);
}

TEST_F(TemperatureRayTest, StoppersLetTheBeamThrough)
{
    solid(new Tarrow::MirrorStopper(origin + Vector2(10, 0), 0.0f, Vector2(1, 1)), box(0.5f, 2.0f));
    TemperatureRay* r = ray("cold", origin);
    r->update(kStep);
    // Passing through leaves no extra point in the path: it is still one straight segment.
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_GT(r->mRayPoints[1].X, origin.X + 400.0f);
    EXPECT_NEAR(r->mRayPoints[1].Y, origin.Y, 1e-3f);
}

TEST_F(TemperatureRayTest, AStopperTooFarOutToCreepThroughEndsThePathAtTheCastCap)
{
    // So far out a 0.01 step is lost to rounding: without a cap of casts the
    // beam would creep towards the stopper for ever.
    Vector2 const far = origin + Vector2(1.0e6f, 0.0f);
    // Near 1.0e6 neighbouring floats are 0.0625 apart, so adding 0.01 rounds back to the same
    // number and the next cast would start where the last one did.
    solid(new Tarrow::MirrorStopper(far + Vector2(10, 0), 0.0f, Vector2(1, 1)), box(0.5f, 2.0f));
    TemperatureRay* r = ray("cold", far);
    r->update(kStep);
    // Getting here at all shows that the casts ended. The path still has its two points and
    // reaches past the stopper.
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_GT(r->mRayPoints[1].X, far.X + 400.0f);
}

TEST_F(TemperatureRayTest, PoolsChangeByBeamAndTemperature)
{
    struct Case {
        char const* beam;
        int fluid;
        float temperature;
        bool acts;  // the ray fires (and switches off next update)
        bool cut;   // the beam ends at the particle
    };
    // For ooze the temperature decides. At 4 it is already hot, so a hot beam ends there without
    // firing; at 0 or -4 the beam changes it and runs on. Cold beams do the reverse. No case both
    // acts and cuts.
    Case const cases[] = {
        {"hot", TC::FT_STEAM, 0.0f, false, false},   {"cold", TC::FT_STEAM, 0.0f, true, false},
        {"hot", TC::FT_WATER, 0.0f, true, false},    {"cold", TC::FT_WATER, 0.0f, true, false},
        {"hot", TC::FT_BLACK_OOZE, 4.0f, false, true}, {"hot", TC::FT_BLACK_OOZE, 0.0f, true, false},
        {"hot", TC::FT_BLACK_OOZE, -4.0f, true, false}, {"cold", TC::FT_BLACK_OOZE, -4.0f, false, true},
        {"cold", TC::FT_BLACK_OOZE, 4.0f, true, false}, {"matter", TC::FT_WATER, 0.0f, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.beam) + " on fluid " + std::to_string(c.fluid) + " at " +
                     std::to_string(c.temperature));
        world->mObjects.clear();
        objects.clear();
        // Each case gets a new world; otherwise particles from earlier cases would still lie in
        // the beam's way.
        TearDown();
        SetUp();
        // Without this, back() below could return a report from an earlier case.
        state.calls.clear();
        // 0.3 off the centre line, so the beam has to act over its width and not just along a thin
        // line.
        int const slot = addParticle(c.fluid, origin + Vector2(6, 0.3f), c.temperature);
        ASSERT_GE(slot, 0);
        TemperatureRay* r = ray(c.beam, origin);
        r->update(kStep);
        // Firing takes two updates: the first traces the beam and marks the shot as pending, the
        // second switches the ray off.
        EXPECT_EQ(r->mFirePending, c.acts);
        if (c.cut) {
            ASSERT_EQ(r->mRayPoints.size(), 2u);
            EXPECT_NEAR(r->mRayPoints[1].X, origin.X + 6.0f, 1e-3f);
        } else {
            EXPECT_GT(r->mRayPoints.back().X, origin.X + 400.0f);
        }
        r->update(kStep);
        EXPECT_EQ(r->mActive, !c.acts);
        if (c.acts) {
            ASSERT_FALSE(state.calls.empty());
            EXPECT_FALSE(state.calls.back().active);
            // The fade starts at 0.5 and already loses one step in the update that switches the
            // ray off: 0.5 - 0.0167 = 0.4833.
            EXPECT_NEAR(r->mFadeTimer, 0.5f - kStep, 1e-5f);
        }
    }
}

TEST_F(TemperatureRayTest, IceIsRemovedByMatterAndHeatedOnceByHeat)
{
    paint(30, 20, {"I"});
    TemperatureRay* matter = ray("matter", origin);
    matter->update(kStep);
    EXPECT_EQ(material(30, 20), TC::MT_EMPTY);
    matter->update(kStep);
    // A second update is needed to tell, since a ray that fires only goes off in the update after
    // its hit.
    EXPECT_TRUE(matter->mActive);  // it does not switch off

    world->mObjects.clear();
    objects.clear();
    // The matter beam has emptied this cell, so the ice is painted again for the hot ray, and once
    // more below for the cold one.
    paint(30, 20, {"I"});
    TemperatureRay* hot = ray("hot", origin);
    hot->update(kStep);
    EXPECT_TRUE(hot->mFirePending);
    hot->update(kStep);
    EXPECT_FALSE(hot->mActive);

    world->mObjects.clear();
    objects.clear();
    paint(30, 20, {"I"});
    TemperatureRay* cold = ray("cold", origin);
    cold->update(kStep);
    EXPECT_FALSE(cold->mFirePending);
    EXPECT_EQ(material(30, 20), TC::MT_ICE);
}

TEST_F(TemperatureRayTest, StarSeedsDieUnlessThePoolInFrontWasChanged)
{
    struct Case {
        int fluid;
        float temperature;
        bool starDies;
    };
    // Nothing in front; water changed by the hot beam; hot ooze only cuts the beam.
    Case const cases[] = {{-1, 0.0f, true}, {TC::FT_WATER, 0.0f, false}, {TC::FT_BLACK_OOZE, 4.0f, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fluid);
        world->mObjects.clear();
        objects.clear();
        TearDown();
        SetUp();
        auto* star = solid(new Tarrow::StarSeed(origin + Vector2(12, 0), 0.0f, Vector2(1, 1)), box(1.0f, 1.0f));
        // Fluid -1 stands for no particle. Otherwise it sits at 6, halfway to the star at 12.
        if (c.fluid >= 0) {
            addParticle(c.fluid, origin + Vector2(6, 0), c.temperature);
        }
        TemperatureRay* r = ray("hot", origin);
        r->update(kStep);
        // The hot ooze ends the beam at 6, yet the star at 12 still dies: only a pool that the
        // beam changed spares it.
        EXPECT_EQ(star->mDead, c.starDies);
    }
}

TEST_F(TemperatureRayTest, MatterBeamPushesABalloonAndHotBeamPopsItOnce)
{
    auto* balloon = new Tarrow::WaterBalloon(origin + Vector2(10, 0), 0.0f, Vector2(1, 1));
    solid(balloon, box(1.0f, 1.0f));
    int pops = 0;
    struct Counter {
        int* pops;
        void on(void*) { ++*pops; }
    } counter{&pops};
    balloon->mBalloonCallback = Ostra::makeCallback(&counter, &Counter::on);
    TemperatureRay* matter = ray("matter", origin);
    // Taken before the update, as the push is measured as the way one of the balloon's point
    // masses moves: 20 * 1/60 = 0.333 along the beam and nothing across it.
    Vector2 const before = balloon->mPointMasses->mParticles[0].mPosition;
    matter->update(kStep);
    Ostra::Particle const& p = balloon->mPointMasses->mParticles[0];
    EXPECT_NEAR(p.mPosition.X - before.X, 20.0f * kStep, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y - before.Y, 0.0f, 1e-4f);
    EXPECT_FALSE(balloon->mDead);

    TemperatureRay* hot = ray("hot", origin + Vector2(0, 0.2f));
    hot->update(kStep);
    // The second update checks that a balloon already popped does not call back again.
    hot->update(kStep);
    EXPECT_TRUE(balloon->mDead);
    EXPECT_EQ(pops, 1);
}

TEST_F(TemperatureRayTest, HotAndColdCrossingExplodeHotAndMatterOnlyClip)
{
    TemperatureRay* hot = ray("hot", origin);
    TemperatureRay* cold = ray("cold", origin + Vector2(8, 6));
    // ray() has set the angle to 0. Turning it to -pi / 2 before the first update sends this beam
    // down from (8, 6), across the hot beam at (8, 0).
    cold->mRayAngle = -3.14159265f / 2.0f;
    hot->update(kStep);
    cold->update(kStep);
    // Both rays must have been updated before this call, because it compares the paths they
    // traced.
    hot->rayIntersectCheck();
    Vector2 const q = origin + Vector2(8, 0);
    ASSERT_EQ(hot->mRayPoints.size(), 2u);
    ASSERT_EQ(cold->mRayPoints.size(), 2u);
    EXPECT_NEAR((hot->mRayPoints[1] - q).length(), 0.0f, 1e-3f);
    EXPECT_NEAR((cold->mRayPoints[1] - q).length(), 0.0f, 1e-3f);
    // Both are only marked here; they switch off in their next updates below.
    EXPECT_TRUE(hot->mFirePending);
    EXPECT_TRUE(cold->mFirePending);
    cold->rayIntersectCheck();  // only hot rays test crossings
    hot->update(kStep);
    cold->update(kStep);
    EXPECT_FALSE(hot->mActive);
    EXPECT_FALSE(cold->mActive);

    world->mObjects.clear();
    objects.clear();
    hot = ray("hot", origin);
    TemperatureRay* matter = ray("matter", origin + Vector2(8, 6));
    matter->mRayAngle = -3.14159265f / 2.0f;
    hot->update(kStep);
    matter->update(kStep);
    // Matter beams do not stop other beams' casts; the crossing test clips the hot beam.
    EXPECT_GT(hot->mRayPoints[1].X, origin.X + 400.0f);
    // Called on the hot ray again, but against matter it only shortens the hot path: neither ray
    // fires.
    hot->rayIntersectCheck();
    EXPECT_NEAR((hot->mRayPoints[1] - q).length(), 0.0f, 1e-3f);
    EXPECT_FALSE(hot->mFirePending);
    EXPECT_FALSE(matter->mFirePending);
    EXPECT_LT(matter->mRayPoints[1].Y, origin.Y - 400.0f);  // the matter beam is not clipped
}

TEST_F(TemperatureRayTest, ClipRayIgnoresSegmentsThatDoNotExist)
{
    TemperatureRay* r = ray("cold", origin);
    r->update(kStep);
    std::vector<Vector2> const before = r->mRayPoints;
    // Two points make one segment, number 0, so 1 is already the first index out of range.
    r->clipRay(1, Vector2(3, 3));
    r->clipRay(100, Vector2(3, 3));
    EXPECT_EQ(r->mRayPoints, before);
    r->clipRay(0, origin + Vector2(2, 0));
    EXPECT_EQ(r->mRayPoints.back(), origin + Vector2(2, 0));
    TemperatureRay empty(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
    // With no path at all, even segment 0 does not exist and no point is added.
    empty.clipRay(0, Vector2(1, 1));
    EXPECT_TRUE(empty.mRayPoints.empty());
}

TEST_F(TemperatureRayTest, TouchRaysToggleOneShotRaysIgnoreTouches)
{
    TemperatureRay* oneShot = ray("cold", origin);
    oneShot->handleTouchDown(origin);
    EXPECT_TRUE(oneShot->mActive);

    PropertyList list;
    list.setValueForKey("RayBeamType", "touch");
    TemperatureRay* touch = ray("cold", origin + Vector2(0, 5), list);
    EXPECT_FALSE(touch->mActive);
    // The touch point is 5 units from the ray's position and it toggles all the same: the handler
    // does not test where the touch landed.
    touch->handleTouchDown(origin);
    EXPECT_TRUE(touch->mActive);
    EXPECT_TRUE(touch->mButtonPressed);
    // Letting go only releases the button. The ray stays on until the next touch down, which turns
    // it off.
    touch->handleTouchUp(origin);
    EXPECT_FALSE(touch->mButtonPressed);
    touch->handleTouchDown(origin);
    EXPECT_FALSE(touch->mActive);
}

TEST_F(TemperatureRayTest, AnIdleRayRetracesOnlyWhenMoved)
{
    PropertyList list;
    list.setValueForKey("StartActive", "0");
    TemperatureRay* r = ray("cold", origin, list);
    EXPECT_FALSE(r->mActive);
    r->update(kStep);
    // An idle ray that has not moved gets no path, not even at its first update.
    EXPECT_TRUE(r->mRayPoints.empty());
    // 60 units a second for 1/60 second is one unit. The new path starts at the moved position, so
    // the trace comes after the move in the same update.
    r->mVelocity = Vector2(0.0f, 1.0f / kStep);  // moves one unit during the update
    r->update(kStep);
    ASSERT_EQ(r->mRayPoints.size(), 2u);
    EXPECT_NEAR((r->mRayPoints[0] - (origin + Vector2(0, 1))).length(), 0.0f, 1e-4f);
}

}  // namespace
