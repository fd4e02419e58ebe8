// The earlier game's settings on the shipped layout and the seed save
// database: the toggles and the rows they keep, the language button's fresh
// screen, the slide-in, the buttons whose screens the demo lacks, back and
// cloud sync on leaving.
#include "earlier_game/screens/Screen_Settings.h"

#include "KesselMenusFixture.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "game/progress/GameSettings.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Utilities/PlatformManager.h"

namespace {

using Kessel::Screen_Settings;
using GS = Kessel::GameSettings;

class KesselSettingsTest : public KesselMenus::Fixture {
protected:
    Screen_Settings* openSettings(Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        open(Kessel::SCREEN_SETTINGS, list);
        Screen_Settings* screen = top<Screen_Settings>();
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }

    static std::string setting(char const* name)
    {
        return value(std::string("SELECT Value FROM Settings WHERE Name = '") + name + "'");
    }

    static std::string picture(Screen_Settings* screen, int id)
    {
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(screen->mWidgetManager->getWidget(id));
        return button && button->getNormalTexture().get() ? button->getNormalTexture()->getFileName() : "<none>";
    }
};

// A visit starts with a fresh sound manager at full volume: the switches the
// player turned off on an earlier visit are read back from their rows.
TEST_F(KesselSettingsTest, SwitchesTurnedOffStayOffOnTheNextVisit)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    press(screen, Screen_Settings::kMusicToggle);
    ASSERT_EQ(setting("MusicOn"), "0");

    // The next visit.
    GS::musicOn = true;
    GS::soundOn = true;
    sound->setMusicVolume(1.0f);
    sound->setSoundVolume(1.0f);
    GS::applyStoredAudioSwitches();
    EXPECT_FALSE(GS::musicOn);
    EXPECT_EQ(sound->mMusicVolume, 0.0f);
    EXPECT_TRUE(GS::soundOn) << "'AudioOn' is 1";
    EXPECT_EQ(sound->mSoundVolume, 1.0f);

    // Rows that say on, or are missing, leave the newer game's choice alone.
    exec("UPDATE Settings SET Value = '0' WHERE Name = 'AudioOn'");
    exec("DELETE FROM Settings WHERE Name = 'MusicOn'");
    GS::musicOn = true;
    sound->setMusicVolume(1.0f);
    GS::applyStoredAudioSwitches();
    EXPECT_TRUE(GS::musicOn);
    EXPECT_EQ(sound->mMusicVolume, 1.0f);
    EXPECT_FALSE(GS::soundOn);
    EXPECT_EQ(sound->mSoundVolume, 0.0f);
}

TEST_F(KesselSettingsTest, TogglesChangeVolumeFlagAndRowAtOnce)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    EXPECT_EQ(picture(screen, Screen_Settings::kMusicToggle), "/Textures/button_music_on.png");

    press(screen, Screen_Settings::kMusicToggle);
    EXPECT_EQ(sound->mMusicVolume, 0.0f);
    EXPECT_FALSE(GS::musicOn);
    EXPECT_EQ(setting("MusicOn"), "0");
    EXPECT_EQ(picture(screen, Screen_Settings::kMusicToggle), "/Textures/button_music_off.png");
    press(screen, Screen_Settings::kMusicToggle);
    EXPECT_EQ(sound->mMusicVolume, 1.0f);
    EXPECT_TRUE(GS::musicOn);
    EXPECT_EQ(setting("MusicOn"), "1");
    EXPECT_EQ(picture(screen, Screen_Settings::kMusicToggle), "/Textures/button_music_on.png");

    press(screen, Screen_Settings::kSoundToggle);
    EXPECT_EQ(sound->mSoundVolume, 0.0f);
    EXPECT_FALSE(GS::soundOn);
    EXPECT_EQ(setting("AudioOn"), "0");
    EXPECT_EQ(picture(screen, Screen_Settings::kSoundToggle), "/Textures/button_sfxoff.png");
    // The music row was not touched by the sound toggle.
    EXPECT_EQ(setting("MusicOn"), "1");
}

TEST_F(KesselSettingsTest, LanguageButtonReplacesTheScreenAndKeepsTheRows)
{
    exec("UPDATE Settings SET Value = '0' WHERE Name = 'AudioOn'");
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::Vector2 const offset = screen->tileOffset();
    Ostra::BitmapFont const* font = Ostra::FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(font, nullptr);
    std::string const face = font->mFontName;
    press(screen, Screen_Settings::kLanguageButton);
    frame();
    Screen_Settings* fresh = top<Screen_Settings>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    EXPECT_TRUE(fades.empty());
    EXPECT_NE(Ostra::TextManager::mCurrentLanguage, Ostra::LANGUAGE_ENGLISH_NTSC);
    EXPECT_EQ(value("SELECT EventStringValue FROM PlayerData WHERE EventName = 'PreferredLanguage'"),
              Ostra::TextManager::languageToString(Ostra::TextManager::mCurrentLanguage));
    // The background goes on from where it stood, one step further.
    EXPECT_GT(fresh->tileOffset().X, offset.X);
    EXPECT_EQ(fresh->slideTimeLeft(), 0.0f);
    EXPECT_EQ(setting("AudioOn"), "0");
    EXPECT_EQ(setting("MusicOn"), "1");
    // The fonts were reloaded for the new language: French draws with the
    // earlier game's own Latin face.
    ASSERT_NE(Ostra::FontManager::getInstancePtr()->getFont("normal"), nullptr);
    EXPECT_NE(Ostra::FontManager::getInstancePtr()->getFont("normal")->mFontName, face);
    EXPECT_EQ(Ostra::FontManager::getInstancePtr()->getFont("normal")->mFontName, "Bleeker");
}

