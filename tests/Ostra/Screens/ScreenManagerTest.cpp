/*
 * Drives the static screen manager frame by frame and compares its effects with a journal of text
 * entries that probe screens, loaders and scripted transitions write. Pushes and pops are only
 * queued, and an update carries them out once the gate is open. A plain commit opens the gate at
 * once, while a commit with a transition waits until the cover is reported. As the manager's state
 * is static, the fixture resets it around each test and restores the globals it replaced. Tests
 * empty the journal after a step, so the next comparison sees only newer entries.
 */
#include "Ostra/Screens/ScreenManager.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Ostra;
using OstraTest::Journal;
using OstraTest::lambdaCallback;
using OstraTest::ProbeScreen;

// Screens are named by number. The plain enum converts to unsigned without a cast, so these can be
// passed directly as screen names and used as keys in the loader.
enum : unsigned { A = 0, B = 1, C = 2, D = 3 };
const unsigned kScripted = 7;  // the test factory's transition id

class ScreenManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        ScreenManager::resetForTests();
        // Copies the whole list before the test's factory is appended, so that TearDown() can drop
        // the addition by assigning the copy back.
        mSavedFactories = TransitionLoader::mTransitionFunctions;
        TransitionLoader::mTransitionFunctions.push_back(
            makeCallback(&mFactory, &OstraTest::ScriptedTransitionFactory::make));
        mSavedSize = ScreenCoord::sScreenSize;
        // A fixed size makes the scaled touch positions predictable: (0.5, 0.25) becomes (160,
        // 120).
        ScreenCoord::sScreenSize = Vector2(320, 480);
    }

    // Runs before the fixture's members are destroyed. The appended callback points at mFactory,
    // so the old list has to be back in place before that object goes away.
    void TearDown() override
    {
        ScreenManager::resetForTests();
        TransitionLoader::mTransitionFunctions = mSavedFactories;
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Registers the fixture's loader with priority 50. stack() calls this itself, so tests use it
    // directly only when they queue their own first pushes.
    void useLoader() { ScreenManager::addScreenLoader(mLoader.callback(), 50); }

    // Pushes the screens in one batch and carries them out; the journal is emptied.
    void stack(std::vector<unsigned> const& names)
    {
        useLoader();
        for (unsigned name : names) {
            ScreenManager::pushScreen(name);
        }
        ScreenManager::commitScreenChanges();
        // An update of zero seconds is enough to carry out the queue. It also closes the gate
        // again, so whatever a test queues after stack() waits for a new commit.
        ScreenManager::update(0.0f);
        take();
    }

    Journal take()
    {
        Journal out;
        // Swapping with an empty journal returns the entries and clears the member in one step, so
        // nothing is compared twice.
        out.swap(mJournal);
        return out;
    }

    // The journal without the screens' per-frame updates.
    Journal takeEvents()
    {
        Journal out;
        for (std::string const& entry : take()) {
            // Both "A.update 0.1" and "A.updateTop 0.1" contain the text and are dropped. Entries
            // of transitions, such as "T1.update 2", contain it too but are kept because of their
            // leading T.
            if (entry.find(".update") == std::string::npos || entry[0] == 'T') {
                out.push_back(entry);
            }
        }
        return out;
    }

    // Uses at(), so asking for a screen the loader has no entry for throws instead of quietly
    // adding a null one.
    ProbeScreen* screen(unsigned name) { return mLoader.made.at(name); }

    // Declared before the loader and the factory, which are built with it, so it is constructed
    // before them and destroyed after them.
    Journal mJournal;
    OstraTest::ProbeLoader mLoader{mJournal, {A, B, C, D}};
    OstraTest::ScriptedTransitionFactory mFactory{mJournal};
    std::vector<SharedPtr<Callback>> mSavedFactories;
    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(ScreenManagerTest, QueuedChangesWaitForTheGate)
{
    useLoader();
    PropertyList words;
    words.setValueForKey("word", Property("hello"));
    ScreenManager::pushScreen(A, words);
    EXPECT_EQ(ScreenManager::getScreenCount(), 0) << "a push is only queued";
    EXPECT_TRUE(take().empty());

    // The gate starts open: the first update carries the queue out before its
    // screen updates, and the new screen is updated as the top in that update.
    ScreenManager::update(0.5f);
    // The word reaches the screen through the property list given with the push. A screen pushed
    // without properties logs a dash in its place.
    EXPECT_EQ(take(), (Journal{"A.load hello", "A.enter", "A.updateTop 0.5"}));
    EXPECT_EQ(ScreenManager::mFlushMethod, 1u) << "a flush closes the gate";

    // Without a commit nothing happens, however many frames pass.
    ScreenManager::pushScreen(B);
    ScreenManager::update(0.5f);
    ScreenManager::update(0.5f);
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);
    take();

    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.25f);
    // The covered screen hears that it was stacked only after the new one has been entered, and
    // both are updated in the same frame, the top first.
    EXPECT_EQ(take(), (Journal{"B.load -", "B.enter", "A.stacked", "B.updateTop 0.25", "A.update 0.25"}));
    EXPECT_EQ(ScreenManager::peekTop(), screen(B));

    // beginScreenChanges holds with a non-zero method and opens with 0.
    ScreenManager::beginScreenChanges(3);
    // The pop stays queued behind the hold, so the count is still 2 after the next update and
    // drops to 1 only once method 0 has opened the gate.
    ScreenManager::popScreen(false);
    ScreenManager::update(0.0f);
    EXPECT_EQ(ScreenManager::getScreenCount(), 2);
    ScreenManager::beginScreenChanges(0);
    ScreenManager::update(0.0f);
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);
}

