// The earlier game's notices: the banner's states along the shipped slide-in
// curve, the centre's queue and its preemption, hostile requests, the
// ten-days rule on the seed save database with a clock of the test's own, and
// the download notice's messages.
#include "Ostra/Graphics/GUI/Widget.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselNotifications.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/SceneGraph/PCSNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Kessel::HDAssetsNotification;
using Kessel::Notification;
using Kessel::NotificationSingleton;

long long sNow = 0;
long long testClock() { return sNow; }

float const kDt = 1.0f / 60.0f;

class KesselNotificationsTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        mCentre = NotificationSingleton::getInstancePtr();
        mCentre->clearNotifications();
        mCentre->mClock = &testClock;
        // Far from any day boundary the tests pass, so the rule stays quiet
        // unless a test moves the clock.
        sNow = 0;
        mCentre->mLastDayCheck = 0;
        mCentre->mBusy = false;
        mCentre->mBusyTime = 1.0f;
        mCentre->mBusyAngle = 0.0f;
        mCentre->mReloadCharacters = false;
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            mCentre->clearNotifications();
            mCentre->mClock = nullptr;  // the wall clock again for whoever comes next
        }
        KesselMenus::Fixture::TearDown();
    }

    // A shipped banner with the shipped slide-in, as the main menu sets it up.
    static Notification* standardBanner()
    {
        auto* banner = new Notification();
        banner->buildUI("/Data/Notifications/Standard_Notification.xml");
        Ostra::CurveManager::getManager()->getCurve(&banner->mTransitionIn.mOffsetYCurve,
                                                    "/Curves/Notifications/SlideInBottomPosY.xml",
                                                    Ostra::SharedPtr<Ostra::Callback>());
        banner->mTransitionIn.calcTransitionLength();
        banner->mTransitionIn.mRestPosition = Ostra::Vector2(160.0f, 520.0f);
        return banner;
    }

    static float rootY(Notification& banner) { return banner.mWidgets.getSceneGraph().getRoot()->getLocalPosition().Y; }

    // Updates until the banner reports `state`; the seconds it took.
    static float runUntil(Notification& banner, int state, float limit = 30.0f)
    {
        float t = 0.0f;
        while (banner.update(kDt) != state && t < limit) {
            t += kDt;
        }
        return t;
    }

    void step(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            float dt = kDt;
            mCentre->update(&dt);
        }
    }

    NotificationSingleton* mCentre = nullptr;
};

TEST_F(KesselNotificationsTest, BannerSlidesInHoldsAndSlidesBackOut)
{
    std::unique_ptr<Notification> banner(standardBanner());
    ASSERT_NE(banner->mLabel, nullptr) << "the shipped layout's single widget is the label";
    EXPECT_NEAR(banner->mTransitionIn.mLength, 0.5f, 1e-4f);

    banner->goNotify("Hello down there", 2.0f);
    EXPECT_EQ(banner->mState, Notification::NS_IN);
    EXPECT_FLOAT_EQ(rootY(*banner), 520.0f);
    EXPECT_EQ(banner->mLabel->getText().empty(), false);

    EXPECT_NEAR(runUntil(*banner, Notification::NS_SHOWN), 0.5f, 2 * kDt);
    Ostra::AABB const area = banner->mWidgets.getBoundingArea();
    ASSERT_TRUE(area.Validity);
    float const height = area.Max.Y - area.Min.Y;
    EXPECT_GT(height, 10.0f);
    // Fully up: one banner height above the rest position.
    EXPECT_NEAR(rootY(*banner), 520.0f - height, 1.0f);

    EXPECT_NEAR(runUntil(*banner, Notification::NS_OUT), 2.0f, 2 * kDt);
    EXPECT_NEAR(runUntil(*banner, Notification::NS_IDLE), 0.5f, 2 * kDt);
    // Back below the lower edge (the last step is drawn a frame before the curve's start).
    EXPECT_GE(rootY(*banner) - 0.5f * height, 480.0f);
    EXPECT_EQ(banner->update(kDt), Notification::NS_IDLE);

    // A scale curve may start the whole banner at 0: the text is still
    // wrapped to the label's own box, not to nothing.
    std::string const wrapped = banner->mLabel->getText();
    banner->mWidgets.getSceneGraph().getRoot()->setLocalScale(Ostra::Vector2(0.0f, 0.0f));
    banner->goNotify("Hello down there", 2.0f);
    EXPECT_EQ(banner->mLabel->getText(), wrapped);
}

