// The generator: deliveries from a linked drain, the gear, the kill
// animations and re-emission from its spout point.
#include "game/objects/Generator.h"

#include "game/objects/Door.h"
#include "game/world/Fluids.h"
#include "game/world/World.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// Turns v about the origin by an angle in radians: (1, 0) by a quarter turn gives (0, 1).
Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// Blank-separated integers, decimal, hexadecimal (0x1f) or octal (017);
// pieces that are not numbers are skipped.
std::vector<int> readIndexList(std::string const& text)
{
    std::vector<int> numbers;
    for (std::string const& piece : Ostra::StringHelper::split(text, ' ')) {
        char* end = nullptr;
        long const value = std::strtol(piece.c_str(), &end, 0);
        // A piece counts if it starts with a number, so "12abc" gives 12 and "abc" is dropped. The
        // range test comes before the cast, which keeps the value within int. "2 0x10 010" gives
        // 2, 16 and 8.
        if (end != piece.c_str() && value >= -2147483647L && value <= 2147483647L) {
            numbers.push_back(int(value));
        }
    }
    return numbers;
}

}  // namespace

Generator::Generator(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mKilled(0),
      mGearSpriteIndex(-1),
      mRunTimer(0.0f),
      mDelivered(0),
      mReEmits(false),
      mFluids(nullptr),
      mEmissionAccumulator(0.0f),
      mSpawnOffset(0.0f, 0.0f),
      mParticleSpeed(1.0f),
      mParticlesPerSecond(1),
      mSpawnDirection(1.0f, 1.0f),
      mKillDirection(0.0f)
{
    mType = KIND_GENERATOR;
}

Generator::~Generator()
{
    // The doors would otherwise ask a deleted generator for its count.
    std::vector<Door*> const doors = mDoors;
    // Walks a copy, so the loop stays valid even if a door calls removeDoor on this generator
    // while it is being detached.
    for (Door* door : doors) {
        door->removeGenerator(this);
    }
}

void Generator::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (list.keyExists("GearSpriteIndex")) {
        mGearSpriteIndex = list["GearSpriteIndex"].asInt();
    }
    if (list.keyExists("AllowedFluids")) {
        // Replaces the whole set, while "GeneratorSprites" below adds to the indices already held.
        // Keys that are absent keep their earlier values.
        mAcceptedFluids = parseFluidList(list["AllowedFluids"].asString());
    }
    if (list.keyExists("SpawnOffset")) {
        Vector2 const offset = list["SpawnOffset"].asVector2();
        if (std::isfinite(offset.X) && std::isfinite(offset.Y)) {
            mSpawnOffset = offset;
            // A finite spawn offset is what turns re-emission on; without one, deliveries are
            // counted but not queued.
            mReEmits = true;
        }
    }
    if (list.keyExists("ParticleSpeed")) {
        float const speed = list["ParticleSpeed"].asFloat();
        if (std::isfinite(speed)) {
            mParticleSpeed = speed;
        }
    }
    if (list.keyExists("ParticlesPerSecond")) {
        // A negative or unreadable rate emits nothing (it would run the
        // accumulator backwards); one past the int range is the largest int.
        float const rate = list["ParticlesPerSecond"].asFloat();
        // 2147483520 is the largest float below 2^31, so the cast cannot overflow; the largest int
        // itself would round up to 2^31 as a float. Fractions are cut off: 2.9 gives 2, and 0.5
        // gives 0.
        mParticlesPerSecond = std::isfinite(rate) && rate > 0.0f ? int(std::min(rate, 2147483520.0f)) : 0;
    }
    if (list.keyExists("SpawnDirection")) {
        Vector2 const direction = list["SpawnDirection"].asVector2();
        if (std::isfinite(direction.X) && std::isfinite(direction.Y)) {
            mSpawnDirection = direction;
        }
    }
    if (list.keyExists("GeneratorSprites")) {
        for (int index : readIndexList(list["GeneratorSprites"].asString())) {
            mGeneratorSprites.insert(index);
        }
    }
    _initFinished();
}

void Generator::_initFinished() {}

std::set<TC::FluidType> Generator::parseFluidList(std::string const& text)
{
    std::set<TC::FluidType> fluids;
    for (std::string const& name : Ostra::StringHelper::split(text, ' ')) {
        if (!name.empty()) {
            fluids.insert(TC::stringToFluidType(name));
        }
    }
    return fluids;
}

