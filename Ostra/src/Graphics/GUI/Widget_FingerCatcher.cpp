/*
 * Records which fingers are held on a widget and which ones it has lost, for an owner that handles
 * them itself. Catching stores a finger under its id, holding refreshes its last position, and any
 * kind of release moves the id to the lost list. update reports only the two counts, and a lost id
 * stays listed until lostFingerHandled is called for it.
 */
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"

#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"

#include <algorithm>

namespace Ostra {

Widget_FingerCatcher::Widget_FingerCatcher(int id, Vector2 pos, Vector2 size)
    : Widget(id, WT_FINGER_CATCHER, pos, size, WO_PORTRAIT_UP, 1), mAcceptEnteringFingers(false)
{
}

Widget_FingerCatcher::~Widget_FingerCatcher() {}

Vector2 Widget_FingerCatcher::getLostFingerPosition(int fingerId) const
{
    auto found = mLastPositions.find(fingerId);
    // An id that was never seen gives (0, 0), which a real position could equal as well.
    return found == mLastPositions.end() ? Vector2(0.0f, 0.0f) : found->second;
}

void Widget_FingerCatcher::lostFingerHandled(int fingerId)
{
    // Removes one entry only; an id caught and lost twice before being handled is listed twice and
    // needs two calls.
    auto found = std::find(mLostFingers.begin(), mLostFingers.end(), fingerId);
    if (found != mLostFingers.end()) {
        mLostFingers.erase(found);
    }
}

// Lost ids and last positions survive a reset. A finger dropped here is not added to the lost list
// when it is released later.
void Widget_FingerCatcher::reset() { mCaughtFingers.clear(); }

bool Widget_FingerCatcher::update(float, WidgetActionRet& ret)
{
    ret.intValue1 = int32_t(mCaughtFingers.size());
    ret.intValue2 = int32_t(mLostFingers.size());
    return true;
}

void Widget_FingerCatcher::_catch(int fingerId, FingerInfo* finger)
{
    CaughtFingerInfo caught;
    caught.info = finger;
    // An id caught again replaces its entry, so its update count starts afresh.
    mCaughtFingers[fingerId] = caught;
    mLastPositions[fingerId] = finger->position;
}

void Widget_FingerCatcher::_held(int fingerId, FingerInfo* finger)
{
    mLastPositions[fingerId] = finger->position;
    auto found = mCaughtFingers.find(fingerId);
    if (found != mCaughtFingers.end()) {
        ++found->second.updateCount;
    }
}

bool Widget_FingerCatcher::_releaseFinger(int fingerId, FingerInfo* finger)
{
    auto found = mCaughtFingers.find(fingerId);
    // Only a finger that was caught counts as lost, so a second release of the same one adds no
    // second entry.
    if (found != mCaughtFingers.end()) {
        mCaughtFingers.erase(found);
        mLostFingers.push_back(fingerId);
    }
    // Stored for the owner, who may ask for it after the finger is gone.
    mLastPositions[fingerId] = finger->position;
    return true;
}

bool Widget_FingerCatcher::acceptNewFingerDown(int fingerId, FingerInfo* finger)
{
    _catch(fingerId, finger);
    return true;
}

bool Widget_FingerCatcher::acceptNewFingerEntered(int fingerId, FingerInfo* finger)
{
    if (!mAcceptEnteringFingers) {
        return false;
    }
    _catch(fingerId, finger);
    return true;
}

bool Widget_FingerCatcher::releaseFingerMoved(int fingerId, FingerInfo* finger)
{
    _held(fingerId, finger);
    return false;
}

bool Widget_FingerCatcher::releaseFingerStayed(int fingerId, FingerInfo* finger)
{
    _held(fingerId, finger);
    return false;
}

void Widget_FingerCatcher::releaseFingerUp(int fingerId, FingerInfo* finger) { _releaseFinger(fingerId, finger); }

bool Widget_FingerCatcher::releaseFingerLeft(int fingerId, FingerInfo* finger)
{
    return _releaseFinger(fingerId, finger);
}

void Widget_FingerCatcher::notifyFingerLost(int fingerId, FingerInfo* finger) { _releaseFinger(fingerId, finger); }

WidgetLayoutKind Widget_FingerCatcher::layoutKind()
{
    return makeWidgetLayoutKind<Widget_FingerCatcher>(nullptr);
}

}  // namespace Ostra
