// The spout of the earlier game: supply queue, emission at the mouth, the
// block test, intakes passing particles on by probability, caught particles,
// the valve, touch spouts and the hidden trigger.
#include "earlier_game/objects/KesselSpout.h"

#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/objects/KesselWaterBalloon.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
float const kDegreesToRadians = 0.017453292f;
float const kPi = 3.14159265f;
int const kTouchDownGroup = 90;
int const kTouchUpGroup = 91;
int const kHiddenTriggerGroup = 290;
// Each pass roughly doubles a particle's distance from the new point, so a near one may need
// several. Three passes take a distance s to about 8s + 0.007.
int const kPushApartPasses = 3;
char const* const kHiddenLevel = "/Levels/_kip_test_3_quorrel";

// Turns v by angle in radians: (1, 0) turned by a quarter turn becomes (0, 1).
Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// Fluid numbers index the FluidDescriptions table, so a number from content or from a converter
// has to pass this test first.
bool isFluid(int fluid) { return fluid >= 0 && fluid < KesselConstants::NUM_FLUID_TYPES; }

// A fraction of [0, 1) from one draw of the simulation stream, negated when a second draw says so.
float signedRandomFraction()
{
    float const u = float(simRand()) * 4.656612873e-10f;  // 2^-31
    // The remainders 0 to 49 negate, which is half of the hundred. Each call takes two draws, so
    // adding or dropping a call shifts every later result of the simulation stream.
    return (simRand() % 100) <= 49 ? -u : u;
}

}  // namespace

// Several defaults of -1 switch a feature off: no dryness of the spout's own, no queue threshold
// and so no catching, and no valve sprite. The ring of recent particles holds the last three
// emitted.
Spout::Spout(Vector2 position, float angle, Vector2 scale, Fluids* fluids, SpoutType type)
    : InteractiveObject(position, angle, scale, true, false),
      mOffsetToMouth(0.0f, 0.0f),
      mOffsetToBlock(0.0f, 0.0f),
      mRecentParticles(3),
      mOffsetVariation(0.0f),
      mSpoutType(type),
      mFluids(fluids),
      mExpulsionAngle(0.0f),
      mExpulsionAngleVariation(0.0f),
      mParticleSpeed(1.0f),
      mParticleDryness(-1.0f),
      mSprinklerWidth(0.0f),
      mSprinklerSteps(5),
      mSprinklerIndex(0),
      mLegacySprinkler(false),
      mBlockable(false),
      mBlocked(false),
      mParticleQueueThreshold(-1),
      mNotifyCooldown(0.0f),
      mRemainingParticles(0),
      mParticlesPerSecond(1),
      mEmitAccumulator(0.0f),
      mValveIndex(-1),
      mConverter(nullptr),
      mBalloon(nullptr),
      mPlayTime(0.0f),
      mInfinite(false),
      mCutHole(true),
      mGoal(false),
      mIsQuorrelous(false),
      mQuorrelShapeIndex(-1),
      mQuorrelCount(0),
      mQuorrelTriggered(false),
      mQuorrelTimer(0.0f)
{
    mObjectType = OT_SPOUT;
}

Spout::~Spout()
{
    // The balloon outlives its spout when it was made first; it must not reach back.
    if (mBalloon != nullptr && mBalloon->mSpout == this) {
        // The balloon's link is cleared just when it still points here; one that has since moved
        // to another spout keeps its new link.
        mBalloon->mSpout = nullptr;
    }
}

// Upper and lower case are treated alike. Text that matches none of the three names, an empty one
// included, gives an intake.
Spout::SpoutType Spout::strToSpoutType(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    if (lower == "openspout") {
        return SPOUT_OPEN;
    }
    if (lower == "touchspout") {
        return SPOUT_TOUCH;
    }
    if (lower == "drain") {
        return SPOUT_DRAIN;
    }
    return SPOUT_INTAKE;
}

// --- Seams ---------------------------------------------------------------------------------

void Spout::_playSound(int group)
{
    // Without a sound manager the spout simply stays silent, so its logic can run with no sound
    // set up.
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundFromGroup(group, 1.0f, 1.0f);
    }
}

void Spout::_stopMusic()
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->stopMusic();
    }
}

void Spout::_startHiddenLevel() { GameSettings::goPlayLevel(kHiddenLevel, -1, std::vector<int>()); }

int Spout::_materialAt(Vector2 const& point)
{
    // Beyond the level's edge the world answers with the edge cell's ground.
    return mWorld == nullptr ? int(KesselConstants::MT_EMPTY) : mWorld->getMaterialForPosition(point);
}

