// The game's screen base: layouts read from a content folder (also when the
// read answers late), click sounds, finger routing, the jiggle over the real
// curve file, the shine cycle and the standard widget draw pass.
#include "game/screens/KSScreen.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "DeferredFileSource.h"
#include "TestSupport.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::KSScreen;

// Button 1 plain, 2 disabled, 3 reacting on finger-down; label 4; all 40 units
// square, centred on (50, 50), (150, 50), (250, 50) and (50, 150).
char const* const kProbeLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<Widgets>
  <Widget type="WT_PUSH_BUTTON" id="1" pos="0 0 50 50" size="0 0 40 40"/>
  <Widget type="WT_PUSH_BUTTON" id="2" pos="0 0 150 50" size="0 0 40 40" enabled="false"/>
  <Widget type="WT_PUSH_BUTTON" id="3" pos="0 0 250 50" size="0 0 40 40" reactOnDown="true"/>
  <Widget type="WT_LABEL" id="4" pos="0 0 50 150" size="0 0 40 40"/>
</Widgets>
)";

// A concrete KSScreen that records what the base class reports (load results, widget events, click
// sounds), so tests can compare whole vectors. It does not step the shine; the shine test calls
// updateShine itself.
class ProbeScreen : public KSScreen {
public:
    explicit ProbeScreen(std::string layout = "Probe", unsigned type = 600) : KSScreen(type), mLayout(layout) {}

    void enter() override { _buildUI(); }
    void exit() override {}
    // Widgets are updated before the jiggles. The second argument is ignored, so a test may step
    // the screen whether or not it is on top.
    void update(float dt, bool) override
    {
        mWidgetManager->update(dt);
        updateJiggles(dt);
    }
    void draw(int layer) override { _drawWidgetPass(layer); }

    void handleEvent(int widgetId, Widget::WidgetActionRet const& ret, Widget*) override
    {
        // Id and flag in one string, for example "1:true" for button 1.
        events.push_back(std::to_string(widgetId) + (ret.boolValue ? ":true" : ":false"));
    }

    void _buildUI() override { _loadLayout(mLayout); }
    void _finishedLoadingWidgets(void* data) override
    {
        // Recorded on failure too, so a test can tell "answered with false" from "not answered
        // yet", which leaves the vector empty.
        loadedFlags.push_back(layoutLoadedFlag(data));
        if (layoutLoadedFlag(data)) {
            // What a screen does with its layout, and only when it loaded.
            button1 = dynamic_cast<Widget_PushButton*>(mWidgetManager->getWidget(1));
        }
    }
    // Replaces the playing of the sound, so the tests see the group numbers the base class asks
    // for.
    void _playClickSound(int group) override { sounds.push_back(group); }

    // Unchecked cast: valid for ids 1 to 3 of the probe layout, not for label 4, and only once the
    // layout has loaded.
    Widget_PushButton* button(int id) { return static_cast<Widget_PushButton*>(mWidgetManager->getWidget(id)); }

    std::string mLayout;
    std::vector<bool> loadedFlags;
    std::vector<std::string> events;
    std::vector<int> sounds;
    Widget_PushButton* button1 = nullptr;
};

class KSScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The severity, the screen size and the three managers are process-wide state. The first
        // two are saved here and put back in TearDown, the managers are reset on both sides, so
        // one test's handlers, screens and cached curves do not reach the next. Logging is limited
        // to fatal messages because several tests load missing or unusable files on purpose.
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        mSavedSize = ScreenCoord::sScreenSize;
        // Set before a screen is constructed, since the widget manager takes its size from here;
        // the construction test checks for these 320 by 480 units.
        ScreenCoord::sScreenSize = Vector2(320, 480);
        ScreenManager::resetForTests();
        CurveManager::resetForTests();
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        // This is the path that layoutPath builds from the name "Probe", the default layout of
        // ProbeScreen.
        mDir.write("/Tarrow/Data/SN_Probe.xml", kProbeLayout);
    }

    void TearDown() override
    {
        ScreenManager::resetForTests();
        CurveManager::resetForTests();
        FileManager::resetForTests();
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The content tree as a second source (the jiggle curve lives there).
    void useContentTree()
    {
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 2);
    }

    // Steps the screen directly, not through ScreenManager, so most tests need no screen stack.
    static void frame(ProbeScreen& screen, float dt = 1.0f / 60.0f) { screen.update(dt, true); }

    OstraTest::TempDir mDir;
    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(KSScreenTest, ConstructionGivesAScreenSizedManagerAndIdleState)
{
    ProbeScreen screen("Probe", 517);
    EXPECT_EQ(screen.mName, 517u);
    ASSERT_NE(screen.mWidgetManager, nullptr);
    EXPECT_EQ(screen.mWidgetManager->getEventHandler(), &screen);
    EXPECT_EQ(screen.mWidgetManager->mScreenSize, Vector2(320, 480));
    EXPECT_FALSE(screen.mIsLeaving);
    EXPECT_TRUE(screen.mPoppable);
    EXPECT_TRUE(screen.mAllowUpdateBelow);
    EXPECT_EQ(screen.mShine, nullptr);
    EXPECT_EQ(screen.mShineState, 0);
    EXPECT_EQ(screen.mShineBaseScale, Vector2(0, 0));

    // The leaving flag is the engine's first flag, not a copy of it.
    screen.mIsLeaving = true;
    // Written through one name and read through the other: code that sets either flag affects
    // both.
    EXPECT_TRUE(screen.mExitRequested);
}

