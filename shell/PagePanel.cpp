/*
 * Draws a page frame over a dimmed view: a panel with a body, a header with a title, and a close
 * button, all in plain coloured triangles from OpenGL ES fixed-function calls, with no texture.
 * The constructor settles the rectangles once from the view size; draw() only reads them. While it
 * runs, a ViewPointsProjection makes one unit equal one view point. Each part is gathered in a
 * Shapes batch and flushed in its colour, back to front, so the order of the calls decides what
 * covers what. Text takes the same path, each lit cell of the built-in font becoming a small
 * rectangle.
 */
#include "PagePanel.h"

#include "Ostra/Graphics/GraphicsGL.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Shell {

namespace {

// One glyph: seven rows of five cells, top row first, bit 4 the left cell.
struct Glyph {
    char character;
    uint8_t rows[7];
};

// Letters are stored in upper case only. glyphFor folds its argument to upper case before
// comparing, so an entry for a lower-case letter would never be found.
Glyph const kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
};

Glyph const* glyphFor(char c)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    char const upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (Glyph const& glyph : kGlyphs) {
        if (glyph.character == upper) {
            return &glyph;
        }
    }
    return nullptr;  // drawn as a space
}

// A glyph is five cells and one cell of spacing wide.
int const kAdvanceCells = 6;

struct Colour {
    float r, g, b, a;
};

// The program's warm interface palette over slate.
Colour const kDimmer{0.0f, 0.0f, 0.0f, 0.55f};
Colour const kPanel{0.29f, 0.33f, 0.38f, 1.0f};
Colour const kBody{0.20f, 0.23f, 0.27f, 1.0f};
Colour const kHeader{0.85f, 0.55f, 0.25f, 1.0f};
Colour const kHeaderShade{0.66f, 0.40f, 0.17f, 1.0f};
Colour const kButton{0.55f, 0.27f, 0.12f, 1.0f};
Colour const kInk{1.0f, 0.96f, 0.86f, 1.0f};

// Triangles of one colour, two per rectangle.
class Shapes {
public:
    void rect(float x, float y, float w, float h)
    {
        // Two triangles share the diagonal from top right to bottom left: six x, y pairs, hence
        // the 12 floats appended.
        float const quad[] = {x, y, x + w, y, x, y + h, x + w, y, x + w, y + h, x, y + h};
        mVertices.insert(mVertices.end(), quad, quad + 12);
    }
    // A bar of thickness `t` from (x0, y0) to (x1, y1).
    void bar(float x0, float y0, float x1, float y1, float t)
    {
        float const dx = x1 - x0, dy = y1 - y0;
        // The lower bound keeps the divisions below from dividing by zero when both ends coincide.
        float const length = std::max(1e-3f, std::sqrt(dx * dx + dy * dy));
        // (nx, ny) is the bar's normal scaled to half the thickness, so the bar is centred on its
        // line. From (0, 0) to (10, 0) with t = 4 it is (0, 2), and the bar covers y from -2 to 2.
        float const nx = -dy / length * t * 0.5f, ny = dx / length * t * 0.5f;
        float const quad[] = {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x0 - nx, y0 - ny,
                              x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny};
        mVertices.insert(mVertices.end(), quad, quad + 12);
    }
    // Flushes everything gathered since the last call in one colour, then empties the batch so the
    // same object serves the next colour. With nothing gathered it makes no GL call.
    void draw(Colour const& colour)
    {
        if (mVertices.empty()) {
            return;
        }
        glColor4f(colour.r, colour.g, colour.b, colour.a);
        glVertexPointer(2, GL_FLOAT, 0, mVertices.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(mVertices.size() / 2));
        // Cleared only after glDrawArrays, which reads the vertices straight from this vector.
        mVertices.clear();
    }

private:
    std::vector<float> mVertices;
};

// `text` with cells of `cell` points, its top-left corner at (x, y).
void addText(Shapes& shapes, std::string const& text, float x, float y, float cell)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        Glyph const* glyph = glyphFor(text[i]);
        if (glyph == nullptr) {
            continue;
        }
        // The position comes from the index, so a character without a glyph still takes up its six
        // cells. Indexing is by byte: a multi-byte UTF-8 character leaves one blank per byte.
        float const left = x + float(i * kAdvanceCells) * cell;
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                // Column 0 tests bit 0x10 and column 4 tests bit 0x01, so the cells run from left
                // to right.
                if (glyph->rows[row] & (0x10 >> column)) {
                    shapes.rect(left + float(column) * cell, y + float(row) * cell, cell, cell);
                }
            }
        }
    }
}

}  // namespace

