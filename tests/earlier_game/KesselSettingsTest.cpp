// The earlier game's settings on the shipped layout and the seed save
// database: the toggles and the rows they keep, the language button's fresh
// screen, the slide-in, the buttons whose screens the demo lacks, back and
// cloud sync on leaving.
#include "earlier_game/screens/Screen_Settings.h"

#include "KesselMenusFixture.h"
#include "LogCapture.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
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
    EXPECT_FALSE(sound->isMusicPlaying()) << "turned off, the track stops";
    press(screen, Screen_Settings::kMusicToggle);
    EXPECT_EQ(sound->mMusicVolume, 1.0f);
    EXPECT_TRUE(GS::musicOn);
    EXPECT_EQ(setting("MusicOn"), "1");
    EXPECT_EQ(picture(screen, Screen_Settings::kMusicToggle), "/Textures/button_music_on.png");
    EXPECT_TRUE(sound->isMusicPlaying()) << "turned on, the level-grid music plays again";
    EXPECT_EQ(sound->getCurrentMusicGroup(), 1);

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
    // Exactly: the step on entering, then the one of the frame it has run.
    EXPECT_NEAR(fresh->tileOffset().X, offset.X + 2.0f * KesselConstants::TILE_SPEED.X, 1e-6f);
    EXPECT_NEAR(fresh->tileOffset().Y, offset.Y + 2.0f * KesselConstants::TILE_SPEED.Y, 1e-6f);
    EXPECT_EQ(fresh->slideTimeLeft(), 0.0f);
    EXPECT_EQ(setting("AudioOn"), "0");
    EXPECT_EQ(setting("MusicOn"), "1");
    // The fonts were reloaded for the new language: French draws with the
    // earlier game's own Latin face.
    ASSERT_NE(Ostra::FontManager::getInstancePtr()->getFont("normal"), nullptr);
    EXPECT_NE(Ostra::FontManager::getInstancePtr()->getFont("normal")->mFontName, face);
    EXPECT_EQ(Ostra::FontManager::getInstancePtr()->getFont("normal")->mFontName, "Bleeker");
}

// Round the whole language cycle, each fresh screen's language button reads
// an aeroplane and the language's own word, and its face draws all of it: a
// letter the face lacked would show as "?" and be logged as missing content.
TEST_F(KesselSettingsTest, LanguageButtonShowsItsAeroplaneInEveryFace)
{
    std::vector<Ostra::Language> every;
    Ostra::TextManager::loadScriptFromTSV("/Script/KS.txt", every);
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    for (int step = 0; step < GS::kLanguageCount; ++step) {
        std::string const log = OstraTest::captureLog(
            [&] {
                press(screen, Screen_Settings::kLanguageButton);
                frame();
                screen = top<Screen_Settings>();
                if (screen) {
                    screen->draw(1);  // all its widgets draw in the second layer
                }
            },
            Ostra::Logger::SV_WARN);
        ASSERT_NE(screen, nullptr);
        std::string const language = Ostra::TextManager::languageToString(Ostra::TextManager::mCurrentLanguage);
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(screen->mWidgetManager->getWidget(22));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getText(), "\xE2\x9C\x88 " + Ostra::TextManager::getString("LANGUAGES")) << language;
        EXPECT_EQ(log.find("missing content: glyph"), std::string::npos) << language << "\n" << log;
    }
    EXPECT_EQ(Ostra::TextManager::mCurrentLanguage, Ostra::LANGUAGE_ENGLISH_NTSC) << "the cycle comes round";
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

