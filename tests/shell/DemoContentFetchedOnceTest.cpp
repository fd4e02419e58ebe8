// The earlier game's archive is fetched once: a second tap while it comes
// asks nothing more, and once it is installed (the catalogue's size and
// SHA-256 checked on arrival) neither a restart nor another request fetches
// it again. The catalogue and
// the archive come from an HTTP server inside the test (127.0.0.1 only);
// the requests reach the shell as the newer game's messages (46, 48).
#include "DownloadGlue.h"
#include "FakeShellServices.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "LocalHttpServer.h"

#include "game/progress/GameSettings.h"
#include "game/screens/Notifications.h"
#include "services/Digest.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/AchievementService.h"
#include "Platform/DeviceInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ShellTest::MessageLog;

namespace {

std::string const kShippedArchive =
    std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Demo/DeruzEzuvContent-Final.zip";
char const* const kListPath = "/valt/api//listassets/zkt-deruz-ezuv";
char const* const kDownloadPath = "/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content";
int const kContentReady = 52;
int const kContentFailed = 51;

std::string listReply(std::string const& archive)
{
    std::string const size = std::to_string(archive.size());
    return "{\"result\":{\"data\":[{\"asset\":\"Deruz-Ezuv-Content\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\","
           "\"assetType\":\"dlc\",\"deviceModel\":\"iphone\",\"fileName\":\"DemoContent.zip\",\"fileSize\":" +
           size + ",\"fileSizeUncompressed\":" + size +
           ",\"language\":\"ge\",\"screenSize\":\"0320x0480\",\"sha256\":\"" +
           Services::sha256Hex(archive.data(), archive.size()) + "\"}]}}";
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
    Ostra::TextureManager::resetForTests();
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

class DemoContentFetchedOnceTest : public ::testing::Test {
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

        mArchive = OstraTest::readWholeFile(kShippedArchive);
        mServer.route(kListPath, 200, listReply(mArchive));
        mServer.route(kDownloadPath, 200, mArchive);
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        mOptions.assetServiceURL = mServer.url("/valt/api/");
        mOptions.makerWebHost = mServer.hostAndPort();
        mOptions.reachabilityHost = mServer.hostAndPort();
    }

    void TearDown() override
    {
        stopProgram();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The program starts (again) over the same user's folder and hears that Wi-Fi is there.
    void startProgram()
    {
        stopProgram();
        resetEverything();
        EasyReachability::sharedReachability()->setProbe(std::make_shared<ShellTest::WiFiProbe>());
        JXOReachability::sharedReachability()->setProbe(std::make_shared<ShellTest::WiFiProbe>());
        mController.reset(new Shell::TarrowGameViewController(mOptions, nullptr));
        mController->viewWillAppear();
        mLog.reset(new MessageLog());
        Services::Notification change;
        change.name = JXOReachabilityChangedNotification;
        change.userInfo.setValueForKey("status", Ostra::Property(2));
        Services::NotificationCenter::post(change);
        Services::MainThreadQueue::pump();
    }

    void stopProgram()
    {
        mLog.reset();
        mController.reset();
        Services::MainThreadQueue::pump();
    }

    void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = properties;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }

    // The offer's Download.
    void requestDownload()
    {
        Ostra::PropertyList asset;
        asset.setValueForKey("AssetName", Ostra::Property("Deruz-Ezuv-Content"));
        send(Shell::MID_DownloadDemoAsset, asset);
    }

    // What the world select's tile hears: 1 when the archive is installed.
    int installedAnswer()
    {
        mLog->entries.clear();
        send(Shell::MID_IsDemoContentDownloaded);
        MessageLog::Entry const* answer = mLog->find(Shell::MID_IsDemoContentDownloaded + 1);
        return answer ? answer->properties.intForKey("exists", -1) : -1;
    }

    int fetches() const
    {
        std::vector<std::string> const paths = mServer.paths();
        return int(std::count(paths.begin(), paths.end(), std::string(kDownloadPath)));
    }

    bool heard(int id) const { return mLog && mLog->find(id) != nullptr; }

    int mSeverity = 0;
    OstraTest::TempDir mDir;
    ShellTest::LocalHttpServer mServer;
    std::string mArchive;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    std::unique_ptr<Shell::TarrowGameViewController> mController;
    std::unique_ptr<MessageLog> mLog;
};

TEST_F(DemoContentFetchedOnceTest, ASecondTapWhileTheArchiveComesFetchesNothingMore)
{
    startProgram();
    ASSERT_EQ(0, installedAnswer());
    requestDownload();
    requestDownload();
    ASSERT_TRUE(pumpUntil([this]() { return heard(kContentReady) || heard(kContentFailed); }));
    EXPECT_FALSE(heard(kContentFailed));
    EXPECT_EQ(1, fetches());
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));
}

// Installed and matching the catalogue: the tile hears "installed" (and the
// world select goes straight in without the offer), in this run and after a
// restart, and no request reaches the service.
TEST_F(DemoContentFetchedOnceTest, AnInstalledArchiveIsNotFetchedAgainAfterARestart)
{
    startProgram();
    requestDownload();
    ASSERT_TRUE(pumpUntil([this]() { return heard(kContentReady) || heard(kContentFailed); }));
    ASSERT_EQ(1, fetches());
    EXPECT_EQ(1, installedAnswer());
    std::size_t const asked = mServer.paths().size();

    startProgram();
    EXPECT_EQ(1, installedAnswer());
    Services::MainThreadQueue::pump();
    EXPECT_EQ(asked, mServer.paths().size()) << ::testing::PrintToString(mServer.paths());
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(mLibrary + "/VALT/DeruzEzuvContent-Final.zip"));
}

// A request that reaches the shell anyway (the offer is shown only without
// the archive) is answered "ready" from the installed archive, at the next
// pump as a download's answer would come.
TEST_F(DemoContentFetchedOnceTest, ARequestAfterARestartIsAnsweredFromTheInstalledArchive)
{
    startProgram();
    requestDownload();
    ASSERT_TRUE(pumpUntil([this]() { return heard(kContentReady) || heard(kContentFailed); }));
    ASSERT_EQ(1, fetches());

    startProgram();
    requestDownload();
    EXPECT_FALSE(heard(kContentReady));
    ASSERT_TRUE(pumpUntil([this]() { return heard(kContentReady) || heard(kContentFailed); }));
    EXPECT_TRUE(heard(kContentReady));
    EXPECT_EQ(1, fetches()) << ::testing::PrintToString(mServer.paths());
}

}  // namespace