// --- Properties ----------------------------------------------------------------------------

void Spout::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    if (list.keyExists("SpoutType")) {
        mSpoutType = strToSpoutType(list["SpoutType"].asString());
        // A touch spout starts off and waits for a finger; the other types start on and ignore
        // touches. The key being absent leaves the constructor's choice in place.
        mOn = mSpoutType != SPOUT_TOUCH;
        mInteractive = mSpoutType == SPOUT_TOUCH;
    }
    // The variable is shared by two reads, but each conversion sits inside its own test, so a
    // degree value left from the first key cannot leak into the second. 90 degrees becomes about
    // 1.5708.
    float degrees = 0.0f;
    if (readFloatProperty(list, "ExpulsionAngle", degrees, "Spout")) {
        mExpulsionAngle = degrees * kDegreesToRadians;
    }
    if (readFloatProperty(list, "ExpulsionAngleVariation", degrees, "Spout")) {
        mExpulsionAngleVariation = degrees * kDegreesToRadians;
    }
    readFloatProperty(list, "ParticleSpeed", mParticleSpeed, "Spout");
    readVectorProperty(list, "OffsetToMouth", mOffsetToMouth, "Spout");
    readVectorProperty(list, "OffsetToBlock", mOffsetToBlock, "Spout");
    readFloatProperty(list, "SprinklerWidth", mSprinklerWidth, "Spout");
    if (list.keyExists("SprinklerSteps")) {
        int const steps = list["SprinklerSteps"].asInt();
        if (steps >= 2) {
            mSprinklerSteps = steps;
            // The position in the sweep must stay below the new step count: index 4 of 5 becomes 1
            // when the count drops to 3.
            mSprinklerIndex %= steps;
        } else {
            // One step would divide the sweep by zero; a sweep needs two ends.
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Spout: SprinklerSteps %d ignored\n", steps);
        }
    }
    readFlagProperty(list, "LegacySprinkler", mLegacySprinkler);
    readFloatProperty(list, "OffsetVariation", mOffsetVariation, "Spout");
    if (list.keyExists("NoCutHole")) {
        mCutHole = list["NoCutHole"].asInt() == 0;
    }
    // This has to be read before the supply below, because setInfiniteParticles copies
    // mParticleDryness into the endless entry.
    readFloatProperty(list, "ParticleDryness", mParticleDryness, "Spout");
    if (list.keyExists("FluidType")) {
        std::string const name = list["FluidType"].asString();
        int const fluid = KesselConstants::stringToFluidType(name);
        // A missing count and an explicit -1 mean the same thing, an endless supply.
        int const count = list.keyExists("NumberParticles") ? list["NumberParticles"].asInt() : -1;
        // A supply given again (the level entry after the definition's
        // defaults) replaces the one before, as every other key does: queued
        // on top of it, the spout would pour both while mRemainingParticles
        // counted only the last.
        mInfinite = false;
        mParticleQueue.clear();
        if (count != -1) {
            // Other negative counts become 0 and large ones stop at kMaxQueuedParticles, so
            // content cannot grow the queue without bound.
            int const queued = std::max(0, std::min(count, kMaxQueuedParticles));
            // Stamp 0 marks a description that stands for no live particle. It therefore passes
            // the catching branch of addParticles and gets dryness 0.
            addParticles(ParticleDescription{fluid, 0, 0}, queued, PORT_NONE, -1, 0.0f);
        } else {
            setInfiniteParticles(fluid, true);
        }
        if (fluid == KesselConstants::FT_STEAM || fluid == KesselConstants::FT_WATER) {
            // The counter uses -1 for endless, and otherwise the same clamped count that was
            // offered to the queue.
            mRemainingParticles = count == -1 ? -1 : std::max(0, std::min(count, kMaxQueuedParticles));
        } else {
            mRemainingParticles = 0;  // no steam or water supply any more
        }
    }
    readIntProperty(list, "ParticleQueueThreshold", mParticleQueueThreshold);
    readIntProperty(list, "ParticlesPerSecond", mParticlesPerSecond);
    if (list.keyExists("Goal") && list["Goal"].asInt() != 0) {
        // The flag can be set but not cleared here: a level entry with Goal 0 leaves a goal from
        // the definition in force.
        mGoal = true;
        if (list.keyExists("GoalPreset")) {
            mGoalPreset = list["GoalPreset"].asString();
            if (mGoalPreset == "Grumbo") {
                // The definition may list fewer than two foreground sprites; the lookup then gives
                // null and there is nothing to hide.
                if (Ostra::Sprite* hidden = foregroundSprite(*this, 1, "hidden by GoalPreset Grumbo")) {
                    hidden->visible = false;
                }
            }
        }
    }
    if (list.keyExists("Blockable")) {
        mBlockable = list["Blockable"].asInt() == 1;
    }
    readIntProperty(list, "ValveIndex", mValveIndex);
    if (list.keyExists("IsQuorrelous")) {
        mIsQuorrelous = list["IsQuorrelous"].asInt() == 1;
    }
    readIntProperty(list, "QuorrelShapeIndex", mQuorrelShapeIndex);
}

