#include "ScreenScene.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Platform/AudioKit.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Shell {

namespace {

const char* const kSoundList = "/Tarrow/Data/SoundList.xml";
const unsigned kSampleRate = 44100;
const int kMusicGroup = 0;

bool pathExists(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Whether a sound device may open. Where none can, SDL's probing of the sound
// libraries prints their complaints before the kit falls back to silence;
// choosing silence up front keeps the program quiet. An explicit choice
// (SDL_AUDIODRIVER, OSTRA_AUDIO_OUTPUT) is always left to the kit.
bool soundDeviceLikely()
{
    if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("OSTRA_AUDIO_OUTPUT") != nullptr ||
        std::getenv("PULSE_SERVER") != nullptr) {
        return true;
    }
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::string dir = runtime;
        if (pathExists(dir + "/pulse/native") || pathExists(dir + "/pipewire-0")) {
            return true;
        }
    }
    glob_t found;
    bool playback = glob("/dev/snd/pcmC*D*p", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return playback;
}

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
    if (!soundDeviceLikely()) {
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Silent);
    }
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
    clearToBackdrop();
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    // The interface textures and the font are premultiplied while loading.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace Shell
