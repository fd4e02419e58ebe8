// A fixture for drawing tests: one offscreen GL context per test suite (64 x 64
// pixels), a fresh GL state record, a temporary content folder mounted in the
// FileManager, an empty texture cache, and the screen projection in pixels.
#pragma once

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace OstraTest {

// The pure colours drawing tests paint with and expect back.
inline Ostra::Color const& kRed = Ostra::Color::Red;
inline Ostra::Color const& kGreen = Ostra::Color::Green;
inline Ostra::Color const& kBlue = Ostra::Color::Blue;
inline Ostra::Color const& kWhite = Ostra::Color::White;
inline Ostra::Color const& kBlack = Ostra::Color::Black;

class GLDrawingTest : public testing::Test {
protected:
    static const int kSize = 64;

    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(kSize, kSize); }

    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context on this machine";
        }
        mSavedSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        sContext->makeCurrent();
        Ostra::GraphicsGL::resetState();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        Ostra::TextureManager::resetForTests();
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Ostra::FontManager::getInstancePtr()->mFontTexturePath = "/Fonts/";
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(kSize, kSize);
        Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
        Ostra::SpriteBatch::setDefaultProjectionMatrix();
        clear(Ostra::Color(0, 0, 0, 255));
        // Replace, so pixels show exactly what was drawn unless a test blends.
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        // Textures die while their context is current.
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Ostra::TextureManager::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    static void clear(Ostra::Color const& c)
    {
        glClearColor(c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Writes an RGBA image (rows from the top) as a PNG into the content folder.
    void writePng(std::string const& relative, int width, int height, std::vector<Ostra::Color> const& pixels)
    {
        std::string path = mDir.file(relative);
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
    }

    // A texture loaded through the texture manager, from the content folder.
    Ostra::SharedPtr<Ostra::Texture> texture(std::string const& contentPath)
    {
        return Ostra::TextureManager::getManager()->getTexture(contentPath, Ostra::SharedPtr<Ostra::Callback>(),
                                                               Ostra::FileManager::PP_NO_TAGS, false);
    }

    // A width x height texture of one colour, saved as /T/<name>.png and loaded.
    Ostra::SharedPtr<Ostra::Texture> solidTexture(std::string const& name, Ostra::Color const& c, int width = 2,
                                                  int height = 2)
    {
        writePng("T/" + name + ".png", width, height, std::vector<Ostra::Color>(size_t(width) * height, c));
        return texture("/T/" + name + ".png");
    }

    // The screen's pixel at (x, y), y counted from the top.
    Ostra::Color pixel(int x, int y)
    {
        if (mPixels.empty() || mPixelsStale) {
            mPixels = sContext->readPixels();
            mPixelsStale = false;
        }
        size_t at = (size_t(y) * kSize + x) * 4;
        return Ostra::Color(mPixels[at], mPixels[at + 1], mPixels[at + 2], mPixels[at + 3]);
    }

    // Call after drawing so that pixel() reads the screen again.
    void drawn() { mPixelsStale = true; }

    // GL's two texture units are on and off, with and without a coordinate
    // array, as the engine's state record says; unit 0 is active afterwards.
    static void expectTextureUnitsAsRecorded()
    {
        Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
        for (int unit = 0; unit < 2; ++unit) {
            SCOPED_TRACE(unit);
            Ostra::GraphicsGL::setActiveTexture(unit);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, state->textures[unit].enabled);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE, state->textures[unit].texCoordArrayEnabled);
        }
        Ostra::GraphicsGL::setActiveTexture(0);
    }

    static testing::AssertionResult near(Ostra::Color const& actual, Ostra::Color const& expected,
                                         int tolerance = 3)
    {
        int diffs[3] = {actual.R - expected.R, actual.G - expected.G, actual.B - expected.B};
        for (int d : diffs) {
            if (std::abs(d) > tolerance) {
                return testing::AssertionFailure()
                       << "got (" << int(actual.R) << ", " << int(actual.G) << ", " << int(actual.B)
                       << "), expected (" << int(expected.R) << ", " << int(expected.G) << ", "
                       << int(expected.B) << ") within " << tolerance;
            }
        }
        return testing::AssertionSuccess();
    }

    static inline std::unique_ptr<Platform::GLContext> sContext;
    TempDir mDir;
    int mSavedSeverity = 0;
    std::vector<unsigned char> mPixels;
    bool mPixelsStale = true;
};

}  // namespace OstraTest
