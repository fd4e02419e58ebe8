// The fixed step of the fluid solver: pairs, densities, forces, orphans,
// collision reports, integration, and the position constraints run after it.
#include "game/world/Fluids.h"

#include "game/world/FluidGridTools.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

constexpr float kMinNormaliseDistance = 1e-8f;
constexpr float kHalfPi = 1.570796f;
constexpr float kPi = 3.1415927f;
constexpr float kSizeEasing = 0.2f;         // share of the way to the target size taken per step
constexpr float kOrphansDisabledAbove = 999.0f;

}  // namespace

float Fluids::fastDistance(float squaredDistance)
{
    return FluidGridTools::fastSqrt(squaredDistance);
}

void Fluids::update(float dt)
{
    // The viscosity and the Verlet step divide by dt.
    if (!(dt > 0.0f)) {
        return;
    }
    if (mH != mGridH && _acceptH(mGridH)) {
        _buildGrid();
        _clearParticlesInsideGrid();
    }
    _updateFluidGrid();
    _calculate_densities();
    _calculate_pressure();
    _calculate_forces(dt);
    _update_orphans(dt);
    _handleParticleCollisions();
    _integrateAndEaseSizes(dt);
    _applyDampings();
}

void Fluids::_updateFluidGrid()
{
    int const columns = mGrid->columns;
    int const cellCountTotal = mCellParticles->getCount();
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (!p.mAlive) {
                continue;
            }
            GridCell const c = mGrid->getCellForPos(p.mPosition);
            int const cell = c.x + c.y * columns;
            int& current = particleCellIndex(p);
            ParticleDescription const handle{f, i};
            if (current < 0 || current >= cellCountTotal) {
                (*mCellParticles)[cell].push_back(handle);
            } else if (current != cell) {
                _eraseFromCell(current, handle);
                (*mCellParticles)[cell].push_back(handle);
            }
            current = cell;
        }
    }
}

void Fluids::_gatherStep()
{
    int const cap = mParticlesPerFluid;
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            mStepDensity[k] = 0.0f;
            mStepNearDensity[k] = 0.0f;
            Ostra::FluidParticle const& p = set->mParticles[i];
            if (!p.mAlive) {
                continue;
            }
            mStepPosition[k] = p.mPosition;
            mStepVelocity[k] = p.mVelocity;
            mStepForce[k] = p.mForce;
            mStepMass[k] = p.mMass;
            // Bubbles compare speeds: one root per particle instead of two per pair.
            mStepSpeed[k] = std::sqrt(p.mVelocity.X * p.mVelocity.X + p.mVelocity.Y * p.mVelocity.Y);
            mStepGeneration[k] = slotGeneration(ParticleDescription{f, i});
        }
    }
}

void Fluids::_fillCellEntries()
{
    int const cap = mParticlesPerFluid;
    int const columns = mGrid->columns;
    int const rows = mGrid->rows;
    mSearch.beginFill();
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y) {
            mSearch.startCell(x, y);
            for (ParticleDescription const& h : (*mCellParticles)[x + y * columns]) {
                int const key = h.fluid * cap + h.index;
                Ostra::FluidParticle const& q = mFluids[h.fluid].particles->mParticles[h.index];
                // Steam meets only steam, and ooze only while the ooze is cold.
                bool const meetsSteam = h.fluid == TC::FT_STEAM ||
                                        (h.fluid == TC::FT_BLACK_OOZE && particleTemperature(q) < 0.0f);
                Ostra::Vector2 const& at = mStepPosition[static_cast<size_t>(key)];
                mSearch.add(at.X, at.Y, key, h.fluid, !meetsSteam);
            }
        }
    }
    mSearch.finish();
}

void Fluids::_measurePartners(Ostra::Vector2 const& at, int found)
{
    // Independent per partner; the operations (and so the values) are those
    // of one pair at a time.
    float const h = mH;
    float const ax = at.X;
    float const ay = at.Y;
    for (int c = 0; c < found; ++c) {
        int const e = mSearch.partner(c);
        float const dx = mSearch.entryX(e) - ax;
        float const dy = mSearch.entryY(e) - ay;
        float const r = fastDistance(dx * dx + dy * dy);
        bool const normalise = r > kMinNormaliseDistance;
        size_t const slot = static_cast<size_t>(c);
        mFoundKey[slot] = mSearch.entryKey(e);
        mFoundFluid[slot] = mSearch.entryFluid(e);
        mFoundNx[slot] = normalise ? dx / r : dx;
        mFoundNy[slot] = normalise ? dy / r : dy;
        mFoundQ[slot] = 1.0f - r / h;
        mFoundDistance[slot] = r;
    }
}

