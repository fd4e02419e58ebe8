// Sliders, slide wheels and spinners driven by simulated fingers through a
// real widget manager.
#include "Ostra/Graphics/GUI/Widget_SlideWheel.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GUI/Widget_Spinner.h"
#include "FingerScriptSupport.h"

#include <cmath>
#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget_SlideWheel;
using Ostra::Widget_Slider;
using Ostra::Widget_Spinner;
using OstraTest::fingerDown;
using OstraTest::fingerLift;
using OstraTest::fingerMove;
using OstraTest::managerUpdate;

namespace {

TEST(SliderValueTest, ValuesAreQuantisedDownToTheStep)
{
    Widget_Slider slider(1, Vector2(0, 0), Vector2(200, 20));
    EXPECT_EQ(slider.getStepCount(), 1000);  // 0 .. 1 in steps of 0.001
    slider.mMaximum = 10.0f;
    slider.mStep = 1.0f;
    struct Case {
        float value;
        float position;
        float quantised;
    } const cases[] = {
        {7.9f, 0.7f, 7.0f},
        {5.5f, 0.5f, 5.0f},
        {10.0f, 1.0f, 10.0f},
        {-1.5f, -0.1f, -1.0f},  // outside the range: not clamped
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        slider.setValue(c.value);
        EXPECT_FLOAT_EQ(slider.getPosition(), c.position);
        EXPECT_FLOAT_EQ(slider.getValue(), c.quantised);
    }
}

TEST(SliderValueTest, StepCountFollowsTheRangeWithinBounds)
{
    Widget_Slider slider(1, Vector2(0, 0), Vector2(200, 20));
    struct Case {
        float minimum, maximum, step;
        int count;
    } const cases[] = {
        {0, 4, 1, 4},
        {0, 10, 3, 4},          // a last, shorter interval
        {0, 1, 0.0001f, 1000},  // bounded: no ten thousand markers
        {0, 1, 0, 1000},        // no step: as fine as markers go
        {2, 1, 1, 1},           // empty range
    };
    for (Case const& c : cases) {
        slider.mMinimum = c.minimum;
        slider.mMaximum = c.maximum;
        slider.mStep = c.step;
        slider.updateStepCount();
        EXPECT_EQ(slider.getStepCount(), c.count) << c.minimum << ".." << c.maximum << " / " << c.step;
    }
}

// The slider spans x 100..300 at y 100; its handle is 20 wide, so the handle
// centre travels 180 units, x 110..290.
class SliderTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mSlider = new Widget_Slider(4, Vector2(200, 100), Vector2(200, 20));
        mSlider->mMaximum = 10.0f;
        mSlider->mStep = 1.0f;
        mSlider->setHandleSize(Vector2(20, 20));
        mManager.addWidget(mSlider, 0);
    }

    Widget_Slider* mSlider = nullptr;
};

