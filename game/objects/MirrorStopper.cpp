#include "game/objects/MirrorStopper.h"

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

void readInt(PropertyList const& list, char const* key, int& out)
{
    Property const* value = list.getValueForKey(key);
    if (value != nullptr) {
        out = value->asInt();
    }
}

}  // namespace

MirrorStopper::MirrorStopper(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false)
    , mMirrorShapeIndex(0)
    , mMirrorStartPoint(0)
    , mMirrorPointCount(1)
{
    mType = KIND_MIRROR_STOPPER;
}

// The mirror's keys are accepted so that a mirror's definition can be turned
// into a stopper by its "Type" alone; beams never look at them.
void MirrorStopper::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    readInt(list, "MirrorShapeIndex", mMirrorShapeIndex);
    readInt(list, "MirrorStartPoint", mMirrorStartPoint);
    readInt(list, "MirrorPointCount", mMirrorPointCount);
}

void MirrorStopper::update(float dt) { InteractiveObject::update(dt); }

void MirrorStopper::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                        bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void MirrorStopper::_initFinished() {}

}  // namespace Tarrow
