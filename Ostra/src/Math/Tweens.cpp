/*
 * Provides easing functions and the lookups that select them by number or by name. They share one
 * signature: t is the elapsed amount, b the start value, c the total change and d the duration.
 * Each gives b at t = 0 and b + c at t = d, up to rounding. None of them clamps t or checks d, so
 * the caller must pass a nonzero duration. The number lookups share one table, whose order is also
 * the meaning of the type numbers in written curves.
 */
#include "Ostra/Math/Tweens.h"

namespace Ostra {

namespace {

// The two-part families run over s in [0, 2], switching halves at s = 1.
inline float halves(float t, float d)
{
    return t / (d * 0.5f);
}

// Types 1..16 by type - 1.
Tweens::EasingFunction const kEasingTable[16] = {
    Tweens::quadraticEaseIn, Tweens::quadraticEaseOut, Tweens::quadraticEaseInOut, Tweens::quadraticEaseOutIn,
    Tweens::cubicEaseIn,     Tweens::cubicEaseOut,     Tweens::cubicEaseInOut,     Tweens::cubicEaseOutIn,
    Tweens::quarticEaseIn,   Tweens::quarticEaseOut,   Tweens::quarticEaseInOut,   Tweens::quarticEaseOutIn,
    Tweens::quinticEaseIn,   Tweens::quinticEaseOut,   Tweens::quinticEaseInOut,   Tweens::quinticEaseOutIn,
};

// Pairs a tween name with the function used for each sign of the direction.
struct NamedFamily {
    char const* name;
    Tweens::EasingFunction negative;
    Tweens::EasingFunction positive;
};

// Names must match exactly, including the "dual " prefix. In the plain families a negative
// direction eases in and a positive one eases out; in the dual ones they select in-out and out-in.
NamedFamily const kFamilies[] = {
    {"quadratic", Tweens::quadraticEaseIn, Tweens::quadraticEaseOut},
    {"cubic", Tweens::cubicEaseIn, Tweens::cubicEaseOut},
    {"quartic", Tweens::quarticEaseIn, Tweens::quarticEaseOut},
    {"quintic", Tweens::quinticEaseIn, Tweens::quinticEaseOut},
    {"dual quadratic", Tweens::quadraticEaseInOut, Tweens::quadraticEaseOutIn},
    {"dual cubic", Tweens::cubicEaseInOut, Tweens::cubicEaseOutIn},
    {"dual quartic", Tweens::quarticEaseInOut, Tweens::quarticEaseOutIn},
    {"dual quintic", Tweens::quinticEaseInOut, Tweens::quinticEaseOutIn},
};

}  // namespace

float Tweens::linearTween(float t, float b, float c, float d)
{
    return b + t * c / d;
}

float Tweens::quadraticEaseIn(float t, float b, float c, float d)
{
    float const u = t / d;
    return b + c * u * u;
}

// Starts fast and slows down: with b = 0, c = 10 and d = 4, t = 1 already gives 4.375.
float Tweens::quadraticEaseOut(float t, float b, float c, float d)
{
    float const u = t / d;
    return b + (2.0f - u) * c * u;
}

float Tweens::quadraticEaseInOut(float t, float b, float c, float d)
{
    float const s = halves(t, d);
    if (s < 1.0f) {
        return b + c * 0.5f * s * s;
    }
    // The second half mirrors the first, and both give b + c / 2 at s = 1. With b = 0, c = 10 and
    // d = 4, t = 3 makes s 1.5 and the result 8.75.
    return b - 0.5f * c * ((s - 1.0f) * (s - 3.0f) - 1.0f);
}

float Tweens::quadraticEaseOutIn(float t, float b, float c, float d)
{
    float const s = halves(t, d);
    if (s < 1.0f) {
        return b - 0.5f * c * s * (s - 2.0f);
    }
    // Restarts from zero at the midpoint, so the curve is flat there and speeds up again towards
    // the end.
    float const r = s - 1.0f;
    return b + 0.5f * c * (r * r + 1.0f);
}

float Tweens::cubicEaseIn(float t, float b, float c, float d)
{
    float const u = t / d;
    return b + c * u * u * u;
}

float Tweens::cubicEaseOut(float t, float b, float c, float d)
{
    // r runs from -1 to 0, so the cube climbs from -1 to 0 and adding 1 turns that into 0 to 1.
    float const r = t / d - 1.0f;
    return b + c * (r * r * r + 1.0f);
}

float Tweens::cubicEaseInOut(float t, float b, float c, float d)
{
    float const s = halves(t, d);
    if (s < 1.0f) {
        return b + 0.5f * c * s * s * s;
    }
    float const r = s - 2.0f;
    return b + 0.5f * c * (r * r * r + 2.0f);
}

float Tweens::cubicEaseOutIn(float t, float b, float c, float d)
{
    // A single cubic through the midpoint: no switch needed.
    float const r = halves(t, d) - 1.0f;
    return b + 0.5f * c * (r * r * r + 1.0f);
}

float Tweens::quarticEaseIn(float t, float b, float c, float d)
{
    float const u = t / d;
    return b + c * u * u * u * u;
}

float Tweens::quarticEaseOut(float t, float b, float c, float d)
{
    float const r = t / d - 1.0f;
    // The fourth power is positive on both sides of zero, hence the subtraction where the cubic
    // and quintic versions add.
    return b - c * (r * r * r * r - 1.0f);
}

float Tweens::quarticEaseInOut(float t, float b, float c, float d)
{
    float const s = halves(t, d);
    if (s < 1.0f) {
        return b + 0.5f * c * s * s * s * s;
    }
    // Shifted to end at 0: with b = 0 and c = 10, s = 1.5 gives r = -0.5 and a result of 9.6875.
    float const r = s - 2.0f;
    return b - 0.5f * c * (r * r * r * r - 2.0f);
}

float Tweens::quarticEaseOutIn(float t, float b, float c, float d)
{
    // An even power loses its sign, so each half needs its own expression.
    float const r = halves(t, d) - 1.0f;
    float const r4 = r * r * r * r;
    if (r < 0.0f) {
        return b + 0.5f * c * (1.0f - r4);
    }
    return b + 0.5f * c * (1.0f + r4);
}

float Tweens::quinticEaseIn(float t, float b, float c, float d)
{
    float const u = t / d;
    return b + c * u * u * u * u * u;
}

float Tweens::quinticEaseOut(float t, float b, float c, float d)
{
    float const r = t / d - 1.0f;
    return b + c * (r * r * r * r * r + 1.0f);
}

float Tweens::quinticEaseInOut(float t, float b, float c, float d)
{
    float const s = halves(t, d);
    if (s < 1.0f) {
        return b + 0.5f * c * s * s * s * s * s;
    }
    float const r = s - 2.0f;
    return b + 0.5f * c * (r * r * r * r * r + 2.0f);
}

float Tweens::quinticEaseOutIn(float t, float b, float c, float d)
{
    // r runs from -1 to 1 and the odd power keeps its sign, so one expression covers both halves.
    float const r = halves(t, d) - 1.0f;
    return b + 0.5f * c * (r * r * r * r * r + 1.0f);
}

Tweens::EasingFunction Tweens::getEasingFunctionForTweenType(Type type)
{
    int const n = static_cast<int>(type);
    if (n < 1 || n > 16) {
        return linearTween;
    }
    return kEasingTable[n - 1];
}

// Inverse of the table lookup by linear search. Returns 0 for linearTween and for any function not
// in the table, and the type lookup turns 0 back into linearTween.
int Tweens::getTweenTypeForEasingFunction(EasingFunction function)
{
    for (int i = 0; i < 16; ++i) {
        if (kEasingTable[i] == function) {
            return i + 1;
        }
    }
    return 0;
}

Tweens::EasingFunction Tweens::getEasingFunctionForString(std::string const& name, int direction)
{
    for (NamedFamily const& family : kFamilies) {
        if (name == family.name) {
            if (direction < 0) {
                return family.negative;
            }
            // A direction of 0 gives linear even for a known name: "cubic" yields cubicEaseIn for
            // -1, cubicEaseOut for 1 and linearTween for 0.
            return direction > 0 ? family.positive : linearTween;
        }
    }
    return linearTween;
}

}  // namespace Ostra
