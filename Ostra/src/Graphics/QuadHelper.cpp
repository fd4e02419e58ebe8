/*
 * Draws single quads immediately through the fixed-function GL pipeline, without batching. Both
 * public paths fill static client arrays and set the texture state, then share one routine that
 * places a unit quad with the modelview matrix. The colour and texture coordinate arrays are
 * overwritten by later calls, so they must be filled before the draw that reads them.
 */
#include "Ostra/Graphics/QuadHelper.h"

#include "Ostra/Graphics/GraphicsGL.h"

namespace Ostra {

// Centred on the origin, so position means the quad's middle and rotation turns about it. The
// order suits a triangle strip, and the other arrays must follow it corner by corner.
const Vector2 QuadHelper::mVerts[4] = {Vector2(-0.5f, -0.5f), Vector2(0.5f, -0.5f), Vector2(-0.5f, 0.5f),
                                       Vector2(0.5f, 0.5f)};

Vector2 QuadHelper::mCustomTexCoords[4] = {Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f),
                                           Vector2(1.0f, 0.0f)};

Color QuadHelper::mColors[4] = {Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(255, 255, 255, 255),
                                Color(255, 255, 255, 255)};

namespace {

void drawUnitQuad(Vector2 const& pos, float angle, Vector2 const& size)
{
    glVertexPointer(2, GL_FLOAT, sizeof(Vector2), QuadHelper::mVerts);
    GraphicsGL::enableVertexClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Color), QuadHelper::mColors);
    GraphicsGL::enableColorClientState();

    // GL applies the last transform first: scale, rotate, then move. Scaling after the rotation
    // would skew a quad that is not square. The angle is in degrees.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(pos.X, pos.Y, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glScalef(size.X, size.Y, 1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glPopMatrix();
}

void setColors(Color const& color)
{
    for (Color& c : QuadHelper::mColors) {
        c = color;
    }
}

}  // namespace

// The unnamed parameters have no effect. A rectangle at (0.25, 0.5) sized (0.25, 0.25) gives
// corner 0 (0.25, 0.75) and corner 3 (0.5, 0.5).
void QuadHelper::drawQuad(GLuint texture, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                          unsigned, unsigned, Color const& color, bool)
{
    float u = uvRect.upperLeft.X;
    float v = uvRect.upperLeft.Y;
    float w = uvRect.size.X;
    float t = uvRect.size.Y;
    mCustomTexCoords[0] = Vector2(u, v + t);
    mCustomTexCoords[1] = Vector2(u + w, v + t);
    mCustomTexCoords[2] = Vector2(u, v);
    mCustomTexCoords[3] = Vector2(u + w, v);
    setColors(color);

    GraphicsGL::setBlending(true);
    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::bindTexture(texture);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vector2), mCustomTexCoords);
    GraphicsGL::enableTextureClientState();
    drawUnitQuad(pos, angle, size);
}

void QuadHelper::drawQuad(GLuint texture, Vector2 const& pos, float angle, Vector2 const& size, Rect const& uvRect,
                          Color const& color)
{
    drawQuad(texture, pos, angle, size, uvRect, 0, 0, color, false);
}

void QuadHelper::drawQuadColored(Vector2 const& pos, float angle, Vector2 const& size, Color const& color)
{
    setColors(color);
    GraphicsGL::setBlending(true);
    GraphicsGL::setTextureEnabled(false);
    // An untextured quad has no coordinates of its own, so the array left by an earlier textured
    // draw is switched off.
    GraphicsGL::disableTextureClientState();
    drawUnitQuad(pos, angle, size);
}

}  // namespace Ostra
