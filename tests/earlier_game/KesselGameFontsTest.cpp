// The earlier game's fonts follow the language in place: a label that holds
// the "normal" font keeps a live font across a change of face and draws with
// the new one, and the download notice is laid out anew with its question
// label in the current language. Over the shipped content (Content/Kessel,
// made by tools/make_game_fonts): every language loads its own face with its
// wrap mode and inline pictures, the face has every letter of the language's
// texts, of the titles the screens make from the levels' names and of the
// captions in the fonts the layouts give them, and every level has a name in
// every language.
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselNotifications.h"
#include "earlier_game/world/KesselConstants.h"

#include "../Ostra/Graphics/GLTestFixture.h"
#include "KesselSeedDatabase.h"
#include "LogCapture.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;

namespace {

// A font whose letters are solid 8 x 16 boxes of its white page, under `face`.
std::string boxFont(std::string const& face)
{
    // The face name is the only thing that differs between two of these fonts, so a test that
    // reads mFontName back can tell which file was loaded. Each character maps to the same 8 x 16
    // rect in the corner of page 0.
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"" + face + "\" size=\"20\"/>\n"
                      "  <common lineHeight=\"20\" base=\"16\" scaleW=\"64\" scaleH=\"64\" pages=\"1\"/>\n"
                      "  <pages><page id=\"0\" file=\"box_0.png\"/></pages>\n  <chars>\n";
    // The range runs from code 32 to code 122, so letters and digits have glyphs while the icon
    // codes, such as 9734, do not. An icon glyph found on such a font can only have come from the
    // registration of pictures.
    for (char c = ' '; c <= 'z'; ++c) {
        xml += "    <char id=\"" + std::to_string(int(c)) +
               "\" x=\"0\" y=\"0\" width=\"8\" height=\"16\" xoffset=\"1\" yoffset=\"2\" xadvance=\"10\" page=\"0\"/>\n";
    }
    return xml + "  </chars>\n</font>\n";
}

// This fixture uses content it writes itself: two faces, one white page picture and a notice
// layout, with the notice's question in two languages. The tests switch language through
// useLanguage and look at what the font manager and the notice hold afterwards.
class KesselGameFontsTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The reset has to come before the entries put into mDictionary at the end of this method,
        // so that they are added to a fresh state and not wiped by it.
        Ostra::TextManager::resetForTests();
        // The faces of English and of Russian.
        mDir.write("/Fonts/Bleeker-42.fnt", boxFont("Bleeker"));
        mDir.write("/Fonts/Bleeker-42-outline.fnt", boxFont("Bleeker"));
        mDir.write("/Fonts/DomCasual-42.fnt", boxFont("Dom Casual BT"));
        mDir.write("/Fonts/DomCasual-42-outline.fnt", boxFont("Dom Casual BT"));
        // A page that is white all over makes any rect cut from it solid, so a letter drawn in
        // white lights its whole box and litPixels can count it.
        writePng("Fonts/box_0.png", 64, 64, std::vector<Color>(64 * 64, Color::White));
        // Widget 1 is the question label. Its text "X" is a placeholder, so a label that still
        // shows it was never given the text of HD_ASSETS. Widget 10 stays when a later test takes
        // the question away.
        mDir.write("/Data/Notifications/HD_Assets_notification.xml",
                   "<?xml version=\"1.0\"?><Widgets>"
                   "<Widget type=\"WT_LABEL\" id=\"10\" pos=\"0 0\" size=\"0.9 0.2\"/>"
                   "<Widget type=\"WT_LABEL\" id=\"1\" pos=\"0 0\" size=\"0.8 0.1\" font=\"normal\" text=\"X\"/>"
                   "</Widgets>");
        // The two texts differ, so a label left over from the other language does not compare
        // equal to the current one.
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["HD_ASSETS"] = "Sharper pictures?";
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_RUSSIAN]["HD_ASSETS"] = "Chetche?";
    }

    void TearDown() override
    {
        // SetUp returns early when the test is skipped, so there is nothing to undo in that case.
        // The notices are cleared before the base fixture is torn down because they hold widgets
        // and fonts made while it was up.
        if (!IsSkipped()) {
            Kessel::NotificationSingleton::getInstancePtr()->clearNotifications();
            Ostra::TextManager::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The language is set first because reloadGameFonts takes no argument and picks the faces by
    // the current language. In the reverse order the fonts would be those of the previous
    // language.
    void useLanguage(Ostra::Language language)
    {
        Ostra::TextManager::mCurrentLanguage = language;
        Kessel::GameSettings::reloadGameFonts();
    }

    // Pixels of the screen that are not black.
    int litPixels()
    {
        int lit = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Color const c = pixel(x, y);
                // The three channels are summed and must exceed 60, which ignores traces of colour
                // close to black: (20, 20, 20) sums to exactly 60 and is not counted, (21, 20, 20)
                // is.
                lit += c.R + c.G + c.B > 60 ? 1 : 0;
            }
        }
        return lit;
    }
};

