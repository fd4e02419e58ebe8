/*
 * Creates a transition from its id by asking a list of factories in turn; the first entry looks
 * the id up in the engine's own table. The caller owns the result.
 */
#include "Ostra/Screens/TransitionLoader.h"

#include "Ostra/Screens/Transition.h"
#include "Ostra/Utilities/Assert.h"

namespace Ostra {

std::vector<SharedPtr<Callback>> TransitionLoader::mTransitionFunctions{
    makeCallback(&TransitionLoader::transitionFromNameDefault)};

void TransitionLoader::transitionFromNameDefault(void* data)
{
    TransitionLoaderParameters* params = static_cast<TransitionLoaderParameters*>(data);
    // Null is the answer for an unknown id, and it makes createTransition go on to the next
    // factory.
    params->transition = nullptr;
    for (Kind const& kind : engineKinds()) {
        if (kind.id == params->transitionID) {
            params->transition = kind.make();
            return;
        }
    }
}

Transition* TransitionLoader::createTransition(unsigned id)
{
    for (SharedPtr<Callback> const& factory : mTransitionFunctions) {
        // Fresh parameters for each factory, so nothing carries over from the one before.
        TransitionLoaderParameters params{id, nullptr};
        factory->invoke(&params);
        if (params.transition) {
            return params.transition;
        }
    }
    return nullptr;
}

}  // namespace Ostra