TEST_F(ScreenManagerTest, ABatchOfPushesShowsInOneUpdateAndRequestsFromEnterJoinIt)
{
    useLoader();
    // A made-up non-null value that is never dereferenced. It tells a hook that did not run apart
    // from one that saw an empty stack, which would give nullptr.
    GameScreen* topDuringEnter = reinterpret_cast<GameScreen*>(1);
    mLoader.onMake = [&](ProbeScreen* made) {
        if (made->mName == B) {
            made->onEnter = [&] {
                topDuringEnter = ScreenManager::peekTop();
                // This push is made while the queue is being carried out. It joins the end of that
                // same queue, so no second commit is needed.
                ScreenManager::pushScreen(C);
            };
        }
    };
    ScreenManager::pushScreen(A);
    ScreenManager::pushScreen(B);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(1.0f);

    // B is fully stacked before C is loaded, which shows that a push made inside enter() is
    // carried out after the current one and not nested within it.
    EXPECT_EQ(take(), (Journal{"A.load -", "A.enter", "B.load -", "B.enter", "A.stacked", "C.load -", "C.enter",
                               "B.stacked", "C.updateTop 1", "B.update 1", "A.update 1"}));
    EXPECT_EQ(topDuringEnter, screen(A)) << "enter() runs before the screen is on the stack";
    ASSERT_EQ(ScreenManager::getScreenCount(), 3);
    EXPECT_EQ(ScreenManager::getScreenAt(0), screen(A));
    EXPECT_EQ(ScreenManager::getScreenAt(2), screen(C));
    EXPECT_EQ(ScreenManager::getScreenAt(3), nullptr);
    EXPECT_EQ(ScreenManager::getScreenAt(-1), nullptr);
    EXPECT_EQ(ScreenManager::getScreenWithName(B), screen(B));
    EXPECT_EQ(ScreenManager::getScreenWithName(D), nullptr);
    EXPECT_TRUE(ScreenManager::mPrepList.empty());
}

TEST_F(ScreenManagerTest, PopAllThenPushReplacesTheStackInOneFlush)
{
    stack({A, B, C});
    ScreenManager::popAllScreens();
    ScreenManager::pushScreen(D);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    // Each pop is complete before the next one starts, so B and A hear that they regained the top
    // although they are popped right afterwards. D finds an empty stack, so there is no stacked
    // entry.
    EXPECT_EQ(takeEvents(), (Journal{"C.exit", "C.deleted", "B.regainedTop", "B.exit", "B.deleted", "A.regainedTop",
                                     "A.exit", "A.deleted", "D.load -", "D.enter"}));
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);

    // popAllScreens counts the stack as it is when asked: a push queued before
    // it is not among the screens it pops.
    ScreenManager::pushScreen(A);
    // Only D is on the stack at this point, so a single pop is queued behind the push. Carried out
    // in order, A is stacked on D and then popped, which leaves D.
    ScreenManager::popAllScreens();  // count 1
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    ASSERT_EQ(ScreenManager::getScreenCount(), 1);
    EXPECT_EQ(ScreenManager::peekTop()->mName, D);
}

