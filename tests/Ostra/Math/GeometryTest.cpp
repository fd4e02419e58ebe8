/*
 * Checks the 2D geometry types and helper functions against results that can be worked out by
 * hand. Plain arithmetic is compared exactly, while results that involve division or roots go
 * through vecNear or a small tolerance. Larger groups run from case tables, and functions with
 * output parameters are started from values the cases do not expect, so an output left unwritten
 * shows up. The screen coordinate tests change a static screen size, which their fixture saves and
 * restores around each test.
 */
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Math/VectorTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace Ostra {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of Vector2. Without it a failed comparison would not show readable coordinates.
void PrintTo(Vector2 const& v, std::ostream* os) { *os << "(" << v.X << ", " << v.Y << ")"; }
}  // namespace Ostra

namespace {

using Ostra::AABB;
using Ostra::Rect;
using Ostra::ScreenCoord;
using Ostra::Vector2;
using Ostra::VectorTools;

constexpr float kEps = 1e-5f;

// Compares each component on its own rather than the distance. A NaN fails, because every
// comparison with NaN is false.
testing::AssertionResult vecNear(Vector2 const& actual, Vector2 const& expected)
{
    if (std::fabs(actual.X - expected.X) <= kEps && std::fabs(actual.Y - expected.Y) <= kEps) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "got (" << actual.X << ", " << actual.Y << "), expected (" << expected.X
                                       << ", " << expected.Y << ")";
}

// Expands to EXPECT_TRUE, so callers can stream extra text after it. A braced list with commas
// would be split into several macro arguments, which is why the calls spell out Vector2(...).
#define EXPECT_VEC_NEAR(actual, expected) EXPECT_TRUE(vecNear((actual), (expected)))

// ---- Vector2 and Rect ----

TEST(GeometryVector2, ConstantsAndDefault)
{
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector2::Zero, Vector2(0, 0));
    EXPECT_EQ(Vector2::One, Vector2(1, 1));
    EXPECT_EQ(Vector2::UnitX, Vector2(1, 0));
    EXPECT_EQ(Vector2::UnitY, Vector2(0, 1));
    EXPECT_EQ(Rect::UnitRect, Rect(Vector2(0, 0), Vector2(1, 1)));
    // The types hold two and four floats and nothing else, so a virtual function or an extra field
    // would break these sizes.
    EXPECT_EQ(sizeof(Vector2), 8u);
    EXPECT_EQ(sizeof(Rect), 16u);
}

TEST(GeometryVector2, Arithmetic)
{
    // These inputs and results are exact in binary, which lets EXPECT_EQ compare floats directly.
    // The dot product is 3 × 0.5 + (-2) × 4 = -6.5.
    Vector2 a(3, -2);
    Vector2 b(0.5f, 4);
    EXPECT_EQ(a + b, Vector2(3.5f, 2));
    EXPECT_EQ(a - b, Vector2(2.5f, -6));
    EXPECT_EQ(-a, Vector2(-3, 2));
    EXPECT_EQ(a * 2.0f, Vector2(6, -4));
    EXPECT_EQ(a / 2.0f, Vector2(1.5f, -1));
    EXPECT_EQ(a * b, Vector2(1.5f, -8));  // component-wise, not a dot product
    EXPECT_EQ(a.dot(b), -6.5f);
    EXPECT_EQ(Vector2(3, 4).length(), 5.0f);
    EXPECT_EQ(Vector2(3, 4).lengthSquared(), 25.0f);
    EXPECT_EQ(Vector2(1, 2).getPerpendicular(), Vector2(-2, 1));  // left normal
}

TEST(GeometryVector2, Normalise)
{
    struct Case {
        Vector2 v;
        float length;
        Vector2 after;
    } const cases[] = {
        {Vector2(3, 4), 5.0f, Vector2(0.6f, 0.8f)},
        {Vector2(0, -2), 2.0f, Vector2(0, -1)},
        // At or below 1e-8 the vector is left as it is.
        {Vector2(0, 0), 0.0f, Vector2(0, 0)},
        {Vector2(1e-9f, 0), 1e-9f, Vector2(1e-9f, 0)},
    };
    for (auto const& c : cases) {
        // normalise changes the vector in place and returns the length it had before, so it works
        // on a copy of the const case. The tiny vector still reports 1e-9, which means a non-zero
        // return does not prove that the vector now has length 1.
        Vector2 v = c.v;
        EXPECT_FLOAT_EQ(v.normalise(), c.length);
        EXPECT_VEC_NEAR(v, c.after);
    }
}

