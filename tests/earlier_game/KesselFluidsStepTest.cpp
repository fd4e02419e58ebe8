// The fixed step of the earlier game's fluids: which fluid pairs build pressure,
// exchange heat and make reaction records, boiling, the pair cap, orphans,
// drying, sizes, dampings, constraints, trails and the grid rebuild.
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace KesselConstants;
using Kessel::Fluids;
using Kessel::ParticleDescription;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

// One sixtieth of a second, so step counts below read as time: 60 updates are one second, 170 are
// about 2.83.
constexpr float kStep = 1.0f / 60.0f;

// Counts the records each registered pair hands over.
struct RecordSink {
    // Records pile up here over all calls until the sink is replaced, while `calls` counts
    // deliveries. The two differ when one delivery carries several records.
    std::vector<Fluids::FluidCollisionRecord> seen;
    int calls = 0;
    // `data` must point to the vector of records a behaviour hands over. They are copied out
    // because that vector is empty again once the step is done.
    void take(void* data)
    {
        auto* records = static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data);
        seen.insert(seen.end(), records->begin(), records->end());
        ++calls;
    }
};

// Gives each test a box of 50 x 50 units with 150 slots per fluid and no fluid in it. Some tests
// call SetUp and TearDown themselves in a loop to get fresh fluids per case, so both must stand
// being run several times on one fixture object.
class KesselFluidsStepTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        mSaved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        fluids = std::make_unique<Fluids>(150, AABB(Vector2(0, 0), Vector2(50, 50)));
    }
    void TearDown() override
    {
        // The behaviours made by `watch` hold a pointer to `sink`. Members are destroyed in
        // reverse order, `sink` before `fluids`, so the fluids are dropped here while the sink
        // still exists.
        fluids.reset();
        Ostra::Logger::mMinimalSeverityToLog = mSaved;
    }

    // Registers the pair (a, b) so that its records reach `sink`. Tests that use a new `Fluids`
    // must call it again, since the registration belongs to the instance.
    void watch(int a, int b)
    {
        auto* behavior = new Fluids::CollisionBehavior();
        behavior->callback = Ostra::makeCallback(&sink, &RecordSink::take);
        fluids->addCollisionBehavior(a, b, behavior);
    }

    // Adds a particle at rest with its fluid's own mass and returns its slot. The default heat of
    // 60 suits water but is far below lava's freeze heat, so tests with lava pass a heat of their
    // own.
    int add(int fluid, Vector2 const& at, float heat = 60.0f)
    {
        return fluids->addParticle(fluid, FluidDescriptions[fluid].particleMass, at, heat);
    }

    // Looks a slot up without asking whether it is alive, which lets tests read `mAlive` of a
    // particle that has just boiled or vanished.
    Ostra::FluidParticle& particle(int fluid, int index) { return fluids->getParticlesForFluid(fluid)->mParticles[index]; }

    std::unique_ptr<Fluids> fluids;
    RecordSink sink;
    int mSaved = 0;
};

TEST_F(KesselFluidsStepTest, TwoWaterParticlesTwoApartMakeOnePairAndNoRecord)
{
    watch(FT_WATER, FT_WATER);
    int const a = add(FT_WATER, Vector2(20, 20), 60.0f);
    int const b = add(FT_WATER, Vector2(22, 20), 100.0f);
    fluids->update(kStep);
    EXPECT_EQ(fluids->mPairCount, 1);
    // The weight is 1 - r / H: with H = 2.5 and r = 2 that is 0.2. One neighbour then adds 0.2² =
    // 0.04 to the density and 0.2³ = 0.008 to the near density.
    EXPECT_NEAR(fluids->mPairs[0].weight, 0.2f, 1e-6f);
    EXPECT_NEAR(Kessel::particleDensity(particle(FT_WATER, a)), 0.04f, 1e-6f);
    EXPECT_NEAR(Kessel::particleNearDensity(particle(FT_WATER, b)), 0.008f, 1e-6f);
    // The pair is registered, yet water with water makes no record, and the callback is not run
    // with an empty list. The heats of 60 and 100 differ on purpose, so an exchange would show.
    EXPECT_EQ(sink.calls, 0);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(particle(FT_WATER, a)), 60.0f);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(particle(FT_WATER, b)), 100.0f);
}

