/*
 * Pins the exact results of the engine's small text, UTF-8, file and clock helpers, including
 * their odd corners, so that a change in behaviour shows up as a failed row. Most tests walk a
 * local table of inputs and expected values, with a trace or message that names the failing row.
 * The parsing and decoding tests preset their out-parameters to values that no correct result
 * uses, which reveals both a missing write and an unwanted one. Two pieces of support carry rules
 * of their own: heap copies sized to the byte for the decoder, and a guard that swaps the process
 * time zone and puts it back.
 */
#include "Ostra/Utilities/StringHelper.h"

#include "Ostra/Utilities/PropertyList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Ostra::DateTime;
using Ostra::FileHelper;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::StringHelper;
using Ostra::UTF8Helper;
using Ostra::Vector2;

namespace {

typedef std::string (*UnaryPathFn)(std::string const&);

// One row of the path table. The name is only text for the failure trace and nothing compares it
// with the pointer, so the two must be kept in step by hand.
struct PathCase {
    char const* function;
    UnaryPathFn fn;
    char const* input;
    char const* expected;
};

}  // namespace

TEST(StringHelperTest, PathAndExtensionTable)
{
    // The extension functions look for the last dot in the whole text, not in the last path
    // component: "dir.old/readme" splits into "dir" and ".old/readme". Without a dot both return
    // the text unchanged, so getExtension("image") is "image" and not empty. The path functions
    // cut just behind the last slash, which stays with the path.
    PathCase const cases[] = {
        {"getExtension", &StringHelper::getExtension, "image.png", ".png"},
        {"getExtension", &StringHelper::getExtension, "a/b.png", ".png"},
        {"getExtension", &StringHelper::getExtension, "archive.tar.gz", ".gz"},
        {"getExtension", &StringHelper::getExtension, "image", "image"},
        {"getExtension", &StringHelper::getExtension, "", ""},
        {"getExtension", &StringHelper::getExtension, "dir.old/readme", ".old/readme"},
        {"removeExtension", &StringHelper::removeExtension, "image.png", "image"},
        {"removeExtension", &StringHelper::removeExtension, ".hidden", ""},
        {"removeExtension", &StringHelper::removeExtension, "image", "image"},
        {"removeExtension", &StringHelper::removeExtension, "dir.old/readme", "dir"},
        {"removeExtension", &StringHelper::removeExtension, "a/b.c.d", "a/b.c"},
        {"getPath", &StringHelper::getPath, "file.txt", ""},
        {"getPath", &StringHelper::getPath, "/a/b.txt", "/a/"},
        {"getPath", &StringHelper::getPath, "a/b/", "a/b/"},
        {"getPath", &StringHelper::getPath, "/", "/"},
        {"removePath", &StringHelper::removePath, "/a/b.txt", "b.txt"},
        {"removePath", &StringHelper::removePath, "file.txt", "file.txt"},
        {"removePath", &StringHelper::removePath, "a/b/", ""},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "a/b/c", "a/b/"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "a/b/", "a/"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "a/b//", "a/"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "/a", "/"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "/", ""},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "abc", "abc"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "abc/", "abc"},
        {"removeLastPathComponent", &StringHelper::removeLastPathComponent, "", ""},
    };
    for (PathCase const& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(\"" + c.input + "\")");
        EXPECT_EQ(c.fn(c.input), c.expected);
    }
}

// A trailing run of slashes counts as one separator whatever its length: it is dropped first, then
// the component before it, so "a/b///" becomes "a/". The run of 200000 is there because an
// implementation that recursed once per slash could exhaust the stack, which the short rows of the
// table would not show.
TEST(StringHelperTest, RemoveLastPathComponentHandlesLongRunsOfSlashes)
{
    EXPECT_EQ(StringHelper::removeLastPathComponent("a/b" + std::string(200000, '/')), "a/");
    EXPECT_EQ(StringHelper::removeLastPathComponent(std::string(200000, '/')), "");
    EXPECT_EQ(StringHelper::removeLastPathComponent("x/top" + std::string(200000, '/')), "x/");
}

