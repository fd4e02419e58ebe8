/*
 * Checks the web view, the ad banner and the link opener as a page of the game would use them. Web
 * views and banners queue their work, and a static pump() carries it out and calls the delegates,
 * so tests compare the recorded reports after pumping. The link opener has no queue and answers at
 * once. Load failures, zone fills, installed schemes and the launcher are set on the classes, not
 * on objects, so the fixture resets all three classes before and after each test.
 */
#include "Platform/AdBanner.h"
#include "Platform/LinkOpener.h"
#include "Platform/WebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class PagePlatformTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    static void resetAll()
    {
        Platform::WebView::resetForTests();
        Platform::AdBanner::resetForTests();
        Platform::LinkOpener::resetForTests();
    }
};

// Each delegate call adds a line to one list, so the final comparison covers order as well as
// content.
TEST_F(PagePlatformTest, WebViewAsksFirstAndReportsInOrderOnlyWhenPumped)
{
    Platform::WebView::setLoadFailure("https://bad.example.com/", "timed out");
    Platform::WebView view;
    std::vector<std::string> steps;
    Platform::WebView::Delegate delegate;
    delegate.shouldStartLoad = [&](std::string const& url, int type) {
        steps.push_back("ask " + url + " " + std::to_string(type));
        // Returning false refuses the load: the view then reports neither a start nor an end for
        // it.
        return url.find("refused") == std::string::npos;
    };
    delegate.didStartLoad = [&]() { steps.push_back("start"); };
    delegate.didFinishLoad = [&]() { steps.push_back("finish"); };
    delegate.didFailLoad = [&](std::string const& error) { steps.push_back("fail " + error); };
    view.setDelegate(delegate);

    view.loadURL("https://a.example.com/", 1.0, true);
    // Even the question to the delegate waits for the pump, so loadURL does not call back into its
    // caller.
    EXPECT_TRUE(steps.empty());
    Platform::WebView::pump();
    // Two steps queued before one pump are both handled, in the order they were made.
    view.tapLink("https://refused.example.com/");
    view.loadURL("https://bad.example.com/");
    Platform::WebView::pump();
    // The number is the kind of navigation: 5 for loadURL, 0 for a tapped link. The refused link
    // leaves just its question, while the failing address still gets a start before its failure.
    std::vector<std::string> const expected = {"ask https://a.example.com/ 5", "start", "finish",
                                               "ask https://refused.example.com/ 0", "ask https://bad.example.com/ 5",
                                               "start", "fail timed out"};
    EXPECT_EQ(expected, steps);
    // Neither the refused nor the failed address replaces the last one that finished loading.
    EXPECT_EQ("https://a.example.com/", view.currentURL());

    steps.clear();
    view.loadHTML("<p/>");
    // Drops the HTML load queued just above, before its question is asked.
    view.stopLoading();
    std::unique_ptr<Platform::WebView> gone(new Platform::WebView());
    gone->loadURL("https://a.example.com/");
    // Destroying a view with a load still queued must take that load out of the queue, or the pump
    // below would reach a dead object.
    gone.reset();
    Platform::WebView::pump();  // the dropped steps tell nobody
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ("Mozilla/5.0 (Platform WebView)", view.evaluateScript("navigator.userAgent"));
    // A script the view has no answer for gives an empty string.
    EXPECT_EQ("", view.evaluateScript("anything()"));
}

TEST_F(PagePlatformTest, AdBannerFillsFailsAndHoldsRequestsWhilePaused)
{
    // Zones fill unless told otherwise: "full" is not set up anywhere, yet its requests succeed
    // below.
    Platform::AdBanner::setZoneFills("empty", false);
    Platform::AdBanner banner("pub", "full");
    std::vector<std::string> reports;
    Platform::AdBanner::Delegate delegate;
    delegate.onLoaded = [&]() { reports.push_back("loaded"); };
    delegate.onCached = [&]() { reports.push_back("cached"); };
    delegate.onFailed = [&](std::string const&) { reports.push_back("failed"); };
    delegate.onShown = [&]() { reports.push_back("shown"); };
    banner.setDelegate(delegate);

    banner.pause();
    banner.requestRefreshAd();
    // Two requests made while paused become one: after resume() a single "loaded" is reported.
    banner.requestRefreshAd();
    Platform::AdBanner::pump();
    EXPECT_TRUE(reports.empty());
    banner.resume();
    Platform::AdBanner::pump();
    // The zone can change on a living banner, and the next request uses the new one. The fill that
    // fails here does not stop the later one from "full".
    banner.setZone("empty");
    banner.cacheAd();
    Platform::AdBanner::pump();
    banner.setZone("full");
    banner.cacheAd();
    Platform::AdBanner::pump();
    banner.showAd();
    // One cached ad is good for one showing. The second call finds nothing to show and reports
    // nothing, not even a failure.
    banner.showAd();
    Platform::AdBanner::pump();
    EXPECT_EQ((std::vector<std::string>{"loaded", "failed", "cached", "shown"}), reports);
}

