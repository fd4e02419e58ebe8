// The earlier game's cut-scenes: scripts read and their cues fired in their
// frame windows, layers from depth, camera glides, the shipped intro; and the
// intro screen's skip, failsafe, title and end, a broken script waiting for a skip.
#include "Ostra/Graphics/GUI/Widget.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselPuppetShow.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_PuppetShow.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Kessel::ParallaxPuppetShow;
using Kessel::Screen_PuppetShow;

// The tests work at two levels. Some step a ParallaxPuppetShow directly with update(), others push
// the whole intro screen with a property list and drive it with frame(), handleEvent() and
// settle(). Both read members directly, and what the screen reports or starts is picked up from
// the fixture's `heard` and `fades` records.
class KesselCutsceneTest : public KesselMenus::Fixture {
protected:
    // Writes `xml` as the content file "/<name>".
    std::string script(std::string const& name, std::string const& xml)
    {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before init() or a pushed screen reads it.
        std::ofstream(mDir.file(name)) << xml;
        return "/" + name;
    }

    // Neither the lookup nor the cast is checked: the name must belong to a sprite element of a
    // show that has loaded.
    static Ostra::Color colourOf(ParallaxPuppetShow& show, char const* name)
    {
        auto found = show.mElements.find(name);
        return static_cast<Ostra::Sprite*>(found->second.mObject)->colour;
    }

    // The name serves both as element name and as file name of the texture. The texture is written
    // here, so it exists by the time the finished script is loaded.
    std::string spriteElement(char const* name, char const* depth)
    {
        solidTexture(name, Ostra::Color::White);
        return std::string("<Element type=\"sprite\" name=\"") + name + "\" pos=\"0 0\" depth=\"" + depth +
               "\" spriteImage=\"/T/" + name + ".png\"/>";
    }

    // Asks for the top screen at each call. Do not keep the result across settle(), since a replay
    // or a move to the next screen puts another one there.
    Screen_PuppetShow* show() { return top<Screen_PuppetShow>(); }

    // Pushes the intro screen with `list` and runs one frame.
    void push(Ostra::PropertyList const& list) { open(Kessel::SCREEN_PUPPET_SHOW, list); }

    // Holds just the script path. Tests add further keys to the returned list before pushing it,
    // and a key left out makes the screen use its default.
    static Ostra::PropertyList showing(std::string const& path)
    {
        Ostra::PropertyList list;
        list.setValueForKey("PuppetShowFile", Ostra::Property(path));
        return list;
    }

    // The canvas tells its events apart by the first integer: 3 is a tap, and the drag test below
    // sends 2.
    static Ostra::Widget::WidgetActionRet tap()
    {
        Ostra::Widget::WidgetActionRet ret;
        ret.intValue1 = 3;
        return ret;
    }

    // Counts the heard events with id 11 whose list carries the key. The ids and lists run in
    // parallel, and each match adds one.
    int analytics(char const* key) const
    {
        int n = 0;
        for (size_t i = 0; i < heard.ids.size(); ++i) {
            n += heard.ids[i] == 11 && heard.lists[i].keyExists(key);
        }
        return n;
    }
};

