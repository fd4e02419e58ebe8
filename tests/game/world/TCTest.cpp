/*
 * Checks the constants, lookup tables and two string conversions in TC. The tests share no fixture
 * and only read the global tables; the one that writes does so on its own copy, so no test affects
 * another. Some checks relate values to each other, such as a distance and its square, while
 * others fix exact tuned numbers and have to be changed together with the table.
 */
#include "game/world/TC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

TEST(TCTest, StringToFluidTypeIgnoresCaseAndFallsBackToWater)
{
    struct Case {
        char const* text;
        TC::FluidType expected;
    };
    const Case cases[] = {
        {"steam", TC::FT_STEAM},     {"Steam", TC::FT_STEAM},         {"STEAM", TC::FT_STEAM},
        {"water", TC::FT_WATER},     {"WaTeR", TC::FT_WATER},         {"blackooze", TC::FT_BLACK_OOZE},
        {"BlackOoze", TC::FT_BLACK_OOZE},
        // Anything unrecognised is water, including near misses.
        {"black ooze", TC::FT_WATER}, {"", TC::FT_WATER},             {"lava", TC::FT_WATER},
        {" steam", TC::FT_WATER},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, TC::stringToFluidType(c.text)) << "text '" << c.text << "'";
    }
}

TEST(TCTest, EveryStorylineMapsToTheGameFolder)
{
    EXPECT_EQ("tarrow", TC::storyLineToStr(TC::ST_MAIN));
    // The casts pass raw numbers, one of them negative, to show that the folder does not depend on
    // the storyline given.
    EXPECT_EQ("tarrow", TC::storyLineToStr(static_cast<TC::StorylineType>(0)));
    EXPECT_EQ("tarrow", TC::storyLineToStr(static_cast<TC::StorylineType>(-7)));
}

TEST(TCTest, DescriptionsAreIndexedByTheirFluidType)
{
    for (int i = 0; i < TC::NUM_FLUID_TYPES; ++i) {
        TC::FluidDescription const& d = TC::FluidDescriptions[i];
        // Other code looks a fluid up by using its type as the index, so an entry out of order
        // would silently give one fluid the settings of another.
        EXPECT_EQ(i, d.type);
        // The solver cuts neighbours at hSquared, so it must agree with h.
        EXPECT_FLOAT_EQ(d.h * d.h, d.hSquared);
        EXPECT_FLOAT_EQ(TC::H_DISTANCE, d.h);
        // Equal ends are allowed here and below: first == last is a range holding a single value.
        EXPECT_LE(d.collisionBubbleFirst, d.collisionBubbleLast);
        EXPECT_LE(d.ambientBubbleFirst, d.ambientBubbleLast);
        EXPECT_LE(d.ambientBubbleSizeMin, d.ambientBubbleSizeMax);
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(nullptr, d.textures[t].get()) << "textures stay empty until the game loads them";
        }
    }
}

TEST(TCTest, SteamRisesAndOnlyOozeBecomesOrphans)
{
    TC::FluidDescription const& steam = TC::FluidDescriptions[TC::FT_STEAM];
    TC::FluidDescription const& water = TC::FluidDescriptions[TC::FT_WATER];
    TC::FluidDescription const& ooze = TC::FluidDescriptions[TC::FT_BLACK_OOZE];

    // Gravity points down (Y is -10), so a negative factor turns the pull upwards.
    EXPECT_LT(steam.gravityFactor, 0.0f);
    EXPECT_GT(water.gravityFactor, 0.0f);
    EXPECT_GT(ooze.gravityFactor, 0.0f);

    // An orphan density above 999 turns orphan removal off.
    EXPECT_GT(steam.orphanDensity, 999.0f);
    EXPECT_GT(water.orphanDensity, 999.0f);
    // At 0.5, far below the 999 cut-off, removal stays on for ooze. The speed limit next to it is
    // squared: 0.8 means a speed of about 0.89.
    EXPECT_FLOAT_EQ(0.5f, ooze.orphanDensity);
    EXPECT_FLOAT_EQ(0.8f, ooze.orphanSpeedSquared);
    EXPECT_FLOAT_EQ(3.0f, ooze.orphanTime);

    // Heavier fluids sit under lighter ones; only ooze is coloured by temperature.
    EXPECT_LT(steam.mass, water.mass);
    EXPECT_LT(water.mass, ooze.mass);
    EXPECT_FLOAT_EQ(1.0f, water.mass);
    EXPECT_EQ(0, steam.colorMode);
    EXPECT_EQ(0, water.colorMode);
    EXPECT_EQ(1, ooze.colorMode);
    EXPECT_EQ(Ostra::Color(253, 108, 1, 255), ooze.hotInnerColor);
    EXPECT_EQ(Ostra::Color(75, 117, 253, 255), ooze.coldInnerColor);
    // Water's two passes and its drawn sizes: a lone drop shrinks to a fleck, a pool draws full-size drops.
    EXPECT_EQ(Ostra::Color(49, 150, 168, 255), water.innerColor);
    EXPECT_EQ(Ostra::Color(131, 209, 221, 255), water.outlineColor);
    EXPECT_FLOAT_EQ(0.2f, water.sizeLowDensity);
    EXPECT_FLOAT_EQ(4.0f, water.sizeHighDensity);

    // Steam never makes bubbles of either kind.
    EXPECT_FALSE(steam.collisionBubbles);
    EXPECT_EQ(0.0f, steam.ambientBubbleChance);
    EXPECT_GT(water.ambientBubbleChance, 0.0f);
}

