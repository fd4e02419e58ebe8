/*
 * Logs the player in to the social network, sends the game's requests and turns the replies into
 * game messages. FacebookManager opens a session, keeps its token and expiry in memory and in a
 * small archive, and holds each request's type in mRequests until the reply comes. Replies reach
 * its delegate as rows; FacebookResultHandler is such a delegate, filling the level cache and
 * broadcasting the outcome. Login takes two steps there: read access first, then publish access,
 * after which the token is archived. A like or a published action needs several queries in a row,
 * so PendingSocialState carries it from one reply to the next. The manager must be initialised
 * with a valid application id and secret before a login can start.
 */
#include "FacebookManager.h"

#include "PackageLevelHandler.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

using Platform::DefaultAudience;
using Platform::SessionState;
using Platform::SocialError;
using Platform::SocialNetwork;
using Platform::SocialRequest;
using Platform::SocialSession;
using Platform::SocialSessionPtr;
using Platform::SocialValue;

namespace {

char const* const kLogTag = "Social";
char const* const kReadPermission = "user_photos";
char const* const kPublishPermission = "publish_stream";
char const* const kTokenKey = "FB_accessToken";
char const* const kExpiryKey = "FB_expiryDate";
// Leaves room for the longest archive encodeAccessTokens can write: 15 bytes of key and blank,
// 2048 of token and a newline, then 14 of key and blank, up to 20 of number and a newline, 2099
// bytes in all.
std::size_t const kMaxArchiveSize = 4096;
std::size_t const kMaxTokenSize = 2048;

bool isDecimal(std::string const& text)
{
    // The empty test is needed because all_of is true for an empty range, which would let a
    // missing application id through.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isValidSecret(std::string const& secret)
{
    // Upper-case hex digits are refused too, so a secret pasted in capitals leaves the manager
    // unconfigured.
    return secret.size() == 32 && std::all_of(secret.begin(), secret.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A token goes on one line of the archive: printable, no blanks.
bool isValidToken(std::string const& token)
{
    return !token.empty() && token.size() <= kMaxTokenSize &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

bool equalsIgnoringCase(std::string const& a, char const* b)
{
    // Comparing the lengths first lets the loop index both texts up to n without running past
    // either end.
    std::size_t const n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The casts matter: std::tolower is undefined for a negative value other than EOF, which a
        // plain char above 0x7f can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Reads "<key> <value>" lines; false when the text is not exactly the two keys.
bool parseArchive(std::string const& text, std::string& token, int64_t& expiry)
{
    // The two flags make a repeated key fail and let the lines come in either order. token and
    // expiry may already have been overwritten when false is returned, so the caller passes locals
    // and copies them on success.
    bool haveToken = false;
    bool haveExpiry = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string const line = text.substr(pos, end - pos);
        // Steps over the newline. For a last line without one this is size + 1, which still ends
        // the loop, so the final newline is optional.
        pos = end + 1;
        std::size_t const blank = line.find(' ');
        // A line without a blank, an empty line included, rejects the whole archive.
        if (blank == std::string::npos) {
            return false;
        }
        std::string const key = line.substr(0, blank);
        std::string const value = line.substr(blank + 1);
        if (key == kTokenKey && !haveToken && isValidToken(value)) {
            token = value;
            haveToken = true;
        } else if (long long read = 0; key == kExpiryKey && !haveExpiry && Ostra::StringHelper::parseInt64(value, read)) {
            expiry = read;
            haveExpiry = true;
        } else {
            // Unknown keys, second copies, bad tokens and expiry texts that are not a whole 64-bit
            // number all end here.
            return false;
        }
    }
    return haveToken && haveExpiry;
}

}  // namespace

char const* const FacebookManager::kTokenArchiveName = "facebook_access.bin";
char const* const FacebookManager::kSecretVariable = "TARROW_SOCIAL_APP_SECRET";

// mSelf is a shared cell holding this manager's address. Callbacks given to the network keep a
// weak reference to it, which expires with the manager, so a late callback finds nothing and
// returns. Locking it keeps the cell alive, not the manager. The object page address starts from
// the default settings, for callers that use initWithAppID directly.
FacebookManager::FacebookManager(FacebookManagerDelegate* delegate, std::string const& libraryDir)
    : mDelegate(delegate),
      mLibraryDir(libraryDir),
      mObjectPageAddress(SocialSettings().objectPageAddress),
      mConfigured(false),
      mIsLoggedIn(false),
      mIsRequestingLogIn(false),
      mExpirationDate(0),
      mSelf(std::make_shared<FacebookManager*>(this))
{
}

FacebookManager::~FacebookManager()
{
    for (auto const& entry : mRequests) {
        SocialNetwork::cancelRequest(entry.first);
    }
}

// ---------------------------------------------------------------- set-up and session

std::string FacebookManager::resolveAppSecret(std::string const& configured)
{
    // The setting wins over the environment. With neither, the empty result fails isValidSecret
    // and the manager stays unconfigured.
    if (!configured.empty()) {
        return configured;
    }
    char const* const fromEnvironment = std::getenv(kSecretVariable);
    return fromEnvironment ? std::string(fromEnvironment) : std::string();
}

// Returns whether the id and secret are well formed, not whether anyone is logged in; IsLoggedIn
// tells that afterwards.
bool FacebookManager::initWithSettings(SocialSettings const& settings)
{
    mObjectPageAddress = settings.objectPageAddress;
    initWithAppID(settings.appID, settings.urlSchemeSuffix, resolveAppSecret(settings.appSecret),
                  settings.appNamespace);
    return mConfigured;
}

void FacebookManager::initWithAppID(std::string const& appID, std::string const& appSecret,
                                    std::string const& appNamespace)
{
    // Mind the argument order when changing calls: here the second argument is the secret, while
    // in the four-argument form it is the URL suffix and the secret comes third.
    initWithAppID(appID, std::string(), appSecret, appNamespace);
}

// Can be called again with other credentials. It forgets the requests under way, stores the new
// values, then takes up an earlier login from the session's own stored token or, failing that,
// from the archive. Without a valid id and secret it stops before a session is made.
void FacebookManager::initWithAppID(std::string const& appID, std::string const& urlSchemeSuffix,
                                    std::string const& appSecret, std::string const& appNamespace)
{
    // Replies to requests made under the former credentials must not reach the delegate. Once
    // mRequests is cleared, a success that still arrives has no entry and requestDidLoad ignores
    // it.
    for (auto const& entry : mRequests) {
        SocialNetwork::cancelRequest(entry.first);
    }
    mRequests.clear();
    mAppID = appID;
    mURLSuffix = urlSchemeSuffix;
    mAppSecret = appSecret;
    mAppNamespace = appNamespace;
    mIsRequestingLogIn = false;
    mConfigured = isDecimal(appID) && isValidSecret(appSecret);
    if (!mConfigured) {
        // Expected on every machine without a secret: told, not warned, so
        // that a normal run's warnings are the ones that need a look.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "The social network is not configured: it needs the application id and a secret of "
                              "32 lower-case hex digits (setting or %s)\n",
                              kSecretVariable);
        mIsLoggedIn = false;
        return;
    }
    SocialSessionPtr const session = SocialSession::create(appID, {}, DefaultAudience::Everyone, urlSchemeSuffix);
    SocialSession::setActiveSession(session);
    // A token the session loaded by itself goes before the archive. The empty permission list
    // makes loginTryPermissions ask for read access alone, and that opens a new session which
    // replaces this one as the active one.
    if (session->state() == SessionState::CreatedTokenLoaded) {
        loginTryPermissions({});
    } else if (!tokenArchivePath().empty() && ::access(tokenArchivePath().c_str(), F_OK) == 0) {
        decodeAccessTokens();
    }
    // Worked out last, from the token and expiry the steps above left behind. decodeAccessTokens
    // does not look at the expiry date, so an archive that has run out is sorted out here.
    mIsLoggedIn = isSessionValid();
}

// Checks the held token against the network's clock again. Once it has expired the archive goes as
// well, so that the next start does not load it; the delegate is not told.
void FacebookManager::authenticateSession()
{
    mIsLoggedIn = isSessionValid();
    if (!mIsLoggedIn) {
        deleteTokenArchive();
    }
}

// Starts a login whose outcome arrives later through stateHandler. An unconfigured manager reports
// loginFailed at once, so the caller still gets an answer.
void FacebookManager::loginTryPermissions(std::vector<std::string> const& permissions)
{
    if (!mConfigured) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "Social login refused: the application id or secret is not configured\n");
        mIsRequestingLogIn = false;
        if (mDelegate) {
            mDelegate->loginFailed(false);
        }
        return;
    }
    mIsRequestingLogIn = true;
    // With a system account the caller's list is set aside and read access alone is asked for.
    // Publish access is a second request, made by loginWithPermissions once the session is open.
    if (permissions.empty() || SocialNetwork::systemAccountAvailable()) {
        openActiveSessionWithPermissions({kReadPermission}, true, true, true, DefaultAudience::Everyone);
        return;
    }
    std::vector<std::string> asked = permissions;
    // Read access is added when it is missing: {"publish_stream"} becomes {"publish_stream",
    // "user_photos"}. A list that already names it is passed on unchanged.
    if (std::find(asked.begin(), asked.end(), kReadPermission) == asked.end()) {
        asked.push_back(kReadPermission);
    }
    openActiveSessionWithPermissions(asked, true, false, true, DefaultAudience::Everyone);
}

// Creates a session, makes it the active one and opens it. The result says whether it is open on
// return; false can also mean that the login is still going on, and then the state handler brings
// the outcome.
bool FacebookManager::openActiveSessionWithPermissions(std::vector<std::string> const& permissions,
                                                       bool allowLoginUI, bool allowSystemAccount, bool isRead,
                                                       DefaultAudience audience)
{
    (void)isRead;  // read and publish permissions open the same way
    if (!mConfigured) {
        return false;
    }
    SocialSessionPtr const session = SocialSession::create(mAppID, permissions, audience, mURLSuffix);
    // When no login screen may be shown, a session can be opened only from a token it already has.
    if (!allowLoginUI && session->state() != SessionState::CreatedTokenLoaded) {
        return false;
    }
    // Must come before open: sessionStateChanged drops reports from a session that is not the
    // active one, so a state reported during open would be lost.
    SocialSession::setActiveSession(session);
    session->open(allowSystemAccount ? Platform::LoginBehavior::UseSystemAccountIfPresent
                                     : Platform::LoginBehavior::WithFallbackToWebView,
                  allowLoginUI, stateHandler());
    return session->isOpen();
}

// The second login step: asks the active session for more permissions. Without an active session
// it returns without calling the delegate.
void FacebookManager::loginWithPermissions(std::vector<std::string> const& permissions)
{
    SocialSessionPtr const session = SocialSession::activeSession();
    if (!session) {
        return;
    }
    mIsRequestingLogIn = true;
    std::weak_ptr<FacebookManager*> const weak = mSelf;
    session->requestNewPublishPermissions(
        permissions, DefaultAudience::Everyone, [weak](SocialSessionPtr const&, SocialError const* error) {
            std::shared_ptr<FacebookManager*> const self = weak.lock();
            if (!self) {
                return;
            }
            FacebookManager* const manager = *self;
            if (error) {
                manager->fbDidNotLogin(error->category == SocialError::UserCancelled);
            } else {
                manager->fbPermissionsGained();
            }
            // Runs on both paths, after the delegate has been told. If the delegate logged out
            // meanwhile there is no active session and the copy does nothing.
            manager->copyTokenFromSession();
        });
}

// Forgets the token, tells the delegate, then closes the session.
void FacebookManager::logout()
{
    // The client's token goes first, as the client then reports the logout.
    mAccessToken.clear();
    mExpirationDate = 0;
    fbDidLogout();
    SocialSessionPtr const session = SocialSession::activeSession();
    if (session) {
        session->closeAndClearTokenInformation();
        session->close();
    }
    // With no active session left, sessionStateChanged treats anything the closed session still
    // reports as coming from a replaced one.
    SocialSession::setActiveSession(nullptr);
}

bool FacebookManager::hasPublishPermissions() const
{
    SocialSessionPtr const session = SocialSession::activeSession();
    if (!session) {
        return false;
    }
    std::vector<std::string> const& permissions = session->permissions();
    return std::find(permissions.begin(), permissions.end(), kPublishPermission) != permissions.end();
}

bool FacebookManager::handleURL(std::string const& url)
{
    SocialSessionPtr const session = SocialSession::activeSession();
    return session && session->handleOpenURL(url);
}

// ---------------------------------------------------------------- what the network reports

std::function<void(SocialSessionPtr const&, SessionState, SocialError const*)> FacebookManager::stateHandler()
{
    std::weak_ptr<FacebookManager*> const weak = mSelf;
    return [weak](SocialSessionPtr const& session, SessionState state, SocialError const* error) {
        std::shared_ptr<FacebookManager*> const self = weak.lock();
        if (self) {
            (*self)->sessionStateChanged(session, state, error);
        }
    };
}

// Turns a session's state into a login or logout. Open without an error is the one case that
// returns early; in the others an error, if given, is shown through the alert presenter, or logged
// when there is none.
void FacebookManager::sessionStateChanged(SocialSessionPtr const& session, SessionState state,
                                          SocialError const* error)
{
    // A session replaced since it was opened (a newer login, a logout) no
    // longer speaks for the player.
    if (session && session != SocialSession::activeSession()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Ignoring a replaced session's state %d\n",
                              static_cast<int>(state));
        return;
    }
    if (state == SessionState::ClosedLoginFailed || state == SessionState::Closed) {
        // A failed login and a closed session take the same path, so the delegate hears
        // logoutSuccess for both and the token archive is removed.
        fbDidLogout();
        if (session) {
            session->closeAndClearTokenInformation();
        }
    } else if (state == SessionState::Open && !error) {
        fbDidLogin();
        return;
    }
    if (error) {
        if (mAlertPresenter) {
            mAlertPresenter("Error", error->description, "OK");
        } else {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error: %s\n", error->description.c_str());
        }
    }
}

