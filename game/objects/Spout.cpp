// The spout: its queue, emission at the mouth, drains passing particles on,
// the speckotron, the valve and the touch spout.
#include "game/objects/Spout.h"

#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/PercentRanges.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/World.h"

#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// Runs a particle source or sink: setProperties() configures it and fills the queue,
// addParticles() and setInfiniteParticles() feed it, and update() takes entries off at
// mParticlesPerSecond and turns them into fluid particles at the mouth or into fill for a water
// balloon. A linked drain works the other way round: particleHasCollided() offers an arriving
// particle to addParticles() of a connected spout or generator and removes it when that accepts.
// Timers, touches, the burial test and black ooze steer all this through two shared flags, mActive
// and mBlocked. Linked objects are held by plain pointers, so notifyObjectDestroyed() must hear of
// their end before the next update.
char const* const kTag = "Tarrow";
float const kDegreesToRadians = 0.017453292f;
int const kTouchDownGroup = 90;
int const kTouchUpGroup = 91;
int const kFeedGroup = 350;
// Seconds the shooting look lasts after a feed; addParticles() refills the timer and
// _updateSpeckotron() runs it down.
float const kShootTime = 0.5f;
float const kValveOpenAngle = 2.3561945f;  // 3 pi / 4
// At this speed the valve needs half a second between closed and open.
float const kValveSpeed = 4.712389f;       // 3 pi / 2 per second
int const kPushPasses = 3;

Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// 1 / sqrt(x): the magic-constant estimate refined by one Newton step.
float fastInverseSqrt(float x)
{
    // The float's bits are copied with memcpy because reading them through a cast pointer would
    // break the aliasing rules. For x = 0 the result is a huge but finite number, so a zero vector
    // multiplied by it stays zero and does not become NaN.
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

// sqrt(x) by halving the exponent bits' distance from 1.0 (exact at powers of four).
float bitSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int64_t const one = 0x3F800000;
    // For x = 4 the bits are 0x40800000: the distance from 1.0 is 0x01000000, half of it added
    // back gives 0x40000000, which is 2. Between powers of four it is an estimate: x = 2 gives
    // 1.5. The 64-bit type holds the negative distance of an x below 1.
    int32_t const root = static_cast<int32_t>(((int64_t(bits) - one) >> 1) + one);
    float y;
    std::memcpy(&y, &root, sizeof y);
    return y;
}

std::vector<std::string> words(std::string const& text) { return Ostra::StringHelper::split(text, ' '); }

// Fluid numbers index arrays such as the world's flags and the fluid sets, so they pass this range
// check first; it also turns away the -1 that stands for no fluid.
bool isFluid(int fluid) { return fluid >= 0 && fluid < TC::NUM_FLUID_TYPES; }

}  // namespace

// `fluids` is kept as a plain pointer, not owned, and may be null: _emitParticle() then makes no
// particle. The spout counts as an open one until setProperties() reads another type.
Spout::Spout(Vector2 position, float angle, Vector2 scale, Fluids* fluids)
    : InteractiveObject(position, angle, scale, true, false),
      mMouthOffset(0.0f, 0.0f),
      mRecentEmissions(3),
      mOffsetVariation(0.0f),
      mSpoutType(OPEN_SPOUT),
      mFluids(fluids),
      mExpulsionAngle(0.0f),
      mExpulsionAngleVariation(0.0f),
      mParticleSpeed(1.0f),
      mBlocked(false),
      mFluidTemperature(0),
      mParticleQueueThreshold(1000000u),
      mParticlesPerSecond(1),
      mEmissionAccumulator(0.0f),
      mValveIndex(-1),
      mFluidConverter(nullptr),
      mWaterBalloon(nullptr),
      mInfinite(false),
      mCutsHole(true),
      mGoal(false),
      mDrainSpriteIndex(-1),
      mParticleEmitter(nullptr),
      mFeedSoundPlayed(false),
      mShootTimer(0.0f)
{
    mType = KIND_SPOUT;
}

Spout::~Spout()
{
    // The spout owns its emitter. It is taken out of the node tree before the delete, so the
    // parent keeps no pointer to it.
    if (mParticleEmitter != nullptr) {
        if (mParticleEmitter->getParent() != nullptr) {
            mParticleEmitter->getParent()->removeChild(mParticleEmitter);
        }
        delete mParticleEmitter;
        mParticleEmitter = nullptr;
    }
}

void Spout::_playSound(int group, float volume, float pitch)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, volume, pitch);
}

