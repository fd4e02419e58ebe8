/*
 * Checks how responses are keyed, aged, evicted and written to disk, and how downloads use them.
 * Small builders make requests and responses whose sizes and keys the tests control, and a
 * temporary folder per test holds the cache files. The copier tests install a process-wide shared
 * cache before they start a download, run against a local server that counts its calls, and pump
 * the main-thread queue until a recording delegate hears the end. The transfer tests check refused
 * addresses and size limits without a cache.
 */
#include "services/EasyCache.h"
#include "services/BackendSettings.h"
#include "services/Digest.h"
#include "services/EasyURLCopy.h"
#include "services/HttpTransfer.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;

// The URL is fixed, so two requests made here can differ only in headers and body, which is what
// the key tests compare.
EasyURLRequest request(std::map<std::string, std::string> headers, std::string body = std::string())
{
    EasyURLRequest r;
    r.url = "http://host/a";
    r.headers = headers;
    r.body = body;
    return r;
}

// The body is exactly `bytes` long, so the memory figures in the eviction test can be added up by
// hand. Without a key, userInfo stays empty.
EasyCachedURLResponse response(std::size_t bytes, std::string const& key = std::string())
{
    EasyCachedURLResponse r;
    r.response.statusCode = 200;
    r.data.assign(bytes, 'r');
    if (!key.empty()) {
        r.userInfo[kEasyCacheKey] = key;
        r.userInfo[kEasyCacheTimeKey] = "0";
    }
    return r;
}

// A revalidating request carries If-None-Match and must still find the entry stored without it, so
// that header cannot take part in the key. Accept-Encoding and If-Modified-Since are left out as
// well, while the value of another header or the body changes the key.
TEST(URLCacheKeys, OnlyValidatorHeadersAreLeftOutOfTheKey)
{
    std::string const base = EasyCache::keyForRequest(request({{"X-A", "1"}}));
    EXPECT_EQ(32u, base.size());
    EXPECT_EQ(base, EasyCache::keyForRequest(request({{"X-A", "1"}, {"If-None-Match", "abc"}})));
    EXPECT_EQ(base, EasyCache::keyForRequest(request({{"X-A", "1"}, {"Accept-Encoding", "gzip"}})));
    EXPECT_EQ(base, EasyCache::keyForRequest(request({{"X-A", "1"}, {"If-Modified-Since", "x"}})));
    EXPECT_NE(base, EasyCache::keyForRequest(request({{"X-A", "2"}})));
    EXPECT_NE(base, EasyCache::keyForRequest(request({{"X-A", "1"}}, "body")));
    // The well-known MD5 test value for "abc" pins the spelling too: 32 hexadecimal digits in
    // upper case.
    EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", Services::NSStringAsMD5("abc"));
}

class URLCacheTest : public ServicesTest::ServicesFixture {
protected:
    OstraTest::TempDir folder;
};

TEST_F(URLCacheTest, ResponsesExpireStrictlyAfterTheAgeLimit)
{
    double now = 36000.0;  // 10:00:00
    // The clock reads `now` by reference, so adding to the variable moves the cache's time without
    // any waiting.
    EasyCache::setClockForTests([&now]() { return now; });
    EasyCache cache(1000, 0, folder.file("cache"));
    EasyURLRequest const r = request({});
    cache.storeCachedResponse(response(10), r);

    EasyCachedURLResponse out;
    // 36300 - 36000 gives an age of exactly 300 s, which is still a hit; one second more, 301, is
    // a miss.
    now += 300.0;
    EXPECT_TRUE(cache.cachedResponseForRequest(r, out));
    now += 1.0;
    EXPECT_FALSE(cache.cachedResponseForRequest(r, out));
    EXPECT_TRUE(cache.cachedResponseForRequestIgnoringTimeout(r, out)) << "the entry stays";
    // Touching stamps the entry with the present time, 36301, so its age starts again from 0 and
    // the ordinary lookup succeeds.
    cache.touchRequest(r);
    EXPECT_TRUE(cache.cachedResponseForRequest(r, out));
}

