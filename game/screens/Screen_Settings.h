// Tarrow::Screen_Settings — the settings page (screen 525), the first of the
// pages that stand over the settings backdrop (526).
//
// It shows four audio switches (sound effects 110, music 111, voice-over 112,
// subtitles 113), each with an ON/OFF label (its id + 200), and buttons to the
// language picker (120), the profile page (121), the credits (122) and back to
// the main menu (100). Layout "/Tarrow/Data/SN_Settings.xml".
//
// The three static audio operations are the one implementation of the audio
// switches; the pause overlay and the profile page call them with their own
// widget managers. A switch changes the sound manager's volume, the flag in
// Tarrow::GameSettings and the row of the save database's Settings table at
// once, so leaving needs no saving step. Sound, music and voice are on when
// the sound manager's current volume of that kind is not zero (the widget's
// state does not decide); subtitles follow GameSettings::subtitlesOn.
//
// Messages (category 16): 33 {"ScreenName" 525} on enter; 7 when the layout
// load ends (loaded or not); 13 analytics for every switch and for the
// profile and credits buttons. It consumes no message.
//
// The voice line that confirms the voice switch, the subtitle that confirms
// the subtitles switch and the reload of the game's fonts go through
// `services`: plain function pointers. The subtitle goes to the notice
// overlay (NotificationSingleton) unless replaced; the game points the other
// two at its voice controller and font loader. Empty pointers do nothing.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Utilities/Message.h"

#include <string>

namespace Ostra {
class WidgetManager;
class Widget_Toggle;
}  // namespace Ostra

namespace Tarrow {

class Screen_Settings : public KSScreen, public Ostra::MessageReceiver {
public:
    // Widget ids of the layout.
    enum WidgetId : int {
        kBackButton = 100,
        kSoundToggle = 110,
        kMusicToggle = 111,
        kVoiceToggle = 112,
        kSubtitlesToggle = 113,
        kLanguageButton = 120,
        kProfileButton = 121,
        kCreditsButton = 122,
        kToggleLabelOffset = 200,  // label id = toggle id + this
    };

    // Calls into services the settings reach outside the screens.
    struct Services {
        // Asks the voice controller for a line: (location type, location,
        // forced, fall back to lines without a location, delay in seconds).
        void (*notifyVoiceEvent)(int locationType, std::string const& location, bool force, bool fallback,
                                 float delay) = nullptr;
        // Shows a subtitle line for `seconds` in `color` above every screen.
        void (*showSubtitle)(std::string const& text, float seconds, Ostra::Color const& color) = nullptr;
        // Loads the game's fonts again (after a language change).
        void (*reloadGameFonts)() = nullptr;
    };
    static Services services;

    // The voice cue asked for when the voice switch is turned on.
    static constexpr int kLevelEventLocationType = 8;
    static char const* const kVoiceConfirmLocation;  // "got_goblin"

    Screen_Settings();
    ~Screen_Settings() override;

    // Builds the interface, then sends 33 {"ScreenName" 525}.
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    // The standard widget pass.
    void draw(int layer) override;
    // "ReloadFonts" (any value): the game's fonts are loaded again.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Once: goes to the main menu.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // Handles the switch `widgetId` (110-113) of `manager` and returns true;
    // any other id returns false and changes nothing. `startMusic`: turning
    // music on also starts the menu music (music group 1).
    static bool _handleAudioToggles(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget,
                                    Ostra::WidgetManager* manager, bool startMusic);
    // Sets each switch of `manager` (those present) from its flag and refreshes its label.
    static void _updateAudioButtons(Ostra::WidgetManager* manager);
    // Sets label `labelId` of `manager` (when present) to the localized "ON"
    // (right-aligned) or "OFF" (left-aligned) by the toggle's state.
    static void _updateToggleLabel(Ostra::WidgetManager* manager, Ostra::Widget_Toggle* toggle, int labelId);

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
};

}  // namespace Tarrow
