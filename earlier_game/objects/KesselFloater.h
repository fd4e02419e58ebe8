// Kessel::Floater — a level object (type 9) whose first collision shape is a
// soft body: one point mass per outline vertex, held together by edge
// springs, optional internal springs and a shape-matching pull toward where
// the rigid outline would lie. Fluid particles push it about, it floats when
// enough fluid presses on it from below, and foreground sprite 0 is drawn as
// a mesh stretched over the moving points. The water balloon derives from it.
//
// Each update: the base step (which derives the node's position, angle and
// velocity from the points), gravity (mGravityDirection x 10 x
// mGravityScale, 2 by default), buoyancy ((mSubmersion - BuoyancyFactorMin)
// x BuoyancyScalar per unit of mass, upwards, when positive; mSubmersion is
// gathered from fluid contacts since the last update, up to 1 per contact
// from below, 0.33 from the side or above), the springs, shape matching and
// one Verlet step of the points. The world collides the points with the
// terrain, other floaters and objects (KesselWorldFloaters.cpp) using
// "CollisionFrictionWorld" and "CollisionElasticityWorld".
//
// Definition files may add, besides the base's elements:
//   <UVs><UV pos="u v"/>...</UVs>                  texture coordinate (0..1 of the
//                                                 sprite frame) per outline point
//   <VertIndices><Vert index="i"/>...</VertIndices> triangle list of point indices
// Property keys (after the base's): "InternalSpring0", "InternalSpring1", ...
// ("a b stiffness damping", read until the first missing number),
// "PointMass", "EdgeSpringK", "EdgeSpringDamping", "ShapeMatchingK",
// "ShapeMatchingDamping", "BuoyancyFactorMin", "BuoyancyScalar",
// "CollisionFrictionFluid", "CollisionElasticityFluid",
// "CollisionFrictionWorld", "CollisionElasticityWorld".
//
// Content is outside input: a spring naming a point outside the outline is
// dropped with a log line when the body is built; a mesh index outside the
// points is drawn at the object's position and a missing UV reads (0, 0); a
// non-positive point mass is refused (logged). An object without a shape
// builds no body and behaves as the plain object.
//
// Ownership: the floater owns its point masses. Main thread only, inside the
// world's fixed step.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/Rect.h"

#include <vector>

namespace Kessel {

class Floater : public InteractiveObject {
public:
    struct InternalSpring {
        int a;
        int b;
        float firstLength;  // the rest length first measured; -1 until measured
        float restLength;   // D at the current scale; -1 until measured
        float stiffness;
        float damping;
    };

    // Fluid contacts from below count fully up to this share of the normal; flatter ones count this much.
    static constexpr float kSideContact = 0.33f;

    // Type OT_FLOATER, on, not interactive, gravity scale 2.
    Floater(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Frees the point masses.
    ~Floater() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Base step, gravity, buoyancy, springs, shape matching, integration.
    void update(float dt) override;
    // The body in the background pass (when mDrawInBackground).
    void drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    using InteractiveObject::draw;
    // The body in the main pass (when mDrawInBackground is false).
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Keeps the particle (remove = false) and, unless dead, resolves it against the body.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Reads "UVs" and "VertIndices".
    void _initFromXML(xmlDoc* document, xmlNode* root) override;
    // Builds the point masses and edge springs from shape 0.
    void _initFinished() override;
    // Without teleport the outline follows the points and the node is derived
    // from them; with it the points are put on the rigid outline at rest.
    void _updateGlobalShape(bool teleport) override;

    // Whether the world collides this floater with `object`: not with
    // collectibles, nor with bobbers except a teleporting one on a move leg.
    virtual bool shouldCollideWithInteractiveObject(InteractiveObject* object);
    // The mesh of sprite 0 (when there are springs), then the base's foreground sprites.
    virtual void _draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth);

    // Re-expresses the shapes and sprites about the mean of shape 0 and moves the node there.
    void _centreOnOutlineMean();
    // Re-measures every spring's rest length at the current world scale.
    void _updateSpringDs();
    // Node position = mean point, angle = mean turn, mVelocity = mean point velocity.
    void _derivePositionAndAngle();
    // One fluid particle against the body's edge nearest to it.
    void _handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape);
    // Foreground sprite `spriteIndex`'s current frame as the deformed mesh on `layer`.
    void _drawSprite(Ostra::SpriteBatch* batch, int spriteIndex, int layer);
    // The number of points when the body is built and whole; 0 otherwise.
    size_t bodyPointCount() const;
    // The texture and texture rectangle of the sprite's current frame; false without one.
    static bool currentFrame(Ostra::Sprite* sprite, Ostra::SharedPtr<Ostra::Texture>& texture, Ostra::Rect& rect);

    Ostra::ParticleSet* mPoints;  // owned; null until loaded; slot i = outline point i
    float mPointMass;
    std::vector<InternalSpring> mSprings;          // internal springs, then one edge spring per point
    std::vector<Ostra::Vector2> mGoalPositions;    // shape-matching targets, world space
    std::vector<Ostra::Vector2> mVertexUVs;        // per point, 0..1 of the sprite frame
    float mEdgeSpringK;
    float mEdgeSpringDamping;
    float mShapeMatchingK;
    float mShapeMatchingDamping;
    std::vector<int> mTriangleIndices;             // three point indices per triangle
    std::vector<Ostra::Vector2> mMeshPositions;    // one per triangle index, filled when drawing
    std::vector<Ostra::Vector2> mMeshUVs;
    float mSubmersion;  // fluid pressure gathered since the last update
    float mBuoyancyScalar;
    float mBuoyancyFactorMin;
    bool mDrawInBackground;
    float mFrictionFluid;
    float mElasticityFluid;
    float mFrictionWorld;     // the world's terrain, object and floater contacts
    float mElasticityWorld;

private:
    std::vector<Ostra::Vector2> mStripPositions;
    std::vector<Ostra::Vector2> mStripUVs;
};

}  // namespace Kessel
