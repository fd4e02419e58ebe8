// The canvas's gestures (land, drag, tap, drag end, pinch) and the classic
// controls' side and pinch reports, driven through a widget manager, and both
// made from layouts.
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_ClassicControls.h"
#include "WidgetKindsTestSupport.h"
#include "WidgetReportsTestSupport.h"

#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget_Canvas;
using Ostra::Widget_ClassicControls;
using OstraTest::Report;

namespace {

class CanvasTest : public OstraTest::WidgetKindsTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetKindsTest::SetUp();
        mManager.mMultiTouch = true;
        // x 0..300, y 0..300; the rest of the 480 x 320 screen is empty.
        mCanvas = new Widget_Canvas(11, Vector2(150, 150), Vector2(300, 300));
        mManager.addWidget(mCanvas, 0);
    }

    // One manager update; the single report it gave as "code x y id", or "-".
    std::string step(float dt = 0.05f)
    {
        mManager.update(dt);
        std::vector<Report> got = mReports.take();
        EXPECT_LE(got.size(), 1u);
        if (got.empty()) {
            return "-";
        }
        Report const& r = got[0];
        EXPECT_EQ(r.id, 11);
        char text[64];
        std::snprintf(text, sizeof(text), "%d %g %g %d", r.intValue1, r.floatValue1, r.floatValue2, r.intValue2);
        return text;
    }

    OstraTest::ReportLog mReports;
    Ostra::WidgetManager mManager{&mReports, Vector2(480, 320)};
    Widget_Canvas* mCanvas = nullptr;
};

TEST_F(CanvasTest, LandDragAndTap)
{
    mManager.touchDown(1, Vector2(100, 100));
    EXPECT_EQ(step(), "1 100 100 1");  // landed
    EXPECT_EQ(step(), "2 0 0 1");      // held still: dragged by nothing
    mManager.touchMoved(1, Vector2(104, 103), Vector2(100, 100));
    EXPECT_EQ(step(), "2 4 3 1");
    mManager.touchUp(1, Vector2(104, 103));
    EXPECT_EQ(step(), "3 104 103 1");  // tapped, at the lift point
    EXPECT_EQ(step(), "-");
}

TEST_F(CanvasTest, ALiftIsATapOnlyWhenShortAndNear)
{
    struct Case {
        float dt;      // of each of three updates while held
        Vector2 lift;  // landed at (100, 100)
        std::string last;
    };
    const Case cases[] = {
        {0.05f, Vector2(104, 103), "3 104 103 5"},
        {0.05f, Vector2(130, 100), "4 130 100 5"},  // 30 away: the drag ended
        {0.05f, Vector2(108, 106), "4 108 106 5"},  // exactly the tap distance is too far
        {0.1f, Vector2(104, 103), "4 104 103 5"},   // held 0.3 s: too long for a tap
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.last);
        mManager.touchDown(5, Vector2(100, 100));
        step(c.dt);
        mManager.touchMoved(5, c.lift, Vector2(100, 100));
        step(c.dt);
        step(c.dt);
        mManager.touchUp(5, c.lift);
        EXPECT_EQ(step(c.dt), c.last);
    }
}

