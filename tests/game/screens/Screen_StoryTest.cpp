// The story screen: a missing script, the end of the show, the held entry
// transition, the caption's fade, the skip prompt and the ways out.
#include "game/screens/Screen_Story.h"

#include "CutsceneScreensFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"

#include <algorithm>

namespace {

using Ostra::Property;
using Ostra::PropertyList;
using Tarrow::Screen_PuppetShow;

// Drives the puppet show screen frame by frame and checks which screen it leaves for, and that it
// leaves once. A test writes a script into the temporary folder, opens the show over the menu
// background with the script's path in the property list, then advances frames or sends events and
// reads the screen's members and the queued pushes. The end of the show, a skip and an unusable
// script lead to the world select, while the back key leads to the level select. The voice
// controller's stop flag outlives a single step, so tests clear it before the action that should
// set it.
class Screen_StoryTest : public CutsceneTest::Fixture {
protected:
    // An empty script writes no file and leaves the list as given, so a caller can name a missing
    // file itself. Otherwise the path set here replaces any PuppetShowFile already in the list.
    // The result can be null, so callers assert it before use.
    Screen_PuppetShow* openShow(std::string const& script, PropertyList list = PropertyList())
    {
        if (!script.empty()) {
            mDir.write("S/show.ps", script);
            list.setValueForKey("PuppetShowFile", Property("/S/show.ps"));
        }
        open({Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_PUPPET_SHOW}, list);
        return find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW);
    }
    static int queued(unsigned name)
    {
        std::vector<unsigned> const pushes = queuedPushes();
        return static_cast<int>(std::count(pushes.begin(), pushes.end(), name));
    }
    static void tapCanvas(Screen_PuppetShow* screen)
    {
        Ostra::Widget::WidgetActionRet tap;
        tap.intValue1 = 3;
        screen->handleEvent(Screen_PuppetShow::kCanvas, tap, nullptr);
    }
    // Looks the widget up and dereferences it unchecked, so the layout must already be loaded.
    static bool promptShown(Screen_PuppetShow* screen)
    {
        return screen->mWidgetManager->getWidget(Screen_PuppetShow::kSkipPrompt)->isVisible();
    }
};

TEST_F(Screen_StoryTest, AMissingScriptGoesOnToTheChapterSelect)
{
    PropertyList list;
    list.setValueForKey("PuppetShowFile", Property("/S/none.ps"));
    Screen_PuppetShow* screen = openShow("", list);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->mLeaving);
    // The screen is already leaving for the world select, so this key press must not add a second
    // way out.
    screen->backKeyPressed();
    EXPECT_EQ(arrived(Tarrow::ST_WORLD_SELECT), 1);
    EXPECT_EQ(arrived(Tarrow::ST_LEVEL_SELECT), 0) << "only the first way out counts";
}

TEST_F(Screen_StoryTest, AScriptThatCannotBeReadReleasesTheTransitionAndMovesOnAsASkip)
{
    // Three kinds of failure: text that does not parse, the right root with no scenes, and a scene
    // under the wrong root.
    for (char const* broken : {"not xml at all", "<PuppetShow></PuppetShow>", "<Other><Scene/></Other>"}) {
        restartStack();
        mDir.write("S/show.ps", broken);
        PropertyList list;
        list.setValueForKey("PuppetShowFile", Property("/S/show.ps"));
        // Pushed by hand instead of through openShow, so the stop flag can be cleared before the
        // screen exists and the transition watched one frame at a time.
        open({Tarrow::ST_MENU_BACKGROUND});
        Ostra::ScreenManager::pushScreen(Tarrow::ST_PUPPET_SHOW, list);
        Ostra::ScreenManager::commitScreenChanges(1, 1.0f, PropertyList());
        Tarrow::VoiceController::getInstancePtr()->mStopRequested = false;
        for (int i = 0; i < 4 && !find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW); ++i) {
            frame();
        }
        auto* screen = find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW);
        ASSERT_NE(screen, nullptr) << broken;
        EXPECT_TRUE(Tarrow::VoiceController::getInstancePtr()->mStopRequested) << broken;
        // The frame limit turns a transition that is never released into a failed check below
        // instead of an endless loop.
        for (int i = 0; i < 30 && Ostra::ScreenManager::isTransitioning(); ++i) {
            frame();
        }
        EXPECT_FALSE(Ostra::ScreenManager::isTransitioning()) << broken << ": the entry transition is let go";
        EXPECT_TRUE(screen->mForceTransitions) << broken;
        frame();
        EXPECT_TRUE(screen->mLeaving) << broken;
        EXPECT_EQ(arrived(Tarrow::ST_WORLD_SELECT), 1) << broken;
        EXPECT_EQ(arrived(Tarrow::ST_LEVEL_SELECT), 0) << broken;
    }
}

