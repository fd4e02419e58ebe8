/*
 * Puts one lasting callback into the engine's shared list of transition factories, through which a
 * request for the game's own transition number is answered with a new object and any other number
 * with null.
 */
#include "game/screens/CustomTransitionLoader.h"

#include "game/screens/Transition_Gadget.h"
#include "Ostra/Screens/TransitionLoader.h"

namespace Tarrow {

Ostra::SharedPtr<Ostra::Callback> CustomTransitionLoader::init()
{
    static CustomTransitionLoader* sLoader = nullptr;
    static Ostra::SharedPtr<Ostra::Callback> sCallback;
    if (!sLoader) {
        sLoader = new CustomTransitionLoader();
        sCallback = Ostra::makeCallback(sLoader, &CustomTransitionLoader::transitionFromName);
    }
    // The list itself is searched, not a flag, so the callback is added again if the list has been
    // emptied since.
    for (auto const& factory : Ostra::TransitionLoader::mTransitionFunctions) {
        if (factory.get() == sCallback.get()) {
            return sCallback;
        }
    }
    Ostra::TransitionLoader::mTransitionFunctions.push_back(sCallback);
    return sCallback;
}

void CustomTransitionLoader::startupHook(void*) { init(); }

void CustomTransitionLoader::transitionFromName(void* data)
{
    auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
    request->transition = nullptr;
    if (request->transitionID == kGadgetTransition) {
        request->transition = new Transition_Gadget();
    }
}

}  // namespace Tarrow
