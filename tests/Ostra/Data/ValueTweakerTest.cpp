/*
 * Loads small semicolon-separated tuning files and checks which values come out, which variables
 * follow them and what is logged. ValueTweaker is used through static calls, so its state is
 * shared by all tests and the fixture clears it around each one. A test usually loads text or sets
 * a value, binds local variables under an owner pointer, then changes the value and looks at the
 * variables again. The last test reads the game's own tuning file instead of text written here.
 */
#include "Ostra/Data/ValueTweaker.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

using namespace Ostra;
using namespace OstraTest;

namespace {

typedef ValueTweaker::TweakableValue Tweakable;

class ValueTweakerTest : public testing::Test {
protected:
    void SetUp() override { ValueTweaker::resetForTests(); }
    // Cleared afterwards too, because a binding left behind would point at a local variable of a
    // finished test.
    void TearDown() override { ValueTweaker::resetForTests(); }

    // Loads `text` as a tuning file on disk; returns what was logged.
    std::string load(std::string const& text)
    {
        // Each call writes the same file name, so a second load in a test acts like reloading an
        // edited file.
        std::string const path = mDir.write("tweakables.csv", text);
        return captureLog([&] { ValueTweaker::loadFromFile(path); });
    }

    // Looks a value up and fails the test if the name is undefined, but still returns something
    // readable, so the checks that follow do not dereference null.
    static Tweakable const& get(std::string const& name)
    {
        Tweakable const* t = ValueTweaker::getTweakableValue(name);
        // Static because the function returns a reference to it.
        static Tweakable const none = {ValueTweaker::VT_String, {}, "<undefined>"};
        EXPECT_NE(t, nullptr) << name;
        return t ? *t : none;
    }

