// The resources every screen shares: the two fonts of the current language
// with their inline pictures (from the content tree, in an offscreen GL
// context), the fluid textures, and the sound manager rebuilt with the
// player's audio rows from a seeded save database (on the kit's manual output,
// so nothing is heard and nothing mixes by itself).
#include "game/progress/GameSettings.h"

#include "game/screens/Notifications.h"
#include "game/world/TC.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "../../Ostra/Sound/SoundTestSupport.h"
#include "SaveDatabaseFixture.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include "Platform/AudioKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Ostra::BitmapFont;
using Ostra::FontManager;
using Ostra::SharedPtr;
using Ostra::SoundManager;
using Ostra::Texture;
using Ostra::TextureManager;

namespace GS = Tarrow::GameSettings;

namespace {

// The GL fixtures below add this tree as a second base path. The sound fixture does without it and
// writes its own small files instead.
std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

// The size test has to come first: the sizes are unsigned, so a text shorter than the tail would
// wrap the subtraction to a huge offset and compare would throw. The empty string that pictureOf
// gives for a missing glyph is such a text, and simply yields false here.
bool endsWith(std::string const& text, std::string const& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ------------------------------------------------------------------ fonts

class SharedResourcesFontsTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // A GTEST_SKIP in the base SetUp returns from that function alone, so without this check
        // the rest of this one would still run with no usable GL context.
        if (IsSkipped()) {
            return;
        }
        // The test's own folder first, so a test can put a broken file in front of the content.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 2);
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    }

    void TearDown() override
    {
        // The overlay holds textures: gone while the context is current.
        Tarrow::NotificationSingleton::resetForTests();
        Ostra::TextManager::resetForTests();
        GLDrawingTest::TearDown();
    }

    // Looks the font up anew on each call, so after a reload it shows what the manager holds now
    // and not a pointer remembered from before.
    static BitmapFont* font(char const* name) { return FontManager::getInstancePtr()->getFont(name); }

    // The file of the page a glyph is drawn from; empty when the font lacks the glyph.
    static std::string pictureOf(BitmapFont* font, unsigned int code)
    {
        // A glyph carries an index into the font's page textures. An inline picture has a page of
        // its own, so the page's file name tells whether a code is drawn as a picture or as a
        // letter of the face.
        auto it = font->mGlyphs.find(code);
        if (it == font->mGlyphs.end() || it->second.page >= static_cast<int>(font->mPageTextures.size())) {
            return "";
        }
        Texture* page = font->mPageTextures[static_cast<size_t>(it->second.page)].get();
        // A page that exists but did not load gets a text that matches no picture name, so a
        // failed endsWith check prints a different reason from that of a missing glyph.
        return page && page->isLoaded() ? page->getFileName() : "<not loaded>";
    }
};

