// Particles against the ground and the level's sides, the ground's reactions,
// and soft bodies leaving the level.
#include "LevelLoadTestSupport.h"
#include "WorldObjectTestSupport.h"

#include "LogCapture.h"
#include "game/objects/Floater.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>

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

// An object that takes the particles entering it (when `takes`), noting each.
class Drain : public WorldTest::ProbeObject {
public:
    Drain(std::vector<std::string>* log, std::string name, Vector2 centre, float half, int kind, bool takes)
        : ProbeObject(log, name, centre, half, kind), mTakes(takes)
    {
        mFluidsCollide = true;
    }
    void particleHasCollided(Tarrow::Fluids*, ParticleDescription const&, int, bool& remove) override
    {
        note("hit");
        remove = mTakes;
    }
    bool mTakes;
};

// The recording kinds, with momentary switches and the temperature ball's
// reports of what it touched.
class CollisionKinds : public WorldTest::RecordingKinds {
public:
    int switchType(Tarrow::InteractiveObject* o) override { return momentary.count(o) != 0 ? 1 : 0; }
    void temperatureBallTouchedMaterial(Tarrow::InteractiveObject* o, GridCell const& cell, int material) override
    {
        log.push_back(name(o) + " touched " + std::to_string(cell.x) + "," + std::to_string(cell.y) + " material " +
                      std::to_string(material));
    }
    bool softBodyCollidesWith(Tarrow::InteractiveObject* body, Tarrow::InteractiveObject*) override
    {
        return passesThrough.count(body) == 0;
    }
    std::set<Tarrow::InteractiveObject*> momentary;
    std::set<Tarrow::InteractiveObject*> passesThrough;  // soft bodies that meet no object
};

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
    // Makes cell (x, y) a border cell of `material` whose segment crosses its
    // centre from `from` to `to` (offsets from the centre).
    World::MaterialInfo& border(int x, int y, int material, Vector2 from, Vector2 to)
    {
        paint(x, y, {"R"});
        World::MaterialInfo& info = world->mMaterialGrid->get(x, y);
        info.material = static_cast<uint8_t>(material);
        info.segmentMaterial = static_cast<uint8_t>(material);
        info.collisionStatus = World::CS_SEGMENT;
        info.segmentStart = centreOf(x, y) + from;
        info.segmentEnd = centreOf(x, y) + to;
        return info;
    }
    int cellIndex(int x, int y) const { return x + y * world->mMaterialGrid->getWidth(); }

    // Lists a particle in its fluid cell, as the fluid step would.
    ParticleDescription listed(ParticleDescription const& d)
    {
        GridCell cell = world->mFluids->mGrid->getCellForPos(particle(d).mPosition);
        world->mFluids->getParticleListForFluidCell(cell).push_back(d);
        return d;
    }
    Drain* addDrain(std::string const& name, Vector2 centre, float half, bool takes, int kind = Tarrow::KIND_PLAIN)
    {
        auto* drain = new Drain(&log, name, centre, half, kind, takes);
        drain->mWorld = world.get();
        world->mObjects.push_back(drain);
        return drain;
    }
    CollisionKinds* useCollisionKinds()
    {
        auto* k = new CollisionKinds();
        world->setObjectKinds(k);
        kinds = k;
        return k;
    }
    // A soft body's point masses: `count` points, each at rest at `at`.
    Ostra::ParticleSet* pointsFor(Tarrow::InteractiveObject* body, std::vector<Vector2> const& at)
    {
        mPointSets.push_back(std::make_unique<Ostra::ParticleSet>(static_cast<int>(at.size()) + 1));
        Ostra::ParticleSet* set = mPointSets.back().get();
        for (Vector2 const& p : at) {
            int index = -1;
            EXPECT_TRUE(set->addParticle(1.0f, p, 0.0f, Vector2(1, 1), index));
            set->mParticles[static_cast<size_t>(index)].mOldPosition = p;
        }
        kinds->softBodies[body] = set;
        return set;
    }
    void TearDown() override
    {
        ObjectWorldFixture::TearDown();
        mPointSets.clear();
    }
    std::vector<std::unique_ptr<Ostra::ParticleSet>> mPointSets;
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
        bool removeAtTop = false;       // the play screen shows the level's top
        float ceilingAboveTop = 1000.0f;  // the steam ceiling, from the level's top edge
    };
    auto right = [](Ostra::AABB const& b) { return Vector2(b.Max.X + 0.5f, 0.0f); };
    auto left = [](Ostra::AABB const& b) { return Vector2(b.Min.X - 0.5f, 0.0f); };
    auto below = [](Ostra::AABB const& b) { return Vector2(0.0f, b.Min.Y - 0.5f); };
    auto above = [](Ostra::AABB const& b) { return Vector2(0.0f, b.Max.Y + 0.5f); };
    for (Case const c : {Case{TC::FT_WATER, false, right, true}, Case{TC::FT_STEAM, false, below, false},
                         Case{TC::FT_STEAM, true, below, true}, Case{TC::FT_WATER, false, above, false},
                         Case{TC::FT_BLACK_OOZE, false, above, false}, Case{TC::FT_BLACK_OOZE, false, below, true},
                         Case{TC::FT_WATER, false, left, true}, Case{TC::FT_STEAM, false, left, true},
                         // Steam above the top leaves only past the ceiling or where the top is shown.
                         Case{TC::FT_STEAM, false, above, false}, Case{TC::FT_STEAM, false, above, true, true},
                         Case{TC::FT_STEAM, false, above, true, false, 0.2f},
                         Case{TC::FT_WATER, false, above, false, true, 0.2f},
                         // In a bonus level water and ooze follow the steam's rule at the top.
                         Case{TC::FT_WATER, true, above, false}, Case{TC::FT_WATER, true, above, true, true},
                         Case{TC::FT_BLACK_OOZE, true, above, true, false, 0.2f}}) {
        buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
        world->mBonusLevel = c.bonus;
        world->mRemoveSteamAtTop = c.removeAtTop;
        world->mSteamCeiling = world->mLevelBounds.Max.Y + c.ceilingAboveTop;
        world->mSpillClock = 5.0f;
        ParticleDescription const d = add(c.fluid, c.where(world->mLevelBounds));
        world->_resolveParticleCollisions();
        EXPECT_EQ(particle(d).mAlive, !c.removed) << c.fluid << " bonus " << c.bonus << " at top " << c.removeAtTop
                                                  << " ceiling " << c.ceilingAboveTop;
        // Only water leaving by a side restarts the spill clock.
        bool const sideSpill = c.fluid == TC::FT_WATER && (c.where == +right || c.where == +left);
        EXPECT_EQ(world->mSpillClock, sideSpill ? 0.0f : 5.0f) << c.fluid;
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

TEST_F(WorldCollisionsTest, OnceASecondHasPassedSinceASideSpillEveryExitSplashes)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(200);
    world->mRemoveSteamAtTop = true;
    Ostra::AABB const b = world->mLevelBounds;
    struct Exit {
        int fluid;
        Vector2 at;
        Vector2 offset;  // towards the level, where the splash is centred
    };
    Exit const exits[] = {
        {TC::FT_BLACK_OOZE, Vector2(1.0f, b.Min.Y - 0.5f), Vector2(0.0f, 3.5f)},
        {TC::FT_WATER, Vector2(-1.0f, b.Min.Y - 0.5f), Vector2(0.0f, 3.5f)},
        {TC::FT_STEAM, Vector2(b.Min.X - 0.5f, 1.0f), Vector2(3.5f, 1.5f)},
        {TC::FT_STEAM, Vector2(b.Max.X + 0.5f, -1.0f), Vector2(-3.5f, 1.5f)},
        {TC::FT_STEAM, Vector2(2.0f, b.Max.Y + 0.5f), Vector2(0.0f, -3.5f)},
    };
    std::srand(11);
    for (Exit const& e : exits) {
        for (int k = 0; k < 6; ++k) {
            world->mSpillClock = 1.5f;
            std::vector<bool> wasAlive;
            for (Ostra::Particle const& p : world->mEffectParticles->mParticles) {
                wasAlive.push_back(p.mAlive);
            }
            add(e.fluid, e.at);
            world->_resolveParticleCollisions();
            Ostra::Particle const* splash = nullptr;
            int made = 0;
            for (size_t i = 0; i < wasAlive.size(); ++i) {
                if (world->mEffectParticles->mParticles[i].mAlive && !wasAlive[i]) {
                    splash = &world->mEffectParticles->mParticles[i];
                    ++made;
                }
            }
            ASSERT_EQ(made, 1) << e.fluid << " exit " << k;
            Vector2 const centre = e.at + e.offset;
            EXPECT_LE(std::abs(splash->mPosition.X - centre.X), 3.0f);
            EXPECT_LE(std::abs(splash->mPosition.Y - centre.Y), 3.0f);
            EXPECT_EQ(splash->mTextureIndex, 32);
            EXPECT_EQ(splash->mMass, 1.0f);
            EXPECT_EQ(splash->mPosition, splash->mOldPosition) << "a splash does not drift";
            EXPECT_GE(splash->mAngle, 150.0f);
            EXPECT_LE(splash->mAngle, 190.0f);
            EXPECT_EQ(splash->mSize, Vector2(5.0f, 5.0f));
            EXPECT_GE(splash->mTotalLifetime, 0.4f);
            EXPECT_LE(splash->mTotalLifetime, 0.6f);
            EXPECT_FALSE(splash->mFlag) << "splashes are not pulled down";
        }
    }
    EXPECT_EQ(liveParticles(TC::FT_STEAM) + liveParticles(TC::FT_WATER) + liveParticles(TC::FT_BLACK_OOZE), 0);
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

// A particle inside solid ground looks back along its trail: the first open
// cell takes it at rest, the first border cell lends its segment; else the
// cell's nearest border cell does, and with none it goes back to its fourth
// trail point.
TEST_F(WorldCollisionsTest, AParticleInsideTheGroundIsPutBackByItsTrail)
{
    struct Case {
        char const* name;
        GridCell trail[4];
        bool nearestEdge;
        Vector2 position;  // expected, as offsets resolved below
        int expect;        // 0 at rest in the open trail cell, 1 on the floor segment, 2 on the wall segment, 3 back
    };
    GridCell const open(5, 6);
    GridCell const inner(7, 6);
    GridCell const floor(8, 4);
    Case const cases[] = {
        {"OpenTrailCell", {open, floor, inner, inner}, true, Vector2(), 0},
        {"BorderTrailCellBeforeAnOpenOne", {inner, floor, open, inner}, true, Vector2(), 1},
        {"NearestBorderCell", {inner, inner, inner, inner}, true, Vector2(), 2},
        {"NoBorderCellAtAll", {inner, inner, inner, inner}, false, Vector2(), 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
        paint(7, 6, {"RR"});
        // A floor two rows up (normal up) and a wall two columns right (normal right).
        border(8, 4, TC::MT_ROCK, Vector2(-0.4f, 0.0f), Vector2(0.4f, 0.0f));
        border(10, 6, TC::MT_ROCK, Vector2(0.0f, 0.4f), Vector2(0.0f, -0.4f));
        world->mMaterialGrid->get(8, 6).nearestEdgeCell = c.nearestEdge ? cellIndex(10, 6) : -1;
        world->mMaterialGrid->get(7, 6).nearestEdgeCell = -1;

        Vector2 const p = centreOf(8, 6) + Vector2(0.1f, -0.1f);
        ParticleDescription const d = add(TC::FT_WATER, p);
        Ostra::FluidParticle& q = particle(d);
        for (int k = 0; k < 4; ++k) {
            q.mTrail[k] = centreOf(c.trail[k].x, c.trail[k].y) + Vector2(0.05f * static_cast<float>(k), 0.0f);
        }
        world->_resolveParticleCollisions();

        ASSERT_TRUE(q.mAlive);
        switch (c.expect) {
            case 0:
                EXPECT_EQ(q.mPosition, q.mTrail[0]);
                EXPECT_EQ(q.mOldPosition, q.mTrail[0]);
                break;
            case 1:
                EXPECT_NEAR(q.mPosition.X, p.X, 1e-5f);
                EXPECT_NEAR(q.mPosition.Y, centreOf(8, 4).Y + 0.1f, 1e-5f);
                break;
            case 2:
                EXPECT_NEAR(q.mPosition.X, centreOf(10, 6).X + 0.1f, 1e-5f);
                EXPECT_NEAR(q.mPosition.Y, p.Y, 1e-5f);
                break;
            default:
                EXPECT_EQ(q.mPosition, q.mTrail[3]);
                EXPECT_NEAR(q.mOldPosition.X, 2.0f * q.mTrail[3].X - p.X, 1e-5f);
                EXPECT_NEAR(q.mOldPosition.Y, 2.0f * q.mTrail[3].Y - p.Y, 1e-5f);
                break;
        }
    }
}

// What the ground does to a slow or fast particle on it: coal boils water,
// ice cools it; a fast particle is left alone. Coal acts through the cell
// whose segment was used, ice only through the particle's own cell.
TEST_F(WorldCollisionsTest, CoalHeatsAndIceCoolsOnlySlowParticles)
{
    struct Case {
        char const* name;
        int fluid;
        int ground;        // material of the border cell
        bool fromInside;   // the particle is inside rock below it, its trail in the border cell
        float speed;
        int steam;         // particles after the pass
        int water;
        float temperature;  // of the water particle, when one is left
    };
    Case const cases[] = {
        {"SlowWaterOnCoalBoils", TC::FT_WATER, TC::MT_COAL, false, 1.0f, 1, 0, 0.0f},
        {"FastWaterOnCoalStays", TC::FT_WATER, TC::MT_COAL, false, 3.5f, 0, 1, 0.0f},
        {"SlowSteamOnCoalStays", TC::FT_STEAM, TC::MT_COAL, false, 1.0f, 1, 0, 0.0f},
        {"CoalReachedThroughTheTrailBoils", TC::FT_WATER, TC::MT_COAL, true, 1.0f, 1, 0, 0.0f},
        {"SlowWaterOnIceCools", TC::FT_WATER, TC::MT_ICE, false, 1.0f, 0, 1, -TC::TEMP_INCREMENT},
        {"FastWaterOnIceStays", TC::FT_WATER, TC::MT_ICE, false, 3.5f, 0, 1, 0.0f},
        {"IceReachedThroughTheTrailDoesNotCool", TC::FT_WATER, TC::MT_ICE, true, 1.0f, 0, 1, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
        border(8, 5, c.ground, Vector2(-0.4f, 0.0f), Vector2(0.4f, 0.0f));
        paint(8, 6, {"R"});
        world->mMaterialGrid->get(8, 6).nearestEdgeCell = -1;
        Vector2 const at = c.fromInside ? centreOf(8, 6) : centreOf(8, 5) + Vector2(0.0f, 0.05f);
        ParticleDescription const d = add(c.fluid, at);
        Ostra::FluidParticle& q = particle(d);
        for (Vector2& t : q.mTrail) {
            t = centreOf(8, 5) + Vector2(0.0f, 0.05f);
        }
        q.mVelocity = Vector2(c.speed, 0.0f);
        world->_resolveParticleCollisions();

        EXPECT_EQ(liveParticles(TC::FT_STEAM), c.steam);
        EXPECT_EQ(liveParticles(TC::FT_WATER), c.water);
        if (c.water == 1) {
            EXPECT_FLOAT_EQ(Tarrow::particleTemperature(q), c.temperature);
        }
    }
}

TEST_F(WorldCollisionsTest, AlgaeDrinksOozeWithoutGrowingAndEachGrowthSparkles)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(50);
    paint(6, 4, {"A"});
    world->_addAlgaeDot(GridCell(6, 4));
    ParticleDescription const ooze = add(TC::FT_BLACK_OOZE, centreOf(6, 4), TC::TEMP_THRESHOLD);
    world->_resolveParticleCollisions();
    EXPECT_FALSE(particle(ooze).mAlive);
    EXPECT_EQ(world->mAlgaeCells.size(), 1u) << "ooze feeds no algae";
    EXPECT_EQ(world->mMaterialGrid->get(6, 4).algaeFeedCount, 0);
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 0);

    Vector2 const at = centreOf(6, 4) + Vector2(0.1f, 0.05f);
    ParticleDescription const water = add(TC::FT_WATER, at);
    world->_resolveParticleCollisions();
    EXPECT_FALSE(particle(water).mAlive);
    EXPECT_EQ(world->mAlgaeCells.size(), 2u);
    EXPECT_EQ(world->mMaterialGrid->get(6, 4).algaeFeedCount, 0) << "the count starts again after a growth";
    ASSERT_EQ(world->mEffectParticles->mLiveCount, 1);
    Ostra::Particle const& sparkle = world->mEffectParticles->mParticles[0];
    EXPECT_EQ(sparkle.mPosition, at);
    EXPECT_LE(std::abs(sparkle.mOldPosition.X - at.X), 0.1f + 1e-6f);
    EXPECT_LE(std::abs(sparkle.mOldPosition.Y - at.Y), 0.1f + 1e-6f);
    EXPECT_EQ(sparkle.mTextureIndex, 36);
    EXPECT_EQ(sparkle.mSize.X, sparkle.mSize.Y);
    EXPECT_GE(sparkle.mSize.X, 0.5f);
    EXPECT_LE(sparkle.mSize.X, 1.0f);
    EXPECT_GE(sparkle.mTotalLifetime, 0.9f);
    EXPECT_LE(sparkle.mTotalLifetime, 1.1f);
    float const degrees = std::abs(sparkle.mOmega) * 180.0f / 3.14159265f;
    EXPECT_GE(degrees, 30.0f - 1e-3f);
    EXPECT_LT(degrees, 60.0f);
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

TEST_F(WorldCollisionsTest, ParticlesInAnObjectAreHandedToItAndTakenOnce)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    Vector2 const c = centreOf(10, 6);
    addDrain("a", c, 1.0f, true);
    addDrain("b", c + Vector2(0.5f, 0.0f), 1.0f, true);
    addDrain("keeper", c, 1.0f, false);
    addDrain("dry", c, 1.0f, true)->mFluidsCollide = false;
    ParticleDescription const inside = listed(add(TC::FT_WATER, c + Vector2(0.2f, 0.1f)));
    ParticleDescription const outside = listed(add(TC::FT_WATER, c + Vector2(3.0f, 0.0f)));
    world->_resolveObjectCollisions();
    EXPECT_EQ(log, (std::vector<std::string>{"a hit", "b hit", "keeper hit"}));
    EXPECT_FALSE(particle(inside).mAlive);
    EXPECT_TRUE(particle(outside).mAlive);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 1);
}

