// What the services do at launch with the network allowed (the sponsor splash,
// the launch interstitial), push registration when the game asks for it, and
// the image downloads behind "saveimage" addresses, against a backend on
// 127.0.0.1.
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PlatformServices.h"
#include "PushRegistration.h"
#include "UrlEntry.h"

#include "LocalHttpServer.h"

#include "FakeShellServices.h"

#include "services/Analytics.h"
#include "services/BackendConnection.h"
#include "services/BackendSettings.h"
#include "services/BannerAds.h"
#include "services/MainThreadQueue.h"
#include "services/Promotions.h"
#include "services/Reachability.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/AdBanner.h"
#include "Platform/LinkOpener.h"
#include "Platform/RemoteNotifications.h"
#include "Platform/WebView.h"
#include "Platform/SocialNetwork.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Drives the platform services against a local HTTP server and checks both what they send and what
// they do with the answers. The helpers build pictures and plist replies, take posted forms apart,
// and pump the main-thread queue until a condition holds. The fixture points the service
// singletons at the server and resets them around each test; start() then creates the services and
// begins their launch work. A second fixture adds the controller and the message bridge, so that
// push is requested by a game message. Requests run in the background, so tests wait for
// conditions before they check results.
std::string pngBytes(int width, int height)
{
    // Four bytes a pixel, all 200, which makes the row stride passed below width * 4.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    std::string out;
    // The writer hands its output to the callback, which appends, so the result is right however
    // many pieces it comes in.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

std::string replyPlist(int code)
{
    // The tests use code 1 for an accepted request and 2 for a refused one; the HTTP status is
    // given separately when the route is set.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>status</key><dict>"
           "<key>code</key><integer>" +
           std::to_string(code) + "</integer><key>reason</key><string>r</string></dict></dict></plist>";
}

// The text fields of a multipart body.
std::map<std::string, std::string> formFields(std::string const& body)
{
    std::map<std::string, std::string> fields;
    std::string const marker = "name=\"";
    // A part reading name="method", a blank line, save_notification and then the next boundary
    // gives fields["method"] = "save_notification". Searching for the blank line steps over any
    // further headers of the part. A body without the marker gives an empty map, and a repeated
    // name keeps its last value.
    for (std::size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) {
        std::size_t const nameEnd = body.find('"', at + marker.size());
        std::size_t const valueStart = body.find("\r\n\r\n", nameEnd) + 4;
        std::size_t const valueEnd = body.find("\r\n--", valueStart);
        fields[body.substr(at + marker.size(), nameEnd - at - marker.size())] =
            body.substr(valueStart, valueEnd - valueStart);
    }
    return fields;
}

bool pumpUntil(std::function<bool()> const& condition)
{
    // The limit is real time and not service time. Running out returns false without failing
    // anything, so callers wrap the call in an assertion.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Pumped before the condition is tested, so the condition sees what the queued work has
        // just done. Conditions that call update() also move the services on at each round.
        Services::MainThreadQueue::pump();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class LaunchServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        // Run here as well as in TearDown, so a test does not depend on how the one before it
        // ended.
        reset();
        auto const probe = std::make_shared<ShellTest::WiFiProbe>();
        // Both reachability singletons get the same probe, so the services' view of the network
        // does not depend on the machine's own connection.
        JXOReachability::sharedReachability()->setProbe(probe);
        EasyReachability::sharedReachability()->setProbe(probe);
        // Must follow reset(), which reads the backend settings from the environment again and
        // would undo these addresses.
        JXOBackendSettings::shared().applicationHost = mServer.url("");
        JXOBackendSettings::shared().analyticsEndpoint = mServer.url("/analytics");
        PromotionSettings::shared().promotionHost = mServer.url("");
        // The accepting answer for paths that a test does not route itself: the push tests
        // register their token without setting a route for it first.
        mServer.route("/", 200, replyPlist(1));
        mCaches = mDir.path() + "/Caches";
        fs::create_directories(mCaches);
        mStartup.promotionKey = "key";
        mStartup.promotionSecret = "secret";
        mStartup.analyticsKey = "analytics-key";
        mStartup.analyticsSecret = "analytics-secret";
        mStartup.cachesFolder = mCaches;
        mStartup.allowNetwork = true;
    }
    void TearDown() override
    {
        // The services go before the singletons they use are reset.
        mServices.reset();
        reset();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }
    static void reset()
    {
        Services::MainThreadQueue::resetForTests();
        PromotionSettings::resetForTests();
        JXOBackendSettings::resetFromEnvironment();
        JXOAnalytics::resetForTests();
        JXOReachability::sharedReachability()->resetForTests();
        EasyReachability::sharedReachability()->resetForTests();
        Platform::RemoteNotifications::resetForTests();
        Platform::SocialNetwork::resetForTests();
        Platform::LinkOpener::resetForTests();
        Platform::WebView::resetForTests();
        Platform::AdBanner::resetForTests();
        BannerAdSettings::resetForTests();
    }
    void start()
    {
        // Creates and starts in one step. Tests that need to see the first frame-control call do
        // the two steps themselves, with setFrameControl in between.
        mServices.reset(new Shell::PlatformServices(mDir.path(), Shell::SocialSettings(), "en_US", nullptr, nullptr));
        mServices->startBackendServices(mStartup);
    }
    // Counts requests that have reached the server. The answer may not have been handled yet, so a
    // matching count alone does not show its effect.
    int requestsTo(std::string const& path) const
    {
        int count = 0;
        for (std::string const& asked : mServer.paths()) {
            count += asked == path ? 1 : 0;
        }
        return count;
    }
    // The bodies sent to `path`, in order.
    std::vector<std::string> bodiesOf(std::string const& path) const
    {
        std::vector<std::string> const paths = mServer.paths();
        std::vector<std::string> const bodies = mServer.bodies();
        std::vector<std::string> found;
        // The two lists run in parallel: the body at an index belongs to the path at the same
        // index.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == path) {
                found.push_back(bodies[i]);
            }
        }
        return found;
    }
    std::string bodyOf(std::string const& path) const
    {
        std::vector<std::string> const found = bodiesOf(path);
        // With no request this gives an empty text, and a field looked up in it by formFields is
        // empty too, so the comparison fails cleanly instead of reading the front of an empty
        // list.
        return found.empty() ? std::string() : found.front();
    }

    OstraTest::TempDir mDir;
    ShellTest::LocalHttpServer mServer;
    std::string mCaches;
    Shell::BackendStartup mStartup;
    std::unique_ptr<Shell::PlatformServices> mServices;
    int mSeverity = 0;
};

