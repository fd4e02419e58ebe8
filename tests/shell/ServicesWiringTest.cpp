// The backend services, ads, links and the development file source as the
// program wires them: real start-up over the content tree in a temporary
// library folder, the bridge driven with game messages, frames drawn in an
// offscreen context so their pumps run, the platform stand-ins scripted.
// Nothing leaves this machine: the network stays off, and the development
// source talks to a server inside the test on 127.0.0.1.
#include "GameAppDelegate.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PackageLevelHandler.h"
#include "PagePanel.h"
#include "PlatformServices.h"

#include "FakeShellServices.h"
#include "LocalHttpServer.h"

#include "game/progress/GameSettings.h"

#include "services/Analytics.h"
#include "services/BackendSettings.h"
#include "services/BannerAds.h"
#include "services/DropboxFileHandler.h"
#include "services/DropboxResources.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Promotions.h"
#include "services/Reachability.h"
#include "services/ReferralStore.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AchievementService.h"
#include "Platform/AdBanner.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"
#include "Platform/LinkOpener.h"
#include "Platform/SocialNetwork.h"
#include "Platform/WebView.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Shell::TarrowGameAppDelegate;
using Shell::TarrowGameViewController;
using ShellTest::MessageLog;

namespace {

// What a new process starts with.
void resetProcess()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::ValueTweaker::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
    Ostra::SoundManager::teardown();
    Tarrow::GameSettings::resetForTests();
    Platform::AchievementService::resetForTests();
    Platform::DeviceInfo::reset();
    Platform::SocialNetwork::resetForTests();
    Platform::CloudKeyValueStore::resetForTests();
    Platform::AdBanner::resetForTests();
    Platform::LinkOpener::resetForTests();
    Platform::WebView::resetForTests();
    Shell::PackageLevelHandler::resetForTests();
    Services::MainThreadQueue::resetForTests();
    Services::NotificationCenter::resetForTests();
    JXOAnalytics::resetForTests();
    JXOPersistentAnalyticsConnection::resetForTests();
    JXOBackendSettings::resetFromEnvironment();
    PromotionSettings::resetForTests();
    ReferralStoreSettings::resetForTests();
    BannerAdSettings::resetForTests();
    DropboxFileHandler::resetForTests();
    EasyReachability::sharedReachability()->resetForTests();
    JXOReachability::sharedReachability()->resetForTests();
}

// Reads one content file through the file manager.
struct ReadResult {
    bool done = false;
    std::string handler;
    std::string bytes;
    void arrived(void* data)
    {
        auto* p = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        done = true;
        handler = p->handlerName;
        if (p->buffer) {
            bytes.assign(p->buffer, p->length);
            delete[] p->buffer;
        }
    }
};

class ServicesWiringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(32, 32); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        ::unsetenv("OSTRA_CACHES_DIR");
        ::unsetenv("OSTRA_DEV_SOURCE_URL");
        resetProcess();
        Ostra::GraphicsGL::resetState();
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        mLog.reset();
        mApplication.reset();
        mController.reset();
        ::unsetenv("OSTRA_DEV_SOURCE_URL");
        ::unsetenv("OSTRA_DEV_SOURCE_CACHE");
        resetProcess();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    void startUp()
    {
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        uint64_t* now = &mNow;
        mController->setClock([now] { return *now += 16000000u; });
        OstraTest::captureStderr([&] { mController->viewWillAppear(); });
        ASSERT_NE(nullptr, mController->messageForwarder);
        mApplication.reset(new TarrowGameAppDelegate(*mController));
        mLog.reset(new MessageLog());
    }

    Shell::PlatformServices* platform()
    {
        return dynamic_cast<Shell::PlatformServices*>(mController->services().get());
    }

    bool send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = properties;
        return mController->messageForwarder->messageRx(message);
    }

    static Ostra::PropertyList props(std::map<std::string, Ostra::Property> const& values)
    {
        Ostra::PropertyList list;
        for (auto const& entry : values) {
            list.setValueForKey(entry.first, entry.second);
        }
        return list;
    }

    static std::unique_ptr<Platform::GLContext> sContext;

    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    uint64_t mNow = 0;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<TarrowGameAppDelegate> mApplication;
    std::unique_ptr<MessageLog> mLog;
    int mSeverity = 0;
};

