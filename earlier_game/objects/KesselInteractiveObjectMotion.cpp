// Properties, the fixed-step update, path and spin motors, switch inputs,
// path and pin constraints and dragging of the earlier game's level objects.
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselAngles.h"
#include "earlier_game/objects/KesselObjectValues.h"

#include "earlier_game/world/KesselConstants.h"
#include "game/objects/PolygonGeometry.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;
using Kessel::ObjectValues::finiteFloat;
using Kessel::ObjectValues::finiteVector;
using PolygonGeometry::rotate;

namespace Kessel {

namespace {

// Angles and turn rates in the property list are in degrees. They are converted with this factor
// as they are read, so every stored angle is in radians.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPi = 3.14159265358979f;

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

// Builds the key of one entry in a numbered family, so "PathPos" and 3 give "PathPos3". snprintf
// cuts a longer key to 63 characters and still ends it with a zero.
std::string indexedKey(char const* base, int index)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s%d", base, index);
    return buffer;
}

bool flag(PropertyList const& list, char const* key) { return list.intForKey(key, 0) != 0; }

// Turns the linear progress t (0 to 1) into the share of the move covered. At t = 0.5 EASE_IN
// gives about 0.29, EASE_OUT about 0.71, EASE_NONE and EASE_BOTH 0.5. For an unknown mode moves
// comes back false, and the caller must then leave the object where it is.
float ease(int mode, float t, bool& moves)
{
    moves = true;
    switch (mode) {
    case InteractiveObject::EASE_NONE:
        return t;
    case InteractiveObject::EASE_IN:
        return 1.0f - std::cos(t * kPi * 0.5f);
    case InteractiveObject::EASE_OUT:
        return std::sin(t * kPi * 0.5f);
    case InteractiveObject::EASE_BOTH:
        return 0.5f - 0.5f * std::cos(t * kPi);
    default:
        moves = false;
        return 0.0f;
    }
}

}  // namespace

// The match is case-sensitive: "In" or any other unlisted text gives EASE_NONE, a move at constant
// speed.
int InteractiveObject::strToMoveEase(std::string const& text)
{
    if (text == "in") {
        return EASE_IN;
    }
    if (text == "out") {
        return EASE_OUT;
    }
    if (text == "both") {
        return EASE_BOTH;
    }
    return EASE_NONE;
}

// Unlike strToMoveEase this ignores case. Text that is neither "platinum" nor "normal", the empty
// string included, gives 3.
int InteractiveObject::strToPlatinumType(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    if (lower == "platinum") {
        return 2;
    }
    if (lower == "normal") {
        return 1;
    }
    return 3;
}

// --- Properties ----------------------------------------------------------------------

