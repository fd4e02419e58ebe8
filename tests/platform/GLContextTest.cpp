// The offscreen context against real Mesa GL: the screen framebuffer, read-back
// orientation, the OES table, and screenshots; and the window context through
// SDL's display-less driver.
#include "Platform/GLContext.h"

#include "Platform/FileWriter.h"
#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

class OffscreenContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(32, 16); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL on this machine";
        }
        ASSERT_TRUE(sContext->makeCurrent());
    }

    static std::unique_ptr<Platform::GLContext> sContext;
};

std::unique_ptr<Platform::GLContext> OffscreenContextTest::sContext;

TEST_F(OffscreenContextTest, DescribesItselfAndBindsItsScreen)
{
    EXPECT_EQ(Platform::GLContext::KIND_OFFSCREEN, sContext->kind());
    EXPECT_EQ(32, sContext->width());
    EXPECT_EQ(16, sContext->height());
    EXPECT_EQ(nullptr, sContext->nativeWindow());
    EXPECT_NE(0u, sContext->screenFramebuffer());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLint>(sContext->screenFramebuffer()), bound);
    EXPECT_TRUE(Platform::oes().hasFramebufferObject());
    EXPECT_STREQ("OpenGL ES-CM 1.1", std::string(reinterpret_cast<char const*>(glGetString(GL_VERSION))).substr(0, 16).c_str());
}

// GL counts rows from the bottom; readPixels must hand them out from the top.
TEST_F(OffscreenContextTest, ReadPixelsGivesRowsFromTheTop)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, 4);  // the bottom four rows in GL terms
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    sContext->present();

    std::vector<unsigned char> pixels = sContext->readPixels();
    ASSERT_EQ(32u * 16u * 4u, pixels.size());
    auto at = [&](int x, int y) { return pixels.data() + (y * 32 + x) * 4; };
    EXPECT_EQ(0, at(5, 0)[0]);
    EXPECT_EQ(255, at(5, 0)[2]);
    EXPECT_EQ(255, at(5, 15)[0]);
    EXPECT_EQ(0, at(5, 15)[2]);
    EXPECT_EQ(255, at(31, 12)[0]);
    EXPECT_EQ(0, at(31, 11)[0]);
}

// Reading the screen while another framebuffer is bound reads the screen and
// leaves the other binding in place.
TEST_F(OffscreenContextTest, ReadPixelsKeepsTheCurrentBinding)
{
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Platform::OESFunctions const& f = Platform::oes();
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f.genFramebuffers(1, &framebuffer);
    f.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    f.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES), f.checkFramebufferStatus(GL_FRAMEBUFFER_OES));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    std::vector<unsigned char> pixels = sContext->readPixels();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLint>(framebuffer), bound);

    f.bindFramebuffer(GL_FRAMEBUFFER_OES, sContext->screenFramebuffer());
    f.deleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Mesa lists GL_OES_vertex_array_object for ES 1.1 but refuses its calls; the
// probe must give an answer and leave no error behind.
TEST_F(OffscreenContextTest, VertexArrayProbeLeavesNoError)
{
    bool works = Platform::vertexArrayObjectWorks();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    if (works) {
        GLint bound = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &bound);
        EXPECT_EQ(0, bound);
    }
}

TEST_F(OffscreenContextTest, ScreenshotRoundTrips)
{
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels = sContext->readPixels();
    OstraTest::TempDir dir;
    std::string path = dir.file("shot.png");
    ASSERT_TRUE(Platform::writePNG(path, 32, 16, pixels.data()));
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(32, w);
    EXPECT_EQ(16, h);
    EXPECT_EQ(0, std::memcmp(back, pixels.data(), pixels.size()));
    stbi_image_free(back);
    EXPECT_FALSE(Platform::writePNG(path, 0, 16, pixels.data()));
}

TEST(OffscreenContext, RefusesEmptySizeAndSupportsTwoAtOnce)
{
    EXPECT_EQ(nullptr, Platform::createOffscreenContext(0, 10));
    auto a = Platform::createOffscreenContext(8, 8);
    if (!a) {
        GTEST_SKIP() << "no offscreen GL on this machine";
    }
    auto b = Platform::createOffscreenContext(4, 4);
    ASSERT_NE(nullptr, b);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(a->makeCurrent());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    b.reset();  // the display stays open for `a`
    ASSERT_TRUE(a->makeCurrent());
    std::vector<unsigned char> pixels = a->readPixels();
    ASSERT_EQ(8u * 8u * 4u, pixels.size());
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[3]);
}