std::unique_ptr<Platform::GLContext> ServicesWiringTest::sContext;

TEST_F(ServicesWiringTest, AnalyticsStartsOfflineAndSavesTheGamesEventsInTheLibraryFolder)
{
    startUp();
    ASSERT_NE(nullptr, platform());
    JXOAnalytics* analytics = platform()->analytics();
    ASSERT_NE(nullptr, analytics);
    EXPECT_FALSE(analytics->canUseNetwork());
    EXPECT_TRUE(analytics->restrictedTracking());
    std::string const queueFile = analytics->connection()->persistentAnalyticsFilePath();
    EXPECT_EQ(0u, queueFile.rfind(mLibrary + "/Caches/", 0)) << queueFile;

    // Restricted tracking keeps the game's events out of the queue.
    size_t const before = analytics->connection()->outboundQueue().size();
    EXPECT_TRUE(send(Shell::MID_LogAnalyticsEvent, props({{"Event", Ostra::Property("level_won")}})));
    EXPECT_EQ(before, analytics->connection()->outboundQueue().size());

    // Once the backend allows tracking they are queued, and the background saves them.
    analytics->setRestrictedTracking(false);
    EXPECT_TRUE(send(Shell::MID_LogAnalyticsEvent,
                     props({{"Event", Ostra::Property("level_won")}, {"Stars", Ostra::Property(3)}})));
    EXPECT_EQ(before + 1, analytics->connection()->outboundQueue().size());
    mController->drawFrame();
    mApplication->applicationWillResignActive();
    mApplication->applicationDidEnterBackground();
    ASSERT_TRUE(fs::exists(queueFile));
    EXPECT_NE(std::string::npos, OstraTest::readWholeFile(queueFile).find("level_won"));
    EXPECT_FALSE(analytics->canUseNetwork());
}

TEST_F(ServicesWiringTest, LogLevelAnswersSetTheNetworkAndTracking)
{
    startUp();
    Shell::PlatformServices* services = platform();
    ASSERT_NE(nullptr, services);
    JXOAnalytics* analytics = services->analytics();
    ASSERT_NE(nullptr, analytics);
    // The answers are applied without a queue, so a network they allow is never used.
    std::shared_ptr<JXOPersistentAnalyticsConnection> const queue = analytics->connection();
    analytics->setConnection(nullptr);

    struct Case {
        char const* level;  // nullptr: the answer holds no level
        bool ok;
        bool network;
        bool restricted;
    };
    // A failed question turns the network on with restricted tracking, except
    // after a "NONE", which it never overrides. An ok answer without a level
    // changes nothing.
    Case const cases[] = {
        {nullptr, false, true, true}, {"CORE", true, true, true},    {"NONE", true, false, true},
        {nullptr, false, false, true}, {"FULL", true, true, false},  {nullptr, true, true, false},
        {nullptr, false, true, true},
    };
    std::string log;
    for (Case const& c : cases) {
        JXOLogLevelAnswer answer;
        answer.ok = c.ok;
        answer.hasLevel = c.level != nullptr;
        answer.level = c.level ? c.level : "";
        answer.statusText = c.ok ? "" : "Service Unavailable";
        answer.statusCode = c.ok ? 200 : 503;
        log += OstraTest::captureLog([&] { services->applyAnalyticsLogLevel(answer); });
        EXPECT_EQ(c.network, analytics->canUseNetwork()) << answer.level << " " << c.ok;
        EXPECT_EQ(c.restricted, analytics->restrictedTracking()) << answer.level << " " << c.ok;
    }
    EXPECT_NE(std::string::npos, log.find("Error: Service Unavailable (Error Code: 503)\n")) << log;
    JXOLogLevelAnswer none;
    none.ok = none.hasLevel = true;
    none.level = "NONE";
    services->applyAnalyticsLogLevel(none);
    analytics->setConnection(queue);
    EXPECT_FALSE(queue->canPost());

    // Without the network option nothing asks the backend.
    services->initAnalyticsLoggingLevel();
    mApplication->applicationWillResignActive();
    mApplication->applicationDidEnterBackground();
    mApplication->applicationWillEnterForeground();
    mApplication->applicationDidBecomeActive();
    EXPECT_EQ(TarrowGameAppDelegate::State::Active, mApplication->state());
}

