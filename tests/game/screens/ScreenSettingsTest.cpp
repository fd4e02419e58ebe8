// Navigation: what each go* operation queues, how it commits (at once, fade,
// iris, slide), what the screens it pushes receive, and the two ways into a
// level from the progress store (goPlayLevel, goPlayPack) over a seeded save
// database. Screens are stand-ins made by a test loader; transitions are
// recorders that cover on their second update.
#include "game/screens/ScreenSettings.h"

#include "../progress/SaveDatabaseFixture.h"
#include "TestSupport.h"
#include "game/progress/GameSettings.h"
#include "game/screens/MenuBackdrop.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::ScreenSettings;

// The arguments of one animate() call, held by value so that they can be read after the call.
struct Animation {
    Vector2 direction;
    float duration;
    bool easeOutOnly;
};

// One setup() call. The properties are held by value because the tests read them after the
// transition has finished.
struct TransitionRecord {
    unsigned id;
    float duration;
    PropertyList properties;
};

// What the stand-in screens and transitions saw.
struct Recorder {
    std::vector<std::pair<unsigned, PropertyList>> pushed;  // in push order, with the list each got
    std::vector<Animation> animations;                      // of the menu backdrop
    std::vector<TransitionRecord> transitions;              // set up, in order

    std::vector<unsigned> transitionIds() const
    {
        std::vector<unsigned> ids;
        for (TransitionRecord const& t : transitions) {
            ids.push_back(t.id);
        }
        return ids;
    }
    std::vector<unsigned> pushedNames() const
    {
        std::vector<unsigned> names;
        for (auto const& p : pushed) {
            names.push_back(p.first);
        }
        return names;
    }
    // The list the last screen pushed under `name` got.
    PropertyList const& listOf(unsigned name) const
    {
        // Searching from the back finds the latest push when a name was pushed more than once. The
        // reference returned points into `pushed`, so it is good only until the next push or
        // clear().
        for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) {
            if (it->first == name) {
                return it->second;
            }
        }
        // Static, so that the reference stays valid after the failure is reported and the test
        // goes on with an empty list.
        static PropertyList const none;
        ADD_FAILURE() << "no push of " << name;
        return none;
    }
    // The Recorder object stays where it is and just its contents are replaced, so the references
    // held by live screens and transitions remain valid.
    void clear() { *this = Recorder(); }
};

// A screen that does nothing but report the property list it is given. It holds the recorder by
// reference, so it must be gone before the rig that owns the recorder.
class StubScreen : public GameScreen {
public:
    StubScreen(unsigned name, Recorder& recorder) : GameScreen(name), mRecorder(recorder) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
    void loadPropertyList(PropertyList const& properties) override
    {
        // One entry per list handed over. A screen that was already on the stack and is merely
        // uncovered adds none, which is how the tests tell a revealed screen from a rebuilt one.
        mRecorder.pushed.push_back({mName, properties});
    }

protected:
    Recorder& mRecorder;
};

// A screen that is also a MenuBackdrop. makeScreen builds it for ST_MENU_BACKGROUND alone; the
// settings backdrop 526 is a plain StubScreen, so the cases that start from 526 expect no
// animation.
class StubBackdrop : public StubScreen, public Tarrow::MenuBackdrop {
public:
    using StubScreen::StubScreen;
    void animate(Vector2 const& direction, float duration, bool easeOutOnly) override
    {
        mRecorder.animations.push_back({direction, duration, easeOutOnly});
    }
};

class RecordingTransition : public Transition {
public:
    RecordingTransition(unsigned id, Recorder& recorder) : mId(id), mRecorder(recorder) {}
    void setup(float duration, PropertyList const& properties) override
    {
        mRecorder.transitions.push_back({mId, duration, properties});
    }
    // Covering, covered, uncovering, done.
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    unsigned mId;
    // Counts the updates so far: they return 1, 2, 3 and then 4 for good, so the screen counts as
    // covered on the second update and the transition as done on the fourth.
    unsigned mStep = 0;
    Recorder& mRecorder;
};

