// Ostra::Widget_Slider — a handle that a finger slides along a track between
// a minimum and a maximum value, quantised to a step (WT_SLIDER).
//
// The value is step x trunc((minimum + position x (maximum - minimum)) / step)
// with position 0 (start of the track) .. 1 (end). A finger that lands on the
// handle drags it keeping its offset from the handle's centre; one that lands
// elsewhere on the slider moves the handle under it at once. The handle keeps
// following the finger outside the widget until it is lifted; a finger sliding
// onto the slider does not take it. Each change is reported once, at the next
// update (floatValue1: the value). The track runs along the widget's width;
// the finger is measured along it as turned by the orientation only.
//
// A slider may limit how far one finger update moves the handle
// (setMaxMoveChange, a fraction of the range; 0 = no limit): each time it
// follows a held finger (moved, stayed or left) the position changes by at
// most that much, so a quick swipe drags the handle along over a few frames.
// A finger landing on the track still moves the handle under it at once.
//
// Step markers (mShowSteps): mStepCount + 1 markers evenly spaced along the
// travel of the handle, joined by a line. The count comes from the range and
// step the slider is made with (1000 intervals); changing those later leaves
// it, and a linked scrollable set sets one interval per page.
//
// Linked to a Widget_ScrollableSet (its linkSlider), a report also moves the
// set, and the set moves the handle (setValue) while no finger holds it.
//
// Drawing: background over the whole widget, the markers, then the handle;
// greyed while the base's enabled flag is false. A missing texture leaves out
// just its part. maximum must stay above minimum (the position and the value
// are not defined otherwise).
//
// Ownership: textures shared (SharedPtr); the linked set is not owned.
// Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

class Widget_ScrollableSet;
struct WidgetLayoutKind;

class Widget_Slider : public Widget {
public:
    // Most step intervals a slider shows markers for.
    static const int kMaxStepCount = 1000;

    // A slider from 0 to 1 in steps of 0.001 at position 0, without textures
    // or handle size (set one before fingers use it).
    Widget_Slider(int id, Vector2 position, Vector2 size);
    ~Widget_Slider() override;

    Widget_Slider(Widget_Slider const& other) = default;
    Widget_Slider& operator=(Widget_Slider const& other) = default;

    // No finger, position 0, nothing pending, handle angle 0, no markers of
    // size (1, 1), the step count from the range and the step.
    void init();

    // The handle's drawn size; the handle centre travels the widget's width
    // minus the handle's width.
    void setHandleSize(Vector2 size);
    // The drawn size of one step marker.
    void setStepSize(Vector2 size);
    // The quantised value.
    float getValue() const;
    // Moves the handle to `value` quantised down to the step; no clamping,
    // no report.
    void setValue(float value);
    // Step intervals from the current range and step: ceil((maximum -
    // minimum) / step), kept within 1 .. kMaxStepCount (a step of 0 gives
    // the most, an empty range 1). For callers that change the range.
    void updateStepCount();
    // Sets the number of step intervals directly.
    void setStepCount(int count);
    // The largest position change (fraction of the range) one following of
    // the held finger may make; 0 or less: no limit (the default).
    void setMaxMoveChange(float fraction) { mMaxMoveChange = fraction; }
    float getMaxMoveChange() const { return mMaxMoveChange; }
    // Stores the set this slider drives (called by the set's linkSlider).
    void linkScrollSet(Widget_ScrollableSet* set) { mLinkedSet = set; }

    float getPosition() const { return mPosition; }
    int getStepCount() const { return mStepCount; }
    Vector2 const& getHandleSize() const { return mHandleSize; }
    Vector2 const& getTravel() const { return mTravel; }
    Vector2 const& getStepSize() const { return mStepSize; }
    Vector2 const& getGrabOffset() const { return mGrabOffset; }
    // The finger dragging the handle, or null; not owned.
    FingerInfo* getFinger() const { return mFinger; }
    bool isChanged() const { return mChanged; }
    Widget_ScrollableSet* getLinkedSet() const { return mLinkedSet; }
    // Where marker i (0 .. step count) stands, without the draw offset.
    Vector2 _stepMarkerPosition(int index);

    void draw(SpriteBatch* batch) override;
    // Forgets the finger.
    void reset() override;
    // Reports a pending change (and moves a linked set).
    bool update(float dt, WidgetActionRet& ret) override;
    // Takes the finger while enabled and free, and follows it.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    // Keeps following a held finger outside the widget.
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make and read sliders.
    static WidgetLayoutKind layoutKind();

    // Written by code and the layout loader.
    SharedPtr<Texture> mBackgroundTexture;  // the track, over the whole widget
    SharedPtr<Texture> mHandleTexture;
    SharedPtr<Texture> mStepTexture;  // one step marker
    SharedPtr<Texture> mLineTexture;  // the line joining the markers
    float mMinimum;
    float mMaximum;
    float mStep;         // values are whole multiples of it
    float mHandleAngle;  // radians, added to the widget's angle for the handle
    bool mShowSteps;

private:
    // Moves the handle after the held finger; `limited` applies the limit
    // on the change per move.
    void _setValue(bool limited);
    // The handle centre for the current value, from the world position.
    Vector2 _handleCentre();

    FingerInfo* mFinger;  // not owned
    Vector2 mHandleSize;
    Vector2 mTravel;  // only x is used: how far the handle centre travels
    Vector2 mStepSize;
    Vector2 mGrabOffset;  // finger minus handle centre when the finger took it
    float mPosition;      // 0 .. 1
    bool mChanged;
    int32_t mStepCount;
    float mMaxMoveChange;              // fraction of the range per move; 0: any
    Widget_ScrollableSet* mLinkedSet;  // not owned
};

}  // namespace Ostra
