/*
 * Tests the shell's frame loop in two ways: tables of cases for its small decision functions, and
 * whole runs through Shell::runHeadless with scenes registered by name. A run builds its scene
 * through a factory, so the test never holds the object; the scenes record what they are handed in
 * file-level variables that outlive the run. Those variables keep their contents between tests and
 * have to be cleared before a run. The fixture gives each run a temporary user folder and
 * screenshot path and resets the engine's shared managers around it.
 */
#include "FrameLoop.h"
#include "Scene.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include "TestSupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scene that draws the backdrop and writes down every touch it is handed,
// as "<verb> <finger> <x>,<y>" in points of the view.
std::vector<std::string> sTouches;

class TouchLogScene : public Shell::Scene {
public:
    bool load() override { return true; }
    void draw(int, int) override { Shell::clearToBackdrop(); }
    void touchDown(int finger, Ostra::Vector2 at) override { log("down", finger, at); }
    void touchMoved(int finger, Ostra::Vector2 at, Ostra::Vector2 from) override
    {
        // One move makes two entries, the second starting with a space, so an expected list needs
        // both, for example "move 1100 170,250" and then " from 1100 160,240".
        log("move", finger, at);
        log(" from", finger, from);
    }
    void touchUp(int finger, Ostra::Vector2 at) override { log("up", finger, at); }

private:
    static void log(char const* verb, int finger, Ostra::Vector2 at)
    {
        std::ostringstream line;
        // Positions reach a scene as fractions of the view; multiplying by 320 and 480 turns them
        // back into the points the scripts use, so 0.5,0.5 is logged as 160,240.
        line << verb << " " << finger << " " << at.X * 320.0f << "," << at.Y * 480.0f;
        sTouches.push_back(line.str());
    }
};

// A scene that has shown all it has after three updates.
int sUpdates = 0;

// The count lives outside the object, so a test must set it to 0 first; a leftover 3 would make
// the scene finished before its first update.
class ShortScene : public Shell::Scene {
public:
    bool load() override { return true; }
    void update(float) override { ++sUpdates; }
    bool finished() const override { return sUpdates >= 3; }
};

// A scene of one screen that writes down the update at which it hears the back key.
std::vector<int> sBackKeyUpdates;

// The screen records how many of its updates have completed when the key arrives, so an entry of 3
// means the key came after the third update and before the fourth.
class BackKeyScreen : public Ostra::GameScreen {
public:
    // The number 77 has to agree in three places: here, in the push that opens the screen and in
    // the loader that builds it.
    BackKeyScreen() : Ostra::GameScreen(77) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override { ++mUpdates; }
    void draw(int) override { Shell::clearToBackdrop(); }
    void backKeyPressed() override { sBackKeyUpdates.push_back(mUpdates); }

private:
    int mUpdates = 0;
};

class BackKeyScene : public Shell::Scene {
public:
    // The loader callback is bound to this object, so the manager is reset as the scene goes away
    // instead of carrying the registration on into later tests.
    ~BackKeyScene() override { Ostra::ScreenManager::resetForTests(); }
    bool load() override { return true; }
    void registerScreenLoader() override
    {
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &BackKeyScene::make), 0);
    }
    bool openFirstScreen() override
    {
        // The push gives only a number; the screen object itself comes from make, so the loader
        // has to be registered before this runs.
        Ostra::ScreenManager::pushScreen(77);
        return true;
    }
    bool takesBackKey() const override { return true; }

private:
    // Answers a loader request by filling in its screen field. The untyped pointer has to be a
    // ScreenLoaderParameters, and the scene keeps no pointer of its own to the screen it makes.
    void make(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        // A request for another screen is left untouched.
        if (request->screenName == 77) {
            request->screen = new BackKeyScreen();
        }
    }
};

std::unique_ptr<Shell::Scene> makeBackKey(std::string const&)
{
    // Returned without stackScene, unlike the other two scenes, because this one registers its own
    // loader and opens its own first screen.
    return std::unique_ptr<Shell::Scene>(new BackKeyScene());
}

