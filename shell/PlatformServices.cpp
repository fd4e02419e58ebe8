/*
 * Puts the game's platform requests (analytics, ads, full-screen pages, push, downloads, social
 * network, cloud data, achievements) behind one object that forwards them to the services doing
 * the work. The constructor sets up the social network alone; analytics, ads, the promoter and
 * push exist only after startBackendServices, and the last two only when it allows the network.
 * Results come back through callbacks that reach the object by a weak copy of mSelf, so they fall
 * silent once it is being destroyed. update has to be called regularly: it advances the timed
 * services, answers accepted push registrations and drops closed pages. Social requests look in
 * the level cache first and fetch what is missing, leaving unfinished work in mPending.
 */
#include "PlatformServices.h"

#include "DownloadGlue.h"
#include "GameCenterManager.h"
#include "PackageLevelHandler.h"
#include "PlayerNotice.h"
#include "PushRegistration.h"
#include "UrlEntry.h"

#include "GameMessageForwarder.h"

#include "game/progress/GameSettings.h"

#include "services/Analytics.h"
#include "services/BackendSettings.h"
#include "services/BannerAds.h"
#include "services/EasyURLDownloader.h"
#include "services/MainThreadQueue.h"
#include "services/Promotions.h"
#include "services/Reachability.h"
#include "services/ReferralStore.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/LinkOpener.h"
#include "Platform/RemoteNotifications.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

