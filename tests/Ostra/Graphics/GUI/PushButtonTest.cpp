// Push buttons and finger catchers driven by simulated fingers through a real
// widget manager, and the push button's caption fitting.
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "WidgetKindsTestSupport.h"

#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget_FingerCatcher;
using Ostra::Widget_PushButton;

namespace {

// One step of a finger script: 'd' down, 'm' move, 'l' lift (finger, x, y), 'u' manager update.
struct Step {
    char op;
    int finger;
    float x;
    float y;
};

// Only the op matters here: run reads neither the finger nor the position for an update.
const Step kUpdate = {'u', 0, 0, 0};
Step down(int finger, float x, float y) { return {'d', finger, x, y}; }
Step move(int finger, float x, float y) { return {'m', finger, x, y}; }
// A lift has no place of its own. run hands touchUp only the finger and a default vector, so a
// finger counts as lifted wherever its last down or move put it.
Step lift(int finger) { return {'l', finger, 0, 0}; }

class FingerScriptTest : public OstraTest::WidgetKindsTest {
protected:
    // Steps run strictly in order and time passes only at an update, so touches written between
    // two updates fall into the same frame. That is how the tap case gets its down and lift in
    // before the button sees any update.
    void run(std::vector<Step> const& steps)
    {
        for (Step const& step : steps) {
            switch (step.op) {
            case 'd': mManager.touchDown(step.finger, Vector2(step.x, step.y)); break;
            case 'm': mManager.touchMoved(step.finger, Vector2(step.x, step.y), Vector2()); break;
            case 'l': mManager.touchUp(step.finger, Vector2()); break;
            default: mManager.update(1.0f / 60.0f); break;
            }
        }
    }

    // The manager reports into the inherited mEvents, which as a base class member is constructed
    // before the manager and destroyed after it.
    Ostra::WidgetManager mManager{&mEvents, Vector2(480, 320)};
};

// The button's box is (50, 80)..(150, 120); (100, 100) is on it, (300, 300) off it.
struct ButtonCase {
    char const* name;
    bool reactOnDown;
    bool enabled;
    bool acceptEntering;
    std::vector<Step> steps;
    // Everything reported over the whole script, in order. The first number is the widget's id. In
    // these scripts a focus report ends in 0 when the finger is taken, 5 when it is lifted over
    // the button, 2 when it slides off and 1 when it comes back in.
    std::vector<std::string> reports;
};

TEST_F(FingerScriptTest, PushButtonReportsFollowTheFingers)
{
    // By default a click is one event with 1, sent after a lift over the button. With react on
    // down, the event with 1 follows the press and one with 0 ends it, by lift or by sliding off;
    // the second update while held adds nothing. A finger that slid off is taken back only if
    // entering fingers are accepted: otherwise the script ends at "focus 5 2" and the lift makes
    // no click. A disabled button still sends the focus reports but no events.
    const std::vector<ButtonCase> cases = {
        {"press and lift over it", false, true, false,
         {down(0, 100, 100), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "focus 5 5", "event 5 1 0 0"}},
        {"tap inside one frame", false, true, false,
         {down(0, 100, 100), lift(0), kUpdate},
         {"focus 5 0", "focus 5 5", "event 5 1 0 0"}},
        {"slide off, back and lift", false, true, false,
         {down(0, 100, 100), kUpdate, move(0, 300, 300), kUpdate, move(0, 100, 100), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "focus 5 2"}},
        {"slide off and back with entering fingers", false, true, true,
         {down(0, 100, 100), kUpdate, move(0, 300, 300), kUpdate, move(0, 100, 100), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "focus 5 2", "focus 5 1", "focus 5 5", "event 5 1 0 0"}},
        {"react on down: down, then lift", true, true, false,
         {down(0, 100, 100), kUpdate, kUpdate, lift(0), kUpdate},
         {"focus 5 0", "event 5 1 0 0", "focus 5 5", "event 5 0 0 0"}},
        {"react on down: slide off", true, true, false,
         {down(0, 100, 100), kUpdate, move(0, 300, 300), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "event 5 1 0 0", "focus 5 2", "event 5 0 0 0"}},
        {"disabled: holds the finger, reports nothing", false, false, false,
         {down(0, 100, 100), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "focus 5 5"}},
        {"disabled react on down: slide off reports nothing", true, false, false,
         {down(0, 100, 100), kUpdate, move(0, 300, 300), kUpdate, lift(0), kUpdate},
         {"focus 5 0", "focus 5 2"}},
    };
    for (ButtonCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // One manager serves all the cases, and each button has id 5, so the last case's button
        // has to go first.
        mManager.clearAndDestroyAllWidgets();
        auto* button = new Widget_PushButton(5, Vector2(100, 100), Vector2(100, 40));
        button->setReactOnDown(c.reactOnDown);
        button->setEnabled(c.enabled);
        button->setAcceptEnteringFingers(c.acceptEntering);
        mManager.addWidget(button, 0);
        // Drops whatever the setup reported, so that the comparison below sees the script's
        // reports alone.
        mEvents.take();
        run(c.steps);
        EXPECT_EQ(mEvents.take(), c.reports);
        // Every script ends with the finger lifted, so no case may leave a highlight or a tracked
        // finger (-1 means none) behind.
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(button->getTrackedFinger(), -1);
    }
}

TEST_F(FingerScriptTest, SecondFingerHighlightsAHeldButtonWithoutBeingTaken)
{
    mManager.mMultiTouch = true;
    auto* button = new Widget_PushButton(5, Vector2(100, 100), Vector2(100, 40));
    mManager.addWidget(button, 0);
    // Both fingers are on the box, yet only the first gives a focus report and stays the tracked
    // one.
    run({down(0, 100, 100), kUpdate, down(1, 110, 100), kUpdate});
    EXPECT_EQ(mEvents.take(), std::vector<std::string>({"focus 5 0"}));
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->getTrackedFinger(), 0);

