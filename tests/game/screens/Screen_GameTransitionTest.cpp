// The hand-over screen: three counted updates, the demo request on the
// third, the unload only once the demo's screens run, nothing counted while a
// transition runs, the way back to the menus when the demo never answers.
#include "game/screens/Screen_GameTransition.h"

#include "MenuScreenFixture.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"

#include <gtest/gtest.h>

namespace {

using namespace Ostra;
using Tarrow::Screen_GameTransition;

// The earlier game's first screen, as the demo pushes it.
class DemoMenu : public GameScreen {
public:
    DemoMenu() : GameScreen(3) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
};

// The shell's answer to the start request.
void answerStarted(bool started)
{
    Message answer(16, Screen_GameTransition::kDemoStartedMessage);
    answer.mProperties.setValueForKey("started", Property(started ? 1 : 0));
    BroadcastManager::getInstancePtr()->messageTx(answer);
}

// Stands for the shell and the demo bridge: asked to start (99), it replaces
// the stack with the demo's first screen and answers that it started.
class DemoStarter : public MessageReceiver {
public:
    DemoStarter() : MessageReceiver(16) {}
    bool messageRx(Message const& message) override
    {
        if (message.mID == 99 && answers) {
            ScreenManager::popAllScreens();
            ScreenManager::pushScreen(3);
            ScreenManager::commitScreenChanges();
            answerStarted(true);
        }
        return false;
    }
    bool answers = true;

    static void serve(void* data)
    {
        auto* parameters = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
        if (parameters->screenName == 3) {
            parameters->screen = new DemoMenu();
        }
    }
};

class GameTransitionTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuTest::MenuScreenTest::SetUp();
        ScreenManager::addScreenLoader(makeCallback(&DemoStarter::serve), 20);
    }

    Screen_GameTransition* push(bool unload)
    {
        PropertyList list;
        if (unload) {
            list.setValueForKey("UnloadCharacters", Property(1));
        }
        ScreenManager::pushScreen(Tarrow::ST_GAME_TRANSITION, list);
        ScreenManager::commitScreenChanges();
        frame();
        return dynamic_cast<Screen_GameTransition*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME_TRANSITION));
    }
};

