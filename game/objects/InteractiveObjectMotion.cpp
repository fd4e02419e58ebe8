// The fixed step of the base object: gravity, timers, dragging, the motor
// along a path or around its angle, the path and pin constraints, damping,
// sprite animation, the motor sound's pitch and the pulsing pumps.
#include "game/objects/InteractiveObject.h"

#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/Angles.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

using Ostra::Vector2;
using Ostra::VectorTools;

namespace Tarrow {

namespace {

float const kPi = 3.14159265358979f;
// Progress per second of a move that has no length: done at the next step.
float const kInstantRate = 1.0e6f;

// Well defined also for lo > hi (gives lo) and NaN (gives lo).
float clampTo(float value, float lo, float hi) { return std::max(lo, std::min(value, hi)); }

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

}  // namespace

void InteractiveObject::update(float dt)
{
    mSwitchTime += dt;
    mElapsed += dt;

    if (mMotorRunning) {
        mVelocity = Vector2(0.0f, 0.0f);
    } else {
        mVelocity += mGravityDirection * (TC::GRAVITY_MAG * mGravityScale * dt);
    }

    if (!mTimers.empty()) {
        mTimerTime += dt;
        if (mTimerTime > mTimers[size_t(mTimerIndex)].duration) {
            mTimerTime -= mTimers[size_t(mTimerIndex)].duration;
            mTimerIndex = (mTimerIndex + 1) % int(mTimers.size());
        }
    }

    // The finger pulls at a speed that would close the gap in one step, capped;
    // a step of no length cannot give a speed.
    if (mDraggable && mTouched && dt > 0.0f) {
        Vector2 v = (mDragTarget - getWorldPosition()) / dt;
        float const speed = v.length();
        if (speed > mMaxDragVelocity) {
            if (speed > 1e-8f) {
                v = v / speed;
            }
            v = v * mMaxDragVelocity;
        }
        mVelocity = v * 0.9f;
    }

    if (mVelocity != Vector2(0.0f, 0.0f)) {
        setLocalPosition(getLocalPosition() + mVelocity * dt);
    }
    if (mAngularVelocity != 0.0f) {
        setLocalAngle(getLocalAngle() + mAngularVelocity * dt);
    }

    _updateMotor(dt);
    _applyConstraints();
    _updateGlobalShape(false);
    _updateVacuum();

    mVelocity *= mVelDamping;
    mAngularVelocity *= mOmegaDamping;

    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->update(dt);
    }
    for (SpriteInfo const& info : mBackgroundSprites) {
        info.sprite->update(dt);
    }

    Vector2 const position = getWorldPosition();
    if (mSound.get() != nullptr && !mMute && mSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mSound->setPitch(1.0f + std::min(0.5f, (position - mLastPosition).length()));
    }

    if (mActive) {
        for (std::vector<PumpInfo> const* pumps : {&mForegroundPumps, &mBackgroundPumps}) {
            for (size_t i = 0; i < pumps->size(); ++i) {
                float const s = 0.2f * std::sin(float(i) * kPi * 0.5f + 10.0f * mSwitchTime);
                (*pumps)[i].node->setLocalScale(Vector2(1.0f + s, 1.0f - s));
            }
        }
    }

    if (mVacuumOn && mVacuumRunningCallback.get() != nullptr) {
        VacuumRunningParameters running{this, 1};
        mVacuumRunningCallback->invoke(&running);
    }

    mLastPosition = position;
    mLastAngle = getLocalAngle();
}

void InteractiveObject::addTimeQueueEntry(bool on, float duration)
{
    if (mTimers.empty()) {
        mActive = on;
    }
    mTimers.push_back(TimerSetting{on, duration});
}

bool InteractiveObject::getMotorPath(std::vector<Vector2>& points, bool& closed)
{
    if (mPath.empty()) {
        return false;
    }
    points = mPath;
    closed = mPathIsClosed;
    return true;
}

// --- Touches -------------------------------------------------------------------

void InteractiveObject::_playOnTouchSprites(char const* animation)
{
    for (int k : mTouchSprites) {
        if (k >= 0 && size_t(k) < mForegroundSprites.size()) {
            mForegroundSprites[size_t(k)].sprite->playAnimation(animation);
        }
    }
}

void InteractiveObject::handleTouchDown(Vector2 const& p)
{
    if (!mDraggable) {
        return;
    }
    mTouched = true;
    mTouchMoved = false;
    Vector2 const position = getWorldPosition();
    mGrabOffset = p - position;
    mDragTarget = position;
    mVelocity = Vector2(0.0f, 0.0f);
    _playOnTouchSprites("TOUCHED");
}

