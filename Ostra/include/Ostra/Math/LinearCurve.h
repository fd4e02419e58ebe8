// Ostra::LinearCurve — straight lines between keys. Read from the "Curve" file
// layout with type "linear":
//
//   <Curve type="linear">
//     <PreLoop value="Constant"/><PostLoop value="Cycle"/>
//     <Keys><Key position="0" value="0"/><Key position="1" value="10"/></Keys>
//   </Curve>
//
// Tangents are derived from the keys (computeTangents) so that the Linear loop
// rule extends the end segments: each key's tangentIn holds the NEGATED slope of
// the segment before it (the first key: of the first segment), tangentOut the
// slope of the segment after it (the last key: of the last segment).
#pragma once

#include "Ostra/Math/Curve.h"

namespace Ostra {

class LinearCurve : public Curve {
public:
    LinearCurve() {}
    // Collection bodies; see Curve.
    explicit LinearCurve(CurveBinaryReader& in) : Curve(in) {}
    LinearCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                CompressionRecord const& valueRange)
        : Curve(in, flags, positionRange, valueRange)
    {
    }
    ~LinearCurve() override {}

    // `node` is the "Curve" root. Missing or unreadable numbers read as 0; keys
    // out of order are refused one by one (logged). Always true.
    bool loadFromXmlNode(_xmlNode* node) override;
    Kind getKind() const override { return Kind_Linear; }

    // Slopes into the tangents as described above; nothing with fewer than 2 keys.
    void computeTangents() override;

protected:
    float _evaluateCurve(float position, float offset) const override;
    // Position and value of a "Key" element; logs them when `log`.
    static CurveKey readPlainKey(_xmlNode* keyNode, bool log);
};

}  // namespace Ostra
