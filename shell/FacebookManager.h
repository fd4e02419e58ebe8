// Shell::FacebookManager — the shell's client of the social network
// (Platform::SocialNetwork): the login session and its access token, the
// token archive that lets the next run log in without UI, the queries that
// feed the level-likes cache, likes, photo uploads, published actions and
// dialogs. Results go to a delegate (FacebookManagerDelegate).
//
// Session life: logged out -> login with the read permission "user_photos"
// -> session open (loginSuccess) -> publish permission "publish_stream" ->
// logged in (permissionsSuccess, token archive written) -> logout, a closed
// session or an authentication error -> logged out (logoutSuccess, token
// archive deleted).
//
// Configuration: the application id, namespace and secret come from
// SocialSettings; the secret is never part of the program. An empty secret is
// read from the environment variable TARROW_SOCIAL_APP_SECRET. Without an
// application id and a secret of 32 lower-case hex digits the manager is "not
// configured": it opens no session and restores no token, and every login
// fails at once (loginFailed(false)) with a log line that names neither value.
//
// Token archive: "facebook_access.bin" in the user's library folder, owner
// read/write only (0600), replaced atomically. The token is never logged.
//
// Replies: an array goes to the delegate as it came, a dictionary or a bare
// answer as the one row; an empty (null) reply is reported as a failed request.
//
// Thread: main thread only. Answers of the network arrive when the platform
// queue is pumped (Platform::SocialNetwork::pump), on the pumping thread;
// answers that arrive after the manager is gone are dropped. The delegate is
// not owned and must outlive the manager or be cleared first.
#pragma once

#include "Platform/SocialNetwork.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Shell {

class PackageLevelHandler;

// What start-up hands the social-network client.
struct SocialSettings {
    std::string appID;                       // the network's id of the program (decimal)
    std::string urlSchemeSuffix = "zktlite";  // tells this program's login return address apart
    std::string appSecret;                   // empty: taken from TARROW_SOCIAL_APP_SECRET
    std::string appNamespace;                // the program's namespace for published actions
    // The web page that describes a published object to the network.
    std::string objectPageAddress = "https://social.tarrow.invalid/zkf_fb_object.php";
};

// What the manager reports. Every call is optional: the defaults do nothing.
class FacebookManagerDelegate {
public:
    virtual ~FacebookManagerDelegate() {}
    // The session opened with the read permission.
    virtual void loginSuccess() {}
    // The publish permission was granted: the player is logged in.
    virtual void permissionsSuccess() {}
    // A login or permission request failed; `cancelled` when the player cancelled it.
    virtual void loginFailed(bool cancelled) { (void)cancelled; }
    virtual void logoutSuccess() {}
    // A request of `type` (FacebookManager::RequestType) answered; every row is a dictionary.
    virtual void requestSuccessful(int type, Platform::SocialValue::Array const& arrayOfDictionaries)
    {
        (void)type;
        (void)arrayOfDictionaries;
    }
    // A request of `type` failed (-1 when the request was no longer known).
    virtual void requestFailed(int type, Platform::SocialError const& error)
    {
        (void)type;
        (void)error;
    }
};

class FacebookManager {
public:
    // The number a result is reported with.
    enum RequestType : int {
        RT_Albums = 0,          // albums of an owner
        RT_Photos = 1,          // photos of an album
        RT_Likes = 2,           // likes of one photo
        RT_Like = 3,            // like an object
        RT_PhotoUpload = 4,     // upload a photo to the player's wall
        RT_Action = 5,          // publish an action
        RT_AlbumByName = 6,     // an owner's album of a given name
        RT_PhotoByCaption = 7,  // an album's photo whose caption holds a text
    };
    enum DialogType : int { DT_Feed = 0, DT_OAuth = 1, DT_AppRequests = 2 };

    typedef std::function<void(std::string const& title, std::string const& message, std::string const& button)>
        AlertPresenter;

    static char const* const kTokenArchiveName;  // "facebook_access.bin"
    static char const* const kSecretVariable;    // "TARROW_SOCIAL_APP_SECRET"

    // An idle manager: not configured, not logged in. `delegate` may be null;
    // `libraryDir` is the user's library folder (the token archive's home).
    FacebookManager(FacebookManagerDelegate* delegate, std::string const& libraryDir);
    // Drops the answers still on their way.
    ~FacebookManager();

