// Kessel::Spout — where fluid enters and leaves a level of the earlier game
// (object type 1). "SpoutType" picks the behaviour:
//   "openspout"  (0) pours its queued supply at "ParticlesPerSecond", on and
//                off with its timers when it has any;
//   "touchspout" (1) pours while a finger holds it; without an endless supply
//                it pours what it holds whether held or not;
//   "drain"      (2) swallows every particle that touches it while on;
//   any other word (3, an intake) hands each touching particle to one of its
//                connected spouts, chosen by probability, and never pours;
//   4 is the y-switch, which derives from the spout.
//
// Supply: a queue of {fluid, dryness} entries, front first. "FluidType" with
// "NumberParticles" n queues n entries of dryness 0 (emission takes
// "ParticleDryness" instead when it is given);
// without a count (or -1) the supply is endless: one entry that is never used
// up. A later "FluidType" (the level entry's after the definition's) replaces
// the supply given before it. Particles arriving from a connected intake are
// queued at once, or, with "ParticleQueueThreshold", caught during the step
// and picked at random by pickFinalParticles up to the threshold.
//
// Emission places each particle at the mouth ("OffsetToMouth", object units),
// spread by "ExpulsionAngleVariation", "OffsetVariation" or a sprinkler sweep,
// pushes the three newest particles out of the way and tells mStateCallback
// (SpoutStateNotice). A "Blockable" spout stops while ground covers the block
// point or one of the eight cells around it.
//
// Records: SpoutStateNotice to mStateCallback (the world's spout handler);
// GoalParticleParameters (KesselGameState.h) to mArrivalCallback (the game
// state's, set on goal spouts), which may lower the count. Sounds: group 90 / 91 finger down / up, 290 the
// hidden trigger. Every index from content (valve sprite, trigger shape, the
// "GoalPreset" sprite) is checked before use; a bad one is logged and skipped.
//
// Ownership: the world owns the spout; connections, converter and balloon are
// not owned. Main thread only, inside the world's fixed step.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselGameState.h"

#include "Ostra/Containers/RingBuffer.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace Kessel {

class FluidConverter;
class WaterBalloon;
class Spout;

// The inlet of a y-switch that a connection feeds.
enum YSwitchPort : int {
    PORT_NONE = 0,
    PORT_LEFT = 1,
    PORT_RIGHT = 2,
};

// What mStateCallback receives; valid during the call only.
struct SpoutStateNotice {
    Spout* spout;
    int state;                  // always 1: a particle moved through the spout
    Ostra::Vector2 position;    // the mouth for an emission, the intake point for a particle passed on
    int fluid;                  // the emitted fluid; -1 for a particle passed on or caught
    bool mute;
    FluidConverter* converter;
    bool hasVacuum;
    bool playing;               // the stream's sound was still playing before this emission
};

class Spout : public InteractiveObject {
public:
    enum SpoutType : int {
        SPOUT_OPEN = 0,
        SPOUT_TOUCH = 1,
        SPOUT_DRAIN = 2,
        SPOUT_INTAKE = 3,
        SPOUT_YSWITCH = 4,
    };

    // Answers of addParticles.
    enum Arrival : int {
        ARRIVAL_QUEUED = 0,
        ARRIVAL_CAUGHT = 1,   // held until pickFinalParticles decides
        ARRIVAL_REFUSED = 2,
    };

    struct QueuedParticle {
        int fluid;      // KesselConstants::FluidType
        float dryness;
    };

    struct SpoutConnection {
        Spout* spout;         // not owned
        float probability;    // relative weight
        YSwitchPort port;
    };

    // Seconds a stream counts as sounding after its last emission.
    static constexpr float kPlayLength = 0.5f;
    // Seconds after the first particle touches the hidden trigger's body before its level starts.
    static constexpr float kHiddenLevelDelay = 7.5f;
    // Longest queue a spout keeps, whatever the content asks for.
    static constexpr int kMaxQueuedParticles = 100000;

