// The hand-over screen: three counted updates, the demo request and the
// unload on the third, nothing counted while a transition runs, nothing
// drawn or sent afterwards.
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

class GameTransitionTest : public MenuTest::MenuScreenTest {
protected:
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
    EXPECT_EQ(screen->mFrameCount, 3);
    EXPECT_FALSE(screen->mUnloadCharacters);
    EXPECT_FALSE(screen->mUnloading);
    frames(10);
    EXPECT_EQ(screen->mFrameCount, 3);
    EXPECT_EQ(sent(99), 1);
    EXPECT_EQ(sent(105), 1);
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

}  // namespace
