// The skeleton viewer: the camera it is given, the messages it sends, the
// character ring and the content behind each of its characters, the hero-only
// controls, looping and pausing animations, and the way back to the main menu.
#include "game/screens/Screen_AnimationTest.h"

#include "DebugScreensFixture.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Platform/GLContext.h"
#include "LogCapture.h"

#include <memory>

namespace {

using namespace Ostra;
using Tarrow::Screen_AnimationTest;

// Drives a viewer pushed through the screen manager and then reads its members directly. The push
// carries a camera size and position, is committed and gets one frame of zero length, so layout
// and actor exist before a test goes on. Input is mostly button numbers: 9 and 8 step the
// character forward and back, 0 and 1 step the animation, 6 replays it and 7 toggles the pause.
// Results are read from the label, the actor and its skeleton's animation manager; the manager
// belongs to the shown character, so it has to be fetched again after a character change.
class AnimationTestScreen : public DebugScreensTest::Fixture {
protected:
    // Uses EXPECT because the ASSERT macros cannot return from a function with a result. A failed
    // open can therefore yield null, and callers assert on the pointer first.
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

    // The page drawn on `view`, its pixels read back (rows from the top).
    static std::vector<unsigned char> drawPage(Platform::GLContext& view, Screen_AnimationTest* viewer)
    {
        // The viewport matches the 320 by 480 context the caller made current, so one pixel read
        // back is one screen point.
        GraphicsGL::setViewport(0, 0, 320, 480);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer->draw(1);
        return view.readPixels();
    }

    // A missing label reads as a marker text, so it differs from a label that exists but is blank.
    static std::string animationLabel(Screen_AnimationTest* viewer)
    {
        return viewer->mAnimationLabel ? viewer->mAnimationLabel->getText() : "<none>";
    }
};

TEST_F(AnimationTestScreen, EnterPlacesTheHeroAndPlaysTheFirstAnimation)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // Message 34 goes out once on entering and carries no properties.
    EXPECT_EQ(lastSent(34).size(), 0u);
    EXPECT_EQ(sent({34}).size(), 1u);
    // The camera's height from the list, its width from the screen's aspect.
    EXPECT_FLOAT_EQ(viewer->mCamera.getSize().Y, 96.0f);
    // 96 high on a 320 by 480 screen gives 96 * 320 / 480 = 64.
    EXPECT_FLOAT_EQ(viewer->mCamera.getSize().X, 64.0f);
    ASSERT_NE(viewer->mActor, nullptr);
    ASSERT_TRUE(viewer->mActor->isDescriptionLoaded());
    // The hero stands off the base point, x 160 (half of 320) and y 204 (0.425 of 480). The offset
    // is in world units, so it is converted with the viewer's own camera.
    Vector2 const offset = viewer->mCamera.worldSizeToScreenSize(Vector2(-0.18f, 3.15f));
    EXPECT_NEAR(viewer->mActor->getPosition().X, offset.X + 160.0f, 0.01f);
    EXPECT_NEAR(viewer->mActor->getPosition().Y, offset.Y + 0.425f * 480.0f, 0.01f);
    EXPECT_FALSE(animationLabel(viewer).empty());
    EXPECT_EQ(viewer->mActor->getCurrentAnimationName().empty(), false);
}

// The ring has indices 0 to 6: stepping back from 0 lands on 6 and stepping on from 6 lands on 0.
// Widgets 502 to 505 go away with the hero and stay away even when the ring returns to index 0.
TEST_F(AnimationTestScreen, CharactersWrapAndTheHeroControlsStayHiddenOnceLeft)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->mWidgetManager->getWidget(502)->isVisible());
    std::string const heroAnimation = animationLabel(viewer);
    press(viewer, 8);
    EXPECT_EQ(viewer->mActorIndex, 6);
    EXPECT_EQ(animationLabel(viewer), heroAnimation) << "a character change leaves the label";
    // A replay before this character played anything plays nothing.
    press(viewer, 6);
    // Index -1 means nothing has been played on this actor, although the label still names the
    // hero's animation.
    EXPECT_EQ(viewer->mActor->getCurrentAnimationIndex(), -1);
    for (int id = 502; id <= 505; ++id) {
        EXPECT_FALSE(viewer->mWidgetManager->getWidget(id)->isVisible()) << id;
    }
    EXPECT_NEAR(viewer->mActor->getPosition().X, 160.0f, 0.01f);
    press(viewer, 9);
    EXPECT_EQ(viewer->mActorIndex, 0);
    EXPECT_TRUE(Screen_AnimationTest::isHero(viewer->mActorIndex));
    EXPECT_FALSE(viewer->mWidgetManager->getWidget(502)->isVisible());
    // Six steps lead from 0 to 6; the seventh, below, is the one that wraps.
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
    // This reference lives in the shown character's skeleton, so no press of 8 or 9 may come
    // before its last use.
    AnimationManager& animations = viewer->mActor->getSkeleton()->getAnimationManager();

    // The switch is set directly; it takes effect when the next press starts an animation.
    viewer->mLoopToggle->mOn = true;
    press(viewer, 0);
    std::string const first = animationLabel(viewer);
    EXPECT_FALSE(first.empty());
    ASSERT_NE(animations.getCurrentAnimation(), nullptr);
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), APM_LOOP);
    press(viewer, 1);
    // One step back and one forward must return to the same name, also when the step back wraps
    // from the first animation to the last.
    press(viewer, 0);
    EXPECT_EQ(animationLabel(viewer), first);

    viewer->mLoopToggle->mOn = false;
    // The replay starts the current animation again, now with the switch off, and so picks up the
    // new playback mode.
    press(viewer, 6);
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), APM_ONCE);

    EXPECT_TRUE(animations.getCurrentAnimation()->isPlaying());
    press(viewer, 7);
    EXPECT_FALSE(animations.getCurrentAnimation()->isPlaying());
    // The same button resumes what it paused, so the second press must leave the animation playing
    // again.
    press(viewer, 7);
    EXPECT_TRUE(animations.getCurrentAnimation()->isPlaying());
    frame();
}

