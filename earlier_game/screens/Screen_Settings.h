// Kessel::Screen_Settings — the earlier game's settings (screen 6).
//
// Music (20) and sound (21) toggles, the language button (22, its text after
// an aeroplane sign), the graphics quality button (26) and back (10) over a
// slowly scrolling tiled background (label 0). A toggle changes the sound
// manager's volume, the flag in Kessel::GameSettings and the Settings row
// ('MusicOn', 'AudioOn') at once.
// The language button steps to the next language and replaces this screen by
// a fresh one that reloads the fonts and carries the background's scroll
// position on ("TileOffset"). Widgets 20 .. 28 can slide in from one screen
// width aside ("SkipIntro" 0, "ReverseIntro" 1 for the other side) over 0.25 s
// on the ease curve; without a curve that moves (its file missing or
// unreadable) they stand in place and button 23 hands over at once.
//
// Buttons 23 and 24 led to screens of the earlier game that the demo does not
// have: they go to the main menu (23 after sliding the controls out). Back
// returns to the main menu once. Leaving with the 'CloudSync' row on sends
// message 79. Layout "/Data/SN_Settings.xml". Owned by the screen manager;
// main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"

namespace Kessel {

class Screen_Settings : public KSScreen {
public:
    enum WidgetId : int {
        kBackground = 0,
        kBackButton = 10,
        kMusicToggle = 20,
        kSoundToggle = 21,
        kLanguageButton = 22,
        kSlideOutButton = 23,
        kFadeOutButton = 24,
        kGraphicsButton = 26,
        kFirstSliding = 20,
        kLastSliding = 28,
    };

    Screen_Settings();

    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void regainedTop() override {}
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    float slideTimeLeft() const { return mSlideTimeLeft; }
    Ostra::Vector2 tileOffset() const;

private:
    using Tarrow::KSScreen::_finishedLoadingWidgets;
    void _finishedLoadingWidgets();
    void _updateAudioButtons();
    void _updateGraphicsButtonText();
    void _toggleMusic();
    void _toggleSound();
    void _stepGraphicsQuality();
    void _startOutro(unsigned nextScreen);
    // Whether the ease curve carries the controls anywhere; a slide needs it.
    bool _canSlide() const;
    // The slide's distance: one screen size times SETTINGS_OFFSET.
    Ostra::Vector2 _slideOffset() const;
    void _moveSliding(Ostra::Vector2 const& offset);

    Ostra::Vector2 mTileOffset;
    Ostra::SharedPtr<Ostra::Curve> mEaseCurve;
    float mSlideTimeLeft;
    bool mReverseIntro;
    bool mLeaving;
    bool mSkipIntro;
    unsigned mNextScreen;
};

}  // namespace Kessel
