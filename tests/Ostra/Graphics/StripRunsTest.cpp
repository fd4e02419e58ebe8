// StripRuns: where a strip of joined shapes is cut into draws inside and
// across the view's edge, and that the cut strip draws the very pixels of the
// whole one.
#include "Ostra/Graphics/StripRuns.h"

#include "GLTestFixture.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Ostra;
using namespace OstraTest;

namespace {

float const kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A strip of quads joined as the sprite batch joins them (first and last
// vertex doubled), in clip coordinates under the identity matrix.
struct Strip {
    std::vector<Vector2> points;

    // A quad of side `side` centred on (x, y).
    Strip& quad(float x, float y, float side = 0.01f)
    {
        float const h = side / 2;
        points.insert(points.end(), {Vector2(x - h, y + h), Vector2(x - h, y + h), Vector2(x + h, y + h),
                                     Vector2(x - h, y - h), Vector2(x + h, y - h), Vector2(x + h, y - h)});
        return *this;
    }
    // `count` quads in a row inside the view.
    Strip& quadsInside(int count)
    {
        for (int i = 0; i < count; ++i) {
            quad(-0.9f + 0.001f * float(i), 0.0f);
        }
        return *this;
    }
    // Vertices joined to the strip without doubled ends.
    Strip& loose(std::vector<Vector2> const& more)
    {
        points.insert(points.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<std::pair<int, int>> runs(ViewVolume const& view = ViewVolume(kIdentity)) const
    {
        std::vector<std::pair<int, int>> out;
        stripRunsByView(reinterpret_cast<unsigned char const*>(points.data()), sizeof(Vector2),
                        int(points.size()), view, out);
        return out;
    }
};

// A zigzag band whose first vertex lies left of the view.
Strip band(int count)
{
    Strip strip;
    strip.points.push_back(Vector2(-2.0f, 0.0f));
    for (int i = 1; i < count; ++i) {
        strip.points.push_back(Vector2(-0.5f + 0.005f * float(i), 0.1f * float(i % 2)));
    }
    return strip;
}

bool samePlace(Vector2 a, Vector2 b) { return a.X == b.X && a.Y == b.Y; }
bool areaLess(Vector2 a, Vector2 b, Vector2 c) { return samePlace(a, b) || samePlace(b, c) || samePlace(a, c); }

// The runs draw the whole strip: they follow on from each other, every cut
// lies an even number of vertices from the start (each triangle keeps its
// turn) and the two triangles a cut loses have no area.
void expectDrawsTheWholeStrip(Strip const& strip, std::vector<std::pair<int, int>> const& runs)
{
    std::vector<Vector2> const& p = strip.points;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_EQ(runs.back().first + runs.back().second, int(p.size()));
    for (size_t i = 1; i < runs.size(); ++i) {
        int const k = runs[i].first;
        SCOPED_TRACE(k);
        EXPECT_EQ(runs[i - 1].first + runs[i - 1].second, k);
        EXPECT_EQ(k % 2, 0);
        ASSERT_GE(k, 2);
        ASSERT_LT(k + 1, int(p.size()));
        EXPECT_TRUE(areaLess(p[size_t(k) - 2], p[size_t(k) - 1], p[size_t(k)]));
        EXPECT_TRUE(areaLess(p[size_t(k) - 1], p[size_t(k)], p[size_t(k) + 1]));
    }
}

TEST(StripRunsTest, AStripIsCutOnlyWhereShapesCrossingTheEdgeMeetLongRunsInside)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* what;
        Strip strip;
        std::vector<std::pair<int, int>> runs;
    };
    Case const cases[] = {
        {"all inside", Strip().quadsInside(40), {{0, 240}}},
        {"too short to be worth a cut", Strip().quadsInside(10).quad(1.0f, 0.0f).quadsInside(8), {{0, 114}}},
        {"one quad across the right edge", Strip().quadsInside(30).quad(1.0f, 0.0f).quadsInside(29),
         {{0, 180}, {180, 6}, {186, 174}}},
        {"across the bottom, then wholly outside", Strip().quadsInside(20).quad(0.0f, -1.0f).quad(3.0f, 3.0f),
         {{0, 120}, {120, 12}}},
        {"a short run inside stays with the clipped shapes",
         Strip().quadsInside(20).quad(1.0f, 0.0f).quadsInside(3).quad(-1.0f, 0.0f).quadsInside(20),
         {{0, 120}, {120, 30}, {150, 120}}},
        {"a quad beyond the numbers is drawn with its neighbours, clipped", Strip().quadsInside(20).quad(nan, 0.0f).quadsInside(20),
         {{0, 114}, {114, 18}, {132, 114}}},
        {"a band without doubled joins is never cut", band(200), {{0, 200}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> const runs = c.strip.runs();
        EXPECT_EQ(runs, c.runs);
        expectDrawsTheWholeStrip(c.strip, runs);
    }
}

TEST(StripRunsTest, ShapesWithAnOddCountShiftTheCutsToEvenPlaces)
{
    // Five loose vertices with doubled ends make an odd shape: the quads after
    // it start at odd places, where the strip may not be cut.
    Strip strip;
    strip.quadsInside(20).loose({Vector2(0, 0), Vector2(0, 0), Vector2(0.1f, 0), Vector2(0, 0.1f), Vector2(0.1f, 0.1f),
                                 Vector2(0.2f, 0.1f), Vector2(0.2f, 0.1f)});
    strip.quadsInside(20).quad(1.0f, 0.5f).quadsInside(20);
    std::vector<std::pair<int, int>> const runs = strip.runs();
    EXPECT_EQ(runs.size(), 3u);
    expectDrawsTheWholeStrip(strip, runs);
}

class StripRunsDrawingTest : public GLDrawingTest {
protected:
    SpriteBatch mBatch;
};

TEST_F(StripRunsDrawingTest, TheViewIsTheScreenUnderTheBatchMatricesAndTheModelView)
{
    ViewVolume const screen = ViewVolume::current();
    EXPECT_TRUE(screen.contains(Vector2(0, 0)));
    EXPECT_TRUE(screen.contains(Vector2(kSize, kSize)));
    EXPECT_TRUE(screen.contains(Vector2(10, 50)));
    EXPECT_FALSE(screen.contains(Vector2(-0.5f, 10)));
    EXPECT_FALSE(screen.contains(Vector2(10, kSize + 0.5f)));

    glMatrixMode(GL_MODELVIEW);
    glTranslatef(100.0f, 0.0f, 0.0f);
    ViewVolume const moved = ViewVolume::current();
    glLoadIdentity();
    EXPECT_TRUE(moved.contains(Vector2(-90, 10)));
    EXPECT_FALSE(moved.contains(Vector2(10, 10)));
    glTranslatef(0.0f, 0.0f, 2.0f);
    EXPECT_FALSE(ViewVolume::current().contains(Vector2(10, 10))) << "beyond the far plane";
    glLoadIdentity();
}

TEST_F(StripRunsDrawingTest, ABatchCutAtTheEdgeDrawsTheSamePixelsAsOneDraw)
{
    // Overlapping, turned, half-transparent quads over the screen, every
    // fiftieth few across its edges, blended, so any lost, added or reordered
    // triangle or any other corner order would show.
    std::vector<Color> texels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            texels.push_back(Color(uint8_t(x * 32), uint8_t(y * 32), uint8_t(255 - x * 16), uint8_t(64 + x * 24)));
        }
    }
    writePng("T/ramp.png", 8, 8, texels);
    SharedPtr<Texture> tex = texture("/T/ramp.png");
    ASSERT_TRUE(tex->isLoaded());
    GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    mBatch.start();
    for (int i = 0; i < 300; ++i) {
        bool const onEdge = i % 50 >= 45;
        float const x = onEdge ? (i % 2 == 0 ? -1.0f : kSize + 1.0f) : 6.0f + float((i * 37) % 53);
        float const y = 6.0f + float((i * 53) % 53);
        mBatch.drawQuad(0, tex, Vector2(x, y), 0.37f * float(i), Vector2(7.5f, 5.0f),
                        Color(255, uint8_t(i % 256), 200, 220), VCBM_MODULATE);
    }
    ASSERT_EQ(mBatch.getLayers().size(), 1u);
    ASSERT_EQ(mBatch.getLayers().begin()->second.size(), 1u);
    std::vector<PositionTextureColorVert> const verts = mBatch.getLayers().begin()->second.front()->verts;
    std::vector<std::pair<int, int>> runs;
    stripRunsByView(reinterpret_cast<unsigned char const*>(verts.data()), sizeof(PositionTextureColorVert),
                    int(verts.size()), ViewVolume::current(), runs);
    EXPECT_GT(runs.size(), 2u) << "the batch's strip is cut";
    mBatch.flush();
    drawn();
    std::vector<unsigned char> const cut = sContext->readPixels();

    clear(Color(0, 0, 0, 255));
    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::bindTexture(tex->getName());
    GLsizei const stride = sizeof(PositionTextureColorVert);
    glVertexPointer(2, GL_FLOAT, stride, &verts[0].position);
    glTexCoordPointer(2, GL_FLOAT, stride, &verts[0].texCoord);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &verts[0].color);
    GraphicsGL::enableVertexClientState();
    GraphicsGL::enableTextureClientState();
    GraphicsGL::enableColorClientState();
    GraphicsGL::setTextureEnvironmentMode(VCBM_MODULATE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(verts.size()));
    std::vector<unsigned char> const whole = sContext->readPixels();

    ASSERT_EQ(cut.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
        differing += cut[i] != whole[i];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(cut, std::vector<unsigned char>(cut.size(), 0)) << "something was drawn";
}

}  // namespace
