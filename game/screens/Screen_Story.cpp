/*
 * Plays one cutscene script with optional sound and caption, and leaves for another screen when it
 * ends or the player asks. loadPropertyList issues the sound request and the file check, whose
 * callbacks hand the soundtrack and the script path to mShow. From then on update drives
 * everything: it releases the held transition once the show has loaded or failed, then advances
 * the show, the caption and the skip prompt. The navigation calls are guarded by _startLeaving, so
 * competing ways out cannot both change the screen.
 */
#include "game/screens/Screen_Story.h"

#include "game/progress/GameSettings.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/VoiceController.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>

namespace Tarrow {

char const* const Screen_PuppetShow::kIntroScript = "/PuppetShows/intro_01.ps";

namespace {

constexpr int kGameCategory = 16;
// The caption fades in over its first half second and out over its last.
constexpr float kTitleFadeSeconds = 0.5f;

// White at opacity `a` in premultiplied form: the colour channels are scaled along with alpha, so
// 0.5 gives (0.5, 0.5, 0.5, 0.5).
Ostra::Color grey(float a)
{
    return Ostra::Color(a, a, a, a);
}

}  // namespace

Screen_PuppetShow::Screen_PuppetShow()
    : KSScreen(ST_PUPPET_SHOW), mSkipTimer(-1.0f), mLeaving(false), mSoundtrackId(-1), mTitleDuration(0.0f),
      mLifeline(this)
{
}

Screen_PuppetShow::~Screen_PuppetShow() {}

void Screen_PuppetShow::loadPropertyList(Ostra::PropertyList const& properties)
{
    mPath = properties.stringForKey("PuppetShowFile");
    if (properties.keyExists("SoundtrackID")) {
        // Kept beyond the request because exit needs the group id to free the group.
        mSoundtrackId = properties.intForKey("SoundtrackID");
        Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(
            mSoundtrackId, mLifeline.makeCallback(&Screen_PuppetShow::_gotSoundtrack), Ostra::PropertyList());
    }
    if (properties.keyExists("TitleText")) {
        mTitle = properties.stringForKey("TitleText");
        mTitleDuration = kDefaultTitleSeconds;
        if (properties.keyExists("TitleDuration")) {
            // A duration of 0 or less switches the caption off again, even with a text present:
            // both the layout callback and update test for a positive value.
            mTitleDuration = properties.floatForKey("TitleDuration");
        }
    }
    Ostra::FileManager::getInstancePtr()->fileExists(mPath, mLifeline.makeCallback(&Screen_PuppetShow::_fileExists),
                                                     properties, Ostra::FileManager::PP_USE_TAGS);
    // update ends this hold by setting mForceTransitions, either when the show reports itself
    // loaded or when it reports failure.
    mHoldTransitions = true;
}

void Screen_PuppetShow::_fileExists(void* data)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data);
    if (answer->exists) {
        mShow.init(mPath);
        return;
    }
    if (_startLeaving()) {
        ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
    }
}

void Screen_PuppetShow::_gotSoundtrack(void* data)
{
    auto* answer = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    // Two references now exist, this one for stopping the sound in exit and the show's own. Both
    // have to be dropped when the sound is released.
    mSoundtrack = answer->instance;
    mShow.mSoundtrack = answer->instance;
}

void Screen_PuppetShow::enter()
{
    _buildUI();
    mShow.start();
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->stopMusic();
    // With music switched off in the settings, the volume is left as it is.
    if (GameSettings::musicOn) {
        sound->setMusicVolume(TC::MUSIC_VOL);
    }
    VoiceController::getInstancePtr()->stopVoices();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameCategory, kHideBannerMessage));
}

void Screen_PuppetShow::_buildUI() { _loadLayout("PuppetShow"); }

void Screen_PuppetShow::_finishedLoadingWidgets(void* data)
{
    // Without a caption the label keeps the hidden state it has in the layout.
    if (!layoutLoadedFlag(data) || mTitleDuration <= 0.0f) {
        return;
    }
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitleLabel))) {
        label->setText(mTitle);
        label->setVisible(true);
    }
}

void Screen_PuppetShow::exit()
{
    if (mSoundtrack.get()) {
        // The order matters: the sound stops, both references go, and only then is the group
        // freed, so that this screen no longer holds an instance of a group being released.
        mSoundtrack->stop();
        mSoundtrack = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        mShow.mSoundtrack = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        Ostra::SoundManager::getInstancePtr()->freeGroup(mSoundtrackId, true);
    }
}

void Screen_PuppetShow::recreateGraphicsContext() { mShow.recreateGraphicsContext(); }

void Screen_PuppetShow::beingStacked()
{
    KSScreen::beingStacked();
    mShow.pause();
}

