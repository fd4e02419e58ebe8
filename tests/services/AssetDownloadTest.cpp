/*
 * Drives asset downloads against a local HTTP server and judges them by the notifications recorded
 * and the files left on disk. The usual path is to register a reply under an asset name, catalogue
 * an asset that fits it, create a recorder, start the download, then pump the main thread until
 * enough end notifications have come in. Reply handlers run on the server's side, so what they
 * share with a test body sits behind a mutex or in an atomic. Some tests bypass the manager and
 * call the shared copier or a single downloader directly. The recorder has to exist before the
 * download starts, or early notifications would be missed.
 */
#include "services/AssetManager.h"
#include "services/Digest.h"
#include "services/SafeFiles.h"

#include "ServicesTestSupport.h"
#include "LogCapture.h"
#include "Platform/FileWriter.h"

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
    // Registers one route that looks its reply up at request time, so tests can add or replace
    // replies after the server has started.
    AssetService()
    {
        // The double slash is deliberate: base() ends in a slash and the download path begins with
        // one, giving "/valt/api//downloadasset/app/Pack". "app" is the second argument SetUp
        // gives the manager. The captured name stops at a slash or a question mark, so a query
        // string does not become part of it.
        mServer.server().Get(R"(/valt/api//downloadasset/app/([^/?]+))",
                             [this](httplib::Request const& request, httplib::Response& response) {
                                 std::string const name = request.matches[1];
                                 // The handler is copied out under the lock and run after the lock
                                 // is released. Some handlers block for a long time, and holding
                                 // the mutex meanwhile would stall other requests and calls to
                                 // on().
                                 std::function<void(httplib::Response&)> handler;
                                 {
                                     std::lock_guard<std::mutex> lock(mMutex);
                                     auto const found = mHandlers.find(name);
                                     if (found != mHandlers.end()) {
                                         handler = found->second;
                                     }
                                 }
                                 // An empty std::function counts as no handler, so on(name,
                                 // nullptr) turns a name back into a 404 just as if it had never
                                 // been served.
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
        // The body is captured by value, so the reply stays valid after the caller's string is
        // gone.
        on(name, [body](httplib::Response& response) { response.set_content(body, "application/octet-stream"); });
    }
    // Sets the reply for a name and replaces an earlier one. A request that has already copied the
    // old handler still finishes with it.
    void on(std::string const& name, std::function<void(httplib::Response&)> handler)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHandlers[name] = handler;
    }
    std::string base() const { return mServer.url("/valt/api/"); }
    std::string hostAndPort() const { return mServer.hostAndPort(); }
    LocalServer& server() { return mServer; }

private:
    // Members are destroyed in reverse order, so the server goes first while the mutex and the
    // handler map its route uses still exist. Keep mServer last.
    std::mutex mMutex;
    std::map<std::string, std::function<void(httplib::Response&)>> mHandlers;
    LocalServer mServer;
};

// Says every host is reachable only over a transient connection (status 1).
struct TransientProbe : ReachabilityProbe {
    // The host name is ignored, so the answer is the same whichever host is asked about.
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = kReachabilityFlagReachable | kReachabilityFlagTransientConnection;
        return true;
    }
};

// Gives each test a fresh home folder inside a temporary root, its own server, and a manager
// pointed at both. Because home is one level below root, listing root also shows files that landed
// beside home.
class AssetDownloadTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        home = root.file("home");
        std::filesystem::create_directories(home);
        // Reachability is asked about the same host and port that serve the assets.
        JXONetworkReachability::setMakerWebHost(service.hostAndPort());
        manager.reset(new JXOAssetManager(home, "app", "ge", "HQ", "1.0", "iphone", "0320x0480"));
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on the
        // manager having its server address.
        ASSERT_TRUE(manager->setServerURLPreamble(service.base()));
    }
    void TearDown() override
    {
        // The manager goes before the base fixture is torn down, and also before the server and
        // the temporary folders, which are members destroyed later.
        manager.reset();
        ServicesFixture::TearDown();
    }

    // A catalogued asset whose sizes and digest describe `body`.
    JXOAssetPtr catalogue(std::string const& name, std::string const& file, std::string const& body, bool archive)
    {
        // Size and digest are written again on each call, so a loop that catalogues the same name
        // anew does not inherit the changes of its previous case. The unpacked size is not set
        // here; tests that depend on it set it through the returned pointer.
        JXOAssetPtr asset = manager->addAssetNamed(name, file, AssetTypeRequired, archive, false);
        asset->assetVersion = "1.0";
        // The bodies passed here are far below 4 GiB, so the narrowing loses nothing. The test
        // with a larger listed size goes through a parsed listing instead.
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

    // Adds up successes, failures and cancellations, so it returns whichever way the downloads end
    // and the caller then checks which it was. The count covers the recorder's whole life: when a
    // recorder is reused, the ends already seen must be added to the number awaited.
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
    // The unpacked size is the sum of the entries: 200000 bytes of "a", 3 bytes of "bee" and
    // nothing for the folder entry.
    catalogue("Pack", "Pack.zip", zip, true)->fileSizeUncompressed = 200000 + 3;
    NotificationRecorder recorder;

    ASSERT_TRUE(manager->downloadAssetNamed("Pack", userInfo("Pack")));
    ASSERT_TRUE(waitForEnd(recorder));

    std::vector<std::string> const names = recorder.names();
    // A start, at least one progress update and a success make three. This must be fatal, because
    // the index names.size() - 2 below would wrap around on a shorter list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(DownloadStartedNotification, names.front());
    EXPECT_EQ(DownloadSucceededNotification, names.back());
    EXPECT_GE(recorder.count(DownloadProgressUpdateNotification), 1);
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    // The test body itself pumps the main queue, so its own thread id is the one each notification
    // must carry.
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(std::this_thread::get_id(), entry.thread) << entry.name;
    }
    // The entry just before the success has to be the progress update that reports the full
    // amount.
    EXPECT_EQ("1.000000", recorder.entries()[names.size() - 2].userInfo.stringForKey(kDownloadPercentKey));
    EXPECT_EQ((std::vector<std::string>{"Content", "Content/a.txt", "Content/empty", "Content/sub",
                                        "Content/sub/b.txt"}),
              listTree(home))
        << "unpacked, archive removed, no temporary files";
    EXPECT_EQ("bee", OstraTest::readWholeFile(home + "/Content/sub/b.txt"));
}

