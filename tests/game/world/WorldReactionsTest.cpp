// Pools changing temperature together, fluid-pair reactions, ice melting back
// into water and the count of heat and cold sources.
#include "LevelLoadTestSupport.h"
#include "WorldObjectTestSupport.h"

#include "game/progress/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;
using Tarrow::World;

namespace {

// The recording kinds, with rays and spouts described per object.
class SourceKinds : public WorldTest::RecordingKinds {
public:
    // What the overrides below answer for one object. An object that was never described gets a
    // zero-filled entry from the map's operator[]: temperature 0, no touch, fluid 0, not endless.
    // It therefore counts as a spout without temperature.
    struct Spout {
        int temperature;  // 0 none, 1 hot, 2 cold
        bool touch;
        int nextFluid;
        bool endlessOpen;
    };
    // Membership in touchRays is the whole answer: 1 for a ray in the set, 0 for the rest, so a
    // ray is not a touch ray until a test inserts it.
    int rayBeamType(Tarrow::InteractiveObject* o) override { return touchRays.count(o) != 0 ? 1 : 0; }
    int spoutFluidTemperature(Tarrow::InteractiveObject* o) override { return spouts[o].temperature; }
    bool spoutIsTouch(Tarrow::InteractiveObject* o) override { return spouts[o].touch; }
    int spoutNextFluid(Tarrow::InteractiveObject* o) override { return spouts[o].nextFluid; }
    bool spoutIsEndlessOpen(Tarrow::InteractiveObject* o) override { return spouts[o].endlessOpen; }
    std::set<Tarrow::InteractiveObject*> touchRays;
    std::map<Tarrow::InteractiveObject*, Spout> spouts;
};

// Fixture for the reaction tests. Its helpers pass particles around as a pair of fluid and index,
// the form the World calls take. Such a pair names a slot, not a living particle, so it goes stale
// once a reaction removes the particle.
class WorldReactionsTest : public WorldTest::ObjectWorldFixture {
protected:
    // didExplode is static and outlives a test, so it is cleared here; otherwise an explosion in
    // an earlier test could satisfy a later check. Seeding std::rand gives each test the same
    // sequence whatever ran before it.
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        Tarrow::GameSettings::didExplode = false;
        std::srand(1);
    }

    // The mass comes from the fluid's own table entry, so callers choose only place and
    // temperature. The default temperature of 0 is neutral.
    ParticleDescription add(int fluid, Vector2 at, float temperature = 0.0f)
    {
        return ParticleDescription{fluid,
                                   world->mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, temperature)};
    }
    // A square clump of n x n particles 0.5 apart from `corner`.
    std::vector<ParticleDescription> clump(int fluid, Vector2 corner, int n, float temperature = 0.0f)
    {
        // Filled column by column: the particle at step i across and j along Y has index i * n +
        // j. With n = 2, element 2 is i = 1, j = 0, the first particle of the second column; tests
        // rely on this when they pick facing particles.
        std::vector<ParticleDescription> out;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                out.push_back(add(fluid, corner + Vector2(0.5f * i, 0.5f * j), temperature));
            }
        }
        return out;
    }
    // Runs one collision handler directly with a single record, without stepping the simulation.
    // Two oozes go to the ooze handler; every other pair goes to the water handler, so the water
    // particle has to be passed as a. The fluid arguments only choose the handler, as the
    // descriptions carry their own fluids.
    void collide(int fluidA, int fluidB, ParticleDescription a, ParticleDescription b)
    {
        std::vector<Fluids::FluidCollisionRecord> records{{a, b, Vector2(0, 0)}};
        if (fluidA == TC::FT_BLACK_OOZE && fluidB == TC::FT_BLACK_OOZE) {
            world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
        } else {
            world->_fluidCollisionCallback_WaterVsBlackOoze(&records);
        }
    }
    // Returns a reference into the fluid's own storage, so a test can write through it to change
    // the live particle. Nothing checks mAlive: the pair of a removed particle still yields its
    // slot.
    Ostra::FluidParticle& particle(ParticleDescription const& d)
    {
        return world->mFluids->getParticlesForFluid(d.fluid)->mParticles[static_cast<size_t>(d.index)];
    }
    // The images of the live effect particles.
    std::set<int> effectImages() const
    {
        std::set<int> images;
        // The list also holds slots of dead particles, whose image index means nothing any more,
        // hence the mAlive test. The set drops repeats, so callers learn which pictures occur, not
        // how often.
        for (Ostra::Particle const& p : world->mEffectParticles->mParticles) {
            if (p.mAlive) {
                images.insert(p.mTextureIndex);
            }
        }
        return images;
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
    // The record names only near[0] and the ooze. The other 15 particles of the 4 x 4 clump boil
    // because the change spreads through the pool, giving 16 steam. The 16 water left are the far
    // clump, and the ooze is used up.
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
    // Here the records come from the simulation itself: the handlers are registered first, then
    // one update has to find the contact between the ooze and the steam 1 unit away. Each case
    // rebuilds the level, so its counts start from zero. When the ooze is cold, all 9 steam
    // particles condense and the ooze is spent.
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
    // One record is enough to destroy both clumps, although they lie 22 columns apart and are
    // separate pools. The two kills add up to 16 + 16 = 32 particles, and the size share is (32 -
    // 4) / 46 = 28 / 46.
    std::vector<Fluids::FluidCollisionRecord> records{{hot[0], cold[0], Vector2(0, 0)}};
    world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
    EXPECT_TRUE(Tarrow::GameSettings::didExplode);
    Ostra::FluidParticle const& p = world->mFluids->getParticlesForFluid(TC::FT_WATER)->mParticles[probe.index];
    // About 323.9. The probe is 3 units from the blast's centre at the origin, well within the
    // reach of about 10.7, and gets the full push without any falloff. It lies on the X axis, so
    // the push has no Y part.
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
    // Only neutral[0] was in the record; all nine are checked because the new temperature has to
    // reach the whole pool. Ooze stays ooze when its temperature changes, so the descriptions
    // still name the same particles.
    for (ParticleDescription const& d : neutral) {
        EXPECT_EQ(Tarrow::particleTemperature(set->mParticles[d.index]), -TC::TEMP_THRESHOLD);
    }
}

