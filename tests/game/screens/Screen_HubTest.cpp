// The hub over the real content tree and a seeded save database: the rows the
// HubInfo table makes, the first visit straight into the first pack, later
// visits to the world select, the alert and demo rows, the rate prompt, and
// the tube the base builds under the rows.
#include "game/screens/Screen_Hub.h"

#include "DoorScreensFixture.h"
#include "LogCapture.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

namespace {

using namespace Ostra;
using Tarrow::Screen_Hub;

class HubTest : public DoorTest::Fixture {
protected:
    Screen_Hub* openHub()
    {
        return open<Screen_Hub>(Tarrow::ST_HUB, []() -> GameScreen* { return new Screen_Hub(); });
    }
};

TEST_F(HubTest, RowsComeFromTheHubTable)
{
    Tarrow::GameSettings::currentLevelPackName = "LP_ONE";
    Tarrow::GameSettings::currentLevelPackIndex = 0;
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mLayoutLoaded);
    EXPECT_TRUE(Tarrow::GameSettings::currentLevelPackName.empty());
    EXPECT_EQ(Tarrow::GameSettings::currentLevelPackIndex, -1);
    ASSERT_EQ(screen->mButtonInfos.size(), 2u);
    EXPECT_EQ(screen->mButtonInfos[1].storyline, 1000);
    EXPECT_EQ(screen->mButtonInfos[80].storyline, -1);

    // Main row: "%d" is the storyline's level count; its own stars, out of 3 per level.
    ASSERT_NE(label(screen, 1201), nullptr);
    EXPECT_EQ(label(screen, 1201)->getText(), "12 levels of running water");
    ASSERT_NE(label(screen, 1401), nullptr);
    EXPECT_EQ(label(screen, 1401)->getText(), "0/36");
    // No collectible found: no item counter, and the stars move halfway over.
    EXPECT_EQ(widget(screen, 1601), nullptr);
    Vector2 const starTemplate = widget(screen, 1400)->getLocalPosition();
    Vector2 const itemTemplate = widget(screen, 1600)->getLocalPosition();
    EXPECT_NEAR(widget(screen, 1401)->getLocalPosition().X, (starTemplate.X + itemTemplate.X) * 0.5f, 1e-3f);
    EXPECT_EQ(button(screen, 2001)->getText(), "Play");
    // The demo row: no title texture, an alert, a door of its own.
    EXPECT_EQ(widget(screen, 1980), nullptr);
    EXPECT_NE(widget(screen, 1080), nullptr);
    EXPECT_NE(widget(screen, 2380), nullptr);
    EXPECT_EQ(widget(screen, 2301), nullptr);
    // The second row stands one spacing below the first.
    EXPECT_GT(widget(screen, 1080)->getWorldPosition().Y, widget(screen, 1001)->getWorldPosition().Y);
    // Templates hidden; two rows do not scroll; the tube and door exist.
    EXPECT_FALSE(visible(screen, 1000));
    EXPECT_FALSE(visible(screen, 2300));
    ASSERT_NE(widget(screen, Screen_Hub::kScroller), nullptr);
    EXPECT_FALSE(widget(screen, Screen_Hub::kScroller)->isEnabled());
    EXPECT_NE(screen->mDoor, nullptr);
    EXPECT_NE(widget(screen, 12), nullptr);
    // The first update asked for the network once.
    frames(3);
    EXPECT_EQ(sent(29), 1);
}

TEST_F(HubTest, OtherStorylinesStayShutUntilTheFirstStarAndFoundItemsAreCounted)
{
    exec("INSERT INTO HubInfo (ID, Storyline, MainTexture, TextColor, TextLine1, TextButton, AlertText) "
         "VALUES (5, 2000, 'UI/panel.png', '255 255 255', 'HUB_PLAY', 'HUB_PLAY', '')");
    exec("UPDATE CollectibleInfo SET Unlocked = 1 WHERE ID = 1");
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(widget(screen, 2005)->isEnabled());
    EXPECT_TRUE(widget(screen, 2001)->isEnabled());
    ASSERT_NE(label(screen, 1601), nullptr);
    // Found over all, as the row's two queries count them in the seed.
    EXPECT_EQ(label(screen, 1601)->getText(), "1/" + value("SELECT COUNT(*) FROM CollectibleInfo WHERE Type >= 0"));
    EXPECT_EQ(widget(screen, 1401)->getLocalPosition().X, widget(screen, 1400)->getLocalPosition().X);
    // Three rows scroll.
    EXPECT_TRUE(widget(screen, Screen_Hub::kScroller)->isEnabled());
}

// Row widgets are 1000 + ID up to 2300 + ID: a row whose ID lies outside 0..99
// would take another row's or the layout's widgets, and is left out, named.
TEST_F(HubTest, ARowWithoutAWidgetRangeIsLeftOutAndNamed)
{
    exec("INSERT INTO HubInfo (ID, Storyline, MainTexture, TextColor, TextLine1, TextButton, AlertText) "
         "VALUES (100, 2000, 'UI/panel.png', '255 255 255', 'HUB_PLAY', 'HUB_PLAY', '')");
    Screen_Hub* screen = nullptr;
    std::string const log = OstraTest::captureLog([&] { screen = openHub(); });
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(log.find("[Hub] row ID 100 has no widget range; skipped"), std::string::npos) << log;
    EXPECT_EQ(screen->mButtonInfos.count(100), 0u);
    EXPECT_EQ(screen->mButtonInfos.count(1), 1u);
}

