/*
 * Checks the frame time statistics: nearest-rank percentiles on plain lists of numbers, then
 * FrameStats, which collects update, draw and present times frame by frame and prints them as a
 * report.
 */
#include "FrameStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Shell::FrameStats;
using Shell::FrameTimes;
using Shell::nearestRankPercentile;
using Shell::percentilesOf;

// The rank is the fraction times the number of samples, rounded up and kept between 1 and that
// number. For 0.95, ten samples give 9.5 and so the 10th, twenty give the 19th. The result is
// always one of the samples, never a value between two, and an empty set gives 0.
TEST(FrameStatsTest, NearestRankPercentilesOfKnownSets)
{
    struct Case {
        char const* what;
        std::vector<double> samples;
        double fraction;
        double expected;
    };
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(double(i));  // unsorted on purpose
    }
    Case const cases[] = {
        {"no samples", {}, 0.5, 0.0},
        {"one sample is every percentile", {7.0}, 0.95, 7.0},
        {"median of an odd set", {5.0, 1.0, 3.0}, 0.5, 3.0},
        {"median of an even set is the lower middle", {4.0, 1.0, 3.0, 2.0}, 0.5, 2.0},
        {"p95 of 1..100", hundred, 0.95, 95.0},
        {"p50 of 1..100", hundred, 0.50, 50.0},
        {"p95 of twenty: the 19th", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.95, 19.0},
        {"p95 of ten rounds up to the largest", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.95, 10.0},
        {"fraction 0 is the smallest", {3.0, 2.0, 9.0}, 0.0, 2.0},
        {"fraction above 1 is the largest", {3.0, 2.0, 9.0}, 1.5, 9.0},
        {"ties", {2.0, 2.0, 2.0, 8.0}, 0.5, 2.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(nearestRankPercentile(c.samples, c.fraction), c.expected);
    }
}

// Of 100 sorted samples, p50 is the 50th and p95 the 95th, both 4.0; the single slow frame is the
// 100th and shows only in the maximum.
TEST(FrameStatsTest, OneSlowFrameMovesTheMaxButNotTheMedian)
{
    std::vector<double> frames(99, 4.0);
    frames.push_back(250.0);
    Shell::Percentiles const p = percentilesOf(frames);
    EXPECT_DOUBLE_EQ(p.p50, 4.0);
    EXPECT_DOUBLE_EQ(p.p95, 4.0);
    EXPECT_DOUBLE_EQ(p.max, 250.0);
}

TEST(FrameStatsTest, PhasesAreKeptApartAndTotalledPerFrame)
{
    FrameStats stats;
    EXPECT_EQ(stats.frames(), 0u);
    EXPECT_DOUBLE_EQ(stats.total().max, 0.0);
    // The slowest update and the slowest present fall in different frames:
    // the total's max is the slowest whole frame, not the sum of the maxima.
    stats.add(FrameTimes{9.0, 1.0, 2.0});
    stats.add(FrameTimes{1.0, 1.0, 10.0});
    stats.add(FrameTimes{1.0, 3.0, 2.0});
    EXPECT_EQ(stats.frames(), 3u);
    EXPECT_DOUBLE_EQ(stats.update().max, 9.0);
    EXPECT_DOUBLE_EQ(stats.update().p50, 1.0);
    EXPECT_DOUBLE_EQ(stats.draw().max, 3.0);
    EXPECT_DOUBLE_EQ(stats.present().p50, 2.0);
    // The frames add up to 12, 12 and 6, so both the largest and the middle total are 12, while
    // the three phase maxima would add up to 22.
    EXPECT_DOUBLE_EQ(stats.total().max, 12.0);
    EXPECT_DOUBLE_EQ(stats.total().p50, 12.0);

    std::string const report = stats.report();
    EXPECT_NE(report.find("stats frames 3\n"), std::string::npos) << report;
    // With three samples p95 is rank 2.85 rounded up to 3, so it equals the maximum. The padding
    // after the phase name is part of the expected text.
    EXPECT_NE(report.find("stats update  p50 1.00 p95 9.00 max 9.00 ms\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stats present p50 2.00 p95 10.00 max 10.00 ms\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stats total   p50 12.00 p95 12.00 max 12.00 ms\n"), std::string::npos) << report;
}

}  // namespace
