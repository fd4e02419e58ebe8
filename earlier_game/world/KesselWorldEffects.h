// Small helpers shared by the world's report handlers and ambient spawners:
// the random draws the effects use (the world's effects stream, never the
// simulation's: KesselRandom.h), and adding an effect particle
// with every per-slot field reset (a reused slot would otherwise keep the
// start size, apex times and easing of its previous life).
#pragma once

#include "earlier_game/world/KesselRandom.h"

#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/Vector2.h"

#include <cstdlib>

namespace Kessel {
namespace WorldEffects {

// a + r x (b - a) / 10000 with r = effectRand() % 10001: a..b, both ends included.
inline float range(float a, float b)
{
    return a + static_cast<float>(effectRand() % 10001) * (b - a) / 10000.0f;
}

// True one time in n (effectRand() % n == 0); n below 1 counts as 1.
inline bool oneIn(int n)
{
    return effectRand() % (n > 0 ? n : 1) == 0;
}

// +1 or -1 at random.
inline float randomSign()
{
    return effectRand() % 2 == 0 ? 1.0f : -1.0f;
}

// Adds a particle to `set` and gives it a clean slot: no offset, start size =
// size (so it shows at its size from birth), no fade-in, no apex, no easing,
// gravity as asked. The particle's index, or -1 when the set is absent or full.
inline int spawn(Ostra::ParticleSet* set, float mass, Ostra::Vector2 const& position, Ostra::Vector2 const& previous,
                 float angle, Ostra::Vector2 const& size, float lifetime, float spin, int texture, bool gravity)
{
    if (set == nullptr) {
        return -1;
    }
    int index = -1;
    if (!set->addParticle(mass, position, previous, angle, size, Ostra::Vector2::Zero, Ostra::Vector2::Zero, lifetime,
                          spin, texture, index) ||
        index < 0) {
        return -1;
    }
    Ostra::Particle& p = set->mParticles[index];
    p.mOffset = Ostra::Vector2::Zero;
    p.mStartSize = size;
    p.mFadeInTime = 0.0f;
    p.mApexStart = 0.0f;
    p.mApexEnd = 0.0f;
    p.mEaseStart = false;
    p.mEaseEnd = false;
    p.mFlag = gravity;
    return index;
}

}  // namespace WorldEffects
}  // namespace Kessel
