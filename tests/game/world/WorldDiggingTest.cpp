// Clearing cells in a capsule: which cells go, which materials are listed,
// what goes with ice, coal and algae, the redraw flags, edges of the grid and
// the collectibles' exposure.
#include "WorldObjectTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::World;

namespace {

class WorldDiggingTest : public WorldTest::ObjectWorldFixture {
protected:
    int countOf(int m) const
    {
        int count = 0;
        for (int i = 0; i < world->mMaterialGrid->getCount(); ++i) {
            count += (*world->mMaterialGrid)[i].material == m ? 1 : 0;
        }
        return count;
    }
};

TEST_F(WorldDiggingTest, ATapClearsExactlyTheCellsStrictlyWithinTheFingerRadius)
{
    struct Case {
        bool bonus;
        float radius;
    };
    for (Case const c : {Case{false, 3.0f}, Case{true, 5.0f}}) {
        buildWithKinds(std::vector<std::string>(24, std::string(30, 'D')));
        world->mDiggableMaterials = {TC::MT_DIRT};
        world->mBonusLevel = c.bonus;
        Vector2 const tap = centreOf(16, 13) + Vector2(0.1f, 0.05f);
        std::vector<TC::MaterialType> dug = world->_clearMaterialInCapsule(tap, tap);
        EXPECT_EQ(dug, (std::vector<TC::MaterialType>{TC::MT_DIRT}));
        int expected = 0;
        for (int y = 0; y < world->mGrid->rows; ++y) {
            for (int x = 0; x < world->mGrid->columns; ++x) {
                bool const inside = (centreOf(x, y) - tap).length() < c.radius;
                expected += inside ? 1 : 0;
                EXPECT_EQ(material(x, y), inside ? TC::MT_EMPTY : TC::MT_DIRT) << x << "," << y;
            }
        }
        EXPECT_EQ(countOf(TC::MT_EMPTY), expected);
    }
}

TEST_F(WorldDiggingTest, AFingerLeavesEverythingButDirt)
{
    buildWithKinds({"RRRRRRRRRR", "IIIIIIIIII", "AAAAAAAAAA", "CCCCCCCCCC"});
    world->mDiggableMaterials = {TC::MT_DIRT};
    std::vector<TC::MaterialType> dug = world->_clearMaterialInCapsule(centreOf(2, 1), centreOf(12, 4));
    EXPECT_TRUE(dug.empty());
    EXPECT_EQ(countOf(TC::MT_EMPTY), 0);
    EXPECT_FALSE(world->mCoalCells.empty());
    EXPECT_FALSE(world->mAlgaeCells.empty());
}

TEST_F(WorldDiggingTest, ClearedCellsTakeTheirFrozenWaterCoalAndAlgaeWithThem)
{
    buildWithKinds({"IIIIIIIIII", "IIIIIIIIII", "CCCCCCCCCC", "AAAAAAAAAA", "DDDDDDDDDD"});
    size_t const ice = world->mIceCells.size();
    ASSERT_GT(ice, 0u);
    int const water = liveParticles(TC::FT_WATER);
    Vector2 const centre = centreOf(7, 2);
    std::vector<TC::MaterialType> dug = world->_clearMaterialInCapsule(
        centre, centre, 2.5f, {TC::MT_DIRT, TC::MT_ROCK, TC::MT_COAL, TC::MT_ICE, TC::MT_ALGAE}, false, false);
    // Each material once, in the order first cleared (columns outer, rows inner).
    EXPECT_EQ(dug, (std::vector<TC::MaterialType>{TC::MT_COAL, TC::MT_ICE, TC::MT_ALGAE, TC::MT_DIRT}));
    for (auto const& entry : world->mIceCells) {
        EXPECT_NE(material(entry.first.x, entry.first.y), TC::MT_EMPTY);
    }
    EXPECT_LT(world->mIceCells.size(), ice);
    EXPECT_EQ(world->mCoalCells.count(GridCell(7, 2)), 0u);
    EXPECT_EQ(world->mAlgaeCells.count(GridCell(7, 3)), 0u);
    EXPECT_EQ(liveParticles(TC::FT_WATER), water);  // frozen water vanishes with its ice
    Tarrow::World::MaterialInfo const& info = world->mMaterialGrid->get(7, 2);
    EXPECT_EQ(info.collisionStatus, World::CS_OPEN);
    EXPECT_EQ(info.outlineMask, 0);
}

TEST_F(WorldDiggingTest, ADigFlagsTheBlocksOfTheCellsItClears)
{
    // 70 x 47 cells: blocks of 32 cells, 3 across and 2 down.
    buildWithKinds(std::vector<std::string>(40, std::string(66, 'D')));
    world->mDiggableMaterials = {TC::MT_DIRT};
    for (int i = 0; i < world->mVisBlockRedraw->getCount(); ++i) {
        (*world->mVisBlockRedraw)[i] = 0;
    }
    // Well inside block (1, 0): more than 10 cells from each of its borders.
    Vector2 const tap = centreOf(48, 16);
    world->_clearMaterialInCapsule(tap, tap);
    for (int by = 0; by < world->mVisBlockRedraw->getHeight(); ++by) {
        for (int bx = 0; bx < world->mVisBlockRedraw->getWidth(); ++bx) {
            EXPECT_EQ(world->mVisBlockRedraw->get(bx, by), bx == 1 && by == 0 ? 1 : 0) << bx << "," << by;
        }
    }
}

TEST_F(WorldDiggingTest, DiggingOffTheGridOrWithoutARadiusClearsNothingAndStaysInside)
{
    buildWithKinds(std::vector<std::string>(10, std::string(10, 'D')));
    world->mDiggableMaterials = {TC::MT_DIRT};
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector2 from;
        Vector2 to;
        float radius;
    };
    Vector2 const inside = centreOf(5, 5);
    for (Case const c : {Case{Vector2(-500, 0), Vector2(-400, 3), 3.0f}, Case{Vector2(1e30f, -1e30f), inside, 0.0f},
                         Case{inside, inside, -3.0f}, Case{inside, inside, nan}, Case{Vector2(nan, nan), inside, 0.5f},
                         Case{Vector2(inf, 0), Vector2(-inf, 0), 1.0f}}) {
        std::vector<TC::MaterialType> dug =
            world->_clearMaterialInCapsule(c.from, c.to, c.radius, {TC::MT_DIRT}, false, true);
        EXPECT_TRUE(dug.empty()) << c.from.X << " " << c.radius;
    }
    // A huge radius reaches the whole grid and no further.
    std::vector<TC::MaterialType> dug = world->_clearMaterialInCapsule(inside, inside, 1e9f, {TC::MT_DIRT}, false, true);
    EXPECT_EQ(dug, (std::vector<TC::MaterialType>{TC::MT_DIRT}));
    EXPECT_EQ(countOf(TC::MT_DIRT), 0);
    World empty(0.8f, 80);
    EXPECT_TRUE(empty._clearMaterialInCapsule(Vector2(0, 0), Vector2(1, 1)).empty());
}

