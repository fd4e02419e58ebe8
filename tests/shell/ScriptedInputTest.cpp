/*
 * Feeds input scripts to the parser as text and to the loader as paths, then checks the events or
 * the error that come back. A touch line holds a frame, a finger, an action and a position, while
 * a back line holds a frame and the word alone. Good scripts are compared field by field; bad ones
 * by the start of the message, which names the source and usually the line, and by a piece of its
 * reason. Each test makes its own event list and error string, so nothing is shared and the tests
 * may run in any order.
 */
#include "ScriptedInput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Shell::ScriptedTouch;

TEST(ScriptedInputTest, ReadsEventsWithEachFingersPreviousPosition)
{
    // Fingers 0 and 7 are interleaved so that the previous position has to be kept for each
    // finger. Finger 0 goes down at 10,20, moves to 15.5,25 and then to -4,100, and its up at
    // 30,40 must report -4,100 although finger 7 acted in between. Finger 7 lifts at 101,201 and
    // comes down again at 1,2; a new down reports its own position as the previous one, not where
    // the finger last lifted.
    std::string const text =
        "# a drag and a tap with a second finger\n"
        "\n"
        "0 0 down 10 20\n"
        "  2\t0 move 15.5 25   # trailing comment\n"
        "2 7 down 100 200\n"
        "3 0 move -4 1e2\n"
        "3 back   # the phone's back key, between two touches\n"
        "3 7 up 101 201\n"
        "9 0 up 30 40\n"
        "9 7 down 1 2";  // no final newline
    std::vector<ScriptedTouch> events;
    std::string error;
    ASSERT_TRUE(Shell::parseScriptedInput(text, "drag.input", events, error)) << error;
    struct Expected {
        int frame, finger;
        ScriptedTouch::Verb verb;
        float x, y, previousX, previousY;
    } const expected[] = {
        {0, 0, ScriptedTouch::Down, 10, 20, 10, 20},       {2, 0, ScriptedTouch::Move, 15.5f, 25, 10, 20},
        {2, 7, ScriptedTouch::Down, 100, 200, 100, 200},   {3, 0, ScriptedTouch::Move, -4, 100, 15.5f, 25},
        {3, 0, ScriptedTouch::Back, 0, 0, 0, 0},           {3, 7, ScriptedTouch::Up, 101, 201, 100, 200},
        {9, 0, ScriptedTouch::Up, 30, 40, -4, 100},
        {9, 7, ScriptedTouch::Down, 1, 2, 1, 2},
    };
    // The loop below indexes the expected rows by the number of events, so a differing count must
    // stop the test here, before either array is read past its end.
    ASSERT_EQ(std::size(expected), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].frame, events[i].frame);
        EXPECT_EQ(expected[i].finger, events[i].finger);
        EXPECT_EQ(expected[i].verb, events[i].verb);
        // Exact comparison works because 15.5, 100 and the other coordinates have exact float
        // values; a value such as 0.1 in the script would need its expected side written as a
        // float too.
        EXPECT_EQ(expected[i].x, events[i].position.X);
        EXPECT_EQ(expected[i].y, events[i].position.Y);
        EXPECT_EQ(expected[i].previousX, events[i].previous.X);
        EXPECT_EQ(expected[i].previousY, events[i].previous.Y);
    }
}

