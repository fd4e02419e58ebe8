/*
 * Fixes the text form that each type of Property takes, the rules for reading it back, and the
 * behaviour of PropertyList, which maps string keys to such values. A value set with a type
 * answers as text or as that type, while a string is parsed by whichever getter is called. The
 * list tests build on this: they store properties, read them back through the getters or the
 * fallback readers, and check that lookups, copies and removals leave other entries alone.
 */
#include "Ostra/Utilities/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Rect;
using Ostra::Vector2;

namespace {

// The checks are not fatal, so one failing call still reports every channel that differs.
void expectColor(Color const& actual, int r, int g, int b, int a)
{
    EXPECT_EQ(actual.R, r);
    EXPECT_EQ(actual.G, g);
    EXPECT_EQ(actual.B, b);
    EXPECT_EQ(actual.A, a);
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so these rectangles are compared less
// strictly than the vectors, which go through EXPECT_EQ.
void expectRect(Rect const& actual, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(actual.upperLeft.X, x);
    EXPECT_FLOAT_EQ(actual.upperLeft.Y, y);
    EXPECT_FLOAT_EQ(actual.size.X, w);
    EXPECT_FLOAT_EQ(actual.size.Y, h);
}

// Keeps the order of iteration, so comparing the result checks the sorting of the keys as well as
// which ones are present.
std::vector<std::string> keysOf(PropertyList const& list)
{
    std::vector<std::string> keys;
    for (PropertyList::const_iterator it = list.begin(); it != list.end(); ++it) {
        keys.push_back(it->first);
    }
    return keys;
}

}  // namespace

TEST(PropertyTest, DefaultIsAnEmptyString)
{
    Property p;
    EXPECT_EQ(p.getType(), Ostra::PT_String);
    EXPECT_EQ(p.asString(), "");
    EXPECT_EQ(p.asInt(), 0);
    EXPECT_EQ(p.asFloat(), 0.0f);
}

// Each setter's text is what goes to XML and databases, so it is fixed exactly.
TEST(PropertyTest, EachTypeWritesItsTextForm)
{
    struct Case {
        Property property;
        Ostra::PropertyType type;
        char const* text;
    };
    // Floats are written with six significant digits and no trailing zeros, turning to exponent
    // form for large and tiny values: 1234567 becomes "1.23457e+06" and 100 stays "100". Compound
    // values are their parts joined by single spaces.
    Case const cases[] = {
        {Property(std::string("hello world")), Ostra::PT_String, "hello world"},
        {Property("plain"), Ostra::PT_String, "plain"},
        {Property(7), Ostra::PT_Int, "7"},
        {Property(-42), Ostra::PT_Int, "-42"},
        {Property(0.5f), Ostra::PT_Float, "0.5"},
        {Property(100.0f), Ostra::PT_Float, "100"},
        {Property(1234567.0f), Ostra::PT_Float, "1.23457e+06"},
        {Property(0.00001f), Ostra::PT_Float, "1e-05"},
        {Property(-2.25f), Ostra::PT_Float, "-2.25"},
        {Property(Vector2(1.5f, -2.0f)), Ostra::PT_Vector2, "1.5 -2"},
        {Property(Rect(1.0f, 2.5f, 30.0f, 0.125f)), Ostra::PT_Rect, "1 2.5 30 0.125"},
        {Property(Color(1, 2, 3, 4)), Ostra::PT_Color, "1 2 3 4"},
        {Property(Color(0, 128, 255, 255)), Ostra::PT_Color, "0 128 255 255"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.property.getType(), c.type);
        EXPECT_EQ(c.property.asString(), c.text);
    }
}

TEST(PropertyTest, TypedValuesReadBackThroughTheirOwnGetter)
{
    // The fractions used here are exact in binary and fit in six digits, so the trip through text
    // loses nothing and exact comparison holds.
    EXPECT_EQ(Property(-123456).asInt(), -123456);
    EXPECT_EQ(Property(0.75f).asFloat(), 0.75f);
    EXPECT_EQ(Property(Vector2(3.5f, -0.25f)).asVector2(), Vector2(3.5f, -0.25f));
    expectRect(Property(Rect(-1.0f, 2.0f, 640.0f, 480.0f)).asRect(), -1.0f, 2.0f, 640.0f, 480.0f);
    expectColor(Property(Color(10, 20, 30, 40)).asColor(), 10, 20, 30, 40);
    EXPECT_EQ(Property(std::string("x y")).asString(), "x y");
}

TEST(PropertyTest, FloatsKeepOnlySixSignificantDigits)
{
    // The text in between is "1.23457e+06", so the last digit is rounded away and 1234570 comes
    // back.
    EXPECT_EQ(Property(1234567.0f).asFloat(), 1234570.0f);
    EXPECT_EQ(Property(1.0f / 3.0f).asString(), "0.333333");
}

TEST(PropertyTest, SetValueReplacesTypeAndText)
{
    Property p(Color(1, 2, 3, 4));
    p.setValue(12);
    EXPECT_EQ(p.getType(), Ostra::PT_Int);
    // This would be 0 if the old colour type had survived the new value, since a colour does not
    // read as an int.
    EXPECT_EQ(p.asInt(), 12);
    p.setValue(Vector2(1.0f, 2.0f));
    EXPECT_EQ(p.getType(), Ostra::PT_Vector2);
    EXPECT_EQ(p.asString(), "1 2");
    // As a string, "9" reads as both int and float; an int property holding 9 would give 0 as a
    // float.
    p.setValue(std::string("9"));
    EXPECT_EQ(p.getType(), Ostra::PT_String);
    EXPECT_EQ(p.asInt(), 9);
    EXPECT_EQ(p.asFloat(), 9.0f);
}

// A typed property reads only as a string or its own type; everything else
// gives the getter's neutral value, even when the text would parse.
TEST(PropertyTest, CrossTypeGettersGiveNeutralValues)
{
    Property fromInt(7);
    EXPECT_EQ(fromInt.asFloat(), 0.0f);
    EXPECT_EQ(fromInt.asVector2(), Vector2::Zero);
    expectRect(fromInt.asRect(), 0, 0, 1, 1);
    expectColor(fromInt.asColor(), 255, 255, 255, 255);

    Property fromFloat(2.5f);
    EXPECT_EQ(fromFloat.asInt(), 0);
    EXPECT_EQ(fromFloat.asVector2(), Vector2::Zero);

    expectColor(Property(Rect(1, 2, 3, 4)).asColor(), 255, 255, 255, 255);
    expectRect(Property(Color(1, 2, 3, 4)).asRect(), 0, 0, 1, 1);
    // The text "1 2 3 4" starts with a number that would parse as 1, so the 0 shows that the type
    // decides before any parsing.
    EXPECT_EQ(Property(Color(1, 2, 3, 4)).asInt(), 0);
    EXPECT_EQ(Property(Vector2(5, 6)).asFloat(), 0.0f);
    expectColor(Property(Vector2(5, 6)).asColor(), 255, 255, 255, 255);
}

// Values read from XML are strings, so every getter must parse text, including
// partial and junk texts.
TEST(PropertyTest, StringPropertiesParseAsAnyType)
{
    // Parsing takes the leading number and stops at the first character that cannot belong to it,
    // so "7.5" gives 7 as an int. With no leading number the result is 0.
    EXPECT_EQ(Property("7.5").asInt(), 7);
    EXPECT_EQ(Property("-13 apples").asInt(), -13);
    EXPECT_EQ(Property("abc").asInt(), 0);
    EXPECT_EQ(Property("").asInt(), 0);
    EXPECT_EQ(Property("7.5").asFloat(), 7.5f);
    EXPECT_EQ(Property("abc").asFloat(), 0.0f);

    EXPECT_EQ(Property("1.5 -2").asVector2(), Vector2(1.5f, -2.0f));
    EXPECT_EQ(Property("3").asVector2(), Vector2(3.0f, 0.0f));
    EXPECT_EQ(Property("junk").asVector2(), Vector2::Zero);

    // Parts missing from the text keep their neutral values, taken from the rectangle 0 0 1 1: "5"
    // fills only the x position, and the size stays 1 by 1.
    expectRect(Property("5").asRect(), 5, 0, 1, 1);
    expectRect(Property("5 6 7").asRect(), 5, 6, 7, 1);
    expectRect(Property("1 2 3 4").asRect(), 1, 2, 3, 4);
    expectRect(Property("").asRect(), 0, 0, 1, 1);

    // Channels are clamped to 0..255 rather than wrapped: 300 becomes 255 and -4 becomes 0.
    expectColor(Property("300 -4 20 255").asColor(), 255, 0, 20, 255);
    expectColor(Property("10 20 30 40").asColor(), 10, 20, 30, 40);
}

TEST(PropertyListTest, SettingAKeyTwiceKeepsOneEntryWithTheSecondValue)
{
    PropertyList list;
    list.setValueForKey("speed", Property(3));
    list.setValueForKey("speed", Property("fast"));
    EXPECT_EQ(list.size(), 1u);
    ASSERT_TRUE(list.keyExists("speed"));
    EXPECT_EQ(list["speed"].getType(), Ostra::PT_String);
    EXPECT_EQ(list["speed"].asString(), "fast");
}

TEST(PropertyListTest, MissingKeysAreReportedNotInvented)
{
    PropertyList list;
    list.setValueForKey("a", Property(1));
    EXPECT_FALSE(list.keyExists("b"));
    EXPECT_FALSE(list.keyExists("A"));
    EXPECT_EQ(list.getValueForKey("b"), nullptr);
    // The const reference selects the const overload, which must also answer null for a missing
    // key.
    PropertyList const& constList = list;
    EXPECT_EQ(constList.getValueForKey("b"), nullptr);
    // Looking up must not create entries.
    EXPECT_EQ(list.size(), 1u);

    // Removing an absent key does nothing, and the entry "a" stays.
    list.removeValueForKey("missing");
    EXPECT_EQ(keysOf(list), std::vector<std::string>{"a"});
    list.removeValueForKey("a");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.keyExists("a"));
}