TEST_F(ScreenManagerTest, PopsHonourPoppableUnlessForced)
{
    stack({A, B});
    // The flag is looked at when the pop is carried out, not when it is queued. An unforced pop
    // then leaves the screen in place, while a forced one ignores the flag.
    screen(B)->mPoppable = false;

    ScreenManager::popScreen(false);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    EXPECT_EQ(takeEvents(), (Journal{"B.regainedTop"})) << "a refused pop still reports the top regained";
    EXPECT_EQ(ScreenManager::getScreenCount(), 2);

    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    EXPECT_EQ(takeEvents(), (Journal{"B.exit", "B.deleted", "A.regainedTop"}));

    // More pops than screens: the extra ones do nothing.
    ScreenManager::popScreen(false);
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    EXPECT_EQ(takeEvents(), (Journal{"A.exit", "A.deleted"}));
    EXPECT_EQ(ScreenManager::peekTop(), nullptr);
}

TEST_F(ScreenManagerTest, UpdatesGoTopDownUntilBlockedAndDrawingGoesBottomUpPerLayer)
{
    stack({A, B, C});
    Journal& journal = mJournal;
    // The update callback receives a pointer to the frame's time. std::to_string() writes six
    // decimals, hence "pre 0.500000" next to the screens' own 0.5.
    ScreenManager::mPreUpdateCallback =
        lambdaCallback([&](void* dt) { journal.push_back("pre " + std::to_string(*static_cast<float*>(dt))); });
    ScreenManager::mPostUpdateCallback = lambdaCallback([&](void*) { journal.push_back("post"); });
    ScreenManager::mPreDrawCallback =
        lambdaCallback([&](void* data) { journal.push_back(data ? "preDraw data" : "preDraw"); });
    ScreenManager::mPostDrawCallback = lambdaCallback([&](void*) { journal.push_back("postDraw"); });

    // The flag shuts out the screens below, not the screen itself, so B is still updated and A is
    // not. The post callback runs even when the walk stops early.
    screen(B)->mAllowUpdateBelow = false;
    ScreenManager::update(0.5f);
    EXPECT_EQ(take(), (Journal{"pre 0.500000", "C.updateTop 0.5", "B.update 0.5", "post"}));

    screen(C)->mAllowUpdateBelow = false;
    ScreenManager::update(0.5f);
    EXPECT_EQ(take(), (Journal{"pre 0.500000", "C.updateTop 0.5", "post"}));

    // With two layers, layer 0 of every screen is drawn before layer 1 of any. A's second layer
    // therefore lies over C's first, although C is the top screen.
    ScreenManager::mLayerCount = 2;
    ScreenManager::draw(ScreenManager::DRAW_ALL);
    EXPECT_EQ(take(), (Journal{"preDraw", "A.draw0", "B.draw0", "C.draw0", "A.draw1", "B.draw1", "C.draw1",
                               "postDraw"}));
    ScreenManager::draw(ScreenManager::DRAW_SCREENS);
    // Three screens times two layers make six entries. With neither callback in the count, this
    // shows that the drawing parts can be asked for separately.
    EXPECT_EQ(take().size(), 6u) << "screens alone";
    ScreenManager::draw(ScreenManager::DRAW_POST_CALLBACK);
    EXPECT_EQ(take(), (Journal{"postDraw"}));
}

