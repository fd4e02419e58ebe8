// The settings page over its backdrop: the switches' states and labels from
// the flags, each switch's effect on the sound manager, the flags, the save
// database and the analytics, the confirming voice line and subtitle, and
// where the buttons and the back key lead.
#include "game/screens/Screen_Settings.h"

#include "SettingsPagesFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

namespace {

using namespace Ostra;
using SettingsPagesTest::serviceCalls;
using Tarrow::Screen_Settings;
namespace GS = Tarrow::GameSettings;

class Screen_SettingsTest : public SettingsPagesTest::Fixture {
protected:
    // The result can be null when opening fails, as EXPECT does not stop the test; callers that
    // use the pointer check it first.
    Screen_Settings* openSettings()
    {
        open({Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS});
        Screen_Settings* screen = top<Screen_Settings>();
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }

    // Gives null when the widget is of another type, so a wrong layout shows up as a failed check.
    Widget_Toggle* toggle(Screen_Settings* screen, int id)
    {
        return dynamic_cast<Widget_Toggle*>(screen->mWidgetManager->getWidget(id));
    }
    Widget_Label* label(Screen_Settings* screen, int id)
    {
        return dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(id));
    }

    // The "type" of every settings change reported so far (page views of the
    // pages the buttons open are left out).
    std::vector<std::string> analytics() const
    {
        std::vector<std::string> types;
        for (size_t i = 0; i < log.ids.size(); ++i) {
            if (log.ids[i] == 13 && log.properties[i].stringForKey("Event") != "page_view") {
                // A stray event of another kind is reported as a failure here, yet its type is
                // still collected, so the caller's comparison shows it too.
                EXPECT_EQ(log.properties[i].stringForKey("Event"), "game_action");
                EXPECT_EQ(log.properties[i].stringForKey("context"), "settings");
                EXPECT_EQ(log.properties[i].stringForKey("action"), "change");
                types.push_back(log.properties[i].stringForKey("type"));
            }
        }
        return types;
    }

    // Callers compare this count before and after a tap, because other sounds may already be
    // playing.
    static int playingChannels()
    {
        int count = 0;
        SoundManager::getInstancePtr()->getAudioSystem()->getChannelsPlaying(&count);
        return count;
    }
};

TEST_F(Screen_SettingsTest, EnterShowsTheStoredStatesAndAnnouncesItself)
{
    // Set before the page opens, since the switches take their state from the flags on entering.
    // Music and voice are left on, which gives the test both states.
    GS::soundOn = false;
    GS::subtitlesOn = false;
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);

    struct Expect {
        int id;
        bool on;
    };
    for (Expect e : {Expect{110, false}, Expect{111, true}, Expect{112, true}, Expect{113, false}}) {
        ASSERT_NE(toggle(screen, e.id), nullptr) << e.id;
        EXPECT_EQ(toggle(screen, e.id)->mOn, e.on) << e.id;
        // A switch's state label has the switch's id plus 200, so 110 goes with 310.
        Widget_Label* state = label(screen, e.id + 200);
        ASSERT_NE(state, nullptr) << e.id;
        EXPECT_EQ(state->getText(), e.on ? "On" : "Off") << e.id;
        // The text sits on the side that matches the state: "On" to the right, "Off" to the left.
        EXPECT_EQ(state->getHAlign(), e.on ? Widget_Label::HA_RIGHT : Widget_Label::HA_LEFT) << e.id;
    }

    auto* language = dynamic_cast<Widget_PushButton*>(screen->mWidgetManager->getWidget(120));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->getText(), "\xE2\x9C\x88 Language");

    // 33 with the page's number on enter; 7 once the layout is in.
    EXPECT_EQ(sent({7, 33}), (std::vector<int>{7, 33}));
    for (size_t i = 0; i < log.ids.size(); ++i) {
        if (log.ids[i] == 33) {
            EXPECT_EQ(log.properties[i].intForKey("ScreenName", -1), 525);
        }
    }
}

