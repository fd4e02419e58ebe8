// The debug panel: which layout it opens, the rows it shows and hides, the
// build information, its slide in and out, the cheats it applies to the save
// database, and the rebuild of the stack after apply and next language.
#include "game/screens/Screen_DebugMenu.h"

#include "DebugScreensFixture.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

#include <cstdio>
#include <functional>

namespace {

using namespace Ostra;
using Tarrow::Screen_DebugMenu;

// Message 27 as the shell answers it: a fresh database from the seed script.
class FakeShell : public MessageReceiver {
public:
    // The 16 matches the first argument of the messages these tests build.
    explicit FakeShell(std::function<void()> rebuild) : MessageReceiver(16), mRebuild(std::move(rebuild)) {}
    bool messageRx(Message const& message) override
    {
        if (message.mID != 27) {
            return false;
        }
        ++resets;
        // The rebuild runs inside the delivery of message 27, so the fresh tables are in place
        // before this handler returns.
        mRebuild();
        return true;
    }
    int resets = 0;

private:
    // The callback captures the fixture by pointer, so this object must not outlive the fixture.
    std::function<void()> mRebuild;
};

class DebugMenuScreen : public DebugScreensTest::Fixture {
protected:
    // The flag is a global that several tests switch on. Clearing it here, and not at the end of a
    // test, also covers a test that an ASSERT cut short.
    void TearDown() override
    {
        Tarrow::GameSettings::showFingerTexture = false;
        DebugScreensTest::Fixture::TearDown();
    }

    // The menu over a stand-in hub, pushed as the reset page pushes it.
    Screen_DebugMenu* openMenu(bool showVersion)
    {
        open({Tarrow::ST_HUB});
        Tarrow::ScreenSettings::goDebugMenu(showVersion);
        // The push is queued, so a frame has to run before the menu can be found on top.
        frame();
        auto* menu = top<Screen_DebugMenu>();
        EXPECT_TRUE(menu && menu->mLayoutLoaded);
        return menu;
    }

    // Null when the id belongs to another kind of widget; the same holds for toggle below.
    static Widget_Label* label(Screen_DebugMenu* menu, int id)
    {
        return dynamic_cast<Widget_Label*>(menu->mWidgetManager->getWidget(id));
    }
    static Widget_Toggle* toggle(Screen_DebugMenu* menu, int id)
    {
        return dynamic_cast<Widget_Toggle*>(menu->mWidgetManager->getWidget(id));
    }

    // Twenty frames of 1/60 come to a third of a second, which has to cover the whole slide. The
    // way out takes the same frames, so tests call this for leaving too.
    static void slideIn()
    {
        for (int i = 0; i < 20; ++i) {
            frame(1.0f / 60.0f);
        }
    }

    void rebuildDatabase()
    {
        // The order matters: the connections are closed before their file is deleted, and the file
        // has to be gone before seeding, or the old rows would still be there. The result of
        // remove is ignored, as a missing file serves just as well.
        DatabaseManager::closeAllDatabases();
        std::remove(mDir.file(Tarrow::DB::kSaveDatabaseFile).c_str());
        openSeededDatabase();
    }

    // As a member of the derived class it is destroyed before the inherited directory that its
    // rebuild uses.
    FakeShell shell{[this] { rebuildDatabase(); }};
};

TEST_F(DebugMenuScreen, OpensTheLayoutShowVersionPicksAndAsksForTheBuild)
{
    for (bool version : {false, true}) {
        restartDeveloperStack();
        Screen_DebugMenu* menu = openMenu(version);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->mShowVersion, version);
        EXPECT_EQ(label(menu, 411)->getText(), version ? "Debug and version" : "Debug");
        EXPECT_EQ(lastSent(13).stringForKey("Event"), "page_view");
        EXPECT_EQ(lastSent(13).stringForKey("location"), "screen_debug_menu");
        // The detailed build answer is requested in both layouts, not just in the one that shows
        // the version.
        EXPECT_EQ(lastSent(21).intForKey("verbose"), 1);
    }
}

TEST_F(DebugMenuScreen, RowsGetTheirCaptionsAndEmptyRowsHide)
{
    // Set before opening because toggle 425 takes its initial state from this flag, as the check
    // at the end of the test shows.
    Tarrow::GameSettings::showFingerTexture = true;
    Screen_DebugMenu* menu = openMenu(false);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(label(menu, 440)->getText(), "Reset Database.");
    EXPECT_EQ(label(menu, 442)->getText(), "Zaduvuz all levels.");
    EXPECT_EQ(label(menu, 446)->getText(), "Complete all bonus levels");
    // Each toggle is paired with the caption whose id is 20 higher, so 420 goes with 440. Rows 427
    // and 428 are hidden, and both halves of a row must agree in visibility and height.
    for (int id = 420; id <= 430; ++id) {
        bool const shown = id <= 426 || id >= 429;  // 447 and 448 are emptied, 449 and 450 keep the layout's text
        EXPECT_EQ(toggle(menu, id)->isVisible(), shown) << id;
        EXPECT_EQ(label(menu, id + 20)->isVisible(), shown) << id;
        EXPECT_FLOAT_EQ(toggle(menu, id)->getWorldPosition().Y, label(menu, id + 20)->getWorldPosition().Y) << id;
    }
    EXPECT_TRUE(toggle(menu, 425)->mOn);
    EXPECT_FALSE(toggle(menu, 420)->mOn);
}