void Spout::_initFinished()
{
    if (!mTimers.empty() && mSpoutType != SPOUT_TOUCH) {
        // The first timer decides the starting state. A touch spout is left out because its state
        // belongs to the finger.
        mOn = mTimers[0].on;
    }
    // The sign is tested before the conversion to size_t, where -2 would turn into a huge index. A
    // bad index is reset to -1 so that it is logged once and the valve is then left alone.
    if (mValveIndex != -1 && (mValveIndex < 0 || foregroundSprite(*this, size_t(mValveIndex), "valve") == nullptr)) {
        mValveIndex = -1;
    }
}

// --- Supply --------------------------------------------------------------------------------

void Spout::setInfiniteParticles(int fluid, bool infinite)
{
    mInfinite = infinite;
    // The old supply goes in both cases: endless starts afresh with its one entry, and not endless
    // leaves the queue empty.
    mParticleQueue.clear();
    if (infinite) {
        // One entry is enough, because _popFront leaves the queue alone while mInfinite is set and
        // each emission reads the same front. The default dryness of -1 is stored as 0.
        mParticleQueue.push_back(QueuedParticle{fluid, std::max(0.0f, mParticleDryness)});
    }
}

void Spout::addConnectedSpout(Spout* target, float probability, YSwitchPort port)
{
    if (target == nullptr) {
        return;
    }
    // Probabilities are weights that get summed in the lottery of _addParticleToRandomSpout. A NaN
    // or a negative weight would spoil the running sum for the other connections as well.
    if (!std::isfinite(probability) || probability < 0.0f) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Spout %s: connection probability %f taken as 0\n",
                              mFileName.c_str(), double(probability));
        probability = 0.0f;
    }
    // The new link runs from this spout to the target, so it closes a loop exactly when the target
    // can already reach this spout. Connecting a y-switch to itself counts too. The connection is
    // still added after the warning.
    if (mSpoutType == SPOUT_YSWITCH && target->mSpoutType == SPOUT_YSWITCH && _reachesThroughYSwitches(target, this)) {
        // Y-switches pass a particle on within the call that hands it to them;
        // a particle that comes round the loop again is refused (YSwitch::addParticles).
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "Spout %s: connection to %s closes a loop of y-switches; particles coming round it "
                              "are refused\n",
                              getName(), target->getName());
    }
    mConnections.push_back(SpoutConnection{target, probability, port});
    // With the endless flag gone, update lets a touch spout pour without a finger on it. The fluid
    // passed here has no effect, since no entry is made when the flag is false.
    if (target->mSpoutType == SPOUT_TOUCH) {
        // A fed touch spout pours what it receives instead of its own supply.
        target->setInfiniteParticles(KesselConstants::FT_WATER, false);
    }
}

// Walks the connections with an explicit stack. The goal is tested before the type, so it is
// recognised whatever its type, while any other spout that is not a y-switch ends its branch. The
// seen list stops the walk from circling in loops that already exist.
bool Spout::_reachesThroughYSwitches(Spout const* from, Spout const* to)
{
    std::vector<Spout const*> seen;
    std::vector<Spout const*> open{from};
    while (!open.empty()) {
        Spout const* at = open.back();
        open.pop_back();
        if (at == to) {
            return true;
        }
        if (at->mSpoutType != SPOUT_YSWITCH || std::find(seen.begin(), seen.end(), at) != seen.end()) {
            continue;
        }
        seen.push_back(at);
        for (SpoutConnection const& next : at->mConnections) {
            if (next.spout != nullptr) {
                open.push_back(next.spout);
            }
        }
    }
    return false;
}

// Gives the stamp of whatever now lives in the particle's slot; comparing it with the stamp in the
// description shows whether the slot still holds the same particle.
int Spout::_stampOf(ParticleDescription const& particle) const
{
    return mFluids == nullptr ? 0 : mFluids->particleStamp(particle.fluid, particle.index);
}

