#include "game/objects/IcyHot.h"

#include "game/objects/ApproxMath.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using Ostra::Color;
using Ostra::Property;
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

    if (Property const* temperature = list.getValueForKey("TemperatureType")) {
        std::string const text = Ostra::StringHelper::toLower(temperature->asString());
        if (text == "hot") {
            mTemperatureType = TEMPERATURE_HOT;
        } else if (text == "cold") {
            mTemperatureType = TEMPERATURE_COLD;
        }
    }
    if (Property const* objectType = list.getValueForKey("ObjectType")) {
        if (Ostra::StringHelper::toLower(objectType->asString()) == "icicle") {
            mIsIcicle = true;
        }
    }
    if (Property const* speed = list.getValueForKey("ParticleSpeed")) {
        mParticleSpeed = speed->asFloat();
    }
    if (Property const* rate = list.getValueForKey("ParticlesPerSecond")) {
        mParticlesPerSecond = rate->asInt();
    }
    if (Property const* variation = list.getValueForKey("OffsetVariation")) {
        mOffsetVariation = variation->asFloat();
    }
    for (int i = 0;; ++i) {
        char offsetKey[36];
        char probabilityKey[36];
        std::snprintf(offsetKey, sizeof offsetKey, "SpawnOffset%i", i);
        std::snprintf(probabilityKey, sizeof probabilityKey, "SpawnOffsetProbability%i", i);
        Property const* offset = list.getValueForKey(offsetKey);
        if (offset == nullptr) {
            break;
        }
        Property const* probability = list.getValueForKey(probabilityKey);
        addOffsetToMouthWithProbability(offset->asVector2(), probability != nullptr ? probability->asFloat() : 1.0f);
    }
    if (Property const* glow = list.getValueForKey("ShowGlow")) {
        mShowGlow = glow->asInt() != 0;
    }

    if (mShowGlow) {
        mGlowPhase = float(std::rand() % 10001) * 0.0005f;
    } else if (Sprite* glowSprite = _foregroundSprite(0)) {
        glowSprite->colour = Color(255, 255, 255, 255);
    }
}

void IcyHot::addOffsetToMouthWithProbability(Vector2 const& offset, float probability)
{
    int const p = int(probability * 100.0f);
    if (mOffsetRanges.empty()) {
        mOffsetRanges.emplace_back(0, p - 1);
    } else {
        int const low = mOffsetRanges.back().second + 1;
        mOffsetRanges.emplace_back(low, low + p);
    }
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
        if (mGlowRising) {
            mGlowPhase += dt;
            if (mGlowPhase >= kGlowPeriodHalf) {
                mGlowPhase = kGlowPeriodHalf;
                mGlowRising = false;
            }
        } else {
            mGlowPhase -= dt;
            if (mGlowPhase <= 0.0f) {
                mGlowPhase = 0.0f;
                mGlowRising = true;
            }
        }
        int const d = int((std::sin(mGlowPhase * 0.62831855f - 1.570796f) * 0.5f + 0.5f) * 64.0f + 128.0f);
        if (Sprite* glowSprite = _foregroundSprite(0)) {
            glowSprite->colour = Color(d, d, d, d);
        }
    }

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

        int const r = std::rand() % 100;
        for (size_t i = 0; i < mOffsetRanges.size() && i < mSpawnOffsets.size(); ++i) {
            if (mOffsetRanges[i].first <= r && r <= mOffsetRanges[i].second) {
                offset = mSpawnOffsets[i];
                break;
            }
        }

        Vector2 const o(offset.X * scale.X, offset.Y * scale.Y);
        Vector2 const turned(o.X * c - o.Y * s, o.X * s + o.Y * c);
        float jitter = 0.0f;
        if (mOffsetVariation != 0.0f) {
            jitter = mOffsetVariation * float(std::rand()) / 2147483648.0f;
            if (std::rand() % 100 <= 49) {
                jitter = -jitter;
            }
        }
        Vector2 const p = position + Vector2(turned.X + jitter, turned.Y);

        if (mFluids != nullptr && fluid >= 0 && fluid < TC::NUM_FLUID_TYPES) {
            _pushApartRecent(fluid, p);
            float const mass = mFluids->mFluids[size_t(fluid)].description.mass;
            int const index = mFluids->addParticle(fluid, mass, p, p + Vector2(0.0f, mParticleSpeed * dt), 0.0f);
            if (index >= 0) {
                mRecentEmissions.push(ParticleDescription{fluid, index});
            }
        }
        mQueue.pop_front();
    }
}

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
