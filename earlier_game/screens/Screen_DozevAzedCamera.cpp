// Screen_DozevAzed: the camera over the level (zoom slider, clipping to the
// world, focus moves), touches of the play field turned into world touches,
// the heads-up buttons, the tilt of bonus levels, replay and next level
// behind the screen's own fade, and the two drawing layers with the end caps.
//
// Screen points have their origin at the top left with y down; the world has
// y up.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kessel {

namespace {

// Turns finger and tilt input into moves of the camera and the world, and draws the result. Widget
// events enter through handleEvent; points on the play field pass through screenToWorld, which
// reads the camera's present position and size. The zoom slider and the camera share one mapping
// over the world's height, and _clipCameraToWorld eases the view back once it leaves the world.
// Replay and next level do not swap the level here: they send their event, start a fade and leave
// a pending flag behind. Drawing goes world first, end caps next, widgets after that and the fade
// last.
constexpr unsigned kFadeTransition = 1;
constexpr int kAnalyticsMessage = 11;

// Starts the batch in layered mode, flushing what another pass left started.
void restart(Ostra::SpriteBatch* batch)
{
    // A mode other than 0 is taken as a batch that is still open, so its quads are flushed before
    // start opens a new one.
    if (batch->getBatchMode() != 0) {
        batch->flush();
    }
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

// Without a world or a grid the cell size is 0, so the hero's button shrinks to nothing rather
// than reading through a null pointer.
float cellWidth(World const* world) { return world && world->mGrid ? world->mGrid->cellWidthAbs : 0.0f; }
float cellHeight(World const* world) { return world && world->mGrid ? world->mGrid->cellHeightAbs : 0.0f; }

}  // namespace

// The camera position is the centre of the view, so half the size is taken off to reach the left
// edge and added to reach the top; the y share is then subtracted because the two y axes run
// opposite ways. With a 320 x 480 screen and a 32 x 48 view centred on (0, 0), the point (80, 120)
// gives shares of 0.25 and lands on (-8, 12).
Ostra::Vector2 Screen_DozevAzed::screenToWorld(Ostra::Vector2 const& screen) const
{
    Ostra::Vector2 const view = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const c = mCamera->getPosition();
    Ostra::Vector2 const s = mCamera->getSize();
    float const fx = view.X > 0.0f ? screen.X / view.X : 0.0f;
    float const fy = view.Y > 0.0f ? screen.Y / view.Y : 0.0f;
    return Ostra::Vector2(c.X - s.X * 0.5f + fx * s.X, c.Y + s.Y * 0.5f - fy * s.Y);
}

// Inverse of screenToWorld under the same camera: (-8, 12) in a 32 x 48 view around the origin
// goes back to (80, 120) on a 320 x 480 screen. A view with no extent on an axis yields 0 there
// instead of dividing by zero.
Ostra::Vector2 Screen_DozevAzed::worldToScreen(Ostra::Vector2 const& world) const
{
    Ostra::Vector2 const view = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const c = mCamera->getPosition();
    Ostra::Vector2 const s = mCamera->getSize();
    float const x = s.X != 0.0f ? (world.X - (c.X - s.X * 0.5f)) / s.X * view.X : 0.0f;
    float const y = s.Y != 0.0f ? (c.Y + s.Y * 0.5f - world.Y) / s.Y * view.Y : 0.0f;
    return Ostra::Vector2(x, y);
}

// ------------------------------------------------------------------ slider and clipping

void Screen_DozevAzed::_setSliderFromCamera()
{
    // While a finger holds the slider, the finger leads and the camera follows; writing the value
    // back here would pull the knob from under it.
    if (!mWorld || !mZoomSlider || mZoomSlider->getFinger()) {
        return;
    }
    float const lo = mWorld->mBounds.Min.Y;
    float const hi = mWorld->mBounds.Max.Y;
    // The value is the camera centre's share of the world's height, 0 at the floor and 1 at the
    // top: a camera at 25 in a world from 0 to 100 gives 0.25. A world without height is skipped,
    // since it would divide by zero.
    if (hi > lo) {
        mZoomSlider->setValue((mCamera->getPosition().Y - lo) / (hi - lo));
    }
    // With no top edge to show, the cull height is kept at the world's top or the view's top,
    // whichever is higher, so it has to be worked out again after the camera moves.
    if (!mShowTopEdge) {
        mWorld->mCullAboveTop = false;
        mWorld->mTopCullHeight = std::max(mCamera->getPosition().Y + mCamera->getSize().Y * 0.5f, mWorld->mBounds.Max.Y);
    }
}

void Screen_DozevAzed::_setCameraFromSlider()
{
    if (!mWorld || !mZoomSlider) {
        return;
    }
    // A running camera animation is dropped first, or it would go on moving the camera away from
    // the point the slider asks for.
    mCamera->clearAnimations();
    float const lo = mWorld->mBounds.Min.Y;
    float const hi = mWorld->mBounds.Max.Y;
    // Only the height comes from the slider; x goes back to the home position. At either end of
    // the slider the centre sits on the world's edge with half the view outside, and
    // _clipCameraToWorld is what eases it in again.
    mCamera->setPosition(Ostra::Vector2(mHomeCameraPos.X, lo + mZoomSlider->getValue() * (hi - lo)));
    if (!mShowTopEdge) {
        mWorld->mCullAboveTop = false;
        mWorld->mTopCullHeight = std::max(mCamera->getPosition().Y + mCamera->getSize().Y * 0.5f, mWorld->mBounds.Max.Y);
    }
}

void Screen_DozevAzed::_clipCameraToWorld()
{
    // Clipping stands aside during controller moves, because a pan or focus move would otherwise
    // be corrected on its way to its own target.
    if (!mWorld || mCameraController->isAnimating()) {
        return;
    }
    Ostra::AABB const& world = mWorld->mBounds;
    // Sideways the correction is half the overshoot per call, with no final snap. The left side is
    // tested first, so a view that sticks out on both sides is corrected toward the left edge
    // only.
    if (mCameraMinBounds.X < world.Min.X) {
        mCamera->changePosition(Ostra::Vector2((world.Min.X - mCameraMinBounds.X) * 0.5f, 0.0f));
    } else if (mCameraMaxBounds.X > world.Max.X) {
        mCamera->changePosition(Ostra::Vector2((world.Max.X - mCameraMaxBounds.X) * 0.5f, 0.0f));
    }
    // Each frame halves the overshoot; below a quarter unit the rest snaps.
    auto moveBack = [this](float overshoot) {
        // The quarter unit is tested on the half step, so the snap covers overshoots under 0.5. An
        // overshoot of 4 is worked off in steps of 2, 1, 0.5 and 0.25, and the last 0.25 goes in
        // one piece.
        float const d = overshoot * 0.5f;
        if (std::fabs(d) < 0.25f) {
            mCamera->changePosition(Ostra::Vector2(0.0f, overshoot));
        } else {
            // With the slider on show, a leftover camera animation is ended so that it does not
            // work against the correction.
            if (mZoomSlider && mZoomSlider->isVisible()) {
                mCamera->clearAnimations();
            }
            mCamera->changePosition(Ostra::Vector2(0.0f, d));
        }
        // The correction moved the camera without the slider, so the knob is brought back in step.
        _setSliderFromCamera();
    };
    // A level lower than the view keeps its bottom in view: pulling the top
    // down as well would move the camera back and forth every frame.
    float const top = world.Max.Y + mCameraOverscan.Y;
    // The overscan counts as part of the level here. A view 48 high over a level 40 high with no
    // overscan fits, so only the floor rule applies; over a level 100 high, both rules can act.
    bool const fitsInView = mCameraMaxBounds.Y - mCameraMinBounds.Y >= top - world.Min.Y;
    if (mCameraMinBounds.Y < world.Min.Y) {
        moveBack(world.Min.Y - mCameraMinBounds.Y);
    } else if (mCameraMaxBounds.Y > top && !fitsInView) {
        moveBack(top - mCameraMaxBounds.Y);
    }
}

// ------------------------------------------------------------------ focus moves

void Screen_DozevAzed::_focusOnPosition(Ostra::Vector2 const& pos, float zoom, float duration, float hold,
                                        bool queueOnly, bool linear)
{
    // The zoom factor scales the size of the view, so a factor below 1 brings the camera closer:
    // 0.5 turns a 32 x 48 home view into 16 x 24.
    Ostra::Vector2 const size = mHomeCameraSize * zoom;
    Ostra::Vector2 target = pos;
    if (mWorld) {
        Ostra::AABB const& world = mWorld->mBounds;
        // The target is shifted so that the zoomed view, not just its centre, stays inside the
        // world. With the left edge of the world at -16 and a view 16 wide, a target x of -12
        // would show from -20 on, so it moves by 4 to -8. The overscan above the level is not
        // counted here.
        if (target.X - size.X * 0.5f < world.Min.X) {
            target.X += world.Min.X - (target.X - size.X * 0.5f);
        } else if (target.X + size.X * 0.5f > world.Max.X) {
            target.X -= (target.X + size.X * 0.5f) - world.Max.X;
        }
        if (target.Y - size.Y * 0.5f < world.Min.Y) {
            target.Y += world.Min.Y - (target.Y - size.Y * 0.5f);
        } else if (target.Y + size.Y * 0.5f > world.Max.Y) {
            target.Y -= (target.Y + size.Y * 0.5f) - world.Max.Y;
        }
    }
    mCameraController->clearQueue();
    // A queued focus glides to the target and stays there: hold is not used and no way home is
    // queued. mCameraQueued also keeps a finger on the play field from cutting the move short.
    if (queueOnly) {
        mCameraController->queueMovement(target, size, duration, 0.0f, 0.0f, linear);
        mCameraQueued = true;
        return;
    }
    // Otherwise the camera jumps straight onto the target, waits, and glides home. The linear flag
    // shapes the hold only; the way home passes false.
    mCameraController->setMovement(target, size);
    if (hold > 0.0f) {
        // A move to the place where the camera already stands serves as the wait.
        mCameraController->queueMovement(target, size, hold, 0.0f, 0.0f, linear);
    }
    mCameraController->queueMovement(mHomeCameraPos, mHomeCameraSize, duration, 0.0f, 0.0f, false);
}

void Screen_DozevAzed::_focusOnMudlin(bool queueOnly)
{
    // Bonus levels have no hero focus, whichever caller asks for it.
    if (!mMudlin || !mWorld || GameSettings::currentLevelIsBonus) {
        return;
    }
    float const t = KesselConstants::MUDLIN_FOCUS_ZOOM_DURATION;
    float const zoom = KesselConstants::MUDLIN_FOCUS_ZOOM_FACTOR;
    Ostra::Vector2 const hero = mWorld->mMarkerPoint;
    if (queueOnly) {
        _focusOnPosition(hero, zoom, t, 0.0f, true, false);
        return;
    }
    // All times are multiples of t. With t = 1 the hold is 3, the way home 5 and the focus timer
    // 7.5, so the timer runs out half a unit before the camera is home. On a tall level the hold
    // is 6 and the timer 10.5 against 11 in total.
    float hold = 3.0f * t;
    if ((mWorld->mBounds.Max.Y - mWorld->mBounds.Min.Y) - mHomeCameraSize.Y > 5.0f) {
        hold *= 2.0f;
    }
    // While this timer runs, _heroTapped ignores taps and touches of the field do not hurry the
    // camera.
    mMudlinFocusTimer = hold + 4.5f * t;
    _focusOnPosition(hero, zoom, 5.0f * t, hold, false, false);
}

void Screen_DozevAzed::_updateMudlinButtonPlacement()
{
    if (!mFinalStepDone || !mWorld || mIsBonusLevel) {
        return;
    }
    Ostra::Widget* button = _widget(W_HERO);
    if (!button) {
        return;
    }
    // The button lives in screen points while the hero stands in the world, so both place and size
    // go stale as soon as the camera moves or zooms; call this after such a change.
    button->setLocalPosition(worldToScreen(mWorld->mMarkerPoint));
    Ostra::Vector2 const view = mCamera->getSize();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    if (view.X > 0.0f && view.Y > 0.0f) {
        Ostra::Vector2 const cells = KesselConstants::PORTAL_TOUCH_SIZE_IN_GRID_CELLS;
        // Grid cells become world units, then a share of the view, then screen points: 4 cells of
        // width 1 in a view 32 wide on a 320 point screen make a button 40 wide. A view without
        // extent keeps the former size.
        button->setBaseSize(Ostra::Vector2(cells.X * cellWidth(mWorld) / view.X * screen.X,
                                           cells.Y * cellHeight(mWorld) / view.Y * screen.Y));
    }
}

// ------------------------------------------------------------------ input

void Screen_DozevAzed::_handlePlayFieldTouches(Ostra::Widget* widget)
{
    auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(widget);
    if (!catcher || !mWorld) {
        return;
    }
    for (auto const& caught : catcher->mCaughtFingers) {
        Ostra::FingerInfo const* finger = caught.second.info;
        if (!finger) {
            continue;
        }
        // A finger is held back during an interruptible camera move or while mPlatinumRunning is
        // set. During a move that is not interruptible it still reaches the world.
        bool const held = (mCameraController->isAnimating() && mCameraInterruptible) || mPlatinumRunning;
        if (held) {
            // A finger on the field during a camera move hurries the move instead of digging.
            if (!mHintVisible && !(mMudlinFocusTimer > 0.0f) && !mCameraQueued) {
                // Reached only when no hint is shown, the hero focus is over and no queue-only
                // focus is under way; those moves run their full course.
                mCamera->endAnimations(false);
            }
        } else if (mBonusCountdownActive) {
            // During the bonus countdown presses and moves are dropped, but the loop over lost
            // fingers below still runs, so releases get through.
            continue;
        } else if (caught.second.updateCount == 0) {
            // An update count of 0 marks the finger's first report, which the world must get as a
            // press before any move with the same id.
            mWorld->handleTouchDown(caught.first, screenToWorld(finger->position));
        } else {
            // The world takes the point of the frame before first.
            mWorld->handleTouchMoved(caught.first, screenToWorld(finger->previousPosition),
                                     screenToWorld(finger->position));
        }
    }
    // Copy: a handled finger leaves the list.
    std::vector<int> const lost(catcher->mLostFingers.begin(), catcher->mLostFingers.end());
    // Releases are passed on whatever the camera is doing, so the world does not keep a finger
    // that has left. The position is read from the catcher before lostFingerHandled takes the
    // finger off its list.
    for (int id : lost) {
        mWorld->handleTouchUp(id, screenToWorld(catcher->getLostFingerPosition(id)));
        catcher->lostFingerHandled(id);
    }
}

void Screen_DozevAzed::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    switch (widgetId) {
        case W_PAUSE:
            if (ret.boolValue) {
                backKeyPressed();
            }
            break;
        case W_RETRY:
        case W_RETRY_SECOND:
            // Once a transition exists the retry buttons do nothing, so a second tap cannot start
            // the reload over again or count as another retry.
            if (ret.boolValue && !mTransition) {
                mWidgetManager->_clearFingers();
                replayLevel(true);
                mTimesRetried += 1;
            }
            break;
        case W_FINGER_CATCHER:
            _handlePlayFieldTouches(widget);
            break;
        case W_ZOOM_SLIDER:
            // Slider events are ignored while the controller moves the camera, so the intro pan is
            // not broken off. After a slider move the hero's button has to be placed anew.
            if (mZoomSliderActive && !mCameraController->isAnimating()) {
                _setCameraFromSlider();
                _updateMudlinButtonPlacement();
                // The first use of the slider sends the dig hint on to stage 13. A hint already
                // there, or later, only has its timer set, to the slightly shorter 3.45;
                // mDigHintUsed keeps later slider moves from doing this again.
                if (mDigHintActive && !mDigHintUsed) {
                    mDigHintUsed = true;
                    if (mDigHintStage >= 13.0f) {
                        mDigHintTimer = 3.45f;
                    } else {
                        mDigHintStage = 13.0f;
                        mDigHintTimer = 3.75f;
                    }
                }
            }
            break;
        case W_HERO:
            if (ret.boolValue && !mIsQuorrelLevel) {
                _heroTapped();
            }
            break;
        case W_CHALLENGE_BUTTON:
            if (GameSettings::bobberLockMode == 0) {
                _showChallengeDialog();
            }
            break;
        default:
            break;
    }
}

