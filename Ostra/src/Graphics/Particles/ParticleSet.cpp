/*
 * Keeps point-like particles in a fixed pool, moves them on each update and hands one quad per
 * live particle to a sprite batch. Adding claims a slot and fills it; updating ages each live
 * particle, then spins and integrates it, and ends with the post-update callback. Drawing derives
 * size and colour from the remaining lifetime, so nothing about the look is stored between frames.
 * A lifetime of exactly -1 means unlimited and bypasses these age curves.
 */
#include "Ostra/Graphics/Particles/ParticleSet.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Utilities/Assert.h"

#include <cmath>

namespace Ostra {

namespace {

float const kHalfPi = 1.5707964f;
float const kDegreesToRadians = 0.017453292f;

}  // namespace

ParticleSet::ParticleSet(unsigned int n) : ParticlePool<Particle>(n, -1), mSpinDamping(1.0f) {}

ParticleSet::~ParticleSet() {}

// Returns false when the pool gives no slot, and then nothing is set up. The index comes from
// _claimSlot.
bool ParticleSet::addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                              Vector2 const& size, Vector2 const& velocity, Vector2 const& force, float lifetime,
                              float omega, int textureIndex, int& index)
{
    Particle* p = _claimSlot(index);
    if (!p) {
        return false;
    }
    p->setUp(mass, position, oldPosition, angle, size, velocity, force, lifetime, omega, textureIndex);
    return true;
}

// Passing the position as the old position too gives zero displacement, so a Verlet step starts
// this particle at rest.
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
        if (!p.mAlive || !_age(i, dt)) {
            continue;
        }
        // Spin is in degrees per call, not scaled by dt. Damping comes first, so the reduced omega
        // is what turns the particle.
        if (p.mOmega != 0.0f) {
            p.mOmega *= mSpinDamping;
            p.mAngle += p.mOmega;
        }
        _integrate(mIntegrator, p, dt);
    }
    _notifyPostUpdate(mPostUpdateCallback, this);
}

// Needs a limited lifetime, since age is total minus remaining. With total 10, apex 2 to 6 and 9
// left, age is 1 and t is 0.5, or about 0.71 eased; with 2 left, age is 8 and t is again 0.5, or
// about 0.29 eased.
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
    float t = (age - p.mApexEnd) / (p.mTotalLifetime - p.mApexEnd);
    if (p.mEaseEnd) {
        t = 1.0f - std::cos(t * kHalfPi);
    }
    return p.mSize + (p.mEndSize - p.mSize) * t;
}

Color ParticleSet::_getParticleColor(Particle const* particle, Color const& color)
{
    float age = particle->mTotalLifetime - particle->mLifetime;
    float f = _phase(age, particle->mFadeInTime);
    if (f >= 1.0f) {
        // Zero means no fade-out, and leaving here also avoids dividing by it.
        if (particle->mFadeOutTime == 0.0f) {
            return color;
        }
        // Not limited to 1: while more life remains than the fade-out time the
        // colour saturates, which keeps white particles white until they fade.
        f = particle->mLifetime / particle->mFadeOutTime;
    }
    return _scaledColor(color, f);
}

void ParticleSet::drawParticles(SpriteBatch& batch, std::vector<SharedPtr<Texture>> const& textures,
                                Color const& color, int layer)
{
    for (int i = 0; i <= getLastIndexToVisit(); ++i) {
        Particle const& p = mParticles[i];
        // The world hands in an empty handle for a texture still loading: its
        // particles wait for it instead of drawing from nothing.
        if (!p.mAlive || !textures[p.mTextureIndex].get()) {
            continue;
        }
        bool unlimited = p.mLifetime == -1.0f;
        Vector2 size = unlimited ? p.mSize : getParticleSize(i);
        Color tint = unlimited ? color : _getParticleColor(&p, color);
        batch.drawQuad(layer, textures[p.mTextureIndex], p.mPosition + _turnedOffset(p), p.mAngle * kDegreesToRadians,
                       size, tint, VCBM_MODULATE);
    }
}

// Uses one texture for the whole set, so mTextureIndex is not read. The factor scales the quad but
// not its offset, and ageColor false keeps the given colour for limited particles too.
void ParticleSet::drawParticles(SpriteBatch& batch, SharedPtr<Texture> texture, Color const& color, int layer,
                                float sizeFactor, bool ageColor)
{
    for (int i = 0; i <= getLastIndexToVisit(); ++i) {
        Particle const& p = mParticles[i];
        if (!p.mAlive) {
            continue;
        }
        bool unlimited = p.mLifetime == -1.0f;
        Vector2 size = (unlimited ? p.mSize : getParticleSize(i)) * sizeFactor;
        Color tint = (!unlimited && ageColor) ? _getParticleColor(&p, color) : color;
        batch.drawQuad(layer, texture, p.mPosition + _turnedOffset(p), p.mAngle * kDegreesToRadians, size, tint,
                       VCBM_MODULATE);
    }
}

}  // namespace Ostra
