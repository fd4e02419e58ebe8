// Ostra::HermiteCurve — cubic Hermite segments with explicit tangents and a
// per-key step flag. Read from the "XnaContent" curve file layout:
//
//   <XnaContent><Asset Type="Framework:Curve">
//     <PreLoop>Constant</PreLoop><PostLoop>Cycle</PostLoop>
//     <Keys>0 0 0 0 Smooth 1 1 0 0 Step</Keys>
//   </Asset></XnaContent>
//
// Keys are groups of five words: position, value, tangentIn, tangentOut and a
// continuity word ("Step", anything else smooth). Tangents are taken as written.
#pragma once

#include "Ostra/Math/Curve.h"

namespace Ostra {

class HermiteCurve : public Curve {
public:
    HermiteCurve() {}
    // Collection bodies; see Curve.
    explicit HermiteCurve(CurveBinaryReader& in) : Curve(in) {}
    HermiteCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                 CompressionRecord const& valueRange)
        : Curve(in, flags, positionRange, valueRange)
    {
    }
    ~HermiteCurve() override {}

    // `node` is the "XnaContent" root. False (logged) when its first "Asset" lacks
    // the "Type" attribute or is not "Framework:Curve"; without an "Asset" the
    // curve stays empty. Words that do not parse read as 0; an unfinished last
    // group of five is ignored (logged).
    bool loadFromXmlNode(_xmlNode* node) override;
    Kind getKind() const override { return Kind_Hermite; }

    // The value at fraction t between two keys: A's value while A is a step key
    // (B's from t = 1), else the cubic Hermite blend of values and tangents.
    static float Hermite(CurveKey const& from, CurveKey const& to, float t);

protected:
    float _evaluateCurve(float position, float offset) const override;
};

}  // namespace Ostra
