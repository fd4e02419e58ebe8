/*
 * Shows a row of page groups that is swiped sideways and comes to rest on one page. The state is
 * one horizontal offset, 0 for the first page and more negative for later ones, plus the current
 * page index; update() places every page from it. The offset is driven by a timed move from
 * dollyTo(), by a finger, by a linked slider, or by _coast(), which settles it on the current
 * page. An optional slider is kept in step in both directions.
 */
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"

#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"

#include <climits>
#include <cmath>

namespace Ostra {

namespace {

const float kHalfPi = 1.57079633f;

// Truncated toward zero and kept inside the int range (NaN gives 0), so far
// or broken positions never overflow the conversion.
int truncToInt(float value)
{
    if (!(value == value)) {
        return 0;
    }
    // This is the largest float below 2^31. The next one up no longer fits an int, and converting
    // it would be undefined.
    if (value >= 2147483520.0f) {
        return INT_MAX;
    }
    if (value <= -2147483520.0f) {
        return INT_MIN;
    }
    return int(value);
}

float clamp01(float value) { return value > 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f; }

// A step toward the target: the whole distance when it is small, else `part`
// of it.
float approach(float d, float snapWithin, float part) { return std::fabs(std::trunc(d)) > snapWithin ? d * part : d; }

}  // namespace

Widget_ScrollableSet::Widget_ScrollableSet(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_SCROLLABLE_SET, position, size, WO_PORTRAIT_UP, 1),
      mDamping(0.9f),
      mFinger(nullptr),
      mFingerId(-1),
      mCurrentPage(0),
      mPageAtTouch(0),
      mPageCount(0),
      mOffset(0.0f),
      mLastMove(0.0f),
      mTimeSinceRelease(0.0f),
      mSpeed(0.0f),
      mMoveTarget(-1),
      mMoveProgress(-1.0f),
      mMoveDuration(-1.0f),
      mLinkedSlider(nullptr)
{
    // Pages are 0.7 of the widget's width apart, so neighbours reach into view: a width of 300
    // gives 210.
    mPageWidth = 0.7f * getSize().X;
}

Widget_ScrollableSet::~Widget_ScrollableSet() {}

// Takes a float so that the range is checked before the conversion to int. With five pages, 7
// gives 4 and -1 gives 0; NaN and an empty set give 0 too.
int Widget_ScrollableSet::_clampPage(float page) const
{
    if (!(page > 0.0f) || mPageCount <= 0) {
        return 0;
    }
    float last = float(mPageCount - 1);
    return page >= last ? mPageCount - 1 : int(page);
}

void Widget_ScrollableSet::addGroup(Widget_Group* group)
{
    Vector2 world = getWorldPosition();
    group->setLocalPosition(
        Vector2(world.X + float(mPageCount) * mPageWidth, world.Y + group->getWorldPosition().Y));
    mPages.push_back(group);
    // The x at offset 0 is stored, as a whole number, because update() adds mOffset to it. Reading
    // the page's current position there instead would add up the offset from call to call.
    mPageX.push_back(truncToInt(group->getWorldPosition().X));
    ++mPageCount;
}

// Jumps without animation: with pages 210 apart, index 2 sets the offset to -420.
void Widget_ScrollableSet::setIndex(int index)
{
    mCurrentPage = _clampPage(float(index));
    mOffset = -float(mCurrentPage) * mPageWidth;
    _updateSlider();
}

void Widget_ScrollableSet::dollyTo(int index, float duration)
{
    mMoveDuration = duration;
    // From here on update() follows this target and acceptNewFingerDown() ignores new touches
    // until it is -1 again.
    mMoveTarget = _clampPage(float(index));
    mMoveProgress = -0.25f * duration;
}

void Widget_ScrollableSet::linkSlider(Widget_Slider* slider)
{
    // The slider measures the offset in page gaps: link it once there are
    // two pages or more.
    mLinkedSlider = slider;
    slider->mStep = (1.0f / float(mPageCount - 1)) * 0.01f;
    slider->setStepCount(mPageCount - 1);
    slider->linkScrollSet(this);
}

// The slider's 0 to 1 spans the gaps between pages. With five pages 210 apart, 0.5 gives an offset
// of -420 and, rounded to the nearest, page 2. The speed is cleared so that earlier coasting does
// not pull away from the slider.
void Widget_ScrollableSet::sliderMoved(Widget_Slider* slider)
{
    if (slider != mLinkedSlider) {
        return;
    }
    float value = slider->getValue();
    mOffset = value * mPageWidth * float(1 - mPageCount);
    mCurrentPage = truncToInt(value * float(mPageCount - 1) + 0.5f);
    mSpeed = 0.0f;
}

void Widget_ScrollableSet::_updateSlider()
{
    // While a finger holds the slider, the slider leads; writing to it here would work against the
    // finger.
    if (mLinkedSlider == nullptr || mLinkedSlider->getFinger() != nullptr) {
        return;
    }
    // If there is no distance to scroll, 0 / 0 gives NaN, which clamp01() turns into 0.
    float value = mOffset > 0.0f ? 0.0f : mOffset / _lastOffset();
    mLinkedSlider->setValue(clamp01(value));
}

// --- fingers -------------------------------------------------------------------

void Widget_ScrollableSet::_updateFinger(bool fingerDown)
{
    // A running timed move owns the offset, so finger movement is ignored.
    if (mMoveProgress != -1.0f) {
        return;
    }
    if (fingerDown) {
        mSpeed = 0.0f;
        mLastMove = 0.0f;
    } else {
        mLastMove = mFinger->position.X - mFinger->previousPosition.X;
    }
    float c = mOffset + mLastMove;
    if (c <= 0.0f && c >= _lastOffset()) {
        mOffset = c;
    } else {
        mOffset += mLastMove * 0.5f;  // half speed beyond the first and the last page
    }
    // The page nearest to the offset.
    int nearest = truncToInt((mPageWidth * 0.5f + std::fabs(std::trunc(mOffset))) / mPageWidth);
    mCurrentPage = nearest > mPageCount - 1 ? mPageCount - 1 : nearest;
}

bool Widget_ScrollableSet::acceptNewFingerDown(int fingerId, FingerInfo*)
{
    if (isEnabled() && mFingerId == -1 && mMoveTarget == -1) {
        mFingerId = fingerId;
        // Remembered so that _coast() can tell whether the drag itself reached another page.
        mPageAtTouch = mCurrentPage;
        _updateFinger(true);
    }
    // The finger belongs to the page member under it until it moves.
    return false;
}

bool Widget_ScrollableSet::acceptNewFingerEntered(int fingerId, FingerInfo* finger)
{
    if (!isEnabled() || mFinger != nullptr) {
        return false;
    }
    mFingerId = fingerId;
    mPageAtTouch = mCurrentPage;
    mFinger = finger;
    _updateFinger(true);
    return true;
}

bool Widget_ScrollableSet::releaseFingerMoved(int, FingerInfo* finger)
{
    mFinger = finger;
    _updateFinger(false);
    return false;
}

bool Widget_ScrollableSet::releaseFingerStayed(int fingerId, FingerInfo* finger)
{
    return releaseFingerMoved(fingerId, finger);
}

void Widget_ScrollableSet::releaseFingerUp(int, FingerInfo*)
{
    // Zero marks the first _coast() after lifting, the one in which a swipe may turn the page.
    mTimeSinceRelease = 0.0f;
    mFinger = nullptr;
    mFingerId = -1;
}

bool Widget_ScrollableSet::releaseFingerLeft(int fingerId, FingerInfo* finger)
{
    releaseFingerUp(fingerId, finger);
    return true;
}

void Widget_ScrollableSet::notifyFingerLost(int fingerId, FingerInfo* finger) { releaseFingerUp(fingerId, finger); }

// --- update --------------------------------------------------------------------

void Widget_ScrollableSet::draw(SpriteBatch*) {}

bool Widget_ScrollableSet::update(float dt, WidgetActionRet&)
{
    for (size_t i = 0; i < mPages.size(); ++i) {
        Widget_Group* page = mPages[i];
        page->setLocalPosition(Vector2(float(mPageX[i]) + mOffset, page->getWorldPosition().Y));
    }

    if (mMoveTarget != -1) {
        // The start comes from mCurrentPage, which therefore has to keep the old page until the
        // move is over.
        float start = -float(mCurrentPage) * mPageWidth;
        float end = -float(mMoveTarget) * mPageWidth;
        // Eased in and out: a half turn of the sine from -pi/2 to pi/2.
        float angle = kHalfPi;
        if (mMoveProgress < 0.0f) {
            angle = -kHalfPi;
        } else if (mMoveProgress <= 1.0f) {
            angle = mMoveProgress * 3.14159265f - kHalfPi;
        }
        // The sine is mapped from -1..1 to 0..1: at progress 0.25 about 0.15 of the way is done,
        // at 0.5 exactly half.
        mOffset = start + (end - start) * (std::sin(angle) * 0.5f + 0.5f);
        mMoveProgress += dt / mMoveDuration;
        if (mMoveProgress >= 1.25f * mMoveDuration) {
            mCurrentPage = mMoveTarget;
            mMoveTarget = -1;
            mMoveProgress = -1.0f;
        }
        if (mLinkedSlider != nullptr && mLinkedSlider->getFinger() == nullptr) {
            float gaps = float(mPageCount - 1);
            float value = mMoveProgress < mMoveDuration ? std::fabs(mOffset / mPageWidth) / gaps
                                                        : float(mMoveTarget) / gaps;
            mLinkedSlider->setValue(clamp01(value));
        }
        return false;
    }
    if (mFinger != nullptr) {
        mSpeed = mLastMove / dt;
        _updateSlider();
        return false;
    }
    _coast(dt);
    return false;
}

void Widget_ScrollableSet::_coast(float dt)
{
    mSpeed *= mDamping;
    mOffset += dt * mSpeed;

    // A quick swipe that did not reach another page on its own turns one page
    // (never past the first or the last).
    bool flicked = false;
    if (mTimeSinceRelease == 0.0f && mCurrentPage == mPageAtTouch) {
        int page = mCurrentPage;
        // A negative speed moves the pages left and so brings in the next one: let go on page 1 at
        // -300, the set goes on to page 2.
        if (mSpeed < 0.0f) {
            page = _clampPage(float(mCurrentPage + 1));
        } else if (mSpeed > 0.0f) {
            page = _clampPage(float(mCurrentPage - 1));
        }
        flicked = page != mCurrentPage;
        mCurrentPage = page;
    }
    // Advanced after the swipe test, so that one swipe turns at most one page.
    mTimeSinceRelease += dt;

    float before = mOffset;
    float last = _lastOffset();
    // Beyond either end, half of the excess goes per update and the end page becomes current,
    // whatever page was chosen above.
    if (mOffset > 0.0f) {
        mOffset += approach(-mOffset, 3.0f, 0.5f);
        mCurrentPage = 0;
    } else if (mOffset < last) {
        mOffset += approach(last - mOffset, 3.0f, 0.5f);
        mCurrentPage = mPageCount - 1;
    } else {
        // A page settles by a quarter of the distance per update.
        float target = -float(mCurrentPage) * mPageWidth;
        if (mOffset != target) {
            // From 80 units away the first step is 20; under 2 units the rest is covered in one
            // step, so the offset lands exactly on the page.
            mOffset += approach(target - mOffset, 1.0f, 0.25f);
        }
    }
    if (mOffset != before || flicked) {
        _updateSlider();
    }
}

WidgetLayoutKind Widget_ScrollableSet::layoutKind()
{
    return makeWidgetLayoutKind<Widget_ScrollableSet>(nullptr);
}

}  // namespace Ostra
