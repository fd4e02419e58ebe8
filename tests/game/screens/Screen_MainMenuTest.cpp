// The title screen over the real content tree: the first-load queue frame by
// frame, the slide-in, later entries, the preferred language, the buttons and
// their messages, the exit after play, the hero's finished jump, the leaves,
// the goblin's moves, the banner, the shell's replies and the back key.
#include "game/screens/Screen_MainMenu.h"

#include "MenuScreenFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace Ostra;
using Tarrow::Screen_MainMenu;

class MainMenuTest : public MenuTest::MenuScreenTest {
protected:
    // The menu as the shell opens it: goMainMenu(true), then the first update
    // pushes it (and runs the first step of its queue).
    Screen_MainMenu* openFirstLoad()
    {
        Tarrow::ScreenSettings::goMainMenu(true);
        frame();
        return menu();
    }
    // The first load run to its end (27 updates in all).
    Screen_MainMenu* openLoaded()
    {
        Screen_MainMenu* screen = openFirstLoad();
        for (int i = 0; i < 40 && screen && !screen->mLoadingDone; ++i) {
            frame();
        }
        return screen;
    }
    // Drops the stack and everything a first load brought in, so the next
    // first load starts from nothing again.
    static void startAfresh()
    {
        resetEngine();
        FontManager* fonts = FontManager::getInstancePtr();
        fonts->mFontTexturePath = "/Tarrow/Fonts/";
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
        Tarrow::ScreenLoader::install();
    }
    static Screen_MainMenu* menu()
    {
        return dynamic_cast<Screen_MainMenu*>(ScreenManager::getScreenWithName(Tarrow::ST_MAIN_MENU));
    }
    static Widget* widget(Screen_MainMenu* screen, int id) { return screen->mWidgetManager->getWidget(id); }
    static float bar(Screen_MainMenu* screen)
    {
        return static_cast<Widget_ProgressBar*>(widget(screen, Screen_MainMenu::kProgressBar))->getValue();
    }
};

TEST_F(MainMenuTest, FirstLoadRunsOneStepPerFrameBehindTheBarThenSlidesIn)
{
    Screen_MainMenu* screen = openFirstLoad();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mWidgetsReady);
    EXPECT_TRUE(screen->mFirstLoad);
    EXPECT_EQ(screen->mLoadSteps.size(), 7u);
    EXPECT_EQ(screen->mLoadTotal, 12);
    // Widget 10 is 0.94 of the width; 10 and 20 share their x.
    EXPECT_NEAR(screen->mHiddenOffsetX, -0.2355f * 0.94f * 320.0f, 0.01f);
    EXPECT_FLOAT_EQ(screen->mShownOffsetX, 0.0f);
    Widget* play = widget(screen, Screen_MainMenu::kPlay);
    Vector2 const playHome = screen->mBasePositions[play];
    EXPECT_FLOAT_EQ(play->getLocalPosition().X, playHome.X + screen->mHiddenOffsetX);
    EXPECT_FALSE(widget(screen, Screen_MainMenu::kAnimationTest)->isVisible());
    EXPECT_FALSE(widget(screen, Screen_MainMenu::kAchievementsTest)->isVisible());
    EXPECT_EQ(sent(19), 1);
    EXPECT_EQ(sent(119), 1);

    // The atlas step: 13 calls; the bar is full after the 12th and stays full.
    std::vector<int> stepIndex{screen->mLoadStepIndex};
    std::vector<float> barValues{bar(screen)};
    while (!screen->mLoadingDone && stepIndex.size() < 60) {
        frame();
        stepIndex.push_back(screen->mLoadStepIndex);
        barValues.push_back(bar(screen));
    }
    ASSERT_TRUE(screen->mLoadingDone);
    ASSERT_EQ(stepIndex.size(), 27u);  // 13 + 5 + 9 updates
    auto callsOf = [&](int index) {
        int calls = 0;
        for (size_t i = 0; i < stepIndex.size(); ++i) {
            int const before = i == 0 ? 0 : stepIndex[i - 1];
            calls += before == index ? 1 : 0;
        }
        return calls;
    };
    EXPECT_EQ(callsOf(0), 13);
    for (int step = 1; step <= 5; ++step) {
        EXPECT_EQ(callsOf(step), 1) << "step " << step;
    }
    EXPECT_EQ(callsOf(6), 9);
    EXPECT_NEAR(barValues[10], 11.0f / 12.0f, 1e-5f);
    for (size_t i = 11; i < barValues.size(); ++i) {
        EXPECT_FLOAT_EQ(barValues[i], 1.0f) << "update " << i;
    }
    EXPECT_EQ(Screen_MainMenu::mCurrentAtlas, 13);
    EXPECT_EQ(Screen_MainMenu::mLoadingAlpha, 0);

    // What the queue left behind: the hero, the sound list, the message to the shell.
    EXPECT_NE(screen->mHero, nullptr);
    EXPECT_EQ(CharacterManager::getInstancePtr()->getSkeletonActorWithID(1000), screen->mHero);
    EXPECT_EQ(SoundManager::getInstancePtr()->soundCountForGroup(140), 1);
    // The notice overlay sees every frame and every touch first.
    EXPECT_NE(ScreenManager::mPostUpdateCallback.get(), nullptr);
    EXPECT_NE(ScreenManager::mPostDrawCallback.get(), nullptr);
    EXPECT_NE(ScreenManager::mTouchFirstResponderCallback.get(), nullptr);
    EXPECT_EQ(sent(35), 1);
    EXPECT_EQ(sent(102), 1);
    EXPECT_EQ(sent(33), 1);
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 518);
    EXPECT_EQ(sent(23), 0);

    // The next update sends the two start-up requests once; the buttons slide
    // in over 0.5 s and end where the layout put them.
    frame();
    EXPECT_EQ(sent(23), 1);
    EXPECT_EQ(sent(39), 1);
    EXPECT_GT(play->getLocalPosition().X, playHome.X + screen->mHiddenOffsetX);
    EXPECT_LT(play->getLocalPosition().X, playHome.X);
    frames(40);
    EXPECT_EQ(sent(23), 1);
    EXPECT_FLOAT_EQ(screen->mSlideDuration, 0.0f);
    EXPECT_FLOAT_EQ(play->getLocalPosition().X, playHome.X);
    EXPECT_EQ(sent(35), 1);
}