TEST_F(KesselCutsceneTest, CuesFireInTheirFrameWindowsInDocumentOrder)
{
    // Two cues share the time 0.5 and the element "b", so the colour left at the end tells which
    // one ran last. The cue for "nobody" has no element and must be passed over.
    std::string const path = script("cues.ps", "<PuppetShow><Scene><Duration value=\"1\"/></Scene><Elements>" +
                                                   spriteElement("a", "0") + spriteElement("b", "0") +
                                                   "</Elements><ColorCues>"
                                                   "<Cue time=\"0\" element=\"a\" color=\"0 0 255\"/>"
                                                   "<Cue time=\"0.5\" element=\"b\" color=\"0 255 0\"/>"
                                                   "<Cue time=\"0.5\" element=\"b\" color=\"255 0 0\"/>"
                                                   "<Cue time=\"0.5\" element=\"nobody\" color=\"1 2 3\"/>"
                                                   "</ColorCues></PuppetShow>");
    ParallaxPuppetShow player;
    // The start is remembered, and the show begins to play once init() has loaded it.
    player.start();  // before loading: kept
    player.init(path);
    ASSERT_TRUE(player.mLoaded);
    EXPECT_TRUE(player.mPlaying);

    // The first window is (0, 0.25]. A window leaves out its start and includes its end, which is
    // why the cue at 0 falls into none of them.
    EXPECT_TRUE(player.update(0.25f));
    EXPECT_EQ(colourOf(player, "b").R, 255);
    EXPECT_EQ(colourOf(player, "b").G, 255) << "not due before its window";
    EXPECT_TRUE(player.update(0.25f));  // window (0.25, 0.5] holds 0.5
    EXPECT_EQ(colourOf(player, "b").R, 255);
    EXPECT_EQ(colourOf(player, "b").G, 0) << "the later cue of one time wins";
    EXPECT_EQ(colourOf(player, "a").B, 255);
    // The blue cue would have set red to 0, so a red of 255 shows that "a" is still white. Its
    // blue of 255 alone would not tell the two apart.
    EXPECT_EQ(colourOf(player, "a").R, 255) << "a cue at time 0 never fires";

    // The steps add up exactly, so this goes 0.75, 1.0, 1.25, 1.5. At 1.0 the time is not greater
    // than the duration; the frame that reaches 1.25 notices the end, and the one after it answers
    // false.
    EXPECT_TRUE(player.update(0.25f));
    EXPECT_TRUE(player.update(0.25f));  // 1.0: not past the end yet
    EXPECT_TRUE(player.update(0.25f));  // first past the end: still true
    EXPECT_FALSE(player.update(0.25f));
}

// Transition cues: their type names in any letter case (unknown ones fade),
// their properties, one running at a time and dropped when it reports done.
TEST_F(KesselCutsceneTest, TransitionCuesReplaceEachOtherAndEnd)
{
    // The cues at 0.75 and 1.05 lie in the middle of a 0.1 s frame, so rounding in the summed time
    // cannot move them into a neighbouring window.
    std::string const path = script("fades.ps",
                                    "<PuppetShow><Scene><Duration value=\"2\"/></Scene><Transitions>"
                                    "<Transition time=\"0.1\" type=\"wipe\" duration=\"0.5\">"
                                    "<Property name=\"color\" value=\"0 0 0 255\"/></Transition>"
                                    "<Transition time=\"0.1\" type=\"Fade\" duration=\"0.5\"/>"
                                    "<Transition time=\"0.75\" type=\"BLOCK\" duration=\"0.5\"/>"
                                    "<Transition time=\"1.05\" type=\"spiral\" duration=\"0.5\"/>"
                                    "<Transition time=\"1.5\" duration=\"0.5\"/>"
                                    "</Transitions></PuppetShow>");
    ParallaxPuppetShow player;
    player.init(path);
    ASSERT_TRUE(player.mLoaded);
    ASSERT_EQ(player.mTransitionCues.size(), 4u) << "a cue without a type is skipped";
    std::vector<unsigned> types;
    for (auto const& cue : player.mTransitionCues) {
        types.push_back(cue.second.mType);
    }
    // Wipe is 0, fade 1 and block 2. The unknown "spiral" becomes a fade, hence the second 1. The
    // cues come out by time, and those of equal time in document order.
    EXPECT_EQ(types, (std::vector<unsigned>{0, 1, 2, 1}));
    EXPECT_EQ(player.mTransitionCues.begin()->second.mProperties.stringForKey("color"), "0 0 0 255");

    player.start();
    // The window (0, 0.1] takes in both cues at 0.1. The wipe is started and at once replaced by
    // the fade, so two starts are recorded while one transition remains.
    player.update(0.1f);
    EXPECT_EQ(fades, (std::vector<unsigned>{0, 1})) << "both due in the first window, in document order";
    EXPECT_NE(player.mTransition, nullptr);
    // This brings the show to 0.4 s, short of the 0.6 s that cue time plus duration would give.
    // The player therefore goes by what the transition reports and does not count the duration
    // itself.
    for (int i = 0; i < 3; ++i) {
        player.update(0.1f);
    }
    EXPECT_EQ(player.mTransition, nullptr) << "dropped once it reports its end";
    // Up to 0.8 s, which passes the block at 0.75.
    for (int i = 0; i < 4; ++i) {
        player.update(0.1f);
    }
    EXPECT_EQ(fades, (std::vector<unsigned>{0, 1, 2}));
    // Up to 1.1 s, which passes the cue at 1.05. The cue at 1.5 is not in the list, as it has no
    // type.
    player.update(0.1f);
    player.update(0.1f);
    player.update(0.1f);
    EXPECT_EQ(fades, (std::vector<unsigned>{0, 1, 2, 1}));
    EXPECT_NE(player.mTransition, nullptr) << "the block was replaced before its end";
}

