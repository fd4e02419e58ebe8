// Kessel::SeaweedStrand and Kessel::ShowerCurtain — the two soft-body
// decorations of the earlier game's menus and results popup.
//
// Both are Verlet particle systems of their own (Ostra::ParticleSet: the
// velocity is position minus previous position) with a textured triangle
// strip on top. Neither is a widget or a world object: the owning screen
// calls init, setTexture, update once a frame, draw in its draw pass and
// handleTouchMoved for its moving fingers. Coordinates are the screen's
// (y grows downward).
//
// SeaweedStrand: a chain anchored at particle 0 that stands up from its
// anchor (toward smaller y), sways by itself (a periodic sideways force on
// particles 1 and 2) and is stirred by fingers. Its physics is the newer
// game's strand (Tarrow::SeaweedStrand: 6 substeps of the full dt, 3
// constraint passes, anchor pinned); this class adds the earlier game's
// layout, strip mapping (v_max at the anchor, v_min at the tip) and finger
// response.
//
// ShowerCurtain: a cloth grid of (rows + 1) x (columns + 1) particles in
// row-major order hanging from a fixed top row (mass 0). Links pull only when
// stretched; each vertex is darkened down to 60 % where the cloth is folded.
// Its texture must wrap horizontally: u runs to mTextureRepeat times the
// texture's width.
//
// Ownership: each owns its particles and its preallocated vertex array; the
// texture is shared. draw() issues GL calls at once (the batch argument is
// unused) under the caller's projection and blending, so it needs the GL
// context current. Repeated init calls scale the gravity again. Main thread
// only.
#pragma once

#include "game/objects/SeaweedStrand.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Kessel {

class SeaweedStrand : public Tarrow::SeaweedStrand {
public:
    SeaweedStrand() = default;

    // `segments` (at least 2) segments of length / segments from `anchor`
    // toward smaller y, particle 0 pinned, the others of `mass`, at rest;
    // the sway clock starts at `phase` seconds. Gravity is scaled by the
    // screen's vertical resolution factor.
    void init(float width, float length, int segments, Ostra::Vector2 const& anchor, float mass, float phase);
    // The ribbon as one triangle strip of 2 segments + 4 vertices; nothing
    // without a texture or before init.
    void draw(Ostra::SpriteBatch* batch);
    // Stirs the strand: particles 1..n within 2 segment lengths of `position`
    // gain velocity along the finger's motion, more toward the tip, times
    // `strength`.
    void handleTouchMoved(Ostra::Vector2 const& position, Ostra::Vector2 const& previousPosition, float strength);
    // Fills mVertices from the particles (what draw sends).
    void _buildVertices();
};

class ShowerCurtain {
public:
    ShowerCurtain();
    // Frees the vertices and every tweakable value mapped for this curtain.
    ~ShowerCurtain();

    ShowerCurtain(ShowerCurtain const&) = delete;
    ShowerCurtain& operator=(ShowerCurtain const&) = delete;

    // A cloth `width` x `height` of `columns` x `rows` cells whose top-left
    // corner is `topLeft`; the top row is pinned and spread by `spacing`
    // (below 1 gathers it). Lower rows start at the same x spacing; links
    // measure their rest lengths from the cell size.
    void init(float width, float height, int columns, int rows, Ostra::Vector2 const& topLeft, float mass,
              float spacing);
    void setTexture(Ostra::SharedPtr<Ostra::Texture> texture);
    // Puts the top row at `topLeft`, `spacing` x cell width apart, at rest.
    void setTopLeftPosition(Ostra::Vector2 const& topLeft, float spacing);
    // mSubsteps of forces and links, each followed by a Verlet step of the full dt.
    void update(float dt);
    // One triangle strip of every band of rows, joined by repeated vertices.
    void draw(Ostra::SpriteBatch* batch);
    // Pushes the cloth below the top row within 0.2 x width of `position`.
    void handleTouchMoved(Ostra::Vector2 const& position, Ostra::Vector2 const& previousPosition);

    // Gravity, mSpringPasses passes over the links, then velocity damping.
    void _applySpringForces();
    // Brightness of the vertex at (column, row) from how far its four links
    // are compressed (each term clamped to 0.6..1; a missing neighbour gives 1).
    Ostra::Color _getLightingForVert(int column, int row) const;
    // Fills mVertices from the particles (what draw sends).
    void _buildVertices();

    Ostra::Particle& particle(int row, int column);
    Ostra::Particle const& particle(int row, int column) const;

    float mWidth;
    float mHeight;
    float mCellWidth;      // rest length of a horizontal link
    float mCellHeight;     // rest length of a vertical link
    float mTextureRepeat;  // texture repeats across the width
    int mPointsPerRow;     // columns + 1
    int mPointRows;        // rows + 1
    Ostra::ParticleSet mParticles;
    float mGravity;        // force along y on every particle
    float mGravityXRatio;  // share of mGravity along x
    float mDamping;        // velocity kept per substep
    Ostra::SharedPtr<Ostra::Texture> mTexture;
    int mSpringPasses;
    int mSubsteps;
    int mVertexCount;  // (2 points per row + 2) x rows
    std::vector<Ostra::PositionTextureColorVert> mVertices;
};

}  // namespace Kessel
