// A pinned run of the earlier game's fluid step: five fluids thrown together in
// a box (pairs, heat, boiling, reaction records, orphans). The sum was taken
// before the pair search was reworked for speed; the step must keep it to the bit.
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include "BitChecksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace KesselConstants;
using Kessel::Fluids;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kBox = 40.0f;


BitChecksum gRecords;

void sumRecords(void* data)
{
    for (Fluids::FluidCollisionRecord const& r : *static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data)) {
        gRecords.addRecord(r, r.contactPoint);
    }
}

TEST(KesselFluidsStepPoolTest, AMixedRunIsPinned)
{
    Ostra::ValueTweaker::resetForTests();
    int const saved = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    gRecords = BitChecksum();
    auto fluids = std::make_unique<Fluids>(NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(kBox, kBox)));
    for (int other : {FT_MUD, FT_CONTAMINATED_WATER, FT_LAVA}) {
        auto* behavior = new Fluids::CollisionBehavior();
        behavior->callback = Ostra::makeCallback(&sumRecords);
        fluids->addCollisionBehavior(FT_WATER, other, behavior);
    }
    // A block of each fluid side by side, thrown toward the middle; the lava is hot.
    int const fluidsInOrder[] = {FT_WATER, FT_MUD, FT_CONTAMINATED_WATER, FT_LAVA, FT_STEAM};
    for (int n = 0; n < NUM_FLUID_TYPES; ++n) {
        int const f = fluidsInOrder[n];
        Vector2 const velocity(n < 2 ? 6.0f : -6.0f, 0.0f);
        for (int k = 0; k < 60; ++k) {
            Vector2 const at(2.0f + 7.5f * static_cast<float>(n) + 1.2f * static_cast<float>(k % 5),
                             2.0f + 1.2f * static_cast<float>(k / 5));
            fluids->addParticle(f, FluidDescriptions[f].particleMass, at, at - velocity * kStep,
                                f == FT_LAVA ? 400.0f : 0.0f, 0.0f);
        }
    }

    BitChecksum sum;
    for (int s = 0; s < 150; ++s) {
        fluids->update(kStep);
        for (int pass = 0; pass < 2; ++pass) {
            fluids->applyParticleConstraints();
            for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
                Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(f);
                for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                    Ostra::Vector2& p = set->mParticles[i].mPosition;
                    p.X = std::min(std::max(p.X, 0.0f), kBox);
                    p.Y = std::min(std::max(p.Y, 0.0f), kBox);
                }
            }
        }
        // Below the table's size: the pass always runs to its end.
        EXPECT_LT(fluids->mPairCount, Fluids::kMaxPairs);
        for (int k = 0; k < fluids->mPairCount; ++k) {
            sum.add(fluids->mPairs[k].first.fluid * 1000 + fluids->mPairs[k].first.index);
            sum.add(fluids->mPairs[k].second.fluid * 1000 + fluids->mPairs[k].second.index);
            sum.add(fluids->mPairs[k].weight);
        }
    }
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(f);
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (p.mAlive) {
                sum.add(f * 1000 + i);
                sum.add(p.mPosition);
                sum.add(p.mOldPosition);
                sum.add(Kessel::particleDensity(p));
                sum.add(Kessel::particleHeat(p));
            }
        }
    }
    EXPECT_EQ(sum.value, 16067349991506123450ull);
    EXPECT_EQ(gRecords.value, 17916797941223312971ull);
    fluids.reset();
    Ostra::Logger::mMinimalSeverityToLog = saved;
}

}  // namespace
