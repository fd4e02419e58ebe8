/*
 * Turns up to two held fingers into a steering side and a pinch amount. The accept calls fill the
 * two slots, and the release calls empty them while keeping the first slot filled as long as a
 * finger is held. On each update floatValue1 gets -1 or 1 from the first finger's side of the
 * widget, and floatValue2 the change in distance between both fingers.
 */
#include "Ostra/Graphics/GUI/Widget_ClassicControls.h"

#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"

namespace Ostra {

Widget_ClassicControls::Widget_ClassicControls(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_CLASSIC_CONTROLS, position, size, WO_PORTRAIT_UP, 1),
      mFirstFinger(nullptr),
      mSecondFinger(nullptr)
{
    mCustomizable = false;
}

Widget_ClassicControls::~Widget_ClassicControls() {}

bool Widget_ClassicControls::_takeFinger(FingerInfo* finger)
{
    if (mFirstFinger == nullptr) {
        mFirstFinger = finger;
        return true;
    }
    if (mSecondFinger == nullptr) {
        mSecondFinger = finger;
        return true;
    }
    // Both slots are taken, so a third finger is refused.
    return false;
}

void Widget_ClassicControls::_releaseFinger(FingerInfo* finger)
{
    if (finger == mFirstFinger) {
        // The second finger, or null, moves up, so steering carries on with the finger that is
        // left.
        mFirstFinger = mSecondFinger;
        mSecondFinger = nullptr;
    } else if (finger == mSecondFinger) {
        mSecondFinger = nullptr;
    }
}

bool Widget_ClassicControls::acceptNewFingerDown(int, FingerInfo* finger) { return _takeFinger(finger); }

bool Widget_ClassicControls::acceptNewFingerEntered(int, FingerInfo* finger) { return _takeFinger(finger); }

bool Widget_ClassicControls::releaseFingerMoved(int, FingerInfo*) { return false; }

bool Widget_ClassicControls::releaseFingerStayed(int, FingerInfo*) { return false; }

void Widget_ClassicControls::releaseFingerUp(int, FingerInfo* finger) { _releaseFinger(finger); }

bool Widget_ClassicControls::releaseFingerLeft(int, FingerInfo* finger)
{
    _releaseFinger(finger);
    return true;
}

void Widget_ClassicControls::notifyFingerLost(int, FingerInfo* finger) { _releaseFinger(finger); }

void Widget_ClassicControls::reset()
{
    mFirstFinger = nullptr;
    mSecondFinger = nullptr;
}

bool Widget_ClassicControls::update(float, WidgetActionRet& ret)
{
    // The values are cleared first, so without a finger the owner still gets a report, of 0 and 0,
    // and can tell that steering stopped.
    ret.floatValue1 = 0.0f;
    ret.floatValue2 = 0.0f;
    if (mFirstFinger == nullptr) {
        return true;
    }
    // Only the sign of the offset counts, not its size. For the default orientation an X of 5 or
    // 50 gives 1, and -5 gives -1; exactly 0 falls to the else value, here -1.
    Vector2 d = mFirstFinger->position - getWorldPosition();
    // The width runs along y for the landscape orientations; the "down"
    // orientations are turned half a turn, so their sides swap.
    switch (mOrientation) {
    case WO_LANDSCAPE_DOWN:
        ret.floatValue1 = d.Y > 0.0f ? -1.0f : 1.0f;
        break;
    case WO_LANDSCAPE_UP:
        ret.floatValue1 = d.Y > 0.0f ? 1.0f : -1.0f;
        break;
    case WO_PORTRAIT_DOWN:
        ret.floatValue1 = d.X > 0.0f ? -1.0f : 1.0f;
        break;
    default:
        ret.floatValue1 = d.X > 0.0f ? 1.0f : -1.0f;
        break;
    }
    // The pinch comes on top of the side, which stays tied to the first finger. It is positive
    // when the fingers move apart: 80 units before and 95 now give 15.
    if (mSecondFinger != nullptr) {
        ret.floatValue2 = (mFirstFinger->position - mSecondFinger->position).length() -
                          (mFirstFinger->previousPosition - mSecondFinger->previousPosition).length();
    }
    return true;
}

WidgetLayoutKind Widget_ClassicControls::layoutKind()
{
    return makeWidgetLayoutKind<Widget_ClassicControls>(nullptr);
}

}  // namespace Ostra