TEST_F(GameTransitionTest, HandsOverOnTheThirdUpdateAndUnloadsOnce)
{
    DemoStarter demo;
    CharacterManager::getInstancePtr()->createSkeletonActorWithID(1000);
    TextureManager::getManager()->loadTextureAtlas("/Tarrow/Textures/sample_atlas.xml", SharedPtr<Callback>());
    Screen_GameTransition* screen = push(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->mLayoutLoaded);
    // The push's own update counted once.
    EXPECT_EQ(screen->mFrameCount, 1);
    EXPECT_EQ(sent(99), 0);
    frame();
    EXPECT_EQ(sent(99), 0);
    EXPECT_NE(CharacterManager::getInstancePtr()->getSkeletonActorWithID(1000), nullptr);
    frame();
    EXPECT_EQ(sent(99), 1);
    EXPECT_EQ(sent(105), 1);
    EXPECT_EQ(CharacterManager::getInstancePtr()->getSkeletonActorWithID(1000), nullptr);
    frame();
    ASSERT_NE(ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(ScreenManager::peekTop()->mName, 3u);
    frames(10);
    EXPECT_EQ(sent(99), 1);
    EXPECT_EQ(sent(105), 1);
}

TEST_F(GameTransitionTest, AFailedStartFreesNothingAndTheMenusComeBackWithANotice)
{
    struct Case {
        char const* name;
        bool shellRestores;  // the shell puts the menus back itself (the bridge reported the failure)
    } const cases[] = {{"the start fails", true}, {"nothing answers", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        DemoStarter demo;
        demo.answers = false;
        struct Restorer : MessageReceiver {
            Restorer() : MessageReceiver(16) {}
            bool messageRx(Message const& message) override
            {
                if (message.mID == 99 && active) {
                    ScreenManager::popAllScreens();
                    ScreenManager::pushScreen(Tarrow::ST_MENU_BACKGROUND);
                    ScreenManager::pushScreen(Tarrow::ST_WORLD_SELECT);
                    ScreenManager::commitScreenChanges();
                    answerStarted(false);
                }
                return false;
            }
            bool active = false;
        } shell;
        shell.active = c.shellRestores;
        CharacterManager::getInstancePtr()->createSkeletonActorWithID(1000);
        ASSERT_NE(push(true), nullptr);
        frames(2);
        EXPECT_EQ(sent(99), 1);
        // Three seconds and more without an answer.
        for (int i = 0; i < 200; ++i) {
            frame();
        }
        EXPECT_EQ(sent(105), 0);
        EXPECT_NE(CharacterManager::getInstancePtr()->getSkeletonActorWithID(1000), nullptr);
        EXPECT_EQ(ScreenManager::getScreenWithName(Tarrow::ST_GAME_TRANSITION), nullptr);
        EXPECT_NE(ScreenManager::getScreenWithName(Tarrow::ST_WORLD_SELECT), nullptr);
        if (!c.shellRestores) {
            ASSERT_NE(ScreenManager::peekTop(), nullptr);
            EXPECT_EQ(ScreenManager::peekTop()->mName, unsigned(Tarrow::ST_DIALOGUE));
        }
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        clearLog();
    }
}

TEST_F(GameTransitionTest, WithoutUnloadOnlyTheDemoIsRequested)
{
    CharacterManager::getInstancePtr()->createSkeletonActorWithID(1000);
    Screen_GameTransition* screen = push(false);
    ASSERT_NE(screen, nullptr);
    frames(5);
    EXPECT_EQ(sent(99), 1);
    EXPECT_EQ(sent(105), 0);
    EXPECT_NE(CharacterManager::getInstancePtr()->getSkeletonActorWithID(1000), nullptr);
}

// A transition that stays covering until told.
class HeldTransition : public Transition {
public:
    static inline bool sRelease = false;
    void setup(float, PropertyList const&) override {}
    unsigned update(float) override { return sRelease ? 4 : 1; }
    void draw() override {}
};

TEST_F(GameTransitionTest, UpdatesDuringATransitionDoNotCount)
{
    Screen_GameTransition screen;
    screen.loadPropertyList(PropertyList());
    screen.enter();
    HeldTransition::sRelease = false;
    ScreenManager::mTransitions.push_back(new HeldTransition());
    ASSERT_TRUE(ScreenManager::isTransitioning());
    for (int i = 0; i < 5; ++i) {
        screen.update(1.0f / 60.0f, true);
    }
    EXPECT_EQ(screen.mFrameCount, 0);
    EXPECT_EQ(sent(99), 0);
    HeldTransition::sRelease = true;
    frame();  // the manager retires the transition
    ASSERT_FALSE(ScreenManager::isTransitioning());
    for (int i = 0; i < 3; ++i) {
        screen.update(1.0f / 60.0f, true);
    }
    EXPECT_EQ(screen.mFrameCount, 3);
    EXPECT_EQ(sent(99), 1);
}

// The layout shows for the three counted updates; afterwards the screen stays
// quiet: the count stops at 3, no second request, nothing drawn.
TEST_F(GameTransitionTest, AfterTheHandOverItStopsCountingAndDrawsNothing)
{
    Screen_GameTransition screen;
    screen.loadPropertyList(PropertyList());
    screen.enter();
    // Whether a draw of `layer` changes the middle of a magenta frame.
    auto drawsSomething = [&](int layer) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        screen.draw(layer);
        std::vector<unsigned char> const pixels = sContext->readPixels();
        size_t const middle = (size_t(sContext->height() / 2) * sContext->width() + sContext->width() / 2) * 4;
        EXPECT_GT(pixels.size(), middle + 3);
        return pixels.size() > middle + 3 &&
               !(pixels[middle] == 255 && pixels[middle + 1] == 0 && pixels[middle + 2] == 255);
    };
    EXPECT_FALSE(drawsSomething(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(drawsSomething(1)) << i;
        screen.update(1.0f / 60.0f, true);
    }
    EXPECT_EQ(screen.mFrameCount, 3);
    EXPECT_EQ(sent(99), 1);
    for (int i = 0; i < 5; ++i) {
        screen.update(1.0f / 60.0f, true);
    }
    EXPECT_EQ(screen.mFrameCount, 3);
    EXPECT_EQ(sent(99), 1);
    EXPECT_FALSE(drawsSomething(1));
}

}  // namespace
