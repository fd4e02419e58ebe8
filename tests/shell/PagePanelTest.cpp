// The page panel drawn offscreen over a plain green "game": the game shows
// dimmed around the panel, the header is warm, the close button sits at the
// header's right end with its cross, and the title is set in the header.
#include "PagePanel.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Platform/GLContext.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

struct Pixel {
    int r, g, b;
};

class PagePanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(320, 480); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        Ostra::GraphicsGL::resetState();
        glViewport(0, 0, 320, 480);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel at view point (x, y), origin top-left.
    static Pixel at(int x, int y)
    {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return Pixel{rgba[0], rgba[1], rgba[2]};
    }

    static std::unique_ptr<Platform::GLContext> sContext;
};

std::unique_ptr<Platform::GLContext> PagePanelTest::sContext;

TEST_F(PagePanelTest, ThePanelCoversTheDimmedGameWithATitledHeaderAndACloseButton)
{
    Shell::PagePanel const panel(320.0f, 480.0f);
    panel.draw("More games");

    // Around the panel the game shows through, dimmed.
    Pixel const dimmed = at(4, 4);
    EXPECT_EQ(0, dimmed.r);
    EXPECT_NEAR(115, dimmed.g, 3);

    Shell::PanelRect const close = panel.closeButton();
    Shell::PanelRect const header = panel.header();
    // The button lies inside the header, at its right end, and is finger-sized.
    EXPECT_GE(close.x, header.x);
    EXPECT_LE(close.x + close.width, header.x + header.width);
    EXPECT_GE(close.width, 30.0f);
    // Its corner is the button's dark warm colour, its middle the cross's ink.
    Pixel const corner = at(int(close.x) + 2, int(close.y) + 2);
    EXPECT_GT(corner.r, corner.g);
    EXPECT_GT(corner.g, corner.b);
    Pixel const cross = at(int(close.x + close.width / 2), int(close.y + close.height / 2));
    EXPECT_GT(cross.r, 240);
    EXPECT_GT(cross.b, 200);

    // The title's letters put ink into the header's left part; an empty title does not.
    auto inkInTitle = [&]() {
        int ink = 0;
        for (int y = int(header.y); y < int(header.y + header.height); ++y) {
            for (int x = int(header.x); x < int(close.x); ++x) {
                ink += at(x, y).b > 200 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(inkInTitle(), 100);
    glClear(GL_COLOR_BUFFER_BIT);
    panel.draw("");
    EXPECT_EQ(0, inkInTitle());
    // The body of the panel hides the game.
    Pixel const body = at(160, 300);
    EXPECT_LT(body.g, 100);
    EXPECT_GT(body.b, body.r);
}

}  // namespace
