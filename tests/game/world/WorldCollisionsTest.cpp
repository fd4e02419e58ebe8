// Particles against the ground and the level's sides, the ground's reactions,
// and soft bodies leaving the level.
#include "WorldObjectTestSupport.h"

#include <cstdlib>

using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;
using Tarrow::World;

namespace {

TEST(WorldSegmentContact, APointTouchingAFloorKeepsItsSlideAndBouncesAFifth)
{
    struct Case {
        Vector2 position;
        Vector2 previous;
        bool contact;
        Vector2 newPosition;
        Vector2 newPrevious;
    };
    Vector2 const s0(0, 0);
    Vector2 const s1(10, 0);  // normal (0, 1): up
    for (Case const c : {
             Case{Vector2(5, 0.05f), Vector2(4, 0.55f), true, Vector2(5, 0.1f), Vector2(4, 0.0f)},
             Case{Vector2(5, -0.3f), Vector2(5, 0.7f), true, Vector2(5, 0.1f), Vector2(5, -0.1f)},
             // Already leaving: the motion stays.
             Case{Vector2(5, 0.05f), Vector2(5, 0.0f), true, Vector2(5, 0.1f), Vector2(5, 0.05f)},
             Case{Vector2(5, 0.5f), Vector2(5, 1.0f), false, Vector2(5, 0.5f), Vector2(5, 1.0f)},
         }) {
        Vector2 p = c.position;
        Vector2 q = c.previous;
        EXPECT_EQ(World::_segmentContact(p, q, s0, s1, 0.1f, 1.0f, 0.2f), c.contact);
        EXPECT_NEAR(p.X, c.newPosition.X, 1e-5f);
        EXPECT_NEAR(p.Y, c.newPosition.Y, 1e-5f);
        EXPECT_NEAR(q.X, c.newPrevious.X, 1e-5f);
        EXPECT_NEAR(q.Y, c.newPrevious.Y, 1e-5f);
    }
}

class WorldCollisionsTest : public WorldTest::ObjectWorldFixture {
protected:
    ParticleDescription add(int fluid, Vector2 at, float temperature = 0.0f, Vector2 motion = Vector2(0, 0))
    {
        int const index = world->mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, at - motion,
                                                      temperature);
        return ParticleDescription{fluid, index};
    }
    Ostra::FluidParticle& particle(ParticleDescription const& d)
    {
        return world->mFluids->getParticlesForFluid(d.fluid)->mParticles[static_cast<size_t>(d.index)];
    }
};

TEST_F(WorldCollisionsTest, FallingWaterStaysOutOfTheRock)
{
    std::vector<std::string> rows(10, std::string(16, '.'));
    for (int r = 2; r < 5; ++r) {
        rows[static_cast<size_t>(r)] = "....wwwwwwww....";
    }
    rows.push_back(std::string(16, 'R'));
    buildWithKinds(rows);
    world->rebuildPolygonsForGrid();
    ASSERT_GT(liveParticles(TC::FT_WATER), 0);
    float const rockTop = centreOf(0, 10).Y + 0.4f;
    for (int step = 0; step < 240; ++step) {
        world->update(TC::PhysicsUpdateRate);
    }
    Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(TC::FT_WATER);
    int checked = 0;
    for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
        Ostra::FluidParticle const& p = set->mParticles[static_cast<size_t>(i)];
        if (p.mAlive && world->mLevelBounds.contains(p.mPosition)) {
            EXPECT_GT(p.mPosition.Y, rockTop - 0.4f) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(WorldCollisionsTest, TheLevelsSidesTakeWhatLeavesThem)
{
    struct Case {
        int fluid;
        bool bonus;
        Vector2 (*where)(Ostra::AABB const&);
        bool removed;
    };
    auto right = [](Ostra::AABB const& b) { return Vector2(b.Max.X + 0.5f, 0.0f); };
    auto below = [](Ostra::AABB const& b) { return Vector2(0.0f, b.Min.Y - 0.5f); };
    auto above = [](Ostra::AABB const& b) { return Vector2(0.0f, b.Max.Y + 0.5f); };
    for (Case const c : {Case{TC::FT_WATER, false, right, true}, Case{TC::FT_STEAM, false, below, false},
                         Case{TC::FT_STEAM, true, below, true}, Case{TC::FT_WATER, false, above, false},
                         Case{TC::FT_BLACK_OOZE, false, above, false}, Case{TC::FT_BLACK_OOZE, false, below, true}}) {
        buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
        world->mBonusLevel = c.bonus;
        world->mSteamCeiling = 1000.0f;
        world->mSpillClock = 5.0f;
        ParticleDescription const d = add(c.fluid, c.where(world->mLevelBounds));
        world->_resolveParticleCollisions();
        EXPECT_EQ(particle(d).mAlive, !c.removed) << c.fluid << " bonus " << c.bonus;
        if (c.fluid == TC::FT_WATER && c.removed) {
            EXPECT_EQ(world->mSpillClock, 0.0f);
        }
    }
}

TEST_F(WorldCollisionsTest, SideSpillsSplashAboutOneParticleInThree)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(200);
    std::srand(3);
    for (int i = 0; i < 90; ++i) {
        add(TC::FT_WATER, Vector2(world->mLevelBounds.Max.X + 0.5f, 0.0f));
        world->_resolveParticleCollisions();
    }
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    int const splashes = world->mEffectParticles->mLiveCount;
    EXPECT_GT(splashes, 15);
    EXPECT_LT(splashes, 50);
}

TEST_F(WorldCollisionsTest, AlgaeDrinksWaterAndGrowsIntoTheNearestOpenCell)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    paint(6, 4, {"A"});
    world->_addAlgaeDot(GridCell(6, 4));
    ParticleDescription const water = add(TC::FT_WATER, centreOf(6, 4));
    ParticleDescription const steam = add(TC::FT_STEAM, centreOf(6, 4));
    world->_resolveParticleCollisions();
    EXPECT_FALSE(particle(water).mAlive);
    EXPECT_TRUE(particle(steam).mAlive);
    EXPECT_EQ(world->mAlgaeCells.size(), 2u);
    int algae = 0;
    for (int y = 3; y <= 5; ++y) {
        for (int x = 5; x <= 7; ++x) {
            algae += material(x, y) == TC::MT_ALGAE ? 1 : 0;
        }
    }
    EXPECT_EQ(algae, 2);
}

