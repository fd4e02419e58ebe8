// Render targets in a real offscreen GL context: allocation, what bind and
// unbind save and restore, what ends up in the texture, and the RGBA8888 retry.
#include "GLTestFixture.h"

#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/RenderTarget.h"

#include <array>
#include <string>

namespace {

using namespace Ostra;
using namespace OstraTest;

// Checks render targets against two sources at once: the state record kept by GraphicsGL and the
// values GL itself reports. The tests create a target, bind it, set viewport and matrices, draw,
// and unbind, then compare framebuffer, viewport and matrices with what was there before. Pixels
// are read from the target while it is bound, with rows counted from the bottom, or from the
// screen after unbinding, with rows counted from the top. Framebuffer failures are produced by a
// static status filter, which has to be set before the target is created and is cleared after each
// test.
typedef std::array<float, 16> Matrix;

// Takes the query name, such as GL_PROJECTION_MATRIX, not the mode GL_PROJECTION. Returning an
// array by value lets a test compare two snapshots element by element and exactly, so a restored
// matrix must match to the last bit.
Matrix currentMatrix(GLenum which)
{
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

GLint matrixMode()
{
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

// What GL itself has bound (not the state record).
GLint boundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    return bound;
}

// The pixel at (x, y) of whatever is bound, counted from the bottom (GL's order).
Color readBound(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Color(rgba[0], rgba[1], rgba[2], rgba[3]);
}

int countOf(std::string const& text, std::string const& word)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches would count too; the
    // messages searched for here do not overlap themselves.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

class RenderTargetTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // A skip in the base SetUp() returns only from that function, so it has to be checked here
        // before the extension query below.
        if (IsSkipped()) {
            return;
        }
        // A fatal failure in SetUp() keeps gtest from running the test body, so the tests need not
        // check for framebuffer support themselves.
        ASSERT_TRUE(GraphicsGL::getExtensions()->framebufferObject);
    }
    void TearDown() override
    {
        // The filter is static and would affect targets created by later tests. Clearing it here
        // also covers a test that ended early on a failed ASSERT.
        RenderTexture2D::sStatusFilter = nullptr;
        GLDrawingTest::TearDown();
    }

    // A y-down projection of w x h units and a modelview that is not the identity.
    static void setDistinctMatrices(float w, float h)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0.0f, w, h, 0.0f, -1.0f, 1.0f);
        // Modelview is left as the current matrix mode, which matters to the matrix mode check
        // after unbinding.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(3.0f, 5.0f, 0.0f);
    }

    static void fillRect(float x, float y, float w, float h, Color const& c)
    {
        // The quad helper wants a centre, so the corner is moved by half the size: (0, 0, 12, 6)
        // is drawn around (6, 3).
        QuadHelper::drawQuadColored(Vector2(x + w * 0.5f, y + h * 0.5f), 0.0f, Vector2(w, h), c);
    }
};

TEST_F(RenderTargetTest, AllocatesPowersOfTwoAndCoversTheRequestedPart)
{
    // The screen's framebuffer is read from the record and not assumed to be 0.
    int screen = GraphicsGL::getState()->framebuffer;
    SharedPtr<RenderTexture2D> target = createRenderTexture2D(320, 480, RenderTexture2D::BF_RGBA4444);
    ASSERT_TRUE(target->isComplete());
    EXPECT_EQ(target->getType(), TT_RENDER_TEXTURE_2D);
    EXPECT_EQ(target->getFileName(), "Render_To_Texture2D");
    EXPECT_EQ(target->getWidth(), 512);
    EXPECT_EQ(target->getHeight(), 512);
    EXPECT_EQ(target->getContentSize(), Vector2(320, 480));
    // The used share of the allocation: 320 / 512 = 0.625 and 480 / 512 = 0.9375.
    EXPECT_EQ(target->getMaxUV(), Vector2(0.625f, 0.9375f));
    EXPECT_EQ(target->getMinUV(), Vector2(0, 0));
    EXPECT_TRUE(target->isLoaded());
    // Creating it leaves the screen bound, in the record and in GL.
    EXPECT_EQ(GraphicsGL::getState()->framebuffer, screen);
    EXPECT_EQ(boundFramebuffer(), screen);

    ASSERT_TRUE(target->bind());
    // The viewport must follow the requested 320 x 480, not the 512 x 512 allocation, or drawing
    // would be stretched beyond the maximum UV.
    target->setViewport();
    GraphicsGL::State const* state = GraphicsGL::getState();
    EXPECT_EQ(state->viewportX, 0);
    EXPECT_EQ(state->viewportY, 0);
    EXPECT_EQ(state->viewportWidth, 320);
    EXPECT_EQ(state->viewportHeight, 480);
    target->unbind();

    // Unknown format values behave like RGBA4444.
    SharedPtr<RenderTexture2D> odd =
        createRenderTexture2D(33, 1, static_cast<RenderTexture2D::BufferFormat>(7));
    // A width of 33 is rounded up to 64, while 1 is already a power of two and stays.
    EXPECT_TRUE(odd->isComplete());
    EXPECT_EQ(odd->getFormat(), RenderTexture2D::BF_RGBA4444);
    EXPECT_EQ(odd->getWidth(), 64);
    EXPECT_EQ(odd->getHeight(), 1);
}

