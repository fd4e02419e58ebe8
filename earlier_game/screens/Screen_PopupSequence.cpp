// The results popup's timed sequence: curtain and panel, stars, score rows,
// buttons, collectible, idle, and leaving through a reload of the play screen.
#include "earlier_game/screens/Screen_Popup.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselPlayScreenLink.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Text/TextManager.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

namespace {

float const kPi = 3.14159265f;
int const kCounterStep = 13;          // points per update
float const kGlowStep = 0.5f;         // degrees per update
float const kPanelSeconds = 0.3f;     // state 1
float const kStarSeconds = 0.15f;     // state 3, per star
float const kRowSeconds = 0.375f;     // state 4, per row
float const kButtonSeconds = 0.25f;   // state 5
float const kCollectibleSeconds = 0.5f;
float const kFadeOutSeconds = 0.25f;  // leaving, phase 1
float const kPopDelay = 0.55f;
unsigned const kExtraScreenToPop = 29;

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

Ostra::SoundManager* sound() { return Ostra::SoundManager::getInstancePtr(); }

}  // namespace

// A curve file that does not read leaves the curve manager's keyless default,
// flat at 0: slides and pops on it would strand the panel, the stars and the
// buttons, so a curve without keys counts as no curve.
float Screen_Popup::_easeInOut(float x) const
{
    if (mEaseInOutCurve.get() && mEaseInOutCurve->getKeyCount() > 0) {
        return mEaseInOutCurve->evaluate(x);
    }
    // The fallback clamps because callers pass progress from before and after the move. For
    // example -0.67 gives 0, 0.5 gives 0.5 and 1.33 gives 1. A loaded curve receives x unclamped,
    // so what it returns outside 0 to 1 depends on the curve itself.
    float const t = clamp01(x);
    return 0.5f - 0.5f * std::cos(kPi * t);
}

float Screen_Popup::_bounceFade(float x) const
{
    if (mBounceFadeCurve.get() && mBounceFadeCurve->getKeyCount() > 0) {
        return mBounceFadeCurve->evaluate(x);
    }
    float const t = clamp01(x);
    // A damped sine with one and a half waves that is 1 at both ends, so a scale driven by it
    // starts and finishes at its normal size. At x = 1/6 it gives 1.25, and at x = 0.5 it dips to
    // 0.85.
    return 1.0f + 0.3f * std::sin(3.0f * kPi * t) * (1.0f - t);
}

// Runs the popup as a state machine: one step method per update is picked by mState, and each step
// moves mState on itself, 1, 3, 4, 5, then 6 if there is a collectible, then 7. The states share
// mTimer, so a step has to zero it when it hands over. Counter, messages and the leaving fade run
// after the switch, alongside the state.
void Screen_Popup::update(float dt, bool)
{
    if (!mUpdateEnabled) {
        return;
    }
    mWidgetManager->update(dt);
    if (mActor) {
        mActor->update(dt);
    }
    // The curtain advances by a constant per update and not by dt, so its speed follows the update
    // rate, unlike the timed states.
    _transitionUpdate(kCurveStep);
    // Runs before the leaving fade below, so it sees mTimer as the previous update left it. That
    // order makes the curtain's exit and the panel's slide start in the same update.
    if (mLevelReloaded) {
        _checkDeparture(dt);
    }
    // A frame of no time moves no particle (the Verlet step divides by dt).
    if (mAmbientParticles && dt > 0.0f) {
        mAmbientParticles->updateParticles(dt);
    }
    // Leaving stops new particles, while those already alive keep moving through the update above.
    if (mAmbientParticles && !mExiting && mState >= 2) {
        _spawnAmbientParticle();
    }
    if (mMagicParticles && dt > 0.0f) {
        mMagicParticles->updateParticles(dt);
    }
    switch (mState) {
    case 1:
        _stepCurtainAndPanel(dt);
        break;
    case 3:
        _stepStars(dt);
        break;
    case 4:
        _stepScoreRows(dt);
        break;
    case 5:
        _stepButtons(dt);
        break;
    case 6:
        _stepCollectible(dt);
        break;
    case 7:
        _stepIdle(dt);
        break;
    default:
        break;
    }
    _stepCounter();
    _stepMessages(dt);
    if (mExiting) {
        _stepLeavingFade(dt);
    }
    // Turns per update, also while leaving: at half a degree a time, a full turn takes 720
    // updates.
    if (mCollectibleId != -1 && mState != 0 && widget(kCollectibleGlow)) {
        mGlowAngle += kGlowStep;
        widget(kCollectibleGlow)->setRotation(mGlowAngle);
    }
}

