/*
 * Slides the widgets themselves off the screen and brings those of the next screens back in. A
 * sweep box travels across the screen, and a widget whose position falls inside it gets a timer;
 * while the timer runs down, the widget is shifted along an eased path. The first half moves
 * widgets out along mInDirection. In the second half the widgets are collected again, displaced by
 * mEnd - mMiddle and led back to their places. mIntro selects which path _path follows, and
 * mWidgetTimers holds raw pointers, so the widgets must outlive their entries.
 */
#include "Ostra/Screens/Transition_WidgetSlide.h"

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

// 0 → 0 and 1 → 1 with zero slope at both ends; limited to 0..1 outside.
float ease(float x)
{
    // Written as a negation so that NaN, as from 0 / 0 with a zero duration, also gives 0.
    if (!(x > 0.0f)) {
        return 0.0f;
    }
    if (x >= 1.0f) {
        return 1.0f;
    }
    return 0.5f - 0.5f * static_cast<float>(std::cos(M_PI * static_cast<double>(x)));
}

float unit(float t) { return std::min(1.0f, std::max(0.0f, t)); }

// Calls `visit` with every widget of `manager` up to the larger of the two
// highest ids.
template <typename Visit>
void eachWidget(WidgetManager* manager, int highestId, Visit visit)
{
    // Ids may have gaps, so each one is tried. With 12 asked for and 9 known to the manager, ids 0
    // to 12 are tried.
    int last = std::max(highestId, manager->mHighestWidgetId);
    for (int id = 0; id <= last; ++id) {
        if (Widget* widget = manager->getWidget(id)) {
            visit(widget);
        }
    }
}

}  // namespace

Transition_Widget_Slide::Transition_Widget_Slide()
    : mIntro(true),
      mCovered(false),
      mOutroReady(false),
      mInDirection(0.0f, 1.0f),
      mOutDirection(0.0f, -1.0f),
      mHighestWidgetIndex(-1),
      mScreensInStack(-1),
      mStagger(true)
{
}

Transition_Widget_Slide::~Transition_Widget_Slide() {}

void Transition_Widget_Slide::setup(float duration)
{
    _restartTimeline(duration, mCovered);
    mHighestWidgetIndex = -1;
    mScreensInStack = -1;
    mOutroReady = false;
    mInDirection = Vector2(0.0f, 1.0f);
    mOutDirection = Vector2(0.0f, -1.0f);
    mIntro = true;
    mStagger = true;
}

void Transition_Widget_Slide::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    if (Property const* highest = properties.getValueForKey(tk_highestWidgetIndex)) {
        mHighestWidgetIndex = highest->asInt();
    }
    if (Property const* screens = properties.getValueForKey(tk_numScreensInStack)) {
        mScreensInStack = screens->asInt();
    }
    // The common direction is read first so that the two keys below can override one side of it.
    if (Property const* direction = properties.getValueForKey(tk_slideDirection)) {
        mInDirection = direction->asVector2();
        mOutDirection = -mInDirection;
    }
    if (Property const* in = properties.getValueForKey(tk_slideDirectionIn)) {
        mInDirection = in->asVector2();
    }
    if (Property const* out = properties.getValueForKey(tk_slideDirectionOut)) {
        mOutDirection = out->asVector2();
    }
    if (Property const* stagger = properties.getValueForKey(tk_slideStagger)) {
        mStagger = stagger->asInt() == 1;
    }
    if (Property const* in = properties.getValueForKey(tk_widgetSlideIn)) {
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_widgetSlideOut)) {
        mTransitionOut = out->asInt() == 1;
    }
    if (mTransitionIn) {
        _populateWidgetManagerMap();
    }
    mCurrent = mStart;
}

void Transition_Widget_Slide::_populateWidgetManagerMap()
{
    mWidgetTimers.clear();
    AABB box;
    int top = ScreenManager::getScreenCount() - 1;
    // With the top screen at index 3, a depth of 1 takes screens 3 and 2, while the default -1
    // takes just the top one. An empty stack gives top = -1 and the loop does not run.
    int lowest = std::min(top, std::max(0, top - mScreensInStack));
    for (int i = top; i >= lowest && i >= 0; --i) {
        GameScreen* screen = ScreenManager::getScreenAt(i);
        WidgetManager* manager = screen ? screen->mWidgetManager : nullptr;
        if (!manager) {
            continue;
        }
        eachWidget(manager, mHighestWidgetIndex, [this, &box](Widget* widget) {
            if (widget->getWidgetType() != WT_GROUP) {
                // -1 marks a widget the sweep has not reached; 0 later marks one that has
                // finished.
                mWidgetTimers[widget] = -1.0f;
                box.expandToInclude(widget->getAABB());
            }
        });
    }
    _setPositionsByDirection(box);
}

