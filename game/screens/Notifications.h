// Tarrow::Notification and Tarrow::NotificationSingleton — the overlay drawn
// above every screen.
//
// The singleton shows short notices (achievement unlocks) one at a time from a
// priority queue, each animated in, held and animated out by a registered
// Tarrow::Notification. One order for priority numbers: smaller is more
// urgent. The queue hands out the smallest number first (equal numbers in
// the order they came), and a notice queued with a number smaller than the
// one on screen sends that one out at once. It also draws a spinning busy indicator in the upper
// right corner while the shell downloads content, the subtitle line that goes
// with voice-over, and the voice-pack download notice with its progress bar.
//
// It is not a screen. The main menu's first load installs it:
//   NotificationSingleton::getInstancePtr()->installScreenManagerHooks();
//   NotificationSingleton::getInstancePtr()->installAchievementHandler();
//   NotificationSingleton::getInstancePtr()->registerForSubtitles();
// which set Ostra::ScreenManager's post-update (update), post-draw (draw) and
// first-touch (touchFirstResponder) callbacks, the achievement manager's
// notice callback (notifyAchievement) and the sound manager's subtitle
// callback (subtitleCallback). A hook still installed when the singleton goes
// is taken out again, so nothing calls into a dead overlay.
//
// Notices are registered by name with addNotification (the singleton owns them
// from then on); notify(text, name, duration, priority) queues one. Only one
// notice shows at a time, and none starts while a subtitle line is on screen.
// A finger that lands on the notice is kept from the screens.
//
// The voice-over controller is driven from the frame update through a hook
// (setVoiceUpdateHook), which gets a float* (the frame's dt) once per frame.
//
// Ownership: registered notices, the two overlay widget managers and the batch
// belong to the singleton. A notice owns its widget manager. Failures are
// quiet: an unregistered name is dropped when it reaches the front of the
// queue; a notice whose layout did not load shows nothing and ends at once.
// Main thread only; nothing locks.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <deque>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace Ostra {
class BitmapFont;
class Widget_Label;
class Widget_ProgressBar;
}  // namespace Ostra

namespace Tarrow {

// One notice layout with its in / hold / out animation.
class Notification : public Ostra::WidgetManagerEventHandler {
public:
    enum State : int {
        NS_IN = 0,
        NS_OUT = 1,
        NS_HOLD = 2,
        NS_DONE = 3,
    };

    // How a notice comes in or goes out. Every curve may be empty (that part
    // of the look is left alone); curves are read at the notice's clock.
    struct NotificationTransitionBehavior {
        Ostra::SharedPtr<Ostra::Curve> xOffsetCurve;  // x offset, in widths of the notice's widgets
        Ostra::SharedPtr<Ostra::Curve> yOffsetCurve;  // y offset, in heights of the notice's widgets
        Ostra::SharedPtr<Ostra::Curve> angleCurve;    // radians
        Ostra::SharedPtr<Ostra::Curve> xScaleCurve;
        Ostra::SharedPtr<Ostra::Curve> yScaleCurve;
        Ostra::SharedPtr<Ostra::Curve> colorCurve;    // 0..1 multiplies both colours, alpha included
        Ostra::Vector2 restPos;
        Ostra::Vector2 baseScale;
        Ostra::Color bgColor;
        Ostra::Color textColor;
        float length;  // seconds; calcTransitionLength() sets it

        NotificationTransitionBehavior();
        // length = the latest last-key time of the present curves, never below 0.
        void calcTransitionLength();
    };

    // A notice with no layout, in state NS_DONE, clock rate 1.
    Notification();
    // Destroys the widgets (a layout still being read is finished off when its
    // answer comes, without reaching this notice).
    virtual ~Notification();

    Notification(Notification const&) = delete;
    Notification& operator=(Notification const&) = delete;

    // Advances the widgets and the animation by dt; returns the state after the step.
    virtual int update(float dt);
    // All widgets into `batch` (the caller starts and flushes it).
    virtual void draw(Ostra::SpriteBatch& batch);
    // Shows `text` (fitted to the label) for `duration` seconds of hold
    // (negative: until preempted). Nothing when the layout gave no label.
    virtual void goNotify(std::string const& text, float duration);
    // In -> hold -> out -> done; done stays done.
    virtual void goToNextState();
    // The widgets' fonts again (after a language change).
    virtual void reloadFonts();
    // The layout again from its file, when one was given.
    virtual void reloadWidgets();
    // Fingers in screen units, passed to the widgets.
    virtual void touchDown(int fingerID, Ostra::Vector2 position);
    virtual void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition);
    virtual void touchUp(int fingerID, Ostra::Vector2 position);
    // Called after a layout loaded; a hook for kinds of notices. Base: nothing.
    virtual void widgetsLoaded();

