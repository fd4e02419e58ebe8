/*
 * Gives one polygon of the object a special role, chosen by mTriggerShape, and leaves the others
 * to the base's collision handling. Particle contacts on it end in removal, and object contacts on
 * it are passed to the callback. Both handlers compare the reported polygon index with
 * mTriggerShape, where a negative value switches the role off.
 */
#include "game/objects/PuffkinVacuum.h"

#include "Ostra/Utilities/Logger.h"

using Ostra::Logger;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

PuffkinVacuum::PuffkinVacuum(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false)
    , mTriggerShape(-1)
{
    mType = KIND_PUFFKIN_VACUUM;
}

void PuffkinVacuum::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    Property const* trigger = list.getValueForKey("TriggerShapeIndex");
    if (trigger != nullptr) {
        mTriggerShape = trigger->asInt();
    }
}

void PuffkinVacuum::update(float dt) { InteractiveObject::update(dt); }

void PuffkinVacuum::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                        bool& remove)
{
    // Returning here skips _handleCollision, so a swallowed particle gets no collision response as
    // well.
    if (mTriggerShape >= 0 && shape == mTriggerShape) {
        remove = true;
        return;
    }
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void PuffkinVacuum::objectHasCollided(int shape, InteractiveObject* other)
{
    if (mTriggerShape < 0 || shape != mTriggerShape) {
        return;
    }
    Logger::printf("ZKT", Logger::SV_DEBUG, "PuffkinVacuum -> object hit trigger!\n");
    if (mTriggerCallback.get() != nullptr) {
        // The parameters live on this stack frame, so the callback must not keep the pointer.
        TriggerCallbackParameters parameters{this, other};
        mTriggerCallback->invoke(&parameters);
    }
}

void PuffkinVacuum::_initFinished() {}

}  // namespace Tarrow
