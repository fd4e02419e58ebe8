/*
 * Runs the analytics front end against a local HTTP server and compares three places where an
 * event can be: the posts the server recorded, the outbound queue in memory and the queue file in
 * a temporary caches folder. Tests log events or post application life-cycle notifications, then
 * call `settle`, because a post is recorded before its reply has been handled and the queue
 * changes with the reply. Settings, the shared manager and the clock are process-wide, so the
 * fixture sets them up before each test and resets them afterwards. Time stands still unless a
 * test moves `now`. A restart is played by dropping the manager and calling `start` again on the
 * same folder.
 */
#include "services/Analytics.h"
#include "services/BackendEncoding.h"
#include "services/BackendSettings.h"

#include "ServicesTestSupport.h"

#include "Platform/FileWriter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;
using Services::PlistValue;

// The one answer these tests treat as a confirmation: a call leaves the queue after it, and stays
// queued after each of the other answers they set.
char const kOk[] = "<plist><dict><key>status</key><dict><key>code</key><integer>1</integer></dict></dict></plist>";
// Sent with HTTP status 200, so it shows that the code inside the body decides, not the transport
// status alone.
char const kRejected[] = "<plist><dict><key>status</key><dict><key>code</key><integer>0</integer></dict></dict></plist>";

// An analytics endpoint on 127.0.0.1 that records the fields of every post.
class Endpoint {
public:
    Endpoint()
    {
        // The pattern takes any path, so one endpoint serves both the analytics root and the push
        // token address. The handler runs on the server's side while the test reads the posts,
        // hence the lock.
        mServer.server().Post(".*", [this](httplib::Request const& request, httplib::Response& response) {
            std::map<std::string, std::string> fields;
            for (auto const& file : request.files) {
                // A multipart field's text is its part's content. If a name came twice, the later
                // part would overwrite the earlier one.
                fields[file.first] = file.second.content;
            }
            std::lock_guard<std::mutex> lock(mMutex);
            // Not a form field: it is added here so tests can check the address. Code that
            // compares or signs the fields has to leave it out again.
            fields[":path"] = request.path;
            mPosts.push_back(fields);
            response.status = mStatus;
            response.set_content(mBody, "application/x-plist");
        });
        mServer.start();
    }
    // Handlers may still run for transfers a test left behind: stop them first.
    ~Endpoint() { mServer.stop(); }
    void answer(int status, std::string const& body)
    {
        // Status and body change under one lock, so a handler cannot pair the old status with the
        // new body. The change also applies to calls already sent but not yet handled.
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
        mBody = body;
    }
    // Returns a copy taken under the lock, so a caller can walk it while handlers go on appending.
    std::vector<std::map<std::string, std::string>> posts() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPosts;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (auto const& post : posts()) {
            // `at` throws for a post without a method, which ends the test instead of quietly
            // adding an empty name. The order is that of arrival.
            out.push_back(post.at("method"));
        }
        return out;
    }
    std::size_t count() const { return posts().size(); }
    std::string url(std::string const& path) const { return mServer.url(path); }

private:
    // Members are destroyed in reverse order, so the server would outlive the mutex and the posts
    // its handler uses. That is why the destructor stops it explicitly.
    LocalServer mServer;
    mutable std::mutex mMutex;
    std::vector<std::map<std::string, std::string>> mPosts;
    int mStatus = 200;
    std::string mBody = kOk;
};

