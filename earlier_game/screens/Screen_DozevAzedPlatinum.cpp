// Screen_DozevAzed: the staged introduction of the special bobbers in
// platinum runs and the Quorrel storyline. The camera zooms onto the
// bobber, the game slows down, the bobber transforms with effects and
// sounds, and the camera comes back. Stages 1..6 run in order to 7; a stage
// whose length is used up hands over to the next in the same frame.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/Camera.h"
#include "Ostra/Sound/SoundManager.h"

#include <cmath>

namespace Kessel {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kMegaSoundGroup = 280;
constexpr int kTeleportSoundGroup = 282;
constexpr int kBabySoundGroup = 283;
constexpr int kMegaPoofSoundGroup = 286;

// Bobber states that start each kind's intro, by star type 1..3.
int wakeState(int starType)
{
    switch (starType) {
        case 1: return 13;
        case 2: return 17;
        case 3: return 15;
        default: return -1;
    }
}

}  // namespace

// The speed is kept in three places that have to agree: the screen, the world and the divisor of
// each bobber. Kinds 2 and 3 set them together here as their sequence starts; the mega bobber sets
// the first two at its start and the divisors later, when its bobbers wake.
void Screen_DozevAzed::_slowDown()
{
    mGameSpeed = mHeavyIntroGameSpeed;
    mWorld->mTimeScale = mHeavyIntroGameSpeed;
    for (StarSeed* bobber : mWorld->mStarSeeds) {
        bobber->mTimeDivisor = mGameSpeed;
    }
}

// Each kind ends its sequence with this call, on the way into step 7. It undoes _slowDown as well
// as the piecemeal slowing of the mega bobber.
void Screen_DozevAzed::_resetSpeed()
{
    mGameSpeed = 1.0f;
    mWorld->mTimeScale = 1.0f;
    for (StarSeed* bobber : mWorld->mStarSeeds) {
        bobber->mTimeDivisor = 1.0f;
    }
}

// State 1 is the waiting state here. Bobbers in another state are left alone, so a second call
// does not restart an intro under way. wakeState gives -1 for star types outside 1..3, and those
// keep the state they have.
void Screen_DozevAzed::_wakeBobbers()
{
    for (StarSeed* bobber : mWorld->mStarSeeds) {
        if (bobber->mState == 1 && wakeState(bobber->mStarType) >= 0) {
            bobber->mState = wakeState(bobber->mStarType);
            bobber->mStateTimer = 0.0f;
        }
    }
}

