/*
 * Runs the promoter, its stored sponsor picture and the interstitial view against an HTTP server
 * on this machine. A test sets the server's reply, sends a request of some kind and waits until
 * the answer has been handled, then reads the log that the recording delegate filled. Kind 0
 * concerns the sponsor picture, which is downloaded to the caches folder and shown as a timed
 * splash; the other kinds used here bring HTML to the delegate. Server handlers run beside the
 * test, so they take the mutex before touching the reply, the counters and the received fields.
 * Building another promoter over the same caches folder stands for the next launch.
 */
#include "services/Promotions.h"

#include "services/BackendConnection.h"
#include "services/BackendSettings.h"

#include "services/SafeFiles.h"

#include "ServicesTestSupport.h"

#include "Platform/LinkOpener.h"
#include "Platform/WebView.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;

// Gives the same answer for whatever host is asked, so the tests do not depend on the machine's
// network.
class ReachableProbe : public ReachabilityProbe {
public:
    explicit ReachableProbe(bool reachable) : mReachable(reachable) {}
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = mReachable ? static_cast<uint32_t>(kReachabilityFlagReachable) : 0u;
        // True says that the flags could be read; an unreachable network is told by the flags
        // being 0, not by a failed query.
        return true;
    }

private:
    bool mReachable;
};

// Builds the server's answer around a status. The data text goes in as raw XML, so a test can pass
// a record or something of another shape. Empty data leaves out the whole response key:
// replyPlist(4, "No data", "") holds nothing but the status.
std::string replyPlist(int code, std::string const& reason, std::string const& data)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>status</key><dict><key>code</key><integer>" + std::to_string(code) +
           "</integer><key>reason</key><string>" + reason + "</string></dict>" +
           (data.empty() ? std::string() : "<key>response</key><dict><key>data</key>" + data + "</dict>") +
           "</dict></plist>";
}

// The content is not escaped here, so markup has to arrive as entities, as in "&lt;p&gt;", or the
// property list would not parse as meant.
std::string dataRecord(std::string const& type, std::string const& content, int id = 7)
{
    return "<dict><key>id</key><integer>" + std::to_string(id) + "</integer><key>type</key><string>" + type +
           "</string><key>content</key><string>" + content + "</string></dict>";
}

