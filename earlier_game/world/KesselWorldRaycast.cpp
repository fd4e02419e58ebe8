// Services of the earlier game's level for objects and their event handlers:
// a segment cast through the objects and the material grid, the material under
// a point, a blast's kill radius and push, and three particle effects (the
// special bobber's poof and splash, a converter's sparkle). Effects go into
// the world's effect set; a full or absent set refuses them silently.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselWaterBalloon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;

// Works in two passes: the first finds the nearest object hit, the second walks the material grid
// towards that hit and lets a nearer cell replace it. A cell hit is told apart by a null
// out.object and a set out.material. On a miss out.point stays at the far end. minDistance holds
// for cells only; an object counts however near it is.
bool World::raycast(Ostra::Vector2 const& from, Ostra::Vector2 const& to, float minDistance,
                    Ostra::SharedPtr<Ostra::Callback> filter, std::vector<int> const& passThrough, RaycastResults& out)
{
    out.object = nullptr;
    out.material = 0;
    out.point = to;
    // The small excess lets a hit exactly at the far end pass the strict comparison with best: for
    // a segment 5 long, best starts at 5.01, so a hit at 5 is still taken.
    out.distance = (to - from).length() + 0.01f;
    float best = out.distance;
    bool objectHit = false;

    Ostra::AABB ray;
    ray.clear();
    ray.expandToInclude(from);
    ray.expandToInclude(to);
    for (InteractiveObject* object : mObjects) {
        // An object that died in this step still stands until the step's end.
        if (object->mLoadFailed) {
            continue;
        }
        // The filter answers through record.skip. It runs before the box test, so it is also asked
        // about objects far from the segment, and it must not add or remove objects, because this
        // loop walks mObjects itself.
        if (filter.get() != nullptr) {
            InteractiveObject::RaycastFilterParameters record{object, false};
            filter->invoke(&record);
            if (record.skip) {
                continue;
            }
        }
        Ostra::AABB const& b = object->mAABB;
        // Cheap rejection before the exact test. Boxes that merely touch are kept, which matters
        // for a level or upright segment whose own box has no thickness.
        if (b.Max.X < ray.Min.X || b.Min.X > ray.Max.X || b.Max.Y < ray.Min.Y || b.Min.Y > ray.Max.Y) {
            continue;
        }
        float distance = 0.0f;
        Ostra::Vector2 hit;
        if (object->rayIntersect(from, to, distance, hit) && distance < best) {
            best = distance;
            out.object = object;
            out.point = hit;
            out.distance = distance;
            objectHit = true;
        }
    }

    // The object pass stands alone when there is no grid, or when a coordinate is not finite and
    // so has no meaningful cell.
    if (!mGrid || !mMaterialGrid || !std::isfinite(from.X) || !std::isfinite(from.Y) || !std::isfinite(to.X) ||
        !std::isfinite(to.Y)) {
        return objectHit;
    }
    // March the cells from the start towards the nearest hit so far; the end cell is not examined.
    GridCell const start = mGrid->getCellForPos(from);
    // Aiming at out.point rather than the far end spares the cells behind an object already hit.
    GridCell const end = mGrid->getCellForPos(out.point);
    int const dc = end.x - start.x;
    int const dr = end.y - start.y;
    // One step per cell along the longer axis, a fraction along the other. From (2,3) to (6,5), n
    // is 4 and the steps are 1 and 0.5, so the cells read are (2,3), (3,3), (4,4) and (5,4). Start
    // and end in one cell give n = 0, and no cell is read.
    int const n = std::max(std::abs(dc), std::abs(dr));
    float const stepX = n > 0 ? static_cast<float>(dc) / static_cast<float>(n) : 0.0f;
    float const stepY = n > 0 ? static_cast<float>(dr) / static_cast<float>(n) : 0.0f;
    float x = static_cast<float>(start.x);
    float y = static_cast<float>(start.y);
    for (int k = 0; k < n; ++k, x += stepX, y += stepY) {
        GridCell const cell(static_cast<int>(x), static_cast<int>(y));
        // Skipped rather than ending the march, since a segment that starts outside the grid may
        // still enter it.
        if (!_insideGrid(cell)) {
            continue;
        }
        int const material = mMaterialGrid->get(cell.x, cell.y).material;
        if (material == MT_EMPTY || std::find(passThrough.begin(), passThrough.end(), material) != passThrough.end()) {
            continue;
        }
        Ostra::Vector2 const centre = mGrid->getCellPos(cell);
        float const distance = (centre - from).length();
        // Distance is measured to the cell's centre, not to where the segment enters it, so a cell
        // whose centre lies beyond the object hit loses to the object.
        if (distance < best && distance >= minDistance) {
            out.object = nullptr;
            out.material = material;
            out.point = centre;
            out.distance = distance;
            return true;
        }
    }
    return objectHit;
}