void InteractiveObject::setProperties(PropertyList const& list)
{
    // Entries are merged, so keys from an earlier call stay unless this list replaces them. Most
    // fields below likewise change only if their key is present, or pass their current value as
    // the fallback. The pin and path readers work from the object's current position and scale, so
    // both must be set before this call.
    for (auto const& entry : list) {
        mProperties.setValueForKey(entry.first, entry.second);
    }
    if (list.keyExists("Parent")) {
        mParentName = list.stringForKey("Parent");
    }
    if (list.keyExists("Interactive")) {
        mInteractive = flag(list, "Interactive");
    }
    mVelDamping = finiteFloat(list, "VelDamping", mVelDamping);
    mOmegaDamping = finiteFloat(list, "OmegaDamping", mOmegaDamping);
    mMaxDragVelocity = finiteFloat(list, "MaxDragVelocity", mMaxDragVelocity);
    if (list.keyExists("Draggable")) {
        mDraggable = flag(list, "Draggable");
    }
    if (list.keyExists("Mute")) {
        mMute = flag(list, "Mute");
    }
    if (list.keyExists("NoPulse")) {
        mPulse = !flag(list, "NoPulse");
    }
    _readPin(list);
    _readPath(list);
    if (list.keyExists("PathIsClosed")) {
        mPathClosed = flag(list, "PathIsClosed");
    }
    mGravityScale = finiteFloat(list, "GravityScale", mGravityScale);
    if (list.keyExists("PopsBalloons")) {
        mPopsBalloons = flag(list, "PopsBalloons");
    }
    if (list.keyExists("FluidsCollide")) {
        mFluidsCollide = flag(list, "FluidsCollide");
    }
    // Must come after _readPath, because the arrays are sized from the number of path points.
    _readMotorArrays(list);
    if (list.keyExists("MotorOn")) {
        mMotorOn = flag(list, "MotorOn");
    }
    if (list.keyExists("MotorPingPong")) {
        mMotorPingPong = flag(list, "MotorPingPong");
    }
    if (list.keyExists("GearIndex")) {
        mGearIndex = list.intForKey("GearIndex", -1);
    }
    // Held in radians per second despite the name of the field. It has to be read before
    // _readSwitchBehavior, which takes the sign of the angle limit from it.
    if (list.keyExists("DegreesPerSecond")) {
        mDegreesPerSecond = finiteFloat(list, "DegreesPerSecond", 0.0f) * kDegreesToRadians;
    }
    _readSwitchBehavior(list);
    if (list.keyExists("ClearMaterialGrid")) {
        mClearMaterialGrid = flag(list, "ClearMaterialGrid");
    }
    // A running path motor picks up the path from where the object stands. This needs the path and
    // the motor arrays, so it comes after both have been read.
    if (mMotorOn && !list.keyExists("DegreesPerSecond") && !list.keyExists("SwitchBehavior")) {
        _inferMotorPosition();
    }
    _readVacuumProperties(list);
    // Timers are numbered from 0 and the first gap ends the run: with Timer0 and Timer2 only
    // Timer0 is read. X above 0.5 means on, and Y is the duration.
    for (int i = 0;; ++i) {
        std::string const key = indexedKey("Timer", i);
        if (!list.keyExists(key)) {
            break;
        }
        Vector2 const timer = finiteVector(list, key);
        mTimers.push_back(TimerSetting{timer.X > 0.5f, timer.Y});
    }
    if (list.keyExists("PlatinumType")) {
        mPlatinumType = strToPlatinumType(list.stringForKey("PlatinumType"));
    }
    if (list.keyExists("IgnoreInEditorObjectSelect")) {
        mIgnoreInEditorObjectSelect = list.intForKey("IgnoreInEditorObjectSelect", 0) == 1;
    }
}

void InteractiveObject::_readPin(PropertyList const& list)
{
    if (!list.keyExists("PinOffset")) {
        return;
    }
    // The offset is scaled with the object and leads from the object to the pin, while mPinArm
    // leads back from the pin to the object. At (100, 50) with scale 1, an offset of (0, -20) puts
    // the pin at (100, 30) and makes the arm (0, 20).
    Vector2 const position = getWorldPosition();
    mPinPoint = position + getLocalScale() * finiteVector(list, "PinOffset");
    mConstraintType = CONSTRAINT_PIN;
    mPinArm = position - mPinPoint;
    // The present pose becomes pin angle 0, and both limits are measured from it. Without keys the
    // object may swing a quarter turn either way.
    mPinBaseAngle = getLocalAngle();
    mPinAngle = 0.0f;
    mPinMinAngle = list.keyExists("PinMinAngle") ? finiteFloat(list, "PinMinAngle", 0.0f) * kDegreesToRadians
                                                 : -kPi * 0.5f;
    mPinMaxAngle = list.keyExists("PinMaxAngle") ? finiteFloat(list, "PinMaxAngle", 0.0f) * kDegreesToRadians
                                                 : kPi * 0.5f;
}

void InteractiveObject::_readPath(PropertyList const& list)
{
    // Without PathPos0 an earlier path and constraint stay in force. With it the whole path is
    // replaced, up to the first missing index.
    if (!list.keyExists("PathPos0")) {
        return;
    }
    // A global path is measured from the world origin, any other from the object's position at
    // this moment. The scale applies to both kinds.
    Vector2 const origin = flag(list, "PathIsGlobal") ? Vector2(0.0f, 0.0f) : getWorldPosition();
    Vector2 const scale = getWorldScale();
    mPath.clear();
    for (int i = 0;; ++i) {
        std::string const key = indexedKey("PathPos", i);
        if (!list.keyExists(key)) {
            break;
        }
        mPath.push_back(scale * finiteVector(list, key) + origin);
    }
    // This is read after the pin, so a list that holds both ends up with the path constraint.
    mConstraintType = CONSTRAINT_PATH;
}