// The rasteriser's thread count: one more than this process's cores when
// unset, and a value already in the environment is left alone.
TEST(SoftwareRaster, SparesOneThreadUnlessTheUserChose)
{
    char const* before = std::getenv("LP_NUM_THREADS");
    std::string const saved = before ? before : "";
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof cores, &cores));
    int const count = CPU_COUNT(&cores);

    unsetenv("LP_NUM_THREADS");
    Platform::spareSoftwareRasterThread();
    char const* chosen = std::getenv("LP_NUM_THREADS");
    if (count < 2) {
        EXPECT_EQ(nullptr, chosen);
    } else {
        ASSERT_NE(nullptr, chosen);
        EXPECT_EQ(std::to_string(count + 1), chosen);
    }

    setenv("LP_NUM_THREADS", "5", 1);
    Platform::spareSoftwareRasterThread();
    EXPECT_STREQ("5", std::getenv("LP_NUM_THREADS"));

    if (before) {
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    } else {
        unsetenv("LP_NUM_THREADS");
    }
}

// Where the driver keeps its compiled shaders, by what the environment
// already says: a run that changes what shaders draw keeps none, a folder or
// switch of the user's stands, and otherwise the program's own folder holds
// them, never reached through a link below the trusted root.
TEST(DriverShaders, KeptInTheProgramsFolderUnlessTheEnvironmentChose)
{
    char const* const names[] = {"LP_PERF", "MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE",
                                 "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE"};
    std::vector<std::pair<std::string, char const*>> saved;
    for (char const* name : names) {
        char const* value = std::getenv(name);
        saved.emplace_back(name, value ? strdup(value) : nullptr);
    }
    OstraTest::TempDir scratch;
    scratch.write("file_in_the_way", "x");
    std::filesystem::create_directories(scratch.file("outside"));
    std::filesystem::create_symlink(scratch.file("outside"), scratch.file("linked"));
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } rootReset;
    Platform::setTrustedWriteRoot(scratch.path());

    struct Case {
        char const* what;
        std::vector<std::pair<char const*, char const*>> environment;
        std::string folder;
        bool kept;
        char const* dir;      // MESA_SHADER_CACHE_DIR afterwards; "=" for the folder
        char const* disable;  // MESA_SHADER_CACHE_DISABLE afterwards
    };
    std::string const own = scratch.file("own/Caches");
    Case const cases[] = {
        {"nothing chosen", {}, own, true, "=", nullptr},
        {"an empty LP_PERF changes nothing", {{"LP_PERF", ""}}, own, true, "=", nullptr},
        {"LP_PERF set", {{"LP_PERF", "no_tex"}}, own, true, nullptr, "true"},
        {"LP_PERF over the user's folder", {{"LP_PERF", "no_tex"}, {"MESA_SHADER_CACHE_DIR", "/somewhere"}}, own,
         true, "/somewhere", "true"},
        {"the user's folder", {{"MESA_SHADER_CACHE_DIR", "/somewhere"}}, own, true, "/somewhere", nullptr},
        {"the user's switch", {{"MESA_SHADER_CACHE_DISABLE", "false"}}, own, true, nullptr, "false"},
        {"the deprecated folder", {{"MESA_GLSL_CACHE_DIR", "/elsewhere"}}, own, true, nullptr, nullptr},
        {"the deprecated switch", {{"MESA_GLSL_CACHE_DISABLE", "true"}}, own, true, nullptr, nullptr},
        {"no folder", {}, "", false, nullptr, "true"},
        {"a file in the way", {}, scratch.file("file_in_the_way"), false, nullptr, "true"},
        {"a link in the way", {}, scratch.file("linked"), false, nullptr, "true"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (char const* name : names) {
            unsetenv(name);
        }
        for (auto const& entry : c.environment) {
            setenv(entry.first, entry.second, 1);
        }
        std::string error;
        EXPECT_EQ(c.kept, Platform::keepDriverShadersIn(c.folder, &error)) << error;
        EXPECT_EQ(c.kept, error.empty()) << error;
        char const* dir = std::getenv("MESA_SHADER_CACHE_DIR");
        char const* disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
        bool const inTheFolder = c.dir && std::string(c.dir) == "=";
        std::string const expectedDir = inTheFolder ? c.folder : c.dir ? c.dir : "";
        EXPECT_EQ(expectedDir, dir ? dir : "");
        EXPECT_EQ(std::string(c.disable ? c.disable : ""), disable ? disable : "");
        if (inTheFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder + "/mesa_shader_cache"));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.file("outside")));

    for (auto const& entry : saved) {
        if (entry.second) {
            setenv(entry.first.c_str(), entry.second, 1);
            free(const_cast<char*>(entry.second));
        } else {
            unsetenv(entry.first.c_str());
        }
    }
}

}  // namespace