// Rock throws a chip for one cleared cell in 14; dirt a crumb for one in 10,
// and for up to one in 5 when a stroke is longer than 10 units in one event.
// A dig without effects, or without the effect set, throws none.
TEST_F(WorldDiggingTest, ChipsAndCrumbsComeAtTheirRates)
{
    struct Case {
        char material;
        float stroke;  // units moved in one event
        bool effects;
        int oneIn;     // 0: none
    };
    Case const cases[] = {
        {'D', 0.0f, true, 10}, {'D', 8.0f, true, 10}, {'D', 12.0f, true, 8}, {'D', 20.0f, true, 5},
        {'R', 20.0f, true, 14}, {'R', 0.0f, false, 0}, {'D', 20.0f, false, 0},
    };
    std::srand(3);
    for (Case const& c : cases) {
        buildWithKinds(std::vector<std::string>(80, std::string(80, c.material)));
        world->mDiggableMaterials = {TC::MT_DIRT};
        delete world->mEffectParticles;
        world->mEffectParticles = new Ostra::ParticleSet(20000);
        int const solid = c.material == 'D' ? TC::MT_DIRT : TC::MT_ROCK;
        int const before = countOf(solid);
        // Strokes side by side over the whole level, each cell cleared at most once.
        int const span = static_cast<int>(c.stroke / 0.8f);
        for (int y = 4; y < 80; y += 6) {
            for (int x = 4; x + span < 80; x += span + 6) {
                Vector2 const from = centreOf(x, y);
                Vector2 const to = from + Vector2(c.stroke, 0.0f);
                if (c.material == 'D' && c.effects) {
                    world->_clearMaterialInCapsule(from, to);
                } else {
                    world->_clearMaterialInCapsule(from, to, TC::TOUCH_RADIUS, {solid}, false, c.effects);
                }
            }
        }
        int const cleared = before - countOf(solid);
        ASSERT_GT(cleared, 3000) << c.material << " " << c.stroke;
        int const thrown = world->mEffectParticles->mLiveCount;
        if (c.oneIn == 0) {
            EXPECT_EQ(thrown, 0) << c.material << " " << c.stroke;
        } else {
            EXPECT_NEAR(static_cast<float>(thrown) * static_cast<float>(c.oneIn) / static_cast<float>(cleared), 1.0f,
                        0.1f)
                << c.material << " " << c.stroke << ": " << thrown << " of " << cleared;
        }
        // Chips take pictures 13..22, crumbs 0..12.
        for (int i = 0; i <= world->mEffectParticles->getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
            if (p.mAlive) {
                EXPECT_EQ(p.mTextureIndex >= 13 && p.mTextureIndex <= 22, c.material == 'R') << p.mTextureIndex;
                EXPECT_LE(p.mTextureIndex, 22);
            }
        }
    }
    // Without the effect set nothing is thrown and the dig still clears.
    buildWithKinds(std::vector<std::string>(10, std::string(10, 'D')));
    world->mDiggableMaterials = {TC::MT_DIRT};
    delete world->mEffectParticles;
    world->mEffectParticles = nullptr;
    EXPECT_EQ(world->_clearMaterialInCapsule(centreOf(5, 5), centreOf(6, 5) + Vector2(12, 0)),
              (std::vector<TC::MaterialType>{TC::MT_DIRT}));
}

