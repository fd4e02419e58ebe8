// The button shine on the screens that use it, over the real content tree:
// the sprite "ButtonShine" is made over the screen's chosen button, one draw
// layer above it and stretched to it, plays "shine", and the screen's own
// update runs the loop shine -> pause -> throb -> pause -> shine, the button
// back on its resting scale after each throb. The sprite and its atlas ship
// with the game: nothing is reported missing.
#include "DoorScreensFixture.h"
#include "Screen_LevelResultsFixture.h"
#include "game/screens/KSScreen.h"
#include "game/screens/Screen_LevelResults.h"
#include "game/screens/Screen_LevelSelect.h"
#include "game/screens/Screen_MainMenu.h"
#include "LogCapture.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Screens/ScreenManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::KSScreen;

// The lines of `log` that report missing content of the shine.
std::string missingShine(std::string const& log)
{
    std::istringstream lines(log);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        if (line.find("missing content:") != std::string::npos && line.find("shine") != std::string::npos) {
            found += line + "\n";
        }
    }
    return found;
}

void expectNear(Vector2 a, Vector2 b, float tolerance, char const* what)
{
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
}

// Checks the shine of `screen` over widget `widgetId` as the screen started
// it, then steps the screen stack until the loop has come round to the next
// shine, checking each state change on the way.
void expectShineLoop(KSScreen* screen, int widgetId)
{
    ASSERT_NE(screen, nullptr);
    Widget* widget = screen->mWidgetManager->getWidget(widgetId);
    ASSERT_NE(widget, nullptr);
    Sprite* shine = screen->mShine;
    ASSERT_NE(shine, nullptr) << "no shine over widget " << widgetId;
    EXPECT_STREQ(shine->getName(), "ButtonShine");
    EXPECT_EQ(shine->getLayer(), widget->getLayer() + 1);
    ASSERT_TRUE(shine->getCurrentAnimation().get());
    EXPECT_EQ(shine->getCurrentAnimation()->getName(), "shine");
    EXPECT_EQ(screen->mShineState, 1);
    EXPECT_TRUE(shine->visible);
    EXPECT_EQ(screen->mShineBaseScale, widget->getLocalScale());

    // Stretched over the widget, upper-left corners together (the sprite
    // follows the widget each update).
    ScreenManager::update(1.0f / 60.0f);
    Vector2 const drawn = shine->getCurrentSize() * shine->getWorldScale();
    expectNear(drawn, widget->getSize(), 0.01f, "size");
    expectNear(shine->getWorldPosition() - drawn * 0.5f, widget->getWorldPosition() - widget->getSize() * 0.5f, 0.01f,
               "corner");

    std::vector<int> states{screen->mShineState};
    bool throbbed = false;
    float const dt = 1.0f / 30.0f;
    for (int frame = 0; frame < 600 && states.size() < 5; ++frame) {
        ScreenManager::update(dt);
        int const state = screen->mShineState;
        if (state == 3 && widget->getLocalScale() != screen->mShineBaseScale) {
            throbbed = true;
        }
        if (state == states.back()) {
            continue;
        }
        states.push_back(state);
        switch (state) {
        case 2:
            EXPECT_FALSE(shine->visible) << "hidden while it pauses";
            break;
        case 4:
            EXPECT_EQ(widget->getLocalScale(), screen->mShineBaseScale) << "exactly at rest after the throb";
            break;
        case 1:
            EXPECT_TRUE(shine->visible);
            EXPECT_EQ(shine->getCurrentAnimation()->getName(), "shine");
            EXPECT_TRUE(shine->getCurrentAnimation()->isPlaying());
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 1}));
    EXPECT_TRUE(throbbed);
}

// --- the main menu: play ---------------------------------------------------

class MainMenuShineTest : public MenuTest::MenuScreenTest {};

TEST_F(MainMenuShineTest, PlayShines)
{
    std::string const log = OstraTest::captureLog([] {
        ScreenManager::pushScreen(Tarrow::ST_MAIN_MENU, PropertyList());
        ScreenManager::commitScreenChanges();
        frame();
    });
    EXPECT_EQ(missingShine(log), "");
    auto* menu = dynamic_cast<Tarrow::Screen_MainMenu*>(ScreenManager::getScreenWithName(Tarrow::ST_MAIN_MENU));
    expectShineLoop(menu, Tarrow::Screen_MainMenu::kPlay);
}

// --- the level select: the newest open level ---------------------------------

class LevelSelectShineTest : public DoorTest::Fixture {};

TEST_F(LevelSelectShineTest, TheNewestOpenLevelShines)
{
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE PackName = 'LP_ONE'");
    exec("UPDATE LevelInfo SET Unlocked = 1 WHERE ID IN "
         "(SELECT ID FROM LevelInfo WHERE PackName = 'LP_ONE' ORDER BY ID LIMIT 3)");
    Tarrow::GameSettings::currentLevelPackName = "LP_ONE";
    Tarrow::Screen_LevelSelect* screen = nullptr;
    std::string const log = OstraTest::captureLog([&] {
        screen = open<Tarrow::Screen_LevelSelect>(Tarrow::ST_LEVEL_SELECT,
                                                  []() -> GameScreen* { return new Tarrow::Screen_LevelSelect(); });
    });
    EXPECT_EQ(missingShine(log), "");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mShineButton, 302);
    expectShineLoop(screen, 302);
}

// --- the results: next level, or replay when there is none to play -----------

class ResultsShineTest : public ResultsTest::Fixture {};

TEST_F(ResultsShineTest, NextLevelOrElseReplayShines)
{
    struct Case {
        char const* level;
        int shining;
    };
    // Pebble Path leads on to a level progress opens; the gift level after
    // Midwinter Melt never opens by progress.
    Case const cases[] = {{"/Tarrow/Levels/springs_02", Tarrow::Screen_Popup::kNextButton},
                          {"/Tarrow/Levels/caverns_03", Tarrow::Screen_Popup::kReplayButton}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        restartStack();
        Tarrow::GameSettings::_selectLevel(c.level);
        PropertyList results;
        results.setValueForKey("Stars", Property(3));
        std::string const log = OstraTest::captureLog([&] { openOverGame(Tarrow::ST_POPUP, results); });
        EXPECT_EQ(missingShine(log), "");
        auto* popup = top<Tarrow::Screen_Popup>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->mShineButton, c.shining);
        expectShineLoop(popup, c.shining);
    }
}

}  // namespace
