/*
 * Acts on the contact records gathered by the fluid step, turning them into particle changes,
 * flags, sound levels and short-lived effect particles. registerWith binds a callback to each pair
 * of types and stores the Fluids pointer the callbacks use later. A record's first particle is of
 * the lower or equal type, so a callback can take second to be the contaminated water, lava or mud
 * without testing both ways round. Conversions and removals go back through Fluids, which keeps
 * its cell lists in step. The splash, steam and explosion effects share _emit and are skipped
 * without an effect set.
 */
#include "earlier_game/world/KesselFluidReactions.h"
#include "earlier_game/world/KesselRandom.h"

#include <cstdlib>
#include <vector>

namespace Kessel {

using namespace KesselConstants;

namespace {

using Records = std::vector<Fluids::FluidCollisionRecord>;

// Scales one draw into the range, taking effectRand to span 0 to RAND_MAX: for 2 to 3, a draw of
// half RAND_MAX gives 2.5. Both ends can come out.
float randomBetween(float low, float high)
{
    return low + (high - low) * (static_cast<float>(effectRand()) / static_cast<float>(RAND_MAX));
}

bool coinFlip()
{
    return (effectRand() & 1) != 0;
}

constexpr float kPi = 3.14159265f;

}  // namespace

FluidReactions::FluidReactions()
    : mFluids(nullptr),
      mWaterLost(false),
      mMixSoundVolumes(),
      mEffectParticles(nullptr),
      mWaterTurnsIntoMud(false)
{
}

// Keeps the address of fluids, so it must stay alive as long as the callbacks can run. A second
// call on the same Fluids replaces the table entries but leaves the earlier behaviours allocated
// until that Fluids is destroyed.
void FluidReactions::registerWith(Fluids& fluids)
{
    mFluids = &fluids;
    struct Entry {
        int a;
        int b;
        void (FluidReactions::*method)(void*);
        int userValue;
    };
    // Each row names the lower type first, matching the order of first and second in the records.
    // mWaterTurnsIntoMud is read here for the user value and again on each water and mud contact,
    // so set it before registering to keep the two in agreement.
    Entry const table[] = {
        {FT_WATER, FT_CONTAMINATED_WATER, &FluidReactions::_fluidCollisionCallback_AtoB, 1},
        {FT_WATER, FT_LAVA, &FluidReactions::_fluidCollisionCallbackWaterVsLava, 0},
        {FT_CONTAMINATED_WATER, FT_LAVA, &FluidReactions::_fluidCollisionCallbackContaminatedVsLava, 4},
        {FT_MUD, FT_CONTAMINATED_WATER, &FluidReactions::_fluidCollisionCallback_AtoB, 1},
        {FT_MUD, FT_LAVA, &FluidReactions::_fluidCollisionCallbackWaterVsLava, 0},
        {FT_MUD, FT_MUD, &FluidReactions::_fluidCollisionCallbackMudVsMud, 0},
        {FT_WATER, FT_MUD, &FluidReactions::_fluidCollisionCallbackWaterVsMud, mWaterTurnsIntoMud ? 1 : 0},
        {FT_STEAM, FT_MUD, &FluidReactions::_fluidCollisionCallbackMoisten, 0},
    };
    for (Entry const& e : table) {
        // Ownership passes to fluids in addCollisionBehavior below, and its destructor deletes the
        // behaviour; nothing is to be freed here.
        Fluids::CollisionBehavior* behavior = new Fluids::CollisionBehavior();
        behavior->userValue = e.userValue;
        behavior->userIndexA = e.a;
        behavior->userIndexB = e.b;
        behavior->callback = Ostra::makeCallback(this, e.method);
        fluids.addCollisionBehavior(e.a, e.b, behavior);
    }
}

// Resolves a handle to its particle, or null for a missing set, an index out of range or a free
// slot. The stamp is not compared, so a slot refilled since the record was made yields its new
// occupant. Use the pointer at once and don't store it.
Ostra::FluidParticle* FluidReactions::_live(ParticleDescription const& pd)
{
    Ostra::FluidParticleSet* set = mFluids ? mFluids->getParticlesForFluid(pd.fluid) : nullptr;
    if (!set || pd.index < 0 || pd.index >= static_cast<int>(set->mParticles.size())) {
        return nullptr;
    }
    Ostra::FluidParticle& p = set->mParticles[pd.index];
    return p.mAlive ? &p : nullptr;
}

// ---------------------------------------------------------------------------
// Callbacks

void FluidReactions::_fluidCollisionCallback_AtoB(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records || !mFluids) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& r : *records) {
        // Water turning into mud also comes through here, and then second is mud: the particle is
        // converted with no splash and no water counted as lost.
        if (r.second.fluid == FT_CONTAMINATED_WATER) {
            mWaterLost = true;
            mMixSoundVolumes[FT_CONTAMINATED_WATER] = kMixSoundVolume;
            _splash(r.contactPoint);
        }
        // The target type is taken from second, so one callback serves several pairs. If first was
        // already converted by an earlier record, its free slot is left alone, though the splash
        // above has still played.
        mFluids->changeParticleToFluidType(r.second.fluid, r.first);
    }
}

