/*
 * Gives a game screen its widget layout, click sounds, glinting button and squash effect, all
 * running on one widget manager that the constructor creates. Layout and curve reads answer
 * through callbacks sharing a LoadState, whose back pointer the destructor clears, so an answer
 * can arrive after the screen is gone. The shine is a small state machine: startShine loads the
 * sprite, its answer starts the animation, the animation's end event starts a pause, and
 * updateShine times the rest of the cycle. Jiggles are timers keyed by widget id, which
 * updateJiggles turns into scales through the loaded curve.
 */
#include "game/screens/KSScreen.h"

#include "game/world/TC.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

char const* const KSScreen::kJiggleCurvePath = "/Tarrow/Curves/one_to_one_bounce_fade.xml";
char const* const KSScreen::kShineSprite = "/Tarrow/Sprites/shineanimation.sprite";
char const* const KSScreen::kShineName = "ButtonShine";

namespace {

float const kShinePauseSeconds = 1.0f;
float const kShinePulseSeconds = 1.0f;
// The throb stays between 0.99 and 1.01 of the resting scale: at 0.25 seconds the sine is about 1,
// so a resting scale of 2 becomes about 2.02.
double const kShinePulseAmplitude = 0.01;
double const kShinePulseRate = 6.28;  // radians per second: one throb per second

}  // namespace

// What the answers of the file reads share with the screen. The screen clears
// `screen` when it dies; an answer arriving later then only finishes off what
// the load still needs (the orphaned widget manager).
struct KSScreen::LoadState {
    KSScreen* screen = nullptr;
    int pendingLayouts = 0;
    Ostra::WidgetManager* orphanManager = nullptr;  // owned once the screen is gone
    bool curveRequested = false;
    Ostra::SharedPtr<Ostra::Curve> curve;  // the curve manager's target; outlives the request

    // Covers the case where the callbacks are released without being invoked: the last reference
    // to the state then frees the manager. LayoutDone nulls orphanManager after its own cleanup,
    // so the two paths cannot delete it twice.
    ~LoadState()
    {
        if (orphanManager) {
            orphanManager->clearAndDestroyAllWidgets();
            delete orphanManager;
        }
    }
};

class KSScreen::LayoutDone : public Ostra::Callback {
public:
    explicit LayoutDone(Ostra::SharedPtr<LoadState> state) : mState(state) {}

    void invoke(void* data) override
    {
        LoadState& state = *mState;
        // The count drops before the screen is told, so during _finishedLoadingWidgets it covers
        // only loads still unanswered.
        --state.pendingLayouts;
        if (state.screen) {
            state.screen->_layoutAnswered(data);
        } else if (state.pendingLayouts == 0 && state.orphanManager) {
            // With two loads pending when the screen dies, the first answer takes the count from 2
            // to 1 and keeps the manager, because the second load still writes into it. The second
            // answer reaches 0 and deletes it.
            state.orphanManager->clearAndDestroyAllWidgets();
            delete state.orphanManager;
            state.orphanManager = nullptr;
        }
    }

private:
    Ostra::SharedPtr<LoadState> mState;
};

class KSScreen::CurveLoaded : public Ostra::Callback {
public:
    explicit CurveLoaded(Ostra::SharedPtr<LoadState> state) : mState(state) {}

    void invoke(void*) override
    {
        // A file that yields no curve is answered with the empty default
        // curve; jiggling with it would leave the button squashed.
        Ostra::Curve* curve = mState->curve.get();
        // The screen test comes first because this callback holds the state alive by itself and
        // may run after the screen's destructor. Until the curve passes all these tests
        // mJiggleCurve stays empty, and jiggleAmount answers 0.
        if (mState->screen && curve && curve->getKeyCount() > 0) {
            mState->screen->mJiggleCurve = mState->curve;
        }
    }

private:
    Ostra::SharedPtr<LoadState> mState;
};

// The screen owns the shine sprite, and a sprite drops the answers of loads
// still on their way when it is deleted, so the screen is alive whenever this runs.
class KSScreen::ShineLoaded : public Ostra::Callback {
public:
    ShineLoaded(KSScreen* screen, int widgetId) : mScreen(screen), mWidgetId(widgetId) {}