// A backend on 127.0.0.1 answering "/ads/get" with the reply the test sets,
// and serving sponsor images.
class PromotionsTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        PromotionSettings::resetForTests();
        // Pictures land in this test's own scratch folder, so one test never finds the sponsor of
        // another.
        PromotionSettings::shared().cachesFolder = scratch.file("caches");
        Platform::LinkOpener::resetForTests();
        Platform::WebView::resetForTests();
        JXOReachability::sharedReachability()->setProbe(std::make_shared<ReachableProbe>(true));
        server.server().Post("/ads/get", [this](httplib::Request const& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex);
            ++adRequests;
            lastFields.clear();
            // The fields arrive as multipart parts, which is why they are read as files. A name
            // that was not sent gives an empty string, so a missing field shows up as a difference
            // in the comparison.
            for (char const* name : {"interstitial_type", "method", "format", "api_key"}) {
                lastFields[name] = request.get_file_value(name).content;
            }
            lastBody = request.body;
            allFields.clear();
            // Keeps whatever was sent, not just the four names above; the signature test needs the
            // complete set. A repeated name would keep its last value.
            for (auto const& field : request.files) {
                allFields[field.first] = field.second.content;
            }
            response.set_content(reply, "text/xml");
        });
        server.server().Get("/img.png", [this](httplib::Request const&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex);
            ++imageRequests;
            response.set_content("PNGDATA", "image/png");
        });
        // The error page has a body on purpose: a download that looked at the bytes and not at the
        // status would store "not here" as the picture.
        server.server().Get("/missing.png", [](httplib::Request const&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/html");
        });
        server.start();
    }
    void TearDown() override
    {
        // The handlers use this fixture's members, so the server stops before anything is reset.
        server.stop();
        PromotionSettings::resetForTests();
        Platform::LinkOpener::resetForTests();
        Platform::WebView::resetForTests();
        ServicesFixture::TearDown();
    }
    void setReply(std::string const& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reply = text;
    }
    int requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return adRequests;
    }
    // Sends one request and waits for its answer to be handled.
    void request(JXOPromoter& promoter, unsigned kind)
    {
        // The count is taken before sending, so an earlier answer cannot end the wait. When this
        // returns, the delegate has been called, but a sponsor download started by the answer may
        // still be running; tests wait for isDownloading() themselves. A timeout ends this helper
        // alone and marks the test failed, while the caller carries on.
        int const before = answered;
        promoter.requestInterstitial(kind);
        ASSERT_TRUE(pumpUntil([&]() { return answered > before; }));
    }
    // Writes each callback as one line of text, so a test can compare the order and the content of
    // all callbacks at once. The lambdas point into the fixture, which outlives the promoters that
    // the tests create.
    JXOPromoterDelegate recordingDelegate()
    {
        JXOPromoterDelegate d;
        d.interstitialRequestOfTypeSucceeded = [this](unsigned kind, std::string const& html) {
            log.push_back("html " + std::to_string(kind) + " " + html);
        };
        d.interstitialRequestSuceededNoData = [this]() { log.push_back("no data"); };
        d.interstitialRequestDidFailWithError = [this](JXOError const& e) {
            log.push_back("fail " + e.domain + " " + std::to_string(e.code) + " " + e.localizedDescription);
            // An error that carries no address clears failURL, so a value from an earlier failure
            // cannot linger.
            auto const url = e.userInfo.find(kJXOErrorURLKey);
            failURL = url == e.userInfo.end() ? "" : url->second;
        };
        // The view is just a pointer to compare: "removing" means it was viewToken, "?" that it
        // was some other view.
        d.sponsorWillBeRemovedFromView = [this](void* view) { log.push_back(view == &viewToken ? "removing" : "?"); };
        d.sponsorComplete = [this](bool shown) { log.push_back(shown ? "complete shown" : "complete none"); };
        return d;
    }
    // A promoter whose replies are counted by a wrapper around the real connection.
    std::unique_ptr<JXOPromoter> makePromoter()
    {
        class Counting : public JXOPromoConnection {
        public:
            Counting(std::string const& url, int& answered) : mInner(url, "key", "secret"), mAnswered(answered) {}
            void call(std::string const& method, Parameters const& p, Completion done) override
            {
                // The lambda refers to the fixture's counter itself and not to this wrapper, so it
                // does not need the wrapper to be alive when the answer comes.
                int& answered = mAnswered;
                mInner.call(method, p, [&answered, done](PromoReply const& r) {
                    // The promoter handles the reply before the count goes up. The other way
                    // round, request() could return before the log is written.
                    done(r);
                    ++answered;
                });
            }
            std::string url() const override { return mInner.url(); }

        private:
            JXOPromoHttpConnection mInner;
            int& mAnswered;
        };
        std::unique_ptr<JXOPromoter> promoter(
            new JXOPromoter(std::unique_ptr<JXOPromoConnection>(new Counting(server.url("/ads/get"), answered))));
        promoter->setDelegate(recordingDelegate());
        return promoter;
    }

    OstraTest::TempDir scratch;
    LocalServer server;
    std::mutex mutex;
    std::string reply;
    std::string lastBody;
    std::map<std::string, std::string> lastFields;
    std::map<std::string, std::string> allFields;
    int adRequests = 0;
    int imageRequests = 0;
    // Counts answers that the promoter has handled, whereas adRequests counts those the server has
    // received.
    int answered = 0;
    int viewToken = 0;
    std::vector<std::string> log;
    std::string failURL;  // the last failure's kJXOErrorURLKey
};

