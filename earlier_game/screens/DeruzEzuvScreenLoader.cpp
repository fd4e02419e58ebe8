/*
 * Turns a screen number into a newly allocated screen object. The loader entry point reads the
 * number from the screen manager's parameter block, hands it to the static factory and writes the
 * resulting pointer back into the same block. The factory can also be called on its own to find
 * out whether a number is served, in which case the caller has to delete the screen it gets.
 */
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_AnimationTest.h"
#include "earlier_game/screens/Screen_DozevAzed.h"
#include "earlier_game/screens/Screen_FullScreenAlert.h"
#include "earlier_game/screens/Screen_GameTransition.h"
#include "earlier_game/screens/Screen_LevelSelect.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "earlier_game/screens/Screen_Settings.h"
#include "earlier_game/screens/Screen_MenuOverlay.h"
#include "earlier_game/screens/Screen_Popup.h"
#include "earlier_game/screens/Screen_PuppetShow.h"
#include "Ostra/Screens/ScreenManager.h"

namespace Kessel {

Ostra::GameScreen* DeruzEzuvScreenLoader::createScreen(unsigned id)
{
    switch (id) {
    case SCREEN_PLAY:
        return new Screen_DozevAzed();
    case SCREEN_LEVEL_SELECT:
        return new Screen_LevelSelect();
    case SCREEN_MAIN_MENU:
        return new Screen_MainMenu();
    case SCREEN_SETTINGS:
        return new Screen_Settings();
    case SCREEN_MENU_OVERLAY:
        return new Screen_MenuOverlay();
    case SCREEN_POPUP:
        return new Screen_Popup();
    case SCREEN_FULL_SCREEN_ALERT:
        return new Screen_FullScreenAlert();
    case SCREEN_PUPPET_SHOW:
        return new Screen_PuppetShow();
    case SCREEN_ANIMATION_TEST:
        return new Screen_AnimationTest();
    case SCREEN_GAME_TRANSITION:
        return new Screen_GameTransition();
    default:
        // Screens of the earlier game without a class here yet, and every
        // number that is not ours.
        return nullptr;
    }
}

void DeruzEzuvScreenLoader::screenFromName(void* data)
{
    auto* parameters = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
    // Null goes in before the factory runs, so the block holds no stale pointer while a screen's
    // constructor is at work.
    parameters->screen = nullptr;
    parameters->screen = createScreen(parameters->screenName);
}

}  // namespace Kessel
