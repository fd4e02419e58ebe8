// The earlier game's pause overlay over a stand-in play screen: every button
// leaves the stack on screens the earlier game serves, asks the play screen
// what it must, and acts once.
#include "earlier_game/screens/Screen_MenuOverlay.h"

#include "KesselScreenStackSupport.h"

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"

#include <gtest/gtest.h>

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

}  // namespace
