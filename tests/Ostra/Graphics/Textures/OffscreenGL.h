// Test fixture for engine code that needs real GL: one offscreen context per
// test suite, GraphicsGL's record reset before every test, the texture cache
// and file sources emptied after it, and helpers that write image files and
// draw textured quads.
#pragma once

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace OstraTest {

class OffscreenGLTest : public ::testing::Test {
public:
    static constexpr int kSize = 64;

    static void SetUpTestSuite() { context() = Platform::createOffscreenContext(kSize, kSize); }
    static void TearDownTestSuite() { context().reset(); }

protected:
    void SetUp() override
    {
        if (!context()) {
            GTEST_SKIP() << "no offscreen GL on this machine";
        }
        ASSERT_TRUE(context()->makeCurrent());
        Ostra::GraphicsGL::resetState();
        Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 1);
        Ostra::TextureManager::resetForTests();
    }

    void TearDown() override
    {
        // Cached textures hold GL names of this context: drop them while it is current.
        Ostra::TextureManager::resetForTests();
        Ostra::FileManager::resetForTests();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static std::unique_ptr<Platform::GLContext>& context()
    {
        static std::unique_ptr<Platform::GLContext> sContext;
        return sContext;
    }

    // Writes an RGBA8 PNG under the content folder; `name` starts with '/'.
    void writePNG(std::string const& name, int w, int h, std::vector<unsigned char> const& rgba)
    {
        ASSERT_EQ(static_cast<size_t>(w) * h * 4, rgba.size());
        ASSERT_NE(0, stbi_write_png(mDir.file(name.substr(1)).c_str(), w, h, 4, rgba.data(), w * 4));
    }

    // A w x h picture of one colour.
    void writeSolidPNG(std::string const& name, int w, int h, unsigned char r, unsigned char g, unsigned char b,
                       unsigned char a = 255)
    {
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = a;
        }
        writePNG(name, w, h, rgba);
    }

    void writeFile(std::string const& name, std::string const& bytes) { mDir.write(name.substr(1), bytes); }

    // Clears the screen to opaque black and draws `texture` (GL name) on a
    // quad covering the whole screen with texture coordinates (0,0)-(maxU,maxV)
    // from the top-left corner, through GraphicsGL like engine code does.
    void drawFullScreenQuad(GLuint texture, float maxU = 1.0f, float maxV = 1.0f)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, kSize, kSize, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLfloat const vertices[] = {0, 0, kSize, 0, 0, kSize, kSize, kSize};
        GLfloat const uvs[] = {0, 0, maxU, 0, 0, maxV, maxU, maxV};
        Ostra::GraphicsGL::setActiveTexture(0);
        Ostra::GraphicsGL::setTextureEnabled(true);
        Ostra::GraphicsGL::bindTexture(texture);
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
        Ostra::GraphicsGL::setBlending(false);
        Ostra::GraphicsGL::enableVertexClientState();
        Ostra::GraphicsGL::enableTextureClientState();
        Ostra::GraphicsGL::disableColorClientState();
        glColor4f(1, 1, 1, 1);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        context()->present();
    }

    // Pixel (x, y) of the screen, from the top-left.
    std::vector<unsigned char> pixelAt(std::vector<unsigned char> const& screen, int x, int y)
    {
        size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
        return std::vector<unsigned char>(screen.begin() + i, screen.begin() + i + 4);
    }

    // True when every channel is within `tolerance` of the expected colour.
    static ::testing::AssertionResult near(std::vector<unsigned char> const& got, int r, int g, int b,
                                           int tolerance = 3)
    {
        int want[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            if (std::abs(got[c] - want[c]) > tolerance) {
                return ::testing::AssertionFailure() << "got (" << int(got[0]) << "," << int(got[1]) << ","
                                                     << int(got[2]) << ") want (" << r << "," << g << "," << b << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    TempDir mDir;
};

}  // namespace OstraTest
