/*
 * Runs the settings page: it loads its layout, turns button presses into screen changes and flips
 * the audio switches. A press enters through handleEvent, which handles navigation itself and
 * passes other ids to _handleAudioToggles. That static method changes the sound manager and the
 * flags in GameSettings, reports the change, writes it to the save database and then has
 * _updateAudioButtons redraw from the flags. The flags must therefore be set before the redraw.
 * The audio methods take a widget manager as a parameter and use no screen instance, so other
 * screens can call them.
 */
#include "game/screens/Screen_Settings.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/screens/VoiceController.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kDeveloperLoginQuery = 7;
int const kScreenEnteredMessage = 33;

int const kSwitchSoundGroup = 10;  // the click a sound switch makes
int const kMenuMusicGroup = 1;

void sendAnalytics(std::string const& type)
{
    Ostra::Message message(kGameMessages, kAnalyticsMessage);
    message.mProperties.setValueForKey("Event", Ostra::Property("game_action"));
    message.mProperties.setValueForKey("context", Ostra::Property("settings"));
    message.mProperties.setValueForKey("action", Ostra::Property("change"));
    message.mProperties.setValueForKey("type", Ostra::Property(type));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void writeAudioSetting(char const* row, bool on)
{
    namespace S = DB::Settings;
    // The arguments are listed in the order of the two clauses: the new value first, then the name
    // of the row to match. Turning music off, for example, writes 0 into the entry named by
    // MusicOn. Swapping the two would search for the wrong name.
    Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, S::TABLE, DB::equalsArg(S::Value),
                                        DB::equalsArg(S::Name), Ostra::SqlArgs{on ? 1 : 0, row});
}

Screen_Settings::Services defaultServices()
{
    Screen_Settings::Services services;
    // A lambda without captures converts to the plain function pointer that Services holds.
    // Capturing anything here would stop it compiling.
    services.showSubtitle = [](std::string const& text, float seconds, Ostra::Color const& color) {
        NotificationSingleton::getInstancePtr()->showSubtitle(text, seconds, color);
    };
    services.notifyVoiceEvent = &VoiceController::notifyEventService;
    services.reloadGameFonts = &GameSettings::reloadGameFonts;
    return services;
}

}  // namespace

Screen_Settings::Services Screen_Settings::services = defaultServices();
char const* const Screen_Settings::kVoiceConfirmLocation = "got_goblin";

Screen_Settings::Screen_Settings() : KSScreen(ST_SETTINGS), Ostra::MessageReceiver(kGameMessages) {}

Screen_Settings::~Screen_Settings() = default;

void Screen_Settings::enter()
{
    // The layout is requested before the entered message goes out, so receivers hear of the screen
    // after its build has begun.
    _buildUI();
    Ostra::Message message(kGameMessages, kScreenEnteredMessage);
    message.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_SETTINGS)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_Settings::exit() {}

void Screen_Settings::update(float dt, bool) { mWidgetManager->update(dt); }

void Screen_Settings::draw(int layer) { _drawWidgetPass(layer); }

void Screen_Settings::loadPropertyList(Ostra::PropertyList const& properties)
{
    // Only the presence of the key counts; its value is never read. An empty pointer skips the
    // reload.
    if (properties.keyExists("ReloadFonts") && services.reloadGameFonts) {
        services.reloadGameFonts();
    }
}

void Screen_Settings::backKeyPressed()
{
    // The back button and the back key both end here. The flag lets the first press through and
    // drops later ones, so the main menu is requested once.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    ScreenSettings::goMainMenu(false);
}

bool Screen_Settings::messageRx(Ostra::Message const&) { return false; }

void Screen_Settings::_buildUI() { _loadLayout("Settings"); }

void Screen_Settings::_finishedLoadingWidgets(void* data)
{
    // The answer (the developer file source's login) is not used here.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kDeveloperLoginQuery));
    // The query above goes out even when the layout failed to load; everything below needs the
    // widgets and stops here in that case.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    _updateAudioButtons(mWidgetManager);

    Ostra::Widget* widget = mWidgetManager->getWidget(kLanguageButton);
    if (widget && widget->getWidgetType() == Ostra::WT_PUSH_BUTTON) {
        auto* button = static_cast<Ostra::Widget_PushButton*>(widget);
        // The globe (U+2708) is a picture both fonts draw inline.
        button->setText("\xE2\x9C\x88 " + Ostra::TextManager::getString("LANGUAGE_BUTTON"));
        button->_resizeFont();
    }
    // Covers the push buttons in the whole id range and comes after the language caption is set,
    // so that the new text takes part in the common scale.
    ScreenSettings::setTextToSmallestScale(mWidgetManager, 0, mWidgetManager->mHighestWidgetId, Ostra::WT_PUSH_BUTTON);
}

