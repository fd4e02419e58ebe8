// Ostra::VectorTools — static 2-D geometry helpers: segment intersection, closest
// points, point-to-segment distances, damped springs and cubic Bezier points.
// Segment a1-a2 runs from the first point to the second.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Ostra {

class VectorTools {
public:
    // Intersection of segments a1-a2 and b1-b2. Sets point = (0,0), ua = ub = 0
    // first. Parallel or degenerate (|d| < 1e-6): false. Otherwise stores the two
    // parameters; when either lies outside [0, 1] returns false with point (0,0),
    // else point = a1 + (a2 - a1) * ua and true.
    static bool lineIntersect(Vector2 const& a1, Vector2 const& a2, Vector2 const& b1, Vector2 const& b2,
                              Vector2& point, float& ua, float& ub);

    // The point of segment a-b nearest p; t is its parameter (0 at a, 1 at b).
    static Vector2 closestPointOnLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& p, float& t);

    // For callers holding the segment's unit direction, left normal and length.
    // Beyond either end: the distance to that end. Alongside: the SIGNED
    // perpendicular distance normal . (p - a), negative right of a->b.
    static float distToLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& dir, Vector2 const& normal,
                                   float len, Vector2 const& p, float& t);
    // The same cases, squared.
    static float distToLineSegmentSquared(Vector2 const& a, Vector2 const& b, Vector2 const& dir,
                                          Vector2 const& normal, float len, Vector2 const& p, float& t);
    // Computes direction, length and normal, then as above.
    static float distToLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& p, float& t);

    // When the segments do not intersect: the squared distance between the two
    // START points (the particle neighbour search relies on this). When they cross
    // strictly inside both: 0. Otherwise the smallest squared end-to-segment distance.
    static float distanceBetweenLineSegmentsSquared(Vector2 const& a1, Vector2 const& a2, Vector2 const& b1,
                                                    Vector2 const& b2);

    // Damped spring force on A from B.
    static Vector2 calculateSpringForce(Vector2 const& posA, Vector2 const& velA, Vector2 const& posB,
                                        Vector2 const& velB, float restLength, float stiffness, float damping);
    // The same for callers that hold the unit axis (A - B) and its length.
    static Vector2 calculateSpringForce(Vector2 const& axis, float length, Vector2 const& velA, Vector2 const& velB,
                                        float restLength, float stiffness, float damping);

    // Cubic Bezier; note the end point is the THIRD argument, its control the fourth.
    static Vector2 bezierInterp(Vector2 const& start, Vector2 const& startControl, Vector2 const& end,
                                Vector2 const& endControl, float t);
};

}  // namespace Ostra
