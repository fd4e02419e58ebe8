// Ostra::RibbonParticleSet<N> — a fixed-capacity pool of sprite particles that
// each drag a trail of N points and are drawn as a textured ribbon along it:
// one triangle strip of 2N + 2 vertices per particle, as wide as
// the particle's size.x, fading with the life it has left.
//
// Use: add particles, let game code write the trail (head at index 0, tail at
// the trail count - 1; the set never moves the trail), call updateParticles(dt)
// each frame and drawParticles() in the draw pass. Slot rules: ParticlePool
// (the highest index starts at 0). A particle whose lifetime is above 0 loses
// dt per step and dies when it reaches 0; a lifetime of exactly -1 is drawn as
// one plain quad instead of a ribbon.
//
// Ribbon geometry, for trail point k: the unit direction n of the segment
// leaving it (towards the tail; the last point uses the segment arriving at
// it), the point's two vertices at ± the left normal × width / 2, texture
// u = 1 on the left and 0 on the right, v = k / (count - 1) from head (0) to
// tail (1). The head's pair is pushed forward and the tail's pair back by
// height / 2, so the ribbon overshoots both ends. The first and last vertex are
// doubled so that consecutive ribbons join in one batched strip. Two trail
// points that coincide give a zero direction: the ribbon has no width there (a
// freshly added ribbon, whose points all sit at its position, is invisible).
//
// The set owns its slots, its scratch strip and the post-update callback
// handle; it borrows the texture and the batch for the duration of a draw call.
// Nothing is allocated after construction. Full set: "No more free
// particles!!!\n" (INFO), index -1, false. No virtual functions; game thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/Graphics/Particles/ParticlePool.h"
#include "Ostra/Graphics/Particles/VerletIntegrator.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Ostra {

template <int N>
struct RibbonParticle : Particle {
    static_assert(N >= 2, "a ribbon needs at least two trail points");

    int mTrailCount;    // trail points used by drawing, 2 .. N
    Vector2 mTrail[N];  // from head (index 0) to tail; written by game code
    int mCounter;       // game code's; reset to 0 when added
    int mStep;          // game code's

    // The Particle defaults, all N trail points used at (0, 0), counter 0, step 1.
    RibbonParticle() : mTrailCount(N), mCounter(0), mStep(1) {}
};

template <int N>
class RibbonParticleSet : public ParticlePool<RibbonParticle<N>> {
public:
    static constexpr int kStripLength = 2 * N + 2;  // vertices of the longest ribbon

    // n free slots, highest index 0, damping 0.0001, no callback.
    explicit RibbonParticleSet(unsigned int n);
    ~RibbonParticleSet() {}

    RibbonParticleSet(RibbonParticleSet const&) = delete;
    RibbonParticleSet& operator=(RibbonParticleSet const&) = delete;

    // Fills the next free slot as ParticleSet::addParticle does (end size =
    // size, lifetime and total lifetime = `lifetime`, fade-out time 0.5; offset,
    // start size, fade-in time, apex times and ease flags keep what the slot
    // held), sets every used trail point to `position` and the counter to 0.
    // Inverse mass 1 / mass (mass must not be 0). False with index -1 when the
    // set is full.
    bool addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                     Vector2 const& size, Vector2 const& velocity, Vector2 const& force, float lifetime, float omega,
                     int textureIndex, int& index);

    // One step for every live particle: ageing (removing those whose life ran
    // out), then force x inverse mass as the acceleration of the damped Verlet
    // step (velocity = (1 / dt) x displacement) and the force cleared. Spin and
    // trail are left alone. Then the post-update
    // callback, when set, gets a pointer to a RibbonParticleSet<N>* holding this
    // set. dt must not be 0.
    void updateParticles(float dt);

    // One ribbon (or, for lifetime -1, one quad in the plain colour) per live
    // particle in index order, on `layer` with `texture`, blend mode modulate.
    // The ribbon's colour is `color` x lifetime / fade-out time, per channel
    // truncated and clamped to 0..255 (a zero fade-out time: 255 for every
    // non-zero channel while life is left). Every ribbon passes the whole
    // scratch strip of 2N + 2 vertices, so a ribbon with fewer trail points
    // carries on with the vertices of the one drawn before. Nothing is drawn
    // for an empty texture.
    void drawParticles(SpriteBatch& batch, SharedPtr<Texture> texture, Color const& color, int layer);

    // Writes the trail of live slot `index` into the scratch arrays (the colour
    // already faded): vertices 1 .. 2 x trail count, then vertex 0 copied from 1
    // and vertex 2N + 1 from 2N.
    void buildStrip(int index, Color const& color);

    // 1 / sqrt(x) by the bit-level first guess and one Newton step (relative
    // error below 0.2 %); finite for x = 0.
    static float fastInverseSqrt(float x);
    // `color` x f per channel, truncated and clamped to 0..255 (NaN gives 0).
    static Color fadedColor(Color const& color, float f);

    float mSpareFloat;  // not used by the set
    VerletIntegrator mIntegrator;
    int mStripLength;   // capacity of the scratch strip: 2N + 2
    std::array<Vector2, kStripLength> mStripPositions;
    std::array<Vector2, kStripLength> mStripTexCoords;
    std::array<Color, kStripLength> mStripColors;
    SharedPtr<Callback> mPostUpdateCallback;  // null unless game code sets it

private:
    typedef ParticlePool<RibbonParticle<N>> Pool;
};

// ---------------------------------------------------------------------------

template <int N>
RibbonParticleSet<N>::RibbonParticleSet(unsigned int n)
    : Pool(n, 0), mSpareFloat(0.0f), mStripLength(kStripLength)
{
    mStripColors.fill(Color(0, 0, 0, 255));
}