// Sprite indices come from content and may be -1 or too large, so the methods that use one ask
// here first. The sign is tested before the conversion, which would turn -1 into a huge number.
bool Spout::_validSprite(int index) const { return index >= 0 && size_t(index) < mForegroundSprites.size(); }

// Case does not matter. A text that matches none of the four names, a misspelt one included, gives
// LINKED_DRAIN.
int Spout::strToSpoutType(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    if (lower == "openspout") {
        return OPEN_SPOUT;
    }
    if (lower == "touchspout") {
        return TOUCH_SPOUT;
    }
    if (lower == "drain") {
        return DRAIN;
    }
    if (lower == "speckotron") {
        return SPECKOTRON;
    }
    return LINKED_DRAIN;
}

// --- Properties ------------------------------------------------------------------------

void Spout::setProperties(PropertyList const& list)
{
    // A list changes just the properties it names, so this may run more than once, for instance
    // with defaults and then with an object's own values.
    InteractiveObject::setProperties(list);

    // Returns true when the key exists with a finite value. Otherwise `out` keeps what it held, so
    // a bad number in the content leaves the earlier setting in force.
    auto readFloat = [&list](char const* key, float& out) {
        if (!list.keyExists(key)) {
            return false;
        }
        float const value = list[key].asFloat();
        if (!std::isfinite(value)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Spout: property %s is not a number; ignored\n", key);
            return false;
        }
        out = value;
        return true;
    };

    if (list.keyExists("SpoutType")) {
        mSpoutType = strToSpoutType(list["SpoutType"].asString());
        // A touch spout starts shut and is opened by handleTouchDown(); the other types start
        // active and take no touches.
        mInteractive = mSpoutType == TOUCH_SPOUT;
        mActive = mSpoutType != TOUCH_SPOUT;
    }
    float degrees = 0.0f;
    if (readFloat("ExpulsionAngle", degrees)) {
        mExpulsionAngle = degrees * kDegreesToRadians;
    }
    if (readFloat("ExpulsionAngleVariation", degrees)) {
        mExpulsionAngleVariation = degrees * kDegreesToRadians;
    }
    readFloat("ParticleSpeed", mParticleSpeed);
    if (list.keyExists("OffsetToMouth")) {
        Vector2 const offset = list["OffsetToMouth"].asVector2();
        if (std::isfinite(offset.X) && std::isfinite(offset.Y)) {
            mMouthOffset = offset;
        }
    }
    readFloat("OffsetVariation", mOffsetVariation);
    if (list.keyExists("NoCutHole") && list["NoCutHole"].asInt() != 0) {
        mCutsHole = false;
    }
    // Has to be read before FluidType: the temperature is stored with the particles at the moment
    // they are queued. An unknown word keeps the earlier setting.
    if (list.keyExists("FluidTemperature")) {
        std::string const text = Ostra::StringHelper::toLower(list["FluidTemperature"].asString());
        if (text == "hot") {
            mFluidTemperature = 1;
        } else if (text == "cold") {
            mFluidTemperature = 2;
        }
    }
    if (list.keyExists("FluidType")) {
        int const fluid = TC::stringToFluidType(list["FluidType"].asString());
        float const temperature =
            mFluidTemperature == 1 ? TC::TEMP_THRESHOLD : (mFluidTemperature == 2 ? -TC::TEMP_THRESHOLD : 0.0f);
        // A missing NumberParticles counts as -1, an endless supply. With 1 or more, that many are
        // queued; 0 or a number below -1 queues nothing and ends an endless supply set earlier.
        int const count = list.keyExists("NumberParticles") ? list["NumberParticles"].asInt() : -1;
        if (count >= 1) {
            addParticles(fluid, count, temperature);
        } else if (count == -1) {
            setInfiniteParticles(fluid, true, temperature);
        } else if (mInfinite) {
            setInfiniteParticles(fluid, false, temperature);
        }
    }
    // Read after the fluid has been queued, so the threshold in a list does not limit the
    // NumberParticles of the same list.
    if (list.keyExists("ParticleQueueThreshold")) {
        int const threshold = list["ParticleQueueThreshold"].asInt();
        mParticleQueueThreshold = unsigned(threshold);  // -1 wraps round: no limit
    }
    if (list.keyExists("ParticlesPerSecond")) {
        // A negative rate would run the accumulator backwards for ever.
        mParticlesPerSecond = std::max(0, list["ParticlesPerSecond"].asInt());
    }
    if (list.keyExists("Goal")) {
        if (list["Goal"].asInt() != 0) {
            mGoal = true;
        }
        if (list.keyExists("GoalPreset")) {
            mGoalPreset = list["GoalPreset"].asString();
            if (mGoalPreset == "Grumbo" && _validSprite(1)) {
                mForegroundSprites[1].sprite->visible = false;
            }
        }
    }
    if (list.keyExists("ValveIndex")) {
        mValveIndex = list["ValveIndex"].asInt();
    }
    if (list.keyExists("DrainSprite")) {
        mDrainSpriteIndex = list["DrainSprite"].asInt();
        _hookSpriteEvents(mDrainSpriteIndex);
    }
    if (list.keyExists("ParticleEmitter")) {
        if (mParticleEmitter != nullptr) {
            delete mParticleEmitter;  // unlinks itself from this node
        }
        // Used when EmitterAngle is missing or not finite, since readFloat() then leaves it alone.
        float emitterAngle = 180.0f;
        readFloat("EmitterAngle", emitterAngle);
        mParticleEmitter = new Ostra::ParticleEmitter(0);
        mParticleEmitter->loadFromXML(list["ParticleEmitter"].asString(), Ostra::SharedPtr<Ostra::Callback>());
        addChild(mParticleEmitter);
        // The emitter is a child node, so this position and angle are relative to the spout and
        // follow it when it moves or turns.
        mParticleEmitter->setLocalPosition(mMouthOffset);
        mParticleEmitter->setLocalAngle(emitterAngle * kDegreesToRadians);
    }
    if (list.keyExists("AllowedFluids")) {
        mAllowedFluids = Generator::parseFluidList(list["AllowedFluids"].asString());
    }
    if (list.keyExists("BlockedFluids")) {
        mBlockedFluids = Generator::parseFluidList(list["BlockedFluids"].asString());
    }
    if (list.keyExists("SpeckotronSprites")) {
        std::vector<std::string> const indices = words(list["SpeckotronSprites"].asString());
        std::vector<std::string> const idle = words(list.stringForKey("IdleAnimation"));
        std::vector<std::string> const shoot = words(list.stringForKey("ShootAnimation"));
        std::vector<std::string> const broken = words(list.stringForKey("BreakAnimation"));
        mSpeckotronPieces.clear();
        // The four lists are matched by position: the third index takes the third idle, shoot and
        // break names. A shorter name list leaves the remaining names empty. An index that is
        // skipped takes its names with it, so later pieces keep their own.
        for (size_t i = 0; i < indices.size(); ++i) {
            char* end = nullptr;
            long const index = std::strtol(indices[i].c_str(), &end, 0);  // 0x1f and 017 too
            if (end == indices[i].c_str() || index < -1000000L || index > 1000000L) {
                continue;
            }
            mSpeckotronPieces.push_back(SpeckotronPiece{int(index), i < idle.size() ? idle[i] : std::string(),
                                                        i < shoot.size() ? shoot[i] : std::string(),
                                                        i < broken.size() ? broken[i] : std::string()});
            _hookSpriteEvents(int(index));
        }
    }
}