// Brings in the stage or panel behind the closed curtain. Quorrel mode raises the stage from just
// below the screen, normal mode slides the panel in from the right, and any other mode just lets
// the time pass.
void Screen_Popup::_stepCurtainAndPanel(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    if (mMode == MODE_QUORREL) {
        for (int id : {kStage, kStageSparkles}) {
            setVisible(id, true);
            slide(id, Ostra::Vector2(mStageHomePos.X, 1.05f * screen.Y), mStageHomePos,
                  _easeInOut(mTimer / kPanelSeconds));
        }
    } else if (mMode == MODE_NORMAL) {
        setVisible(kPanel, true);
        // Divides by 0.15, half of the state's length, so the panel is home at the midpoint and
        // rests until the state ends.
        slide(kPanel, Ostra::Vector2(1.75f * screen.X, mPanelHomePos.Y), mPanelHomePos,
              _easeInOut(mTimer / 0.15f));
    }
    // The panel waits until the closing curtain is still.
    if (mCurtainSlides[0].direction == 0) {
        mTimer += dt;
    }
    // While the timer is held at 0 this sets the volume to 0, so the music stays silent until the
    // curtain is still and then rises with the panel.
    if (GameSettings::musicOn && sound()) {
        sound()->setMusicVolume(mTimer / kPanelSeconds);
    }
    if (mTimer >= kPanelSeconds) {
        mState = 3;
        mTimer = 0.0f;
        // Stays set until the reloaded level is ready; _stepLeavingFade clears it again.
        if (PlayScreenLink* play = playScreenLink()) {
            play->setIsDrawPause(true);
        }
        _startActor();
    }
}

void Screen_Popup::_startActor()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    bool startedOtherThanWin = false;
    if (mActor) {
        // The scale follows the screen diagonal, so the actor keeps its proportion on any
        // resolution. A 1024 by 768 screen has a diagonal of 1280, which gives about 3.88.
        float const k = 0.0030335169f * std::sqrt(screen.X * screen.X + screen.Y * screen.Y);
        mActor->init(Ostra::Vector2(0.5f * screen.X, 0.91f * screen.Y), "LevelResults", Ostra::Vector2(k, k), true);
        if (GameSettings::currentStoryline == 1) {
            mActor->playAnimationFromGroup("WinChew", Ostra::SkeletonActor::SOUND_NONE, Ostra::AnimationPlaybackMode(1),
                                           -1, true);
            startedOtherThanWin = true;
        } else if (mMode == MODE_NORMAL) {
            mActor->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_NONE, Ostra::AnimationPlaybackMode(1), -1,
                                           true);
            // Returning here skips the jingle request below, so the "Win" animation plays without
            // it.
            return;
        } else {
            mActor->playAnimation("TouchChuckleCycle", 1.0f, Ostra::AnimationPlaybackMode(1), -1, true);
            startedOtherThanWin = true;
        }
    }
    // With an actor, this point is reached only after "WinChew" or the chuckle cycle, and both ask
    // for the jingle. Without one, only storyline 1 does.
    bool const withSound = mActor ? startedOtherThanWin : GameSettings::currentStoryline == 1;
    if (GameSettings::musicOn && withSound && sound()) {
        requestJingle(243, 0);
    }
}