// Computes the signature a post should carry: HMAC-SHA1 over the sorted parameter text, then
// base64, then URL encoding. It takes the fields by value because it removes some of them.
std::string parameterOnlySignature(std::string const& secret, std::map<std::string, std::string> fields)
{
    // The signature cannot cover itself, and ":path" was added by the endpoint and never sent.
    fields.erase("api_sig");
    fields.erase(":path");
    JXOParams parameters;
    for (auto const& field : fields) {
        parameters[field.first] = field.second;
    }
    std::string const base = JXOBackendConnection::_signatureParameterText(parameters);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The key is the secret, "&" and nothing after it: "appsecret" becomes "appsecret&". Leaving
    // out the "&" would change every signature.
    std::string const key = secret + "&";
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<unsigned char const*>(base.data()),
         base.size(), digest, &length);
    // A SHA-1 digest has 20 bytes, which base64 turns into 28 characters, and EVP_EncodeBlock adds
    // a terminating zero: 29 of the 64 bytes.
    unsigned char encoded[64];
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    // Base64 can contain "+", "/" and "=", and the posted field holds their encoded form, so the
    // expected value is encoded as well.
    return Services::encodedURLParameterString(reinterpret_cast<char const*>(encoded));
}

void postNotification(char const* name)
{
    Services::Notification notification;
    notification.name = name;
    Services::NotificationCenter::post(notification);
}

class AnalyticsTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        JXOBackendSettings::resetFromEnvironment();
        // Set before a manager exists, since starting one already looks for a queue file in this
        // folder.
        JXOBackendSettings::shared().cachesFolder = caches.path() + "/Caches";
        JXOAnalytics::resetForTests();
        // The function reads `now` at each call, so a test moves time by assigning to it. It
        // captures the fixture, so TearDown has to unhook it before the fixture goes.
        JXOBackendConnection::setClockForTests([this]() { return now; });
    }
    void TearDown() override
    {
        analytics.reset();
        JXOBackendConnection::setClockForTests(nullptr);
        JXOBackendSettings::resetFromEnvironment();
        JXOAnalytics::resetForTests();
        ServicesFixture::TearDown();
    }

    // `network` sets only the posting switch of the manager. The separate `networkAllowed` setting
    // is left as the test put it, and calls restored from the file can go out under that one while
    // posting is still off.
    std::shared_ptr<JXOAnalytics> start(bool network = true)
    {
        analytics = JXOAnalytics::initWithURL(endpoint.url("/"), "appkey", "appsecret");
        analytics->setCanUseNetwork(network);
        return analytics;
    }
    std::size_t queued() const { return analytics->connection()->outboundQueue().size(); }
    // Waits for `posts` posts and for every reply to be handled.
    bool settle(std::size_t posts)
    {
        // The count runs over the whole test, not since the last wait: three posts followed by
        // three resends need settle(6). Waiting for the outstanding calls too is what makes the
        // queue's size reliable afterwards. More posts than asked for also pass, so a test that
        // minds checks the count itself.
        return pumpUntil([&]() { return endpoint.count() >= posts && JXOBackendResponse::outstandingCalls() == 0; });
    }
    std::string queueFile() const { return caches.path() + "/Caches/analyticsQueue.plist"; }
    static bool exists(std::string const& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }

    // A whole number of seconds, so the posted timestamp is exactly "1700000000".
    double now = 1700000000.0;
    OstraTest::TempDir caches;
    Endpoint endpoint;
    std::shared_ptr<JXOAnalytics> analytics;
};

// Each item is preceded by one space and the closing bracket by two, so an empty dictionary is "{
// }" and a single entry is { "a" : "x"  }. Nested containers follow the same rule.
TEST(AnalyticsJSON, ContextsAreWrittenInTheBackendSpacing)
{
    PlistValue single = PlistValue::dictionary();
    single.setValueForKey("a", PlistValue::string("x"));
    PlistValue pair = PlistValue::dictionary();
    pair.setValueForKey("n", PlistValue::integer(3));
    pair.setValueForKey("list", PlistValue::array());
    PlistValue list = PlistValue::array();
    list.append(PlistValue::string("p"));
    list.append(PlistValue::real(1.5));
    PlistValue one = PlistValue::array();
    one.append(PlistValue());
    PlistValue quoted = PlistValue::dictionary();
    quoted.setValueForKey("q", PlistValue::string("say \"hi\"\\\n"));

    struct Case {
        PlistValue value;
        char const* json;
    } const cases[] = {
        {single, "{ \"a\" : \"x\"  }"},
        {PlistValue::dictionary(), "{  }"},
        {pair, "{ \"n\" : 3, \"list\" : [  ]  }"},
        {list, "[ \"p\", 1.5  ]"},
        {one, "[ null  ]"},
        // Quotes, backslashes and controls are escaped, so the text stays JSON.
        {quoted, "{ \"q\" : \"say \\\"hi\\\"\\\\\\u000a\"  }"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.json, JXOJSON(&c.value));
    }
    // No value at all gives empty text, unlike an empty value inside an array, which is written as
    // null.
    EXPECT_EQ("", JXOJSON(nullptr));
}

