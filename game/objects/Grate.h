// Tarrow::Grate — a grating that stops only the fluids it is told to stop
// (black ooze always, others by "CollideFluids") and lets the rest through.
//
// Stopped particles are counted in windows (the first 0.1 s long, later ones
// 1/30 s); the counts of the last five finished windows are kept. While their
// average reaches "CollideParticleOccludeCount" (4 by default) the pressed
// fluid makes the grate a wall for vacuum rays.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/TC.h"

#include "Ostra/Containers/RingBuffer.h"

#include <set>

namespace Tarrow {

class Grate : public InteractiveObject {
public:
    static constexpr int kHistoryLength = 5;
    static constexpr float kFirstWindow = 0.1f;               // seconds
    static constexpr float kWindow = 0.033333335f;           // seconds (1/30)

    // Kind 19, active, not interactive.
    Grate(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then "CollideFluids" (blank-separated fluid names, added
    // to the set) and "CollideParticleOccludeCount" (float).
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step, then the counting window.
    void update(float dt) override;
    // Particles of a stopped fluid are pushed out and counted; others pass.
    // Nothing is ever removed.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // True while the average of the finished windows reaches mOccludeCount
    // (false before the first window has finished).
    bool shouldOccludeVacuums() override;
    void _initFinished() override;

    std::set<int> mCollideFluids;                // TC::FluidType values stopped
    int mCollisionCount;                         // stopped particles in the current window
    Ostra::RingBuffer<int> mCollisionHistory;    // counts of the last finished windows
    float mWindowTimer;                          // seconds left in the current window
    float mOccludeCount;
};

}  // namespace Tarrow
