// The earlier game's level grid on the shipped layout and the seed save
// database: locks, stars and collectibles, the bonus level opening, calendar
// levels under a set clock, a tap playing a level, the date alert and its
// pattern check, the ways back, and names that must stay values.
#include "earlier_game/screens/Screen_LevelSelect.h"

#include "KesselMenusFixture.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

namespace {

using Kessel::Screen_LevelSelect;
using GS = Kessel::GameSettings;

// 2026-12-24 00:00:00 and 2027-01-06 00:00:00 as seconds since 1970.
long long const kChristmasEve = 1798070400;
long long const kTwelfthDay = 1799193600;

class KesselLevelSelectTest : public KesselMenus::Fixture {
protected:
    Screen_LevelSelect* openPack(std::string const& pack)
    {
        GS::currentLevelPackName = pack;
        GS::currentLevelPackIndex = 0;
        open(Kessel::SCREEN_LEVEL_SELECT);
        Screen_LevelSelect* grid = top<Screen_LevelSelect>();
        EXPECT_NE(grid, nullptr);
        return grid;
    }

    static Ostra::Widget_PushButton* button(Screen_LevelSelect* grid, int index)
    {
        return dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(10 + index));
    }

    static std::string picture(Screen_LevelSelect* grid, int index)
    {
        Ostra::Widget_PushButton* b = button(grid, index);
        return b && b->getNormalTexture().get() ? b->getNormalTexture()->getFileName() : "<none>";
    }

    static void addCalendarLevel()
    {
        exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, Type, StartDate, EndDate) VALUES "
             "(5, 'Gift Drip', '/Levels/puddles/gift_drip', 'LP_PUDDLES', 0, 2, '2026-12-24 00:00:00', "
             "'2027-01-06 00:00:00')");
    }
};

TEST_F(KesselLevelSelectTest, GridShowsThePacksLevelsInOrderWithLocksStarsAndCounter)
{
    exec("UPDATE LevelInfo SET Stars = 2, Unlocked = 1, CollectibleFound = '1' WHERE ID = 2");
    Screen_LevelSelect* grid = openPack("LP_PUDDLES");
    ASSERT_TRUE(grid && grid->mLayoutLoaded);
    ASSERT_EQ(grid->levels().size(), 4u);
    EXPECT_EQ(grid->levels()[0].file, "/Levels/puddles/first_drip");
    EXPECT_TRUE(grid->levels()[3].isBonus);

    EXPECT_EQ(button(grid, 0)->getText(), "1");
    EXPECT_EQ(picture(grid, 0), "/Textures/level_icon_0.png");
    EXPECT_EQ(button(grid, 1)->getText(), "2");
    EXPECT_EQ(picture(grid, 1), "/Textures/level_icon_2.png");
    // Locked: no number, the layout's locked picture.
    EXPECT_EQ(button(grid, 2)->getText(), "");
    EXPECT_EQ(picture(grid, 2), "/Textures/Menu/level_locked.png");
    for (int i = 4; i < 20; ++i) {
        EXPECT_FALSE(button(grid, i)->isVisible()) << i;
    }
    // The collectible found in level 2 sits on its button over a starburst.
    auto* icon = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(502));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getBGTexture()->getFileName(), "/Textures/pebble.png");
    EXPECT_NE(grid->mWidgetManager->getWidget(601), nullptr);
    EXPECT_EQ(grid->mWidgetManager->getWidget(501), nullptr);

    auto* counter = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(2));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->getText(), "2/12");
    auto* title = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(110));
    EXPECT_EQ(title->getText(), "Puddles");
}

TEST_F(KesselLevelSelectTest, BonusLevelOpensWhenEveryOrdinaryLevelHasThreeStars)
{
    struct Case {
        int secondLevelStars;
        bool opens;
    } const cases[] = {{3, true}, {2, false}};
    for (Case const& c : cases) {
        restartStack();
        exec("UPDATE LevelInfo SET Stars = 3, Unlocked = 1 WHERE PackName = 'LP_PUDDLES' AND IsBonus = 0");
        exec("UPDATE LevelInfo SET Stars = " + std::to_string(c.secondLevelStars) + " WHERE ID = 2");
        exec("UPDATE LevelInfo SET Unlocked = 0 WHERE ID = 4");
        Screen_LevelSelect* grid = openPack("LP_PUDDLES");
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->levels()[3].unlocked, c.opens) << c.secondLevelStars;
        EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 4"), c.opens ? "1" : "0");
    }
}

