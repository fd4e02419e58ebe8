// The widget slide over real screens, widget managers and widgets on the
// screen manager's stack: the sweep, the staggered moves, which widgets take
// part, and the swap.
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Screens/Transition_WidgetSlide.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace Ostra;

struct WidgetSpec {
    int id;
    Vector2 position;
    WidgetType type;
};

// Layouts by screen name: 1 and 2 have two buttons each and 1 a group.
std::map<unsigned, std::vector<WidgetSpec>> const kLayouts = {
    {1,
     {{1, Vector2(100, 100), WT_PUSH_BUTTON},
      {2, Vector2(200, 400), WT_PUSH_BUTTON},
      {3, Vector2(160, 240), WT_GROUP}}},
    {2, {{1, Vector2(40, 40), WT_PUSH_BUTTON}, {2, Vector2(280, 440), WT_PUSH_BUTTON}}},
    {3, {{1, Vector2(300, 20), WT_PUSH_BUTTON}}},
};

// A screen that owns a widget manager holding the widgets of its layout.
class WidgetScreen : public GameScreen {
public:
    explicit WidgetScreen(unsigned name) : GameScreen(name), mManager(nullptr, ScreenCoord::sScreenSize)
    {
        for (WidgetSpec const& spec : kLayouts.at(name)) {
            mManager.addWidget(new Widget(spec.id, spec.type, spec.position, Vector2(20, 20), WO_PORTRAIT_UP, 0), 0);
        }
        mWidgetManager = &mManager;
    }
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}

private:
    WidgetManager mManager;
};

void makeWidgetScreen(void* data)
{
    auto* params = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
    params->screen = kLayouts.count(params->screenName) ? new WidgetScreen(params->screenName) : nullptr;
}

class TransitionWidgetSlideTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        ScreenManager::resetForTests();
        ScreenManager::addScreenLoader(makeCallback(&makeWidgetScreen), 50);
    }
    void TearDown() override
    {
        ScreenManager::resetForTests();
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Puts the screens on the stack, bottom first.
    static void stack(std::vector<unsigned> names)
    {
        for (unsigned name : names) {
            ScreenManager::pushScreen(name);
        }
        ScreenManager::commitScreenChanges();
        ScreenManager::update(0.0f);
    }

    // The widget `id` of the screen `name` on the stack (asserts it is there).
    static Widget* widget(unsigned name, int id)
    {
        GameScreen* screen = ScreenManager::getScreenWithName(name);
        EXPECT_NE(screen, nullptr);
        return screen ? screen->mWidgetManager->getWidget(id) : nullptr;
    }

    static Vector2 at(unsigned name, int id) { return widget(name, id)->getWorldPosition(); }

    // Queues "replace screen 1 by screen 2" behind a widget slide.
    static void swapBehindWidgetSlide(PropertyList const& properties)
    {
        ScreenManager::popScreen(true);
        ScreenManager::pushScreen(2);
        ScreenManager::commitScreenChanges(5, 1.0f, properties);
        ASSERT_TRUE(ScreenManager::isTransitioning());
    }

    // Frames of dt until the running transition has reported phase 2.
    static void framesUntilCovered(float dt)
    {
        for (int i = 0; i < 1000 && ScreenManager::mCurrentTransitionPhase != 2; ++i) {
            ScreenManager::update(dt);
        }
        ASSERT_EQ(ScreenManager::mCurrentTransitionPhase, 2u);
    }

    Vector2 mSavedSize;
    int mSeverity = 0;
};

void expectAt(Vector2 actual, Vector2 expected, char const* what)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-3) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-3) << what;
}

