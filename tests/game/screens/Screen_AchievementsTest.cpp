// The achievements page: what it announces, how the list is laid out in rows
// headed by pack titles, the "new" badge and its database row, the dialogue of
// each kind of achievement, the level offered by an unearned one, and the
// button to the platform's own view.
#include "game/screens/Screen_Achievements.h"

#include "Screen_ScrollGroupFixture.h"

namespace {

using namespace ScrollGroupTest;
using Tarrow::Screen_Achievements;

// Widget ids in these tests carry the list position: the number within the thousand is the
// position plus one, and the thousand or fifteen-hundred tells the kind. Items use 2000, 3000 or
// 4000 by column, row titles 1000, badges 6000. The second achievement (position 1) is therefore
// item 3002 with badge 6002. Each test sets up its rows first and opens the page afterwards.
class Screen_AchievementsTest : public Fixture {
protected:
    // `count` achievements ACH_0 .. in that order (the seed's two are dropped).
    void makeAchievements(int count)
    {
        exec("DELETE FROM Achievements");
        for (int i = 0; i < count; ++i) {
            // SortingGroup rises with i, so it gives a numeric order even past ACH_9, where
            // sorting the ids as text would put ACH_10 before ACH_2.
            exec("INSERT INTO Achievements (ID, PreEarnedDescription, EarnedDescription, Image, SortingGroup) VALUES "
                 "('ACH_" + std::to_string(i) + "', 'PRE_" + std::to_string(i) + "', 'DONE_" + std::to_string(i) +
                 "', 'ach_" + std::to_string(i) + ".png', " + std::to_string(i) + ")");
        }
        // Rows edited by SQL are reloaded before the page opens; the tests below that update a row
        // afterwards call this again for the same reason.
        reloadAchievements();
    }

    // The menu goes underneath so that leaving the page has a screen to return to. The check is an
    // EXPECT because a gtest ASSERT cannot be used in a function that returns a value, so callers
    // test the pointer themselves.
    Screen_Achievements* openPage()
    {
        open({kMenu, Tarrow::ST_ACHIEVEMENTS});
        auto* page = top<Screen_Achievements>();
        EXPECT_TRUE(page && page->mLayoutLoaded);
        return page;
    }

    // Calls the page's handler directly instead of tapping, so no widget has to be reachable on
    // screen. The single frame afterwards counts towards timers and countdowns started by the
    // press.
    void press(Screen_Achievements* page, int id)
    {
        page->handleEvent(id, Ostra::Widget::WidgetActionRet(), page->mWidgetManager->getWidget(id));
        frame();
    }
};

TEST_F(Screen_AchievementsTest, EnterAnnouncesThePageAndAsksForThePlatformView)
{
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lastSent(13).stringForKey("Event"), "page_view");
    EXPECT_EQ(lastSent(13).stringForKey("location"), "screen_achievements");
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 500);
    EXPECT_EQ(sentCount(110), 1);
    EXPECT_EQ(sentCount(106), 1);
    EXPECT_FLOAT_EQ(page->mTileSpeed.X, 0.0f);
    EXPECT_FLOAT_EQ(page->mTileSpeed.Y, -0.0015f);
    EXPECT_EQ(page->mTabCount, 1);
    EXPECT_EQ(page->mTabNames, std::vector<std::string>{"ACHIEVEMEMENTS"});
    EXPECT_EQ(buttonOf(page, 701)->getText(), "Achievements");
}

TEST_F(Screen_AchievementsTest, SevenAchievementsMakeThreeRowsUnderPackTitles)
{
    makeAchievements(7);
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    // Three columns filled left to right: position n gives (2 + n % 3) * 1000 + n + 1. Position 4
    // is 3005, the middle of the second row; position 6 is 2007, alone in the third.
    std::vector<int> const items{2001, 3002, 4003, 2004, 3005, 4006, 2007};
    for (size_t n = 0; n < items.size(); ++n) {
        ASSERT_NE(buttonOf(page, items[n]), nullptr) << items[n];
        ASSERT_EQ(page->mButtonInfos.count(items[n]), 1u);
        EXPECT_EQ(page->mButtonInfos[items[n]].index, int(n));
        EXPECT_EQ(page->mButtonInfos[items[n]].header, "ACH_" + std::to_string(n));
        EXPECT_EQ(page->mButtonInfos[items[n]].body, "PRE_" + std::to_string(n));
    }
    EXPECT_EQ(page->mButtonInfos.size(), 7u);
    // A title takes the number of the first item in its row, so rows 0, 1 and 2 have 1001, 1004
    // and 1007, and the chapter index is the row index.
    EXPECT_EQ(labelOf(page, 1001)->getText(), Tarrow::GameSettings::getChapterTitle(0));
    EXPECT_EQ(labelOf(page, 1004)->getText(), Tarrow::GameSettings::getChapterTitle(1));
    EXPECT_EQ(labelOf(page, 1007)->getText(), Tarrow::GameSettings::getChapterTitle(2));
    // Item 2 is not first in its row, so it gets no title. The 1500 widgets also come once per
    // row, but the first row has none.
    EXPECT_EQ(page->mWidgetManager->getWidget(1002), nullptr);
    EXPECT_EQ(page->mWidgetManager->getWidget(1501), nullptr);
    EXPECT_NE(labelOf(page, 1504), nullptr);
    EXPECT_NE(labelOf(page, 1507), nullptr);
    // An unearned achievement shows the picture of label 8000.
    EXPECT_EQ(page->mButtonInfos[2001].image, "ach_locked.png");
    EXPECT_EQ(buttonOf(page, 2001)->getNormalTexture()->getFileName(), "/Tarrow/Textures/ach_locked.png");
}