namespace Shell {

namespace {

char const* const kLogTag = "PlatformServices";

// Made-up identifiers until the program is registered with the network: no
// real application or page has these numbers.
char const* const kAppID = "123456789012345";
char const* const kAppNamespace = "tarrow-example";

// How long the kept sponsor picture covers the game at launch.
double const kSponsorSplashSeconds = 5.0;

// A count from the cache ("12"); anything but a whole number in int's range reads as 0.
int countFromText(std::string const& text)
{
    // Empty text has to be considered apart from the checks below: with nothing to parse, the end
    // pointer already equals the end of the text and would look like a full match.
    if (text.empty()) {
        return 0;
    }
    // strtol sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make good text read as 0.
    errno = 0;
    char* end = nullptr;
    long const value = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text: "12a" stops after two of three characters
    // and gives 0. The int limits matter where long is 64 bits wide: "3000000000" parses without
    // an error there and is turned down only by INT_MAX. A sign is accepted, so "-3" gives -3.
    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}

// A variable that is set but empty counts as not set and yields the fallback. The value is copied
// into a string at once, because the storage behind getenv may change when the environment does.
std::string fromEnvironment(char const* name, char const* fallback)
{
    char const* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

// Fills in the four keys and nothing else; the network switch, view sizes and caches folder are
// for the caller to set before passing the result to startBackendServices.
BackendStartup programBackendStartup()
{
    // Made-up keys in the backend's shapes; no backend accepts them.
    BackendStartup startup;
    startup.analyticsKey = fromEnvironment("TARROW_ANALYTICS_KEY", "00000000-0000-4000-8000-000000000000");
    startup.analyticsSecret = fromEnvironment("TARROW_ANALYTICS_SECRET", "00000000-0000-4000-8000-000000000001");
    // The promotion pair signs promoter, push and log-level calls: a real
    // secret, so none is built in (empty: those features are unconfigured).
    startup.promotionKey = fromEnvironment("TARROW_PROMOTION_KEY", "");
    startup.promotionSecret = fromEnvironment("TARROW_PROMOTION_SECRET", "");
    return startup;
}

// The page whose albums are searched: fetchAlbums and fetchAlbumByName are called with it whenever
// a pack is not in the cache yet or an action is published.
char const* const PlatformServices::kMakerPageID = "987654321098765";

SocialSettings programSocialSettings()
{
    SocialSettings settings;
    settings.appID = kAppID;
    settings.appNamespace = kAppNamespace;
    return settings;
}

// mCache and mGameCenter are borrowed: the destructor does not release them, and the methods here
// allow for either being null. mSelf holds nothing but the address of this object; callbacks keep
// weak copies of it, so resetting it tells them all that the object is gone. mDownloads starts as
// null, and the download methods test for that.
PlatformServices::PlatformServices(std::string const& libraryDir, SocialSettings const& settings,
                                   std::string const& locale, PackageLevelHandler* cache,
                                   GameCenterManager* gameCenter)
    : mCache(cache), mGameCenter(gameCenter), mDownloads(nullptr), mSelf(std::make_shared<PlatformServices*>(this))
{
    // The order matters. The handler takes the manager's pointer, so the manager is made first;
    // the locale and delegate are set before initWithSettings, so that a report made during
    // start-up already finds a complete handler. The handler also gets the address of mPending,
    // which is how publishAction and likeLevel pass it unfinished work.
    mManager.reset(new FacebookManager(nullptr, libraryDir));
    mResults.reset(new FacebookResultHandler(mManager.get(), mCache, &mPending));
    mResults->setLocale(locale);
    mManager->setDelegate(mResults.get());
    mManager->initWithSettings(settings);
}

PlatformServices::~PlatformServices()
{
    // The manager reports to the handler: it goes first, with its answers.
    mManager.reset();
    mResults.reset();
    // Pages and ads report to this object: they go while it is whole.
    mSelf.reset();
    // With mSelf reset, weak.lock() gives null in the callbacks, so a service that reports while
    // it is being torn down below no longer reaches this object. The analytics logger is cleared
    // by hand because it is static in the store's class and would otherwise outlive this object.
    mLogLevelCall.reset();
    JXNReferralStoreViewController::setAnalyticsLogger(nullptr);
    mReferralStore.reset();
    mInterstitial.reset();
    mPush.reset();
    mPromoter.reset();
    mAds.reset();
    mAnalytics.reset();
}

// ---------------------------------------------------------------- backend services

void PlatformServices::startBackendServices(BackendStartup const& startup)
{
    // Only the first call counts. A later one with other keys or another network switch is
    // ignored, and mBackend keeps the first call's values.
    if (mBackendStarted) {
        return;
    }
    mBackendStarted = true;
    mBackend = startup;
    // The folder is set before any service below is created, so they find it in place from the
    // start. An empty path leaves both shared settings as they were.
    if (!startup.cachesFolder.empty()) {
        JXOBackendSettings::shared().cachesFolder = startup.cachesFolder;
        PromotionSettings::shared().cachesFolder = startup.cachesFolder;
    }

    // The quit event and calls saved by an earlier run go out whenever the
    // player allows the network; everything else waits for the backend's log level.
    JXOBackendSettings::shared().networkAllowed = startup.allowNetwork;
    // The result may be null, which is why the analytics methods test mAnalytics before using it.
    // The network stays off for it here until applyAnalyticsLogLevel decides otherwise.
    mAnalytics = JXOAnalytics::initWithAppKey(startup.analyticsKey, startup.analyticsSecret);
    if (mAnalytics) {
        mAnalytics->setCanUseNetwork(false);
        mAnalytics->setRestrictedTracking(true);
    }
    // Callbacks capture this weak pointer rather than the object itself: a service may still hold
    // a callback when the object goes, and lock() then returns null instead of a dangling address.
    std::weak_ptr<PlatformServices*> weak = mSelf;
    JXNReferralStoreViewController::setAnalyticsLogger(
        [weak](std::string const& event, ReferralDictionary const& context) {
            if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
                (*self)->logAnalyticsEvent(event, AnalyticsContext(context.begin(), context.end()));
            }
        });

    // The banner controller is made whether or not the network is allowed. Its two index functions
    // read the game's settings when they are called, so they follow the player from level to level
    // instead of keeping the values of start-up.
    mAds.reset(new BannerAdController(startup.viewWidth, startup.viewHeight, startup.screenWidth, startup.isTablet));
    mAds->levelPackIndex = [] { return Tarrow::GameSettings::currentLevelPackIndex; };
    mAds->levelIndex = [] { return Tarrow::GameSettings::currentLevelIndex; };

    // Without the network neither mPromoter nor mPush is created, so code that uses them has to
    // test them first. Inside callbacks that got past weak.lock() no test is needed, since both
    // live until after mSelf is reset.
    if (startup.allowNetwork) {
        mPromoter.reset(new JXOPromoter(startup.promotionKey, startup.promotionSecret));
        JXOPromoterDelegate delegate;
        delegate.interstitialRequestOfTypeSucceeded = [weak](unsigned kind, std::string const& html) {
            std::shared_ptr<PlatformServices*> self = weak.lock();
            // Kind 0 is the sponsor request made further down for the next launch, so its answer
            // opens no page.
            if (!self || kind == 0) {
                return;
            }
            PlatformServices& services = **self;
            // A page arriving while another exists is dropped, not queued. A closed page still
            // counts until update has released it.
            if (services.mInterstitial || services.mReferralStore) {
                return;  // one page at a time
            }
            PromoRect frame;
            frame.width = services.mBackend.viewWidth;
            frame.height = services.mBackend.viewHeight;
            services.mInterstitial.reset(new JXOPromoViewController(frame));
            services.mInterstitial->buttonWidth = 38.0f;
            services.mInterstitial->buttonHeight = 38.0f;
            JXOPromoViewControllerDelegate pageDelegate;
            pageDelegate.didDismissInterstitial = [weak] {
                if (std::shared_ptr<PlatformServices*> owner = weak.lock()) {
                    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "didDismissInterstitial\n");
                    (*owner)->_pageClosed();
                }
            };
            // The system opens the address outside; the page stays, still,
            // until the application is active again, so a player who comes
            // back finds the game as it was left rather than a page that
            // vanished while they were away.
            pageDelegate.wantsOpenURL = [weak](std::string const& url) {
                if (std::shared_ptr<PlatformServices*> owner = weak.lock()) {
                    PlatformServices& services = **owner;
                    services.mInterstitial->webView()->stopLoading();
                    services.openURL(url);
                    services.mRemoveInterstitial = true;
                }
            };
            // Asked a second time because the answer may have changed while the page loaded: a
            // page opened during launch leaves the game running, but if requestPostInterstitial
            // has cleared mInitialBootup since, this call stops it.
            pageDelegate.htmlDidFinishLoading = [weak] {
                if (std::shared_ptr<PlatformServices*> owner = weak.lock()) {
                    (*owner)->_pageCoversTheGame();
                }
            };
            // Clears a request left over from an earlier page: if the player followed a link and
            // that page was then closed some other way, the flag would still be set and
            // removeInterstitialIfAsked would close this new page.
            services.mRemoveInterstitial = false;
            // The delegate goes in before the view is loaded and given its content, so no report
            // from the loading is missed.
            services.mInterstitial->setDelegate(pageDelegate);
            services.mInterstitial->loadView();
            services.mInterstitial->loadInterstitial(html);
            services._pageCoversTheGame();
        };
        delegate.interstitialRequestDidFailWithError = [weak](JXOError const& error) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "interstitialRequestDidFailWithError:%s\n",
                                  error.localizedDescription.c_str());
            // No page is coming, so the game is told to run again in case it was being held for
            // one.
            std::shared_ptr<PlatformServices*> self = weak.lock();
            if (self && (*self)->mFrameControl) {
                (*self)->mFrameControl(true);
            }
        };
        delegate.sponsorWillBeRemovedFromView = [](void*) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "sponsorWillBeRemovedFromView\n");
        };
        // After the launch splash (shown or not) comes the launch interstitial.
        delegate.sponsorComplete = [weak](bool) {
            if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
                (*self)->mPromoter->requestInterstitial(1);
                // The game starts running without waiting for the launch interstitial just
                // requested. If that page arrives while mInitialBootup is still set,
                // _pageCoversTheGame leaves the game running beneath it.
                if ((*self)->mFrameControl) {
                    (*self)->mFrameControl(true);
                }
            }
        };
        // The delegate must be in place before the requests, since the answer to the splash is
        // what leads on to the launch interstitial.
        mPromoter->setDelegate(delegate);
        // The sponsor of the next launch, then this launch's splash, if one was kept.
        mPromoter->requestInterstitial(0);
        mPromoter->presentSponsorInView(this, kSponsorSplashSeconds);

        // Registered only when the game asks for it (registerForPushNotifications).
        mPush.reset(new PushRegistration(startup.promotionKey, startup.promotionSecret));
    }
}

