// Kessel::GameSettings: fonts with their icon glyphs, the language cycle,
// fluid texture files and name suffixes.
#include "earlier_game/progress/KesselGameSettings.h"

#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselNotifications.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "game/progress/GameSettings.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <GLES/gl.h>

namespace Kessel {

// nextLanguage steps through this order and languageIsSupported accepts exactly these values.
// kLanguageCount has to change together with the list: a surplus entry does not compile, while a
// missing one leaves a zero-initialised element that both functions would treat as a listed
// language.
Ostra::Language const GameSettings::mLanguageList[GameSettings::kLanguageCount] = {
    Ostra::LANGUAGE_ENGLISH_NTSC,        Ostra::LANGUAGE_FRENCH_NTSC,       Ostra::LANGUAGE_ITALIAN,
    Ostra::LANGUAGE_GERMAN,              Ostra::LANGUAGE_DUTCH,             Ostra::LANGUAGE_SPANISH_NTSC,
    Ostra::LANGUAGE_JAPANESE,            Ostra::LANGUAGE_KOREAN,            Ostra::LANGUAGE_CHINESE_SIMPLIFIED,
    Ostra::LANGUAGE_CHINESE_TRADITIONAL, Ostra::LANGUAGE_RUSSIAN,
};

namespace {

// One row of faceFor. The pointers refer to string literals, so a copy stays valid for the whole
// run.
struct FontFace {
    // Compared with mFontName of the loaded "normal" font; if the two still differ after a load,
    // the next reloadGameFonts loads again.
    char const* face;
    char const* normal;
    char const* outlined;
    // True sets mWrapMode to 0 on both fonts; false leaves the mode the font already has.
    bool wrapByCharacter;
    bool copyrightGlyph;
    // Picks kSmallIcons instead of kLargeIcons, so that the pictures suit the smaller faces (21
    // and 26 in the file names, against 34 and 42).
    bool smallIcons;
};

// Gives a usable face for any value, since languages without a case of their own fall to the
// default.
FontFace faceFor(Ostra::Language language)
{
    switch (language) {
        case Ostra::LANGUAGE_JAPANESE:
            return {"DFHSGothic Std W7", "/Fonts/DFHS-GothicW7-21.fnt", "/Fonts/DFHS-GothicW7-26-outline.fnt", true,
                    false, true};
        // Wraps by character like the Japanese and Chinese faces but keeps the large icons, as its
        // files are size 34; the two flags are therefore separate.
        case Ostra::LANGUAGE_KOREAN:
            return {"FBGreen", "/Fonts/FBGreen-34.fnt", "/Fonts/FBGreen-34-outline.fnt", true, true, false};
        case Ostra::LANGUAGE_CHINESE_SIMPLIFIED:
            return {"DFPShaoNvW5-GB", "/Fonts/DFPShaoNv-26.fnt", "/Fonts/DFPShaoNv-26-outline.fnt", true, true, true};
        case Ostra::LANGUAGE_CHINESE_TRADITIONAL:
            return {"DFPGirlW7-B5", "/Fonts/DFPGirl-26.fnt", "/Fonts/DFPGirl-26-outline.fnt", true, true, true};
        case Ostra::LANGUAGE_RUSSIAN:
            return {"Dom Casual BT", "/Fonts/DomCasual-42.fnt", "/Fonts/DomCasual-42-outline.fnt", false, false,
                    false};
        // French, German, Dutch and the other languages not named above share this face, so
        // switching between them needs no font load.
        default:
            return {"Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", false, false, false};
    }
}

// Whether the content holds `path`; the folder and archive sources answer
// inside the call; a late answer only sets the flag of its own object.
class ExistsAnswer : public Ostra::Callback {
public:
    // The cast is unchecked: this object may only be handed to fileExists, whose parameter type it
    // assumes.
    void invoke(void* data) override
    {
        exists = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data)->exists;
    }
    // Starts false, so an answer that has not come when fontShipped reads it counts as "not
    // there".
    bool exists = false;
};

bool fontShipped(char const* path)
{
    // The raw pointer is kept beside the shared one because `exists` is not reachable through the
    // Callback type; `held` owns the object until after the return value is read.
    auto* answer = new ExistsAnswer();
    Ostra::SharedPtr<Ostra::Callback> const held(answer);
    Ostra::FileManager::getInstancePtr()->fileExists(path, held, Ostra::PropertyList());
    return answer->exists;
}

// Bit flags tested with &: kBoth is 1 | 2, so one row can serve both fonts.
enum FontTarget : int { kNormal = 1, kOutlined = 2, kBoth = 3 };

// One icon glyph: rect (0, 0, w, h) of `texture`, drawn at size and offset.
struct IconGlyph {
    // Character that a text contains to show the picture, in decimal: 8364 is the euro sign.
    unsigned code;
    int fonts;
    char const* texture;
    // The rect is in picture pixels, the size is what is drawn, and the advance moves the pen
    // independently of both. The large gear takes 60 x 60 pixels, draws them at 42 x 42 and
    // advances 39, so the next character starts 3 units inside its box.
    float rectW, rectH, sizeW, sizeH, offsetX, offsetY, advance;
};

// Code 10031 has two rows because each font has its own picture, while 10030 uses one picture for
// both.
IconGlyph const kLargeIcons[] = {
    {9734, kNormal, "/Fonts/bobber-34.png", 39, 34, 39, 39, 0, 0, 39},
    {9760, kNormal, "/Fonts/grumbo_bobber-34.png", 39, 34, 39, 39, 0, 0, 39},
    {8795, kNormal, "/Fonts/quorrel_bobber-34.png", 28, 34, 28, 39, 0, 0, 28},
    {10031, kNormal, "/Fonts/twitter_char_white.png", 50, 36, 50, 36, -8, 6, 50},
    {10031, kOutlined, "/Fonts/twitter_char_white_outlined.png", 50, 36, 50, 36, -8, 6, 50},
    {10030, kBoth, "/Fonts/facebook_char.png", 36, 36, 36, 36, -10, 5, 36},
    {36, kNormal, "/Fonts/currency_dollar-34.png", 18, 26, 18, 26, 0, 7, 17},
    {8364, kNormal, "/Fonts/currency_euro-34.png", 22, 27, 22, 27, -2, 6, 19},
    {165, kNormal, "/Fonts/currency_yen-34.png", 22, 27, 22, 27, -2, 6, 19},
    {163, kNormal, "/Fonts/currency_pound-34.png", 19, 27, 19, 27, -1, 7, 17},
    {9881, kOutlined, "/Fonts/gear-34.png", 60, 60, 42, 42, 0, 0, 39},
    {9401, kOutlined, "/Fonts/more_lumora-34.png", 60, 60, 42, 42, 0, 0, 39},
    {9992, kOutlined, "/Fonts/globe-34.png", 42, 42, 42, 42, 0, 0, 39},
    {9856, kNormal, "/Fonts/collectible-34.png", 24, 34, 34, 39, 0, 0, 39},
    {9832, kNormal, "/Fonts/food-34.png", 28, 34, 28, 39, 0, 0, 39},
};

// Holds the same codes as kLargeIcons, so a text shows its icons whichever table the face selects;
// a code added to one table belongs in the other too. Gear, globe and the 9401 picture reuse the
// large files, with offsets adjusted for this table.
IconGlyph const kSmallIcons[] = {
    {9734, kNormal, "/Fonts/bobber-22.png", 27, 22, 27, 22, 0, 0, 27},
    {9760, kNormal, "/Fonts/grumbo_bobber-22.png", 27, 22, 27, 22, 0, 0, 27},
    {8795, kNormal, "/Fonts/quorrel_bobber-22.png", 18, 22, 18, 22, 0, 0, 18},
    {10031, kNormal, "/Fonts/twitter_char_white-22.png", 40, 29, 40, 29, 0, -4, 40},
    {10031, kOutlined, "/Fonts/twitter_char_white_outlined-22.png", 40, 29, 40, 29, 0, -4, 40},
    {10030, kBoth, "/Fonts/facebook_char-22.png", 29, 29, 29, 29, 0, -3, 29},
    {36, kNormal, "/Fonts/currency_dollar-22.png", 14, 20, 14, 20, 0, 5, 14},
    {8364, kNormal, "/Fonts/currency_euro-22.png", 19, 22, 19, 22, -1, 4, 17},
    {165, kNormal, "/Fonts/currency_yen-22.png", 16, 20, 16, 20, -1, 4, 17},
    {163, kNormal, "/Fonts/currency_pound-22.png", 14, 20, 14, 20, 0, 5, 15},
    {9881, kOutlined, "/Fonts/gear-34.png", 60, 60, 60, 60, -4, -4, 39},
    {9401, kOutlined, "/Fonts/more_lumora-34.png", 60, 60, 60, 60, -4, -4, 39},
    {9992, kOutlined, "/Fonts/globe-34.png", 42, 42, 42, 42, 0, -2, 39},
    {9856, kNormal, "/Fonts/collectible-22.png", 15, 22, 15, 22, 0, 0, 27},
    {9832, kNormal, "/Fonts/food-22.png", 18, 22, 18, 22, 0, 0, 27},
};

IconGlyph const kCopyrightGlyph = {169, kNormal, "/Fonts/circle-c.png", 29, 28, 29, 28, 0, 0, 30};

void addIcon(Ostra::BitmapFont* font, IconGlyph const& glyph, Ostra::Vector2 const& offset)
{
    // getFont may have found no font under the name; the other font still gets its icon.
    if (!font) {
        return;
    }
    // The last argument is the one loadFluidTextures uses to defer loading. It is false here
    // because the width and height are needed right below.
    Ostra::SharedPtr<Ostra::Texture> const texture = Ostra::TextureManager::getManager()->getTexture(
        glyph.texture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    // The font divides the pixel rect by the image size: an image that did not
    // load would give glyph coordinates that are not numbers.
    if (!texture.get() || texture->getWidth() <= 0 || texture->getHeight() <= 0) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN, "icon glyph %u: no picture in %s\n", glyph.code,
                              glyph.texture);
        return;
    }
    font->addGlyphKey(glyph.code, Ostra::Rect(0.0f, 0.0f, glyph.rectW, glyph.rectH),
                      Ostra::Vector2(glyph.sizeW, glyph.sizeH), offset, glyph.advance, texture);
}

