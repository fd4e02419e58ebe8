// The pause overlay over a level: which layout it shows, the level title,
// what its buttons and switches do to the sounds and the stack, and that it
// acts once.
#include "game/screens/Screen_Pause.h"

#include "Screen_LevelResultsFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

#include <fstream>
#include <iterator>

namespace {

using namespace Ostra;
using Tarrow::Screen_MenuOverlay;
namespace GS = Tarrow::GameSettings;

class Screen_PauseTest : public ResultsTest::Fixture {
protected:
    Screen_MenuOverlay* openPause(int isBonus = 0, int isSecret = 0)
    {
        PropertyList list;
        list.setValueForKey("IsBonus", Property(isBonus));
        list.setValueForKey("IsSecret", Property(isSecret));
        openOverGame(Tarrow::ST_MENU_OVERLAY, list);
        Screen_MenuOverlay* pause = top<Screen_MenuOverlay>();
        EXPECT_NE(pause, nullptr);
        EXPECT_TRUE(pause && pause->mLayoutLoaded);
        return pause;
    }

    std::string labelText(int id)
    {
        auto* label = dynamic_cast<Widget_Label*>(top<Screen_MenuOverlay>()->mWidgetManager->getWidget(id));
        return label ? label->getText() : "<no label>";
    }

    static bool groupPaused(Platform::AudioChannelGroup* group)
    {
        bool paused = false;
        if (group) {
            group->getPaused(&paused);
        }
        return paused;
    }
    static bool allPaused()
    {
        SoundManager* sound = SoundManager::getInstancePtr();
        return groupPaused(sound->getSfxGroup()) && groupPaused(sound->getVoiceGroup()) &&
               groupPaused(sound->getMusicGroup());
    }
};

TEST_F(Screen_PauseTest, EnterAnnouncesItselfAndPicksTheLayoutByLevelKind)
{
    struct Case {
        int bonus;
        int secret;
        char const* heading;
    };
    Case const cases[] = {
        {0, 0, "Paused"},
        {1, 0, "Bonus level paused"},
        {1, 1, "Bonus level paused"},  // bonus wins over secret
        {0, 1, "Secret level paused"},
    };
    for (Case const& c : cases) {
        restartStack();
        Screen_MenuOverlay* pause = openPause(c.bonus, c.secret);
        ASSERT_TRUE(pause);
        EXPECT_EQ(labelText(2), c.heading) << c.bonus << c.secret;
        for (int id : {110, 111, 112, 113, 500, 501, 502, 503}) {
            EXPECT_NE(pause->mWidgetManager->getWidget(id), nullptr) << id;
        }
        EXPECT_EQ(sent({13, 33}), (std::vector<int>{13, 33}));
        EXPECT_EQ(log.properties[0].stringForKey("location"), "screen_menu_overlay");
        EXPECT_EQ(lastSent(33).intForKey("ScreenName"), 520);
    }
}

TEST_F(Screen_PauseTest, TitleJoinsShorthandAndNameWithFallbacks)
{
    struct Case {
        char const* what;
        char const* level;  // file selected first; empty: none
        char const* name;   // overrides the current level name when set
        int index;          // overrides the level index when >= -1
        Language language;
        int secretFlag;
        char const* expected;
    };
    Case const cases[] = {
        {"plain", "/Tarrow/Levels/springs_02", nullptr, -2, LANGUAGE_ENGLISH_NTSC, 0, "1-2: @Pebble Path"},
        {"french", "/Tarrow/Levels/springs_02", nullptr, -2, LANGUAGE_FRENCH_PAL, 0, "# : @Pebble Path"},
        {"file level", "/Tarrow/Levels/springs_02", "NULL", 1, LANGUAGE_ENGLISH_NTSC, 0, "1-2: my_level"},
        // No list entry for the index: the looked-up text stays (no read past the list).
        {"file level off the list", "/Tarrow/Levels/springs_02", "NULL", 7, LANGUAGE_ENGLISH_NTSC, 0, "1-8: @NULL"},
        {"secret", "/Tarrow/Levels/secret_01", nullptr, -2, LANGUAGE_ENGLISH_NTSC, 1, "@Hidden Spring"},
    };
    for (Case const& c : cases) {
        restartStack();
        GS::resetForTests();
        GS::_selectLevel(c.level);
        GS::mLevelList = {"/Levels/first.png", "/Levels/sub.dir/my_level.png"};
        if (c.name) {
            GS::currentLevelName = c.name;
        }
        if (c.index >= -1) {
            GS::currentLevelIndex = c.index;
        }
        TextManager::mCurrentLanguage = c.language;
        ASSERT_TRUE(openPause(0, c.secretFlag)) << c.what;
        // "@name" stands for the text the table gives for the level's name,
        // "#" for the level's shorthand in the current language.
        std::string expected = c.expected;
        size_t const hash = expected.find('#');
        if (hash != std::string::npos) {
            expected.replace(hash, 1,
                             GS::levelShorthand(GS::currentLevelPackIndex, GS::currentLevelIndex, GS::currentStoryline,
                                                GS::currentLevelIsBonus, false));
        }
        size_t const at = expected.find('@');
        if (at != std::string::npos) {
            expected = expected.substr(0, at) + TextManager::getString(expected.substr(at + 1));
        }
        EXPECT_EQ(labelText(100), expected) << c.what;
        TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
    }
}

TEST_F(Screen_PauseTest, SwitchesKeepTheLevelSilentUntilANavigationButton)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    sound->setMusicVolume(0.0f);
    sound->stopMusic();
    GS::musicOn = false;
    Screen_MenuOverlay* pause = openPause();
    ASSERT_TRUE(pause);
    EXPECT_FALSE(allPaused()) << "showing the menu pauses nothing by itself";