TEST_F(ServicesWiringTest, BannersAndTilesAnswerFromTheAdService)
{
    startUp();
    ASSERT_NE(nullptr, platform());

    // A tile check before any frame finds no ad yet and gets no answer, not even when the ad
    // arrives with the next frame: the game learns of it only by asking again. An empty zone
    // never answers. (Zone 1, the world select's tile, is the earlier game's offer whenever no
    // ad fills it: the demo tests.)
    Platform::AdBanner::setZoneFills(BannerAdSettings::shared().tileZones[2], false);
    mLog->entries.clear();
    EXPECT_FALSE(send(Shell::MID_CheckTileAd, props({{"zone", Ostra::Property(0)}})));
    EXPECT_FALSE(send(Shell::MID_CheckTileAd, props({{"zone", Ostra::Property(2)}})));
    mController->drawFrame();
    EXPECT_EQ(nullptr, mLog->find(Shell::MID_TileAdLoaded));
    EXPECT_FALSE(send(Shell::MID_CheckTileAd, props({{"zone", Ostra::Property(0)}})));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_TileAdLoaded));
    EXPECT_EQ(1, mLog->find(Shell::MID_TileAdLoaded)->properties["hasAd"].asInt());
    EXPECT_EQ(0, mLog->find(Shell::MID_TileAdLoaded)->properties["zone"].asInt());
    mLog->entries.clear();
    EXPECT_FALSE(send(Shell::MID_CheckTileAd, props({{"zone", Ostra::Property(2)}})));
    EXPECT_EQ(nullptr, mLog->find(Shell::MID_TileAdLoaded));

    // Before any ad the banner has no height.
    EXPECT_TRUE(send(Shell::MID_GetBannerHeight));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_GetBannerHeight + 1));
    EXPECT_EQ(0, mLog->find(Shell::MID_GetBannerHeight + 1)->properties["height"].asInt());

    // A filled banner shows once a frame pumped the service's answer.
    EXPECT_TRUE(send(Shell::MID_ShowBanner, props({{"ScreenName", Ostra::Property(500)}})));
    mController->drawFrame();
    int const height = platform()->bannerHeight();
    EXPECT_GT(height, 0);
    mLog->entries.clear();
    EXPECT_TRUE(send(Shell::MID_GetBannerHeight));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_GetBannerHeight + 1));
    EXPECT_EQ(height, mLog->find(Shell::MID_GetBannerHeight + 1)->properties["height"].asInt());
    EXPECT_TRUE(send(Shell::MID_HideBanner));
    EXPECT_EQ(0, platform()->bannerHeight());

    // Shown and placed tiles reach their banner.
    EXPECT_TRUE(send(Shell::MID_ShowTileAd, props({{"zone", Ostra::Property(0)}})));
    EXPECT_TRUE(send(Shell::MID_PlaceTileAd, props({{"zone", Ostra::Property(0)},
                                                    {"pos", Ostra::Property(Ostra::Vector2(100.0f, 200.0f))}})));
    mController->drawFrame();
    EXPECT_TRUE(platform()->bannerAds()->tile(0)->banner().isVisible());
    EXPECT_TRUE(send(Shell::MID_HideTileAd, props({{"zone", Ostra::Property(0)}})));
    EXPECT_FALSE(platform()->bannerAds()->tile(0)->banner().isVisible());
}

