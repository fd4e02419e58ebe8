// Screen_DozevAzed: one frame of play. In order: camera and fluid trails,
// the title banner, the bonus countdown and clock, leaving the level, the
// reload fade, the level end, the bobber icons, the view box and play time,
// the collectible's flight, the hero's first idle, the fixed world steps,
// the zoom slider, the hero button, the challenge button, the platinum
// stages, the delayed challenge start and the widgets.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselCharacter.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "game/screens/LevelOutcome.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

namespace {

// The two results of Transition::update that _updateReload acts on; with any other value the frame
// simply goes on.
constexpr unsigned kPhaseCovered = 2;
constexpr unsigned kPhaseDone = 4;
constexpr float kPi = 3.14159265f;

// A fade value 0..255 as the premultiplied white (v, v, v, v).
Ostra::Color fade(int v)
{
    // Clamped before the cast, because an unsigned char would wrap: 256 would come out as 0, black
    // instead of white.
    unsigned char const c = static_cast<unsigned char>(std::max(0, std::min(255, v)));
    return Ostra::Color(c, c, c, c);
}

// 255 - 255 x fraction, truncated; 0 once the fraction reaches 1.
int fadeOut(float fraction) { return fraction >= 1.0f ? 0 : 255 - static_cast<int>(255.0f * fraction); }

// A null widget or one that is not a label fails the cast and is skipped, so callers pass the
// result of _widget() straight in without a check.
void colourLabel(Ostra::Widget* widget, Ostra::Color const& colour, bool background, bool text)
{
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
        if (background) {
            label->setBGColor(colour);
        }
        if (text) {
            label->setTextColor(colour);
        }
    }
}

}  // namespace

// Formats whole seconds as minutes:seconds, so 125 gives "2:05" and 60 gives "1:00". A negative
// value gives "0:00", which matters because the bonus clock can reach -1 before the level ends.
std::string Screen_DozevAzed::bonusClockText(int remaining)
{
    int const minutes = remaining >= 60000 ? 1000 : (remaining >= 60 ? remaining / 60 : 0);
    int const seconds = remaining - 60 * (remaining / 60);
    std::string secondsText;
    if (seconds <= 0) {
        secondsText = "00";
    } else if (seconds < 10) {
        secondsText = "0" + std::to_string(seconds);
    } else {
        secondsText = std::to_string(std::min(seconds, 59));
    }
    return std::to_string(minutes) + ":" + secondsText;
}

// The banner and the music fade both measure themselves against this length, and the banner finds
// its first frame by comparing its timer with it. The value must therefore stay the same from the
// moment the timer is set until that frame.
float Screen_DozevAzed::_bannerLength() const
{
    bool const firstChallengePlay = GameSettings::currentLevelChallengeID >= 0 && mTimesPlayed == 1;
    return mPromoLevel || firstChallengePlay ? 4.0f : 2.0f;
}

