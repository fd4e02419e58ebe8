/*
 * Drives the referral store's view controller and its helpers through their public calls, with a
 * web view that records what it was asked to load and run, and HTTP servers inside the test
 * process. In the usual path a store gets its addresses, viewWillAppear() starts the page and the
 * configuration request, and pumping the main-thread queue and the web view moves both on. The
 * tests then read the evaluated scripts, the opened links and the logged events. Settings, device
 * info, reachability, link opener, URL cache and logger are process-wide, so the fixture resets
 * them around each of its tests.
 */
#include "services/ReferralStore.h"

#include "ServicesTestSupport.h"

#include "services/BackendSettings.h"

#include "Platform/LinkOpener.h"
#include "Platform/URLCache.h"
#include "Platform/WebView.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <regex>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;

// Gives the reachability object a fixed answer, so that a test never depends on the network of the
// machine it runs on.
class FixedProbe : public ReachabilityProbe {
public:
    explicit FixedProbe(bool reachable) : mReachable(reachable) {}
    // The return value stays true when the network is "down": the query itself succeeded, and only
    // the flags, 0 in that case, say that nothing can be reached.
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = mReachable ? static_cast<uint32_t>(kReachabilityFlagReachable) : 0u;
        return true;
    }

private:
    bool mReachable;
};

// Puts the store's process-wide pieces into a known state: network up, test credentials set,
// caches under a temporary folder and analytics events collected in a vector. Tests change these
// defaults after SetUp() has run.
class ReferralStoreTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        // The base class resets the shared reachability and resetPieces() clears the settings and
        // the logger, so the probe, the credentials and the logger must be installed after both.
        ServicesFixture::SetUp();
        resetPieces();
        JXOBackendSettings::shared().cachesFolder = caches.path() + "/Caches";
        setNetwork(true);
        // The tests' own credentials: none is built in.
        ReferralStoreSettings::shared().serviceKey = "TEST-KEY";
        ReferralStoreSettings::shared().serviceSecret = "TEST-SECRET";
        // The logger keeps a pointer to this fixture object, so it must be taken out again before
        // the fixture is destroyed; resetPieces() does that in TearDown().
        JXNReferralStoreViewController::setAnalyticsLogger(
            [this](std::string const& name, ReferralDictionary const& context) {
                events.push_back(std::make_pair(name, context));
            });
    }
    void TearDown() override
    {
        // Runs before the base class, whose TearDown() pumps the queue once more: by then the
        // logger is gone and late work can no longer add to this test's events.
        resetPieces();
        // The caches folder set in SetUp() lies inside this test's temporary folder, which goes
        // away with the fixture, so the shared settings must not keep pointing to it.
        JXOBackendSettings::resetFromEnvironment();
        ServicesFixture::TearDown();
    }
    // Called on both sides of a test, so a test neither inherits state from an earlier one nor
    // leaves its own behind. Without a shared URL cache, a test that needs one has to bring it, as
    // the dictionary constructor of the store does.
    static void resetPieces()
    {
        ReferralStoreSettings::resetForTests();
        JXNReferralStoreDeviceInfo::resetForTests();
        JXNReferralStoreViewController::setAnalyticsLogger(nullptr);
        Platform::WebView::resetForTests();
        Platform::LinkOpener::resetForTests();
        Platform::URLCache::setSharedURLCache(nullptr);
    }
    // The reset comes first so that the new probe starts from a fresh reachability object. Call
    // this before viewWillAppear(), which is where the tests see the choice between online and
    // offline page.
    static void setNetwork(bool up)
    {
        JXOReachability::sharedReachability()->resetForTests();
        JXOReachability::sharedReachability()->setProbe(std::make_shared<FixedProbe>(up));
    }
    // Alternates between the two queues because work done in one may post to the other; four
    // rounds let such chains settle. It never waits for another thread, so a test that expects a
    // server's answer uses pumpUntil() instead.
    static void pumpAll()
    {
        for (int i = 0; i < 4; ++i) {
            Services::MainThreadQueue::pump();
            Platform::WebView::pump();
        }
    }
    // Counts over the whole life of the view, since evaluatedScripts() is a growing record: a
    // second hand-over to the same page gives 2, not 1.
    static int countScripts(Platform::WebView const* view, std::string const& prefix)
    {
        int n = 0;
        for (std::string const& script : view->evaluatedScripts()) {
            // Comparing from position 0 over the prefix's length is a starts-with test; a script
            // shorter than the prefix simply compares unequal.
            n += script.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }

    // Holds name and context of each logged event in order of arrival. Opening the view logs one
    // too, so tests that count bridge events clear this first.
    std::vector<std::pair<std::string, ReferralDictionary>> events;
    OstraTest::TempDir caches;
};