TEST_F(ServicesWiringTest, LinksOpenOnlyOnTheWebAndProbesAskTheSystem)
{
    startUp();

    EXPECT_TRUE(send(Shell::MID_IsOtherGameInstalled));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_IsOtherGameInstalled + 1));
    EXPECT_EQ(0, mLog->find(Shell::MID_IsOtherGameInstalled + 1)->properties["installed"].asInt());
    Platform::LinkOpener::setInstalledSchemes({"plinkett3lite"});
    mLog->entries.clear();
    EXPECT_TRUE(send(Shell::MID_IsOtherGameInstalled));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_IsOtherGameInstalled + 1));
    EXPECT_EQ(1, mLog->find(Shell::MID_IsOtherGameInstalled + 1)->properties["installed"].asInt());

    // The review page is on the web; the maker's page prefers an application,
    // whose address is refused, so nothing but web addresses is ever opened.
    EXPECT_TRUE(send(Shell::MID_OpenExternalPage, props({{"URLName", Ostra::Property(3)}})));
    Platform::LinkOpener::setInstalledSchemes({"social"});
    EXPECT_TRUE(send(Shell::MID_OpenExternalPage, props({{"URLName", Ostra::Property(0)}})));
    ASSERT_EQ(1u, Platform::LinkOpener::openedURLs().size());
    EXPECT_EQ(Shell::productInfo().reviewPage, Platform::LinkOpener::openedURLs()[0]);

    // Without the network the store's page still opens, offline, over the
    // running frames; an interstitial needs the network and never comes.
    mController->viewDidAppear();
    EXPECT_TRUE(send(Shell::MID_ShowMoreGames));
    EXPECT_TRUE(mController->animating);
    EXPECT_TRUE(platform()->isShowingFullScreenPage());
    platform()->closeFullScreenPage();
    mController->drawFrame();
    EXPECT_FALSE(platform()->isShowingFullScreenPage());
    EXPECT_TRUE(send(Shell::MID_OpenReferralPage, props({{"URLName", Ostra::Property(0)}})));
    EXPECT_TRUE(platform()->isShowingFullScreenPage());
    platform()->closeFullScreenPage();
    mController->drawFrame();
    EXPECT_TRUE(send(Shell::MID_ShowInterstitial));
    mController->drawFrame();
    EXPECT_FALSE(platform()->isShowingFullScreenPage());
}

TEST_F(ServicesWiringTest, TheDevelopmentSourceIsOffByDefault)
{
    ::setenv("OSTRA_DEV_SOURCE_URL", "http://127.0.0.1:9/dev", 1);
    startUp();
    EXPECT_EQ(nullptr, mController->devSource);
    EXPECT_EQ(nullptr, mController->dropboxResource);
    EXPECT_TRUE(send(Shell::MID_IsDevelopmentSourceLoggedIn));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_IsDevelopmentSourceLoggedIn + 1));
    EXPECT_EQ(0, mLog->find(Shell::MID_IsDevelopmentSourceLoggedIn + 1)->properties["loggedIn"].asInt());
}

TEST_F(ServicesWiringTest, TheDevelopmentSourceServesReadsAheadOfTheBundleUntilLoggedOut)
{
    ShellTest::LocalHttpServer server;
    server.route("/dev/metadata", 200, "{\"path\": \"/com.tarrowlite\", \"is_dir\": true, \"contents\": []}");
    server.route("/dev/download", 200, "<from-the-cloud/>");
    ::setenv("OSTRA_DEV_SOURCE_URL", server.url("/dev").c_str(), 1);
    std::string const cache = mDir.path() + "/DevCache";
    fs::create_directories(cache);
    ::setenv("OSTRA_DEV_SOURCE_CACHE", cache.c_str(), 1);
    mOptions.enableDevelopmentSource = true;
    startUp();
    ASSERT_NE(nullptr, mController->devSource);
    ASSERT_EQ(DropboxFileHandler::getInstancePtr(), mController->dropboxResource);
    // The link ends the source's start: the frames may run before the view is shown.
    EXPECT_TRUE(mController->dropboxInitComplete);
    // An address the social network does not take is the source's to answer;
    // it takes none (it links with a token, not through an address).
    EXPECT_FALSE(mApplication->handleOpenURL("db-tarrow://1/connect"));
    EXPECT_TRUE(mController->animating);

    EXPECT_TRUE(send(Shell::MID_IsDevelopmentSourceLoggedIn));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_IsDevelopmentSourceLoggedIn + 1));
    EXPECT_EQ(1, mLog->find(Shell::MID_IsDevelopmentSourceLoggedIn + 1)->properties["loggedIn"].asInt());

    ReadResult result;
    Ostra::FileManager::getInstancePtr()->readFile("/Tarrow/Data/devOnly.xml",
                                                   Ostra::makeCallback(&result, &ReadResult::arrived),
                                                   Ostra::PropertyList());
    // The answer comes from the server's thread; frames pump it in.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!result.done && std::chrono::steady_clock::now() < deadline) {
        mController->drawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(result.done);
    EXPECT_EQ("DROPBOX", result.handler);
    EXPECT_EQ("<from-the-cloud/>", result.bytes);

    // Logging out takes the source away; reads go to the bundle again.
    EXPECT_TRUE(send(Shell::MID_LogOutDevelopmentSource));
    EXPECT_EQ(nullptr, mController->dropboxResource);
    EXPECT_FALSE(mController->devSource->isLoggedIn());
}


