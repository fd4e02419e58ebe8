// Scrollable groups and scrollable sets driven by simulated fingers through a
// real widget manager: limits, rubber band, coasting, snapping, pages,
// flicks, animated moves and the link to a slider.
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "FingerScriptSupport.h"

#include <cmath>
#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget_Group;
using Ostra::Widget_PushButton;
using Ostra::Widget_ScrollableGroup;
using Ostra::Widget_ScrollableSet;
using Ostra::Widget_Slider;
using OstraTest::fingerDown;
using OstraTest::fingerLift;
using OstraTest::fingerMove;
using OstraTest::managerUpdate;

namespace {

typedef std::vector<std::string> Lines;

// A vertical list: a 300 x 1000 window (id 1, priority 1) centred on
// (240, 160) onto a 300 x 1600 content group (id 2) with two buttons
// (ids 10 and 11, priority 5) at content y -100 and +400. The window is taller
// than the screen so that long drags stay inside it.
class ScrollableGroupTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mList = new Widget_ScrollableGroup(1, Vector2(240, 160), Vector2(300, 1000));
        mContent = new Widget_Group(2, Vector2(240, 160), Vector2(300, 1600));
        mButton = new Widget_PushButton(10, Vector2(240, 60), Vector2(200, 40));
        auto* far = new Widget_PushButton(11, Vector2(240, 560), Vector2(200, 40));
        mManager.addWidget(mContent, 0);
        mManager.addWidget(mButton, 5);
        mManager.addWidget(far, 5);
        mManager.addWidget(mList, 1);
        mContent->addWidget(mButton);
        mContent->addWidget(far);
        mList->setGroup(mContent);
        mList->setDirectionMask(Vector2(0, 1));
    }

    // A finger landing on empty space in the window, taken by the list as it
    // starts to move (that first move does not scroll).
    void grab(float y)
    {
        run({fingerDown(0, 120, y), managerUpdate(), fingerMove(0, 120, y + 1), managerUpdate()});
        ASSERT_EQ(mList->getFinger() != nullptr, true);
    }

    Widget_ScrollableGroup* mList = nullptr;
    Widget_Group* mContent = nullptr;
    Widget_PushButton* mButton = nullptr;
};

TEST_F(ScrollableGroupTest, LimitsAndSnapping)
{
    EXPECT_EQ(mList->getMaxOffset(), Vector2(0, 300));
    EXPECT_EQ(mList->getMinOffset(), Vector2(0, -300));
    mList->snapTo(Vector2(0, -1));
    EXPECT_EQ(mList->getOffset(), Vector2(0, 300));
    mList->snapTo(Vector2(1, 1));
    EXPECT_EQ(mList->getOffset(), Vector2(0, -300));  // x is masked off
    // Member 11 stands 400 below the content's centre: as close as the limit allows.
    mList->snapTo(11);
    EXPECT_EQ(mList->getOffset(), Vector2(0, -300));
    mList->snapTo(10);
    EXPECT_EQ(mList->getOffset(), Vector2(0, 100));
    // The content moves at the next update, the buttons with it.
    updates(1);
    EXPECT_EQ(mContent->getWorldPosition(), Vector2(240, 260));
    EXPECT_EQ(mButton->getWorldPosition(), Vector2(240, 160));

    // Content smaller than the window on an axis: no scrolling on it.
    Widget_Group small(3, Vector2(0, 0), Vector2(100, 100));
    mList->setGroup(&small);
    EXPECT_EQ(mList->getMaxOffset(), Vector2(0, 0));
    EXPECT_EQ(mList->getMinOffset(), Vector2(0, 0));
}