// Which pairs of fluids, 1.0 or 2.0 apart, build pressure, exchange heat and make records.
TEST_F(KesselFluidsStepTest, PairingRulesBetweenFluidTypes)
{
    // `pair` is whether the couple enters the pressure table, `heat` whether the first particle's
    // heat changes, and `records` how many records arrive. The three are independent: steam beside
    // mud exchanges heat and makes a record without a pressure pair.
    struct Case {
        int a;
        int b;
        float distance;
        bool pair;
        bool heat;
        int records;
    };
    Case const cases[] = {
        {FT_STEAM, FT_WATER, 1.0f, false, false, 1},  // seen only because this test registers the pair
        {FT_STEAM, FT_MUD, 2.0f, false, true, 1},  // mud reacts at any distance
        {FT_STEAM, FT_STEAM, 1.0f, true, false, 0},
        {FT_MUD, FT_MUD, 2.0f, true, true, 1},
        {FT_WATER, FT_CONTAMINATED_WATER, 1.0f, true, true, 1},
        {FT_WATER, FT_CONTAMINATED_WATER, 2.0f, true, false, 0},  // beyond the collision distance
        {FT_WATER, FT_WATER, 1.0f, true, false, 0},
        {FT_CONTAMINATED_WATER, FT_LAVA, 1.0f, true, true, 1},
    };
    for (Case const& c : cases) {
        // Fresh fluids for each case, so slots, pairs and registrations of the case before cannot
        // leak in.
        SetUp();
        // SetUp leaves the sink alone, so it is emptied by hand. Assigning to it keeps its
        // address, which is what the callbacks hold.
        sink = RecordSink();
        watch(c.a, c.b);
        int const i = add(c.a, Vector2(20, 20), 100.0f);
        int const j = add(c.b, Vector2(20 + c.distance, 20), 200.0f);
        fluids->mGravityDirection = Vector2::Zero;
        fluids->update(kStep);
        SCOPED_TRACE(testing::Message() << c.a << " with " << c.b << " at " << c.distance);
        // Only couples that build pressure are counted here; a couple that merely reacts leaves
        // the count at 0.
        EXPECT_EQ(fluids->mPairCount, c.pair ? 1 : 0);
        EXPECT_EQ(static_cast<int>(sink.seen.size()), c.records);
        if (c.records > 0) {
            // The record keeps the order of the case, the first fluid as `first`. The contact
            // point lies midway: 20.5 for particles 1.0 apart, 21 for 2.0.
            EXPECT_EQ(sink.seen[0].first, (ParticleDescription{c.a, i, 0}));
            EXPECT_EQ(sink.seen[0].second, (ParticleDescription{c.b, j, 0}));
            EXPECT_NEAR(sink.seen[0].contactPoint.X, 20 + c.distance / 2, 0.01f);
        }
        // The particles start at 100 and 200, so an exchange must move the first one's heat. An
        // exact comparison works because a heat that nothing touches keeps its value to the bit.
        bool const exchanged = Kessel::particleHeat(particle(c.a, i)) != 100.0f;
        EXPECT_EQ(exchanged, c.heat);
        TearDown();
    }
}

// The three particles are 1, 1 and about 1.41 apart, so all three couples are in range and each
// gives a record. One particle thus takes part in two reactions in the same step, unlike the water
// beside lava in the next test. The step gathers the records and delivers them in a single call.
TEST_F(KesselFluidsStepTest, MudRecordsEveryMudNeighbourInOneStep)
{
    watch(FT_MUD, FT_MUD);
    add(FT_MUD, Vector2(20, 20));
    add(FT_MUD, Vector2(21, 20));
    add(FT_MUD, Vector2(20, 21));
    fluids->update(kStep);
    EXPECT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.calls, 1);
}