// A behaviour lasts as long as its longest present curve; an out-curve of its
// own sends the banner away along it from its start instead of backwards.
TEST_F(KesselNotificationsTest, AnOutCurveOfItsOwnLeadsTheBannerAway)
{
    Ostra::SharedPtr<Ostra::Curve> easeOut;
    Ostra::CurveManager::getManager()->getCurve(&easeOut, "/Curves/ease_out.xml", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_NE(easeOut.get(), nullptr);
    ASSERT_GT(easeOut->getLastTime(), 0.0f);
    Ostra::SharedPtr<Ostra::Curve> longer(new Ostra::LinearCurve());
    longer->addCurveKey(Ostra::CurveKey(0.0f, 0.0f, 0.0f, 0.0f, 0));
    longer->addCurveKey(Ostra::CurveKey(easeOut->getLastTime() + 0.25f, 1.0f, 0.0f, 0.0f, 0));
    Ostra::SharedPtr<Ostra::Curve> empty(new Ostra::LinearCurve());

    struct Case {
        char const* what;
        Ostra::SharedPtr<Ostra::Curve> x, angle;
        float length;
    } const cases[] = {
        {"no curve", {}, {}, 0.0f},
        {"a curve without keys", empty, {}, 0.0f},
        {"one curve", easeOut, {}, easeOut->getLastTime()},
        {"the longest of two", easeOut, longer, easeOut->getLastTime() + 0.25f},
    };
    for (Case const& c : cases) {
        Notification::NotificationTransitionBehavior b;
        b.mOffsetXCurve = c.x;
        b.mAngleCurve = c.angle;
        b.calcTransitionLength();
        EXPECT_FLOAT_EQ(b.mLength, c.length) << c.what;
    }

    std::unique_ptr<Notification> banner(standardBanner());
    banner->mTransitionOut.mOffsetXCurve = easeOut;
    banner->mTransitionOut.calcTransitionLength();
    float const out = banner->mTransitionOut.mLength;
    banner->goNotify("Off to the side", 0.25f);
    runUntil(*banner, Notification::NS_SHOWN);
    float const restX = banner->mWidgets.getSceneGraph().getRoot()->getLocalPosition().X;
    EXPECT_NEAR(runUntil(*banner, Notification::NS_OUT), 0.25f, 2 * kDt);
    EXPECT_FLOAT_EQ(banner->mTimer, 0.0f) << "the way out starts at its own beginning";
    Ostra::AABB const area = banner->mWidgets.getBoundingArea();
    float const width = area.Max.X - area.Min.X;
    for (int i = 0; i < 10; ++i) {
        banner->update(kDt);
    }
    // Ten steps applied the curve at 0 .. 9 dt; the timer now stands at 10 dt.
    float const x = banner->mWidgets.getSceneGraph().getRoot()->getLocalPosition().X;
    EXPECT_NEAR(x, restX + width * easeOut->evaluate(9 * kDt), 0.5f);
    EXPECT_NEAR(runUntil(*banner, Notification::NS_IDLE) + 10 * kDt, out, 2 * kDt);
}

TEST_F(KesselNotificationsTest, NegativeHoldStaysUntilTold)
{
    std::unique_ptr<Notification> banner(standardBanner());
    banner->goNotify("Stay", -1.0f);
    runUntil(*banner, Notification::NS_SHOWN);
    EXPECT_GE(runUntil(*banner, Notification::NS_OUT, 20.0f), 20.0f);
    EXPECT_EQ(banner->mState, Notification::NS_SHOWN);
    banner->goToNextState();
    EXPECT_EQ(banner->mState, Notification::NS_OUT);
    EXPECT_FLOAT_EQ(banner->mTimer, 0.5f) << "no out-curve: the way in is played back from its end";
}

TEST_F(KesselNotificationsTest, BannerWithoutLabelIgnoresText)
{
    Notification banner;  // no layout
    banner.goNotify("nothing", 1.0f);
    EXPECT_EQ(banner.mState, Notification::NS_IDLE);

    // A layout whose single widget is not a label gives the banner no label either.
    mDir.write("/Data/Notifications/OnlyAButton.xml",
               "<?xml version=\"1.0\"?><Widgets><Widget type=\"WT_PUSH_BUTTON\" id=\"1\" pos=\"0.5 0.5\" "
               "size=\"0.2 0.1\"/></Widgets>");
    Notification buttonOnly;
    buttonOnly.buildUI("/Data/Notifications/OnlyAButton.xml");
    ASSERT_NE(buttonOnly.mWidgets.getWidget(1), nullptr);
    EXPECT_EQ(buttonOnly.mLabel, nullptr);
    buttonOnly.goNotify("nothing", 1.0f);
    EXPECT_EQ(buttonOnly.mState, Notification::NS_IDLE);
}

TEST_F(KesselNotificationsTest, TextScaleFollowsScreenWidthAndLanguage)
{
    struct Case {
        float width;
        int language;
        float expected;  // times the line height
    } const cases[] = {
        {320.0f, Ostra::LANGUAGE_ENGLISH_NTSC, 20.0f * 0.8f},
        {320.0f, Ostra::LANGUAGE_JAPANESE, 20.0f * 0.5f},
        {768.0f, Ostra::LANGUAGE_ENGLISH_NTSC, 42.0f * 1.0f},
        {768.0f, Ostra::LANGUAGE_JAPANESE, 42.0f * 0.8f},
        {2048.0f, Ostra::LANGUAGE_FRENCH_NTSC, 42.0f * 1.0f},
    };
    for (Case const& c : cases) {
        EXPECT_NEAR(Notification::noticeTextScale(16.0f, c.width, c.language) * 16.0f, c.expected, 1e-4f)
            << c.width << " " << c.language;
    }
    // A font file giving a line height of 0 leaves the text at its own size.
    EXPECT_FLOAT_EQ(Notification::noticeTextScale(0.0f, 768.0f, Ostra::LANGUAGE_ENGLISH_NTSC), 1.0f);
}

TEST_F(KesselNotificationsTest, BothScaleCurvesEndEachStepWithTheirOwnValue)
{
    Notification banner;
    Ostra::SharedPtr<Ostra::Curve> half, third;
    Ostra::CurveManager::getManager()->getCurve(&half, "/Curves/ease_out.xml", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_NE(half.get(), nullptr);
    banner.mTransitionIn.mScaleXCurve = half;
    banner.mTransitionIn.mScaleYCurve = half;
    banner.mTimer = 0.5f;
    banner._applyTransitionBehavior(banner.mTransitionIn, 1);
    float const g = half->evaluate(0.5f);
    Ostra::Vector2 const s = banner.mWidgets.getSceneGraph().getRoot()->getLocalScale();
    EXPECT_FLOAT_EQ(s.X, g);
    EXPECT_FLOAT_EQ(s.Y, g);
    banner._applyTransitionBehavior(banner.mTransitionIn, -1);
    Ostra::Vector2 const back = banner.mWidgets.getSceneGraph().getRoot()->getLocalScale();
    EXPECT_FLOAT_EQ(back.X, 2.0f - g);
    EXPECT_FLOAT_EQ(back.Y, 2.0f - g);
}

TEST_F(KesselNotificationsTest, MoreUrgentRequestSendsTheShownBannerOut)
{
    Notification* banner = standardBanner();
    ASSERT_TRUE(mCentre->addNotification("standard", banner));
    EXPECT_FALSE(mCentre->addNotification("standard", banner)) << "a taken name keeps the registry";

    mCentre->notify("five", "standard", 10.0f, 5);
    step(60);
    ASSERT_EQ(mCentre->mCurrent, banner);
    EXPECT_EQ(mCentre->mCurrentPriority, 5);
    EXPECT_EQ(banner->mState, Notification::NS_SHOWN);

    // An achievement (priority 0) arrives: the shown one leaves at once ...
    Ostra::AchievementNotice notice{"Achievement!", 3.0f};
    mCentre->notifyAchievement(&notice);
    EXPECT_EQ(banner->mState, Notification::NS_OUT);
    // ... and once it is gone the achievement shows.
    step(40);
    EXPECT_EQ(mCentre->mCurrentPriority, 0);
    EXPECT_EQ(banner->mLabel->getText().find("Achievement!") != std::string::npos, true);

    // A less urgent request waits instead of interrupting.
    mCentre->notify("later", "standard", 1.0f, 9);
    EXPECT_NE(banner->mState, Notification::NS_OUT);
}

TEST_F(KesselNotificationsTest, TheMoreUrgentSmallerNumberLeavesTheQueueFirst)
{
    // The same order as pre-emption: an urgent notice never waits behind a minor one.
    Notification* banner = standardBanner();
    mCentre->addNotification("standard", banner);
    mCentre->notify("seven", "standard", 0.1f, 7);
    mCentre->notify("three", "standard", 0.1f, 3);
    step(1);
    EXPECT_EQ(mCentre->mCurrentPriority, 3);
    EXPECT_NE(banner->mLabel->getText().find("three"), std::string::npos);
    step(120);
    EXPECT_EQ(mCentre->mCurrentPriority, 7);
    step(120);
    EXPECT_TRUE(mCentre->isIdle());
}

TEST_F(KesselNotificationsTest, HostileRequestsAreHarmless)
{
    Notification* banner = standardBanner();
    mCentre->addNotification("standard", banner);
    EXPECT_FALSE(mCentre->addNotification("null", nullptr));

    // A type nobody registered is dropped; the request behind it still shows.
    mCentre->notify("nobody", "no_such_banner", 1.0f, 8);
    mCentre->notify("real", "standard", 1.0f, 2);
    step(1);
    EXPECT_EQ(mCentre->mCurrent, banner);
    EXPECT_EQ(mCentre->mCurrentName, "standard");

    // Clearing while a banner shows forgets it; later frames and requests are safe.
    mCentre->clearNotifications();
    EXPECT_EQ(mCentre->mCurrent, nullptr);
    EXPECT_EQ(mCentre->mCurrentPriority, NotificationSingleton::kNoPriority);
    EXPECT_TRUE(mCentre->mCurrentName.empty());
    mCentre->notify("after", "standard", 1.0f, 0);
    step(3);
    EXPECT_TRUE(mCentre->isIdle());
    mCentre->draw(nullptr);
}

// After a finished download the next draw reloads the characters, and
// rebuilds the top screen, only on the screens that show them; elsewhere it
// waits for such a screen.
TEST_F(KesselNotificationsTest, ReloadedCharactersWaitForAScreenThatShowsThem)
{
    struct Case {
        unsigned top;
        bool reloads;
        bool rebuilds;
    } const cases[] = {
        {17, true, true}, {4, true, true}, {25, true, false}, {26, true, false}, {30, false, false}, {8, false, false},
    };
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.top);
        restartStack();
        open(c.top);
        auto* before = top<KesselMenus::StandIn>();
        ASSERT_NE(before, nullptr);
        before->mList.setValueForKey("old", Ostra::Property(1));
        characters->removeSkeletonActorWithID(0);
        characters->removeSkeletonActorWithID(1);
        Ostra::SkeletonActor* hero = characters->createSkeletonActorWithID(0);
        ASSERT_NE(hero, nullptr);
        mCentre->mReloadCharacters = true;
        mCentre->draw(nullptr);
        EXPECT_EQ(mCentre->mReloadCharacters, !c.reloads);
        EXPECT_EQ(hero->getSkeleton() != nullptr, c.reloads);
        if (c.reloads) {
            EXPECT_STREQ(hero->getSkeleton()->getName(), "MUDLIN");
        }
        settle();
        auto* after = top<KesselMenus::StandIn>();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->mName, c.top);
        EXPECT_EQ(!after->mList.keyExists("old"), c.rebuilds);
        EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
        characters->removeSkeletonActorWithID(0);
    }
    mCentre->mReloadCharacters = false;
}

