// The fluid solver's fixed step: which particles pair, the forces they get,
// orphans, size easing, dampings, collision reports and the constraints.
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using Ostra::AABB;
using Ostra::FluidParticle;
using Ostra::ValueTweaker;
using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::ParticleDescription;

namespace {

constexpr float kDt = 1.0f / 60.0f;

class FluidsStepTest : public testing::Test {
protected:
    void SetUp() override
    {
        ValueTweaker::resetForTests();
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
    }
    void TearDown() override
    {
        fluids.reset();
        ValueTweaker::resetForTests();
    }

    // Adds a particle of `fluid` with its own mass.
    ParticleDescription add(int fluid, Vector2 position, float temperature = 0.0f)
    {
        int i = fluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, position, temperature);
        EXPECT_GE(i, 0);
        return {fluid, i};
    }

    FluidParticle& particle(ParticleDescription h) { return fluids->mFluids[h.fluid].particles->mParticles[h.index]; }

    // Every live particle sits in exactly the list at its cell index; nothing else is listed.
    void expectCellListsConsistent()
    {
        size_t listed = 0;
        for (int c = 0; c < fluids->mCellParticles->getCount(); ++c) {
            for (ParticleDescription const& h : (*fluids->mCellParticles)[c]) {
                ++listed;
                EXPECT_TRUE(particle(h).mAlive);
                EXPECT_EQ(Tarrow::particleCellIndex(particle(h)), c);
            }
        }
        size_t live = 0;
        for (auto const& fluid : fluids->mFluids) {
            live += static_cast<size_t>(fluid.particles->mLiveCount);
        }
        EXPECT_EQ(listed, live);
    }

    std::unique_ptr<Fluids> fluids;
};

