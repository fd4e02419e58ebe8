// SpriteBatch: how draws become records and vertices, and what a flush puts on
// an offscreen screen (pixels compared with a small tolerance).
#include "Ostra/Graphics/SpriteBatch.h"

#include "GLTestFixture.h"
#include "Ostra/Graphics/Textures/Texture2D.h"
#include "Ostra/Text/BitmapFont.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Glyphs on a 32 x 16 white page: 'A' and 'B' 8 x 8 with offset (1, 2) and
// advance 10; 'W' 10 x 8 with offset 0 and advance 10. Line height 12, base 9.
const char* const kFont = R"(<font><info face="test"/>
  <common lineHeight="12" base="9" scaleW="32" scaleH="16" pages="1"/>
  <pages><page id="0" file="test_0.png"/></pages>
  <chars>
    <char id="65" x="0" y="0" width="8" height="8" xoffset="1" yoffset="2" xadvance="10" page="0"/>
    <char id="66" x="8" y="0" width="8" height="8" xoffset="1" yoffset="2" xadvance="10" page="0"/>
    <char id="87" x="16" y="0" width="10" height="8" xoffset="0" yoffset="0" xadvance="10" page="0"/>
    <char id="32" xadvance="4"/>
  </chars></font>)";

class SpriteBatchTest : public GLDrawingTest {
protected:
    // The records of one layer (empty when the layer does not exist).
    std::vector<SpriteBatch::DrawAction*> layer(int key)
    {
        auto it = mBatch.getLayers().find(key);
        return it == mBatch.getLayers().end() ? std::vector<SpriteBatch::DrawAction*>() : it->second;
    }

    std::vector<int> layerKeys()
    {
        std::vector<int> keys;
        for (auto const& entry : mBatch.getLayers()) {
            keys.push_back(entry.first);
        }
        return keys;
    }

    BitmapFont* loadTestFont()
    {
        writePng("Fonts/test_0.png", 32, 16, std::vector<Color>(32 * 16, kWhite));
        mDir.write("Fonts/test.xml", kFont);
        FontManager::getInstancePtr()->addFont("test", "/Fonts/test.xml");
        return FontManager::getInstancePtr()->getFont("test");
    }

    SpriteBatch mBatch;
};

TEST_F(SpriteBatchTest, TexturedQuadShowsTheTextureUprightOnScreen)
{
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    writePng("T/quads.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
    SharedPtr<Texture> tex = texture("/T/quads.png");
    ASSERT_TRUE(tex->isLoaded());

    mBatch.start();
    mBatch.drawQuad(tex, Vector2(32, 32), 0.0f, Vector2(32, 32), kWhite, VCBM_MODULATE);
    mBatch.flush();
    drawn();

    // Away from the middle, where linear filtering mixes the texels.
    EXPECT_TRUE(near(pixel(20, 20), kRed));
    EXPECT_TRUE(near(pixel(44, 20), kGreen));
    EXPECT_TRUE(near(pixel(20, 44), kBlue));
    EXPECT_TRUE(near(pixel(44, 44), kWhite));
    EXPECT_TRUE(near(pixel(4, 4), kBlack));
    EXPECT_TRUE(near(pixel(60, 60), kBlack));

    // The state record agrees with GL after the flush.
    GraphicsGL::State const* state = GraphicsGL::getState();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), state->textures[0].boundTexture);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SpriteBatchTest, VertexColoursTintAndColourUntexturedShapes)
{
    SharedPtr<Texture> white = solidTexture("white", kWhite);
    Color corners[4] = {kRed, kGreen, kBlue, kWhite};

    mBatch.start();
    mBatch.drawQuad(white, Vector2(32, 32), 0.0f, Vector2(64, 64), Rect::UnitRect, corners, VCBM_MODULATE);
    mBatch.drawQuad(white, Vector2(16, 32), 0.0f, Vector2(8, 8), Color(255, 255, 0, 255), VCBM_MODULATE);
    mBatch.drawQuadColored(Vector2(48, 32), 0.0f, Vector2(8, 8), Color(0, 255, 255, 255));
    mBatch.drawCircleColored(Vector2(32, 16), 5.0f, Color(255, 0, 255, 255));
    mBatch.flush();
    drawn();

    // colors[0] at the bottom left (+y is down on screen), then bottom right,
    // top left, top right; shaded in between.
    EXPECT_TRUE(near(pixel(0, 63), kRed, 12));
    EXPECT_TRUE(near(pixel(63, 63), kGreen, 12));
    EXPECT_TRUE(near(pixel(0, 0), kBlue, 12));
    EXPECT_TRUE(near(pixel(63, 0), kWhite, 12));
    EXPECT_TRUE(near(pixel(16, 32), Color(255, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(48, 32), Color(0, 255, 255, 255)));
    EXPECT_TRUE(near(pixel(32, 16), Color(255, 0, 255, 255)));
}

TEST_F(SpriteBatchTest, BlendModesUseTheRecordedFactorsOrAlphaBlending)
{
    SharedPtr<Texture> grey = solidTexture("grey", Color(100, 100, 100, 255));
    clear(kBlue);
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);  // additive, as recorded

    mBatch.start(SpriteBatch::BM_OPTIMAL);
    mBatch.drawQuad(grey, Vector2(16, 32), 0.0f, Vector2(32, 64), kRed, VCBM_MODULATE);
    mBatch.drawQuad(grey, Vector2(48, 32), 0.0f, Vector2(32, 64), Color(50, 0, 0, 128), VCBM_ADD);

    // One record, two sections of six vertices.
    ASSERT_EQ(layer(0).size(), 1u);
    std::vector<SpriteBatch::BlendSection> const& sections = layer(0)[0]->sections;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].mode, VCBM_MODULATE);
    EXPECT_EQ(sections[0].count, 6);
    EXPECT_EQ(sections[1].mode, VCBM_ADD);
    EXPECT_EQ(sections[1].count, 6);

    mBatch.flush();
    drawn();

    // Modulate, added onto blue: (100, 0, 0) + (0, 0, 255).
    EXPECT_TRUE(near(pixel(16, 32), Color(100, 0, 255, 255)));
    // Add: colour + texture = (150, 100, 100) at alpha 128, alpha-blended over blue.
    EXPECT_TRUE(near(pixel(48, 32), Color(75, 50, 178, 255)));

    // The recorded factors are back in GL and in the record; the environment is modulate.
    GLint src = 0, dst = 0, env = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(env, GL_MODULATE);
    EXPECT_EQ(GraphicsGL::getState()->blendSrc, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(GraphicsGL::getState()->textures[0].envMode, VCBM_MODULATE);
}