// Halved until no longer than 0.3: 2, 1, 0.5, 0.25. A motion without end
// would never halve below it, and one that is no number would spread to the
// particle: both stop dead.
TEST_F(WorldCollisionsTest, AMatterBeamSlowsTheParticlesInItsBox)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        int temperatureType;
        float motion;
        float expected;
    };
    for (Case const c : {Case{2, 2.0f, 0.25f}, Case{0, 2.0f, 2.0f}, Case{2, inf, 0.0f},
                         Case{2, std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.temperatureType << " " << c.motion);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        Vector2 const at = centreOf(10, 6);
        Drain* ray = addDrain("ray", at, 1.0f, false, Tarrow::KIND_TEMPERATURE_RAY);
        kinds->rayType[ray] = c.temperatureType;
        ParticleDescription const d = listed(add(TC::FT_WATER, at, 0.0f, Vector2(c.motion, 0.0f)));
        world->_resolveObjectCollisions();
        Vector2 const motion = particle(d).mPosition - particle(d).mOldPosition;
        EXPECT_NEAR(motion.X, c.expected, 1e-5f);
        EXPECT_EQ(motion.Y, 0.0f);
        EXPECT_EQ(particle(d).mPosition, at);
    }
}

TEST_F(WorldCollisionsTest, SoftBodiesOnCoalDotsBalloonsPopAndBallsReportTheCell)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    CollisionKinds* k = useCollisionKinds();
    paint(8, 5, {"C"});
    Vector2 const coal = centreOf(8, 5);
    auto* balloon = addProbe("balloon", coal + Vector2(3, 0), 0.3f, Tarrow::KIND_WATER_BALLOON);
    auto* floater = addProbe("floater", coal + Vector2(-3, 0), 0.3f, Tarrow::KIND_FLOATER);
    auto* ball = addProbe("ball", coal + Vector2(0, 3), 0.3f, Tarrow::KIND_TEMPERATURE_BALL);
    pointsFor(balloon, {coal, coal + Vector2(0.1f, 0.0f)});
    pointsFor(floater, {coal});
    Ostra::ParticleSet* ballPoints = pointsFor(ball, {coal});
    world->_resolveObjectCollisions();
    EXPECT_EQ(k->log, (std::vector<std::string>{"balloon popped 7", "ball touched 8,5 material 5"}));
    EXPECT_EQ(ballPoints->mParticles[0].mPosition, coal) << "a coal dot does not push";
}

