// Polygon questions both games' level objects ask of their collision shapes.
//
// A polygon is a list of points; its edges run from each point to the next
// and from the last back to the first. An edge's normal is its unit
// direction turned a quarter turn counter-clockwise, so it points out of a
// polygon listed clockwise (y up). Pure functions, any thread.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cmath>
#include <vector>

namespace PolygonGeometry {

// Winding-number test. An edge counts when it crosses the point's height with
// its lower end at or below the point and its upper end strictly above, so a
// vertex at the point's height is counted once. An empty polygon contains nothing.
inline bool contains(std::vector<Ostra::Vector2> const& polygon, Ostra::Vector2 const& p)
{
    size_t const n = polygon.size();
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        Ostra::Vector2 const& a = polygon[i];
        Ostra::Vector2 const& b = polygon[(i + 1) % n];
        float const isLeft = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
        if (a.Y <= p.Y) {
            if (b.Y > p.Y && isLeft > 0.0f) {
                ++winding;
            }
        } else if (b.Y <= p.Y && isLeft < 0.0f) {
            --winding;
        }
    }
    return winding != 0;
}

// Distance from p to edge `edge` (which must index a point of `polygon`), with
// the nearest point, the edge's normal and t in 0..1 along the edge.
inline float closestPointOnEdge(std::vector<Ostra::Vector2> const& polygon, size_t edge, Ostra::Vector2 const& p,
                                Ostra::Vector2& point, Ostra::Vector2& normal, float& t)
{
    Ostra::Vector2 const a = polygon[edge];
    Ostra::Vector2 const b = polygon[(edge + 1) % polygon.size()];
    Ostra::Vector2 d = b - a;
    float const length = d.normalise();
    normal = Ostra::Vector2(-d.Y, d.X);
    Ostra::Vector2 const toP = p - a;
    float const s = toP.dot(d);
    if (s <= 0.0f) {
        point = a;
        t = 0.0f;
        return toP.length();
    }
    if (s >= length) {
        point = b;
        t = 1.0f;
        return (p - b).length();
    }
    point = a + d * s;
    t = s / length;
    return std::fabs(toP.X * d.Y - toP.Y * d.X);
}

// The nearest edge of `polygon` to p: distance, point, normal, edge index and
// t; an edge replaces the best only when strictly nearer, so ties keep the
// lower edge. An empty polygon gives `far` with zero point, normal, edge and t.
inline float closestPointOnPolygon(std::vector<Ostra::Vector2> const& polygon, Ostra::Vector2 const& p,
                                   Ostra::Vector2& point, Ostra::Vector2& normal, int& edge, float& t, float far)
{
    point = Ostra::Vector2(0.0f, 0.0f);
    normal = Ostra::Vector2(0.0f, 0.0f);
    edge = 0;
    t = 0.0f;
    float best = far;
    for (size_t i = 0; i < polygon.size(); ++i) {
        Ostra::Vector2 edgePoint;
        Ostra::Vector2 edgeNormal;
        float edgeT = 0.0f;
        float const distance = closestPointOnEdge(polygon, i, p, edgePoint, edgeNormal, edgeT);
        if (distance < best) {
            best = distance;
            point = edgePoint;
            normal = edgeNormal;
            edge = int(i);
            t = edgeT;
        }
    }
    return best;
}

// The nearest edge over every polygon (strictly nearer wins); `far` and zero
// point and normal when there is none.
inline float closestPointOnPolygons(std::vector<std::vector<Ostra::Vector2>> const& polygons, Ostra::Vector2 const& p,
                                    Ostra::Vector2& point, Ostra::Vector2& normal, float far)
{
    point = Ostra::Vector2(0.0f, 0.0f);
    normal = Ostra::Vector2(0.0f, 0.0f);
    float best = far;
    for (std::vector<Ostra::Vector2> const& polygon : polygons) {
        Ostra::Vector2 shapePoint;
        Ostra::Vector2 shapeNormal;
        int edge = 0;
        float t = 0.0f;
        float const distance = closestPointOnPolygon(polygon, p, shapePoint, shapeNormal, edge, t, far);
        if (distance < best) {
            best = distance;
            point = shapePoint;
            normal = shapeNormal;
        }
    }
    return best;
}

// The index of the first polygon containing p, or -1.
inline int firstContaining(std::vector<std::vector<Ostra::Vector2>> const& polygons, Ostra::Vector2 const& p)
{
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (contains(polygons[i], p)) {
            return int(i);
        }
    }
    return -1;
}