TEST_F(MainMenuTest, LaterEntriesShowTheMenuAtOnce)
{
    // "ReloadAtlases" and a plain entry alike: nothing to load, the hero and
    // the running menu start inside enter.
    for (char const* key : {"ReloadAtlases", "PlayIntro"}) {
        SCOPED_TRACE(key);
        ScreenManager::popAllScreens();
        PropertyList list;
        list.setValueForKey(key, Property(0));
        ScreenManager::pushScreen(Tarrow::ST_MAIN_MENU, list);
        ScreenManager::commitScreenChanges();
        clearLog();
        frame();
        Screen_MainMenu* screen = menu();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->mLoadingDone);
        EXPECT_FALSE(screen->mFirstLoad);
        EXPECT_NE(screen->mHero, nullptr);
        EXPECT_NE(screen->mLeafEmitter, nullptr);
        EXPECT_EQ(sent(33), 1);
        EXPECT_EQ(sent(35), 0);
        Widget* play = widget(screen, Screen_MainMenu::kPlay);
        EXPECT_EQ(play->getLocalPosition(), screen->mBasePositions[play]);
        EXPECT_FLOAT_EQ(bar(screen), 1.0f);  // as the first load left it, never an empty bar
        EXPECT_EQ(sent(23), 1);  // the first update runs the menu
    }
}

TEST_F(MainMenuTest, PreferredLanguageFromTheSaveDatabase)
{
    struct Case {
        char const* sql;
        Language expected;
        int messages69;
    };
    Case const cases[] = {
        {"UPDATE PlayerData SET EventValue = 1, EventStringValue = 'FRENCH_NTSC' WHERE EventName = "
         "'PreferredLanguage'",
         LANGUAGE_FRENCH_NTSC, 1},
        {"UPDATE PlayerData SET EventValue = 1, EventStringValue = 'ENGLISH_NTSC' WHERE EventName = "
         "'PreferredLanguage'",
         LANGUAGE_ENGLISH_NTSC, 0},
        {"UPDATE PlayerData SET EventValue = -1, EventStringValue = 'FRENCH_NTSC' WHERE EventName = "
         "'PreferredLanguage'",
         LANGUAGE_ENGLISH_NTSC, 0},
        {"DELETE FROM PlayerData WHERE EventName = 'PreferredLanguage'", LANGUAGE_ENGLISH_NTSC, 0},
        // A name the text tables do not know (the seed's row is empty) keeps the language.
        {"UPDATE PlayerData SET EventValue = 0, EventStringValue = '' WHERE EventName = 'PreferredLanguage'",
         LANGUAGE_ENGLISH_NTSC, 0},
        {"UPDATE PlayerData SET EventValue = 1, EventStringValue = 'KLINGON' WHERE EventName = "
         "'PreferredLanguage'",
         LANGUAGE_ENGLISH_NTSC, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sql);
        TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
        exec("INSERT OR IGNORE INTO PlayerData (EventName, EventValue, EventStringValue) VALUES "
             "('PreferredLanguage', -1, '')");
        exec(c.sql);
        ScreenManager::resetForTests();
        Tarrow::ScreenLoader::install();
        clearLog();
        openFirstLoad();
        EXPECT_EQ(TextManager::mCurrentLanguage, c.expected);
        EXPECT_EQ(sent(69), c.messages69);
        EXPECT_EQ(Tarrow::GameSettings::systemLanguage, c.expected);
    }
    TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
}

