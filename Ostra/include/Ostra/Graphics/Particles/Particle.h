// Ostra::BaseParticle and Ostra::Particle — the particle records kept in the
// slots of the particle pools (ParticleSet, FluidParticleSet and the ribbon set).
//
// A BaseParticle is a point mass for the Verlet step: callers add forces between
// steps, the step turns them into an acceleration and clears them. A Particle
// adds what a sprite particle needs to be drawn: an offset turned with its
// angle, a spin, a life split into growth, hold and shrink phases, and fade-in
// and fade-out times for its colour. Plain values; copying copies every field.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct BaseParticle {
    Vector2 mPosition;     // current position
    Vector2 mOldPosition;  // position before the last step
    Vector2 mVelocity;     // displacement of the last step / dt (output of the step)
    Vector2 mForce;        // summed by callers between steps; cleared by the step
    Vector2 mSize;         // drawing size (width, height)
    float mMass;
    float mInvMass;        // 1 / mass, or 0 for a particle that forces do not move
    float mLifetime;       // seconds left; -1 (or any value not above 0) lives until removed
    bool mAlive;           // the slot is in use
    bool mFlag;            // set when added; sprite particles: gravity applies

    // All zero except size (1, 1) and lifetime -1; not alive.
    BaseParticle();

    // Sets the motion of a new life: mass, inverse mass (0 for mass 0: forces
    // do not move it), position, old position, velocity, force and size.
    void setMotion(float mass, Vector2 const& position, Vector2 const& oldPosition, Vector2 const& size,
                   Vector2 const& velocity, Vector2 const& force);
};

struct Particle : BaseParticle {
    Vector2 mOffset;       // drawing offset from the position, turned with the angle
    Vector2 mStartSize;    // size at age 0
    Vector2 mEndSize;      // size at the end of life
    float mAngle;          // degrees, counter-clockwise
    float mTotalLifetime;  // the lifetime given when added
    float mOmega;          // degrees added to the angle per step
    float mFadeOutTime;    // seconds over which the colour fades before death
    float mFadeInTime;     // seconds over which the colour fades in after birth
    int mTextureIndex;     // index into the texture list given to ParticleSet::drawParticles
    float mApexStart;      // age at which growth from start size to size ends
    float mApexEnd;        // age at which the change from size to end size begins
    bool mEaseStart;       // growth follows sin(t pi/2) instead of t
    bool mEaseEnd;         // the end change follows 1 - cos(t pi/2) instead of t

    // The base defaults, offset and sizes (0, 0), total lifetime -1, fade-out
    // time 0.1, everything else 0 or false.
    Particle();

    // A new life: setMotion(), angle, end size = size, lifetime and total
    // lifetime = `lifetime`, omega, texture index and fade-out time 0.5. Offset,
    // start size, fade-in time, apex times and ease flags keep what they held.
    void setUp(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle, Vector2 const& size,
               Vector2 const& velocity, Vector2 const& force, float lifetime, float omega, int textureIndex);
};

}  // namespace Ostra
