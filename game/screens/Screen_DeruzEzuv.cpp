/*
 * Offers a content download and follows it to its end. Pressing the download button first asks
 * whether there is a connection; a yes in messageRx() starts the request, and later messages move
 * the bar, bring the button back after a failure or, on success, replace the whole screen stack.
 * Separately, each widget gets a transition record once the layout is in, and update() plays those
 * records while the screen is on top. mIsLeaving makes closing and finishing exclude each other,
 * and the namespace-wide flag downloading keeps the spinner turning.
 */
#include "game/screens/Screen_DeruzEzuv.h"

#include "game/screens/MenuAtlases.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

// Shared by the whole namespace rather than held by the screen, so each way out of the screen has
// to clear it.
bool downloading = false;

char const* const Screen_DeruzEzuv::kLayoutName = "DeruzEzuv";
char const* const Screen_DeruzEzuv::kAssetName = "Deruz-Ezuv-Content";

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kConnectionQuestion = 29;
int const kConnectionAnswer = 30;
int const kDownloadRequest = 48;
int const kDownloadProgress = 49;
int const kStopDownloads = 50;
int const kDownloadFailed = 51;
int const kDownloadReady = 52;
int const kErrorSoundGroup = 12;

float const kHalfPi = 1.57079633f;
float const kPi = 3.14159265f;

void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
{
    Ostra::Message message(kGameMessages, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

Ostra::Widget_Label* asLabel(Ostra::Widget* widget)
{
    return widget && widget->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(widget) : nullptr;
}

Ostra::Widget_PushButton* asButton(Ostra::Widget* widget)
{
    return widget && widget->getWidgetType() == Ostra::WT_PUSH_BUTTON ? static_cast<Ostra::Widget_PushButton*>(widget)
                                                                       : nullptr;
}

}  // namespace

Screen_DeruzEzuv::Screen_DeruzEzuv()
    : KSScreen(ST_DERUZ_EZUV), Ostra::MessageReceiver(kGameMessages), mDownloadRequested(false),
      mAwaitingConnection(false), mEntered(false), mSpinnerDegrees(0.0f), mLifeline(this)
{
}

Screen_DeruzEzuv::~Screen_DeruzEzuv()
{
    // Whatever replaced the screen, nothing spins for a download nobody shows.
    downloading = false;
}

void Screen_DeruzEzuv::enter()
{
    // draw() skips the widgets until this is set.
    mEntered = true;
    _buildUI();
}

void Screen_DeruzEzuv::exit() {}

void Screen_DeruzEzuv::_buildUI()
{
    // The buttons and the progress bar are the menus' pictures.
    loadMenuAtlases();
    _loadLayout(kLayoutName);
}

void Screen_DeruzEzuv::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    // _makeTransitions() comes last because it records each widget's position, size and colours as
    // the resting state and then at once moves the widget to the start of its entrance.
    _localizePicture();
    ScreenSettings::wrapTextInLabel(asLabel(mWidgetManager->getWidget(kOfferText)), 1.0f);
    _showDownloading(false);
    _makeTransitions();
}

// ---------------------------------------------------------------- picture

std::string Screen_DeruzEzuv::localizedPictureName(std::string const& name, Ostra::Language language)
{
    // Both Spanish variants share one picture. An empty result means "keep the layout's picture",
    // which covers English, Dutch and a language without a code.
    if (language == Ostra::LANGUAGE_CASTILIAN_SPANISH) {
        language = Ostra::LANGUAGE_SPANISH_NTSC;
    }
    std::string const code = Ostra::TextManager::getISOCodeForLanguage(language);
    if (code.empty() || code == Ostra::TextManager::getISOCodeForLanguage(Ostra::LANGUAGE_ENGLISH_NTSC) ||
        code == Ostra::TextManager::getISOCodeForLanguage(Ostra::LANGUAGE_DUTCH)) {
        return std::string();
    }
    std::size_t const dot = name.rfind('.');
    std::size_t const slash = name.rfind('/');
    // A dot before the last slash belongs to a folder name, so the file has no extension and there
    // is no place to insert the code. Otherwise "/a/pic.png" with code "fr" becomes
    // "/a/pic-fr.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    return name.substr(0, dot) + "-" + code + name.substr(dot);
}