// The screen loader, transition factory and stack helpers both fixtures use.
class NavigationRig {
public:
    // The rig is no test fixture itself, so a fixture that mixes it in has to call setUp and
    // tearDown from its own SetUp and TearDown.
    void setUp()
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        ScreenManager::resetForTests();
        // Must follow the reset, which makes the manager forget its loaders.
        ScreenManager::addScreenLoader(makeCallback(this, &NavigationRig::makeScreen), 10);
        // Saved before the test factory is inserted, so that tearDown can restore the list without
        // it. The insertion is at the front, ahead of factories registered earlier.
        mSavedFactories = TransitionLoader::mTransitionFunctions;
        TransitionLoader::mTransitionFunctions.insert(TransitionLoader::mTransitionFunctions.begin(),
                                                      makeCallback(this, &NavigationRig::makeTransition));
    }

    void tearDown()
    {
        // The screens hold references to `rec` and the loader callback is bound to this rig, so
        // both have to leave the static manager before the rig is destroyed.
        ScreenManager::resetForTests();
        TransitionLoader::mTransitionFunctions = mSavedFactories;
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    void makeScreen(void* data)
    {
        // Answers for whatever number is asked, so no push in these tests fails for want of a
        // screen. The new object is handed over as a raw pointer and the rig keeps no hold on it.
        auto* request = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
        request->screen = request->screenName == Tarrow::ST_MENU_BACKGROUND
                              ? static_cast<GameScreen*>(new StubBackdrop(request->screenName, rec))
                              : new StubScreen(request->screenName, rec);
    }

    void makeTransition(void* data)
    {
        auto* request = static_cast<TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new RecordingTransition(request->transitionID, rec);
    }

    // Builds a stack at once, then forgets what that recorded.
    void stack(std::vector<unsigned> const& names)
    {
        // The pushes go on top of what the stack already holds; a test that wants a fresh stack
        // has to pop the old screens first. An empty list pushes nothing and just applies what is
        // queued and clears the record.
        for (unsigned name : names) {
            ScreenManager::pushScreen(name);
        }
        ScreenManager::commitScreenChanges();
        ScreenManager::update(0.0f);
        rec.clear();
    }

    // Runs frames until every transition has finished and the queue is applied.
    static void settle()
    {
        // A recorder is done on its fourth update, so ten frames are enough even for two
        // transitions run one after the other, which would take eight.
        for (int frame = 0; frame < 10; ++frame) {
            ScreenManager::update(1.0f / 60.0f);
        }
    }

    static std::vector<unsigned> names()
    {
        std::vector<unsigned> out;
        // Bottom screen first: index 0 is the backdrop in a stack such as {519, 517}.
        for (int i = 0; i < ScreenManager::getScreenCount(); ++i) {
            out.push_back(ScreenManager::getScreenAt(i)->mName);
        }
        return out;
    }

    Recorder rec;

private:
    int mSeverity = 0;
    Vector2 mSavedSize;
    std::vector<SharedPtr<Callback>> mSavedFactories;
};

class ScreenSettingsTest : public testing::Test, public NavigationRig {
protected:
    void SetUp() override
    {
        setUp();
        Tarrow::GameSettings::resetForTests();
        FileManager::resetForTests();
        // Mounts the temporary directory as a base path, so that a file written through mDir is
        // found under its game path, such as /Tarrow/Payoffs/payoff_2.puppetshow.
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    }
    void TearDown() override
    {
        FileManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
        tearDown();
    }

    OstraTest::TempDir mDir;
};

typedef std::vector<unsigned> Names;

// The properties expected on a full transition, whatever its kind. The context names the table row
// in a failure message.
void expectFullDefaults(PropertyList const& list, char const* context)
{
    // The default of -1 differs from the expected 0, so a missing key fails too. The same trick is
    // used for the other keys that should be 0.
    EXPECT_EQ(list.intForKey(Transition::tk_pauseLength, -1), 0) << context;
    EXPECT_EQ(list.stringForKey(Transition::tk_fontName), "outlined") << context;
    // The caption's wording is left open and just its presence is required. A failed ASSERT leaves
    // this helper, not the test that called it.
    ASSERT_TRUE(list.keyExists(Transition::tk_fontText)) << context;
    EXPECT_EQ(list[Transition::tk_fontColor].asColor(), Color(84, 129, 128, 255)) << context;
    EXPECT_EQ(list[Transition::tk_fontPos].asVector2(), Vector2(0.5f, 0.8f)) << context;
    // 0.5 belongs to the 320 wide screen the rig sets up; the caption scale grows with the width.
    EXPECT_FLOAT_EQ(list.floatForKey(Transition::tk_fontScale), 0.5f) << context;
}