TEST_F(AnalyticsTest, EventsCarryCoreFieldsAndTheParameterOnlySignature)
{
    start();
    Ostra::PropertyList message;
    message.setValueForKey("Event", "page_view");
    message.setValueForKey("location", "levels");
    analytics->logAnalyticsEventFromMessage(message);
    ASSERT_TRUE(settle(1));
    auto const post = endpoint.posts().at(0);
    EXPECT_EQ("page_view", post.at("method"));
    // The "Event" entry became the method and is left out of the data; the other entries stay as
    // context.
    EXPECT_EQ("{ \"location\" : \"levels\"  }", post.at("data"));
    EXPECT_EQ("appkey", post.at("api_key"));
    EXPECT_EQ("1700000000", post.at("timestamp"));
    EXPECT_EQ(analytics->backend()->sessionID(), post.at("session_hash"));
    EXPECT_EQ(1u, post.count("UTCTime"));
    EXPECT_EQ(1u, post.count("onlineflag"));
    // The analytics call names no reply format, unlike the general call that registers a push
    // token.
    EXPECT_EQ(0u, post.count("format"));
    EXPECT_EQ(parameterOnlySignature("appsecret", post), post.at("api_sig"));
    EXPECT_EQ(0u, queued());
}

TEST_F(AnalyticsTest, OfflineEventsAreAllKeptAndAFlushSendsThemLater)
{
    start(false);
    analytics->logAnalyticsEvent("tap", nullptr);
    analytics->logAnalyticsEvent("tap", nullptr);  // same name, same second
    // An event without a name is kept and sent as "nil_scope".
    analytics->logAnalyticsEvent("", nullptr);
    EXPECT_EQ(3u, queued());
    analytics->flushAnalyticsQueue();
    // Pumping gives a transfer that was started despite the switch a chance to show up before the
    // count is checked.
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0u, endpoint.count());

    analytics->setCanUseNetwork(true);
    analytics->flushAnalyticsQueue();
    ASSERT_TRUE(settle(3));
    std::vector<std::string> methods = endpoint.methods();  // the transfers run side by side
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ((std::vector<std::string>{"nil_scope", "tap", "tap"}), methods);
    EXPECT_EQ(0u, queued());
}

TEST_F(AnalyticsTest, OnlyConfirmedCallsLeaveTheQueue)
{
    start();
    // Three ways to be no confirmation: a plist with code 0, a server error, and status 200 with a
    // body that cannot be read.
    struct Case {
        int status;
        char const* body;
    } const cases[] = {{200, kRejected}, {500, "<html>Internal error</html>"}, {200, "not a plist"}};
    for (Case const& c : cases) {
        endpoint.answer(c.status, c.body);
        analytics->logAnalyticsEvent("e", nullptr);
    }
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(3u, queued());
    endpoint.answer(200, kOk);
    analytics->flushAnalyticsQueue();
    // Three refused posts and their three resends.
    ASSERT_TRUE(settle(6));
    EXPECT_EQ(0u, queued());
}