// Looks the fonts up by name on each call, so it has to run after the fonts were reloaded.
void addIconToFonts(IconGlyph const& glyph, bool korean)
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    Ostra::Vector2 offset(glyph.offsetX, glyph.offsetY);
    // The Korean face sits lower on its line: the two social icons move up.
    if (korean && glyph.code == 10031) {
        // Only the vertical offset is replaced. For the large icons it goes from 6 to -1 here and
        // from 5 to -2 for 10030, 7 units each, while the horizontal offset stays.
        offset = Ostra::Vector2(glyph.offsetX, -1.0f);
    } else if (korean && glyph.code == 10030) {
        offset = Ostra::Vector2(glyph.offsetX, -2.0f);
    }
    // Two separate tests rather than an else, so that kBoth (3) passes both.
    if (glyph.fonts & kNormal) {
        addIcon(fonts->getFont("normal"), glyph, offset);
    }
    if (glyph.fonts & kOutlined) {
        addIcon(fonts->getFont("outlined"), glyph, offset);
    }
}

// The download notice is laid out anew with the fonts; widget 1 is its question.
char const* const kHDAssetsLayout = "/Data/Notifications/HD_Assets_notification.xml";
int const kHDAssetsLabel = 1;

// Reloads both fonts first, then applies what the font files do not bring: wrap mode, icon glyphs
// and blend mode. The notices come last because they measure with the finished fonts.
void loadFontFaces(FontFace const& face, Ostra::Language language)
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    // In place: labels on screen (the notices', the menus') hold these fonts
    // and show the new face; freeing them would leave those labels dangling.
    fonts->reloadFont("normal", face.normal);
    fonts->reloadFont("outlined", face.outlined);
    // Fetched after the reload and possibly null, hence the check before each use.
    Ostra::BitmapFont* normal = fonts->getFont("normal");
    Ostra::BitmapFont* outlined = fonts->getFont("outlined");
    if (face.wrapByCharacter) {
        if (normal) {
            normal->mWrapMode = 0;
        }
        if (outlined) {
            outlined->mWrapMode = 0;
        }
    }
    bool const korean = language == Ostra::LANGUAGE_KOREAN;
    if (face.copyrightGlyph) {
        // The Korean shift concerns only codes 10031 and 10030, so false is right for this glyph
        // in every language.
        addIconToFonts(kCopyrightGlyph, false);
    }
    if (face.smallIcons) {
        for (IconGlyph const& glyph : kSmallIcons) {
            addIconToFonts(glyph, korean);
        }
    } else {
        for (IconGlyph const& glyph : kLargeIcons) {
            addIconToFonts(glyph, korean);
        }
    }
    if (outlined) {
        outlined->mBlendMode = Ostra::VCBM_ADD;
    }
    // The notices measured their texts with the old face.
    NotificationSingleton::getInstancePtr()->reloadFont();
}