// Each early return skips the rest of the frame, the widget update included. A pause is narrower:
// it stops camera, banner, bonus clock and world steps, while leaving, the reload fade, the level
// end, the icons, the challenge button and the widgets go on.
void Screen_DozevAzed::update(float dt, bool)
{
    // This is also the loop counter in _runWorldSteps, so it must be back at 0 before the steps
    // run or the cap would be used up by earlier frames.
    mStepsLastFrame = 0;
    if (mLoadFailed) {
        // Nothing to play: say so once and go back to a screen that is served.
        mLoadFailed = false;
        // As long as this stays false, later frames stop at the next test and do not play the
        // world that failed to load.
        mFinalStepDone = false;
        Tarrow::LevelOutcome::failed(mLevelPath, "the level or one of its objects could not be loaded");
        MenuNavigation::replaceStack(SCREEN_LEVEL_SELECT, SCREEN_MAIN_MENU, Ostra::PropertyList());
        return;
    }
    // While a level is loading, the frame does no more than advance the object loads, and those
    // just until mLevelLoaded is set.
    if (!mFinalStepDone) {
        if (mWorld && !mLevelLoaded) {
            mWorld->updateObjectLoads(dt);
        }
        return;
    }
    // Switched on again each frame before _updateCamera, which switches it off while the camera is
    // animating. In the other order the camera's choice would be overwritten.
    if (mWorld && mWorld->mFluids) {
        mWorld->mFluids->mFadeFluidAlpha = true;
    }
    if (!mIsPaused) {
        _updateCamera(dt);
        _updateMusicFadeIn(dt);
        _updateTitleBanner(dt);
    }
    if (mTiltPrompt) {
        mTiltPrompt->update(dt);
    }
    // Comes after _updateTitleBanner, which may just have shown the title, so that it is hidden
    // again within the same frame.
    if (mIsQuorrelLevel) {
        _show(W_TITLE, false);
    }
    if (mIsBonusLevel && !mIsQuorrelLevel && !mIsPaused) {
        bool leave = false;
        _updateBonusLevel(dt, leave);
        if (leave) {
            return;
        }
    }
    // True from either call ends the frame: the screen is being replaced, the world has just been
    // deleted for a new load, or the screen is covered for the next level.
    if (_updateLeaving(dt) || _updateReload(dt)) {
        return;
    }
    _updateLevelEnd(dt);
    _updateBobberIcons();
    // The view box is taken after _updateCamera has moved the camera, and _updateGrumboCameo below
    // relies on its lower edge being current.
    if (!mIsPaused) {
        mCameraMinBounds = mCamera->getPosition() - mCamera->getSize() * 0.5f;
        mCameraMaxBounds = mCamera->getPosition() + mCamera->getSize() * 0.5f;
        bool const won = mWorld && mWorld->mGameState && mWorld->mGameState->isGameWon();
        // Play time stands still during a fade, a screen change and after the win, so those
        // seconds do not count towards the attempt.
        if (!mTransition && !Ostra::ScreenManager::isTransitioning() && !won) {
            mAttemptTime += dt;
        }
        _updateCollectibleAlert(dt);
        // Runs once: the timer ends at -1, which fails the test above zero from then on, whether
        // or not there was a hero to animate.
        if (mFirstPlayIdleTimer > 0.0f) {
            mFirstPlayIdleTimer -= dt;
            if (mFirstPlayIdleTimer <= 0.0f) {
                if (mMudlin) {
                    bool const grumbo = GameSettings::currentStoryline == KesselConstants::ST_GRUMBO;
                    mMudlin->playAnimation(grumbo ? "IdleFrustratedStrong" : "IdleBangPipes",
                                           Ostra::SkeletonActor::SOUND_ALL, 0.0f, Ostra::APM_ONCE, -1, true);
                }
                mFirstPlayIdleTimer = -1.0f;
            }
        }
        _updateHeroFocusOrHand(dt);
        _updateZoomHint(dt);
        _runWorldSteps(dt);
        _updateGrumboCameo(dt);
        _updateZoomSlider(dt);
    }
    _updateMudlinButtonPlacement();
    // A negative start time works as a delay. From -2 the button keeps its t = 0 position for two
    // seconds and then takes one second to reach its place. Without a curve the movement is
    // linear.
    if (mChallengeAvailable >= 0 && mChallengeButtonTime < 1.0f) {
        mChallengeButtonTime = std::max(-500.0f, std::min(1.0f, mChallengeButtonTime + dt));
        if (Ostra::Widget* button = _widget(W_CHALLENGE_BUTTON)) {
            float const t = std::max(0.0f, std::min(1.0f, mChallengeButtonTime));
            float const g = mBrickBounceCurve.get() ? mBrickBounceCurve->evaluate(t) : t;
            button->setLocalPosition(mChallengeButtonFrom + (mChallengeButtonTo - mChallengeButtonFrom) * g);
        }
    }
    if (!mIsPaused) {
        _startPlatinumStages();
        _updatePlatinumBobberPS(dt);
    }
    // Counts frames, not seconds, and goes on during a pause; 0 means no start is waiting. A value
    // of 3 launches the challenge on the third update. The level name is the path without its
    // extension, so "a/b.png" becomes "a/b".
    if (mChallengeStartFrames >= 1) {
        mChallengeStartFrames -= 1;
        if (mChallengeStartFrames == 0) {
            std::string const level = mLevelPath.substr(0, mLevelPath.find_last_of('.'));
            GameSettings::goPlayLevel(level, mChallengeAvailable, {0, 1, 2});
        }
    }
    // Last, so the widgets are updated with the positions, colours and visibility set earlier in
    // this frame.
    mWidgetManager->update(dt);
}

// ------------------------------------------------------------------ world steps

void Screen_DozevAzed::_runWorldSteps(float dt)
{
    if (!mWorld) {
        return;
    }
    // Frame time is collected in the accumulator and spent in equal steps, so the physics does not
    // depend on the frame rate. With 2.5 steps' worth collected, two steps run and half a step
    // waits for the next frame. preUpdate and postUpdate run once per frame, even when no step is
    // due.
    float const step = KesselConstants::PhysicsUpdateRate;
    mPhysicsAccumulator += KesselConstants::PhysicsUpdateScaleFactor * dt;
    mWorld->preUpdate(dt);
    // Counts up, not down: a positive value means the cooldown is running, and after it reaches
    // 2.5 it returns to 0, the resting state.
    if (mMudlinTouchCooldown > 0.0f) {
        mMudlinTouchCooldown += dt;
        if (mMudlinTouchCooldown >= 2.5f) {
            mMudlinTouchCooldown = 0.0f;
        }
    }
    while (mPhysicsAccumulator >= step && mStepsLastFrame < kMaxStepsPerFrame) {
        // The game speed stretches the time inside each step, not the number of steps, so a faster
        // game does not use up the step cap sooner.
        mWorld->update(step * mGameSpeed);
        mPhysicsAccumulator -= step;
        ++mStepsLastFrame;
    }
    // A frame longer than the cap drops the time it could not run instead of
    // owing it to the frames after (which would run the cap again and again).
    if (mPhysicsAccumulator >= step) {
        mPhysicsAccumulator = std::fmod(mPhysicsAccumulator, step);
    }
    mWorld->postUpdate(dt);
}