namespace {

// SDL's offscreen video driver gives a real window context with no display.
// The engine sees the view (16 x 24 points at twice the pixels here) in its
// own framebuffer whatever the window's size; the window opens at the size
// the display's usable area gives, may be resized, and shows the view.
TEST(WindowContext, DrawsTheViewAndShowsItInTheWindow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL unloads its GL library with its last window, leaving what Mesa keeps
    // in its globals for the life of the process unreachable: a leak to the
    // leak checker. The test holds the library until the process ends.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
        GTEST_SKIP() << "no SDL GL on this machine: " << SDL_GetError();
    }
    Platform::WindowSize const points{16, 24};
    Platform::WindowSize const pixels{32, 48};
    std::unique_ptr<Platform::GLContext> window = Platform::createWindowContext("test", points, pixels);
    if (!window) {
        GTEST_SKIP() << "no SDL GL window on this machine";
    }
    EXPECT_EQ(Platform::GLContext::KIND_WINDOW, window->kind());
    SDL_Window* const sdlWindow = static_cast<SDL_Window*>(window->nativeWindow());
    ASSERT_NE(nullptr, sdlWindow);
    EXPECT_NE(0u, window->screenFramebuffer());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLint>(window->screenFramebuffer()), bound);
    EXPECT_EQ(32, window->width());
    EXPECT_EQ(48, window->height());
    std::string version = reinterpret_cast<char const*>(glGetString(GL_VERSION));
    EXPECT_EQ(0u, version.find("OpenGL ES-CM 1.1")) << version;
    EXPECT_TRUE(Platform::oes().hasFramebufferObject());

    SDL_Rect usable;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdlWindow), &usable)) << SDL_GetError();
    Platform::WindowSize const expected = Platform::defaultWindowSize(points, {usable.w, usable.h});
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    EXPECT_EQ(expected.width, width);
    EXPECT_EQ(expected.height, height);
    EXPECT_GT(height, 24) << "larger than the view on any display";
    SDL_GetWindowMinimumSize(sdlWindow, &width, &height);
    EXPECT_EQ(8, width);
    EXPECT_EQ(12, height);
    EXPECT_NE(0u, SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_RESIZABLE);

    // The view: blue, its top quarter red (GL counts rows from the bottom).
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 36, 32, 12);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<unsigned char> const view = window->readPixels();
    ASSERT_EQ(32u * 48u * 4u, view.size());
    EXPECT_EQ(255, view[0]) << "top row red";
    EXPECT_EQ(255, view[view.size() - 2]) << "bottom row blue";

    // The window shows it, scaled to the window's whole height (SDL's
    // display-less window is a single-buffered surface, read back through
    // framebuffer 0).
    window->present();
    SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
    ASSERT_EQ(expected.width, width);
    Platform::oes().bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    auto shown = [](int x, int y) {
        unsigned char pixel[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return (pixel[0] == 255 ? "red" : pixel[2] == 255 ? "blue" : "other") + std::string();
    };
    EXPECT_EQ("red", shown(width / 2, height - 2));
    EXPECT_EQ("red", shown(1, height - height / 8));
    EXPECT_EQ("blue", shown(width - 2, height / 2));
    EXPECT_EQ("blue", shown(width / 2, 1));
    Platform::oes().bindFramebuffer(GL_FRAMEBUFFER_OES, window->screenFramebuffer());

    // Shown in a resized window, wider than the view: the engine's context
    // and framebuffer are current again after the present, its view as it was.
    SDL_SetWindowSize(sdlWindow, 300, 100);
    window->present();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLint>(window->screenFramebuffer()), bound);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(view, window->readPixels());
    EXPECT_EQ(32, window->width());
    EXPECT_EQ(48, window->height());
}

}  // namespace