void rebuildHDAssetsNotice()
{
    NotificationSingleton* centre = NotificationSingleton::getInstancePtr();
    auto const found = centre->mNotifications.find("hd_assets");
    // Covers both a notice that was never registered and an entry holding a null pointer.
    if (found == centre->mNotifications.end() || !found->second) {
        return;
    }
    Notification* notice = found->second;
    // A fresh layout in the current language; the old widgets go with it, so
    // the label is looked up again in the new one.
    notice->reloadWidgets(kHDAssetsLayout);
    // Assigned even when the widget is absent or not a label: the cast then gives null, and no
    // pointer to a discarded widget remains.
    notice->mLabel = dynamic_cast<Ostra::Widget_Label*>(notice->mWidgets.getWidget(kHDAssetsLabel));
    if (notice->mLabel) {
        notice->mLabel->setText(Ostra::TextManager::getString("HD_ASSETS"));
    }
}

}  // namespace

// Ends in one of three ways: the wanted face is already loaded, it is loaded now, or the program's
// own face stands in. The notice is rebuilt in all of them.
void GameSettings::reloadGameFonts()
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    fonts->mFontTexturePath = "/Fonts/";
    Ostra::Language const language = Ostra::TextManager::mCurrentLanguage;
    FontFace const face = faceFor(language);
    Ostra::BitmapFont* normal = fonts->getFont("normal");
    // From French to German the face remains Bleeker, so nothing is loaded and the icon glyphs are
    // not added a second time.
    if (!normal || normal->mFontName != face.face) {
        if (fontShipped(face.normal)) {
            loadFontFaces(face, language);
        } else {
            // The faces ship with the demo's content; an archive installed
            // by an older program has none. It draws with the program's faces
            // of the language, so that a language change still brings the
            // letters it needs; without those either, the fonts already
            // loaded stay rather than leaving texts without one.
            Ostra::Logger::missingContent("ZKT", "font", face.normal);
            Tarrow::GameSettings::FontFiles const program = Tarrow::GameSettings::fontFilesFor(language);
            // The file check comes first and short-circuits: without the file loadGameFonts is not
            // called and the current fonts stay.
            bool const loaded = fontShipped(program.normal.c_str()) && Tarrow::GameSettings::loadGameFonts(language);
            // Set again after the call into the other GameSettings class, whether or not it loaded
            // anything, so later font loads here look in this folder.
            fonts->mFontTexturePath = "/Fonts/";
            if (loaded) {
                // This path bypasses loadFontFaces, so the wrap mode and the notices' measurements
                // are brought up to date here.
                for (char const* name : {"normal", "outlined"}) {
                    Ostra::BitmapFont* font = fonts->getFont(name);
                    if (font && face.wrapByCharacter) {
                        font->mWrapMode = 0;
                    }
                }
                NotificationSingleton::getInstancePtr()->reloadFont();
            }
        }
    }
    // Outside the condition because its text depends on the language, which can change while the
    // face does not.
    rebuildHDAssetsNotice();
}