// Fades in the light, backdrops, actor and empty slots together during the first star's time, and
// pops the earned stars one after another over the slots.
void Screen_Popup::_stepStars(float dt)
{
    mTimer += dt;
    float const f = clamp01(mTimer / kStarSeconds);
    mLightingColour = scaledColour(mLightingTint, f);
    if (mMode == MODE_NORMAL) {
        for (int id : {kBackdrop, kBackdrop2}) {
            setBackground(id, grey(f));
            setVisible(id, true);
        }
    } else if (mMode == MODE_GRUMBO) {
        for (int id = kGrumboPanelFirst; id <= kGrumboPanelFirst + 8; ++id) {
            setBackground(id, grey(f));
            setVisible(id, true);
        }
    }
    mActorColour = grey(f);
    mShadowAlpha = 40.0f * f;
    // Only Quorrel mode with star type 2 uses the row of ten, counted by mQuorrelStars. Everything
    // else uses the row of three, counted by mStars.
    bool const tenStars = mMode == MODE_QUORREL && mStarType == 2;
    if (mTimer <= kStarSeconds) {
        for (int id = kStarSlot0; id < kStarSlot0 + 3; ++id) {
            setBackground(id, grey(f));
            setVisible(id, true);
        }
        if (tenStars) {
            for (int id = kQuorrelSlot0; id < kQuorrelSlot0 + 10; ++id) {
                setBackground(id, grey(f));
                setVisible(id, true);
            }
        }
    }
    // Star i grows during its own slice of 0.15 seconds, starting at i times 0.15. At 0.2 seconds
    // star 0 has progress 1.33 and is full size, star 1 has 0.33 and, on the fallback ease, a
    // quarter of its size, and star 2 is still below 0.
    auto pop = [this](int id, int i) {
        if (Ostra::Widget* star = widget(id)) {
            star->setBaseSize(mStarSize * _easeInOut((mTimer - kStarSeconds * float(i)) / kStarSeconds));
            star->setVisible(true);
        }
    };
    if (tenStars) {
        for (int i = 0; i < mQuorrelStars && i < 10; ++i) {
            pop(kQuorrelStar0 + i, i);
        }
    } else {
        for (int i = 0; i < mStars && i < 3; ++i) {
            pop(kStar0 + i, i);
        }
    }
    setTextColour(kTitle, grey(f));
    setVisible(kTitle, true);
    // The lower bound of 1 keeps the state open for the full fade-in even when no star was earned.
    // A count of 11 or 12 lengthens the wait, though the loop above pops ten at most.
    int const n = tenStars ? std::clamp(mQuorrelStars, 1, 12) : std::clamp(mStars, 1, 3);
    if (mTimer >= kStarSeconds * float(n)) {
        mState = 4;
        mTimer = 0.0f;
        // Zero starts the total counting, since _stepCounter does nothing while the value is
        // negative. It runs later in this same update, so the first step is taken at once.
        mCounterValue = 0;
    }
}

void Screen_Popup::_stepScoreRows(float dt)
{
    mTimer += dt;
    // Bonus levels and Grumbo mode have no third row. The state's length does not depend on this,
    // so the third row's time simply passes.
    int const rows = (mIsBonusLevel || mMode == MODE_GRUMBO) ? 2 : 3;
    for (int i = 0; i < 3; ++i) {
        float const start = kRowSeconds * float(i);
        if (mTimer <= start || i >= rows) {
            // Row i starts at i times 0.375 seconds. Skipping it until then keeps its widgets
            // untouched, and the total comes in with row 0.
            continue;
        }
        Ostra::Color const g = grey(clamp01((mTimer - start) / kRowSeconds));
        for (int id : {kRowCaption0 + i, kRowValue0 + i}) {
            setTextColour(id, g);
            setVisible(id, true);
        }
        if (i == 0) {
            setBackground(kTotalBacking, g);
            for (int id : {kTotalCaption, kTotal}) {
                setTextColour(id, g);
            }
            for (int id : {kTotalBacking, kTotalCaption, kTotal}) {
                setVisible(id, true);
            }
        }
    }
    // Four row times, 1.5 seconds: three for the rows and one of rest. Quorrel mode cuts this to a
    // single row time below.
    float length = 4.0f * kRowSeconds;
    if (mMode == MODE_QUORREL) {
        setVisible(kQuorrelTotalBacking, true);
        setVisible(kQuorrelTotal, true);
        setBackground(kQuorrelTotalBacking, grey(mTimer / kRowSeconds));
        setTextColour(kQuorrelTotal, scaledColour(mQuorrelTotalColour, clamp01(mTimer / kRowSeconds)));
        length = kRowSeconds;
    }
    if (mTimer >= length) {
        mState = 5;
        mTimer = 0.0f;
    }
}