TEST_F(LaunchServicesTest, TheKeptSponsorCoversTheGameForFiveSecondsThenTheLaunchInterstitialIsAsked)
{
    std::string const picture = pngBytes(4, 6);
    // Written before start(), because the splash is expected as soon as start() returns.
    ASSERT_TRUE(Services::writeFileAtomically(mCaches + "/jxosponsorimg.png", picture));
    start();
    EXPECT_EQ(picture, mServices->sponsorSplashImage());
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 1; })) << "the sponsor of the next launch";
    // Type 0 is the sponsor request. It goes out while the kept picture is still showing.
    EXPECT_EQ("0", formFields(bodyOf("/ads/get"))["interstitial_type"]);

    mServices->update(4.9);
    EXPECT_EQ(picture, mServices->sponsorSplashImage());
    // The services count time only through update(): 4.9 seconds leave the picture up, and 4.9 +
    // 0.2 = 5.1 pass the five.
    mServices->update(0.2);
    EXPECT_TRUE(mServices->sponsorSplashImage().empty());
    EXPECT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 2; })) << "the launch interstitial";
}

TEST_F(LaunchServicesTest, WithoutAKeptSponsorNothingWaitsAndTheInterstitialIsAskedAtOnce)
{
    start();
    EXPECT_TRUE(mServices->sponsorSplashImage().empty());
    // With no splash to wait for, the sponsor request and the launch interstitial both go out
    // without a single update().
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 2; }));

    // After a level the game asks for the after-level kind.
    mServices->requestPostInterstitial();
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 3; }));
    std::vector<std::string> kinds;
    for (std::string const& body : bodiesOf("/ads/get")) {
        kinds.push_back(formFields(body)["interstitial_type"]);
    }
    // Only the first two are sorted. The third keeps its place, so the comparison still proves
    // that type 2 was asked last.
    std::sort(kinds.begin(), kinds.begin() + 2);  // the launch's two requests race each other
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), kinds);
}

