// Kessel::Screen_MainMenuStandIn — what screen 3 shows until the earlier
// game's main menu exists: the game's title, a line saying it is running,
// and one button back to the newer game.
//
// THE EARLIER GAME'S MAIN MENU TAKES THIS PLACE: DeruzEzuvScreenLoader serves
// this class for Kessel::SCREEN_MAIN_MENU only until Screen_MainMenu is built.
//
// It does what the real menu does towards the bridge, so that the round trip
// works now: on entry it starts the sound manager with "/Audio/sounds.xml",
// sends 98 {"SoundConfigPath"} (the bridge extracts the music) and plays music
// group 0; the button (widget 10) or the back key sends 97 once (the bridge
// then leaves the earlier game). Layout "/Data/SN_MainMenu_demo.xml".
#pragma once

#include "earlier_game/screens/KesselScreen.h"

namespace Kessel {

class Screen_MainMenuStandIn : public KSScreen {
public:
    static constexpr int kLeaveButton = 10;
    static char const* const kSoundList;  // "/Audio/sounds.xml"

    Screen_MainMenuStandIn();

    void enter() override;
    void exit() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override { _drawWidgetPass(layer); }
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
};

}  // namespace Kessel