TEST_F(RenderTargetTest, BindAndUnbindRestoreFramebufferViewportAndBothMatrices)
{
    SharedPtr<RenderTexture2D> outer = createRenderTexture2D(32, 32, RenderTexture2D::BF_RGBA8888);
    SharedPtr<RenderTexture2D> inner = createRenderTexture2D(16, 8, RenderTexture2D::BF_RGBA8888);
    int screen = GraphicsGL::getState()->framebuffer;

    // Four different numbers, so swapped or partly restored viewport values would show.
    GraphicsGL::setViewport(2, 4, 50, 60);
    setDistinctMatrices(64, 64);
    Matrix screenProjection = currentMatrix(GL_PROJECTION_MATRIX);
    Matrix screenModelView = currentMatrix(GL_MODELVIEW_MATRIX);

    ASSERT_TRUE(outer->bind());
    EXPECT_EQ(GraphicsGL::getState()->framebuffer, static_cast<int>(outer->getFrameBuffer()));
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(outer->getFrameBuffer()));
    EXPECT_EQ(GraphicsGL::getState()->viewportWidth, 50) << "bind leaves the viewport to the caller";
    outer->setViewport();
    setDistinctMatrices(32, 32);
    Matrix outerProjection = currentMatrix(GL_PROJECTION_MATRIX);
    Matrix outerModelView = currentMatrix(GL_MODELVIEW_MATRIX);

    // Nested: the inner target returns to the outer one.
    ASSERT_TRUE(inner->bind());
    inner->setViewport();
    setDistinctMatrices(16, 8);
    glMatrixMode(GL_MODELVIEW);
    // The extra rotation makes the inner modelview differ from the outer one, so the match after
    // unbind() can come only from a real restore.
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    inner->unbind();
    EXPECT_EQ(GraphicsGL::getState()->framebuffer, static_cast<int>(outer->getFrameBuffer()));
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(outer->getFrameBuffer()));
    // Back to the outer target's 32 x 32, after the inner one had set its own viewport of 16 x 8.
    EXPECT_EQ(GraphicsGL::getState()->viewportWidth, 32);
    EXPECT_EQ(GraphicsGL::getState()->viewportHeight, 32);
    EXPECT_EQ(currentMatrix(GL_PROJECTION_MATRIX), outerProjection);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), outerModelView);

    // Targets are unbound in the reverse order of binding, since each returns to what was bound
    // when it was bound itself.
    outer->unbind();
    GraphicsGL::State const* state = GraphicsGL::getState();
    EXPECT_EQ(state->framebuffer, screen);
    EXPECT_EQ(boundFramebuffer(), screen);
    EXPECT_EQ(state->viewportX, 2);
    EXPECT_EQ(state->viewportY, 4);
    EXPECT_EQ(state->viewportWidth, 50);
    EXPECT_EQ(state->viewportHeight, 60);
    GLint viewport[4] = {0, 0, 0, 0};
    // The record alone could be right while GL still held the old viewport, so GL is asked as
    // well.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 50) << "GL agrees with the record";
    EXPECT_EQ(currentMatrix(GL_PROJECTION_MATRIX), screenProjection);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), screenModelView);
    // The matrix mode is not restored: it was modelview when the outer target was bound, but
    // unbind() ends in projection mode. A caller has to select its mode again before changing
    // matrices.
    EXPECT_EQ(matrixMode(), GL_PROJECTION);
}

