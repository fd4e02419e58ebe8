// The download notice of the earlier game, and the main menu's set-up of the
// notice centre.
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselNotifications.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>

namespace Kessel {

namespace {

// The notice broadcasts 27 and 39 and handles 28, 40, 41 and 42 in messageRx. A download runs 27
// out, 28 back, 39 out, then 40, 41 and 42 back.
int const kAskConnection = 27;
int const kConnectionReply = 28;
int const kStartDownload = 39;
int const kDownloadStarted = 40;
int const kDownloadProgress = 41;
int const kDownloadFinished = 42;
int const kNetworkDialogueId = 6;
unsigned const kDialogueScreen = 12;
int const kErrorSound = 11;

char const* const kStandardLayout = "/Data/Notifications/Standard_Notification.xml";
char const* const kHDAssetsLayout = "/Data/Notifications/HD_Assets_notification.xml";
char const* const kSlideInCurve = "/Curves/Notifications/SlideInBottomPosY.xml";

// Each channel times f, truncated toward zero.
Ostra::Color times(Ostra::Color const& c, float f)
{
    // Alpha is scaled with the colour channels, so a factor of 0 gives kClear. At 0.5 a channel of
    // 255 becomes 127. The callers keep f between 0 and 1, which keeps the result in the range of
    // a byte.
    auto channel = [f](uint8_t v) { return static_cast<int>(v * f); };
    return Ostra::Color(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
}

Ostra::Color const kClear(0, 0, 0, 0);

template <class W>
W* widget(Ostra::WidgetManager& widgets, int id)
{
    // The cast also gives null when the id belongs to another kind of widget, so callers test the
    // result and a layout may leave widgets out.
    return dynamic_cast<W*>(widgets.getWidget(id));
}

}  // namespace

// White only stands in until widgetsLoaded takes the real text colours from the layout.
HDAssetsNotification::HDAssetsNotification()
    : Ostra::MessageReceiver(MenuNavigation::kCategory), mButtonTextColor(Ostra::Color::White),
      mLabelColor(Ostra::Color::White)
{
}

void HDAssetsNotification::widgetsLoaded()
{
    // The text goes to the question, taken here, once the layout has arrived:
    // a layout that answers after buildUI left the notice without a label.
    mLabel = widget<Ostra::Widget_Label>(mWidgets, kQuestion);
    // These colours are the full-strength values that the fades multiply and _resetWidgets puts
    // back, so they must be read before any fade has changed the widgets.
    if (auto* download = widget<Ostra::Widget_PushButton>(mWidgets, kDownload)) {
        mButtonTextColor = download->getTextColor();
    }
    if (auto* question = widget<Ostra::Widget_Label>(mWidgets, kQuestion)) {
        mLabelColor = question->getTextColor();
    }
}

// Undoes what _downloadStep and the progress messages did to the widgets, so that the same banner
// can ask its question again. The button tint and the button text are faded separately, so both
// are restored.
void HDAssetsNotification::_resetWidgets()
{
    for (int id : {kDownload, kClose}) {
        if (auto* button = widget<Ostra::Widget_PushButton>(mWidgets, id)) {
            button->setColor(Ostra::Color::White);
            button->setVisible(true);
        }
    }
    if (auto* download = widget<Ostra::Widget_PushButton>(mWidgets, kDownload)) {
        download->setTextColor(mButtonTextColor);
    }
    if (auto* question = widget<Ostra::Widget_Label>(mWidgets, kQuestion)) {
        question->setTextColor(mLabelColor);
        question->setVisible(true);
    }
    if (auto* downloading = widget<Ostra::Widget_Label>(mWidgets, kDownloading)) {
        downloading->setTextColor(kClear);
        downloading->setVisible(false);
    }
    if (auto* bar = widget<Ostra::Widget_ProgressBar>(mWidgets, kProgress)) {
        bar->setVisible(false);
        bar->updateValue(0.0f);
    }
    mDownloadState = ASKING;
    mDownloadTimer = 0.0f;
}

void HDAssetsNotification::goNotify(std::string const& text, float holdTime)
{
    // The banner object is reused. Outside ASKING an earlier download has faded or hidden the
    // question and buttons; in ASKING _downloadStep has changed nothing.
    if (mDownloadState != ASKING) {
        _resetWidgets();
    }
    if (mLabel) {
        mLabel->setText(text);
    }
    mHoldTime = holdTime;
    // The root is moved to the rest position at once, so the banner does not appear where its last
    // showing left it before the next update places it.
    mBasePosition = mTransitionIn.mRestPosition;
    mWidgets.getSceneGraph().getRoot()->setLocalPosition(mBasePosition);
    mState = NS_IN;
}

void HDAssetsNotification::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kDownload) {
        // The flag is set before the broadcast, so that a reply delivered during the broadcast is
        // still recognised. The download itself starts only in messageRx, once the reply reports a
        // connection.
        mConnectionPending = true;
        MenuNavigation::broadcast(kAskConnection);
    } else if (widgetId == kClose) {
        goToNextState();
    }
}

