// The earlier game's pause overlay over a stand-in play screen: every button
// leaves the stack on screens the earlier game serves, asks the play screen
// what it must, and acts once.
#include "earlier_game/screens/Screen_MenuOverlay.h"

#include "KesselScreenStackSupport.h"

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kessel::GameSettings;
using Kessel::Screen_MenuOverlay;
using KesselTest::playCalls;

class KesselPauseOverlayTest : public KesselTest::ScreenStackFixture {
protected:
    Screen_MenuOverlay* overlay()
    {
        return dynamic_cast<Screen_MenuOverlay*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_MENU_OVERLAY));
    }
    void press(int widgetId)
    {
        ASSERT_NE(nullptr, overlay());
        overlay()->handleEvent(widgetId, Ostra::Widget::WidgetActionRet(), nullptr);
    }
    void expectServed()
    {
        ASSERT_FALSE(stack().empty()) << "the stack was left empty";
        for (unsigned id : stack()) {
            EXPECT_TRUE(served(id)) << id;
        }
    }
};

TEST_F(KesselPauseOverlayTest, ButtonsChangeTheStack)
{
    struct Case {
        char const* what;
        int widget;
        bool bonus;
        std::vector<unsigned> expected;
        int preloads;
        char const* playCall;
    } const cases[] = {
        {"resume", Screen_MenuOverlay::kResumeButton, false, {1}, 0, nullptr},
        {"level list", Screen_MenuOverlay::kLevelListButton, false, {2}, 1, nullptr},
        {"main menu", Screen_MenuOverlay::kMainMenuButton, false, {3}, 1, nullptr},
        {"next level", Screen_MenuOverlay::kNextLevelButton, false, {1}, 0, "nextLevel(true,true)"},
        // A bonus level has no next level to play: back to the list it came from.
        {"next level on a bonus level", Screen_MenuOverlay::kNextLevelButton, true, {2}, 1, nullptr},
        // The bonus collection list is not in this program: the level select stands in.
        {"level list of a bonus pack", Screen_MenuOverlay::kLevelListButton, true, {2}, 1, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelIsBonus = c.bonus;
        if (c.bonus) {
            GameSettings::currentLevelPackName = "LP_BONUS";
        }
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        ASSERT_EQ((std::vector<unsigned>{1, 5}), stack());

        press(c.widget);
        settle();
        EXPECT_EQ(c.expected, stack());
        expectServed();
        EXPECT_EQ(c.preloads, playCalls().count("preloadLevel"));
        if (c.playCall) {
            EXPECT_EQ(1, playCalls().count(c.playCall));
        }
    }
}

TEST_F(KesselPauseOverlayTest, ResumeAndNextLevelActOnce)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    press(Screen_MenuOverlay::kNextLevelButton);
    press(Screen_MenuOverlay::kNextLevelButton);
    overlay()->backKeyPressed();
    settle();
    EXPECT_EQ(1, playCalls().count("nextLevel(true,true)"));
    EXPECT_EQ((std::vector<unsigned>{1}), stack());
}

// After a language change the overlay stands alone; resume starts the level
// again from its database row, or goes to the main menu without one.
TEST_F(KesselPauseOverlayTest, LanguageChangeReplacesThePlayScreenAndResumeReloadsByName)
{
    struct Case {
        char const* levelName;
        unsigned expectedTop;
    } const cases[] = {{"First Drip", Kessel::SCREEN_PLAY}, {"No Such Level", Kessel::SCREEN_MAIN_MENU}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.levelName);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelName = c.levelName;
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        press(Screen_MenuOverlay::kLanguageButton);
        settle(2);
        ASSERT_EQ((std::vector<unsigned>{5}), stack());
        ASSERT_TRUE(overlay()->mReloadFonts);

        overlay()->backKeyPressed();
        settle();
        ASSERT_EQ(1u, stack().size());
        EXPECT_EQ(c.expectedTop, stack().back());
    }
}