void Screen_DozevAzed::_heroTapped()
{
    // Taps count only during play proper: not after a win or loss, under the title banner, during
    // the hero focus, or before the last tap's cooldown is back at exactly 0.
    if (mWinReached || mLevelLost || mTitleTimer > 0.0f || mMudlinFocusTimer > 0.0f || mMudlinTouchCooldown != 0.0f) {
        return;
    }
    // The test above looks for a cooldown other than 0, so this tiny value is enough to mark it as
    // running.
    mMudlinTouchCooldown = 0.00001f;
    if (mMudlin) {
        mMudlin->playAnimationFromGroup("Touch", Ostra::APM_ONCE, -1, true);
        // The group may hold several animations, so the one that was picked is known only after
        // the call; the achievement belongs to this one alone.
        if (mMudlin->getCurrentAnimationName() == "TouchPullCurtain") {
            _report("ACH_EMBARRASS");
        }
    }
    bool first = false;
    Ostra::DatabaseIterator touched(DB::kSaveDatabaseKey, "SELECT EventValue FROM PlayerData WHERE EventName = ?",
                                    Ostra::SqlArgs{std::string("MudlinTouched")});
    // The stored flag goes from 0 to 1 once, and only that tap can count as the first. If the row
    // is absent, nothing is written and the tap is an ordinary one. With level index -1 the flag
    // is still set, but the event keeps its ordinary key.
    if (touched.next() && touched.getIntAtIndex(0) == 0) {
        Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, "PlayerData", "EventValue = 1", "EventName = ?",
                                            Ostra::SqlArgs{std::string("MudlinTouched")});
        first = GameSettings::currentLevelIndex != -1;
    }
    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("MiscEvent"));
    event.setValueForKey("MudlinPressOnPack", Ostra::Property(GameSettings::currentLevelPackIndex));
    event.setValueForKey(first ? "FirstMudlinPressEverOnLevel" : "MudlinPressOnLevel",
                         Ostra::Property(GameSettings::currentLevelIndex));
    Ostra::Message message(MenuNavigation::kCategory, kAnalyticsMessage);
    message.mProperties = event;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_DozevAzed::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // The hero's button is a picture-less touch area: it never clicks.
    if (widget && widget->getWidgetNameAsInt() == W_HERO) {
        return;
    }
    KSScreen::handleFocus(widget, event);
}