// Hidden widgets are passed over, so once the buttons have faded out only the visible plate still
// claims touches.
bool HDAssetsNotification::takesTouchAt(Ostra::Vector2 position)
{
    for (int id : {kPlate, kDownload, kClose}) {
        Ostra::Widget* shown = mWidgets.getWidget(id);
        if (shown && shown->isVisible() && shown->getAABB().contains(position)) {
            return true;
        }
    }
    return false;
}

bool HDAssetsNotification::messageRx(Ostra::Message const& message)
{
    switch (message.mID) {
    case kConnectionReply:
        // Only a reply to this notice's own question counts. Clearing the flag first means that a
        // second reply cannot start another download or show another error.
        if (mConnectionPending) {
            mConnectionPending = false;
            if (message.mProperties.intForKey("IsConnected") == 1) {
                MenuNavigation::broadcast(kStartDownload);
            } else {
                Ostra::PropertyList dialogue;
                dialogue.setValueForKey("DialogueType", Ostra::Property(0));
                dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
                dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_NETWORK")));
                dialogue.setValueForKey("ID", Ostra::Property(kNetworkDialogueId));
                // The demo's loader serves no dialogue screen, so nothing shows;
                // the sound still tells the player.
                Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
                Ostra::ScreenManager::commitScreenChanges();
                MenuNavigation::playSound(kErrorSound);
            }
        }
        return false;
    case kDownloadStarted:
        // The fade starts from a timer of 0 without setting it here, because ASKING never advances
        // the timer.
        mDownloadState = FADING_OUT;
        return true;
    case kDownloadProgress:
        if (auto* bar = widget<Ostra::Widget_ProgressBar>(mWidgets, kProgress)) {
            bar->updateValue(message.mProperties.floatForKey("downloadProgress"));
        }
        return true;
    case kDownloadFinished:
        mDownloadState = FINISHED;
        mDownloadTimer = 0.0f;
        // Only raises a flag on the centre; nothing is reloaded inside the message handler.
        NotificationSingleton::getInstancePtr()->mReloadCharacters = true;
        return false;
    default:
        return false;
    }
}

// Runs one step of the download display. ASKING, DOWNLOADING and DONE do nothing here; the first
// two are left through messages. The fade factor comes from the timer before dt is added and
// reaches 1 after half a second. With steps of 0.25 s, white buttons are drawn at 255, then at
// 127, and the second step also ends the fade and hides them.
void HDAssetsNotification::_downloadStep(float dt)
{
    float const t = mDownloadTimer;
    float const f = std::min(1.0f, 2.0f * t);
    auto* download = widget<Ostra::Widget_PushButton>(mWidgets, kDownload);
    auto* close = widget<Ostra::Widget_PushButton>(mWidgets, kClose);
    auto* question = widget<Ostra::Widget_Label>(mWidgets, kQuestion);
    auto* downloading = widget<Ostra::Widget_Label>(mWidgets, kDownloading);
    auto* bar = widget<Ostra::Widget_ProgressBar>(mWidgets, kProgress);
    switch (mDownloadState) {
    case FADING_OUT:
        for (auto* button : {download, close}) {
            if (button) {
                button->setColor(times(Ostra::Color::White, 1.0f - f));
            }
        }
        if (download) {
            download->setTextColor(times(mButtonTextColor, 1.0f - f));
        }
        if (question) {
            question->setTextColor(times(mLabelColor, 1.0f - f));
        }
        mDownloadTimer += dt;
        if (mDownloadTimer >= 0.5f) {
            mDownloadState = FADING_IN;
            mDownloadTimer = 0.0f;
            // Hiding matters beyond the faded colours: takesTouchAt goes by visibility, so a
            // transparent button would still claim touches. The casts give the list a single
            // element type.
            for (Ostra::Widget* w : {static_cast<Ostra::Widget*>(download), static_cast<Ostra::Widget*>(close),
                                     static_cast<Ostra::Widget*>(question)}) {
                if (w) {
                    w->setVisible(false);
                }
            }
            if (downloading) {
                downloading->setTextColor(kClear);
                downloading->setVisible(true);
            }
            if (bar) {
                bar->setVisible(true);
            }
        }
        break;
    case FADING_IN:
        // The bar has no tint of its own: it appears whole while the label fades in.
        if (downloading) {
            downloading->setTextColor(times(mLabelColor, f));
        }
        mDownloadTimer += dt;
        if (mDownloadTimer >= 0.5f) {
            mDownloadState = DOWNLOADING;
            mDownloadTimer = 0.0f;
        }
        break;
    // The first update with a dt above 0 moves the banner on. DONE keeps later updates from
    // calling goToNextState again, which would cut the way out short by going on to idle.
    case FINISHED:
        mDownloadTimer += dt;
        if (mDownloadTimer > 0.0f) {
            mDownloadState = DONE;
            goToNextState();
        }
        break;
    default:
        break;
    }
}