// Each address is checked twice, against the expected value and against the regular expression, so
// the table, the pattern and validateUrl() cannot drift apart unnoticed.
TEST_F(ReferralStoreTest, ValidateUrlAgreesWithThePatternAndRefusesOtherShapes)
{
    struct Case {
        char const* url;
        bool valid;
    } const cases[] = {
        {"https://www.example.com", true},
        {"http://a.b.com/path/to-x/", true},
        {"https://example.com/a//", true},
        {"https://example.com/?x=1&y=<>", true},
        {"https://example.", true},
        {"https://example.com/a.html", false},  // dots are not allowed in path segments
        {"https://localhost", false},
        {"https://a.b1", false},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a//b", false},
        {"https://example.com/?x\ny", false},
        {"https://ex_ample.com", false},
        {"", false},
    };
    std::regex const pattern(
        "https?:\\/\\/([a-zA-Z0-9-]+\\.)*[a-zA-Z0-9-]+\\.([a-zA-Z])*(\\/[a-zA-Z0-9-]+)*(\\/?)*(\\?.*)*");
    for (Case const& c : cases) {
        EXPECT_EQ(c.valid, JXNReferralStoreUtility::validateUrl(c.url)) << c.url;
        EXPECT_EQ(std::regex_match(std::string(c.url), pattern), JXNReferralStoreUtility::validateUrl(c.url)) << c.url;
    }
    // The length limit is not part of the pattern, so it is tested apart: the 21 characters up to
    // "?" plus 4100 make 4121, which is refused, and the same address cut to exactly 4096 is
    // accepted.
    std::string const longURL = "https://example.com/?" + std::string(4100, 'a');
    EXPECT_FALSE(JXNReferralStoreUtility::validateUrl(longURL));
    EXPECT_TRUE(JXNReferralStoreUtility::validateUrl(longURL.substr(0, 4096)));
}

TEST_F(ReferralStoreTest, ConfigurationAddressStartsWithQuestionAmpersandAndEscapesValues)
{
    // The device values are fixed here because they go into the address. It is compared as a
    // whole, so the order of the parameters counts, and so does the form of the numbers: 568.0f
    // must appear as 568.
    JXNReferralStoreDeviceInfo info;
    info.pixelDensityRatio = 2;
    info.viewWidth = 320.0f;
    info.viewHeight = 568.0f;
    info.language = "fr-CA";
    JXNReferralStoreDeviceInfo::setCurrentForTests(info);
    EXPECT_EQ("https://h.example.com/c?&referralstore_version=1.1.0&product_id=app%20one&locale=fr-CA"
              "&device_pixel_ratio=2&view_height=568&view_width=320&lumora_id=jxo_user_id",
              JXNReferralStoreUtility::generateUrlForGcsUrl("https://h.example.com/c", "jxo_user_id", "app one"));
    // No user: no lumora_id; no app id: the bundle identifier.
    EXPECT_EQ(std::string::npos,
              JXNReferralStoreUtility::generateUrlForGcsUrl("https://h.example.com/c", "", "").find("lumora_id"));
    EXPECT_NE(std::string::npos, JXNReferralStoreUtility::generateUrlForGcsUrl("https://h.example.com/c", "", "")
                                     .find("product_id=com.lumoramobile.tarrow"));
}

