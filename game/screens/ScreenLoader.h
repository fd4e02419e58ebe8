// Tarrow::ScreenLoader — the game's screen factory: turns a screen number
// (Tarrow::ScreenTypes) into a new screen when the screen stack applies a
// queued push.
//
// The shell makes one loader at start-up and registers screenFromName with
// Ostra::ScreenManager at priority 50 (install() does both, once). The
// manager owns every screen the loader returns and deletes it when popped.
//
// Numbers outside the table (below 500, above 534, and 514, 516, 529, 530)
// build nothing, and so do table entries whose screen class the game does not
// have yet; those are logged. Either way the manager then logs its own error
// and pushes nothing. Main thread only; the loader holds no state.
#pragma once

#include "game/screens/ScreenTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Screens/GameScreen.h"

namespace Tarrow {

class ScreenLoader {
public:
    // The priority the game's loader is registered under.
    static constexpr unsigned kLoaderPriority = 50;

    // `data` is an Ostra::ScreenManager::ScreenLoaderParameters*: writes a new
    // screen for its number, or null.
    void screenFromName(void* data);

    // A new screen for `type`, owned by the caller; null when the number names
    // no screen class that exists.
    static Ostra::GameScreen* createScreen(unsigned type);
    // Whether `type` is a number of the screen table (built or not).
    static bool isScreenType(unsigned type);
    // Whether a screen class exists for `type`.
    static bool canCreate(unsigned type);
    // The class name the table gives `type`; "" for numbers outside it.
    static char const* className(unsigned type);

    // Makes the process-wide loader (once) and registers it at kLoaderPriority
    // unless the screen manager holds it already. Returns its callback.
    static Ostra::SharedPtr<Ostra::Callback> install();
};

}  // namespace Tarrow