float Spout::_drynessOf(ParticleDescription const& particle) const
{
    // A made-up description (stamp 0, a counted supply) or a stale one names
    // no particle of its own: the slot's present tenant is a stranger.
    if (particle.stamp == 0 || _stampOf(particle) != particle.stamp) {
        return 0.0f;
    }
    // mFluids cannot be null here: without it _stampOf gives 0, which differs from the nonzero
    // stamp, and the test above has already returned.
    return particleDryness(mFluids->getParticlesForFluid(particle.fluid)->mParticles[size_t(particle.index)]);
}

// Takes particles handed over by a connection or by the supply in the properties. The answer tells
// the giver what to do: refused means try elsewhere, caught means the particle stays in the fluids
// for now, queued means this spout has accounted for it.
int Spout::addParticles(ParticleDescription const& particle, int count, YSwitchPort, int fluidOverride,
                        float drynessOverride)
{
    if (!mOn) {
        return ARRIVAL_REFUSED;
    }
    // With a threshold, live particles are noted and not queued at once. The test looks at the
    // queue alone, so more may be caught than will fit: with threshold 5 and 4 queued, ten can be
    // caught and pickFinalParticles then draws one.
    if (mParticleQueueThreshold != -1 && particle.stamp >= 1) {
        if (int(mParticleQueue.size()) >= mParticleQueueThreshold) {
            return ARRIVAL_REFUSED;
        }
        mCaughtParticles.push_back(particle);
        // The two lists run in parallel: the same index belongs to the same particle, so they must
        // grow, shrink and clear together.
        mCaughtOverrides.emplace_back(fluidOverride, drynessOverride);
        return ARRIVAL_CAUGHT;
    }
    // The listener sees the fluid after any override and may change the count. Setting it to 0
    // refuses the arrival before the supply is touched.
    if (mArrivalCallback.get() != nullptr) {
        GoalParticleParameters arrival{this, fluidOverride != -1 ? fluidOverride : particle.fluid, count};
        mArrivalCallback->invoke(&arrival);
        count = arrival.count;
        if (count == 0) {
            return ARRIVAL_REFUSED;
        }
    }
    if (mInfinite) {
        // An arrival ends an endless supply.
        mInfinite = false;
        mParticleQueue.clear();
    }
    QueuedParticle entry{particle.fluid, 0.0f};
    if (fluidOverride != -1) {
        entry = QueuedParticle{fluidOverride, drynessOverride};
    } else {
        entry.dryness = _drynessOf(particle);
    }
    // The queue stops at kMaxQueuedParticles and the surplus is dropped. The answer is still
    // queued, so a giver treats the particle as taken.
    int const room = std::max(0, kMaxQueuedParticles - int(mParticleQueue.size()));
    mParticleQueue.insert(mParticleQueue.end(), size_t(std::max(0, std::min(count, room))), entry);
    return ARRIVAL_QUEUED;
}

// Settles the catches gathered since the last call: draws at random until the threshold is reached
// or no catch is left. The particles drawn are queued and listed in removals; this method does not
// take them out of the fluids itself.
void Spout::pickFinalParticles(Fluids* fluids, std::vector<ParticleDescription>* removals)
{
    if (mParticleQueueThreshold == -1) {
        return;
    }
    int room = mParticleQueueThreshold - int(mParticleQueue.size());
    while (room >= 1 && !mCaughtParticles.empty()) {
        // Drawing by lot and not in order of arrival gives each remaining catch the same chance
        // whatever the collision order. The entry is erased at once, so it cannot be drawn twice.
        size_t const i = size_t(simRand()) % mCaughtParticles.size();
        ParticleDescription const caught = mCaughtParticles[i];
        std::pair<int, float> const overrides = mCaughtOverrides[i];
        mCaughtParticles.erase(mCaughtParticles.begin() + long(i));
        mCaughtOverrides.erase(mCaughtOverrides.begin() + long(i));
        // The fluids may have changed since the catch, so the slot must still carry the same
        // stamp. A stale catch is skipped without using up room.
        int const stamp = fluids == nullptr ? 0 : fluids->particleStamp(caught.fluid, caught.index);
        if (stamp == 0 || stamp != caught.stamp) {
            continue;  // freed or reused since the catch
        }
        QueuedParticle entry{caught.fluid, 0.0f};
        if (overrides.first != -1) {
            entry = QueuedParticle{overrides.first, overrides.second};
        } else {
            entry.dryness = particleDryness(fluids->getParticlesForFluid(caught.fluid)->mParticles[size_t(caught.index)]);
        }
        mParticleQueue.push_back(entry);
        if (removals != nullptr) {
            removals->push_back(caught);
        }
        --room;
    }
    // Catches that were not drawn are forgotten but stay in the fluids; they have to collide again
    // to get another chance.
    mCaughtParticles.clear();
    mCaughtOverrides.clear();
}