TEST_F(Screen_StoryTest, PlaysTheScriptHidesTheBannerAndLeavesOnceWhenItEnds)
{
    Screen_PuppetShow* screen = openShow("<PuppetShow><Scene><Camera height='10' isMainCamera='1'/></Scene>"
                                         "<Scene><Duration value='1'/></Scene></PuppetShow>");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->mLayoutLoaded);
    EXPECT_TRUE(screen->mHoldTransitions);
    EXPECT_EQ(sent(34), 1);
    EXPECT_TRUE(Tarrow::VoiceController::getInstancePtr()->mStopRequested) << "entering stops voice lines";
    frame(0.5f);  // the second section
    ASSERT_TRUE(screen->mShow.mLoaded);
    ASSERT_TRUE(screen->mShow.mPlaying) << "started on entry, playing once loaded";
    // Three half-second frames make 1.5 s, past the script's duration of 1.
    frames(3, 0.5f);
    EXPECT_EQ(queued(Tarrow::ST_WORLD_SELECT), 1);
    // One more update after the end must not queue the world select a second time.
    screen->update(0.5f, true);
    EXPECT_EQ(queued(Tarrow::ST_WORLD_SELECT), 1);
    screen->draw(1);
}

TEST_F(Screen_StoryTest, TheEntryTransitionWaitsForTheScriptWhileTheClockCrawls)
{
    mDir.write("S/show.ps", "<PuppetShow><Scene><Duration value='10'/></Scene><Elements/><Elements/></PuppetShow>");
    PropertyList list;
    list.setValueForKey("PuppetShowFile", Property("/S/show.ps"));
    open({Tarrow::ST_MENU_BACKGROUND});
    Ostra::ScreenManager::pushScreen(Tarrow::ST_PUPPET_SHOW, list);
    Ostra::ScreenManager::commitScreenChanges(1, 1.0f, PropertyList());
    for (int i = 0; i < 4 && !find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW); ++i) {
        frame(1.0f);
    }
    auto* screen = find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW);
    ASSERT_NE(screen, nullptr);
    // The limit on show time also ends the loop if the clock runs at full speed, leaving the check
    // below to fail.
    while (Ostra::ScreenManager::isTransitioning() && screen->mShow.mTime < 1.0f) {
        frame(1.0f);
        if (screen->mShow.mLoaded) {
            EXPECT_TRUE(screen->mForceTransitions);
        }
    }
    // At a hundredth of real time each 1 s frame adds 0.01, so the bound allows fewer than five
    // such frames.
    EXPECT_LT(screen->mShow.mTime, 0.05f) << "one second of real time is a hundredth of show time";
}

