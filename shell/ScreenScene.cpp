#include "ScreenScene.h"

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
    // Before any layout: labels and buttons look their texts up as they load.
    std::vector<Ostra::Language> allLanguages;
    Ostra::TextManager::loadScriptFromTSV("/Tarrow/Data/Strings.tsv", allLanguages);
    Ostra::TextManager::loadSubtitlesFromTSV("/Tarrow/Data/Subtitles.tsv", allLanguages);
    startSound();
    if (mMusic) {
        Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMusicGroup, false);
    }

    registerScreens();
    goTo(mStart, TRANSITION_NONE);
    // The change is carried out by the first update; do it now so the first
    // frame already shows the screens.
    Ostra::ScreenManager::update(0.0f);
    if (Ostra::ScreenManager::peekTop() == nullptr) {
        std::fprintf(stderr, "tarrow: the first screen did not open\n");
        return false;
    }
    return true;
}

void ScreenScene::update(float seconds)
{
    Ostra::ScreenManager::update(seconds);
    Ostra::SoundManager::getInstancePtr()->update(seconds);
}

void ScreenScene::draw(int pixelWidth, int pixelHeight)
{
    Ostra::GraphicsGL::setViewport(0, 0, pixelWidth, pixelHeight);
    clearToBackdrop();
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