TEST_F(ScrollableGroupTest, RubberBandBeyondTheLimitAndSpringBack)
{
    mList->snapTo(Vector2(0, -1));  // at the upper limit, offset 300
    grab(-300);
    EXPECT_EQ(mList->getOffset(), Vector2(0, 300));
    // Dragging down by 10 per update past the limit moves the content by 5,
    // and not at all once that would take it past 200 beyond.
    std::vector<float> offsets;
    for (int i = 0; i < 41; ++i) {
        run({fingerMove(0, 120, -299 + 10 * (i + 1)), managerUpdate()});
        offsets.push_back(mList->getOffset().Y);
    }
    EXPECT_FLOAT_EQ(offsets[0], 305);
    EXPECT_FLOAT_EQ(offsets[18], 395);
    EXPECT_FLOAT_EQ(offsets[38], 495);
    EXPECT_FLOAT_EQ(offsets[40], 495);
    // Dragging back up inside the band is half speed too.
    for (int i = 0; i < 20; ++i) {
        run({fingerMove(0, 120, 111 - 10 * (i + 1)), managerUpdate()});
    }
    EXPECT_FLOAT_EQ(mList->getOffset().Y, 395);

    // Still for an update, so no speed is left at the release.
    run({managerUpdate(), fingerLift(0)});
    EXPECT_EQ(mList->getSpeed(), Vector2(0, 0));
    // Released: the excess halves every update and the last 3 units snap.
    const float expected[] = {347.5f, 323.75f, 311.875f, 305.9375f, 302.96875f, 300.0f, 300.0f};
    for (float e : expected) {
        updates(1);
        EXPECT_FLOAT_EQ(mList->getOffset().Y, e);
    }
}

TEST_F(ScrollableGroupTest, InsideTheLimitsTheContentFollowsAndCoasts)
{
    grab(100);
    run({fingerMove(0, 120, 111), managerUpdate()});
    EXPECT_EQ(mList->getOffset(), Vector2(0, 10));
    EXPECT_EQ(mContent->getWorldPosition(), Vector2(240, 170));
    EXPECT_FLOAT_EQ(mList->getSpeed().Y, 500.0f);
    run({fingerMove(0, 130, 121), managerUpdate(), fingerLift(0)});  // x is masked off
    EXPECT_EQ(mList->getOffset(), Vector2(0, 20));
    EXPECT_EQ(mButton->getWorldPosition(), Vector2(240, 80));
    // Coasting: the content is placed from the previous update's offset
    // before the offset moves on (one frame late).
    updates(1);
    EXPECT_FLOAT_EQ(mList->getSpeed().Y, 450.0f);
    EXPECT_FLOAT_EQ(mList->getOffset().Y, 29.0f);
    EXPECT_EQ(mContent->getWorldPosition(), Vector2(240, 180));

    // A finger landing on a list button stops the coasting list.
    Vector2 button = mButton->getWorldPosition();
    run({fingerDown(1, button.X, button.Y), managerUpdate()});
    EXPECT_EQ(mList->getSpeed(), Vector2(0, 0));
    float stopped = mList->getOffset().Y;
    updates(2);
    EXPECT_EQ(mList->getOffset().Y, stopped);
    EXPECT_EQ(mLog.lines.back(), "focus 10 0");
}

TEST_F(ScrollableGroupTest, ASecondLandingFingerDoesNotStopADrag)
{
    mManager.mMultiTouch = true;
    grab(100);
    EXPECT_EQ(mList->getFingerId(), 0);
    // Finger 1 lands on a button while finger 0 drags: the drag keeps its
    // move, so the update measures its speed.
    Vector2 button = mButton->getWorldPosition();
    run({fingerMove(0, 120, 111), fingerDown(1, button.X, button.Y), managerUpdate()});
    EXPECT_EQ(mList->getFingerId(), 0);
    EXPECT_FLOAT_EQ(mList->getSpeed().Y, 500.0f);
    EXPECT_EQ(mLog.lines.back(), "focus 10 0");
}

