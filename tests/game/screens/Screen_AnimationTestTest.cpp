// The skeleton viewer: the camera it is given, the messages it sends, the
// character ring, the hero-only controls, looping and pausing animations,
// and the way back to the main menu.
#include "game/screens/Screen_AnimationTest.h"

#include "DebugScreensFixture.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

namespace {

using namespace Ostra;
using Tarrow::Screen_AnimationTest;

class AnimationTestScreen : public DebugScreensTest::Fixture {
protected:
    Screen_AnimationTest* openViewer()
    {
        PropertyList list;
        list.setValueForKey("CameraSize", Property(Vector2(64, 96)));
        list.setValueForKey("CameraPos", Property(Vector2(0, 0)));
        ScreenManager::pushScreen(Tarrow::ST_ANIMATION_TEST, list);
        ScreenManager::commitScreenChanges();
        frame(0.0f);
        auto* viewer = top<Screen_AnimationTest>();
        EXPECT_TRUE(viewer && viewer->mLayoutLoaded);
        return viewer;
    }

    static std::string animationLabel(Screen_AnimationTest* viewer)
    {
        return viewer->mAnimationLabel ? viewer->mAnimationLabel->getText() : "<none>";
    }
};

TEST_F(AnimationTestScreen, EnterPlacesTheHeroAndPlaysTheFirstAnimation)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(lastSent(34).size(), 0u);
    EXPECT_EQ(sent({34}).size(), 1u);
    // The camera's height from the list, its width from the screen's aspect.
    EXPECT_FLOAT_EQ(viewer->mCamera.getSize().Y, 96.0f);
    EXPECT_FLOAT_EQ(viewer->mCamera.getSize().X, 64.0f);
    ASSERT_NE(viewer->mActor, nullptr);
    ASSERT_TRUE(viewer->mActor->isDescriptionLoaded());
    Vector2 const offset = viewer->mCamera.worldSizeToScreenSize(Vector2(-0.18f, 3.15f));
    EXPECT_NEAR(viewer->mActor->getPosition().X, offset.X + 160.0f, 0.01f);
    EXPECT_NEAR(viewer->mActor->getPosition().Y, offset.Y + 0.425f * 480.0f, 0.01f);
    EXPECT_FALSE(animationLabel(viewer).empty());
    EXPECT_EQ(viewer->mActor->getCurrentAnimationName().empty(), false);
}

TEST_F(AnimationTestScreen, CharactersWrapAndTheHeroControlsStayHiddenOnceLeft)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->mWidgetManager->getWidget(502)->isVisible());
    press(viewer, 8);
    EXPECT_EQ(viewer->mActorIndex, 6);
    for (int id = 502; id <= 505; ++id) {
        EXPECT_FALSE(viewer->mWidgetManager->getWidget(id)->isVisible()) << id;
    }
    EXPECT_NEAR(viewer->mActor->getPosition().X, 160.0f, 0.01f);
    press(viewer, 9);
    EXPECT_EQ(viewer->mActorIndex, 0);
    EXPECT_TRUE(Screen_AnimationTest::isHero(viewer->mActorIndex));
    EXPECT_FALSE(viewer->mWidgetManager->getWidget(502)->isVisible());
    for (int i = 0; i < 6; ++i) {
        press(viewer, 9);
    }
    EXPECT_EQ(viewer->mActorIndex, 6);
    press(viewer, 9);
    EXPECT_EQ(viewer->mActorIndex, 0);
    frame();
}

TEST_F(AnimationTestScreen, TheLoopSwitchAndPauseActOnTheShownCharacter)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // A reloaded character (pip, index 3) that has several animations.
    for (int i = 0; i < 3; ++i) {
        press(viewer, 9);
    }
    ASSERT_EQ(viewer->mActorIndex, 3);
    ASSERT_TRUE(viewer->mActor->isDescriptionLoaded());
    ASSERT_NE(viewer->mActor->getSkeleton(), nullptr);
    EXPECT_EQ(viewer->mActor->getSkeleton()->getLayer(), 9);
    AnimationManager& animations = viewer->mActor->getSkeleton()->getAnimationManager();

    viewer->mLoopToggle->mOn = true;
    press(viewer, 0);
    std::string const first = animationLabel(viewer);
    EXPECT_FALSE(first.empty());
    ASSERT_NE(animations.getCurrentAnimation(), nullptr);
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), APM_LOOP);
    press(viewer, 1);
    press(viewer, 0);
    EXPECT_EQ(animationLabel(viewer), first);

    viewer->mLoopToggle->mOn = false;
    press(viewer, 6);
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), APM_ONCE);

    EXPECT_TRUE(animations.getCurrentAnimation()->isPlaying());
    press(viewer, 7);
    EXPECT_FALSE(animations.getCurrentAnimation()->isPlaying());
    press(viewer, 7);
    EXPECT_TRUE(animations.getCurrentAnimation()->isPlaying());
    frame();
}

TEST_F(AnimationTestScreen, BackLeavesOnceForTheMainMenuAndExitTellsTheShell)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    press(viewer, 2);
    viewer->backKeyPressed();
    settle();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_MAIN_MENU});
    EXPECT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(sent({33}).size(), 1u);
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 502);
}

}  // namespace