void Screen_Settings::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    switch (widgetId) {
    case kBackButton:
        backKeyPressed();
        break;
    case kLanguageButton: {
        // The picker replaces the whole stack, backdrop included; leaving it
        // builds the settings again.
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(ST_LANGUAGES);
        Ostra::PropertyList fade;
        fade.setValueForKey(Ostra::Transition::tk_pauseLength, Ostra::Property(TC::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
        Ostra::ScreenManager::commitScreenChanges(ScreenSettings::kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH,
                                                  fade);
        break;
    }
    case kProfileButton:
        ScreenSettings::goSettingsProfile(true);
        sendAnalytics("profile");
        break;
    case kCreditsButton:
        ScreenSettings::goCredits(true);
        sendAnalytics("credits");
        break;
    default:
        // Every id not handled above is offered to the audio switches. The result is dropped
        // because a false answer means that the id is no switch and nothing has changed. Music
        // turned on from this page also starts playing.
        _handleAudioToggles(widgetId, ret, widget, mWidgetManager, true);
        break;
    }
}

// --- the audio switches -------------------------------------------------------

bool Screen_Settings::_handleAudioToggles(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*,
                                          Ostra::WidgetManager* manager, bool startMusic)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    char const* row = nullptr;
    bool on = false;
    char const* event = nullptr;
    switch (widgetId) {
    case kSoundToggle:
        // `on` is the state after the press, taken from the present volume: 0.0 gives true and
        // raises it to SFX_VOL, any other volume gives false and sets 0.0. The exact comparison
        // works because switching off stores exactly 0.0f.
        on = sound->mSoundVolume == 0.0f;
        sound->setSoundVolume(on ? TC::SFX_VOL : 0.0f);
        // After the change, so that turning sound on is heard.
        sound->playSoundFromGroup(kSwitchSoundGroup, 1.0f, 1.0f);
        GameSettings::soundOn = on;
        row = DB::Settings::AudioOn;
        event = on ? "audio_on" : "audio_off";
        break;
    case kMusicToggle:
        on = sound->mMusicVolume == 0.0f;
        if (on) {
            // The volume is raised before the track starts, so it doesn't begin silent. With
            // startMusic false only the volume and the flag change, and the caller keeps control
            // of what plays.
            sound->setMusicVolume(TC::MUSIC_VOL);
            if (startMusic) {
                sound->playMusicFromGroup(kMenuMusicGroup, false);
            }
        } else {
            sound->setMusicVolume(0.0f);
            // Silencing alone would leave the track running, so it is stopped as well, but only if
            // one is playing.
            if (sound->isMusicPlaying()) {
                sound->stopMusic();
            }
        }
        GameSettings::musicOn = on;
        row = DB::Settings::MusicOn;
        event = on ? "music_on" : "music_off";
        break;
    case kVoiceToggle:
        on = sound->mVoiceVolume == 0.0f;
        if (on) {
            // From the menus the confirming line is chosen among those the
            // first pack already offers; inside a level its pack decides.
            if (!Ostra::ScreenManager::getScreenWithName(ST_GAME)) {
                GameSettings::currentLevelPackIndex = 0;
            }
            // Set before the cue is requested, since a line started at volume zero would not be
            // heard.
            sound->setVoiceVolume(TC::VOICE_VOL);
            if (services.notifyVoiceEvent) {
                services.notifyVoiceEvent(kLevelEventLocationType, kVoiceConfirmLocation, false, true, 0.0f);
            }
        } else {
            sound->setVoiceVolume(0.0f);
        }
        GameSettings::voiceOn = on;
        row = DB::Settings::VoiceOn;
        event = on ? "voice_on" : "voice_off";
        break;
    case kSubtitlesToggle:
        // Subtitles have no volume to read, so the stored flag itself is inverted.
        on = !GameSettings::subtitlesOn;
        GameSettings::subtitlesOn = on;
        if (on && services.showSubtitle) {
            services.showSubtitle(Ostra::TextManager::getString("SUBTITLES_ON"), 2.0f, Ostra::Color::Black);
        }
        row = DB::Settings::SubtitlesOn;
        event = on ? "subtitles_on" : "subtitles_off";
        break;
    default:
        // Leaves before the shared steps below, where `event` and `row` would still be null.
        return false;
    }
    // Reached only from the four switch cases, each of which has set `event`, `row` and its flag.
    // The redraw comes last because it reads those flags.
    sendAnalytics(event);
    writeAudioSetting(row, on);
    _updateAudioButtons(manager);
    return true;
}

void Screen_Settings::_updateAudioButtons(Ostra::WidgetManager* manager)
{
    if (!manager) {
        return;
    }
    struct Pair {
        int id;
        bool on;
    };
    // The state shown comes from the flags, not from the widgets, so a page that has just been
    // loaded and one whose switch was just pressed are refreshed the same way.
    Pair const pairs[] = {
        {kSoundToggle, GameSettings::soundOn},
        {kMusicToggle, GameSettings::musicOn},
        {kVoiceToggle, GameSettings::voiceOn},
        {kSubtitlesToggle, GameSettings::subtitlesOn},
    };
    for (Pair const& pair : pairs) {
        Ostra::Widget* widget = manager->getWidget(pair.id);
        // A missing switch is skipped, so a layout holding only some of the four works too. The
        // type check must precede the static_cast, which checks nothing itself.
        if (!widget || widget->getWidgetType() != Ostra::WT_TOGGLE) {
            continue;
        }
        auto* toggle = static_cast<Ostra::Widget_Toggle*>(widget);
        // The label is derived from mOn, so the toggle is set first. The music switch 111, for
        // instance, has its label at 111 + 200 = 311.
        toggle->mOn = pair.on;
        _updateToggleLabel(manager, toggle, pair.id + kToggleLabelOffset);
    }
}

void Screen_Settings::_updateToggleLabel(Ostra::WidgetManager* manager, Ostra::Widget_Toggle* toggle, int labelId)
{
    if (!manager || !toggle) {
        return;
    }
    Ostra::Widget* widget = manager->getWidget(labelId);
    if (!widget || widget->getWidgetType() != Ostra::WT_LABEL) {
        return;
    }
    auto* label = static_cast<Ostra::Widget_Label*>(widget);
    // Text and alignment both follow the toggle's mOn, so callers must bring that up to date
    // before calling.
    label->setText(Ostra::TextManager::getString(toggle->mOn ? "ON" : "OFF"));
    label->setHAlign(toggle->mOn ? Ostra::Widget_Label::HA_RIGHT : Ostra::Widget_Label::HA_LEFT);
    label->_setTextTopLeft();
}

}  // namespace Tarrow
