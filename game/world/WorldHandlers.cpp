// The World's answers to its objects' callbacks: effect sprites, sounds, the
// bookkeeping the fixed step reads (loop timers, lit bombs, active switches,
// the collect burst), a database counter, and what matters for winning passed
// on to the goal rules. Records arrive as the senders' headers define them;
// a null record, a sender of another class or a loop index outside the
// delivered loop sounds changes nothing.
#include "game/world/World.h"

#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/IcyHot.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"
#include "game/screens/Screen_Game.h"
#include "game/world/GameState.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

namespace {

// Casts each callback record back to its sender's type and turns it into sprites, sounds and
// changed World state. Some of that state is a timer put back to a fixed value by each suitable
// record, as for spouts; some is a count raised and lowered by on and off records, as for fan and
// laser loops, which is right only while those records balance. Spout, switch, balloon and vacuum
// records also go on to mGameState, and an exploded bomb leads into _goExplosion. The helpers at
// the top supply the random offsets, spins and size classes that the handlers share.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kSaveDatabase = 1000;

// Frost puffs take one of effect pictures 73..75; a world whose effect list
// is shorter (no level part 2 yet) shows the first three frost pictures.
constexpr int kFrostPuffImage = 73;
constexpr int kFrostImage = 53;

void playSound(int group)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f);
}

// Sorts a particle count into three classes: 10 gives 0, 11 and 25 give 1, 26 gives 2.
int sizeClass(size_t n)
{
    return n < 11 ? 0 : (n < 26 ? 1 : 2);
}

// (rnd[-r, r], rnd[-r, r]), x drawn first.
Ostra::Vector2 jitter(float r)
{
    // Drawn into named values because C++ leaves the evaluation order of call arguments open; two
    // draws inside the constructor call could swap x and y.
    float const x = World::_rnd(-r, r);
    float const y = World::_rnd(-r, r);
    return Ostra::Vector2(x, y);
}

// A spin of (base + rand() mod span) degrees, in radians, with random sign.
float randomSpin(int base, int span)
{
    // Base 30 and span 30 give 30 to 59 whole degrees, about 0.52 to 1.03 radians before the sign.
    // A span of 0 is not allowed, as it is the divisor.
    float const magnitude = static_cast<float>(base + std::rand() % span) * kDegreesToRadians;
    return World::_randomSign(magnitude);
}

}  // namespace

// State 1 brings the sound, the sprites and the timers; other states go straight to the game
// state. While loads are pending the game state is not told either.
void World::_spoutStateChangeCallback(void* data)
{
    auto const* r = static_cast<SpoutStateChangeParameters const*>(data);
    // 1. Nothing at all while the level loads.
    if (!r || mPendingLoads > 0) {
        return;
    }
    // 2.
    if (r->state == 1) {
        int const fluid = r->fluidType;
        // Mute silences the sound and leaves the loop timer alone, but the sprites below are still
        // made. The range test comes before the fluid is used as an index.
        if (fluid != -1 && !r->mute && fluid >= 0 && static_cast<size_t>(fluid) < mSpoutLoopTimers.size()) {
            // The group sound plays only when the timer has run out, yet each unmuted record sets
            // it back to 0.3, so records that follow closely do not start the sound again.
            if (!(mSpoutLoopTimers[static_cast<size_t>(fluid)] > 0.0f)) {
                playSound(80 + fluid);
            }
            mSpoutLoopTimers[static_cast<size_t>(fluid)] = 0.3f;
        }
        if (mEffectParticles) {
            Ostra::Vector2 const previous = r->position + jitter(0.1f);
            float const angle = static_cast<float>(std::rand() % 360);
            float const s = _rnd(0.75f, 1.25f);
            float const lifetime = _rnd(0.75f, 1.25f);
            float const spin = randomSpin(30, 30);
            // One of the nine pictures 37..45.
            int const image = 37 + std::rand() % 9;
            _addEffect(mEffectParticles, 1.0f, r->position, previous, angle, Ostra::Vector2(s, s), lifetime, spin,
                       image);
        }
        FluidConverter* converter = r->converter;
        // A converter with an empty type list passes on the first test, so getCurrentFluidType is
        // asked only when there are types.
        if (converter && mEffectParticles &&
            (converter->mFluidTypes.empty() || converter->getCurrentFluidType() == TC::FT_WATER)) {
            Ostra::Vector2 const at = converter->getWorldPosition();
            Ostra::Vector2 const offset = jitter(0.1f);
            // atan2 answers in radians, so the division turns it into degrees before a quarter
            // turn is added: an offset of (0.1, 0) gives 90, one of (0, 0.1) gives 180.
            float const angle = std::atan2(offset.Y, offset.X) / kDegreesToRadians + 90.0f;
            float const s = _rnd(1.0f, 1.75f);
            float const lifetime = _rnd(1.0f, 1.5f);
            int index = -1;
            if (_addEffect(mEffectParticles, 1.0f, at, at + offset, angle, Ostra::Vector2(s, s), lifetime, 0.0f, 36,
                           &index)) {
                mEffectParticles->mParticles[static_cast<size_t>(index)].mFlag = false;
            }
        }
        if (r->hasVacuum && !r->mute && r->fluidType != 0) {
            mVacuumSpoutTimer = 0.25f;
        }
    }
    // 3.
    mGameState->_notifySpoutActivity(r->spout);
}