TEST_F(KesselFluidsStepTest, WaterBesideTwoLavaReactsOnceAndBoilsAway)
{
    watch(FT_WATER, FT_LAVA);
    int const w = add(FT_WATER, Vector2(20, 20), 60.0f);
    int const l1 = add(FT_LAVA, Vector2(21, 20), 4000.0f);
    int const l2 = add(FT_LAVA, Vector2(19, 20), 4000.0f);
    fluids->update(kStep);
    EXPECT_EQ(sink.seen.size(), 1u);
    EXPECT_FALSE(particle(FT_WATER, w).mAlive);  // 60 + 3940 x 0.1515 is far above 300
    // Either lava may be the one that met the water first, so the heats are sorted instead of tied
    // to a slot. The one that reacted gave up 3940 x 0.1515 = 596.9 and is left with 3403.1.
    std::vector<float> heats{Kessel::particleHeat(particle(FT_LAVA, l1)), Kessel::particleHeat(particle(FT_LAVA, l2))};
    std::sort(heats.begin(), heats.end());
    EXPECT_NEAR(heats[0], 3403.1f, 0.5f);  // below lava's freeze heat
    EXPECT_FLOAT_EQ(heats[1], 4000.0f);   // the flag stopped the second exchange
    // The pairs still name the boiled slot (1 unit from each lava, inside the
    // constraint distance); the gone water pushes neither lava away.
    Vector2 const at1 = particle(FT_LAVA, l1).mPosition;
    Vector2 const at2 = particle(FT_LAVA, l2).mPosition;
    fluids->applyParticleConstraints();
    EXPECT_EQ(particle(FT_LAVA, l1).mPosition, at1);
    EXPECT_EQ(particle(FT_LAVA, l2).mPosition, at2);
}

// 150 particles within a 1.5 x 1.5 square: 11175 candidate pairs, more than
// the table holds. The pass ends at the pair that fills it: the particles
// visited until then fall, the later ones get no gravity in this step.
TEST_F(KesselFluidsStepTest, AFullPairTableEndsTheDensityPass)
{
    // Index of the particle being visited when the table filled, plus one. Both runs set it, and
    // the comparison below uses it as the border between particles with and without gravity.
    int visited = 0;
    // Runs the same block with or without gravity and returns the heights. Pressure and
    // constraints move the particles too, but alike in both runs, so subtracting one result from
    // the other leaves just the gravity. The block is 1.4 x 1.35 units, its diagonal about 1.94,
    // so every couple is within the 2.5 of the interaction radius.
    auto run = [this, &visited](bool gravity) {
        SetUp();
        for (int k = 0; k < 150; ++k) {
            add(FT_WATER, Vector2(20.0f + 0.1f * static_cast<float>(k % 15), 20.0f + 0.15f * static_cast<float>(k / 15)));
        }
        if (!gravity) {
            fluids->mGravityDirection = Vector2::Zero;
        }
        fluids->update(kStep);
        EXPECT_EQ(fluids->mPairCount, Fluids::kMaxPairs);
        visited = fluids->mPairs[Fluids::kMaxPairs - 1].first.index + 1;
        fluids->applyParticleConstraints();
        std::vector<float> heights;
        for (int k = 0; k < 150; ++k) {
            heights.push_back(particle(FT_WATER, k).mPosition.Y);
        }
        // Ends this run's fluids; the heights were copied out before, so they outlive them.
        TearDown();
        return heights;
    };
    std::vector<float> const falling = run(true);
    std::vector<float> const floating = run(false);
    // Particle i pairs with the 149 - i after it: the table fills while the 37th is visited.
    EXPECT_EQ(visited, 37);
    // Fall of a particle from rest in one step: the speed gained is g x dt, and the position moves
    // by that times dt. After 36 particles the table holds 36 x 149 - 630 = 4734 pairs; the 37th
    // has 113 more to offer, which passes 4800.
    float const drop = GRAVITY_MAG * kStep * kStep;
    for (size_t k = 0; k < falling.size(); ++k) {
        float const expected = static_cast<int>(k) < visited ? -drop : 0.0f;
        EXPECT_NEAR(falling[k] - floating[k], expected, drop * 0.05f) << "particle " << k;
    }
}

