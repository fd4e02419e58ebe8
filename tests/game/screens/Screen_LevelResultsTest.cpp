// The results popup over a won level: what it shows for the results, the
// timing of its counters and result texts, and how replay, next level and
// the navigation buttons leave it.
#include "game/screens/Screen_LevelResults.h"

#include "ActorGroups.h"
#include "Screen_LevelResultsFixture.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace Ostra;
using Tarrow::Screen_Popup;
namespace GS = Tarrow::GameSettings;

class Screen_LevelResultsTest : public ResultsTest::Fixture {
protected:
    Screen_Popup* openPopup(PropertyList const& list)
    {
        openOverGame(Tarrow::ST_POPUP, list);
        Screen_Popup* popup = top<Screen_Popup>();
        EXPECT_NE(popup, nullptr);
        EXPECT_TRUE(popup && popup->mLayoutLoaded);
        return popup;
    }

    static PropertyList results(int stars, int time, int starScore, int overflow)
    {
        PropertyList list;
        list.setValueForKey("Stars", Property(stars));
        list.setValueForKey("ScoreTime", Property(time));
        list.setValueForKey("ScoreStars", Property(starScore));
        list.setValueForKey("ScoreOverflow", Property(overflow));
        list.setValueForKey("LocationTag", Property("springs"));
        return list;
    }

    static Widget* widget(int id) { return top<Screen_Popup>()->mWidgetManager->getWidget(id); }
    static std::string text(int id)
    {
        auto* label = dynamic_cast<Widget_Label*>(widget(id));
        return label ? label->getText() : "<no label>";
    }
};

TEST_F(Screen_LevelResultsTest, StarsTitleAndHiddenWidgetsFollowTheResults)
{
    struct Case {
        int stars;
        char const* title;
        int shown;
    };
    Case const cases[] = {{0, "Through, just!", 0}, {2, "Well played!", 2}, {3, "Perfect flow!", 3},
                          {5, "Perfect flow!", 3},  {-1, "Perfect flow!", 0}};
    for (Case const& c : cases) {
        restartStack();
        Screen_Popup* popup = openPopup(results(c.stars, 0, 0, 0));
        ASSERT_TRUE(popup) << c.stars;
        EXPECT_EQ(text(110), c.title) << c.stars;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(widget(130 + k)->isVisible(), k < c.shown) << c.stars << " star " << k;
            if (k < c.shown) {
                EXPECT_EQ(widget(130 + k)->getBaseSize(), widget(120)->getBaseSize());
            }
        }
        EXPECT_FALSE(widget(180)->isVisible());
        EXPECT_FALSE(widget(181)->isVisible());
        EXPECT_EQ(text(170), "");
    }
}

TEST_F(Screen_LevelResultsTest, EnterSendsAdsScreenVoiceAndMusic)
{
    struct Case {
        int pack;
        int level;
        bool bonus;
        bool interstitial;
        int cue;  // 0: none
    };
    Case const cases[] = {
        {0, 4, false, true, 1}, {1, 9, false, true, 1}, {1, 3, false, false, 1},
        {0, 5, false, false, 0},  // the sixth level of the first pack has no win line
        {2, 0, true, false, 5},
    };
    for (Case const& c : cases) {
        restartStack();
        SoundManager::getInstancePtr()->stopMusic();
        GS::currentLevelPackIndex = c.pack;
        GS::currentLevelIndex = c.level;
        PropertyList list = results(1, 0, 0, 0);
        list.setValueForKey("IsBonus", Property(c.bonus ? 1 : 0));
        ASSERT_TRUE(openPopup(list));
        EXPECT_EQ(sent({32}).size(), c.interstitial ? 1u : 0u) << c.pack << "/" << c.level;
        EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 522);
        if (c.cue) {
            ASSERT_EQ(rec.voiceCues.size(), 1u) << c.pack << "/" << c.level;
            EXPECT_EQ(rec.voiceCues[0], std::make_pair(c.cue, std::string("springs")));
        } else {
            EXPECT_TRUE(rec.voiceCues.empty());
        }
        EXPECT_TRUE(SoundManager::getInstancePtr()->isMusicPlaying());
        EXPECT_EQ(SoundManager::getInstancePtr()->getCurrentMusicGroup(), 1);
    }

    // Music off in the settings, or no row at all: the music is left alone.
    for (char const* sql : {"UPDATE Settings SET Value = '0' WHERE Name = 'MusicOn'",
                            "DELETE FROM Settings WHERE Name = 'MusicOn'"}) {
        restartStack();
        SoundManager::getInstancePtr()->stopMusic();
        exec(sql);
        ASSERT_TRUE(openPopup(results(1, 0, 0, 0)));
        EXPECT_FALSE(SoundManager::getInstancePtr()->isMusicPlaying()) << sql;
    }
}

