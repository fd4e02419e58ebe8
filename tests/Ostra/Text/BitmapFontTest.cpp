// BitmapFont on the CPU side: reading font files, metrics, kerning, wrapping
// and fitting. Font files are written into a temporary content folder and read
// through the real FileManager.
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Graphics/Textures/TextureManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Advances: A 10, B 12, a 10, b 10, space 5, '-' 4, '?' 9, e-acute 11. Line
// height 30, base 24, a 100 x 50 page. Kerning A,B -2. The file's own glyph for
// LF must be replaced by the empty one.
const char* const kTinyFont = R"(<?xml version="1.0"?>
<font>
  <info face="tiny" size="30"/>
  <common lineHeight="30" base="24" scaleW="100" scaleH="50" pages="1"/>
  <pages><page id="0" file="tiny_0.png"/></pages>
  <chars count="9">
    <char id="65" x="10" y="20" width="8" height="12" xoffset="1" yoffset="2" xadvance="10" page="0"/>
    <char id="66" x="20" y="20" width="9" height="12" xoffset="1" yoffset="2" xadvance="12" page="0"/>
    <char id="97" x="30" y="20" width="8" height="9" xoffset="1" yoffset="5" xadvance="10" page="0"/>
    <char id="98" x="40" y="20" width="8" height="12" xoffset="1" yoffset="2" xadvance="10" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5" page="0"/>
    <char id="45" x="50" y="20" width="3" height="2" xoffset="0" yoffset="8" xadvance="4" page="0"/>
    <char id="63" x="60" y="20" width="7" height="12" xoffset="1" yoffset="2" xadvance="9" page="0"/>
    <char id="233" x="70" y="20" width="8" height="12" xoffset="1" yoffset="2" xadvance="11" page="0"/>
    <char id="10" x="80" y="20" width="8" height="12" xoffset="1" yoffset="2" xadvance="50" page="0"/>
  </chars>
  <kernings count="1">
    <kerning first="65" second="66" amount="-2"/>
  </kernings>
</font>
)";

class BitmapFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    }

    void TearDown() override
    {
        FileManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    // Loads `xml` as /Fonts/<name>.xml into `font`; returns how often the
    // loaded callback ran.
    int load(BitmapFont& font, std::string const& xml, std::string const& name = "tiny")
    {
        mDir.write("Fonts/" + name + ".xml", xml);
        return loadPath(font, "/Fonts/" + name + ".xml");
    }

    int loadPath(BitmapFont& font, std::string const& path)
    {
        mLoadedCount = 0;
        mLoadedFont = nullptr;
        BitmapFontTest* self = this;
        font.load(path, makeCallback(self, &BitmapFontTest::onLoaded));
        return mLoadedCount;
    }

    void onLoaded(void* data)
    {
        ++mLoadedCount;
        mLoadedFont = *static_cast<BitmapFont**>(data);
    }

    TempDir mDir;
    int mSavedSeverity = 0;
    int mLoadedCount = 0;
    BitmapFont* mLoadedFont = nullptr;
};

class TinyFontTest : public BitmapFontTest {
protected:
    void SetUp() override
    {
        BitmapFontTest::SetUp();
        ASSERT_EQ(load(mFont, kTinyFont), 1);
    }

    BitmapFont mFont;
};

TEST_F(TinyFontTest, ReadsGlyphsPagesAndMetricsFromTheFile)
{
    EXPECT_EQ(mLoadedFont, &mFont);
    EXPECT_EQ(mFont.mFontName, "tiny");
    ASSERT_EQ(mFont.mPageFiles.size(), 1u);
    EXPECT_EQ(mFont.mPageFiles[0], "tiny_0.png");
    EXPECT_FLOAT_EQ(mFont.mLineHeight, 30.0f);
    EXPECT_FLOAT_EQ(mFont.mBase, 24.0f);

    BitmapFont::GlyphInfo const& a = mFont.mGlyphs.at(65);
    EXPECT_EQ(a.charCode, 65u);
    EXPECT_FLOAT_EQ(a.texRect.upperLeft.X, 0.1f);
    EXPECT_FLOAT_EQ(a.texRect.upperLeft.Y, 0.4f);
    EXPECT_FLOAT_EQ(a.texRect.size.X, 0.08f);
    EXPECT_FLOAT_EQ(a.texRect.size.Y, 0.24f);
    EXPECT_EQ(a.size, Vector2(8, 12));
    EXPECT_EQ(a.offset, Vector2(1, 2));
    EXPECT_FLOAT_EQ(a.xAdvance, 10.0f);
    EXPECT_EQ(a.page, 0);

    // The terminator and the line breaks are empty whatever the file says.
    for (unsigned int code : {0u, 10u, 13u, 0x2028u}) {
        BitmapFont::GlyphInfo const& g = mFont.mGlyphs.at(code);
        EXPECT_EQ(g.charCode, code);
        EXPECT_EQ(g.size, Vector2(0, 0));
        EXPECT_EQ(g.xAdvance, 0.0f);
    }
}