    // Loads `layoutFile` into the widgets; the notice's label is its only widget.
    void buildUI(std::string const& layoutFile);
    // The layout answer (`data` a bool*, true when it loaded).
    void _finishedLoadingWidgets(void* data);
    // Sets position, angle, scale and colours from `behavior` at the current clock.
    void _applyTransitionBehavior(NotificationTransitionBehavior const& behavior, float direction);

    Ostra::WidgetManager& widgets() { return *mWidgets; }

    Ostra::WidgetManager* mWidgets;  // owned; screen-sized, this notice as handler
    Ostra::Widget_Label* mLabel;     // the layout's single widget, or null
    NotificationTransitionBehavior mInBehavior;
    NotificationTransitionBehavior mOutBehavior;  // length 0: the in animation runs backwards
    Ostra::Vector2 mBaseScale;
    Ostra::Vector2 mStartPos;
    Ostra::Color mBGColor;
    Ostra::Color mTextColor;
    float mTime;      // animation clock
    float mSpeed;     // clock rate
    float mDuration;  // hold seconds of the current text
    int mState;       // a State
    std::string mLayoutFile;

private:
    struct LoadState;
    class LayoutDone;

    Ostra::SharedPtr<LoadState> mLoad;
};

class NotificationSingleton : public Ostra::WidgetManagerEventHandler, public Ostra::MessageReceiver {
public:
    // One queued notice.
    struct NotificationData {
        std::string text;
        float duration;  // seconds of hold; negative: until preempted
        int priority;    // a smaller number preempts the notice on screen
        std::string name;  // the registered notice that shows it

        // The queue hands out the largest number first; equal numbers leave
        // in whatever order the heap gives them.
        struct NotificationCompare {
            bool operator()(NotificationData const& a, NotificationData const& b) const
            {
                return a.priority < b.priority;
            }
        };
    };

    typedef std::priority_queue<NotificationData, std::deque<NotificationData>, NotificationData::NotificationCompare>
        NotificationQueue;

    // The priority of "no notice on screen"; no queued notice preempts it.
    static constexpr int kIdlePriority = 100000000;
    // The message ids of the banner height question and its answer.
    static constexpr int kBannerHeightQuestion = 106;
    static constexpr int kBannerHeightAnswer = 107;

    // The overlay, made on first use (screen size taken then).
    static NotificationSingleton* getInstancePtr();
    // For tests: destroys the overlay (its hooks come out); the next
    // getInstancePtr makes a fresh one.
    static void resetForTests();

    ~NotificationSingleton() override;
    NotificationSingleton(NotificationSingleton const&) = delete;
    NotificationSingleton& operator=(NotificationSingleton const&) = delete;

    // --- installation ---

    // Sets the screen manager's post-update, post-draw and first-touch callbacks to this overlay.
    void installScreenManagerHooks();
    // Sets the achievement manager's notice callback to notifyAchievement.
    void installAchievementHandler();
    // Sets the sound manager's subtitle callback to subtitleCallback.
    void registerForSubtitles();
    // Called with a float* (dt) once per frame after the notices; empty: none.
    void setVoiceUpdateHook(Ostra::SharedPtr<Ostra::Callback> hook) { mVoiceUpdateHook = hook; }

    // --- notices ---

    // Registers `notice` under `name` and takes it over; false (and the caller
    // keeps it) when the name is taken or the notice is null.
    bool addNotification(std::string const& name, Notification* notice);
    // Deletes every registered notice, empties the queue, and drops the current notice.
    void clearNotifications();
    // Queues a notice; a priority below the current one's sends that one out.
    void notify(std::string const& text, std::string const& name, float duration, int priority);
    // The achievement manager's notice callback: `data` is an Ostra::AchievementNotice*.
    // The text goes to the standard notice as it came, at priority 0.
    void notifyAchievement(void* data);

    // --- the screen manager's callbacks ---

    // Post-update: `data` is a float* (dt).
    void update(void* data);
    // Post-draw: notices, busy indicator, subtitle and download notice on top.
    void draw(void* data);
    // First touch responder: `data` is an Ostra::ScreenManager::TouchResponderParameters*.
    void touchFirstResponder(void* data);

