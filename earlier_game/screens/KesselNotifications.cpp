/*
 * Shows timed banners and a busy icon on top of the running screens. Requests go into a queue; the
 * centre's update steps the current banner and, once that is idle, looks up the next request's
 * type among the registered banners and starts it. A banner passes through its in, hold and out
 * states with the help of NoticeOverlay and places its root widget from curves. A banner has to be
 * registered before a request for it leaves the queue. The same hooks also reload characters after
 * a draw and keep the count of consecutive days played.
 */
#include "earlier_game/screens/KesselNotifications.h"

#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/world/KesselCharacter.h"
#include "game/screens/KSScreen.h"
#include "game/screens/NoticeOverlayTools.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/SceneGraph/PCSNode.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Kessel {

namespace {

long long const kDay = 86400;

// A curve counts when it holds a curve somebody still refers to.
bool present(Ostra::SharedPtr<Ostra::Curve> const& curve) { return curve.get() && curve.useCount() > 0; }

// Local rather than universal time, so that the day count below changes at local midnight.
long long localNow() { return Ostra::DateTime::getCurrentUnixLocalTime(); }

}  // namespace

// ===========================================================================
// Notification
// ===========================================================================

void Notification::NotificationTransitionBehavior::calcTransitionLength()
{
    // The curve that ends last sets the length: ends at 0.2 and 0.5 give 0.5, and no usable curve
    // gives 0. The result is stored, so this has to run again after a curve changes.
    mLength = 0.0f;
    for (auto const* curve : {&mOffsetXCurve, &mOffsetYCurve, &mAngleCurve, &mScaleXCurve, &mScaleYCurve}) {
        if (present(*curve) && (*curve)->getKeyCount() > 0) {
            mLength = std::max(mLength, (*curve)->getLastTime());
        }
    }
}

// The one load callback serves the first build and each later reload.
Notification::Notification()
    : mWidgets(this, Ostra::ScreenCoord::sScreenSize),
      mBasePosition(0.0f, 0.0f),
      mLoadCallback(new Ostra::MemberCallback<Notification>(this, &Notification::_finishedLoadingWidgets))
{
}

Notification::~Notification() { mWidgets.clearAndDestroyAllWidgets(); }

void Notification::buildUI(std::string const& layoutFile)
{
    // File reads finish before the request returns, so the banner is alive
    // when the answer comes.
    Ostra::WidgetHelper::loadWidgetsXML(layoutFile, &mWidgets, mLoadCallback);
}

void Notification::_finishedLoadingWidgets(void* loaded)
{
    // After a failed load there is no label, so goNotify returns without leaving the idle state
    // and the centre lets go of the banner at its next update.
    if (!loaded || !*static_cast<bool*>(loaded)) {
        return;
    }
    Ostra::PCSNode* root = mWidgets.getSceneGraph().getRoot();
    // A size of 2 means the root and a single child. Only then, and only if that child is a label,
    // is the text target picked here; widgetsLoaded runs after this choice either way.
    if (Ostra::PCSNode::getTreeSize(root) == 2) {
        auto* only = static_cast<Ostra::Widget*>(root->getFirstChild());
        if (only->getWidgetType() == Ostra::WT_LABEL) {
            mLabel = static_cast<Ostra::Widget_Label*>(only);
        }
    }
    widgetsLoaded();
}

void Notification::widgetsLoaded() {}

void Notification::reloadWidgets(std::string const& layoutFile)
{
    // Cleared before the widgets are destroyed, because it points at one of them and the new
    // layout may not set it again.
    mLabel = nullptr;
    mWidgets.clearAndDestroyAllWidgets();
    buildUI(layoutFile);
}

void Notification::reloadFonts() { mWidgets.reloadFonts(); }

void Notification::draw(Ostra::SpriteBatch& batch) { mWidgets.drawAll(batch); }

bool Notification::takesTouchAt(Ostra::Vector2 position) { return mWidgets.getBoundingArea().contains(position); }

void Notification::touchDown(int finger, Ostra::Vector2 position) { mWidgets.touchDown(finger, position); }