TEST_F(LaunchServicesTest, BackInTheForegroundTheLoadedBannerReturnsInTheDefaultZoneEvenAfterTheGameHidIt)
{
    start();
    BannerAdController& ads = *mServices->bannerAds();
    mServices->showBanner(517);
    // The banner's load is delivered by this pump; the container is checked as visible only after
    // it.
    Platform::AdBanner::pump();
    ASSERT_TRUE(ads.containerVisible());
    mServices->hideBanner();
    ASSERT_FALSE(ads.containerVisible());
    // Taken after hiding, so the last check can show that coming back makes exactly one new
    // request.
    int const requests = ads.adManager().requestCount();

    mServices->resumeBanner();
    // Hiding withdrew the game's wish for a banner and resuming does not restore it; the container
    // shows all the same.
    EXPECT_FALSE(ads.wantsAd());
    EXPECT_FALSE(ads.adManager().isPaused());
    EXPECT_TRUE(ads.containerVisible());
    EXPECT_EQ(BannerAdSettings::shared().defaultZone, ads.adManager().zone());
    EXPECT_EQ(requests + 1, ads.adManager().requestCount());
}

// The promoter's answer carrying a page of HTML.
std::string pageReply(std::string const& html)
{
    // The page goes inside an XML string, so the caller must escape its markup, as in &lt;p&gt;
    // for a paragraph tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>status</key><dict>"
           "<key>code</key><integer>1</integer><key>reason</key><string>OK</string></dict><key>response</key>"
           "<dict><key>data</key><dict><key>id</key><integer>7</integer><key>type</key><string>html</string>"
           "<key>content</key><string>" +
           html + "</string></dict></dict></dict></plist>";
}

TEST_F(LaunchServicesTest, TheLaunchPageLetsTheGameRunAnAfterLevelPageHoldsItAndItsLinkWaitsForTheReturn)
{
    mServer.route("/ads/get", 200, pageReply("&lt;p&gt;offer&lt;/p&gt;"));
    mServices.reset(new Shell::PlatformServices(mDir.path(), Shell::SocialSettings(), "en_US", nullptr, nullptr));
    std::vector<bool> frames;
    // Set before the services start, because the first call comes during launch: with no kept
    // sponsor, its end starts the frames at once.
    mServices->setFrameControl([&frames](bool running) { frames.push_back(running); });
    mServices->startBackendServices(mStartup);
    auto const settle = [&] {
        // Work passes between the queue, the web view and update(), so one round may leave a step
        // behind; three rounds let it through. An update of 0.0 lets no service time pass.
        for (int i = 0; i < 3; ++i) {
            Services::MainThreadQueue::pump();
            Platform::WebView::pump();
            mServices->update(0.0);
        }
    };

    // The launch's page covers the game and takes its taps, but the game runs on beneath it.
    ASSERT_TRUE(pumpUntil([&] { return mServices->interstitialPage() != nullptr; }));
    settle();
    EXPECT_TRUE(mServices->isShowingFullScreenPage());
    EXPECT_FALSE(mServices->fullScreenPageHoldsTheGame());
    // One call in total: showing the launch page did not stop the frames.
    EXPECT_EQ(std::vector<bool>{true}, frames) << "only the sponsor's end started the frames";
    mServices->closeFullScreenPage();
    settle();
    EXPECT_FALSE(mServices->isShowingFullScreenPage());

    // After a level the page holds the game, from its showing and again once its page has loaded.
    frames.clear();
    mServices->requestPostInterstitial();
    ASSERT_TRUE(pumpUntil([&] { return mServices->interstitialPage() != nullptr; }));
    settle();
    EXPECT_TRUE(mServices->fullScreenPageHoldsTheGame());
    // Two stops, one at the showing and one after the load. The receiver has to accept being told
    // the same thing twice.
    EXPECT_EQ((std::vector<bool>{false, false}), frames);

    // Back from elsewhere with no link opened, the page stays.
    mServices->removeInterstitialIfAsked();
    settle();
    ASSERT_NE(nullptr, mServices->interstitialPage());

    // A tapped link opens outside; the page waits, still, for the application to be active again.
    mServices->interstitialPage()->webView()->tapLink("https://store.example.com/game");
    settle();
    // The address went to the system's link opener exactly once, and the page's own web view did
    // not start loading it.
    EXPECT_EQ(std::vector<std::string>{"https://store.example.com/game"}, Platform::LinkOpener::openedURLs());
    ASSERT_NE(nullptr, mServices->interstitialPage());
    EXPECT_TRUE(mServices->fullScreenPageHoldsTheGame());
    EXPECT_FALSE(mServices->interstitialPage()->webView()->isLoading());
    mServices->removeInterstitialIfAsked();
    settle();
    EXPECT_EQ(nullptr, mServices->interstitialPage());
    EXPECT_FALSE(mServices->isShowingFullScreenPage());
    // Closing adds a single true after the two stops, so the game runs again.
    EXPECT_EQ((std::vector<bool>{false, false, true}), frames);
}