int World::getMaterialForPosition(Ostra::Vector2 const& pos)
{
    if (!mGrid || !mMaterialGrid) {
        return MT_EMPTY;
    }
    GridCell const cell = mGrid->getCellForPos(pos);
    return _insideGrid(cell) ? static_cast<int>(mMaterialGrid->get(cell.x, cell.y).material) : 0;
}

// Bombs are tested against bombRadius, the other affected kinds against killRadius. Distance runs
// to an object's world position, not to the edge of its box.
void World::_doKillRadius(Ostra::Vector2 pos, float killRadius, float bombRadius, InteractiveObject* except)
{
    // Copied: a dying object's report may touch the list.
    std::vector<InteractiveObject*> const objects = mObjects;
    for (InteractiveObject* object : objects) {
        if (object == except) {
            continue;
        }
        float const d = (object->getWorldPosition() - pos).length();
        switch (object->mObjectType) {
        case OT_BOBBER:
            if (d < killRadius && !object->mDead) {
                if (auto* bobber = dynamic_cast<StarSeed*>(object)) {
                    bobber->killMe();
                }
            }
            break;
        case OT_BOMB:
            if (d < bombRadius) {
                if (auto* bomb = dynamic_cast<Bomb*>(object)) {
                    bomb->setToExplode(true);
                }
            }
            break;
        case OT_ICY_HOT:
            if (d < killRadius && !object->mDead) {
                // Flagged but not deleted here, so the pointers in the copied list stay valid;
                // _drawObjects skips it from now on.
                object->mDead = true;
                _forgetObject(object);
            }
            break;
        case OT_WATER_BALLOON:
            if (d < killRadius && !object->mDead) {
                if (auto* balloon = dynamic_cast<WaterBalloon*>(object)) {
                    balloon->doPop(WaterBalloon::BALLOON_POP_EXPLOSION);
                }
            }
            break;
        default:
            break;
        }
    }
}

// Pushes particles straight away from pos with the same strength anywhere inside the radius; there
// is no falloff. The push is added to mForce, so several blasts in one step sum up.
void World::_applyBombForce(Ostra::Vector2 const& pos, float radius, float power)
{
    if (!mFluids || !(radius > 0.0f)) {
        return;
    }
    float const r2 = radius * radius;
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
        if (set == nullptr || set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(i)];
            if (!p.mAlive) {
                continue;
            }
            Ostra::Vector2 d = p.mPosition - pos;
            float const d2 = d.X * d.X + d.Y * d.Y;
            // Written as a negation so that a particle with a NaN position is skipped too.
            if (!(d2 < r2)) {
                continue;
            }
            float const length = std::sqrt(d2);
            // Makes d a unit vector: an offset of (3,4) becomes (0.6,0.8), and with power 10 adds
            // (6,8). At the very centre there is no direction to take, so the division is left out
            // and the push is practically nothing.
            if (length > 1e-8f) {
                d = d / length;
            }
            p.mForce += d * power;
        }
    }
}

namespace {

// The special bobber's particles grow from nothing to their size and back.
void growFromNothing(Ostra::Particle& p, float apex)
{
    p.mFlag = false;
    p.mStartSize = Ostra::Vector2(0.0f, 0.0f);
    p.mFadeInTime = 0.0f;
    p.mApexStart = apex;
    p.mApexEnd = apex;
    p.mEaseStart = true;
    p.mEaseEnd = true;
}

}  // namespace

