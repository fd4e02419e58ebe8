#include "services/AssetManager.h"
#include "services/Digest.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>


#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ServicesTest::listTree;
using ServicesTest::LocalServer;
using ServicesTest::NotificationRecorder;
using ServicesTest::pumpUntil;

// The asset service: serves the bodies the test put under each asset name.
class AssetService {
public:
    AssetService()
    {
        mServer.server().Get(R"(/valt/api//downloadasset/app/([^/?]+))",
                             [this](httplib::Request const& request, httplib::Response& response) {
                                 std::string const name = request.matches[1];
                                 std::function<void(httplib::Response&)> handler;
                                 {
                                     std::lock_guard<std::mutex> lock(mMutex);
                                     auto const found = mHandlers.find(name);
                                     if (found != mHandlers.end()) {
                                         handler = found->second;
                                     }
                                 }
                                 if (handler) {
                                     handler(response);
                                 } else {
                                     response.status = 404;
                                     response.set_content("<html>not here</html>", "text/html");
                                 }
                             });
        mServer.start();
    }

    void serve(std::string const& name, std::string const& body)
    {
        on(name, [body](httplib::Response& response) { response.set_content(body, "application/octet-stream"); });
    }
    void on(std::string const& name, std::function<void(httplib::Response&)> handler)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHandlers[name] = handler;
    }
    std::string base() const { return mServer.url("/valt/api/"); }
    std::string hostAndPort() const { return mServer.hostAndPort(); }
    LocalServer& server() { return mServer; }

private:
    std::mutex mMutex;
    std::map<std::string, std::function<void(httplib::Response&)>> mHandlers;
    LocalServer mServer;
};

// Says every host is reachable only over a transient connection (status 1).
struct TransientProbe : ReachabilityProbe {
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = kReachabilityFlagReachable | kReachabilityFlagTransientConnection;
        return true;
    }
};

class AssetDownloadTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        home = root.file("home");
        std::filesystem::create_directories(home);
        JXONetworkReachability::setMakerWebHost(service.hostAndPort());
        manager.reset(new JXOAssetManager(home, "app", "ge", "HQ", "1.0", "iphone", "0320x0480"));
        ASSERT_TRUE(manager->setServerURLPreamble(service.base()));
    }
    void TearDown() override
    {
        manager.reset();
        ServicesFixture::TearDown();
    }

    // A catalogued asset whose sizes and digest describe `body`.
    JXOAssetPtr catalogue(std::string const& name, std::string const& file, std::string const& body, bool archive)
    {
        JXOAssetPtr asset = manager->addAssetNamed(name, file, AssetTypeRequired, archive, false);
        asset->assetVersion = "1.0";
        asset->fileSizeCompressed = static_cast<uint32_t>(body.size());
        asset->fileSHA256 = Services::sha256Hex(body.data(), body.size());
        return asset;
    }

    Ostra::PropertyList userInfo(std::string const& name)
    {
        Ostra::PropertyList info;
        info.setValueForKey("jxoasset_name", Ostra::Property(name));
        return info;
    }

    bool waitForEnd(NotificationRecorder const& recorder, int downloads = 1)
    {
        return pumpUntil([&]() {
            return recorder.count(DownloadSucceededNotification) + recorder.count(DownloadFailedNotification) +
                       recorder.count(DownloadCancelledNotification) >=
                   downloads;
        });
    }

    OstraTest::TempDir root;
    OstraTest::TempDir scratch;
    std::string home;
    AssetService service;
    std::unique_ptr<JXOAssetManager> manager;
};

TEST_F(AssetDownloadTest, AnArchiveIsDownloadedAndUnpackedWithNotificationsOnTheMainThread)
{
    std::string const zip = ServicesTest::zipBytes(
        scratch, {{"Content/a.txt", std::string(200000, 'a')}, {"Content/sub/b.txt", "bee"}, {"Content/empty/", ""}});
    service.serve("Pack", zip);
    catalogue("Pack", "Pack.zip", zip, true);
    NotificationRecorder recorder;

    ASSERT_TRUE(manager->downloadAssetNamed("Pack", userInfo("Pack")));
    ASSERT_TRUE(waitForEnd(recorder));

    std::vector<std::string> const names = recorder.names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(DownloadStartedNotification, names.front());
    EXPECT_EQ(DownloadSucceededNotification, names.back());
    EXPECT_GE(recorder.count(DownloadProgressUpdateNotification), 1);
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(std::this_thread::get_id(), entry.thread) << entry.name;
    }
    EXPECT_EQ("1.000000", recorder.entries()[names.size() - 2].userInfo.stringForKey(kDownloadPercentKey));
    EXPECT_EQ((std::vector<std::string>{"Content", "Content/a.txt", "Content/empty", "Content/sub",
                                        "Content/sub/b.txt"}),
              listTree(home))
        << "unpacked, archive removed, no temporary files";
    EXPECT_EQ("bee", OstraTest::readWholeFile(home + "/Content/sub/b.txt"));
}