TEST_F(MainMenuTest, ButtonsSendAnalyticsAndTheirRequests)
{
    struct Case {
        int id;
        char const* name;
        int message;      // the request after the analytics message
        int urlName;      // "URLName" of message 28, else -1
    };
    Case const cases[] = {
        {Screen_MainMenu::kMoreGames, "more_lumora", 10, -1},
        {Screen_MainMenu::kFacebook, "facebook", 28, 0},
        {Screen_MainMenu::kTwitter, "twitter", 28, 1},
        {Screen_MainMenu::kSettings, "settings", 121, -1},
    };
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        Widget::WidgetActionRet ret;
        ret.boolValue = true;
        screen->handleEvent(c.id, ret, widget(screen, c.id));
        ASSERT_GE(mLog->ids.size(), 2u);
        EXPECT_EQ(mLog->ids[0], 13);
        EXPECT_EQ(mLog->properties[0].stringForKey("Event"), "navigation_action");
        EXPECT_EQ(mLog->properties[0].stringForKey("button_pressed"), c.name);
        EXPECT_EQ(mLog->properties[0].stringForKey("from_location"), "screen_main_menu");
        EXPECT_EQ(sent(c.message), 1);
        if (c.urlName >= 0) {
            EXPECT_EQ(lastSent(28).intForKey("URLName"), c.urlName);
        }
    }
    EXPECT_TRUE(screen->mResumeMenuSound);
    // Settings went through navigation: the settings screen is queued.
    std::vector<unsigned> const pushes = queuedPushes();
    EXPECT_NE(std::find(pushes.begin(), pushes.end(), unsigned(Tarrow::ST_SETTINGS)), pushes.end());
}

TEST_F(MainMenuTest, PlayLocksInputAndSendsTheButtonsOff)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);  // the slide-in ends
    Widget* play = widget(screen, Screen_MainMenu::kPlay);
    Widget* settings = widget(screen, Screen_MainMenu::kSettings);
    Widget* hero = widget(screen, Screen_MainMenu::kHeroArea);
    Vector2 const playHome = play->getLocalPosition();
    Vector2 const heroHome = hero->getLocalPosition();
    ASSERT_GT(settings->getLocalPosition().Y, 0.75f * 480.0f);

    // A tap on play, through the widgets.
    clearLog();
    ScreenManager::touchDown(0, Vector2(playHome.X / 320.0f, playHome.Y / 480.0f));
    frame();
    ScreenManager::touchUp(0, Vector2(playHome.X / 320.0f, playHome.Y / 480.0f));
    frame();
    EXPECT_TRUE(screen->mInputLocked);
    EXPECT_EQ(lastSent(13).stringForKey("button_pressed"), "play");
    EXPECT_EQ(lastSent(121).intForKey("zone"), 2);
    EXPECT_TRUE(screen->mLeaving);

    frames(40);
    EXPECT_FLOAT_EQ(screen->mExitTimer, 0.0f);
    EXPECT_FLOAT_EQ(play->getLocalPosition().X, -0.5f * 320.0f);
    EXPECT_FLOAT_EQ(play->getLocalPosition().Y, playHome.Y);
    EXPECT_FLOAT_EQ(settings->getLocalPosition().Y, 1.25f * 480.0f);
    EXPECT_EQ(hero->getLocalPosition(), heroHome);  // not a button that leaves

    // Locked: another button does nothing, and the banner is no longer asked for.
    clearLog();
    Widget::WidgetActionRet ret;
    ret.boolValue = true;
    screen->handleEvent(Screen_MainMenu::kMoreGames, ret, nullptr);
    frame();
    EXPECT_EQ(sent(13), 0);
    EXPECT_EQ(sent(10), 0);
    EXPECT_EQ(sent(106), 0);
}

TEST_F(MainMenuTest, PlayWithoutTheHeroOnlyReports)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    screen->mHero = nullptr;
    clearLog();
    Widget::WidgetActionRet ret;
    ret.boolValue = true;
    screen->handleEvent(Screen_MainMenu::kPlay, ret, nullptr);
    EXPECT_EQ(sent(13), 1);
    EXPECT_FALSE(screen->mInputLocked);
    EXPECT_FLOAT_EQ(screen->mExitTimer, 0.0f);
    EXPECT_EQ(sent(121), 0);
}