TEST_F(LaunchServicesTest, AnInterstitialTheBackendRefusesStartsTheFrames)
{
    mServer.route("/ads/get", 500, "down");
    mServices.reset(new Shell::PlatformServices(mDir.path(), Shell::SocialSettings(), "en_US", nullptr, nullptr));
    std::vector<bool> frames;
    mServices->setFrameControl([&frames](bool running) { frames.push_back(running); });
    mServices->startBackendServices(mStartup);
    // The server has seen both launch requests here, but their refusals may still be on the way;
    // the next wait is for their effect.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 2; }));
    // The sponsor's end, then each of the launch's two refused requests.
    ASSERT_TRUE(pumpUntil([&] { return frames.size() == 3u; }));
    mServices->requestPostInterstitial();
    // The refused after-level request adds the fourth call.
    EXPECT_TRUE(pumpUntil([&] { return frames.size() == 4u; }));
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), frames);
    EXPECT_FALSE(mServices->isShowingFullScreenPage());
}

TEST_F(LaunchServicesTest, UnconfiguredPushSendsNothingWhileUnconfiguredPromotionsStillAsk)
{
    mStartup.promotionKey.clear();
    mStartup.promotionSecret.clear();
    // A token is present, so nothing but the missing key and secret can be what keeps the request
    // back.
    Platform::RemoteNotifications::setDeviceTokenForTests("\x01\xab");
    start();
    // The callback itself fails the test, so an answer of either kind would be noticed.
    mServices->registerForPushNotifications([](bool) { ADD_FAILURE() << "nothing was sent to answer"; });
    // Twenty seconds of service time, pumping after each, give a delayed request the chance to
    // show itself before the count is checked.
    for (int i = 0; i < 20; ++i) {
        mServices->update(1.0);
        Services::MainThreadQueue::pump();
    }
    // Without a key or secret the promoter still asks: the backend's answer decides.
    EXPECT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") >= 1; }));
    EXPECT_EQ(0, requestsTo("/misc/notifications/save_notification"));
    ASSERT_NE(nullptr, mServices->pushRegistration());
    EXPECT_FALSE(mServices->pushRegistration()->configured());
    EXPECT_FALSE(mServices->pushRegistration()->hasRegisteredForPush());
}