PagePanel::PagePanel(float viewWidth, float viewHeight) : mViewWidth(viewWidth), mViewHeight(viewHeight)
{
    float const margin = std::max(8.0f, viewWidth * 0.04f);
    // Three margins stay free above the panel and one on the other sides. A 320 by 480 view has a
    // margin of 12.8, so the panel runs from y = 38.4 to 467.2.
    mPanel = PanelRect{margin, margin * 3.0f, viewWidth - 2.0f * margin, viewHeight - 4.0f * margin};
    float const headerHeight = 44.0f;
    mHeader = PanelRect{mPanel.x, mPanel.y, mPanel.width, headerHeight};
    // A finger-sized button, flush with the header's right end.
    mClose = PanelRect{mPanel.x + mPanel.width - 40.0f, mPanel.y + 4.0f, 36.0f, 36.0f};
}

// Saves both matrices for the object's lifetime. Push and pop act on the stack of the current
// matrix mode, so the mode is chosen before each.
ViewPointsProjection::ViewPointsProjection(float viewWidth, float viewHeight)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is viewHeight and top is 0, which puts the origin at the top left with y growing
    // downwards, as the panel's rectangles expect.
    glOrthof(0.0f, viewWidth, viewHeight, 0.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

ViewPointsProjection::~ViewPointsProjection()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void PagePanel::draw(std::string const& title) const
{
    // Must stay a named local: its destructor restores the matrices when draw() ends, after the
    // last triangles.
    ViewPointsProjection const projection(mViewWidth, mViewHeight);
    Ostra::GraphicsGL::setActiveTexture(1);
    Ostra::GraphicsGL::setTextureEnabled(false);
    // Unit 0 comes second so that it is left as the active unit.
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(false);
    // The dimmer needs blending: its alpha of 0.55 lets 45 percent of the scene show through.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::GraphicsGL::enableVertexClientState();
    Ostra::GraphicsGL::disableTextureClientState();
    // With the colour array off, the glColor4f in Shapes::draw colours the vertices.
    Ostra::GraphicsGL::disableColorClientState();

    Shapes shapes;
    shapes.rect(0.0f, 0.0f, mViewWidth, mViewHeight);
    shapes.draw(kDimmer);
    shapes.rect(mPanel.x, mPanel.y, mPanel.width, mPanel.height);
    shapes.draw(kPanel);
    float const inset = 6.0f;
    // Leaves a six-point frame of the panel colour around the body, including below the header.
    shapes.rect(mPanel.x + inset, mHeader.y + mHeader.height + inset, mPanel.width - 2.0f * inset,
                mPanel.height - mHeader.height - 2.0f * inset);
    shapes.draw(kBody);
    shapes.rect(mHeader.x, mHeader.y, mHeader.width, mHeader.height);
    shapes.draw(kHeader);
    shapes.rect(mHeader.x, mHeader.y + mHeader.height - 4.0f, mHeader.width, 4.0f);
    shapes.draw(kHeaderShade);
    shapes.rect(mClose.x, mClose.y, mClose.width, mClose.height);
    shapes.draw(kButton);

    // The title: three-point cells while it fits, then two, then cut.
    float const left = mHeader.x + 12.0f;
    // Width from the title's start to eight points before the close button; 234.4 in a view 320
    // points wide.
    float const room = mClose.x - 8.0f - left;
    float cell = 3.0f;
    std::string shown = title;
    // A character takes 18 points at cell 3 and 12 at cell 2. With 234.4 points of room, 13
    // characters (234) stay large, while 14 (252) go to the small size.
    if (float(shown.size() * kAdvanceCells) * cell > room) {
        cell = 2.0f;
    }
    // Clamped at zero because converting a negative float to an unsigned type is undefined. At
    // cell 2 the same room gives 19 characters.
    std::size_t const fits = std::size_t(std::max(0.0f, room / (float(kAdvanceCells) * cell)));
    if (shown.size() > fits) {
        // The two dots count towards the limit, so a 20-character title keeps its first 17. With
        // room for two characters or fewer, nothing is shown.
        shown = fits > 2 ? shown.substr(0, fits - 2) + ".." : std::string();
    }
    // Centres the seven-cell height in the header above its four-point shade strip.
    addText(shapes, shown, left, mHeader.y + (mHeader.height - 4.0f - 7.0f * cell) * 0.5f, cell);
    // The close cross.
    float const pad = 10.0f;
    shapes.bar(mClose.x + pad, mClose.y + pad, mClose.x + mClose.width - pad, mClose.y + mClose.height - pad, 4.0f);
    shapes.bar(mClose.x + mClose.width - pad, mClose.y + pad, mClose.x + pad, mClose.y + mClose.height - pad, 4.0f);
    // Title and cross go out together in the ink colour.
    shapes.draw(kInk);

    // The current colour outlives this call, so it is set back to white; otherwise later drawing
    // that sets no colour of its own would take on the ink tint.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace Shell