    // The second finger was never taken: its lift reaches nobody. The first
    // one's lift over the button clicks it.
    run({lift(1), kUpdate, lift(0), kUpdate});
    EXPECT_EQ(mEvents.take(), std::vector<std::string>({"focus 5 5", "event 5 1 0 0"}));
}

TEST_F(FingerScriptTest, ResetDropsThePressInProgress)
{
    auto* button = new Widget_PushButton(5, Vector2(100, 100), Vector2(100, 40));
    mManager.addWidget(button, 0);
    run({down(0, 100, 100), kUpdate});
    mManager._clearFingers();
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->getTrackedFinger(), -1);
    // Reports made by the clearing itself are not judged here. What counts is that the next update
    // sends no late click for the dropped press.
    mEvents.take();
    run({kUpdate});
    EXPECT_TRUE(mEvents.take().empty());
}

TEST_F(FingerScriptTest, FingerCatcherTracksCaughtAndLostFingers)
{
    mManager.mMultiTouch = true;
    // Covers the manager's whole 480 x 320 area, so a finger put down anywhere is caught.
    auto* catcher = new Widget_FingerCatcher(9, Vector2(240, 160), Vector2(480, 320));
    mManager.addWidget(catcher, 0);

    run({down(0, 10, 10), down(1, 200, 100), kUpdate});
    // The last two numbers of the event follow the caught and the lost fingers: 2 and 0 here, 1
    // and 1 after the lift below, 1 and 0 once the lost one is handled. One event comes with each
    // update.
    EXPECT_EQ(mEvents.take(), std::vector<std::string>({"focus 9 0", "focus 9 0", "event 9 0 2 0"}));
    ASSERT_EQ(catcher->mCaughtFingers.size(), 2u);
    EXPECT_EQ(catcher->mCaughtFingers[1].info->position, Vector2(200, 100));

    // Held fingers count their updates and leave their last place behind.
    run({move(1, 220, 120), kUpdate, kUpdate});
    // Three updates have run since the touch down, but the first, which followed the down
    // directly, is not counted.
    EXPECT_EQ(catcher->mCaughtFingers[1].updateCount, 2);
    run({lift(1), kUpdate});
    EXPECT_EQ(mEvents.take(), std::vector<std::string>({"event 9 0 2 0", "event 9 0 2 0", "focus 9 5",
                                                        "event 9 0 1 1"}));
    EXPECT_EQ(catcher->getLostFingerPosition(1), Vector2(220, 120));
    // A finger that was never lost also gives (0, 0), so the position alone does not tell whether
    // it is in the list.
    EXPECT_EQ(catcher->getLostFingerPosition(7), Vector2(0, 0));

    catcher->lostFingerHandled(1);
    catcher->lostFingerHandled(1);  // nothing left to remove
    run({kUpdate});
    EXPECT_EQ(mEvents.take(), std::vector<std::string>({"event 9 0 1 0"}));

    // A reset forgets the caught fingers but not the lost list.
    run({lift(0)});
    mEvents.take();
    // Finger 0 has just been lifted, so without this entry nothing would be caught and the check
    // after the reset would prove nothing.
    catcher->mCaughtFingers[3] = Widget_FingerCatcher::CaughtFingerInfo();
    catcher->reset();
    EXPECT_TRUE(catcher->mCaughtFingers.empty());
    // The one left is finger 0. No update ran after its lift, so the lift itself put it on the
    // list.
    EXPECT_EQ(catcher->mLostFingers.size(), 1u);
}

