// The comic strip screen: its panels, taps that hurry it or leave it, the
// back key and the replay button.
#include "game/screens/Screen_ComicStrip.h"

#include "CutsceneScreensFixture.h"
#include "Ostra/Graphics/ComicStrip.h"
#include "Ostra/Math/Rect.h"

#include <algorithm>

namespace {

using Ostra::Rect;
using Ostra::Vector2;
using Tarrow::Screen_ComicStrip;

// Opens the comic over the menu background and follows its strip, its leaving flag and the screens
// that arrive. A tap goes to the strip first, and one that the strip refuses makes the screen
// leave for the level select, which may arrive only once however many taps come. The back key
// takes another way out: it pops the comic with no transition and queues no level select.
// Restarting the stack or replaying makes a new screen, so the pointer must be fetched again
// afterwards.
class Screen_ComicStripTest : public CutsceneTest::Fixture {
protected:
    Screen_ComicStrip* openComic()
    {
        open({Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_COMIC_STRIP});
        return find<Screen_ComicStrip>(Tarrow::ST_COMIC_STRIP);
    }
    // Counts the waiting pushes of one screen, so a doubled request would show as 2.
    static int queued(unsigned name)
    {
        std::vector<unsigned> const pushes = queuedPushes();
        return static_cast<int>(std::count(pushes.begin(), pushes.end(), name));
    }
    static Vector2 centre() { return Ostra::ScreenCoord::sScreenSize * 0.5f; }
};

TEST_F(Screen_ComicStripTest, PanelsAreFramedForTheView)
{
    Vector2 const v(100, 200);
    Ostra::PropertyList first = Screen_ComicStrip::panelProperties(0, v);
    EXPECT_EQ(first["Size"].asVector2(), Vector2(100, 400));
    // The panel is 400 high and the view 200, so the frame travels the 200 left over, from y 100
    // to y -100.
    EXPECT_EQ(first["StartRect"].asRect(), Rect(0, 100, 100, 200));
    EXPECT_EQ(first["EndRect"].asRect(), Rect(0, -100, 100, 200));
    EXPECT_EQ(first.floatForKey("PrePause"), 4.0f);
    EXPECT_EQ(first.intForKey("Transition"), 1);
    Ostra::PropertyList third = Screen_ComicStrip::panelProperties(2, v);
    EXPECT_FALSE(third.keyExists("StartRect"));
    EXPECT_FALSE(third.keyExists("Transition"));
    EXPECT_EQ(third.floatForKey("Duration"), 3.0f);
    EXPECT_EQ(Screen_ComicStrip::panelProperties(4, v).intForKey("CameraShake"), 2);
    Ostra::PropertyList sixth = Screen_ComicStrip::panelProperties(5, v);
    EXPECT_EQ(sixth["EndRect"].asRect(), sixth["StartRect"].asRect());
    // All values scale with the view of 100 by 200: the offset is -0.3 of its width and -0.1 of
    // its height, the size 0.3 of both. Start and end are equal, so the frame stands still.
    EXPECT_EQ(sixth["StartRect"].asRect(), Rect(-30, -20, 30, 60));
    EXPECT_FALSE(Screen_ComicStrip::panelProperties(7, v).keyExists("EndRect"));
    // Texture numbers do not follow panel indices: index 7 uses picture 5.
    EXPECT_EQ(Screen_ComicStrip::panelTexture(7), "/Tarrow/Textures/Cutscene-5.png");

    Screen_ComicStrip* screen = openComic();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mStrip->getPanelCount(), 8);
    // The value is one ahead of the index of the panel on show, so 8 means that the last panel has
    // started.
    EXPECT_EQ(screen->mStrip->getCurrentPanel(), 1) << "the first panel is started";
    EXPECT_TRUE(screen->mLayoutLoaded);
}

TEST_F(Screen_ComicStripTest, ATapStartsThePanelTransitionAndATapDuringItLeaves)
{
    Screen_ComicStrip* screen = openComic();
    ASSERT_NE(screen, nullptr);
    frames(10);
    tapAt(centre());
    EXPECT_NE(screen->mStrip->getTransition(), nullptr) << "the first panel's fade starts";
    EXPECT_FALSE(screen->mLeaving);
    tapAt(centre());
    EXPECT_TRUE(screen->mLeaving) << "the strip refuses a tap during its transition";
    // The screen is already leaving, so this tap must not bring a second level select.
    tapAt(centre());
    EXPECT_EQ(arrived(Tarrow::ST_LEVEL_SELECT), 1);
}

TEST_F(Screen_ComicStripTest, TwoFingersInOneFrameAreTwoTaps)
{
    Screen_ComicStrip* screen = openComic();
    ASSERT_NE(screen, nullptr);
    frames(10);
    Vector2 const a(0.3f, 0.5f);
    Vector2 const b(0.6f, 0.5f);
    // Both touches come before a single frame runs, so neither may overwrite the other.
    Ostra::ScreenManager::touchDown(0, a);
    Ostra::ScreenManager::touchDown(1, b);
    frame();
    EXPECT_NE(screen->mStrip->getTransition(), nullptr);
    EXPECT_TRUE(screen->mLeaving) << "the second finger is a tap during the transition";
    Ostra::ScreenManager::touchUp(0, a);
    Ostra::ScreenManager::touchUp(1, b);
    EXPECT_EQ(arrived(Tarrow::ST_LEVEL_SELECT), 1);
}

TEST_F(Screen_ComicStripTest, TheEndOfTheLastPanelGoesToTheLevelSelect)
{
    Screen_ComicStrip* screen = openComic();
    ASSERT_NE(screen, nullptr);
    // The bound ends the loop after 200 * 0.25 = 50 seconds if the strip never finishes.
    for (int i = 0; i < 200 && !screen->mLeaving; ++i) {
        frame(0.25f);
        // Touches the strip directly and only between transitions, so the screen's own tap
        // handling cannot cause the leaving. The last panel is left to run out by itself.
        if (screen->mStrip->getTransition() == nullptr && screen->mStrip->getCurrentPanel() < 8) {
            screen->mStrip->handleTouch();  // hurry on
        }
    }
    EXPECT_TRUE(screen->mLeaving);
    EXPECT_EQ(arrived(Tarrow::ST_LEVEL_SELECT), 1);
}

TEST_F(Screen_ComicStripTest, BackKeyPopsAtOnceAndReplayRebuildsTheStack)
{
    Screen_ComicStrip* screen = openComic();
    ASSERT_NE(screen, nullptr);
    screen->backKeyPressed();
    // The second press before the frame must not pop the menu background too.
    screen->backKeyPressed();
    frame();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_MENU_BACKGROUND});
    EXPECT_TRUE(rec.transitions.empty());
    EXPECT_EQ(queued(Tarrow::ST_LEVEL_SELECT), 0);

    restartStack();
    screen = openComic();
    ASSERT_NE(screen, nullptr);
    screen->handleEvent(Screen_ComicStrip::kReplayButton, Ostra::Widget::WidgetActionRet(), nullptr);
    // Two replay presses may start only one transition.
    screen->handleEvent(Screen_ComicStrip::kReplayButton, Ostra::Widget::WidgetActionRet(), nullptr);
    EXPECT_EQ(rec.transitions, std::vector<unsigned>{1u});
    frames(6);
    // The replay has replaced the screen, so the old pointer must not be used any more.
    screen = find<Screen_ComicStrip>(Tarrow::ST_COMIC_STRIP);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mStrip->getCurrentPanel(), 1) << "a new strip from its first panel";
    screen->draw(0);
    screen->draw(1);
}

}  // namespace
