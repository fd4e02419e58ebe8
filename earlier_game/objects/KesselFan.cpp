// The earlier game's fan, vacuum and pump machinery: gears, blades, shaking,
// pumps, and the start/stop and running reports.
#include "earlier_game/objects/KesselFan.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselConstants.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;
using PolygonGeometry::rotate;

namespace Kessel {

namespace {

float const kDegreesToRadians = 0.017453292f;
float const kHalfPi = 1.5707963f;

// Appends the integers of `text` (as "%i" reads them, separated by spaces) to
// `out`, up to the first word that is not one.
void appendInts(std::string const& text, std::vector<int>& out)
{
    // Base 0 lets the prefix choose the number base: "3 0x10 010 x 5" yields 3, 16 and 8, then
    // stops at x without reaching the 5.
    char const* p = text.c_str();
    for (;;) {
        char* end = nullptr;
        long const value = std::strtol(p, &end, 0);
        if (end == p) {
            break;
        }
        // Any negative or huge index names no sprite; clamped so it fits an int.
        out.push_back(int(std::max(-1L, std::min(value, 1L << 20))));
        p = end;
    }
}

// Keeps the indices of `list` that name one of the fan's foreground (or
// background) sprites; the others are logged and dropped.
void dropBadIndices(std::vector<int>& list, InteractiveObject const& fan, bool foreground, char const* use)
{
    std::vector<int> kept;
    for (int index : list) {
        // Negatives are sorted out before the cast to size_t, which would turn -1 into a huge
        // index.
        Ostra::Sprite* sprite = index < 0 ? nullptr
                                : foreground ? foregroundSprite(fan, size_t(index), use)
                                             : backgroundSprite(fan, size_t(index), use);
        if (sprite != nullptr) {
            kept.push_back(index);
        } else if (index < 0) {
            Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "Fan %s: %s index %d skipped\n",
                                  fan.mFileName.c_str(), use, index);
        }
    }
    list.swap(kept);
}

}  // namespace

Fan::Fan(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false), mFanOn(false), mIsVacuum(false), mDrain(nullptr)
{
    mObjectType = OT_FAN;
}

Fan::~Fan() = default;

void Fan::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (list.keyExists("Gears")) {
        appendInts(list["Gears"].asString(), mGears);
    }
    if (list.keyExists("FanType")) {
        // Case is ignored, and any other word gives a blowing fan, whose blades spin and which
        // does not shake.
        mIsVacuum = Ostra::StringHelper::toLower(list["FanType"].asString()) == "vacuum";
    }
    if (list.keyExists("Fans")) {
        appendInts(list["Fans"].asString(), mFanBlades);
    }
}

void Fan::_initFinished()
{
    // Has to come first: the blade loop below indexes mBackgroundSprites without a range check.
    dropBadIndices(mGears, *this, true, "gear");
    dropBadIndices(mFanBlades, *this, false, "fan blades");
    // The rest lists run parallel to mForegroundSprites, so entry j belongs to sprite j; clearing
    // them keeps that true if this runs again.
    mSpriteRestPositions.clear();
    mSpriteRestAngles.clear();
    for (SpriteInfo const& info : mForegroundSprites) {
        mSpriteRestPositions.push_back(info.sprite->getLocalPosition());
        mSpriteRestAngles.push_back(info.sprite->getLocalAngle());
    }
    for (int index : mFanBlades) {
        Ostra::Sprite* sprite = mBackgroundSprites[size_t(index)].sprite;
        // Started now and held at speed 0, so that _spinBlades later finds a current animation
        // whose speed it can raise.
        Ostra::SharedPtr<Ostra::SpriteAnimation> blades = sprite->playAnimation("On", 0.01f);
        if (blades.get() != nullptr) {
            blades->setSpeed(0.0f);
        }
    }
    // A machine that starts on is at full speed at once; one that starts off is still.
    mVacuumFadeTime = KesselConstants::FAN_ACTIVATE_LENGTH;
}

