#include "Platform/URLCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

Platform::CachedURLResponse answer(std::string const& url, size_t bytes)
{
    Platform::CachedURLResponse response;
    response.url = url;
    response.statusCode = 200;
    response.headers["Content-Type"] = "text/html";
    response.data.assign(bytes, 'a');
    return response;
}

// The file a response takes on disk: the header lines and the body.
size_t fileSize(Platform::CachedURLResponse const& response) { return Platform::URLCache::encode(response).size(); }

}  // namespace

// Memory holds the newest; the oldest move on to the disk folder, and the
// folder lets its oldest files go when full. Everything reads back whole.
TEST(URLCache, TiersMakeRoomOldestFirstAndAnswersReadBack)
{
    OstraTest::TempDir base;
    size_t const one = fileSize(answer("https://a.example.com/1", 100));
    Platform::URLCache cache(250, 2 * one + 10, base.path(), "nsurlcache");
    EXPECT_EQ(base.path() + "/nsurlcache", cache.diskPath());
    for (int i = 1; i <= 5; ++i) {
        cache.storeCachedResponse(answer("https://a.example.com/" + std::to_string(i), 100));
    }
    // Memory: 4 and 5. Disk: 2 and 3 (1 made room for 3).
    EXPECT_EQ(200u, cache.currentMemoryUsage());
    EXPECT_EQ(2 * one, cache.currentDiskUsage());
    struct Case {
        int answer;
        bool kept;
    } const cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}};
    for (Case const& c : cases) {
        Platform::CachedURLResponse out;
        std::string const url = "https://a.example.com/" + std::to_string(c.answer);
        EXPECT_EQ(c.kept, cache.cachedResponseForURL(url, out)) << c.answer;
        if (c.kept) {
            EXPECT_EQ(url, out.url);
            EXPECT_EQ(200, out.statusCode);
            EXPECT_EQ("text/html", out.headers["Content-Type"]);
            EXPECT_EQ(std::string(100, 'a'), out.data);
        }
    }
    // Too large for either tier: not kept at all.
    cache.storeCachedResponse(answer("https://a.example.com/big", 3 * one));
    Platform::CachedURLResponse out;
    EXPECT_FALSE(cache.cachedResponseForURL("https://a.example.com/big", out));

    cache.removeAllCachedResponses();
    EXPECT_EQ(0u, cache.currentMemoryUsage());
    EXPECT_EQ(0u, cache.currentDiskUsage());
    EXPECT_FALSE(cache.cachedResponseForURL("https://a.example.com/3", out));
}

// What lies in the folder is outside input: a file that is not an answer, an
// answer for another address, or a link is a miss, and a link planted as the
// folder is never written through.
TEST(URLCache, FilesThatAreNotItsOwnAnswersAreMisses)
{
    OstraTest::TempDir base;
    OstraTest::TempDir elsewhere;
    Platform::URLCache cache(0, 1 << 20, base.path(), "nsurlcache");
    std::string const url = "https://a.example.com/page";
    cache.storeCachedResponse(answer(url, 10));
    std::string const file = cache.diskPath() + "/" + Platform::URLCache::fileNameFor(url);
    Platform::CachedURLResponse out;
    ASSERT_TRUE(cache.cachedResponseForURL(url, out));

    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        {"not an answer", "hello"},
        {"another address", Platform::URLCache::encode(answer("https://a.example.com/other", 10))},
        {"cut short", "URLCACHE1\n200\n" + url + "\nContent-Type: text/html"},
        {"bad status", "URLCACHE1\n2x0\n" + url + "\n\nbody"},
    };
    for (Case const& c : cases) {
        unlink(file.c_str());
        base.write("nsurlcache/" + Platform::URLCache::fileNameFor(url), c.bytes);
        EXPECT_FALSE(cache.cachedResponseForURL(url, out)) << c.what;
    }
    unlink(file.c_str());
    std::string const target = elsewhere.write("kept", Platform::URLCache::encode(answer(url, 10)));
    ASSERT_EQ(0, symlink(target.c_str(), file.c_str()));
    EXPECT_FALSE(cache.cachedResponseForURL(url, out)) << "a link is not read";
    cache.removeAllCachedResponses();
    struct stat info;
    EXPECT_EQ(0, stat(target.c_str(), &info)) << "emptying never reaches through a link";

    // The folder itself replaced by a link: nothing is written there.
    Platform::URLCache other(0, 1 << 20, base.path(), "linked");
    ASSERT_EQ(0, symlink(elsewhere.path().c_str(), (base.path() + "/linked").c_str()));
    other.storeCachedResponse(answer("https://a.example.com/x", 10));
    EXPECT_FALSE(other.lastError().empty());
    EXPECT_NE(0, stat((elsewhere.path() + "/" + Platform::URLCache::fileNameFor("https://a.example.com/x")).c_str(), &info));
}
