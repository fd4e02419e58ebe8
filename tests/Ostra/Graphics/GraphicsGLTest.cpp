// GraphicsGL's record checked against what real GL (Mesa, offscreen) reports.
#include "Ostra/Graphics/GraphicsGL.h"

#include "Textures/OffscreenGL.h"

namespace {

using Ostra::GraphicsGL;
using OstraTest::captureStderr;

// Reads one integer straight from GL. The start value of -1 survives a rejected query, so a bad
// enum does not pass for a plausible 0. Use it for single-value queries alone, since GL writes as
// many values as the query has.
GLint glInt(GLenum what)
{
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// Switches units with raw GL calls, which GraphicsGL neither counts nor records, then returns to
// the unit in the record. This keeps GL and the record in step, provided they agreed on the active
// unit beforehand.
GLint boundOnUnit(int unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = glInt(GL_TEXTURE_BINDING_2D);
    glActiveTexture(GL_TEXTURE0 + GraphicsGL::getState()->activeTexture);
    return bound;
}

// Texture environment values belong to a unit, so a caller must select the unit first.
GLint envOnActive(GLenum what)
{
    GLint value = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, what, &value);
    return value;
}

// Gives each test two texture names and a starting point for counting the GL calls that GraphicsGL
// issues. Tests compare three things: the record, GL's own answer and the number of calls.
class GraphicsGLTest : public OstraTest::OffscreenGLTest {
protected:
    void SetUp() override
    {
        OffscreenGLTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one must stop as well
        // before it touches GL.
        if (IsSkipped()) {
            return;
        }
        glGenTextures(2, mTextures);
        // Taken last, so that calls made during set-up do not count towards the first issued().
        mCalls = GraphicsGL::getIssuedCallCount();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no context. The textures go
        // before the base TearDown, while GL can still be called.
        if (context()) {
            GraphicsGL::deleteTexture(mTextures[0]);
            GraphicsGL::deleteTexture(mTextures[1]);
        }
        OffscreenGLTest::TearDown();
    }

    // GL calls issued since the last look.
    unsigned long issued()
    {
        // Each look moves the baseline, so a call whose result is dropped simply discards the
        // count so far, as the tests do after switching units.
        unsigned long now = GraphicsGL::getIssuedCallCount();
        unsigned long delta = now - mCalls;
        mCalls = now;
        return delta;
    }

    GLuint mTextures[2] = {0, 0};
    unsigned long mCalls = 0;
};

TEST_F(GraphicsGLTest, ResetBringsGLIntoTheRecordedState)
{
    // Raw calls put GL into a state the record knows nothing about. A reset that compared with the
    // record first would skip these changes and leave blending and the bindings on.
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mTextures[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mTextures[1]);
    glEnableClientState(GL_COLOR_ARRAY);

    GraphicsGL::resetState();
    GraphicsGL::State const* s = GraphicsGL::getState();
    EXPECT_FALSE(s->blendEnabled);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ZERO, glInt(GL_BLEND_SRC));
    EXPECT_EQ(GL_TEXTURE0, glInt(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(GL_TEXTURE0, glInt(GL_CLIENT_ACTIVE_TEXTURE));
    EXPECT_EQ(0, boundOnUnit(0));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_2D));
    // The offscreen screen is a framebuffer object, and the record knows it.
    EXPECT_EQ(static_cast<int>(context()->screenFramebuffer()), s->framebuffer);
    EXPECT_EQ(s->framebuffer, s->screenFramebuffer);
    EXPECT_EQ(s->framebuffer, glInt(GL_FRAMEBUFFER_BINDING_OES));
}

