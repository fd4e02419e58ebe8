/*
 * Signs calls to a backend, sends them as multipart POSTs, reads their property-list replies, and
 * sends small probe requests while slow transfers run. A connection signs a method name with its
 * parameters and wraps them in a JXOBackendResponse, which fetches on the caller's thread when its
 * reply is first read, or through a JXOHTTPRequest on a worker queue when given an action. Workers
 * only post events to the main thread, where events of a transfer that is no longer current are
 * dropped. Calls and requests in flight hold a reference to themselves until they end or are
 * cancelled. Each call's transfer is also counted by JXODownloadHelper, whose timer and probes
 * follow that count.
 */
#include "services/BackendConnection.h"

#include "services/BackendEncoding.h"
#include "services/BackendReply.h"
#include "services/BackendSettings.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/OperationQueue.h"
#include "services/Reachability.h"

#include "Ostra/Utilities/Logger.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

char const* const kJXOBackendConnectionFailureNotification = "BackendConnectionFailureNotification";

namespace {

char const* const kTag = "JXOBackendConnection";

std::mutex gSharedMutex;
// Weak, so the shared connection lives only as long as its callers or their calls hold it;
// afterwards sharedBackendConnection() gives null.
std::weak_ptr<JXOBackendConnection> gSharedConnection;
JXOBackendConnection const* gSharedConnectionRaw = nullptr;

std::mutex gClockMutex;
std::function<double()> gClock;

// Guards the count and the handler together, so the step from 0 to 1 or back to 0 picks the
// handler that was set at that moment.
std::mutex gOutstandingMutex;
int gOutstandingCalls = 0;
std::function<void(bool)> gActivityHandler;

// The transfers run here. The program shuts the queue down on its way out
// (OperationQueue::shutdownAll); should it not, the queue's destructor cancels
// the transfers and joins the workers. A transfer runs on libcurl and OpenSSL,
// whose own clean-up runs at exit too: they are set up before the queue is
// made, so that the queue goes first.
Services::OperationQueue& transferQueue()
{
    static Services::OperationQueue& queue = []() -> Services::OperationQueue& {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        static Services::OperationQueue made("backend", 4);
        return made;
    }();
    return queue;
}

// True posts straight away and is for code already on the main thread; false hands the
// notification over to it, as _fetch may run on whichever thread asked for the reply.
void postFailureNotification(bool onMainThread)
{
    Services::Notification notification;
    notification.name = kJXOBackendConnectionFailureNotification;
    if (onMainThread) {
        Services::NotificationCenter::post(notification);
    } else {
        Services::NotificationCenter::postOnMainThread(notification);
    }
}

// The reply as kept by a call: a parsed property list, or an empty dictionary.
Services::PlistValue parseReply(std::string const& data)
{
    // An unreadable reply becomes an empty dictionary, so the accessors find no "status" in it and
    // statusCode() gives 0.
    Services::PlistValue reply;
    if (!Services::parseBackendReply(data.data(), data.size(), reply)) {
        return Services::PlistValue::dictionary();
    }
    return reply;
}

}  // namespace

// Marks the bytes as binary: they travel in the multipart body but are left out of the signature
// text.
JXOParamValue JXOParamValue::data(std::string const& bytes)
{
    JXOParamValue value(bytes);
    value.binary = true;
    return value;
}

// -- JXOBackendConnection

std::shared_ptr<JXOBackendConnection> JXOBackendConnection::initWithURL(std::string const& url,
                                                                        std::string const& appKey,
                                                                        std::string const& appSecret)
{
    // The newest connection replaces the shared one. The caller must keep the returned pointer,
    // since the shared reference does not keep the connection alive.
    std::shared_ptr<JXOBackendConnection> connection(new JXOBackendConnection());
    connection->mApiURL = url;
    connection->mAppKey = appKey;
    connection->mAppSecret = appSecret;
    connection->mInstallIdentifier = JXODevice::installIdentifier();
    JXOBackendSettings const& settings = JXOBackendSettings::shared();
    // An identifier that is not configured stays unset, and _callRemoteMethod then leaves its
    // parameter out instead of sending an empty one.
    if (!settings.vendorIdentifier.empty()) {
        connection->mVendorID = DataChangeHelper::JXOChange(settings.vendorIdentifier);
    }
    if (!settings.advertisingIdentifier.empty()) {
        connection->mAdvertisingID = DataChangeHelper::JXOChange(settings.advertisingIdentifier);
    }
    connection->mSessionID = makeUUID();
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gSharedConnection = connection;
    gSharedConnectionRaw = connection.get();
    return connection;
}

JXOBackendConnection::~JXOBackendConnection()
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gSharedConnection.reset();
    gSharedConnectionRaw = nullptr;
}

std::shared_ptr<JXOBackendConnection> JXOBackendConnection::sharedBackendConnection()
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    return gSharedConnection.lock();
}

// Gives 16 random bytes as an upper-case version 4 UUID.
std::string JXOBackendConnection::makeUUID()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Unique enough for a session label when the generator is unavailable.
        uint64_t const seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // The eight seed bytes are used twice; mixing in the position keeps the two halves from
        // being equal.
        for (int i = 0; i < 16; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> ((i % 8) * 8)) ^ static_cast<unsigned char>(i * 37);
        }
    }
    // Sets the version and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, and 0xFF in
    // byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 dashes and the closing zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