TEST_F(KesselGameFontsTest, ALabelHoldingTheFontSurvivesAChangeOfFaceAndDraws)
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    // This content has no icon pictures: each icon is left out with a warning
    // rather than registered with coordinates divided by an empty picture's size.
    std::string const log = OstraTest::captureLog([&] { useLanguage(Ostra::LANGUAGE_ENGLISH_NTSC); },
                                                  Ostra::Logger::SV_WARN);
    EXPECT_NE(log.find("icon glyph 9734: no picture in /Fonts/bobber-34.png"), std::string::npos) << log;
    Ostra::BitmapFont* held = fonts->getFont("normal");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->mFontName, "Bleeker");
    // The missing icon and the present letter belong together: the first shows that the icon was
    // left out, the second that the font itself still loaded with its letters.
    EXPECT_EQ(held->mGlyphs.count(9734u), 0u);
    EXPECT_EQ(held->mGlyphs.count(unsigned('A')), 1u);

    Ostra::Widget_Label label(1, Vector2(32, 32), Vector2(60, 30));
    label.setFont("normal");
    label.setTextColor(Color::White);
    label.setText("AB");
    // The rest of the test is about this very pointer, so it stops here if the label holds some
    // other font.
    ASSERT_EQ(label.getFont(), held);

    useLanguage(Ostra::LANGUAGE_RUSSIAN);
    // The same font object, now of the new face, with the outlined font's additive colour.
    EXPECT_EQ(fonts->getFont("normal"), held);
    // The same address with a new face name proves that the font was reloaded in place. A label
    // keeps a plain pointer to its font, so replacing the object would leave the label on the old
    // one.
    EXPECT_EQ(held->mFontName, "Dom Casual BT");
    EXPECT_EQ(held->mWrapMode, 1);
    ASSERT_NE(fonts->getFont("outlined"), nullptr);
    EXPECT_EQ(fonts->getFont("outlined")->mBlendMode, Ostra::VCBM_ADD);
    EXPECT_FALSE(held->mPageTextures.empty());

    // litPixels counts whatever is not black, so the screen must be cleared to black before the
    // label is drawn.
    clear(Color::Black);
    Ostra::SpriteBatch batch;
    batch.start();
    label.draw(&batch);
    batch.flush();
    drawn();
    // Two boxes of 8 x 16 cover 2 * 128 = 256 pixels at their natural size. The lower bound leaves
    // room for scaling and for soft edges.
    EXPECT_GT(litPixels(), 100) << "the label's two letters";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(KesselGameFontsTest, TheDownloadNoticeIsLaidOutAgainInTheCurrentLanguage)
{
    // The notice is handed over to the singleton. The test keeps the pointer only to look at it
    // and does not delete it; TearDown clears the singleton's notices.
    auto* notice = new Kessel::HDAssetsNotification();
    ASSERT_TRUE(Kessel::NotificationSingleton::getInstancePtr()->addNotification("hd_assets", notice));
    for (Ostra::Language language : {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_RUSSIAN,
                                     Ostra::LANGUAGE_RUSSIAN}) {
        SCOPED_TRACE(language);
        // Also when the face stays: the notice is rebuilt on every reload.
        useLanguage(language);
        ASSERT_NE(notice->mLabel, nullptr);
        // mLabel points into the widgets of the current layout. Comparing it with a fresh lookup
        // of widget 1 catches a pointer kept from the layout that the reload replaced.
        EXPECT_EQ(notice->mLabel, notice->mWidgets.getWidget(1));
        EXPECT_EQ(notice->mLabel->getText(), Ostra::TextManager::getString("HD_ASSETS"));
        EXPECT_EQ(notice->mLabel->getFont(), Ostra::FontManager::getInstancePtr()->getFont("normal"));
    }
}