// Death has its own sprites, sound and database count and leaves ring at 0. The full state gets a
// ring of ten sprites, and each remaining state a ring of three.
void World::_starSeedStateChangeCallback(void* data)
{
    auto const* r = static_cast<StarSeedStateChangeParameters const*>(data);
    if (!r) {
        return;
    }
    int ring = 0;
    if (r->state == StarSeed::STATE_DEAD) {
        // The play screen's hero reacts to it in its next frame.
        Screen_Game::mStarseedDead = true;
        if (mEffectParticles) {
            Ostra::Vector2 const previous = r->position + Ostra::Vector2(0.0f, _rnd(-0.075f, -0.05f));
            float const s = _rnd(3.0f, 4.0f);
            float const lifetime = _rnd(1.15f, 1.25f);
            int index = -1;
            if (_addEffect(mEffectParticles, 1.0f, r->position, previous, 180.0f, Ostra::Vector2(s, s), lifetime, 0.0f,
                           47, &index)) {
                Ostra::Particle& p = mEffectParticles->mParticles[static_cast<size_t>(index)];
                p.mFlag = false;
                p.mFadeOutTime = 0.25f;
                // Grows to two and a half times its first size, so a sprite of 4 ends at 10.
                p.mEndSize = Ostra::Vector2(2.5f * s, 2.5f * s);
            }
            for (int i = 0; i < 5; ++i) {
                float const x = _rnd(-0.15f, 0.15f);
                float const y = _rnd(-0.25f, 0.125f);
                float const t = _rnd(1.0f, 2.0f);
                float const life = _rnd(0.5f, 0.6f);
                _addEffect(mEffectParticles, 1.0f, r->position, r->position + Ostra::Vector2(x, y), 180.0f,
                           Ostra::Vector2(t, t), life, 0.0f, 48);
            }
        }
        playSound(12);
        // Stands outside the sprite block, so the count rises even when there is no effect set.
        Ostra::DatabaseManager::incrementValue(kSaveDatabase, "PlayerData", "EventValue",
                                               "EventName = 'RubberBobbersKilled'");
    } else if (r->state == StarSeed::STATE_FULL) {
        ring = 10;
    } else {
        ring = 3;
    }
    // Skips both the ring and its sound after a death, which has already played its own.
    if (ring > 0) {
        float const radius = r->state == StarSeed::STATE_FULL ? 0.8f : 0.5f;
        if (mEffectParticles) {
            for (int i = 0; i < ring; ++i) {
                // Spreads the sprites evenly over the circle: ten lie 36 degrees apart, three lie
                // 120 apart. All share one position and differ only in the previous point, which
                // for i = 0 is radius units to the left of it.
                float const a = kTwoPi * static_cast<float>(i) / static_cast<float>(ring);
                Ostra::Vector2 const previous = r->position - Ostra::Vector2(std::cos(a), std::sin(a)) * radius;
                _addEffect(mEffectParticles, 1.0f, r->position, previous, 180.0f, Ostra::Vector2(2.5f, 2.5f), 0.6f,
                           0.0f, 36);
            }
        }
        if (r->state == StarSeed::STATE_FULL) {
            playSound(r->allowedFluid == TC::FT_STEAM ? 11 : 10);
        } else {
            playSound(13);
        }
    }
}

