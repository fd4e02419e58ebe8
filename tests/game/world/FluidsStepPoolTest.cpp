// The fluid step on whole pools: a packed pool at the particle cap (the pass
// ends where the pair table fills; a settled pool fits), and a pinned run of a
// mixed scene below the cap that must not change bit for bit when the step is
// reworked for speed.
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include "BitChecksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using Ostra::AABB;
using Ostra::FluidParticle;
using Ostra::ValueTweaker;
using Ostra::Vector2;
using Tarrow::Fluids;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kBox = 60.0f;

class FluidsStepPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ValueTweaker::resetForTests();
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES, AABB(Vector2(0, 0), Vector2(kBox, kBox)));
    }
    void TearDown() override
    {
        fluids.reset();
        ValueTweaker::resetForTests();
    }

    // A block of `columns` x `rows` particles of `fluid`, `spacing` apart from `corner`,
    // each moving by `velocity` (units per second).
    void addBlock(int fluid, Vector2 corner, int columns, int rows, float spacing, Vector2 velocity = Vector2(0, 0),
                  float temperature = 0.0f)
    {
        for (int k = 0; k < columns * rows; ++k) {
            Vector2 const at = corner + Vector2(spacing * static_cast<float>(k % columns),
                                                spacing * static_cast<float>(k / columns));
            ASSERT_GE(fluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, at - velocity * kDt,
                                          temperature),
                      0);
        }
    }

    // The world's part of a step: two constraint passes, each followed by the box's walls.
    void step()
    {
        fluids->update(kDt);
        for (int pass = 0; pass < 2; ++pass) {
            fluids->applyParticleConstraints();
            forEachLive([](int, int, FluidParticle& p) {
                p.mPosition.X = std::min(std::max(p.mPosition.X, 0.0f), kBox);
                p.mPosition.Y = std::min(std::max(p.mPosition.Y, 0.0f), kBox);
            });
        }
    }

    template <typename Visit>
    void forEachLive(Visit visit)
    {
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            Ostra::FluidParticleSet* set = fluids->mFluids[f].particles;
            for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                if (set->mParticles[i].mAlive) {
                    visit(f, i, set->mParticles[i]);
                }
            }
        }
    }

    std::unique_ptr<Fluids> fluids;
};

// The cap: 400 of each fluid packed 0.9 apart, far more couples within h than
// the table holds. The pass ends at the couple that does not fit: the steam,
// visited first, gets its gravity; the ooze, visited last, none (away from the
// water it has no partner either, so it stays where it is).
TEST_F(FluidsStepPoolTest, APackedPoolPastThePairCapacityEndsThePassAtTheCut)
{
    fluids->mGravity = Vector2(0, -10);  // straight down for every fluid, steam included (it then rises)
    addBlock(TC::FT_WATER, Vector2(1, 1), 20, 20, 0.9f);
    addBlock(TC::FT_BLACK_OOZE, Vector2(24, 1), 20, 20, 0.9f);
    addBlock(TC::FT_STEAM, Vector2(10, 24), 20, 20, 0.9f);
    fluids->update(kDt);

    EXPECT_EQ(fluids->mPairCount, Fluids::kMaxPairs);
    int steamMoved = 0;
    int oozeMoved = 0;
    forEachLive([&](int f, int, FluidParticle& p) {
        bool const moved = p.mPosition != p.mOldPosition;
        steamMoved += f == TC::FT_STEAM && moved ? 1 : 0;
        oozeMoved += f == TC::FT_BLACK_OOZE && moved ? 1 : 0;
    });
    EXPECT_GT(steamMoved, 0);
    EXPECT_EQ(oozeMoved, 0);
}

TEST_F(FluidsStepPoolTest, ASettledPoolOfEveryFluidAtTheCapFillsThePairTable)
{
    // Liquids 1.25 apart (the constraint distance) settle into a pool of
    // natural density: thousands of pairs, at times the whole table (which
    // then ends the pass), never more.
    addBlock(TC::FT_WATER, Vector2(0.5f, 0.5f), 25, 16, 1.25f);
    addBlock(TC::FT_BLACK_OOZE, Vector2(0.5f, 21), 25, 16, 1.25f);
    addBlock(TC::FT_STEAM, Vector2(0.5f, 45), 40, 10, 1.25f);
    int most = 0;
    for (int s = 0; s < 300; ++s) {
        step();
        most = std::max(most, fluids->mPairCount);
    }
    EXPECT_EQ(most, Fluids::kMaxPairs);
    forEachLive([](int, int, FluidParticle& p) {
        EXPECT_TRUE(std::isfinite(p.mPosition.X) && std::isfinite(p.mPosition.Y));
    });
}

