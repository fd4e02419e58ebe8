// Pools changing temperature together, fluid-pair reactions, ice melting back
// into water and the count of heat and cold sources.
#include "WorldObjectTestSupport.h"

#include "game/progress/GameSettings.h"

#include <cstdlib>

using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;
using Tarrow::World;

namespace {

class WorldReactionsTest : public WorldTest::ObjectWorldFixture {
protected:
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        Tarrow::GameSettings::didExplode = false;
        std::srand(1);
    }

    ParticleDescription add(int fluid, Vector2 at, float temperature = 0.0f)
    {
        return ParticleDescription{fluid,
                                   world->mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, temperature)};
    }
    // A square clump of n x n particles 0.5 apart from `corner`.
    std::vector<ParticleDescription> clump(int fluid, Vector2 corner, int n, float temperature = 0.0f)
    {
        std::vector<ParticleDescription> out;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                out.push_back(add(fluid, corner + Vector2(0.5f * i, 0.5f * j), temperature));
            }
        }
        return out;
    }
    void collide(int fluidA, int fluidB, ParticleDescription a, ParticleDescription b)
    {
        std::vector<Fluids::FluidCollisionRecord> records{{a, b, Vector2(0, 0)}};
        if (fluidA == TC::FT_BLACK_OOZE && fluidB == TC::FT_BLACK_OOZE) {
            world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
        } else {
            world->_fluidCollisionCallback_WaterVsBlackOoze(&records);
        }
    }
};

TEST_F(WorldReactionsTest, HotOozeBoilsTheConnectedWaterPoolButNotOneBehindAWall)
{
    // Two water pools split by a dirt wall; the near one touched by hot ooze.
    std::vector<std::string> rows(20, std::string(40, '.'));
    for (auto& row : rows) {
        row[20] = 'D';
        row[21] = 'D';
        row[22] = 'D';
    }
    buildWithKinds(rows);
    std::vector<ParticleDescription> near = clump(TC::FT_WATER, centreOf(14, 8), 4);
    clump(TC::FT_WATER, centreOf(27, 8), 4);
    ParticleDescription const ooze = add(TC::FT_BLACK_OOZE, centreOf(12, 8), TC::TEMP_THRESHOLD);
    collide(TC::FT_WATER, TC::FT_BLACK_OOZE, near[0], ooze);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 16);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 16);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
}

TEST_F(WorldReactionsTest, OnlyColdOozeReactsWithSteam)
{
    struct Case {
        float temperature;
        bool reacts;
    };
    for (Case const c : {Case{-TC::TEMP_THRESHOLD, true}, Case{TC::TEMP_THRESHOLD, false}, Case{0.0f, false}}) {
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        world->_setupFluidCollisions();
        clump(TC::FT_STEAM, centreOf(8, 5), 3);
        add(TC::FT_BLACK_OOZE, centreOf(8, 5) - Vector2(1.0f, 0.0f), c.temperature);
        world->mFluids->update(TC::PhysicsUpdateRate);
        EXPECT_EQ(liveParticles(TC::FT_STEAM), c.reacts ? 0 : 9) << c.temperature;
        EXPECT_EQ(liveParticles(TC::FT_WATER), c.reacts ? 9 : 0);
        EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), c.reacts ? 0 : 1);
    }
}

TEST_F(WorldReactionsTest, HotMeetingColdOozeDestroysBothPoolsInAnExplosion)
{
    buildWithKinds(std::vector<std::string>(30, std::string(40, '.')));
    std::vector<ParticleDescription> hot = clump(TC::FT_BLACK_OOZE, centreOf(8, 10), 4, TC::TEMP_THRESHOLD);
    std::vector<ParticleDescription> cold = clump(TC::FT_BLACK_OOZE, centreOf(30, 10), 4, -TC::TEMP_THRESHOLD);
    // A water particle pushed by the blast shows its power: 4 + (28 / 46) x 11 reach, 50 + (28 / 46) x 450 push.
    ParticleDescription const probe = add(TC::FT_WATER, Vector2(3.0f, 0.0f));
    std::vector<Fluids::FluidCollisionRecord> records{{hot[0], cold[0], Vector2(0, 0)}};
    world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
    EXPECT_TRUE(Tarrow::GameSettings::didExplode);
    Ostra::FluidParticle const& p = world->mFluids->getParticlesForFluid(TC::FT_WATER)->mParticles[probe.index];
    EXPECT_NEAR(p.mForce.X, 50.0f + 28.0f / 46.0f * 450.0f, 0.01f);
    EXPECT_NEAR(p.mForce.Y, 0.0f, 0.01f);
}

