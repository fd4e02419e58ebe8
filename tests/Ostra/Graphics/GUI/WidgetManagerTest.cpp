// Drives a real WidgetManager with simulated fingers and probe widgets that log
// every question they are asked; the handler logs its reports into the same
// list, so the order of calls and reports is checked as one sequence.
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Ostra::FingerInfo;
using Ostra::FocusEvent;
using Ostra::Vector2;
using Ostra::Widget;
using Ostra::WidgetManager;

namespace {

// Probes and handler append to one sequence, and tests compare it whole, so a missing, extra or
// reordered entry fails the comparison.
typedef std::vector<std::string> Log;

// A widget whose answers are set by the test and whose calls are logged as
// "<id>.<operation>".
class Probe : public Widget {
public:
    // The log is borrowed and must outlive the probe's last call. Null is allowed: note() then
    // just returns the answer, which suits probes whose calls don't matter to the test.
    Probe(int id, Vector2 position, Vector2 size, Log* log)
        : Widget(id, Ostra::WT_PUSH_BUTTON, position, size, Ostra::WO_PORTRAIT_UP, 1), mLog(log)
    {
    }
    // Counts deletions across all probes, so a test can tell that a widget was really destroyed
    // and not merely unlinked. Tests compare differences, because earlier steps of the same test
    // may already have deleted some.
    ~Probe() override { ++sDeleted; }

    // The question is logged before the answer goes back to the manager, so "1.down" stands in the
    // log ahead of any "focus 1 0" that the answer causes. A refusal is logged too, which lets
    // tests see who was asked.
    bool acceptNewFingerDown(int, FingerInfo*) override { return note("down", acceptDown); }
    bool acceptNewFingerEntered(int, FingerInfo*) override { return note("entered", acceptEntered); }
    bool releaseFingerMoved(int, FingerInfo*) override { return note("moved", releaseMoved); }
    bool releaseFingerStayed(int, FingerInfo*) override { return note("stayed", releaseStayed); }
    bool releaseFingerLeft(int, FingerInfo*) override { return note("left", releaseLeft); }
    // There is no answer to give here or in notifyFingerLost, so the false passed to note() is
    // discarded.
    void releaseFingerUp(int, FingerInfo*) override { note("up", false); }
    void notifyFingerLost(int, FingerInfo*) override { note("lost", false); }
    void reset() override { ++resets; }
    void draw(Ostra::SpriteBatch*) override { ++draws; }

    // The hook runs even when reports is false, so a probe can write to the shared record without
    // causing an event. What it writes into ret is what the handler receives.
    bool update(float, WidgetActionRet& ret) override
    {
        ++updates;
        if (onUpdate) {
            onUpdate(ret);
        }
        return reports;
    }

    // With these defaults a probe refuses new fingers and keeps a held one while it stays or moves
    // inside, but lets go once the finger leaves. A test switches on just the answers it is about.
    bool acceptDown = false;
    bool acceptEntered = false;
    bool releaseMoved = false;
    bool releaseStayed = false;
    bool releaseLeft = true;
    bool reports = false;
    std::function<void(WidgetActionRet&)> onUpdate;
    int updates = 0;
    int draws = 0;
    int resets = 0;
    static int sDeleted;

private:
    // Entries begin with the widget's name, which for a probe is its id as text: id 1 asked about
    // a new finger gives "1.down".
    bool note(char const* what, bool answer)
    {
        if (mLog) {
            mLog->push_back(std::string(getName()) + "." + what);
        }
        return answer;
    }

    Log* mLog;
};

int Probe::sDeleted = 0;

// Logs reports as "focus <id> <event>" and "event <id>".
class Recorder : public Ostra::WidgetManagerEventHandler {
public:
    explicit Recorder(Log* log) : mLog(log) {}

    // The record is copied because the manager reuses one record for a whole pass; a stored
    // reference would show later widgets' values. The entry is logged before onEvent runs, so
    // anything the hook triggers comes after it.
    void handleEvent(int widgetId, Widget::WidgetActionRet const& ret, Widget* widget) override
    {
        mLog->push_back("event " + std::to_string(widgetId));
        rets.push_back(ret);
        if (onEvent) {
            onEvent(widget);
        }
    }