// A "url" value that is not a valid address empties the whole dictionary, yet a link without any
// "url" still parses. Names are put in lower case, a piece without "=" such as "lonely" is
// skipped, and only the "url" value is percent-decoded: "a%20b" stays as it is.
TEST_F(ReferralStoreTest, BridgeLinksParseOnlyWithAValidUrlValue)
{
    struct Case {
        char const* link;
        ReferralDictionary expected;
    } const cases[] = {
        {"jxoanalytics://event?creative=Banner&url=notaurl", {}},
        {"jxoanalytics://event?Creative=Banner&url=https%3A%2F%2Fwww.example.com%2Fgame",
         {{"creative", "Banner"}, {"url", "https://www.example.com/game"}}},
        {"jxoanalytics://event?https%3A%2F%2Fwww.example.com", {}},
        {"jxoanalytics://event?type=Tap&lonely&message=a%20b", {{"type", "Tap"}, {"message", "a%20b"}}},
        // A value keeps everything after its name's "=", its own "=" included.
        {"jxoanalytics://event?url=https%3A%2F%2Fa.example.com%2Fx%3Fb%3Dc", {{"url", "https://a.example.com/x?b=c"}}},
        {"jxoanalytics://event", {}},
        {"", {}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.expected, JXNReferralStoreRequestParser::analyticsDataDict(c.link)) << c.link;
    }
}

// Only a complete JSON object in valid UTF-8 is accepted, without trailing text and with limited
// nesting: 70 arrays inside an object are already too deep. The canonical form drops optional
// spaces and escapes characters outside ASCII, which matters because it becomes the argument of a
// script call.
TEST_F(ReferralStoreTest, ConfigurationIsReadStrictly)
{
    struct Case {
        std::string text;
        bool ok;
        char const* canonical;
    } const cases[] = {
        {"{\"a\": [1, 2], \"b\": \"x\"}", true, "{\"a\":[1,2],\"b\":\"x\"}"},
        {"{\"t\":\"</script>\\u2028\xc3\xa9\"}", true, "{\"t\":\"</script>\\u2028\\u00e9\"}"},
        {"[1,2]", false, ""},
        {"\"text\"", false, ""},
        {"{\"a\":1} trailing", false, ""},
        {"{\"a\":", false, ""},
        {"{\"a\":\"\xff\"}", false, ""},
        {"", false, ""},
        {std::string(100, '[') + std::string(100, ']'), false, ""},
        {"{\"d\":" + std::string(70, '[') + std::string(70, ']') + "}", false, ""},
    };
    for (auto const& c : cases) {
        // Starting from a non-empty string proves that a failed parse clears the output rather
        // than leaving the old text in it.
        std::string canonical = "stale";
        EXPECT_EQ(c.ok, ReferralConfig::parse(c.text, canonical)) << c.text;
        EXPECT_EQ(c.canonical, canonical) << c.text;
    }
}

TEST_F(ReferralStoreTest, ConfigurationRequestCarriesTheAuthorizationFromSettingsAndReachesThePageOnce)
{
    ReferralStoreSettings::shared().serviceKey = "KEY-1";
    ReferralStoreSettings::shared().serviceSecret = "SECRET2";
    LocalServer server;
    // The handler runs on the server's thread while the test reads the strings on its own, so both
    // sides take this lock.
    std::mutex mutex;
    std::string authorization, userAgent, accept, query;
    server.server().Get("/config", [&](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        authorization = request.get_header_value("Authorization");
        userAgent = request.get_header_value("User-Agent");
        accept = request.get_header_value("Accept");
        query = request.target;
        response.set_content("{\"games\": [\"one\"]}", "application/json");
    });
    server.start();

    JXNReferralStoreViewController store;
    store.setGcsUrl(server.url("/config"));
    store.viewWillAppear();
    Platform::WebView* view = store.webView();
    ASSERT_NE(nullptr, view);
    // pumpUntil() pumps only the main-thread queue, so the condition has to pump the web view as
    // well; otherwise the page would not finish loading and the hand-over would never come.
    ASSERT_TRUE(pumpUntil([&]() {
        Platform::WebView::pump();
        return countScripts(view, "getGCSData(") > 0;
    }));
    // The wait ends at the first script. These further rounds give a wrongly repeated hand-over
    // the chance to show up before the count is compared with 1.
    pumpAll();
    EXPECT_EQ(1, countScripts(view, "getGCSData("));
    // The page gets the canonical text, not the server's bytes: the space after the colon is gone.
    EXPECT_EQ("getGCSData({\"games\":[\"one\"]})", view->evaluatedScripts().back());
    // Once handed over, the configuration is no longer held by the store.
    EXPECT_TRUE(store.configJson().empty());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ("FD KEY-1:SECRET2", authorization);
    EXPECT_EQ("Mozilla/5.0 (Platform WebView)", userAgent);
    EXPECT_EQ("application/json", accept);
    EXPECT_EQ(0u, query.find("/config?&referralstore_version=1.1.0&"));
    EXPECT_NE(std::string::npos, query.find("&lumora_id=jxo_user_id"));
    EXPECT_EQ(store.bootStrapUrl(), view->currentURL());
}

