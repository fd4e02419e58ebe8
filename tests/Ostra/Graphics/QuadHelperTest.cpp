// QuadHelper and CircleHelper: the sector geometry, and what the immediate
// draws put on an offscreen screen under the y-up camera projection.
#include "Ostra/Graphics/CircleHelper.h"
#include "Ostra/Graphics/QuadHelper.h"

#include "GLTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ostra;
using namespace OstraTest;

namespace {

float angleOf(Vector2 const& v)
{
    // Degrees from the top (0, 1) toward -x.
    return std::atan2(-v.X, v.Y) * 57.29578f;
}

TEST(CircleHelperTest, SectorsUseWholeWedgesAndOneCutToTheEndAngle)
{
    struct Case {
        float degrees;
        int triangles;
        float endAngle;  // of the last triangle's end vertex
    } const cases[] = {
        {90.0f, 9, 90.0f},    // 8 whole wedges and one of zero width
        {100.0f, 9, 100.0f},
        {360.0f, 32, 360.0f},
        {0.0f, 1, 0.0f},      // one triangle of zero width
        {720.0f, 32, 360.0f},  // beyond one turn: the whole circle
        {-45.0f, 1, 0.0f},     // negative: the empty sector
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(CircleHelper::_buildSector(c.degrees, kRed), c.triangles);
        Vector2 end = CircleHelper::mVerts[3 * c.triangles - 1];
        float turn = std::fmod(angleOf(end) - c.endAngle + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(turn, 0.0f, 0.01f) << "end vertex";
        EXPECT_EQ(CircleHelper::mVerts[3 * c.triangles - 3], Vector2(0, 0));
        EXPECT_EQ(CircleHelper::mVertColors[95], kRed);
    }
}

class ImmediateHelpersTest : public GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (!sContext) {
            return;
        }
        // World units = pixels, origin in the middle, y up.
        SpriteBatch::setCameraProjectionMatrix(Vector2(0, 0), Vector2(kSize, kSize));
    }
};

TEST_F(ImmediateHelpersTest, CircleSectorGrowsCounterClockwiseFromTheTop)
{
    CircleHelper::drawFilledCircleSegment(Vector2(0, 0), 0.0f, 30.0f, 90.0f, true, kRed);
    drawn();
    EXPECT_TRUE(near(pixel(22, 22), kRed));    // world (-10, 10): upper left
    EXPECT_TRUE(near(pixel(42, 22), kBlack));  // upper right
    EXPECT_TRUE(near(pixel(22, 42), kBlack));  // lower left

    clear(kBlack);
    CircleHelper::drawFilledCircleSegment(Vector2(0, 0), 0.0f, 30.0f, 90.0f, false, kGreen);
    drawn();
    EXPECT_TRUE(near(pixel(22, 42), kGreen));  // mirrored: lower left
    EXPECT_TRUE(near(pixel(22, 22), kBlack));

    // The modelview matrix is left as it was.
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_EQ(matrix[12], 0.0f);
    EXPECT_EQ(matrix[0], 1.0f);
}

TEST_F(ImmediateHelpersTest, TexturedQuadIsUprightUnderTheCameraProjection)
{
    writePng("T/quads.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
    SharedPtr<Texture> tex = texture("/T/quads.png");
    ASSERT_TRUE(tex->isLoaded());

    QuadHelper::drawQuad(tex->getName(), Vector2(0, 0), 0.0f, Vector2(32, 32), Rect::UnitRect, kWhite);
    drawn();
    EXPECT_TRUE(near(pixel(20, 20), kRed));
    EXPECT_TRUE(near(pixel(44, 20), kGreen));
    EXPECT_TRUE(near(pixel(20, 44), kBlue));
    // The unit rectangle gives back the initial texture coordinates.
    Vector2 const initial[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QuadHelper::mCustomTexCoords[i], initial[i]);
    }

    // A quarter turn counter-clockwise (degrees) takes the top left to the bottom left.
    clear(kBlack);
    QuadHelper::drawQuad(tex->getName(), Vector2(0, 0), 90.0f, Vector2(32, 32), Rect::UnitRect, kWhite);
    drawn();
    EXPECT_TRUE(near(pixel(20, 44), kRed));

    // Untextured, tinted; the state record agrees with GL afterwards.
    QuadHelper::drawQuadColored(Vector2(-24, 24), 0.0f, Vector2(8, 8), kBlue);
    drawn();
    EXPECT_TRUE(near(pixel(8, 8), kBlue));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(GraphicsGL::getState()->textures[0].enabled);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), GraphicsGL::getState()->textures[0].boundTexture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A part of the texture: the rectangle's top row (v) is shown at the top of the
// quad, and the long form with its unused arguments draws the same.
TEST_F(ImmediateHelpersTest, TexturedQuadShowsItsUVRectangle)
{
    writePng("T/quads.png", 2, 2, {kRed, kGreen, kBlue, kWhite});
    SharedPtr<Texture> tex = texture("/T/quads.png");
    ASSERT_TRUE(tex->isLoaded());

    Rect const rightColumn(0.5f, 0.0f, 0.5f, 1.0f);
    QuadHelper::drawQuad(tex->getName(), Vector2(0, 0), 0.0f, Vector2(32, 32), rightColumn, kWhite);
    drawn();
    Vector2 const expected[4] = {{0.5f, 1}, {1, 1}, {0.5f, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QuadHelper::mCustomTexCoords[i], expected[i]) << i;
    }
    // Sampled away from the middle, where linear filtering mixes the two columns.
    EXPECT_TRUE(near(pixel(44, 20), kGreen));
    EXPECT_TRUE(near(pixel(44, 44), kWhite));

    clear(kBlack);
    Rect const topLeft(0.0f, 0.0f, 0.5f, 0.5f);
    QuadHelper::drawQuad(tex->getName(), Vector2(0, 0), 0.0f, Vector2(32, 32), topLeft, 7u, 9u, kWhite, true);
    drawn();
    Vector2 const corner[4] = {{0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QuadHelper::mCustomTexCoords[i], corner[i]) << i;
    }
    EXPECT_TRUE(near(pixel(20, 20), kRed));
}

}  // namespace