// Where a row's second text line goes depends on what else the row shows:
// alone it grows; without a first line it moves up halfway; with a first
// line and no counters it moves down; with both it stays.
TEST_F(HubTest, SecondTextLineFillsWhatTheRowLeavesEmpty)
{
    struct Case {
        int id;
        char const* line1;
        char const* starCharacter;
        int move;      // 0 none, 1 halfway up, 2 down by the counters' gap
        float grow;    // added to the template's y scale
    };
    Case const cases[] = {
        {11, "", "", 0, 1.5f},
        {12, "", "*", 1, 0.675f},
        {13, "HUB_PLAY", "", 2, 0.675f},
        {14, "HUB_PLAY", "*", 0, 0.0f},
    };
    for (Case const& c : cases) {
        exec("INSERT INTO HubInfo (ID, Storyline, MainTexture, TextColor, TextLine1, TextLine2, StarCharacter, "
             "ItemCharacter, StarSQL1, StarSQL2, ItemSQL1, ItemSQL2, TextButton, AlertText) VALUES (" +
             std::to_string(c.id) + ", 2000, 'hub/row_main.png', '255 255 255', '" + c.line1 +
             "', 'HUB_MAIN_LINE2', '" + c.starCharacter + "', '', '', '', '', '', 'HUB_PLAY', '')");
    }
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    auto at = [&](int id) { return widget(screen, id)->getLocalPosition(); };
    Vector2 const line1 = at(1200), line2 = at(1300), stars = at(1400), items = at(1600);
    float const templateScaleY = widget(screen, 1300)->getLocalScale().Y;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        Widget* second = widget(screen, 1300 + c.id);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(widget(screen, 1200 + c.id) != nullptr, c.line1[0] != '\0');
        EXPECT_EQ(widget(screen, 1400 + c.id) != nullptr, c.starCharacter[0] != '\0');
        // Where the line stands in its row (the row's main button marks the row).
        Vector2 const place = second->getLocalPosition() - at(1000 + c.id) + at(1000);
        Vector2 expected = line2;
        if (c.move == 1) {
            expected = line2 + (line1 - (line1 + line2) * 0.5f);
        } else if (c.move == 2) {
            expected = line2 + Vector2(0.0f, items.Y - (line2.Y + stars.Y) * 0.5f);
        }
        EXPECT_NEAR(place.X, expected.X, 1e-3f);
        EXPECT_NEAR(place.Y, expected.Y, 1e-3f);
        EXPECT_NEAR(second->getLocalScale().Y, templateScaleY + c.grow, 1e-5f);
    }
}

// Back from a storyline whose row lies below the screen: the list opens
// scrolled to that row; from the main storyline it opens at the top.
TEST_F(HubTest, ReturningScrollsToTheRowLeftBy)
{
    for (int id = 20; id < 28; ++id) {
        exec("INSERT INTO HubInfo (ID, Storyline, MainTexture, TextColor, TextLine1, TextLine2, StarCharacter, "
             "ItemCharacter, StarSQL1, StarSQL2, ItemSQL1, ItemSQL2, TextButton, AlertText) VALUES (" +
             std::to_string(id) + ", " + std::to_string(id == 27 ? 3000 : 2000) +
             ", 'hub/row_main.png', '255 255 255', 'HUB_PLAY', '', '', '', '', '', '', '', 'HUB_PLAY', '')");
    }
    struct Case {
        int storyline;
        bool rowOnScreen;
    };
    for (Case const c : {Case{1000, false}, Case{3000, true}}) {
        SCOPED_TRACE(c.storyline);
        ScreenManager::popAllScreens();
        frame();
        Tarrow::GameSettings::currentStoryline = static_cast<TC::StorylineType>(c.storyline);
        Screen_Hub* screen = openHub();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(widget(screen, Screen_Hub::kScroller)->isEnabled());
        frames(3);
        float const y = widget(screen, 1027)->getWorldPosition().Y;
        EXPECT_EQ(y > 0.0f && y < 480.0f, c.rowOnScreen) << y;
        // The messages of the frames since, none the hub's own, put the main storyline back.
        EXPECT_EQ(int(Tarrow::GameSettings::currentStoryline), 1000);
    }
}

TEST_F(HubTest, FirstVisitGoesStraightIntoTheFirstPackAndClearsTheAlert)
{
    exec("UPDATE HubInfo SET AlertText = 'HUB_DEMO_NEWS' WHERE ID = 1");
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(widget(screen, 2301), nullptr);
    tap(screen, screen, 1001);
    EXPECT_TRUE(screen->mDoorOpening);
    EXPECT_EQ(value("SELECT AlertText FROM HubInfo WHERE ID = 1"), "");
    EXPECT_EQ(Tarrow::GameSettings::currentStoryline, 1000);
    for (int i = 0; i < 120 && Tarrow::GameSettings::currentLevelName.empty(); ++i) {
        frame();
    }
    EXPECT_EQ(Tarrow::GameSettings::currentLevelPackName, "LP_ONE");
    EXPECT_EQ(Tarrow::GameSettings::currentLevelName, "First Drops");
}

