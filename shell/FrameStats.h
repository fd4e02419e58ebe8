// Frame time statistics for `--stats`: the frame loop hands in how long each
// frame's update, draw and present took, and at exit the program prints their
// percentiles (p50, p95, max) in milliseconds, one line per phase.
//
// Phases (TarrowGameViewController::drawFrame): update is the pumps, the
// screens' update and the sound; draw is the clear and the screens' drawing
// (issuing GL commands); present is handing the frame over. In an offscreen
// run present waits for the rasteriser (glFinish), so with a software
// rasteriser most of a frame's pixel work shows there.
//
// Times are wall-clock and meant for reading, never for asserting. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace Shell {

// One frame's phases in milliseconds.
struct FrameTimes {
    double update = 0.0;
    double draw = 0.0;
    double present = 0.0;
    double total() const { return update + draw + present; }
};

// p50, p95 and max of a set of samples; all 0 for no samples.
struct Percentiles {
    double p50 = 0.0;
    double p95 = 0.0;
    double max = 0.0;
};

// The nearest-rank percentile: the smallest sample with at least `fraction`
// (0..1] of the samples at or below it. 0 for no samples.
double nearestRankPercentile(std::vector<double> samples, double fraction);

// p50, p95 and max of `samples`.
Percentiles percentilesOf(std::vector<double> const& samples);

// Milliseconds since the program started (strictly: since the shell's static
// data was made, just before main).
double millisecondsSinceStart();

class FrameStats {
public:
    void add(FrameTimes const& frame);
    size_t frames() const { return mUpdate.size(); }

    Percentiles update() const { return percentilesOf(mUpdate); }
    Percentiles draw() const { return percentilesOf(mDraw); }
    Percentiles present() const { return percentilesOf(mPresent); }
    Percentiles total() const { return percentilesOf(mTotal); }

    // The lines `--stats` prints, e.g.
    //   "stats frames 300"
    //   "stats update  p50 0.41 p95 0.62 max 3.10 ms" (and draw, present, total).
    std::string report() const;

private:
    std::vector<double> mUpdate, mDraw, mPresent, mTotal;
};

}  // namespace Shell