    tap(111);  // music back on: the volume returns, no menu music starts
    EXPECT_TRUE(allPaused());
    EXPECT_EQ(sound->mMusicVolume, 0.5f);
    EXPECT_FALSE(sound->isMusicPlaying());
    EXPECT_TRUE(dynamic_cast<Widget_Toggle*>(pause->mWidgetManager->getWidget(111))->mOn);
    EXPECT_EQ(rec.count("_stopTalkAnimation"), 0);

    tap(112);  // voice: a talking character stops at once
    EXPECT_TRUE(allPaused());
    ASSERT_EQ(rec.count("_stopTalkAnimation"), 1);
    EXPECT_TRUE(rec.gameCalls.back().a);

    tap(501);  // level list: sounds back, the level select queued
    EXPECT_FALSE(allPaused());
    EXPECT_TRUE(pause->mHandlingEvent);

    // Nothing else reacts any more.
    size_t const transitions = rec.transitions.size();
    tap(110);
    tap(502);
    EXPECT_FALSE(allPaused());
    EXPECT_EQ(rec.transitions.size(), transitions);
}

TEST_F(Screen_PauseTest, ResumeAndBackKeyPopOnceAndBringTheSoundBack)
{
    Screen_MenuOverlay* pause = openPause();
    ASSERT_TRUE(pause);
    tap(110);
    ASSERT_TRUE(allPaused());
    pause->backKeyPressed();
    pause->backKeyPressed();
    EXPECT_FALSE(allPaused()) << "the back key resumes the level's sound as the resume button does";
    frame();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_GAME});

    restartStack();
    ASSERT_TRUE(openPause());
    tap(500);
    frame();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_GAME});
}

