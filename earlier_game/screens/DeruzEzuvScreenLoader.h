// Kessel::DeruzEzuvScreenLoader — the earlier game's screen factory, which the
// demo bridge registers with the screen manager while the demo runs.
//
// It answers the numbers of Kessel::ScreenId whose screen class exists with a
// new screen (the screen manager owns it); every other number, the newer
// game's 500 and up included, yields null so that another loader may answer.
// The transition screen is served for 31 and carries the name 19; 19 itself
// yields nothing. No state; main thread only.
#pragma once

#include "Ostra/Screens/GameScreen.h"

namespace Kessel {

class DeruzEzuvScreenLoader {
public:
    // `data` is an Ostra::ScreenManager::ScreenLoaderParameters*.
    void screenFromName(void* data);
    // A new screen for `id`, owned by the caller; null when none is served.
    static Ostra::GameScreen* createScreen(unsigned id);
};

}  // namespace Kessel