void FluidReactions::_fluidCollisionCallbackWaterVsLava(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& r : *records) {
        if (r.second.fluid != FT_LAVA) {
            continue;
        }
        // Only the flag, the sound and the effect are handled here; the water particle itself is
        // not removed by this callback.
        mWaterLost = true;
        mMixSoundVolumes[FT_LAVA] = kMixSoundVolume;
        _steamBurst(r.contactPoint);
    }
}

void FluidReactions::_fluidCollisionCallbackContaminatedVsLava(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records || records->empty()) {
        return;
    }
    if (mBombCallback.get()) {
        // The local shared pointer keeps the callback object alive through the call, even if the
        // invoked code replaces or clears mBombCallback.
        Ostra::SharedPtr<Ostra::Callback> held = mBombCallback;
        bool isBombObject = false;
        held->invoke(&isBombObject);
    }
    float const radius = CONTAMINATED_VS_LAVA_BOMB_RADIUS;
    // Particles are removed only inside this fraction of the radius, while terrain clearing and
    // the push get the full radius.
    float const kill = radius * CONTAMINATED_VS_LAVA_BOMB_RADIUS_KILL_PERCENT;
    for (Fluids::FluidCollisionRecord const& r : *records) {
        Ostra::Vector2 const p = r.contactPoint;
        if (mClearTerrain) {
            mClearTerrain(p, radius);
        }
        if (mFluids) {
            // f stays within the fluid types, so getParticlesForFluid cannot return null here.
            // Every fluid is scanned, including the two that reacted, and the scan repeats for
            // each record.
            for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
                Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
                int const last = set->getLastIndexToVisit();
                for (int i = 0; i <= last; ++i) {
                    Ostra::FluidParticle const& q = set->mParticles[i];
                    if (!q.mAlive) {
                        continue;
                    }
                    Ostra::Vector2 const d = q.mPosition - p;
                    // Compares squares to avoid a root. With a kill distance of 2, an offset of
                    // (1, 1) gives 2 < 4 and the particle goes; (2, 0) gives 4, which is not below
                    // 4, and it stays.
                    if (d.X * d.X + d.Y * d.Y < kill * kill) {
                        // The stamp of 1 is a filler: removeParticle and the cell list search look
                        // only at fluid and slot.
                        mFluids->removeParticle(ParticleDescription{f, i, 1});
                    }
                }
            }
        }
        if (mNotifyExplosion) {
            mNotifyExplosion(p);
        }
        // Runs after the removal, so the force hook finds the particles within the kill distance
        // already gone.
        if (mApplyBombForce) {
            mApplyBombForce(p, radius, CONTAMINATED_VS_LAVA_BOMB_POWER);
        }
        _explosion(p);
    }
}

// Moves only the drier particle toward the wetter one, whose own value stays as it was, so
// moisture spreads without being used up. With a rate of 0.1 and dryness 0.2 and 0.8, the second
// becomes 0.8 + 0.1 * (0.2 - 0.8) = 0.74. Equal values are left alone.
void FluidReactions::_fluidCollisionCallbackMudVsMud(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records || !mFluids) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& r : *records) {
        Ostra::FluidParticle* first = _live(r.first);
        Ostra::FluidParticle* second = _live(r.second);
        if (!first || !second) {
            continue;
        }
        float const rate = mFluids->mFluidList[r.first.fluid].description.moistureSpreadRate;
        float& d1 = particleDryness(*first);
        float& d2 = particleDryness(*second);
        if (d1 < d2) {
            d2 += rate * (d1 - d2);
        } else if (d1 > d2) {
            d1 += rate * (d2 - d1);
        }
    }
}

void FluidReactions::_fluidCollisionCallbackWaterVsMud(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records) {
        return;
    }
    // Both branches set the mud's dryness to 0; this one then also converts the water, whose
    // target type is second's fluid, mud.
    if (mWaterTurnsIntoMud) {
        _fluidCollisionCallbackMoisten(data);
        _fluidCollisionCallback_AtoB(data);
    } else {
        for (Fluids::FluidCollisionRecord const& r : *records) {
            if (Ostra::FluidParticle* mud = _live(r.second)) {
                particleDryness(*mud) = 0.0f;
            }
        }
    }
    mMixSoundVolumes[FT_MUD] = kMixSoundVolume;
}