// The game as the player sees it: counts its updates and the touches it gets.
class CountingScreen : public Ostra::GameScreen {
public:
    CountingScreen() : Ostra::GameScreen(4242) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override { ++updates; }
    void draw(int) override {}
    void touchDown(int fingerID, Ostra::Vector2) override { touches.push_back("down " + std::to_string(fingerID)); }
    void touchUp(int fingerID, Ostra::Vector2) override { touches.push_back("up " + std::to_string(fingerID)); }

    int updates = 0;
    std::vector<std::string> touches;
};

TEST_F(ServicesWiringTest, APageOverTheGameKeepsTheFramesGoingAndItsCloseButtonResumesTheGame)
{
    // The network is allowed, but every service it would reach is a closed local port.
    ::setenv("OSTRA_ANALYTICS_URL", "https://127.0.0.1:9", 1);
    ::setenv("OSTRA_BACKEND_APP_HOST", "https://127.0.0.1:9", 1);
    JXOBackendSettings::resetFromEnvironment();
    ReferralStoreSettings::shared().networkContentHost = "127.0.0.1:9";
    ReferralStoreSettings::shared().configurationHost = "127.0.0.1:9";
    PromotionSettings::shared().promotionHost = "127.0.0.1:9";
    mOptions.allowBackendNetwork = true;
    startUp();
    ::unsetenv("OSTRA_ANALYTICS_URL");
    ::unsetenv("OSTRA_BACKEND_APP_HOST");
    auto* game = new CountingScreen();
    Ostra::ScreenManager::mScreenStack.push_back(game);  // the stack owns it
    mController->viewDidAppear();
    ASSERT_TRUE(mController->animating);

    auto touch = [this](Shell::TouchPhase phase, int finger, float x, float y) {
        mController->handleTouches(phase, {Shell::TouchPoint{finger, Ostra::Vector2(x, y), Ostra::Vector2(x, y)}});
    };
    // A finger already on the game when the page comes up.
    touch(Shell::TouchPhase::Began, 1, 100.0f, 300.0f);
    mController->drawFrame();
    int const before = game->updates;
    ASSERT_GT(before, 0);

    EXPECT_TRUE(send(Shell::MID_ShowMoreGames));
    ASSERT_TRUE(platform()->isShowingFullScreenPage());
    EXPECT_FALSE(platform()->fullScreenPageTitle().empty());
    for (int i = 0; i < 5; ++i) {
        mController->drawFrame();
    }
    // The loop runs and the page stays up, while the game stands still.
    EXPECT_TRUE(mController->animating);
    EXPECT_TRUE(platform()->isShowingFullScreenPage());
    EXPECT_EQ(before, game->updates);

    // The page takes the touches: a tap off the button closes nothing, and
    // the earlier finger still ends on the game.
    Shell::PanelRect const close = Shell::PagePanel(320.0f, 480.0f).closeButton();
    float const cx = close.x + close.width / 2.0f, cy = close.y + close.height / 2.0f;
    touch(Shell::TouchPhase::Ended, 1, 100.0f, 300.0f);
    touch(Shell::TouchPhase::Began, 2, 160.0f, 240.0f);
    touch(Shell::TouchPhase::Ended, 2, cx, cy);
    touch(Shell::TouchPhase::Began, 3, cx, cy);
    touch(Shell::TouchPhase::Ended, 3, 160.0f, 240.0f);  // slid off the button
    mController->drawFrame();
    EXPECT_TRUE(platform()->isShowingFullScreenPage());
    EXPECT_EQ((std::vector<std::string>{"down 1", "up 1"}), game->touches);

    // A tap on the close button: the page goes and the game runs on.
    touch(Shell::TouchPhase::Began, 4, cx, cy);
    touch(Shell::TouchPhase::Ended, 4, cx, cy);
    mController->drawFrame();
    EXPECT_FALSE(platform()->isShowingFullScreenPage());
    mController->drawFrame();
    EXPECT_GT(game->updates, before);
    EXPECT_TRUE(mController->animating);
    touch(Shell::TouchPhase::Began, 5, 160.0f, 240.0f);
    EXPECT_EQ("down 5", game->touches.back());
    touch(Shell::TouchPhase::Ended, 5, 160.0f, 240.0f);

    // The back key closes a page too, and is not left for the game.
    EXPECT_TRUE(send(Shell::MID_ShowMoreGames));
    ASSERT_TRUE(platform()->isShowingFullScreenPage());
    Ostra::ScreenManager::mBackKeyPressed = true;
    mController->drawFrame();
    mController->drawFrame();
    EXPECT_FALSE(platform()->isShowingFullScreenPage());
    EXPECT_FALSE(Ostra::ScreenManager::mBackKeyPressed);
}