// An algae dot gives a soft body a segment of its own, half a cell out from
// its centre along a normal picked from its outline (or towards the body).
TEST_F(WorldCollisionsTest, AnAlgaeDotFacesTheSoftBodyByItsOutline)
{
    float const d = 0.7071f;
    struct Case {
        int mask;
        Vector2 body;    // from the dot's centre
        Vector2 normal;  // expected
    };
    Case const cases[] = {
        {1, Vector2(3, 0), Vector2(0, 1)},     {2, Vector2(3, 0), Vector2(1, 0)},
        {3, Vector2(3, 0), Vector2(d, d)},     {4, Vector2(3, 0), Vector2(0, -1)},
        {6, Vector2(3, 0), Vector2(d, -d)},    {8, Vector2(3, 0), Vector2(-1, 0)},
        {9, Vector2(3, 0), Vector2(-d, d)},    {12, Vector2(3, 0), Vector2(-d, -d)},
        {5, Vector2(0, 3), Vector2(0, 1)},     {5, Vector2(0, -3), Vector2(0, -1)},
        {10, Vector2(-3, 0), Vector2(-1, 0)},  {10, Vector2(3, 0), Vector2(1, 0)},
        {0, Vector2(3, 4), Vector2(0.6f, 0.8f)}, {0, Vector2(0, -3), Vector2(0, 1)},
        {14, Vector2(3, -4), Vector2(0.6f, -0.8f)}, {14, Vector2(0, 3), Vector2(0, -1)},
        {13, Vector2(3, 0), Vector2(-1, 0)},   {7, Vector2(-3, 0), Vector2(1, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " body (" << c.body.X << ", " << c.body.Y << ")");
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        paint(10, 6, {"A"});
        World::MaterialInfo& info = world->mMaterialGrid->get(10, 6);
        info.outlineMask = static_cast<uint8_t>(c.mask);
        Vector2 const centre = centreOf(10, 6);
        auto* body = addProbe("floater", centre + c.body, 0.3f, Tarrow::KIND_FLOATER);
        pointsFor(body, {centre});
        world->_resolveObjectCollisions();

        float const w = world->mGrid->cellWidthAbs * 0.5f;
        Vector2 const mid = (info.segmentStart + info.segmentEnd) * 0.5f;
        EXPECT_NEAR(mid.X, centre.X + w * c.normal.X, 1e-4f);
        EXPECT_NEAR(mid.Y, centre.Y + w * c.normal.Y, 1e-4f);
        // Length w along the tangent (-n.y, n.x), start first.
        Vector2 const half = info.segmentStart - mid;
        EXPECT_NEAR(half.X, -c.normal.Y * w * 0.5f, 1e-4f);
        EXPECT_NEAR(half.Y, c.normal.X * w * 0.5f, 1e-4f);
    }
}

TEST_F(WorldCollisionsTest, SoftBodyPointsInObjectsPopArmBounceAndTrigger)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    CollisionKinds* k = useCollisionKinds();
    Vector2 const c = centreOf(10, 6);

    // A balloon pops once, however many of its points are in a popping object.
    auto* spike = addProbe("spike", c + Vector2(-5, 0), 1.0f);
    spike->mPopsBalloons = true;
    auto* balloon = addProbe("balloon", c + Vector2(-5, 0) + Vector2(1.0f, 0.0f), 0.3f, Tarrow::KIND_WATER_BALLOON);
    pointsFor(balloon, {c + Vector2(-5, 0) + Vector2(0.9f, 0.0f), c + Vector2(-5, 0) + Vector2(0.9f, 0.1f)});

    // A bomb touched by a floater is armed with its flash.
    auto* bomb = addProbe("bomb", c + Vector2(5, 0), 1.0f, Tarrow::KIND_BOMB);
    (void)bomb;
    auto* floater = addProbe("floater", c + Vector2(5, 0) + Vector2(1.0f, 0.0f), 0.3f, Tarrow::KIND_FLOATER);
    pointsFor(floater, {c + Vector2(5, 0) + Vector2(0.9f, 0.0f)});

    // A momentary switch is pressed where the point is put back on its edge.
    // Clockwise, as object outlines are: edge normals point out.
    auto* button = addProbe("button", c, 0.0f, Tarrow::KIND_SWITCH);
    button->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
    k->momentary.insert(button);
    auto* presser = addProbe("presser", c + Vector2(1.0f, 0.0f), 0.3f, Tarrow::KIND_FLOATER);
    Ostra::ParticleSet* points = pointsFor(presser, {c + Vector2(0.9f, 0.0f)});
    points->mParticles[0].mOldPosition = c + Vector2(1.4f, 0.0f);  // moving left at 0.5 a step

    world->_resolveObjectCollisions();
    EXPECT_EQ(std::count(k->log.begin(), k->log.end(), "balloon popped 8"), 1);
    EXPECT_EQ(std::count(k->log.begin(), k->log.end(), "bomb armed"), 1);
    EXPECT_EQ(std::count(k->log.begin(), k->log.end(), "momentary"), 1);
    // Put on the edge; the mirrored motion (0.5, 0) scaled by f (v.t) + e (v.n) = 0.2 x 0.5.
    Ostra::Particle const& p = points->mParticles[0];
    EXPECT_NEAR(p.mPosition.X, c.X + 1.0f, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y, c.Y, 1e-4f);
    EXPECT_NEAR(p.mOldPosition.X, c.X + 1.0f - 0.05f, 1e-4f);
    EXPECT_NEAR(p.mOldPosition.Y, c.Y, 1e-4f);
}

