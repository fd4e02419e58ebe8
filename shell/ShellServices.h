// Shell::ShellServices — the platform services the message bridge and the
// application life cycle reach, but that this program does not provide itself:
// the social network and its level-likes cache, the short-message sheet, ads,
// downloadable content, the cloud key-value store, analytics, the referral
// store, push notifications, reachability, external pages, image downloads
// and the earlier-game demo.
//
// Every operation has a default that answers like a service that is not there:
// not available, not logged in, not connected, banner height 0, nothing
// downloaded, nothing shown; actions do nothing. Code that brings a service
// derives from this class, overrides what it provides and hands the object to
// the view controller (TarrowGameViewController::setServices) before start-up.
// The bridge still sends every reply the game waits for, filled with these
// neutral answers, so the game never waits for an answer that cannot come.
//
// Arguments are data from game code and content (level names, album names,
// addresses). Addresses are only ever passed to openURL and downloadImage
// here; the shell never opens, runs or turns them into paths itself.
//
// Ownership: the view controller shares ownership of its services object.
// Thread: everything is called on the main thread; answers that arrive later
// (a login outcome, downloaded bytes) must be delivered on the main thread too.
#pragma once

#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Shell {

struct ScreenImage;

class ShellServices {
public:
    // Text key -> text value pairs of one analytics event.
    typedef std::map<std::string, std::string> AnalyticsContext;
    // Downloaded bytes; `succeeded` false (and no bytes) when the download failed.
    typedef std::function<void(bool succeeded, std::vector<unsigned char> const& bytes)> ImageDownloaded;

    // Likes of one level as the likes cache holds them.
    struct LevelLikes {
        int numberOfLikes = 0;
        int userLikes = 0;
    };

    // A social action to publish once its photo is found.
    struct SocialAction {
        std::string actionType;
        std::string objectType;
        std::string objectTitle;
        std::string albumName;
        std::string photoCaption;  // selects the photo within the album
    };

    // Reachability: ShellServices::internetConnectionStatus answers one of these.
    enum ConnectionStatus { NotReachable = 0, ReachableViaMobile = 1, ReachableViaWiFi = 2 };

    virtual ~ShellServices() {}

    // ---- social network and the level-likes cache ----

    // Whether the social network can be used at all (default false).
    virtual bool facebookAvailable() { return false; }
    // Whether a user is logged in to the social network (default false).
    virtual bool isFacebookLoggedIn() { return false; }
    // Starts a login asking for `permissions`. True when an attempt started: its
    // outcome is then broadcast later as message 63. False (default): nothing
    // started, and the caller reports the failed login itself.
    virtual bool facebookLogin(std::vector<std::string> const& permissions)
    {
        (void)permissions;
        return false;
    }
    // Logs out and has the likes cache forget the user's likes.
    virtual void facebookLogout() {}
    // Opens a feed dialog with "picture", "link", "caption" and "name".
    virtual void openFeedDialog(Ostra::PropertyList const& parameters) { (void)parameters; }
    // Fetches the albums of the maker's page or the photos of the pack's album,
    // whichever the likes cache lacks for `levelPackID`.
    virtual void fetchPackPhotos(std::string const& levelPackID) { (void)levelPackID; }
    // Asks for the likes of a level (`levelName` is how the cache names it),
    // fetching the pack's albums or photos first when the cache lacks them.
    virtual void requestLevelLikes(std::string const& levelPackID, std::string const& levelName)
    {
        (void)levelPackID;
        (void)levelName;
    }
    // The cached likes of a level; false (default) when the level is not cached.
    virtual bool cachedLevelLikes(std::string const& levelPackID, std::string const& levelName, LevelLikes& likes)
    {
        (void)levelPackID;
        (void)levelName;
        (void)likes;
        return false;
    }
    // Likes a level, or remembers the like (pack, level number as text) until
    // the level's photo is known and completes it then.
    virtual void likeLevel(std::string const& levelPackID, std::string const& levelID, std::string const& levelName)
    {
        (void)levelPackID;
        (void)levelID;
        (void)levelName;
    }
    // Remembers the action and looks its album up among the maker's albums;
    // publishes it once the photo is found.
    virtual void publishAction(SocialAction const& action) { (void)action; }
    // Renews the social session when the program returns from the background.
    virtual void authenticateSocialSession() {}
    // The social network's login callback; true when the address was its own.
    virtual bool handleSocialURL(std::string const& url)
    {
        (void)url;
        return false;
    }

    // ---- sharing sheets ----

    // Presents the short-message sheet with `message` and, when given, the
    // screen image (valid during the call only; copy what must be kept).
    // `finished` must be called once the sheet is gone. Only asked while the
    // view controller reports the sheet available.
    virtual void shareOnTwitter(std::string const& message, ScreenImage const* image, std::function<void()> finished)
    {
        (void)message;
        (void)image;
        (void)finished;
    }

    // ---- pages, links and other applications ----

