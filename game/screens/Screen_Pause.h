// Tarrow::Screen_MenuOverlay — the pause menu of a level (screen 520), and the
// calls the screens above a level make into the in-game screen (513) below.
//
// The in-game screen pushes the overlay (ScreenSettings::goGameMenu) with
// "IsBonus" and "IsSecret" (int, 1 = set; an absent key leaves the flag as
// it is). The overlay shows the level's title in label 100, the four audio
// switches of the settings page (110 sound, 111 music, 112 voice,
// 113 subtitles, with their ON/OFF labels at id + 200) and four buttons:
// 500 resume, 501 level list, 502 main menu, 503 next level. Layout
// "/Tarrow/Data/SN_MenuOverlay.xml", "SN_MenuOverlay_Bonus.xml" on a bonus
// level (even when it is also secret), else "SN_MenuOverlay_Secret.xml" on a
// secret level.
//
// Sounds: a switch leaves every channel group paused (the level stays
// silent behind the menu); a navigation button unpauses them as the overlay
// leaves. The back key (and resume) unpauses them and pops the overlay at
// once. After a navigation button no widget event is handled any more;
// the back key and next level act once (the leaving flag).
//
// Messages (category 16): 13 {"Event" "page_view", "location"
// "screen_menu_overlay"} and 33 {"ScreenName" 520} on enter. It receives none.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Graphics/GUI/Widget.h"

#include <string>

namespace Ostra {
class GameScreen;
}

namespace Tarrow {

// How the pause overlay and the results popup reach the in-game screen they
// lie over. Each call gets the screen found under ST_GAME (never null); the
// defaults forward to Tarrow::Screen_Game. Tests point them at stand-ins.
struct InGameScreenCalls {
    // Reloads the current level behind the in-game screen's own fade.
    void (*replayLevel)(Ostra::GameScreen* game, bool slowFade);
    // Loads the level after the current one behind that fade.
    void (*nextLevel)(Ostra::GameScreen* game, bool slowFade, bool unused);
    // While set, the in-game screen draws nothing (a popup covers it).
    void (*setIsDrawPause)(Ostra::GameScreen* game, bool paused);
    // True once the level it is loading is ready to be shown.
    bool (*finishedLoading)(Ostra::GameScreen* game);
    // Ends a talking character's talk animation (force: even while frozen).
    void (*stopTalkAnimation)(Ostra::GameScreen* game, bool force);
};

// The calls in use; the defaults reach Tarrow::Screen_Game.
extern InGameScreenCalls inGameCalls;
// The defaults, for putting them back.
InGameScreenCalls defaultInGameCalls();
// The in-game screen on the stack now, or null.
Ostra::GameScreen* inGameScreen();

class Screen_MenuOverlay : public KSScreen {
public:
    enum WidgetId : int {
        kTitleLabel = 100,
        kSoundToggle = 110,
        kMusicToggle = 111,
        kVoiceToggle = 112,
        kSubtitlesToggle = 113,
        kResumeButton = 500,
        kLevelListButton = 501,
        kMainMenuButton = 502,
        kNextLevelButton = 503,
    };

    Screen_MenuOverlay();
    ~Screen_MenuOverlay() override;

    // Page view, layout, then 33 {"ScreenName" 520}.
    void enter() override;
    // Nothing.
    void exit() override;
    // The widgets advance by dt.
    void update(float dt, bool isTop) override;
    // The standard widget pass.
    void draw(int layer) override;
    // "IsBonus" and "IsSecret" (see the header comment).
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Once: pops the overlay at once, which resumes the level.
    void backKeyPressed() override;
    // Buttons and switches (see the header comment).
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The text of label 100 for the current level: its short pack-and-level
    // label, ": " (" : " in French), and its localized name; a level whose
    // name is "NULL" shows its file name without folder and extension.
    std::string _levelTitle() const;

    bool mIsBonus;
    bool mIsSecret;
    bool mHandlingEvent;  // set while an event is handled; a navigation button leaves it set

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _nextLevelPressed();
};

}  // namespace Tarrow