TEST_F(SharedResourcesFontsTest, EachLanguageGetsItsFacesWrappingAndPictures)
{
    struct Case {
        Ostra::Language language;
        char const* face;
        // True stands for any mWrapMode other than 1; the tests do not pin down which other value
        // it is.
        bool wrapsAtCharacters;
        // Picks the "-22" files for those pictures that come in two sizes.
        bool smallPictures;
    };
    // Korean shows that the two flags are independent: it wraps at characters yet takes the large
    // pictures. Neighbouring rows with one face, such as Russian and Polish, also cover a change
    // of language that keeps the face.
    Case const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, "Las Vegas OT", false, false},
        {Ostra::LANGUAGE_GERMAN, "Las Vegas OT", false, false},
        {Ostra::LANGUAGE_JAPANESE, "DFHSGothic-W7", true, true},
        {Ostra::LANGUAGE_KOREAN, "KoreanFont", true, false},
        {Ostra::LANGUAGE_CHINESE_SIMPLIFIED, "DFPYuanW9-GB", true, true},
        {Ostra::LANGUAGE_CHINESE_TRADITIONAL, "DFPNYuanXBold-B5", true, true},
        {Ostra::LANGUAGE_RUSSIAN, "BlocTT", false, false},
        {Ostra::LANGUAGE_POLISH, "BlocTT", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Ostra::TextManager::languageToString(c.language));
        Ostra::TextManager::mCurrentLanguage = c.language;
        // Nothing is reset between rows, so each reload starts from the fonts the row before it
        // left. A picture or wrap mode that lingered from the old language would fail in the next
        // row.
        GS::reloadGameFonts();

        EXPECT_EQ(FontManager::getInstancePtr()->mFontTexturePath, "/Tarrow/Fonts/");
        BitmapFont* normal = font("normal");
        BitmapFont* outlined = font("outlined");
        ASSERT_NE(normal, nullptr);
        ASSERT_NE(outlined, nullptr);
        EXPECT_EQ(normal->mFontName, c.face);
        EXPECT_EQ(outlined->mFontName, c.face);
        EXPECT_EQ(normal->mBlendMode, Ostra::VCBM_MODULATE);
        EXPECT_EQ(outlined->mBlendMode, Ostra::VCBM_ADD);
        EXPECT_EQ(normal->mWrapMode == 1, !c.wrapsAtCharacters);
        EXPECT_EQ(outlined->mWrapMode == 1, !c.wrapsAtCharacters);

        // Letters come from the font's own pages, which loaded.
        EXPECT_NE(pictureOf(normal, 'A').find("/Tarrow/Fonts/"), std::string::npos);
        // The normal font is held to the folder alone, the outlined one to its own first page, so
        // mixing up the two font files would show here.
        EXPECT_NE(pictureOf(outlined, 'A').find("-outline_0.png"), std::string::npos);
        if (c.language == Ostra::LANGUAGE_RUSSIAN) {
            EXPECT_FALSE(pictureOf(normal, 0x416).empty()) << "Cyrillic capital zhe";
        }

        // The pictures of the language's set, each on its font.
        std::string const suffix = c.smallPictures ? "-22.png" : ".png";
        // This picture and the next have one size for all languages, so the suffix is left out.
        // With it, the Japanese row expects "/twitter_char_white-22.png" below and the English row
        // "/twitter_char_white.png".
        EXPECT_TRUE(endsWith(pictureOf(normal, 9734), "/goblin_char.png")) << pictureOf(normal, 9734);
        EXPECT_TRUE(endsWith(pictureOf(normal, 9856), "/file_char.png"));
        EXPECT_TRUE(endsWith(pictureOf(normal, 10031), "/twitter_char_white" + suffix)) << pictureOf(normal, 10031);
        EXPECT_TRUE(endsWith(pictureOf(outlined, 10031), "/twitter_char_white_outlined" + suffix));
        EXPECT_TRUE(endsWith(pictureOf(normal, 10030), "/facebook_char" + suffix));
        EXPECT_TRUE(endsWith(pictureOf(outlined, 10030), "/facebook_char" + suffix));
        // The globe on both: the settings page's language button is written in "normal".
        EXPECT_TRUE(endsWith(pictureOf(outlined, 9992), "/globe-34.png"));
        EXPECT_TRUE(endsWith(pictureOf(normal, 9992), "/globe-34.png"));
        // Unlike the suffix above, the large size is spelled out too: '$' becomes
        // "/currency_dollar-22.png" in Japanese and "/currency_dollar-34.png" in English.
        std::string const currency = c.smallPictures ? "-22.png" : "-34.png";
        EXPECT_TRUE(endsWith(pictureOf(normal, '$'), "/currency_dollar" + currency)) << pictureOf(normal, '$');
        EXPECT_TRUE(endsWith(pictureOf(normal, 8364), "/currency_euro" + currency));
        EXPECT_TRUE(endsWith(pictureOf(normal, 165), "/currency_yen" + currency));
        EXPECT_TRUE(endsWith(pictureOf(normal, 163), "/currency_pound" + currency));
        EXPECT_FALSE(endsWith(pictureOf(outlined, '$'), currency)) << "the outlined font keeps its own sign";
        // Compares two booleans, so it works both ways: the languages that wrap at characters must
        // have the picture, and the others must not.
        EXPECT_EQ(endsWith(pictureOf(normal, 169), "/circle-c.png"), c.wrapsAtCharacters) << pictureOf(normal, 169);
    }
}