double JXOBackendConnection::now()
{
    // The clock is copied under the lock and called outside it, so a replacement clock may take
    // its time or even set another clock without blocking on this mutex.
    std::function<double()> clock;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        clock = gClock;
    }
    if (clock) {
        return clock();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An empty function brings the system clock back. The replacement also drives the download
// helper's timer, not only the timestamps of calls.
void JXOBackendConnection::setClockForTests(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

std::string JXOBackendConnection::unixTimestamp()
{
    char text[32];
    // Rounds to the nearest whole second: 1700000000.6 gives "1700000001".
    std::snprintf(text, sizeof text, "%.0f", now());
    return text;
}

// Builds the parameter part of the signed text: "name=value" pairs in key order, joined by '&',
// each value escaped once on its own and the whole escaped again. With a = "1" and b = "red car"
// the pairs are a=1 and b= followed by the escaped form of "red+car". Order, the '+' and both
// escapes enter the signature, so changing one of them changes the signature of calls that use it.
std::string JXOBackendConnection::_signatureParameterText(JXOParams const& parameters)
{
    // std::map already holds the keys in plain byte order.
    std::string joined;
    for (auto const& entry : parameters) {
        if (entry.second.binary) {
            continue;
        }
        std::string value = entry.second.value;
        for (char& c : value) {
            if (c == ' ') {
                c = '+';
            }
        }
        if (!joined.empty()) {
            joined += '&';
        }
        joined += entry.first + "=" + Services::encodedURLParameterString(value);
    }
    return Services::encodedURLString(joined);
}

std::string JXOBackendConnection::_signBase(std::string const& secret, std::string const& base)
{
    // The HMAC key is the secret followed by '&', so the secret "abc" signs with "abc&". The
    // digest is then put into base64 and escaped for use as a parameter value.
    std::string const digest = Services::hmacSHA1(secret + "&", base);
    return Services::encodedURLParameterString(Services::base64Encoding(digest));
}

std::string JXOBackendConnection::signatureFor(std::string const& url, std::string const& secret,
                                              JXOParams const& parameters, std::string const& httpMethod)
{
    // The signed text is the HTTP method, the escaped address and the parameter text, joined by
    // '&'. A call therefore has to be sent to the same address and by the same method it was
    // signed with.
    std::string const base =
        httpMethod + "&" + Services::encodedURLString(url) + "&" + _signatureParameterText(parameters);
    return _signBase(secret, base);
}

std::string JXOBackendConnection::_signatureFromArguments(JXOParams const& parameters,
                                                          std::string const& httpMethod) const
{
    return signatureFor(mApiURL, mAppSecret, parameters, httpMethod);
}

// Signs the parameter text alone, without method or address, so the result differs from that of
// _signatureFromArguments for the same parameters.
std::string JXOBackendConnection::_analyticsSignatureFromArguments(JXOParams const& parameters) const
{
    return _signBase(mAppSecret, _signatureParameterText(parameters));
}

// Adds the connection's own fields to the caller's, signs them and returns a call that has not
// been sent yet: reading its reply or giving it an action sends it. The connection's fields are
// written after the copy, so they replace a caller's parameter of the same name.
std::shared_ptr<JXOBackendResponse> JXOBackendConnection::_callRemoteMethod(std::string const& method,
                                                                            JXOParams const& parameters)
{
    JXOParams signedParameters = parameters;
    signedParameters["method"] = method;
    signedParameters["format"] = "plist";
    signedParameters["api_key"] = mAppKey;
    signedParameters["m_token"] = mInstallIdentifier;
    signedParameters["timestamp"] = unixTimestamp();
    if (mVendorID) {
        signedParameters["ios_vendor_id"] = *mVendorID;
    }
    if (mAdvertisingID) {
        signedParameters["ios_advertising_id"] = *mAdvertisingID;
    }
    if (!mClientIdentifier.empty()) {
        signedParameters["client_id"] = mClientIdentifier;
    }
    // Must come last: the signature covers the parameters present at this point, and one added or
    // changed later would no longer match it. The signature itself is not part of the signed text.
    signedParameters["api_sig"] = _signatureFromArguments(signedParameters, "POST");
    return JXOBackendResponse::initWithConnection(shared_from_this(), signedParameters);
}

// Takes over the login details a reply carries. A field that is missing, empty or not a string
// leaves the earlier value alone, so an ordinary reply without these keys does not wipe the known
// user.
void JXOBackendConnection::_processStandardResponseFields(Services::PlistValue const* reply)
{
    if (!reply || reply->type() != Services::PlistValue::Dictionary) {
        return;
    }
    struct Field {
        char const* key;
        std::string* target;
    } const fields[] = {
        {"authenticated", &mAuthenticatedUsername},
        {"authenticated_id", &mAuthenticatedID},
        {"authenticated_email", &mAuthenticatedEmailAddress},
        {"authenticated_avatar", &mAuthenticatedAvatar},
    };
    for (Field const& field : fields) {
        Services::PlistValue const* value = reply->valueForKey(field.key);
        if (value && value->type() == Services::PlistValue::String && !value->asString().empty()) {
            *field.target = value->asString();
        }
    }
}

std::optional<std::string> JXOBackendConnection::authenticatedAvatarURL() const
{
    if (mAuthenticatedAvatar.empty()) {
        return std::nullopt;
    }
    return mAuthenticatedAvatar;
}

// Returns the unsent call. The user's details reach the connection only when response() reads the
// reply, which also happens on its own before an action given to returnTarget runs.
std::shared_ptr<JXOBackendResponse> JXOBackendConnection::loginUsername(std::string const& username,
                                                                        std::string const& password)
{
    return _callRemoteMethod("fennick.auth.login", {{"username", username}, {"password", password}});
}

std::shared_ptr<JXOBackendResponse> JXOBackendConnection::logout()
{
    mAuthenticatedUsername.clear();
    mAuthenticatedID.clear();
    return _callRemoteMethod("fennick.auth.logout", JXOParams());
}

std::shared_ptr<JXOBackendResponse> JXOBackendConnection::createUsername(std::string const& username,
                                                                         std::string const& password,
                                                                         std::string const& email,
                                                                         std::string const& avatar)
{
    return _callRemoteMethod("fennick.auth.create",
                             {{"username", username}, {"password", password}, {"email", email}, {"avatar", avatar}});
}

// Asks for page 0 with 20 comments a page. Numbers are passed as text, because parameters hold
// only text or bytes.
std::shared_ptr<JXOBackendResponse> JXOBackendConnection::getCommentsForApp(std::string const& app,
                                                                            std::string const& entityId, int type)
{
    return _callRemoteMethod("fennick_comments_get", {{"app", app},
                                                      {"type", std::to_string(type)},
                                                      {"entity_id", entityId},
                                                      {"page", "0"},
                                                      {"per_page", "20"}});
}

std::shared_ptr<JXOBackendResponse> JXOBackendConnection::addComment(std::string const& comment,
                                                                     std::string const& entityId,
                                                                     std::string const& app, int type)
{
    return _callRemoteMethod("fennick_comments_add",
                             {{"comment", comment}, {"app", app}, {"entity_id", entityId}, {"type", std::to_string(type)}});
}

// -- JXOBackendResponse

namespace {

// Keeps the key order of the parameters and carries each one's binary mark into its multipart
// field.
std::vector<Services::MultipartField> multipartFields(JXOParams const& parameters)
{
    std::vector<Services::MultipartField> fields;
    for (auto const& entry : parameters) {
        fields.push_back(Services::MultipartField{entry.first, entry.second.value, entry.second.binary});
    }
    return fields;
}

}  // namespace

// Encodes with a boundary of the caller's choice, whereas initWithConnection derives one from the
// fields.
std::string JXOBackendResponse::multipartBody(JXOParams const& parameters, std::string const& boundary)
{
    return Services::multipartFormData(multipartFields(parameters), boundary);
}

std::shared_ptr<JXOBackendResponse> JXOBackendResponse::initWithConnection(
    std::shared_ptr<JXOBackendConnection> const& connection, JXOParams const& parameters)
{
    // The body is built here, once, so later sends of this call repeat the same timestamp and
    // signature. The call shares ownership of its connection and so keeps it alive; without a
    // connection the address is empty.
    std::shared_ptr<JXOBackendResponse> call(new JXOBackendResponse());
    call->mConnection = connection;
    call->mParams = parameters;
    JXOBackendSettings const& settings = JXOBackendSettings::shared();
    call->mRequest.url = connection ? connection->URL() : std::string();
    call->mRequest.method = "POST";
    std::vector<Services::MultipartField> const fields = multipartFields(parameters);
    // The boundary is worked out from the fields before the body is written, and the header below
    // must name this very boundary for the body to be split correctly.
    std::string const boundary = Services::multipartBoundaryFor(fields);
    call->mRequest.body = Services::multipartFormData(fields, boundary);
    call->mRequest.headers = {
        {"Content-Type", "multipart/form-data; boundary=" + boundary},
        {"Cache-Control", "no-cache"},
    };
    call->mRequest.idleTimeoutSeconds = settings.timeoutSeconds;
    call->mRequest.maxBytes = settings.maxReplyBytes;
    // Signed calls carry the device's tokens: https only, plain http only to
    // this machine (a development server), by the downloads' own rule.
    call->mRequest.secureOnly = true;
    return call;
}

JXOBackendResponse::~JXOBackendResponse()
{
    if (mHttpRequest) {
        mHttpRequest->cancelRequest();
    }
}

bool JXOBackendResponse::loading() const { return mHttpRequest && mHttpRequest->loading(); }

void JXOBackendResponse::_takeReply(long httpStatus, std::string const& data)
{
    mLastHTTPStatus = httpStatus;
    // Whatever arrived is read, whatever the transfer's fate: only the
    // backend's own status code says success.
    mResponse = parseReply(data);
    // Set for failed transfers as well: their reply reads as an empty dictionary, and response()
    // does not fetch again.
    mAnswered = true;
}

// Runs the transfer on the calling thread and returns when it has ended. The status stays as the
// caller set it when no response head arrives. These fetches count in the download helper but not
// in outstandingCalls(), and the activity handler hears nothing of them.
void JXOBackendResponse::_fetch(bool& completed, long& status, std::string& data) const
{
    JXODownloadHelper::sharedDownloadHelper().incrementDownloadCount();
    uint64_t const cap = mRequest.maxBytes;
    bool tooLarge = false;
    Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(
        mRequest, [&status](Services::HttpResponse const& response) { status = response.statusCode; },
        [&data, &tooLarge, cap](char const* bytes, std::size_t length) {
            // A chunk that would pass the limit is refused whole: with a limit of 100 and 90 bytes
            // held, 10 more are taken and 20 more are not.
            if (data.size() + length > cap) {
                tooLarge = true;
                return false;
            }
            data.append(bytes, length);
            return true;
        });
    if (tooLarge) {
        data.clear();  // never read, not even in part
    }
    JXODownloadHelper::sharedDownloadHelper().decrementDownloadCount();
    completed = result.outcome == Services::HttpTransfer::Completed;
    // Covers replies dropped for their size too, since their data is empty by now.
    if (!completed || status >= 400 || data.empty()) {
        postFailureNotification(false);
    }
}

// Sends the request anew each time and keeps nothing: response() and the login details of the
// connection do not change.
Services::PlistValue JXOBackendResponse::fetchResponseSyncronously()
{
    bool completed = false;
    long status = 0;
    std::string data;
    _fetch(completed, status, data);
    return parseReply(data);
}

// Gives the reply's dictionary, fetching it first when the call has neither an answer nor a
// transfer under way, so the first use may block. Null means that the reply is still on its way or
// is not a dictionary; a failed fetch gives an empty dictionary instead. The pointer refers to the
// reply held by this call.
Services::PlistValue const* JXOBackendResponse::response()
{
    if (!mAnswered && !loading()) {
        bool completed = false;
        long status = 0;
        std::string data;
        _fetch(completed, status, data);
        _takeReply(status, data);
    }
    if (!mAnswered) {
        return nullptr;
    }
    Services::PlistValue const* reply = mResponse.type() == Services::PlistValue::Dictionary ? &mResponse : nullptr;
    // Done at each reading, not only the first, so reading an older call again puts its login
    // details back into the connection.
    if (mConnection) {
        mConnection->_processStandardResponseFields(reply);
    }
    return reply;
}

// Reads "code" inside the reply's "status" dictionary; 0 stands for a missing reply, status or
// code. Like the other accessors it goes through response() and may block.
int64_t JXOBackendResponse::statusCode()
{
    Services::PlistValue const* reply = response();
    Services::PlistValue const* status = reply ? reply->valueForKey("status") : nullptr;
    if (!status || status->type() != Services::PlistValue::Dictionary) {
        return 0;
    }
    Services::PlistValue const* code = status->valueForKey("code");
    if (!code) {
        return 0;
    }
    if (code->type() == Services::PlistValue::String) {
        // Text codes read as their leading integer, as a text's integer value does.
        return std::strtoll(code->asString().c_str(), nullptr, 10);
    }
    return code->asInteger();
}

// Success is exactly 1 in the reply itself; the HTTP status plays no part.
bool JXOBackendResponse::ok()
{
    return statusCode() == 1;
}

std::string JXOBackendResponse::statusText()
{
    Services::PlistValue const* reply = response();
    Services::PlistValue const* status = reply ? reply->valueForKey("status") : nullptr;
    Services::PlistValue const* reason = status ? status->valueForKey("reason") : nullptr;
    return reason ? reason->asString() : std::string();
}

// An empty string counts as no content and gives null, just as a missing "content" does.
Services::PlistValue const* JXOBackendResponse::content()
{
    Services::PlistValue const* reply = response();
    Services::PlistValue const* value = reply ? reply->valueForKey("content") : nullptr;
    if (value && value->type() == Services::PlistValue::String && value->asString().empty()) {
        return nullptr;
    }
    return value;
}

int JXOBackendResponse::outstandingCalls()
{
    std::lock_guard<std::mutex> lock(gOutstandingMutex);
    return gOutstandingCalls;
}

// The handler hears true when the first call starts and false when the last one settles, not once
// per call. Setting it reports nothing by itself.
void JXOBackendResponse::setNetworkActivityIndicatorHandler(std::function<void(bool)> handler)
{
    std::lock_guard<std::mutex> lock(gOutstandingMutex);
    gActivityHandler = std::move(handler);
}

void JXOBackendResponse::returnTarget(Action action) { _send(std::move(action), std::nullopt); }

void JXOBackendResponse::returnTarget(Action action, std::any userData)
{
    _send(std::move(action), std::optional<std::any>(std::move(userData)));
}

void JXOBackendResponse::ignoreReturn()
{
    // The action is empty but present, so the call runs the normal path and the connection still
    // picks up login details from the reply.
    _send([](std::shared_ptr<JXOBackendResponse> const&, std::any const*) {}, std::nullopt);
}

// Starts the call on the worker queue and returns at once. The count, the activity handler and the
// download helper are raised here and lowered by _settleInFlight, which must run once for each
// send.
void JXOBackendResponse::_send(Action action, std::optional<std::any> userData)
{
    if (loading()) {
        // Sending the same body twice at once would only post a duplicate.
        return;
    }
    mAction = std::move(action);
    mUserData = std::move(userData);
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(gOutstandingMutex);
        if (++gOutstandingCalls == 1) {
            handler = gActivityHandler;
        }
    }
    // Called after the lock is released, so the handler may itself ask for outstandingCalls()
    // without a deadlock.
    if (handler) {
        handler(true);
    }
    // Keeps the call alive when the caller drops its pointer right after sending; _transferEnded
    // or cancel() lets go.
    mSelfHold = shared_from_this();
    JXODownloadHelper::sharedDownloadHelper().incrementDownloadCount();
    mHttpRequest = JXOHTTPRequest::dataWithRequest(mRequest);
    // The request stores this function and the call owns the request, so a strong pointer here
    // would make a cycle that keeps both alive.
    std::weak_ptr<JXOBackendResponse> weak = shared_from_this();
    JXOHTTPRequest::Action const ended = [weak](JXOHTTPRequest& transfer) {
        if (std::shared_ptr<JXOBackendResponse> call = weak.lock()) {
            call->_transferEnded(transfer);
        }
    };
    // The same function serves success and failure, because _takeReply reads whatever arrived in
    // both cases.
    mHttpRequest->setTarget(ended, ended);
    mHttpRequest->startRequest();
}

void JXOBackendResponse::_settleInFlight()
{
    JXODownloadHelper::sharedDownloadHelper().decrementDownloadCount();
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(gOutstandingMutex);
        // The check for a positive count keeps it from going below 0; only the step from 1 to 0
        // picks up the handler.
        if (gOutstandingCalls > 0 && --gOutstandingCalls == 0) {
            handler = gActivityHandler;
        }
    }
    if (handler) {
        handler(false);
    }
}