// Without an active session the old token and expiry stay as they are; logout clears them itself.
void FacebookManager::copyTokenFromSession()
{
    SocialSessionPtr const session = SocialSession::activeSession();
    if (session) {
        mAccessToken = session->accessToken();
        mExpirationDate = session->expirationDate();
    }
}

// The network has opened the session, but the player does not count as logged in yet: mIsLoggedIn
// is set by fbPermissionsGained. The delegate is called before the token is copied, which is why
// fbPermissionsGained makes its own copy when loginSuccess leads straight to it.
void FacebookManager::fbDidLogin()
{
    if (mDelegate) {
        mDelegate->loginSuccess();
    }
    copyTokenFromSession();
}

// The order counts: encodeAccessTokens refuses to write unless mIsLoggedIn is set, and would
// archive the former token if the session's were not copied first.
void FacebookManager::fbPermissionsGained()
{
    mIsLoggedIn = true;
    mIsRequestingLogIn = false;
    copyTokenFromSession();
    encodeAccessTokens();
    if (mDelegate) {
        mDelegate->permissionsSuccess();
    }
}

void FacebookManager::fbDidNotLogin(bool cancelled)
{
    mIsRequestingLogIn = false;
    if (!isSessionValid()) {
        return;
    }
    mIsLoggedIn = false;
    if (mDelegate) {
        mDelegate->loginFailed(cancelled);
    }
}