TEST_F(ScreenManagerTest, LoadersAreAskedByPriorityAndUnknownNamesAreSkipped)
{
    // A push made while no loader exists is dropped, not kept for later.
    ScreenManager::pushScreen(A);
    EXPECT_TRUE(ScreenManager::mPrepList.empty());

    // The tags tell the loaders apart in the journal. Lower priority numbers are asked first and
    // equal ones in the order they were added, which gives L, H, S although L is registered last.
    OstraTest::ProbeLoader low(mJournal, {A}, "L"), high(mJournal, {A, B}, "H"), same(mJournal, {B, C}, "S");
    // Kept in a variable because removal needs the same callback object that was added.
    SharedPtr<Callback> highCallback = high.callback();
    ScreenManager::addScreenLoader(highCallback, 50);
    ScreenManager::addScreenLoader(same.callback(), 50);
    ScreenManager::addScreenLoader(low.callback(), 10);

    ScreenManager::pushScreen(A);
    ScreenManager::pushScreen(B);
    ScreenManager::pushScreen(9);
    ScreenManager::pushScreen(C);
    // No commit is needed, since the gate is open from the start. The capture catches the error
    // for name 9, which passes the fixture's threshold as it is logged as an error.
    std::string log = OstraTest::captureStderr([] { ScreenManager::update(0.0f); });
    Journal events = takeEvents();
    EXPECT_EQ(events, (Journal{"loaderL 0", "A.load -", "A.enter",  // the first that makes one wins
                               "loaderL 1", "loaderH 1", "B.load -", "B.enter", "A.stacked",
                               "loaderL 9", "loaderH 9", "loaderS 9",  // nobody makes 9
                               "loaderL 2", "loaderH 2", "loaderS 2", "C.load -", "C.enter", "B.stacked"}));
    EXPECT_NE(log.find("ERROR loading screen with name [9], loader returned NULL."), std::string::npos) << log;
    EXPECT_EQ(ScreenManager::getScreenCount(), 3);

    // Removal takes that callback object's entry only.
    ScreenManager::removeScreenLoader(highCallback);
    ScreenManager::removeScreenLoader(highCallback);  // no longer there: nothing
    EXPECT_EQ(ScreenManager::mLoaderFunctions.size(), 2u);
    ScreenManager::pushScreen(B);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    // With the high loader gone, the request for B moves on to S, which makes another screen of
    // that name on top of the stack.
    EXPECT_EQ(takeEvents(), (Journal{"loaderL 1", "loaderS 1", "B.load -", "B.enter", "C.stacked"}));
}

TEST_F(ScreenManagerTest, ATransitionHidesTheBatchAndReportsEachPhaseOnce)
{
    stack({A, B});
    // One entry is used per update. The repeated 1 and 3 are there to show that screens are told
    // about a phase only when it changes, not each frame.
    mFactory.scripts[kScripted] = {1, 1, 2, 3, 3, 4};
    PropertyList properties;
    properties.setValueForKey(Transition::tk_pauseLength, Property(0.25f));
    ScreenManager::pushScreen(C);
    ScreenManager::commitScreenChanges(kScripted, 2.0f, properties);
    // The transition is set up during the commit itself, before any update, while the push of C is
    // still waiting.
    EXPECT_EQ(take(), (Journal{"T1.setup"}));
    ASSERT_TRUE(ScreenManager::isTransitioning());
    EXPECT_FLOAT_EQ(ScreenManager::mTransitions[0]->mPauseLength, 0.25f) << "set up with the caller's properties";
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 5u);

    std::vector<Journal> frames;
    // Six updates play the script and the seventh shows that nothing is left running afterwards.
    for (int i = 0; i < 7; ++i) {
        ScreenManager::update(1.0f / 60.0f);
        frames.push_back(takeEvents());
    }
    EXPECT_EQ(frames[0], (Journal{"T1.update 1", "B.phase1", "A.phase1"}));
    EXPECT_EQ(frames[1], (Journal{"T1.update 1"}));
    EXPECT_EQ(frames[2], (Journal{"T1.update 2", "B.phase2", "A.phase2"}));
    // Carried out in the update after the cover was reported, behind it.
    EXPECT_EQ(frames[3], (Journal{"C.load -", "C.enter", "B.stacked", "T1.update 3", "C.phase3", "B.phase3",
                                  "A.phase3"}));
    EXPECT_EQ(frames[4], (Journal{"T1.update 3"}));
    // Phase 4 is reported to the screens before the transition is deleted, so they hear about the
    // end while it still exists. C hears phases 3 and 4 only, because it was stacked after the
    // cover.
    EXPECT_EQ(frames[5], (Journal{"T1.update 4", "C.phase4", "B.phase4", "A.phase4", "T1.deleted"}));
    EXPECT_TRUE(frames[6].empty());
    EXPECT_FALSE(ScreenManager::isTransitioning());
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 4u);
}

