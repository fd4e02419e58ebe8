// Downloadable content and reachability through the shell: start-up makes the
// catalogue clients, the bridge's requests reach them, downloads come from an
// HTTP server inside the test (127.0.0.1 only) and their notices reach the
// glue through the main-thread queue.
#include "DownloadGlue.h"
#include "FakeShellServices.h"
#include "LocalHttpServer.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PlatformServices.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"

#include "services/AssetDownload.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/AchievementService.h"
#include "Platform/DeviceInfo.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Shell::DownloadGlue;
using Shell::TarrowGameViewController;
using ShellTest::MessageLog;

namespace {

std::string listElement(std::string const& name, std::string const& file, std::size_t size)
{
    return "{\"asset\":\"" + name + "\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\",\"assetType\":\"dlc\","
           "\"deviceModel\":\"iphone\",\"fileName\":\"" + file + "\",\"fileSize\":" + std::to_string(size) +
           ",\"fileSizeUncompressed\":" + std::to_string(size) + ",\"language\":\"ge\",\"screenSize\":\"0320x0480\"}";
}

std::string listReply(std::string const& element)
{
    return "{\"result\":{\"data\":[" + element + "]}}";
}

// A zip holding `entries` (name -> bytes), as the service sends archives.
std::string zipOf(OstraTest::TempDir const& scratch, std::map<std::string, std::string> const& entries)
{
    std::string const path = scratch.path() + "/made.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_TRUE(zip != nullptr);
    for (auto const& entry : entries) {
        zip_fileinfo info = {};
        info.external_fa = static_cast<uLong>(S_IFREG | 0644) << 16;
        EXPECT_EQ(ZIP_OK, zipOpenNewFileInZip4(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                               Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0));
        EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(zip, entry.second.data(), unsigned(entry.second.size())));
        EXPECT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    EXPECT_EQ(ZIP_OK, zipClose(zip, nullptr));
    std::string const bytes = OstraTest::readWholeFile(path);
    fs::remove(path);
    return bytes;
}

bool pumpUntil(std::function<bool()> const& condition)
{
    // Generous, only so that a broken build cannot hang.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        Services::MainThreadQueue::pump();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void resetEverything()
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
    Tarrow::NotificationSingleton::resetForTests();
    Platform::AchievementService::resetForTests();
    Platform::DeviceInfo::reset();
    Services::MainThreadQueue::resetForTests();
    Services::NotificationCenter::resetForTests();
    EasyReachability::sharedReachability()->resetForTests();
    JXOReachability::sharedReachability()->resetForTests();
}

class AssetServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        resetEverything();
        EasyURLCopy::sharedCopier();
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);

        mLibrary = mDir.path() + "/Library";
        mValt = mLibrary + "/VALT";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        mOptions.assetServiceURL = mServer.url("/valt/api/");
        mOptions.makerWebHost = mServer.hostAndPort();
        mOptions.reachabilityHost = mServer.hostAndPort();

        mPack = zipOf(mScratch, {{"Content/Script/extra.txt", "KEY\tvalue\n"}});
        mServer.route("/valt/api//listassets/tarrowhunt-free",
                      {200, listReply(listElement("Pack", "Pack.zip", mPack.size()))});
        mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {200, mPack});
        // The demo content counts only as an archive holding its database.
        mDemo = zipOf(mScratch, {{"Content/Data/deruz-ezuv.db", std::string("SQLite format 3\0", 16) +
                                                                    std::string(3000, 'd')}});
        mServer.route("/valt/api//listassets/zkt-deruz-ezuv",
                      {200, listReply(listElement("Deruz-Ezuv-Content", "DemoContent.zip", mDemo.size()))});
        mServer.route("/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content", {200, mDemo});

        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->viewWillAppear();
        mLog.reset(new MessageLog());
        mNoticeToken = Services::NotificationCenter::addObserver("", [this](Services::Notification const& n) {
            if (n.name.compare(0, 8, "Download") == 0) {
                mNotices.push_back(n.name);
            }
        });
    }

    void TearDown() override
    {
        Services::NotificationCenter::removeObserver(mNoticeToken);
        mLog.reset();
        mController.reset();
        Services::MainThreadQueue::pump();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    DownloadGlue& glue() { return *mController->downloads; }

    void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = properties;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }

    static int64_t playerEvent(char const* name)
    {
        Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::EventValue,
                                     Tarrow::DB::PlayerData::TABLE, "EventName = ?", "", Ostra::SqlArgs{name});
        return rows.next() ? rows.getLongAtIndex(0) : -1;
    }
    static void setPlayerEvent(char const* name, int64_t value)
    {
        ASSERT_TRUE(Ostra::DatabaseManager::updateEntry(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::TABLE,
                                                        "EventValue = ?", "EventName = ?",
                                                        Ostra::SqlArgs{static_cast<long long>(value), name}));
    }

    // Reachability reports Wi-Fi, as the listener announces a change.
    void reportWiFi()
    {
        Services::Notification change;
        change.name = JXOReachabilityChangedNotification;
        change.userInfo.setValueForKey("status", Ostra::Property(2));
        Services::NotificationCenter::post(change);
    }

    // A catalogue check that is due, then the catalogue and the end of its one download.
    void checkCatalogueAndWait()
    {
        setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
        reportWiFi();
        send(Shell::MID_CheckCatalogue);
        ASSERT_TRUE(pumpUntil([this]() {
            return mController->successfullyQueriedValt && mController->currentDownloadCount == 0 &&
                   !mNotices.empty() && mNotices.back() != DownloadStartedNotification &&
                   mNotices.back() != DownloadProgressUpdateNotification;
        }));
    }

    OstraTest::TempDir mDir;
    OstraTest::TempDir mScratch;
    ShellTest::LocalHttpServer mServer;
    std::string mLibrary;
    std::string mValt;
    std::string mPack;
    std::string mDemo;
    Shell::StartupOptions mOptions;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<MessageLog> mLog;
    std::vector<std::string> mNotices;
    int mNoticeToken = 0;
    int mSeverity = 0;
};

