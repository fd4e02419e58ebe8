/*
 * Runs the game's notices, subtitles, busy indicator and voice download bar as one overlay above
 * the screens. Requests wait in a queue; each frame update() advances the current notice, starts
 * another when none is showing, then moves the other parts, and draw() paints them one after the
 * other. Notices and subtitles hold each other back through mCurrent, mSubtitleDone and
 * mSubtitlePending. A layout read may be answered after its notice has died, so the two share a
 * counted load state. The engine reaches the overlay through hooks that carry a generation number.
 */
#include "game/screens/Notifications.h"

#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/NoticeOverlayTools.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/SceneGraph/PCSNode.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tarrow {

namespace {

// The overlay both listens and asks for the banner height in this category, so the answer has to
// be sent in it too. The overlay's own question does no harm if it comes back, since messageRx()
// passes over every other message ID.
Ostra::MessageCategory const kGameMessages = 16;

// Every channel, alpha included, times v, clamped to 0..255.
Ostra::Color scaledColor(Ostra::Color const& c, float v)
{
    // The clamp catches curves that overshoot: 200 times 1.5 is 300 and is held at 255. Fractions
    // are cut off, so 191 times 0.5 gives 95.
    auto channel = [v](uint8_t x) { return static_cast<int>(std::max(0.0f, std::min(255.0f, x * v))); };
    return Ostra::Color(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
}

// The time of the curve's last key counts as its length. An empty pointer or a curve without keys
// gives 0 and is not asked for its last time.
float lastKeyTime(Ostra::SharedPtr<Ostra::Curve> const& curve)
{
    return curve.get() && curve->getKeyCount() > 0 ? curve->getLastTime() : 0.0f;
}

void screenProjection()
{
    // Screen units with y growing downwards, which the positions in this code rely on: the busy
    // indicator's small y puts it at the top, and subtitles sit just under the full height.
    Tarrow::KSScreen::_setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
}

}  // namespace

// ===========================================================================
// Notification
// ===========================================================================

Notification::NotificationTransitionBehavior::NotificationTransitionBehavior()
    : restPos(0.0f, 0.0f),
      baseScale(0.0f, 0.0f),
      bgColor(0, 0, 0, 255),
      textColor(0, 0, 0, 255),
      length(0.0f)
{
}

// The longest curve sets the length so that none is cut short: curves ending at 0.3 and 0.5 give
// 0.5. It has to run again after a curve is changed. Without curves the length is 0, which for the
// way out means that the way in is played backwards.
void Notification::NotificationTransitionBehavior::calcTransitionLength()
{
    float longest = 0.0f;
    for (auto const* curve : {&xOffsetCurve, &yOffsetCurve, &angleCurve, &xScaleCurve, &yScaleCurve, &colorCurve}) {
        longest = std::max(longest, lastKeyTime(*curve));
    }
    length = longest;
}

// What a layout read shares with its notice. The notice clears `notice` when it
// dies; a read still on its way then fills the orphaned manager, which goes
// when that answer comes.
struct Notification::LoadState {
    // Borrowed, and null once the notice has died.
    Notification* notice = nullptr;
    // Layout reads started and not yet answered: buildUI() raises it and LayoutDone lowers it.
    int pending = 0;
    // The widget manager a dead notice left behind. This state owns it from then on.
    Ostra::WidgetManager* orphan = nullptr;

    // Covers a read whose callback is dropped without being invoked: the state then goes with its
    // last holder and takes the orphan along. After a normal answer the orphan has been freed
    // already and the pointer is null.
    ~LoadState()
    {
        if (orphan) {
            orphan->clearAndDestroyAllWidgets();
            delete orphan;
        }
    }
};

class Notification::LayoutDone : public Ostra::Callback {
public:
    explicit LayoutDone(Ostra::SharedPtr<LoadState> state) : mState(state) {}

