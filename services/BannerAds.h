// Banner advertisements of the shell: one main banner at the bottom of the
// screen whose ad zone follows the screen the game shows, and three freely
// placed banner tiles the game positions, sizes, shows and hides by number.
// The ad service itself is Platform::AdBanner; this is the glue.
//
// Main banner: shown only while the game wants it (showBanner) and an ad is
// loaded; a new ad is asked for only when none is loaded or the zone changed;
// without a network it is hidden. The container's moves are applied at once;
// the shell may animate towards containerFrame() over 0.33 s.
//
// Identifiers (publisher, zones) live in BannerAdSettings.
// Thread: main thread only; the service's answers arrive through
// Platform::AdBanner::pump. Nothing throws.
#pragma once

#include "Platform/AdBanner.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

struct BannerAdSettings {
    std::string publisherId = "Lumora-Tarrow_Banner01";
    std::string defaultZone = "0000000000000000001";
    std::string achievementsZone = "0000000000000000500";
    std::string collectiblesZone = "0000000000000000503";
    std::string inGameZone = "0000000000000000513";
    std::string levelSelectZone = "0000000000000000517";
    std::string menuOverlayZone = "0000000000000000520";
    std::string popupZone = "0000000000000000522";
    std::string worldSelectZone = "0000000000000000531";
    // The popup after level index 2 or 4 of packs 0-2: [pack][0 for level 2, 1 for level 4].
    std::array<std::array<std::string, 2>, 3> popupLevelZones = {{{{"0000000000000005220", "0000000000000005221"}},
                                                                  {{"0000000000000005222", "0000000000000005223"}},
                                                                  {{"0000000000000005224", "0000000000000005225"}}}};
    std::array<std::string, 3> tileZones = {{"0000000000000009001", "0000000000000009002", "0000000000000009003"}};

    static BannerAdSettings& shared();
    static void resetForTests();
};

struct BannerRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

class BurstlyTileManager {
public:
    BurstlyTileManager(std::string const& publisher, std::string const& zone);

    // Asks for an ad to keep, unless one is already there.
    void checkForAd();
    bool hasAd() const { return mHasAd; }
    void showAd();
    void hideAd();
    // Centres the tile's top-left content at `point` (taking the scale offset into account).
    void setCenter(Platform::AdPoint point);
    void setSize(Platform::AdSize size);
    void updateTransform();

    bool shouldShowAd() const { return mShouldShowAd; }
    Platform::AdBanner& banner() { return *mBanner; }
    Platform::AdPoint offset() const { return mOffset; }
    // Told when a tile gets an ad and when a full-screen ad gives the screen back.
    std::function<void(BurstlyTileManager*)> notifyTileHasAd;
    std::function<void(BurstlyTileManager*)> notifyFullscreenFinishedAd;

private:
    std::unique_ptr<Platform::AdBanner> mBanner;
    bool mHasAd = false;
    bool mShouldShowAd = false;
    Platform::AdPoint mAdPos;
    Platform::AdSize mTargetSize{1.0f, 1.0f};
    Platform::AdPoint mOffset;
};

class BannerAdController {
public:
    // The game view's size in points, the engine's screen width, and whether
    // the device is a tablet.
    BannerAdController(float viewWidth, float viewHeight, float screenWidth, bool isTablet);

    // The zone for a screen number (pack and level matter for the popup).
    static std::string zoneForScreen(int screen, int levelPackIndex, int levelIndex);
    std::string getZone() const;

    // -- Main banner (bridge ids 33, 34, 106).
    void showBanner(int screen);  // wantsAd, then showAds(screen)
    void hideBanner();            // not wanted, then hideAds
    void showAds(int screen);
    void showAds() { showAds(mCurrentScreenName); }
    void hideAds();
    void presentAdContainer();
    void hideAdContainer();
    // 0, or the container's height (truncated) while it is visible.
    int bannerHeight() const;
    // Where the service anchors its banner (logs the manager view's size).
    Platform::AdPoint anchorPoint() const;

    // -- Tiles (bridge ids 119-122); false for a zone outside 0-2.
    bool showTileAd(int zone);
    bool placeTileAd(int zone, Platform::AdPoint pos, Platform::AdSize const* size);
    bool hideTileAd(int zone);
    // Checks for an ad; `hasAd` tells whether the tile holds one.
    bool checkTileAd(int zone, bool& hasAd);

    // Pack and level of the game (Tarrow::GameSettings in the program).
    std::function<int()> levelPackIndex;
    std::function<int()> levelIndex;

    bool hasAd() const { return mHasAd; }
    bool wantsAd() const { return mWantsAd; }
    int currentAdZone() const { return mCurrentAdZone; }
    std::string const& currentAdZoneStr() const { return mCurrentAdZoneStr; }
    bool containerVisible() const { return mContainerVisible; }
    BannerRect const& containerFrame() const { return mContainerFrame; }
    Platform::AdPoint managerCenter() const { return mManagerCenter; }
    Platform::AdBanner& adManager() { return *mAdManager; }
    BurstlyTileManager* tile(int zone) { return zone >= 0 && zone < 3 ? mTiles[zone].get() : nullptr; }

private:
    float mViewWidth;
    float mViewHeight;
    float mScreenWidth;
    bool mIsTablet;
    std::unique_ptr<Platform::AdBanner> mAdManager;
    std::array<std::unique_ptr<BurstlyTileManager>, 3> mTiles;
    bool mHasAd = false;
    bool mWantsAd = false;
    int mCurrentScreenName = 0;
    int mCurrentAdZone = 0;
    std::string mCurrentAdZoneStr;
    bool mContainerVisible = false;
    BannerRect mContainerFrame;
    Platform::AdPoint mManagerCenter;
};