void GameSettings::nextLanguage()
{
    Ostra::Language const current = Ostra::TextManager::mCurrentLanguage;
    // Remains the choice when the current language is not in the list.
    Ostra::Language next = mLanguageList[0];
    for (int i = 0; i < kLanguageCount; ++i) {
        if (mLanguageList[i] == current) {
            // The remainder closes the cycle: from Russian, index 10, (10 + 1) % 11 is 0, which is
            // English.
            next = mLanguageList[(i + 1) % kLanguageCount];
            break;
        }
    }
    // Set before the broadcast, so a receiver that reads mCurrentLanguage during the message sees
    // the new language.
    Ostra::TextManager::mCurrentLanguage = next;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kMessageCategory, kLanguageChangedMessage));
    namespace PD = DB::PlayerData;
    // The arguments follow the order of the placeholders: the language text fills the assignment,
    // the event name fills the condition. Swapped, the condition would look for an event named
    // after the language.
    Ostra::DatabaseManager::updateEntry(
        DB::kSaveDatabaseKey, PD::TABLE,
        std::string(PD::kNames[PD::EventValue]) + "=0, " + PD::kNames[PD::EventStringValue] + "=?",
        std::string(PD::kNames[PD::EventName]) + "=?",
        Ostra::SqlArgs{Ostra::TextManager::languageToString(next), PD::PreferredLanguage});
}

