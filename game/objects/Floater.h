// Tarrow::Floater — a soft body that floats on the level's fluids.
//
// The first collision polygon is simulated as a ring of point masses (one per
// outline point) held together by edge springs, optional internal springs and
// a shape-matching pull toward the rigid outline placed at the body's current
// position and angle. The node's position and angle are derived from the
// points every step, so sprites, touches and shape queries see an ordinary
// object. Fluid particles touching the outline push and are pushed by it, and
// contact on the underside lifts the body (buoyancy).
//
// Definition files may add, besides the base's elements:
//   <UVs><UV pos="u v"/>...</UVs>                one texture coordinate (0..1 of
//                                               the sprite frame) per outline point
//   <VertIndices><Vert index="i"/>...</VertIndices>  a triangle list of point indices
// With springs present, foreground sprite 0's frame is drawn as that mesh,
// deformed with the body, in the background pass.
//
// Property keys (after the base's): "InternalSpring0", "InternalSpring1", ...
// ("a b stiffness damping"), "PointMass", "EdgeSpringK", "EdgeSpringDamping",
// "ShapeMatchingK", "ShapeMatchingDamping", "BuoyancyFactorMin",
// "BuoyancyScalar", "CollisionFrictionFluid", "CollisionElasticityFluid",
// "CollisionFrictionWorld", "CollisionElasticityWorld".
//
// An object without a polygon builds no body and moves like the plain object.
// Springs naming points outside the outline are ignored, and UVs missing for
// some points read as (0, 0). Owned by the world; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/Particles/ParticleSet.h"

#include <vector>

namespace Tarrow {

class Floater : public InteractiveObject {
public:
    struct InternalSpring {
        int a;
        int b;
        float firstLength;  // length first measured; -1 until measured
        float restLength;   // rest length at the current scale; -1 until measured
        float stiffness;
        float damping;
    };

    // Kind 6, active, not interactive, gravity scale 2.
    Floater(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Deletes the point masses.
    ~Floater() override;

    // The base's keys, then the soft-body keys listed above.
    void setProperties(Ostra::PropertyList const& list) override;
    // The base step (which derives the node from the points), then gravity,
    // buoyancy, springs and shape matching, and one Verlet step of the points.
    void update(float dt) override;
    // Runs _draw: the body is always drawn in the background pass.
    void drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Nothing.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // The particle stays (remove = false); unless a finger holds the body the
    // contact is resolved against the touched edge (_handleCollision).
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Reads the "UVs" and "VertIndices" elements.
    void _initFromXML(xmlDoc* document, xmlNode* root) override;
    // Builds the point masses and the edge springs from polygon 0, after
    // moving the node onto that polygon's vertex mean (_centreOnOutlineMean).
    void _initFinished() override;
    // Without force: world polygon 0 follows the points and the node is
    // derived from them. With force: the rigid outline, and every point is
    // put on it at rest. Without a body: the base's refresh.
    void _updateGlobalShape(bool force) override;

    // False for collectibles and star seeds, which the world then does not collide with the body.
    virtual bool shouldCollideWithInteractiveObject(InteractiveObject* other);
    // The deformed mesh of foreground sprite 0 (when there are springs), then the base's foreground sprites.
    virtual void _draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth);

    // Replaces the body's motion: every point moves by `impulse` per step from now on.
    void addImpulse(Ostra::Vector2 impulse);
    // Every spring's rest length from the outline at the node's current world scale.
    void _updateSpringDs();
    // Re-expresses every polygon and sprite relative to the vertex mean of
    // polygon 0 and moves the node there; the world outline stays put.
    void _centreOnOutlineMean();
    // Node position = mean of the points; node angle = mean turn of the points
    // about it; mVelocity = mean point velocity.
    void _derivePositionAndAngle();
    // Foreground sprite `spriteIndex`'s current frame as the deformed mesh on batch layer `batchLayer`.
    void _drawSprite(Ostra::SpriteBatch* batch, int spriteIndex, int batchLayer);
    // One fluid particle against one edge of world polygon `shape`.
    void _handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape);

    Ostra::ParticleSet* mPointMasses;  // owned; one per point of polygon 0, slot i = point i
    float mPointMass;
    std::vector<InternalSpring> mSprings;  // internal springs first, then one edge spring per point
    std::vector<Ostra::Vector2> mShapeMatchTargets;  // world space, per point
    std::vector<Ostra::Vector2> mMeshUVs;            // per point, 0..1 of the sprite frame
    float mEdgeSpringK;
    float mEdgeSpringDamping;
    float mShapeMatchingK;
    float mShapeMatchingDamping;  // read but without effect: the pull has no relative velocity
    std::vector<unsigned> mMeshIndices;              // triangle list of point indices
    std::vector<Ostra::Vector2> mMeshPositions;      // one per mesh index, filled when drawing
    std::vector<Ostra::Vector2> mMeshTexCoords;      // one per mesh index, filled when drawing
    float mSubmerged;  // buoyancy gathered from fluid contacts since the last step
    float mBuoyancyScalar;
    float mBuoyancyFactorMin;
    bool mDrawInBackground;
    float mCollisionFrictionFluid;
    float mCollisionElasticityFluid;
    float mCollisionFrictionWorld;      // read by the world's terrain and object contacts
    float mCollisionElasticityWorld;

protected:
    // The number of outline points when the body is built and whole; 0 otherwise.
    size_t _bodyPointCount() const;

    // The mesh as the batch's triangle strip (five vertices per triangle).
    std::vector<Ostra::Vector2> mStripPositions;
    std::vector<Ostra::Vector2> mStripTexCoords;
};

}  // namespace Tarrow