template <int N>
bool RibbonParticleSet<N>::addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, float angle,
                                       Vector2 const& size, Vector2 const& velocity, Vector2 const& force,
                                       float lifetime, float omega, int textureIndex, int& index)
{
    RibbonParticle<N>* p = this->_claimSlot(index);
    if (!p) {
        return false;
    }
    p->setUp(mass, position, oldPosition, angle, size, velocity, force, lifetime, omega, textureIndex);
    p->mInvMass = 1.0f / mass;
    for (int k = 0; k < p->mTrailCount; ++k) {
        p->mTrail[k] = position;
    }
    p->mCounter = 0;
    return true;
}

template <int N>
void RibbonParticleSet<N>::updateParticles(float dt)
{
    // Slot 0 is always visited; the bound is read again each round because
    // removing the top particle lowers it.
    for (int i = 0; i <= this->getLastIndexToVisit(); ++i) {
        if (!this->mParticles[i].mAlive || !this->_age(i, dt)) {
            continue;
        }
        RibbonParticle<N>& p = this->mParticles[i];
        Vector2 const acceleration = p.mForce * p.mInvMass;
        Vector2 const next =
            p.mPosition + (p.mPosition - p.mOldPosition) * (1.0f - mIntegrator.mDamping) + (acceleration * dt) * dt;
        p.mOldPosition = p.mPosition;
        p.mPosition = next;
        p.mVelocity = (p.mPosition - p.mOldPosition) * (1.0f / dt);
        p.mForce = Vector2::Zero;
    }
    Pool::_notifyPostUpdate(mPostUpdateCallback, this);
}

template <int N>
float RibbonParticleSet<N>::fastInverseSqrt(float x)
{
    // The float's bits read as an integer approximate a scaled log2, so halving
    // and subtracting from the magic constant gives a first guess of x^-1/2;
    // one Newton step on f(r) = 1/r² - x refines it.
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r * (1.5f - 0.5f * x * r * r);
}

template <int N>
Color RibbonParticleSet<N>::fadedColor(Color const& color, float f)
{
    return Pool::_scaledColor(color, f);
}

template <int N>
void RibbonParticleSet<N>::buildStrip(int index, Color const& color)
{
    RibbonParticle<N> const& p = this->mParticles[index];
    int const count = p.mTrailCount;
    Vector2 const offset = Pool::_turnedOffset(p);
    float const halfWidth = p.mSize.X * 0.5f;
    float const halfHeight = p.mSize.Y * 0.5f;
    float const vStep = 1.0f / static_cast<float>(count - 1);
    for (int k = 0; k < count; ++k) {
        bool const last = k == count - 1;
        Vector2 const& a = last ? p.mTrail[k - 1] : p.mTrail[k];
        Vector2 const& b = last ? p.mTrail[k] : p.mTrail[k + 1];
        Vector2 const d = a - b;
        Vector2 const n = d * fastInverseSqrt(d.lengthSquared());
        Vector2 point = p.mTrail[k] + offset;
        if (k == 0) {
            point += n * halfHeight;
        } else if (last) {
            point -= n * halfHeight;
        }
        Vector2 const side(-n.Y * halfWidth, n.X * halfWidth);
        float const v = static_cast<float>(k) * vStep;
        mStripPositions[1 + 2 * k] = point + side;
        mStripTexCoords[1 + 2 * k] = Vector2(1.0f, v);
        mStripColors[1 + 2 * k] = color;
        mStripPositions[2 + 2 * k] = point - side;
        mStripTexCoords[2 + 2 * k] = Vector2(0.0f, v);
        mStripColors[2 + 2 * k] = color;
    }
    mStripPositions[0] = mStripPositions[1];
    mStripTexCoords[0] = mStripTexCoords[1];
    mStripColors[0] = mStripColors[1];
    mStripPositions[kStripLength - 1] = mStripPositions[kStripLength - 2];
    mStripTexCoords[kStripLength - 1] = mStripTexCoords[kStripLength - 2];
    mStripColors[kStripLength - 1] = mStripColors[kStripLength - 2];
}

template <int N>
void RibbonParticleSet<N>::drawParticles(SpriteBatch& batch, SharedPtr<Texture> texture, Color const& color,
                                         int layer)
{
    // The world hands in an empty handle while the ribbon texture is loading.
    if (!texture.get()) {
        return;
    }
    for (int i = 0; i <= this->getLastIndexToVisit(); ++i) {
        RibbonParticle<N> const& p = this->mParticles[i];
        if (!p.mAlive) {
            continue;
        }
        if (p.mLifetime == -1.0f) {
            batch.drawQuad(layer, texture, p.mPosition + Pool::_turnedOffset(p), p.mAngle * 0.017453292f, p.mSize,
                           color, VCBM_MODULATE);
            continue;
        }
        // Not limited to 1: while more life remains than the fade-out time the
        // colour saturates. A zero fade-out time leaves no time to fade in, so
        // any life left saturates every lit channel (settled without dividing).
        float f = p.mFadeOutTime != 0.0f ? p.mLifetime / p.mFadeOutTime
                  : p.mLifetime > 0.0f   ? std::numeric_limits<float>::infinity()
                                         : 0.0f;
        buildStrip(i, fadedColor(color, f));
        batch.drawVerts(layer, texture, static_cast<unsigned>(mStripLength), false, mStripPositions.data(),
                        mStripTexCoords.data(), mStripColors.data(), VCBM_MODULATE);
    }
}

extern template struct RibbonParticle<10>;
extern template class RibbonParticleSet<10>;

}  // namespace Ostra