TEST_F(KesselCutsceneTest, LayersFollowDepthLiftedAboveZero)
{
    // The lowest depth, cut to a whole number, is the amount by which all are lifted. With -1.5
    // that is 1, so the layers are (-1.5 + 1) * 100 = -50, (0 + 1) * 100 = 100 and (2 + 1) * 100 =
    // 300. With -0.5 it is 0, and the depths are just multiplied by 100.
    struct Case {
        char const* depths[3];
        int layers[3];
    } const cases[] = {
        {{"-1.5", "0", "2"}, {-50, 100, 300}},
        {{"-0.5", "1", "0"}, {-50, 100, 0}},
    };
    for (Case const& c : cases) {
        std::string const path =
            script("layers.ps", "<PuppetShow><Elements>" + spriteElement("a", c.depths[0]) +
                                    spriteElement("b", c.depths[1]) + spriteElement("c", c.depths[2]) +
                                    "</Elements></PuppetShow>");
        ParallaxPuppetShow player;
        player.init(path);
        ASSERT_TRUE(player.mLoaded);
        char const* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(player.mElements.find(names[i])->second.mObject->getLayer(), c.layers[i])
                << c.depths[0] << " " << names[i];
        }
    }
}

// The scene camera's size: given whole, by height or by width (the other side
// from the screen's shape), or the screen's own.
TEST_F(KesselCutsceneTest, SceneCameraSizeFromSizeHeightOrWidth)
{
    // The first two rows also show which attribute wins: size over height, and height over width.
    // The missing side follows the 320 by 480 screen, so a height of 240 gives 240 * 320 / 480 =
    // 160, and a width of 160 gives 240.
    struct Case {
        char const* attributes;
        float w, h;
    } const cases[] = {
        {"size=\"100 50\" height=\"30\"", 100, 50},
        {"height=\"240\" width=\"10\"", 160, 240},
        {"width=\"160\"", 160, 240},
        {"", 320, 480},
    };
    for (Case const& c : cases) {
        std::string const path = script("size.ps", std::string("<PuppetShow><Scene><Camera pos=\"5 6\" ") +
                                                       c.attributes + "/></Scene></PuppetShow>");
        ParallaxPuppetShow player;
        player.init(path);
        ASSERT_TRUE(player.mLoaded) << c.attributes;
        EXPECT_FLOAT_EQ(player.mCamera.getPosition().X, 5.0f) << c.attributes;
        EXPECT_FLOAT_EQ(player.mCamera.getPosition().Y, 6.0f) << c.attributes;
        // One side may come from a division, so sizes get a tolerance where the position is
        // compared as given.
        EXPECT_NEAR(player.mCamera.getSize().X, c.w, 1e-3f) << c.attributes;
        EXPECT_NEAR(player.mCamera.getSize().Y, c.h, 1e-3f) << c.attributes;
    }
}