TEST_F(ReferralStoreTest, HandOverWaitsForWhicheverArrivesLast)
{
    JXNReferralStoreViewController store;
    store.setGcsUrl("");  // no request; results are fed by hand
    store.viewWillAppear();
    Platform::WebView* view = store.webView();
    store.storeConnectionDidSucceedWithData("{\"a\":1}");
    // Nothing has pumped the web view yet, so the page is still loading and the store must hold
    // the configuration back.
    EXPECT_EQ(0, countScripts(view, "getGCSData("));
    EXPECT_EQ("{\"a\":1}", store.configJson());
    pumpAll();  // the page finishes loading
    EXPECT_EQ(1, countScripts(view, "getGCSData("));
    store.storeConnectionDidSucceedWithData("{\"a\":2}");  // page already there: at once
    EXPECT_EQ(2, countScripts(view, "getGCSData("));
}

// Two failures have to end in the same place: an answer that is not valid JSON, and a connection
// that is refused.
TEST_F(ReferralStoreTest, MalformedOrFailedConfigurationShowsTheDefaultStore)
{
    LocalServer server;
    server.server().Get("/config", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("{\"games\": [unquoted]}", "application/json");
    });
    server.start();
    std::string const defaultStore = ReferralStoreSettings::shared().defaultStoreURL();
    {
        JXNReferralStoreViewController store;
        store.setGcsUrl(server.url("/config"));
        store.viewWillAppear();
        ASSERT_TRUE(pumpUntil([&]() {
            Platform::WebView::pump();
            return store.webView()->currentURL() == defaultStore;
        }));
        EXPECT_EQ(0, countScripts(store.webView(), "getGCSData("));
    }
    // The address is taken while the server still runs; after stop() nothing listens on that port
    // and the request fails.
    std::string const refused = server.url("/config");
    server.stop();
    JXNReferralStoreViewController store;
    store.setGcsUrl(refused);
    store.viewWillAppear();
    ASSERT_TRUE(pumpUntil([&]() {
        Platform::WebView::pump();
        return store.webView()->currentURL() == defaultStore;
    }));
}

TEST_F(ReferralStoreTest, WithoutCredentialsNoConfigurationIsAskedForAndTheDefaultStoreShows)
{
    std::atomic<int> asked(0);
    LocalServer server;
    server.server().Get("/config", [&asked](httplib::Request const&, httplib::Response& response) {
        ++asked;
        response.set_content("{\"games\": [\"one\"]}", "application/json");
    });
    server.start();
    // Looks at a newly made settings object, since the shared one already carries the fixture's
    // test credentials.
    EXPECT_FALSE(ReferralStoreSettings().isConfigured()) << "no credentials are built in";
    // Removes one credential at a time, as either one missing must be enough to prevent the
    // request.
    for (char const* missing : {"key", "secret"}) {
        ReferralStoreSettings::shared().serviceKey = std::string(missing) == "key" ? "" : "TEST-KEY";
        ReferralStoreSettings::shared().serviceSecret = std::string(missing) == "secret" ? "" : "TEST-SECRET";
        JXNReferralStoreViewController store;
        store.setGcsUrl(server.url("/config"));
        store.viewWillAppear();
        ASSERT_TRUE(pumpUntil([&]() {
            Platform::WebView::pump();
            return store.webView()->currentURL() == ReferralStoreSettings::shared().defaultStoreURL();
        })) << missing;
        EXPECT_EQ(0, countScripts(store.webView(), "getGCSData(")) << missing;
    }
    // Checked after both rounds, so a request from either of them would be counted.
    EXPECT_EQ(0, asked.load());
}

