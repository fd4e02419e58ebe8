// The goal rules' view of a World: what GameState reads of the level, answered
// from the World's members and its live objects.
//
// The rules keep plain pointers to portals, stars, spouts and balloons. The
// view never follows such a pointer without first finding it among the
// World's current objects, so an object the World has deleted since (a
// portal or star removed as dead, or every object at a reload) reads as
// absent: not complete, no fluids, no overflow, no name.
#include "game/world/World.h"

#include "game/objects/Generator.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Portal.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/GameState.h"

namespace Tarrow {

namespace {

class WorldLevelView : public GameState::LevelView {
public:
    explicit WorldLevelView(World* world) : mWorld(world) {}

    Fluids* worldFluids() override { return mWorld->mFluids; }

    GameState::FluidSupply fluidSupply() override
    {
        GameState::FluidSupply supply;
        supply.fluids = mWorld->mFluids;
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            supply.touchSpoutFluids[f] = mWorld->mTouchSpoutFluids && mWorld->mTouchSpoutFluids[f];
            supply.endlessSpoutFluids[f] = mWorld->mEndlessSpoutFluids && mWorld->mEndlessSpoutFluids[f];
            supply.converterFluids[f] = mWorld->mConverterFluids && mWorld->mConverterFluids[f];
        }
        for (InteractiveObject* object : mWorld->mObjects) {
            if (!object || object->mDead) {
                continue;
            }
            if (auto* spout = dynamic_cast<Spout*>(object)) {
                mark(supply.spoutNextFluids, spout->getNextFluid());
            } else if (auto* generator = dynamic_cast<Generator*>(object)) {
                mark(supply.queuedFluids, generator->nextFluidInQueue());
            } else if (auto* balloon = dynamic_cast<WaterBalloon*>(object)) {
                for (TC::FluidType f : balloon->mContents) {
                    mark(supply.queuedFluids, f);
                }
            }
        }
        supply.heatingElements = mWorld->heatingElementCount();
        supply.coolingElements = mWorld->coolingElementCount();
        // Every entry holds frozen water, however many particles froze into it.
        supply.frozenWater = !mWorld->mIceCells.empty();
        return supply;
    }

    bool firstBrokenGenerator(int& killDirection) override
    {
        for (InteractiveObject* object : mWorld->mObjects) {
            auto* generator = object ? dynamic_cast<Generator*>(object) : nullptr;
            if (generator && generator->isKilled()) {
                killDirection = generator->mKillDirection > 0.0f ? 1 : (generator->mKillDirection < 0.0f ? -1 : 0);
                return true;
            }
        }
        return false;
    }

    bool isPortalCounting(Portal* portal) override
    {
        Portal* live = find(portal);
        return live && live->isCountingDeliveries();
    }

    bool isPortalComplete(Portal* portal) override
    {
        Portal* live = find(portal);
        return live && live->isComplete();
    }

    std::vector<int> portalAcceptableFluids(Portal* portal) override
    {
        std::vector<int> fluids;
        if (Portal* live = find(portal)) {
            for (TC::FluidType f : live->getAcceptableFluids()) {
                fluids.push_back(f);
            }
        }
        return fluids;
    }

    int portalOverflow(Portal* portal) override
    {
        Portal* live = find(portal);
        return live ? live->getOverflow() : 0;
    }

    int starAllowedFluid(StarSeed* star) override
    {
        StarSeed* live = find(star);
        return live ? live->mAllowedFluid : TC::FT_WATER;
    }

    InteractiveObject* objectOf(Spout* spout) override { return find(spout); }
    InteractiveObject* objectOf(WaterBalloon* balloon) override { return find(balloon); }

    std::string objectName(InteractiveObject* object) override
    {
        InteractiveObject* live = find(object);
        return live ? std::string(live->getName()) : std::string();
    }

    void scaleDownBalloon(WaterBalloon* balloon, float duration, float targetScale) override
    {
        if (WaterBalloon* live = find(balloon)) {
            live->goScaleDown(duration, targetScale);
        }
    }

private:
    static void mark(bool* flags, int fluid)
    {
        if (fluid >= 0 && fluid < TC::NUM_FLUID_TYPES) {
            flags[fluid] = true;
        }
    }

    // `typed` when it is one of the World's objects now; null otherwise. The
    // pointer is only compared, never followed, until it has been found.
    template <class K>
    K* find(K* typed)
    {
        if (!typed) {
            return nullptr;
        }
        for (InteractiveObject* object : mWorld->mObjects) {
            K* candidate = object ? dynamic_cast<K*>(object) : nullptr;
            if (candidate && candidate == typed) {
                return candidate;
            }
        }
        return nullptr;
    }

    World* mWorld;
};

}  // namespace

World::GoalRulesHolder::GoalRulesHolder(World* owner)
    : world(owner), view(new WorldLevelView(owner)), rules(nullptr)
{
    rules = new GameState(owner, view);
    owner->mGameState = rules;
}

World::GoalRulesHolder::~GoalRulesHolder()
{
    if (world->mGameState == rules) {
        world->mGameState = nullptr;
    }
    delete rules;
    delete view;
}

}  // namespace Tarrow