TEST_F(KSScreenTest, LayoutLoadsFromTheDataFolderAndReportsItsFlag)
{
    EXPECT_EQ(KSScreen::layoutPath("Settings"), "/Tarrow/Data/SN_Settings.xml");

    ProbeScreen screen;
    screen.enter();
    ASSERT_EQ(screen.loadedFlags, std::vector<bool>{true});
    EXPECT_TRUE(screen.mLayoutLoaded);
    ASSERT_NE(screen.button1, nullptr);
    EXPECT_NE(screen.mWidgetManager->getWidget(4), nullptr);

    // A missing layout reports false and the screen does nothing more.
    ProbeScreen missing("Nowhere");
    missing.enter();
    EXPECT_EQ(missing.loadedFlags, std::vector<bool>{false});
    EXPECT_FALSE(missing.mLayoutLoaded);
    EXPECT_EQ(missing.button1, nullptr);
    EXPECT_EQ(missing.mWidgetManager->getWidget(1), nullptr);
}

TEST_F(KSScreenTest, ScreenDeletedBeforeItsLayoutArrivesIsNotCalledBack)
{
    // Holds back the answers to reads until pumpAll, which makes the gap between request and
    // arrival something the test controls. It has to outlive its registration with the file
    // manager.
    OstraTest::DeferredFileSource late(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &late);

    auto screen = std::make_unique<ProbeScreen>();
    screen->enter();
    ASSERT_EQ(late.pending(), 1u);
    EXPECT_TRUE(screen->loadedFlags.empty());

    // A second load of the layout on its way is asked for; the widget loader
    // reads the file once.
    screen->enter();
    EXPECT_EQ(late.pending(), 1u);

    // Deleted while one read is pending. The answer that arrives in pumpAll must then not reach
    // the screen's callback.
    screen.reset();
    // The layout is applied to the orphaned manager, which then goes (ASan
    // reports a use after free or a leak otherwise).
    EXPECT_GE(late.pumpAll(), 1);
    // The source is a local object, gone before TearDown resets the file manager, so it has to be
    // taken out by hand.
    FileManager::getInstancePtr()->removeFileHandler(&late);

    // A late answer to a living screen arrives as usual.
    FileManager::getInstancePtr()->addFileHandler(0, &late);
    ProbeScreen living;
    // Same source, but the screen is alive when the answer comes, so the flag is recorded once and
    // is true.
    living.enter();
    late.pumpAll();
    EXPECT_EQ(living.loadedFlags, std::vector<bool>{true});
    FileManager::getInstancePtr()->removeFileHandler(&late);
}

TEST_F(KSScreenTest, WidgetEventsReachTheScreen)
{
    ProbeScreen screen;
    screen.enter();
    // A frame follows each touch because the screen's update is what runs the widget manager. A
    // press and a lift together give a single event.
    screen.touchDown(0, Vector2(50, 50));
    frame(screen);
    screen.touchUp(0, Vector2(50, 50));
    frame(screen);
    EXPECT_EQ(screen.events, std::vector<std::string>{"1:true"});

    // A lost touch is not passed on: the press stays pending, nothing reports.
    screen.events.clear();
    screen.touchDown(1, Vector2(50, 50));
    frame(screen);
    screen.touchLost(1);
    frame(screen);
    EXPECT_TRUE(screen.events.empty());
}

