// Tarrow::Generator — the machine a linked drain feeds (kind 8, "generator").
//
// A generator never touches fluid particles itself: a drain offers it what it
// swallows through addParticles. Particles of an accepted fluid are counted
// for the doors linked to it (each door collects the count every step with
// getParticleData), spin its gear for two seconds and, with a "SpawnOffset",
// queue up to be sent out again from the generator's own spout point. Any
// other fluid breaks it for good: its generator sprites play a goo, heat or
// cold kill animation, and from then on it swallows everything without
// counting it (the goal rules lose the level on a broken generator).
//
// Links: Spout::addGenerator may replace the accepted and refused fluids;
// Door::addGenerator calls addDoor. Door and generator unlink each other when
// either is deleted, so neither keeps a pointer to a deleted partner.
// Properties: "GearSpriteIndex", "AllowedFluids" (fluid names separated by
// blanks), "SpawnOffset", "ParticleSpeed", "ParticlesPerSecond", "SpawnDirection",
// "GeneratorSprites" (foreground sprite indices separated by blanks).
// Sprite indices count in the foreground sprites; an index that names none is ignored.
// Ownership: the world owns the generator; it owns nothing it points at.
// Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/TC.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace Tarrow {

class Door;
class Fluids;

class Generator : public InteractiveObject {
public:
    // Idle (on flag clear), not interactive, kind 8.
    Generator(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Unlinks itself from every door still linked.
    ~Generator() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Run timer, gear spin and re-emission of queued particles.
    void update(float dt) override;
    void _initFinished() override;

    // Offers `count` particles of `fluid` at `temperature`. False when the
    // fluid is refused (the drain keeps the particle) or the count is below 1;
    // true when they were taken: counted, or swallowed by a broken generator.
    bool addParticles(int fluid, int count, float temperature);
    // Particles accepted since the last call; resets the count to 0.
    int getParticleData();
    // The fluid waiting at the front of the re-emission queue; -1 when empty.
    int nextFluidInQueue() const;
    // Door links, kept by Door::addGenerator and Door::removeGenerator.
    // addDoor is always true (a door already linked is not added twice);
    // removeDoor is true when the door was linked.
    bool addDoor(Door* door);
    bool removeDoor(Door* door);

    // Fluid names separated by blanks ("water steam"), through TC::stringToFluidType.
    static std::set<TC::FluidType> parseFluidList(std::string const& text);

    // True once the generator has been broken.
    bool isKilled() const { return mKilled != 0; }

    int mKilled;                               // 1 once broken
    std::set<TC::FluidType> mAcceptedFluids;   // "AllowedFluids"; empty: everything breaks it
    std::set<TC::FluidType> mRefusedFluids;    // set only by a linked spout
    std::vector<Door*> mDoors;                 // not owned
    int mGearSpriteIndex;                      // foreground sprite turned while running; -1 none
    float mRunTimer;                           // seconds left of the running spin
    int mDelivered;                            // accepted since the doors last asked
    bool mReEmits;                             // "SpawnOffset" was given
    Fluids* mFluids;                           // the world's, taken on first use; not owned
    std::deque<int> mQueue;                    // fluids waiting to be sent out again
    float mEmissionAccumulator;                // fractional emissions carried over
    Ostra::Vector2 mSpawnOffset;               // object space
    float mParticleSpeed;                      // units per second
    int mParticlesPerSecond;
    Ostra::Vector2 mSpawnDirection;            // object space, not normalised
    std::set<int> mGeneratorSprites;           // foreground sprites playing the kill animation
    float mKillDirection;                      // +1 heat, -1 cold, 0 goo

    // Gear speed in radians per second at full run.
    static constexpr float kGearSpeed = 5.0f;
};

}  // namespace Tarrow