TEST_F(AnalyticsTest, RestrictedTrackingDropsGameEventsButNotTheLifeCycle)
{
    // With posting off, accepted events stay in the queue, so its size shows what the restriction
    // let through.
    start(false);
    analytics->setRestrictedTracking(true);
    analytics->logAnalyticsEvent("secret", nullptr);
    EXPECT_EQ(0u, queued());
    postNotification(kJXOApplicationDidEnterBackgroundNotification);
    ASSERT_EQ(1u, queued());
    EXPECT_EQ("app_background", analytics->connection()->outboundQueue()[0]->_params().at("method").value);
}

TEST_F(AnalyticsTest, TheQueueSurvivesARestartAndIsResentAsItWas)
{
    start(false);
    PlistValue context = PlistValue::dictionary();
    context.setValueForKey("level", PlistValue::integer(4));
    analytics->logAnalyticsEvent("won", &context);
    postNotification(kJXOApplicationDidFinishLaunchingNotification);
    postNotification(kJXOApplicationDidEnterBackgroundNotification);
    ASSERT_EQ(3u, queued());
    std::vector<JXOParams> saved;
    // Copies of the signed parameters, taken before the restart, to compare with what arrives two
    // processes later.
    for (auto const& call : analytics->connection()->outboundQueue()) {
        saved.push_back(call->_params());
    }
    ASSERT_TRUE(exists(queueFile()));
    struct stat info;
    ASSERT_EQ(0, ::stat(queueFile().c_str(), &info));
    // Readable and writable by the owner alone.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ(0u, OstraTest::readWholeFile(queueFile()).rfind("bplist00", 0)) << "a binary property list";
    EXPECT_EQ(0u, endpoint.count());

    // The next process, without leave to use the network: the restored calls
    // wait, and go back into the file with its own.
    analytics.reset();
    // An hour later, so a call stamped or signed anew on restore would no longer match its saved
    // copy.
    now += 3600;
    start(false);
    // Restoring takes the file away. Until the next save the calls exist in memory alone.
    EXPECT_FALSE(exists(queueFile()));
    EXPECT_EQ(3u, queued());
    EXPECT_EQ(0, JXOBackendResponse::outstandingCalls()) << "nothing is sent without the network switch";
    postNotification(kJXOApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(exists(queueFile()));

    // The one after, with the network allowed: restored calls go at once,
    // before posting is allowed.
    analytics.reset();
    now += 3600;
    // This setting differs from the argument of `start`: restored calls go out although posting is
    // off.
    JXOBackendSettings::shared().networkAllowed = true;
    start(false);
    EXPECT_FALSE(exists(queueFile()));
    // Three calls from the first process and the background event of the second.
    EXPECT_EQ(4, JXOBackendResponse::outstandingCalls());
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(0u, queued());
    analytics->setCanUseNetwork(true);
    // Each saved call arrives as it was signed (the transfers run side by side, in any order).
    std::map<std::string, std::map<std::string, std::string>> bySignature;
    for (auto const& post : endpoint.posts()) {
        bySignature[post.at("api_sig")] = post;
    }
    for (JXOParams const& call : saved) {
        // Finding the post by its old signature shows that the call was not signed again.
        ASSERT_EQ(1u, bySignature.count(call.at("api_sig").value));
        auto const& post = bySignature[call.at("api_sig").value];
        for (auto const& field : call) {
            EXPECT_EQ(field.second.value, post.at(field.first)) << field.first;
        }
        EXPECT_EQ(call.size() + 1, post.size());  // plus the recorded path
    }
    // The second saved call is the launch event, which carries the library version.
    EXPECT_EQ("2.10", saved.at(1).at("JXOLibVersion").value);

    // Nothing left to save: the file stays away instead of holding confirmed calls.
    postNotification(kJXOApplicationDidEnterBackgroundNotification);
    // The fifth post is the background event just raised, which goes at once now that posting is
    // on.
    ASSERT_TRUE(settle(5));
    EXPECT_TRUE(analytics->connection()->saveQueue());
    EXPECT_FALSE(exists(queueFile()));
}

TEST_F(AnalyticsTest, ForegroundInTheSameProcessFlushesThreeSecondsLater)
{
    start(false);
    analytics->logAnalyticsEvent("e", nullptr);
    postNotification(kJXOApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(exists(queueFile()));
    analytics->setCanUseNetwork(true);
    postNotification(kJXOApplicationWillEnterForegroundNotification);
    // The process never ended, so its queue is still in memory and the file would only duplicate
    // it.
    EXPECT_FALSE(exists(queueFile()));
    ASSERT_TRUE(settle(1));  // the foreground event itself goes at once
    // The logged event and the background event wait for the scheduled flush.
    EXPECT_EQ(2u, queued());

    // Just short of three seconds: the update must not flush yet, so the foreground event remains
    // the single post.
    now += 2.9;
    analytics->update();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(1u, endpoint.count());
    now += 0.1;
    analytics->update();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(0u, queued());
    // The schedule is cleared once the flush has run, so later updates do not repeat it.
    EXPECT_FALSE(analytics->connection()->scheduledFlushTime().has_value());
}

TEST_F(AnalyticsTest, DamagedOrOversizedQueueFilesAreMovedAsideAndMemoryIsKept)
{
    // The last row is a valid empty array padded with 600 KiB of spaces, so its size alone is the
    // reason to refuse it.
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        {"garbage", "\x01\x02 not a plist"},
        {"wrong root", "<plist><dict/></plist>"},
        {"entry of the wrong kind", "<plist><array><string>x</string></array></plist>"},
        {"entry without a signature", "<plist><array><dict><key>method</key><string>m</string></dict></array></plist>"},
        {"value of the wrong kind",
         "<plist><array><dict><key>method</key><string>m</string><key>api_sig</key><integer>1</integer>"
         "</dict></array></plist>"},
        {"oversized", "<plist><array>" + std::string(600 * 1024, ' ') + "</array></plist>"},
    };
    start(false);
    // One live call that has to survive every failed restore, neither lost nor doubled.
    analytics->logAnalyticsEvent("mine", nullptr);
    // The moved copy of the round before is deleted first, so finding one shows that this round's
    // file was moved.
    for (Case const& c : cases) {
        caches.write("Caches/analyticsQueue.plist", c.bytes);
        ::unlink((queueFile() + ".damaged").c_str());
        analytics->connection()->restoreQueue();
        EXPECT_FALSE(exists(queueFile())) << c.what;
        EXPECT_TRUE(exists(queueFile() + ".damaged")) << c.what;
        EXPECT_EQ(1u, queued()) << c.what;
    }
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0u, endpoint.count());
}