TEST(StringHelperTest, AppendPathAndChangeExtension)
{
    struct Case {
        char const* base;
        char const* tail;
        char const* expected;
    };
    // At most one slash is added or dropped at the joint. "dir/" and "/file" share one, "dir" and
    // "file" gain one, while "a//" with "b" keeps both of its own. An empty base is not special,
    // so "" with "file" yields the rooted "/file".
    Case const cases[] = {
        {"dir/", "/file", "dir/file"},
        {"dir", "file", "dir/file"},
        {"a/", "/b", "a/b"},
        {"a//", "b", "a//b"},
        {"a", "//b", "a//b"},
        {"", "file", "/file"},
        {"", "", "/"},
        {"dir", "", "dir/"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.tail);
        EXPECT_EQ(StringHelper::appendPath(c.base, c.tail), c.expected);
    }

    // The new extension brings its own dot. Only the last old extension is replaced, so "a.b.c"
    // with an empty one becomes "a.b", and a name without a dot simply has the new one appended.
    EXPECT_EQ(StringHelper::changeExtension("tex/hero.png", ".ostex"), "tex/hero.ostex");
    EXPECT_EQ(StringHelper::changeExtension("hero", ".xml"), "hero.xml");
    EXPECT_EQ(StringHelper::changeExtension("a.b.c", ""), "a.b");
}

TEST(StringHelperTest, PrintableWritesControlBytesOut)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string expected;
    };
    // Bytes below 0x20 and 0x7f turn into a backslash, an x and two lower-case hex digits; bytes
    // from 0x80 up are kept. The row with the NUL needs the s suffix, because a plain literal
    // would be converted only up to its first NUL and the row would test "nul" alone.
    Case const cases[] = {
        {"plain /Tarrow/Levels/a_1", "plain /Tarrow/Levels/a_1"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"nul\0inside"s, "nul\\x00inside"},
        {"tab\tand del\x7f", "tab\\x09and del\\x7f"},
        {"caf\xc3\xa9 \xe2\x9c\x88", "caf\xc3\xa9 \xe2\x9c\x88"},  // UTF-8 stays as it is
        {"", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(StringHelper::printable(c.text), c.expected);
    }
}