TEST(PropertyListTest, ForKeyReadersFallBackOnlyForAbsentKeys)
{
    PropertyList list;
    list.setValueForKey("n", Property(7));
    list.setValueForKey("f", Property(0.5f));
    list.setValueForKey("s", Property("12"));
    list.setValueForKey("empty", Property(""));

    EXPECT_EQ(list.intForKey("n", -1), 7);
    // The stored value is the string "12", so it is parsed; the fallback plays no part because the
    // key exists.
    EXPECT_EQ(list.intForKey("s", -1), 12);
    EXPECT_EQ(list.intForKey("missing", -1), -1);
    EXPECT_EQ(list.intForKey("missing"), 0);
    EXPECT_EQ(list.floatForKey("f", 1.0f), 0.5f);
    EXPECT_EQ(list.floatForKey("missing", 1.0f), 1.0f);
    // A present key reads through its getter, even when that gives the neutral value.
    EXPECT_EQ(list.floatForKey("empty", 1.0f), 0.0f);
    EXPECT_EQ(list.stringForKey("empty", "x"), "");
    EXPECT_EQ(list.stringForKey("n"), "7");
    EXPECT_EQ(list.stringForKey("missing", "x"), "x");
    // Only the four keys set above remain: reading "missing" with a fallback does not store the
    // fallback.
    EXPECT_EQ(list.size(), 4u);
}

