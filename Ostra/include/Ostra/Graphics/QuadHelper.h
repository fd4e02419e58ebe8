// Ostra::QuadHelper — draws one quad at once, outside any sprite batch.
//
// The unit quad lives in static arrays and is placed with the modelview matrix
// (translate, rotate, scale; pushed and popped around the draw), then drawn with
// one glDrawArrays. Because it draws at once, whatever a sprite batch has
// collected but not flushed ends up on top. GL state changes only through
// GraphicsGL and is left as set; blending is switched on with the recorded
// blend function.
//
// Angles are DEGREES here (the sprite batch takes radians). The texture row at
// uv.y + uv.h lies at y = -0.5 of the unit quad, so a texture shows upright
// under the y-up camera projection and upside down under the y-down screen one.
//
// All static; the arrays are rewritten by every draw, so it is not reentrant.
// Main thread (GL thread) only. Nothing allocates; arguments are not validated.
#pragma once

#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <GLES/gl.h>

namespace Ostra {

class QuadHelper {
public:
    // A textured quad centred at `pos`, turned by `angle` degrees, of `size`,
    // showing `uvRect` of the GL texture `texture`, tinted by `color`. The two
    // unsigned arguments and the bool are not used.
    static void drawQuad(GLuint texture, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                         unsigned, unsigned, Color const& color, bool);
    // The same.
    static void drawQuad(GLuint texture, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                         Color const& color);
    // An untextured quad.
    static void drawQuadColored(Vector2 const& pos, float angle, Vector2 const& size, Color const& color);

    // The unit quad as a strip: (-0.5, -0.5), (0.5, -0.5), (-0.5, 0.5), (0.5, 0.5).
    static const Vector2 mVerts[4];
    // Texture coordinates of the last textured draw; (0, 1), (1, 1), (0, 0), (1, 0) at first.
    static Vector2 mCustomTexCoords[4];
    // Colours of the last draw; white at first.
    static Color mColors[4];

private:
    QuadHelper() = delete;
};

}  // namespace Ostra