// The exploding bomb is handed over as the source, so the object walk in _goExplosion does not set
// it off again. Pipes and spouts are left out of a bomb's blast.
void World::_bombStateChangeCallback(void* data)
{
    auto const* r = static_cast<Bomb::StateCallbackParameters const*>(data);
    if (!r) {
        return;
    }
    if (r->state == Bomb::STATE_EXPLODED) {
        _goExplosion(r->position, r->blastRadius, r->blastPower, r->bomb, false, false);
    } else if (r->state == Bomb::STATE_ARMED) {
        if (auto* bomb = r->bomb ? dynamic_cast<Bomb*>(r->bomb) : nullptr) {
            mLitBombs.push_back(bomb);
        }
    }
}

// Change 0 enters the switch in mActiveSwitches and change 1 takes it out; the one shared sound
// runs while that list has entries. Whatever the change, the record then goes on to the game
// state.
void World::_switchStateChangeCallback(void* data)
{
    auto* r = static_cast<GameState::SwitchChangeParameters*>(data);
    if (!r) {
        return;
    }
    auto* sw = r->switchObject ? dynamic_cast<Switch*>(r->switchObject) : nullptr;
    if (r->change == 0) {
        if (mSwitchSound.get() != nullptr &&
            mSwitchSound->getState() != Ostra::SoundEffectInstance::STATE_PLAYING) {
            _ensurePlaying(mSwitchSound.get());
        }
        if (sw) {
            // Keeps each switch in the list once, so the single erase on release removes it
            // completely.
            if (std::find(mActiveSwitches.begin(), mActiveSwitches.end(), sw) == mActiveSwitches.end()) {
                mActiveSwitches.push_back(sw);
            }
            if (sw->mSwitchType == Switch::SWITCH_FLIP) {
                // Assigning a fresh record also restarts a pulse that this switch may still have.
                mSwitchPulses[sw] = SwitchAnimInfo();
            }
        }
    } else if (r->change == 1) {
        auto at = std::find(mActiveSwitches.begin(), mActiveSwitches.end(), sw);
        if (sw && at != mActiveSwitches.end()) {
            mActiveSwitches.erase(at);
        }
        // The sound belongs to all switches together: with two active, releasing one leaves it
        // playing, and only the second release pauses it.
        if (mActiveSwitches.empty() && mSwitchSound.get() != nullptr &&
            mSwitchSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
            mSwitchSound->pause();
        }
    }
    mGameState->_switchChangeCallback(r);
}

void World::_collectibleCollected(void* data)
{
    auto const* r = static_cast<Collectible::CollectedCallbackParameters const*>(data);
    auto* collectible = r && r->collectible ? dynamic_cast<Collectible*>(r->collectible) : nullptr;
    if (!collectible) {
        return;
    }
    Ostra::Vector2 const at = collectible->getWorldPosition();
    // Only the countdown and the place are noted here. There is one slot, so a further collection
    // overwrites both.
    mCollectBurstCountdown = 2;
    mCollectBurstPos = at;
    if (mCollectibleCallback.get() != nullptr) {
        // Lives on the stack, so the receiver may use the record only during the call.
        CollectibleCollectedParameters parameters{collectible->mCollectibleID, at, collectible->getSpriteWorldSize(),
                                                  collectible->mColor};
        // The copied pointer keeps the callback alive through its own invoke, even if the receiver
        // replaces mCollectibleCallback meanwhile.
        Ostra::SharedPtr<Ostra::Callback> callback = mCollectibleCallback;
        callback->invoke(&parameters);
    }
}