    // The event is logged as its number. In the expected logs 0 is a finger taken on touch down, 1
    // taken on entering, 2 released on leaving, 3 released while moving, 4 released while staying,
    // 5 lifted and 6 lost to another widget. Reordering the enumeration would therefore break
    // these tests.
    void handleFocus(Widget* widget, FocusEvent event) override
    {
        mLog->push_back("focus " + std::string(widget->getName()) + " " + std::to_string(int(event)));
        if (onFocus) {
            onFocus(widget, event);
        }
    }

    // Not emptied by take(); a test that looks at several passes has to clear it itself.
    std::vector<Widget::WidgetActionRet> rets;
    std::function<void(Widget*)> onEvent;
    std::function<void(Widget*, FocusEvent)> onFocus;

private:
    Log* mLog;
};

class WidgetManagerTest : public testing::Test {
protected:
    // The severity is global, so it is saved here and put back in TearDown. It is lowered to debug
    // because several tests search the captured text for messages. The deletion counter is static
    // and would otherwise carry over from the previous test.
    void SetUp() override
    {
        mSavedSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
        Probe::sDeleted = 0;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSavedSeverity; }

    // A probe centred at `centre`, 100 x 100 unless given, added with `priority`.
    Probe* add(int id, Vector2 centre, int priority, Vector2 size = Vector2(100, 100))
    {
        // The manager takes over the new probe, so tests delete one themselves only after
        // removeWidget has handed it back. The returned pointer is for setting answers and reading
        // counters.
        Probe* probe = new Probe(id, centre, size, &log);
        manager.addWidget(probe, priority);
        return probe;
    }

    // Runs `fn` with the standard error captured, so expected warnings stay quiet.
    template <typename F>
    std::string quietly(F&& fn)
    {
        // Returns the captured text, so the same helper serves tests that look for a message and
        // tests that require silence.
        return OstraTest::captureStderr(std::forward<F>(fn));
    }

    // Swapping leaves the log empty, so the next check sees just what happened since this one.
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }

    // Declaration order matters: the handler points at the log and the manager at the handler.
    // Members are destroyed in reverse, so the manager goes first, while everything it may still
    // refer to exists.
    Log log;
    Recorder handler{&log};
    WidgetManager manager{&handler, Vector2(480, 320)};
    int mSavedSeverity = 0;
};

}  // namespace

// --- widgets -----------------------------------------------------------------

TEST_F(WidgetManagerTest, AddFindRemoveAndDestroy)
{
    Probe* a = add(3, Vector2(50, 50), 0);
    Probe* b = add(9, Vector2(50, 50), 0);
    // Two widgets share id 3 on purpose: the look-up must find the newer one, and the older one
    // again once the newer is gone.
    Probe* twin = add(3, Vector2(50, 50), 0);
    EXPECT_EQ(manager.mHighestWidgetId, 9);
    EXPECT_EQ(a->getWidgetManager(), &manager);
    EXPECT_EQ(manager.getWidget(3), twin);  // the newest of one id
    EXPECT_EQ(manager.getWidget(9), b);
    EXPECT_EQ(manager.getWidget(4), nullptr);

    manager.removeWidget(twin);
    EXPECT_EQ(manager.getWidget(3), a);
    // Removing only unlinks the widget, so it has to be deleted by hand. This raises sDeleted
    // before deletedBefore is read below.
    delete twin;

    // Only direct children of the root are removed.
    Probe* nested = new Probe(20, Vector2(0, 0), Vector2(1, 1), nullptr);
    // Now a grandchild of the root, so removeWidget leaves it in place, while getWidget still
    // finds it because the look-up goes below the first level.
    b->addChild(nested);
    manager.removeWidget(nested);
    EXPECT_EQ(manager.getWidget(20), nested);

    int deletedBefore = Probe::sDeleted;
    manager.removeAndDestroyWidget(b);
    // Two deletions: the widget and the child nested in it. The final clear then deletes the one
    // widget left, a, which makes three.
    EXPECT_EQ(Probe::sDeleted, deletedBefore + 2);
    EXPECT_EQ(manager.getWidget(20), nullptr);

    manager.clearAndDestroyAllWidgets();
    EXPECT_EQ(manager.getSceneGraph().getRoot()->getFirstChild(), nullptr);
    EXPECT_EQ(Probe::sDeleted, deletedBefore + 3);
}

