// The developer file source end to end: a cloud folder served by a local HTTP
// server, the handler registered with the engine's file manager ahead of the
// content folder, and the host's file lists.
#include "services/DevelopmentFileList.h"
#include "services/DropboxFileHandler.h"
#include "services/DropboxResources.h"

#include "LogCapture.h"
#include "ServicesTestSupport.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ServicesTest::pumpUntil;

// First component of each cloud path the tests build with cloud().
char const* const kApp = "com.example.tarrow";
// The fake server demands this as its bearer token, and the first test searches the log for it.
char const* const kToken = "test-token-123";

// The cloud folder: files by cloud path; folders are implied by the paths.
class FakeCloud {
public:
    // Registers the three routes before the server starts. The handlers run on the server's
    // threads while the test runs on its own, so whatever they share is reached under mMutex.
    FakeCloud()
    {
        httplib::Server& s = mServer.server();
        s.Get("/api/metadata", [this](httplib::Request const& req, httplib::Response& res) {
            if (!authorised(req, res)) {
                return;
            }
            std::string const path = req.get_param_value("path");
            // Called before the lock below is taken, because count() locks the same non-recursive
            // mutex; the other order would deadlock. Requests that end in 404 are counted too.
            count("metadata", path);
            std::lock_guard<std::mutex> lock(mMutex);
            // A raw listing wins over stored files, which lets a test send malformed JSON for a
            // path.
            auto const raw = mRawListings.find(path);
            if (raw != mRawListings.end()) {
                res.set_content(raw->second, "application/json");
                return;
            }
            nlohmann::json reply;
            auto const file = mFiles.find(path);
            if (file != mFiles.end()) {
                reply = {{"path", path}, {"is_dir", false}, {"modified", mModified[path]}};
            } else {
                // Maps each direct child's full path to whether it is a folder. For the folder
                // "/app/Content", a file "/app/Content/Tarrow/x.xml" leaves the rest
                // "Tarrow/x.xml", whose slash at 6 gives the child "/app/Content/Tarrow", marked
                // as a folder. Several files below one subfolder collapse into a single entry.
                std::map<std::string, bool> children;
                // The closing slash keeps a sibling such as "ObjectsOld" from matching the folder
                // "Objects".
                std::string const prefix = path + "/";
                for (auto const& f : mFiles) {
                    if (f.first.compare(0, prefix.size(), prefix) == 0) {
                        std::string const rest = f.first.substr(prefix.size());
                        std::size_t const slash = rest.find('/');
                        // With no slash in the rest, substr(0, npos) keeps the whole name and the
                        // child is a file.
                        children[prefix + rest.substr(0, slash)] = slash != std::string::npos;
                    }
                }
                // Folders exist only through the files below them, so a path with no children is
                // unknown.
                if (children.empty()) {
                    res.status = 404;
                    return;
                }
                reply = {{"path", path}, {"is_dir", true}, {"contents", nlohmann::json::array()}};
                for (auto const& child : children) {
                    reply["contents"].push_back({{"path", child.first}, {"is_dir", child.second}});
                }
            }
            res.set_content(reply.dump(), "application/json");
        });
        s.Get("/api/download", [this](httplib::Request const& req, httplib::Response& res) {
            if (!authorised(req, res)) {
                return;
            }
            std::string const path = req.get_param_value("path");
            count("download", path);
            std::lock_guard<std::mutex> lock(mMutex);
            auto const file = mFiles.find(path);
            if (file == mFiles.end()) {
                res.status = 404;
                return;
            }
            res.set_content(file->second, "application/octet-stream");
        });
        s.Post("/api/upload", [this](httplib::Request const& req, httplib::Response& res) {
            if (!authorised(req, res)) {
                return;
            }
            std::string const path = req.get_param_value("path");
            // Stored before it is counted: a test that waits for the count then reads the file.
            put(path, req.body);
            count("upload", path);
        });
        mServer.start();
    }

    // Bytes and timestamp change under one lock, so a request sees both old or both new. Tests
    // that replace a file and want the change noticed through metadata pass a higher timestamp
    // than the default.
    void put(std::string const& cloudPath, std::string const& bytes, double modified = 100.0)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFiles[cloudPath] = bytes;
        mModified[cloudPath] = modified;
    }
    void putRawListing(std::string const& cloudPath, std::string const& body)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRawListings[cloudPath] = body;
    }
    std::string file(std::string const& cloudPath)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFiles.count(cloudPath) ? mFiles[cloudPath] : std::string("<none>");
    }
    // Requests of one kind ("metadata", "download", "upload") for a path, or for any path.
    int requests(std::string const& kind, std::string const& path = std::string())
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int n = 0;
        for (auto const& entry : mCounts) {
            if (entry.first.first == kind && (path.empty() || entry.first.second == path)) {
                n += entry.second;
            }
        }
        return n;
    }
    int unauthorised()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mUnauthorised;
    }
    std::string baseURL() const { return mServer.url("/api"); }