// Every character of the ring ships: its skeleton and description load, and
// the first "next" plays its first animation, which the label names.
TEST_F(AnimationTestScreen, EveryCharacterLoadsAndPlaysItsFirstAnimation)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // An ASSERT that fails in the lambda leaves only the lambda, so the captured log is still
    // checked afterwards.
    std::string const log = OstraTest::captureLog([&] {
        for (int index = 0; index < Screen_AnimationTest::kActorCount; ++index) {
            SCOPED_TRACE(Screen_AnimationTest::SKELETON_ACTORS[index].skeleton);
            // Index 0 is already shown and playing after the viewer opens; each later index is one
            // press away.
            if (index > 0) {
                press(viewer, 9);
            }
            ASSERT_EQ(viewer->mActorIndex, index);
            ASSERT_NE(viewer->mActor, nullptr);
            ASSERT_NE(viewer->mActor->getSkeleton(), nullptr);
            ASSERT_TRUE(viewer->mActor->isDescriptionLoaded());
            ASSERT_FALSE(viewer->mActor->getArmatureAnimationNames().empty());
            AnimationManager& animations = viewer->mActor->getSkeleton()->getAnimationManager();
            EXPECT_FALSE(animations.getAnimations().empty());

            // The first "next" after the character arrives plays its first animation.
            if (index > 0) {
                press(viewer, 0);
            }
            EXPECT_EQ(animationLabel(viewer), viewer->mActor->getArmatureAnimationNames().front());
            frame();
            Animation const* playing = animations.getCurrentAnimation();
            ASSERT_NE(playing, nullptr);
            EXPECT_TRUE(playing->isPlaying());
            EXPECT_FALSE(animationLabel(viewer).empty());
            // The label is compared with the description's first name above and with the running
            // animation's name here, so all three have to agree.
            EXPECT_EQ(animationLabel(viewer), playing->getName());
        }
    }, Logger::SV_WARN);
    EXPECT_EQ(log.find("missing content:"), std::string::npos) << log;
}

// The speakers stand upright at the view's centre, drawn at one point a
// unit: the face (or the goggles) where the head belongs and dark boots or
// feet at the bottom, where a picture upside down would show something else.
TEST_F(AnimationTestScreen, TheSpeakersStandUprightInTheMiddleOfTheView)
{
    // GL textures belong to the current context, so the context is made current before the viewer
    // loads its own.
    std::unique_ptr<Platform::GLContext> view = Platform::createOffscreenContext(320, 480);
    ASSERT_TRUE(view);
    view->makeCurrent();
    GraphicsGL::resetState();
    TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // Wants a bright red that clearly beats blue: (200, 150, 120) passes, while a grey of (200,
    // 200, 200) fails since 200 is not above 250.
    auto skin = [](Color const& c) { return c.R > 150 && c.R > c.B + 50; };
    auto goggle = [](Color const& c) { return c.B > c.G + 60; };
    struct Case {
        int index;
        int headX, headY;
        // A plain function pointer is enough because the lambdas capture nothing; the unary plus
        // in the table makes that conversion explicit.
        bool (*head)(Color const&);
        int footY;
    } const cases[] = {
        {1, 160, 168, +skin, 300},    // Rolf
        {2, 160, 193, +skin, 303},    // Major Brassard
        {4, 152, 203, +goggle, 298},  // Vexmundt
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Screen_AnimationTest::SKELETON_ACTORS[c.index].skeleton);
        // Steps forward only. The ring wraps, so any index from 0 to 6 is reached in the end.
        while (viewer->mActorIndex != c.index) {
            press(viewer, 9);
        }
        // Starts the first animation and runs one frame, so that the picture shows a posed
        // skeleton.
        press(viewer, 0);
        frame();
        std::vector<unsigned char> const rgba = drawPage(*view, viewer);
        // Four bytes a pixel make 614400 bytes; the lookups below rely on this size.
        ASSERT_EQ(rgba.size(), size_t(320 * 480 * 4));
        auto at = [&](int x, int y) {
            // For x 160, y 168 this is (168 * 320 + 160) * 4 = 215680, the red byte of that pixel.
            size_t const i = size_t((y * 320 + x) * 4);
            return Color(rgba[i], rgba[i + 1], rgba[i + 2], 255);
        };
        Color const head = at(c.headX, c.headY);
        EXPECT_TRUE(c.head(head)) << int(head.R) << " " << int(head.G) << " " << int(head.B);
        // Probes one foot on each side of the head's column: x 148 and 172 for a head at 160.
        for (int x : {c.headX - 12, c.headX + 12}) {
            Color const foot = at(x, c.footY);
            EXPECT_LT(foot.R + foot.G + foot.B, 250) << x;
        }
    }
}

TEST_F(AnimationTestScreen, BackLeavesOnceForTheMainMenuAndExitTellsTheShell)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // The button and the back key both ask to leave before the stack settles, yet only one
    // transition and one message 33 may result.
    press(viewer, 2);
    viewer->backKeyPressed();
    settle();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_MAIN_MENU});
    EXPECT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(sent({33}).size(), 1u);
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 502);
}

}  // namespace
