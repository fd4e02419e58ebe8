// Toggles and timed buttons driven by simulated fingers through a real widget
// manager.
#include "Ostra/Graphics/GUI/Widget_TimedButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "FingerScriptSupport.h"

#include <cmath>
#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget_TimedButton;
using Ostra::Widget_Toggle;
using OstraTest::FingerStep;
using OstraTest::fingerDown;
using OstraTest::fingerLift;
using OstraTest::fingerMove;
using OstraTest::managerUpdate;

namespace {

typedef std::vector<std::string> Lines;

class ToggleTest : public OstraTest::FingerScriptTest {};

// The toggle's box is (80, 80)..(120, 120).
TEST_F(ToggleTest, FlipsOnLandingFingersAndReportsOnce)
{
    struct Case {
        char const* name;
        bool enabled;
        std::vector<FingerStep> steps;
        Lines reports;
        bool on;
    };
    // In the expected lines, focus code 0 comes when a finger lands on the toggle, 5 when it lifts
    // there and 2 when it slides off; b carries the state after the flip. Two quick taps go off,
    // on, off and still report b=0, so a report follows from having been flipped, not from ending
    // in a different state.
    const Case cases[] = {
        {"tap", true,
         {fingerDown(0, 100, 100), managerUpdate(), managerUpdate(), fingerLift(0), managerUpdate()},
         {"focus 7 0", "event 7 b=1 f1=0 f2=0 i1=0 i2=0", "focus 7 5"}, true},
        {"two quick taps between two updates: one report, final state", true,
         {fingerDown(0, 100, 100), fingerLift(0), fingerDown(1, 100, 100), fingerLift(1), managerUpdate()},
         {"focus 7 0", "focus 7 5", "focus 7 0", "focus 7 5", "event 7 b=0 f1=0 f2=0 i1=0 i2=0"}, false},
        {"disabled: refused, not flipped", false,
         {fingerDown(0, 100, 100), managerUpdate(), fingerLift(0), managerUpdate()}, {}, false},
        {"sliding on does not flip it", true,
         {fingerDown(0, 300, 300), managerUpdate(), fingerMove(0, 100, 100), managerUpdate(), fingerLift(0),
          managerUpdate()},
         {}, false},
        {"sliding off lets the finger go", true,
         {fingerDown(0, 100, 100), managerUpdate(), fingerMove(0, 300, 300), managerUpdate(), fingerLift(0),
          managerUpdate()},
         {"focus 7 0", "event 7 b=1 f1=0 f2=0 i1=0 i2=0", "focus 7 2"}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, and each adds a toggle with id 7 at the same place, so the
        // previous one has to go first.
        mManager.clearAndDestroyAllWidgets();
        auto* toggle = new Widget_Toggle(7, Vector2(100, 100), Vector2(40, 40));
        toggle->setEnabled(c.enabled);
        mManager.addWidget(toggle, 0);
        mLog.take();
        run(c.steps);
        EXPECT_EQ(mLog.take(), c.reports);
        EXPECT_EQ(toggle->mOn, c.on);
        // The scripts end with an update, which must have used up the pending change; a flag left
        // set would mean another report later.
        EXPECT_FALSE(toggle->isChanged());
    }
}

TEST_F(ToggleTest, StateWrittenByCodeReportsNothing)
{
    auto* toggle = new Widget_Toggle(7, Vector2(100, 100), Vector2(40, 40));
    mManager.addWidget(toggle, 0);
    toggle->mOn = true;
    updates(2);
    EXPECT_TRUE(mLog.take().empty());
    // A tap now turns it off.
    run({fingerDown(0, 100, 100), fingerLift(0), managerUpdate()});
    EXPECT_EQ(mLog.take(), Lines({"focus 7 0", "focus 7 5", "event 7 b=0 f1=0 f2=0 i1=0 i2=0"}));
}

// --- timed button --------------------------------------------------------------

class TimedButtonTest : public OstraTest::FingerScriptTest {
protected:
    void SetUp() override
    {
        FingerScriptTest::SetUp();
        mButton = new Widget_TimedButton(3, Vector2(100, 100), Vector2(40, 40));
        mButton->mFullTime = 4.0f;
        mManager.addWidget(mButton, 0);
    }

    // Runs no update, so the press stays pending and the caller decides when, and with what time
    // step, it is handled.
    void tap() { run({fingerDown(0, 100, 100), fingerLift(0)}); }

    Widget_TimedButton* mButton = nullptr;
};

TEST_F(TimedButtonTest, DisarmedRefusesAndUsedUpHoldsWithoutReporting)
{
    // Time is left on purpose, so the refusal can only come from the button being disarmed.
    mButton->mTimeLeft = 2.0f;
    tap();
    updates(2);
    EXPECT_EQ(mLog.take(), Lines());  // disarmed: the finger reached nobody
    EXPECT_FALSE(mButton->isRunning());

    mButton->setEnabled(true);
    // Armed but empty: the finger is taken, hence the focus lines, yet no countdown starts and the
    // button stays armed.
    mButton->mTimeLeft = 0.0f;
    tap();
    updates(2);
    EXPECT_EQ(mLog.take(), Lines({"focus 3 0", "focus 3 5"}));
    EXPECT_TRUE(mButton->isArmed());
    EXPECT_FALSE(mButton->isRunning());
}

TEST_F(TimedButtonTest, TapRunsThenPausesTheCountdown)
{
    mButton->setEnabled(true);
    mButton->mTimeLeft = 2.0f;
    tap();
    mLog.take();
    updates(3, 0.5f);
    ASSERT_EQ(mLog.reports.size(), 3u);
    // The tap is reported once; the timer reports every frame while it runs.
    EXPECT_TRUE(mLog.reports[0].boolValue);
    EXPECT_FALSE(mLog.reports[1].boolValue);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mLog.reports[i].intValue1, 1);
        // The update that reports the tap already counts down: 2.0 becomes 1.5, 1.0, 0.5, and the
        // fractions of the full time 4 are 0.375, 0.25, 0.125.
        EXPECT_FLOAT_EQ(mLog.reports[i].floatValue1, 1.5f - 0.5f * i);
        EXPECT_FLOAT_EQ(mLog.reports[i].floatValue2, (1.5f - 0.5f * i) / 4.0f);
    }
    // A second tap pauses: one report (pressed, not running), then silence.
    mLog.reports.clear();
    tap();
    updates(3, 0.25f);
    ASSERT_EQ(mLog.reports.size(), 1u);
    EXPECT_TRUE(mLog.reports[0].boolValue);
    EXPECT_EQ(mLog.reports[0].intValue1, 0);
    // The update that handles the pause still takes its step off, 0.5 - 0.25 = 0.25; the two after
    // it change nothing.
    EXPECT_FLOAT_EQ(mButton->mTimeLeft, 0.25f);
    EXPECT_TRUE(mButton->isArmed());
}