TEST_F(SharedResourcesFontsTest, TheSameLanguageLoadsOnceAndAnotherReloads)
{
    // A mark on the loaded font tells whether the next call replaced it.
    int const kMark = 7;
    for (Ostra::Language language : {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_RUSSIAN,
                                     Ostra::LANGUAGE_CZECH, Ostra::LANGUAGE_JAPANESE}) {
        SCOPED_TRACE(Ostra::TextManager::languageToString(language));
        Ostra::TextManager::mCurrentLanguage = language;
        GS::reloadGameFonts();
        ASSERT_NE(font("normal"), nullptr);
        // Loading a font sets its wrap mode, so this foreign value survives only as long as no
        // load takes place. The second reloadGameFonts call must therefore leave it alone.
        font("normal")->mWrapMode = kMark;
        GS::reloadGameFonts();
        EXPECT_EQ(font("normal")->mWrapMode, kMark) << "loaded again although the language did not change";
    }

    // Russian and Czech write with the same fonts: switching between them costs nothing.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_RUSSIAN;
    // The loop ended on Japanese, so this call really loads the Russian set. The mark goes on
    // after it, and the Czech call that follows must not wipe it.
    GS::reloadGameFonts();
    font("normal")->mWrapMode = kMark;
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_CZECH;
    GS::reloadGameFonts();
    EXPECT_EQ(font("normal")->mWrapMode, kMark);

    // The counterpart: French needs another set than Czech, so the load must overwrite the mark,
    // taking the wrap mode from 7 back to 1.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_NTSC;
    GS::reloadGameFonts();
    EXPECT_EQ(font("normal")->mFontName, "Las Vegas OT");
    EXPECT_EQ(font("normal")->mWrapMode, 1);

    // From a Latin language to Polish or Czech the letters the Latin faces
    // lack (l with stroke, c with caron) must come with the new fonts.
    for (Ostra::Language language : {Ostra::LANGUAGE_POLISH, Ostra::LANGUAGE_CZECH}) {
        SCOPED_TRACE(Ostra::TextManager::languageToString(language));
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        GS::reloadGameFonts();
        // Proves the starting point, without which finding the letter later would mean nothing. In
        // the second round it also shows that the glyphs of the Polish set went away with the
        // change back to English.
        EXPECT_EQ(pictureOf(font("normal"), 0x142), "");
        Ostra::TextManager::mCurrentLanguage = language;
        GS::reloadGameFonts();
        EXPECT_EQ(font("normal")->mFontName, "BlocTT");
        EXPECT_NE(pictureOf(font("normal"), 0x142), "");
        EXPECT_NE(pictureOf(font("normal"), 0x10D), "");
    }
}

TEST_F(SharedResourcesFontsTest, TheNoticeOverlayFetchesTheNewFonts)
{
    // The overlay is asked for before the first reload on purpose: its widgets then exist without
    // a font, and the reload itself has to hand them one.
    Tarrow::NotificationSingleton* notices = Tarrow::NotificationSingleton::getInstancePtr();
    Ostra::Widget* subtitle = notices->mSubtitleWidgets->getWidget(0);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->getFont(), nullptr) << "no fonts are registered yet";

    GS::reloadGameFonts();
    EXPECT_NE(subtitle->getFont(), nullptr);
    EXPECT_EQ(subtitle->getFont(), font("outlined"));

    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_KOREAN;
    GS::reloadGameFonts();
    EXPECT_EQ(subtitle->getFont(), font("outlined"));
    // The pointer comparison alone could pass with the old face still in place, because a reload
    // may refill the same font object. The face name shows that the contents changed as well.
    EXPECT_EQ(subtitle->getFont()->mFontName, "KoreanFont");
}

