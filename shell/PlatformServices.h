// Shell::PlatformServices — the services this program provides itself: the
// social network (through FacebookManager and its FacebookResultHandler), the
// level-likes cache (PackageLevelHandler) and the achievements page (through
// GameCenterManager), reachability (the shared JXOReachability) and
// downloadable content (through the view controller's DownloadGlue, handed
// over with setDownloadGlue). Every other service keeps the neutral answer of
// ShellServices.
//
// Start-up makes one (step 10) unless services were handed to the view
// controller before it or the SocialManager hook is set; it then is the
// controller's services object.
//
// Social requests of the game (ids 60-67 and 89-95 of the message bridge):
//   available / logged in   the manager is configured / the manager's IsLoggedIn
//   login                   starts the manager's login; its outcome reaches the
//                           game later as message 63 (through the result handler).
//                           Refused at once (false) while the manager is not
//                           configured, so the bridge answers 63 with 0 itself.
//   logout                  the manager logs out, the cache forgets the user's likes
//   feed dialog             the network's "feed" dialog with the given texts
//   pack photos, likes      looked up in the cache first; what it lacks is fetched
//                           (the maker's albums, or the pack's photos), and a like
//                           of an uncached level waits as the pending like
//   published action        kept as the pending action while its album and photo
//                           are looked up
// Results come back through the result handler (messages 63, 90, 93, 94, 96).
// An unconfigured manager sends nothing to the network: those requests do nothing.
//
// Life cycle: back from the background the session is checked again
// (authenticateSocialSession); the login page's return address goes to the
// manager (handleSocialURL).
//
// Cloud key-value store: the six cloud operations go to the mirror this object
// owns (Tarrow::CloudMirror, of the same names), so the application's life
// cycle reaches it through the services like every other service; the message
// bridge hands the cloud messages to cloudMirror() itself. The mirror starts
// unavailable and then never touches the store: start-up makes it available
// only when StartupOptions::enableCloudMirror asks for it (development).
//
// Ownership: owns the social-network manager, its result handler, the
// pending like and action, and the cloud mirror. The likes cache and the
// achievements client are not owned: the cache must outlive this object; the
// achievements client and the download glue belong to the view controller,
// which releases its services before them (keep no other reference beyond the
// controller's life, or clear them with setGameCenterManager and
// setDownloadGlue); without a glue the download requests do nothing and
// answer "not downloaded".
//
// Backend services (startBackendServices, once, at start-up):
//   analytics        the shared JXOAnalytics: events of the game (message 13)
//                    go to its queue, saved in the caches folder when the
//                    program goes to the background. It starts with the network
//                    off and tracking restricted; only the backend's log-level
//                    answer turns the network on, and that question is asked
//                    only when BackendStartup::allowNetwork is set.
//   banners, tiles   a BannerAdController over Platform::AdBanner.
//   links            Platform::LinkOpener: probes answer for installed
//                    applications, and only http and https addresses open.
//   full-screen      the referral store and promotional interstitials.
//   pages            Interstitials need the network (allowNetwork); without
//                    it the referral store opens offline (its own offline
//                    page, nothing requested). One page at a time.
//                    The frames keep running while one is up: the view
//                    controller draws its panel (fullScreenPageTitle) and
//                    closes it on the player's tap (closeFullScreenPage);
//                    setFrameControl hears when one covers the game and
//                    when it is gone.
//   launch           with the network allowed: the promoter asks for the
//                    sponsor of the next launch, lays the sponsor picture kept
//                    from an earlier launch over the game for 5 s
//                    (sponsorSplashImage; the game runs and takes touches
//                    beneath it; without a kept picture nothing is shown and
//                    nothing waits), then asks for the launch interstitial.
//                    Promoter calls are signed with the promotion key and
//                    secret; without them it reports itself unconfigured and
//                    sends nothing.
//   push             with the network allowed, and only when the game asks
//                    (registerForPushNotifications, message 25): the platform
//                    is asked for the device's token, which goes to the
//                    backend (PushRegistration, signed like the promoter's
//                    calls; unconfigured without the pair). The backend's
//                    acceptance is seen by update(); a platform that refuses
//                    answers at once.
// update() runs their timers and drops closed pages; call it once per frame
// after the main-thread queue was pumped.
//
// Main thread only; answers of the network arrive when Platform::SocialNetwork
// is pumped (once per frame in the program).
#pragma once

