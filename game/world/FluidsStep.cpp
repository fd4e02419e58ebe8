// The fixed step of the fluid solver: pairs, densities, forces, orphans,
// collision reports, integration, and the position constraints run after it.
#include "game/world/Fluids.h"

#include "game/world/FluidGridTools.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarrow {

namespace {

constexpr float kMinNormaliseDistance = 1e-8f;
constexpr float kHalfPi = 1.570796f;
constexpr float kPi = 3.1415927f;
constexpr float kSizeEasing = 0.2f;         // share of the way to the target size taken per step
constexpr float kOrphansDisabledAbove = 999.0f;

#if defined(__SSE2__)
// Distance r, q = 1 - r / h and the direction (nx, ny) from A at (ax, ay) to
// the four partners whose entry indices start at `partners`: the operations of
// one pair at a time, lane by lane.
struct GroupMeasures {
    __m128 r;
    __m128 q;
    __m128 nx;
    __m128 ny;
};

inline GroupMeasures measureGroup(int const* partners, float const* entryX, float const* entryY, __m128 ax, __m128 ay,
                                  __m128 h)
{
    int const e0 = partners[0];
    int const e1 = partners[1];
    int const e2 = partners[2];
    int const e3 = partners[3];
    __m128 const dx = _mm_sub_ps(_mm_set_ps(entryX[e3], entryX[e2], entryX[e1], entryX[e0]), ax);
    __m128 const dy = _mm_sub_ps(_mm_set_ps(entryY[e3], entryY[e2], entryY[e1], entryY[e0]), ay);
    __m128 const d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    __m128 const r = FluidGridTools::fastSqrt4(d2);
    __m128 const normalise = _mm_cmpgt_ps(r, _mm_set1_ps(kMinNormaliseDistance));
    GroupMeasures m;
    m.r = r;
    m.nx = _mm_or_ps(_mm_and_ps(normalise, _mm_div_ps(dx, r)), _mm_andnot_ps(normalise, dx));
    m.ny = _mm_or_ps(_mm_and_ps(normalise, _mm_div_ps(dy, r)), _mm_andnot_ps(normalise, dy));
    m.q = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(r, h));
    return m;
}
#endif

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
    // Raw arrays: the byte stores below could otherwise be taken to move the vectors' buffers.
    StepDensity* density = mStepDensity.data();
    Ostra::Vector2* position = mStepPosition.data();
    Ostra::Vector2* velocity = mStepVelocity.data();
    Ostra::Vector2* force = mStepForce.data();
    float* mass = mStepMass.data();
    float* speed = mStepSpeed.data();
    uint32_t* stepGeneration = mStepGeneration.data();
    unsigned char* blocksSteam = mStepBlocksSteam.data();
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        Ostra::FluidParticle const* particles = set->mParticles.data();
        uint32_t const* generation = mSlotGenerations[static_cast<size_t>(f)].data();
        for (int i = 0; i <= last; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            density[k] = StepDensity{0.0f, 0.0f};
            Ostra::FluidParticle const& p = particles[i];
            if (!p.mAlive) {
                continue;
            }
            position[k] = p.mPosition;
            velocity[k] = p.mVelocity;
            force[k] = p.mForce;
            mass[k] = p.mMass;
            // Bubbles compare speeds: one root per particle instead of two per pair.
            speed[k] = std::sqrt(p.mVelocity.X * p.mVelocity.X + p.mVelocity.Y * p.mVelocity.Y);
            stepGeneration[k] = generation[i];
            // Steam meets only steam, and ooze only while the ooze is cold.
            bool const meetsSteam = f == TC::FT_STEAM || (f == TC::FT_BLACK_OOZE && particleTemperature(p) < 0.0f);
            blocksSteam[k] = meetsSteam ? 0 : 1;
        }
    }
}

