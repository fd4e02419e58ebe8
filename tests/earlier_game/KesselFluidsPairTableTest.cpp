// The pair table of the earlier game's fluid step (4,800 pairs): a dam of
// every fluid at its cap fills it, and the pass ends there with the pairs of
// the particles visited first; a dam break that always fits it runs to the
// bit as pinned.
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include "BitChecksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace KesselConstants;
using Kessel::Fluids;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kBoxWidth = 80.0f;
constexpr float kBoxHeight = 70.0f;
constexpr int kBlockColumns = 25;
constexpr float kSpacing = 1.2f;

class KesselFluidsPairTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        mSaved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        std::srand(1);
    }
    void TearDown() override
    {
        fluids.reset();
        Ostra::Logger::mMinimalSeverityToLog = mSaved;
    }

    // A block of `count` particles 1.2 apart in the box's lower left, the
    // fluids filled in `order`, each up to the cap, as the world's step would
    // see a dam about to break.
    void makeDam(int count, std::vector<int> const& order)
    {
        fluids = std::make_unique<Fluids>(NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(kBoxWidth, kBoxHeight)));
        for (int k = 0; k < count; ++k) {
            int const fluid = order[size_t(std::min(k / NUM_PARTICLES, int(order.size()) - 1))];
            Vector2 const at(1.0f + kSpacing * float(k % kBlockColumns), 1.0f + kSpacing * float(k / kBlockColumns));
            ASSERT_GE(fluids->addParticle(fluid, FluidDescriptions[fluid].particleMass, at, 0.0f), 0);
        }
    }

    // One world step of the fluids: the update, then twice the constraints and the box's walls.
    void step()
    {
        fluids->update(kStep);
        for (int pass = 0; pass < 2; ++pass) {
            fluids->applyParticleConstraints();
            for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
                Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(f);
                for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                    Vector2& p = set->mParticles[i].mPosition;
                    p.X = std::min(std::max(p.X, 0.0f), kBoxWidth);
                    p.Y = std::min(std::max(p.Y, 0.0f), kBoxHeight);
                }
            }
        }
    }

    // Every couple the step should pair: closer than the interaction radius
    // and, with steam leading (steam is the lowest fluid, so it leads every
    // couple it is in), steam on both sides.
    int bruteForcePairs()
    {
        struct Live {
            int fluid;
            Vector2 at;
        };
        std::vector<Live> live;
        for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
            Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(f);
            for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                if (set->mParticles[i].mAlive) {
                    live.push_back(Live{f, set->mParticles[i].mPosition});
                }
            }
        }
        int pairs = 0;
        for (size_t a = 0; a < live.size(); ++a) {
            for (size_t b = a + 1; b < live.size(); ++b) {
                if ((live[a].fluid == FT_STEAM) != (live[b].fluid == FT_STEAM)) {
                    continue;
                }
                Vector2 const d = live[b].at - live[a].at;
                if (d.X * d.X + d.Y * d.Y < FluidDescriptions[live[a].fluid].interactionRadiusSquared) {
                    ++pairs;
                }
            }
        }
        return pairs;
    }

    std::unique_ptr<Fluids> fluids;
    int mSaved = 0;
};

// Every fluid at its cap, packed 1.2 apart: far more couples in range than
// the table holds. The pass stops at the pair that fills it, so every pair
// made belongs to a particle visited up to then (fluid by fluid, slot by slot)
// and lies in range.
TEST_F(KesselFluidsPairTableTest, ADamOfEveryFluidFillsTheTableAndEndsThePass)
{
    makeDam(NUM_FLUID_TYPES * NUM_PARTICLES, {FT_WATER, FT_MUD, FT_CONTAMINATED_WATER, FT_LAVA, FT_STEAM});
    ASSERT_EQ(int(fluids->mPairs.size()), Fluids::kMaxPairs);
    EXPECT_GT(bruteForcePairs(), 2 * Fluids::kMaxPairs);
    fluids->update(kStep);
    EXPECT_EQ(fluids->mPairCount, Fluids::kMaxPairs);
    Kessel::ParticleDescription const last = fluids->mPairs[size_t(Fluids::kMaxPairs - 1)].first;
    auto order = [](Kessel::ParticleDescription const& p) { return p.fluid * NUM_PARTICLES + p.index; };
    for (int k = 0; k < fluids->mPairCount; ++k) {
        Fluids::ParticlePair const& pair = fluids->mPairs[size_t(k)];
        EXPECT_LE(order(pair.first), order(last)) << "pair " << k;
        EXPECT_LT(order(pair.first), order(pair.second)) << "pair " << k;
        EXPECT_GT(pair.weight, 0.0f) << "pair " << k;
    }
    // Steam and water come first and fill it: no lava particle got pairs of its own.
    EXPECT_LT(last.fluid, FT_LAVA);
}

// 300 water particles breaking and settling: never as many pairs as the
// table holds, so the pass always runs to its end.
TEST_F(KesselFluidsPairTableTest, ADamBreakThatNeverFilledTheOldTableIsPinned)
{
    makeDam(300, {FT_WATER});
    BitChecksum sum;
    for (int s = 0; s < 240; ++s) {
        step();
        ASSERT_LT(fluids->mPairCount, Fluids::kMaxPairs) << "step " << s;
        sum.add(fluids->mPairCount);
        for (int k = 0; k < fluids->mPairCount; ++k) {
            sum.add(fluids->mPairs[size_t(k)].second.index);
            sum.add(fluids->mPairs[size_t(k)].weight);
        }
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(FT_WATER);
    for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
        sum.add(set->mParticles[i].mPosition);
        sum.add(set->mParticles[i].mOldPosition);
        sum.add(Kessel::particleDensity(set->mParticles[i]));
    }
    EXPECT_EQ(sum.value, 8985694065471395786ull);
}

}  // namespace
