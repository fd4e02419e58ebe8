/*
 * Holds a pool of particles with trails and turns each selected one into a teardrop of ten strip
 * vertices, its head at the particle and its tail at an older trail point. Particles are added,
 * stepped by updateParticles, then written out by one of two routes: drawIntoVertBuffer fills a
 * vertex array and advances an index, writeIntoBuffer fills raw bytes and returns how many. Both
 * routes share the selection by slot number, the two-range colouring and the octagon tables, but
 * shape the tail differently. Neither checks the room in the target, so the caller must provide
 * kVertsPerParticle vertices per selected particle.
 */
#include "Ostra/Graphics/Particles/FluidParticleSet.h"

#include "Ostra/Graphics/SpriteBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ostra {

static_assert(sizeof(FluidParticle) == 140, "FluidParticle layout");
static_assert(sizeof(PositionTextureColorVert) == FluidParticleSet::kBytesPerVertex,
              "the raw writers emit the sprite batch's vertex record");

// Unit octagon listed in zigzag from top to bottom, so consecutive vertices form a triangle strip.
// The top vertex is the one that gets turned towards the tail, and the writers rely on indices 0
// to 2 being the tail side.
const Vector2 FluidParticleSet::mTeardropOffsets[8] = {
    Vector2(0.0f, 1.0f),           Vector2(-0.707107f, 0.707107f), Vector2(0.707107f, 0.707107f),
    Vector2(-1.0f, 0.0f),          Vector2(1.0f, 0.0f),            Vector2(-0.707107f, -0.707107f),
    Vector2(0.707107f, -0.707107f), Vector2(0.0f, -1.0f),
};

// Each entry is the offset mapped from [-1, 1] to [0, 1]: -0.707107 becomes (1 - 0.707107) / 2 =
// 0.146447. Both tables must keep the same order.
const Vector2 FluidParticleSet::mTeardropUVs[8] = {
    Vector2(0.5f, 1.0f),           Vector2(0.146447f, 0.853553f), Vector2(0.853553f, 0.853553f),
    Vector2(0.0f, 0.5f),           Vector2(1.0f, 0.5f),           Vector2(0.146447f, 0.146447f),
    Vector2(0.853553f, 0.146447f), Vector2(0.5f, 0.0f),
};

namespace {

// Octagon vertices in the order a joined strip needs them: the first and the
// last doubled to make the degenerate triangles between teardrops.
const int kStripOrder[FluidParticleSet::kVertsPerParticle] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 7};

Color unpackColor(unsigned int packed)
{
    Color c;
    c.R = static_cast<uint8_t>(packed & 0xFFu);
    c.G = static_cast<uint8_t>((packed >> 8) & 0xFFu);
    c.B = static_cast<uint8_t>((packed >> 16) & 0xFFu);
    c.A = static_cast<uint8_t>((packed >> 24) & 0xFFu);
    return c;
}

// The direction from head to tail as the turn that brings the octagon's top
// vertex (0, 1) onto it; (cos, sin) of that angle.
void tailTurn(Vector2 const& d, float& c, float& s)
{
    // The top vertex stands at 90 degrees, hence the quarter turn taken off. For d = (1, 0) the
    // angle is -90 degrees, so c = 0, s = -1, and turn() maps (0, 1) to (1, 0). A zero d gives
    // that same quarter turn, not a NaN.
    float theta = static_cast<float>(std::atan2(static_cast<double>(d.Y), static_cast<double>(d.X)) - 1.57079633);
    c = std::cos(theta);
    s = std::sin(theta);
}

Vector2 turn(Vector2 const& o, float c, float s)
{
    return Vector2(c * o.X - s * o.Y, s * o.X + c * o.Y);
}

int clampTrailIndex(int trailIndex)
{
    // An index outside the trail is pulled to its nearest end instead of failing, so a large value
    // simply means the longest tail.
    return std::max(0, std::min(trailIndex, FluidParticle::kTrailLength - 1));
}

}  // namespace

FluidParticle::FluidParticle() : mBlendValue(0.0f), mSpareValue(0.0f), mSignValue(0.0f), mMixValue(0.0f), mCell(0)
{
}

FluidParticleSet::FluidParticleSet() : ParticlePool<FluidParticle>(0, 0) {}

FluidParticleSet::~FluidParticleSet() {}

bool FluidParticleSet::addParticle(float mass, Vector2 const& position, Vector2 const& size, int& index)
{
    // Starts at rest: the old position equals the position, and velocity and force are zero.
    return addParticle(mass, position, position, size, Vector2::Zero, Vector2::Zero, index);
}

