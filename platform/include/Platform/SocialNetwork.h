// Platform::SocialNetwork — our stand-in for the phone's social-network SDK:
// a login session with an access token and its expiry, requests to the
// network's graph (a path and parameters, answered by a reply value or an
// error) and its query service, and the network's dialogs (feed, app request).
// Nothing here touches the network: the "server" is a table of the tokens it
// issued, and replies to requests come from a responder the program or a test
// installs.
//
// Answers never arrive inside the call. Every open, permission request, graph
// request and dialog is queued and carried out, in the order it was made, when
// someone calls pump(); its handler then runs on the pumping thread. The
// program pumps once per frame on the main thread; tests pump where they want
// the answer. A handler that makes a new request sees it carried out in the
// same pump().
//
// Sessions: a client makes a session (SocialSession::create), makes it the
// active one and opens it. A session's open handler hears the outcome of that
// open only; closing a session later tells nobody. A successful open (with UI,
// or from a token the server still honours) writes the token to the device's
// token cache, from which the next created session starts in state
// CreatedTokenLoaded; closeAndClearTokenInformation empties that cache.
//
// Far side, set by hand (setters below): what a login with UI, a permission
// request and a dialog answer; how long issued tokens live; the clock; whether
// the system holds an account for the network; and the responder for graph and
// query requests. A request carrying a token the server no longer honours
// (revoked or expired) fails with the network's authentication error without
// reaching the responder.
//
// Process-wide, main thread only, nothing is locked, nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One value of a reply: null, a boolean, a number, a string, an array or a
// dictionary, nested freely. Values are immutable once made and cheap to copy
// (containers are shared). Readers never fail: asking a value for something
// it is not gives an empty or null answer, so a reply of the wrong shape can
// be walked without checks at every step.
class SocialValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Dictionary };
    typedef std::vector<SocialValue> Array;
    typedef std::map<std::string, SocialValue> Dictionary;

    SocialValue();  // null
    SocialValue(std::string const& text);
    SocialValue(char const* text);  // null pointer: null value
    SocialValue(Array const& array);
    SocialValue(Dictionary const& dictionary);
    static SocialValue boolean(bool value);
    static SocialValue number(long long value);
    static SocialValue number(double value);

    Type type() const { return mType; }
    bool isNull() const { return mType == Type::Null; }
    bool isString() const { return mType == Type::String; }
    bool isNumber() const { return mType == Type::Number; }
    bool isBoolean() const { return mType == Type::Boolean; }
    bool isArray() const { return mType == Type::Array; }
    bool isDictionary() const { return mType == Type::Dictionary; }

    // A dictionary's value under `key`; a null value when this is no
    // dictionary or has no such key.
    SocialValue const& operator[](std::string const& key) const;
    SocialValue const& operator[](char const* key) const { return (*this)[std::string(key ? key : "")]; }
    // An array's element; a null value when this is no array or `index` is out of range.
    SocialValue const& at(std::size_t index) const;
    // The elements of an array; empty for anything else.
    Array const& asArray() const;
    // The entries of a dictionary; empty for anything else.
    Dictionary const& asDictionary() const;
    // The text of a string; empty for anything else.
    std::string const& asString() const;
    // A boolean's value; false for anything else.
    bool asBoolean() const { return mType == Type::Boolean && mBoolean; }

    // The value's text the way the network's own objects print it: a string
    // as it is, a whole number without fraction ("12", "10150146071791729"),
    // other numbers in their shortest exact form, a boolean as "1" or "0".
    // False (and `text` untouched) for null, arrays and dictionaries.
    bool textForm(std::string& text) const;

private:
    Type mType;
    bool mBoolean;
    std::string mText;  // a string's text, or a number's printed form
    std::shared_ptr<Array const> mArray;
    std::shared_ptr<Dictionary const> mDictionary;
};

// What went wrong with a session, a permission request or a request.
struct SocialError {
    // Categories the network sorts its errors into.
    enum Category : int {
        Invalid = 0,
        Retry = 1,
        AuthenticationReopenSession = 2,
        Permissions = 3,
        Server = 4,
        Throttling = 5,
        UserCancelled = 6,
    };

