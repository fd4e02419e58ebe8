// Shell::DemoSwitch — the view controller's side of the earlier-game demo.
//
// TarrowGameViewController::loadDeruzEzuv hands over to the demo bridge
// (Kessel::DeruzEzuvManager): analytics "start_demo" while the game's bridge
// still listens, the demo marked active, the game's message bridge deleted,
// the audio switches and the current language handed over, then the bridge
// starts. TarrowGameViewController::unloadDeruzEzuv rebuilds what the demo
// replaced: the message bridge, the save database (key 1000, closed first if
// something holds the key, and the open checked), the language with its
// announcement (69) when it changed, texts, texture settings, fonts,
// achievements and notices, subtitles, image lists, the sound manager and the
// screens (menu backdrop and world select), then analytics "stop_demo".
//
// DemoSwitch is the bridge's delegate: stop and failed start both come back
// to unloadDeruzEzuv; a failed start (or a save database that does not open
// again) also puts a notice in front of the player. Banner requests of the
// earlier game go to the services' banner. Main thread only.
#pragma once

#include "earlier_game/bridge/DeruzEzuvManager.h"

namespace Shell {

class TarrowGameViewController;

class DemoSwitch : public Kessel::DeruzEzuvAppDelegate {
public:
    explicit DemoSwitch(TarrowGameViewController& controller) : mController(controller) {}

    void showAds() override;
    void hideAds() override;
    void unloadDeruzEzuv() override;
    void deruzEzuvStartFailed(std::string const& reason) override;

    // Puts the newer game's one-button notice (screen 506) with the text id
    // `body` above the current screens.
    static void showNotice(char const* body);

private:
    TarrowGameViewController& mController;
};

}  // namespace Shell