// Eight particles stand on a ring, 45 degrees apart. Each one's previous position lies on the same
// ray, so the step between the two points is the ring direction times the scaled velocity.
void World::makeQuorrelPoof(Ostra::Vector2 const& pos, float scale)
{
    if (!mEffectParticles) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        float const theta = static_cast<float>(i) * 0.785398f;
        Ostra::Vector2 const dir(std::cos(theta), std::sin(theta));
        Ostra::Vector2 const at = pos + dir * (QUORREL_POOF_STARTRADIUS * scale);
        Ostra::Vector2 const previous = at - dir * (QUORREL_POOF_VELOCITY * scale);
        // One draw sets both size and angle, so they rise together: 5000 adds 0.5 to the minimum
        // size, before scaling, and gives 180 degrees.
        int const r = effectRand() % 10001;
        float const size = (QUORREL_POOF_MINSIZE + static_cast<float>(r) * 1e-4f) * scale;
        int const index = _spawnEffect(mEffectParticles, 1.0f, at, previous, static_cast<float>(r) * 0.036f, size,
                                       QUORREL_POOF_LIFETIME, 0.0f, 56, false);
        // A negative index means the effect was refused and there is no slot to adjust.
        if (index >= 0) {
            growFromNothing(mEffectParticles->mParticles[static_cast<size_t>(index)], QUORREL_POOF_APEX);
        }
    }
}

// Takes the front of mStarSeeds whatever its star type. With no bobber the result is the origin,
// which a caller cannot tell from a bobber standing there.
Ostra::Vector2 World::getPlatinumBobberPosition() const
{
    if (mStarSeeds.empty() || !mStarSeeds.front()) {
        return Ostra::Vector2(0.0f, 0.0f);
    }
    return mStarSeeds.front()->getWorldPosition();
}

void World::makeQuorrelBabySplash(Ostra::Vector2 const& pos)
{
    if (!mEffectParticles) {
        return;
    }
    // All particles start at pos and differ in direction, speed and look. Draws from 0 to 10000
    // give sizes of 1 to 4, lifetimes of 0.2 to 2 and spins of about minus to plus two pi.
    for (int i = 0; i < 40; ++i) {
        float const size = 1.0f + static_cast<float>(effectRand() % 10001) * 3e-4f;
        float const theta = static_cast<float>(effectRand() % 10001) * 0.0006283185f;
        float const speed = _randomBetween(0.04f, 0.12f);
        Ostra::Vector2 const previous = pos - Ostra::Vector2(std::cos(theta), std::sin(theta)) * speed;
        float const angle = static_cast<float>(effectRand() % 360);
        float const lifetime = 0.2f + static_cast<float>(effectRand() % 10001) * 1.8e-4f;
        float const spin = static_cast<float>(effectRand() % 10001) * 0.001256637f - 6.2831855f;
        int const texture = 57 + (effectRand() & 1);
        int const index =
            _spawnEffect(mEffectParticles, 1.0f, pos, previous, angle, size, lifetime, spin, texture, false);
        if (index >= 0) {
            Ostra::Particle& p = mEffectParticles->mParticles[static_cast<size_t>(index)];
            // The peak comes a tenth into the particle's own life: a lifetime of 1.1 puts it at
            // 0.11. The helper switches easing on, so the two flags must be cleared after this
            // call.
            growFromNothing(p, 0.1f * lifetime);
            p.mEaseStart = false;
            p.mEaseEnd = false;
        }
    }
}

void World::_spawnConverterParticle(Ostra::Vector2 const& position, int targetFluid)
{
    if (!mEffectParticles) {
        return;
    }
    int texture = -1;
    // Each value is the first of a pair, and the spawn below adds 0 or 1: steam shows 40 or 41. A
    // fluid not listed makes no sparkle.
    switch (targetFluid) {
    case -1: texture = 34; break;
    case FT_STEAM: texture = 40; break;
    case FT_WATER: texture = 34; break;
    case FT_MUD: texture = 42; break;
    case FT_CONTAMINATED_WATER: texture = 36; break;
    case FT_LAVA: texture = 38; break;
    default: return;
    }
    float const x = static_cast<float>(effectRand() % 10001) * 2e-5f - 0.1f;
    float const y = static_cast<float>(effectRand() % 10001) * 2e-5f - 0.1f;
    float const size = _randomBetween(1.0f, 1.75f);
    // The angle follows the random offset, in degrees, plus a quarter turn: an offset of (0.1, 0)
    // gives 90.
    float const angle = std::atan2(y, x) * 57.29578f + 90.0f;
    _spawnEffect(mEffectParticles, 1.0f, position, position + Ostra::Vector2(x, y), angle, size,
                 _randomBetween(1.0f, 1.5f), 0.0f, texture + effectRand() % 2, false);
}

}  // namespace Kessel
