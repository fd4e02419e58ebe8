/*
 * Keeps one series of samples per phase, plus one for the frame total, and turns them into text
 * only when report() runs. add() appends to all four together, so index i is the same frame in
 * each. Percentiles are ranked on a copy, which leaves the stored series in frame order.
 */
#include "FrameStats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Shell {

namespace {
std::chrono::steady_clock::time_point const sProgramStart = std::chrono::steady_clock::now();
}  // namespace

double millisecondsSinceStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sProgramStart).count();
}

double nearestRankPercentile(std::vector<double> samples, double fraction)
{
    if (samples.empty()) {
        return 0.0;
    }
    // Rank ceil(f * n), 1-based, kept inside 1..n; nth_element finds it
    // without sorting the rest.
    double const wanted = std::ceil(std::min(std::max(fraction, 0.0), 1.0) * double(samples.size()));
    // With 10 samples, 0.50 gives rank 5 (index 4) and 0.95 gives ceil(9.5) = rank 10, the
    // largest. A fraction of 0 would give rank 0, so it is raised to 1.
    size_t const rank = std::max<size_t>(1, size_t(wanted));
    auto const at = samples.begin() + std::ptrdiff_t(std::min(rank, samples.size()) - 1);
    std::nth_element(samples.begin(), at, samples.end());
    return *at;
}

Percentiles percentilesOf(std::vector<double> const& samples)
{
    Percentiles out;
    out.p50 = nearestRankPercentile(samples, 0.50);
    out.p95 = nearestRankPercentile(samples, 0.95);
    out.max = samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end());
    return out;
}

void FrameStats::add(FrameTimes const& frame)
{
    mUpdate.push_back(frame.update);
    mDraw.push_back(frame.draw);
    mPresent.push_back(frame.present);
    // Totals are kept per frame because the percentiles of the phases do not add up to those of
    // their sum: the slowest update and the slowest draw may fall in different frames.
    mTotal.push_back(frame.total());
}

std::string FrameStats::report() const
{
    std::string out = "stats frames " + std::to_string(frames()) + "\n";
    auto line = [&out](char const* phase, Percentiles const& p) {
        char text[128];
        std::snprintf(text, sizeof text, "stats %-7s p50 %.2f p95 %.2f max %.2f ms\n", phase, p.p50, p.p95, p.max);
        out += text;
    };
    line("update", update());
    line("draw", draw());
    line("present", present());
    line("total", total());
    return out;
}

}  // namespace Shell
