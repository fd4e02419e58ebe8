// The maker's backend protocol: a remote call is a method name plus text
// parameters, sent as a signed multipart/form-data POST to one endpoint and
// answered with a property list {"status": {"code", "reason"}, "content"}.
//
// JXOBackendConnection (one per endpoint) signs calls and keeps the standard
// reply fields; JXOBackendResponse is one call, sent asynchronously
// (returnTarget) or fetched synchronously on first use of its reply;
// JXOHTTPRequest is one transfer on the backend's worker queue;
// JXODownloadHelper counts transfers in flight.
//
// Ownership: connections and calls are shared objects (create them through
// the init... functions). A call keeps itself alive while its transfer runs and
// until its action has been called; the action's own captures are the caller's
// way of keeping a target alive.
//
// Thread: main thread, except fetchResponseSyncronously(), which blocks the
// calling thread. Asynchronous replies arrive through MainThreadQueue::pump().
//
// Calls go over https only; plain http only to this machine (127.0.0.1, ::1,
// localhost: a development server), as HttpTransfer::isSecureURL decides for
// the downloads too. Any other address fails the call without a connection.
//
// The multipart body has a boundary of its own per call, drawn from the
// system's random source and found in no value; names are sent with CR, LF
// and double quotes percent-encoded, so no name or value can add a part.
//
// Failures never stop the game: a network failure or an HTTP status of 400 or
// more posts kJXOBackendConnectionFailureNotification. Whatever data arrived
// is parsed either way, except a reply over the size cap of the settings,
// which is never read; data that is no property list gives an empty reply
// (statusCode 0, not ok). ok() is the backend's own word: status code 1.
#pragma once

#include "services/HttpTransfer.h"
#include "services/PlistFile.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char const* const kJXOBackendConnectionFailureNotification;  // "BackendConnectionFailureNotification"

// One parameter of a call: text, or binary data sent as a file part.
struct JXOParamValue {
    std::string value;
    bool binary = false;

    JXOParamValue() {}
    JXOParamValue(std::string const& text) : value(text) {}
    JXOParamValue(char const* text) : value(text) {}
    static JXOParamValue data(std::string const& bytes);
    bool operator==(JXOParamValue const& other) const { return binary == other.binary && value == other.value; }
    bool operator!=(JXOParamValue const& other) const { return !(*this == other); }
};
typedef std::map<std::string, JXOParamValue> JXOParams;

class JXOBackendResponse;

class JXOBackendConnection : public std::enable_shared_from_this<JXOBackendConnection> {
public:
    // A connection to `url` signing with `secret`; it becomes the shared
    // connection. Device tokens use the shared JXOBackendSettings.
    static std::shared_ptr<JXOBackendConnection> initWithURL(std::string const& url, std::string const& appKey,
                                                             std::string const& appSecret);
    // Clears the shared connection (whichever connection it was).
    ~JXOBackendConnection();
    JXOBackendConnection(JXOBackendConnection const&) = delete;
    JXOBackendConnection& operator=(JXOBackendConnection const&) = delete;

    // The connection created last, or null.
    static std::shared_ptr<JXOBackendConnection> sharedBackendConnection();

    // -- Calls.
    // A new, not yet sent call of `method` with the signed parameter set.
    std::shared_ptr<JXOBackendResponse> _callRemoteMethod(std::string const& method, JXOParams const& parameters);
    // The "api_sig" value over `parameters` for `httpMethod` and this endpoint.
    std::string _signatureFromArguments(JXOParams const& parameters, std::string const& httpMethod) const;
    // Copies the non-empty "authenticated..." texts of a dictionary reply.
    void _processStandardResponseFields(Services::PlistValue const* reply);

    std::shared_ptr<JXOBackendResponse> loginUsername(std::string const& username, std::string const& password);
    // Forgets the user, then calls the backend's logout.
    std::shared_ptr<JXOBackendResponse> logout();
    std::shared_ptr<JXOBackendResponse> createUsername(std::string const& username, std::string const& password,
                                                       std::string const& email, std::string const& avatar);
    std::shared_ptr<JXOBackendResponse> getCommentsForApp(std::string const& app, std::string const& entityId, int type);
    std::shared_ptr<JXOBackendResponse> addComment(std::string const& comment, std::string const& entityId,
                                                   std::string const& app, int type);