// --- Passing particles on ------------------------------------------------------------------

Vector2 Spout::_intakePoint()
{
    float const a = getLocalAngle();
    // At angle 0 this is the spout's position moved by (0, -scale Y); the direction turns with the
    // spout.
    return getWorldPosition() + Vector2(std::sin(a), -std::cos(a)) * getLocalScale().Y;
}

void Spout::_notify(Vector2 const& position, int fluid)
{
    // Y-switches pass particles on without reporting, so one hand-over through several of them
    // gives no chain of notices.
    if (mStateCallback.get() == nullptr || mSpoutType == SPOUT_YSWITCH) {
        return;
    }
    // The notice lives on the stack, so a listener must not keep the pointer. Its last field says
    // whether the spout has put a particle into the fluids within the last kPlayLength.
    SpoutStateNotice notice{this, 1, position, fluid, mMute, mConverter, hasVacuumShape(), mPlayTime > 0.0f};
    mStateCallback->invoke(&notice);
}

namespace {

// Routes run on the world's thread, one particle at a time.
int sRouteDepth = 0;
// Grows by one for each outermost route and stays the same during nested hand-overs, so a receiver
// can tell whether it is still handling the same particle.
uint64_t sRoute = 0;

}  // namespace

Spout::RouteScope::RouteScope()
{
    // The scope that finds depth 0 opens a new route; scopes nested inside it raise the depth and
    // keep the number.
    if (sRouteDepth++ == 0) {
        ++sRoute;
    }
}

// Lowering the depth in the destructor keeps the count balanced on each of the lottery's early
// returns.
Spout::RouteScope::~RouteScope() { --sRouteDepth; }

uint64_t Spout::RouteScope::current() { return sRoute; }

// Weighted lottery among the connections, drawn again without those that refuse. With weights 1
// and 3 the sum is 4: a draw of 2000 gives threshold 0.8 and picks the first, while 5000 gives 2
// and picks the second.
int Spout::_addParticleToRandomSpout(ParticleDescription const& particle, std::vector<SpoutConnection> const& list,
                                     int fluidOverride, float drynessOverride)
{
    RouteScope const route;
    std::vector<bool> active(list.size(), true);
    for (;;) {
        float sum = 0.0f;
        for (size_t k = 0; k < list.size(); ++k) {
            if (active[k]) {
                sum += list[k].probability;
            }
        }
        float const threshold = sum * 0.0001f * float(simRand() % 10001);
        int chosen = -1;
        float running = 0.0f;
        for (size_t k = 0; k < list.size(); ++k) {
            if (!active[k]) {
                continue;
            }
            running += list[k].probability;
            // A connection of weight 0 must be excluded by name, since a threshold of 0 would
            // otherwise pick it when it stands first.
            if (list[k].probability != 0.0f && running >= threshold) {
                chosen = int(k);
                break;
            }
        }
        // Reached when the list is empty, when every connection has refused, or when those left
        // have weight 0.
        if (chosen < 0) {
            return ARRIVAL_REFUSED;
        }
        SpoutConnection const& entry = list[size_t(chosen)];
        int const answer = entry.spout == nullptr
                               ? int(ARRIVAL_REFUSED)
                               : entry.spout->addParticles(particle, 1, entry.port, fluidOverride, drynessOverride);
        if (answer == ARRIVAL_REFUSED) {
            // Each refusal retires one connection, so the loop ends after at most one round per
            // entry. The next round sums the weights anew and takes another random draw.
            active[size_t(chosen)] = false;
            continue;
        }
        if (answer == ARRIVAL_CAUGHT) {
            // A caught particle stays in the fluids and may hit the intake again at the next step,
            // so its notices are held to one per 0.1 seconds. A queued one is reported each time.
            if (mSpoutType != SPOUT_YSWITCH && mNotifyCooldown <= 0.0f && mStateCallback.get() != nullptr) {
                mNotifyCooldown = 0.1f;
                _notify(_intakePoint(), -1);
            }
            return ARRIVAL_CAUGHT;
        }
        _notify(_intakePoint(), -1);
        return ARRIVAL_QUEUED;
    }
}