    TempDir mDir;
};

TEST_F(ValueTweakerTest, EveryTypeIsReadAndBound)
{
    // Type words are matched in any case, and an unknown one such as "text" gives a string. Only
    // semicolons divide fields, so the comma and the space in the title belong to its value.
    std::string const out = load("Name;Type;Value\n"
                                 "TC_LIVES;int;3\n"
                                 "TC_GRAVITY;Float;-9.5\n"
                                 "TC_SPAWN;VECTOR2;12.5 -4\n"
                                 "TC_AREA;rect;1 2 30 40\n"
                                 "TC_TINT;color;255 128 0 64\n"
                                 "TC_TITLE;string;Hello, world\n"
                                 "TC_MOOD;text;calm\n"
                                 "TC_HALF;vector2;7");  // no final line break
    EXPECT_NE(out.find("got elements! name[TC_LIVES]  datatype[int]  value[3]\n"), std::string::npos) << out;

    EXPECT_EQ(get("TC_LIVES").type, ValueTweaker::VT_Int);
    EXPECT_EQ(get("TC_LIVES").asInt(), 3);
    EXPECT_EQ(get("TC_GRAVITY").type, ValueTweaker::VT_Float);
    EXPECT_FLOAT_EQ(get("TC_GRAVITY").asFloat(), -9.5f);
    EXPECT_EQ(get("TC_SPAWN").asVector2(), Vector2(12.5f, -4.0f));
    EXPECT_EQ(get("TC_AREA").asRect(), Rect(1, 2, 30, 40));
    EXPECT_EQ(get("TC_TINT").asColor(), Color(255, 128, 0, 64));
    EXPECT_EQ(get("TC_TITLE").type, ValueTweaker::VT_String);
    EXPECT_EQ(get("TC_TITLE").value, "Hello, world");
    EXPECT_EQ(get("TC_MOOD").type, ValueTweaker::VT_String);
    EXPECT_EQ(get("TC_HALF").asVector2(), Vector2(7.0f, 0.0f));  // what parsed, the rest neutral

    // Readers of another type give their neutral values.
    EXPECT_EQ(get("TC_GRAVITY").asInt(), 0);
    // There is no conversion even between numbers: the int 3 reads as 0.0f and not as 3.0f.
    EXPECT_EQ(get("TC_LIVES").asFloat(), 0.0f);
    EXPECT_EQ(get("TC_LIVES").asVector2(), Vector2::Zero);
    EXPECT_EQ(get("TC_LIVES").asRect(), Rect::UnitRect);
    EXPECT_EQ(get("TC_LIVES").asColor(), Color::White);

    int lives = 0;
    float gravity = 0.0f;
    Vector2 spawn;
    // Binding copies the current value into the variable at once, so lives is 3 before any further
    // load.
    ValueTweaker::mapTweakableValue("TC_LIVES", &lives, this);
    ValueTweaker::mapTweakableValue("TC_GRAVITY", &gravity, this);
    ValueTweaker::mapTweakableValue("TC_SPAWN", &spawn, this);
    EXPECT_EQ(lives, 3);
    EXPECT_FLOAT_EQ(gravity, -9.5f);
    EXPECT_EQ(spawn, Vector2(12.5f, -4.0f));

    // A reload writes the new values through.
    load("header\nTC_LIVES;int;5\nTC_GRAVITY;float;-1\n");
    EXPECT_EQ(lives, 5);
    EXPECT_FLOAT_EQ(gravity, -1.0f);
    // The bound variables are locals, so their bindings have to go before the function returns.
    ValueTweaker::removeMappingsForOwner(this);
}

TEST_F(ValueTweakerTest, LinesOfAnotherShapeAreSkippedQuietly)
{
    std::string const out = load("Name;Type;Value\r\n"
                                 "TC_A;int;1;2\r\n"        // four fields
                                 "TC_B;int\r\n"            // two fields
                                 "\r\n"
                                 "TC_C;string;kept\r\n"    // CRLF: only the LF ends the line
                                 "TC_F;float;2.5\r\n"
                                 "TC_D;int;not a number\r\n"
                                 "TC_E;int;99999999999999999999\r\n");
    EXPECT_EQ(ValueTweaker::getTweakableValue("TC_A"), nullptr);
    EXPECT_EQ(ValueTweaker::getTweakableValue("TC_B"), nullptr);
    EXPECT_EQ(out.find("WARN"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(get("TC_C").value, "kept\r");
    EXPECT_FLOAT_EQ(get("TC_F").asFloat(), 2.5f);  // the number reader passes over the CR
    // The line has the right shape, so the name is defined; text without a number reads as 0.
    EXPECT_EQ(get("TC_D").asInt(), 0);
    // A number too large for an int is held at the largest one, 2147483647, and does not wrap
    // around.
    EXPECT_EQ(get("TC_E").asInt(), 2147483647);
}

TEST_F(ValueTweakerTest, AHeaderAloneOrNoFileDefinesNothing)
{
    // The first line is taken as the header whatever it holds, so this well-formed definition is
    // not read.
    load("TC_ONLY;int;1\n");
    EXPECT_EQ(ValueTweaker::getTweakableValue("TC_ONLY"), nullptr);

    int untouched = 42;
    ValueTweaker::loadFromFile(mDir.file("absent.csv"));
    // Binding to an undefined name leaves the variable as it was, here 42.
    ValueTweaker::mapTweakableValue("TC_ONLY", &untouched, this);
    EXPECT_EQ(untouched, 42);
}

TEST_F(ValueTweakerTest, AMismatchedBindingIsRefusedAndReported)
{
    load("h\nTC_SPEED;float;2.5\n");
    int speed = 7;
    std::string const out = captureLog([&] { ValueTweaker::mapTweakableValue("TC_SPEED", &speed, this); });
    // The number at the end is the stored type as an enum value, here 2 for float, and not the
    // type of the variable.
    EXPECT_EQ(out, "[Ostra] ERROR:Error!  trying to map a int to a tweakable (TC_SPEED) with mismatched type: 2\n");
    EXPECT_EQ(speed, 7);

    // The second load shows that the refused binding was not kept either: otherwise the new value
    // would be written to speed.
    load("h\nTC_SPEED;float;3.5\n");
    EXPECT_EQ(speed, 7);
}

// Each kind of variable names itself when its binding is refused.
TEST_F(ValueTweakerTest, EveryVariableKindIsCheckedAgainstTheStoredType)
{
    load("h\nTC_COUNT;int;4\nTC_SPOT;vector2;1 2\n");
    float speed = 7.0f;
    Vector2 place(5, 6);
    int count = 0;
    struct Case {
        char const* what;
        // Held as a function so that each binding is made inside captureLog, which gives every
        // case its own log text.
        std::function<void()> bind;
        char const* message;
    } const cases[] = {
        {"float to int", [&] { ValueTweaker::mapTweakableValue("TC_COUNT", &speed, this); },
         "[Ostra] ERROR:Error!  trying to map a float to a tweakable (TC_COUNT) with mismatched type: 1\n"},
        {"Vector2 to int", [&] { ValueTweaker::mapTweakableValue("TC_COUNT", &place, this); },
         "[Ostra] ERROR:Error!  trying to map a Vector2 to a tweakable (TC_COUNT) with mismatched type: 1\n"},
        {"int to Vector2", [&] { ValueTweaker::mapTweakableValue("TC_SPOT", &count, this); },
         "[Ostra] ERROR:Error!  trying to map a int to a tweakable (TC_SPOT) with mismatched type: 3\n"},
        {"undefined name", [&] { ValueTweaker::mapTweakableValue("TC_NONE", &speed, this); }, ""},
    };
    for (Case const& c : cases) {
        // Only a clash of types is reported; the undefined name is expected to log nothing at all.
        EXPECT_EQ(captureLog(c.bind), c.message) << c.what;
    }
    EXPECT_EQ(speed, 7.0f);
    EXPECT_EQ(place, Vector2(5, 6));
    EXPECT_EQ(count, 0);

    // Nothing was bound: a new value reaches none of them.
    load("h\nTC_COUNT;int;9\nTC_SPOT;vector2;3 4\n");
    EXPECT_EQ(speed, 7.0f);
    EXPECT_EQ(place, Vector2(5, 6));
    EXPECT_EQ(count, 0);
}

TEST_F(ValueTweakerTest, OneVariablePerOwnerAndName)
{
    // A value can be defined directly, without a file.
    ValueTweaker::setTweakableValue("TC_JUMP", "4", ValueTweaker::VT_Int);
    // The owners serve only as two distinct addresses; their values are never looked at.
    int ownerA = 0;
    int ownerB = 0;
    int first = 0;
    int second = 0;
    int other = 0;
    ValueTweaker::mapTweakableValue("TC_JUMP", &first, &ownerA);
    ValueTweaker::mapTweakableValue("TC_JUMP", &second, &ownerA);  // replaces `first`
    ValueTweaker::mapTweakableValue("TC_JUMP", &other, &ownerB);

    ValueTweaker::setTweakableValue("TC_JUMP", "6", ValueTweaker::VT_Int);
    // first received 4 when it was bound and then lost its place to second, so the 6 does not
    // reach it.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(other, 6);

    ValueTweaker::removeMappingsForOwner(&ownerA);
    ValueTweaker::setTweakableValue("TC_JUMP", "8", ValueTweaker::VT_Int);
    // With ownerA's binding removed, second stays at 6 while ownerB's variable goes on to 8.
    EXPECT_EQ(second, 6);
    EXPECT_EQ(other, 8);

    // A value of another type is ignored; the int stays.
    ValueTweaker::setTweakableValue("TC_JUMP", "1.5", ValueTweaker::VT_Float);
    EXPECT_EQ(get("TC_JUMP").type, ValueTweaker::VT_Int);
    EXPECT_EQ(get("TC_JUMP").value, "8");
    ValueTweaker::removeMappingsForOwner(&ownerB);
}

TEST_F(ValueTweakerTest, TypeWords)
{
    // The whole word has to match, in any case. A trailing space, another spelling or an empty
    // word gives a string and no error.
    struct Case {
        char const* word;
        ValueTweaker::ValueDataType type;
    } const cases[] = {
        {"int", ValueTweaker::VT_Int},         {"INT", ValueTweaker::VT_Int},
        {"float", ValueTweaker::VT_Float},     {"Vector2", ValueTweaker::VT_Vector2},
        {"rect", ValueTweaker::VT_Rect},       {"Color", ValueTweaker::VT_Color},
        {"string", ValueTweaker::VT_String},   {"", ValueTweaker::VT_String},
        {"int ", ValueTweaker::VT_String},     {"colour", ValueTweaker::VT_String},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(ValueTweaker::_StringToValueType(c.word), c.type) << '"' << c.word << '"';
    }
}

TEST_F(ValueTweakerTest, TheShippedTuningFileIsClean)
{
    std::string const path = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/tweakables.csv";
    std::string const out = captureLog([&] { ValueTweaker::loadFromFile(path); });
    // Traces only, one for every line below the header: no line is skipped or refused.
    for (char const* severity : {"] WARN:", "] ERROR:", "] FATAL:"}) {
        EXPECT_EQ(out.find(severity), std::string::npos) << out;
    }
    size_t traces = 0;
    // Each search starts one character after the last find, so every trace is counted once.
    for (size_t at = out.find("got elements!"); at != std::string::npos; at = out.find("got elements!", at + 1)) {
        ++traces;
    }
    std::ifstream file(path.c_str());
    size_t lines = 0;
    // getline also returns a last line that has no line break, and adds no empty line after a
    // final one, so the count is right either way.
    for (std::string line; std::getline(file, line);) {
        ++lines;
    }
    // The header is the one line without a trace: a header and eight definitions give 9 lines and
    // 8 traces. A blank line in the file would break the equality.
    EXPECT_EQ(traces + 1, lines);
    EXPECT_GE(traces, 6u);
    // One of each kind at least.
    int seen[6] = {0, 0, 0, 0, 0, 0};
    for (char const* name : {"TC_PLAYER_LIVES", "TC_PLAYER_GRAVITY", "TC_CAMERA_OFFSET", "TC_HUD_SAFE_AREA",
                             "TC_HINT_TINT", "TC_START_LEVEL"}) {
        Tweakable const& t = get(name);
        seen[t.type]++;
    }
    for (int type = 0; type < 6; ++type) {
        // Six names spread over six types, so a count of exactly 1 everywhere means that no type
        // is missing or doubled.
        EXPECT_EQ(seen[type], 1) << type;
    }
}

}  // namespace