TEST_F(MainMenuTest, TheHerosFinishedJumpOpensTheFirstLevelOrTheWorldSelect)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    // The first level is the first row by ID of the pack "LP_ONE"; without
    // one, play opens the world select.
    std::string const firstPack = "LP_ONE";
    exec("UPDATE LevelInfo SET PackName = 'elsewhere' WHERE PackName = '" + firstPack + "'");
    ScreenManager::mPrepList.clear();
    AnimationManager none;
    AnimationEventCallbackParameters noLevel{none.createAnimation("main_jump_in_can"), -1, AET_FINISHED};
    screen->_animationEventCallback(&noLevel);
    std::vector<unsigned> const toWorlds = queuedPushes();
    EXPECT_NE(std::find(toWorlds.begin(), toWorlds.end(), unsigned(Tarrow::ST_WORLD_SELECT)), toWorlds.end());
    std::string const firstLevel = "/Tarrow/Levels/springs_01";
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES (90, 'One', '" + firstLevel +
         "', '" + firstPack + "', 1)");

    AnimationManager manager;
    Animation* jump = manager.createAnimation("main_jump_in_can");
    Animation* other = manager.createAnimation("idle");
    AnimationEventCallbackParameters finished{jump, -1, AET_FINISHED};
    AnimationEventCallbackParameters otherFinished{other, -1, AET_FINISHED};

    // Another animation's end does nothing.
    ScreenManager::mPrepList.clear();
    screen->_animationEventCallback(&otherFinished);
    EXPECT_TRUE(ScreenManager::mPrepList.empty());

    struct Case {
        int timesPlayed;
        unsigned pushed;
    };
    for (Case const c : {Case{0, Tarrow::ST_GAME}, Case{3, Tarrow::ST_WORLD_SELECT}}) {
        SCOPED_TRACE(c.timesPlayed);
        exec("UPDATE LevelInfo SET TimesPlayed = " + std::to_string(c.timesPlayed) +
             " WHERE PackName = '" + firstPack + "'");
        ScreenManager::mPrepList.clear();
        screen->_animationEventCallback(&finished);
        std::vector<unsigned> const pushes = queuedPushes();
        EXPECT_NE(std::find(pushes.begin(), pushes.end(), c.pushed), pushes.end());
        if (c.pushed == Tarrow::ST_GAME) {
            EXPECT_EQ(queuedProperties(Tarrow::ST_GAME).stringForKey("Level"), firstLevel + ".png");
        }
    }
}

TEST_F(MainMenuTest, LeavesFollowAFingerInSteps)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);
    ASSERT_NE(screen->mLeafEmitter, nullptr);
    // A point of the catcher that no button covers (the upper scene).
    Vector2 const start(60.0f, 190.0f);
    auto norm = [](Vector2 p) { return Vector2(p.X / 320.0f, p.Y / 480.0f); };
    ScreenManager::touchDown(0, norm(start));
    frame();
    EXPECT_EQ(screen->mLeafPosition, start);
    EXPECT_EQ(screen->mLeafEmitter->getLocalPosition(), start);
    EXPECT_EQ(screen->mLeafEmitter->mParticlesLeft, 5);

    // 5% of the screen diagonal is about 28.8 units: 20 does not move the leaves.
    Vector2 const small = start + Vector2(20.0f, 0.0f);
    ScreenManager::touchMoved(0, norm(small), norm(start));
    frame();
    EXPECT_EQ(screen->mLeafPosition, start);
    Vector2 const far = start + Vector2(40.0f, 0.0f);
    ScreenManager::touchMoved(0, norm(far), norm(small));
    frame();
    EXPECT_EQ(screen->mLeafPosition, far);
    EXPECT_EQ(screen->mLeafEmitter->getLocalPosition(), far);
    EXPECT_EQ(screen->mLeafEmitter->mParticlesLeft, 1);
    ScreenManager::touchUp(0, norm(far));
    frame();
}

// Leaf sounds while a finger drags far at every frame: one at most every 0.5 s.
TEST_F(MainMenuTest, LeafSoundsWhileDraggingComeAtMostEveryHalfSecond)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);
    ASSERT_NE(screen->mLeafEmitter, nullptr);
    auto norm = [](Vector2 p) { return Vector2(p.X / 320.0f, p.Y / 480.0f); };
    Vector2 at(60.0f, 190.0f);
    // Frames of 1/64 s add up exactly: the touch-down's sound, then the next
    // one 33 frames on (past 0.5 s), and none in the 31 frames after that.
    float const dt = 1.0f / 64.0f;
    ScreenManager::touchDown(0, norm(at));
    frame(dt);
    std::vector<int> soundFrames;
    float before = screen->mLeafSoundTimer;
    for (int i = 1; i <= 64; ++i) {  // 40 units to and fro each frame
        Vector2 const next = at + Vector2(i % 2 ? 40.0f : -40.0f, 0.0f);
        ScreenManager::touchMoved(0, norm(next), norm(at));
        at = next;
        frame(dt);
        EXPECT_EQ(screen->mLeafPosition, at) << i;
        if (screen->mLeafSoundTimer < before) {
            soundFrames.push_back(i);
        }
        before = screen->mLeafSoundTimer;
    }
    EXPECT_EQ(soundFrames, (std::vector<int>{33}));
    ScreenManager::touchUp(0, norm(at));
    frame();
}

