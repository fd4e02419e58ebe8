/*
 * Tracks up to two fingers on a widget and boils their landings, drags and lifts down to one
 * pending gesture. The accept and release calls write mGesture, a later gesture replacing an
 * earlier one that was not yet reported; update hands it out and clears it. With nothing pending
 * and two fingers held, update reports the change in their distance instead. The second slot is
 * filled only while the first is, so a null mFirstFinger means that no finger is held.
 */
#include "Ostra/Graphics/GUI/Widget_Canvas.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"

namespace Ostra {

Widget_Canvas::Widget_Canvas(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_CANVAS, position, size, WO_PORTRAIT_UP, 1),
      acceptSlidingFingers(true),
      tapDuration(0.25f),
      tapDistance(10.0f),
      mFirstFinger(nullptr),
      mSecondFinger(nullptr),
      mHeldTime(0.0f),
      mFirstFingerId(0),
      mSecondFingerId(0),
      mGesture(GESTURE_NONE)
{
}

Widget_Canvas::~Widget_Canvas() {}

bool Widget_Canvas::_takeFinger(int fingerId, FingerInfo* finger)
{
    if (mFirstFinger == nullptr) {
        mFirstFinger = finger;
        mFirstFingerId = fingerId;
        return true;
    }
    if (mSecondFinger == nullptr) {
        mSecondFinger = finger;
        mSecondFingerId = fingerId;
        return true;
    }
    return false;
}

// Moves the second finger, or null, into the first slot, so that the first slot is not left empty
// while a finger is still held.
void Widget_Canvas::_promoteSecond()
{
    mFirstFinger = mSecondFinger;
    mFirstFingerId = mSecondFingerId;
    mSecondFinger = nullptr;
    mSecondFingerId = 0;
}

bool Widget_Canvas::acceptNewFingerDown(int fingerId, FingerInfo* finger)
{
    if (!_takeFinger(fingerId, finger)) {
        return false;
    }
    // Both fingers share one timer and one landing point, so a second landing restarts them for
    // the first finger too.
    mHeldTime = 0.0f;
    mLandingPoint = finger->position;
    mGesture = GESTURE_LANDED;
    return true;
}

bool Widget_Canvas::acceptNewFingerEntered(int fingerId, FingerInfo* finger)
{
    if (!acceptSlidingFingers || !_takeFinger(fingerId, finger)) {
        return false;
    }
    // The landing point and the gesture stay: a lift of this finger is judged
    // against the last landing.
    mHeldTime = -1.0f;
    return true;
}

void Widget_Canvas::_dragged(FingerInfo* finger)
{
    // Only a lone finger drags; with two held, movement is left to the pinch that update works
    // out.
    if (finger == mFirstFinger && mSecondFinger == nullptr) {
        mGesture = GESTURE_DRAGGED;
    }
}

bool Widget_Canvas::releaseFingerMoved(int, FingerInfo* finger)
{
    _dragged(finger);
    return false;
}

bool Widget_Canvas::releaseFingerStayed(int, FingerInfo* finger)
{
    _dragged(finger);
    return false;
}

bool Widget_Canvas::_releaseFinger(FingerInfo* finger)
{
    if (finger == mFirstFinger) {
        // With the defaults, a lift after 0.2 s and 6 units from the landing is a tap; 0.3 s or 10
        // units is not. A finger that slid on has a held time of -1, so with the default duration
        // only the distance decides.
        bool tap = mHeldTime < tapDuration && (finger->position - mLandingPoint).length() < tapDistance;
        if (tap) {
            mGesture = GESTURE_TAPPED;
            mLandingPoint = finger->position;
            // The tap is reported with the lifted finger's id unless a second
            // finger takes over.
            if (mSecondFinger != nullptr) {
                _promoteSecond();
            } else {
                // mFirstFingerId is kept, because update still sends it with the tap.
                mFirstFinger = nullptr;
            }
        } else if (mSecondFinger != nullptr) {
            // The remaining finger carries on as the first, so the end of this one is not reported
            // as the end of a drag.
            mGesture = GESTURE_NONE;
            _promoteSecond();
        } else {
            mGesture = GESTURE_DRAG_ENDED;
            mLandingPoint = finger->position;
            mFirstFinger = nullptr;
        }
        return true;
    }
    // Lifting the second finger leaves any pending gesture alone and only ends the pinch.
    if (finger == mSecondFinger) {
        mSecondFinger = nullptr;
        return true;
    }
    return false;
}

void Widget_Canvas::releaseFingerUp(int, FingerInfo* finger) { _releaseFinger(finger); }

bool Widget_Canvas::releaseFingerLeft(int, FingerInfo* finger) { return _releaseFinger(finger); }

// A lost finger goes the same way as a lifted one, so it too can give a tap or end a drag.
void Widget_Canvas::notifyFingerLost(int, FingerInfo* finger) { _releaseFinger(finger); }

void Widget_Canvas::reset()
{
    mFirstFinger = nullptr;
    mSecondFinger = nullptr;
}

bool Widget_Canvas::update(float dt, WidgetActionRet& ret)
{
    // Only a finger that landed here is timed; one that slid on stays at -1.
    if (mFirstFinger != nullptr && mHeldTime >= 0.0f && dt > 0.0f) {
        mHeldTime += dt;
    }
    Vector2 values;
    switch (mGesture) {
    case GESTURE_LANDED:
    case GESTURE_TAPPED:
    case GESTURE_DRAG_ENDED:
        values = mLandingPoint;
        break;
    case GESTURE_DRAGGED:
        // A finger the manager drops is lost first, which ends the drag, so a
        // pending drag always has its finger.
        values = mFirstFinger->position - mFirstFinger->previousPosition;
        break;
    default:
        // Nothing is pending: two held fingers give a pinch on each such update, even when the
        // distance has not changed.
        if (mFirstFinger == nullptr || mSecondFinger == nullptr) {
            return false;
        }
        ret.intValue1 = GESTURE_PINCHED;
        ret.intValue2 = mFirstFingerId;
        // Positive when the fingers move apart: 100 units before and 120 now give 20.
        ret.floatValue1 = (mFirstFinger->position - mSecondFinger->position).length() -
                          (mFirstFinger->previousPosition - mSecondFinger->previousPosition).length();
        return true;
    }
    ret.intValue1 = mGesture;
    ret.intValue2 = mFirstFingerId;
    ret.floatValue1 = values.X;
    ret.floatValue2 = values.Y;
    mGesture = GESTURE_NONE;
    return true;
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readCanvasAttributes(xmlNode* node, Widget_Canvas& canvas)
{
    typedef WidgetHelper H;
    // An absent attribute leaves the constructor's value, 0.25 for the duration and 10 for the
    // distance.
    if (H::_hasAttribute(node, "tapDuration")) {
        canvas.tapDuration = H::_parseFloat(node, "tapDuration");
    }
    if (H::_hasAttribute(node, "tapDistance")) {
        canvas.tapDistance = H::_parseFloat(node, "tapDistance");
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_Canvas::layoutKind()
{
    return makeWidgetLayoutKind<Widget_Canvas>(&readCanvasAttributes);
}

}  // namespace Ostra
