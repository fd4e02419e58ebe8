#include "ScreenScene.h"

#include "CharacterScreen.h"
#include "TestScreen.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"

#include <cstdio>

namespace Shell {

ScreenScene::~ScreenScene() { Ostra::ScreenManager::resetForTests(); }

bool ScreenScene::load()
{
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    textures->loadTextureSettings("/Tarrow/Data/textureSettings.xml");
    textures->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    fonts->mFontTexturePath = "/Tarrow/Fonts/";
    fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
    Ostra::BitmapFont* font = fonts->getFont("normal");
    if (!font || font->mPageTextures.empty() || !font->mPageTextures[0]->isLoaded()) {
        std::fprintf(stderr, "tarrow: the font \"normal\" did not load\n");
        return false;
    }

    TestScreen::registerLoader();
    CharacterScreen::registerLoader();
    Ostra::ScreenManager::pushScreen(TestScreen::kName);
    // Pip stands over the layout and lets every touch through to it.
    Ostra::ScreenManager::pushScreen(CharacterScreen::kName);
    Ostra::ScreenManager::commitScreenChanges();
    // The push is carried out by the first update; do it now so the first
    // frame already shows the screen.
    Ostra::ScreenManager::update(0.0f);
    if (Ostra::ScreenManager::peekTop() == nullptr) {
        std::fprintf(stderr, "tarrow: the widget test screen did not open\n");
        return false;
    }
    return true;
}

void ScreenScene::update(float seconds) { Ostra::ScreenManager::update(seconds); }

void ScreenScene::draw(int pixelWidth, int pixelHeight)
{
    Ostra::GraphicsGL::setViewport(0, 0, pixelWidth, pixelHeight);
    glClearColor(0.09f, 0.11f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    // The interface textures and the font are premultiplied while loading.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
}

void ScreenScene::touchDown(int fingerID, Ostra::Vector2 position)
{
    Ostra::ScreenManager::touchDown(fingerID, position);
}

void ScreenScene::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    Ostra::ScreenManager::touchMoved(fingerID, position, previousPosition);
}

void ScreenScene::touchUp(int fingerID, Ostra::Vector2 position) { Ostra::ScreenManager::touchUp(fingerID, position); }

}  // namespace Shell