TEST_F(Screen_SettingsTest, EachSwitchChangesVolumeFlagRowAndReportsOnce)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    struct Case {
        char const* name;
        int id;
        // For the subtitle cases this value is not applied, because no volume belongs to that
        // switch.
        float volumeBefore;  // of the switch's kind; subtitles use subtitlesBefore
        bool subtitlesBefore;
        bool expectOn;
        char const* row;
        char const* event;
    };
    // Each result is the reverse of what was there before: a music volume of 0.5 counts as on and
    // is switched off, while 0.0 counts as off and is switched on.
    const Case cases[] = {
        {"sound off", 110, 1.0f, true, false, "AudioOn", "audio_off"},
        {"sound on", 110, 0.0f, true, true, "AudioOn", "audio_on"},
        {"music off", 111, 0.5f, true, false, "MusicOn", "music_off"},
        {"music on", 111, 0.0f, true, true, "MusicOn", "music_on"},
        {"voice off", 112, 1.0f, true, false, "VoiceOn", "voice_off"},
        {"voice on", 112, 0.0f, true, true, "VoiceOn", "voice_on"},
        {"subtitles off", 113, 1.0f, true, false, "SubtitlesOn", "subtitles_off"},
        {"subtitles on", 113, 1.0f, false, true, "SubtitlesOn", "subtitles_on"},
    };
    for (Case const& c : cases) {
        // Each case gets a new page and the same starting volumes, so nothing carries over from
        // the case before.
        restartStack();
        sound->setSoundVolume(1.0f);
        sound->setMusicVolume(0.5f);
        sound->setVoiceVolume(1.0f);
        sound->stopMusic();
        GS::soundOn = GS::musicOn = GS::voiceOn = true;
        GS::subtitlesOn = c.subtitlesBefore;
        // The widget shows "on" whatever the volume: the volume decides.
        if (c.id == 110) sound->setSoundVolume(c.volumeBefore);
        if (c.id == 111) sound->setMusicVolume(c.volumeBefore);
        if (c.id == 112) sound->setVoiceVolume(c.volumeBefore);
        // There is no WHERE, so all rows get the opposite of the expected result. For "sound off"
        // they all start at "1"; afterwards AudioOn must be "0" and the other three still "1",
        // which exposes both a missing write and one to the wrong row.
        exec(std::string("UPDATE Settings SET Value = '") + (c.expectOn ? "0" : "1") + "'");
        Screen_Settings* screen = openSettings();
        ASSERT_TRUE(screen) << c.name;
        // Opening the page sends messages of its own; dropping them leaves only what the tap
        // causes.
        log.ids.clear();
        log.properties.clear();
        serviceCalls() = SettingsPagesTest::ServiceCalls();
        int const channelsBefore = playingChannels();

        tap(c.id);

        // Compares the whole list, so a second report fails just as a missing one does.
        EXPECT_EQ(analytics(), std::vector<std::string>{c.event}) << c.name;
        EXPECT_EQ(setting(c.row), c.expectOn ? "1" : "0") << c.name;
        for (char const* other : {"AudioOn", "MusicOn", "VoiceOn", "SubtitlesOn"}) {
            if (std::string(other) != c.row) {
                EXPECT_EQ(setting(other), c.expectOn ? "0" : "1") << c.name << " touched " << other;
            }
        }
        EXPECT_EQ(toggle(screen, c.id)->mOn, c.expectOn) << c.name;
        EXPECT_EQ(label(screen, c.id + 200)->getText(), c.expectOn ? "On" : "Off") << c.name;
        switch (c.id) {
        case 110:
            EXPECT_EQ(GS::soundOn, c.expectOn) << c.name;
            EXPECT_EQ(sound->mSoundVolume, c.expectOn ? 1.0f : 0.0f) << c.name;
            // The click must take a channel in both directions, even when the tap has just brought
            // the sound volume to 0.
            EXPECT_EQ(playingChannels(), channelsBefore + 1) << c.name << ": the switch's click";
            break;
        case 111:
            EXPECT_EQ(GS::musicOn, c.expectOn) << c.name;
            // Music comes back at 0.5, whereas sound and voice come back at 1.0.
            EXPECT_EQ(sound->mMusicVolume, c.expectOn ? 0.5f : 0.0f) << c.name;
            EXPECT_EQ(sound->isMusicPlaying(), c.expectOn) << c.name;
            if (c.expectOn) {
                // Switching on from this page also starts the music, and it has to come from group
                // 1.
                EXPECT_EQ(sound->getCurrentMusicGroup(), 1) << c.name;
            }
            break;
        case 112:
            EXPECT_EQ(GS::voiceOn, c.expectOn) << c.name;
            EXPECT_EQ(sound->mVoiceVolume, c.expectOn ? 1.0f : 0.0f) << c.name;
            // The line is spoken only on switching on; switching off must leave the list empty.
            EXPECT_EQ(serviceCalls().voiceLocations,
                      c.expectOn ? std::vector<std::string>{"got_goblin"} : std::vector<std::string>{})
                << c.name;
            break;
        case 113:
            EXPECT_EQ(GS::subtitlesOn, c.expectOn) << c.name;
            if (c.expectOn) {
                // Has to stop the test on failure, because the lines below read element 0.
                ASSERT_EQ(serviceCalls().subtitles.size(), 1u) << c.name;
                EXPECT_EQ(serviceCalls().subtitles[0].first, TextManager::getString("SUBTITLES_ON"));
                EXPECT_EQ(serviceCalls().subtitles[0].second, 2.0f);
                EXPECT_EQ(serviceCalls().subtitleColors[0], Color::Black);
            } else {
                EXPECT_TRUE(serviceCalls().subtitles.empty()) << c.name;
            }
            break;
        }
    }
}