// An ice block of 6 x 4 image cells in open space (thinner blocks are cleaned away).
std::vector<std::string> const kIceBlock = {"............", "............", "...IIIIII...", "...IIIIII...",
                                            "...IIIIII...", "...IIIIII...", "............", "............"};

TEST_F(WorldCollisionsTest, SteamOnIceCondensesAtOnceWaterFreezesAfterTwentyContacts)
{
    buildWithKinds(kIceBlock);
    world->rebuildPolygonsForGrid();
    // A border cell of the block's top, holding a segment of ice.
    GridCell edge(-1, -1);
    for (int x = 6; x <= 9 && edge.x < 0; ++x) {
        World::MaterialInfo const& info = world->mMaterialGrid->get(x, 2);
        if (info.collisionStatus == World::CS_SEGMENT && info.material == TC::MT_ICE) {
            edge = GridCell(x, 2);
        }
    }
    ASSERT_GE(edge.x, 0);
    add(TC::FT_STEAM, centreOf(edge.x, edge.y));
    world->_resolveParticleCollisions();
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 0);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 1);

    auto frozenCount = [this] {
        int sum = 0;
        for (auto const& entry : world->mIceCells) {
            sum += entry.second;
        }
        return sum;
    };
    int const frozenBefore = frozenCount();
    int contacts = 0;
    while (liveParticles(TC::FT_WATER) > 0 && contacts < 40) {
        Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(TC::FT_WATER);
        for (Ostra::FluidParticle& p : set->mParticles) {
            if (p.mAlive) {
                p.mPosition = p.mOldPosition = centreOf(edge.x, edge.y);
            }
        }
        world->_resolveParticleCollisions();
        ++contacts;
    }
    EXPECT_EQ(contacts, 20);
    EXPECT_EQ(frozenCount(), frozenBefore + 1);
}

TEST_F(WorldCollisionsTest, HotOozeOnIceMeltsTheBlockAndVanishes)
{
    buildWithKinds(kIceBlock);
    world->rebuildPolygonsForGrid();
    size_t const frozen = world->mIceCells.size();
    ASSERT_GT(frozen, 0u);
    add(TC::FT_BLACK_OOZE, centreOf(7, 3), TC::TEMP_THRESHOLD);
    world->_resolveParticleCollisions();
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
    EXPECT_EQ(snapshot(5, 2, 6, 4), (std::vector<std::string>(4, "......")));
    EXPECT_TRUE(world->mIceCells.empty());
    EXPECT_EQ(liveParticles(TC::FT_WATER), static_cast<int>(frozen));
}

TEST_F(WorldCollisionsTest, FloatersLeavingSidewaysAreDroppedBalloonsNever)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    Ostra::ParticleSet points(4);
    auto* floater = addProbe("floater", world->mLevelBounds.Min - Vector2(10, -5), 1.0f, Tarrow::KIND_FLOATER);
    auto* balloon = addProbe("balloon", world->mLevelBounds.Min - Vector2(10, -5), 1.0f, Tarrow::KIND_WATER_BALLOON);
    kinds->softBodies[floater] = &points;
    kinds->softBodies[balloon] = &points;
    world->_resolveObjectCollisions();
    EXPECT_TRUE(floater->mDead);
    EXPECT_FALSE(balloon->mDead);
}

}  // namespace