TEST_F(Screen_LevelResultsTest, CountersStartAfterTheIntroAndReachTheirTargets)
{
    Screen_Popup* popup = openPopup(results(3, 400, 1500, 60));
    ASSERT_TRUE(popup);
    float const dt = 1.0f / 64.0f;  // exact in binary: the timeline lands on whole frames
    frames(40, dt);                 // 0.625 s: still sliding in
    EXPECT_EQ(text(150), "0");
    frames(40 + 16, dt);  // 1.25 + 0.25 s: 250 counted per 1000 per second
    EXPECT_EQ(text(150), "250");
    EXPECT_EQ(text(151), "250");
    EXPECT_EQ(text(152), "60");
    EXPECT_EQ(text(153), "437");  // 0.25 x 1750
    frames(64 * 2, dt);
    EXPECT_EQ(text(150), "400");
    EXPECT_EQ(text(151), "1500");
    EXPECT_EQ(text(153), "1960");

    // Every panel widget is home; the tube only bobs around its place.
    auto const& records = popup->mWidgetAnimations;
    for (auto const& entry : records) {
        if (entry.first->getWidgetNameAsInt() != Screen_Popup::kTube) {
            EXPECT_EQ(entry.first->getLocalPosition(), entry.second.home) << entry.first->getWidgetNameAsInt();
        } else {
            EXPECT_NEAR(entry.first->getLocalPosition().Y, entry.second.home.Y, 0.03f * 480.0f + 0.01f);
        }
    }
}