void Fluids::_calculate_densities()
{
    _gatherStep();
    _fillCellEntries();
    mPairCount = 0;

    int const cap = mParticlesPerFluid;
    int const capacity = static_cast<int>(mPairs.size());
    int const cellCountTotal = mCellParticles->getCount();
    for (int a = 0; a < TC::NUM_FLUID_TYPES; ++a) {
        Ostra::FluidParticleSet* setA = mFluids[a].particles;
        if (setA->mLiveCount == 0) {
            continue;
        }
        TC::FluidDescription const& descA = mFluids[a].description;
        float const hSquared = descA.hSquared;
        // Steam leading a couple passes through water, and through ooze unless the ooze is cold.
        bool const steamLeads = a == TC::FT_STEAM;
        int const last = setA->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle const& A = setA->mParticles[i];
            if (!A.mAlive) {
                continue;
            }
            int const keyA = a * cap + i;
            Ostra::Vector2 const at = mStepPosition[static_cast<size_t>(keyA)];
            float const weight = A.mMass * descA.gravityFactor;
            Ostra::Vector2& force = mStepForce[static_cast<size_t>(keyA)];
            force.X -= weight * mGravity.X * mGravityDirection.X;
            force.Y -= weight * mGravity.Y * mGravityDirection.Y;

            int const cell = particleCellIndex(A);
            if (cell < 0 || cell >= cellCountTotal) {
                continue;
            }
            int const found = mSearch.collect(keyA, at.X, at.Y, hSquared, steamLeads, cell % mGrid->columns,
                                              cell / mGrid->columns);
            _measurePartners(at, found);

            // In the order found: pairs, densities, the first report and bubbles.
            float densityA = mStepDensity[static_cast<size_t>(keyA)];
            float nearDensityA = mStepNearDensity[static_cast<size_t>(keyA)];
            float const speedA = mStepSpeed[static_cast<size_t>(keyA)];
            bool const bubbles = descA.collisionBubbles;
            bool recorded = false;
            for (int c = 0; c < found; ++c) {
                size_t const m = static_cast<size_t>(c);
                int const keyB = mFoundKey[m];
                int const b = mFoundFluid[m];
                int const j = keyB - b * cap;
                float const r = mFoundDistance[m];
                float const q = mFoundQ[m];
                // A full table stops only the making of pairs; reports and bubbles go on.
                if (mPairCount < capacity) {
                    size_t const k = static_cast<size_t>(mPairCount);
                    ParticlePair& pair = mPairs[k];
                    pair.fluidA = a;
                    pair.indexA = i;
                    pair.fluidB = b;
                    pair.indexB = j;
                    pair.stiffness = descA.stiffness;
                    pair.nearStiffness = descA.nearStiffness;
                    pair.restDensity = descA.restDensity;
                    pair.distance = r;
                    pair.q = q;
                    pair.nx = mFoundNx[m];
                    pair.ny = mFoundNy[m];
                    mPairKeys[k] = {keyA, keyB};
                    float const q2 = q * q;
                    float const q3 = q2 * q;
                    // B's key is above A's, so A's own sums can stay in registers.
                    densityA += q2;
                    mStepDensity[static_cast<size_t>(keyB)] += q2;
                    nearDensityA += q3;
                    mStepNearDensity[static_cast<size_t>(keyB)] += q3;
                    ++mPairCount;
                }
                if (!recorded && r < mCollisionDistance) {
                    if (CollisionBehavior* behavior = mBehaviorTable[a][b]) {
                        Ostra::Vector2 const other = mStepPosition[static_cast<size_t>(keyB)];
                        behavior->records.push_back(FluidCollisionRecord{{a, i}, {b, j}, at + (other - at) * 0.5f});
                        recorded = true;
                    }
                }
                if (bubbles) {
                    float const speedB = mStepSpeed[static_cast<size_t>(keyB)];
                    float const threshold = mFluids[a].description.collisionBubbleSpeed;
                    // Slow couples never bubble; the test is repeated inside, this only saves the call.
                    if (speedA > threshold || speedB > threshold) {
                        _collisionBubbles(ParticleDescription{a, i}, ParticleDescription{b, j}, speedA, speedB);
                    }
                }
            }
            mStepDensity[static_cast<size_t>(keyA)] = densityA;
            mStepNearDensity[static_cast<size_t>(keyA)] = nearDensityA;
        }
    }

    // The densities go to the particles now: the reports' receivers and the orphan rule read them there.
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            particleDensity(set->mParticles[i]) = mStepDensity[k];
            particleNearDensity(set->mParticles[i]) = mStepNearDensity[k];
        }
    }
}

