// One fixed physics step of a running level, for both games side by side.
// The earlier game: a busy shipped demo level ("down_the_chute", a spout
// pouring into a basin) warmed up for 400 steps while the spout pours, then
// one `Kessel::World::update` (fluid step, two constraint and grid-collision
// passes, object collisions, freezing, objects, effects, goal rules). The
// newer game: its shipped sample cavern warmed up the same way, then one
// `Tarrow::World::update`. Each iteration steps on from where the last left
// off, so the figure is a running level's per-step cost. No GL context.
//
// Run from a release build:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel
//   build/rel/bench/bench_kessel_step
#include "earlier_game/world/KesselWorld.h"
#include "game/world/TC.h"
#include "game/world/World.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kWarmUpSteps = 400;

int liveParticles(Kessel::Fluids* fluids)
{
    int n = 0;
    for (int f = 0; f < KesselConstants::NUM_FLUID_TYPES; ++f) {
        n += fluids->getParticlesForFluid(f)->mLiveCount;
    }
    return n;
}

void BM_KesselFixedStep(benchmark::State& state)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                           "/Content/Kessel",
                                                                       1);
    std::srand(1);
    auto world = std::make_unique<Kessel::World>(0.8f, 80);
    world->loadLevel("/Levels/puddles/down_the_chute.png", Ostra::SharedPtr<Ostra::Callback>());
    if (world->mLevelImageMissing || !world->mFluids) {
        state.SkipWithError("level missing");
        return;
    }
    float const dt = KesselConstants::PhysicsUpdateRate;
    for (int k = 0; k < kWarmUpSteps; ++k) {
        world->preUpdate(dt);
        world->update(dt);
        world->postUpdate(dt);
    }
    state.counters["particles_at_start"] = liveParticles(world->mFluids);
    for (auto _ : state) {
        world->update(dt);
    }
    state.counters["particles_at_end"] = liveParticles(world->mFluids);
}
BENCHMARK(BM_KesselFixedStep)->Unit(benchmark::kMicrosecond);

void BM_TarrowFixedStep(benchmark::State& state)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                       1);
    std::srand(1);
    auto world = std::make_unique<Tarrow::World>(0.8f, 80);
    world->loadLevel("/Tarrow/Levels/sample_cavern.png", "/Tarrow/Levels/sample_cavern.xml",
                     Ostra::SharedPtr<Ostra::Callback>());
    float const dt = TC::PhysicsUpdateRate;
    for (int k = 0; k < kWarmUpSteps; ++k) {
        world->preUpdate(dt);
        world->update(dt);
        world->postUpdate(dt);
    }
    for (auto _ : state) {
        world->update(dt);
    }
}
BENCHMARK(BM_TarrowFixedStep)->Unit(benchmark::kMicrosecond);

}  // namespace