TEST_F(AssetDownloadTest, ACompoundArchiveUnpacksIntoAFolderNamedAfterIt)
{
    // The entry has no folder of its own, so the folder seen in the result can only come from the
    // archive's name.
    std::string const zip = ServicesTest::zipBytes(scratch, {{"one.txt", "1"}});
    service.serve("Pack", zip);
    catalogue("Pack", "Pack.zip", zip, true);
    // An archive named without an extension is opened as the archive it is.
    service.serve("Bare", zip);
    // Here the archive and its target folder share the name "Bare", so the archive file cannot
    // still be in place once the folder stands there.
    catalogue("Bare", "Bare", zip, true);
    NotificationRecorder recorder;
    // The last flag asks for a folder of its own: Pack.zip unpacks to Pack/one.txt rather than to
    // one.txt directly in home.
    ASSERT_TRUE(manager->downloadAssetNamed("Pack", "1.0", true, true, userInfo("Pack")));
    ASSERT_TRUE(manager->downloadAssetNamed("Bare", "1.0", true, true, userInfo("Bare")));
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(2, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ((std::vector<std::string>{"Bare", "Bare/one.txt", "Pack", "Pack/one.txt"}), listTree(home));
}

// Runs four ways for a transfer to go wrong over an already installed file. In each, the old file
// must keep its bytes and no temporary file may remain.
TEST_F(AssetDownloadTest, FailedDownloadsLeaveTheInstalledFileAndNothingElse)
{
    std::string const body(5000, 'v');
    struct Case {
        char const* what;
        std::function<void(AssetService&)> serve;
        // Applied after cataloguing, to make the listing disagree with the body. Null leaves the
        // listing correct, so the failure has to come from the server's side.
        std::function<void(JXOAsset&)> catalogueChange;
    } const cases[] = {
        {"truncated",
         [&](AssetService& s) {
             s.on("Voice", [&](httplib::Response& response) {
                 // Announces 5000 bytes but sends 2500 and then gives up, so the client sees fewer
                 // bytes than the reply's length promised.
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
        // Clears the previous case's reply first. The "error page" case registers nothing itself
        // and depends on this to get the 404.
        service.on("Voice", nullptr);
        c.serve(service);
        JXOAssetPtr asset = catalogue("Voice", "Voice.caf", body, false);
        if (c.catalogueChange) {
            c.catalogueChange(*asset);
        }
        OstraTest::TempDir unused;
        // The stream is a temporary that closes at the end of the statement, so "old" is on disk
        // before the download begins.
        std::ofstream(home + "/Voice.caf") << "old";
        NotificationRecorder recorder;

        // The call returns true in all four cases, since the trouble only shows during the
        // transfer. The failure arrives as a notification.
        ASSERT_TRUE(manager->downloadAssetNamed("Voice", userInfo("Voice")));
        ASSERT_TRUE(waitForEnd(recorder)) << c.what;
        EXPECT_EQ(1, recorder.count(DownloadFailedNotification)) << c.what;
        EXPECT_EQ(0, recorder.count(DownloadSucceededNotification)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"Voice.caf"}), listTree(home)) << c.what;
        EXPECT_EQ("old", OstraTest::readWholeFile(home + "/Voice.caf")) << c.what;
    }
}

// Each archive starts with a harmless entry. An unpacker that wrote entries as it met them would
// leave fine.txt behind before reaching the bad one, so an empty home shows that the whole archive
// was turned down.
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
        // Size and digest match the served archive, so the refusal has to come from its entries
        // and not from the integrity checks.
        catalogue("Pack", "Pack.zip", zip, true);
        NotificationRecorder recorder;
        ASSERT_TRUE(manager->downloadAssetNamed("Pack", userInfo("Pack")));
        ASSERT_TRUE(waitForEnd(recorder)) << i;
        EXPECT_EQ(1, recorder.count(DownloadFailedNotification)) << i;
        EXPECT_EQ(0, recorder.count(DownloadSucceededNotification)) << i;
        // Lists root rather than home: "../escaped.txt" and "sub/../../escaped.txt" would both end
        // up beside home and show up here.
        EXPECT_EQ(std::vector<std::string>{"home"}, listTree(root.path())) << i;
    }
}

TEST_F(AssetDownloadTest, TheReachabilityModeDecidesOnATransientConnection)
{
    std::string const body = "voice";
    service.serve("Voice", body);
    catalogue("Voice", "Voice.caf", body, false);
    // The probe is in place before either download, so both halves see the same connection and
    // only the mode differs.
    EasyReachability::sharedReachability()->setProbe(std::make_shared<TransientProbe>());

    NotificationRecorder wifiOnly;
    // Mode 1 refuses a transient connection and mode 0, used below, accepts it. The refusal is
    // tested first, while home is still empty, so the empty listing proves that nothing was
    // written.
    manager->setNetworkReachabilityMode(1);
    ASSERT_TRUE(manager->downloadAssetNamed("Voice", userInfo("Voice")));
    ASSERT_TRUE(waitForEnd(wifiOnly));
    // Fatal because the next lines read the last entry, which must exist and be the failure.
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

// Holds one transfer open at the server while a second waits in the queue, then stops both. The
// running one is announced as cancelled, while the queued one disappears without a notification of
// its own.
TEST_F(AssetDownloadTest, StoppingDownloadsCancelsTheRunningOneAndDropsTheQueued)
{
    // Shared with the server's thread, which may still run after this test's body.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    // The handlers hold the gate by shared pointer, so it lives as long as the last of them, even
    // past the end of the test.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    service.on("Slow", [gate](httplib::Response& response) {
        response.set_content_provider(100000, "application/octet-stream",
                                      [gate](size_t offset, size_t, httplib::DataSink& sink) {
                                          // The first call sends 1000 of the 100000 bytes, which
                                          // gets the download going. The next call comes with
                                          // offset 1000 and blocks at the gate, leaving the
                                          // transfer reliably unfinished.
                                          if (offset == 0) {
                                              std::string const start(1000, 's');
                                              return sink.write(start.data(), start.size());
                                          }
                                          std::unique_lock<std::mutex> lock(gate->mutex);
                                          // The predicate covers spurious wake-ups and also the
                                          // case where the gate was opened before this thread
                                          // began to wait.
                                          gate->released.wait(lock, [&]() { return gate->open; });
                                          return false;
                                      });
    });
    service.serve("Other", "other");
    catalogue("Slow", "Slow.bin", std::string(100000, 's'), false);
    catalogue("Other", "Other.bin", "other", false);
    // With one slot taken by "Slow", "Other" has to stay queued. That is why exactly one start is
    // expected.
    manager->setMaxConcurrentDownloads(1);
    NotificationRecorder recorder;

    ASSERT_TRUE(manager->downloadAssetNamed("Slow", userInfo("Slow")));
    ASSERT_TRUE(manager->downloadAssetNamed("Other", userInfo("Other")));
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(DownloadStartedNotification) == 1; }));
    manager->stopAllDownloads();
    // The gate is still closed here, so stopping has to finish without further bytes from the
    // server. Both the manager's count and the shared copier's must reach zero.
    ASSERT_TRUE(pumpUntil([&]() {
        return manager->pendingDownloads() == 0 && EasyURLCopy::sharedCopier()->currentlyDownloading() == 0;
    }));
    {
        // The flag changes under the mutex, so a waiter cannot check it and then miss the wake-up
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->released.notify_all();
    // One more pump delivers notifications still queued, so that the zero counts below also cover
    // late ones.
    Services::MainThreadQueue::pump();

    EXPECT_EQ(1, recorder.count(DownloadCancelledNotification));
    EXPECT_EQ(1, recorder.count(DownloadStartedNotification));
    EXPECT_EQ(0, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(0, recorder.count(DownloadFailedNotification));
    EXPECT_TRUE(listTree(home).empty()) << "no partial file stays";
}

// One manager's stop leaves another manager's running download alone.
TEST_F(AssetDownloadTest, StoppingOneManagersDownloadsLeavesAnothersRunning)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::string const body(100000, 's');
    // Both downloads share this reply and one gate. Unlike the gate in the test above, opening it
    // lets the reply finish: from offset 1000 it sends the remaining 99000 bytes, so the surviving
    // download can succeed.
    auto const gated = [gate](httplib::Response& response) {
        response.set_content_provider(100000, "application/octet-stream",
                                      [gate](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                              std::string const start(1000, 's');
                                              return sink.write(start.data(), start.size());
                                          }
                                          std::unique_lock<std::mutex> lock(gate->mutex);
                                          gate->released.wait(lock, [&]() { return gate->open; });
                                          std::string const rest(100000 - offset, 's');
                                          return sink.write(rest.data(), rest.size());
                                      });
    };
    service.on("Mine", gated);
    service.on("Theirs", gated);
    catalogue("Mine", "Mine.bin", body, false);
    std::string const otherHome = root.file("other");
    std::filesystem::create_directories(otherHome);
    // A second manager with a home of its own but the same server, so the downloads differ only in
    // which manager owns them.
    JXOAssetManager other(otherHome, "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
    ASSERT_TRUE(other.setServerURLPreamble(service.base()));
    JXOAssetPtr theirs = other.addAssetNamed("Theirs", "Theirs.bin", AssetTypeRequired, false, false);
    theirs->assetVersion = "1.0";
    theirs->fileSizeCompressed = body.size();
    theirs->fileSHA256 = Services::sha256Hex(body.data(), body.size());
    NotificationRecorder recorder;

    ASSERT_TRUE(manager->downloadAssetNamed("Mine", userInfo("Mine")));
    ASSERT_TRUE(other.downloadAssetNamed("Theirs", userInfo("Theirs")));
    // Both transfers must have started before the stop. Otherwise a queued download could be
    // dropped without the cancellation awaited next.
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(DownloadStartedNotification) == 2; }));
    manager->stopAllDownloads();
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(DownloadCancelledNotification) == 1; }));
    EXPECT_EQ(1, other.pendingDownloads()) << "theirs still runs";
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->released.notify_all();
    // Two ends in total: the cancellation already recorded and the success that follows once the
    // gate is open.
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(1, recorder.count(DownloadCancelledNotification));
    EXPECT_EQ(0, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(std::vector<std::string>{"Theirs.bin"}, listTree(otherHome));
    // The cancelled copy's worker drops its temporary file as it winds down,
    // which may come just after the notice.
    EXPECT_TRUE(pumpUntil([&]() { return listTree(home).empty(); }));
}

