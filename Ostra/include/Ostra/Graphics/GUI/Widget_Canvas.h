// Ostra::Widget_Canvas — an invisible touch surface that recognises gestures
// of up to two fingers (WT_CANVAS); the level editor's play area uses it.
//
// Each finger change leaves one pending gesture that the next update reports
// (intValue1: the code, intValue2: the first finger's id):
//   GESTURE_LANDED (1)     floatValue1/2: the landing point
//   GESTURE_DRAGGED (2)    floatValue1/2: the first finger's movement since the
//                          previous manager update (also (0, 0) when still)
//   GESTURE_TAPPED (3)     floatValue1/2: the lift point
//   GESTURE_DRAG_ENDED (4) floatValue1/2: the lift point
//   GESTURE_PINCHED (5)    every update while two fingers are held and nothing
//                          else is pending; floatValue1: the change of their
//                          distance since the previous manager update
// A lift is a tap when the finger was held less than `tapDuration` seconds
// (the held time grows by each update's dt while a finger that landed on the
// canvas is held; a finger that slid on is never timed) and is less than
// `tapDistance` from the landing point. Lifting the first of two fingers
// makes the second the first.
//
// Ownership: finger records belong to the widget manager and are kept only
// while held. Draws nothing. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

#include <cstdint>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_Canvas : public Widget {
public:
    enum Gesture : int32_t {
        GESTURE_NONE = 0,
        GESTURE_LANDED = 1,
        GESTURE_DRAGGED = 2,
        GESTURE_TAPPED = 3,
        GESTURE_DRAG_ENDED = 4,
        GESTURE_PINCHED = 5,  // reported only, never pending
    };

    // A canvas without fingers that takes sliding fingers; tap limits 0.25 s
    // and 10 units.
    Widget_Canvas(int id, Vector2 position, Vector2 size);
    ~Widget_Canvas() override;

    Widget_Canvas(Widget_Canvas const& other) = default;
    Widget_Canvas& operator=(Widget_Canvas const& other) = default;

    // The finger whose gestures are reported (its position is where the
    // gesture is); null when none.
    FingerInfo* getFirstFinger() const { return mFirstFinger; }
    FingerInfo* getSecondFinger() const { return mSecondFinger; }
    int getFirstFingerId() const { return mFirstFingerId; }
    int getSecondFingerId() const { return mSecondFingerId; }
    Vector2 const& getLandingPoint() const { return mLandingPoint; }
    int getPendingGesture() const { return mGesture; }
    float getHeldTime() const { return mHeldTime; }

    // Forgets both fingers (ids and the pending gesture stay).
    void reset() override;
    // Reports the pending gesture, or a pinch; see the header comment.
    bool update(float dt, WidgetActionRet& ret) override;
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make and read canvases.
    static WidgetLayoutKind layoutKind();

    bool acceptSlidingFingers;  // a finger sliding onto the canvas is taken
    float tapDuration;          // seconds; a lift at or after this held time is no tap
    float tapDistance;          // units; a lift this far or farther from the landing is no tap

private:
    // Puts `finger` into the free slot; false when both are taken.
    bool _takeFinger(int fingerId, FingerInfo* finger);
    // A dragged report for a still or moving first finger.
    void _dragged(FingerInfo* finger);
    // The common end of a lift, slide-off or loss; true when it was one of ours.
    bool _releaseFinger(FingerInfo* finger);
    // The second finger becomes the first; the second slot empties.
    void _promoteSecond();

    FingerInfo* mFirstFinger;   // not owned
    FingerInfo* mSecondFinger;  // not owned
    float mHeldTime;            // seconds; -1 for a finger that slid on
    Vector2 mLandingPoint;
    int32_t mFirstFingerId;
    int32_t mSecondFingerId;
    int32_t mGesture;  // pending Gesture
};

}  // namespace Ostra
