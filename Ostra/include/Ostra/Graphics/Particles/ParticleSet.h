// Ostra::ParticleSet — a fixed-capacity pool of sprite particles that age,
// spin, grow, shrink and fade, drawn as textured quads through a SpriteBatch.
//
// The emitter owns one; game code uses sets directly for splashes, puffs and
// sparks: add particles, adjust them through the public fields (offset, start
// size, fade-in time, apex times, forces), call updateParticles(dt) each frame
// and drawParticles() in the draw pass. Slot rules: ParticlePool. A particle
// whose lifetime is above 0 loses dt per step and dies when it reaches 0; a
// lifetime of -1 lives until removed and is drawn at its own size and in the
// plain colour. Positions are in the caller's units, times in seconds, angles
// in degrees (counter-clockwise).
//
// The set owns its slots and the post-update callback handle; it borrows the
// textures and the batch only for the duration of a draw call. Full set: see
// ParticlePool. No virtual functions; game thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/Graphics/Particles/ParticlePool.h"
#include "Ostra/Graphics/Particles/VerletIntegrator.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Ostra {

class SpriteBatch;
class Texture;

class ParticleSet : public ParticlePool<Particle> {
public:
    // n free slots, highest index -1, spin damping 1, no callback.
    explicit ParticleSet(unsigned int n);
    ~ParticleSet();

    ParticleSet(ParticleSet const&) = delete;
    ParticleSet& operator=(ParticleSet const&) = delete;

    // Fills the next free slot: inverse mass 0 for mass 0, end size = size,
    // lifetime and total lifetime = `lifetime`, fade-out time 0.5. Offset,
    // start size, fade-in time, apex times and ease flags keep what the slot
    // held. False with index -1 when the set is full.
    bool addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                     Vector2 const& size, Vector2 const& velocity, Vector2 const& force, float lifetime, float omega,
                     int textureIndex, int& index);
    // The same at rest: no displacement, velocity or force, lifetime -1, omega 0, texture 0.
    bool addParticle(float mass, Vector2 const& position, float angle, Vector2 const& size, int& index);

    // One step for every live particle: ageing (removing those whose life ran
    // out), spin (omega *= spin damping, angle += omega), then force / mass as
    // acceleration through the Verlet step and the force cleared. Then the
    // post-update callback, when set, gets a pointer to a ParticleSet* holding
    // this set. dt must not be 0.
    void updateParticles(float dt);

    // The drawing size of slot `index` at its age: start size to size until the
    // apex start, size until the apex end, then towards the end size at death.
    Vector2 getParticleSize(int index) const;

    // `color` scaled by the particle's fade: 0 → 1 over the fade-in time, then
    // remaining life / fade-out time (above 1 while more life remains, so the
    // channels saturate at 255). Each channel is truncated and clamped.
    static Color _getParticleColor(Particle const* particle, Color const& color);

    // One quad per live particle at its position plus its offset turned by its
    // angle, with textures[texture index] (the index must be one of the list;
    // particles whose texture handle is empty are skipped), on `layer`, vertex
    // colours modulating the texture.
    // Lifetime -1: own size and `color`; otherwise age-based size and colour.
    void drawParticles(SpriteBatch& batch, std::vector<SharedPtr<Texture>> const& textures, Color const& color,
                       int layer);
    // The same with one texture for every particle, sizes times `sizeFactor`,
    // and the age-based colour only when `ageColor` is true.
    void drawParticles(SpriteBatch& batch, SharedPtr<Texture> texture, Color const& color, int layer,
                       float sizeFactor, bool ageColor);

    float mSpinDamping;                     // omega is multiplied by it every step
    VerletIntegrator mIntegrator;
    SharedPtr<Callback> mPostUpdateCallback;  // null unless game code sets it
};

}  // namespace Ostra
