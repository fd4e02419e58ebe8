// The World's fixed step: fluids, collisions, objects and their removal, the
// level's cosmetic effects, the looping sounds and finally the goal rules.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"
#include "game/world/GameState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = kPi / 180.0f;

// Removes every entry of `list` whose object (through `objectOf`) is `object`.
template <class T, class F>
void eraseObject(std::vector<T*>& list, InteractiveObject* object, F objectOf)
{
    // Null entries stay in the list, because objectOf is asked only about real ones. The order of
    // the remaining entries is kept.
    list.erase(std::remove_if(list.begin(), list.end(), [&](T* entry) { return entry && objectOf(entry) == object; }),
               list.end());
}

}  // namespace

void World::update(float dt)
{
    // A step of no time moves nothing (and the sets cannot divide by it).
    if (!(dt > 0.0f)) {
        // The negated test also catches a NaN step.
        return;
    }

    // 1-4.
    if (mFluids) {
        // The fluid reactions are called back from in here, so boiling, freezing and explosions
        // are done before any object updates in this step.
        mFluids->update(dt);
    }
    mLevelTime += dt;
    // Constraints and collisions both move particles, so each can disturb what the other has just
    // settled. Alternating them twice brings the two closer to agreement.
    for (int pass = 0; pass < 2; ++pass) {
        if (mFluids) {
            mFluids->applyParticleConstraints();
        }
        _resolveParticleCollisions();
    }
    _resolveObjectCollisions();

    // 5. Objects that an update appends are updated from the next step on.
    // An object is noted dead right after its own update: one killed by a
    // later object's update runs once more and goes in the next step.
    std::vector<InteractiveObject*> dead;
    size_t const count = mObjects.size();
    // The count is fixed before the loop, which keeps newly appended objects out, and the current
    // size is checked again in case an update shortened the list.
    for (size_t i = 0; i < count && i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (object) {
            object->update(dt);
            if (object->mDead) {
                // Only noted here: removing at once would shift the later objects down and the
                // loop would skip one.
                dead.push_back(object);
            }
        }
    }
    // 6. Last noted first. Looked up again: an update may have moved the list.
    for (size_t k = dead.size(); k-- > 0;) {
        // The noted pointer is merely compared, not followed, so an object that has already left
        // the list is passed over without being touched.
        auto at = std::find(mObjects.begin(), mObjects.end(), dead[k]);
        if (at != mObjects.end()) {
            _removeObjectAt(static_cast<size_t>(at - mObjects.begin()));
        }
    }

    // 7.
    for (Ostra::ParticleSet* set : {mEffectParticles, mGlowParticles}) {
        if (!set) {
            continue;
        }
        set->updateParticles(dt);
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::Particle& p = set->mParticles[static_cast<size_t>(i)];
            if (p.mAlive && p.mFlag) {
                // Added after updateParticles, so the force first acts in the next step. Effects
                // whose creator cleared mFlag are exempt.
                p.mForce += Ostra::Vector2(0.0f, -10.0f);
            }
        }
    }

    // 8-15.
    mSpillClock += dt;
    _updateAlgaeAndCoal(dt);
    _updateIcicles();
    _updateBurstBombsAndSwitches(dt);

    // 16-19.
    _updateLoopSounds(dt);

    // 20.
    if (mGameState) {
        // Runs last, so the goal rules see the level after this step's removals.
        mGameState->update(dt);
    }
}