TEST_F(DebugMenuScreen, TheBuildAnswerFillsTheInfoLabel)
{
    Screen_DebugMenu* menu = openMenu(true);
    ASSERT_NE(menu, nullptr);
    Message answer(16, 22);
    answer.mProperties.setValueForKey("buildInfo", Property("build 7"));
    answer.mProperties.setValueForKey("version", Property("1.2"));
    // Changed after the menu opened, so the 5 in the label proves that the database is read when
    // the answer arrives.
    exec("UPDATE Settings SET Value = '5' WHERE Name = 'DatabaseVersion'");
    EXPECT_TRUE(menu->messageRx(answer));
    EXPECT_EQ(label(menu, 500)->getText(), "build 7\n1.2\nDB Version: 5");

    // A missing row is shown as -1 and does not keep the label from being filled.
    exec("DELETE FROM Settings WHERE Name = 'DatabaseVersion'");
    EXPECT_TRUE(menu->messageRx(answer));
    EXPECT_EQ(label(menu, 500)->getText(), "build 7\n1.2\nDB Version: -1");
    EXPECT_FALSE(menu->messageRx(Message(16, 20)));
}

TEST_F(DebugMenuScreen, SlidesUpAndBackDownThenPopsItself)
{
    Vector2 const screen = ScreenCoord::sScreenSize;
    Screen_DebugMenu* menu = openMenu(false);
    ASSERT_NE(menu, nullptr);
    auto* panel = dynamic_cast<Widget_Group*>(menu->mWidgetManager->getWidget(400));
    ASSERT_NE(panel, nullptr);
    Vector2 const size = panel->getSize();
    Widget* close = menu->mWidgetManager->getWidget(461);
    float const closeStart = 1.64f * screen.Y;  // where the layout puts it, below the view

    menu->backKeyPressed();  // still sliding in: ignored
    EXPECT_FALSE(menu->mIsLeaving);
    slideIn();
    EXPECT_EQ(menu->mSlideTimer, 0.0f);
    // At rest the panel's centre lies half its height above the bottom of the view, so its lower
    // edge meets the screen's.
    EXPECT_NEAR(panel->getWorldPosition().Y, screen.Y - size.Y * 0.5f, 0.01f);
    // The button travels the panel's full height. On a view 480 high it would start at 787.2, and
    // a panel 400 high would bring it to 387.2.
    EXPECT_NEAR(close->getWorldPosition().Y, closeStart - size.Y, 0.01f);

    tap(461);
    EXPECT_TRUE(menu->mIsLeaving);
    // A back key during the slide out must neither restart the slide nor pop a second screen.
    menu->backKeyPressed();
    slideIn();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_HUB});
    // The menu pops itself when its slide ends, without using a screen transition.
    EXPECT_TRUE(rec.transitions.empty());
}

TEST_F(DebugMenuScreen, ApplyWritesTheChosenCheatsAndRebuildsTheScreensBelow)
{
    Screen_DebugMenu* menu = openMenu(false);
    ASSERT_NE(menu, nullptr);
    slideIn();
    // Makes the sum of finished levels at least 2, so the prompt value expected below does not
    // rest on an untouched table.
    exec("UPDATE LevelInfo SET TimesFinished = 2 WHERE ID = 1");
    int const finishedBefore = std::stoi(value("SELECT SUM(TimesFinished) FROM LevelInfo"));
    for (int id : {421, 422, 423, 426}) {
        toggle(menu, id)->mOn = true;
    }
    // Switched on after the menu read it, so toggle 425 is still off. Apply copies the toggle,
    // which is why the flag is expected to be false at the end.
    Tarrow::GameSettings::showFingerTexture = true;
    press(menu, 460);
    press(menu, 460);  // a second press while leaving does nothing
    settle();

    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelInfo WHERE PackName <> 'LP_BONUS' AND (Unlocked <> 1 OR TimesPlayed <> 1)"),
              "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelPackInfo WHERE ID >= 0 AND Unlocked <> 1"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelInfo WHERE Stars <> 3"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CollectibleInfo WHERE Unlocked <> 1"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelInfo WHERE PackName = 'LP_BONUS' AND (TimesFinished <> 1 OR TimesPlayed <> 1)"),
              "0");
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptEligible'"), "1");
    // Summed in the stars step, before the bonus step finishes the bonus levels.
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"),
              std::to_string(finishedBefore - 1));
    EXPECT_FALSE(Tarrow::GameSettings::showFingerTexture);
    // Toggle 420 was left off, so the shell is not asked for a new database.
    EXPECT_EQ(shell.resets, 0);

    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_HUB});
    EXPECT_EQ(transitionIds(), std::vector<unsigned>{1});
    // The first entry is the hub pushed by openMenu, the second the hub rebuilt after apply. The
    // second carries no ReloadFonts because the language did not change.
    ASSERT_EQ(rec.pushedStandIns.size(), 2u);
    EXPECT_FALSE(rec.pushedStandIns.back().second.keyExists("ReloadFonts"));
}

