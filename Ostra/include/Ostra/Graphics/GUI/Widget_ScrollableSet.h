// Ostra::Widget_ScrollableSet — a row of pages swiped horizontally one page at
// a time (WT_SCROLLABLE_SET); the level-pack selection uses it.
//
// Pages are widget groups added in order (addGroup); page i sits one page
// width (0.7 x the set's width) right of page i - 1 and is shown when the
// offset is -i x page width. A finger dragging the set moves every page with
// it (at half speed beyond the first and the last page); released, the set
// coasts and settles on the nearest page by a quarter of the distance per
// update, snapping within 1 unit. A quick swipe that did not reach another
// page on its own turns one page (a flick), never past the first or the last
// page. dollyTo eases to a page after a
// short delay and holds fingers off until it ends; setIndex jumps at once.
//
// Fingers: a finger landing on a page goes to the widget under it; the set
// only notes it. Once the finger moves the set takes it over (give the set a
// lower touch priority number than the pages' members) and drags the pages
// from the next move.
//
// A linked slider (linkSlider, after the pages are added; only with two pages
// or more, as it measures the offset in page gaps) shows the position, one
// step marker per page, and a drag of the slider moves the set (sliderMoved).
// The set never draws, clips or reports: screens read the current page and
// the offset.
//
// Ownership: pages, the linked slider and the finger record are not owned;
// pages and slider must outlive the set's use of them. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Ostra {

class Widget_Group;
class Widget_Slider;
struct WidgetLayoutKind;

class Widget_ScrollableSet : public Widget {
public:
    // An empty set at `position` of size `size`, on page 0.
    Widget_ScrollableSet(int id, Vector2 position, Vector2 size);
    ~Widget_ScrollableSet() override;

    Widget_ScrollableSet(Widget_ScrollableSet const& other) = default;
    Widget_ScrollableSet& operator=(Widget_ScrollableSet const& other) = default;

    // Appends `group` as the next page: moved to the set's x plus one page
    // width per earlier page, and to the set's y plus its own y (a page's y
    // is its offset from the set).
    void addGroup(Widget_Group* group);
    // Shows page `index` (clamped to the pages) at once.
    void setIndex(int index);
    // Eases to page `index` (clamped): waits a quarter of `duration`, eases
    // over `duration` seconds, and takes fingers again a quarter of it later
    // (the progress runs by dt / duration up to 1.25 x duration).
    void dollyTo(int index, float duration);
    // Links `slider` to the set: one step interval per page gap. Call it
    // with two pages or more.
    void linkSlider(Widget_Slider* slider);
    // A report of the linked slider: moves the set to its value (0 .. 1).
    void sliderMoved(Widget_Slider* slider);

    int getCurrentPage() const { return mCurrentPage; }
    int getPageCount() const { return mPageCount; }
    float getOffset() const { return mOffset; }
    float getPageWidth() const { return mPageWidth; }
    float getSpeed() const { return mSpeed; }
    float getLastMove() const { return mLastMove; }
    int getMoveTarget() const { return mMoveTarget; }
    float getMoveProgress() const { return mMoveProgress; }
    int getPageAtTouch() const { return mPageAtTouch; }
    int getFingerId() const { return mFingerId; }
    // The finger swiping the set, or null; not owned.
    FingerInfo* getFinger() const { return mFinger; }
    std::vector<Widget_Group*> const& getPages() const { return mPages; }
    Widget_Slider* getLinkedSlider() const { return mLinkedSlider; }

    // Draws nothing.
    void draw(SpriteBatch* batch) override;
    // Places the pages, then runs the animated move, measures the speed
    // (held), or coasts and settles (free). Never reports.
    bool update(float dt, WidgetActionRet& ret) override;
    // Notes the finger (not during a move); always refuses it.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    // Takes a moving finger while enabled and free.
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make scrollable sets (geometry and base
    // attributes only; pages are added by code).
    static WidgetLayoutKind layoutKind();

    float mDamping;  // speed factor per update while coasting

private:
    // Follows the held finger (or, landing, stops the motion); nothing while
    // an animated move runs.
    void _updateFinger(bool fingerDown);
    // Moves the linked slider after the offset while no finger holds it.
    void _updateSlider();
    void _coast(float dt);
    // `page` kept to the pages (0 when there are none).
    int _clampPage(float page) const;
    // The offset of the last page.
    float _lastOffset() const { return mPageWidth * float(1 - mPageCount); }

    FingerInfo* mFinger;  // not owned
    int32_t mFingerId;
    int32_t mCurrentPage;
    int32_t mPageAtTouch;
    int32_t mPageCount;
    float mOffset;
    float mLastMove;
    float mPageWidth;
    float mTimeSinceRelease;
    float mSpeed;  // units per second
    int32_t mMoveTarget;   // -1: no animated move
    float mMoveProgress;   // -1: no animated move
    float mMoveDuration;
    std::vector<Widget_Group*> mPages;  // not owned
    std::vector<int> mPageX;            // each page's x when added
    Widget_Slider* mLinkedSlider;       // not owned
};

}  // namespace Ostra
