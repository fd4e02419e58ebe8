// The fluid particle store: construction, tunables, the grid and its
// neighbour lists, adding, removing and converting particles.
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using Ostra::AABB;
using Ostra::FluidParticle;
using Ostra::ValueTweaker;
using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;

namespace {

// ValueTweaker is reached through static calls, so a value one test sets would still be there when
// the next test builds its Fluids. Resetting on both sides means each test starts from the
// defaults, whatever ran before it.
class FluidsTest : public testing::Test {
protected:
    void SetUp() override { ValueTweaker::resetForTests(); }
    void TearDown() override { ValueTweaker::resetForTests(); }

    // A 20 x 20 level: an 8 x 8 grid of 2.5-wide cells, origin at the top left (0, 20).
    std::unique_ptr<Fluids> make(int perFluid = TC::NUM_PARTICLES)
    {
        // The first argument is the capacity of each fluid, not of the whole store: the default
        // gives three fluids with 400 slots each. Tests that need a full fluid or an index past
        // the end pass a small number instead.
        return std::make_unique<Fluids>(perFluid, AABB(Vector2(0, 0), Vector2(20, 20)));
    }

    // Reads the slot straight from the fluid's array, whether or not the particle in it is alive,
    // so tests can also look at freed slots. The handle must be in range: for an unknown fluid
    // getParticlesForFluid() returns null, which is dereferenced here.
    static FluidParticle& particle(Fluids& f, ParticleDescription h)
    {
        return f.getParticlesForFluid(h.fluid)->mParticles[h.index];
    }

    // Searches the lists of the whole grid instead of just the particle's own cell, so a stale
    // entry left behind in another cell or a double entry shows up in the count. A placed particle
    // should give 1, a removed one 0.
    static int countInLists(Fluids& f, ParticleDescription h)
    {
        int n = 0;
        for (int c = 0; c < f.mCellParticles->getCount(); ++c) {
            std::vector<ParticleDescription> const& list = (*f.mCellParticles)[c];
            n += static_cast<int>(std::count(list.begin(), list.end(), h));
        }
        return n;
    }
};

TEST_F(FluidsTest, ConstructionBuildsFluidsAndGridFromBounds)
{
    auto f = make();
    ASSERT_EQ(f->mFluids.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(f->mFluids[k].used);
        // The type equals the position in mFluids, which is what lets the tests index by fluid
        // type: steam is 0, water 1 and black ooze 2.
        EXPECT_EQ(f->mFluids[k].description.type, k);
        EXPECT_EQ(f->mFluids[k].particles->mCapacity, 400);
        EXPECT_EQ(f->mFluids[k].particles->mLiveCount, 0);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(f->mBehaviorTable[k][j], nullptr);
        }
    }
    EXPECT_FLOAT_EQ(f->mFluids[TC::FT_STEAM].particles->mIntegrator.mDamping, 0.01f);
    EXPECT_FLOAT_EQ(f->mFluids[TC::FT_WATER].particles->mIntegrator.mDamping, 0.0001f);
    EXPECT_EQ(f->mGravityDirection, Vector2(0, -1));
    EXPECT_EQ(f->mGravity, Vector2(-10, -10));
    // Half of the cell width h: 2.5 / 2 = 1.25, and 1.25 x 1.25 = 1.5625 for the squared form. The
    // next test gets 1.5 from an h of 3.0 in the same way.
    EXPECT_FLOAT_EQ(f->mConstraintDistance, 1.25f);
    EXPECT_FLOAT_EQ(f->mConstraintDistanceSquared, 1.5625f);
    EXPECT_GE(f->mCollisionRecords.capacity(), 250u);
    EXPECT_EQ(f->mPairCount, 0);
    // The pair array has its full size from the start while mPairCount is 0, so the count, not the
    // size of the array, tells how many entries are in use.
    EXPECT_EQ(f->mPairs.size(), 4800u);  // made once

    EXPECT_EQ(f->mGrid->origin, Vector2(0, 20));
    EXPECT_FLOAT_EQ(f->mGrid->width, 20.0f);
    // The height is negative because the origin is the top left corner: rows are counted downwards
    // from y = 20, against the direction of the y axis.
    EXPECT_FLOAT_EQ(f->mGrid->height, -20.0f);
    EXPECT_EQ(f->mGrid->columns, 8);
    EXPECT_EQ(f->mGrid->rows, 8);
    EXPECT_EQ(f->mCellParticles->getCount(), 64);
    EXPECT_FLOAT_EQ(f->mGridH, 2.5f);
}