// ---------------------------------------------------------------- push notifications

void PlatformServices::registerForPushNotifications(PushRegistered outcome)
{
    // mPush is missing both before startBackendServices and when that was called without the
    // network. The request ends here and its outcome is not called.
    if (!mPush) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "push registration needs the backend's network; nothing is registered\n");
        return;
    }
    // The latest request is the one answered.
    mPushOutcome = std::move(outcome);
    // Cleared so that update does not answer this request on the strength of an earlier token.
    // From here there are two ways to an answer: a failure to register answers false directly,
    // while a submitted token is answered true by update once the backend has accepted it.
    mPushSubmitted = false;
    std::weak_ptr<PlatformServices*> weak = mSelf;
    Platform::RemoteNotifications::registerForRemoteNotifications(
        [weak](std::string const& token) {
            if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
                // Unconfigured (no promotion key and secret) nothing is sent, and nothing answers.
                (*self)->mPushSubmitted = (*self)->mPush->submitDeviceTokenInformation(token);
            }
        },
        [weak](std::string const& error) {
            if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
                (*self)->mPush->didFailToRegisterForRemoteNotifications(error);
                (*self)->_pushAnswered(false);
            }
        });
}

// The outcome is moved out and the member emptied before the call, so it runs at most once, and an
// outcome that registers again from inside the call does not have its new callback wiped
// afterwards. The explicit reset is needed because a moved-from function object is not guaranteed
// to be empty.
void PlatformServices::_pushAnswered(bool registered)
{
    mPushSubmitted = false;
    PushRegistered const outcome = std::move(mPushOutcome);
    mPushOutcome = PushRegistered();
    if (outcome) {
        outcome(registered);
    }
}