TEST_F(ServicesWiringTest, AKeptSponsorPictureCoversTheGameForItsFirstFiveSecondsOnly)
{
    // Every service the launch reaches is a closed local port; the promotion pair is set.
    ::setenv("OSTRA_ANALYTICS_URL", "https://127.0.0.1:9", 1);
    ::setenv("OSTRA_BACKEND_APP_HOST", "https://127.0.0.1:9", 1);
    ::setenv("TARROW_PROMOTION_KEY", "key", 1);
    ::setenv("TARROW_PROMOTION_SECRET", "secret", 1);
    JXOBackendSettings::resetFromEnvironment();
    PromotionSettings::shared().promotionHost = "127.0.0.1:9";
    std::vector<unsigned char> cyan(8 * 8 * 4);
    for (std::size_t i = 0; i < cyan.size(); i += 4) {
        cyan[i] = 40, cyan[i + 1] = 190, cyan[i + 2] = 210, cyan[i + 3] = 255;
    }
    fs::create_directories(mLibrary + "/Caches");
    ASSERT_NE(0, stbi_write_png((mLibrary + "/Caches/jxosponsorimg.png").c_str(), 8, 8, 4, cyan.data(), 32));
    mOptions.allowBackendNetwork = true;
    startUp();
    for (char const* name : {"OSTRA_ANALYTICS_URL", "OSTRA_BACKEND_APP_HOST", "TARROW_PROMOTION_KEY",
                             "TARROW_PROMOTION_SECRET"}) {
        ::unsetenv(name);
    }
    auto* game = new CountingScreen();
    Ostra::ScreenManager::mScreenStack.push_back(game);  // the stack owns it
    mController->viewDidAppear();

    auto centre = [] {
        unsigned char pixel[4] = {0, 0, 0, 0};
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return std::vector<int>{pixel[0], pixel[1], pixel[2]};
    };
    mController->drawFrame();
    int const before = game->updates;
    EXPECT_EQ((std::vector<int>{40, 190, 210}), centre());
    // Each frame of this test's clock is 16 ms: the splash ends after about 313.
    for (int i = 0; i < 300; ++i) {
        mController->drawFrame();
    }
    EXPECT_EQ((std::vector<int>{40, 190, 210}), centre());
    EXPECT_GT(game->updates, before) << "the game runs beneath the splash";
    for (int i = 0; i < 20; ++i) {
        mController->drawFrame();
    }
    EXPECT_NE((std::vector<int>{40, 190, 210}), centre());
    EXPECT_TRUE(platform()->sponsorSplashImage().empty());
}

}  // namespace