// Two resting particles r apart, gravity off: each moves along the line
// between them by (0.5 D / m) dt², D = w k (2 w² - 2 rho0) + w² k_near (2 w³),
// w = 1 - r / H. Both terms are large at these distances, so a flipped sign or
// a dropped term moves the particles elsewhere.
TEST_F(KesselFluidsStepTest, PressureAndNearPressureOfAPairFollowTheirDensities)
{
    struct Case {
        int fluid;
        float r;
    };
    // Squared distances that are powers of four, where the step's fast square root is exact.
    Case const cases[] = {{FT_WATER, 1.0f}, {FT_WATER, 2.0f}, {FT_LAVA, 1.0f}, {FT_STEAM, 0.5f}};
    // The fluids rest at small coordinates because the shifts are checked to 2e-6. Neighbouring
    // floats near 1 are about 1e-7 apart, but near 20 about 2e-6, which would swallow the result.
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "fluid " << c.fluid << " at " << c.r);
        SetUp();
        fluids->mGravityDirection = Vector2::Zero;
        Vector2 const a(1.0f, 1.0f);
        Vector2 const b(1.0f + c.r, 1.0f);
        int const i = add(c.fluid, a, FluidDescriptions[c.fluid].initialHeat);
        int const j = add(c.fluid, b, FluidDescriptions[c.fluid].initialHeat);
        fluids->update(kStep);
        FluidDescription const& d = FluidDescriptions[c.fluid];
        float const w = 1.0f - c.r / H_DISTANCE;
        // Each particle's density is w² from its one neighbour, so the two sum to 2 w², and the
        // near densities to 2 w³. At r = 1, w is 0.6 and the sums are 0.72 and 0.432.
        float const pressure = w * d.stiffness * (2.0f * w * w - 2.0f * d.restDensity);
        float const nearPressure = w * w * d.nearStiffness * (2.0f * w * w * w);
        // Guards the test itself: half of each term goes into the shift, so each contributes at
        // least 5e-5, 25 times the tolerance. A constant tuned so low that a term no longer
        // mattered would stop here instead of passing unnoticed.
        ASSERT_GT(std::fabs(pressure) * kStep * kStep / d.particleMass, 1e-4f);
        ASSERT_GT(std::fabs(nearPressure) * kStep * kStep / d.particleMass, 1e-4f);
        // The two particles share the displacement equally in opposite directions. A positive
        // shift moves the right one to +X and the left one to -X, apart from each other.
        float const shift = 0.5f * (pressure + nearPressure) / d.particleMass * kStep * kStep;
        EXPECT_NEAR(particle(c.fluid, j).mPosition.X - b.X, shift, 2e-6f);
        EXPECT_NEAR(particle(c.fluid, i).mPosition.X - a.X, -shift, 2e-6f);
        EXPECT_FLOAT_EQ(particle(c.fluid, i).mPosition.Y, a.Y);
        TearDown();
    }
}

// The same pair given velocities: moving the same way, each is pulled toward
// their mean by viscosity x w x 0.5 x dt per unit of difference; moving apart
// (velocities not pointing the same way) there is no viscosity.
TEST_F(KesselFluidsStepTest, ViscosityPullsAPairTowardItsMeanVelocity)
{
    struct Case {
        int fluid;
        Vector2 velocityA;
        Vector2 velocityB;
        bool viscous;
    };
    // The dot products of the velocities are 3, 2 and -1; the last pair moves in opposite
    // directions and so gets no viscosity. The lava case has velocities that differ in both axes,
    // so Y is tested as well.
    Case const cases[] = {
        {FT_WATER, Vector2(1, 0), Vector2(3, 0), true},
        {FT_LAVA, Vector2(0, 2), Vector2(1, 1), true},
        {FT_WATER, Vector2(1, 0), Vector2(-1, 0), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "fluid " << c.fluid);
        // Returns both positions after one step, with or without the velocities. Pressure acts in
        // both runs, and the difference between them is the viscosity alone.
        auto shifts = [&](bool moving) {
            SetUp();
            fluids->mGravityDirection = Vector2::Zero;
            int const i = add(c.fluid, Vector2(1, 1), FluidDescriptions[c.fluid].initialHeat);
            int const j = add(c.fluid, Vector2(2, 1), FluidDescriptions[c.fluid].initialHeat);
            if (moving) {
                // Read only by the viscosity: positions stay at rest for the integrator.
                particle(c.fluid, i).mVelocity = c.velocityA;
                particle(c.fluid, j).mVelocity = c.velocityB;
            }
            fluids->update(kStep);
            // Copied by value, since TearDown destroys the particles before the lambda returns.
            std::pair<Vector2, Vector2> const out{particle(c.fluid, i).mPosition, particle(c.fluid, j).mPosition};
            TearDown();
            return out;
        };
        auto const still = shifts(false);
        auto const moving = shifts(true);
        float const w = 1.0f - 1.0f / H_DISTANCE;
        // At distance 1, w is 0.6. For velocities (1, 0) and (3, 0) the mean is (2, 0), so the
        // first particle is carried k further along X and the second k less.
        float const k = c.viscous ? FluidDescriptions[c.fluid].wetViscosity * w * 0.5f * kStep : 0.0f;
        Vector2 const mean = (c.velocityA + c.velocityB) * 0.5f;
        Vector2 const expectA = (mean - c.velocityA) * k;
        Vector2 const expectB = (mean - c.velocityB) * k;
        EXPECT_NEAR(moving.first.X - still.first.X, expectA.X, 2e-6f);
        EXPECT_NEAR(moving.first.Y - still.first.Y, expectA.Y, 2e-6f);
        EXPECT_NEAR(moving.second.X - still.second.X, expectB.X, 2e-6f);
        EXPECT_NEAR(moving.second.Y - still.second.Y, expectB.Y, 2e-6f);
    }
}

