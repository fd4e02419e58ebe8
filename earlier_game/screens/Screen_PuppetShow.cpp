/*
 * Plays a scripted show full screen and then replaces the whole screen stack with whatever the
 * push properties name. loadPropertyList stores those properties and asks for the script and the
 * soundtrack; the answers arrive through _fileExists and _gotSoundtrack. From then on update
 * drives the show, and its end or a skipping tap leads through _moveOn to _pushFollowers. That
 * helper queues stack requests without committing them, so its caller has to make sure a commit
 * follows. The soundtrack instance is shared between this screen and mShow, and both references
 * have to be dropped together.
 */
#include "earlier_game/screens/Screen_PuppetShow.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>

namespace Kessel {

namespace Nav = MenuNavigation;

namespace {

unsigned const kResultsPopup = SCREEN_POPUP;
// The Quorrel storyline's screen after its results; this program has none.
unsigned const kQuorrelFollowUp = 29;

// Returns white scaled by the opacity in all four channels, because draw blends with GL_ONE and
// expects colour already multiplied by alpha. The input is clamped first, so 0.5 gives 127 in each
// channel, while 1.2 gives 255 instead of overflowing.
Ostra::Color fade(float a)
{
    int const v = static_cast<int>(255.0f * std::max(0.0f, std::min(1.0f, a)));
    return Ostra::Color(v, v, v, v);
}

}  // namespace

bool Screen_PuppetShow::sIntroShown = false;

Screen_PuppetShow::Screen_PuppetShow() : KSScreen(SCREEN_PUPPET_SHOW) {}

void Screen_PuppetShow::loadPropertyList(Ostra::PropertyList const& properties)
{
    std::string const path = properties.stringForKey("PuppetShowFile");
    if (properties.keyExists("NextScreen")) {
        mNextScreen = properties.intForKey("NextScreen");
    }
    // Without its own failsafe a missing script leads where the show would have.
    mFailsafeScreen = properties.keyExists("NextScreenFailsafe") ? properties.intForKey("NextScreenFailsafe")
                                                                 : mNextScreen;
    // Kept before the file query is issued, since _fileExists may go straight to _pushFollowers,
    // which reads both this list and mFailsafeScreen.
    mPushProperties = properties;
    if (properties.keyExists("SoundtrackID")) {
        mSoundtrackGroup = properties.intForKey("SoundtrackID");
        Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(
            mSoundtrackGroup,
            Ostra::SharedPtr<Ostra::Callback>(
                new Ostra::MemberCallback<Screen_PuppetShow>(this, &Screen_PuppetShow::_gotSoundtrack)),
            Ostra::PropertyList());
    }
    // Without a title text the duration stays 0, which _buildUI and update both read as no title.
    // A TitleDuration given on its own therefore has no effect.
    if (properties.keyExists("TitleText")) {
        mTitle = properties.stringForKey("TitleText");
        mTitleDuration = properties.keyExists("TitleDuration") ? properties.floatForKey("TitleDuration") : 3.0f;
    }
    Ostra::FileManager::getInstancePtr()->fileExists(
        path,
        Ostra::SharedPtr<Ostra::Callback>(
            new Ostra::MemberCallback<Screen_PuppetShow>(this, &Screen_PuppetShow::_fileExists)),
        Ostra::PropertyList(), Ostra::FileManager::PP_USE_TAGS);
}

// Receives the file query's answer. The show is initialised with the path from the answer, not the
// one in the properties, because the query was made with PP_USE_TAGS. A null record counts as a
// missing script.
void Screen_PuppetShow::_fileExists(void* record)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(record);
    if (answer && answer->exists) {
        mShow.init(answer->path);
        return;
    }
    // Joins the change that is pushing this screen, so it is replaced before it
    // shows. A pop-all counts only the screens already on the stack; one more
    // pop takes this screen, pushed just before these requests are carried out.
    Ostra::ScreenManager::popScreen(true);
    _pushFollowers(mFailsafeScreen);
}

void Screen_PuppetShow::_gotSoundtrack(void* record)
{
    // The cast relies on the callback being registered with newSoundFromGroup; used for any other
    // request it would misread the record. A null record leaves both references empty, and exit
    // then has nothing to stop.
    auto* made = static_cast<Ostra::SoundInstanceLoadedParameters*>(record);
    if (made) {
        mSoundtrack = made->instance;
        mShow.mSoundtrack = made->instance;
    }
}

void Screen_PuppetShow::_buildUI()
{
    loadKesselLayout("PuppetShow");
    if (mTitleDuration > 0.0f) {
        if (auto* title = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitle))) {
            title->setText(mTitle);
            title->setVisible(true);
        }
    }
}

void Screen_PuppetShow::enter()
{
    Nav::reportScreenEnter("Screen_PuppetShow");
    _buildUI();
    mShow.start();
    Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr();
    sounds->stopMusic();
    // A player who has switched music off keeps the current volume, so entering the show does not
    // undo that choice.
    if (GameSettings::musicOn) {
        sounds->setMusicVolume(1.0f);
    }
}

void Screen_PuppetShow::exit()
{
    // The order matters: stop the instance, drop both shared references, then free its group, so
    // that neither this screen nor the show still holds a sound from a group being freed.
    if (mSoundtrack.get()) {
        mSoundtrack->stop();
        mSoundtrack = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        mShow.mSoundtrack = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        Ostra::SoundManager::getInstancePtr()->freeGroup(mSoundtrackGroup, true);
    }
}