// The case number is the stage being left, while mPlatinumStep already names the one being
// entered: case 0 sets up stage 1, and case 6, the default, ends in 7. _updatePlatinumBobberPS
// leaves steps 0 and 7 alone, so the sequence has to be started by a call made at step 0. Without
// a world or bobbers nothing changes, not even the step.
void Screen_DozevAzed::_goNextPlatinumBobberPS()
{
    if (!mWorld || mWorld->mStarSeeds.empty() || mPlatinumStep > 6) {
        return;
    }
    int const s = mPlatinumStep;
    // The step moves on before the switch because next() calls this method again and must find the
    // following stage.
    mPlatinumStep = s + 1;
    // Taking off the used length instead of zeroing the time keeps the overshoot: with a length of
    // 0.5 and a time of 0.53, the new stage starts at 0.03. The length is then cleared, so a case
    // that sets none gives a stage without length, which the update loop leaves in the same frame.
    mPlatinumStepTime -= mPlatinumStepLength;
    mPlatinumStepLength = 0.0f;
    using namespace KesselConstants;
    Ostra::Vector2 const first = mWorld->getPlatinumBobberPosition();
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // A stage that hands over at once takes the length of the stage it enters.
    auto next = [this]() { _goNextPlatinumBobberPS(); };

    if (mPlatinumKind == 3) {
        switch (s) {
            case 0:
                // The length has to be set before _focusOnPosition is called, since the times
                // passed to it are fractions of it.
                mPlatinumStepLength = TELEPORTBOBBER_ZOOMIN_TIME;
                _slowDown();
                mPlatinumRunning = true;
                _focusOnPosition(first, TELEPORTBOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength, 0.0f, true, false);
                _wakeBobbers();
                mTeleportIntroPlayed = true;
                break;
            case 1:
            case 2:
                // Stages 2 and 3 are skipped for this kind: case 1 calls on through case 2 to case
                // 3, which plays the sound and sets the length of stage 4.
                next();
                break;
            case 3:
                _grabAndPlayQuorrelBobberSound(kTeleportSoundGroup, 0);
                mPlatinumStepLength = TELEPORTBOBBER_INTRO_TIME;
                break;
            case 4:
                // No length is set, so stage 5 is over at once and the zoom out follows directly.
                break;
            case 5:
                mPlatinumStepLength = TELEPORTBOBBER_ZOOMOUT_TIME;
                _grabAndPlayQuorrelBobberSound(kTeleportSoundGroup, 1);
                _focusOnPosition(first, TELEPORTBOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength,
                                 0.1f * mPlatinumStepLength, false, false);
                break;
            default:
                mPlatinumRunning = false;
                _resetSpeed();
                break;
        }
        return;
    }
    if (mPlatinumKind == 2) {
        switch (s) {
            case 0:
                // The full version needs mHeavyIntro and mBabyIntroPlayed still unset. The short
                // one gets a first stage without length, and cases 1 to 3 call on to case 4, so it
                // reaches stage 5 without zoom, poof or splash.
                if (mBabyIntroPlayed) {
                    mBabyIntroFull = false;
                } else {
                    mBabyIntroFull = mHeavyIntro;
                }
                mPlatinumStepLength = mBabyIntroFull ? BABYBOBBER_ZOOMIN_TIME : 0.0f;
                if (mBabyIntroFull) {
                    _focusOnPosition(mPlatinumBobberPos, BABYBOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength, 0.0f,
                                     true, false);
                }
                mCameraInterruptible = false;
                mBabyIntroPlayed = true;
                _slowDown();
                break;
            case 1:
                if (!mBabyIntroFull) {
                    next();
                } else {
                    mPlatinumStepLength = BABYBOBBER_TRANSFORM_TIME * 0.5f;
                }
                break;
            case 2:
                if (!mBabyIntroFull) {
                    next();
                } else {
                    mPlatinumStepLength = BABYBOBBER_TRANSFORM_TIME * 0.5f;
                    mWorld->makeQuorrelPoof(mPlatinumBobberPos, 0.5f);
                    mWorld->makeQuorrelBabySplash(mPlatinumBobberPos);
                    _grabAndPlayQuorrelBobberSound(kBabySoundGroup, -1);
                }
                break;
            case 3:
                next();
                break;
            case 4: {
                // One period for each bobber and one more: _updatePlatinumBobberPS triggers bobber
                // k after k + 1 periods. With three bobbers the last starts at 3 of 4 periods and
                // has one period left before the stage ends.
                float const n = static_cast<float>(mWorld->mStarSeeds.size() + 1);
                mPlatinumStepLength = n * (mBabyIntroFull ? BABYBOBBER_HEAVYINTRO_TIME : BABYBOBBER_INTRO_TIME);
                if (mBabyIntroFull) {
                    _focusOnPosition(mPlatinumBobberPos, BABYBOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength,
                                     0.1f * mPlatinumStepLength, false, false);
                }
                break;
            }
            case 5:
                mPlatinumStepLength = BABYBOBBER_ZOOMOUT_TIME;
                // Picks up bobbers still in state 1, for instance one that was passed by because a
                // long frame jumped over its whole period.
                _wakeBobbers();
                break;
            default:
                _resetSpeed();
                mCameraInterruptible = true;
                break;
        }
        return;
    }
    // The mega bobber (and any other kind).
    switch (s) {
        case 0:
            mMegaIntroPlayed = true;
            mPlatinumRunning = true;
            mPlatinumStepLength = MEGABOBBER_ZOOMIN_TIME;
            _focusOnPosition(first, MEGABOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength, 0.0f, true, false);
            // The divisors of the bobbers are not touched yet; they follow in case 4, just before
            // the bobbers are woken.
            mGameSpeed = mHeavyIntroGameSpeed;
            mWorld->mTimeScale = mHeavyIntroGameSpeed;
            break;
        case 1:
            mPlatinumStepLength = MEGABOBBER_TRANSFORM_TIME * 0.5f;
            break;
        case 2:
            // The transformation time is split into halves so that the poof falls in its middle.
            // With the entry into stage 3, _drawPlatinumBobber also stops drawing the glow and the
            // empty bobber, so the poof and the change coincide.
            mPlatinumStepLength = MEGABOBBER_TRANSFORM_TIME * 0.5f;
            mWorld->makeQuorrelPoof(mPlatinumBobberPos, 0.5f);
            sound->playSoundFromGroup(kMegaPoofSoundGroup, 1.0f, 1.0f);
            break;
        case 3:
            mPlatinumStepLength = MEGABOBBER_SHAKE_TIME;
            _grabAndPlayQuorrelBobberSound(kMegaSoundGroup, 0);
            mCamera->shake(0.5f, 12.0f, mPlatinumStepLength);
            break;
        case 4:
            mPlatinumStepLength = MEGABOBBER_INTRO_TIME;
            _grabAndPlayQuorrelBobberSound(kMegaSoundGroup, 1);
            // _updatePlatinumBobberPS counts this down independently of the stages and plays the
            // second sound when it runs out, even if the sequence has moved on by then.
            mPlatinumSoundDelay = 1.25f;
            for (StarSeed* bobber : mWorld->mStarSeeds) {
                bobber->mTimeDivisor = mGameSpeed;
            }
            _wakeBobbers();
            break;
        case 5:
            mPlatinumStepLength = MEGABOBBER_ZOOMOUT_TIME;
            _focusOnPosition(first, MEGABOBBER_ZOOM_FACTOR, 0.8f * mPlatinumStepLength, 0.1f * mPlatinumStepLength,
                             false, false);
            break;
        default:
            mPlatinumRunning = false;
            _resetSpeed();
            break;
    }
}

