// What the fade, block and wipe put on the screen, read back from an offscreen
// GL context of 64 x 64 points.
#include "../Graphics/GLTestFixture.h"

#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition_Block.h"
#include "Ostra/Screens/Transition_Fade.h"
#include "Ostra/Screens/Transition_Wipe.h"

#include <cstdlib>

namespace {

using namespace Ostra;
using namespace OstraTest;

class TransitionDrawTest : public OstraTest::GLDrawingTest {
protected:
    // Clears to white, draws the transition, and reads the screen back.
    void drawOverWhite(Transition& transition)
    {
        clear(kWhite);
        transition.draw();
        drawn();
    }

    // Lit caption pixels: bright on the black cover.
    int brightPixels()
    {
        int lit = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                lit += pixel(x, y).G > 128 ? 1 : 0;
            }
        }
        return lit;
    }

    // Adds the committed sample font "normal" and returns caption properties for it.
    PropertyList caption()
    {
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
        FontManager::getInstancePtr()->mFontTexturePath = "/Tarrow/Fonts/";
        FontManager::getInstancePtr()->addFont("normal", "/Tarrow/Fonts/normal.xml");
        PropertyList properties;
        properties.setValueForKey(Transition::tk_fontName, Property("normal"));
        properties.setValueForKey(Transition::tk_fontText, Property("Hi"));
        return properties;
    }
};

TEST_F(TransitionDrawTest, FadeDarkensToBlackAndClearsAgain)
{
    Transition_Fade fade;
    fade.setup(1.0f, PropertyList());

    fade.update(0.25f);  // alpha 127 of black, premultiplied over white
    drawOverWhite(fade);
    EXPECT_TRUE(near(pixel(0, 0), Color(128, 128, 128, 255)));
    EXPECT_TRUE(near(pixel(63, 63), Color(128, 128, 128, 255)));

    fade.update(0.25f);  // at the half: covered
    drawOverWhite(fade);
    EXPECT_TRUE(near(pixel(0, 0), kBlack, 0));
    EXPECT_TRUE(near(pixel(32, 32), kBlack, 0));
    EXPECT_TRUE(near(pixel(63, 63), kBlack, 0));

    fade.update(0.25f);  // phase 2
    fade.update(0.25f);  // done: clear
    drawOverWhite(fade);
    EXPECT_TRUE(near(pixel(32, 32), kWhite, 0));
}

TEST_F(TransitionDrawTest, BlockDrawsItsSetCellsInItsColour)
{
    std::srand(7);
    Transition_Block block;
    PropertyList properties;
    properties.setValueForKey(Transition::tk_blockDimensions, Property(Vector2(4, 3)));
    properties.setValueForKey(Transition::tk_color, Property(kRed));
    block.setup(1.0f, properties);

    block.update(0.25f);  // t = 0.5: 6 of 12 cells
    drawOverWhite(block);
    int red = 0;
    for (int i = 0; i < 12; ++i) {
        // The middle of cell i; cells are 16 x 21.33 points.
        int x = (i % 4) * 16 + 8;
        int y = static_cast<int>(((i / 4) + 0.5f) * 64.0f / 3.0f);
        bool set = block.getCells()[static_cast<size_t>(i)];
        EXPECT_TRUE(near(pixel(x, y), set ? kRed : kWhite, 0)) << "cell " << i;
        red += set ? 1 : 0;
    }
    EXPECT_EQ(red, 6);

    block.update(0.25f);  // covered: the whole screen, cell edges included
    drawOverWhite(block);
    for (int y = 0; y < kSize; y += 3) {
        for (int x = 0; x < kSize; x += 3) {
            ASSERT_TRUE(near(pixel(x, y), kRed, 0)) << x << "," << y;
        }
    }
}

