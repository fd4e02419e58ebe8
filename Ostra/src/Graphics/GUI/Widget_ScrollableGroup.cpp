/*
 * Scrolls one content group inside a window by dragging, with coasting and a spring back at the
 * limits. Finger callbacks change mOffset and remember the last movement; update() places the
 * content at the base position plus that offset, and turns the movement into a speed that carries
 * on once the finger is gone. setGroup() fixes the offset limits and has to come before snapping.
 * The direction mask holds an axis still when its component is 0.
 */
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"

#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"

#include <cmath>

namespace Ostra {

namespace {

float clampTo(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// One axis of the rubber band: where a drag by `move` from `offset` goes.
float dragAxis(float offset, float move, float low, float high, float overscroll)
{
    // With high = 100 and an overscroll of 200, a move of 20 from 100 aims at 120 and goes half
    // way, to 110. From 290 it aims at 310, past 300, and the offset stays at 290.
    float p = offset + move;
    if (p > high) {
        return p <= high + overscroll ? offset + move * 0.5f : offset;
    }
    if (p < low) {
        return p >= low - overscroll ? offset + move * 0.5f : offset;
    }
    return p;
}

// One axis of the spring back: the excess beyond a limit halves every update
// and the last 3 units snap.
float settleAxis(float offset, float low, float high)
{
    float limit;
    if (offset > high) {
        limit = high;
    } else if (offset < low) {
        limit = low;
    } else {
        return offset;
    }
    float d = limit - offset;
    // The distance is truncated before the test, so anything under 4 units snaps: an excess of 5
    // becomes 2.5 and then 0.
    return std::fabs(std::trunc(d)) > 3.0f ? offset + d * 0.5f : offset + d;
}

}  // namespace

Widget_ScrollableGroup::Widget_ScrollableGroup(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_SCROLLABLE_GROUP, position, size, WO_PORTRAIT_UP, 1),
      mContent(nullptr),
      mBasePosition(position)
{
    init();
}

Widget_ScrollableGroup::~Widget_ScrollableGroup() {}

void Widget_ScrollableGroup::init()
{
    mOffset = Vector2(0.0f, 0.0f);
    mFingerId = -1;
    mSpeed = Vector2(0.0f, 0.0f);
    mDamping = 0.9f;
    mFinger = nullptr;
    mDirectionMask = Vector2(1.0f, 1.0f);
    mOverscroll = 200;
}

// The offset is measured from the content being centred, so half the excess is free on either
// side: content 1000 high in a window of 400 moves between -300 and 300. Content smaller than the
// window would give reversed limits and is pinned to 0 instead. Sizes are read once, so a later
// resize needs another call.
void Widget_ScrollableGroup::setGroup(Widget_Group* group)
{
    mContent = group;
    mContentSize = group->getSize();
    Vector2 window = getSize();
    Vector2 excess = mContentSize - window;
    mMaxOffset = excess * 0.5f;
    mMinOffset = excess * -0.5f;
    if (mContentSize.X < window.X) {
        mMaxOffset.X = 0.0f;
        mMinOffset.X = 0.0f;
    }
    if (mContentSize.Y < window.Y) {
        mMaxOffset.Y = 0.0f;
        mMinOffset.Y = 0.0f;
    }
}

void Widget_ScrollableGroup::snapTo(int widgetId)
{
    // Callers pass members of the content only.
    Widget* member = mContent->getWidget(widgetId);
    // Moving the content by this difference brings the member to where the content's own position
    // is at offset 0, as far as the limits allow.
    Vector2 d = mContent->getWorldPosition() - member->getWorldPosition();
    mOffset = Vector2(clampTo(d.X, mMinOffset.X, mMaxOffset.X), clampTo(d.Y, mMinOffset.Y, mMaxOffset.Y)) *
              mDirectionMask;
}

// Takes -1 to 1 on each axis, with 0 as the centre. With 600 units of excess, 1 gives -300, the
// lower limit, and -1 gives 300.
void Widget_ScrollableGroup::snapTo(Vector2 relative)
{
    Vector2 d = -relative * (mContentSize - getSize()) * 0.5f;
    mOffset = Vector2(clampTo(d.X, mMinOffset.X, mMaxOffset.X), clampTo(d.Y, mMinOffset.Y, mMaxOffset.Y)) *
              mDirectionMask;
}

// --- fingers -------------------------------------------------------------------

void Widget_ScrollableGroup::_stop()
{
    mSpeed = Vector2(0.0f, 0.0f);
    mLastMove = Vector2(0.0f, 0.0f);
}

void Widget_ScrollableGroup::_updateFinger(bool fingerDown)
{
    if (fingerDown) {
        _stop();
    } else {
        mLastMove = mFinger->position - mFinger->previousPosition;
    }
    mLastMove = mLastMove * mDirectionMask;
    float overscroll = float(mOverscroll);
    Vector2 p(dragAxis(mOffset.X, mLastMove.X, mMinOffset.X, mMaxOffset.X, overscroll),
              dragAxis(mOffset.Y, mLastMove.Y, mMinOffset.Y, mMaxOffset.Y, overscroll));
    mOffset = p * mDirectionMask;
}

bool Widget_ScrollableGroup::acceptNewFingerDown(int fingerId, FingerInfo*)
{
    if (isEnabled() && mFingerId == -1) {
        mFingerId = fingerId;
        _stop();
    }
    // The finger belongs to the member under it; the list takes it only once
    // it moves (acceptNewFingerEntered).
    return false;
}

bool Widget_ScrollableGroup::acceptNewFingerEntered(int fingerId, FingerInfo* finger)
{
    // Tests mFinger rather than mFingerId, because acceptNewFingerDown() may already have noted
    // the id of this same finger.
    if (!isEnabled() || mFinger != nullptr) {
        return false;
    }
    mFinger = finger;
    mFingerId = fingerId;
    _stop();
    return true;
}

bool Widget_ScrollableGroup::releaseFingerMoved(int, FingerInfo* finger)
{
    mFinger = finger;
    _updateFinger(false);
    return false;
}

bool Widget_ScrollableGroup::releaseFingerStayed(int fingerId, FingerInfo* finger)
{
    // A resting finger must be processed too: with no change of position it brings mLastMove to 0,
    // so a list held still before lifting does not coast.
    return releaseFingerMoved(fingerId, finger);
}

void Widget_ScrollableGroup::releaseFingerUp(int, FingerInfo*)
{
    // mSpeed is kept, and update() coasts with it.
    mFinger = nullptr;
    mFingerId = -1;
}

bool Widget_ScrollableGroup::releaseFingerLeft(int fingerId, FingerInfo* finger)
{
    releaseFingerUp(fingerId, finger);
    return true;
}

void Widget_ScrollableGroup::notifyFingerLost(int fingerId, FingerInfo* finger) { releaseFingerUp(fingerId, finger); }

// --- update --------------------------------------------------------------------

void Widget_ScrollableGroup::draw(SpriteBatch*) {}

bool Widget_ScrollableGroup::update(float dt, WidgetActionRet&)
{
    if (mContent == nullptr) {
        return false;
    }
    mContent->setLocalPosition(mBasePosition + mOffset);
    if (mFinger != nullptr) {
        // Needs a dt other than 0. A move of 8 in 0.016 s gives 500 units per second; the first
        // update after lifting damps that to 450 and moves the content by 7.2.
        mSpeed = mLastMove / dt;
        return false;
    }
    mSpeed *= mDamping;
    mOffset += mSpeed * dt;
    mOffset = Vector2(settleAxis(mOffset.X, mMinOffset.X, mMaxOffset.X),
                      settleAxis(mOffset.Y, mMinOffset.Y, mMaxOffset.Y));
    return false;
}

WidgetLayoutKind Widget_ScrollableGroup::layoutKind()
{
    return makeWidgetLayoutKind<Widget_ScrollableGroup>(nullptr);
}

}  // namespace Ostra