TEST_F(URLCacheTest, EvictionSpillsTheOldestToDiskOnlyWhenEnoughCanBeCleared)
{
    EasyCache cache(100, 100000, folder.file("cache"));
    // The folder has to exist beforehand, because a disk store does not make a missing one and the
    // spilled responses would be lost.
    std::filesystem::create_directories(cache.cacheDir());
    for (char const* key : {"00000000000000000000000000000001", "00000000000000000000000000000002",
                            "00000000000000000000000000000003"}) {
        cache.storeResponseInMemory(response(30, key), key);
    }
    // 90 bytes are held and 70 come in. The cache clears at least the incoming size, not just the
    // 60 bytes it is short: two old entries give 60, which is below 70, so the third goes too.
    // That makes three deletions in one flush and leaves 70 bytes.
    cache.storeResponseInMemory(response(70, "00000000000000000000000000000004"), "00000000000000000000000000000004");
    EXPECT_EQ(70u, cache.currentMemoryUsage());
    EXPECT_EQ(3u, cache.stats().memoryDeletions);
    EXPECT_EQ(1u, cache.stats().memoryFlushes);
    EXPECT_EQ(3u, ServicesTest::listTree(cache.cacheDir()).size()) << "the cleared responses went to disk";
    EasyCachedURLResponse out;
    EXPECT_TRUE(cache.responseFromDiskCacheForKey("00000000000000000000000000000001", out));
    EXPECT_EQ(30u, out.data.size());

    EasyCache small(100, 0, folder.file("small"));
    small.storeResponseInMemory(response(60, "0000000000000000000000000000000A"), "0000000000000000000000000000000A");
    // Clearing the one entry would free 60 bytes, less than the 70 needed, so it stays and the new
    // one is stored beside it: 60 + 70 = 130, above the capacity of 100.
    small.storeResponseInMemory(response(70, "0000000000000000000000000000000B"), "0000000000000000000000000000000B");
    EXPECT_EQ(130u, small.currentMemoryUsage()) << "less than 70 bytes could be cleared, so nothing was";
    EXPECT_EQ(1u, small.stats().memoryFlushes) << "a store that did not fit counts a flush, cleared or not";
    // Above its capacity, the tier still refuses to count as having room.
    EXPECT_FALSE(small.canFitInMemory(1));

    // The setter ignores 0 and the old capacity stands, although the constructor does accept 0 for
    // a tier.
    small.setMemoryCapacity(0);
    EXPECT_EQ(100u, small.memoryCapacity());
}

TEST_F(URLCacheTest, CacheFilesRoundTripAndDamagedOnesAreMisses)
{
    EasyCachedURLResponse original = response(5, "0123456789ABCDEF0123456789ABCDEF");
    original.response.url = "http://host/a";
    original.response.mimeType = "text/plain";
    original.response.headerFields["Etag"] = "abc";
    std::string const bytes = EasyCache::encodeResponse(original);
    EasyCachedURLResponse decoded;
    ASSERT_TRUE(EasyCache::decodeResponse(bytes, decoded));
    EXPECT_EQ(original.data, decoded.data);
    // Stored as "Etag" and asked for as "ETAG": header lookup ignores case after decoding as well.
    EXPECT_EQ("abc", decoded.response.headerValue("ETAG"));
    EXPECT_EQ("text/plain", decoded.response.mimeType);
    EXPECT_EQ(original.userInfo, decoded.userInfo);
    // Empty, truncated and foreign input must each be reported by the return value, so that a bad
    // cache file counts as a miss.
    for (std::string const& damaged : {std::string(), bytes.substr(0, bytes.size() / 2), std::string("\xa1\x61\x44"),
                                      std::string("{\"D\":1}")}) {
        EXPECT_FALSE(EasyCache::decodeResponse(damaged, decoded));
    }
}

// A server that counts requests and answers 304 to a matching If-None-Match.
struct CountingServer {
    // The counters' initial values are set before this body runs and the route is added before the
    // server starts, so the first request finds both ready. Handlers run on the server's threads,
    // hence the atomic counters. The route holds `this`, so the object must stay where it is while
    // serving.
    CountingServer()
    {
        server.server().Get("/data", [this](httplib::Request const& request, httplib::Response& response) {
            ++requests;
            if (request.get_header_value("If-None-Match") == "abc") {
                ++conditional;
                response.status = 304;
                return;
            }
            response.set_header("Etag", "abc");
            response.set_content("fresh body", "text/plain");
        });
        server.start();
    }
    LocalServer server;
    std::atomic<int> requests{0};
    std::atomic<int> conditional{0};
};

// Counts each kind of notice and keeps the last completed result, so a test can tell a cached
// answer from a fetched one.
struct CopyDelegate : EasyURLCopyNotifyProtocol {
    int started = 0, completed = 0, failed = 0;
    EasyURLCopyResult result;
    void downloadForURLStartedWithResponse(std::string const&, std::string const&, EasyHTTPURLResponse const&,
                                           int) override
    {
        ++started;
    }
    void downloadForURLCompleteWithObject(std::string const&, std::string const&, EasyURLCopyResult const& r,
                                          int) override
    {
        ++completed;
        result = r;
    }
    void downloadForURLFailedWithError(std::string const&, std::string const&, JXOError const&, int) override
    {
        ++failed;
    }
};

