/*
 * Trades steam for dripping water. particleHasCollided puts one water entry in mQueue per steam
 * particle and marks the steam for removal; update turns elapsed time into a number of due drips,
 * and _emit takes up to that many entries off the queue and adds them to the fluid store. Mouth
 * points and their percent ranges are parallel lists filled through setProperties, and
 * mRecentEmissions remembers the latest drips so that _pushApartRecent can make room before
 * another one appears. The glow and shine run on their own timers, apart from the queue.
 */
#include "game/objects/IcyHot.h"

#include "game/objects/ApproxMath.h"
#include "game/objects/IcyHotRules.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <cmath>
#include <cstdlib>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::SpriteBatch;
using Ostra::Vector2;

namespace Tarrow {

IcyHot::IcyHot(Vector2 position, float angle, Vector2 scale, Fluids* fluids)
    : InteractiveObject(position, angle, scale, false, false)
    , mRecentEmissions(kRecentEmissions)
    , mOffsetVariation(0.0f)
    , mFluids(fluids)
    , mParticleSpeed(1.0f)
    , mParticlesPerSecond(1)
    , mEmissionAccumulator(0.0f)
    , mTemperatureType(TEMPERATURE_COLD)
    , mIsIcicle(false)
    , mShineTimer(0.0f)
    , mShowGlow(true)
    , mGlowPhase(0.0f)
    , mGlowRising(true)
{
    mType = KIND_ICY_HOT;
}

void IcyHot::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    // Seeded with the current fields, so a key the list lacks keeps its value; the base load calls
    // this once for a file's defaults and again for the instance's properties.
    IcyHotRules::Keys keys{mTemperatureType, mIsIcicle, mParticleSpeed, mParticlesPerSecond,
                           mOffsetVariation, mShowGlow, {}};
    IcyHotRules::readKeys(list, keys);
    mTemperatureType = keys.temperatureType;
    mIsIcicle = keys.icicle;
    mParticleSpeed = keys.particleSpeed;
    mParticlesPerSecond = keys.particlesPerSecond;
    mOffsetVariation = keys.offsetVariation;
    mShowGlow = keys.showGlow;
    for (auto const& mouth : keys.mouths) {
        addOffsetToMouthWithProbability(mouth.first, mouth.second);
    }

    if (mShowGlow) {
        mGlowPhase = float(std::rand() % 10001) * 0.0005f;
    } else if (Sprite* glowSprite = _foregroundSprite(0)) {
        glowSprite->colour = Color(255, 255, 255, 255);
    }
}

void IcyHot::addOffsetToMouthWithProbability(Vector2 const& offset, float probability)
{
    // Both lists grow together because _emit uses a range's index to look up the offset.
    appendPercentRange(mOffsetRanges, probability);
    mSpawnOffsets.push_back(offset);
}

void IcyHot::_initFinished()
{
    if (isColdIcicle()) {
        if (Sprite* body = _foregroundSprite(1)) {
            body->playAnimation("ICICLE_IDLE");
        }
    }
}

void IcyHot::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    if (particle.fluid != TC::FT_STEAM) {
        remove = false;
        _handleCollision(fluids, particle, shape);
        return;
    }
    mQueue.push_back(TC::FT_WATER);
    if (mStateChangeCallback.get() != nullptr) {
        IcyHotStateChangeParameters parameters{1, Vector2(0.0f, 0.0f)};
        Ostra::FluidParticleSet* steam = fluids != nullptr ? fluids->getParticlesForFluid(TC::FT_STEAM) : nullptr;
        if (steam != nullptr && particle.index >= 0 && size_t(particle.index) < steam->mParticles.size()) {
            parameters.position = steam->mParticles[size_t(particle.index)].mPosition;
        }
        mStateChangeCallback->invoke(&parameters);
    }
    remove = true;
}

void IcyHot::update(float dt)
{
    InteractiveObject::update(dt);

    mShineTimer += dt;
    if (mShineTimer >= kShinePeriod) {
        mShineTimer = 0.0f;
        if (isColdIcicle()) {
            if (Sprite* body = _foregroundSprite(1)) {
                body->playAnimation("ICICLE_SHINE");
            }
        }
    }

    if (mShowGlow) {
        IcyHotRules::stepGlow(mGlowPhase, mGlowRising, dt, kGlowPeriodHalf);
        int const d = IcyHotRules::glowLevel(mGlowPhase);
        if (Sprite* glowSprite = _foregroundSprite(0)) {
            glowSprite->colour = Color(d, d, d, d);
        }
    }

    // Only the fraction is carried, even while the queue is empty, so idle time never builds up a
    // burst. At 30 per second and a step of 0.05 s, 1.5 are due: one drips, 0.5 stays, and the
    // next step has 2.
    float const due = mEmissionAccumulator + float(mParticlesPerSecond) * dt;
    int const count = int(due);
    mEmissionAccumulator = due - float(count);
    if (mQueue.empty() || count < 1) {
        return;
    }
    _emit(count, dt);
}