TEST_F(KesselNotificationsTest, OnlyTouchesOnTheBannerAreKeptFromTheScreens)
{
    Notification* banner = standardBanner();
    mCentre->addNotification("standard", banner);
    mCentre->notify("touch me", "standard", -1.0f, 1);
    step(60);
    Ostra::AABB const area = banner->mWidgets.getBoundingArea();
    ASSERT_TRUE(area.Validity);

    Ostra::ScreenManager::TouchResponderParameters inside{0, (area.Min + area.Max) * 0.5f, Ostra::Vector2(), 1, false};
    mCentre->touchFirstResponder(&inside);
    EXPECT_TRUE(inside.consumed);
    Ostra::ScreenManager::TouchResponderParameters outside{0, Ostra::Vector2(160.0f, 40.0f), Ostra::Vector2(), 2, false};
    mCentre->touchFirstResponder(&outside);
    EXPECT_FALSE(outside.consumed);
}

TEST_F(KesselNotificationsTest, BusyIndicatorClampsItsClockButTurnsWithTheFrame)
{
    mCentre->mBusy = true;
    mCentre->mBusyTime = 0.0f;
    float dt = 0.2f;
    mCentre->update(&dt);
    EXPECT_FLOAT_EQ(mCentre->mBusyTime, 0.05f);
    EXPECT_NEAR(mCentre->mBusyAngle, 0.4f * 3.14159265f, 1e-4f);
    Ostra::Vector2 const moved = mCentre->mBusyPos;
    EXPECT_LT(moved.X, mCentre->mBusyHiddenPos.X) << "slides towards the shown position";
}