    // Fonts again in every notice and overlay widget (after a language change).
    void reloadFont();
    // Layouts again in every notice.
    void reloadWidgets();
    // The busy indicator's image.
    void setBusyTexture(std::string const& path);
    // The shell's download state: shows (or lets go of) the busy indicator and restarts its timer.
    void setShowBusy(bool busy);
    // Whether draw() draws the busy indicator now: while busy and for 2 s after.
    bool isBusyIndicatorDrawn() const { return mShowBusy || mBusyTimer < 2.0f; }

    // --- subtitles ---

    // The sound manager's subtitle callback: `data` is an Ostra::SubtitlePlayedParameters*.
    void subtitleCallback(void* data);
    // Shows `text` for max(duration, mMinSubtitleTime) seconds in `colour`
    // (behind the current notice when one shows). Nothing while subtitles are off.
    void showSubtitle(std::string text, float duration, Ostra::Color const& colour);
    // Lets the line fade out over its last tenth of a second.
    void hideSubtitle();
    // Message 107 with "height": the banner band's height; never consumed.
    bool messageRx(Ostra::Message const& message) override;
    // The colour of a speaker's lines; white for anyone not listed.
    Ostra::Color speakerColor(std::string const& speaker) const;

    // --- voice-pack download notice ---

    void showVODownloadProgress();
    // fraction 0..1; exactly 1 shows the success text.
    void notifyVODownloadProgress(float fraction);
    void notifyVODownloadSucceeded();
    void notifyVODownloadFailed();
    // Wraps the download text at the size its language needs.
    void adjustVONotificationTextSize();

    // --- state, read by the game and the tests ---

    NotificationQueue mQueue;
    std::map<std::string, Notification*> mNotifications;  // owned
    Notification* mCurrent;
    std::string mCurrentName;
    int mCurrentPriority;
    Ostra::SpriteBatch mSpriteBatch;

    Ostra::SharedPtr<Ostra::Texture> mBusyTexture;
    Ostra::Vector2 mBusyShownPos;
    Ostra::Vector2 mBusyHiddenPos;
    Ostra::Vector2 mBusyPos;
    Ostra::Vector2 mBusySize;
    float mBusyAngle;  // radians, in (-pi, pi]
    bool mShowBusy;
    float mBusyTimer;  // seconds since the shell last set or cleared mShowBusy

    Ostra::WidgetManager* mSubtitleWidgets;  // owned; label 0
    float mSubtitleTimer;
    Ostra::Color mSubtitleColor;
    float mSubtitleBGAlpha;
    float mSubtitleTextAlpha;
    float mSubtitleTextScale;
    float mMinSubtitleTime;
    bool mSubtitleDone;  // no line on screen; queued notices wait while false
    float mSubtitleDurationFactor;
    int mAdHeight;
    std::string mSubtitleText;
    bool mSubtitlePending;  // a line waits for the current notice to end
    std::map<std::string, Ostra::Color> mSpeakerColors;

    bool mVODownloadActive;
    float mVOTimer;
    float mVOProgress;
    Ostra::Widget_ProgressBar* mVOProgressBar;
    Ostra::Widget_Label* mVOLabel;
    Ostra::WidgetManager* mVOWidgets;  // owned

    static char const* const kBusyTexturePath;
    static char const* const kSubtitleFont;
    // The voice-pack notice's label and bar, in fractions of the screen:
    // centres' heights, sizes.
    static constexpr float kVOLabelY = 0.8f;
    static constexpr float kVOLabelHeight = 0.2f;
    static constexpr float kVOBarY = 0.85f;
    static constexpr float kVOBarWidth = 0.3f;
    static constexpr float kVOBarHeight = 0.01f;

private:
    NotificationSingleton();

    void _startNextNotice();
    void _updateBusy(float dt);
    void _updateVONotice();
    void _updateSubtitle(float dt);
    // Height of `text` in the subtitle font at scale 1 (0 without the font).
    float _subtitleTextHeight(std::string const& text) const;
    // Puts the subtitle label above a banner band of mAdHeight.
    void _placeSubtitleAboveBanner();
    void _askBannerHeight();
    void _setVOText(std::string const& key);
    void _beginOverlayPass();

    Ostra::Widget_Label* _subtitleLabel();

    Ostra::SharedPtr<Ostra::Callback> mVoiceUpdateHook;
    Ostra::SharedPtr<Ostra::Callback> mUpdateHook;
    Ostra::SharedPtr<Ostra::Callback> mDrawHook;
    Ostra::SharedPtr<Ostra::Callback> mTouchHook;
    Ostra::SharedPtr<Ostra::Callback> mAchievementHook;
    Ostra::SharedPtr<Ostra::Callback> mSubtitleHook;
};

}  // namespace Tarrow
