/*
 * Turns the game's requests to show, place and hide banners into calls on Platform::AdBanner, and
 * the service's answers into flags and frames the shell can read. The game's wish and the
 * service's stock are kept apart: mWantsAd or mShouldShowAd on one side, mHasAd on the other,
 * because an ad may arrive long after it was asked for or after the game changed its mind. The
 * main banner also turns the current screen into a zone and works out a container rectangle, while
 * each tile scales and centres its own banner.
 */
#include "services/BannerAds.h"

#include "services/Reachability.h"

#include "Ostra/Utilities/Logger.h"

namespace {

char const* const kTag = "BannerAds";

void report(char const* text)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "%s\n", text);
}

}  // namespace

BannerAdSettings& BannerAdSettings::shared()
{
    static BannerAdSettings sSettings;
    return sSettings;
}

void BannerAdSettings::resetForTests()
{
    // Assigns over the one instance, so references already taken from shared() stay valid and see
    // the defaults again.
    shared() = BannerAdSettings();
}

// -------------------------------------------------------------------- tiles

BurstlyTileManager::BurstlyTileManager(std::string const& publisher, std::string const& zone)
    : mBanner(new Platform::AdBanner(publisher, zone))
{
    mBanner->setFrameSize(Platform::AdSize{500.0f, 500.0f});
    Platform::AdBanner::Delegate delegate;
    // The callbacks capture this, so a tile must keep its address while its banner can call back;
    // the controller holds tiles by unique_ptr, which keeps them in place.
    delegate.onShown = [this]() {
        report("tile: ad shown");
        mHasAd = true;
        if (notifyTileHasAd) {
            notifyTileHasAd(this);
        }
        // Read after notifyTileHasAd, so a listener that calls hideAd there keeps the tile hidden.
        if (mShouldShowAd && !mBanner->isVisible()) {
            mBanner->showAd();
        }
        // updateTransform gives up while the ad has no size, so this call catches up on a setSize
        // made earlier.
        updateTransform();
    };
    delegate.onCached = [this]() {
        mHasAd = true;
        if (notifyTileHasAd) {
            notifyTileHasAd(this);
        }
    };
    delegate.onFailed = [this](std::string const& error) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "tile: ad failed: %s\n", error.c_str());
        // Lets the next checkForAd ask the service again.
        mHasAd = false;
    };
    delegate.onDismissFullscreen = [this]() {
        if (notifyFullscreenFinishedAd) {
            notifyFullscreenFinishedAd(this);
        }
    };
    mBanner->setDelegate(delegate);
}

void BurstlyTileManager::checkForAd()
{
    if (!mHasAd) {
        mBanner->cacheAd();
    }
}

void BurstlyTileManager::showAd()
{
    mShouldShowAd = true;
    mBanner->showAd();
}

void BurstlyTileManager::hideAd()
{
    mShouldShowAd = false;
    mBanner->hide();
}

void BurstlyTileManager::setCenter(Platform::AdPoint point)
{
    mAdPos = point;
    Platform::AdSize const frame = mBanner->frameSize();
    // The banner is placed by the centre of its frame, hence the half frame added to each axis.
    // With a 500 by 500 frame and an offset of (50, 25), point (100, 200) gives the centre (300,
    // 425).
    mBanner->setCenter(Platform::AdPoint{point.x - mOffset.x + frame.width / 2.0f,
                                         point.y - mOffset.y + frame.height / 2.0f});
}

void BurstlyTileManager::setSize(Platform::AdSize size)
{
    mTargetSize = size;
    updateTransform();
}