void InteractiveObject::handleTouchMoved(Vector2 const& p, Vector2 const&)
{
    if (!mDraggable || !mTouched) {
        return;
    }
    if (!mTouchMoved) {
        // The grab is taken again where the finger starts to move, so the
        // object does not jump by the slop of the touch-down.
        mTouchMoved = true;
        Vector2 const position = getWorldPosition();
        mGrabOffset = p - position;
        mDragTarget = position;
        mVelocity = Vector2(0.0f, 0.0f);
        return;
    }
    mDragTarget = p - mGrabOffset;
}

void InteractiveObject::handleTouchUp(Vector2 const&)
{
    if (!mDraggable) {
        return;
    }
    mTouched = false;
    mVelocity = Vector2(0.0f, 0.0f);
    _playOnTouchSprites("IDLE");
}

// --- Motor -----------------------------------------------------------------------

void InteractiveObject::setMotorOn(bool on)
{
    mMotorOnCount += on ? 1 : -1;
    bool switchMotor = true;  // false: skip straight to the vacuum and the gear
    switch (mSwitchBehavior) {
    case SWITCH_PAUSE:
        if (on) {
            mMotorFactor = 0.0f;
            mMotorRunning = false;
            switchMotor = false;
        } else if (mMotorOnCount > 0) {
            switchMotor = false;
        } else {
            mMotorFactor = 1.0f;
            mMotorRunning = true;
        }
        break;
    case SWITCH_GRAVITY:
        if (on) {
            mMotorFactor = 1.0f;
            switchMotor = false;
        } else if (mMotorOnCount > 0) {
            switchMotor = false;
        } else {
            mMotorFactor = -1.0f;
        }
        break;
    case SWITCH_REVERSE_DIRECTION:
        if (on) {
            mMotorFactor = -1.0f;
            switchMotor = false;
        } else if (mMotorOnCount > 0) {
            switchMotor = false;
        } else {
            mMotorFactor = 1.0f;
        }
        break;
    default:
        if (!on && mMotorOnCount > 0) {
            switchMotor = false;
        }
        break;
    }

    if (switchMotor) {
        bool const was = mMotorRunning;
        bool const plain = mSwitchBehavior == SWITCH_PLAIN;
        if (plain) {
            mMotorRunning = on;
        }
        if (!was && plain && on && mGravityScale != 0.0f) {
            // A falling object must find its place on the path again.
            _inferMotorPosition();
        }
        if (was && plain && !on && mSound.get() != nullptr && !mMute &&
            mSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
            mSound->pause();
        }
    }

    if (mVacuumShape >= 0) {
        mVacuumOn = on;
        if (on) {
            mOcclusionCountdown = 0;
        }
        mSwitchTime = 0.0f;
    }

    if (mGearIndex >= 0 && size_t(mGearIndex) < mForegroundSprites.size()) {
        char const* wanted = mMotorRunning ? "IDLE_ON" : "IDLE";
        Ostra::Sprite* gear = mForegroundSprites[size_t(mGearIndex)].sprite;
        Ostra::SharedPtr<Ostra::SpriteAnimation> current = gear->getCurrentAnimation();
        if (current.get() == nullptr || current->getName() != wanted) {
            gear->playAnimation(wanted);
        }
    }
}

int InteractiveObject::_pathSegmentCount() const
{
    if (mPath.empty()) {
        return 0;
    }
    return mPathIsClosed ? int(mPath.size()) : int(mPath.size()) - 1;
}

int InteractiveObject::_lastMotorCommand() const { return _pathSegmentCount() - 1; }

void InteractiveObject::_placeAt(Vector2 const& position, float angle)
{
    setLocalPosition(position);
    setLocalAngle(angle);
}