// ---- AABB ----

TEST(GeometryAABB, DefaultAndClearedBoxesContainNothing)
{
    AABB box;
    EXPECT_EQ(box.Validity, 0);
    EXPECT_FALSE(box.contains(Vector2(0, 0)));

    AABB cleared(Vector2(-1, -1), Vector2(1, 1));
    EXPECT_TRUE(cleared.contains(Vector2(0, 0)));
    // Clearing puts both corners at the origin, so the origin would pass a pure corner test.
    // Validity is what makes contains return false here.
    cleared.clear();
    EXPECT_EQ(cleared.Validity, 0);
    EXPECT_EQ(cleared.Min, Vector2::Zero);
    EXPECT_EQ(cleared.Max, Vector2::Zero);
    EXPECT_FALSE(cleared.contains(Vector2(0, 0)));
}

TEST(GeometryAABB, FirstPointBecomesBothCorners)
{
    AABB box;
    // The first point replaces the default corners instead of merging with them. Otherwise Min
    // would stay at (0, 0) and the box would wrongly contain (2, 2.999).
    box.expandToInclude(Vector2(2, 3));
    EXPECT_EQ(box.Validity, 1);
    EXPECT_TRUE(box.contains(Vector2(2, 3)));
    EXPECT_FALSE(box.contains(Vector2(2.001f, 3)));
    EXPECT_FALSE(box.contains(Vector2(2, 2.999f)));

    // Any validity other than exactly 1 counts as invalid and is reset too.
    AABB odd(Vector2(-5, -5), Vector2(5, 5));
    odd.Validity = 2;
    // A merge would have kept the corners at -5 and 5, so the single point at (1, 1) shows that
    // the old box was dropped.
    odd.expandToInclude(Vector2(1, 1));
    EXPECT_EQ(odd.Min, Vector2(1, 1));
    EXPECT_EQ(odd.Max, Vector2(1, 1));
    EXPECT_EQ(odd.Validity, 1);
}

TEST(GeometryAABB, ExpandGrowsToTheBoundsOfAllPoints)
{
    AABB box;
    Vector2 const points[] = {Vector2(1, 1), Vector2(-2, 4), Vector2(3, -1), Vector2(0, 0)};
    for (Vector2 const& p : points) {
        box.expandToInclude(p);
    }
    // Min and Max are gathered per axis and need not match any single point: -2 comes from the
    // second point and -1 from the third. The centre is ((-2 + 3) / 2, (-1 + 4) / 2) = (0.5, 1.5).
    EXPECT_EQ(box.Min, Vector2(-2, -1));
    EXPECT_EQ(box.Max, Vector2(3, 4));
    EXPECT_EQ(box.getCenter(), Vector2(0.5f, 1.5f));
    for (Vector2 const& p : points) {
        EXPECT_TRUE(box.contains(p));
    }
    // Edges are inside, anything past them is not.
    EXPECT_TRUE(box.contains(Vector2(3, 4)));
    EXPECT_FALSE(box.contains(Vector2(3.01f, 0)));
    EXPECT_FALSE(box.contains(Vector2(0, -1.01f)));
}

TEST(GeometryAABB, ExpandByBoxIgnoresTheOtherBoxValidity)
{
    AABB box(Vector2(1, 1), Vector2(2, 2));
    AABB invalidOther;  // corners at the origin, invalid
    // The default box's zero corners are merged as if they were real points, pulling Min from (1,
    // 1) to the origin. Callers that may hold an empty box must check Validity before merging it.
    box.expandToInclude(invalidOther);
    EXPECT_EQ(box.Min, Vector2(0, 0));
    EXPECT_EQ(box.Max, Vector2(2, 2));

    // An invalid receiver takes over the other box's corners and becomes valid.
    AABB empty;
    empty.expandToInclude(AABB(Vector2(-1, -2), Vector2(3, 4)));
    EXPECT_EQ(empty.Min, Vector2(-1, -2));
    EXPECT_EQ(empty.Max, Vector2(3, 4));
    EXPECT_EQ(empty.Validity, 1);
}

