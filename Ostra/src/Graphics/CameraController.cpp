/*
 * Plays queued camera movements one after another, each with a delay before it and a hold after
 * it. queueMovement fills parallel lists, and update takes the head through waiting, moving and
 * holding before dropping it. The camera is borrowed and has to be set by initCamera before any
 * other call, as the methods use it unchecked.
 */
#include "Ostra/Graphics/CameraController.h"

#include "Ostra/Graphics/Camera.h"

namespace Ostra {

namespace {

// Written over the head's delay once its move has begun, so a queued delay must not be -1 itself.
float const kStarted = -1.0f;

}  // namespace

CameraController::CameraController()
    : mCamera(nullptr), mSavedSize(1.0f, 1.0f), mIdle(true), mTimer(0.0f), mCurrent(0)
{
}

void CameraController::initCamera(Camera* camera)
{
    mCamera = camera;
    mSavedPosition = camera->getPosition();
    mSavedSize = camera->getSize();
}

void CameraController::queueMovement(Vector2 targetPosition, Vector2 targetSize, float duration, float delay,
                                     float hold, bool linear)
{
    mTargetPositions.push_back(targetPosition);
    mTargetSizes.push_back(targetSize);
    mDurations.push_back(duration);
    mDelays.push_back(delay);
    mHolds.push_back(hold);
    mLinear.push_back(linear);
    mIdle = false;
}

// The camera ignores both calls while it is animating, so clear the queue first.
void CameraController::setMovement(Vector2 position, Vector2 size)
{
    mCamera->setPosition(position);
    mCamera->setSize(size);
}

void CameraController::update(float dt)
{
    // The timer stands still during a move, so the hold is counted from the end of the glide.
    if (mIdle || mCamera->isAnimating()) {
        return;
    }
    size_t const head = static_cast<size_t>(mCurrent);
    float const delay = mDelays[head];
    // An update either starts the move, drops the head or adds time, so starting and dropping use
    // up no dt.
    if (delay != kStarted && mTimer >= delay) {
        if (mLinear[head]) {
            mCamera->linearDollyToPosition(mTargetPositions[head], mDurations[head]);
        } else {
            mCamera->dollyToPosition(mTargetPositions[head], mDurations[head]);
        }
        // Only the target width is used; the camera derives the height.
        mCamera->zoomToWidth(mTargetSizes[head].X, mDurations[head]);
        mTimer = 0.0f;
        mDelays[head] = kStarted;
    } else if (delay == kStarted && mTimer >= mHolds[head]) {
        _popHead();
        mTimer = 0.0f;
        if (mTargetPositions.empty()) {
            mIdle = true;
        }
    } else {
        mTimer += dt;
    }
}

void CameraController::_popHead()
{
    mTargetPositions.erase(mTargetPositions.begin());
    mTargetSizes.erase(mTargetSizes.begin());
    mDurations.erase(mDurations.begin());
    mDelays.erase(mDelays.begin());
    mHolds.erase(mHolds.begin());
    mLinear.erase(mLinear.begin());
}

void CameraController::clearQueue()
{
    mTargetPositions.clear();
    mTargetSizes.clear();
    mDurations.clear();
    mDelays.clear();
    mHolds.clear();
    mLinear.clear();
    mCamera->clearAnimations();
    mIdle = true;
}

void CameraController::restoreOrig()
{
    // Must come first, since a busy camera would refuse both setters.
    clearQueue();
    mCamera->setPosition(mSavedPosition);
    mCamera->setSize(mSavedSize);
}

// The queue stays: the current movement still has its hold to run.
void CameraController::endMovement(bool jumpToEnd)
{
    mCamera->endAnimations(jumpToEnd);
}

// Also true during delays and holds, when the camera itself is at rest.
bool CameraController::isAnimating() const
{
    return mCamera->isAnimating() || !mIdle;
}

}  // namespace Ostra