std::string const& PlatformServices::sponsorSplashImage() const
{
    // The method returns a reference, so the empty answer has to be an object that lasts; a
    // temporary string would be gone before the caller read it.
    static std::string const sNone;
    return mPromoter ? mPromoter->splashImage() : sNone;
}

bool PlatformServices::downloadImage(std::string const& url, ImageDownloaded done)
{
    // Both paths return true, so the return value does not tell whether the address was accepted;
    // that comes through done, which gets false and no bytes for a refused address or a failed
    // download.
    if (!mImagePolicy.allows(url)) {
        // Refused before anything is fetched; the answer still comes later, like any download's.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "image address refused: only https on the maker's hosts (TARROW_IMAGE_HOSTS)\n");
        Services::MainThreadQueue::post([done] {
            if (done) {
                done(false, std::vector<unsigned char>());
            }
        });
        return true;
    }
    // Turns the downloader's two reports into one call of done, with a copy of the bytes on
    // success. It refers to nothing in PlatformServices, so it needs no weak pointer and works
    // even after that object has gone.
    struct Delegate : EasyURLDownloaderNotifyProtocol {
        ImageDownloaded done;
        void downloadForURLCompleteWithObject(std::string const&, EasyURLDownloadResult const& object, int) override
        {
            done(true, std::vector<unsigned char>(object.bytes.begin(), object.bytes.end()));
        }
        void downloadForURLFailedWithError(std::string const&, JXOError const*, int) override
        {
            done(false, std::vector<unsigned char>());
        }
    };
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    // Wrapping the caller's function puts the test for an empty one in a single place, so the
    // delegate's methods can call theirs without checking.
    delegate->done = [done](bool succeeded, std::vector<unsigned char> const& bytes) {
        if (done) {
            done(succeeded, bytes);
        }
    };
    EasyURLDownloader::Request request;
    request.type = kEasyURLDownloadTypeImage;
    request.secureOnly = true;
    // Only the maker's hosts were allowed; a redirect elsewhere is refused.
    request.followRedirects = false;
    // The limits come from the same policy that approved the address, so a change to the policy
    // applies to the check and the download together.
    request.maxBytes = ImageSourcePolicy::kMaxBytes;
    request.maxImageSide = ImageSourcePolicy::kMaxSide;
    EasyURLDownloader::sharedDownloader()->startDownloading(url, delegate, request);
    return true;
}

void PlatformServices::update(double seconds)
{
    if (mAnalytics) {
        mAnalytics->update();
    }
    // The backend's acceptance of a submitted token (a refusal is only logged).
    if (mPushSubmitted && mPush->hasRegisteredForPush()) {
        _pushAnswered(true);
    }
    if (mPromoter) {
        mPromoter->advanceTime(seconds);
    }
    if (mDownloads) {
        mDownloads->advanceTime(seconds);  // catalogue retries
    }
    // This comes last so that a page closed by one of the calls above is released in the same
    // update. At most one of the two pages exists, so resetting both covers either case, and the
    // game is then allowed to run again.
    if (mPageClosing) {
        mPageClosing = false;
        mInterstitial.reset();
        mReferralStore.reset();
        if (mFrameControl) {
            mFrameControl(true);
        }
    }
}

// Stops the game only after the launch phase: while mInitialBootup is set, the game goes on
// running under the page. fullScreenPageHoldsTheGame follows the same rule for interstitials.
void PlatformServices::_pageCoversTheGame()
{
    if (!mInitialBootup && mFrameControl) {
        mFrameControl(false);
    }
}

// Sets a flag and nothing more, so several reports before the next update count as one. Until then
// the page object still exists, but isShowingFullScreenPage already answers false.
void PlatformServices::_pageClosed()
{
    // Pages report their end from inside their own calls; they are dropped at the next update.
    mPageClosing = true;
}

// ---------------------------------------------------------------- analytics

void PlatformServices::logAnalyticsEvent(std::string const& name, AnalyticsContext const& context)
{
    // Events are passed on whatever the current log level is; whether they may leave the device is
    // governed by the switches that applyAnalyticsLogLevel sets on mAnalytics.
    if (!mAnalytics) {
        return;
    }
    Ostra::PropertyList properties;
    for (auto const& entry : context) {
        properties.setValueForKey(entry.first, Ostra::Property(entry.second));
    }
    properties.setValueForKey("Event", Ostra::Property(name));
    mAnalytics->logAnalyticsEventFromMessage(properties);
}