void InteractiveObject::_readMotorArrays(PropertyList const& list)
{
    // One entry more than there are points: 3 points give 4 entries. The extra one serves the
    // arrival back at point 0 of a closed path, which is numbered 3 there. _goNextMotorCommand and
    // _applyCommand rely on this size.
    size_t const count = mPath.size() + 1;
    mMotorMoveSpeeds.assign(count, 1.0f);
    mMotorEases.assign(count, EASE_NONE);
    mMotorWaitTimes.assign(count, 0.0f);
    mMotorTurnSpeeds.assign(count, 0.0f);
    mMotorWaitTurns.assign(count, 0.0f);
    // One family: the plain key fills every entry, indexed keys single ones.
    auto family = [&](char const* base, auto&& set) {
        // The plain key goes first so that indexed keys can override it. Indexed keys are read
        // only up to the first gap, so MotorEase2 has no effect without MotorEase0 and MotorEase1.
        if (list.keyExists(base)) {
            for (size_t i = 0; i < count; ++i) {
                set(i, std::string(base));
            }
        }
        for (size_t i = 0; i < count; ++i) {
            std::string const key = indexedKey(base, int(i));
            if (!list.keyExists(key)) {
                break;
            }
            set(i, key);
        }
    };
    family("MotorMoveSpeed", [&](size_t i, std::string const& key) {
        mMotorMoveSpeeds[i] = finiteFloat(list, key, 1.0f);
    });
    family("MotorEase", [&](size_t i, std::string const& key) {
        mMotorEases[i] = strToMoveEase(list.stringForKey(key));
    });
    family("MotorWaitTime", [&](size_t i, std::string const& key) {
        mMotorWaitTimes[i] = finiteFloat(list, key, 0.0f);
    });
    family("MotorTurnSpeed", [&](size_t i, std::string const& key) {
        mMotorTurnSpeeds[i] = finiteFloat(list, key, 0.0f) * kDegreesToRadians;
    });
    family("MotorWaitTurn", [&](size_t i, std::string const& key) {
        mMotorWaitTurns[i] = finiteFloat(list, key, 0.0f) * kDegreesToRadians;
    });
}

void InteractiveObject::_readSwitchBehavior(PropertyList const& list)
{
    if (!list.keyExists("SwitchBehavior")) {
        return;
    }
    std::string const behaviour = list.stringForKey("SwitchBehavior");
    if (behaviour == "ReverseDirection") {
        mSwitchBehavior = SWITCH_REVERSE;
        mMotorOn = true;
    } else if (behaviour == "Pause") {
        mSwitchBehavior = SWITCH_PAUSE;
        mMotorOn = true;
    } else if (behaviour == "Gravity") {
        mSwitchBehavior = SWITCH_GRAVITY;
        // The limit takes the sign of the spin, so that adding it to the base angle lands on the
        // correct side. With -90 degrees per second, a limit of 45 is stored as about -0.785. A
        // speed of zero makes the limit zero.
        if (list.keyExists("MaxRelativeAngle")) {
            float const sign = mDegreesPerSecond > 0.0f ? 1.0f : (mDegreesPerSecond < 0.0f ? -1.0f : 0.0f);
            mMaxRelativeAngle = finiteFloat(list, "MaxRelativeAngle", 0.0f) * kDegreesToRadians * sign;
        }
        // The motor runs from the start, but backward, which _updateMotor turns into resting at
        // the base angle until an input calls setMotorOn(true).
        mMotorOn = true;
        mSpinDirection = -1.0f;
    }
}

// --- Update ------------------------------------------------------------------------------