TEST_F(SharedResourcesFontsTest, FontsHeldByLabelsStayValidAndShowTheNewFace)
{
    GS::reloadGameFonts();
    BitmapFont* const held = font("normal");
    ASSERT_NE(held, nullptr);
    // The steps go away from English and back, so the second one checks that what Japanese added
    // is removed again from the same object.
    struct Case {
        Ostra::Language language;
        char const* face;
        bool wrapsAtCharacters;
    } const cases[] = {
        {Ostra::LANGUAGE_JAPANESE, "DFHSGothic-W7", true},
        {Ostra::LANGUAGE_ENGLISH_NTSC, "Las Vegas OT", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.face);
        Ostra::TextManager::mCurrentLanguage = c.language;
        GS::reloadGameFonts();
        // Read through the pointer a label kept: a freed font fails here under the sanitizer.
        EXPECT_EQ(font("normal"), held);
        EXPECT_EQ(held->mFontName, c.face);
        EXPECT_EQ(held->mWrapMode != 1, c.wrapsAtCharacters);
        // Measuring goes through the glyphs, so a width above zero shows that the kept font was
        // filled again and not just emptied.
        EXPECT_GT(held->measureString("Abc", 1.0f).X, 0.0f);
        EXPECT_EQ(endsWith(pictureOf(held, 169), "/circle-c.png"), c.wrapsAtCharacters) << "no glyph of the old set stays";
    }
}

TEST_F(SharedResourcesFontsTest, APictureThatDoesNotLoadLeavesTheFontsOwnCharacter)
{
    // Same relative path as the real picture, so this file hides the one in the content tree. It
    // must be written before the reload, which is when the pictures are read, and it carries "-34"
    // because the language is English.
    mDir.write("Tarrow/Fonts/currency_dollar-34.png", "not a picture");
    std::string const log = OstraTest::captureStderr([] { GS::reloadGameFonts(); });
    EXPECT_NE(log.find("currency_dollar-34.png"), std::string::npos) << "the engine reports the bad file";

    BitmapFont* normal = font("normal");
    ASSERT_NE(normal, nullptr);
    // The face's own first page: the dollar glyph must still point where the font file put it, not
    // at a page for the broken picture.
    EXPECT_TRUE(endsWith(pictureOf(normal, '$'), "_0.png")) << pictureOf(normal, '$');
    BitmapFont::GlyphInfo const& dollar = normal->mGlyphs.at('$');
    // A texture rectangle scaled by the size of a picture that has none would come out infinite or
    // NaN, so the glyph's numbers are checked besides its page.
    EXPECT_TRUE(std::isfinite(dollar.texRect.upperLeft.X) && std::isfinite(dollar.texRect.size.X) &&
                std::isfinite(dollar.texRect.size.Y));
    EXPECT_GT(dollar.texRect.size.X, 0.0f);
    // The other pictures are there.
    EXPECT_TRUE(endsWith(pictureOf(normal, 8364), "/currency_euro-34.png"));
}

// ------------------------------------------------------------------ fluid textures

class SharedResourcesFluidTexturesTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 2);
        // The descriptions are global and outlast a test, so they are emptied here as well. The
        // test that reloads before any load relies on this start.
        GS::releaseFluidTextures();
    }

    void TearDown() override
    {
        // The descriptions live until exit; their textures must go with the context.
        GS::releaseFluidTextures();
        GLDrawingTest::TearDown();
    }

    // The cache is asked with the key it derives from the name. The handle returned counts as a
    // reference, which matters for the use counts checked below.
    static SharedPtr<Texture> cached(char const* name)
    {
        TextureManager* textures = TextureManager::getManager();
        return textures->findCachedTexture(textures->cacheKey(name));
    }

    // Every description holds `color` in slots 0 and 1 and `alpha` in slot 2.
    static void expectHeld(Texture* color, Texture* alpha)
    {
        // Compares addresses, not contents: all fluids must share the same two texture objects.
        // Passing nullptr for both checks that the slots are empty.
        for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
            SCOPED_TRACE(fluid);
            TC::FluidDescription const& description = TC::FluidDescriptions[fluid];
            EXPECT_EQ(description.textures[0].get(), color);
            EXPECT_EQ(description.textures[1].get(), color);
            EXPECT_EQ(description.textures[2].get(), alpha);
        }
    }
};

char const* const kColor = "/Tarrow/Textures/water_color.png";
char const* const kAlpha = "/Tarrow/Textures/water_alpha.png";