TEST_F(KesselSettingsTest, ControlsSlideInFromTheSideAskedFor)
{
    struct Case {
        int reverse;
        float startOffset;  // of widget 20 from its home, in points
    } const cases[] = {{0, 320.0f}, {1, -320.0f}};
    for (Case const& c : cases) {
        restartStack();
        Screen_Settings* still = openSettings();
        float const home = still->mWidgetManager->getWidget(20)->getLocalPosition().X;
        restartStack();
        Ostra::PropertyList list;
        list.setValueForKey("SkipIntro", Ostra::Property(0));
        list.setValueForKey("ReverseIntro", Ostra::Property(c.reverse));
        Ostra::ScreenManager::pushScreen(Kessel::SCREEN_SETTINGS, list);
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
        Screen_Settings* screen = top<Screen_Settings>();
        ASSERT_TRUE(screen);
        EXPECT_NEAR(screen->mWidgetManager->getWidget(20)->getLocalPosition().X - home, c.startOffset, 0.5f);
        for (int i = 0; i < 20; ++i) {
            frame();
        }
        EXPECT_NEAR(screen->mWidgetManager->getWidget(20)->getLocalPosition().X, home, 0.5f) << c.reverse;
    }
}

TEST_F(KesselSettingsTest, ButtonsToScreensTheDemoLacksAndBackLeadToTheMainMenu)
{
    for (int widget : {int(Screen_Settings::kSlideOutButton), int(Screen_Settings::kFadeOutButton),
                       int(Screen_Settings::kBackButton)}) {
        restartStack();
        Screen_Settings* screen = openSettings();
        ASSERT_TRUE(screen);
        press(screen, widget);
        press(screen, widget);
        // Button 23 first slides the controls out (0.25 s).
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU)) << widget;
        EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1) << widget;
    }
}

TEST_F(KesselSettingsTest, LeavingSendsCloudSyncOnlyWhenItIsOn)
{
    for (char const* cloud : {"0", "1"}) {
        restartStack();
        exec(std::string("UPDATE Settings SET Value = '") + cloud + "' WHERE Name = 'CloudSync'");
        Screen_Settings* screen = openSettings();
        ASSERT_TRUE(screen);
        screen->backKeyPressed();
        settle();
        EXPECT_EQ(heard.count(79), cloud[0] == '1' ? 1 : 0) << cloud;
    }
}

TEST_F(KesselSettingsTest, GraphicsButtonStepsThroughThreeMemoryClasses)
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int const savedMemory = platform->mMemoryLevel;
    int const savedFlags = platform->mPlatformFlags;
    platform->mMemoryLevel = 256;
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(screen->mWidgetManager->getWidget(26));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getText(), Ostra::TextManager::getString("GFX_3"));
    struct Step {
        int memory;
        int reports;  // messages 64 so far
        char const* text;
    } const steps[] = {{64, 1, "GFX_1"}, {128, 2, "GFX_2"}, {512, 2, "GFX_4"}, {64, 3, "GFX_1"}};
    for (Step const& step : steps) {
        press(screen, Screen_Settings::kGraphicsButton);
        EXPECT_EQ(platform->mMemoryLevel, step.memory);
        EXPECT_EQ(platform->mPlatformFlags & Ostra::PlatformManager::MEMORY_MASK, step.memory);
        EXPECT_EQ(heard.count(64), step.reports) << step.memory;
        EXPECT_EQ(button->getText(), Ostra::TextManager::getString(step.text));
    }
    EXPECT_EQ(heard.last(64)->floatForKey("percent"), 0.75f);
    platform->mMemoryLevel = savedMemory;
    platform->mPlatformFlags = savedFlags;
}


// Opening the screen reports it and plays the level-grid music (group 1),
// leaving that music alone when it already plays.
TEST_F(KesselSettingsTest, EnteringReportsItselfAndStartsGroupOneMusicUnlessItPlays)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    struct Case {
        char const* what;
        int playing;  // music group playing before; -1 none
    } const cases[] = {{"no music", -1}, {"the menu music", 0}, {"the level-grid music", 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        sound->stopMusic();
        if (c.playing >= 0) {
            sound->playMusicFromGroup(c.playing, true);
            ASSERT_TRUE(sound->isMusicPlaying());
        }
        // A mark on the channel playing now: a restarted track plays on a new channel at full gain.
        Platform::AudioChannel mark = sound->getMusicChannel();
        mark.setVolume(0.25f);
        openSettings();
        EXPECT_EQ(1, sound->getCurrentMusicGroup());
        EXPECT_TRUE(sound->isMusicPlaying());
        float gain = 0.0f;
        sound->getMusicChannel().getVolume(&gain);
        EXPECT_EQ(c.playing == 1, gain == 0.25f) << gain;
        Ostra::PropertyList const* entered = heard.last(11);
        ASSERT_NE(nullptr, entered);
        EXPECT_EQ("ScreenEvent", entered->stringForKey("Event"));
        EXPECT_EQ("Screen_Settings", entered->stringForKey("ScreenEnter"));
    }
    sound->stopMusic();
}

// Turning sound on plays one sample of group 10; turning it off plays nothing.
TEST_F(KesselSettingsTest, TurningSoundOnPlaysOneSample)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    Platform::AudioSystem* system = sound->getAudioSystem();
    ASSERT_NE(nullptr, system);
    auto playing = [system]() {
        int count = 0;
        system->getChannelsPlaying(&count);
        return count;
    };
    int const before = playing();
    press(screen, Screen_Settings::kSoundToggle);
    ASSERT_EQ(0.0f, sound->mSoundVolume);
    EXPECT_EQ(before, playing());
    press(screen, Screen_Settings::kSoundToggle);
    ASSERT_EQ(1.0f, sound->mSoundVolume);
    EXPECT_EQ(before + 1, playing());
}

}  // namespace