void Screen_Popup::_stepButtons(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mTimer += dt;
    // The factor 4 is one over kButtonSeconds, so the slides arrive just as the state ends.
    // Changing that constant means changing this factor too, here and for the challenge text.
    float const c = _easeInOut(4.0f * mTimer);
    slide(kReplayButton, Ostra::Vector2(-0.5f * screen.X, mButtonHomePos[0].Y), mButtonHomePos[0], c);
    slide(kNextButton, Ostra::Vector2(1.5f * screen.X, mButtonHomePos[1].Y), mButtonHomePos[1], c);
    slide(kMainMenuButton, Ostra::Vector2(mButtonHomePos[2].X, 1.5f * screen.Y), mButtonHomePos[2], c);
    if (mChallengeId >= 0) {
        for (int id : {kChallengeCaption, kChallengeText}) {
            setTextColour(id, grey(4.0f * mTimer));
            setVisible(id, true);
        }
    }
    // The slides above have already put the buttons at their start positions, so showing them here
    // does not flash them at home first.
    if (mTimer > 0.0f) {
        setVisible(kReplayButton, true);
        setVisible(kNextButton, true);
        if (!mIsBonusLevel && !GameSettings::currentLevelIsSecret) {
            setVisible(kMainMenuButton, true);
        }
    }
    if (mTimer >= kButtonSeconds) {
        mTimer = 0.0f;
        // The results are published on entering state 7, either here or at the end of
        // _stepCollectible, so one pass through the states publishes once.
        if (mCollectibleId != -1) {
            mState = 6;
        } else {
            mState = 7;
            _publishLevelResultsToFacebook();
        }
    }
}

// Makes room for the collection button: the menu button moves across to the replay button's column
// while the collection button comes in from the right. The picture and its glow follow in the
// second half.
void Screen_Popup::_stepCollectible(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mTimer += dt;
    float const c = _easeInOut(2.0f * mTimer);
    slide(kMainMenuButton, mButtonHomePos[2], Ostra::Vector2(position(kReplayButton).X, mButtonHomePos[2].Y), c);
    slide(kCollectionButton, Ostra::Vector2(1.5f * screen.X, mButtonHomePos[3].Y), mButtonHomePos[3], c);
    setVisible(kCollectionButton, true);
    // Waits a quarter second, then runs from 0 to 1 over the next quarter: 0.375 seconds gives 0.5
    // and 0.5 seconds gives 1.
    float const x = mTimer < 0.25f ? 0.0f : 4.0f * mTimer - 1.0f;
    Ostra::Color const g = grey(_easeInOut(x));
    for (int id : {kCollectiblePicture, kCollectibleGlow}) {
        if (id == kCollectiblePicture && !mIsNewCollectible) {
            // A known find stays greyed and half transparent.
            setBackground(id, scaledColour(Ostra::Color(0.5f, 0.5f, 0.5f, 0.5f), float(g.A) / 255.0f));
        } else {
            setBackground(id, g);
        }
        setVisible(id, true);
    }
    setVisible(kCollectibleCaption, true);
    if (mTimer >= kCollectibleSeconds) {
        mState = 7;
        mTimer = 0.0f;
        // Makes the menu button's new place its home, because the leaving slide starts from
        // mButtonHomePos. Without this the button would jump back before sliding out. Its exit
        // also changes to the left edge, matching its new column.
        mButtonHomePos[2].X = position(kMainMenuButton).X;
        mMenuButtonExitPos = Ostra::Vector2(-0.5f * screen.X, position(kMainMenuButton).Y);
        if (mCollectibleAlert) {
            askDialogue(0, Ostra::TextManager::getString("COLLECTIBLE_ALERT"),
                        Ostra::TextManager::getString("COLLECTIBLE_ALERT_EXPLANATION"), -1);
        }
        _publishLevelResultsToFacebook();
    }
}