// Banks frame time and returns how many fixed steps are due, keeping the remainder for the next
// frame. With a rate of 0.01, an accumulator of 0.035 yields 3 steps and leaves 0.005.
int World::takeFixedSteps(float& accumulator, float dt)
{
    // A negative or NaN frame time adds nothing. An infinite one does get in and is reset by the
    // check below.
    if (dt > 0.0f) {
        accumulator += dt * TC::PhysicsUpdateScaleFactor;
    }
    // A broken accumulator would never run dry.
    if (!std::isfinite(accumulator)) {
        accumulator = 0.0f;
    }
    int steps = 0;
    while (accumulator >= TC::PhysicsUpdateRate) {
        // Time beyond kMaxFixedStepsPerFrame steps is dropped: a huge
        // accumulator would not even shrink by one step's subtraction.
        if (steps == kMaxFixedStepsPerFrame) {
            // Reached only when a further step is due after the maximum; a remainder smaller than
            // one step survives.
            accumulator = 0.0f;
            break;
        }
        accumulator -= TC::PhysicsUpdateRate;
        ++steps;
    }
    return steps;
}

// Detaches an object from everything in the World that refers to it and then deletes it. The
// delete has to stay last, since the notices and the list searches still use the object. Pointers
// the caller holds to it are invalid afterwards.
void World::_removeObjectAt(size_t index)
{
    if (index >= mObjects.size()) {
        return;
    }
    InteractiveObject* object = mObjects[index];
    if (!object) {
        // An empty slot has nothing to detach and is just closed up.
        mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }

    // 1. Scene links: off its parent; level objects hung below it let go of it.
    if (Ostra::PCSNode* parent = object->getParent()) {
        parent->removeChild(object);
    }
    // The children are collected first, because removeChild changes the sibling links this walk
    // follows. Only children that are level objects themselves are released, as they live on in
    // mObjects; other children stay attached.
    std::vector<Ostra::PCSNode*> children;
    for (Ostra::PCSNode* child = object->getFirstChild(); child; child = child->getNextSibling()) {
        if (std::find(mObjects.begin(), mObjects.end(), child) != mObjects.end()) {
            children.push_back(child);
        }
    }
    for (Ostra::PCSNode* child : children) {
        object->removeChild(child);
    }

    // 2.
    for (auto& entry : mTouchOwners) {
        if (entry.second.object == object) {
            // The touch entry itself remains with a default owner, so a finger still on the screen
            // no longer leads to the deleted object.
            entry.second = TouchOwner();
        }
    }

    // 3.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        // The size is read anew on each turn in case a notice changes the list. The object being
        // removed gets no notice about itself.
        if (mObjects[i] && mObjects[i] != object) {
            mObjects[i]->notifyObjectDestroyed(object);
        }
    }

    // 4. Every list of the World that could still name it.
    ObjectKinds* kinds = mKinds;
    // The lists hold pointers of their own kinds, so mKinds translates each entry before the
    // comparison.
    eraseObject(mLitBombs, object, [kinds](Bomb* b) { return kinds->objectOf(b); });
    eraseObject(mColdIcicles, object, [kinds](IcyHot* c) { return kinds->objectOf(c); });
    eraseObject(mActiveSwitches, object, [kinds](Switch* s) { return kinds->objectOf(s); });
    eraseObject(mPortals, object, [kinds](Portal* p) { return kinds->objectOf(p); });
    eraseObject(mStarSeeds, object, [kinds](StarSeed* s) { return kinds->objectOf(s); });
    for (auto it = mSwitchPulses.begin(); it != mSwitchPulses.end();) {
        if (it->first && kinds->objectOf(it->first) == object) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // advances by itself only when nothing was erased.
            it = mSwitchPulses.erase(it);
        } else {
            ++it;
        }
    }
    if (mGoalBalloon && kinds->objectOf(mGoalBalloon) == object) {
        mGoalBalloon = nullptr;
    }
    if (mPuffkinVacuum && kinds->objectOf(mPuffkinVacuum) == object) {
        mPuffkinVacuum = nullptr;
    }

    // 5. Found again: a notice may not reorder the list, but it costs nothing to be sure.
    auto at = std::find(mObjects.begin(), mObjects.end(), object);
    if (at != mObjects.end()) {
        mObjects.erase(at);
    }
    delete object;
}