TEST_F(SharedResourcesFluidTexturesTest, LoadingFillsEveryDescriptionAndReleasingEmptiesThem)
{
    GS::loadFluidTextures();
    // These handles are taken before the release, so the textures outlive it and their use counts
    // can still be read.
    SharedPtr<Texture> color = cached(kColor);
    SharedPtr<Texture> alpha = cached(kAlpha);
    ASSERT_NE(color.get(), nullptr);
    ASSERT_NE(alpha.get(), nullptr);
    EXPECT_NE(color.get(), alpha.get());
    EXPECT_TRUE(color->isLoaded());
    EXPECT_TRUE(alpha->isLoaded());
    EXPECT_EQ(color->getWidth(), 512);
    expectHeld(color.get(), alpha.get());

    GS::releaseFluidTextures();
    expectHeld(nullptr, nullptr);
    // Only the cache and this test hold them now.
    EXPECT_EQ(color.useCount(), 2);
    // One reference is the cache's and one is this test's. Each slot that the release missed would
    // add one more, so a single forgotten fluid would raise alpha to 3 and color to 4.
    EXPECT_EQ(alpha.useCount(), 2);
}

TEST_F(SharedResourcesFluidTexturesTest, ReloadingReadsTheHeldTexturesAgainInPlace)
{
    GS::loadFluidTextures();
    // Taken from a description and not from the cache, since these are the objects the reload has
    // to bring back. Water can stand for all fluids because they share them.
    SharedPtr<Texture> color = TC::FluidDescriptions[TC::FT_WATER].textures[0];
    SharedPtr<Texture> alpha = TC::FluidDescriptions[TC::FT_WATER].textures[2];
    ASSERT_NE(color.get(), nullptr);

    // As after a lost context.
    color->invalidate();
    alpha->invalidate();
    ASSERT_FALSE(color->isLoaded());
    GS::reloadFluidTextures();
    // The addresses must be the same as before: a reload that made new textures would leave anyone
    // who holds the old ones with unloaded objects.
    expectHeld(color.get(), alpha.get());
    EXPECT_TRUE(color->isLoaded());
    EXPECT_TRUE(alpha->isLoaded());

    // Also when the cache has let go of them meanwhile: the fluids draw with these.
    TextureManager::getManager()->clearTexture(kColor);
    // With both cache entries gone, a reload that went by file name would create new objects, and
    // the address check below would fail. The reload has to work through the textures in the
    // descriptions.
    TextureManager::getManager()->clearTexture(kAlpha);
    // The first reload made both textures loaded again, so they are invalidated once more;
    // otherwise the checks below would pass without any work done.
    color->invalidate();
    alpha->invalidate();
    GS::reloadFluidTextures();
    expectHeld(color.get(), alpha.get());
    EXPECT_TRUE(color->isLoaded());
    EXPECT_TRUE(alpha->isLoaded());
}

TEST_F(SharedResourcesFluidTexturesTest, ReloadingBeforeAnyLoadLoads)
{
    // The slots are empty after SetUp, so there is nothing to read again in place and the call has
    // to do a full load.
    GS::reloadFluidTextures();
    SharedPtr<Texture> color = cached(kColor);
    SharedPtr<Texture> alpha = cached(kAlpha);
    ASSERT_NE(color.get(), nullptr);
    expectHeld(color.get(), alpha.get());
    EXPECT_TRUE(color->isLoaded());
}

// ------------------------------------------------------------------ sound

class SharedResourcesSoundTest : public ProgressTest::SaveDatabaseTest {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        // This and the two values saved below are process-wide settings. They are kept in members
        // so that TearDown can put them back for the tests that follow.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        mOutput = Platform::AudioSystem::getDefaultOutput();
        // Has to be set before a test first asks for the SoundManager, so that its audio system
        // starts on the manual output.
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        mSimulator = Ostra::PlatformManager::getInstancePtr()->mIsSimulator;
        Ostra::PlatformManager::getInstancePtr()->mIsSimulator = 1;  // no other application's audio