// A point of one soft body inside another: the two share the push by their
// masses (a massless side takes nothing, the other the depth plus a
// thousandth), and an approaching point trades an impulse with the edge.
TEST_F(WorldCollisionsTest, SoftBodiesInsideEachOtherSharePushAndImpulseByMass)
{
    struct Case {
        char const* name;
        float pointMass;
        float edgeMass;     // of each end of the edge
        float pointMotion;  // along x, into the edge
        float pointX;       // expected, relative to the body's centre
        float pointOldX;
        float edgeX;        // of both ends of the edge
        float edgeOldX;
        float pointMotionY = 0.0f;  // along the edge
        float pointOldY = 0.0f;     // expected
        float edgeOldY = 0.0f;
    };
    float const d = 0.1f;  // the point's depth behind the right edge x = 1
    Case const cases[] = {
        {"EqualMassesAtRest", 1.0f, 1.0f, 0.0f, 0.9f + d * 2.0f / 3.0f, 0.9f, 1.0f - 0.5f * d / 3.0f, 1.0f},
        {"MasslessPoint", 0.0f, 1.0f, 0.0f, 0.9f, 0.9f, 1.0f - 0.5f * (d + 0.001f), 1.0f},
        {"MasslessEdge", 1.0f, 0.0f, 0.0f, 0.9f + d + 0.001f, 0.9f, 1.0f, 1.0f},
        // w.n = -0.5 + 2d/3 + d/6 after the push; jn = -(1 + 0.2) w.n / (1 + 1/2).
        {"Approaching", 1.0f, 1.0f, -0.5f, 0.9f + d * 2.0f / 3.0f, 1.4f - 1.2f * (0.5f - 2.5f * d / 3.0f) / 1.5f,
         1.0f - 0.5f * d / 3.0f, 1.0f + 1.2f * (0.5f - 2.5f * d / 3.0f) / 1.5f},
        // Sliding along the edge as well: friction trades jt = 0.5 x 0.3 / 1.5 along it.
        {"ApproachingAslant", 1.0f, 1.0f, -0.5f, 0.9f + d * 2.0f / 3.0f, 1.4f - 1.2f * (0.5f - 2.5f * d / 3.0f) / 1.5f,
         1.0f - 0.5f * d / 3.0f, 1.0f + 1.2f * (0.5f - 2.5f * d / 3.0f) / 1.5f, 0.3f, -0.3f + 0.1f, -0.1f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        Vector2 const o = centreOf(10, 6);
        auto* a = addProbe("a", o + Vector2(1.5f, 0.0f), 0.3f, Tarrow::KIND_FLOATER);
        auto* b = addProbe("b", o, 0.0f, Tarrow::KIND_FLOATER);
        b->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});  // clockwise
        Ostra::ParticleSet* pa = pointsFor(a, {o + Vector2(0.9f, 0.0f)});
        pa->mParticles[0].mMass = c.pointMass;
        pa->mParticles[0].mOldPosition = o + Vector2(0.9f - c.pointMotion, -c.pointMotionY);
        Ostra::ParticleSet* pb =
            pointsFor(b, {o + Vector2(-1, -1), o + Vector2(-1, 1), o + Vector2(1, 1), o + Vector2(1, -1)});
        for (int i = 0; i < 4; ++i) {
            pb->mParticles[static_cast<size_t>(i)].mMass = c.edgeMass;
        }
        world->_handleFloaterVsFloaterCollision(a, b);

        Ostra::Particle const& p = pa->mParticles[0];
        EXPECT_NEAR(p.mPosition.X - o.X, c.pointX, 1e-4f);
        EXPECT_NEAR(p.mOldPosition.X - o.X, c.pointOldX, 1e-4f);
        EXPECT_NEAR(p.mOldPosition.Y - o.Y, c.pointOldY, 1e-4f);
        for (int i : {2, 3}) {
            Ostra::Particle const& e = pb->mParticles[static_cast<size_t>(i)];
            EXPECT_NEAR(e.mPosition.X - o.X, c.edgeX, 1e-4f) << "edge end " << i;
            EXPECT_NEAR(e.mOldPosition.X - o.X, c.edgeOldX, 1e-4f) << "edge end " << i;
            EXPECT_NEAR(e.mOldPosition.Y - o.Y - (i == 2 ? 1.0f : -1.0f), c.edgeOldY, 1e-4f) << "edge end " << i;
        }
        EXPECT_EQ(pb->mParticles[0].mPosition, o + Vector2(-1, -1)) << "the far side stays";
    }
}