void Notification::touchMoved(int finger, Ostra::Vector2 position, Ostra::Vector2 previous)
{
    mWidgets.touchMoved(finger, position, previous);
}

void Notification::touchUp(int finger, Ostra::Vector2 position) { mWidgets.touchUp(finger, position); }

float Notification::noticeTextScale(float lineHeight, float screenWidth, int language)
{
    if (lineHeight <= 0.0f) {
        return 1.0f;
    }
    // Dividing by the line height makes the result a text height in screen units. A width of 768
    // gives 42, or 33.6 in Japanese; a width of 320 gives 20 x 0.8 = 16.
    float const base = (screenWidth >= 384.0f ? 42.0f : 20.0f) / lineHeight;
    float const d = std::max(0.0f, std::min(1.0f, (screenWidth - 384.0f) / 384.0f));
    // Japanese glyphs are drawn taller, so they start smaller.
    float const factor = language == Ostra::LANGUAGE_JAPANESE ? 0.5f + 0.3f * d : 0.8f + 0.2f * d;
    return base * factor;
}

void Notification::goNotify(std::string const& text, float holdTime)
{
    if (!mLabel) {
        return;
    }
    Ostra::Vector2 const scale = mLabel->getLocalScale();
    Ostra::Vector2 const size = mLabel->getBaseSize();
    // The label's size is scaled before the paddings come off, and the paddings are not scaled. A
    // base width of 200 at scale 1.5 with 10 on either side leaves 280 for the text.
    Ostra::Vector2 const box(size.X * scale.X - mLabel->getPaddingLeft() - mLabel->getPaddingRight(),
                             size.Y * scale.Y - mLabel->getPaddingTop() - mLabel->getPaddingBottom());
    Ostra::BitmapFont* font = mLabel->getFont();
    if (font && font->mLineHeight > 0.0f) {
        float s = noticeTextScale(font->mLineHeight, Ostra::ScreenCoord::sScreenSize.X,
                                  Ostra::TextManager::mCurrentLanguage);
        std::string const wrapped = font->wrapStringInSize(s, text, s, box);
        mLabel->setText(wrapped);
        mLabel->setTextScale(s);
    } else {
        mLabel->setText(text);
    }
    mLabel->_setTextTopLeft();

    mHoldTime = holdTime;
    // The out transition starts from this position too, as _applyTransitionBehavior measures both
    // from mBasePosition.
    mBasePosition = mTransitionIn.mRestPosition;
    mWidgets.getSceneGraph().getRoot()->setLocalPosition(mBasePosition);
    mState = NS_IN;
}

int Notification::update(float dt)
{
    mWidgets.update(dt);
    // The returned state is how the centre learns that a banner has finished: on NS_IDLE it drops
    // the banner and may start the next one.
    NoticeOverlay::stepNoticeState(
        mState, mTimer, mHoldTime, mTransitionIn.mLength, mTransitionOut.mLength, dt,
        [this]() { _applyTransitionBehavior(mTransitionIn, 1); },
        [this]() { _applyTransitionBehavior(mTransitionOut, 1); }, [this]() { goToNextState(); });
    return mState;
}

void Notification::goToNextState()
{
    NoticeOverlay::nextNoticeState(mState, mTimer, mTransitionIn.mLength, mTransitionOut.mLength);
}

void Notification::forceOut()
{
    if (mState == NS_IDLE) {
        return;
    }
    // Skips whatever is left of the in and hold states. With an out transition the timer starts at
    // 0; with a length of 0 there, it is set to the length of the in transition instead. An idle
    // banner is left alone above, so it cannot be brought back by this.
    mState = NS_OUT;
    mTimer = mTransitionOut.mLength != 0.0f ? 0.0f : mTransitionIn.mLength;
}