TEST_F(ScreenSettingsTest, MainMenu)
{
    struct Case {
        char const* name;
        Names before;
        bool firstLoad;
        // Transition ids in the order they were set up: 1 is the fade, 4 the iris and 5 the slide.
        std::vector<unsigned> transitions;
        int playIntro;       // -1: key absent
        int animations;      // of the menu backdrop
    };
    // Whatever the starting stack, it ends as the main menu 518 alone. The backdrop 519 is
    // animated when leaving the menus, while coming from the settings is told by a PlayIntro of 0.
    const Case cases[] = {
        {"first load commits at once", {}, true, {}, -1, 0},
        {"from the menus slides", {519, 531}, false, {1, 5}, -1, 1},
        {"from the settings slides, no intro", {526, 525}, false, {1, 5}, 0, 0},
        {"from a level fades", {513}, false, {1}, -1, 0},
    };
    for (Case const& c : cases) {
        stack(c.before);
        ScreenSettings::goMainMenu(c.firstLoad);
        settle();
        EXPECT_EQ(names(), Names{518}) << c.name;
        EXPECT_EQ(rec.transitionIds(), c.transitions) << c.name;
        PropertyList const& menu = rec.listOf(518);
        EXPECT_EQ(menu.intForKey("FirstLoad", 0), c.firstLoad ? 1 : 0) << c.name;
        EXPECT_EQ(menu.intForKey("PlayIntro", -1), c.playIntro) << c.name;
        ASSERT_EQ(int(rec.animations.size()), c.animations) << c.name;
        if (c.animations) {
            EXPECT_EQ(rec.animations[0].direction, Vector2(0, -1));
            EXPECT_FLOAT_EQ(rec.animations[0].duration, 1.0f);
            EXPECT_FALSE(rec.animations[0].easeOutOnly);
        }
        // With a slide the fade comes first in the record and lasts 1 s; alone it lasts 0.5 s.
        if (c.transitions.size() == 2) {
            EXPECT_FLOAT_EQ(rec.transitions[0].duration, 1.0f) << c.name;
            EXPECT_EQ(rec.transitions[0].properties.intForKey(Transition::tk_widgetSlideOut, -1), 0) << c.name;
            EXPECT_EQ(rec.transitions[0].properties.intForKey(Transition::tk_numScreensInStack, -1), 1) << c.name;
            expectFullDefaults(rec.transitions[0].properties, c.name);
        } else if (c.transitions.size() == 1) {
            EXPECT_FLOAT_EQ(rec.transitions[0].duration, 0.5f) << c.name;
            expectFullDefaults(rec.transitions[0].properties, c.name);
        }
        // Popping is queued like a push, so it needs the commit and the update to take effect
        // before the next row builds its stack. The record is cleared last, to drop what the
        // cleanup may have added.
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        ScreenManager::update(0.0f);
        rec.clear();
    }
}

TEST_F(ScreenSettingsTest, MenuScreenOverARaisedBackdropSlidesOnlyTheWidgets)
{
    stack({519, 531});
    // Kept to show by its address that the same backdrop object stays at the bottom throughout.
    GameScreen* backdrop = ScreenManager::getScreenAt(0);
    ScreenSettings::goLevelSelect(true);

    // Nothing changes until the transition has covered the screen.
    ScreenManager::update(1.0f / 60.0f);
    EXPECT_EQ(names(), (Names{519, 531}));
    settle();
    EXPECT_EQ(names(), (Names{519, 517}));
    EXPECT_EQ(ScreenManager::getScreenAt(0), backdrop);
    EXPECT_EQ(rec.pushedNames(), Names{517});

    ASSERT_EQ(rec.transitionIds(), Names{5});
    PropertyList const& slide = rec.transitions[0].properties;
    EXPECT_FLOAT_EQ(rec.transitions[0].duration, 1.0f);
    // The widgets and the backdrop move in opposite directions: (0, -1) for the slide against (0,
    // 1) for the backdrop. Passing false to the go operation, as below, flips both signs.
    EXPECT_EQ(slide[Transition::tk_slideDirection].asVector2(), Vector2(0, -1));
    EXPECT_FALSE(slide.keyExists(Transition::tk_widgetSlideIn));
    expectFullDefaults(slide, "slide");
    ASSERT_EQ(rec.animations.size(), 1u);
    EXPECT_EQ(rec.animations[0].direction, Vector2(0, 1));
    EXPECT_FLOAT_EQ(rec.animations[0].duration, 1.0f);

    // Going back reverses both.
    rec.clear();
    ScreenSettings::goChapterSelect(false, PropertyList());
    settle();
    EXPECT_EQ(names(), (Names{519, 531}));
    EXPECT_EQ(rec.transitions.at(0).properties[Transition::tk_slideDirection].asVector2(), Vector2(0, 1));
    EXPECT_EQ(rec.animations.at(0).direction, Vector2(0, -1));
}