        std::string const wav = OstraTest::makeWav(1600, 16000);
        mDir.write("Tarrow/Audio/click.wav", wav);
        mDir.write("Tarrow/Audio/line.wav", wav);
        mDir.write("Tarrow/Audio/theme.wav", wav);
        // One sound in each group and one music track, so a list read twice shows as a count of 2.
        // Music groups are numbered apart from sound groups, hence the music group 0 beside the
        // sound groups 1 and 2.
        mDir.write("Tarrow/Audio/sounds.xml",
                   "<?xml version=\"1.0\"?>\n<SoundList>"
                   "<Group id='1'><Sound filename='/Tarrow/Audio/click.wav'/></Group>"
                   "<Group id='2' isVO='true'><Sound filename='/Tarrow/Audio/line.wav'/></Group>"
                   "<Music><Group id='0'><Track filename='/Tarrow/Audio/theme.wav'/></Group></Music>"
                   "</SoundList>");
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
        // Brings in the Settings rows; setRow changes rows that exist and adds none.
        openSeededDatabase();
    }

    void TearDown() override
    {
        // The manager goes first, while the manual output is still the default and the files and
        // database of the base fixture are still there.
        SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::PlatformManager::getInstancePtr()->mIsSimulator = mSimulator;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        SaveDatabaseTest::TearDown();
    }

    // The arguments go into the SQL text as they are, so they must not contain a single quote. A
    // name without a row changes nothing and raises no error.
    static void setRow(char const* row, char const* value)
    {
        exec(std::string("UPDATE Settings SET Value = '") + value + "' WHERE Name = '" + row + "'");
    }

    static float groupVolume(Platform::AudioChannelGroup* group)
    {
        // No expected volume is negative, so a missing group fails the comparison and cannot be
        // mistaken for a muted one at 0.
        float volume = -1.0f;
        if (group) {
            group->getVolume(&volume);
        }
        return volume;
    }

    int mSeverity = 0;
    int mSimulator = 0;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

