#include "Ostra/Utilities/Logger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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