// A lone particle falls (or, for steam, rises) by its gravity scale x g x dt².
TEST_F(KesselFluidsStepTest, GravityMovesEachFluidByItsScale)
{
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        SCOPED_TRACE(f);
        SetUp();
        Vector2 const at(25, 25);
        int const i = add(f, at, FluidDescriptions[f].initialHeat);
        fluids->update(kStep);
        // Y points up, hence the minus sign: a positive scale falls, and steam's negative one
        // makes the expected shift positive. A lone particle has no pairs, so nothing else moves
        // it.
        float const expected = -FluidDescriptions[f].gravityScale * GRAVITY_MAG * kStep * kStep;
        EXPECT_NEAR(particle(f, i).mPosition.Y - at.Y, expected, 1e-5f);
        EXPECT_FLOAT_EQ(particle(f, i).mPosition.X, at.X);
        TearDown();
    }
}

TEST_F(KesselFluidsStepTest, ManyParticlesBoilingInOnePassAllGo)
{
    // Ten water drops around one lava drop: each boils while the pass still walks the lists.
    int const lava = add(FT_LAVA, Vector2(20, 20), 10000.0f);
    // Ten steps of 0.628 radians go once round the circle. At radius 0.9 each drop is close enough
    // to react with the lava, and at 290 it is 10 short of boiling.
    for (int k = 0; k < 10; ++k) {
        float const angle = 0.628f * static_cast<float>(k);
        add(FT_WATER, Vector2(20.0f + 0.9f * std::cos(angle), 20.0f + 0.9f * std::sin(angle)), 290.0f);
    }
    fluids->update(kStep);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    EXPECT_TRUE(particle(FT_LAVA, lava).mAlive);
    // The pair table still names the ten boiled slots. The constraints and a further step must get
    // through those stale entries, which is why they run here with no check after them.
    fluids->applyParticleConstraints();
    fluids->update(kStep);
}

TEST_F(KesselFluidsStepTest, BoundsSmallerThanTheInteractionDistanceStillMakeOneCell)
{
    // Both boxes are narrower than the interaction radius of 2.5, and the second has no area at
    // all. Its particles lie outside the bounds and must still end up in the one cell, where they
    // find each other.
    for (AABB const& bounds : {AABB(Vector2(0, 0), Vector2(1, 1)), AABB(Vector2(0, 0), Vector2(0, 0))}) {
        Fluids small(10, bounds);
        EXPECT_GE(small.mGrid->columns, 1);
        EXPECT_GE(small.mGrid->rows, 1);
        int const i = small.addParticle(FT_WATER, 1.0f, Vector2(0.5f, 0.5f), 60.0f);
        int const j = small.addParticle(FT_WATER, 1.0f, Vector2(0.7f, 0.5f), 60.0f);
        small.update(kStep);
        EXPECT_EQ(small.mPairCount, 1);
        // Having fallen shows that the step went on to move the particles, not just to pair them.
        EXPECT_LT(small.getParticlesForFluid(FT_WATER)->mParticles[static_cast<size_t>(i)].mPosition.Y, 0.5f);
        EXPECT_TRUE(small.getParticlesForFluid(FT_WATER)->mParticles[static_cast<size_t>(j)].mAlive);
    }
}

TEST_F(KesselFluidsStepTest, LoneSlowContaminatedDropsVanishAfterThreeSeconds)
{
    // The rule applies to slow drops, and gravity would keep speeding this one up.
    fluids->mGravityDirection = Vector2::Zero;
    int const c = add(FT_CONTAMINATED_WATER, Vector2(20, 20));
    int const w = add(FT_WATER, Vector2(40, 40));
    // 170 steps are 2.83 seconds, just under the limit of three; the 15 steps below bring it to
    // 3.08.
    for (int k = 0; k < 170; ++k) {
        fluids->update(kStep);
    }
    EXPECT_TRUE(particle(FT_CONTAMINATED_WATER, c).mAlive);
    for (int k = 0; k < 15; ++k) {
        fluids->update(kStep);
    }
    EXPECT_FALSE(particle(FT_CONTAMINATED_WATER, c).mAlive);
    EXPECT_TRUE(particle(FT_WATER, w).mAlive);  // water has no orphan rule
}

