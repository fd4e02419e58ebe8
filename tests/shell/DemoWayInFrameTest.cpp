// The way a player finds the earlier game, frame by frame and offscreen, with
// every step a tap: the game's main menu, the world select, its last tile
// (the offer of the earlier game), the offer's Download, the archive copied
// from the content tree (no service is configured, as the program ships),
// the earlier game's menu, its level select and first level, back to its
// menu, and its way back to the game's world select. Both saves keep their
// progress: the game's won level and the earlier game's played one.
//
// With OSTRA_DEMO_SCREENSHOTS naming a folder, the steps are also saved there
// as demo_way_in_*.png.
#include "DownloadGlue.h"
#include "DemoFrameView.h"
#include "FrameLoop.h"
#include "GameAppDelegate.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "LocalHttpServer.h"
#include "ProgramRunSupport.h"
#include "SoundOutput.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenTypes.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AdBanner.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";

// Places in the 320 x 480 view.
Ostra::Vector2 const kMainMenuPlay(160.0f, 215.0f);
Ostra::Vector2 const kOfferDownload(160.0f, 374.0f);
Ostra::Vector2 const kKesselPlay(160.0f, 250.0f);
Ostra::Vector2 const kKesselPauseHome(196.0f, 277.0f);
Ostra::Vector2 const kKesselBackToTarrow(160.0f, 442.0f);
// The offer's tile: pack ID 4 of the seed, so its group and button are 11004 and 1004.
int const kPromoGroup = 11004;
int const kPromoButton = 1004;

