/*
 * Checks how the banner controller picks a zone for a screen, requests ads, and shows or hides the
 * main banner and the tiles. The fixture resets the shared settings and banner state and installs
 * a probe that decides whether the network is up. Ad results arrive only when
 * Platform::AdBanner::pump() runs, so a test acts, pumps, and then looks at the state. Assertions
 * made before a pump describe the time between request and answer.
 */
#include "services/BannerAds.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives the same flags for each host it is asked about. The query itself succeeds in both cases;
// being offline is expressed as flags of 0, not as a false return.
class Probe : public ReachabilityProbe {
public:
    explicit Probe(bool up) : mUp(up) {}
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = mUp ? static_cast<uint32_t>(kReachabilityFlagReachable) : 0u;
        return true;
    }

private:
    bool mUp;
};

class BannerAdsTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Both classes keep static state that outlives a test, so it is cleared here and again in
        // TearDown, before the base fixture is torn down.
        BannerAdSettings::resetForTests();
        Platform::AdBanner::resetForTests();
        setNetwork(true);
    }
    void TearDown() override
    {
        Platform::AdBanner::resetForTests();
        BannerAdSettings::resetForTests();
        ServicesFixture::TearDown();
    }
    static void setNetwork(bool up)
    {
        // The reset comes first, so the new probe is the last thing set on the shared object. A
        // controller built earlier sees the change too, as the no-network test relies on.
        JXOReachability::sharedReachability()->resetForTests();
        JXOReachability::sharedReachability()->setProbe(std::make_shared<Probe>(up));
    }
};

TEST_F(BannerAdsTest, ZoneByScreenPackAndLevel)
{
    BannerAdSettings const& s = BannerAdSettings::shared();
    // The rows for screen 522 vary pack and level: pack 1, level 4 takes popupLevelZones[1][1] and
    // pack 0, level 2 takes [0][0], while pack 1, level 3 and pack 3, level 2 fall back to
    // popupZone. Screens without a zone of their own, 0 and 999, get defaultZone.
    struct Case {
        int screen, pack, level;
        std::string zone;
    } const cases[] = {
        {500, 0, 0, s.achievementsZone}, {503, 0, 0, s.collectiblesZone}, {513, 0, 0, s.inGameZone},
        {517, 0, 0, s.levelSelectZone},  {520, 0, 0, s.menuOverlayZone},  {531, 0, 0, s.worldSelectZone},
        {522, 1, 3, s.popupZone},        {522, 1, 4, s.popupLevelZones[1][1]}, {522, 0, 2, s.popupLevelZones[0][0]},
        {522, 3, 2, s.popupZone},        {0, 0, 0, s.defaultZone},        {999, 0, 0, s.defaultZone},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.zone, BannerAdController::zoneForScreen(c.screen, c.pack, c.level)) << c.screen;
    }
}

TEST_F(BannerAdsTest, MainBannerShowsOnlyWhenWantedAndLoaded)
{
    BannerAdController ads(320.0f, 480.0f, 320.0f, false);
    Platform::AdBanner::pump();  // the tiles' first caching
    ads.showBanner(513);
    EXPECT_EQ(1, ads.adManager().requestCount());
    EXPECT_EQ(BannerAdSettings::shared().inGameZone, ads.adManager().zone());
    EXPECT_EQ(0, ads.bannerHeight());  // no ad yet
    Platform::AdBanner::pump();
    EXPECT_TRUE(ads.hasAd());
    EXPECT_TRUE(ads.containerVisible());
    EXPECT_EQ(53, ads.bannerHeight());
    // The container starts at 480 - 53 = 427, so the banner rests on the bottom edge.
    EXPECT_EQ(480.0f - 53.0f, ads.containerFrame().y);
    EXPECT_EQ(320.0f - 160.0f, ads.managerCenter().x);

    // Same screen again: no new request, only presented again.
    ads.showBanner(513);
    EXPECT_EQ(1, ads.adManager().requestCount());
    // Another zone: a new ad.
    ads.showBanner(517);
    EXPECT_EQ(2, ads.adManager().requestCount());

    ads.hideBanner();
    EXPECT_TRUE(ads.adManager().isPaused());
    EXPECT_FALSE(ads.containerVisible());
    EXPECT_EQ(0, ads.bannerHeight());
    // A load report while not wanted keeps the banner hidden.
    Platform::AdBanner::pump();
    EXPECT_FALSE(ads.containerVisible());
}