// Corners of an object inside a soft body push the nearest body edge facing
// them back out, unless the object is a matter beam; a momentary switch is
// pressed at each push.
TEST_F(WorldCollisionsTest, ObjectCornersInsideASoftBodyPushItsFacingEdgeOut)
{
    struct Case {
        char const* name;
        int kind;
        int rayType;
        bool momentary;
        float edgeX;  // both ends of the body's right edge, relative to its centre
        int bodyKind = Tarrow::KIND_FLOATER;
        bool popsBalloons = false;
        std::vector<std::string> log = {};  // kind operations other than "momentary"
    };
    // Two corners each 0.1 deep behind the right edge (x = 1): two pushes of 0.1.
    Case const cases[] = {
        {"Plain", Tarrow::KIND_PLAIN, -1, false, 0.8f},
        {"MatterBeam", Tarrow::KIND_TEMPERATURE_RAY, 2, false, 1.0f},
        {"HeatBeam", Tarrow::KIND_TEMPERATURE_RAY, 1, false, 0.8f},
        {"MomentarySwitch", Tarrow::KIND_SWITCH, -1, true, 0.8f},
        {"BombIsArmedAtEachCorner", Tarrow::KIND_BOMB, -1, false, 0.8f, Tarrow::KIND_FLOATER, false,
         {"object armed", "object armed"}},
        {"BalloonPopsOnce", Tarrow::KIND_PLAIN, -1, false, 1.0f, Tarrow::KIND_WATER_BALLOON, true, {"body popped 8"}},
        {"FloaterIsNotPopped", Tarrow::KIND_PLAIN, -1, false, 0.8f, Tarrow::KIND_FLOATER, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        CollisionKinds* k = useCollisionKinds();
        Vector2 const o = centreOf(10, 6);
        auto* body = addProbe("body", o, 0.0f, c.bodyKind);
        body->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});  // clockwise
        Ostra::ParticleSet* points =
            pointsFor(body, {o + Vector2(-1, -1), o + Vector2(-1, 1), o + Vector2(1, 1), o + Vector2(1, -1)});
        auto* object = addProbe("object", o + Vector2(1.8f, 0.0f), 0.0f, c.kind);
        object->mPopsBalloons = c.popsBalloons;
        object->addShape({Vector2(-0.9f, -0.9f), Vector2(-0.9f, 0.9f), Vector2(0.9f, 0.9f), Vector2(0.9f, -0.9f)});
        if (c.rayType >= 0) {
            k->rayType[object] = c.rayType;
        }
        if (c.momentary) {
            k->momentary.insert(object);
        }
        world->_handleFloaterVsObjectCollision(body, object);

        for (int i : {2, 3}) {
            EXPECT_NEAR(points->mParticles[static_cast<size_t>(i)].mPosition.X - o.X, c.edgeX, 1e-4f) << i;
        }
        EXPECT_NEAR(points->mParticles[0].mPosition.X - o.X, -1.0f, 1e-6f) << "the far edge stays";
        EXPECT_EQ(std::count(k->log.begin(), k->log.end(), "momentary"), c.momentary ? 2 : 0);
        k->log.erase(std::remove(k->log.begin(), k->log.end(), "momentary"), k->log.end());
        EXPECT_EQ(k->log, c.log);
    }
}