TEST_F(AssetServicesTest, StartUpMakesTheThreeCatalogueClientsOverVALT)
{
    ASSERT_TRUE(mController->downloads);
    auto* platform = dynamic_cast<Shell::PlatformServices*>(mController->services().get());
    ASSERT_TRUE(platform);
    EXPECT_EQ(&glue(), platform->downloadGlue());

    JXOAssetManager* general = glue().assetManager();
    EXPECT_EQ("tarrowhunt-free", general->appName());
    EXPECT_EQ(mValt, general->docsDirectory());
    EXPECT_EQ(mServer.url("/valt/api/"), general->serverURLPreamble());
    EXPECT_EQ(1, general->maxParallelDownloads());
    ASSERT_TRUE(glue().voiceOverAssetManager());
    EXPECT_EQ("tarrowhunt-vo", glue().voiceOverAssetManager()->appName());
    EXPECT_EQ(mValt + "/Localized_VO", glue().voiceOverAssetManager()->docsDirectory());
    EXPECT_EQ(0, glue().voiceOverAssetManager()->networkReachabilityMode());
    ASSERT_TRUE(glue().deruzEzuvAssetManager());
    EXPECT_EQ("zkt-deruz-ezuv", glue().deruzEzuvAssetManager()->appName());
    EXPECT_EQ(mValt, glue().deruzEzuvAssetManager()->docsDirectory());
    EXPECT_EQ(mValt + "/localValtCatalog.plist", mController->localCatalogSavePath);
    EXPECT_EQ(mServer.hostAndPort(), JXONetworkReachability::makerWebHost());
    EXPECT_EQ(mServer.hostAndPort(), JXOReachability::sharedReachability()->hostName());
    EXPECT_TRUE(JXOReachability::sharedReachability()->networkStatusNotificationsEnabled());
    EXPECT_TRUE(mServer.paths().empty()) << "start-up sends no request";
}

TEST_F(AssetServicesTest, ReachabilityIsAnsweredAndItsFirstWiFiReportSendsAWaitingRequest)
{
    Ostra::PropertyList question;
    question.setValueForKey("userData", Ostra::Property("mine"));
    send(Shell::MID_GetReachability, question);
    MessageLog::Entry const* answer = mLog->find(Shell::MID_GetReachability + 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(1, answer->properties.intForKey("IsConnected"));
    EXPECT_EQ(1, answer->properties.intForKey("IsConnectedToWifi"));
    EXPECT_EQ("mine", answer->properties.stringForKey("userData"));

    // Due, but reachability has not reported yet: the request waits for it.
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
    send(Shell::MID_CheckCatalogue);
    EXPECT_TRUE(mController->shouldRequestVALTCatalog);
    EXPECT_FALSE(mController->initialReachabilityChecked);
    reportWiFi();
    EXPECT_TRUE(mController->initialReachabilityChecked);
    EXPECT_FALSE(mController->shouldRequestVALTCatalog);
    ASSERT_TRUE(pumpUntil([this]() { return mController->successfullyQueriedValt; }));
}

TEST_F(AssetServicesTest, TheCatalogueDownloadsNewAssetsIntoVALTAndSavesTheCatalogue)
{
    checkCatalogueAndWait();

    ASSERT_GE(mNotices.size(), 2u);
    EXPECT_EQ(DownloadStartedNotification, mNotices.front());
    EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
    EXPECT_EQ("KEY\tvalue\n", OstraTest::readWholeFile(mValt + "/Content/Script/extra.txt"));
    EXPECT_EQ(0, mController->numDownloads);
    EXPECT_EQ(0, mController->currentDownloadCount);
    EXPECT_EQ(0, playerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted));
    EXPECT_GT(playerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck), int64_t(std::time(nullptr)) + 86000);

    JXOAssetPtr const pack = glue().assetManager()->assetNamed("Pack");
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->isInstalled);
    // The saved catalogue knows the installed pack on the next start.
    ASSERT_TRUE(fs::exists(mController->localCatalogSavePath));
    JXOAssetManager restored(mScratch.path(), "tarrowhunt-free", "ge", "HQ", "1.0", "iphone", "0320x0480");
    ASSERT_TRUE(restored.restoreLocalAssetCatalogStateFromFileAtPath(mController->localCatalogSavePath, nullptr));
    ASSERT_TRUE(restored.assetNamed("Pack"));
    EXPECT_TRUE(restored.assetNamed("Pack")->isInstalled);

    // Installed and not older: the next catalogue queues nothing.
    mController->successfullyQueriedValt = false;
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([this]() { return mController->successfullyQueriedValt; }));
    EXPECT_EQ(0, glue().assetManager()->pendingDownloads());
    std::vector<std::string> const paths = mServer.paths();
    int downloads = 0;
    for (std::string const& path : paths) {
        downloads += path.find("downloadasset") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, downloads);
}