TEST(ScriptedInputTest, EmptyAndCommentOnlyScriptsHaveNoEvents)
{
    for (char const* text : {"", "\n\n", "# nothing\n   # at all\n", "\r\n"}) {
        // The list starts with one stale event, so finding it empty proves that a successful parse
        // replaces the contents and does not append to them.
        std::vector<ScriptedTouch> events(1);
        std::string error;
        EXPECT_TRUE(Shell::parseScriptedInput(text, "x", events, error)) << text << ": " << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(ScriptedInputTest, RejectsFaultsNamingTheFileAndLine)
{
    struct Case {
        char const* text;
        char const* where;  // the start of the message
        char const* what;   // a piece of it
    } const cases[] = {
        {"0 0 down 1\n", "s.input:1: ", "expected"},
        {"0 0 down 1 2 3\n", "s.input:1: ", "expected"},
        {"# x\n0 0 press 1 2\n", "s.input:2: ", "unknown action 'press'"},
        {"0 0 DOWN 1 2\n", "s.input:1: ", "unknown action"},
        {"x 0 down 1 2\n", "s.input:1: ", "bad frame"},
        {"-1 0 down 1 2\n", "s.input:1: ", "bad frame"},
        {"1.5 0 down 1 2\n", "s.input:1: ", "bad frame"},
        {"99999999999999999999 0 down 1 2\n", "s.input:1: ", "bad frame"},
        {"0 100 down 1 2\n", "s.input:1: ", "bad finger"},
        {"0 -1 down 1 2\n", "s.input:1: ", "bad finger"},
        {"0 a down 1 2\n", "s.input:1: ", "bad finger"},
        {"0 0 down 1x 2\n", "s.input:1: ", "bad position"},
        {"0 0 down 1 nan\n", "s.input:1: ", "bad position"},
        {"0 0 down 1 inf\n", "s.input:1: ", "bad position"},
        {"0 0 down 1 1e99\n", "s.input:1: ", "bad position"},
        {"5 0 down 1 2\n4 0 up 1 2\n", "s.input:2: ", "comes after frame 5"},
        {"0 0 move 1 2\n", "s.input:1: ", "finger 0 is not down"},
        {"0 0 down 1 2\n1 0 up 1 2\n2 0 up 1 2\n", "s.input:3: ", "finger 0 is not down"},
        {"0 3 up 1 2\n", "s.input:1: ", "finger 3 is not down"},
        {"0 0 down 1 2\n\n1 0 down 1 2\n", "s.input:3: ", "finger 0 is already down"},
        {"0 back 1\n", "s.input:1: ", "expected"},
        {"0 BACK\n", "s.input:1: ", "expected"},
        {"0 0 back 1 2\n", "s.input:1: ", "unknown action 'back'"},
        {"x back\n", "s.input:1: ", "bad frame"},
        {"5 back\n4 0 down 1 2\n", "s.input:2: ", "comes after frame 5"},
        {"5 0 down 1 2\n4 back\n", "s.input:2: ", "comes after frame 5"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptedTouch> events(2);
        std::string error;
        EXPECT_FALSE(Shell::parseScriptedInput(c.text, "s.input", events, error));
        // Position 0 means the message begins with the source and line; the same text further in,
        // or absent, fails.
        EXPECT_EQ(0u, error.find(c.where)) << error;
        EXPECT_NE(std::string::npos, error.find(c.what)) << error;
        EXPECT_EQ(2u, events.size()) << "a failed parse leaves the events alone";
    }
}

TEST(ScriptedInputTest, RejectsNulBytesAndScriptsOrLinesBeyondTheirLimits)
{
    using namespace std::string_literals;
    // The part before the comment is a valid event, so only the length can be at fault. The line
    // is 15 bytes over the limit, which shows that comment text counts towards it.
    std::string const longComment = "0 0 down 1 2 # " + std::string(Shell::kMaxScriptLineBytes, 'c') + "\n";
    std::string huge;
    // Each added line is valid and 7 bytes long, so the text ends at most 7 bytes over the limit
    // and only its total size is wrong. That is why its message carries no line number.
    while (huge.size() <= Shell::kMaxScriptBytes) {
        huge += "0 back\n";
    }
    struct Case {
        // These are strings with a length, built from literals with the s suffix, because a plain
        // char pointer would end at the first NUL and hide the bytes after it.
        std::string text;
        std::string where;
        std::string what;
    } const cases[] = {
        {"0 0 down 5\0xyz 7\n"s, "s.input:1: ", "bad position '5\\x00xyz 7'"},
        {"0 0 down 1 2\n3\0 0 up 1 2\n"s, "s.input:2: ", "bad frame"},
        {"0 1\0 down 1 2\n"s, "s.input:1: ", "bad finger"},
        {"\0\0\0\n"s, "s.input:1: ", "expected"},
        {"0 back\n" + longComment, "s.input:2: ", "line longer than"},
        {std::string(Shell::kMaxScriptLineBytes + 1, ' '), "s.input:1: ", "line longer than"},
        {huge, "s.input: ", "larger than"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::vector<ScriptedTouch> events;
        std::string error;
        EXPECT_FALSE(Shell::parseScriptedInput(c.text, "s.input", events, error));
        EXPECT_EQ(0u, error.find(c.where)) << error;
        EXPECT_NE(std::string::npos, error.find(c.what)) << error;
        EXPECT_TRUE(events.empty());
    }
    // Just within both limits is still a script.
    std::string within = "0 0 down 1 2 #";
    // Fills the line to exactly the limit, with no newline, so the limit itself is allowed; the
    // case above with one byte more is refused.
    within += std::string(Shell::kMaxScriptLineBytes - within.size(), 'c');
    std::vector<ScriptedTouch> events;
    std::string error;
    EXPECT_TRUE(Shell::parseScriptedInput(within, "s.input", events, error)) << error;
}

TEST(ScriptedInputTest, AnEndlessSourceIsReadOnlyToTheLimit)
{
    std::vector<ScriptedTouch> events;
    std::string error;
    // The device never reports an end, so this call returns only if the loader stops reading by
    // itself.
    EXPECT_FALSE(Shell::loadScriptedInput("/dev/zero", events, error));
    EXPECT_EQ("/dev/zero: larger than " + std::to_string(Shell::kMaxScriptBytes) + " bytes", error);
}

TEST(ScriptedInputTest, LoadsAFileAndReportsOneThatCannotBeRead)
{
    OstraTest::TempDir dir;
    std::string const path = dir.path() + "/taps.input";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "0 1 down 5 6\n1 1 up 5 6\n";
    std::vector<ScriptedTouch> events;
    std::string error;
    ASSERT_TRUE(Shell::loadScriptedInput(path, events, error)) << error;
    EXPECT_EQ(2u, events.size());

    // The second path is the folder itself, which Linux lets a program open for reading although
    // the read then fails. Both kinds of failure must give the same message.
    for (std::string const& bad : {dir.path() + "/missing.input", dir.path()}) {
        EXPECT_FALSE(Shell::loadScriptedInput(bad, events, error));
        EXPECT_EQ(bad + ": could not be read", error);
    }
}

}  // namespace