// A sprite that does not exist yet when its index is read (a definition whose
// defaults come before its sprites) stays unhooked.
void Spout::_hookSpriteEvents(int spriteIndex)
{
    if (_validSprite(spriteIndex)) {
        mForegroundSprites[size_t(spriteIndex)].sprite->animationEventCallback =
            Ostra::makeCallback(this, &Spout::_speckotronSpriteCallback);
    }
}

void Spout::_initFinished() {}

// --- Queue and links -------------------------------------------------------------------

bool Spout::addParticles(int fluid, int count, float temperature)
{
    // True means the particles were taken and the caller may remove its own; false leaves them
    // with the caller. particleHasCollided() relies on this.
    if (mDead) {
        return false;
    }
    // The threshold is compared with the queue before the new particles go in, so a batch may
    // overshoot it: with a threshold of 10 and 9 waiting, 50 more are still taken. A speckotron
    // skips these tests and accepts while inactive, blocked or over its threshold.
    if (mSpoutType != SPECKOTRON &&
        (!mActive || mParticleQueue.size() >= size_t(mParticleQueueThreshold) || mBlocked)) {
        return false;
    }
    if (mSpoutType == SPECKOTRON && fluid == TC::FT_BLACK_OOZE) {
        // Starts the break. With mActive off, update() no longer calls _updateSpeckotron(), which
        // would put the idle or shoot animation back; the break animation's event then finishes
        // the job in _speckotronSpriteCallback().
        _breakSpeckotron(false);
        mActive = false;
        return true;
    }
    // Only real fluids may wait in the queue: another value could never be emitted.
    if (!isFluid(fluid)) {
        return false;
    }
    // The hook may change the count in the parameters. It runs before the queue is touched, so a
    // count set to 0 refuses the particles and leaves an endless supply as it was.
    if (mAddParticleCallback.get() != nullptr) {
        SpoutAddParticleParameters parameters{this, fluid, count};
        mAddParticleCallback->invoke(&parameters);
        count = parameters.count;
    }
    if (count == 0) {
        return false;
    }
    // Counted particles replace an endless supply: its single standing entry must go, or it would
    // be poured as one extra particle.
    if (mInfinite) {
        mInfinite = false;
        mParticleQueue.clear();
    }
    // A hook that asks for a negative count takes the particle and queues nothing.
    if (count < 0) {
        return true;
    }
    // The inner minimum keeps the unsigned subtraction from wrapping round if the queue is ever
    // longer than the limit. count is above 0 here, so its conversion to size_t is exact.
    size_t const room = kMaxQueuedParticles - std::min(kMaxQueuedParticles, mParticleQueue.size());
    if (size_t(count) > room) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Spout: queue full, %d of %d particles dropped\n",
                              int(size_t(count) - room), count);
    }
    mParticleQueue.insert(mParticleQueue.end(), std::min(size_t(count), room), QueuedParticle{fluid, temperature});
    mShootTimer = kShootTime;
    if (mSpoutType == SPECKOTRON && !mFeedSoundPlayed) {
        _playSound(kFeedGroup, 1.0f, 1.0f);
        mFeedSoundPlayed = true;
    }
    return true;
}