void Screen_DeruzEzuv::_localizePicture()
{
    Ostra::Widget_Label* picture = asLabel(mWidgetManager->getWidget(kPicture));
    if (!picture || !picture->getBGTexture().get()) {
        return;
    }
    std::string const localized =
        localizedPictureName(picture->getBGTexture()->getFileName(), Ostra::TextManager::mCurrentLanguage);
    if (localized.empty()) {
        return;
    }
    // The tag travels with the question and lets _pictureExists() recognise the answer as its own.
    // Until that answer comes, the layout's picture stays.
    Ostra::PropertyList userData;
    userData.setValueForKey("loc_texture", Ostra::Property(1));
    Ostra::FileManager::getInstancePtr()->fileExists(
        localized, mLifeline.makeCallback(&Screen_DeruzEzuv::_pictureExists), userData, Ostra::FileManager::PP_USE_TAGS);
}

void Screen_DeruzEzuv::_pictureExists(void* data)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data);
    if (!answer || !answer->exists || !answer->userData.keyExists("loc_texture")) {
        return;
    }
    // The widget is looked up afresh instead of being remembered from the time of the question. A
    // file that does not exist never gets this far, so a language without its own picture keeps
    // the default one.
    if (Ostra::Widget_Label* picture = asLabel(mWidgetManager->getWidget(kPicture))) {
        picture->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
            answer->path, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
    }
}

// ---------------------------------------------------------------- animations

Ostra::Vector2 Screen_DeruzEzuv::offscreenPosition(Ostra::Vector2 home, Ostra::Vector2 size, Ostra::Vector2 screen)
{
    // Picks the edge by where the widget rests: the left 45 % leave to the left, the right 45 % to
    // the right, and the middle strip to the top or bottom. On a 1000 x 800 screen a 200 x 100
    // widget at (300, 400) goes to (-200, 400), and one at (500, 300) goes to (500, -100). A full
    // widget size beyond the edge hides it whether its position means a corner or its centre.
    if (home.X < 0.45f * screen.X) {
        return Ostra::Vector2(-size.X, home.Y);
    }
    if (home.X > 0.55f * screen.X) {
        return Ostra::Vector2(screen.X + size.X, home.Y);
    }
    if (home.Y < 0.5f * screen.Y) {
        return Ostra::Vector2(home.X, -size.Y);
    }
    return Ostra::Vector2(home.X, screen.Y + size.Y);
}

float Screen_DeruzEzuv::animationProgress(TransitionInfo const& info)
{
    // The result is the distance from rest: 0 is in place, 1 is fully gone. With a quarter of the
    // time left, an entrance gives 0.25 and an exit 0.75. Time that has run out, or a zero
    // duration, counts as finished, so an entrance ends at exactly 0.
    float p = info.duration > 0.0f && info.timeLeft > 0.0f ? info.timeLeft / info.duration : 0.0f;
    p = std::min(1.0f, std::max(0.0f, p));
    return info.isEntering ? p : 1.0f - p;
}

Ostra::Color Screen_DeruzEzuv::fadedColor(Ostra::Color const& color, float p)
{
    // Colour channels shrink together with alpha because draw() blends with GL_ONE for the source,
    // which expects premultiplied colours. Truncating the part taken away keeps both ends exact: p
    // = 0 returns c and p = 1 returns 0, while 255 at p = 0.5 gives 255 - 127 = 128.
    auto fade = [p](uint8_t c) { return int(c) - int(std::trunc(p * float(c))); };
    return Ostra::Color(fade(color.R), fade(color.G), fade(color.B), fade(color.A));
}

// Runs from full size at p = 0 through 0.75 at p = 0.5 to half size at p = 1.
float Screen_DeruzEzuv::scaleAt(float p) { return 1.0f - 0.5f * (0.5f - 0.5f * std::cos(p * kPi)); }