// A tap sends the goblin down (or out of the tree); a tap while he goes does
// nothing; 1.5 s after the tap he comes back at another place, out of the
// tree there, else up.
TEST_F(MainMenuTest, TheGoblinHidesOnATapAndComesBackElsewhere)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);  // the slide-in ends: the goblin is up
    ASSERT_NE(screen->mGoblin, nullptr);
    auto current = [&] { return screen->mGoblin->getCurrentAnimation()->getName(); };
    ASSERT_EQ(current(), "up");
    ASSERT_TRUE(screen->mGoblin->visible);
    auto tap = [&] {
        Widget::WidgetActionRet ret;
        ret.boolValue = true;
        screen->handleEvent(Screen_MainMenu::kGoblinArea, ret, widget(screen, Screen_MainMenu::kGoblinArea));
    };

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string const shown = current();
        ASSERT_TRUE(shown == "up" || shown == "treegnenter") << shown;
        Vector2 const from = screen->mGoblin->getLocalPosition();
        tap();
        std::string const going = shown == "up" ? "down" : "treegnexit";
        EXPECT_EQ(current(), going);
        frame();
        SharedPtr<SpriteAnimation> const leaving = screen->mGoblin->getCurrentAnimation();
        tap();  // while he goes: nothing
        EXPECT_EQ(screen->mGoblin->getCurrentAnimation().get(), leaving.get());
        EXPECT_EQ(current(), going);
        frames(80);  // 1.35 s after the tap: gone and moved
        EXPECT_FALSE(screen->mGoblin->visible);
        Vector2 const to = screen->mGoblin->getLocalPosition();
        EXPECT_NE(to, from);
        frames(12);  // 1.55 s
        EXPECT_TRUE(screen->mGoblin->visible);
        EXPECT_EQ(current(), to == Screen_MainMenu::goblinPlace(2) ? "treegnenter" : "up");
        frames(30);
    }
}

TEST_F(MainMenuTest, TheGoblinMovesToAnotherPlaceWhenHeHides)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mGoblin, nullptr);
    auto down = SharedPtr<SpriteAnimation>(new SpriteAnimation());
    down->setName("down");
    SpriteAnimationEventCallbackParameters finished{screen->mGoblin, down, 4, -1};

    struct Case {
        int from;
        std::vector<int> allowed;
    };
    Case const cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (Case const& c : cases) {
        for (int round = 0; round < 8; ++round) {
            screen->mGoblin->setLocalPosition(Screen_MainMenu::goblinPlace(c.from));
            screen->mGoblin->visible = true;
            screen->_goblinAnimCallback(&finished);
            Vector2 const at = screen->mGoblin->getLocalPosition();
            bool onAllowed = false;
            for (int place : c.allowed) {
                onAllowed = onAllowed || at == Screen_MainMenu::goblinPlace(place);
            }
            EXPECT_TRUE(onAllowed) << "from " << c.from;
            EXPECT_FALSE(screen->mGoblin->visible);
        }
    }
    EXPECT_EQ(Screen_MainMenu::goblinPlace(2), Vector2(0.78f * 320.0f, 0.3f * 480.0f));
}

// The hero giggles when tapped (a tap while he giggles does not start him
// again), the faucet drips one or two drops and jiggles, and a press that is
// no tap of the faucet does nothing.
TEST_F(MainMenuTest, TheHeroAndTheFaucetAnswerTaps)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);
    ASSERT_NE(screen->mHero, nullptr);
    Widget::WidgetActionRet ret;
    ret.boolValue = true;
    Widget* hero = widget(screen, Screen_MainMenu::kHeroArea);
    screen->handleEvent(Screen_MainMenu::kHeroArea, ret, hero);
    ASSERT_EQ(screen->mHero->getCurrentAnimationName(), "TarrowNoiseTap");
    frames(5);
    AnimationManager& animations = screen->mHero->getSkeleton()->getAnimationManager();
    ASSERT_NE(animations.getCurrentAnimation(), nullptr);
    float const played = animations.getCurrentAnimation()->getTime();
    ASSERT_GT(played, 0.0f);
    screen->handleEvent(Screen_MainMenu::kHeroArea, ret, hero);
    EXPECT_EQ(screen->mHero->getCurrentAnimationName(), "TarrowNoiseTap");
    EXPECT_GE(animations.getCurrentAnimation()->getTime(), played);

    Widget* faucet = widget(screen, Screen_MainMenu::kFaucet);
    ASSERT_NE(faucet, nullptr);
    ASSERT_NE(screen->mFaucetEmitter, nullptr);
    Widget::WidgetActionRet released;
    released.boolValue = false;
    screen->mFaucetEmitter->mParticlesLeft = 0;
    screen->handleEvent(Screen_MainMenu::kFaucet, released, faucet);
    EXPECT_EQ(screen->mFaucetEmitter->mParticlesLeft, 0);
    EXPECT_FALSE(screen->mJiggleTimers[Screen_MainMenu::kFaucet] > 0.0f);
    for (int drip = 0; drip < 6; ++drip) {
        screen->handleEvent(Screen_MainMenu::kFaucet, ret, faucet);
        Vector2 const at = faucet->getLocalPosition();
        Vector2 const size = faucet->getSize();
        EXPECT_EQ(screen->mFaucetEmitter->getLocalPosition(), Vector2(at.X + 0.3f * size.X, at.Y + 0.48f * size.Y));
        EXPECT_GE(screen->mFaucetEmitter->mParticlesLeft, 1);
        EXPECT_LE(screen->mFaucetEmitter->mParticlesLeft, 2);
        EXPECT_FLOAT_EQ(screen->mJiggleTimers[Screen_MainMenu::kFaucet], 0.5f);
    }
}