// Relies on second being the mud, which holds for steam and water because both types come before
// mud.
void FluidReactions::_fluidCollisionCallbackMoisten(void* data)
{
    Records const* records = static_cast<Records const*>(data);
    if (!records) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& r : *records) {
        if (Ostra::FluidParticle* mud = _live(r.second)) {
            particleDryness(*mud) = 0.0f;
        }
    }
}

// ---------------------------------------------------------------------------
// Effects

void FluidReactions::_emit(Ostra::Vector2 const& at, int texture, float sizeLow, float sizeHigh, float lifeLow,
                           float lifeHigh, float sideways, float spin, float angle)
{
    // The caller must have checked mEffectParticles, which is used below without a test. A
    // sideways value of 0 starts the particle exactly at the given x.
    Ostra::Vector2 const start(at.X + randomBetween(-sideways, sideways), at.Y);
    // The previous position a little below and to the side: the particle rises and drifts.
    Ostra::Vector2 const previous(start.X + randomBetween(-0.15f, 0.15f), start.Y - randomBetween(0.025f, 0.275f));
    float const size = randomBetween(sizeLow, sizeHigh);
    int index = -1;
    mEffectParticles->addParticle(1.0f, start, previous, angle, Ostra::Vector2(size, size), Ostra::Vector2::Zero,
                                  Ostra::Vector2::Zero, randomBetween(lifeLow, lifeHigh), spin, texture, index);
}

void FluidReactions::_splash(Ostra::Vector2 const& at)
{
    if (!mEffectParticles) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        _emit(at, 23, 2.0f, 3.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    }
    _emit(at, 28, 1.0f, 2.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    if (coinFlip()) {
        _emit(at, 28, 3.0f, 4.0f, 1.15f, 1.25f, 0.5f, 0.0f, 180.0f);
    }
}

void FluidReactions::_steamBurst(Ostra::Vector2 const& at)
{
    if (!mEffectParticles) {
        return;
    }
    _emit(at, 24, 1.0f, 3.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    _emit(at, 30, 1.0f, 2.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    // The spin is drawn in degrees and passed on in radians with a random sign, so 90 becomes
    // about 1.571 or -1.571. The starting angle in the next call is passed unconverted, between 0
    // and 360.
    float const spin = randomBetween(90.0f, 180.0f) * kPi / 180.0f * (coinFlip() ? 1.0f : -1.0f);
    _emit(at, 25 + effectRand() % 3, 2.0f, 4.0f, 0.65f, 0.75f, 0.5f, spin, randomBetween(0.0f, 360.0f));
}

void FluidReactions::_explosion(Ostra::Vector2 const& at)
{
    if (!mEffectParticles) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        _emit(at, coinFlip() ? 23 : 24, 2.0f, 3.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    }
    _emit(at, 28, 1.0f, 2.0f, 0.5f, 0.6f, 0.0f, 0.0f, 180.0f);
    for (int k = 0; k < 2; ++k) {
        float const spin = randomBetween(90.0f, 180.0f) * kPi / 180.0f * (coinFlip() ? 1.0f : -1.0f);
        _emit(at, 25 + effectRand() % 3, 3.0f, 4.0f, 0.5f, 0.6f, 0.5f, spin, randomBetween(0.0f, 360.0f));
    }
    if (coinFlip()) {
        _emit(at, 28, 3.0f, 4.0f, 1.15f, 1.25f, 0.5f, 0.0f, 180.0f);
    }
    for (int k = 0; k < 4; ++k) {
        // Equal current and previous positions give the flash no starting motion. This bypasses
        // _emit, which would add drift and would not hand back the slot index needed below.
        Ostra::Vector2 const place(at.X + randomBetween(-2.5f, 2.5f), at.Y + randomBetween(-2.5f, 2.5f));
        float const size = randomBetween(1.0f, 3.0f);
        int index = -1;
        if (!mEffectParticles->addParticle(0.1f, place, place, randomBetween(0.0f, 360.0f), Ostra::Vector2(size, size),
                                           Ostra::Vector2::Zero, Ostra::Vector2::Zero, 0.5f, 0.0f, 32, index)) {
            // When the set has no room, index names no particle, so the settings below must be
            // skipped.
            continue;
        }
        Ostra::Particle& flash = mEffectParticles->mParticles[index];
        flash.mFlag = false;  // no gravity: a still flash
        // The flash starts 1 to 3 across and ends 9 to 10 across, so it always grows. Its fade
        // time of at most 0.5 does not exceed its lifetime of 0.5.
        float const end = randomBetween(9.0f, 10.0f);
        flash.mEndSize = Ostra::Vector2(end, end);
        flash.mFadeOutTime = randomBetween(0.15f, 0.5f);
    }
}

}  // namespace Kessel