// The flags are cleared before the delegate is called, so a delegate that reads IsLoggedIn inside
// logoutSuccess already gets false.
void FacebookManager::fbDidLogout()
{
    mIsLoggedIn = false;
    mIsRequestingLogIn = false;
    deleteTokenArchive();
    if (mDelegate) {
        mDelegate->logoutSuccess();
    }
}

// Looks up what the request was for, brings the reply into the form of rows and hands both to the
// delegate. An id that is not in mRequests, such as one forgotten by initWithAppID, is ignored.
void FacebookManager::requestDidLoad(int requestID, SocialValue const& result)
{
    auto const it = mRequests.find(requestID);
    if (it == mRequests.end()) {
        return;
    }
    int const type = it->second;
    // Erased before the delegate runs, because the delegate may send its next request from inside
    // the call and so add to mRequests.
    mRequests.erase(it);

    SocialValue::Array rows;
    bool wellFormed = true;
    if (result.isArray()) {
        // Unchanged: each reader looks for its keys in the rows it is given.
        rows = result.asArray();
    } else if (result.isDictionary()) {
        // A single object becomes a list of one row, so readers can use rows[0] whichever shape
        // was sent.
        rows.push_back(result);
    } else if (!result.isNull()) {
        // A bare answer ("true" to a like) comes as the one row {"result": answer}.
        SocialValue::Dictionary wrapped;
        wrapped["result"] = result;
        rows.push_back(SocialValue(wrapped));
    } else {
        // A null reply carries nothing to read, so it is reported as a failure. An empty array
        // does count as a success with no rows, and the readers have to check for that.
        wellFormed = false;
    }
    if (!wellFormed) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Request %d returned a reply of the wrong shape\n",
                              type);
        if (mDelegate) {
            SocialError error;
            error.code = -2;
            error.category = SocialError::Server;
            error.description = "The reply has the wrong shape";
            mDelegate->requestFailed(type, error);
        }
        return;
    }
    if (mDelegate) {
        mDelegate->requestSuccessful(type, rows);
    }
}

