#include "Ostra/Graphics/Particles/ParticleSet.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Utilities/Assert.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

float const kHalfPi = 1.5707964f;
float const kDegreesToRadians = 0.017453292f;

// num / den, read as a phase: 0 when the quotient is not above 0 (also for
// 0 / 0), otherwise at most 1. A zero denominator is settled by the sign of the
// numerator, as the infinite quotient would be, without dividing by zero.
float phase(float num, float den)
{
    float t;
    if (den == 0.0f) {
        t = num > 0.0f ? 1.0f : 0.0f;
    } else {
        t = num / den;
    }
    return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
}

int scaleChannel(float f, uint8_t channel)
{
    float scaled = f * static_cast<float>(channel);
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

}  // namespace

ParticleSet::ParticleSet(unsigned int n) : ParticlePool<Particle>(n, -1), mSpinDamping(1.0f) {}

ParticleSet::~ParticleSet() {}

bool ParticleSet::addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                              Vector2 const& size, Vector2 const& velocity, Vector2 const& force, float lifetime,
                              float omega, int textureIndex, int& index)
{
    Particle* p = _claimSlot(index);
    if (!p) {
        return false;
    }
    p->mMass = mass;
    p->mInvMass = mass == 0.0f ? 0.0f : 1.0f / mass;
    p->mAngle = angle;
    p->mPosition = position;
    p->mOldPosition = oldPosition;
    p->mVelocity = velocity;
    p->mForce = force;
    p->mSize = size;
    p->mEndSize = size;
    p->mLifetime = lifetime;
    p->mTotalLifetime = lifetime;
    p->mOmega = omega;
    p->mTextureIndex = textureIndex;
    p->mFadeOutTime = 0.5f;
    return true;
}

bool ParticleSet::addParticle(float mass, Vector2 const& position, float angle, Vector2 const& size, int& index)
{
    return addParticle(mass, position, position, angle, size, Vector2::Zero, Vector2::Zero, -1.0f, 0.0f, 0, index);
}

void ParticleSet::updateParticles(float dt)
{
    // The bound is read again each round: removing the top particle lowers it,
    // and everything above the new bound is dead anyway.
    for (int i = 0; i <= getLastIndexToVisit(); ++i) {
        Particle& p = mParticles[i];
        if (!p.mAlive) {
            continue;
        }
        if (p.mLifetime > 0.0f) {
            p.mLifetime -= dt;
            if (p.mLifetime <= 0.0f) {
                removeParticle(i);
                continue;
            }
        }
        if (p.mOmega != 0.0f) {
            p.mOmega *= mSpinDamping;
            p.mAngle += p.mOmega;
        }
        p.mForce = p.mForce * p.mInvMass;
        mIntegrator.integrateParticle(p.mPosition, p.mOldPosition, p.mVelocity, p.mForce, dt);
        p.mForce = Vector2::Zero;
    }
    if (mPostUpdateCallback.get()) {
        ParticleSet* self = this;
        mPostUpdateCallback->invoke(&self);
    }
}

Vector2 ParticleSet::getParticleSize(int index) const
{
    OSTRA_ASSERT(index >= 0 && index < static_cast<int>(mParticles.size()));
    Particle const& p = mParticles[index];
    float age = p.mTotalLifetime - p.mLifetime;
    if (age < p.mApexStart) {
        float t = age / p.mApexStart;
        if (p.mEaseStart) {
            t = std::sin(t * kHalfPi);
        }
        return p.mStartSize + (p.mSize - p.mStartSize) * t;
    }
    if (age < p.mApexEnd) {
        return p.mSize;
    }
    // A shrink phase of no length (an end apex at the total lifetime) has
    // nothing to interpolate: keep the size rather than divide by zero.
    float span = p.mTotalLifetime - p.mApexEnd;
    float t = span == 0.0f ? 0.0f : (age - p.mApexEnd) / span;
    if (p.mEaseEnd) {
        t = 1.0f - std::cos(t * kHalfPi);
    }
    return p.mSize + (p.mEndSize - p.mSize) * t;
}

Color ParticleSet::_getParticleColor(Particle const* particle, Color const& color)
{
    float age = particle->mTotalLifetime - particle->mLifetime;
    float f = phase(age, particle->mFadeInTime);
    if (f >= 1.0f) {
        if (particle->mFadeOutTime == 0.0f) {
            return color;
        }
        // Not limited to 1: while more life remains than the fade-out time the
        // colour saturates, which keeps white particles white until they fade.
        f = particle->mLifetime / particle->mFadeOutTime;
    }
    return Color(scaleChannel(f, color.R), scaleChannel(f, color.G), scaleChannel(f, color.B),
                 scaleChannel(f, color.A));
}

Vector2 ParticleSet::_drawPosition(Particle const& particle)
{
    float radians = particle.mAngle * kDegreesToRadians;
    float c = std::cos(radians);
    float s = std::sin(radians);
    Vector2 const& o = particle.mOffset;
    return particle.mPosition + Vector2(o.X * c - o.Y * s, o.X * s + o.Y * c);
}

void ParticleSet::drawParticles(SpriteBatch& batch, std::vector<SharedPtr<Texture>> const& textures,
                                Color const& color, int layer)
{
    int textureCount = static_cast<int>(textures.size());
    for (int i = 0; i <= getLastIndexToVisit(); ++i) {
        Particle const& p = mParticles[i];
        if (!p.mAlive || p.mTextureIndex < 0 || p.mTextureIndex >= textureCount ||
            !textures[p.mTextureIndex].get()) {
            continue;
        }
        bool unlimited = p.mLifetime == -1.0f;
        Vector2 size = unlimited ? p.mSize : getParticleSize(i);
        Color tint = unlimited ? color : _getParticleColor(&p, color);
        batch.drawQuad(layer, textures[p.mTextureIndex], _drawPosition(p), p.mAngle * kDegreesToRadians, size, tint,
                       VCBM_MODULATE);
    }
}

void ParticleSet::drawParticles(SpriteBatch& batch, SharedPtr<Texture> texture, Color const& color, int layer,
                                float sizeFactor, bool ageColor)
{
    if (!texture.get()) {
        return;
    }
    for (int i = 0; i <= getLastIndexToVisit(); ++i) {
        Particle const& p = mParticles[i];
        if (!p.mAlive) {
            continue;
        }
        bool unlimited = p.mLifetime == -1.0f;
        Vector2 size = (unlimited ? p.mSize : getParticleSize(i)) * sizeFactor;
        Color tint = (!unlimited && ageColor) ? _getParticleColor(&p, color) : color;
        batch.drawQuad(layer, texture, _drawPosition(p), p.mAngle * kDegreesToRadians, size, tint, VCBM_MODULATE);
    }
}

}  // namespace Ostra