TEST(FluidsFastDistance, HalvesTheExponent)
{
    EXPECT_EQ(Fluids::fastDistance(1.0f), 1.0f);
    EXPECT_EQ(Fluids::fastDistance(4.0f), 2.0f);
    EXPECT_EQ(Fluids::fastDistance(16.0f), 4.0f);
    EXPECT_EQ(Fluids::fastDistance(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(Fluids::fastDistance(2.0f), 1.5f);  // the approximation, not sqrt(2)
    EXPECT_LT(Fluids::fastDistance(0.0f), 1e-8f);       // too small to normalise by
}

struct PairCase {
    char const* name;
    int fluidA;
    float temperatureA;
    int fluidB;
    float temperatureB;
    int pairs;
    int leadingFluid;  // fluidA of the pair, when there is one
};

class FluidsPairTest : public FluidsStepTest, public testing::WithParamInterface<PairCase> {};

TEST_P(FluidsPairTest, PairsFollowTheFluidRules)
{
    PairCase const& c = GetParam();
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription a = add(c.fluidA, Vector2(10, 10), c.temperatureA);
    ParticleDescription b = add(c.fluidB, Vector2(11, 10), c.temperatureB);
    fluids->update(kDt);

    ASSERT_EQ(fluids->mPairCount, c.pairs);
    if (c.pairs == 0) {
        EXPECT_EQ(Tarrow::particleDensity(particle(a)), 0.0f);
        EXPECT_EQ(Tarrow::particleDensity(particle(b)), 0.0f);
        // Nothing pushed either of them.
        EXPECT_EQ(particle(a).mPosition, Vector2(10, 10));
        EXPECT_EQ(particle(b).mPosition, Vector2(11, 10));
        return;
    }
    Fluids::ParticlePair const& p = fluids->mPairs[0];
    EXPECT_EQ(p.fluidA, c.leadingFluid);
    if (c.fluidA == c.fluidB) {
        EXPECT_EQ(p.indexA, 0);
        EXPECT_EQ(p.indexB, 1);
    }
    EXPECT_FLOAT_EQ(p.distance, 1.0f);
    EXPECT_FLOAT_EQ(p.q, 0.6f);
    EXPECT_FLOAT_EQ(p.restDensity, TC::FluidDescriptions[c.leadingFluid].restDensity);
    // The unit vector points from A to B.
    Vector2 const pa = particle(ParticleDescription{p.fluidA, p.indexA}).mOldPosition;
    Vector2 const pb = particle(ParticleDescription{p.fluidB, p.indexB}).mOldPosition;
    EXPECT_FLOAT_EQ(p.nx, pb.X - pa.X);
    EXPECT_FLOAT_EQ(Tarrow::particleDensity(particle(a)), 0.36f);
    EXPECT_FLOAT_EQ(Tarrow::particleNearDensity(particle(b)), 0.216f);
}

INSTANTIATE_TEST_SUITE_P(
    FluidsKinds, FluidsPairTest,
    testing::Values(PairCase{"SteamWater", 0, 0, 1, 0, 0, -1}, PairCase{"WaterSteam", 1, 0, 0, 0, 0, -1},
                    PairCase{"SteamNeutralOoze", 0, 0, 2, 0, 0, -1}, PairCase{"SteamHotOoze", 0, 0, 2, 4, 0, -1},
                    PairCase{"SteamColdOoze", 0, 0, 2, -4, 1, 0}, PairCase{"ColdOozeSteam", 2, -4, 0, 0, 1, 0},
                    PairCase{"WaterWater", 1, 0, 1, 0, 1, 1}, PairCase{"SteamSteam", 0, 0, 0, 0, 1, 0},
                    PairCase{"OozeWater", 2, 4, 1, 0, 1, 1}, PairCase{"WaterOoze", 1, 0, 2, 0, 1, 1}),
    [](testing::TestParamInfo<PairCase> const& info) { return std::string(info.param.name); });

TEST_F(FluidsStepTest, PairsReachAcrossCellBordersButNotBeyondH)
{
    fluids->mGravity = Vector2(0, 0);
    add(TC::FT_WATER, Vector2(7.4f, 10));  // cells 2 and 3 meet at x = 7.5
    add(TC::FT_WATER, Vector2(9.6f, 10));
    add(TC::FT_WATER, Vector2(12.2f, 10));  // 2.6 from the last: no pair
    fluids->update(kDt);
    ASSERT_EQ(fluids->mPairCount, 1);
    EXPECT_EQ(fluids->mPairs[0].indexA, 0);
    EXPECT_EQ(fluids->mPairs[0].indexB, 1);
}

TEST_F(FluidsStepTest, GravityScalesWithEachFluidsFactor)
{
    struct Case {
        int fluid;
        float acceleration;  // along y
    } const cases[] = {{TC::FT_STEAM, 6.5f}, {TC::FT_WATER, -10.0f}, {TC::FT_BLACK_OOZE, -10.0f}};
    float x = 1.0f;
    for (Case const& c : cases) {
        add(c.fluid, Vector2(x, 10));
        x += 6.0f;
    }
    fluids->update(kDt);
    for (int k = 0; k < 3; ++k) {
        FluidParticle const& p = particle({cases[k].fluid, 0});
        EXPECT_NEAR(p.mPosition.Y - 10.0f, cases[k].acceleration * kDt * kDt, 2e-6f) << k;
        EXPECT_FLOAT_EQ(p.mPosition.X, 1.0f + 6.0f * static_cast<float>(k));
    }

    // The direction turns gravity with the device.
    fluids->mGravityDirection = Vector2(1, 0);
    ParticleDescription w = add(TC::FT_WATER, Vector2(19, 1));
    fluids->update(kDt);
    EXPECT_NEAR(particle(w).mPosition.X - 19.0f, 10.0f * kDt * kDt, 4e-6f);  // gravity pulls along the direction
    EXPECT_FLOAT_EQ(particle(w).mPosition.Y, 1.0f);
}

TEST_F(FluidsStepTest, PressurePushesAClosePairApart)
{
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription a = add(TC::FT_WATER, Vector2(10, 10));
    ParticleDescription b = add(TC::FT_WATER, Vector2(11, 10));
    fluids->update(kDt);
    // q 0.6: densities 0.36 each, near densities 0.216 each;
    // D = 0.6 x 3 x (0.72 - 32) + 0.36 x 1000 x 0.432 = 99.216, half on each.
    float const shift = 49.608f * kDt * kDt;
    EXPECT_NEAR(particle(a).mPosition.X, 10.0f - shift, 1e-5f);
    EXPECT_NEAR(particle(b).mPosition.X, 11.0f + shift, 1e-5f);
    EXPECT_FLOAT_EQ(particle(a).mPosition.Y, 10.0f);
}

TEST_F(FluidsStepTest, ViscosityActsOnlyOnPartnersMovingAlike)
{
    struct Case {
        float velocityA;
        float velocityB;
        float shiftA;  // along y
    } const cases[] = {
        // q 0.2 at distance 2: force 0.5 / dt x (2 - 1) x 0.2 x 0.2 x 1 = 1.2.
        {1.0f, 3.0f, 1.2f * kDt * kDt},
        {1.0f, -3.0f, 0.0f},
    };
    for (Case const& c : cases) {
        SetUp();
        fluids->mGravity = Vector2(0, 0);
        ParticleDescription a = add(TC::FT_WATER, Vector2(10, 10));
        ParticleDescription b = add(TC::FT_WATER, Vector2(12, 10));
        particle(a).mVelocity = Vector2(0, c.velocityA);
        particle(b).mVelocity = Vector2(0, c.velocityB);
        fluids->update(kDt);
        EXPECT_NEAR(particle(a).mPosition.Y - 10.0f, c.shiftA, 2e-6f);
        EXPECT_NEAR(particle(b).mPosition.Y - 10.0f, -c.shiftA, 2e-6f);
    }
}

// A second, plain reading of one step's pair forces, from rest positions with
// no gravity: densities sum q^2 (near densities q^3) over the pairs, q = 1 - r / h;
// a pair pushes apart by half of q k (dA + dB - 2 rest) + q^2 kNear (nA + nB),
// with k, kNear and rest of the pair's leading fluid (the lower fluid number);
// partners moving alike are pulled toward their mean velocity by
// (mean - v) / (2 dt) q viscosity mass, each with its own fluid's viscosity.
// Distances are the solver's documented fast square root (Fluids::fastDistance).
// Returns each particle's displacement over the step, force / mass dt^2.
struct Body {
    int fluid;
    Vector2 at;
    Vector2 velocity;
};

std::vector<Vector2> referenceShifts(std::vector<Body> const& bodies, float h, float dt)
{
    size_t const n = bodies.size();
    auto lead = [&](size_t i, size_t j) { return bodies[i].fluid <= bodies[j].fluid ? i : j; };
    auto distance = [&](size_t i, size_t j) {
        Vector2 const d = bodies[j].at - bodies[i].at;
        return Fluids::fastDistance(d.X * d.X + d.Y * d.Y);
    };
    auto q = [&](size_t i, size_t j) {
        Vector2 const d = bodies[j].at - bodies[i].at;
        TC::FluidDescription const& desc = TC::FluidDescriptions[bodies[lead(i, j)].fluid];
        return d.X * d.X + d.Y * d.Y < desc.hSquared ? 1.0f - distance(i, j) / h : -1.0f;
    };
    std::vector<float> density(n, 0.0f);
    std::vector<float> nearDensity(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            float const k = q(i, j);
            if (k >= 0.0f) {
                density[i] += k * k;
                density[j] += k * k;
                nearDensity[i] += k * k * k;
                nearDensity[j] += k * k * k;
            }
        }
    }
    std::vector<Vector2> force(n, Vector2(0, 0));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            float const k = q(i, j);
            if (k < 0.0f) {
                continue;
            }
            size_t const first = lead(i, j);
            size_t const second = first == i ? j : i;
            TC::FluidDescription const& d = TC::FluidDescriptions[bodies[first].fluid];
            Vector2 const unit = (bodies[second].at - bodies[first].at) / distance(i, j);
            float const pressure = k * d.stiffness * (density[i] + density[j] - 2.0f * d.restDensity) +
                                   k * k * d.nearStiffness * (nearDensity[i] + nearDensity[j]);
            force[first] -= unit * (pressure / 2.0f);
            force[second] += unit * (pressure / 2.0f);
            if (bodies[i].velocity.dot(bodies[j].velocity) > 0.0f) {
                Vector2 const mean = (bodies[i].velocity + bodies[j].velocity) / 2.0f;
                for (size_t m : {i, j}) {
                    TC::FluidDescription const& own = TC::FluidDescriptions[bodies[m].fluid];
                    force[m] += (mean - bodies[m].velocity) * (0.5f / dt) * k * own.viscosity * own.mass;
                }
            }
        }
    }
    std::vector<Vector2> shifts;
    for (size_t i = 0; i < n; ++i) {
        shifts.push_back(force[i] / TC::FluidDescriptions[bodies[i].fluid].mass * dt * dt);
    }
    return shifts;
}

