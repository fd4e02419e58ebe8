// Playing the earlier game's shipped levels at world level, as the play screen
// drives its world: a level's scripted touches (Content/Kessel/Levels/<pack>/
// <name>[.<run>].input, "<frame> <finger> <down|move|up> <x> <y>" in view
// points of the 320 x 480 view) handed to the world's touch entry at the
// view's world points, and each drawn frame of 1/60 s run as pre-update, its
// fixed steps, post-update. Also a snapshot of everything a level's outcome
// depends on, for comparing two runs bit for bit.
#pragma once

#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselGameState.h"
#include "earlier_game/world/KesselWorld.h"
#include "earlier_game/objects/KesselInteractiveObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace KesselTest {

// One line of a script.
struct ScriptEvent {
    int frame;
    int finger;
    std::string kind;
    float x;
    float y;
};

// A script file: its events, its "# frames: F" (0 without one) and its
// "# expect: ..." text (empty without one).
struct Script {
    std::vector<ScriptEvent> events;
    int frames = 0;
    std::string expect;
};

inline Script readScript(std::string const& path)
{
    Script script;
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("# frames:", 0) == 0) {
            script.frames = std::atoi(line.c_str() + 9);
        }
        if (line.rfind("# expect:", 0) == 0) {
            std::istringstream rest(line.substr(9));
            std::getline(rest >> std::ws, script.expect);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        ScriptEvent e{-1, -1, "", -1.0f, -1.0f};
        if (in >> e.frame >> e.finger >> e.kind >> e.x >> e.y) {
            script.events.push_back(e);
        } else {
            ADD_FAILURE() << path << ": bad line '" << line << "'";
        }
    }
    return script;
}

// One drawn frame of 1/60 s as the play screen runs it: pre-update, the fixed
// steps the frame's scaled time pays for (the rest stays in `accumulator`),
// post-update.
inline void playFrame(Kessel::World& world, float& accumulator)
{
    float const frameDt = 1.0f / 60.0f;
    world.preUpdate(frameDt);
    accumulator += frameDt * KesselConstants::PhysicsUpdateScaleFactor;
    while (accumulator >= KesselConstants::PhysicsUpdateRate) {
        accumulator -= KesselConstants::PhysicsUpdateRate;
        world.update(KesselConstants::PhysicsUpdateRate);
    }
    world.postUpdate(frameDt);
}

// Plays `script` on a loaded `world` frame by frame until `frames` frames
// have run or `stop` (asked after each frame) says so; `betweenFrames`, when
// given, runs before each frame's touches (frame index). The number of frames run.
inline int replayScript(Kessel::World& world, Script const& script, int frames,
                        std::function<bool()> const& stop = nullptr,
                        std::function<void(int)> const& betweenFrames = nullptr)
{
    Ostra::AABB const bounds = world.mBounds;
    auto toWorld = [&](ScriptEvent const& e) {
        return Ostra::Vector2(bounds.Min.X + e.x / 320.0f * (bounds.Max.X - bounds.Min.X),
                              bounds.Max.Y - e.y / 480.0f * (bounds.Max.Y - bounds.Min.Y));
    };
    std::map<int, Ostra::Vector2> fingers;
    size_t next = 0;
    float accumulator = 0.0f;
    int frame = 0;
    for (; frame < frames; ++frame) {
        if (betweenFrames) {
            betweenFrames(frame);
        }
        for (; next < script.events.size() && script.events[next].frame <= frame; ++next) {
            ScriptEvent const& e = script.events[next];
            Ostra::Vector2 const at = toWorld(e);
            if (e.kind == "down") {
                world.handleTouchDown(e.finger, at);
            } else if (e.kind == "move") {
                // The point of the frame before first, as the play screen hands it on.
                world.handleTouchMoved(e.finger, fingers.count(e.finger) ? fingers[e.finger] : at, at);
            } else {
                world.handleTouchUp(e.finger, at);
            }
            fingers[e.finger] = at;
        }
        playFrame(world, accumulator);
        if (stop && stop()) {
            return frame + 1;
        }
    }
    return frame;
}

// Everything a level's outcome depends on, as raw floats: every fluid slot
// (alive, position, previous position, velocity, heat, dryness), the
// material of every cell, every object's place and angle, the goals' amounts
// and the goal state's verdict. Two runs that agree here agree bit for bit.
inline std::vector<float> worldSnapshot(Kessel::World& world)
{
    std::vector<float> state;
    for (int f = 0; f < KesselConstants::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = world.mFluids->getParticlesForFluid(f);
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(i)];
            state.insert(state.end(), {p.mAlive ? 1.0f : 0.0f, p.mPosition.X, p.mPosition.Y, p.mOldPosition.X,
                                       p.mOldPosition.Y, p.mVelocity.X, p.mVelocity.Y, Kessel::particleHeat(p),
                                       Kessel::particleDryness(p)});
        }
    }
    for (int i = 0; i < world.mMaterialGrid->getCount(); ++i) {
        state.push_back(static_cast<float>((*world.mMaterialGrid)[i].material));
    }
    for (Kessel::InteractiveObject* o : world.mObjects) {
        state.insert(state.end(), {o->getWorldPosition().X, o->getWorldPosition().Y, o->getWorldAngle()});
    }
    for (Kessel::GameState::Goal const& goal : world.mGameState->mGoals) {
        state.push_back(goal.amount);
    }
    state.insert(state.end(), {world.mGameState->mWon ? 1.0f : 0.0f, world.mGameState->mLost ? 1.0f : 0.0f,
                               static_cast<float>(world.mGameState->mLossReason),
                               static_cast<float>(world.mGameState->getNumSecondaryGoalSuccesses(-1))});
    return state;
}

}  // namespace KesselTest