void FacebookManager::requestDidFailWithError(int requestID, SocialError const& error)
{
    // Unlike a success, a failure with an unknown id is still passed on, with the type -1.
    int type = -1;
    auto const it = mRequests.find(requestID);
    if (it != mRequests.end()) {
        type = it->second;
        mRequests.erase(it);
    }
    std::string const& errorType = error.parsedResponse.at(0)["body"]["error"]["type"].asString();
    // Only the server's word that the token is no good ends the session; a
    // dropped connection or a busy server leaves the player logged in.
    if (equalsIgnoringCase(errorType, "OAuthException")) {
        // Comes before requestFailed, so the delegate hears of the logout first and of its failed
        // request second.
        logout();
        deleteTokenArchive();
    }
    if (mDelegate) {
        mDelegate->requestFailed(type, error);
    }
}

// ---------------------------------------------------------------- requests

int FacebookManager::sendRequest(SocialRequest request, int type)
{
    request.accessToken = mAccessToken;
    std::weak_ptr<FacebookManager*> const weak = mSelf;
    int const requestID =
        SocialNetwork::sendRequest(request, [weak](int id, Platform::SocialReply const& reply) {
            std::shared_ptr<FacebookManager*> const self = weak.lock();
            if (!self) {
                return;
            }
            if (reply.succeeded) {
                (*self)->requestDidLoad(id, reply.value);
            } else {
                (*self)->requestDidFailWithError(id, reply.error);
            }
        });
    // Stored after the send, since the id is not known earlier. This relies on the reply coming
    // later than the call: a success delivered inside sendRequest would find no entry and be
    // ignored.
    mRequests[requestID] = type;
    return requestID;
}

// Sends a query text as it stands, so each caller must put its values through escapeFQLText before
// joining them in.
void FacebookManager::makeFQLQuery(std::string const& query, int type)
{
    SocialRequest request;
    request.kind = SocialRequest::Kind::Query;
    request.path = "fql.query";
    request.httpMethod = "POST";
    request.parameters["query"] = query;
    sendRequest(request, type);
}