void JXOBackendResponse::_transferEnded(JXOHTTPRequest& transfer)
{
    _takeReply(transfer.lastResponseCode(), transfer.data());
    _settleInFlight();
    // Keep ourselves alive through the action, then let go.
    std::shared_ptr<JXOBackendResponse> self = std::move(mSelfHold);
    // Passes the login details to the connection before the action runs, so the action already
    // sees the new user there.
    response();
    // Action and user data are moved out first, so what they hold is freed when this method ends
    // rather than with the call. A moved-from optional still counts as filled, hence the reset.
    Action action = std::move(mAction);
    std::optional<std::any> userData = std::move(mUserData);
    mAction = nullptr;
    mUserData.reset();
    if (!mDontReturn && action) {
        // The user data pointer is null when returnTarget was given none, and it is valid only
        // while the action runs.
        action(self, userData ? &*userData : nullptr);
    }
}

// Drops the action without running it. Cancelling the request makes its queued events stale, so
// _transferEnded will not come and the counters have to be settled here.
void JXOBackendResponse::cancel()
{
    mDontReturn = true;
    if (loading()) {
        mHttpRequest->cancelRequest();
        _settleInFlight();
        mAction = nullptr;
        mUserData.reset();
        // Must stay last: this may release the final reference and destroy the call.
        mSelfHold.reset();
    }
}

