// Kessel::Screen_AnimationTest — screen 16: the developer viewer of the
// earlier game's three animated characters.
//
// One character at a time, from SKELETON_ACTORS (0 Mudlin, 1 Grumbo, 2
// Quorrel), as an Ostra::SkeletonActor standing in its room, drawn between
// widget layers 9 and 10 of "/Data/SN_AnimationTest.xml": buttons 0 next and
// 1 previous animation (wrapping), 6 replay, 7 previous and 8 next character
// (wrapping), 2 back; toggle 3 gives the playback mode (on: loop), toggle 4
// cross-fades into the next animation; label 5 names the animation; labels
// 502 (room) and 999 (the room's arch, over the character) show the room.
// The first step forwards after entry or a switch plays animation 0.
//
// "CameraSize" (its y is the view height; the width follows the screen's
// aspect) and "CameraPos" set the camera used only to turn world sizes into
// screen sizes. Entering starts music group 2; back pops the screen once.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Graphics/Camera.h"

#include <string>

namespace Ostra {
class SkeletonActor;
class Widget_Label;
class Widget_Toggle;
}  // namespace Ostra

namespace Kessel {

class Screen_AnimationTest : public KSScreen {
public:
    enum WidgetId : int {
        kNextAnimation = 0,
        kPreviousAnimation = 1,
        kBack = 2,
        kModeToggle = 3,
        kCrossFadeToggle = 4,
        kAnimationLabel = 5,
        kReplay = 6,
        kPreviousCharacter = 7,
        kNextCharacter = 8,
        kRoom = 502,
        kRoomOverlay = 999,
    };
    struct ActorFiles {
        char const* skeleton;
        char const* animations;
    };
    static constexpr int kActorCount = 3;
    static ActorFiles const SKELETON_ACTORS[kActorCount];
    // The layer the character's skeleton is drawn on.
    static constexpr int kActorLayer = 100;

    Screen_AnimationTest();
    ~Screen_AnimationTest() override;

    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Makes character mActorIndex, starts the music, loads the layout and
    // plays the first animation.
    void enter() override;
    // Deletes the character.
    void exit() override;
    // The character, then the widgets.
    void update(float dt, bool isTop) override;
    // Room, character, arch, controls.
    void draw(int layer) override;
    // Once: pops this screen.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // Pushes the viewer over the screens there are, with the camera the main
    // menu gives it ((64, 96) at (0, 0)), behind the standard fade.
    static void openOverCurrent();

    // The animation index a step from `current` reaches among `count`
    // (wrapping both ways); -1 (nothing played) steps to 0 or to the last.
    static int stepIndex(int current, int count, bool forwards);

    Ostra::SkeletonActor* mActor = nullptr;  // owned
    int mActorIndex = 0;
    Ostra::Camera mCamera;
    Ostra::Widget_Label* mAnimationLabel = nullptr;
    Ostra::Widget_Toggle* mModeToggle = nullptr;
    Ostra::Widget_Toggle* mCrossFadeToggle = nullptr;
    // The actor animation last stepped to; -1 until the first step.
    int mAnimationIndex = -1;

protected:
    void _buildUI() override;

private:
    // Entry places every character as Mudlin; switching gives each its room.
    void _loadActor(bool switching);
    void _reloadCurrentActor();
    void _playAnimation(int which);
    void _setRoomTextures(char const* room, char const* overlay);
};

}  // namespace Kessel
