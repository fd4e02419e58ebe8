/*
 * Simulates a hanging or standing strand as a chain of particles and draws it as a textured
 * ribbon. init() must run first, as it lays out the chain and sizes the vertex array; until then
 * update() and draw() return early. Each update applies forces, integrates and then pulls
 * neighbouring particles back towards their spacing, several times over, before pinning particle 0
 * to the anchor. Drawing rebuilds the ribbon from the particle positions that this leaves behind.
 */
#include "game/objects/SeaweedStrand.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstddef>

using Ostra::Color;
using Ostra::Particle;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kSwayPhaseOffset = 0.575959f;  // 33 degrees

}  // namespace

SeaweedStrand::SeaweedStrand()
    : mWidth(1.0f)
    , mSegments(5)
    , mSegmentLength(0.2f)
    , mSwayStrength(300.0f)
    , mSwayPhase(0.0f)
    , mParticles(0)
    , mStrandGravity(-300.0f)
    , mGravityXFactor(0.0f)
    , mDamping(0.92f)
    , mConstraintPasses(3)
    , mSubsteps(6)
    , mStiffness(0.4f)
    , mVertexCount(0)
{
}

void SeaweedStrand::init(float width, float length, int segments, Vector2 const& anchor, float particleMass,
                         float phase, Vector2 direction)
{
    // At least one segment is needed: the length is divided by this count, and the ribbon's
    // direction at the tip needs a previous particle.
    if (segments < 1) {
        segments = 1;
    }
    mSwayPhase = phase;
    mStrandGravity *= Ostra::ScreenCoord::sResConvert.Y;
    mWidth = width;
    mSegments = segments;
    mSegmentLength = length / float(segments);
    mAnchor = anchor;

    // Empty the set (highest slot first, so slot 0 is handed out first again)
    // and make sure it has room for the chain.
    for (int i = int(mParticles.mParticles.size()) - 1; i >= 0; --i) {
        mParticles.removeParticle(i);
    }
    int const needed = segments + 1;
    if (mParticles.mCapacity < needed) {
        mParticles.initParticles(unsigned(needed - mParticles.mCapacity));
    }
    for (int i = 0; i <= segments; ++i) {
        int index = -1;
        mParticles.addParticle(i == 0 ? 0.0f : particleMass, anchor + direction * (float(i) * mSegmentLength), 0.0f,
                               Vector2(5.0f, 5.0f), index);
    }
    // Two vertices for each of the segments + 1 particles, plus a repeated vertex at either end: 5
    // segments give 12 + 2 = 14. _buildVertices() writes exactly this many.
    mVertexCount = 2 * segments + 4;
    mVertices.assign(size_t(mVertexCount), Ostra::PositionTextureColorVert());
}

void SeaweedStrand::setTexture(Ostra::SharedPtr<Ostra::Texture> texture) { mTexture = texture; }

// Sets the old position along with the current one, so the jump does not turn into velocity in the
// next Verlet step. Before init() there is no particle to move and the anchor alone is stored.
void SeaweedStrand::setBottomPosition(Vector2 const& p)
{
    mAnchor = p;
    if (!mParticles.mParticles.empty()) {
        mParticles.mParticles[0].mPosition = p;
        mParticles.mParticles[0].mOldPosition = p;
    }
}

void SeaweedStrand::update(float dt)
{
    if (mVertexCount == 0) {
        return;
    }
    // The Verlet step divides by dt for the velocity.
    if (dt > 0.0f) {
        // The phase advances once per update, so the substeps below share the same sway force.
        mSwayPhase += dt;
        for (int step = 0; step < mSubsteps; ++step) {
            _applySpringForces();
            mParticles.updateParticles(dt);
            for (int pass = 0; pass < mConstraintPasses; ++pass) {
                _applyPositionConstraints();
            }
        }
    }
    // Integration may have moved particle 0, so it is put back on the anchor, even when dt is
    // zero.
    setBottomPosition(mAnchor);
}

void SeaweedStrand::_applySpringForces()
{
    int const count = mSegments + 1;
    Vector2 const gravity(mStrandGravity * mGravityXFactor, mStrandGravity);
    for (int i = 0; i < count; ++i) {
        mParticles.mParticles[size_t(i)].mForce += gravity;
    }
    // The product of two sines of different rates makes an uneven rhythm, within plus or minus
    // mSwayStrength. With the default 300, phase 0 gives no force and phase 1 gives about -252.
    float const sway = mSwayStrength * std::sin(3.0f * (mSwayPhase + kSwayPhaseOffset)) * std::sin(mSwayPhase);
    // The sway pushes the two particles next to the anchor, and the rest follow through the
    // distance constraints. The count check covers a strand of one segment, which has no particle
    // 2.
    for (int i = 1; i <= 2 && i < count; ++i) {
        mParticles.mParticles[size_t(i)].mForce.X += sway;
    }
    for (int i = 0; i < count; ++i) {
        Particle& p = mParticles.mParticles[size_t(i)];
        // Verlet velocity is the gap between the two positions, so shrinking the gap damps the
        // motion. With 0.92, a particle at 10 that came from 9 gets an old position of 9.08. This
        // has to come before updateParticles() to affect that step.
        p.mOldPosition = p.mPosition + (p.mOldPosition - p.mPosition) * mDamping;
    }
}