TEST_F(BitmapFontTest, DrawScaleMultipliesEveryPixelMetric)
{
    BitmapFont font;
    ASSERT_EQ(load(font, R"(<font><common lineHeight="40" base="32" scaleW="64" scaleH="64" drawScale="0.5"/>
        <chars><char id="65" x="0" y="0" width="20" height="30" xoffset="4" yoffset="6" xadvance="22"/></chars>
        <kernings><kerning first="65" second="65" amount="-4"/></kernings></font>)"),
              1);
    EXPECT_FLOAT_EQ(font.mLineHeight, 20.0f);
    EXPECT_FLOAT_EQ(font.mBase, 16.0f);
    BitmapFont::GlyphInfo const& a = font.mGlyphs.at(65);
    EXPECT_EQ(a.size, Vector2(10, 15));
    EXPECT_EQ(a.offset, Vector2(2, 3));
    EXPECT_FLOAT_EQ(a.xAdvance, 11.0f);
    // Texture coordinates are not scaled.
    EXPECT_FLOAT_EQ(a.texRect.size.X, 20.0f / 64.0f);
    EXPECT_FLOAT_EQ(font.mKernings.at("65_65"), -2.0f);
}

TEST_F(BitmapFontTest, ElementOrderRulesAndMissingAttributes)
{
    BitmapFont font;
    // `info` after `common` is not read; `pages` and `kernings` count wherever
    // they stand; only the first `chars` is read; missing numbers read as 0.
    ASSERT_EQ(load(font, R"(<font>
        <kernings><kerning first="66" second="65" amount="3"/></kernings>
        <common lineHeight="10" scaleW="10" scaleH="10"/>
        <info face="late"/>
        <pages><page file="p0.png"/></pages>
        <chars><char id="66" width="5" xadvance="6"/></chars>
        <chars><char id="67" width="5" xadvance="6"/></chars>
        <pages><page file="p1.png"/></pages>
      </font>)"),
              1);
    EXPECT_EQ(font.mFontName, "");
    ASSERT_EQ(font.mPageFiles.size(), 2u);
    EXPECT_EQ(font.mPageFiles[1], "p1.png");
    EXPECT_EQ(font.mGlyphs.count(66), 1u);
    EXPECT_EQ(font.mGlyphs.count(67), 0u);
    EXPECT_EQ(font.mGlyphs.at(66).offset, Vector2(0, 0));
    EXPECT_FLOAT_EQ(font.mBase, 0.0f);
    EXPECT_FLOAT_EQ(font.mKernings.at("66_65"), 3.0f);

    // Without `common` the page size is (1, 1): pixel rectangles pass unchanged.
    BitmapFont bare;
    ASSERT_EQ(load(bare, R"(<font><chars><char id="65" x="3" y="4" width="5" height="6"/></chars></font>)", "bare"),
              1);
    EXPECT_EQ(bare.mGlyphs.at(65).texRect, Rect(3, 4, 5, 6));
}

TEST_F(BitmapFontTest, UnreadableFilesLeaveAnEmptyFontAndNoCallback)
{
    struct Case {
        const char* name;
        const char* xml;  // null: no file at all
    } const cases[] = {
        {"missing", nullptr},
        {"wrongroot", "<fnt><chars/></fnt>"},
        {"broken", "<font><chars><char id=\"65\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapFont font;
        int calls = 0;
        if (c.xml) {
            calls = load(font, c.xml, c.name);
        } else {
            calls = loadPath(font, "/Fonts/none.xml");
        }
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(font.mGlyphs.empty());
        EXPECT_TRUE(font.mPageFiles.empty());
        EXPECT_EQ(font.measureString("AB", 1.0f), Vector2(0, 0));
        unsigned int index = 0;
        EXPECT_EQ(font.getGlyph(index, "A").charCode, 0u);
        EXPECT_EQ(font.wrapString("A B", 1.0f, 1.0f), "A B");
    }
}

// The manager keeps fonts by name and asks for their pages under its texture
// folder; a font replaced under its name stays readable (game code may still
// hold it) until every font is removed.
TEST_F(BitmapFontTest, FontManagerKeepsFontsByNameWithTheirPages)
{
    FontManager* fonts = FontManager::getInstancePtr();
    std::string const savedPath = fonts->mFontTexturePath;
    fonts->removeAllFonts();
    TextureManager::resetForTests();
    fonts->mFontTexturePath = "/Fonts/pages/";
    mDir.write("Fonts/tiny.xml", kTinyFont);

    fonts->addFont("tiny", "/Fonts/tiny.xml");
    BitmapFont* first = fonts->getFont("tiny");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mFontName, "tiny");
    ASSERT_EQ(first->mPageTextures.size(), 1u);
    EXPECT_EQ(first->mPageTextures[0]->getFileName(), "/Fonts/pages/tiny_0.png");
    EXPECT_EQ(fonts->getFont("other"), nullptr);

    fonts->addFont("tiny", "/Fonts/tiny.xml");
    BitmapFont* second = fonts->getFont("tiny");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->mFontName, "tiny");  // still alive
    EXPECT_EQ(second->mPageTextures[0].get(), first->mPageTextures[0].get());  // one cached page

    fonts->removeAllFonts();
    EXPECT_EQ(fonts->getFont("tiny"), nullptr);
    EXPECT_EQ(first->mFontName, "tiny") << "a replaced font is never deleted";
    fonts->mFontTexturePath = savedPath;
    TextureManager::resetForTests();
}

