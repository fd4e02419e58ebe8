// The demo content downloader against a catalogue service on 127.0.0.1: the
// list, the archive, the checked rename and the one outcome message of every
// request (52 ready, 51 failed), including offline, unlisted and hostile cases.
#include "earlier_game/demo/DeruzEzuvAssetManager.h"

#include "../shell/LocalHttpServer.h"

#include "services/Digest.h"
#include "services/EasyCache.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

#include "TestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Kessel::DeruzEzuvAssetManager;

// The doubled slash is real: SetUp gives the manager a base address that ends in a slash, and its
// requests arrive with a second one. The first test compares these texts with the paths the server
// saw, so tidying them to a single slash would break it.
char const* const kListPath = "/valt/api//listassets/zkt-deruz-ezuv";
char const* const kDownloadPath = "/valt/api//downloadasset/zkt-deruz-ezuv/Deruz-Ezuv-Content";

// Every category-16 message, in order.
class MessageLog : public Ostra::MessageReceiver {
public:
    MessageLog() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        // The fallback of -1 lies outside the range of 0 to 1 that the first test demands, so a
        // progress message that carries no value shows up as a failure there.
        if (message.mID == DeruzEzuvAssetManager::kProgressMessage) {
            progress.push_back(message.mProperties.floatForKey("downloadProgress", -1.0f));
        }
        return false;
    }
    int count(int id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    // True from the first outcome on, and it stays true until ids is cleared. A test that makes a
    // second request must clear the log first, or its wait ends after one pump on the old outcome.
    bool ended() const
    {
        return count(DeruzEzuvAssetManager::kFailedMessage) + count(DeruzEzuvAssetManager::kReadyMessage) > 0;
    }

    std::vector<int> ids;
    std::vector<float> progress;
};

std::string zipOf(OstraTest::TempDir const& scratch, std::map<std::string, std::string> const& entries)
{
    return zipBytesOf(scratch.path(), entries);
}

// What the catalogue claims about the file, kept apart from the bytes that are sent, so that a
// test can make the two disagree in name, size or digest.
struct Listed {
    std::string file = "DemoContent.zip";
    std::size_t size = 0;
    std::string sha256;  // none when empty
};

// The values are spliced into the JSON without escaping, so names must hold no quote or backslash.
// With an empty sha256 the key is left out altogether, which lets a case get past the digest and
// fail at another check.
std::string listReply(Listed const& listed, std::string const& name = "Deruz-Ezuv-Content")
{
    std::string element = "{\"asset\":\"" + name + "\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\","
                          "\"assetType\":\"dlc\",\"deviceModel\":\"iphone\",\"fileName\":\"" + listed.file +
                          "\",\"fileSize\":" + std::to_string(listed.size) +
                          ",\"fileSizeUncompressed\":" + std::to_string(listed.size) +
                          ",\"language\":\"ge\",\"screenSize\":\"0320x0480\"";
    if (!listed.sha256.empty()) {
        element += ",\"sha256\":\"" + listed.sha256 + "\"";
    }
    return "{\"result\":{\"data\":[" + element + "}]}}";
}