private:
    // On failure it sets the 401 reply itself, so a route only has to return. Such requests raise
    // mUnauthorised and do not appear in mCounts. The lock is released on return, which lets the
    // caller take it afterwards.
    bool authorised(httplib::Request const& req, httplib::Response& res)
    {
        if (req.get_header_value("Authorization") == std::string("Bearer ") + kToken) {
            return true;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        ++mUnauthorised;
        res.status = 401;
        return false;
    }
    // Takes mMutex itself, so the caller must not hold it.
    void count(std::string const& kind, std::string const& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCounts[std::make_pair(kind, path)];
    }

    // Guards the maps and the counter below, which the server's threads and the test thread share.
    std::mutex mMutex;
    std::map<std::string, std::string> mFiles;
    std::map<std::string, double> mModified;
    std::map<std::string, std::string> mRawListings;
    // Number of authorised requests by pair of kind and path.
    std::map<std::pair<std::string, std::string>, int> mCounts;
    int mUnauthorised = 0;
    // Declared last, so it is built after the maps and the mutex its routes use and destroyed
    // before them.
    ServicesTest::LocalServer mServer;
};

// Holds either kind of answer: a read fills bytes and tag, an existence query fills exists, and
// the fields of the other kind keep their defaults.
struct Answer {
    std::string path;
    std::string handler;
    std::string bytes;
    std::string actualPath;
    bool exists = false;
    std::string tag;
};

// Records read and existence answers; takes ownership of the buffers.
class Recorder {
public:
    void onRead(void* data)
    {
        // The parameter type depends on the call the callback was given to, so onRead fits
        // readFile only and onExists fits fileExists only.
        auto* p = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        Answer a;
        a.path = p->path;
        a.handler = p->handlerName;
        // Built from pointer and length, so zero bytes in the data survive. A null buffer is
        // recorded as empty content.
        a.bytes = p->buffer ? std::string(p->buffer, p->length) : std::string();
        a.actualPath = p->actualPath;
        a.tag = p->userData.keyExists("tag") ? p->userData["tag"].asString() : "";
        // The content was copied above. Without this the buffer would leak; deleting a null
        // pointer does nothing.
        delete[] p->buffer;
        answers.push_back(a);
    }
    void onExists(void* data)
    {
        auto* p = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data);
        Answer a;
        a.path = p->path;
        a.handler = p->handlerName;
        a.exists = p->exists;
        a.actualPath = p->actualPath;
        answers.push_back(a);
    }
    std::vector<Answer> answers;
};

// Notes each delegate call so that a test can wait for it and compare it. listings and directories
// grow together, so the same index in both belongs to one answer.
class HostRecorder : public DropboxResourcesDelegate {
public:
    void DropboxResourcesInitSuccess(DropboxResources*) override { ++successes; }
    void DropboxResourcesInitFailOrCancel(DropboxResources*) override { ++failures; }
    void DropboxResourcesGotFiles(std::vector<std::string> const& files, std::string const& directory,
                                  std::string const& extension) override
    {
        listings.push_back(files);
        // Joined into one string so that a single comparison covers folder and extension, as in
        // "/Content/Levels|xml".
        directories.push_back(directory + "|" + extension);
    }
    void tweakerFileUpdated(std::string const& localPath) override { tweaks.push_back(localPath); }

    int successes = 0;
    int failures = 0;
    std::vector<std::vector<std::string>> listings;
    std::vector<std::string> directories;
    std::vector<std::string> tweaks;
};

// Turns a path below the app's folder into a full cloud path: "tweakables.csv" becomes
// "/com.example.tarrow/tweakables.csv".
std::string cloud(std::string const& fullPath)
{
    return std::string("/") + kApp + "/" + fullPath;
}