TEST_F(LaunchServicesTest, ADeviceTokenIsSavedWithTheBackendSignedWithThePromotionSecret)
{
    // The length is given because the token holds a zero byte; as a plain literal it would end
    // after two bytes. The four bytes are expected as the hex text 01AB00FF.
    Platform::RemoteNotifications::setDeviceTokenForTests(std::string("\x01\xab\x00\xff", 4));
    start();
    Shell::PushRegistration* push = mServices->pushRegistration();
    ASSERT_NE(nullptr, push);
    std::vector<bool> outcomes;
    mServices->registerForPushNotifications([&outcomes](bool registered) { outcomes.push_back(registered); });
    // The outcome is waited for with update() running in the condition, since the queue alone may
    // not carry it to the callback.
    ASSERT_TRUE(pumpUntil([&] {
        mServices->update(0.0);
        return !outcomes.empty();
    }));
    EXPECT_EQ(std::vector<bool>{true}, outcomes);
    EXPECT_TRUE(push->hasRegisteredForPush());

    std::string const path = "/misc/notifications/save_notification";
    std::map<std::string, std::string> fields = formFields(bodyOf(path));
    EXPECT_EQ("01AB00FF", fields["device_token"]);
    EXPECT_EQ(JXOAnalytics::localeLanguage(), fields["locale.language"]);
    EXPECT_EQ("save_notification", fields["method"]);
    EXPECT_EQ("key", fields["api_key"]);
    std::string const signature = fields["api_sig"];
    // The signature covers the other fields and not itself, so it is taken out before the expected
    // value is computed from the rest.
    fields.erase("api_sig");
    EXPECT_EQ(JXOBackendConnection::signatureFor(mServer.url(path), "secret", JXOParams(fields.begin(), fields.end()),
                                                 "POST"),
              signature);
    // The secret takes part in the signature but must not travel in the body.
    EXPECT_EQ(std::string::npos, bodyOf(path).find("secret"));

    // A refusal leaves the device unregistered. The registration above may
    // still be ending its call: counted now, its end would hide the refusal's.
    ASSERT_TRUE(pumpUntil([&] {
        mServices->update(0.0);
        return JXOBackendResponse::outstandingCalls() == 0;
    }));
    mServer.route(path, 200, replyPlist(2));
    Shell::PushRegistration refused("key", "secret");
    // The baseline to return to. The wait above has brought the count to 0, so the refused call is
    // the only one that can raise it.
    int const callsBefore = JXOBackendResponse::outstandingCalls();
    ASSERT_TRUE(refused.submitDeviceTokenInformation("\x02"));
    // The first request to this path came from the registration above, so the refused one is the
    // second.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo(path) == 2; }));
    // The answer has been handled once the call is no longer outstanding (a
    // call whose end is never delivered also keeps its transfer alive).
    ASSERT_TRUE(pumpUntil([&] { return JXOBackendResponse::outstandingCalls() == callsBefore; }));
    EXPECT_FALSE(refused.hasRegisteredForPush());

    // Without a push service on the machine nothing is sent.
    Platform::RemoteNotifications::resetForTests();
    Shell::PushRegistration none("key", "secret");
    // With the push service reset there is no token to send, so the request count stays at 2.
    none.registerForPush();
    EXPECT_FALSE(none.hasRegisteredForPush());
    EXPECT_EQ(2, requestsTo(path));
}

// The game's request for push (message 25) through the bridge to the program's
// own services and this backend, as start-up wires them.
class PushRequestTest : public LaunchServicesTest {
protected:
    void SetUp() override
    {
        // The base goes first: it sets the server addresses and the start-up values that the
        // shared services are started with below.
        LaunchServicesTest::SetUp();
        mOptions.libraryDir = mDir.path() + "/Library";
        mOptions.bundleContentDir = mDir.path() + "/Content";
        fs::create_directories(mOptions.libraryDir);
        mController.reset(new Shell::TarrowGameViewController(mOptions, nullptr));
        mShared = std::make_shared<Shell::PlatformServices>(mDir.path(), Shell::SocialSettings(), "en_US", nullptr,
                                                            nullptr);
        mShared->startBackendServices(mStartup);
        mController->setServices(mShared);
        mLog.reset(new ShellTest::MessageLog());
        // Comes last because it is built on the controller, which by now has its services.
        mForwarder.reset(new Shell::TarrowGameMessageForwarder(*mController));
    }
    void TearDown() override
    {
        // Taken down before the controller it refers to. The shared services follow the
        // controller, and the base resets the singletons once nothing here uses them.
        mForwarder.reset();
        mLog.reset();
        mController.reset();
        mShared.reset();
        LaunchServicesTest::TearDown();
    }