bool FluidParticleSet::addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition,
                                   Vector2 const& size, Vector2 const& velocity, Vector2 const& force, int& index)
{
    // A null slot means the pool could not take the particle; nothing has been written then, and
    // the caller gets false.
    FluidParticle* p = _claimSlot(index);
    if (!p) {
        return false;
    }
    p->setMotion(mass, position, oldPosition, size, velocity, force);
    p->mInvMass = 1.0f / mass;
    p->mLifetime = -1.0f;
    p->mBlendValue = 0.0f;
    p->mSpareValue = 0.0f;
    p->mSignValue = 0.0f;
    p->mCell = 0;
    // The whole trail starts at the spawn point, so a new particle has no tail. Points left in the
    // slot from before would draw a streak across the screen.
    for (Vector2& point : p->mTrail) {
        point = position;
    }
    return true;
}

void FluidParticleSet::updateParticles(float dt)
{
    // The last index is inclusive, and dead slots can lie below it, hence the test for mAlive.
    int last = getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        if (mParticles[i].mAlive) {
            _integrate(mIntegrator, mParticles[i], dt);
        }
    }
    // Runs after the whole loop, so the callback sees the particles after this step and not a
    // mixture of old and new.
    _notifyPostUpdate(mPostUpdateCallback, this);
}

unsigned int FluidParticleSet::packColor(Color const& color)
{
    // Red goes into the lowest byte and alpha into the highest, the order unpackColor expects: R
    // 16, G 0, B 255, A 128 gives 0x80FF0010. The casts come before the shifts because a large
    // alpha shifted by 24 would not fit a signed int.
    return static_cast<unsigned int>(color.R) | static_cast<unsigned int>(color.G) << 8 |
           static_cast<unsigned int>(color.B) << 16 | static_cast<unsigned int>(color.A) << 24;
}

bool FluidParticleSet::_isSelected(int index, int every, bool match) const
{
    if (!mParticles[index].mAlive) {
        return false;
    }
    // Goes by slot number, not by a count of living particles. With every = 3, match picks slots
    // 0, 3, 6 and no match picks 1, 2, 4, 5, so two calls split the set without overlap. every
    // must not be 0.
    return (index % every == 0) == match;
}

Color FluidParticleSet::_twoRangeColor(FluidParticle const& particle, Color const& c1, Color const& c2,
                                       Color const& c3, float low, float high, float& blendPhase)
{
    // The phase is handed back as well, because the writers can derive the radius from it and so
    // keep size and colour in step.
    blendPhase = _phase(particle.mBlendValue - low, high - low);
    Color blended = Color::lerp(c1, c2, blendPhase);
    // The third colour is laid over the finished blend, so a full mix hides the first two colours.
    float mix = _phase(particle.mMixValue, 1.0f);
    return Color::lerp(blended, c3, mix);
}

Color FluidParticleSet::_signColor(FluidParticle const& particle, Color const& negative, Color const& zero,
                                   Color const& positive)
{
    if (particle.mSignValue > 0.0f) {
        return positive;
    }
    // Exact zero is what addParticle stores, so a new particle shows the zero colour until its
    // sign value is changed.
    if (particle.mSignValue == 0.0f) {
        return zero;
    }
    return negative;
}

void FluidParticleSet::_drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex,
                                           unsigned int packedColor, Vector2 const& head, Vector2 const& middle,
                                           Vector2 const& tail, float radius, float extraRadius)
{
    Vector2 d = tail - head;
    float t = _phase(d.length(), 3.0f * radius);
    float c, s;
    tailTurn(d, c, s);

    // The longer the trail against the size, the thinner the tail: at t = 1
    // the middle is half and the tail 30 % of the head's radius.
    float headRadius = radius + extraRadius;
    // extraRadius is added after the thinning, so it widens the three parts alike: radius 10,
    // extra 2 and t = 1 give 12 for the head, 7 for the middle and 5 for the tail.
    float middleRadius = radius - 0.5f * radius * t + extraRadius;
    float tailRadius = radius - 0.7f * radius * t + extraRadius;

    Color color = unpackColor(packedColor);
    for (int k : kStripOrder) {
        Vector2 const* centre = &head;
        float r = headRadius;
        // Vertex 0 is placed around the tail, 1 and 2 around the middle point and the other five
        // around the head, which stretches the octagon into a teardrop.
        if (k == 0) {
            centre = &tail;
            r = tailRadius;
        } else if (k <= 2) {
            centre = &middle;
            r = middleRadius;
        }
        // The index belongs to the caller and moves on by ten per particle, so further calls
        // append to the same strip.
        PositionTextureColorVert& v = verts[vertIndex++];
        v.position = *centre + turn(mTeardropOffsets[k], c, s) * r;
        v.texCoord = mTeardropUVs[k];
        v.color = color;
    }
}

void FluidParticleSet::drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& c1,
                                          Color const& c2, Color const& c3, float low, float high, int every,
                                          bool match, int trailIndex, float extraRadius)
{
    // The two zeros are unused, since the false before them takes the radius from the particle.
    _drawTwoRangeIntoVertBuffer(verts, vertIndex, c1, c2, c3, low, high, false, 0.0f, 0.0f, every, match, trailIndex,
                                extraRadius);
}

