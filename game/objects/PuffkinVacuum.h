// Tarrow::PuffkinVacuum — the villain's balloon vacuum. Fluid particles that
// touch its trigger polygon are swallowed; its other polygons are solid. When
// the world reports an object (a balloon) touching the trigger polygon, the
// vacuum tells the world through mTriggerCallback, once per reported contact.
//
// Without "TriggerShapeIndex" the vacuum has no trigger polygon: every
// polygon is solid and no contact is reported.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

namespace Tarrow {

class PuffkinVacuum : public InteractiveObject {
public:
    // What mTriggerCallback receives; lives on the caller's stack for the call.
    struct TriggerCallbackParameters {
        InteractiveObject* vacuum;
        InteractiveObject* object;  // what touched the trigger polygon
    };

    // Kind 21, active, not interactive.
    PuffkinVacuum(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then "TriggerShapeIndex" (int).
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step only.
    void update(float dt) override;
    // On the trigger polygon the particle is removed; elsewhere it is pushed out.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // A contact on the trigger polygon is logged and reported.
    void objectHasCollided(int shape, InteractiveObject* other) override;
    void _initFinished() override;

    int mTriggerShape;  // world polygon index of the trigger; -1 none
    // Set by the level loader; receives a TriggerCallbackParameters*.
    Ostra::SharedPtr<Ostra::Callback> mTriggerCallback;
};

}  // namespace Tarrow