TEST_F(KesselFluidsStepTest, MudDriesAndOtherFluidsDoNot)
{
    int const m = add(FT_MUD, Vector2(20, 20));
    int const w = add(FT_WATER, Vector2(40, 40));
    // One second of steps, over which mud gains 0.1 dryness.
    for (int k = 0; k < 60; ++k) {
        fluids->update(kStep);
    }
    EXPECT_NEAR(Kessel::particleDryness(particle(FT_MUD, m)), 0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(Kessel::particleDryness(particle(FT_WATER, w)), 0.0f);
}

TEST_F(KesselFluidsStepTest, SizesFollowDensityAndAnEmptyRangeGivesTheMinimum)
{
    int const a = add(FT_WATER, Vector2(20, 20));
    add(FT_WATER, Vector2(21, 20));
    fluids->update(kStep);
    // Density 0.36 of the range 0..1: 1.6 + 4.4 x 0.36.
    EXPECT_NEAR(particle(FT_WATER, a).mSize.X, 1.6f + 4.4f * 0.36f, 0.01f);
    // An empty range has a width of zero, so scaling a density by it would divide by zero. The
    // size must fall back to the minimum of 1.6 on both axes. Sizes are set during the step, hence
    // the update before looking.
    fluids->mSizeDensityMin = 5.0f;
    fluids->mSizeDensityMax = 5.0f;
    fluids->update(kStep);
    EXPECT_FLOAT_EQ(particle(FT_WATER, a).mSize.X, 1.6f);
    EXPECT_FLOAT_EQ(particle(FT_WATER, a).mSize.Y, 1.6f);
}

TEST_F(KesselFluidsStepTest, DampingActsForItsStepsOnTheSlotThenEnds)
{
    fluids->mGravityDirection = Vector2::Zero;
    int const a = fluids->addParticle(FT_WATER, 1.0f, Vector2(20, 20), Vector2(19, 20), 60.0f, 0.0f);
    // The entry halves the motion for two steps. The one after it names slot 9999, far beyond the
    // 150 there are: it must be counted down and dropped without touching a particle.
    fluids->mDampings.push_back(Fluids::CustomParticleDamping{ParticleDescription{FT_WATER, a, 1}, 0.5f, 2});
    fluids->mDampings.push_back(Fluids::CustomParticleDamping{ParticleDescription{FT_WATER, 9999, 1}, 0.5f, 1});
    fluids->update(kStep);
    // The single-step entry is gone after the first update, and the other has one step left.
    EXPECT_EQ(fluids->mDampings.size(), 1u);
    fluids->update(kStep);
    EXPECT_TRUE(fluids->mDampings.empty());
    // 1 unit per step, halved after each of the two steps.
    Ostra::FluidParticle& p = particle(FT_WATER, a);
    // The distance between the current and the old position is the motion per step: 1, then 0.5,
    // then 0.25.
    EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, 0.25f, 1e-3f);
}

TEST_F(KesselFluidsStepTest, ConstraintsPushCloseParticlesApartByMass)
{
    int const s = add(FT_STEAM, Vector2(20, 20));
    int const w = add(FT_STEAM, Vector2(21, 20));
    fluids->mGravityDirection = Vector2::Zero;
    // The update has to come first, because it fills the pair table that the constraints work
    // through. Pressure moves the particles as well, so the gap is measured after it and only the
    // constraints account for the change.
    fluids->update(kStep);
    Vector2 const before = particle(FT_STEAM, w).mPosition - particle(FT_STEAM, s).mPosition;
    fluids->applyParticleConstraints();
    Vector2 const after = particle(FT_STEAM, w).mPosition - particle(FT_STEAM, s).mPosition;
    EXPECT_GT(after.X, before.X);
}

TEST_F(KesselFluidsStepTest, TrailsShiftOncePerFrame)
{
    // A new particle's trail is filled with its starting point, which is why (20, 20) is still
    // found at index 2 after two shifts. The newest position is at index 0.
    int const a = fluids->addParticle(FT_WATER, 1.0f, Vector2(20, 20), Vector2(20, 20), 60.0f, 0.0f);
    Ostra::FluidParticle& p = particle(FT_WATER, a);
    p.mPosition = Vector2(1, 1);
    fluids->updatePerFrame();
    p.mPosition = Vector2(2, 2);
    fluids->updatePerFrame();
    EXPECT_EQ(p.mTrail[0], Vector2(2, 2));
    EXPECT_EQ(p.mTrail[1], Vector2(1, 1));
    EXPECT_EQ(p.mTrail[2], Vector2(20, 20));
}