void PlatformServices::initAnalyticsLoggingLevel()
{
    if (!mAnalytics || !mBackend.allowNetwork) {
        return;
    }
    if (mBackend.promotionKey.empty() || mBackend.promotionSecret.empty()) {
        // The question is signed with the promotion pair: unsigned, it is not asked.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "the analytics level is not asked: no promotion key and secret\n");
        return;
    }
    std::weak_ptr<PlatformServices*> weak = mSelf;
    // The running call is kept in a member so that the destructor can drop it; asking again
    // replaces the earlier one.
    mLogLevelCall = JXORequestAnalyticsLogLevel(mBackend.promotionKey, mBackend.promotionSecret,
                                                [weak](JXOLogLevelAnswer const& answer) {
                                                    if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
                                                        (*self)->applyAnalyticsLogLevel(answer);
                                                    }
                                                });
}

// Turns the backend's answer into two switches, network use and restricted tracking: NONE gives
// off and restricted, CORE on and restricted, any other level text on and unrestricted.
// mBackendRefusedTracking remembers a NONE for later failures: after NONE a failed question keeps
// the network off, while after CORE it leaves it on but restricted.
void PlatformServices::applyAnalyticsLogLevel(JXOLogLevelAnswer const& answer)
{
    if (!mAnalytics) {
        return;
    }
    std::string const& level = answer.level;
    if (!answer.ok) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error: %s (Error Code: %d)\n",
                              answer.statusText.c_str(), int(answer.statusCode));
        // A failed question never overrides the backend's last "NONE": events
        // it refused would go out until the next answer.
        mAnalytics->setCanUseNetwork(!mBackendRefusedTracking);
        mAnalytics->setRestrictedTracking(true);
    } else if (!answer.hasLevel) {
        // Answered, but with nothing to say: everything stays as it is.
    } else if (level == "NONE") {
        mBackendRefusedTracking = true;
        mAnalytics->setCanUseNetwork(false);
        mAnalytics->setRestrictedTracking(true);
    } else if (level == "CORE") {
        mBackendRefusedTracking = false;
        mAnalytics->setCanUseNetwork(true);
        mAnalytics->setRestrictedTracking(true);
    } else {
        mBackendRefusedTracking = false;
        mAnalytics->setCanUseNetwork(true);
        mAnalytics->setRestrictedTracking(false);
        // Logged after the switches are set, so these events already fall under the unrestricted
        // level. The values are the literal text "NULL", not identifiers of the player or the
        // device.
        logAnalyticsEvent("player_info", {{"device_id", "NULL"}, {"player_id", "NULL"}});
        logAnalyticsEvent("user_info",
                          {{"device_id", "NULL"}, {"user_id", "NULL"}, {"user_id_domain", "NULL"}, {"user_profile", "NULL"}});
    }
    // Reached on every path, including a refusal, a failure and an answer without a level, so the
    // queue is flushed under the switches just decided.
    mAnalytics->flushAnalyticsQueue();
}

// ---------------------------------------------------------------- pages and links

bool PlatformServices::canOpenURL(std::string const& url)
{
    return Platform::LinkOpener::canOpenURL(url);
}

void PlatformServices::openURL(std::string const& url)
{
    Platform::LinkOpener::openURL(url);
}

// The notice has room for a title and a message only, so the third argument is ignored.
void PlatformServices::showAlert(std::string const& title, std::string const& message, std::string const&)
{
    showPlayerNoticeText(title, message);
}

bool PlatformServices::showReferralStore()
{
    // False means nothing was opened, either because a page is showing or because a closed one has
    // not yet been released by update.
    if (mReferralStore || mInterstitial) {
        return false;
    }
    // Plain init: the store's own addresses, and no URL cache of its own.
    mReferralStore.reset(new JXNReferralStoreViewController());
    mReferralStore->setViewSize(mBackend.viewWidth, mBackend.viewHeight);
    // Without the network switch the store still opens, offline: it asks for
    // nothing and shows its own offline page.
    if (!mBackend.allowNetwork) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "The referral store is offline: the network is not allowed\n");
    }
    // Size, network switch and delegate are all set before viewWillAppear, which starts the store;
    // set afterwards, they would come too late for its first load.
    mReferralStore->setNetworkAllowed(mBackend.allowNetwork);
    std::weak_ptr<PlatformServices*> weak = mSelf;
    mReferralStore->setDelegate([weak](JXNReferralStoreViewController*) {
        if (std::shared_ptr<PlatformServices*> self = weak.lock()) {
            (*self)->_pageClosed();
        }
    });
    mReferralStore->viewWillAppear();
    return true;
}

bool PlatformServices::isShowingFullScreenPage()
{
    return (mReferralStore || mInterstitial) && !mPageClosing;
}