void InteractiveObject::_updateMotor(float dt)
{
    if (!mMotorRunning) {
        return;
    }
    if (mMotorAngularSpeed != 0.0f) {
        float const a = getLocalAngle() + mMotorAngularSpeed * mMotorFactor * dt;
        if (mSwitchBehavior != SWITCH_GRAVITY) {
            setLocalAngle(a);
            return;
        }
        // Swing between the base angle and the limit: towards the limit while
        // a switch holds it, back while none does.
        float const d = Ostra::wrapAngleToPi(a - mBaseAngle);
        float const r = d * float((mMotorAngularSpeed > 0.0f) - (mMotorAngularSpeed < 0.0f));
        if (r <= std::fabs(mMaxRelativeAngle)) {
            setLocalAngle(r < 0.0f ? mBaseAngle : a);
        } else {
            setLocalAngle(mBaseAngle + mMaxRelativeAngle);
        }
        return;
    }

    if (mPath.empty()) {
        return;
    }
    if (mMotorCommand == -1) {
        _inferMotorPosition();
        if (mMotorCommand == -1) {
            return;  // a path without a segment gives the motor nowhere to go
        }
    }
    mMotorProgress = clampTo(mMotorProgress + mMotorRate * dt, 0.0f, 1.0f);

    int const last = _lastMotorCommand();
    bool const atEnd = mMotorProgress == 1.0f && !mMotorWaiting &&
                       ((mMotorDirection > 0 && mMotorCommand == last) || (mMotorDirection < 0 && mMotorCommand == 0));
    if (!atEnd) {
        _placeAt(mMotorFrom + (mMotorTo - mMotorFrom) * mMotorProgress,
                 mMotorStartAngle + mMotorProgress * (mMotorEndAngle - mMotorStartAngle));
        if (mMotorProgress == 1.0f) {
            _goNextMotorCommand();
        }
        return;
    }
    if (mMotorPingPong) {
        mMotorCommand += mMotorDirection > 0 ? 1 : -1;
        mMotorDirection = -mMotorDirection;
        _goNextMotorCommand();
        return;
    }
    if (mPathIsClosed) {
        mMotorCommand = -1;
        _goNextMotorCommand();
        return;
    }
    bool const moved = (mMotorTo - mMotorFrom).length() >= 1.0f ||
                       std::fabs(mMotorEndAngle - mMotorStartAngle) >= 0.0872665f;
    bool const resting = (getWorldPosition() - mMotorTo).length() <= 0.01f &&
                         std::fabs(getLocalAngle() - mMotorEndAngle) <= 0.0087266f;
    if (moved && !resting) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_DEBUG, "impact sound!\n");
        Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kImpactSoundGroup, 1.0f, 1.0f);
    }
    _placeAt(mMotorTo, mMotorEndAngle);
}

void InteractiveObject::_goNextMotorCommand()
{
    int const last = _lastMotorCommand();
    if (last < 0) {
        mMotorCommand = -1;
        return;
    }
    int b = mMotorCommand;
    if ((!mMotorWaiting && mMotorDirection > 0) || (mMotorWaiting && mMotorDirection < 0)) {
        b += mMotorDirection;
    }
    int d = b < 0 ? 0 : std::min(b, last);
    bool waiting = false;
    if (!mMotorWaiting) {
        waiting = size_t(d) < mMotorWaitTimes.size() && mMotorWaitTimes[size_t(d)] > 0.0f;
        // A backward move ends on point b, the start of the segment it ran:
        // going on without a wait is the segment before it, not that one again
        // (which would jump back to its far end and repeat it for good). Just
        // after a turn at the far end, b is past the last segment and the
        // clamped one is the way back.
        if (!waiting && mMotorDirection < 0 && b <= last) {
            d = b - 1;
        }
    }
    _applyCommand(d, waiting);
}

void InteractiveObject::_applyCommand(int index, bool wait)
{
    int const last = _lastMotorCommand();
    if (last < 0) {
        mMotorCommand = -1;
        return;
    }
    index = std::max(0, std::min(index, last));
    size_t const i = size_t(index);
    // The per-point arrays follow the path; a kind that edits mPath directly
    // gets the defaults for points it did not configure.
    if (mMotorMoveSpeeds.size() < mPath.size() + 1) {
        mMotorMoveSpeeds.resize(mPath.size() + 1, 1.0f);
        mMotorWaitTimes.resize(mPath.size() + 1, 0.0f);
        mMotorTurnSpeeds.resize(mPath.size() + 1, 0.0f);
        mMotorWaitTurns.resize(mPath.size() + 1, 0.0f);
    }
    mMotorCommand = index;
    mMotorWaiting = wait;
    mMotorProgress = 0.0f;
    mMotorStartAngle = getLocalAngle();
    if (wait) {
        mMotorFrom = mPath[i];
        mMotorTo = mPath[i];
        mMotorEndAngle = mMotorStartAngle + float(mMotorDirection) * mMotorWaitTurns[i];
        mMotorRate = std::min(1.0f / mMotorWaitTimes[i], kInstantRate);  // waits are made only for times above 0
        return;
    }
    Vector2 const a = mPath[i];
    Vector2 const b = mPath[(i + 1) % mPath.size()];
    mMotorFrom = mMotorDirection > 0 ? a : b;
    mMotorTo = mMotorDirection > 0 ? b : a;
    // Travel time in seconds. Two equal points make a move of no length that
    // completes at once; a speed of 0 or less (or a collapsed scale) holds
    // the object where it is instead of dividing by zero.
    float const length = ((mMotorTo - mMotorFrom) / getLocalScale()).length();
    float const seconds = length / mMotorMoveSpeeds[i];
    if (length == 0.0f) {
        mMotorRate = kInstantRate;
        mMotorEndAngle = mMotorStartAngle;
    } else if (seconds > 0.0f && std::isfinite(seconds)) {
        mMotorRate = std::min(1.0f / seconds, kInstantRate);
        mMotorEndAngle = mMotorStartAngle + float(mMotorDirection) * mMotorTurnSpeeds[i] * seconds;
    } else {
        mMotorRate = 0.0f;
        mMotorEndAngle = mMotorStartAngle;
    }
}