// Outcomes are delivered through the main thread queue, so a test has to pump it to see them. The
// condition is tested after each pump, and the short sleep lets background work proceed in
// between. The result is false only when the deadline passes.
bool pumpUntil(std::function<bool()> const& condition)
{
    // Generous only so that a broken build cannot hang; never a timing assertion.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        Services::MainThreadQueue::pump();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// This state is shared by the whole process, so it is reset before and after every test. Otherwise
// queued calls or a reachability probe could leak from one test into the next.
void resetServices()
{
    EasyCache::setCachesFolder(OstraTest::processTempDir());
    EasyURLCopy::sharedCopier();
    EasyCache::setSharedURLCache(nullptr);
    Services::MainThreadQueue::resetForTests();
    Services::NotificationCenter::resetForTests();
    EasyReachability::sharedReachability()->resetForTests();
    JXOReachability::sharedReachability()->resetForTests();
}

class DeruzEzuvAssetManagerTest : public ::testing::Test {
public:  // the table of failure cases arranges the fixture from outside
    void SetUp() override
    {
        // The old level is saved before it is raised and is put back by TearDown. Two SetUp calls
        // without a TearDown between them would save the raised level and lose the original, which
        // is why the table of failures calls them strictly in pairs.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        resetServices();
        // The probe must be set after resetServices, which resets both reachability objects. Both
        // get the same one, so they cannot disagree about the connection.
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        EasyReachability::sharedReachability()->setProbe(probe);
        JXOReachability::sharedReachability()->setProbe(probe);
        JXONetworkReachability::setMakerWebHost(mServer.hostAndPort());

        mValt = mRoot.path() + "/Library/VALT";
        // This also brings back the root itself, which the table of failures deletes between its
        // cases.
        fs::create_directories(mValt);
        mArchive = zipOf(mScratch,
                         {{"Content/Data/deruz-ezuv.db", database("new")}, {"Content/Script/KS.txt", "KEY\tvalue\n"}});
        // The default is a service where everything agrees: name, size, digest and body. A test
        // then replaces just the part it wants to go wrong.
        serve(mArchive, Listed{"DemoContent.zip", mArchive.size(), sha(mArchive)});
        mManager.reset(new DeruzEzuvAssetManager(mValt, mServer.url("/valt/api/")));
        // The status belongs to the manager, so a test that makes another manager has to set it
        // again. Status 0 is the offline one in these tests.
        mManager->setReachabilityStatus(2);
    }
    void TearDown() override
    {
        // The manager goes first, so anything it left in the queue runs here with the manager
        // already gone, and before the queue itself is reset.
        mManager.reset();
        Services::MainThreadQueue::pump();
        resetServices();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The bytes of a database file: the SQLite header, then anything.
    static std::string database(std::string const& rest) { return std::string("SQLite format 3\0", 16) + rest; }
    static std::string sha(std::string const& bytes) { return Services::sha256Hex(bytes.data(), bytes.size()); }

    // The service lists `listed` and answers the download with `body`.
    void serve(std::string const& body, Listed const& listed)
    {
        // Both routes are replaced together, so a body never stays paired with the listing of an
        // earlier case.
        mServer.route(kListPath, 200, listReply(listed));
        mServer.route(kDownloadPath, 200, body);
    }

    // Asks for the content and pumps until the request has ended.
    void download()
    {
        mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
        // A failed ASSERT leaves only this helper, not the test that called it, so after a timeout
        // the caller's own checks still run. The log must hold no earlier outcome when this is
        // called.
        ASSERT_TRUE(pumpUntil([this]() { return mLog.ended(); }));
        // Nothing more arrives once the request has ended.
        Services::MainThreadQueue::pump();
    }

    std::string finalPath() const { return mValt + "/DeruzEzuvContent-Final.zip"; }

    // Every file below the test's root, relative to it.
    std::vector<std::string> filesBelowRoot() const
    {
        // Directories are listed too, which is why an untouched root gives "Library" and
        // "Library/VALT". The iteration order is unspecified, so the result is sorted before it is
        // compared.
        std::vector<std::string> out;
        for (auto const& entry : fs::recursive_directory_iterator(mRoot.path())) {
            out.push_back(fs::relative(entry.path(), mRoot.path()).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    int mSeverity = 0;
    // Holds nothing but what the manager is given or writes itself. Archives are built in mScratch
    // instead, so they never appear in filesBelowRoot.
    OstraTest::TempDir mRoot;
    OstraTest::TempDir mScratch;
    // Lives for the whole test, even when the fixture is set up again for the next case, so its
    // routes stay until they are replaced.
    ShellTest::LocalHttpServer mServer;
    std::string mValt;
    std::string mArchive;
    MessageLog mLog;
    // Held by pointer so that a case can swap in a manager with another service address, and so
    // that TearDown can destroy it before the services are reset.
    std::unique_ptr<DeruzEzuvAssetManager> mManager;
};

TEST_F(DeruzEzuvAssetManagerTest, ListsDownloadsChecksRenamesAndThenReportsReady)
{
    EXPECT_FALSE(mManager->checkIfDownloadedFileIsComplete());
    download();

    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_EQ(0, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
    EXPECT_EQ(DeruzEzuvAssetManager::kReadyMessage, mLog.ids.back()) << "ready comes after the last progress";
    for (float p : mLog.progress) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
    }
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
    // The archive arrives under the name from the list and is then renamed, so nothing may remain
    // under that first name.
    EXPECT_FALSE(fs::exists(mValt + "/DemoContent.zip"));
    EXPECT_TRUE(mManager->checkIfDownloadedFileIsComplete());
    EXPECT_EQ(0, mManager->numBytesForDownload());
    EXPECT_FALSE(mManager->isBusy());

    std::vector<std::string> const asked = mServer.paths();
    // Exactly two requests, the list before the download: the manager needs the listed entry to
    // check what it receives.
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(kListPath, asked[0]);
    EXPECT_EQ(kDownloadPath, asked[1]);
}

TEST_F(DeruzEzuvAssetManagerTest, ANewArchiveReplacesAnOlderOneInOneStep)
{
    std::string const older = zipOf(mScratch, {{"Data/deruz-ezuv.db", database("older")}});
    {
        // The inner scope closes the stream, so the bytes are on disk before the manager looks at
        // the file.
        std::ofstream out(finalPath(), std::ios::binary);
        out << older;
    }
    // The older file must itself count as complete, or the test would show only that a broken file
    // is replaced. Its entry lacks the leading Content folder, a layout that is accepted as well.
    ASSERT_TRUE(mManager->checkIfDownloadedFileIsComplete());
    download();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
}

// Each way a request can go wrong ends in one failure message, leaves no
// final archive, no downloaded file, and nothing outside the VALT folder.
TEST_F(DeruzEzuvAssetManagerTest, EveryFailureEndsInOneFailureMessage)
{
    std::string const notZip(2000, 'z');
    // These archives are listed with their true size and no digest, so size and digest give no
    // reason to refuse them and only a look inside the archive can.
    std::string const noDatabase = zipOf(mScratch, {{"Content/Script/KS.txt", "KEY\tvalue\n"}});
    std::string const lowerCaseDatabase = zipOf(mScratch, {{"content/data/deruz-ezuv.db", database("x")}});
    std::string const notADatabase = zipOf(mScratch, {{"Content/Data/deruz-ezuv.db", "<html>not found</html>"}});
    struct Case {
        char const* what;
        // Runs after SetUp on a fixture that would succeed, and spoils one thing in it.
        std::function<void(DeruzEzuvAssetManagerTest&)> arrange;
    };
    std::vector<Case> const cases = {
        {"offline", [](DeruzEzuvAssetManagerTest& t) { t.mManager->setReachabilityStatus(0); }},
        {"list request refused",
         [](DeruzEzuvAssetManagerTest& t) { t.mServer.route(kListPath, 500, "<html>broken</html>"); }},
        {"service unreachable",
         [](DeruzEzuvAssetManagerTest& t) {
             // Relies on nothing listening on port 1 of this machine, so the connection itself
             // fails.
             t.mManager.reset(new DeruzEzuvAssetManager(t.mValt, "http://127.0.0.1:1/valt/api/"));
             t.mManager->setReachabilityStatus(2);
         }},
        {"service address unusable",
         [](DeruzEzuvAssetManagerTest& t) {
             t.mManager.reset(new DeruzEzuvAssetManager(t.mValt, "file:///etc/"));
             t.mManager->setReachabilityStatus(2);
         }},
        {"list not JSON", [](DeruzEzuvAssetManagerTest& t) { t.mServer.route(kListPath, 200, "<html>hi</html>"); }},
        {"asset not listed",
         [](DeruzEzuvAssetManagerTest& t) {
             t.mServer.route(kListPath, 200, listReply(Listed{"Other.zip", 10, ""}, "Other-Content"));
         }},
        {"download answered 404", [](DeruzEzuvAssetManagerTest& t) { t.mServer.route(kDownloadPath, 404, "gone"); }},
        {"size differs from the list",
         [](DeruzEzuvAssetManagerTest& t) {
             // The body is a valid archive and no digest is listed, so the size, 7 bytes too
             // large, is the only thing that can give it away.
             t.serve(t.mArchive, Listed{"DemoContent.zip", t.mArchive.size() + 7, ""});
         }},
        {"digest differs from the list",
         [](DeruzEzuvAssetManagerTest& t) {
             // Here the size is right and the archive valid, so only the digest can fail.
             t.serve(t.mArchive, Listed{"DemoContent.zip", t.mArchive.size(), sha("something else")});
         }},
        {"not a zip",
         [&](DeruzEzuvAssetManagerTest& t) { t.serve(notZip, Listed{"DemoContent.zip", notZip.size(), ""}); }},
        {"zip without the database",
         [&](DeruzEzuvAssetManagerTest& t) { t.serve(noDatabase, Listed{"DemoContent.zip", noDatabase.size(), ""}); }},
        {"database entry in another case",
         [&](DeruzEzuvAssetManagerTest& t) {
             t.serve(lowerCaseDatabase, Listed{"DemoContent.zip", lowerCaseDatabase.size(), ""});
         }},
        {"database entry that is no database",
         [&](DeruzEzuvAssetManagerTest& t) {
             t.serve(notADatabase, Listed{"DemoContent.zip", notADatabase.size(), ""});
         }},
        {"invalid file under the final name",
         [&](DeruzEzuvAssetManagerTest& t) {
             // The listed name is already the final one, so the bad bytes may be written where a
             // complete archive is expected. The failure has to leave nothing there either.
             t.serve(notZip, Listed{"DeruzEzuvContent-Final.zip", notZip.size(), ""});
         }},
        {"file name climbs out",
         [](DeruzEzuvAssetManagerTest& t) {
             // From Library/VALT two steps up lead to the test's root, so an escaped file would
             // land there as escaped.zip, where filesBelowRoot would find it.
             t.serve(t.mArchive, Listed{"../../escaped.zip", t.mArchive.size(), ""});
         }},
        {"absolute file name",
         [](DeruzEzuvAssetManagerTest& t) {
             t.serve(t.mArchive, Listed{t.mRoot.path() + "/absolute.zip", t.mArchive.size(), ""});
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so each case first undoes the previous one,
        // and the last is undone by the framework. The manager is destroyed before its folder is
        // deleted, and the log is cleared after the pump in TearDown, so no late message counts
        // for the next case.
        TearDown();
        fs::remove_all(mRoot.path());
        mLog.ids.clear();
        mLog.progress.clear();
        SetUp();
        c.arrange(*this);

        download();
        EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
        EXPECT_EQ(0, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
        EXPECT_FALSE(mManager->checkIfDownloadedFileIsComplete());
        EXPECT_FALSE(mManager->isBusy());
        // The count has to return to zero even in the cases where the list had already announced a
        // size.
        EXPECT_EQ(0, mManager->numBytesForDownload());
        EXPECT_EQ((std::vector<std::string>{"Library", "Library/VALT"}), filesBelowRoot());
    }
}

// The server may list the content in several versions, in any order: the
// download is of the highest version, checked against that version's entry.
TEST_F(DeruzEzuvAssetManagerTest, TheHighestListedVersionIsDownloaded)
{
    // The version goes into the file name and the entry, but the download path is the same for all
    // versions. Choosing a wrong entry therefore shows as a size or digest that does not match the
    // bytes sent.
    auto element = [](char const* version, std::size_t size, std::string const& digest) {
        return std::string("{\"asset\":\"Deruz-Ezuv-Content\",\"assetVersion\":\"") + version +
               "\",\"assetQuality\":\"HQ\",\"assetType\":\"dlc\",\"deviceModel\":\"iphone\",\"fileName\":\"Demo-" +
               version + ".zip\",\"fileSize\":" + std::to_string(size) +
               ",\"fileSizeUncompressed\":" + std::to_string(size) +
               ",\"language\":\"ge\",\"screenSize\":\"0320x0480\",\"sha256\":\"" + digest + "\"}";
    };
    // Versions are numbers, so 2.9 is above 2.10; only 2.9's entry describes
    // the bytes the service sends.
    std::string const right = element("2.9", mArchive.size(), sha(mArchive));
    std::string const older = element("2.10", mArchive.size() + 7, sha("older bytes"));
    std::string const oldest = element("1.0", mArchive.size() + 3, sha("oldest bytes"));
    // The right entry stands in the middle, first and last in turn, so code that simply took the
    // first or the last entry would fail at least one pass.
    for (std::string const& data : {older + "," + right + "," + oldest, right + "," + older, oldest + "," + right}) {
        SCOPED_TRACE(data);
        // Removes the archive of the previous pass, so that it cannot satisfy the comparison
        // below. On the first pass there is none, and remove just returns false.
        fs::remove(finalPath());
        mLog.ids.clear();
        mServer.route(kListPath, 200, "{\"result\":{\"data\":[" + data + "]}}");
        download();
        EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
        EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
    }
}

TEST_F(DeruzEzuvAssetManagerTest, OfflineAsksTheServiceNothing)
{
    mManager->setReachabilityStatus(0);
    download();
    EXPECT_TRUE(mServer.paths().empty());
    // Comparing the whole list shows that no progress message was sent either.
    EXPECT_EQ(std::vector<int>{DeruzEzuvAssetManager::kFailedMessage}, mLog.ids);
}

TEST_F(DeruzEzuvAssetManagerTest, AFailedDownloadKeepsTheOlderArchive)
{
    std::string const older = zipOf(mScratch, {{"Data/deruz-ezuv.db", database("older")}});
    {
        std::ofstream out(finalPath(), std::ios::binary);
        out << older;
    }
    // The body has exactly the listed length, so the size agrees and the content alone is wrong.
    mServer.route(kDownloadPath, 200, std::string(mArchive.size(), 'x'));
    download();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
    EXPECT_EQ(older, OstraTest::readWholeFile(finalPath()));
}

TEST_F(DeruzEzuvAssetManagerTest, ARequestWhileBusyAsksNothingAndAFailedOneCanBeRepeated)
{
    mServer.route(kDownloadPath, 404, "gone");
    mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
    // The second call comes while the first is still running. It must add neither a request nor an
    // outcome, and the pump after the wait would bring a second failure to light.
    mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
    ASSERT_TRUE(pumpUntil([this]() { return mLog.ended(); }));
    Services::MainThreadQueue::pump();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
    EXPECT_EQ(2u, mServer.paths().size()) << "one list and one download";

    mLog.ids.clear();
    mServer.route(kDownloadPath, 200, mArchive);
    download();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_TRUE(mManager->checkIfDownloadedFileIsComplete());
}

TEST_F(DeruzEzuvAssetManagerTest, StoppingEndsTheRequestQuietlyAndLeavesNoFile)
{
    // The queue is held, so the download is queued but never runs.
    mManager->suspendDownloadQueue();
    mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
    // A size above zero means the list has been answered, so the stop falls between the list and
    // the transfer.
    ASSERT_TRUE(pumpUntil([this]() { return mManager->numBytesForDownload() > 0; }));
    mManager->stopAllDownloads();
    mManager->resumeDownloadQueue();
    // Silence cannot be waited for, so the queue gets 20 rounds of 2 ms, at least 40 ms, after it
    // was resumed. A download that had survived the stop would have its chance to report here.
    for (int i = 0; i < 20; ++i) {
        Services::MainThreadQueue::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(mLog.ended());
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ(0, mManager->numBytesForDownload());
    EXPECT_EQ((std::vector<std::string>{"Library", "Library/VALT"}), filesBelowRoot());
}

// Stopping with nothing running touches no file, not even one under the
// download's own name, sends nothing, and the next request runs as usual.
TEST_F(DeruzEzuvAssetManagerTest, StoppingWhileIdleOnlyEmptiesTheQueue)
{
    download();
    ASSERT_TRUE(mManager->checkIfDownloadedFileIsComplete());
    // The same name that the service lists, so a stop that deleted the download's file without a
    // running request would remove this one.
    std::string const stray = mValt + "/DemoContent.zip";
    {
        std::ofstream out(stray, std::ios::binary);
        out << "not a download of this run";
    }
    mLog.ids.clear();
    mManager->stopAllDownloads();
    Services::MainThreadQueue::pump();
    EXPECT_TRUE(mLog.ids.empty());
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ(0, mManager->numBytesForDownload());
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
    EXPECT_EQ("not a download of this run", OstraTest::readWholeFile(stray));
    EXPECT_TRUE(mManager->checkIfDownloadedFileIsComplete());

    fs::remove(stray);
    download();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_EQ(0, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
}

// Without a service the archive comes from a file of the content tree, with
// the same outcome messages and checks, and asks the network nothing.
TEST_F(DeruzEzuvAssetManagerTest, AContentTreeSourceIsCopiedCheckedAndRenamedWithoutTheNetwork)
{
    std::string const source = mScratch.write("Shipped.zip", mArchive);
    mManager->setLocalSource(source);
    mManager->setReachabilityStatus(0);  // offline is no obstacle
    mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
    EXPECT_FALSE(mLog.ended()) << "the answer never comes inside the call";
    EXPECT_TRUE(mManager->isBusy());
    // This asks a second time while the first request is still busy. The single ready message
    // below shows that the extra call started nothing of its own.
    download();

    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_EQ(0, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
    EXPECT_EQ(DeruzEzuvAssetManager::kReadyMessage, mLog.ids.back());
    ASSERT_FALSE(mLog.progress.empty());
    EXPECT_FLOAT_EQ(1.0f, mLog.progress.back());
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(source)) << "the content tree is only read";
    EXPECT_TRUE(mManager->checkIfDownloadedFileIsComplete());
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_TRUE(mServer.paths().empty());
    EXPECT_EQ((std::vector<std::string>{"Library", "Library/VALT", "Library/VALT/DeruzEzuvContent-Final.zip"}),
              filesBelowRoot());
}

// A content-tree source that is missing, not an archive, or asked for under
// another name ends in one failure message and leaves an older archive as it was.
TEST_F(DeruzEzuvAssetManagerTest, AContentTreeSourceThatIsNoArchiveFailsAndKeepsTheOlderOne)
{
    std::string const older = zipOf(mScratch, {{"Data/deruz-ezuv.db", database("older")}});
    struct Case {
        char const* what;
        std::string bytes;  // the source's; none written when empty
        std::string asset;
    } const cases[] = {
        {"missing", "", DeruzEzuvAssetManager::kAssetName},
        {"not a zip", std::string(3000, 'z'), DeruzEzuvAssetManager::kAssetName},
        {"no database", zipOf(mScratch, {{"Content/Script/KS.txt", "KEY\tvalue\n"}}), DeruzEzuvAssetManager::kAssetName},
        {"another asset", mArchive, "Some-Other-Content"},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        mScratch.write("older.zip", older);
        // The older archive is put back before every case, so each one starts from the same state
        // whatever the previous one did.
        fs::copy_file(mScratch.path() + "/older.zip", finalPath(), fs::copy_options::overwrite_existing);
        // Each case has its own path, so the first one names a file that was never written.
        std::string const source = mScratch.path() + "/source" + std::to_string(n++) + ".zip";
        if (!c.bytes.empty()) {
            mScratch.write(fs::path(source).filename().string(), c.bytes);
        }
        mManager->setLocalSource(source);
        mLog.ids.clear();
        // Called directly because download() always asks for the usual asset name.
        mManager->downloadAsset(c.asset);
        ASSERT_TRUE(pumpUntil([this]() { return mLog.ended(); }));
        EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kFailedMessage));
        EXPECT_EQ(0, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
        EXPECT_EQ(older, OstraTest::readWholeFile(finalPath()));
        EXPECT_EQ((std::vector<std::string>{"Library", "Library/VALT", "Library/VALT/DeruzEzuvContent-Final.zip"}),
                  filesBelowRoot());
        EXPECT_FALSE(mManager->isBusy());
    }
}

// Stopped before the copy ran, or by a listener of its progress: no outcome
// message, no file, and the next request runs.
TEST_F(DeruzEzuvAssetManagerTest, AStoppedContentTreeCopyEndsQuietly)
{
    mManager->setLocalSource(mScratch.write("Shipped.zip", mArchive));
    mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
    // The copy is only queued at this point, so the stop arrives before any of it has run.
    mManager->stopAllDownloads();
    Services::MainThreadQueue::pump();
    EXPECT_FALSE(mLog.ended());

    struct StopOnProgress : Ostra::MessageReceiver {
        // Calls back into the manager while the manager is still sending its progress, so the stop
        // has to work from inside the copy. The receiver holds a reference and must not outlive
        // the manager, which the block below ensures.
        explicit StopOnProgress(DeruzEzuvAssetManager& m) : Ostra::MessageReceiver(16), manager(m) {}
        bool messageRx(Ostra::Message const& message) override
        {
            if (message.mID == DeruzEzuvAssetManager::kProgressMessage) {
                manager.stopAllDownloads();
            }
            return false;
        }
        DeruzEzuvAssetManager& manager;
    };
    {
        StopOnProgress stopper(*mManager);
        mManager->downloadAsset(DeruzEzuvAssetManager::kAssetName);
        Services::MainThreadQueue::pump();
    }
    // The log was not cleared in between, so a count of one also shows that the first copy,
    // stopped before it ran, sent no progress.
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kProgressMessage));
    EXPECT_FALSE(mLog.ended());
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ((std::vector<std::string>{"Library", "Library/VALT"}), filesBelowRoot());

    download();
    EXPECT_EQ(1, mLog.count(DeruzEzuvAssetManager::kReadyMessage));
    EXPECT_EQ(mArchive, OstraTest::readWholeFile(finalPath()));
}

TEST(DeruzEzuvAssetManagerProgress, IsAFractionOfTheListedSizeAndNeverDividesByZero)
{
    struct Case {
        long long bytes;
        long long total;
        float expected;
    } const cases[] = {
        {0, 0, 0.0f}, {500, 0, 0.0f}, {500, -3, 0.0f}, {-5, 100, 0.0f},
        {25, 100, 0.25f}, {100, 100, 1.0f}, {250, 100, 1.0f},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(c.expected, DeruzEzuvAssetManager::progressFraction(c.bytes, c.total))
            << c.bytes << " of " << c.total;
    }
}

TEST(DeruzEzuvAssetManagerArchive, OnlyAZipHoldingTheDatabaseCounts)
{
    OstraTest::TempDir dir;
    // The explicit length of 16 keeps the closing zero byte, which belongs to the header. Built
    // from the literal alone, the string would stop after 15 characters.
    std::string const db = std::string("SQLite format 3\0", 16) + "pages";
    std::string const good = dir.write("good.zip", zipOf(dir, {{"Content/Data/deruz-ezuv.db", db}}));
    dir.write("bare.zip", zipOf(dir, {{"Data/deruz-ezuv.db", db}}));
    dir.write("empty.zip", "");
    dir.write("text.zip", "not a zip at all");
    dir.write("nodb.zip", zipOf(dir, {{"Content/Data/other.db", db}}));
    // Six bytes that start like the header but end before it is complete. The html entry that
    // follows is longer than 16 bytes, so there the content and not the length is wrong.
    dir.write("short.zip", zipOf(dir, {{"Content/Data/deruz-ezuv.db", "SQLite"}}));
    dir.write("html.zip", zipOf(dir, {{"Content/Data/deruz-ezuv.db", "<html>gone</html> and some more"}}));
    fs::create_directories(dir.path() + "/folder.zip");
    // The link points at a valid archive and is refused all the same: the path must be a file
    // itself. The folder with a zip name is refused too.
    fs::create_symlink(good, dir.path() + "/link.zip");
    struct Case {
        char const* name;
        bool valid;
    } const cases[] = {
        {"good.zip", true},   {"bare.zip", true},   {"missing.zip", false}, {"empty.zip", false},
        {"text.zip", false},  {"nodb.zip", false},  {"short.zip", false},   {"html.zip", false},
        {"folder.zip", false}, {"link.zip", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.valid, DeruzEzuvAssetManager::isValidArchive(dir.path() + "/" + c.name)) << c.name;
    }
}

TEST(DeruzEzuvAssetManagerArchive, TheArchiveShippedInTheContentTreeCounts)
{
    // Read from the source tree and not from a temporary folder, so this fails when the shipped
    // archive is missing there or no longer passes the check that downloads must pass.
    std::string const shipped = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Demo/DeruzEzuvContent-Final.zip";
    EXPECT_TRUE(DeruzEzuvAssetManager::isValidArchive(shipped)) << shipped;
}

}  // namespace
