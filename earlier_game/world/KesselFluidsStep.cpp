// The fixed step of the earlier game's fluids: grid upkeep, pairs with density,
// gravity, heat and reaction records, pressure, viscosity, orphans, drying, the
// reaction hand-over, integration with density-driven sizes, custom dampings;
// and the constraint pass and trails run around it.
#include "earlier_game/world/KesselFluids.h"
#include "Ostra/Utilities/Logger.h"

#include "game/world/FluidGridTools.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Kessel {

using namespace KesselConstants;

namespace {

// At or below this distance the pair keeps its tiny raw difference as direction instead of being
// divided by it, so coinciding particles push each other hardly at all.
constexpr float kNormaliseAbove = 1e-8f;
constexpr float kWarnAtOrBelow = 1e-6f;
// A fluid opts out of orphan removal with an orphan density above this: 1000 switches it off, 999
// itself still takes part.
constexpr float kOrphansOffAbove = 999.0f;

}  // namespace

float Fluids::fastSqrt(float squared)
{
    return Tarrow::FluidGridTools::fastSqrt(squared);
}

// Guesses the root from the halved bit pattern, then sharpens the guess with one Newton step: 4
// gives about 0.499 instead of 0.5. The input must not be negative; 0 gives a huge finite number,
// not infinity.
float Fluids::fastInverseSqrt(float squared)
{
    int32_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    int32_t const estimateBits = 0x5F3759DF - (bits >> 1);
    float y;
    std::memcpy(&y, &estimateBits, sizeof y);
    return y * (1.5f - 0.5f * squared * y * y);
}

// The order follows the data. Cells must be current before pairs are sought, densities must be
// complete before pressure reads them, and pressure and viscosity must have added their forces
// before _integrate uses them. Dampings come last because they rework the positions that the
// integrator leaves.
void Fluids::update(float dt)
{
    // Viscosity and the integrator divide by dt.
    if (!(dt > 0.0f)) {
        // The negated test turns away a NaN as well as zero and negative steps, before anything
        // has been changed.
        return;
    }
    _rebuildGridIfNeeded();
    _updateFluidGrid();
    _calculateDensities();
    _calculatePressure();
    _calculateViscosity(dt);
    _updateOrphans(dt);
    _updateDryness(dt);
    _handleCollisions();
    _integrate(dt);
    _applyDampings();
}

void Fluids::_rebuildGridIfNeeded()
{
    if (mH == mGridH) {
        return;
    }
    _buildGrid();
    // The fresh lists are empty: every particle re-enters at the grid update.
    for (Fluid& fluid : mFluidList) {
        Ostra::FluidParticleSet* set = fluid.particles;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            // Dead slots are reset too. An index left from the old grid could fall inside the new
            // one, and the grid update would then take the particle for already listed.
            particleCellIndex(set->mParticles[i]) = kNoCell;
        }
    }
}

// Moves just those particles whose cell has changed, so a resting fluid costs no list work. Cells
// are numbered row by row: with 10 columns, column 3 of row 2 is cell 23.
void Fluids::_updateFluidGrid()
{
    int const columns = mGrid->columns;
    int const cells = mParticleGrid->getCount();
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluidList[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (!p.mAlive) {
                continue;
            }
            GridCell const cell = mGrid->getCellForPos(p.mPosition);
            int const c = cell.x + cell.y * columns;
            int& current = particleCellIndex(p);
            // A particle without a cell, or with an index outside the present grid, has no list to
            // be erased from and is simply added.
            bool const hasCell = current >= 0 && current < cells;
            if (hasCell && current == c) {
                continue;
            }
            ParticleDescription const handle{f, i, 1};
            if (hasCell) {
                // The erase must come before the assignment below: current refers to the
                // particle's own stored cell, and the old value is lost once it is overwritten.
                _eraseFromCell(current, handle);
            }
            current = c;
            (*mParticleGrid)[c].push_back(handle);
        }
    }
}