TEST_F(AssetDownloadTest, ACompoundArchiveUnpacksIntoAFolderNamedAfterIt)
{
    std::string const zip = ServicesTest::zipBytes(scratch, {{"one.txt", "1"}});
    service.serve("Pack", zip);
    catalogue("Pack", "Pack.zip", zip, true);
    NotificationRecorder recorder;
    ASSERT_TRUE(manager->downloadAssetNamed("Pack", "1.0", true, true, userInfo("Pack")));
    ASSERT_TRUE(waitForEnd(recorder));
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ((std::vector<std::string>{"Pack", "Pack/one.txt"}), listTree(home));
}

TEST_F(AssetDownloadTest, FailedDownloadsLeaveTheInstalledFileAndNothingElse)
{
    std::string const body(5000, 'v');
    struct Case {
        char const* what;
        std::function<void(AssetService&)> serve;
        std::function<void(JXOAsset&)> catalogueChange;
    } const cases[] = {
        {"truncated",
         [&](AssetService& s) {
             s.on("Voice", [&](httplib::Response& response) {
                 response.set_content_provider(body.size(), "application/octet-stream",
                                               [&](size_t, size_t, httplib::DataSink& sink) {
                                                   sink.write(body.data(), body.size() / 2);
                                                   return false;  // the connection drops half-way
                                               });
             });
         },
         nullptr},
        {"error page", [](AssetService&) {}, nullptr},
        {"wrong size", [&](AssetService& s) { s.serve("Voice", body); },
         [](JXOAsset& asset) { asset.fileSizeCompressed += 1; }},
        {"wrong digest", [&](AssetService& s) { s.serve("Voice", body); },
         [](JXOAsset& asset) { asset.fileSHA256 = std::string(64, '0'); }},
    };
    for (Case const& c : cases) {
        service.on("Voice", nullptr);
        c.serve(service);
        JXOAssetPtr asset = catalogue("Voice", "Voice.caf", body, false);
        if (c.catalogueChange) {
            c.catalogueChange(*asset);
        }
        OstraTest::TempDir unused;
        std::ofstream(home + "/Voice.caf") << "old";
        NotificationRecorder recorder;

        ASSERT_TRUE(manager->downloadAssetNamed("Voice", userInfo("Voice")));
        ASSERT_TRUE(waitForEnd(recorder)) << c.what;
        EXPECT_EQ(1, recorder.count(DownloadFailedNotification)) << c.what;
        EXPECT_EQ(0, recorder.count(DownloadSucceededNotification)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"Voice.caf"}), listTree(home)) << c.what;
        EXPECT_EQ("old", OstraTest::readWholeFile(home + "/Voice.caf")) << c.what;
    }
}

TEST_F(AssetDownloadTest, HostileArchivesAreRefusedAsAWhole)
{
    std::vector<std::vector<ServicesTest::ZipEntry>> const archives = {
        {{"fine.txt", "ok"}, {"../escaped.txt", "x"}},
        {{"fine.txt", "ok"}, {"/tmp/absolute.txt", "x"}},
        {{"fine.txt", "ok"}, {"sub/../../escaped.txt", "x"}},
        {{"fine.txt", "ok"}, {"link", "/etc", true}},
        {{"fine.txt", "ok"}, {"back\\slash.txt", "x"}},
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        std::string const zip = ServicesTest::zipBytes(scratch, archives[i]);
        service.serve("Pack", zip);
        catalogue("Pack", "Pack.zip", zip, true);
        NotificationRecorder recorder;
        ASSERT_TRUE(manager->downloadAssetNamed("Pack", userInfo("Pack")));
        ASSERT_TRUE(waitForEnd(recorder)) << i;
        EXPECT_EQ(1, recorder.count(DownloadFailedNotification)) << i;
        EXPECT_EQ(0, recorder.count(DownloadSucceededNotification)) << i;
        EXPECT_EQ(std::vector<std::string>{"home"}, listTree(root.path())) << i;
    }
}

