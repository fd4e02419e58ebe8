// When the earlier game offers its sharper pictures: the notice centre's set-up
// by the main menu queues the download notice once a run, on screens with
// more than one pixel per point only, and an achievement notice still
// interrupts it.
#include "Ostra/Graphics/GUI/Widget.h"

#include "DeferredFileSource.h"
#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselNotifications.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

namespace {

using Kessel::HDAssetsNotification;
using Kessel::Notification;
using Kessel::NotificationSingleton;

class KesselDownloadOfferTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        mCentre = NotificationSingleton::getInstancePtr();
        mCentre->clearNotifications();
        mSavedScale = Ostra::PlatformManager::getInstancePtr()->mScaleFactor;
        mSavedOffered = HDAssetsNotification::sOffered;
        HDAssetsNotification::sOffered = false;
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            mCentre->clearNotifications();
            Ostra::PlatformManager::getInstancePtr()->mScaleFactor = mSavedScale;
            HDAssetsNotification::sOffered = mSavedOffered;
        }
        KesselMenus::Fixture::TearDown();
    }

    void step(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            float dt = 1.0f / 60.0f;
            mCentre->update(&dt);
        }
    }

    NotificationSingleton* mCentre = nullptr;
    float mSavedScale = 1.0f;
    bool mSavedOffered = false;
};

TEST_F(KesselDownloadOfferTest, OfferedOnceARunOnSharpScreensOnly)
{
    struct Case {
        float scale;
        bool offered;
    } const cases[] = {{1.0f, false}, {2.0f, true}, {3.0f, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        HDAssetsNotification::sOffered = false;
        Ostra::PlatformManager::getInstancePtr()->mScaleFactor = c.scale;
        NotificationSingleton::installForMainMenu();
        step(2);
        ASSERT_EQ(!mCentre->isIdle(), c.offered);
        if (!c.offered) {
            continue;
        }
        EXPECT_EQ(mCentre->mCurrentName, "hd_assets");
        auto* notice = dynamic_cast<HDAssetsNotification*>(mCentre->mCurrent);
        ASSERT_NE(notice, nullptr);
        ASSERT_NE(notice->mLabel, nullptr);
        EXPECT_EQ(notice->mLabel->getText(), Ostra::TextManager::getString("HD_ASSETS"));
        EXPECT_FLOAT_EQ(notice->mHoldTime, HDAssetsNotification::kOfferHoldTime);

        // The main menu again (back from the levels): the centre is set up
        // afresh and the offer is not made a second time.
        NotificationSingleton::installForMainMenu();
        step(2);
        EXPECT_TRUE(mCentre->isIdle());
    }
}

// Its layout read on another thread or from a slower source: the offer still
// shows its question, taken once the layout has arrived.
TEST_F(KesselDownloadOfferTest, TheOfferKeepsItsTextWhenItsLayoutAnswersLate)
{
    Ostra::PlatformManager::getInstancePtr()->mScaleFactor = 2.0f;
    OstraTest::DeferredFileSource late(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel");
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, &late);
    NotificationSingleton::installForMainMenu();
    EXPECT_GT(late.readCount("/Data/Notifications/HD_Assets_notification.xml"), 0);
    for (int round = 0; round < 10 && late.pump() > 0; ++round) {
    }
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&late);
    step(2);
    ASSERT_EQ(mCentre->mCurrentName, "hd_assets");
    auto* notice = dynamic_cast<HDAssetsNotification*>(mCentre->mCurrent);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->mLabel, nullptr);
    EXPECT_EQ(notice->mLabel->getText(), Ostra::TextManager::getString("HD_ASSETS"));
}

TEST_F(KesselDownloadOfferTest, AnAchievementNoticeSendsTheOfferOut)
{
    Ostra::PlatformManager::getInstancePtr()->mScaleFactor = 2.0f;
    NotificationSingleton::installForMainMenu();
    step(60);  // in and shown
    ASSERT_EQ(mCentre->mCurrentName, "hd_assets");
    Notification* offer = mCentre->mCurrent;
    EXPECT_EQ(offer->mState, Notification::NS_SHOWN);
    mCentre->notify("Well done", "standard", 2.0f, 0);
    EXPECT_EQ(offer->mState, Notification::NS_OUT) << "leaves at once for the achievement";
    int frames = 0;
    while (mCentre->mCurrentName != "standard" && frames < 300) {
        step(1);
        ++frames;
    }
    EXPECT_EQ(mCentre->mCurrentName, "standard");
}

}  // namespace