// Pauses the show while another screen lies on top; regainedTop is the counterpart that lets it
// run on.
void Screen_PuppetShow::beingStacked()
{
    KSScreen::beingStacked();
    mShow.pause();
}

void Screen_PuppetShow::regainedTop() { mShow.resume(); }

// Sends one event whose property name is the given key and whose value is the current level pack
// index, so finished and skipped shows are told apart by the key alone.
void Screen_PuppetShow::_analytics(char const* key)
{
    Ostra::Message message(Nav::kCategory, GameSettings::kAnalyticsMessage);
    message.mProperties.setValueForKey("Event", Ostra::Property("MiscEvent"));
    message.mProperties.setValueForKey(key, Ostra::Property(GameSettings::currentLevelPackIndex));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_PuppetShow::update(float dt, bool)
{
    if (mWidgetManager) {
        mWidgetManager->update(dt);
    }
    // mShow.update stands first so that it still runs each frame after the end, while mFinished
    // lets the event and the move happen once. Without the flag, each further frame during the
    // fade would queue another stack change.
    if (!mShow.update(dt) && !mFinished) {
        mFinished = true;
        _analytics("CinematicFinished");
        _moveOn();
    }
    if (mTitleDuration > 0.0f && mWidgetManager) {
        if (auto* title = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitle))) {
            // The title follows the show's own clock, so it holds still while the show is paused.
            // With a duration of 3 s it fades in until 0.5 s, stays white, and fades out from 2.5
            // s; at 2.75 s the opacity is 2 * 0.25 = 0.5.
            float const t = mShow.mTime;
            float const D = mTitleDuration;
            if (t >= D) {
                title->setVisible(false);
            } else if (t < 0.5f) {
                title->setTextColor(fade(2.0f * t));
            } else if (t > D - 0.5f) {
                title->setTextColor(fade(2.0f * (D - t)));
            } else {
                title->setTextColor(Ostra::Color::White);
            }
        }
    }
    if (mSkipHintTime > 0.0f) {
        mSkipHintTime -= dt;
        if (mSkipHintTime <= 0.0f && mWidgetManager) {
            if (Ostra::Widget* hint = mWidgetManager->getWidget(kSkipHint)) {
                hint->setVisible(false);
            }
        }
    }
}

void Screen_PuppetShow::draw(int layer)
{
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (layer != 1) {
        return;
    }
    mShow.draw();
    _drawWidgetPass(layer);
}

// Later pushes land higher, so the results popup covers the next screen and a served follow-up
// covers the popup. For IsQuorrel just the presence of the key counts; a value of 0 still adds
// them.
void Screen_PuppetShow::_pushFollowers(int screen)
{
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Nav::servedOr(static_cast<unsigned>(screen), SCREEN_LEVEL_SELECT),
                                     mPushProperties);
    if (mPushProperties.keyExists("IsQuorrel")) {
        Ostra::ScreenManager::pushScreen(kResultsPopup, mPushProperties);
        if (Nav::isServed(kQuorrelFollowUp)) {
            Ostra::ScreenManager::pushScreen(kQuorrelFollowUp, mPushProperties);
        }
    }
}

void Screen_PuppetShow::_moveOn()
{
    _pushFollowers(mNextScreen);
    Nav::commitStandardFade();
}

void Screen_PuppetShow::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    // The hint timer doubles as the state: below zero means no hint is showing. After a first tap,
    // a second one 1.5 s later skips, while one 2.5 s later finds the timer run out and shows the
    // hint again.
    if (widgetId == kCanvas && ret.intValue1 == 3) {
        if (mSkipHintTime < 0.0f) {
            mSkipHintTime = 2.0f;
            if (Ostra::Widget* hint = mWidgetManager->getWidget(kSkipHint)) {
                hint->setVisible(true);
            }
        } else {
            _analytics("CinematicSkipped");
            _moveOn();
        }
    } else if (widgetId == kCanvas && ret.intValue1 == 2) {
        mShow.mCamera.changePosition(Ostra::Vector2(-ret.floatValue1, ret.floatValue2));
    } else if (widgetId == kRestart) {
        // A fresh list with just the script: the replay has no title, soundtrack or follow-ups,
        // and its next screen falls back to the default level select.
        Ostra::PropertyList again;
        again.setValueForKey("PuppetShowFile", Ostra::Property(kIntroScript));
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(SCREEN_PUPPET_SHOW, again);
        Ostra::ScreenManager::commitScreenChanges();
    }
}

void Screen_PuppetShow::backKeyPressed()
{
    // Further presses during the fade are ignored, so the stack is not emptied and refilled twice.
    // The level select gets an empty list here, not the stored push properties.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT, Ostra::PropertyList());
    Nav::commitStandardFade();
}

// When it returns false the stack is untouched and the caller has to open the levels itself. The
// flag lives in memory and is set before the push, so an intro left early still counts as shown.
bool Screen_PuppetShow::playIntroBeforeLevels()
{
    // Once per run: the restart button replays it for whoever wants it again.
    if (sIntroShown || !Nav::isServed(SCREEN_PUPPET_SHOW)) {
        return false;
    }
    sIntroShown = true;
    Ostra::PropertyList intro;
    intro.setValueForKey("PuppetShowFile", Ostra::Property(kIntroScript));
    intro.setValueForKey("NextScreen", Ostra::Property(static_cast<int>(SCREEN_LEVEL_SELECT)));
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(SCREEN_PUPPET_SHOW, intro);
    Nav::commitStandardFade();
    return true;
}

}  // namespace Kessel
