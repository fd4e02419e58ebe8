// Ostra::StripRuns — draws a triangle strip of joined shapes as runs that lie
// wholly inside the view and runs that reach out of it.
//
// Why: Mesa's software rasteriser decides once per draw call whether it must
// clip. One vertex outside the view sends every triangle of that draw down
// its clipping path, which works triangle by triangle and, at each of its
// small vertex flushes, walks every vertex of the draw again; a strip of a few
// thousand dots of which a handful cross the view's edge costs it more than a
// millisecond a frame. Drawn as separate calls, the runs inside take the fast
// path and only the shapes on the edge are clipped.
//
// The strip is cut only where the triangles lost at the cut have no area (two
// of their corners at one position, as the repeated vertices that join
// shapes give) and at an even distance from the strip's start, so every
// triangle that covers pixels is drawn, in the same order, with the same
// corners and the same turn: the pixels are the same as one draw's.
//
// Main thread (GL thread) only; the vertex arrays must be set up for the draw.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <GLES/gl.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace Ostra {

// Which points of the plane z = 0 the current projection and model-view keep.
class ViewVolume {
public:
    // Keeps nothing.
    ViewVolume();
    // From GL's current projection and model-view matrices.
    static ViewVolume current();
    // From a column-major matrix taking object coordinates to clip coordinates.
    explicit ViewVolume(float const (&clipFromObject)[16]);

    // Whether the point lies inside the clip volume (edges included).
    bool contains(Vector2 const& point) const
    {
        float const* m = mMatrix;
        float const x = m[0] * point.X + m[4] * point.Y + m[12];
        float const y = m[1] * point.X + m[5] * point.Y + m[13];
        float const z = m[2] * point.X + m[6] * point.Y + m[14];
        float const w = m[3] * point.X + m[7] * point.Y + m[15];
        // Written so that a NaN counts as outside.
        return -w <= x && x <= w && -w <= y && y <= w && -w <= z && z <= w;
    }

private:
    float mMatrix[16];
};

// Replaces `runs` with the draws, as (first, count) in the strip's own
// indices, that together draw `count` strip vertices whose positions (two
// floats) lie `stride` bytes apart from `positions`. A strip too short to be
// worth cutting, or wholly on one side of the view's edge, is the one draw
// (0, count).

void stripRunsByView(unsigned char const* positions, size_t stride, int count, ViewVolume const& view,
                     std::vector<std::pair<int, int>>& runs);

// Draws strips of the vertex arrays as they are set up, each as the runs
// above. It reads GL's matrices at the first strip long enough to cut after
// forgetView(), so they must stay as they are until the next forgetView().
class StripDrawer {
public:
    // The matrices may have changed since the last draw.
    void forgetView() { mViewRead = false; }
    // glDrawArrays(GL_TRIANGLE_STRIP, first, count) made as runs; `positions`
    // points at the position of vertex `first`.
    void draw(GLint first, GLsizei count, unsigned char const* positions, size_t stride);

private:
    bool mViewRead = false;
    ViewVolume mView;
    std::vector<std::pair<int, int>> mRuns;
};

}  // namespace Ostra