TEST_F(KesselLevelSelectTest, CalendarLevelFollowsTheClock)
{
    struct Case {
        char const* what;
        long long now;
        char const* storedBefore;
        bool shownUnlocked;
        char const* storedAfter;
        bool opened;
    } const cases[] = {
        {"before its day", kChristmasEve - 1, "0", false, "0", false},
        {"on its day", kChristmasEve, "0", true, "1", true},
        {"opened earlier", kChristmasEve + 3600, "1", true, "1", false},
        {"past its end", kTwelfthDay, "1", false, "1", false},
    };
    for (Case const& c : cases) {
        restartStack();
        exec("DELETE FROM LevelInfo WHERE ID = 5");
        addCalendarLevel();
        exec(std::string("UPDATE LevelInfo SET Unlocked = ") + c.storedBefore + " WHERE ID = 5");
        Tarrow::CalendarLevels::setTestClock(c.now);
        Screen_LevelSelect* grid = openPack("LP_PUDDLES");
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->levels().size(), 5u) << c.what;
        Screen_LevelSelect::LevelEntry const& level = grid->levels()[4];
        EXPECT_TRUE(level.calendar) << c.what;
        EXPECT_EQ(level.unlocked, c.shownUnlocked) << c.what;
        EXPECT_EQ(level.opened, c.opened) << c.what;
        EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 5"), c.storedAfter) << c.what;
        // Locked calendar levels wear the calendar picture of their place (4 mod 3).
        if (!c.shownUnlocked) {
            EXPECT_EQ(picture(grid, 4), "/Textures/calendar_02_0.png") << c.what;
        }
    }
}

TEST_F(KesselLevelSelectTest, OpenedCalendarLevelGrowsBackInAfterTheFade)
{
    addCalendarLevel();
    Tarrow::CalendarLevels::setTestClock(kChristmasEve);
    GS::currentLevelPackName = "LP_PUDDLES";
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_LEVEL_SELECT);
    Ostra::ScreenManager::commitScreenChanges(1, 0.5f, Ostra::PropertyList());
    frame();
    Screen_LevelSelect* grid = top<Screen_LevelSelect>();
    ASSERT_TRUE(grid);
    Ostra::Widget* gift = button(grid, 4);
    Ostra::Vector2 const full = button(grid, 0)->getBaseSize();
    // Hidden while the fade runs and a moment after it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(gift->getBaseSize().X, 0.0f) << i;
        frame();
    }
    for (int i = 0; i < 90; ++i) {
        frame();
    }
    EXPECT_NEAR(gift->getBaseSize().X, full.X, 0.01f);
    EXPECT_EQ(button(grid, 4)->getText(), "5");
}

TEST_F(KesselLevelSelectTest, TapOnAnUnlockedLevelPlaysItThroughThePlayScreen)
{
    exec("UPDATE LevelInfo SET Unlocked = 1 WHERE ID = 2");
    Screen_LevelSelect* grid = openPack("LP_PUDDLES");
    ASSERT_TRUE(grid);
    press(grid, 11);
    EXPECT_TRUE(grid->levelStartPending());
    EXPECT_EQ(GS::currentLevelIndex, 1);
    // A second tap while leaving changes nothing.
    press(grid, 10);
    EXPECT_EQ(GS::currentLevelIndex, 1);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    EXPECT_EQ(GS::currentLevelName, "Down the Chute");
    EXPECT_EQ(GS::currentLevelPackName, "LP_PUDDLES");
}

TEST_F(KesselLevelSelectTest, TapOnALockedCalendarLevelShowsItsDateAndWigglesOnce)
{
    addCalendarLevel();
    Tarrow::CalendarLevels::setTestClock(kChristmasEve - 86400);
    Screen_LevelSelect* grid = openPack("LP_PUDDLES");
    ASSERT_TRUE(grid);
    Ostra::Vector2 const rest = button(grid, 4)->getBaseSize();
    press(grid, 14);
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
    frame();
    EXPECT_NE(button(grid, 4)->getBaseSize().X, rest.X);
    // An ordinary locked level only wiggles.
    Ostra::ScreenManager::popScreen(true);
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    press(grid, 12);
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_LEVEL_SELECT));
    EXPECT_FALSE(grid->levelStartPending());
}

