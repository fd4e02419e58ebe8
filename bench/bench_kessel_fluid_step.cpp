// The earlier game's fluid solver stepping a dam break in a closed box
// (FluidDamBreak.h) at 300 and 600 particles and at its cap of 5 x 400. No GL
// context.
//
// Run from a release build:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel --target bench_kessel_fluid_step
//   build/rel/bench/bench_kessel_fluid_step
#include "FluidDamBreak.h"

#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluids.h"

namespace {

void BM_KesselFluidDamBreak(benchmark::State& state)
{
    using namespace KesselConstants;
    // Liquids first, so the smaller runs are a pool of water (then mud); steam joins last.
    std::vector<int> const order{FT_WATER, FT_MUD, FT_CONTAMINATED_WATER, FT_LAVA, FT_STEAM};
    FluidDamBreak::run<Kessel::Fluids>(
        state, NUM_PARTICLES, order, [](int fluid) { return FluidDescriptions[fluid].particleMass; },
        PhysicsUpdateRate);
}
BENCHMARK(BM_KesselFluidDamBreak)
    ->Arg(300)
    ->Arg(600)
    ->Arg(KesselConstants::NUM_FLUID_TYPES * KesselConstants::NUM_PARTICLES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