void Transition_Widget_Slide::_setPositionsByDirection(AABB box)
{
    // The screen is added to the box, so the travel is at least one screen: at 480 by 320 with
    // direction (0, 1), mStart lies 320 from the middle.
    box.expandToInclude(Vector2(0.0f, 0.0f));
    box.expandToInclude(ScreenCoord::sScreenSize);
    mSize = box.Max - box.Min;
    mMiddle = box.getCenter();
    mStart = mMiddle + mSize * mInDirection;
    mEnd = mMiddle + mSize * mOutDirection;
    mCurrent = mIntro ? mStart : mMiddle;
    mSweepBox = AABB(mCurrent - mSize * 0.5f, mCurrent + mSize * 0.5f);
}

void Transition_Widget_Slide::_moveSweep(Vector2 const& position)
{
    Vector2 step = position - mCurrent;
    mCurrent = position;
    mSweepBox.Min = mSweepBox.Min + step;
    mSweepBox.Max = mSweepBox.Max + step;
}

float Transition_Widget_Slide::_movePeriod() const { return mDuration * (mStagger ? 0.25f : 0.5f); }

Vector2 Transition_Widget_Slide::_path(float x) const
{
    return mIntro ? mStart + (mMiddle - mStart) * ease(x) : mMiddle + (mEnd - mMiddle) * ease(x);
}

void Transition_Widget_Slide::_findWidgetsInAABB()
{
    for (auto& entry : mWidgetTimers) {
        // The exact comparison works because -1 is assigned as it stands and running timers stop
        // at 0. A finished widget is thus not started again.
        if (entry.second == -1.0f && mSweepBox.contains(entry.first->getWorldPosition())) {
            entry.second = _movePeriod();
        }
    }
}

void Transition_Widget_Slide::_updateWidgetManagers(float dt)
{
    float period = _movePeriod();
    for (auto& entry : mWidgetTimers) {
        if (!(entry.second > 0.0f)) {
            continue;
        }
        // The time left, not the time spent, goes into _path, so a widget travels from the far end
        // of the path back to its beginning. The shifts add up to the whole path whatever the
        // frame lengths. With a period of 0.25 and dt of 0.1 the first shift covers 0.345 of it.
        Vector2 before = _path(entry.second / period);
        entry.second = std::max(0.0f, entry.second - dt);
        Vector2 after = _path(entry.second / period);
        entry.first->applyPositionOffset(after - before);
    }
}

void Transition_Widget_Slide::_offsetWidgetManagers(Vector2 const& offset)
{
    for (auto& entry : mWidgetTimers) {
        entry.first->applyPositionOffset(offset);
    }
}

unsigned Transition_Widget_Slide::update(float dt)
{
    mElapsed += dt;
    float half = mDuration * 0.5f;
    float quarter = mDuration * 0.25f;

    if (mElapsed < half) {
        if (!mTransitionIn) {
            return 1;
        }
        _moveSweep(mStart + (mMiddle - mStart) * ease(mElapsed / quarter));
        mFontDrawColor = Color::lerp(mColor2, mFontColor, unit((mElapsed - quarter) / quarter));
        _findWidgetsInAABB();
        _updateWidgetManagers(dt);
        return 1;
    }

    if (!mCovered) {
        _moveSweep(mMiddle);
        _findWidgetsInAABB();
        _updateWidgetManagers(dt);
        // One further call returns 1 here before 2 reports the cover.
        if (!mCoverReached) {
            mCoverReached = true;
            return 1;
        }
        mCovered = true;
        mIntro = false;
        return 2;
    }

    if (mElapsed >= mDuration + mPauseLength) {
        if (!mTransitionOut) {
            return 4;
        }
        _moveSweep(mEnd);
        _findWidgetsInAABB();
        _updateWidgetManagers(dt);
        return 4;
    }

    if (!mTransitionOut) {
        return 3;
    }

    // Done on the first outro call so that the map holds the widgets of the screens on the stack
    // by then. They are measured at their own places and displaced afterwards, because
    // _populateWidgetManagerMap computes mEnd and the timers lead back from that displacement.
    if (!mOutroReady) {
        _populateWidgetManagerMap();
        if (!mStagger) {
            mSweepBox = AABB(mEnd, mEnd + ScreenCoord::sScreenSize);
        }
        _offsetWidgetManagers(mEnd - mMiddle);
        mOutroReady = true;
    }

    // Negative during the pause, which ease and unit turn into 0, so sweep and colour hold still.
    float m = mElapsed - half - mPauseLength;
    _moveSweep(mMiddle + (mEnd - mMiddle) * ease(m / quarter));
    mFontDrawColor = Color::lerp(mFontColor, mColor2, unit(m / quarter));
    _findWidgetsInAABB();
    _updateWidgetManagers(dt);
    return 3;
}

void Transition_Widget_Slide::draw()
{
    // Draws no widgets: the movement shows because their own positions were changed.
    _beginScreenDraw(true);
    _endScreenDraw();
}

}  // namespace Ostra
