#include "game/objects/Mirror.h"

#include "Ostra/Math/VectorTools.h"

#include <cmath>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// A beam's hit point lies on the hit edge up to float noise; this is how far
// from a mirror edge it may be and still count as on it.
float const kOnEdgeDistance = 0.01f;

void readInt(PropertyList const& list, char const* key, int& out)
{
    Property const* value = list.getValueForKey(key);
    if (value != nullptr) {
        out = value->asInt();
    }
}

}  // namespace

Mirror::Mirror(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false)
    , mMirrorShapeIndex(0)
    , mMirrorStartPoint(0)
    , mMirrorPointCount(1)
{
    mType = KIND_MIRROR;
}

void Mirror::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    readInt(list, "MirrorShapeIndex", mMirrorShapeIndex);
    readInt(list, "MirrorStartPoint", mMirrorStartPoint);
    readInt(list, "MirrorPointCount", mMirrorPointCount);
}

void Mirror::update(float dt) { InteractiveObject::update(dt); }

void Mirror::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void Mirror::_initFinished() {}

bool Mirror::pointIsOnMirror(Vector2 const& p) const
{
    if (mMirrorShapeIndex < 0 || size_t(mMirrorShapeIndex) >= mWorldShapes.size()) {
        return false;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[size_t(mMirrorShapeIndex)];
    int const pointCount = int(polygon.size());
    for (int i = 0; i < mMirrorPointCount; ++i) {
        int const k = mMirrorStartPoint + i;
        // Edges past the last point end the run: a hit there stops the beam.
        if (k < 0 || k >= pointCount) {
            return false;
        }
        Vector2 const& a = polygon[size_t(k)];
        Vector2 const& b = polygon[size_t(k + 1 < pointCount ? k + 1 : 0)];
        float t = 0.0f;
        // The segment distance is signed alongside the edge, negative on its
        // right. Taken as it is, every hit on the far side of a clockwise
        // polygon would pass for "on the mirror" and bounce off its back.
        if (std::fabs(Ostra::VectorTools::distToLineSegment(a, b, p, t)) < kOnEdgeDistance) {
            return true;
        }
    }
    return false;
}

}  // namespace Tarrow