TEST_F(FluidsStepTest, PressureAndViscosityPinEachTermAndFluid)
{
    // Unequal densities (a third particle), a water-ooze pair (two fluids of
    // different stiffness, rest density, viscosity and mass), and both moving:
    // a term reading one particle's density twice, a coefficient of the wrong
    // fluid or a missing mass factor moves some particle off the reference.
    struct Case {
        char const* what;
        std::vector<Body> bodies;
    };
    Case const cases[] = {
        {"three waters of unequal density",
         {{TC::FT_WATER, Vector2(10, 10), Vector2(0, 0)},
          {TC::FT_WATER, Vector2(11, 10), Vector2(0, 0)},
          {TC::FT_WATER, Vector2(9.2f, 11.4f), Vector2(0, 0)}}},
        {"water and ooze moving alike",
         {{TC::FT_WATER, Vector2(10, 10), Vector2(0, 1)}, {TC::FT_BLACK_OOZE, Vector2(11.2f, 10), Vector2(0, 3)}}},
        {"ooze first in the slots, then water, then ooze, moving alike",
         {{TC::FT_BLACK_OOZE, Vector2(10, 10), Vector2(0.5f, 2)},
          {TC::FT_WATER, Vector2(10.9f, 10.3f), Vector2(1, 0.5f)},
          {TC::FT_BLACK_OOZE, Vector2(10.2f, 11.5f), Vector2(0.2f, 1)}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fluids->mGravity = Vector2(0, 0);
        std::vector<ParticleDescription> handles;
        for (Body const& b : c.bodies) {
            handles.push_back(add(b.fluid, b.at));
        }
        for (size_t i = 0; i < handles.size(); ++i) {
            particle(handles[i]).mVelocity = c.bodies[i].velocity;
        }
        fluids->update(kDt);
        std::vector<Vector2> const expected = referenceShifts(c.bodies, fluids->mH, kDt);
        for (size_t i = 0; i < handles.size(); ++i) {
            Vector2 const shift = particle(handles[i]).mPosition - c.bodies[i].at;
            // Positions near 10 hold about 1e-6; the sums themselves agree far closer.
            float const tolerance = std::max(2e-6f, 1e-3f * expected[i].length());
            EXPECT_NEAR(shift.X, expected[i].X, tolerance) << i;
            EXPECT_NEAR(shift.Y, expected[i].Y, tolerance) << i;
        }
    }
}

// Point k of a lattice ten wide, 0.1 apart: up to 140 points, every two within h.
Vector2 cloudPoint(int k)
{
    return Vector2(10.0f + 0.1f * static_cast<float>(k % 10), 10.0f + 0.1f * static_cast<float>(k / 10));
}

TEST_F(FluidsStepTest, AFullPairTableEndsTheDensityPass)
{
    // A cloud of water whose every two particles are within h, then, visited
    // after it: a lone ooze particle at rest, and a water particle meeting an
    // ooze particle head-on fast enough to bubble, a couple with a behaviour.
    // When the cloud has more couples than the table holds, the first couple
    // that does not fit ends the pass: the particles after it get no gravity,
    // no report and no bubble. Below the cap every couple is a pair.
    struct Case {
        int cloud;
        int pairs;
        bool full;
    };
    // 140 particles make 9730 couples: water 0..39 make 4780 pairs, water 40
    // has 99 partners of which 20 still fit. 90 particles make 4005 couples.
    for (Case const c : {Case{140, Fluids::kMaxPairs, true}, Case{90, 90 * 89 / 2 + 1, false}}) {
        SCOPED_TRACE(c.cloud);
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
        fluids->mFluids[TC::FT_WATER].description.collisionBubbleChance = 1.0f;
        static int reports = 0;
        reports = 0;
        auto* behavior = new Fluids::CollisionBehavior();
        behavior->callback = Ostra::makeCallback([](void* data) {
            reports += static_cast<int>(static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data)->size());
        });
        fluids->addCollisionBehavior(TC::FT_WATER, TC::FT_BLACK_OOZE, behavior);
        for (int k = 0; k < c.cloud; ++k) {
            add(TC::FT_WATER, cloudPoint(k));
        }
        ParticleDescription const lone = add(TC::FT_BLACK_OOZE, Vector2(2, 2));
        ParticleDescription const water = add(TC::FT_WATER, Vector2(16, 16));
        ParticleDescription const ooze = add(TC::FT_BLACK_OOZE, Vector2(17, 16));
        particle(water).mVelocity = Vector2(8, 0);
        particle(ooze).mVelocity = Vector2(-8, 0);

        fluids->update(kDt);
        EXPECT_EQ(fluids->mPairCount, c.pairs);
        EXPECT_EQ(particle(lone).mPosition.Y < 2.0f, !c.full) << "gravity";
        EXPECT_EQ(reports, c.full ? 0 : 1);
        EXPECT_EQ(fluids->mBubbles->mLiveCount, c.full ? 0 : 1);
        if (c.full) {
            EXPECT_EQ(fluids->mPairs[4779].indexA, 39);
            EXPECT_EQ(fluids->mPairs[4780].indexA, 40);
            EXPECT_EQ(fluids->mPairs[Fluids::kMaxPairs - 1].indexA, 40);
        }
    }
}

TEST_F(FluidsStepTest, SizeEasesTowardTheDensityTarget)
{
    fluids->mGravity = Vector2(0, 0);
    TC::FluidDescription const& water = fluids->mFluids[TC::FT_WATER].description;
    float const smallest = water.sizeLowDensity;
    float const largest = water.sizeHighDensity;
    ASSERT_LT(smallest, largest);
    // Alone (density 0): toward the low-density size.
    ParticleDescription lone = add(TC::FT_WATER, Vector2(3, 3));
    particle(lone).mSize = Vector2(largest, largest);
    // Two on one spot (density 1 each): toward the high-density size.
    ParticleDescription a = add(TC::FT_WATER, Vector2(15, 15));
    add(TC::FT_WATER, Vector2(15, 15));

    float low = largest;
    float high = smallest;
    for (int step = 0; step < 3; ++step) {
        fluids->update(kDt);
        low += (smallest - low) * 0.2f;
        high += (largest - high) * 0.2f;
        EXPECT_FLOAT_EQ(particle(lone).mSize.X, low);
        EXPECT_FLOAT_EQ(particle(lone).mSize.Y, low);
        EXPECT_FLOAT_EQ(particle(a).mSize.X, high);
    }
    EXPECT_FLOAT_EQ(particle(lone).mSize.X, smallest + (largest - smallest) * 0.512f);
}

TEST_F(FluidsStepTest, EmptyTunedSizeRangeStaysFinite)
{
    fluids->mSizeDensityMax = 0.0f;
    ParticleDescription lone = add(TC::FT_WATER, Vector2(3, 3));
    fluids->update(kDt);
    EXPECT_FLOAT_EQ(particle(lone).mSize.X, fluids->mFluids[TC::FT_WATER].description.sizeLowDensity);
}

TEST_F(FluidsStepTest, LonelySlowOozeDiesAfterThreeSecondsUnlessStirred)
{
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription ooze = add(TC::FT_BLACK_OOZE, Vector2(5, 5));
    ParticleDescription water = add(TC::FT_WATER, Vector2(15, 5));
    ParticleDescription steam = add(TC::FT_STEAM, Vector2(15, 15));

    // The clock is the sum of the steps in float; 180 steps make three seconds.
    int expectedSteps = 0;
    for (float t = 0.0f; t < 3.0f; t += kDt) {
        ++expectedSteps;
    }
    ASSERT_GE(expectedSteps, 180);
    ASSERT_LE(expectedSteps, 181);

    for (int step = 1; step < 100; ++step) {
        fluids->update(kDt);
    }
    // A fast step restarts the clock.
    particle(ooze).mVelocity = Vector2(1, 0);
    fluids->update(kDt);
    EXPECT_FLOAT_EQ(Tarrow::particleOrphanTimer(particle(ooze)), 0.0f);
    for (int step = 1; step < expectedSteps; ++step) {
        fluids->update(kDt);
    }
    EXPECT_TRUE(particle(ooze).mAlive);
    fluids->update(kDt);
    EXPECT_FALSE(particle(ooze).mAlive);
    expectCellListsConsistent();

    for (int step = 0; step < 400; ++step) {
        fluids->update(kDt);
    }
    EXPECT_TRUE(particle(water).mAlive);
    EXPECT_TRUE(particle(steam).mAlive);
}

TEST_F(FluidsStepTest, DampingScalesVelocityForItsSteps)
{
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription p = add(TC::FT_WATER, Vector2(5, 5));
    fluids->addDamping(p, 0.1f, 8);

    // Each step starts from the same velocity, so each step's damping shows on its own.
    for (int step = 1; step <= 9; ++step) {
        FluidParticle& q = particle(p);
        q.mOldPosition = q.mPosition - Vector2(0.5f, 0);
        fluids->update(kDt);
        float const expected = 0.5f * (1.0f - 0.0001f) * (step <= 8 ? 0.1f : 1.0f);
        EXPECT_NEAR(q.mPosition.X - q.mOldPosition.X, expected, 1e-5f) << step;
        EXPECT_EQ(fluids->mDampings.empty(), step >= 8) << step;
    }
}

TEST_F(FluidsStepTest, AParticleTakingAFreedSlotIsNotPushedByItsPredecessorsPair)
{
    // A callback may remove a paired particle and add another, which takes
    // the freed slot; the step's later constraint pass must leave the
    // newcomer alone, whichever end of the pair it replaced.
    for (int replaced = 0; replaced < 2; ++replaced) {
        SCOPED_TRACE(replaced);
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
        fluids->mGravity = Vector2(0, 0);
        ParticleDescription a = add(TC::FT_WATER, Vector2(10, 10));
        ParticleDescription b = add(TC::FT_WATER, Vector2(10.5f, 10));  // closer than the constraint distance
        fluids->update(kDt);
        ASSERT_EQ(fluids->mPairCount, 1);
        ParticleDescription const gone = replaced == 0 ? a : b;
        ParticleDescription const stays = replaced == 0 ? b : a;
        fluids->removeParticle(gone);
        // Within the constraint distance of the old partner, so a stale pair would push it.
        ParticleDescription const newcomer = add(TC::FT_WATER, particle(stays).mPosition + Vector2(0.2f, 0.1f));
        ASSERT_EQ(newcomer.index, gone.index);
        Vector2 const newcomerAt = particle(newcomer).mPosition;
        Vector2 const staysAt = particle(stays).mPosition;
        fluids->applyParticleConstraints();
        EXPECT_EQ(particle(newcomer).mPosition, newcomerAt);
        EXPECT_EQ(particle(stays).mPosition, staysAt);
    }

    // Without a replacement the live pair still separates.
    fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription a = add(TC::FT_WATER, Vector2(10, 10));
    add(TC::FT_WATER, Vector2(10.5f, 10));
    fluids->update(kDt);
    Vector2 const before = particle(a).mPosition;
    fluids->applyParticleConstraints();
    EXPECT_LT(particle(a).mPosition.X, before.X);
}

TEST_F(FluidsStepTest, DampingFollowsItsSlotAndSkipsItWhileFree)
{
    // The entry names a slot: once its particle is gone it damps nothing while
    // the slot is free, and damps whichever particle takes the slot next.
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription p = add(TC::FT_WATER, Vector2(5, 5));
    fluids->addDamping(p, 0.1f, 8);
    fluids->removeParticle(p);
    fluids->update(kDt);
    EXPECT_FALSE(particle(p).mAlive);
    EXPECT_EQ(fluids->mDampings.front().steps, 7);

    ParticleDescription q = add(TC::FT_WATER, Vector2(12, 12));
    ASSERT_EQ(q.index, p.index);
    particle(q).mOldPosition = particle(q).mPosition - Vector2(0.5f, 0);
    fluids->update(kDt);
    EXPECT_NEAR(particle(q).mPosition.X - particle(q).mOldPosition.X, 0.5f * (1.0f - 0.0001f) * 0.1f, 1e-5f);
    EXPECT_EQ(fluids->mDampings.front().steps, 6);
}

TEST_F(FluidsStepTest, ParticleAddedBetweenStepsIsListedBeforeThePairPass)
{
    fluids->mGravity = Vector2(0, 0);
    add(TC::FT_WATER, Vector2(10, 10));
    fluids->update(kDt);
    EXPECT_EQ(fluids->mPairCount, 0);

    ParticleDescription late = add(TC::FT_WATER, Vector2(10.5f, 10));
    fluids->update(kDt);
    EXPECT_EQ(fluids->mPairCount, 1);
    EXPECT_EQ(fluids->mPairs[0].indexB, late.index);
    expectCellListsConsistent();
}

TEST_F(FluidsStepTest, ParticlesFollowTheirCellsAsTheyMove)
{
    ParticleDescription p = add(TC::FT_WATER, Vector2(1, 19));
    fluids->update(kDt);
    int const first = Tarrow::particleCellIndex(particle(p));
    EXPECT_EQ(first, 0);
    particle(p).mPosition = particle(p).mOldPosition = Vector2(18, 1);
    fluids->update(kDt);
    EXPECT_EQ(Tarrow::particleCellIndex(particle(p)), 7 + 7 * 8);
    EXPECT_TRUE((*fluids->mCellParticles)[first].empty());
    expectCellListsConsistent();
}

TEST_F(FluidsStepTest, ChangingHRebuildsTheGridButNotTheConstraintDistance)
{
    ValueTweaker::setTweakableValue("H_DISTANCE", "2.5", ValueTweaker::VT_Float);
    fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
    add(TC::FT_WATER, Vector2(2, 2));
    add(TC::FT_STEAM, Vector2(17, 18));
    add(TC::FT_WATER, Vector2(9, 11));
    fluids->update(kDt);

    ValueTweaker::setTweakableValue("H_DISTANCE", "3.0", ValueTweaker::VT_Float);
    EXPECT_FLOAT_EQ(fluids->mH, 3.0f);
    fluids->update(kDt);
    EXPECT_FLOAT_EQ(fluids->mGridH, 3.0f);
    EXPECT_EQ(fluids->mGrid->columns, 6);
    EXPECT_EQ(fluids->mCellParticles->getCount(), 36);
    EXPECT_FLOAT_EQ(fluids->mConstraintDistance, 1.25f);
    EXPECT_EQ(fluids->mNeighborGrid->get(5, 5).count, 4);
    expectCellListsConsistent();
}

TEST_F(FluidsStepTest, AnHTooSmallForAGridIsRefused)
{
    // Zero, a near-zero and a non-finite radius would build millions of cells
    // in which no two particles meet; the grid stays as it was.
    for (char const* h : {"0", "0.001", "-1", "nan", "inf"}) {
        SCOPED_TRACE(h);
        ValueTweaker::setTweakableValue("H_DISTANCE", "2.5", ValueTweaker::VT_Float);
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(20, 20)));
        ParticleDescription a = add(TC::FT_WATER, Vector2(10, 10));
        add(TC::FT_WATER, Vector2(11, 10));
        fluids->update(kDt);
        ValueTweaker::setTweakableValue("H_DISTANCE", h, ValueTweaker::VT_Float);
        fluids->update(kDt);
        EXPECT_FLOAT_EQ(fluids->mH, 2.5f);
        EXPECT_FLOAT_EQ(fluids->mGridH, 2.5f);
        EXPECT_EQ(fluids->mGrid->columns, 8);
        EXPECT_GT(fluids->mPairCount, 0);  // the two still interact
        EXPECT_TRUE(std::isfinite(particle(a).mPosition.X));

        // A fresh set made while the bad value stands takes the shipped radius.
        Fluids fresh(4, AABB(Vector2(0, 0), Vector2(20, 20)));
        EXPECT_FLOAT_EQ(fresh.mH, TC::H_DISTANCE);
        EXPECT_EQ(fresh.mGrid->columns, 8);
    }
    // The smallest radius allowed is taken.
    ValueTweaker::setTweakableValue("H_DISTANCE", "0.25", ValueTweaker::VT_Float);
    fluids->update(kDt);
    EXPECT_FLOAT_EQ(fluids->mGridH, 0.25f);
    EXPECT_EQ(fluids->mGrid->columns, 80);
}