// Sets up two sources for the same files, a cloud folder behind a local server and a content
// folder on disk. Nothing is linked until a test calls attach() or builds its own client, so tests
// can first adjust the files or the settings.
class DeveloperFileSourceTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The file manager and the handler are singletons, so what an earlier test registered
        // would otherwise carry over.
        Ostra::FileManager::resetForTests();
        DropboxFileHandler::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mContent.path(), 1);
        // x.xml lies in both sources with different bytes, y.xml only on disk and z.xml only in
        // the cloud, so handler name and bytes show which source answered.
        mContent.write("Tarrow/Data/x.xml", "local x");
        mContent.write("Tarrow/Data/y.xml", "local y");
        mCloud.put(cloud("Content/Tarrow/Data/x.xml"), "remote x");
        mCloud.put(cloud("Content/Tarrow/Data/z.xml"), "remote z");
    }
    void TearDown() override
    {
        // The client goes first, while the handler, the file manager, its delegate mHost and the
        // server still exist.
        mResources.reset();
        Ostra::FileManager::resetForTests();
        DropboxFileHandler::resetForTests();
        ServicesFixture::TearDown();
    }

    DropboxSettings settings() const
    {
        DropboxSettings s;
        s.baseURL = mCloud.baseURL();
        s.accessToken = kToken;
        s.appIdentifier = kApp;
        s.cacheFolder = mScratch.file("cache");
        return s;
    }

    // Links a client and registers the handler as the shell does.
    void attach(DropboxSettings const& s)
    {
        mResources.reset(new DropboxResources());
        ASSERT_TRUE(mResources->initWithSettings(s, &mHost));
        DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
        // The handler gets a client that is already linked and is configured before it is
        // registered, so the file manager never asks it half set up.
        handler->init(mResources.get());
        Services::configureDevelopmentFileHandler(*handler);
        Ostra::FileManager::getInstancePtr()->addFileHandler(25, handler);
    }
    void attach() { attach(settings()); }

    // The tag travels with the request as user data and comes back in the answer, which tells
    // apart two reads of the same path.
    void read(std::string const& path, std::string const& tag = std::string())
    {
        Ostra::PropertyList user;
        user.setValueForKey("tag", Ostra::Property(tag));
        Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&mRecorder, &Recorder::onRead),
                                                       user, Ostra::FileManager::PP_NO_TAGS);
    }
    void exists(std::string const& path)
    {
        Ostra::FileManager::getInstancePtr()->fileExists(
            path, Ostra::makeCallback(&mRecorder, &Recorder::onExists), Ostra::PropertyList(),
            Ostra::FileManager::PP_NO_TAGS);
    }
    // n is the total number of answers recorded since the list was last cleared, not the number
    // still to come.
    bool waitForAnswers(std::size_t n)
    {
        return pumpUntil([&]() { return mRecorder.answers.size() >= n; });
    }

    FakeCloud mCloud;
    OstraTest::TempDir mContent;
    OstraTest::TempDir mScratch;
    HostRecorder mHost;
    Recorder mRecorder;
    // Declared last, so if it were still set at destruction it would go before the host recorder
    // and the server it uses.
    std::unique_ptr<DropboxResources> mResources;
};

TEST_F(DeveloperFileSourceTest, ReadsComeFromTheCloudFolderBeforeTheContentFolder)
{
    // Verbose logging and the cache dump both run inside the capture, so the token is searched for
    // in the most detailed output the test can cause.
    std::string const log = OstraTest::captureStderr([&]() {
        attach();
        mResources->setVerboseLogging(true);
        read("/Tarrow/Data/x.xml");
        // The result is not looked at here; the check on the number of answers after the capture
        // fails if the wait ran out.
        waitForAnswers(1);
        mResources->logCaches();
    });
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_EQ(mHost.successes, 1);
    ASSERT_EQ(mRecorder.answers.size(), 1u);
    Answer const& a = mRecorder.answers[0];
    EXPECT_EQ(a.handler, "DROPBOX");
    EXPECT_EQ(a.path, "/Tarrow/Data/x.xml");
    EXPECT_EQ(a.bytes, "remote x");
    // The copy lies below the cache folder, at a path made from the whole cloud path.
    EXPECT_EQ(a.actualPath, mScratch.file("cache") + "/files" + cloud("Content/Tarrow/Data/x.xml"));
    EXPECT_EQ(OstraTest::readWholeFile(a.actualPath), "remote x");
    EXPECT_EQ(mCloud.unauthorised(), 0);

    exists("/Tarrow/Data/z.xml");
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_EQ(mRecorder.answers[1].handler, "DROPBOX");
    EXPECT_TRUE(mRecorder.answers[1].exists);
    // An existence answer names the base path plus the requested path, without the app's root,
    // whereas a read names the local copy.
    EXPECT_EQ(mRecorder.answers[1].actualPath, "Content/Tarrow/Data/z.xml");
}

TEST_F(DeveloperFileSourceTest, AMissingRemoteFileFallsThroughToTheNextSource)
{
    attach();
    read("/Tarrow/Data/y.xml");
    read("/Tarrow/Data/nowhere.xml");
    exists("/Tarrow/Data/y.xml");
    ASSERT_TRUE(waitForAnswers(3));
    std::map<std::string, Answer> byPath;
    for (Answer const& a : mRecorder.answers) {
        // Answers may arrive in any order, so they are looked up by path. The "?" gives a positive
        // existence answer its own key; otherwise the read and the query for y.xml would overwrite
        // each other.
        byPath[a.path + (a.exists ? "?" : "")] = a;
    }
    EXPECT_EQ(byPath["/Tarrow/Data/y.xml"].handler, "FILE_SYSTEM");
    EXPECT_EQ(byPath["/Tarrow/Data/y.xml"].bytes, "local y");
    EXPECT_EQ(byPath["/Tarrow/Data/nowhere.xml"].handler, "NOT_FOUND");
    EXPECT_EQ(byPath["/Tarrow/Data/y.xml?"].handler, "FILE_SYSTEM");
    // A miss must also remove its pending entry, not only pass the request on.
    EXPECT_EQ(DropboxFileHandler::getInstancePtr()->pendingCount(), 0u);
}

