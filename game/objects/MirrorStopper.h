// Tarrow::MirrorStopper — a level object that temperature beams pass through
// while fluid collides with it as with any object.
//
// It carries the mirror's three keys ("MirrorShapeIndex", "MirrorStartPoint",
// "MirrorPointCount") but no reflecting edges; nothing reads them. Otherwise a
// plain object. Owned by the world; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

namespace Tarrow {

class MirrorStopper : public InteractiveObject {
public:
    // Kind 18, active, not interactive.
    MirrorStopper(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then the three mirror keys (stored; nothing reads them).
    void setProperties(Ostra::PropertyList const& list) override;
    void update(float dt) override;
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    int mMirrorShapeIndex;
    int mMirrorStartPoint;
    int mMirrorPointCount;
};

}  // namespace Tarrow