void Screen_Popup::_stepIdle(float dt)
{
    mTimer += dt;
    if (mMode != MODE_QUORREL) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // True on the first update in this state: both ways in set mTimer to 0, and 0 + dt equals dt
    // exactly. A new way into state 7 has to zero the timer as well, or the one-time effects below
    // are skipped.
    bool const first = mTimer == dt;
    if (mStars == 1 && (mStarType == 1 || mStarType == 2)) {
        if (mTimer < 1.25f) {
            if (first) {
                setVisible(kQuorrelBadge, true);
                if (mStarType == 1) {
                    _addQuorrelParticles(position(kStar0), 30);
                } else {
                    for (int id = kQuorrelStar0; id < kQuorrelStar0 + 10; ++id) {
                        if (widget(id)) {
                            _addQuorrelParticles(position(id), 5);
                        }
                    }
                }
            }
            // For half a second the stars and slots fade out while the badge fades in, and after
            // that the badge wobbles until 1.25 seconds, where 0.8 times the timer reaches 1.
            if (mTimer < 0.5f) {
                float const f = clamp01(2.0f * mTimer);
                if (mStarType == 1) {
                    setBackground(kStarSlot0, grey(1.0f - f));
                    setBackground(kStar0, grey(1.0f - f));
                } else {
                    for (int i = 0; i < 10; ++i) {
                        setBackground(kQuorrelSlot0 + i, grey(1.0f - f));
                        setBackground(kQuorrelStar0 + i, grey(1.0f - f));
                    }
                }
                setBackground(kQuorrelBadge, grey(f));
            } else if (Ostra::Widget* badge = widget(kQuorrelBadge)) {
                float const c = _bounceFade(std::min(1.0f, 0.8f * mTimer));
                // Stretches one axis by as much as it squeezes the other. With a bounce value of
                // 0.85, the width is 0.925 and the height 1.075.
                badge->setLocalScale(Ostra::Vector2(1.0f + (c - 1.0f) / 2.0f, 1.0f - (c - 1.0f) / 2.0f));
            }
        } else if (mStarType == 1) {
            setVisible(kStarSlot0, false);
            setVisible(kStar0, false);
        } else {
            for (int i = 0; i < 10; ++i) {
                setVisible(kQuorrelSlot0 + i, false);
                setVisible(kQuorrelStar0 + i, false);
            }
        }
    }
    if (mHasNewStars) {
        Ostra::Widget_Label* total = label(kQuorrelTotal);
        if (first && total) {
            total->setText(std::to_string(mTotalQuorrelStars + 1));
            setVisible(kQuorrelPlusOne, true);
        }
        if (mTimer < 1.25f && total) {
            total->setTextScale(mQuorrelTotalTextScale * _bounceFade(std::min(1.0f, 0.8f * mTimer)));
            total->_setTextTopLeft();
        }
        if (mTimer < 2.0f) {
            // A quarter sine over two seconds, so the label rises fast and settles gently. Its
            // fade uses the second of those seconds.
            float const rise = std::sin(std::min(1.0f, mTimer / 2.0f) * kPi / 2.0f);
            slide(kQuorrelPlusOne, mPlusOneHomePos, mPlusOneHomePos - Ostra::Vector2(0.0f, 0.1f * screen.Y), rise);
            setTextColour(kQuorrelPlusOne, fadedOutColour(mQuorrelTotalColour, clamp01(mTimer - 1.0f)));
        } else {
            setVisible(kQuorrelPlusOne, false);
        }
    }
    if (mStars == 1) {
        mSpotlightTimer += dt;
        float const T = mSpotlightTimer;
        // Eases the sway in from 0 to 1 over five seconds, with 0.5 at 2.5 seconds, so the
        // spotlight starts from its base position without a jerk.
        float const e = 0.5f + 0.5f * std::sin(kPi * std::min(1.0f, 0.2f * T) - kPi / 2.0f);
        // The vertical sine runs at twice the horizontal rate, which traces a flat figure of eight
        // around the base position.
        mSpotlightPos = mSpotlightBasePos + Ostra::Vector2(screen.X / 8.0f * std::sin(e * T),
                                                           screen.Y / 40.0f * std::sin(2.0f * e * T));
    } else {
        // The timer is still 0 only before its first advance, which makes the sound play once as
        // the spotlight starts to close.
        if (mSpotlightTimer == 0.0f && sound()) {
            sound()->playSoundFromGroup(11, 1.0f, 1.0f);
        }
        mSpotlightTimer += dt;
        // Falls from 1 to 0 in one second and stays there, so the spotlight shrinks to nothing
        // with the bounce laid over it.
        float const k = std::cos(std::min(1.0f, mSpotlightTimer) * kPi / 2.0f);
        float const c = _bounceFade(std::min(1.0f, mTimer));
        mSpotlightSize = Ostra::Vector2(mSpotlightBaseSize.X * k * (1.0f + (c - 1.0f) / 2.0f),
                                        mSpotlightBaseSize.Y * k * (1.0f - (c - 1.0f) / 2.0f));
    }
}

void Screen_Popup::_stepCounter()
{
    if (mCounterValue < 0) {
        return;
    }
    // Steps per update and stops exactly on the target: for 1000, the 77th step would give 1001
    // and is cut to 1000.
    mCounterValue = std::min(mCounterValue + kCounterStep, mCounterTarget);
    if (Ostra::Widget_Label* total = label(kTotal)) {
        total->setText(std::to_string(mCounterValue));
    }
}

