#include "Ostra/Graphics/Particles/VerletIntegrator.h"

namespace Ostra {

VerletIntegrator::VerletIntegrator() : mDamping(0.0001f) {}

void VerletIntegrator::integrateParticle(Vector2& position, Vector2& oldPosition, Vector2& velocity,
                                         Vector2 const& acceleration, float const& dt) const
{
    // Everything is read before anything is written: callers may pass fields
    // of one particle, and the acceleration may live next to the position.
    Vector2 displacement = position - oldPosition;
    Vector2 accelerationTerm = (acceleration * dt) * dt;
    Vector2 extrapolated = position + displacement * (1.0f - mDamping);
    oldPosition = position;
    position = extrapolated + accelerationTerm;
    velocity = (position - oldPosition) / dt;
}

}  // namespace Ostra
