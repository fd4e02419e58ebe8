// The earlier game's animation viewer (screen 16) on the shipped characters:
// stepping through each character's animations both ways with wrapping,
// replay, the playback mode and cross-fade toggles, switching characters with
// their rooms and placements, and the one-shot back.
#include "Ostra/Graphics/GUI/Widget.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_AnimationTest.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

#include <gtest/gtest.h>

namespace {

using Kessel::Screen_AnimationTest;

class KesselAnimationViewerTest : public KesselMenus::Fixture {
protected:
    // Opens the viewer over a stand-in screen, as the main menu's developer button does.
    Screen_AnimationTest* openViewer()
    {
        // The viewer needs a screen beneath it, or going back would have nowhere to land. The back
        // test looks for this same id.
        open(Kessel::SCREEN_MAIN_MENU + 400);  // any screen to come back to
        Ostra::PropertyList list;
        // The camera height sets the scale of the characters' placement: 480 points / 96 units = 5
        // points a unit. Changing it moves the positions the switching test expects.
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_ANIMATION_TEST, list);
        return top<Screen_AnimationTest>();
    }

    // The skeleton animation playing, named as the actor animation behind it.
    static std::string playing(Screen_AnimationTest* viewer)
    {
        // Reads what the skeleton really plays, not what the viewer believes it chose, so label
        // and playback are checked apart from each other.
        Ostra::Animation* current = viewer->mActor->getSkeleton()->getAnimationManager().getCurrentAnimation();
        return current ? current->getName() : "<none>";
    }
    // The label shows actor animation names while the skeleton plays its own. This gives the
    // skeleton's name for an actor animation, so that it can be compared with the result of
    // playing().
    static std::string armature(Screen_AnimationTest* viewer, std::string const& actorAnimation)
    {
        return viewer->mActor->getArmatureAnimationForActorAnimation(actorAnimation);
    }

    static std::string label(Screen_AnimationTest* viewer) { return viewer->mAnimationLabel->getText(); }
};

// An index of -1 means nothing is chosen yet: forwards then starts at 0 and backwards at count -
// 1, which is 3 of 4. With no animations at all the index stays -1, so callers must not use the
// result unchecked.
TEST_F(KesselAnimationViewerTest, StepIndexWrapsBothWaysAndStartsAtTheEnds)
{
    struct Case {
        int current, count;
        bool forwards;
        int expected;
    } const cases[] = {
        {-1, 4, true, 0}, {-1, 4, false, 3}, {0, 4, true, 1}, {3, 4, true, 0},
        {0, 4, false, 3}, {2, 4, false, 1}, {0, 1, true, 0}, {-1, 0, true, -1},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Screen_AnimationTest::stepIndex(c.current, c.count, c.forwards), c.expected)
            << c.current << " of " << c.count << (c.forwards ? " forwards" : " backwards");
    }
}

