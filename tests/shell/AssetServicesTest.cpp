// Downloadable content and reachability through the shell: start-up makes the
// catalogue clients, the bridge's requests reach them, downloads come from an
// HTTP server inside the test (127.0.0.1 only) and their notices reach the
// glue through the main-thread queue.
#include "DownloadGlue.h"
#include "FakeShellServices.h"
#include "GameAppDelegate.h"
#include "LocalHttpServer.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PlatformServices.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"

#include "services/AssetDownload.h"
#include "services/Digest.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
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

#include "LogCapture.h"
#include "TestSupport.h"
#include "ZipFixtures.h"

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
#include <fstream>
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

// The listing of `served`, the bytes the server hands out for the asset;
// `digest` stands in for its SHA-256 when given ("" lists none).
std::string listElement(std::string const& name, std::string const& file, std::string const& served,
                        std::string const& version = "1.0", char const* digest = nullptr)
{
    std::string const sha = digest ? digest : Services::sha256Hex(served.data(), served.size());
    std::string const size = std::to_string(served.size());
    return "{\"asset\":\"" + name + "\",\"assetVersion\":\"" + version +
           "\",\"assetQuality\":\"HQ\",\"assetType\":\"dlc\","
           "\"deviceModel\":\"iphone\",\"fileName\":\"" + file + "\",\"fileSize\":" + size +
           ",\"fileSizeUncompressed\":" + size + ",\"language\":\"ge\",\"screenSize\":\"0320x0480\"" +
           (sha.empty() ? std::string() : ",\"sha256\":\"" + sha + "\"") + "}";
}

std::string listReply(std::string const& element)
{
    return "{\"result\":{\"data\":[" + element + "]}}";
}


