/*
 * Turns a touch on a pool or ice into one temperature change that uses the ball up. The collision
 * handlers only record the contact in a single shared slot, and mContactIsParticle tells whether
 * the particle or the cell half of it is valid. The next update runs the Floater step, empties the
 * slot, calls the matching world operation and sets mDead.
 */
#include "game/objects/TemperatureBall.h"

#include "game/world/World.h"

#include "Ostra/Utilities/StringHelper.h"

#include <cmath>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

TemperatureBall::TemperatureBall(Vector2 position, float angle, Vector2 scale)
    : Floater(position, angle, scale)
    , mIsCold(true)
    , mContactPending(false)
    , mContactIsParticle(false)
    , mContactParticle{0, 0}
    , mContactCell(0, 0)
    , mContactMaterial(0)
{
    mType = KIND_TEMPERATURE_BALL;
}

void TemperatureBall::setProperties(PropertyList const& list)
{
    Floater::setProperties(list);
    // A missing key keeps the current kind. The text is lower-cased first, so "Cold" counts as
    // cold.
    if (Property const* temperature = list.getValueForKey("TemperatureType")) {
        mIsCold = Ostra::StringHelper::toLower(temperature->asString()) == "cold";
    }
    if (Property const* scale = list.getValueForKey("LocalScale")) {
        Vector2 const value = scale->asVector2();
        // One non-finite component rejects the whole scale, keeping NaN or infinity out of the
        // body's shape.
        if (std::isfinite(value.X) && std::isfinite(value.Y)) {
            setLocalScale(value);
            _updateGlobalShape(true);
        }
    }
}

void TemperatureBall::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                          bool& remove)
{
    // Set before the early return, so the caller gets a defined answer from a dead ball too.
    remove = false;
    if (mDead) {
        return;
    }
    if (particle.fluid == TC::FT_WATER || (particle.fluid == TC::FT_STEAM && mIsCold)) {
        mContactPending = true;
        mContactIsParticle = true;
        mContactParticle = particle;
    }
    Floater::particleHasCollided(fluids, particle, shape, remove);
}

void TemperatureBall::hasCollidedWithMaterial(GridCell cell, TC::MaterialType material)
{
    if (mDead || mIsCold || material != TC::MT_ICE) {
        return;
    }
    mContactPending = true;
    mContactIsParticle = false;
    mContactCell = cell;
    mContactMaterial = TC::MT_ICE;
}

void TemperatureBall::update(float dt)
{
    // The base step goes first, so a contact noted while it runs is acted on in this same update.
    Floater::update(dt);
    if (!mContactPending) {
        return;
    }
    // Cleared before the checks below, so a contact that cannot be used is dropped, not retried.
    mContactPending = false;
    if (mWorld == nullptr || mDead) {
        return;
    }
    if (!mContactIsParticle) {
        if (!mIsCold) {
            mWorld->changeMaterialPoolTemperature(mContactCell, World::TC_HEAT);
            mDead = true;
        }
        return;
    }
    // A particle that has left since it touched the ball still uses the ball
    // up: the pool change finds nothing to change.
    if (mContactParticle.fluid == TC::FT_STEAM) {
        if (mIsCold) {
            mWorld->changePoolTemperature(mContactParticle, World::TC_COOL, TC::POOL_H_SCALE_GENEROUS, false);
            mDead = true;
        }
    } else if (mContactParticle.fluid == TC::FT_WATER) {
        mWorld->changePoolTemperature(mContactParticle, mIsCold ? World::TC_COOL : World::TC_HEAT,
                                      TC::POOL_H_SCALE_STANDARD, false);
        mDead = true;
    }
}

}  // namespace Tarrow
