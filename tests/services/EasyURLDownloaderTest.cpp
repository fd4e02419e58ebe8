/*
 * Drives the shared EasyURLDownloader against a local HTTP server and checks which delegate calls
 * arrive, with what objects and errors. Each test fills `bodies`, starts the server, then launches
 * downloads whose callbacks land in a Recorder. The fixture's `download()` waits for the
 * downloader to go idle and pumps the main-thread queue before returning, so the recorder can be
 * read at once. Tests about cancelling or cache-only loading do those steps by hand, because they
 * must also prove that no call arrives.
 */
#include "services/EasyURLDownloader.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;

// A w x h PNG of one opaque colour.
std::string pngBytes(int width, int height)
{
    // The cast comes first so the whole product is computed as size_t rather than int. A 3 x 2
    // image needs 3 * 2 * 4 = 24 bytes.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 40, pixels[i + 1] = 180, pixels[i + 2] = 200, pixels[i + 3] = 255;
    }
    std::string out;
    // The writer takes a plain function pointer, so the lambda can't capture `out` and receives it
    // through the context argument. Appending keeps the result right however many chunks are
    // delivered. The last argument is the row stride: width * 4 means rows without padding.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// Counts calls instead of keeping just the last one, so a duplicate or unexpected callback shows
// up as a wrong total.
struct Recorder : EasyURLDownloaderNotifyProtocol {
    int started = 0;
    int completed = 0;
    int failed = 0;
    // Stays false until a failure arrives with a null error, and is overwritten by each later
    // failure. Read it together with `failed` to tell "never failed" from "failed with an error".
    bool failedWithoutError = false;
    int errorCode = 0;
    std::vector<float> progress;
    EasyURLDownloadResult result;

    void downloadForURLStartedWithResponse(std::string const&, EasyHTTPURLResponse const&, int) override { ++started; }
    void downloadForURLHasCompletedPercent(std::string const&, float percent, int) override
    {
        progress.push_back(percent);
    }
    void downloadForURLCompleteWithObject(std::string const&, EasyURLDownloadResult const& object, int) override
    {
        ++completed;
        // Stored in the recorder because the tests inspect the result after the callback has
        // returned.
        result = object;
    }
    void downloadForURLFailedWithError(std::string const&, JXOError const* error, int) override
    {
        ++failed;
        failedWithoutError = error == nullptr;
        errorCode = error ? error->code : 0;
    }
    // Counts either outcome, so a wait on `ended() == 1` also stops when the download ends the
    // wrong way; the assertions that follow tell the two apart.
    int ended() const { return completed + failed; }
};

class EasyURLDownloaderTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The pattern takes just letters, digits and underscores, so keys in `bodies` must keep to
        // those. A name without an entry gets a 404 with a text body, which is how the
        // error-status case is produced.
        mServer.server().Get(R"(/body/(\w+))", [this](httplib::Request const& request, httplib::Response& response) {
            ++requests;
            std::string const name = request.matches[1];
            auto const found = bodies.find(name);
            if (found == bodies.end()) {
                response.status = 404;
                response.set_content("no such thing", "text/plain");
                return;
            }
            response.set_header("Etag", "\"" + name + "\"");
            response.set_content(found->second, "application/octet-stream");
        });
        mServer.server().Get("/held", [this](httplib::Request const&, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(mHoldMutex);
            // The predicate makes the order irrelevant: if `release()` ran before the request came
            // in, the handler passes straight through instead of waiting for a signal already
            // sent.
            mHoldSignal.wait(lock, [this] { return mReleased; });
            response.set_content("held body", "text/plain");
        });
    }
    // The order matters. A handler still blocked on /held would keep its download from finishing,
    // so it is released before waiting for idle. The server stops last of the three, while the
    // fixture members its handlers use still exist.
    void TearDown() override
    {
        release();
        EasyURLDownloader::sharedDownloader()->waitUntilIdle();
        mServer.stop();
        ServicesFixture::TearDown();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mHoldMutex);
        mReleased = true;
        mHoldSignal.notify_all();
    }
    // Runs one download to its end. `noCache` defaults to true so that repeated fetches of a path
    // don't depend on earlier ones. Don't use it for /held before `release()`, since the wait
    // would have nothing to end it.
    std::shared_ptr<Recorder> download(std::string const& path, std::string const& type, bool noCache = true)
    {
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
        EasyURLDownloader::sharedDownloader()->startDownloading(mServer.url(path), recorder, type, noCache, 7);
        EasyURLDownloader::sharedDownloader()->waitUntilIdle();
        Services::MainThreadQueue::pump();
        return recorder;
    }
    // Separate from SetUp so that a test can fill `bodies` first. Server threads read that map
    // without a lock, so it must not change once the server runs.
    void start() { mServer.start(); }

    std::map<std::string, std::string> bodies;
    // Atomic because handlers increment it on server threads while the test reads it. It counts
    // /body/ requests, including those answered with 404, but not /held.
    std::atomic<int> requests{0};
    LocalServer mServer;