// A zip holding `entries` (name -> bytes), as the service sends archives.
std::string zipOf(OstraTest::TempDir const& scratch, std::map<std::string, std::string> const& entries)
{
    return zipBytesOf(scratch.path(), entries);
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
                      {200, listReply(listElement("Pack", "Pack.zip", mPack))});
        mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {200, mPack});
        // The demo content counts only as an archive holding its database.
        mDemo = zipOf(mScratch, {{"Content/Data/deruz-ezuv.db", std::string("SQLite format 3\0", 16) +
                                                                    std::string(3000, 'd')}});
        mServer.route("/valt/api//listassets/zkt-deruz-ezuv",
                      {200, listReply(listElement("Deruz-Ezuv-Content", "DemoContent.zip", mDemo))});
        mServer.route("/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content", {200, mDemo});

        startProgram();
    }

    void startProgram()
    {
        EasyURLCopy::sharedCopier();
        std::shared_ptr<ReachabilityProbe> const probe =
            mProbe ? mProbe : std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->viewWillAppear();
        mLog.reset(new MessageLog());
        mNoticeToken = Services::NotificationCenter::addObserver("", [this](Services::Notification const& n) {
            if (n.name.compare(0, 8, "Download") == 0) {
                mNotices.push_back(n.name);
            }
        });
    }

    // Ends the run as a quit does (its handlers hear no end of a download
    // under way, as after a kill) and starts the program again over the same
    // folders, after `leave` has put there what a kill would have left.
    void restart(std::function<void()> const& leave = std::function<void()>())
    {
        Services::NotificationCenter::removeObserver(mNoticeToken);
        mLog.reset();
        mController.reset();
        Services::MainThreadQueue::pump();
        resetEverything();
        if (leave) {
            leave();
        }
        mNotices.clear();
        startProgram();
    }

    Shell::PlatformServices& platform() { return dynamic_cast<Shell::PlatformServices&>(*mController->services()); }

    int requestsFor(std::string const& part) const
    {
        std::vector<std::string> const paths = mServer.paths();
        return int(std::count_if(paths.begin(), paths.end(),
                                 [&part](std::string const& path) { return path.find(part) != std::string::npos; }));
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
    std::shared_ptr<ReachabilityProbe> mProbe;  // the next start's; null: every host over Wi-Fi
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

// On a network that never changes, the only report is the watched host's
// first answer: a catalogue check that came before it is served by it, not
// left waiting for a change that never comes.
TEST_F(AssetServicesTest, ASteadyNetworksFirstReportSendsACheckThatCameBeforeIt)
{
    ASSERT_FALSE(mController->initialReachabilityChecked) << "the first answer is announced on the main thread";
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
    send(Shell::MID_CheckCatalogue);
    EXPECT_TRUE(mController->shouldRequestVALTCatalog);
    ASSERT_TRUE(pumpUntil([this]() { return mController->successfullyQueriedValt; }));
    EXPECT_TRUE(mController->initialReachabilityChecked);
    EXPECT_EQ(1, requestsFor("/listassets/tarrowhunt-free"));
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

// Two general downloads under way at once, the first to end failing: the busy
// indicator stays up for the other and goes off only when both have ended, and
// the other's success neither clears the interruption nor puts the due check
// off. (The program runs one at a time; the counters must not rely on that.)
TEST_F(AssetServicesTest, TwoDownloadsOneFailingKeepTheBusyIndicatorUntilBothEndAndStayInterrupted)
{
    namespace PlayerData = Tarrow::DB::PlayerData;
    std::string const other = zipOf(mScratch, {{"Content/Script/other.txt", "OTHER\n"}});
    std::string const otherDigest(64, '0');
    mServer.route("/valt/api//listassets/tarrowhunt-free",
                  {200, listReply(listElement("Pack", "Pack.zip", mPack) + "," +
                                  listElement("Other", "Other.zip", other, "1.0", otherDigest.c_str()))});
    for (auto const& served : {std::make_pair(std::string("Pack"), mPack), std::make_pair(std::string("Other"), other)}) {
        ShellTest::LocalHttpServer::Answer held(200, served.second);
        held.holdAfter = 16;
        mServer.route("/valt/api//downloadasset/tarrowhunt-free/" + served.first, held);
    }
    glue().assetManager()->setMaxConcurrentDownloads(2);
    setPlayerEvent(PlayerData::DateOfNextVALTCheck, 0);
    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([this]() { return mController->currentDownloadCount == 2; }));
    Tarrow::NotificationSingleton const* notices = Tarrow::NotificationSingleton::getInstancePtr();
    EXPECT_EQ(2, mController->numDownloads);
    EXPECT_TRUE(notices->mShowBusy);

    // Other's bytes are not the ones its digest vouches for.
    mServer.release("/valt/api//downloadasset/tarrowhunt-free/Other");
    ASSERT_TRUE(pumpUntil([this]() {
        return std::count(mNotices.begin(), mNotices.end(), DownloadFailedNotification) == 1;
    }));
    EXPECT_EQ(1, mController->currentDownloadCount);
    EXPECT_TRUE(notices->mShowBusy) << "Pack is still on its way";
    EXPECT_EQ(1, playerEvent(PlayerData::VALTDownloadWasInterrupted));
    EXPECT_EQ(0, playerEvent(PlayerData::DateOfNextVALTCheck));
    EXPECT_FALSE(fs::exists(mValt + "/Other.zip"));

    mServer.release("/valt/api//downloadasset/tarrowhunt-free/Pack");
    ASSERT_TRUE(pumpUntil([this]() { return mNotices.back() == DownloadSucceededNotification; }));
    EXPECT_EQ(0, mController->currentDownloadCount);
    EXPECT_FALSE(notices->mShowBusy);
    EXPECT_EQ(0.0f, notices->mBusyTimer);
    EXPECT_EQ(1, mController->numDownloads) << "only a success lowers it";
    EXPECT_EQ(1, playerEvent(PlayerData::VALTDownloadWasInterrupted));
    EXPECT_EQ(0, playerEvent(PlayerData::DateOfNextVALTCheck));
    EXPECT_EQ("KEY\tvalue\n", OstraTest::readWholeFile(mValt + "/Content/Script/extra.txt"));
    EXPECT_FALSE(fs::exists(mValt + "/Content/Script/other.txt"));
    EXPECT_TRUE(glue().assetManager()->assetNamed("Pack")->isInstalled);
    EXPECT_FALSE(glue().assetManager()->assetNamed("Other")->isInstalled);
}

// A general download cancelled through the client while its bytes arrive: the
// file at its name goes, the run counts as interrupted, and the check date the
// catalogue set stands. Its progress notices, even one at 100 %, change
// nothing on the way.
TEST_F(AssetServicesTest, ACancelledDownloadIsInterruptedButKeepsTheCheckDateAndItsProgressChangesNothing)
{
    namespace PlayerData = Tarrow::DB::PlayerData;
    ShellTest::LocalHttpServer::Answer held(200, mPack);
    held.holdAfter = long(mPack.size() / 2);
    mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", held);
    std::vector<Services::Notification> progress;
    int const progressToken = Services::NotificationCenter::addObserver(
        DownloadProgressUpdateNotification,
        [&progress](Services::Notification const& notice) { progress.push_back(notice); });
    setPlayerEvent(PlayerData::DateOfNextVALTCheck, 0);
    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([&]() { return mController->currentDownloadCount == 1 && !progress.empty(); }));
    Services::NotificationCenter::removeObserver(progressToken);

    Tarrow::NotificationSingleton* notices = Tarrow::NotificationSingleton::getInstancePtr();
    int64_t const checkDate = playerEvent(PlayerData::DateOfNextVALTCheck);
    EXPECT_GT(checkDate, int64_t(std::time(nullptr)) + 86000);
    EXPECT_EQ(1, playerEvent(PlayerData::VALTDownloadWasInterrupted)) << "queued downloads count as interrupted";
    notices->mBusyTimer = 0.5f;  // a frame has passed since the indicator went up

    for (char const* percent : {"0.5", "1.0"}) {
        SCOPED_TRACE(percent);
        Services::Notification notice = progress.back();
        notice.userInfo.setValueForKey(kDownloadPercentKey, Ostra::Property(percent));
        Services::NotificationCenter::post(notice);
        EXPECT_EQ(1, mController->numDownloads);
        EXPECT_EQ(1, mController->currentDownloadCount);
        EXPECT_TRUE(notices->mShowBusy);
        EXPECT_EQ(0.5f, notices->mBusyTimer);
        EXPECT_EQ(1, playerEvent(PlayerData::VALTDownloadWasInterrupted));
        EXPECT_EQ(checkDate, playerEvent(PlayerData::DateOfNextVALTCheck));
        EXPECT_FALSE(glue().assetManager()->assetNamed("Pack")->isInstalled);
    }

    // What an earlier transfer of the archive left under its name; and the
    // row the queuing set, cleared so that the cancellation's own mark shows.
    mDir.write("Library/VALT/Pack.zip", "left");
    setPlayerEvent(PlayerData::VALTDownloadWasInterrupted, 0);
    bool cancelled = false;
    std::string const log = OstraTest::captureLog(
        [&]() {
            glue().assetManager()->stopAllDownloads();
            cancelled = pumpUntil([this]() { return mNotices.back() == DownloadCancelledNotification; });
        },
        Ostra::Logger::SV_INFO);
    mServer.release("/valt/api//downloadasset/tarrowhunt-free/Pack");
    ASSERT_TRUE(cancelled);
    EXPECT_NE(log.find("Download cancelled for: Pack"), std::string::npos) << log;
    EXPECT_NE(log.find("Deleted corrupted file " + mValt + "/Pack.zip"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error downloading asset"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(mValt + "/Pack.zip"));
    EXPECT_FALSE(fs::exists(mValt + "/Content/Script/extra.txt"));
    EXPECT_EQ(0, mController->currentDownloadCount);
    EXPECT_EQ(1, mController->numDownloads) << "only a success lowers it";
    EXPECT_FALSE(notices->mShowBusy);
    EXPECT_EQ(0.0f, notices->mBusyTimer);
    EXPECT_EQ(1, playerEvent(PlayerData::VALTDownloadWasInterrupted));
    EXPECT_EQ(checkDate, playerEvent(PlayerData::DateOfNextVALTCheck)) << "a cancellation keeps the check date";
    EXPECT_FALSE(glue().assetManager()->assetNamed("Pack")->isInstalled);
}

// Every host answers with the same flags, without a packet sent.
struct FixedProbe : ReachabilityProbe {
    explicit FixedProbe(uint32_t flags_) : flags(flags_) {}
    bool flagsFor(std::string const&, uint32_t& out) override
    {
        out = flags;
        return true;
    }
    uint32_t flags;
};

// The catalogue goes over Wi-Fi only: with no connection the check waits for
// a report that never comes, and over a mobile network the request itself
// holds back, though the check is due.
TEST_F(AssetServicesTest, TheCatalogueIsAskedOnlyOverWiFi)
{
    struct Case {
        char const* label;
        uint32_t flags;
        bool reported;  // reachability's first report counts
    } const cases[] = {
        {"no connection", 0, false},
        {"mobile network", kReachabilityFlagReachable | kReachabilityFlagTransientConnection, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        mProbe = std::make_shared<FixedProbe>(c.flags);
        restart();
        setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
        reportWiFi();
        EXPECT_EQ(c.reported, mController->initialReachabilityChecked);
        send(Shell::MID_CheckCatalogue);
        for (int i = 0; i < 5; ++i) {
            Services::MainThreadQueue::pump();
        }
        EXPECT_EQ(!c.reported, mController->shouldRequestVALTCatalog);
        EXPECT_EQ(nullptr, glue().assetManager()->listDelegate()) << "no list request was made";
        EXPECT_FALSE(mController->successfullyQueriedValt);
        EXPECT_EQ(0, requestsFor("/listassets/"));
    }
}

// A progress notice of a voice pack that arrives while the pack's size is not
// known (0) first looks the size up again, so the bar shows the share of the
// whole pack; the pack stopped on its way is told as failed.
TEST_F(AssetServicesTest, AVoiceProgressWithoutAKnownSizeReadsItAgainAndAStoppedPackIsToldAsFailed)
{
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_GERMAN;
    std::string const name =
        std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
    std::string const zip = zipOf(mScratch, {{"Content/Localized/line.wav", std::string(4000, 'v')}});
    ShellTest::LocalHttpServer::Answer held(200, zip);
    held.holdAfter = 16;
    mServer.route("/valt/api//downloadasset/tarrowhunt-vo/" + name, held);
    mServer.route("/valt/api//listassets/tarrowhunt-vo", {200, listReply(listElement(name, name + ".zip", zip))});
    std::vector<Services::Notification> progress;
    int const progressToken = Services::NotificationCenter::addObserver(
        DownloadProgressUpdateNotification,
        [&progress](Services::Notification const& notice) { progress.push_back(notice); });
    reportWiFi();
    send(Shell::MID_StartVoiceDownload);
    ASSERT_TRUE(pumpUntil([&]() { return !progress.empty(); }));
    Services::NotificationCenter::removeObserver(progressToken);
    Shell::VoiceAssetManager* voice = glue().voiceAssetManager();
    ASSERT_EQ(int(zip.size()), voice->numBytesForDownload());

    // Name and size forgotten, as an answer that finds the pack installed leaves them.
    voice->setCurrentAssetName("");
    voice->finishDownload();
    Services::Notification notice = progress.back();
    notice.userInfo.setValueForKey(kDownloadPercentKey, Ostra::Property("0.5"));
    Services::NotificationCenter::post(notice);
    EXPECT_EQ(int(zip.size()), voice->numBytesForDownload());
    EXPECT_EQ(name, voice->currentAssetName());
    EXPECT_NEAR(0.5f, Tarrow::NotificationSingleton::getInstancePtr()->mVOProgress, 0.01f);

    // Stopped on its way: the player is told it failed, and no zip stays.
    EXPECT_TRUE(Tarrow::NotificationSingleton::getInstancePtr()->mVODownloadActive);
    voice->stopAllDownloads();
    bool const cancelled = pumpUntil([this]() { return mNotices.back() == DownloadCancelledNotification; });
    mServer.release("/valt/api//downloadasset/tarrowhunt-vo/");
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(Tarrow::NotificationSingleton::getInstancePtr()->mVODownloadActive);
    EXPECT_TRUE(Tarrow::NotificationSingleton::getInstancePtr()->mVOLabel->isVisible());
    EXPECT_FALSE(fs::exists(mValt + "/Localized_VO/" + name + ".zip"));
    EXPECT_FALSE(glue().voicePackInstalled(name));
}

// A voice pack asked for while the program was inactive waits in its held
// queue after the program is active again, until the next Wi-Fi report lets
// it go on.
TEST_F(AssetServicesTest, AVoicePackHeldWhileInactiveGoesOnAtTheNextWiFiReport)
{
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_GERMAN;
    std::string const name =
        std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
    std::string const zip = zipOf(mScratch, {{"Content/Localized/line.wav", name}});
    mServer.route("/valt/api//downloadasset/tarrowhunt-vo/" + name, {200, zip});
    mServer.route("/valt/api//listassets/tarrowhunt-vo", {200, listReply(listElement(name, name + ".zip", zip))});
    // Only this test's reports reach the glue: the listener's own is stopped
    // and a report it already sent is taken now, before anything is held.
    JXOReachability* reachability = JXOReachability::sharedReachability();
    reachability->setNetworkStatusNotificationsEnabled(false);
    reachability->stopListeningForReachabilityChanges();
    Services::MainThreadQueue::pump();
    reportWiFi();
    Shell::TarrowGameAppDelegate application(*mController);

    application.windowFocusLost();
    EXPECT_TRUE(mController->deviceWasLocked);
    send(Shell::MID_StartVoiceDownload);
    JXOAssetManager* voice = glue().voiceOverAssetManager();
    ASSERT_TRUE(pumpUntil([voice]() { return voice->pendingDownloads() == 1; }));
    application.windowFocusGained();
    for (int i = 0; i < 5; ++i) {
        Services::MainThreadQueue::pump();
    }
    EXPECT_TRUE(voice->isDownloadQueueSuspended());
    EXPECT_EQ(0, requestsFor("/downloadasset/tarrowhunt-vo/"));

    reportWiFi();
    EXPECT_FALSE(mController->deviceWasLocked);
    EXPECT_FALSE(voice->isDownloadQueueSuspended());
    ASSERT_TRUE(pumpUntil([this]() { return !mNotices.empty() && mNotices.back() == DownloadSucceededNotification; }));
    EXPECT_TRUE(glue().voicePackInstalled(name));
}

// A download still under way when the program ends (a quit, a kill) never
// reached a handler of its end: the next start asks the catalogue again at
// once, not a day later, and an archive that a kill left while it unpacked is
// gone before anything is asked.
TEST_F(AssetServicesTest, ADownloadCutShortIsAskedAgainAtTheNextStartAndItsArchiveRemoved)
{
    namespace PlayerData = Tarrow::DB::PlayerData;
    // Held in its queue, the download is under way when the run ends.
    glue().assetManager()->suspendDownloadQueue();
    setPlayerEvent(PlayerData::DateOfNextVALTCheck, 0);
    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([this]() { return mController->successfullyQueriedValt; }));
    ASSERT_EQ(1, glue().assetManager()->pendingDownloads());
    EXPECT_GT(playerEvent(PlayerData::DateOfNextVALTCheck), int64_t(std::time(nullptr)) + 86000);

    restart([this]() {
        // What a kill while the archive unpacked leaves: the archive and part of its content.
        mDir.write("Library/VALT/Pack.zip", mPack);
        mDir.write("Library/VALT/Content/Script/extra.txt", "KEY");
    });
    EXPECT_FALSE(fs::exists(mValt + "/Pack.zip")) << "removed at start";
    ASSERT_EQ(1, requestsFor("/listassets/tarrowhunt-free"));

    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([this]() {
        return mController->successfullyQueriedValt && mController->currentDownloadCount == 0 && !mNotices.empty() &&
               mNotices.back() == DownloadSucceededNotification;
    })) << "the cut download is asked again at the next start";
    EXPECT_EQ(2, requestsFor("/listassets/tarrowhunt-free"));
    EXPECT_EQ("KEY\tvalue\n", OstraTest::readWholeFile(mValt + "/Content/Script/extra.txt"));
    EXPECT_FALSE(fs::exists(mValt + "/Pack.zip"));
    EXPECT_TRUE(glue().assetManager()->assetNamed("Pack")->isInstalled);
    EXPECT_EQ(0, playerEvent(PlayerData::VALTDownloadWasInterrupted));

    // Installed: a later start has nothing left to ask for before the day is out.
    restart();
    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    Services::MainThreadQueue::pump();
    EXPECT_FALSE(mController->shouldRequestVALTCatalog);
    EXPECT_EQ(2, requestsFor("/listassets/tarrowhunt-free"));
}

// A catalogue asked for while its service was down is asked again while the
// program runs, on the frames' clock: 15 s after the failure, twice as long
// after each further failure in a row. The voice packs' catalogue is not: it
// is asked again when the game next asks for the pack.
TEST_F(AssetServicesTest, ACatalogueThatFailedIsAskedAgainOnceTheServiceAnswers)
{
    std::string const list = "/valt/api//listassets/tarrowhunt-free";
    mServer.route(list, {503, "down"});
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
    reportWiFi();
    send(Shell::MID_CheckCatalogue);
    ASSERT_TRUE(pumpUntil([this]() { return glue().catalogueRetryIn() > 0.0; }));
    EXPECT_EQ(15.0, glue().catalogueRetryIn());
    platform().update(10.0);
    Services::MainThreadQueue::pump();
    EXPECT_EQ(1, requestsFor("/listassets/tarrowhunt-free")) << "not before its time";
    platform().update(5.0);
    ASSERT_TRUE(pumpUntil([this]() {
        return requestsFor("/listassets/tarrowhunt-free") == 2 && glue().catalogueRetryIn() > 0.0;
    }));
    EXPECT_EQ(30.0, glue().catalogueRetryIn());

    mServer.route(list, {200, listReply(listElement("Pack", "Pack.zip", mPack))});
    platform().update(30.0);
    ASSERT_TRUE(pumpUntil([this]() {
        return mController->successfullyQueriedValt && !mNotices.empty() &&
               mNotices.back() == DownloadSucceededNotification;
    }));
    EXPECT_EQ("KEY\tvalue\n", OstraTest::readWholeFile(mValt + "/Content/Script/extra.txt"));
    EXPECT_EQ(0.0, glue().catalogueRetryIn());

    // The voice pack of the language, asked for while its service was down.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_GERMAN;
    std::string const name =
        std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
    std::string const zip = zipOf(mScratch, {{"Content/Localized/line.wav", name}});
    mServer.route("/valt/api//downloadasset/tarrowhunt-vo/" + name, {200, zip});
    mServer.route("/valt/api//listassets/tarrowhunt-vo", {503, "down"});
    mNotices.clear();
    send(Shell::MID_StartVoiceDownload);
    ASSERT_TRUE(pumpUntil([this]() { return requestsFor("/listassets/tarrowhunt-vo") == 1; }));
    mServer.route("/valt/api//listassets/tarrowhunt-vo", {200, listReply(listElement(name, name + ".zip", zip))});
    platform().update(60.0);
    Services::MainThreadQueue::pump();
    EXPECT_EQ(1, requestsFor("/listassets/tarrowhunt-vo")) << "no retry on the clock";
    EXPECT_FALSE(glue().voiceAssetManager()->shouldRequestVALTCatalog());
    send(Shell::MID_StartVoiceDownload);
    ASSERT_TRUE(pumpUntil([this]() { return !mNotices.empty() && mNotices.back() == DownloadSucceededNotification; }));
    EXPECT_EQ(2, requestsFor("/listassets/tarrowhunt-vo"));
    EXPECT_TRUE(glue().voicePackInstalled(name));
    EXPECT_EQ(name, OstraTest::readWholeFile(mValt + "/Localized_VO/Content/Localized/line.wav"));
}

// A catalogued archive whose entry declares 4 GiB arrives whole and verified
// and is refused when it is unpacked. The program goes on beside the failure
// (reachability reports, more catalogue checks, the voice and demo clients)
// and then ends and starts again over the same folders, with the sanitizers
// watching every thread: nothing of the archive stays and nothing is touched
// after it is gone.
TEST_F(AssetServicesTest, AnArchiveDeclaringFourGiBIsRefusedAndTheProgramRunsOn)
{
    std::string const forgedPath = mScratch.file("forged.zip");
    ASSERT_TRUE(writeZipDeclaring(forgedPath, "Content/Script/extra.txt", "KEY\tvalue\n", 4ull << 30));
    std::string const forged = OstraTest::readWholeFile(forgedPath);
    fs::remove(forgedPath);
    std::string const listed = listReply(listElement("Pack", "Pack.zip", forged));
    mServer.route("/valt/api//listassets/tarrowhunt-free", {200, listed});
    mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {200, forged});

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        checkCatalogueAndWait();
        EXPECT_EQ(DownloadFailedNotification, mNotices.back());
        EXPECT_EQ(0, mController->currentDownloadCount);
        EXPECT_EQ(1, playerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted));
        for (int beside = 0; beside < 5; ++beside) {
            reportWiFi();
            send(Shell::MID_CheckCatalogue);
            glue().startVoiceDownload("LocalizedVO-fr");
            Services::MainThreadQueue::pump();
        }
        ASSERT_TRUE(pumpUntil([this]() { return glue().assetManager()->pendingDownloads() == 0; }));
        EXPECT_FALSE(fs::exists(mValt + "/Pack.zip"));
        EXPECT_FALSE(fs::exists(mValt + "/Content/Script/extra.txt"));
        EXPECT_FALSE(glue().assetManager()->assetNamed("Pack")->isInstalled);
        restart();
    }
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

