// The villain's balloon vacuum: particles swallowed by the trigger polygon,
// solid elsewhere, and the report of objects touching the trigger.
#include "game/objects/PuffkinVacuum.h"
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::InteractiveObject;
using Tarrow::ParticleDescription;
using Tarrow::PuffkinVacuum;

namespace {

// Checks how a PuffkinVacuum treats a contact by the index of the polygon that was touched.
// makeVacuum builds a body and a mouth and may name one of them as the trigger. The object tests
// call objectHasCollided directly and read the reports that TriggerRecord has copied. The fluid
// tests use a real Fluids store and look at the remove flag and the particle's position, because
// the vacuum asks for a removal through that flag.
struct TriggerRecord {
    std::vector<PuffkinVacuum::TriggerCallbackParameters> calls;
    void onTrigger(void* data) { calls.push_back(*static_cast<PuffkinVacuum::TriggerCallbackParameters*>(data)); }
};

// A null index leaves "TriggerShapeIndex" out, so the vacuum keeps its default of -1. With the
// centre at (10, 10) the body covers 9 to 11 both ways and the mouth reaches from y = 11 to 12.
std::unique_ptr<PuffkinVacuum> makeVacuum(char const* triggerIndex)
{
    auto vacuum = std::make_unique<PuffkinVacuum>(Vector2(10, 10), 0.0f, Vector2(1, 1));
    // Polygon 0: the body; polygon 1: the mouth above it.
    vacuum->addShape({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
    vacuum->addShape({Vector2(-1, 1), Vector2(1, 1), Vector2(1, 2), Vector2(-1, 2)});
    PropertyList properties;
    if (triggerIndex != nullptr) {
        properties.setValueForKey("TriggerShapeIndex", triggerIndex);
    }
    vacuum->setProperties(properties);
    return vacuum;
}

TEST(PuffkinVacuum, KindAndDefaults)
{
    PuffkinVacuum vacuum(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(vacuum.mType, Tarrow::KIND_PUFFKIN_VACUUM);
    EXPECT_TRUE(vacuum.mActive);
    EXPECT_FALSE(vacuum.mInteractive);
    EXPECT_EQ(vacuum.mTriggerShape, -1);
}

TEST(PuffkinVacuum, ReportsEachContactOnTheTriggerOnly)
{
    std::unique_ptr<PuffkinVacuum> vacuum = makeVacuum("1");
    TriggerRecord record;
    vacuum->mTriggerCallback = Ostra::makeCallback(&record, &TriggerRecord::onTrigger);
    // Lies inside the mouth, but the index passed to objectHasCollided decides, not the position.
    InteractiveObject balloon(Vector2(10, 11.5f), 0.0f, Vector2(1, 1), true, false);

    vacuum->objectHasCollided(0, &balloon);
    EXPECT_TRUE(record.calls.empty()) << "the body is not the trigger";
    vacuum->objectHasCollided(1, &balloon);
    vacuum->objectHasCollided(1, &balloon);
    ASSERT_EQ(record.calls.size(), 2u) << "once per contact the world reports";
    EXPECT_EQ(record.calls[0].vacuum, vacuum.get());
    EXPECT_EQ(record.calls[0].object, &balloon);

    // Without a callback the contact is only logged.
    vacuum->mTriggerCallback = Ostra::SharedPtr<Ostra::Callback>();
    vacuum->objectHasCollided(1, &balloon);
    EXPECT_EQ(record.calls.size(), 2u);
}

TEST(PuffkinVacuum, WithoutTriggerNothingIsReported)
{
    std::unique_ptr<PuffkinVacuum> vacuum = makeVacuum(nullptr);
    TriggerRecord record;
    vacuum->mTriggerCallback = Ostra::makeCallback(&record, &TriggerRecord::onTrigger);
    InteractiveObject balloon(Vector2(10, 11.5f), 0.0f, Vector2(1, 1), true, false);
    // The -1 equals the unset trigger index, so simply comparing the two would wrongly report it.
    for (int shape : {-1, 0, 1}) {
        vacuum->objectHasCollided(shape, &balloon);
    }
    EXPECT_TRUE(record.calls.empty());
}

class PuffkinVacuumFluidTest : public testing::Test {
protected:
    void SetUp() override { Ostra::ValueTweaker::resetForTests(); }
    void TearDown() override
    {
        // Releases the store here so that it is gone before the tweaker is reset, not afterwards
        // with the other members.
        fluids.reset();
        Ostra::ValueTweaker::resetForTests();
    }
    std::unique_ptr<Tarrow::Fluids> fluids =
        std::make_unique<Tarrow::Fluids>(50, Ostra::AABB(Vector2(0, 0), Vector2(20, 20)));
};

TEST_F(PuffkinVacuumFluidTest, TriggerSwallowsAndTheBodyIsSolid)
{
    std::unique_ptr<PuffkinVacuum> vacuum = makeVacuum("1");

    int const swallowed = fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(10.0f, 11.5f), 0.0f);
    bool remove = false;
    vacuum->particleHasCollided(fluids.get(), ParticleDescription{TC::FT_WATER, swallowed}, 1, remove);
    EXPECT_TRUE(remove);

    // Starts 0.2 inside the body, whose lower edge is at y = 9. That edge is the nearest, so the
    // particle must end at or below it.
    int const pushed = fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(10.0f, 9.2f), Vector2(10.0f, 9.1f), 0.0f);
    // Set to the opposite of the expected answer, so the call has to write the flag itself.
    remove = true;
    vacuum->particleHasCollided(fluids.get(), ParticleDescription{TC::FT_WATER, pushed}, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_LE(fluids->getParticlesForFluid(TC::FT_WATER)->mParticles[size_t(pushed)].mPosition.Y, 9.0f + 1e-4f);

    // Without a trigger polygon the mouth is as solid as the body.
    std::unique_ptr<PuffkinVacuum> plain = makeVacuum(nullptr);
    remove = true;
    // The earlier particle can be used again: the first call only raised the flag, and nothing
    // took the particle out of the store.
    plain->particleHasCollided(fluids.get(), ParticleDescription{TC::FT_WATER, swallowed}, 1, remove);
    EXPECT_FALSE(remove);
}

}  // namespace
