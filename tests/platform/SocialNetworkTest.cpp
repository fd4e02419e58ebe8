#include "Platform/SocialNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Platform::SessionState;
using Platform::SocialNetwork;
using Platform::SocialReply;
using Platform::SocialRequest;
using Platform::SocialSession;
using Platform::SocialSessionPtr;
using Platform::SocialValue;

class SocialNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SocialNetwork::resetForTests();
        // A fixed clock keeps token lifetimes independent of the day the tests run. The login test
        // later moves it on from this 1000.
        SocialNetwork::setNow(1000);
    }
    void TearDown() override { SocialNetwork::resetForTests(); }
};

TEST_F(SocialNetworkTest, ValuesPrintTheWayTheNetworksObjectsDoAndAnswerEmptyWhenAskedForWhatTheyAreNot)
{
    struct Case {
        SocialValue value;
        bool printable;
        char const* text;
    };
    // The long number is odd and above 2^53 (9007199254740992), so a double could not hold it:
    // integers have to keep their own 64-bit form. Doubles print in their short form, 42.0 without
    // a decimal point and 0.1 without trailing digits. A null char pointer gives an unprintable
    // value, just as the default constructor does.
    Case const cases[] = {
        {SocialValue("caption"), true, "caption"},
        {SocialValue::number(12LL), true, "12"},
        {SocialValue::number(10150146071791729LL), true, "10150146071791729"},
        {SocialValue::number(42.0), true, "42"},
        {SocialValue::number(0.1), true, "0.1"},
        {SocialValue::number(-2.5), true, "-2.5"},
        {SocialValue::boolean(true), true, "1"},
        {SocialValue::boolean(false), true, "0"},
        {SocialValue(), false, ""},
        {SocialValue(SocialValue::Array{}), false, ""},
        {SocialValue(SocialValue::Dictionary{}), false, ""},
        {SocialValue(static_cast<char const*>(nullptr)), false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker shows that textForm leaves its output alone when it returns false, so a
        // caller's default survives.
        std::string text = "untouched";
        EXPECT_EQ(c.printable, c.value.textForm(text));
        EXPECT_EQ(c.printable ? std::string(c.text) : std::string("untouched"), text);
        // Walking into a value of the wrong kind never fails.
        EXPECT_TRUE(c.value["key"]["deeper"].at(3).isNull());
        EXPECT_TRUE(c.value.asArray().empty() || c.value.isArray());
    }
    SocialValue const nested(SocialValue::Dictionary{{"list", SocialValue(SocialValue::Array{SocialValue("a")})}});
    EXPECT_EQ("a", nested["list"].at(0).asString());
    // An index past the end gives a null value, just as a missing key does.
    EXPECT_TRUE(nested["list"].at(1).isNull());
    EXPECT_EQ("", nested["list"].asString());
    std::string nanText;
    // NaN counts as printable; its spelling is left open here.
    EXPECT_TRUE(SocialValue::number(std::nan("")).textForm(nanText));
}

TEST_F(SocialNetworkTest, AnswersWaitForThePumpAndComeInOrderAndCancelledOnesNeverCome)
{
    std::vector<std::string> heard;
    // The answer echoes the path, so the heard list shows which requests were answered and in what
    // order.
    SocialNetwork::setResponder([](SocialRequest const& request) { return SocialReply::success(request.path); });
    SocialRequest request;
    request.path = "first";
    SocialNetwork::sendRequest(request, [&](int, SocialReply const& reply) { heard.push_back(reply.value.asString()); });
    // The same request object is changed and sent again before any pump. "first" is still heard
    // later, so sendRequest has to keep its own copy.
    request.path = "second";
    int const second = SocialNetwork::sendRequest(
        request, [&](int, SocialReply const& reply) { heard.push_back(reply.value.asString()); });
    request.path = "third";
    SocialNetwork::sendRequest(request, [&](int, SocialReply const& reply) {
        heard.push_back(reply.value.asString());
        // Sending from inside a callback adds to the queue while pump() is working through it. The
        // follow-up is answered in that same pump, so the queue must tolerate growing during
        // delivery.
        SocialRequest followUp;
        followUp.path = "follow-up";
        SocialNetwork::sendRequest(followUp,
                                   [&](int, SocialReply const& r) { heard.push_back(r.value.asString()); });
    });
    EXPECT_TRUE(heard.empty());
    SocialNetwork::cancelRequest(second);
    // Three callbacks ran: first, third and the follow-up. The cancelled second is not counted.
    EXPECT_EQ(3u, SocialNetwork::pump());
    EXPECT_EQ((std::vector<std::string>{"first", "third", "follow-up"}), heard);
    // The log counts what was sent, so the cancelled request stays in it: first, second, third,
    // follow-up.
    EXPECT_EQ(4u, SocialNetwork::sentRequests().size());
}

TEST_F(SocialNetworkTest, WithoutAResponderOrWithARevokedTokenRequestsFail)
{
    std::vector<int> codes;
    // Folds each reply into one number, 0 for success and otherwise the error code, so a single
    // list shows outcome and order.
    auto record = [&](int, SocialReply const& reply) { codes.push_back(reply.succeeded ? 0 : reply.error.code); };
    SocialRequest request;
    SocialNetwork::sendRequest(request, record);
    SocialNetwork::pump();  // the far side answers when pumped, with the responder it has then
    SocialNetwork::setResponder([](SocialRequest const&) { return SocialReply::success(SocialValue("ok")); });
    // The responder would answer "ok", but a token the network does not know fails with 190 first.
    request.accessToken = "never-issued";
    SocialNetwork::sendRequest(request, record);
    // Placing a token in the device cache is enough to have it honoured, with no login before it.
    SocialNetwork::setCachedToken("issued", 2000, {});
    request.accessToken = "issued";
    SocialNetwork::sendRequest(request, record);
    SocialNetwork::pump();
    EXPECT_EQ((std::vector<int>{-1009, 190, 0}), codes);
}

TEST_F(SocialNetworkTest, ASuccessfulLoginFillsTheDeviceCacheForTheNextSession)
{
    SocialSessionPtr const session =
        SocialSession::create("1", {"user_photos"}, Platform::DefaultAudience::Everyone, "x");
    EXPECT_EQ(SessionState::Created, session->state());
    // Starts at a state the login must replace, so a callback that does not come fails the check
    // after the pump.
    SessionState reported = SessionState::Created;
    session->open(Platform::LoginBehavior::WithFallbackToWebView, true,
                  [&](SocialSessionPtr const&, SessionState state, Platform::SocialError const* error) {
                      reported = state;
                      EXPECT_EQ(nullptr, error);
                  });
    SocialNetwork::pump();
    EXPECT_EQ(SessionState::Open, reported);
    EXPECT_TRUE(SocialNetwork::tokenIsHonoured(session->accessToken()));

    // Asks for no permissions itself. The token and user_photos checked below therefore come from
    // what the first session left in the cache.
    SocialSessionPtr const next = SocialSession::create("1", {}, Platform::DefaultAudience::Everyone, "x");
    EXPECT_EQ(SessionState::CreatedTokenLoaded, next->state());
    // An empty callback is allowed; the outcome is read from the session instead.
    next->open(Platform::LoginBehavior::WithFallbackToWebView, false, {});
    SocialNetwork::pump();
    EXPECT_TRUE(next->isOpen());
    EXPECT_EQ(session->accessToken(), next->accessToken());
    EXPECT_EQ(std::vector<std::string>{"user_photos"}, next->permissions());

    next->closeAndClearTokenInformation();
    // With the cache cleared, a new session for the same id is back to Created rather than
    // CreatedTokenLoaded.
    EXPECT_EQ(SessionState::Created,
              SocialSession::create("1", {}, Platform::DefaultAudience::Everyone, "x")->state());
    // 61 days are 5270400 seconds, which puts the clock at 5271400.
    SocialNetwork::setNow(1000 + 61LL * 24 * 60 * 60);
    EXPECT_FALSE(SocialNetwork::tokenIsHonoured(session->accessToken()));
}

}  // namespace