    void invoke(void*) override { mScreen->_shineLoaded(mWidgetId); }

private:
    KSScreen* mScreen;
    int mWidgetId;
};

// mIsLeaving is bound as a reference to mExitRequested, so writing either one changes both. The
// shine starts in state 0, in which updateShine advances nothing.
KSScreen::KSScreen(unsigned screenType)
    : Ostra::GameScreen(screenType),
      mIsLeaving(mExitRequested),
      mShine(nullptr),
      mShineTimer(0.0f),
      mShineState(0),
      mShineBaseScale(0.0f, 0.0f),
      mLayoutLoaded(false),
      mLoads(new LoadState())
{
    mLoads->screen = this;
    mWidgetManager = new Ostra::WidgetManager(this, Ostra::ScreenCoord::sScreenSize);
}

KSScreen::~KSScreen()
{
    // Must come before the rest of the teardown: from here on a late layout or curve answer sees
    // no screen and cannot call into a half-destroyed object.
    mLoads->screen = nullptr;
    if (mLoads->pendingLayouts > 0) {
        // The layout loader still writes into the manager when its read comes
        // in, so the manager must outlive the load; it no longer reports here.
        mWidgetManager->setEventHandler(nullptr);
        mLoads->orphanManager = mWidgetManager;
    } else {
        mWidgetManager->clearAndDestroyAllWidgets();
        delete mWidgetManager;
    }
    mWidgetManager = nullptr;
    delete mShine;
    mShine = nullptr;
}

void KSScreen::beingStacked() { mWidgetManager->_clearFingers(); }

void KSScreen::touchDown(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchDown(fingerID, position); }

void KSScreen::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    mWidgetManager->touchMoved(fingerID, position, previousPosition);
}

void KSScreen::touchUp(int fingerID, Ostra::Vector2 position) { mWidgetManager->touchUp(fingerID, position); }

void KSScreen::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // The type test also guards the cast below. The enabled state is read at the time of each
    // event, so a button disabled between press and release makes the press sound but no release
    // sound.
    if (!widget || widget->getWidgetType() != Ostra::WT_PUSH_BUTTON || !widget->isEnabled()) {
        return;
    }
    if (static_cast<Ostra::Widget_PushButton*>(widget)->getReactOnDown()) {
        return;
    }
    if (event == Ostra::FOCUS_ACCEPTED_DOWN) {
        _playClickSound(kPressSoundGroup);
    } else if (event == Ostra::FOCUS_RELEASED_LEFT || event == Ostra::FOCUS_FINGER_UP) {
        _playClickSound(kReleaseSoundGroup);
    }
}

void KSScreen::_playClickSound(int group) { Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f); }

// --- layout -----------------------------------------------------------------

std::string KSScreen::layoutPath(std::string const& name) { return "/Tarrow/Data/SN_" + name + ".xml"; }

bool KSScreen::layoutLoadedFlag(void* data) { return data != nullptr && *static_cast<bool*>(data); }

void KSScreen::_buildUI() {}

void KSScreen::_finishedLoadingWidgets(void*) {}

void KSScreen::_loadLayout(std::string const& name)
{
    std::string const path = layoutPath(name);
    // Counted before the call because the answer may come before loadWidgetsXML returns; counting
    // afterwards would let LayoutDone take the number to -1 first.
    ++mLoads->pendingLayouts;
    Ostra::WidgetHelper::loadWidgetsXML(path, mWidgetManager, Ostra::SharedPtr<Ostra::Callback>(new LayoutDone(mLoads)));
}

void KSScreen::_layoutAnswered(void* data)
{
    // Stored before the virtual call, so an override of _finishedLoadingWidgets can already rely
    // on mLayoutLoaded.
    mLayoutLoaded = layoutLoadedFlag(data);
    _finishedLoadingWidgets(data);
}

// --- drawing ----------------------------------------------------------------

void KSScreen::_drawWidgetPass(int layer)
{
    if (layer == 0) {
        return;
    }
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Passing the screen height as bottom and 0 as top makes y grow downwards, with the origin in
    // the upper-left corner.
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    mWidgetManager->drawAll(mSpriteBatch);
    mSpriteBatch.flush();
}