// Copies the cell lists into the flat search structure. It reads the stored lists, so
// _updateFluidGrid must have run on the same positions.
void Fluids::_fillNeighborSearch()
{
    int const cap = mParticlesPerFluid;
    int const columns = mGrid->columns;
    int const rows = mGrid->rows;
    size_t entry = 0;
    Tarrow::FluidNeighborSearch::Filler fill = mSearch.filler();
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y) {
            fill.startCell(x, y);
            for (ParticleDescription const& h : (*mParticleGrid)[x + y * columns]) {
                Ostra::Vector2 const& at = mFluidList[h.fluid].particles->mParticles[h.index].mPosition;
                // Fluid and slot are folded into one key, unique as long as the slot stays below
                // cap: with a cap of 500, slot 7 of fluid 2 becomes 1007. The density pass builds
                // the same key when it asks for neighbours.
                fill.add(at.X, at.Y, h.fluid * cap + h.index, h.fluid, false);
                // Handles are stored in the order of the add calls, so the number that partner()
                // later returns finds its particle here.
                mSearchHandles[entry++] = h;
            }
        }
    }
    mSearch.finish(fill);
}

// Visits each live particle once, adds its gravity and walks its neighbours. One walk serves the
// pair table, both densities, the reaction records and the heat exchange, while boiling is put off
// until the walk is over.
void Fluids::_calculateDensities()
{
    for (Fluid& fluid : mFluidList) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            // Clearing has to finish for all fluids before the pair loop starts, because a pair
            // also adds to the density of its second particle, which may belong to a fluid visited
            // later.
            particleDensity(set->mParticles[i]) = 0.0f;
            particleNearDensity(set->mParticles[i]) = 0.0f;
        }
    }
    mPairCount = 0;
    mBoiled.clear();
    _fillNeighborSearch();
    int const cap = mParticlesPerFluid;
    int const pairCapacity = static_cast<int>(mPairs.size());

    // A full pair table ends the pass at once: the particles not yet visited
    // get no gravity and no pairs of their own in this step.
    bool full = false;
    for (int a = 0; a < NUM_FLUID_TYPES && !full; ++a) {
        Ostra::FluidParticleSet* setA = mFluidList[a].particles;
        if (setA->mLiveCount == 0) {
            continue;
        }
        FluidDescription const& descA = mFluidList[a].description;
        int const last = setA->getLastIndexToVisit();
        for (int i = 0; i <= last && !full; ++i) {
            Ostra::FluidParticle& P = setA->mParticles[i];
            if (!P.mAlive) {
                continue;
            }
            // Gravity is applied before the cell check below, so a particle outside the grid still
            // gets it. With gravity 10, direction 1, mass 2 and scale 0.5, the force drops by 10.
            P.mForce.X -= mGravity.X * mGravityDirection.X * P.mMass * descA.gravityScale;
            P.mForce.Y -= mGravity.Y * mGravityDirection.Y * P.mMass * descA.gravityScale;
            // Limits P to one reaction with a foreign fluid per step; records between particles of
            // the same colliding fluid do not count towards it.
            bool reacted = false;

            // The index is split back into column and row for the search: with 10 columns, 23
            // gives column 3, row 2.
            int const cell = particleCellIndex(P);
            if (cell < 0 || cell >= mNeighborGrid->getCount()) {
                continue;
            }
            // The later particles within reach, in the order of the cell lists.
            int const found = mSearch.collect(a * cap + i, P.mPosition.X, P.mPosition.Y,
                                              descA.interactionRadiusSquared, false, cell % mGrid->columns,
                                              cell / mGrid->columns);
            for (int c = 0; c < found; ++c) {
                ParticleDescription const other = mSearchHandles[static_cast<size_t>(mSearch.partner(c))];
                int const b = other.fluid;
                int const j = other.index;
                FluidDescription const& descB = mFluidList[b].description;
                Ostra::FluidParticle& Q = mFluidList[b].particles->mParticles[j];
                Ostra::Vector2 d = Q.mPosition - P.mPosition;
                float const r2 = d.X * d.X + d.Y * d.Y;
                float const dist = fastSqrt(r2);
                if (dist > kNormaliseAbove) {
                    d = d / dist;
                }
                if (dist <= kWarnAtOrBelow) {
                    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "zero dist!\n");
                }
                // Tested before the steam rule, so a full table ends the pass even on a pair that
                // would not have been stored.
                if (mPairCount >= pairCapacity) {
                    full = true;
                    break;
                }
                // Steam builds pressure only against steam.
                if (a != FT_STEAM || b == FT_STEAM) {
                    ParticlePair& pair = mPairs[mPairCount];
                    pair.first = ParticleDescription{a, i, 0};
                    pair.second = other;
                    // Stiffness and rest density come from the first particle's fluid and apply to
                    // both sides of the pair.
                    pair.stiffness = descA.stiffness;
                    pair.nearStiffness = descA.nearStiffness;
                    pair.restDensity = descA.restDensity;
                    pair.distance = dist;
                    // The weight falls from 1 at distance 0 to 0 at mH. With mH 20 and distance 5
                    // it is 0.75, which adds 0.5625 to both densities and about 0.42 to both near
                    // densities.
                    pair.weight = 1.0f - dist / mH;
                    pair.direction = d;
                    float const w2 = pair.weight * pair.weight;
                    float const w3 = w2 * pair.weight;
                    particleDensity(P) += w2;
                    particleDensity(Q) += w2;
                    particleNearDensity(P) += w3;
                    particleNearDensity(Q) += w3;
                    ++mPairCount;
                }

                bool const sameAndColliding = b == a && descB.collidesWithSameFluid;
                // Such a pair has already done its part for density and pressure; it takes no
                // share in reactions, heat or boiling.
                if (b == a && !descB.collidesWithSameFluid) {
                    continue;
                }
                if (dist >= mCollisionDistance && !descB.collidesAtAnyDistance) {
                    continue;
                }
                // After P has reacted, this also ends the heat exchange with its remaining foreign
                // neighbours for this step.
                if (reacted && !sameAndColliding) {
                    continue;
                }
                // The table is read with P's fluid first. The recorded place is the midpoint: for
                // P at 0 and Q at 4 along one axis, it is 2.
                if (CollisionBehavior* behavior = mCollisionTable[a][b]) {
                    behavior->records.push_back(
                        FluidCollisionRecord{ParticleDescription{a, i, 0}, other, P.mPosition + d * dist * 0.5f});
                    if (!sameAndColliding) {
                        reacted = true;
                    }
                }
                if (a != FT_STEAM || b == FT_MUD) {
                    // What P gains Q loses, so the pair's total heat is kept. Heats 10 and 30 with
                    // rates 0.1 and 0.3 exchange 20 * 0.2 = 4 and end at 14 and 26.
                    float const rate = (descA.heatExchangeRate + descB.heatExchangeRate) / 2.0f;
                    float const exchanged = (particleHeat(Q) - particleHeat(P)) * rate;
                    particleHeat(P) += exchanged;
                    particleHeat(Q) -= exchanged;
                }
                // Boiling is just noted here, since removing or converting a particle now would
                // change the sets while the loops still walk them.
                if (particleHeat(P) >= descA.boilHeat) {
                    mBoiled.push_back(ParticleDescription{a, i, 1});
                }
                if (particleHeat(Q) >= descB.boilHeat) {
                    mBoiled.push_back(other);
                }
            }
        }
    }

    // Every particle that boiled goes within this step; a second entry for a
    // particle already gone finds its slot free and does nothing.
    for (ParticleDescription const& pd : mBoiled) {
        _boil(pd);
    }
    mBoiled.clear();
}