void Fluids::_fillCellEntries()
{
    int const cap = mParticlesPerFluid;
    int const columns = mGrid->columns;
    int const rows = mGrid->rows;
    std::vector<ParticleDescription> const* cells = &(*mCellParticles)[0];
    Ostra::Vector2 const* position = mStepPosition.data();
    unsigned char const* blocksSteam = mStepBlocksSteam.data();
    FluidNeighborSearch::Filler fill = mSearch.filler();
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y) {
            fill.startCell(x, y);
            for (ParticleDescription const& h : cells[x + y * columns]) {
                size_t const key = static_cast<size_t>(h.fluid * cap + h.index);
                Ostra::Vector2 const& at = position[key];
                fill.add(at.X, at.Y, static_cast<int>(key), h.fluid, blocksSteam[key] != 0);
            }
        }
    }
    mSearch.finish(fill);
}

inline void Fluids::_measurePartners(Ostra::Vector2 const& at, int found)
{
    // Independent per partner; the operations (and so the values) are those
    // of one pair at a time.
    float const h = mH;
    float const ax = at.X;
    float const ay = at.Y;
    int const* partners = mSearch.partners();
    float const* entryX = mSearch.entryXs();
    float const* entryY = mSearch.entryYs();
    int const* entryKey = mSearch.entryKeys();
    int const* entryFluid = mSearch.entryFluids();
    int c = 0;
#if defined(__SSE2__)
    // Four partners at a time; the lanes past `found` measure other entries
    // into the spare slots past the last partner.
    __m128 const vax = _mm_set1_ps(ax);
    __m128 const vay = _mm_set1_ps(ay);
    __m128 const vh = _mm_set1_ps(h);
    for (; c < found; c += 4) {
        GroupMeasures const m = measureGroup(partners + c, entryX, entryY, vax, vay, vh);
        int const e0 = partners[c];
        int const e1 = partners[c + 1];
        int const e2 = partners[c + 2];
        int const e3 = partners[c + 3];
        size_t const slot = static_cast<size_t>(c);
        _mm_storeu_ps(&mFoundNx[slot], m.nx);
        _mm_storeu_ps(&mFoundNy[slot], m.ny);
        _mm_storeu_ps(&mFoundQ[slot], m.q);
        _mm_storeu_ps(&mFoundDistance[slot], m.r);
        mFoundKey[slot] = entryKey[e0];
        mFoundKey[slot + 1] = entryKey[e1];
        mFoundKey[slot + 2] = entryKey[e2];
        mFoundKey[slot + 3] = entryKey[e3];
        mFoundFluid[slot] = entryFluid[e0];
        mFoundFluid[slot + 1] = entryFluid[e1];
        mFoundFluid[slot + 2] = entryFluid[e2];
        mFoundFluid[slot + 3] = entryFluid[e3];
    }
#endif
    for (; c < found; ++c) {
        int const e = partners[c];
        float const dx = entryX[e] - ax;
        float const dy = entryY[e] - ay;
        float const r = fastDistance(dx * dx + dy * dy);
        bool const normalise = r > kMinNormaliseDistance;
        size_t const slot = static_cast<size_t>(c);
        mFoundKey[slot] = entryKey[e];
        mFoundFluid[slot] = entryFluid[e];
        mFoundNx[slot] = normalise ? dx / r : dx;
        mFoundNy[slot] = normalise ? dy / r : dy;
        mFoundQ[slot] = 1.0f - r / h;
        mFoundDistance[slot] = r;
    }
}

