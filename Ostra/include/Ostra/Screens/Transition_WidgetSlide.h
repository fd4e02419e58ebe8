// Ostra::Transition_Widget_Slide (id 5) — moves the widgets of the top screens
// off the screen, one after another as a sweeping box passes over them, and
// after the swap brings the new top screens' widgets in the same way. It draws
// nothing of its own but the caption; the widgets are drawn by their screens.
//
// Which widgets: those of the top screen and the "numScreensInStack" screens
// below it (-1 or 0: the top alone) that have a widget manager, by id from 0 to
// the larger of "highestWidgetIndex" and the manager's highest id. Groups
// (WT_GROUP) never move; widgets inside them do.
//
// Where to: "slideDirection" (a Vector2, default (0, 1): down) is where the old
// widgets go, and the new ones arrive from the opposite side. "startPos", when
// given, sets both directions to its value. The sweep box has the size of the
// widgets' box (the whole screen at least). With "slideStagger" (default on)
// each widget moves for a quarter of the duration from when the sweep meets
// it; without, for half the duration, and after the swap the sweep box starts
// as one screen from the end of the sweep. "widgetSlideIn" / "widgetSlideOut"
// 0 leave the old or the new widgets where they are.
//
// Phases: 1 until the half plus one update, 2 once, 3 while the new widgets
// arrive, 4 at duration + pause. The first update after phase 2 collects the
// new widgets (forgetting the old ones) before it moves anything.
//
// Holds plain pointers to widgets of screens on the stack; it owns none of
// them. Main thread only.
#pragma once

#include "Ostra/Math/AABB.h"
#include "Ostra/Screens/Transition.h"

#include <map>
#include <utility>

namespace Ostra {

class Widget;

class Transition_Widget_Slide : public Transition {
public:
    Transition_Widget_Slide();
    ~Transition_Widget_Slide() override;

    // Resets the timeline, the directions and the keys' defaults.
    void setup(float duration) override;
    // The common keys, the slide's keys, and (when sliding in) the widgets of
    // the current top screens.
    void setup(float duration, PropertyList const& properties) override;
    // Advances by dt seconds, moves the widgets and returns the phase.
    unsigned update(float dt) override;
    // The caption only (premultiplied blending).
    void draw() override;

    Vector2 const& getStart() const { return mStart; }
    Vector2 const& getMiddle() const { return mMiddle; }
    Vector2 const& getEnd() const { return mEnd; }
    Vector2 const& getCurrent() const { return mCurrent; }
    AABB const& getSweepBox() const { return mSweepBox; }
    Vector2 const& getInDirection() const { return mInDirection; }
    Vector2 const& getOutDirection() const { return mOutDirection; }
    bool isIntro() const { return mIntro; }
    bool isOutroReady() const { return mOutroReady; }
    bool isStaggered() const { return mStagger; }
    // Seconds left of each collected widget's move (-1 not met yet, 0 done).
    std::map<Widget*, float> const& getWidgetTimers() const { return mWidgetTimers; }

protected:
    // Collects the widgets of the top screens and sets the sweep positions.
    void _populateWidgetManagerMap();
    // Start, middle, end, current and the sweep box from the widgets' box.
    void _setPositionsByDirection(AABB box);
    // Starts the move of every widget not met yet whose position is in the sweep box.
    void _findWidgetsInAABB();
    // Advances every moving widget by dt along its eased path.
    void _updateWidgetManagers(float dt);
    // Moves every collected widget by `offset`.
    void _offsetWidgetManagers(Vector2 const& offset);

private:
    // Moves the sweep to `position`, carrying the box along.
    void _moveSweep(Vector2 const& position);
    // Seconds one widget's move takes.
    float _movePeriod() const;
    // Where a widget's move stands at fraction x of its period (1 at its start).
    Vector2 _path(float x) const;

    bool mIntro;
    bool mCovered;
    bool mOutroReady;
    Vector2 mStart;
    Vector2 mMiddle;
    Vector2 mEnd;
    Vector2 mInDirection;
    Vector2 mOutDirection;
    Vector2 mCurrent;
    AABB mSweepBox;
    int mHighestWidgetIndex;
    int mScreensInStack;
    bool mStagger;
    std::map<Widget*, float> mWidgetTimers;
    Vector2 mSize;  // the widgets' box size (the sweep box's size)
};

}  // namespace Ostra