void Screen_PuppetShow::regainedTop() { mShow.resume(); }

// For a caption of 3 seconds, t = 0.25 gives 2 * 0.25 = 0.5, anything from 0.5 to 2.5 is full
// white, t = 2.75 gives 2 * (3 - 2.75) = 0.5, and from 3 on it is fully transparent.
Ostra::Color Screen_PuppetShow::titleColorAt(float t, float duration)
{
    if (t >= duration) {
        return grey(0.0f);
    }
    if (t < kTitleFadeSeconds) {
        return grey(std::max(0.0f, std::min(1.0f, 2.0f * t)));
    }
    if (t <= duration - kTitleFadeSeconds) {
        return Ostra::Color::White;
    }
    return grey(std::max(0.0f, std::min(1.0f, 2.0f * (duration - t))));
}

void Screen_PuppetShow::update(float dt, bool)
{
    mWidgetManager->update(dt);
    if (mShow.mFailed) {
        // A script that cannot be read would hold the entry transition for
        // ever: let it finish, then move on as a skip does (a change asked
        // for while it still runs would be dropped with it).
        mForceTransitions = true;
        // _startLeaving has to be the second operand: it uses up the single permitted exit, and
        // calling it while the transition still runs would leave no way to move on afterwards.
        if (!Ostra::ScreenManager::isTransitioning() && _startLeaving()) {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_WARN, "story '%s' cannot be played; skipping it\n",
                                  mPath.c_str());
            _skip();
        }
        return;
    }
    if (Ostra::ScreenManager::isTransitioning()) {
        // Loading goes on one section a frame while the show clock barely moves.
        mShow.update(dt * kTransitionTimeScale);
        if (mShow.mLoaded) {
            mForceTransitions = true;
        }
        return;
    }
    // A false result from the show's update means it has ended. The update is the first operand,
    // so the show advances even when leaving has already begun.
    if (!mShow.update(dt) && _startLeaving()) {
        ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
    }
    if (mTitleDuration > 0.0f) {
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitleLabel))) {
            // Taken from the show's clock and not summed from dt, so the caption keeps step with
            // the show, including the slow stretch during the transition.
            float const t = mShow.mTime;
            if (t >= mTitleDuration) {
                label->setVisible(false);
            } else {
                label->setTextColor(titleColorAt(t, mTitleDuration));
            }
        }
    }
    if (mSkipTimer > 0.0f) {
        mSkipTimer -= dt;
        if (mSkipTimer <= 0.0f) {
            // A timer that ran out exactly at 0 must still read as "no prompt".
            mSkipTimer = -1.0f;
            _setWidgetVisible(kSkipPrompt, false);
        }
    }
}

void Screen_PuppetShow::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    // The caption colours are premultiplied to suit this blend.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Drawn before the widgets so that the caption and the skip prompt lie on top. Both use the
    // blend mode set above.
    mShow.draw();
    _drawWidgetPass(layer);
}

void Screen_PuppetShow::backKeyPressed()
{
    if (_startLeaving()) {
        ScreenSettings::goLevelSelect(false);
    }
}

void Screen_PuppetShow::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    if (widgetId == kCanvas && ret.intValue1 == Ostra::Widget_Canvas::GESTURE_TAPPED) {
        // A negative timer means no prompt is up, so the first tap only shows it. A second tap
        // within the 2 seconds finds the timer positive and leaves.
        if (mSkipTimer < 0.0f) {
            mSkipTimer = kSkipPromptSeconds;
            _setWidgetVisible(kSkipPrompt, true);
        } else if (_startLeaving()) {
            _skip();
        }
    } else if (widgetId == kReplayButton && _startLeaving()) {
        Ostra::PropertyList list;
        list.setValueForKey("PuppetShowFile", Ostra::Property(kIntroScript));
        ScreenSettings::refreshStack(list, 0, true);
    }
}

// Does not test the leaving flags itself; callers must have won _startLeaving first.
void Screen_PuppetShow::_skip()
{
    VoiceController::getInstancePtr()->stopVoices();
    NotificationSingleton::getInstancePtr()->hideSubtitle();
    ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
}

// Not a mere query: a true result sets both flags, and nothing in this class clears them. Call it
// only when the screen change follows at once, and as the last condition of a test.
bool Screen_PuppetShow::_startLeaving()
{
    if (mLeaving || mIsLeaving) {
        return false;
    }
    mLeaving = true;
    mIsLeaving = true;
    return true;
}

void Screen_PuppetShow::_setWidgetVisible(int id, bool visible)
{
    if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
        widget->setVisible(visible);
    }
}

}  // namespace Tarrow