TEST_F(WorldReactionsTest, FrozenWaterIsCountedPerCellAndMeltsBackOneParticlePerCell)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> pool = clump(TC::FT_WATER, centreOf(8, 5), 3);
    // The result is the number of particles in the pool, 3 x 3 = 9. With the last argument false
    // the particles' own temperatures do not matter: these are all neutral and freeze together.
    EXPECT_EQ(world->changePoolTemperature(pool[0], World::TC_COOL, TC::POOL_H_SCALE_STANDARD, false), 9);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    int frozen = 0;
    for (auto const& entry : world->mIceCells) {
        // Each entry holds how many particles froze in that cell, so the sum is 9 while the cells
        // are fewer. Offsets 0, 0.5 and 1.0 from a cell centre fall, with cells 0.8 wide, into
        // columns 0, 1 and 1. The same holds for rows, so four cells hold 1, 2, 2 and 4 particles.
        frozen += entry.second;
        EXPECT_EQ(material(entry.first.x, entry.first.y), TC::MT_ICE);
    }
    EXPECT_EQ(frozen, 9);
    size_t const cells = world->mIceCells.size();

    // Copied out of the map, because melting erases the entries. Which cell is taken does not
    // matter, as the heat spreads through the connected ice.
    GridCell const any = world->mIceCells.begin()->first;
    // The result counts the ice cells of the block, including those around the pool that hold no
    // frozen water, so it is only required to be positive. Water comes back as one particle per
    // counted cell, however many froze there, so the 9 particles do not all return.
    int const block = world->changeMaterialPoolTemperature(any, World::TC_HEAT);
    EXPECT_GT(block, 0);
    EXPECT_EQ(liveParticles(TC::FT_WATER), static_cast<int>(cells));
    EXPECT_TRUE(world->mIceCells.empty());
    // Cooling or any other material changes nothing.
    paint(2, 2, {"II"});
    // The result is the size of the connected block, 2 cells, even though cooling ice alters
    // nothing. A positive result is therefore no proof of a change.
    EXPECT_EQ(world->changeMaterialPoolTemperature(GridCell(2, 2), World::TC_COOL), 2);
    EXPECT_EQ(material(2, 2), TC::MT_ICE);
}

TEST_F(WorldReactionsTest, AThresholdFreezeTakesOnlyTheAlreadyColdNeighbours)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    std::vector<ParticleDescription> pool = clump(TC::FT_WATER, centreOf(8, 5), 3);
    Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(TC::FT_WATER);
    // pool[1] sits exactly on the cold threshold and is taken; pool[2], half a degree warmer, is
    // not. The starting particle pool[0] is frozen although it is neutral, which makes 2 of 9 and
    // leaves 7.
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
    // Both records name the same ooze, and the first one boils the whole 2 x 2 pool, water[1]
    // included. By the second record both of its particles are gone, so the handler has to test
    // for life before it reacts. The result is 4 steam.
    std::vector<Fluids::FluidCollisionRecord> records{{water[0], ooze, Vector2(0, 0)},
                                                      {water[1], ooze, Vector2(0, 0)}};
    world->_fluidCollisionCallback_WaterVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 4);
    // A dead particle has no pool.
    EXPECT_EQ(world->changePoolTemperature(ooze, World::TC_HEAT, 2.0f, false), 0);
    // Killing starts from a living particle as well: a stale description gives 0 instead of acting
    // on whatever the slot still holds.
    EXPECT_EQ(world->_killFluidPool(ooze, 2.0f), 0);
}

