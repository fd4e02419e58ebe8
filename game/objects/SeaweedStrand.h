// Tarrow::SeaweedStrand — a small rope simulation drawn as a textured strip: a
// chain of particles hanging from an anchor (particle 0, pinned), pulled by
// gravity, swayed by a periodic force on its second and third particles and
// kept at its segment length by position constraints. Not a level object: the
// water balloon uses one as its string, a popup uses one as decoration.
//
// Use: init once, then update(dt) per step (6 substeps of the full dt, each
// with forces, one Verlet step and 3 constraint passes) and draw(batch) in
// the draw pass. The owner may change mStrandGravity, mSwayStrength, mDamping
// and mSegmentLength between updates.
//
// Ownership: the strand owns its particles and its vertex array; the texture
// is shared. draw() issues GL calls at once (the batch is not used), so it
// needs the GL context current; blending and the current colour are the
// caller's. Main (GL) thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Tarrow {

class SeaweedStrand {
public:
    // An empty strand (no particles until init).
    SeaweedStrand();

    SeaweedStrand(SeaweedStrand const&) = delete;
    SeaweedStrand& operator=(SeaweedStrand const&) = delete;

    // Builds the chain: `segments` (at least 1) segments of length / segments
    // from `anchor` along `direction`, particle 0 pinned (mass 0), the others
    // of `particleMass`, all at rest. Gravity is scaled by the screen's
    // vertical resolution factor. A second call rebuilds the chain.
    void init(float width, float length, int segments, Ostra::Vector2 const& anchor, float particleMass,
              float phase, Ostra::Vector2 direction);
    void setTexture(Ostra::SharedPtr<Ostra::Texture> texture);
    // Moves the anchor; particle 0 goes there at rest.
    void setBottomPosition(Ostra::Vector2 const& p);
    // One update: sway phase, then mSubsteps of forces, integration and
    // constraints; particle 0 ends at the anchor. A dt not above 0 only
    // re-pins the anchor.
    void update(float dt);
    // The strip of 2 segments + 4 vertices as one GL triangle strip with the
    // texture; nothing without a texture or before init.
    void draw(Ostra::SpriteBatch* batch);

    // Gravity on every particle, the sway on particles 1 and 2, then velocity damping.
    void _applySpringForces();
    // One pass from the anchor outward pulling each segment toward its length.
    void _applyPositionConstraints();
    // Fills mVertices from the particles (what draw sends).
    void _buildVertices();

    float mWidth;
    int mSegments;
    float mSegmentLength;
    float mSwayStrength;
    float mSwayPhase;  // seconds
    Ostra::Vector2 mAnchor;
    Ostra::ParticleSet mParticles;
    float mStrandGravity;   // vertical force on every particle
    float mGravityXFactor;  // horizontal force = mStrandGravity x this
    float mDamping;         // share of the velocity kept per substep
    Ostra::SharedPtr<Ostra::Texture> mTexture;
    int mConstraintPasses;
    int mSubsteps;
    float mStiffness;  // share of a segment's length error corrected per pass
    int mVertexCount;  // 2 mSegments + 4
    std::vector<Ostra::PositionTextureColorVert> mVertices;
};

}  // namespace Tarrow