TEST_F(DebugMenuScreen, AchievementsCompleteOnlyWhenAskedAndAnEmptyApplyStillRebuilds)
{
    AchievementManager* achievements = AchievementManager::getInstancePtr();
    ASSERT_FALSE(achievements->getAchievements().empty());
    for (bool asked : {false, true}) {
        restartDeveloperStack();
        // Each pass starts from zero progress, so the result of one cannot be mistaken for that of
        // the other.
        achievements->resetAchievementProgress();
        Tarrow::GameSettings::showFingerTexture = true;
        Screen_DebugMenu* menu = openMenu(false);
        ASSERT_NE(menu, nullptr);
        slideIn();
        // The menu opened with the flag on, so this toggle starts on. With it and 424 off, the
        // first pass applies no cheat at all.
        toggle(menu, 425)->mOn = false;
        toggle(menu, 424)->mOn = asked;
        // Drops the hub pushed by openMenu, leaving the rebuilt one to be counted.
        rec.pushedStandIns.clear();
        press(menu, 460);
        settle();
        for (Achievement const& achievement : achievements->getAchievements()) {
            EXPECT_FLOAT_EQ(achievement.percentComplete, asked ? 100.0f : 0.0f) << achievement.id;
        }
        // The progress is checked in the manager and again in the table, as an update of one alone
        // would be lost or stay unseen.
        EXPECT_EQ(value("SELECT COUNT(*) FROM Achievements WHERE PercentComplete < 100"),
                  asked ? "0" : std::to_string(achievements->getAchievements().size()));
        EXPECT_FALSE(Tarrow::GameSettings::showFingerTexture) << asked;
        EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_HUB}) << asked;
        EXPECT_EQ(rec.pushedStandIns.size(), 1u) << "the hub below is rebuilt";
    }
}

TEST_F(DebugMenuScreen, ResetComesFirstThenTheUnlockOnTheFreshDatabase)
{
    // The two languages differ so that the switch to the system language on reset can be seen.
    Tarrow::GameSettings::systemLanguage = Ostra::LANGUAGE_GERMAN;
    TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_NTSC;
    // Marks the old database: a maximum of 0 stars afterwards shows that the file was replaced,
    // not just edited.
    exec("UPDATE LevelInfo SET Stars = 2");
    Screen_DebugMenu* menu = openMenu(false);
    ASSERT_NE(menu, nullptr);
    slideIn();
    toggle(menu, 420)->mOn = true;
    toggle(menu, 421)->mOn = true;
    press(menu, 460);
    press(menu, 460);  // a second press while the first rebuild is on its way
    settle();
    EXPECT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(shell.resets, 1);
    EXPECT_EQ(sent({27, 69}), (std::vector<int>{27, 69}));
    EXPECT_EQ(TextManager::mCurrentLanguage, Ostra::LANGUAGE_GERMAN);
    EXPECT_EQ(value("SELECT MAX(Stars) FROM LevelInfo"), "0");
    // Had the unlock run before the reset, the fresh database would have wiped it out and levels
    // would still be locked here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelInfo WHERE PackName <> 'LP_BONUS' AND Unlocked <> 1"), "0");
    ASSERT_NE(rec.listOf(Tarrow::ST_HUB), nullptr);
    EXPECT_EQ(rec.listOf(Tarrow::ST_HUB)->intForKey("ReloadFonts"), 1);
}

TEST_F(DebugMenuScreen, NextLanguageRebuildsEveryScreenIncludingTheMenu)
{
    TextManager::mCurrentLanguage = Tarrow::GameSettings::mLanguageList[0];
    Screen_DebugMenu* menu = openMenu(false);
    ASSERT_NE(menu, nullptr);
    slideIn();
    press(menu, 470);
    // If this press counted, the language would be the third in the list and not the second.
    press(menu, 470);
    // Checked before settling: the language changes with the press itself, so the rebuilt screens
    // come up in the new one.
    EXPECT_EQ(TextManager::mCurrentLanguage, Tarrow::GameSettings::mLanguageList[1]);
    settle();
    // Apply leaves the hub alone on the stack, while this button brings the menu back as well.
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_HUB, Tarrow::ST_DEBUG_MENU}));
    EXPECT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(rec.listOf(Tarrow::ST_HUB)->intForKey("ReloadFonts"), 1);
}

}  // namespace
