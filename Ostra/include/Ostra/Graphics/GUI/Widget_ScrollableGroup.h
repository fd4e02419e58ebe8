// Ostra::Widget_ScrollableGroup — a window onto one content group larger than
// itself (WT_SCROLLABLE_GROUP); screens build long lists with it.
//
// A finger drags the content within limits: the content may show any part of
// itself inside the window, (content size - window size) / 2 either way from
// the window's centre on each axis the direction mask allows (0 on an axis
// where the content is smaller). Beyond a limit the content follows the
// finger at half speed and stops mOverscroll units out. Released, it coasts
// (speed times mDamping per update) and springs back inside, halving the
// excess every update and snapping the last 3 units.
//
// Fingers: a finger landing on the list goes to the widget under it (a button
// of the list); the list only notes it and stops coasting. Once the finger
// moves, the list takes it over from the button (give the list a lower touch
// priority number than its members) and scrolls with it from the next move.
// While a landed finger is noted, later landings do not stop the motion, until
// the list lets go of a finger it held.
//
// The content is placed every update at the window's position when it was
// made plus the offset of the previous update (one frame late). setGroup
// measures the content once; the limits do not follow later changes of size.
// The list never draws, clips or reports: screens react to its members.
//
// Ownership: the content group and the finger record are not owned; the
// content must outlive the list's use of it. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

class Widget_Group;
struct WidgetLayoutKind;

class Widget_ScrollableGroup : public Widget {
public:
    // An empty window at `position` of size `size`.
    Widget_ScrollableGroup(int id, Vector2 position, Vector2 size);
    ~Widget_ScrollableGroup() override;

    Widget_ScrollableGroup(Widget_ScrollableGroup const& other) = default;
    Widget_ScrollableGroup& operator=(Widget_ScrollableGroup const& other) = default;

    // Offset 0, still, no finger, scrolls both ways, overscroll 200.
    void init();
    // Scrolls `group` (filled and sized already); measures it for the limits.
    void setGroup(Widget_Group* group);
    // Per axis 1 to allow scrolling, 0 to forbid it: (0, 1) for a vertical list.
    void setDirectionMask(Vector2 mask) { mDirectionMask = mask; }
    // Scrolls so that the content member `widgetId` sits in the window's
    // centre as far as the limits allow, at the next update. Give it a
    // member of the content only.
    void snapTo(int widgetId);
    // Scrolls to a relative place, -1 .. 1 per axis (1: the content's end;
    // (0, -1) shows a vertical list's beginning), at the next update.
    void snapTo(Vector2 relative);

    Widget_Group* getGroup() const { return mContent; }
    Vector2 const& getOffset() const { return mOffset; }
    void setOffset(Vector2 const& offset) { mOffset = offset; }
    Vector2 const& getMinOffset() const { return mMinOffset; }
    Vector2 const& getMaxOffset() const { return mMaxOffset; }
    Vector2 const& getSpeed() const { return mSpeed; }
    Vector2 const& getLastMove() const { return mLastMove; }
    Vector2 const& getBasePosition() const { return mBasePosition; }
    Vector2 const& getDirectionMask() const { return mDirectionMask; }
    int getFingerId() const { return mFingerId; }
    // The finger dragging the content, or null; not owned.
    FingerInfo* getFinger() const { return mFinger; }

    // Draws nothing.
    void draw(SpriteBatch* batch) override;
    // Places the content, then measures the speed (held) or coasts and
    // settles (free). Never reports.
    bool update(float dt, WidgetActionRet& ret) override;
    // Notes the finger and stops the motion; always refuses it.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    // Takes a moving finger while enabled and free.
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make scrollable groups (geometry and
    // base attributes only; the content is attached by code).
    static WidgetLayoutKind layoutKind();

    float mDamping;      // speed factor per update while coasting
    int32_t mOverscroll;  // how far beyond a limit a finger may drag, screen units

private:
    // Follows the held finger (or, landing, stops the motion).
    void _updateFinger(bool fingerDown);
    void _stop();

    FingerInfo* mFinger;  // not owned
    int32_t mFingerId;    // the last finger noticed, -1 when none
    Widget_Group* mContent;  // not owned
    Vector2 mContentSize;
    Vector2 mMaxOffset;
    Vector2 mMinOffset;
    Vector2 mOffset;
    Vector2 mLastMove;  // masked finger movement of the last finger update
    Vector2 mBasePosition;
    Vector2 mSpeed;  // units per second
    Vector2 mDirectionMask;
};

}  // namespace Ostra