TEST_F(PromotionsTest, InterstitialRepliesReachTheDelegateByType)
{
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    // The type is in capitals here and "html" below is not: types are matched without regard to
    // case.
    setReply(replyPlist(1, "OK", dataRecord("IMAGE", "https://cdn.example.com/a.png")));
    request(*promoter, 1);
    std::map<std::string, std::string> const fields = {
        {"interstitial_type", "1"}, {"method", "interstitial"}, {"format", "plist"}, {"api_key", "key"}};
    EXPECT_EQ(fields, lastFields);
    // The secret signs the request but must not travel in it.
    EXPECT_EQ(std::string::npos, lastBody.find("secret"));

    setReply(replyPlist(1, "OK", dataRecord("html", "&lt;p&gt;hi&lt;/p&gt;")));
    request(*promoter, 1);
    // An unknown type is passed over in silence, which is why five requests leave four lines in
    // the log.
    setReply(replyPlist(1, "OK", dataRecord("video", "x")));
    request(*promoter, 1);
    setReply(replyPlist(2, "Bad key", ""));
    request(*promoter, 1);
    // A body that cannot be parsed has no status to quote, so the failure is reported with code 0
    // and an empty reason.
    setReply("this is not a property list");
    request(*promoter, 1);

    std::vector<std::string> const expected = {
        "html 1 <html><body><img src=\"https://cdn.example.com/a.png\"/></body></html>",
        "html 1 <p>hi</p>",
        "fail com.lumoramobile.JXOPromoter.ErrorDomain 2 Server returned an error: Bad key",
        "fail com.lumoramobile.JXOPromoter.ErrorDomain 0 Server returned an error: ",
    };
    EXPECT_EQ(expected, log);
}

// Replies without a data record, with data of another shape, or with a
// sponsor address that is no address; a delegate that only takes the HTML.
TEST_F(PromotionsTest, RepliesWithoutUsableDataAndTheOlderDelegateMessage)
{
    // The file has to be there before the promoter is built, because a sponsor looks for its
    // picture at that moment.
    std::string const path = PromotionSettings::shared().resolvedCachesFolder() + "/jxosponsorimg.png";
    ASSERT_TRUE(Services::writeFileAtomically(path, "PICTURE"));
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    ASSERT_TRUE(promoter->sponsor().sponsorImageExists());

    // No data for an interstitial: the sponsor of kind 0 is not touched.
    setReply(replyPlist(4, "No data", ""));
    request(*promoter, 1);
    EXPECT_TRUE(promoter->sponsor().sponsorImageExists());
    setReply(replyPlist(1, "OK", ""));
    request(*promoter, 1);
    setReply(replyPlist(1, "OK", "<string>not a record</string>"));
    request(*promoter, 1);
    EXPECT_TRUE(promoter->sponsor().sponsorImageExists());
    // Of the three replies, the one with status 4 is reported as "no data". Status 1 without data,
    // or with a string where the record should be, tells the delegate nothing.
    EXPECT_EQ(std::vector<std::string>{"no data"}, log);

    // A kind-0 reply with a record of another shape keeps the sponsor; one
    // without a data record drops it.
    request(*promoter, 0);
    EXPECT_TRUE(promoter->sponsor().sponsorImageExists());
    setReply(replyPlist(1, "OK", ""));
    request(*promoter, 0);
    EXPECT_FALSE(promoter->sponsor().sponsorImageExists());
    struct stat info;
    // A failing stat means that the file itself is gone and not merely forgotten by the sponsor.
    EXPECT_NE(0, ::stat(path.c_str(), &info));

    // A sponsor whose content is no address is reported and fetches nothing.
    log.clear();
    setReply(replyPlist(1, "OK", dataRecord("image", "no address", 12)));
    request(*promoter, 0);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("fail com.lumoramobile.JXOPromoter.ErrorDomain 0 Failed to parse sponsor object from server: no address",
              log[0]);
    EXPECT_FALSE(promoter->sponsor().isDownloading());
    EXPECT_EQ(0, imageRequests);

    // Replies that say success without a reply of their own.
    log.clear();
    // These replies are handed to the promoter directly, without the server. The bare one has a
    // good status but no reply at all and is a failure carrying that status, 1. The one with an
    // empty dictionary does count as a reply, so it adds no second failure and the no-data state
    // holds.
    PromoReply bare;
    bare.statusCode = 1;
    bare.statusReason = "OK";
    promoter->interstitialResponse(bare, 1);
    PromoReply empty = bare;
    empty.hasReply = true;
    std::string const emptyDictionary = "<plist version=\"1.0\"><dict/></plist>";
    ASSERT_TRUE(Services::parseXMLPropertyList(emptyDictionary.data(), emptyDictionary.size(), empty.reply));
    promoter->interstitialResponse(empty, 1);
    EXPECT_EQ(std::vector<std::string>{"fail com.lumoramobile.JXOPromoter.ErrorDomain 1 Server returned an error (no "
                                       "response): OK"},
              log);
    EXPECT_TRUE(promoter->requestSucceededWithNoData());

    // A delegate without the kind-taking message hears the HTML alone.
    std::vector<std::string> older;
    // Only the older callback is set, so the promoter has to fall back to it, and must do without
    // the others.
    JXOPromoterDelegate plain;
    plain.interstitialRequestSucceeded = [&older](std::string const& html) { older.push_back(html); };
    promoter->setDelegate(plain);
    setReply(replyPlist(1, "OK", dataRecord("Html", "page")));
    request(*promoter, 2);
    EXPECT_EQ(std::vector<std::string>{"page"}, older);
}

