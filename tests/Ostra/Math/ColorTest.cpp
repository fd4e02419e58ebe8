/*
 * Checks how Color is built from ints, floats, HSV values and text, and how it picks the nearest
 * entry from a palette. Most tests hold a table of inputs with the Color expected for each; a loop
 * runs the rows and streams the input into the failure message, so a broken row can be told from
 * the others. Expected values are themselves made with the int constructor, so the tests of
 * channel order and clamping carry the rest: if those fail, look there first.
 */
#include "Ostra/Math/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace Ostra {
// Lets failing expectations print the channels instead of raw bytes.
void PrintTo(Color const& c, std::ostream* os)
{
    *os << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ", " << int(c.A) << ")";
}
}  // namespace Ostra

namespace {

using Ostra::Color;

TEST(Color, DefaultIsOpaqueBlack)
{
    // Alpha defaults to 255, so a default Color is not simply four zero bytes.
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
}

TEST(Color, NamedConstants)
{
    struct Case {
        char const* name;
        // Bound by reference, so the comparison reads the constant itself. The table is built when
        // the test runs, after the constants have been initialised.
        Color const& color;
        Color expected;
    } const cases[] = {
        {"Red", Color::Red, Color(255, 0, 0, 255)},
        {"Green", Color::Green, Color(0, 255, 0, 255)},
        {"Blue", Color::Blue, Color(0, 0, 255, 255)},
        {"White", Color::White, Color(255, 255, 255, 255)},
        {"Black", Color::Black, Color(0, 0, 0, 255)},
        {"Cyan", Color::Cyan, Color(0, 255, 255, 255)},
        {"Yellow", Color::Yellow, Color(255, 255, 0, 255)},
        {"Magenta", Color::Magenta, Color(255, 0, 255, 255)},
        {"Grey", Color::Grey, Color(128, 128, 128, 255)},
        {"Purple", Color::Purple, Color(155, 0, 255, 255)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.color, c.expected) << c.name;
    }
}

TEST(Color, ChannelsAreStoredInRgbaByteOrder)
{
    Color c(1, 2, 3, 4);
    // Looking at an object through unsigned char is allowed by the language for any type, so this
    // reads the real memory layout.
    auto const* bytes = reinterpret_cast<unsigned char const*>(&c);
    // An assertion rather than an expectation: with a smaller Color the reads below would run past
    // the object.
    ASSERT_EQ(sizeof(Color), 4u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 4);
}

TEST(Color, IntConstructorClamps)
{
    // Values outside 0..255 are clamped, not wrapped: keeping only the low byte would turn 300
    // into 44 and -5 into 251.
    EXPECT_EQ(Color(300, -5, 10, 255), Color(255, 0, 10, 255));
    // The extremes of int, plus 256 as the first value above the range, which would wrap to 0.
    EXPECT_EQ(Color(std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, 256), Color(255, 0, 0, 255));
}

TEST(Color, FloatConstructorScalesTruncatesAndClamps)
{
    // Converting a NaN, an infinity or a float beyond the int range to int is undefined in C++, so
    // the limits have to be applied before the conversion. NaN is expected to end up as 0.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // A value is multiplied by 255 and its fraction dropped: 0.999 gives 254.745 and so 254, 0.5
    // gives 127.5 and so 127. Rounding to nearest would give 255 and 128.
    struct Case {
        float value;
        int expected;
    } const cases[] = {
        {1.0f, 255}, {0.999f, 254}, {0.5f, 127}, {0.0f, 0}, {-1.0f, 0},
        {-0.001f, 0},  // truncation toward zero, not floor
        {2.0f, 255},   {1e30f, 255}, {-1e30f, 0}, {inf, 255}, {-inf, 0}, {nan, 0},
    };
    for (auto const& c : cases) {
        Color color(c.value, c.value, c.value, c.value);
        EXPECT_EQ(color, Color(c.expected, c.expected, c.expected, c.expected)) << "value " << c.value;
    }
    // Four different inputs, so that channels swapped inside the constructor show up, which the
    // equal values above cannot reveal.
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, -1.0f), Color(255, 127, 0, 0));
}

TEST(Color, FromHSV)
{
    // Hue is in degrees, 60 to a sector. Hue -30 scales to -0.5; its fraction is measured up from
    // the lower integer -1, which gives 0.5, so the falling channel becomes 0.5 * 255 = 127.
    // Measured from 0 it would not fall at all.
    struct Case {
        float hue, saturation, value;
        Color expected;
    } const cases[] = {
        {0.0f, 1.0f, 1.0f, Color(255, 0, 0, 255)},
        {120.0f, 1.0f, 1.0f, Color(0, 255, 0, 255)},
        // The hue is scaled by 0.016666668f, so sector boundaries land a hair
        // above the integer and the falling channel loses one step.
        {180.0f, 1.0f, 1.0f, Color(0, 254, 255, 255)},
        {240.0f, 1.0f, 1.0f, Color(0, 0, 255, 255)},
        // 360 falls into sector 6, which takes the catch-all (value, p, q) branch.
        {360.0f, 1.0f, 1.0f, Color(255, 0, 254, 255)},
        // Negative hues take the catch-all branch too.
        {-60.0f, 1.0f, 1.0f, Color(255, 0, 255, 255)},
        {-30.0f, 1.0f, 1.0f, Color(255, 0, 127, 255)},
        // Mid-sector: h = 0.5 in sector 0 gives (value, t, p).
        {30.0f, 1.0f, 1.0f, Color(255, 127, 0, 255)},
        {300.0f, 1.0f, 0.5f, Color(127, 0, 127, 255)},
        // Saturation exactly 0 is grey whatever the hue.
        {0.0f, 0.0f, 0.5f, Color(127, 127, 127, 255)},
        {200.0f, 0.0f, 0.5f, Color(127, 127, 127, 255)},
        {-1000.0f, 0.0f, 0.5f, Color(127, 127, 127, 255)},
        {90.0f, 0.0f, 1.0f, Color(255, 255, 255, 255)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Color::fromHSV(c.hue, c.saturation, c.value), c.expected)
            << "hsv " << c.hue << ", " << c.saturation << ", " << c.value;
    }
}

