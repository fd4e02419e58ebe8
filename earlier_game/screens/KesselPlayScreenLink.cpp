/*
 * Looks the play screen up afresh on each call; dynamic_cast turns a missing or unrelated screen
 * into null.
 */
#include "earlier_game/screens/KesselPlayScreenLink.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"

namespace Kessel {

PlayScreenLink::~PlayScreenLink() = default;

PlayScreenLink* playScreenLink()
{
    return dynamic_cast<PlayScreenLink*>(Ostra::ScreenManager::getScreenWithName(SCREEN_PLAY));
}

}  // namespace Kessel