TEST_F(URLCacheTest, TheCopierAnswersFromTheCacheAndRevalidatesStaleEntries)
{
    CountingServer peer;
    std::shared_ptr<EasyCache> cache = std::make_shared<EasyCache>(1024 * 1024, 0, folder.file("cache"));
    // The copier looks in the shared cache, so it must be installed before the first download
    // starts.
    EasyCache::setSharedURLCache(cache);
    EasyURLCopy* copier = EasyURLCopy::sharedCopier();

    auto copy = [&](std::string const& file) {
        std::shared_ptr<CopyDelegate> delegate = std::make_shared<CopyDelegate>();
        copier->startDownloading(peer.server.url("/data"), "file://" + folder.file(file), delegate);
        // Waiting for either outcome lets a failed download end the wait at once instead of
        // running into the timeout.
        EXPECT_TRUE(pumpUntil([&]() { return delegate->completed + delegate->failed == 1; }));
        return delegate;
    };

    std::shared_ptr<CopyDelegate> first = copy("one.txt");
    EXPECT_EQ(1, peer.requests.load());
    EXPECT_FALSE(first->result.fromCache);

    std::shared_ptr<CopyDelegate> second = copy("two.txt");
    EXPECT_EQ(1, peer.requests.load()) << "served from the cache";
    EXPECT_TRUE(second->result.fromCache);
    // An answer from the cache still sends the started notice before completion, so delegates see
    // the same sequence as for a fetch.
    EXPECT_EQ(1, second->started);
    EXPECT_EQ("fresh body", OstraTest::readWholeFile(folder.file("two.txt")));

    // An entry is stale when its age exceeds the limit, and even an age of 0 exceeds -1. The third
    // copy therefore sends a conditional request: two requests in all, one of them conditional.
    cache->setCacheTimeout(-1.0);  // every entry is stale now
    std::shared_ptr<CopyDelegate> third = copy("three.txt");
    EXPECT_EQ(2, peer.requests.load());
    EXPECT_EQ(1, peer.conditional.load());
    EXPECT_EQ(1, third->completed);
    EXPECT_EQ("fresh body", OstraTest::readWholeFile(folder.file("three.txt"))) << "a 304 writes the cached body";
}

TEST_F(URLCacheTest, OnlyFromCacheWithoutAnEntryMakesNoCallAtAll)
{
    CountingServer peer;
    EasyCache::setSharedURLCache(std::make_shared<EasyCache>(1024, 0, folder.file("cache")));
    std::shared_ptr<CopyDelegate> delegate = std::make_shared<CopyDelegate>();
    EasyURLCopy::sharedCopier()->startDownloadingOnlyFromCache(peer.server.url("/data"), folder.file("x"), delegate);
    // Background work has to finish before the queue is pumped; otherwise a late notice could be
    // missed and the zero counts would prove nothing.
    EasyURLCopy::sharedCopier()->waitUntilIdle();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0, delegate->started + delegate->completed + delegate->failed);
    EXPECT_EQ(0, peer.requests.load());
    EXPECT_TRUE(ServicesTest::listTree(folder.path()).empty()) << "nothing written, not even the cache folder";
}

TEST_F(URLCacheTest, OnlyHttpAddressesAreFetchedAndResponsesAreCapped)
{
    for (char const* url : {"file:///etc/passwd", "ftp://host/x", "gopher://h/", "http://", "/etc/passwd", ""}) {
        EXPECT_FALSE(Services::HttpTransfer::isAllowedURL(url)) << url;
        Services::HttpTransfer::Request r;
        r.url = url;
        EXPECT_EQ(Services::HttpTransfer::Failed, Services::HttpTransfer::perform(r, nullptr, nullptr).outcome);
    }
    CountingServer peer;
    Services::HttpTransfer::Request r;
    r.url = peer.server.url("/data");
    // The server's "fresh body" is 10 bytes, so a cap of 4 must fail the transfer. The sink never
    // returns false, which leaves the cap as the cause.
    r.maxBytes = 4;
    std::string body;
    Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(
        r, nullptr, [&](char const* bytes, std::size_t length) {
            body.append(bytes, length);
            return true;
        });
    EXPECT_EQ(Services::HttpTransfer::Failed, result.outcome);
    // How much arrives before the failure is left open; only going past the cap is wrong.
    EXPECT_LE(body.size(), 4u);
}

