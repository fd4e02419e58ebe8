/*
 * Runs the settings screen: each button changes the running game at once, and the audio toggles
 * also write their new value to the save database. enter loads the ease curve and the layout, and
 * _finishedLoadingWidgets then brings the widgets in line with the current state. A slide is
 * described by mSlideTimeLeft, mReverseIntro and mLeaving, which update turns into small widget
 * moves; when an outgoing slide ends, update also changes the screen. The background's tile offset
 * is passed along on the slide and language routes so that its pattern can continue on the next
 * screen.
 */
#include "earlier_game/screens/Screen_Settings.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>
#include <string>

namespace Kessel {

namespace {

namespace Nav = MenuNavigation;
int const kKey = DB::kSaveDatabaseKey;

char const* const kLayout = "Settings";
char const* const kEaseCurve = "/Curves/ease_in_out.xml";
char const* const kLanguageSign = "\xE2\x9C\x88 ";  // U+2708 and a space
int const kSettingsMusicGroup = 1;
int const kSampleSound = 10;
int const kQualityChanged = 64;
int const kCloudSyncOnExit = 79;

// Gives the normal and highlighted states the same picture, so a press does not bring back the old
// one. A missing widget or one of another type fails the cast and is left alone.
void setButtonTexture(Ostra::Widget* widget, char const* name)
{
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
        Ostra::SharedPtr<Ostra::Texture> const picture = Nav::texture(name);
        button->setNormalTexture(picture);
        button->setHilightTexture(picture);
        button->_applyTile();
    }
}

void storeSetting(char const* name, int value)
{
    // The bound values follow the order of the placeholders, the new value first and the row's
    // name second; switching music on passes "1" and "MusicOn".
    Ostra::DatabaseManager::updateEntry(kKey, "Settings", "Value = ?", "Name = ?", {std::to_string(value), name});
}

}  // namespace

// With mSkipIntro true by default, the controls appear in place unless the pushing screen passes
// SkipIntro with a value other than 1. A slide time of zero means that nothing is moving.
Screen_Settings::Screen_Settings()
    : KSScreen(SCREEN_SETTINGS), mSlideTimeLeft(0.0f), mReverseIntro(false), mLeaving(false), mSkipIntro(true),
      mNextScreen(SCREEN_MAIN_MENU)
{
}

// Each key is optional and leaves its member unchanged when absent. ReloadFonts acts by its
// presence, whatever its value, while ReverseIntro and SkipIntro are true for exactly 1. These
// members have to be set before enter, which uses them while placing the widgets.
void Screen_Settings::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (properties.getValueForKey("ReloadFonts")) {
        GameSettings::reloadGameFonts();
    }
    if (Ostra::Property const* offset = properties.getValueForKey("TileOffset")) {
        mTileOffset = offset->asVector2();
    }
    if (Ostra::Property const* reverse = properties.getValueForKey("ReverseIntro")) {
        mReverseIntro = reverse->asInt() == 1;
    }
    if (Ostra::Property const* skip = properties.getValueForKey("SkipIntro")) {
        mSkipIntro = skip->asInt() == 1;
    }
}