private:
    std::mutex mHoldMutex;
    std::condition_variable mHoldSignal;
    bool mReleased = false;
};

TEST_F(EasyURLDownloaderTest, EachTypeCompletesWithItsObjectOrFailsWithoutAnError)
{
    bodies["png"] = pngBytes(3, 2);
    bodies["huge"] = pngBytes(5000, 1);
    bodies["text"] = "plain words";
    bodies["plist"] =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>level</key><string>cave</string></dict></plist>";
    // A binary list of one text, "cave".
    bodies["bplist"] = std::string("bplist00") + "\xA1\x01" + "\x54" + "cave" + "\x08\x0A" + std::string(6, '\0') +
                       "\x01\x01" + std::string(7, '\0') + "\x02" + std::string(8, '\0') + std::string(7, '\0') +
                       "\x0F";
    start();

    struct Case {
        char const* path;
        char const* type;
        // `failedWithoutError` doubles as the expected number of failures and as the expected
        // flag. Two zeros, as in the custom row, mean the response is announced but neither ending
        // is reported.
        int completed, failedWithoutError;
    } const cases[] = {
        {"/body/bplist", kEasyURLDownloadTypeArray, 1, 0},
        {"/body/text", kEasyURLDownloadTypeData, 1, 0},   {"/body/png", kEasyURLDownloadTypeImage, 1, 0},
        {"/body/text", kEasyURLDownloadTypeImage, 0, 1},  {"/body/huge", kEasyURLDownloadTypeImage, 0, 1},
        {"/body/plist", kEasyURLDownloadTypeDictionary, 1, 0}, {"/body/text", kEasyURLDownloadTypeArray, 0, 1},
        {"/body/text", kEasyURLDownloadTypeCustom, 0, 0}, {"/body/text", "SOMETHING", 1, 0},
    };
    for (Case const& c : cases) {
        std::shared_ptr<Recorder> r = download(c.path, c.type);
        SCOPED_TRACE(std::string(c.path) + " as " + c.type);
        EXPECT_EQ(c.completed, r->completed);
        EXPECT_EQ(c.failedWithoutError, r->failed);
        EXPECT_EQ(c.failedWithoutError == 1, r->failedWithoutError);
        EXPECT_EQ(1, r->started) << "the response is announced whatever the type";
    }
    std::shared_ptr<Recorder> image = download("/body/png", kEasyURLDownloadTypeImage);
    EXPECT_EQ(3, image->result.image.width);
    EXPECT_EQ(2, image->result.image.height);
    // Fatal, because the next line indexes the buffer. Byte 1 is the second channel of the first
    // pixel, written as 180 by `pngBytes`.
    ASSERT_EQ(3u * 2u * 4u, image->result.image.rgba.size());
    EXPECT_EQ(180, image->result.image.rgba[1]);
    std::shared_ptr<Recorder> plist = download("/body/plist", kEasyURLDownloadTypeDictionary);
    ASSERT_NE(nullptr, plist->result.plist.valueForKey("level"));
    EXPECT_EQ("cave", plist->result.plist.valueForKey("level")->asString());
    EXPECT_EQ("plain words", download("/body/text", kEasyURLDownloadTypeData)->result.bytes);
    std::shared_ptr<Recorder> binary = download("/body/bplist", kEasyURLDownloadTypeArray);
    ASSERT_EQ(1u, binary->result.plist.items().size());
    EXPECT_EQ("cave", binary->result.plist.items()[0].asString());
}