// Content without the faces of a language (neither the demo's nor the
// program's): the faces are logged as missing and the fonts already loaded
// stay, so texts keep a font. A notice layout without its question leaves the
// notice no label: the old one went with the old widgets.
TEST_F(KesselGameFontsTest, ALanguageWithoutItsFacesKeepsTheLoadedFontsAndTheNoticeItsOwnLabel)
{
    auto* notice = new Kessel::HDAssetsNotification();
    ASSERT_TRUE(Kessel::NotificationSingleton::getInstancePtr()->addNotification("hd_assets", notice));
    // A first reload with a face that exists gives both the font and the label a known good state.
    // Without it the checks after the Japanese reload could not tell "kept" from "never loaded".
    useLanguage(Ostra::LANGUAGE_ENGLISH_NTSC);
    Ostra::BitmapFont* held = Ostra::FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(notice->mLabel, nullptr);

    // The layout is overwritten before the next reload, so that one reload meets both the missing
    // faces and the missing question label. Only widget 10 is left in it.
    mDir.write("/Data/Notifications/HD_Assets_notification.xml",
               "<?xml version=\"1.0\"?><Widgets>"
               "<Widget type=\"WT_LABEL\" id=\"10\" pos=\"0 0\" size=\"0.9 0.2\"/></Widgets>");
    // SetUp writes files for the Bleeker and Dom Casual faces only, so the Japanese face is not
    // found in this content.
    std::string const log = OstraTest::captureLog([&] { useLanguage(Ostra::LANGUAGE_JAPANESE); });
    EXPECT_NE(log.find("missing content: font '/Fonts/DFHS-GothicW7-21.fnt'"), std::string::npos) << log;
    EXPECT_EQ(Ostra::FontManager::getInstancePtr()->getFont("normal"), held);
    EXPECT_EQ(held->mFontName, "Bleeker");
    // The label must be null and not merely changed, since the widget it pointed to is gone.
    // Finding widget 10 afterwards shows that the new layout was read, so the null does not come
    // from a layout that failed to load.
    EXPECT_EQ(notice->mLabel, nullptr);
    EXPECT_NE(notice->mWidgets.getWidget(10), nullptr);
}

// ------------------------------------------------------------------ shipped faces

enum IconFonts { kNormal = 1, kOutlined = 2, kBoth = 3 };

// One inline picture: its code, the fonts that get it, its file and the
// pixel rect (from 0, 0), size, offset and advance it is registered with.
struct Icon {
    // The code is the Unicode code point under which the picture stands in texts, and fonts is a
    // bit mask of IconFonts. The same code may appear in two entries of a set when the two fonts
    // use different pictures.
    unsigned code;
    int fonts;
    char const* file;
    // The rect is in pixels of the picture and the size is what the glyph is drawn at, so the two
    // may differ: the gear of the large set takes a 60 x 60 rect and is drawn at 42 x 42.
    float rectW, rectH, sizeW, sizeH, offsetX, offsetY, advance;
};