// The close button's X and its places in the frame.
TEST(PromoCloseButton, TheCrossAndTheButtonsPlaces)
{
    JXOPromoCloseButton::Line first, second;
    // For a square of 38 the centre is 19 and each arm reaches 7.5 to either side: 19 - 7.5 = 11.5
    // and 19 + 7.5 = 26.5. The first line falls from left to right, the second from right to left.
    JXOPromoCloseButton::crossLines(PromoRect{0.0f, 0.0f, 38.0f, 38.0f}, first, second);
    EXPECT_FLOAT_EQ(11.5f, first.x0);
    EXPECT_FLOAT_EQ(11.5f, first.y0);
    EXPECT_FLOAT_EQ(26.5f, first.x1);
    EXPECT_FLOAT_EQ(26.5f, first.y1);
    EXPECT_FLOAT_EQ(26.5f, second.x0);
    EXPECT_FLOAT_EQ(11.5f, second.y0);
    EXPECT_FLOAT_EQ(11.5f, second.x1);
    EXPECT_FLOAT_EQ(26.5f, second.y1);

    JXOPromoViewController controller(PromoRect{10.0f, 20.0f, 300.0f, 400.0f});
    // The button is 26 wide by default and keeps 1 from the edge, so the left side is 10 + 1 = 11
    // and the right side 10 + 300 - 27 = 283. Orientation 4 is landscape and measures the right
    // side along the height: 10 + 400 - 27 = 383. An unknown orientation for a right-hand place,
    // or an unknown position, puts the button at 0, 0 but leaves its width.
    struct Case {
        int position;
        int orientation;
        float x, y;
    } const cases[] = {
        {JXOPromoViewController::TopLeft, 1, 11.0f, 21.0f},
        {JXOPromoViewController::TopRight, 1, 10.0f + 300.0f - 27.0f, 21.0f},
        {JXOPromoViewController::TopRight, 4, 10.0f + 400.0f - 27.0f, 21.0f},
        {JXOPromoViewController::TopRight, 7, 0.0f, 0.0f},
        {JXOPromoViewController::BottomLeft, 1, 11.0f, 20.0f + 400.0f - 27.0f},
        {JXOPromoViewController::BottomRight, 1, 10.0f + 300.0f - 27.0f, 20.0f + 400.0f - 27.0f},
        {9, 1, 0.0f, 0.0f},
    };
    for (Case const& c : cases) {
        controller.buttonPosition = c.position;
        PromoRect const placed = controller.closeButtonFrame(c.orientation);
        EXPECT_FLOAT_EQ(c.x, placed.x) << c.position << " " << c.orientation;
        EXPECT_FLOAT_EQ(c.y, placed.y) << c.position << " " << c.orientation;
        EXPECT_FLOAT_EQ(26.0f, placed.width);
    }
}