TEST_F(Screen_AchievementsTest, RowsMoveApartByTheSquareOfTheRow)
{
    makeAchievements(13);
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    Ostra::Widget* first = page->mWidgetManager->getWidget(2001);
    Ostra::Widget* fifthRow = page->mWidgetManager->getWidget(2013);
    ASSERT_TRUE(first && fifthRow);
    // The row spacing from the templates: 1.1 x (bottom of 5000 - top of 1500).
    float const spacing = 1.1f * ((0.39f * 480 + 2.0f) - (0.21f * 480 - 2.0f));
    // Item 13 is in row 4 (12 / 3). Spacing is 1.1 x (189.2 - 98.8) = 99.44, so four rows give
    // 397.76. The extra 0.16 is 0.01 x 4 squared, of a height of 480: 76.8 more, 474.56 in all.
    EXPECT_NEAR(fifthRow->getLocalPosition().Y - first->getLocalPosition().Y, 4 * spacing + 0.16f * 480, 1e-2);
}

TEST_F(Screen_AchievementsTest, ABadgeMarksAnEarnedAchievementUntilItIsPressed)
{
    makeAchievements(2);
    exec("UPDATE Achievements SET PercentComplete = 100, LevelFile = '/Tarrow/Levels/springs_02' WHERE ID = 'ACH_1'");
    reloadAchievements();
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    frames(10);
    // An unearned achievement has no badge widget at all, not a hidden one.
    EXPECT_EQ(page->mWidgetManager->getWidget(6001), nullptr);
    Ostra::Widget* badge = page->mWidgetManager->getWidget(6002);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(page->mButtonInfos[3002].isNew);
    EXPECT_EQ(page->mButtonInfos[3002].image, "ach_1.png");
    // Being earned switches both picture and text: the body now comes from EarnedDescription, not
    // PreEarnedDescription.
    EXPECT_EQ(page->mButtonInfos[3002].body, "DONE_1");

    // Earned with a level: a plain OK with the picture; the level is not offered.
    press(page, 3002);
    // The press hides the badge but leaves the widget in place, so this pointer can still be read.
    // The database flag is what keeps the badge from being made on the next visit.
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(value("SELECT HasViewed FROM Achievements WHERE ID = 'ACH_1'"), "1");
    Ostra::PropertyList const* dialogue = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(dialogue, nullptr);
    // The default of -1 keeps a missing key from passing as type 0.
    EXPECT_EQ(dialogue->intForKey("DialogueType", -1), 0);
    EXPECT_EQ(dialogue->intForKey("ID"), 19);
    EXPECT_EQ(dialogue->stringForKey("Image"), "/Tarrow/Textures/ach_1.png");
    EXPECT_FALSE(dialogue->keyExists("YesText"));
    EXPECT_NEAR(page->mJiggleTimers[3002], 0.5f - 1.0f / 60.0f, 1e-5);  // one update since the press

    // Next visit: no badge.
    restartStack();
    // The restart replaces the earlier screens, so the page must be fetched anew before anything
    // is read from it.
    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mWidgetManager->getWidget(6002), nullptr);
    EXPECT_FALSE(page->mButtonInfos[3002].isNew);
}

