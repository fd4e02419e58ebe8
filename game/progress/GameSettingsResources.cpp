// The shared-resources half of Tarrow::GameSettings: the two fonts every
// screen writes with (and the pictures they draw inline), the fluids' textures,
// and rebuilding the sound manager with the player's audio settings.
#include "game/progress/GameSettings.h"

#include "game/objects/Door.h"
#include "game/objects/InteractiveObject.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/world/TC.h"
#include "game/world/World.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace Tarrow {
namespace GameSettings {

namespace {

using Ostra::SharedPtr;
using Ostra::Texture;

char const* const kTag = "ZKT";
char const* const kFontFolder = "/Tarrow/Fonts/";
char const* const kNormalFont = "normal";
char const* const kOutlinedFont = "outlined";
char const* const kFluidColorTexture = "/Tarrow/Textures/water_color.png";
char const* const kFluidAlphaTexture = "/Tarrow/Textures/water_alpha.png";
// A file's bytes read straight from the disk; empty when it cannot be read.
std::vector<unsigned char> wholeFile(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The folder of the hero's curve files, in content paths.
std::string const kHeroCurveFolder = "/Tarrow/Curves/Hero/";

// Every level draws with these: its objects' atlas (the slowest picture to
// decode by far, so first in the worker's queue), the terrain materials, the
// wind and the particles' atlases. Once loaded they stay for the next level
// instead of going with each screen that leaves.
char const* const kLevelTextures[] = {
    "/Tarrow/Textures/objects.png",
    "/Tarrow/Textures/materials_dirt.png",
    "/Tarrow/Textures/materials_stone_small.png",
    "/Tarrow/Textures/materials_ice.png",
    "/Tarrow/Textures/materials_rock_backdrop.png",
    "/Tarrow/Textures/materials_rock_backdrop-bright.png",
    "/Tarrow/Textures/particle_wind_ribbon_4.png",
    "/Tarrow/Textures/new_particle_atlas.png",
    "/Tarrow/Textures/particles.png",
};
// The first kLevelTexturesDecodedAhead of them start-up decodes on a worker
// while it does the rest. The particles' atlases are not among them: a level
// played at once draws its particles from single pictures, and the main menu
// loads the atlases itself.
size_t const kLevelTexturesDecodedAhead = 7;

char const* const kSoundList = "/Tarrow/Audio/sounds.xml";
unsigned int const kSoundSampleRate = 16000;
Ostra::MessageCategory const kGameMessages = 16;
int const kSoundManagerRebuiltMessage = 102;
int const kMenuMusicGroup = 0;

// ------------------------------------------------------------------ fonts

// The fonts of one group of languages. `face` is the face name the "normal"
// file declares, which tells whether the loaded fonts are already the right ones.
struct FontSet {
    char const* face;
    char const* normalFile;
    char const* outlinedFile;
    bool smallGlyphs;    // the inline pictures drawn at the smaller size
    bool wrapAtCharacters;  // the language writes without spaces between words
};

FontSet const kJapaneseFonts = {"DFHSGothic-W7", "/Tarrow/Fonts/HeiSeiGothic-26.fnt",
                                "/Tarrow/Fonts/HeiSeiGothic-26-outline.fnt", true, true};
FontSet const kKoreanFonts = {"KoreanFont", "/Tarrow/Fonts/KoreanFont.fnt", "/Tarrow/Fonts/KoreanFont-outline.fnt",
                              false, true};
FontSet const kSimplifiedChineseFonts = {"DFPYuanW9-GB", "/Tarrow/Fonts/DFPYuanW9-26.fnt",
                                         "/Tarrow/Fonts/DFPYuanW9-26-outline.fnt", true, true};
FontSet const kTraditionalChineseFonts = {"DFPNYuanXBold-B5", "/Tarrow/Fonts/DFNYuanXBold-26.fnt",
                                          "/Tarrow/Fonts/DFNYuanXBold-26-outline.fnt", true, true};
// Czech and Polish write with these too, so they expect this face as well:
// expecting the Latin face instead would keep the Latin fonts, which have no
// Czech or Polish letters, when the language changes to either from a Latin
// language.
FontSet const kCyrillicFonts = {"BlocTT", "/Tarrow/Fonts/Bloc-42.fnt", "/Tarrow/Fonts/Bloc-42-outline.fnt", false,
                                false};
FontSet const kLatinFonts = {"Las Vegas OT", "/Tarrow/Fonts/LasVegas-42.fnt", "/Tarrow/Fonts/LasVegas-42-outline.fnt",
                             false, false};

FontSet const& fontsFor(Ostra::Language language)
{
    switch (language) {
    case Ostra::LANGUAGE_JAPANESE:
        return kJapaneseFonts;
    case Ostra::LANGUAGE_KOREAN:
        return kKoreanFonts;
    case Ostra::LANGUAGE_CHINESE_SIMPLIFIED:
        return kSimplifiedChineseFonts;
    case Ostra::LANGUAGE_CHINESE_TRADITIONAL:
        return kTraditionalChineseFonts;
    case Ostra::LANGUAGE_RUSSIAN:
    case Ostra::LANGUAGE_CZECH:
    case Ostra::LANGUAGE_POLISH:
        return kCyrillicFonts;
    default:
        return kLatinFonts;
    }
}

// A picture drawn in place of a character: the Unicode code, the image under
// the font folder, its pixel rectangle, the drawn size, the offset from the
// pen and the pen advance.
struct InlineGlyph {
    bool outlined;  // registered on "outlined" instead of "normal"
    unsigned int code;
    char const* image;
    float x, y, w, h;
    float width, height;
    float offsetX, offsetY;
    float advance;
};

// For the fonts of about 42 pixels.
InlineGlyph const kLargeGlyphs[] = {
    {false, 9734, "goblin_char.png", 0, 0, 29, 42, 29, 42, 0, 0, 29},
    {false, 9856, "file_char.png", 0, 0, 38, 40, 38, 40, 0, 0, 38},
    {false, 10031, "twitter_char_white.png", 0, 0, 50, 36, 50, 36, -8, 1, 50},
    {true, 10031, "twitter_char_white_outlined.png", 0, 0, 50, 36, 50, 36, -8, 1, 50},
    {false, 10030, "facebook_char.png", 0, 0, 36, 36, 36, 36, -10, 5, 36},
    {true, 10030, "facebook_char.png", 0, 0, 36, 36, 36, 36, -10, 5, 36},
    {true, 9992, "globe-34.png", 0, 0, 42, 42, 42, 42, 0, 0, 43},
    {false, 9992, "globe-34.png", 0, 0, 42, 42, 42, 42, 0, 0, 43},
    {false, 36, "currency_dollar-34.png", 0, 0, 18, 26, 18, 26, 0, 7, 17},
    {false, 8364, "currency_euro-34.png", 0, 0, 22, 27, 22, 27, -2, 6, 19},
    {false, 165, "currency_yen-34.png", 0, 0, 22, 27, 22, 27, -2, 6, 19},
    {false, 163, "currency_pound-34.png", 0, 0, 19, 27, 19, 27, -1, 7, 17},
};

// For the fonts of about 26 pixels.
InlineGlyph const kSmallGlyphs[] = {
    {false, 9734, "goblin_char.png", 0, 0, 29, 42, 23, 34, 0, -5, 29},
    {false, 9856, "file_char.png", 0, 0, 38, 40, 31, 32, 0, -5, 38},
    {false, 10031, "twitter_char_white-22.png", 0, 0, 40, 29, 40, 29, -8, -4, 40},
    {true, 10031, "twitter_char_white_outlined-22.png", 0, 0, 40, 29, 40, 29, -8, -4, 40},
    {false, 10030, "facebook_char-22.png", 0, 0, 29, 29, 29, 29, -10, -3, 29},
    {true, 10030, "facebook_char-22.png", 0, 0, 29, 29, 29, 29, -10, -3, 29},
    {false, 36, "currency_dollar-22.png", 0, 0, 14, 20, 14, 20, 0, 5, 14},
    {false, 8364, "currency_euro-22.png", 0, 0, 19, 22, 19, 22, -1, 4, 17},
    {false, 165, "currency_yen-22.png", 0, 0, 16, 20, 16, 20, -1, 4, 17},
    {false, 163, "currency_pound-22.png", 0, 0, 14, 20, 14, 20, 0, 5, 15},
    {true, 9992, "globe-34.png", 0, 0, 42, 42, 42, 42, 0, -2, 43},
    {false, 9992, "globe-34.png", 0, 0, 42, 42, 42, 42, 0, -2, 43},
};

// The copyright sign the languages written without spaces draw from a picture.
InlineGlyph const kCopyrightGlyph = {false, 169, "circle-c.png", 0, 0, 29, 28, 29, 28, 0, 0, 30};

SharedPtr<Texture> loadTexture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

void addInlineGlyph(Ostra::BitmapFont* font, InlineGlyph const& glyph)
{
    if (!font) {
        return;
    }
    std::string const path = std::string(kFontFolder) + glyph.image;
    SharedPtr<Texture> const texture = loadTexture(path);
    // The font turns the pixel rectangle into texture coordinates by dividing
    // by the image's size: an image that did not load has none, and its glyph
    // would be drawn from coordinates that are not numbers.
    if (!texture.get() || texture->getWidth() <= 0 || texture->getHeight() <= 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "[GameSettings] inline glyph %u: no picture in %s; the font keeps its own\n",
                              glyph.code, path.c_str());
        return;
    }
    font->addGlyphKey(glyph.code, Ostra::Rect(glyph.x, glyph.y, glyph.w, glyph.h),
                      Ostra::Vector2(glyph.width, glyph.height), Ostra::Vector2(glyph.offsetX, glyph.offsetY),
                      glyph.advance, texture);
}

// ------------------------------------------------------------------ fluid textures

void fillFluidDescriptions(SharedPtr<Texture> const& color, SharedPtr<Texture> const& alpha)
{
    for (TC::FluidDescription& description : TC::FluidDescriptions) {
        description.textures[0] = color;
        description.textures[1] = color;
        description.textures[2] = alpha;
    }
}

// ------------------------------------------------------------------ sound

// Applies the Settings row `row` when it exists: `flag` follows it and
// `setVolume` gets 1 or 0. Without the row the flag is on and the volume stays.
void applyAudioRow(char const* row, bool& flag, void (Ostra::SoundManager::*setVolume)(float))
{
    namespace S = DB::Settings;
    flag = true;
    Ostra::DatabaseIterator value(DB::kSaveDatabaseKey, S::Value, S::TABLE, DB::equalsArg(S::Name), "",
                                  Ostra::SqlArgs{row});
    if (!value.next()) {
        return;
    }
    flag = value.getIntAtIndex(0) != 0;
    (Ostra::SoundManager::getInstancePtr()->*setVolume)(flag ? 1.0f : 0.0f);
}

}  // namespace

// ------------------------------------------------------------------ fonts

FontFiles fontFilesFor(Ostra::Language language)
{
    FontSet const& set = fontsFor(language);
    return {set.face, set.normalFile, set.outlinedFile};
}

bool loadGameFonts(Ostra::Language language)
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    fonts->mFontTexturePath = kFontFolder;

