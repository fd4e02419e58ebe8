// The fluid store of the earlier game: names from level data, handles, adding,
// removing and converting particles, behaviour registration and the cell grid.
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace KesselConstants;
using Kessel::Fluids;
using Kessel::GridCell;
using Kessel::ParticleDescription;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

class KesselFluidsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        mSaved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSaved; }

    // A 25 x 25 level: 10 x 10 cells of 2.5, origin at the top-left (0, 25).
    std::unique_ptr<Fluids> make(int particles = 8)
    {
        return std::make_unique<Fluids>(particles, AABB(Vector2(0, 0), Vector2(25, 25)));
    }

    static bool listHas(std::vector<ParticleDescription> const& list, ParticleDescription const& pd)
    {
        return std::find(list.begin(), list.end(), pd) != list.end();
    }

    int mSaved = 0;
};

TEST_F(KesselFluidsTest, LevelDataNamesGiveFluidAndDryness)
{
    struct Case {
        char const* name;
        int fluid;
        float dryness;
    };
    Case const cases[] = {
        {"water", FT_WATER, 0.0f},          {"ContaminatedWater", FT_CONTAMINATED_WATER, 0.0f},
        {"LAVA", FT_LAVA, 0.0f},            {"oOzE", FT_LAVA, 0.0f},
        {"Steam", FT_STEAM, 0.0f},          {"mud", FT_MUD, 0.0f},
        {"WetMud", FT_MUD, 0.0f},           {"DRYMUD", FT_MUD, 1.0f},
        {"", FT_WATER, 0.0f},               {"honey", FT_WATER, 0.0f},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(stringToFluidType(c.name), c.fluid) << c.name;
        EXPECT_EQ(stringToDryness(c.name), c.dryness) << c.name;
    }
}

TEST_F(KesselFluidsTest, DescriptionsCarryTheirTypeAndDistinctRules)
{
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        EXPECT_EQ(FluidDescriptions[t].type, t);
        EXPECT_FLOAT_EQ(FluidDescriptions[t].interactionRadiusSquared, 6.25f);
    }
    EXPECT_TRUE(FluidDescriptions[FT_MUD].collidesWithSameFluid);
    EXPECT_TRUE(FluidDescriptions[FT_MUD].collidesAtAnyDistance);
    EXPECT_EQ(FluidDescriptions[FT_MUD].collisionLayers, 3);
    EXPECT_FLOAT_EQ(FluidDescriptions[FT_LAVA].initialHeat, 4000.0f);
    EXPECT_FLOAT_EQ(FluidDescriptions[FT_STEAM].gravityScale, -0.8f);
}

TEST_F(KesselFluidsTest, ConstructionMakesFiveEmptySetsAndStartsSteamDamped)
{
    auto fluids = make(8);
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(t);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->mLiveCount, 0);
        EXPECT_EQ(set->getFreeCount(), 8);
        EXPECT_FALSE(fluids->mFluidList[t].everHadParticles);
        EXPECT_FLOAT_EQ(set->mIntegrator.mDamping, t == FT_STEAM ? 0.01f : 0.0001f);
    }
    EXPECT_EQ(fluids->getParticlesForFluid(5), nullptr);
    EXPECT_EQ(fluids->mGrid->columns, 10);
    EXPECT_EQ(fluids->mGrid->rows, 10);
    EXPECT_FLOAT_EQ(fluids->mConstraintDistance, 1.25f);
}

TEST_F(KesselFluidsTest, AddSetsSizeHeatDrynessAndAFullSetGivesMinusOne)
{
    auto fluids = make(2);
    int const a = fluids->addParticle(FT_MUD, 1.0f, Vector2(5, 5), Vector2(5, 6), 60.0f, 1.0f);
    ASSERT_GE(a, 0);
    Ostra::FluidParticle& p = fluids->getParticlesForFluid(FT_MUD)->mParticles[a];
    EXPECT_FLOAT_EQ(p.mSize.X, 1.6f);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(p), 60.0f);
    EXPECT_FLOAT_EQ(Kessel::particleDryness(p), 1.0f);
    EXPECT_FLOAT_EQ(Kessel::particleOrphanTime(p), 0.0f);
    EXPECT_GE(fluids->addParticle(FT_MUD, 1.0f, Vector2(6, 5), 60.0f), 0);
    EXPECT_EQ(fluids->addParticle(FT_MUD, 1.0f, Vector2(7, 5), 60.0f), -1);
    EXPECT_EQ(fluids->addParticle(7, 1.0f, Vector2(7, 5), 60.0f), -1);
}