std::unique_ptr<Shell::Scene> makeShort(std::string const&)
{
    return Shell::stackScene(std::unique_ptr<Shell::Scene>(new ShortScene()));
}

std::unique_ptr<Shell::Scene> makeTouchLog(std::string const& start)
{
    // Only an empty start string is accepted; with any other the factory returns null instead of a
    // scene.
    return start.empty() ? Shell::stackScene(std::unique_ptr<Shell::Scene>(new TouchLogScene())) : nullptr;
}

// Each held key adds half a g along its axis and opposite keys cancel out. The z part makes up the
// rest of one g and stays negative: one key leaves about -0.866, right and up together about
// -0.707.
TEST(FrameLoopTest, ArrowKeysTiltTheDeviceLyingFaceUp)
{
    struct Case {
        bool left, right, up, down;
        float x, y;
    } const cases[] = {
        {false, false, false, false, 0.0f, 0.0f},  {true, false, false, false, -0.5f, 0.0f},
        {false, true, false, false, 0.5f, 0.0f},   {false, false, true, false, 0.0f, 0.5f},
        {false, false, false, true, 0.0f, -0.5f},  {true, true, false, false, 0.0f, 0.0f},
        {false, true, true, false, 0.5f, 0.5f},
    };
    for (Case const& c : cases) {
        Shell::Tilt const tilt = Shell::tiltFromKeys(c.left, c.right, c.up, c.down);
        // Exact comparison works here because 0 and 0.5 have exact float values; the length goes
        // through a square root and needs the tolerant check.
        EXPECT_EQ(c.x, tilt.x);
        EXPECT_EQ(c.y, tilt.y);
        // Always one g in all.
        EXPECT_FLOAT_EQ(1.0f, std::sqrt(tilt.x * tilt.x + tilt.y * tilt.y + tilt.z * tilt.z));
        EXPECT_LT(tilt.z, 0.0f);
    }
}

// Escape is the key whose route turns on the scene: Back where the scene takes the back key, Quit
// where it does not. Backspace gives Back either way, and ordinary keys such as the left arrow and
// Delete give None.
TEST(FrameLoopTest, BackspaceAndTheMouseBackButtonAreTheBackKeyAndEscapeQuitsWhereNothingTakesIt)
{
    using Shell::KeyRoute;
    struct Case {
        int key;
        bool sceneTakesBack;
        KeyRoute route;
    } const cases[] = {
        {SDLK_BACKSPACE, false, KeyRoute::Back}, {SDLK_BACKSPACE, true, KeyRoute::Back},
        {SDLK_AC_BACK, false, KeyRoute::Back},   {SDLK_ESCAPE, true, KeyRoute::Back},
        {SDLK_ESCAPE, false, KeyRoute::Quit},    {SDLK_a, true, KeyRoute::None},
        {SDLK_LEFT, false, KeyRoute::None},      {SDLK_DELETE, true, KeyRoute::None},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.route, Shell::routeKey(c.key, c.sceneTakesBack))
            << SDL_GetKeyName(c.key) << " " << c.sceneTakesBack;
    }
    EXPECT_EQ(KeyRoute::Back, Shell::routeMouseButton(SDL_BUTTON_X1));
    // The first extra button alone means Back, so its neighbour X2 is listed here to catch a check
    // that accepts both.
    for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X2}) {
        EXPECT_EQ(KeyRoute::None, Shell::routeMouseButton(button)) << button;
    }
}