TEST_F(KSScreenTest, ClickSoundsOnlyForEnabledButtonsThatDoNotReactOnDown)
{
    // Each row is a press at down, a move to up and a lift there. Where sounds are expected, 140
    // belongs to the press and 141 to the release. Button 1 covers 30 to 70 on both axes, so (52,
    // 50) is still inside it, while (200, 300) lies outside all four widgets.
    struct Case {
        char const* name;
        Vector2 down;
        Vector2 up;  // moved here before lifting
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"press and lift on the button", Vector2(50, 50), Vector2(52, 50), {140, 141}},
        {"slide off, then lift", Vector2(50, 50), Vector2(200, 300), {140, 141}},
        {"disabled button", Vector2(150, 50), Vector2(150, 50), {}},
        {"react-on-down button", Vector2(250, 50), Vector2(250, 50), {}},
        {"label", Vector2(50, 150), Vector2(50, 150), {}},
    };
    for (Case const& c : cases) {
        // A new screen for each row, so the recorded sounds start empty and no finger is left
        // over.
        ProbeScreen screen;
        screen.enter();
        screen.touchDown(0, c.down);
        frame(screen);
        screen.touchMoved(0, c.up, c.down);
        frame(screen);
        // Taken after the move and before the lift, to tell a release sound caused by leaving the
        // button from one caused by lifting the finger.
        std::vector<int> const beforeLift = screen.sounds;
        screen.touchUp(0, c.up);
        frame(screen);
        EXPECT_EQ(screen.sounds, c.sounds) << c.name;
        if (std::string(c.name) == "slide off, then lift") {
            // The release sound came when the finger left, not on the lift.
            EXPECT_EQ(beforeLift, c.sounds) << c.name;
        }
    }
}

TEST_F(KSScreenTest, FingerHeldWhenAScreenIsPushedOverLeavesNoPressedButton)
{
    ProbeScreen* lower = nullptr;
    // The unary plus turns the captureless lambda into a plain function pointer for makeCallback.
    // The requested name is passed on, so 600 and 601 become two distinct screens with the same
    // layout.
    auto loader = makeCallback(+[](void* data) {
        auto* request = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
        request->screen = new ProbeScreen("Probe", request->screenName);
    });
    ScreenManager::addScreenLoader(loader, 1);
    ScreenManager::pushScreen(600);
    ScreenManager::commitScreenChanges();
    // A push is queued first; the commit and an update of zero seconds put it into effect without
    // advancing any animation.
    ScreenManager::update(0.0f);
    lower = static_cast<ProbeScreen*>(ScreenManager::peekTop());
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(lower->mLayoutLoaded);

    lower->touchDown(0, Vector2(50, 50));
    frame(*lower);
    // Checked so that the later "not highlighted" shows a change and not a press that never took.
    ASSERT_TRUE(lower->button(1)->isHighlighted());

    ScreenManager::pushScreen(601);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    ASSERT_EQ(ScreenManager::getScreenCount(), 2);
    EXPECT_FALSE(lower->button(1)->isHighlighted());
    // -1 means that the button follows no finger. Clearing the highlight alone would not be
    // enough, as the finger's later lift could still count as a click.
    EXPECT_EQ(lower->button(1)->getTrackedFinger(), -1);

    // Back on top, the old finger's lift presses nothing.
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    ScreenManager::update(0.0f);
    lower->touchUp(0, Vector2(50, 50));
    frame(*lower);
    EXPECT_TRUE(lower->events.empty());
}