// Shows the messages one at a time from state 4 on: a quarter-second fade-in, a hold, a fade-out
// from 1.25 seconds, and the next message after 1.525.
void Screen_Popup::_stepMessages(float dt)
{
    if (mState < 4 || mExiting || mMessageIndex >= mMessages.size()) {
        return;
    }
    Ostra::Widget_Label* message = label(kMessage);
    mMessageTimer += dt;
    if (mMessageTimer < 0.275f) {
        if (message) {
            message->setTextColor(scaledColour(mMessageColour, clamp01(4.0f * mMessageTimer)));
            // True on a message's first update, because the timer is set back to 0 between
            // messages. The text is changed here, while the label is still nearly faded out.
            if (mMessageTimer == dt) {
                message->setText(mMessages[mMessageIndex]);
                message->setVisible(true);
            }
        }
        return;
    }
    bool const another = mMessageIndex + 1 < mMessages.size();
    // The last message can stay up: the index is then not advanced, and _stepLeavingFade takes
    // over fading it.
    if (!another && !mLastMessageFades) {
        return;
    }
    if (mMessageTimer > 1.25f && message) {
        message->setTextColor(fadedOutColour(mMessageColour, clamp01(4.0f * (mMessageTimer - 1.25f))));
    }
    if (mMessageTimer > 1.525f) {
        mMessageTimer = 0.0f;
        ++mMessageIndex;
        if (message) {
            message->setTextColor(Ostra::Color(0, 0, 0, 0));
        }
    }
}