TEST_F(WorldDiggingTest, ACollectibleIsExposedAsTheCellsInsideItOpen)
{
    buildWithKinds(std::vector<std::string>(20, std::string(20, 'D')));
    world->mDiggableMaterials = {TC::MT_DIRT};
    auto* gem = addProbe("gem", centreOf(10, 10), 1.0f, Tarrow::KIND_COLLECTIBLE, false);
    auto* shapeless = addProbe("ghost", centreOf(3, 3), 0.0f, Tarrow::KIND_COLLECTIBLE, false);
    shapeless->mBounds = Ostra::AABB(centreOf(3, 3) - Vector2(1, 1), centreOf(3, 3) + Vector2(1, 1));

    // A dig that reaches one cell centre of the gem: partly exposed.
    world->_clearMaterialInCapsule(centreOf(10, 6), centreOf(10, 6), 3.25f, {TC::MT_DIRT}, false, false);
    EXPECT_EQ(kinds->exposed[gem], 1);
    world->_clearMaterialInCapsule(centreOf(10, 10), centreOf(10, 10), 3.0f, {TC::MT_DIRT}, false, false);
    EXPECT_EQ(kinds->exposed[gem], 2);

    // No cell centre inside its shapes: fully exposed at the first check.
    world->_collectibleIsRevealedCheck(shapeless);
    EXPECT_EQ(kinds->exposed[shapeless], 2);
}

}  // namespace
