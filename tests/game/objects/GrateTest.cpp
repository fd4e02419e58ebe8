// The grate: which fluids it stops, its pressure windows and when it blocks vacuum rays.
#include "game/objects/Grate.h"
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Grate;
using Tarrow::ParticleDescription;

namespace {

// Drives a grate against a small fluid store, with no world around them. touch() hands one
// particle straight to the grate's collision handler, and window() turns a number of such hits
// into a counting window that update() closes. The tests then read the grate's counter, timer and
// history, and ask shouldOccludeVacuums() whether the average over the finished windows reaches
// the configured count. Store, grate and tweaker values are set up anew before a test starts, so
// no hits carry over.
class GrateTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        fluids = std::make_unique<Tarrow::Fluids>(50, Ostra::AABB(Vector2(0, 0), Vector2(20, 20)));
        grate = std::make_unique<Grate>(Vector2(10, 10), 0.0f, Vector2(1, 1));
        // Around (10, 10) this box spans x 8 to 12 and y 9.5 to 10.5, so the particle from touch()
        // at y 9.7 sits 0.2 inside the bottom edge.
        grate->addShape({Vector2(-2, -0.5f), Vector2(2, -0.5f), Vector2(2, 0.5f), Vector2(-2, 0.5f)});
    }
    void TearDown() override
    {
        grate.reset();
        fluids.reset();
        Ostra::ValueTweaker::resetForTests();
    }

    // A particle of `fluid` just inside the grate's bottom, moving up into it;
    // returns its position after the grate has seen it.
    Vector2 touch(int fluid, bool& remove)
    {
        int const index = fluids->addParticle(fluid, 1.0f, Vector2(10.0f, 9.7f), Vector2(10.0f, 9.6f), 0.0f);
        EXPECT_GE(index, 0);
        // Starting from true means a later false must have been written by the grate itself.
        remove = true;
        grate->particleHasCollided(fluids.get(), ParticleDescription{fluid, index}, 0, remove);
        Vector2 const position = fluids->getParticlesForFluid(fluid)->mParticles[size_t(index)].mPosition;
        // Frees the slot again: the pressure test sends over a hundred ooze particles through a
        // store built for 50.
        fluids->removeParticle(ParticleDescription{fluid, index});
        return position;
    }

    // One window of `hits` stopped particles, closed by stepping past its end.
    void window(int hits, float length)
    {
        for (int i = 0; i < hits; ++i) {
            bool remove = false;
            touch(TC::FT_BLACK_OOZE, remove);
        }
        // The hits stay pending unless `length` covers what is left of the window timer.
        grate->update(length);
    }

    std::unique_ptr<Tarrow::Fluids> fluids;
    std::unique_ptr<Grate> grate;
};

TEST_F(GrateTest, KindAndDefaults)
{
    EXPECT_EQ(grate->mType, Tarrow::KIND_GRATE);
    EXPECT_TRUE(grate->mActive);
    EXPECT_FALSE(grate->mInteractive);
    EXPECT_EQ(grate->mCollideFluids, std::set<int>{TC::FT_BLACK_OOZE});
    EXPECT_FLOAT_EQ(grate->mOccludeCount, 4.0f);
    EXPECT_FLOAT_EQ(grate->mWindowTimer, 0.1f);
}

TEST_F(GrateTest, StopsOnlyTheFluidsItIsToldTo)
{
    struct Case {
        char const* what;
        char const* collide;  // nullptr: default
        bool stops[TC::NUM_FLUID_TYPES];  // steam, water, ooze
    };
    Case const cases[] = {
        {"default: ooze only", nullptr, {false, false, true}},
        {"water added, ooze stays", "water", {false, true, true}},
        {"several names, any case", "Steam  WATER", {true, true, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The names in CollideFluids add to the default set, so a reused grate would carry the
        // fluids of one case into the next.
        grate = std::make_unique<Grate>(Vector2(10, 10), 0.0f, Vector2(1, 1));
        grate->addShape({Vector2(-2, -0.5f), Vector2(2, -0.5f), Vector2(2, 0.5f), Vector2(-2, 0.5f)});
        PropertyList properties;
        if (c.collide != nullptr) {
            properties.setValueForKey("CollideFluids", c.collide);
        }
        grate->setProperties(properties);
        for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
            SCOPED_TRACE(fluid);
            // No update() runs between the three fluids, so their hits pile up in one open window
            // and only the difference tells what this one added.
            int const before = grate->mCollisionCount;
            bool remove = true;
            Vector2 const after = touch(fluid, remove);
            EXPECT_FALSE(remove);
            EXPECT_EQ(grate->mCollisionCount - before, c.stops[fluid] ? 1 : 0);
            if (c.stops[fluid]) {
                EXPECT_LE(after.Y, 9.5f + 1e-4f) << "pushed back out of the bottom";
            } else {
                EXPECT_FLOAT_EQ(after.Y, 9.7f) << "passes untouched";
            }
        }
    }
}

TEST_F(GrateTest, PressureBlocksVacuumRaysUntilFiveQuietWindowsPass)
{
    EXPECT_FALSE(grate->shouldOccludeVacuums()) << "no finished window yet";

    // The first window lasts 0.1 s: a shorter step does not close it.
    window(4, 0.05f);
    EXPECT_EQ(grate->mCollisionHistory.getCount(), 0);
    grate->update(0.05f);
    ASSERT_EQ(grate->mCollisionHistory.getCount(), 1);
    EXPECT_EQ(grate->mCollisionHistory[0], 4);
    EXPECT_FLOAT_EQ(grate->mWindowTimer, Grate::kWindow);
    EXPECT_TRUE(grate->shouldOccludeVacuums()) << "average 4 reaches the default count";

    // Five windows of 20 fill the history and push the opening window of 4 out, leaving an average
    // of 20.
    for (int i = 0; i < 5; ++i) {
        window(20, Grate::kWindow);
    }
    EXPECT_TRUE(grate->shouldOccludeVacuums());

    // Quiet windows push the pressure out of the five-window history: with
    // 20 per window it takes all five (four leave an average of exactly 4).
    int quiet = 0;
    while (grate->shouldOccludeVacuums()) {
        window(0, Grate::kWindow);
        ++quiet;
        // The averages run 16, 12, 8, 4 and 0, so the fifth quiet window is the first to fall
        // below 4. The assertion also keeps a grate that stays blocked from looping forever.
        ASSERT_LE(quiet, 5);
    }
    EXPECT_EQ(quiet, 5);
    EXPECT_EQ(grate->mCollisionHistory.getCount(), 5);
}

TEST_F(GrateTest, OccludeCountIsAProperty)
{
    PropertyList properties;
    properties.setValueForKey("CollideParticleOccludeCount", "1.5");
    grate->setProperties(properties);
    window(1, 0.1f);
    EXPECT_FALSE(grate->shouldOccludeVacuums());
    // The average is taken over finished windows, not over the five places: (1 + 3) / 2 = 2, while
    // 4 / 5 would stay below 1.5.
    window(3, Grate::kWindow);
    EXPECT_TRUE(grate->shouldOccludeVacuums()) << "average 2 >= 1.5";
}

}  // namespace