TEST_F(KesselCutsceneTest, CameraGlidesAndComesBackToItsSize)
{
    // The move names a start width but no end width. The camera should begin it at 160 and grow
    // back to the 320 of the scene.
    std::string const path = script("camera.ps",
                                    "<PuppetShow><Scene><Camera pos=\"0 0\" width=\"320\"/></Scene><CameraMoves>"
                                    "<CameraMove time=\"0.1\" startPos=\"0 0\" endPos=\"100 50\" startWidth=\"160\" "
                                    "duration=\"1\"/></CameraMoves></PuppetShow>");
    ParallaxPuppetShow player;
    player.init(path);
    player.start();
    // 120 frames are 2 s. The move ends at 0.1 + 1 = 1.1 s, so the checks see the camera at rest
    // after it.
    for (int i = 0; i < 120; ++i) {
        player.update(1.0f / 60.0f);
    }
    EXPECT_NEAR(player.mCamera.getPosition().X, 100.0f, 0.5f);
    EXPECT_NEAR(player.mCamera.getPosition().Y, 50.0f, 0.5f);
    EXPECT_NEAR(player.mCamera.getSize().X, 320.0f, 0.5f);
}

// A script that is no "PuppetShow" (or does not parse) never loads: the
// player keeps answering true, so its owner does not take it for ended, and
// draws nothing.
TEST_F(KesselCutsceneTest, BrokenScriptsNeverLoad)
{
    // The first script parses but has the wrong root; the others do not get as far as a usable
    // root element.
    for (std::string const& xml : {std::string("<NotAShow/>"), std::string("<PuppetShow><Elements>"),
                                   std::string("")}) {
        ParallaxPuppetShow player;
        player.init(script("broken.ps", xml));
        player.start();
        EXPECT_FALSE(player.mLoaded) << xml;
        // The script itself counts as a load. It is never taken off the count, and so the show
        // stays in its waiting state.
        EXPECT_EQ(player.mPendingLoads, 1) << xml;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(player.update(0.5f)) << xml;
        }
        // start() was called, but a show that has not loaded does not begin to play.
        EXPECT_FALSE(player.mPlaying) << xml;
        player.draw();  // nothing to draw, and no fault
    }
}

TEST_F(KesselCutsceneTest, ShippedIntroLoadsAndEnds)
{
    ParallaxPuppetShow player;
    player.init(Screen_PuppetShow::kIntroScript);
    ASSERT_TRUE(player.mLoaded);
    EXPECT_GE(player.mElements.size(), 4u);
    // An element without an object would mean that a picture or skeleton named by the shipped
    // script did not arrive.
    for (auto const& entry : player.mElements) {
        EXPECT_NE(entry.second.mObject, nullptr) << entry.first;
    }
    player.start();
    int frames = 0;
    // The limit keeps a show that never ends from hanging the test; 2000 frames are about 33 s of
    // show time.
    while (player.update(1.0f / 60.0f) && frames < 2000) {
        ++frames;
    }
    EXPECT_LT(frames, 2000) << "the intro has an end";
}

TEST_F(KesselCutsceneTest, TapShowsTheHintAndASecondTapSkips)
{
    // The next screen is set to something other than the default level select, so that the check
    // at the end proves the value was used.
    Ostra::PropertyList list = showing(Screen_PuppetShow::kIntroScript);
    list.setValueForKey("NextScreen", Ostra::Property(3));
    push(list);
    ASSERT_NE(show(), nullptr);
    Ostra::Widget* hint = show()->mWidgetManager->getWidget(Screen_PuppetShow::kSkipHint);
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());

    show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
    EXPECT_TRUE(hint->isVisible());
    // The hint goes after 2 s; a tap then only shows it again.
    for (int i = 0; i < 130; ++i) {
        frame();
    }
    EXPECT_FALSE(hint->isVisible());
    show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
    EXPECT_TRUE(hint->isVisible());
    // Two taps so far, but the hint had gone between them, so the second counted as a first one
    // again. Only a tap made while the hint is visible skips.
    EXPECT_EQ(analytics("CinematicSkipped"), 0);

    show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
    EXPECT_EQ(analytics("CinematicSkipped"), 1);
    // The skip is reported at once, while the change of screen takes until settle() has run.
    settle();
    ASSERT_NE(Ostra::ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(Ostra::ScreenManager::peekTop()->mName, 3u);
    // A show counts as either skipped or finished, not both.
    EXPECT_EQ(analytics("CinematicFinished"), 0);
}