TEST_F(KesselFluidsTest, ANewParticleInCellZeroEntersThatCellsList)
{
    // Cell 0 is the top-left cell: a particle there must still be listed.
    auto fluids = make();
    int const i = fluids->addParticle(FT_WATER, 1.0f, Vector2(1, 24), 60.0f);
    fluids->update(1.0f / 60.0f);
    GridCell cell(0, 0);
    EXPECT_TRUE(listHas(fluids->getParticleListForFluidCell(cell), ParticleDescription{FT_WATER, i, 0}));
}

TEST_F(KesselFluidsTest, RemovingErasesTheHandleWhateverItsStamp)
{
    auto fluids = make();
    int const i = fluids->addParticle(FT_WATER, 1.0f, Vector2(12, 12), 60.0f);
    fluids->update(1.0f / 60.0f);
    ParticleDescription const stamped{FT_WATER, i, 42};
    EXPECT_EQ(stamped, (ParticleDescription{FT_WATER, i, 1}));
    EXPECT_NE(stamped, (ParticleDescription{FT_STEAM, i, 42}));
    GridCell cell = fluids->mGrid->getCellForPos(fluids->getParticlesForFluid(FT_WATER)->mParticles[i].mPosition);
    ASSERT_TRUE(listHas(fluids->getParticleListForFluidCell(cell), stamped));
    fluids->removeParticle(stamped);
    EXPECT_FALSE(listHas(fluids->getParticleListForFluidCell(cell), stamped));
    EXPECT_EQ(fluids->getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    // Again, and with handles naming nothing: no change, no crash.
    fluids->removeParticle(stamped);
    fluids->removeParticle(ParticleDescription{FT_WATER, 999, 0});
    fluids->removeParticle(ParticleDescription{-1, 0, 0});
}

TEST_F(KesselFluidsTest, ConversionKeepsMotionAndHeatAndMovesTheHandle)
{
    auto fluids = make();
    int const i = fluids->addParticle(FT_MUD, 1.0f, Vector2(12, 12), Vector2(12, 13), 77.0f, 0.6f);
    fluids->update(1.0f / 60.0f);
    Ostra::FluidParticle const before = fluids->getParticlesForFluid(FT_MUD)->mParticles[i];
    GridCell cell = fluids->mGrid->getCellForPos(before.mPosition);

    fluids->changeParticleToFluidType(FT_CONTAMINATED_WATER, ParticleDescription{FT_MUD, i, 0});
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(FT_CONTAMINATED_WATER);
    ASSERT_EQ(set->mLiveCount, 1);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_MUD)->mLiveCount, 0);
    Ostra::FluidParticle& after = set->mParticles[0];
    EXPECT_EQ(after.mPosition, before.mPosition);
    EXPECT_EQ(after.mOldPosition, before.mOldPosition);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(after), Kessel::particleHeat(const_cast<Ostra::FluidParticle&>(before)));
    // Contaminated water never dries: its dryness starts at 0.
    EXPECT_FLOAT_EQ(Kessel::particleDryness(after), 0.0f);
    std::vector<ParticleDescription> const& list = fluids->getParticleListForFluidCell(cell);
    EXPECT_TRUE(listHas(list, ParticleDescription{FT_CONTAMINATED_WATER, 0, 0}));
    EXPECT_FALSE(listHas(list, ParticleDescription{FT_MUD, i, 0}));
    EXPECT_TRUE(fluids->mFluidList[FT_CONTAMINATED_WATER].everHadParticles);
}

TEST_F(KesselFluidsTest, ConvertingIntoAFullFluidLosesTheParticleButMarksTheFluid)
{
    auto fluids = make(1);
    fluids->addParticle(FT_STEAM, 0.25f, Vector2(5, 5), 60.0f);
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 5), 60.0f);
    fluids->mFluidList[FT_STEAM].everHadParticles = false;
    fluids->changeParticleToFluidType(FT_STEAM, ParticleDescription{FT_WATER, w, 0});
    EXPECT_EQ(fluids->getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_STEAM)->mLiveCount, 1);
    EXPECT_TRUE(fluids->mFluidList[FT_STEAM].everHadParticles);
}