void Notification::_applyTransitionBehavior(NotificationTransitionBehavior const& b, int direction)
{
    float const t = mTimer;
    float const k = static_cast<float>(direction);
    Ostra::Node* root = mWidgets.getSceneGraph().getRoot();
    Ostra::AABB const area = mWidgets.getBoundingArea();
    // Offset curves count in multiples of the banner's own size, so a y value of -1 lifts a banner
    // 80 high by 80. An invalid area counts as size 0, and the offsets then have no effect.
    float const width = area.Validity ? area.Max.X - area.Min.X : 0.0f;
    float const height = area.Validity ? area.Max.Y - area.Min.Y : 0.0f;

    // Starts from the base position, not from where the root is now, so offsets do not add up from
    // frame to frame.
    Ostra::Vector2 position = mBasePosition;
    if (present(b.mOffsetXCurve)) {
        position.X = mBasePosition.X + width * b.mOffsetXCurve->evaluate(t) * k;
    }
    if (present(b.mOffsetYCurve)) {
        position.Y = mBasePosition.Y + k * height * b.mOffsetYCurve->evaluate(t);
    }
    root->setLocalPosition(position);

    if (present(b.mAngleCurve)) {
        root->setLocalAngle(k * b.mAngleCurve->evaluate(t));
    }
    // Played backwards (k = -1), a scale curve mirrors about 1.
    if (present(b.mScaleXCurve)) {
        float const g = b.mScaleXCurve->evaluate(t);
        root->setLocalScale(Ostra::Vector2(direction > 0 ? g : 2.0f - g, root->getLocalScale().Y));
    }
    if (present(b.mScaleYCurve)) {
        float const g = b.mScaleYCurve->evaluate(t);
        root->setLocalScale(Ostra::Vector2(root->getLocalScale().X, direction > 0 ? g : 2.0f - g));
    }
}

// ===========================================================================
// NotificationSingleton
// ===========================================================================

NotificationSingleton* NotificationSingleton::getInstancePtr()
{
    static NotificationSingleton sInstance;
    return &sInstance;
}

NotificationSingleton::NotificationSingleton() : Ostra::MessageReceiver(16), mClock(&localNow)
{
    // Worked out once, when getInstancePtr is first called, so the screen size must be known by
    // then. A width of 1000 gives b = 50 and c = 30: the icon is shown at (970, 30) and hidden at
    // (1070, 30), past the right edge.
    float const W = Ostra::ScreenCoord::sScreenSize.X;
    float const b = 0.05f * W;
    float const c = b / 2.0f + 5.0f;
    mBusyShownPos = Ostra::Vector2(W - c, c);
    mBusyHiddenPos = Ostra::Vector2(W - c + 2.0f * b, c);
    mBusyPos = mBusyHiddenPos;
    mBusySize = Ostra::Vector2(b, b);
    // The hooks are only created here; this constructor puts none of them into an engine slot.
    mUpdateHook = Ostra::SharedPtr<Ostra::Callback>(
        new Ostra::MemberCallback<NotificationSingleton>(this, &NotificationSingleton::update));
    mDrawHook = Ostra::SharedPtr<Ostra::Callback>(
        new Ostra::MemberCallback<NotificationSingleton>(this, &NotificationSingleton::draw));
    mTouchHook = Ostra::SharedPtr<Ostra::Callback>(
        new Ostra::MemberCallback<NotificationSingleton>(this, &NotificationSingleton::touchFirstResponder));
    mAchievementHook = Ostra::SharedPtr<Ostra::Callback>(
        new Ostra::MemberCallback<NotificationSingleton>(this, &NotificationSingleton::notifyAchievement));
}

NotificationSingleton::~NotificationSingleton()
{
    // Hooks still in the engine's slots must not reach a dead centre.
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mPostUpdateCallback, mUpdateHook);
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mPostDrawCallback, mDrawHook);
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mTouchFirstResponderCallback, mTouchHook);
    clearNotifications();
}

// A registered banner is deleted by clearNotifications, so it has to come from new and the caller
// must not delete it.
bool NotificationSingleton::addNotification(std::string const& name, Notification* banner)
{
    return NoticeOverlay::registerNotice(mNotifications, name, banner);
}

void NotificationSingleton::clearNotifications()
{
    NoticeOverlay::deleteNotices(mNotifications, mQueue);
    // The current banner was one of those just deleted.
    mCurrent = nullptr;
    mCurrentName.clear();
    mCurrentPriority = kNoPriority;
}