TEST_F(ScreenManagerTest, TransitionsDrawAfterTheScreensLastOneFirst)
{
    stack({A});
    mFactory.scripts[kScripted] = {1};
    // The same id may be given twice and makes two separate transitions. Id 99 is skipped without
    // stopping the ids behind it.
    ScreenManager::commitScreenChanges(std::vector<unsigned>{kScripted, 99, kScripted}, 1.0f, PropertyList());
    EXPECT_EQ(ScreenManager::mTransitions.size(), 2u) << "an id nobody makes is skipped";
    take();
    ScreenManager::draw(ScreenManager::DRAW_ALL);
    // Drawing walks the transitions backwards, so the first in the list is painted last and ends
    // up in front. Updates run forwards, as the check below shows.
    EXPECT_EQ(take(), (Journal{"A.draw0", "T2.draw", "T1.draw"}));
    ScreenManager::update(0.0f);
    // Two transitions report phase 1 in this update, but the screen is told once.
    EXPECT_EQ(takeEvents(), (Journal{"T1.update 1", "T2.update 1", "A.phase1"}));
}

// A commit whose ids make no transition leaves the gate as it is: a closed
// gate keeps the batch until a plain commit opens it.
TEST_F(ScreenManagerTest, ACommitWhoseIdsMakeNoTransitionLeavesTheGateAsItIs)
{
    stack({A});
    ScreenManager::pushScreen(B);
    ScreenManager::commitScreenChanges(std::vector<unsigned>{98, 99}, 1.0f, PropertyList());
    EXPECT_FALSE(ScreenManager::isTransitioning());
    // The flush inside stack() closed the gate, so the value 1 is what the failed commit found and
    // left in place. B stays queued until the plain commit below.
    EXPECT_EQ(ScreenManager::mFlushMethod, 1u);
    for (int i = 0; i < 3; ++i) {
        ScreenManager::update(0.1f);
    }
    EXPECT_EQ(takeEvents(), Journal{});
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);

    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    EXPECT_EQ(takeEvents(), (Journal{"B.load -", "B.enter", "A.stacked"}));
}

// The update that reports 4 deletes every transition in the list, also one
// that a screen started while it heard the done notice.
TEST_F(ScreenManagerTest, TheDoneUpdateDeletesEveryTransitionInTheList)
{
    stack({A});
    // Reports the cover in the first update and the end in the second, so C is pushed at the start
    // of the very update that finishes the transition.
    mFactory.scripts[kScripted] = {2, 4};
    mFactory.scripts[8] = {1, 2, 4};
    bool chained = false;
    // The hook starts a second transition from inside the phase 4 notice. The flag makes sure that
    // only one is ever started.
    screen(A)->onPhase = [&](unsigned phase) {
        if (phase == 4 && !chained) {
            chained = true;
            ScreenManager::commitScreenChanges(8, 1.0f, PropertyList());
        }
    };
    ScreenManager::pushScreen(C);
    ScreenManager::commitScreenChanges(kScripted, 1.0f, PropertyList());
    ScreenManager::update(0.0f);
    ScreenManager::update(0.0f);
    // C hears phase 4 first as the new top screen, then A, whose hook sets up T2. Deletion runs
    // from the back of the list, so T2 goes before T1 without a single update, and its script is
    // never played.
    EXPECT_EQ(takeEvents(), (Journal{"T1.setup", "T1.update 2", "A.phase2", "C.load -", "C.enter", "A.stacked",
                                     "T1.update 4", "C.phase4", "A.phase4", "T2.setup", "T2.deleted",
                                     "T1.deleted"}));
    EXPECT_FALSE(ScreenManager::isTransitioning());
}