void Screen_DozevAzed::_updatePlatinumBobberPS(float dt)
{
    if (mPlatinumStep != 0 && mPlatinumStep != 7) {
        mPlatinumStepTime += dt;
        // One frame may use up several stages, above all those without length, hence a loop. The
        // step is tested again each time because a hand-over may reach 7, which has no length to
        // wait for.
        while (mPlatinumStepTime >= mPlatinumStepLength && mPlatinumStep != 0 && mPlatinumStep != 7) {
            int const before = mPlatinumStep;
            _goNextPlatinumBobberPS();
            // An early return in _goNextPlatinumBobberPS leaves time, length and step as they
            // were, so without this test the loop would not end.
            if (mPlatinumStep == before) {
                break;  // no bobbers left to introduce
            }
        }
    }
    if (mWorld && !mWorld->mStarSeeds.empty() && mWorld->mStarSeeds.front()->mStarType == 2 && mPlatinumStep == 5) {
        float const period = mBabyIntroFull ? KesselConstants::BABYBOBBER_HEAVYINTRO_TIME
                                            : KesselConstants::BABYBOBBER_INTRO_TIME;
        // The first period is a lead-in: a time of 2.5 periods gives floor 2, minus 1, so bobber
        // 1, and below one period k is -1 and none starts. The upper limit keeps the index valid
        // if there are fewer bobbers than when the stage length was set.
        int k = static_cast<int>(std::floor(mPlatinumStepTime / period)) - 1;
        if (k >= 0) {
            k = std::min(k, static_cast<int>(mWorld->mStarSeeds.size()) - 1);
            StarSeed* bobber = mWorld->mStarSeeds[static_cast<size_t>(k)];
            // The same k comes up in many frames; the state test leaves out a bobber that is no
            // longer waiting. The argument grows by 0.2 from one bobber to the next: 1.0, 1.2,
            // 1.4.
            if (bobber->mState == 1) {
                bobber->triggerPlatinumLightIntro(static_cast<float>(k) * 0.2f + 1.0f);
            }
        }
    }
    if (mPlatinumSoundDelay > 0.0f) {
        mPlatinumSoundDelay -= dt;
        if (mPlatinumSoundDelay <= 0.0f) {
            Ostra::SoundManager::getInstancePtr()->playSoundSpecific(kTeleportSoundGroup, 1, 1.0f);
        }
    }
    // Runs in steps 0 and 7 too, so the bobbing and turning in _drawPlatinumBobber do not depend
    // on the stage times.
    mPlatinumClock += dt;
}