TEST_F(KesselCutsceneTest, EndOfShowIsHandledOnceAndMovesOn)
{
    std::string const path = script("short.ps", "<PuppetShow><Scene><Duration value=\"0.1\"/></Scene></PuppetShow>");
    push(showing(path));  // no NextScreen: the level select
    // Runs well past the 0.1 s duration. An ended show keeps answering false in each later frame,
    // so without a guard in the screen the end would be reported again and again.
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_EQ(analytics("CinematicFinished"), 1);
    settle();
    ASSERT_NE(Ostra::ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(Ostra::ScreenManager::peekTop()->mName, static_cast<unsigned>(Kessel::SCREEN_LEVEL_SELECT));
}

// A script that exists but does not load keeps the screen: no move and no
// analytics of its own; the player's two taps skip it as any show.
TEST_F(KesselCutsceneTest, BrokenScriptStaysUntilThePlayerSkips)
{
    // The file exists but its root is never closed. That sets this case apart from a missing file,
    // which sends the screen on to its failsafe.
    Ostra::PropertyList list = showing(script("bad.ps", "<PuppetShow>"));
    list.setValueForKey("NextScreen", Ostra::Property(6));
    push(list);
    settle();
    ASSERT_NE(show(), nullptr) << "the screen waits";
    EXPECT_FALSE(show()->mShow.mLoaded);
    EXPECT_EQ(analytics("CinematicSkipped") + analytics("CinematicFinished"), 0);

    // The first tap shows the hint and the second skips. Neither needs the show to have loaded.
    show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
    show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
    settle();
    ASSERT_NE(Ostra::ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(Ostra::ScreenManager::peekTop()->mName, 6u);
    EXPECT_EQ(analytics("CinematicSkipped"), 1);
    EXPECT_EQ(analytics("CinematicFinished"), 0);
}

TEST_F(KesselCutsceneTest, MissingScriptGoesToAServedFailsafe)
{
    // The failsafe is tried before the next screen, and a choice nobody can serve falls back to
    // the level select, which is 2.
    struct Case {
        int next;         // 0: not given
        int failsafe;     // 0: not given
        unsigned expect;  // the screen on top afterwards
    } const cases[] = {
        {6, 0, 6},    // no failsafe: the next screen
        {6, 3, 3},    // its own failsafe
        {0, 99, 2},   // a screen nobody serves: the level select
        {12, 0, 2},   // the dialogue screen is not served either
    };
    for (Case const& c : cases) {
        // Each case needs a fresh stack, as the last one left its target screen on top.
        restartStack();
        Ostra::PropertyList list = showing("/no/such/show.ps");
        // A zero leaves the key out altogether, so the screen sees no value and falls back to its
        // default.
        if (c.next) {
            list.setValueForKey("NextScreen", Ostra::Property(c.next));
        }
        if (c.failsafe) {
            list.setValueForKey("NextScreenFailsafe", Ostra::Property(c.failsafe));
        }
        push(list);
        settle();
        ASSERT_NE(Ostra::ScreenManager::peekTop(), nullptr);
        EXPECT_EQ(Ostra::ScreenManager::peekTop()->mName, c.expect) << c.next << " " << c.failsafe;
        // The cut-scene screen has been replaced, not left underneath the new one.
        EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    }
}

TEST_F(KesselCutsceneTest, TitleFadesInAndOutOverThreeSeconds)
{
    Ostra::PropertyList list = showing(Screen_PuppetShow::kIntroScript);
    list.setValueForKey("TitleText", Ostra::Property("Long ago"));
    push(list);
    ASSERT_NE(show(), nullptr);
    auto* title = dynamic_cast<Ostra::Widget_Label*>(show()->mWidgetManager->getWidget(Screen_PuppetShow::kTitle));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->getText(), "Long ago");
    // Waits on the show's own clock, because the title's opacity is compared with that same time.
    // Steps of 1/64 s add up without rounding error. The loop needs a show that is loaded and
    // playing, or its time would never get there.
    auto runTo = [this](float t) {
        while (show()->mShow.mTime < t) {
            frame(1.0f / 64.0f);
        }
    };
    runTo(0.25f);
    // The title fades in over half a second, so at 0.25 s the alpha is about 255 * 2 * 0.25 = 127.
    // One frame changes it by about 8, and the tolerance of 12 allows the label to lag by a frame.
    EXPECT_NEAR(title->getTextColor().A, 255 * 2 * show()->mShow.mTime, 12.0f);
    runTo(1.5f);
    EXPECT_EQ(title->getTextColor().A, 255);
    runTo(2.75f);
    // The fade-out takes the last half second and so starts at 2.5 s. Halfway through, the alpha
    // is near 127; the limit of 160 shows it is on its way down.
    EXPECT_LT(title->getTextColor().A, 160);
    EXPECT_TRUE(title->isVisible());
    runTo(3.01f);
    // One more frame leaves room for the label to be hidden in the frame after the time has
    // passed.
    frame(1.0f / 64.0f);
    EXPECT_FALSE(title->isVisible());
}

}  // namespace