void FacebookManager::fetchAlbums(std::string const& owner)
{
    makeFQLQuery("SELECT object_id, name FROM album WHERE owner='" + escapeFQLText(owner) + "'", RT_Albums);
}

void FacebookManager::fetchPhotos(std::string const& albumID)
{
    makeFQLQuery("SELECT object_id, caption, album_object_id, like_info FROM photo WHERE album_object_id='" +
                     escapeFQLText(albumID) + "'",
                 RT_Photos);
}

void FacebookManager::getLikesForItem(std::string const& objectID)
{
    makeFQLQuery("SELECT like_info, object_id FROM photo WHERE object_id='" + escapeFQLText(objectID) + "'",
                 RT_Likes);
}

// The network may answer with a bare "true", which requestDidLoad wraps as {"result": true};
// likeArrived reads it from there.
void FacebookManager::likeItem(std::string const& objectID)
{
    SocialRequest request;
    request.path = percentEscape(objectID) + "/likes";
    request.httpMethod = "POST";
    sendRequest(request, RT_Like);
}

void FacebookManager::postImageToWall(std::string const& image)
{
    postImageToWall(image, std::string());
}

void FacebookManager::postImageToWall(std::string const& image, std::string const& message)
{
    // The token travels as a parameter, not in the path, so paths can be logged.
    SocialRequest request;
    request.path = "me/photos";
    request.httpMethod = "POST";
    request.parameters["access_token"] = mAccessToken;
    request.parameters["source"] = image;
    request.parameters["name"] = message;
    sendRequest(request, RT_PhotoUpload);
}

void FacebookManager::fetchAlbumByName(std::string const& name, std::string const& ownerID)
{
    makeFQLQuery("SELECT object_id, name FROM album WHERE owner='" + escapeFQLText(ownerID) + "' AND name='" +
                     escapeFQLText(name) + "'",
                 RT_AlbumByName);
}

// Matches photos whose caption contains the text at any position: " 07 " finds "Level 07 east".
// Several photos can match, and photoByCaptionArrived takes the first row.
void FacebookManager::fetchPhotoByIndex(std::string const& captionText, std::string const& albumID)
{
    makeFQLQuery("SELECT object_id, caption, album_object_id, src_big FROM photo WHERE album_object_id='" +
                     escapeFQLText(albumID) + "' AND strpos(caption,'" + escapeFQLText(captionText) + "')>=0",
                 RT_PhotoByCaption);
}

// Packs the object's description into the query part of the object page address, which becomes the
// value of the published object. mObjectPageAddress must not have a query part of its own, as the
// "?" is added here.
void FacebookManager::publishActionWithType(std::string const& actionType, std::string const& objectType,
                                            std::string const& objectTitle, std::string const& redirectPhotoID,
                                            std::string const& locale, std::string const& imageURL)
{
    // Each value is escaped by itself so that its "&" or "=" cannot split the query: the title
    // "Gold & Silver" goes out as "Gold%20%26%20Silver".
    std::string const objectAddress = mObjectPageAddress + "?object_type=" + percentEscape(objectType) +
                                       "&object_title=" + percentEscape(objectTitle) +
                                       "&fbid=" + percentEscape(redirectPhotoID) + "&locale=" +
                                       percentEscape(locale) + "&image_url=" + percentEscape(imageURL);
    // The picture is already part of the address as image_url, so the separate image parameter is
    // left out by passing an empty text.
    publishActionWithURL(objectAddress, actionType, objectType, std::string());
}

void FacebookManager::publishActionWithURL(std::string const& url, std::string const& actionType,
                                           std::string const& objectType, std::string const& imageURL)
{
    SocialRequest request;
    // The parts are escaped one by one so that the colon between namespace and action stays a
    // plain colon.
    request.path = "me/" + percentEscape(mAppNamespace) + ":" + percentEscape(actionType);
    request.httpMethod = "POST";
    // The object type is the name of the parameter, not its value: for the type "level" the
    // request carries level=<address>.
    request.parameters[objectType] = url;
    if (!imageURL.empty()) {
        request.parameters["image"] = imageURL;
    }
    sendRequest(request, RT_Action);
}

void FacebookManager::createDialogOfType(int type, std::map<std::string, std::string> const& params)
{
    char const* name = nullptr;
    switch (type) {
    case DT_Feed:
        name = "feed";
        break;
    case DT_OAuth:
        name = "oauth";
        break;
    case DT_AppRequests:
        name = "apprequests";
        break;
    default:
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "No dialog of type %d\n", type);
        return;
    }
    // The manager is the dialog's delegate and ignores how it ends.
    SocialNetwork::showDialog(name, params, [](Platform::DialogResult) {});
}

// ---------------------------------------------------------------- token archive

bool FacebookManager::isSessionValid() const
{
    return !mAccessToken.empty() && mExpirationDate > SocialNetwork::now();
}

// An empty library folder turns archiving off: the path is then empty, and the methods that load,
// save or delete the archive test for that.
std::string FacebookManager::tokenArchivePath() const
{
    return mLibraryDir.empty() ? std::string() : mLibraryDir + "/" + kTokenArchiveName;
}