// ------------------------------------------------------------------ camera and banner

void Screen_DozevAzed::_updateCamera(float dt)
{
    mCamera->update(dt);
    mCameraController->update(dt);
    // While the controller moves the camera, the slider has to follow it, or its knob would no
    // longer match the zoom. The first frame without such a movement ends the intro pan.
    if (mCameraController->isAnimating()) {
        _setSliderFromCamera();
        if (mWorld && mWorld->mFluids) {
            mWorld->mFluids->mFadeFluidAlpha = false;
        }
    } else if (mIntroPanActive) {
        mIntroPanActive = false;
    }
}

void Screen_DozevAzed::_updateTitleBanner(float dt)
{
    // The banner waits for the camera: its timer stands still during a camera movement, so the
    // full display time is left when the movement ends.
    if (!(mTitleTimer > 0.0f) || mCameraController->isAnimating()) {
        return;
    }
    float const length = _bannerLength();
    bool const challenge = GameSettings::currentLevelChallengeID >= 0;
    // The exact comparison holds on the first banner frame, because the timer was set from the
    // same _bannerLength() and nothing has been subtracted yet. This is where the labels are made
    // visible.
    if (mTitleTimer == length) {
        _show(W_TITLE, true);
        _show(W_SHORTHAND, true);
        _show(W_SIDE_LABEL_LEFT, false);
        _show(W_SIDE_LABEL_RIGHT, false);
        // Both side labels are hidden first, so just the one chosen for this level remains.
        _show(mSideLabelId, true);
        if (mTiltPrompt) {
            mTiltPrompt->visible = true;
            _show(W_TILT_TEXT, true);
            _show(W_PROMOTION, !GameSettings::promotionSuffix.empty());
        }
        if (challenge) {
            _show(W_TITLE, false);
            _show(W_CHALLENGE_TEXT, true);
        }
    }
    mTitleTimer -= dt;
    if (mTitleTimer <= 0.0f) {
        // On a bonus level the title label stays up, because _updateBonusLevel uses it next for
        // the countdown.
        if (!mIsBonusLevel) {
            _show(W_TITLE, false);
        }
        for (int id : {W_SHORTHAND, W_SIDE_LABEL_LEFT, W_SIDE_LABEL_RIGHT}) {
            _show(id, false);
        }
        if (challenge) {
            _show(W_CHALLENGE_TEXT, false);
        }
    }
    // The timer runs down, so the fade-in lies at its high end and the fade-out at its low end,
    // 0.15 s each. With a length of 2, a timer of 1.925 is halfway in and gives 128, 1 gives 255,
    // and 0.075 is halfway out and gives 127.
    float const t = mTitleTimer;
    float const fadeStart = length - 0.15f;
    int v = 255;
    bool fadingOut = false;
    if (t > fadeStart) {
        v = fadeOut((t - fadeStart) / 0.15f);
    } else if (t < 0.15f) {
        v = t <= 0.0f ? 0 : static_cast<int>(255.0f * t / 0.15f);
        fadingOut = true;
    }
    Ostra::Color const colour = fade(v);
    // The title of a bonus level is left out of the fade-out, since the countdown that follows
    // needs the label at full colour.
    if (!fadingOut || !mIsBonusLevel) {
        colourLabel(_widget(W_TITLE), colour, true, true);
    }
    colourLabel(_widget(W_SHORTHAND), colour, false, true);
    colourLabel(_widget(mSideLabelId), colour, true, false);
    if (mTiltPrompt) {
        colourLabel(_widget(W_TILT_TEXT), colour, true, true);
        mTiltPrompt->colour = colour;
        if (!GameSettings::promotionSuffix.empty()) {
            colourLabel(_widget(W_PROMOTION), colour, true, false);
        }
    }
    if (challenge) {
        colourLabel(_widget(W_CHALLENGE_TEXT), colour, true, true);
    }
}

