// Ostra::TransitionLoader — turns a transition id into a new transition.
//
// Factories are callbacks asked in list order; each receives a
// TransitionLoaderParameters and must always write `transition`: a new
// transition of that id, or null for ids it does not make. At start-up the
// list holds the engine's own factory (transitionFromNameDefault), so the
// engine's ids always win; a game appends its factory for ids of its own.
//
// The engine's kinds are listed in one table, engineKinds() (in
// TransitionKinds.cpp): a new engine kind is a new row there, nothing else here.
//
// Ownership: createTransition hands the new transition to the caller. Main
// thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <vector>

namespace Ostra {

class Transition;

class TransitionLoader {
public:
    // What a factory receives.
    struct TransitionLoaderParameters {
        unsigned transitionID;    // in
        Transition* transition;   // out: new transition or null
    };

    // One engine kind: its id and how to make it.
    struct Kind {
        unsigned id;
        Transition* (*make)();
    };

    // The engine's factory (`data` is a TransitionLoaderParameters*): 0 wipe,
    // 1 fade, 2 block, and the further engine kinds of engineKinds(); null otherwise.
    static void transitionFromNameDefault(void* data);

    // A new transition from the first factory that makes one; null when none
    // does. The caller owns the result. An empty factory handle is asserted.
    static Transition* createTransition(unsigned id);

    // The engine's kinds by id.
    static std::vector<Kind> const& engineKinds();

    // Factories in asking order; starts with transitionFromNameDefault.
    static std::vector<SharedPtr<Callback>> mTransitionFunctions;

private:
    TransitionLoader() = delete;
};

}  // namespace Ostra
