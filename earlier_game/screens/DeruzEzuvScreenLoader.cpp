#include "earlier_game/screens/DeruzEzuvScreenLoader.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_FullScreenAlert.h"
#include "earlier_game/screens/Screen_GameTransition.h"
#include "earlier_game/screens/Screen_MainMenuStandIn.h"
#include "Ostra/Screens/ScreenManager.h"

namespace Kessel {

Ostra::GameScreen* DeruzEzuvScreenLoader::createScreen(unsigned id)
{
    switch (id) {
    case SCREEN_MAIN_MENU:
        // The earlier game's main menu takes this place once it exists.
        return new Screen_MainMenuStandIn();
    case SCREEN_FULL_SCREEN_ALERT:
        return new Screen_FullScreenAlert();
    case SCREEN_GAME_TRANSITION:
        return new Screen_GameTransition();
    default:
        // The play screen, level select, overlays, settings, cut-scene and
        // animation viewer have no class yet; every other number is not ours.
        return nullptr;
    }
}

void DeruzEzuvScreenLoader::screenFromName(void* data)
{
    auto* parameters = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
    parameters->screen = nullptr;
    parameters->screen = createScreen(parameters->screenName);
}

}  // namespace Kessel