void Spout::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    // In this mode the normal intake and drain handling is skipped. The chosen shape sets off the
    // sound once and leaves the particle alone; other shapes swallow the particle, and the first
    // one swallowed starts the countdown in update.
    if (mIsQuorrelous) {
        if (shape == mQuorrelShapeIndex) {
            if (!mQuorrelTriggered) {
                mQuorrelTriggered = true;
                _stopMusic();
                _playSound(kHiddenTriggerGroup);
            }
        } else {
            ++mQuorrelCount;
            remove = true;
        }
        return;
    }
    // Hits on the vacuum shape go to the base handling even on an intake or a drain, so they are
    // not taken as arrivals.
    bool const vacuumShape = hasVacuumShape() && shape == mVacuumShape;
    if (mOn && !vacuumShape) {
        if (mSpoutType == SPOUT_INTAKE && !mBlocked) {
            // A converter on the intake changes what travels on.
            std::pair<int, float> const fluid =
                mConverter != nullptr ? mConverter->currentFluid() : std::pair<int, float>(-1, 0.0f);
            // A particle is removed when the receiver has queued it. A caught one must stay until
            // pickFinalParticles has drawn, and a refused one simply stays.
            remove = _addParticleToRandomSpout(particle, mConnections, fluid.first, fluid.second) == ARRIVAL_QUEUED;
            return;
        }
        if (mSpoutType == SPOUT_DRAIN) {
            remove = true;
            return;
        }
    }
    _handleCollision(fluids, particle, shape);
}

// --- Update --------------------------------------------------------------------------------

bool Spout::_timerOn() const
{
    if (mTimers.empty()) {
        return true;
    }
    // The clamp and the remainder keep the index valid whatever mTimerIndex holds; the list is
    // known to be non-empty here.
    size_t const index = size_t(std::max(0, mTimerIndex)) % mTimers.size();
    return mTimers[index].on;
}

bool Spout::_validForegroundSprite(int index) const
{
    return index >= 0 && size_t(index) < mForegroundSprites.size() && mForegroundSprites[size_t(index)].sprite != nullptr;
}

// Scales the offset, turns it with the spout, then goes on by extra in the same direction.
// Unturned and unscaled, offset (0, 2) with extra 0.5 ends 2.5 from the position.
Vector2 Spout::_pointAlongMouth(Vector2 const& offset, float extra)
{
    Vector2 const scale = getWorldScale();
    Vector2 const v = rotate(Vector2(offset.X * scale.X, offset.Y * scale.Y), getWorldAngle());
    float const length = std::sqrt(v.X * v.X + v.Y * v.Y);
    // An offset of almost no length has no direction to extend along, and dividing by its length
    // would blow up.
    Vector2 const push = length > 1e-8f ? v * (extra / length) : v * extra;
    return getWorldPosition() + v + push;
}

Vector2 Spout::getWorldMouthPosition(float extra) { return _pointAlongMouth(mOffsetToMouth, extra); }

// mOffsetToBlock is measured from the mouth and not from the spout's position, so moving the mouth
// moves the block test along with it.
Vector2 Spout::getWorldBlockPosition(float extra) { return _pointAlongMouth(mOffsetToMouth + mOffsetToBlock, extra); }

// Samples the block point and its eight neighbours one cell apart; one of them with ground is
// enough. Around (10, 10) with cells 2 wide and high, the samples lie at 8, 10 and 12 on each
// axis. Room markers count as empty.
bool Spout::_updateBlocked()
{
    mBlocked = false;
    if (mWorld == nullptr || mWorld->mGrid == nullptr) {
        return false;
    }
    Vector2 const b = getWorldBlockPosition(0.0f);
    float const w = mWorld->mGrid->cellWidth;
    float const h = mWorld->mGrid->cellHeight;
    for (int r = -1; r <= 1; ++r) {
        for (int c = -1; c <= 1; ++c) {
            int const material = _materialAt(b + Vector2(float(c) * w, float(r) * h));
            if (material != KesselConstants::MT_EMPTY && material != KesselConstants::MT_ROOM_MARKER) {
                mBlocked = true;
                return true;
            }
        }
    }
    return false;
}