// Particles farther apart than two cells join a pool only through open space;
// nearer ones join through the ground, and nothing joins beyond 1.5 h.
TEST_F(WorldReactionsTest, FarNeighboursJoinAPoolOnlyThroughOpenSpace)
{
    struct Case {
        float apart;
        bool groundBetween;
        int pool;
    };
    // Two cells are 1.6 units. At 1.2 the dirt is ignored, at 2.4 it separates the pair while open
    // space joins it, and 3.9 is out of reach even in the open. A pool of 1 is the starting
    // particle alone.
    for (Case const c : {Case{1.2f, true, 2}, Case{2.4f, true, 1}, Case{2.4f, false, 2}, Case{3.9f, false, 1}}) {
        SCOPED_TRACE(testing::Message() << c.apart << (c.groundBetween ? " through dirt" : " in the open"));
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        Vector2 const mid = centreOf(10, 6);
        if (c.groundBetween) {
            paint(10, 6, {"D"});
        }
        // The pair lies evenly around the centre of the painted cell. Even at 1.2 apart each
        // particle is 0.6 from that centre, beyond the cell's half width of 0.4, so neither starts
        // inside the dirt.
        ParticleDescription const a = add(TC::FT_WATER, mid - Vector2(0.5f * c.apart, 0.0f));
        add(TC::FT_WATER, mid + Vector2(0.5f * c.apart, 0.0f));
        EXPECT_EQ(world->_killFluidPool(a, TC::POOL_H_SCALE_STANDARD), c.pool);
        EXPECT_EQ(liveParticles(TC::FT_WATER), 2 - c.pool);
    }
}

// What a temperature change does to each fluid's pool, and the effect
// pictures made over it.
TEST_F(WorldReactionsTest, EachChangeActsOnThePoolByItsFluid)
{
    struct Case {
        char const* name;
        int fluid;
        float temperature;
        World::TempChange change;
        int steam;  // particles after the change
        int water;
        int ooze;
        float oozeTemperature;
        std::set<int> images;  // the pictures that may appear
    };
    // Each row starts from 25 particles of one fluid and lists what is left. Heating steam changes
    // nothing, yet the pool is still counted as 25. Cooling water leaves no particles of any
    // fluid, because they turn into ice cells.
    Case const cases[] = {
        {"HeatOoze", TC::FT_BLACK_OOZE, 0.0f, World::TC_HEAT, 0, 0, 25, TC::TEMP_THRESHOLD, {62, 63}},
        {"CoolOoze", TC::FT_BLACK_OOZE, 0.0f, World::TC_COOL, 0, 0, 25, -TC::TEMP_THRESHOLD, {60, 61}},
        {"NeutraliseOoze", TC::FT_BLACK_OOZE, TC::TEMP_THRESHOLD, World::TC_NEUTRALISE, 0, 0, 25, 0.0f, {}},
        {"HeatWater", TC::FT_WATER, 0.0f, World::TC_HEAT, 25, 0, 0, 0.0f, {36}},
        {"HeatSteam", TC::FT_STEAM, 0.0f, World::TC_HEAT, 25, 0, 0, 0.0f, {}},
        {"CoolSteam", TC::FT_STEAM, 0.0f, World::TC_COOL, 0, 25, 0, 0.0f, {53, 54, 55, 56, 57}},
        {"CoolWater", TC::FT_WATER, 0.0f, World::TC_COOL, 0, 0, 0, 0.0f, {53, 54, 55, 56, 57}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        // The effect set is put in after the build, so whatever it holds later was made by the
        // temperature change under test.
        world->mEffectParticles = new Ostra::ParticleSet(200);
        std::vector<ParticleDescription> const pool = clump(c.fluid, centreOf(8, 5), 5, c.temperature);
        EXPECT_EQ(world->changePoolTemperature(pool[0], c.change, TC::POOL_H_SCALE_STANDARD, false), 25);
        EXPECT_EQ(liveParticles(TC::FT_STEAM), c.steam);
        EXPECT_EQ(liveParticles(TC::FT_WATER), c.water);
        EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), c.ooze);
        // Only ooze keeps its particles through a change. In the other rows that change something,
        // the pool's descriptions name removed particles, so their temperatures must not be read.
        if (c.ooze > 0) {
            for (ParticleDescription const& d : pool) {
                EXPECT_EQ(Tarrow::particleTemperature(particle(d)), c.oozeTemperature);
            }
        }
        std::set<int> const images = effectImages();
        // Two checks together: pictures appear exactly when the row allows some, and none falls
        // outside the row's list. Not every listed picture has to turn up. std::includes needs
        // both ranges sorted, which std::set provides.
        EXPECT_EQ(images.empty(), c.images.empty());
        EXPECT_TRUE(std::includes(c.images.begin(), c.images.end(), images.begin(), images.end()));
    }
}

