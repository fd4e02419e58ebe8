// The development scenes as the program makes them: the names and starts
// they answer to, and the demo scene run offscreen from start-up to its last
// frame against the repository's content.
#include "FrameLoop.h"
#include "Scene.h"
#include "Showcase.h"

#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ShowcaseTest, ScenesAnswerToTheirNamesAndStarts)
{
    // Each test registers the scenes itself, so either can run alone under a filter; a full run in
    // one process registers twice, and the names must still work after that.
    Showcase::registerScenes();
    struct Case {
        char const* name;
        char const* start;
        bool made;
    } const cases[] = {
        {"showcase", "", true},  {"showcase", "menu", true},  {"showcase", "pip", true},
        {"showcase", "comic", true}, {"showcase", "nowhere", false}, {"widgets", "", true},
        {"widgets", "pip", false}, {"demo", "", true},         {"demo", "menu", false},
        {"game", "", true},      {"game", "menu", false},     {"tour", "", false},
    };
    for (Case const& c : cases) {
        // A row passes when `made` agrees with getting a non-null scene: {"widgets", "pip", false}
        // wants null, so a known name with a start it lacks must be refused. EXPECT lets the
        // remaining rows run after a mismatch.
        EXPECT_EQ(c.made, Shell::makeScene(c.name, c.start) != nullptr) << c.name << " / " << c.start;
    }
}

TEST(ShowcaseTest, TheDemoSceneRunsOffscreenAndSavesItsLastFrame)
{
    // The skip returns before any shared state is changed, so it has nothing to put back.
    if (!Platform::createOffscreenContext(8, 8)) {
        GTEST_SKIP() << "no offscreen GL context";
    }
    Showcase::registerScenes();
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    OstraTest::TempDir dir;
    Shell::FrameOptions options;
    options.scene = "demo";
    options.frames = 3;
    options.startup.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
    options.startup.libraryDir = dir.path() + "/user";
    options.screenshot = dir.path() + "/demo.png";
    testing::internal::CaptureStdout();
    // EXPECT, not ASSERT: a failed run must still reach the call that ends the stdout capture and
    // the restoring lines below.
    EXPECT_EQ(0, Shell::runHeadless(options));
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("wrote " + options.screenshot)) << printed;
    EXPECT_TRUE(std::filesystem::is_regular_file(options.screenshot));
    EXPECT_EQ(nullptr, Ostra::ScreenManager::peekTop());
    Ostra::Logger::mMinimalSeverityToLog = severity;
    // Later tests in this process must not inherit managers from this run, whose library folder
    // was inside `dir`.
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
}

}  // namespace
