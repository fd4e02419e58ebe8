/*
 * Checks the more-games page controller and its text helpers against a web view and a link opener
 * that record what reaches them. A test builds a controller, calls viewWillAppear to request an
 * address, and then Platform::WebView::pump() to let the load finish and the page's scripts run.
 * The fixture's responder plays the page's side of that talk, and the tests read back the
 * evaluated scripts, the opened addresses, the alert or the log. The web view and link opener keep
 * static state, so the fixture resets both around each test.
 */
#include "services/MoreGames.h"

#include "LogCapture.h"
#include "Platform/LinkOpener.h"
#include "Platform/WebView.h"

#include <gtest/gtest.h>

namespace {

TEST(MoreGamesQueryText, HelpersTable)
{
    // The odd inputs carry the rules. The first helper leaves a lone % as it is, and the strict
    // one does not escape an existing %20 a second time. The third takes characters to spare (the
    // space) and characters to add (the slash). Decoding turns %41 into A but keeps %zz and the
    // cut-off %4. &amp;lt; ends as <, so &amp; has to be replaced before &lt;.
    struct Case {
        std::string actual;
        std::string expected;
    } const cases[] = {
        {URIQuery::encodePercentEscapesPerRFC2396("a b\"<>{}|\\^`\xc3\xa9/?=&%"), "a%20b%22%3C%3E%7B%7D%7C%5C%5E%60%C3%A9/?=&%"},
        {URIQuery::encodePercentEscapesStrictlyPerRFC2396("a%20b c"), "a%20b%20c"},
        {URIQuery::encodePercentEscapesPerRFC2396ButNot("a b/c", " ", "/"), "a b%2Fc"},
        {URIQuery::stringWithQueryDictionary({{"k 1", "v+=;x"}, {"b", "2"}}), "k%201=v%2B%3D%3Bx&b=2"},
        {URIQuery::decodeAllPercentEscapes("a%41%zz%4"), "aA%zz%4"},
        {URIQuery::stringByReplacingHTMLEntities("&amp;lt; &apos;&quot;&gt;"), "< '\">"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, c.actual);
    }
    // Both ; and & part the pairs, and names are decoded. "e=" stays with an empty value, while
    // "d" (no =) and "f=g=h" (two of them) are dropped.
    std::map<std::string, std::string> const expected = {{"a", "1"}, {"b c", "2"}, {"e", ""}};
    EXPECT_EQ(expected, URIQuery::queryDictionary("a=1;b%20c=2&d&e=&f=g=h"));
    EXPECT_EQ("Landscape, Left", MoreGamesViewController::stringForDeviceOrientation(3));
    EXPECT_EQ("Unknown, Error", MoreGamesViewController::stringForDeviceOrientation(9));
}

class MoreGamesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::WebView::resetForTests();
        Platform::LinkOpener::resetForTests();
        // The responder reads initAnswer at each call, so a test can change the page's answer
        // between two loads.
        Platform::WebView::setDefaultScriptResponder([this](std::string const& script) {
            if (script.compare(0, 9, "initPage(") == 0) {
                return initAnswer;
            }
            if (script == "getAppIDs()") {
                // "broken" has no comma and so no scheme, and "one" comes twice with different
                // schemes, which lets a test reach it through its second entry.
                return std::string("one,appone|broken|two,apptwo|one,apponeagain");
            }
            return std::string();
        });
    }
    void TearDown() override
    {
        // The responder holds this fixture's address, so it has to be gone before the fixture is.
        Platform::WebView::resetForTests();
        Platform::LinkOpener::resetForTests();
    }
    static std::vector<std::string> scriptsStarting(Platform::WebView const* view, std::string const& prefix)
    {
        std::vector<std::string> out;
        for (std::string const& script : view->evaluatedScripts()) {
            // A script shorter than the prefix just compares unequal. Matches keep the order in
            // which they were evaluated.
            if (script.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(script);
            }
        }
        return out;
    }

    std::string initAnswer = "OK";
};

TEST_F(MoreGamesPage, InitialisedPageLearnsWhichGamesAreInstalled)
{
    // Just the second scheme of "one" is installed, so the page must be told "one" a single time
    // and nothing of "two" or "broken".
    Platform::LinkOpener::setInstalledSchemes({"apponeagain"});
    MoreGamesViewController page;
    page.deviceFacts.model = "Tab\"let</script>";
    page.viewWillAppear(320.0f);
    // The address is requested during viewWillAppear; the load finishes in pump().
    EXPECT_EQ(MoreGamesViewController::deliveryNetworkPageURL(), page.webView()->requestedURL());
    Platform::WebView::pump();
    ASSERT_TRUE(page.initializationComplete());
    std::vector<std::string> const init = scriptsStarting(page.webView(), "initPage(");
    ASSERT_EQ(1u, init.size());
    // Finding the text at position 0 makes this a prefix check, so the arguments after "1, 0, "
    // are left open.
    EXPECT_EQ(0u, init[0].find("initPage(\"Tab\\\"let\\u003C/script\\u003E\", \"6.0\", 320, 480, 1, 0, "));
    EXPECT_EQ(std::vector<std::string>{"foundAppIDs(\"one\")"}, scriptsStarting(page.webView(), "foundAppIDs("));
    page.statusBarOrientationChanged(true);
    EXPECT_EQ(std::vector<std::string>{"orientationChange(1)"}, scriptsStarting(page.webView(), "orientationChange("));
    EXPECT_EQ(44.0f, page.backButtonSize());
    EXPECT_EQ("CloseButton.png", page.backButtonImage());
}