TEST_F(PromotionsTest, WithoutNetworkNoRequestIsMade)
{
    // SetUp has already installed a probe that reports a network, so what is known from it is
    // cleared before the other probe goes in.
    JXOReachability::sharedReachability()->resetForTests();
    JXOReachability::sharedReachability()->setProbe(std::make_shared<ReachableProbe>(false));
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    // Called directly, as request() would wait for an answer that never comes.
    promoter->requestInterstitial(1);
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0, requests());
}

TEST_F(PromotionsTest, SponsorImageIsFetchedOnceAndFoundAtTheNextLaunch)
{
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    EXPECT_FALSE(promoter->sponsor().sponsorImageExists());
    setReply(replyPlist(1, "OK", dataRecord("image", server.url("/img.png"), 42)));
    request(*promoter, 0);
    // The answer has been handled, but the picture is fetched separately. The pump after the wait
    // runs whatever the finished download still left in the queue.
    ASSERT_TRUE(pumpUntil([&]() { return !promoter->sponsor().isDownloading(); }));
    Services::MainThreadQueue::pump();
    // This launch does not pick the new file up; the next one does.
    EXPECT_FALSE(promoter->sponsor().sponsorImageExists());
    std::string const path = PromotionSettings::shared().cachesFolder + "/jxosponsorimg.png";
    EXPECT_EQ("PNGDATA", OstraTest::readWholeFile(path));

    // The sponsor's id is not stored, so the next launch fetches it once more.
    std::unique_ptr<JXOPromoter> nextLaunch = makePromoter();
    EXPECT_TRUE(nextLaunch->sponsor().sponsorImageExists());
    // The file is found but no id was stored, so the id is 0. The server's 42 therefore looks like
    // a new sponsor and the picture is fetched a second time.
    EXPECT_EQ(0u, nextLaunch->sponsor().imageUUID());
    request(*nextLaunch, 0);
    ASSERT_TRUE(pumpUntil([&]() { return !nextLaunch->sponsor().isDownloading(); }));
    Services::MainThreadQueue::pump();
    EXPECT_EQ(2, imageRequests);
    // The same sponsor again downloads nothing; an html kind-0 reply changes nothing.
    request(*nextLaunch, 0);
    // Until this line the reply is still the one with id 42, which the sponsor now holds, so
    // asking again fetched nothing. The html record has a new id, 43, and is left alone because of
    // its type.
    setReply(replyPlist(1, "OK", dataRecord("html", "<p/>", 43)));
    request(*nextLaunch, 0);
    EXPECT_FALSE(nextLaunch->sponsor().isDownloading());
    EXPECT_EQ(2, imageRequests);
    EXPECT_TRUE(nextLaunch->sponsor().sponsorImageExists());
    // Stored info, when something stores it, is what a later launch starts from.
    nextLaunch->sponsor().persistSponsorInfo();
    // A newly made sponsor reads the id that was just stored.
    EXPECT_EQ(42u, JXOSponsor().imageUUID());

    // The splash covers the view for the interval, then goes.
    nextLaunch->presentSponsorInView(&viewToken, 5.0);
    EXPECT_TRUE(nextLaunch->isSponsorShowing());
    nextLaunch->advanceTime(4.9);
    // The log was never cleared in this test, so this also shows that the sponsor replies before
    // it did not reach the delegate.
    EXPECT_TRUE(log.empty());
    // 4.9 + 0.2 = 5.1 passes the interval of 5.0. The delegate hears of the removal first and of
    // the completion after it.
    nextLaunch->advanceTime(0.2);
    EXPECT_EQ((std::vector<std::string>{"removing", "complete shown"}), log);

    // A reply without data for kind 0 drops the sponsor.
    setReply(replyPlist(4, "No data", ""));
    request(*nextLaunch, 0);
    EXPECT_FALSE(nextLaunch->sponsor().sponsorImageExists());
    struct stat info;
    EXPECT_NE(0, ::stat(path.c_str(), &info));
    EXPECT_TRUE(nextLaunch->requestSucceededWithNoData());
}