// A layout that does not read leaves the screen empty but running: nothing is
// set up on the missing widgets and no slide starts, even when one was asked
// for; it goes on updating and drawing, and back still leaves.
TEST_F(KesselSettingsTest, LayoutThatDoesNotLoadLeavesAnEmptyScreenThatStillRuns)
{
    struct Case {
        char const* what;
        char const* bytes;
    } const cases[] = {
        {"not XML", "no layout here"},
        {"another root", "<?xml version=\"1.0\"?><Screens><Widget type=\"WT_LABEL\" id=\"0\"/></Screens>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        mDir.write("/Data/SN_Settings.xml", c.bytes);
        Ostra::PropertyList list;
        list.setValueForKey("SkipIntro", Ostra::Property(0));
        std::string const log =
            OstraTest::captureLog([&] { open(Kessel::SCREEN_SETTINGS, list); }, Ostra::Logger::SV_WARN);
        Screen_Settings* screen = top<Screen_Settings>();
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(screen->mLayoutLoaded);
        EXPECT_NE(log.find("missing content: layout '/Data/SN_Settings.xml'"), std::string::npos) << log;
        EXPECT_EQ(screen->mWidgetManager->getWidget(Screen_Settings::kLanguageButton), nullptr);
        EXPECT_EQ(screen->slideTimeLeft(), 0.0f);
        for (int i = 0; i < 3; ++i) {
            frame();
            screen->draw(1);
        }
        ASSERT_EQ(top<Screen_Settings>(), screen);
        screen->backKeyPressed();
        settle();
        EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    }
}

// Widgets 27 and 28, in a layout that has them, stay hidden; like every
// control from 20 to 28 they slide in with the others.
TEST_F(KesselSettingsTest, Widgets27And28AreHiddenAndSlideWithTheControls)
{
    std::string layout =
        OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/SN_Settings.xml");
    size_t const end = layout.rfind("</Widgets>");
    ASSERT_NE(end, std::string::npos);
    layout.insert(end, "  <Widget type=\"WT_LABEL\" id=\"27\" pos=\"0.2 0.8\" size=\"0.1 0.1\" layer=\"2\"/>\n"
                       "  <Widget type=\"WT_LABEL\" id=\"28\" pos=\"0.8 0.8\" size=\"0.1 0.1\" layer=\"2\"/>\n");
    mDir.write("/Data/SN_Settings.xml", layout);

    Screen_Settings* still = openSettings();
    ASSERT_TRUE(still);
    float home[2] = {};
    for (int i = 0; i < 2; ++i) {
        Ostra::Widget* widget = still->mWidgetManager->getWidget(27 + i);
        ASSERT_NE(widget, nullptr) << 27 + i;
        EXPECT_FALSE(widget->isVisible()) << 27 + i;
        home[i] = widget->getLocalPosition().X;
    }

    restartStack();
    Ostra::PropertyList list;
    list.setValueForKey("SkipIntro", Ostra::Property(0));
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_SETTINGS, list);
    Ostra::ScreenManager::commitScreenChanges();
    Ostra::ScreenManager::update(0.0f);
    Screen_Settings* screen = top<Screen_Settings>();
    ASSERT_TRUE(screen);
    for (int i = 0; i < 2; ++i) {
        Ostra::Widget* widget = screen->mWidgetManager->getWidget(27 + i);
        ASSERT_NE(widget, nullptr);
        EXPECT_NEAR(widget->getLocalPosition().X - home[i], 320.0f, 0.5f) << 27 + i;
    }
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    for (int i = 0; i < 2; ++i) {
        Ostra::Widget* widget = screen->mWidgetManager->getWidget(27 + i);
        EXPECT_NEAR(widget->getLocalPosition().X, home[i], 0.5f) << 27 + i;
        EXPECT_FALSE(widget->isVisible()) << 27 + i;
    }
}

TEST_F(KesselSettingsTest, ButtonsToScreensTheDemoLacksAndBackLeadToTheMainMenu)
{
    for (int widget : {int(Screen_Settings::kSlideOutButton), int(Screen_Settings::kFadeOutButton),
                       int(Screen_Settings::kBackButton)}) {
        SCOPED_TRACE(widget);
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
        // The slide hands over without a transition; back, pressed twice,
        // fades once.
        if (widget == Screen_Settings::kSlideOutButton) {
            EXPECT_TRUE(fades.empty());
        } else if (widget == Screen_Settings::kBackButton) {
            EXPECT_EQ(fades.size(), 1u);
        }
    }
}