TEST_F(Screen_LevelResultsTest, ResultTextsFollowOneAnotherAndTheLastMayStay)
{
    EXPECT_EQ(Screen_Popup::_formatBonusTime(9), "0:09");
    EXPECT_EQ(Screen_Popup::_formatBonusTime(75), "1:15");
    EXPECT_EQ(Screen_Popup::_formatBonusTime(600), "10:00");

    struct Case {
        int bonusTime;
        int highScore;
        char const* collectible;
        int isBonus;
        std::vector<std::string> texts;
        bool lastStays;
    };
    Case const cases[] = {
        {65, 1, "shell", 0, {"Bonus time 1:05", "New best score!", "You found a secret file!"}, true},
        {65, 0, "", 0, {"Bonus time 1:05"}, false},
        {0, 1, "", 1, {}, false},  // no high score after a bonus level
        {-1, 1, "", 0, {"New best score!"}, true},
    };
    float const dt = 1.0f / 64.0f;
    for (Case const& c : cases) {
        restartStack();
        PropertyList list = results(1, 0, 0, 0);
        list.setValueForKey("BonusTime", Property(c.bonusTime));
        list.setValueForKey("IsHighScore", Property(c.highScore));
        list.setValueForKey("CollectibleID", Property(c.collectible));
        list.setValueForKey("IsBonus", Property(c.isBonus));
        Screen_Popup* popup = openPopup(list);
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->mTallyTexts, c.texts) << c.bonusTime;
        if (c.texts.empty()) {
            continue;
        }
        auto* label = dynamic_cast<Widget_Label*>(widget(170));
        Color const laidOut = popup->mTallyColor;
        EXPECT_EQ(label->getText(), c.texts[0]);
        float elapsed = 0.0f;
        auto run = [&](int count) {
            frames(count, dt);
            elapsed += float(count) * dt;
        };
        run(64);  // 1 s: still hidden
        EXPECT_EQ(label->getTextColor().A, 0);
        run(96);  // 2.5 s: shown
        // The last fade-in frame lands just above 2.8 s, and its colour is kept:
        // within one frame's share of the laid-out colour.
        float const oneFrame = float(laidOut.A) * dt / 0.7f + 1.0f;
        EXPECT_NEAR(label->getTextColor().A, laidOut.A, oneFrame);
        EXPECT_LE(label->getTextColor().A, laidOut.A);
        // The texts end 5.0, 8.75 and 12.5 s after loading.
        for (size_t i = 0; i < c.texts.size(); ++i) {
            while (popup->mTallyIndex == int(i) && elapsed < 20.0f) {
                run(1);
            }
            EXPECT_NEAR(elapsed, 5.0f + 3.75f * float(i), 1.5f * dt) << i;
            if (i + 1 < c.texts.size()) {
                EXPECT_EQ(label->getText(), c.texts[i + 1]);
            }
        }
        EXPECT_NEAR(label->getTextColor().A, c.lastStays ? laidOut.A : 0, c.lastStays ? oneFrame : 0.0f)
            << c.bonusTime;
    }
}

TEST_F(Screen_LevelResultsTest, ReplayReloadsBelowAndReturnsWhenTheLevelIsReady)
{
    Screen_Popup* popup = openPopup(results(2, 10, 20, 30));
    ASSERT_TRUE(popup);
    float const dt = 1.0f / 64.0f;
    frames(31, dt);
    EXPECT_EQ(rec.count("setIsDrawPause"), 0);
    frames(2, dt);  // 0.5 s after entering the level below stops drawing
    ASSERT_EQ(rec.count("setIsDrawPause"), 1);
    EXPECT_TRUE(rec.gameCalls.back().a);

    // Replay during the intro: the widgets reverse from where they are.
    Widget* panel = widget(110);
    Vector2 const midway = panel->getLocalPosition();
    Widget::WidgetActionRet ret;
    popup->handleEvent(300, ret, nullptr);
    popup->handleEvent(301, ret, nullptr);  // ignored: replay was chosen
    EXPECT_TRUE(popup->mExiting && popup->mReplay);
    frame(dt);
    EXPECT_NEAR(panel->getLocalPosition().Y, midway.Y, 1.0f);
    frames(94, dt);  // 1.484 s
    EXPECT_EQ(rec.count("replayLevel"), 0);
    frames(2, dt);
    ASSERT_EQ(rec.count("replayLevel"), 1);
    EXPECT_EQ(rec.count("nextLevel"), 0);
    EXPECT_FALSE(popup->mShowHero);
    EXPECT_LT(panel->getLocalPosition().Y, 0.0f) << "the panel left upwards";

    frames(10, dt);  // still loading: the popup waits
    EXPECT_EQ(top<Screen_Popup>(), popup);
    rec.levelReady = true;
    frame(dt);
    EXPECT_FALSE(popup->mExiting);
    EXPECT_EQ(rec.count("setIsDrawPause"), 2);
    EXPECT_FALSE(rec.gameCalls.back().a);
    frames(10, dt);
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_GAME});
    EXPECT_EQ(rec.transitions, std::vector<unsigned>{4}) << "the game comes back behind an iris";
    EXPECT_EQ(rec.count("replayLevel"), 1);
}