void Screen_DozevAzed::_updateMusicFadeIn(float dt)
{
    // The music comes up over the first half of the title banner.
    float const length = _bannerLength();
    if (!GameSettings::musicOn || !mMusicFadeInActive || mMusicFadeInTime > length || !(mTitleTimer > 0.0f)) {
        return;
    }
    // Time is counted double, so full volume comes after half the banner length: one second for a
    // banner of 2, two for a banner of 4.
    mMusicFadeInTime += 2.0f * dt;
    Ostra::SoundManager::getInstancePtr()->setMusicVolume(std::max(0.0f, std::min(1.0f, mMusicFadeInTime / length)));
    if (mMusicFadeInTime / length >= 1.0f) {
        mMusicFadeInActive = false;
    }
}

void Screen_DozevAzed::_updateHeroFocusOrHand(float dt)
{
    // While the timer runs, the tutorial hand is held back. When it expires, the banner is set up
    // again and the hand waits for that to finish as well.
    if (mMudlinFocusTimer > 0.0f) {
        mMudlinFocusTimer -= dt;
        if (mMudlinFocusTimer > 0.0f) {
            return;
        }
        // The visit to the hero is over: the title banner comes as if the level had just begun.
        mMudlinFocusTimer = -1.0f;
        auto* title = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TITLE));
        if (!title) {
            return;
        }
        // Setting the timer to the full length makes _updateTitleBanner run its first-frame setup
        // on its next pass, provided the camera is at rest.
        mTitleTimer = _bannerLength();
        if (mTiltPrompt) {
            colourLabel(_widget(W_TILT_TEXT), Ostra::Color::White, true, true);
            _show(W_TILT_TEXT, true);
            if (!GameSettings::promotionSuffix.empty()) {
                colourLabel(_widget(W_PROMOTION), Ostra::Color::White, true, false);
                _show(W_PROMOTION, true);
            }
            mTiltPrompt->visible = true;
        }
        title->setText(_titleText());
        if (auto* shorthand = dynamic_cast<Ostra::Widget_Label*>(_widget(W_SHORTHAND))) {
            shorthand->setText(_shorthandText());
        }
        return;
    }
    if (!mHintVisible || mTitleTimer > 0.0f) {
        return;
    }
    // The tutorial hand: it rises from a quarter to nearly two thirds of the
    // screen in three seconds, fades, and starts again until the level ends;
    // then its partner fades out, three times as fast, and the hand stops.
    float& h = mDigHintTimer;
    // h is a reference to the member, so changes here are kept for the next frame. _updateZoomHint
    // runs on the same timer.
    h += mHintFade != 0.0f ? 4.0f * dt : dt;
    bool restarted = false;
    if (h > 3.75f) {
        if (!mHintDone) {
            // Restarting below zero leaves time for a fade-in while the hand still rests at its
            // lowest point: -0.75 is invisible, -0.6 gives 128 and -0.45 gives 255. The movement
            // begins at 0.
            h = -0.75f;
            restarted = true;
        } else if (mHintFade > 1.5f) {
            // By now both labels are painted with 0, the hand from h = 3 on and the partner once
            // mHintFade has passed 1.5, so nothing remains on screen when the updates stop.
            mHintVisible = false;
        }
    }
    Ostra::Widget* hand = _widget(W_HINT_HAND);
    Ostra::Widget* partner = _widget(W_HINT_PARTNER);
    if (h < -0.45f || restarted) {
        Ostra::Color const v = fade(fadeOut(std::fabs(h + 0.45f) / 0.3f));
        colourLabel(hand, v, true, false);
        if (mHintBlink) {
            colourLabel(partner, v, true, true);
        }
    } else if (h > 1.5f) {
        colourLabel(hand, fade(fadeOut(std::fabs(h - 1.5f) / 1.5f)), true, false);
    } else if (mHintBlink) {
        mHintBlink = false;
    } else {
        colourLabel(hand, Ostra::Color::White, true, false);
        colourLabel(partner, Ostra::Color::White, true, true);
    }
    _show(W_HINT_HAND, true);
    _show(W_HINT_PARTNER, true);
    if (mHintDone) {
        mHintFade += 4.0f * dt;
        colourLabel(partner, fade(fadeOut(std::fabs(mHintFade) / 1.5f)), true, true);
    } else if (hand) {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        // A cosine curve starts and ends the movement gently. At h = 1.5 f is 0.5 and the hand is
        // at 45% of the screen height; from h = 3 on it rests at 65%.
        float const f = h <= 0.0f ? 0.0f : 0.5f - 0.5f * std::cos(kPi * std::min(1.0f, h / 3.0f));
        hand->setLocalPosition(Ostra::Vector2(0.65f * screen.X, 0.25f * screen.Y + 0.4f * screen.Y * f));
    }
}