TEST_F(TinyFontTest, MeasuresLinesWithKerning)
{
    struct Case {
        const char* text;
        float scale;
        Vector2 expected;
    } const cases[] = {
        {"AB", 1.0f, Vector2(20, 30)},         // 10 + 12 - 2
        {"A\nBB", 1.0f, Vector2(24, 60)},      // widest line BB
        {"", 1.0f, Vector2(0, 0)},             // no line at all
        {"A\r\nB", 1.0f, Vector2(12, 90)},     // CR and LF break twice
        {"A\xE2\x80\xA8" "B", 1.0f, Vector2(12, 60)},  // U+2028
        {"AZB", 1.0f, Vector2(22, 30)},        // Z has no glyph: nothing, and no kerning across it
        {"BA", 2.0f, Vector2(44, 60)},         // no pair B,A
        {"\xC3\xA9" "A", 1.0f, Vector2(21, 30)},  // two-byte e-acute
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mFont.measureString(c.text, c.scale), c.expected);
    }
}

TEST_F(TinyFontTest, MeasuresSingleCharacters)
{
    EXPECT_EQ(mFont.measureCharacter('A', 2.0f), Vector2(20, 60));
    EXPECT_EQ(mFont.measureCharacter('\n', 2.0f), Vector2(0, 30));  // height not scaled
    EXPECT_EQ(mFont.measureCharacter(0x2028, 3.0f), Vector2(0, 30));
    EXPECT_EQ(mFont.measureCharacter('Z', 2.0f), Vector2(0, 0));
}

TEST_F(TinyFontTest, GlyphLookupDecodesUtf8AndFallsBack)
{
    std::string text = "A\xC3\xA9Z";
    unsigned int index = 0;
    EXPECT_EQ(mFont.getGlyph(index, text).charCode, 65u);
    EXPECT_EQ(index, 0u);
    index = 1;
    EXPECT_EQ(mFont.getGlyph(index, text).charCode, 233u);
    EXPECT_EQ(index, 2u);  // the sequence's last byte
    index = 3;
    EXPECT_EQ(mFont.getGlyph(index, text).charCode, 63u);  // unknown: '?'
    index = 4;
    EXPECT_EQ(mFont.getGlyph(index, text).charCode, 0u);  // the end

    // A sequence cut short by the end of the text never moves past it.
    std::string cut = "A\xE2\x80";
    index = 1;
    mFont.getGlyph(index, cut);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(mFont.measureString(cut, 1.0f).X, 10.0f);

    // Without '?' the lowest code answers: the empty glyph, the end of the text.
    mFont.mGlyphs.erase(63);
    index = 3;
    EXPECT_EQ(mFont.getGlyph(index, text).charCode, 0u);
}

// A letter the face lacks is missing content, said once for that letter and
// face however often it is drawn, in the one form runs are checked for.
TEST_F(TinyFontTest, ALetterTheFaceLacksIsReportedOnceAsMissingContent)
{
    std::string const text = "A\xD0\x96Z\xD0\x96";  // A, Cyrillic Zhe, Z, Zhe again
    std::string const log = OstraTest::captureLog(
        [&] {
            for (int frame = 0; frame < 3; ++frame) {
                for (unsigned int index = 0; index < text.size(); ++index) {
                    mFont.getGlyph(index, text);
                }
            }
        },
        Ostra::Logger::SV_WARN);
    auto count = [&](std::string const& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("missing content: glyph 'U+0416 in tiny'"), 1u) << log;
    EXPECT_EQ(count("missing content: glyph 'U+005A in tiny'"), 1u) << log;
    EXPECT_EQ(count("missing content:"), 2u) << log;
}

TEST_F(TinyFontTest, KerningPairsByCode)
{
    EXPECT_FLOAT_EQ(mFont._getKern(mFont.mGlyphs.at(65), mFont.mGlyphs.at(66)), -2.0f);
    EXPECT_FLOAT_EQ(mFont._getKern(mFont.mGlyphs.at(66), mFont.mGlyphs.at(65)), 0.0f);
}