TEST_F(SpriteBatchTest, LayersAreDrawnInAscendingOrder)
{
    mBatch.start();
    mBatch.drawQuadColored(7, Vector2(16, 32), 0.0f, Vector2(16, 16), kRed);
    mBatch.drawQuadColored(-1, Vector2(16, 32), 0.0f, Vector2(16, 16), kGreen);
    mBatch.drawQuadColored(0, Vector2(16, 32), 0.0f, Vector2(16, 16), kBlue);
    // Without a layer: above everything so far, in call order.
    mBatch.drawQuadColored(Vector2(48, 32), 0.0f, Vector2(16, 16), kRed);
    mBatch.drawQuadColored(Vector2(48, 32), 0.0f, Vector2(16, 16), kGreen);
    EXPECT_EQ(layerKeys(), (std::vector<int>{-1, 0, 7, 8, 9}));
    mBatch.flush();
    drawn();

    EXPECT_TRUE(near(pixel(16, 32), kRed));
    EXPECT_TRUE(near(pixel(48, 32), kGreen));
}

TEST_F(SpriteBatchTest, BatchModesChooseLayersAndRecords)
{
    SharedPtr<Texture> a = solidTexture("a", kRed);
    SharedPtr<Texture> b = solidTexture("b", kGreen);
    Vector2 p(10, 10), s(4, 4);

    // Layered optimal, no layers: each draw on a layer of its own.
    mBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(b, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    EXPECT_EQ(layerKeys(), (std::vector<int>{0, 1, 2}));
    mBatch.flush();

    // Layered optimal on one named layer: one record per texture, in first-use order.
    mBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
    mBatch.drawQuad(5, a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(5, b, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(5, a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    ASSERT_EQ(layer(5).size(), 2u);
    EXPECT_EQ(layer(5)[0]->textureName, a->getName());
    EXPECT_EQ(layer(5)[0]->verts.size(), 12u);
    EXPECT_EQ(layer(5)[1]->textureName, b->getName());
    mBatch.drawQuadColored(Vector2(1, 1), 0.0f, s, kWhite);
    EXPECT_EQ(layerKeys(), (std::vector<int>{5, 6}));
    mBatch.flush();

    // Optimal: layer arguments ignored, one record per texture.
    mBatch.start(SpriteBatch::BM_OPTIMAL);
    mBatch.drawQuad(3, a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(9, b, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    EXPECT_EQ(layerKeys(), (std::vector<int>{0}));
    ASSERT_EQ(layer(0).size(), 2u);
    EXPECT_EQ(layer(0)[0]->verts.size(), 12u);
    mBatch.flush();

    // Immediate: one record per call, all on layer 0.
    mBatch.start(SpriteBatch::BM_IMMEDIATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(4, a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(b, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    EXPECT_EQ(layerKeys(), (std::vector<int>{0}));
    EXPECT_EQ(layer(0).size(), 4u);
    mBatch.flush();

    // Layered immediate: one record per call, a new layer for each.
    mBatch.start(SpriteBatch::BM_LAYERED_IMMEDIATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    EXPECT_EQ(layerKeys(), (std::vector<int>{0, 1}));
    mBatch.flush();

    // Records are pooled: frames reuse them.
    size_t pooled = mBatch.getPooledActionCount();
    mBatch.start();
    mBatch.drawQuad(a, p, 0.0f, s, kWhite, VCBM_MODULATE);
    mBatch.flush();
    EXPECT_EQ(mBatch.getPooledActionCount(), pooled);
    EXPECT_TRUE(mBatch.getLayers().empty());
    EXPECT_EQ(mBatch.getBatchMode(), 0);
}

TEST_F(SpriteBatchTest, ImmediateModeMergesNeighboursAndKeepsOrder)
{
    SharedPtr<Texture> a = solidTexture("a", kRed);
    SharedPtr<Texture> b = solidTexture("b", kGreen);

    // A, A (in another blend mode), B over the second A, then A elsewhere.
    mBatch.start(SpriteBatch::BM_IMMEDIATE);
    mBatch.drawQuad(a, Vector2(8, 8), 0.0f, Vector2(8, 8), kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, Vector2(24, 8), 0.0f, Vector2(8, 8), kWhite, VCBM_ADD);
    mBatch.drawQuad(b, Vector2(24, 8), 0.0f, Vector2(8, 8), kWhite, VCBM_MODULATE);
    mBatch.drawQuad(a, Vector2(40, 8), 0.0f, Vector2(8, 8), kWhite, VCBM_MODULATE);
    mBatch.flush();
    drawn();

    EXPECT_TRUE(near(pixel(8, 8), kRed));
    EXPECT_TRUE(near(pixel(24, 8), kGreen));
    EXPECT_TRUE(near(pixel(40, 8), kRed));
}

TEST_F(SpriteBatchTest, QuadVerticesAndTextureCoordinates)
{
    SharedPtr<Texture> a = solidTexture("a", kRed);
    mBatch.start();
    mBatch.drawQuad(a, Vector2(10, 20), 0.0f, Vector2(4, 2), Rect::UnitRect, kWhite, VCBM_MODULATE);
    std::vector<PositionTextureColorVert> const& v = layer(0)[0]->verts;
    ASSERT_EQ(v.size(), 6u);
    Vector2 const positions[6] = {{8, 21}, {8, 21}, {12, 21}, {8, 19}, {12, 19}, {12, 19}};
    Vector2 const uvs[6] = {{0, 1}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, positions[i]) << i;
        EXPECT_EQ(v[i].texCoord, uvs[i]) << i;
    }

    // Turned a quarter: (+x, +y) corner goes to (-y, +x).
    mBatch.drawQuad(a, Vector2(0, 0), 1.5707964f, Vector2(4, 2), Rect::UnitRect, kWhite, VCBM_MODULATE);
    std::vector<PositionTextureColorVert> const& r = layer(1)[0]->verts;
    EXPECT_NEAR(r[2].position.X, -1.0f, 1e-5);
    EXPECT_NEAR(r[2].position.Y, 2.0f, 1e-5);
    mBatch.flush();
}

TEST_F(SpriteBatchTest, CirclesTeardropsAndCallerStrips)
{
    SharedPtr<Texture> a = solidTexture("a", kRed);
    mBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);

    mBatch.drawCircleColored(Vector2(10, 10), 2.0f, kRed);
    std::vector<PositionTextureColorVert> const& circle = layer(0)[0]->verts;
    ASSERT_EQ(circle.size(), 10u);
    EXPECT_EQ(circle[0].position, Vector2(10, 12));
    EXPECT_EQ(circle[1].position, Vector2(10, 12));
    EXPECT_NEAR(circle[9].position.Y, 8.0f, 1e-5);

    // A tip inside the radius: a plain octagon around the centre.
    mBatch.drawTeardropColored(1, Vector2(0, 0), Vector2(1, 0), 2.0f, kRed, VCBM_MODULATE, true);
    std::vector<PositionTextureColorVert> const& drop = layer(1)[0]->verts;
    ASSERT_EQ(drop.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        Vector2 expected = SpriteBatch::mTeardropOffsets[i] * 2.0f;
        int at = i == 0 ? 0 : i + 1;
        EXPECT_NEAR(drop[at].position.X, expected.X, 1e-5);
        EXPECT_NEAR(drop[at].position.Y, expected.Y, 1e-5);
        EXPECT_EQ(drop[at].color.A, 255);
        EXPECT_EQ(drop[at].texCoord, SpriteBatch::mTeardropUVs[i]);
    }

    // A tip outside: the three points facing it sit near the tip, transparent.
    mBatch.drawTeardropColored(2, Vector2(0, 0), Vector2(10, 0), 2.0f, kRed, VCBM_MODULATE, true);
    std::vector<PositionTextureColorVert> const& pulled = layer(2)[0]->verts;
    for (int at : {0, 1, 2, 3}) {
        EXPECT_NEAR(pulled[at].position.X, 10.0f, 0.61f) << at;
        EXPECT_EQ(pulled[at].color.A, 0) << at;
        EXPECT_EQ(pulled[at].color.R, 255) << at;
    }
    EXPECT_NEAR(pulled[9].position.X, -2.0f, 1e-5);  // the far point stays on the circle
    EXPECT_EQ(pulled[9].color.A, 255);

    // Caller strips: padded ends repeat the first and last vertex; white by default.
    Vector2 positions[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Vector2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mBatch.drawVerts(3, a, 4, true, positions, uvs, nullptr, VCBM_MODULATE);
    mBatch.drawVerts(4, a, 4, false, positions, uvs, nullptr, VCBM_MODULATE);
    mBatch.drawVerts(5, a, 0, false, nullptr, nullptr, nullptr, VCBM_MODULATE);
    std::vector<PositionTextureColorVert> const& padded = layer(3)[0]->verts;
    ASSERT_EQ(padded.size(), 6u);
    EXPECT_EQ(padded[1].position, Vector2(0, 0));
    EXPECT_EQ(padded[5].position, Vector2(1, 1));
    EXPECT_EQ(padded[0].color, kWhite);
    EXPECT_EQ(layer(3)[0]->sections[0].count, 6);
    EXPECT_EQ(layer(4)[0]->verts.size(), 4u);
    // A strip of no vertices still takes a record, and the flush draws nothing of it.
    ASSERT_EQ(layer(5).size(), 1u);
    EXPECT_TRUE(layer(5)[0]->verts.empty());
    ASSERT_EQ(layer(5)[0]->sections.size(), 1u);
    EXPECT_EQ(layer(5)[0]->sections[0].count, 0);
    mBatch.flush();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SpriteBatchTest, TextLinesBreakByLineHeightOrBaseWhenClipped)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->mPageTextures.size(), 1u);
    ASSERT_TRUE(font->mPageTextures[0]->isLoaded());

    mBatch.start();
    mBatch.drawString(font, "A\nB", Vector2(0, 0), 0.0f, 2.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(10, font, "A\nB", Vector2(0, 0), Rect(0, 0, 64, 64), 0.0f, 2.0f, kWhite,
                             SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawString(20, font, "A\nAB", Vector2(32, 0), 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_CENTER);

    // Vertex 3 of a quad is its top-left corner under the screen projection.
    std::vector<PositionTextureColorVert> const& text = layer(0)[0]->verts;
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text[3].position, Vector2(2, 4));        // pen (0, 0) + offset (1, 2) x 2
    EXPECT_EQ(text[9].position, Vector2(2, 24 + 4));   // pen (0, 2 x line height)
    std::vector<PositionTextureColorVert> const& clipped = layer(10)[0]->verts;
    ASSERT_EQ(clipped.size(), 12u);
    EXPECT_EQ(clipped[9].position, Vector2(2, 18 + 4));  // pen (0, 2 x base)

    // Centred: each line from pos.x minus half its own width.
    std::vector<PositionTextureColorVert> const& centred = layer(20)[0]->verts;
    ASSERT_EQ(centred.size(), 18u);
    EXPECT_EQ(centred[3].position, Vector2(32 - 5 + 1, 2));
    EXPECT_EQ(centred[9].position, Vector2(32 - 10 + 1, 12 + 2));
    mBatch.flush();
}

TEST_F(SpriteBatchTest, ClippedGlyphsShowOnlyTheirVisiblePart)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    BitmapFont::GlyphInfo const& w = font->mGlyphs.at('W');

    mBatch.start();
    // Left edge 5 pixels left of the clip: drawn 5 wide, the right half of the glyph.
    mBatch.drawStringClipped(0, font, "W", Vector2(0, 0), Rect(5, 0, 50, 10), 0.0f, 1.0f, kWhite,
                             SpriteBatch::JUSTIFY_LEFT);
    // Wholly left of the clip: nothing; wholly inside: the whole glyph.
    mBatch.drawStringClipped(1, font, "W", Vector2(-20, 0), Rect(5, 0, 50, 10), 0.0f, 1.0f, kWhite,
                             SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(2, font, "W", Vector2(20, 0), Rect(5, 0, 50, 10), 0.0f, 1.0f, kWhite,
                             SpriteBatch::JUSTIFY_LEFT);

    std::vector<PositionTextureColorVert> const& cut = layer(0)[0]->verts;
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_EQ(cut[3].position, Vector2(5, 0));
    EXPECT_EQ(cut[4].position, Vector2(10, 0));
    float u = w.texRect.upperLeft.X;
    float uvWidth = w.texRect.size.X;
    EXPECT_NEAR(cut[3].texCoord.X, u + uvWidth / 2.0f, 1e-6);
    EXPECT_NEAR(cut[4].texCoord.X, u + uvWidth, 1e-6);
    EXPECT_TRUE(layer(1).empty() || layer(1)[0]->verts.empty());
    EXPECT_TRUE(layer(3).empty() || layer(3)[0]->verts.empty());
    ASSERT_EQ(layer(2).size(), 1u);
    EXPECT_EQ(layer(2)[0]->verts[3].position, Vector2(20, 0));
    EXPECT_EQ(layer(2)[0]->verts[4].position, Vector2(30, 0));
    mBatch.flush();
}

// Right-justified text, and the centred and right forms of clipped text, start
// at pos.x minus the whole text's width (or half of it); every line of a
// multi-line text starts at that x.
TEST_F(SpriteBatchTest, JustifiedTextStartsFromTheMeasuredWidth)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    Rect const wide(-100, 0, 300, 10);
    struct Case {
        char const* what;
        bool clipped;
        SpriteBatch::Justification justify;
        char const* text;
        std::vector<Vector2> topLefts;  // of each glyph quad, in draw order
    } const cases[] = {
        {"left", false, SpriteBatch::JUSTIFY_LEFT, "AB", {{41, 2}, {51, 2}}},
        {"right", false, SpriteBatch::JUSTIFY_RIGHT, "AB", {{21, 2}, {31, 2}}},
        {"right, two lines", false, SpriteBatch::JUSTIFY_RIGHT, "A\nAB", {{21, 2}, {21, 14}, {31, 14}}},
        {"unknown counts as left", false, static_cast<SpriteBatch::Justification>(7), "AB", {{41, 2}, {51, 2}}},
        {"clipped left", true, SpriteBatch::JUSTIFY_LEFT, "AB", {{41, 2}, {51, 2}}},
        {"clipped centre", true, SpriteBatch::JUSTIFY_CENTER, "AB", {{31, 2}, {41, 2}}},
        {"clipped right", true, SpriteBatch::JUSTIFY_RIGHT, "AB", {{21, 2}, {31, 2}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        mBatch.start();
        if (c.clipped) {
            mBatch.drawStringClipped(0, font, c.text, Vector2(40, 0), wide, 0.0f, 1.0f, kWhite, c.justify);
        } else {
            mBatch.drawString(0, font, c.text, Vector2(40, 0), 0.0f, 1.0f, kWhite, c.justify);
        }
        ASSERT_EQ(layer(0).size(), 1u);
        std::vector<PositionTextureColorVert> const& v = layer(0)[0]->verts;
        ASSERT_EQ(v.size(), 6 * c.topLefts.size());
        for (size_t i = 0; i < c.topLefts.size(); ++i) {
            EXPECT_EQ(v[6 * i + 3].position, c.topLefts[i]) << "glyph " << i;
        }
        mBatch.flush();
    }
}

// The right edge of the clip: a glyph that reaches it is cut one pixel short
// of the edge and shows the left part of its texture; one that starts at or
// beyond the edge is not drawn.
TEST_F(SpriteBatchTest, ClippedGlyphsAreCutAtTheRightEdge)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    BitmapFont::GlyphInfo const& w = font->mGlyphs.at('W');
    Rect const clip(0, 0, 25, 10);  // right edge at 25

    mBatch.start();
    mBatch.drawStringClipped(0, font, "W", Vector2(20, 0), clip, 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(1, font, "W", Vector2(25, 0), clip, 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(2, font, "WWW", Vector2(0, 0), clip, 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    // Within the last pixel the cut width is not above 0: no quad, rather than a
    // mirrored one that would sample the atlas to the glyph's left.
    mBatch.drawStringClipped(3, font, "W", Vector2(24.5f, 0), clip, 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);

    std::vector<PositionTextureColorVert> const& cut = layer(0)[0]->verts;
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_EQ(cut[3].position, Vector2(20, 0));
    EXPECT_EQ(cut[4].position, Vector2(24, 0));  // 10 + (25 - 1 - 30) = 4 wide
    float const u = w.texRect.upperLeft.X;
    EXPECT_NEAR(cut[3].texCoord.X, u, 1e-6);
    EXPECT_NEAR(cut[4].texCoord.X, u + w.texRect.size.X * 0.4f, 1e-6);

    EXPECT_TRUE(layer(1).empty() || layer(1)[0]->verts.empty());
    EXPECT_TRUE(layer(3).empty() || layer(3)[0]->verts.empty());

    // Within one text the glyphs before the edge are whole and the one across it is cut.
    std::vector<PositionTextureColorVert> const& three = layer(2)[0]->verts;
    ASSERT_EQ(three.size(), 18u);
    EXPECT_EQ(three[9].position, Vector2(10, 0));
    EXPECT_EQ(three[10].position, Vector2(20, 0));
    EXPECT_EQ(three[15].position, Vector2(20, 0));
    EXPECT_EQ(three[16].position, Vector2(24, 0));
    mBatch.flush();
}

// A line is an untextured quad along its segment, as thick as asked.
TEST_F(SpriteBatchTest, LinesAreQuadsAlongTheirSegment)
{
    mBatch.start(SpriteBatch::BM_IMMEDIATE);
    mBatch.drawLineColored(Vector2(0, 0), Vector2(4, 0), 2.0f, kRed);
    mBatch.drawLineColored(Vector2(1, 1), Vector2(1, 7), 2.0f, kRed);
    ASSERT_EQ(layer(0).size(), 2u);
    struct Case {
        std::vector<Vector2> corners;  // A, B, C, D of the strip
    } const cases[] = {
        {{{0, 1}, {4, 1}, {0, -1}, {4, -1}}},
        {{{0, 1}, {0, 7}, {2, 1}, {2, 7}}},
    };
    for (int i = 0; i < 2; ++i) {
        SpriteBatch::DrawAction const& line = *layer(0)[i];
        EXPECT_EQ(line.textureName, 0u) << i;
        ASSERT_EQ(line.verts.size(), 6u) << i;
        for (int k = 0; k < 4; ++k) {  // vertices 1 to 4 are A, B, C, D
            EXPECT_NEAR(line.verts[k + 1].position.X, cases[i].corners[k].X, 1e-5) << i << "/" << k;
            EXPECT_NEAR(line.verts[k + 1].position.Y, cases[i].corners[k].Y, 1e-5) << i << "/" << k;
            EXPECT_EQ(line.verts[k + 1].color, kRed);
        }
    }
    mBatch.flush();
}

TEST_F(SpriteBatchTest, TextReachesTheScreenInItsColour)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);

    mBatch.start();
    mBatch.drawString(font, "AB", Vector2(4, 4), 0.0f, 1.0f, kGreen, SpriteBatch::JUSTIFY_LEFT);
    mBatch.flush();
    drawn();

    EXPECT_TRUE(near(pixel(9, 10), kGreen));   // inside A: x 5..13, y 6..14
    EXPECT_TRUE(near(pixel(19, 10), kGreen));  // inside B: x 15..23
    EXPECT_TRUE(near(pixel(14, 10), kBlack));  // between them
    EXPECT_TRUE(near(pixel(9, 20), kBlack));   // below the line
}

// A texture with no GL texture yet has the name NO_TEXTURE (all bits set); on
// layer -1 that must not be mistaken for the empty texture cache.
TEST_F(SpriteBatchTest, AnUnloadedTextureOnLayerMinusOneGetsARecord)
{
    SharedPtr<Texture2D> unloaded = createTexture2D("/Nowhere/unloaded.png");
    ASSERT_EQ(unloaded->getName(), NO_TEXTURE);
    mBatch.start();
    mBatch.drawQuad(-1, static_pointer_cast<Texture>(unloaded), Vector2(4, 4), 0.0f, Vector2(2, 2), kWhite,
                    VCBM_MODULATE);
    ASSERT_EQ(layer(-1).size(), 1u);
    EXPECT_EQ(layer(-1)[0]->textureName, NO_TEXTURE);
    EXPECT_EQ(layer(-1)[0]->verts.size(), 6u);
    mBatch.discard();
}

TEST_F(SpriteBatchTest, TextOnPagesWithoutGLTextureIsSkipped)
{
    mDir.write("Fonts/test.xml", kFont);
    BitmapFont font;
    font.load("/Fonts/test.xml", SharedPtr<Callback>());
    ASSERT_EQ(font.mGlyphs.count('A'), 1u);

    mBatch.start();
    // No pages at all, as a damaged font file can leave it.
    mBatch.drawString(0, &font, "AB", Vector2(0, 0), 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(1, &font, "AB", Vector2(0, 0), Rect(0, 0, 64, 64), 0.0f, 1.0f, kWhite,
                             SpriteBatch::JUSTIFY_CENTER);
    // A page that never got a GL texture (not even the placeholder).
    SharedPtr<Texture2D> unloaded = createTexture2D("/Fonts/missing.png");
    font.mPageTextures.push_back(static_pointer_cast<Texture>(unloaded));
    ASSERT_EQ(font.mPageTextures[0]->getName(), NO_TEXTURE);
    mBatch.drawString(2, &font, "AB", Vector2(0, 0), 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.drawStringClipped(3, &font, "A\nB", Vector2(0, 0), Rect(0, 0, 64, 64), 0.0f, 1.0f, kWhite,
                             SpriteBatch::JUSTIFY_RIGHT);
    EXPECT_TRUE(mBatch.getLayers().empty() || layer(0).empty());
    for (int key : {1, 2, 3}) {
        EXPECT_TRUE(layer(key).empty()) << key;
    }
    mBatch.flush();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Once a page with a GL texture has come, a glyph on a page without one is no
// longer skipped: it changes the page, so it gets that page's record, and the
// pen moves on past it.
TEST_F(SpriteBatchTest, AGlyphOnAPageWithoutGLTextureAfterOneWithItGetsItsOwnRecord)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    SharedPtr<Texture2D> unloaded = createTexture2D("/Fonts/missing.png");
    ASSERT_EQ(unloaded->getName(), NO_TEXTURE);
    font->addGlyphKey(9734, Rect(0, 0, 8, 8), Vector2(8, 8), Vector2(0, 0), 10.0f,
                      static_pointer_cast<Texture>(unloaded));

    mBatch.start();
    mBatch.drawString(0, font, "A\xE2\x98\x86" "B", Vector2(0, 0), 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    std::vector<SpriteBatch::DrawAction*> const records = layer(0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->textureName, font->mPageTextures[0]->getName());
    ASSERT_EQ(records[0]->verts.size(), 12u);                // A and B
    EXPECT_EQ(records[0]->verts[6 + 3].position, Vector2(21, 2));  // B's top left: after A and the star
    EXPECT_EQ(records[1]->textureName, NO_TEXTURE);
    ASSERT_EQ(records[1]->verts.size(), 6u);
    EXPECT_EQ(records[1]->verts[3].position, Vector2(10, 0));
    mBatch.discard();
}

TEST_F(SpriteBatchTest, IconGlyphsTallerThanTheLineAreShrunk)
{
    BitmapFont* font = loadTestFont();
    ASSERT_NE(font, nullptr);
    font->mLineHeight = 30.0f;
    SharedPtr<Texture> icons = solidTexture("icons", kRed, 64, 64);

    font->addGlyphKey(9734, Rect(0, 32, 16, 32), Vector2(40, 60), Vector2(1, 2), 50.0f, icons);
    BitmapFont::GlyphInfo const& icon = font->mGlyphs.at(9734);
    EXPECT_EQ(icon.size, Vector2(20, 30));
    EXPECT_FLOAT_EQ(icon.xAdvance, 25.0f);
    EXPECT_EQ(icon.offset, Vector2(1, 2));
    EXPECT_EQ(icon.texRect, Rect(0, 0.5f, 0.25f, 0.5f));
    ASSERT_EQ(font->mPageTextures.size(), 2u);
    EXPECT_EQ(icon.page, 1);

    // The same texture again: no new page.
    font->addGlyphKey(169, Rect(0, 0, 16, 16), Vector2(16, 16), Vector2(0, 0), 16.0f, icons);
    EXPECT_EQ(font->mGlyphs.at(169).page, 1);
    EXPECT_EQ(font->mPageTextures.size(), 2u);

    // The font's draw scale applies on top of the shrink.
    font->mDrawScale = 0.5f;
    font->addGlyphKey(9733, Rect(0, 32, 16, 32), Vector2(40, 60), Vector2(2, 4), 50.0f, icons);
    BitmapFont::GlyphInfo const& small = font->mGlyphs.at(9733);
    EXPECT_EQ(small.size, Vector2(10, 15));
    EXPECT_EQ(small.offset, Vector2(1, 2));
    EXPECT_FLOAT_EQ(small.xAdvance, 12.5f);
}

// The committed sample content: the atlas sprites and the font "normal" draw.
TEST_F(SpriteBatchTest, SampleContentDraws)
{
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    FontManager::getInstancePtr()->mFontTexturePath = "/Tarrow/Fonts/";
    TextureManager::getManager()->loadTextureAtlas("/Tarrow/Textures/sample_atlas.xml", SharedPtr<Callback>());
    SharedPtr<Texture> ball = texture("/Tarrow/Textures/sample/ball.png");
    ASSERT_EQ(ball->getType(), TT_SUBTEXTURE);
    ASSERT_TRUE(ball->isLoaded());
    FontManager::getInstancePtr()->addFont("normal", "/Tarrow/Fonts/normal.xml");
    BitmapFont* normal = FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->mFontName, "normal");
    ASSERT_EQ(normal->mPageTextures.size(), 1u);
    ASSERT_TRUE(normal->mPageTextures[0]->isLoaded());

    GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mBatch.start();
    mBatch.drawQuad(ball, Vector2(16, 16), 0.0f, Vector2(32, 32), kWhite, VCBM_MODULATE);
    mBatch.drawString(normal, "Hi", Vector2(34, 36), 0.0f, 1.0f, kWhite, SpriteBatch::JUSTIFY_LEFT);
    mBatch.flush();
    drawn();

    Color centre = pixel(16, 16);
    EXPECT_GT(centre.B, 150);  // the blue ball
    EXPECT_LT(centre.R, 120);
    // Some of the text's pixels are lit, inside its measured box only.
    Vector2 size = normal->measureString("Hi", 1.0f);
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 34; x < kSize; ++x) {
            if (pixel(x, y).G > 128) {
                ++lit;
                EXPECT_LT(x, 34 + size.X + 1);
                EXPECT_GE(y, 36);
                EXPECT_LT(y, 36 + size.Y);
            }
        }
    }
    EXPECT_GT(lit, 20);
}

TEST_F(SpriteBatchTest, PendingImagesAreEqualExactlyForTheSameDraws)
{
    SharedPtr<Texture> grey = solidTexture("grey", Color(100, 100, 100, 255));
    SharedPtr<Texture> other = solidTexture("other", kRed);
    // A batch of two quads, one of them changed in one way (or not at all).
    struct Change {
        char const* what;
        SharedPtr<Texture> texture;
        int layer;
        Vector2 at;
        Color color;
        VertexColorBlendMode mode;
        bool same;
    };
    Change const changes[] = {
        {"nothing", grey, 2, Vector2(40, 40), kWhite, VCBM_MODULATE, true},
        {"position", grey, 2, Vector2(40.25f, 40), kWhite, VCBM_MODULATE, false},
        {"texture", other, 2, Vector2(40, 40), kWhite, VCBM_MODULATE, false},
        {"layer", grey, 3, Vector2(40, 40), kWhite, VCBM_MODULATE, false},
        {"colour", grey, 2, Vector2(40, 40), Color(255, 255, 255, 254), VCBM_MODULATE, false},
        {"vertex mode", grey, 2, Vector2(40, 40), kWhite, VCBM_ADD, false},
    };
    auto image = [&](Change const& c) {
        mBatch.start();
        mBatch.drawQuadColored(1, Vector2(10, 10), 0.0f, Vector2(8, 8), kBlue);
        mBatch.drawQuad(c.layer, c.texture, c.at, 0.0f, Vector2(8, 8), c.color, c.mode);
        std::vector<unsigned char> bytes;
        mBatch.appendPendingImage(bytes);
        mBatch.discard();
        return bytes;
    };
    std::vector<unsigned char> const first = image(changes[0]);
    EXPECT_FALSE(first.empty());
    for (Change const& c : changes) {
        EXPECT_EQ(image(c) == first, c.same) << c.what;
    }
    // Images append: the caller may add its own state after them.
    std::vector<unsigned char> twice = first;
    mBatch.start();
    mBatch.drawQuadColored(1, Vector2(10, 10), 0.0f, Vector2(8, 8), kBlue);
    mBatch.drawQuad(2, grey, Vector2(40, 40), 0.0f, Vector2(8, 8), kWhite, VCBM_MODULATE);
    mBatch.appendPendingImage(twice);
    mBatch.discard();
    EXPECT_EQ(twice.size(), 2 * first.size());
}

TEST_F(SpriteBatchTest, BlankRecordsLeaveEveryColourAndMayBeLeftOutOfTheImage)
{
    SharedPtr<Texture> grey = solidTexture("grey", Color(100, 100, 100, 255));
    Color const none(0, 0, 0, 0);
    struct Case {
        char const* what;
        GLenum src, dst;
        VertexColorBlendMode mode;
        Color color;
        bool blank;
    };
    Case const cases[] = {
        {"faded out, premultiplied", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, VCBM_MODULATE, none, true},
        {"faded out, straight alpha", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, VCBM_MODULATE, none, true},
        {"faded out, additive", GL_ONE, GL_ONE, VCBM_MODULATE, none, true},
        {"added to the texture", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, VCBM_ADD, none, false},
        {"destination dropped", GL_ONE, GL_ZERO, VCBM_MODULATE, none, false},
        {"almost faded out", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, VCBM_MODULATE, Color(0, 0, 0, 1), false},
    };
    for (Case const& c : cases) {
        GraphicsGL::setAlphaBlending(true, c.src, c.dst);
        std::vector<unsigned char> without;
        mBatch.start();
        mBatch.drawQuadColored(0, Vector2(10, 10), 0.0f, Vector2(8, 8), kGreen);
        mBatch.appendPendingImage(without, true);
        mBatch.drawQuad(1, grey, Vector2(32, 32), 0.0f, Vector2(64, 64), c.color, c.mode);
        std::vector<unsigned char> with;
        mBatch.appendPendingImage(with, true);
        ASSERT_EQ(layer(1).size(), 1u);
        EXPECT_EQ(SpriteBatch::leavesColorsAsTheyAre(*layer(1)[0]), c.blank) << c.what;
        EXPECT_EQ(with == without, c.blank) << c.what;

        // The claim itself, on the screen: a blank record changes no pixel.
        clear(Color(40, 80, 120, 255));
        mBatch.flush();
        drawn();
        if (c.blank) {
            EXPECT_EQ(pixel(48, 48), Color(40, 80, 120, 255)) << c.what;
        }
    }
}

TEST_F(SpriteBatchTest, DiscardEndsTheBatchWithoutDrawing)
{
    clear(kBlue);
    mBatch.start();
    mBatch.drawQuadColored(Vector2(32, 32), 0.0f, Vector2(64, 64), kRed);
    mBatch.discard();
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), kBlue));
    EXPECT_TRUE(mBatch.getLayers().empty());
    EXPECT_EQ(mBatch.getBatchMode(), 0);

    // Idle again, with the record back in the pool for the next batch.
    mBatch.start();
    mBatch.drawQuadColored(Vector2(32, 32), 0.0f, Vector2(64, 64), kGreen);
    EXPECT_EQ(mBatch.getPooledActionCount(), 1u);
    mBatch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), kGreen));
}

TEST_F(SpriteBatchTest, ARecordingKeepsEveryFlushWithItsBlendingUntilPlayedOrDropped)
{
    // Red over the screen, flushed; then green over the left half added to it.
    auto record = [&](Color const& first) {
        mBatch.beginRecording();
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
        mBatch.start();
        mBatch.drawQuadColored(Vector2(32, 32), 0.0f, Vector2(64, 64), first);
        mBatch.flush();
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
        mBatch.start();
        mBatch.drawQuadColored(Vector2(16, 32), 0.0f, Vector2(32, 64), Color(0, 100, 0, 255));
        mBatch.flush();
        std::vector<unsigned char> image;
        mBatch.appendRecordedImage(image);
        return image;
    };
    clear(kBlue);
    std::vector<unsigned char> const image = record(kRed);
    drawn();
    EXPECT_TRUE(near(pixel(48, 32), kBlue)) << "nothing drawn while recording";
    EXPECT_TRUE(mBatch.isRecording());
    EXPECT_EQ(mBatch.getBatchMode(), 0) << "idle after each flush, as usual";
    EXPECT_EQ(mBatch.getPooledActionCount(), 2u);

    GraphicsGL::setAlphaBlending(true, GL_ZERO, GL_ONE);
    mBatch.playRecording();
    drawn();
    EXPECT_FALSE(mBatch.isRecording());
    EXPECT_TRUE(near(pixel(48, 32), kRed)) << "the first flush, replacing";
    EXPECT_TRUE(near(pixel(16, 32), Color(255, 100, 0, 255))) << "the second, added";
    EXPECT_EQ(GraphicsGL::getState()->blendSrc, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(GraphicsGL::getState()->blendDst, static_cast<GLenum>(GL_ONE)) << "the last flush's blending stays";

    // The image covers every flush: a change before the part-way flush shows.
    std::vector<unsigned char> const again = record(kRed);
    mBatch.dropRecording();
    std::vector<unsigned char> const changed = record(Color(254, 0, 0, 255));
    mBatch.dropRecording();
    EXPECT_EQ(again, image);
    EXPECT_NE(changed, image);
    drawn();
    EXPECT_TRUE(near(pixel(48, 32), kRed)) << "dropped recordings draw nothing";
    EXPECT_EQ(mBatch.getPooledActionCount(), 2u) << "their records go back to the pool";

    // Without a recording, flushes draw at once again.
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
    mBatch.start();
    mBatch.drawQuadColored(Vector2(32, 32), 0.0f, Vector2(64, 64), kGreen);
    mBatch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(48, 32), kGreen));
}

TEST(SpriteBatchDeathTest, MisuseStopsTheProgram)
{
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.start();
            batch.start();
        },
        "mBatchMode == 0");
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.flush();
        },
        "mBatchMode != 0");
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.drawQuadColored(Vector2(0, 0), 0.0f, Vector2(1, 1), kRed);
        },
        "mBatchMode != 0");
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.start(static_cast<SpriteBatch::BatchMode>(5));
            batch.flush();
        },
        "a known batch mode");
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.start();
            batch.beginRecording();
        },
        "idle and not recording");
    EXPECT_DEATH(
        {
            SpriteBatch batch;
            batch.playRecording();
        },
        "idle and recording");
}

}  // namespace
