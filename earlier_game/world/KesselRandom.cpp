// The world's random streams and the registry of the live ones.
#include "earlier_game/world/KesselRandom.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Kessel {

namespace {

uint64_t const kMultiplier = 6364136223846793005ULL;
uint64_t const kIncrement = 1442695040888963407ULL;
// Fixed starting seeds: a level starts from the same numbers every time.
uint64_t const kSimulationSeed = 0x4b657373656c3031ULL;
uint64_t const kEffectsSeed = 0x4b657373656c4658ULL;

// Streams alive, oldest first; the last is the live one.
std::vector<WorldRandomStreams*>& liveStreams()
{
    static std::vector<WorldRandomStreams*> streams;
    return streams;
}

}  // namespace

WorldRandom::WorldRandom(uint64_t seed) : mState(0) { this->seed(seed); }

void WorldRandom::seed(uint64_t seed)
{
    // As the generator's reference seeding: one step, add the seed, one step.
    mState = 0;
    next();
    mState += seed;
    next();
}

int WorldRandom::next()
{
    uint64_t const old = mState;
    mState = old * kMultiplier + kIncrement;
    uint32_t const xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t const rotation = uint32_t(old >> 59u);
    uint32_t const value = (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
    return int(value >> 1u);
}

WorldRandomStreams::WorldRandomStreams() : simulation(kSimulationSeed), effects(kEffectsSeed)
{
    liveStreams().push_back(this);
}

WorldRandomStreams::~WorldRandomStreams()
{
    std::vector<WorldRandomStreams*>& streams = liveStreams();
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
}

void WorldRandomStreams::restart()
{
    simulation.seed(kSimulationSeed);
    effects.seed(kEffectsSeed);
}

int simRand()
{
    std::vector<WorldRandomStreams*> const& streams = liveStreams();
    return streams.empty() ? std::rand() : streams.back()->simulation.next();
}

int effectRand()
{
    std::vector<WorldRandomStreams*> const& streams = liveStreams();
    return streams.empty() ? std::rand() : streams.back()->effects.next();
}

}  // namespace Kessel
