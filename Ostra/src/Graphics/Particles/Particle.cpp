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

}  // namespace Ostra