void FluidParticleSet::drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& c1,
                                          Color const& c2, Color const& c3, float low, float high, float sizeLow,
                                          float sizeHigh, int every, bool match, int trailIndex, float extraRadius)
{
    _drawTwoRangeIntoVertBuffer(verts, vertIndex, c1, c2, c3, low, high, true, sizeLow, sizeHigh, every, match,
                                trailIndex, extraRadius);
}

void FluidParticleSet::_drawTwoRangeIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex,
                                                   Color const& c1, Color const& c2, Color const& c3, float low,
                                                   float high, bool sizeFromBlend, float sizeLow, float sizeHigh,
                                                   int every, bool match, int trailIndex, float extraRadius)
{
    int k = clampTrailIndex(trailIndex);
    int last = getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        if (!_isSelected(i, every, match)) {
            continue;
        }
        FluidParticle const& p = mParticles[i];
        float blendPhase;
        Color color = _twoRangeColor(p, c1, c2, c3, low, high, blendPhase);
        // A size is a diameter, hence the half. Taken from the blend, sizes 4 and 10 at phase 0.5
        // give a radius of 7, so sizeLow and sizeHigh are radii.
        float radius = sizeFromBlend ? sizeLow + blendPhase * (sizeHigh - sizeLow) : p.mSize.X * 0.5f;
        // The middle point is the trail entry at half the tail's index, rounded down: tail 5 uses
        // entry 2. With k = 0 both are the same point.
        _drawIntoVertBuffer(verts, vertIndex, packColor(color), p.mPosition, p.mTrail[k / 2], p.mTrail[k], radius,
                            extraRadius);
    }
}

void FluidParticleSet::drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex,
                                          Color const& negative, Color const& zero, Color const& positive, int every,
                                          bool match, int trailIndex, float extraRadius)
{
    int k = clampTrailIndex(trailIndex);
    int last = getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        if (!_isSelected(i, every, match)) {
            continue;
        }
        FluidParticle const& p = mParticles[i];
        Color color = _signColor(p, negative, zero, positive);
        // Same shape as the two-range version, but the radius comes from the particle's own size
        // in this colouring.
        _drawIntoVertBuffer(verts, vertIndex, packColor(color), p.mPosition, p.mTrail[k / 2], p.mTrail[k],
                            p.mSize.X * 0.5f, extraRadius);
    }
}

int FluidParticleSet::writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low,
                                      float high, int every, bool match, int trailIndex)
{
    return _writeIntoBuffer(buffer, c1, c2, c3, low, high, false, 0.0f, 0.0f, every, match, trailIndex);
}

int FluidParticleSet::writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low,
                                      float high, float sizeLow, float sizeHigh, int every, bool match,
                                      int trailIndex)
{
    return _writeIntoBuffer(buffer, c1, c2, c3, low, high, true, sizeLow, sizeHigh, every, match, trailIndex);
}

int FluidParticleSet::_writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low,
                                       float high, bool sizeFromBlend, float sizeLow, float sizeHigh, int every,
                                       bool match, int trailIndex)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int written = 0;
    int k = clampTrailIndex(trailIndex);
    int last = getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        if (!_isSelected(i, every, match)) {
            continue;
        }
        FluidParticle const& p = mParticles[i];
        float blendPhase;
        Color color = _twoRangeColor(p, c1, c2, c3, low, high, blendPhase);
        float r = sizeFromBlend ? sizeLow + blendPhase * (sizeHigh - sizeLow) : p.mSize.X * 0.5f;
        Vector2 const& head = p.mPosition;
        Vector2 const& tail = p.mTrail[k];
        Vector2 d = tail - head;

        // A short trail would fold the tail back into the body: such a
        // particle is a plain upright octagon.
        bool stretched = d.length() > 0.7f * r;
        // This pair is the identity turn, so turn() leaves the octagon upright when the particle
        // is not stretched.
        float c = 1.0f;
        float s = 0.0f;
        if (stretched) {
            tailTurn(d, c, s);
        }
        for (int v : kStripOrder) {
            Vector2 position;
            if (stretched && v <= 2) {
                // The tail end has 0.3 of the radius. With r = 10 it is a circle of 3 that, at
                // distance 7, would just touch the head's edge from inside, which is why
                // stretching begins beyond 0.7 r. No middle point is used on this route.
                position = tail + turn(mTeardropOffsets[v], c, s) * (0.3f * r);
            } else {
                position = head + turn(mTeardropOffsets[v], c, s) * r;
            }
            PositionTextureColorVert record;
            record.position = position;
            record.texCoord = mTeardropUVs[v];
            record.color = color;
            // Copied as bytes because the raw buffer need not be aligned for the vertex type. The
            // step kBytesPerVertex equals the record's size by the assert at the top.
            std::memcpy(out + written, &record, sizeof(record));
            written += kBytesPerVertex;
        }
    }
    // Bytes, not vertices; 0 when nothing was selected.
    return written;
}

}  // namespace Ostra