TEST(GeometryAABB, Intersects)
{
    // Touching counts as intersecting, so an edge or a single corner in common is enough. Each
    // pair is also tested the other way round, because the result must not depend on which box is
    // asked.
    AABB const unit(Vector2(0, 0), Vector2(1, 1));
    struct Case {
        char const* what;
        AABB other;
        bool expected;
    } const cases[] = {
        {"overlapping", AABB(Vector2(0.5f, 0.5f), Vector2(2, 2)), true},
        {"inside", AABB(Vector2(0.25f, 0.25f), Vector2(0.75f, 0.75f)), true},
        {"sharing an edge", AABB(Vector2(1, 0), Vector2(2, 1)), true},
        {"sharing a corner", AABB(Vector2(1, 1), Vector2(2, 2)), true},
        {"apart in x", AABB(Vector2(1.01f, 0), Vector2(2, 1)), false},
        {"apart in y", AABB(Vector2(0, -2), Vector2(1, -0.01f)), false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(unit.intersects(c.other), c.expected) << c.what;
        EXPECT_EQ(c.other.intersects(unit), c.expected) << c.what << " (reversed)";
    }
    // Validity is not looked at: an invalid box at the origin touches the unit box.
    EXPECT_TRUE(unit.intersects(AABB()));
}

// ---- ScreenCoord ----

class GeometryScreenCoord : public testing::Test {
protected:
    // The screen size is static and shared by all coordinates. TearDown runs even after a failed
    // assertion, so a changed size does not leak into later tests.
    void SetUp() override { mSaved = ScreenCoord::sScreenSize; }
    void TearDown() override { ScreenCoord::sScreenSize = mSaved; }
    Vector2 mSaved;
};

TEST_F(GeometryScreenCoord, ToScreenScalesByScreenSizeThenAddsOffset)
{
    ScreenCoord::sScreenSize = Vector2(320, 480);
    // The relative part scales with the screen and the offset is added in plain units: 0.5 × 320 +
    // 10 = 170 and 1 × 480 - 20 = 460.
    ScreenCoord c(Vector2(0.5f, 1.0f), Vector2(10, -20));
    EXPECT_EQ(c.toScreen(), Vector2(170, 460));
    EXPECT_EQ(ScreenCoord::toScreen(c), Vector2(170, 460));

    ScreenCoord::sScreenSize = Vector2(640, 960);
    // The same object gives a new result, so the size is read at each call and not stored at
    // construction: 0.5 × 640 + 10 = 330 and 960 - 20 = 940.
    EXPECT_EQ(c.toScreen(), Vector2(330, 940));
}

// ---- VectorTools ----

TEST(GeometryVectorTools, LineIntersect)
{
    // ua and ub are the fractions along a and b where the lines meet, and a hit needs both within
    // 0 to 1, ends included. For the lines crossing beyond a, x = 3 on a segment of length 2 gives
    // ua = 1.5, and going from y = 5 down to 0 gives ub = -5. Without a hit the point is zeroed,
    // and parallel or zero-length input zeroes the fractions as well.
    struct Case {
        char const* what;
        Vector2 a1, a2, b1, b2;
        bool hit;
        Vector2 point;
        float ua, ub;
    } const cases[] = {
        {"crossing diagonals", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true, {0.5f, 0.5f}, 0.5f, 0.5f},
        {"meeting at end points", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}, 1.0f, 0.0f},
        {"T at the start of b", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true, {1, 0}, 0.5f, 0.0f},
        // Parameters are stored even when they fall outside the segments.
        {"lines cross beyond a", {0, 0}, {2, 0}, {3, 5}, {3, 6}, false, {0, 0}, 1.5f, -5.0f},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {0, 0}, 0.0f, 0.0f},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {0, 0}, 0.0f, 0.0f},
        {"zero-length a", {1, 1}, {1, 1}, {0, 0}, {2, 2}, false, {0, 0}, 0.0f, 0.0f},
    };
    for (auto const& c : cases) {
        // Garbage in the outputs must be overwritten.
        Vector2 point(7, 7);
        float ua = 9.0f;
        float ub = 9.0f;
        EXPECT_EQ(VectorTools::lineIntersect(c.a1, c.a2, c.b1, c.b2, point, ua, ub), c.hit) << c.what;
        EXPECT_VEC_NEAR(point, c.point) << c.what;
        EXPECT_FLOAT_EQ(ua, c.ua) << c.what;
        EXPECT_FLOAT_EQ(ub, c.ub) << c.what;
    }
}