    FontSet const& set = fontsFor(language);
    Ostra::BitmapFont const* current = fonts->getFont(kNormalFont);
    if (current && current->mFontName == set.face) {
        return false;
    }

    // In place: labels on screen hold these fonts and show the new face.
    fonts->reloadFont(kNormalFont, set.normalFile);
    fonts->reloadFont(kOutlinedFont, set.outlinedFile);
    Ostra::BitmapFont* normal = fonts->getFont(kNormalFont);
    Ostra::BitmapFont* outlined = fonts->getFont(kOutlinedFont);

    if (set.wrapAtCharacters) {
        // Any mode but 1 breaks lines between characters.
        for (Ostra::BitmapFont* font : {normal, outlined}) {
            if (font) {
                font->mWrapMode = 0;
            }
        }
        addInlineGlyph(normal, kCopyrightGlyph);
    }

    if (set.smallGlyphs) {
        for (InlineGlyph const& glyph : kSmallGlyphs) {
            addInlineGlyph(glyph.outlined ? outlined : normal, glyph);
        }
    } else {
        for (InlineGlyph const& glyph : kLargeGlyphs) {
            addInlineGlyph(glyph.outlined ? outlined : normal, glyph);
        }
    }

    if (outlined) {
        outlined->mBlendMode = Ostra::VCBM_ADD;
    }