    void invoke(void* data) override
    {
        LoadState& state = *mState;
        // Lowered before anything else, so the test below sees how many answers are still to come.
        // If the notice died with two reads under way, the first answer takes the count from 2 to
        // 1 and leaves the manager for the second, which brings it to 0 and frees it.
        --state.pending;
        if (state.notice) {
            state.notice->_finishedLoadingWidgets(data);
        } else if (state.pending == 0 && state.orphan) {
            state.orphan->clearAndDestroyAllWidgets();
            delete state.orphan;
            state.orphan = nullptr;
        }
    }

private:
    // Keeps the state alive until the answer comes, even when the notice is long gone.
    Ostra::SharedPtr<LoadState> mState;
};

Notification::Notification()
    : mWidgets(new Ostra::WidgetManager(this, Ostra::ScreenCoord::sScreenSize)),
      mLabel(nullptr),
      mBaseScale(0.0f, 0.0f),
      mStartPos(0.0f, 0.0f),
      mBGColor(0, 0, 0, 255),
      mTextColor(0, 0, 0, 255),
      mTime(0.0f),
      mSpeed(1.0f),
      mDuration(0.0f),
      mState(NS_DONE),
      mLoad(new LoadState())
{
    // Answers reach the notice through this link until the destructor cuts it.
    mLoad->notice = this;
}

Notification::~Notification()
{
    mLoad->notice = nullptr;
    // The loader was given the manager's pointer, so with a read under way the manager has to
    // outlive the notice and passes to the shared state. Its event handler is this dying object
    // and must be cleared first.
    if (mLoad->pending > 0) {
        mWidgets->setEventHandler(nullptr);
        mLoad->orphan = mWidgets;
    } else {
        mWidgets->clearAndDestroyAllWidgets();
        delete mWidgets;
    }
    mWidgets = nullptr;
}

void Notification::buildUI(std::string const& layoutFile)
{
    mLayoutFile = layoutFile;
    // Counted before the read starts: an answer given inside the call would otherwise lower the
    // count to -1 before it was raised.
    ++mLoad->pending;
    Ostra::WidgetHelper::loadWidgetsXML(layoutFile, mWidgets, Ostra::SharedPtr<Ostra::Callback>(new LayoutDone(mLoad)));
}

void Notification::_finishedLoadingWidgets(void* data)
{
    // The answer points at a success flag, and a null pointer counts as failure. After a failed
    // read widgetsLoaded() is not called and mLabel keeps its value, which is null after a reload.
    if (!data || !*static_cast<bool*>(data)) {
        return;
    }
    Ostra::Node* root = mWidgets->getSceneGraph().getRoot();
    mLabel = nullptr;
    // A size of 2 is the root and a single widget. For a larger layout no label is picked here,
    // and while mLabel is null goNotify() and the transitions return without doing anything.
    if (Ostra::PCSNode::getTreeSize(root) == 2) {
        auto* only = static_cast<Ostra::Widget*>(root->getFirstChild());
        // The notice writes text and colours into it, so it has to be a label.
        if (only->getWidgetType() == Ostra::WT_LABEL) {
            mLabel = static_cast<Ostra::Widget_Label*>(only);
        }
    }
    widgetsLoaded();
}

void Notification::widgetsLoaded() {}

void Notification::reloadFonts() { mWidgets->reloadFonts(); }

void Notification::reloadWidgets()
{
    if (mLayoutFile.empty()) {
        return;
    }
    // The label is about to be destroyed, so the pointer goes first. It stays null until the new
    // read is answered; a notice running meanwhile keeps its clock and states but is not posed.
    mLabel = nullptr;
    mWidgets->clearAndDestroyAllWidgets();
    buildUI(mLayoutFile);
}

void Notification::draw(Ostra::SpriteBatch& batch) { mWidgets->drawAll(batch); }

void Notification::touchDown(int fingerID, Ostra::Vector2 position) { mWidgets->touchDown(fingerID, position); }

void Notification::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    mWidgets->touchMoved(fingerID, position, previousPosition);
}

void Notification::touchUp(int fingerID, Ostra::Vector2 position) { mWidgets->touchUp(fingerID, position); }

void Notification::goNotify(std::string const& text, float duration)
{
    // Without a label the notice does not start and its state stays as it was. If that is done, as
    // after construction or a finished run, the overlay drops the notice in its next update().
    if (!mLabel) {
        return;
    }
    mLabel->setLocalScale(mInBehavior.baseScale);

    Ostra::Vector2 const labelSize = mLabel->getBaseSize();
    // The room for text is the scaled label less its padding, which is not scaled: a label of 300
    // by 60 at scale 1 with 10 on each side leaves 280 by 40.
    Ostra::Vector2 const box(
        labelSize.X * mInBehavior.baseScale.X - mLabel->getPaddingLeft() - mLabel->getPaddingRight(),
        labelSize.Y * mInBehavior.baseScale.Y - mLabel->getPaddingTop() - mLabel->getPaddingBottom());

    Ostra::BitmapFont* font = mLabel->getFont();
    // Without a font, or with a line height of 0 that the next lines would divide by, the text is
    // set unwrapped and the label keeps its text scale.
    if (font && font->mLineHeight > 0.0f) {
        float const W = Ostra::ScreenCoord::sScreenSize.X;
        // f brings a line to 42 units on screens at least 384 wide and to 21 on narrower ones. m
        // then grows from 0.8 at 384 to 1 at 768 and stays there; for the tall scripts it goes
        // from 0.5 to 0.8. At a width of 576 with a line height of 42, f is 1, k is 0.5 and the
        // scale comes to 0.9.
        float const f = (W >= 384.0f ? 42.0f : 21.0f) / font->mLineHeight;
        float const k = (W - 384.0f) / 384.0f;
        float const grow = k > 0.0f ? std::min(k, 1.0f) : 0.0f;
        Ostra::Language const language = Ostra::TextManager::mCurrentLanguage;
        bool const tallGlyphs =
            language == Ostra::LANGUAGE_JAPANESE || language == Ostra::LANGUAGE_CHINESE_TRADITIONAL;
        float const m = tallGlyphs ? 0.5f + 0.3f * grow : 0.8f + 0.19999999f * grow;
        float scale = f * m;
        std::string const wrapped = font->wrapStringInSize(scale, text, f * m, box);
        mLabel->setText(wrapped);
        mLabel->setTextScale(scale);
    } else {
        mLabel->setText(text);
    }
    mLabel->_setTextTopLeft();

    mDuration = duration;
    // The rest pose and colours come from the way in and serve the way out as well, so that both
    // directions meet in the same pose.
    mStartPos = mInBehavior.restPos;
    mBaseScale = mInBehavior.baseScale;
    mBGColor = mInBehavior.bgColor;
    mTextColor = mInBehavior.textColor;
    mWidgets->getSceneGraph().getRoot()->setLocalPosition(mStartPos);
    mTime = 0.0f;
    mState = NS_IN;
    // Poses the notice at clock 0 right away. Otherwise it could be drawn once in the pose its
    // last run ended in.
    _applyTransitionBehavior(mInBehavior, 1.0f);
}