bool PlatformServices::fullScreenPageHoldsTheGame()
{
    // The referral store holds the game at any time, an interstitial only once the launch phase is
    // over. So a launch interstitial gives false here although isShowingFullScreenPage gives true.
    return isShowingFullScreenPage() && (mReferralStore || !mInitialBootup);
}

void PlatformServices::removeInterstitialIfAsked()
{
    // Acts only if a link was followed from the page and the page is still open. The web view is
    // silenced first, then _pageClosed is called directly instead of dismiss, and update does the
    // actual release.
    if (mRemoveInterstitial && mInterstitial && !mPageClosing) {
        mRemoveInterstitial = false;
        mInterstitial->webView()->stopLoading();
        mInterstitial->webView()->clearDelegate();
        _pageClosed();
    }
}

std::string PlatformServices::fullScreenPageTitle()
{
    if (!isShowingFullScreenPage()) {
        return std::string();
    }
    // isShowingFullScreenPage has just established that one of the pages exists, so without a
    // store the interstitial must be there. The web view may still be missing or have no title
    // yet, which the fixed titles below cover.
    Platform::WebView const* page = mReferralStore ? mReferralStore->webView() : mInterstitial->webView();
    std::string const title = page != nullptr ? page->title() : std::string();
    if (!title.empty()) {
        return title;
    }
    return mReferralStore ? "More games" : "Special offer";
}

void PlatformServices::closeFullScreenPage()
{
    // Because a page that is closing no longer counts as showing, a second press of the close
    // button before the next update does nothing.
    if (!isShowingFullScreenPage()) {
        return;
    }
    // Each page reports its end to _pageClosed from inside these calls.
    if (mReferralStore) {
        mReferralStore->closeWebView();
    } else {
        mInterstitial->dismiss();
    }
}

// Clearing mInitialBootup ends the launch phase even when there is no promoter: from here on an
// interstitial stops the game while it is shown.
void PlatformServices::requestPostInterstitial()
{
    // Kind 2: the page shown after a level (kind 1 is the launch's).
    mInitialBootup = false;
    if (mPromoter) {
        mPromoter->requestInterstitial(2);
    }
}

// ---------------------------------------------------------------- banners and tiles

void PlatformServices::showBanner(int screenName)
{
    // Before startBackendServices there is no mAds, and a banner or tile request made then is
    // dropped, not remembered for later.
    if (mAds) {
        mAds->showBanner(screenName);
    }
}

void PlatformServices::hideBanner()
{
    if (mAds) {
        mAds->hideBanner();
    }
}

void PlatformServices::resumeBanner()
{
    if (mAds) {
        mAds->showAds();
    }
}

int PlatformServices::bannerHeight()
{
    return mAds ? mAds->bannerHeight() : 0;
}

void PlatformServices::showTileAd(int zone)
{
    if (mAds) {
        mAds->showTileAd(zone);
    }
}

void PlatformServices::placeTileAd(int zone, Ostra::Vector2 const& position, Ostra::Vector2 const* size)
{
    if (!mAds) {
        return;
    }
    Platform::AdSize resized;
    // A missing size reaches the controller as null, not as a size of zero. The converted copy
    // lives only for the duration of the call.
    if (size) {
        resized.width = size->X;
        resized.height = size->Y;
    }
    mAds->placeTileAd(zone, Platform::AdPoint{position.X, position.Y}, size ? &resized : nullptr);
}

void PlatformServices::hideTileAd(int zone)
{
    if (mAds) {
        mAds->hideTileAd(zone);
    }
}

bool PlatformServices::checkTileAd(int zone)
{
    bool hasAd = false;
    // There are two answers here: the return value says whether the controller could tell, hasAd
    // what it found. If it could not tell, the result is false even for zone 1. If it found no ad
    // but demo content is on offer, zone 1 gives true and zone 2 still gives false.
    if (!mAds || !mAds->checkTileAd(zone, hasAd)) {
        return false;
    }
    // The world select's tile (zone 1) is ours to fill when no ad does: it
    // offers the earlier game whenever the demo content can be had.
    if (!hasAd && zone == 1 && mDownloads && mDownloads->offersDemoContent()) {
        hasAd = true;
    }
    return hasAd;
}

int PlatformServices::internetConnectionStatus()
{
    return JXOReachability::sharedReachability()->internetConnectionStatus();
}

void PlatformServices::requestVALTAssetCatalog()
{
    // Without mDownloads this and the download requests below do nothing, and the questions about
    // demo content and voice packs answer false.
    if (mDownloads) {
        mDownloads->requestVALTAssetCatalog();
    }
}

void PlatformServices::suspendCatalogueDownloads(std::string const& catalogPath)
{
    if (mDownloads) {
        mDownloads->suspendCatalogueDownloads(catalogPath);
    }
}

