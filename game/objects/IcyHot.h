// Tarrow::IcyHot — a hot or cold fixture, or an icicle, that condenses steam.
//
// Every steam particle that touches it is taken away and one water particle is
// queued in its place; the queue drips out of the object's mouth points
// ("SpawnOffset0"... with "SpawnOffsetProbability0"..., chosen by percent
// ranges) at "ParticlesPerSecond", straight down the world's y axis at
// "ParticleSpeed". Water and black ooze meet it as a solid. A cold icicle also
// plays "ICICLE_IDLE" and, every ten seconds, "ICICLE_SHINE" on its second
// foreground sprite; the first foreground sprite carries a glow colour that
// swings between 128 and 192 over ten seconds ("ShowGlow"). A definition file
// for this kind gives both sprites; without them those parts are skipped.
//
// The world is told of each steam particle taken in through
// mStateChangeCallback (an IcyHotStateChangeParameters*, on the caller's stack
// for the call). The object does not own the fluid store it emits into.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/Fluids.h"

#include "Ostra/Containers/RingBuffer.h"

#include <deque>
#include <utility>
#include <vector>

namespace Tarrow {

// What an icy-hot object reports to its state-change callback.
struct IcyHotStateChangeParameters {
    int state;                // always 1: a steam particle was taken in
    Ostra::Vector2 position;  // where that particle touched the object
};

class IcyHot : public InteractiveObject {
public:
    enum TemperatureType : int { TEMPERATURE_COLD = 0, TEMPERATURE_HOT = 1 };

    static constexpr int kRecentEmissions = 5;
    static constexpr float kShinePeriod = 10.0f;  // seconds
    static constexpr float kGlowPeriodHalf = 5.0f;  // seconds from dim to bright

    // Kind 9, inactive, not interactive; emits into `fluids` (not owned, may be null: no emission).
    IcyHot(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids);

    // The base's keys, then "TemperatureType", "ObjectType", "ParticleSpeed",
    // "ParticlesPerSecond", "OffsetVariation", the spawn offsets and "ShowGlow";
    // then the glow starts at a random phase, or sprite 0 turns white without it.
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step, shine, glow, then the queued particles that are due.
    void update(float dt) override;
    // Sprite 0 multiplied into the scene, then sprite 1 (on every layer).
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Steam is taken in (remove = true) and queued as water; other fluids bounce.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // A cold icicle starts "ICICLE_IDLE".
    void _initFinished() override;

    // Appends a mouth point (object units) with the next percent range:
    // p = whole part of probability x 100; the first gets [0, p - 1], each
    // later one [previous high + 1, previous high + 1 + p].
    void addOffsetToMouthWithProbability(Ostra::Vector2 const& offset, float probability);

    // A cold icicle: the world lists it for its drip, glint and mist effects.
    bool isColdIcicle() const { return mIsIcicle && mTemperatureType == TEMPERATURE_COLD; }

    std::vector<Ostra::Vector2> mSpawnOffsets;         // mouth points, object units
    std::vector<std::pair<int, int>> mOffsetRanges;    // inclusive percent range per mouth point
    Ostra::RingBuffer<ParticleDescription> mRecentEmissions;  // the last five particles emitted
    float mOffsetVariation;    // largest sideways jitter of the spawn point, world units
    Fluids* mFluids;           // not owned
    float mParticleSpeed;      // units per second of an emitted particle
    std::deque<int> mQueue;    // fluid types waiting to be emitted, front first
    int mParticlesPerSecond;
    float mEmissionAccumulator;  // fraction of a particle carried to the next step
    int mTemperatureType;        // TemperatureType
    bool mIsIcicle;
    // Set by the level loader; receives an IcyHotStateChangeParameters*.
    Ostra::SharedPtr<Ostra::Callback> mStateChangeCallback;
    float mShineTimer;  // seconds since the last shine
    bool mShowGlow;
    float mGlowPhase;   // 0..5
    bool mGlowRising;

private:
    void _emit(int count, float dt);
    // Pushes the recent emissions of fluid `fluid` out of a new particle's way at P.
    void _pushApartRecent(int fluid, Ostra::Vector2 const& p);
    Ostra::Sprite* _foregroundSprite(size_t index) const;
};

}  // namespace Tarrow
