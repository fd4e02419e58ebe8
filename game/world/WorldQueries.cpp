// What objects and screens ask the World: the first thing a ray hits, the
// material under a point, and silence.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// A ray walk of at most this many times the grid's columns and rows visits
// every step; a longer one only the steps near the grid.
constexpr long long kFullRayWalkRounds = 4;

// The steps i (0..n-1) of a walk x(i) = start + i x step whose truncated value
// can lie in [0, count): narrows [lo, hi] (one step of slack on each side,
// the truncation toward zero is checked per cell afterwards).
void narrowSteps(double start, double step, int count, long long& lo, long long& hi)
{
    if (step == 0.0) {
        if (start <= -1.0 || start >= static_cast<double>(count)) {
            lo = 1;
            hi = 0;
        }
        return;
    }
    double const a = (-1.0 - start) / step;
    double const b = (static_cast<double>(count) - start) / step;
    double const first = std::floor(std::min(a, b)) - 1.0;
    double const last = std::ceil(std::max(a, b)) + 1.0;
    if (first > static_cast<double>(lo)) {
        lo = first > static_cast<double>(hi) ? hi + 1 : static_cast<long long>(first);
    }
    if (last < static_cast<double>(hi)) {
        hi = last < static_cast<double>(lo) ? lo - 1 : static_cast<long long>(last);
    }
}

}  // namespace

bool World::raycast(Ostra::Vector2 const& start, Ostra::Vector2 const& end, float minCellDistance,
                    Ostra::SharedPtr<Ostra::Callback> filter, std::vector<TC::MaterialType>& passThrough,
                    RaycastResults& results)
{
    // 1-2.
    results.object = nullptr;
    results.material = TC::MT_EMPTY;
    results.point = end;
    float best = (end - start).length() + 0.01f;
    results.distance = best;
    bool hit = false;
    Ostra::AABB box;
    box.expandToInclude(start);
    box.expandToInclude(end);

    // 3. Objects.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (!object) {
            continue;
        }
        if (filter.get()) {
            RaycastFilterParameters candidate{object, false};
            filter->invoke(&candidate);
            if (candidate.skip) {
                continue;
            }
        }
        if (!object->mBounds.intersects(box)) {
            continue;
        }
        float t = 0.0f;
        Ostra::Vector2 point;
        Ostra::Vector2 normal;
        if (object->rayIntersect(start, end, t, point, normal, true) && t < best) {
            results.object = object;
            results.point = point;
            results.normal = normal;
            best = t;
            hit = true;
        }
    }

    // 4. Cells from the start towards the current point, its own cell left out.
    if (mGrid && mMaterialGrid) {
        int const cols = mMaterialGrid->getWidth();
        int const rows = mMaterialGrid->getHeight();
        GridCell const a = mGrid->getCellForPosNoClip(start);
        GridCell const b = mGrid->getCellForPosNoClip(results.point);
        long long const dx = static_cast<long long>(b.x) - a.x;
        long long const dy = static_cast<long long>(b.y) - a.y;
        long long const n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
        if (n > 0) {
            // The walk advances in float from the start cell, as the cells it
            // visits depend on it.
            float const stepX = static_cast<float>(dx) / static_cast<float>(n);
            float const stepY = static_cast<float>(dy) / static_cast<float>(n);
            float x = static_cast<float>(a.x);
            float y = static_cast<float>(a.y);
            long long lo = 0;
            long long hi = n - 1;
            if (n > kFullRayWalkRounds * (static_cast<long long>(cols) + rows)) {
                // Far-away ends (up to the int range of cells): a walk that long
                // would hold up the frame, so only the steps that can land inside
                // the grid are walked, from a start recomputed at the first of them.
                double const sx = static_cast<double>(dx) / static_cast<double>(n);
                double const sy = static_cast<double>(dy) / static_cast<double>(n);
                narrowSteps(static_cast<double>(a.x), sx, cols, lo, hi);
                narrowSteps(static_cast<double>(a.y), sy, rows, lo, hi);
                if (lo > 0) {
                    x = static_cast<float>(a.x + static_cast<double>(lo) * sx);
                    y = static_cast<float>(a.y + static_cast<double>(lo) * sy);
                }
            }
            float const right = static_cast<float>(cols);
            float const bottom = static_cast<float>(rows);
            for (long long i = lo; i <= hi; ++i, x += stepX, y += stepY) {
                // Truncation toward zero: anything above -1 is still column or row 0.
                if (!(x > -1.0f && y > -1.0f && x < right && y < bottom)) {
                    continue;
                }
                int const cx = static_cast<int>(x);
                int const cy = static_cast<int>(y);
                int const material = mMaterialGrid->get(cx, cy).material;
                if (material == TC::MT_EMPTY ||
                    std::find(passThrough.begin(), passThrough.end(), static_cast<TC::MaterialType>(material)) !=
                        passThrough.end()) {
                    continue;
                }
                Ostra::Vector2 const centre = mGrid->getCellPos(GridCell(cx, cy));
                float const e = (centre - start).length();
                if (e < best && e >= minCellDistance) {
                    results.object = nullptr;
                    results.material = static_cast<TC::MaterialType>(material);
                    results.cell = GridCell(cx, cy);
                    results.point = centre;
                    best = e;
                    hit = true;
                    break;
                }
            }
        }
    }

    // 5.
    if (hit) {
        results.distance = best;
    }
    return hit;
}

TC::MaterialType World::getMaterialForPosition(Ostra::Vector2 const& position)
{
    if (!mGrid || !mMaterialGrid) {
        return TC::MT_EMPTY;
    }
    GridCell const cell = mGrid->getCellForPos(position);
    return static_cast<TC::MaterialType>(mMaterialGrid->get(cell.x, cell.y).material);
}

void World::stopSounds()
{
    if (mDigSound.get()) {
        mDigSound->stop();
    }
    for (size_t i = 0; i < mSpoutLoopSounds.size(); ++i) {
        if (i < mSpoutLoopTimers.size()) {
            mSpoutLoopTimers[i] = 0.0f;
        }
        if (mSpoutLoopSounds[i].get()) {
            mSpoutLoopSounds[i]->stop();
        }
    }
    for (auto& sound : mFanLoopSounds) {
        if (sound.get()) {
            sound->stop();
        }
    }
    for (auto& sound : mLaserLoopSounds) {
        if (sound.get()) {
            sound->stop();
        }
    }
    if (mVacuumSpoutSound.get()) {
        mVacuumSpoutSound->stop();
    }
    if (mSwitchSound.get()) {
        mSwitchSound->stop();
    }
    for (size_t i = 0; i < mObjects.size(); ++i) {
        if (mObjects[i]) {
            mObjects[i]->stopSounds();
        }
    }
}

void World::checkOneTimeAchievements() {}

}  // namespace Tarrow