TEST_F(KesselPauseOverlayTest, ALevelOutsideAnyPackCentresThreeButtons)
{
    playFirstLevel();
    // Read the layout's four slots first.
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    Ostra::WidgetManager* widgets = overlay()->mWidgetManager;
    ASSERT_NE(nullptr, widgets->getWidget(3)) << "layout not loaded";
    Ostra::Vector2 slot[4];
    for (int i = 0; i < 4; ++i) {
        slot[i] = widgets->getWidget(i)->getLocalPosition();
        EXPECT_TRUE(widgets->getWidget(i)->isVisible());
    }
    auto* title = dynamic_cast<Ostra::Widget_Label*>(widgets->getWidget(4));
    ASSERT_NE(nullptr, title);
    EXPECT_EQ("1-1: First Drip", title->getText());

    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::commitScreenChanges();
    settle(1);
    GameSettings::currentLevelPackName.clear();
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    widgets = overlay()->mWidgetManager;
    EXPECT_FALSE(widgets->getWidget(3)->isVisible());
    Ostra::Vector2 const a0 = (slot[0] + slot[1]) * 0.5f;
    Ostra::Vector2 const a1 = (slot[1] + slot[2]) * 0.5f;
    Ostra::Vector2 const a2 = (slot[2] + slot[3]) * 0.5f;
    EXPECT_FLOAT_EQ(a0.X, widgets->getWidget(0)->getLocalPosition().X);
    EXPECT_FLOAT_EQ(a1.X, widgets->getWidget(1)->getLocalPosition().X);
    EXPECT_FLOAT_EQ(a2.X, widgets->getWidget(2)->getLocalPosition().X);
}

// A challenge keeps three buttons in the slots of buttons 1 to 3, renames the
// lists and shows the challenge's description.
TEST_F(KesselPauseOverlayTest, AChallengeShiftsTheButtonsAndShowsItsDescription)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    Ostra::Vector2 slot[4];
    for (int i = 0; i < 4; ++i) {
        slot[i] = overlay()->mWidgetManager->getWidget(i)->getLocalPosition();
    }
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::commitScreenChanges();
    settle(1);

    GameSettings::currentLevelChallengeID = 1;
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    Ostra::WidgetManager* widgets = overlay()->mWidgetManager;
    EXPECT_FALSE(widgets->getWidget(3)->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(slot[i + 1].X, widgets->getWidget(i)->getLocalPosition().X) << i;
    }
    auto* description = dynamic_cast<Ostra::Widget_Label*>(widgets->getWidget(Screen_MenuOverlay::kChallengeLabel));
    ASSERT_NE(nullptr, description);
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(0u, description->getText().find(Ostra::TextManager::getString("GRUMBO_CHALLENGE")));

    // Its main-menu button ("LEVELS") goes to the level select.
    press(Screen_MenuOverlay::kMainMenuButton);
    settle();
    EXPECT_EQ((std::vector<unsigned>{2}), stack());
}


// Label 4 names the level: its short number and its name, the translation of
// a name that is a text id, and the file name of a level without a name.
TEST_F(KesselPauseOverlayTest, TitleShowsTheLevelsNumberAndName)
{
    struct Case {
        char const* what;
        char const* name;
        char const* pack;
        int packIndex;
        char const* expected;
    } const cases[] = {
        {"plain name", "First Drip", "LP_ONE", 0, "1-1: First Drip"},
        {"text id", "LN_POISON_WELL", "LP_ONE", 0, "1-1: Poison Well"},
        {"no name, outside any pack", "NULL", "", -1, "first_drip"},
        {"no name in a pack", "NULL", "LP_ONE", 1, "2-1: first_drip"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelName = c.name;
        GameSettings::currentLevelPackName = c.pack;
        GameSettings::currentLevelPackIndex = c.packIndex;
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        auto* title = dynamic_cast<Ostra::Widget_Label*>(
            overlay()->mWidgetManager->getWidget(Screen_MenuOverlay::kTitleLabel));
        ASSERT_NE(nullptr, title);
        EXPECT_EQ(c.expected, title->getText());
    }
}

// Which buttons stay, where they stand and what they say follows the kind of
// level: four for a normal one; a secret level loses the level list as well
// and resume takes its place; a bonus level names the list it came from.
TEST_F(KesselPauseOverlayTest, ButtonsFollowTheKindOfLevel)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
    Ostra::Vector2 slot[4];
    std::string layoutText;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nullptr, overlay()->mWidgetManager->getWidget(i)) << "layout not loaded";
        slot[i] = overlay()->mWidgetManager->getWidget(i)->getLocalPosition();
    }
    layoutText = dynamic_cast<Ostra::Widget_PushButton*>(overlay()->mWidgetManager->getWidget(1))->getText();
    // The gap closed from left to right, each step reading the last one's result.
    Ostra::Vector2 const closed[3] = {(slot[0] + slot[1]) * 0.5f, (slot[1] + slot[2]) * 0.5f,
                                      (slot[2] + slot[3]) * 0.5f};
    struct Case {
        char const* what;
        bool secret, bonus;
        char const* pack;
        std::vector<bool> visible;        // buttons 0 to 3
        std::vector<Ostra::Vector2> at;   // buttons 0 to 2
        std::string levelListText;
    } const cases[] = {
        {"normal", false, false, "LP_ONE", {true, true, true, true}, {slot[0], slot[1], slot[2]}, layoutText},
        {"secret", true, false, "LP_SECRET", {true, false, true, false}, {closed[1], closed[1], closed[2]}, layoutText},
        {"bonus of the challenges", false, true, "LP_BONUS_GRUMBO", {true, true, true, false},
         {closed[0], closed[1], closed[2]}, "Challenges"},
        {"bonus of the collection", false, true, "LP_BONUS", {true, true, true, false},
         {closed[0], closed[1], closed[2]}, "Collection"},
        {"bonus of another pack", false, true, "LP_ONE", {true, true, true, false},
         {closed[0], closed[1], closed[2]}, "Levels"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelIsSecret = c.secret;
        GameSettings::currentLevelIsBonus = c.bonus;
        GameSettings::currentLevelPackName = c.pack;
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        Ostra::WidgetManager* widgets = overlay()->mWidgetManager;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.visible[size_t(i)], widgets->getWidget(i)->isVisible()) << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(c.at[size_t(i)].X, widgets->getWidget(i)->getLocalPosition().X) << i;
            EXPECT_FLOAT_EQ(c.at[size_t(i)].Y, widgets->getWidget(i)->getLocalPosition().Y) << i;
        }
        EXPECT_EQ(c.levelListText, dynamic_cast<Ostra::Widget_PushButton*>(widgets->getWidget(1))->getText());
    }
}

