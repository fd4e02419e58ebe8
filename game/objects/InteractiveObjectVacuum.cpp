// Vacuums, wind zones and the base reaction to fluid particles touching the
// solid polygons. Not written yet: until then an object keeps a configured
// vacuum pending (mVacuumShape stays -1 or kVacuumPending), draws no wind
// zone, and particles touching it are kept without being pushed out.
#include "game/objects/InteractiveObject.h"

namespace Tarrow {

void InteractiveObject::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                            bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

// Pushes the particle out to the surface and reflects its speed.
void InteractiveObject::_handleCollision(Fluids*, ParticleDescription const&, int) {}

// Builds the vacuum polygon of a pending vacuum once loading ends.
void InteractiveObject::_buildVaccuum() {}

// Follows the timer sequence and shortens the vacuum rays by raycasts.
void InteractiveObject::_updateVacuum() {}

// Pulls (or blows) one particle by the vacuum's force law.
void InteractiveObject::applyVacuumForce(Ostra::BaseParticle*) {}

// Whether a raycast candidate is left out of this vacuum's occlusion.
bool InteractiveObject::vacuumRaycastFilterCallback(void*) { return false; }

// The "Vacuum..." property keys.
void InteractiveObject::_readVacuumProperties(Ostra::PropertyList const&) {}

// The scrolling wind texture over the vacuum zone.
void InteractiveObject::_drawWindZone(Ostra::SpriteBatch*) {}

// The world's switch for outlining vacuum polygons; needs the world.
bool InteractiveObject::_worldShowsVacuumDebug() const { return false; }

bool InteractiveObject::_hasVacuumShape() const
{
    return mVacuumShape >= 0 && mVacuumShape != kVacuumPending && size_t(mVacuumShape) < mLocalShapes.size() &&
           size_t(mVacuumShape) < mWorldShapes.size();
}

}  // namespace Tarrow