int Notification::update(float dt)
{
    // Widgets run on real time while mSpeed scales the notice's own clock: at speed 2 a hold of 3
    // seconds lasts 1.5.
    mWidgets->update(dt);
    // Without a way out of its own the way in is played backwards.
    NoticeOverlay::stepNoticeState(
        mState, mTime, mDuration, mInBehavior.length, mOutBehavior.length, dt * mSpeed,
        [this]() { _applyTransitionBehavior(mInBehavior, 1.0f); },
        [this]() { _applyTransitionBehavior(mOutBehavior, 1.0f); }, [this]() { goToNextState(); });
    return mState;
}

void Notification::goToNextState()
{
    NoticeOverlay::nextNoticeState(mState, mTime, mInBehavior.length, mOutBehavior.length);
}

// Poses the notice at mTime from the values goNotify() stored. A negative direction mirrors
// offsets and angle around 0 and scale curves around 1. A missing curve leaves its part at rest.
void Notification::_applyTransitionBehavior(NotificationTransitionBehavior const& b, float direction)
{
    if (!mLabel) {
        return;
    }
    float const t = mTime;
    Ostra::Node* root = mWidgets->getSceneGraph().getRoot();
    Ostra::AABB const area = mWidgets->getBoundingArea();
    // Offsets are fractions of the widgets' own area, so a y value of -1 moves a notice 80 high by
    // 80 units. An area that is not valid counts as 0, and the notice then stays at its start
    // position.
    float const aw = area.Validity ? area.Max.X - area.Min.X : 0.0f;
    float const ah = area.Validity ? area.Max.Y - area.Min.Y : 0.0f;

    Ostra::Vector2 p = mStartPos;
    if (b.xOffsetCurve.get()) {
        p.X = mStartPos.X + aw * b.xOffsetCurve->evaluate(t) * direction;
    }
    if (b.yOffsetCurve.get()) {
        p.Y = mStartPos.Y + direction * ah * b.yOffsetCurve->evaluate(t);
    }
    root->setLocalPosition(p);

    if (b.angleCurve.get()) {
        root->setLocalAngle(direction * b.angleCurve->evaluate(t));
    }

    auto curveValue = [direction](Ostra::SharedPtr<Ostra::Curve> const& curve, float t) {
        float const v = curve->evaluate(t);
        // Mirrored around 1, a growth to 1.2 becomes a shrink to 0.8.
        return direction < 0.0f ? 2.0f - v : v;
    };
    float sx = mBaseScale.X;
    float sy = mBaseScale.Y;
    if (b.xScaleCurve.get()) {
        sx = curveValue(b.xScaleCurve, t);
    }
    if (b.yScaleCurve.get()) {
        sy = curveValue(b.yScaleCurve, t);
    }
    Ostra::Vector2 const scale(sx * mBaseScale.X, sy * mBaseScale.Y);
    mLabel->setLocalScale(scale);

    if (b.colorCurve.get()) {
        // Scaled from the stored colours and not from the label's current ones, so the fading does
        // not build up from frame to frame.
        float const v = b.colorCurve->evaluate(t);
        mLabel->setBGColor(scaledColor(mBGColor, v));
        mLabel->setTextColor(scaledColor(mTextColor, v));
    }

    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG,
                          "Notification::_applyTransitionBehavior() - pos: [%f][%f] mStartPos: [%f][%f]\n", p.X, p.Y,
                          mStartPos.X, mStartPos.Y);
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG,
                          "Notification::_applyTransitionBehavior() - scale: [%f][%f] mBaseScale: [%f][%f]\n", scale.X,
                          scale.Y, mBaseScale.X, mBaseScale.Y);
}

// ===========================================================================
// NotificationSingleton
// ===========================================================================

char const* const NotificationSingleton::kBusyTexturePath = "/Tarrow/Textures/BUSY_INDICATOR.png";
char const* const NotificationSingleton::kSubtitleFont = "outlined";

namespace {

// The one overlay. A unique_ptr rather than a plain local static so that tests
// can start again from a fresh one; the program keeps it until exit.
std::unique_ptr<NotificationSingleton>& instanceSlot()
{
    static std::unique_ptr<NotificationSingleton> sInstance;
    return sInstance;
}

// The hooks handed to the engine reach the overlay through the slot, and only
// the overlay that installed them: a hook that outlives its overlay (an engine
// slot nobody cleared) does nothing.
unsigned sGeneration = 0;

class OverlayHook : public Ostra::Callback {
public:
    typedef void (NotificationSingleton::*Method)(void*);
    OverlayHook(unsigned generation, Method method) : mGeneration(generation), mMethod(method) {}

