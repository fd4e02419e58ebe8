// Ostra::BezierCurve — a cubic Bézier segment between keys, shaped by a left and
// a right handle per key. Read from the "Curve" file layout with type "bezier":
//
//   <Key position="0" value="0" handle_left="-0.3 0" handle_right="0.3 0"/>
//
// A key keeps its left handle in tangentIn/tangentOut and the bit patterns of its
// right handle's x and y in continuity/extra (see rightHandle()). The segment's
// value is the y of the Bézier point at the segment FRACTION t; the handles' x
// coordinates shape nothing (t is not solved from x).
//
// In compressed collections with 8-bit or 16-bit codes and full keys, a Bézier
// body holds six codes per key: position (position range), then value and the
// handles' left x, left y, right x, right y (all on the value range, which
// getMinMaxNonTimeValue covers). Its writer, size query and reader agree on that.
#pragma once

#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

class BezierCurve : public Curve {
public:
    BezierCurve() {}
    // Collection bodies; see Curve and the note above.
    explicit BezierCurve(CurveBinaryReader& in) : Curve(in) {}
    BezierCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                CompressionRecord const& valueRange);
    ~BezierCurve() override {}

    // `node` is the "Curve" root. Missing or unreadable numbers read as 0; keys
    // out of order are refused one by one (logged). Always true.
    bool loadFromXmlNode(_xmlNode* node) override;
    Kind getKind() const override { return Kind_Bezier; }

    // The first key's value, then value and all four handle coordinates of every
    // further key (each such key logged at debug level).
    CompressionRecord getMinMaxNonTimeValue() const override;
    unsigned getWriteSize(unsigned flags) const override;
    unsigned writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                           CompressionRecord const& valueRange) const override;
    using Curve::writeToBuffer;

    // A key with both handles set.
    static CurveKey makeKey(float position, float value, Vector2 handleLeft, Vector2 handleRight);
    static Vector2 rightHandle(CurveKey const& key);

    // The y of the Bézier point at t from A (A's right handle) to B (B's left handle).
    static float BezierInterp(CurveKey const& from, CurveKey const& to, float t);

protected:
    float _evaluateCurve(float position, float offset) const override;
};

}  // namespace Ostra