// A moving object bounces a soft body by their relative motion: a point at
// rest is hit as if it moved against the object, both when the point is inside
// the object and when a corner of the object is inside the body.
TEST_F(WorldCollisionsTest, AMovingObjectBouncesASoftBodyByTheirRelativeMotion)
{
    struct Case {
        char const* name;
        float objectSpeedX;  // units per second; 30 is half a unit a step
        float pointOldX;     // expected, of the point inside the object
        float edgeOldX;      // expected, of both ends of the body edge the corner pushed
    };
    // Point: v = (-0.5 - u/60, 0) mirrored to v', old = 1 - v' (0.2 v'.x).
    // Edge: pushed by 0.1 to 0.9, v = (-0.1 - u/60, 0), old = 0.9 - v' (0.2 v'.x).
    Case const cases[] = {
        {"ObjectAtRest", 0.0f, 1.0f - 0.2f * 0.25f, 0.9f - 0.2f * 0.01f},
        {"ObjectComingOn", 30.0f, 1.0f - 0.2f * 1.0f, 0.9f - 0.2f * 0.16f},
        {"ObjectDrawingBack", -30.0f, 1.0f, 0.9f - 0.2f * 0.36f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        useCollisionKinds();
        Vector2 const o = centreOf(6, 6);
        // A one-point body moving left at 0.5 a step into the right edge of a block.
        auto* block = addProbe("block", o, 0.0f);
        block->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});  // clockwise
        block->mVelocity = Vector2(c.objectSpeedX, 0.0f);
        auto* presser = addProbe("presser", o + Vector2(1.0f, 0.0f), 0.3f, Tarrow::KIND_FLOATER);
        Ostra::ParticleSet* single = pointsFor(presser, {o + Vector2(0.9f, 0.0f)});
        single->mParticles[0].mOldPosition = o + Vector2(1.4f, 0.0f);

        // A body at rest with the tip of a wedge 0.1 behind its right edge.
        Vector2 const q = centreOf(14, 6);
        auto* body = addProbe("body", q, 0.0f, Tarrow::KIND_FLOATER);
        body->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        Ostra::ParticleSet* square =
            pointsFor(body, {q + Vector2(-1, -1), q + Vector2(-1, 1), q + Vector2(1, 1), q + Vector2(1, -1)});
        auto* wedge = addProbe("wedge", q + Vector2(1.8f, 0.0f), 0.0f);
        wedge->addShape({Vector2(-0.9f, 0.0f), Vector2(0.9f, 0.9f), Vector2(0.9f, -0.9f)});
        wedge->mVelocity = Vector2(-c.objectSpeedX, 0.0f);

        world->_resolveObjectCollisions();
        Ostra::Particle const& p = single->mParticles[0];
        EXPECT_NEAR(p.mPosition.X - o.X, 1.0f, 1e-4f);
        EXPECT_NEAR(p.mOldPosition.X - o.X, c.pointOldX, 1e-4f);
        EXPECT_NEAR(p.mOldPosition.Y, o.Y, 1e-4f);
        for (int i : {2, 3}) {
            Ostra::Particle const& e = square->mParticles[static_cast<size_t>(i)];
            EXPECT_NEAR(e.mPosition.X - q.X, 0.9f, 1e-4f) << i;
            EXPECT_NEAR(e.mOldPosition.X - q.X, c.edgeOldX, 1e-4f) << i;
        }
    }
}