TEST_F(BannerAdsTest, FailuresAndNoNetworkKeepTheBannerHidden)
{
    // With the zone set not to fill, the pump below delivers a failed load instead of an ad.
    Platform::AdBanner::setZoneFills(BannerAdSettings::shared().inGameZone, false);
    BannerAdController ads(320.0f, 480.0f, 320.0f, false);
    ads.showBanner(513);
    Platform::AdBanner::pump();
    EXPECT_FALSE(ads.hasAd());
    EXPECT_FALSE(ads.containerVisible());
    EXPECT_EQ(0, ads.bannerHeight());

    ads.hideBanner();  // hiding while no ad is harmless
    EXPECT_FALSE(ads.containerVisible());

    setNetwork(false);
    ads.showBanner(500);
    EXPECT_TRUE(ads.adManager().isPaused());
    EXPECT_FALSE(ads.containerVisible());
    // Still the one request from screen 513: offline, showBanner pauses the manager and asks for
    // nothing.
    EXPECT_EQ(1, ads.adManager().requestCount());
}

TEST_F(BannerAdsTest, FullscreenReturnHidesTheContainerAndWideBannersSpanTheView)
{
    Platform::AdBanner::setAdSize(Platform::AdSize{728.0f, 90.0f});
    BannerAdController ads(1024.0f, 768.0f, 1024.0f, true);
    ads.showBanner(517);
    Platform::AdBanner::pump();
    // A 90-high ad gives a 98-high banner, so the container starts at 768 - 98 = 670. The anchor
    // lies at half the 1024 width.
    EXPECT_EQ(98, ads.bannerHeight());
    EXPECT_EQ(768.0f - 98.0f, ads.containerFrame().y);
    EXPECT_EQ(512.0f, ads.anchorPoint().x);
    ads.adManager().simulateDismissFullscreen();
    Platform::AdBanner::pump();
    EXPECT_FALSE(ads.containerVisible());
}

TEST_F(BannerAdsTest, TilesStayHiddenUntilShownAndIgnoreOtherZones)
{
    BannerAdController ads(320.0f, 480.0f, 320.0f, false);
    // Starts as true so that the check below proves checkTileAd wrote false.
    bool hasAd = true;
    ASSERT_TRUE(ads.checkTileAd(1, hasAd));
    EXPECT_FALSE(hasAd);
    Platform::AdBanner::pump();
    ASSERT_TRUE(ads.checkTileAd(1, hasAd));
    EXPECT_TRUE(hasAd);
    EXPECT_FALSE(ads.tile(1)->banner().isVisible());  // cached while hidden

    ASSERT_TRUE(ads.showTileAd(1));
    Platform::AdBanner::pump();
    EXPECT_TRUE(ads.tile(1)->banner().isVisible());

    Platform::AdSize const size{160.0f, 25.0f};
    ASSERT_TRUE(ads.placeTileAd(1, Platform::AdPoint{100.0f, 200.0f}, &size));
    EXPECT_EQ(0.5f, ads.tile(1)->banner().transformScale().width);
    EXPECT_EQ(80.0f, ads.tile(1)->offset().x);
    ASSERT_TRUE(ads.placeTileAd(1, Platform::AdPoint{100.0f, 200.0f}, nullptr));
    // Without a size the offset of 80 from the previous placement still counts: 100 - 80 + 250 =
    // 270.
    EXPECT_EQ(100.0f - 80.0f + 250.0f, ads.tile(1)->banner().center().x);

    ASSERT_TRUE(ads.hideTileAd(1));
    EXPECT_FALSE(ads.tile(1)->banner().isVisible());
    EXPECT_FALSE(ads.showTileAd(3));
    EXPECT_FALSE(ads.hideTileAd(-1));
    EXPECT_FALSE(ads.checkTileAd(7, hasAd));
    // hasAd was true from the earlier check, so a refused tile index also clears the output.
    EXPECT_FALSE(hasAd);
}

}  // namespace
