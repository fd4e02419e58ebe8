// Screen_Game: the camera over the level, the view box and its clipping, the
// slider of tall levels, the focus moves on the hero, the shake of an
// explosion, and touches turned into world input.
//
// Screen points have their origin at the top left with y down; world units
// have y up. The view box lies 10 units above the camera's own rectangle.
#include "game/screens/Screen_Game.h"

#include "game/objects/InteractiveObject.h"
#include "game/objects/Portal.h"
#include "game/progress/GameSettings.h"
#include "game/world/World.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarrow {

namespace {

float const kViewBoxOffset = 10.0f;
// World units by which levelBox raises the level on tablets, before the banner's height is taken
// off again.
float const kTabletRaise = 12.5f;

bool onTablet() { return Ostra::PlatformManager::getInstancePtr()->mDeviceType == Ostra::PlatformManager::DEVICE_TABLET; }

}  // namespace

// Maps the point as a fraction of the screen onto the camera's rectangle, flipping y. With a 400
// by 800 screen and a camera at (50, 100) sized 100 by 200, the point (100, 200) gives fractions
// of 0.25 and the world point (25, 150). A screen size of zero gives fraction 0, the left or top
// edge, instead of a division by zero.
Ostra::Vector2 Screen_Game::screenToWorld(Ostra::Vector2 const& screen) const
{
    Ostra::Vector2 const view = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const c = mCamera->getPosition();
    Ostra::Vector2 const s = mCamera->getSize();
    float const fx = view.X > 0.0f ? screen.X / view.X : 0.0f;
    float const fy = view.Y > 0.0f ? screen.Y / view.Y : 0.0f;
    return Ostra::Vector2(c.X - s.X * 0.5f + s.X * fx, c.Y + s.Y * 0.5f - s.Y * fy);
}

// The inverse of screenToWorld: with the same numbers (25, 150) goes back to (100, 200). A camera
// size of zero yields 0 on that axis.
Ostra::Vector2 Screen_Game::worldToScreen(Ostra::Vector2 const& world) const
{
    Ostra::Vector2 const view = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const c = mCamera->getPosition();
    Ostra::Vector2 const s = mCamera->getSize();
    float const x = s.X != 0.0f ? (world.X - c.X + s.X * 0.5f) / s.X * view.X : 0.0f;
    float const y = s.Y != 0.0f ? (c.Y + s.Y * 0.5f - world.Y) / s.Y * view.Y : 0.0f;
    return Ostra::Vector2(x, y);
}

// Fills box as left, bottom, right, top, the order mViewBox also uses. The box is zeroed before
// the checks, so a caller that ignores a false result reads zeros rather than uninitialised
// floats.
bool Screen_Game::levelBox(float box[4], bool adjusted) const
{
    box[0] = box[1] = box[2] = box[3] = 0.0f;
    if (!mWorld || !mWorld->mLevelBounds.Validity) {
        return false;
    }
    box[0] = mWorld->mLevelBounds.Min.X;
    box[1] = mWorld->mLevelBounds.Min.Y;
    box[2] = mWorld->mLevelBounds.Max.X;
    box[3] = mWorld->mLevelBounds.Max.Y;
    // Both edges move by the same amount, so the level's height is unchanged. A banner worth 4
    // world units shifts the box up by 8.5.
    if (adjusted && onTablet() && !mWorld->mBonusLevel) {
        float const banner = mCamera->screenSizeToWorldSize(Ostra::Vector2(0.0f, float(mBannerHeight))).Y;
        box[1] += kTabletRaise - banner;
        box[3] += kTabletRaise - banner;
    }
    return true;
}

// Uses the first portal. With no portal, or none that maps to an object, callers get (-1, -1),
// which they treat as an ordinary world point.
Ostra::Vector2 Screen_Game::portalPosition() const
{
    if (mWorld && !mWorld->mPortals.empty() && mWorld->mPortals.front()) {
        InteractiveObject* portal = mWorld->mKinds->objectOf(mWorld->mPortals.front());
        if (portal) {
            return portal->getWorldPosition();
        }
    }
    return Ostra::Vector2(-1.0f, -1.0f);
}