void InteractiveObject::update(float dt)
{
    mVacuumFadeTime += dt;
    mWindZoneScrollTime += dt;
    // A running motor places the object itself, so leftover velocity is cleared and gravity is not
    // added. Only a drag, further down, can still give it velocity in this step.
    if (mMotorOn) {
        mVelocity = Vector2(0.0f, 0.0f);
    } else {
        mVelocity += mGravityDirection * (KesselConstants::GRAVITY_MAG * mGravityScale * dt);
    }
    if (!mTimers.empty()) {
        // The index is clamped first so that it is valid for the present list. On expiry the
        // duration is subtracted rather than the clock reset, so the excess carries over: 2.01
        // elapsed on a timer of 2 leaves 0.01 for the next one. A step advances by one timer at
        // most.
        mTimerIndex = std::max(0, std::min(mTimerIndex, int(mTimers.size()) - 1));
        mTimerElapsed += dt;
        if (mTimerElapsed > mTimers[size_t(mTimerIndex)].duration) {
            mTimerElapsed -= mTimers[size_t(mTimerIndex)].duration;
            mTimerIndex = (mTimerIndex + 1) % int(mTimers.size());
        }
    }
    // The velocity that would reach the drag target in one step, capped and then cut to nine
    // tenths, so the object closes in without overshooting. For a target 30 units away, a step of
    // 1/60 and a cap of 600, the 1800 needed becomes 600, then 540, a move of 9 units. The dt test
    // guards the division.
    if (mDraggable && mDragging && dt > 0.0f) {
        Vector2 v = (mDragTarget - getWorldPosition()) / dt;
        if (v.length() > mMaxDragVelocity) {
            v.normalise();
            v = v * mMaxDragVelocity;
        }
        mVelocity = v * 0.9f;
    }
    if (mVelocity.X != 0.0f || mVelocity.Y != 0.0f) {
        setLocalPosition(getLocalPosition() + mVelocity * dt);
    }
    if (mAngularVelocity != 0.0f) {
        setLocalAngle(getLocalAngle() + mAngularVelocity * dt);
    }
    // The order matters: velocity and motor propose a position, the constraints correct it, and
    // only then is the shape rebuilt from the final pose.
    _updateMotor(dt);
    _applyConstraints();
    _updateGlobalShape(false);
    _updateVacuum();
    // Damping is a factor per step, not per second, so its effect depends on the step rate. A
    // factor of 0.99 at 60 steps a second leaves about 0.55 of the velocity after one second.
    mVelocity = mVelocity * mVelDamping;
    mAngularVelocity *= mOmegaDamping;
    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->update(dt);
    }
    for (SpriteInfo const& info : mBackgroundSprites) {
        info.sprite->update(dt);
    }
    Vector2 const position = getWorldPosition();
    if (mMotorSound.get() != nullptr && !mMute &&
        mMotorSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        // Pitch follows the distance covered in this step: 0.2 units give 1.2, and half a unit or
        // more gives 1.5. mLastPosition must therefore be updated only after this.
        float const d = (position - mLastPosition).length();
        mMotorSound->setPitch(d > 0.0f ? 1.0f + std::min(0.5f, d) : 1.0f);
    }
    mLastPosition = position;
    mLastAngle = getLocalAngle();
}

// --- Motor -------------------------------------------------------------------------------

int InteractiveObject::_segmentCount() const
{
    // Four points make 3 segments, or 4 when the path is closed. A single open point makes none,
    // so callers must cope with 0 even when the path is not empty.
    if (mPath.empty()) {
        return 0;
    }
    return int(mPath.size()) - 1 + (mPathClosed ? 1 : 0);
}

// The index of the last segment, one less than _segmentCount for a path with points. It is
// negative for an empty path, which _updateMotor rules out before calling.
int InteractiveObject::_lastMotorCommand() const { return int(mPath.size()) - 2 + (mPathClosed ? 1 : 0); }

void InteractiveObject::_gearStep(float dt)
{
    // The gear sprite turns a quarter turn per second whatever the motor's speed. A negative or
    // too large index means no gear, but the sound below is still handled.
    if (mGearIndex >= 0 && size_t(mGearIndex) < mForegroundSprites.size()) {
        Ostra::Sprite* gear = mForegroundSprites[size_t(mGearIndex)].sprite;
        gear->setLocalAngle(gear->getLocalAngle() + dt * kPi * 0.5f);
    }
    if (mMotorSound.get() == nullptr || mMute) {
        return;
    }
    int const state = mMotorSound->getState();
    if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
        mMotorSound->play(1.0f);
    } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
        mMotorSound->resume();
    }
}

void InteractiveObject::_soundPauseStep() { stopSounds(); }

void InteractiveObject::stopSounds()
{
    // The sound is paused, not stopped, so that _gearStep can resume it. A muted object's sound is
    // left alone.
    if (mMotorSound.get() != nullptr && !mMute &&
        mMotorSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mMotorSound->pause();
    }
}