TEST(StringHelperTest, SplitTable)
{
    typedef std::vector<std::string> Pieces;
    struct Case {
        char const* text;
        char delimiter;
        Pieces expected;
    };
    // A delimiter ends a piece rather than separating two, so nothing follows a final one: "a,,b,"
    // gives "a", "" and "b", with no fourth empty piece. By the same rule "," gives one empty
    // piece and the empty text gives none.
    Case const cases[] = {
        {"a,,b,", ',', {"a", "", "b"}},
        {"a,b,c", ',', {"a", "b", "c"}},
        {"", ',', {}},
        {",", ',', {""}},
        {",a", ',', {"", "a"}},
        {"a,,", ',', {"a", ""}},
        {"no delimiter", ',', {"no delimiter"}},
        {"1 2  3", ' ', {"1", "2", "", "3"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string("split(\"") + c.text + "\")");
        EXPECT_EQ(StringHelper::split(c.text, c.delimiter), c.expected);
    }

    // The out-parameter form appends rather than replaces.
    Pieces out = {"kept"};
    // The address check below proves that the caller gets its own vector back and not a copy, so
    // calls can be chained on it.
    Pieces& returned = StringHelper::split("x;y", ';', out);
    EXPECT_EQ(&returned, &out);
    EXPECT_EQ(out, (Pieces{"kept", "x", "y"}));
}

TEST(StringHelperTest, ParseIntAndFloatTakeTheWholeTextOrNothing)
{
    struct Case {
        char const* text;
        bool isInt;
        int intValue;
        bool isFloat;
        // The limits sit on both sides of what fits: 2147483647 is the largest int, one more is
        // refused as an int but still read as a float, and 1e99 is beyond the float range and
        // refused. The words nan and inf are refused too, although strtof would accept them.
        float floatValue;
    } const cases[] = {
        {"42", true, 42, true, 42.0f},         {"-7", true, -7, true, -7.0f},
        {"+3", true, 3, true, 3.0f},           {"2.5", false, 0, true, 2.5f},
        {"1e2", false, 0, true, 100.0f},       {"", false, 0, false, 0.0f},
        {"12x", false, 0, false, 0.0f},        {" 1 ", false, 0, false, 0.0f},
        {"2147483647", true, INT_MAX, true, 2147483647.0f},
        {"2147483648", false, 0, true, 2147483648.0f},
        {"99999999999999999999", false, 0, true, 1e20f},
        {"nan", false, 0, false, 0.0f},        {"inf", false, 0, false, 0.0f},
        {"1e99", false, 0, false, 0.0f},
    };
    for (Case const& c : cases) {
        // Both start at -1, a value no row expects from a successful parse. On failure the test
        // expects -1 again, which pins that a refused text leaves the caller's variable untouched.
        int i = -1;
        float f = -1.0f;
        EXPECT_EQ(c.isInt, Ostra::StringHelper::parseInt(c.text, i)) << c.text;
        EXPECT_EQ(c.isInt ? c.intValue : -1, i) << c.text;
        EXPECT_EQ(c.isFloat, Ostra::StringHelper::parseFloat(c.text, f)) << c.text;
        EXPECT_FLOAT_EQ(c.isFloat ? c.floatValue : -1.0f, f) << c.text;
    }
    // The 64-bit reader: sizes and versions beyond an int, the same strictness.
    struct WideCase {
        char const* text;
        bool isNumber;
        long long value;
    } const wide[] = {
        {"2147483648", true, 2147483648LL},
        {"9223372036854775807", true, LLONG_MAX},
        {"-9223372036854775808", true, LLONG_MIN},
        {"9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"12x", false, 0},
        {"", false, 0},
        {"1 ", false, 0},
    };
    for (WideCase const& c : wide) {
        long long v = -1;
        EXPECT_EQ(c.isNumber, Ostra::StringHelper::parseInt64(c.text, v)) << c.text;
        EXPECT_EQ(c.isNumber ? c.value : -1, v) << c.text;
    }
    using namespace std::string_literals;
    // The text is two characters long, a digit and a NUL. A reader that stopped at the NUL, as the
    // C functions do, would wrongly accept it as 5.
    long long v = -1;
    EXPECT_FALSE(Ostra::StringHelper::parseInt64("5\0"s, v));
}

TEST(StringHelperTest, ANulByteInsideTheTextMakesItNoNumber)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes behind each NUL. The messages print the size because the five
    // sizes 5, 2, 1, 6 and 4 all differ and so identify the row, while the text itself would put
    // NUL bytes into the output.
    for (std::string const& text : {"5\0xyz"s, "5\0"s, "\0"s, "1.5\0 2"s, "-3\0\0"s}) {
        int i = -1;
        float f = -1.0f;
        EXPECT_FALSE(Ostra::StringHelper::parseInt(text, i)) << text.size();
        EXPECT_EQ(-1, i);
        EXPECT_FALSE(Ostra::StringHelper::parseFloat(text, f)) << text.size();
        EXPECT_FLOAT_EQ(-1.0f, f);
    }
}

TEST(StringHelperTest, CleanLineEnding)
{
    // A carriage return is removed only when it is the last character and also the first one in
    // the text. "line\r" loses it, but "two\r\r" and "mid\rdle\r" come back whole because an
    // earlier one is found before the end. A line feed is never touched.
    std::pair<std::string, std::string> const cases[] = {
        {"line\r", "line"},
        {"line", "line"},
        {"\r", ""},
        {"", ""},
        {"mid\rdle\r", "mid\rdle\r"},
        {"mid\rdle", "mid\rdle"},
        {"two\r\r", "two\r\r"},
        {"line\n", "line\n"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(StringHelper::cleanLineEnding(c.first), c.second);
    }
}

TEST(StringHelperTest, ContainsAndToLower)
{
    // The search is case-sensitive, and an empty needle is found in any text, even in an empty
    // one.
    EXPECT_TRUE(StringHelper::stringContains("level_03.xml", "_03"));
    EXPECT_TRUE(StringHelper::stringContains("abc", ""));
    EXPECT_TRUE(StringHelper::stringContains("", ""));
    EXPECT_FALSE(StringHelper::stringContains("abc", "C"));
    EXPECT_FALSE(StringHelper::stringContains("ab", "abc"));

    EXPECT_EQ(StringHelper::toLower("Hello WORLD-42_Z"), "hello world-42_z");
    // Bytes outside ASCII (here UTF-8 for an upper-case E acute) pass through.
    EXPECT_EQ(StringHelper::toLower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
}

TEST(StringHelperTest, FormatStringTable)
{
    typedef std::vector<std::pair<std::string, Property>> Values;
    struct Case {
        char const* text;
        Values values;
        char const* expected;
    };
    // The text is cut at each percent sign, and the first character of every later piece is
    // matched against the first character of the keys. A match replaces that one character, so
    // "%xyz" with key "x" gives "1.5" and then "yz"; without a match the piece stays and only the
    // percent sign goes. In "%d%%d" the pieces are "d", "" and "d", hence "200200". Values appear
    // in the property's own short form, 1.5 and not the 1.50000000 of floatToStr.
    Case const cases[] = {
        {"Score: %s points", {{"s", Property(12)}}, "Score: 12 points"},
        {"50% off", {}, "50 off"},
        {"50% off", {{"o", Property(1)}}, "50 off"},
        {"%s", {{"sb", Property("second")}, {"sa", Property("first")}}, "first"},
        {"%d%%d", {{"d", Property(200)}}, "200200"},
        {"a%%b", {}, "ab"},
        {"%", {{"x", Property(1)}}, ""},
        {"tail%", {{"t", Property(1)}}, "tail"},
        // The text before the first percent sign is never substituted.
        {"s then %s", {{"s", Property("S")}}, "s then S"},
        {"%xyz", {{"x", Property(1.5f)}}, "1.5yz"},
        {"%p/%q", {{"p", Property(Vector2(1, 2))}, {"q", Property("Q")}}, "1 2/Q"},
        {"no placeholders", {{"n", Property(1)}}, "no placeholders"},
        {"", {{"a", Property(1)}}, ""},
        // An empty key has no first character and so names no placeholder.
        {"x%y", {{"", Property("empty")}}, "xy"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        PropertyList list;
        for (auto const& v : c.values) {
            list.setValueForKey(v.first, v.second);
        }
        EXPECT_EQ(StringHelper::formatString(c.text, list), c.expected);
    }
}

TEST(StringHelperTest, IntegerFormats)
{
    EXPECT_EQ(StringHelper::intToStr(0), "0");
    EXPECT_EQ(StringHelper::intToStr(-17), "-17");
    EXPECT_EQ(StringHelper::intToStr(INT_MIN), "-2147483648");
    EXPECT_EQ(StringHelper::intToStr(INT_MAX), "2147483647");
    // The expected text is computed here because long is 32 bits wide on some platforms and 64 on
    // others, so no literal would fit both.
    EXPECT_EQ(StringHelper::longToStr(LONG_MIN), std::to_string(LONG_MIN));
    EXPECT_EQ(StringHelper::longToStr(LONG_MAX), std::to_string(LONG_MAX));
    EXPECT_EQ(StringHelper::uIntToStr(UINT_MAX), "4294967295");
    EXPECT_EQ(StringHelper::uIntToStr(0u), "0");
}

TEST(StringHelperTest, FloatFormats)
{
    // The literals below with eight decimals depend on this default, so changing it means changing
    // them as well.
    EXPECT_EQ(StringHelper::mDefaultFloatToStrPrecision, 8);
    EXPECT_EQ(StringHelper::floatToStr(1.5f), "1.50000000");
    EXPECT_EQ(StringHelper::floatToStr(0.1f), "0.10000000");
    EXPECT_EQ(StringHelper::floatToStr(-0.25f), "-0.25000000");
    EXPECT_EQ(StringHelper::floatToStr(0.0f), "0.00000000");
    EXPECT_EQ(StringHelper::floatToStr(2.0f / 3.0f, 2), "0.67");
    // 2.5 is exactly representable and therefore a true tie, which rounds to the even neighbour 2
    // and not up to 3.
    EXPECT_EQ(StringHelper::floatToStr(2.5f, 0), "2");
    EXPECT_EQ(StringHelper::vector2ToStr(Vector2(1.5f, -2.0f)), "1.50000000 -2.00000000");
}

// The largest floats print 39 digits before the point plus the decimals; none
// of it may be lost.
TEST(StringHelperTest, FloatToStrNeverCutsTheText)
{
    for (float value : {FLT_MAX, -FLT_MAX, 1e30f}) {
        // The longest text here is that of -FLT_MAX: a sign, 39 digits, the point and 8 decimals,
        // 49 characters in all, so the reference itself is not cut.
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%.8f", static_cast<double>(value));
        std::string text = StringHelper::floatToStr(value);
        EXPECT_EQ(text, expected);
        EXPECT_GT(text.size(), 38u);
    }
    // With 300 decimals the result has 1 + 1 + 300 = 302 characters, which rules out a small fixed
    // buffer that is merely large enough for FLT_MAX.
    std::string wide = StringHelper::floatToStr(1.0f, 300);
    EXPECT_EQ(wide.size(), 302u);
    EXPECT_EQ(wide, "1." + std::string(300, '0'));
}

TEST(UTF8HelperTest, NumCodeBytesTable)
{
    // Only the bit pattern of the lead byte is judged, not whether UTF-8 allows it: 0xC0 counts as
    // 2 and 0xF7 as 4 although neither begins a valid character. Zero means that the byte cannot
    // start a sequence.
    std::pair<unsigned int, int> const cases[] = {
        {0x00, 1},  {0x41, 1},  {0x7F, 1},  {0x80, 0},  {0xBF, 0},  {0xC0, 2},  {0xC3, 2},  {0xDF, 2},
        {0xE0, 3},  {0xE2, 3},  {0xEF, 3},  {0xF0, 4},  {0xF7, 4},  {0xF8, 0},  {0xFF, 0},
        // Bit 7 decides first; only then the low eight bits.
        {0x141, 1}, {0x1C3, 2}, {0x180, 0},
    };
    for (auto const& c : cases) {
        // The trace prints the number in decimal, so a failure for 0xC3 is reported as 195.
        SCOPED_TRACE(c.first);
        EXPECT_EQ(UTF8Helper::getNumCodeBytes(c.first), c.second);
    }
}

TEST(UTF8HelperTest, DecimalForUTF8Bytes)
{
    unsigned char const euro[] = {0xE2, 0x82, 0xAC};
    unsigned char const eAcute[] = {0xC3, 0xA9};
    unsigned char const grin[] = {0xF0, 0x9F, 0x98, 0x80};
    unsigned char const a[] = {'A'};
    // The lead byte gives its low bits and each later byte six more: 0xE2 0x82 0xAC is 2 * 4096 +
    // 2 * 64 + 44 = 8364.
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(euro, 3), 8364);
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(eAcute, 2), 0xE9);
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(grin, 4), 0x1F600);
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(a, 1), 'A');
    // Counts outside 1 to 4 yield 0. The array holds only four bytes, so a count of 5 has to be
    // refused before anything is read.
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(grin, 0), 0);
    EXPECT_EQ(UTF8Helper::decimalForUTF8Bytes(grin, 5), 0);
}