TEST_F(PromotionsTest, BadSponsorRecordsLeaveThePreviousImage)
{
    std::string const folder = PromotionSettings::shared().resolvedCachesFolder();
    // Stored as .jpg this time: the picture is found by its base name under this extension as well
    // as under .png.
    ASSERT_TRUE(Services::writeFileAtomically(folder + "/jxosponsorimg.jpg", "OLD"));
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    ASSERT_TRUE(promoter->sponsor().sponsorImageExists());

    // An error page is not an image; an unknown extension is ignored.
    setReply(replyPlist(1, "OK", dataRecord("image", server.url("/missing.png"), 8)));
    request(*promoter, 0);
    ASSERT_TRUE(pumpUntil([&]() { return !promoter->sponsor().isDownloading(); }));
    Services::MainThreadQueue::pump();
    // The extension is judged when the reply is handled, so no download starts and there is
    // nothing to wait for.
    setReply(replyPlist(1, "OK", dataRecord("image", server.url("/img.gif"), 9)));
    request(*promoter, 0);
    EXPECT_EQ("OLD", OstraTest::readWholeFile(folder + "/jxosponsorimg.jpg"));
    EXPECT_FALSE(promoter->sponsor().isDownloading());
    EXPECT_EQ(0, imageRequests);
}

TEST_F(PromotionsTest, SplashWithoutImageCompletesAtOnce)
{
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    // The caches folder is empty, so nothing covers the view: the delegate gets the completion
    // with false and no removal before it.
    promoter->presentSponsorInView(&viewToken, 5.0);
    EXPECT_FALSE(promoter->isSponsorShowing());
    EXPECT_EQ(std::vector<std::string>{"complete none"}, log);
}

TEST_F(PromotionsTest, InterstitialViewPlacesItsButtonAndHandsTappedLinksOn)
{
    JXOPromoViewController controller(PromoRect{0.0f, 0.0f, 480.0f, 320.0f});
    controller.buttonWidth = 38.0f;
    controller.buttonHeight = 38.0f;
    controller.buttonPosition = JXOPromoViewController::TopRight;
    // The button is 38 wide plus 1 from the edge, which makes 39. Orientation 3 gives 320 - 39 =
    // 281 and orientation 1 gives 480 - 39 = 441.
    EXPECT_EQ(320.0f - 39.0f, controller.closeButtonFrame(3).x);  // landscape: the height stands in
    EXPECT_EQ(480.0f - 39.0f, controller.closeButtonFrame(1).x);
    controller.buttonPosition = JXOPromoViewController::BottomRight;
    EXPECT_EQ(320.0f - 39.0f, controller.closeButtonFrame(1).y);

    int finished = 0, dismissed = 0;
    JXOPromoViewControllerDelegate delegate;
    delegate.htmlDidFinishLoading = [&]() { ++finished; };
    delegate.didDismissInterstitial = [&]() { ++dismissed; };
    // The delegate is in place before the load starts, so that it hears the load finish.
    controller.setDelegate(delegate);
    controller.loadView(1);
    controller.loadInterstitial("<p>ad</p>");
    Platform::WebView::pump();
    EXPECT_EQ(1, finished);

    controller.webView()->tapLink("https://store.example.com/game");
    // A javascript address is neither opened nor passed on; the list below holds the https one
    // alone.
    controller.webView()->tapLink("javascript:alert(1)");
    Platform::WebView::pump();
    EXPECT_EQ(std::vector<std::string>{"https://store.example.com/game"}, Platform::LinkOpener::openedURLs());

    std::vector<std::string> wanted;
    // Once the delegate takes addresses itself, the controller no longer calls the link opener,
    // whose list therefore stays at one entry.
    delegate.wantsOpenURL = [&](std::string const& url) { wanted.push_back(url); };
    controller.setDelegate(delegate);
    controller.webView()->tapLink("https://store.example.com/other");
    Platform::WebView::pump();
    EXPECT_EQ(std::vector<std::string>{"https://store.example.com/other"}, wanted);
    EXPECT_EQ(1u, Platform::LinkOpener::openedURLs().size());

    controller.dismiss();
    EXPECT_EQ(1, dismissed);
    EXPECT_FALSE(controller.isShown());
}