TEST_F(AssetServicesTest, AVoicePackReplacesTheLastAndSpeaksOnlyForItsOwnLanguage)
{
    Ostra::Language const languages[] = {Ostra::LANGUAGE_GERMAN, Ostra::LANGUAGE_FRENCH_NTSC};
    std::string names[2];
    std::string elements;
    for (int i = 0; i < 2; ++i) {
        Ostra::TextManager::mCurrentLanguage = languages[i];
        names[i] = std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
        std::string const zip = zipOf(mScratch, {{"Content/Localized/line.wav", names[i]}});
        mServer.route("/valt/api//downloadasset/tarrowhunt-vo/" + names[i], {200, zip});
        elements += (i ? "," : "") + listElement(names[i], names[i] + ".zip", zip);
    }
    mServer.route("/valt/api//listassets/tarrowhunt-vo", {200, listReply(elements)});
    reportWiFi();

    for (int i = 0; i < 2; ++i) {
        Ostra::TextManager::mCurrentLanguage = languages[i];
        mNotices.clear();
        send(Shell::MID_StartVoiceDownload);
        ASSERT_TRUE(pumpUntil([this]() {
            return !mNotices.empty() && mNotices.back() == DownloadSucceededNotification;
        })) << names[i];
        EXPECT_EQ(names[i], OstraTest::readWholeFile(mValt + "/Localized_VO/Content/Localized/line.wav"));
        EXPECT_TRUE(glue().voicePackInstalled(names[i]));
        EXPECT_EQ("Localized", Ostra::SoundManager::getInstancePtr()->localizedFolderMapping(languages[i]));
    }
    // The French pack overwrote the German one's files.
    EXPECT_FALSE(glue().voicePackInstalled(names[0]));
}