TEST_F(Screen_PauseTest, NextLevelLeadsByProgressAndActsOnce)
{
    struct Case {
        char const* what;
        char const* level;
        std::vector<unsigned> pushes;  // what the stand-ins receive once settled
        int nextLevelCalls;
    };
    Case const cases[] = {
        // Pebble Path's successor is locked and open to progress: the game goes on.
        {"middle of a pack", "/Tarrow/Levels/springs_02", {}, 1},
        // The last level of the first pack: the world select.
        {"last of pack 0", "/Tarrow/Levels/springs_04", {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_WORLD_SELECT}, 0},
        // The gift level after Midwinter Melt can't be reached by progress: the level list.
        {"next not unlockable", "/Tarrow/Levels/caverns_03", {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_LEVEL_SELECT},
         0},
        // The last level of the third pack: the story scene that closes the chapters.
        {"last of pack 2", "/Tarrow/Levels/mirror_04", {Tarrow::ST_PUPPET_SHOW}, 0},
        // The last secret level, like every pack's last but the third: the world select.
        {"last secret level", "/Tarrow/Levels/secret_02", {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_WORLD_SELECT}, 0},
        // A level outside the packs has no next level to unlock: the level list.
        {"outside the packs", "/Tarrow/Levels/sample_cavern", {Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_LEVEL_SELECT},
         0},
    };
    for (Case const& c : cases) {
        restartStack();
        GS::resetForTests();
        ASSERT_TRUE(GS::_selectLevel(c.level) || true);
        SoundManager::getInstancePtr()->playMusicFromGroup(1, true);
        Screen_MenuOverlay* pause = openPause();
        ASSERT_TRUE(pause) << c.what;
        Widget::WidgetActionRet ret;
        pause->handleEvent(503, ret, nullptr);
        pause->mHandlingEvent = false;  // even a second event past the guard acts once
        pause->handleEvent(503, ret, nullptr);
        frames(12);
        EXPECT_EQ(rec.pushedNames(), c.pushes) << c.what;
        EXPECT_EQ(rec.count("nextLevel"), c.nextLevelCalls) << c.what;
        if (c.nextLevelCalls) {
            EXPECT_TRUE(rec.gameCalls.back().a && rec.gameCalls.back().b);
            EXPECT_FALSE(SoundManager::getInstancePtr()->isMusicPlaying()) << c.what;
            EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_GAME}) << c.what;
        }
    }
}

// Once its layout is in, the overlay shows the switches as the settings stand
// and gives every button the smallest text scale among them; the main menu
// button leaves for the main menu.
TEST_F(Screen_PauseTest, SwitchesShowTheSettingsButtonsShareOneTextScaleAndMainMenuLeaves)
{
    struct Case {
        bool sound, music, voice, subtitles;
    };
    for (Case const c : {Case{true, false, true, false}, Case{false, true, false, true}}) {
        restartStack();
        GS::soundOn = c.sound;
        GS::musicOn = c.music;
        GS::voiceOn = c.voice;
        GS::subtitlesOn = c.subtitles;
        Screen_MenuOverlay* pause = openPause();
        ASSERT_TRUE(pause);
        bool const expected[] = {c.sound, c.music, c.voice, c.subtitles};
        for (int k = 0; k < 4; ++k) {
            auto* toggle = dynamic_cast<Widget_Toggle*>(pause->mWidgetManager->getWidget(110 + k));
            ASSERT_NE(toggle, nullptr) << 110 + k;
            EXPECT_EQ(toggle->mOn, expected[k]) << 110 + k;
        }
    }

    // One long caption, squeezed to fit its button, sets the scale of them all.
    restartStack();
    std::string const ours = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/SN_MenuOverlay.xml";
    std::ifstream in(ours);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t const at = text.find("text=\"MAIN_MENU\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 16, "text=\"MAIN MENU AND EVERY OTHER PLACE TOO\"");
    mDir.write("/Tarrow/Data/SN_MenuOverlay.xml", text);
    Screen_MenuOverlay* pause = openPause();
    ASSERT_TRUE(pause);
    std::vector<float> scales;
    for (int id : {500, 501, 502, 503}) {
        auto* button = dynamic_cast<Widget_PushButton*>(pause->mWidgetManager->getWidget(id));
        ASSERT_NE(button, nullptr) << id;
        scales.push_back(button->getTextScale());
    }
    for (float scale : scales) {
        EXPECT_EQ(scale, scales.front());
    }

    tap(502);
    frames(12);
    ASSERT_FALSE(rec.pushedNames().empty());
    EXPECT_EQ(rec.pushedNames().back(), unsigned(Tarrow::ST_MAIN_MENU));
}