TEST_F(MoreGamesPage, PageThatDoesNotAnswerOKIsAskedAgainAfterTheNextLoad)
{
    // Whatever is not "OK" leaves the page uninitialised, and until then neither the installed
    // games nor a turn of the device is passed to it.
    initAnswer = "not yet";
    MoreGamesViewController page;
    page.viewWillAppear(1024.0f);
    Platform::WebView::pump();
    EXPECT_FALSE(page.initializationComplete());
    EXPECT_TRUE(scriptsStarting(page.webView(), "getAppIDs").empty());
    page.statusBarOrientationChanged(false);
    EXPECT_TRUE(scriptsStarting(page.webView(), "orientationChange").empty());
    initAnswer = "OK";
    page.viewWillAppear(1024.0f);
    Platform::WebView::pump();
    EXPECT_TRUE(page.initializationComplete());
    // Both loads went through the same web view, whose record still holds the first, unanswered
    // initPage call.
    EXPECT_EQ(2u, scriptsStarting(page.webView(), "initPage(").size());
    // The width given to viewWillAppear decides the size: 320 gives 44 and 1024 gives 88.
    EXPECT_EQ(88.0f, page.backButtonSize());
}

TEST_F(MoreGamesPage, LinkDecisions)
{
    MoreGamesViewController page;
    EXPECT_TRUE(page.shouldStartLoad(MoreGamesViewController::deliveryNetworkPageURL(), 5));
    EXPECT_FALSE(page.shouldStartLoad("https://store.example.com/app", 0));
    EXPECT_FALSE(page.shouldStartLoad("file:///etc/passwd", 0));
    // The whole list is compared, so the file address was refused without being handed to the
    // opener either.
    EXPECT_EQ(std::vector<std::string>{"https://store.example.com/app"}, Platform::LinkOpener::openedURLs());

    // With internal links on, other https addresses load in place and go nowhere else, while an
    // address with the forward scheme still goes to the opener.
    page.openLinksInternally = true;
    page.forwardScheme = "lumoragame";
    EXPECT_TRUE(page.shouldStartLoad("https://other.example.com/x", 0));
    EXPECT_FALSE(page.shouldStartLoad("https://other.example.com/png", 0));
    EXPECT_TRUE(page.shouldStartLoad("https://other.example.com/a.png", 0));
    EXPECT_FALSE(page.shouldStartLoad("lumoragame://open", 0));
    EXPECT_EQ("lumoragame://open", Platform::LinkOpener::openedURLs().back());
}

TEST_F(MoreGamesPage, FailedLoadRaisesAnAlertThatClosesThePage)
{
    // The failure is tied to the content server's address, so the alert also proves that
    // useStagingServer chose that address.
    Platform::WebView::setLoadFailure(MoreGamesViewController::contentServerPageURL(), "offline");
    MoreGamesViewController page;
    int closed = 0;
    page.onClose = [&]() { ++closed; };
    page.useStagingServer = true;
    page.viewWillAppear(320.0f);
    Platform::WebView::pump();
    ASSERT_TRUE(page.alertShown());
    EXPECT_EQ("offline", page.alertMessage());
    page.alertButtonPressed(0);
    EXPECT_EQ(1, closed);
}

TEST_F(MoreGamesPage, CustomPageIsNotInitialised)
{
    MoreGamesViewController page;
    page.useCustomURL("https://custom.example.com/page");
    page.viewWillAppear(320.0f);
    Platform::WebView::pump();
    EXPECT_EQ("https://custom.example.com/page", page.webView()->currentURL());
    EXPECT_TRUE(page.webView()->evaluatedScripts().empty());
}

TEST_F(MoreGamesPage, LifeCycleIsLoggedAndUnloadingDropsThePage)
{
    // The pointer lives outside the lambda but is emptied inside it, so that the destructor's
    // lines fall within the captured log.
    std::unique_ptr<MoreGamesViewController> page;
    std::string const log = OstraTest::captureLog([&] {
        page.reset(new MoreGamesViewController());
        page->useCustomURL("https://custom.example.com/page");
        page->viewWillAppear(320.0f);
        Platform::WebView::pump();
        page->viewWillDisappear();
        page->viewDidUnload();
        EXPECT_EQ(nullptr, page->webView());
        EXPECT_EQ("", page->customURL());
        EXPECT_EQ("", page->backButtonImage());
        // By now there is no web view and no onClose was set; the press must pass quietly and add
        // no line to the log.
        page->backButtonPressed();
        page.reset();
    });
    std::vector<std::string> lines;
    for (size_t at = log.find("[MoreGamesViewController] "); at != std::string::npos;
         at = log.find("[MoreGamesViewController] ", at + 1)) {
        // Without a newline the count becomes huge and substr stops at the end of the log.
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    // releaseAll stands twice because unloading and destruction each run it, so it has to bear a
    // second call on an emptied page.
    std::vector<std::string> const expected = {
        "[MoreGamesViewController] initWithNibName",
        "[MoreGamesViewController] viewWillAppear",
        "[MoreGamesViewController] shouldStartLoadWithRequest: https://custom.example.com/page",
        "[MoreGamesViewController] viewWillDisappear",
        "[MoreGamesViewController] viewDidUnload",
        "[MoreGamesViewController] releaseAll",
        "[MoreGamesViewController] dealloc",
        "[MoreGamesViewController] releaseAll",
    };
    EXPECT_EQ(expected, lines) << log;
}

}  // namespace
