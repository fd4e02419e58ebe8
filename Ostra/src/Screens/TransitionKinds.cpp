// The engine's transition kinds by id: the one list to extend with a new kind.
#include "Ostra/Screens/TransitionLoader.h"

#include "Ostra/Screens/Transition_Block.h"
#include "Ostra/Screens/Transition_Fade.h"
#include "Ostra/Screens/Transition_Iris.h"
#include "Ostra/Screens/Transition_Slide.h"
#include "Ostra/Screens/Transition_Wipe.h"
#include "Ostra/Screens/Transition_WidgetSlide.h"

namespace Ostra {

namespace {

template <typename T>
Transition* make()
{
    return new T();
}

}  // namespace

std::vector<TransitionLoader::Kind> const& TransitionLoader::engineKinds()
{
    static std::vector<Kind> const kinds{
        {0, &make<Transition_Wipe>},
        {1, &make<Transition_Fade>},
        {2, &make<Transition_Block>},
        {3, &make<Transition_Slide>},  // needs a current GL context (makes its snapshot target)
        {4, &make<Transition_Iris>},
        {5, &make<Transition_Widget_Slide>},
    };
    return kinds;
}

}  // namespace Ostra