TEST_F(Screen_SettingsTest, MusicStartsOnlyWhenAskedAndVoicePackOnlyChangesOutsideALevel)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    // A manager with no screen and no widgets is enough, as the handler is static and takes the
    // manager as an argument. That is how another overlay can share it.
    WidgetManager manager(nullptr, Vector2(320, 480));
    Widget::WidgetActionRet ret{};

    // The pause overlay's way: the volume comes back, no menu music.
    sound->setMusicVolume(0.0f);
    // The last argument says whether switching music on may also start it. The id counts as
    // handled either way.
    EXPECT_TRUE(Screen_Settings::_handleAudioToggles(111, ret, nullptr, &manager, false));
    EXPECT_EQ(sound->mMusicVolume, 0.5f);
    EXPECT_FALSE(sound->isMusicPlaying());

    // Turning music off stops what plays.
    sound->playMusicFromGroup(2, false);
    ASSERT_TRUE(sound->isMusicPlaying());
    Screen_Settings::_handleAudioToggles(111, ret, nullptr, &manager, true);
    EXPECT_FALSE(sound->isMusicPlaying());

    // Voice on inside a level keeps the level's pack; from the menus the first pack.
    sound->setVoiceVolume(0.0f);
    GS::currentLevelPackIndex = 3;
    // Puts the game screen on the stack, which is how the handler can tell that a level is
    // running.
    open({Tarrow::ST_GAME});
    Screen_Settings::_handleAudioToggles(112, ret, nullptr, &manager, false);
    EXPECT_EQ(GS::currentLevelPackIndex, 3);
    // The call above turned voice on, so the volume goes back to 0; otherwise the next 112 would
    // switch it off and the pack would not be tested.
    sound->setVoiceVolume(0.0f);
    // Empties the stack, so the same call now counts as made from the menus and the pack index
    // goes from 3 to 0.
    ScreenManager::resetForTests();
    Screen_Settings::_handleAudioToggles(112, ret, nullptr, &manager, false);
    EXPECT_EQ(GS::currentLevelPackIndex, 0);
    // Both calls spoke the confirming line; being inside a level affects the pack but not the
    // line.
    EXPECT_EQ(serviceCalls().voiceLocations.size(), 2u);
}