// The ten-days rule, day by day on the seed database.
class KesselTenDaysTest : public KesselNotificationsTest {
protected:
    void SetUp() override
    {
        KesselNotificationsTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The seed holds every achievement the game reports.
        int const key = Kessel::DB::kSaveDatabaseKey;
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(key, "Achievements");
        Ostra::AchievementManager::getInstancePtr()->setNoticeCallback(Ostra::SharedPtr<Ostra::Callback>());
    }

    static int playerValue(char const* name)
    {
        return Ostra::DatabaseManager::sumColAsInt(Kessel::DB::kSaveDatabaseKey, "EventValue", "PlayerData",
                                                   "EventName=?", Ostra::SqlArgs{name});
    }

    static float tenDaysPercent()
    {
        return Ostra::DatabaseManager::sumColAsInt(Kessel::DB::kSaveDatabaseKey, "PercentComplete", "Achievements",
                                                   "ID=?", Ostra::SqlArgs{"ACH_10_DAYS"});
    }

    // Plays on `day`, at noon and again in the evening.
    void playOn(long long day)
    {
        sNow = day * 86400 + 12 * 3600;
        mCentre->_handle10DaysAchievement();
        sNow += 6 * 3600;
        mCentre->_handle10DaysAchievement();
    }
};

TEST_F(KesselTenDaysTest, TenDaysInARowEarnTheAchievement)
{
    playOn(100);  // the seed's last day (0) is long ago: the count starts again
    EXPECT_EQ(playerValue("DateLastPlayed"), 100);
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 0);
    for (long long day = 101; day <= 108; ++day) {
        playOn(day);
    }
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 8);
    EXPECT_EQ(tenDaysPercent(), 0);
    playOn(109);
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 9);
    EXPECT_EQ(tenDaysPercent(), 100);
}