TEST_F(PromotionsTest, ImageAddressCannotBreakOutOfItsAttribute)
{
    // The quote and the angle brackets in the address become entities, so the attribute ends at
    // the quote that imageHTML adds and the script tag remains plain text within it.
    EXPECT_EQ("<html><body><img src=\"https://x.example.com/a.png&quot;&gt;&lt;script&gt;\"/></body></html>",
              JXOPromoter::imageHTML("https://x.example.com/a.png\"><script>"));
}

TEST_F(PromotionsTest, RequestsCarryTheBackendSignatureOverEveryField)
{
    JXOBackendSettings::shared().vendorIdentifier = "vendor-1";
    JXOBackendSettings::shared().tokenKeyHex = "000102030405060708090a0b0c0d0e0f";  // identifiers go as tokens
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    JXOBackendSettings::resetFromEnvironment();
    setReply(replyPlist(1, "OK", dataRecord("html", "x")));
    request(*promoter, 1);

    std::map<std::string, std::string> fields;
    {
        // The handler writes these fields while holding the lock, so they are copied under it and
        // examined afterwards.
        std::lock_guard<std::mutex> lock(mutex);
        fields = allFields;
    }
    ASSERT_EQ(1u, fields.count("api_sig"));
    std::string const received = fields["api_sig"];
    // A signature cannot cover itself, so it is taken out before the rest is signed again.
    fields.erase("api_sig");
    EXPECT_EQ(32u, fields["m_token"].size()) << "the random per-install identifier";
    EXPECT_FALSE(fields["timestamp"].empty());
    EXPECT_EQ(1u, fields.count("machine_type")) << "the client facts are signed too";
    EXPECT_EQ(1u, fields.count("ios_vendor_id")) << "a general call's standard fields are signed too";

    // Everything the server received goes into the new signature. A field that was sent but not
    // signed would make the two differ.
    JXOParams signedPart(fields.begin(), fields.end());
    std::string const url = server.url("/ads/get");
    EXPECT_EQ(JXOBackendConnection::signatureFor(url, "secret", signedPart, "POST"), received);
    EXPECT_NE(JXOBackendConnection::signatureFor(url, "other", signedPart, "POST"), received);
    // The request was sent with kind 1; changing that one value to 0 must be enough to give
    // another signature.
    signedPart["interstitial_type"] = JXOParamValue("0");
    EXPECT_NE(JXOBackendConnection::signatureFor(url, "secret", signedPart, "POST"), received)
        << "a changed field breaks the signature";
}

TEST_F(PromotionsTest, WithoutKeyOrSecretTheCallStillGoesAndTheBackendsAnswerDecides)
{
    setReply(replyPlist(2, "Bad key", ""));
    // One round has no key and the other no secret. The call is made either way, and the failure
    // reported is the server's own, with status 2.
    for (auto const& keys : std::vector<std::pair<std::string, std::string>>{{"", "secret"}, {"key", ""}}) {
        JXOPromoter promoter(std::unique_ptr<JXOPromoConnection>(
            new JXOPromoHttpConnection(server.url("/ads/get"), keys.first, keys.second)));
        promoter.setDelegate(recordingDelegate());
        log.clear();
        promoter.requestInterstitial(1);
        // This connection is not wrapped by the counter, so the wait watches the log, which is
        // emptied at the start of each round.
        ASSERT_TRUE(pumpUntil([&]() { return !log.empty(); }));
        EXPECT_EQ((std::vector<std::string>{"fail " + std::string(kJXOPromoterErrorDomain) +
                                            " 2 Server returned an error: Bad key"}),
                  log);
        EXPECT_EQ(server.url("/ads/get"), failURL) << "the error names the address it went to";
    }
    EXPECT_EQ(2, requests());
}

