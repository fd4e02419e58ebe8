// Tarrow::Spout — puts fluid into a level and takes it out again (kind 11,
// "spout"). "SpoutType" chooses one of five behaviours:
//   "openspout"  (0) pours on its own, for ever or on the timer schedule;
//   "touchspout" (1) pours while a finger holds it (interactive, starts closed);
//   "drain"      (2) swallows every particle that reaches it;
//   any other word, e.g. "linkeddrain" (3), hands what it swallows to its
//                connected spouts (by probability) and to its first generator;
//   "speckotron" (4) a villain device fed by a linked drain: shoots while fed,
//                breaks on black ooze and explodes when its break animation ends.
//
// A spout owns a queue of particles waiting to come out (fluid and
// temperature); entries come from the level file ("FluidType" with
// "NumberParticles", -1 or absent for an endless supply) and from linked
// drains. Each update turns "ParticlesPerSecond" into whole emissions; open and
// touch spouts place each particle at the mouth, push their three newest
// particles out of the way and report every emission through
// mStateChangeCallback (SpoutStateChangeParameters). A mouth buried in any
// material stops the flow without touching the queue.
//
// Records: SpoutStateChangeParameters to mStateChangeCallback (the world's
// spout handler) for every particle moved through the spout;
// SpoutAddParticleParameters to mAddParticleCallback (set on a drain linked to
// a goal spout), which may change the count. Linked drains also send the base's
// VacuumSwitchedParameters (on = 0) through mVacuumSwitchedCallback when black
// ooze shuts their vacuum.
// World operations used: getMaterialForPosition (the mouth test), goExplosion
// (a speckotron's end), the world's touch- and endless-spout fluid flags.
// Sounds: group 90 / 91 finger down / up, 350 a speckotron's first feed.
//
// Ownership: the world owns the spout; the spout owns its particle emitter
// (a child node). Links (connected spouts, generators, converter, balloon) are
// not owned; the world tells the spout through notifyObjectDestroyed before it
// deletes a linked object. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/Fluids.h"
#include "game/world/TC.h"

#include "Ostra/Containers/RingBuffer.h"

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {
class ParticleEmitter;
}

namespace Tarrow {

class FluidConverter;
class Generator;
class WaterBalloon;
class Spout;

// What the state-change callback receives; valid during the call only.
struct SpoutStateChangeParameters {
    Spout* spout;
    int state;                  // always 1: a particle moved through this spout
    Ostra::Vector2 position;
    int fluidType;              // -1 when a drain passed a particle on
    float temperature;          // 0 when fluidType is -1
    bool mute;
    FluidConverter* converter;  // the linked converter or null
    bool hasVacuum;
};

// What the add-particle hook receives; the hook may change `count`.
struct SpoutAddParticleParameters {
    Spout* spout;
    int fluidType;
    int count;
};

class Spout : public InteractiveObject {
public:
    enum SpoutType : int {
        OPEN_SPOUT = 0,
        TOUCH_SPOUT = 1,
        DRAIN = 2,
        LINKED_DRAIN = 3,
        SPECKOTRON = 4,
    };

    // One animated part of a speckotron.
    struct SpeckotronPiece {
        int spriteIndex;  // foreground sprite
        std::string idleAnimation;
        std::string shootAnimation;
        std::string breakAnimation;
    };

    // One particle waiting to come out.
    struct QueuedParticle {
        int fluid;
        float temperature;
    };

    // Longest queue the spout keeps, whatever a level or a drain asks for.
    static constexpr size_t kMaxQueuedParticles = 1000000;

    // An open spout (on, not interactive), kind 11, over the level's `fluids` (not owned).
    Spout(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids);
    // Deletes the particle emitter.
    ~Spout() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Timer schedule, mouth test, emissions, speckotron, valve, emitter.
    void update(float dt) override;
    // The base's drawing, then the particle emitter.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Drains swallow or pass particles on; other spouts use the base's handling.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Finger down opens (sound 90), finger up closes (sound 91).
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& previous) override;
    void handleTouchUp(Ostra::Vector2 const& p) override;
    bool handleLostTouch() override;
    // Drops a destroyed connected spout, generator, converter or balloon.
    void notifyObjectDestroyed(InteractiveObject* object) override;
    // Nothing: the speckotron callbacks are hung when their indices are read.
    void _initFinished() override;