// The order matters: the camera moves first, then the view box is taken from it, then the clipping
// compares that box with the level. The slider's slide in or out comes last and does not affect
// the camera.
void Screen_Game::_updateCameras(float dt)
{
    mCamera->update(dt);
    mCameraController->update(dt);
    if (mCameraController->isAnimating()) {
        _setSliderFromCamera();
    } else if (mWorld && mWorld->mBonusLevel) {
        // Bonus levels: the view rises with the balloon and stops short of the vacuum.
        InteractiveObject* balloon = mWorld->mKinds->objectOf(mWorld->mGoalBalloon);
        InteractiveObject* vacuum = mWorld->mKinds->objectOf(mWorld->mPuffkinVacuum);
        Ostra::Vector2 const at = mCamera->getPosition();
        float const h = mCamera->getSize().Y;
        // Without a balloon the target lies one view height below the camera, so the camera takes
        // the else branch and drifts up at 6 units per second. A balloon above the centre pulls
        // the view straight to it; one below does not pull it down.
        float const target = balloon ? balloon->getWorldPosition().Y : at.Y - h;
        if (at.Y < target) {
            mCamera->setPosition(Ostra::Vector2(at.X, target));
        } else {
            mCamera->setPosition(Ostra::Vector2(at.X, at.Y + 6.0f * dt));
        }
        if (vacuum) {
            // The top of the view may pass the vacuum by at most 20 units. With the centre at 80,
            // a height of 100 and the vacuum at 100, over is 10 and the camera drops to 70, its
            // top at 120.
            float const over = (mCamera->getPosition().Y + h * 0.5f) - 20.0f - vacuum->getWorldPosition().Y;
            if (over > 0.0f) {
                mCamera->changePosition(Ostra::Vector2(0.0f, -over));
            }
        }
        // Position is read again because the vacuum stop may just have moved the camera. This
        // rectangle is the camera's own, without the offset of mViewBox.
        Ostra::Vector2 const c = mCamera->getPosition();
        Ostra::Vector2 const s = mCamera->getSize();
        Ostra::AABB const view(Ostra::Vector2(c.X - s.X * 0.5f, c.Y - s.Y * 0.5f),
                               Ostra::Vector2(c.X + s.X * 0.5f, c.Y + s.Y * 0.5f));
        Ostra::AABB balloonBox(Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(0.0f, 0.0f));
        if (balloon) {
            balloonBox = balloon->mBounds;
        }
        if (mWorld->mGameState) {
            mWorld->mGameState->_notifyPuffkinScreenStatus(mWorld->mGoalBalloon, view.intersects(balloonBox));
        }
    }
    _updateCameraBounds();
    if (mSlider) {
        _clipCameraToWorld();
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        // Hidden means 0.3 screen widths left of the rest position. The slider travels one screen
        // width per second, about 0.3 seconds for the whole way, and lands exactly on the target
        // once the rest is no longer than one step.
        float const targetX = mSliderShown ? mSliderRestPos.X : mSliderRestPos.X - 0.3f * screen.X;
        Ostra::Vector2 const at = mSlider->getLocalPosition();
        float const distance = targetX - at.X;
        float const step = screen.X * dt;
        float x = targetX;
        if (std::fabs(distance) >= 1e-8f && std::fabs(distance) > step) {
            x = at.X + (distance > 0.0f ? step : -step);
        }
        mSlider->setLocalPosition(Ostra::Vector2(x, at.Y));
    }
}

void Screen_Game::_updateCameraBounds()
{
    Ostra::Vector2 const c = mCamera->getPosition();
    Ostra::Vector2 const s = mCamera->getSize();
    mViewBox[0] = c.X - s.X * 0.5f;
    mViewBox[1] = c.Y - s.Y * 0.5f + kViewBoxOffset;
    mViewBox[2] = c.X + s.X * 0.5f;
    mViewBox[3] = c.Y + s.Y * 0.5f + kViewBoxOffset;
}