TEST_F(CanvasTest, TwoFingersPinchAndTheSecondTakesOver)
{
    mManager.touchDown(1, Vector2(100, 100));
    EXPECT_EQ(step(), "1 100 100 1");
    mManager.touchDown(2, Vector2(200, 100));
    EXPECT_EQ(step(), "1 200 100 1");  // the second landing, with the first finger's id
    EXPECT_EQ(step(), "5 0 0 1");      // pinching by nothing
    mManager.touchMoved(2, Vector2(230, 100), Vector2(200, 100));
    EXPECT_EQ(step(), "5 30 0 1");
    mManager.touchMoved(1, Vector2(70, 100), Vector2(100, 100));
    mManager.touchMoved(2, Vector2(220, 100), Vector2(230, 100));
    EXPECT_EQ(step(), "5 20 0 1");
    // A third finger is refused while two are held.
    mManager.touchDown(3, Vector2(150, 150));
    EXPECT_EQ(step(), "5 0 0 1");
    EXPECT_EQ(mManager.getFingers().at(3)->focus, nullptr);
    mManager.touchUp(3, Vector2(150, 150));

    // Lifting the first (far from where it landed) drops the pending report
    // and makes the second the first.
    mManager.touchUp(1, Vector2(70, 100));
    EXPECT_EQ(mCanvas->getFirstFingerId(), 2);
    EXPECT_EQ(mCanvas->getSecondFinger(), nullptr);
    EXPECT_EQ(step(), "2 0 0 2");
    mManager.touchUp(2, Vector2(220, 100));
    EXPECT_EQ(step(), "4 220 100 2");
}

TEST_F(CanvasTest, SlidingFingersAreJudgedAgainstTheLastLanding)
{
    // A tap leaves its lift point as the landing point.
    mManager.touchDown(1, Vector2(100, 100));
    step();
    mManager.touchUp(1, Vector2(100, 100));
    EXPECT_EQ(step(), "3 100 100 1");

    // A finger landing outside and sliding on is taken without a landing
    // report; it is never timed, so a lift near that point is a tap however
    // long it was held.
    mManager.touchDown(2, Vector2(400, 100));
    EXPECT_EQ(step(), "-");
    mManager.touchMoved(2, Vector2(105, 100), Vector2(400, 100));
    EXPECT_EQ(step(), "-");
    EXPECT_EQ(mCanvas->getFirstFinger(), mManager.getFingers().at(2));
    EXPECT_FLOAT_EQ(mCanvas->getHeldTime(), -1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(step(0.1f), "2 0 0 2");
    }
    mManager.touchUp(2, Vector2(105, 100));
    EXPECT_EQ(step(), "3 105 100 2");

    // Switched off, sliding fingers are not taken.
    mCanvas->acceptSlidingFingers = false;
    mManager.touchDown(3, Vector2(400, 100));
    step();
    mManager.touchMoved(3, Vector2(105, 100), Vector2(400, 100));
    EXPECT_EQ(step(), "-");
    EXPECT_EQ(mManager.getFingers().at(3)->focus, nullptr);
    mManager.touchUp(3, Vector2(105, 100));
}

TEST_F(CanvasTest, ClearedFingersEndTheDragAndLeaveNothingDangling)
{
    mManager.touchDown(1, Vector2(100, 100));
    step();
    step();
    mManager.touchMoved(1, Vector2(120, 100), Vector2(100, 100));
    // Losing the finger ends the drag like a lift.
    mManager._clearFingers();
    EXPECT_EQ(mCanvas->getFirstFinger(), nullptr);
    EXPECT_EQ(step(), "4 120 100 1");
    EXPECT_EQ(step(), "-");
}