    // Queues `count` particles; true when taken (see the source for refusals).
    bool addParticles(int fluid, int count, float temperature);
    // Empties the queue; `on` leaves one entry that is never used up.
    void setInfiniteParticles(int fluid, bool on, float temperature);
    // Links a spout that a linked drain feeds with `probability` (0..1) of the draws.
    void addConnectedSpout(Spout* spout, float probability);
    // Links a generator that a linked drain feeds, exchanging fluid rules with it.
    void addGenerator(Generator* generator);
    bool hasGenerator(Generator* generator) const;
    // True when the generator was linked.
    bool removeGenerator(Generator* generator);
    // The world position of the mouth, `extra` units further out along it.
    Ostra::Vector2 getWorldMouthPosition(float extra);
    // The fluid at the front of the queue; -1 when the queue is empty or the spout is blocked.
    int getNextFluid() const;
    // Animation events of the drain sprite and the speckotron pieces.
    void _speckotronSpriteCallback(void* data);

    // "openspout" 0, "touchspout" 1, "drain" 2, "speckotron" 4, anything else 3 (any case).
    static int strToSpoutType(std::string const& text);

    Ostra::Vector2 mMouthOffset;                                // "OffsetToMouth", object space
    Ostra::RingBuffer<ParticleDescription> mRecentEmissions;    // the last three particles made
    float mOffsetVariation;                                     // "OffsetVariation"
    int mSpoutType;                                             // SpoutType
    Fluids* mFluids;                                            // not owned
    float mExpulsionAngle;                                      // radians, relative to the world angle
    float mExpulsionAngleVariation;                             // radians
    float mParticleSpeed;                                       // units per second
    bool mBlocked;       // open / touch: mouth buried; linked drain: plugged by black ooze
    int mFluidTemperature;                                      // 0 neutral, 1 hot, 2 cold
    std::deque<QueuedParticle> mParticleQueue;                  // front first
    unsigned int mParticleQueueThreshold;                       // addParticles refuses at this size
    int mParticlesPerSecond;
    float mEmissionAccumulator;
    Ostra::SharedPtr<Ostra::Callback> mStateChangeCallback;     // SpoutStateChangeParameters*
    Ostra::SharedPtr<Ostra::Callback> mAddParticleCallback;     // SpoutAddParticleParameters*
    std::vector<Spout*> mConnectedSpouts;                       // not owned
    std::vector<std::pair<int, int>> mConnectionRanges;         // inclusive percent ranges, same order
    int mValveIndex;                                            // foreground sprite; -1 none
    FluidConverter* mFluidConverter;                            // chooses the emitted fluid when set
    WaterBalloon* mWaterBalloon;                                // filled instead of the level when set
    std::vector<Generator*> mGenerators;                        // not owned
    bool mInfinite;
    bool mCutsHole;                                             // "NoCutHole" clears it
    bool mGoal;
    std::string mGoalPreset;
    int mDrainSpriteIndex;                                      // "DrainSprite"
    Ostra::ParticleEmitter* mParticleEmitter;                   // owned; a child node
    std::vector<SpeckotronPiece> mSpeckotronPieces;
    bool mFeedSoundPlayed;
    std::set<TC::FluidType> mAllowedFluids;                     // handed to linked generators
    std::set<TC::FluidType> mBlockedFluids;
    float mShootTimer;                                          // seconds; shoots while above 0

protected:
    // Plays a one-shot of `group` (a seam for tests).
    virtual void _playSound(int group, float volume, float pitch);

private:
    bool _isPouring() const { return mSpoutType == OPEN_SPOUT || mSpoutType == TOUCH_SPOUT; }
    bool _mouthBuried();
    void _refreshWorldFluidFlags();
    // Emits the front entry; false when no particle could be made.
    bool _emitParticle(float dt);
    void _pushApartRecent(Ostra::Vector2 const& point);
    void _report(Ostra::Vector2 const& position, int fluid, float temperature);
    int _converterFluid(int fallback) const;
    void _fillBalloon(int fluid);
    // Starts every piece's break animation; without `restart`, a piece already
    // breaking carries on.
    void _breakSpeckotron(bool restart);
    void _updateSpeckotron(float dt);
    void _updateValve(float dt);
    void _hookSpriteEvents(int spriteIndex);
    bool _validSprite(int index) const;
    float _randomSpread(float variation) const;
};

}  // namespace Tarrow