// A caches folder replaced by a link inside the user's folder: the queue
// file where it points is neither moved aside nor removed, however it reads.
TEST_F(AnalyticsTest, ALinkedCachesFolderLeavesTheQueueFileWhereItPointsAlone)
{
    // The write root is process-wide. A destructor restores it even when an ASSERT leaves the test
    // early.
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    Platform::setTrustedWriteRoot(caches.path());
    OstraTest::TempDir outside;
    // The link must be made before anything creates a real Caches folder, as create_symlink fails
    // on an existing path.
    std::filesystem::create_symlink(outside.path(), caches.path() + "/Caches");
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        {"garbage, which is moved aside", "\x01\x02 not a plist"},
        {"an empty queue, which is removed once read", "<plist><array/></plist>"},
    };
    start(false);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const kept = outside.write("analyticsQueue.plist", c.bytes);
        analytics->connection()->restoreQueue();
        EXPECT_FALSE(analytics->connection()->removePersistentAnalyticsFile());
        EXPECT_FALSE(analytics->connection()->saveQueue());
        EXPECT_EQ(c.bytes, OstraTest::readWholeFile(kept));
        // The listing also shows that no ".damaged" copy or temporary file was added beside it.
        EXPECT_EQ(std::vector<std::string>{"analyticsQueue.plist"}, ServicesTest::listTree(outside.path()));
    }
}

