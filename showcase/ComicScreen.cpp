#include "ComicScreen.h"

#include "SampleComic.h"
#include "Screens.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/FontManager.h"

#include <vector>

namespace Showcase {

ComicScreen::ComicScreen(unsigned name) : GameScreen(name) {}

ComicScreen::~ComicScreen() {}

void ComicScreen::enter()
{
    std::vector<Ostra::SharedPtr<Ostra::Texture>> panels;
    for (int i = 0; i < kSampleComicPanelCount; ++i) {
        panels.push_back(Ostra::TextureManager::getManager()->getTexture(
            sampleComicPanelPath(i), Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, false));
    }
    addSampleComicPanels(mStrip, panels);
    mStrip.handleTouch();
    mFont = Ostra::FontManager::getInstancePtr()->getFont("normal");
}

void ComicScreen::exit() {}

void ComicScreen::_leave()
{
    // Refused while a transition still runs (the strip's own have ended by
    // then); asked again next frame.
    if (!mLeaving) {
        mLeaving = goTo(Stop::Menu, TRANSITION_FADE);
    }
}

void ComicScreen::update(float dt, bool)
{
    if (mStrip.update(dt)) {
        _leave();
    }
}

void ComicScreen::draw(int layer)
{
    if (layer != 0) {
        return;
    }
    drawBackdrop(this);
    mBatch.start();
    mStrip.draw(mBatch);
    mBatch.flush();
    // The strip leaves its camera's projection loaded.
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    if (mFont != nullptr && !mLeaving) {
        Ostra::Vector2 const view = Ostra::ScreenCoord::sScreenSize;
        mBatch.start();
        mBatch.drawString(2, mFont, "Tap to skip", Ostra::Vector2(view.X - 8.0f, view.Y - 24.0f), 0.0f, 0.6f,
                          Ostra::Color(255, 255, 255, 200), Ostra::SpriteBatch::JUSTIFY_RIGHT);
        mBatch.flush();
    }
}

void ComicScreen::touchDown(int, Ostra::Vector2)
{
    // On the last panel there is nothing left to skip to but the menu; the
    // strip would only let its glide run out.
    bool const last = mStrip.getCurrentPanel() >= mStrip.getPanelCount() && mStrip.getTransition() == nullptr;
    if (last) {
        _leave();
    } else {
        mStrip.handleTouch();
    }
}

}  // namespace Showcase
