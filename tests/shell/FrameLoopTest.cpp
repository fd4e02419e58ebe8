#include "FrameLoop.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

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
        EXPECT_EQ(c.x, tilt.x);
        EXPECT_EQ(c.y, tilt.y);
        // Always one g in all.
        EXPECT_FLOAT_EQ(1.0f, std::sqrt(tilt.x * tilt.x + tilt.y * tilt.y + tilt.z * tilt.z));
        EXPECT_LT(tilt.z, 0.0f);
    }
}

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
        Platform::DeviceInfo::reset();
        mOptions.startup.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.startup.libraryDir = mDir.path() + "/a/new/user folder";
        mOptions.screenshot = mDir.path() + "/last.png";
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

TEST_F(FrameLoopRunTest, AnOffscreenRunStartsUpInTheUserFolderAndSavesTheLastFrame)
{
    mOptions.scene = "demo";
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
    Platform::DeviceInfo::set(info);
    mOptions.scene = "demo";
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
    mOptions.scene = "demo";
    mOptions.startup.libraryDir = mDir.write("occupied", "x");
    logged = OstraTest::captureStderr([&] { EXPECT_EQ(1, Shell::runHeadless(mOptions)); });
    EXPECT_NE(std::string::npos, logged.find("tarrow: could not make the user folder")) << logged;
    EXPECT_FALSE(fs::exists(mOptions.screenshot));
}

}  // namespace