TEST_F(ScreenSettingsTest, MenuScreenWithoutABackdropPushesOneThatStaysStill)
{
    stack({518});
    ScreenSettings::goLevelSelect(true);
    settle();
    EXPECT_EQ(names(), (Names{519, 517}));
    EXPECT_EQ(rec.pushedNames(), (Names{519, 517}));
    // A backdrop that is pushed together with the menu screen gets its movement as properties,
    // since there is no backdrop on the old stack on which animate() could be called. Its duration
    // is 0.5 s, against 1 s for one that was already there.
    PropertyList const& backdrop = rec.listOf(519);
    EXPECT_EQ(backdrop[std::string("AnimateDirection")].asVector2(), Vector2(0, 1));
    EXPECT_FLOAT_EQ(backdrop.floatForKey("AnimateDuration"), 0.5f);

    ASSERT_EQ(rec.transitionIds(), (Names{1, 5}));
    // The key is present and 0 here because the backdrop is new; over a backdrop that stays, the
    // slide carries no such key.
    EXPECT_EQ(rec.transitions[0].properties.intForKey(Transition::tk_widgetSlideIn, -1), 0);
    EXPECT_TRUE(rec.animations.empty());  // the old stack had no backdrop to move
}

TEST_F(ScreenSettingsTest, MenuScreenAlreadyOnTheStackIsBuiltAgainBehindAFade)
{
    stack({519, 517});
    ScreenSettings::goLevelSelect(true);
    settle();
    EXPECT_EQ(names(), (Names{519, 517}));
    // A new screen was made (the old one's address may be reused, so the
    // pushes tell it, not the pointer).
    EXPECT_EQ(rec.pushedNames(), Names{517});
    // Rebuilding the screen that is already on top uses the short fade alone, with no slide and no
    // new backdrop.
    ASSERT_EQ(rec.transitionIds(), Names{1});
    EXPECT_FLOAT_EQ(rec.transitions[0].duration, 0.5f);
    expectFullDefaults(rec.transitions[0].properties, "fade");
}

TEST_F(ScreenSettingsTest, GameScreenIsRevealedOrPushedWithTheRightCover)
{
    PropertyList level;
    level.setValueForKey("Level", Property("/Tarrow/Levels/x.png"));
    struct Case {
        char const* name;
        Names before;
        Names transitions;
        // True where 513 already lies under the popup or overlay: that one is uncovered, and the
        // level list passed to goGame is not delivered to it. Otherwise a new 513 is pushed with
        // the list.
        bool revealed;
        size_t animations;  // of the menu backdrop
    };
    const Case cases[] = {
        {"from the menus", {519, 517}, {1, 5}, false, 1},
        {"from the settings", {526, 525}, {1, 5}, false, 0},
        {"from the results popup", {513, 522}, {4}, true, 0},
        {"from the pause overlay", {513, 520}, {1}, true, 0},
        {"from nothing", {}, {1}, false, 0},
    };
    for (Case const& c : cases) {
        stack(c.before);
        // Compared below just for the revealed rows; in the others there is no game screen on the
        // stack yet.
        GameScreen* old = ScreenManager::getScreenWithName(513);
        ScreenSettings::goGame(level);
        settle();
        EXPECT_EQ(names(), Names{513}) << c.name;
        ASSERT_EQ(rec.transitionIds(), c.transitions) << c.name;
        if (c.revealed) {
            EXPECT_EQ(ScreenManager::getScreenAt(0), old) << c.name;
            EXPECT_TRUE(rec.pushed.empty()) << c.name;
        } else {
            EXPECT_EQ(rec.listOf(513).stringForKey("Level"), "/Tarrow/Levels/x.png") << c.name;
        }
        PropertyList const& first = rec.transitions.at(0).properties;
        if (c.transitions.size() == 2) {
            // The first record of a pair is the fade's, and it carries the slide direction as
            // well.
            EXPECT_EQ(first[Transition::tk_slideDirection].asVector2(), Vector2(0, -1)) << c.name;
            EXPECT_EQ(first.intForKey(Transition::tk_widgetSlideOut, -1), 0) << c.name;
            EXPECT_FLOAT_EQ(rec.transitions[0].duration, 1.0f) << c.name;
            ASSERT_EQ(rec.animations.size(), c.animations) << c.name;
            if (c.animations) {
                EXPECT_EQ(rec.animations[0].direction, Vector2(0, 1)) << c.name;
                EXPECT_FLOAT_EQ(rec.animations[0].duration, 1.0f) << c.name;
            }
        } else if (c.transitions[0] == 4) {
            // Coming from the results popup the game is uncovered by the iris, which needs the
            // name of its texture; from the pause overlay a plain fade does.
            EXPECT_EQ(first.stringForKey(Transition::tk_irisTextureName), "/Tarrow/Textures/ui_iris.png");
            expectFullDefaults(first, c.name);
        }
        stack({});
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        ScreenManager::update(0.0f);
        rec.clear();
    }
}

