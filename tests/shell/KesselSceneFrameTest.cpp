// The development way into the earlier game (`--scene kessel`), frame by
// frame and offscreen as the program runs it: from an empty user folder the
// shipped archive is installed, the newer game hands over, and the earlier
// game's main menu is on top; with a start level, that level is then played
// on the earlier game's play screen.
#include "FrameLoop.h"
#include "GameViewController.h"
#include "KesselScene.h"
#include "ProgramRunSupport.h"
#include "SoundOutput.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_DozevAzed.h"
#include "game/progress/GameSettings.h"
#include "game/screens/LevelOutcome.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the whole program against an offscreen GL context and watches which screen ends on top. A
// test sets the scene's static switches, then calls runUntil, which builds the view, controller
// and scene on its first call and draws frames until a condition holds or the frame limit is
// reached. The controller calls back through two start-up hooks, one registering the scene's
// screen loader and one loading the scene. Switches must therefore be set before the first
// runUntil. The context is shared by the tests, while TearDown puts back the program's global
// state after each of them.
std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

// Stands in for the window: frames are drawn into the offscreen context, whose pixels the tests
// can read back.
class NullView : public Shell::GameView {
public:
    explicit NullView(Platform::GLContext& context) : mContext(context) {}
    void setFramebuffer() override
    {
        Ostra::GraphicsGL::bindFramebuffer(int(mContext.screenFramebuffer()));
        Ostra::GraphicsGL::setViewport(0, 0, mContext.width(), mContext.height());
    }
    // Nothing is swapped or shown, so the finished picture stays in the context for readPixels.
    bool presentFramebuffer() override { return true; }

private:
    Platform::GLContext& mContext;
};

class KesselSceneFrameTest : public ::testing::Test {
protected:
    // Created once for the suite and 320 by 480 pixels in size, which the pixel arithmetic below
    // relies on. It may come back null, which SetUp turns into a skip.
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(320, 480); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        // Kept because the start options below carry a log severity of their own; TearDown puts
        // this one back.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::GraphicsGL::resetState();
        Shell::chooseSoundOutput();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        Tarrow::LevelOutcome::reset();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp, and then mSeverity was never saved,
        // so restoring it would write 0.
        if (!sContext) {
            return;
        }
        // These switches are statics and outlive the fixture. Left set, they would send the next
        // test to a level or the viewer instead of the menu.
        Shell::KesselScene::sStartLevel.clear();
        Shell::KesselScene::sStartAnimationViewer = false;
        Tarrow::LevelOutcome::reset();
        ShellTest::resetProgramSingletons();
        Kessel::GameSettings::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top() { return ShellTest::topScreenName(); }

