#include "Ostra/Graphics/Particles/RibbonParticleSet.h"

namespace Ostra {

// Game code walks the slots with the record layout in mind.
static_assert(sizeof(RibbonParticle<10>) == 208, "RibbonParticle<10> layout");

// The one ribbon length the program uses is compiled once, here.
template struct RibbonParticle<10>;
template class RibbonParticleSet<10>;

}  // namespace Ostra