TEST_F(ScreenSettingsTest, OverlaysArePushedAtOnceAndTheResultsBehindAnIris)
{
    struct Case {
        char const* name;
        // A lambda that captures nothing converts to a plain function pointer, so operations with
        // different parameters fit in one table.
        void (*go)();
        unsigned pushed;
        Names transitions;
    };
    const Case cases[] = {
        {"pause overlay", [] { ScreenSettings::goGameMenu(PropertyList()); }, 520, {}},
        {"dialogue", [] { ScreenSettings::goDialogue(PropertyList()); }, 506, {}},
        {"demo offer", [] { ScreenSettings::goDemoOffer(PropertyList()); }, 532, {}},
        {"debug menu", [] { ScreenSettings::goDebugMenu(true); }, 505, {}},
        {"frame-rate test", [] { ScreenSettings::goPerformanceTest(); }, 521, {}},
        {"results", [] { ScreenSettings::goLevelResults(PropertyList()); }, 522, {4}},
    };
    for (Case const& c : cases) {
        stack({});
        // Just queued at this point; the commit inside the next stack() applies the pop together
        // with the push of 513.
        ScreenManager::popAllScreens();
        stack({513});
        c.go();
        if (c.transitions.empty()) {
            ScreenManager::update(0.0f);  // one update applies an at-once change
        } else {
            settle();
        }
        EXPECT_EQ(names(), (Names{513, c.pushed})) << c.name;
        EXPECT_EQ(rec.transitionIds(), c.transitions) << c.name;
    }
    // Reads what the last row of the table left in the record, so the results row has to stay
    // last.
    EXPECT_EQ(rec.listOf(522).size(), 0u);
    stack({});
    ScreenManager::popAllScreens();
    stack({513});
    ScreenSettings::goDebugMenu(false);
    ScreenManager::update(0.0f);
    EXPECT_EQ(rec.listOf(505).intForKey("ShowVersion", -1), 0);
}

// The page 524 goes on top of the stack at once, with no transition and nothing removed beneath
// it. Its property list carries the destination, the pressed widget and the screen that was on top
// before.
TEST_F(ScreenSettingsTest, TransitionPageIsToldWhereItLeadsAndFromWhere)
{
    stack({519, 531});
    ScreenSettings::goCollectibles(210);
    ScreenManager::update(0.0f);
    EXPECT_EQ(names(), (Names{519, 531, 524}));
    EXPECT_TRUE(rec.transitions.empty());
    // A copy and not a reference: the next go operation records another push, which can move the
    // elements of `pushed`.
    PropertyList page = rec.listOf(524);
    EXPECT_EQ(page.intForKey("NextScreen"), 503);
    EXPECT_EQ(page[std::string("BackgroundColor")].asColor(), Color(0, 95, 99, 255));
    EXPECT_EQ(page.intForKey("WidgetPressed"), 210);
    EXPECT_EQ(page.intForKey("CurrentScreen"), 531);
    EXPECT_FALSE(page.keyExists("BonusLevelType"));
    EXPECT_FALSE(page.keyExists("OrbIcon"));

    ScreenSettings::goAchievements(211);
    ScreenManager::update(0.0f);
    page = rec.listOf(524);
    EXPECT_EQ(page.intForKey("NextScreen"), 500);
    EXPECT_EQ(page.stringForKey("OrbIcon"), "ui_orb_icon_ach.png");
    EXPECT_EQ(page[std::string("BackgroundColor")].asColor(), Color(21, 90, 129, 255));
    EXPECT_EQ(page.intForKey("WidgetPressed"), 211);
    // The first page is still on top when the second call is made, so the page names itself, 524,
    // as the screen it came from.
    EXPECT_EQ(page.intForKey("CurrentScreen"), 524);
}