    FacebookManager(FacebookManager const&) = delete;
    FacebookManager& operator=(FacebookManager const&) = delete;

    // ---- set-up and session ----

    // Start-up's entry: the secret from the settings or the environment, then
    // initWithAppID. False (logged, nothing opened) when not configured.
    bool initWithSettings(SocialSettings const& settings);
    // Stores the values, makes a new active session and either logs in from
    // the device's cached token or restores the token archive.
    // IsLoggedIn = whether the restored token is still valid.
    void initWithAppID(std::string const& appID, std::string const& urlSchemeSuffix, std::string const& appSecret,
                       std::string const& appNamespace);
    void initWithAppID(std::string const& appID, std::string const& appSecret, std::string const& appNamespace);
    // Back from the background: IsLoggedIn = the token's validity; an invalid one deletes the archive.
    void authenticateSession();
    // Logs in with the read permission "user_photos" (through the system
    // account when there is one or when no permissions are given).
    void loginTryPermissions(std::vector<std::string> const& permissions);
    // Makes and opens a new active session; false without login UI and without
    // a cached token (nothing changes), else whether the session is already open.
    bool openActiveSessionWithPermissions(std::vector<std::string> const& permissions, bool allowLoginUI,
                                          bool allowSystemAccount, bool isRead,
                                          Platform::DefaultAudience audience);
    // Asks the open session for publish permissions.
    void loginWithPermissions(std::vector<std::string> const& permissions);
    // Logs out (logoutSuccess) and closes the active session, forgetting its token.
    void logout();
    // Whether the active session holds "publish_stream".
    bool hasPublishPermissions() const;
    // The login page's return address; true when the active session took it.
    bool handleURL(std::string const& url);
    bool IsLoggedIn() const { return mIsLoggedIn; }
    bool isRequestingLogIn() const { return mIsRequestingLogIn; }
    bool isConfigured() const { return mConfigured; }

    // ---- requests (answers reach the delegate by RequestType) ----

    void fetchAlbums(std::string const& owner);
    void fetchPhotos(std::string const& albumID);
    void getLikesForItem(std::string const& objectID);
    void likeItem(std::string const& objectID);
    // `image` holds the encoded image's bytes.
    void postImageToWall(std::string const& image);
    void postImageToWall(std::string const& image, std::string const& message);
    void fetchAlbumByName(std::string const& name, std::string const& ownerID);
    void fetchPhotoByIndex(std::string const& captionText, std::string const& albumID);
    // Publishes "namespace:action" about the object page describing the photo.
    void publishActionWithType(std::string const& actionType, std::string const& objectType,
                               std::string const& objectTitle, std::string const& redirectPhotoID,
                               std::string const& locale, std::string const& imageURL);
    // Publishes "namespace:action" about an object page of the caller's own.
    void publishActionWithURL(std::string const& url, std::string const& actionType, std::string const& objectType,
                              std::string const& imageURL);
    // Opens the dialog "feed" (0), "oauth" (1) or "apprequests" (2); other
    // types are logged and ignored. Outcomes are not reported.
    void createDialogOfType(int type, std::map<std::string, std::string> const& params);
    // Runs a query of the network's query language as request `type`.
    void makeFQLQuery(std::string const& query, int type);

    // ---- what the network reports (public so the platform glue and tests can drive them) ----

    void sessionStateChanged(Platform::SocialSessionPtr const& session, Platform::SessionState state,
                             Platform::SocialError const* error);
    void fbDidLogin();
    void fbPermissionsGained();
    void fbDidNotLogin(bool cancelled);
    void fbDidLogout();
    void requestDidLoad(int requestID, Platform::SocialValue const& result);
    void requestDidFailWithError(int requestID, Platform::SocialError const& error);

    // ---- token archive ----

    // Writes the client's token and expiry (only while logged in); false when it could not.
    bool encodeAccessTokens();
    // Reads the archive into the client and opens the active session from it;
    // false when there was no readable archive (a damaged one is deleted).
    bool decodeAccessTokens();
    std::string tokenArchivePath() const;

    // ---- the client's copy of the session's token ----

    bool isSessionValid() const;
    std::string const& accessToken() const { return mAccessToken; }
    int64_t expirationDate() const { return mExpirationDate; }

    // ---- helpers ----