TEST_F(CanvasTest, ATapWithASecondFingerHeldHandsOverAndLeftFingersAreAnswered)
{
    Widget_Canvas canvas(1, Vector2(150, 150), Vector2(300, 300));
    Ostra::FingerInfo first, second, stranger;
    first.position = first.previousPosition = Vector2(100, 100);
    second.position = second.previousPosition = Vector2(200, 100);
    ASSERT_TRUE(canvas.acceptNewFingerDown(1, &first));
    ASSERT_TRUE(canvas.acceptNewFingerDown(2, &second));
    EXPECT_FALSE(canvas.acceptNewFingerDown(3, &stranger));
    EXPECT_FALSE(canvas.acceptNewFingerEntered(3, &stranger));
    EXPECT_FALSE(canvas.releaseFingerLeft(3, &stranger));  // not ours
    Ostra::Widget::WidgetActionRet ret;
    ASSERT_TRUE(canvas.update(0.05f, ret));  // the second landing
    // The landing point is the last landing's, the second finger's (200, 100):
    // lifting the first at (203, 100) is a tap, and the second finger takes
    // over with its id.
    first.position = Vector2(203, 100);
    EXPECT_TRUE(canvas.releaseFingerLeft(1, &first));
    EXPECT_EQ(canvas.getFirstFinger(), &second);
    EXPECT_EQ(canvas.getFirstFingerId(), 2);
    EXPECT_EQ(canvas.getSecondFinger(), nullptr);
    ret = Ostra::Widget::WidgetActionRet();
    ASSERT_TRUE(canvas.update(0.05f, ret));
    EXPECT_EQ(ret.intValue1, Widget_Canvas::GESTURE_TAPPED);
    EXPECT_EQ(ret.intValue2, 2);
    EXPECT_EQ(ret.floatValue1, 203);

    // A second finger that leaves is simply forgotten; no gesture.
    ASSERT_TRUE(canvas.acceptNewFingerEntered(4, &first));
    EXPECT_EQ(canvas.getSecondFinger(), &first);
    EXPECT_TRUE(canvas.releaseFingerLeft(4, &first));
    EXPECT_EQ(canvas.getSecondFinger(), nullptr);
    EXPECT_EQ(canvas.getFirstFinger(), &second);
    EXPECT_FALSE(canvas.update(0.05f, ret));
}

TEST_F(CanvasTest, LayoutTapLimits)
{
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    OstraTest::loadLayout(mDir, manager,
                          "  <Widget type=\"WT_CANVAS\" id=\"1\" size=\"1 1\" tapDuration=\"0.5\" tapDistance=\"3\"/>\n"
                          "  <Widget type=\"WT_CANVAS\" id=\"2\" size=\"1 1\"/>\n"
                          "  <Widget type=\"WT_CLASSIC_CONTROLS\" id=\"3\" size=\"0.5 1\" tapDuration=\"2\"/>\n");
    auto* one = dynamic_cast<Widget_Canvas*>(manager.getWidget(1));
    auto* two = dynamic_cast<Widget_Canvas*>(manager.getWidget(2));
    auto* controls = dynamic_cast<Widget_ClassicControls*>(manager.getWidget(3));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(controls, nullptr);
    EXPECT_FLOAT_EQ(one->tapDuration, 0.5f);
    EXPECT_FLOAT_EQ(one->tapDistance, 3);
    EXPECT_FLOAT_EQ(two->tapDuration, 0.25f);
    EXPECT_FLOAT_EQ(two->tapDistance, 10);
    EXPECT_TRUE(two->acceptSlidingFingers);
    EXPECT_EQ(controls->getSize(), Vector2(240, 320));
    EXPECT_FALSE(controls->isCustomizable());
}

// --- classic controls ----------------------------------------------------------------

class ClassicControlsTest : public OstraTest::WidgetKindsTest {};

TEST_F(ClassicControlsTest, ReportsTheSideOfTheFirstFingerByOrientation)
{
    struct Case {
        Ostra::WidgetOrientation orientation;
        Vector2 at;
        float side;
    };
    // The widget is centred on (240, 160); 200 x 100 (100 x 200 when landscape).
    const Case cases[] = {
        {Ostra::WO_PORTRAIT_UP, Vector2(280, 160), 1},   {Ostra::WO_PORTRAIT_UP, Vector2(200, 160), -1},
        {Ostra::WO_PORTRAIT_DOWN, Vector2(280, 160), -1}, {Ostra::WO_PORTRAIT_DOWN, Vector2(200, 160), 1},
        {Ostra::WO_LANDSCAPE_UP, Vector2(240, 200), 1},  {Ostra::WO_LANDSCAPE_UP, Vector2(280, 160), -1},
        {Ostra::WO_LANDSCAPE_DOWN, Vector2(240, 200), -1}, {Ostra::WO_LANDSCAPE_DOWN, Vector2(240, 120), 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " at " << c.at.X << ", " << c.at.Y);
        OstraTest::ReportLog reports;
        Ostra::WidgetManager manager(&reports, Vector2(480, 320));
        auto* controls = new Widget_ClassicControls(4, Vector2(240, 160), Vector2(200, 100));
        controls->setOrientation(c.orientation);
        manager.addWidget(controls, 0);
        manager.update(0.1f);  // reports every update, also without a finger
        manager.touchDown(1, c.at);
        manager.update(0.1f);
        std::vector<Report> got = reports.take();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].floatValue1, 0);
        EXPECT_EQ(got[1].floatValue1, c.side);
        EXPECT_EQ(got[1].floatValue2, 0);
    }
}