void PlatformServices::resumeDownloads()
{
    if (mDownloads) {
        mDownloads->resumeDownloads();
    }
}

bool PlatformServices::isDemoContentDownloaded()
{
    return mDownloads && mDownloads->isDemoContentDownloaded();
}

void PlatformServices::downloadDemoAsset(std::string const& assetName)
{
    if (mDownloads) {
        mDownloads->downloadDemoAsset(assetName);
    }
}

void PlatformServices::stopDemoDownloads()
{
    if (mDownloads) {
        mDownloads->stopDemoDownloads();
    }
}

void PlatformServices::startVoiceDownload(std::string const& assetName)
{
    if (mDownloads) {
        mDownloads->startVoiceDownload(assetName);
    }
}

bool PlatformServices::voicePackInstalled(std::string const& assetName)
{
    return mDownloads && mDownloads->voicePackInstalled(assetName);
}

void PlatformServices::suspendVoiceDownloads()
{
    if (mDownloads) {
        mDownloads->suspendVoiceDownloads();
    }
}

void PlatformServices::stopVoiceDownloads()
{
    if (mDownloads) {
        mDownloads->stopVoiceDownloads();
    }
}

// The gate for requests that need a configured network: it gives the manager, which mManager goes
// on owning, or null after logging which request was dropped. Logging out, restoring the session
// and handling a URL go to the manager directly.
FacebookManager* PlatformServices::_network(char const* what)
{
    if (!mManager->isConfigured()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "%s: the social network is not configured\n", what);
        return nullptr;
    }
    return mManager.get();
}