void Spout::update(float dt)
{
    InteractiveObject::update(dt);
    mNotifyCooldown = std::max(0.0f, mNotifyCooldown - dt);
    // An open spout takes its on state from the timer, which also decides whether it accepts
    // arrivals. Other types keep mOn, and the timer gates just their pouring further down.
    if (mSpoutType == SPOUT_OPEN && !mTimers.empty()) {
        mOn = _timerOn();
    }
    mPlayTime = std::max(0.0f, mPlayTime - dt);

    if (mQuorrelCount >= 1) {
        mQuorrelTimer += dt;
        if (mQuorrelTimer >= kHiddenLevelDelay) {
            // Floats of this size are 1 apart, so adding an ordinary frame's dt does not move the
            // timer at all.
            mQuorrelTimer = -1e7f;  // never again
            _startHiddenLevel();
        }
    }

    // The block test runs before the emission below, so ground that appears at the mouth stops the
    // stream in the same update.
    if (mBlockable && (mSpoutType == SPOUT_OPEN || mSpoutType == SPOUT_TOUCH)) {
        _updateBlocked();
    }

    // A touch spout with an endless supply needs the finger; one without, such as a fed one, pours
    // whatever its queue holds.
    bool const pours = mOn || (mSpoutType == SPOUT_TOUCH && !mInfinite);
    if (pours && !mBlocked && _timerOn()) {
        // Fractions carry over between updates. At 50 per second and a dt of 1/60 each update adds
        // about 0.83: the first emits nothing, the second reaches 1.67, emits one and keeps 0.67.
        mEmitAccumulator += float(mParticlesPerSecond) * dt;
        int const n = int(mEmitAccumulator);
        // The whole part is spent even if the queue runs dry, so an empty spout does not save up a
        // burst for its next arrival.
        mEmitAccumulator -= float(n);
        for (int k = 0; k < n && !mParticleQueue.empty() && mSpoutType != SPOUT_INTAKE; ++k) {
            if (!_emitOne(dt)) {
                break;
            }
        }
    }
    _updateValve(dt);
}

void Spout::_updateValve(float dt)
{
    if (!_validForegroundSprite(mValveIndex)) {
        return;
    }
    Ostra::Sprite* valve = mForegroundSprites[size_t(mValveIndex)].sprite;
    // The valve turns half a circle in one second, towards pi when on and back to 0 when off. The
    // min and max stop it at the target: from 3.10 a step of 0.052 would overshoot and ends on pi.
    float const target = mOn ? kPi : 0.0f;
    float const angle = valve->getLocalAngle();
    float const step = kPi * dt;
    float next = angle < target ? std::min(target, angle + step) : std::max(target, angle - step);
    valve->setLocalAngle(next);
}

// Clears the place where the next particle will appear by moving the last few emitted ones away
// from it, so that the new one does not start on top of them.
void Spout::_pushApartRecent(Vector2 const& point)
{
    if (mFluids == nullptr) {
        return;
    }
    for (int pass = 0; pass < kPushApartPasses; ++pass) {
        bool any = false;
        for (int age = 0; age < mRecentParticles.getCount(); ++age) {
            ParticleDescription const& recent = mRecentParticles[age];
            Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(recent.fluid);
            // The ring remembers slots from earlier updates, and the set may have changed since,
            // so the index is checked again before use.
            if (set == nullptr || recent.index < 0 || size_t(recent.index) >= set->mParticles.size()) {
                continue;
            }
            // The slot is pushed whatever lives in it now: it sits where the stream starts.
            Ostra::FluidParticle& p = set->mParticles[size_t(recent.index)];
            Vector2 const d = point - p.mPosition;
            float const d2 = d.X * d.X + d.Y * d.Y;
            if (d2 >= KesselConstants::H_DISTANCE_SQR) {
                continue;
            }
            any = true;
            if (d2 <= 0.0f) {
                continue;  // exactly on the new point: no direction to push along
            }
            float const s = Fluids::fastSqrt(d2);
            Vector2 const u = d * Fluids::fastInverseSqrt(d2);
            // The particle moves away from the point by its present distance plus 0.001, so 0.01
            // becomes about 0.021. It may still be too near, hence the next pass.
            Vector2 const move = u * -(s + 0.001f);
            p.mPosition += move;
            // Both positions move by the same amount, so their difference, which carries the
            // particle's motion, is unchanged and the push adds no speed.
            p.mOldPosition += move;
        }
        if (!any) {
            break;
        }
    }
}