TEST_F(WorldReactionsTest, AKilledOozePoolLeavesSmokeOfItsTemperature)
{
    struct Case {
        float temperature;
        std::set<int> images;
    };
    for (Case const& c :
         {Case{TC::TEMP_THRESHOLD, {66, 67}}, Case{0.0f, {51, 52}}, Case{-TC::TEMP_THRESHOLD, {64, 65}}}) {
        SCOPED_TRACE(c.temperature);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        world->mEffectParticles = new Ostra::ParticleSet(200);
        std::vector<ParticleDescription> const pool = clump(TC::FT_BLACK_OOZE, centreOf(8, 5), 5, c.temperature);
        // The kill may start from any member of the pool; pool[3] reaches all 25 just as pool[0]
        // would.
        EXPECT_EQ(world->_killFluidPool(pool[3], TC::POOL_H_SCALE_STANDARD), 25);
        EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
        // Stricter than a subset check: both pictures of the pair have to occur among the smoke of
        // the 25 particles. A change to how pictures are drawn, or how often, can make this fail.
        EXPECT_EQ(effectImages(), c.images);
    }
    // Other fluids die without smoke.
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(200);
    std::vector<ParticleDescription> const water = clump(TC::FT_WATER, centreOf(8, 5), 3);
    EXPECT_EQ(world->_killFluidPool(water[0], TC::POOL_H_SCALE_STANDARD), 9);
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 0);
}

// Effect particles over a pool start with the motion their movement names:
// d is the unit vector from the pool's mean position to the fluid particle.
TEST_F(WorldReactionsTest, PoolEffectsStartWithTheMotionOfTheirMovement)
{
    struct Case {
        int movement;
        Vector2 motion;  // for d = (1, 0) at speed 0.5; movement 0 checks only the length
    };
    // For the swirls, -0.5 x d is (-0.5, 0). Turning it by +120 degrees, with cosine -0.5 and sine
    // 0.866, gives (0.25, -0.433); turning it by -120 degrees flips the sign of Y.
    Case const cases[] = {
        {World::PPM_RANDOM, Vector2()},
        {World::PPM_OUTWARD, Vector2(0.5f, 0.0f)},
        {World::PPM_INWARD, Vector2(-0.5f, 0.0f)},
        {World::PPM_SWIRL_LEFT, Vector2(0.25f, -0.433f)},   // -0.5 x d turned by +120 degrees
        {World::PPM_SWIRL_RIGHT, Vector2(0.25f, 0.433f)},   // -0.5 x d turned by -120 degrees
        {World::PPM_FOLLOW, Vector2(0.1f, 0.2f)},           // the fluid particle's own motion
        {World::PPM_NONE, Vector2(0.0f, 0.0f)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.movement);
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
        world->mEffectParticles = new Ostra::ParticleSet(20);
        Vector2 const centre = centreOf(8, 5);
        ParticleDescription const right = add(TC::FT_WATER, centre + Vector2(1.0f, 0.0f));
        ParticleDescription const left = add(TC::FT_WATER, centre - Vector2(1.0f, 0.0f));
        Ostra::FluidParticle& fp = particle(right);
        // Motion is kept as the difference between the current and the old position. Moving the
        // old position back by (0.1, 0.2) gives the fluid particle the motion that PPM_FOLLOW has
        // to copy.
        fp.mOldPosition = fp.mPosition - Vector2(0.1f, 0.2f);
        // Two particles placed evenly around the centre put the pool's mean exactly there, so d
        // for the right one is (1, 0). A pool of one would have its mean on the particle itself
        // and no direction at all.
        std::set<unsigned> const pool{static_cast<unsigned>(right.index), static_cast<unsigned>(left.index)};
        // The checks below pair with these arguments: images 40 to 42, speed 0.5, lifetime 0.4 to
        // 0.6, starting size 1.5 to 2 times and end size 0.2 to 0.3 times that of the fluid
        // particle.
        world->_addParticlesOverPool(right, pool, 40, 42, 1.0f, static_cast<World::PoolParticleMovement>(c.movement),
                                     0.5f, 0.4f, 0.6f, -1.0f, 1.0f, 1.5f, 2.0f, 0.2f, 0.3f);
        ASSERT_EQ(world->mEffectParticles->mLiveCount, 2);
        Ostra::Particle const* e = nullptr;
        for (Ostra::Particle const& p : world->mEffectParticles->mParticles) {
            // An effect starts exactly where its fluid particle is, so comparing positions for
            // equality picks out the one made for the right-hand particle, whose direction is
            // known.
            if (p.mAlive && p.mPosition == fp.mPosition) {
                e = &p;
            }
        }
        ASSERT_NE(e, nullptr);
        Vector2 const motion = e->mPosition - e->mOldPosition;
        if (c.movement == World::PPM_RANDOM) {
            EXPECT_NEAR(motion.length(), 0.5f, 1e-4f);
        } else {
            EXPECT_NEAR(motion.X, c.motion.X, 1e-3f);
            EXPECT_NEAR(motion.Y, c.motion.Y, 1e-3f);
        }
        EXPECT_GE(e->mTextureIndex, 40);
        EXPECT_LE(e->mTextureIndex, 42);
        EXPECT_EQ(e->mMass, 1.0f);
        EXPECT_EQ(e->mAngle, 0.0f);
        EXPECT_FALSE(e->mFlag);
        EXPECT_GE(e->mTotalLifetime, 0.4f);
        EXPECT_LE(e->mTotalLifetime, 0.6f);
        EXPECT_GE(e->mSize.X, fp.mSize.X * 1.5f - 1e-5f);
        EXPECT_LE(e->mSize.X, fp.mSize.X * 2.0f + 1e-5f);
        EXPECT_GE(e->mEndSize.X, fp.mSize.X * 0.2f - 1e-5f);
        EXPECT_LE(e->mEndSize.X, fp.mSize.X * 0.3f + 1e-5f);
    }
}

