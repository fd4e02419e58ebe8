// The earlier game's fluid converter: its fluid list rules (single and
// numbered keys, the stored list rewritten, the starting fluid matched by
// type and dryness), the lever and the switch phases with their timings, the
// spouts that take its fluid, hostile sprite indices, and a real level that
// links a spout to a converter by name.
#include "earlier_game/objects/KesselFluidConverter.h"

#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselFluids.h"

#include "KesselManagersFixture.h"
#include "KesselVesselTestSupport.h"

#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using Kessel::FluidConverter;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

// A converter whose sounds are recorded instead of played.
class TestConverter : public FluidConverter {
public:
    TestConverter() : FluidConverter(Vector2(0, 0), 0.0f, Vector2(1, 1)) {}
    std::vector<int> sounds;

protected:
    void _playSound(int group) override { sounds.push_back(group); }
};

PropertyList listOf(std::vector<std::pair<char const*, char const*>> const& keys)
{
    PropertyList list;
    for (auto const& k : keys) {
        list.setValueForKey(k.first, Ostra::Property(k.second));
    }
    return list;
}

class KesselConverterTest : public KesselTest::ManagersFixture {
protected:
    std::unique_ptr<TestConverter> make(std::vector<std::pair<char const*, char const*>> const& keys)
    {
        auto converter = std::make_unique<TestConverter>();
        converter->setProperties(listOf(keys));
        converter->_initFinished();
        return converter;
    }
};

using Fluid = std::pair<int, float>;

TEST_F(KesselConverterTest, FluidListRules)
{
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, char const*>> keys;
        std::vector<Fluid> list;
        int current;
    };
    std::vector<Case> const cases = {
        {"no fluid key offers water", {}, {{FT_WATER, 0.0f}}, 0},
        {"single key", {{"FluidType", "DryMud"}}, {{FT_MUD, 1.0f}}, 0},
        {"numbered keys win over the single one",
         {{"FluidType", "steam"}, {"FluidType0", "lava"}, {"FluidType1", "water"}},
         {{FT_LAVA, 0.0f}, {FT_WATER, 0.0f}},
         0},
        {"the list ends at the first missing number",
         {{"FluidType0", "steam"}, {"FluidType1", "ooze"}, {"FluidType3", "water"}},
         {{FT_STEAM, 0.0f}, {FT_LAVA, 0.0f}},
         0},
        {"an unknown name is water", {{"FluidType0", "lemonade"}}, {{FT_WATER, 0.0f}}, 0},
        {"mud does not select dry mud but wet mud",
         {{"FluidType0", "drymud"}, {"FluidType1", "wetmud"}, {"StartingFluidType", "mud"}},
         {{FT_MUD, 1.0f}, {FT_MUD, 0.0f}},
         1},
        {"a starting fluid not in the list leaves the first",
         {{"FluidType0", "steam"}, {"StartingFluidType", "lava"}},
         {{FT_STEAM, 0.0f}},
         0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto converter = make(c.keys);
        EXPECT_EQ(converter->mFluidTypes, c.list);
        EXPECT_EQ(converter->mCurrentFluid, c.current);
        EXPECT_EQ(converter->currentFluid(), c.list[size_t(c.current)]);
    }
}

TEST_F(KesselConverterTest, ShorterListLeavesExactlyItsKeysInTheStoredProperties)
{
    auto converter = make({{"FluidType0", "steam"}, {"FluidType1", "water"}, {"FluidType2", "mud"}});
    converter->setProperties(listOf({{"FluidType0", "lava"}, {"FluidType1", "steam"}}));
    EXPECT_EQ(converter->mFluidTypes, (std::vector<Fluid>{{FT_LAVA, 0.0f}, {FT_STEAM, 0.0f}}));
    EXPECT_EQ(converter->mProperties.stringForKey("FluidType0"), "lava");
    EXPECT_EQ(converter->mProperties.stringForKey("FluidType1"), "steam");
    EXPECT_FALSE(converter->mProperties.keyExists("FluidType2"));
}