TEST_F(WidgetManagerTest, BoundingAreaCoversEveryWidget)
{
    // Without widgets the area is marked as not valid, so its corners mean nothing.
    EXPECT_EQ(manager.getBoundingArea().Validity, 0);
    add(1, Vector2(30, 20), 0, Vector2(40, 20));
    Ostra::AABB area = manager.getBoundingArea();
    EXPECT_EQ(area.Validity, 1);
    // The position is the centre: (30, 20) with size (40, 20) reaches 20 to each side and 10 up
    // and down, giving (10, 10) to (50, 30).
    EXPECT_EQ(area.Min, Vector2(10, 10));
    EXPECT_EQ(area.Max, Vector2(50, 30));
    Probe* hidden = add(2, Vector2(200, 100), 0, Vector2(10, 10));
    hidden->setVisible(false);
    // Hidden widgets count as well: centre (200, 100) plus half of 10 gives (205, 105).
    EXPECT_EQ(manager.getBoundingArea().Max, Vector2(205, 105));
}

// --- finger routing ----------------------------------------------------------

TEST_F(WidgetManagerTest, LowerPriorityNumberTakesANewFinger)
{
    Probe* low = add(1, Vector2(100, 100), 5);
    Probe* high = add(2, Vector2(120, 100), 10);
    low->acceptDown = high->acceptDown = true;
    // The finger lies in the overlap, as the boxes span x 50 to 150 and 70 to 170. The widget with
    // the larger number was added last, so a choice by age alone would pick the wrong one.
    manager.touchDown(0, Vector2(110, 100));
    EXPECT_TRUE(take().empty());  // nothing is routed before the update
    manager.update(0.016f);
    // The second widget is not even asked: the search ends at the first one that accepts.
    EXPECT_EQ(take(), (Log{"1.down", "focus 1 0"}));
    EXPECT_EQ(manager.getFingers().at(0)->focus, low);
    EXPECT_EQ(manager.getFingers().at(0)->state, FingerInfo::STATE_HELD);
}

TEST_F(WidgetManagerTest, EqualPrioritiesGoToTheNewestWidget)
{
    Probe* older = add(1, Vector2(100, 100), 5);
    Probe* newer = add(2, Vector2(120, 100), 5);
    older->acceptDown = newer->acceptDown = true;
    manager.touchDown(0, Vector2(110, 100));
    manager.update(0.016f);
    EXPECT_EQ(take(), (Log{"2.down", "focus 2 0"}));
}

TEST_F(WidgetManagerTest, RefusedCandidatesPassTheFingerOn)
{
    Probe* refuses = add(1, Vector2(100, 100), 1);
    Probe* accepts = add(2, Vector2(100, 100), 2);
    // Has the best priority and would accept, so its absence from the log shows that hidden
    // widgets are skipped before being asked.
    Probe* hidden = add(3, Vector2(100, 100), 0);
    accepts->acceptDown = true;
    hidden->acceptDown = true;
    hidden->setVisible(false);
    (void)refuses;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    EXPECT_EQ(take(), (Log{"1.down", "2.down", "focus 2 0"}));
    EXPECT_EQ(hidden->updates, 0);
}

TEST_F(WidgetManagerTest, QuickTapIsCompletedOnTouchUp)
{
    // Priorities are not consulted for a tap: the walk order decides.
    Probe* first = add(1, Vector2(100, 100), 0);
    Probe* newest = add(2, Vector2(100, 100), 50);
    first->acceptDown = newest->acceptDown = true;
    manager.touchDown(4, Vector2(100, 100));
    // No update ran, so the lift itself has to route the finger and then finish it. The lift
    // position lies outside both widgets, yet the tap still lands where the finger went down.
    quietly([&] { manager.touchUp(4, Vector2(999, 999)); });
    EXPECT_EQ(take(), (Log{"2.down", "focus 2 0", "2.up", "focus 2 5"}));
    EXPECT_TRUE(manager.getFingers().empty());
}

