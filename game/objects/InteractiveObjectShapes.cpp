// Geometric questions about an object's world polygons and the refresh of
// those polygons from the object-space ones. Edges run from each point to the
// next and from the last back to the first; an edge's normal is its unit
// direction turned a quarter turn counter-clockwise, pointing out of a
// clockwise polygon (y up).
#include "game/objects/InteractiveObject.h"
#include "game/objects/PolygonGeometry.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/VectorTools.h"

#include <cmath>

using Ostra::Vector2;

namespace Tarrow {

namespace {

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

}  // namespace

// Keeps the nearest crossing over the tested polygons. On a miss, point is the ray's end and
// distance its full length, but normal is left as the caller passed it, so read it only when the
// result is true.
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
            // u is the share of the ray travelled: on a ray 10 long, a crossing at u = 0.3 sets
            // distance to 3, and a later one at 0.5 gives 5 and is dropped. The strict test also
            // ignores a crossing exactly at the end, and the first of two equal ones wins.
            if (u * length < distance) {
                distance = u * length;
                point = crossing;
                // The normal follows the polygon's winding, not the ray: from inside a clockwise
                // polygon it points along the ray's travel.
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
    // Adding n first keeps the unsigned index from wrapping below zero: point 0 of 4 gives 3.
    Vector2 const& previous = polygon[(pointIndex + n - 1) % n];
    Vector2 const& next = polygon[(pointIndex + 1) % n];
    // Both edges are made unit length first, so a long edge does not outweigh a short one. At
    // (0,1), between (0,0) and (1,1), the directions (0,1) and (1,0) give about (0.71,0.71), which
    // turns into the outward (-0.71,0.71).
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
    PolygonGeometry::transform(local, position, angle, scale, out);
}

void InteractiveObject::_updateGlobalShape(bool force)
{
    // The node's dirty flags alone are not enough: any earlier read of the
    // world transform in the same step clears them. The transform the shapes
    // were last built with is compared instead.
    Vector2 const position = getWorldPosition();
    Vector2 const scale = getWorldScale();
    float const angle = getWorldAngle();
    // Changed local points alone do not show in this test; updateShapes passes force for that.
    if (!force && mShapesCurrent && position == mShapePosition && scale == mShapeScale && angle == mShapeAngle) {
        return;
    }
    mShapesCurrent = true;
    mShapePosition = position;
    mShapeScale = scale;
    mShapeAngle = angle;

    mWorldShapes.resize(mLocalShapes.size());
    mBounds.clear();
    // At countdown 0 the next _updateVacuum of a running vacuum casts its rays again, so the arc
    // is rebuilt at full length first. A forced refresh also drops the shortened arc.
    bool const keepOccludedArc = mVacuumOn && mOcclusionCountdown != 0 && !force;
    for (size_t i = 0; i < mLocalShapes.size(); ++i) {
        // A kept arc holds world points from the last cast. Differing point counts, as in a
        // polygon just added by the resize, mean there is nothing valid to keep.
        bool const occludedArc = keepOccludedArc && int(i) == mVacuumShape &&
                                 mWorldShapes[i].size() == mLocalShapes[i].size();
        if (!occludedArc) {
            _transformVertices(mLocalShapes[i], position, angle, scale, mWorldShapes[i]);
        }
        for (Vector2 const& p : mWorldShapes[i]) {
            mBounds.expandToInclude(p);
        }
    }
    // Sprites shape the bounds only for an object without polygons.
    if (!mLocalShapes.empty()) {
        return;
    }
    for (std::vector<SpriteInfo> const* sprites : {&mBackgroundSprites, &mForegroundSprites}) {
        for (SpriteInfo const& info : *sprites) {
            Vector2 const half = info.sprite->getCurrentSize() * info.sprite->getWorldScale() * 0.5f;
            Vector2 const centre = info.sprite->getWorldPosition();
            // Adding both opposite corners gives the same box when a negative scale swaps them.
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
    // The forced pass overwrites the placeholder points above, whatever the transform.
    _updateGlobalShape(true);
}

}  // namespace Tarrow