    // The secret to use: `configured` when not empty, else the environment's value (may be empty).
    static std::string resolveAppSecret(std::string const& configured);
    // A value for a quoted text of the query language: backslashes and single quotes escaped.
    static std::string escapeFQLText(std::string const& text);
    // Percent-escapes everything but letters, digits and "-._~" (UTF-8 bytes one by one).
    static std::string percentEscape(std::string const& text);

    void setDelegate(FacebookManagerDelegate* delegate) { mDelegate = delegate; }
    FacebookManagerDelegate* delegate() const { return mDelegate; }
    // Shows session errors to the player; by default they are logged.
    void setAlertPresenter(AlertPresenter presenter) { mAlertPresenter = std::move(presenter); }
    void setObjectPageAddress(std::string const& address) { mObjectPageAddress = address; }
    // Requests sent and not yet answered.
    std::size_t pendingRequestCount() const { return mRequests.size(); }

private:
    int sendRequest(Platform::SocialRequest request, int type);
    void copyTokenFromSession();
    void openActiveSessionHandler(Platform::SocialSessionPtr const& session, Platform::SessionState state,
                                  Platform::SocialError const* error);
    void deleteTokenArchive();
    std::function<void(Platform::SocialSessionPtr const&, Platform::SessionState, Platform::SocialError const*)>
    stateHandler();

    FacebookManagerDelegate* mDelegate;
    std::string mLibraryDir;
    std::string mAppID;
    std::string mAppSecret;
    std::string mAppNamespace;
    std::string mURLSuffix;
    std::string mObjectPageAddress;
    bool mConfigured;
    bool mIsLoggedIn;
    bool mIsRequestingLogIn;
    // The legacy client's token: what requests are made with.
    std::string mAccessToken;
    int64_t mExpirationDate;
    // request identity -> RequestType
    std::map<int, int> mRequests;
    AlertPresenter mAlertPresenter;
    // Answers of the network hold a weak reference to this and are dropped once it is gone.
    std::shared_ptr<FacebookManager*> mSelf;
};

// The pending like and pending action the message bridge stores for the
// result handling below.
struct PendingSocialState {
    bool hasPendingLike = false;
    std::string pendingLevelPackID;
    std::string pendingLevelID;  // the level number, as text
    bool hasPendingActionToPublish = false;
    std::string pendingFacebookActionType;
    std::string pendingFacebookObjectType;
    std::string pendingFacebookObjectTitle;
    std::string pendingFacebookPhotoIndex;  // the caption text that picks the photo

    void dropPendingLike();
    void dropPendingAction();
};

// The program's answers to the manager (the view controller's social
// callbacks): login results become message 63 for the game, query results
// fill the level-likes cache and carry the pending like and action forward
// (messages 90, 93, 94, 96). Messages go out on the engine's broadcaster with
// category 16. Neither the manager, the cache nor the pending state is owned.
class FacebookResultHandler : public FacebookManagerDelegate {
public:
    enum MessageID : int {
        MID_FacebookLoginStatus = 63,    // "isLoggedIn" int
        MID_GetLevelLikes = 90,          // "LevelPackID", "LevelID" int
        MID_LikeLevel = 93,              // "LevelPackID", "LevelID" int
        MID_LikeResult = 94,             // "LikeSuccessful" int
        MID_ActionPublished = 96,        // no payload
    };

    FacebookResultHandler(FacebookManager* manager, PackageLevelHandler* cache, PendingSocialState* pending);

    // The current language and country code handed with published actions ("en_US").
    void setLocale(std::string const& locale) { mLocale = locale; }

    void loginSuccess() override;
    void permissionsSuccess() override;
    void loginFailed(bool cancelled) override;
    void logoutSuccess() override;
    void requestSuccessful(int type, Platform::SocialValue::Array const& arrayOfDictionaries) override;
    // A like that fails is answered as unsuccessful, so the game never waits for it.
    void requestFailed(int type, Platform::SocialError const& error) override;

private:
    void broadcastLoginStatus();
    void albumsArrived(Platform::SocialValue::Array const& rows);
    void photosArrived(Platform::SocialValue::Array const& rows);
    void likesArrived(Platform::SocialValue::Array const& rows);
    void likeArrived(Platform::SocialValue::Array const& rows);
    void albumByNameArrived(Platform::SocialValue::Array const& rows);
    void photoByCaptionArrived(Platform::SocialValue::Array const& rows);

    FacebookManager* mManager;
    PackageLevelHandler* mCache;
    PendingSocialState* mPending;
    std::string mLocale;
};

}  // namespace Shell