void Screen_DozevAzed::accelerometerChanged(float x, float y, float)
{
    // Tilt steers only bonus levels outside the Quorrel kind, and not before their countdown has
    // ended.
    if (!mWorld || !mIsBonusLevel || mIsQuorrelLevel || mBonusCountdownActive) {
        return;
    }
    if (GameSettings::CurrentDeviceOrientation == 1) {
        y = -y;
    }
    Ostra::Vector2 tilt(x, y);
    float length = std::sqrt(tilt.X * tilt.X + tilt.Y * tilt.Y);
    // A reading shorter than 0.1 has no dependable direction, so it becomes straight down. (0.03,
    // 0.04) has length 0.05 and turns into (0, -1), while (0.3, -0.4) has length 0.5 and is scaled
    // to (0.6, -0.8).
    if (length < 0.1f) {
        tilt = Ostra::Vector2(0.0f, -1.0f);
        length = 1.0f;
    }
    if (length > 1e-8f) {
        tilt = tilt * (1.0f / length);
    }
    // Only the direction of the tilt matters: the world gets the same strength however far the
    // device is leaned.
    mWorld->setAccelerometer(tilt * KesselConstants::TILT_FACTOR_BONUS);
}

// ------------------------------------------------------------------ replay and next level

int Screen_DozevAzed::_firstCollectibleId() const
{
    if (!mWorld) {
        return -1;
    }
    // The first collectible in list order decides, even if its own id is -1. The cast relies on
    // mObjectType being right.
    for (InteractiveObject* object : mWorld->mObjects) {
        if (object && object->mObjectType == World::OK_COLLECTIBLE) {
            return static_cast<Collectible*>(object)->mCollectibleID;
        }
    }
    return -1;
}