void World::_updateAlgaeAndCoal(float dt)
{
    // 9.
    for (auto& entry : mAlgaeCells) {
        AlgaeDot& dot = entry.second;
        // The timer has two jobs: up to 0.5 it is the dot's age in seconds during the grow-in,
        // afterwards it is the phase of the rocking.
        if (dot.timer < 0.5f) {
            dot.timer += dt;
            if (mBounceCurve.get()) {
                // Doubling stretches the half second over the curve's range from 0 to 1: at 0.25
                // seconds the curve is read at 0.5. The last step can read slightly past 1.
                dot.size = dot.baseSize * mBounceCurve->evaluate(2.0f * dot.timer);
            }
        } else {
            // Added per step and not scaled by dt, so the rocking speed depends on the fixed step
            // rate.
            dot.timer += dot.rockingSpeed;
            if (mRockingCurve.get()) {
                // Swings by 0.75 to either side: a base angle of 10 moves between 9.25 and 10.75.
                dot.angle = static_cast<float>(static_cast<double>(dot.baseAngle) +
                                               0.75 * std::sin(static_cast<double>(dot.timer)));
            }
        }
    }

    // 10.
    int const colours = static_cast<int>(mFireColors.size());
    for (auto& entry : mCoalCells) {
        CoalDot& dot = entry.second;
        // Rolled per coal dot and step, so 200 dots give one ember about every second step.
        if (std::rand() % 400 == 0) {
            float const vx = _rnd(-0.015f, 0.015f);
            float const s = _rnd(0.5f, 0.75f);
            float const life = _rnd(3.0f, 4.0f);
            float const spin = _randomSign(static_cast<float>(90 + std::rand() % 90) * kDegreesToRadians);
            float const angle = static_cast<float>(std::rand() % 360);
            int const image = 71 + std::rand() % 2;
            int index = -1;
            // The previous point lies 0.025 towards negative y, so the ember starts towards
            // positive y with a small sideways drift.
            if (_addEffect(mEffectParticles, 1.0f, dot.position, dot.position + Ostra::Vector2(vx, -0.025f), angle,
                           Ostra::Vector2(s, s), life, spin, image, &index)) {
                mEffectParticles->mParticles[static_cast<size_t>(index)].mFlag = false;
            }
        }

        // The phase runs up and down between 0 and 2.5, about five seconds for a full cycle. At
        // the top it is set back to 2.49, just inside the range.
        if (dot.glowRising) {
            dot.glowPhase += dt;
            if (dot.glowPhase >= 2.5f) {
                dot.glowPhase = 2.49f;
                dot.glowRising = false;
            }
        } else {
            dot.glowPhase -= dt;
            if (dot.glowPhase <= 0.0f) {
                dot.glowPhase = 0.0f;
                dot.glowRising = true;
            }
        }

        // A ramp needs two colours to blend between.
        if (colours >= 2) {
            // The width of one colour interval. With five colours g is 0.625; a phase of 1.5 gives
            // i = 2, and two subtractions leave u = 0.25, so f = 0.4 and the dot shows colour 2
            // blended 40 percent towards colour 3.
            float const g = 2.5f / static_cast<float>(colours - 1);
            int i = static_cast<int>(dot.glowPhase / g);
            // Stops at the second-last colour because i + 1 is read as well.
            i = std::min(std::max(i, 0), colours - 2);
            float u = dot.glowPhase;
            while (u > g) {
                u -= g;
            }
            float f = u > 0.0f ? u / g : 0.0f;
            f = std::min(std::max(f, 0.0f), 1.0f);
            Ostra::Color const& c0 = mFireColors[static_cast<size_t>(i)];
            Ostra::Color const& c1 = mFireColors[static_cast<size_t>(i + 1)];
            auto blend = [f](uint8_t a, uint8_t b) {
                // The difference is taken in int so that blending downwards works: from 200 to 100
                // with f = 0.4 gives 160. As f stays within 0 and 1, the result lies between the
                // two ends and fits the byte.
                return static_cast<uint8_t>(static_cast<int>(a) +
                                            static_cast<int>(f * static_cast<float>(static_cast<int>(b) - a)));
            };
            dot.color = Ostra::Color(blend(c0.R, c1.R), blend(c0.G, c1.G), blend(c0.B, c1.B), blend(c0.A, c1.A));
        }
    }
}