TEST_F(AssetServicesTest, AFailedDownloadLeavesNoFileAndMakesTheNextCheckDue)
{
    mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {500, "broken"});
    checkCatalogueAndWait();

    EXPECT_EQ(DownloadFailedNotification, mNotices.back());
    EXPECT_FALSE(fs::exists(mValt + "/Pack.zip"));
    EXPECT_FALSE(fs::exists(mValt + "/Content/Script/extra.txt"));
    // Only a success lowers numDownloads; a download refused before it
    // started never raised the counters, and they never go below 0.
    int const started = int(std::count(mNotices.begin(), mNotices.end(), DownloadStartedNotification));
    EXPECT_EQ(started, mController->numDownloads);
    EXPECT_EQ(0, mController->currentDownloadCount);
    EXPECT_EQ(1, playerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted));
    EXPECT_EQ(0, playerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck));
    EXPECT_FALSE(glue().assetManager()->assetNamed("Pack")->isInstalled);
}

TEST_F(AssetServicesTest, DemoContentIsDownloadedReportedAndKeptUnderItsFinalName)
{
    send(Shell::MID_IsDemoContentDownloaded);
    ASSERT_TRUE(mLog->find(Shell::MID_IsDemoContentDownloaded + 1));
    EXPECT_EQ(0, mLog->find(Shell::MID_IsDemoContentDownloaded + 1)->properties.intForKey("exists", -1));

    // Nothing is asked before reachability has reported a connection.
    Ostra::PropertyList asset;
    asset.setValueForKey("AssetName", Ostra::Property("Deruz-Ezuv-Content"));
    send(Shell::MID_DownloadDemoAsset, asset);
    Services::MainThreadQueue::pump();
    EXPECT_TRUE(mServer.paths().empty());
    // ... and the game hears at once that this request failed, rather than waiting.
    EXPECT_TRUE(mLog->find(51));
    mLog->entries.clear();

    reportWiFi();
    send(Shell::MID_DownloadDemoAsset, asset);
    ASSERT_TRUE(pumpUntil([this]() { return mLog->find(52) != nullptr; }));
    EXPECT_TRUE(glue().isDemoContentDownloaded());
    EXPECT_FALSE(mLog->find(51));
    EXPECT_EQ(mDemo, OstraTest::readWholeFile(mValt + "/DeruzEzuvContent-Final.zip"));
    EXPECT_FALSE(fs::exists(mValt + "/DemoContent.zip"));
    EXPECT_EQ(0, glue().demoBytesForDownload());
    EXPECT_EQ(0, mController->numDownloads) << "demo downloads are not general downloads";
    MessageLog::Entry const* progress = mLog->find(49);
    if (progress) {
        EXPECT_GE(progress->properties.floatForKey("downloadProgress"), 0.0f);
        EXPECT_LE(progress->properties.floatForKey("downloadProgress"), 1.0f);
    }

    mLog->entries.clear();
    send(Shell::MID_IsDemoContentDownloaded);
    ASSERT_TRUE(mLog->find(Shell::MID_IsDemoContentDownloaded + 1));
    EXPECT_EQ(1, mLog->find(Shell::MID_IsDemoContentDownloaded + 1)->properties.intForKey("exists"));

    // Stopping with nothing running keeps the finished content.
    send(Shell::MID_StopDemoDownloads);
    Services::MainThreadQueue::pump();
    EXPECT_TRUE(glue().isDemoContentDownloaded());
}

TEST_F(AssetServicesTest, AFailedDemoDownloadIsReportedToTheGame)
{
    mServer.route("/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content", {404, "gone"});
    reportWiFi();
    Ostra::PropertyList asset;
    asset.setValueForKey("AssetName", Ostra::Property("Deruz-Ezuv-Content"));
    send(Shell::MID_DownloadDemoAsset, asset);
    ASSERT_TRUE(pumpUntil([this]() { return mLog->find(51) != nullptr; }));
    EXPECT_FALSE(glue().isDemoContentDownloaded());
    EXPECT_FALSE(fs::exists(mValt + "/DemoContent.zip"));
    EXPECT_EQ(0, mController->currentDownloadCount);
}

}  // namespace