TEST_F(ScreenManagerTest, AHoldingTopScreenFreezesTransitionsUnlessForced)
{
    stack({A, B});
    mFactory.scripts[kScripted] = {1};
    ScreenManager::commitScreenChanges(kScripted, 1.0f, PropertyList());
    take();

    screen(B)->mHoldTransitions = true;
    ScreenManager::update(0.1f);
    // The screens are still updated in this frame, but takeEvents() leaves those entries out. An
    // empty journal therefore means that the transition itself did not move.
    EXPECT_EQ(takeEvents(), Journal{});
    screen(A)->mForceTransitions = true;  // only the top's flags count
    ScreenManager::update(0.1f);
    EXPECT_EQ(takeEvents(), Journal{});
    // Forcing wins over holding when the top screen has both flags set.
    screen(B)->mForceTransitions = true;
    ScreenManager::update(0.1f);
    EXPECT_EQ(takeEvents(), (Journal{"T1.update 1", "B.phase1", "A.phase1"}));
    screen(B)->mForceTransitions = false;
    screen(A)->mHoldTransitions = true;  // not the top: no effect
    screen(B)->mHoldTransitions = false;
    ScreenManager::update(0.1f);
    // The script has only one entry, which repeats, so the phase stays at 1 and the screens get no
    // second notice.
    EXPECT_EQ(takeEvents(), (Journal{"T1.update 1"}));
}

TEST_F(ScreenManagerTest, TouchesAreScaledAndTravelDownUntilConsumed)
{
    stack({A, B, C});
    // With neither C nor B consuming, the first touch travels all the way down to A. Later B is
    // made to consume, which ends the walk before A.
    screen(C)->mConsumes = false;
    screen(B)->mConsumes = false;

    ScreenManager::touchDown(1, Vector2(0.5f, 0.25f));
    EXPECT_EQ(take(), (Journal{"C.down 1(160,120)", "B.down 1(160,120)", "A.down 1(160,120)"}));
    screen(B)->mConsumes = true;
    ScreenManager::touchMoved(2, Vector2(1.0f, 1.0f), Vector2(0.0f, 0.5f));
    // The current and the previous position are both scaled: (1, 1) becomes (320, 480) and (0,
    // 0.5) becomes (0, 240).
    EXPECT_EQ(take(), (Journal{"C.moved 2(320,480)(0,240)", "B.moved 2(320,480)(0,240)"}));
    ScreenManager::touchUp(3, Vector2(0.25f, 0.5f));
    EXPECT_EQ(take(), (Journal{"C.up 3(80,240)", "B.up 3(80,240)"}));

    // The first responder sees every touch first, scaled, and may keep it.
    std::vector<ScreenManager::TouchResponderParameters> seen;
    ScreenManager::mTouchFirstResponderCallback = lambdaCallback([&](void* data) {
        auto* record = static_cast<ScreenManager::TouchResponderParameters*>(data);
        // The copy is taken before consumed is written, so the check further down sees the value
        // the manager passed in and not the one set here for finger 9.
        seen.push_back(*record);
        record->consumed = record->fingerID == 9;
    });
    ScreenManager::touchMoved(9, Vector2(0.5f, 0.5f), Vector2(0.25f, 0.25f));
    EXPECT_TRUE(take().empty()) << "consumed by the first responder";
    ScreenManager::touchUp(4, Vector2(0.0f, 0.0f));
    EXPECT_EQ(take(), (Journal{"C.up 4(0,0)", "B.up 4(0,0)"}));
    ASSERT_EQ(seen.size(), 2u);
    // The touch type is 0 for down, 1 for moved and 2 for up. An up has no earlier position, so
    // that field is zero.
    EXPECT_EQ(seen[0].touchType, 1);
    EXPECT_EQ(seen[0].position, Vector2(160, 240));
    EXPECT_EQ(seen[0].previousPosition, Vector2(80, 120));
    EXPECT_FALSE(seen[0].consumed) << "consumed starts false";
    EXPECT_EQ(seen[1].touchType, 2);
    EXPECT_EQ(seen[1].previousPosition, Vector2::Zero);

    // While a transition runs, touches reach the first responder only; the
    // accelerometer still reaches the screens (unscaled, until one consumes).
    mFactory.scripts[kScripted] = {1};
    ScreenManager::commitScreenChanges(kScripted, 1.0f, PropertyList());
    take();
    ScreenManager::touchDown(5, Vector2(0.5f, 0.5f));
    EXPECT_TRUE(take().empty());
    // The count rises from 2 to 3 although no screen was reached, so the first responder is asked
    // even while a transition runs.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].touchType, 0);
    ScreenManager::accelerometerChanged(0.5f, -1.0f, 2.0f);
    // The entry stops at B because the accelerometer follows the same consume flag as touches: C
    // lets it pass and B keeps it.
    EXPECT_EQ(take(), (Journal{"C.accel 0.5,-1,2", "B.accel 0.5,-1,2"}));
}