TEST_F(DeveloperFileSourceTest, RefusedRequestsNeverReachTheCloud)
{
    // The local copies make a refused request end in FILE_SYSTEM, so the table can tell a request
    // passed on from a path that no source accepts, which ends in NOT_FOUND.
    mContent.write("Tarrow/Textures/a.png", "local png");
    mContent.write("Tarrow/Sounds/a.wav", "local wav");
    mContent.write("Tarrow/Textures/NO_TEX.png", "placeholder");
    mCloud.put(cloud("Content/Tarrow/Textures/a.png"), "remote png");
    attach();

    struct Case {
        char const* path;
        bool read;
        char const* handler;  // answered synchronously by this source
    };
    Case const cases[] = {
        {"/Tarrow/Sounds/a.wav", true, "FILE_SYSTEM"},           // extension not served
        {"/Tarrow/Textures/NO_TEX.png", true, "FILE_SYSTEM"},    // blocked file
        {"/Tarrow/Textures/NO_TEX.png", false, "FILE_SYSTEM"},   // blocked for existence too
        {"/Tarrow/Textures/a.png", true, "FILE_SYSTEM"},         // read inside a blocked folder
        {"/Tarrow/Data/../../../etc/passwd.xml", true, "NOT_FOUND"},
        {"/Tarrow/Data/..", true, "NOT_FOUND"},
        {"/Tarrow/Data/../Data/x.xml", true, "FILE_SYSTEM"},     // ".." never goes to the cloud
        {"/Tarrow/Data\\x.xml", true, "NOT_FOUND"},
        {"/", true, "NOT_FOUND"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        // Each row expects exactly one answer, so the previous row's must be gone.
        mRecorder.answers.clear();
        c.read ? read(c.path) : exists(c.path);
        ASSERT_EQ(mRecorder.answers.size(), 1u);  // no pumping needed: refused at once
        EXPECT_EQ(mRecorder.answers[0].handler, c.handler);
    }
    EXPECT_EQ(mCloud.requests("download"), 0);

    // An existence query inside the blocked folder is not refused.
    mRecorder.answers.clear();
    exists("/Tarrow/Textures/a.png");
    ASSERT_TRUE(waitForAnswers(1));
    // The same file was read from disk in the table above, so the blocked folder applies to reads
    // and not to existence queries.
    EXPECT_EQ(mRecorder.answers[0].handler, "DROPBOX");
}

TEST_F(DeveloperFileSourceTest, ListingsAndMissesAreCachedUntilInvalidated)
{
    attach();
    read("/Tarrow/Data/x.xml");
    ASSERT_TRUE(waitForAnswers(1));
    // The folder's listing arrives with (or after) the download.
    std::string const folder = cloud("Content/Tarrow/Data");
    // Waits for the listing as well as the download. A listing still on its way would raise the
    // request count after it is noted below, and the next read would not yet be decided by the
    // cache.
    ASSERT_TRUE(pumpUntil([&]() { return mResources->isCached(folder); }));

    // A file the cached listing lacks fails at once, without a request.
    int const before = mCloud.requests("download") + mCloud.requests("metadata");
    read("/Tarrow/Data/y.xml");
    // Checked without pumping: the cached listing turns the read down, and the content folder
    // answers within the same call.
    ASSERT_EQ(mRecorder.answers.size(), 2u);
    EXPECT_EQ(mRecorder.answers[1].handler, "FILE_SYSTEM");
    exists("/Tarrow/Data/nothing.xml");
    ASSERT_EQ(mRecorder.answers.size(), 3u);
    EXPECT_FALSE(mRecorder.answers[2].exists);
    EXPECT_EQ(mCloud.requests("download") + mCloud.requests("metadata"), before);

    // Once the cache is dropped the cloud is asked again and a new file is seen.
    mCloud.put(cloud("Content/Tarrow/Data/y.xml"), "remote y");
    mResources->invalidateCache();
    read("/Tarrow/Data/y.xml");
    // Three answers are already recorded, so the fourth is the one for this read.
    ASSERT_TRUE(waitForAnswers(4));
    EXPECT_EQ(mRecorder.answers[3].handler, "DROPBOX");
    EXPECT_EQ(mRecorder.answers[3].bytes, "remote y");
}

TEST_F(DeveloperFileSourceTest, JoinedReadsShareOneDownloadAndTheQueueLimitsRequestsInFlight)
{
    attach();
    // All files exist before the first read: the folder's listing, asked for
    // with it, is what later reads of the folder go by.
    for (int i = 0; i < 6; ++i) {
        mCloud.put(cloud("Content/Tarrow/Data/f" + std::to_string(i) + ".xml"), "remote " + std::to_string(i));
    }
    // Both reads ask for the same file before any reply is processed, so the second joins the
    // first one's download.
    read("/Tarrow/Data/x.xml", "first");
    read("/Tarrow/Data/x.xml", "second");
    for (int i = 0; i < 6; ++i) {
        read("/Tarrow/Data/f" + std::to_string(i) + ".xml");
    }
    DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
    // x (two callers, one entry each) and three more are in flight; the rest wait.
    EXPECT_EQ(handler->pendingCount(), DropboxFileHandler::MAX_IN_FLIGHT);
    // Eight reads were made and five entries are pending, two for x.xml and three for other files,
    // so three of the six f files are left waiting.
    EXPECT_EQ(handler->queuedCount(), 3u);

    // Two answers for x.xml and one for each of the six f files. The queued reads get their turn
    // as earlier ones finish, without further calls from the test.
    ASSERT_TRUE(waitForAnswers(8));
    // One download served two callers, and the tags below show that each got its own answer with
    // the full bytes.
    EXPECT_EQ(mCloud.requests("download", cloud("Content/Tarrow/Data/x.xml")), 1);
    std::map<std::string, std::string> bytesByTag;
    for (Answer const& a : mRecorder.answers) {
        EXPECT_EQ(a.handler, "DROPBOX") << a.path;
        if (a.path == "/Tarrow/Data/x.xml") {
            bytesByTag[a.tag] = a.bytes;
        }
    }
    EXPECT_EQ(bytesByTag["first"], "remote x");
    EXPECT_EQ(bytesByTag["second"], "remote x");
    // Both counts are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(handler->pendingCount() + handler->queuedCount(), 0u);
}

TEST_F(DeveloperFileSourceTest, EveryBasePathIsTriedBeforeTheNextSource)
{
    mCloud.put(cloud("Extra/Tarrow/Data/y.xml"), "extra y");
    attach();
    // Replaced after attach(), which configures the handler. In the cloud y.xml lies below "Extra"
    // only, so the first base path misses and the second must be tried before the local copy is
    // used.
    DropboxFileHandler::getInstancePtr()->mBasePaths = {"Content", "Extra"};
    read("/Tarrow/Data/y.xml");
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(mRecorder.answers[0].handler, "DROPBOX");
    EXPECT_EQ(mRecorder.answers[0].bytes, "extra y");
}

TEST_F(DeveloperFileSourceTest, OversizedAndBrokenRepliesAreMisses)
{
    DropboxSettings s = settings();
    // The reply of 1000 bytes set up below exceeds this limit, so the download must be given up.
    s.maxFileBytes = 64;
    mCloud.put(cloud("Content/Tarrow/Data/x.xml"), std::string(1000, 'x'));
    // One reply is JSON cut off in the middle, the other is valid JSON but an array instead of an
    // object. Both have to count as a miss.
    mCloud.putRawListing(cloud("Content/Tarrow/Broken"), "{\"is_dir\": tru");
    mCloud.putRawListing(cloud("Content/Tarrow/Broken/b.xml"), "[1, 2, 3]");
    mContent.write("Tarrow/Broken/b.xml", "local b");
    attach(s);

    read("/Tarrow/Data/x.xml");
    exists("/Tarrow/Broken/b.xml");
    ASSERT_TRUE(waitForAnswers(2));
    for (Answer const& a : mRecorder.answers) {
        EXPECT_EQ(a.handler, "FILE_SYSTEM") << a.path;
    }
    // No partial copy stays behind.
    EXPECT_FALSE(Ostra::FileHelper::fileExists(mScratch.file("cache") + "/files" +
                                                 cloud("Content/Tarrow/Data/x.xml")));
    // A broken reply is remembered like a miss: the next query asks nothing.
    int const asked = mCloud.requests("metadata", cloud("Content/Tarrow/Broken/b.xml"));
    exists("/Tarrow/Broken/b.xml");
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(mRecorder.answers[2].handler, "FILE_SYSTEM");
    EXPECT_EQ(mCloud.requests("metadata", cloud("Content/Tarrow/Broken/b.xml")), asked);

    // The host's listing of a broken folder still gets an (empty) answer.
    mResources->getFilesInDirectory("/Content/Tarrow/Broken", "xml");
    ASSERT_TRUE(pumpUntil([&]() { return !mHost.listings.empty(); }));
    // The callback has to come even when the reply cannot be parsed; a host waiting for its list
    // would otherwise wait forever.
    EXPECT_TRUE(mHost.listings[0].empty());
}

// Calls the static parser directly, so it needs neither server nor fixture.
TEST(DeveloperFileSourceMetadata, ListingRepliesKeepOnlyPlainDirectChildren)
{
    std::string const folder = "/app/Content/Levels";
    DropboxResources::Metadata m;
    // Two entries survive, a.xml and the folder sub. The others climb with "..", lie a level
    // deeper, belong to LevelsOld, which merely begins with the same text, lie outside the folder,
    // contain a backslash, or are not objects with a text path.
    ASSERT_TRUE(DropboxResources::parseMetadata(
        R"({"is_dir": true, "modified": 5, "contents": [
            {"path": "/app/Content/Levels/a.xml"},
            {"path": "/app/Content/Levels/sub", "is_dir": true},
            {"path": "/app/Content/Levels/../../../etc/passwd"},
            {"path": "/app/Content/Levels/.."},
            {"path": "/app/Content/Levels/x/y.xml"},
            {"path": "/app/Content/LevelsOld/c.xml"},
            {"path": "/elsewhere/d.xml"},
            {"path": "/app/Content/Levels/back\\slash.xml"},
            {"path": 12}, "text", null]})",
        folder, m));
    EXPECT_TRUE(m.isDirectory);
    EXPECT_EQ(m.modified, 5.0);
    ASSERT_EQ(m.contents.size(), 2u);
    EXPECT_EQ(m.contents[0].path, "/app/Content/Levels/a.xml");
    EXPECT_EQ(m.contents[1].path, "/app/Content/Levels/sub");
    EXPECT_TRUE(m.contents[1].isDirectory);

    // Syntax alone is not enough: an array, an object without is_dir and an is_dir that is text
    // are refused along with the empty and cut-off input.
    for (char const* bad : {"", "not json", "[]", "{}", "{\"is_dir\": \"yes\"}", "{\"is_dir\": true, \"contents\""}) {
        EXPECT_FALSE(DropboxResources::parseMetadata(bad, folder, m)) << bad;
    }
    // Contents of the wrong kind read as an empty folder.
    ASSERT_TRUE(DropboxResources::parseMetadata(R"({"is_dir": true, "contents": {"a": 1}})", folder, m));
    // m held two entries from the first reply, so an empty list shows that a new parse does not
    // keep old contents.
    EXPECT_TRUE(m.contents.empty());
}