void Screen_DozevAzed::_drawPlatinumBobber(Ostra::SpriteBatch* batch)
{
    bool const shown = mIsPlatinumRun || GameSettings::currentStoryline == KesselConstants::ST_QUORREL;
    if (!shown || !mWorld || mWorld->mStarSeeds.empty() || !mWorld->mGrid) {
        return;
    }
    Ostra::Color const white = Ostra::Color::White;
    float const cx = mWorld->mGrid->cellWidthAbs;
    float const cy = mWorld->mGrid->cellHeightAbs;
    float fx = cx;
    float fy = cy;
    // Stage 2 takes the picture from the cell size to 1.2 and then down to nothing. At p = 0.3,
    // 10.471975 * p is pi, so k has eased from 0 to 1. From there 2.243995 * 0.7 is half of pi, so
    // the size follows a cosine from 1.2 to 0 at p = 1; at p = 0.65 it is about 0.85. The length
    // test avoids a division by zero.
    if (mPlatinumStep == 2 && mPlatinumStepLength > 0.0f) {
        float const p = mPlatinumStepTime / mPlatinumStepLength;
        if (p < 0.3f) {
            float const k = 0.5f - 0.5f * std::cos(10.471975f * p);
            fx = cx + (1.2f - cx) * k;
            fy = cy + (1.2f - cy) * k;
        } else {
            fx = fy = 1.2f - 1.2f * (1.0f - std::cos(2.243995f * (p - 0.3f)));
        }
    }
    // Step 0 counts as well, so the picture is there before the sequence starts. Index 7 is used
    // below, hence the size test.
    bool const burst = mPlatinumStep <= 2 && (mPlatinumKind == 1 || (mPlatinumKind == 2 && mBabyIntroFull));
    if (burst && mBobberEmptyTextures.size() > 7) {
        Ostra::Vector2 const at(mPlatinumBobberPos.X, mPlatinumBobberPos.Y + 0.5f * std::sin(kPi * mPlatinumClock));
        batch->drawQuad(0, mTeleportGlowTexture, at, 0.0f, Ostra::Vector2(8.30769f * fx, -10.38462f * fy), white,
                        Ostra::VCBM_MODULATE);
        batch->drawQuad(0, mTeleportBurstTexture, at, kPi * 0.5f * mPlatinumClock,
                        Ostra::Vector2(9.23076f * fx, -11.53847f * fy), white, Ostra::VCBM_MODULATE);
        batch->drawQuad(0, mBobberEmptyTextures[7], at, 0.0f, Ostra::Vector2(6.34615f * fx, -7.84616f * fy), white,
                        Ostra::VCBM_MODULATE);
    }
    if (mPlatinumKind == 2 && mBabyIntroFull && mPlatinumStep == 5) {
        for (size_t i = 0; i < mWorld->mStarSeeds.size(); ++i) {
            // The stars leave the centre together, and star i needs i + 1 periods. It arrives as k
            // in _updatePlatinumBobberPS reaches i, just when bobber i is triggered; after that p
            // is above 1 and it is no longer drawn.
            float const p = mPlatinumStepTime / (static_cast<float>(i + 1) * KesselConstants::BABYBOBBER_HEAVYINTRO_TIME);
            if (p > 1.0f) {
                continue;
            }
            float const e = 0.5f - 0.5f * std::cos(kPi * p);
            Ostra::Vector2 const d = mWorld->mStarSeeds[i]->getWorldPosition() - mPlatinumBobberPos;
            // The direction to the bobber is turned by an angle that falls from pi to 0, so a star
            // sets out away from its target and curls in, even and odd ones in opposite senses.
            // For i = 1, p = 0.5 and d = (4, 0), theta is pi / 2, turned is (0, 4) and e is 0.5,
            // which puts the star at (0, 2) from the centre.
            float theta = (1.0f - p) * kPi;
            if (i % 2 == 0) {
                theta = -theta;
            }
            Ostra::Vector2 const turned(d.X * std::cos(theta) - d.Y * std::sin(theta),
                                        d.X * std::sin(theta) + d.Y * std::cos(theta));
            float const size = 3.0f * std::sin(kPi * p);
            float angle = 3.0f * kPi * mPlatinumClock;
            if (i % 4 <= 1) {
                angle = -angle;
            }
            batch->drawQuad(0, i % 2 == 1 ? mMagicStarGreenTexture : mMagicStarYellowTexture,
                            mPlatinumBobberPos + turned * e, angle, Ostra::Vector2(size, -size), white,
                            Ostra::VCBM_MODULATE);
        }
    }
}

// A negative index asks for a sound of the group without naming one. Playing is left to
// _gotQuorrelSE, which is handed the loaded instance, so callers must not count on the sound
// running when this returns.
void Screen_DozevAzed::_grabAndPlayQuorrelBobberSound(int group, int index)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    Ostra::SharedPtr<Ostra::Callback> done = Ostra::makeCallback(this, &Screen_DozevAzed::_gotQuorrelSE);
    if (index < 0) {
        sound->newSoundFromGroup(group, done, Ostra::PropertyList());
    } else {
        sound->newSoundSpecific(group, index, done, Ostra::PropertyList());
    }
}

void Screen_DozevAzed::_gotQuorrelSE(void* data)
{
    // The argument is untyped, so the cast relies on the sound manager passing this very type.
    // Without an instance nothing is played and the member keeps the earlier sound; otherwise the
    // new one takes its place.
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (!loaded || !loaded->instance.get()) {
        return;
    }
    mQuorrelBobberSound = loaded->instance;
    mQuorrelBobberSound->play(1.0f);
}

}  // namespace Kessel
