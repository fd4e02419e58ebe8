// Shape queries on an object's world polygons: point in polygon, closest
// points and normals, segment crossings, vertex normals, sprite sizes, and the
// refresh of the world polygons and bounds from the object's transform.
#include "game/objects/InteractiveObject.h"

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::InteractiveObject;

namespace {

float const kPi = 3.14159265f;

// A clockwise unit-2 square around the origin (normals point out) and a
// triangle to its right.
std::vector<Vector2> square() { return {Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)}; }
std::vector<Vector2> triangle() { return {Vector2(3, 0), Vector2(4, 1), Vector2(5, 0)}; }

class InteractiveObjectShapesTest : public testing::Test {
protected:
    InteractiveObjectShapesTest() : mObject(Vector2(), 0.0f, Vector2(1, 1), true, false)
    {
        mObject.addShape(square());
        mObject.addShape(triangle());
    }

    InteractiveObject mObject;
};

TEST_F(InteractiveObjectShapesTest, PointInPolygon)
{
    struct Case {
        Vector2 p;
        int shape;  // the first containing polygon, -1 none
    };
    Case const cases[] = {
        {Vector2(0, 0), 0},      {Vector2(0.99f, -0.99f), 0}, {Vector2(1.01f, 0), -1}, {Vector2(0, 1.5f), -1},
        {Vector2(4, 0.5f), 1},   {Vector2(3.2f, 0.5f), -1},   {Vector2(2, 0), -1},
        // At the height of the triangle's apex and of a square corner: counted once.
        {Vector2(4, 1), -1},     {Vector2(-5, 1), -1},        {Vector2(0, 1), -1}, {Vector2(0, -1), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << ", " << c.p.Y);
        int shape = 99;
        EXPECT_EQ(mObject.contains(c.p, shape), c.shape >= 0);
        EXPECT_EQ(shape, c.shape);
    }
    EXPECT_FALSE(mObject.shapeContains(Vector2(0, 0), 2));
    EXPECT_FALSE(mObject.shapeContains(Vector2(0, 0), -1));
    mObject.addShape({});
    EXPECT_FALSE(mObject.shapeContains(Vector2(0, 0), 2));
}

TEST_F(InteractiveObjectShapesTest, ClosestPointsNormalsAndEdges)
{
    struct Case {
        Vector2 p;
        float distance;
        Vector2 point;
        Vector2 normal;
        int edge;  // on the square
        float t;
    };
    Case const cases[] = {
        {Vector2(-3, 0), 2.0f, Vector2(-1, 0), Vector2(-1, 0), 0, 0.5f},    // left edge, outward normal
        {Vector2(0, 0.5f), 0.5f, Vector2(0, 1), Vector2(0, 1), 1, 0.5f},   // from inside
        {Vector2(2, -3), std::sqrt(5.0f), Vector2(1, -1), Vector2(1, 0), 2, 1.0f},  // past a corner: first edge wins
        {Vector2(0.5f, -1), 0.0f, Vector2(0.5f, -1), Vector2(0, -1), 3, 0.25f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << ", " << c.p.Y);
        Vector2 point;
        Vector2 normal;
        int edge = -1;
        float t = -1.0f;
        EXPECT_NEAR(mObject.getClosestPointOnShape(c.p, 0, point, normal, edge, t), c.distance, 1e-5f);
        EXPECT_NEAR(point.X, c.point.X, 1e-5f);
        EXPECT_NEAR(point.Y, c.point.Y, 1e-5f);
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(edge, c.edge);
        EXPECT_NEAR(t, c.t, 1e-5f);
    }

    // Over every polygon: the triangle is nearer to this point.
    Vector2 point;
    Vector2 normal;
    EXPECT_NEAR(mObject.getClosestPoint(Vector2(4, -1), point, normal), 1.0f, 1e-5f);
    EXPECT_EQ(point, Vector2(4, 0));
    EXPECT_EQ(normal, Vector2(0, -1));
    // Nothing within 1000: the start values.
    EXPECT_FLOAT_EQ(mObject.getClosestPoint(Vector2(5000, 0), point, normal), 1000.0f);
    EXPECT_EQ(point, Vector2(0, 0));

    // Empty polygons, bad indices, one-point polygons.
    InteractiveObject empty(Vector2(), 0.0f, Vector2(1, 1), true, false);
    empty.addShape({});
    EXPECT_FLOAT_EQ(empty.getClosestPoint(Vector2(1, 1), point, normal), 1000.0f);
    EXPECT_EQ(normal, Vector2(0, 0));
    EXPECT_FLOAT_EQ(mObject.getClosestPointOnShape(Vector2(), 7, point, normal), 1000.0f);
    float t = 0.0f;
    EXPECT_FLOAT_EQ(mObject.getClosestPointOnEdge(Vector2(), 0, 4, point, normal, t), 1000.0f);
    empty.addShape({Vector2(2, 2)});
    EXPECT_NEAR(empty.getClosestPointOnShape(Vector2(2, 5), 1, point, normal), 3.0f, 1e-6f);
    EXPECT_EQ(point, Vector2(2, 2));
    EXPECT_EQ(normal, Vector2(0, 0));
}