TEST_F(ScreenSettingsTest, SettingsScreensSlideOverTheSettingsBackdrop)
{
    stack({519, 518});
    PropertyList tab;
    tab.setValueForKey("Tab", Property(2));
    ScreenSettings::goSettings(true, tab);
    settle();
    EXPECT_EQ(names(), (Names{526, 525}));
    // The caller's list goes to the settings screen; the backdrop pushed beneath it gets an empty
    // one.
    EXPECT_EQ(rec.listOf(526).size(), 0u);
    EXPECT_EQ(rec.listOf(525).intForKey("Tab"), 2);
    ASSERT_EQ(rec.transitionIds(), (Names{1, 5}));
    EXPECT_EQ(rec.transitions[0].properties.intForKey(Transition::tk_widgetSlideIn, -1), 0);
    EXPECT_EQ(rec.transitions[0].properties[Transition::tk_slideDirection].asVector2(), Vector2(0, -1));

    struct Case {
        void (*go)(bool);
        unsigned pushed;
    };
    // Each round starts from the stack the one before left, so the screen over 526 changes from
    // 525 to 527, 528 and then 504. The backdrop is in place by now, which leaves the slide alone,
    // and false turns its direction to (0, 1).
    for (Case c : {Case{ScreenSettings::goSettingsProfile, 527}, Case{ScreenSettings::goSettingsReset, 528},
                   Case{ScreenSettings::goCredits, 504}}) {
        rec.clear();
        c.go(false);
        settle();
        EXPECT_EQ(names(), (Names{526, c.pushed}));
        ASSERT_EQ(rec.transitionIds(), Names{5}) << c.pushed;
        EXPECT_EQ(rec.transitions[0].properties[Transition::tk_slideDirection].asVector2(), Vector2(0, 1));
        EXPECT_FALSE(rec.transitions[0].properties.keyExists(Transition::tk_widgetSlideIn));
    }
}

TEST_F(ScreenSettingsTest, PayoffPlaysWhenItsCutsceneExistsElseDolliesToTheNextPack)
{
    // The file has to be there before goPayoff is called, since its presence decides between the
    // cutscene and the world select.
    mDir.write("/Tarrow/Payoffs/payoff_2.puppetshow", "<PuppetShow/>");
    stack({513});
    ScreenSettings::goPayoff(2);
    settle();
    EXPECT_EQ(names(), Names{523});
    EXPECT_EQ(rec.listOf(523).stringForKey("PuppetShowFile"), "/Tarrow/Payoffs/payoff_2.puppetshow");
    EXPECT_EQ(rec.transitionIds(), Names{4});

    rec.clear();
    stack({});
    ScreenManager::popAllScreens();
    stack({513});
    ScreenSettings::goPayoff(1);
    settle();
    EXPECT_EQ(names(), (Names{519, 531}));
    // No payoff_1 file was written, so pack 1 leads to the world select with the index of the pack
    // after it, 1 + 1 = 2.
    EXPECT_EQ(rec.listOf(531).intForKey("DollyToPackIndex", -1), 2);
}

TEST_F(ScreenSettingsTest, ChapterSelectAfterAStoryDolliesToTheNextPack)
{
    // The target is taken from the current pack, 3 + 1 = 4, when the story screen 523 is on the
    // stack. The fixture resets the settings afterwards.
    Tarrow::GameSettings::currentLevelPackIndex = 3;
    stack({519, 523});
    ScreenSettings::goChapterSelect(true, PropertyList());
    settle();
    EXPECT_EQ(names(), (Names{519, 531}));
    EXPECT_EQ(rec.listOf(531).intForKey("DollyToPackIndex", -1), 4);

    rec.clear();
    // The stack now is {519, 531}, with no story screen, so the dolly key has to be absent
    // although the pack index is still 3.
    stack({});
    ScreenSettings::goChapterSelect(true, PropertyList());
    settle();
    EXPECT_FALSE(rec.listOf(531).keyExists("DollyToPackIndex"));
}

TEST_F(ScreenSettingsTest, RefreshStackRebuildsTheScreensBelowTheTop)
{
    PropertyList reload;
    reload.setValueForKey("ReloadFonts", Property(1));
    struct Case {
        // How many screens at the top are left out of the rebuild. They are gone afterwards: of
        // {519, 531, 506} a count of 1 leaves the first two, and 3 or 5 leaves none.
        int keepTop;
        bool fullFade;
        Names after;
    };
    // A negative count keeps nothing on top: every screen is rebuilt.
    for (Case c : {Case{1, true, {519, 531}}, Case{3, false, {}}, Case{5, true, {}}, Case{-1, true, {519, 531, 506}},
                   Case{0, false, {519, 531, 506}}}) {
        stack({});
        ScreenManager::popAllScreens();
        stack({519, 531, 506});
        GameScreen* bottom = ScreenManager::getScreenAt(0);
        ScreenSettings::refreshStack(reload, c.keepTop, c.fullFade);
        settle();
        EXPECT_EQ(names(), c.after) << c.keepTop;
        EXPECT_EQ(rec.pushedNames(), c.after) << c.keepTop;
        for (auto const& push : rec.pushed) {
            // Every rebuilt screen gets the caller's list, not just the topmost.
            EXPECT_EQ(push.second.intForKey("ReloadFonts"), 1);
        }
        if (!c.after.empty()) {
            EXPECT_NE(ScreenManager::getScreenAt(0), bottom);
        }
        ASSERT_EQ(rec.transitionIds(), Names{1});
        // The fade runs in both cases; fullFade decides whether it carries the caption properties,
        // judged here by the font name.
        EXPECT_EQ(rec.transitions[0].properties.keyExists(Transition::tk_fontName), c.fullFade) << c.keepTop;
    }
}