// The press opens a question carrying ID 19, and the answer comes back as a broadcast with the
// same ID. Yes only starts a countdown; the level is pushed once that has run out.
TEST_F(Screen_AchievementsTest, AnUnearnedAchievementOffersItsLevelAndYesStartsItThreeUpdatesLater)
{
    makeAchievements(1);
    exec("UPDATE Achievements SET LevelFile = '/Tarrow/Levels/springs_01' WHERE ID = 'ACH_0'");
    reloadAchievements();
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    frames(10);
    press(page, 2001);
    Ostra::PropertyList const* dialogue = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->intForKey("DialogueType"), 1);
    EXPECT_EQ(dialogue->stringForKey("YesText"), "Try it now");
    EXPECT_EQ(dialogue->stringForKey("NoText"), "OK");
    EXPECT_EQ(dialogue->stringForKey("Header"), Ostra::TextManager::getString("ACH_0"));
    EXPECT_FALSE(dialogue->keyExists("Image"));
    // Takes the dialogue off the stack so that the page is on top again and gets the updates that
    // run its countdown.
    Ostra::ScreenManager::popScreen(true);
    Ostra::ScreenManager::commitScreenChanges();
    frame();

    // "No" and answers to other questions change nothing.
    Ostra::Message no(16, 15);
    no.mProperties.setValueForKey("ID", Ostra::Property(19));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(no);
    Ostra::Message otherYes(16, 14);
    otherYes.mProperties.setValueForKey("ID", Ostra::Property(7));
    // The result is false for an answer whose ID is not the page's own 19, even though the message
    // is a yes. The zero countdown checked next covers the earlier no as well.
    EXPECT_FALSE(page->messageRx(otherYes));
    EXPECT_EQ(page->mCountdown, 0);

    Ostra::Message yes(16, 14);
    yes.mProperties.setValueForKey("ID", Ostra::Property(19));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(yes);
    EXPECT_EQ(page->mCountdown, 3);
    // Presses are ignored while counting down.
    size_t const dialogues = rec.pushedStandIns.size();
    // Called directly because press() would run a frame and use up one step of the countdown.
    page->handleEvent(2001, Ostra::Widget::WidgetActionRet(), nullptr);
    frame();
    frame();
    // After two frames the countdown has gone from 3 to 1, so no screen may be queued yet; the
    // third frame brings it to 0.
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());
    frame();
    EXPECT_EQ(rec.pushedStandIns.size(), dialogues);
    EXPECT_EQ(page->mCountdown, 0);
    frames(10);
    ASSERT_NE(rec.listOf(Tarrow::ST_GAME), nullptr);
    // The stored LevelFile has no extension; the page adds ".png" when it hands the level to the
    // game screen.
    EXPECT_EQ(rec.listOf(Tarrow::ST_GAME)->stringForKey("Level"), "/Tarrow/Levels/springs_01.png");
}

TEST_F(Screen_AchievementsTest, ALockedLevelGoesToTheChapterSelect)
{
    makeAchievements(1);
    exec("UPDATE Achievements SET LevelFile = '/Tarrow/Levels/caverns_04' WHERE ID = 'ACH_0'");
    reloadAchievements();
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    press(page, 2001);
    Ostra::Message yes(16, 14);
    yes.mProperties.setValueForKey("ID", Ostra::Property(19));
    // Handing the answer straight to the page exposes the return value: true for its own ID, where
    // the foreign ID above gave false.
    EXPECT_TRUE(page->messageRx(yes));
    frames(15);
    EXPECT_EQ(rec.listOf(Tarrow::ST_GAME), nullptr);
    EXPECT_EQ(rec.count(Tarrow::ST_WORLD_SELECT), 1);
}

// The button starts hidden and changes only on message 111. A reply of 0 is still accepted,
// returning true, but leaves the button hidden.
TEST_F(Screen_AchievementsTest, ThePlatformViewButtonShowsWhenThereIsOne)
{
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    Ostra::Widget* platform = page->mWidgetManager->getWidget(151);
    ASSERT_NE(platform, nullptr);
    EXPECT_FALSE(platform->isVisible());
    Ostra::Message none(16, 111);
    none.mProperties.setValueForKey("hasAchievementsUI", Ostra::Property(0));
    EXPECT_TRUE(page->messageRx(none));
    EXPECT_FALSE(platform->isVisible());
    Ostra::Message some(16, 111);
    some.mProperties.setValueForKey("hasAchievementsUI", Ostra::Property(1));
    // Sent through the broadcast manager this time, which also shows that the page is registered
    // to receive the message.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(some);
    EXPECT_TRUE(platform->isVisible());

    frames(10);
    tap(151);
    EXPECT_EQ(sentCount(1), 1);
    // Labels and templates have no record: pressing them does nothing.
    press(page, 1001);
    press(page, 2000);
    EXPECT_EQ(rec.listOf(Tarrow::ST_DIALOGUE), nullptr);
}

TEST_F(Screen_AchievementsTest, TheBackButtonLeavesOnce)
{
    Screen_Achievements* page = openPage();
    ASSERT_NE(page, nullptr);
    frames(10);
    tap(150);
    EXPECT_TRUE(page->mIsLeaving);
    EXPECT_TRUE(page->mFadingOut);
    frames(30);
    // Only the menu is left after the fade, so the one tap removed the page and nothing beneath
    // it.
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
}

}  // namespace