void Spout::setInfiniteParticles(int fluid, bool on, float temperature)
{
    // An endless supply is one entry that update() reads again and again without popping it.
    // Unlike addParticles(), this ignores mActive, mBlocked and the threshold. A number that is no
    // fluid turns the supply off and leaves the queue empty.
    mParticleQueue.clear();
    if (on && isFluid(fluid)) {
        mParticleQueue.push_back(QueuedParticle{fluid, temperature});
        mInfinite = true;
    } else {
        mInfinite = false;
    }
}

void Spout::addConnectedSpout(Spout* spout, float probability)
{
    if (spout == nullptr) {
        return;
    }
    // The range and the spout must be appended together: particleHasCollided() uses the index of
    // the range it picked as the index of the spout.
    appendPercentRange(mConnectionRanges, probability);
    // A touch spout fed by a link loses its own supply, so from then on it pours what it is given.
    if (spout->mSpoutType == TOUCH_SPOUT) {
        spout->setInfiniteParticles(TC::FT_WATER, false, 0.0f);
    }
    mConnectedSpouts.push_back(spout);
}

void Spout::addGenerator(Generator* generator)
{
    if (generator == nullptr) {
        return;
    }
    mGenerators.push_back(generator);
    if (!generator->mAcceptedFluids.empty()) {
        // What the generator takes must not come back out: steam and water swap.
        mBlockedFluids.clear();
        for (TC::FluidType fluid : generator->mAcceptedFluids) {
            if (fluid == TC::FT_STEAM) {
                mBlockedFluids.insert(TC::FT_WATER);
            } else if (fluid == TC::FT_WATER) {
                mBlockedFluids.insert(TC::FT_STEAM);
            }
        }
    }
    // This must follow the block above, which derives the blocked fluids from the generator's own
    // accepted list before that list is replaced here. An empty set means no rule and leaves the
    // generator's setting alone.
    if (!mAllowedFluids.empty()) {
        generator->mAcceptedFluids = mAllowedFluids;
    }
    if (!mBlockedFluids.empty()) {
        generator->mRefusedFluids = mBlockedFluids;
    }
}

bool Spout::hasGenerator(Generator* generator) const
{
    return std::find(mGenerators.begin(), mGenerators.end(), generator) != mGenerators.end();
}

bool Spout::removeGenerator(Generator* generator)
{
    auto const at = std::find(mGenerators.begin(), mGenerators.end(), generator);
    if (at == mGenerators.end()) {
        return false;
    }
    mGenerators.erase(at);
    return true;
}

void Spout::notifyObjectDestroyed(InteractiveObject* object)
{
    for (size_t i = 0; i < mConnectedSpouts.size(); ++i) {
        if (mConnectedSpouts[i] == object) {
            // Later ranges keep their numbers: the removed share matches nothing.
            mConnectedSpouts.erase(mConnectedSpouts.begin() + long(i));
            mConnectionRanges.erase(mConnectionRanges.begin() + long(i));
            break;
        }
    }
    // For an object that is not a generator the cast gives null, which matches nothing because
    // addGenerator() refuses null.
    removeGenerator(dynamic_cast<Generator*>(object));
    if (mFluidConverter != nullptr && object == mFluidConverter) {
        mFluidConverter = nullptr;
    }
    if (mWaterBalloon != nullptr && dynamic_cast<WaterBalloon*>(object) == mWaterBalloon) {
        mWaterBalloon = nullptr;
    }
}

