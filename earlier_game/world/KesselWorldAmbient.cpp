// The end of the world's fixed step that moves no fluid and no object: the
// algae dots grow and sway, the ambient spawners (coal embers and glow, frost
// of icy-hots, the collect burst, bomb smoke, switch sparkles and pulses,
// bubbles of poison bobbers) add effect particles, the coal dots glow, and the
// looped sound controllers turn the timers other code sets into playing,
// paused and faded sounds. A short event keeps its loop going for a moment; a
// stream of events keeps it going without restarts.
//
// Spawns are rare (one in 3 to one in 400 per source and step) and draw their
// random numbers only once their chance came up, so that the step's random
// sequence stays short; the poison bobber bubbles draw theirs first.
// A missing particle set or sound instance skips what needs it.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"
#include "earlier_game/world/KesselWorldEffects.h"

#include "earlier_game/objects/KesselAngles.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSwitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;
using Ostra::SoundEffectInstance;
using Ostra::Vector2;
namespace FX = WorldEffects;

namespace {

using Instance = Ostra::SharedPtr<SoundEffectInstance>;

constexpr float kGlowCycle = 2.5f;  // seconds from the first heat colour to the last

void pauseIfPlaying(Instance const& sound)
{
    if (sound.get() && sound->getState() == SoundEffectInstance::STATE_PLAYING) {
        sound->pause();
    }
}

// Plays a stopped sound at volume 1 or resumes a paused one; true when it was already playing.
bool keepPlaying(Instance const& sound)
{
    int const state = sound->getState();
    if (state == SoundEffectInstance::STATE_STOPPED) {
        sound->play(1.0f);
    } else if (state == SoundEffectInstance::STATE_PAUSED) {
        sound->resume();
    } else {
        return true;
    }
    return false;
}

// The common rule of a timed loop: silent once its timer has run out, playing
// while it runs. `pitch`, when given, is set on a sound that was already playing.
// The timer runs down also without a sound, so a missing sound changes nothing else.
void runTimedLoop(float& timer, Instance const& sound, float dt, float const* pitch)
{
    if (timer <= 0.0f) {
        pauseIfPlaying(sound);
        return;
    }
    timer -= dt;
    if (!sound.get()) {
        return;
    }
    if (timer <= 0.0f) {
        pauseIfPlaying(sound);
        return;
    }
    if (keepPlaying(sound) && pitch != nullptr) {
        sound->setPitch(*pitch);
    }
}

// Channel of a heat colour blend: a + trunc((b - a) x f).
unsigned char blendChannel(unsigned char a, unsigned char b, float f)
{
    int const v = static_cast<int>(a) + static_cast<int>((static_cast<float>(b) - static_cast<float>(a)) * f);
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

}  // namespace

// ---- algae dots ---------------------------------------------------------------------------

void World::updateAlgaeDots(float dt)
{
    for (auto& entry : mAlgaeDots) {
        AlgaeDot& dot = entry.second;
        if (dot.growTimer < 0.5f) {
            dot.growTimer += dt;
            if (mAlgaeGrowCurve.get()) {
                float const g = mAlgaeGrowCurve->evaluate(dot.growTimer * 2.0f);
                dot.size = Vector2(dot.baseSize.X * g, dot.baseSize.Y * g);
            }
        } else {
            // Swaying counts the dot's own speed, not time, so dots rock out of step.
            dot.growTimer += dot.swaySpeed;
            if (mRockingCurve.get()) {
                dot.angle = dot.baseAngle + 0.75f * std::sin(dot.growTimer);
            }
        }
    }
}

// ---- ambient spawners ----------------------------------------------------------------------

void World::updateAmbientEffects(float dt)
{
    // Coal: embers with their glow, then the colour, one dot at a time.
    for (auto& entry : mCoalDots) {
        CoalDot& dot = entry.second;
        if (FX::oneIn(400)) {
            Vector2 const motion(FX::range(-0.015f, 0.015f), 0.025f);
            float const size = FX::range(0.5f, 0.75f);
            float const life = FX::range(3.0f, 4.0f);
            float const angle = static_cast<float>(effectRand() % 360);
            float const spin = static_cast<float>(90 + effectRand() % 90) * kRadiansPerDegree * FX::randomSign();
            int const texture = 44 + effectRand() % 2;
            FX::spawn(mEffectParticles, 1.0f, dot.position, dot.position - motion, angle, Vector2(size, size), life,
                      spin, texture, false);
            int const glow = FX::spawn(mRefractionParticles, 1.0f, dot.position, dot.position - motion,
                                       static_cast<float>(effectRand() % 360), Vector2(size * 6.0f, size * 6.0f),
                                       life - 0.25f, 0.0f, 0, true);
            if (glow >= 0) {
                // Grows from six times the ember to fifteen times over its life.
                mRefractionParticles->mParticles[glow].mSize = Vector2(size * 15.0f, size * 15.0f);
                mRefractionParticles->mParticles[glow].mStartSize = Vector2(size * 6.0f, size * 6.0f);
                mRefractionParticles->mParticles[glow].mEndSize = Vector2(size * 15.0f, size * 15.0f);
                mRefractionParticles->mParticles[glow].mApexStart = life - 0.25f;
                mRefractionParticles->mParticles[glow].mApexEnd = life - 0.25f;
            }
        }

        if (dot.glowRising) {
            dot.glowTimer += dt;
            if (dot.glowTimer >= kGlowCycle) {
                dot.glowTimer = kGlowCycle - 0.01f;
                dot.glowRising = false;
            }
        } else {
            dot.glowTimer -= dt;
            if (dot.glowTimer <= 0.0f) {
                dot.glowTimer = 0.0f;
                dot.glowRising = true;
            }
        }
        size_t const n = mHeatColors.size();
        if (n >= 2) {
            float const g = kGlowCycle / static_cast<float>(n - 1);
            size_t k = std::min(static_cast<size_t>(std::max(0.0f, dot.glowTimer / g)), n - 2);
            float remainder = dot.glowTimer;
            while (remainder > g) {
                remainder -= g;
            }
            float const f = remainder > 0.0f ? std::min(1.0f, remainder / g) : 0.0f;
            Ostra::Color const& a = mHeatColors[k];
            Ostra::Color const& b = mHeatColors[k + 1];
            dot.color = Ostra::Color(blendChannel(a.R, b.R, f), blendChannel(a.G, b.G, f), blendChannel(a.B, b.B, f),
                                     blendChannel(a.A, b.A, f));
        } else if (n == 1) {
            dot.color = mHeatColors[0];
        }
    }

    // Icy-hots: snowflakes, a sparkle and a glow, one object at a time.
    for (IcyHot* icy : mIcyHots) {
        Vector2 const at = icy->getWorldPosition();
        Vector2 const sprite = icy->getSpriteWorldSizeAt(0);
        if (mEffectParticles && FX::oneIn(50)) {
            Vector2 const p(at.X + sprite.X * FX::range(-0.45f, 0.45f), at.Y + sprite.Y * FX::range(-0.35f, 0.25f));
            float const size = FX::range(0.5f, 0.75f);
            FX::spawn(mEffectParticles, 1.0f, p, p + Vector2(0.0f, 0.01f), 0.0f, Vector2(size, size),
                      FX::range(6.0f, 8.0f), 0.0f, 50, false);
        }
        if (mTopParticles && FX::oneIn(300)) {
            Vector2 const p(at.X + sprite.X * FX::range(-0.35f, 0.35f), at.Y + sprite.Y * FX::range(-0.35f, 0.15f));
            float const size = FX::range(2.5f, 2.75f);
            float const life = FX::range(1.0f, 1.5f);
            float const angle = static_cast<float>(effectRand() % 360);
            float const spin = static_cast<float>(135 + effectRand() % 45) * kRadiansPerDegree * FX::randomSign();
            FX::spawn(mTopParticles, 1.0f, p, p, angle, Vector2(size, size), life, spin, 51, false);
        }
        if (mTopParticles && FX::oneIn(13)) {
            Vector2 const p(at.X + sprite.X * FX::range(-0.35f, 0.35f), at.Y + sprite.Y * FX::range(-0.3f, 0.1f));
            float const size = FX::range(3.0f, 4.5f);
            float const life = FX::range(8.0f, 12.0f);
            int const glow =
                FX::spawn(mTopParticles, 1.0f, p, p + Vector2(0.0f, 0.01f), 0.0f, Vector2(size, size), life, 0.0f, 49, false);
            if (glow >= 0) {
                mTopParticles->mParticles[glow].mFadeOutTime = 3.0f * life;
            }
        }
    }

    // The collect burst: a ring of ten, a few steps after a collectible was taken.
    if (mCollectBurstDelay > 0 && mEffectParticles) {
        if (--mCollectBurstDelay == 0) {
            mCollectBurstDelay = -1;
            for (int i = 0; i < 10; ++i) {
                float const a = static_cast<float>(i) * 0.628319f;
                Vector2 const previous = mCollectBurstPos - Vector2(std::cos(a), std::sin(a)) * 0.8f;
                FX::spawn(mEffectParticles, 1.0f, mCollectBurstPos, previous, 180.0f, Vector2(2.5f, 2.5f), 0.6f, 0.0f,
                          30, true);
            }
        }
    }

    // Lit bombs smoke.
    if (mEffectParticles) {
        for (Bomb* bomb : mBombs) {
            if (!FX::oneIn(3)) {
                continue;
            }
            Vector2 const at = bomb->getWorldPosition();
            Vector2 const motion(FX::range(-0.25f, 0.25f), 0.35f);
            float const size = FX::range(3.0f, 4.0f);
            float const life = FX::range(0.5f, 0.6f);
            float const angle = static_cast<float>(effectRand() % 360);
            float const spin = static_cast<float>(90 + effectRand() % 90) * kRadiansPerDegree * FX::randomSign();
            FX::spawn(mEffectParticles, 1.0f, at, at - motion, angle, Vector2(size, size), life, spin,
                      25 + effectRand() % 3, true);
        }
    }

    // Active switches sparkle.
    if (mEffectParticles) {
        for (Switch* sw : mSwitches) {
            if (!FX::oneIn(3)) {
                continue;
            }
            Vector2 const at = sw->getWorldPosition();
            Vector2 const motion(FX::range(-0.1f, 0.1f), FX::range(-0.1f, 0.1f));
            float const size = FX::range(0.75f, 1.25f);
            float const life = FX::range(0.75f, 1.25f);
            float const angle = static_cast<float>(effectRand() % 360);
            float const spin = static_cast<float>(30 + effectRand() % 30) * kRadiansPerDegree * FX::randomSign();
            FX::spawn(mEffectParticles, 1.0f, at, at - motion, angle, Vector2(size, size), life, spin, 30, true);
        }
    }

    // Flip-switch pulses: three, a third of a second apart, then the entry goes.
    for (auto& entry : mSwitchAnims) {
        SwitchAnimInfo& anim = entry.second;
        if (anim.pulses >= 3) {
            continue;
        }
        anim.timer += dt;
        if (anim.timer > static_cast<float>(anim.pulses) / 3.0f) {
            anim.pulses = static_cast<int>(anim.timer * 3.0f) + 1;
            float const cell = mGrid ? mGrid->cellWidthAbs : 1.0f;
            std::vector<Vector2> points{entry.first->getWorldPosition()};
            for (InteractiveObject* target : entry.first->mConnectedObjects) {
                Ostra::PropertyList const& p = target->mProperties;
                if (!p.keyExists("NoPulse") || p.intForKey("NoPulse") == 0) {
                    points.push_back(target->getWorldPosition());
                }
            }
            for (Vector2 const& at : points) {
                int const pulse = FX::spawn(mEffectParticles, 1.0f, at, at, 0.0f, Vector2(cell * 3.0f, cell * 3.0f),
                                            1.25f, 0.0f, 33, false);
                if (pulse >= 0) {
                    mEffectParticles->mParticles[pulse].mStartSize = Vector2(cell * 3.0f, cell * 3.0f);
                    mEffectParticles->mParticles[pulse].mEndSize = Vector2(cell * 10.0f, cell * 10.0f);
                }
            }
        }
    }
    for (auto it = mSwitchAnims.begin(); it != mSwitchAnims.end();) {
        it = it->second.pulses >= 3 ? mSwitchAnims.erase(it) : std::next(it);
    }

    // Poison bobbers bubble. The draws come before the chance, also when nothing spawns.
    if (mEffectParticles && mRefractionParticles) {
        for (StarSeed* bobber : mPoisonBobbers) {
            float const mx = 0.03f - static_cast<float>(effectRand() % 10001) * 6e-6f;
            float const my = 0.04f - static_cast<float>(effectRand() % 10001) * 8e-6f;
            float const size = FX::range(0.75f, 1.25f);
            float const life = FX::range(1.5f, 2.5f);
            if (!FX::oneIn(10)) {
                continue;
            }
            Vector2 const at = bobber->getWorldPosition();
            FX::spawn(mEffectParticles, 1.0f, at, at - Vector2(mx, my), 0.0f, Vector2(size, size), life, 0.0f,
                      52 + effectRand() % 2, false);
        }
    }
}

// ---- looped sounds -------------------------------------------------------------------------

void World::updateLoopedSounds(float dt)
{
    for (size_t i = 0; i < mAlgaeSounds.size() && i < mAlgaeSoundVolumes.size(); ++i) {
        float const* pitch = i < mAlgaeSoundTargets.size() ? &mAlgaeSoundTargets[i] : nullptr;
        runTimedLoop(mAlgaeSoundVolumes[i], mAlgaeSounds[i], dt, pitch);
    }
    for (size_t i = 0; i < mMixSounds.size() && i < mMixSoundVolumes.size(); ++i) {
        runTimedLoop(mMixSoundVolumes[i], mMixSounds[i], dt, nullptr);
    }
    for (size_t i = 0; i < mSpoutSounds.size() && i < mSpoutSoundVolumes.size(); ++i) {
        runTimedLoop(mSpoutSoundVolumes[i], mSpoutSounds[i], dt, nullptr);
    }
    runTimedLoop(mHissTimer, mHissSound, dt, nullptr);
    if (mHissTimer > 0.0f && mHissSound.get()) {
        mHissSound->setVolume(1.0f);
    }
    runTimedLoop(mBalloonSoundTimer, mBalloonSound, dt, nullptr);
    runTimedLoop(mSpoutToggleTimer, mSpoutToggleSound, dt, nullptr);

    // Fans: the first entry fades the start-up sound in (on) or out (off) over
    // FAN_ACTIVATE_LENGTH; the second, the running sound, follows it.
    size_t const fans = std::min({mFanSounds.size(), mFanSoundStates.size(), mFanSoundVolumes.size()});
    bool firstActive = false;
    for (size_t i = 0; i < fans; ++i) {
        float& timer = mFanSoundVolumes[i];
        Instance const& sound = mFanSounds[i];
        if (timer == -1.0f) {
            pauseIfPlaying(sound);
            continue;
        }
        if (i == 0) {
            firstActive = true;
        }
        if (mFanSoundStates[i] <= 0) {
            if (timer < FAN_ACTIVATE_LENGTH) {
                timer += dt;
            }
            if (timer >= FAN_ACTIVATE_LENGTH) {
                timer = -1.0f;
            }
        } else if (timer > 0.0f) {
            timer -= dt;
        }
        if (!sound.get()) {
            continue;
        }
        keepPlaying(sound);
        float const first = mFanSoundVolumes[0];
        float volume = std::max(0.0f, std::min(1.0f, 1.0f - first / FAN_ACTIVATE_LENGTH));
        if (i == 1) {
            volume = firstActive ? first / FAN_ACTIVATE_LENGTH * 0.6f + 0.4f : 1.0f;
        }
        sound->setVolume(volume);
    }

    runTimedLoop(mYSwitchSoundTimer, mYSwitchSound, dt, nullptr);

    // Dirt plops: a big plop for a burst of settling particles, a rising loop for a trickle.
    if (mPlopCooldown > 0.0f) {
        mPlopCooldown -= dt;
    }
    mPlopHistory.push(mPlopCount);
    mPlopCount = 0;
    int sum = 0;
    for (int i = 0; i < mPlopHistory.getCount(); ++i) {
        sum += mPlopHistory[i];
    }
    float const average = static_cast<float>(sum) / static_cast<float>(std::max(1, mPlopHistory.getCount()));
    if (average >= 5.0f) {
        pauseIfPlaying(mPlopLoopSound);
        mPlopLoopTime = 0.0f;
        if (mPlopSound.get() && mPlopSound->getState() == SoundEffectInstance::STATE_STOPPED) {
            mPlopSound->play(1.0f);
        }
        mPlopCooldown = 1.0f;
    } else if (average > 0.0f) {
        mPlopLoopTime = std::max(mPlopLoopTime, 0.4f);
    }
    if (mPlopCooldown > 0.0f) {
        mPlopCooldown -= dt;
        mPlopLoopTime = 0.0f;
        pauseIfPlaying(mPlopLoopSound);
        mPlopPitch = 1.0f;
    } else if (mPlopLoopTime <= 0.0f) {
        pauseIfPlaying(mPlopLoopSound);
        mPlopPitch = 1.0f;
    } else {
        mPlopLoopTime -= dt;
        mPlopPitch = std::min(5.0f, mPlopPitch + 0.001f);
        if (mPlopLoopSound.get()) {
            if (mPlopLoopTime > 0.0f) {
                keepPlaying(mPlopLoopSound);
            } else {
                pauseIfPlaying(mPlopLoopSound);
            }
            mPlopLoopSound->setPitch(mPlopPitch);
        }
    }

    // The scrape fades with its timer.
    if (mScrapeSoundTimer <= 0.0f) {
        pauseIfPlaying(mScrapeSound);
    } else {
        mScrapeSoundTimer -= dt;
        if (mScrapeSound.get()) {
            mScrapeSound->setVolume(mScrapeSoundTimer * 4.0f);
        }
    }
}

void World::stopSounds()
{
    auto stop = [](Instance const& sound) {
        if (sound.get()) {
            sound->stop();
        }
    };
    stop(mDigSound);
    stop(mScrapeSound);
    for (size_t i = 0; i < mAlgaeSounds.size(); ++i) {
        if (i < mAlgaeSoundVolumes.size()) {
            mAlgaeSoundVolumes[i] = 0.0f;
        }
        stop(mAlgaeSounds[i]);
    }
    for (size_t i = 0; i < mMixSounds.size(); ++i) {
        if (i < mMixSoundVolumes.size()) {
            mMixSoundVolumes[i] = 0.0f;
        }
        stop(mMixSounds[i]);
    }
    for (size_t i = 0; i < mSpoutSounds.size(); ++i) {
        if (i < mSpoutSoundVolumes.size()) {
            mSpoutSoundVolumes[i] = 0.0f;
        }
        stop(mSpoutSounds[i]);
    }
    for (Instance const& fan : mFanSounds) {
        stop(fan);
    }
    stop(mHissSound);
    stop(mSpoutToggleSound);
    stop(mBalloonSound);
    stop(mYSwitchSound);
    stop(mSwitchSound);
    for (InteractiveObject* object : mObjects) {
        object->stopSounds();
    }
    if (mGameState) {
        stop(mGameState->mDripSound);
        stop(mGameState->mFillSound);
    }
}

}  // namespace Kessel