void Screen_DeruzEzuv::_makeTransitions()
{
    // The keys are plain widget pointers, so records of an earlier layout must not stay behind.
    // The widgets have to stand at their resting places when this runs, or a position in mid-slide
    // would be taken for home.
    mTransitions.clear();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    for (int id = 0; id <= mWidgetManager->mHighestWidgetId; ++id) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (!widget) {
            continue;
        }
        TransitionInfo info;
        info.duration = kAnimationSeconds;
        info.homePosition = widget->getLocalPosition();
        info.backgroundColor = Ostra::Color(0, 0, 0, 255);
        info.textColor = Ostra::Color(0, 0, 0, 255);
        // These three fade in place, the title also growing to its full size; the other widgets
        // slide. Opaque black stands in for the colour of a background or text the label does not
        // have.
        if (id == kBackdrop || id == kOfferText || id == kTitle) {
            info.types.push_back(TT_FADE);
            if (Ostra::Widget_Label* label = asLabel(widget)) {
                if (label->getBGTexture().get()) {
                    info.backgroundColor = label->getBGColor();
                }
                if (!label->getText().empty()) {
                    info.textColor = label->getTextColor();
                }
            }
            if (id == kTitle) {
                info.types.push_back(TT_SCALE);
            }
        } else {
            info.types.push_back(TT_SLIDE);
            info.offscreenPosition = offscreenPosition(info.homePosition, widget->getSize(), screen);
        }
        info.timeLeft = info.duration;
        info.isEntering = true;
        mTransitions[widget] = info;
        // The first frame already shows the start of the entrance.
        _applyTransition(widget, info, animationProgress(info));
    }
}

void Screen_DeruzEzuv::_applyTransition(Ostra::Widget* widget, TransitionInfo const& info, float p)
{
    for (TransitionType type : info.types) {
        switch (type) {
        case TT_SLIDE: {
            // Flat near p = 0, so a widget slows down as it arrives and starts gently when it
            // leaves; at p = 0.5 it is only about 0.29 of the way out. Position, colour and scale
            // are worked out from the stored resting values each time, so rounding does not build
            // up over the frames.
            float const k = 1.0f - std::cos(p * kHalfPi);
            widget->setLocalPosition(info.homePosition + (info.offscreenPosition - info.homePosition) * k);
            break;
        }
        case TT_FADE: {
            Ostra::Color const text = fadedColor(info.textColor, p);
            Ostra::Color const background = fadedColor(info.backgroundColor, p);
            if (Ostra::Widget_Label* label = asLabel(widget)) {
                label->setTextColor(text);
                if (label->getBGTexture().get()) {
                    label->setBGColor(background);
                }
            } else if (Ostra::Widget_PushButton* button = asButton(widget)) {
                button->setColor(background);
                button->setTextColor(text);
            }
            break;
        }
        case TT_SCALE: {
            float const s = scaleAt(p);
            widget->setLocalScale(Ostra::Vector2(s, s));
            break;
        }
        }
    }
}

void Screen_DeruzEzuv::update(float dt, bool isTop)
{
    // While another screen lies on top, such as the network error dialogue, widgets, spinner and
    // transitions all stand still and carry on afterwards.
    if (!isTop) {
        return;
    }
    mWidgetManager->update(dt);
    if (downloading) {
        if (Ostra::Widget* spinner = mWidgetManager->getWidget(kSpinner)) {
            mSpinnerDegrees = std::fmod(mSpinnerDegrees + kSpinnerStepDegrees, 360.0f);
            spinner->setRotation(mSpinnerDegrees);
        }
    }
    for (auto& entry : mTransitions) {
        TransitionInfo& info = entry.second;
        // A finished record is skipped. The step that takes timeLeft to 0 or below is still
        // applied, and animationProgress() clamps it, so the widget lands exactly on its resting
        // values.
        if (info.timeLeft <= 0.0f) {
            continue;
        }
        info.timeLeft -= dt;
        _applyTransition(entry.first, info, animationProgress(info));
    }
}

void Screen_DeruzEzuv::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    _setProjection(0.0f, screen.X, screen.Y, 0.0f);
    if (!mEntered) {
        return;
    }
    // Two batches that meet at layer 4, which each of them draws.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, -1, 4);
    mSpriteBatch.flush();
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, 4, -1);
    mSpriteBatch.flush();
}

// ---------------------------------------------------------------- input

void Screen_DeruzEzuv::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kCloseButton:
        _closeButtonPressed();
        break;
    case kDownloadButton:
        _askForConnection();
        break;
    default:
        break;
    }
}

void Screen_DeruzEzuv::backKeyPressed() { _closeButtonPressed(); }

void Screen_DeruzEzuv::_askForConnection()
{
    if (mIsLeaving || mDownloadRequested) {
        return;
    }
    // Must be set before the question goes out: messageRx() takes an answer only while this flag
    // is up, and the answer arrives inside the send.
    mAwaitingConnection = true;
    // The shell answers (30) before this send returns.
    send(kConnectionQuestion);
}