// Fewer than four ooze particles meeting give an explosion below the smallest
// pool explosion: the share is not limited below.
TEST_F(WorldReactionsTest, TwoOozeParticlesMeetingExplodeBelowTheSmallestPoolSize)
{
    buildWithKinds(std::vector<std::string>(30, std::string(40, '.')));
    ParticleDescription const hot = add(TC::FT_BLACK_OOZE, centreOf(30, 10), TC::TEMP_THRESHOLD);
    ParticleDescription const cold = add(TC::FT_BLACK_OOZE, centreOf(30, 20), -TC::TEMP_THRESHOLD);
    // This is (2 - 4) / 46, about -0.043. A negative share takes the reach below 4 and the push
    // below 50, to about 30.4. Limiting the share at 0 would break the expected values below.
    float const f = (2.0f - 4.0f) / 46.0f;
    float const radius = 4.0f + f * 11.0f;  // about 3.52
    // The two probes bracket the reach, 0.05 inside and 0.05 outside it. They lie on different
    // axes, which also shows that the reach is measured as a distance from the origin and not
    // along X alone.
    ParticleDescription const inside = add(TC::FT_WATER, Vector2(radius - 0.05f, 0.0f));
    ParticleDescription const outside = add(TC::FT_WATER, Vector2(0.0f, -(radius + 0.05f)));
    std::vector<Fluids::FluidCollisionRecord> records{{hot, cold, Vector2(0, 0)}};
    world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
    EXPECT_NEAR(particle(inside).mForce.X, 50.0f + f * 450.0f, 0.01f);
    EXPECT_EQ(particle(outside).mForce, Vector2(0, 0));
}

// Hot and cold ooze that touch are one pool to the first kill, which takes
// both clumps; the second particle is gone by its own kill and adds nothing:
// 8 particles explode, not 9.
TEST_F(WorldReactionsTest, TouchingHotAndColdOozeExplodeAsOnePoolCountedOnce)
{
    buildWithKinds(std::vector<std::string>(30, std::string(40, '.')));
    std::vector<ParticleDescription> hot = clump(TC::FT_BLACK_OOZE, centreOf(8, 10), 2, TC::TEMP_THRESHOLD);
    // The hot columns are at 0 and 0.5, the cold ones at 1.0 and 1.5, so the even spacing of 0.5
    // runs on from one clump into the other and the pool search crosses the border between
    // temperatures.
    std::vector<ParticleDescription> cold =
        clump(TC::FT_BLACK_OOZE, centreOf(8, 10) + Vector2(1.0f, 0.0f), 2, -TC::TEMP_THRESHOLD);
    ParticleDescription const probe = add(TC::FT_WATER, Vector2(3.0f, 0.0f));
    // hot[2] and cold[0] are the facing particles, 0.5 apart.
    std::vector<Fluids::FluidCollisionRecord> records{{hot[2], cold[0], Vector2(0, 0)}};
    world->_fluidCollisionCallback_BlackOozeVsBlackOoze(&records);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
    // Eight particles give 50 + 4 / 46 x 450, about 89.1. Counting the cold particle a second time
    // would make nine and a push of about 98.9, far outside the tolerance.
    EXPECT_NEAR(particle(probe).mForce.X, 50.0f + (8.0f - 4.0f) / 46.0f * 450.0f, 0.01f);
}

// Water freezing turns only the open cells around it to ice; a melted cell
// that holds no frozen water gives none back.
TEST_F(WorldReactionsTest, FreezingFillsOnlyOpenCellsAndAnEmptyIceCellMeltsDry)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    paint(9, 5, {"D"});
    ParticleDescription const water = add(TC::FT_WATER, centreOf(8, 5));
    // One particle freezes and is counted as 1, but the ice covers the 3 x 3 cells around it
    // except the dirt at (9, 5), which keeps its material.
    EXPECT_EQ(world->changePoolTemperature(water, World::TC_COOL, TC::POOL_H_SCALE_STANDARD, false), 1);
    EXPECT_EQ(snapshot(7, 4, 3, 3), (std::vector<std::string>{"III", "IID", "III"}));
    ASSERT_EQ(world->mIceCells.count(GridCell(8, 5)), 1u);
    EXPECT_EQ(world->mIceCells[GridCell(8, 5)], 1);

    // The entry stays but its count drops to 0. Melting then returns all 8 ice cells, gives no
    // water, and still erases the entry.
    world->mIceCells[GridCell(8, 5)] = 0;
    EXPECT_EQ(world->changeMaterialPoolTemperature(GridCell(8, 5), World::TC_HEAT), 8);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    EXPECT_TRUE(world->mIceCells.empty());
    EXPECT_EQ(snapshot(7, 4, 3, 3), (std::vector<std::string>{"...", "..D", "..."}));
}