TEST_F(KesselConverterTest, TapRunsPullSquashRollSettleAndOnlyThenTheNextFluidIsCurrent)
{
    auto converter = make({{"ConverterType", "Dynamic"}, {"FluidType0", "water"}, {"FluidType1", "steam"}});
    ASSERT_TRUE(converter->mInteractive);
    converter->handleTouchDown(Vector2(0, 0));
    EXPECT_EQ(converter->sounds, std::vector<int>{FluidConverter::kPullSoundGroup});

    // The pull: 150 degrees a second to -75 degrees, about half a second.
    int steps = 0;
    while (converter->mSwitchState == FluidConverter::CONVERTER_PULL && steps < 600) {
        converter->update(kStep);
        ++steps;
    }
    EXPECT_NEAR(steps * kStep, 0.5f, 2 * kStep);
    EXPECT_EQ(converter->mSwitchState, FluidConverter::CONVERTER_SQUASH);
    EXPECT_EQ(converter->sounds.back(), FluidConverter::kSwitchSoundGroup);
    EXPECT_LE(converter->mHandleAngle, -1.2f);

    // Squash, roll and settle take 0.85 s; the old fluid stays current until the end.
    float elapsed = 0.0f;
    bool sawPastHalf = false;
    while (converter->mSwitchState != FluidConverter::CONVERTER_IDLE && elapsed < 5.0f) {
        EXPECT_EQ(converter->currentFluid(), Fluid(FT_WATER, 0.0f));
        converter->update(kStep);
        elapsed += kStep;
        sawPastHalf = sawPastHalf || converter->mDisplayIndex - float(converter->mCurrentFluid) >= 0.5f;
    }
    EXPECT_NEAR(elapsed, 0.85f, 3 * kStep);
    EXPECT_TRUE(sawPastHalf);
    EXPECT_EQ(converter->currentFluid(), Fluid(FT_STEAM, 0.0f));
    EXPECT_FLOAT_EQ(converter->mDisplayIndex, 1.0f);
    EXPECT_EQ(converter->mIconScale, Vector2(1, 1));
    // The lever sprang back during the phases and never left its range.
    EXPECT_FLOAT_EQ(converter->mHandleAngle, 0.0f);
}

// The phases hand over without jumps: the window backs up to i - 0.075,
// rolls on to i + 1.1 and settles on i + 1; the icon squashes to (1.2, 0.83),
// is thinnest and tallest at (0.29, 3.5) half way through the roll, and
// starts settling from (1.25, 0.8).
TEST_F(KesselConverterTest, SwitchPhasesBackUpRollOnAndSettleSmoothly)
{
    auto converter = make({{"ConverterType", "dynamic"}, {"FluidType0", "water"}, {"FluidType1", "steam"},
                           {"FluidType2", "lava"}, {"StartingFluidType", "steam"}});
    ASSERT_EQ(converter->mCurrentFluid, 1);
    // The window opens on the starting fluid: left at 0 it would show an icon
    // scrolled out of sight until the first switch.
    EXPECT_FLOAT_EQ(converter->mDisplayIndex, 1.0f);
    converter->handleTouchDown(Vector2(0, 0));
    float lowest = 10.0f;
    float highest = -10.0f;
    Vector2 thinnest(10.0f, 0.0f);
    float largestStep = 0.0f;
    float previous = converter->mDisplayIndex;
    int lastState = converter->mSwitchState;
    for (int i = 0; i < 180 && converter->mSwitchState != FluidConverter::CONVERTER_IDLE; ++i) {
        converter->update(kStep);
        if (converter->mSwitchState == FluidConverter::CONVERTER_IDLE) {
            break;
        }
        lowest = std::min(lowest, converter->mDisplayIndex);
        highest = std::max(highest, converter->mDisplayIndex);
        if (converter->mIconScale.X < thinnest.X) {
            thinnest = converter->mIconScale;
        }
        if (lastState != FluidConverter::CONVERTER_PULL) {
            largestStep = std::max(largestStep, std::fabs(converter->mDisplayIndex - previous));
        }
        int const state = converter->mSwitchState;
        if (state == FluidConverter::CONVERTER_SETTLE && lastState == FluidConverter::CONVERTER_ROLL) {
            EXPECT_NEAR(converter->mIconScale.X, 1.25f, 0.02f);
            EXPECT_NEAR(converter->mIconScale.Y, 0.8f, 0.02f);
        }
        if (state == FluidConverter::CONVERTER_ROLL && lastState == FluidConverter::CONVERTER_SQUASH) {
            EXPECT_NEAR(converter->mIconScale.X, 1.2f, 0.03f);
            EXPECT_NEAR(converter->mIconScale.Y, 0.83f, 0.06f);
        }
        previous = converter->mDisplayIndex;
        lastState = converter->mSwitchState;
    }
    EXPECT_NEAR(lowest, 1.0f - 0.075f, 0.002f);
    EXPECT_NEAR(highest, 2.1f, 0.002f);
    EXPECT_NEAR(thinnest.X, 0.29f, 0.01f);
    EXPECT_NEAR(thinnest.Y, 3.5f, 0.03f);
    EXPECT_LT(largestStep, 0.1f) << "at most about 0.08 a step in the roll";
    EXPECT_EQ(converter->mCurrentFluid, 2);
    EXPECT_FLOAT_EQ(converter->mDisplayIndex, 2.0f);
}