TEST_F(FluidsTest, TunablesAreBoundWhileAliveAndUnboundAfter)
{
    // The values are set before the object exists, so this part checks that construction picks up
    // what is already stored. The later GRAVITY change checks the other direction: with the
    // binding in place, a new value is written through to the member.
    ValueTweaker::setTweakableValue("H_DISTANCE", "3.0", ValueTweaker::VT_Float);
    ValueTweaker::setTweakableValue("GRAVITY", "0 -5", ValueTweaker::VT_Vector2);
    ValueTweaker::setTweakableValue("PARTICLE_SIZE_DENSITY_MAX", "2.0", ValueTweaker::VT_Float);
    {
        auto f = make();
        EXPECT_FLOAT_EQ(f->mH, 3.0f);
        EXPECT_FLOAT_EQ(f->mConstraintDistance, 1.5f);  // from the h bound at construction
        EXPECT_EQ(f->mGravity, Vector2(0, -5));
        EXPECT_FLOAT_EQ(f->mSizeDensityMax, 2.0f);
        ValueTweaker::setTweakableValue("GRAVITY", "1 2", ValueTweaker::VT_Vector2);
        EXPECT_EQ(f->mGravity, Vector2(1, 2));
    }
    for (char const* name : {"H_DISTANCE", "GRAVITY", "PARTICLE_SIZE_DENSITY_MAX"}) {
        EXPECT_TRUE(ValueTweaker::getTweakableValue(name)->mappings.empty()) << name;
    }
    // Would write into freed memory if a binding had survived.
    ValueTweaker::setTweakableValue("H_DISTANCE", "4.0", ValueTweaker::VT_Float);
}

TEST_F(FluidsTest, NewParticleStartsSmallAtRestOutsideAnyCell)
{
    auto f = make();
    // This overload takes no old position and uses the position itself for it. Equal positions
    // mean no movement, which is how the particle starts at rest.
    int i = f->addParticle(TC::FT_BLACK_OOZE, 10.0f, Vector2(3, 4), -4.0f);
    ASSERT_EQ(i, 0);
    FluidParticle& p = particle(*f, {TC::FT_BLACK_OOZE, i});
    EXPECT_TRUE(f->mFluids[TC::FT_BLACK_OOZE].used);
    EXPECT_FALSE(f->mFluids[TC::FT_WATER].used);
    EXPECT_EQ(p.mSize, Vector2(0.8f, 0.8f));
    EXPECT_EQ(p.mOldPosition, Vector2(3, 4));
    EXPECT_FLOAT_EQ(p.mMass, 10.0f);
    EXPECT_FLOAT_EQ(Tarrow::particleTemperature(p), -4.0f);
    EXPECT_FLOAT_EQ(Tarrow::particleOrphanTimer(p), 0.0f);
    // Adding does not place the particle in the grid. Tests that need a cell or a list entry
    // therefore call update() first.
    EXPECT_EQ(Tarrow::particleCellIndex(p), Fluids::kNoCell);

    // A reused slot starts without the white blend its last particle had.
    Tarrow::particleWhiteBlend(p) = 0.7f;
    f->removeParticle({TC::FT_BLACK_OOZE, i});
    int j = f->addParticle(TC::FT_BLACK_OOZE, 10.0f, Vector2(5, 5), Vector2(4, 5), 0.0f);
    // The reference p still points at the first slot, so the checks after this describe the new
    // particle only if the slot was really reused. Hence an ASSERT and not an EXPECT.
    ASSERT_EQ(j, i);
    EXPECT_FLOAT_EQ(Tarrow::particleWhiteBlend(p), 0.0f);
    EXPECT_EQ(p.mOldPosition, Vector2(4, 5));
}