void World::_updateIcicles()
{
    // 11.
    for (size_t k = 0; k < mColdIcicles.size(); ++k) {
        InteractiveObject* icicle = mKinds->objectOf(mColdIcicles[k]);
        if (!icicle) {
            continue;
        }
        Ostra::Vector2 const p = icicle->getWorldPosition();
        // Spawn points are spread in proportion to the sprite, so the effects stay on the icicle
        // at any size: a width of 2 allows x offsets up to 0.9.
        Ostra::Vector2 const z = icicle->getSpriteWorldSizeAt(0);
        if (mEffectParticles && std::rand() % 50 == 0) {
            float const x = p.X + z.X * _rnd(-0.45f, 0.45f);
            float const y = p.Y + z.Y * _rnd(-0.35f, 0.25f);
            float const size = _rnd(0.5f, 0.75f);
            float const life = _rnd(6.0f, 8.0f);
            Ostra::Vector2 const at(x, y);
            int index = -1;
            // Here the previous point is at larger y, so the effect drifts slowly towards negative
            // y, the opposite way to the coal embers.
            if (_addEffect(mEffectParticles, 1.0f, at, at + Ostra::Vector2(0.0f, 0.01f), 0.0f,
                           Ostra::Vector2(size, size), life, 0.0f, 77, &index)) {
                mEffectParticles->mParticles[static_cast<size_t>(index)].mFlag = false;
            }
        }
        if (mGlowParticles) {
            if (std::rand() % 300 == 0) {
                float const x = p.X + z.X * _rnd(-0.35f, 0.35f);
                float const y = p.Y + z.Y * _rnd(-0.35f, 0.15f);
                float const angle = static_cast<float>(std::rand() % 360);
                float const size = _rnd(2.5f, 2.75f);
                float const life = _rnd(1.0f, 1.5f);
                float const spin = _randomSign(static_cast<float>(135 + std::rand() % 45));
                Ostra::Vector2 const at(x, y);
                int index = -1;
                // Position and previous position are the same, so this one only spins in place.
                if (_addEffect(mGlowParticles, 1.0f, at, at, angle, Ostra::Vector2(size, size), life, spin, 78,
                               &index)) {
                    mGlowParticles->mParticles[static_cast<size_t>(index)].mFlag = false;
                }
            }
            if (std::rand() % 13 == 0) {
                float const x = p.X + z.X * _rnd(-0.35f, 0.35f);
                float const y = p.Y + z.Y * _rnd(-0.3f, 0.1f);
                float const size = _rnd(3.0f, 4.5f);
                float const life = _rnd(8.0f, 12.0f);
                Ostra::Vector2 const at(x, y);
                int index = -1;
                if (_addEffect(mGlowParticles, 1.0f, at, at + Ostra::Vector2(0.0f, 0.01f), 0.0f,
                               Ostra::Vector2(size, size), life, 0.0f, 76, &index)) {
                    Ostra::Particle& puff = mGlowParticles->mParticles[static_cast<size_t>(index)];
                    puff.mFlag = false;
                    puff.mFadeOutTime = 3.0f * life;
                }
            }
        }
    }
}