    return true;
}

void reloadGameFonts()
{
    if (loadGameFonts(Ostra::TextManager::mCurrentLanguage)) {
        NotificationSingleton::getInstancePtr()->reloadFont();
    }
}

// ------------------------------------------------------------------ fluid textures

void loadFluidTextures()
{
    fillFluidDescriptions(loadTexture(kFluidColorTexture), loadTexture(kFluidAlphaTexture));
    prepareLevelTextures();
    prepareLevelSounds();
}

void prepareLevelTextures()
{
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (size_t i = 0; i < sizeof(kLevelTextures) / sizeof(kLevelTextures[0]); ++i) {
        textures->keepResident(kLevelTextures[i]);
        if (i < kLevelTexturesDecodedAhead) {
            textures->decodeAhead(kLevelTextures[i]);
        }
    }
}

void decodeLevelTexturesFromBundle(std::string const& contentDir)
{
    std::vector<std::string> paths(kLevelTextures, kLevelTextures + kLevelTexturesDecodedAhead);
    // Then the small pictures of the effect particles: each level's load
    // decodes them all on the game thread otherwise.
    for (std::string const& path : World::effectPictureContentPaths()) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    for (std::string const& path : paths) {
        std::vector<unsigned char> const bytes = wholeFile(contentDir + path);
        if (!bytes.empty()) {
            Ostra::ImageDecodeAhead::instance().start(path, bytes.data(), bytes.size());
        }
    }
}

