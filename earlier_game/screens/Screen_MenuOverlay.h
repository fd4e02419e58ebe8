// Kessel::Screen_MenuOverlay — the earlier game's pause menu (screen 5).
//
// Pushed over the play screen (screen 1) by its pause button and back key and
// by the demo bridge when the application goes to the background. It shows
// the level's title (label 4: short label, ": ", name) and the buttons of the
// layout "/Data/SN_MenuOverlay_demo.xml": 0 resume, 1 level list, 2 main
// menu, 3 next level, 30 language; label 5 carries a challenge's description
// (hidden by the layout). Which of buttons 1..3 remain, and where they sit,
// depends on the kind of level (no pack, normal, secret, challenge, bonus).
//
// Actions: resume (and the back key) pops the overlay; level list and main
// menu replace the whole stack under the standard fade; next level asks the
// play screen to load the next level, pops the overlay and commits that pop
// under the fade on the next update (or goes to the level list when no next
// level may be played); language cycles the text language and replaces the
// stack by a fresh overlay with {"ReloadFonts": 1}, from which resume starts
// the level again by its name and next level starts the pack's next level
// from the database (nothing when there is none: level list and main menu
// still lead away). Resume and next level act once.
//
// Every stack change ends on a screen the earlier game's loader serves: the
// bonus-collection and challenge lists do not exist here, so their levels go
// back to the level select.
//
// Messages (category 16): 11 {"Event": "ScreenEvent", "ScreenEnter":
// "Screen_MenuOverlay"} and 31 {"ScreenName": 5} on enter, 32 when it resumes
// or moves on. Owned by the screen manager; main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Graphics/GUI/Widget.h"

#include <string>

namespace Kessel {

class Screen_MenuOverlay : public KSScreen {
public:
    enum WidgetId : int {
        kResumeButton = 0,
        kLevelListButton = 1,
        kMainMenuButton = 2,
        kNextLevelButton = 3,
        kTitleLabel = 4,
        kChallengeLabel = 5,
        kLanguageButton = 30,
    };
    static char const* const kLayoutName;  // "MenuOverlay_demo"

    Screen_MenuOverlay();

    // "ReloadFonts" (int 1): the overlay replaces a play screen removed by a
    // language change; the fonts are reloaded at once.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Analytics, layout, then 31 {"ScreenName": 5}.
    void enter() override;
    void exit() override {}
    // The widgets; a queued pop is committed under the standard fade.
    void update(float dt, bool isTop) override;
    // The standard widget pass.
    void draw(int layer) override;
    // Resume, once (see the header comment).
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The current level's name as the player reads it: the text of its name,
    // the name itself when the table does not know it (not reported as
    // missing), or the file name (no folder, no extension) without a name.
    static std::string levelName();
    // Label 4's text for the current level: "<short label>: <name>".
    static std::string levelTitle();
    // The screen that lists the current level's pack: always the level
    // select (2), the only list this program serves.
    static unsigned levelListScreen();
    // Commits queued stack changes under the earlier game's standard fade.
    static void commitWithStandardFade();

    bool mCommitPending;  // a pop waits for the next update's fade
    bool mReloadFonts;    // the play screen was removed by a language change

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _arrangeButtons();
    void _goLevelList();
    void _nextLevelPressed();
    void _closeGap();
    void _moveTo(int widgetId, Ostra::Vector2 const& position);
    Ostra::Vector2 _position(int widgetId) const;
    void _setButtonText(int widgetId, char const* textId);
};

}  // namespace Kessel