TEST_F(PagePlatformTest, LinkOpenerOpensOnlyWebAddressesAndNamedSchemes)
{
    Platform::LinkOpener::setInstalledSchemes({"OtherGame"});
    // Schemes are compared without regard to case, but the address is recorded as it was given.
    EXPECT_TRUE(Platform::LinkOpener::openURL("HTTPS://example.com/"));
    EXPECT_FALSE(Platform::LinkOpener::openURL("javascript:alert(1)"));
    // Being installed is not enough: a scheme outside the web ones must also be named by the
    // caller, as the next call does.
    EXPECT_FALSE(Platform::LinkOpener::openURL("othergame://x"));
    EXPECT_TRUE(Platform::LinkOpener::openURL("othergame://x", "OtherGame"));
    EXPECT_FALSE(Platform::LinkOpener::openURL("no scheme"));
    // Refused addresses leave no trace in the list.
    EXPECT_EQ((std::vector<std::string>{"HTTPS://example.com/", "othergame://x"}), Platform::LinkOpener::openedURLs());
    // Asking whether an address can be opened needs just the installed scheme, without naming it
    // in the call.
    EXPECT_TRUE(Platform::LinkOpener::canOpenURL("othergame://"));
    EXPECT_FALSE(Platform::LinkOpener::canOpenURL("unknown://"));
}


TEST_F(PagePlatformTest, APageIsTitledByItsTitleElementOnly)
{
    // Tag names match in any case and may carry attributes, but must match whole, so titlebar is
    // passed over. Runs of white space become one space and the ends are trimmed: "More \n  games
    // " gives "More games". A missing or unclosed element gives an empty title.
    struct Case {
        char const* html;
        char const* title;
    } const cases[] = {
        {"<html><head><TITLE>More \n  games </TITLE></head></html>", "More games"},
        {"<titlebar>not this</titlebar><title lang=\"en\">Offer</title>", "Offer"},
        {"<html><body><p>No network connection.</p></body></html>", ""},
        {"<title>never closed", ""},
    };
    for (Case const& c : cases) {
        Platform::WebView view;
        view.loadHTML(c.html);
        EXPECT_EQ("", view.title()) << "nothing is loaded before the pump";
        Platform::WebView::pump();
        EXPECT_EQ(c.title, view.title()) << c.html;
    }
    // A page loaded by address brings no HTML text here, so its title stays empty even after the
    // pump.
    Platform::WebView byAddress;
    byAddress.loadURL("https://store.example.com/");
    Platform::WebView::pump();
    EXPECT_EQ("", byAddress.title());
}

TEST_F(PagePlatformTest, TheLauncherDecidesWhetherAnAcceptedLinkOpened)
{
    std::vector<std::string> launched;
    // Captured by reference, so changing it later changes the answer of the launcher already
    // installed.
    bool works = true;
    Platform::LinkOpener::setLauncher([&](std::string const& url) {
        launched.push_back(url);
        return works;
    });
    EXPECT_TRUE(Platform::LinkOpener::openURL("https://example.com/a"));
    works = false;
    EXPECT_FALSE(Platform::LinkOpener::openURL("https://example.com/b"));
    EXPECT_FALSE(Platform::LinkOpener::openURL("file:///etc/passwd"));  // refused before the launcher
    // The second address is listed although openURL returned false: the launcher was asked and
    // said no. The file address did not get that far.
    EXPECT_EQ((std::vector<std::string>{"https://example.com/a", "https://example.com/b"}), launched);

    // The desktop's opener takes https addresses only, and none with a control character.
    for (char const* url : {"http://example.com/", "ftp://example.com/", "https://example.com/\n--help", ""}) {
        EXPECT_FALSE(Platform::LinkOpener::openWithDesktop(url)) << url;
    }
}

}  // namespace