// -- JXOHTTPRequest

struct JXOHTTPRequest::Transfer {
    std::atomic<bool> cancelled{false};
};

// Runs one transfer on a worker and reports its events to the main thread.
class JXOHTTPTransferOperation : public Services::Operation {
public:
    JXOHTTPTransferOperation(std::shared_ptr<JXOHTTPRequest> const& owner,
                             std::shared_ptr<JXOHTTPRequest::Transfer> const& transfer,
                             Services::HttpTransfer::Request const& request)
        : mOwner(owner), mTransfer(transfer), mRequest(request)
    {
        // The request keeps a bare pointer to the flag; this operation's share in the transfer
        // keeps the flag alive for as long as the request uses it.
        mRequest.cancelled = &mTransfer->cancelled;
    }

    // A queue that cancels its work (at its shutdown) stops the transfer too,
    // not only the operations still waiting.
    void cancel() override
    {
        mTransfer->cancelled.store(true);
        Services::Operation::cancel();
    }

protected:
    // Runs on a worker and leaves the owner's fields alone: it gathers the body locally and posts
    // each event with its own references to owner and transfer, so both outlive the posted work.
    void main() override
    {
        std::shared_ptr<JXOHTTPRequest> owner = mOwner;
        std::shared_ptr<JXOHTTPRequest::Transfer> transfer = mTransfer;
        std::string data;
        int64_t expected = -1;
        // Starts below 0 so that a first chunk of under one percent is still reported.
        int64_t lastPercent = -1;
        uint64_t const cap = mRequest.maxBytes;
        bool tooLarge = false;
        Services::HttpTransfer::Result const result = Services::HttpTransfer::perform(
            mRequest,
            [&](Services::HttpResponse const& response) {
                expected = response.expectedContentLength;
                long const status = response.statusCode;
                Services::MainThreadQueue::post(
                    [owner, transfer, status, expected]() { owner->_didReceiveResponse(transfer, status, expected); });
            },
            [&](char const* bytes, std::size_t length) {
                if (data.size() + length > cap) {
                    tooLarge = true;
                    return false;
                }
                data.append(bytes, length);
                int64_t const received = static_cast<int64_t>(data.size());
                // Posts only when the whole percentage changes, to spare the main thread: of 1000
                // bytes, 4 give 0 and 9 give 0 again, so the second is not posted. Without a known
                // length no progress is posted.
                if (expected > 0) {
                    int64_t const percent = received * 100 / expected;
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        Services::MainThreadQueue::post(
                            [owner, transfer, received]() { owner->_didReceiveLength(transfer, received); });
                    }
                }
                return true;
            });
        if (tooLarge) {
            data.clear();  // never read, not even in part
        }
        bool const completed = result.outcome == Services::HttpTransfer::Completed;
        std::string const error = completed ? std::string() : result.errorText;
        // The body is moved behind a shared pointer, so the posted function passes it on without
        // copying it and _didEnd can swap it out.
        auto shared = std::make_shared<std::string>(std::move(data));
        Services::MainThreadQueue::post(
            [owner, transfer, completed, error, shared]() { owner->_didEnd(transfer, completed, error, *shared); });
    }