bool HDAssetsNotification::sOffered = false;

bool HDAssetsNotification::queueOffer()
{
    NotificationSingleton* centre = NotificationSingleton::getInstancePtr();
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    // The platform is tested before its scale is read. A scale of 1.0 is refused, 2.0 is accepted.
    // A refusal leaves sOffered as it was, so a call made before the banner is registered does not
    // use up the run's single offer.
    if (sOffered || !platform || platform->mScaleFactor <= 1.0f || !centre->mNotifications.count("hd_assets")) {
        return false;
    }
    sOffered = true;
    centre->notify(Ostra::TextManager::getString("HD_ASSETS"), "hd_assets", kOfferHoldTime, kOfferPriority);
    return true;
}

int HDAssetsNotification::update(float dt)
{
    // The download step goes first, so a state change it makes is already seen by the base update
    // in the same frame.
    _downloadStep(dt);
    return Notification::update(dt);
}

// ===========================================================================
// Set-up by the main menu's first load
// ===========================================================================

namespace {

// The banner comes up from just below the bottom edge.
void slideInFromBelow(Notification& banner)
{
    // Call this after buildUI, since the banner's height is taken from its widgets.
    Notification::NotificationTransitionBehavior& in = banner.mTransitionIn;
    Ostra::CurveManager::getManager()->getCurve(&in.mOffsetYCurve, kSlideInCurve, Ostra::SharedPtr<Ostra::Callback>());
    // The length is read from the curve's last key, so the curve has to be set first; without one
    // it is 0.
    in.calcTransitionLength();
    Ostra::AABB const area = banner.mWidgets.getBoundingArea();
    float const height = area.Validity ? area.Max.Y - area.Min.Y : 0.0f;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // Half the height is added below the screen's bottom edge: a banner 100 high on a 640 by 960
    // screen rests at (320, 1010). With no valid area the height counts as 0 and the banner rests
    // on the edge itself.
    in.mRestPosition = Ostra::Vector2(0.5f * screen.X, screen.Y + 0.5f * height);
}

}  // namespace

void NotificationSingleton::installForMainMenu()
{
    NotificationSingleton* centre = getInstancePtr();
    // Clearing first frees both names on a repeated call. addNotification refuses a taken name and
    // leaves the banner with its caller, and the results below are not checked, so a refused
    // banner would leak.
    centre->clearNotifications();

    auto* standard = new Notification();
    standard->buildUI(kStandardLayout);
    slideInFromBelow(*standard);
    centre->addNotification("standard", standard);

    auto* hdAssets = new HDAssetsNotification();
    hdAssets->buildUI(kHDAssetsLayout);
    slideInFromBelow(*hdAssets);
    centre->addNotification("hd_assets", hdAssets);

    Ostra::ScreenManager::mPostUpdateCallback = centre->mUpdateHook;
    Ostra::ScreenManager::mPostDrawCallback = centre->mDrawHook;
    Ostra::ScreenManager::mTouchFirstResponderCallback = centre->mTouchHook;
    Ostra::AchievementManager::getInstancePtr()->setNoticeCallback(centre->mAchievementHook);
    centre->setBusyTexture("/Textures/BUSY_INDICATOR.png");
    // Comes last because the offer is queued only when "hd_assets" is already registered.
    HDAssetsNotification::queueOffer();
}

}  // namespace Kessel