int Spout::getNextFluid() const
{
    // -1 stands for nothing to pour, either because the queue is empty or because the mouth is
    // blocked.
    if (mParticleQueue.empty() || mBlocked) {
        return -1;
    }
    return mParticleQueue.front().fluid;
}

Vector2 Spout::getWorldMouthPosition(float extra)
{
    Vector2 const scale = getWorldScale();
    // The offset is scaled in the spout's own axes and then turned. `extra` lengthens it in its
    // own direction: an offset of (0, 10) at scale 1 and angle 0 with extra 5 gives a point 15
    // from the spout's position. An offset of zero length has no direction, so extra is then
    // ignored.
    Vector2 const m = rotate(Vector2(mMouthOffset.X * scale.X, mMouthOffset.Y * scale.Y), getWorldAngle());
    float const length = m.length();
    if (length <= 1e-8f) {
        return getWorldPosition() + m;
    }
    return getWorldPosition() + m + m * (extra / length);
}

int Spout::_converterFluid(int fallback) const
{
    // Without a converter the fluid passes unchanged. With one, its current fluid replaces it, or
    // water when the converter names no real fluid.
    if (mFluidConverter == nullptr) {
        return fallback;
    }
    int const fluid = mFluidConverter->getCurrentFluidType();
    return isFluid(fluid) ? fluid : int(TC::FT_WATER);
}

// Needs a balloon; the caller checks the pointer just before.
void Spout::_fillBalloon(int fluid) { mWaterBalloon->addFluidParticles(fluid, 1u); }

// --- Update --------------------------------------------------------------------------------

bool Spout::_mouthBuried()
{
    if (mWorld == nullptr || mWorld->mGrid == nullptr || mWorld->mMaterialGrid == nullptr) {
        return false;
    }
    Vector2 const mouth = getWorldMouthPosition(0.0f);
    float const w = mWorld->mGrid->cellWidth;
    float const h = mWorld->mGrid->cellHeight;
    // Tests the mouth's grid cell and its eight neighbours. Material in a single one of them is
    // enough to count as buried.
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (mWorld->getMaterialForPosition(mouth + Vector2(float(i) * w, float(j) * h)) != TC::MT_EMPTY) {
                return true;
            }
        }
    }
    return false;
}

void Spout::_refreshWorldFluidFlags()
{
    if (mWorld == nullptr) {
        return;
    }
    bool const touch = mSpoutType == TOUCH_SPOUT;
    // A counted supply has no entry in either list of flags, so there is nothing to refresh.
    if (!touch && !mInfinite) {
        return;
    }
    bool* flags = touch ? mWorld->mTouchSpoutFluids : mWorld->mEndlessSpoutFluids;
    if (flags == nullptr) {
        return;
    }
    // The flags are rebuilt from all the world's objects, not just cleared for this spout, because
    // another spout may still offer the same fluid.
    std::fill(flags, flags + TC::NUM_FLUID_TYPES, false);
    for (InteractiveObject* object : mWorld->mObjects) {
        auto* spout = dynamic_cast<Spout*>(object);
        if (spout == nullptr || spout->mBlocked || spout->mParticleQueue.empty()) {
            continue;
        }
        bool const counts = touch ? spout->mSpoutType == TOUCH_SPOUT
                                  : (spout->mSpoutType == OPEN_SPOUT && spout->mInfinite);
        int const fluid = spout->mParticleQueue.front().fluid;
        if (counts && isFluid(fluid)) {
            flags[fluid] = true;
        }
    }
}

