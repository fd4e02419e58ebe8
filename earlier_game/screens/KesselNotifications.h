// Kessel::Notification, Kessel::HDAssetsNotification and
// Kessel::NotificationSingleton: the earlier game's notices, drawn above
// every screen.
//
// A Notification is a small widget layout of its own that comes in along its
// curves (offset, angle, scale), stays for a hold time and goes out again
// (its own out-curves, or the way in played backwards). States: 0 coming in,
// 2 shown, 1 going out, 3 idle.
//
// The centre keeps the banners by name, queues requests and shows one banner
// at a time. The request with the LARGEST priority number leaves the queue
// first, but a request with a number smaller than the shown banner's sends that
// banner out at once (achievement notices use 0). A request naming no
// registered banner is dropped when it reaches the front. The centre also
// turns achievement unlocks into notices, keeps a busy indicator and runs the
// ten-days-in-a-row rule on the save database once a day.
//
// The main menu's first load installs it (installForMainMenu): the screen
// manager's post-update, post-draw and first-touch hooks and the achievement
// manager's notice callback. Banners belong to the centre once added; the
// centre lives until exit. Main thread only; nothing locks.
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

namespace Ostra {
class Widget_Label;
}

namespace Kessel {

class Notification : public Ostra::WidgetManagerEventHandler {
public:
    enum State : int { NS_IN = 0, NS_OUT = 1, NS_SHOWN = 2, NS_IDLE = 3 };

    // How the banner comes in or goes out; every curve is optional and read
    // at the banner's timer (seconds).
    struct NotificationTransitionBehavior {
        Ostra::SharedPtr<Ostra::Curve> mOffsetXCurve;  // x offset, in widths of the banner's widgets
        Ostra::SharedPtr<Ostra::Curve> mOffsetYCurve;  // y offset, in heights of the banner's widgets
        Ostra::SharedPtr<Ostra::Curve> mAngleCurve;    // radians
        Ostra::SharedPtr<Ostra::Curve> mScaleXCurve;
        Ostra::SharedPtr<Ostra::Curve> mScaleYCurve;
        Ostra::Vector2 mRestPosition;  // where goNotify puts the banner (in-behaviour only)
        float mLength = 0.0f;          // seconds; calcTransitionLength sets it

        // mLength = the latest last-key position of the present curves (0 for none).
        void calcTransitionLength();
    };

    // Screen-sized widgets with this banner as handler; idle.
    Notification();
    virtual ~Notification();
    Notification(Notification const&) = delete;
    Notification& operator=(Notification const&) = delete;

    // Widgets, then the state step; returns the state after it.
    virtual int update(float dt);
    // All widgets into `batch` (the caller starts and flushes it).
    virtual void draw(Ostra::SpriteBatch& batch);
    // Fits `text` into the label and starts coming in; holdTime < 0 stays until
    // told. Nothing without a label.
    virtual void goNotify(std::string const& text, float holdTime);
    // 0 -> 2 -> 1 -> 3; 3 stays.
    virtual void goToNextState();
    virtual void reloadFonts();
    // Destroys the widgets and loads `layoutFile` again.
    virtual void reloadWidgets(std::string const& layoutFile);
    // Whether a finger landing at `position` (screen pixels) is this banner's
    // to keep from the screens. Base: anywhere on its widgets.
    virtual bool takesTouchAt(Ostra::Vector2 position);
    virtual void touchDown(int finger, Ostra::Vector2 position);
    virtual void touchMoved(int finger, Ostra::Vector2 position, Ostra::Vector2 previous);
    virtual void touchUp(int finger, Ostra::Vector2 position);
    // After a layout loaded. Base: nothing.
    virtual void widgetsLoaded();

    // Loads `layoutFile`; a layout of exactly one widget makes it the label.
    void buildUI(std::string const& layoutFile);
    // The layout answer: `loaded` is a bool*.
    void _finishedLoadingWidgets(void* loaded);
    // Places, turns and scales the widgets' root from `b` at mTimer; direction +1 or -1.
    void _applyTransitionBehavior(NotificationTransitionBehavior const& b, int direction);
    // The text scale goNotify starts from for a font of `lineHeight` on a
    // screen `screenWidth` wide in `language`.
    static float noticeTextScale(float lineHeight, float screenWidth, int language);
    // Sends a banner that is not idle out at once, as leaving state 2 does.
    void forceOut();

    Ostra::WidgetManager mWidgets;
    Ostra::Widget_Label* mLabel = nullptr;
    NotificationTransitionBehavior mTransitionIn;
    NotificationTransitionBehavior mTransitionOut;
    Ostra::Vector2 mBasePosition;
    float mTimer = 0.0f;
    float mHoldTime = 0.0f;
    int mState = NS_IDLE;

private:
    Ostra::SharedPtr<Ostra::Callback> mLoadCallback;
};

// The notice offering the high-resolution download: question (label 1),
// download (button 2), close (button 3), progress bar (4) and the
// downloading label (5), all on its plate (label 10). Talks to the platform by category-16 messages:
// 27 / 28 connection, 39 start, 40 started, 41 progress, 42 finished.
// The main menu's set-up of the centre queues it (queueOffer) on sharp screens.
class HDAssetsNotification : public Notification, public Ostra::MessageReceiver {
public:
    enum DownloadState : int { ASKING = 0, FADING_OUT = 1, FADING_IN = 2, DOWNLOADING = 3, FINISHED = 4, DONE = 5 };
    enum WidgetId : int { kQuestion = 1, kDownload = 2, kClose = 3, kProgress = 4, kDownloading = 5, kPlate = 10 };