TEST_F(KesselTenDaysTest, AMissedDayStartsTheCountAgain)
{
    for (long long day = 100; day <= 103; ++day) {
        playOn(day);
    }
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 3);
    playOn(105);
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 0);
    EXPECT_EQ(playerValue("DateLastPlayed"), 105);
}

TEST_F(KesselTenDaysTest, WithoutTheRowNothingHappens)
{
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Kessel::DB::kSaveDatabaseKey,
                                                      "DELETE FROM PlayerData WHERE EventName='DateLastPlayed'"));
    playOn(100);
    playOn(101);
    EXPECT_EQ(playerValue("ConsecutiveDaysPlayed"), 0);
    EXPECT_EQ(mCentre->mLastDayCheck, 0) << "retried later";
}

// The download notice, driven by its messages.
class KesselDownloadNoticeTest : public KesselNotificationsTest {
protected:
    void SetUp() override
    {
        KesselNotificationsTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        NotificationSingleton::installForMainMenu();
        mNotice = dynamic_cast<HDAssetsNotification*>(mCentre->mNotifications["hd_assets"]);
    }

    static void send(int id, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = list;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }

    Ostra::Widget* w(int id) { return mNotice->mWidgets.getWidget(id); }

    HDAssetsNotification* mNotice = nullptr;
};