// Acts on state 1 alone and draws into mGlowParticles, where the other handlers use the effect
// set.
void World::_icyHotStateChangeCallback(void* data)
{
    auto const* r = static_cast<IcyHotStateChangeParameters const*>(data);
    if (!r || r->state != 1 || !mGlowParticles) {
        return;
    }
    float const x = r->position.X + _rnd(-0.5f, 0.5f);
    Ostra::Vector2 const position(x, r->position.Y);
    // Shares the shifted x with the position, so the two points differ only in height, by 0.02 to
    // 0.04.
    Ostra::Vector2 const previous(x, r->position.Y + _rnd(0.02f, 0.04f));
    float const angle = static_cast<float>(std::rand() % 360) * kDegreesToRadians;
    float const s = _rnd(3.0f, 4.0f);
    float const lifetime = _rnd(0.65f, 0.75f);
    float const spin = randomSpin(90, 90);
    int image = kFrostPuffImage + std::rand() % 3;
    // Decided for each picture: with 74 textures, 73 is still used while 74 becomes 53 + 1 = 54.
    if (image >= static_cast<int>(mEffectTextures.size())) {
        image = kFrostImage + (image - kFrostPuffImage);
    }
    int index = -1;
    if (_addEffect(mGlowParticles, 1.0f, position, previous, angle, Ostra::Vector2(s, s), lifetime, spin, image,
                   &index)) {
        Ostra::Particle& p = mGlowParticles->mParticles[static_cast<size_t>(index)];
        p.mFlag = false;
        p.mFadeOutTime = 1.5f * lifetime;
    }
}

// Reasons 0 to 2 and 6 to 9 pop the balloon with sound and sprites. Reason 4 only puts a sprite at
// the attached spout about every second time, and other reasons do nothing.
void World::_waterBalloonCallback(void* data)
{
    auto* r = static_cast<GameState::BalloonCallbackParameters*>(data);
    WaterBalloon* balloon = r ? r->balloon : nullptr;
    if (!balloon) {
        return;
    }
    switch (r->reason) {
        case 0:
        case 1:
        case 2:
        case 6:
        case 7:
        case 8:
        case 9: {
            Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr();
            int cls = sizeClass(r->fluids.size());
            sounds->playSoundSpecific(200, cls, 1.0f);
            if (balloon->containsFluidType(TC::FT_STEAM)) {
                // Replaces the first class, so for a balloon with steam the spread below follows
                // the steam alone. With 30 particles of which 12 are steam, the first sound uses
                // class 2, the second class 1, and the spread is 1. The max keeps a negative count
                // from turning into a huge size_t.
                cls = sizeClass(static_cast<size_t>(std::max(0, balloon->numParticlesOfFluidType(TC::FT_STEAM))));
                sounds->playSoundSpecific(201, cls, 1.0f);
            }
            float const spread = cls == 2 ? 2.0f : 1.0f;
            if (mEffectParticles) {
                Ostra::Vector2 const at = balloon->getWorldPosition();
                for (int i = 0; i < 10; ++i) {
                    Ostra::Vector2 const previous = at + jitter(0.2f) * spread;
                    float s = _rnd(2.0f, 3.0f);
                    // About one sprite in five is made at a quarter of its size, so 2.4 becomes
                    // 0.6.
                    if (std::rand() % 5 == 0) {
                        s *= 0.25f;
                    }
                    float const angle = static_cast<float>(std::rand() % 360);
                    float const lifetime = _rnd(0.75f, 1.0f);
                    float const spin = randomSpin(30, 30);
                    int index = -1;
                    if (_addEffect(mEffectParticles, 1.0f, at, previous, angle, Ostra::Vector2(s, s), lifetime, spin,
                                   36, &index)) {
                        mEffectParticles->mParticles[static_cast<size_t>(index)].mEndSize =
                            Ostra::Vector2(0.5f * s, 0.5f * s);
                    }
                }
            }
            // Comes after the sounds and sprites because they still read the balloon's contents
            // and position. The game state is told next, while mGoalBalloon is still set, and the
            // goal pointer is cleared last.
            balloon->pop(mFluids);
            mGameState->_notifyBalloonCallback(r);
            if (balloon == mGoalBalloon) {
                mGoalBalloon = nullptr;
            }
            break;
        }
        case 4:
            // The coin is tossed first, so a random number is used up even when no spout is
            // attached.
            if (std::rand() % 2 == 0 && balloon->mAttachedSpout && mEffectParticles) {
                Ostra::Vector2 const at = balloon->mAttachedSpout->getWorldPosition();
                Ostra::Vector2 const previous = at + jitter(0.1f);
                float const angle = static_cast<float>(std::rand() % 360);
                float const s = _rnd(0.75f, 1.25f);
                float const lifetime = _rnd(0.75f, 1.25f);
                float const spin = randomSpin(30, 30);
                _addEffect(mEffectParticles, 1.0f, at, previous, angle, Ostra::Vector2(s, s), lifetime, spin, 36);
            }
            break;
        default: break;
    }
}