TEST_F(FluidsStepTest, ConstraintsSeparateOverlappingPairsByMassShare)
{
    fluids->mGravity = Vector2(0, 0);
    ParticleDescription w = add(TC::FT_WATER, Vector2(10, 10));
    ParticleDescription o = add(TC::FT_BLACK_OOZE, Vector2(11, 10));  // mass 10
    fluids->update(kDt);
    Vector2 const wBefore = particle(w).mPosition;
    Vector2 const oBefore = particle(o).mPosition;
    Vector2 const oldBefore = particle(w).mOldPosition;
    float const r = Fluids::fastDistance((oBefore - wBefore).lengthSquared());
    float const c = 0.3f * (1.25f - r);
    float const nx = (oBefore.X - wBefore.X) / r;

    fluids->applyParticleConstraints();
    // The light water particle takes 10/11 of the correction.
    EXPECT_NEAR(particle(w).mPosition.X, wBefore.X - nx * c * 10.0f / 11.0f, 2e-6f);
    EXPECT_NEAR(particle(o).mPosition.X, oBefore.X + nx * c / 11.0f, 2e-6f);
    EXPECT_EQ(particle(w).mOldPosition, oldBefore);
}

TEST_F(FluidsStepTest, EachParticleReportsAtMostOneCollisionPerStep)
{
    static std::vector<std::vector<Fluids::FluidCollisionRecord>> calls;
    calls.clear();
    auto* behavior = new Fluids::CollisionBehavior();
    behavior->callback = Ostra::makeCallback(
        [](void* data) { calls.push_back(*static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data)); });
    fluids->addCollisionBehavior(TC::FT_BLACK_OOZE, TC::FT_WATER, behavior);
    fluids->mGravity = Vector2(0, 0);

    // One water particle touching two ooze particles, and a second one touching one.
    add(TC::FT_WATER, Vector2(10, 10));
    add(TC::FT_BLACK_OOZE, Vector2(11, 10));
    add(TC::FT_BLACK_OOZE, Vector2(10, 9));
    add(TC::FT_WATER, Vector2(16, 10));
    add(TC::FT_BLACK_OOZE, Vector2(17, 10));
    add(TC::FT_BLACK_OOZE, Vector2(18.4f, 10));  // a pair, but beyond the collision distance
    fluids->update(kDt);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GE(fluids->mPairCount, 5);
    std::vector<Fluids::FluidCollisionRecord> const& records = calls[0];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, (ParticleDescription{TC::FT_WATER, 0}));
    EXPECT_EQ(records[0].second, (ParticleDescription{TC::FT_BLACK_OOZE, 0}));
    EXPECT_EQ(records[0].midpoint, Vector2(10.5f, 10));
    EXPECT_EQ(records[1].first, (ParticleDescription{TC::FT_WATER, 1}));
    EXPECT_TRUE(behavior->records.empty());

    // No records, no call.
    fluids->removeParticle({TC::FT_WATER, 0});
    fluids->removeParticle({TC::FT_WATER, 1});
    fluids->update(kDt);
    EXPECT_EQ(calls.size(), 1u);
}