void InteractiveObject::_updateMotor(float dt)
{
    if (!mMotorOn) {
        return;
    }
    // Spin takes precedence: with any turn rate set, the path code below is never reached.
    if (mDegreesPerSecond != 0.0f) {
        float const candidate = getLocalAngle() + mDegreesPerSecond * mSpinDirection * dt;
        if (mSwitchBehavior != SWITCH_GRAVITY) {
            setLocalAngle(candidate);
            _gearStep(dt);
            return;
        }
        // s is the angle from the base counted in the direction of the spin, so one pair of tests
        // serves both signs. With a rate of -90 degrees per second and a limit of 45, a candidate
        // 50 degrees below the base gives s = 50 degrees, and the object is held at 45 below. A
        // negative s means it has come back past the base.
        float const r = wrapAngleToPi(candidate - mBaseAngle);
        float const s = r * (mDegreesPerSecond > 0.0f ? 1.0f : -1.0f);
        if (s > std::fabs(mMaxRelativeAngle)) {
            setLocalAngle(mBaseAngle + mMaxRelativeAngle);
            _soundPauseStep();
        } else if (s < 0.0f) {
            setLocalAngle(mBaseAngle);
            _soundPauseStep();
        } else {
            setLocalAngle(candidate);
            _gearStep(dt);
        }
        return;
    }

    if (mPath.empty()) {
        return;
    }
    // -1 means no command has been chosen yet. It stays -1 for a path with a single open point,
    // and the motor then does nothing.
    if (mMotorCommand == -1) {
        _inferMotorPosition();
        if (mMotorCommand == -1) {
            return;  // no segment to follow
        }
    }
    // mMotorRate is one over the duration, so t runs from 0 to 1 over a command. The clamp yields
    // exactly 1.0, which is why the equality tests below are reliable.
    float t = mMotorT + mMotorRate * dt;
    t = t <= 0.0f ? 0.0f : std::min(1.0f, t);
    mMotorT = t;
    int const last = _lastMotorCommand();
    bool const atEnd = t == 1.0f && !mMotorWaiting &&
                       ((mMotorDirection == 1 && mMotorCommand == last) || (mMotorDirection == -1 && mMotorCommand == 0));
    // The command is stepped before the direction flips so that _goNextMotorCommand finds the
    // turning point. With 3 open points, finishing segment 1 forward sets the command to 2 and the
    // direction to -1. The point is then 2, and the next move is segment 1 backward.
    if (atEnd && mMotorPingPong) {
        mMotorCommand += mMotorDirection;
        mMotorDirection = -mMotorDirection;
        _goNextMotorCommand();
    } else if (atEnd && mPathClosed) {
        // For a forward loop, -1 makes the next point 0, so the wait at point 0 or segment 0
        // follows.
        mMotorCommand = -1;
        _goNextMotorCommand();
    } else if (atEnd) {
        // This branch runs on every step while the motor stands at its end. The sound therefore
        // needs a real move, at least 1 unit or 5 degrees, and an object not yet in its final
        // pose, within 0.01 units and half a degree. Once the pose is set below, it stays quiet.
        bool const travelled = (mMotorEnd - mMotorStart).length() >= 1.0f ||
                               std::fabs(mMotorEndAngle - mMotorStartAngle) >= 0.0872665f;
        bool const resting = (getWorldPosition() - mMotorEnd).length() <= 0.01f &&
                             std::fabs(getLocalAngle() - mMotorEndAngle) <= 0.0087266f;
        if (travelled && !resting) {
            Ostra::Logger::printf("KSO", Ostra::Logger::SV_DEBUG, "impact sound!\n");
            mImpactPosition = getWorldPosition();
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kImpactSoundGroup, 1.0f, 1.0f);
        }
        setLocalPosition(mMotorEnd);
        setLocalAngle(mMotorEndAngle);
    } else {
        bool moves = true;
        float const e = ease(mMotorEase, t, moves);
        if (moves) {
            setLocalPosition(mMotorStart + (mMotorEnd - mMotorStart) * e);
            setLocalAngle(mMotorStartAngle + e * (mMotorEndAngle - mMotorStartAngle));
        }
        // The object has just been placed on the end of this command, so the next one starts from
        // the right angle.
        if (t == 1.0f) {
            _goNextMotorCommand();
        }
    }
    // A path motor without a gear index never starts its sound here. A wait does not count as the
    // end, so gear and sound go on during it.
    if (mGearIndex >= 0 && !atEnd) {
        _gearStep(dt);
    } else {
        _soundPauseStep();
    }
}