void Fluids::_calculate_pressure()
{
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[static_cast<size_t>(k)];
        size_t const a = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].first);
        size_t const b = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].second);
        float const pressure = p.q * p.stiffness * (mStepDensity[a] + mStepDensity[b] - 2.0f * p.restDensity);
        float const nearPressure = p.q * p.q * p.nearStiffness * (mStepNearDensity[a] + mStepNearDensity[b]);
        float const half = (pressure + nearPressure) / 2.0f;
        Ostra::Vector2 const push(p.nx * half, p.ny * half);
        mStepForce[a] -= push;
        mStepForce[b] += push;
    }
}

void Fluids::_calculate_forces(float dt)
{
    float const rate = 0.5f / dt;
    float viscosity[TC::NUM_FLUID_TYPES];
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        viscosity[f] = TC::FluidDescriptions[f].viscosity;
    }
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[static_cast<size_t>(k)];
        size_t const a = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].first);
        size_t const b = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].second);
        Ostra::Vector2 const velocityA = mStepVelocity[a];
        Ostra::Vector2 const velocityB = mStepVelocity[b];
        Ostra::Vector2 const mean = (velocityA + velocityB) / 2.0f;
        Ostra::Vector2 const pulledA =
            mStepForce[a] + (mean - velocityA) * rate * p.q * viscosity[p.fluidA] * mStepMass[a];
        Ostra::Vector2 const pulledB =
            mStepForce[b] + (mean - velocityB) * rate * p.q * viscosity[p.fluidB] * mStepMass[b];
        // Only partners moving the same way are pulled toward their mean
        // velocity; computed for every pair, kept for those (too irregular to branch on).
        bool const sameWay = velocityA.dot(velocityB) > 0.0f;
        mStepForce[a] = sameWay ? pulledA : mStepForce[a];
        mStepForce[b] = sameWay ? pulledB : mStepForce[b];
    }

    // The summed forces go back to the particles for the reports' receivers and the integration.
    int const cap = mParticlesPerFluid;
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (p.mAlive) {
                p.mForce = mStepForce[static_cast<size_t>(f * cap + i)];
            }
        }
    }
}

void Fluids::_update_orphans(float dt)
{
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        TC::FluidDescription const& desc = mFluids[f].description;
        if (set->mLiveCount == 0 || desc.orphanDensity > kOrphansDisabledAbove) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (!p.mAlive) {
                continue;
            }
            float const speedSquared = p.mVelocity.X * p.mVelocity.X + p.mVelocity.Y * p.mVelocity.Y;
            float& timer = particleOrphanTimer(p);
            if (particleDensity(p) > desc.orphanDensity || speedSquared > desc.orphanSpeedSquared) {
                timer = 0.0f;
            } else {
                timer += dt;
            }
            if (timer >= desc.orphanTime) {
                removeParticle(ParticleDescription{f, i});
            }
        }
    }
}

void Fluids::_handleParticleCollisions()
{
    FluidGridTools::deliverCollisionRecords(mCollisionCallback, mCollisionRecords, mCollisionBehaviors);
}