TEST(TCTest, DescriptionCopiesAreIndependentValues)
{
    Ostra::Color const inner = TC::FluidDescriptions[TC::FT_WATER].innerColor;
    // If water were already red, painting the copy red could not reveal shared storage, so the
    // test stops here.
    ASSERT_NE(Ostra::Color::Red, inner);
    TC::FluidDescription copy = TC::FluidDescriptions[TC::FT_WATER];
    copy.viscosity = 99.0f;
    copy.innerColor = Ostra::Color::Red;
    EXPECT_FLOAT_EQ(0.2f, TC::FluidDescriptions[TC::FT_WATER].viscosity);
    EXPECT_EQ(inner, TC::FluidDescriptions[TC::FT_WATER].innerColor);
}

TEST(TCTest, PaletteColoursReadBackAsTheirOwnIndex)
{
    // The level reader picks the nearest palette colour; every entry must be
    // distinct and opaque so each reads back as itself.
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < TC::NumColorsInLevelEditorPalette; ++i) {
        Ostra::Color const& c = TC::LevelEditorPalette[i];
        EXPECT_EQ(255, c.A);
        // insert() reports false in second when the same red, green and blue were already seen.
        // Alpha is left out of the key because the line above fixes it.
        EXPECT_TRUE(seen.insert(std::make_tuple(c.R, c.G, c.B)).second) << "duplicate entry " << i;
        // Starts at an impossible index, so a search that never writes its result fails for entry
        // 0 too.
        int index = -1;
        Ostra::Color::getClosestColor(c, index, TC::LevelEditorPalette, TC::NumColorsInLevelEditorPalette);
        EXPECT_EQ(i, index);
    }
    // Entries 0-6 are the materials, in material order.
    EXPECT_EQ(Ostra::Color(255, 234, 0, 255), TC::LevelEditorPalette[TC::MT_INVISIBLE_WALL]);
    EXPECT_EQ(Ostra::Color(112, 91, 49, 255), TC::LevelEditorPalette[TC::MT_DIRT]);
}

TEST(TCTest, DerivedSimulationConstantsAgree)
{
    EXPECT_FLOAT_EQ(TC::H_DISTANCE * TC::H_DISTANCE, TC::H_DISTANCE_SQR);
    // The product is fixed, so changing either factor alone fails here.
    EXPECT_FLOAT_EQ(1.25f, TC::H_DISTANCE * TC::CONSTRAINT_DISTANCE_FACTOR);
    EXPECT_EQ(0.016666668f, TC::PhysicsUpdateRate);
    // A shift of 5 gives blocks of 32 cells: cell 40 >> 5 falls in block 1.
    EXPECT_EQ(32, 1 << TC::VIS_BLOCK_SHIFT_SIZE);
    EXPECT_EQ(Ostra::Vector2(-10.0f, -10.0f), TC::GRAVITY);
    EXPECT_EQ(0.0f, TC::CAMERA_SCROLL_EXTRA_BUFFER);
    // Negative zero compares equal to 0.0f, so the check above cannot see the sign; signbit can.
    EXPECT_TRUE(std::signbit(TC::CAMERA_SCROLL_EXTRA_BUFFER));
}

}  // namespace