void InteractiveObject::_goNextMotorCommand()
{
    // Called when a command has run out, and chooses between a wait and the next move. For
    // example, a forward motor finishing segment 1 waits on point 2 if that point has a wait time.
    // When the wait is over it runs segment 2.
    bool const forward = mMotorDirection > 0;
    if (mMotorWaiting) {
        // From the point waited on: a forward motor runs the segment that
        // starts there, a backward one the segment that ends there.
        mMotorWaiting = false;
        if (!forward && mMotorCommand == 0) {
            // Found again on point 0 while going back (switched on after a
            // fall): there is nothing behind it, so it turns.
            mMotorDirection = 1;
        }
        _applyCommand(mMotorDirection > 0 ? mMotorCommand : mMotorCommand - 1, false);
        return;
    }
    // The point the move ended on: a forward move's far end, a backward
    // move's near end (a turn or a loop's restart has set the command so that
    // this holds). A wait may fall on any point, the far end of an open path
    // included (a ping-pong motor waits where it turned). Going on backward
    // without a wait is the segment before that point, not the one just run.
    int const point = forward ? mMotorCommand + 1 : mMotorCommand;
    if (mMotorWaitTimes[size_t(point)] > 0.0f) {
        mMotorWaiting = true;
        _applyCommand(point, true);
    } else {
        _applyCommand(forward ? point : point - 1, false);
    }
}

void InteractiveObject::_applyCommand(int index, bool wait)
{
    // A wait may be on the closed loop's way back to point 0, numbered one
    // past the last point; a move only on a segment.
    size_t const points = mPath.size();
    size_t const limit = wait ? points + 1 : points;
    // A refused index leaves the current command and its timing as they were. The size of one
    // array stands for all five, since they are sized together.
    if (index < 0 || size_t(index) >= limit || mMotorMoveSpeeds.size() < points + 1) {
        return;
    }
    size_t const i = size_t(index);
    mMotorCommand = index;
    Vector2 const a = mPath[i % points];
    Vector2 const b = mPath[(i + 1) % points];
    // Turns start from the angle the object has now, so they add up from command to command.
    float const angle = getLocalAngle();
    mMotorStartAngle = angle;
    mMotorT = 0.0f;
    // A wait is a move whose ends coincide: the same interpolation holds the object in place while
    // it turns. Both callers ask for a wait only where the wait time is above zero, which the
    // division needs. The turn is mirrored when the motor runs backward.
    if (wait) {
        mMotorStart = a;
        mMotorEnd = a;
        mMotorEndAngle = angle + mMotorWaitTurns[i] * float(mMotorDirection);
        mMotorRate = 1.0f / mMotorWaitTimes[i];
        mMotorEase = EASE_NONE;
        return;
    }
    mMotorStart = mMotorDirection > 0 ? a : b;
    mMotorEnd = mMotorDirection > 0 ? b : a;
    Vector2 const scale = getLocalScale();
    Vector2 const d = mMotorEnd - mMotorStart;
    // The path was stretched by the scale when read, so the length is taken back to unscaled units
    // before the speed applies. If local and world scale are both 2, points given 100 apart lie
    // 200 apart, yet at speed 50 the move takes 2 seconds.
    Vector2 const unscaled(scale.X != 0.0f ? d.X / scale.X : d.X, scale.Y != 0.0f ? d.Y / scale.Y : d.Y);
    float duration = unscaled.length() / mMotorMoveSpeeds[i];
    mMotorEase = mMotorEases[i];
    // Easing lengthens the move: 2 seconds become about 3.14 for in or out and 6.28 for both. The
    // fastest moment of in or out then matches the set speed, and that of both is half of it.
    if (mMotorEase == EASE_IN || mMotorEase == EASE_OUT) {
        duration *= kPi * 0.5f;
    } else if (mMotorEase == EASE_BOTH) {
        duration *= kPi;
    }
    // A move of no length ends at once; a zero speed never ends (rate 0).
    mMotorRate = duration > 0.0f ? 1.0f / duration : (duration == 0.0f ? 1e9f : 0.0f);
    // The turn is spread over the whole eased duration. A zero speed makes the duration infinite,
    // and the finite check then leaves the angle unchanged.
    float const turn = mMotorTurnSpeeds[i] * float(mMotorDirection) * duration;
    mMotorEndAngle = angle + (std::isfinite(turn) ? turn : 0.0f);
}

