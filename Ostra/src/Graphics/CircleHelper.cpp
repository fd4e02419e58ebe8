/*
 * Draws a filled pie slice from a unit-circle table of 32 triangles, which the GL matrix moves,
 * turns and scales into place. _buildSector refills the shared static arrays and returns how many
 * triangles to draw. Since each call overwrites those arrays, calls must not overlap.
 */
#include "Ostra/Graphics/CircleHelper.h"

#include "Ostra/Graphics/GraphicsGL.h"

#include <cmath>

namespace Ostra {

const float CircleHelper::mSegStep = 11.25f;
Vector2 CircleHelper::mVerts[96];
Color CircleHelper::mVertColors[96];

namespace {

const int kWedges = 32;

// Angle 0 is (0, 1) and 90 degrees is (-1, 0), so slices open counter-clockwise from the top when
// y points up.
Vector2 onCircle(float radians) { return Vector2(-std::sin(radians), std::cos(radians)); }

}  // namespace

void CircleHelper::_resetVerts(Color const& color)
{
    for (int i = 0; i < kWedges; ++i) {
        mVerts[3 * i] = Vector2(0.0f, 0.0f);
        mVerts[3 * i + 1] = onCircle(static_cast<float>(i) * 0.19634955f);
        mVerts[3 * i + 2] = onCircle(static_cast<float>(i + 1) * 0.19634955f);
    }
    for (Color& c : mVertColors) {
        c = color;
    }
}

int CircleHelper::_buildSector(float degrees, Color const& color)
{
    // Needed on each call, because the previous slice may have shortened one of the wedges.
    _resetVerts(color);
    // The table holds one turn: clamp so the wedge index stays inside it.
    if (!(degrees > 0.0f)) {
        // The negated test also catches NaN, which a <= 0 test would let through to the int
        // conversion.
        degrees = 0.0f;
    } else if (degrees > 360.0f) {
        degrees = 360.0f;
    }
    float wedges = degrees * 0.08888889f;
    int n = static_cast<int>(wedges);
    if (n > kWedges) {
        n = kWedges;  // 360 x 0.08888889 rounds a hair above 32
    }
    // Shortens the last wedge to the exact angle: 30 degrees is 2.667 wedges, so wedge 2 ends at
    // 22.5 + 7.5 = 30 and three triangles are drawn.
    if (n <= kWedges - 1) {
        float end = (static_cast<float>(n) * mSegStep + mSegStep * (wedges - static_cast<float>(n))) * 0.017453292f;
        mVerts[3 * n + 2] = onCircle(end);
        ++n;
    }
    return n;
}

void CircleHelper::drawFilledCircleSegment(Vector2 const& pos, float angle, float radius, float degrees,
                                           bool upright, Color const& color)
{
    int triangles = _buildSector(degrees, color);

    GraphicsGL::setBlending(true);
    GraphicsGL::setTextureEnabled(false);
    glVertexPointer(2, GL_FLOAT, sizeof(Vector2), mVerts);
    GraphicsGL::enableVertexClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Color), mVertColors);
    GraphicsGL::enableColorClientState();

    // Camera leaves the projection matrix selected, so the model matrix has to be chosen before
    // the push.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(pos.X, pos.Y, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    // A negative y scale mirrors the slice top to bottom, which also reverses its direction.
    glScalef(radius, upright ? radius : -radius, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3 * triangles);
    GraphicsGL::disableVertexClientState();
    GraphicsGL::disableColorClientState();
    glPopMatrix();
}

}  // namespace Ostra