TEST_F(ScreenSettingsTest, EditorLevelListReplacesTheStack)
{
    // With 509 already at the bottom the change is applied by one update and without a transition.
    // From the main menu, in the second half, it is hidden by a fade.
    stack({509, 508});
    ScreenSettings::goEditorLevelSelect(PropertyList());
    ScreenManager::update(0.0f);
    EXPECT_EQ(names(), Names{509});
    EXPECT_TRUE(rec.transitions.empty());

    stack({});
    ScreenManager::popAllScreens();
    stack({518});
    ScreenSettings::goEditorLevelSelect(PropertyList());
    settle();
    EXPECT_EQ(names(), Names{509});
    EXPECT_EQ(rec.transitionIds(), Names{1});
}

TEST_F(ScreenSettingsTest, LoadingCaptionGrowsWithTheScreen)
{
    // The scale rises in a straight line from 0.5 at a width of 320 to 1.0 at 768 and is held at
    // those values outside. 544 lies halfway, (544 - 320) / 448 = 0.5, and gives 0.75.
    const std::pair<float, float> cases[] = {{200, 0.5f}, {320, 0.5f}, {544, 0.75f}, {768, 1.0f}, {1024, 1.0f}};
    for (auto const& c : cases) {
        ScreenCoord::sScreenSize = Vector2(c.first, 480);
        EXPECT_NEAR(ScreenSettings::_loadingTextScale(), c.second, 1e-5) << c.first;
    }
}

// --- into a level, over the seeded save database -----------------------------

class ScreenSettingsPlayTest : public ProgressTest::SaveDatabaseTest, public NavigationRig {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        setUp();
        openSeededDatabase();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the stub screens and transitions go before the save database is
        // taken down.
        tearDown();
        SaveDatabaseTest::TearDown();
    }

    // The "game_start" announcements sent.
    std::vector<PropertyList> starts() const
    {
        std::vector<PropertyList> out;
        for (size_t i = 0; i < mMessages.ids.size(); ++i) {
            // ids and properties run in parallel, one entry per message, so the same index serves
            // both. The id and the action must both match.
            if (mMessages.ids[i] == 13 && mMessages.properties[i].stringForKey("action") == "game_start") {
                out.push_back(mMessages.properties[i]);
            }
        }
        return out;
    }

    ProgressTest::MessageLog mMessages;
};

TEST_F(ScreenSettingsPlayTest, AnOpenLevelStartsTheGameScreenOnIt)
{
    namespace GS = Tarrow::GameSettings;
    stack({519, 517});
    GS::goPlayLevel("/Tarrow/Levels/springs_02", false);
    settle();
    // Locked: back to the world select, nothing announced.
    EXPECT_EQ(names(), (Names{519, 531}));
    EXPECT_TRUE(starts().empty());

    rec.clear();
    // An unlocked level needs no forcing. The path is given without an extension, and the game
    // screen receives it with .png added.
    GS::goPlayLevel("/Tarrow/Levels/springs_01", false, -1);
    settle();
    EXPECT_EQ(names(), Names{513});
    EXPECT_EQ(rec.transitionIds(), (Names{1, 5}));
    PropertyList const& game = rec.listOf(513);
    EXPECT_EQ(game.stringForKey("Level"), "/Tarrow/Levels/springs_01.png");
    EXPECT_EQ(game[std::string("CameraSize")].asVector2(), Vector2(64, 96));
    EXPECT_EQ(game[std::string("CameraPos")].asVector2(), Vector2(0, 0));
    EXPECT_EQ(GS::currentLevelName, "First Drops");
    EXPECT_EQ(GS::currentLevelPackName, "LP_ONE");
    // rec.clear() does not touch the message log, so this count covers the whole test: the locked
    // attempt sent nothing and the open one sent a single announcement.
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0].stringForKey("type"), "LP_ONE");
    // The announced level number counts from one, unlike currentLevelIndex, which is 2 for
    // springs_03 in the next test.
    EXPECT_EQ(starts()[0].intForKey("level"), 1);
}