private:
    std::shared_ptr<JXOHTTPRequest> mOwner;
    std::shared_ptr<JXOHTTPRequest::Transfer> mTransfer;
    Services::HttpTransfer::Request mRequest;
};

std::shared_ptr<JXOHTTPRequest> JXOHTTPRequest::dataWithURL(std::string const& url)
{
    std::shared_ptr<JXOHTTPRequest> request(new JXOHTTPRequest());
    request->mURL = url;
    return request;
}

// Uses the given request as it stands, limits and https rule included; dataWithURL instead has
// request() fill these in from the settings.
std::shared_ptr<JXOHTTPRequest> JXOHTTPRequest::dataWithRequest(Services::HttpTransfer::Request const& given)
{
    std::shared_ptr<JXOHTTPRequest> request(new JXOHTTPRequest());
    request->mGivenRequest = given;
    request->mURL = given.url;
    return request;
}

// Only raises the flag; the worker sees it through its own share in the transfer.
JXOHTTPRequest::~JXOHTTPRequest()
{
    if (mTransfer) {
        mTransfer->cancelled.store(true);
    }
}

Services::HttpTransfer::Request JXOHTTPRequest::request() const
{
    if (mGivenRequest) {
        return *mGivenRequest;
    }
    Services::HttpTransfer::Request request;
    request.url = mURL;
    request.idleTimeoutSeconds = JXOBackendSettings::shared().timeoutSeconds;
    request.maxBytes = JXOBackendSettings::shared().maxReplyBytes;
    request.secureOnly = true;
    return request;
}

