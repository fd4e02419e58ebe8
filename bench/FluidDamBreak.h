// A dam break in a closed box for a particle fluid solver, shared by the
// benchmarks of both games' solvers.
//
// A block of particles (fluids filled in the order given, each up to the
// solver's capacity per fluid) stands 1.2 units apart in the left of a box and
// collapses. One step is what the world does with the solver each fixed step:
// update(dt), then twice a constraint pass followed by the box's walls (a
// particle past a wall is put back onto it). The scene starts over every
// kStepsPerRun steps, outside the timed region, so every iteration measures a
// step of the same course: the fall, the wave and the settling pool.
//
// Reported: the benchmark time is the wall time of one step; the counters are
// ns per particle and ns per pair of a step, the mean pair count, and the
// fraction of steps that ended with a full pair table.
#pragma once

#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Logger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace FluidDamBreak {

constexpr float kSpacing = 1.2f;
constexpr int kBlockColumns = 25;
constexpr float kBoxWidth = 80.0f;
constexpr float kBoxHeight = 70.0f;
constexpr int kStepsPerRun = 240;  // four seconds of play

// `Solver` is the game's Fluids class; `massOf(fluid)` the mass of its particles.
template <typename Solver, typename MassOf>
std::unique_ptr<Solver> makeScene(int particles, int perFluid, std::vector<int> const& fluidOrder, MassOf massOf)
{
    auto solver = std::make_unique<Solver>(perFluid, Ostra::AABB(Ostra::Vector2(0, 0), Ostra::Vector2(kBoxWidth, kBoxHeight)));
    for (int k = 0; k < particles; ++k) {
        int const fluid = fluidOrder[static_cast<size_t>(std::min(k / perFluid, static_cast<int>(fluidOrder.size()) - 1))];
        Ostra::Vector2 const at(1.0f + kSpacing * static_cast<float>(k % kBlockColumns),
                                1.0f + kSpacing * static_cast<float>(k / kBlockColumns));
        solver->addParticle(fluid, massOf(fluid), at, 0.0f);
    }
    return solver;
}

// Puts every live particle past a wall of the box back onto it.
template <typename Solver>
void applyWalls(Solver& solver, int fluidCount)
{
    for (int f = 0; f < fluidCount; ++f) {
        auto* set = solver.getParticlesForFluid(f);
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            auto& p = set->mParticles[i];
            if (p.mAlive) {
                p.mPosition.X = std::min(std::max(p.mPosition.X, 0.0f), kBoxWidth);
                p.mPosition.Y = std::min(std::max(p.mPosition.Y, 0.0f), kBoxHeight);
            }
        }
    }
}

template <typename Solver, typename MassOf>
void run(benchmark::State& state, int perFluid, std::vector<int> const& fluidOrder, MassOf massOf, float dt)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    int const particles = static_cast<int>(state.range(0));
    int const fluidCount = static_cast<int>(fluidOrder.size());
    std::srand(1);
    std::unique_ptr<Solver> solver = makeScene<Solver>(particles, perFluid, fluidOrder, massOf);
    int step = 0;
    double seconds = 0.0;
    double pairs = 0.0;
    double stepsAtCap = 0.0;
    for (auto _ : state) {
        if (step == kStepsPerRun) {
            solver.reset();
            std::srand(1);
            solver = makeScene<Solver>(particles, perFluid, fluidOrder, massOf);
            step = 0;
        }
        auto const start = std::chrono::steady_clock::now();
        solver->update(dt);
        for (int pass = 0; pass < 2; ++pass) {
            solver->applyParticleConstraints();
            applyWalls(*solver, fluidCount);
        }
        auto const end = std::chrono::steady_clock::now();
        double const elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        pairs += solver->mPairCount;
        if (solver->mPairCount >= static_cast<int>(solver->mPairs.size())) {
            stepsAtCap += 1.0;
        }
        ++step;
    }
    double const steps = static_cast<double>(state.iterations());
    state.counters["ns_per_particle"] = seconds * 1e9 / (steps * particles);
    state.counters["ns_per_pair"] = pairs > 0.0 ? seconds * 1e9 / pairs : 0.0;
    state.counters["pairs_per_step"] = pairs / steps;
    state.counters["at_cap"] = stepsAtCap / steps;
}

}  // namespace FluidDamBreak