TEST_F(InteractiveObjectShapesTest, SegmentCrossings)
{
    struct Case {
        Vector2 start;
        Vector2 end;
        bool hit;
        float distance;
        Vector2 point;
        Vector2 normal;
    };
    Case const cases[] = {
        {Vector2(-5, 0), Vector2(5, 0), true, 4.0f, Vector2(-1, 0), Vector2(-1, 0)},   // nearest first
        {Vector2(0, 0), Vector2(0, 5), true, 1.0f, Vector2(0, 1), Vector2(0, 1)},      // exit from inside
        {Vector2(10, 0), Vector2(4, 0.5f), true, 0.0f, Vector2(), Vector2()},  // checked below
        {Vector2(-5, 5), Vector2(5, 5), false, 10.0f, Vector2(5, 5), Vector2()},
    };
    for (size_t i = 0; i < 4; ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(i);
        float distance = 0.0f;
        Vector2 point;
        Vector2 normal;
        EXPECT_EQ(mObject.rayIntersect(c.start, c.end, distance, point, normal, false), c.hit);
        if (i == 2) {
            // Into the triangle through its right side, whose normal points out to +x, +y.
            EXPECT_GT(normal.X, 0.0f);
            EXPECT_GT(normal.Y, 0.0f);
            EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
            EXPECT_LT(distance, 6.0f);
            continue;
        }
        EXPECT_NEAR(distance, c.distance, 1e-4f);
        EXPECT_NEAR(point.X, c.point.X, 1e-4f);
        EXPECT_NEAR(point.Y, c.point.Y, 1e-4f);
        EXPECT_EQ(normal, c.normal);
    }

    // The vacuum polygon is passed over when asked.
    mObject.addShape({Vector2(-10, 3), Vector2(-10, 4), Vector2(10, 4), Vector2(10, 3)});
    mObject.mVacuumShape = 2;
    float distance = 0.0f;
    Vector2 point;
    Vector2 normal;
    EXPECT_TRUE(mObject.rayIntersect(Vector2(0, 10), Vector2(0, 0), distance, point, normal, false));
    EXPECT_NEAR(distance, 6.0f, 1e-5f);
    EXPECT_TRUE(mObject.rayIntersect(Vector2(0, 10), Vector2(0, 0), distance, point, normal, true));
    EXPECT_NEAR(distance, 9.0f, 1e-5f);
}