void Fluids::_boil(ParticleDescription const& pd)
{
    Ostra::FluidParticle& p = mFluidList[pd.fluid].particles->mParticles[pd.index];
    if (!p.mAlive) {
        return;
    }
    // A negative target means that the fluid vanishes when it boils instead of turning into
    // another one.
    int const into = mFluidList[pd.fluid].description.boilFluidType;
    if (into < 0) {
        removeParticle(pd);
    } else {
        changeParticleToFluidType(into, pd);
    }
}

// Turns the finished densities into equal and opposite forces along each pair. A crowded pair is
// pushed apart; one whose densities sum to less than twice the rest density can be drawn together,
// while the near term counters clumping.
void Fluids::_calculatePressure()
{
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& pair = mPairs[k];
        Ostra::FluidParticle& P = mFluidList[pair.first.fluid].particles->mParticles[pair.first.index];
        Ostra::FluidParticle& Q = mFluidList[pair.second.fluid].particles->mParticles[pair.second.index];
        float const w = pair.weight;
        // With weight 0.5, stiffness 10, densities 3 and 2 and rest density 2 the first term is 5.
        // Near stiffness 8 and near densities 1 and 0.5 add 3, so D is 8 and each side gets a
        // force of 4.
        float const D = w * pair.stiffness * (particleDensity(P) + particleDensity(Q) - 2.0f * pair.restDensity) +
                        w * w * pair.nearStiffness * (particleNearDensity(P) + particleNearDensity(Q));
        Ostra::Vector2 const F = pair.direction * (0.5f * D);
        P.mForce -= F;
        Q.mForce += F;
    }
}