void IcyHot::_emit(int count, float dt)
{
    Vector2 const scale = getWorldScale();
    float const angle = getWorldAngle();
    Vector2 const position = getWorldPosition();
    float const c = std::cos(angle);
    float const s = std::sin(angle);

    Vector2 offset(0.0f, 0.0f);
    for (int emitted = 0; emitted < count && !mQueue.empty(); ++emitted) {
        int const fluid = mQueue.front();

        // A draw that gives no usable index keeps the offset of the previous drip in this call, or
        // the object's origin for the first. Two mouths of probability 0.25 cover 0 to 24 and 25
        // to 50, so a draw of 70 lies in neither.
        int const mouth = pickPercentRange(mOffsetRanges, std::rand() % 100);
        if (mouth >= 0 && size_t(mouth) < mSpawnOffsets.size()) {
            offset = mSpawnOffsets[size_t(mouth)];
        }

        Vector2 const o(offset.X * scale.X, offset.Y * scale.Y);
        Vector2 const turned(o.X * c - o.Y * s, o.X * s + o.Y * c);
        // Jitter is added after the turn, so it stays along the world's x axis however the object
        // is rotated.
        float const jitter = IcyHotRules::jitter(mOffsetVariation);
        Vector2 const p = position + Vector2(turned.X + jitter, turned.Y);

        if (mFluids != nullptr && fluid >= 0 && fluid < TC::NUM_FLUID_TYPES) {
            _pushApartRecent(fluid, p);
            float const mass = mFluids->mFluids[size_t(fluid)].description.mass;
            // The second point is the previous position, placed above p: speed 2 with a step of
            // 0.02 s puts it 0.04 higher, which the particle carries as 2 units per second
            // downwards.
            int const index = mFluids->addParticle(fluid, mass, p, p + Vector2(0.0f, mParticleSpeed * dt), 0.0f);
            if (index >= 0) {
                mRecentEmissions.push(ParticleDescription{fluid, index});
            }
        }
        mQueue.pop_front();
    }
}

// Relies on the caller having checked mFluids and the fluid's range. The distance kept is the new
// fluid's h, whatever fluid the recent particle is; with h 0.5 and a gap of 0.3 the particle moves
// 0.201 away from p and ends about 0.501 from it. The added 0.001 lets the next pass find it
// clear, and a pass that moves nothing ends the work. A particle exactly at p is left alone,
// having no direction to move in.
void IcyHot::_pushApartRecent(int fluid, Vector2 const& p)
{
    TC::FluidDescription const& description = mFluids->mFluids[size_t(fluid)].description;
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        for (int age = 0; age < mRecentEmissions.getCount(); ++age) {
            ParticleDescription const& recent = mRecentEmissions[age];
            Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(recent.fluid);
            // A particle emitted earlier may have been removed since (its slot
            // is then dead, or reused by a later particle, which is still a
            // live particle to make room for).
            if (set == nullptr || recent.index < 0 || size_t(recent.index) >= set->mParticles.size() ||
                !set->mParticles[size_t(recent.index)].mAlive) {
                continue;
            }
            Ostra::FluidParticle& particle = set->mParticles[size_t(recent.index)];
            Vector2 const d = p - particle.mPosition;
            float const r2 = d.lengthSquared();
            if (r2 >= description.hSquared || r2 <= 0.0f) {
                continue;
            }
            double const push = double(description.h) - double(Fluids::fastDistance(r2)) + 0.001;
            Vector2 const direction = d * approxInverseSqrt(r2);
            // Both positions move, so the particle keeps its velocity.
            Vector2 const displacement = direction * float(-push);
            particle.mPosition += displacement;
            particle.mOldPosition += displacement;
            moved = true;
        }
        if (!moved) {
            break;
        }
    }
}

void IcyHot::draw(SpriteBatch* batch, DrawLayer, bool, float)
{
    Sprite* glowSprite = _foregroundSprite(0);
    Sprite* body = _foregroundSprite(1);
    if (batch == nullptr || glowSprite == nullptr || body == nullptr) {
        return;
    }
    // Queued sprites must go out before the blend mode changes, or they would be drawn with the
    // new one; the same holds for the glow before the normal mode returns. The glow's blend gives
    // scene x (1 + source colour - source alpha).
    batch->flush();
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    // The glow darkens or lightens what lies beneath it instead of covering it.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glowSprite->draw(batch);
    batch->flush();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    body->draw(batch);
}

Sprite* IcyHot::_foregroundSprite(size_t index) const
{
    return index < mForegroundSprites.size() ? mForegroundSprites[index].sprite : nullptr;
}

}  // namespace Tarrow