void World::_updateBurstBombsAndSwitches(float dt)
{
    // 12.
    if (mCollectBurstCountdown > 0 && mEffectParticles) {
        // Counts steps, not seconds: a start value of 3 bursts in the third step. Afterwards -1
        // keeps it idle until it is set again.
        --mCollectBurstCountdown;
        if (mCollectBurstCountdown == 0) {
            mCollectBurstCountdown = -1;
            for (int k = 0; k < 10; ++k) {
                // Ten directions, 36 degrees apart. Each previous point lies 0.8 behind the
                // centre, so the ten effects fly apart as a ring.
                float const a = static_cast<float>(k) * 2.0f * kPi / 10.0f;
                Ostra::Vector2 const previous =
                    mCollectBurstPos - Ostra::Vector2(std::cos(a), std::sin(a)) * 0.8f;
                _addEffect(mEffectParticles, 1.0f, mCollectBurstPos, previous, 180.0f, Ostra::Vector2(2.5f, 2.5f),
                           0.6f, 0.0f, 36);
            }
        }
    }

    // 13.
    for (size_t k = 0; k < mLitBombs.size(); ++k) {
        InteractiveObject* bomb = mKinds->objectOf(mLitBombs[k]);
        // The roll comes last, so a missing object or effect set uses up no random number. On
        // average a lit bomb sparks every third step.
        if (!bomb || !mEffectParticles || std::rand() % 3 != 0) {
            continue;
        }
        Ostra::Vector2 const p = bomb->getWorldPosition();
        float const size = _rnd(3.0f, 4.0f);
        Ostra::Vector2 const previous = p + Ostra::Vector2(_rnd(-0.25f, 0.25f), -0.35f);
        float const angle = static_cast<float>(std::rand() % 360);
        float const life = _rnd(0.5f, 0.6f);
        float const spin = _randomSign(static_cast<float>(90 + std::rand() % 90));
        _addEffect(mEffectParticles, 1.0f, p, previous, angle, Ostra::Vector2(size, size), life, spin, 36);
    }

    // 14.
    for (size_t k = 0; k < mActiveSwitches.size(); ++k) {
        InteractiveObject* sw = mKinds->objectOf(mActiveSwitches[k]);
        if (!sw || !mEffectParticles || std::rand() % 3 != 0) {
            continue;
        }
        Ostra::Vector2 const p = sw->getWorldPosition();
        float const size = _rnd(0.75f, 1.25f);
        float const dx = _rnd(-0.1f, 0.1f);
        float const dy = _rnd(-0.1f, 0.1f);
        float const angle = static_cast<float>(std::rand() % 360);
        float const life = _rnd(0.75f, 1.25f);
        float const spin = _randomSign(static_cast<float>(30 + std::rand() % 30));
        _addEffect(mEffectParticles, 1.0f, p, p + Ostra::Vector2(dx, dy), angle, Ostra::Vector2(size, size), life,
                   spin, 36);
    }

    // 15.
    float const w = mGrid ? mGrid->cellWidthAbs : mCellSize;
    auto ring = [this, w](Ostra::Vector2 const& at) {
        int index = -1;
        if (_addEffect(mEffectParticles, 1.0f, at, at, 0.0f, Ostra::Vector2(10.0f * w, 10.0f * w), 1.25f, 0.0f, 50,
                       &index)) {
            Ostra::Particle& p = mEffectParticles->mParticles[static_cast<size_t>(index)];
            p.mFlag = false;
            p.mEndSize = Ostra::Vector2(30.0f * w, 30.0f * w);
        }
    };
    for (auto& entry : mSwitchPulses) {
        SwitchAnimInfo& info = entry.second;
        if (info.pulses >= 3) {
            continue;
        }
        info.time += dt;
        // A pulse that starts with time and count at zero rings in its first step, then after 1/3
        // and 2/3 of a second. At time 0.34 the new count is int(1.02) + 1 = 2, which sets the
        // next limit to 2/3.
        if (info.time > static_cast<float>(info.pulses) / 3.0f) {
            info.pulses = static_cast<int>(3.0f * info.time) + 1;
            if (InteractiveObject* sw = mKinds->objectOf(entry.first)) {
                ring(sw->getWorldPosition());
            }
            for (InteractiveObject* connected : mKinds->switchConnectedObjects(entry.first)) {
                if (connected && connected->mPulse) {
                    ring(connected->getWorldPosition());
                }
            }
        }
    }
    // A separate pass, because erasing inside the range loop above would invalidate its iterator.
    // A switch that has just rung its third time is removed in the same step.
    for (auto it = mSwitchPulses.begin(); it != mSwitchPulses.end();) {
        if (it->second.pulses >= 3) {
            it = mSwitchPulses.erase(it);
        } else {
            ++it;
        }
    }
}