    // Whether the system could open `url` (default false: nothing can).
    virtual bool canOpenURL(std::string const& url)
    {
        (void)url;
        return false;
    }
    // Opens `url` with the system.
    virtual void openURL(std::string const& url) { (void)url; }
    // Shows the referral store page over the game; true when it is up. The
    // frames keep running while it is (the pumps that close it run in them):
    // the view controller pauses the game, draws the page's panel over it and
    // gives the page the touches.
    virtual bool showReferralStore() { return false; }
    // Whether a full-screen page (referral store, promotion) covers the game.
    virtual bool isShowingFullScreenPage() { return false; }
    // Whether the page up also holds the game still beneath it.
    virtual bool fullScreenPageHoldsTheGame() { return isShowingFullScreenPage(); }
    // The application is active again: a promotional page whose link the
    // system opened outside goes now.
    virtual void removeInterstitialIfAsked() {}
    // The title of the page up ("" when none is).
    virtual std::string fullScreenPageTitle() { return std::string(); }
    // The player closes the page up (its close button); nothing when none is.
    virtual void closeFullScreenPage() {}
    // Shows the platform's achievements page; true when it is up.
    virtual bool showAchievementsPage() { return false; }
    // Shows a one-button alert.
    virtual void showAlert(std::string const& title, std::string const& message, std::string const& button)
    {
        (void)title;
        (void)message;
        (void)button;
    }

    // ---- analytics ----

    // Queues one analytics event.
    virtual void logAnalyticsEvent(std::string const& name, AnalyticsContext const& context)
    {
        (void)name;
        (void)context;
    }
    // Asks the backend again how much the analytics library may track.
    virtual void initAnalyticsLoggingLevel() {}

    // ---- cloud key-value store ----

    virtual void initLocalPlayerData() {}
    virtual void getRemotePlayerData() {}
    virtual void clearCloudData() {}
    virtual void updateLocalPlayerDataAndSendToCloud() {}
    virtual void registeriCloudNotifications() {}
    virtual void unregisteriCloudNotifications() {}

    // ---- push notifications ----

    // What became of one registration for push notifications: true once the
    // backend accepted the device's token, false when the platform refused
    // to register the device.
    typedef std::function<void(bool registered)> PushRegistered;
    // Registers for remote notifications of sound and alert and hands the
    // device's token to the backend. `outcome` is called at most once, on the
    // main thread, when one of the two is known; never when nothing could be
    // sent (no push service set up) or the backend refused the token (logged).
    virtual void registerForPushNotifications(PushRegistered outcome) { (void)outcome; }

    // ---- reachability ----

    // The current internet connection (default NotReachable).
    virtual int internetConnectionStatus() { return NotReachable; }

    // ---- downloadable content ----

    // Asks the server for the catalogue of downloadable content.
    virtual void requestVALTAssetCatalog() {}
    // Suspends the catalogue client's queue and saves its catalogue to `catalogPath`.
    virtual void suspendCatalogueDownloads(std::string const& catalogPath) { (void)catalogPath; }
    // Resumes the catalogue client's and the voice downloads' queues.
    virtual void resumeDownloads() {}
    // Whether the demo content's downloaded file is complete (default false).
    virtual bool isDemoContentDownloaded() { return false; }
    virtual void downloadDemoAsset(std::string const& assetName) { (void)assetName; }
    virtual void stopDemoDownloads() {}
    // Makes `assetName` the voice pack to fetch and requests the catalogue.
    virtual void startVoiceDownload(std::string const& assetName) { (void)assetName; }
    virtual void suspendVoiceDownloads() {}
    virtual void stopVoiceDownloads() {}
    // Whether the voice folder holds the pack `assetName` (e.g. "LocalizedVO-fr").
    virtual bool voicePackInstalled(std::string const& assetName) { (void)assetName; return false; }
    // Starts downloading an image. True when it started: `done` is then called
    // once, on the main thread. False (default): `done` is never called.
    virtual bool downloadImage(std::string const& url, ImageDownloaded done)
    {
        (void)url;
        (void)done;
        return false;
    }

    // ---- banners, tiles and interstitials ----

    virtual void requestPostInterstitial() {}
    // Shows the banner for the screen numbered `screenName`.
    virtual void showBanner(int screenName) { (void)screenName; }
    virtual void hideBanner() {}
    // Asks for banners again after the program returns to the foreground.
    virtual void resumeBanner() {}
    // Height of the visible banner in points (default 0: none).
    virtual int bannerHeight() { return 0; }
    // Tile ads, zone 0 to 2 (the caller never passes another zone).
    virtual void showTileAd(int zone) { (void)zone; }
    // Centres the tile at `position`; `size` (null: unchanged) resizes it.
    virtual void placeTileAd(int zone, Ostra::Vector2 const& position, Ostra::Vector2 const* size)
    {
        (void)zone;
        (void)position;
        (void)size;
    }
    virtual void hideTileAd(int zone) { (void)zone; }
    // Has the tile check for an ad; true when it has one (default false).
    virtual bool checkTileAd(int zone)
    {
        (void)zone;
        return false;
    }

    // ---- the earlier-game demo ----

    // Starts the demo (which replaces the bridge while it runs).
    virtual void loadDeruzEzuv() {}
    // The program goes inactive while the demo may be running.
    virtual void demoSuspended() {}
};

}  // namespace Shell
