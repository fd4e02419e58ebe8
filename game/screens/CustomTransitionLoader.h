// Tarrow::CustomTransitionLoader — adds the game's own transition to the
// engine's transition factory: number 6 makes a Tarrow::Transition_Gadget;
// every other number is left to the other factories (the engine's own, asked
// first, makes 0 to 5).
//
// The shell calls init() once at start-up, before the screen loader is
// registered (the start-up hook startupHook does exactly that). The loader
// object lives for the whole run and holds no state. Main thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

namespace Tarrow {

class CustomTransitionLoader {
public:
    // The game's transition numbers.
    static constexpr unsigned kGadgetTransition = 6;

    // Appends the loader behind the engine's factory (once; a second call
    // while it is still listed does nothing). Returns its callback.
    static Ostra::SharedPtr<Ostra::Callback> init();
    // init() in the form of a start-up hook callback (the argument is not used).
    static void startupHook(void* unused);

    // `data` is an Ostra::TransitionLoader::TransitionLoaderParameters*:
    // writes a new gadget for number 6, null for any other number.
    void transitionFromName(void* data);
};

}  // namespace Tarrow