    void invoke(void* data) override
    {
        // Asking the slot each time instead of keeping a pointer is what lets a hook outlive its
        // overlay. After a reset the slot is empty; once a second overlay exists the generation is
        // 2, and a hook made with 1 still does nothing.
        NotificationSingleton* overlay = instanceSlot().get();
        if (overlay && mGeneration == sGeneration) {
            (overlay->*mMethod)(data);
        }
    }

private:
    unsigned mGeneration;
    Method mMethod;
};

}  // namespace

NotificationSingleton* NotificationSingleton::getInstancePtr()
{
    std::unique_ptr<NotificationSingleton>& slot = instanceSlot();
    if (!slot) {
        // Raised before the constructor runs, because the hooks made there take the number.
        // Nothing called from the constructor may ask for the instance: the slot is still empty
        // then, and another overlay would be started.
        ++sGeneration;
        slot.reset(new NotificationSingleton());
    }
    return slot.get();
}

void NotificationSingleton::resetForTests() { instanceSlot().reset(); }

NotificationSingleton::NotificationSingleton()
    : Ostra::MessageReceiver(kGameMessages),
      mCurrent(nullptr),
      mCurrentPriority(kIdlePriority),
      mBusyAngle(0.0f),
      mShowBusy(false),
      mBusyTimer(1.0f),
      mSubtitleWidgets(nullptr),
      mSubtitleTimer(0.0f),
      mSubtitleColor(0, 0, 0, 255),
      mSubtitleBGAlpha(0.0f),
      mSubtitleTextAlpha(0.0f),
      mSubtitleTextScale(0.4f),
      mMinSubtitleTime(2.0f),
      // No line is on screen yet, so queued notices may show; a flag that
      // started out false would hold them back until some voice line had played.
      mSubtitleDone(true),
      mSubtitleDurationFactor(0.95f),
      mAdHeight(0),
      mSubtitlePending(false),
      mVODownloadActive(false),
      mVOTimer(1.0f),
      mVOProgress(0.0f),
      mVOProgressBar(nullptr),
      mVOLabel(nullptr),
      mVOWidgets(nullptr)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const W = screen.X;
    float const H = screen.Y;
    // The indicator is a square of a twentieth of the width, 5 units from the top and right edges.
    // For a width of 1000 its side is 50 and its centre rests at (970, 30); hidden, the centre is
    // at 1070, so its left edge at 1045 is off the screen.
    float const c = 0.05f * W;
    float const d = c / 2.0f + 5.0f;
    mBusyShownPos = Ostra::Vector2(W - d, d);
    mBusyHiddenPos = Ostra::Vector2(W - d + 2.0f * c, d);
    mBusyPos = mBusyHiddenPos;
    mBusySize = Ostra::Vector2(c, c);
    setBusyTexture(kBusyTexturePath);

    // Found by the exact speaker name of a subtitle line. A speaker not listed here gets white.
    mSpeakerColors["Vexmundt"] = Ostra::Color(116, 34, 179, 255);
    mSpeakerColors["Major Brassard"] = Ostra::Color(6, 125, 84, 255);
    mSpeakerColors["Rolf"] = Ostra::Color(40, 98, 119, 255);

    mSubtitleWidgets = new Ostra::WidgetManager(this, screen);
    // Has to keep the number 0 and stay a label, since _subtitleLabel() asks for widget 0 and
    // casts it. The text and size given here are replaced by showSubtitle() before the label is
    // made visible.
    auto* subtitle = new Ostra::Widget_Label(0, Ostra::Vector2(0.5f * W, 0.9f * H), Ostra::Vector2(W, 0.2f * H),
                                             Ostra::SharedPtr<Ostra::Texture>(), "TEST TEXT", kSubtitleFont, 0.05f,
                                             Ostra::Widget_Label::VA_CENTER, Ostra::Widget_Label::HA_CENTER);
    subtitle->setBGColor(Ostra::Color(0, 0, 0, 191));
    subtitle->setVisible(false);
    mSubtitleWidgets->addWidget(subtitle, 1);

    mVOWidgets = new Ostra::WidgetManager(this, screen);
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    // The manager destroys the label and the bar together with its other widgets; the two members
    // are borrowed pointers for updating them.
    mVOLabel = new Ostra::Widget_Label(0, Ostra::Vector2(0.5f * W, kVOLabelY * H), Ostra::Vector2(W, kVOLabelHeight * H));
    mVOLabel->setFont("normal");
    mVOLabel->setTextColor(Ostra::Color::White);
    mVOLabel->setVisible(false);
    mVOWidgets->addWidget(mVOLabel, 1);
    mVOProgressBar = new Ostra::Widget_ProgressBar(
        1, Ostra::Vector2(0.5f * W, kVOBarY * H), Ostra::Vector2(kVOBarWidth * W, kVOBarHeight * H),
        textures->getTexture("/Tarrow/Textures/vo_download_bar.png", Ostra::SharedPtr<Ostra::Callback>(),
                             Ostra::FileManager::PP_USE_TAGS, false),
        textures->getTexture("/Tarrow/Textures/vo_download_bar_full.png", Ostra::SharedPtr<Ostra::Callback>(),
                             Ostra::FileManager::PP_USE_TAGS, false),
        0.0f, Ostra::Widget_ProgressBar::FM_CUT);
    mVOProgressBar->setVisible(false);
    mVOWidgets->addWidget(mVOProgressBar, 1);

    // The hooks are only made here. The engine calls them once the install and register methods
    // have put them into its slots.
    mUpdateHook = Ostra::SharedPtr<Ostra::Callback>(new OverlayHook(sGeneration, &NotificationSingleton::update));
    mDrawHook = Ostra::SharedPtr<Ostra::Callback>(new OverlayHook(sGeneration, &NotificationSingleton::draw));
    mTouchHook =
        Ostra::SharedPtr<Ostra::Callback>(new OverlayHook(sGeneration, &NotificationSingleton::touchFirstResponder));
    mAchievementHook =
        Ostra::SharedPtr<Ostra::Callback>(new OverlayHook(sGeneration, &NotificationSingleton::notifyAchievement));
    mSubtitleHook =
        Ostra::SharedPtr<Ostra::Callback>(new OverlayHook(sGeneration, &NotificationSingleton::subtitleCallback));
}