void Spout::update(float dt)
{
    InteractiveObject::update(dt);

    // Timers overrule what mActive held before, and they do so for open spouts alone.
    if (mSpoutType == OPEN_SPOUT && !mTimers.empty()) {
        mActive = mTimers[size_t(mTimerIndex)].on;
    }
    if (_isPouring()) {
        bool const wasBlocked = mBlocked;
        mBlocked = _mouthBuried();
        // The scan over the world's objects runs only when the blocked state changes, not on each
        // update.
        if (mBlocked != wasBlocked) {
            _refreshWorldFluidFlags();
        }
    }

    if (mActive && !mBlocked) {
        // Particles due in this step plus the fraction left from the last one. At 10 per second
        // and a dt of 0.25, 2.5 are owed: 2 come out and 0.5 is kept, so the next step owes 3.
        float const owed = float(mParticlesPerSecond) * dt + mEmissionAccumulator;
        int emissions = 0;
        if (owed >= 0.0f && std::isfinite(owed)) {
            // A counted queue never gives more than it holds; an endless supply
            // pours the whole rate. The caps keep the conversion defined.
            float const cap = mInfinite ? 1.0e9f : float(mParticleQueue.size() + 1);
            emissions = owed >= cap ? int(cap) : int(owed);
            // Just the fraction is carried over. Whole particles that could not be emitted are not
            // saved up, so no burst follows when the supply or the room returns.
            mEmissionAccumulator = owed - std::floor(owed);
        } else {
            // A negative or non-finite sum, as from a bad dt, must not stay in the accumulator,
            // where it would spoil the steps that follow.
            mEmissionAccumulator = 0.0f;
        }
        for (int i = 0; i < emissions && !mParticleQueue.empty(); ++i) {
            // A failed emission ends the loop before the pop, so the entry waits for a later
            // update. For a type that does not pour, entries are taken off at the same rate
            // without making a particle.
            if (_isPouring() && !_emitParticle(dt)) {
                break;
            }
            // The queue is tested again because the state callback called during emission can
            // change it.
            if (!mInfinite && !mParticleQueue.empty()) {
                mParticleQueue.pop_front();
            }
        }
    }

    if (mSpoutType == SPECKOTRON && mActive && !mBlocked) {
        _updateSpeckotron(dt);
    }
    _updateValve(dt);
    if (mParticleEmitter != nullptr) {
        mParticleEmitter->update(dt);
    }
}

float Spout::_randomSpread(float variation) const
{
    // With no variation no random number is drawn. Otherwise the first draw sets the size and the
    // second the sign, half of its values being negative: a variation of 0.2 with u = 0.5 gives
    // 0.1, and a second draw of 30 makes it -0.1.
    if (variation == 0.0f) {
        return 0.0f;
    }
    float const u = float(std::rand()) * 4.656612873077393e-10f;  // 2^-31
    float const value = variation * u;
    return (std::rand() % 100) <= 49 ? -value : value;
}

void Spout::_report(Vector2 const& position, int fluid, float temperature)
{
    if (mStateChangeCallback.get() == nullptr) {
        return;
    }
    SpoutStateChangeParameters parameters{this,  1,     position, fluid, temperature, mMute, mFluidConverter,
                                          mVacuumShape >= 0 && mVacuumShape != kVacuumPending};
    // The local copy keeps the callback alive while it runs, even if the handler replaces
    // mStateChangeCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateChangeCallback;
    callback->invoke(&parameters);
}

bool Spout::_emitParticle(float dt)
{
    Vector2 const scale = getWorldScale();
    float const worldAngle = getWorldAngle();
    Vector2 const worldPosition = getWorldPosition();
    Vector2 const offset = rotate(Vector2(mMouthOffset.X * scale.X, mMouthOffset.Y * scale.Y), worldAngle);
    // A copy, not a reference: the handlers called from _report() may change the queue.
    QueuedParticle const entry = mParticleQueue.front();
    int const fluid = _converterFluid(entry.fluid);

    // With a balloon attached no fluid particle is made, yet the result is true, so the entry
    // counts as used up.
    if (mWaterBalloon != nullptr) {
        _report(worldPosition + offset, fluid, entry.temperature);
        // Tested a second time because the report's handler may have released the balloon.
        if (mWaterBalloon != nullptr) {
            _fillBalloon(fluid);
        }
        return true;
    }
    if (mFluids == nullptr || !isFluid(fluid) || size_t(fluid) >= mFluids->mFluids.size()) {
        return false;
    }

    float const jitter = _randomSpread(mExpulsionAngleVariation);
    float const theta = worldAngle + mExpulsionAngle;
    float const emissionAngle = theta + jitter;
    // The unit vector across the stream. It uses the angle without the jitter, so the offset
    // spreads the starting points along the mouth line whatever direction the particle flies in.
    Vector2 side(-std::sin(theta), std::cos(theta));
    side.normalise();
    float const offsetJitter = _randomSpread(mOffsetVariation);
    Vector2 const point = worldPosition + offset + side * offsetJitter;

    _pushApartRecent(point);

    // Motion per step is position minus previous position, so the starting speed is set by placing
    // the previous point behind the new one: a speed of 300 with a dt of 0.02 puts it 6 units
    // back.
    Vector2 const previous = point - Vector2(std::cos(emissionAngle), std::sin(emissionAngle)) * (mParticleSpeed * dt);
    int const index = mFluids->addParticle(fluid, mFluids->mFluids[size_t(fluid)].description.mass, point, previous,
                                           entry.temperature);
    if (index == -1) {
        return false;
    }
    mRecentEmissions.push(ParticleDescription{fluid, index});
    _report(worldPosition + offset, fluid, entry.temperature);
    return true;
}