TEST_F(DeveloperFileSourceTest, FolderListingsForTheHost)
{
    mCloud.put(cloud("Content/Tarrow/Objects/b.xml"), "b");
    mCloud.put(cloud("Content/Tarrow/Objects/A.xml"), "a");
    mCloud.put(cloud("Content/Tarrow/Objects/skip.png"), "p");
    mCloud.put(cloud("Content/Tarrow/Objects/sub/deep.xml"), "d");
    mCloud.put(cloud("Content/Tarrow/ObjectsOld/old.xml"), "o");
    mCloud.put(cloud("Content/Levels/one.xml"), "1");
    attach();
    // skip.png fails the extension filter, while the folder sub is listed although it has no
    // extension. deep.xml appears only through sub, and old.xml belongs to another folder.
    std::vector<std::string> const expected = {cloud("Content/Tarrow/Objects/A.xml"),
                                               cloud("Content/Tarrow/Objects/b.xml"),
                                               cloud("Content/Tarrow/Objects/sub")};

    mResources->getFilesInDirectory("/Content/Tarrow/Objects", "xml");
    ASSERT_TRUE(pumpUntil([&]() { return mHost.listings.size() == 1; }));
    EXPECT_EQ(mHost.listings[0], expected);
    EXPECT_EQ(mHost.directories[0], "/Content/Tarrow/Objects|xml");

    // Asked again, the cache answers at once, with the same entries.
    int const asked = mCloud.requests("metadata", cloud("Content/Tarrow/Objects"));
    mResources->getFilesInDirectory("/Content/Tarrow/Objects", "xml");
    // No pumping in between: with a cached listing the delegate is called before
    // getFilesInDirectory returns.
    ASSERT_EQ(mHost.listings.size(), 2u);
    EXPECT_EQ(mHost.listings[1], expected);
    EXPECT_EQ(mCloud.requests("metadata", cloud("Content/Tarrow/Objects")), asked);

    // Level folders always ask the cloud.
    mResources->getFilesInDirectory("/Content/Levels/", "xml");
    ASSERT_TRUE(pumpUntil([&]() { return mHost.listings.size() == 3; }));
    mResources->getFilesInDirectory("/Content/Levels/", "xml");
    ASSERT_TRUE(pumpUntil([&]() { return mHost.listings.size() == 4; }));
    EXPECT_EQ(mCloud.requests("metadata", cloud("Content/Levels")), 2);
    EXPECT_EQ(mHost.listings[3], std::vector<std::string>{cloud("Content/Levels/one.xml")});
    // A listing the cloud answered names its folder as the cloud does, below the root.
    EXPECT_EQ(mHost.directories[1], "/Content/Tarrow/Objects|xml");
    // The request ended in a slash, and the reported folder does not.
    EXPECT_EQ(mHost.directories[3], "/Content/Levels|xml");

    // Message 4: cloud names first (by name, ignoring case), then the bundle's
    // extras; a name in both is listed once; "XML" is not "xml".
    OstraTest::TempDir bundle;
    bundle.write("b.xml", "");
    bundle.write("local.xml", "");
    bundle.write("UPPER.XML", "");
    bundle.write("other.png", "");
    // The reply holds its entries under the keys "0", "1" and so on, with their number under
    // "count". Three names come from the cloud and the bundle adds only local.xml, since b.xml is
    // already listed and UPPER.XML and other.png do not match, which makes 3 + 1 = 4.
    Ostra::PropertyList const reply = Services::makeFileListReply(mHost.listings[0], bundle.path(), "xml");
    ASSERT_EQ(reply["count"].asInt(), 4);
    EXPECT_EQ(reply["0"].asString(), "A.xml");
    EXPECT_EQ(reply["1"].asString(), "b.xml");
    EXPECT_EQ(reply["2"].asString(), "sub");
    EXPECT_EQ(reply["3"].asString(), "local.xml");
    // With no cloud names and a bundle folder that does not exist, the reply is still well formed
    // and has a count of 0.
    Ostra::PropertyList const none = Services::makeFileListReply({}, bundle.file("missing"), "xml");
    EXPECT_EQ(none["count"].asInt(), 0);

    DropboxFileHandler const& handler = *DropboxFileHandler::getInstancePtr();
    EXPECT_TRUE(Services::developmentListingAllowed(handler, "png"));
    EXPECT_TRUE(Services::developmentListingAllowed(handler, "editordata"));
    EXPECT_FALSE(Services::developmentListingAllowed(handler, "wav"));
    EXPECT_FALSE(Services::developmentListingAllowed(handler, ""));
}