TEST_F(WorldReactionsTest, NeutralOozeTakesTheTemperatureOfTheOozeItMeets)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> neutral = clump(TC::FT_BLACK_OOZE, centreOf(6, 5), 3);
    ParticleDescription const cold = add(TC::FT_BLACK_OOZE, centreOf(4, 5), -TC::TEMP_THRESHOLD);
    collide(TC::FT_BLACK_OOZE, TC::FT_BLACK_OOZE, neutral[0], cold);
    Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(TC::FT_BLACK_OOZE);
    for (ParticleDescription const& d : neutral) {
        EXPECT_EQ(Tarrow::particleTemperature(set->mParticles[d.index]), -TC::TEMP_THRESHOLD);
    }
}

TEST_F(WorldReactionsTest, FrozenWaterIsCountedPerCellAndMeltsBackOneParticlePerCell)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> pool = clump(TC::FT_WATER, centreOf(8, 5), 3);
    EXPECT_EQ(world->changePoolTemperature(pool[0], World::TC_COOL, TC::POOL_H_SCALE_STANDARD, false), 9);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    int frozen = 0;
    for (auto const& entry : world->mIceCells) {
        frozen += entry.second;
        EXPECT_EQ(material(entry.first.x, entry.first.y), TC::MT_ICE);
    }
    EXPECT_EQ(frozen, 9);
    size_t const cells = world->mIceCells.size();

    GridCell const any = world->mIceCells.begin()->first;
    int const block = world->changeMaterialPoolTemperature(any, World::TC_HEAT);
    EXPECT_GT(block, 0);
    EXPECT_EQ(liveParticles(TC::FT_WATER), static_cast<int>(cells));
    EXPECT_TRUE(world->mIceCells.empty());
    // Cooling or any other material changes nothing.
    paint(2, 2, {"II"});
    EXPECT_EQ(world->changeMaterialPoolTemperature(GridCell(2, 2), World::TC_COOL), 2);
    EXPECT_EQ(material(2, 2), TC::MT_ICE);
}

TEST_F(WorldReactionsTest, AThresholdFreezeTakesOnlyTheAlreadyColdNeighbours)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> pool = clump(TC::FT_WATER, centreOf(8, 5), 3);
    Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(TC::FT_WATER);
    Tarrow::particleTemperature(set->mParticles[pool[1].index]) = -TC::TEMP_THRESHOLD;
    Tarrow::particleTemperature(set->mParticles[pool[2].index]) = -TC::TEMP_THRESHOLD + 0.5f;
    EXPECT_EQ(world->changePoolTemperature(pool[0], World::TC_COOL, TC::POOL_H_SCALE_STANDARD, true), 2);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 7);
}

TEST_F(WorldReactionsTest, RecordsNamingParticlesAnEarlierRecordRemovedAreSkipped)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> water = clump(TC::FT_WATER, centreOf(8, 5), 2);
    ParticleDescription const ooze = add(TC::FT_BLACK_OOZE, centreOf(6, 5), TC::TEMP_THRESHOLD);
    std::vector<Fluids::FluidCollisionRecord> records{{water[0], ooze, Vector2(0, 0)},
                                                      {water[1], ooze, Vector2(0, 0)}};
    world->_fluidCollisionCallback_WaterVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 4);
    // A dead particle has no pool.
    EXPECT_EQ(world->changePoolTemperature(ooze, World::TC_HEAT, 2.0f, false), 0);
    EXPECT_EQ(world->_killFluidPool(ooze, 2.0f), 0);
}

TEST_F(WorldReactionsTest, HeatAndColdSourcesAreCounted)
{
    buildWithKinds({"CCC.........", "............", "...IIII.....", "...IIII.....", "...IIII.....", "...IIII....."});
    add(TC::FT_BLACK_OOZE, centreOf(8, 1), TC::TEMP_THRESHOLD);
    add(TC::FT_BLACK_OOZE, centreOf(9, 1), -TC::TEMP_THRESHOLD);
    add(TC::FT_BLACK_OOZE, centreOf(10, 1), 0.0f);
    auto* ball = addProbe("ball", centreOf(6, 9), 0.5f, Tarrow::KIND_TEMPERATURE_BALL);
    kinds->coldBall[ball] = true;
    auto* ray = addProbe("ray", centreOf(8, 9), 0.5f, Tarrow::KIND_TEMPERATURE_RAY);
    kinds->rayType[ray] = 1;
    ray->mActive = true;
    world->mColdIcicles.push_back(WorldTest::RecordingKinds::as<Tarrow::IcyHot>(ball));
    int const coal = static_cast<int>(world->mCoalCells.size());
    EXPECT_EQ(world->heatingElementCount(), coal + 1 + 1);
    EXPECT_EQ(world->coolingElementCount(), 1 + 1 + 1 + static_cast<int>(world->mIceCells.size()));
}

}  // namespace