TEST_F(WidgetManagerTest, FingerOnEmptySpaceIsOfferedAgainOnlyWhenItMoves)
{
    Probe* target = add(1, Vector2(300, 100), 0);
    target->acceptDown = true;
    target->acceptEntered = true;
    manager.touchDown(0, Vector2(10, 10));
    manager.update(0.016f);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(manager.getFingers().at(0)->state, FingerInfo::STATE_HELD);

    // The finger hasn't moved since the last update, so no widget is asked again.
    manager.update(0.016f);
    EXPECT_TRUE(take().empty());

    manager.touchMoved(0, Vector2(300, 100), Vector2(10, 10));
    manager.update(0.016f);
    // Asked as entering and not as down, because an earlier update had already dealt with the
    // finger as a new one.
    EXPECT_EQ(take(), (Log{"1.entered", "focus 1 1"}));
    FingerInfo const* finger = manager.getFingers().at(0);
    // The update brings the previous position up to the current one and returns the state to held,
    // so the same move is not handled twice.
    EXPECT_EQ(finger->previousPosition, Vector2(300, 100));
    EXPECT_EQ(finger->state, FingerInfo::STATE_HELD);

    // A finger lifted after an update saw it reaches no widget but its holder.
    manager.touchDown(1, Vector2(10, 10));
    quietly([&] { manager.touchUp(0, Vector2()); });
    EXPECT_EQ(take(), (Log{"1.up", "focus 1 5"}));
}

TEST_F(WidgetManagerTest, AMoveBeforeTheFirstUpdateRoutesAsANewFinger)
{
    Probe* target = add(1, Vector2(300, 100), 0);
    target->acceptDown = true;
    manager.touchDown(0, Vector2(10, 10));
    manager.touchMoved(0, Vector2(300, 100), Vector2(10, 10));
    // A move changes the position but leaves the state at down until an update has seen the
    // finger. The target refuses entering fingers here, so routing it as moved would give a
    // different log.
    EXPECT_EQ(manager.getFingers().at(0)->state, FingerInfo::STATE_DOWN);
    manager.update(0.016f);
    EXPECT_EQ(take(), (Log{"1.down", "focus 1 0"}));
}

TEST_F(WidgetManagerTest, HeldFingerIsAskedToStayMoveOrLeave)
{
    struct Case {
        Vector2 moveTo;  // (0, 0): no move
        bool releases;
        Log expected;
    };
    // The probe covers 50 to 150 on both axes, so (110, 110) is a move inside and (400, 300) a
    // move out. In the fourth case the released finger is offered round again and the probe, which
    // refuses entering fingers, is asked once more.
    const Case cases[] = {
        {Vector2(0, 0), false, {"1.stayed"}},
        {Vector2(0, 0), true, {"1.stayed", "focus 1 4"}},
        {Vector2(110, 110), false, {"1.moved"}},
        {Vector2(110, 110), true, {"1.moved", "focus 1 3", "1.entered"}},  // offered again at once
        {Vector2(400, 300), true, {"1.left", "focus 1 2"}},
    };
    for (Case const& c : cases) {
        // Each case gets its own log, handler and manager, so no finger or focus carries over. The
        // log comes first because it must outlive the other two.
        Log local;
        Recorder recorder(&local);
        WidgetManager widgets(&recorder, Vector2(480, 320));
        Probe* probe = new Probe(1, Vector2(100, 100), Vector2(100, 100), &local);
        probe->acceptDown = true;
        probe->releaseStayed = probe->releaseMoved = c.releases;
        widgets.addWidget(probe, 0);
        widgets.touchDown(0, Vector2(100, 100));
        probe->releaseStayed = false;
        widgets.update(0.016f);
        probe->releaseStayed = c.releases;
        // Drops the entries from taking the finger, so the expected lists hold the second update
        // alone.
        local.clear();
        if (c.moveTo != Vector2(0, 0)) {
            widgets.touchMoved(0, c.moveTo, Vector2(100, 100));
        }
        widgets.update(0.016f);
        EXPECT_EQ(local, c.expected) << c.moveTo.X;
        EXPECT_EQ(widgets.getFingers().at(0)->focus, c.releases ? nullptr : probe);
    }
}