#if defined(__SSE2__)
inline void Fluids::_pairPartners(int a, int i, Ostra::Vector2 const& at, int found, int pairCount)
{
    // The values and their order are those of _measurePartners and the pair
    // loop after it, four partners at a time: the pair records are written
    // from the registers and the bubbles' tests are made in the same group.
    TC::FluidDescription const& descA = mFluids[a].description;
    int const cap = mParticlesPerFluid;
    int const keyA = a * cap + i;
    bool const bubbles = descA.collisionBubbles;
    int const* partners = mSearch.partners();
    float const* entryX = mSearch.entryXs();
    float const* entryY = mSearch.entryYs();
    int const* entryKey = mSearch.entryKeys();
    int const* entryFluid = mSearch.entryFluids();
    StepDensity* density = mStepDensity.data();
    float const* speed = mStepSpeed.data();
    Ostra::Vector2 const* velocity = mStepVelocity.data();
    ParticlePair* out = mPairs.data() + pairCount;
    std::pair<int, int>* keysOut = mPairKeys.data() + pairCount;

    __m128 const vax = _mm_set1_ps(at.X);
    __m128 const vay = _mm_set1_ps(at.Y);
    __m128 const vh = _mm_set1_ps(mH);
    // A record is fluidA, indexA, fluidB, indexB | stiffness, nearStiffness,
    // restDensity | distance, q, nx, ny: three 16-byte stores, the second
    // overlapped by the third.
    static_assert(offsetof(ParticlePair, stiffness) == 16 && offsetof(ParticlePair, distance) == 28 &&
                      offsetof(ParticlePair, ny) == 40,
                  "the record's layout the stores below assume");
    __m128i const leader = _mm_set_epi32(0, 0, i, a);
    __m128 const coefficients = _mm_set_ps(0.0f, descA.restDensity, descA.nearStiffness, descA.stiffness);
    float const speedA = speed[keyA];
    Ostra::Vector2 const velocityA = velocity[keyA];
    __m128 const vBubbleSpeed = _mm_set1_ps(descA.collisionBubbleSpeed);
    __m128 const fastA = _mm_cmpgt_ps(_mm_set1_ps(speedA), vBubbleSpeed);
    __m128 const vvx = _mm_set1_ps(velocityA.X);
    __m128 const vvy = _mm_set1_ps(velocityA.Y);

    // A particle's two sums, moved as the 8-byte __m64 (which may alias a StepDensity).
    auto const sums64 = [](StepDensity* d) { return reinterpret_cast<__m64*>(d); };
    // B's key is above A's, so A's own sums can stay in a register (the low two lanes).
    __m128 sumsA = _mm_loadl_pi(_mm_setzero_ps(), sums64(&density[keyA]));
    for (int c = 0; c < found; c += 4) {
        GroupMeasures m = measureGroup(partners + c, entryX, entryY, vax, vay, vh);
        int const e0 = partners[c];
        int const e1 = partners[c + 1];
        int const e2 = partners[c + 2];
        int const e3 = partners[c + 3];
        // Each partner adds q^2 to the density and q^3 to the near density: (q^2, q^3) per lane.
        __m128 const q2 = _mm_mul_ps(m.q, m.q);
        __m128 const q3 = _mm_mul_ps(q2, m.q);
        __m128 const adds01 = _mm_unpacklo_ps(q2, q3);
        __m128 const adds23 = _mm_unpackhi_ps(q2, q3);
        __m128 const adds[4] = {adds01, _mm_movehl_ps(adds01, adds01), adds23, _mm_movehl_ps(adds23, adds23)};
        int const keyB[4] = {entryKey[e0], entryKey[e1], entryKey[e2], entryKey[e3]};
        int const b[4] = {entryFluid[e0], entryFluid[e1], entryFluid[e2], entryFluid[e3]};
        int bubbling = 0;
        if (bubbles) {
            // Slow couples, and couples moving the same way, never bubble.
            __m128 const speedB = _mm_set_ps(speed[keyB[3]], speed[keyB[2]], speed[keyB[1]], speed[keyB[0]]);
            auto const at64 = [velocity](int key) { return reinterpret_cast<__m64 const*>(&velocity[key]); };
            __m128 const v01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at64(keyB[0])), at64(keyB[1]));
            __m128 const v23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at64(keyB[2])), at64(keyB[3]));
            __m128 const vbx = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 const vby = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 const fast = _mm_or_ps(fastA, _mm_cmpgt_ps(speedB, vBubbleSpeed));
            __m128 const dot = _mm_add_ps(_mm_mul_ps(vvx, vbx), _mm_mul_ps(vvy, vby));
            bubbling = _mm_movemask_ps(_mm_and_ps(fast, _mm_cmpngt_ps(dot, _mm_setzero_ps())));
        }
        _MM_TRANSPOSE4_PS(m.r, m.q, m.nx, m.ny);
        __m128 const tails[4] = {m.r, m.q, m.nx, m.ny};
        int const lanes = std::min(4, found - c);
        for (int l = 0; l < lanes; ++l) {
            char* const record = reinterpret_cast<char*>(out + c + l);
            int const j = keyB[l] - b[l] * cap;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(record), _mm_or_si128(leader, _mm_set_epi32(j, b[l], 0, 0)));
            _mm_storeu_ps(reinterpret_cast<float*>(record + offsetof(ParticlePair, stiffness)), coefficients);
            _mm_storeu_ps(reinterpret_cast<float*>(record + offsetof(ParticlePair, distance)), tails[l]);
            keysOut[c + l] = {keyA, keyB[l]};
            sumsA = _mm_add_ps(sumsA, adds[l]);
            __m64* const sumsB = sums64(&density[keyB[l]]);
            _mm_storel_pi(sumsB, _mm_add_ps(_mm_loadl_pi(_mm_setzero_ps(), sumsB), adds[l]));
        }
        // The bubbles read no density: made in the order found, as after the pairs.
        for (bubbling &= (1 << lanes) - 1; bubbling != 0; bubbling &= bubbling - 1) {
            int const l = __builtin_ctz(static_cast<unsigned>(bubbling));
            _collisionBubbles(ParticleDescription{a, i}, ParticleDescription{b[l], keyB[l] - b[l] * cap}, speedA,
                              speed[keyB[l]]);
        }
    }
    _mm_storel_pi(sums64(&density[keyA]), sumsA);
}
#endif