// Empty variables count the same as unset ones. An offscreen or dummy driver is a problem when it
// started without being asked for, yet offscreen passes when the driver variable names it, even
// with no display at all.
TEST(FrameLoopTest, AWindowNeedsADisplayOrAnExplicitVideoDriver)
{
    struct Case {
        char const *display, *wayland, *driver, *started;
        bool ok;
    } const cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false},
        {"", "", "", nullptr, false},
        {":0", nullptr, nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, nullptr, true},
        {nullptr, nullptr, "x11", nullptr, true},  // asked for: SDL says itself if it fails
        {":0", nullptr, nullptr, "x11", true},
        {":0", nullptr, nullptr, "offscreen", false},  // never silently unseen
        {":0", nullptr, nullptr, "dummy", false},
        {nullptr, nullptr, "offscreen", "offscreen", true},
    };
    for (Case const& c : cases) {
        Shell::DisplayEnvironment environment;
        environment.display = c.display;
        environment.waylandDisplay = c.wayland;
        environment.videoDriver = c.driver;
        std::string const problem = Shell::windowProblem(environment, c.started);
        // Null pointers are replaced by "-" because streaming a null char pointer is undefined
        // behaviour.
        EXPECT_EQ(c.ok, problem.empty()) << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-")
                                         << " " << (c.driver ? c.driver : "-") << " " << (c.started ? c.started : "-")
                                         << ": " << problem;
        if (!c.ok) {
            EXPECT_NE(std::string::npos, problem.find("no display")) << problem;
        }
    }
}

// Changes the environment of the whole test process, so the variables are put back straight after
// the run and before the results are checked.
TEST(FrameLoopTest, AWindowRunWithoutADisplayEndsAtOncePointingToHeadless)
{
    OstraTest::TempDir dir;
    char const* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (char const* name : names) {
        if (char const* value = std::getenv(name)) {
            // The value is copied into a string because the pointer from getenv may no longer be
            // valid after unsetenv.
            saved.emplace_back(name, value);
        }
        unsetenv(name);
    }
    Shell::FrameOptions options;
    options.startup.libraryDir = dir.path() + "/user";
    std::string const said = OstraTest::captureStderr([&] { EXPECT_NE(0, Shell::runWindow(options)); });
    // Only variables that were set are in the list, so one that was missing stays missing instead
    // of coming back empty.
    for (auto const& entry : saved) {
        setenv(entry.first.c_str(), entry.second.c_str(), 1);
    }
    EXPECT_NE(std::string::npos, said.find("no display")) << said;
    EXPECT_NE(std::string::npos, said.find("--headless")) << said;
    EXPECT_FALSE(fs::exists(options.startup.libraryDir)) << "nothing is made before the window can open";
}

// Prepares options for a complete headless run. Tests change single fields afterwards, so whatever
// they leave alone keeps the values set here, including the touch-log scene.
class FrameLoopRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run makes its own context; without EGL there is nothing to run on.
        if (!Platform::createOffscreenContext(8, 8)) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
        // The pixel size of a run follows the device's screen scale, so a scale set by another
        // test must not carry over.
        Platform::DeviceInfo::reset();
        mOptions.startup.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        // Several levels of this path do not exist yet and the last has a space in it, so a run
        // must create the parents too and cope with the space.
        mOptions.startup.libraryDir = mDir.path() + "/a/new/user folder";
        mOptions.screenshot = mDir.path() + "/last.png";
        Shell::registerScene("touch-log", &makeTouchLog);
        mOptions.scene = "touch-log";
        sTouches.clear();
    }
    void TearDown() override
    {
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
    }

    OstraTest::TempDir mDir;
    Shell::FrameOptions mOptions;
    int mSeverity = 0;
};

// Covers a successful run from end to end: the files start-up leaves in the user folder, the
// picture at the default size, and the managers closed and empty afterwards.
TEST_F(FrameLoopRunTest, AnOffscreenRunStartsUpInTheUserFolderAndSavesTheLastFrame)
{
    mOptions.frames = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, Shell::runHeadless(mOptions));
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("wrote " + mOptions.screenshot + " (320 x 480)")) << printed;
    EXPECT_TRUE(fs::is_regular_file(mOptions.screenshot));
    EXPECT_TRUE(fs::is_regular_file(mOptions.startup.libraryDir + "/tarrow-Lite.db"));
    EXPECT_TRUE(fs::is_directory(mOptions.startup.libraryDir + "/VALT"));
    // Everything is put away again.
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(1000));
    EXPECT_EQ(nullptr, Ostra::ScreenManager::peekTop());
}