TEST_F(WidgetManagerTest, LowerPriorityNumberTakesOverAMovingFinger)
{
    Probe* holder = add(1, Vector2(100, 100), 10);
    Probe* equal = add(2, Vector2(200, 100), 10);
    Probe* taker = add(3, Vector2(300, 100), 5);
    holder->acceptDown = true;
    equal->acceptEntered = true;
    taker->acceptEntered = true;
    // Without this the holder would let go at the first move outside its box, and the test would
    // see a release instead of a takeover.
    holder->releaseLeft = false;  // keeps the finger wherever it goes
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    take();

    // Over a widget of the same priority nothing is taken over.
    manager.touchMoved(0, Vector2(200, 100), Vector2(100, 100));
    manager.update(0.016f);
    // The widget under the finger has the same priority as the holder and is not asked at all,
    // although it would accept.
    EXPECT_EQ(take(), (Log{"1.left"}));

    manager.touchMoved(0, Vector2(300, 100), Vector2(200, 100));
    manager.update(0.016f);
    // The taker is asked first, and the holder loses the finger only after it accepts. The
    // holder's loss is then reported before the taker's gain, and the holder is not asked whether
    // it wants to release.
    EXPECT_EQ(take(), (Log{"3.entered", "1.lost", "focus 1 6", "focus 3 1"}));
    EXPECT_EQ(manager.getFingers().at(0)->focus, taker);
}

TEST_F(WidgetManagerTest, AReleasedMovingFingerIsTakenInTheSameUpdate)
{
    Probe* holder = add(1, Vector2(100, 100), 0);
    Probe* next = add(2, Vector2(300, 100), 0);
    holder->acceptDown = true;
    next->acceptEntered = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    take();
    manager.touchMoved(0, Vector2(300, 100), Vector2(100, 100));
    manager.update(0.016f);
    // Priorities are equal, so this is no takeover: the holder releases first, and the freed
    // finger is offered round within the same pass. No update goes by in which a finger over a
    // willing widget has no holder.
    EXPECT_EQ(take(), (Log{"1.left", "focus 1 2", "2.entered", "focus 2 1"}));
}

TEST_F(WidgetManagerTest, SingleTouchIgnoresASecondFinger)
{
    Probe* probe = add(1, Vector2(100, 100), 0);
    probe->acceptDown = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.touchDown(1, Vector2(100, 100));
    // The second finger gets no record at all, which is why its later move and lift are reported
    // as unknown.
    EXPECT_EQ(manager.getFingers().size(), 1u);
    std::string err = quietly([&] { manager.touchMoved(1, Vector2(90, 90), Vector2()); });
    EXPECT_NE(err.find("touchMoved ERROR - moved finger not found in map! 1\n"), std::string::npos) << err;
    err = quietly([&] { manager.touchUp(1, Vector2()); });
    EXPECT_NE(err.find("touchUp WARNING - removed finger not found in map! [1]  fingerCount:1\n"),
              std::string::npos)
        << err;

    manager.mMultiTouch = true;
    manager.touchDown(1, Vector2(100, 100));
    // The first finger is still on record, so the same touch that was ignored before now makes
    // two.
    EXPECT_EQ(manager.getFingers().size(), 2u);
}

TEST_F(WidgetManagerTest, RepeatedFingerIdFinishesTheOldFinger)
{
    Probe* probe = add(1, Vector2(100, 100), 0);
    probe->acceptDown = true;
    manager.mMultiTouch = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    take();
    std::string err = quietly([&] { manager.touchDown(0, Vector2(400, 300)); });
    EXPECT_NE(err.find("new finger with same ID [0] as existing finger!"), std::string::npos) << err;
    // The old finger is finished as if it had been lifted, so its holder is not left waiting for
    // an end that would never come.
    EXPECT_EQ(take(), (Log{"1.up", "focus 1 5"}));
    ASSERT_EQ(manager.getFingers().size(), 1u);
    EXPECT_EQ(manager.getFingers().at(0)->position, Vector2(400, 300));
    // The new finger has its own record but no holder, as no update has routed it yet.
    EXPECT_EQ(manager.getFingers().at(0)->focus, nullptr);
}