TEST_F(FluidsTest, FullFluidRefusesButIsMarkedUsed)
{
    auto f = make();
    for (int k = 0; k < 400; ++k) {
        ASSERT_EQ(f->addParticle(TC::FT_WATER, 1.0f, Vector2(1, 1), 0.0f), k);
    }
    // The 400 successful adds have already set the flag. Clearing it here makes the check below
    // prove that the refused add sets it again.
    f->mFluids[TC::FT_WATER].used = false;
    std::string err =
        OstraTest::captureStderr([&] { EXPECT_EQ(f->addParticle(TC::FT_WATER, 1.0f, Vector2(1, 1), 0.0f), -1); });
    EXPECT_NE(err.find("No more free particles!!!"), std::string::npos);
    EXPECT_TRUE(f->mFluids[TC::FT_WATER].used);
    EXPECT_EQ(f->mFluids[TC::FT_WATER].particles->mLiveCount, 400);
}

// The particle needs one update() before the conversion so that it has a cell and a list entry to
// pass on. The steam particle must then show up once in that same cell's list, with the water
// handle gone from the whole grid.
TEST_F(FluidsTest, ConversionKeepsMotionAndTakesTheCellListPlace)
{
    auto f = make();
    int w = f->addParticle(TC::FT_WATER, 1.0f, Vector2(5, 5), Vector2(4.9f, 5.2f), 2.0f);
    f->update(1.0f / 60.0f);
    // A copy, not a reference: the conversion frees the water slot, and the comparison needs the
    // values from before. The force is set after the copy and is therefore compared with its
    // literal value.
    FluidParticle const before = particle(*f, {TC::FT_WATER, w});
    particle(*f, {TC::FT_WATER, w}).mForce = Vector2(3, -7);

    f->changeParticleToFluidType(TC::FT_STEAM, {TC::FT_WATER, w});

    EXPECT_FALSE(particle(*f, {TC::FT_WATER, w}).mAlive);
    EXPECT_TRUE(f->mFluids[TC::FT_STEAM].used);
    ASSERT_EQ(f->mFluids[TC::FT_STEAM].particles->mLiveCount, 1);
    ParticleDescription const s{TC::FT_STEAM, 0};
    FluidParticle const& p = particle(*f, s);
    EXPECT_EQ(p.mPosition, before.mPosition);
    EXPECT_EQ(p.mOldPosition, before.mOldPosition);
    EXPECT_EQ(p.mVelocity, before.mVelocity);
    EXPECT_EQ(p.mSize, before.mSize);
    EXPECT_EQ(p.mForce, Vector2(3, -7));
    // Mass is not carried over: the water particle had 1.0 and the steam one has 0.25.
    // Temperature, size and motion do come across unchanged.
    EXPECT_FLOAT_EQ(p.mMass, 0.25f);
    EXPECT_FLOAT_EQ(Tarrow::particleTemperature(p), 2.0f);
    EXPECT_EQ(Tarrow::particleCellIndex(p), Tarrow::particleCellIndex(before));
    EXPECT_EQ(countInLists(*f, s), 1);
    EXPECT_EQ(countInLists(*f, {TC::FT_WATER, w}), 0);
    auto const& list = (*f->mCellParticles)[Tarrow::particleCellIndex(p)];
    EXPECT_EQ(std::count(list.begin(), list.end(), s), 1);
}

TEST_F(FluidsTest, ConversionIntoFullFluidLosesTheParticle)
{
    auto f = make(2);
    f->addParticle(TC::FT_STEAM, 0.25f, Vector2(1, 1), 0.0f);
    f->addParticle(TC::FT_STEAM, 0.25f, Vector2(9, 9), 0.0f);
    int w = f->addParticle(TC::FT_WATER, 1.0f, Vector2(5, 5), 0.0f);
    f->update(1.0f / 60.0f);

    // Steam has room for two particles and both slots are taken. The water particle is removed all
    // the same, so a refused conversion ends with one particle fewer in the world instead of
    // leaving the original in place.
    f->changeParticleToFluidType(TC::FT_STEAM, {TC::FT_WATER, w});

    EXPECT_EQ(f->mFluids[TC::FT_WATER].particles->mLiveCount, 0);
    EXPECT_EQ(f->mFluids[TC::FT_STEAM].particles->mLiveCount, 2);
    EXPECT_EQ(countInLists(*f, {TC::FT_WATER, w}), 0);
}