void BurstlyTileManager::updateTransform()
{
    Platform::AdSize const ad = mBanner->adSize();
    // Without a size there is nothing to scale, and the divisions below would be by zero.
    if (ad.width <= 0.0f || ad.height <= 0.0f) {
        return;
    }
    // The axes scale independently, so the ad's proportions may change. A 640 by 100 ad with a
    // target of 320 by 25 gets the scale (0.5, 0.25) and the offset (160, 12.5).
    Platform::AdSize const scale{mTargetSize.width / ad.width, mTargetSize.height / ad.height};
    Platform::AdSize const current = mBanner->transformScale();
    if (current.width == scale.width && current.height == scale.height) {
        return;
    }
    mBanner->setTransformScale(scale);
    mOffset = Platform::AdPoint{mTargetSize.width / 2.0f, mTargetSize.height / 2.0f};
}

// ------------------------------------------------------------ main banner

BannerAdController::BannerAdController(float viewWidth, float viewHeight, float screenWidth, bool isTablet)
    : mViewWidth(viewWidth), mViewHeight(viewHeight), mScreenWidth(screenWidth), mIsTablet(isTablet)
{
    BannerAdSettings const& settings = BannerAdSettings::shared();
    // The screen number is still 0 and the level callbacks are unset, so this yields defaultZone.
    mCurrentAdZoneStr = getZone();
    mAdManager.reset(new Platform::AdBanner(settings.publisherId, mCurrentAdZoneStr));
    Platform::AdBanner::Delegate delegate;
    delegate.onAttemptingLoad = []() { report("ad manager: attempting to load"); };
    delegate.onLoaded = [this]() {
        report("ad manager: ad loaded");
        mHasAd = true;
        // An ad that loads after hideBanner is kept but not presented; the next showAds finds it
        // through mHasAd.
        if (mWantsAd) {
            presentAdContainer();
        }
    };
    delegate.onFailed = [this](std::string const&) {
        report("ad manager: ad failed to load");
        mHasAd = false;
    };
    delegate.onTakeoverFullscreen = []() { report("ad manager: ad takes the full screen"); };
    delegate.onDismissFullscreen = [this]() {
        report("ad manager: ad gives the screen back");
        hideAdContainer();
    };
    mAdManager->setDelegate(delegate);
    // Starts just below the view's bottom edge, the same resting place hideAdContainer uses.
    mContainerFrame = BannerRect{0.0f, mViewHeight, mViewWidth, 53.0f};
    for (int i = 0; i < 3; ++i) {
        mTiles[i].reset(new BurstlyTileManager(settings.publisherId, settings.tileZones[i]));
        mTiles[i]->checkForAd();
    }
}

std::string BannerAdController::zoneForScreen(int screen, int levelPackIndex, int levelIndex)
{
    BannerAdSettings const& s = BannerAdSettings::shared();
    switch (screen) {
    case 500: return s.achievementsZone;
    case 503: return s.collectiblesZone;
    case 513: return s.inGameZone;
    case 517: return s.levelSelectZone;
    case 520: return s.menuOverlayZone;
    case 522:
        // Only these packs and levels have a zone of their own: pack 1, level 4 gives
        // popupLevelZones[1][1], while pack 3 or level 3 falls back to popupZone. The range test
        // also guards the array index.
        if (levelPackIndex >= 0 && levelPackIndex <= 2 && (levelIndex == 2 || levelIndex == 4)) {
            return s.popupLevelZones[levelPackIndex][levelIndex == 2 ? 0 : 1];
        }
        return s.popupZone;
    case 531: return s.worldSelectZone;
    default: return s.defaultZone;
    }
}

std::string BannerAdController::getZone() const
{
    // An unset callback counts as 0, and level 0 leads the popup screen to its general zone.
    return zoneForScreen(mCurrentAdZone, levelPackIndex ? levelPackIndex() : 0, levelIndex ? levelIndex() : 0);
}

void BannerAdController::showBanner(int screen)
{
    // Set before showAds, so that an ad arriving from the request made there is presented by
    // onLoaded.
    mWantsAd = true;
    showAds(screen);
}

void BannerAdController::hideBanner()
{
    mWantsAd = false;
    hideAds();
}

