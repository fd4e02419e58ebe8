// The fixed step of the fluid solver: pairs, densities, forces, orphans,
// collision reports, integration, and the position constraints run after it.
#include "game/world/Fluids.h"

#include "game/world/FluidGridTools.h"

#include <cmath>

namespace Tarrow {

namespace {

constexpr float kMinNormaliseDistance = 1e-8f;
constexpr float kHalfPi = 1.570796f;
constexpr float kPi = 3.1415927f;
constexpr float kSizeEasing = 0.2f;         // share of the way to the target size taken per step
constexpr float kOrphansDisabledAbove = 999.0f;

// d normalised by the (approximate) distance r, or left as it is when r is too small to divide by.
Ostra::Vector2 direction(Ostra::Vector2 const& d, float r)
{
    return r > kMinNormaliseDistance ? d / r : d;
}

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

void Fluids::_calculate_densities()
{
    for (Fluid& fluid : mFluids) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            particleDensity(set->mParticles[i]) = 0.0f;
            particleNearDensity(set->mParticles[i]) = 0.0f;
        }
    }
    mPairCount = 0;

    for (int a = 0; a < TC::NUM_FLUID_TYPES; ++a) {
        Ostra::FluidParticleSet* setA = mFluids[a].particles;
        if (setA->mLiveCount == 0) {
            continue;
        }
        TC::FluidDescription const& descA = mFluids[a].description;
        int const last = setA->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& A = setA->mParticles[i];
            if (!A.mAlive) {
                continue;
            }
            float const weight = A.mMass * descA.gravityFactor;
            A.mForce.X -= weight * mGravity.X * mGravityDirection.X;
            A.mForce.Y -= weight * mGravity.Y * mGravityDirection.Y;

            bool recorded = false;
            NeighborList const& neighbors = (*mNeighborGrid)[particleCellIndex(A)];
            for (int n = 0; n < neighbors.count; ++n) {
                std::vector<ParticleDescription> const& list = (*mCellParticles)[neighbors.cells[n]];
                for (ParticleDescription const& other : list) {
                    int const b = other.fluid;
                    int const j = other.index;
                    // Each couple once: the lower fluid, or within a fluid the lower slot, leads.
                    if (b < a || (b == a && j <= i)) {
                        continue;
                    }
                    // Steam passes through water, and through ooze unless the ooze is cold.
                    if (a == TC::FT_STEAM && b == TC::FT_WATER) {
                        continue;
                    }
                    Ostra::FluidParticle& B = mFluids[b].particles->mParticles[j];
                    if (a == TC::FT_STEAM && b == TC::FT_BLACK_OOZE && !(particleTemperature(B) < 0.0f)) {
                        continue;
                    }
                    Ostra::Vector2 const d = B.mPosition - A.mPosition;
                    float const d2 = d.X * d.X + d.Y * d.Y;
                    if (!(d2 < descA.hSquared)) {
                        continue;
                    }
                    float const r = fastDistance(d2);
                    Ostra::Vector2 const unit = direction(d, r);

                    // A full table ends the pass: later particles go without gravity and density this step.
                    if (mPairCount >= kMaxPairs) {
                        return;
                    }
                    ParticlePair& pair = mPairs[mPairCount];
                    pair.fluidA = a;
                    pair.indexA = i;
                    pair.fluidB = b;
                    pair.indexB = j;
                    pair.stiffness = descA.stiffness;
                    pair.nearStiffness = descA.nearStiffness;
                    pair.restDensity = descA.restDensity;
                    pair.distance = r;
                    pair.q = 1.0f - r / mH;
                    pair.nx = unit.X;
                    pair.ny = unit.Y;
                    mPairGenerations[static_cast<size_t>(mPairCount)] = {slotGeneration(ParticleDescription{a, i}),
                                                                         slotGeneration(ParticleDescription{b, j})};
                    float const q2 = pair.q * pair.q;
                    float const q3 = q2 * pair.q;
                    particleDensity(A) += q2;
                    particleDensity(B) += q2;
                    particleNearDensity(A) += q3;
                    particleNearDensity(B) += q3;
                    ++mPairCount;

                    CollisionBehavior* behavior = mBehaviorTable[a][b];
                    if (behavior && !recorded && r < mCollisionDistance) {
                        behavior->records.push_back(
                            FluidCollisionRecord{{a, i}, {b, j}, A.mPosition + (B.mPosition - A.mPosition) * 0.5f});
                        recorded = true;
                    }
                    if (descA.collisionBubbles) {
                        _collisionBubbles(pair);
                    }
                }
            }
        }
    }
}

void Fluids::_calculate_pressure()
{
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[k];
        Ostra::FluidParticle& A = mFluids[p.fluidA].particles->mParticles[p.indexA];
        Ostra::FluidParticle& B = mFluids[p.fluidB].particles->mParticles[p.indexB];
        float const pressure = p.q * p.stiffness * (particleDensity(A) + particleDensity(B) - 2.0f * p.restDensity);
        float const nearPressure = p.q * p.q * p.nearStiffness * (particleNearDensity(A) + particleNearDensity(B));
        float const half = (pressure + nearPressure) / 2.0f;
        Ostra::Vector2 const push(p.nx * half, p.ny * half);
        A.mForce -= push;
        B.mForce += push;
    }
}

void Fluids::_calculate_forces(float dt)
{
    float const rate = 0.5f / dt;
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[k];
        Ostra::FluidParticle& A = mFluids[p.fluidA].particles->mParticles[p.indexA];
        Ostra::FluidParticle& B = mFluids[p.fluidB].particles->mParticles[p.indexB];
        // Only partners moving the same way are pulled toward their mean velocity.
        if (!(A.mVelocity.dot(B.mVelocity) > 0.0f)) {
            continue;
        }
        Ostra::Vector2 const mean = (A.mVelocity + B.mVelocity) / 2.0f;
        float const viscosityA = TC::FluidDescriptions[p.fluidA].viscosity;
        float const viscosityB = TC::FluidDescriptions[p.fluidB].viscosity;
        A.mForce += (mean - A.mVelocity) * rate * p.q * viscosityA * A.mMass;
        B.mForce += (mean - B.mVelocity) * rate * p.q * viscosityB * B.mMass;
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
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[k];
        Ostra::FluidParticle& A = mFluids[p.fluidA].particles->mParticles[p.indexA];
        Ostra::FluidParticle& B = mFluids[p.fluidB].particles->mParticles[p.indexB];
        // A partner removed since the pair was found no longer pushes anything,
        // nor does a particle a callback has put into its freed slot since.
        std::pair<uint32_t, uint32_t> const& born = mPairGenerations[static_cast<size_t>(k)];
        if (!A.mAlive || !B.mAlive || born.first != slotGeneration(ParticleDescription{p.fluidA, p.indexA}) ||
            born.second != slotGeneration(ParticleDescription{p.fluidB, p.indexB})) {
            continue;
        }
        Ostra::Vector2 const d = B.mPosition - A.mPosition;
        float const d2 = d.X * d.X + d.Y * d.Y;
        if (!(d2 < mConstraintDistanceSquared)) {
            continue;
        }
        float const r = fastDistance(d2);
        Ostra::Vector2 const unit = direction(d, r);
        float const share = B.mMass / (A.mMass + B.mMass);
        float const c = TC::CONSTRAINT_RESOLUTION_FACTOR * (mConstraintDistance - r);
        A.mPosition -= unit * c * share;
        B.mPosition += unit * c * (1.0f - share);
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