// Drawn with the screens' y-down projection into the target, then drawn back
// with the quad helper: the picture arrives upright and in its colours.
TEST_F(RenderTargetTest, TheTextureHoldsWhatWasDrawnIntoIt)
{
    SharedPtr<RenderTexture2D> target = createRenderTexture2D(kSize, kSize, RenderTexture2D::BF_RGBA8888);
    ASSERT_TRUE(target->bind());
    target->setViewport();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SpriteBatch::setDefaultProjectionMatrix();
    fillRect(0, 0, kSize, kSize / 2, kRed);           // top half
    fillRect(0, kSize / 2, kSize, kSize / 2, kGreen);  // bottom half
    // Read from the target while bound: GL's row 0 is the bottom.
    EXPECT_TRUE(near(readBound(10, 5), kGreen, 0));
    EXPECT_TRUE(near(readBound(10, kSize - 5), kRed, 0));
    // Unbinding has to come before the screen is read, since pixel reads go to the bound
    // framebuffer.
    target->unbind();

    // The screen was not drawn on.
    drawn();
    EXPECT_TRUE(near(pixel(10, 10), Color(0, 0, 0, 255), 0));

    // Needed again, because unbind() brought back the matrices from before the bind and so dropped
    // the projection set for the target.
    SpriteBatch::setDefaultProjectionMatrix();
    Vector2 uv = target->getMaxUV();
    QuadHelper::drawQuad(target->getName(), Vector2(kSize / 2, kSize / 2), 0.0f, Vector2(kSize, kSize),
                         Rect(0, 0, uv.X, uv.Y), Color::White);
    drawn();
    EXPECT_TRUE(near(pixel(10, 5), kRed, 0));
    EXPECT_TRUE(near(pixel(50, 58), kGreen, 0));

    // A 12 x 6 request in a 16 x 8 allocation: setViewport() covers the request only.
    SharedPtr<RenderTexture2D> small = createRenderTexture2D(12, 6, RenderTexture2D::BF_RGBA8888);
    ASSERT_TRUE(small->bind());
    small->setViewport();
    glClearColor(0, 0, 0, 0);
    // glClear ignores the viewport, so the whole 16 x 8 allocation becomes transparent, including
    // the part the quad must not reach.
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 12, 6, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    fillRect(0, 0, 12, 6, kBlue);
    // Column 11 and row 5 are the last ones inside 12 x 6, and column 12 is the first one outside,
    // where the cleared alpha of 0 must remain.
    EXPECT_TRUE(near(readBound(11, 5), kBlue, 0));
    EXPECT_EQ(readBound(12, 0).A, 0) << "outside the viewport";
    small->unbind();
}

// The filter receives the format being tried and GL's real status, and what it returns is taken as
// the status. Here RGBA8888 keeps its real result, so only the first attempt is made to fail.
GLenum failAllBut8888(RenderTexture2D::BufferFormat tried, GLenum status)
{
    return tried == RenderTexture2D::BF_RGBA8888 ? status : GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES);
}

GLenum failAll(RenderTexture2D::BufferFormat, GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES; }

TEST_F(RenderTargetTest, AnIncompleteFormatIsRetriedOnceInRGBA8888)
{
    // Set before the target is created, since the status is checked during creation.
    RenderTexture2D::sStatusFilter = &failAllBut8888;
    SharedPtr<RenderTexture2D> target;
    std::string log = OstraTest::captureStderr(
        [&] { target = createRenderTexture2D(8, 8, RenderTexture2D::BF_RGB565); });
    // The 8cd6 is the filter's status in hexadecimal. One message means that the second attempt
    // passed.
    EXPECT_EQ(countOf(log, "failed to make complete framebuffer object 8cd6"), 1) << log;
    ASSERT_TRUE(target->isComplete());
    // The format reported is the one that worked, not the RGB565 asked for.
    EXPECT_EQ(target->getFormat(), RenderTexture2D::BF_RGBA8888);

    // Eight bits per channel really are stored: 16-bit formats would round these.
    ASSERT_TRUE(target->bind());
    target->setViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 8, 8, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Five bits of red would hold 100 as 12 of 31, which reads back as about 99, so an exact match
    // rules out RGB565.
    fillRect(0, 0, 8, 8, Color(100, 150, 201, 255));
    // Read before unbind(), while the target is still what glReadPixels sees.
    Color stored = readBound(4, 4);
    target->unbind();
    EXPECT_TRUE(near(stored, Color(100, 150, 201, 255), 0));
}