TEST_F(KSScreenTest, JiggleFollowsTheCurveAndEndsAtRest)
{
    useContentTree();
    ProbeScreen screen;
    screen.enter();
    // The ordinary file handler answers within the call, so the curve can be checked on the next
    // line. The deferred test further down covers a late answer.
    screen.requestJiggleCurve();
    ASSERT_NE(screen.mJiggleCurve.get(), nullptr) << KSScreen::kJiggleCurvePath;
    Curve const& curve = *screen.mJiggleCurve;

    // The curve: from 0 past 1, swinging round 1 ever less, resting on 1.
    EXPECT_FLOAT_EQ(curve.evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.evaluate(1.0f), 1.0f);
    std::vector<float> swings;  // |c - 1| at each turning point after the first rise
    float previous = curve.evaluate(0.0f);
    // Sign of the last step that was not flat. A product below zero means the direction turned,
    // and the sample before the turn is the extreme. After 1.18 and 1.20, a sample of 1.19 gives s
    // = -0.01 against slope = 0.02, so |1.20 - 1| = 0.2 is recorded.
    float slope = 1.0f;
    for (int i = 1; i <= 1000; ++i) {
        float const c = curve.evaluate(i / 1000.0f);
        float const s = c - previous;
        if (s * slope < 0.0f) {
            swings.push_back(std::fabs(previous - 1.0f));
        }
        // Flat stretches keep the old direction. Storing a zero here would make the next product
        // zero and miss a turn that follows a plateau.
        if (s != 0.0f) {
            slope = s;
        }
        previous = c;
    }
    ASSERT_GE(swings.size(), 3u);
    EXPECT_GT(swings.front(), 0.1f);
    for (size_t i = 1; i < swings.size(); ++i) {
        EXPECT_LT(swings[i], swings[i - 1]) << "swing " << i;
    }

    Widget* button = screen.mWidgetManager->getWidget(1);
    screen.startJiggle(1);
    float remaining = TC::JIGGLE_DURATION;
    float const dt = 0.05f;
    for (int step = 0; step < 9; ++step) {
        frame(screen, dt);
        remaining -= dt;
        // The timer counts down, so the curve is read at the elapsed share, 1 - remaining /
        // duration. What the curve lacks to 1 widens one axis and narrows the other by the same
        // amount: at a curve value of 1, v is 0 and both scales are 1.
        float const v = TC::JIGGLE_CURVE_FACTOR * (curve.evaluate(1.0f - remaining / TC::JIGGLE_DURATION) - 1.0f);
        EXPECT_NEAR(button->getLocalScale().X, 1.0f + v, 1e-4) << step;
        EXPECT_NEAR(button->getLocalScale().Y, 1.0f - v, 1e-4) << step;
    }
    // A new press restarts it from the squash.
    screen.startJiggle(1);
    // A frame of zero seconds applies the scale without moving the timer. The curve is 0 at its
    // start, so v is minus the factor; the expected 0.75 and 1.25 correspond to a factor of 0.25.
    frame(screen, 0.0f);
    EXPECT_NEAR(button->getLocalScale().X, 0.75f, 1e-4);
    EXPECT_NEAR(button->getLocalScale().Y, 1.25f, 1e-4);
    // A long frame ends it at rest.
    frame(screen, 1.0f);
    // Exact equality: the end must set the scale to 1, not leave it at the last curve value. The
    // timer's entry has to go as well.
    EXPECT_EQ(button->getLocalScale(), Vector2(1, 1));
    EXPECT_TRUE(screen.mJiggleTimers.empty());

    // A jiggle of a widget the layout lacks only runs out.
    screen.startJiggle(99);
    frame(screen, 1.0f);
    EXPECT_TRUE(screen.mJiggleTimers.empty());
}

TEST_F(KSScreenTest, WithoutTheCurveFileButtonsDoNotStaySquashed)
{
    // Two ways to have no curve: no file at all, then a file without keys. The order matters,
    // because the file written in the second round stays in the folder. The content tree is not
    // added here, as it would supply the real curve.
    for (char const* content : {"", "<Curve type=\"linear\"><Keys/></Curve>"}) {
        // Forgets the outcome of the previous round, so the path is looked up again after the file
        // has been written.
        CurveManager::resetForTests();
        if (*content) {
            mDir.write(KSScreen::kJiggleCurvePath, content);
        }
        ProbeScreen screen;
        screen.enter();
        // The curve is not requested beforehand; the jiggle has to cope with its absence while it
        // runs and still leave the button at scale 1 when its time is up.
        screen.startJiggle(1);
        frame(screen, 0.1f);
        EXPECT_EQ(screen.mJiggleCurve.get(), nullptr) << content;
        frame(screen, 1.0f);
        EXPECT_EQ(screen.mWidgetManager->getWidget(1)->getLocalScale(), Vector2(1, 1)) << content;
    }
}

TEST_F(KSScreenTest, ScreenDeletedBeforeItsCurveArrivesIsNotCalledBack)
{
    OstraTest::DeferredFileSource late(std::string(OSTRA_SOURCE_DIR) + "/Content");
    FileManager::getInstancePtr()->addFileHandler(0, &late);
    auto screen = std::make_unique<ProbeScreen>();
    screen->requestJiggleCurve();
    ASSERT_EQ(late.pending(), 1u);
    // Deleted while the curve read is pending. The answer still goes into the manager's cache, as
    // checked below, but must not be delivered to the screen that asked for it.
    screen.reset();
    late.pumpAll();
    EXPECT_TRUE(CurveManager::getManager()->findCachedCurve(KSScreen::kJiggleCurvePath).get() != nullptr);
    FileManager::getInstancePtr()->removeFileHandler(&late);
}