// A reaction run inside the step: turns the first particle of each record
// into steam and removes the second.
struct Reaction {
    Fluids* fluids = nullptr;
    int calls = 0;
    void onCollision(void* data)
    {
        ++calls;
        auto* records = static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data);
        for (Fluids::FluidCollisionRecord const& r : *records) {
            fluids->changeParticleToFluidType(TC::FT_STEAM, r.first);
            fluids->removeParticle(r.second);
        }
        records->clear();
        // Register another behaviour mid-report: the step's walk must survive it.
        fluids->addCollisionBehavior(TC::FT_WATER, TC::FT_WATER, new Fluids::CollisionBehavior());
    }
};

TEST_F(FluidsStepTest, CollisionCallbacksMayChangeTheFluids)
{
    Reaction reaction;
    reaction.fluids = fluids.get();
    auto* behavior = new Fluids::CollisionBehavior();
    behavior->callback = Ostra::makeCallback(&reaction, &Reaction::onCollision);
    fluids->addCollisionBehavior(TC::FT_WATER, TC::FT_BLACK_OOZE, behavior);
    fluids->mGravity = Vector2(0, 0);

    // Steam pairs with the cold ooze (no behaviour for that couple), close enough to be pushed.
    ParticleDescription bystander = add(TC::FT_STEAM, Vector2(11, 10));
    ParticleDescription w = add(TC::FT_WATER, Vector2(10, 10));
    ParticleDescription o = add(TC::FT_BLACK_OOZE, Vector2(10.5f, 10), -4.0f);
    fluids->update(kDt);

    EXPECT_EQ(reaction.calls, 1);
    EXPECT_FALSE(particle(w).mAlive);
    EXPECT_FALSE(particle(o).mAlive);
    EXPECT_EQ(fluids->mFluids[TC::FT_STEAM].particles->mLiveCount, 2);
    EXPECT_EQ(fluids->mCollisionBehaviors.size(), 2u);

    // The removed ooze no longer pushes the steam it paired with.
    Vector2 const before = particle(bystander).mPosition;
    bool pairedWithOoze = false;
    for (int k = 0; k < fluids->mPairCount; ++k) {
        Fluids::ParticlePair const& p = fluids->mPairs[k];
        pairedWithOoze |= p.fluidA == TC::FT_STEAM && p.indexA == bystander.index && p.fluidB == TC::FT_BLACK_OOZE;
    }
    ASSERT_TRUE(pairedWithOoze);
    fluids->applyParticleConstraints();
    EXPECT_EQ(particle(bystander).mPosition, before);

    fluids->update(kDt);
    expectCellListsConsistent();
}