TEST_F(TinyFontTest, WordWrap)
{
    struct Case {
        const char* text;
        float width;
        const char* expected;
        int lines;
    } const cases[] = {
        // "aa" is 20 wide, a space 5.
        {"aa bb", 30.0f, "aa \nbb ", 2},
        {"aa bb", 45.0f, "aa bb", 1},          // fits: unchanged
        {"aa\nbb", 45.0f, "aa\nbb", 2},        // fits: its line feed counts
        {"aa aa aa", 45.0f, "aa aa \naa ", 2},
        {"aaaa bb", 30.0f, "\naaaa \nbb ", 3},  // a first word wider than the line
        {"aa b\nbb aa", 30.0f, "aa \nb\nbb \naa ", 4},
        {"aa bb\n aa", 30.0f, "aa \nbb\naa ", 3},    // nothing after the line feed: a fresh line
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        int lines = 1;
        EXPECT_EQ(mFont.wrapString(lines, c.text, 1.0f, c.width), c.expected);
        EXPECT_EQ(lines, c.lines);
    }
    // The scale counts: at scale 2 "aa" alone is 40 wide.
    EXPECT_EQ(mFont.wrapString("aa bb", 2.0f, 50.0f), "aa \nbb ");
}

TEST_F(TinyFontTest, CharacterWrap)
{
    mFont.mWrapMode = 0;
    int lines = 1;
    // Fits: unchanged, and the line feed is not counted.
    EXPECT_EQ(mFont.wrapString(lines, "ab\nab", 1.0f, 100.0f), "ab\nab");
    EXPECT_EQ(lines, 1);

    lines = 1;
    EXPECT_EQ(mFont.wrapString(lines, "aaaaa", 1.0f, 25.0f), "aa\naa\na");
    EXPECT_EQ(lines, 3);

    lines = 1;
    EXPECT_EQ(mFont.wrapString(lines, "a\xC3\xA9" "a\r\nab", 1.0f, 25.0f), "a\xC3\xA9\na\n\nab");
    EXPECT_EQ(lines, 4);  // CR and LF each start a line
}

TEST_F(TinyFontTest, FittingTextThatFitsReturnsItUnchanged)
{
    float scale = 0.0f;
    // Byte for byte, the space after the hyphen included.
    EXPECT_EQ(mFont.wrapStringInSize(scale, "a- b", 1.5f, Vector2(100, 100)), "a- b");
    EXPECT_FLOAT_EQ(scale, 1.5f);
}

TEST_F(TinyFontTest, FittingBreaksAtHyphensAndKeepsThem)
{
    float scale = 0.0f;
    // "aa-bb" is 44 wide; 30 holds "aa-" (24) but not the whole.
    std::string wrapped = mFont.wrapStringInSize(scale, "aa-bb", 1.0f, Vector2(30, 100));
    EXPECT_EQ(wrapped, "aa-\nbb ");
    EXPECT_FLOAT_EQ(scale, 1.0f);
    // A hyphen at the very end is kept too.
    EXPECT_EQ(mFont.wrapStringInSize(scale, "aa bb-", 1.0f, Vector2(30, 100)), "aa \nbb-");
    // Taking the spacing out again also drops carriage returns.
    EXPECT_EQ(mFont.wrapStringInSize(scale, "aa-bb\r\nbb", 1.0f, Vector2(30, 100)), "aa-\nbb\nbb ");
}

TEST_F(TinyFontTest, FittingShrinksTheScaleUntilTheHeightIsClose)
{
    float scale = 0.0f;
    std::string text = "aa bb aa bb aa bb aa bb";
    Vector2 box(60, 70);
    std::string wrapped = mFont.wrapStringInSize(scale, text, 1.0f, box);
    EXPECT_LT(scale, 1.0f);
    EXPECT_GT(scale, 0.0f);
    int lines = 1;
    mFont.wrapString(lines, text, scale, box.X);
    float height = scale * mFont.mLineHeight * static_cast<float>(lines);
    EXPECT_LT(std::fabs(height - box.Y), 5.0f + 1.0f);
    EXPECT_EQ(wrapped, mFont.wrapString(text, scale, box.X));
}

TEST_F(TinyFontTest, FittingEndsForBoxesItCannotReach)
{
    float scale = 0.0f;
    // A box of no height: the search ends when its bounds cross.
    mFont.wrapStringInSize(scale, "aa bb aa bb", 1.0f, Vector2(10, 0));
    EXPECT_LE(scale, 1.0f);
    mFont.wrapStringInSize(scale, "aa bb aa bb", 1.0f, Vector2(NAN, NAN));
    mFont.wrapStringInSize(scale, "aa bb aa bb", INFINITY, Vector2(10, 10));
}

}  // namespace