NotificationSingleton::~NotificationSingleton()
{
    // Take our hooks out of the engine's slots (others' hooks stay).
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mPostUpdateCallback, mUpdateHook);
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mPostDrawCallback, mDrawHook);
    NoticeOverlay::releaseHook(Ostra::ScreenManager::mTouchFirstResponderCallback, mTouchHook);

    // The map owns the notices and mCurrent only borrows one. A notice whose layout is still being
    // read leaves its widgets to the shared load state.
    mCurrent = nullptr;
    for (auto& entry : mNotifications) {
        delete entry.second;
    }
    mNotifications.clear();
    mSubtitleWidgets->clearAndDestroyAllWidgets();
    delete mSubtitleWidgets;
    mVOWidgets->clearAndDestroyAllWidgets();
    delete mVOWidgets;
}

// --- installation -----------------------------------------------------------

void NotificationSingleton::installScreenManagerHooks()
{
    // Replaces whatever hooks the slots held before.
    Ostra::ScreenManager::mPostUpdateCallback = mUpdateHook;
    Ostra::ScreenManager::mPostDrawCallback = mDrawHook;
    Ostra::ScreenManager::mTouchFirstResponderCallback = mTouchHook;
}

void NotificationSingleton::installAchievementHandler()
{
    Ostra::AchievementManager::getInstancePtr()->setNoticeCallback(mAchievementHook);
}

void NotificationSingleton::registerForSubtitles()
{
    Ostra::SoundManager::getInstancePtr()->mSubtitleCallback = mSubtitleHook;
}

// --- notices ----------------------------------------------------------------

bool NotificationSingleton::addNotification(std::string const& name, Notification* notice)
{
    // A taken name is refused and not replaced, so to exchange a notice the registry has to be
    // emptied with clearNotifications() first.
    return NoticeOverlay::registerNotice(mNotifications, name, notice);
}

void NotificationSingleton::clearNotifications()
{
    NoticeOverlay::deleteNotices(mNotifications, mQueue);
    // The notice this pointed at has just been deleted, so it must be dropped before the next
    // update(), draw() or touch uses it. A subtitle that waited behind the notice appears with the
    // next update(), as the queue is empty now too.
    mCurrent = nullptr;
    mCurrentName.clear();
    mCurrentPriority = kIdlePriority;
}

void NotificationSingleton::notify(std::string const& text, std::string const& name, float duration, int priority)
{
    // Lower numbers are more urgent. A request of 0 sends a running notice of 5 on its way out
    // early, while one of 5 or 6 lets it finish. The new request is queued either way and starts
    // from update().
    if (priority < mCurrentPriority && mCurrent && mCurrent->mState != Notification::NS_DONE) {
        mCurrent->mState = Notification::NS_OUT;
        // The same starting clock as in nextNoticeState(): 0 for a way out of its own, else the
        // end of the way in, which is then played backwards.
        mCurrent->mTime = mCurrent->mOutBehavior.length != 0.0f ? 0.0f : mCurrent->mInBehavior.length;
    }
    mQueue.push(NotificationData{text, duration, priority, name});
}

void NotificationSingleton::notifyAchievement(void* data)
{
    if (!data) {
        return;
    }
    auto const* notice = static_cast<Ostra::AchievementNotice*>(data);
    // Relies on a notice registered as "standard"; without one the request is dropped when its
    // turn comes.
    notify(notice->text, "standard", notice->duration, 0);
}

// --- frame ------------------------------------------------------------------