// Still incomplete after the retry: the failed statuses are the only report,
// and the target stays in use: bind() redirects drawing to it and unbind()
// brings the screen back.
TEST_F(RenderTargetTest, ATargetStillIncompleteStaysInUse)
{
    int screen = GraphicsGL::getState()->framebuffer;
    struct Case {
        char const* what;
        GLenum (*filter)(RenderTexture2D::BufferFormat, GLenum);
        unsigned width;
        RenderTexture2D::BufferFormat format;
        int statusLines;
    };
    // A failure in RGBA4444 is followed by one retry, giving two status lines; RGBA8888 has
    // nothing left to fall back to, giving one. The last case uses no filter: a width of 1 << 20 =
    // 1048576 makes GL itself refuse.
    const Case cases[] = {
        {"4444 then 8888 fail", &failAll, 8, RenderTexture2D::BF_RGBA4444, 2},
        {"8888 fails: no retry", &failAll, 8, RenderTexture2D::BF_RGBA8888, 1},
        {"larger than GL allows", nullptr, 1u << 20, RenderTexture2D::BF_RGBA4444, 2},
    };
    for (Case const& c : cases) {
        RenderTexture2D::sStatusFilter = c.filter;
        SharedPtr<RenderTexture2D> target;
        std::string log =
            OstraTest::captureStderr([&] { target = createRenderTexture2D(c.width, 4, c.format); });
        EXPECT_EQ(countOf(log, "failed to make complete framebuffer object"), c.statusLines) << c.what << log;
        // The total number of error lines equals the number of status lines, so nothing else is
        // logged as an error during creation.
        EXPECT_EQ(countOf(log, "[Ostra] ERROR"), c.statusLines) << c.what << log;
        EXPECT_FALSE(target->isComplete()) << c.what;
        EXPECT_EQ(GraphicsGL::getState()->framebuffer, screen) << c.what;

        // The capture keeps whatever bind() prints out of the test output; its text is not
        // checked.
        captureStderr([&] { EXPECT_TRUE(target->bind()) << c.what; });
        EXPECT_EQ(GraphicsGL::getState()->framebuffer, static_cast<int>(target->getFrameBuffer())) << c.what;
        EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(target->getFrameBuffer())) << c.what;
        target->unbind();
        EXPECT_EQ(GraphicsGL::getState()->framebuffer, screen) << c.what;
        EXPECT_EQ(boundFramebuffer(), screen) << c.what;
        EXPECT_EQ(matrixMode(), GL_PROJECTION) << c.what;
        // glGetError hands out one recorded error per call, so it is repeated until none is left
        // and the next case starts without leftovers.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

TEST_F(RenderTargetTest, SettingsAreAppliedAndInvalidateForgetsTheGLObjects)
{
    TextureSettings settings;
    settings.minFilter = GL_NEAREST;
    settings.magFilter = GL_NEAREST;
    // Only the U direction is changed, so the clamped T direction below shows that the two are
    // applied separately.
    settings.wrapU = GL_REPEAT;
    SharedPtr<RenderTexture2D> target(new RenderTexture2D(8, 8, settings, RenderTexture2D::BF_RGBA4444));
    ASSERT_TRUE(target->isComplete());
    // glGetTexParameteriv reports on the bound texture, so each target is bound before it is
    // queried.
    GraphicsGL::bindTexture(target->getName());
    GLint minFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

    // Without settings: linear filters.
    SharedPtr<RenderTexture2D> plain = createRenderTexture2D(8, 8, RenderTexture2D::BF_RGBA4444);
    GraphicsGL::bindTexture(plain->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);

    // The name is copied first, because the object can no longer be asked for it once it is gone.
    GLuint name = plain->getName();
    // Dropping the only reference runs the destructor at once.
    plain = SharedPtr<RenderTexture2D>();
    EXPECT_FALSE(glIsTexture(name)) << "the destructor deletes the texture";

    target->invalidate();
    // After invalidate() the object holds no GL names; unlike the destructor case above, whether
    // GL still has the objects is not checked.
    EXPECT_EQ(target->getName(), NO_TEXTURE);
    EXPECT_EQ(target->getFrameBuffer(), 0u);
}

}  // namespace
