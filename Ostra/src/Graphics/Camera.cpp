/*
 * Holds a view as a centre and a size in world units and animates both over time. The dolly, zoom
 * and shake calls append to five parallel lists, and update advances each entry by the same scaled
 * step, so several animations can run together. While an entry is left, mIdle is false and the
 * direct setters refuse to act. The view reaches OpenGL through updateViewport, and
 * restoreViewport switches back to plain screen coordinates.
 */
#include "Ostra/Graphics/Camera.h"

#include "Ostra/Math/ScreenCoord.h"

#include <GLES/gl.h>

#include <cmath>

namespace Ostra {

namespace {

float const kPi = 3.1415927f;
float const kHurrySpeed = 4.0f;

// 0 → 0 and 1 → 1 with zero slope at both ends.
float easeInOut(float t)
{
    return 0.5f - 0.5f * static_cast<float>(std::cos(static_cast<double>(kPi * t)));
}

// The shake's height at phase s. For whole n it is 0 at s = 0.5 and s = 2.5,
// the phases where a shake starts and ends.
float shakeHeight(float amplitude, float n, float s)
{
    return amplitude * static_cast<float>(std::sin(static_cast<double>(n * kPi * s)) +
                                          std::cos(static_cast<double>((n + 1.0f) * kPi * s)));
}

}  // namespace

Camera::Camera() : Camera(Vector2(), Vector2()) {}

Camera::Camera(Vector2 position, Vector2 size) : mPosition(position), mSize(size), mIdle(true), mSpeed(1.0f) {}

// Returns false and changes nothing while an animation runs, a shake included; clearAnimations
// makes the camera settable again.
bool Camera::setPosition(Vector2 position)
{
    if (!mIdle) {
        return false;
    }
    mPosition = position;
    return true;
}

bool Camera::setSize(Vector2 size)
{
    if (!mIdle) {
        return false;
    }
    mSize = size;
    return true;
}

bool Camera::changePosition(Vector2 delta)
{
    if (!mIdle) {
        return false;
    }
    mPosition += delta;
    return true;
}

// Adds one entry to each list; index i must mean the same animation in all five, so they grow and
// shrink together.
void Camera::animate(CameraMovement kind, Vector2 start, Vector2 target, float duration, float elapsed)
{
    mMovements.push_back(kind);
    mStarts.push_back(start);
    mTargets.push_back(target);
    mDurations.push_back(duration);
    mElapsed.push_back(elapsed);
    mIdle = false;
}

// The start is the position at the time of the call, so a dolly queued during another does not
// begin where that one will end.
void Camera::dollyToPosition(Vector2 target, float duration)
{
    animate(CM_DOLLY, mPosition, target, duration);
}

void Camera::linearDollyToPosition(Vector2 target, float duration)
{
    animate(CM_LINEAR_DOLLY, mPosition, target, duration);
}

// Only the width is chosen; the height follows the screen's shape so that nothing is stretched. On
// a 480 x 320 screen, width 240 gives height 160.
void Camera::zoomToWidth(float width, float duration)
{
    Vector2 const screen = ScreenCoord::sScreenSize;
    float const height = width * (1.0f / (screen.X / screen.Y));
    animate(CM_ZOOM, mSize, Vector2(width, height), duration);
}

// The start slot carries amplitude and oscillation count instead of a point, and the target slot
// is unused. The origin is kept so that endAnimations can put the camera back.
void Camera::shake(float amplitude, float oscillations, float duration)
{
    mShakeOrigin = mPosition;
    animate(CM_SHAKE, Vector2(amplitude, oscillations), Vector2(), duration);
}

void Camera::halfShake(float amplitude, float oscillations, float duration)
{
    mShakeOrigin = mPosition;
    animate(CM_SHAKE, Vector2(amplitude, oscillations), Vector2(), 2.0f * duration, 0.5f);
}

void Camera::update(float dt)
{
    if (mIdle) {
        return;
    }
    float shakeOffset = 0.0f;
    // mSpeed scales the step, so a hurried camera runs through the same path in a quarter of the
    // time.
    float const step = dt * mSpeed;
    size_t i = 0;
    while (i < mMovements.size()) {
        mElapsed[i] += step;
        float const t = mElapsed[i] / mDurations[i];
        Vector2 const start = mStarts[i];
        Vector2 const change = mTargets[i] - start;
        switch (mMovements[i]) {
        case CM_DOLLY:
            mPosition = start + change * easeInOut(t);
            break;
        case CM_LINEAR_DOLLY:
            mPosition = start + change * t;
            break;
        case CM_ZOOM:
            mSize = start + change * easeInOut(t);
            break;
        case CM_SHAKE: {
            // Only the change since the previous update is applied, so a move
            // that sets the position absolutely still shows the shake.
            float const n = std::trunc(start.Y);
            float const s1 = 2.0f * mElapsed[i] / mDurations[i] + 0.5f;
            // Taking the step off again gives the phase of the previous update. For a duration of
            // 1, elapsed 0.25 and step 0.05, the phases are 1.0 now and 0.9 before.
            float const s0 = 2.0f * (mElapsed[i] - step) / mDurations[i] + 0.5f;
            shakeOffset = shakeHeight(start.X, n, s1) - shakeHeight(start.X, n, s0);
            break;
        }
        }
        if (mElapsed[i] > mDurations[i]) {
            _removeAnimation(i);  // the next one moves into place i
        } else {
            ++i;
        }
    }
    // The hurry speed ends with the last animation, so later ones run at normal speed.
    if (mMovements.empty()) {
        mSpeed = 1.0f;
        mIdle = true;
    }
    // Added after the loop, because a dolly handled later in the list would overwrite an offset
    // applied inside it.
    mPosition.Y += shakeOffset;
}

void Camera::_removeAnimation(size_t index)
{
    mMovements.erase(mMovements.begin() + index);
    mStarts.erase(mStarts.begin() + index);
    mTargets.erase(mTargets.begin() + index);
    mDurations.erase(mDurations.begin() + index);
    mElapsed.erase(mElapsed.begin() + index);
}

// Without a jump, the running animations are only sped up and still need updates to finish. With a
// jump, later entries win where two set the same value.
void Camera::endAnimations(bool jumpToEnd)
{
    if (!jumpToEnd) {
        mSpeed = kHurrySpeed;
        return;
    }
    for (size_t i = 0; i < mMovements.size(); ++i) {
        switch (mMovements[i]) {
        case CM_DOLLY:
        case CM_LINEAR_DOLLY:
            mPosition = mTargets[i];
            break;
        case CM_ZOOM:
            mSize = mTargets[i];
            break;
        case CM_SHAKE:
            mPosition = mShakeOrigin;
            break;
        }
    }
    clearAnimations();
}

// Position and size stay wherever the animations had brought them.
void Camera::clearAnimations()
{
    mMovements.clear();
    mStarts.clear();
    mTargets.clear();
    mDurations.clear();
    mElapsed.clear();
    mIdle = true;
    mSpeed = 1.0f;
}

// Shakes do not count, so one does not hold up a caller waiting for a move to end, although the
// setters still refuse until it is over.
bool Camera::isAnimating() const
{
    if (mIdle) {
        return false;
    }
    for (CameraMovement kind : mMovements) {
        if (kind != CM_SHAKE) {
            return true;
        }
    }
    return false;
}

// Converts extents, not points, since the camera position plays no part. With a 480-wide screen
// and a 240-wide view, 48 screen units become 24 world units.
Vector2 Camera::screenSizeToWorldSize(Vector2 const& screen) const
{
    return screen / ScreenCoord::sScreenSize * mSize;
}

Vector2 Camera::worldSizeToScreenSize(Vector2 const& world) const
{
    return world / mSize * ScreenCoord::sScreenSize;
}

// The position is the centre: x 100 with width 40 gives left 80 and right 120.
void Camera::getViewBounds(float& left, float& right, float& bottom, float& top) const
{
    left = mPosition.X - mSize.X / 2.0f;
    right = mPosition.X + mSize.X / 2.0f;
    bottom = mPosition.Y - mSize.Y / 2.0f;
    top = mPosition.Y + mSize.Y / 2.0f;
}

// The matrix mode is not part of the GL state cache, so these call GL directly.
// Near −1 / far 1 keep sprites drawn at z = 0 inside the clip volume.
void Camera::updateViewport() const
{
    float left, right, bottom, top;
    getViewBounds(left, right, bottom, top);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(left, right, bottom, top, -1.0f, 1.0f);
}

// Puts the origin at the top left with y growing downwards, the reverse of the camera's y-up view.
// The projection matrix stays selected afterwards.
void Camera::restoreViewport()
{
    Vector2 const screen = ScreenCoord::sScreenSize;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0.0f, screen.X, screen.Y, 0.0f, -1.0f, 1.0f);
}

}  // namespace Ostra
