// The achievement stepper: paging with wrap-around, what each achievement
// shows, awarding with its long notice, and the reset it leaves behind.
#include "game/screens/Screen_AchievementsTest.h"

#include "DebugScreensFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"

namespace {

using namespace Ostra;
using Tarrow::Screen_AchievementsTest;

// Collects the notices the achievement manager raises. The callback receives an untyped pointer,
// so each notice is copied out and can be checked after the call has returned.
struct Notices {
    std::vector<AchievementNotice> seen;
    void onNotice(void* data) { seen.push_back(*static_cast<AchievementNotice*>(data)); }
};

class AchievementsTestScreen : public DebugScreensTest::Fixture {
protected:
    void SetUp() override
    {
        DebugScreensTest::Fixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before the database is touched.
        if (IsSkipped()) {
            return;
        }
        // The page is read against a fixed set: the seed's two oldest rows and one more.
        exec("DELETE FROM Achievements WHERE ID NOT IN ('ACH_ONE_BONUS', 'ACH_PERSISTENCE')");
        exec("INSERT INTO Achievements (ID, PreEarnedDescription, EarnedDescription, Image, SortingGroup) VALUES "
             "('ACH_ZEBRA', 'PRE_Z', 'DONE_Z', 'ach_z.png', 3)");
        reloadAchievements();
        // gtest builds a new fixture object for each test, so the callback is bound to that test's
        // own notices, and the list starts empty.
        AchievementManager::getInstancePtr()->setNoticeCallback(makeCallback(&notices, &Notices::onNotice));
    }

    Screen_AchievementsTest* openPage()
    {
        open({Tarrow::ST_MAIN_MENU, Tarrow::ST_ACHIEVEMENTS_TEST});
        auto* page = top<Screen_AchievementsTest>();
        EXPECT_TRUE(page && page->mLayoutLoaded);
        return page;
    }

    // Joins the progress of the rows into one string, so a single comparison covers all three
    // achievements.
    static std::string percents()
    {
        return value("SELECT GROUP_CONCAT(PercentComplete) FROM (SELECT PercentComplete FROM Achievements ORDER BY ID)");
    }

    Notices notices;
};

TEST_F(AchievementsTestScreen, PagesThroughEveryAchievementAndWraps)
{
    Screen_AchievementsTest* page = openPage();
    ASSERT_NE(page, nullptr);
    // Id order: ACH_ONE_BONUS, ACH_PERSISTENCE, ACH_ZEBRA.
    EXPECT_EQ(page->mCurrent, "ACH_ONE_BONUS");
    EXPECT_TRUE(page->mAtFirst);
    struct Step {
        int button;
        char const* id;
        bool atFirst;
    };
    // Button 0 steps forward and button 1 back. The first step goes back from the first id and
    // must land on the last, ACH_ZEBRA; the next goes forward from there and wraps to
    // ACH_ONE_BONUS. The list then makes a full round in each direction, with mAtFirst true just
    // on ACH_ONE_BONUS.
    Step const steps[] = {
        {1, "ACH_ZEBRA", false},       {0, "ACH_ONE_BONUS", true}, {0, "ACH_PERSISTENCE", false},
        {0, "ACH_ZEBRA", false},       {0, "ACH_ONE_BONUS", true}, {1, "ACH_ZEBRA", false},
        {1, "ACH_PERSISTENCE", false}, {1, "ACH_ONE_BONUS", true},
    };
    for (Step const& step : steps) {
        press(page, step.button);
        EXPECT_EQ(page->mCurrent, step.id);
        EXPECT_EQ(page->mAtFirst, step.atFirst) << step.id;
    }
}

TEST_F(AchievementsTestScreen, ShowsTheNamePictureAndWrappedDescriptions)
{
    Screen_AchievementsTest* page = openPage();
    ASSERT_NE(page, nullptr);
    // One step forward from ACH_ONE_BONUS brings up ACH_PERSISTENCE, whose texts are compared
    // below.
    press(page, 0);
    ASSERT_NE(page->mNameLabel, nullptr);
    EXPECT_EQ(page->mNameLabel->getText(), TextManager::getString("ACH_PERSISTENCE"));
    ASSERT_NE(page->mImageLabel->getBGTexture().get(), nullptr);
    for (Widget_Label* label : {page->mPreEarnedLabel, page->mEarnedLabel}) {
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->getTextScale(), 0.7f);
        EXPECT_FALSE(label->getText().empty());
    }
    std::string const pre = page->mPreEarnedLabel->getText();
    std::string flat = pre;
    // Wrapping puts line breaks where the spaces were. Turning them back into spaces must give the
    // original string, which proves no word was lost or split, wherever the lines happen to break.
    for (char& c : flat) {
        if (c == '\n') {
            c = ' ';
        }
    }
    EXPECT_EQ(flat, TextManager::getString("ACH_PERSISTENCE_PRE"));
}

// Button 3 awards the achievement on show. The second press raises a notice too, so the first
// award cannot have left it marked as earned; the zero percentages confirm that. Awarding does not
// move to another achievement.
TEST_F(AchievementsTestScreen, AwardingShowsALongNoticeAndLeavesNoProgress)
{
    Screen_AchievementsTest* page = openPage();
    ASSERT_NE(page, nullptr);
    press(page, 3);
    press(page, 3);  // the same one again
    ASSERT_EQ(notices.seen.size(), 2u);
    EXPECT_FLOAT_EQ(notices.seen[0].duration, 10.0f);
    EXPECT_EQ(percents(), "0.0,0.0,0.0");
    EXPECT_EQ(page->mCurrent, "ACH_ONE_BONUS");
}

TEST_F(AchievementsTestScreen, LeavingResetsEarlierProgressAndTheNoticeLength)
{
    // Progress made before the page opens, so the zeros checked below show that leaving clears
    // more than the page's own awards.
    AchievementManager::getInstancePtr()->reportAchievement("ACH_PERSISTENCE", 40.0f, false);
    Screen_AchievementsTest* page = openPage();
    ASSERT_NE(page, nullptr);
    press(page, 2);
    // Follows button 2 with the back key before the next frame; together they must take off one
    // screen and leave the menu.
    page->backKeyPressed();
    frame();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_MAIN_MENU});
    EXPECT_TRUE(rec.transitions.empty());
    EXPECT_EQ(percents(), "0.0,0.0,0.0");
    // An award made after leaving shows for 3 seconds instead of 10, so the long notice lasts only
    // as long as the page. It is also the single notice seen: the 40 percent report raised none.
    AchievementManager::getInstancePtr()->reportAchievement("ACH_ZEBRA", 100.0f, true);
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_FLOAT_EQ(notices.seen[0].duration, 3.0f);
}

// With no rows there is no current id, so stepping either way and awarding must all leave mCurrent
// empty and raise no notice.
TEST_F(AchievementsTestScreen, AnEmptyStoreShowsNothingAndStepsNowhere)
{
    exec("DELETE FROM Achievements");
    reloadAchievements();
    Screen_AchievementsTest* page = openPage();
    ASSERT_NE(page, nullptr);
    for (int button : {0, 1, 3}) {
        press(page, button);
    }
    EXPECT_TRUE(page->mCurrent.empty());
    EXPECT_TRUE(notices.seen.empty());
}

}  // namespace