void Fluids::_integrateAndEaseSizes(float dt)
{
    float const range = mSizeDensityMax - mSizeDensityMin;
    for (Fluid& fluid : mFluids) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        set->updateParticles(dt);
        float const low = fluid.description.sizeLowDensity;
        float const high = fluid.description.sizeHighDensity;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            float const excess = particleDensity(p) - mSizeDensityMin;
            // An empty tuned range is a step at its minimum rather than 0 / 0.
            float g = range != 0.0f ? excess / range : (excess > 0.0f ? 1.0f : 0.0f);
            float angle;
            if (!(g > 0.0f)) {
                angle = -kHalfPi;
            } else if (g >= 1.0f) {
                angle = kPi - kHalfPi;
            } else {
                angle = g * kPi - kHalfPi;
            }
            // A sine ease from the low-density size to the high-density size.
            float const t = std::sin(angle) * 0.5f + 0.5f;
            float const target = low + (high - low) * t;
            p.mSize.X += (target - p.mSize.X) * kSizeEasing;
            p.mSize.Y += (target - p.mSize.Y) * kSizeEasing;
        }
    }
}

void Fluids::_applyDampings()
{
    for (std::list<CustomParticleDamping>::iterator it = mDampings.begin(); it != mDampings.end();) {
        ParticleDescription const handle{it->fluid, it->index};
        // An entry whose particle is gone, or was replaced in its slot, only counts down.
        if (_isValidHandle(handle) && slotGeneration(handle) == it->generation) {
            Ostra::FluidParticle& p = mFluids[handle.fluid].particles->mParticles[handle.index];
            if (p.mAlive) {
                p.mOldPosition = p.mPosition + (p.mOldPosition - p.mPosition) * it->factor;
            }
        }
        --it->steps;
        if (it->steps <= 0) {
            it = mDampings.erase(it);
        } else {
            ++it;
        }
    }
}

void Fluids::applyParticleConstraints()
{
    if (mPairCount == 0) {
        return;
    }
    // The pair loop works on copies of the positions. A partner removed since
    // the pair was found no longer pushes anything, nor does a particle a
    // callback has put into its freed slot since.
    int const cap = mParticlesPerFluid;
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        // Every slot, not only up to the highest live one: a pair may name a
        // slot above it whose particle was removed since.
        for (int i = 0; i < cap; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            Ostra::FluidParticle const& p = set->mParticles[i];
            bool const same = p.mAlive && slotGeneration(ParticleDescription{f, i}) == mStepGeneration[k];
            mStepSame[k] = same ? 1 : 0;
            if (same) {
                mStepPosition[k] = p.mPosition;
                mStepMass[k] = p.mMass;
            }
        }
    }
    for (int k = 0; k < mPairCount; ++k) {
        size_t const a = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].first);
        size_t const b = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].second);
        if (!(mStepSame[a] & mStepSame[b])) {
            continue;
        }
        Ostra::Vector2& positionA = mStepPosition[a];
        Ostra::Vector2& positionB = mStepPosition[b];
        Ostra::Vector2 const d = positionB - positionA;
        float const d2 = d.X * d.X + d.Y * d.Y;
        float const r = fastDistance(d2);
        Ostra::Vector2 const scaled = d / r;
        Ostra::Vector2 const unit = r > kMinNormaliseDistance ? scaled : d;
        float const share = mStepMass[b] / (mStepMass[a] + mStepMass[b]);
        float const c = TC::CONSTRAINT_RESOLUTION_FACTOR * (mConstraintDistance - r);
        Ostra::Vector2 const movedA = positionA - unit * c * share;
        Ostra::Vector2 const movedB = positionB + unit * c * (1.0f - share);
        // Computed for every pair and kept for the close ones: whether a pair
        // is close is too irregular to branch on.
        bool const close = d2 < mConstraintDistanceSquared;
        positionA = close ? movedA : positionA;
        positionB = close ? movedB : positionB;
    }
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            if (mStepSame[k]) {
                set->mParticles[i].mPosition = mStepPosition[k];
            }
        }
    }
}

void Fluids::updatePerFrame(float dt)
{
    for (Fluid& fluid : mFluids) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            for (int t = Ostra::FluidParticle::kTrailLength - 1; t > 0; --t) {
                p.mTrail[t] = p.mTrail[t - 1];
            }
            p.mTrail[0] = p.mPosition;
        }
    }
    _updateBubbles(dt);
}

}  // namespace Tarrow