// A layout that cannot be read leaves the overlay bare, but the back key
// still takes the player back to the level.
TEST_F(Screen_PauseTest, WithoutItsLayoutTheBackKeyStillResumes)
{
    mDir.write("/Tarrow/Data/SN_MenuOverlay.xml", "not a layout");
    PropertyList list;
    openOverGame(Tarrow::ST_MENU_OVERLAY, list);
    Screen_MenuOverlay* pause = top<Screen_MenuOverlay>();
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->mLayoutLoaded);
    EXPECT_EQ(pause->mWidgetManager->getWidget(100), nullptr);
    pause->backKeyPressed();
    frame();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_GAME});
}

// The overlay draws its widgets over the whole screen, y growing downwards,
// in every draw layer but 0.
TEST_F(Screen_PauseTest, WidgetsAreDrawnOverTheScreenInLayersAboveZero)
{
    mDir.write("/Tarrow/Data/SN_MenuOverlay.xml", R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0.25 0.25" size="0.5 0.5" bgBlendColorRGBA="255 0 0 255"/>
</Widgets>)");
    openOverGame(Tarrow::ST_MENU_OVERLAY, PropertyList());
    Screen_MenuOverlay* pause = top<Screen_MenuOverlay>();
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(pause->mLayoutLoaded);

    clear(Color(0, 0, 0, 255));
    pause->draw(0);
    drawn();
    EXPECT_TRUE(near(pixel(16, 16), OstraTest::kBlack)) << "layer 0 draws nothing";

    for (int layer : {1, 2}) {
        SCOPED_TRACE(layer);
        clear(Color(0, 0, 0, 255));
        pause->draw(layer);
        drawn();
        EXPECT_TRUE(near(pixel(16, 16), OstraTest::kRed));  // the top left quarter
        EXPECT_TRUE(near(pixel(16, 48), OstraTest::kBlack));
        EXPECT_TRUE(near(pixel(48, 48), OstraTest::kBlack));
        EXPECT_TRUE(near(pixel(48, 16), OstraTest::kBlack));
    }
}

// Each list is read over what the one before left: an absent key keeps its
// flag, a present one sets it to whether the value is 1.
TEST_F(Screen_PauseTest, AnAbsentLevelKindKeyLeavesItsFlag)
{
    struct Step {
        char const* what;
        int bonus;   // -1: no "IsBonus" key
        int secret;  // -1: no "IsSecret" key
        bool isBonus;
        bool isSecret;
    };
    Step const steps[] = {
        {"neither key", -1, -1, false, false},
        {"both set", 1, 1, true, true},
        {"neither key again", -1, -1, true, true},
        {"secret only, cleared", -1, 0, true, false},
        {"bonus only, 2 is not 1", 2, -1, false, false},
        {"secret only, set", -1, 1, false, true},
    };
    Screen_MenuOverlay pause;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        PropertyList list;
        if (step.bonus >= 0) {
            list.setValueForKey("IsBonus", Property(step.bonus));
        }
        if (step.secret >= 0) {
            list.setValueForKey("IsSecret", Property(step.secret));
        }
        pause.loadPropertyList(list);
        EXPECT_EQ(pause.mIsBonus, step.isBonus);
        EXPECT_EQ(pause.mIsSecret, step.isSecret);
    }

    // Pushed without either key, the overlay is a plain level's.
    openOverGame(Tarrow::ST_MENU_OVERLAY, PropertyList());
    ASSERT_NE(top<Screen_MenuOverlay>(), nullptr);
    EXPECT_EQ(labelText(2), "Paused");
}

}  // namespace