void parseHeroCurvesFromBundle(std::string const& contentDir)
{
    std::error_code failed;
    std::filesystem::directory_iterator folder(contentDir + kHeroCurveFolder, failed);
    if (failed) {
        return;
    }
    for (std::filesystem::directory_entry const& entry : folder) {
        std::string const name = entry.path().filename().string();
        if (!entry.is_regular_file(failed) || entry.path().extension() != ".xml") {
            continue;
        }
        std::vector<unsigned char> const bytes = wholeFile(entry.path().string());
        Ostra::CurveManager::parseAhead(kHeroCurveFolder + name, bytes.data(), bytes.size());
    }
}

void dropHeroCurvesParsedAhead()
{
    Ostra::CurveManager::dropParsedAhead();
}

void decodeLevelSoundsFromBundle(std::string const& contentDir)
{
    std::vector<unsigned char> const list = wholeFile(contentDir + kSoundList);
    if (list.empty()) {
        return;  // the sound manager reports the list when it reads it
    }
    Ostra::XMLDocument const document(reinterpret_cast<char const*>(list.data()), list.size(), "SoundList");
    xmlNode* const root = document.getRootNode();
    if (!root) {
        return;
    }
    std::vector<int> wanted = World::loopSoundGroups();
    wanted.push_back(Door::kLoopSoundGroup);  // a door asks for it as it is made
    wanted.push_back(InteractiveObject::kMotorSoundGroup);
    for (xmlNode* group = root->children; group; group = group->next) {
        std::string id;
        if (!Ostra::XML::isElement(group, "Group") || !Ostra::XML::getAttributeText(group, "id", id) ||
            std::find(wanted.begin(), wanted.end(), std::atoi(id.c_str())) == wanted.end()) {
            continue;
        }
        for (xmlNode* sound = group->children; sound; sound = sound->next) {
            std::string path;
            if (Ostra::XML::isElement(sound, "Sound") && Ostra::XML::getAttributeText(sound, "filename", path)) {
                std::vector<unsigned char> const bytes = wholeFile(contentDir + path);
                Ostra::SoundManager::decodeAheadOfInit(path, bytes.data(), bytes.size(), kSoundSampleRate);
            }
        }
    }
}