TEST_F(FluidsTest, RemovingTakesTheParticleOutOfItsCellOnce)
{
    auto f = make();
    int w = f->addParticle(TC::FT_WATER, 1.0f, Vector2(5, 5), 0.0f);
    f->update(1.0f / 60.0f);
    ASSERT_EQ(countInLists(*f, {TC::FT_WATER, w}), 1);

    f->removeParticle({TC::FT_WATER, w});
    EXPECT_EQ(countInLists(*f, {TC::FT_WATER, w}), 0);
    EXPECT_EQ(f->mFluids[TC::FT_WATER].particles->mLiveCount, 0);
    // The second removal hits a slot that is already free. It must leave the live count at 0 and
    // not take it to -1.
    f->removeParticle({TC::FT_WATER, w});
    EXPECT_EQ(f->mFluids[TC::FT_WATER].particles->mLiveCount, 0);
}

TEST_F(FluidsTest, BadHandlesAndFreedSlotsChangeNothing)
{
    auto f = make(4);
    int w = f->addParticle(TC::FT_WATER, 1.0f, Vector2(5, 5), 0.0f);
    int gone = f->addParticle(TC::FT_WATER, 1.0f, Vector2(6, 6), 0.0f);
    f->update(1.0f / 60.0f);
    f->removeParticle({TC::FT_WATER, gone});

    // In order: a fluid below and one past the range 0 to 2, an index below and one past the range
    // 0 to 3 that make(4) allows, and an index in range whose particle has been removed.
    ParticleDescription const bad[] = {{-1, 0}, {3, 0}, {TC::FT_WATER, -1}, {TC::FT_WATER, 4}, {TC::FT_WATER, gone}};
    for (ParticleDescription const& h : bad) {
        f->removeParticle(h);
        f->changeParticleToFluidType(TC::FT_STEAM, h);
        f->addDamping(h, 0.1f, 1);
    }
    // Here the handle is good and the target fluid is not. The particle has to survive, unlike in
    // a conversion into a full fluid, so the target must be checked before the source is removed.
    f->changeParticleToFluidType(7, {TC::FT_WATER, w});
    f->changeParticleToFluidType(-1, {TC::FT_WATER, w});
    EXPECT_EQ(f->addParticle(5, 1.0f, Vector2(1, 1), 0.0f), -1);
    EXPECT_EQ(f->getParticlesForFluid(3), nullptr);
    f->update(1.0f / 60.0f);

    EXPECT_EQ(f->mFluids[TC::FT_WATER].particles->mLiveCount, 1);
    EXPECT_TRUE(particle(*f, {TC::FT_WATER, w}).mAlive);
    // A freed slot is not brought back into another fluid.
    EXPECT_EQ(f->mFluids[TC::FT_STEAM].particles->mLiveCount, 0);
    EXPECT_FALSE(f->mFluids[TC::FT_STEAM].used);
    EXPECT_TRUE(f->mDampings.empty());
}

struct NeighborCase {
    char const* name;
    Vector2 max;  // bounds from (0, 0)
    GridCell cell;
    // The order runs column by column, top to bottom, and includes the cell itself. For cell {3,
    // 2} in the 4 x 3 grid, column 2 gives 6 and 10, then column 3 gives 7 and 11.
    std::vector<int> cells;  // expected list, in order
};

class FluidsNeighborTest : public FluidsTest, public testing::WithParamInterface<NeighborCase> {};

TEST_P(FluidsNeighborTest, ListHoldsTheCellsInsideTheGrid)
{
    NeighborCase const& c = GetParam();
    Fluids f(4, AABB(Vector2(0, 0), c.max));
    Fluids::NeighborList const& list = f.mNeighborGrid->get(c.cell.x, c.cell.y);
    // Only the first count entries of the cells array belong to the list, so the vector is built
    // from that part alone.
    EXPECT_EQ(std::vector<int>(list.cells, list.cells + list.count), c.cells);
}