// The level name, pack and collectible are read at the moment of the call, so callers send the
// event before they change any of these.
void Screen_DozevAzed::_sendLevelEvent(char const* eventType, Ostra::PropertyList* extra)
{
    Ostra::Message message(MenuNavigation::kCategory, kAnalyticsMessage);
    Ostra::PropertyList& p = message.mProperties;
    p.setValueForKey("Event", Ostra::Property("LevelEvent"));
    p.setValueForKey("EventType", Ostra::Property(eventType));
    p.setValueForKey("Level", Ostra::Property(GameSettings::currentLevelName));
    p.setValueForKey("HasCollectible", Ostra::Property(_firstCollectibleId()));
    p.setValueForKey("PackIndex", Ostra::Property(GameSettings::currentLevelPackIndex));
    p.setValueForKey("CurrentCollectible", Ostra::Property(mCollectibleId));
    p.setValueForKey("GrumboCollectible", Ostra::Property(mCollectibleIsGrumboFood ? 1 : 0));
    p.setValueForKey("SessionPlayTime", Ostra::Property(mSessionPlayTime));
    if (extra) {
        for (auto const& entry : *extra) {
            p.setValueForKey(entry.first, entry.second);
        }
    }
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_DozevAzed::_startOwnFade(float length)
{
    // The screen owns its transition, so an unfinished fade is deleted before the new one takes
    // its place. If none can be created the pointer stays null, which draw allows for.
    delete mTransition;
    mTransition = Ostra::TransitionLoader::createTransition(kFadeTransition);
    mTransitionCovered = false;
    if (mTransition) {
        Ostra::PropertyList fade;
        GameSettings::setStandardFadeProperties(fade);
        mTransition->setup(length, fade);
    }
}

void Screen_DozevAzed::replayLevel(bool quick)
{
    // Stays false until _finalLoadStep sets it again for the reloaded level.
    mNotReloading = false;
    _sendLevelEvent("Retry", nullptr);
    _startOwnFade(quick ? 0.25f : 0.01f);
    mReloadPending = true;
    // The countdown flag goes up at once, so presses and tilt stop counting while the fade is
    // still running.
    if (mIsBonusLevel && !mIsQuorrelLevel) {
        mBonusTimeElapsed = 0.0f;
        mBonusCountdownActive = true;
        _show(W_TITLE, false);
        _show(W_BONUS_CLOCK, false);
        if (mTiltPrompt) {
            _show(W_TILT_TEXT, false);
            _show(W_PROMOTION, false);
            mTiltPrompt->colour = Ostra::Color(0, 0, 0, 0);
            mTiltPrompt->visible = false;
        }
        if (GameSettings::currentLevelChallengeID >= 0) {
            _show(W_CHALLENGE_TEXT, false);
        }
    }
    // Cleared only after the retry event has gone out, since that event reports the collectible
    // held so far.
    mCollectibleId = -1;
}

void Screen_DozevAzed::nextLevel(bool fade, bool skipped)
{
    mNotReloading = false;
    // Sent before anything else, because further down the current level's name and index are
    // replaced by those of the next one.
    _sendLevelEvent(skipped ? "Skip" : "Next", nullptr);
    // After the last level of a pack there is nothing to load: the screen is marked for leaving,
    // and no next path or fade is set up here.
    if (GameSettings::onLastLevelInPack()) {
        preloadLevel(true);
        mLeaveLevelPending = true;
        return;
    }
    if (GameSettings::currentLevelName == "NULL") {
        return;
    }
    // Taken before preloadLevel; the steps below count from this value.
    int const index = GameSettings::currentLevelIndex;
    preloadLevel(true);
    // A level with index -1 is not looked up in the table: its successor comes from
    // getNextLevelPath, and nothing is unlocked.
    if (index == -1) {
        std::string path;
        GameSettings::getNextLevelPath(path);
        mNextLevelPath = path;
    } else {
        bool unlock = true;
        if (GameSettings::currentStoryline == KesselConstants::ST_QUORREL) {
            // In this storyline star type 2 needs all ten bobbers and any other type just one. The
            // count is then reduced to 1 or 0: 7 saved becomes 0 for type 2 and 1 otherwise.
            // Skipping unlocks the next level even when this fails.
            bool const saved = mStarType == 2 ? mBobbersSaved == 10 : mBobbersSaved > 0;
            mBobbersSaved = saved ? 1 : 0;
            unlock = saved || skipped;
        }
        if (unlock) {
            GameSettings::unlockNextLevel();
        }
        // The pack's rows in table order; the one after the current level is next.
        Ostra::DatabaseIterator rows(DB::kSaveDatabaseKey,
                                     "SELECT Name, Filename, ParTime, IgnoreInStarCount, IsBonus FROM LevelInfo "
                                     "WHERE PackName = ?",
                                     Ostra::SqlArgs{GameSettings::currentLevelPackName});
        int row = 0;
        // The path without its extension is the fallback: if no row follows the current one, the
        // settings stay as they are and the same level is loaded again.
        std::string file = mLevelPath.substr(0, mLevelPath.find_last_of('.'));
        while (rows.next()) {
            // Rows are counted from 0, so with index 3 the rows 0 to 3 are passed over and row 4
            // is read.
            if (row++ != index + 1) {
                continue;
            }
            mParTime = rows.getFloatAtIndex(2);
            GameSettings::currentLevelName = rows.getStringAtIndex(0);
            GameSettings::currentLevelIsSecret = rows.getIntAtIndex(3) != 0;
            GameSettings::currentLevelIsBonus = rows.getIntAtIndex(4) != 0;
            GameSettings::currentLevelIndex = index + 1;
            file = rows.getStringAtIndex(1);
            break;
        }
        bool available = false;
        bool offer = false;
        mChallengeAvailable = GameSettings::getChallengeForLevel(file, available, offer);
        // A challenge that exists but is not on offer is treated as none, which hides the button
        // below.
        if (!offer) {
            mChallengeAvailable = -1;
        }
        if (Ostra::Widget* challenge = _widget(W_CHALLENGE_BUTTON)) {
            challenge->setVisible(mChallengeAvailable >= 0);
            if (mChallengeAvailable >= 0) {
                mChallengeButtonTo = challenge->getLocalPosition();
                // Screen y grows downward, so subtracting puts the start above the final place: a
                // button 40 high that belongs at y 60 starts from y 0.
                mChallengeButtonFrom = mChallengeButtonTo - Ostra::Vector2(0.0f, 1.5f * challenge->getSize().Y);
                mChallengeButtonTime = -1.0f;
            }
        }
        mNextLevelPath = file + ".png";
    }
    mNextMetaPath.clear();
    mNextLevelPending = true;
    // Even without a visible fade a very short one is started, so both cases go through the same
    // pending change.
    _startOwnFade(fade ? KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH : 0.001f);
    mIsPaused = false;
    // From here on handleEvent ignores the slider, so the camera is not dragged about while the
    // level goes away.
    mZoomSliderActive = false;
    _show(W_TITLE, false);
    _show(W_BONUS_CLOCK, false);
    if (GameSettings::currentLevelChallengeID >= 0) {
        _show(W_CHALLENGE_TEXT, false);
    }
}

// ------------------------------------------------------------------ drawing

void Screen_DozevAzed::draw(int layer)
{
    // Until _finalLoadStep has run there may be no finished level to show, so only the fade is
    // drawn.
    if (!mFinalStepDone || mDrawPause) {
        if (mTransition) {
            mTransition->draw();
        }
        return;
    }
    Ostra::SpriteBatch* batch = &mSpriteBatch;
    restart(batch);
    if (layer == 0 && mWorld) {
        Ostra::Vector2 const centre = mCamera->getPosition();
        Ostra::Vector2 const size = mCamera->getSize();
        mCamera->updateViewport();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        if (mWorld->mFluids && Fluids::memoryClass() > 64) {
            // Quads already in the batch belong to the screen and must go out before the render
            // target changes.
            batch->flush();
            GLint viewport[4] = {0, 0, 0, 0};
            GLint framebuffer = 0;
            // The offscreen pass changes the framebuffer and viewport, so both are read first and
            // put back afterwards; they are not assumed to be the default ones. The camera
            // projection and the model matrix are then set up again, as the world is drawn with
            // them.
            glGetIntegerv(GL_VIEWPORT, viewport);
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
            mWorld->mFluids->renderOffscreenTargets(*batch, centre, size);
            Ostra::GraphicsGL::bindFramebuffer(framebuffer);
            Ostra::GraphicsGL::setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            mCamera->updateViewport();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.0f, 0.0f, -0.11f);
            restart(batch);
        }
        mWorld->draw(batch, centre, size, World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS);
        restart(batch);
        // The end caps come after the world so that they cover its edges; they use the same camera
        // projection.
        _drawEndcaps();
        _drawPlatinumBobber(batch);
    }
    if (layer == 1) {
        if (mIsPlayable) {
            // Widgets are laid out in screen points, so the camera's projection from layer 0 has
            // to be replaced before they are drawn.
            Ostra::SpriteBatch::setDefaultProjectionMatrix();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.0f, 0.0f, -0.11f);
            if (!mPerformanceTest) {
                mWidgetManager->drawAll(*batch);
            }
            restart(batch);
            if (mTiltPrompt && mTiltPrompt->visible) {
                mTiltPrompt->draw(batch);
            }
        }
        if (batch->getBatchMode() != 0) {
            // The widgets must be on the screen before the transition draws, or the fade would end
            // up beneath them.
            batch->flush();
        }
        if (mTransition) {
            mTransition->draw();
        }
    }
    if (batch->getBatchMode() != 0) {
        batch->flush();
    }
}

