// The game's fluid solver stepping a dam break in a closed box (FluidDamBreak.h)
// at 300 and 600 particles and at its cap of 3 x 400. No GL context.
//
// Run from a release build:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel --target bench_fluid_step
//   build/rel/bench/bench_fluid_step
#include "FluidDamBreak.h"

#include "game/world/Fluids.h"
#include "game/world/TC.h"

namespace {

void BM_TarrowFluidDamBreak(benchmark::State& state)
{
    // Liquids first, so the smaller runs are a pool of water (then ooze); steam joins at the cap.
    std::vector<int> const order{TC::FT_WATER, TC::FT_BLACK_OOZE, TC::FT_STEAM};
    FluidDamBreak::run<Tarrow::Fluids>(
        state, TC::NUM_PARTICLES, order, [](int fluid) { return TC::FluidDescriptions[fluid].mass; },
        TC::PhysicsUpdateRate);
}
BENCHMARK(BM_TarrowFluidDamBreak)
    ->Arg(300)
    ->Arg(600)
    ->Arg(3 * TC::NUM_PARTICLES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