void Fluids::_calculate_densities()
{
    _gatherStep();
    _fillCellEntries();
    // Counted in a local: the pair records' stores could otherwise be taken to change it.
    int pairCount = 0;

    int const cap = mParticlesPerFluid;
    int const capacity = static_cast<int>(mPairs.size());
    int const cellCountTotal = mCellParticles->getCount();
    // Raw arrays: the pair records' stores could otherwise be taken to move the vectors' buffers.
    ParticlePair* pairs = mPairs.data();
    std::pair<int, int>* pairKeys = mPairKeys.data();
    StepDensity* density = mStepDensity.data();
    int const* foundKey = mFoundKey.data();
    int const* foundFluid = mFoundFluid.data();
    float const* foundQ = mFoundQ.data();
    float const* foundDistance = mFoundDistance.data();
    float const* foundNx = mFoundNx.data();
    float const* foundNy = mFoundNy.data();
    // Set when a couple is found with the table full: the pass ends there,
    // and the particles not yet visited get neither gravity nor density.
    bool tableFull = false;
    for (int a = 0; a < TC::NUM_FLUID_TYPES && !tableFull; ++a) {
        Ostra::FluidParticleSet* setA = mFluids[a].particles;
        if (setA->mLiveCount == 0) {
            continue;
        }
        TC::FluidDescription const& descA = mFluids[a].description;
        float const hSquared = descA.hSquared;
        // Steam leading a couple passes through water, and through ooze unless the ooze is cold.
        bool const steamLeads = a == TC::FT_STEAM;
        float const stiffness = descA.stiffness;
        float const nearStiffness = descA.nearStiffness;
        float const restDensity = descA.restDensity;
        bool const bubbles = descA.collisionBubbles;
        float const bubbleSpeed = descA.collisionBubbleSpeed;
        // Whether a couple led by this fluid can be reported at all.
        bool reports = false;
        for (int b = a; b < TC::NUM_FLUID_TYPES; ++b) {
            reports = reports || mBehaviorTable[a][b] != nullptr;
        }
        int const last = setA->getLastIndexToVisit();
        for (int i = 0; i <= last && !tableFull; ++i) {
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
#if defined(__SSE2__)
            if (found <= capacity - pairCount) {
                _pairPartners(a, i, at, found, pairCount);
                if (reports) {
                    // The first partner close enough whose couple has a behaviour, as the loop below finds it.
                    for (int c = 0; c < found; ++c) {
                        ParticlePair const& pair = pairs[pairCount + c];
                        if (pair.distance < mCollisionDistance) {
                            if (CollisionBehavior* behavior = mBehaviorTable[a][pair.fluidB]) {
                                Ostra::Vector2 const other =
                                    mStepPosition[static_cast<size_t>(pairKeys[pairCount + c].second)];
                                behavior->records.push_back(FluidCollisionRecord{
                                    {a, i}, {pair.fluidB, pair.indexB}, at + (other - at) * 0.5f});
                                break;
                            }
                        }
                    }
                }
                pairCount += found;
                continue;
            }
#endif
            _measurePartners(at, found);

            // In the order found: first the pairs and densities, then the
            // first report and the bubbles (which read no density). Only the
            // couples that fit in the table count; the first that does not ends the pass.
            float densityA = density[keyA].density;
            float nearDensityA = density[keyA].nearDensity;
            int const room = std::min(found, capacity - pairCount);
            tableFull = room < found;
            for (int c = 0; c < room; ++c) {
                int const keyB = foundKey[c];
                int const b = foundFluid[c];
                float const q = foundQ[c];
                ParticlePair& pair = pairs[pairCount + c];
                pair.fluidA = a;
                pair.indexA = i;
                pair.fluidB = b;
                pair.indexB = keyB - b * cap;
                pair.stiffness = stiffness;
                pair.nearStiffness = nearStiffness;
                pair.restDensity = restDensity;
                pair.distance = foundDistance[c];
                pair.q = q;
                pair.nx = foundNx[c];
                pair.ny = foundNy[c];
                pairKeys[pairCount + c] = {keyA, keyB};
                float const q2 = q * q;
                float const q3 = q2 * q;
                // B's key is above A's, so A's own sums can stay in registers.
                densityA += q2;
                density[keyB].density += q2;
                nearDensityA += q3;
                density[keyB].nearDensity += q3;
            }
            pairCount += room;
            if (reports || bubbles) {
                float const speedA = mStepSpeed[static_cast<size_t>(keyA)];
                Ostra::Vector2 const velocityA = mStepVelocity[static_cast<size_t>(keyA)];
                bool recorded = false;
                for (int c = 0; c < room; ++c) {
                    size_t const m = static_cast<size_t>(c);
                    int const keyB = mFoundKey[m];
                    int const b = mFoundFluid[m];
                    int const j = keyB - b * cap;
                    if (reports && !recorded && mFoundDistance[m] < mCollisionDistance) {
                        if (CollisionBehavior* behavior = mBehaviorTable[a][b]) {
                            Ostra::Vector2 const other = mStepPosition[static_cast<size_t>(keyB)];
                            behavior->records.push_back(FluidCollisionRecord{{a, i}, {b, j}, at + (other - at) * 0.5f});
                            recorded = true;
                        }
                    }
                    if (bubbles) {
                        float const speedB = mStepSpeed[static_cast<size_t>(keyB)];
                        // Slow couples, and couples moving the same way, never
                        // bubble. The tests are repeated inside and only save the
                        // call here, taken as one branch: each alone is too irregular to predict.
                        bool const fast = (speedA > bubbleSpeed) | (speedB > bubbleSpeed);
                        bool const headOn = !(velocityA.dot(mStepVelocity[static_cast<size_t>(keyB)]) > 0.0f);
                        if (fast & headOn) {
                            _collisionBubbles(ParticleDescription{a, i}, ParticleDescription{b, j}, speedA, speedB);
                        }
                    }
                }
            }
            density[keyA] = StepDensity{densityA, nearDensityA};
        }
    }
    mPairCount = pairCount;

    // The densities go to the particles now: the reports' receivers and the orphan rule read them there.
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids[f].particles;
        if (set->mLiveCount == 0) {
            continue;
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            particleDensity(set->mParticles[i]) = mStepDensity[k].density;
            particleNearDensity(set->mParticles[i]) = mStepDensity[k].nearDensity;
        }
    }
}