// shouldStartLoad() returning false means that the view does not follow the link itself. A bridge
// link is turned into an event, a foreign web address goes to the link opener, and addresses under
// the store's own page are allowed.
TEST_F(ReferralStoreTest, BridgeLinksBecomeEventsAndForeignLinksLeaveOnlyWhenTheyAreWebAddresses)
{
    JXNReferralStoreViewController store;
    store.setGcsUrl("");
    store.setViewSize(320.0f, 480.0f);
    store.viewWillAppear();
    pumpAll();
    events.clear();

    // The bad "url" value empties the parsed dictionary, so the link is still swallowed but no
    // event is logged.
    EXPECT_FALSE(store.shouldStartLoad("jxoanalytics://e?creative=Banner&url=bad", 0));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(store.shouldStartLoad("jxoanalytics://e?creative=Banner&url=https%3A%2F%2Fwww.example.com", 0));
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("ad_action", events[0].first);
    EXPECT_EQ("Banner", events[0].second.at("creative"));
    // The link names neither placement nor orientation: these come from the store's own defaults
    // and from the view size, here 320 wide by 480 high.
    EXPECT_EQ("More_Lumora", events[0].second.at("placement"));
    EXPECT_EQ("Portrait", events[0].second.at("orientation"));
    EXPECT_EQ("https://www.example.com", events[0].second.at("url"));

    EXPECT_TRUE(store.shouldStartLoad(store.bootStrapUrl() + "page", 5));
    EXPECT_FALSE(store.shouldStartLoad("https://elsewhere.example.org/x", 0));
    EXPECT_FALSE(store.shouldStartLoad("javascript:alert(1)", 0));
    EXPECT_FALSE(store.shouldStartLoad("", 0));
    // Three links were refused, but only the https one was passed on; the script address and the
    // empty one were dropped.
    EXPECT_EQ(std::vector<std::string>{"https://elsewhere.example.org/x"}, Platform::LinkOpener::openedURLs());

    int finished = 0;
    store.setDelegate([&](JXNReferralStoreViewController*) { ++finished; });
    store.closeWebView();
    EXPECT_EQ(1, finished);
    EXPECT_EQ("Close_Button", events.back().second.at("creative"));
}

// A bridge value "null" keeps the default, the player id placeholder is sent
// empty with a bridge dictionary only, a wide view reports "Landscape", and
// the default store's own links stay inside.
TEST_F(ReferralStoreTest, BridgeValuesNullKeepTheDefaultsAndTheViewGivesTheOrientation)
{
    JXNReferralStoreViewController store;
    store.setGcsUrl("");
    // Uses the placeholder text itself as the id, to show that it is treated differently with and
    // without a bridge dictionary.
    store.setLumoraId("lumora_id");
    store.setViewSize(480.0f, 320.0f);
    store.viewWillAppear();
    pumpAll();
    events.clear();

    EXPECT_FALSE(store.shouldStartLoad(
        "jxoanalytics://e?creative=null&offer=Gold&url=https%3A%2F%2Fwww.example.com", 0));
    ASSERT_EQ(1u, events.size());
    std::map<std::string, std::string> const& bridged = events[0].second;
    EXPECT_EQ("Main_Button", bridged.at("creative"));
    EXPECT_EQ("Gold", bridged.at("offer"));
    EXPECT_EQ("", bridged.at("player_id"));
    EXPECT_EQ("Landscape", bridged.at("orientation"));
    EXPECT_EQ("Tap", bridged.at("type"));

    // A null dictionary and an empty address leave everything to the defaults, so the event's
    // "url" is the address of the store's page.
    store.logJXOAnalyticsEventWithDict(nullptr, "");
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("lumora_id", events[1].second.at("player_id")) << "without a bridge dictionary the id goes as it is";
    EXPECT_EQ(store.bootStrapUrl(), events[1].second.at("url"));

    EXPECT_TRUE(store.shouldStartLoad(ReferralStoreSettings::shared().defaultStoreURL() + "more", 0));
    EXPECT_TRUE(Platform::LinkOpener::openedURLs().empty());
}