TEST_F(WidgetManagerTest, DisabledManagerIgnoresTouchesAndUpdates)
{
    Probe* probe = add(1, Vector2(100, 100), 0);
    probe->acceptDown = true;
    manager.mEnabled = false;
    // The touch is dropped on arrival, so no record is left behind to be routed later.
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    EXPECT_TRUE(manager.getFingers().empty());
    EXPECT_EQ(probe->updates, 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WidgetManagerTest, FingerHeldBeforeDisablingKeepsItsRecordUntilLiftedWhileEnabled)
{
    Probe* probe = add(1, Vector2(100, 100), 0);
    probe->acceptDown = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    EXPECT_EQ(take(), (Log{"1.down", "focus 1 0"}));

    // Disabled: the move and the lift are dropped silently, the record stays.
    manager.mEnabled = false;
    std::string err = quietly([&] {
        manager.touchMoved(0, Vector2(110, 100), Vector2(100, 100));
        manager.touchUp(0, Vector2(110, 100));
    });
    // Even at debug severity nothing is written, unlike the error and warning that an unknown
    // finger causes.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(manager.getFingers().count(0), 1u);
    EXPECT_EQ(manager.getFingers().at(0)->focus, probe);
    // Still the old position: the move was dropped, not stored for later.
    EXPECT_EQ(manager.getFingers().at(0)->position, Vector2(100, 100));

    // Enabled again, its next lift finishes it.
    manager.mEnabled = true;
    quietly([&] { manager.touchUp(0, Vector2(100, 100)); });
    EXPECT_EQ(take(), (Log{"1.up", "focus 1 5"}));
    EXPECT_TRUE(manager.getFingers().empty());
}

// --- widget pass -------------------------------------------------------------

TEST_F(WidgetManagerTest, WidgetReportsShareOneRecordPerPass)
{
    Probe* first = add(1, Vector2(100, 100), 0);   // walked second
    Probe* second = add(2, Vector2(300, 100), 0);  // walked first
    Probe* hidden = add(3, Vector2(300, 100), 0);
    hidden->setVisible(false);
    // Would add "event 3" to the log if hidden widgets were updated.
    hidden->reports = true;
    second->reports = true;
    second->onUpdate = [](Widget::WidgetActionRet& ret) {
        ret.intValue1 = 42;
        ret.floatValue1 = 0.5f;
    };
    first->reports = true;
    // Sets one field and leaves the rest alone, so anything else in its report comes from the
    // widget walked before it.
    first->onUpdate = [](Widget::WidgetActionRet& ret) { ret.boolValue = true; };

    manager.update(0.016f);
    EXPECT_EQ(take(), (Log{"event 2", "event 1"}));
    ASSERT_EQ(handler.rets.size(), 2u);
    EXPECT_EQ(handler.rets[0].intValue1, 42);
    // This copy was taken before the other widget set the flag, so values flow from earlier to
    // later widgets in the walk and not back.
    EXPECT_FALSE(handler.rets[0].boolValue);
    EXPECT_EQ(handler.rets[1].intValue1, 42);  // still there from the earlier widget
    EXPECT_TRUE(handler.rets[1].boolValue);
    EXPECT_FLOAT_EQ(handler.rets[1].floatValue1, 0.5f);

    // The next pass starts from a cleared record.
    handler.rets.clear();
    second->reports = false;
    second->onUpdate = nullptr;
    manager.update(0.016f);
    ASSERT_EQ(handler.rets.size(), 1u);
    // The widget that wrote 42 is silent this time; a value left over from the last pass would
    // show up here.
    EXPECT_EQ(handler.rets[0].intValue1, 0);
}

TEST_F(WidgetManagerTest, FocusReportsPrecedeEvents)
{
    Probe* probe = add(1, Vector2(100, 100), 0);
    probe->acceptDown = true;
    probe->reports = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    // Within one update fingers are routed before widgets are updated, so a widget already holds
    // its finger when its own update runs.
    EXPECT_EQ(take(), (Log{"1.down", "focus 1 0", "event 1"}));
}

// --- clearing and destroying while fingers are down --------------------------

TEST_F(WidgetManagerTest, ClearFingersTellsHoldersAndResetsEveryWidget)
{
    Probe* holder = add(1, Vector2(100, 100), 0);
    Probe* other = add(2, Vector2(300, 100), 0);
    other->setVisible(false);
    holder->acceptDown = true;
    manager.mMultiTouch = true;
    manager.touchDown(0, Vector2(100, 100));
    // Lies on no widget, so clearing has nobody to tell about it, and the log below has a single
    // entry.
    manager.touchDown(1, Vector2(10, 10));
    manager.update(0.016f);
    take();
    std::string err = quietly([&] { manager._clearFingers(); });
    EXPECT_NE(err.find("_clearFingers()\n"), std::string::npos);
    EXPECT_NE(err.find("  finger [0]["), std::string::npos);
    EXPECT_EQ(take(), (Log{"1.lost"}));  // no focus reports
    EXPECT_TRUE(manager.getFingers().empty());
    EXPECT_EQ(holder->resets, 1);
    // The reset reaches hidden widgets too, so none keeps an old pressed state for when it is
    // shown again.
    EXPECT_EQ(other->resets, 1);
}

TEST_F(WidgetManagerTest, DestroyedHolderIsDroppedFromItsFinger)
{
    Probe* holder = add(1, Vector2(100, 100), 0);
    holder->acceptDown = true;
    manager.touchDown(0, Vector2(100, 100));
    manager.update(0.016f);
    take();
    manager.removeAndDestroyWidget(holder);
    // The record survives, since the finger is still down, but its pointer must be cleared.
    // Otherwise the move and lift below would call into a deleted widget.
    EXPECT_EQ(manager.getFingers().at(0)->focus, nullptr);
    manager.touchMoved(0, Vector2(110, 100), Vector2());
    manager.update(0.016f);
    quietly([&] { manager.touchUp(0, Vector2()); });
    EXPECT_TRUE(take().empty());
}

TEST_F(WidgetManagerTest, NoHandlerMeansNoReports)
{
    WidgetManager silent(nullptr, Vector2(480, 320));
    Probe* probe = new Probe(1, Vector2(100, 100), Vector2(100, 100), nullptr);
    probe->acceptDown = true;
    // Together with acceptDown this takes the manager through both kinds of report, focus and
    // event, with a null handler.
    probe->reports = true;
    silent.addWidget(probe, 0);
    silent.touchDown(0, Vector2(100, 100));
    silent.update(0.016f);
    EXPECT_EQ(silent.getFingers().at(0)->focus, probe);
    quietly([&] { silent.touchUp(0, Vector2()); });
    // Lifting the finger runs no widget pass, so the count stays at the one update.
    EXPECT_EQ(probe->updates, 1);
}

// --- customize mode ----------------------------------------------------------

TEST_F(WidgetManagerTest, SnapWidgetToEdges)
{
    Probe* probe = add(1, Vector2(200, 200), 0, Vector2(100, 40));
    Ostra::AABB screen(Vector2(0, 0), Vector2(480, 320));
    struct Case {
        float targetX;
        int centerSnap;
        float expectedX;
    };
    // The probe is 100 wide, so 54 puts its left edge 4 from the screen's left and 426 its right
    // edge 4 from the right. At 40 the left edge is at -10, too far out to snap, and the value
    // stays. Targets beyond the screen are clamped: -10 to 0 and 500 to 480. With centre snap the
    // centre itself goes to the edge, as 10 does to 0.
    const Case cases[] = {
        {60, 0, 54},     {41.5f, 0, 54}, {40, 0, 40},   {-10, 0, 0},    {430, 0, 426},
        {500, 0, 480},   {10, 1, 0},     {470, 1, 480}, {240, 0, 240},
    };
    for (Case const& c : cases) {
        probe->setCenterSnap(c.centerSnap);
        Vector2 snapped = manager._snapWidget(probe, Vector2(c.targetX, 160), screen);
        EXPECT_FLOAT_EQ(snapped.X, c.expectedX) << c.targetX << " snap " << c.centerSnap;
        EXPECT_FLOAT_EQ(snapped.Y, 160);
    }
}

TEST_F(WidgetManagerTest, CustomizeModeDragsWidgetsInsteadOfOperatingThem)
{
    Probe* probe = add(1, Vector2(200, 200), 0, Vector2(100, 40));
    probe->acceptDown = true;
    probe->reports = true;
    manager.mCustomizeMode = true;
    manager.touchDown(0, Vector2(210, 205));  // grab offset (10, 5)
    manager.update(0.016f);
    // Set by the grab alone, before the widget has moved.
    EXPECT_TRUE(manager.mLayoutChanged);
    EXPECT_EQ(manager.getFingers().at(0)->focus, probe);

    manager.touchMoved(0, Vector2(70, 105), Vector2());
    manager.update(0.016f);
    // Finger minus grab offset is (70 - 10, 105 - 5) = (60, 100), and 60 then snaps to 54.
    EXPECT_EQ(probe->getLocalPosition(), Vector2(54, 100));
    // Still moving in this mode, so it follows every frame.
    EXPECT_EQ(manager.getFingers().at(0)->state, FingerInfo::STATE_MOVED);
    manager.touchMoved(0, Vector2(250, 105), Vector2());
    manager.update(0.016f);
    // The offset from the first grab still holds: 250 - 10 = 240. Had it been taken again from the
    // snapped position it would be 16, and the widget would creep away from the finger.
    EXPECT_EQ(probe->getLocalPosition(), Vector2(240, 100));

    EXPECT_EQ(probe->updates, 0);
    // The probe accepts fingers and reports on update, so the empty log shows that neither path
    // runs in this mode.
    EXPECT_TRUE(take().empty());
}

// --- drawing -----------------------------------------------------------------

TEST_F(WidgetManagerTest, DrawingCullsOffscreenWidgetsAndFiltersLayers)
{
    Probe* onscreen = add(1, Vector2(100, 100), 0);
    // Its box spans x 650 to 750, wholly outside the 480 wide screen. The edge probe below spans
    // 480 to 580, and touching the border is enough to be drawn.
    Probe* offscreen = add(2, Vector2(700, 100), 0);
    Probe* edge = add(3, Vector2(530, 100), 0);  // its box touches the right edge
    Probe* hidden = add(4, Vector2(100, 100), 0);
    Probe* high = add(5, Vector2(100, 100), 0);
    hidden->setVisible(false);
    high->setLayer(6);
    Ostra::SpriteBatch batch;

    manager.drawAll(batch);
    EXPECT_EQ(onscreen->draws, 1);
    EXPECT_EQ(offscreen->draws, 0);
    EXPECT_EQ(edge->draws, 1);
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(high->draws, 1);

    struct Case {
        int first, last;
        int lowDraws, highDraws;
    };
    // A bound of -1 leaves that end open, and both bounds are inclusive. The low probe is on layer
    // 1 and the high one on 6, so 2 to 5 draws neither and 1 to 6 draws both.
    const Case cases[] = {{-1, -1, 1, 1}, {-1, 5, 1, 0}, {6, -1, 0, 1}, {2, 5, 0, 0}, {1, 6, 1, 1}};
    for (Case const& c : cases) {
        onscreen->draws = high->draws = 0;
        manager.drawLayerRange(batch, c.first, c.last);
        EXPECT_EQ(onscreen->draws, c.lowDraws) << c.first << ".." << c.last;
        EXPECT_EQ(high->draws, c.highDraws) << c.first << ".." << c.last;
    }

    // In customize mode movable widgets jiggle and are drawn wherever they are.
    manager.mCustomizeMode = true;
    // A fixed seed makes the sequence from rand() the same on every run.
    std::srand(7);
    offscreen->draws = 0;
    manager.drawAll(batch);
    EXPECT_EQ(offscreen->draws, 1);
    Vector2 jiggle = offscreen->getDrawOffset();
    // The jiggle moves a widget by at most one unit; the small excess allows for float rounding.
    EXPECT_LE(jiggle.length(), 1.0001f);
    offscreen->setCustomizable(false);
    manager.drawAll(batch);
    // A widget that can't be customized is culled as usual even in this mode, so the count stays
    // at 1.
    EXPECT_EQ(offscreen->draws, 1);
}