TEST_F(FluidsStepTest, GeneralCollisionListIsReportedOnlyWithACallback)
{
    Fluids::FluidCollisionRecord const record{{1, 2}, {2, 3}, Vector2(1, 1)};
    fluids->mCollisionRecords.push_back(record);
    fluids->update(kDt);
    EXPECT_EQ(fluids->mCollisionRecords.size(), 1u);

    static size_t received;
    received = 0;
    fluids->mCollisionCallback = Ostra::makeCallback(
        [](void* data) { received = static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data)->size(); });
    fluids->update(kDt);
    EXPECT_EQ(received, 1u);
    EXPECT_TRUE(fluids->mCollisionRecords.empty());
}

TEST_F(FluidsStepTest, TrailsShiftOncePerFrame)
{
    ParticleDescription p = add(TC::FT_WATER, Vector2(5, 5));
    for (int frame = 1; frame <= 3; ++frame) {
        particle(p).mPosition = Vector2(5.0f + static_cast<float>(frame), 5);
        fluids->updatePerFrame(kDt);
    }
    FluidParticle const& q = particle(p);
    EXPECT_EQ(q.mTrail[0], Vector2(8, 5));
    EXPECT_EQ(q.mTrail[1], Vector2(7, 5));
    EXPECT_EQ(q.mTrail[2], Vector2(6, 5));
    EXPECT_EQ(q.mTrail[3], Vector2(5, 5));
    EXPECT_EQ(q.mTrail[7], Vector2(5, 5));
}

TEST_F(FluidsStepTest, ZeroStepChangesNothing)
{
    ParticleDescription p = add(TC::FT_WATER, Vector2(5, 5));
    fluids->update(0.0f);
    EXPECT_EQ(particle(p).mPosition, Vector2(5, 5));
    EXPECT_EQ(Tarrow::particleCellIndex(particle(p)), Fluids::kNoCell);
}

}  // namespace