TEST(PropertyListTest, ChangingTheReturnedValueChangesTheList)
{
    PropertyList list;
    list.setValueForKey("n", Property(1));
    // The pointer leads to the entry inside the list, not to a copy, so a change made through it
    // can alter even the stored type, here from int to float.
    Property* stored = list.getValueForKey("n");
    ASSERT_NE(stored, nullptr);
    stored->setValue(2.5f);
    EXPECT_EQ(list["n"].getType(), Ostra::PT_Float);
    EXPECT_EQ(list["n"].asFloat(), 2.5f);
}

TEST(PropertyListTest, StoresACopyOfTheValue)
{
    Property value(5);
    PropertyList list;
    list.setValueForKey("k", value);
    value.setValue(6);
    EXPECT_EQ(list["k"].asInt(), 5);
}

TEST(PropertyListTest, IteratesInByteWiseKeyOrder)
{
    PropertyList list;
    list.setValueForKey("b", Property(1));
    list.setValueForKey("a", Property(2));
    list.setValueForKey("B", Property(3));
    list.setValueForKey("", Property(4));
    list.setValueForKey("ab", Property(5));
    // Capitals sort before small letters ('B' is 66, 'a' is 97), the empty key comes first, and a
    // prefix precedes the longer key, as "a" does "ab".
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"", "B", "a", "ab", "b"}));
    EXPECT_EQ(list[""].asInt(), 4);
}

TEST(PropertyListTest, CopiesAreIndependent)
{
    PropertyList original;
    original.setValueForKey("x", Property(Vector2(1, 2)));
    original.setValueForKey("y", Property(3));

    PropertyList copy(original);
    // Were the entries shared, the original "x" would now be an int and read as the zero vector
    // below.
    copy.getValueForKey("x")->setValue(9);
    copy.removeValueForKey("y");
    EXPECT_EQ(original["x"].asVector2(), Vector2(1, 2));
    EXPECT_TRUE(original.keyExists("y"));

    PropertyList assigned;
    // This key must be gone after the assignment, which replaces the whole content instead of
    // merging the two lists.
    assigned.setValueForKey("stale", Property(1));
    assigned = original;
    EXPECT_EQ(keysOf(assigned), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(assigned["x"].getType(), Ostra::PT_Vector2);
    EXPECT_EQ(assigned["x"].asString(), "1 2");
}

TEST(PropertyListDeathTest, IndexingAMissingKeyStopsTheProgram)
{
    PropertyList list;
    list.setValueForKey("present", Property(1));
    // Indexing requires the key to exist, unlike getValueForKey, which returns null. EXPECT_DEATH
    // runs the statement in a child process and matches its error output against a regular
    // expression, hence the escaped dots and brackets.
    EXPECT_DEATH(list["absent"],
                 "Assertion failed: mPropertyMap\\.find\\(key\\) != mPropertyMap\\.end\\(\\), file "
                 "Ostra/src/Utilities/PropertyList");
}