void KSScreen::_setProjection(float left, float right, float bottom, float top)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // After the shift below, a quad at depth z lies 0.11 - z in front of the eye, so depths from
    // -0.89 to 0.01 fall between the near and far planes. Both matrices are overwritten without
    // being saved, and model-view is left as the current mode.
    glOrthof(left, right, bottom, top, 0.1f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);
}

void KSScreen::_drawBackdropPasses()
{
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, 0, 0);
    // Each pass is flushed before the blend function changes, because blending is global GL state
    // that applies when the quads are really drawn. Merging the passes would draw them all with
    // one blend function.
    mSpriteBatch.flush();

    // Layer 1 multiplies what lies below: colour times destination.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // The result is source times destination plus destination times (1 - source alpha). An opaque
    // 0.5 over 0.8 gives 0.4, while a source with zero colour and zero alpha leaves the
    // destination as it was.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    mWidgetManager->drawLayerRange(mSpriteBatch, 1, 1);
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mWidgetManager->drawLayerRange(mSpriteBatch, 2, -1);
    mSpriteBatch.flush();
}

// --- shine ------------------------------------------------------------------

void KSScreen::updateShine(float dt, int widgetId, bool followWidget)
{
    // Written as a negated comparison so that a NaN step is rejected along with zero and negative
    // ones. During a transition the timer stands still and the cycle resumes where it stopped.
    if (!(dt > 0.0f) || Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
    switch (mShineState) {
    case 1:
        // State 1 has no timer: it ends when the animation reports its end to
        // _shineAnimationEvent, which moves on to state 2.
        if (mShine) {
            mShine->update(dt);
        }
        break;
    case 2:
        mShineTimer += dt;
        if (mShineTimer > kShinePauseSeconds) {
            mShineTimer = 0.0f;
            mShineState = 3;
        }
        break;
    case 3:
        mShineTimer += dt;
        // The sine is always applied to the stored resting scale, not to the widget's current one,
        // so the throb cannot build up from frame to frame.
        if (mShineTimer <= kShinePulseSeconds) {
            float const throb =
                static_cast<float>(1.0 + kShinePulseAmplitude * std::sin(kShinePulseRate * double(mShineTimer)));
            if (widget) {
                widget->setLocalScale(mShineBaseScale * throb);
            }
        } else {
            if (widget) {
                // The last throb step rarely lands on a factor of exactly 1, so the resting scale
                // is put back before the second pause.
                widget->setLocalScale(mShineBaseScale);
            }
            mShineTimer = 0.0f;
            mShineState = 4;
        }
        break;
    case 4:
        mShineTimer += dt;
        if (mShineTimer > kShinePauseSeconds) {
            mShineTimer = 0.0f;
            mShineState = 1;
            if (mShine) {
                mShine->visible = true;
                mShine->playAnimation("shine");
            }
        }
        break;
    default:
        break;
    }
    if (mShine && followWidget) {
        updateShinePos(widgetId);
    }
}

void KSScreen::updateShinePos(int widgetId)
{
    Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
    if (!mShine || !widget) {
        return;
    }
    // The sprite is placed by its centre, so half its scaled size is added to the widget's corner.
    // For a widget at (300, 100) sized 200 x 50 the corner is (200, 75); a 100 x 100 frame at
    // world scale (2, 0.5) has half size (100, 25) and lands on (300, 100).
    Ostra::Vector2 const spriteSize = mShine->getCurrentSize();
    Ostra::Vector2 half = spriteSize * mShine->getWorldScale() * 0.5f;
    if (spriteSize.X < 0.0f) {
        half = half * -1.0f;
    }
    Ostra::Vector2 const corner = widget->getWorldPosition() - widget->getSize() * 0.5f;
    mShine->setLocalPosition(corner + half);
}

void KSScreen::startShine(int widgetId, Ostra::Vector2 const& restingScale)
{
    Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
    if (!widget) {
        return;
    }
    // Also ends a throb left unfinished by an earlier shine on this widget.
    widget->setLocalScale(restingScale);
    mShineBaseScale = restingScale;
    delete mShine;
    mShine = new Ostra::Sprite(kShineName, Ostra::Vector2::Zero, 0.0f, Ostra::Vector2(1.0f, 1.0f), 0);
    mShine->setLayer(widget->getLayer() + 1);
    mShine->animationEventCallback = Ostra::makeCallback(this, &KSScreen::_shineAnimationEvent);
    mShineTimer = 0.0f;
    // The state is reset before the load begins. If the answer comes before loadFromXML returns,
    // _shineLoaded has already set state 1, and a later reset would stop the cycle.
    mShineState = 0;
    mShine->loadFromXML(kShineSprite, Ostra::SharedPtr<Ostra::Callback>(new ShineLoaded(this, widgetId)));
}

void KSScreen::_shineLoaded(int widgetId)
{
    Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
    if (!mShine || !widget) {
        return;
    }
    // The picture is drawn for any button: it is stretched to the widget's box.
    Ostra::Vector2 const frame = mShine->getCurrentSize();
    // Guards the division below against an empty frame. A 200 x 50 widget and a 100 x 100 frame
    // give the scale (2, 0.5), which must be set before updateShinePos because that reads the
    // sprite's world scale.
    if (frame.X != 0.0f && frame.Y != 0.0f) {
        Ostra::Vector2 const size = widget->getSize();
        mShine->setLocalScale(Ostra::Vector2(size.X / frame.X, size.Y / frame.Y));
    }
    updateShinePos(widgetId);
    mShine->visible = true;
    mShine->playAnimation("shine");
    mShineTimer = 0.0f;
    mShineState = 1;
}

void KSScreen::_shineAnimationEvent(void* data)
{
    auto const* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (!event || event->event != Ostra::SpriteAnimation::EV_FINISHED) {
        return;
    }
    mShineTimer = 0.0f;
    mShineState = 2;
    if (mShine) {
        // The sprite is hidden, not deleted, because state 4 shows it again and replays the same
        // animation.
        mShine->visible = false;
    }
}

void KSScreen::drawShine()
{
    if (!mShine || Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f, 0.1f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);
    mShine->draw(&mSpriteBatch);
    mSpriteBatch.flush();
}

// --- jiggle -----------------------------------------------------------------

void KSScreen::requestJiggleCurve()
{
    if (mLoads->curveRequested) {
        return;
    }
    // Set before the request and never cleared, so a curve that fails to load is not asked for
    // again by this screen.
    mLoads->curveRequested = true;
    // With the built-in file sources the answer comes before getCurve returns.
    Ostra::CurveManager::getManager()->getCurve(&mLoads->curve, kJiggleCurvePath,
                                                Ostra::SharedPtr<Ostra::Callback>(new CurveLoaded(mLoads)));
}

void KSScreen::startJiggle(int widgetId)
{
    requestJiggleCurve();
    // Assigning through the map restarts a running jiggle at full length instead of adding a
    // second one. The id is not checked here; a missing widget's timer simply runs out.
    mJiggleTimers[widgetId] = TC::JIGGLE_DURATION;
}

float KSScreen::jiggleAmount(float remaining) const
{
    if (!mJiggleCurve.get()) {
        return 0.0f;
    }
    float fraction = remaining > 0.0f ? std::min(1.0f, remaining / TC::JIGGLE_DURATION) : 0.0f;
    // Time left becomes time elapsed: with a quarter of the duration left the curve is read at
    // 0.75. A curve value of 1.2 there gives 0.2 times the factor, and a value of 1 means no
    // distortion.
    float const c = mJiggleCurve->evaluate(1.0f - fraction);
    return TC::JIGGLE_CURVE_FACTOR * (c - 1.0f);
}

void KSScreen::updateJiggles(float dt)
{
    for (auto it = mJiggleTimers.begin(); it != mJiggleTimers.end();) {
        // Clamping at 0 makes the final step read the curve exactly at its end, however large dt
        // is. The scale is set before the entry is erased, so that end pose reaches the widget.
        float const remaining = std::max(0.0f, it->second - dt);
        float const v = jiggleAmount(remaining);
        if (Ostra::Widget* widget = mWidgetManager->getWidget(it->first)) {
            // A v of 0.1 gives (1.1, 0.9), wider and flatter. The scale is replaced outright, so a
            // resting scale other than 1 is lost, and on a button that also shines the later call
            // in the frame wins.
            widget->setLocalScale(Ostra::Vector2(1.0f + v, 1.0f - v));
        }
        if (remaining > 0.0f) {
            it->second = remaining;
            ++it;
        } else {
            it = mJiggleTimers.erase(it);
        }
    }
}

}  // namespace Tarrow