void BannerAdController::showAds(int screen)
{
    mCurrentAdZone = screen;
    std::string const previous = mCurrentAdZoneStr;
    // getZone reads mCurrentAdZone, so the screen must be stored first. The old text is kept
    // because two screens can share a zone, and then no new ad is needed.
    mCurrentAdZoneStr = getZone();
    if (JXOReachability::sharedReachability()->internetConnectionStatus() == 0) {
        hideAds();
        return;
    }
    if (mAdManager->isPaused()) {
        mAdManager->resume();
    }
    if (!mHasAd || mCurrentAdZoneStr != previous) {
        mAdManager->setZone(mCurrentAdZoneStr);
        mAdManager->requestRefreshAd();
    }
    // After a zone change the ad already loaded stays on view until the new one arrives, since the
    // request does not clear mHasAd.
    if (mHasAd) {
        presentAdContainer();
    }
}

void BannerAdController::hideAds()
{
    mAdManager->pause();
    hideAdContainer();
}

void BannerAdController::presentAdContainer()
{
    Platform::AdSize const banner = mAdManager->adSize();
    BannerRect target;
    // Wide banners get a container 8 points taller than themselves: a 728 by 90 ad in a 1024 by
    // 768 view gives height 98, y 670 and the centre (512, 51). Narrower ones sit at the right end
    // of a fixed 53-point strip.
    if (banner.width >= 700.0f) {
        mManagerCenter = Platform::AdPoint{mViewWidth / 2.0f, (banner.height + 8.0f) / 2.0f + 2.0f};
        target = BannerRect{0.0f, mViewHeight - banner.height - 8.0f, mViewWidth, banner.height + 8.0f};
    } else {
        mManagerCenter = Platform::AdPoint{mContainerFrame.width - banner.width / 2.0f, 28.5f};
        target = BannerRect{0.0f, mViewHeight - 53.0f, mContainerFrame.width, 53.0f};
    }
    mContainerFrame = target;
    mContainerVisible = true;
}

void BannerAdController::hideAdContainer()
{
    // Only y moves, so the frame keeps its height while hidden and bannerHeight has to go by the
    // flag.
    mContainerFrame = BannerRect{0.0f, mViewHeight, mContainerFrame.width, mContainerFrame.height};
    mContainerVisible = false;
}

int BannerAdController::bannerHeight() const
{
    return mContainerVisible ? static_cast<int>(mContainerFrame.height) : 0;
}

Platform::AdPoint BannerAdController::anchorPoint() const
{
    Platform::AdSize const banner = mAdManager->adSize();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "Width: %f  - Height: %f\n", static_cast<double>(banner.width),
                          static_cast<double>(banner.height));
    // 160 is half of 320, so a 320-point banner ends flush with the right edge: a screen width of
    // 1024 gives x 864.
    if (mIsTablet && banner.width <= 320.0f) {
        return Platform::AdPoint{mScreenWidth - 160.0f, mContainerFrame.height};
    }
    return Platform::AdPoint{mScreenWidth / 2.0f, mContainerFrame.height};
}

bool BannerAdController::showTileAd(int zone)
{
    BurstlyTileManager* t = tile(zone);
    if (!t) {
        return false;
    }
    t->showAd();
    return true;
}

bool BannerAdController::placeTileAd(int zone, Platform::AdPoint pos, Platform::AdSize const* size)
{
    BurstlyTileManager* t = tile(zone);
    if (!t) {
        return false;
    }
    t->setCenter(pos);
    if (size) {
        t->setSize(*size);
    }
    return true;
}

bool BannerAdController::hideTileAd(int zone)
{
    BurstlyTileManager* t = tile(zone);
    if (!t) {
        return false;
    }
    t->hideAd();
    return true;
}

bool BannerAdController::checkTileAd(int zone, bool& hasAd)
{
    // Gives the caller a defined answer even when the zone is out of range.
    hasAd = false;
    BurstlyTileManager* t = tile(zone);
    if (!t) {
        return false;
    }
    t->checkForAd();
    hasAd = t->hasAd();
    return true;
}
