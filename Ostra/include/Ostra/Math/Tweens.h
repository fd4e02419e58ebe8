// Ostra::Tweens — seventeen stateless easing functions and the lookups between
// them, their type numbers (stored in binary curve collections) and their names
// (written in curve files).
//
// Every function has the signature f(t, b, c, d): t is the time since the start
// of the tween, b the value at the start, c the total change and d the duration.
// Each gives b at t = 0 and b + c at t = d. d = 0 divides by zero (the result is
// infinite or not a number); callers keep durations positive. Functions are
// identified by their addresses. Pure functions: any thread.
#pragma once

#include <string>

namespace Ostra {

class Tweens {
public:
    typedef float (*EasingFunction)(float t, float b, float c, float d);

    // The number of each function, as stored in binary curve collections.
    enum Type : int {
        Linear = 0,
        QuadraticEaseIn = 1,
        QuadraticEaseOut = 2,
        QuadraticEaseInOut = 3,
        QuadraticEaseOutIn = 4,
        CubicEaseIn = 5,
        CubicEaseOut = 6,
        CubicEaseInOut = 7,
        CubicEaseOutIn = 8,
        QuarticEaseIn = 9,
        QuarticEaseOut = 10,
        QuarticEaseInOut = 11,
        QuarticEaseOutIn = 12,
        QuinticEaseIn = 13,
        QuinticEaseOut = 14,
        QuinticEaseInOut = 15,
        QuinticEaseOutIn = 16,
    };

    // "In" starts slowly, "Out" ends slowly, "InOut" is slow at both ends and
    // "OutIn" is fast at both ends and slow in the middle, where it passes b + c/2.
    // The two-part forms switch to their second half at exactly half the duration.
    static float linearTween(float t, float b, float c, float d);
    static float quadraticEaseIn(float t, float b, float c, float d);
    static float quadraticEaseOut(float t, float b, float c, float d);
    static float quadraticEaseInOut(float t, float b, float c, float d);
    static float quadraticEaseOutIn(float t, float b, float c, float d);
    static float cubicEaseIn(float t, float b, float c, float d);
    static float cubicEaseOut(float t, float b, float c, float d);
    static float cubicEaseInOut(float t, float b, float c, float d);
    static float cubicEaseOutIn(float t, float b, float c, float d);
    static float quarticEaseIn(float t, float b, float c, float d);
    static float quarticEaseOut(float t, float b, float c, float d);
    static float quarticEaseInOut(float t, float b, float c, float d);
    static float quarticEaseOutIn(float t, float b, float c, float d);
    static float quinticEaseIn(float t, float b, float c, float d);
    static float quinticEaseOut(float t, float b, float c, float d);
    static float quinticEaseInOut(float t, float b, float c, float d);
    static float quinticEaseOutIn(float t, float b, float c, float d);

    // The function of a type number; linearTween for 0 and for anything outside 1..16.
    static EasingFunction getEasingFunctionForTweenType(Type type);
    // The type number of one of the seventeen functions; 0 for any other pointer.
    static int getTweenTypeForEasingFunction(EasingFunction function);
    // For curve files: `name` picks a family ("quadratic", "cubic", "quartic",
    // "quintic", or one of them after "dual "), the sign of `direction` the variant:
    // negative In (dual: InOut), positive Out (dual: OutIn), zero linear. Names
    // are compared exactly; any other name gives linearTween.
    static EasingFunction getEasingFunctionForString(std::string const& name, int direction);
};

}  // namespace Ostra
