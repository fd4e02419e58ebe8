// The weighted choice that spouts and hot and cold emitters use to pick a
// target: each entry owns an inclusive range of percent values, and one draw
// of rand() % 100 takes the first entry whose range holds it.
#pragma once

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace Tarrow {

// Appends the range of an entry chosen with `probability`: w = whole part of
// probability x 100; the first entry gets [0, w - 1], each later one
// [h + 1, h + 1 + w] after the previous high end h. So the last of a list whose
// probabilities add up to 1 also takes what rounding leaves over, and a
// probability above 1 widens its range and shifts every later one.
// Only the conversion is guarded: a value that is not a number counts as 0,
// and one past a billion percent as a billion, so the int arithmetic stays defined.
inline void appendPercentRange(std::vector<std::pair<int, int>>& ranges, float probability)
{
    float const scaled = probability * 100.0f;  // in float, as the weights are written: 0.7 gives 70
    float const bounded = std::isnan(scaled) ? 0.0f : std::fmax(-1e9f, std::fmin(scaled, 1e9f));
    long long const width = static_cast<long long>(bounded);
    auto const toInt = [](long long v) { return int(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v)); };
    if (ranges.empty()) {
        ranges.emplace_back(0, toInt(width - 1));
    } else {
        long long const low = static_cast<long long>(ranges.back().second) + 1;
        ranges.emplace_back(toInt(low), toInt(low + width));
    }
}

// The first entry whose range holds `percent` (0..99), or -1 when none does.
inline int pickPercentRange(std::vector<std::pair<int, int>> const& ranges, int percent)
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first <= percent && percent <= ranges[i].second) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace Tarrow
