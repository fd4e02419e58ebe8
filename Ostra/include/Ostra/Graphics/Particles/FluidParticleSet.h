// Ostra::FluidParticleSet — the fixed-capacity store of one fluid's particles
// (water, steam, ooze: several hundred per set), moved by the Verlet step and
// written out as vertex data for the game's fluid renderer.
//
// Use: construct empty, initParticles(capacity) once, then add and remove
// particles (slot rules: ParticlePool). Game code writes forces, trails and the
// per-particle values between steps; updateParticles(dt) moves every live
// particle. The set never ages particles and never calls GL.
//
// Drawing: each drawn particle becomes a teardrop, an octagon stretched along
// its recent path (head = position, tail = a trail point), written as 10
// vertices of one long triangle strip (the first and last vertex doubled, so
// consecutive teardrops join through degenerate triangles). The caller owns the
// vertex array or raw buffer and must leave room for kVertsPerParticle vertices
// per drawn particle; the renderer draws the strip with its own GL state.
// Particles are selected by index: alive and (index % every == 0) == match
// (every must not be 0). Loops visit slot 0 even in an empty set, so the set
// must have at least one slot before it is stepped or drawn.
//
// The set owns its slots and the post-update callback handle. Full set: see
// ParticlePool. No virtual functions; game thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/Graphics/Particles/ParticlePool.h"
#include "Ostra/Graphics/Particles/VerletIntegrator.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct PositionTextureColorVert;

struct FluidParticle : BaseParticle {
    static constexpr int kTrailLength = 8;

    Vector2 mTrail[kTrailLength];  // recent positions, nearest the head first; written by game code
    float mBlendValue;             // colour blend input of the two-range writers
    float mSpareValue;             // game code's; reset when added
    float mSignValue;              // picks the colour of the three-colour writer
    float mMixValue;               // 0..1 mix toward the third colour; kept when a slot is reused
    int mCell;                     // game code's grid cell; reset when added

    // The base defaults (size (1, 1), lifetime -1, not alive) and zeros.
    FluidParticle();
};

class FluidParticleSet : public ParticlePool<FluidParticle> {
public:
    static constexpr int kVertsPerParticle = 10;  // vertices written per drawn particle
    static constexpr int kBytesPerVertex = 20;    // x, y, u, v floats and R, G, B, A bytes

    // No slots (call initParticles), highest index 0, default damping, no callback.
    FluidParticleSet();
    ~FluidParticleSet();

    FluidParticleSet(FluidParticleSet const&) = delete;
    FluidParticleSet& operator=(FluidParticleSet const&) = delete;

    // At rest: old position = position, no velocity or force.
    bool addParticle(float mass, Vector2 const& position, Vector2 const& size, int& index);
    // Fills the next free slot: inverse mass 1 / mass (mass must not be 0),
    // lifetime -1, blend, spare and sign values and cell 0, every
    // trail point = position; the mix value is kept. False with index -1 when
    // the set is full.
    bool addParticle(float mass, Vector2 const& position, Vector2 const& oldPosition, Vector2 const& size,
                     Vector2 const& velocity, Vector2 const& force, int& index);

    // One Verlet step for every live particle with force / mass as the
    // acceleration, then the force cleared; lifetimes and trails are left
    // alone. Then the post-update callback, when set, gets a pointer to a
    // FluidParticleSet* holding this set. dt must not be 0.
    void updateParticles(float dt);

    // Teardrops with the two-range colour (blend value between low and high
    // picks c1 → c2, the mix value then mixes toward c3), radius size.x / 2
    // plus extraRadius. `trailIndex` (clamped to 0..7) picks the tail; the
    // middle is the trail point half way. vertIndex advances by 10 per particle.
    void drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& c1,
                            Color const& c2, Color const& c3, float low, float high, int every, bool match,
                            int trailIndex, float extraRadius);
    // The same with the radius from the blend value: sizeLow → sizeHigh as it
    // goes from low to high.
    void drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& c1,
                            Color const& c2, Color const& c3, float low, float high, float sizeLow, float sizeHigh,
                            int every, bool match, int trailIndex, float extraRadius);
    // Teardrops coloured by the sign value: `negative` below 0 (and when not a
    // number), `zero` at exactly 0, `positive` above; radius size.x / 2.
    void drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& negative,
                            Color const& zero, Color const& positive, int every, bool match, int trailIndex,
                            float extraRadius);

    // Simpler teardrops into an untyped buffer from its start (20-byte records,
    // unaligned access is fine): two-range colour, radius size.x / 2, no extra
    // radius and no middle point; a particle whose tail is within 0.7 radius of
    // its head is a plain octagon. Returns the bytes written (200 per particle).
    int writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low, float high,
                        int every, bool match, int trailIndex);
    // The same with the radius from the blend value (sizeLow → sizeHigh).
    int writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low, float high,
                        float sizeLow, float sizeHigh, int every, bool match, int trailIndex);

    // Writes one teardrop of base radius `radius` plus `extraRadius` from head
    // to tail through middle, at verts[vertIndex] onwards (10 vertices). The
    // tail thins with the trail's length against the size: down to 0.3 radius
    // when the tail is 3 radii or more behind. `packedColor` is
    // R | G << 8 | B << 16 | A << 24.
    static void _drawIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex,
                                    unsigned int packedColor, Vector2 const& head, Vector2 const& middle,
                                    Vector2 const& tail, float radius, float extraRadius);

    // R | G << 8 | B << 16 | A << 24: the colour's bytes in memory order.
    static unsigned int packColor(Color const& color);

    VerletIntegrator mIntegrator;
    SharedPtr<Callback> mPostUpdateCallback;  // null unless game code sets it

    // The unit octagon in strip order (top, upper pair, middle pair, lower
    // pair, bottom) and its texture coordinates 0.5 + 0.5 x offset.
    static const Vector2 mTeardropOffsets[8];
    static const Vector2 mTeardropUVs[8];

private:
    // Whether slot `index` is drawn by a writer with these selection arguments.
    bool _isSelected(int index, int every, bool match) const;
    // The two-range colour of a particle; `blendPhase` receives t1.
    static Color _twoRangeColor(FluidParticle const& particle, Color const& c1, Color const& c2, Color const& c3,
                                float low, float high, float& blendPhase);
    // The sign choice among the three colours.
    static Color _signColor(FluidParticle const& particle, Color const& negative, Color const& zero,
                            Color const& positive);
    // The two-range writers; the radius is sizeLow → sizeHigh by the blend
    // phase when `sizeFromBlend`, otherwise size.x / 2.
    void _drawTwoRangeIntoVertBuffer(PositionTextureColorVert* verts, unsigned int& vertIndex, Color const& c1,
                                     Color const& c2, Color const& c3, float low, float high, bool sizeFromBlend,
                                     float sizeLow, float sizeHigh, int every, bool match, int trailIndex,
                                     float extraRadius);
    int _writeIntoBuffer(void* buffer, Color const& c1, Color const& c2, Color const& c3, float low, float high,
                         bool sizeFromBlend, float sizeLow, float sizeHigh, int every, bool match, int trailIndex);
};

}  // namespace Ostra