// Sends out the front entry; the queue must not be empty. False means that nothing entered the
// fluids and the entry is still queued, so the caller stops and a later update tries again.
bool Spout::_emitOne(float dt)
{
    QueuedParticle& front = mParticleQueue.front();
    float const phi = getWorldAngle();
    Vector2 const scale = getWorldScale();
    Vector2 const mouth = rotate(Vector2(mOffsetToMouth.X * scale.X, mOffsetToMouth.Y * scale.Y), phi);
    Vector2 const world = getWorldPosition();
    // The converter decides the fluid at the moment of emission; the entry keeps its own fluid.
    int fluid = front.fluid;
    if (mConverter != nullptr) {
        std::pair<int, float> const current = mConverter->currentFluid();
        fluid = current.first;
        // The dryness is written into the entry itself, where the balloon branch and the emission
        // below pick it up.
        front.dryness = current.second;
    }
    if (mBalloon != nullptr) {
        // A hanging balloon swallows the stream: nothing enters the fluids.
        float const dryness = front.dryness;
        _notify(world + mouth, fluid);
        // front refers into the queue and may be gone after this call, which is why the dryness
        // was copied first.
        _popFront();
        mBalloon->addFluidParticles(fluid, dryness, 1);
        return true;
    }

    float jitter = 0.0f;
    // No draw is made when the variation is 0, so a spout without jitter leaves the simulation
    // stream untouched.
    if (mExpulsionAngleVariation != 0.0f) {
        jitter = mExpulsionAngleVariation * signedRandomFraction();
    }
    float const theta = phi + mExpulsionAngle;
    // The jitter turns the particle's motion and not the line across the mouth, which keeps using
    // theta.
    float const thetaParticle = theta + jitter;
    float offset = 0.0f;
    if (mOffsetVariation != 0.0f) {
        offset = mOffsetVariation * signedRandomFraction();
    }
    if (mSprinklerWidth != 0.0f) {
        // The sweep replaces the random offset. Width 4 with 5 steps gives -2, -1, 0, 1, 2; the
        // legacy divisor is one larger and gives -2, -1.2, -0.4, 0.4, 1.2, stopping short of the
        // far end. With at least two steps the divisor cannot be 0.
        float const divisor = float(mLegacySprinkler ? mSprinklerSteps : mSprinklerSteps - 1);
        offset = mSprinklerWidth * (float(mSprinklerIndex) / divisor - 0.5f);
        mSprinklerIndex = (mSprinklerIndex + 1) % mSprinklerSteps;
    }
    // The offset runs at right angles to the expulsion direction: for theta 0 the stream leaves
    // along X and is spread along Y.
    Vector2 const position = world + mouth + Vector2(-std::sin(theta), std::cos(theta)) * offset;
    _pushApartRecent(position);

    if (mFluids == nullptr || !isFluid(fluid)) {
        return false;
    }
    // The start speed is expressed through the old position: at speed 3 and a dt of 0.02 the
    // particle is placed as if it had been 0.06 further back one step ago.
    Vector2 const previous =
        position - Vector2(std::cos(thetaParticle), std::sin(thetaParticle)) * (mParticleSpeed * dt);
    // A dryness set on the spout, 0 included, overrides the entry's own, even one that came from a
    // converter.
    float const dryness = mParticleDryness >= 0.0f ? mParticleDryness : front.dryness;
    KesselConstants::FluidDescription const& description = KesselConstants::FluidDescriptions[fluid];
    int const index = mFluids->addParticle(fluid, description.particleMass, position, previous,
                                           description.initialHeat, dryness);
    if (index < 0) {
        return false;
    }
    mRecentParticles.push(ParticleDescription{fluid, index, mFluids->particleStamp(fluid, index)});
    // The notice goes out before mPlayTime is renewed, so the first particle after a pause is
    // reported as not yet playing and a listener can tell the start of a stream.
    _notify(world + mouth, fluid);
    mPlayTime = kPlayLength;

    _popFront();
    return true;
}

void Spout::_popFront()
{
    if (!mInfinite && !mParticleQueue.empty()) {
        // The entry's own fluid decides, so water that a converter turned into something else
        // still counts as water used up. The test must come before the pop, while the entry
        // exists.
        if (mParticleQueue.front().fluid == KesselConstants::FT_WATER) {
            --mRemainingParticles;
        }
        mParticleQueue.pop_front();
    }
}

// --- Touch and drawing ---------------------------------------------------------------------

void Spout::handleTouchDown(Vector2 const&)
{
    if (mSpoutType != SPOUT_YSWITCH) {
        _playSound(kTouchDownGroup);
    }
    // Touch just sets the state; the pouring itself happens in update, at the usual rate.
    mOn = true;
}

void Spout::handleTouchMoved(Vector2 const&, Vector2 const&) {}

void Spout::handleTouchUp(Vector2 const&)
{
    if (mSpoutType != SPOUT_YSWITCH) {
        _playSound(kTouchUpGroup);
    }
    mOn = false;
}

void Spout::draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    // Until the trigger fires, a flat coloured quad stands in for the sprites. It is shifted left
    // by 3.5, half of its width of 7.
    if (mIsQuorrelous && !mQuorrelTriggered) {
        Vector2 const at = getLocalPosition();
        Ostra::QuadHelper::drawQuadColored(Vector2(at.X - 3.5f, at.Y), 0.0f, Vector2(7.0f, 5.0f),
                                           Ostra::Color(120, 110, 169, 255));
        return;
    }
    InteractiveObject::draw(batch, debug, lineWidth);
}

}  // namespace Kessel