void Screen_DozevAzed::_drawEndcaps()
{
    if (!mWorld) {
        return;
    }
    Ostra::SpriteBatch* batch = &mSpriteBatch;
    Ostra::Color const white = Ostra::Color::White;
    float const w = mHomeCameraSize.X;
    // Height of a picture stretched to the home width with its aspect kept: 512 x 256 at width 32
    // gives 16. A missing picture gives 0.
    auto heightAtWidth = [w](Ostra::SharedPtr<Ostra::Texture> const& t) {
        return t.get() && t->getWidth() > 0 ? w * float(t->getHeight()) / float(t->getWidth()) : 0.0f;
    };
    Ostra::AABB const& world = mWorld->mBounds;
    float const h = mCamera->getSize().Y;
    float const viewTop = mCamera->getPosition().Y + h * 0.5f;
    float const viewBottom = mCamera->getPosition().Y - h * 0.5f;
    // A view that reaches past the top is finished here, so the bottom is not drawn in the same
    // frame.
    if (viewTop > world.Max.Y) {
        if (mShowTopEdge) {
            // The negative height turns the picture upside down. The two quads stack one view
            // height each: with the top at 100 and a view of 48, the cap covers 100 to 148 and the
            // gradient 148 to 196.
            batch->drawQuad(0, mLevelEndCapTexture, Ostra::Vector2(mHomeCameraPos.X, world.Max.Y + h * 0.5f), 0.0f,
                            Ostra::Vector2(w, -h), white, Ostra::VCBM_MODULATE);
            batch->drawQuad(0, mEndcapGradientTexture, Ostra::Vector2(mHomeCameraPos.X, world.Max.Y + 1.5f * h), 0.0f,
                            Ostra::Vector2(w, h), white, Ostra::VCBM_MODULATE);
        }
        return;
    }
    if (world.Min.Y <= viewBottom) {
        return;
    }
    float const b = KesselConstants::CAMERA_SCROLL_EXTRA_BUFFER;
    if (mShowBottomEdge) {
        // The level's backdrop goes on below the floor, down to the end cap:
        // the same tile at the world's tile scale, laid from the view's home.
        Ostra::SharedPtr<Ostra::Texture> const& tile = mWorld->mBGTileTexture;
        if (tile.get()) {
            Ostra::Vector2 const lo = tile->getMinUV();
            Ostra::Vector2 const hi = tile->getMaxUV();
            float const s = mWorld->mBackdropTexScale;
            // The texture rectangle covers w * s tiles across and h / 2 * s tiles down, so the
            // tiles keep one scale on both axes. With w 32, h 48 and s 0.125 that is 4 tiles
            // across and 3 down for a strip 24 high.
            float const half = w * 0.5f * s;
            float const du = hi.X - lo.X;
            float const dv = hi.Y - lo.Y;
            float const m = h * 0.5f * dv * half / w;
            Ostra::Rect const uv(lo.X + du * 0.5f + du * mHomeCameraPos.X * s - du * half, lo.Y + dv * 0.5f - m,
                                 2.0f * du * half, 2.0f * m);
            batch->drawQuad(0, tile, Ostra::Vector2(mHomeCameraPos.X, world.Min.Y + b * h - 0.25f * h), 0.0f,
                            Ostra::Vector2(w, 0.5f * h), uv, white, Ostra::VCBM_MODULATE);
        }
        float const hc = heightAtWidth(mLevelEndCapTexture);
        // Hangs from the floor line downward and is drawn after the backdrop strip, which it
        // covers where the two overlap.
        batch->drawQuad(0, mLevelEndCapTexture, Ostra::Vector2(mHomeCameraPos.X, world.Min.Y - hc * 0.5f), 0.0f,
                        Ostra::Vector2(w, -hc), white, Ostra::VCBM_MODULATE);
    }
    float const he = heightAtWidth(mEndcapTexture);
    // The half height lifts the centre so that the cap's lower edge falls on Min.Y + b * h - h /
    // 2, the same line where the backdrop strip ends.
    Ostra::Vector2 const endcap(mHomeCameraPos.X, world.Min.Y + b * h - 0.5f * h + he * 0.5f);
    batch->drawQuad(0, mEndcapTexture, endcap, 0.0f, Ostra::Vector2(w, -he), white, Ostra::VCBM_MODULATE);
    if (Ostra::SkeletonActor* grumbo = _grumboCameo()) {
        // Placed relative to the end cap, left of its middle and just above its upper edge, which
        // lies at half the cap's height. The end cap shifts with the view's height, so the place
        // is set again for each drawing.
        grumbo->setPosition(Ostra::Vector2(endcap.X - 0.225f * w, endcap.Y + 0.55f * he));
        grumbo->draw(batch, true);
    }
}

// ------------------------------------------------------------------ achievements

void Screen_DozevAzed::_report(char const* achievement)
{
    Ostra::AchievementManager::getInstancePtr()->reportAchievement(achievement, 100.0f, true);
}

}  // namespace Kessel