namespace {

TEST_F(KesselCutsceneTest, IntroPlaysOnceBeforeTheLevels)
{
    // The flag is static and outlives a single test, so it has to be cleared here or the result
    // would depend on which tests ran before.
    Screen_PuppetShow::sIntroShown = false;
    EXPECT_TRUE(Screen_PuppetShow::playIntroBeforeLevels());
    settle();
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(show()->mNextScreen, static_cast<int>(Kessel::SCREEN_LEVEL_SELECT));
    // The call is refused because of the flag, not because the intro is over: it is still on the
    // stack here.
    EXPECT_FALSE(Screen_PuppetShow::playIntroBeforeLevels()) << "once per run";
}

}  // namespace

namespace {

TEST_F(KesselCutsceneTest, DragPansTheCameraAndBackGoesToTheLevelsOnce)
{
    push(showing(Screen_PuppetShow::kIntroScript));
    ASSERT_NE(show(), nullptr);
    // No frame runs between the two readings, so the difference comes from the drag alone and not
    // from the camera path of the intro.
    Ostra::Vector2 const before = show()->mShow.mCamera.getPosition();
    Ostra::Widget::WidgetActionRet drag;
    drag.intValue1 = 2;
    drag.floatValue1 = 10.0f;
    drag.floatValue2 = 4.0f;
    show()->handleEvent(Screen_PuppetShow::kCanvas, drag, nullptr);
    Ostra::Vector2 const after = show()->mShow.mCamera.getPosition();
    // The camera moves against the drag sideways, so the picture follows the finger. Vertically
    // the sign stays the same.
    EXPECT_FLOAT_EQ(after.X - before.X, -10.0f);
    EXPECT_FLOAT_EQ(after.Y - before.Y, 4.0f);

    // Both presses come before settle(), so the second one arrives while the move started by the
    // first is still under way.
    show()->backKeyPressed();
    show()->backKeyPressed();
    settle();
    EXPECT_EQ(fades.size(), 1u) << "the second press does nothing";
    ASSERT_NE(Ostra::ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(Ostra::ScreenManager::peekTop()->mName, static_cast<unsigned>(Kessel::SCREEN_LEVEL_SELECT));
    // Leaving by the back key is reported neither as a skip nor as a finish.
    EXPECT_EQ(analytics("CinematicSkipped") + analytics("CinematicFinished"), 0);
}

TEST_F(KesselCutsceneTest, ReplayStartsTheIntroAgainWithDefaults)
{
    Ostra::PropertyList list = showing(Screen_PuppetShow::kIntroScript);
    // The title and next screen are given values other than the defaults, so that the checks can
    // tell they were not carried over to the replay.
    list.setValueForKey("TitleText", Ostra::Property("Once"));
    list.setValueForKey("NextScreen", Ostra::Property(6));
    push(list);
    Screen_PuppetShow* first = show();
    ASSERT_NE(first, nullptr);
    Ostra::Widget::WidgetActionRet press;
    first->handleEvent(Screen_PuppetShow::kRestart, press, nullptr);
    settle();
    ASSERT_NE(show(), nullptr);
    // The replay takes the place of the first show. Treat `first` as gone after settle() and ask
    // show() for the new screen.
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    EXPECT_EQ(show()->mNextScreen, static_cast<int>(Kessel::SCREEN_LEVEL_SELECT));
    // Without a title text there is no time for which to show one.
    EXPECT_EQ(show()->mTitleDuration, 0.0f);
    EXPECT_TRUE(show()->mShow.mLoaded);
}

}  // namespace

namespace {

// The soundtrack made from "SoundtrackID" is the show's; it pauses while a
// screen covers the show and is stopped and its group freed when the screen goes.
TEST_F(KesselCutsceneTest, SoundtrackFollowsTheShowAndIsFreedOnExit)
{
    int const group = 10;
    Ostra::PropertyList list = showing(Screen_PuppetShow::kIntroScript);
    list.setValueForKey("SoundtrackID", Ostra::Property(group));
    push(list);
    ASSERT_NE(show(), nullptr);
    // This reference keeps the sound instance alive after the screen has gone, so its state can
    // still be read at the end of the test.
    Ostra::SharedPtr<Ostra::SoundEffectInstance> const track = show()->mSoundtrack;
    ASSERT_NE(nullptr, track.get());
    EXPECT_EQ(track.get(), show()->mShow.mSoundtrack.get());
    // The state is read after a frame, here and after the push and the pop below, since the sound
    // follows the show as it is updated.
    frame();
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_PLAYING, track->getState());