// A body sent without its length announces no progress but starts and
// succeeds; an archive item whose file is no zip fails with its own error.
TEST_F(AssetDownloadTest, ABodyWithoutALengthShowsNoProgressAndANonZipArchiveFails)
{
    std::string const body = "plain asset bytes";
    service.on("Chunked", [body](httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [body](size_t offset, httplib::DataSink& sink) {
                                                  // The whole body goes out in the first call and
                                                  // done() then ends the chunked reply. The client
                                                  // learns the size only at the end and has no total
                                                  // to work out a percentage from.
                                                  if (offset == 0) {
                                                      sink.write(body.data(), body.size());
                                                  }
                                                  sink.done();
                                                  return true;
                                              });
    });
    catalogue("Chunked", "Chunked.bin", body, false);
    NotificationRecorder recorder;
    ASSERT_TRUE(manager->downloadAssetNamed("Chunked", userInfo("Chunked")));
    ASSERT_TRUE(waitForEnd(recorder));
    EXPECT_EQ(1, recorder.count(DownloadStartedNotification));
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(0, recorder.count(DownloadProgressUpdateNotification));
    EXPECT_EQ(body, OstraTest::readWholeFile(home + "/Chunked.bin"));

    NotificationRecorder rar;
    service.serve("Rar", body);
    // The size and digest fit the plain bytes, so the download passes those checks and fails only
    // at unpacking. The extension of the file name appears in the error message.
    catalogue("Rar", "Pack.rar", body, true);
    ASSERT_TRUE(manager->downloadAssetNamed("Rar", userInfo("Rar")));
    ASSERT_TRUE(waitForEnd(rar));
    ASSERT_EQ(1, rar.count(DownloadFailedNotification));
    Ostra::PropertyList const failed = rar.entries().back().userInfo;
    EXPECT_EQ(JXDownloadManagerFileNotZip, failed.stringForKey(kDownloadErrorDomainKey));
    EXPECT_EQ("Attempted to unzip file of type \"rar\".", failed.stringForKey(kDownloadErrorMsgKey));
    EXPECT_EQ(std::vector<std::string>{"Chunked.bin"}, listTree(home)) << "the non-zip file does not stay";
}

