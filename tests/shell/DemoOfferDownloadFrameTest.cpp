// The offer of the earlier game as the program runs it, frame by frame and
// offscreen: the offer screen (532) over an empty VALT folder, a tap on its
// download button, the connection question answered by the shell, the demo
// content listed and downloaded from a catalogue service on 127.0.0.1, the
// archive checked and renamed into place, and only then the hand-over into
// the earlier game. A service that does not list the content leads back to
// the offer instead of a wait for ever.
//
// With OSTRA_DEMO_SCREENSHOTS naming a folder, the offer is also saved there
// as demo_offer.png.
#include "DemoFrameView.h"
#include "FrameLoop.h"
#include "GameAppDelegate.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "LocalHttpServer.h"
#include "SoundOutput.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_DeruzEzuv.h"
#include "services/BackendConnection.h"
#include "services/Digest.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";
char const* const kListPath = "/valt/api//listassets/zkt-deruz-ezuv";
char const* const kDownloadPath = "/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content";

// Every category-16 message id, in order.
class IdLog : public Ostra::MessageReceiver {
public:
    IdLog() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        return false;
    }
    int count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
};

std::string listReply(std::string const& archive)
{
    std::string const size = std::to_string(archive.size());
    return "{\"result\":{\"data\":[{\"asset\":\"Deruz-Ezuv-Content\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\","
           "\"assetType\":\"dlc\",\"deviceModel\":\"iphone\",\"fileName\":\"DemoContent.zip\",\"fileSize\":" +
           size + ",\"fileSizeUncompressed\":" + size + ",\"language\":\"ge\",\"screenSize\":\"0320x0480\",\"sha256\":\"" +
           Services::sha256Hex(archive.data(), archive.size()) + "\"}]}}";
}

