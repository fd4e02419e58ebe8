// Ostra::CameraController — drives a Camera from a queue of timed movements.
//
// Each entry waits its delay, then moves (eased or linear) and zooms the camera
// together over its duration, waits its hold once the camera has come to rest,
// and gives way to the next entry. Wait times count only while the camera is
// not animating. Only the width of an entry's target size is used: the height
// follows the screen's aspect ratio (Camera::zoomToWidth).
//
// The camera is not owned and must outlive the controller's use of it; every
// call but queueMovement needs initCamera first.
// Owned by value; engine thread only.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Ostra {

class Camera;

class CameraController {
public:
    CameraController();

    // Drives `camera` from now on and saves its position and size for restoreOrig().
    void initCamera(Camera* camera);

    // Appends an entry; the controller stops being idle.
    void queueMovement(Vector2 targetPosition, Vector2 targetSize, float duration, float delay, float hold,
                       bool linear);
    // Places the camera directly (takes effect only while the camera is idle).
    void setMovement(Vector2 position, Vector2 size);

    // Works on the head entry; nothing while idle or while the camera animates.
    void update(float dt);
    // Empties the queue and stops the camera's animations where they stand. The
    // time counted in the current wait is kept: the next entry's wait goes on from it.
    void clearQueue();
    // As clearQueue(), then puts the camera back at the saved position and size.
    void restoreOrig();
    // Forwards to Camera::endAnimations.
    void endMovement(bool jumpToEnd);
    // True while the camera animates or entries remain.
    bool isAnimating() const;
    bool isIdle() const { return mIdle; }
    size_t getQueueLength() const { return mTargetPositions.size(); }

private:
    void _popHead();

    Camera* mCamera;
    Vector2 mSavedPosition;
    Vector2 mSavedSize;
    std::vector<Vector2> mTargetPositions;
    std::vector<Vector2> mTargetSizes;
    std::vector<float> mDurations;
    std::vector<float> mDelays;  // -1 once the entry has started
    std::vector<float> mHolds;
    std::vector<bool> mLinear;
    bool mIdle;
    float mTimer;
    int mCurrent;  // the queue is worked from its head
};

}  // namespace Ostra
