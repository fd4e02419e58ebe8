// Mirrors and mirror stoppers: which hit points lie on the reflecting edges,
// the three keys, and the solid reaction to fluid.
#include "game/objects/Mirror.h"
#include "game/objects/MirrorStopper.h"
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Mirror;
using Tarrow::MirrorStopper;

namespace {

// A 4 x 2 box centred on the origin, counter-clockwise from the bottom left:
// edge 0 is the bottom, 1 the right side, 2 the top, 3 the left side.
std::vector<Vector2> box()
{
    // The cases below pick edges by number, so a change to the order or the starting corner here
    // changes what every start index means.
    return {Vector2(-2, -1), Vector2(2, -1), Vector2(2, 1), Vector2(-2, 1)};
}

// With no turn and unit scale, world edges are the box shifted by `position`: at (10, 5) the
// bottom lies on y = 4 from x = 8 to 12, the top on y = 6, and the sides on x = 8 and x = 12. The
// default empty list leaves the constructor's values in place.
std::unique_ptr<Mirror> mirrorAt(Vector2 position, PropertyList const& properties = PropertyList())
{
    auto mirror = std::make_unique<Mirror>(position, 0.0f, Vector2(1, 1));
    mirror->addShape(box());
    mirror->setProperties(properties);
    return mirror;
}

TEST(Mirror, KindsAndDefaults)
{
    Mirror mirror(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(mirror.mType, Tarrow::KIND_MIRROR);
    EXPECT_TRUE(mirror.mActive);
    EXPECT_FALSE(mirror.mInteractive);
    // Polygon 0, start 0 and count 1 select a single edge, from point 0 to point 1, which is the
    // bottom of box().
    EXPECT_EQ(mirror.mMirrorShapeIndex, 0);
    EXPECT_EQ(mirror.mMirrorStartPoint, 0);
    EXPECT_EQ(mirror.mMirrorPointCount, 1);

    MirrorStopper stopper(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(stopper.mType, Tarrow::KIND_MIRROR_STOPPER);
    EXPECT_TRUE(stopper.mActive);
    EXPECT_FALSE(stopper.mInteractive);
    EXPECT_EQ(stopper.mMirrorShapeIndex, 0);
    EXPECT_EQ(stopper.mMirrorPointCount, 1);
}

TEST(Mirror, PointsOnTheMirrorEdges)
{
    struct Case {
        char const* what;
        int shape;
        int start;
        // Counts edges, not corners. From start 3 a count of 1 covers the closing edge back to
        // point 0, but a count of 3 does not wrap on to edge 0, so a hit on the bottom is still
        // refused.
        int count;
        // Subtract (10, 5) to get box coordinates: (10.5, 4.0) becomes (0.5, -1), on the bottom
        // edge, while 3.995 and 3.98 lie 0.005 and 0.02 below it.
        Vector2 point;  // world; the mirror sits at (10, 5)
        bool onMirror;
    };
    Case const cases[] = {
        {"defaults: bottom edge reflects", 0, 0, 1, Vector2(10.5f, 4.0f), true},
        {"defaults: within 0.01 of the edge", 0, 0, 1, Vector2(10.5f, 3.995f), true},
        {"defaults: farther than 0.01", 0, 0, 1, Vector2(10.5f, 3.98f), false},
        {"defaults: right side stops", 0, 0, 1, Vector2(12.0f, 5.0f), false},
        {"run of two edges: right side", 0, 0, 2, Vector2(12.0f, 5.0f), true},
        {"run of two edges: top", 0, 0, 2, Vector2(10.0f, 6.0f), false},
        {"last edge closes to point 0", 0, 3, 1, Vector2(8.0f, 5.5f), true},
        {"no mirror edges", -1, 0, 1, Vector2(10.5f, 4.0f), false},
        {"polygon that does not exist", 3, 0, 1, Vector2(10.5f, 4.0f), false},
        {"run past the last point ends the test", 0, 3, 3, Vector2(10.5f, 4.0f), false},
        {"start past the last point", 0, 4, 1, Vector2(10.5f, 4.0f), false},
        {"start before the first point", 0, -1, 1, Vector2(10.5f, 4.0f), false},
        // Inside the box, well away from the bottom edge: the segment distance
        // is signed there and must not pass for "near".
        {"inner side of a mirror edge", 0, 0, 1, Vector2(10.5f, 5.0f), false},
        {"hit on the top edge, mirror at the bottom", 0, 0, 1, Vector2(10.5f, 6.0f), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyList properties;
        properties.setValueForKey("MirrorShapeIndex", c.shape);
        properties.setValueForKey("MirrorStartPoint", c.start);
        properties.setValueForKey("MirrorPointCount", c.count);
        // Built anew for each case, because keys set on an earlier mirror would stay in force.
        std::unique_ptr<Mirror> mirror = mirrorAt(Vector2(10, 5), properties);
        EXPECT_EQ(mirror->pointIsOnMirror(c.point), c.onMirror);
    }
}

// Definition files wind their polygons either way. The same 4 x 2 box wound
// clockwise from the bottom left: edge 0 is the left side, 1 the top, 2 the
// right side, 3 the bottom.
TEST(Mirror, WindingDoesNotTurnTheBackIntoAMirror)
{
    struct Case {
        char const* what;
        int start;
        Vector2 point;  // world; the mirror sits at (10, 5)
        bool onMirror;
    };
    Case const cases[] = {
        {"hit on the mirror edge (bottom)", 3, Vector2(10.5f, 4.0f), true},
        {"hit on the top, mirror at the bottom", 3, Vector2(10.5f, 6.0f), false},
        {"hit on the right side, mirror at the left", 0, Vector2(12.0f, 5.5f), false},
        {"hit on the mirror edge (left)", 0, Vector2(8.0f, 5.5f), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Built by hand because mirrorAt() would add the counter-clockwise box as polygon 0.
        Mirror mirror(Vector2(10, 5), 0.0f, Vector2(1, 1));
        mirror.addShape({Vector2(-2, -1), Vector2(-2, 1), Vector2(2, 1), Vector2(2, -1)});
        PropertyList properties;
        // The other two keys are left out, so each case tests one edge of polygon 0.
        properties.setValueForKey("MirrorStartPoint", c.start);
        mirror.setProperties(properties);
        EXPECT_EQ(mirror.pointIsOnMirror(c.point), c.onMirror);
    }
}

TEST(Mirror, EdgesFollowTheObjectWhenItTurns)
{
    std::unique_ptr<Mirror> mirror = mirrorAt(Vector2(0, 0));
    EXPECT_TRUE(mirror->pointIsOnMirror(Vector2(0.0f, -1.0f)));
    // A quarter turn puts the bottom edge on the right.
    mirror->setLocalAngle(1.5707964f);
    // The new angle is followed by an update before the edges are queried again.
    mirror->update(1.0f / 60.0f);
    EXPECT_FALSE(mirror->pointIsOnMirror(Vector2(0.0f, -1.0f)));
    // A quarter turn maps (x, y) to (-y, x), so the bottom edge now runs from (1, -2) to (1, 2)
    // and holds (1, 0.5). The earlier hit (0, -1) is now inside the turned box, one unit from that
    // edge.
    EXPECT_TRUE(mirror->pointIsOnMirror(Vector2(1.0f, 0.5f)));
}

TEST(Mirror, KeysApplyOnlyWhenPresent)
{
    PropertyList first;
    first.setValueForKey("MirrorShapeIndex", 2);
    first.setValueForKey("MirrorStartPoint", 1);
    first.setValueForKey("MirrorPointCount", 3);
    PropertyList second;
    second.setValueForKey("MirrorPointCount", 5);

    Mirror mirror(Vector2(0, 0), 0.0f, Vector2(1, 1));
    MirrorStopper stopper(Vector2(0, 0), 0.0f, Vector2(1, 1));
    mirror.setProperties(first);
    // The second list holds only the count: 3 becomes 5, while index 2 and start 1 survive.
    // Neither object has a polygon, so the keys are stored without one to match.
    mirror.setProperties(second);
    stopper.setProperties(first);
    stopper.setProperties(second);
    EXPECT_EQ(mirror.mMirrorShapeIndex, 2);
    EXPECT_EQ(mirror.mMirrorStartPoint, 1);
    EXPECT_EQ(mirror.mMirrorPointCount, 5);
    EXPECT_EQ(stopper.mMirrorShapeIndex, 2);
    EXPECT_EQ(stopper.mMirrorStartPoint, 1);
    EXPECT_EQ(stopper.mMirrorPointCount, 5);
}

class MirrorFluidTest : public testing::Test {
protected:
    void SetUp() override { Ostra::ValueTweaker::resetForTests(); }
    void TearDown() override
    {
        // Released here, ahead of the tweaker reset; left alone, the member would live until the
        // fixture itself is destroyed.
        fluids.reset();
        Ostra::ValueTweaker::resetForTests();
    }
    std::unique_ptr<Tarrow::Fluids> fluids =
        std::make_unique<Tarrow::Fluids>(50, Ostra::AABB(Vector2(0, 0), Vector2(20, 20)));
};

TEST_F(MirrorFluidTest, BothKindsKeepAndPushOutTouchingFluid)
{
    Mirror mirror(Vector2(10, 10), 0.0f, Vector2(1, 1));
    mirror.addShape(box());
    MirrorStopper stopper(Vector2(10, 10), 0.0f, Vector2(1, 1));
    stopper.addShape(box());

    // The casts give the braced list one element type, which the loop needs to deduce it from two
    // different classes.
    for (Tarrow::InteractiveObject* object : {static_cast<Tarrow::InteractiveObject*>(&mirror),
                                              static_cast<Tarrow::InteractiveObject*>(&stopper)}) {
        // The box spans y = 9 to 11 here, so (10, 9.2) is 0.2 inside the bottom edge, 1.8 from the
        // top and 2 from either side.
        int const index = fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(10.0f, 9.2f), Vector2(10.0f, 9.4f), 0.0f);
        ASSERT_GE(index, 0);
        // Starts as true so that the check below passes only if the handler itself clears it.
        bool remove = true;
        object->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{TC::FT_WATER, index}, 0, remove);
        EXPECT_FALSE(remove);
        Vector2 const position = fluids->getParticlesForFluid(TC::FT_WATER)->mParticles[size_t(index)].mPosition;
        EXPECT_LE(position.Y, 9.0f + 1e-4f) << "pushed out through the nearest (bottom) edge";
        // Clears the particle so that the stopper's turn starts without the one the mirror has
        // pushed.
        fluids->removeParticle(Tarrow::ParticleDescription{TC::FT_WATER, index});
    }
}

}  // namespace