// Leaves in two phases split by mLevelReloaded. First the contents fade and the buttons slide out,
// and the level is requested and awaited. Then the light and backdrops go, followed by the panel
// or stage. mTimer restarts from 0 between the phases.
void Screen_Popup::_stepLeavingFade(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    if (!mLevelReloaded) {
        // Tested before dt is added, so the last pass runs at or past 0.25 seconds and the fades
        // reach their end. From 0.24 a step of 0.02 gives 0.26, and 1 - 4 * 0.26 is below zero.
        if (mTimer <= kFadeOutSeconds) {
            mTimer += dt;
            if (mJingle.get() && GameSettings::musicOn && sound()) {
                sound()->setMusicVolume(std::max(0.0f, 1.0f - 4.0f * mTimer));
            }
            Ostra::Color const g = grey(1.0f - 4.0f * mTimer);
            mActorColour = g;
            mShadowAlpha = std::max(0.0f, 40.0f - 160.0f * mTimer);
            // Relies on the ids from the first slot to the last star being consecutive, as the
            // loop over the rows and total below does for its own range. Reordering the ids
            // changes what fades.
            for (int id = kStarSlot0; id <= kStar0 + 2; ++id) {
                setBackground(id, g);
            }
            setBackground(kTotalBacking, g);
            for (int id = kRowCaption0; id <= kTotal; ++id) {
                setTextColour(id, g);
            }
            setTextColour(kTitle, g);
            if (!mMessages.empty() && !mLastMessageFades) {
                setTextColour(kMessage, fadedOutColour(mMessageColour, clamp01(4.0f * mTimer)));
            }
            if (mCollectibleId != -1) {
                Ostra::Color const fast = grey(1.0f - 8.0f * mTimer);
                setBackground(kCollectiblePicture, fast);
                setBackground(kCollectibleGlow, fast);
                setTextColour(kCollectibleCaption, fadedOutColour(mCollectibleTextColour, clamp01(8.0f * mTimer)));
            }
            if (mMode == MODE_GRUMBO) {
                for (int id = kGrumboPanelFirst; id <= kGrumboPanelFirst + 8; ++id) {
                    setBackground(id, g);
                }
            }
            if (mChallengeId >= 0) {
                setTextColour(kChallengeCaption, g);
                setTextColour(kChallengeText, g);
            }
            float const c = _easeInOut(4.0f * mTimer);
            slide(kReplayButton, mButtonHomePos[0], Ostra::Vector2(-0.5f * screen.X, mButtonHomePos[0].Y), c);
            slide(kNextButton, mButtonHomePos[1], Ostra::Vector2(1.5f * screen.X, mButtonHomePos[1].Y), c);
            slide(kMainMenuButton, mButtonHomePos[2], mMenuButtonExitPos, c);
            if (mCollectibleId != -1) {
                slide(kCollectionButton, mButtonHomePos[3], Ostra::Vector2(1.5f * screen.X, mButtonHomePos[3].Y), c);
            }
            if (mMode == MODE_QUORREL) {
                for (int id : {int(kQuorrelTotalBacking), int(kQuorrelBadge)}) {
                    setBackground(id, g);
                }
                for (int i = 0; i < 10; ++i) {
                    setBackground(kQuorrelSlot0 + i, g);
                    setBackground(kQuorrelStar0 + i, g);
                }
                setTextColour(kQuorrelTotal, fadedOutColour(mQuorrelTotalColour, clamp01(4.0f * mTimer)));
                if (mHasNewStars) {
                    // The inner fade is how far the label had already faded in idle when leaving
                    // began. Leaving at 1.5 seconds starts from half faded, where a single fade
                    // would flash it back to full colour.
                    setTextColour(kQuorrelPlusOne,
                                  fadedOutColour(fadedOutColour(mQuorrelTotalColour, clamp01(mTimerAtExit - 1.0f)),
                                                 clamp01(4.0f * mTimer)));
                }
            }
        }
        if (mTimer > kFadeOutSeconds) {
            PlayScreenLink* play = playScreenLink();
            // The level is requested once, after the fade, while the check for finished loading
            // below repeats every update until it succeeds.
            if (!mLevelRequestDone) {
                mLevelRequestDone = true;
                if (play) {
                    if (mReplay) {
                        play->replayLevel(false);
                    } else {
                        play->nextLevel(false, false);
                    }
                }
            }
            if (play && play->finishedLoading()) {
                if (mJingle.get()) {
                    mJingle->stop();
                }
                mLevelReloaded = true;
                mTimer = 0.0f;
                play->setIsDrawPause(false);
            }
        }
        return;
    }
    float const old = mTimer;
    mTimer += dt;
    // Uses the time before this step, so the panel starts to move one update after the timer
    // passes 0.25, the same update in which _checkDeparture starts the curtain. The fades here
    // take a tenth of a second.
    if (old <= kFadeOutSeconds) {
        mLightingColour = fadedOutColour(mLightingTint, clamp01(10.0f * mTimer));
        if (mMode == MODE_NORMAL) {
            setBackground(kBackdrop, grey(1.0f - 10.0f * mTimer));
            setBackground(kBackdrop2, grey(1.0f - 10.0f * mTimer));
        }
        return;
    }
    float const c = _easeInOut(10.0f * (mTimer - kFadeOutSeconds));
    if (mMode == MODE_NORMAL) {
        // The panel leaves to the left for the next level and to the right for a replay, using the
        // same mGoNext that picks the curtain's exit.
        float const x = mGoNext ? -0.75f * screen.X : 1.75f * screen.X;
        slide(kPanel, mPanelHomePos, Ostra::Vector2(x, mPanelHomePos.Y), c);
    } else if (mMode == MODE_QUORREL) {
        for (int id : {kStage, kStageSparkles}) {
            slide(id, mStageHomePos, Ostra::Vector2(mStageHomePos.X, 1.05f * screen.Y), c);
        }
    }
}

// Finishes the exit after the reload: starts the curtain once, waits until it is still, waits a
// little over half a second more, and then removes the popup.
void Screen_Popup::_checkDeparture(float dt)
{
    if (!mExitTransitionStarted) {
        PlayScreenLink* play = playScreenLink();
        if (play && play->finishedLoading() && mTimer > kFadeOutSeconds) {
            if (mGoNext) {
                _transitionExitLeft(mCurtainDuration);
            } else {
                _transitionExit(mCurtainDuration);
            }
            mExitTransitionStarted = true;
        }
        return;
    }
    if (mCurtainSlides[0].direction != 0) {
        return;
    }
    if (mPopDelayTimer <= kPopDelay) {
        mPopDelayTimer += dt;
        return;
    }
    if (mPopRequested) {
        return;
    }
    // Asked once: a second pop queued before the first is carried out would
    // take the play screen with it.
    mPopRequested = true;
    Ostra::ScreenManager::popScreen(false);
    // Looked up after the first pop, so a second screen is removed only when it is present. Both
    // pops come before the single commit.
    if (Ostra::ScreenManager::getScreenWithName(kExtraScreenToPop)) {
        Ostra::ScreenManager::popScreen(false);
    }
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Kessel