#include "FacebookManager.h"
#include "ShellServices.h"
#include "UrlEntry.h"

#include "game/progress/CloudMirror.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BannerAdController;
class JXOAnalytics;
struct JXOLogLevelAnswer;
class JXOBackendResponse;
class JXOPromoter;
class JXOPromoViewController;
class JXNReferralStoreViewController;

namespace Shell {

// What the backend services start with.
struct BackendStartup {
    std::string analyticsKey;      // the analytics library's application key and secret
    std::string analyticsSecret;
    std::string promotionKey;      // the promotion service's key and secret (also sign the log-level call)
    std::string promotionSecret;
    // Where the analytics queue and promotion images are kept; "" leaves the settings' own.
    std::string cachesFolder;
    // Whether anything may be sent to the backend: the log-level question,
    // interstitials and the referral store. Off, analytics only queues and saves.
    bool allowNetwork = false;
    float viewWidth = 320.0f;      // the game view in points
    float viewHeight = 480.0f;
    float screenWidth = 320.0f;    // the engine's screen width
    bool isTablet = false;
};

// The program's keys: TARROW_ANALYTICS_KEY, TARROW_ANALYTICS_SECRET (else
// made-up placeholders no backend knows), TARROW_PROMOTION_KEY and
// TARROW_PROMOTION_SECRET (else empty: promotions, push registration and the
// log-level question are unconfigured). Everything else keeps its default.
BackendStartup programBackendStartup();

class DownloadGlue;
class GameCenterManager;
class PushRegistration;
class PackageLevelHandler;

// The program's own social-network settings: its application id and namespace.
// The secret is left empty, so the manager takes it from TARROW_SOCIAL_APP_SECRET.
SocialSettings programSocialSettings();

class PlatformServices : public ShellServices {
public:
    // The maker's page on the social network: the owner of the level-pack albums.
    static char const* const kMakerPageID;

    // A manager keeping its token archive in `libraryDir`, initialised with
    // `settings` (not configured without an app id and a valid secret: logged,
    // every login then fails). `locale` ("en_US") goes with published actions.
    // `cache` (not owned; null: no likes are cached or asked for) and
    // `gameCenter` (not owned; may be null: no achievements page) must outlive
    // this object.
    PlatformServices(std::string const& libraryDir, SocialSettings const& settings, std::string const& locale,
                     PackageLevelHandler* cache, GameCenterManager* gameCenter);
    // Drops the network's answers still on their way.
    ~PlatformServices() override;

    PlatformServices(PlatformServices const&) = delete;
    PlatformServices& operator=(PlatformServices const&) = delete;

    // ---- social network and the level-likes cache ----

    bool facebookAvailable() override;
    bool isFacebookLoggedIn() override;
    bool facebookLogin(std::vector<std::string> const& permissions) override;
    void facebookLogout() override;
    // Text values only: every parameter goes to the dialog as its text.
    void openFeedDialog(Ostra::PropertyList const& parameters) override;
    void fetchPackPhotos(std::string const& levelPackID) override;
    void requestLevelLikes(std::string const& levelPackID, std::string const& levelName) override;
    // Counts that are not whole numbers read as 0.
    bool cachedLevelLikes(std::string const& levelPackID, std::string const& levelName, LevelLikes& likes) override;
    void likeLevel(std::string const& levelPackID, std::string const& levelID, std::string const& levelName) override;
    void publishAction(SocialAction const& action) override;
    void authenticateSocialSession() override;
    bool handleSocialURL(std::string const& url) override;

    // ---- pages ----

    // While the player is signed in to the achievements service: "shows" the
    // page (here a log of the player's achievements) and answers true; else false.
    bool showAchievementsPage() override;

