// The main menu's first load draws the story's first level once out of sight,
// after the menu is on screen: a player who then taps Play from a fresh save
// opens that level with its GL programs already built. The program is run as
// a player starts it, headless, and its log is read.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

int occurrences(std::string const& text, std::string const& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(LevelDrawnAhead, TheMenusFirstLoadDrawsTheFirstLevelOnceBeforePlayOpensIt)
{
    OstraTest::TempDir scratch;
    std::filesystem::create_directories(scratch.file("user"));
    // Play, once the buttons have slid in.
    scratch.write("play.input", "240 0 down 160 215\n243 0 up 160 215\n");
    OstraTest::ProgramRun const run = OstraTest::runProgram(
        scratch,
        {"--content", kContent, "--user", scratch.file("user"), "--headless", "--frames", "420", "--input",
         scratch.file("play.input"), "--verbose"},
        OstraTest::offlineEnvironment());
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);

    std::string const ahead = "level '/Tarrow/Levels/springs_01.png' drawn ahead";
    std::string const opened = "level '/Tarrow/Levels/springs_01.png' first drawn";
    EXPECT_EQ(occurrences(run.err, ahead), 1);
    ASSERT_EQ(occurrences(run.err, opened), 1) << "Play on a fresh save opens the first level";
    EXPECT_LT(run.err.find("main menu first drawn"), run.err.find(ahead)) << "the menu shows first";
    EXPECT_LT(run.err.find(ahead), run.err.find(opened));
}

}  // namespace