TEST_F(KesselDownloadNoticeTest, DownloadRunsFromQuestionToProgressToLeaving)
{
    ASSERT_NE(mNotice, nullptr);
    ASSERT_NE(mNotice->mLabel, nullptr);
    ASSERT_NE(mCentre->mNotifications["standard"]->mLabel, nullptr);
    mCentre->notify(Ostra::TextManager::getString("HD_ASSETS"), "hd_assets", -1.0f, 1);
    step(40);
    EXPECT_EQ(mNotice->mState, Notification::NS_SHOWN);

    // Download pressed: the connection is asked for; a reply starts the download.
    Ostra::Widget::WidgetActionRet ret;
    mNotice->handleEvent(HDAssetsNotification::kDownload, ret, w(HDAssetsNotification::kDownload));
    EXPECT_EQ(heard.count(27), 1);
    Ostra::PropertyList connected;
    connected.setValueForKey("IsConnected", Ostra::Property(1));
    send(28, connected);
    EXPECT_EQ(heard.count(39), 1);
    send(28, connected);  // an answer nobody waits for
    EXPECT_EQ(heard.count(39), 1);

    send(40);
    step(31);
    EXPECT_EQ(mNotice->mDownloadState, HDAssetsNotification::FADING_IN);
    EXPECT_FALSE(w(HDAssetsNotification::kQuestion)->isVisible());
    EXPECT_TRUE(w(HDAssetsNotification::kProgress)->isVisible());
    Ostra::PropertyList progress;
    progress.setValueForKey("downloadProgress", Ostra::Property(0.4f));
    send(41, progress);
    EXPECT_FLOAT_EQ(static_cast<Ostra::Widget_ProgressBar*>(w(HDAssetsNotification::kProgress))->getValue(), 0.4f);
    step(31);
    EXPECT_EQ(mNotice->mDownloadState, HDAssetsNotification::DOWNLOADING);

    // Finished: the banner leaves at once, whatever its hold time.
    send(42);
    EXPECT_TRUE(mCentre->mReloadCharacters);
    step(1);
    EXPECT_EQ(mNotice->mDownloadState, HDAssetsNotification::DONE);
    EXPECT_EQ(mNotice->mState, Notification::NS_OUT);
    step(40);
    EXPECT_TRUE(mCentre->isIdle());

    // Shown again: the question is back with its loaded colours, the bar empty.
    mCentre->notify("again", "hd_assets", -1.0f, 1);
    step(1);
    EXPECT_EQ(mNotice->mDownloadState, HDAssetsNotification::ASKING);
    auto* question = static_cast<Ostra::Widget_Label*>(w(HDAssetsNotification::kQuestion));
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->getTextColor().A, mNotice->mLabelColor.A);
    EXPECT_FALSE(w(HDAssetsNotification::kProgress)->isVisible());
    EXPECT_FLOAT_EQ(static_cast<Ostra::Widget_ProgressBar*>(w(HDAssetsNotification::kProgress))->getValue(), 0.0f);
}

// Which platform messages the notice keeps for itself; the download's own
// messages move it on even when nobody asked for a download.
TEST_F(KesselDownloadNoticeTest, OnlyStartAndProgressAreConsumed)
{
    ASSERT_NE(mNotice, nullptr);
    Ostra::PropertyList connected;
    connected.setValueForKey("IsConnected", Ostra::Property(1));
    struct Case {
        int id;
        bool consumed;
        int stateAfter;
    } const cases[] = {
        {28, false, HDAssetsNotification::ASKING},  // no request pending: ignored
        {40, true, HDAssetsNotification::FADING_OUT},
        {41, true, HDAssetsNotification::FADING_OUT},
        {42, false, HDAssetsNotification::FINISHED},
        {43, false, HDAssetsNotification::FINISHED},
    };
    for (Case const& c : cases) {
        Ostra::Message message(16, c.id);
        message.mProperties = connected;
        message.mProperties.setValueForKey("downloadProgress", Ostra::Property(0.75f));
        EXPECT_EQ(mNotice->messageRx(message), c.consumed) << c.id;
        EXPECT_EQ(mNotice->mDownloadState, c.stateAfter) << c.id;
    }
    EXPECT_EQ(heard.count(39), 0) << "a reply nobody waited for starts nothing";
    EXPECT_FLOAT_EQ(static_cast<Ostra::Widget_ProgressBar*>(w(HDAssetsNotification::kProgress))->getValue(), 0.75f);
    EXPECT_TRUE(mCentre->mReloadCharacters);
    mCentre->mReloadCharacters = false;
}

TEST_F(KesselDownloadNoticeTest, NoConnectionKeepsTheQuestion)
{
    ASSERT_NE(mNotice, nullptr);
    mCentre->notify("q", "hd_assets", -1.0f, 1);
    step(40);
    Ostra::Widget::WidgetActionRet ret;
    mNotice->handleEvent(HDAssetsNotification::kDownload, ret, w(HDAssetsNotification::kDownload));
    Ostra::PropertyList offline;
    offline.setValueForKey("IsConnected", Ostra::Property(0));
    send(28, offline);
    EXPECT_EQ(heard.count(39), 0);
    // The network dialogue is asked for (a stand-in answers it here).
    frame();
    auto* dialogue = dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->mName, 12u);
    EXPECT_EQ(dialogue->mList.intForKey("ID"), 6);
    EXPECT_EQ(dialogue->mList.intForKey("DialogueType"), 0);
    EXPECT_EQ(mNotice->mDownloadState, HDAssetsNotification::ASKING);
    EXPECT_FALSE(mNotice->mConnectionPending);
    mNotice->handleEvent(HDAssetsNotification::kClose, ret, w(HDAssetsNotification::kClose));
    EXPECT_EQ(mNotice->mState, Notification::NS_OUT);
}

}  // namespace