    int code = 0;
    int category = Invalid;
    std::string description;
    // The server's reply that carried the error, as parsed (null when there was none).
    SocialValue parsedResponse;
};

// Session states, numbered as the network's SDK numbers them.
enum class SessionState : int {
    Created = 0,
    CreatedTokenLoaded = 1,
    CreatedOpening = 2,
    Open = 513,
    OpenTokenExtended = 514,
    ClosedLoginFailed = 257,
    Closed = 258,
};

// How an open may log the player in.
enum class LoginBehavior : int {
    WithFallbackToWebView = 0,  // the network's own login page
    WithNoFallbackToWebView = 1,
    ForcingWebView = 2,
    UseSystemAccountIfPresent = 3,  // the account held by the system, when there is one
};

// Who may see what the player publishes.
enum class DefaultAudience : int {
    None = 0,
    OnlyMe = 10,
    Friends = 20,
    Everyone = 30,
};

class SocialSession;
typedef std::shared_ptr<SocialSession> SocialSessionPtr;

class SocialSession : public std::enable_shared_from_this<SocialSession> {
public:
    // The outcome of an open: the new state and, for a failed open, the error
    // (null on success).
    typedef std::function<void(SocialSessionPtr const& session, SessionState state, SocialError const* error)>
        StateHandler;
    // The outcome of a permission request (error null on success).
    typedef std::function<void(SocialSessionPtr const& session, SocialError const* error)> PermissionsHandler;

    // A new closed session for the application `appID`. It starts in
    // CreatedTokenLoaded when the device's token cache holds a token the clock
    // has not expired, else in Created.
    static SocialSessionPtr create(std::string const& appID, std::vector<std::string> const& permissions,
                                   DefaultAudience audience, std::string const& urlSchemeSuffix);

    // The session clients use; may be null.
    static SocialSessionPtr activeSession();
    static void setActiveSession(SocialSessionPtr const& session);

    SessionState state() const { return mState; }
    bool isOpen() const { return mState == SessionState::Open || mState == SessionState::OpenTokenExtended; }
    // Empty while closed.
    std::string const& accessToken() const { return mAccessToken; }
    // Seconds since 1970; 0 while closed.
    int64_t expirationDate() const { return mExpirationDate; }
    // What the player granted (open) or what was asked for (not yet open).
    std::vector<std::string> const& permissions() const { return mPermissions; }
    std::string const& appID() const { return mAppID; }
    DefaultAudience defaultAudience() const { return mAudience; }

    // Queues an open. From CreatedTokenLoaded the cached token is used without
    // any UI. Otherwise, with `allowLoginUI` false the open fails; with it, the
    // login answers as SocialNetwork::setLoginOutcome says, granting the
    // permissions asked for. A session that is not in a Created state, or is
    // already opening, fails at once in the queue. Each handler is called once.
    void open(LoginBehavior behavior, bool allowLoginUI, StateHandler handler);
    // Queues an open from a token kept by the client: it opens when the server
    // still honours `accessToken` at the clock's time (the permissions are the
    // server's record of the token), else fails with an authentication error.
    void openFromToken(std::string const& accessToken, int64_t expirationDate, StateHandler handler);
    // Queues a request for more permissions on an open session; the answer
    // follows SocialNetwork::setPermissionsOutcome. Granted permissions are
    // added to the session and to the server's record of its token.
    void requestNewPublishPermissions(std::vector<std::string> const& permissions, DefaultAudience audience,
                                      PermissionsHandler handler);
    // Closes the session and forgets its token here and in the device's token cache.
    void closeAndClearTokenInformation();
    // Closes the session; the device's token cache keeps its token.
    void close();
    // The login page's return address: true when it is meant for this
    // session's application (scheme "sn" + app id + suffix) and an open with
    // UI is waiting for it. The open still answers at the next pump().
    bool handleOpenURL(std::string const& url);

private:
    friend class SocialNetwork;
    SocialSession(std::string const& appID, std::vector<std::string> const& permissions, DefaultAudience audience,
                  std::string const& urlSchemeSuffix);