class DemoOfferDownloadFrameTest : public ::testing::Test {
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
        EasyURLCopy::sharedCopier();
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);

        mArchive = OstraTest::readWholeFile(kShippedArchive);
        mServer.route(kListPath, 200, listReply(mArchive));
        mServer.route(kDownloadPath, 200, mArchive);

        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary + "/VALT");
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        mOptions.assetServiceURL = mServer.url("/valt/api/");
        mOptions.makerWebHost = mServer.hostAndPort();
        mOptions.reachabilityHost = mServer.hostAndPort();
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        Ostra::ScreenManager::resetForTests();
        Ostra::SoundManager::teardown();
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
        Services::MainThreadQueue::resetForTests();
        Services::NotificationCenter::resetForTests();
        EasyReachability::sharedReachability()->resetForTests();
        JXOReachability::sharedReachability()->resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top()
    {
        Ostra::GameScreen* screen = Ostra::ScreenManager::peekTop();
        return screen ? screen->mName : 0u;
    }

    // Draws frames until `done`; the download runs on other threads, so the
    // frames are spread out. The limit is generous only so that a broken
    // build cannot hang.
    bool runUntil(Shell::TarrowGameViewController& controller, int limit, std::function<bool()> done)
    {
        for (int i = 0; i < limit; ++i) {
            mNow += Shell::kDisplayTickNanoseconds;
            controller.drawFrame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void tap(Shell::TarrowGameViewController& controller, Ostra::Vector2 const& at)
    {
        controller.handleTouches(Shell::TouchPhase::Began, {{3, at, Ostra::Vector2()}});
        mNow += Shell::kDisplayTickNanoseconds;
        controller.drawFrame();
        controller.handleTouches(Shell::TouchPhase::Ended, {{3, at, Ostra::Vector2()}});
    }

    // The program up to the offer: the hub's answer when the archive is not there.
    void startAtTheOffer(Shell::TarrowGameViewController& controller, Shell::GameScene& scene)
    {
        controller.setClock([this]() { return mNow; });
        mHooks.reset(new Hooks{scene});
        controller.setHook(Shell::StartupHook::ScreenLoader, Ostra::makeCallback(mHooks.get(), &Hooks::loader));
        controller.setHook(Shell::StartupHook::FirstScreen, Ostra::makeCallback(mHooks.get(), &Hooks::first));
        controller.viewWillAppear();
        controller.viewDidAppear();
        // The reachability watch reports the connection.
        Services::Notification change;
        change.name = JXOReachabilityChangedNotification;
        change.userInfo.setValueForKey("status", Ostra::Property(2));
        Services::NotificationCenter::post(change);

        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(Tarrow::ST_DERUZ_EZUV);
        Ostra::ScreenManager::commitScreenChanges();
        ASSERT_TRUE(runUntil(controller, 60, []() { return top() == Tarrow::ST_DERUZ_EZUV; }));
        runUntil(controller, 40, []() { return false; });  // the widgets come in
    }

    struct Hooks {
        Shell::GameScene& scene;
        void loader(void*) { scene.registerScreenLoader(); }
        void first(void*) { scene.load(); }
    };

    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    uint64_t mNow = Shell::kOffscreenClockStart;
    OstraTest::TempDir mDir;
    ShellTest::LocalHttpServer mServer;
    std::string mArchive;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    std::unique_ptr<Hooks> mHooks;
};

std::unique_ptr<Platform::GLContext> DemoOfferDownloadFrameTest::sContext;

// The download button's place in the 320 x 480 view.
Ostra::Vector2 const kDownloadButton(160.0f, 374.0f);

TEST_F(DemoOfferDownloadFrameTest, TheOfferDownloadsTheContentAndHandsOverToTheEarlierGame)
{
    IdLog log;  // made first, so it hears every message before anyone consumes it
    ShellTest::DemoFrameView view(*sContext);
    Shell::TarrowGameViewController controller(mOptions, &view);
    Shell::GameScene scene;
    startAtTheOffer(controller, scene);
    view.save("demo_offer.png");
    EXPECT_FALSE(fs::exists(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));

    tap(controller, kDownloadButton);
    ASSERT_TRUE(runUntil(controller, 5000, [&log]() { return log.count(52) > 0 || log.count(51) > 0; }))
        << ::testing::PrintToString(log.ids);
    EXPECT_EQ(0, log.count(51));
    EXPECT_EQ(1, log.count(29));
    EXPECT_EQ(1, log.count(30));
    EXPECT_EQ(1, log.count(48));
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));
    EXPECT_FALSE(fs::exists(mLibrary + "/VALT/DemoContent.zip"));

    // The ready message, not the progress, moved on: the hand-over runs into the earlier game.
    ASSERT_TRUE(runUntil(controller, 240, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    EXPECT_TRUE(controller.deruzEzuvActive);
    Shell::TarrowGameAppDelegate application(controller);
    application.applicationWillTerminate();
    ShellTest::finishBackendCalls();
}

TEST_F(DemoOfferDownloadFrameTest, AnUnlistedContentLeadsBackToTheOffer)
{
    mServer.route(kListPath, 200, "{\"result\":{\"data\":[]}}");
    IdLog log;
    ShellTest::DemoFrameView view(*sContext);
    Shell::TarrowGameViewController controller(mOptions, &view);
    Shell::GameScene scene;
    startAtTheOffer(controller, scene);

    tap(controller, kDownloadButton);
    ASSERT_TRUE(runUntil(controller, 5000, [&log]() { return log.count(51) > 0; }));
    runUntil(controller, 10, []() { return false; });
    EXPECT_EQ(0, log.count(52));
    EXPECT_EQ(unsigned(Tarrow::ST_DERUZ_EZUV), top());
    EXPECT_FALSE(controller.deruzEzuvActive);
    EXPECT_FALSE(fs::exists(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));
    EXPECT_FALSE(Tarrow::downloading);
    auto* offer =
        dynamic_cast<Tarrow::Screen_DeruzEzuv*>(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_DERUZ_EZUV));
    ASSERT_NE(nullptr, offer);
    EXPECT_FALSE(offer->isDownloadRequested());
    EXPECT_TRUE(offer->mWidgetManager->getWidget(Tarrow::Screen_DeruzEzuv::kDownloadButton)->isVisible());
    EXPECT_FALSE(offer->mWidgetManager->getWidget(Tarrow::Screen_DeruzEzuv::kProgressBar)->isVisible());

    // The offer takes the next tap again.
    tap(controller, kDownloadButton);
    runUntil(controller, 5000, [&log]() { return log.count(51) > 1; });
    EXPECT_EQ(2, log.count(48));
    Shell::TarrowGameAppDelegate application(controller);
    application.applicationWillTerminate();
    ShellTest::finishBackendCalls();
}

}  // namespace