void NotificationSingleton::_startNextNotice()
{
    if (!mQueue.empty() && mSubtitleDone) {
        // Copied because pop() destroys the element that top() refers to.
        NotificationData const next = mQueue.top();
        mQueue.pop();
        auto found = mNotifications.find(next.name);
        // A request for an unknown name is already off the queue and is lost. The next one gets
        // its turn in the following frame.
        if (found != mNotifications.end()) {
            mCurrent = found->second;
            mCurrentName = next.name;
            mCurrentPriority = next.priority;
            mCurrent->goNotify(next.text, next.duration);
        }
    }
    // A waiting subtitle appears once no notice is running and none is queued. While requests are
    // queued it stays hidden with its timer running, and when that ends mSubtitleDone lets the
    // queue move on.
    if (mQueue.empty() && mSubtitlePending) {
        _subtitleLabel()->setVisible(true);
        mSubtitlePending = false;
    }
}

void NotificationSingleton::update(void* data)
{
    float const dt = data ? *static_cast<float*>(data) : 0.0f;

    // Clearing mCurrent here lets the next notice start in this same frame.
    if (mCurrent && mCurrent->update(dt) == Notification::NS_DONE) {
        mCurrent = nullptr;
        mCurrentPriority = kIdlePriority;
        mCurrentName.clear();
    }
    if (!mCurrent) {
        _startNextNotice();
    }

    // These two clocks advance by at most 0.05 seconds a frame, so a long stall does not use up
    // the time a message should stay: a frame of 0.3 counts as 0.05. Negative time counts as 0.
    float const step = dt > 0.0f ? std::min(dt, 0.05f) : 0.0f;
    mBusyTimer += step;
    mVOTimer += step;

    _updateBusy(dt);
    _updateVONotice();
    if (mVoiceUpdateHook.get()) {
        // The hook gets a pointer, so it is handed a copy; a change made through it does not reach
        // the subtitle steps below.
        float voiceDt = dt;
        mVoiceUpdateHook->invoke(&voiceDt);
    }
    _updateSubtitle(dt);
    mSubtitleWidgets->update(dt);
    mVOWidgets->update(dt);
}

void NotificationSingleton::_updateBusy(float dt)
{
    // The shell never saying it is done makes the indicator give up after a minute.
    NoticeOverlay::stepBusyIndicator({mBusyShownPos, mBusyHiddenPos, &mBusyPos, &mBusyAngle, &mShowBusy, &mBusyTimer},
                                     dt);
}

void NotificationSingleton::setShowBusy(bool busy)
{
    mShowBusy = busy;
    // Both directions measure from here: the minute after which a busy indicator gives up, and the
    // half second before it slides out. Calling this again with true starts the minute afresh.
    mBusyTimer = 0.0f;
}

void NotificationSingleton::_beginOverlayPass()
{
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

void NotificationSingleton::draw(void*)
{
    // This runs after the screens have drawn, so it sets the projection and blending it needs
    // instead of relying on what they left.
    screenProjection();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    _beginOverlayPass();
    if (mCurrent) {
        mCurrent->draw(mSpriteBatch);
    }
    if (isBusyIndicatorDrawn() && mBusyTexture.get()) {
        mSpriteBatch.drawQuad(99, mBusyTexture, mBusyPos, mBusyAngle, mBusySize, Ostra::Color::White,
                              Ostra::VCBM_MODULATE);
    }
    mSpriteBatch.flush();

    if (!mSubtitleDone) {
        _beginOverlayPass();
        mSubtitleWidgets->drawAll(mSpriteBatch);
        mSpriteBatch.flush();
    }
    // Testing the label as well keeps the closing message on screen after the download has ended,
    // until _updateVONotice() hides it.
    if (mVODownloadActive || mVOLabel->isVisible()) {
        _beginOverlayPass();
        mVOWidgets->drawAll(mSpriteBatch);
        mSpriteBatch.flush();
    }
}

void NotificationSingleton::touchFirstResponder(void* data)
{
    if (!data || !mCurrent) {
        return;
    }
    NoticeOverlay::routeTouch(*mCurrent, mCurrent->widgets(),
                              *static_cast<Ostra::ScreenManager::TouchResponderParameters*>(data));
}

void NotificationSingleton::reloadFont()
{
    for (auto& entry : mNotifications) {
        entry.second->reloadFonts();
    }
    mSubtitleWidgets->reloadFonts();
    mVOWidgets->reloadFonts();
}

void NotificationSingleton::reloadWidgets()
{
    // Subtitles and the download notice are built in code and have no layout to read again, so
    // just the registered notices are reloaded.
    for (auto& entry : mNotifications) {
        entry.second->reloadWidgets();
    }
}

void NotificationSingleton::setBusyTexture(std::string const& path)
{
    mBusyTexture = Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                                   Ostra::FileManager::PP_USE_TAGS, false);
}

// --- subtitles --------------------------------------------------------------

Ostra::Widget_Label* NotificationSingleton::_subtitleLabel()
{
    return static_cast<Ostra::Widget_Label*>(mSubtitleWidgets->getWidget(0));
}

Ostra::Color NotificationSingleton::speakerColor(std::string const& speaker) const
{
    auto found = mSpeakerColors.find(speaker);
    return found != mSpeakerColors.end() ? found->second : Ostra::Color::White;
}