TEST_F(TransitionWidgetSlideTest, PositionsComeFromTheWidgetsBoxAndTheDirections)
{
    stack({1});
    struct Case {
        char const* key;
        Vector2 value;
        Vector2 start;
        Vector2 end;
    };
    // The widgets lie inside the screen, so the box is the screen: middle (160, 240), size (320, 480).
    const Case cases[] = {
        {nullptr, Vector2(), Vector2(160, 720), Vector2(160, -240)},  // old widgets leave downward
        {"slideDirection", Vector2(1, 0), Vector2(480, 240), Vector2(-160, 240)},
        {"startPos", Vector2(0, -1), Vector2(160, -240), Vector2(160, -240)},  // both directions
    };
    for (Case const& c : cases) {
        PropertyList properties;
        if (c.key) {
            properties.setValueForKey(c.key, Property(c.value));
        }
        Transition_Widget_Slide slide;
        slide.setup(1.0f, properties);
        expectAt(slide.getMiddle(), Vector2(160, 240), "middle");
        expectAt(slide.getStart(), c.start, "start");
        expectAt(slide.getEnd(), c.end, "end");
        expectAt(slide.getCurrent(), c.start, "current");
        EXPECT_EQ(slide.getSweepBox().Validity, 1);
        expectAt(slide.getSweepBox().Max - slide.getSweepBox().Min, Vector2(320, 480), "sweep box size");
        // The buttons are collected, not met yet; the group is never collected.
        EXPECT_EQ(slide.getWidgetTimers().size(), 2u);
        for (auto const& entry : slide.getWidgetTimers()) {
            EXPECT_EQ(entry.second, -1.0f);
            EXPECT_NE(entry.first->getWidgetType(), WT_GROUP);
        }
    }
}

// The sweep rises from below: the lower button starts its move first, and
// each move takes a quarter of the duration.
TEST_F(TransitionWidgetSlideTest, TheSweepMeetsTheLowerWidgetFirst)
{
    stack({1});
    Transition_Widget_Slide slide;
    slide.setup(1.0f, PropertyList());

    struct Step {
        unsigned phase;
        float aY;  // button 1, from y 100
        float bY;  // button 2, from y 400
    };
    const Step steps[] = {
        {1, 100, 640},  // 0.125: only the lower one met, half way (eased) down
        {1, 340, 880},  // 0.25: the lower one has left by the box height, the upper one starts
        {1, 580, 880},
        {1, 580, 880},  // 0.5: covered, reported on the next update
        {2, 580, 880},
    };
    for (Step const& s : steps) {
        EXPECT_EQ(slide.update(0.125f), s.phase);
        expectAt(at(1, 1), Vector2(100, s.aY), "button 1");
        expectAt(at(1, 2), Vector2(200, s.bY), "button 2");
        expectAt(at(1, 3), Vector2(160, 240), "the group never moves");
    }
    EXPECT_FALSE(slide.isIntro());
    EXPECT_EQ(slide.getWidgetTimers().size(), 2u) << "kept until the new widgets are collected";
}

TEST_F(TransitionWidgetSlideTest, NumScreensInStackTakesTheScreensBelowTheTop)
{
    stack({1, 3});
    const std::pair<int, size_t> cases[] = {{-1, 1}, {0, 1}, {1, 3}, {5, 3}};
    for (auto const& c : cases) {
        PropertyList properties;
        properties.setValueForKey(Transition::tk_numScreensInStack, Property(c.first));
        Transition_Widget_Slide slide;
        slide.setup(1.0f, properties);
        EXPECT_EQ(slide.getWidgetTimers().size(), c.second) << c.first;
        if (c.second == 3) {
            EXPECT_EQ(slide.getWidgetTimers().count(widget(1, 1)), 1u);
            EXPECT_EQ(slide.getWidgetTimers().count(widget(3, 1)), 1u);
        }
    }

    // Both screens' widgets leave.
    PropertyList properties;
    properties.setValueForKey(Transition::tk_numScreensInStack, Property(1));
    Transition_Widget_Slide slide;
    slide.setup(1.0f, properties);
    for (int i = 0; i < 4; ++i) {
        slide.update(0.125f);
    }
    expectAt(at(1, 1), Vector2(100, 580), "lower screen");
    expectAt(at(3, 1), Vector2(300, 500), "top screen");
    expectAt(at(1, 3), Vector2(160, 240), "group");
}

