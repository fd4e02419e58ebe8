/*
 * Steam that touches the object becomes queued water, which is paid out through the object's
 * mouths at a steady rate. particleHasCollided fills mParticleQueue, update turns elapsed time
 * into a number of drips due, and _drip places the front entries in the fluids and records them in
 * mRecentParticles, so that later drips can push them aside. The glow and body pointers stay null
 * until _initFinished has run, and a definition may lack either sprite, so their uses are guarded.
 */
#include "earlier_game/objects/KesselIcyHot.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselRandom.h"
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

namespace Kessel {

IcyHot::IcyHot(Vector2 position, float angle, Vector2 scale, Fluids* fluids)
    : InteractiveObject(position, angle, scale, false, false),
      mRecentParticles(kRecentParticles),
      mOffsetVariation(0.0f),
      mFluids(fluids),
      mParticleSpeed(1.0f),
      mParticlesPerSecond(1),
      mEmitAccumulator(0.0f),
      mTemperatureType(TEMPERATURE_COLD),
      // Only "ObjectType" "icicle" makes an icicle.
      mIcyObjectType(ICY_OBJECT_PLAIN),
      mShineTimer(0.0f),
      mShowGlow(true),
      mGlowPhase(0.0f),
      mGlowRising(true),
      mGlow(nullptr),
      mBody(nullptr)
{
    mObjectType = OT_ICY_HOT;
}

void IcyHot::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    // The keys start from the current members, not from constants, because loading calls
    // setProperties more than once: with the definition's defaults, then with the level's list.
    Tarrow::IcyHotRules::Keys keys{mTemperatureType, mIcyObjectType == ICY_OBJECT_ICICLE, mParticleSpeed,
                                   mParticlesPerSecond, mOffsetVariation, mShowGlow, {}};
    Tarrow::IcyHotRules::readKeys(list, keys);
    mTemperatureType = keys.temperatureType;
    // This only ever turns the object into an icicle; a later list read here does not make it
    // plain again.
    if (keys.icicle) {
        mIcyObjectType = ICY_OBJECT_ICICLE;
    }
    mParticleSpeed = keys.particleSpeed;
    mParticlesPerSecond = keys.particlesPerSecond;
    mOffsetVariation = keys.offsetVariation;
    mShowGlow = keys.showGlow;
    // Mouths are appended, so those from an earlier list stay when a later one brings more.
    for (auto const& mouth : keys.mouths) {
        addOffsetToMouthWithProbability(mouth.first, mouth.second);
    }

    if (mShowGlow) {
        // The draw gives 0 to 10000, hence a phase of 0 to 5 seconds, which is the range of
        // kGlowHalfPeriod.
        mGlowPhase = float(effectRand() % 10001) * 0.0005f;
    } else if (!mForegroundSprites.empty() && mForegroundSprites[0].sprite != nullptr) {
        // Checked quietly: the definition's sprites may not be listed yet; _initFinished reports a missing one.
        mForegroundSprites[0].sprite->colour = Color(255, 255, 255, 255);
    }
}

void IcyHot::addOffsetToMouthWithProbability(Vector2 const& offset, float probability)
{
    // Range and offset are appended together because _drip uses the index found in one vector to
    // read the other. Two mouths of probability 0.5 get the ranges 0 to 49 and 50 to 100.
    Tarrow::appendPercentRange(mMouthRanges, probability);
    mOffsetsToMouth.push_back(offset);
}

void IcyHot::_initFinished()
{
    mGlow = foregroundSprite(*this, 0, "glow");
    mBody = foregroundSprite(*this, 1, "body");
    if (mGlow != nullptr && !mShowGlow) {
        mGlow->colour = Color(255, 255, 255, 255);
    }
    if (mBody != nullptr && isIcicle()) {
        mBody->playAnimation("ICICLE_IDLE");
    }
}

void IcyHot::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    if (particle.fluid != KesselConstants::FT_STEAM) {
        remove = false;
        _handleCollision(fluids, particle, shape);
        return;
    }
    mParticleQueue.push_back(KesselConstants::FT_WATER);
    if (mStateCallback.get() != nullptr) {
        // The position stays at the origin when the particle cannot be looked up, so the receiver
        // is still told of the catch.
        IcyHotReport report{1, Vector2(0.0f, 0.0f)};
        Ostra::FluidParticleSet* steam = fluids != nullptr ? fluids->getParticlesForFluid(particle.fluid) : nullptr;
        if (steam != nullptr && particle.index >= 0 && size_t(particle.index) < steam->mParticles.size()) {
            report.position = steam->mParticles[size_t(particle.index)].mPosition;
        }
        // This local reference keeps the callback alive should the receiver replace mStateCallback
        // during the call.
        Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
        callback->invoke(&report);
    }
    remove = true;
}