void Spout::_pushApartRecent(Vector2 const& point)
{
    for (int pass = 0; pass < kPushPasses; ++pass) {
        bool moved = false;
        for (int age = 0; age < mRecentEmissions.getCount(); ++age) {
            ParticleDescription const& recent = mRecentEmissions[age];
            Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(recent.fluid);
            // A particle removed since it was made is not touched.
            if (set == nullptr || recent.index < 0 || size_t(recent.index) >= set->mParticles.size() ||
                !set->mParticles[size_t(recent.index)].mAlive) {
                continue;
            }
            Ostra::FluidParticle& particle = set->mParticles[size_t(recent.index)];
            // Points from the recent particle to the new one, so the negative factor below pushes
            // the older particle away from the mouth.
            Vector2 const d = point - particle.mPosition;
            float const r2 = d.lengthSquared();
            if (r2 >= TC::H_DISTANCE_SQR) {
                continue;
            }
            float const inverseLength = fastInverseSqrt(r2);
            // The push is about as long as the present distance plus 0.001, which roughly doubles
            // the gap: a particle 2 units away moves 2.001 and ends near 4.001.
            float const length = bitSqrt(r2) + 0.001f;
            Vector2 const move = d * (-length * inverseLength);
            particle.mPosition += move;
            // Moving both positions by the same amount leaves their difference, and so the
            // particle's speed, unchanged.
            particle.mOldPosition += move;
            moved = true;
        }
        // One pass may leave a particle still within range, hence the repeats; a pass that moves
        // nothing ends them early.
        if (!moved) {
            break;
        }
    }
}

void Spout::_updateSpeckotron(float dt)
{
    if (mParticleEmitter != nullptr) {
        mParticleEmitter->mActive = mShootTimer > 0.0f;
    }
    if (mShootTimer > 0.0f) {
        mShootTimer -= dt;
    }
    for (SpeckotronPiece const& piece : mSpeckotronPieces) {
        if (!_validSprite(piece.spriteIndex)) {
            continue;
        }
        Ostra::Sprite* sprite = mForegroundSprites[size_t(piece.spriteIndex)].sprite;
        std::string const& wanted = mShootTimer > 0.0f ? piece.shootAnimation : piece.idleAnimation;
        Ostra::SharedPtr<Ostra::SpriteAnimation> current = sprite->getCurrentAnimation();
        // The animation is started just when another one, or none, is running; starting it on each
        // update would hold it at its first frame.
        if (current.get() == nullptr || current->getName() != wanted) {
            sprite->playAnimation(wanted);
        }
    }
}

void Spout::_breakSpeckotron(bool restart)
{
    for (SpeckotronPiece const& piece : mSpeckotronPieces) {
        if (!_validSprite(piece.spriteIndex)) {
            continue;
        }
        Ostra::Sprite* sprite = mForegroundSprites[size_t(piece.spriteIndex)].sprite;
        Ostra::SharedPtr<Ostra::SpriteAnimation> current = sprite->getCurrentAnimation();
        // Without `restart`, a piece already in its break animation is left to play on; with it,
        // the animation begins again.
        if (restart || current.get() == nullptr || current->getName() != piece.breakAnimation) {
            sprite->playAnimation(piece.breakAnimation);
        }
    }
}

void Spout::_updateValve(float dt)
{
    if (!_validSprite(mValveIndex)) {
        return;
    }
    Ostra::Sprite* valve = mForegroundSprites[size_t(mValveIndex)].sprite;
    float const target = mActive ? kValveOpenAngle : 0.0f;
    float const angle = valve->getLocalAngle();
    float const step = kValveSpeed * dt;
    // When what is left is no more than one step, the angle is set to the target exactly;
    // otherwise the valve would swing to and fro around it.
    if (std::fabs(target - angle) <= step) {
        valve->setLocalAngle(target);
    } else {
        valve->setLocalAngle(angle + (target > angle ? step : -step));
    }
}