// The two go together: on failure the error action runs only when a done action is set as well.
void JXOHTTPRequest::setTarget(Action done, Action error)
{
    mDone = std::move(done);
    mError = std::move(error);
}

// Does nothing while a transfer is under way. Otherwise the results of an earlier run are cleared,
// so the same object can be started again after it has ended.
void JXOHTTPRequest::startRequest()
{
    if (mTransfer) {
        return;
    }
    mData.clear();
    mCompleted = false;
    mErrorText.clear();
    mLastResponseCode = 0;
    mExpectedContentLength = -1;
    mReceivedContentLength = 0;
    mCompleteProgress = 0;
    mSentProgressOnce = false;
    mTransfer = std::make_shared<Transfer>();
    // Holds the request until _releaseConnection, so a caller need not keep it while the transfer
    // runs.
    mSelfHold = shared_from_this();
    transferQueue().addOperation(std::make_shared<JXOHTTPTransferOperation>(shared_from_this(), mTransfer, request()));
}

void JXOHTTPRequest::_releaseConnection()
{
    if (mTransfer) {
        // Raises the flag for the worker and forgets the transfer, which makes events still queued
        // for it stale.
        mTransfer->cancelled.store(true);
        mTransfer.reset();
    }
    // May destroy this object: nothing may follow in the callers.
    std::shared_ptr<JXOHTTPRequest> self = std::move(mSelfHold);
}

// Ends the transfer without a callback: neither the actions nor the delegate are told.
void JXOHTTPRequest::cancelRequest() { _releaseConnection(); }

void JXOHTTPRequest::_didReceiveResponse(std::shared_ptr<Transfer> const& transfer, long status, int64_t expected)
{
    if (transfer != mTransfer) {
        return;
    }
    // An error status posts the notification but does not stop the transfer, as the body may still
    // hold a readable reply.
    if (status >= 400) {
        postFailureNotification(true);
    }
    mLastResponseCode = status;
    mData.clear();
    mExpectedContentLength = expected;
    // Reports the starting 0 percent to the delegate when the length is known.
    _didReceiveLength(transfer, 0);
}

void JXOHTTPRequest::_didReceiveLength(std::shared_ptr<Transfer> const& transfer, int64_t received)
{
    if (transfer != mTransfer) {
        return;
    }
    mReceivedContentLength = received;
    // The division below relies on this check to turn away replies without a usable length.
    if (!determinateLength()) {
        return;
    }
    unsigned const percent = static_cast<unsigned>(received * 100 / mExpectedContentLength);
    // The field starts at 0, so the second condition is what lets the first 0 percent through.
    // Percentages are cut, not rounded: 999 of 1000 bytes gives 99.
    if (percent != mCompleteProgress || !mSentProgressOnce) {
        mCompleteProgress = percent;
        mSentProgressOnce = true;
        if (mDelegate) {
            mDelegate->httpRequestChangedCompleteProgress(*this, percent);
        }
    }
}