void Screen_Settings::enter()
{
    Nav::reportScreenEnter("Screen_Settings");
    // Requested ahead of the layout because _finishedLoadingWidgets asks _canSlide whether this
    // curve is usable before it moves the controls aside.
    Ostra::CurveManager::getManager()->getCurve(&mEaseCurve, kEaseCurve, Ostra::SharedPtr<Ostra::Callback>());
    if (loadKesselLayout(kLayout)) {
        _finishedLoadingWidgets();
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Music is started just when another group is current or nothing is playing, so rebuilding
    // this screen after a language change does not restart the track.
    if (sound->getCurrentMusicGroup() != kSettingsMusicGroup || !sound->isMusicPlaying()) {
        sound->playMusicFromGroup(kSettingsMusicGroup, false);
    }
}

void Screen_Settings::exit()
{
    if (GameSettings::getCloudSyncSetting()) {
        Nav::broadcast(kCloudSyncOnExit);
    }
}

void Screen_Settings::_finishedLoadingWidgets()
{
    _updateAudioButtons();
    _updateGraphicsButtonText();
    for (int hidden : {27, 28}) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(hidden)) {
            widget->setVisible(false);
        }
    }
    if (auto* language = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kLanguageButton))) {
        // The aeroplane marks the button in every language: the normal faces
        // draw it as a letter (tools/make_game_fonts).
        language->setText(std::string(kLanguageSign) + Ostra::TextManager::getString("LANGUAGES"));
        // The translated text varies in length, so the font is fitted after the text is set.
        language->_resizeFont();
    }
    // Moves the controls away by the full offset and starts the timer; update then takes back the
    // same distance piece by piece, ending at the layout's own positions. The two have to agree on
    // the sign that mReverseIntro gives.
    if (!mSkipIntro && _canSlide()) {
        Ostra::Vector2 const offset = _slideOffset();
        _moveSliding(mReverseIntro ? offset * -1.0f : offset);
        mSlideTimeLeft = KesselConstants::SETTINGS_INTRO_DURATION;
    }
    if (auto* background = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kBackground))) {
        background->setTileAnimation(KesselConstants::TILE_SPEED);
        // Starts from the offset received in the properties, so the pattern carries on from the
        // previous screen instead of jumping back to its origin.
        background->setTileOffset(mTileOffset + KesselConstants::TILE_SPEED);
    }
}

bool Screen_Settings::_canSlide() const
{
    // A curve file that does not read leaves the curve manager's keyless
    // default, flat at 0: a slide-in on it would strand the controls aside.
    return mEaseCurve.get() && mEaseCurve->evaluate(1.0f) != mEaseCurve->evaluate(0.0f);
}

// SETTINGS_OFFSET is a fraction of the screen size, so the slide scales with the display: a
// fraction of 0.5 on a screen 800 wide would give 400.
Ostra::Vector2 Screen_Settings::_slideOffset() const
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    return Ostra::Vector2(size.X * KesselConstants::SETTINGS_OFFSET.X, size.Y * KesselConstants::SETTINGS_OFFSET.Y);
}

// Shifts are relative and add up, so whoever moves the controls aside has to bring them back by
// the same total. Ids in the range that have no widget in the layout are skipped.
void Screen_Settings::_moveSliding(Ostra::Vector2 const& offset)
{
    for (int id = kFirstSliding; id <= kLastSliding; ++id) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->applyPositionOffset(offset);
        }
    }
}

// Reads where the animated background stands at this moment. It needs the current widgets, so
// callers take the value before they replace the stack; without a background label the offset
// received at load is passed on.
Ostra::Vector2 Screen_Settings::tileOffset() const
{
    auto* background = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kBackground));
    return background ? background->getUVRect().upperLeft : mTileOffset;
}