// A pack whose bytes are not the ones its catalogue entry vouches for: the log
// names the pack and why (the catalogue itself was read), and the player sees
// the failure on the notice, the download no longer under way.
TEST_F(AssetServicesTest, AVoicePackFailingItsDigestIsLoggedAsAVoicePackFailureAndTold)
{
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_GERMAN;
    std::string const name =
        std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
    std::string const zip = zipOf(mScratch, {{"Content/Localized/line.wav", name}});
    mServer.route("/valt/api//downloadasset/tarrowhunt-vo/" + name, {200, zip});
    std::string const otherDigest(64, '0');
    mServer.route("/valt/api//listassets/tarrowhunt-vo",
                  {200, listReply(listElement(name, name + ".zip", zip, "1.0", otherDigest.c_str()))});
    reportWiFi();

    bool failed = false;
    std::string const log = OstraTest::captureLog(
        [&]() {
            send(Shell::MID_StartVoiceDownload);
            failed = pumpUntil([this]() { return !mNotices.empty() && mNotices.back() == DownloadFailedNotification; });
        },
        Ostra::Logger::SV_ERROR);
    ASSERT_TRUE(failed);
    size_t const failure = log.find("Error downloading asset catalog: ");
    EXPECT_NE(failure, std::string::npos) << log;
    size_t const voice = log.find("Download Failed for Voice Over Asset\n");
    EXPECT_TRUE(voice != std::string::npos && voice > failure) << log;
    EXPECT_FALSE(glue().voicePackInstalled(name));

    Tarrow::NotificationSingleton* notice = Tarrow::NotificationSingleton::getInstancePtr();
    EXPECT_TRUE(notice->mVOLabel->isVisible());
    EXPECT_FALSE(notice->mVODownloadActive);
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

TEST_F(AssetServicesTest, ContentIsAppliedOnlyWhenTheCatalogueDigestVouchesForIt)
{
    // No digest listed: nothing is fetched. A digest of other bytes: the
    // download is thrown away. Either way nothing reaches VALT/Content.
    struct Case {
        char const* label;
        char const* digest;
        bool fetched;
    } const cases[] = {
        {"no digest", "", false},
        {"another file's digest", "0000000000000000000000000000000000000000000000000000000000000000", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        mServer.route("/valt/api//listassets/tarrowhunt-free",
                      {200, listReply(listElement("Pack", "Pack.zip", mPack, "1.0", c.digest))});
        mNotices.clear();
        mController->successfullyQueriedValt = false;
        std::size_t const asked = mServer.paths().size();
        checkCatalogueAndWait();

        EXPECT_EQ(DownloadFailedNotification, mNotices.back());
        EXPECT_FALSE(fs::exists(mValt + "/Content/Script/extra.txt"));
        EXPECT_FALSE(fs::exists(mValt + "/Pack.zip"));
        ASSERT_TRUE(glue().assetManager()->assetNamed("Pack"));
        EXPECT_FALSE(glue().assetManager()->assetNamed("Pack")->isInstalled);
        std::vector<std::string> const paths = mServer.paths();
        bool fetched = false;
        for (std::size_t i = asked; i < paths.size(); ++i) {
            fetched = fetched || paths[i].find("downloadasset") != std::string::npos;
        }
        EXPECT_EQ(c.fetched, fetched);
    }
}

TEST_F(AssetServicesTest, DemoContentWithoutAListedDigestIsNeverKept)
{
    mServer.route("/valt/api//listassets/zkt-deruz-ezuv",
                  {200, listReply(listElement("Deruz-Ezuv-Content", "DemoContent.zip", mDemo, "1.0", ""))});
    reportWiFi();
    Ostra::PropertyList asset;
    asset.setValueForKey("AssetName", Ostra::Property("Deruz-Ezuv-Content"));
    send(Shell::MID_DownloadDemoAsset, asset);
    ASSERT_TRUE(pumpUntil([this]() { return mLog->find(51) != nullptr; }));
    EXPECT_FALSE(mLog->find(52));
    EXPECT_FALSE(glue().isDemoContentDownloaded());
    EXPECT_FALSE(fs::exists(mValt + "/DeruzEzuvContent-Final.zip"));
    EXPECT_FALSE(fs::exists(mValt + "/DemoContent.zip"));
}

TEST_F(AssetServicesTest, AnAssetListedInTwoVersionsIsFetchedOnceInItsNewest)
{
    std::string const older = zipOf(mScratch, {{"Content/Script/extra.txt", "older\n"}});
    std::string const newer = zipOf(mScratch, {{"Content/Script/extra.txt", "newer\n"}});
    // Versions are numbers: 1.3 comes after 1.27.
    mServer.route("/valt/api//listassets/tarrowhunt-free",
                  {200, listReply(listElement("Pack", "Pack.zip", newer, "1.3") + "," +
                                  listElement("Pack", "Pack.zip", older, "1.27"))});
    mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {200, newer});
    checkCatalogueAndWait();

    EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
    std::vector<std::string> fetched;
    for (std::string const& path : mServer.paths()) {
        if (path.find("downloadasset") != std::string::npos) {
            fetched.push_back(path);
        }
    }
    EXPECT_EQ(1u, fetched.size());
    EXPECT_EQ("newer\n", OstraTest::readWholeFile(mValt + "/Content/Script/extra.txt"));
    ASSERT_TRUE(glue().assetManager()->assetNamed("Pack"));
    EXPECT_EQ("1.3", glue().assetManager()->assetNamed("Pack")->assetVersion);
}

TEST_F(AssetServicesTest, AFailedRenameAppliesTheDescriptionThatCame)
{
    std::string const description = "<?xml version=\"1.0\"?>\n<ArchiveDescription><DeleteFiles>"
                                     "<DeleteFile path='stale.txt'/></DeleteFiles></ArchiveDescription>\n";
    std::string const pack =
        zipOf(mScratch, {{"Content/Script/extra.txt", "KEY\tvalue\n"}, {"archive_desc.xml", description}});
    mServer.route("/valt/api//listassets/tarrowhunt-free", {200, listReply(listElement("Pack", "Pack.zip", pack))});
    mServer.route("/valt/api//downloadasset/tarrowhunt-free/Pack", {200, pack});
    fs::create_directories(mValt + "/Content");
    std::ofstream(mValt + "/Content/stale.txt") << "stale";
    // Something else already holds the renamed name, so the rename fails.
    fs::create_directories(mValt + "/archive_desc-Pack.xml/taken");
    checkCatalogueAndWait();

    EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
    EXPECT_FALSE(fs::exists(mValt + "/Content/stale.txt")) << "the description that came was applied";
    EXPECT_TRUE(fs::is_directory(mValt + "/archive_desc-Pack.xml/taken"));
}

// What the file manager hands out for a content path ("" and false when nothing).
struct ContentRead {
    bool found = false;
    std::string bytes;
    void onRead(void* data)
    {
        auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        found = params->buffer != nullptr;
        bytes.assign(params->buffer ? params->buffer : "", params->buffer ? params->length : 0);
        delete[] params->buffer;
    }
};

TEST_F(AssetServicesTest, DownloadedFilesNeverStandInForTheShippedUpdateScripts)
{
    std::string const shipped = "/Tarrow/Data/UpdateScripts/update_db_lite_1_2.sql";
    std::string const planted = "/Tarrow/Data/UpdateScripts/update_db_lite_planted.sql";
    fs::create_directories(mValt + "/Content/Tarrow/Data/UpdateScripts");
    std::ofstream(mValt + "/Content" + shipped) << "DROP TABLE PlayerData;";
    std::ofstream(mValt + "/Content" + planted) << "DROP TABLE PlayerData;";
    std::ofstream(mValt + "/Content/Tarrow/Data/downloaded.txt") << "downloaded";

    auto read = [](std::string const& path) {
        ContentRead answer;
        Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&answer, &ContentRead::onRead),
                                                       Ostra::PropertyList());
        return answer;
    };
    EXPECT_EQ(OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content" + shipped), read(shipped).bytes);
    EXPECT_FALSE(read(planted).found);
    // Other downloaded files are still found.
    EXPECT_EQ("downloaded", read("/Tarrow/Data/downloaded.txt").bytes);
}