// False means the fluid was not taken: it is on the refused list, or it is acceptable but the
// generator has been killed. Refusal is tested first and so wins over acceptance. A fluid on
// neither list returns true and kills the generator the first time; later ones are taken without
// further effect.
bool Generator::addParticles(int fluid, int count, float temperature)
{
    // A negative count would take particles back from the doors: it counts as none.
    count = std::max(count, 0);
    TC::FluidType const type = static_cast<TC::FluidType>(fluid);
    if (mRefusedFluids.count(type) != 0) {
        return false;
    }
    if (mAcceptedFluids.count(type) != 0) {
        if (mKilled != 0) {
            return false;
        }
        // The timer is set, not added to, so frequent deliveries keep the run going without
        // lengthening it beyond this span. A delivery of 0 particles restarts it too.
        mRunTimer = 2.0f * TC::MOMENTARY_DOOR_DURATION;
        mDelivered += count;
        mActive = true;
        if (mReEmits) {
            // One entry per particle, so the queue keeps the order in which the fluids arrived.
            mQueue.insert(mQueue.end(), size_t(count), fluid);
        }
        return true;
    }
    // The kill happens once, and the sign of the temperature picks the animation; 0 keeps
    // "GOO_KILL" and leaves mKillDirection unchanged.
    if (mKilled == 0) {
        mKilled = 1;
        char const* animation = "GOO_KILL";
        if (temperature > 0.0f) {
            animation = "HEAT_KILL";
            mKillDirection = 1.0f;
        } else if (temperature < 0.0f) {
            animation = "COLD_KILL";
            mKillDirection = -1.0f;
        }
        for (int index : mGeneratorSprites) {
            if (index >= 0 && size_t(index) < mForegroundSprites.size()) {
                mForegroundSprites[size_t(index)].sprite->playAnimation(animation);
            }
        }
    }
    return true;
}

// Reading empties the count, so each delivery is reported once: after deliveries of 3 and 4 the
// first call returns 7 and the next 0.
int Generator::getParticleData()
{
    int const delivered = mDelivered;
    mDelivered = 0;
    return delivered;
}

int Generator::nextFluidInQueue() const { return mQueue.empty() ? -1 : mQueue.front(); }

bool Generator::addDoor(Door* door)
{
    // Null and already linked doors are ignored, yet the result is still true. Keeping entries
    // unique means one removeDoor fully unlinks a door.
    if (door != nullptr && std::find(mDoors.begin(), mDoors.end(), door) == mDoors.end()) {
        mDoors.push_back(door);
    }
    return true;
}

bool Generator::removeDoor(Door* door)
{
    auto const at = std::find(mDoors.begin(), mDoors.end(), door);
    if (at == mDoors.end()) {
        return false;
    }
    mDoors.erase(at);
    return true;
}

void Generator::update(float dt)
{
    InteractiveObject::update(dt);

    if (mActive) {
        mRunTimer -= dt;
        if (mRunTimer <= 0.0f) {
            mActive = false;
        }
    }
    // Full speed until the last second of the run, then slowing to a stop.
    if ((mRunTimer > 0.0f || mActive) && mGearSpriteIndex >= 0 &&
        size_t(mGearSpriteIndex) < mForegroundSprites.size()) {
        // The run starts at twice MOMENTARY_DOOR_DURATION, so the first half turns at full speed
        // and the second slows linearly: with a quarter of the run left, the gear turns at half
        // speed.
        float const speed =
            mRunTimer > 0.0f ? kGearSpeed * std::min(1.0f, mRunTimer / TC::MOMENTARY_DOOR_DURATION) : 0.0f;
        mForegroundSprites[size_t(mGearSpriteIndex)].sprite->applyAngleOffset(dt * speed);
    }

    float const owed = mEmissionAccumulator + dt * float(mParticlesPerSecond);
    // Written as a negated test so that NaN is caught along with negative values; either one
    // resets the accumulator.
    if (!(owed >= 0.0f)) {
        mEmissionAccumulator = 0.0f;
        return;
    }
    // Capping at one more than the queue length keeps a huge value out of the int cast and still
    // allows the queue to be drained.
    int remaining = owed >= float(mQueue.size() + 1) ? int(mQueue.size() + 1) : int(owed);
    // Only the fraction carries over, so idle time does not save up a burst. At 10 per second and
    // a step of 0.25 s, 2.5 are owed: 2 go out and 0.5 stays, making 3 the next time.
    mEmissionAccumulator = owed - std::floor(owed);
    while (remaining > 0 && !mQueue.empty()) {
        if (mFluids == nullptr) {
            // The fluids are looked up when first needed; the entry waits a step.
            mFluids = mWorld != nullptr ? mWorld->mFluids : nullptr;
            return;
        }
        float const angle = getWorldAngle();
        Vector2 const scale = getWorldScale();
        // The offset is scaled first, then turned with the node: (2, 0) at scale 3 and a quarter
        // turn lands at (0, 6) from the node's position.
        Vector2 const spawn = getWorldPosition() + rotate(mSpawnOffset * scale, angle);
        // The previous position lies one step of travel behind the spawn point. The direction is
        // not normalised, so its length multiplies the speed: (1, 1) at speed 1 covers about 1.41
        // units per second. The node's scale plays no part.
        Vector2 const previous = spawn - rotate(mSpawnDirection, angle) * (mParticleSpeed * dt);
        int const fluid = mQueue.front();
        if (fluid >= 0 && fluid < TC::NUM_FLUID_TYPES && size_t(fluid) < mFluids->mFluids.size()) {
            mFluids->addParticle(fluid, mFluids->mFluids[size_t(fluid)].description.mass, spawn, previous, 0.0f);
        }
        // Entries whose type is out of range are removed as well and use up one unit, so they
        // cannot block those behind them.
        mQueue.pop_front();
        --remaining;
    }
}

}  // namespace Tarrow