void Screen_DozevAzed::_updateZoomHint(float dt)
{
    // The tutorial level shows, after 13 s without the slider, a hand
    // dragging it upwards, over and over until the slider is used.
    if (!mDigHintActive) {
        return;
    }
    // Despite its name this holds seconds, the waiting time before the hand appears. The animation
    // timer does not advance here until 13 of them have passed.
    mDigHintStage += dt;
    Ostra::Widget* hand = _widget(W_HINT_HAND);
    if (mDigHintStage >= 13.0f) {
        mDigHintTimer += dt;
        if (hand) {
            hand->setVisible(true);
        }
    }
    float h = mDigHintTimer;
    bool restarted = false;
    // Once the slider has been used there is no restart: the current pass runs out, and beyond
    // 3.75 the hand is painted with 0. h is a copy here, so the restart has to write the member
    // too.
    if (h > 3.75f && !mDigHintUsed) {
        h = mDigHintTimer = -0.75f;
        restarted = true;
    }
    int v = 255;
    if (h < -0.45f || restarted) {
        v = fadeOut(std::fabs(h + 0.45f) / 0.3f);
    } else if (h > 3.45f) {
        // Unlike the digging hand, this one keeps its full colour for the whole drag and fades
        // from 3.45 to 3.75, so 3.6 gives 128.
        v = fadeOut(std::fabs(h - 3.45f) / 0.3f);
    }
    colourLabel(hand, fade(v), true, false);
    if (hand && !mDigHintUsed && mZoomSlider) {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        // f goes from 0 to 1 in three seconds, which takes the hand from 15% of the screen height
        // under the slider's position to 15% over it.
        float const f = h <= 0.0f ? 0.0f : 0.5f - 0.5f * std::cos(kPi * std::min(1.0f, h / 3.0f));
        Ostra::Vector2 const slider = mZoomSlider->getLocalPosition();
        hand->setLocalPosition(Ostra::Vector2(slider.X + 0.075f * screen.X,
                                              slider.Y - 0.15f * screen.Y + 0.3f * screen.Y * f));
    }
}

// ------------------------------------------------------------------ bonus level

void Screen_DozevAzed::_updateBonusLevel(float dt, bool& leave)
{
    leave = false;
    if (mBonusFailAnswered) {
        _leaveFailedBonusLevel();
        leave = true;
        return;
    }
    // The banner and the countdown share the title label, so the countdown does not start until
    // the banner has finished.
    if (mTitleTimer > 0.0f) {
        return;
    }
    auto* title = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TITLE));
    if (mBonusCountdownActive) {
        // The same variable serves first the countdown and then the level clock, which is why it
        // is set back to 0 when the countdown ends.
        mBonusTimeElapsed += dt;
        float const t = mBonusTimeElapsed;
        if (title) {
            if (t >= 1.85f) {
                Ostra::Color const colour = fade(fadeOut((t - 1.85f) / 0.15f));
                title->setBGColor(colour);
                title->setTextColor(colour);
            }
            // Each number stands for half a second: 3 up to 0.5, 2 up to 1, 1 up to 1.5. The 0
            // that follows is replaced by the GO text further down, and the value at 2 seconds is
            // hidden in the same call.
            title->setText(std::to_string(3 - static_cast<int>(std::floor(2.0f * t))));
        }
        if (t >= 2.0f) {
            mBonusTimeElapsed = 0.0f;
            mBonusTickTime = 0.0f;
            mBonusCountdownActive = false;
            _show(W_TITLE, false);
        } else if (t >= 1.5f && title) {
            title->setText(Ostra::TextManager::getString("GO"));
        }
        return;
    }
    // A running level-end timer freezes the clock, so the result is not evaluated again during the
    // closing sequence.
    if (mLevelEndTimer != 0.0f) {
        return;
    }
    // Taken before dt is added, so the two values differ exactly when a whole second has passed.
    // With a limit of 60, going from 50.9 to 51.1 takes the display from 10 to 9.
    int const previous = mBonusTimeLimit - static_cast<int>(std::floor(mBonusTimeElapsed));
    mBonusTimeElapsed += dt;
    float const t = mBonusTimeElapsed;
    int const remaining = mBonusTimeLimit - static_cast<int>(std::floor(t));
    mBonusTickTime += dt;
    if (auto* clock = dynamic_cast<Ostra::Widget_Label*>(_widget(W_BONUS_CLOCK))) {
        float const bounce = mBounceFadeCurve.get() ? mBounceFadeCurve->evaluate(mBonusTickTime) : 1.0f;
        clock->setTextScale(bounce * mBonusLabelTextScale);
        clock->setText(bonusClockText(remaining));
        if (t <= 0.15f) {
            int const v = t <= 0.0f ? 0 : (t / 0.15f >= 1.0f ? 255 : static_cast<int>(255.0f * t / 0.15f));
            clock->setTextColor(fade(v));
            colourLabel(_widget(W_SIDE_LABEL_RIGHT), fade(v), true, false);
        }
    }
    // Equality means the elapsed time was 0 before this frame, so this is the first frame of the
    // clock. The labels were already given their faded-in colour above and do not flash up.
    if (t == dt) {
        _show(W_BONUS_CLOCK, true);
        _show(W_SIDE_LABEL_RIGHT, true);
    }
    // The display stays at 10 for many frames; the flag makes the music change once.
    if (mHurryMusicPending && remaining == 10) {
        Ostra::SoundManager::getInstancePtr()->playSpecificMusicFromGroup(3, 1);
        mHurryMusicPending = false;
    }
    // Resetting the tick time restarts the bounce curve, so the clock jumps at each change of
    // second from 10 downwards.
    if (remaining <= 10 && previous > remaining) {
        mBonusTickTime = 0.0f;
    }
    GameState* state = mWorld ? mWorld->mGameState : nullptr;
    if (!state) {
        return;
    }
    int const saved = state->getNumSecondaryGoalSuccesses(-1);
    bool ended = false;
    // The display stays at 0 for a full second before time is up. With a limit of 30, the value
    // becomes -1 when 31 seconds have elapsed.
    if (remaining > -1) {
        if (state->isGameWon()) {
            if (saved == 3) {
                mBonusAllBobbers = true;
            } else if (saved == 0) {
                mBonusFailed = true;
            }
            // A round that ends before the clock sets mLevelWon even with nobody saved;
            // mBonusFailed is what tells the two results apart.
            mLevelWon = true;
            ended = true;
        } else if (state->isGameOver()) {
            if (saved == 0) {
                mBonusFailed = true;
            }
            mLevelWon = true;
            bool const grumbo = GameSettings::currentStoryline == KesselConstants::ST_GRUMBO;
            mLevelEndTimer = grumbo && !GameSettings::currentLevelIsBonus ? 2.55f : 1.95f;
            ended = true;
        }
    } else {
        Ostra::SoundManager::getInstancePtr()->stopMusic();
        // When time runs out, one saved bobber is enough for a win.
        if (saved >= 1) {
            mLevelWon = true;
        } else {
            mBonusFailed = true;
            mLevelEndHandled = true;
        }
        ended = true;
    }
    if (ended) {
        // Replaces the play time counted in update() with the bonus clock's own time, and the time
        // limit takes the place of the par time.
        mAttemptTime = t;
        mParTime = static_cast<float>(mBonusTimeLimit);
    }
}