TEST_F(FingerScriptTest, FingerCatcherTakesEnteringFingersOnlyWhenAsked)
{
    // The box spans x 320 to 480, so (10, 10) is off it and (400, 100) on it: the finger can only
    // get in by moving.
    auto* catcher = new Widget_FingerCatcher(9, Vector2(400, 160), Vector2(160, 320));
    mManager.addWidget(catcher, 0);
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        catcher->mAcceptEnteringFingers = accept;
        run({down(0, 10, 10), kUpdate, move(0, 400, 100), kUpdate});
        EXPECT_EQ(catcher->mCaughtFingers.size(), accept ? 1u : 0u);
        // The same catcher serves both passes, so the finger is lifted and the lost list emptied
        // before the next one.
        run({lift(0), kUpdate});
        catcher->mLostFingers.clear();
    }
}

class PushButtonTextTest : public OstraTest::WidgetKindsTest {};

TEST_F(PushButtonTextTest, CaptionShrinksToFitAndNeverGrows)
{
    loadBlockFont();
    struct Case {
        std::string caption;
        Vector2 size;
        float expected;
    };
    // Room is the size less 20 across and 5 down.
    const Case cases[] = {
        {std::string(16, 'A'), Vector2(100, 40), 0.5f},   // 160 wide in 80
        {std::string(5, 'A'), Vector2(100, 40), 1.0f},    // fits: stays 1
        {"A\nA\nA", Vector2(100, 40), 35.0f / 60.0f},     // 60 high in 35
        {std::string(4, 'A'), Vector2(40, 200), 0.5f},    // 40 wide in 20
        {"~~", Vector2(100, 20), 0.75f},                  // no glyphs, no width: 20 high in 15
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.caption);
        Widget_PushButton button(1, Vector2(0, 0), c.size);
        button.setFontPtr(&mFont);
        button.setText(c.caption);
        // Read straight after setText, with neither a manager nor an update involved.
        EXPECT_FLOAT_EQ(button.getTextScale(), c.expected);
    }

    // Scaling the button fits the caption again.
    Widget_PushButton button(1, Vector2(0, 0), Vector2(100, 40));
    button.setFontPtr(&mFont);
    button.setText(std::string(8, 'A'));
    // Eight letters are 80 wide, exactly the room of 100 less 20, so the caption is not shrunk
    // yet.
    EXPECT_FLOAT_EQ(button.getTextScale(), 1.0f);
    // The box becomes 50 x 20, but the margins of 20 and 5 are not scaled with it. That leaves 30
    // x 15 for a text of 80 x 20, and 30 / 80 is less than 15 / 20.
    button.setLocalScale(Vector2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(button.getTextScale(), 30.0f / 80.0f);
}

}  // namespace