void NotificationSingleton::subtitleCallback(void* data)
{
    if (!data) {
        return;
    }
    auto const* played = static_cast<Ostra::SubtitlePlayedParameters*>(data);
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "SUBTITLE! Text[%s] Duration[%f]\n",
                          played->subtitleKey.c_str(), played->duration);
    Ostra::TextManager::SubtitleInfo const line = Ostra::TextManager::getSubtitle(played->subtitleKey);
    // Stored before showSubtitle(), which asks for the banner height: an answer to that makes
    // _placeSubtitleAboveBanner() measure this text.
    mSubtitleText = line.text;
    showSubtitle(line.text, played->duration * mSubtitleDurationFactor, speakerColor(line.character));
}

float NotificationSingleton::_subtitleTextHeight(std::string const& text) const
{
    Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont(kSubtitleFont);
    return font ? font->measureString(text, 1.0f).Y : 0.0f;
}

void NotificationSingleton::_askBannerHeight()
{
    // The answer comes in through messageRx(). Until then mAdHeight keeps the last height
    // received.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kBannerHeightQuestion));
}

void NotificationSingleton::showSubtitle(std::string text, float duration, Ostra::Color const& colour)
{
    // With subtitles off nothing is touched, so queued notices are not held back.
    if (!GameSettings::subtitlesOn) {
        return;
    }
    // From here no queued notice starts until _updateSubtitle() has finished the line.
    mSubtitleDone = false;
    mSubtitleColor = colour;

    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const W = screen.X;
    float const H = screen.Y;
    float const s = W / 320.0f;

    std::string wrapped = text;
    float th = 0.0f;
    if (Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont(kSubtitleFont)) {
        // Wrapped at the scale it is drawn with, to 99 percent of the width, then measured at
        // scale 1 because the height below applies the scale itself.
        wrapped = font->wrapString(text, s * mSubtitleTextScale, 0.99f * W);
        th = font->measureString(wrapped, 1.0f).Y;
    }

    mSubtitleWidgets->mScreenSize = screen;
    _askBannerHeight();

    Ostra::Widget_Label* label = _subtitleLabel();
    // On a screen 640 wide s is 2; with a text scale of 0.4 and a measured height of 50 the label
    // is 2 * 0.4 * 50 + 20 = 60 high, and its centre lies 30 above the banner.
    float const height = s * mSubtitleTextScale * th + 20.0f;
    label->setBaseSize(Ostra::Vector2(W, height));
    label->setLocalPosition(Ostra::Vector2(W / 2.0f, H - height / 2.0f - static_cast<float>(mAdHeight)));
    label->_setTextTopLeft();
    label->reloadFont();
    label->setText(wrapped);

    // Short lines stay for the minimum time: with 2 seconds as the minimum, a line of 1.5 is given
    // 2. The timer also runs while the line waits behind a notice.
    mSubtitleTimer = std::max(duration, mMinSubtitleTime);
    if (mCurrent) {
        mSubtitlePending = true;
        label->setVisible(false);
    } else {
        label->setVisible(true);
    }
}

// Leaves a tenth of a second so that the line fades out instead of vanishing. Without a running
// line it has no effect, as _updateSubtitle() returns first and showSubtitle() sets the timer
// anew.
void NotificationSingleton::hideSubtitle() { mSubtitleTimer = 0.1f; }

void NotificationSingleton::_placeSubtitleAboveBanner()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const s = screen.X / 320.0f;
    float const th1 = _subtitleTextHeight(mSubtitleText);
    mSubtitleWidgets->mScreenSize = screen;
    Ostra::Widget_Label* label = _subtitleLabel();
    // The centre lies half of a 50 unit strip plus the text height above the banner. On a screen
    // 320 wide with a text scale of 0.4 and a measured height of 50, that is 0.5 * (50 + 20) = 35.
    label->setLocalPosition(Ostra::Vector2(
        screen.X / 2.0f, screen.Y - 0.5f * (50.0f * s + s * mSubtitleTextScale * th1) - static_cast<float>(mAdHeight)));
    label->_setTextTopLeft();
}

bool NotificationSingleton::messageRx(Ostra::Message const& message)
{
    if (message.mID != kBannerHeightAnswer) {
        return false;
    }
    Ostra::Property const* height = message.mProperties.getValueForKey("height");
    // An answer without a height leaves the last known one in force.
    if (!height) {
        return false;
    }
    mAdHeight = height->asInt();
    _placeSubtitleAboveBanner();
    return false;
}