    void finishOpen(SessionState state, std::string const& token, int64_t expiry,
                    std::vector<std::string> const& permissions);

    std::string mAppID;
    std::string mURLSchemeSuffix;
    DefaultAudience mAudience;
    SessionState mState;
    std::string mAccessToken;
    int64_t mExpirationDate;
    std::vector<std::string> mPermissions;
    bool mOpening;
    bool mAwaitsLoginPage;
};

// A request to the network.
struct SocialRequest {
    enum class Kind { Graph, Query };
    Kind kind = Kind::Graph;
    // Graph: the path ("me/photos", "12345/likes"). Query: the method ("fql.query").
    std::string path;
    std::string httpMethod = "GET";
    // Texts, or bytes (an uploaded image) under their name.
    std::map<std::string, std::string> parameters;
    // The token the request is made with; empty for none.
    std::string accessToken;
};

// The server's answer to one request: a reply value, or an error.
struct SocialReply {
    bool succeeded = false;
    SocialValue value;  // when succeeded
    SocialError error;  // when not
    static SocialReply success(SocialValue const& value);
    static SocialReply failure(SocialError const& error);
};

enum class DialogResult { Completed, Cancelled };

class SocialNetwork {
public:
    typedef std::function<void(int requestID, SocialReply const& reply)> RequestHandler;
    typedef std::function<SocialReply(SocialRequest const& request)> Responder;
    typedef std::function<void(DialogResult result)> DialogHandler;

    struct ShownDialog {
        std::string name;  // "feed", "oauth", "apprequests", ...
        std::map<std::string, std::string> parameters;
    };

    // Queues `request`; returns its identity (never 0). The handler receives
    // the responder's reply, or an authentication error when the request's
    // token is no longer honoured, or a connection error without a responder.
    static int sendRequest(SocialRequest const& request, RequestHandler handler);
    // Drops a queued request: its handler is never called. Unknown ids are ignored.
    static void cancelRequest(int requestID);
    // Queues the dialog `name`; its handler (may be empty) hears whether the
    // player completed or cancelled it.
    static void showDialog(std::string const& name, std::map<std::string, std::string> const& parameters,
                           DialogHandler handler);

    // Whether the system holds an account for the network (default false).
    static bool systemAccountAvailable();

    // Carries out every queued answer, including those queued while it runs;
    // returns how many ran.
    static std::size_t pump();

    // The clock every expiry is judged by, in seconds since 1970 (default:
    // the real time, until setNow).
    static int64_t now();

    // -- The far side, for tests and the program's options.
    enum class Outcome { Succeeds, Fails, Cancelled };
    static void setNow(int64_t secondsSince1970);
    static void setSystemAccountAvailable(bool available);
    // How a login with UI ends (default Succeeds).
    static void setLoginOutcome(Outcome outcome);
    // How a permission request ends (default Succeeds).
    static void setPermissionsOutcome(Outcome outcome);
    // How long issued tokens live, in seconds (default 60 days).
    static void setTokenLifetime(int64_t seconds);
    // The player removes the application on the network: no token issued so far is honoured.
    static void revokeAllTokens();
    // Fills the device's token cache as if an earlier run had logged in; the
    // server honours the token with these permissions until `expirationDate`.
    static void setCachedToken(std::string const& accessToken, int64_t expirationDate,
                               std::vector<std::string> const& permissions);
    // Whether the server honours `accessToken` now.
    static bool tokenIsHonoured(std::string const& accessToken);
    // Answers graph and query requests; empty: every request fails as unreachable.
    static void setResponder(Responder responder);
    // How dialogs end (default Completed).
    static void setDialogResult(DialogResult result);
    // Every request sent and every dialog shown, oldest first.
    static std::vector<SocialRequest> const& sentRequests();
    static std::vector<ShownDialog> const& shownDialogs();

    // Everything back to the defaults: no active session, empty cache and
    // server, no responder, queued answers dropped without their handlers.
    static void resetForTests();
};

}  // namespace Platform