    // Starts the program with the scene, then draws frames until `done` or
    // `limit` frames; true when done.
    bool runUntil(int limit, std::function<bool()> done)
    {
        // Built at the first call and not in SetUp, so that a test can set the scene's switches
        // first. Later calls carry on with the same run and the same clock.
        if (!mController) {
            mView.reset(new NullView(*sContext));
            mController.reset(new Shell::TarrowGameViewController(mOptions, mView.get()));
            mController->setClock([this]() { return mNow; });
            mScene.reset(new Shell::KesselScene());
            // Both hooks are in place before the view appears; they pass start-up on to loader and
            // first.
            mController->setHook(Shell::StartupHook::ScreenLoader, Ostra::makeCallback(this, &KesselSceneFrameTest::loader));
            mController->setHook(Shell::StartupHook::FirstScreen, Ostra::makeCallback(this, &KesselSceneFrameTest::first));
            mController->viewWillAppear();
            mController->viewDidAppear();
        }
        for (int i = 0; i < limit; ++i) {
            // Time moves by exactly one display tick for a frame, so a limit of 240 means 240
            // ticks however slow the machine is. The condition is tested after drawing, so at
            // least one frame is drawn even if it already holds.
            mNow += Shell::kDisplayTickNanoseconds;
            mController->drawFrame();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    void loader(void*) { mScene->registerScreenLoader(); }
    void first(void*) { mLoaded = mScene->load(); }

    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    uint64_t mNow = Shell::kOffscreenClockStart;
    std::unique_ptr<NullView> mView;
    std::unique_ptr<Shell::KesselScene> mScene;
    // Declared after the view and the scene so that it is destroyed before them: it holds a
    // pointer to the view, and its hooks reach the scene through this fixture.
    std::unique_ptr<Shell::TarrowGameViewController> mController;
    bool mLoaded = false;
};

std::unique_ptr<Platform::GLContext> KesselSceneFrameTest::sContext;

TEST_F(KesselSceneFrameTest, OpensTheEarlierGameAtItsMainMenu)
{
    ASSERT_TRUE(runUntil(240, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    EXPECT_TRUE(mLoaded);
    EXPECT_TRUE(mController->deruzEzuvActive);
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(Kessel::DB::kSaveDatabaseKey));
    // The shipped archive, byte for byte, where a download would have put it.
    std::string const installed = Shell::KesselScene::installedArchivePath(mLibrary);
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_EQ(fs::file_size(kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip"), fs::file_size(installed));
    // Nothing more happens on its own: the menu stays.
    runUntil(60, []() { return false; });
    EXPECT_EQ(unsigned(Kessel::SCREEN_MAIN_MENU), top());
    EXPECT_FALSE(mScene->finished());
}

TEST_F(KesselSceneFrameTest, TheViewerSwitchOpensTheAnimationViewerOverTheMenu)
{
    Shell::KesselScene::sStartAnimationViewer = true;
    ASSERT_TRUE(runUntil(400, []() { return top() == Kessel::SCREEN_ANIMATION_TEST; }));
    EXPECT_NE(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_MAIN_MENU), nullptr) << "the menu stays below";
    EXPECT_FALSE(mScene->finished());
}

TEST_F(KesselSceneFrameTest, PlaysAStartLevelOnThePlayScreen)
{
    Shell::KesselScene::sStartLevel = "/Levels/sample_basin";
    ASSERT_TRUE(runUntil(400, []() {
        // The cast gives null while some other screen is on top, so the wait goes on through the
        // menu and until the level has loaded.
        auto* play = dynamic_cast<Kessel::Screen_DozevAzed*>(Ostra::ScreenManager::peekTop());
        return play && play->finishedLoading();
    }));
    EXPECT_FALSE(mScene->finished());
    EXPECT_EQ(Tarrow::LevelOutcome::Unfinished, Tarrow::LevelOutcome::of("/Levels/sample_basin").result);

    // Drawn: the brass pause button in the top right corner over the level.
    ASSERT_TRUE(runUntil(120, []() { return !Ostra::ScreenManager::isTransitioning(); }));
    // The condition is never true, so this draws exactly five more frames.
    runUntil(5, []() { return false; });
    std::vector<unsigned char> frame = sContext->readPixels();
    auto rgb = [&frame](int x, int y) {
        // Four bytes a pixel, 320 pixels a row, with rows counted from the top. The button at
        // (296, 24) starts at (24 * 320 + 296) * 4 = 31904. The fourth byte is left out.
        size_t const at = (size_t(y) * 320u + size_t(x)) * 4u;
        return std::vector<int>{frame[at], frame[at + 1], frame[at + 2]};
    };
    std::vector<int> const button = rgb(296, 24);
    EXPECT_GT(button[0], 150) << "pause button";
    // Brass is told by red leading blue by more than 40, which a grey or white pixel of any
    // brightness would fail.
    EXPECT_GT(button[0], button[2] + 40) << "pause button";
    std::vector<int> const level = rgb(100, 400);

    // While a popup covers it, the level is not drawn at all: the backdrop shows.
    auto* play = dynamic_cast<Kessel::Screen_DozevAzed*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(nullptr, play);
    // Set directly on the screen instead of opening a real popup; one more frame is needed for the
    // picture to change.
    play->setIsDrawPause(true);
    runUntil(1, []() { return false; });
    frame = sContext->readPixels();
    EXPECT_NE(level, rgb(100, 400));
    // Three distant points, the corner, the level and the button's place, now share one colour, so
    // neither the level nor its button was drawn over the backdrop.
    EXPECT_EQ(rgb(5, 5), rgb(100, 400));
    EXPECT_EQ(rgb(5, 5), rgb(296, 24));
}

TEST_F(KesselSceneFrameTest, AStartLevelThatDoesNotLoadEndsTheRun)
{
    Shell::KesselScene::sStartLevel = "/Levels/no_such_level";
    ASSERT_TRUE(runUntil(400, [this]() { return mScene->finished(); }));
    EXPECT_EQ(Tarrow::LevelOutcome::Failed, Tarrow::LevelOutcome::of("/Levels/no_such_level").result);
}

}  // namespace