// Compares exact values: English, French and Spanish count only in their listed NTSC form. The
// argument is read, not changed.
bool GameSettings::languageIsSupported(Ostra::Language& language)
{
    for (Ostra::Language listed : mLanguageList) {
        if (listed == language) {
            return true;
        }
    }
    return false;
}

// The suffix goes at the very end, so pass the name without extension: "menu" with suffix "winter"
// gives "menu_winter", but "menu.png" would give "menu.png_winter".
std::string GameSettings::appendTheme(std::string name)
{
    return themeSuffix.empty() ? name : name + "_" + themeSuffix;
}

std::string GameSettings::appendBobberSuffix(std::string name)
{
    return bobberSuffix.empty() ? name : name + "_" + bobberSuffix;
}

std::vector<GameSettings::FluidTextureFiles> GameSettings::fluidTextureFiles(int memoryClass)
{
    // The limit is exclusive: 128 still takes the gpu1 picture, 129 the full one.
    std::string const water = memoryClass > 128 ? "/Textures/water_color.png" : "/Textures/water_color_gpu1.png";
    std::string const alpha = "/Textures/water_alpha.png";
    std::string const ooze = "/Textures/water_color_ooze.png";
    // Row position is the FluidType, so rows must not be reordered. The fourth row names the full
    // water picture as overlay in either memory class; at 128 or below it therefore differs from
    // that row's colour file.
    return {
        {"/Textures/steam_color.png", "/Textures/steam_murk.png", "/Textures/steam_alpha.png"},
        {water, water, alpha},
        {water, ooze, alpha},
        {water, "/Textures/water_color.png", alpha},
        {water, ooze, alpha},
    };
}

void GameSettings::loadFluidTextures()
{
    int const memoryClass = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
    std::vector<FluidTextureFiles> const files = fluidTextureFiles(memoryClass);
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    // Without a GL context (tools, tests) the pictures load when a context exists.
    bool const defer = glGetString(GL_VERSION) == nullptr;
    // One place for the request flags, so all fluid pictures share the same tag handling and the
    // same defer decision.
    auto load = [&](std::string const& name) {
        return textures->getTexture(name, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, defer);
    };
    // The base water colour and the water alpha are requested once and shared
    // by every slot that names them; the other files once per slot.
    Ostra::SharedPtr<Ostra::Texture> const water = load(files[KesselConstants::FT_WATER].colorTexture);
    Ostra::SharedPtr<Ostra::Texture> const alpha = load(files[KesselConstants::FT_WATER].alphaTexture);
    // Bounded by both the file list and the description table, so a change to either length cannot
    // index past the other.
    for (size_t f = 0; f < files.size() && f < static_cast<size_t>(KesselConstants::NUM_FLUID_TYPES); ++f) {
        KesselConstants::FluidDescription& d = KesselConstants::FluidDescriptions[f];
        bool const steam = static_cast<int>(f) == KesselConstants::FT_STEAM;
        // Slots other than steam get the shared picture without looking at their own colour entry,
        // and likewise for alpha. A row with a different colour or alpha file would need its own
        // load here.
        d.colorTexture = steam ? load(files[f].colorTexture) : water;
        // Decided by slot, not by file name: water's overlay is its colour picture and is shared,
        // while every other slot requests its own file.
        d.overlayTexture =
            static_cast<int>(f) == KesselConstants::FT_WATER ? water : load(files[f].overlayTexture);
        d.alphaTexture = steam ? load(files[f].alphaTexture) : alpha;
    }
}

}  // namespace Kessel