TEST_F(KesselLevelSelectTest, DatePatternFromTheTextTableIsCheckedBeforeStrftime)
{
    struct Case {
        char const* pattern;
        char const* text;
    } const cases[] = {
        {"Not before %d %B %Y!", "Not before 24 December 2026!"},
        {"%A %d.%m.%y, 100%%", "Thursday 24.12.26, 100%"},
        {"%s", "24 December 2026"},          // needs more than the broken-down date
        {"%n%t%Ec", "24 December 2026"},     // not a plain field
        {"open on %", "24 December 2026"},   // a lone percent sign
        {"", "24 December 2026"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Screen_LevelSelect::dateAlertText(c.pattern, kChristmasEve), c.text) << c.pattern;
    }
    // A pattern whose text does not fit the alert's buffer falls back too.
    EXPECT_EQ(Screen_LevelSelect::dateAlertText(std::string(600, 'x'), kChristmasEve), "24 December 2026");
}

TEST_F(KesselLevelSelectTest, BackAndALockedPackLeadToTheMainMenu)
{
    Screen_LevelSelect* grid = openPack("LP_PUDDLES");
    ASSERT_TRUE(grid);
    grid->backKeyPressed();
    grid->backKeyPressed();
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(fades.size(), 1u);

    // The world select the earlier game sent a locked pack to is not in the demo.
    restartStack();
    GS::currentLevelPackName = "LP_CAVERNS";
    open(Kessel::SCREEN_LEVEL_SELECT);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(GS::currentLevelPackName, "");
}

TEST_F(KesselLevelSelectTest, PackAndLevelNamesAreValuesNotStatementText)
{
    // Pasted into the statement, this name would list every level there is.
    Screen_LevelSelect* grid = openPack("x' OR '1'='1");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->levels().empty());
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(button(grid, i)->isVisible()) << i;
    }

    // A pack whose own names carry quotes works like any other.
    restartStack();
    exec("INSERT INTO LevelPackInfo (ID, PackName, Unlocked, PackType) VALUES (5, 'LP_O''NEIL', 1, 0)");
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, Stars, IsBonus) VALUES "
         "(50, 'Rock ''n'' Drip', '/Levels/x/a', 'LP_O''NEIL', 1, 3, 0), "
         "(51, 'Bonus''s', '/Levels/x/b', 'LP_O''NEIL', 0, 0, 1)");
    grid = openPack("LP_O'NEIL");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->levels().size(), 2u);
    EXPECT_EQ(picture(grid, 0), "/Textures/level_icon_3.png");
    EXPECT_TRUE(grid->levels()[1].unlocked);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 51"), "1");
}

TEST_F(KesselLevelSelectTest, EarlyOpeningWritesEveryLockedCalendarLevelOfThePack)
{
    addCalendarLevel();
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, Type, StartDate) VALUES "
         "(6, 'Santa''s Drip', '/Levels/puddles/santa', 'LP_PUDDLES', 0, 2, '2027-12-24 00:00:00')");
    Tarrow::CalendarLevels::setTestClock(kChristmasEve - 86400);
    Screen_LevelSelect* grid = openPack("LP_PUDDLES");
    ASSERT_TRUE(grid);
    press(grid, Screen_LevelSelect::kOpenCalendarsEarly);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 5"), "1");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 6"), "1");
    // Ordinary locked levels stay locked.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 3"), "0");
    // Shown opened (number on the no-star picture), playable from the next visit.
    EXPECT_EQ(button(grid, 5)->getText(), "6");
    EXPECT_EQ(picture(grid, 5), "/Textures/level_icon_0.png");
    EXPECT_FALSE(grid->levels()[5].unlocked);
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    EXPECT_NEAR(button(grid, 5)->getBaseSize().X, button(grid, 0)->getBaseSize().X, 0.01f);
}

}  // namespace