// A soft body that does not collide with an object passes through it: neither
// its points in the object nor the object's corners in it are touched.
TEST_F(WorldCollisionsTest, ASoftBodyThatIgnoresAnObjectPassesThroughIt)
{
    for (bool ignores : {false, true}) {
        SCOPED_TRACE(ignores ? "ignores" : "collides");
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        CollisionKinds* k = useCollisionKinds();
        Vector2 const o = centreOf(10, 6);
        auto* bomb = addProbe("bomb", o, 0.0f, Tarrow::KIND_BOMB);
        bomb->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        auto* body = addProbe("body", o + Vector2(1.5f, 0.0f), 0.0f, Tarrow::KIND_FLOATER);
        body->addShape({Vector2(-0.6f, -0.6f), Vector2(-0.6f, 0.6f), Vector2(0.6f, 0.6f), Vector2(0.6f, -0.6f)});
        Ostra::ParticleSet* points = pointsFor(body, {o + Vector2(0.9f, -0.6f), o + Vector2(0.9f, 0.6f),
                                                      o + Vector2(2.1f, 0.6f), o + Vector2(2.1f, -0.6f)});
        points->mParticles[0].mOldPosition = o + Vector2(1.4f, -0.6f);
        if (ignores) {
            k->passesThrough.insert(body);
        }
        world->_resolveObjectCollisions();
        EXPECT_EQ(std::count(k->log.begin(), k->log.end(), "bomb armed"), ignores ? 0 : 2);
        Ostra::Particle const& p = points->mParticles[0];
        if (ignores) {
            EXPECT_EQ(p.mPosition, o + Vector2(0.9f, -0.6f));
            EXPECT_EQ(p.mOldPosition, o + Vector2(1.4f, -0.6f));
        } else {
            EXPECT_NEAR(p.mPosition.X - o.X, 1.0f, 1e-4f);
        }
    }
}

// A point mass inside solid ground looks at where it was: an open cell takes
// it back at rest, a border cell lends its segment, else that cell's nearest
// border cell does; with none it goes back with its motion reversed.
TEST_F(WorldCollisionsTest, ASoftBodyPointInTheGroundIsPutBackFromWhereItWas)
{
    struct Case {
        char const* name;
        GridCell previous;
        bool nearestEdge;
        int expect;  // 0 back at rest, 1 on the floor segment, 2 on the wall segment, 3 reversed
    };
    Case const cases[] = {
        {"FromAnOpenCell", GridCell(5, 6), true, 0},
        {"FromABorderCell", GridCell(8, 4), true, 1},
        {"FromGroundWithABorderNearby", GridCell(7, 6), true, 2},
        {"FromGroundWithNoBorder", GridCell(7, 6), false, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        paint(7, 6, {"RR"});
        border(8, 4, TC::MT_ROCK, Vector2(-0.4f, 0.0f), Vector2(0.4f, 0.0f));
        border(10, 6, TC::MT_ROCK, Vector2(0.0f, 0.4f), Vector2(0.0f, -0.4f));
        world->mMaterialGrid->get(7, 6).nearestEdgeCell = c.nearestEdge ? cellIndex(10, 6) : -1;
        auto* body = addProbe("floater", centreOf(8, 6) + Vector2(0, 2.4f), 0.3f, Tarrow::KIND_FLOATER);
        Vector2 const p = centreOf(8, 6) + Vector2(0.1f, -0.1f);
        Vector2 const q = centreOf(c.previous.x, c.previous.y) + Vector2(0.05f, 0.0f);
        Ostra::ParticleSet* points = pointsFor(body, {p});
        Ostra::Particle& point = points->mParticles[0];
        point.mOldPosition = q;
        world->_resolveObjectCollisions();
        switch (c.expect) {
            case 0:
                EXPECT_EQ(point.mPosition, q);
                EXPECT_EQ(point.mOldPosition, q);
                break;
            case 1:
                EXPECT_NEAR(point.mPosition.Y, centreOf(8, 4).Y + 0.1f, 1e-5f);
                break;
            case 2:
                EXPECT_NEAR(point.mPosition.X, centreOf(10, 6).X + 0.1f, 1e-5f);
                break;
            default:
                EXPECT_EQ(point.mPosition, q);
                EXPECT_NEAR(point.mOldPosition.X, 2.0f * q.X - p.X, 1e-5f);
                EXPECT_NEAR(point.mOldPosition.Y, 2.0f * q.Y - p.Y, 1e-5f);
                break;
        }
    }
}

// The ends of a border segment inside a soft body push the nearest edge of
// the body out, shared between its two points by where along the edge.
TEST_F(WorldCollisionsTest, GroundReachingIntoASoftBodyPushesItsEdgeOut)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    Vector2 const o = centreOf(10, 6);
    // A border cell whose segment start lies 0.1 inside the body's right edge, a quarter up it.
    World::MaterialInfo& info = border(11, 6, TC::MT_ROCK, Vector2(0, 0), Vector2(0, -0.4f));
    info.segmentStart = o + Vector2(0.9f, 0.5f);
    info.segmentEnd = o + Vector2(3.0f, 0.5f);
    auto* body = addProbe("floater", o, 0.0f, Tarrow::KIND_FLOATER);
    body->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});  // clockwise
    Ostra::ParticleSet* points =
        pointsFor(body, {o + Vector2(-1, -1), o + Vector2(-1, 1), o + Vector2(1, 1), o + Vector2(1, -1)});
    std::string const out = OstraTest::captureLog([&] { world->_resolveObjectCollisions(); });
    // Edge 2 runs from (1, 1) to (1, -1); the test point lies at s = 0.25 along it.
    EXPECT_NEAR(points->mParticles[2].mPosition.X - o.X, 1.0f - 0.1f * 0.25f, 1e-4f);
    EXPECT_NEAR(points->mParticles[3].mPosition.X - o.X, 1.0f - 0.1f * 0.75f, 1e-4f);
    EXPECT_NEAR(points->mParticles[0].mPosition.X - o.X, -1.0f, 1e-6f);
    EXPECT_NE(out.find("penetration: 0.1"), std::string::npos) << out;
}