void Fluids::_calculate_pressure()
{
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = mPairs[static_cast<size_t>(k)];
        size_t const a = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].first);
        size_t const b = static_cast<size_t>(mPairKeys[static_cast<size_t>(k)].second);
        StepDensity const densityA = mStepDensity[a];
        StepDensity const densityB = mStepDensity[b];
        float const pressure = p.q * p.stiffness * (densityA.density + densityB.density - 2.0f * p.restDensity);
        float const nearPressure = p.q * p.q * p.nearStiffness * (densityA.nearDensity + densityB.nearDensity);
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
#if defined(__SSE2__)
    // Only partners moving the same way are pulled toward their mean velocity.
    // That test is too irregular to branch on, and a select after the sum
    // would lengthen the chain each particle's force runs through: the pull is
    // chosen before the sum instead, and a couple moving apart adds -0, which
    // gives back every force bit for bit (even a -0 force).
    __m128 const vRate = _mm_set1_ps(rate);
    __m128 const half = _mm_set1_ps(0.5f);
    __m128 const minusZero = _mm_set1_ps(-0.0f);
    ParticlePair const* pairs = mPairs.data();
    std::pair<int, int> const* keys = mPairKeys.data();
    Ostra::Vector2 const* velocity = mStepVelocity.data();
    Ostra::Vector2* force = mStepForce.data();
    float const* mass = mStepMass.data();
    // (x, y) in the low lanes, moved as the 8-byte __m64 (which may alias a Vector2).
    auto const load = [](Ostra::Vector2 const* v) {
        return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<__m64 const*>(v));
    };
    for (int k = 0; k < mPairCount; ++k) {
        ParticlePair const& p = pairs[k];
        size_t const a = static_cast<size_t>(keys[k].first);
        size_t const b = static_cast<size_t>(keys[k].second);
        __m128 const velocityA = load(&velocity[a]);
        __m128 const velocityB = load(&velocity[b]);
        // (vA + vB) / 2 as a product: halving is exact either way.
        __m128 const mean = _mm_mul_ps(_mm_add_ps(velocityA, velocityB), half);
        __m128 const pullA = _mm_mul_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(mean, velocityA), vRate), _mm_set1_ps(p.q)),
                       _mm_set1_ps(viscosity[p.fluidA])),
            _mm_set1_ps(mass[a]));
        __m128 const pullB = _mm_mul_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(mean, velocityB), vRate), _mm_set1_ps(p.q)),
                       _mm_set1_ps(viscosity[p.fluidB])),
            _mm_set1_ps(mass[b]));
        __m128 const products = _mm_mul_ps(velocityA, velocityB);
        __m128 const dot = _mm_add_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
        __m128 const sameWay = _mm_shuffle_ps(_mm_cmpgt_ss(dot, _mm_setzero_ps()), dot, _MM_SHUFFLE(0, 0, 0, 0));
        __m128 const addA = _mm_or_ps(_mm_and_ps(sameWay, pullA), _mm_andnot_ps(sameWay, minusZero));
        __m128 const addB = _mm_or_ps(_mm_and_ps(sameWay, pullB), _mm_andnot_ps(sameWay, minusZero));
        _mm_storel_pi(reinterpret_cast<__m64*>(&force[a]), _mm_add_ps(load(&force[a]), addA));
        _mm_storel_pi(reinterpret_cast<__m64*>(&force[b]), _mm_add_ps(load(&force[b]), addB));
    }