// A configuration address longer than 4096 characters is never asked for.
TEST_F(ReferralStoreTest, AnOverlongConfigurationAddressSendsNothing)
{
    LocalServer server;
    std::atomic<int> asked{0};
    server.server().Get("/config", [&](httplib::Request const&, httplib::Response& response) {
        ++asked;
        response.set_content("{}", "application/json");
    });
    server.start();
    JXNReferralStoreViewController store;
    store.setGcsUrl(server.url("/config"));
    // An id of 4100 characters alone pushes the configuration address over the limit, whatever the
    // server's address adds.
    store.setAppId(std::string(4100, 'a'));
    store.viewWillAppear();
    pumpAll();
    ASSERT_NE(nullptr, store.webView());
    EXPECT_EQ(store.bootStrapUrl(), store.webView()->currentURL()) << "the page still loads";
    EXPECT_EQ(0, countScripts(store.webView(), "getGCSData("));
    // The connection manager exists even so; its empty requestedURL() is what shows that no
    // request was sent.
    ASSERT_NE(nullptr, store.connectionManager());
    EXPECT_EQ("", store.connectionManager()->requestedURL());

    store.setAppId("short");
    // Closing and reopening the view builds the address again, now with the short id. The same
    // store must recover without being made anew.
    store.viewWillDisappear();
    store.viewWillAppear();
    ASSERT_NE(nullptr, store.connectionManager());
    EXPECT_NE(std::string::npos, store.connectionManager()->requestedURL().find("product_id=short"));
    ASSERT_TRUE(pumpUntil([&]() { return asked.load() == 1; })) << "a short address is asked for";
}

TEST_F(ReferralStoreTest, WithoutNetworkTheOfflinePageShowsAndEveryLoadIsAllowed)
{
    setNetwork(false);
    JXNReferralStoreViewController store;
    store.viewWillAppear();
    // Offline, the connection manager is not even created, which is a stronger check than waiting
    // for a request that does not come.
    EXPECT_EQ(nullptr, store.connectionManager());
    pumpAll();
    EXPECT_EQ(ReferralStoreSettings::shared().offlinePageHTML, store.webView()->loadedHTML());
    // While the offline page shows, links are neither interpreted nor passed to the link opener:
    // even a bridge link with a valid address is simply allowed.
    EXPECT_TRUE(store.shouldStartLoad("jxoanalytics://e?creative=Banner&url=https%3A%2F%2Fwww.example.com", 0));
    EXPECT_TRUE(store.shouldStartLoad("https://elsewhere.example.org/x", 0));
    EXPECT_TRUE(Platform::LinkOpener::openedURLs().empty());
}

TEST_F(ReferralStoreTest, TheNetworkSwitchAloneDecidesWhetherAnythingIsAskedFor)
{
    // A network is up and the store is configured: only the switch stands
    // between the store and its configuration service.
    std::atomic<int> asked(0);
    LocalServer server;
    server.server().Get("/config", [&asked](httplib::Request const&, httplib::Response& response) {
        ++asked;
        response.set_content("{\"games\": [\"one\"]}", "application/json");
    });
    server.start();
    for (bool const allowed : {false, true}) {
        // The counter, the events and the opened links outlive the store of one round, so they are
        // cleared before the next.
        asked = 0;
        events.clear();
        Platform::LinkOpener::resetForTests();
        JXNReferralStoreViewController store;
        store.setGcsUrl(server.url("/config"));
        store.setNetworkAllowed(allowed);
        int finished = 0;
        store.setDelegate([&finished](JXNReferralStoreViewController*) { ++finished; });
        store.viewWillAppear();
        Platform::WebView* view = store.webView();
        ASSERT_NE(nullptr, view);
        if (allowed) {
            ASSERT_NE(nullptr, store.connectionManager());
            ASSERT_TRUE(pumpUntil([&]() {
                Platform::WebView::pump();
                return countScripts(view, "getGCSData(") > 0;
            }));
            EXPECT_EQ(1, asked.load());
            EXPECT_EQ(store.bootStrapUrl(), view->requestedURL());
            EXPECT_FALSE(store.shouldStartLoad("https://elsewhere.example.org/x", 0));
            EXPECT_EQ(std::vector<std::string>{"https://elsewhere.example.org/x"}, Platform::LinkOpener::openedURLs());
        } else {
            // No request was started, no address is loaded: the offline page shows.
            EXPECT_EQ(nullptr, store.connectionManager());
            pumpAll();
            EXPECT_EQ(0, asked.load());
            // An empty requested address together with the loaded HTML proves that the page came
            // from memory and not from an address.
            EXPECT_EQ("", view->requestedURL());
            EXPECT_EQ(ReferralStoreSettings::shared().offlinePageHTML, view->loadedHTML());
            EXPECT_EQ("More games: offline", view->title());
            EXPECT_EQ(0, countScripts(view, "getGCSData("));
            // The bridge is inactive and no link leaves the application.
            EXPECT_TRUE(store.shouldStartLoad("https://elsewhere.example.org/x", 0));
            EXPECT_TRUE(store.shouldStartLoad("jxoanalytics://e?creative=Banner&url=https%3A%2F%2Fwww.example.com", 0));
            EXPECT_TRUE(Platform::LinkOpener::openedURLs().empty());
        }
        // Opening and closing are logged either way, and the close reaches the delegate.
        store.closeWebView();
        EXPECT_EQ(1, finished) << allowed;
        // Exactly two events also proves that the links tried above logged nothing, neither the
        // foreign one nor, in the offline round, the bridge link.
        ASSERT_EQ(2u, events.size()) << allowed;
        EXPECT_EQ("Main_Button", events[0].second.at("creative")) << allowed;
        EXPECT_EQ("Close_Button", events[1].second.at("creative")) << allowed;
    }
}