// Eases the camera back instead of snapping it. Horizontal moves cover half the overhang per call;
// vertical ones cover half from 0.5 units up and the whole below that, so an overhang of 8 shrinks
// to 4, 2, 1, 0.5, 0.25 and then 0. Controller moves are left alone, or the clipping would fight
// them.
void Screen_Game::_clipCameraToWorld()
{
    if (mCameraController->isAnimating()) {
        return;
    }
    float box[4];
    if (!levelBox(box, true)) {
        return;
    }
    // Both edges are judged from the same view, so a view wider than the level is centred on it:
    // for a level from 0 to 100 and a view from -10 to 130 the moves are +5 and -15, taking the
    // centre from 60 to 50.
    float const view[4] = {mViewBox[0], mViewBox[1], mViewBox[2], mViewBox[3]};
    if (box[0] > view[0]) {
        mCamera->changePosition(Ostra::Vector2((box[0] - view[0]) * 0.5f, 0.0f));
    }
    if (box[2] < view[2]) {
        mCamera->changePosition(Ostra::Vector2((box[2] - view[2]) * 0.5f, 0.0f));
    }
    auto moveVertically = [this](float d) {
        bool const sliderVisible = mSlider && mSlider->isVisible();
        // With the slider visible, a large correction also drops running camera animations, which
        // could otherwise carry the view out again. The slider is then set to match the corrected
        // camera.
        if (std::fabs(d) >= 0.5f) {
            if (sliderVisible) {
                mCamera->clearAnimations();
            }
            mCamera->changePosition(Ostra::Vector2(0.0f, d * 0.5f));
        } else {
            mCamera->changePosition(Ostra::Vector2(0.0f, d));
        }
        _setSliderFromCamera();
    };
    if (box[1] > view[1]) {
        moveVertically(box[1] - view[1]);
    }
    if (view[3] > box[3] + mExtraTopRoom) {
        moveVertically(box[3] + mExtraTopRoom - view[3]);
    }
}

// Value 0 is the camera e above the level's bottom and 1 is e below its top. For a level from 0 to
// 200 and e of 20, a camera at 100 gives 0.5. A held slider is left alone because the finger then
// decides its value, and a zero range keeps the old value.
void Screen_Game::_setSliderFromCamera()
{
    if (!mSlider || mSlider->getFinger()) {
        return;
    }
    float box[4];
    if (!levelBox(box, true)) {
        return;
    }
    float const e = TC::CAMERA_SCROLL_EXTRA_BUFFER * mCamera->getSize().Y;
    float const range = (box[3] - e) - (box[1] + e);
    if (range != 0.0f) {
        mSlider->setValue((mCamera->getPosition().Y - (box[1] + e)) / range);
    }
    if (!mShowTopEdge) {
        _openTopEdge(box[3]);
    }
}

// Drives the camera from the slider. With a level from 0 to 200 and e of 20, value 0.25 puts the
// camera at 60. X returns to the home position, and running animations are cleared so that they
// don't move the camera off again.
void Screen_Game::_setCameraFromSlider()
{
    if (!mSlider) {
        return;
    }
    float const value = mSlider->getValue();
    mCamera->clearAnimations();
    float box[4];
    if (!levelBox(box, false)) {
        return;
    }
    float const e = TC::CAMERA_SCROLL_EXTRA_BUFFER * mCamera->getSize().Y;
    mCamera->setPosition(Ostra::Vector2(mCameraHome.X, (box[1] + e) + value * ((box[3] - e) - (box[1] + e))));
    if (!mShowTopEdge) {
        _openTopEdge(box[3]);
    }
}