    // The game asks for push; the bridge answers 26 and consumes the request.
    void askForPush()
    {
        // Emptied so that the list below holds the messages of this request alone.
        mLog->entries.clear();
        Ostra::Message const message(16, Shell::MID_RegisterForPush);
        EXPECT_TRUE(mForwarder->messageRx(message));
        // Exactly one message may be logged, 25 + 1 = 26. The request itself must not appear,
        // which is how its being consumed is seen.
        EXPECT_EQ(std::vector<int>{Shell::MID_RegisterForPush + 1}, mLog->ids());
    }

    // Runs frames until every backend call made so far has been answered and handled.
    bool settle()
    {
        // Already true when no call is outstanding, so a test that expects a request waits for its
        // arrival first and settles afterwards.
        return pumpUntil([this] {
            mShared->update(0.0);
            return JXOBackendResponse::outstandingCalls() == 0;
        });
    }

    Shell::StartupOptions mOptions;
    std::unique_ptr<Shell::TarrowGameViewController> mController;
    std::shared_ptr<Shell::PlatformServices> mShared;
    std::unique_ptr<ShellTest::MessageLog> mLog;
    std::unique_ptr<Shell::TarrowGameMessageForwarder> mForwarder;
};

TEST_F(PushRequestTest, TheDeviceIsRegisteredOnlyWhenTheGameAsksAndOnlyUntilTheBackendHasItsToken)
{
    std::string const path = "/misc/notifications/save_notification";
    Platform::RemoteNotifications::setDeviceTokenForTests(std::string("\x01\xab\x00\xff", 4));

    // The launch itself registers nothing.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/ads/get") == 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(0, requestsTo(path));
    EXPECT_FALSE(mController->hasRegisteredForPush);

    askForPush();
    ASSERT_TRUE(pumpUntil([&] {
        mShared->update(0.0);
        // The controller's flag is what the bridge goes by at later requests; it turns true once
        // the backend has accepted the token.
        return mController->hasRegisteredForPush;
    }));
    ASSERT_EQ(1, requestsTo(path));
    std::map<std::string, std::string> fields = formFields(bodyOf(path));
    EXPECT_EQ("01AB00FF", fields["device_token"]);
    EXPECT_EQ(JXOAnalytics::localeLanguage(), fields["locale.language"]);
    EXPECT_EQ("key", fields["api_key"]);

    // Registered: the next requests are answered without asking again.
    askForPush();
    // Two requests in a row, each answered with 26 by the check inside askForPush, and the
    // backend's count stays at one.
    askForPush();
    ASSERT_TRUE(settle());
    EXPECT_EQ(1, requestsTo(path));
    EXPECT_TRUE(mController->hasRegisteredForPush);
}