// The overlay asks for ads when it opens and hides them again only when the
// level goes on (resume or next level).
TEST_F(KesselPauseOverlayTest, AdsShowOnEntryAndHideWhenTheLevelGoesOn)
{
    struct Heard : Ostra::MessageReceiver {
        Heard() : Ostra::MessageReceiver(16) {}
        bool messageRx(Ostra::Message const& message) override
        {
            if (message.mID == 11 && message.mProperties.stringForKey("ScreenEnter") == "Screen_MenuOverlay") {
                entries.push_back(message.mProperties.stringForKey("Event"));
            }
            if (message.mID == 31) {
                shown.push_back(message.mProperties.intForKey("ScreenName", -1));
            }
            hidden += message.mID == 32 ? 1 : 0;
            return false;
        }
        std::vector<std::string> entries;
        std::vector<int> shown;
        int hidden = 0;
    };
    struct Case {
        char const* what;
        int widget;
        int hidden;
    } const cases[] = {
        {"resume", Screen_MenuOverlay::kResumeButton, 1},
        {"next level", Screen_MenuOverlay::kNextLevelButton, 1},
        {"level list", Screen_MenuOverlay::kLevelListButton, 0},
        {"main menu", Screen_MenuOverlay::kMainMenuButton, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        Heard heard;
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        EXPECT_EQ(std::vector<std::string>{"ScreenEvent"}, heard.entries);
        EXPECT_EQ(std::vector<int>{int(Kessel::SCREEN_MENU_OVERLAY)}, heard.shown);
        EXPECT_EQ(0, heard.hidden);
        press(c.widget);
        settle();
        EXPECT_EQ(c.hidden, heard.hidden);
    }
}

// After a language change the play screen is gone: next level starts the
// pack's next level from the database; on the pack's last level it starts
// nothing, and the overlay's level list still leads away.
TEST_F(KesselPauseOverlayTest, NextLevelAfterALanguageChangeStartsItFromTheDatabase)
{
    // The overlay over level `index` of LP_ONE, then its language button.
    auto afterLanguageChange = [this](char const* name, int index) {
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelName = name;
        GameSettings::currentLevelIndex = index;
        pushOverPlay(Kessel::SCREEN_MENU_OVERLAY);
        press(Screen_MenuOverlay::kLanguageButton);
        settle(2);
        ASSERT_EQ((std::vector<unsigned>{5}), stack());
    };
    afterLanguageChange("First Drip", 0);
    press(Screen_MenuOverlay::kNextLevelButton);
    settle();
    EXPECT_EQ((std::vector<unsigned>{1}), stack());
    EXPECT_EQ(1, GameSettings::currentLevelIndex);
    EXPECT_EQ(0, playCalls().count("nextLevel(true,true)")) << "the new play screen loads the level itself";

    // The last ordinary level of LP_ONE: the bonus level after it is not next.
    afterLanguageChange("Two Ways Round", 2);
    press(Screen_MenuOverlay::kNextLevelButton);
    settle();
    EXPECT_EQ((std::vector<unsigned>{5}), stack()) << "nothing to start";
    EXPECT_EQ(2, GameSettings::currentLevelIndex);
    press(Screen_MenuOverlay::kLevelListButton);
    settle();
    EXPECT_EQ((std::vector<unsigned>{2}), stack());
}

}  // namespace