void FacebookManager::deleteTokenArchive()
{
    std::string const path = tokenArchivePath();
    // A missing file is the wanted result, so ENOENT is not reported and the method can be called
    // twice in a row.
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Could not delete '%s': %s\n", path.c_str(),
                              std::strerror(errno));
    }
}

// Writes the two lines parseArchive reads, for example "FB_accessToken abc" and "FB_expiryDate
// 1700000000". Returns false without writing when nobody is logged in or archiving is off.
bool FacebookManager::encodeAccessTokens()
{
    std::string const path = tokenArchivePath();
    if (!mIsLoggedIn || path.empty()) {
        return false;
    }
    // The same test parseArchive applies when reading. A token with a newline would break the line
    // format, and the next start would delete the archive as damaged.
    if (!isValidToken(mAccessToken)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The session's token cannot be archived\n");
        return false;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Writing access tokens to '%s'\n", path.c_str());
    std::string const bytes = std::string(kTokenKey) + " " + mAccessToken + "\n" + kExpiryKey + " " +
                              std::to_string(static_cast<long long>(mExpirationDate)) + "\n";
    // A private temporary file renamed over the archive: the token is never
    // readable by others, not even for a moment, and a crash leaves the old archive.
    std::string error;
    if (Platform::writeFile(path, bytes, &error, 0600)) {
        return true;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Could not write %s\n", error.c_str());
    return false;
}

// Loads the archive and opens the active session with its token. An archive that fails the checks
// or does not parse is deleted; one that cannot be opened is left alone. mIsLoggedIn is not set
// here; initWithAppID works it out afterwards.
bool FacebookManager::decodeAccessTokens()
{
    std::string const path = tokenArchivePath();
    if (path.empty()) {
        return false;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Loading access tokens from file '%s'\n", path.c_str());
    // O_NOFOLLOW makes the open fail when the archive's name is a symbolic link.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string bytes;
    struct stat info;
    // Checked on the open descriptor rather than the path, so the file examined is the file read
    // even if the name is replaced in between.
    bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    static_cast<std::size_t>(info.st_size) <= kMaxArchiveSize;
    // The mask picks the group's and others' bits: 0644 & 077 is 044, so the mode is reset, while
    // 0600 gives 0 and is left as it is.
    if (readable && (info.st_mode & 077) != 0) {
        ::fchmod(fd, 0600);  // an archive others could read is made private again
    }
    if (readable) {
        // One byte more than the limit, so a file that grew after fstat shows: 4096 bytes are
        // accepted, while 4097 take bytes past the limit and fail the test below.
        char buffer[kMaxArchiveSize + 1];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= kMaxArchiveSize) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        // n is 0 at the end of the file and -1 after a read error, so a partly read archive is not
        // parsed.
        readable = n == 0 && bytes.size() <= kMaxArchiveSize;
    }
    ::close(fd);
    std::string token;
    int64_t expiry = 0;
    if (!readable || !parseArchive(bytes, token, expiry)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "'%s' is damaged and is deleted\n", path.c_str());
        deleteTokenArchive();
        return false;
    }
    // The members change only now, once the whole archive has been accepted.
    mAccessToken = token;
    mExpirationDate = expiry;
    SocialSessionPtr session = SocialSession::activeSession();
    if (!session) {
        session = SocialSession::create(mAppID, {}, DefaultAudience::Everyone, mURLSuffix);
        SocialSession::setActiveSession(session);
    }
    session->openFromToken(token, expiry, stateHandler());
    return true;
}

// ---------------------------------------------------------------- helpers

std::string FacebookManager::escapeFQLText(std::string const& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '\'') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// Keeps letters, digits and "-._~", and writes each other byte as "%" and two hex digits. It works
// on bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9", and a "/" becomes "%2F" and cannot add a path
// segment.
std::string FacebookManager::percentEscape(std::string const& text)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : text) {
        // Needed for the shifts below: where char is signed, a byte above 0x7f would give a
        // negative index into kHex.
        unsigned char const u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            escaped += c;
        } else {
            escaped += '%';
            // The high half of the byte first, then the low half: a blank is 0x20, so kHex[2] and
            // kHex[0] give "%20".
            escaped += kHex[u >> 4];
            escaped += kHex[u & 15];
        }
    }
    return escaped;
}

// ---------------------------------------------------------------- the program's answers

void PendingSocialState::dropPendingLike()
{
    hasPendingLike = false;
    pendingLevelPackID.clear();
    pendingLevelID.clear();
}

void PendingSocialState::dropPendingAction()
{
    hasPendingActionToPublish = false;
    pendingFacebookActionType.clear();
    pendingFacebookObjectType.clear();
    pendingFacebookObjectTitle.clear();
    pendingFacebookPhotoIndex.clear();
}