#else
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
#endif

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
        // The slot is damped, whichever particle holds it now.
        if (_isValidHandle(handle)) {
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
    float const notANumber = std::numeric_limits<float>::quiet_NaN();
    // Raw arrays: the byte stores below could otherwise be taken to move the vectors' buffers.
    unsigned char* sameSlot = mStepSame.data();
    Ostra::Vector2* stepPosition = mStepPosition.data();
    float* stepMass = mStepMass.data();
    uint32_t const* stepGeneration = mStepGeneration.data();
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticle const* particles = mFluids[f].particles->mParticles.data();
        // Every slot, not only up to the highest live one: a pair may name a
        // slot above it whose particle was removed since.
        uint32_t const* generation = mSlotGenerations[static_cast<size_t>(f)].data();
        for (int i = 0; i < cap; ++i) {
            size_t const k = static_cast<size_t>(f * cap + i);
            Ostra::FluidParticle const& p = particles[i];
            bool const same = p.mAlive && generation[i] == stepGeneration[k];
            sameSlot[k] = same ? 1 : 0;
            // A gone partner's copy is not a number: never closer than anything, it moves nothing.
            stepPosition[k] = same ? p.mPosition : Ostra::Vector2(notANumber, notANumber);
            if (same) {
                stepMass[k] = p.mMass;
            }
        }
    }
    // The pairs of one particle A are one run of the table, and A is no
    // partner inside its own run (partners have higher keys): A's position and
    // mass stay in registers through the run and A's position is stored once
    // at its end. Each close pair's move waits for the one before (they share
    // particles); a pair that is not close moves nothing, so it is skipped at
    // once rather than computed and discarded, which keeps it off that chain.
    std::pair<int, int> const* keys = mPairKeys.data();
    int const pairCount = mPairCount;
    Ostra::Vector2* position = mStepPosition.data();
    float const* mass = mStepMass.data();
    unsigned char const* same = mStepSame.data();
    float const constraintDistance = mConstraintDistance;
    float const constraintDistanceSquared = mConstraintDistanceSquared;
    int k = 0;
    while (k < pairCount) {
        int const keyA = keys[k].first;
        size_t const a = static_cast<size_t>(keyA);
        if (!same[a]) {
            while (k < pairCount && keys[k].first == keyA) {
                ++k;
            }
            continue;
        }
        float const massA = mass[a];
#if defined(__SSE2__)
        // (x, y) in the low lanes, moved as the 8-byte __m64 (which may alias
        // a Vector2); the root's bit halving stays in the vector unit.
        __m128 positionA = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<__m64 const*>(&position[a]));
        for (; k < pairCount && keys[k].first == keyA; ++k) {
            size_t const b = static_cast<size_t>(keys[k].second);
            __m64* const atB = reinterpret_cast<__m64*>(&position[b]);
            __m128 const positionB = _mm_loadl_pi(_mm_setzero_ps(), atB);
            __m128 const d = _mm_sub_ps(positionB, positionA);
            __m128 const squares = _mm_mul_ps(d, d);
            __m128 const d2 = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
            if (!(_mm_cvtss_f32(d2) < constraintDistanceSquared)) {
                continue;
            }
            __m128 const root = FluidGridTools::fastSqrt4(d2);
            float const r = _mm_cvtss_f32(root);
            __m128 const unit = r > kMinNormaliseDistance ? _mm_div_ps(d, _mm_shuffle_ps(root, root, 0)) : d;
            float const share = mass[b] / (massA + mass[b]);
            float const c = TC::CONSTRAINT_RESOLUTION_FACTOR * (constraintDistance - r);
            __m128 const push = _mm_mul_ps(unit, _mm_set1_ps(c));
            positionA = _mm_sub_ps(positionA, _mm_mul_ps(push, _mm_set1_ps(share)));
            _mm_storel_pi(atB, _mm_add_ps(positionB, _mm_mul_ps(push, _mm_set1_ps(1.0f - share))));
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(&position[a]), positionA);
#else
        Ostra::Vector2 positionA = position[a];
        for (; k < pairCount && keys[k].first == keyA; ++k) {
            size_t const b = static_cast<size_t>(keys[k].second);
            Ostra::Vector2 const positionB = position[b];
            Ostra::Vector2 const d = positionB - positionA;
            float const d2 = d.X * d.X + d.Y * d.Y;
            if (!(d2 < constraintDistanceSquared)) {
                continue;
            }
            float const r = fastDistance(d2);
            Ostra::Vector2 const scaled = d / r;
            Ostra::Vector2 const unit = r > kMinNormaliseDistance ? scaled : d;
            float const share = mass[b] / (massA + mass[b]);
            float const c = TC::CONSTRAINT_RESOLUTION_FACTOR * (constraintDistance - r);
            positionA = positionA - unit * c * share;
            position[b] = positionB + unit * c * (1.0f - share);
        }
        position[a] = positionA;
#endif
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