void InteractiveObject::_inferMotorPosition()
{
    int const segments = _pathSegmentCount();
    if (segments <= 0) {
        return;  // no segment to find a place on
    }
    mMotorWaiting = false;
    Vector2 const position = getWorldPosition();
    int winner = 0;
    float winnerT = 0.0f;
    float best = 99999.9f;
    for (int s = 0; s < segments; ++s) {
        float t = 0.0f;
        Vector2 const closest = VectorTools::closestPointOnLineSegment(
            mPath[size_t(s)], mPath[size_t(s + 1) % mPath.size()], position, t);
        float const distance = (closest - position).lengthSquared();
        if (distance < best) {
            best = distance;
            winner = s;
            winnerT = t;
        }
    }
    bool const wait = winner == 0 && winnerT < 0.0001f && !mMotorWaitTimes.empty() && mMotorWaitTimes[0] > 0.0f;
    _applyCommand(winner, wait);
    mMotorProgress = winnerT;
}

// --- Constraints -------------------------------------------------------------------

void InteractiveObject::_applyConstraints()
{
    if (mConstraintType == CONSTRAINT_PIN) {
        Vector2 const u = unitOrSelf(getWorldPosition() - mPinPoint);
        Vector2 const u0 = unitOrSelf(mPinOffset);
        float theta = std::acos(clampTo(u.dot(u0), -1.0f, 1.0f));
        if (u.X * u0.Y - u0.X * u.Y >= 0.0f) {
            theta = -theta;
        }
        mPinAngle = clampTo(theta, mPinMinAngle, mPinMaxAngle);
        Vector2 const arm = rotate(mPinOffset, mPinAngle);
        _placeAt(mPinPoint + arm, mPinBaseAngle + mPinAngle);
        if (mPinAngle == mPinMinAngle || mPinAngle == mPinMaxAngle) {
            mVelocity = Vector2(0.0f, 0.0f);
        } else {
            // Only the speed along the circle survives.
            Vector2 const n = unitOrSelf(arm);
            float const s = n.X * mVelocity.Y - n.Y * mVelocity.X;
            mVelocity = Vector2(-n.Y, n.X) * s;
        }
        return;
    }
    if (mConstraintType != CONSTRAINT_PATH) {
        return;
    }
    int const segments = _pathSegmentCount();
    if (segments <= 0) {
        return;
    }
    Vector2 const position = getWorldPosition();
    float best = 1e9f;
    int chosen = -1;
    float chosenT = 0.0f;
    Vector2 chosenPoint;
    for (int s = 0; s < segments; ++s) {
        float t = 0.0f;
        Vector2 const closest = VectorTools::closestPointOnLineSegment(
            mPath[size_t(s)], mPath[size_t(s + 1) % mPath.size()], position, t);
        float const distance = (closest - position).lengthSquared();
        if (distance < best) {
            best = distance;
            chosen = s;
            chosenT = t;
            chosenPoint = closest;
        }
    }
    if (chosen < 0) {
        return;  // an unreadable position finds no point
    }
    bool const atEnd = (chosen == 0 && chosenT == 0.0f) || (chosen == segments - 1 && chosenT == 1.0f);
    setLocalPosition(chosenPoint);
    if (atEnd) {
        mVelocity = Vector2(0.0f, 0.0f);
    } else {
        Vector2 const direction = unitOrSelf(mPath[size_t(chosen + 1) % mPath.size()] - mPath[size_t(chosen)]);
        mVelocity = direction * direction.dot(mVelocity);
    }
}

}  // namespace Tarrow