namespace {

Ostra::MessageCategory const kMessageCategory = 16;

void broadcast(Ostra::Message const& message)
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// The level number of the pending like; false when it is not a number.
bool levelNumber(std::string const& text, int& number)
{
    int value = 0;
    // Limits the number to 0 to 9999 and leaves the output untouched on failure. Four digits also
    // fit easily into the buffer of levelNameOf.
    if (!Ostra::StringHelper::parseInt(text, value) || value < 0 || value > 9999) {
        return false;
    }
    number = value;
    return true;
}

// A value as the network's objects print themselves: arrays in "( ... )",
// dictionaries in "{ key = value; ... }", the rest in their text form.
std::string describe(SocialValue const& value)
{
    std::string text;
    if (value.isArray()) {
        text = "(";
        for (SocialValue const& element : value.asArray()) {
            // The text starts as "(", so a size above 1 means an element has been added and a
            // comma is due: elements that print as a and b give "(a, b)".
            text += (text.size() > 1 ? ", " : "") + describe(element);
        }
        return text + ")";
    }
    if (value.isDictionary()) {
        text = "{";
        for (auto const& entry : value.asDictionary()) {
            text += entry.first + " = " + describe(entry.second) + "; ";
        }
        return text + "}";
    }
    return value.textForm(text) ? text : std::string("<null>");
}

// Builds the name a level is looked up by in the cache, with at least two digits and a blank on
// each side: 7 gives " 07 " and 123 gives " 123 ". The blanks are part of the name.
std::string levelNameOf(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, " %02d ", number);
    return name;
}

}  // namespace

// Each of the three pointers may be null; the methods test the ones they use and do nothing, or
// report "not logged in", without them.
FacebookResultHandler::FacebookResultHandler(FacebookManager* manager, PackageLevelHandler* cache,
                                             PendingSocialState* pending)
    : mManager(manager), mCache(cache), mPending(pending), mLocale("en_US")
{
}

// Runs when the session opens, from fbDidLogin. With publish access already granted the login is
// completed at once by calling back into the manager; otherwise the second step asks for it, and
// its result comes back as permissionsSuccess or loginFailed.
void FacebookResultHandler::loginSuccess()
{
    if (!mManager) {
        return;
    }
    if (mManager->hasPublishPermissions()) {
        mManager->fbPermissionsGained();
    } else {
        mManager->loginWithPermissions({kPublishPermission});
    }
}

void FacebookResultHandler::permissionsSuccess()
{
    broadcastLoginStatus();
}

void FacebookResultHandler::loginFailed(bool cancelled)
{
    (void)cancelled;
    broadcastLoginStatus();
}

void FacebookResultHandler::logoutSuccess()
{
    broadcastLoginStatus();
}

// The state is read from the manager at this moment rather than passed in, so the manager must
// update mIsLoggedIn before it calls the delegate.
void FacebookResultHandler::broadcastLoginStatus()
{
    Ostra::Message message(kMessageCategory, MID_FacebookLoginStatus);
    message.mProperties.setValueForKey("isLoggedIn", Ostra::Property(mManager && mManager->IsLoggedIn() ? 1 : 0));
    broadcast(message);
}

// Hands the rows to the reader for the request's type. Other types, such as photo uploads and
// published actions, need no reader: their replies are logged and dropped.
void FacebookResultHandler::requestSuccessful(int type, SocialValue::Array const& arrayOfDictionaries)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Request returned successfully: %i - %s\n", type,
                          describe(SocialValue(arrayOfDictionaries)).c_str());
    switch (type) {
    case FacebookManager::RT_Albums:
        albumsArrived(arrayOfDictionaries);
        break;
    case FacebookManager::RT_Photos:
        photosArrived(arrayOfDictionaries);
        break;
    case FacebookManager::RT_Likes:
        likesArrived(arrayOfDictionaries);
        break;
    case FacebookManager::RT_Like:
        likeArrived(arrayOfDictionaries);
        break;
    case FacebookManager::RT_AlbumByName:
        albumByNameArrived(arrayOfDictionaries);
        break;
    case FacebookManager::RT_PhotoByCaption:
        photoByCaptionArrived(arrayOfDictionaries);
        break;
    default:
        break;
    }
}