// The whole swap through the screen manager at 16 frames a second: the new
// buttons arrive from above, the one the sweep meets first (the lower one)
// first, and rest where their screen put them when the transition ends.
TEST_F(TransitionWidgetSlideTest, TheNewWidgetsArriveAfterTheSwapAndComeToRest)
{
    stack({1});
    swapBehindWidgetSlide(PropertyList());
    framesUntilCovered(0.0625f);
    ASSERT_EQ(ScreenManager::getScreenWithName(1), ScreenManager::peekTop()) << "not swapped yet";

    ScreenManager::update(0.0625f);  // swap; the new widgets jump out of sight above
    ASSERT_EQ(ScreenManager::peekTop()->mName, 2u);
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 3u);
    Vector2 upper = at(2, 1);
    Vector2 lower = at(2, 2);
    EXPECT_NEAR(upper.Y, 40.0f - 480.0f, 1e-3) << "not met yet";
    EXPECT_GT(lower.Y, 440.0f - 480.0f) << "met first, already moving";

    bool upperMoved = false;
    for (int i = 0; i < 100 && ScreenManager::isTransitioning(); ++i) {
        ScreenManager::update(0.0625f);
        EXPECT_GE(at(2, 1).Y, upper.Y) << "moves down only";
        EXPECT_LE(at(2, 1).Y, 40.0f + 1e-3f);
        upperMoved = upperMoved || at(2, 1).Y > upper.Y;
        upper = at(2, 1);
    }
    EXPECT_TRUE(upperMoved);
    EXPECT_FALSE(ScreenManager::isTransitioning());
    expectAt(at(2, 1), Vector2(40, 40), "upper button home");
    expectAt(at(2, 2), Vector2(280, 440), "lower button home");
}

TEST_F(TransitionWidgetSlideTest, WithoutSlideInOrOutTheWidgetsStayWhereTheyAre)
{
    stack({1});
    PropertyList properties;
    properties.setValueForKey(Transition::tk_widgetSlideIn, Property(0));
    properties.setValueForKey(Transition::tk_widgetSlideOut, Property(0));
    swapBehindWidgetSlide(properties);
    Transition_Widget_Slide* slide = dynamic_cast<Transition_Widget_Slide*>(ScreenManager::mTransitions[0]);
    ASSERT_NE(slide, nullptr);
    EXPECT_TRUE(slide->getWidgetTimers().empty());

    std::vector<unsigned> phases;
    for (int i = 0; i < 20 && ScreenManager::isTransitioning(); ++i) {
        ScreenManager::update(0.125f);
        phases.push_back(ScreenManager::mCurrentTransitionPhase);
        GameScreen* top = ScreenManager::peekTop();
        if (top->mName == 1) {
            expectAt(at(1, 1), Vector2(100, 100), "old button");
            expectAt(at(1, 2), Vector2(200, 400), "old button");
        } else {
            expectAt(at(2, 1), Vector2(40, 40), "new button");
            expectAt(at(2, 2), Vector2(280, 440), "new button");
        }
    }
    EXPECT_EQ(phases, (std::vector<unsigned>{1, 1, 1, 1, 2, 3, 3, 4}));
}

// Without stagger every move takes half the duration, and after the swap the
// sweep box starts as one screen from the end of the sweep: the new widgets
// that lie in it then set off together.
TEST_F(TransitionWidgetSlideTest, WithoutStaggerTheSweepBoxStartsPastTheEnd)
{
    stack({1});
    PropertyList properties;
    properties.setValueForKey(Transition::tk_slideStagger, Property(0));
    swapBehindWidgetSlide(properties);
    Transition_Widget_Slide* slide = dynamic_cast<Transition_Widget_Slide*>(ScreenManager::mTransitions[0]);
    ASSERT_NE(slide, nullptr);
    EXPECT_FALSE(slide->isStaggered());

    ScreenManager::update(0.0625f);
    ScreenManager::update(0.0625f);  // 0.125: the sweep has met the lower old button
    EXPECT_EQ(slide->getWidgetTimers().at(widget(1, 2)), 0.5f - 0.0625f);

    framesUntilCovered(0.0625f);
    ScreenManager::update(0.0625f);  // the swap
    ASSERT_EQ(slide->getWidgetTimers().size(), 2u);
    // The box ran from the end (160, -240) to one screen past it, and has moved
    // on by one step since.
    EXPECT_FLOAT_EQ(slide->getSweepBox().Min.X, 160.0f);
    EXPECT_FLOAT_EQ(slide->getSweepBox().Max.X, 480.0f);
    EXPECT_EQ(slide->getWidgetTimers().at(widget(2, 2)), 0.5f - 0.0625f) << "(280, -40) lies in the box";
    EXPECT_EQ(slide->getWidgetTimers().at(widget(2, 1)), -1.0f) << "(40, -440) does not";
}

TEST_F(TransitionWidgetSlideTest, TheEngineFactoryMakesTheWidgetSlideAsId5)
{
    std::unique_ptr<Transition> made(TransitionLoader::createTransition(5));
    EXPECT_NE(dynamic_cast<Transition_Widget_Slide*>(made.get()), nullptr);
}

}  // namespace