// Freezing redraws the terrain around each frozen particle's cell.
TEST_F(WorldReactionsTest, FreezingFlagsTheBlockOfEachFrozenParticle)
{
    // 70 x 47 cells: blocks of 32 cells, 3 across and 2 down.
    buildWithKinds(std::vector<std::string>(40, std::string(66, '.')));
    // The flags are cleared first, so that one left over from building the level cannot be taken
    // for one set by the freeze.
    for (int i = 0; i < world->mVisBlockRedraw->getCount(); ++i) {
        (*world->mVisBlockRedraw)[i] = 0;
    }
    // Well inside block (1, 0): more than 10 cells from each of its borders.
    ParticleDescription const water = add(TC::FT_WATER, centreOf(48, 16));
    EXPECT_EQ(world->changePoolTemperature(water, World::TC_COOL, TC::POOL_H_SCALE_STANDARD, false), 1);
    EXPECT_EQ(material(48, 16), TC::MT_ICE);
    for (int by = 0; by < world->mVisBlockRedraw->getHeight(); ++by) {
        for (int bx = 0; bx < world->mVisBlockRedraw->getWidth(); ++bx) {
            EXPECT_EQ(world->mVisBlockRedraw->get(bx, by), bx == 1 && by == 0 ? 1 : 0) << bx << "," << by;
        }
    }
}

// Each melting cell that held frozen water may puff steam (image 58 or 59)
// drifting a tenth of a unit a step, and throw a drop (image 36) up within a
// tenth of a radian of the vertical; both shrink to nothing, and the step does
// not pull them down.
TEST_F(WorldReactionsTest, MeltingFrozenWaterPuffsSteamAndDrips)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(200);
    std::vector<std::string> const block(4, std::string(10, 'I'));
    paint(5, 4, block);
    // Vector2 is ordered here by X and then by Y so that it can be a set key. Lookup compares
    // floats exactly, so an effect must start at precisely a cell's centre to be found.
    std::set<Vector2, bool (*)(Vector2 const&, Vector2 const&)> centres(
        [](Vector2 const& a, Vector2 const& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
    for (int y = 4; y < 8; ++y) {
        for (int x = 5; x < 15; ++x) {
            // paint sets only the material; the frozen water has to be entered separately. One
            // particle in each of the 10 x 4 cells gives the 40 water particles expected after
            // melting.
            world->mIceCells[GridCell(x, y)] = 1;
            centres.insert(centreOf(x, y));
        }
    }
    EXPECT_EQ(world->changeMaterialPoolTemperature(GridCell(5, 4), World::TC_HEAT), 40);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 40);

    int puffs = 0;
    int drops = 0;
    for (Ostra::Particle const& e : world->mEffectParticles->mParticles) {
        if (!e.mAlive) {
            continue;
        }
        SCOPED_TRACE(e.mTextureIndex);
        EXPECT_EQ(centres.count(e.mPosition), 1u) << "made at a cell centre";
        EXPECT_EQ(e.mMass, 1.0f);
        EXPECT_EQ(e.mSize, Vector2(5.0f, 5.0f));
        EXPECT_EQ(e.mEndSize, Vector2(0.0f, 0.0f));
        EXPECT_FALSE(e.mFlag);
        EXPECT_GE(e.mAngle, 0.0f);
        EXPECT_LE(e.mAngle, 360.0f);
        EXPECT_GE(e.mOmega, -3.0f);
        EXPECT_LE(e.mOmega, 3.0f);
        // This is the motion reversed, old position minus new. A drop flying up, towards larger Y,
        // has a negative Y here, which is why its check below asks for at most -0.13 x cos 0.1,
        // about -0.129.
        Vector2 const back = e.mOldPosition - e.mPosition;
        if (e.mTextureIndex == 58 || e.mTextureIndex == 59) {
            ++puffs;
            EXPECT_NEAR(back.length(), 0.1f, 1e-4f);
            EXPECT_GE(e.mTotalLifetime, 0.5f);
            EXPECT_LE(e.mTotalLifetime, 1.0f);
        } else {
            ASSERT_EQ(e.mTextureIndex, 36);
            ++drops;
            // Within a tenth of a radian of straight up, 0.13 to 0.22 a step.
            EXPECT_LE(back.length(), 0.22f + 1e-5f);
            EXPECT_GE(back.length(), 0.13f - 1e-5f);
            EXPECT_LE(back.Y, -0.13f * std::cos(0.1f) + 1e-5f);
            EXPECT_LE(std::fabs(back.X), 0.22f * std::sin(0.1f) + 1e-5f);
            EXPECT_GE(e.mTotalLifetime, 0.5f);
            EXPECT_LE(e.mTotalLifetime, 0.8f);
        }
    }
    // About 3 in 10 cells puff and 4 in 10 drip.
    EXPECT_GT(puffs, 3);
    // Of 40 cells about 12 should puff and 16 should drip. The limits, 4 to 23 puffs and 7 to 27
    // drops, leave wide room for chance while still catching effects made for no cell or for every
    // cell.
    EXPECT_LT(puffs, 24);
    EXPECT_GT(drops, 6);
    EXPECT_LT(drops, 28);
}