// Each request changes GL once; a repeat is skipped. A change made behind the
// cache's back shows which calls really reached GL.
TEST_F(GraphicsGLTest, RedundantBindsAreSkippedPerUnit)
{
    GraphicsGL::bindTexture(mTextures[0]);
    GraphicsGL::bindTexture(mTextures[0]);
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(static_cast<GLint>(mTextures[0]), glInt(GL_TEXTURE_BINDING_2D));

    // The record still names the first texture, so the request below is skipped and GL keeps the
    // second one.
    glBindTexture(GL_TEXTURE_2D, mTextures[1]);  // behind the cache's back
    GraphicsGL::bindTexture(mTextures[0]);
    EXPECT_EQ(0u, issued());
    EXPECT_EQ(static_cast<GLint>(mTextures[1]), glInt(GL_TEXTURE_BINDING_2D));
    // Puts GL back in line with the record before the test goes on.
    glBindTexture(GL_TEXTURE_2D, mTextures[0]);

    // Unit 1 keeps its own binding, so the same name is bound again there.
    GraphicsGL::setActiveTexture(1);
    // One call selects the server unit and one the client unit, which texture coordinate arrays
    // use.
    EXPECT_EQ(2u, issued());
    EXPECT_EQ(GL_TEXTURE1, glInt(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(GL_TEXTURE1, glInt(GL_CLIENT_ACTIVE_TEXTURE));
    GraphicsGL::bindTexture(mTextures[0]);
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(static_cast<GLint>(mTextures[0]), boundOnUnit(1));
    GraphicsGL::setActiveTexture(1);
    EXPECT_EQ(0u, issued());

    GraphicsGL::setTextureEnabled(true);
    GraphicsGL::setTextureEnabled(true);
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_TEXTURE_2D));
    GraphicsGL::setActiveTexture(0);
    issued();
    // Texturing was enabled on unit 1 alone, and unit 0 still has it off.
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(GraphicsGLTest, BlendingKeepsFactorsWhileDisabled)
{
    GraphicsGL::State const* s = GraphicsGL::getState();
    GraphicsGL::setAlphaBlending(false, GL_ONE, GL_ONE);
    EXPECT_EQ(0u, issued());  // already off; factors untouched
    EXPECT_EQ(static_cast<GLenum>(GL_ZERO), s->blendSrc);

    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
    // One call enables blending and one sets the factors.
    EXPECT_EQ(2u, issued());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ONE, glInt(GL_BLEND_SRC));
    EXPECT_EQ(GL_ONE, glInt(GL_BLEND_DST));

    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
    EXPECT_EQ(0u, issued());

    // One changed factor is enough to send the pair again, but blending is already on, so the
    // count is 1.
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, glInt(GL_BLEND_DST));

    // Switching off costs one call and ignores the factors passed in. GL and the record both keep
    // GL_ONE_MINUS_SRC_ALPHA rather than taking GL_ZERO.
    GraphicsGL::setAlphaBlending(false, GL_ZERO, GL_ZERO);
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, glInt(GL_BLEND_DST));
    EXPECT_EQ(static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA), s->blendDst);
}

TEST_F(GraphicsGLTest, ClientStatesFollowTheRecord)
{
    // The rows run in order on one state, so the expected call count of a row depends on the rows
    // above it: the second request for the vertex array costs 0 because the first turned it on.
    // Reordering rows changes the counts.
    struct Case {
        void (*op)();
        GLenum array;
        GLboolean expected;
        unsigned long calls;
    } const cases[] = {
        {GraphicsGL::enableVertexClientState, GL_VERTEX_ARRAY, GL_TRUE, 1},
        {GraphicsGL::enableVertexClientState, GL_VERTEX_ARRAY, GL_TRUE, 0},
        {GraphicsGL::enableTextureClientState, GL_TEXTURE_COORD_ARRAY, GL_TRUE, 1},
        {GraphicsGL::enableColorClientState, GL_COLOR_ARRAY, GL_TRUE, 1},
        {GraphicsGL::enableColorClientState, GL_COLOR_ARRAY, GL_TRUE, 0},
        {GraphicsGL::disableTextureClientState, GL_TEXTURE_COORD_ARRAY, GL_FALSE, 1},
        {GraphicsGL::disableVertexClientState, GL_VERTEX_ARRAY, GL_FALSE, 1},
        {GraphicsGL::disableVertexClientState, GL_VERTEX_ARRAY, GL_FALSE, 0},
    };
    for (Case const& c : cases) {
        c.op();
        EXPECT_EQ(c.calls, issued()) << std::hex << c.array;
        EXPECT_EQ(c.expected, glIsEnabled(c.array)) << std::hex << c.array;
    }
    // The colour flag is kept per unit: unit 1 asks GL again.
    GraphicsGL::setActiveTexture(1);
    issued();
    GraphicsGL::enableColorClientState();
    // GL has a single colour array flag, already on from the loop. The call is still issued,
    // because the record for unit 1 does not have it yet.
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_COLOR_ARRAY));
    // Texture coordinates are per unit in GL too.
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

TEST_F(GraphicsGLTest, TextureEnvironmentIsSetOncePerUnit)
{
    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_ADD);
    // Additive mode is a full combiner set-up of 11 calls, and repeating it costs none.
    EXPECT_EQ(11u, issued());
    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_ADD);
    EXPECT_EQ(0u, issued());
    EXPECT_EQ(GL_COMBINE, envOnActive(GL_TEXTURE_ENV_MODE));
    EXPECT_EQ(GL_ADD, envOnActive(GL_COMBINE_RGB));
    EXPECT_EQ(GL_MODULATE, envOnActive(GL_COMBINE_ALPHA));
    EXPECT_EQ(GL_PRIMARY_COLOR, envOnActive(GL_SRC0_RGB));
    EXPECT_EQ(GL_TEXTURE, envOnActive(GL_SRC1_ALPHA));

    GraphicsGL::setActiveTexture(1);
    issued();
    // Unit 1 still has GL's default mode, which shows that the set-up above went to unit 0 alone.
    EXPECT_EQ(GL_MODULATE, envOnActive(GL_TEXTURE_ENV_MODE));
    GraphicsGL::setActiveTexture(0);
    issued();

    GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    // Leaving the combiner takes just the mode: GL ignores the combine settings while the mode is
    // not GL_COMBINE.
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(GL_MODULATE, envOnActive(GL_TEXTURE_ENV_MODE));
}

