// Geometric questions about an object's world polygons and the refresh of
// those polygons from the object-space ones. Edges run from each point to the
// next and from the last back to the first; an edge's normal is its unit
// direction turned a quarter turn counter-clockwise, pointing out of a
// clockwise polygon (y up).
#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/VectorTools.h"

#include <cmath>

using Ostra::Vector2;

namespace Tarrow {

namespace {

// The distance queries start from this and keep only strictly nearer edges.
float const kFarAway = 1000.0f;

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

}  // namespace

bool InteractiveObject::shapeContains(Vector2 const& p, int shape) const
{
    if (shape < 0 || size_t(shape) >= mWorldShapes.size()) {
        return false;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[size_t(shape)];
    size_t const n = polygon.size();
    // Winding number: an edge counts when it crosses the point's height with
    // its lower end at or below the point and its upper end strictly above, so
    // a vertex at the point's height is counted once.
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        Vector2 const& a = polygon[i];
        Vector2 const& b = polygon[(i + 1) % n];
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

bool InteractiveObject::contains(Vector2 const& p, int& shape) const
{
    for (size_t i = 0; i < mWorldShapes.size(); ++i) {
        if (shapeContains(p, int(i))) {
            shape = int(i);
            return true;
        }
    }
    shape = -1;
    return false;
}

float InteractiveObject::getClosestPointOnEdge(Vector2 const& p, std::vector<Vector2> const& polygon, int edge,
                                               Vector2& point, Vector2& normal, float& t) const
{
    if (edge < 0 || size_t(edge) >= polygon.size()) {
        point = Vector2(0.0f, 0.0f);
        normal = Vector2(0.0f, 0.0f);
        t = 0.0f;
        return kFarAway;
    }
    Vector2 const a = polygon[size_t(edge)];
    Vector2 const b = polygon[(size_t(edge) + 1) % polygon.size()];
    Vector2 d = b - a;
    float const length = d.normalise();
    normal = Vector2(-d.Y, d.X);
    Vector2 const toP = p - a;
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

float InteractiveObject::getClosestPointOnEdge(Vector2 const& p, int shape, int edge, Vector2& point, Vector2& normal,
                                               float& t) const
{
    static std::vector<Vector2> const kNone;
    bool const valid = shape >= 0 && size_t(shape) < mWorldShapes.size();
    return getClosestPointOnEdge(p, valid ? mWorldShapes[size_t(shape)] : kNone, edge, point, normal, t);
}

float InteractiveObject::getClosestPointOnShape(Vector2 const& p, int shape, Vector2& point, Vector2& normal, int& edge,
                                                float& t) const
{
    point = Vector2(0.0f, 0.0f);
    normal = Vector2(0.0f, 0.0f);
    edge = 0;
    t = 0.0f;
    if (shape < 0 || size_t(shape) >= mWorldShapes.size()) {
        return kFarAway;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[size_t(shape)];
    float best = kFarAway;
    for (size_t i = 0; i < polygon.size(); ++i) {
        Vector2 edgePoint;
        Vector2 edgeNormal;
        float edgeT = 0.0f;
        float const distance = getClosestPointOnEdge(p, polygon, int(i), edgePoint, edgeNormal, edgeT);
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

float InteractiveObject::getClosestPointOnShape(Vector2 const& p, int shape, Vector2& point, Vector2& normal,
                                                int& edge) const
{
    float t = 0.0f;
    return getClosestPointOnShape(p, shape, point, normal, edge, t);
}

float InteractiveObject::getClosestPointOnShape(Vector2 const& p, int shape, Vector2& point, Vector2& normal) const
{
    int edge = 0;
    float t = 0.0f;
    return getClosestPointOnShape(p, shape, point, normal, edge, t);
}

float InteractiveObject::getClosestPoint(Vector2 const& p, Vector2& point, Vector2& normal) const
{
    point = Vector2(0.0f, 0.0f);
    normal = Vector2(0.0f, 0.0f);
    float best = kFarAway;
    for (size_t s = 0; s < mWorldShapes.size(); ++s) {
        Vector2 shapePoint;
        Vector2 shapeNormal;
        float const distance = getClosestPointOnShape(p, int(s), shapePoint, shapeNormal);
        if (distance < best) {
            best = distance;
            point = shapePoint;
            normal = shapeNormal;
        }
    }
    return best;
}

bool InteractiveObject::rayIntersect(Vector2 const& start, Vector2 const& end, float& distance, Vector2& point,
                                     Vector2& normal, bool skipVacuum)
{
    float const length = (end - start).length();
    point = end;
    distance = length;
    bool found = false;
    for (size_t s = 0; s < mLocalShapes.size() && s < mWorldShapes.size(); ++s) {
        if (skipVacuum && int(s) == mVacuumShape) {
            continue;
        }
        std::vector<Vector2> const& polygon = mWorldShapes[s];
        size_t const n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            Vector2 const& a = polygon[i];
            Vector2 const& b = polygon[(i + 1) % n];
            Vector2 crossing;
            float u = 0.0f;
            float v = 0.0f;
            if (!Ostra::VectorTools::lineIntersect(start, end, a, b, crossing, u, v)) {
                continue;
            }
            if (u * length < distance) {
                distance = u * length;
                point = crossing;
                normal = unitOrSelf(b - a).getPerpendicular();
                found = true;
            }
        }
    }
    return found;
}

Vector2 InteractiveObject::getShapePointNormal(unsigned shape, unsigned pointIndex)
{
    if (shape >= mWorldShapes.size() || pointIndex >= mWorldShapes[shape].size()) {
        return Vector2(0.0f, 0.0f);
    }
    std::vector<Vector2> const& polygon = mWorldShapes[shape];
    size_t const n = polygon.size();
    Vector2 const& here = polygon[pointIndex];
    Vector2 const& previous = polygon[(pointIndex + n - 1) % n];
    Vector2 const& next = polygon[(pointIndex + 1) % n];
    Vector2 const m = unitOrSelf(unitOrSelf(here - previous) + unitOrSelf(next - here));
    return Vector2(-m.Y, m.X);
}

Vector2 InteractiveObject::getSpriteWorldSizeAt(int index) const
{
    if (index < 0) {
        return Vector2(0.0f, 0.0f);
    }
    Ostra::Sprite* sprite = nullptr;
    if (size_t(index) < mBackgroundSprites.size()) {
        sprite = mBackgroundSprites[size_t(index)].sprite;
    } else if (size_t(index) < mForegroundSprites.size()) {
        sprite = mForegroundSprites[size_t(index)].sprite;
    }
    if (sprite == nullptr) {
        return Vector2(0.0f, 0.0f);
    }
    return sprite->getCurrentSize() * sprite->getWorldScale();
}

void InteractiveObject::_transformVertices(std::vector<Vector2> const& local, Vector2 const& position, float angle,
                                           Vector2 const& scale, std::vector<Vector2>& out) const
{
    out.resize(local.size());
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    for (size_t i = 0; i < local.size(); ++i) {
        Vector2 const v = scale * local[i];
        out[i] = Vector2(v.X * c - v.Y * s + position.X, v.X * s + v.Y * c + position.Y);
    }
}

void InteractiveObject::_updateGlobalShape(bool force)
{
    // The node's dirty flags alone are not enough: any earlier read of the
    // world transform in the same step clears them. The transform the shapes
    // were last built with is compared instead.
    Vector2 const position = getWorldPosition();
    Vector2 const scale = getWorldScale();
    float const angle = getWorldAngle();
    if (!force && mShapesCurrent && position == mShapePosition && scale == mShapeScale && angle == mShapeAngle) {
        return;
    }
    mShapesCurrent = true;
    mShapePosition = position;
    mShapeScale = scale;
    mShapeAngle = angle;

    mWorldShapes.resize(mLocalShapes.size());
    mBounds.clear();
    bool const keepOccludedArc = mVacuumOn && mOcclusionCountdown != 0 && !force;
    for (size_t i = 0; i < mLocalShapes.size(); ++i) {
        bool const occludedArc = keepOccludedArc && int(i) == mVacuumShape &&
                                 mWorldShapes[i].size() == mLocalShapes[i].size();
        if (!occludedArc) {
            _transformVertices(mLocalShapes[i], position, angle, scale, mWorldShapes[i]);
        }
        for (Vector2 const& p : mWorldShapes[i]) {
            mBounds.expandToInclude(p);
        }
    }
    if (!mLocalShapes.empty()) {
        return;
    }
    for (std::vector<SpriteInfo> const* sprites : {&mBackgroundSprites, &mForegroundSprites}) {
        for (SpriteInfo const& info : *sprites) {
            Vector2 const half = info.sprite->getCurrentSize() * info.sprite->getWorldScale() * 0.5f;
            Vector2 const centre = info.sprite->getWorldPosition();
            mBounds.expandToInclude(centre - half);
            mBounds.expandToInclude(centre + half);
        }
    }
}

void InteractiveObject::updateShapes()
{
    mWorldShapes.clear();
    for (std::vector<Vector2> const& polygon : mLocalShapes) {
        mWorldShapes.push_back(std::vector<Vector2>(polygon.size()));
    }
    _updateGlobalShape(true);
}

}  // namespace Tarrow
