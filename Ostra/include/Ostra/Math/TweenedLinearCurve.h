// Ostra::TweenedLinearCurve — each segment follows an easing function (Tweens),
// chosen per key: the function of the segment that starts at that key. Read
// from the "Curve" file layout with type "tweenedlinear":
//
//   <Key position="0" value="0" tween="quadratic" tweenValue="-1"/>
//
// "tween" names the family and the sign of "tweenValue" (read as a float and
// truncated toward zero) the variant; see Tweens::getEasingFunctionForString.
// A key without "tween" eases linearly.
//
// The CycleOffset shift is added like in the other kinds. Tangents are derived
// as in LinearCurve, so the Linear loop rule extends the end segments' slopes.
#pragma once

#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/Tweens.h"

namespace Ostra {

class TweenedLinearCurve : public LinearCurve {
public:
    // One per key: the change to the next key's value and the time to it. The
    // last key's entry is {0, 1}.
    struct KeyToKeyDuration {
        float change;
        float duration;
    };

    TweenedLinearCurve() {}
    // Uncompressed collection body (newer layout): the curve body, a duration
    // count (not used), one KeyToKeyDuration and then one type byte per key.
    explicit TweenedLinearCurve(CurveBinaryReader& in);
    // Uncompressed body of the older layout: the curve body, one KeyToKeyDuration
    // per key, then one 32-bit type per key. The flag only tells the layouts apart.
    TweenedLinearCurve(CurveBinaryReader& in, bool olderLayout);
    // Compressed body followed by one type byte per key; durations are derived.
    TweenedLinearCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                       CompressionRecord const& valueRange);
    ~TweenedLinearCurve() override {}

    // See LinearCurve; also reads "tween" and "tweenValue". Always true.
    bool loadFromXmlNode(_xmlNode* node) override;
    Kind getKind() const override { return Kind_TweenedLinear; }

    // Appends a key (refused like Curve::addCurveKey) whose segment eases with
    // `easing`, then derives durations and tangents again.
    bool addCurveKey(CurveKey key, Tweens::EasingFunction easing);

    // Adds to Curve's sizes: for flags 0, 4 + 8 per key; for any other flags, 1 per key
    // (flags naming no layout give no body, only the type bytes).
    unsigned getWriteSize(unsigned flags) const override;
    unsigned writeToBuffer(char* buffer) const override;
    unsigned writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                           CompressionRecord const& valueRange) const override;

    // The easing of the segment starting at key `index` (linearTween for a key
    // that has none recorded).
    Tweens::EasingFunction getEasing(unsigned index) const;
    // The duration entry of key `index` (derived from the keys when none is recorded).
    KeyToKeyDuration getDuration(unsigned index) const;

protected:
    float _evaluateCurve(float position, float offset) const override;
    // Durations from the keys: one entry per key, the last {0, 1}.
    void _computeDurations();

private:
    // Reads one type per key (a byte, or 32 bits in the older layout).
    void _readTypes(CurveBinaryReader& in, unsigned bytesPerType);
    void _readDurations(CurveBinaryReader& in);
    void _writeTypes(char*& out) const;
    // Drops everything after a failed read.
    void _clearAfterFailure(CurveBinaryReader& in);

    DynamicArray<KeyToKeyDuration> mDurations;
    DynamicArray<Tweens::EasingFunction> mEasing;
};

}  // namespace Ostra
