/*
 * Plays a social network inside the process: sessions, requests and dialogs put their answers in
 * one queue, and handlers run only when SocialNetwork::pump drains it. Tokens, scripted outcomes
 * and the clock share one NetworkState, which is read when an answer runs, so a setter called
 * before the pump still changes the result. A login issues a token, records it on the server side
 * and caches it for later sessions. SocialValue carries the answers, and its lookups fall back to
 * empty values. Nothing locks, so calls and pump belong on one thread.
 */
#include "Platform/SocialNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <utility>

namespace Platform {

// ---------------------------------------------------------------- SocialValue

namespace {

SocialValue const& nullValue()
{
    static SocialValue const sNull;
    return sNull;
}

SocialValue::Array const& emptyArray()
{
    static SocialValue::Array const sEmpty;
    return sEmpty;
}

SocialValue::Dictionary const& emptyDictionary()
{
    static SocialValue::Dictionary const sEmpty;
    return sEmpty;
}

std::string const& emptyString()
{
    static std::string const sEmpty;
    return sEmpty;
}

}  // namespace

SocialValue::SocialValue() : mType(Type::Null), mBoolean(false) {}

SocialValue::SocialValue(std::string const& text) : mType(Type::String), mBoolean(false), mText(text) {}

// A null pointer gives a Null value; mText still needs a real string, because building std::string
// from null is undefined.
SocialValue::SocialValue(char const* text)
    : mType(text ? Type::String : Type::Null), mBoolean(false), mText(text ? text : "")
{
}

SocialValue::SocialValue(Array const& array)
    : mType(Type::Array), mBoolean(false), mArray(std::make_shared<Array const>(array))
{
}

SocialValue::SocialValue(Dictionary const& dictionary)
    : mType(Type::Dictionary), mBoolean(false), mDictionary(std::make_shared<Dictionary const>(dictionary))
{
}

SocialValue SocialValue::boolean(bool value)
{
    SocialValue result;
    result.mType = Type::Boolean;
    result.mBoolean = value;
    return result;
}

SocialValue SocialValue::number(long long value)
{
    SocialValue result;
    result.mType = Type::Number;
    result.mText = std::to_string(value);
    return result;
}

SocialValue SocialValue::number(double value)
{
    // Whole numbers print without a fraction, the way ids and counts arrive;
    // the bound keeps the conversion to long long defined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e18) {
        return number(static_cast<long long>(value));
    }
    SocialValue result;
    result.mType = Type::Number;
    char buffer[64];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        // Infinity and NaN leave on the first pass, since no further digits can help and NaN never
        // compares equal to itself.
        if (!std::isfinite(value) || std::strtod(buffer, nullptr) == value) {
            break;
        }
    }
    result.mText = buffer;
    return result;
}

// A miss, or a value that is not a dictionary, yields the shared null value, which answers further
// lookups the same way, so a chain of keys needs no checks between steps. The result is a
// reference, not a copy.
SocialValue const& SocialValue::operator[](std::string const& key) const
{
    if (mType != Type::Dictionary) {
        return nullValue();
    }
    auto const it = mDictionary->find(key);
    return it == mDictionary->end() ? nullValue() : it->second;
}

SocialValue const& SocialValue::at(std::size_t index) const
{
    if (mType != Type::Array || index >= mArray->size()) {
        return nullValue();
    }
    return (*mArray)[index];
}

SocialValue::Array const& SocialValue::asArray() const
{
    return mType == Type::Array ? *mArray : emptyArray();
}

SocialValue::Dictionary const& SocialValue::asDictionary() const
{
    return mType == Type::Dictionary ? *mDictionary : emptyDictionary();
}

// Answers only for strings: a number gives the empty string here although it has a text, which
// textForm supplies.
std::string const& SocialValue::asString() const
{
    return mType == Type::String ? mText : emptyString();
}