void Screen_DeruzEzuv::_downloadButtonPressed()
{
    if (mDownloadRequested) {
        return;
    }
    // Blocks a second request until _downloadFailed() clears it.
    mDownloadRequested = true;
    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("game_action"));
    event.setValueForKey("context", Ostra::Property("deruz_ezuv"));
    event.setValueForKey("action", Ostra::Property("download_assets"));
    send(kAnalyticsMessage, event);
    // Shown before the request: a failure may be reported inside it.
    _showDownloading(true);
    Ostra::PropertyList asset;
    asset.setValueForKey("AssetName", Ostra::Property(kAssetName));
    send(kDownloadRequest, asset);
}

void Screen_DeruzEzuv::_showDownloading(bool on)
{
    // Swaps the download button for the bar and spinner, or back. The button is also disabled, not
    // just hidden, and turning the display off empties the bar so that a second try starts from
    // nothing.
    downloading = on;
    for (int id : {int(kProgressBar), int(kSpinner)}) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(on);
        }
    }
    if (Ostra::Widget* button = mWidgetManager->getWidget(kDownloadButton)) {
        button->setVisible(!on);
        button->setEnabled(!on);
    }
    if (!on) {
        if (auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(mWidgetManager->getWidget(kProgressBar))) {
            bar->updateValue(0.0f);
        }
    }
}

void Screen_DeruzEzuv::_closeButtonPressed()
{
    if (mIsLeaving) {
        return;
    }
    // Set before the stop message, so a failure reported during that send finds the screen leaving
    // and does not bring the download button back.
    mIsLeaving = true;
    send(kStopDownloads);
    downloading = false;
    // Turns every record round to play as an exit from its resting state, with the full duration
    // ahead of it.
    for (auto& entry : mTransitions) {
        entry.second.timeLeft = entry.second.duration;
        entry.second.isEntering = false;
    }
    Ostra::ScreenManager::popAllScreens();
    // The background is pushed first so that the world selection lies over it.
    Ostra::ScreenManager::pushScreen(ST_MENU_BACKGROUND);
    Ostra::ScreenManager::pushScreen(ST_WORLD_SELECT);
    Ostra::PropertyList fade;
    fade.setValueForKey(Ostra::Transition::tk_pauseLength, Ostra::Property(TC::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
    Ostra::ScreenManager::commitScreenChanges(ScreenSettings::kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH,
                                              fade);
}

// ---------------------------------------------------------------- messages

bool Screen_DeruzEzuv::messageRx(Ostra::Message const& message)
{
    switch (message.mID) {
    case kConnectionAnswer:
        if (!mAwaitingConnection) {
            return false;  // another screen's question
        }
        // Cleared before anything else, so one question accepts one answer. An answer that comes
        // while leaving is consumed without effect, and one without "IsConnected" counts as no
        // connection. After the error dialogue mDownloadRequested is still false, so the player
        // can try again.
        mAwaitingConnection = false;
        if (mIsLeaving) {
            return true;
        }
        if (message.mProperties.intForKey("IsConnected", 0) == 1) {
            _downloadButtonPressed();
        } else {
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kErrorSoundGroup, 1.0f, 1.0f);
            Ostra::PropertyList dialogue;
            dialogue.setValueForKey("DialogueType", Ostra::Property(0));
            dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
            dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_NETWORK")));
            ScreenSettings::goDialogue(dialogue);
        }
        return true;
    case kDownloadProgress:
        if (auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(mWidgetManager->getWidget(kProgressBar))) {
            float const value = message.mProperties.floatForKey("downloadProgress", 0.0f);
            bar->updateValue(value >= 0.0f ? value : 0.0f);  // NaN reads as nothing done
        }
        return true;
    case kDownloadFailed:
        _downloadFailed();
        return true;
    case kDownloadReady:
        _downloadReady();
        return true;
    default:
        return false;
    }
}

void Screen_DeruzEzuv::_downloadFailed()
{
    // Cleared even while leaving; only the widgets are left alone in that case.
    mDownloadRequested = false;
    if (!mIsLeaving) {
        _showDownloading(false);
    }
}

void Screen_DeruzEzuv::_downloadReady()
{
    // A download that completes after the close button was pressed must not replace the screens
    // that closing has already queued. Setting the flag below gives the reverse protection: a late
    // press on close does nothing.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    downloading = false;
    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList list;
    list.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(ST_GAME_TRANSITION, list);
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Tarrow
