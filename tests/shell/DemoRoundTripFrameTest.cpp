// The whole way into the earlier game and back, frame by frame, offscreen:
// the game as the program runs it (real content, the shipped demo archive in
// the user's VALT folder), the hub's answer "the content is there" (the game's
// transition screen 533), the earlier game's first screen drawn from the
// archive, a tap on its way back, the earlier game's transition screen, and
// the game's world select with its save intact.
//
// With OSTRA_DEMO_SCREENSHOTS naming a folder, the two frames are also saved
// there as PNGs (demo_menu.png, back_in_game.png).
#include "DemoFrameView.h"
#include "FrameLoop.h"
#include "GameAppDelegate.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "ProgramRunSupport.h"
#include "SoundOutput.h"

#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Data/DatabaseIterator.h"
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

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";

class DemoRoundTripFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(320, 480); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::GraphicsGL::resetState();
        Shell::chooseSoundOutput();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary + "/VALT");
        fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        ShellTest::resetProgramSingletons();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top() { return ShellTest::topScreenName(); }

    // Draws frames until `done` or `limit` frames; true when done.
    bool runUntil(Shell::TarrowGameViewController& controller, uint64_t& now, int limit, std::function<bool()> done)
    {
        for (int i = 0; i < limit; ++i) {
            now += Shell::kDisplayTickNanoseconds;
            controller.drawFrame();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
};

std::unique_ptr<Platform::GLContext> DemoRoundTripFrameTest::sContext;

TEST_F(DemoRoundTripFrameTest, FromTheGameIntoTheEarlierGameAndBack)
{
    ShellTest::DemoFrameView view(*sContext);
    uint64_t now = Shell::kOffscreenClockStart;
    Shell::TarrowGameViewController controller(mOptions, &view);
    controller.setClock([&now]() { return now; });
    Shell::GameScene scene;
    struct Hooks {
        Shell::GameScene& scene;
        void loader(void*) { scene.registerScreenLoader(); }
        void first(void*) { scene.load(); }
    } hooks{scene};
    controller.setHook(Shell::StartupHook::ScreenLoader, Ostra::makeCallback(&hooks, &Hooks::loader));
    controller.setHook(Shell::StartupHook::FirstScreen, Ostra::makeCallback(&hooks, &Hooks::first));
    controller.viewWillAppear();
    controller.viewDidAppear();
    ASSERT_NE(nullptr, controller.deruzEzuvManager.get());
    Shell::TarrowGameAppDelegate application(controller);
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Tarrow::DB::kSaveDatabaseKey, "UPDATE PlayerData SET EventValue = 77 WHERE EventName = 'RubberBobbersKilled'"));

    // The hub's answer when the archive is there: the game unloads itself.
    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_GAME_TRANSITION, unload);
    Ostra::ScreenManager::commitScreenChanges();

    ASSERT_TRUE(runUntil(controller, now, 120, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    // Its first load runs a step a frame; then its curtain swings open.
    ASSERT_TRUE(runUntil(controller, now, 120, []() {
        auto* menu = dynamic_cast<Kessel::Screen_MainMenu*>(Ostra::ScreenManager::peekTop());
        return menu && menu->firstLoadFinished();
    }));
    runUntil(controller, now, 20, []() { return false; });
    view.save("demo_menu.png");
    EXPECT_TRUE(controller.deruzEzuvActive);
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(Kessel::DB::kSaveDatabaseKey));
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Tarrow::DB::kSaveDatabaseKey));
    // Its first screen is drawn from the archive: the slate backdrop in a corner.
    EXPECT_NE("0 0 0", view.rgb(4, 4));
    // Its music was taken out of the archive when its sound manager started.
    EXPECT_TRUE(fs::is_regular_file(mLibrary + "/Tarrow/Music/kessel_theme.ogg"));

    // The way back: its button, then its transition screen unloads it.
    controller.handleTouches(Shell::TouchPhase::Began, {{5, Ostra::Vector2(160.0f, 442.0f), Ostra::Vector2()}});
    now += Shell::kDisplayTickNanoseconds;
    controller.drawFrame();
    controller.handleTouches(Shell::TouchPhase::Ended, {{5, Ostra::Vector2(160.0f, 442.0f), Ostra::Vector2()}});
    ASSERT_TRUE(runUntil(controller, now, 240, []() { return top() == Tarrow::ST_WORLD_SELECT; }));
    runUntil(controller, now, 60, []() { return false; });
    view.save("back_in_game.png");

    EXPECT_FALSE(controller.deruzEzuvActive);
    EXPECT_FALSE(controller.deruzEzuvManager->isRunning());
    EXPECT_NE(nullptr, controller.messageForwarder.get());
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Kessel::DB::kSaveDatabaseKey));
    Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey,
                                 "SELECT EventValue FROM PlayerData WHERE EventName = 'RubberBobbersKilled'");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(77, rows.getIntAtIndex(0));
    ASSERT_EQ(2, Ostra::ScreenManager::getScreenCount());
    EXPECT_EQ(unsigned(Tarrow::ST_MENU_BACKGROUND), Ostra::ScreenManager::getScreenAt(0)->mName);
    application.applicationWillTerminate();
}

}  // namespace