// Each character is walked through a full circle forwards, one step back over the start, and a
// replay, then the next one is chosen. The loop therefore leaves the last character by wrapping to
// the first.
TEST_F(KesselAnimationViewerTest, EntryPlaysTheFirstAnimationAndStepsWrapEveryCharacter)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->mAnimationLabel, nullptr);
    for (int character = 0; character < Screen_AnimationTest::kActorCount; ++character) {
        SCOPED_TRACE(character);
        ASSERT_NE(viewer->mActor->getSkeleton(), nullptr) << "the skeleton ships";
        std::vector<std::string> const names = viewer->mActor->getActorAnimationNames();
        ASSERT_GE(names.size(), 3u) << "a few animations each";
        // Opening the viewer plays the first animation by itself, but switching characters does
        // not. For later characters one step is needed to reach the same starting point.
        if (character > 0) {
            press(viewer, Screen_AnimationTest::kNextAnimation);  // the first step after a switch
        }
        EXPECT_EQ(label(viewer), names[0]);
        EXPECT_EQ(playing(viewer), armature(viewer, names[0]));
        // Running i up to and including the size makes the last press wrap: with three names the
        // labels expected are 1, 2, then 0.
        for (size_t i = 1; i <= names.size(); ++i) {
            press(viewer, Screen_AnimationTest::kNextAnimation);
            EXPECT_EQ(label(viewer), names[i % names.size()]);
        }
        press(viewer, Screen_AnimationTest::kPreviousAnimation);  // from the first: the last
        EXPECT_EQ(label(viewer), names.back());
        EXPECT_EQ(playing(viewer), armature(viewer, names.back()));
        // Half a second of play moves the animation off its start, so that finding its time at 0
        // after the replay means something.
        frame(0.5f);
        press(viewer, Screen_AnimationTest::kReplay);
        EXPECT_EQ(playing(viewer), armature(viewer, names.back()));
        EXPECT_FLOAT_EQ(viewer->mActor->getSkeleton()->getAnimationManager().getCurrentAnimation()->getTime(), 0.0f)
            << "replay starts it over";
        press(viewer, Screen_AnimationTest::kNextCharacter);
    }
    EXPECT_EQ(viewer->mActorIndex, 0) << "next wraps to the first character";
}

// The toggles are set directly and read by the viewer at the next step, so each change is followed
// by a press before anything is checked.
TEST_F(KesselAnimationViewerTest, TogglesChooseTheModeAndTheCrossFade)
{
    Screen_AnimationTest* viewer = openViewer();
    ASSERT_NE(viewer->mModeToggle, nullptr);
    ASSERT_NE(viewer->mCrossFadeToggle, nullptr);
    // The reference stays good because this test never switches characters; it belongs to the
    // present actor's skeleton.
    Ostra::AnimationManager& animations = viewer->mActor->getSkeleton()->getAnimationManager();
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), Ostra::APM_ONCE);

    viewer->mModeToggle->mOn = true;
    press(viewer, Screen_AnimationTest::kNextAnimation);
    EXPECT_EQ(animations.getCurrentAnimation()->getPlaybackMode(), Ostra::APM_LOOP);
    EXPECT_EQ(animations.getFadingAnimation(), nullptr) << "no cross-fade while its toggle is off";

    viewer->mCrossFadeToggle->mOn = true;
    // Lets the present animation play a little before the step that should fade it out.
    frame(0.2f);
    press(viewer, Screen_AnimationTest::kNextAnimation);
    ASSERT_NE(animations.getFadingAnimation(), nullptr) << "fades out of the one before";
    // Opening chose animation 0, the first press 1 and the second 2, so the one fading out is
    // number 1.
    EXPECT_EQ(animations.getFadingAnimation()->getName(), viewer->mActor->getActorAnimationNames()[1]);
}