// Needs mWorld: both callers come here only after levelBox has succeeded, which proves it is set.
void Screen_Game::_openTopEdge(float levelTop)
{
    // Steam that rose out of the level stays while the view still shows it.
    mWorld->mRemoveSteamAtTop = false;
    mWorld->mSteamCeiling = std::max(mCamera->getPosition().Y + mCamera->getSize().Y * 0.5f, levelTop);
}

// Aims at the portal, not at the hero's own position. The slow form jumps there, waits and travels
// home; the quick form moves there and queues no way back.
void Screen_Game::_focusOnMudlin(bool quick)
{
    if (!mHero || GameSettings::currentLevelIsBonus) {
        return;
    }
    float const d = TC::MUDLIN_FOCUS_ZOOM_DURATION;
    float pause = 0.0f;
    float duration = d;
    if (!quick) {
        float box[4];
        levelBox(box, false);
        // Levels over 5 units taller than the home view get the longer pause. There the pause and
        // the way back take 11 d and the hold timer is 10.5 d, so it is set half a d short of the
        // whole move. Without level bounds the height reads as 0 and the short pause applies.
        pause = (box[3] - box[1]) - mCameraSize.Y > 5.0f ? 6.0f * d : 3.0f * d;
        mFocusHoldTimer = pause + 4.5f * d;
        duration = 5.0f * d;
    }
    _focusOnPosition(portalPosition(), TC::MUDLIN_FOCUS_ZOOM_FACTOR, duration, pause, quick);
}

void Screen_Game::_focusOnPosition(Ostra::Vector2 const& position, float zoom, float duration, float pause,
                                   bool quick)
{
    Ostra::Vector2 const size = mCameraSize * zoom;
    Ostra::Vector2 target = position;
    float box[4];
    // Shifts the target so that the zoomed view stays inside the level. For a level from 0 to 100,
    // a view 60 wide and a target at 10, the left edge would be at -20, so the target moves to 30.
    // If the view overhangs on both sides, the left or bottom edge wins.
    if (levelBox(box, false)) {
        if (box[0] > target.X - size.X * 0.5f) {
            target.X += box[0] - (target.X - size.X * 0.5f);
        } else if (box[2] < target.X + size.X * 0.5f) {
            target.X -= (target.X + size.X * 0.5f) - box[2];
        }
        if (box[1] > target.Y - size.Y * 0.5f) {
            target.Y += box[1] - (target.Y - size.Y * 0.5f);
        } else if (box[3] < target.Y + size.Y * 0.5f) {
            target.Y -= (target.Y + size.Y * 0.5f) - box[3];
        }
    }
    mCameraController->clearQueue();
    if (quick) {
        mCameraController->queueMovement(target, size, duration, 0.0f, 0.0f, false);
        mQuickFocus = true;
        return;
    }
    // The wait is made of a queued move to the place the camera already holds; the way home
    // follows it in the queue.
    mCameraController->setMovement(target, size);
    if (pause > 0.0f) {
        mCameraController->queueMovement(target, size, pause, 0.0f, 0.0f, false);
    }
    float homeY = mCameraHome.Y;
    if (onTablet() && !(mWorld && mWorld->mBonusLevel)) {
        homeY -= mCamera->screenSizeToWorldSize(Ostra::Vector2(0.0f, 0.05f * mBannerHeight)).Y;
    }
    mCameraController->queueMovement(Ostra::Vector2(mCameraHome.X, homeY), mCameraSize, duration, 0.0f, 0.0f, false);
}

// data points to a bool, and null counts as a hard blast. Focus moves are ended and their queue
// dropped before the shake starts. The soft shake halves all three values of the hard one.
void Screen_Game::_bombCallback(void* data)
{
    bool const hard = data ? *static_cast<bool*>(data) : true;
    mCameraController->endMovement(true);
    mCameraController->clearQueue();
    if (hard) {
        mCamera->shake(0.35f, 3.0f, 0.4f);
    } else {
        mCamera->shake(0.175f, 1.5f, 0.2f);
    }
}