TEST_F(AssetServicesTest, AContentTreeVoicePackIsHeardInPlaceOfTheBundleUntilTheNextLanguageReplacesIt)
{
    // The content tree's packs hold the voice files themselves; no request goes out.
    std::string const packs = mScratch.path() + "/VoicePacks";
    fs::create_directories(packs);
    Ostra::Language const languages[] = {Ostra::LANGUAGE_GERMAN, Ostra::LANGUAGE_FRENCH_NTSC};
    std::string names[2];
    std::string elements;
    for (int i = 0; i < 2; ++i) {
        Ostra::TextManager::mCurrentLanguage = languages[i];
        names[i] = std::string(Shell::VoiceAssetManager::kAssetPrefix) + Ostra::TextManager::getISOCodeForCurrentLanguage();
        std::string const zip =
            zipOf(mScratch, {{"Content/Tarrow/Audio/Voice/Localized/line.ogg", names[i]},
                             {"Content/Tarrow/Audio/Voice/Localized/only_" + std::to_string(i) + ".ogg", names[i]}});
        std::ofstream(packs + "/" + names[i] + ".zip", std::ios::binary) << zip;
        elements += (i ? "," : "") + listElement(names[i], names[i] + ".zip", zip);
    }
    std::ofstream(packs + "/catalog.json") << listReply(elements);
    ASSERT_TRUE(glue().voiceAssetManager());
    glue().voiceAssetManager()->setLocalSource(packs);

    std::string const line = "/Tarrow/Audio/Voice/Localized/line.ogg";
    auto read = [](std::string const& path) {
        ContentRead answer;
        Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&answer, &ContentRead::onRead),
                                                       Ostra::PropertyList());
        return answer.found ? answer.bytes : std::string("(not found)");
    };
    std::string const content = mValt + "/Localized_VO/Content/Tarrow/Audio/Voice/Localized/";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        Ostra::TextManager::mCurrentLanguage = languages[i];
        mNotices.clear();
        send(Shell::MID_StartVoiceDownload);
        ASSERT_TRUE(pumpUntil([this]() {
            return !mNotices.empty() && mNotices.back() == DownloadSucceededNotification;
        }));
        EXPECT_TRUE(glue().voicePackInstalled(names[i]));
        EXPECT_EQ("Localized", Ostra::SoundManager::getInstancePtr()->localizedFolderMapping(languages[i]));
        // The sound manager's mapped name is found in the pack folder.
        EXPECT_EQ(names[i], read(line));
        EXPECT_TRUE(fs::exists(content + "only_" + std::to_string(i) + ".ogg"));
        EXPECT_FALSE(fs::exists(mValt + "/Localized_VO/" + names[i] + ".zip"));
    }
    EXPECT_FALSE(fs::exists(content + "only_0.ogg")) << "the first language's files went";
    EXPECT_FALSE(glue().voicePackInstalled(names[0]));
    EXPECT_TRUE(mServer.paths().empty()) << "the content tree needs no service";

    // Asked again, the installed and current pack is left alone.
    mNotices.clear();
    send(Shell::MID_StartVoiceDownload);
    for (int i = 0; i < 5; ++i) {
        Services::MainThreadQueue::pump();
    }
    EXPECT_TRUE(mNotices.empty());
    EXPECT_EQ(names[1], read(line));
}

}  // namespace