TEST_F(TransitionDrawTest, WipePanelSlidesAcrossAndLeavesTheBlendStateAlone)
{
    Transition_Wipe wipe;
    PropertyList properties;
    properties.setValueForKey(Transition::tk_wipeDirection, Property(0));  // in from the right
    wipe.setup(1.0f, properties);

    GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wipe.update(0.25f);  // eased half way: the panel covers the right half
    drawOverWhite(wipe);
    EXPECT_TRUE(near(pixel(0, 32), kWhite, 0));
    EXPECT_TRUE(near(pixel(31, 32), kWhite, 0));
    EXPECT_TRUE(near(pixel(32, 0), kBlack, 0));
    EXPECT_TRUE(near(pixel(63, 63), kBlack, 0));
    EXPECT_EQ(GraphicsGL::getState()->blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(GraphicsGL::getState()->blendDst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));

    wipe.update(0.25f);  // covered
    drawOverWhite(wipe);
    EXPECT_TRUE(near(pixel(0, 0), kBlack, 0));
    EXPECT_TRUE(near(pixel(63, 63), kBlack, 0));
}

// Only the fade moves the caption's colour; the block and the wipe keep it
// transparent, so their caption is never seen.
TEST_F(TransitionDrawTest, OnlyTheFadeShowsItsCaption)
{
    PropertyList properties = caption();
    ASSERT_NE(FontManager::getInstancePtr()->getFont("normal"), nullptr);

    Transition_Fade fade;
    fade.setup(1.0f, properties);
    fade.update(0.5f);
    drawOverWhite(fade);
    int lit = brightPixels();
    EXPECT_GT(lit, 20) << "white text on the black cover";
    EXPECT_LT(lit, kSize * kSize / 4);
    EXPECT_TRUE(near(pixel(0, 0), kBlack, 0));

    Transition_Block block;
    block.setup(1.0f, properties);
    block.update(0.5f);
    drawOverWhite(block);
    EXPECT_EQ(brightPixels(), 0);

    Transition_Wipe wipe;
    wipe.setup(1.0f, properties);
    wipe.update(0.5f);
    drawOverWhite(wipe);
    EXPECT_EQ(brightPixels(), 0);
}

// A screen that fills the view with one colour through its own sprite batch.
class ColourScreen : public GameScreen {
public:
    ColourScreen(unsigned name, Color colour) : GameScreen(name), mColour(colour) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override
    {
        SpriteBatch::setDefaultProjectionMatrix();
        mBatch.start(SpriteBatch::BM_IMMEDIATE);
        mBatch.drawQuadColored(ScreenCoord::sScreenSize * 0.5f, 0.0f, ScreenCoord::sScreenSize, mColour);
        mBatch.flush();
    }

private:
    Color mColour;
    SpriteBatch mBatch;
};

void makeColourScreen(void* data)
{
    auto* params = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
    params->screen = new ColourScreen(params->screenName, params->screenName == 1 ? kRed : Color(0, 0, 255, 255));
}

// A whole frame loop: the fade covers the red screen, the blue one is pushed
// behind the cover, and the fade clears to show it.
TEST_F(TransitionDrawTest, TheScreenManagerSwapsScreensBehindAFade)
{
    ScreenManager::resetForTests();
    ScreenManager::addScreenLoader(makeCallback(&makeColourScreen), 50);
    ScreenManager::pushScreen(1);
    auto frame = [&] {
        ScreenManager::update(0.125f);
        clear(kWhite);
        ScreenManager::draw(ScreenManager::DRAW_ALL);
        drawn();
    };
    frame();
    EXPECT_TRUE(near(pixel(32, 32), kRed, 0));

    ScreenManager::pushScreen(2);
    ScreenManager::commitScreenChanges(1, 1.0f, PropertyList());  // the engine's fade
    frame();  // t = 0.25
    EXPECT_TRUE(near(pixel(32, 32), Color(191, 0, 0, 255), 1));
    frame();
    frame();
    frame();  // at the half: black
    EXPECT_TRUE(near(pixel(32, 32), kBlack, 0));
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);
    frame();  // phase 2: the gate opens
    EXPECT_TRUE(near(pixel(32, 32), kBlack, 0));
    frame();  // swapped behind the half-cleared cover
    EXPECT_EQ(ScreenManager::getScreenCount(), 2);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 128, 255), 1));
    frame();
    frame();  // done
    EXPECT_FALSE(ScreenManager::isTransitioning());
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 255, 255), 0));
    ScreenManager::resetForTests();
}

}  // namespace