TEST_F(Screen_LevelResultsTest, NextLevelLoadsTheNextOrGoesToTheListWhenLocked)
{
    // Pebble Path leads on to a level progress can open.
    GS::_selectLevel("/Tarrow/Levels/springs_02");
    Screen_Popup* popup = openPopup(results(3, 0, 0, 0));
    ASSERT_TRUE(popup);
    Widget::WidgetActionRet ret;
    popup->handleEvent(301, ret, nullptr);
    frames(100, 1.0f / 64.0f);
    ASSERT_EQ(rec.count("nextLevel"), 1);
    EXPECT_FALSE(rec.gameCalls.back().a);

    // The gift level after Midwinter Melt is never opened by progress: the
    // list, yet the widgets still leave (the tube downwards).
    restartStack();
    GS::_selectLevel("/Tarrow/Levels/caverns_03");
    popup = openPopup(results(3, 0, 0, 0));
    ASSERT_TRUE(popup);
    Widget* tube = widget(Screen_Popup::kTube);
    frames(200, 1.0f / 64.0f);
    popup->handleEvent(301, ret, nullptr);
    EXPECT_FALSE(popup->mExiting);
    Screen_Popup::AnimationInformation const& leaving = popup->mWidgetAnimations.at(tube);
    EXPECT_FALSE(leaving.animateIn);
    EXPECT_EQ(leaving.offset, Vector2(0.0f, 2.0f));
    EXPECT_EQ(leaving.timeLeft, 0.75f);
    frames(50, 1.0f / 64.0f);
    EXPECT_EQ(rec.count("nextLevel") + rec.count("replayLevel"), 0);
    EXPECT_EQ(rec.pushedNames(), (std::vector<unsigned>{Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_LEVEL_SELECT}));
}

TEST_F(Screen_LevelResultsTest, LeavingChoicesActOnce)
{
    struct Case {
        char const* what;
        int button;  // 0: the back key
        bool bonus;
        bool secret;
        std::vector<unsigned> pushes;
    };
    Case const cases[] = {
        {"level list", 302, false, false, {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_LEVEL_SELECT}},
        {"main menu", 304, false, false, {Tarrow::ST_MAIN_MENU}},
        {"back, bonus", 0, true, false, {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_WORLD_SELECT}},
        {"back, secret", 0, false, true, {Tarrow::ST_MAIN_MENU}},
    };
    for (Case const& c : cases) {
        restartStack();
        GS::currentLevelIsBonus = c.bonus;
        GS::currentLevelIsSecret = c.secret;
        Screen_Popup* popup = openPopup(results(1, 0, 0, 0));
        ASSERT_TRUE(popup) << c.what;
        Widget::WidgetActionRet ret;
        if (c.button) {
            popup->handleEvent(c.button, ret, nullptr);
        } else {
            popup->backKeyPressed();
        }
        // Nothing after a leaving choice: no second navigation, no replay.
        popup->handleEvent(c.button ? c.button : 304, ret, nullptr);
        popup->handleEvent(300, ret, nullptr);
        popup->backKeyPressed();
        EXPECT_FALSE(popup->mExiting) << c.what;
        frames(20);
        EXPECT_EQ(rec.pushedNames(), c.pushes) << c.what;
        EXPECT_EQ(rec.count("replayLevel"), 0) << c.what;
    }
}