void World::_algaeHiderCallback(void*) {}

// Counts the running fans of each sound kind and keeps a fade value per kind, where -1 marks a
// loop that is not in use.
void World::_fanCallback(void* data)
{
    auto const* r = static_cast<InteractiveObject::VacuumSwitchedParameters const*>(data);
    if (!r || r->soundKind < 0 || static_cast<size_t>(r->soundKind) >= mFanLoopCounts.size() ||
        static_cast<size_t>(r->soundKind) >= mFanLoopFades.size()) {
        return;
    }
    size_t const i = static_cast<size_t>(r->soundKind);
    if (r->on != 0) {
        // A silent slot (its group never answered) fades as a sounding one does.
        if (mFanLoopFades[i] == -1.0f) {
            // The loop starts silent. A further fan of the same kind finds the fade no longer at
            // -1 and leaves the volume alone.
            if (i < mFanLoopSounds.size() && mFanLoopSounds[i].get() != nullptr) {
                mFanLoopSounds[i]->setVolume(0.0f);
            }
            mFanLoopFades[i] = TC::FAN_ACTIVATE_LENGTH;
        }
        ++mFanLoopCounts[i];
    } else {
        // Going from 2 to 1 leaves the loop as it is; going from 1 to 0 sets the fade value to 0.
        int const count = --mFanLoopCounts[i];
        if (count == 0 || count <= -2) {
            mFanLoopFades[i] = 0.0f;
        }
    }
}

// Picks a point on the mouth edge and a matching one on the arc of the vacuum's polygon, then in
// about one call out of ten sends a ribbon between them. Points 0 and 1 of the polygon are the
// mouth ends, and the arc starts at point 2.
void World::_fanParticleCallback(void* data)
{
    auto const* r = static_cast<InteractiveObject::VacuumRunningParameters const*>(data);
    InteractiveObject* o = r ? r->object : nullptr;
    if (!o) {
        return;
    }
    // 1.
    int const first = std::rand();
    int const second = std::rand();
    int const shape = o->mVacuumShape;
    if (shape < 0 || static_cast<size_t>(shape) >= o->mWorldShapes.size()) {
        return;
    }
    std::vector<Ostra::Vector2> const& polygon = o->mWorldShapes[static_cast<size_t>(shape)];
    size_t const k = polygon.size();
    // Two mouth ends and at least one arc point.
    if (k < 3) {
        return;
    }

    // 2. The arc has k - 2 points; the last one has no successor to blend towards.
    float const c = static_cast<float>(first % 10001) * 0.0000999f;
    // c stays within 0..0.999. With k = 6 and c = 0.5 this is floor(1.5 + 2) = 3, and the largest
    // c gives 4, so the following point 5 still exists.
    size_t const j = static_cast<size_t>(std::floor(c * static_cast<float>(k - 3) + 2.0f));
    // Matters when k is 3: j is then 2, the last point, and the blend stays on it.
    size_t const next = std::min(j + 1, k - 1);
    float const t = static_cast<float>(second % 10001) / 10000.0f;
    Ostra::Vector2 const arc = polygon[j] + (polygon[next] - polygon[j]) * t;

    // 3.
    Ostra::Vector2 const a = polygon[0];
    Ostra::Vector2 const b = polygon[1];
    // Uses the same c as the arc, so a ribbon near one side of the mouth also stays near that side
    // of the arc.
    Ostra::Vector2 const mouth = a + (b - a) * c;
    Ostra::Vector2 const ab = b - a;
    float const length = ab.length();
    // A mouth of no length would divide by zero; it keeps its tiny vector instead, and the normal
    // is then next to nothing.
    Ostra::Vector2 const u = length > 1e-8f ? ab * (1.0f / length) : ab;
    // The edge direction turned by a quarter: a mouth from (0, 0) to (2, 0) gives (0, 1), which
    // moves the mouth point one unit off its edge.
    Ostra::Vector2 const n(-u.Y, u.X);

    // 4.
    float const f = (o->mVacuumForce - 10.0f) * 0.011111111f;
    // The factor is one ninetieth, so a force of 10 or less gives 0.05, 55 gives 0.085, and 100 or
    // more gives 0.12.
    float speed = f > 0.0f ? 0.05f + 0.07f * std::min(f, 1.0f) : 0.05f;

    // 5.
    int const kind = r->soundKind;
    // Kind 1 runs from the arc to the mouth, the other kinds from the mouth to the arc.
    Ostra::Vector2 const start = kind == 1 ? arc : mouth + n;
    Ostra::Vector2 const aim = kind == 1 ? mouth + n : arc;
    // Points from the aim back to the start, so start + d * speed further down lies behind the
    // start as seen from the aim.
    Ostra::Vector2 const d = start - aim;

    // 6.
    float const z = _rnd(0.45f, 0.65f);
    // These three results are dropped, but the calls still advance the shared rand sequence;
    // removing one would change the draws that follow.
    std::rand();
    std::rand();
    std::rand();
    if (std::rand() % 10 != 0) {
        return;
    }

    // 7. A ribbon whose lifetime is not above 0 would never die (before the
    // first frame the frame time is 0), so none is made then.
    speed += static_cast<float>(std::rand() % 10001) * 0.0000001f;
    // Scales with the last frame time: 0.016 at speed 0.1 gives 0.296. The speed is at least 0.05
    // here, so the divisor cannot be 0.
    float const lifetime = 1.85f * mLastFrameTime / speed;
    // Written as a negated comparison so that a NaN is turned away too.
    if (!(lifetime > 0.0f) || !std::isfinite(lifetime)) {
        return;
    }

    // 8.
    Ostra::RibbonParticleSet<10>* set = kind == 1 ? mWindRibbons[1] : (kind == 0 ? mWindRibbons[0] : nullptr);
    // Kinds other than 0 and 1 have no ribbon set and end here.
    if (!set) {
        return;
    }
    int index = -1;
    if (!set->addParticle(1.0f, start, start + d * speed, 0.0f, Ostra::Vector2(z, z), Ostra::Vector2::Zero,
                          Ostra::Vector2::Zero, lifetime, 0.0f, 36, index) ||
        index < 0) {
        return;
    }
    Ostra::RibbonParticle<10>& p = set->mParticles[static_cast<size_t>(index)];
    p.mFadeOutTime = lifetime * _rnd(0.5f, 0.6f);
    if (kind == 1) {
        // Shortened only after the fade-out was taken from the full lifetime: 0.296 becomes 0.185,
        // and the fade-out then covers 0.8 to 0.96 of what is left.
        p.mLifetime = 0.625f * lifetime;
    } else {
        // The half of the mouth nearer point 1 gets mode 0, the half nearer point 0 gets mode 2.
        ribbonCurlMode(p) = c >= 0.5f ? 0 : 2;
    }
}