TEST(GeometryVectorTools, DistanceBetweenLineSegmentsSquared)
{
    // The result depends on the order of the end points. The near miss gives 5² + 0.1² = 25.01
    // from the start points, although the segments come within 4 of each other, and reversing the
    // second parallel segment turns 1 into 1² + 1² = 2.
    struct Case {
        char const* what;
        Vector2 a1, a2, b1, b2;
        float expected;
    } const cases[] = {
        // Without an intersection the result is the squared distance between the
        // START points, not the shortest distance between the segments.
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 1.0f},
        {"lines cross off the segments", {0, 0}, {2, 0}, {3, 5}, {3, 6}, 34.0f},
        {"close but not crossing", {0, 0}, {1, 0}, {5, 0.1f}, {5, -0.1f}, 25.01f},
        {"reversed parallel", {0, 0}, {1, 0}, {1, 1}, {0, 1}, 2.0f},
        {"crossing diagonals", {0, 0}, {1, 1}, {0, 1}, {1, 0}, 0.0f},
        {"meeting at end points", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 0.0f},
        {"T junction", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 0.0f},
    };
    for (auto const& c : cases) {
        EXPECT_NEAR(VectorTools::distanceBetweenLineSegmentsSquared(c.a1, c.a2, c.b1, c.b2), c.expected, 1e-4f)
            << c.what;
    }
}

TEST(GeometryVectorTools, ClosestPointOnLineSegment)
{
    // t is the projection of p onto the segment, divided by the squared length and clamped to 0 to
    // 1. For p = (3, 1) on (1, 1) to (3, 3) that is (2 × 2 + 0 × 2) / 8 = 0.5. A zero-length
    // segment has nothing to divide by and returns its own point with t = 0.
    struct Case {
        Vector2 a, b, p;
        Vector2 closest;
        float t;
    } const cases[] = {
        {{0, 0}, {4, 0}, {1, 3}, {1, 0}, 0.25f},
        {{0, 0}, {4, 0}, {-2, 1}, {0, 0}, 0.0f},
        {{0, 0}, {4, 0}, {9, -1}, {4, 0}, 1.0f},
        {{0, 0}, {4, 0}, {4, 5}, {4, 0}, 1.0f},  // level with b counts as past it
        {{1, 1}, {3, 3}, {3, 1}, {2, 2}, 0.5f},
        {{2, 2}, {2, 2}, {5, 5}, {2, 2}, 0.0f},  // degenerate segment
    };
    for (auto const& c : cases) {
        // No case expects -1, so a t that was never written fails the check.
        float t = -1.0f;
        EXPECT_VEC_NEAR(VectorTools::closestPointOnLineSegment(c.a, c.b, c.p, t), c.closest);
        EXPECT_NEAR(t, c.t, kEps);
    }
}

TEST(GeometryVectorTools, DistToLineSegmentIsSignedAlongsideAndPlainPastTheEnds)
{
    // dir, normal and the length 2 passed below are derived from a and b. The longer overloads
    // take them ready-made, so they must stay in step with the end points: dir of unit length,
    // normal to its left.
    Vector2 const a(0, 0);
    Vector2 const b(2, 0);
    Vector2 const dir(1, 0);
    Vector2 const normal(0, 1);
    // Alongside the segment the distance is the offset measured along the normal, so its sign
    // tells the side. Past an end it is an ordinary length: (5, -4) lies (3, -4) from b, which
    // gives 5.
    struct Case {
        Vector2 p;
        float distance;
        float t;
    } const cases[] = {
        {{1, -1}, -1.0f, 0.5f},  // right of a->b: negative
        {{1, 1}, 1.0f, 0.5f},
        {{1.5f, 0}, 0.0f, 0.75f},
        {{-3, 4}, 5.0f, 0.0f},   // past a: distance to a, never negative
        {{5, -4}, 5.0f, 1.0f},   // past b: distance to b
    };
    for (auto const& c : cases) {
        float t = -1.0f;
        EXPECT_NEAR(VectorTools::distToLineSegment(a, b, c.p, t), c.distance, kEps);
        EXPECT_NEAR(t, c.t, kEps);

        t = -1.0f;
        EXPECT_NEAR(VectorTools::distToLineSegment(a, b, dir, normal, 2.0f, c.p, t), c.distance, kEps);
        EXPECT_NEAR(t, c.t, kEps);

        t = -1.0f;
        // Squaring removes the sign, so this form cannot tell which side of the segment the point
        // is on.
        EXPECT_NEAR(VectorTools::distToLineSegmentSquared(a, b, dir, normal, 2.0f, c.p, t), c.distance * c.distance,
                    kEps);
        EXPECT_NEAR(t, c.t, kEps);
    }

    // A zero-length segment measures to its one point.
    float t = -1.0f;
    // The offset from (1, 1) to (4, 5) is (3, 4), so the distance is 5.
    EXPECT_NEAR(VectorTools::distToLineSegment(Vector2(1, 1), Vector2(1, 1), Vector2(4, 5), t), 5.0f, kEps);
    EXPECT_EQ(t, 0.0f);
}