TEST_F(SharedResourcesSoundTest, TheAudioRowsSetTheFlagsVolumesAndMusic)
{
    struct Case {
        char const* audio;
        char const* music;
        char const* voice;
    };
    // The two middle rows set music against the other two, so a music row read into the wrong flag
    // would show. The manager is not torn down between rows, so the sound volume also has to climb
    // back from 0 to 1 in the third.
    Case const cases[] = {{"1", "1", "1"}, {"0", "1", "0"}, {"1", "0", "1"}, {"0", "0", "0"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string("AudioOn ") + c.audio + " MusicOn " + c.music + " VoiceOn " + c.voice);
        setRow("AudioOn", c.audio);
        setRow("MusicOn", c.music);
        setRow("VoiceOn", c.voice);
        bool const audio = c.audio[0] == '1', music = c.music[0] == '1', voice = c.voice[0] == '1';
        // Created before the call so that it hears what the rebuild sends, and anew in each round
        // so that the ids hold one rebuild's messages. The check at the end thus also fails if the
        // message comes twice.
        ProgressTest::MessageLog messages;

        GS::reinitializeSoundManager();

        SoundManager* sound = SoundManager::getInstancePtr();
        ASSERT_NE(sound->getAudioSystem(), nullptr);
        EXPECT_EQ(GS::soundOn, audio);
        EXPECT_EQ(GS::musicOn, music);
        EXPECT_EQ(GS::voiceOn, voice);
        EXPECT_FLOAT_EQ(sound->mSoundVolume, audio ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(sound->mMusicVolume, music ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(sound->mVoiceVolume, voice ? 1.0f : 0.0f);
        // The volume lives both in the manager's field and on the channel group. The field alone
        // could be right while the group still plays at the old level.
        EXPECT_FLOAT_EQ(groupVolume(sound->getSfxGroup()), audio ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(groupVolume(sound->getMusicGroup()), music ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(groupVolume(sound->getVoiceGroup()), voice ? 1.0f : 0.0f);
        EXPECT_EQ(sound->isMusicPlaying(), music);
        if (music) {
            EXPECT_EQ(sound->getCurrentMusicGroup(), 0);
        }
        EXPECT_EQ(messages.ids, std::vector<int>{102});
    }
}

TEST_F(SharedResourcesSoundTest, MissingRowsLeaveTheFlagsOnAndTheVolumesAsTheyWere)
{
    // The order matters: deleting the rows needs the open database, which the second round closes.
    for (bool databaseOpen : {true, false}) {
        SCOPED_TRACE(databaseOpen ? "rows deleted" : "no database");
        if (databaseOpen) {
            exec("DELETE FROM Settings WHERE Name IN ('AudioOn', 'MusicOn', 'VoiceOn')");
        } else {
            Ostra::DatabaseManager::closeAllDatabases();
        }
        SoundManager* before = SoundManager::getInstancePtr();
        // Three different values, so a volume carried over to the wrong group would be noticed.
        before->setSoundVolume(0.25f);
        before->setVoiceVolume(0.5f);
        before->setMusicVolume(0.75f);
        // Starting from false makes the checks meaningful: the flags can be true afterwards only
        // if the rebuild set them for want of a row.
        GS::soundOn = GS::musicOn = GS::voiceOn = false;

        GS::reinitializeSoundManager();

        SoundManager* sound = SoundManager::getInstancePtr();
        EXPECT_TRUE(GS::soundOn);
        EXPECT_TRUE(GS::musicOn);
        EXPECT_TRUE(GS::voiceOn);
        EXPECT_FLOAT_EQ(sound->mSoundVolume, 0.25f);
        EXPECT_FLOAT_EQ(sound->mVoiceVolume, 0.5f);
        EXPECT_FLOAT_EQ(sound->mMusicVolume, 0.75f);
        EXPECT_FLOAT_EQ(groupVolume(sound->getSfxGroup()), 0.25f);
        EXPECT_FLOAT_EQ(groupVolume(sound->getVoiceGroup()), 0.5f);
        EXPECT_FLOAT_EQ(groupVolume(sound->getMusicGroup()), 0.75f);
        // The music flag falls back to on, so the music has to start even though no row asked for
        // it.
        EXPECT_TRUE(sound->isMusicPlaying());
    }
}

// Rebuilding a running manager must not start a second one over it: each
// sound stays listed once, and what the game set on the old one carries over.
TEST_F(SharedResourcesSoundTest, ARunningManagerIsReplacedNotStartedAgain)
{
    // Set on the game's side only; the check at the end of each round expects to find it in the
    // rebuilt manager.
    GS::ContentBasePath = "/content/";
    SoundManager* first = SoundManager::getInstancePtr();
    std::string list = "/Tarrow/Audio/sounds.xml";
    first->init(list, 16000);  // as the main menu's first load does
    // The baseline: a second init on top of this list would bring the count to 2.
    ASSERT_EQ(first->soundCountForGroup(1), 1);
    struct Listener {
        void heard(void*) {}
    } listener;
    SharedPtr<Ostra::Callback> const subtitles = Ostra::makeCallback(&listener, &Listener::heard);
    first->mSubtitleCallback = subtitles;
    // Set to something other than the sound flag, which stays true, so the checks below can tell a
    // copied value from one that was merely reset.
    first->mVoiceEnabled = false;

    // The second round rebuilds a manager that was itself rebuilt, so whatever is carried over
    // must survive twice and the counts must stay at 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        GS::reinitializeSoundManager();
        // Fetched again after the rebuild, because the pointer in first belongs to the manager
        // that was replaced.
        SoundManager* sound = SoundManager::getInstancePtr();
        ASSERT_NE(sound->getAudioSystem(), nullptr);
        EXPECT_EQ(sound->soundCountForGroup(1), 1);
        EXPECT_EQ(sound->soundCountForGroup(2), 1);
        EXPECT_EQ(sound->getLiveTracksInGroup(0), 1);
        EXPECT_EQ(sound->mSubtitleCallback.get(), subtitles.get());
        EXPECT_FALSE(sound->mVoiceEnabled);
        EXPECT_TRUE(sound->mSoundEnabled);
        EXPECT_EQ(sound->mContentBasePath, "/content/");
    }
}

}  // namespace
