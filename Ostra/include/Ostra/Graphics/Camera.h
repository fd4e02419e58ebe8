// Ostra::Camera — a 2-D view onto a world: a centre position and a view size in
// world units, with timed animations that move it (eased or linear), zoom it and
// shake it, and the projection set-up that makes the sprite batch draw in its
// world coordinates (y grows upwards).
//
// Animations run side by side, not one after another, each for its own
// duration; update() advances them all. While any animation is listed the camera
// is not idle, and direct placement (setPosition, setSize, changePosition) is
// refused. Sizes that relate the world to the screen use ScreenCoord::sScreenSize.
//
// Owned by value by whoever views a world (level screens, cut-scenes); not
// polymorphic. Engine thread only; the projection calls need a current GL context.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Ostra {

class Camera {
public:
    enum CameraMovement : int {
        CM_DOLLY = 0,         // eased move: start/target are positions
        CM_LINEAR_DOLLY = 1,  // linear move: start/target are positions
        CM_ZOOM = 2,          // eased zoom: start/target are view sizes
        CM_SHAKE = 3,         // vertical shake: start is (amplitude, oscillation count)
    };

    Camera();
    Camera(Vector2 position, Vector2 size);

    // Direct placement: applied (true) only while idle; false and no change otherwise.
    bool setPosition(Vector2 position);
    bool setSize(Vector2 size);
    bool changePosition(Vector2 delta);

    Vector2 getPosition() const { return mPosition; }
    Vector2 getSize() const { return mSize; }

    // Starts an animation from `start` to `target` over `duration` seconds, with
    // `elapsed` seconds already run. The camera stops being idle.
    void animate(CameraMovement kind, Vector2 start, Vector2 target, float duration, float elapsed = 0.0f);
    // Eased / linear move from the current position.
    void dollyToPosition(Vector2 target, float duration);
    void linearDollyToPosition(Vector2 target, float duration);
    // Eased zoom from the current size to `width` and the height that keeps the
    // screen's aspect ratio.
    void zoomToWidth(float width, float duration);
    // Vertical shake around the current position: `oscillations` (an integer
    // count) waves of `amplitude` world units over `duration` seconds, ending
    // where it started.
    void shake(float amplitude, float oscillations, float duration);
    // A shake of twice `duration` that starts half a second in.
    void halfShake(float amplitude, float oscillations, float duration);

    // Advances every animation by dt × speed seconds and drops those that have
    // run past their duration (their last step may overshoot: t is not clamped).
    void update(float dt);
    // false: let the animations finish four times as fast. true: put every
    // animation at its end (a shake back at its origin) and stop them all.
    void endAnimations(bool jumpToEnd);
    // Stops every animation where it stands.
    void clearAnimations();
    // True while any animation other than a shake runs.
    bool isAnimating() const;
    // True while no animation has been started since the list last ran empty.
    bool isIdle() const { return mIdle; }

    // Screen points <-> world units, per axis, through the view size.
    Vector2 screenSizeToWorldSize(Vector2 const& screen) const;
    Vector2 worldSizeToScreenSize(Vector2 const& world) const;

    // The view's edges in world units: left, right, bottom, top.
    void getViewBounds(float& left, float& right, float& bottom, float& top) const;
    // Loads the camera's y-up orthographic projection (the view bounds, near −1,
    // far 1) into GL's projection matrix, which stays selected.
    void updateViewport() const;
    // Loads the screen projection: origin top left, y down, in points of
    // ScreenCoord::sScreenSize, near −1, far 1; the projection matrix stays selected.
    static void restoreViewport();

private:
    void _removeAnimation(size_t index);

    Vector2 mPosition;
    Vector2 mSize;
    std::vector<CameraMovement> mMovements;
    std::vector<Vector2> mStarts;
    std::vector<Vector2> mTargets;
    std::vector<float> mDurations;
    std::vector<float> mElapsed;
    bool mIdle;
    float mSpeed;
    Vector2 mShakeOrigin;
};

}  // namespace Ostra