TEST_F(SliderTest, FingerDragsTheHandleAndEachChangeIsReportedOnce)
{
    EXPECT_EQ(mSlider->getTravel(), Vector2(180, 20));
    // Landing on the handle (centre x 110) 5 units right of its centre keeps
    // that offset: the handle does not jump.
    run({fingerDown(0, 115, 104), managerUpdate()});
    EXPECT_EQ(mSlider->getGrabOffset(), Vector2(5, 4));
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.0f);
    // Two moves between updates: one report with the latest value.
    run({fingerMove(0, 160, 100), fingerMove(0, 205, 100), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.5f);
    EXPECT_EQ(mLog.take(), std::vector<std::string>({"focus 4 0", "event 4 b=0 f1=0 f2=0 i1=0 i2=0",
                                                     "event 4 b=0 f1=5 f2=0 i1=0 i2=0"}));
    // Far beyond the end, outside the widget: the handle stays at the end and
    // keeps following the finger.
    run({fingerMove(0, 460, 300), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 1.0f);
    EXPECT_FLOAT_EQ(mSlider->getValue(), 10.0f);
    run({fingerMove(0, 20, 300), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getValue(), 0.0f);
    run({fingerLift(0), managerUpdate()});
    EXPECT_EQ(mSlider->getFinger(), nullptr);
}

TEST_F(SliderTest, FingerOffTheHandleMovesItUnderTheFinger)
{
    run({fingerDown(0, 245, 100), managerUpdate()});
    EXPECT_EQ(mSlider->getGrabOffset(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.75f);
    EXPECT_FLOAT_EQ(mSlider->getValue(), 7.0f);
}

TEST_F(SliderTest, WithoutAHandleSizeAFingerOffTheCentreSendsTheHandleToItsEnd)
{
    // No travel: a finger right of the centre gives the end, one left of it
    // the start.
    auto* bare = new Widget_Slider(5, Vector2(200, 200), Vector2(200, 20));
    mManager.addWidget(bare, 0);
    run({fingerDown(0, 230, 200), managerUpdate()});
    EXPECT_FLOAT_EQ(bare->getPosition(), 1.0f);
    run({fingerMove(0, 170, 200), managerUpdate(), fingerLift(0), managerUpdate()});
    EXPECT_FLOAT_EQ(bare->getPosition(), 0.0f);
}

TEST_F(SliderTest, DisabledOrSlidOntoItTakesNoFinger)
{
    run({fingerDown(0, 400, 100), managerUpdate(), fingerMove(0, 200, 100), managerUpdate(), fingerLift(0),
         managerUpdate()});
    mSlider->setEnabled(false);
    run({fingerDown(0, 200, 100), managerUpdate(), fingerLift(0), managerUpdate()});
    EXPECT_EQ(mLog.take(), std::vector<std::string>());
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.0f);
}

TEST_F(SliderTest, MoveLimitCapsEachFollowingButNotTheLanding)
{
    EXPECT_FLOAT_EQ(mSlider->getMaxMoveChange(), 0.0f);  // no limit unless set
    mSlider->setMaxMoveChange(0.1f);
    // Landing on the handle (centre x 110), then a swipe to the far end: one
    // tenth of the range per finger update, whether the finger moved, stayed
    // or left the widget.
    run({fingerDown(0, 110, 100), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.0f);
    run({fingerMove(0, 290, 100), managerUpdate()});
    EXPECT_NEAR(mSlider->getPosition(), 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(mLog.reports.back().floatValue1, 1.0f);
    run({managerUpdate()});
    EXPECT_NEAR(mSlider->getPosition(), 0.2f, 1e-5);
    run({fingerMove(0, 460, 300), managerUpdate()});
    EXPECT_NEAR(mSlider->getPosition(), 0.3f, 1e-5);
    // Back towards the start: the limit holds both ways; a small move is
    // followed exactly.
    run({fingerMove(0, 20, 100), managerUpdate()});
    EXPECT_NEAR(mSlider->getPosition(), 0.2f, 1e-5);
    run({fingerMove(0, 137, 100), managerUpdate()});
    EXPECT_NEAR(mSlider->getPosition(), 0.15f, 1e-5);
    run({fingerLift(0), managerUpdate()});
    // A finger landing off the handle is not a move: the handle jumps under it.
    run({fingerDown(1, 245, 100), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.75f);
    run({fingerLift(1), managerUpdate()});
    // Back to no limit: the next swipe is followed at once.
    mSlider->setMaxMoveChange(0.0f);
    run({fingerDown(2, 245, 100), managerUpdate(), fingerMove(2, 110, 100), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.0f);
}

TEST_F(SliderTest, TurnedSliderFollowsVerticalMovement)
{
    // Orientation 2 draws the track at 270 degrees: u = -d.y / (travel / 2).
    mSlider->setOrientation(Ostra::WO_LANDSCAPE_DOWN);
    run({fingerDown(0, 200, 55), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.75f);
    run({fingerMove(0, 200, 190), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.0f);
}

TEST_F(SliderTest, ANodeRotationDoesNotTurnTheTrackTheFingerIsMeasuredOn)
{
    // Turned a quarter by its node, the handle stands on a vertical track,
    // but the finger is still measured across the screen by the orientation.
    mSlider->setRotation(90.0f);
    run({fingerDown(0, 200, 100), managerUpdate()});
    EXPECT_EQ(mSlider->getGrabOffset(), Vector2(0, 0));  // the handle stood 90 above
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.5f);
    run({fingerMove(0, 200, 145), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.5f);
    run({fingerMove(0, 245, 145), managerUpdate()});
    EXPECT_FLOAT_EQ(mSlider->getPosition(), 0.75f);
}

TEST(SliderStepsTest, MarkersStandEvenlyAlongTheTravel)
{
    Widget_Slider slider(1, Vector2(200, 100), Vector2(200, 20));
    slider.setHandleSize(Vector2(40, 20));
    slider.setStepCount(4);
    const float expected[] = {-80, -40, 0, 40, 80};
    for (int i = 0; i <= 4; ++i) {
        Vector2 at = slider._stepMarkerPosition(i);
        EXPECT_NEAR(at.X, 200 + expected[i], 1e-4) << i;
        EXPECT_NEAR(at.Y, 100, 1e-4) << i;
    }
}

TEST(SliderFingerTest, LeftLostAndResetFingers)
{
    Widget_Slider slider(1, Vector2(200, 100), Vector2(200, 20));
    slider.mMaximum = 10.0f;
    slider.mStep = 1.0f;
    slider.setHandleSize(Vector2(20, 20));
    Ostra::FingerInfo finger;
    finger.position = Vector2(200, 100);
    EXPECT_TRUE(slider.releaseFingerLeft(0, &finger));  // nothing held: let it go
    ASSERT_TRUE(slider.acceptNewFingerDown(0, &finger));
    EXPECT_FLOAT_EQ(slider.getPosition(), 0.5f);
    // A held finger that leaves keeps dragging the handle.
    finger.position = Vector2(245, 140);
    EXPECT_FALSE(slider.releaseFingerLeft(0, &finger));
    EXPECT_FLOAT_EQ(slider.getPosition(), 0.75f);
    EXPECT_EQ(slider.getFinger(), &finger);
    slider.notifyFingerLost(0, &finger);
    EXPECT_EQ(slider.getFinger(), nullptr);
    EXPECT_TRUE(slider.releaseFingerLeft(0, &finger));
    ASSERT_TRUE(slider.acceptNewFingerDown(0, &finger));
    slider.reset();
    EXPECT_EQ(slider.getFinger(), nullptr);
}

// --- slide wheel ---------------------------------------------------------------

class SlideWheelTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mWheel = new Widget_SlideWheel(6, Vector2(100, 150), Vector2(60, 200));
        mManager.addWidget(mWheel, 0);
    }

    Widget_SlideWheel* mWheel = nullptr;
};

TEST_F(SlideWheelTest, DragMeasuresSpeedAndReleaseCoasts)
{
    run({fingerDown(0, 100, 100), managerUpdate()});
    EXPECT_EQ(mLog.reports.size(), 1u);  // held: reports every update, speed 0 so far
    run({fingerMove(0, 103, 110), managerUpdate()});
    EXPECT_FLOAT_EQ(mWheel->getLastMove(), 10.0f);  // only the move along the height counts
    EXPECT_FLOAT_EQ(mWheel->mSpeed, 400.0f);         // 0 + (10 / 0.02 - 0) x 0.8
    EXPECT_FLOAT_EQ(mLog.reports.back().floatValue1, 10.0f);
    EXPECT_FLOAT_EQ(mLog.reports.back().floatValue2, 400.0f);
    // Still: the speed falls toward 0 by the same smoothing.
    run({managerUpdate()});
    EXPECT_FLOAT_EQ(mWheel->mSpeed, 80.0f);
    run({fingerMove(0, 103, 120), managerUpdate(), fingerLift(0)});
    EXPECT_FLOAT_EQ(mWheel->mSpeed, 416.0f);
    size_t reports = mLog.reports.size();
    run({managerUpdate()});
    EXPECT_FLOAT_EQ(mWheel->mSpeed, 395.2f);
    EXPECT_FLOAT_EQ(mWheel->mPosition, 20.0f + 0.02f * 395.2f);
    run({managerUpdate()});
    EXPECT_FLOAT_EQ(mWheel->mSpeed, 375.44f);
    EXPECT_EQ(mLog.reports.size(), reports);  // coasting reports nothing
}

TEST_F(SlideWheelTest, FingerLeavingTurnsTheWheelOnceMoreAndIsLetGo)
{
    run({fingerDown(0, 100, 100), managerUpdate(), fingerMove(0, 100, 90), managerUpdate(),
         fingerMove(0, 300, 60), managerUpdate()});
    // -10, then -30 more as it leaves; free in that same update, it coasts
    // at the measured speed (-400) damped once.
    EXPECT_FLOAT_EQ(mWheel->mPosition, -40.0f - 0.02f * 380.0f);
    EXPECT_EQ(mWheel->getFinger(), nullptr);
    EXPECT_EQ(mLog.lines.back(), "focus 6 2");
}

TEST(SlideWheelFingerTest, SlidingOntoTheWheelTakesItAndOnlyTheHeldFingerIsLetGo)
{
    Widget_SlideWheel wheel(1, Vector2(100, 150), Vector2(60, 200));
    Ostra::FingerInfo first, second;
    first.previousPosition = Vector2(100, 100);
    first.position = Vector2(100, 110);
    ASSERT_TRUE(wheel.acceptNewFingerDown(0, &first));
    EXPECT_FALSE(wheel.releaseFingerMoved(0, &first));
    EXPECT_FLOAT_EQ(wheel.getLastMove(), 10.0f);
    EXPECT_FALSE(wheel.acceptNewFingerEntered(1, &second));  // one finger at a time
    EXPECT_FALSE(wheel.releaseFingerMoved(1, &second));
    wheel.releaseFingerUp(1, &second);
    wheel.notifyFingerLost(1, &second);
    EXPECT_EQ(wheel.getFinger(), &first);
    EXPECT_FLOAT_EQ(wheel.mPosition, 10.0f);
    wheel.notifyFingerLost(0, &first);
    EXPECT_EQ(wheel.getFinger(), nullptr);
    // A finger sliding on takes the free wheel; unlike a landing one it keeps
    // the last move measured.
    ASSERT_TRUE(wheel.acceptNewFingerEntered(1, &second));
    EXPECT_FLOAT_EQ(wheel.getLastMove(), 10.0f);
    wheel.reset();
    EXPECT_EQ(wheel.getFinger(), nullptr);
    ASSERT_TRUE(wheel.acceptNewFingerDown(0, &first));
    EXPECT_FLOAT_EQ(wheel.getLastMove(), 0.0f);

    // Turned a quarter (orientation 3), the wheel runs across the screen: a
    // move of 10 to the right turns it back by 10.
    wheel.setOrientation(Ostra::WO_LANDSCAPE_UP);
    first.previousPosition = Vector2(100, 100);
    first.position = Vector2(110, 103);
    wheel.releaseFingerStayed(0, &first);
    EXPECT_NEAR(wheel.getLastMove(), -10.0f, 1e-4);
}

TEST(SlideWheelBandsTest, BandsAreThinAtTheEdgesAndSpanTheHeight)
{
    Widget_SlideWheel wheel(1, Vector2(0, 0), Vector2(60, 160));
    float total = 0.0f;
    float previous = 0.0f;
    std::vector<float> heights;
    for (int g = 1; g <= Widget_SlideWheel::kBands; ++g) {
        float edge = wheel._bandEdge(g);
        heights.push_back(edge - previous);
        total += edge - previous;
        previous = edge;
    }
    EXPECT_NEAR(total, 160.0f, 1e-3);
    EXPECT_NEAR(heights[0], heights[15], 1e-3);  // symmetric
    EXPECT_LT(heights[0] * 5, heights[7]);        // thin at the edges, tall in the middle
}

// --- spinner -------------------------------------------------------------------

class SpinnerTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mSpinner = new Widget_Spinner(2, Vector2(200, 160), Vector2(100, 100));
        mManager.addWidget(mSpinner, 0);
    }

    // A point `r` from the centre, `degrees` clockwise on screen from +x.
    static Vector2 around(float r, float degrees)
    {
        float a = degrees * 0.0174532924f;
        return Vector2(200 + r * std::cos(a), 160 + r * std::sin(a));
    }

    Ostra::WidgetManager& manager() { return mManager; }
    Widget_Spinner* mSpinner = nullptr;
};

TEST_F(SpinnerTest, TurnFollowsTheFingerAroundTheCentre)
{
    struct Case {
        float to;    // degrees, from 0
        float turn;  // reported change
    } const cases[] = {
        {30, 30}, {-30, -30}, {150, 90}, {-120, -90},  // more than 90 in one update counts as 90
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.to);
        mSpinner->mAngle = 0.0f;
        Vector2 from = around(40, 0);
        Vector2 to = around(40, c.to);
        run({fingerDown(0, from.X, from.Y), managerUpdate(), fingerMove(0, to.X, to.Y), managerUpdate()});
        EXPECT_NEAR(mSpinner->mAngle, c.turn, 0.01);
        EXPECT_NEAR(mLog.reports.back().floatValue1, c.turn, 0.01);
        EXPECT_NEAR(mSpinner->mSpeed, c.turn / kDt, 1.0);
        run({fingerLift(0), managerUpdate()});
        EXPECT_EQ(mSpinner->getFinger(), nullptr);
    }
    // Free, it coasts with damping 0.95 per update and reports nothing.
    float speed = mSpinner->mSpeed;
    size_t reports = mLog.reports.size();
    run({managerUpdate()});
    EXPECT_FLOAT_EQ(mSpinner->mSpeed, speed * 0.95f);
    EXPECT_EQ(mLog.reports.size(), reports);
}

TEST_F(SpinnerTest, OnlyTheRoundFaceTakesFingers)
{
    run({fingerDown(0, 245, 205), managerUpdate(), fingerLift(0), managerUpdate()});  // corner of the square
    EXPECT_TRUE(mLog.take().empty());
    run({fingerDown(0, 400, 300), managerUpdate(), fingerMove(0, 220, 170), managerUpdate()});  // slid onto the face
    EXPECT_EQ(mLog.take(), std::vector<std::string>({"focus 2 1", "event 2 b=0 f1=0 f2=0 i1=0 i2=0"}));
}

TEST(SpinnerFingerTest, LeavingTurnsOnceMoreAndOnlyTheHeldFingerIsLetGo)
{
    Widget_Spinner spinner(1, Vector2(200, 160), Vector2(100, 100));
    Ostra::FingerInfo held, other;
    held.position = held.previousPosition = Vector2(240, 160);
    other.position = other.previousPosition = Vector2(200, 120);
    ASSERT_TRUE(spinner.acceptNewFingerDown(0, &held));
    EXPECT_FALSE(spinner.acceptNewFingerEntered(1, &other));
    spinner.releaseFingerUp(1, &other);
    EXPECT_TRUE(spinner.releaseFingerLeft(1, &other));
    EXPECT_EQ(spinner.getFinger(), &held);
    EXPECT_EQ(spinner.mAngle, 0.0f);
    held.position = Vector2(200 + 40 * std::cos(0.5235988f), 160 + 40 * std::sin(0.5235988f));
    EXPECT_TRUE(spinner.releaseFingerLeft(0, &held));
    EXPECT_NEAR(spinner.mAngle, 30.0f, 0.01);
    EXPECT_EQ(spinner.getFinger(), nullptr);
    ASSERT_TRUE(spinner.acceptNewFingerEntered(1, &other));
    spinner.notifyFingerLost(1, &other);
    EXPECT_EQ(spinner.getFinger(), nullptr);
}

}  // namespace

namespace {

// An update without time while a finger turns the wheel or the knob measures
// an infinite speed.
TEST_F(SpinnerTest, AnUpdateWithoutTimeMeasuresAnInfiniteSpeed)
{
    auto* wheel = new Widget_SlideWheel(6, Vector2(400, 150), Vector2(60, 200));
    manager().addWidget(wheel, 0);
    Vector2 from = around(40, 0);
    Vector2 to = around(40, 30);
    run({fingerDown(0, from.X, from.Y), managerUpdate(), fingerMove(0, to.X, to.Y)});
    updates(1, 0.0f);
    EXPECT_TRUE(std::isinf(mSpinner->mSpeed));
    run({fingerLift(0), managerUpdate()});

    run({fingerDown(1, 400, 100), managerUpdate(), fingerMove(1, 400, 110)});
    updates(1, 0.0f);
    EXPECT_TRUE(std::isinf(wheel->mSpeed));
}

}  // namespace
