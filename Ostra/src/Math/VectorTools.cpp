#include "Ostra/Math/VectorTools.h"

#include <cmath>

namespace Ostra {

bool VectorTools::lineIntersect(Vector2 const& a1, Vector2 const& a2, Vector2 const& b1, Vector2 const& b2,
                                Vector2& point, float& ua, float& ub)
{
    point = Vector2::Zero;
    ua = 0.0f;
    ub = 0.0f;

    // Cross product of the two directions; zero when they are parallel or one
    // segment has no length.
    float d = (a2.X - a1.X) * (b2.Y - b1.Y) - (a2.Y - a1.Y) * (b2.X - b1.X);
    if (std::fabs(d) < 1e-6f) {
        return false;
    }

    ua = ((b2.X - b1.X) * (a1.Y - b1.Y) - (b2.Y - b1.Y) * (a1.X - b1.X)) / d;
    ub = ((a2.X - a1.X) * (a1.Y - b1.Y) - (a2.Y - a1.Y) * (a1.X - b1.X)) / d;

    // Written so that a NaN parameter (from NaN input) counts as outside.
    bool uaInside = ua >= 0.0f && ua <= 1.0f;
    bool ubInside = ub >= 0.0f && ub <= 1.0f;
    if (!uaInside || !ubInside) {
        return false;
    }

    point = a1 + (a2 - a1) * ua;
    return true;
}

Vector2 VectorTools::closestPointOnLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& p, float& t)
{
    Vector2 dir = b - a;
    float len = dir.length();
    if (len > 1e-8f) {
        dir = dir / len;
    }

    float proj = dir.dot(p - a);
    if (proj <= 0.0f) {
        t = 0.0f;
        return a;
    }
    if (proj >= len) {
        t = 1.0f;
        return b;
    }
    t = proj / len;
    return a + dir * proj;
}

float VectorTools::distToLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& dir, Vector2 const& normal,
                                     float len, Vector2 const& p, float& t)
{
    Vector2 fromA = p - a;
    float proj = dir.dot(fromA);
    if (proj <= 0.0f) {
        t = 0.0f;
        return fromA.length();
    }
    if (proj >= len) {
        t = 1.0f;
        return (p - b).length();
    }
    t = proj / len;
    // Signed on purpose: callers use the sign to tell the two sides apart.
    return normal.dot(fromA);
}

float VectorTools::distToLineSegmentSquared(Vector2 const& a, Vector2 const& b, Vector2 const& dir,
                                            Vector2 const& normal, float len, Vector2 const& p, float& t)
{
    Vector2 fromA = p - a;
    float proj = dir.dot(fromA);
    if (proj <= 0.0f) {
        t = 0.0f;
        return fromA.lengthSquared();
    }
    if (proj >= len) {
        t = 1.0f;
        return (p - b).lengthSquared();
    }
    t = proj / len;
    float perpendicular = normal.dot(fromA);
    return perpendicular * perpendicular;
}

float VectorTools::distToLineSegment(Vector2 const& a, Vector2 const& b, Vector2 const& p, float& t)
{
    Vector2 dir = b - a;
    float len = dir.normalise();
    return distToLineSegment(a, b, dir, dir.getPerpendicular(), len, p, t);
}

float VectorTools::distanceBetweenLineSegmentsSquared(Vector2 const& a1, Vector2 const& a2, Vector2 const& b1,
                                                      Vector2 const& b2)
{
    Vector2 point;
    float ua = 0.0f;
    float ub = 0.0f;
    if (!lineIntersect(a1, a2, b1, b2, point, ua, ub)) {
        // Deliberately not the true segment distance: the particle neighbour
        // search relies on the distance between the start points here.
        return (b1 - a1).lengthSquared();
    }
    if (ua > 0.0f && ua < 1.0f && ub > 0.0f && ub < 1.0f) {
        return 0.0f;
    }

    // They meet where a segment ends: take the nearest end-to-segment distance.
    Vector2 dirA = a2 - a1;
    float lenA = dirA.normalise();
    Vector2 normalA = dirA.getPerpendicular();
    Vector2 dirB = b2 - b1;
    float lenB = dirB.normalise();
    Vector2 normalB = dirB.getPerpendicular();

    float t = 0.0f;
    float best = distToLineSegmentSquared(a1, a2, dirA, normalA, lenA, b1, t);
    float d = distToLineSegmentSquared(a1, a2, dirA, normalA, lenA, b2, t);
    if (d < best) best = d;
    d = distToLineSegmentSquared(b1, b2, dirB, normalB, lenB, a1, t);
    if (d < best) best = d;
    d = distToLineSegmentSquared(b1, b2, dirB, normalB, lenB, a2, t);
    if (d < best) best = d;
    return best;
}

Vector2 VectorTools::calculateSpringForce(Vector2 const& posA, Vector2 const& velA, Vector2 const& posB,
                                          Vector2 const& velB, float restLength, float stiffness, float damping)
{
    Vector2 axis = posA - posB;
    float len = axis.length();
    if (len > 1e-4f) {
        axis = axis / len;
    } else {
        // Coincident ends have no direction to push along.
        axis = Vector2::Zero;
    }
    return calculateSpringForce(axis, len, velA, velB, restLength, stiffness, damping);
}

Vector2 VectorTools::calculateSpringForce(Vector2 const& axis, float length, Vector2 const& velA, Vector2 const& velB,
                                          float restLength, float stiffness, float damping)
{
    // Hooke's law along the axis, damped by the closing speed along the same axis.
    float f = stiffness * (restLength - length) - damping * (velA - velB).dot(axis);
    return axis * f;
}

Vector2 VectorTools::bezierInterp(Vector2 const& start, Vector2 const& startControl, Vector2 const& end,
                                  Vector2 const& endControl, float t)
{
    float u = 1.0f - t;
    return start * (u * u * u) + startControl * (3.0f * u * u * t) + endControl * (3.0f * u * t * t)
           + end * (t * t * t);
}

}  // namespace Ostra