TEST_F(ReferralStoreTest, ValuesFromADictionaryAndButtonSizes)
{
    JXNReferralStoreViewController store(ReferralDictionary{{"boot_url", "https://boot.example.com/b/"},
                                                            {"gcs_url", "not a url"},
                                                            {"lumora_id", "L1"}});
    // Values from the dictionary replace the defaults only if usable: "not a url" is discarded and
    // the configured address stays, as the next check shows.
    EXPECT_EQ("https://boot.example.com/b/", store.bootStrapUrl());
    EXPECT_EQ(ReferralStoreSettings::shared().configurationURL(), store.gcsUrl());
    EXPECT_EQ("L1", store.lumoraId());

    store.setGcsUrl("");
    store.setViewSize(1024.0f, 768.0f);
    // The button's frame is worked out when the view appears, so after a new size viewWillAppear()
    // has to be called again.
    store.viewWillAppear();
    EXPECT_EQ(94.0f, store.closeButtonFrame().width);
    EXPECT_EQ(1024.0f - 23.0f - 47.0f, store.closeButtonFrame().x);
    store.setViewSize(320.0f, 480.0f);
    store.viewWillAppear();
    EXPECT_EQ(44.0f, store.closeButtonFrame().width);
}

// A required connection cancels reachability, except when bit 3 is set and bit 4 is not, or when
// the WWAN flag is there. A false first argument refuses even plain reachability.
TEST_F(ReferralStoreTest, ConnectivityRuleOnFlags)
{
    uint32_t const reachable = kReachabilityFlagReachable;
    uint32_t const required = kReachabilityFlagConnectionRequired;
    EXPECT_FALSE(NetworkAvailability::connectivityForFlags(false, reachable));
    EXPECT_TRUE(NetworkAvailability::connectivityForFlags(true, reachable));
    EXPECT_FALSE(NetworkAvailability::connectivityForFlags(true, reachable | required));
    EXPECT_TRUE(NetworkAvailability::connectivityForFlags(true, reachable | required | (1u << 3)));
    EXPECT_FALSE(NetworkAvailability::connectivityForFlags(true, reachable | required | (1u << 3) | (1u << 4)));
    EXPECT_TRUE(NetworkAvailability::connectivityForFlags(true, reachable | required | kReachabilityFlagIsWWAN));
}

}  // namespace