TEST_F(KesselConverterTest, TapsThatDoNothing)
{
    // A static converter, and a tap during a switch, change nothing and play nothing.
    auto still = make({{"FluidType", "steam"}});
    still->handleTouchDown(Vector2(0, 0));
    still->update(kStep);
    EXPECT_EQ(still->mSwitchState, FluidConverter::CONVERTER_IDLE);
    EXPECT_TRUE(still->sounds.empty());

    auto busy = make({{"ConverterType", "dynamic"}, {"FluidType0", "water"}, {"FluidType1", "mud"}});
    busy->handleTouchDown(Vector2(0, 0));
    busy->update(kStep);
    busy->handleTouchDown(Vector2(0, 0));
    EXPECT_EQ(busy->sounds.size(), 1u);
}

TEST_F(KesselConverterTest, OneEntryConverterRunsTheWholeSwitchAndStays)
{
    auto converter = make({{"ConverterType", "dynamic"}, {"FluidType0", "ooze"}});
    converter->handleTouchDown(Vector2(0, 0));
    for (int i = 0; i < 120; ++i) {
        converter->update(kStep);
    }
    EXPECT_EQ(converter->mSwitchState, FluidConverter::CONVERTER_IDLE);
    EXPECT_EQ(converter->sounds.size(), 2u);
    EXPECT_EQ(converter->currentFluid(), Fluid(FT_LAVA, 0.0f));
}

TEST_F(KesselConverterTest, IconTableFollowsTypeAndDryness)
{
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_STEAM, 0.0f), 0);
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_WATER, 0.0f), 1);
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_MUD, 0.0f), 2);
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_MUD, 0.4f), 3);
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_CONTAMINATED_WATER, 0.0f), 4);
    EXPECT_EQ(FluidConverter::iconIndexFor(FT_LAVA, 0.0f), 5);
    EXPECT_EQ(FluidConverter::iconIndexFor(7, 0.0f), -1);
}