TEST_F(ScreenManagerTest, BackKeyGoesToTheTopScreenOnce)
{
    ScreenManager::mBackKeyPressed = true;
    ScreenManager::update(0.0f);  // empty stack: just consumed
    // The flag is cleared even with no screen to tell. Otherwise the key would be delivered late,
    // to whichever screen came next.
    EXPECT_FALSE(ScreenManager::mBackKeyPressed);

    stack({A, B});
    ScreenManager::mBackKeyPressed = true;
    ScreenManager::update(0.25f);
    ScreenManager::update(0.25f);
    // B gets the key before its own update in the first frame and not again in the second. A is
    // updated in both frames but never hears of the key.
    EXPECT_EQ(take(), (Journal{"B.back", "B.updateTop 0.25", "A.update 0.25", "B.updateTop 0.25", "A.update 0.25"}));
}

// A screen holding the only other handle to a texture and a sound: its pop
// must release them, which works only if the release calls come after the
// screen is deleted.
class HoldingScreen : public GameScreen {
public:
    HoldingScreen() : GameScreen(A) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}

    // Both handles are given up when the screen is destroyed, so until then they keep the texture
    // and the sound in use.
    SharedPtr<Texture> mTexture;
    SharedPtr<SoundEffectInstance> mSound;
};

TEST_F(ScreenManagerTest, PoppingAScreenReleasesWhatOnlyItUsed)
{
    OstraTest::TempDir dir;
    // The content does not matter for this test, only that a file is found under this path.
    dir.write("Audio/click.wav", "not decoded without an audio system");
    // The managers are singletons, so leftovers from another test could change the counts below.
    // The base path is added after the reset, which would otherwise discard it.
    FileManager::resetForTests();
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path() + "", 1);
    TextureManager::resetForTests();
    TextureManager* textures = TextureManager::getManager();
    SoundManager* sounds = SoundManager::getInstancePtr();

    // Captures local variables by reference, so this loader may only be called while the test body
    // is running, as the update below does.
    auto makeHolder = [&](void* data) {
        HoldingScreen* made = new HoldingScreen();
        made->mTexture = textures->getTexture("/T/sky.png", SharedPtr<Callback>(), FileManager::PP_NO_TAGS, true);
        // The sound is handed over through a callback and not as a return value. The screen
        // pointer is captured by value, and the screen takes its own handle to the instance.
        SharedPtr<Callback> keepSound = lambdaCallback([made](void* d) {
            made->mSound = static_cast<SoundManager::SoundFileInstanceLoadedParameters*>(d)->instance;
        });
        OstraTest::captureStderr([&] { sounds->getSoundFile("/Audio/click.wav", keepSound, PropertyList(), false); });
        static_cast<ScreenManager::ScreenLoaderParameters*>(data)->screen = made;
    };
    ScreenManager::addScreenLoader(lambdaCallback(makeHolder), 50);
    ScreenManager::pushScreen(A);
    ScreenManager::update(0.0f);
    ASSERT_EQ(ScreenManager::getScreenCount(), 1);
    // These checks make sure that both resources were really loaded. Without them, the empty
    // results after the pop would prove nothing.
    ASSERT_EQ(textures->getCacheCount(), 1u);
    ASSERT_EQ(sounds->getLooseSounds().size(), 1u);
    ASSERT_NE(sounds->getLooseSounds()[0].resource.get(), nullptr);

    ScreenManager::popScreen(false);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    EXPECT_EQ(ScreenManager::getScreenCount(), 0);
    EXPECT_EQ(textures->getCacheCount(), 0u);
    // The two managers let go differently: the texture leaves the cache altogether, while the
    // sound's entry stays in the list and only its resource becomes null.
    EXPECT_EQ(sounds->getLooseSounds()[0].resource.get(), nullptr);

    // The fixture resets only the screen manager's side, so the singletons used here have to be
    // cleared by the test itself before the next one runs.
    SoundManager::teardown();
    TextureManager::resetForTests();
    FileManager::resetForTests();
}

}  // namespace