// Code 10031 has one entry per font because its outlined picture is another file, while 10030
// shares a single entry through kBoth. Code that looks a sign up here must therefore go through
// the whole set and not stop at the first match.
std::vector<Icon> const kLargeSet = {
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

// The large set with the Korean face's higher social signs.
std::vector<Icon> koreanSet()
{
    // This is a copy, so the other languages keep the offsets of the large set. Both entries of
    // 10031 are changed, from 6 to -1, and the one of 10030 goes from 5 to -2.
    std::vector<Icon> icons = kLargeSet;
    for (Icon& icon : icons) {
        if (icon.code == 10031) {
            icon.offsetY = -1;
        } else if (icon.code == 10030) {
            icon.offsetY = -2;
        }
    }
    return icons;
}

std::vector<Icon> const kSmallSet = {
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

Icon const kCopyright = {169, kNormal, "/Fonts/circle-c.png", 29, 28, 29, 28, 0, 0, 30};

// One language's expectations: the face name that both of its files must carry, the two files, the
// wrap mode, whether © is drawn as a picture, and the inline pictures. The icons are held by
// value, so each case has its own list.
struct Face {
    Ostra::Language language;
    char const* face;
    char const* normal;
    char const* outlined;
    int wrapMode;
    bool copyright;
    std::vector<Icon> icons;
};

// This table copies kLargeSet and kSmallSet while it is being initialised. Globals of one source
// file are initialised in the order of their definition, so both sets must stay above it.
std::vector<Face> const kFaces = {
    {Ostra::LANGUAGE_ENGLISH_NTSC, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_FRENCH_NTSC, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_ITALIAN, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_GERMAN, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_DUTCH, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_SPANISH_NTSC, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1, false,
     kLargeSet},
    {Ostra::LANGUAGE_JAPANESE, "DFHSGothic Std W7", "/Fonts/DFHS-GothicW7-21.fnt",
     "/Fonts/DFHS-GothicW7-26-outline.fnt", 0, false, kSmallSet},
    {Ostra::LANGUAGE_KOREAN, "FBGreen", "/Fonts/FBGreen-34.fnt", "/Fonts/FBGreen-34-outline.fnt", 0, true,
     koreanSet()},
    {Ostra::LANGUAGE_CHINESE_SIMPLIFIED, "DFPShaoNvW5-GB", "/Fonts/DFPShaoNv-26.fnt",
     "/Fonts/DFPShaoNv-26-outline.fnt", 0, true, kSmallSet},
    {Ostra::LANGUAGE_CHINESE_TRADITIONAL, "DFPGirlW7-B5", "/Fonts/DFPGirl-26.fnt", "/Fonts/DFPGirl-26-outline.fnt",
     0, true, kSmallSet},
    {Ostra::LANGUAGE_RUSSIAN, "Dom Casual BT", "/Fonts/DomCasual-42.fnt", "/Fonts/DomCasual-42-outline.fnt", 1,
     false, kLargeSet},
    // Languages the newer game hands over beyond the earlier game's own.
    {Ostra::LANGUAGE_CASTILIAN_SPANISH, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1,
     false, kLargeSet},
    {Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, "Bleeker", "/Fonts/Bleeker-42.fnt", "/Fonts/Bleeker-42-outline.fnt", 1,
     false, kLargeSet},
};

// Failure messages name the language, not the bytes of the case.
void PrintTo(Face const& face, std::ostream* out) { *out << Ostra::TextManager::languageToString(face.language); }

// Each test of this fixture runs once per entry of kFaces, against the content in the source tree
// instead of small files written for the test.
class KesselShippedFontsTest : public OstraTest::GLDrawingTest, public testing::WithParamInterface<Face> {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::TextManager::resetForTests();
        // The base path must be added before the table is loaded, because "/Script/KS.txt" is
        // found through it, as are the fonts, pictures and layouts that the tests load later.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                            "/Content/Kessel", 2);
        std::vector<Ostra::Language> every;
        Ostra::TextManager::loadScriptFromTSV("/Script/KS.txt", every);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Kessel::NotificationSingleton::getInstancePtr()->clearNotifications();
            Ostra::TextManager::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The glyph `icon` is expected to have on `font`: the engine fits a
    // picture taller than the line into it, advance included.
    static void expectIcon(Ostra::BitmapFont* font, Icon const& icon)
    {
        // The fatal checks here leave only this function, so the caller goes on to its next icon
        // after a failure. They guard what follows: the glyph must exist before it is read, and
        // its page must be a valid index before it is used.
        auto const found = font->mGlyphs.find(icon.code);
        ASSERT_NE(found, font->mGlyphs.end());
        Ostra::BitmapFont::GlyphInfo const& glyph = found->second;
        // The texture manager hands out the same texture for the same path, which is why the page
        // can be compared by address further down.
        Ostra::SharedPtr<Ostra::Texture> const texture = Ostra::TextureManager::getManager()->getTexture(
            icon.file, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        ASSERT_GE(texture->getWidth(), icon.rectW) << "a picture at least as large as its rect";
        ASSERT_GE(texture->getHeight(), icon.rectH);
        ASSERT_GE(glyph.page, 0);
        ASSERT_LT(size_t(glyph.page), font->mPageTextures.size());
        EXPECT_EQ(font->mPageTextures[size_t(glyph.page)].get(), texture.get());
        float const width = float(texture->getWidth()), height = float(texture->getHeight());
        EXPECT_FLOAT_EQ(glyph.texRect.upperLeft.X, 0.0f);
        EXPECT_FLOAT_EQ(glyph.texRect.upperLeft.Y, 0.0f);
        // The glyph keeps its rect as a fraction of the picture. A 39 x 34 rect in a 64 x 64
        // picture would give about 0.609 x 0.531, and a rect larger than the picture would go past
        // 1.
        EXPECT_FLOAT_EQ(glyph.texRect.size.X, icon.rectW / width);
        EXPECT_FLOAT_EQ(glyph.texRect.size.Y, icon.rectH / height);
        // Only the height decides the shrinking, but width and advance follow it so that the
        // picture keeps its proportions; the offsets do not shrink. With a line of 35, a 42 x 42
        // icon with advance 39 gets the factor 35 / 42, so its size is 35 x 35 and its advance
        // 32.5, before the draw scale.
        float const shrink = icon.sizeH > font->mLineHeight ? font->mLineHeight / icon.sizeH : 1.0f;
        float const scale = font->mDrawScale;
        EXPECT_FLOAT_EQ(glyph.size.X, icon.sizeW * shrink * scale);
        EXPECT_FLOAT_EQ(glyph.size.Y, icon.sizeH * shrink * scale);
        EXPECT_FLOAT_EQ(glyph.offset.X, icon.offsetX * scale);
        EXPECT_FLOAT_EQ(glyph.offset.Y, icon.offsetY * scale);
        EXPECT_FLOAT_EQ(glyph.xAdvance, icon.advance * shrink * scale);
    }

    // The fonts that draw `code` as a picture in this language's set; 0 for a letter.
    static int pictureFonts(Face const& face, unsigned code)
    {
        // The masks are joined over all entries because a code may have one entry per font: 10031
        // gives kNormal | kOutlined, which is kBoth, while 9734 gives kNormal alone.
        int fonts = 0;
        for (Icon const& icon : face.icons) {
            fonts |= icon.code == code ? icon.fonts : 0;
        }
        return fonts | (face.copyright && code == kCopyright.code ? kCopyright.fonts : 0);
    }
};

TEST_P(KesselShippedFontsTest, TheLanguageLoadsItsFaceWithItsPictures)
{
    Face const& face = GetParam();
    Ostra::TextManager::mCurrentLanguage = face.language;
    Kessel::GameSettings::reloadGameFonts();
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    Ostra::BitmapFont* normal = fonts->getFont("normal");
    Ostra::BitmapFont* outlined = fonts->getFont("outlined");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(outlined, nullptr);

    // The face's own files: the same face, line and pages as the file read alone.
    for (auto [font, file] : {std::pair{normal, face.normal}, std::pair{outlined, face.outlined}}) {
        SCOPED_TRACE(file);
        // This font is read straight from the file, without going through reloadGameFonts. It is
        // the reference for what the file says, apart from anything the game adds to its own
        // fonts.
        Ostra::BitmapFont alone;
        alone.load(file, Ostra::SharedPtr<Ostra::Callback>());
        // A font whose file could not be read has no pages, and the comparisons below would then
        // say nothing about the shipped file.
        ASSERT_FALSE(alone.mPageFiles.empty()) << "the file ships";
        EXPECT_EQ(font->mFontName, face.face);
        EXPECT_EQ(alone.mFontName, face.face);
        EXPECT_EQ(font->mPageFiles, alone.mPageFiles);
        EXPECT_FLOAT_EQ(font->mLineHeight, alone.mLineHeight);
        EXPECT_EQ(font->mWrapMode, face.wrapMode);
        ASSERT_FALSE(font->mPageTextures.empty());
        EXPECT_GT(font->mPageTextures[0]->getWidth(), 0) << "the page picture loaded";
    }
    EXPECT_EQ(outlined->mBlendMode, Ostra::VCBM_ADD);

    for (Icon const& icon : face.icons) {
        SCOPED_TRACE(icon.file);
        // The mask is tested one bit at a time, so a kBoth icon is checked on both fonts.
        if (icon.fonts & kNormal) {
            expectIcon(normal, icon);
        }
        if (icon.fonts & kOutlined) {
            expectIcon(outlined, icon);
        }
    }
    if (face.copyright) {
        expectIcon(normal, kCopyright);
    } else {
        // Without the picture, © is the face's own letter.
        auto const found = normal->mGlyphs.find(kCopyright.code);
        ASSERT_NE(found, normal->mGlyphs.end());
        // Page 0 belongs to the face itself, so the glyph found there is the face's letter and not
        // a picture added later.
        EXPECT_EQ(found->second.page, 0);
    }
}

TEST_P(KesselShippedFontsTest, TheFacesHaveEveryLetterOfTheLanguagesTexts)
{
    Face const& face = GetParam();
    Ostra::TextManager::mCurrentLanguage = face.language;
    Kessel::GameSettings::reloadGameFonts();
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    Ostra::BitmapFont* normal = fonts->getFont("normal");
    Ostra::BitmapFont* outlined = fonts->getFont("outlined");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(outlined, nullptr);
    std::map<std::string, std::string> const& texts = Ostra::TextManager::mDictionary[face.language];
    // An empty column would let the loop below pass without checking a single letter.
    ASSERT_GT(texts.size(), 10u) << "the language's column of the shipped table";
    for (auto const& [id, text] : texts) {
        for (unsigned index = 0; index < text.size(); ++index) {
            // The index counts bytes while the key is a whole character, so the loop relies on
            // _getGlyphKey to move the index to the last byte of what it decoded; the loop's own
            // step then reaches the next character.
            unsigned const code = normal->_getGlyphKey(index, text);
            int const pictures = pictureFonts(face, code);
            // An ordinary letter must be in both fonts, since a text may be shown in either. A
            // picture is asked only of the fonts that get it: the dollar sign, code 36, is in the
            // sets for kNormal alone, so the outlined font is not required to have it.
            int const wanted = pictures ? pictures : kBoth;
            if (wanted & kNormal) {
                EXPECT_TRUE(normal->mGlyphs.count(code)) << id << ": U+" << std::hex << code;
            }
            if (wanted & kOutlined) {
                EXPECT_TRUE(outlined->mGlyphs.count(code)) << id << ": U+" << std::hex << code << " outlined";
            }
        }
    }
}

// Every character of `text` that the font `name` lacks, as "U+xxxx" words.
std::string missingIn(char const* name, std::string const& text)
{
    Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont(name);
    if (!font) {
        // A missing font also gives a non-empty answer, so a caller that compares with an empty
        // string fails on it instead of passing.
        return std::string("no font ") + name;
    }
    std::string missing;
    for (unsigned index = 0; index < text.size(); ++index) {
        unsigned const code = font->_getGlyphKey(index, text);
        // Codes below 32 are control characters such as line breaks, which need no glyph. Inline
        // pictures count as present, because they are registered among the same glyphs as the
        // letters.
        if (code >= 32 && !font->mGlyphs.count(code)) {
            char word[16];
            // At least four digits are printed, so 'A' becomes " U+0041". Even a full 32-bit code
            // needs only 11 characters and the closing zero, which fits the 16 of the buffer.
            std::snprintf(word, sizeof word, " U+%04X", code);
            missing += word;
        }
    }
    return missing;
}

TEST_P(KesselShippedFontsTest, EveryLevelHasANameAndItsTitlesDraw)
{
    Face const& face = GetParam();
    Ostra::TextManager::mCurrentLanguage = face.language;
    Kessel::GameSettings::reloadGameFonts();
    std::map<std::string, std::string> const& texts = Ostra::TextManager::mDictionary[face.language];
    // The seeded database is declared before the iterator that reads it, so it is destroyed after
    // it.
    KesselTest::SeededDatabase seed;
    Ostra::DatabaseIterator levels(Kessel::DB::kSaveDatabaseKey, "SELECT Name, IsBonus FROM LevelInfo ORDER BY ID");
    int count = 0;
    while (levels.next()) {
        ++count;
        std::string const id = levels.getStringAtIndex(0);
        bool const bonus = levels.getBoolAtIndex(1);
        // The screens look a level's name up as a text id; without a row the
        // player reads the id.
        auto const name = texts.find(id);
        if (name == texts.end() || name->second.empty()) {
            // A missing name is recorded and the loop goes on, so one run lists every level
            // without a text.
            ADD_FAILURE() << "the level name " << id << " has no text";
            continue;
        }
        // The pause card's and the results' titles: "1-2: name", a bonus
        // level's "B-1", the second character's "G1-2", with "Level" before.
        for (int storyline : {int(KesselConstants::ST_MUDLIN), int(KesselConstants::ST_GRUMBO)}) {
            for (bool levelWord : {false, true}) {
                // The two indices are fixed and count from zero, so 0 and 1 read as "1-2". What
                // varies is the name, the bonus form, the storyline and the word in front: two
                // storylines, with and without the word, in two fonts, make eight checks per
                // level.
                std::string const title =
                    Kessel::GameSettings::levelShorthand(0, 1, storyline, bonus, levelWord) + ": " + name->second;
                for (char const* font : {"normal", "outlined"}) {
                    EXPECT_EQ(missingIn(font, title), "") << "\"" << title << "\" in the " << font << " font";
                }
            }
        }
    }
    // Without this check a query that returns no rows would pass the test.
    EXPECT_GT(count, 0) << "the seed's levels";
}

// The captions the screens set themselves, by layout and widget.
struct SetCaption {
    // The layout is a file name without its directory, and the text is UTF-8 as the screen sets
    // it.
    char const* layout;
    int widget;
    char const* text;
};

// The two signs are codes 9881 and 9992 of the icon sets, which are registered for the outlined
// font only. A layout that gives one of these widgets the normal font passes only if the face has
// a letter of its own for the sign.
SetCaption const kSetCaptions[] = {
    {"SN_MainMenu_demo.xml", 1, "\xE2\x9A\x99"},  // the settings button's gear, U+2699
    {"SN_Settings.xml", 22, "\xE2\x9C\x88 "},     // the aeroplane before the language button's text, U+2708
};

TEST_P(KesselShippedFontsTest, EveryCaptionIsInTheFontItsLayoutGivesIt)
{
    Face const& face = GetParam();
    Ostra::TextManager::mCurrentLanguage = face.language;
    Kessel::GameSettings::reloadGameFonts();
    std::map<std::string, std::string> const& texts = Ostra::TextManager::mDictionary[face.language];
    // The white space after the name keeps the enclosing <Widgets> element from matching. The tag
    // runs to the first '>', across line breaks too, so a tag spread over several lines is still
    // found whole.
    std::regex const widgetTag("<Widget\\s[^>]*>");
    std::regex const attribute("([A-Za-z]+)=\"([^\"]*)\"");
    std::string const data = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data";
    int captions = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(data)) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named xml instead of a string.
        std::string const xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string const layout = entry.path().filename().string();
        for (std::sregex_iterator tag(xml.begin(), xml.end(), widgetTag), end; tag != end; ++tag) {
            std::map<std::string, std::string> attributes;
            // The tag's text is kept in a named string because the inner iterator refers to it on
            // every step; a temporary would be gone by then.
            std::string const widget = tag->str();
            for (std::sregex_iterator it(widget.begin(), widget.end(), attribute); it != end; ++it) {
                attributes[(*it)[1].str()] = (*it)[2].str();
            }
            if (!attributes.count("font")) {
                continue;
            }
            std::vector<std::string> shown;
            // The text attribute is a text id. One that has no row in the table adds nothing here,
            // so placeholders in the layouts are passed over.
            auto const text = attributes.count("text") ? texts.find(attributes["text"]) : texts.end();
            if (text != texts.end()) {
                shown.push_back(text->second);
            }
            for (SetCaption const& caption : kSetCaptions) {
                // A caption set by the screen is checked in addition to the text of the layout, so
                // one widget can contribute two captions.
                if (layout == caption.layout && attributes["id"] == std::to_string(caption.widget)) {
                    shown.push_back(caption.text);
                }
            }
            for (std::string const& caption : shown) {
                ++captions;
                EXPECT_EQ(missingIn(attributes["font"].c_str(), caption), "")
                    << layout << " widget " << attributes["id"] << ": \"" << caption << "\" in the "
                    << attributes["font"] << " font";
            }
        }
    }
    // This fails when the folder holds too few layouts or the expressions stop matching, either of
    // which would otherwise leave nothing to check.
    EXPECT_GT(captions, 20) << "the layouts under " << data;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, KesselShippedFontsTest, testing::ValuesIn(kFaces),
                         [](testing::TestParamInfo<Face> const& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ from one another. Each run of other characters becomes one
                             // underscore, with none at either end: a language called "A (B)"
                             // would give "A_B".
                             std::string name;
                             for (char c : Ostra::TextManager::languageToString(info.param.language)) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can have outside ASCII.
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 } else if (!name.empty() && name.back() != '_') {
                                     name += '_';
                                 }
                             }
                             if (!name.empty() && name.back() == '_') {
                                 name.pop_back();
                             }
                             return name;
                         });

}  // namespace
