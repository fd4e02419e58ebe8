// Tarrow::Screen_DebugMenu — the developer panel (screen 505) that slides up
// over the current screen and applies cheats to the save database.
//
// Opened by ScreenSettings::goDebugMenu with "ShowVersion": 1 picks the layout
// "/Tarrow/Data/SN_DebugMenu_Version.xml", anything else
// "/Tarrow/Data/SN_DebugMenu.xml". Every widget 401..500 rides on the panel
// group 400, which the layout places just below the screen; the panel slides
// up by its own height in 0.25 s and back down when closed, then the menu pops
// itself. Toggles 420-426 choose cheats (reset, unlock all, three stars,
// collectibles, achievements, finger dot, bonus levels); 427-430 are spare
// rows shown only while their caption has text. 460 applies the cheats that
// are on and rebuilds every screen below the menu; 461 closes; 470 steps to
// the next language and rebuilds everything. Label 500 shows the shell's build
// information (message 21 asked, 22 answered) and the save-database version.
//
// Apply, next language and close each act once: while the menu leaves, later
// presses and back keys do nothing. A toggle the layout lacks counts as off.
// Database writes are not checked: a failed write leaves that cheat undone.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Utilities/Message.h"

namespace Tarrow {

namespace GameSettings {
// Whether the in-game screen draws a dot under each finger; set by the debug menu.
extern bool showFingerTexture;
}  // namespace GameSettings

class Screen_DebugMenu : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kPanel = 400,
        kFirstPanelMember = 401,
        kLastPanelMember = 500,
        kLinesLabel = 410,
        kResetToggle = 420,
        kUnlockToggle = 421,
        kStarsToggle = 422,
        kCollectiblesToggle = 423,
        kAchievementsToggle = 424,
        kFingerDotToggle = 425,
        kBonusToggle = 426,
        kLastToggle = 430,
        kFirstCaption = 440,
        kLastCaption = 450,
        kApplyButton = 460,
        kCloseButton = 461,
        kNextLanguageButton = 470,
        kBuildInfoLabel = 500,
    };
    // Seconds of one slide.
    static constexpr float kSlideSeconds = 0.25f;

    Screen_DebugMenu();
    ~Screen_DebugMenu() override;

    // Sends the page view (message 13) and loads the layout "ShowVersion" chose.
    void enter() override;
    void exit() override;
    // "ReloadFonts": the game fonts are loaded again; "ShowVersion" 1: the version layout.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // The widgets, then the panel's slide; pops the menu when the slide out ends.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Ignored while leaving or sliding in; otherwise starts the slide out.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // Message 22 (build information) fills label 500; true for 22 only.
    bool messageRx(Ostra::Message const& message) override;

    // The panel centre for slide progress e (0 below the screen, 1 at rest),
    // for a panel of size `panel` on a screen of size `screen`.
    static Ostra::Vector2 slidePosition(float e, Ostra::Vector2 const& panel, Ostra::Vector2 const& screen);
    // Slide progress for a timer value: 0.5 - 0.5 cos(pi min(1, 4 |t|)).
    static float slideEase(float timer);

    float mSlideTimer;  // > 0 sliding in, < 0 sliding out, 0 at rest
    bool mShowVersion;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _apply();
    void _nextLanguage();
    bool _toggleOn(int id);
    void _movePanel(float fromTimer, float toTimer);
};

}  // namespace Tarrow
