#include "ScreenScene.h"

#include "Scene.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Showcase {

namespace {

const char* const kSoundList = "/Tarrow/Data/SoundList.xml";
const unsigned kSampleRate = 44100;
const int kMusicGroup = 0;

// The showcase's tables hold a few languages only; under any other the
// showcase shows the English text rather than missing-text markers.
void fillMissingTextsWithEnglish()
{
    Ostra::Language const current = Ostra::TextManager::mCurrentLanguage;
    if (current == Ostra::LANGUAGE_ENGLISH_NTSC) {
        return;
    }
    auto& texts = Ostra::TextManager::mDictionary;
    auto englishTexts = texts.find(Ostra::LANGUAGE_ENGLISH_NTSC);
    if (englishTexts != texts.end()) {
        texts[current].insert(englishTexts->second.begin(), englishTexts->second.end());
    }
    auto& subtitles = Ostra::TextManager::mSubtitles;
    auto englishSubtitles = subtitles.find(Ostra::LANGUAGE_ENGLISH_NTSC);
    if (englishSubtitles != subtitles.end()) {
        subtitles[current].insert(englishSubtitles->second.begin(), englishSubtitles->second.end());
    }
}

void startSound()
{
    std::string list = kSoundList;
    Ostra::SoundManager::getInstancePtr()->init(list, kSampleRate);
}

}  // namespace

ScreenScene::ScreenScene(Stop start, bool music) : mStart(start), mMusic(music) {}

ScreenScene::~ScreenScene()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::SoundManager::teardown();
}

bool ScreenScene::load()
{
    // Start-up has read the common texture settings already.
    Ostra::TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    fonts->mFontTexturePath = "/Tarrow/Fonts/";
    fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
    Ostra::BitmapFont* font = fonts->getFont("normal");
    if (!font || font->mPageTextures.empty() || !font->mPageTextures[0]->isLoaded()) {
        std::fprintf(stderr, "tarrow: the font \"normal\" did not load\n");
        return false;
    }
    // Before any layout: labels and buttons look their texts up as they load.
    // Every language, so that the showcase's texts exist whatever the user's is.
    std::vector<Ostra::Language> allLanguages;
    Ostra::TextManager::loadScriptFromTSV("/Tarrow/Data/Strings.tsv", allLanguages);
    Ostra::TextManager::loadSubtitlesFromTSV("/Tarrow/Data/Subtitles.tsv", allLanguages);
    fillMissingTextsWithEnglish();
    startSound();
    if (mMusic) {
        Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMusicGroup, false);
    }

    Ostra::ScreenManager::mPreDrawCallback = Ostra::makeCallback(this, &ScreenScene::preDraw);
    goTo(mStart, TRANSITION_NONE);
    return true;
}

void ScreenScene::registerScreenLoader() { registerScreens(); }

void ScreenScene::preDraw(void*)
{
    Shell::clearToBackdrop();
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    // The interface textures and the font are premultiplied while loading.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace Showcase