    // ---- analytics ----

    // Queued with the shared analytics front end (nothing without one).
    void logAnalyticsEvent(std::string const& name, AnalyticsContext const& context) override;
    // Asks the backend for the log level when the network is allowed and the
    // promotion key and secret are set; else nothing.
    void initAnalyticsLoggingLevel() override;
    // Applies a log-level answer: "NONE" network off and tracking restricted;
    // "CORE" network on, tracking restricted; any other level network on,
    // tracking unrestricted, and the player and user events logged. An ok
    // answer without a level changes nothing. A failed question is logged
    // with its status: network on, tracking restricted, except that after a
    // "NONE" the network stays off. The queue is flushed afterwards.
    void applyAnalyticsLogLevel(JXOLogLevelAnswer const& answer);

    // ---- pages and links ----

    bool canOpenURL(std::string const& url) override;
    // Only http and https addresses open (the launcher the program sets
    // takes https only).
    void openURL(std::string const& url) override;
    // The game's one-button notice with the title and message (its own button).
    void showAlert(std::string const& title, std::string const& message, std::string const& button) override;
    // Opens the store's page over the game (false while a page is up); with
    // the network not allowed it opens offline and sends nothing.
    bool showReferralStore() override;
    bool isShowingFullScreenPage() override;
    // A promotional page shown before the first after-level request (the
    // launch's) lets the game run on beneath it; every other page holds it.
    bool fullScreenPageHoldsTheGame() override;
    void removeInterstitialIfAsked() override;
    // The page's own title, else a plain name of the kind of page.
    std::string fullScreenPageTitle() override;
    void closeFullScreenPage() override;

    // Asks for the after-level interstitial (kind 2) to show now (network
    // allowed only); from then on a promotional page holds the game.
    void requestPostInterstitial() override;
    // The promotional page up, or null.
    JXOPromoViewController* interstitialPage() const { return mPageClosing ? nullptr : mInterstitial.get(); }
    // The picture (PNG or JPEG bytes) of the launch splash while it covers the game; empty otherwise.
    std::string const& sponsorSplashImage() const;

    // ---- images saved for the player ----

    // Fetches `url` as an image (PNG, JPEG, GIF or BMP of at most 4096 pixels
    // a side and 16 MiB) when the image policy allows the address; anything
    // else, refused addresses included, answers `done(false)`. Always true.
    bool downloadImage(std::string const& url, ImageDownloaded done) override;
    // The addresses images may come from (default: ImageSourcePolicy::fromEnvironment()).
    void setImageSourcePolicy(ImageSourcePolicy const& policy) { mImagePolicy = policy; }

    // ---- push notifications ----

    // See "push" above. Without the network allowed: logged, nothing is asked.
    void registerForPushNotifications(PushRegistered outcome) override;

    // ---- banners and tiles (BannerAdController) ----

    void showBanner(int screenName) override;
    void hideBanner() override;
    void resumeBanner() override;
    int bannerHeight() override;
    void showTileAd(int zone) override;
    void placeTileAd(int zone, Ostra::Vector2 const& position, Ostra::Vector2 const* size) override;
    void hideTileAd(int zone) override;
    // True when the tile holds an ad; one that arrives later waits for the
    // game's next question.
    bool checkTileAd(int zone) override;

    // ---- backend services ----

    // Starts analytics, banners and (with the network allowed) the promoter.
    // Once; a second call is ignored.
    void startBackendServices(BackendStartup const& startup);
    // Timers of the promoter, the analytics queue and the catalogue retries;
    // closed pages are dropped; a push registration the backend accepted is answered.
    void update(double seconds);
    // Told false when a full-screen page covers the game, true when it is gone
    // (the frames themselves never stop for a page).
    void setFrameControl(std::function<void(bool running)> control) { mFrameControl = std::move(control); }
    JXOAnalytics* analytics() const { return mAnalytics.get(); }
    BannerAdController* bannerAds() const { return mAds.get(); }
    // The push registration (made with the network allowed), or null.
    PushRegistration* pushRegistration() const { return mPush.get(); }