void Spout::_speckotronSpriteCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    // Sprites report other events and animations through this callback too. Event 4 of the first
    // piece's break animation is the one that counts.
    if (event == nullptr || mSpeckotronPieces.empty() || event->event != 4 ||
        event->animation.get() == nullptr || event->animation->getName() != mSpeckotronPieces[0].breakAnimation) {
        return;
    }
    // From here on addParticles() refuses everything. The blast radius is the longer side of the
    // spout's bounds.
    mDead = true;
    if (mWorld != nullptr) {
        float const radius = std::max(mBounds.Max.X - mBounds.Min.X, mBounds.Max.Y - mBounds.Min.Y);
        mWorld->goExplosion(getWorldMouthPosition(0.0f), radius, 4000.0f, true, false);
    }
}

// --- Particles reaching the spout ------------------------------------------------------------

void Spout::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    // An inactive spout, a hit on the vacuum shape and the types that do not drain are left to the
    // base class.
    if (!mActive || shape == mVacuumShape || (mSpoutType != DRAIN && mSpoutType != LINKED_DRAIN)) {
        InteractiveObject::particleHasCollided(fluids, particle, shape, remove);
        return;
    }
    if (mSpoutType == DRAIN) {
        // A plain drain removes the particle at once and passes nothing on.
        remove = true;
        return;
    }

    Ostra::FluidParticleSet* set = fluids != nullptr ? fluids->getParticlesForFluid(particle.fluid) : nullptr;
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive) {
        return;
    }
    float const temperature = particleTemperature(set->mParticles[size_t(particle.index)]);

    bool const hasVacuum = mVacuumShape >= 0 && mVacuumShape != kVacuumPending;
    if (particle.fluid == TC::FT_BLACK_OOZE && hasVacuum) {
        // The break animation, the switch-off and the notice happen for the first ooze particle
        // alone; later ones find mBlocked set and are just removed.
        if (!mBlocked) {
            mBlocked = true;
            _breakSpeckotron(true);
            mVacuumOn = false;
            if (mVacuumSwitchedCallback.get() != nullptr) {
                VacuumSwitchedParameters notice{this, 1, 0};
                Ostra::SharedPtr<Ostra::Callback> callback = mVacuumSwitchedCallback;
                callback->invoke(&notice);
            }
        }
        remove = true;
    }

    int const fluid = _converterFluid(particle.fluid);
    float const angle = getLocalAngle();
    // One scale height from the spout's position along its turned axis: at angle 0 this is (0, -1)
    // times the Y scale.
    Vector2 const passPosition =
        getWorldPosition() + Vector2(std::sin(angle), -std::cos(angle)) * getLocalScale().Y;

    // A roll of 0 to 99 picks the connected spout by its share. A roll outside the ranges picks no
    // spout, and the generator below is still tried.
    int const target = pickPercentRange(mConnectionRanges, std::rand() % 100);
    if (target >= 0 && size_t(target) < mConnectedSpouts.size()) {
        // A refusal returns before `remove` is set here, so an ordinary particle stays in the
        // fluid and can be offered again at a later contact.
        if (!mConnectedSpouts[size_t(target)]->addParticles(fluid, 1, temperature)) {
            return;
        }
        // Fluid -1 tells the handler that a particle passed through the drain and was not emitted
        // at the mouth.
        _report(passPosition, -1, 0.0f);
        remove = true;
    }
    if (!mGenerators.empty()) {
        // Just the first generator is fed; a further one gets particles after the first has been
        // removed from the list.
        if (!mGenerators.front()->addParticles(fluid, 1, temperature)) {
            return;
        }
        _report(passPosition, -1, 0.0f);
        remove = true;
    }
}

// --- Touch -----------------------------------------------------------------------------------

void Spout::handleTouchDown(Vector2 const&)
{
    _playSound(kTouchDownGroup, 1.0f, 1.0f);
    // Sets the flag alone; the pouring starts with the next update().
    mActive = true;
}

void Spout::handleTouchMoved(Vector2 const&, Vector2 const&) {}

void Spout::handleTouchUp(Vector2 const&)
{
    _playSound(kTouchUpGroup, 1.0f, 1.0f);
    mActive = false;
}

bool Spout::handleLostTouch() { return true; }

// --- Drawing ---------------------------------------------------------------------------------

void Spout::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    InteractiveObject::draw(batch, layer, debug, lineWidth);
    // Drawn after the base class, so the emitter's particles lie over what this call has drawn so
    // far.
    if (mParticleEmitter != nullptr) {
        mParticleEmitter->draw(batch);
    }
}

}  // namespace Tarrow