TEST_F(DeveloperFileSourceTest, TheTweakFileIsDownloadedWhenItChanges)
{
    mCloud.put(cloud("tweakables.csv"), "speed,2\n", 100.0);
    mResources.reset(new DropboxResources());
    // Set before the client is linked, because the root's listing that follows linking starts the
    // polls. No file handler is needed here, so attach() is not used.
    mResources->setTweakerFilePath("tweakables.csv");
    ASSERT_TRUE(mResources->initWithSettings(settings(), &mHost));
    // The root's listing starts the polls.
    ASSERT_TRUE(pumpUntil([&]() { return mHost.tweaks.size() == 1; }));
    EXPECT_EQ(mHost.tweaks[0], mScratch.file("cache") + "/tweaker/tweakables.csv");
    EXPECT_EQ(OstraTest::readWholeFile(mHost.tweaks[0]), "speed,2\n");
    // After a download the next poll is more than five seconds away; the unchanged case below
    // expects five at most.
    EXPECT_GT(mResources->secondsUntilTweakerPoll(), 5.0);

    // Unchanged: no download, the next poll comes sooner.
    mResources->pollTweakerFile();
    // A negative value means that no poll is scheduled, so this waits until the reply has been
    // handled and the next poll set.
    ASSERT_TRUE(pumpUntil([&]() { return mResources->secondsUntilTweakerPoll() >= 0.0; }));
    EXPECT_LE(mResources->secondsUntilTweakerPoll(), 5.0);
    // Still the single download from the start: the second poll asked for metadata and found the
    // same timestamp.
    EXPECT_EQ(mCloud.requests("download", cloud("tweakables.csv")), 1);

    // The timestamp goes from 100 to 200. The metadata reply for a file carries no size or
    // content, so this is what shows the change.
    mCloud.put(cloud("tweakables.csv"), "speed,3\n", 200.0);
    mResources->pollTweakerFile();
    ASSERT_TRUE(pumpUntil([&]() { return mHost.tweaks.size() == 2; }));
    EXPECT_EQ(OstraTest::readWholeFile(mHost.tweaks[1]), "speed,3\n");
}