    // ---- reachability and downloadable content ----

    // The shared JXOReachability's internet status (the default route; no host is contacted).
    int internetConnectionStatus() override;
    // Each the glue's operation of the same name.
    void requestVALTAssetCatalog() override;
    void suspendCatalogueDownloads(std::string const& catalogPath) override;
    void resumeDownloads() override;
    bool isDemoContentDownloaded() override;
    void downloadDemoAsset(std::string const& assetName) override;
    void stopDemoDownloads() override;
    void startVoiceDownload(std::string const& assetName) override;
    bool voicePackInstalled(std::string const& assetName) override;
    void suspendVoiceDownloads() override;
    void stopVoiceDownloads() override;

    // ---- cloud key-value store: each the mirror's operation of that name ----

    void initLocalPlayerData() override;
    void getRemotePlayerData() override;
    void clearCloudData() override;
    void updateLocalPlayerDataAndSendToCloud() override;
    void registeriCloudNotifications() override;
    void unregisteriCloudNotifications() override;

    // ---- parts, for the shell and tests ----

    // The program's one cloud mirror (lives as long as this object).
    Tarrow::CloudMirror& cloudMirror() { return mCloudMirror; }

    FacebookManager* facebookManager() { return mManager.get(); }
    PendingSocialState const& pendingState() const { return mPending; }
    PackageLevelHandler* likesCache() { return mCache; }
    // Replaces (null: forgets) the achievements client.
    void setGameCenterManager(GameCenterManager* gameCenter) { mGameCenter = gameCenter; }
    // Replaces (null: forgets) the download glue (not owned).
    void setDownloadGlue(DownloadGlue* glue) { mDownloads = glue; }
    DownloadGlue* downloadGlue() const { return mDownloads; }

private:
    // The manager, when it may talk to the network; null (logged) otherwise.
    FacebookManager* _network(char const* what);
    // The cache's id of the pack `idOrName`; empty when the pack is not cached.
    std::string _cachedPack(std::string const& idOrName);
    // The cache's id of the level named `levelName` in the cached pack; empty when not cached.
    std::string _cachedLevel(std::string const& cachedPack, std::string const& levelName);

    PackageLevelHandler* mCache;
    GameCenterManager* mGameCenter;
    DownloadGlue* mDownloads;
    PendingSocialState mPending;
    // Declared before the manager, so the manager (which reports to it) goes first.
    std::unique_ptr<FacebookResultHandler> mResults;
    std::unique_ptr<FacebookManager> mManager;
    Tarrow::CloudMirror mCloudMirror;

    void _pageClosed();
    // A promotional page is up or has loaded: it stops the frames unless it is the launch's.
    void _pageCoversTheGame();

    BackendStartup mBackend;
    bool mBackendStarted = false;
    std::shared_ptr<JXOAnalytics> mAnalytics;
    std::shared_ptr<JXOBackendResponse> mLogLevelCall;
    bool mBackendRefusedTracking = false;  // the backend's last level was "NONE"
    std::unique_ptr<BannerAdController> mAds;
    std::unique_ptr<JXOPromoter> mPromoter;
    std::unique_ptr<JXOPromoViewController> mInterstitial;
    std::unique_ptr<PushRegistration> mPush;
    PushRegistered mPushOutcome;  // the game's request waiting for its answer
    bool mPushSubmitted = false;  // its token went to the backend, which has not accepted it yet
    void _pushAnswered(bool registered);
    ImageSourcePolicy mImagePolicy = ImageSourcePolicy::fromEnvironment();
    std::unique_ptr<JXNReferralStoreViewController> mReferralStore;
    bool mPageClosing = false;  // a page closed inside its own call: dropped at the next update
    bool mInitialBootup = true;        // no after-level interstitial asked for yet
    bool mRemoveInterstitial = false;  // the page's link opened outside: it goes when the application is back
    std::function<void(bool running)> mFrameControl;
    // Answers that arrive after this object is gone find it expired.
    std::shared_ptr<PlatformServices*> mSelf;
};

}  // namespace Shell