TEST_F(TimedButtonTest, RunningOutDisarmsWithALastReport)
{
    mButton->setEnabled(true);
    mButton->mTimeLeft = 0.3f;
    tap();
    updates(3, 0.2f);
    // 0.3 falls to 0.1, then the second step would pass zero and is held at exactly 0; the third
    // update reports nothing.
    ASSERT_EQ(mLog.reports.size(), 2u);
    EXPECT_EQ(mLog.reports[1].intValue1, 0);
    EXPECT_EQ(mLog.reports[1].floatValue1, 0.0f);
    EXPECT_EQ(mLog.reports[1].floatValue2, 0.0f);
    EXPECT_FALSE(mButton->isArmed());
    EXPECT_FALSE(mButton->isRunning());
    mLog.take();
    tap();
    updates(1);
    EXPECT_EQ(mLog.take(), Lines());  // further taps are refused
}

TEST_F(TimedButtonTest, DisarmingStopsSilentlyAndRearmingResumes)
{
    mButton->setEnabled(true);
    mButton->mTimeLeft = 2.0f;
    tap();
    updates(1, 0.5f);
    mButton->setEnabled(false);
    mLog.reports.clear();
    updates(3, 0.5f);
    EXPECT_TRUE(mLog.reports.empty());
    EXPECT_FLOAT_EQ(mButton->mTimeLeft, 1.5f);
    EXPECT_TRUE(mButton->isEnabled());  // the base's flag is not the button's

    mButton->setEnabled(true);
    // A tap switches between running and paused, so intValue1 of 1 below shows that disarming had
    // also stopped the countdown. It goes on from the kept 1.5 down to 1.0.
    tap();
    updates(1, 0.5f);
    ASSERT_EQ(mLog.reports.size(), 1u);
    EXPECT_EQ(mLog.reports[0].intValue1, 1);
    EXPECT_FLOAT_EQ(mLog.reports[0].floatValue1, 1.0f);
}

TEST_F(TimedButtonTest, BlinkCounterWrapsAfterFifteenAndResetForgetsATap)
{
    mButton->setEnabled(true);
    // Long enough that the countdown does not run out during the 17 updates.
    mButton->mTimeLeft = 100.0f;
    tap();
    std::vector<int> counters;
    for (int i = 0; i < 17; ++i) {
        updates(1);
        counters.push_back(mButton->getBlinkCounter());
    }
    // The counter goes up by one per update from 1, so index 14 is the fifteenth update; it cycles
    // through 0 to 15.
    EXPECT_EQ(counters[14], 15);
    EXPECT_EQ(counters[15], 0);
    EXPECT_EQ(counters[16], 1);

    // A pause tap that is forgotten (the manager clears its fingers) is never reported.
    tap();
    EXPECT_TRUE(mButton->isPressed());
    mManager._clearFingers();
    mLog.reports.clear();
    updates(1);
    // A running countdown would report on this update too, so the silence covers both the press
    // and the timer.
    EXPECT_TRUE(mLog.reports.empty());
}

TEST_F(TimedButtonTest, FullTimeOfZeroReportsAFractionThatIsNoNumber)
{
    mButton->mFullTime = 0.0f;
    mButton->setEnabled(true);
    mButton->mTimeLeft = 1.0f;
    tap();
    updates(1);
    ASSERT_EQ(mLog.reports.size(), 1u);
    // The fraction is time left over full time, and a positive float over 0 is infinity.
    EXPECT_TRUE(std::isinf(mLog.reports[0].floatValue2));
    // Running out: 0 over 0.
    updates(70);
    // The 70 updates must outlast the remaining time; otherwise the last report would still hold
    // infinity and the button would still be armed.
    EXPECT_TRUE(std::isnan(mLog.reports.back().floatValue2));
    EXPECT_FALSE(mButton->isArmed());
}

}  // namespace