// A tweak file the cloud folder does not hold ends the polls.
TEST_F(DeveloperFileSourceTest, AMissingTweakFileEndsThePolls)
{
    mCloud.put(cloud("Content/Tarrow/Data/x.xml"), "remote x");
    mResources.reset(new DropboxResources());
    mResources->setTweakerFilePath("tweakables.csv");
    ASSERT_TRUE(mResources->initWithSettings(settings(), &mHost));
    // The miss is in the failed list once its answer is in.
    std::string const failedLine = "FAILED LIST CONTENTS [1]\n" + cloud("tweakables.csv");
    // The caches are dumped to the log again on each round of the wait, since the client calls no
    // delegate method for a missing tweak file that the test could wait for.
    ASSERT_TRUE(pumpUntil([&]() {
        return OstraTest::captureLog([&]() { mResources->logCaches(); }).find(failedLine) != std::string::npos;
    }));
    // Negative means that no further poll is scheduled, and the single metadata request below
    // agrees with that.
    EXPECT_LT(mResources->secondsUntilTweakerPoll(), 0.0);
    EXPECT_EQ(mCloud.requests("metadata", cloud("tweakables.csv")), 1);
    EXPECT_TRUE(mHost.tweaks.empty());
    EXPECT_EQ(mResources->tweakerDestPath(), "NONE");
}

