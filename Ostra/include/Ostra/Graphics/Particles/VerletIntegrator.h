// Ostra::VerletIntegrator — the damped position-Verlet step that moves every
// particle of the engine.
//
// A particle carries its current and previous position; the step extrapolates
// the last displacement, keeps (1 - damping) of it and adds a dt² acceleration
// term:
//     x' = x + (1 - damping)(x - x_old) + a dt²,   x_old' = x
// The velocity is an output only (the displacement of the step / dt); nothing
// reads it back. With the default damping a particle keeps 99.99 % of its
// displacement per step. Holds no resources; any thread, no shared state.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Ostra {

class VerletIntegrator {
public:
    // Damping 0.0001.
    VerletIntegrator();
    ~VerletIntegrator() {}

    // One step: updates position and oldPosition as above and sets velocity to
    // (new position - old position) / dt. dt must not be 0.
    void integrateParticle(Vector2& position, Vector2& oldPosition, Vector2& velocity,
                           Vector2 const& acceleration, float const& dt) const;

    float mDamping;  // share of the last displacement lost per step
};

}  // namespace Ostra
