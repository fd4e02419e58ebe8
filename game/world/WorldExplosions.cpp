// Explosions: smoke, a blast through the ground that a finger could not dig,
// a push on every fluid particle in reach, and the objects it sets off,
// pops, kills or bursts.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"
#include "game/progress/GameSettings.h"
#include "game/world/GameState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

// Turns a pool of fluid, a given point or an exploded bomb into one blast. explodePool collects a
// pool, removes its particles and derives centre, radius and power from them; goExplosion passes
// its caller's values on. Both end in _goExplosion, which lays smoke, clears the ground, pushes
// live fluid through _applyBombForce, tells the game state and last walks the objects. That walk
// sets flags or calls mKinds, and the source of the blast is left out of it.
int World::explodePool(ParticleDescription const& p, float hScale)
{
    Ostra::FluidParticleSet* set = mFluids ? mFluids->getParticlesForFluid(p.fluid) : nullptr;
    if (!set || p.index < 0 || p.index >= static_cast<int>(set->mParticles.size()) ||
        !set->mParticles[static_cast<size_t>(p.index)].mAlive) {
        // No pool, no centre to explode at.
        return 0;
    }
    // A set, so a particle reached through several neighbours is summed, removed and counted once.
    std::set<unsigned> pool;
    _addParticleAndNeighbors(p, hScale, pool, set, ConsiderPoolAny());
    Ostra::Vector2 sum;
    for (unsigned i : pool) {
        // The position has to be read before removeParticle gives the slot up.
        sum += set->mParticles[i].mPosition;
        mFluids->removeParticle(ParticleDescription{p.fluid, static_cast<int>(i)});
    }
    int const n = static_cast<int>(pool.size());
    Ostra::Vector2 const centre = sum / static_cast<float>(n);
    // Share of the way from the smallest to the largest pool size, clamped to 0..1 on the next
    // line. A pool halfway between the limits gives 0.5, hence the mean radius and the mean power;
    // larger pools than the maximum gain nothing more.
    float f = static_cast<float>(n - TC::MIX_EXPLOSION_PARTICLES_MIN) /
              static_cast<float>(TC::MIX_EXPLOSION_PARTICLES_MAX - TC::MIX_EXPLOSION_PARTICLES_MIN);
    f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
    float const radius =
        TC::MIX_EXPLOSION_RADIUS_MIN + f * (TC::MIX_EXPLOSION_RADIUS_MAX - TC::MIX_EXPLOSION_RADIUS_MIN);
    float const power = TC::MIX_EXPLOSION_POWER_MIN + f * (TC::MIX_EXPLOSION_POWER_MAX - TC::MIX_EXPLOSION_POWER_MIN);
    _goExplosion(centre, radius, power, nullptr, false, false);
    return n;
}

// With no source object, the walk in _goExplosion skips nothing but null entries, and the game
// state is told of a null source.
void World::goExplosion(Ostra::Vector2 const& centre, float radius, float power, bool pipes, bool spouts)
{
    _goExplosion(centre, radius, power, nullptr, pipes, spouts);
}