// The buttons come in from the side they stand on (from below in the
// middle) after the stars; in East Asian scripts the score rows are lower.
TEST_F(Screen_LevelResultsTest, ButtonsEnterFromTheirSideAndScoreRowsShrinkForEastAsianScripts)
{
    std::map<int, Vector2> heights;
    for (Language language : {LANGUAGE_ENGLISH_NTSC, LANGUAGE_JAPANESE, LANGUAGE_CHINESE_TRADITIONAL}) {
        SCOPED_TRACE(int(language));
        restartStack();
        TextManager::mCurrentLanguage = language;
        Screen_Popup* popup = openPopup(results(2, 0, 0, 0));
        TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
        ASSERT_TRUE(popup);
        float const width = ScreenCoord::sScreenSize.X;
        int sides = 0;
        for (int id = 300; id <= 304; ++id) {
            Widget* button = widget(id);
            if (!button || popup->mWidgetAnimations.count(button) == 0) {
                continue;
            }
            Screen_Popup::AnimationInformation const& info = popup->mWidgetAnimations.at(button);
            float const x = info.home.X;
            Vector2 const from = x < 0.45f * width ? Vector2(-1.0f, 0.0f)
                                 : x > 0.55f * width ? Vector2(1.0f, 0.0f)
                                                     : Vector2(0.0f, 1.5f);
            EXPECT_EQ(info.offset, from) << id;
            EXPECT_FLOAT_EQ(info.delay, 1.25f + 0.025f * 2.0f) << id;
            EXPECT_FLOAT_EQ(info.duration, 0.75f) << id;
            sides |= from.X < 0.0f ? 1 : from.X > 0.0f ? 2 : 4;
        }
        if (language == LANGUAGE_ENGLISH_NTSC) {
            EXPECT_EQ(sides, 7) << "the layout has buttons left, right and in the middle";
        }
        for (int id : {140, 141, 142, 143, 150, 151, 152, 153}) {
            Widget* row = widget(id);
            ASSERT_NE(row, nullptr) << id;
            if (language == LANGUAGE_ENGLISH_NTSC) {
                heights[id] = row->getBaseSize();
            } else {
                EXPECT_EQ(row->getBaseSize().X, heights[id].X) << id;
                EXPECT_FLOAT_EQ(row->getBaseSize().Y, 0.675f * heights[id].Y) << id;
            }
        }
    }
}

// The collectibles button opens the album over the popup; the popup's own
// loop pauses while a page lies over it and plays on when it is back on top.
TEST_F(Screen_LevelResultsTest, TheAlbumOpensOverThePopupWhoseLoopWaitsUnderIt)
{
    Screen_Popup* popup = openPopup(results(1, 0, 0, 0));
    ASSERT_TRUE(popup);
    for (int i = 0; i < 20 && !popup->mLoopSound.get(); ++i) {
        frame();
    }
    ASSERT_NE(popup->mLoopSound.get(), nullptr) << "the loop of group 390 arrives";
    EXPECT_EQ(popup->mLoopSound->getState(), SoundEffectInstance::STATE_PLAYING);

    Widget::WidgetActionRet ret;
    popup->handleEvent(303, ret, nullptr);
    frames(3);
    std::vector<unsigned> const pushes = rec.pushedNames();
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back(), unsigned(Tarrow::ST_SCROLL_GROUP));
    EXPECT_EQ(rec.pushed.back().second.intForKey("NextScreen"), int(Tarrow::ST_COLLECTIBLES));
    EXPECT_EQ(rec.pushed.back().second.intForKey("WidgetPressed"), 303);
    EXPECT_TRUE(rec.pushed.back().second.keyExists("BonusLevelType"));

    EXPECT_EQ(popup->mLoopSound->getState(), SoundEffectInstance::STATE_PAUSED);
    log.ids.clear();
    log.properties.clear();
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    frames(3);
    ASSERT_EQ(ScreenManager::peekTop(), popup);
    EXPECT_EQ(popup->mLoopSound->getState(), SoundEffectInstance::STATE_PLAYING);
    EXPECT_EQ(sent({33}).size(), 1u);
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 522);
    popup->exit();
    EXPECT_NE(popup->mLoopSound->getState(), SoundEffectInstance::STATE_PLAYING);
}