void Screen_Settings::update(float dt, bool)
{
    if (mSlideTimeLeft > 0.0f && mEaseCurve.get()) {
        // The curve is read at the fraction of time left, so a 0-to-1 curve
        // carries the controls from start to end as the time runs out.
        Ostra::Vector2 const offset = _slideOffset();
        // In both directions end minus start equals the offset, negated for a reversed intro. As
        // the curve is read from 1 down to 0, a rising curve makes the total movement minus that:
        // an intro returns from the offset to the layout, and an outro goes on from the layout to
        // the opposite side.
        Ostra::Vector2 start = mLeaving ? offset * -1.0f : Ostra::Vector2(0.0f, 0.0f);
        Ostra::Vector2 end = mLeaving ? Ostra::Vector2(0.0f, 0.0f) : offset;
        if (mReverseIntro) {
            start = start * -1.0f;
            end = end * -1.0f;
        }
        float const length = KesselConstants::SETTINGS_INTRO_DURATION;
        float const u0 = std::min(1.0f, std::max(0.0f, mSlideTimeLeft / length));
        mSlideTimeLeft -= dt;
        // Clamping makes the last step exact. With 0.1 s left and a frame of 0.3 s the timer drops
        // to -0.2, but the fraction stops at 0, so the controls do not overshoot.
        float const u1 = std::min(1.0f, std::max(0.0f, mSlideTimeLeft / length));
        // Applies just the difference since the previous frame. On a straight curve, going from
        // 1.0 to 0.75 moves the controls by minus a quarter of the distance, and the sum over a
        // whole slide is the same at any frame rate.
        _moveSliding((end - start) * (mEaseCurve->evaluate(u1) - mEaseCurve->evaluate(u0)));
        // The timer is now at or below zero, so the outer test fails on later frames and the
        // screen change is requested once.
        if (mSlideTimeLeft <= 0.0f && mLeaving) {
            Ostra::PropertyList next;
            next.setValueForKey("TileOffset", Ostra::Property(tileOffset()));
            Ostra::ScreenManager::popAllScreens();
            Ostra::ScreenManager::pushScreen(mNextScreen, next);
            Ostra::ScreenManager::commitScreenChanges();
        }
    }
    mWidgetManager->update(dt);
}

void Screen_Settings::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    _drawBackdropPasses();
}

// Reads the sound manager's volumes, not the flags in GameSettings, so call it after a volume has
// changed. A volume of exactly 0 shows the off picture; anything else shows on.
void Screen_Settings::_updateAudioButtons()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    setButtonTexture(mWidgetManager->getWidget(kSoundToggle),
                     sound->mSoundVolume == 0.0f ? "/Textures/button_sfxoff.png" : "/Textures/button_sfx_on.png");
    setButtonTexture(mWidgetManager->getWidget(kMusicToggle), sound->mMusicVolume == 0.0f
                                                                  ? "/Textures/button_music_off.png"
                                                                  : "/Textures/button_music_on.png");
}

void Screen_Settings::_updateGraphicsButtonText()
{
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kGraphicsButton));
    if (!button) {
        return;
    }
    // Covers more levels than _stepGraphicsQuality can select, since 256 and 1024 may already be
    // in force. For an unlisted level the text stays as it was and is merely refitted.
    switch (Ostra::PlatformManager::getInstancePtr()->mMemoryLevel) {
    case 64: button->setText(Ostra::TextManager::getString("GFX_1")); break;
    case 128: button->setText(Ostra::TextManager::getString("GFX_2")); break;
    case 256: button->setText(Ostra::TextManager::getString("GFX_3")); break;
    case 512: button->setText(Ostra::TextManager::getString("GFX_4")); break;
    case 1024: button->setText(Ostra::TextManager::getString("GFX_5")); break;
    default: break;
    }
    button->_resizeFont();
}

// Keeps three records in step: the manager's volume, the flag in GameSettings and the stored row.
// Switching on sets full volume, so a partial volume such as 0.4 counts as on, goes to 0 at the
// first press and comes back as 1.
void Screen_Settings::_toggleMusic()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    int value = 0;
    if (sound->mMusicVolume == 0.0f) {
        sound->setMusicVolume(1.0f);
        GameSettings::musicOn = true;
        sound->playMusicFromGroup(kSettingsMusicGroup, false);
        value = 1;
    } else {
        sound->setMusicVolume(0.0f);
        GameSettings::musicOn = false;
        if (sound->isMusicPlaying()) {
            sound->stopMusic();
        }
    }
    storeSetting("MusicOn", value);
    _updateAudioButtons();
}