    // -- Analytics forms (defined with the analytics front end).
    // "session_hash", "timestamp", "UTCTime", "onlineflag", "api_key" and the tokens that exist.
    JXOParams coreTrackingInfo() const;
    // An event call: core fields, "method", "data" (the context's JSON text, when given), "api_sig".
    std::shared_ptr<JXOBackendResponse> callAnalyticsRemoteMethod(std::string const& name,
                                                                  Services::PlistValue const* context);
    // A session-start call: `parameters`, core fields over them, "method", "client_id", "api_sig".
    std::shared_ptr<JXOBackendResponse> callInitialAnalyticsRemoteMethod(std::string const& name,
                                                                         JXOParams const& parameters);
    // A call for parameters that are already signed, sent as they stand.
    std::shared_ptr<JXOBackendResponse> _callAnalyticsRemoteMethodWithPOSTData(JXOParams const& signedParameters);
    // The parameter-only signature (no method, no endpoint).
    std::string _analyticsSignatureFromArguments(JXOParams const& parameters) const;

    // -- Signature pieces, public for tests of the wire format.
    // Steps 1-3 of the signature: the sorted, escaped pairs, joined and escaped again.
    static std::string _signatureParameterText(JXOParams const& parameters);
    // Base64 of HMAC-SHA1(secret + "&", base), escaped as a parameter.
    static std::string _signBase(std::string const& secret, std::string const& base);
    // The "api_sig" of a call to `url` signed with `secret` (what
    // _signatureFromArguments gives for a connection to that endpoint).
    static std::string signatureFor(std::string const& url, std::string const& secret, JXOParams const& parameters,
                                    std::string const& httpMethod);

    // Seconds since 1970 as "%.0f" (from the clock below).
    static std::string unixTimestamp();
    // The wall clock of every backend time stamp and timer (seconds since 1970).
    static double now();
    // Replaces the clock (null: the system clock).
    static void setClockForTests(std::function<double()> clock);

    // -- Accessors.
    std::string URL() const { return mApiURL; }
    void setURL(std::string const& url) { mApiURL = url; }
    std::string appKey() const { return mAppKey; }
    std::string appSecret() const { return mAppSecret; }
    std::string sessionID() const { return mSessionID; }
    std::string installIdentifier() const { return mInstallIdentifier; }
    std::optional<std::string> vendorID() const { return mVendorID; }
    std::optional<std::string> advertisingID() const { return mAdvertisingID; }
    std::string clientIdentifier() const { return mClientIdentifier; }
    void setClientIdentifier(std::string const& identifier) { mClientIdentifier = identifier; }
    std::string authenticatedUsername() const { return mAuthenticatedUsername; }
    std::string authenticatedID() const { return mAuthenticatedID; }
    std::string authenticatedEmailAddress() const { return mAuthenticatedEmailAddress; }
    bool authenticated() const { return !mAuthenticatedUsername.empty(); }
    // The avatar address, or none.
    std::optional<std::string> authenticatedAvatarURL() const;

    // A new upper-case UUID text (8-4-4-4-12).
    static std::string makeUUID();

private:
    JXOBackendConnection() {}

    std::string mApiURL;
    std::string mAppKey;
    std::string mAppSecret;
    std::string mAuthenticatedUsername;
    std::string mAuthenticatedEmailAddress;
    std::string mAuthenticatedAvatar;
    std::string mAuthenticatedID;
    std::string mClientIdentifier;
    std::string mSessionID;
    std::string mInstallIdentifier;
    std::optional<std::string> mAdvertisingID;
    std::optional<std::string> mVendorID;
};

class JXOHTTPRequest;

class JXOBackendResponse : public std::enable_shared_from_this<JXOBackendResponse> {
public:
    // Called on the main thread when an asynchronous reply is in. `userData` is
    // null when none was given.
    typedef std::function<void(std::shared_ptr<JXOBackendResponse> const& call, std::any const* userData)> Action;

    // A call of `connection` for `parameters`, its request built at once.
    static std::shared_ptr<JXOBackendResponse> initWithConnection(std::shared_ptr<JXOBackendConnection> const& connection,
                                                                  JXOParams const& parameters);
    ~JXOBackendResponse();
    JXOBackendResponse(JXOBackendResponse const&) = delete;
    JXOBackendResponse& operator=(JXOBackendResponse const&) = delete;