// The shell's model name moves the bottom row up on one device, and only
// during the first load's screen.
TEST_F(MainMenuTest, AKindleFireLiftsTheBottomRowOnFirstLoad)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);
    screen->mBannerHeight = 0.0f;
    int const row[] = {Screen_MainMenu::kSettings, Screen_MainMenu::kFacebook, Screen_MainMenu::kAdPlaceholder,
                       Screen_MainMenu::kTwitter, Screen_MainMenu::kMoreGames};
    struct Case {
        char const* model;
        bool firstLoad;
        bool lifted;
    };
    for (Case const c : {Case{"iPad", true, false}, Case{"Kindle Fire", false, false}, Case{"Kindle Fire", true, true}}) {
        SCOPED_TRACE(std::string(c.model) + (c.firstLoad ? ", first load" : ""));
        screen->mFirstLoad = c.firstLoad;
        std::map<int, float> before;
        for (int id : row) {
            before[id] = widget(screen, id)->getLocalPosition().Y;
        }
        float const up = 0.25f * widget(screen, Screen_MainMenu::kSettings)->getSize().Y;
        Message message(16, 113);
        message.mProperties.setValueForKey("modelName", Property(c.model));
        EXPECT_TRUE(screen->messageRx(message));
        for (int id : row) {
            EXPECT_FLOAT_EQ(widget(screen, id)->getLocalPosition().Y, before[id] - (c.lifted ? up : 0.0f)) << id;
        }
    }
}

TEST_F(MainMenuTest, RepliesFromTheShell)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    auto reply = [&](int id, PropertyList const& list) {
        Message message(16, id);
        message.mProperties = list;
        return screen->messageRx(message);
    };

    clearLog();
    EXPECT_TRUE(reply(24, PropertyList()));
    EXPECT_EQ(sent(25), 1);
    EXPECT_TRUE(reply(26, PropertyList()));
    EXPECT_FALSE(reply(42, PropertyList()));

    // Wi-Fi asks for the voice pack only on a device with more than 128 MB.
    struct WifiCase {
        int wifi;
        int memory;
        bool consumed;
    };
    for (WifiCase const c : {WifiCase{1, 256, true}, WifiCase{1, 128, false}, WifiCase{0, 256, false}}) {
        PlatformManager::getInstancePtr()->mMemoryLevel = c.memory;
        clearLog();
        PropertyList list;
        list.setValueForKey("IsConnectedToWifi", Property(c.wifi));
        EXPECT_EQ(reply(30, list), c.consumed);
        EXPECT_EQ(sent(114), c.consumed ? 1 : 0);
    }

    PropertyList height;
    height.setValueForKey("height", Property(50.0f));
    EXPECT_FALSE(reply(107, height));
    EXPECT_FLOAT_EQ(screen->mBannerHeight, 50.0f);

    // The build information dialogue.
    ScreenManager::mPrepList.clear();
    PropertyList build;
    build.setValueForKey("buildInfo", Property("Build 7"));
    build.setValueForKey("version", Property("1.2"));
    EXPECT_TRUE(reply(22, build));
    PropertyList const dialogue = queuedProperties(Tarrow::ST_DIALOGUE);
    EXPECT_EQ(dialogue.stringForKey("Header"), "Build 7");
    std::string const chapters =
        value("SELECT COUNT(*) FROM LevelPackInfo WHERE ID > 0 AND IsLevelPack = 1 AND Storyline = 1000");
    std::string const version = value("SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'");
    EXPECT_EQ(dialogue.stringForKey("Body"), "1.2\n" + chapters + " Mudlin Chapters\nDB Version: " +
                                                 (version == "<none>" ? std::string("-1") : version));
}