TEST_F(KesselFluidsStepTest, ChangingHRebuildsTheGridAndReentersEveryParticle)
{
    int const a = add(FT_WATER, Vector2(20, 20));
    fluids->update(kStep);
    // The grid is not rebuilt on assignment but by the next update, which sees that `mGridH` no
    // longer matches. The box of 50 units then has 50 / 5 = 10 columns.
    fluids->mH = 5.0f;
    fluids->update(kStep);
    EXPECT_EQ(fluids->mGrid->columns, 10);
    EXPECT_FLOAT_EQ(fluids->mGridH, 5.0f);
    Kessel::GridCell cell = fluids->mGrid->getCellForPos(particle(FT_WATER, a).mPosition);
    std::vector<ParticleDescription> const& list = fluids->getParticleListForFluidCell(cell);
    // Exactly one entry: a rebuild that lost the particle would give 0, one that entered it twice
    // would give 2 and pair it twice.
    EXPECT_EQ(std::count(list.begin(), list.end(), ParticleDescription{FT_WATER, a, 0}), 1);
}

TEST_F(KesselFluidsStepTest, ANonPositiveStepDoesNothing)
{
    // The old position gives the particle a motion of 1 unit per step, so a step that was not
    // skipped would move it even without gravity.
    int const a = fluids->addParticle(FT_WATER, 1.0f, Vector2(20, 20), Vector2(19, 20), 60.0f, 0.0f);
    fluids->update(0.0f);
    fluids->update(-1.0f);
    EXPECT_EQ(particle(FT_WATER, a).mPosition, Vector2(20, 20));
}

TEST_F(KesselFluidsStepTest, CoincidentParticlesPairAtFullWeightAndStayFinite)
{
    int const a = add(FT_WATER, Vector2(20, 20));
    int const b = add(FT_WATER, Vector2(20, 20));
    fluids->update(kStep);
    // At distance 0 the weight is 1 - 0 / H = 1, and its square and cube, the density and the near
    // density, are 1 too.
    ASSERT_EQ(fluids->mPairCount, 1);
    EXPECT_FLOAT_EQ(fluids->mPairs[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(Kessel::particleDensity(particle(FT_WATER, a)), 1.0f);
    EXPECT_FLOAT_EQ(Kessel::particleNearDensity(particle(FT_WATER, b)), 1.0f);
    // Normalising the zero offset between the two would divide by zero and spread NaN into the
    // positions, which the finite checks below would catch.
    fluids->applyParticleConstraints();
    fluids->applyParticleConstraints();
    for (int slot : {a, b}) {
        Ostra::FluidParticle const& p = particle(FT_WATER, slot);
        EXPECT_TRUE(std::isfinite(p.mPosition.X) && std::isfinite(p.mPosition.Y)) << slot;
        EXPECT_TRUE(std::isfinite(p.mOldPosition.X) && std::isfinite(p.mOldPosition.Y)) << slot;
    }
    // No direction to push along: they fall together.
    EXPECT_EQ(particle(FT_WATER, a).mPosition, particle(FT_WATER, b).mPosition);
}

TEST_F(KesselFluidsStepTest, RecordsOfABehaviourWithoutACallbackAreDroppedEachStep)
{
    // The pointer is kept after registration so that the test can look at the records and attach a
    // callback later.
    auto* behavior = new Fluids::CollisionBehavior();
    fluids->addCollisionBehavior(FT_MUD, FT_MUD, behavior);
    add(FT_MUD, Vector2(20, 20));
    add(FT_MUD, Vector2(22, 20));
    fluids->update(kStep);
    // The two muds did react, but nobody took the record, and it must not wait for the next step.
    // If it did, the callback attached below would receive two records instead of one.
    EXPECT_TRUE(behavior->records.empty());
    behavior->callback = Ostra::makeCallback(&sink, &RecordSink::take);
    fluids->update(kStep);
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.seen.size(), 1u) << "only this step's record";
    EXPECT_TRUE(behavior->records.empty());
}

}  // namespace