TEST_F(KSScreenTest, ShineCyclesPauseThrobPauseAndRestsExactlyOnItsBaseScale)
{
    ProbeScreen screen;
    screen.enter();
    Widget* widget = screen.mWidgetManager->getWidget(1);
    // Different values for X and Y, neither of them 1, so swapped axes or a reset to (1, 1) would
    // show.
    screen.mShineBaseScale = Vector2(1.2f, 0.8f);
    widget->setLocalScale(screen.mShineBaseScale);
    // The cycle is entered by hand at state 2. The test then follows it through 3 and 4 to 1.
    screen.mShineState = 2;

    // dt = 0 changes nothing.
    screen.updateShine(0.0f, 1, true);
    EXPECT_EQ(screen.mShineState, 2);
    EXPECT_EQ(screen.mShineTimer, 0.0f);

    // While a transition runs nothing advances either.
    ScreenManager::mTransitions.push_back(new Transition());
    screen.updateShine(0.5f, 1, true);
    EXPECT_EQ(screen.mShineTimer, 0.0f);
    ScreenManager::resetForTests();

    float const dt = 0.07f;  // does not divide the second: the end is never met exactly
    // Shared by the three loops, with limits of 100, 200 and 300. A state that does not advance
    // then ends in a failed check instead of an endless loop.
    int guard = 0;
    while (screen.mShineState == 2 && ++guard < 100) {
        screen.updateShine(dt, 1, true);
    }
    ASSERT_EQ(screen.mShineState, 3);
    EXPECT_EQ(screen.mShineTimer, 0.0f);

    while (screen.mShineState == 3 && ++guard < 200) {
        screen.updateShine(dt, 1, true);
        // Asked again because the update may just have moved on to state 4, where the scale is
        // back at its base and the formula no longer holds.
        if (screen.mShineState == 3) {
            // Rebuilds the scale from the screen's own timer. At 0.25 the sine of 1.57 is about 1,
            // so throb is about 1.01 and X is about 1.2 * 1.01 = 1.212.
            float const throb = static_cast<float>(1.0 + 0.01 * std::sin(6.28 * double(screen.mShineTimer)));
            EXPECT_NEAR(widget->getLocalScale().X, 1.2f * throb, 1e-5);
            EXPECT_NEAR(widget->getLocalScale().Y, 0.8f * throb, 1e-5);
        }
    }
    ASSERT_EQ(screen.mShineState, 4);
    // Compared exactly, since a small error left over from the last throb would otherwise build up
    // from cycle to cycle.
    EXPECT_EQ(widget->getLocalScale(), screen.mShineBaseScale);

    while (screen.mShineState == 4 && ++guard < 300) {
        screen.updateShine(dt, 1, true);
    }
    EXPECT_EQ(screen.mShineState, 1);  // without a sprite it waits there

    // A widget id that names nothing skips the scale steps.
    screen.mShineState = 3;
    screen.updateShine(0.25f, 77, true);
    EXPECT_EQ(screen.mShineState, 3);
}

// --- drawing ----------------------------------------------------------------

class KSScreenDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(KSScreenDrawTest, StandardPassDrawsWidgetsWithYDownInLayersAboveZero)
{
    // Centred on (16, 16) and 32 units square, the label covers 0 to 32 on both axes and lies
    // against the corner.
    mDir.write("/Tarrow/Data/SN_Corner.xml", R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0 0 16 16" size="0 0 32 32" bgBlendColorRGBA="255 0 0 255"/>
</Widgets>)");
    ProbeScreen screen("Corner");
    screen.enter();
    ASSERT_TRUE(screen.mLayoutLoaded);

    // Layer 0 must leave the label out, so the sample inside it stays black. The same sample turns
    // red after the pass for layer 1.
    screen.draw(0);
    drawn();
    EXPECT_TRUE(near(pixel(8, 8), OstraTest::kBlack));

    screen.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(8, 8), OstraTest::kRed));     // top left: y grows downwards
    EXPECT_TRUE(near(pixel(48, 48), OstraTest::kBlack));
    // Shares its x with the red sample but lies below the label, so a picture that is flipped or
    // stretched vertically would be noticed.
    EXPECT_TRUE(near(pixel(8, 48), OstraTest::kBlack));
}

}  // namespace