// A tap on the tube plays one tap reaction of the hero's way up; a tap while
// one plays does nothing; when it ends the hero hangs again, the other way up
// after a flip.
TEST_F(Screen_LevelResultsTest, TappingTheTubePlaysOneReactionAtATimeAndFlipsTheHero)
{
    Screen_Popup* popup = openPopup(results(1, 0, 0, 0));
    ASSERT_TRUE(popup);
    SkeletonActor* hero = popup->mHero;
    ASSERT_NE(hero, nullptr);
    ASSERT_FALSE(popup->mHeadUp);
    auto inGroup = [&](char const* group) { return ActorTest::playsFromGroup(*hero, group); };
    auto untilFree = [&] {
        for (int i = 0; i < 600 && popup->mTapBusy; ++i) {
            frame();
        }
        return !popup->mTapBusy;
    };
    Widget::WidgetActionRet ret;

    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_TRUE(popup->mTapBusy);
    EXPECT_TRUE(inGroup("TapTubeHeadDown")) << hero->getCurrentAnimationName();
    ASSERT_TRUE(untilFree());
    EXPECT_EQ(hero->getCurrentAnimationName(), popup->mHeadUp ? "TubeFallHeadUp" : "TubeFallHeadDown");

    // Busy: the tap is dropped.
    popup->mTapBusy = true;
    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_FALSE(inGroup("TapTubeHeadDown") || inGroup("TapTubeHeadUp")) << hero->getCurrentAnimationName();

    // Each flip, as the tap would have picked it, turns the hero over.
    struct Case {
        char const* flip;
        bool headUp;
        char const* hanging;
    };
    for (Case const c : {Case{"TapTubeFlipBack", true, "TubeFallHeadUp"},
                         Case{"TapTubeFlipOver", false, "TubeFallHeadDown"}}) {
        SCOPED_TRACE(c.flip);
        popup->mTapBusy = true;
        hero->playAnimation(c.flip, 0.0f, APM_ONCE, -1, false);
        ASSERT_TRUE(untilFree());
        EXPECT_EQ(popup->mHeadUp, c.headUp);
        EXPECT_EQ(hero->getCurrentAnimationName(), c.hanging);
    }
    popup->mHeadUp = true;
    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_TRUE(inGroup("TapTubeHeadUp")) << hero->getCurrentAnimationName();
}

TEST_F(Screen_LevelResultsTest, CollectiblesButtonShowsTheFindOrMakesRoom)
{
    struct Case {
        char const* collectible;
        bool bonus;
        bool buttonShown;
        bool iconShown;
        int pictureId;  // the picture the icon takes; 0: its own
    };
    Case const cases[] = {
        {"lantern", false, true, true, 314},  // type 1, first of its type: index 3
        {"nothing", false, true, true, 0},    // no type: the icon keeps its own picture
        {"", false, false, false, 0},
        {"", true, true, false, 0},
    };
    // The rows the cases name, whatever the seed's album holds.
    exec("UPDATE CollectibleInfo SET Type = 1 WHERE BaseName = 'lantern'");
    exec("DELETE FROM CollectibleInfo WHERE BaseName = 'nothing'");
    exec("INSERT INTO CollectibleInfo (ID, Type, BaseName) VALUES (40, -1, 'nothing')");
    for (Case const& c : cases) {
        restartStack();
        PropertyList list = results(1, 0, 0, 0);
        list.setValueForKey("CollectibleID", Property(c.collectible));
        list.setValueForKey("IsBonus", Property(c.bonus ? 1 : 0));
        ASSERT_TRUE(openPopup(list));
        EXPECT_EQ(widget(303)->isVisible(), c.buttonShown) << c.collectible;
        auto* icon = dynamic_cast<Widget_Label*>(widget(310));
        EXPECT_EQ(icon->isVisible(), c.iconShown) << c.collectible;
        auto* picture = dynamic_cast<Widget_Label*>(widget(c.pictureId ? c.pictureId : 310));
        EXPECT_EQ(icon->getBGTexture().get(), picture->getBGTexture().get()) << c.collectible;
        if (!c.buttonShown) {
            auto const& home = top<Screen_Popup>()->mWidgetAnimations.at(widget(302)).home;
            EXPECT_EQ(home.X, 160.0f);
        }
    }
}