TEST_F(ScrollableGroupTest, ListTakesAMovingFingerFromItsButton)
{
    // Button 10 is at (240, 60) while the offset is 0.
    mLog.take();
    run({fingerDown(0, 240, 60), managerUpdate()});
    EXPECT_EQ(mLog.take(), Lines({"focus 10 0"}));
    EXPECT_EQ(mList->getOffset(), Vector2(0, 0));  // no scrolling on the landing
    EXPECT_EQ(mList->getFingerId(), 0);

    run({fingerMove(0, 240, 70), managerUpdate()});
    EXPECT_EQ(mLog.take(), Lines({"focus 10 6", "focus 1 1"}));
    EXPECT_EQ(mList->getOffset(), Vector2(0, 0));  // taking over does not scroll
    EXPECT_FALSE(mButton->isHighlighted());

    run({fingerMove(0, 240, 90), managerUpdate(), fingerLift(0), managerUpdate()});
    EXPECT_FLOAT_EQ(mList->getOffset().Y, 20.0f + 0.02f * 900.0f);  // 20 dragged, then one coasting step
    EXPECT_EQ(mLog.take(), Lines({"focus 1 5"}));  // the button never clicks
    EXPECT_EQ(mList->getFingerId(), -1);
}

TEST_F(ScrollableGroupTest, AFingerThatLeavesOrIsLostIsLetGo)
{
    // Leaving the window (x 90..390) sideways lets the finger go without
    // following that last move; the list coasts on with the speed it had.
    grab(100);
    run({fingerMove(0, 120, 111), managerUpdate(), fingerMove(0, 450, 121), managerUpdate()});
    EXPECT_EQ(mList->getFinger(), nullptr);
    EXPECT_EQ(mList->getFingerId(), -1);
    EXPECT_FLOAT_EQ(mList->getOffset().Y, 10.0f + 0.02f * 450.0f);
    run({fingerLift(0), managerUpdate()});

    // Cleared fingers: the held one is forgotten as well.
    grab(100);
    EXPECT_NE(mList->getFinger(), nullptr);
    mManager._clearFingers();
    EXPECT_EQ(mList->getFinger(), nullptr);
    EXPECT_EQ(mList->getFingerId(), -1);
}

TEST_F(ScrollableGroupTest, ContentLessListAndDisabledListDoNothing)
{
    Widget_ScrollableGroup empty(5, Vector2(0, 0), Vector2(10, 10));
    Ostra::Widget::WidgetActionRet ret;
    EXPECT_FALSE(empty.update(kDt, ret));

    mList->setEnabled(false);
    run({fingerDown(0, 120, 100), managerUpdate(), fingerMove(0, 120, 150), managerUpdate()});
    EXPECT_EQ(mList->getFinger(), nullptr);
    EXPECT_EQ(mList->getFingerId(), -1);
}

// --- scrollable set ------------------------------------------------------------

// A 400 x 200 set (page width 280) centred on (240, 160), priority 1, with
// three pages (groups 21..23), and a slider (id 30) below it.
class ScrollableSetTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mSet = new Widget_ScrollableSet(20, Vector2(240, 160), Vector2(400, 200));
        mManager.addWidget(mSet, 1);
        for (int i = 0; i < 3; ++i) {
            auto* page = new Widget_Group(21 + i, Vector2(0, 0), Vector2(280, 200));
            mManager.addWidget(page, 5);
            mSet->addGroup(page);
        }
        mSlider = new Widget_Slider(30, Vector2(240, 290), Vector2(200, 20));
        mSlider->setHandleSize(Vector2(20, 20));
        mManager.addWidget(mSlider, 0);
    }

    // A finger landing at x 300 on the set, taken as it starts to move.
    void grab()
    {
        run({fingerDown(0, 300, 160), managerUpdate(), fingerMove(0, 299, 160), managerUpdate()});
        ASSERT_NE(mSet->getFinger(), nullptr);
    }

    Widget_ScrollableSet* mSet = nullptr;
    Widget_Slider* mSlider = nullptr;
};