TEST(Color, FromHSVOutOfRangeHueStaysOpaqueAndDefined)
{
    // Hues beyond the int range must not overflow the sector conversion.
    float const hues[] = {1e20f, -1e20f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
    for (float hue : hues) {
        // Only alpha is pinned here; which colour such a hue gives is left open.
        EXPECT_EQ(Color::fromHSV(hue, 1.0f, 1.0f).A, 255) << "hue " << hue;
    }
}

TEST(Color, GetClosestColor)
{
    // In the tie row both entries lie 10 away from the target's red of 100, so index 0 stays. In
    // the alpha row the first entry matches in RGB but is 255 away in alpha; if alpha counted, the
    // second entry, one step off in blue, would win.
    struct Case {
        char const* what;
        Color target;
        std::vector<Color> palette;
        int expectedIndex;
        Color expected;
    } const cases[] = {
        {"nearest by RGB", Color(200, 10, 10, 255), {Color::Green, Color::Red, Color::Blue}, 1, Color::Red},
        {"ties keep the earlier entry", Color(100, 0, 0, 255), {Color(90, 0, 0, 1), Color(110, 0, 0, 2)}, 0,
         Color(90, 0, 0, 1)},
        {"exact match stops the walk and keeps its own alpha", Color(0, 0, 0, 255),
         {Color(10, 10, 10, 255), Color(0, 0, 0, 9), Color(0, 0, 0, 1)}, 1, Color(0, 0, 0, 9)},
        {"alpha is ignored", Color(50, 50, 50, 0), {Color(50, 50, 50, 255), Color(50, 50, 51, 0)}, 0,
         Color(50, 50, 50, 255)},
        {"single far entry still wins", Color(255, 255, 255, 255), {Color(0, 0, 0, 3)}, 0, Color(0, 0, 0, 3)},
    };
    for (auto const& c : cases) {
        // Starts at -1, which is no valid index, so a call that failed to write it would show.
        int index = -1;
        Color found = Color::getClosestColor(c.target, index, c.palette.data(), int(c.palette.size()));
        EXPECT_EQ(index, c.expectedIndex) << c.what;
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(Color, GetClosestColorOnEmptyPaletteLeavesIndexAlone)
{
    Color palette[] = {Color::Red};
    // A marker that must survive both calls. The palette does hold an exact match at index 0, so a
    // search that ignored the count of 0 or -3 would return Red and overwrite it.
    int index = 42;
    EXPECT_EQ(Color::getClosestColor(Color::Red, index, palette, 0), Color(0, 0, 0, 255));
    EXPECT_EQ(Color::getClosestColor(Color::Red, index, palette, -3), Color(0, 0, 0, 255));
    EXPECT_EQ(index, 42);
}

TEST(Color, ParseColorFromString)
{
    // Reading stops at the first text that is no number: "1,2,3" yields 1, then the comma leaves
    // the other two at 0. Numbers are decimal, so "08" is 8, and ones too long for an int still
    // clamp to 255 or 0.
    struct Case {
        std::string text;
        Color expected;
    } const cases[] = {
        {"255 128 0", Color(255, 128, 0, 255)},
        {"300 -5 10", Color(255, 0, 10, 255)},
        {"  1\t2\n 3  ", Color(1, 2, 3, 255)},
        {"1 2 3 4", Color(1, 2, 3, 255)},  // a fourth number is not alpha here
        {"+7 08 9", Color(7, 8, 9, 255)},
        {"99999999999999999999999 -99999999999999999999999 5", Color(255, 0, 5, 255)},
        // Missing numbers read as 0.
        {"", Color(0, 0, 0, 255)},
        {"12", Color(12, 0, 0, 255)},
        {"1,2,3", Color(1, 0, 0, 255)},
        {"red", Color(0, 0, 0, 255)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Color::parseColorFromString(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(Color, ParseColorFromStringRGBA)
{
    // A written alpha of 0 must stay apart from a missing one, which reads as 255. In "5 x 6 7"
    // reading ends at the x, so 6 and 7 reach no channel and alpha falls back to opaque.
    struct Case {
        std::string text;
        Color expected;
    } const cases[] = {
        {"1 2 3 4", Color(1, 2, 3, 4)},
        {"300 -5 10 999", Color(255, 0, 10, 255)},
        {"10 20 30 -1", Color(10, 20, 30, 0)},
        {"0 0 0 0", Color(0, 0, 0, 0)},
        // A missing alpha reads as opaque, missing colour numbers as 0.
        {"1 2 3", Color(1, 2, 3, 255)},
        {"7", Color(7, 0, 0, 255)},
        {"", Color(0, 0, 0, 255)},
        {"5 x 6 7", Color(5, 0, 0, 255)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Color::parseColorFromStringRGBA(c.text), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