void Screen_Settings::_toggleSound()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    int value = 0;
    if (sound->mSoundVolume == 0.0f) {
        sound->setSoundVolume(1.0f);
        GameSettings::soundOn = true;
        // Played after the volume is raised, so the player hears that sound is on again; before
        // that line it would be silent.
        Nav::playSound(kSampleSound);
        value = 1;
    } else {
        sound->setSoundVolume(0.0f);
        GameSettings::soundOn = false;
    }
    storeSetting("AudioOn", value);
    _updateAudioButtons();
}

// Steps through 64, 128 and 512 and back to 64. Any other level, such as 256 or 1024, also goes to
// 64, so the button cannot return to it.
void Screen_Settings::_stepGraphicsQuality()
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int next = 64;
    float percent = 0.75f;
    bool report = true;
    if (platform->mMemoryLevel == 128) {
        next = 512;
        report = false;
    } else if (platform->mMemoryLevel == 64) {
        next = 128;
        percent = 1.0f;
    }
    platform->mMemoryLevel = next;
    // The combined flags are rebuilt from their parts because or-ing the new level into the old
    // value would keep the previous one: 64 and 128 together would read as 192.
    platform->mPlatformFlags = platform->mDisplayType | platform->mDeviceType | platform->mPerformanceLevel | next;
    if (report) {
        Ostra::Message changed(Nav::kCategory, kQualityChanged);
        changed.mProperties.setValueForKey("percent", Ostra::Property(percent));
        Ostra::BroadcastManager::getInstancePtr()->messageTx(changed);
    }
    _updateGraphicsButtonText();
    GameSettings::loadFluidTextures();
}

// Sets up the slide and leaves the screen change to update, which makes it when the time has run
// out. Clearing mReverseIntro sends the controls out in the same direction however they came in.
void Screen_Settings::_startOutro(unsigned nextScreen)
{
    mNextScreen = nextScreen;
    mLeaving = true;
    mReverseIntro = false;
    mSlideTimeLeft = KesselConstants::SETTINGS_INTRO_DURATION;
    // With no curve loaded, update would skip its slide block and never reach the screen change,
    // so the change is made here. The timer is zeroed to keep update from requesting it again.
    if (!_canSlide()) {
        // Nothing to slide on: hand over at once.
        mSlideTimeLeft = 0.0f;
        Ostra::PropertyList next;
        next.setValueForKey("TileOffset", Ostra::Property(tileOffset()));
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(mNextScreen, next);
        Ostra::ScreenManager::commitScreenChanges();
    }
}

void Screen_Settings::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    // Shares the back key's path, including its guard against a second press.
    case kBackButton:
        backKeyPressed();
        break;
    case kMusicToggle:
        _toggleMusic();
        break;
    case kSoundToggle:
        _toggleSound();
        break;
    case kLanguageButton: {
        // The language changes first; the screen then replaces itself with a new one that reloads
        // the fonts and builds its texts in that language. SkipIntro is not passed, so the
        // controls reappear in place without sliding.
        GameSettings::nextLanguage();
        Ostra::PropertyList fresh;
        fresh.setValueForKey("ReloadFonts", Ostra::Property(1));
        fresh.setValueForKey("TileOffset", Ostra::Property(tileOffset()));
        Ostra::ScreenManager::beginScreenChanges(Ostra::ScreenManager::ScreenChangeMethod(0));
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(SCREEN_SETTINGS, fresh);
        Ostra::ScreenManager::commitScreenChanges();
        break;
    }
    case kSlideOutButton:
        // The screen it led to is not part of the demo.
        _startOutro(Nav::servedOr(25, SCREEN_MAIN_MENU));
        break;
    case kFadeOutButton:
        Nav::replaceStack(15, SCREEN_MAIN_MENU, Ostra::PropertyList());
        break;
    case kGraphicsButton:
        _stepGraphicsQuality();
        break;
    default:
        break;
    }
}

void Screen_Settings::backKeyPressed()
{
    // Once leaving has begun, more presses during the fade do nothing, so the main menu is
    // requested a single time.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    GameSettings::goMainMenu(false);
    Nav::commitStandardFade();
}

}  // namespace Kessel