void IcyHot::update(float dt)
{
    InteractiveObject::update(dt);

    mShineTimer += dt;
    if (mShineTimer >= kShinePeriod) {
        mShineTimer = 0.0f;
        if (mBody != nullptr && isIcicle()) {
            mBody->playAnimation("ICICLE_SHINE");
        }
    }

    if (mShowGlow) {
        Tarrow::IcyHotRules::stepGlow(mGlowPhase, mGlowRising, dt, kGlowHalfPeriod);
        int const c = Tarrow::IcyHotRules::glowLevel(mGlowPhase);
        if (mGlow != nullptr) {
            mGlow->colour = Color(c, c, c, c);
        }
    }

    // The whole part is spent now and the fraction carried over: 3 per second with a dt of 0.5
    // gives 1.5, so one drip is due and 0.5 remains. Whole drips are deducted even when the queue
    // is empty, so idle time does not build up into a burst.
    mEmitAccumulator += float(mParticlesPerSecond) * dt;
    int const due = int(mEmitAccumulator);
    mEmitAccumulator -= float(due);
    if (mParticleQueue.empty() || due < 1) {
        return;
    }
    _drip(due, dt);
}

void IcyHot::_drip(int count, float dt)
{
    Vector2 const position = getWorldPosition();
    float const angle = getWorldAngle();
    Vector2 const scale = getWorldScale();
    float const c = std::cos(angle);
    float const s = std::sin(angle);

    Vector2 offset(0.0f, 0.0f);  // a draw outside every range keeps the previous drip's mouth
    for (int dripped = 0; dripped < count && !mParticleQueue.empty(); ++dripped) {
        // The entry is only read here and popped once it has been placed, so a refused drip keeps
        // its turn.
        int const fluid = mParticleQueue.front();

        int const mouth = Tarrow::pickPercentRange(mMouthRanges, simRand() % 100);
        if (mouth >= 0 && size_t(mouth) < mOffsetsToMouth.size()) {
            offset = mOffsetsToMouth[size_t(mouth)];
        }
        float const jitter = Tarrow::IcyHotRules::jitter(mOffsetVariation, &simRand);
        // The mouth is scaled first and then turned with the object, while the jitter is added
        // along the world's x axis. A mouth at (1, 0) with scale 2 and a quarter turn lands at
        // (jitter, 2) from the object.
        Vector2 const scaled(offset.X * scale.X, offset.Y * scale.Y);
        Vector2 const p = position + Vector2(scaled.X * c - scaled.Y * s + jitter, scaled.X * s + scaled.Y * c);

        // An entry that cannot be dripped is dropped, or it would block the ones behind it.
        if (mFluids == nullptr || fluid < 0 || fluid >= KesselConstants::NUM_FLUID_TYPES) {
            mParticleQueue.pop_front();
            continue;
        }
        KesselConstants::FluidDescription const& description = KesselConstants::FluidDescriptions[fluid];
        // Room is made before the particle is added; this call also relies on the null check of
        // mFluids above.
        _pushRecentApart(p, description.interactionRadius);
        // The second point lies one step's travel above p, which makes the drip move downwards: at
        // speed 2 with a dt of 0.5 it is 1 unit higher.
        int const index = mFluids->addParticle(fluid, description.particleMass, p,
                                               p + Vector2(0.0f, mParticleSpeed * dt), description.initialHeat, 0.0f);
        if (index < 0) {
            return;  // the set is full: the drip waits in the queue
        }
        mRecentParticles.push(mFluids->handle(fluid, index));
        mParticleQueue.pop_front();
    }
}

void IcyHot::_pushRecentApart(Vector2 const& p, float h)
{
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        for (int age = 0; age < mRecentParticles.getCount(); ++age) {
            ParticleDescription const& recent = mRecentParticles[age];
            // A drip removed since is skipped; a slot reused by another
            // particle still holds a particle to make room for.
            if (mFluids->particleStamp(recent.fluid, recent.index) == 0) {
                continue;
            }
            Ostra::FluidParticle& particle = mFluids->getParticlesForFluid(recent.fluid)->mParticles[recent.index];
            Vector2 const d = p - particle.mPosition;
            float const d2 = d.X * d.X + d.Y * d.Y;
            // Particles already far enough away need no push, and one exactly at p offers no
            // direction to push in.
            if (d2 >= h * h || d2 <= 0.0f) {
                continue;
            }
            // The direction points from the recent drip to p, so the shift is negated. With h = 1
            // and a distance of 0.6 the drip moves about 0.401 away and ends just outside h.
            Vector2 const u = d * Fluids::fastInverseSqrt(d2);
            // Both positions move: the particle keeps its velocity.
            Vector2 const shift = u * -(h - Fluids::fastSqrt(d2) + 0.001f);
            particle.mPosition += shift;
            particle.mOldPosition += shift;
            moved = true;
        }
        if (!moved) {
            break;
        }
    }
}

void IcyHot::draw(SpriteBatch* batch, bool, float)
{
    if (batch == nullptr) {
        return;
    }
    batch->flush();
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    // The glow darkens or lightens what lies beneath it instead of covering it.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    if (mGlow != nullptr) {
        mGlow->draw(batch);
    }
    // The glow has to leave the batch before the blending changes, or it would be drawn with the
    // body's mode.
    batch->flush();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mBody != nullptr) {
        mBody->draw(batch);
    }
}

}  // namespace Kessel