TEST_F(DeveloperFileSourceTest, UploadsAndLoggingOutAnswerEveryPendingRequest)
{
    attach();
    std::string const local = mScratch.write("level.editordata", "edited");
    mResources->saveFile(local, "/Content/Levels/level.editordata");
    // This path climbs out of the app's folder. The count awaited below covers any path, and only
    // the first of the two calls is meant to show up in it.
    mResources->saveFile(local, "/Content/../../escape.editordata");
    ASSERT_TRUE(pumpUntil([&]() { return mCloud.requests("upload") == 1; }));
    EXPECT_EQ(mCloud.file(cloud("Content/Levels/level.editordata")), "edited");

    read("/Tarrow/Data/x.xml");
    EXPECT_FALSE(Ostra::FileManager::getInstancePtr()->everySourceAnswersAtOnce()) << "linked, it answers later";
    // Logging out settles what is pending before it returns, which is why the answer is checked
    // without pumping. The handler also lets go of its client.
    mResources->logOut();
    // The request in flight is answered by the next source, not left waiting.
    ASSERT_EQ(mRecorder.answers.size(), 1u);
    EXPECT_EQ(mRecorder.answers[0].handler, "FILE_SYSTEM");
    EXPECT_FALSE(mResources->isLoggedIn());
    EXPECT_EQ(DropboxFileHandler::getInstancePtr()->resources(), nullptr);
    EXPECT_TRUE(Ostra::FileManager::getInstancePtr()->everySourceAnswersAtOnce()) << "unlinked, it refuses at once";
    // The condition never holds, so this just pumps for 0.2 seconds. A late reply to the abandoned
    // download would show up as a second answer.
    pumpUntil([&]() { return false; }, 0.2);
    EXPECT_EQ(mRecorder.answers.size(), 1u);
}

TEST_F(DeveloperFileSourceTest, DisabledByDefaultAndRefusesUnsafeSettings)
{
    // A value set on the machine that runs the tests would otherwise enable the source and change
    // the outcome.
    unsetenv("OSTRA_DEV_SOURCE_URL");
    DropboxSettings const fromEnvironment = DropboxSettings::fromEnvironment(kApp);
    EXPECT_FALSE(fromEnvironment.enabled());

    DropboxSettings insecure = settings();
    insecure.baseURL = "http://cloud.example.com/api";  // the token would travel in the clear
    DropboxSettings notHttp = settings();
    notHttp.baseURL = "file:///etc";
    DropboxSettings badApp = settings();
    // The identifier becomes the first component of each cloud path, so ".." in it would point
    // outside the app's own folder.
    badApp.appIdentifier = "../elsewhere";
    for (DropboxSettings const& s : {fromEnvironment, insecure, notHttp, badApp}) {
        DropboxResources resources;
        EXPECT_FALSE(resources.initWithSettings(s, &mHost)) << s.baseURL;
        EXPECT_FALSE(resources.isLoggedIn());
    }
    // One failure call for each of the four settings, so the host hears about every refusal.
    EXPECT_EQ(mHost.failures, 4);
    EXPECT_EQ(mHost.successes, 0);
    // badApp still points at the local server, so this shows that it was turned down before any
    // request was made.
    EXPECT_EQ(mCloud.requests("metadata"), 0);

    // Registered without a linked client, the handler passes every request on, at once.
    Ostra::FileManager::getInstancePtr()->addFileHandler(25, DropboxFileHandler::getInstancePtr());
    EXPECT_TRUE(Ostra::FileManager::getInstancePtr()->everySourceAnswersAtOnce());
    read("/Tarrow/Data/x.xml");
    ASSERT_EQ(mRecorder.answers.size(), 1u);
    EXPECT_EQ(mRecorder.answers[0].handler, "FILE_SYSTEM");
    EXPECT_EQ(mRecorder.answers[0].bytes, "local x");

    DropboxResources linked;
    // A client can be linked without a delegate.
    ASSERT_TRUE(linked.initWithSettings(settings(), nullptr));
    EXPECT_EQ(linked.getTempFile("../outside"), "");
    EXPECT_EQ(linked.getTempFile("/etc/passwd"), "");
    // The first ".." cancels "a" and the second climbs out of the folder. Like the relative and
    // the absolute path above, it yields an empty string instead of a path.
    EXPECT_EQ(linked.getTempFile("a/../../b"), "");
    EXPECT_FALSE(linked.handleOpenURL("db-x://1/connect"));
}

}  // namespace
