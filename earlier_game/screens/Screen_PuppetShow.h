// Kessel::Screen_PuppetShow — screen 14: plays one of the earlier game's
// cut-scenes full screen, then hands over to the screen that follows.
//
// Push properties: "PuppetShowFile" (script path), "NextScreen" (default 2,
// the level select), "NextScreenFailsafe" (default: the next screen),
// "SoundtrackID" (sound group), "TitleText" and "TitleDuration" (default 3 s),
// "IsQuorrel" (presence). The whole list is handed on to the next screen.
//
// A tap shows the skip hint for 2 s; a second tap while it shows skips. A
// drag pans the camera. The back key goes to the level select. A missing
// script replaces the screen at once by the failsafe screen; a script that
// exists but does not load never ends, so the screen stays until the player
// skips it (two taps) or presses back. Screens the earlier game's
// loader does not serve are replaced by the level select, so a move never
// leaves the stack empty. Layout "/Data/SN_PuppetShow.xml": 0 touch canvas,
// 1 restart, 2 title, 3 skip hint.
#pragma once

#include "earlier_game/screens/KesselPuppetShow.h"
#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>

namespace Kessel {

class Screen_PuppetShow : public KSScreen {
public:
    enum WidgetId : int { kCanvas = 0, kRestart = 1, kTitle = 2, kSkipHint = 3 };
    static constexpr char const* kIntroScript = "/PuppetShows/intro_01.ps";

    Screen_PuppetShow();

    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override;
    void beingStacked() override;
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    void _fileExists(void* record);
    void _gotSoundtrack(void* record);

    // The main menu's Play: the intro, then the level select. True when pushed.
    static bool playIntroBeforeLevels();
    // Whether this run has played the intro before the levels already.
    static bool sIntroShown;

    ParallaxPuppetShow mShow;
    float mSkipHintTime = -1.0f;
    bool mFinished = false;
    int mNextScreen = 2;
    int mFailsafeScreen = 2;
    Ostra::PropertyList mPushProperties;
    int mSoundtrackGroup = -1;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSoundtrack;
    std::string mTitle;
    float mTitleDuration = 0.0f;

private:
    void _buildUI() override;
    // Pops all and pushes `screen` (or the level select when it is not
    // served) with the push properties, plus the Quorrel follow-ups.
    void _pushFollowers(int screen);
    void _moveOn();
    void _analytics(char const* key);
};

}  // namespace Kessel