// The force acts on A along the axis from B to A: minus (stiffness × (length - rest) + damping ×
// separating speed). In the third case that is -(10 × 1 + 2 × 1) = -12. With coincident ends there
// is no axis, so even a moving A gets no force. The last check passes axis and length directly:
// -(4 × (0.5 - 1) + 1 × (0 - 1)) = 3.
TEST(GeometryVectorTools, SpringForce)
{
    struct Case {
        char const* what;
        Vector2 posA, velA, posB, velB;
        float rest, stiffness, damping;
        Vector2 force;
    } const cases[] = {
        {"stretched pulls A back", {2, 0}, {0, 0}, {0, 0}, {0, 0}, 1.0f, 10.0f, 0.0f, {-10, 0}},
        {"compressed pushes A out", {0, 0.5f}, {0, 0}, {0, 0}, {0, 0}, 1.0f, 4.0f, 0.0f, {0, 2}},
        {"separating speed is damped", {2, 0}, {1, 0}, {0, 0}, {0, 0}, 1.0f, 10.0f, 2.0f, {-12, 0}},
        {"closing speed is damped", {2, 0}, {0, 0}, {0, 0}, {3, 0}, 2.0f, 10.0f, 1.0f, {3, 0}},
        {"sideways speed is ignored", {2, 0}, {0, 5}, {0, 0}, {0, 0}, 2.0f, 10.0f, 1.0f, {0, 0}},
        {"coincident ends give no force", {1, 1}, {3, 0}, {1, 1}, {0, 0}, 1.0f, 10.0f, 1.0f, {0, 0}},
    };
    for (auto const& c : cases) {
        EXPECT_VEC_NEAR(VectorTools::calculateSpringForce(c.posA, c.velA, c.posB, c.velB, c.rest, c.stiffness,
                                                          c.damping),
                        c.force)
            << c.what;
    }

    // The form that takes a ready axis and length.
    EXPECT_VEC_NEAR(VectorTools::calculateSpringForce(Vector2(0, 1), 0.5f, Vector2(0, 0), Vector2(0, 1), 1.0f, 4.0f,
                                                      1.0f),
                    Vector2(0, 3));
}

// The arguments run start, start control, end, end control, so passing the points in curve order
// would swap the last two. At t = 0.5 the weights are 1, 3, 3 and 1 eighths, giving x = (3 × 4 +
// 4) / 8 = 2 and y = (3 × 4 + 3 × 4) / 8 = 3.
TEST(GeometryVectorTools, BezierTakesTheEndPointThird)
{
    Vector2 const start(0, 0);
    Vector2 const startControl(0, 4);
    Vector2 const end(4, 0);
    Vector2 const endControl(4, 4);
    EXPECT_VEC_NEAR(VectorTools::bezierInterp(start, startControl, end, endControl, 0.0f), start);
    EXPECT_VEC_NEAR(VectorTools::bezierInterp(start, startControl, end, endControl, 1.0f), end);
    EXPECT_VEC_NEAR(VectorTools::bezierInterp(start, startControl, end, endControl, 0.5f), Vector2(2, 3));
    EXPECT_VEC_NEAR(VectorTools::bezierInterp(start, startControl, end, endControl, 0.25f),
                    Vector2(0.625f, 2.25f));
}

}  // namespace
