// Tarrow::TemperatureBall — a hot or cold soft ball (a Floater) that changes
// the temperature of the first pool or ice block it touches and then
// disappears. A cold ball cools the steam or water pool it touches; a hot ball
// heats a water pool or an ice block. Black ooze, and anything a ball cannot
// change, is only pushed. It floats, falls and collides like any floater.
//
// Contacts are noted as they arrive (the last one before an update wins) and
// acted on in the next update, through the world's pool operations; the ball
// then marks itself dead. A contact whose particle has gone by then changes
// nothing but still uses the ball up. Owned by the world; main (game) thread only.
#pragma once

#include "game/objects/Floater.h"
#include "game/world/Fluids.h"
#include "game/world/Grid.h"
#include "game/world/TC.h"

namespace Tarrow {

class TemperatureBall : public Floater {
public:
    // Kind 14, a cold ball until "TemperatureType" says otherwise.
    TemperatureBall(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The Floater's keys, then "TemperatureType" ("cold" makes a cold ball,
    // any other text a hot one) and "LocalScale" (the body snaps to its rigid
    // pose at that scale).
    void setProperties(Ostra::PropertyList const& list) override;
    // The Floater's step, then the pending contact, if any, takes effect.
    void update(float dt) override;
    // Notes water, or steam for a cold ball; then the Floater's contact.
    // A dead ball notes nothing.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;

    // The world's terrain contact: a hot ball notes an ice cell.
    void hasCollidedWithMaterial(GridCell cell, TC::MaterialType material);

    bool mIsCold;
    bool mContactPending;
    bool mContactIsParticle;  // otherwise an ice cell
    ParticleDescription mContactParticle;
    GridCell mContactCell;
    int mContactMaterial;
};

}  // namespace Tarrow
