// Ostra::CircleHelper — draws one filled circle sector (a pie slice) at once,
// outside any sprite batch; the spinner and timed-button widgets draw with it.
//
// The circle is 32 wedges of 11.25 degrees kept as separate triangles in static
// arrays; a sector uses the whole wedges it covers plus one wedge cut to the
// exact end angle, placed with the modelview matrix (pushed and popped) and
// drawn with one glDrawArrays. GL state changes only through GraphicsGL.
//
// Angles are DEGREES. The sector grows from the circle's top (0, 1) toward -x
// (counter-clockwise seen with y up). Sectors are 0 to 360 degrees: larger
// values draw the whole circle, negative ones (and NaN) the empty sector.
//
// All static; the arrays are rebuilt by every draw, so it is not reentrant.
// Main thread (GL thread) only. Nothing allocates.
#pragma once

#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

class CircleHelper {
public:
    // A filled sector of `degrees` at `pos`, turned by `angle` degrees, of
    // `radius`; `upright` false mirrors it vertically.
    static void drawFilledCircleSegment(Vector2 const& pos, float angle, float radius, float degrees, bool upright,
                                        Color const& color);

    // Rebuilds the 32 whole wedges in mVerts and sets every colour.
    static void _resetVerts(Color const& color);

    // The drawing's first step: _resetVerts, then the end vertex of the partial
    // wedge moved to the exact end angle. Returns the number of triangles to draw.
    static int _buildSector(float degrees, Color const& color);

    static const float mSegStep;   // 11.25 degrees per wedge
    static Vector2 mVerts[96];     // 32 wedges x 3 vertices: centre, start, end
    static Color mVertColors[96];

private:
    CircleHelper() = delete;
};

}  // namespace Ostra