TEST_F(KesselFluidsTest, ConvertingAFreedSlotBringsNothingBack)
{
    // A reaction list may name a particle removed earlier in the same list.
    auto fluids = make();
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 5), 60.0f);
    fluids->removeParticle(ParticleDescription{FT_WATER, w, 0});
    fluids->changeParticleToFluidType(FT_CONTAMINATED_WATER, ParticleDescription{FT_WATER, w, 0});
    fluids->changeParticleToFluidTypeWithDamping(FT_STEAM, ParticleDescription{FT_WATER, w, 0}, 0.01f);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_CONTAMINATED_WATER)->mLiveCount, 0);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_STEAM)->mLiveCount, 0);
}

TEST_F(KesselFluidsTest, DampedConversionScalesTheMotion)
{
    auto fluids = make();
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 10), Vector2(10, 14), 60.0f, 0.0f);
    fluids->changeParticleToFluidTypeWithDamping(FT_STEAM, ParticleDescription{FT_WATER, w, 0}, 0.5f);
    Ostra::FluidParticle& steam = fluids->getParticlesForFluid(FT_STEAM)->mParticles[0];
    ASSERT_TRUE(steam.mAlive);
    EXPECT_FLOAT_EQ(steam.mMass, 0.25f);
    // 4 units of motion become about 2 (the estimate is within a fraction of a percent).
    EXPECT_NEAR(steam.mOldPosition.Y - steam.mPosition.Y, 2.0f, 0.01f);
}

TEST_F(KesselFluidsTest, BehavioursAreSymmetricAndAllOwned)
{
    auto fluids = make();
    auto* first = new Fluids::CollisionBehavior();
    auto* second = new Fluids::CollisionBehavior();
    fluids->addCollisionBehavior(FT_CONTAMINATED_WATER, FT_LAVA, first);
    EXPECT_EQ(fluids->mCollisionTable[3][4], first);
    EXPECT_EQ(fluids->mCollisionTable[4][3], first);
    fluids->addCollisionBehavior(FT_LAVA, FT_CONTAMINATED_WATER, second);
    EXPECT_EQ(fluids->mCollisionTable[3][4], second);
    EXPECT_EQ(fluids->mCollisionBehaviors.size(), 2u);  // both freed with the fluids (checked by the leak checker)
    fluids->addCollisionBehavior(9, 1, new Fluids::CollisionBehavior());
    EXPECT_EQ(fluids->mCollisionBehaviors.size(), 3u);
}

TEST_F(KesselFluidsTest, CellsClampAndBoxesMayComeInAnyOrder)
{
    auto fluids = make();
    Kessel::Grid const& grid = *fluids->mGrid;
    EXPECT_EQ(grid.getCellForPos(Vector2(-50, 100)), GridCell(0, 0));
    EXPECT_EQ(grid.getCellForPos(Vector2(80, -80)), GridCell(9, 9));
    EXPECT_EQ(grid.getCellForPos(Vector2(3, 21)), GridCell(1, 1));

    GridCell low, high, low2, high2;
    fluids->getBoundaryFluidCellsForAABB(AABB(Vector2(3, 3), Vector2(12, 21)), low, high);
    AABB swapped;
    swapped.Min = Vector2(12, 21);
    swapped.Max = Vector2(3, 3);
    fluids->getBoundaryFluidCellsForAABB(swapped, low2, high2);
    EXPECT_EQ(low, GridCell(1, 1));
    EXPECT_EQ(high, GridCell(4, 8));
    EXPECT_EQ(low, low2);
    EXPECT_EQ(high, high2);
    GridCell outside(10, 0);
    EXPECT_TRUE(fluids->getParticleListForFluidCell(outside).empty());
}

TEST_F(KesselFluidsTest, ALevelNarrowerThanHStillHasOneCell)
{
    Fluids fluids(4, AABB(Vector2(0, 0), Vector2(1, 0.5f)));
    EXPECT_EQ(fluids.mGrid->columns, 1);
    EXPECT_EQ(fluids.mGrid->rows, 1);
    fluids.addParticle(FT_WATER, 1.0f, Vector2(0.5f, 0.25f), 60.0f);
    fluids.addParticle(FT_WATER, 1.0f, Vector2(5, 5), 60.0f);
    fluids.update(1.0f / 60.0f);
    EXPECT_EQ(fluids.mPairCount, 0);
    EXPECT_EQ(fluids.mParticleGrid->get(0, 0).size(), 2u);
}

}  // namespace