// ------------------------------------------------------------------ leaving and reloading

bool Screen_DozevAzed::_updateLeaving(float dt)
{
    if (!mLeaveLevelPending) {
        return false;
    }
    // The first call with a normal frame time just fills the timer and the leaving follows on the
    // next one, so the current frame is completed first.
    if (mLeaveLevelTimer < 0.01f) {
        mLeaveLevelTimer += dt;
        return false;
    }
    mLeaveLevelPending = false;
    mLeaveLevelTimer = 0.0f;
    // After a pack's last level: the next pack's level list when that pack
    // is open (the level list reads "MoveToPack"), else this pack's.
    Ostra::PropertyList properties;
    properties.setValueForKey("MoveToPack", Ostra::Property(GameSettings::currentLevelPackIndex + 1));
    MenuNavigation::replaceStack(SCREEN_LEVEL_SELECT, SCREEN_MAIN_MENU, properties);
    return true;
}

bool Screen_DozevAzed::_updateReload(float dt)
{
    if (!mTransition || (!mReloadPending && !mNextLevelPending)) {
        return false;
    }
    // The level is exchanged one frame after the transition reported full cover, so the world is
    // not deleted in view of the player. Clearing mFinalStepDone also makes update() return early,
    // and the fade waits there until loading is finished.
    if (mTransitionCovered) {
        mTransitionCovered = false;
        _deleteWorld();
        mLevelLoaded = false;
        mFinalStepDone = false;
        if (mReloadPending) {
            mIsPaused = false;
            std::string level;
            if (!GameSettings::currentLevelPackName.empty()) {
                Ostra::DatabaseIterator file(DB::kSaveDatabaseKey,
                                             "SELECT Filename FROM LevelInfo WHERE PackName = ? AND Name = ?",
                                             Ostra::SqlArgs{GameSettings::currentLevelPackName,
                                                            GameSettings::currentLevelName});
                // No row names no file: the load fails and says so.
                level = (file.next() ? file.getStringAtIndex(0) : std::string()) + ".png";
            } else {
                // Without a pack the level comes from the list; an index outside it falls back to
                // the path of the level now being played.
                int const index = GameSettings::currentLevelIndex;
                bool const listed = index >= 0 && index < static_cast<int>(GameSettings::mLevelList.size());
                level = listed ? GameSettings::mLevelList[static_cast<size_t>(index)] : mLevelPath;
            }
            preloadLevel(false);
            loadLevel(level, "");
        } else {
            loadLevel(mNextLevelPath, mNextMetaPath);
        }
        return true;
    }
    // The replay fade never jumps more than 1/30 s a frame.
    float const step = mReloadPending ? (dt <= 0.0f ? 0.0f : std::min(dt, 1.0f / 30.0f)) : dt;
    unsigned const phase = mTransition->update(step);
    // The screen owns the transition and frees it here. The pointer must become null, because
    // update() takes any transition as a reason to stop the play time.
    if (phase == kPhaseDone) {
        delete mTransition;
        mTransition = nullptr;
        mReloadPending = false;
        mNextLevelPending = false;
        mIsLeaving = false;
    } else if (phase == kPhaseCovered) {
        mTransitionCovered = true;
        // For the next level the frame ends here; for a replay the old world still gets the rest
        // of this frame.
        return !mReloadPending;
    }
    return false;
}