TEST_F(FrameLoopRunTest, AHighDensityDeviceDrawsAtItsPixelSize)
{
    Platform::DeviceInfo info;
    info.screenScale = 2.0f;
    // Set before the run, which takes its drawing size from it: 320 x 480 points at scale 2 give
    // 640 x 960 pixels.
    Platform::DeviceInfo::set(info);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, Shell::runHeadless(mOptions));
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("(640 x 960)")) << printed;
    Platform::DeviceInfo::reset();
}

TEST_F(FrameLoopRunTest, AnUnknownSceneOrAnUnusableUserFolderEndsTheRun)
{
    mOptions.scene = "nothing";
    std::string logged = OstraTest::captureStderr([&] { EXPECT_EQ(1, Shell::runHeadless(mOptions)); });
    EXPECT_NE(std::string::npos, logged.find("tarrow: unknown scene 'nothing'")) << logged;

    // A file where the user folder should be.
    mOptions.scene = "touch-log";
    // An ordinary file already has this name, so a directory cannot be created there.
    mOptions.startup.libraryDir = mDir.write("occupied", "x");
    logged = OstraTest::captureStderr([&] { EXPECT_EQ(1, Shell::runHeadless(mOptions)); });
    EXPECT_NE(std::string::npos, logged.find("tarrow: could not make the user folder")) << logged;
    EXPECT_FALSE(fs::exists(mOptions.screenshot));
}

// The scene reports itself finished after its third update. The count must stop at exactly 3 of
// the 50 frames asked for, and the early end is a failure, with exit code 1 and no picture.
TEST_F(FrameLoopRunTest, AFinishedSceneEndsTheRunEarlyAndFails)
{
    Shell::registerScene("short", &makeShort);
    mOptions.scene = "short";
    mOptions.frames = 50;
    sUpdates = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, Shell::runHeadless(mOptions));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(3, sUpdates);
    EXPECT_FALSE(fs::exists(mOptions.screenshot)) << "the run ended before its last frame";
}

TEST_F(FrameLoopRunTest, AScriptedBackKeyReachesTheTopScreenInItsFrame)
{
    Shell::registerScene("back-key", &makeBackKey);
    mOptions.scene = "back-key";
    mOptions.frames = 6;
    mOptions.screenshot.clear();
    std::string error;
    // Each script line is a frame number and an action. For the key of frame 2, the start-up
    // update and those of frames 0 and 1 are done, so 3 is recorded; frame 4 gives 5.
    ASSERT_TRUE(Shell::parseScriptedInput("2 back\n4 back\n", "b.input", mOptions.script, error)) << error;
    sBackKeyUpdates.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, Shell::runHeadless(mOptions));
    testing::internal::GetCapturedStdout();
    // Start-up updates once; frame n is then the screen's update n + 2, and
    // the key is handed over before the screens update.
    EXPECT_EQ((std::vector<int>{3, 5}), sBackKeyUpdates);
}

TEST_F(FrameLoopRunTest, ScriptedTouchesArriveAtTheStartOfTheirFramesAfterTheTaps)
{
    mOptions.frames = 6;
    mOptions.screenshot.clear();
    mOptions.taps = {Ostra::Vector2(10, 20)};
    std::string error;
    // Each line holds frame, finger, verb, x and y. In frame 4 finger 5 is lifted before finger 0,
    // which shows that touches within a frame keep the order of the script and are not sorted by
    // finger.
    ASSERT_TRUE(Shell::parseScriptedInput("0 0 down 160 240\n1 0 move 170 250\n1 5 down 1 2\n"
                                          "4 5 up 3 4\n4 0 up 170 250\n",
                                          "t.input", mOptions.script, error))
        << error;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, Shell::runHeadless(mOptions));
    testing::internal::GetCapturedStdout();
    // Taps use finger 1000, the script's fingers 1100 and up.
    std::vector<std::string> const expected = {
        "down 1000 10,20",   "down 1100 160,240", "up 1000 10,20",  "move 1100 170,250", " from 1100 160,240",
        "down 1105 1,2",     "up 1105 3,4",       "up 1100 170,250",
    };
    // The whole list is compared, so order counts: the tap goes down before the script's first
    // touch, and comes up before the script's move in frame 1.
    EXPECT_EQ(expected, sTouches);
}

}  // namespace
