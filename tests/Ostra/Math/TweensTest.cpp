/*
 * Pins the easing functions to exact numbers and checks the lookups that turn a type number, or a
 * name with a direction, into such a function. The functions take the elapsed time, the begin
 * value, the change and the duration, in that order. Type numbers from 0 to 16 go through byType()
 * to a function, which the tests then either call or compare by address. The tests share no state,
 * so they can run in any order.
 */
#include "Ostra/Math/Tweens.h"

#include <gtest/gtest.h>

using namespace Ostra;

namespace {

// Takes a plain int so that the tests can loop over the types and also ask for numbers that no
// type has, such as 17 or -1.
Tweens::EasingFunction byType(int type)
{
    return Tweens::getEasingFunctionForTweenType(static_cast<Tweens::Type>(type));
}

}  // namespace

TEST(Tweens, EveryFunctionStartsAtBeginAndEndsAtBeginPlusChange)
{
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        Tweens::EasingFunction f = byType(type);
        // A duration of 2 and a negative change expose a formula that forgets to divide by the
        // duration or to add the begin value. At time 2 the result must be 3 + (-7) = -4.
        EXPECT_FLOAT_EQ(f(0.0f, 3.0f, -7.0f, 2.0f), 3.0f);
        EXPECT_FLOAT_EQ(f(2.0f, 3.0f, -7.0f, 2.0f), -4.0f);
    }
}

TEST(Tweens, KnownValuesAtQuarterAndHalf)
{
    struct Case {
        int type;
        float t;
        float expected;
    };
    // b = 0, c = 10, d = 1.
    Case const cases[] = {
        {0, 0.5f, 5.0f},     {1, 0.5f, 2.5f},    {2, 0.5f, 7.5f},     {3, 0.5f, 5.0f},   {4, 0.5f, 5.0f},
        {5, 0.5f, 1.25f},    {6, 0.5f, 8.75f},   {7, 0.5f, 5.0f},     {8, 0.5f, 5.0f},   {9, 0.5f, 0.625f},
        {10, 0.5f, 9.375f},  {11, 0.5f, 5.0f},   {12, 0.5f, 5.0f},    {13, 0.5f, 0.3125f},
        {14, 0.5f, 9.6875f}, {15, 0.5f, 5.0f},   {16, 0.5f, 5.0f},
        {3, 0.25f, 1.25f},   {4, 0.25f, 3.75f},  {11, 0.25f, 0.3125f}, {12, 0.25f, 4.6875f},
        {7, 0.25f, 0.625f},  {8, 0.25f, 4.375f}, {15, 0.25f, 0.15625f}, {16, 0.25f, 4.84375f},
        // Second halves of the two-part forms.
        {3, 0.75f, 8.75f},   {4, 0.75f, 6.25f},  {11, 0.75f, 9.6875f}, {12, 0.75f, 5.3125f},
    };
    // At the halfway point the two-part forms all give 5, so only the quarter points tell them
    // apart. Type 3 at 0.25 gives 10 * 2 * 0.25 * 0.25 = 1.25, while type 4 runs its decelerating
    // half first and gives 5 * (1 - 0.5 * 0.5) = 3.75.
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " t " << c.t);
        EXPECT_FLOAT_EQ(byType(c.type)(c.t, 0.0f, 10.0f, 1.0f), c.expected);
    }
}

TEST(Tweens, TypeLookupsAreInverseAndFallBackToLinear)
{
    for (int type = 0; type <= 16; ++type) {
        // The round trip also proves that the 17 functions are distinct, because two types sharing
        // one could not both get their own number back.
        EXPECT_EQ(Tweens::getTweenTypeForEasingFunction(byType(type)), type);
    }
    EXPECT_EQ(byType(1), &Tweens::quadraticEaseIn);
    EXPECT_EQ(byType(16), &Tweens::quinticEaseOutIn);
    EXPECT_EQ(byType(17), &Tweens::linearTween);
    EXPECT_EQ(byType(-1), &Tweens::linearTween);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit in
    // an int.
    EXPECT_EQ(byType(-2147483647 - 1), &Tweens::linearTween);

    auto notATween = [](float, float, float, float) { return 0.0f; };
    // An unknown function gives 0, the same answer as type 0's own function, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(Tweens::getTweenTypeForEasingFunction(notATween), 0);
    EXPECT_EQ(Tweens::getTweenTypeForEasingFunction(nullptr), 0);
}

TEST(Tweens, NamesPickFamilyAndDirectionPicksVariant)
{
    struct Case {
        char const* name;
        Tweens::EasingFunction negative;
        Tweens::EasingFunction positive;
    };
    Case const cases[] = {
        {"quadratic", Tweens::quadraticEaseIn, Tweens::quadraticEaseOut},
        {"cubic", Tweens::cubicEaseIn, Tweens::cubicEaseOut},
        {"quartic", Tweens::quarticEaseIn, Tweens::quarticEaseOut},
        {"quintic", Tweens::quinticEaseIn, Tweens::quinticEaseOut},
        {"dual quadratic", Tweens::quadraticEaseInOut, Tweens::quadraticEaseOutIn},
        {"dual cubic", Tweens::cubicEaseInOut, Tweens::cubicEaseOutIn},
        {"dual quartic", Tweens::quarticEaseInOut, Tweens::quarticEaseOutIn},
        {"dual quintic", Tweens::quinticEaseInOut, Tweens::quinticEaseOutIn},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Using -3 here shows that the sign of the direction decides, not the exact value -1.
        EXPECT_EQ(Tweens::getEasingFunctionForString(c.name, -3), c.negative);
        EXPECT_EQ(Tweens::getEasingFunctionForString(c.name, 0), &Tweens::linearTween);
        EXPECT_EQ(Tweens::getEasingFunctionForString(c.name, 1), c.positive);
    }
    // Names must match exactly: a capital letter, a doubled space or a missing space already leads
    // to the linear fallback, whatever the direction.
    for (char const* other : {"Cubic", "dual  cubic", "dualcubic", "", "linear"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(Tweens::getEasingFunctionForString(other, -1), &Tweens::linearTween);
        EXPECT_EQ(Tweens::getEasingFunctionForString(other, 1), &Tweens::linearTween);
    }
}