// What one object adds to the heat and cold sources: a ray that is off counts
// as inexhaustible when a touch turns it on, a spout by what it pours next.
TEST_F(WorldReactionsTest, RaysAndSpoutsCountAsSourcesByHowTheyWork)
{
    struct Case {
        char const* name;
        int kind;
        int rayType;  // temperature type of a ray
        bool active;
        bool touchRay;
        SourceKinds::Spout spout;
        bool coldBall;
        int cooling;
        int heating;
    };
    // For rows that are not spouts: no temperature and no next fluid, so the spout answers add
    // nothing to either count.
    SourceKinds::Spout const none{0, false, -1, false};
    // 999 is the count of a source that does not run out, 1 that of an ordinary one. A cold spout
    // that works by touch counts whatever it pours, while one without touch counts only if ooze
    // comes next: the spout pouring water adds 0 even though it is endless.
    Case const cases[] = {
        {"ActiveColdRay", Tarrow::KIND_TEMPERATURE_RAY, 0, true, false, none, false, 1, 0},
        {"IdleColdTouchRay", Tarrow::KIND_TEMPERATURE_RAY, 0, false, true, none, false, 999, 0},
        {"IdleColdRay", Tarrow::KIND_TEMPERATURE_RAY, 0, false, false, none, false, 0, 0},
        {"IdleHotTouchRay", Tarrow::KIND_TEMPERATURE_RAY, 1, false, true, none, false, 0, 999},
        {"MatterRay", Tarrow::KIND_TEMPERATURE_RAY, 2, true, true, none, false, 0, 0},
        {"HotBall", Tarrow::KIND_TEMPERATURE_BALL, -1, false, false, none, false, 0, 1},
        {"ColdTouchSpout", Tarrow::KIND_SPOUT, -1, false, false, {2, true, TC::FT_WATER, false}, false, 1, 0},
        {"EndlessColdOozeSpout", Tarrow::KIND_SPOUT, -1, false, false, {2, false, TC::FT_BLACK_OOZE, true}, false,
         999, 0},
        {"ColdOozeSpout", Tarrow::KIND_SPOUT, -1, false, false, {2, false, TC::FT_BLACK_OOZE, false}, false, 1, 0},
        {"ColdSpoutPouringWater", Tarrow::KIND_SPOUT, -1, false, false, {2, false, TC::FT_WATER, true}, false, 0, 0},
        {"HotOozeSpout", Tarrow::KIND_SPOUT, -1, false, false, {1, false, TC::FT_BLACK_OOZE, true}, false, 0, 999},
        {"PlainSpout", Tarrow::KIND_SPOUT, -1, false, false, {0, true, TC::FT_BLACK_OOZE, true}, false, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithKinds(std::vector<std::string>(8, std::string(12, '.')));
        // The world and the fixture's kinds pointer have to share one object, or the world would
        // not see what is set through the other. k keeps the derived type, which is needed to
        // reach touchRays and spouts.
        auto* k = new SourceKinds();
        world->setObjectKinds(k);
        kinds = k;
        auto* object = addProbe("source", centreOf(6, 4), 0.5f, c.kind);
        object->mActive = c.active;
        if (c.rayType >= 0) {
            k->rayType[object] = c.rayType;
        }
        if (c.touchRay) {
            k->touchRays.insert(object);
        }
        k->spouts[object] = c.spout;
        k->coldBall[object] = c.coldBall;
        EXPECT_EQ(world->coolingElementCount(), c.cooling);
        EXPECT_EQ(world->heatingElementCount(), c.heating);
    }
}

// Removing an ice cell (a beam melting it) clears the 3 x 3 cells around it,
// whatever they hold, with their ice, algae and coal entries; cells off the
// grid are skipped.
TEST_F(WorldReactionsTest, RemovingAnIceCellClearsTheCellsAroundIt)
{
    buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    paint(4, 4, {"DIAC", ".DRI", ".I.."});
    // The algae and coal entries sit on the painted A and C cells, both inside the block to be
    // cleared, so the maps have to lose them together with the materials.
    world->_addAlgaeDot(GridCell(6, 4));
    world->_addCoalDot(GridCell(7, 4));
    world->mIceCells[GridCell(5, 4)] = 1;
    world->mIceCells[GridCell(7, 5)] = 1;
    // Nonzero masks, so that the zeros checked after the removal show a real reset.
    world->mMaterialGrid->get(6, 5).outlineMask = 5;
    world->mMaterialGrid->get(6, 5).collisionMask = 3;
    world->mMaterialGrid->get(6, 5).smoothingMask = 9;
    ASSERT_EQ(world->mAlgaeCells.size(), 1u);
    ASSERT_EQ(world->mCoalCells.size(), 1u);

    // The cell named holds rock, not ice: the call does not test the material. It clears columns 5
    // to 7 and rows 4 to 6, and only the D at (4, 4) lies outside and survives.
    world->removeIceCell(GridCell(6, 5));
    EXPECT_EQ(snapshot(4, 4, 4, 3), (std::vector<std::string>{"D...", "....", "...."}));
    EXPECT_TRUE(world->mIceCells.empty());
    EXPECT_TRUE(world->mAlgaeCells.empty());
    EXPECT_TRUE(world->mCoalCells.empty());
    World::MaterialInfo const& centre = world->mMaterialGrid->get(6, 5);
    EXPECT_EQ(centre.collisionStatus, World::CS_OPEN);
    EXPECT_EQ(centre.outlineMask, 0);
    EXPECT_EQ(centre.collisionMask, 0);
    EXPECT_EQ(centre.smoothingMask, 0);

    paint(0, 0, {"RR", "RR"});
    // At the corner five of the nine cells have a negative column or row and have to be skipped
    // before any grid access. The other four are the painted rocks, and all are cleared.
    world->removeIceCell(GridCell(0, 0));
    EXPECT_EQ(snapshot(0, 0, 2, 2), (std::vector<std::string>{"..", ".."}));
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
    // The same ball is listed among the icicles as well, so it adds two to the cold count, one as
    // an object and one as a list entry.
    world->mColdIcicles.push_back(WorldTest::RecordingKinds::as<Tarrow::IcyHot>(ball));
    int const coal = static_cast<int>(world->mCoalCells.size());
    // Heat is the coal cells, the hot ooze particle and the active hot ray. Cold, below, is the
    // cold ooze particle, the ball, the icicle entry and the ice cells. The neutral ooze counts
    // for neither.
    EXPECT_EQ(world->heatingElementCount(), coal + 1 + 1);
    EXPECT_EQ(world->coolingElementCount(), 1 + 1 + 1 + static_cast<int>(world->mIceCells.size()));
}

// Changes to big pools and blocks are heard, one sound from the change's
// group; a pool of 9 particles or a block of 7 cells is not.
class WorldReactionSoundTest : public LevelTest::SoundListFixture {
protected:
    // Sets up the one sound group under test, then a fresh world, so that a sound from the
    // previous round is not counted again. A failing ASSERT_TRUE leaves only this helper; the
    // calling test goes on.
    void open(int group)
    {
        soundGroups({group});
        world = std::make_unique<World>(0.8f, 80);
        std::vector<std::string> const rows(12, std::string(20, '.'));
        ASSERT_TRUE(world->buildLevelFromPixels(20, 12, 20, WorldTest::pixelsOf(rows)));
    }
};

TEST_F(WorldReactionSoundTest, PoolsOfMoreThanNineParticlesAreHeard)
{
    struct Case {
        char const* name;
        int fluid;
        World::TempChange change;
        int group;
    };
    Case const cases[] = {{"Boiling", TC::FT_WATER, World::TC_HEAT, 50},
                          {"Freezing", TC::FT_WATER, World::TC_COOL, 52},
                          {"Condensing", TC::FT_STEAM, World::TC_COOL, 53}};
    for (Case const& c : cases) {
        for (int n : {9, 10}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << n);
            open(c.group);
            Vector2 const from = world->mGrid->getCellPos(GridCell(4, 6));
            int first = -1;
            // The particles form a row 0.5 apart. The ends of a row of 10 are 4.5 units apart, too
            // far to join directly, but the pool grows from neighbour to neighbour and takes in
            // all of them.
            for (int i = 0; i < n; ++i) {
                int const index = world->mFluids->addParticle(c.fluid, TC::FluidDescriptions[c.fluid].mass,
                                                              from + Vector2(0.5f * static_cast<float>(i), 0.0f), 0.0f);
                first = first < 0 ? index : first;
            }
            EXPECT_EQ(world->changePoolTemperature(ParticleDescription{c.fluid, first}, c.change,
                                                   TC::POOL_H_SCALE_STANDARD, false),
                      n);
            // The limit is exclusive: 9 particles stay silent and 10 make one sound for the whole
            // pool, not one for each particle.
            EXPECT_EQ(playing(), n > 9 ? 1 : 0);
        }
    }
}

TEST_F(WorldReactionSoundTest, IceBlocksOfMoreThanSevenCellsAreHeardMelting)
{
    for (int cells : {7, 8}) {
        SCOPED_TRACE(cells);
        open(51);
        for (int x = 0; x < cells; ++x) {
            // The ice is written straight into the grid, in one unbroken row and without
            // frozen-water counts, so the block's size alone decides whether it is heard: 7 cells
            // are silent and 8 are not.
            world->mMaterialGrid->get(4 + x, 6).material = TC::MT_ICE;
        }
        EXPECT_EQ(world->changeMaterialPoolTemperature(GridCell(4, 6), World::TC_HEAT), cells);
        EXPECT_EQ(playing(), cells > 7 ? 1 : 0);
    }
}

}  // namespace