// Headers too large to read fail the transfer with a reason that says so:
// libcurl's own code for one long line is "Out of memory", which is not what
// happened.
TEST(HttpTransferHeaders, OversizedHeadersAreToldAsSuch)
{
    // The two cases reach different limits: one line of 307,200 bytes, and 400 lines of 1000 bytes
    // that are short singly but come to 400,000 together.
    struct Case {
        char const* path;
        int lines;
        std::size_t lineBytes;
    } const cases[] = {
        {"/one-long-line", 1, 300 * 1024},
        {"/many-lines", 400, 1000},
    };
    LocalServer peer;
    for (Case const& c : cases) {
        peer.server().Get(c.path, [c](httplib::Request const&, httplib::Response& response) {
            for (int i = 0; i < c.lines; ++i) {
                response.set_header("X-Filler-" + std::to_string(i), std::string(c.lineBytes, 'a'));
            }
            response.set_content("ok", "text/plain");
        });
    }
    peer.start();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        Services::HttpTransfer::Request request;
        request.url = peer.url(c.path);
        Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(request, nullptr, nullptr);
        EXPECT_EQ(Services::HttpTransfer::Failed, result.outcome);
        EXPECT_EQ(std::string::npos, result.errorText.find("memory")) << result.errorText;
        EXPECT_NE(std::string::npos, result.errorText.find("header")) << result.errorText;
    }
}

// Points an environment variable elsewhere for the scope, then puts it back.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so the name must outlive this object; string literals
    // do.
    ScopedEnvironment(char const* name, std::string const& value) : mName(name)
    {
        char const* old = std::getenv(name);
        // Tells a variable that was unset from one set to an empty value, so the destructor knows
        // whether to restore or remove it.
        mHad = old != nullptr;
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        mOld = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (mHad) {
            ::setenv(mName, mOld.c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }

private:
    char const* mName;
    bool mHad;
    std::string mOld;
};

TEST_F(URLCacheTest, TheSharedCacheFolderIsMadeInTheProgramsCachesFolderAndAnUnlistableOneCountsFull)
{
    OstraTest::TempDir outside;
    OstraTest::TempDir user;
    // Both variables point into `outside`, so a cache folder derived from the environment would
    // show up in its listing.
    ScopedEnvironment home("HOME", outside.path());
    ScopedEnvironment xdg("XDG_CACHE_HOME", outside.path() + "/cache");
    std::string const kept = JXOBackendSettings::shared().cachesFolder;
    // Set before initCache, which builds its path from this setting and makes both levels, Caches
    // and easycache.
    JXOBackendSettings::shared().cachesFolder = user.path() + "/Caches";
    EasyCache::setCachesFolder("");
    EasyCache::resetForTests();

    EasyCache::initCache();
    std::shared_ptr<EasyCache> const shared = EasyCache::sharedURLCache();
    ASSERT_TRUE(shared);
    EXPECT_EQ(user.path() + "/Caches/easycache", shared->cacheDir());
    EXPECT_TRUE(ServicesTest::listTree(outside.path()).empty()) << "nothing outside the user's folder";
    EXPECT_EQ((std::vector<std::string>{"Caches", "Caches/easycache"}), ServicesTest::listTree(user.path()));
    // With its capacities at 0 it keeps nothing.
    shared->storeCachedResponse(response(10), request({}));
    EXPECT_EQ(0u, shared->currentDiskUsage());
    EXPECT_EQ(2u, ServicesTest::listTree(user.path()).size());

    // A folder that cannot be listed counts as full; a store still tries its
    // write, and a folder that is missing is not made for it.
    EasyCache keeping(0, 1000, user.path() + "/Caches/kept");
    // 4294967295 is far above the capacity of 1000, so the unlistable folder looks full.
    EXPECT_EQ(uint64_t(UINT32_MAX), keeping.currentDiskUsage());
    std::string const key = EasyCache::keyForRequest(request({}));
    keeping.storeResponseInDisk(response(10, key), key);
    EXPECT_EQ((std::vector<std::string>{"Caches", "Caches/easycache"}), ServicesTest::listTree(user.path()));

    // The settings and the shared cache belong to the whole process; both are put back so later
    // tests do not use a folder that is about to be deleted.
    JXOBackendSettings::shared().cachesFolder = kept;
    EasyCache::resetForTests();
}

}  // namespace