    // Open, on, not interactive, object type 1, over the level's `fluids` (not owned, may be null).
    Spout(Ostra::Vector2 position, float angle, Ostra::Vector2 scale, Fluids* fluids, SpoutType type);
    ~Spout() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // A blocked spout leaves touches to the objects behind it.
    bool isLowTouchPriority() override { return mBlocked; }
    // Timers, hidden trigger, block test, emission, valve.
    void update(float dt) override;
    using InteractiveObject::draw;
    // The hidden trigger draws a plain box until a particle reaches it.
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Hidden trigger, intake and drain; otherwise the base's bounce.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Finger down opens (sound 90), finger up closes (sound 91).
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& previous) override;
    void handleTouchUp(Ostra::Vector2 const& p) override;
    bool handleLostTouch() override { return true; }
    // A spout with timers, touch spouts apart, starts in its first timer entry's state.
    void _initFinished() override;

    // Queues `count` entries of the particle's fluid (or `fluidOverride` with
    // `drynessOverride`); see Arrival. `port` is for the y-switch.
    virtual int addParticles(ParticleDescription const& particle, int count, YSwitchPort port, int fluidOverride,
                             float drynessOverride);
    // Moves caught particles into the queue, up to the threshold, at random;
    // appends the particles taken to `removals` for the world to remove.
    void pickFinalParticles(Fluids* fluids, std::vector<ParticleDescription>* removals);
    // Appends a connection. A y-switch joined to a y-switch that leads back to
    // it (itself included) closes a loop: logged, kept, and bounded by the
    // y-switch refusing a particle that comes round again.
    void addConnectedSpout(Spout* target, float probability, YSwitchPort port);
    // Empties the queue; `infinite` leaves one entry of `fluid` that is never used up.
    void setInfiniteParticles(int fluid, bool infinite);
    // The mouth and the block point in the world, `extra` units further out along their direction.
    Ostra::Vector2 getWorldMouthPosition(float extra);
    Ostra::Vector2 getWorldBlockPosition(float extra);
    // Hands the particle to one entry of `list`, drawn by probability; refused entries drop out.
    int _addParticleToRandomSpout(ParticleDescription const& particle, std::vector<SpoutConnection> const& list,
                                  int fluidOverride, float drynessOverride);

    // One particle's way through connected spouts. The outermost scope (the
    // spout that hands the particle on from outside, or a y-switch called on
    // its own) starts a new route; the scopes of the spouts it passes on the
    // way join it. A y-switch chooses an outlet once per route.
    class RouteScope {
    public:
        RouteScope();
        ~RouteScope();
        RouteScope(RouteScope const&) = delete;
        RouteScope& operator=(RouteScope const&) = delete;
        // The route now open (0 before the first).
        static uint64_t current();
    };

    // "openspout" 0, "touchspout" 1, "drain" 2, anything else 3 (any case).
    static SpoutType strToSpoutType(std::string const& text);

    Ostra::Vector2 mOffsetToMouth;
    Ostra::Vector2 mOffsetToBlock;
    Ostra::RingBuffer<ParticleDescription> mRecentParticles;  // the three newest emissions
    float mOffsetVariation;
    SpoutType mSpoutType;
    Fluids* mFluids;                    // not owned
    float mExpulsionAngle;              // radians, relative to the world angle
    float mExpulsionAngleVariation;     // radians
    float mParticleSpeed;               // units per second
    float mParticleDryness;             // below 0: each entry's own
    float mSprinklerWidth;              // 0: no sprinkler
    int mSprinklerSteps;
    int mSprinklerIndex;
    bool mLegacySprinkler;
    bool mBlockable;
    bool mBlocked;
    std::deque<QueuedParticle> mParticleQueue;
    int mParticleQueueThreshold;        // -1: arrivals queue at once; below -1 world particles are refused
    std::vector<ParticleDescription> mCaughtParticles;
    std::vector<std::pair<int, float>> mCaughtOverrides;  // fluid (-1 none) and dryness, same order
    float mNotifyCooldown;
    int mRemainingParticles;            // finite steam or water supply left; -1 endless
    int mParticlesPerSecond;
    float mEmitAccumulator;
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;    // SpoutStateNotice*
    Ostra::SharedPtr<Ostra::Callback> mArrivalCallback;  // GoalParticleParameters*
    std::vector<SpoutConnection> mConnections;
    int mValveIndex;                    // foreground sprite turned as a valve; -1 none
    FluidConverter* mConverter;         // not owned
    WaterBalloon* mBalloon;             // not owned
    float mPlayTime;
    bool mInfinite;
    bool mCutHole;
    bool mGoal;
    std::string mGoalPreset;
    bool mIsQuorrelous;
    int mQuorrelShapeIndex;
    int mQuorrelCount;
    bool mQuorrelTriggered;
    float mQuorrelTimer;

protected:
    // Seams for tests: sounds, music, the hidden level and the ground.
    virtual void _playSound(int group);
    virtual void _stopMusic();
    virtual void _startHiddenLevel();
    // The grid material at a world point (the edge cell's beyond the grid); 0 (empty) without a world.
    virtual int _materialAt(Ostra::Vector2 const& point);

private:
    // Whether `to` is `from` or lies downstream of it through y-switches only
    // (the spouts that pass a particle on at once).
    static bool _reachesThroughYSwitches(Spout const* from, Spout const* to);
    bool _timerOn() const;
    bool _updateBlocked();
    // Emits the queue front; false when the fluids refused the particle.
    bool _emitOne(float dt);
    // Uses up the queue front (an endless supply keeps it).
    void _popFront();
    void _pushApartRecent(Ostra::Vector2 const& point);
    // The particle's current stamp and dryness; stamp 0 for a free slot or a bad handle.
    int _stampOf(ParticleDescription const& particle) const;
    float _drynessOf(ParticleDescription const& particle) const;
    void _notify(Ostra::Vector2 const& position, int fluid);
    Ostra::Vector2 _intakePoint();
    Ostra::Vector2 _pointAlongMouth(Ostra::Vector2 const& offset, float extra);
    void _updateValve(float dt);
    bool _validForegroundSprite(int index) const;
};

}  // namespace Kessel