TEST_F(MainMenuTest, TheBannerLiftsTheBottomRow)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    frames(40);
    Widget* settings = widget(screen, Screen_MainMenu::kSettings);
    float const home = settings->getLocalPosition().Y;
    screen->mBannerHeight = 0.0f;
    frame();
    EXPECT_FLOAT_EQ(settings->getLocalPosition().Y, home);
    screen->mBannerHeight = 50.0f;
    frame();
    EXPECT_FLOAT_EQ(settings->getLocalPosition().Y, 480.0f - 20.0f - 50.0f);
    EXPECT_EQ(lastSent(120).intForKey("zone"), 2);
    EXPECT_EQ(lastSent(120).getValueForKey("pos")->asVector2(),
              widget(screen, Screen_MainMenu::kAdPlaceholder)->getWorldPosition());
}

// The same queue runs on every device; the device only moves the bottom row
// (phones) and decides, with the language, whether voice packs are looked at.
TEST_F(MainMenuTest, EntryFollowsTheDeviceMemoryAndLanguage)
{
    struct Case {
        char const* name;
        int device;
        int memory;
        Language language;
        int stopDownloads;  // messages 116
        int askNetwork;     // messages 29
        float playScaleX;
    };
    int const phone = PlatformManager::DEVICE_PHONE;
    int const tablet = PlatformManager::DEVICE_TABLET;
    Case const cases[] = {
        {"tablet, English", tablet, 256, LANGUAGE_ENGLISH_NTSC, 1, 0, 1.0f},
        {"tablet, English, little memory", tablet, 128, LANGUAGE_ENGLISH_NTSC, 0, 0, 1.0f},
        {"tablet, French", tablet, 256, LANGUAGE_FRENCH_NTSC, 0, 1, 1.0f},
        {"tablet, a language without voices", tablet, 256, LANGUAGE_POLISH, 0, 0, 1.0f},
        {"phone, Italian", phone, 256, LANGUAGE_ITALIAN, 0, 1, 1.4f},
        {"phone, Russian, little memory", phone, 64, LANGUAGE_RUSSIAN, 0, 0, 1.4f},
    };
    int const bottomRow[] = {Screen_MainMenu::kSettings, Screen_MainMenu::kFacebook, Screen_MainMenu::kAdPlaceholder,
                             Screen_MainMenu::kTwitter, Screen_MainMenu::kMoreGames};
    std::map<int, float> tabletY;
    PlatformManager* platform = PlatformManager::getInstancePtr();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        platform->mDeviceType = c.device;
        platform->mPlatformFlags = 0;
        platform->mMemoryLevel = c.memory;
        TextManager::mCurrentLanguage = c.language;
        startAfresh();
        clearLog();
        Screen_MainMenu* screen = openLoaded();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->mLoadingDone);
        EXPECT_EQ(screen->mLoadStepIndex, 7);  // the whole queue, whatever the device
        EXPECT_EQ(sent(116), c.stopDownloads);
        EXPECT_EQ(sent(29), c.askNetwork);
        EXPECT_FLOAT_EQ(widget(screen, Screen_MainMenu::kPlay)->getLocalScale().X, c.playScaleX);
        for (int id : bottomRow) {
            Widget* button = widget(screen, id);
            ASSERT_NE(button, nullptr) << id;
            float const y = screen->mBasePositions[button].Y;
            if (c.device == tablet) {
                tabletY[id] = y;
            } else {
                ASSERT_EQ(tabletY.count(id), 1u);
                EXPECT_NEAR(y, tabletY[id] * 1.15f, 1e-3f) << id;
            }
        }
    }
    TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
}