TEST_F(EasyURLDownloaderTest, ProgressFollowsTheAnnouncedLengthAndErrorStatusesFail)
{
    bodies["big"] = std::string(200000, 'x');
    start();
    std::shared_ptr<Recorder> big = download("/body/big", kEasyURLDownloadTypeData);
    ASSERT_EQ(1, big->completed);
    ASSERT_FALSE(big->progress.empty());
    // Despite the callback's name, progress is a fraction: a finished download reports 1.0, not
    // 100.
    EXPECT_FLOAT_EQ(1.0f, big->progress.back());
    for (std::size_t i = 1; i < big->progress.size(); ++i) {
        EXPECT_LE(big->progress[i - 1], big->progress[i]);
    }
    EXPECT_EQ(200000u, big->result.bytes.size());

    std::shared_ptr<Recorder> missing = download("/body/absent", kEasyURLDownloadTypeData);
    EXPECT_EQ(0, missing->completed);
    EXPECT_EQ(1, missing->failed);
    EXPECT_EQ(404, missing->errorCode);
    EXPECT_EQ(0, missing->started) << "an error page is never announced as a body";

    std::shared_ptr<Recorder> bad = std::make_shared<Recorder>();
    EasyURLDownloader::sharedDownloader()->startDownloading("file:///etc/passwd", bad);
    // Pumps until the failure is delivered, as this download is started directly rather than
    // through `download()`.
    EXPECT_TRUE(pumpUntil([&] { return bad->ended() == 1; }));
    EXPECT_EQ(JXOErrorBadAddress, bad->errorCode);
}

TEST_F(EasyURLDownloaderTest, FreshAnswersAreCachedAndCacheOnlyMissesMakeNoCall)
{
    OstraTest::TempDir scratch;
    EasyCache::setSharedURLCache(std::make_shared<EasyCache>(1024 * 1024, 0, scratch.file("cache")));
    bodies["text"] = "cached words";
    start();

    std::shared_ptr<Recorder> miss = std::make_shared<Recorder>();
    EasyURLDownloader::sharedDownloader()->startDownloadingOnlyFromCache(mServer.url("/body/text"), miss,
                                                                         kEasyURLDownloadTypeData);
    // Both steps must come before the zero checks; without them the counts could be zero merely
    // because a callback was still on its way.
    EasyURLDownloader::sharedDownloader()->waitUntilIdle();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0, miss->started + miss->ended());
    EXPECT_EQ(0, requests.load());

    // Passing false for `noCache` lets this answer be stored. The first fetch reaches the server
    // and raises `requests` to 1; the second is served from the cache and leaves it there.
    EXPECT_FALSE(download("/body/text", kEasyURLDownloadTypeData, false)->result.fromCache);
    std::shared_ptr<Recorder> second = download("/body/text", kEasyURLDownloadTypeData, false);
    EXPECT_TRUE(second->result.fromCache);
    EXPECT_EQ("cached words", second->result.bytes);
    EXPECT_EQ(1, requests.load());
}

TEST_F(EasyURLDownloaderTest, CancellingOneDelegateLeavesTheOthersRunning)
{
    bodies["text"] = "other words";
    start();
    EasyURLDownloader* downloader = EasyURLDownloader::sharedDownloader();
    std::shared_ptr<Recorder> held = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> other = std::make_shared<Recorder>();
    downloader->startDownloading(mServer.url("/held"), held, kEasyURLDownloadTypeData, true, 1);
    downloader->cancelAllPendingDownloadsForDelegate(held.get());
    downloader->startDownloading(mServer.url("/body/text"), other, kEasyURLDownloadTypeData, true, 2);
    // The other download must finish while /held is still blocked, which shows it neither was
    // cancelled nor waits for the first.
    EXPECT_TRUE(pumpUntil([&] { return other->ended() == 1; }));
    // Letting the held response go and draining the queue gives a late callback every chance to
    // arrive, so the zero count below means something.
    release();
    downloader->waitUntilIdle();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(1, other->completed);
    EXPECT_EQ(0, held->started + held->ended()) << "a cancelled download makes no call of any kind";
}

}  // namespace