void NotificationSingleton::_updateSubtitle(float dt)
{
    if (mSubtitleDone) {
        return;
    }
    // Asked in each frame while a line runs, so that a banner which comes up meanwhile lifts the
    // line.
    _askBannerHeight();
    if (mAdHeight != 0) {
        _placeSubtitleAboveBanner();
    }
    Ostra::Widget_Label* label = _subtitleLabel();
    // Written as a negated test so that a timer that is not a number ends the line as well.
    if (!(mSubtitleTimer > 0.0f)) {
        // Nothing left to show (the flag was cleared with no line running):
        // done, so queued notices are not held back.
        label->setVisible(false);
        mSubtitleDone = true;
        mSubtitlePending = false;
        return;
    }
    float const T = mSubtitleTimer - dt;
    mSubtitleTimer = T;
    // Both targets hold until the last quarter second and then fall in a straight line: at 0.25
    // they are 0.4 and 1, at 0.1 they are 0.16 and 0.4.
    float const bt = T > 0.25f ? 0.4f : 1.6f * T;
    float const tt = T > 0.25f ? 1.0f : 4.0f * T;
    // The background alone decides the direction for both. The rates of 1.6 and 4 a second each
    // cover their full range in a quarter second, so text and background move together: a first
    // frame of 0.05 gives 0.08 and 0.2.
    float const sign = bt > mSubtitleBGAlpha ? 1.0f : (bt < mSubtitleBGAlpha ? -1.0f : 0.0f);
    float const b = mSubtitleBGAlpha + 1.6f * dt * sign;
    float const t = mSubtitleTextAlpha + 4.0f * dt * sign;
    mSubtitleBGAlpha = b > 0.0f ? std::min(bt, b) : 0.0f;
    mSubtitleTextAlpha = t > 0.0f ? std::min(tt, t) : 0.0f;
    label->setTextColor(Ostra::Color(static_cast<int>(mSubtitleColor.R), static_cast<int>(mSubtitleColor.G),
                                     static_cast<int>(mSubtitleColor.B),
                                     static_cast<int>(mSubtitleTextAlpha * 255.0f)));
    label->setBGColor(Ostra::Color(0, 0, 0, static_cast<int>(mSubtitleBGAlpha * 255.0f)));
    if (T <= 0.0f) {
        label->setVisible(false);
        mSubtitleDone = true;
        // A line that ran out while waiting behind a notice is never shown.
        mSubtitlePending = false;
    }
}

// --- voice-pack download notice ----------------------------------------------

void NotificationSingleton::_setVOText(std::string const& key)
{
    mVOLabel->setText(Ostra::TextManager::getString(key));
}

void NotificationSingleton::showVODownloadProgress()
{
    mVODownloadActive = true;
    // The bar itself takes the new progress in the next _updateVONotice().
    mVOTimer = 0.0f;
    mVOProgress = 0.0f;
    Ostra::PropertyList values;
    values.setValueForKey("s", Ostra::Property(Ostra::TextManager::getString("LANGUAGE_NAME")));
    mVOLabel->setText(Ostra::StringHelper::formatString(Ostra::TextManager::getString("DOWNLOADING_VO"), values));
    mVOLabel->setVisible(true);
    mVOProgressBar->setVisible(true);
}

void NotificationSingleton::notifyVODownloadProgress(float fraction)
{
    mVOProgress = fraction;
    // Just the exact value 1 changes the text; 0.999 does not. The notice stays active until
    // success or failure is reported.
    if (fraction == 1.0f) {
        _setVOText("DOWNLOADING_SUCCEEDED");
    }
    adjustVONotificationTextSize();
}

void NotificationSingleton::notifyVODownloadSucceeded()
{
    _setVOText("DOWNLOADING_SUCCEEDED");
    // With the download no longer active, this clock counts how long the closing message stays.
    // The text is set before the size is adjusted because the wrapping works on what the label
    // holds.
    mVOTimer = 0.0f;
    mVODownloadActive = false;
    adjustVONotificationTextSize();
}

void NotificationSingleton::notifyVODownloadFailed()
{
    _setVOText("DOWNLOADING_FAILED");
    mVOTimer = 0.0f;
    mVODownloadActive = false;
    adjustVONotificationTextSize();
}

void NotificationSingleton::adjustVONotificationTextSize()
{
    float size = 1.0f;
    switch (Ostra::TextManager::mCurrentLanguage) {
    case Ostra::LANGUAGE_FRENCH_NTSC:
    case Ostra::LANGUAGE_ITALIAN:
    case Ostra::LANGUAGE_SPANISH_NTSC:
    case Ostra::LANGUAGE_CASTILIAN_SPANISH:
        size = 1.7f;
        break;
    case Ostra::LANGUAGE_GERMAN:
    case Ostra::LANGUAGE_RUSSIAN:
    case Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN:
        size = 1.4f;
        break;
    case Ostra::LANGUAGE_JAPANESE:
    case Ostra::LANGUAGE_CHINESE_SIMPLIFIED:
    case Ostra::LANGUAGE_CHINESE_TRADITIONAL:
        size = 0.85f;
        break;
    default:
        break;
    }
    // To be called again after each change of text. Languages not listed above use a size of 1.
    ScreenSettings::wrapTextInLabel(mVOLabel, size);
}

void NotificationSingleton::_updateVONotice()
{
    if (mVODownloadActive) {
        mVOProgressBar->updateValue(mVOProgress);
        mVOLabel->setVisible(true);
        // The closing message stays until more than one second has been counted. As a frame counts
        // for at most 0.05, it lasts longer at low frame rates: about two seconds at ten frames a
        // second.
        mVOProgressBar->setVisible(true);
    } else if (mVOTimer > 1.0f) {
        mVOLabel->setVisible(false);
        mVOProgressBar->setVisible(false);
    }
}

}  // namespace Tarrow
