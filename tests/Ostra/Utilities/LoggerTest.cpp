#include "Ostra/Utilities/Logger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

using Ostra::Logger;
using OstraTest::captureStderr;

namespace {

// The minimum is process-wide; every test leaves it as it found it.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override { mSavedMinimum = Logger::mMinimalSeverityToLog; }
    void TearDown() override { Logger::mMinimalSeverityToLog = mSavedMinimum; }

private:
    int mSavedMinimum = 0;
};

struct FilterCase {
    int minimum;
    int severity;
    char const* expected;  // output of printf("Ostra", severity, "m%d\n", 42)
};

TEST_F(LoggerTest, PrefixAndFilterBySeverity)
{
    FilterCase const cases[] = {
        {4, 3, ""},
        {4, 4, "[Ostra] ERROR:m42\n"},
        {4, 5, "[Ostra] FATAL:m42\n"},
        {0, 0, "[Ostra] VERBOSE:m42\n"},
        {0, 1, "[Ostra] DEBUG:m42\n"},
        {2, 2, "[Ostra] INFO:m42\n"},
        {3, 3, "[Ostra] WARN:m42\n"},
        {6, 5, ""},
        // The filter comes first, so a bad severity below the minimum is just dropped.
        {0, -1, ""},
    };
    for (FilterCase const& c : cases) {
        Logger::mMinimalSeverityToLog = c.minimum;
        std::string out = captureStderr(
            [&] { Logger::printf("Ostra", static_cast<Logger::Severity>(c.severity), "m%d\n", 42); });
        EXPECT_EQ(out, c.expected) << "minimum " << c.minimum << ", severity " << c.severity;
    }
}

TEST_F(LoggerTest, FormatsLikePrintfAndAddsNothing)
{
    Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    std::string out = captureStderr([] {
        Logger::printf("Ostra IO", Logger::SV_INFO, "%s=%5.2f|%x|%%", "pi", 3.14159, 255u);
        Logger::printf("Game", Logger::SV_WARN, " next\n");
    });
    // No newline of its own: the first message runs on into the next prefix.
    EXPECT_EQ(out, "[Ostra IO] INFO:pi= 3.14|ff|%[Game] WARN: next\n");
}

// Each line goes out in one piece, however long, so lines that two threads
// log at once never break into each other.
TEST_F(LoggerTest, LinesOfTwoThreadsComeOutWholeAndLongOnesUncut)
{
    Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    std::string const longText(20000, 'x');
    int const perThread = 300;
    std::string out = captureStderr([&] {
        auto logMany = [&](char const* tag, char letter) {
            std::string const text(120, letter);
            for (int i = 0; i < perThread; ++i) {
                Logger::printf(tag, Logger::SV_INFO, "%s %d\n", text.c_str(), i);
            }
        };
        std::thread a(logMany, "A", 'a');
        std::thread b(logMany, "B", 'b');
        a.join();
        b.join();
        Logger::printf("Long", Logger::SV_WARN, "%s\n", longText.c_str());
    });
    std::istringstream lines(out);
    std::string line;
    int counts[2] = {0, 0};
    std::string lastLine;
    while (std::getline(lines, line)) {
        lastLine = line;
        if (line.rfind("[Long]", 0) == 0) {
            continue;
        }
        bool const fromA = line.rfind("[A] INFO:" + std::string(120, 'a') + " ", 0) == 0;
        bool const fromB = line.rfind("[B] INFO:" + std::string(120, 'b') + " ", 0) == 0;
        ASSERT_TRUE(fromA || fromB) << "a broken line: " << line.substr(0, 80);
        ++counts[fromA ? 0 : 1];
    }
    EXPECT_EQ(counts[0], perThread);
    EXPECT_EQ(counts[1], perThread);
    EXPECT_EQ(lastLine, "[Long] WARN:" + longText);
}

TEST_F(LoggerTest, MissingContentHasOneLineFormAtErrorSeverity)
{
    Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    std::string out = captureStderr([] {
        Logger::missingContent("Ostra", "image list", "/Tarrow/Data/ui list.xml");
        Logger::missingContent("Game", "sound group", "7");
    });
    EXPECT_EQ(out,
              "[Ostra] ERROR:missing content: image list '/Tarrow/Data/ui list.xml'\n"
              "[Game] ERROR:missing content: sound group '7'\n");

    // The name is printed as given, never read as a format.
    out = captureStderr([] { Logger::missingContent("Ostra", "text", "%s%n 100%"); });
    EXPECT_EQ(out, "[Ostra] ERROR:missing content: text '%s%n 100%'\n");

    // It is an error report: above error only, nothing.
    Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
    EXPECT_EQ(captureStderr([] { Logger::missingContent("Ostra", "font", "/F/a.xml"); }), "");
}

TEST_F(LoggerTest, SeverityOutOfRangeIsAnAssertion)
{
    Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    EXPECT_DEATH(Logger::printf("Ostra", static_cast<Logger::Severity>(6), "never\n"),
                 "0 <= idx && idx <= 5 && \"Unknown severity\".*Ostra/src/Utilities/Logger");
}

}  // namespace