TEST_F(PushRequestTest, ARegistrationThatFailsIsTriedAgainAtTheGamesNextRequest)
{
    std::string const path = "/misc/notifications/save_notification";
    ASSERT_TRUE(settle());

    // No push service on this machine: nothing reaches the backend, and the
    // next request tries again.
    askForPush();
    // The second request shows that the failed first one left nothing behind that would block or
    // swallow the next.
    askForPush();
    ASSERT_TRUE(settle());
    EXPECT_EQ(0, requestsTo(path));
    EXPECT_FALSE(mController->hasRegisteredForPush);

    // The backend refuses the token: still not registered.
    Platform::RemoteNotifications::setDeviceTokenForTests("\x05");
    // Code 2 inside an HTTP 200: the refusal is read from the reply's status and not from the
    // transport.
    mServer.route(path, 200, replyPlist(2));
    askForPush();
    ASSERT_TRUE(pumpUntil([&] { return requestsTo(path) == 1; }));
    // The request has arrived, but the flag may be checked only after its refusal has been
    // handled.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(mController->hasRegisteredForPush);

    // Asked again, the token goes again, and this time it is taken.
    mServer.route(path, 200, replyPlist(1));
    askForPush();
    ASSERT_TRUE(pumpUntil([&] {
        mShared->update(0.0);
        return mController->hasRegisteredForPush;
    }));
    // One refused and one accepted, so a refusal does not count as having delivered the token.
    EXPECT_EQ(2, requestsTo(path));
    // The last body is the retry's, and the single byte 5 is sent as the two digits 05.
    EXPECT_EQ("05", formFields(bodiesOf(path).back())["device_token"]);
}

TEST_F(LaunchServicesTest, ImagesAreFetchedOnlyFromAllowedHostsAndOnlyWhenTheyAreImages)
{
    std::string const picture = pngBytes(3, 3);
    mServer.route("/art/poster.png", 200, picture);
    mServer.route("/art/page.html", 200, "<html>not a picture</html>");
    // A real PNG, refused for its 5000 by 1 size although its type and host are fine.
    mServer.route("/art/huge.png", 200, pngBytes(5000, 1));
    // A redirect could lead past the host list, so none is followed.
    mServer.route("/art/moved.png", ShellTest::LocalHttpServer::Answer{302, "", mServer.url("/art/poster.png")});
    // Keeps the launch's own requests out of the way. Image downloads still work with it off, as
    // the first case shows.
    mStartup.allowNetwork = false;
    start();
    // Allows just the local server's host; the last two cases fall outside it, one by its host and
    // one by being a file address.
    mServices->setImageSourcePolicy(Shell::ImageSourcePolicy::fromList("127.0.0.1"));

    struct Case {
        std::string url;
        bool succeeds;
    } const cases[] = {
        {mServer.url("/art/poster.png"), true},
        {mServer.url("/art/page.html"), false},
        {mServer.url("/art/huge.png"), false},
        {mServer.url("/art/missing.png"), false},
        {mServer.url("/art/moved.png"), false},
        {"https://elsewhere.example/art/poster.png", false},
        {"file:///etc/passwd", false},
    };
    for (Case const& c : cases) {
        int answers = 0;
        bool succeeded = false;
        std::string bytes;
        // Returns true for addresses that will be refused too. Success or failure is told only
        // through the callback.
        EXPECT_TRUE(mServices->downloadImage(c.url, [&](bool ok, std::vector<unsigned char> const& data) {
            ++answers;
            succeeded = ok;
            bytes.assign(data.begin(), data.end());
        }));
        // The callback writes to locals of this round by reference, so the round must not end
        // before it has run.
        ASSERT_TRUE(pumpUntil([&] { return answers == 1; })) << c.url;
        EXPECT_EQ(c.succeeds, succeeded) << c.url;
        // A failed download must hand over no bytes, even where the server did send some, as for
        // the page of HTML.
        EXPECT_EQ(c.succeeds ? picture : std::string(), bytes) << c.url;
    }
    // An address off the host list is refused before anything is asked for,
    // even one this machine would answer.
    int const asked = requestsTo("/art/poster.png");
    mServices->setImageSourcePolicy(Shell::ImageSourcePolicy::fromList("tarrow.example"));
    int answers = 0;
    // Starts as true so that the false checked below can only have come from the callback.
    bool succeeded = true;
    EXPECT_TRUE(mServices->downloadImage(mServer.url("/art/poster.png"),
                                         [&](bool ok, std::vector<unsigned char> const&) {
                                             ++answers;
                                             succeeded = ok;
                                         }));
    ASSERT_TRUE(pumpUntil([&] { return answers == 1; }));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(asked, requestsTo("/art/poster.png")) << "refused addresses are never asked for";
}

}  // namespace
