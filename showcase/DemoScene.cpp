/*
 * Shows one animated page built from a few sprites and one bitmap font: a turning ring, a fitted
 * paragraph, a scrolling ticker and a pie timer. load must succeed before draw runs, because draw
 * indexes the sprites and uses the font, the wrapped text and the ticker width without checking
 * them. update only advances mTime, and everything that moves in draw is computed from that one
 * clock, so no positions are carried from frame to frame.
 */
#include "DemoScene.h"

#include "Screens.h"

#include "Ostra/Graphics/CircleHelper.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"

#include <cmath>
#include <cstdio>

namespace Showcase {

namespace {

const char* const kAtlas = "/Tarrow/Textures/sample_atlas.xml";
// The order matters: draw picks index 2, the star, for the middle, and the ring repeats the list
// in this order.
const char* const kSpriteNames[] = {"ball.png", "crate.png", "star.png", "gem.png", "ring.png"};
const char* const kParagraph =
    "Drag a finger through the ground to steer the water around rock and machinery. "
    "Every drop that reaches the goal counts.";
const char* const kTicker = "Wrapped, centred and clipped text from one bitmap font page - ";

}  // namespace

bool DemoScene::load()
{
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    // Comes before the atlas and the sprites, since the settings act while a texture loads. draw
    // blends with GL_ONE and so needs colours already multiplied by their alpha.
    textures->loadTextureSettings("/Tarrow/Data/textureSettings.xml");
    textures->loadTextureAtlas(kAtlas, Ostra::SharedPtr<Ostra::Callback>());
    for (const char* name : kSpriteNames) {
        Ostra::SharedPtr<Ostra::Texture> sprite = textures->getTexture(
            std::string("/Tarrow/Textures/sample/") + name, Ostra::SharedPtr<Ostra::Callback>(),
            Ostra::FileManager::PP_USE_TAGS, false);
        // One sprite that fails ends the whole load, so after a success mSprites holds all five
        // names in order.
        if (!sprite->isLoaded()) {
            std::fprintf(stderr, "tarrow: sample sprite %s did not load\n", name);
            return false;
        }
        mSprites.push_back(sprite);
    }

    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    fonts->mFontTexturePath = "/Tarrow/Fonts/";
    fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
    mFont = fonts->getFont("normal");
    if (!mFont || mFont->mPageTextures.empty() || !mFont->mPageTextures[0]->isLoaded()) {
        std::fprintf(stderr, "tarrow: the font \"normal\" did not load\n");
        return false;
    }
    // The width leaves 20 points on each side, matching the x of 20 where draw puts the text. The
    // height of 110 sits inside draw's 120-point panel with 5 points to spare above and below.
    Ostra::Vector2 box(Ostra::ScreenCoord::sScreenSize.X - 40.0f, 110.0f);
    // The text and mWrappedScale belong together: draw has to use both, or the line breaks would
    // no longer fit the box.
    mWrapped = mFont->wrapStringInSize(mWrappedScale, kParagraph, 1.0f, box);
    // Measured at scale 1, the same scale draw gives the ticker, so the width is also the distance
    // from one copy to the next.
    mTickerWidth = mFont->measureString(kTicker, 1.0f).X;
    return true;
}

void DemoScene::update(float seconds) { mTime += seconds; }

void DemoScene::draw(int pixelWidth, int pixelHeight)
{
    using Ostra::Color;
    using Ostra::Vector2;
    // The viewport is in pixels; everything placed below is in the units of sScreenSize.
    Ostra::GraphicsGL::setViewport(0, 0, pixelWidth, pixelHeight);
    Shell::clearToBackdrop();
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    // The sample textures are premultiplied while loading (texture settings).
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    Vector2 screen = Ostra::ScreenCoord::sScreenSize;
    Color white(255, 255, 255, 255);
    mBatch.start();

    mBatch.drawString(mFont, "Tarrow", Vector2(screen.X / 2, 16), 0.0f, 1.5f, white,
                      Ostra::SpriteBatch::JUSTIFY_CENTER);
    mBatch.drawLineColored(Vector2(20, 58), Vector2(screen.X - 20, 58), 2.0f, Color(90, 150, 255, 255));

    // A ring of sprites turning around the middle; each spins on its own.
    Vector2 centre(screen.X / 2, screen.Y * 0.42f);
    float radius = screen.X * 0.3f;
    int count = 10;
    for (int i = 0; i < count; ++i) {
        // Ten sprites stand 36 degrees apart, and the ring turns 0.8 radians a second, a full turn
        // in about 7.9 seconds.
        float a = mTime * 0.8f + 6.2831853f * i / count;
        Vector2 pos = centre + Vector2(std::cos(a), std::sin(a)) * radius;
        // With five sprites and ten places, each picture appears twice, at i and i + 5, on
        // opposite sides of the ring.
        mBatch.drawQuad(mSprites[i % mSprites.size()], pos, -a * 1.5f, Vector2(32, 32), white,
                        Ostra::VCBM_MODULATE);
    }
    mBatch.drawQuad(mSprites[2], centre, mTime, Vector2(56, 56), white, Ostra::VCBM_MODULATE);

    // The paragraph, fitted into its box at load.
    float top = screen.Y * 0.68f;
    mBatch.drawQuadColored(Vector2(screen.X / 2, top + 55), 0.0f, Vector2(screen.X - 30, 120),
                           Color(30, 36, 52, 255));
    mBatch.drawString(mFont, mWrapped, Vector2(20, top), 0.0f, mWrappedScale, Color(230, 230, 210, 255),
                      Ostra::SpriteBatch::JUSTIFY_LEFT);

    // A ticker scrolling through a clip window.
    Ostra::Rect clip(20, screen.Y - 34, screen.X - 80, 24);
    // Moves 60 points a second and wraps after one text width. With a width of 400, second 7 gives
    // 420, so scroll is 20 and the copies start at -20, 380 and 780 from the window's left edge.
    // The jump back is invisible because the next copy then stands where the last one was.
    float scroll = std::fmod(mTime * 60.0f, mTickerWidth);
    for (int copy = 0; copy < 3; ++copy) {
        mBatch.drawStringClipped(100, mFont, kTicker, Vector2(clip.upperLeft.X - scroll + copy * mTickerWidth,
                                                              clip.upperLeft.Y),
                                 clip, 0.0f, 1.0f, Color(255, 210, 90, 255), Ostra::SpriteBatch::JUSTIFY_LEFT);
    }
    mBatch.flush();

    // A pie timer in the corner, drawn at once (after the batch).
    float degrees = std::fmod(mTime * 90.0f, 360.0f);
    // The angle grows 90 degrees a second and starts over every 4 seconds: at 5 seconds, 450 wraps
    // to 90.
    Ostra::CircleHelper::drawFilledCircleSegment(Vector2(screen.X - 30, screen.Y - 22), 180.0f, 14.0f, degrees,
                                                 true, Color(90, 200, 120, 255));
}

}  // namespace Showcase
