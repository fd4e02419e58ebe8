// A text that cannot be shown in the current language is logged once, in the
// one form the runs' checks look for, whether the language has no texts at
// all or lacks only that id.
#include "LogCapture.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostra::TextManager;

size_t count(std::string const& haystack, std::string const& needle)
{
    size_t found = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        ++found;
    }
    return found;
}

class MissingTextLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextManager::resetForTests();
        TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["PLAY"] = "Play";
    }
    void TearDown() override { TextManager::resetForTests(); }
};

TEST_F(MissingTextLogTest, EachMissingTextIsReportedOnceWithItsLanguage)
{
    struct Case {
        Ostra::Language language;
        char const* id;
        char const* shown;
        char const* line;
    };
    Case const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, "QUIT", "QUIT*S*", "missing content: text 'QUIT' (ENGLISH_NTSC)\n"},
        {Ostra::LANGUAGE_JAPANESE, "PLAY", "PLAY*L*", "missing content: text 'PLAY' (JAPANESE)\n"},
    };
    for (Case const& c : cases) {
        TextManager::mCurrentLanguage = c.language;
        std::string shown;
        std::string const log = OstraTest::captureLog([&] {
            for (int frame = 0; frame < 3; ++frame) {
                shown = TextManager::getString(c.id);
            }
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(count(log, "missing content:"), 1u) << log;
        EXPECT_EQ(count(log, c.line), 1u) << log;
    }
    // A text that is there logs nothing.
    TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    EXPECT_EQ(OstraTest::captureLog([] { EXPECT_EQ(TextManager::getString("PLAY"), "Play"); }), "");
}

}  // namespace