// An empty result means the pack is not cached or there is no cache at all. Callers take it as the
// sign that the albums have to be fetched first.
std::string PlatformServices::_cachedPack(std::string const& idOrName)
{
    if (!mCache) {
        return std::string();
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<std::string> const pack = mCache->getLevelPackageIDWithIdOrName(idOrName, &context, nullptr);
    return pack ? *pack : std::string();
}

std::string PlatformServices::_cachedLevel(std::string const& cachedPack, std::string const& levelName)
{
    // Accepts the empty result of _cachedPack, so the two lookups can be chained without a test in
    // between.
    if (!mCache || cachedPack.empty()) {
        return std::string();
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<std::string> const level = mCache->getLevelIDWithLevelName(levelName, cachedPack, &context, nullptr);
    return level ? *level : std::string();
}

// ---------------------------------------------------------------- session

bool PlatformServices::facebookAvailable()
{
    return mManager->isConfigured();
}

bool PlatformServices::isFacebookLoggedIn()
{
    return mManager->IsLoggedIn();
}

bool PlatformServices::facebookLogin(std::vector<std::string> const& permissions)
{
    // An unconfigured manager would report the failure itself as well; the
    // bridge answers instead, so the game hears exactly one answer.
    FacebookManager* network = _network("login");
    if (!network) {
        return false;
    }
    network->loginTryPermissions(permissions);
    return true;
}

void PlatformServices::facebookLogout()
{
    mManager->logout();
    // The cached user likes belong to the player who was logged in, so they are reset along with
    // the session.
    if (mCache) {
        mCache->resetUserLikes();
    }
}

void PlatformServices::authenticateSocialSession()
{
    mManager->authenticateSession();
}

bool PlatformServices::handleSocialURL(std::string const& url)
{
    return mManager->handleURL(url);
}

// ---------------------------------------------------------------- posts and actions

void PlatformServices::openFeedDialog(Ostra::PropertyList const& parameters)
{
    FacebookManager* network = _network("feed dialog");
    if (!network) {
        return;
    }
    std::map<std::string, std::string> texts;
    for (auto const& entry : parameters) {
        // The dialog takes plain text only, so each property is converted to a string whatever its
        // type.
        texts[entry.first] = entry.second.asString();
    }
    network->createDialogOfType(FacebookManager::DT_Feed, texts);
}

void PlatformServices::publishAction(SocialAction const& action)
{
    FacebookManager* network = _network("published action");
    if (!network) {
        return;
    }
    // The details are stored before the album is fetched, because the result handler reads them
    // from mPending when the answer comes. There is one slot: a second action published before the
    // first is finished replaces it. The photo is identified by its caption, which goes into the
    // field named for an index.
    mPending.hasPendingActionToPublish = true;
    mPending.pendingFacebookActionType = action.actionType;
    mPending.pendingFacebookObjectType = action.objectType;
    mPending.pendingFacebookObjectTitle = action.objectTitle;
    mPending.pendingFacebookPhotoIndex = action.photoCaption;
    network->fetchAlbumByName(action.albumName, kMakerPageID);
}

// ---------------------------------------------------------------- likes

void PlatformServices::fetchPackPhotos(std::string const& levelPackID)
{
    FacebookManager* network = _network("pack photos");
    if (!network || !mCache) {
        return;
    }
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
        return;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    // Photos are fetched only for a known pack with no levels in the cache yet; once levels are
    // there, the call costs no request.
    if (!mCache->existLevelsWithLevelPackageId(pack, &context, nullptr)) {
        network->fetchPhotos(pack);
    }
}

void PlatformServices::requestLevelLikes(std::string const& levelPackID, std::string const& levelName)
{
    FacebookManager* network = _network("level likes");
    if (!network || !mCache) {
        return;
    }
    // Goes one step at a time, depending on what is cached: an unknown pack leads to the albums, a
    // known pack without this level to its photos, and only a known level to its likes. In the
    // first two cases no likes are requested by this call; a later one gets further once the cache
    // has been filled.
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
        return;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelName(levelName, pack, &context, nullptr);
    if (!level) {
        network->fetchPhotos(pack);
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "cachedLevelID: %s\n", level->levelId.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "cachedNumberLikes: %s\n", level->numberOfLikes.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "userLikes: %s\n", level->userLikes.c_str());
    network->getLikesForItem(level->levelId);
}

bool PlatformServices::cachedLevelLikes(std::string const& levelPackID, std::string const& levelName,
                                        LevelLikes& likes)
{
    // Reads the cache alone, so it also works with the network unconfigured. An empty pack covers
    // a null mCache too, which makes the lookup below valid. On false, likes is left untouched.
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        return false;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelName(levelName, pack, &context, nullptr);
    if (!level) {
        return false;
    }
    // The cache stores counts as text: "12" becomes 12, while empty or unreadable text becomes 0,
    // so a 0 here does not prove that there are no likes.
    likes.numberOfLikes = countFromText(level->numberOfLikes);
    likes.userLikes = countFromText(level->userLikes);
    return true;
}

void PlatformServices::likeLevel(std::string const& levelPackID, std::string const& levelID,
                                 std::string const& levelName)
{
    FacebookManager* network = _network("like");
    if (!network || !mCache) {
        return;
    }
    // The level is looked up by name; levelID is used only if the like has to wait. An unknown
    // pack gives an empty level as well, so both cases continue below.
    std::string const pack = _cachedPack(levelPackID);
    std::string const level = _cachedLevel(pack, levelName);
    if (!level.empty()) {
        network->likeItem(level);
        return;
    }
    // The result handler completes the like once the pack's photos are known.
    mPending.hasPendingLike = true;
    // All of this is written before the fetch starts, as the handler relies on it when the answer
    // comes. A later like that also has to wait overwrites this one.
    mPending.pendingLevelID = levelID;
    mPending.pendingLevelPackID = levelPackID;
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
    } else {
        network->fetchPhotos(pack);
    }
}

// ---------------------------------------------------------------- cloud key-value store

void PlatformServices::initLocalPlayerData()
{
    mCloudMirror.initLocalPlayerData();
}

void PlatformServices::getRemotePlayerData()
{
    mCloudMirror.getRemotePlayerData();
}

void PlatformServices::clearCloudData()
{
    mCloudMirror.clearCloudData();
}

void PlatformServices::updateLocalPlayerDataAndSendToCloud()
{
    mCloudMirror.updateLocalPlayerDataAndSendToCloud();
}

void PlatformServices::registeriCloudNotifications()
{
    mCloudMirror.registeriCloudNotifications();
}

void PlatformServices::unregisteriCloudNotifications()
{
    mCloudMirror.unregisteriCloudNotifications();
}

// ---------------------------------------------------------------- achievements

bool PlatformServices::showAchievementsPage()
{
    // False tells the caller that nothing was listed, because there is no game centre or no player
    // is signed in. Once a player is signed in the result is true, even with no achievements to
    // list.
    if (!mGameCenter || !mGameCenter->IsPlayerAuthenticated()) {
        return false;
    }
    // This platform has no page of its own: the player's achievements go to the log.
    GameCenterManager::AchievementDictionaryPtr const& achievements = mGameCenter->achievementsDictionary();
    std::size_t const count = achievements ? achievements->size() : 0;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Achievements of %s: %zu\n",
                          mGameCenter->playerAlias().c_str(), count);
    if (achievements) {
        for (auto const& entry : *achievements) {
            // An entry without an achievement object is logged as 0%. The format rounds to whole
            // percents, so 33.4 appears as 33%.
            double const percent = entry.second ? entry.second->percentComplete : 0.0;
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "  %s %.0f%%\n", entry.first.c_str(), percent);
        }
    }
    return true;
}

}  // namespace Shell