// Moves each link part of the way to its rest length, from the anchor outwards. Correcting one
// link disturbs the one before it, which is why update() repeats the pass.
void SeaweedStrand::_applyPositionConstraints()
{
    for (int i = 0; i < mSegments; ++i) {
        Particle& a = mParticles.mParticles[size_t(i)];
        Particle& b = mParticles.mParticles[size_t(i + 1)];
        Vector2 n = b.mPosition - a.mPosition;
        float const d = n.length();
        // Nearly coincident particles keep their tiny unscaled offset, which avoids a division by
        // zero.
        if (d > 1e-8f) {
            n = n / d;
        }
        // A link of 0.3 with rest length 0.2 and stiffness 0.4 gives f = 0.02, so both ends move
        // 0.02 and the link becomes 0.26. The first link reaches the same 0.26 by moving B 0.04. A
        // link that is too short gives a negative f, which pushes the ends apart.
        float f = mStiffness * (d - mSegmentLength) / 2.0f;
        if (i > 0) {
            a.mPosition += n * f;
        } else {
            // The anchor does not give: its half of the correction goes to B.
            f *= 2.0f;
        }
        b.mPosition -= n * f;
    }
}

void SeaweedStrand::_buildVertices()
{
    if (mVertexCount == 0) {
        return;
    }
    Vector2 minUV(0.0f, 0.0f);
    Vector2 maxUV(1.0f, 1.0f);
    if (mTexture.get() != nullptr) {
        minUV = mTexture->getMinUV();
        maxUV = mTexture->getMaxUV();
    }
    float const halfWidth = mWidth * 0.5f;
    size_t out = 0;
    for (int j = 0; j <= mSegments; ++j) {
        Vector2 const p = mParticles.mParticles[size_t(j)].mPosition;
        // The direction looks ahead to the next particle, except at the tip, which has none and
        // looks back instead.
        Vector2 t = j < mSegments ? mParticles.mParticles[size_t(j + 1)].mPosition - p
                                  : p - mParticles.mParticles[size_t(j - 1)].mPosition;
        t.normalise();
        Vector2 const q(-t.Y, t.X);
        float const v = minUV.Y - float(j) / float(mSegments);
        Ostra::PositionTextureColorVert const left{p + q * halfWidth, Vector2(maxUV.X, v), Color::White};
        Ostra::PositionTextureColorVert const right{p - q * halfWidth, Vector2(minUV.X, v), Color::White};
        // Repeating the first and last vertices adds triangles of zero area, so the visible ribbon
        // is unchanged.
        if (j == 0) {
            mVertices[out++] = left;
        }
        mVertices[out++] = left;
        mVertices[out++] = right;
        if (j == mSegments) {
            mVertices[out++] = right;
        }
    }
}

// Draws straight through OpenGL and leaves the passed batch unused, so sprites queued there are
// not flushed here.
void SeaweedStrand::draw(Ostra::SpriteBatch*)
{
    if (mVertexCount == 0 || mTexture.get() == nullptr) {
        return;
    }
    _buildVertices();
    int const stride = int(sizeof(Ostra::PositionTextureColorVert));
    char const* base = reinterpret_cast<char const*>(mVertices.data());
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(mTexture->getName());
    Ostra::GraphicsGL::enableVertexClientState();
    Ostra::GraphicsGL::enableTextureClientState();
    Ostra::GraphicsGL::enableColorClientState();
    // The attributes are interleaved in mVertices, hence the shared stride and separate offsets.
    // The pointers refer to the vector's own memory, so it must not be resized before
    // glDrawArrays() has read it.
    glVertexPointer(2, GL_FLOAT, stride, base + offsetof(Ostra::PositionTextureColorVert, position));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(Ostra::PositionTextureColorVert, texCoord));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(Ostra::PositionTextureColorVert, color));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, mVertexCount);
    Ostra::GraphicsGL::disableVertexClientState();
    Ostra::GraphicsGL::disableTextureClientState();
    Ostra::GraphicsGL::disableColorClientState();
}

}  // namespace Tarrow