TEST_F(Screen_StoryTest, CaptionFadesInHoldsWhiteAndFadesOut)
{
    struct Case {
        float t;
        float duration;
        int alpha;
    };
    // Each fade takes half a second: 0.25 s in gives 0.25 / 0.5 * 255, about 127. A caption
    // shorter than both fades follows whichever is lower: at 0.5 of 0.8 s the fade in is complete,
    // but 0.3 s remain, giving 0.6 * 255 = 153.
    Case const cases[] = {
        {0.0f, 3.0f, 0},   {0.25f, 3.0f, 127}, {0.5f, 3.0f, 255}, {2.5f, 3.0f, 255},
        {2.75f, 3.0f, 127}, {3.0f, 3.0f, 0},   {0.5f, 0.8f, 153}, {0.79f, 0.8f, 5},
    };
    for (Case const& c : cases) {
        Ostra::Color const colour = Screen_PuppetShow::titleColorAt(c.t, c.duration);
        EXPECT_NEAR(colour.A, c.alpha, 1) << "t " << c.t << " of " << c.duration;
        EXPECT_EQ(colour.R, colour.A) << "premultiplied";
    }

    PropertyList list;
    list.setValueForKey("TitleText", Property("Once upon a drip"));
    // No TitleDuration is given, so the 3 s checked below is the default; the 9 s scene outlasts
    // the caption.
    Screen_PuppetShow* screen = openShow("<PuppetShow><Scene><Duration value='9'/></Scene></PuppetShow>", list);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mTitleDuration, 3.0f);
    auto* label = dynamic_cast<Ostra::Widget_Label*>(screen->mWidgetManager->getWidget(Screen_PuppetShow::kTitleLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getText(), "Once upon a drip");
    frames(4, 1.0f);
    EXPECT_FALSE(label->isVisible());

    restartStack();
    PropertyList durationOnly;
    durationOnly.setValueForKey("TitleDuration", Property(5.0f));
    screen = openShow("<PuppetShow><Scene/></PuppetShow>", durationOnly);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mTitleDuration, 0.0f) << "a duration without text shows nothing";
}

TEST_F(Screen_StoryTest, FirstTapShowsThePromptASecondSkips)
{
    // The scene is long enough that the show cannot end by itself here, so a queued world select
    // can come only from the taps.
    Screen_PuppetShow* screen = openShow("<PuppetShow><Scene><Duration value='60'/></Scene></PuppetShow>");
    ASSERT_NE(screen, nullptr);
    tapCanvas(screen);
    EXPECT_TRUE(promptShown(screen));
    EXPECT_EQ(screen->mSkipTimer, 2.0f);
    frames(4, 0.5f);  // exactly 2 s: the prompt goes
    EXPECT_FALSE(promptShown(screen));
    tapCanvas(screen);
    EXPECT_TRUE(promptShown(screen)) << "a tap after the prompt went shows it again";
    EXPECT_EQ(queued(Tarrow::ST_WORLD_SELECT), 0);

    // Entering the screen also sets this flag, so it is cleared to show that the skip sets it
    // again.
    Tarrow::VoiceController::getInstancePtr()->mStopRequested = false;
    tapCanvas(screen);
    EXPECT_TRUE(Tarrow::VoiceController::getInstancePtr()->mStopRequested) << "skipping stops the voice line";
    EXPECT_EQ(queued(Tarrow::ST_WORLD_SELECT), 1);
    // Once skipped, neither another tap nor the back key may queue anything more.
    tapCanvas(screen);
    screen->backKeyPressed();
    EXPECT_EQ(queued(Tarrow::ST_WORLD_SELECT), 1);
    EXPECT_EQ(queued(Tarrow::ST_LEVEL_SELECT), 0);
}

TEST_F(Screen_StoryTest, BackKeyGoesToTheLevelSelectAndReplayRebuildsWithTheIntro)
{
    Screen_PuppetShow* screen = openShow("<PuppetShow><Scene/></PuppetShow>");
    ASSERT_NE(screen, nullptr);
    screen->backKeyPressed();
    screen->backKeyPressed();
    EXPECT_EQ(queued(Tarrow::ST_LEVEL_SELECT), 1);

    restartStack();
    screen = openShow("<PuppetShow><Scene/></PuppetShow>");
    ASSERT_NE(screen, nullptr);
    screen->handleEvent(Screen_PuppetShow::kReplayButton, Ostra::Widget::WidgetActionRet(), nullptr);
    ASSERT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(rec.transitions[0], 1u);
    // Replay replaces the screen, so the old pointer must not be used after these frames; it is
    // looked up again below.
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    screen = find<Screen_PuppetShow>(Tarrow::ST_PUPPET_SHOW);
    ASSERT_NE(screen, nullptr) << "built again";
    EXPECT_EQ(screen->mPath, "/PuppetShows/intro_01.ps");
    // Loading is spread over frames, so either a finished show or a document still being read
    // proves the file was found.
    EXPECT_TRUE(screen->mShow.mLoaded || screen->mShow.mXmlDoc) << "the intro script is in the content";
}

}  // namespace