TEST_F(InteractiveObjectShapesTest, VertexNormalsAndBadIndices)
{
    Vector2 const corner = mObject.getShapePointNormal(0, 0);  // (-1, -1): out to the lower left
    EXPECT_NEAR(corner.X, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(corner.Y, -std::sqrt(0.5f), 1e-5f);
    Vector2 const last = mObject.getShapePointNormal(0, 3);  // (1, -1)
    EXPECT_NEAR(last.X, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(last.Y, -std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(mObject.getShapePointNormal(0, 4), Vector2(0, 0));
    EXPECT_EQ(mObject.getShapePointNormal(5, 0), Vector2(0, 0));
    EXPECT_EQ(mObject.getSpriteWorldSizeAt(0), Vector2(0, 0));  // no sprites
    EXPECT_EQ(mObject.getSpriteWorldSizeAt(-1), Vector2(0, 0));
}

TEST_F(InteractiveObjectShapesTest, WorldShapesFollowPositionAngleAndScale)
{
    struct Case {
        Vector2 position;
        float angle;
        Vector2 scale;
    };
    Case const cases[] = {
        {Vector2(5, -2), 0.0f, Vector2(1, 1)},
        {Vector2(0, 0), kPi / 2, Vector2(1, 1)},
        {Vector2(1, 2), 0.3f, Vector2(2, 0.5f)},
        {Vector2(-4, 7), -2.0f, Vector2(-1, 3)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        InteractiveObject object(c.position, c.angle, c.scale, true, false);
        object.addShape(square());
        object.addShape(triangle());
        for (size_t s = 0; s < 2; ++s) {
            ASSERT_EQ(object.mWorldShapes[s].size(), object.mLocalShapes[s].size());
            for (size_t i = 0; i < object.mLocalShapes[s].size(); ++i) {
                Vector2 const expected = object.transformPoint(object.mLocalShapes[s][i]);
                EXPECT_NEAR(object.mWorldShapes[s][i].X, expected.X, 1e-4f);
                EXPECT_NEAR(object.mWorldShapes[s][i].Y, expected.Y, 1e-4f);
                EXPECT_TRUE(object.mBounds.contains(object.mWorldShapes[s][i]));
            }
        }
        // The world centre of the square is inside, a point beyond the scaled reach is not.
        int shape = -1;
        EXPECT_TRUE(object.contains(c.position, shape));
        EXPECT_EQ(shape, 0);
        EXPECT_FALSE(object.contains(c.position + Vector2(20, 20), shape));
    }

    // The bounds of a rotated square are its corners' box.
    InteractiveObject turned(Vector2(10, 0), kPi / 4, Vector2(1, 1), true, false);
    turned.addShape(square());
    EXPECT_NEAR(turned.mBounds.Min.X, 10.0f - std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(turned.mBounds.Max.Y, std::sqrt(2.0f), 1e-5f);
}

TEST_F(InteractiveObjectShapesTest, WorldShapesAreRefreshedOnlyWhenTheObjectMoved)
{
    // A marker written into the world list survives steps at rest...
    mObject.mWorldShapes[0][0] = Vector2(99, 99);
    mObject.update(1.0f / 60.0f);
    mObject.update(1.0f / 60.0f);
    EXPECT_EQ(mObject.mWorldShapes[0][0], Vector2(99, 99));
    // ...and is replaced once the motor moves the object, even though the
    // motor's own reads of the world position clear the node's dirty flags.
    PropertyList motor;
    motor.setValueForKey("PathPos0", Property("0 0"));
    motor.setValueForKey("PathPos1", Property("10 0"));
    motor.setValueForKey("MotorOn", Property(1));
    mObject.setProperties(motor);
    for (int i = 0; i < 30; ++i) {
        mObject.update(1.0f / 60.0f);
        EXPECT_EQ(mObject.mWorldShapes[0][0], mObject.getWorldPosition() + Vector2(-1, -1));
    }
    EXPECT_NEAR(mObject.getWorldPosition().X, 0.5f, 0.02f);

    // updateShapes rebuilds the world list after the local one was replaced.
    mObject.mLocalShapes = {triangle()};
    mObject.updateShapes();
    ASSERT_EQ(mObject.mWorldShapes.size(), 1u);
    EXPECT_EQ(mObject.mWorldShapes[0][0], mObject.getWorldPosition() + Vector2(3, 0));
}

class InteractiveObjectSpriteShapesTest : public ObjectTest::ContentFixture {};

TEST_F(InteractiveObjectSpriteShapesTest, SpritesGiveSizeAndBoundsWithoutShapes)
{
    writeDefinition("/O/picture.hs",
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"1 0\" angle=\"0\" gridSize=\"4 2\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 2\" "
                    "isBackground=\"true\"/></Sprites>");
    InteractiveObject object(Vector2(10, 10), 0.0f, Vector2(2, 2), true, false);
    ObjectTest::LoadRecord record;
    object.init("/O/picture.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(object.getSpriteWorldSizeAt(0), Vector2(4, 4));  // the background sprite, times the object's scale
    EXPECT_EQ(object.getSpriteWorldSizeAt(1), Vector2(0, 0));  // index 1 names no sprite of either list
    // Background sprite: 4 x 4 around (10, 10); foreground: 8 x 4 around (12, 10).
    EXPECT_EQ(object.mBounds.Min, Vector2(8, 8));
    EXPECT_EQ(object.mBounds.Max, Vector2(16, 12));
}

}  // namespace