void Fluids::_calculateViscosity(float dt)
{
    // Blends from the wet to the dry value by dryness: wet 2 and dry 10 at dryness 0.25 give 4.
    auto viscosity = [](int fluid, Ostra::FluidParticle& p) {
        FluidDescription const& desc = FluidDescriptions[fluid];
        return desc.wetViscosity + (desc.dryViscosity - desc.wetViscosity) * particleDryness(p);
    };
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& pair = mPairs[k];
        Ostra::FluidParticle& P = mFluidList[pair.first.fluid].particles->mParticles[pair.first.index];
        Ostra::FluidParticle& Q = mFluidList[pair.second.fluid].particles->mParticles[pair.second.index];
        // Just pairs moving in broadly the same direction are smoothed; opposed, perpendicular or
        // resting ones are left alone.
        if (!(P.mVelocity.X * Q.mVelocity.X + P.mVelocity.Y * Q.mVelocity.Y > 0.0f)) {
            continue;
        }
        Ostra::Vector2 const mean = (P.mVelocity + Q.mVelocity) / 2.0f;
        float const w = pair.weight;
        // Each particle is drawn towards the pair's mean velocity. Dividing by dt turns the wanted
        // velocity change into a force: velocities 2 and 4, viscosity 0.5, weight 0.5, mass 1 and
        // dt 0.02 give P a force of 6.25.
        P.mForce += (mean - P.mVelocity) * (viscosity(pair.first.fluid, P) * w * P.mMass * 0.5f / dt);
        Q.mForce += (mean - Q.mVelocity) * (viscosity(pair.second.fluid, Q) * w * Q.mMass * 0.5f / dt);
    }
}

// Removes particles that have been both sparse and slow for long enough without a break. Being
// dense or fast for a single step starts the wait anew.
void Fluids::_updateOrphans(float dt)
{
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluidList[f].particles;
        FluidDescription const& desc = mFluidList[f].description;
        if (set->mLiveCount == 0 || desc.orphanDensity > kOrphansOffAbove) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (!p.mAlive) {
                continue;
            }
            float const speedSquared = p.mVelocity.X * p.mVelocity.X + p.mVelocity.Y * p.mVelocity.Y;
            float& time = particleOrphanTime(p);
            if (particleDensity(p) > desc.orphanDensity || speedSquared > desc.orphanSpeedSquared) {
                time = 0.0f;
            } else {
                time += dt;
            }
            // With a lifetime of 1 and steps of 0.25 the particle goes in the fourth orphaned step
            // in a row. A lifetime of 0 would remove each live particle at once, since a timer
            // just reset passes as well.
            if (time >= desc.orphanLifetime) {
                removeParticle(ParticleDescription{f, i, 1});
            }
        }
    }
}

void Fluids::_updateDryness(float dt)
{
    for (Fluid& fluid : mFluidList) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        float const rate = fluid.description.dryingRate;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            if (p.mAlive) {
                // Dryness stops at 1, the fully dry end of the viscosity blend. This runs after
                // the viscosity pass, so the new value first counts in the next step.
                particleDryness(p) = std::fmin(1.0f, particleDryness(p) + rate * dt);
            }
        }
    }
}