// A curve file that does not read leaves the curve manager's flat default,
// which would move nothing: the controls stand in place at once instead of
// waiting aside for ever, and button 23 hands over without a slide.
TEST_F(KesselSettingsTest, WithoutItsEaseCurveTheControlsStandInPlace)
{
    Screen_Settings* still = openSettings();
    ASSERT_TRUE(still);
    float const home = still->mWidgetManager->getWidget(Screen_Settings::kMusicToggle)->getLocalPosition().X;
    restartStack();
    Ostra::CurveManager::resetForTests();
    mDir.write("/Curves/ease_in_out.xml", "no curve here");
    Ostra::PropertyList list;
    list.setValueForKey("SkipIntro", Ostra::Property(0));
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_SETTINGS, list);
    Ostra::ScreenManager::commitScreenChanges();
    Ostra::ScreenManager::update(0.0f);
    Screen_Settings* screen = top<Screen_Settings>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->slideTimeLeft(), 0.0f);
    Ostra::Widget* music = screen->mWidgetManager->getWidget(Screen_Settings::kMusicToggle);
    EXPECT_NEAR(music->getLocalPosition().X, home, 0.5f);
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_NEAR(music->getLocalPosition().X, home, 0.5f);

    press(screen, Screen_Settings::kSlideOutButton);
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
}

// Button 23 carries the controls from their places one screen width to the
// left over 0.25 s, and only then hands over.
TEST_F(KesselSettingsTest, OutroSlidesTheControlsOutToTheLeftBeforeHandingOver)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::Widget* music = screen->mWidgetManager->getWidget(Screen_Settings::kMusicToggle);
    ASSERT_NE(music, nullptr);
    float const home = music->getLocalPosition().X;
    press(screen, Screen_Settings::kSlideOutButton);
    float last = home;
    int frames = 0;
    while (screen->slideTimeLeft() > 0.0f && frames < 30) {
        frame();
        ++frames;
        float const x = music->getLocalPosition().X;
        EXPECT_LE(x, last + 0.01f) << "frame " << frames;
        last = x;
        if (screen->slideTimeLeft() > 0.0f) {
            EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_SETTINGS)) << "frame " << frames;
        }
    }
    EXPECT_NEAR(frames, 15, 1) << "0.25 s of 60 frames a second";
    EXPECT_NEAR(music->getLocalPosition().X, home - 320.0f, 0.5f);
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
}

// A second press of button 23 while its outro runs starts the outro again
// from where the controls stand; the screen still hands over once.
TEST_F(KesselSettingsTest, ASecondOutroPressStartsTheSlideAgainFromWhereItIs)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::Widget* music = screen->mWidgetManager->getWidget(Screen_Settings::kMusicToggle);
    ASSERT_NE(music, nullptr);
    press(screen, Screen_Settings::kSlideOutButton);
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    float const midway = music->getLocalPosition().X;
    press(screen, Screen_Settings::kSlideOutButton);
    EXPECT_FLOAT_EQ(screen->slideTimeLeft(), KesselConstants::SETTINGS_INTRO_DURATION);
    for (int frames = 0; screen->slideTimeLeft() > 0.0f && frames < 30; ++frames) {
        frame();
    }
    EXPECT_NEAR(music->getLocalPosition().X, midway - 320.0f, 0.5f);
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
}

// The screen draws nothing in layer 0 and its whole backdrop in the next.
TEST_F(KesselSettingsTest, DrawsNothingInLayerZeroAndItsBackdropInTheNext)
{
    Screen_Settings* screen = openSettings();
    ASSERT_TRUE(screen);
    Ostra::Color const black(0, 0, 0, 255);
    clear(black);
    screen->draw(0);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), black));
    screen->draw(1);
    drawn();
    EXPECT_FALSE(near(pixel(32, 32), black, 8)) << "the tiled background";
}

TEST_F(KesselSettingsTest, LeavingSendsCloudSyncOnlyWhenItIsOn)
{
    for (char const* cloud : {"0", "1", "no row"}) {
        restartStack();
        if (cloud[0] == 'n') {
            exec("DELETE FROM Settings WHERE Name = 'CloudSync'");
        } else {
            exec(std::string("UPDATE Settings SET Value = '") + cloud + "' WHERE Name = 'CloudSync'");
        }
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