TEST_F(Screen_SettingsTest, OtherIdsAndPartialLayoutsAreLeftAlone)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    WidgetManager manager(nullptr, Vector2(320, 480));
    Widget::WidgetActionRet ret{};
    float const volumes[] = {sound->mSoundVolume, sound->mMusicVolume, sound->mVoiceVolume};
    // 109 and 114 lie just outside the four switches, and 310 is a state label. False tells the
    // caller that the id is still its own to deal with.
    for (int id : {0, 100, 109, 114, 120, 310}) {
        EXPECT_FALSE(Screen_Settings::_handleAudioToggles(id, ret, nullptr, &manager, true)) << id;
    }
    // An id that is not handled must not send any message either, so no change is reported for it.
    EXPECT_TRUE(log.ids.empty());
    EXPECT_EQ(sound->mSoundVolume, volumes[0]);
    EXPECT_EQ(sound->mMusicVolume, volumes[1]);
    EXPECT_EQ(sound->mVoiceVolume, volumes[2]);
    EXPECT_EQ(setting("AudioOn"), "1");

    // A layout with one switch and no labels, as the pause overlay's may be.
    auto* music = new Widget_Toggle(111, Vector2(10, 10), Vector2(20, 20));
    manager.addWidget(music, 1);
    GS::musicOn = true;
    // Only the flag changes between these two updates, which shows that the display follows the
    // flag, while a tap goes by the volume.
    Screen_Settings::_updateAudioButtons(&manager);
    EXPECT_TRUE(music->mOn);
    GS::musicOn = false;
    Screen_Settings::_updateAudioButtons(&manager);
    EXPECT_FALSE(music->mOn);
    // This call and the next have no result to compare. They pass by returning: a null manager and
    // a label id that is not in the layout must both be tolerated.
    Screen_Settings::_updateAudioButtons(nullptr);
    Screen_Settings::_updateToggleLabel(&manager, music, 311);
}

TEST_F(Screen_SettingsTest, BackLeavesForTheMainMenuOnce)
{
    openSettings();
    // The first request starts the way out; the back key right after it must not start another.
    // The single pushed screen below proves that.
    tap(100);
    top<Screen_Settings>()->backKeyPressed();
    settle();
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_MAIN_MENU});
    EXPECT_EQ(transitionIds(), (std::vector<unsigned>{1, 5}));
    ASSERT_NE(rec.listOf(Tarrow::ST_MAIN_MENU), nullptr);
    // The default of -1 makes a missing key fail, so the menu must be told outright not to play
    // its intro.
    EXPECT_EQ(rec.listOf(Tarrow::ST_MAIN_MENU)->intForKey("PlayIntro", -1), 0);
    EXPECT_EQ(rec.pushedStandIns.size(), 1u);
    // Going back changes no setting, so no analytics message may be sent.
    EXPECT_TRUE(sent({13}).empty());
}

TEST_F(Screen_SettingsTest, ButtonsLeadToTheLanguagePickerProfileAndCredits)
{
    struct Case {
        int button;
        std::vector<unsigned> stack;
        std::vector<std::string> analytics;
    };
    // The language picker takes the place of the whole stack, backdrop included, and reports
    // nothing. Profile and credits keep the backdrop and each report one change.
    const Case cases[] = {
        {120, {Tarrow::ST_LANGUAGES}, {}},
        {121, {Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS_PROFILE}, {"profile"}},
        {122, {Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_CREDITS}, {"credits"}},
    };
    for (Case const& c : cases) {
        restartStack();
        openSettings();
        // Cleared after opening, so that the analytics compared below come from the button alone.
        log.ids.clear();
        log.properties.clear();
        tap(c.button);
        settle();
        EXPECT_EQ(names(), c.stack) << c.button;
        EXPECT_EQ(analytics(), c.analytics) << c.button;
        // Only the language button's transition is checked in detail: it lasts 0.5 with a pause of
        // 0.1, and the default of -1 would expose a missing pause.
        if (c.button == 120) {
            ASSERT_EQ(rec.transitions.size(), 1u);
            EXPECT_EQ(rec.transitions[0].id, 1u);
            EXPECT_FLOAT_EQ(rec.transitions[0].duration, 0.5f);
            EXPECT_FLOAT_EQ(rec.transitions[0].properties.floatForKey(Transition::tk_pauseLength, -1.0f), 0.1f);
        }
    }
}

TEST_F(Screen_SettingsTest, ReloadFontsOnRequest)
{
    PropertyList list;
    // The value is 0 on purpose: having the key is what asks for the reload, whatever it holds.
    list.setValueForKey("ReloadFonts", Property(0));
    ScreenManager::pushScreen(Tarrow::ST_SETTINGS, list);
    // A second push without the key. One reload in total shows that an ordinary opening adds none.
    ScreenManager::pushScreen(Tarrow::ST_SETTINGS);
    ScreenManager::commitScreenChanges();
    frame(0.0f);
    EXPECT_EQ(serviceCalls().fontReloads, 1);
}

}  // namespace