TEST_F(ScreenSettingsPlayTest, TheNextLevelReplacesTheGameScreenUnderTheResults)
{
    namespace GS = Tarrow::GameSettings;
    stack({513, 522});
    GameScreen* old = ScreenManager::getScreenAt(0);
    GS::goPlayLevel("/Tarrow/Levels/springs_03", true);  // locked, but forced
    ScreenManager::update(1.0f / 60.0f);
    EXPECT_EQ(names(), (Names{513, 522}));  // nothing before the cover
    settle();
    EXPECT_EQ(names(), Names{513});
    // goGame over the same stack uncovers the old game screen; starting another level has to
    // replace it, so that the new level's list is delivered. Both use the iris.
    EXPECT_NE(ScreenManager::getScreenAt(0), old);
    EXPECT_EQ(rec.transitionIds(), Names{4});
    EXPECT_EQ(rec.listOf(513).stringForKey("Level"), "/Tarrow/Levels/springs_03.png");
    EXPECT_EQ(GS::currentLevelIndex, 2);
}

TEST_F(ScreenSettingsPlayTest, APackStartsItsFirstLevelOrOpensTheLevelSelect)
{
    namespace GS = Tarrow::GameSettings;
    // Starts as the opposite of the expected answer, so that an out parameter left unwritten is
    // noticed. The second half starts it as false for the same reason.
    bool openedLevelSelect = true;
    stack({519, 531});
    GS::goPlayPack("LP_CAVERNS", 1, openedLevelSelect);
    settle();
    EXPECT_FALSE(openedLevelSelect);
    EXPECT_EQ(names(), Names{513});
    EXPECT_EQ(rec.listOf(513).stringForKey("Level"), "/Tarrow/Levels/caverns_01.png");
    EXPECT_EQ(GS::currentLevelPackIndex, 1);
    EXPECT_EQ(GS::currentLevelName, "Dripstone");

    struct Case {
        char const* pack;
        int index;
    };
    // An index of -1 and the pack LP_NOTHING start no level and end on the level select. The
    // pack's name and index are stored all the same.
    for (Case c : {Case{"LP_CAVERNS", -1}, Case{"LP_NOTHING", 0}}) {
        rec.clear();
        stack({});
        ScreenManager::popAllScreens();
        stack({519, 531});
        openedLevelSelect = false;
        GS::goPlayPack(c.pack, c.index, openedLevelSelect);
        settle();
        EXPECT_TRUE(openedLevelSelect) << c.pack;
        EXPECT_EQ(names(), (Names{519, 517})) << c.pack;
        EXPECT_EQ(GS::currentLevelPackName, c.pack);
        EXPECT_EQ(GS::currentLevelPackIndex, c.index);
    }
}

TEST_F(ScreenSettingsPlayTest, TheCollectiblesOfABonusLevelOpenOnItsType)
{
    namespace GS = Tarrow::GameSettings;
    // Two pictures for the bonus level (the last one's type counts), and a
    // bonus level whose file name carries a quote.
    exec("INSERT INTO CollectibleInfo (ID, Type, BaseName, LevelFile) VALUES "
         "(10, 2, 'drop', '/Tarrow/Levels/bonus_01'), (11, 1, 'ripple', '/Tarrow/Levels/bonus_01'), "
         "(12, 3, 'clock', '/Tarrow/Levels/o''clock')");
    // A doubled quote is how SQL writes one quote inside a string, so the stored file name is
    // o'clock. The row expecting type 3 shows that the lookup copes with it.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, IsBonus) VALUES "
         "(20, 'Quarter Past', '/Tarrow/Levels/o''clock', 'LP_BONUS', 1)");
    struct Case {
        char const* level;
        bool withType;
        int expected;  // -1: key absent
    };
    // Side Channel has two pictures, ID 10 of type 2 and ID 11 of type 1, and the later one gives
    // 1. A level that is no bonus level yields 0, while a false flag leaves the key out
    // altogether.
    const Case cases[] = {
        {"Side Channel", true, 1},
        {"Quarter Past", true, 3},
        {"First Drops", true, 0},  // not a bonus level
        {"Side Channel", false, -1},
    };
    for (Case const& c : cases) {
        // The level is looked up by this name, so it must be set before the call.
        GS::currentLevelName = c.level;
        stack({513, 522});
        ScreenSettings::goCollectiblesWithType(7, c.withType);
        ScreenManager::update(0.0f);
        PropertyList const& page = rec.listOf(524);
        EXPECT_EQ(page.intForKey("BonusLevelType", -1), c.expected) << c.level;
        EXPECT_EQ(page.intForKey("CurrentScreen"), 522);
        // Queued here and applied by the stack() call of the next round, which also clears the
        // record.
        ScreenManager::popAllScreens();
    }
}

}  // namespace