void dropLevelSoundsDecodedAhead()
{
    Ostra::SoundManager::dropDecodedAheadOfInit();
}

void uploadLevelTexturesAhead()
{
    // One a frame: the atlas alone costs a frame's worth of time to upload.
    Ostra::TextureManager::getManager()->uploadDecodedAhead(1);
}

void prepareLevelSounds()
{
    // Every level asks for its loops as its world is made: decoding them now on
    // a worker, and keeping them decoded, takes that off each level's load.
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    for (int group : World::loopSoundGroups()) {
        sound->keepDecoded(group);
    }
}

void reloadFluidTextures()
{
    // The textures the fluids draw with are the ones to read again, even
    // should the texture cache have let go of them meanwhile; each only once.
    std::vector<Texture*> reloaded;
    for (TC::FluidDescription const& description : TC::FluidDescriptions) {
        for (SharedPtr<Texture> const& texture : description.textures) {
            Texture* held = texture.get();
            if (!held) {
                continue;
            }
            bool seen = false;
            for (Texture* done : reloaded) {
                seen = seen || done == held;
            }
            if (!seen) {
                held->reload(SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS);
                reloaded.push_back(held);
            }
        }
    }
    // Nothing held yet: the first load has not happened, so it happens now.
    if (reloaded.empty()) {
        loadFluidTextures();
    }
}

void releaseFluidTextures()
{
    fillFluidDescriptions(SharedPtr<Texture>(), SharedPtr<Texture>());
}

// ------------------------------------------------------------------ sound

void reinitializeSoundManager()
{
    // A sound manager is started once; starting one again would make a second
    // audio system and read the sound list a second time into the same groups.
    // So the old one goes, and what the game had set on it moves to the new one.
    Ostra::SoundManager* old = Ostra::SoundManager::getInstancePtr();
    SharedPtr<Ostra::Callback> const subtitleListener = old->mSubtitleCallback;
    bool const soundEnabled = old->mSoundEnabled;
    bool const voiceEnabled = old->mVoiceEnabled;
    float const soundVolume = old->mSoundVolume;
    float const voiceVolume = old->mVoiceVolume;
    float const musicVolume = old->mMusicVolume;
    Ostra::SoundManager::teardown();

    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->mSubtitleCallback = subtitleListener;
    sound->mSoundEnabled = soundEnabled;
    sound->mVoiceEnabled = voiceEnabled;
    sound->mContentBasePath = ContentBasePath;
    std::string list = kSoundList;
    sound->init(list, kSoundSampleRate);
    // After init, so that the new channel groups get them too.
    sound->setSoundVolume(soundVolume);
    sound->setVoiceVolume(voiceVolume);
    sound->setMusicVolume(musicVolume);
    sound->initDefaultSubtitleText();
    prepareLevelSounds();

    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kSoundManagerRebuiltMessage));

    applyAudioRow(DB::Settings::AudioOn, soundOn, &Ostra::SoundManager::setSoundVolume);
    applyAudioRow(DB::Settings::MusicOn, musicOn, &Ostra::SoundManager::setMusicVolume);
    applyAudioRow(DB::Settings::VoiceOn, voiceOn, &Ostra::SoundManager::setVoiceVolume);

    if (musicOn) {
        Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMenuMusicGroup, false);
    }
}

}  // namespace GameSettings
}  // namespace Tarrow