void World::_updateLoopSounds(float dt)
{
    // 16-17. A loop plays while its timer runs.
    auto timedLoop = [dt](float& timer, Ostra::SoundEffectInstance* sound) {
        // Counts down even without a sound, so a missing instance does not leave the timer
        // standing. Other code keeps the loop alive by refilling the timer.
        if (timer > 0.0f) {
            timer -= dt;
        }
        if (!sound) {
            return;
        }
        bool const playing = sound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING;
        if (timer > 0.0f && !playing) {
            _ensurePlaying(sound);
        } else if (timer <= 0.0f && playing) {
            sound->pause();
        }
    };
    for (size_t i = 0; i < mSpoutLoopTimers.size(); ++i) {
        // The sound list may be shorter than the timer list; the missing ones are passed as null.
        timedLoop(mSpoutLoopTimers[i], i < mSpoutLoopSounds.size() ? mSpoutLoopSounds[i].get() : nullptr);
    }
    timedLoop(mVacuumSpoutTimer, mVacuumSpoutSound.get());

    // 18. Fans.
    float const length = TC::FAN_ACTIVATE_LENGTH;
    bool firstProcessed = false;
    size_t const fans = std::min(mFanLoopFades.size(), mFanLoopCounts.size());
    for (size_t i = 0; i < fans; ++i) {
        Ostra::SoundEffectInstance* sound = i < mFanLoopSounds.size() ? mFanLoopSounds[i].get() : nullptr;
        float& timer = mFanLoopFades[i];
        // The fade value runs from 0 for full volume to length for silence, with -1 as the mark
        // for off. The exact comparison works because -1 is assigned, not computed. Nothing in
        // this loop leaves that state, so starting a fan means setting the value elsewhere.
        if (timer == -1.0f) {
            if (sound && sound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
                sound->pause();
            }
            continue;
        }
        // No running fan lets the fade climb until it is marked off; a running one brings it back
        // towards 0, so a fan restarted halfway continues from its present volume.
        if (mFanLoopCounts[i] == 0) {
            if (timer < length) {
                timer += dt;
                if (timer >= length) {
                    timer = -1.0f;
                }
            }
        } else if (timer > 0.0f) {
            timer -= dt;
        }
        _ensurePlaying(sound);
        float volume = std::min(std::max(1.0f - mFanLoopFades[0] / length, 0.0f), 1.0f);
        if (i == 1) {
            // The second loop steps back while the first is heard: 0.4 with the first at full
            // volume, 0.7 halfway through its fade, 1.0 when it has faded out or is off.
            volume = firstProcessed ? 0.4f + 0.6f * mFanLoopFades[0] / length : 1.0f;
        }
        if (i == 0) {
            // Set only when loop 0 got past the check for -1, so it must be handled before loop 1.
            firstProcessed = true;
        }
        if (sound) {
            sound->setVolume(volume);
        }
    }

    // 19. Rays: full at the start, half after five seconds of play.
    for (size_t i = 0; i < mLaserLoopCounts.size() && i < mLaserLoopSounds.size(); ++i) {
        Ostra::SoundEffectInstance* sound = mLaserLoopSounds[i].get();
        if (mLaserLoopCounts[i] <= 0 || !sound) {
            continue;
        }
        // At 2.5 seconds of level time the volume is 0.75; from 5 seconds on it stays at 0.5.
        float const volume = 1.0f - 0.5f * std::min(0.2f * mLevelTime, 1.0f);
        _ensurePlaying(sound);
        sound->setVolume(volume);
    }
}

}  // namespace Tarrow