TEST_F(ScrollableSetTest, PagesStandOnePageWidthApartAndFollowTheOffset)
{
    EXPECT_FLOAT_EQ(mSet->getPageWidth(), 280.0f);
    ASSERT_EQ(mSet->getPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mSet->getPages()[i]->getWorldPosition(), Vector2(240 + 280 * i, 160)) << i;
    }
    struct Case {
        int index;
        int page;
    } const cases[] = {{1, 1}, {5, 2}, {-1, 0}, {2, 2}};
    for (Case const& c : cases) {
        mSet->setIndex(c.index);
        EXPECT_EQ(mSet->getCurrentPage(), c.page) << c.index;
        EXPECT_FLOAT_EQ(mSet->getOffset(), -280.0f * c.page) << c.index;
    }
    updates(1);
    EXPECT_EQ(mSet->getPages()[2]->getWorldPosition(), Vector2(240, 160));
    EXPECT_EQ(mSet->getPages()[0]->getWorldPosition(), Vector2(240 - 560, 160));
}

TEST_F(ScrollableSetTest, SlowReleaseSettlesOnTheNearestPageByQuarterSteps)
{
    grab();
    run({fingerMove(0, 199, 160), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -100.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 0);
    run({managerUpdate(), fingerLift(0)});  // still: no speed left
    const float expected[] = {-75.0f, -56.25f, -42.1875f};
    for (float e : expected) {
        updates(1);
        EXPECT_FLOAT_EQ(mSet->getOffset(), e);
    }
    updates(40);
    EXPECT_EQ(mSet->getOffset(), 0.0f);  // snapped within 1 unit
    EXPECT_EQ(mSet->getCurrentPage(), 0);

    // Dragged past the first page the pages follow at half speed and spring back.
    grab();
    run({fingerMove(0, 399, 160), managerUpdate(), managerUpdate(), fingerLift(0)});
    EXPECT_FLOAT_EQ(mSet->getOffset(), 50.0f);
    const float back[] = {25.0f, 12.5f, 6.25f, 3.125f, 0.0f};
    for (float e : back) {
        updates(1);
        EXPECT_FLOAT_EQ(mSet->getOffset(), e);
    }
}

TEST_F(ScrollableSetTest, QuickSwipeTurnsOnePage)
{
    grab();
    run({fingerMove(0, 249, 160), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -50.0f);
    EXPECT_FLOAT_EQ(mSet->getSpeed(), -2500.0f);
    run({fingerLift(0), managerUpdate()});
    EXPECT_EQ(mSet->getCurrentPage(), 1);
    EXPECT_FLOAT_EQ(mSet->getOffset(), -141.25f);  // -95 after coasting, then a quarter toward -280
    updates(60);
    EXPECT_EQ(mSet->getOffset(), -280.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 1);

    // A quick swipe right from page 1 that ends at offset -230 turns back to page 0.
    grab();
    run({fingerMove(0, 349, 160), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -230.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 1);
    EXPECT_FLOAT_EQ(mSet->getSpeed(), 2500.0f);
    run({fingerLift(0), managerUpdate()});
    EXPECT_EQ(mSet->getCurrentPage(), 0);
    EXPECT_FLOAT_EQ(mSet->getOffset(), -138.75f);  // -185 after coasting, then a quarter toward 0
    updates(60);
    EXPECT_EQ(mSet->getOffset(), 0.0f);

    // From the last page a swipe further left stays on the last page.
    mSet->setIndex(2);
    grab();
    run({fingerMove(0, 249, 160), managerUpdate(), fingerLift(0), managerUpdate()});
    EXPECT_EQ(mSet->getCurrentPage(), 2);
    updates(60);
    EXPECT_EQ(mSet->getOffset(), -560.0f);
}

TEST_F(ScrollableSetTest, AFlickOnTheLastPageNeverTurnsPastIt)
{
    // On the last page, a drag right of 50 that ends with a quick move left:
    // the drag stays on the page, so the release flicks, but there is no
    // page after the last one.
    mSet->setIndex(2);
    grab();
    run({fingerMove(0, 349, 160), managerUpdate(), fingerMove(0, 339, 160), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -520.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 2);
    EXPECT_FLOAT_EQ(mSet->getSpeed(), -500.0f);
    run({fingerLift(0), managerUpdate()});
    EXPECT_EQ(mSet->getCurrentPage(), 2);
    EXPECT_FLOAT_EQ(mSet->getOffset(), -536.75f);  // -529 after coasting, then a quarter toward -560
    updates(60);
    EXPECT_EQ(mSet->getOffset(), -560.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 2);
}

TEST_F(ScrollableSetTest, AFingerThatLeavesIsLetGoAndItsSwipeTurnsAPage)
{
    // The set spans y 60..260: a quick swipe left whose finger then leaves
    // the set is let go there, and the swipe turns to page 1.
    grab();
    run({fingerMove(0, 249, 160), managerUpdate(), fingerMove(0, 249, 300), managerUpdate()});
    EXPECT_EQ(mSet->getFinger(), nullptr);
    EXPECT_EQ(mSet->getFingerId(), -1);
    EXPECT_EQ(mSet->getCurrentPage(), 1);
    run({fingerLift(0), managerUpdate()});

    // Cleared fingers let go too.
    grab();
    mManager._clearFingers();
    EXPECT_EQ(mSet->getFinger(), nullptr);
    EXPECT_EQ(mSet->getFingerId(), -1);
}

TEST_F(ScrollableSetTest, DollyWaitsEasesAndHoldsFingersOff)
{
    mSet->linkSlider(mSlider);
    EXPECT_EQ(mSlider->getStepCount(), 2);
    mSet->dollyTo(2, 1.0f);
    const float dt = 0.0625f;  // exact in binary, so the timeline lands on its marks
    std::vector<float> offsets;
    std::vector<float> values;
    std::vector<int> pages;
    for (int i = 0; i < 26; ++i) {
        updates(1, dt);
        offsets.push_back(mSet->getOffset());
        values.push_back(mSlider->getValue());
        pages.push_back(mSet->getCurrentPage());
    }
    EXPECT_EQ(offsets[4], 0.0f);  // still waiting after 0.25 s
    EXPECT_NEAR(offsets[12], -280.0f, 1e-3);
    EXPECT_NEAR(values[12], 0.5f, 1e-4);
    EXPECT_NEAR(offsets[20], -560.0f, 1e-3);  // eased in 1 s
    EXPECT_FLOAT_EQ(values[20], 1.0f);
    EXPECT_EQ(pages[22], 0);  // the page changes when the move ends, at 1.5 s
    EXPECT_EQ(pages[23], 2);
    EXPECT_EQ(mSet->getMoveTarget(), -1);
    EXPECT_FLOAT_EQ(values[25], 1.0f);

    // While a move runs a moving finger does not drag the pages.
    mSet->dollyTo(0, 1.0f);
    run({fingerDown(0, 300, 160), managerUpdate(), fingerMove(0, 200, 160), managerUpdate(), fingerMove(0, 100, 160),
         managerUpdate()});
    EXPECT_EQ(mSet->getOffset(), -560.0f);
    run({fingerLift(0)});

    // A duration of 0 ends the move in its first update.
    mSet->dollyTo(1, 0.0f);
    updates(1);
    EXPECT_EQ(mSet->getMoveTarget(), -1);
    EXPECT_EQ(mSet->getCurrentPage(), 1);
}

TEST_F(ScrollableSetTest, LinkedSliderDrivesTheSetAndFollowsIt)
{
    mSet->linkSlider(mSlider);
    EXPECT_EQ(mSlider->getLinkedSet(), mSet);
    EXPECT_FLOAT_EQ(mSlider->mStep, 0.005f);  // (1 / 2 gaps) x 0.01
    // Dragging the slider's handle to the middle: the set goes to page 1.
    run({fingerDown(0, 240, 290), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(mSet->getOffset(), -280.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 1);
    run({fingerMove(0, 400, 290), managerUpdate(), fingerLift(0), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -560.0f);
    EXPECT_EQ(mSet->getCurrentPage(), 2);

    // Swiping the set moves the handle.
    grab();
    run({fingerMove(0, 439, 160), managerUpdate()});
    EXPECT_FLOAT_EQ(mSet->getOffset(), -420.0f);
    EXPECT_NEAR(mSlider->getPosition(), 0.75f, 0.005f);
}

}  // namespace