TEST_F(AnalyticsTest, TheQuitEventWaitsWithoutTheNetworkSwitchAndGoesOnceAllowed)
{
    start(false);
    postNotification(kJXOApplicationWillTerminateNotification);
    // A call that went out would be in flight at once.
    EXPECT_EQ(0, JXOBackendResponse::outstandingCalls());
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0u, endpoint.count());
    // Kept, in memory and in the file a later process resends.
    EXPECT_EQ(1u, queued());
    EXPECT_TRUE(exists(queueFile()));

    analytics->setCanUseNetwork(true);
    analytics->flushAnalyticsQueue();
    ASSERT_TRUE(settle(1));
    // The same manager records its end once: a second notification neither posts nor queues
    // another event.
    postNotification(kJXOApplicationWillTerminateNotification);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ((std::vector<std::string>{"app_end"}), endpoint.methods());
    EXPECT_EQ(0u, queued());
}

TEST_F(AnalyticsTest, TheQuitEventGoesAtOnceAndOnceWhateverPostingSaysWithTheNetworkAllowed)
{
    for (bool posting : {true, false}) {
        SCOPED_TRACE(posting ? "posting allowed" : "posting forbidden");
        // The quit event goes once for each manager, so every round needs a new one.
        analytics.reset();
        JXOAnalytics::resetForTests();
        // Exactly one of the two switches is on in each round, which shows that either alone lets
        // the quit event out.
        JXOBackendSettings::shared().networkAllowed = !posting;
        start(posting);
        std::size_t const before = endpoint.count();
        postNotification(kJXOApplicationWillTerminateNotification);
        postNotification(kJXOApplicationWillTerminateNotification);
        // Counted before anything is pumped: the first notification started a transfer and the
        // second added none.
        EXPECT_EQ(1, JXOBackendResponse::outstandingCalls());
        ASSERT_TRUE(settle(before + 1));
        EXPECT_EQ(before + 1, endpoint.count());
        EXPECT_EQ("app_end", endpoint.methods().back());
        EXPECT_TRUE(analytics->connection()->saveQueue()) << "confirmed, so no file is left for the next round";
    }
}

TEST_F(AnalyticsTest, PushTokensAreRegisteredWithAGeneralSignedCall)
{
    JXOBackendSettings::shared().applicationHost = endpoint.url("");
    start();
    // The length is given because the token starts with a zero byte, which would end a plain C
    // string. The bytes 00, AB and FF arrive as "00ABFF".
    analytics->sendDeviceToken(std::string("\x00\xab\xff", 3), "pushkey", "pushsecret");
    ASSERT_TRUE(settle(1));
    auto const post = endpoint.posts().at(0);
    EXPECT_EQ("/misc/notifications/save_notification", post.at(":path"));
    EXPECT_EQ("save_notification", post.at("method"));
    EXPECT_EQ("00ABFF", post.at("device_token"));
    EXPECT_EQ(JXOAnalytics::localeLanguage(), post.at("locale"));
    EXPECT_EQ(post.at("locale"), post.at("locale_language"));
    EXPECT_EQ("plist", post.at("format"));
    EXPECT_EQ("pushkey", post.at("api_key"));
    EXPECT_EQ(analytics->tokenConnection(), JXOBackendConnection::sharedBackendConnection());
}

TEST_F(AnalyticsTest, TheFrontEndIsSharedAndNeedsItsInitialiser)
{
    EXPECT_EQ(nullptr, JXOAnalytics::sharedAnalyticsManager());
    start();
    // A second initialisation returns the existing manager, whatever address and keys it is given.
    EXPECT_EQ(analytics, JXOAnalytics::initWithURL("https://other.invalid/", "k", "s"));
    EXPECT_EQ(analytics, JXOAnalytics::sharedAnalyticsManager());
    EXPECT_EQ(nullptr, JXOPersistentAnalyticsConnection::initWithBackendConnection(nullptr));
}

}  // namespace