void InteractiveObject::_inferMotorPosition()
{
    // Finds the segment nearest to the object and continues from the closest point on it. Without
    // a segment the current command is kept.
    mMotorWaiting = false;
    int const segments = _segmentCount();
    if (segments <= 0 || mMotorMoveSpeeds.size() < mPath.size() + 1) {
        return;
    }
    Vector2 const position = getWorldPosition();
    // Compared with squared distances, so it reaches about 316 units. An object farther than that
    // from every segment starts at the beginning of segment 0. On a tie the earlier segment wins.
    float bestDistance = 99999.9f;
    int best = 0;
    float bestU = 0.0f;
    for (int s = 0; s < segments; ++s) {
        Vector2 const a = mPath[size_t(s)];
        Vector2 const b = mPath[(size_t(s) + 1) % mPath.size()];
        float u = 0.0f;
        Vector2 const c = Ostra::VectorTools::closestPointOnLineSegment(a, b, position, u);
        float const d = (c - position).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
            bestU = u;
        }
    }
    // An object standing on point 0 begins with that point's wait, if it has one.
    if (best == 0 && bestU < 0.0001f && mMotorWaitTimes[0] > 0.0f) {
        mMotorWaiting = true;
    }
    _applyCommand(best, mMotorWaiting);
    // Set afterwards because _applyCommand resets the progress to 0. An object a quarter of the
    // way along its segment continues at 0.25.
    mMotorT = bestU;
}

void InteractiveObject::setMotorOn(bool on)
{
    // Counts the inputs that are on. An input going on acts at once, while going off acts on the
    // motor only when none is left: with two on, releasing one takes the count to 1 and the motor
    // carries on as before.
    mMotorOnCount += on ? 1 : -1;
    switch (mSwitchBehavior) {
    case SWITCH_PAUSE:
        // Inverted sense: an input that is on halts the motor, and releasing the last one starts
        // it again.
        if (on) {
            mSpinDirection = 0.0f;
            mMotorOn = false;
        } else if (mMotorOnCount <= 0) {
            mSpinDirection = 1.0f;
            mMotorOn = true;
        }
        break;
    case SWITCH_GRAVITY:
        // The motor itself stays on. The input only picks the direction, toward the limit while
        // held and back to the base angle after release.
        if (on) {
            mSpinDirection = 1.0f;
        } else if (mMotorOnCount <= 0) {
            mSpinDirection = -1.0f;
        }
        break;
    case SWITCH_REVERSE:
        if (on) {
            mSpinDirection = -1.0f;
        } else if (mMotorOnCount <= 0) {
            mSpinDirection = 1.0f;
        }
        break;
    default:
        if (mMotorOnCount >= 1 && !on) {
            break;  // another input still holds the motor
        }
        if (mSwitchBehavior == SWITCH_NONE) {
            bool const was = mMotorOn;
            mMotorOn = on;
            // While off, an object with gravity may have slid along its path, so its place is
            // looked up again. Without gravity it carries on with the old command and progress.
            if (!was && on && mGravityScale != 0.0f) {
                _inferMotorPosition();
            } else if (was && !on) {
                stopSounds();
            }
        }
        break;
    }
    if (mVacuumShape != -1) {
        mVacuumOn = on;
        if (on) {
            mVacuumOcclusionCountdown = 0;
        }
        // Restarted on both changes; update() counts it up from here.
        mVacuumFadeTime = 0.0f;
    }
}

// --- Constraints ----------------------------------------------------------------------------