TEST_F(ClassicControlsTest, PinchAndHandOver)
{
    OstraTest::ReportLog reports;
    Ostra::WidgetManager manager(&reports, Vector2(480, 320));
    manager.mMultiTouch = true;
    auto* controls = new Widget_ClassicControls(4, Vector2(240, 160), Vector2(480, 320));
    manager.addWidget(controls, 0);
    manager.touchDown(1, Vector2(300, 100));
    manager.touchDown(2, Vector2(100, 100));
    manager.update(0.1f);
    manager.touchMoved(2, Vector2(90, 100), Vector2(100, 100));
    manager.update(0.1f);
    manager.touchDown(3, Vector2(50, 50));  // a third finger is not taken
    manager.update(0.1f);
    manager.touchUp(1, Vector2(300, 100));  // the second becomes the first
    manager.update(0.1f);
    manager.touchUp(2, Vector2(90, 100));
    manager.update(0.1f);
    std::vector<Report> got = reports.take();
    ASSERT_EQ(got.size(), 5u);
    const float expected[][2] = {{1, 0}, {1, 10}, {1, 0}, {-1, 0}, {0, 0}};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].floatValue1, expected[i][0]);
        EXPECT_EQ(got[i].floatValue2, expected[i][1]);
    }
    EXPECT_EQ(manager.getFingers().at(3)->focus, nullptr);
}

TEST_F(ClassicControlsTest, SlidingFingersAreTakenAndEitherSlotLetsGo)
{
    Widget_ClassicControls controls(4, Vector2(240, 160), Vector2(200, 100));
    Ostra::FingerInfo first, second, third;
    first.position = first.previousPosition = Vector2(300, 160);
    second.position = second.previousPosition = Vector2(180, 160);
    ASSERT_TRUE(controls.acceptNewFingerEntered(1, &first));
    ASSERT_TRUE(controls.acceptNewFingerEntered(2, &second));
    EXPECT_FALSE(controls.acceptNewFingerEntered(3, &third));
    EXPECT_FALSE(controls.acceptNewFingerDown(3, &third));
    EXPECT_FALSE(controls.releaseFingerMoved(1, &first));
    EXPECT_FALSE(controls.releaseFingerStayed(2, &second));
    // The second leaves: the first keeps its side and no pinch is measured.
    EXPECT_TRUE(controls.releaseFingerLeft(2, &second));
    Ostra::Widget::WidgetActionRet ret;
    second.position = Vector2(100, 160);
    EXPECT_TRUE(controls.update(0.1f, ret));
    EXPECT_EQ(ret.floatValue1, 1);
    EXPECT_EQ(ret.floatValue2, 0);
    ASSERT_TRUE(controls.acceptNewFingerDown(2, &second));
    controls.notifyFingerLost(1, &first);  // the second becomes the first
    EXPECT_TRUE(controls.update(0.1f, ret));
    EXPECT_EQ(ret.floatValue1, -1);
    EXPECT_TRUE(controls.releaseFingerLeft(2, &second));
    EXPECT_TRUE(controls.update(0.1f, ret));
    EXPECT_EQ(ret.floatValue1, 0);
    ASSERT_TRUE(controls.acceptNewFingerDown(1, &first));
    controls.reset();
    EXPECT_TRUE(controls.update(0.1f, ret));
    EXPECT_EQ(ret.floatValue1, 0);
}

}  // namespace