TEST_F(AssetDownloadTest, TheReachabilityModeDecidesOnATransientConnection)
{
    std::string const body = "voice";
    service.serve("Voice", body);
    catalogue("Voice", "Voice.caf", body, false);
    EasyReachability::sharedReachability()->setProbe(std::make_shared<TransientProbe>());

    NotificationRecorder wifiOnly;
    manager->setNetworkReachabilityMode(1);
    ASSERT_TRUE(manager->downloadAssetNamed("Voice", userInfo("Voice")));
    ASSERT_TRUE(waitForEnd(wifiOnly));
    ASSERT_EQ(1, wifiOnly.count(DownloadFailedNotification));
    EXPECT_EQ(400, wifiOnly.entries().back().userInfo.intForKey(kDownloadErrorCodeKey));
    EXPECT_EQ("Network not reachable", wifiOnly.entries().back().userInfo.stringForKey(kDownloadErrorMsgKey));
    EXPECT_TRUE(listTree(home).empty());

    NotificationRecorder anyNetwork;
    manager->setNetworkReachabilityMode(0);
    ASSERT_TRUE(manager->downloadAssetNamed("Voice", userInfo("Voice")));
    ASSERT_TRUE(waitForEnd(anyNetwork));
    EXPECT_EQ(1, anyNetwork.count(DownloadSucceededNotification));
    EXPECT_EQ("voice", OstraTest::readWholeFile(home + "/Voice.caf"));
}

TEST_F(AssetDownloadTest, StoppingDownloadsCancelsTheRunningOneAndDropsTheQueued)
{
    // Shared with the server's thread, which may still run after this test's body.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    service.on("Slow", [gate](httplib::Response& response) {
        response.set_content_provider(100000, "application/octet-stream",
                                      [gate](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                              std::string const start(1000, 's');
                                              return sink.write(start.data(), start.size());
                                          }
                                          std::unique_lock<std::mutex> lock(gate->mutex);
                                          gate->released.wait(lock, [&]() { return gate->open; });
                                          return false;
                                      });
    });
    service.serve("Other", "other");
    catalogue("Slow", "Slow.bin", std::string(100000, 's'), false);
    catalogue("Other", "Other.bin", "other", false);
    manager->setMaxConcurrentDownloads(1);
    NotificationRecorder recorder;

    ASSERT_TRUE(manager->downloadAssetNamed("Slow", userInfo("Slow")));
    ASSERT_TRUE(manager->downloadAssetNamed("Other", userInfo("Other")));
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(DownloadStartedNotification) == 1; }));
    manager->stopAllDownloads();
    ASSERT_TRUE(pumpUntil([&]() {
        return manager->pendingDownloads() == 0 && EasyURLCopy::sharedCopier()->currentlyDownloading() == 0;
    }));
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->released.notify_all();
    Services::MainThreadQueue::pump();

    EXPECT_EQ(1, recorder.count(DownloadCancelledNotification));
    EXPECT_EQ(1, recorder.count(DownloadStartedNotification));
    EXPECT_EQ(0, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(0, recorder.count(DownloadFailedNotification));
    EXPECT_TRUE(listTree(home).empty()) << "no partial file stays";
}

TEST_F(AssetDownloadTest, UnknownAssetsAndOutsideNamesFailWithoutATransfer)
{
    NotificationRecorder recorder;
    EXPECT_FALSE(manager->downloadAssetNamed("Nobody", userInfo("Nobody")));
    manager->addAssetNamed("Evil", "../../evil.bin", AssetTypeRequired, false, false);
    EXPECT_FALSE(manager->downloadAssetNamed("Evil", userInfo("Evil")));
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(2, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(std::vector<std::string>{"home"}, listTree(root.path()));
}

TEST_F(AssetDownloadTest, ContentWithoutADigestOrOffHttpsIsNeverApplied)
{
    std::string const zip = ServicesTest::zipBytes(scratch, {{"Content/a.txt", "applied"}});
    std::atomic<int> served(0);
    service.on("Bare", [&served, zip](httplib::Response& response) {
        ++served;
        response.set_content(zip, "application/octet-stream");
    });
    // Listed without a digest: nothing would vouch for the bytes.
    catalogue("Bare", "Bare.zip", zip, true)->fileSHA256.clear();
    // Listed with its digest, but the server sends it on to plain http.
    std::string const elsewhere = service.base() + "/downloadasset/app/Bare";
    service.on("Moved", [elsewhere](httplib::Response& response) { response.set_redirect(elsewhere); });
    catalogue("Moved", "Moved.zip", zip, true);
    NotificationRecorder recorder;

    EXPECT_TRUE(manager->downloadAssetNamed("Bare", userInfo("Bare")));
    EXPECT_TRUE(manager->downloadAssetNamed("Moved", userInfo("Moved")));
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(2, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(0, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(0, served.load());
    EXPECT_TRUE(listTree(home).empty()) << "nothing was applied";
}

}  // namespace