// The hero hangs in the tube the way it rode out of the level (only "1" is
// head up), flipped for the downward screen, and follows the tube; the
// stars pop in one after another once the panel is in.
TEST_F(Screen_LevelResultsTest, TheHeroHangsAsItRodeAndTheStarsPopInTurn)
{
    struct Case {
        int headUp;
        char const* hanging;
    };
    for (Case const c : {Case{0, "TubeFallHeadDown"}, Case{1, "TubeFallHeadUp"}, Case{2, "TubeFallHeadDown"}}) {
        SCOPED_TRACE(c.headUp);
        restartStack();
        PropertyList list = results(3, 0, 0, 0);
        list.setValueForKey("TarrowHeadUp", Property(c.headUp));
        Screen_Popup* popup = openPopup(list);
        ASSERT_TRUE(popup);
        SkeletonActor* hero = popup->mHero;
        ASSERT_TRUE(hero && hero->getSkeleton());
        EXPECT_EQ(hero->getCurrentAnimationName(), c.hanging);
        EXPECT_LT(hero->getSkeleton()->getLocalScale().Y, 0.0f) << "flipped for y down";
        float const dt = 1.0f / 64.0f;
        frames(83, dt);  // 1.297 s: the first two stars have begun, the third waits
        float const scales[] = {widget(130)->getLocalScale().X, widget(131)->getLocalScale().X,
                                widget(132)->getLocalScale().X};
        EXPECT_GT(scales[0], scales[1]);
        EXPECT_GT(scales[1], 0.0f);
        EXPECT_EQ(scales[2], 0.0f);
        frames(90, dt);
        for (int id : {130, 131, 132}) {
            EXPECT_EQ(widget(id)->getLocalScale(), Vector2(1.0f, 1.0f)) << id;
        }
        EXPECT_EQ(hero->getPosition(), widget(Screen_Popup::kTube)->getLocalPosition());
    }
}

// The tube is a button, yet touching it never clicks; the other buttons of
// the popup click as every screen's do.
TEST_F(Screen_LevelResultsTest, TheTubeMakesNoClickSound)
{
    struct Clicking : Screen_Popup {
        void _playClickSound(int group) override { clicks.push_back(group); }
        std::vector<int> clicks;
    } popup;
    Widget_PushButton tube(Screen_Popup::kTube, Vector2(50, 50), Vector2(40, 40));
    Widget_PushButton replay(Screen_Popup::kReplayButton, Vector2(150, 50), Vector2(40, 40));
    ASSERT_EQ(tube.getWidgetNameAsInt(), int(Screen_Popup::kTube));
    struct Case {
        Widget* widget;
        std::vector<int> clicks;
    } const cases[] = {
        {&tube, {}},
        {&replay, {Tarrow::KSScreen::kPressSoundGroup, Tarrow::KSScreen::kReleaseSoundGroup}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.widget->getWidgetNameAsInt());
        popup.clicks.clear();
        popup.handleFocus(c.widget, FOCUS_ACCEPTED_DOWN);
        popup.handleFocus(c.widget, FOCUS_FINGER_UP);
        EXPECT_EQ(popup.clicks, c.clicks);
    }
}

// Tilting the device moves nothing on the popup: the panel, the tube and the
// hero stay where the frame left them, and nothing is sent.
TEST_F(Screen_LevelResultsTest, TiltingTheDeviceChangesNothing)
{
    Screen_Popup* popup = openPopup(results(2, 0, 0, 0));
    ASSERT_TRUE(popup && popup->mHero);
    frames(30);
    Vector2 const tube = widget(Screen_Popup::kTube)->getLocalPosition();
    Vector2 const panel = widget(100)->getLocalPosition();
    Vector2 const hero = popup->mHero->getPosition();
    size_t const sentBefore = log.ids.size();
    Ostra::ScreenManager::accelerometerChanged(0.9f, -0.4f, 0.2f);
    popup->accelerometerChanged(-0.9f, 0.4f, -0.2f);
    EXPECT_EQ(widget(Screen_Popup::kTube)->getLocalPosition(), tube);
    EXPECT_EQ(widget(100)->getLocalPosition(), panel);
    EXPECT_EQ(popup->mHero->getPosition(), hero);
    EXPECT_EQ(log.ids.size(), sentBefore);
}

