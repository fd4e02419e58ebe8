/*
 * Turns collisions with the stopped fluids into a running measure of pressure. particleHasCollided
 * counts hits, update closes each window by pushing that count into the ring buffer and starting
 * again from 0, and shouldOccludeVacuums averages what the buffer holds. The window still being
 * counted has no say until update closes it.
 */
#include "game/objects/Grate.h"

#include "game/world/Fluids.h"

#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <string>
#include <vector>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

Grate::Grate(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false)
    , mCollideFluids{TC::FT_BLACK_OOZE}
    , mCollisionCount(0)
    , mCollisionHistory(kHistoryLength)
    , mWindowTimer(kFirstWindow)
    , mOccludeCount(4.0f)
{
    mType = KIND_GRATE;
}

void Grate::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    Property const* fluids = list.getValueForKey("CollideFluids");
    if (fluids != nullptr) {
        for (std::string const& name : Ostra::StringHelper::split(fluids->asString(), ' ')) {
            if (!name.empty()) {
                mCollideFluids.insert(TC::stringToFluidType(name));
            }
        }
    }
    Property const* occlude = list.getValueForKey("CollideParticleOccludeCount");
    if (occlude != nullptr && std::isfinite(occlude->asFloat())) {
        mOccludeCount = occlude->asFloat();
    }
}

void Grate::update(float dt)
{
    InteractiveObject::update(dt);
    mWindowTimer -= dt;
    if (mWindowTimer <= 0.0f) {
        // The timer restarts at full length instead of carrying the overshoot, so a long step
        // closes one window, not several.
        mWindowTimer = kWindow;
        mCollisionHistory.push(mCollisionCount);
        mCollisionCount = 0;
    }
}

void Grate::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    if (mCollideFluids.count(particle.fluid) == 0) {
        return;
    }
    _handleCollision(fluids, particle, shape);
    ++mCollisionCount;
}

bool Grate::shouldOccludeVacuums()
{
    int const held = mCollisionHistory.getCount();
    if (held == 0) {
        return false;
    }
    float sum = 0.0f;
    for (int age = 0; age < held; ++age) {
        sum += float(mCollisionHistory[age]);
    }
    // Dividing by the windows held, not by five, lets the test work from the first window on: 6, 4
    // and 2 average 4 and reach the default limit of 4.
    return mOccludeCount <= sum / float(held);
}

void Grate::_initFinished() {}

}  // namespace Tarrow