void NotificationSingleton::notify(std::string const& message, std::string const& type, float holdTime, int priority)
{
    // A lower number is more urgent. With a banner of priority 2 on screen, a request of priority
    // 1 sends it out early, while one of priority 2 or 3 waits. Either way the request is only
    // queued, and update starts it once the current banner is idle.
    if (priority < mCurrentPriority && mCurrent && mCurrent->mState != Notification::NS_IDLE) {
        mCurrent->forceOut();
    }
    mQueue.push(NotificationData{message, holdTime, priority, type});
}

void NotificationSingleton::notifyAchievement(void* data)
{
    if (!data) {
        return;
    }
    auto const* notice = static_cast<Ostra::AchievementNotice*>(data);
    // Uses the banner registered as "standard"; if there is none, update drops the request with a
    // warning.
    notify(notice->text, "standard", notice->duration, 0);
}

void NotificationSingleton::reloadFont()
{
    for (auto& entry : mNotifications) {
        entry.second->reloadFonts();
    }
}

void NotificationSingleton::setBusyTexture(std::string const& path)
{
    mBusyTexture = Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                                   Ostra::FileManager::PP_USE_TAGS, false);
}

bool NotificationSingleton::messageRx(Ostra::Message const&) { return false; }

void NotificationSingleton::update(void* data)
{
    float const dt = data ? *static_cast<float*>(data) : 0.0f;
    // The current banner is stepped before the queue is looked at, so the next one can start in
    // the same update in which this one ends.
    if (mCurrent && mCurrent->update(dt) == Notification::NS_IDLE) {
        mCurrent = nullptr;
        mCurrentPriority = kNoPriority;
        mCurrentName.clear();
    }
    // A request for a banner nobody registered is dropped, so the next one
    // can still start in this update.
    while (!mCurrent && !mQueue.empty()) {
        // Taken as a copy because pop removes the element that top returns.
        NotificationData const next = mQueue.top();
        mQueue.pop();
        auto found = mNotifications.find(next.mType);
        if (found == mNotifications.end()) {
            Ostra::Logger::printf("KNotice", Ostra::Logger::SV_WARN, "no notice registered as '%s'\n",
                                  next.mType.c_str());
            continue;
        }
        mCurrent = found->second;
        mCurrentName = next.mType;
        mCurrentPriority = next.mPriority;
        mCurrent->goNotify(next.mMessage, next.mHoldTime);
    }
    _updateBusy(dt);
    _handle10DaysAchievement();
}

void NotificationSingleton::_updateBusy(float dt)
{
    // A frame of 1 s counts as 0.05 s, so one long stall cannot use up the 2 s during which draw
    // still shows an icon that is no longer busy. The indicator step below gets the full dt.
    mBusyTime += dt > 0.0f ? std::min(0.05f, dt) : 0.0f;
    NoticeOverlay::stepBusyIndicator({mBusyShownPos, mBusyHiddenPos, &mBusyPos, &mBusyAngle, &mBusy, &mBusyTime}, dt);
}

void NotificationSingleton::draw(void*)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Tarrow::KSScreen::_setProjection(0.0f, screen.X, screen.Y, 0.0f);
    // These factors expect colours already multiplied by their alpha.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mCurrent) {
        mCurrent->draw(mBatch);
    }
    if ((mBusy || mBusyTime < 2.0f) && mBusyTexture.get()) {
        mBatch.drawQuad(99, mBusyTexture, mBusyPos, mBusyAngle, mBusySize, Ostra::Color::White,
                        Ostra::VCBM_MODULATE);
    }
    // The batch is flushed before any reload, so what was drawn this frame has been sent before
    // characters and screens are replaced.
    mBatch.flush();
    if (mReloadCharacters) {
        _reloadCharactersOnTop();
    }
}