// The hero and the wind are drawn between the widget layers: over layers 0
// to 4 (the tube's backdrop) and under layers 5 and up (the glass and the
// panel).
TEST_F(Screen_LevelResultsTest, TheHeroHangsBetweenTheBackdropAndTheGlass)
{
    // The hero is scaled by the screen against the design resolution.
    struct Restore {
        Vector2 const design = ScreenCoord::sDesignRes;
        ~Restore() { ScreenCoord::sDesignRes = design; }
    } const restore;
    ScreenCoord::sDesignRes = ScreenCoord::sScreenSize;
    Screen_Popup* popup = openPopup(results(2, 0, 0, 0));
    ASSERT_TRUE(popup && popup->mHero);
    frames(150);  // the tube has slid in and the hero hangs in it
    for (int id = 0; id <= 2000; ++id) {
        if (Widget* w = popup->mWidgetManager->getWidget(id)) {
            w->setVisible(false);
        }
    }
    Vector2 const screen = ScreenCoord::sScreenSize;
    // The shown hero changes pixels over a backdrop below it and none under a
    // cover above it.
    struct Case {
        int layer;
        bool heroShows;
    } const cases[] = {{4, true}, {5, false}, {9, false}};
    int id = 9000;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.layer);
        auto* cover = new Widget_Label(++id, screen * 0.5f, screen, solidTexture("cover", Color(40, 90, 160, 255)));
        cover->setLayer(c.layer);
        popup->mWidgetManager->addWidget(cover, 1);
        std::vector<std::vector<unsigned char>> images;
        for (bool shown : {false, true}) {
            popup->mShowHero = shown;
            clear(Color(0, 0, 0, 255));
            popup->draw(1);
            glFinish();
            drawn();
            std::vector<unsigned char> image;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    Color const p = pixel(x, y);
                    image.insert(image.end(), {p.R, p.G, p.B});
                }
            }
            images.push_back(image);
        }
        int differing = 0;
        for (size_t i = 0; i < images[0].size(); ++i) {
            differing += images[0][i] != images[1][i] ? 1 : 0;
        }
        if (c.heroShows) {
            EXPECT_GT(differing, 20) << "the hero is drawn over the backdrop";
        } else {
            EXPECT_EQ(differing, 0) << "the cover hides the hero";
        }
        popup->mWidgetManager->removeAndDestroyWidget(cover);
    }
    popup->mShowHero = true;
}

// A layout that cannot be read: no stars, texts, motion or hero placement,
// yet the level below still stops drawing and the back key still leaves.
TEST_F(Screen_LevelResultsTest, WithoutItsLayoutThePopupStillLeaves)
{
    mDir.write("/Tarrow/Data/SN_Popup.xml", "not a layout");
    PropertyList list = results(3, 10, 20, 30);
    list.setValueForKey("IsHighScore", Property(1));
    openOverGame(Tarrow::ST_POPUP, list);
    Screen_Popup* popup = top<Screen_Popup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->mLayoutLoaded);
    EXPECT_TRUE(popup->mWidgetAnimations.empty());
    EXPECT_TRUE(popup->mTallyTexts.empty());
    EXPECT_TRUE(rec.voiceCues.empty());
    frames(60);
    EXPECT_EQ(rec.count("setIsDrawPause"), 1);
    EXPECT_EQ(rec.count("replayLevel") + rec.count("nextLevel"), 0);
    popup->backKeyPressed();
    frames(20);
    EXPECT_EQ(rec.pushedNames(), (std::vector<unsigned>{Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_LEVEL_SELECT}));
}

}  // namespace