void Fluids::_handleCollisions()
{
    // The records were gathered by the density pass. They are handed over after the pair loops, so
    // a receiver that changes particles does not disturb them.
    Tarrow::FluidGridTools::deliverCollisionRecords(mCollisionCallback, mCollisionRecords, mCollisionBehaviors);
}

void Fluids::_integrate(float dt)
{
    float const range = mSizeDensityMax - mSizeDensityMin;
    for (Fluid& fluid : mFluidList) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        // Sizes are set after the move, from the densities found at the start of the step.
        set->updateParticles(dt);
        float const low = fluid.description.minParticleSize;
        float const high = fluid.description.maxParticleSize;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            float const excess = particleDensity(p) - mSizeDensityMin;
            // An empty tuned range reads as the infinite quotient would: capped
            // at 1 above its minimum, 0 at or below it; never a division by zero.
            float t = range != 0.0f ? excess / range : (excess > 0.0f ? 1.0f : 0.0f);
            if (!(t > 0.0f)) {
                t = 0.0f;
            } else if (t > 1.0f) {
                t = 1.0f;
            }
            // With sizes 2 to 6 and a density range of 1 to 5, density 2 gives t = 0.25 and size
            // 3.
            float const size = low + (high - low) * t;
            p.mSize = Ostra::Vector2(size, size);
        }
    }
}

void Fluids::_applyDampings()
{
    for (auto it = mDampings.begin(); it != mDampings.end();) {
        // The entry acts on its slot whatever now lives there.
        if (_isSlot(it->particle)) {
            Ostra::FluidParticle& p = mFluidList[it->particle.fluid].particles->mParticles[it->particle.index];
            // Keeps the given fraction of the last displacement: position 10, old position 6 and
            // damping 0.5 give an old position of 8. A damping of 1 changes nothing, 0 brings the
            // particle to rest.
            p.mOldPosition = p.mPosition + (p.mOldPosition - p.mPosition) * it->damping;
        }
        // Steps are counted down even when the slot is invalid, so a stale entry still runs out.
        it->steps -= 1;
        if (it->steps < 1) {
            it = mDampings.erase(it);
        } else {
            ++it;
        }
    }
}

// Pushes apart pairs that are closer than the constraint distance. It reuses the pair table of the
// last density pass but measures the distance afresh, as the particles have moved since.
void Fluids::applyParticleConstraints()
{
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& pair = mPairs[k];
        Ostra::FluidParticle& P = mFluidList[pair.first.fluid].particles->mParticles[pair.first.index];
        Ostra::FluidParticle& Q = mFluidList[pair.second.fluid].particles->mParticles[pair.second.index];
        // A partner removed since the pair was made (boiled, orphaned, reacted) pushes nothing.
        if (!P.mAlive || !Q.mAlive) {
            continue;
        }
        Ostra::Vector2 d = Q.mPosition - P.mPosition;
        float const r2 = d.X * d.X + d.Y * d.Y;
        if (!(r2 < mConstraintDistanceSquared)) {
            continue;
        }
        float const dist = fastSqrt(r2);
        if (dist > kNormaliseAbove) {
            d = d / dist;
        }
        // The lighter particle yields more. With masses 1 and 3, s is 0.75; at distance 6 of a
        // wanted 10, P moves 3 and Q 1, each times the resolution factor.
        float const s = Q.mMass / (P.mMass + Q.mMass);
        float const c = (mConstraintDistance - dist) * CONSTRAINT_RESOLUTION_FACTOR;
        P.mPosition -= d * (s * c);
        Q.mPosition += d * ((1.0f - s) * c);
    }
}

void Fluids::updatePerFrame()
{
    for (Fluid& fluid : mFluidList) {
        Ostra::FluidParticleSet* set = fluid.particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[i];
            // The trail is shifted from its oldest end; starting at the newest would spread one
            // position over all four entries.
            p.mTrail[3] = p.mTrail[2];
            p.mTrail[2] = p.mTrail[1];
            p.mTrail[1] = p.mTrail[0];
            p.mTrail[0] = p.mPosition;
        }
    }
}

}  // namespace Kessel