Ostra::Vector2 Screen_Game::_heroWorldPosition() const
{
    return mHero ? mHero->getPosition() : portalPosition();
}

// Keeps the tap area over the hero as the camera moves and zooms. Its size goes from grid cells to
// world units to a share of the view: 2 cells of 10 units in a view of 100 units on a 400 point
// screen make 80. Without a grid the size is zero.
void Screen_Game::_updateMudlinButtonPlacement()
{
    if (!mIsReady || !mWorld) {
        return;
    }
    Ostra::Widget* button = mWidgetManager->getWidget(kHeroButton);
    if (!button) {
        return;
    }
    button->setLocalPosition(worldToScreen(_heroWorldPosition()));
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const camera = mCamera->getSize();
    float const cellW = mWorld->mGrid ? mWorld->mGrid->cellWidthAbs : 0.0f;
    float const cellH = mWorld->mGrid ? mWorld->mGrid->cellHeightAbs : 0.0f;
    if (camera.X > 0.0f && camera.Y > 0.0f) {
        button->setBaseSize(Ostra::Vector2(TC::PORTAL_TOUCH_SIZE_IN_GRID_CELLS.X * cellW / camera.X * screen.X,
                                           TC::PORTAL_TOUCH_SIZE_IN_GRID_CELLS.Y * cellH / camera.Y * screen.Y));
    }
}

// Returns true when the event belongs to one of the three widgets here, even if nothing came of
// it; handleEvent then stops.
bool Screen_Game::_handleInputWidget(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (widgetId == kFingerCatcher) {
        auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(widget);
        if (!catcher || !mWorld) {
            return true;
        }
        if (ret.intValue1 > 0) {
            bool const animating = mCameraController->isAnimating();
            for (auto const& caught : catcher->mCaughtFingers) {
                Ostra::FingerInfo const* finger = caught.second.info;
                if (!finger) {
                    continue;
                }
                if (!animating) {
                    // A finger's first report becomes a touch down, later ones become moves with
                    // the previous position.
                    if (caught.second.updateCount == 0) {
                        mWorld->handleTouchDown(caught.first, screenToWorld(finger->position));
                    } else {
                        mWorld->handleTouchMoved(caught.first, screenToWorld(finger->position),
                                                 screenToWorld(finger->previousPosition));
                    }
                } else if (!(mFocusHoldTimer > 0.0f) && !mQuickFocus) {
                    // A touch during a controller move does not reach the world; it cuts the
                    // camera's animations short, except in the hold of the slow focus and during a
                    // quick focus.
                    mCamera->endAnimations(false);
                }
            }
            mNoInputTimer = 0.0f;
        }
        // Copy: handling a lost finger removes it from the list.
        std::vector<int> const lost(catcher->mLostFingers.begin(), catcher->mLostFingers.end());
        // Releases are passed on even while the camera moves, so a touch that began earlier still
        // gets its end. The position is read before the catcher forgets the finger.
        for (int id : lost) {
            mWorld->handleTouchUp(id, screenToWorld(catcher->getLostFingerPosition(id)));
            catcher->lostFingerHandled(id);
        }
        return true;
    }
    if (widgetId == kCameraSlider) {
        // During a controller move the slider follows the camera, so its events must not steer the
        // camera in turn.
        if (mSliderShown && !mCameraController->isAnimating()) {
            _setCameraFromSlider();
            _updateMudlinButtonPlacement();
        }
        return true;
    }
    if (widgetId == kHeroButton) {
        // The tap reaction waits until the title, the focus hold, talk and an earlier tap reaction
        // are over, and is not given once the level is decided.
        if (ret.boolValue && !mHasWon && !mHasLost && !(mTitleTimer > 0.0f) && !(mFocusHoldTimer > 0.0f) &&
            !mTalking && mHero && !mIdleTapPlaying) {
            mHero->playAnimationFromGroup("IdleTap", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, -1, true);
            mIdleTapPlaying = true;
        }
        return true;
    }
    return false;
}

}  // namespace Tarrow