TEST_F(GraphicsGLTest, ViewportLogsOnlyWhenItChanges)
{
    // The full-size viewport is already in force, so asking for it again neither logs nor calls
    // GL.
    std::string log = captureStderr([] { GraphicsGL::setViewport(0, 0, kSize, kSize); });
    EXPECT_EQ("", log);
    EXPECT_EQ(0u, issued());
    log = captureStderr([] { GraphicsGL::setViewport(1, 2, 30, 40); });
    EXPECT_NE(std::string::npos, log.find("viewport 1,2 30,40\n"));
    // The viewport is four integers, so it needs its own array instead of glInt.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(1, viewport[0]);
    EXPECT_EQ(2, viewport[1]);
    EXPECT_EQ(30, viewport[2]);
    EXPECT_EQ(40, viewport[3]);
}

// Deleting a texture leaves the record as it was. That is safe only while GL
// never hands a deleted name out again; should it start to, a new texture
// with the recorded name would be taken as bound and this test says so.
TEST_F(GraphicsGLTest, DeletedTexturesStayInTheRecordAndTheirNamesAreNotReused)
{
    // The name is copied because the member is cleared below, which keeps TearDown from deleting
    // it a second time; GL ignores name 0.
    GLuint doomed = mTextures[0];
    GraphicsGL::bindTexture(doomed);
    GraphicsGL::deleteTexture(doomed);
    mTextures[0] = 0;
    EXPECT_EQ(doomed, GraphicsGL::getState()->textures[0].boundTexture);
    // GL itself unbinds a bound texture when it is deleted, so GL and the record now differ on
    // purpose.
    EXPECT_EQ(0, glInt(GL_TEXTURE_BINDING_2D));

    GLuint fresh[4] = {0, 0, 0, 0};
    glGenTextures(4, fresh);
    for (GLuint name : fresh) {
        EXPECT_NE(doomed, name);
    }
    glDeleteTextures(4, fresh);
}

TEST_F(GraphicsGLTest, FramebufferBindingsReachGL)
{
    Platform::OESFunctions const& f = Platform::oes();
    GLuint framebuffer = 0;
    f.genFramebuffers(1, &framebuffer);
    GraphicsGL::bindFramebuffer(static_cast<int>(framebuffer));
    GraphicsGL::bindFramebuffer(static_cast<int>(framebuffer));
    EXPECT_EQ(1u, issued());
    EXPECT_EQ(static_cast<GLint>(framebuffer), glInt(GL_FRAMEBUFFER_BINDING_OES));
    // The screen is bound again before the delete. Deleting a bound framebuffer makes GL fall back
    // to 0, which is not the screen in this offscreen context, and the record would not notice.
    GraphicsGL::bindFramebuffer(GraphicsGL::getState()->screenFramebuffer);
    EXPECT_EQ(static_cast<GLint>(context()->screenFramebuffer()), glInt(GL_FRAMEBUFFER_BINDING_OES));
    f.deleteFramebuffers(1, &framebuffer);
}

TEST_F(GraphicsGLTest, CheckForErrorNamesTheCode)
{
    EXPECT_EQ("", captureStderr([] { EXPECT_EQ(0u, GraphicsGL::checkForError()); }));

    // GL holds the error flag until someone reads it, so checkForError can find it later.
    glEnable(0x1234);  // not a capability: GL_INVALID_ENUM
    GLenum code = 0;
    std::string log = captureStderr([&] { code = GraphicsGL::checkForError(); });
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), code);
    // The message stands between two rows of 90 marks: one is searched from the start of the log,
    // the other from the message onwards. The code is printed in hexadecimal, so GL_INVALID_ENUM
    // shows as 500.
    std::string row(90, '#');
    size_t first = log.find(row);
    size_t middle = log.find("OpenGL error: Invalid enum [500]");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, middle);
    EXPECT_LT(first, middle);
    EXPECT_NE(std::string::npos, log.find(row, middle));
    EXPECT_EQ(0u, GraphicsGL::checkForError());  // nothing left pending
}

TEST_F(GraphicsGLTest, ExtensionsAreDetectedAndVertexArraysProbed)
{
    GraphicsGL::Extensions const* e = GraphicsGL::getExtensions();
    EXPECT_TRUE(e->framebufferObject);
    EXPECT_TRUE(e->mapBuffer);
    // Mesa lists GL_OES_vertex_array_object but its calls fail; the flag
    // reflects what works, never just what is listed.
    EXPECT_EQ(Platform::vertexArrayObjectWorks(), e->vertexArrayObject);
    // Probing may provoke GL errors. One left pending would be blamed on whatever code checks
    // next.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