// A 4 x 3 grid is 10 x 7.5; indices are x + y x 4.
INSTANTIATE_TEST_SUITE_P(
    FluidsGrid, FluidsNeighborTest,
    testing::Values(NeighborCase{"OneByOne", Vector2(2.5f, 2.5f), {0, 0}, {0}},
                    NeighborCase{"SmallerThanH", Vector2(1, 1), {0, 0}, {0}},
                    NeighborCase{"TopLeftCorner", Vector2(10, 7.5f), {0, 0}, {0, 4, 1, 5}},
                    NeighborCase{"BottomRightCorner", Vector2(10, 7.5f), {3, 2}, {6, 10, 7, 11}},
                    NeighborCase{"TopEdge", Vector2(10, 7.5f), {1, 0}, {0, 4, 1, 5, 2, 6}},
                    NeighborCase{"Inside", Vector2(10, 7.5f), {1, 1}, {0, 4, 8, 1, 5, 9, 2, 6, 10}}),
    [](testing::TestParamInfo<NeighborCase> const& info) { return std::string(info.param.name); });

TEST_F(FluidsTest, BoundsSmallerThanHGiveOneCellThatStillPairs)
{
    Fluids f(4, AABB(Vector2(0, 0), Vector2(1, 2)));
    EXPECT_EQ(f.mGrid->columns, 1);
    EXPECT_EQ(f.mGrid->rows, 1);
    f.addParticle(TC::FT_WATER, 1.0f, Vector2(0.5f, 1.0f), 0.0f);
    f.addParticle(TC::FT_WATER, 1.0f, Vector2(30, -40), 0.0f);  // outside: clamped into the cell
    f.addParticle(TC::FT_WATER, 1.0f, Vector2(0.6f, 1.5f), 0.0f);
    f.update(1.0f / 60.0f);
    // Sharing a cell is not enough to form a pair. The first and third particles are about 0.5
    // apart and make the single pair; the second keeps its far position although it is listed in
    // the same cell.
    EXPECT_EQ(f.mPairCount, 1);
    EXPECT_EQ((*f.mCellParticles)[0].size(), 3u);
}

TEST_F(FluidsTest, CollisionBehaviorsAreOwnedAndSymmetric)
{
    auto f = make();
    auto* first = new Fluids::CollisionBehavior();
    auto* second = new Fluids::CollisionBehavior();
    f->addCollisionBehavior(TC::FT_WATER, TC::FT_BLACK_OOZE, first);
    EXPECT_EQ(f->mBehaviorTable[1][2], first);
    EXPECT_EQ(f->mBehaviorTable[2][1], first);
    f->addCollisionBehavior(TC::FT_BLACK_OOZE, TC::FT_WATER, second);
    EXPECT_EQ(f->mBehaviorTable[1][2], second);
    EXPECT_EQ(f->mBehaviorTable[2][1], second);
    // Fluid 9 does not exist, yet the object is still taken over. The replaced first behaviour is
    // kept too, which gives three owned objects although the table points only at the second.
    f->addCollisionBehavior(TC::FT_STEAM, 9, new Fluids::CollisionBehavior());
    EXPECT_EQ(f->mCollisionBehaviors.size(), 3u);  // all freed with the fluids (the leak check sees it)
}

TEST_F(FluidsTest, CellQueries)
{
    auto f = make();
    int w = f->addParticle(TC::FT_WATER, 1.0f, Vector2(6, 13), 0.0f);
    f->update(1.0f / 60.0f);
    // Worked out for the particle at (6, 13): column 6 / 2.5 = 2.4, so 2, and row (20 - 13) / 2.5
    // = 2.8, so 2.
    GridCell cell(2, 2);  // x 5..7.5, y 15..12.5
    ASSERT_EQ(f->getParticleListForFluidCell(cell).size(), 1u);
    EXPECT_EQ(f->getParticleListForFluidCell(cell)[0], (ParticleDescription{TC::FT_WATER, w}));

    GridCell outside(8, 0);
    std::string err = OstraTest::captureStderr([&] { EXPECT_TRUE(f->getParticleListForFluidCell(outside).empty()); });
    EXPECT_NE(err.find("outside the grid"), std::string::npos);

    GridCell low, high;
    // The box sticks out on the left and at the top, so x = -5 and y = 40 are clamped to column 0
    // and row 0. The low cell takes its row from the upper edge; the lower edge y = 3 gives row 17
    // / 2.5 = 6.8, so 6.
    f->getBoundaryFluidCellsForAABB(AABB(Vector2(-5, 3), Vector2(6, 40)), low, high);
    EXPECT_EQ(low, GridCell(0, 0));
    EXPECT_EQ(high, GridCell(2, 6));
}

}  // namespace