    Ostra::ScreenManager::pushScreen(99);  // any screen over it
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_PAUSED, track->getState());
    Ostra::ScreenManager::popScreen(true);
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_PLAYING, track->getState());

    show()->backKeyPressed();
    settle();
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_STOPPED, track->getState());
    // Entries may remain in the group's list, but none of them may still hold its sound data.
    for (auto const& sound : Ostra::SoundManager::getInstancePtr()->getSoundGroups().at(group).live) {
        EXPECT_EQ(nullptr, sound.resource.get()) << sound.path;
    }
}

// Entering stops the music and, when the player has music on, opens its volume
// for the soundtrack; with music off the volume stays as it was.
TEST_F(KesselCutsceneTest, EnteringStopsTheMusic)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    for (bool musicOn : {true, false}) {
        SCOPED_TRACE(musicOn);
        restartStack();
        // Set before the push, because the screen reads it on entering.
        Kessel::GameSettings::musicOn = musicOn;
        // A volume that is neither 0 nor 1 makes it possible to tell a volume that was opened from
        // one that was left alone.
        sound->setMusicVolume(0.25f);
        sound->playMusicFromGroup(0, true);
        // Without music playing beforehand, the check after the push would pass for nothing.
        ASSERT_TRUE(sound->isMusicPlaying());
        push(showing(Screen_PuppetShow::kIntroScript));
        EXPECT_FALSE(sound->isMusicPlaying());
        EXPECT_FLOAT_EQ(musicOn ? 1.0f : 0.25f, sound->mMusicVolume);
    }
}