TEST_F(WorldCollisionsTest, InABonusLevelFloatersLeavingAnyWayAreDropped)
{
    buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
    world->mBonusLevel = true;
    Ostra::ParticleSet points(4);
    Ostra::AABB const b = world->mLevelBounds;
    auto* below = addProbe("below", Vector2(0.5f * (b.Min.X + b.Max.X), b.Min.Y - 10.0f), 1.0f, Tarrow::KIND_FLOATER);
    auto* above = addProbe("above", Vector2(0.5f * (b.Min.X + b.Max.X), b.Max.Y + 10.0f), 1.0f, Tarrow::KIND_FLOATER);
    auto* balloon = addProbe("balloon", Vector2(b.Min.X, b.Max.Y + 10.0f), 1.0f, Tarrow::KIND_WATER_BALLOON);
    kinds->softBodies[below] = &points;
    kinds->softBodies[above] = &points;
    kinds->softBodies[balloon] = &points;
    world->_resolveObjectCollisions();
    EXPECT_TRUE(below->mDead);
    EXPECT_TRUE(above->mDead);
    EXPECT_FALSE(balloon->mDead);

    world->mBonusLevel = false;
    below->mDead = false;
    world->_resolveObjectCollisions();
    EXPECT_FALSE(below->mDead) << "in a normal level only the sides drop a floater";
}

// A soft-body point inside an object's vacuum polygon is pulled by the vacuum
// while it runs, and is never pushed out of the polygon as out of a solid.
TEST_F(WorldCollisionsTest, ASoftBodyPointInAVacuumIsOnlyPulledWhileItRuns)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        Vector2 const o = centreOf(10, 6);
        auto* vacuum = addProbe("vacuum", o, 0.0f);
        vacuum->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        vacuum->mVacuumShape = 0;
        vacuum->mVacuumOn = on;
        vacuum->mVacuumMaxD = 5.0f;
        vacuum->mVacuumForce = 10.0f;
        vacuum->mVacuumMaxForce = 100.0f;
        auto* body = addProbe("floater", o + Vector2(0.5f, 0.0f), 0.3f, Tarrow::KIND_FLOATER);
        Ostra::ParticleSet* points = pointsFor(body, {o + Vector2(0.5f, 0.0f)});
        world->_handleFloaterVsObjectCollision(body, vacuum);
        Ostra::Particle const& p = points->mParticles[0];
        EXPECT_EQ(p.mPosition, o + Vector2(0.5f, 0.0f));
        EXPECT_EQ(p.mOldPosition, o + Vector2(0.5f, 0.0f));
        EXPECT_EQ(p.mForce.length() > 0.0f, on);
    }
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

// In a loaded level a floater falls through a collectible as if it were not
// there, but lands on a block of rock placed the same way.
class WorldCollisionsLevelTest : public LevelTest::LevelFixture {
protected:
    // Where the floater is after a second of falling past an object of that
    // type and file at the same column (none when the file is empty).
    Vector2 fallPast(std::string const& type, std::string const& file)
    {
        auto placed = [](std::string const& name, std::string const& type, std::string const& file, int row) {
            return "<Object name=\"" + name + "\"><GridLocation value=\"16," + std::to_string(row) +
                   "\"/><Properties><Property name=\"Type\" value=\"" + type +
                   "\"/><Property name=\"Filename\" value=\"" + file + "\"/></Properties></Object>";
        };
        std::vector<std::string> rows(20, "R" + std::string(28, '.') + "R");
        rows.front() = std::string(30, 'R');
        rows.back() = std::string(30, 'R');
        std::string body = placed("crate", "floater", "/Tarrow/Objects/floater.hs", 5);
        if (!file.empty()) {
            body += placed("thing", type, file, 10);
        }
        // A level that holds a collectible, or it is left out.
        Tarrow::GameSettings::currentLevelPackIndex = 0;
        Tarrow::GameSettings::currentLevelIndex = 3;
        std::srand(1);
        loadImageAndText(rows, LevelTest::objects(body));
        EXPECT_EQ(done.calls, 1);
        done.calls = 0;
        auto* crate = dynamic_cast<Tarrow::Floater*>(named("crate"));
        EXPECT_NE(crate, nullptr);
        if (!crate || (!file.empty() && !named("thing"))) {
            return Vector2();
        }
        stepUntil([] { return false; }, 60);
        return crate->getWorldPosition();
    }
};

TEST_F(WorldCollisionsLevelTest, AFloaterFallsThroughACollectibleButNotThroughRock)
{
    Vector2 const free = fallPast("", "");
    Vector2 const collectible = fallPast("collectible", "/Tarrow/Objects/collectible.hs");
    Vector2 const rock = fallPast("", "/Tarrow/Objects/rock_block.hs");
    EXPECT_NEAR(collectible.X, free.X, 1e-4f);
    EXPECT_NEAR(collectible.Y, free.Y, 1e-4f);
    EXPECT_GT(std::fabs(rock.Y - free.Y), 0.5f) << "the rock is in the way";
}

}  // namespace