// Walks 0, 1, 0, 2, 0 through the characters. The last one has no room and hides both room
// widgets, and coming back to the first sets its picture without showing them again.
TEST_F(KesselAnimationViewerTest, SwitchingCharactersPlacesThemAndHidesRoomsForGood)
{
    Screen_AnimationTest* viewer = openViewer();
    Ostra::Vector2 const centre(160.0f, 240.0f);
    // Camera height 96 over 480 points: five points a world unit.
    Ostra::Vector2 const mudlinAt = centre + Ostra::Vector2(0.0f, 25.0f);
    // The offset of 25 points is 5 world units at five points a unit. Positions are compared with
    // a small tolerance as they come out of float arithmetic.
    EXPECT_NEAR(viewer->mActor->getPosition().X, mudlinAt.X, 0.01f);
    EXPECT_NEAR(viewer->mActor->getPosition().Y, mudlinAt.Y, 0.01f);
    EXPECT_NEAR(viewer->mActor->getScale().X, 0.45f, 0.001f);
    EXPECT_EQ(viewer->mActor->getSkeleton()->getLayer(), Screen_AnimationTest::kActorLayer);
    // Both widgets are fetched once and kept: the viewer changes their picture and visibility on a
    // switch, so these pointers serve for the whole test.
    Ostra::Widget* room = viewer->mWidgetManager->getWidget(Screen_AnimationTest::kRoom);
    Ostra::Widget* arch = viewer->mWidgetManager->getWidget(Screen_AnimationTest::kRoomOverlay);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(arch, nullptr);

    // Taken before the switch, since the label is expected to go on showing the previous
    // character's animation name.
    std::string const shown = label(viewer);
    press(viewer, Screen_AnimationTest::kNextCharacter);  // Grumbo, in his own room
    EXPECT_EQ(viewer->mActorIndex, 1);
    // At five points a unit, 16.5 points left and 23 points down the Y axis are 3.3 and 4.6 world
    // units.
    EXPECT_NEAR(viewer->mActor->getPosition().X, 160.0f - 16.5f, 0.01f);
    EXPECT_NEAR(viewer->mActor->getPosition().Y, 240.0f + 23.0f, 0.01f);
    EXPECT_NEAR(viewer->mActor->getScale().X, 0.5f, 0.001f);
    EXPECT_TRUE(room->isVisible());
    // The cast is unchecked and relies on the room being a label widget in the viewer's layout;
    // the background texture is read through it.
    auto* roomLabel = static_cast<Ostra::Widget_Label*>(room);
    std::string const grumboRoom = roomLabel->getBGTexture()->getFileName();
    EXPECT_NE(grumboRoom.find("Grumbo_Room"), std::string::npos) << grumboRoom;
    EXPECT_EQ(label(viewer), shown) << "the label keeps its text until the next step";
    EXPECT_EQ(viewer->mAnimationIndex, -1) << "the next step plays Grumbo's first";

    // Two presses from character 1: the first goes to 0, the second wraps to 2.
    press(viewer, Screen_AnimationTest::kPreviousCharacter);
    press(viewer, Screen_AnimationTest::kPreviousCharacter);  // from the first: the last (no room)
    EXPECT_EQ(viewer->mActorIndex, 2);
    EXPECT_FALSE(room->isVisible());
    EXPECT_FALSE(arch->isVisible());
    EXPECT_NEAR(viewer->mActor->getPosition().X, 160.0f, 0.01f);
    EXPECT_NEAR(viewer->mActor->getScale().X, 1.25f, 0.001f);

    press(viewer, Screen_AnimationTest::kNextCharacter);  // Mudlin again: room set, still hidden
    EXPECT_EQ(viewer->mActorIndex, 0);
    EXPECT_FALSE(room->isVisible());
    std::string const mudlinRoom = roomLabel->getBGTexture()->getFileName();
    // The search minds upper and lower case, so "Grumbo_Room" left over from the earlier switch
    // would not match by its own name.
    EXPECT_NE(mudlinRoom.find("room.png"), std::string::npos) << mudlinRoom;
}

// Three requests to go back arrive before the screens settle, two from the button and one from the
// back key. They must count as one, or the screen beneath would be popped too.
TEST_F(KesselAnimationViewerTest, BackPopsTheViewerOnce)
{
    Screen_AnimationTest* viewer = openViewer();
    unsigned const below = Kessel::SCREEN_MAIN_MENU + 400;
    press(viewer, Screen_AnimationTest::kBack);
    press(viewer, Screen_AnimationTest::kBack);  // a second press does nothing
    viewer->backKeyPressed();
    // Settling comes after all three requests, as the viewer pointer must not be used once the pop
    // has been carried out.
    settle();
    EXPECT_EQ(topName(), below);
    // The name on top alone would not be enough of a check; this also looks the lower screen up by
    // its id.
    EXPECT_EQ(Ostra::ScreenManager::getScreenWithName(below) != nullptr, true) << "only the viewer was popped";
}

}  // namespace