    // The complete POST (method, address, headers, multipart body).
    Services::HttpTransfer::Request const& request() const { return mRequest; }

    // The reply dictionary, fetched synchronously on first use (unless a reply
    // came or a transfer is in flight); null when the reply is not a dictionary.
    // Hands the reply to the connection's standard fields on every call.
    Services::PlistValue const* response();
    // reply["status"]["code"]; 0 when missing or not a number.
    int64_t statusCode();
    // The backend's own status code is 1, whatever the HTTP status was.
    bool ok();
    // reply["status"]["reason"]; "" when missing.
    std::string statusText();
    // reply["content"]; null when missing or an empty text.
    Services::PlistValue const* content();

    // Sends asynchronously; `action` runs on the main thread when the reply is
    // in (also for failures). A call already in flight is not sent twice.
    void returnTarget(Action action);
    void returnTarget(Action action, std::any userData);
    // Sends and discards the reply.
    void ignoreReturn();
    // Blocks for the reply; the parsed reply (an empty dictionary on any
    // failure), not kept.
    Services::PlistValue fetchResponseSyncronously();
    // Stops the transfer in flight: no action runs, the in-flight counts are
    // settled and the call no longer keeps itself alive.
    void cancel();
    // The reply is still processed but no action runs.
    void clearReturnTarget() { mDontReturn = true; }

    std::shared_ptr<JXOBackendConnection> connection() const { return mConnection; }
    std::any const& object() const { return mObject; }
    void setObject(std::any const& object) { mObject = object; }
    JXOParams const& _params() const { return mParams; }
    void set_params(JXOParams const& parameters) { mParams = parameters; }
    bool loading() const;
    // The HTTP status of the last transfer (0 before one answered).
    long lastHTTPStatus() const { return mLastHTTPStatus; }

    // Asynchronous calls in flight in the process.
    static int outstandingCalls();
    // Told true when the first call goes out and false when the last one is in.
    static void setNetworkActivityIndicatorHandler(std::function<void(bool visible)> handler);

    // The multipart body for `parameters` (every entry, then the closing line),
    // with `boundary` (see Services::multipartBoundaryFor).
    static std::string multipartBody(JXOParams const& parameters, std::string const& boundary);

private:
    JXOBackendResponse() {}
    void _send(Action action, std::optional<std::any> userData);
    void _transferEnded(JXOHTTPRequest& transfer);
    void _settleInFlight();
    void _takeReply(long httpStatus, std::string const& data);
    void _fetch(bool& completed, long& status, std::string& data) const;

    Services::HttpTransfer::Request mRequest;
    std::shared_ptr<JXOBackendConnection> mConnection;
    JXOParams mParams;
    std::any mObject;
    bool mDontReturn = false;
    bool mAnswered = false;
    long mLastHTTPStatus = 0;
    Services::PlistValue mResponse;
    std::shared_ptr<JXOHTTPRequest> mHttpRequest;
    std::shared_ptr<JXOBackendResponse> mSelfHold;
    Action mAction;
    std::optional<std::any> mUserData;
};

// Told about a transfer's progress (each message optional).
class JXOHTTPRequestDelegate {
public:
    virtual ~JXOHTTPRequestDelegate() {}
    virtual void httpRequestDidFinishLoading(JXOHTTPRequest&) {}
    virtual void httpRequestDidFailWithError(JXOHTTPRequest&, std::string const& /*error*/) {}
    virtual void httpRequestChangedCompleteProgress(JXOHTTPRequest&, unsigned /*percent*/) {}
};

// One transfer on the backend's worker queue; its events arrive on the main
// thread. Keeps itself alive while loading. A failure posts
// kJXOBackendConnectionFailureNotification, as does any HTTP status of 400 or more.
class JXOHTTPRequest : public std::enable_shared_from_this<JXOHTTPRequest> {
public:
    typedef std::function<void(JXOHTTPRequest&)> Action;

    static std::shared_ptr<JXOHTTPRequest> dataWithURL(std::string const& url);
    static std::shared_ptr<JXOHTTPRequest> dataWithRequest(Services::HttpTransfer::Request const& request);
    ~JXOHTTPRequest();
    JXOHTTPRequest(JXOHTTPRequest const&) = delete;
    JXOHTTPRequest& operator=(JXOHTTPRequest const&) = delete;