    HDAssetsNotification();

    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // Its shown plate and buttons. The layout keeps an empty band below the
    // plate, over the menu's lowest button ("Back to Tarrow"): a finger there
    // reaches the menu, while one on the plate between the buttons does nothing.
    bool takesTouchAt(Ostra::Vector2 position) override;
    int update(float dt) override;
    void goNotify(std::string const& text, float holdTime) override;
    void widgetsLoaded() override;
    bool messageRx(Ostra::Message const& message) override;

    // The offer on a screen with more than one pixel per point (the only
    // screens sharper pictures help): queues "hd_assets" with the text
    // "HD_ASSETS" once per run, when the centre has that banner. True when queued.
    static bool queueOffer();
    // Whether this run has queued the offer (tests reset it).
    static bool sOffered;
    static constexpr float kOfferHoldTime = 10.0f;
    // Above the achievement notices' 0: one that comes while the offer shows
    // sends the offer out at once.
    static constexpr int kOfferPriority = 100;

    Ostra::Color mButtonTextColor;
    Ostra::Color mLabelColor;
    int mDownloadState = ASKING;
    float mDownloadTimer = 0.0f;
    bool mConnectionPending = false;

private:
    void _downloadStep(float dt);
    void _resetWidgets();
};

class NotificationSingleton : public Ostra::WidgetManagerEventHandler, public Ostra::MessageReceiver {
public:
    struct NotificationData {
        std::string mMessage;
        float mHoldTime;
        int mPriority;
        std::string mType;
    };
    // One order for the queue and for pre-emption: the smaller priority
    // number is the more urgent and leaves the queue first.
    struct NotificationCompare {
        bool operator()(NotificationData const& a, NotificationData const& b) const
        {
            return a.mPriority > b.mPriority;
        }
    };
    typedef std::priority_queue<NotificationData, std::deque<NotificationData>, NotificationCompare> Queue;

    static constexpr int kNoPriority = 100000000;
    // Local wall-clock seconds; tests put their own day in.
    typedef long long (*Clock)();

    static NotificationSingleton* getInstancePtr();
    ~NotificationSingleton() override;

    // Registers and takes `banner`; false (the caller keeps it) when the name is taken or it is null.
    bool addNotification(std::string const& name, Notification* banner);
    // Deletes every banner, drops the queue and forgets the current banner.
    void clearNotifications();
    void notify(std::string const& message, std::string const& type, float holdTime, int priority);
    // The achievement manager's notice callback (an Ostra::AchievementNotice*).
    void notifyAchievement(void* data);
    void reloadFont();
    void setBusyTexture(std::string const& path);
    // Post-update hook: `data` is a float* (dt).
    void update(void* data);
    // Post-draw hook.
    void draw(void* data);
    // First touch responder: a ScreenManager::TouchResponderParameters*.
    void touchFirstResponder(void* data);
    bool messageRx(Ostra::Message const& message) override;
    // No banner shown and none waiting.
    bool isIdle() const { return !mCurrent && mQueue.empty(); }
    // The ten-days-in-a-row rule, at most once a day.
    void _handle10DaysAchievement();

    // The main menu's first load: the two banners and every hook.
    static void installForMainMenu();

    Queue mQueue;
    std::map<std::string, Notification*> mNotifications;
    Notification* mCurrent = nullptr;
    std::string mCurrentName;
    int mCurrentPriority = kNoPriority;
    bool mReloadCharacters = false;
    Ostra::SpriteBatch mBatch;
    Ostra::SharedPtr<Ostra::Texture> mBusyTexture;
    Ostra::Vector2 mBusyShownPos;
    Ostra::Vector2 mBusyHiddenPos;
    Ostra::Vector2 mBusyPos;
    Ostra::Vector2 mBusySize;
    float mBusyAngle = 0.0f;
    bool mBusy = false;
    float mBusyTime = 1.0f;
    long long mLastDayCheck = 0;
    Clock mClock;  // null: the local wall clock

private:
    NotificationSingleton();
    void _updateBusy(float dt);
    void _reloadCharactersOnTop();

    Ostra::SharedPtr<Ostra::Callback> mUpdateHook;
    Ostra::SharedPtr<Ostra::Callback> mDrawHook;
    Ostra::SharedPtr<Ostra::Callback> mTouchHook;
    Ostra::SharedPtr<Ostra::Callback> mAchievementHook;
};

}  // namespace Kessel
