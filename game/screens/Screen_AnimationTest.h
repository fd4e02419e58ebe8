// Tarrow::Screen_AnimationTest — the developer viewer of the skeleton
// characters (screen 502).
//
// One character at a time, from SKELETON_ACTORS (index 0 is the hero), as an
// Ostra::SkeletonActor drawn over the layout "/Tarrow/Data/SN_AnimationTest.xml":
// buttons 0 next and 1 previous animation (wrapping), 6 replay, 7 pause or
// resume, 8 previous and 9 next character (wrapping over the seven), 2 back
// to the main menu; toggles 3 (loop) and 4 (cross-fade) choose how the next
// animation plays; label 5 names it; label 501 is a scrolling backdrop; 502-505
// apply to the hero only and are hidden for good once another character shows.
//
// "CameraSize" (its y gives the view height; the width follows the screen's
// aspect) and "CameraPos" set the camera used only to turn world sizes into
// screen sizes. Entering starts music group 2 and hides the banner (message
// 34); leaving deletes the character and sends 33 {"ScreenName": 502}.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Graphics/Camera.h"

namespace Ostra {
class SkeletonActor;
class Widget_Label;
class Widget_Toggle;
}  // namespace Ostra

namespace Tarrow {

class Screen_AnimationTest : public KSScreen {
public:
    enum WidgetId : int {
        kNextAnimation = 0,
        kPreviousAnimation = 1,
        kBack = 2,
        kLoopToggle = 3,
        kCrossFadeToggle = 4,
        kAnimationLabel = 5,
        kReplay = 6,
        kPauseResume = 7,
        kPreviousCharacter = 8,
        kNextCharacter = 9,
        kLinesLabel = 501,
        kFirstHeroControl = 502,
        kLastHeroControl = 505,
    };
    struct ActorFiles {
        char const* skeleton;
        char const* description;
    };
    static constexpr int kActorCount = 7;
    static ActorFiles const SKELETON_ACTORS[kActorCount];

    Screen_AnimationTest();
    ~Screen_AnimationTest() override;

    // Makes the character, starts the music, loads the layout, hides the banner.
    void enter() override;
    // Deletes the character and tells the shell the screen changed.
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // The character, then the widgets.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Once: back to the main menu.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // Whether the entry's skeleton is the hero's.
    static bool isHero(int index);

    Ostra::Camera mCamera;
    Ostra::SkeletonActor* mActor;  // owned
    int mActorIndex;
    Ostra::Widget_Label* mAnimationLabel;
    Ostra::Widget_Toggle* mLoopToggle;
    Ostra::Widget_Toggle* mCrossFadeToggle;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _playAnimation(int which);
    void _createActor(bool reload);
    void _reloadCurrentActor();
};

}  // namespace Tarrow
