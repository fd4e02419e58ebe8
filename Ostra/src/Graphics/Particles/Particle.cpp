#include "Ostra/Graphics/Particles/Particle.h"

namespace Ostra {

// The pools hand particles to game code that assumes these exact layouts
// (several hundred fluid particles per set are walked every frame).
static_assert(sizeof(BaseParticle) == 56, "BaseParticle layout");
static_assert(sizeof(Particle) == 116, "Particle layout");

BaseParticle::BaseParticle()
    : mSize(Vector2::One), mMass(0.0f), mInvMass(0.0f), mLifetime(-1.0f), mAlive(false), mFlag(false)
{
}

void BaseParticle::setMotion(float mass, Vector2 const& position, Vector2 const& oldPosition, Vector2 const& size,
                             Vector2 const& velocity, Vector2 const& force)
{
    mMass = mass;
    // A zero mass would make the inverse infinite and the first step NaN
    // (0 x inf): such a particle is one forces do not move.
    mInvMass = mass == 0.0f ? 0.0f : 1.0f / mass;
    mPosition = position;
    mOldPosition = oldPosition;
    mVelocity = velocity;
    mForce = force;
    mSize = size;
}

Particle::Particle()
    : mAngle(0.0f),
      mTotalLifetime(-1.0f),
      mOmega(0.0f),
      mFadeOutTime(0.1f),
      mFadeInTime(0.0f),
      mTextureIndex(0),
      mApexStart(0.0f),
      mApexEnd(0.0f),
      mEaseStart(false),
      mEaseEnd(false)
{
}

void Particle::setUp(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                     Vector2 const& size, Vector2 const& velocity, Vector2 const& force, float lifetime, float omega,
                     int textureIndex)
{
    setMotion(mass, position, oldPosition, size, velocity, force);
    mAngle = angle;
    mEndSize = size;
    mLifetime = lifetime;
    mTotalLifetime = lifetime;
    mOmega = omega;
    mTextureIndex = textureIndex;
    mFadeOutTime = 0.5f;
}

}  // namespace Ostra
