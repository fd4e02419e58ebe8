// The earlier game's own random numbers, apart from the C library's rand().
//
// A level played twice with the same touches must end the same way. rand()
// cannot promise that: the program seeds it from the clock, and the sound
// manager (a random take of a group), the particle emitters, the skeleton
// actors and the screens' decorations and transitions all draw from it, as
// often as they happen to draw, update or play. So the world keeps two
// streams of its own, both restarted when a level loads:
//   - the simulation's, for every draw that can change where fluid goes or
//     what the goal state sees: a spout's mouth jitter and outlet choice, an
//     emitter's mouth, a caught particle's pick, the second character's food;
//   - the effects', for what only shows or sounds: effect particles, ribbons,
//     algae and coal dots, a bobber's spin and bob.
// An effect added or removed therefore never shifts the simulation's stream.
//
// Objects and helpers reach the streams through simRand() and effectRand():
// those of the live world (the most recently made one still alive). With no
// world alive they fall back to rand(), so an object tested on its own still
// follows std::srand. Everything runs on the world's thread; nothing locks.
#pragma once

#include <cstdint>

namespace Kessel {

// A small permuted congruential generator (PCG-XSH-RR, 64-bit state): fast,
// well mixed, the same sequence on every platform and build.
class WorldRandom {
public:
    // The largest value next() returns: 2^31 - 1, like rand() here, so that
    // code written for rand() (x % n, x / RAND_MAX, x * 2^-31) reads the same.
    static constexpr int kMax = 0x7fffffff;

    explicit WorldRandom(uint64_t seed = 0);
    // Restarts the sequence that `seed` names.
    void seed(uint64_t seed);
    // The next value, in [0, kMax].
    int next();

private:
    uint64_t mState;
};

// A world's two streams. Making one installs it as the live streams that
// simRand() and effectRand() use; destroying it hands them back to the one
// made before it that is still alive.
class WorldRandomStreams {
public:
    WorldRandomStreams();
    ~WorldRandomStreams();
    WorldRandomStreams(WorldRandomStreams const&) = delete;
    WorldRandomStreams& operator=(WorldRandomStreams const&) = delete;

    // Both streams back to their fixed starting seeds (a level load).
    void restart();

    WorldRandom simulation;
    WorldRandom effects;
};

// The next value of the live world's simulation stream, in [0, 2^31 - 1];
// rand() when no world is alive.
int simRand();
// The same from the live world's effects stream.
int effectRand();

}  // namespace Kessel