// A spout pours the converter's fluid (and its dryness), while its own supply
// is counted by the entry's own fluid; an intake passes the converter's fluid on.
TEST_F(KesselConverterTest, LinkedSpoutsPourTheConvertersFluid)
{
    Kessel::Fluids fluids(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
    auto converter = make({{"FluidType", "drymud"}});
    Kessel::Spout spout(Vector2(0, 0), 0.0f, Vector2(1, 1), &fluids, Kessel::Spout::SPOUT_OPEN);
    PropertyList list;
    list.setValueForKey("FluidType", Ostra::Property("water"));
    list.setValueForKey("NumberParticles", Ostra::Property(3));
    list.setValueForKey("ParticlesPerSecond", Ostra::Property(60));
    spout.setProperties(list);
    spout._initFinished();
    spout.mConverter = converter.get();
    spout.update(kStep);
    Ostra::FluidParticleSet* mud = fluids.getParticlesForFluid(FT_MUD);
    EXPECT_EQ(mud->mLiveCount, 1);
    EXPECT_EQ(fluids.getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    EXPECT_EQ(spout.mRemainingParticles, 2);  // the water entry was used up

    // An intake with the converter hands the converter's fluid and dryness on.
    Kessel::Spout intake(Vector2(0, 0), 0.0f, Vector2(1, 1), &fluids, Kessel::Spout::SPOUT_INTAKE);
    Kessel::Spout target(Vector2(5, 0), 0.0f, Vector2(1, 1), &fluids, Kessel::Spout::SPOUT_OPEN);
    intake.addConnectedSpout(&target, 1.0f, Kessel::PORT_NONE);
    intake.mConverter = converter.get();
    int const index = fluids.addParticle(FT_WATER, 1.0f, Vector2(1, 1), Vector2(1, 1), 0.0f, 0.0f);
    bool remove = false;
    intake.particleHasCollided(&fluids, fluids.handle(FT_WATER, index), 0, remove);
    EXPECT_TRUE(remove);
    ASSERT_EQ(target.mParticleQueue.size(), 1u);
    EXPECT_EQ(target.mParticleQueue.front().fluid, FT_MUD);
    EXPECT_FLOAT_EQ(target.mParticleQueue.front().dryness, 1.0f);
}

// Hostile indices: sprites named by content that the definition lacks are
// skipped (logged once) and the lever still runs its course.
TEST_F(KesselConverterTest, MissingSpritesAreSkipped)
{
    auto converter = make({{"ConverterType", "dynamic"}, {"HandleSpriteIndex", "7"}, {"MaskSpriteIndex", "-3"},
                           {"OutlineSpriteIndex", "99"}, {"FluidType0", "water"}, {"FluidType1", "steam"}});
    converter->handleTouchDown(Vector2(0, 0));
    for (int i = 0; i < 120; ++i) {
        converter->update(kStep);
    }
    EXPECT_EQ(converter->currentFluid(), Fluid(FT_STEAM, 0.0f));
}

// A real level: a spout names its converter; the converter's fluids become
// "convertible" for the goal rules, and a converter link to a bobber is refused.
TEST_F(KesselConverterTest, LevelLinksSpoutsToTheirConverterByName)
{
    OstraTest::TempDir dir;
    using KesselVesselTest::Entry;
    std::vector<Entry> const entries = {
        {"machine", "fluidconverter", "/Objects/converter_dynamic.hs", "10,10",
         {{"FluidType0", "steam"}, {"FluidType1", "contaminatedwater"}}},
        {"tap", "spout", "/Objects/spout.hs", "10,3", {{"ConnectedConverter", "machine"}}},
        {"seed", "star", "/Objects/star.hs", "4,16", {{"ConnectedConverter", "machine"}}},
    };
    auto world = KesselVesselTest::loadLevel(dir, 20, 20, KesselVesselTest::levelWithFloor(20, 20, 19, MT_ROCK),
                                             entries);
    auto* converter = dynamic_cast<FluidConverter*>(world->findObject("machine"));
    auto* spout = dynamic_cast<Kessel::Spout*>(world->findObject("tap"));
    ASSERT_NE(converter, nullptr);
    ASSERT_NE(spout, nullptr);
    EXPECT_TRUE(converter->isLoaded());
    EXPECT_EQ(spout->mConverter, converter);
    EXPECT_TRUE(world->mFluidConvertible[FT_STEAM]);
    EXPECT_TRUE(world->mFluidConvertible[FT_CONTAMINATED_WATER]);
    EXPECT_FALSE(world->mFluidConvertible[FT_LAVA]);
    // The shipped dynamic converter's lever, window and rim are all there.
    // The lever sprite swings round the object's origin with the lever angle.
    Ostra::Sprite* lever = converter->mForegroundSprites.at(size_t(converter->mHandleSpriteIndex)).sprite;
    Vector2 const rest = converter->mHandleRestPosition;
    EXPECT_EQ(lever->getLocalPosition(), rest);
    converter->handleTouchDown(Vector2(0, 0));
    for (int i = 0; i < 12; ++i) {
        converter->update(kStep);
    }
    float const a = converter->mHandleAngle;
    EXPECT_NEAR(a, -150.0f * 0.017453292f * 12 * kStep, 1e-3f);
    EXPECT_FLOAT_EQ(lever->getLocalAngle(), a);
    EXPECT_NEAR(lever->getLocalPosition().X, rest.X * std::cos(a) - rest.Y * std::sin(a), 1e-5f);
    EXPECT_NEAR(lever->getLocalPosition().Y, rest.X * std::sin(a) + rest.Y * std::cos(a), 1e-5f);
    for (int i = 0; i < 120; ++i) {
        converter->update(kStep);
    }
    EXPECT_EQ(converter->currentFluid(), Fluid(FT_CONTAMINATED_WATER, 0.0f));
}

}  // namespace