// The sound, music, voice and subtitle switches are read from the Settings
// table on entry; a missing row keeps the sound as it was and leaves music,
// voice and subtitles on.
TEST_F(MainMenuTest, AudioSwitchesComeFromTheSettingsTable)
{
    struct Case {
        char const* name;
        char const* sql;
        bool soundBefore;
        bool sound, music, voice, subtitles;
    };
    Case const cases[] = {
        {"all on", "UPDATE Settings SET Value = '1' WHERE Name IN ('AudioOn', 'MusicOn', 'VoiceOn', 'SubtitlesOn')",
         false, true, true, true, true},
        {"all off", "UPDATE Settings SET Value = '0' WHERE Name IN ('AudioOn', 'MusicOn', 'VoiceOn', 'SubtitlesOn')",
         true, false, false, false, false},
        {"no rows, sound was off", "DELETE FROM Settings WHERE Name IN ('AudioOn', 'MusicOn', 'VoiceOn', 'SubtitlesOn')",
         false, false, true, true, true},
        {"no rows, sound was on", "DELETE FROM Settings WHERE Name IN ('AudioOn', 'MusicOn', 'VoiceOn', 'SubtitlesOn')",
         true, true, true, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (char const* name : {"AudioOn", "MusicOn", "VoiceOn", "SubtitlesOn"}) {
            exec(std::string("DELETE FROM Settings WHERE Name = '") + name + "'");
            exec(std::string("INSERT INTO Settings (Name, Value) VALUES ('") + name + "', '1')");
        }
        exec(c.sql);
        Tarrow::GameSettings::soundOn = c.soundBefore;
        Tarrow::GameSettings::musicOn = false;
        Tarrow::GameSettings::voiceOn = false;
        Tarrow::GameSettings::subtitlesOn = false;
        startAfresh();
        ASSERT_NE(openLoaded(), nullptr);
        EXPECT_EQ(Tarrow::GameSettings::soundOn, c.sound);
        EXPECT_EQ(Tarrow::GameSettings::musicOn, c.music);
        EXPECT_EQ(Tarrow::GameSettings::voiceOn, c.voice);
        EXPECT_EQ(Tarrow::GameSettings::subtitlesOn, c.subtitles);
        SoundManager* sound = SoundManager::getInstancePtr();
        if (std::string(c.name).rfind("no rows", 0) != 0) {  // a row sets the volume with the flag
            EXPECT_EQ(sound->mSoundVolume > 0.0f, c.sound);
            EXPECT_EQ(sound->mMusicVolume > 0.0f, c.music);
            EXPECT_EQ(sound->mVoiceVolume > 0.0f, c.voice);
        }
    }
}

TEST_F(MainMenuTest, BackKeyAsksToQuitOnlyOnceLoaded)
{
    Screen_MainMenu* screen = openFirstLoad();
    ASSERT_NE(screen, nullptr);
    ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    EXPECT_TRUE(queuedPushes().empty());

    while (!screen->mLoadingDone) {
        frame();
    }
    ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    ASSERT_EQ(queuedPushes(), std::vector<unsigned>{Tarrow::ST_DIALOGUE});
    PropertyList const dialogue = queuedProperties(Tarrow::ST_DIALOGUE);
    EXPECT_EQ(dialogue.intForKey("ID"), 7);
    EXPECT_EQ(dialogue.intForKey("DialogueType"), 1);
    EXPECT_EQ(dialogue.stringForKey("Header"), TextManager::getString("ARE_YOU_SURE_BASIC"));
    EXPECT_EQ(dialogue.stringForKey("Body"), TextManager::getString("QUIT_APP"));
}

TEST_F(MainMenuTest, PlayLeapsDifferentlyOnMondays)
{
    // 14 to 20 December 2026, Monday to Sunday.
    for (int day = 14; day <= 20; ++day) {
        std::tm date{};
        date.tm_year = 2026 - 1900;
        date.tm_mon = 11;
        date.tm_mday = day;
        date.tm_hour = 12;
        date.tm_isdst = -1;
        std::mktime(&date);
        EXPECT_STREQ(Screen_MainMenu::playAnimationFor(date), day == 14 ? "t" : "s") << day;
    }

    // The hero leaps with the day's animation when play is pressed.
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mHero, nullptr);
    auto today = [] {
        std::time_t const now = std::time(nullptr);
        return std::string(Screen_MainMenu::playAnimationFor(*std::localtime(&now)));
    };
    std::string const before = today();
    Widget::WidgetActionRet ret;
    ret.boolValue = true;
    screen->handleEvent(Screen_MainMenu::kPlay, ret, nullptr);
    std::string const after = today();
    std::string const played = screen->mHero->getCurrentAnimationName();
    EXPECT_TRUE(played == before || played == after) << played;  // past midnight either day will do
}

TEST_F(MainMenuTest, BackKeyDoesNothingDuringATransitionOrUnderAnotherScreen)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    // While the slide to the settings runs, the back key asks nothing.
    Tarrow::ScreenSettings::goSettings(true, PropertyList());
    frame();
    ASSERT_TRUE(ScreenManager::isTransitioning());
    ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    EXPECT_TRUE(queuedPushes().empty());

    // Under another screen it asks nothing either.
    startAfresh();
    screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    ScreenManager::pushScreen(Tarrow::ST_DIALOGUE);
    ScreenManager::commitScreenChanges();
    frame();
    ASSERT_NE(ScreenManager::peekTop(), screen);
    ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    EXPECT_TRUE(queuedPushes().empty());
}

TEST_F(MainMenuTest, AScreenDeletedWithoutExitStopsListeningToTheHero)
{
    Screen_MainMenu* screen = openLoaded();
    ASSERT_NE(screen, nullptr);
    SkeletonActor* hero = screen->mHero;
    ASSERT_NE(hero, nullptr);
    // The stack is dropped without exit (as a shell shutting down does); the
    // hero lives on and plays: nothing may reach the deleted screen.
    ScreenManager::resetForTests();
    if (hero->getSkeleton()) {
        hero->playAnimationFromGroup("PetIdle", APM_ONCE, -1, true);
        hero->update(1.0f);
    }
    SUCCEED();
}

}  // namespace