void NotificationSingleton::_reloadCharactersOnTop()
{
    Ostra::GameScreen* top = Ostra::ScreenManager::peekTop();
    if (!top) {
        return;
    }
    unsigned const id = top->mName;
    bool const withCharacters = id == 2 || id == 3 || id == 4 || id == 6 || id == 17 || id == 25 || id == 26;
    if (!withCharacters) {
        return;  // tried again at the next draw
    }
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    for (RoomCharacterKind const* kind : {&kMudlinCharacter, &kGrumboCharacter}) {
        if (Ostra::SkeletonActor* actor = characters->getSkeletonActorWithID(kind->id)) {
            actor->loadSkeletonWithAnimationDescriptions(kind->skeletonName, kind->skeletonFile,
                                                         kind->descriptionFile);
            actor->update(0.0f);
        }
    }
    // These screens are built anew with an empty property list, so neither their old properties
    // nor the screens below them survive. For 6, 25 and 26 only the characters are reloaded and
    // the stack stays.
    if (id == 2 || id == 3 || id == 4 || id == 17) {
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(id, Ostra::PropertyList());
        Ostra::ScreenManager::commitScreenChanges();
    }
    // Reached only when the top screen was one of the listed ones; until then the request stays
    // pending.
    mReloadCharacters = false;
}

void NotificationSingleton::touchFirstResponder(void* data)
{
    if (!data || !mCurrent) {
        return;
    }
    auto& touch = *static_cast<Ostra::ScreenManager::TouchResponderParameters*>(data);
    // Only touches of type 0 are tested against the banner's area; other types go on to routeTouch
    // wherever they are.
    if (touch.touchType == 0 && !mCurrent->takesTouchAt(touch.position)) {
        return;
    }
    NoticeOverlay::routeTouch(*mCurrent, mCurrent->mWidgets, touch);
}

void NotificationSingleton::_handle10DaysAchievement()
{
    long long const now = mClock ? mClock() : localNow();
    if (now - mLastDayCheck < kDay) {
        return;
    }
    namespace PD = DB::PlayerData;
    int const key = DB::kSaveDatabaseKey;
    std::string const value = PD::kNames[PD::EventValue];
    // The event name is bound to the placeholder, so the same clause selects either row, depending
    // on the argument list passed with it.
    std::string const where = std::string(PD::kNames[PD::EventName]) + "=?";
    Ostra::SqlArgs const lastPlayed{"DateLastPlayed"};
    Ostra::SqlArgs const inARow{"ConsecutiveDaysPlayed"};
    if (Ostra::DatabaseManager::numResults(key, value, PD::TABLE, where, lastPlayed) == 0) {
        return;  // tried again a day later
    }
    // The sum serves to read a single value, which holds only while there is one row per event
    // name.
    long long const last = Ostra::DatabaseManager::sumColAsInt(key, value, PD::TABLE, where, lastPlayed);
    // Whole days since the epoch: 864100 s is day 10. DateLastPlayed stores this day number, not a
    // time.
    long long const today = now / kDay;
    long long const gap = today - last;
    if (gap <= 0) {
        return;
    }
    // Last played on day 10, a visit on day 11 adds one to the streak and a visit on day 13 sets
    // it back to 0.
    if (gap == 1) {
        Ostra::DatabaseManager::incrementValue(key, PD::TABLE, value, where, inARow);
        // The counter is 0 on the first day of a streak restarted below, so the tenth day in a row
        // brings it to 9, the first value above 8. Later days of the same streak report the
        // achievement again.
        if (Ostra::DatabaseManager::sumColAsInt(key, value, PD::TABLE, where, inARow) > 8) {
            Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_10_DAYS", 100.0f, true);
        }
    } else {
        Ostra::DatabaseManager::updateEntry(key, PD::TABLE, value + "=0", where, inARow);
    }
    // Stored after the streak is updated, so a later run on the same day finds a gap of 0 and does
    // not count the day twice.
    Ostra::DatabaseManager::updateEntry(key, PD::TABLE, value + "=" + std::to_string(today), where, lastPlayed);
    // Rounded down to the start of the day, so the next check comes at the next midnight rather
    // than a full 24 hours from now.
    mLastDayCheck = today * kDay;
}

}  // namespace Kessel