void InteractiveObject::_applyConstraints()
{
    if (mConstraintType == CONSTRAINT_PIN) {
        // Measures the signed angle from the rest arm to the present arm, limits it, and rebuilds
        // the position from the rest arm. The distance to the pin is thus restored on every step,
        // whatever gravity or a drag did to it.
        Vector2 const u = unitOrSelf(getWorldPosition() - mPinPoint);
        Vector2 const a = unitOrSelf(mPinArm);
        // Rounding can push the dot product slightly beyond 1, where acos has no result, hence the
        // clamp.
        float theta = std::acos(std::max(-1.0f, std::min(1.0f, u.dot(a))));
        // acos gives no side, so the cross product supplies the sign. For a rest arm (0, 20) and a
        // present direction of (0.71, 0.71) it is negative, so the angle is -45 degrees.
        if (a.X * u.Y - a.Y * u.X <= 0.0f) {
            theta = -theta;
        }
        float const clamped = theta <= mPinMinAngle ? mPinMinAngle : std::min(theta, mPinMaxAngle);
        mPinAngle = clamped;
        Vector2 const arm = rotate(mPinArm, clamped);
        setLocalPosition(mPinPoint + arm);
        setLocalAngle(mPinBaseAngle + clamped);
        // At a limit the swing stops dead. Otherwise only the velocity across the arm survives:
        // with the arm along (0, 1), a velocity of (30, -50) becomes (30, 0).
        if (clamped == mPinMinAngle || clamped == mPinMaxAngle) {
            mVelocity = Vector2(0.0f, 0.0f);
        } else {
            Vector2 const n = unitOrSelf(arm);
            Vector2 const tangent(-n.Y, n.X);
            mVelocity = tangent * mVelocity.dot(tangent);
        }
        return;
    }
    if (mConstraintType != CONSTRAINT_PATH || mPath.empty()) {
        return;
    }
    Vector2 const position = getWorldPosition();
    // A single open point has no segments, so the object is then held on that point.
    Vector2 best = mPath[0];
    Vector2 tangent(0.0f, 0.0f);
    bool atEnd = false;
    float bestDistance = 1e9f;
    int const segments = _segmentCount();
    for (int s = 0; s < segments; ++s) {
        Vector2 const a = mPath[size_t(s)];
        Vector2 const b = mPath[(size_t(s) + 1) % mPath.size()];
        float u = 0.0f;
        Vector2 const c = Ostra::VectorTools::closestPointOnLineSegment(a, b, position, u);
        float const d = (position - c).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
            if ((s == 0 && u == 0.0f) || (s == segments - 1 && u == 1.0f)) {
                atEnd = true;
            }
            tangent = atEnd ? Vector2(0.0f, 0.0f) : b - a;
        }
    }
    // Needs unit length for the projection below, which keeps only the velocity along the segment.
    // On a horizontal segment (3, 4) becomes (3, 0), so the object slides instead of leaving the
    // path.
    tangent.normalise();
    setLocalPosition(best);
    mVelocity = atEnd || segments == 0 ? Vector2(0.0f, 0.0f) : tangent * mVelocity.dot(tangent);
}

// --- Dragging ---------------------------------------------------------------------------------

void InteractiveObject::handleTouchDown(Vector2 const& p)
{
    if (!mDraggable) {
        return;
    }
    mDragging = true;
    mDragMoved = false;
    // The offset keeps the grabbed spot under the finger. Touching (110, 60) on an object at (100,
    // 50) gives (10, 10). The target starts at the object itself, so a touch alone does not pull
    // it.
    mGrabOffset = p - getWorldPosition();
    mDragTarget = getWorldPosition();
    mVelocity = Vector2(0.0f, 0.0f);
}

void InteractiveObject::handleTouchMoved(Vector2 const& p, Vector2 const&)
{
    if (!mDraggable || !mDragging) {
        return;
    }
    // The first move only takes the grab again, because the object may have shifted since the
    // touch began. Without this it would jump by that shift.
    if (!mDragMoved) {
        mDragMoved = true;
        mGrabOffset = p - getWorldPosition();
        mDragTarget = getWorldPosition();
        mVelocity = Vector2(0.0f, 0.0f);
        return;
    }
    // Only the target is set here; update() does the moving, within the drag speed cap.
    mDragTarget = p - mGrabOffset;
}

void InteractiveObject::handleTouchUp(Vector2 const&)
{
    if (!mDraggable) {
        return;
    }
    mDragging = false;
    // Release leaves no velocity, so a dragged object cannot be thrown.
    mVelocity = Vector2(0.0f, 0.0f);
}

void InteractiveObject::debugDrawConstraints(Ostra::SpriteBatch* batch, float lineWidth)
{
    if (mConstraintType == CONSTRAINT_PIN) {
        // Yellow marks the two limits of the swing, green the present arm. For a path the segments
        // are drawn, including the closing one.
        _drawLine(batch, mPinPoint, mPinPoint + rotate(mPinArm, mPinMinAngle), Color::Yellow, lineWidth);
        _drawLine(batch, mPinPoint, mPinPoint + rotate(mPinArm, mPinMaxAngle), Color::Yellow, lineWidth);
        _drawLine(batch, mPinPoint, mPinPoint + rotate(mPinArm, mPinAngle), Color::Green, lineWidth);
    } else if (mConstraintType == CONSTRAINT_PATH) {
        int const segments = _segmentCount();
        for (int s = 0; s < segments; ++s) {
            _drawLine(batch, mPath[size_t(s)], mPath[(size_t(s) + 1) % mPath.size()], Color::Green, lineWidth);
        }
    }
}

}  // namespace Kessel