TEST_F(PromotionsTest, TheSplashKeepsItsPictureWhenTheCachedFileIsDroppedMeanwhile)
{
    std::string const path = PromotionSettings::shared().resolvedCachesFolder() + "/jxosponsorimg.png";
    ASSERT_TRUE(Services::writeFileAtomically(path, "PICTURE"));
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    promoter->presentSponsorInView(&viewToken, 5.0);
    // The splash takes its picture when it is presented, which is what lets it outlive the file.
    EXPECT_EQ("PICTURE", promoter->splashImage());

    // The next launch has no sponsor: the reply drops the cached file at once.
    setReply(replyPlist(4, "No data", ""));
    request(*promoter, 0);
    struct stat info;
    EXPECT_NE(0, ::stat(path.c_str(), &info)) << "the cached file is gone";
    promoter->advanceTime(4.9);
    EXPECT_EQ("PICTURE", promoter->splashImage()) << "the splash runs its full time";
    promoter->advanceTime(0.2);
    EXPECT_TRUE(promoter->splashImage().empty());
    // "no data" comes first because the reply is handled while the splash is still up; the removal
    // follows when 5.1 have passed.
    EXPECT_EQ((std::vector<std::string>{"no data", "removing", "complete shown"}), log);
}

TEST_F(PromotionsTest, ASecondSplashLiesOverTheFirstAndEachEndsWithItsOwnClock)
{
    std::string const path = PromotionSettings::shared().resolvedCachesFolder() + "/jxosponsorimg.png";
    ASSERT_TRUE(Services::writeFileAtomically(path, "PICTURE"));
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    // Its address differs from viewToken's, so the end of this view's splash is logged as "?".
    int otherView = 0;
    promoter->presentSponsorInView(&viewToken, 5.0);
    promoter->advanceTime(1.0);
    promoter->presentSponsorInView(&otherView, 2.0);
    // The clock now stands at 3.0. The second splash began at 1.0 with 2.0 to run and ends here;
    // the first still has 2.0 left of its 5.0.
    promoter->advanceTime(2.0);
    EXPECT_EQ((std::vector<std::string>{"?", "complete shown"}), log) << "the later, shorter one ends first";
    EXPECT_TRUE(promoter->isSponsorShowing());
    // This brings the clock to exactly 5.0, so a splash ends on reaching its interval and not just
    // after passing it.
    promoter->advanceTime(2.0);
    EXPECT_EQ((std::vector<std::string>{"?", "complete shown", "removing", "complete shown"}), log);
    EXPECT_FALSE(promoter->isSponsorShowing());
}

TEST_F(PromotionsTest, SponsorPicturesComeOverHttpsOnly)
{
    std::unique_ptr<JXOPromoter> promoter = makePromoter();
    // The other tests fetch their pictures from the server on this machine, so it is the foreign
    // host together with plain http that is refused.
    setReply(replyPlist(1, "OK", dataRecord("image", "http://pictures.tarrow.example/a.png", 51)));
    request(*promoter, 0);
    ASSERT_TRUE(pumpUntil([&]() { return !promoter->sponsor().isDownloading(); }));
    // This looks for a stored picture on disk, so an empty path shows that nothing was saved.
    EXPECT_TRUE(JXOSponsor::existingSponsorImagePath().empty()) << "plain http to another machine is refused";
}

}  // namespace