void FacebookResultHandler::albumsArrived(SocialValue::Array const& rows)
{
    if (!mCache) {
        return;
    }
    // Saved before the pending like is looked at, so that its pack can be found among the albums
    // that have just arrived.
    mCache->saveLevelPackages(rows);
    if (!mPending || !mPending->hasPendingLike) {
        return;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    int number = 0;
    // A pack that is still unknown after the save, or a level id that is no number, means the like
    // cannot be carried out, so it is dropped rather than left waiting.
    if (!mCache->getLevelPackageIDWithIdOrName(mPending->pendingLevelPackID, &context, nullptr) ||
        !levelNumber(mPending->pendingLevelID, number)) {
        mPending->dropPendingLike();
        return;
    }
    // The like waits while the bridge fetches the pack's photos.
    Ostra::Message message(kMessageCategory, MID_GetLevelLikes);
    message.mProperties.setValueForKey("LevelPackID", Ostra::Property(mPending->pendingLevelPackID));
    message.mProperties.setValueForKey("LevelID", Ostra::Property(number));
    broadcast(message);
}

// Stores the photos as levels and then finishes a like that waited for them. The like is let go in
// either case: it is sent on if pack and level are now in the cache, and forgotten if not.
void FacebookResultHandler::photosArrived(SocialValue::Array const& rows)
{
    if (!mCache) {
        return;
    }
    for (SocialValue const& photo : rows) {
        mCache->saveLevel(photo);
    }
    if (!mPending || !mPending->hasPendingLike) {
        return;
    }
    // Copies, because dropPendingLike empties both texts.
    std::string const packID = mPending->pendingLevelPackID;
    std::string const levelID = mPending->pendingLevelID;
    // Dropped before the message goes out: the bridge may store a new pending like while handling it.
    mPending->dropPendingLike();
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<std::string> const cachedPack = mCache->getLevelPackageIDWithIdOrName(packID, &context, nullptr);
    int number = 0;
    if (!cachedPack || !levelNumber(levelID, number) ||
        !mCache->getLevelIDWithLevelName(levelNameOf(number), *cachedPack, &context, nullptr)) {
        return;
    }
    Ostra::Message message(kMessageCategory, MID_LikeLevel);
    // The pack goes out under the id or name the like was stored with, not under the id found in
    // the cache.
    message.mProperties.setValueForKey("LevelPackID", Ostra::Property(packID));
    message.mProperties.setValueForKey("LevelID", Ostra::Property(number));
    broadcast(message);
}

void FacebookResultHandler::likesArrived(SocialValue::Array const& rows)
{
    std::string objectID;
    // getLikesForItem asks about one photo, so the first row is the whole answer. textForm is used
    // so that the id can be read as text.
    if (!mCache || rows.empty() || !rows[0]["object_id"].textForm(objectID)) {
        return;
    }
    mCache->updateLevelInfo(rows[0]["like_info"], objectID);
}

void FacebookResultHandler::likeArrived(SocialValue::Array const& rows)
{
    SocialValue const result = rows.empty() ? SocialValue() : rows[0]["result"];
    // The answer may come as a boolean or as the word "true" in any case; both count as success.
    bool const succeeded = result.asBoolean() || equalsIgnoringCase(result.asString(), "true");
    if (succeeded) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SUCCESS\n");
    }
    Ostra::Message message(kMessageCategory, MID_LikeResult);
    message.mProperties.setValueForKey("LikeSuccessful", Ostra::Property(succeeded ? 1 : 0));
    broadcast(message);
}

void FacebookResultHandler::requestFailed(int type, Platform::SocialError const&)
{
    if (type == FacebookManager::RT_Like) {
        // A failed like goes through likeArrived without rows, so the game receives an
        // MID_LikeResult message for it just as for an answered one.
        likeArrived(Platform::SocialValue::Array());
    }
}

// The first reply in publishing an action: the album's id leads to a search for the photo, whose
// reply goes to photoByCaptionArrived. The action stays pending in between, and is dropped here
// when the album cannot be found.
void FacebookResultHandler::albumByNameArrived(SocialValue::Array const& rows)
{
    if (!mPending || !mPending->hasPendingActionToPublish) {
        return;
    }
    if (rows.empty()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "RESPONSE WAS EMPTY!\n");
        mPending->dropPendingAction();
        return;
    }
    std::string albumID;
    if (!rows[0]["object_id"].textForm(albumID) || albumID.empty() || !mManager) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "COULDNT FIND ALBUM\n");
        mPending->dropPendingAction();
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "About to search for photos\n");
    mManager->fetchPhotoByIndex(mPending->pendingFacebookPhotoIndex, albumID);
}

// The last step of a pending action: takes the first photo found and publishes the action with its
// id.
void FacebookResultHandler::photoByCaptionArrived(SocialValue::Array const& rows)
{
    if (!mPending || !mPending->hasPendingActionToPublish || rows.empty() || !mManager) {
        return;
    }
    std::string photoID;
    std::string imageURL;
    if (!rows[0]["object_id"].textForm(photoID)) {
        return;
    }
    // The result is not checked, as the picture is optional: the action is published even when no
    // address could be read.
    rows[0]["src_big"].textForm(imageURL);
    mManager->publishActionWithType(mPending->pendingFacebookActionType, mPending->pendingFacebookObjectType,
                                    mPending->pendingFacebookObjectTitle, photoID, mLocale, imageURL);
    // Only the flag is lowered; the texts stay until they are replaced or dropped, and the flag
    // decides whether they count.
    mPending->hasPendingActionToPublish = false;
    // Goes out as soon as the request has been sent. The network's reply comes later and has no
    // reader in requestSuccessful.
    broadcast(Ostra::Message(kMessageCategory, MID_ActionPublished));
}

}  // namespace Shell