void JXOHTTPRequest::_didEnd(std::shared_ptr<Transfer> const& transfer, bool completed, std::string const& error,
                             std::string& data)
{
    if (transfer != mTransfer) {
        return;
    }
    // A callback may cancel this request and so drop the reference it holds to itself; this one
    // keeps the object valid until the method ends.
    std::shared_ptr<JXOHTTPRequest> self = shared_from_this();
    mData.swap(data);
    mReceivedContentLength = static_cast<int64_t>(mData.size());
    mCompleted = completed;
    mErrorText = error;
    // Only the transfer's own outcome counts here. The notification for a status of 400 or above
    // was posted when the response head came in.
    if (!completed) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Backend transfer failed: %s\n", error.c_str());
        postFailureNotification(true);
        if (mDone && mError) {
            mError(*this);
        }
        if (mDelegate) {
            mDelegate->httpRequestDidFailWithError(*this, error);
        }
    } else {
        if (mDone) {
            mDone(*this);
        }
        if (mDelegate) {
            mDelegate->httpRequestDidFinishLoading(*this);
        }
    }
    _releaseConnection();
}

// -- JXODownloadHelper

namespace {

std::atomic<int> gProbesInFlight{0};
// A due time no clock reaches; it means that no check is planned and also ends the timer loop.
double const kAtRest = std::numeric_limits<double>::infinity();

}  // namespace

// One background prober. The thread holds a share of it while running, and the helper's list holds
// another until _stop has joined the thread.
struct JXODownloadHelper::Probe {
    std::string url;
    long timeoutSeconds = 60;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};

JXODownloadHelper& JXODownloadHelper::sharedDownloadHelper()
{
    // Made once and not deleted, so the timer, the probes and posted functions can keep using its
    // address even while the program exits.
    static JXODownloadHelper* helper = []() {
        JXODownloadHelper* made = new JXODownloadHelper();
        made->mFireDate = kAtRest;
        return made;
    }();
    return *helper;
}

void JXODownloadHelper::incrementDownloadCount()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    // Whether to probe is decided by the first transfer of a group and holds until the count has
    // been back at 0. A suspension or a change of network in between does not change this
    // decision.
    if (mDownloadCount++ == 0) {
        JXOBackendSettings const& settings = JXOBackendSettings::shared();
        mEnabled = settings.downloadHelperProbes && settings.networkAllowed && mSuspendCount.load() == 0 &&
                   JXOReachability::sharedReachability()->internetConnectionStatus() == 2;
    }
    if (mEnabled) {
        _postArm();
    }
}

void JXODownloadHelper::decrementDownloadCount()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    if (mDownloadCount > 0) {
        --mDownloadCount;
    }
    if (mDownloadCount == 0 && mEnabled) {
        // Posted rather than called, since _stop takes the lock held here and then waits for
        // threads. It checks the count again in case a new transfer starts first.
        Services::MainThreadQueue::post([this]() { _stop(); });
    }
}

// Pushes the check back, so probing starts only after kStartTrafficDelay has passed with no new
// transfer and no call to this method.
void JXODownloadHelper::downloadReceivedData()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    if (mEnabled) {
        _postArm();
    }
}

// Called with mDataLock held. _arm takes the same lock, so calling it directly from here would
// deadlock.
void JXODownloadHelper::_postArm()
{
    Services::MainThreadQueue::post([this]() { _arm(); });
}

void JXODownloadHelper::_arm()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    // Once probes run, new transfers and data change nothing; only _stop leaves this state.
    if (mHelperState == ProbeTraffic) {
        return;
    }
    // A timer thread that is already running needs no restart: it reads the new due time at its
    // next look.
    mFireDate = JXOBackendConnection::now() + kStartTrafficDelay;
    mHelperState = CheckArmed;
    if (!mTimerRunning) {
        if (mTimer.joinable()) {
            mTimer.join();  // it has let go of the lock: only its return is left
        }
        mTimerRunning = true;
        mTimer = std::thread([this]() { _timerLoop(); });
    }
    mTimerWake.notify_all();
}