    // The given request, or a GET of url() with the settings' time-out.
    Services::HttpTransfer::Request request() const;
    // Starts the transfer; nothing while one runs.
    void startRequest();
    // Stops the transfer; no action or delegate message follows.
    void cancelRequest();
    void setTarget(Action done, Action error);

    bool loading() const { return mTransfer != nullptr; }
    bool determinateLength() const { return mExpectedContentLength > 0; }
    // The bytes received (capped at the settings' maxReplyBytes).
    std::string const& data() const { return mData; }
    // True after a transfer completed (whatever its HTTP status).
    bool completed() const { return mCompleted; }
    std::string const& errorText() const { return mErrorText; }
    std::any const& object() const { return mObject; }
    void setObject(std::any const& object) { mObject = object; }
    std::string url() const { return mURL; }
    JXOHTTPRequestDelegate* delegate() const { return mDelegate; }
    void setDelegate(JXOHTTPRequestDelegate* delegate) { mDelegate = delegate; }
    unsigned completeProgress() const { return mCompleteProgress; }
    long lastResponseCode() const { return mLastResponseCode; }

private:
    struct Transfer;
    friend class JXOHTTPTransferOperation;
    JXOHTTPRequest() {}
    void _didReceiveResponse(std::shared_ptr<Transfer> const& transfer, long status, int64_t expected);
    void _didReceiveLength(std::shared_ptr<Transfer> const& transfer, int64_t received);
    void _didEnd(std::shared_ptr<Transfer> const& transfer, bool completed, std::string const& error, std::string& data);
    void _releaseConnection();

    std::optional<Services::HttpTransfer::Request> mGivenRequest;
    std::string mURL;
    Action mDone;
    Action mError;
    std::any mObject;
    JXOHTTPRequestDelegate* mDelegate = nullptr;
    std::shared_ptr<Transfer> mTransfer;
    std::shared_ptr<JXOHTTPRequest> mSelfHold;
    std::string mData;
    bool mCompleted = false;
    bool mSentProgressOnce = false;
    std::string mErrorText;
    int64_t mExpectedContentLength = -1;
    int64_t mReceivedContentLength = 0;
    unsigned mCompleteProgress = 0;
    long mLastResponseCode = 0;
};

// Counts the backend's transfers in flight (never below 0) and, when enabled,
// keeps probe traffic going while they run: a count-in arms a check 5 s ahead;
// when it comes due, two probe threads each send a HEAD of
// "http://<probe host>/network/<1..10>.gif" every 0.5 s at most (none while
// suspended); when the count falls to 0, the probes stop.
//
// Whether probes run is decided each time the count leaves 0: the settings'
// downloadHelperProbes and networkAllowed, an internet status of 2 from the
// shared JXOReachability, and no suspension. Arming, firing and stopping run
// on the main thread (posted through MainThreadQueue); the check's due time
// follows JXOBackendConnection::now().
class JXODownloadHelper {
public:
    enum State { Idle = 0, CheckArmed = 1, ProbeTraffic = 2 };

    static JXODownloadHelper& sharedDownloadHelper();
    void incrementDownloadCount();
    void decrementDownloadCount();
    // Arms the check again while enabled.
    void downloadReceivedData();
    void suspend();
    void resume();
    int downloadCount() const;
    int suspendCount() const;
    bool enabled() const;
    State helperState() const;
    // Probe threads running.
    std::size_t probeThreadCount() const;
    // Probe requests in flight in the process.
    static int probesInFlight();

    // Seconds from a count-in to the probes.
    static constexpr double kStartTrafficDelay = 5.0;
    // The shortest round of one probe thread.
    static constexpr double kProbeRound = 0.5;

private:
    JXODownloadHelper() {}
    struct Probe;
    void _postArm();
    void _arm();
    void _fire();
    void _stop();
    void _timerLoop();
    static void _probeLoop(std::shared_ptr<Probe> probe, JXODownloadHelper* helper);

    mutable std::mutex mDataLock;
    int mDownloadCount = 0;
    std::atomic<int> mSuspendCount{0};  // read by the probe threads without the lock
    bool mEnabled = false;
    State mHelperState = Idle;
    double mFireDate;  // set in sharedDownloadHelper(): never at rest
    std::vector<std::shared_ptr<Probe>> mBackgroundThreads;
    // The timer's own thread watches the due time while a check is armed.
    std::condition_variable mTimerWake;
    std::thread mTimer;
    bool mTimerRunning = false;
};