bool SocialValue::textForm(std::string& text) const
{
    switch (mType) {
    case Type::String:
    case Type::Number:
        text = mText;
        return true;
    case Type::Boolean:
        text = mBoolean ? "1" : "0";
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- far side

namespace {

// What the network itself knows of a token. It can disagree with CachedToken: after
// revokeAllTokens the cache still offers a token that is no longer honoured.
struct ServerToken {
    std::vector<std::string> permissions;
    int64_t expirationDate = 0;
};

struct CachedToken {
    std::string accessToken;
    int64_t expirationDate = 0;
};

struct QueuedAnswer {
    int requestID;  // 0 for answers that cannot be cancelled
    std::function<void()> run;
};

struct NetworkState {
    bool clockSet = false;
    int64_t clock = 0;
    bool systemAccountAvailable = false;
    SocialNetwork::Outcome loginOutcome = SocialNetwork::Outcome::Succeeds;
    SocialNetwork::Outcome permissionsOutcome = SocialNetwork::Outcome::Succeeds;
    int64_t tokenLifetime = 60LL * 24 * 60 * 60;
    DialogResult dialogResult = DialogResult::Completed;

    std::map<std::string, ServerToken> server;
    CachedToken cache;  // empty token: nothing cached
    int issuedTokens = 0;

    SocialSessionPtr activeSession;
    SocialNetwork::Responder responder;
    std::vector<SocialRequest> sentRequests;
    std::vector<SocialNetwork::ShownDialog> shownDialogs;

    std::deque<QueuedAnswer> queue;
    // Starts at 1 because 0 marks answers that cancelRequest must leave alone.
    int nextRequestID = 1;
};

NetworkState& network()
{
    static NetworkState sState;
    return sState;
}

void enqueue(std::function<void()> run, int requestID = 0)
{
    network().queue.push_back(QueuedAnswer{requestID, std::move(run)});
}

SocialError makeError(int code, int category, std::string const& description)
{
    SocialError error;
    error.code = code;
    error.category = category;
    error.description = description;
    return error;
}

// The shape the network's query service gives an authentication failure in:
// a batch of one answer whose body carries the error.
SocialError authenticationError()
{
    SocialError error = makeError(190, SocialError::AuthenticationReopenSession,
                                  "The access token is not valid any more");
    // Built from the inside out; a reader of parsedResponse reaches the inner 190 through at(0),
    // then the keys body, error and code.
    SocialValue::Dictionary inner;
    inner["type"] = SocialValue("OAuthException");
    inner["message"] = SocialValue("Error validating access token");
    // The LL suffix picks the long long overload; a plain int would be ambiguous between long long
    // and double.
    inner["code"] = SocialValue::number(190LL);
    SocialValue::Dictionary body;
    body["error"] = SocialValue(inner);
    SocialValue::Dictionary answer;
    answer["code"] = SocialValue::number(400LL);
    answer["body"] = SocialValue(body);
    error.parsedResponse = SocialValue(SocialValue::Array{SocialValue(answer)});
    return error;
}

// The serial at the end keeps tokens distinct, and the unsigned product wraps at 32 bits instead
// of overflowing. Serial 1 gives SNT9E3779B1000001; a reset starts the sequence again.
std::string issueToken()
{
    NetworkState& s = network();
    unsigned const serial = static_cast<unsigned>(++s.issuedTokens);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "SNT%08X%06X", serial * 2654435761u, serial);
    return buffer;
}

// Keeps the existing order and appends only what is missing, so repeats within more are added
// once.
void addPermissions(std::vector<std::string>& to, std::vector<std::string> const& more)
{
    for (std::string const& permission : more) {
        if (std::find(to.begin(), to.end(), permission) == to.end()) {
            to.push_back(permission);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- SocialSession

SocialSession::SocialSession(std::string const& appID, std::vector<std::string> const& permissions,
                             DefaultAudience audience, std::string const& urlSchemeSuffix)
    : mAppID(appID),
      mURLSchemeSuffix(urlSchemeSuffix),
      mAudience(audience),
      mState(SessionState::Created),
      mExpirationDate(0),
      mPermissions(permissions),
      mOpening(false),
      mAwaitsLoginPage(false)
{
}

// Puts the session straight into a shared_ptr, which shared_from_this in the opening methods
// depends on. Only the cached expiry is checked here; whether the server still honours the token
// is settled in open.
SocialSessionPtr SocialSession::create(std::string const& appID, std::vector<std::string> const& permissions,
                                       DefaultAudience audience, std::string const& urlSchemeSuffix)
{
    SocialSessionPtr session(new SocialSession(appID, permissions, audience, urlSchemeSuffix));
    CachedToken const& cache = network().cache;
    if (!cache.accessToken.empty() && cache.expirationDate > SocialNetwork::now()) {
        session->mState = SessionState::CreatedTokenLoaded;
    }
    return session;
}

SocialSessionPtr SocialSession::activeSession()
{
    return network().activeSession;
}

void SocialSession::setActiveSession(SocialSessionPtr const& session)
{
    network().activeSession = session;
}

// Puts the session's fields in place before a handler hears of the opening. Caching the token lets
// the next session start as CreatedTokenLoaded while it is unexpired.
void SocialSession::finishOpen(SessionState newState, std::string const& token, int64_t expiry,
                               std::vector<std::string> const& permissions)
{
    mState = newState;
    mAccessToken = token;
    mExpirationDate = expiry;
    mPermissions = permissions;
    if (!token.empty()) {
        network().cache.accessToken = token;
        network().cache.expirationDate = expiry;
    }
}

// Decides now whether this call may open the session, but does the work when pumped. The first
// call claims mOpening; a second one before the pump gets an Invalid error, as does a call on an
// open or closed session. The captured self keeps the session alive meanwhile.
void SocialSession::open(LoginBehavior behavior, bool allowLoginUI, StateHandler handler)
{
    (void)behavior;  // every behaviour ends in the same scripted login here
    SocialSessionPtr self = shared_from_this();
    bool const startsOpening =
        !mOpening && (mState == SessionState::Created || mState == SessionState::CreatedTokenLoaded);
    if (startsOpening) {
        mOpening = true;
        // A cached token needs no page, so handleOpenURL accepts addresses only for a Created
        // session with login UI allowed.
        mAwaitsLoginPage = allowLoginUI && mState == SessionState::Created;
    }
    enqueue([self, handler, startsOpening, allowLoginUI]() {
        auto answer = [&](SessionState newState, SocialError const* error) {
            if (handler) {
                handler(self, newState, error);
            }
        };
        // The flag is tested again because close may have run since the call, and a queued opening
        // must not revive a closed session.
        if (!startsOpening || !self->mOpening) {
            SocialError const error = makeError(1, SocialError::Invalid, "The session cannot be opened now");
            answer(self->mState, &error);
            return;
        }
        self->mOpening = false;
        self->mAwaitsLoginPage = false;
        NetworkState& s = network();
        if (self->mState == SessionState::CreatedTokenLoaded) {
            std::string const token = s.cache.accessToken;
            if (SocialNetwork::tokenIsHonoured(token)) {
                ServerToken const& record = s.server[token];
                self->finishOpen(SessionState::Open, token, record.expirationDate, record.permissions);
                answer(SessionState::Open, nullptr);
                return;
            }
            // Dropping the refused token lets the next session start as Created and log in,
            // instead of offering the same token again.
            s.cache = CachedToken();
            self->mState = SessionState::ClosedLoginFailed;
            SocialError const error = authenticationError();
            answer(self->mState, &error);
            return;
        }
        if (!allowLoginUI) {
            self->mState = SessionState::ClosedLoginFailed;
            SocialError const error =
                makeError(2, SocialError::AuthenticationReopenSession, "Logging in needs the login page");
            answer(self->mState, &error);
            return;
        }
        switch (s.loginOutcome) {
        case SocialNetwork::Outcome::Succeeds: {
            std::string const token = issueToken();
            // Adds the server's record, whose expiry counts from the pump: with the clock at 1000
            // and the default lifetime of 5184000 seconds it is 5185000.
            ServerToken& record = s.server[token];
            record.permissions = self->mPermissions;
            record.expirationDate = SocialNetwork::now() + s.tokenLifetime;
            self->finishOpen(SessionState::Open, token, record.expirationDate, record.permissions);
            answer(SessionState::Open, nullptr);
            return;
        }
        case SocialNetwork::Outcome::Fails: {
            self->mState = SessionState::ClosedLoginFailed;
            SocialError const error = makeError(2, SocialError::Server, "The login failed");
            answer(self->mState, &error);
            return;
        }
        case SocialNetwork::Outcome::Cancelled: {
            self->mState = SessionState::ClosedLoginFailed;
            SocialError const error = makeError(2, SocialError::UserCancelled, "The player cancelled the login");
            answer(self->mState, &error);
            return;
        }
        }
    });
}

// Opens with a token the caller already holds, needing no login page. The server must honour it
// and the caller's date must lie ahead; a refusal leaves the cached token alone, unlike in open.
void SocialSession::openFromToken(std::string const& accessToken, int64_t expirationDate, StateHandler handler)
{
    SocialSessionPtr self = shared_from_this();
    bool const startsOpening =
        !mOpening && (mState == SessionState::Created || mState == SessionState::CreatedTokenLoaded);
    if (startsOpening) {
        mOpening = true;
    }
    enqueue([self, handler, startsOpening, accessToken, expirationDate]() {
        SocialError error;
        if (!startsOpening || !self->mOpening) {
            error = makeError(1, SocialError::Invalid, "The session cannot be opened now");
        } else {
            self->mOpening = false;
            if (SocialNetwork::tokenIsHonoured(accessToken) && expirationDate > SocialNetwork::now()) {
                ServerToken const& record = network().server[accessToken];
                // The earlier date wins: with 900 from the caller and 700 on the server, the
                // session expires at 700.
                self->finishOpen(SessionState::Open, accessToken, std::min(expirationDate, record.expirationDate),
                                 record.permissions);
                if (handler) {
                    handler(self, SessionState::Open, nullptr);
                }
                return;
            }
            self->mState = SessionState::ClosedLoginFailed;
            error = authenticationError();
        }
        if (handler) {
            handler(self, self->mState, &error);
        }
    });
}

// On success both the session's list and the server's record grow, so a later session opened with
// the same token has the new permissions too. On failure or cancellation neither changes.
void SocialSession::requestNewPublishPermissions(std::vector<std::string> const& permissions,
                                                 DefaultAudience audience, PermissionsHandler handler)
{
    SocialSessionPtr self = shared_from_this();
    enqueue([self, handler, permissions, audience]() {
        NetworkState& s = network();
        SocialError error;
        bool failed = true;
        if (!self->isOpen() || !SocialNetwork::tokenIsHonoured(self->mAccessToken)) {
            error = makeError(3, SocialError::Invalid, "The session is not open");
        } else {
            switch (s.permissionsOutcome) {
            case SocialNetwork::Outcome::Succeeds:
                failed = false;
                self->mAudience = audience;
                addPermissions(self->mPermissions, permissions);
                addPermissions(s.server[self->mAccessToken].permissions, permissions);
                break;
            case SocialNetwork::Outcome::Fails:
                error = makeError(3, SocialError::Permissions, "The permissions were not granted");
                break;
            case SocialNetwork::Outcome::Cancelled:
                error = makeError(3, SocialError::UserCancelled, "The player cancelled the permission request");
                break;
            }
        }
        if (handler) {
            handler(self, failed ? &error : nullptr);
        }
    });
}

// Emptying the cache is what close alone does not do: after close a new session can still reuse
// the token, after this it cannot.
void SocialSession::closeAndClearTokenInformation()
{
    close();
    mAccessToken.clear();
    mExpirationDate = 0;
    network().cache = CachedToken();
}

// A closed session cannot be opened again, because both opening methods accept only the two
// created states. An opening still in the queue finds mOpening false and reports an error with the
// state Closed.
void SocialSession::close()
{
    mState = SessionState::Closed;
    mOpening = false;
    mAwaitsLoginPage = false;
    mAccessToken.clear();
    mExpirationDate = 0;
}

// Only tests the address and changes no state. With mAppID 123 and suffix abc it must begin with
// sn123abc: including the colon. Once the opening is answered or the session closed, every address
// is refused.
bool SocialSession::handleOpenURL(std::string const& url)
{
    std::string const scheme = "sn" + mAppID + mURLSchemeSuffix + ":";
    return mAwaitsLoginPage && url.compare(0, scheme.size(), scheme) == 0;
}

// ---------------------------------------------------------------- requests and dialogs

SocialReply SocialReply::success(SocialValue const& value)
{
    SocialReply reply;
    reply.succeeded = true;
    reply.value = value;
    return reply;
}

SocialReply SocialReply::failure(SocialError const& error)
{
    SocialReply reply;
    reply.succeeded = false;
    reply.error = error;
    return reply;
}

// Returns at once with an id for cancelRequest. The token is checked at the pump, not at sending,
// so one revoked meanwhile gets the authentication error. A request with an empty token skips that
// check; with no responder set, the reply is a Retry error.
int SocialNetwork::sendRequest(SocialRequest const& request, RequestHandler handler)
{
    NetworkState& s = network();
    int const requestID = s.nextRequestID++;
    s.sentRequests.push_back(request);
    enqueue(
        [request, handler, requestID]() {
            SocialReply reply;
            if (!request.accessToken.empty() && !tokenIsHonoured(request.accessToken)) {
                reply = SocialReply::failure(authenticationError());
            } else if (network().responder) {
                // The copy keeps the function alive while it runs, even if it calls setResponder
                // or resetForTests itself.
                Responder const responder = network().responder;
                reply = responder(request);
            } else {
                reply = SocialReply::failure(makeError(-1009, SocialError::Retry, "The network cannot be reached"));
            }
            if (handler) {
                handler(requestID, reply);
            }
        },
        requestID);
    return requestID;
}

void SocialNetwork::cancelRequest(int requestID)
{
    // Dialog and session answers carry 0, so without this test a cancel of 0 would erase all of
    // them.
    if (requestID == 0) {
        return;
    }
    auto& queue = network().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [requestID](QueuedAnswer const& answer) { return answer.requestID == requestID; }),
                queue.end());
}

void SocialNetwork::showDialog(std::string const& name, std::map<std::string, std::string> const& parameters,
                               DialogHandler handler)
{
    network().shownDialogs.push_back(ShownDialog{name, parameters});
    enqueue([handler]() {
        if (handler) {
            handler(network().dialogResult);
        }
    });
}

bool SocialNetwork::systemAccountAvailable()
{
    return network().systemAccountAvailable;
}

// Runs until the queue is empty, including answers that handlers add on the way.
std::size_t SocialNetwork::pump()
{
    std::size_t count = 0;
    while (!network().queue.empty()) {
        // Moved out and popped before it runs, because a handler may enqueue, cancel or reset, and
        // each of these changes the deque.
        std::function<void()> const run = std::move(network().queue.front().run);
        network().queue.pop_front();
        run();
        ++count;
    }
    return count;
}

int64_t SocialNetwork::now()
{
    NetworkState const& s = network();
    return s.clockSet ? s.clock : static_cast<int64_t>(std::time(nullptr));
}

void SocialNetwork::setNow(int64_t secondsSince1970)
{
    network().clockSet = true;
    network().clock = secondsSince1970;
}

void SocialNetwork::setSystemAccountAvailable(bool available)
{
    network().systemAccountAvailable = available;
}

void SocialNetwork::setLoginOutcome(Outcome outcome)
{
    network().loginOutcome = outcome;
}

void SocialNetwork::setPermissionsOutcome(Outcome outcome)
{
    network().permissionsOutcome = outcome;
}

void SocialNetwork::setTokenLifetime(int64_t seconds)
{
    network().tokenLifetime = seconds;
}

void SocialNetwork::revokeAllTokens()
{
    network().server.clear();
}

// Registers the token on both sides, so create finds it and open is honoured if the date lies
// ahead. Revoking afterwards leaves a cached token that open refuses.
void SocialNetwork::setCachedToken(std::string const& accessToken, int64_t expirationDate,
                                   std::vector<std::string> const& permissions)
{
    NetworkState& s = network();
    s.cache.accessToken = accessToken;
    s.cache.expirationDate = expirationDate;
    ServerToken& record = s.server[accessToken];
    record.permissions = permissions;
    record.expirationDate = expirationDate;
}

// Expiry at exactly now() already counts as expired. The empty test matters because setCachedToken
// can leave a record under an empty key.
bool SocialNetwork::tokenIsHonoured(std::string const& accessToken)
{
    auto const it = network().server.find(accessToken);
    return !accessToken.empty() && it != network().server.end() && it->second.expirationDate > now();
}

void SocialNetwork::setResponder(Responder responder)
{
    network().responder = std::move(responder);
}

void SocialNetwork::setDialogResult(DialogResult result)
{
    network().dialogResult = result;
}

std::vector<SocialRequest> const& SocialNetwork::sentRequests()
{
    return network().sentRequests;
}

std::vector<SocialNetwork::ShownDialog> const& SocialNetwork::shownDialogs()
{
    return network().shownDialogs;
}

// Replacing the whole state also drops queued answers without calling their handlers, lets go of
// the active session and returns to the real clock.
void SocialNetwork::resetForTests()
{
    network() = NetworkState();
}

}  // namespace Platform