BitChecksum gRecordSum;

void sumRecords(void* data)
{
    for (Fluids::FluidCollisionRecord const& r : *static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data)) {
        gRecordSum.addRecord(r, r.midpoint);
    }
}

// Water thrown into ooze (some of it cold, some hot) under steam: pairs of
// every kind, collision records, bubbles, orphans. Below the old 4800-pair
// table all the way; the sum was taken from the step before it was reworked.
TEST_F(FluidsStepPoolTest, AMixedRunBelowTheOldCapIsPinned)
{
    std::srand(7);
    gRecordSum = BitChecksum();
    for (int other : {TC::FT_WATER, TC::FT_STEAM}) {
        auto* behavior = new Fluids::CollisionBehavior();
        behavior->callback = Ostra::makeCallback(&sumRecords);
        fluids->addCollisionBehavior(other, TC::FT_BLACK_OOZE, behavior);
    }
    // The drawn sizes are summed too; the run keeps the ones it was taken with,
    // so that retuning how water looks leaves the pin alone.
    fluids->mFluids[TC::FT_WATER].description.sizeLowDensity = 0.2f;
    fluids->mFluids[TC::FT_WATER].description.sizeHighDensity = 4.0f;

    addBlock(TC::FT_WATER, Vector2(2, 2), 12, 10, 1.2f, Vector2(9, 0));
    addBlock(TC::FT_BLACK_OOZE, Vector2(22, 2), 10, 3, 1.2f, Vector2(-2, 0), -2.0f);
    addBlock(TC::FT_BLACK_OOZE, Vector2(22, 6), 10, 3, 1.2f, Vector2(-2, 0), 0.0f);
    addBlock(TC::FT_BLACK_OOZE, Vector2(22, 10), 10, 3, 1.2f, Vector2(-2, 0), 2.0f);
    addBlock(TC::FT_STEAM, Vector2(4, 16), 10, 6, 1.2f);
    fluids->addParticle(TC::FT_BLACK_OOZE, 10.0f, Vector2(58, 0), 0.0f);  // a lonely drop on the floor fades away

    BitChecksum sum;
    int most = 0;
    for (int s = 0; s < 200; ++s) {
        step();
        most = std::max(most, fluids->mPairCount);
        for (int k = 0; k < fluids->mPairCount; ++k) {
            Fluids::ParticlePair const& p = fluids->mPairs[k];
            sum.add(p.fluidA * 1000 + p.indexA);
            sum.add(p.fluidB * 1000 + p.indexB);
            sum.add(p.q);
        }
    }
    forEachLive([&](int f, int i, FluidParticle& p) {
        sum.add(f * 1000 + i);
        sum.add(p.mPosition);
        sum.add(p.mOldPosition);
        sum.add(p.mVelocity);
        sum.add(p.mSize);
        sum.add(Tarrow::particleDensity(p));
        sum.add(Tarrow::particleNearDensity(p));
        sum.add(Tarrow::particleOrphanTimer(p));
    });
    Ostra::ParticleSet const* bubbles = fluids->mBubbles;
    for (int i = 0; i <= bubbles->getLastIndexToVisit(); ++i) {
        if (bubbles->mParticles[i].mAlive) {
            sum.add(bubbles->mParticles[i].mPosition);
            sum.add(bubbles->mParticles[i].mTextureIndex);
        }
    }
    sum.add(std::rand());  // as many random numbers drawn as before

    EXPECT_LT(most, 4800);
    EXPECT_EQ(fluids->mFluids[TC::FT_BLACK_OOZE].particles->mLiveCount, 90);  // the lonely drop is gone
    EXPECT_EQ(sum.value, 4686317259485579263ull);
    EXPECT_EQ(gRecordSum.value, 3734374262281516138ull);
}

}  // namespace