// An active record only raises the count for its type; no sound is started here. An inactive one
// lowers it and then pauses the loops whose count is 0.
void World::_temperatureRayStateChangeCallback(void* data)
{
    auto const* r = static_cast<TemperatureRay::StateChangeParameters const*>(data);
    if (!r || r->temperatureType < 0 || static_cast<size_t>(r->temperatureType) >= mLaserLoopCounts.size()) {
        return;
    }
    size_t const i = static_cast<size_t>(r->temperatureType);
    if (r->active) {
        ++mLaserLoopCounts[i];
        return;
    }
    // Stops at 0, so a surplus off record cannot cancel a later on record.
    if (mLaserLoopCounts[i] >= 1) {
        --mLaserLoopCounts[i];
    }
    // Goes through all types, not just the one reported, and stops at the shorter of the two
    // lists.
    for (size_t k = 0; k < mLaserLoopCounts.size() && k < mLaserLoopSounds.size(); ++k) {
        if (mLaserLoopCounts[k] < 1 && mLaserLoopSounds[k].get() != nullptr) {
            mLaserLoopSounds[k]->pause();
        }
    }
}

// If the sender is null or of another class, the game state still gets the record's object,
// together with a null vacuum.
void World::_puffkinVacuumCallback(void* data)
{
    auto const* r = static_cast<PuffkinVacuum::TriggerCallbackParameters const*>(data);
    if (!r) {
        return;
    }
    auto* vacuum = r->vacuum ? dynamic_cast<PuffkinVacuum*>(r->vacuum) : nullptr;
    mGameState->_notifyBalloonVacuumImpact(vacuum, r->object);
}

}  // namespace Tarrow