// A Quorrel cut-scene hands on to its next screen with the results popup over
// it (the screen after that is not in this program), whether it was watched,
// skipped or its script is missing; the analytics carry the current pack.
TEST_F(KesselCutsceneTest, AQuorrelShowHandsOnToItsResults)
{
    struct Results {
        // The results popup as a stand-in that keeps its push properties.
        static void serve(void* data)
        {
            auto* asked = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
            if (!asked->screen && asked->screenName == Kessel::SCREEN_POPUP) {
                asked->screen = new KesselMenus::StandIn(asked->screenName);
            }
        }
    };
    // The pack index is the value the analytics event carries. It differs from the -1 that
    // intForKey() gives below for a missing key.
    Kessel::GameSettings::currentLevelPackIndex = 2;
    // A null analytics name marks the case in which nothing is checked for, as the show never ran.
    // Two taps are needed to skip: one for the hint, one for the skip itself.
    struct Case {
        char const* what;
        std::string script;
        int taps;
        char const* analytics;
    } const cases[] = {
        {"watched", script("short.ps", "<PuppetShow><Scene><Duration value=\"0.1\"/></Scene></PuppetShow>"), 0,
         "CinematicFinished"},
        {"skipped", Screen_PuppetShow::kIntroScript, 2, "CinematicSkipped"},
        {"missing", "/no/such/show.ps", 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&Results::serve), 0);
        Ostra::PropertyList list = showing(c.script);
        list.setValueForKey("NextScreen", Ostra::Property(6));
        list.setValueForKey("IsQuorrel", Ostra::Property(1));
        push(list);
        for (int i = 0; i < c.taps; ++i) {
            ASSERT_NE(show(), nullptr);
            show()->handleEvent(Screen_PuppetShow::kCanvas, tap(), nullptr);
        }
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        // The popup lies over its next screen, so both are on the stack: 6 at the bottom and the
        // popup at index 1.
        ASSERT_EQ(2, Ostra::ScreenManager::getScreenCount());
        EXPECT_EQ(6u, Ostra::ScreenManager::getScreenAt(0)->mName);
        auto* results = dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenAt(1));
        ASSERT_NE(nullptr, results);
        EXPECT_EQ(unsigned(Kessel::SCREEN_POPUP), results->mName);
        EXPECT_TRUE(results->mList.keyExists("IsQuorrel"));
        // The count of 1 holds across the passes because each case looks for a different key. The
        // loop then finds the event again to check its contents, which analytics() does not look
        // at.
        if (c.analytics) {
            ASSERT_EQ(1, analytics(c.analytics));
            for (size_t i = 0; i < heard.ids.size(); ++i) {
                if (heard.ids[i] == 11 && heard.lists[i].keyExists(c.analytics)) {
                    EXPECT_EQ("MiscEvent", heard.lists[i].stringForKey("Event"));
                    EXPECT_EQ(2, heard.lists[i].intForKey(c.analytics, -1));
                }
            }
        }
    }
}

// "TitleDuration" sets how long the title shows, its fade-out its last half second.
TEST_F(KesselCutsceneTest, TitleDurationShortensTheTitle)
{
    Ostra::PropertyList list = showing(Screen_PuppetShow::kIntroScript);
    list.setValueForKey("TitleText", Ostra::Property("Soon"));
    // With 1 s in all, the fade-in fills the first half second and the fade-out the second, with
    // no steady stretch between them.
    list.setValueForKey("TitleDuration", Ostra::Property(1.0f));
    push(list);
    ASSERT_NE(show(), nullptr);
    auto* title = dynamic_cast<Ostra::Widget_Label*>(show()->mWidgetManager->getWidget(Screen_PuppetShow::kTitle));
    ASSERT_NE(title, nullptr);
    while (show()->mShow.mTime < 0.75f) {
        frame(1.0f / 64.0f);
    }
    // At 0.75 s a quarter of a second is left, so the alpha is about 255 * 2 * 0.25 = 127. With
    // the default of three seconds the title would be fully opaque at this time.
    EXPECT_NEAR(title->getTextColor().A, 255 * 2 * (1.0f - show()->mShow.mTime), 12.0f);
    EXPECT_TRUE(title->isVisible());
    while (show()->mShow.mTime < 1.0f) {
        frame(1.0f / 64.0f);
    }
    // As with the default duration, hiding the label may take one frame beyond the end of its
    // time.
    frame(1.0f / 64.0f);
    EXPECT_FALSE(title->isVisible());
}

}  // namespace