// ------------------------------------------------------------------ heads-up display

void Screen_DozevAzed::_updateBobberIcons()
{
    GameState* state = mWorld ? mWorld->mGameState : nullptr;
    if (!state) {
        return;
    }
    auto slot = [](int id) { return std::max(int(W_BOBBER_ICON_FIRST), std::min(int(W_BOBBER_ICON_LAST), id)); };
    auto paint = [this](int id, std::vector<Ostra::SharedPtr<Ostra::Texture>> const& pictures, int type) {
        auto* icon = dynamic_cast<Ostra::Widget_Label*>(_widget(id));
        if (icon && type < static_cast<int>(pictures.size())) {
            icon->setBGTexture(pictures[static_cast<size_t>(type)]);
        }
    };
    int const saved = state->getNumSecondaryGoalSuccesses(-1);
    // Icons are repainted just when the total has changed, so most frames cost no more than a
    // comparison.
    if (mBobbersSaved != saved) {
        int a = 0;
        // Each type has a block of neighbouring icons, and a is where the block starts. With two
        // of type 0 and three of type 1, the first saved of type 1 fills the third icon.
        for (int type = 0; type < 8; ++type) {
            int const n = state->getNumSecondaryGoalsOfType(type);
            int const s = state->getNumSecondaryGoalSuccesses(type);
            for (int i = 0; i < n && i < s; ++i) {
                paint(slot(W_BOBBER_ICON_FIRST + a + i), mBobberFilledTextures, type);
            }
            a += n;
        }
        mBobbersSaved = saved;
    }
    int const lost = state->getNumSecondaryGoalFailures(-1);
    if (mBobbersLost != lost) {
        int const last = slot(W_BOBBER_ICON_FIRST - 1 + state->getNumSecondaryGoalsOfType(-1));
        int a = 0;
        // Skulls are placed from the right end, so types run backwards. In the same example the
        // first lost of type 1 takes the fifth icon and the first lost of type 0 the second. Saved
        // and lost icons thus grow towards each other within a block.
        for (int type = 7; type >= 0; --type) {
            int const n = state->getNumSecondaryGoalsOfType(type);
            int const f = state->getNumSecondaryGoalFailures(type);
            for (int i = 0; i < n && i < f; ++i) {
                paint(last - a - i, mBobberSkullTextures, type);
            }
            a += n;
        }
        mBobbersLost = lost;
    }
}

void Screen_DozevAzed::_updateCollectibleAlert(float dt)
{
    Ostra::Widget* picture = _widget(W_COLLECTIBLE_PICTURE);
    if (!picture) {
        return;
    }
    // Before the flight the picture wobbles in place: what it gains in width it loses in height. A
    // curve value of 1.1 gives 1.15 times the width and 0.85 times the height. The curve is read
    // from 0 to 1 over the last half second.
    if (mCollectibleAlertDelay > 0.0f) {
        mCollectibleAlertDelay = std::max(0.0f, mCollectibleAlertDelay - dt);
        float const c = mBounceFadeCurve.get() ? mBounceFadeCurve->evaluate(2.0f * (0.5f - mCollectibleAlertDelay)) : 1.0f;
        Ostra::Vector2 const size = mCollectibleAlertFromSize;
        picture->setBaseSize(Ostra::Vector2(size.X * (1.0f + 1.5f * (c - 1.0f)), size.Y * (1.0f - 1.5f * (c - 1.0f))));
        return;
    }
    if (!(mCollectibleAlertTime > 0.0f)) {
        return;
    }
    mCollectibleAlertTime -= dt;
    // The time is set to exactly 0 and the code goes on, so the last frame puts the picture
    // precisely on its target position and size.
    if (mCollectibleAlertTime <= 0.0f) {
        mCollectibleAlertTime = 0.0f;
        _show(W_COLLECTIBLE_SLOT, false);
    }
    float const t = mCollectibleAlertTime;
    // The time runs down, so f = 1 is the start of the flight and 0 its end; 0.5 s left is
    // halfway.
    float const f = t <= 0.0f ? 0.0f : 0.5f - 0.5f * std::cos(kPi * std::min(t, 1.0f));
    picture->setLocalPosition(mCollectibleAlertTo + (mCollectibleAlertFrom - mCollectibleAlertTo) * f);
    picture->setBaseSize(mCollectibleAlertToSize + (mCollectibleAlertFromSize - mCollectibleAlertToSize) * f);
    // The slot fades in the first half of the flight's last second: 255 with 1 s left, 127 with
    // 0.75 s, 0 from 0.5 s on.
    int const v = static_cast<int>(255.0f * std::max(0.0f, std::min(1.0f, 2.0f * t - 1.0f)));
    colourLabel(_widget(W_COLLECTIBLE_SLOT), fade(v), true, true);
}