// Holds the lock except while waiting, so the due time cannot change between the check and the
// clearing. It ends after posting one check, or when _stop puts the due time at rest.
void JXODownloadHelper::_timerLoop()
{
    std::unique_lock<std::mutex> lock(mDataLock);
    // The due time follows the backend's clock, which tests replace: look at
    // it often rather than sleeping until a system time.
    while (mFireDate != kAtRest) {
        if (JXOBackendConnection::now() >= mFireDate) {
            mFireDate = kAtRest;
            Services::MainThreadQueue::post([this]() { _fire(); });
            break;
        }
        mTimerWake.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Set under the lock as the last step, which lets _arm and _stop join the thread while holding
    // the lock or soon after without waiting for more work.
    mTimerRunning = false;
}

void JXODownloadHelper::_fire()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    // A due check that was posted just before the last transfer ended starts nothing.
    if (mHelperState == ProbeTraffic || mDownloadCount == 0) {
        return;
    }
    mHelperState = ProbeTraffic;
    JXOBackendSettings const& settings = JXOBackendSettings::shared();
    std::random_device seed;
    std::mt19937 random(seed());
    // Both ends are included, so the paths run from "/network/1.gif" to "/network/10.gif"; the two
    // probes may draw the same one.
    std::uniform_int_distribution<int> number(1, 10);
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<Probe> probe = std::make_shared<Probe>();
        char path[32];
        std::snprintf(path, sizeof path, "/network/%d.gif", number(random));
        probe->url = "http://" + settings.probeHost + path;
        probe->timeoutSeconds = settings.timeoutSeconds;
        // The thread gets its own share of the probe and a plain pointer to the helper, which is
        // not deleted.
        probe->thread = std::thread(&JXODownloadHelper::_probeLoop, probe, this);
        mBackgroundThreads.push_back(probe);
    }
}

void JXODownloadHelper::_probeLoop(std::shared_ptr<Probe> probe, JXODownloadHelper* helper)
{
    typedef std::chrono::steady_clock Clock;
    while (!probe->cancelled.load()) {
        Clock::time_point const start = Clock::now();
        // Looked at in each round, so suspending silences running probes from their next round on
        // and resuming lets them go on, without ending their threads.
        if (helper->mSuspendCount.load() == 0) {
            Services::HttpTransfer::Request request;
            request.url = probe->url;
            request.method = "HEAD";
            request.idleTimeoutSeconds = probe->timeoutSeconds;
            request.cancelled = &probe->cancelled;
            ++gProbesInFlight;
            // The outcome is ignored: the traffic itself is the purpose.
            Services::HttpTransfer::perform(
                request, [](Services::HttpResponse const&) {}, [](char const*, std::size_t) { return true; });
            --gProbesInFlight;
        }
        std::unique_lock<std::mutex> lock(probe->mutex);
        // The round is measured from its start, so a request that outlasts kProbeRound is followed
        // by the next at once. The condition covers a cancel that came before the wait began.
        probe->wake.wait_until(lock, start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(kProbeRound)),
                               [&probe]() { return probe->cancelled.load(); });
    }
}

// Takes the threads out under the lock and joins them outside it, so transfers can start and end
// meanwhile.
void JXODownloadHelper::_stop()
{
    std::vector<std::shared_ptr<Probe>> probes;
    std::thread timer;
    {
        std::lock_guard<std::mutex> lock(mDataLock);
        if (mDownloadCount > 0) {
            return;  // a transfer came in since the count fell to 0
        }
        mFireDate = kAtRest;
        mTimerWake.notify_all();
        probes.swap(mBackgroundThreads);
        mHelperState = Idle;
        // A timer still in its loop is left alone: it sees the due time at rest and ends, and the
        // next _arm or _stop joins it.
        if (!mTimerRunning && mTimer.joinable()) {
            timer = std::move(mTimer);
        }
    }
    for (std::shared_ptr<Probe> const& probe : probes) {
        {
            // Setting the flag under the probe's mutex keeps it from falling between the probe's
            // check and its wait, where the wake-up would be lost and the probe would sleep out
            // its round.
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->cancelled.store(true);
        }
        probe->wake.notify_all();
    }
    // A cancelled probe's transfer ends at once, so waiting here is short.
    for (std::shared_ptr<Probe> const& probe : probes) {
        // The threads must be joined before the list is dropped, because destroying a std::thread
        // that is still joinable ends the program. All flags are raised by now, so the waits
        // overlap.
        probe->thread.join();
    }
    if (timer.joinable()) {
        timer.join();
    }
}

// Suspensions are counted, so each needs its own resume(). While one is open a new group of
// transfers starts without probing.
void JXODownloadHelper::suspend()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    ++mSuspendCount;
}

void JXODownloadHelper::resume()
{
    std::lock_guard<std::mutex> lock(mDataLock);
    // A resume() without a matching suspend() is ignored, so it cannot cancel out a later
    // suspension.
    if (mSuspendCount > 0) {
        --mSuspendCount;
    }
}

int JXODownloadHelper::downloadCount() const
{
    std::lock_guard<std::mutex> lock(mDataLock);
    return mDownloadCount;
}

int JXODownloadHelper::suspendCount() const
{
    // Read without the lock: the count is atomic because the probe threads look at it too.
    return mSuspendCount.load();
}

bool JXODownloadHelper::enabled() const
{
    std::lock_guard<std::mutex> lock(mDataLock);
    return mEnabled;
}

JXODownloadHelper::State JXODownloadHelper::helperState() const
{
    std::lock_guard<std::mutex> lock(mDataLock);
    return mHelperState;
}

// Counts the probes not yet taken over by _stop, whether or not a request of theirs is running;
// probesInFlight() counts the requests.
std::size_t JXODownloadHelper::probeThreadCount() const
{
    std::lock_guard<std::mutex> lock(mDataLock);
    return mBackgroundThreads.size();
}

int JXODownloadHelper::probesInFlight()
{
    return gProbesInFlight.load();
}