// v turned counter-clockwise by `angle` radians.
inline Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(c * v.X - s * v.Y, s * v.X + c * v.Y);
}

// out[i] = R(angle) (scale * local[i]) + position, R turning counter-clockwise;
// `out` is resized to fit.
inline void transform(std::vector<Ostra::Vector2> const& local, Ostra::Vector2 const& position, float angle,
                      Ostra::Vector2 const& scale, std::vector<Ostra::Vector2>& out)
{
    out.resize(local.size());
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    for (size_t i = 0; i < local.size(); ++i) {
        Ostra::Vector2 const v = scale * local[i];
        out[i] = Ostra::Vector2(v.X * c - v.Y * s + position.X, v.X * s + v.Y * c + position.Y);
    }
}

// The shape questions both games' level objects answer from their
// world-space collision shapes (kept by the object's own transform). A bad
// shape or edge index is no shape: false, or kNoDistance with zero vectors.
class ShapeSet {
public:
    static constexpr float kNoDistance = 1000.0f;

    // The first shape containing p (index in `shape`); false and -1 when none.
    bool contains(Ostra::Vector2 const& p, int& shape) const
    {
        shape = firstContaining(mWorldShapes, p);
        return shape >= 0;
    }
    // Winding-number test of p against shape `shape`.
    bool shapeContains(Ostra::Vector2 const& p, int shape) const
    {
        return shape >= 0 && size_t(shape) < mWorldShapes.size() &&
               PolygonGeometry::contains(mWorldShapes[size_t(shape)], p);
    }
    // Nearest edge point over every shape: distance, point, outward normal.
    float getClosestPoint(Ostra::Vector2 const& p, Ostra::Vector2& point, Ostra::Vector2& normal) const
    {
        return closestPointOnPolygons(mWorldShapes, p, point, normal, kNoDistance);
    }
    // The same on one shape (ties keep the lower edge), optionally with the
    // edge index (0 when none) and the position t along it.
    float getClosestPointOnShape(Ostra::Vector2 const& p, int shape, Ostra::Vector2& point, Ostra::Vector2& normal,
                                 int& edge, float& t) const
    {
        return closestPointOnPolygon(shapeAt(shape), p, point, normal, edge, t, kNoDistance);
    }
    float getClosestPointOnShape(Ostra::Vector2 const& p, int shape, Ostra::Vector2& point, Ostra::Vector2& normal,
                                 int& edge) const
    {
        float t = 0.0f;
        return getClosestPointOnShape(p, shape, point, normal, edge, t);
    }
    float getClosestPointOnShape(Ostra::Vector2 const& p, int shape, Ostra::Vector2& point,
                                 Ostra::Vector2& normal) const
    {
        int edge = 0;
        return getClosestPointOnShape(p, shape, point, normal, edge);
    }
    // Closest point on edge `edge` (from point edge to the next, the last back
    // to point 0) of `polygon` or of shape `shape`: the distance, the point,
    // the edge's normal and t in 0..1.
    float getClosestPointOnEdge(Ostra::Vector2 const& p, std::vector<Ostra::Vector2> const& polygon, int edge,
                                Ostra::Vector2& point, Ostra::Vector2& normal, float& t) const
    {
        if (edge < 0 || size_t(edge) >= polygon.size()) {
            point = Ostra::Vector2(0.0f, 0.0f);
            normal = Ostra::Vector2(0.0f, 0.0f);
            t = 0.0f;
            return kNoDistance;
        }
        return closestPointOnEdge(polygon, size_t(edge), p, point, normal, t);
    }
    float getClosestPointOnEdge(Ostra::Vector2 const& p, int shape, int edge, Ostra::Vector2& point,
                                Ostra::Vector2& normal, float& t) const
    {
        return getClosestPointOnEdge(p, shapeAt(shape), edge, point, normal, t);
    }

    std::vector<std::vector<Ostra::Vector2>> mWorldShapes;  // world space

private:
    std::vector<Ostra::Vector2> const& shapeAt(int shape) const
    {
        static std::vector<Ostra::Vector2> const kNone;
        return shape >= 0 && size_t(shape) < mWorldShapes.size() ? mWorldShapes[size_t(shape)] : kNone;
    }
};

}  // namespace PolygonGeometry