Ostra::SkeletonActor* Screen_DozevAzed::_grumboCameo() const
{
    // The character manager owns the actor: one removed there (a reload of
    // the characters, the earlier game leaving) is never touched through here.
    if (mGrumbo && Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kGrumboCharacter.id) == mGrumbo) {
        return mGrumbo;
    }
    return nullptr;
}

void Screen_DozevAzed::_updateGrumboCameo(float dt)
{
    Ostra::SkeletonActor* grumbo = _grumboCameo();
    // The early return leaves mGrumboWasInView unchanged, so an entrance made during a camera
    // movement gets its reaction once the camera rests.
    if (!grumbo || mCameraController->isAnimating() || !grumbo->getSkeleton()) {
        return;
    }
    if (grumbo->getSkeleton()->getWorldPosition().Y > mCameraMinBounds.Y) {
        mGrumboInView = true;
        // Both reactions belong to the moment of entering; staying in view does not repeat them.
        // The random test accepts 0 to 4 out of 0 to 9, an even chance between the two animations.
        if (!mGrumboWasInView) {
            if (mMudlin) {
                mMudlin->playAnimation("TouchSpooked", Ostra::SkeletonActor::SOUND_NONE, 0.0f, Ostra::APM_ONCE, 0, true);
            }
            grumbo->playAnimation(std::rand() % 10 <= 4 ? "TouchChuckle" : "IdleFrustratedStrong",
                                  Ostra::SkeletonActor::SOUND_ALL, 0.0f, Ostra::APM_ONCE, -1, true);
        }
        // The actor is advanced here just while in view, so its animation stands still outside.
        grumbo->update(dt);
    } else {
        mGrumboInView = false;
    }
    mGrumboWasInView = mGrumboInView;
}

void Screen_DozevAzed::_updateZoomSlider(float dt)
{
    if (!mZoomSlider) {
        return;
    }
    _clipCameraToWorld();
    float const width = Ostra::ScreenCoord::sScreenSize.X;
    // The inactive slider rests 30% of the screen width left of its home. At one screen width per
    // second the way takes 0.3 s, and min and max stop it exactly at the target.
    float const target = mZoomSliderActive ? mZoomSliderHomePos.X : mZoomSliderHomePos.X - 0.3f * width;
    Ostra::Vector2 at = mZoomSlider->getLocalPosition();
    float const reach = width * dt;
    at.X = at.X < target ? std::min(target, at.X + reach) : std::max(target, at.X - reach);
    mZoomSlider->setLocalPosition(at);
}

// ------------------------------------------------------------------ platinum start

void Screen_DozevAzed::_startPlatinumStages()
{
    // Step 0 means not started yet, so a later step keeps the introduction from being triggered
    // again.
    if (!mWorld || mWorld->mPlatinumBobbers.empty() || mPlatinumStep != 0) {
        return;
    }
    StarSeed* first = mWorld->mPlatinumBobbers.front();
    // The first bobber decides for the whole list. A missing one counts as kind 0, which is not
    // staged, so first is not null where its position is read below.
    int const kind = first ? first->mStarType : 0;
    // Kind 2 is staged every time; kinds 1 and 3 just with mHeavyIntro set and their own
    // introduction not yet played.
    bool const staged = kind == 2 || (mHeavyIntro && ((kind == 1 && !mMegaIntroPlayed) ||
                                                      (kind == 3 && !mTeleportIntroPlayed)));
    if (staged) {
        mPlatinumBobberPos = kind == 2 ? mWorld->mBabyBobberFocusPoint : first->getWorldPosition();
        _goNextPlatinumBobberPS();
        return;
    }
    for (StarSeed* bobber : mWorld->mPlatinumBobbers) {
        if (bobber) {
            bobber->triggerPlatinumLightIntro(1.0f);
        }
    }
    // Without a staged introduction all lights start together and the steps in between are
    // skipped.
    mPlatinumStep = 7;
}

}  // namespace Kessel