// One value of a closed database file, read past the engine.
std::string valueInFile(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    std::string out = "<none>";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<char const*>(text) : "";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

class DemoWayInFrameTest : public ::testing::Test {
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
        // Fonts of an earlier suite hold textures of its own GL context: the
        // program starts with none.
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Shell::chooseSoundOutput();
        // The offer asks whether the device is online before it offers anything.
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        // The asset service keeps the program's placeholder: none is configured.
        // As in the program, no ad network fills a banner or a tile.
        Platform::AdBanner::setDefaultFills(false);
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        ShellTest::resetProgramSingletons();
        Platform::AdBanner::resetForTests();
        Services::MainThreadQueue::resetForTests();
        Services::NotificationCenter::resetForTests();
        EasyReachability::sharedReachability()->resetForTests();
        JXOReachability::sharedReachability()->resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top() { return ShellTest::topScreenName(); }

    void frame()
    {
        mNow += Shell::kDisplayTickNanoseconds;
        mController->drawFrame();
    }

    // Draws frames until `done` or `limit` frames; true when done.
    bool runUntil(int limit, std::function<bool()> const& done)
    {
        for (int i = 0; i < limit; ++i) {
            frame();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    void run(int frames)
    {
        runUntil(frames, []() { return false; });
    }

    void tap(Ostra::Vector2 const& at)
    {
        mController->handleTouches(Shell::TouchPhase::Began, {{4, at, Ostra::Vector2()}});
        frame();
        frame();
        mController->handleTouches(Shell::TouchPhase::Ended, {{4, at, Ostra::Vector2()}});
        frame();
    }

    // A finger drawn from right to left across the world select's row.
    void swipeLeft()
    {
        float const y = 200.0f;
        mController->handleTouches(Shell::TouchPhase::Began, {{6, Ostra::Vector2(280.0f, y), Ostra::Vector2()}});
        frame();
        for (float x = 250.0f; x >= 40.0f; x -= 30.0f) {
            mController->handleTouches(Shell::TouchPhase::Moved, {{6, Ostra::Vector2(x, y), Ostra::Vector2()}});
            frame();
        }
        mController->handleTouches(Shell::TouchPhase::Ended, {{6, Ostra::Vector2(40.0f, y), Ostra::Vector2()}});
        run(40);
    }

    static Ostra::Widget* widgetOnTop(int id)
    {
        Ostra::GameScreen* screen = Ostra::ScreenManager::peekTop();
        return screen && screen->mWidgetManager ? screen->mWidgetManager->getWidget(id) : nullptr;
    }

    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    uint64_t mNow = Shell::kOffscreenClockStart;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    Shell::TarrowGameViewController* mController = nullptr;
};

std::unique_ptr<Platform::GLContext> DemoWayInFrameTest::sContext;

TEST_F(DemoWayInFrameTest, FromTheWorldSelectsLastTileIntoTheEarlierGameAndBackWithBothSaves)
{
    ShellTest::DemoFrameView view(*sContext);
    Shell::TarrowGameViewController controller(mOptions, &view);
    mController = &controller;
    controller.setClock([this]() { return mNow; });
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
    Shell::TarrowGameAppDelegate application(controller);

    // The player has won the first level: the main menu's Play leads to the world select.
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Tarrow::DB::kSaveDatabaseKey, "UPDATE LevelInfo SET Stars = 2, TimesPlayed = 3, TimesFinished = 1 "
                                      "WHERE Filename = '/Tarrow/Levels/springs_01'"));
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Tarrow::DB::kSaveDatabaseKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Filename = '/Tarrow/Levels/springs_02'"));
    ASSERT_TRUE(runUntil(300, []() { return top() == Tarrow::ST_MAIN_MENU; }));
    run(300);  // its first load
    tap(kMainMenuPlay);
    ASSERT_TRUE(runUntil(300, []() { return top() == Tarrow::ST_WORLD_SELECT; }));

    // The shell has something to show in the tile's zone: the tile joins the row, last.
    ASSERT_TRUE(runUntil(300, []() {
        Ostra::Widget* tile = widgetOnTop(kPromoGroup);
        return tile && tile->isVisible();
    }));
    run(60);
    for (int i = 0; i < 6; ++i) {
        Ostra::Widget* button = widgetOnTop(kPromoButton);
        ASSERT_NE(nullptr, button);
        if (std::abs(button->getWorldPosition().X - 160.0f) < 20.0f) {
            break;
        }
        swipeLeft();
    }
    Ostra::Vector2 const tile = widgetOnTop(kPromoButton)->getWorldPosition();
    ASSERT_NEAR(160.0f, tile.X, 20.0f) << "the row does not reach its last tile";
    view.save("demo_way_in_promo_tile.png");

    tap(tile);
    ASSERT_TRUE(runUntil(120, []() { return top() == Tarrow::ST_DERUZ_EZUV; }));
    run(60);
    view.save("demo_way_in_offer.png");
    EXPECT_FALSE(fs::exists(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));

    tap(kOfferDownload);
    ASSERT_TRUE(runUntil(600, []() {
        auto* menu = dynamic_cast<Kessel::Screen_MainMenu*>(Ostra::ScreenManager::peekTop());
        return menu && menu->firstLoadFinished();
    }));
    run(30);
    view.save("demo_way_in_kessel_menu.png");
    EXPECT_TRUE(controller.deruzEzuvActive);
    // The content tree's archive, checked and renamed into place; no copy left behind.
    EXPECT_EQ(OstraTest::readWholeFile(kShippedArchive),
              OstraTest::readWholeFile(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));
    EXPECT_FALSE(fs::exists(mLibrary + "/VALT/DeruzEzuvContent-Final.zip.copy"));

    // Its Play: the intro on the first Play of a run (a tap skips it), then the first level.
    tap(kKesselPlay);
    ASSERT_TRUE(runUntil(900, [this]() {
        if (top() == Kessel::SCREEN_PUPPET_SHOW) {
            tap(Ostra::Vector2(160.0f, 240.0f));
        }
        return top() == Kessel::SCREEN_PLAY;
    }));
    run(240);  // the first level plays a little
    view.save("demo_way_in_kessel_level.png");

    // Back out to its menu: the back key pauses, the pause's home button leaves.
    Ostra::ScreenManager::mBackKeyPressed = true;
    ASSERT_TRUE(runUntil(120, []() { return top() == Kessel::SCREEN_MENU_OVERLAY; }));
    run(30);
    tap(kKesselPauseHome);
    ASSERT_TRUE(runUntil(300, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    run(60);
    tap(kKesselBackToTarrow);
    ASSERT_TRUE(runUntil(300, []() { return top() == Tarrow::ST_WORLD_SELECT; }));
    run(90);
    view.save("demo_way_in_back.png");

    EXPECT_FALSE(controller.deruzEzuvActive);
    ASSERT_TRUE(Ostra::DatabaseManager::isOpen(Tarrow::DB::kSaveDatabaseKey));
    Ostra::DatabaseIterator won(Tarrow::DB::kSaveDatabaseKey,
                                "SELECT Stars, TimesFinished FROM LevelInfo WHERE Filename = '/Tarrow/Levels/springs_01'");
    ASSERT_TRUE(won.next());
    EXPECT_EQ(2, won.getIntAtIndex(0));
    EXPECT_EQ(1, won.getIntAtIndex(1));
    // The earlier game kept its own save, with the level it played.
    EXPECT_NE("0", valueInFile(mLibrary + "/deruz-ezuv.db",
                               "SELECT TimesPlayed FROM LevelInfo WHERE Filename LIKE '%first_drip%'"));
    EXPECT_NE("<none>", valueInFile(mLibrary + "/deruz-ezuv.db",
                                    "SELECT TimesPlayed FROM LevelInfo WHERE Filename LIKE '%first_drip%'"));
    // The world select is whole again, the offer's tile with it.
    EXPECT_TRUE(runUntil(120, []() {
        Ostra::Widget* tile = widgetOnTop(kPromoGroup);
        return tile && tile->isVisible();
    }));
    application.applicationWillTerminate();
    ShellTest::finishBackendCalls();
}

// Which asset-service addresses count as configured; the others leave the
// demo content to the content tree.
TEST(DemoContentSource, OnlyAUsableServiceOutsideThePlaceholderDomainIsConfigured)
{
    struct Case {
        char const* url;
        bool configured;
    } const cases[] = {
        {"https://valt.tarrow.example/valt/api/", false},  // the program's placeholder
        {"https://VALT.Tarrow.EXAMPLE/valt/api/", false},
        {"https://example/", false},
        {"", false},
        {"not an address", false},
        {"ftp://valt.lumora.test/", false},
        {"http://valt.lumora.test/api/", false},  // plain http leaves this machine: refused
        {"http://127.0.0.1:8080/valt/api/", true},
        {"http://localhost:8080/valt/api/", true},
        {"https://valt.lumora.test/api/", true},
        {"https://example.org/api/", true},
        {"https://examples.test/api/", true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.configured, Shell::DownloadGlue::isServiceConfigured(c.url)) << c.url;
    }
}

}  // namespace