namespace {

// The bytes in a heap block of exactly their size, so AddressSanitizer reports
// any read of the byte after the last one.
std::unique_ptr<unsigned char[]> exactCopy(std::vector<unsigned char> const& bytes)
{
    std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

struct Decoded {
    int codePoint;
    int advance;
};

}  // namespace

TEST(UTF8HelperTest, DecodeNextTable)
{
    struct Case {
        char const* name;
        std::vector<unsigned char> bytes;
        Decoded expected;
    };
    // A broken sequence yields '?' and an advance of 1, however many of its bytes were good.
    // Skipping more would lose text: after 0xC3 followed by 'A', the next call has to start at the
    // 'A'.
    Case const cases[] = {
        {"ascii", {'A'}, {'A', 1}},
        {"two bytes", {0xC3, 0xA9}, {0xE9, 2}},
        {"three bytes", {0xE2, 0x82, 0xAC}, {8364, 3}},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0x1F600, 4}},
        {"two cut to one", {0xC3}, {'?', 1}},
        {"three cut to two", {0xE2, 0x82}, {'?', 1}},
        {"three cut to one", {0xE2}, {'?', 1}},
        {"four cut to three", {0xF0, 0x9F, 0x98}, {'?', 1}},
        {"lone continuation", {0x80}, {'?', 1}},
        {"lead 0xF8", {0xF8, 0x80, 0x80, 0x80, 0x80}, {'?', 1}},
        {"lead 0xFF", {0xFF}, {'?', 1}},
        {"ascii after lead", {0xC3, 'A'}, {'?', 1}},
        {"bad third byte", {0xE2, 0x82, 'A'}, {'?', 1}},
        {"new lead as continuation", {0xF0, 0x9F, 0xC3, 0xA9}, {'?', 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<unsigned char[]> text = exactCopy(c.bytes);
        int advance = -1;
        int codePoint = UTF8Helper::decodeNext(text.get(), c.bytes.size(), 0, advance);
        EXPECT_EQ(codePoint, c.expected.codePoint);
        EXPECT_EQ(advance, c.expected.advance);
    }
}

// Walking a text the way the font layout does: every byte is consumed, bad
// ones one at a time, and the walk stops exactly at the end.
TEST(UTF8HelperTest, DecodeWalksATextWithABrokenTail)
{
    // The eleven bytes decode in steps of 1, 3, 2, 1, 1, 1, 1 and 1. The last three bytes are a
    // four-byte character without its end: 0xF0 fails as cut short, then 0x9F and 0x98 fail as
    // lone continuation bytes, which gives three question marks.
    std::vector<unsigned char> const bytes = {'a', 0xE2, 0x82, 0xAC, 0xC3, 0xA9, 0x80, 'b', 0xF0, 0x9F, 0x98};
    std::unique_ptr<unsigned char[]> text = exactCopy(bytes);

    std::vector<int> codePoints;
    size_t pos = 0;
    while (pos < bytes.size()) {
        int advance = 0;
        codePoints.push_back(UTF8Helper::decodeNext(text.get(), bytes.size(), pos, advance));
        // This has to be an ASSERT: with an advance of 0 the position would stand still and the
        // loop would never end.
        ASSERT_GT(advance, 0);
        pos += static_cast<size_t>(advance);
    }
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(codePoints, (std::vector<int>{'a', 8364, 0xE9, '?', 'b', '?', '?', '?'}));
}

TEST(UTF8HelperTest, DecodeRespectsLengthShorterThanTheBuffer)
{
    unsigned char const euro[] = {0xE2, 0x82, 0xAC};
    int advance = 0;
    // The third byte is present in the array but lies beyond the given length, so the character
    // counts as cut off.
    EXPECT_EQ(UTF8Helper::decodeNext(euro, 2, 0, advance), '?');
    EXPECT_EQ(advance, 1);

    // A position at or past the length gives 0 and an advance of 0, even for a null text of length
    // 0. A caller must therefore test the position itself and not wait for a 0, which is also the
    // code point of a NUL byte.
    EXPECT_EQ(UTF8Helper::decodeNext(euro, 3, 3, advance), 0);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(UTF8Helper::decodeNext(euro, 3, 7, advance), 0);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(UTF8Helper::decodeNext(nullptr, 0, 0, advance), 0);
    EXPECT_EQ(advance, 0);
}

TEST(FileHelperTest, ExistsAndDelete)
{
    OstraTest::TempDir dir;
    std::string file = dir.write("sub/save.db", "data");
    std::string missing = dir.file("sub/none.db");

    EXPECT_TRUE(FileHelper::fileExists(file));
    // A directory counts as existing too, so a true result does not mean that the path can be
    // opened as a file.
    EXPECT_TRUE(FileHelper::fileExists(dir.path()));
    EXPECT_FALSE(FileHelper::fileExists(missing));
    EXPECT_FALSE(FileHelper::fileExists(""));

    EXPECT_TRUE(FileHelper::deleteFile(file));
    EXPECT_FALSE(FileHelper::fileExists(file));
    // Deleting is not idempotent in its result: the second call finds nothing and reports false.
    EXPECT_FALSE(FileHelper::deleteFile(file));
    EXPECT_FALSE(FileHelper::deleteFile(missing));
}

namespace {

// Sets TZ for the life of the object and restores the previous zone after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(char const* zone)
    {
        char const* old = std::getenv("TZ");
        mHadOld = old != nullptr;
        if (mHadOld) {
            // The old value is copied before setenv runs, since the pointer from getenv may no
            // longer be valid once the variable changes. The environment belongs to the whole
            // process, so no other thread should use local time while such an object lives.
            mOld = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read the new TZ value; the destructor needs the same call after
        // restoring it.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mHadOld) {
            setenv("TZ", mOld.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Tells a variable that was unset from one that was set but empty, because the two are
    // restored differently.
    bool mHadOld = false;
    std::string mOld;
};

}  // namespace

// Fixed zones without daylight saving make the offset exact; the clock is
// read before and after, so the check does not depend on how long it takes.
TEST(DateTimeTest, AddsTheLocalOffsetToUnixTime)
{
    struct Case {
        char const* zone;
        long offsetSeconds;
    };
    // POSIX zone strings count westwards, so the sign is the reverse of the offset: "EAST-3" is
    // three hours ahead of UTC, +10800 seconds, and "WEST+5:30" is behind it, -19800 seconds.
    Case const cases[] = {
        {"UTC0", 0},
        {"EAST-3", 3 * 3600},
        {"WEST+5:30", -(5 * 3600 + 30 * 60)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.zone);
        // Living inside the loop body, the guard restores the previous zone before the next row
        // sets its own.
        ScopedTimeZone zone(c.zone);
        long before = static_cast<long>(std::time(nullptr));
        long local = DateTime::getCurrentUnixLocalTime();
        long after = static_cast<long>(std::time(nullptr));
        // If the clock reads 1000 before and 1001 after, the local time in the zone three hours
        // ahead must lie between 11800 and 11801.
        EXPECT_GE(local, before + c.offsetSeconds);
        EXPECT_LE(local, after + c.offsetSeconds);
    }
}