void Fan::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void Fan::connectDrain(Spout* drain) { mDrain = drain; }

void Fan::connectPump(InteractiveObject* pump)
{
    if (pump == nullptr) {
        return;
    }
    PumpInfo info;
    info.pump = pump;
    info.rootPosition = Vector2(0.0f, 0.0f);
    readVectorProperty(pump->mProperties, "PumpRootPosition", info.rootPosition, "Pump");
    info.baseScale = pump->getLocalScale();
    // Kept as a difference, so the pump turns with the fan instead of holding its world angle.
    info.angleOffset = pump->getWorldAngle() - getWorldAngle();
    // From pump space to world: scale, rotate, then shift. The anchor undoes such a chain with the
    // fan's own pose, in reverse order. With a fan at (10, 0), angle 0 and scale 2, a pivot at
    // (14, 6) becomes (4, 6) and then the anchor (2, 3), which _movePumps turns back into (14, 6).
    Vector2 const pivot =
        pump->getWorldPosition() + rotate(info.rootPosition * pump->getWorldScale(), pump->getWorldAngle());
    Vector2 const fanScale = getWorldScale();
    Vector2 const local = rotate(pivot - getWorldPosition(), -getWorldAngle());
    // An axis with zero scale cannot be divided out and gets 0.
    info.anchor = Vector2(fanScale.X != 0.0f ? local.X / fanScale.X : 0.0f,
                          fanScale.Y != 0.0f ? local.Y / fanScale.Y : 0.0f);
    mPumps.push_back(info);
}

// Both links are raw pointers that update follows, so a deleted object left here would be used
// again. Without a drain the fan falls back on its own mVacuumOn.
void Fan::forgetObject(InteractiveObject* object)
{
    if (mDrain != nullptr && static_cast<InteractiveObject*>(mDrain) == object) {
        mDrain = nullptr;
    }
    mPumps.erase(std::remove_if(mPumps.begin(), mPumps.end(), [object](PumpInfo const& p) { return p.pump == object; }),
                 mPumps.end());
}

bool Fan::drivingVacuumOn() const { return mDrain != nullptr ? mDrain->mVacuumOn : mVacuumOn; }

InteractiveObject* Fan::_reportedObject() { return mDrain != nullptr ? static_cast<InteractiveObject*>(mDrain) : this; }

void Fan::_setState(bool on)
{
    if (on != mFanOn && mStateCallback.get() != nullptr) {
        FanReport report{_reportedObject(), mDrain != nullptr ? 1 : 0, on};
        Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
        callback->invoke(&report);
    }
    // Recorded after the call, so a handler that looks at mFanOn still sees the old value; the new
    // one is in the report.
    mFanOn = on;
}

void Fan::_turnGears(float dt)
{
    // 90 degrees per second, up to 360 as the force grows from 10 to 100.
    float const k = std::min(1.0f, (mVacuumForce - 10.0f) / 90.0f);
    // A force of 55 gives k = 0.5 and 225 degrees per second; at 10 or below k is not positive and
    // the speed stays at 90.
    float const degreesPerSecond = 90.0f + (k > 0.0f ? 270.0f * k : 0.0f);
    for (int index : mGears) {
        if (index < 0 || size_t(index) >= mForegroundSprites.size()) {
            continue;  // listed after the load's check
        }
        Ostra::Sprite* gear = mForegroundSprites[size_t(index)].sprite;
        gear->setLocalAngle(gear->getLocalAngle() + degreesPerSecond * dt * kDegreesToRadians);
    }
}