// A store made from a dictionary brings its own URL cache; the configuration
// answer goes into it, and every point where the store lets go of pages
// empties it, memory and disk alike.
TEST_F(ReferralStoreTest, TheStoresURLCacheKeepsTheConfigurationUntilTheStoreLetsGo)
{
    LocalServer server;
    server.server().Get("/config", [](httplib::Request const&, httplib::Response& response) {
        response.set_content("{\"games\": []}", "application/json");
    });
    server.start();

    JXNReferralStoreViewController store(ReferralDictionary{{"lumora_id", "L1"}});
    // SetUp() left no shared cache, so the one found here was installed by the store's dictionary
    // constructor.
    std::shared_ptr<Platform::URLCache> const cache = Platform::URLCache::sharedURLCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(4194304u, cache->memoryCapacity());
    EXPECT_EQ(33554432u, cache->diskCapacity());
    EXPECT_EQ(caches.path() + "/Caches/nsurlcache", cache->diskPath());

    // The answer arrives before the page: it waits in the cache.
    store.setGcsUrl(server.url("/config"));
    store.viewWillAppear();
    ASSERT_NE(nullptr, store.connectionManager());
    // The address is also the key under which the answer is cached, so it is copied now, while the
    // connection manager is known to exist.
    std::string const asked = store.connectionManager()->requestedURL();
    // The web view is deliberately not pumped here: the page stays unfinished and the
    // configuration has to wait in the store.
    ASSERT_TRUE(pumpUntil([&]() { return !store.configJson().empty(); }));
    Platform::CachedURLResponse kept;
    ASSERT_TRUE(cache->cachedResponseForURL(asked, kept));
    EXPECT_EQ("{\"games\": []}", kept.data);
    // The page's load is decided, then the configuration handed over: both empty it.
    Platform::WebView::pump();
    EXPECT_FALSE(cache->cachedResponseForURL(asked, kept));
    EXPECT_EQ(1, countScripts(store.webView(), "getGCSData("));

    // Every entry is an action after which the cache must be empty. The order matters: the actions
    // run one after another on the same store, and the hand-over comes last, after the view has
    // gone.
    struct Case {
        char const* what;
        std::function<void()> letGo;
    } const cases[] = {
        {"memory warning", [&]() { store.didReceiveMemoryWarning(); }},
        {"view unloaded", [&]() { store.viewDidUnload(); }},
        {"a link decided", [&]() { store.shouldStartLoad(store.bootStrapUrl() + "more", 0); }},
        {"a bridge link decided", [&]() { store.shouldStartLoad("jxoanalytics://x?creative=A", 0); }},
        {"view disappearing", [&]() { store.viewWillDisappear(); }},
        {"configuration handed over", [&]() { store.storeConnectionDidSucceedWithData("{}"); }},
    };
    Platform::CachedURLResponse small;
    small.url = "https://content.example.com/a";
    small.statusCode = 200;
    small.data = "page";
    Platform::CachedURLResponse large = small;
    large.url = "https://content.example.com/b";
    large.data.assign(4194305, 'x');  // over the memory's capacity: kept on disk
    // The disk is filled for the first case only: one emptying serves them all.
    cache->storeCachedResponse(large);
    ASSERT_GT(cache->currentDiskUsage(), 4194304u);
    for (Case const& c : cases) {
        if (!store.webView()) {
            store.viewWillAppear();  // a page for the hand-over
            Platform::WebView::pump();
        }
        cache->storeCachedResponse(small);
        // The four bytes are the text "page"; the check makes sure that there is something to
        // empty before the action runs.
        ASSERT_EQ(4u, cache->currentMemoryUsage()) << c.what;
        c.letGo();
        EXPECT_EQ(0u, cache->currentMemoryUsage()) << c.what;
        EXPECT_EQ(0u, cache->currentDiskUsage()) << c.what;
    }
    // Runs what is still queued while the store and the server, both local to this test, are
    // alive.
    Services::MainThreadQueue::pump();
}

// The rule depends on its arguments alone, so no fixture is needed. With the first argument false,
// a 200 answer is kept unless "no-store" forbids it; with true, it also needs "Expires" or a
// "max-age". Header names must match in any case, as the lower-case "cache-control" shows.
TEST(ReferralStoreCacheRule, TheDefaultPolicyKeepsOnlyAnswersThatSayHowFreshTheyAre)
{
    typedef std::map<std::string, std::string> Headers;
    struct Case {
        bool defaultPolicy;
        int status;
        Headers headers;
        bool cached;
    } const cases[] = {
        {false, 200, {}, true},
        {false, 200, {{"Cache-Control", "no-store"}}, false},
        {false, 404, {}, false},
        {true, 200, {}, false},
        {true, 200, {{"Expires", "Thu, 01 Jan 2037 00:00:00 GMT"}}, true},
        {true, 200, {{"cache-control", "max-age=60"}}, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.cached, JXNReferralStoreConnectionManager::cachesResponse(c.defaultPolicy, c.status, c.headers))
            << c.defaultPolicy << " " << c.status << " " << c.headers.size();
    }
}
