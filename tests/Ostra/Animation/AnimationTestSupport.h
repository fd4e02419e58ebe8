// Curves for animation tests: straight lines through given keys.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/LinearCurve.h"

#include <initializer_list>
#include <utility>

namespace OstraTest {

// A linear curve through (position, value) keys, held constant outside them.
inline Ostra::SharedPtr<Ostra::Curve> lineCurve(std::initializer_list<std::pair<float, float>> keys)
{
    auto* curve = new Ostra::LinearCurve();
    for (auto const& key : keys) {
        curve->addCurveKey(Ostra::CurveKey(key.first, key.second));
    }
    curve->computeTangents();
    return Ostra::SharedPtr<Ostra::Curve>(curve);
}

// value = time over [0, length].
inline Ostra::SharedPtr<Ostra::Curve> rampCurve(float length) { return lineCurve({{0.0f, 0.0f}, {length, length}}); }

}  // namespace OstraTest