TEST_F(HubTest, WithAStarTheDoorLeadsToTheWorldSelect)
{
    exec("UPDATE LevelInfo SET Stars = 1 WHERE ID = 1");
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    tap(screen, screen, 2001);
    EXPECT_TRUE(screen->mDoorOpening);
    EXPECT_TRUE(framesUntilPush(Tarrow::ST_WORLD_SELECT));
}

TEST_F(HubTest, AlertAndDemoRows)
{
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    clearLog();
    tap(screen, screen, 2380);
    ASSERT_TRUE(pushQueued(Tarrow::ST_DIALOGUE));
    PropertyList const dialogue = queuedProperties(Tarrow::ST_DIALOGUE);
    EXPECT_EQ(dialogue.intForKey("ID"), 14);
    EXPECT_EQ(dialogue.stringForKey("Body"), TextManager::getString("HUB_DEMO_NEWS"));
    EXPECT_EQ(lastSent(13).stringForKey("button_pressed"), "whats_new_alert_id");
    EXPECT_FALSE(screen->mDoorOpening);

    tap(screen, screen, 1080);
    EXPECT_EQ(sent(46), 1);
    EXPECT_FALSE(screen->mDoorOpening);
    Ostra::ScreenManager::mPrepList.clear();
    EXPECT_TRUE(screen->messageRx(message(47, props({{"exists", 0}}))));
    EXPECT_TRUE(pushQueued(Tarrow::ST_DERUZ_EZUV));
}

// A message the hub answers keeps the storyline chosen; any other one puts
// the main storyline back.
TEST_F(HubTest, MessagesRatePromptAndTheChosenStoryline)
{
    exec("UPDATE PlayerData SET EventValue = 1 WHERE EventName = 'RateMePromptEligible'");
    exec("UPDATE PlayerData SET EventValue = 25 WHERE EventName = 'RateMePromptNumToPrompt'");
    exec("UPDATE LevelInfo SET TimesFinished = 10 WHERE ID <= 3");
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    EXPECT_TRUE(screen->messageRx(message(30, props({{"IsConnected", 1}}))));
    EXPECT_EQ(queuedProperties(Tarrow::ST_DIALOGUE).intForKey("ID"), 4);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"), "40");
    clearLog();
    EXPECT_TRUE(screen->messageRx(message(15, props({{"ID", 4}}))));
    EXPECT_EQ(lastSent(13).stringForKey("message"), "no");
    EXPECT_EQ(sent(28), 0);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptEligible'"), "0");

    EXPECT_TRUE(screen->messageRx(message(16, props({{"ID", 3}}))));
    EXPECT_FALSE(screen->messageRx(message(16)));
    Tarrow::GameSettings::currentStoryline = static_cast<TC::StorylineType>(2000);
    EXPECT_FALSE(screen->messageRx(message(14, props({{"ID", 9}}))));
    EXPECT_EQ(int(Tarrow::GameSettings::currentStoryline), 2000);
    for (int other : {99, 12, 200}) {
        Tarrow::GameSettings::currentStoryline = static_cast<TC::StorylineType>(2000);
        EXPECT_FALSE(screen->messageRx(message(other)));
        EXPECT_EQ(int(Tarrow::GameSettings::currentStoryline), 1000) << "message " << other;
    }
}

TEST_F(HubTest, TheDoorMovesOnOnlyWhenItsOpenAnimationEnds)
{
    exec("UPDATE LevelInfo SET Stars = 1 WHERE ID = 1");
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mDoor, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    // Another animation of the door ending does nothing.
    SharedPtr<SpriteAnimation> closed = screen->mDoor->getAnimation("CLOSED");
    ASSERT_NE(closed.get(), nullptr);
    SpriteAnimationEventCallbackParameters other{screen->mDoor, closed, SpriteAnimation::EV_FINISHED, -1};
    screen->_spriteAnimationEventCallback(&other);
    EXPECT_FALSE(pushQueued(Tarrow::ST_WORLD_SELECT));

    screen->_openDoor();
    EXPECT_FALSE(pushQueued(Tarrow::ST_WORLD_SELECT));
    frame();
    EXPECT_FALSE(pushQueued(Tarrow::ST_WORLD_SELECT));
    EXPECT_TRUE(framesUntilPush(Tarrow::ST_WORLD_SELECT, 60));
}

TEST_F(HubTest, BackLeavesOnce)
{
    Screen_Hub* screen = openHub();
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, Screen_Hub::kBackButton);
    screen->backKeyPressed();
    int menus = 0;
    for (unsigned each : queuedPushes()) {
        menus += each == Tarrow::ST_MAIN_MENU ? 1 : 0;
    }
    EXPECT_EQ(menus, 1);
}

}  // namespace