TEST_F(AssetDownloadTest, UnknownAssetsAndOutsideNamesFailWithoutATransfer)
{
    NotificationRecorder recorder;
    EXPECT_FALSE(manager->downloadAssetNamed("Nobody", userInfo("Nobody")));
    // Cataloguing accepts a name that leads out of home; it is the download call that turns it
    // down.
    manager->addAssetNamed("Evil", "../../evil.bin", AssetTypeRequired, false, false);
    EXPECT_FALSE(manager->downloadAssetNamed("Evil", userInfo("Evil")));
    // Both calls return false and yet each also posts a failure, so code that only listens for
    // notifications learns of it too.
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(2, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(std::vector<std::string>{"home"}, listTree(root.path()));
}

TEST_F(AssetDownloadTest, ContentWithoutADigestOrOffHttpsIsNeverApplied)
{
    std::string const zip = ServicesTest::zipBytes(scratch, {{"Content/a.txt", "applied"}});
    // Atomic because the reply handler increments it on the server's side while the test body
    // reads it.
    std::atomic<int> served(0);
    service.on("Bare", [&served, zip](httplib::Response& response) {
        ++served;
        response.set_content(zip, "application/octet-stream");
    });
    // Listed without a digest: nothing would vouch for the bytes.
    catalogue("Bare", "Bare.zip", zip, true)->fileSHA256.clear();
    // Listed with its digest, but the server sends it on to plain http.
    std::string const elsewhere = service.base() + "/downloadasset/app/Bare";
    // The redirect leads to the "Bare" reply, so following it would raise the same counter that a
    // direct request for "Bare" raises.
    service.on("Moved", [elsewhere](httplib::Response& response) { response.set_redirect(elsewhere); });
    catalogue("Moved", "Moved.zip", zip, true);
    NotificationRecorder recorder;

    EXPECT_TRUE(manager->downloadAssetNamed("Bare", userInfo("Bare")));
    EXPECT_TRUE(manager->downloadAssetNamed("Moved", userInfo("Moved")));
    ASSERT_TRUE(waitForEnd(recorder, 2));
    EXPECT_EQ(2, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(0, recorder.count(DownloadSucceededNotification));
    // One zero settles both cases: "Bare" was not requested at all, and the redirect from "Moved"
    // was not followed.
    EXPECT_EQ(0, served.load());
    EXPECT_TRUE(listTree(home).empty()) << "nothing was applied";
}

// What the copier tells a delegate of its own.
struct CopyOutcomes : EasyURLCopyNotifyProtocol {
    std::atomic<int> failed{0};
    std::atomic<int> completed{0};
    std::atomic<int> code{0};
    void downloadForURLCompleteWithObject(std::string const&, std::string const&, EasyURLCopyResult const&,
                                          int) override
    {
        ++completed;
    }
    void downloadForURLFailedWithError(std::string const&, std::string const&, JXOError const& error, int) override
    {
        // The code is stored before the counter goes up. The test waits for failed to reach 1 and
        // then reads code, so the other order could show it a stale 0.
        code = error.code;
        ++failed;
    }
};

TEST_F(AssetDownloadTest, TheDigestTheCatalogueListsDecidesWhetherADownloadIsApplied)
{
    std::string const body = "voice bytes";
    // Builds one listing entry whose quality, model, language and screen size repeat the values
    // SetUp gave the manager. An empty digest leaves the "sha256" key out altogether rather than
    // listing it as empty.
    auto element = [&body](std::string const& name, std::string const& digest) {
        return "{\"asset\":\"" + name + "\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\",\"assetType\":\"t\","
               "\"deviceModel\":\"iphone\",\"fileName\":\"" + name + ".bin\",\"fileSize\":" +
               std::to_string(body.size()) + ",\"fileSizeUncompressed\":0,\"language\":\"ge\","
               "\"screenSize\":\"0320x0480\"" + (digest.empty() ? "" : ",\"sha256\":\"" + digest + "\"") + "}";
    };
    std::string const listing = "{\"result\":{\"data\":[" +
                                element("Good", Services::sha256Hex(body.data(), body.size())) + "," +
                                element("Forged", std::string(64, 'a')) + "," + element("Bare", "") + "]}}";
    for (char const* name : {"Good", "Forged", "Bare"}) {
        // All three names serve identical bytes of the listed size, so only the digest in the
        // listing can make their results differ.
        service.serve(name, body);
    }
    // Set before the reply is processed, so that the listing's entries become assets the manager
    // can download by name.
    manager->setBuildAssetCatalogAfterParsing(true);
    ASSERT_TRUE(manager->processAssetListReply(listing.data(), listing.size()));
    NotificationRecorder recorder;

    for (char const* name : {"Good", "Forged", "Bare"}) {
        // The return value is ignored on purpose: the test counts one end per name, however each
        // download was turned down.
        manager->downloadAssetNamed(name, userInfo(name));
    }
    ASSERT_TRUE(waitForEnd(recorder, 3));
    EXPECT_EQ(1, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ(2, recorder.count(DownloadFailedNotification));
    EXPECT_EQ((std::vector<std::string>{"Good.bin"}), listTree(home)) << "only the vouched-for bytes are kept";
    EXPECT_EQ(body, OstraTest::readWholeFile(home + "/Good.bin"));
}

TEST_F(AssetDownloadTest, AListedSizeAbove4GiBIsCheckedAndOneTheDeviceCannotHoldIsNeverFetched)
{
    std::string const body = "a small file";
    std::atomic<int> served(0);
    service.on("Big", [&served, body](httplib::Response& response) {
        ++served;
        response.set_content(body, "application/octet-stream");
    });
    uint64_t freeBytes = 0;
    ASSERT_TRUE(Services::freeBytesAt(home, freeBytes));
    // 2^60 bytes, or 1152921504606846976. Its low 32 bits are all zero, so a listed size squeezed
    // into 32 bits would become 0 and the check below would catch it.
    uint64_t const huge = uint64_t(1) << 60;
    // The test only makes sense if the volume really has less room than the listed size, so this
    // is checked and not assumed.
    ASSERT_LT(freeBytes, huge);
    // The digest matches what is served: only the listed size stands in the way.
    std::string const listing =
        "{\"result\":{\"data\":[{\"asset\":\"Big\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\",\"assetType\":\"t\","
        "\"deviceModel\":\"iphone\",\"fileName\":\"Big.bin\",\"fileSize\":" + std::to_string(huge) +
        ",\"fileSizeUncompressed\":" + std::to_string(huge) + ",\"language\":\"ge\",\"screenSize\":\"0320x0480\","
        "\"sha256\":\"" + Services::sha256Hex(body.data(), body.size()) + "\"}]}}";
    manager->setBuildAssetCatalogAfterParsing(true);
    ASSERT_TRUE(manager->processAssetListReply(listing.data(), listing.size()));
    ASSERT_TRUE(manager->assetNamed("Big"));
    EXPECT_EQ(huge, manager->assetNamed("Big")->fileSizeCompressed);
    NotificationRecorder recorder;

    // Refused before any transfer, so the call returns false. The failure still arrives as a
    // notification carrying the no-space code.
    EXPECT_FALSE(manager->downloadAssetNamed("Big", userInfo("Big")));
    ASSERT_TRUE(waitForEnd(recorder));
    ASSERT_EQ(1, recorder.count(DownloadFailedNotification));
    EXPECT_EQ(JXOErrorNoSpace, recorder.entries().back().userInfo.intForKey(kDownloadErrorCodeKey));
    EXPECT_EQ(0, served.load()) << "nothing was asked for";
    EXPECT_TRUE(listTree(home).empty());

    // The copier refuses such a copy by itself too, before it asks.
    auto const delegate = std::make_shared<CopyOutcomes>();
    EasyURLCopy::Request request;
    request.noCache = true;
    // Only the expected size is given, which the copier has to compare with the free space before
    // it contacts the server.
    request.expectedSize = huge;
    EasyURLCopy::sharedCopier()->startDownloading(service.base() + "/downloadasset/app/Big", home + "/copy.bin",
                                                  delegate, request);
    ASSERT_TRUE(pumpUntil([&]() { return delegate->failed.load() == 1; }));
    EXPECT_EQ(JXOErrorNoSpace, delegate->code.load());
    EXPECT_EQ(0, served.load());
    EXPECT_TRUE(listTree(home).empty());
}

TEST_F(AssetDownloadTest, ACopyWhoseDestinationCannotBeOpenedFailsAndNeverCompletes)
{
    service.serve("Voice", "bytes");
    // "plain" is a regular file, so home/plain/Voice.caf has no folder to be created in and
    // opening the destination must fail.
    std::ofstream(home + "/plain") << "a file, not a folder";
    auto const delegate = std::make_shared<CopyOutcomes>();
    EasyURLCopy::Request request;
    request.noCache = true;
    EasyURLCopy::sharedCopier()->startDownloading(service.base() + "/downloadasset/app/Voice",
                                                  home + "/plain/Voice.caf", delegate, request);
    ASSERT_TRUE(pumpUntil([&]() { return delegate->failed.load() == 1; }));
    EXPECT_EQ(JXOErrorCannotCreateDestination, delegate->code.load());
    // Gives a completion that was queued behind the failure the chance to arrive before its
    // absence is checked.
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0, delegate->completed.load());
    EXPECT_EQ((std::vector<std::string>{"plain"}), listTree(home));
}

TEST_F(AssetDownloadTest, AVerifiedArchiveUnpacksToNoMoreThanItsListedSizeOrAFixedMultipleOfItself)
{
    // One mebibyte of a single byte value makes a tiny archive with a huge expansion. The same
    // bytes serve as the refused and as the accepted entry below, depending on the listed size.
    std::string const zeros(1024 * 1024, '\0');  // deflates about a thousandfold
    struct Case {
        char const* what;
        // The refused archives nest their large entry in folders, so the clean-up has to remove
        // created folders as well as files.
        std::vector<ServicesTest::ZipEntry> entries;
        // A listed size takes the place of the multiple: the zeros are refused at 4096 listed
        // bytes and with none listed, but unpack when 1048576 is listed, although they expand
        // about a thousandfold. With none listed, four bytes of text stay within the multiple.
        uint64_t listedUnpacked;  // 0: not listed
        bool isDirectory;
        bool unpacks;
    } const cases[] = {
        {"more than its listed size", {{"Content/a.txt", "fine"}, {"Content/deep/er/zeros.bin", zeros}}, 4096, false,
         false},
        {"no listed size, far more than the multiple", {{"Content/deep/er/zeros.bin", zeros}}, 0, false, false},
        {"into its own folder", {{"deep/zeros.bin", zeros}}, 0, true, false},
        {"within its listed size", {{"Content/deep/er/zeros.bin", zeros}}, zeros.size(), false, true},
        {"no listed size, within the multiple", {{"Content/a.txt", "fine"}}, 0, false, true},
    };
    for (Case const& c : cases) {
        std::string const zip = ServicesTest::zipBytes(scratch, c.entries);
        service.serve("Pack", zip);
        JXOAssetPtr const asset = catalogue("Pack", "Pack.zip", zip, true);
        asset->fileSizeUncompressed = c.listedUnpacked;
        NotificationRecorder recorder;
        ASSERT_TRUE(manager->downloadAssetNamed("Pack", "1.0", true, c.isDirectory, userInfo("Pack"))) << c.what;
        ASSERT_TRUE(waitForEnd(recorder)) << c.what;
        EXPECT_EQ(c.unpacks ? 1 : 0, recorder.count(DownloadSucceededNotification)) << c.what;
        if (!c.unpacks) {
            // The code shows that unpacking was refused, as opposed to a failed transfer or a
            // digest mismatch, which would also count as a failure.
            EXPECT_EQ(JXOErrorUnpackFailed, recorder.entries().back().userInfo.intForKey(kDownloadErrorCodeKey))
                << c.what;
            EXPECT_TRUE(listTree(home).empty()) << c.what << ": nothing half-unpacked, the archive gone";
        } else {
            EXPECT_FALSE(listTree(home).empty()) << c.what;
        }
        // Empties home between cases, as the listing checks assume a clean start. The folder is
        // created again because the manager keeps using the same path.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
}

// Answers every probe with other flags than the one before (always Wi-Fi),
// so the reachability listener announces a change at each of its rounds.
struct FlappingProbe : ReachabilityProbe {
    std::atomic<unsigned> rounds{0};
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        // The counter's old value decides: calls 0, 2 and 4 report plain reachability, calls 1, 3
        // and 5 add the WWAN flag.
        flags = kReachabilityFlagReachable | ((rounds++ & 1u) ? kReachabilityFlagIsWWAN : 0u);
        return true;
    }
};

// An archive whose entry declares 4 GiB is refused once it has arrived; the
// refusal and its clean-up run while the list queue, the reachability
// listener and a second download go on beside them, and the services keep
// working afterwards (the sanitizers watch every thread throughout).
TEST_F(AssetDownloadTest, AnArchiveDeclaringFourGiBIsRefusedWhileTheServicesRunOnBesideIt)
{
    // 4294967296 is one more than 32 bits can hold, so a declared size cut to 32 bits would read
    // as 0 and pass for a small entry.
    uint64_t const fourGiB = 4ull << 30;
    std::string const forgedPath = scratch.file("forged.zip");
    // The entry really holds a few bytes and only its declared size is huge. The refusal therefore
    // has to rest on what the archive declares, not on the amount unpacked.
    ASSERT_TRUE(::writeZipDeclaring(forgedPath, "Content/huge.bin", "only a few bytes", fourGiB));
    std::string const forged = OstraTest::readWholeFile(forgedPath);
    std::remove(forgedPath.c_str());
    std::string const fine = ServicesTest::zipBytes(scratch, {{"Content/fine.txt", "fine"}});
    service.serve("Huge", forged);
    service.serve("Fine", fine);
    catalogue("Huge", "Huge.zip", forged, true);
    catalogue("Fine", "Fine.zip", fine, true);

    auto const probe = std::make_shared<FlappingProbe>();
    EasyReachability* reachability = EasyReachability::sharedReachability();
    // Probe, interval and host are all set before remoteHostStatus() starts the listener, so its
    // first round already uses them.
    reachability->setProbe(probe);
    reachability->setProbeInterval(0.01);
    reachability->setNetworkStatusNotificationsEnabled(true);
    reachability->setHostName(service.hostAndPort());
    reachability->remoteHostStatus();  // starts the listener

    // Two slots let the refused archive and the good one run side by side.
    manager->setMaxConcurrentDownloads(2);
    NotificationRecorder recorder;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The recorder lives through all rounds, so the ends seen so far are the base: the rounds
        // wait for 2, 4 and 6 ends in turn.
        int const ended = recorder.count(DownloadFailedNotification) + recorder.count(DownloadSucceededNotification);
        ASSERT_TRUE(manager->downloadAssetNamed("Huge", userInfo("Huge")));
        ASSERT_TRUE(manager->downloadAssetNamed("Fine", userInfo("Fine")));
        manager->downloadAssetCatalogFromServer(false, nullptr);  // answered 404 beside the downloads
        ASSERT_TRUE(waitForEnd(recorder, ended + 2));
        // The listener keeps announcing after the refusal; the main thread hears it.
        unsigned const heard = probe->rounds.load();
        // Five more probe rounds after the refusal show that the listener is still running.
        // Waiting for no pending downloads keeps one round from overlapping the next.
        ASSERT_TRUE(pumpUntil([&]() { return probe->rounds.load() >= heard + 5 && manager->pendingDownloads() == 0; }));
    }

    int refused = 0;
    for (auto const& entry : recorder.entries()) {
        if (entry.name == DownloadFailedNotification) {
            ++refused;
            EXPECT_EQ(JXOErrorUnpackFailed, entry.userInfo.intForKey(kDownloadErrorCodeKey));
            EXPECT_NE(std::string::npos, entry.userInfo.stringForKey(kDownloadErrorMsgKey).find("too large"))
                << entry.userInfo.stringForKey(kDownloadErrorMsgKey);
        }
    }
    // One refusal and one success for each of the three rounds. The good archive unpacks over its
    // own earlier result each time.
    EXPECT_EQ(3, refused);
    EXPECT_EQ(3, recorder.count(DownloadSucceededNotification));
    EXPECT_EQ((std::vector<std::string>{"Content", "Content/fine.txt"}), listTree(home))
        << "nothing of the refused archive stays";
    // The reachability object is shared beyond this test, so its listener is stopped here and does
    // not go on probing during later ones.
    reachability->stopListeningForReachabilityChanges();
}

// The download's own files go the way writes go: from the user's folder
// down. With the download's folder replaced by a link below the user's
// folder, its archive (or a file that is no archive) is neither unpacked nor
// removed where the link points: each refusal is logged and the files there
// keep their bytes.
TEST_F(AssetDownloadTest, TheDownloadsOwnFilesAreNeverRemovedThroughALink)
{
    // The write root is process-wide. Resetting it in a destructor also covers the early return of
    // a failed ASSERT.
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    OstraTest::TempDir outside;
    std::string const zip = ServicesTest::zipBytes(scratch, {{"Content/a.txt", "a"}});
    std::filesystem::create_symlink(outside.path(), root.path() + "/linked");
    Platform::setTrustedWriteRoot(root.path());
    struct Case {
        char const* file;
        // Null stands for the real archive built above; otherwise these bytes are written as the
        // file's content.
        char const* bytes;
        bool isDirectory;
    } const cases[] = {
        {"Pack.bin", "their own file, not an archive", false},
        {"Pack.zip", "their own file, not an archive", false},
        {"Pack.zip", nullptr, false},  // a real archive: not unpacked there either
        {"Pack.zip", nullptr, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.isDirectory ? " into its own folder" : ""));
        std::string const bytes = c.bytes ? std::string(c.bytes) : zip;
        std::string const theirs = outside.write(c.file, bytes);
        // The item's size and digest are taken from the very file behind the link, so they match
        // and the link is the only reason left to refuse.
        auto const item = std::make_shared<JXOAssetDownloadItem const>(
            service.base(), root.path() + "/linked/" + c.file, true, c.isDirectory, userInfo("Pack"), bytes.size(),
            Services::sha256Hex(bytes.data(), bytes.size()));
        // The weak pointer is empty, so the downloader has no delegate and the result is read from
        // the notifications alone.
        auto const downloader =
            std::make_shared<JXOAssetDownloader>(item, std::weak_ptr<JXOAssetDownloaderNotifyProtocol>());
        NotificationRecorder recorder;
        // Calls the unpacking step directly on a file that is already in place, without a
        // transfer, and captures what it logs.
        std::string const log = OstraTest::captureLog([&]() { downloader->unzipTheFile(item->destinationURL()); });
        ASSERT_TRUE(waitForEnd(recorder));
        EXPECT_EQ(1, recorder.count(DownloadFailedNotification));
        // The message names the link itself, root/linked, and not the archive below it: the walk
        // down from the root stops at the first link.
        EXPECT_NE(std::string::npos, log.find("Cannot remove " + root.path() + "/linked: is a link")) << log;
        EXPECT_EQ(std::vector<std::string>{c.file}, listTree(outside.path()));
        EXPECT_EQ(bytes, OstraTest::readWholeFile(theirs));
        // Removes the file by its real path, so the next case's listing of the outside folder
        // shows only its own file.
        std::filesystem::remove(theirs);
    }
}

}  // namespace