void Fan::_movePumps(float f)
{
    Vector2 const fanPosition = getWorldPosition();
    Vector2 const fanScale = getWorldScale();
    float const fanAngle = getWorldAngle();
    for (size_t i = 0; i < mPumps.size(); ++i) {
        PumpInfo const& info = mPumps[i];
        // Neighbouring pumps squash a quarter cycle apart.
        float const w = 0.2f * std::sin(float(i) * kHalfPi + 10.0f * f);
        // One axis grows as the other shrinks: w = 0.2 gives 1.2 times the width and 0.8 times the
        // height. Working from baseScale keeps the squash from piling up.
        Vector2 const scale(info.baseScale.X * (1.0f + w), info.baseScale.Y * (1.0f - w));
        float const angle = fanAngle + info.angleOffset;
        info.pump->setLocalScale(scale);
        info.pump->setLocalAngle(angle);
        // The pivot stays on the anchor.
        Vector2 const anchor = fanPosition + rotate(info.anchor * fanScale, fanAngle);
        // Solved for the position that puts the scaled and turned root on the anchor; since the
        // scale keeps changing, it has to be found anew.
        info.pump->setLocalPosition(anchor - rotate(info.rootPosition * scale, angle));
    }
}

void Fan::_shake(float f)
{
    // The direction swings within 1 radian of the x axis and the distance m between -0.1 and 0.1,
    // so the sprites move to both sides; at f = 0 the offset is (0.1, 0).
    float const alpha = std::sin(20.0f * f);
    float const m = 0.1f * std::cos(10.0f * f);
    Vector2 const offset(m * std::cos(alpha), m * std::sin(alpha));
    // Sprites added after the load have no rest pose and are left alone.
    size_t const count = std::min(mForegroundSprites.size(), mSpriteRestPositions.size());
    for (size_t j = 0; j < count; ++j) {
        Ostra::Sprite* sprite = mForegroundSprites[j].sprite;
        sprite->setLocalPosition(mSpriteRestPositions[j] + offset);
        // A gear's angle belongs to _turnGears, which adds to it; setting it from the rest angle
        // here would undo the turning.
        if (std::find(mGears.begin(), mGears.end(), int(j)) == mGears.end()) {
            sprite->setLocalAngle(mSpriteRestAngles[j] + 0.075f * std::sin(8.0f * f));
        }
    }
}

void Fan::_spinBlades(float f)
{
    // With a length of two seconds, f = 0.5 gives k = 0.25 while the vacuum is on and 0.75 while
    // it is off, so blade speeds of 0.5 and 1.5. The clamp holds the end speed once the time has
    // passed.
    float k = std::max(0.0f, std::min(1.0f, f / KesselConstants::FAN_ACTIVATE_LENGTH));
    if (!mVacuumOn) {
        k = 1.0f - k;
    }
    for (int index : mFanBlades) {
        if (index < 0 || size_t(index) >= mBackgroundSprites.size()) {
            continue;  // listed after the load's check
        }
        Ostra::Sprite* sprite = mBackgroundSprites[size_t(index)].sprite;
        Ostra::SharedPtr<Ostra::SpriteAnimation> blades = sprite->getCurrentAnimation();
        if (blades.get() != nullptr) {
            blades->setSpeed(2.0f * k);
        }
    }
}

void Fan::update(float dt)
{
    InteractiveObject::update(dt);
    float const f = mVacuumFadeTime;
    // mFanOn still holds the answer of the last update, so this motion starts one update after the
    // drive.
    if (mFanOn) {
        _turnGears(dt);
        _movePumps(f);
        if (mIsVacuum) {
            _shake(f);
        }
    }
    // Outside the running check, because the blades must go on slowing down after the fan has
    // stopped.
    if (!mIsVacuum) {
        _spinBlades(f);
    }
    bool const driven = drivingVacuumOn();
    if (driven != mFanOn) {
        _setState(driven);
    }
    // Tests the new value, so the first running report follows the start report in the same
    // update, and none goes out in the update that stops the fan.
    if (driven && mActivityCallback.get() != nullptr) {
        FanActivityReport report{_reportedObject(), mDrain != nullptr ? 1 : 0};
        Ostra::SharedPtr<Ostra::Callback> callback = mActivityCallback;
        callback->invoke(&report);
    }
}

}  // namespace Kessel