void World::_goExplosion(Ostra::Vector2 const& c, float radius, float power, InteractiveObject* source, bool pipes,
                         bool spouts)
{
    // 1-2.
    GameSettings::didExplode = true;
    if (mBombCallback.get()) {
        // The callback gets the address of this local, so the pointer is good only until invoke
        // returns.
        bool hard = true;
        mBombCallback->invoke(&hard);
    }

    // 3. Five smoke puffs; their four draws happen with or without a set.
    for (int k = 0; k < 5; ++k) {
        int const a = std::rand();
        int const b = std::rand();
        float const s = _rnd(2.0f, 6.0f);
        float const e = _rnd(0.0f, 2.0f);
        if (!mEffectParticles) {
            continue;
        }
        // Each offset lies in -5..5: a remainder of 7500 gives 7.5 - 5 = 2.5.
        Ostra::Vector2 const at(c.X + static_cast<float>(a % 10001) * 0.001f - 5.0f,
                                c.Y + static_cast<float>(b % 10001) * 0.001f - 5.0f);
        float const angle = static_cast<float>(std::rand() % 360);
        int const image = 33 + std::rand() % 2;
        int index = -1;
        if (_addEffect(mEffectParticles, 0.1f, at, at, angle, Ostra::Vector2(s, s), 0.5f, 0.0f, image, &index)) {
            Ostra::Particle& puff = mEffectParticles->mParticles[static_cast<size_t>(index)];
            puff.mFlag = false;
            // Puffs start 2 to 6 units wide and end at 18 to 20.
            puff.mEndSize = Ostra::Vector2(18.0f + e, 18.0f + e);
            puff.mFadeOutTime = _rnd(0.15f, 0.5f);
        }
    }

    // 4-5.
    std::vector<int> materials = mDiggableMaterials;
    // The extra materials go into a copy, so mDiggableMaterials and with it ordinary digging stay
    // unchanged.
    materials.push_back(TC::MT_ROCK);
    materials.push_back(TC::MT_COAL);
    materials.push_back(TC::MT_ICE);
    // Both capsule ends are the centre, which makes the cleared shape a disc.
    _clearMaterialInCapsule(c, c, radius, materials, false, true);
    _applyBombForce(c, radius, power);

    // 6-7.
    if (mGameState) {
        mGameState->_notifyExplosion(c, source);
    }
    mRockRTTDirty = true;

    // 8. The pass only marks and arms; the object list itself stays as it is.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (!object || object == source) {
            continue;
        }
        // Measured to the object's position, not to its outline.
        float const d = (object->getWorldPosition() - c).length();
        switch (object->mType) {
            case KIND_BOMB:
                // The two blast radii add up: with 5 here and 3 for the other bomb, it is set off
                // at a distance of 7.9 but not at 8.
                if (d < radius + mKinds->bombBlastRadius(object)) {
                    mKinds->setBombToExplode(object, true);
                }
                break;
            case KIND_ICY_HOT:
                if (d < radius && !object->mDead) {
                    object->mDead = true;
                    ObjectKinds* kinds = mKinds;
                    // mColdIcicles holds IcyHot pointers while the walk holds InteractiveObject
                    // ones, so entries are matched through objectOf.
                    mColdIcicles.erase(std::remove_if(mColdIcicles.begin(), mColdIcicles.end(),
                                                      [kinds, object](IcyHot* icicle) {
                                                          return icicle && kinds->objectOf(icicle) == object;
                                                      }),
                                       mColdIcicles.end());
                }
                break;
            case KIND_STAR:
                if (d < radius + static_cast<float>(TC::RUBBER_BOBBER_CUT_RADIUS) * mCellSize && !object->mDead) {
                    mKinds->killStar(object);
                }
                break;
            case KIND_WATER_BALLOON:
                if (d < radius && !object->mDead) {
                    mKinds->popBalloon(object, 6);
                }
                break;
            case KIND_PIPE:
                if (pipes) {
                    // Each end is tested by itself, so a blast can burst one end, both or neither.
                    for (int end = 0; end < 2; ++end) {
                        Ostra::Vector2 at;
                        if (mKinds->pipeEndPosition(object, end, at) && (at - c).length() <= radius) {
                            mKinds->explodePipe(object, end);
                        }
                    }
                }
                break;
            case KIND_SPOUT:
                if (spouts && d <= radius) {
                    object->mDead = true;
                }
                break;
            default: break;
        }
    }
}

// Adds the same push to each live particle in reach, directed away from the centre; it does not
// weaken with distance.
void World::_applyBombForce(Ostra::Vector2 const& c, float radius, float power)
{
    if (!mFluids) {
        return;
    }
    float const reachSquared = radius * radius;
    for (int fluid = TC::FT_STEAM; fluid <= TC::FT_BLACK_OOZE; ++fluid) {
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(fluid);
        if (!set) {
            continue;
        }
        // The last index is itself visited, hence the <=.
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(i)];
            if (!p.mAlive) {
                continue;
            }
            Ostra::Vector2 v = p.mPosition - c;
            float const d = v.lengthSquared();
            if (d < reachSquared) {
                float const length = std::sqrt(d);
                // A particle right at the centre has no direction; skipping the division avoids
                // dividing by zero and leaves it almost no push.
                if (length > 1e-8f) {
                    v = v / length;
                }
                // Adds to the force already there. An offset of (3, 4) with power 2 becomes (0.6,
                // 0.8) and adds (1.2, 1.6).
                p.mForce += v * power;
            }
        }
    }
}

}  // namespace Tarrow
