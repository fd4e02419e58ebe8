// The soft body: point masses on the outline, springs, shape matching,
// buoyancy from fluid contacts and the deformed sprite mesh.
#include "earlier_game/objects/KesselFloater.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluids.h"
#include "game/objects/SoftBodyTools.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

// Simulates a deformable body whose outline vertices are particles and feeds the result back into
// the rigid object underneath. setProperties() must have collected the constants and internal
// springs before _initFinished() builds the particles and appends the edge springs. In a step,
// update() puts the forces on the particles and then integrates them, while _updateGlobalShape()
// copies them into the world outline and derives the pose and the goal positions from them. Fluid
// contacts add to mSubmersion, which update() turns into lift. bodyPointCount() guards this shared
// state: when it returns 0, the object falls back to base behaviour.
char const* const kTag = "KSO";

}  // namespace

// mPoints starts null, so bodyPointCount() returns 0 and no soft-body work happens until
// _initFinished() has built the particles.
Floater::Floater(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mPoints(nullptr),
      mPointMass(1.0f),
      mEdgeSpringK(1000.0f),
      mEdgeSpringDamping(1.0f),
      mShapeMatchingK(1000.0f),
      mShapeMatchingDamping(1.0f),
      mSubmersion(0.0f),
      mBuoyancyScalar(80.0f),
      mBuoyancyFactorMin(1.3f),
      mDrawInBackground(true),
      mFrictionFluid(0.5f),
      mElasticityFluid(0.2f),
      mFrictionWorld(0.5f),
      mElasticityWorld(0.2f)
{
    mObjectType = OT_FLOATER;
    mGravityScale = 2.0f;
}

Floater::~Floater() { delete mPoints; }

// The edge spring constants are copied into the springs by _initFinished(), so a value read after
// that does not reach edge springs that already exist.
void Floater::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // The scan ends at the first missing number: with InternalSpring0 and InternalSpring2 only,
    // the second is never read. A malformed entry is skipped without ending the scan.
    for (int i = 0;; ++i) {
        std::string const key = "InternalSpring" + std::to_string(i);
        if (!list.keyExists(key)) {
            break;
        }
        InternalSpring spring{0, 0, -1.0f, -1.0f, 0.0f, 0.0f};
        // sscanf returns the number of fields converted, so "3 7 500 0.5" gives 4 and joins points
        // 3 and 7, while "3 7 500" gives 3 and is refused. The finite tests are needed because %f
        // also accepts "nan" and "inf". Point indices cannot be checked yet, as the outline size
        // is only looked at in _initFinished().
        if (std::sscanf(list[key].asString().c_str(), "%i %i %f %f", &spring.a, &spring.b, &spring.stiffness,
                        &spring.damping) != 4 ||
            !std::isfinite(spring.stiffness) || !std::isfinite(spring.damping)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Floater '%s': %s is not 'a b stiffness damping'\n",
                                  getName(), key.c_str());
            continue;
        }
        mSprings.push_back(spring);
    }
    // Read into a local so that a refused value leaves the previous mass in place. The comparison
    // below also refuses NaN, for which "greater than 0" is false.
    float mass = mPointMass;
    if (readFloatProperty(list, "PointMass", mass, "Floater")) {
        // A point without mass has no inverse mass: the body would turn to NaN within a step.
        if (mass > 0.0f) {
            mPointMass = mass;
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Floater '%s': PointMass %g refused\n", getName(),
                                  double(mass));
        }
    }
    readFloatProperty(list, "EdgeSpringK", mEdgeSpringK, "Floater");
    readFloatProperty(list, "EdgeSpringDamping", mEdgeSpringDamping, "Floater");
    readFloatProperty(list, "ShapeMatchingK", mShapeMatchingK, "Floater");
    readFloatProperty(list, "ShapeMatchingDamping", mShapeMatchingDamping, "Floater");
    readFloatProperty(list, "BuoyancyFactorMin", mBuoyancyFactorMin, "Floater");
    readFloatProperty(list, "CollisionFrictionFluid", mFrictionFluid, "Floater");
    readFloatProperty(list, "CollisionElasticityFluid", mElasticityFluid, "Floater");
    readFloatProperty(list, "CollisionFrictionWorld", mFrictionWorld, "Floater");
    readFloatProperty(list, "CollisionElasticityWorld", mElasticityWorld, "Floater");
    readFloatProperty(list, "BuoyancyScalar", mBuoyancyScalar, "Floater");
}

void Floater::_initFromXML(xmlDoc*, xmlNode* root)
{
    SoftBodyTools::readMeshElements(root, mVertexUVs, mTriangleIndices);
    // One entry per triangle index, not per outline point: a point shared by three triangles
    // appears three times.
    mMeshPositions.assign(mTriangleIndices.size(), Vector2(0.0f, 0.0f));
    mMeshUVs.assign(mTriangleIndices.size(), Vector2(0.0f, 0.0f));
}

void Floater::_initFinished()
{
    // A closed outline needs at least three points. With fewer, no particles are made and
    // bodyPointCount() stays 0 on a first load.
    if (mLocalShapes.empty() || mLocalShapes[0].size() < 3) {
        return;
    }
    // Centring changes the local shapes, so it has to come before the world outline is computed,
    // and that outline in turn has to exist before the particles are seeded from it.
    _centreOnOutlineMean();
    _updateGlobalShape(true);
    std::vector<Vector2> const& outline = mWorldShapes[0];
    size_t const n = outline.size();
    // Releases the particles of an earlier build; deleting null on the first one does nothing.
    delete mPoints;
    mPoints = new Ostra::ParticleSet(unsigned(n));
    // Added in outline order to a fresh set, because the rest of the class takes particle i to be
    // outline point i.
    for (size_t i = 0; i < n; ++i) {
        int index = -1;
        mPoints->addParticle(mPointMass, outline[i], 0.0f, Vector2(1.0f, 1.0f), index);
    }
    // Springs from content may name points the outline lacks.
    auto const bad = [n](InternalSpring const& s) { return s.a < 0 || s.b < 0 || size_t(s.a) >= n || size_t(s.b) >= n; };
    for (InternalSpring const& spring : mSprings) {
        if (bad(spring)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "Floater '%s' (%s): spring %d-%d names a point outside its %zu points; dropped\n",
                                  getName(), mFileName.c_str(), spring.a, spring.b, n);
        }
    }
    // A separate pass from the logging above, since remove_if leaves unspecified values behind the
    // kept ones and the dropped springs could no longer be named.
    mSprings.erase(std::remove_if(mSprings.begin(), mSprings.end(), bad), mSprings.end());
    // The modulo closes the loop: four points give the springs 0-1, 1-2, 2-3 and 3-0.
    for (size_t i = 0; i < n; ++i) {
        mSprings.push_back(InternalSpring{int(i), int((i + 1) % n), -1.0f, -1.0f, mEdgeSpringK, mEdgeSpringDamping});
    }
    // Runs once both kinds of spring are in the list, because each was added with lengths of -1,
    // meaning not measured.
    _updateSpringDs();
    // Sized to the outline so that update() accepts the goals; the real targets are written by
    // _updateGlobalShape() without teleport.
    mGoalPositions.assign(n, Vector2(0.0f, 0.0f));
}

void Floater::_centreOnOutlineMean() { SoftBodyTools::centreOnOutlineMean(*this); }

// Callers index the particles and shape 0 of both shape lists up to this count without further
// checks, so the sizes must agree here. A single dead particle changes mLiveCount and switches the
// whole body off.
size_t Floater::bodyPointCount() const
{
    if (mPoints == nullptr || mLocalShapes.empty() || mWorldShapes.empty()) {
        return 0;
    }
    size_t const n = mLocalShapes[0].size();
    if (mPoints->mLiveCount != int(n) || mPoints->mParticles.size() < n || mWorldShapes[0].size() != n) {
        return 0;
    }
    return n;
}

// Measures on the undeformed local outline, not on the moving particles, so a body that is
// squashed at the time keeps its proper rest lengths. Call it again after a change of scale.
void Floater::_updateSpringDs()
{
    if (!mLocalShapes.empty()) {
        SoftBodyTools::measureSprings(mSprings, mLocalShapes[0], getWorldScale());
    }
}

void Floater::update(float dt)
{
    InteractiveObject::update(dt);
    size_t const n = bodyPointCount();
    if (n == 0) {
        // Without a body nothing uses the gathered pressure, so it is dropped here instead of
        // piling up.
        mSubmersion = 0.0f;
        return;
    }
    std::vector<Ostra::Particle>& points = mPoints->mParticles;
    // With the default minimum of 1.3 and scalar of 80, three full contacts from below give (3 -
    // 1.3) x 80 = 136 of lift per unit of mass, while a single contact, worth at most 1, gives
    // none.
    SoftBodyTools::applyGravityAndBuoyancy(points, n,
                                           mGravityDirection * (KesselConstants::GRAVITY_MAG * mGravityScale),
                                           mSubmersion, mBuoyancyFactorMin, mBuoyancyScalar);
    SoftBodyTools::applySpringForces(mSprings, points, n);
    // Skips the pull if the goals do not match the particles one to one.
    if (mGoalPositions.size() == n) {
        SoftBodyTools::applyShapeMatching(points, mGoalPositions, mShapeMatchingK);
    }
    // Comes last so that the step integrates the forces put on above; a dt of zero or less leaves
    // the points where they are.
    if (dt > 0.0f) {
        mPoints->updateParticles(dt);
    }
}

// The direction of data flow depends on the flag: with teleport the node's pose drives the
// particles, without it the particles drive the outline and the pose.
void Floater::_updateGlobalShape(bool teleport)
{
    size_t const n = bodyPointCount();
    if (n == 0) {
        InteractiveObject::_updateGlobalShape(teleport);
        return;
    }
    std::vector<Ostra::Particle>& points = mPoints->mParticles;
    if (teleport) {
        InteractiveObject::_updateGlobalShape(true);
        for (size_t i = 0; i < n; ++i) {
            points[i].mPosition = mWorldShapes[0][i];
            // The old position must move too: a Verlet step reads the difference between the two
            // as motion, and the jump would otherwise fling the body.
            points[i].mOldPosition = mWorldShapes[0][i];
            points[i].mVelocity = Vector2(0.0f, 0.0f);
        }
        return;
    }
    mAABB.clear();
    for (size_t i = 0; i < n; ++i) {
        mWorldShapes[0][i] = points[i].mPosition;
        mAABB.expandToInclude(points[i].mPosition);
    }
    // Has to precede the goal positions, which are the undeformed outline placed at the pose
    // derived here. Shape matching therefore pulls against deformation but not against the body's
    // overall movement and turn.
    _derivePositionAndAngle();
    _transformVertices(mLocalShapes[0], getLocalPosition(), getLocalAngle(), getLocalScale(), mGoalPositions);
    // Further shapes ride rigidly with the derived pose.
    for (size_t s = 1; s < mLocalShapes.size() && s < mWorldShapes.size(); ++s) {
        _transformVertices(mLocalShapes[s], getWorldPosition(), getWorldAngle(), getWorldScale(), mWorldShapes[s]);
        for (Vector2 const& p : mWorldShapes[s]) {
            mAABB.expandToInclude(p);
        }
    }
}

// Overwrites mVelocity and the node's local pose, so with a built body a value set from elsewhere
// lasts only until the next call.
void Floater::_derivePositionAndAngle()
{
    size_t const n = bodyPointCount();
    if (n == 0) {
        return;
    }
    Vector2 centre;
    Vector2 velocity;
    float angle = 0.0f;
    SoftBodyTools::derivePose(mPoints->mParticles, n, mLocalShapes[0], centre, velocity, angle);
    mVelocity = velocity;
    setLocalPosition(centre);
    setLocalAngle(angle);
}

bool Floater::shouldCollideWithInteractiveObject(InteractiveObject* object)
{
    if (object == nullptr || object->mObjectType == OT_COLLECTIBLE) {
        return false;
    }
    if (object->mObjectType != OT_BOBBER) {
        return true;
    }
    // Only a teleporting bobber on a move leg sweeps through floaters.
    auto* bobber = dynamic_cast<StarSeed*>(object);
    if (bobber == nullptr || bobber->mStarType != StarSeed::STAR_TELEPORT) {
        return false;
    }
    int const leg = bobber->mWaypointIndex;
    // The index is checked against the waypoint list before use, and a leg with a moveTime of 0
    // does not count as moving.
    return leg >= 0 && size_t(leg) < bobber->mWaypoints.size() && bobber->mWaypoints[size_t(leg)].moveTime > 0.0f;
}

void Floater::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    // Written before the dead check, so a dead floater also leaves the particle in the fluid.
    remove = false;
    if (!mDead) {
        _handleCollision(fluids, particle, shape);
    }
}

void Floater::_handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape)
{
    if (fluids == nullptr || shape < 0 || size_t(shape) >= mWorldShapes.size() || mWorldShapes[size_t(shape)].empty()) {
        return;
    }
    // The description may be stale by now. The slot must still be in range, alive and carry the
    // same stamp; otherwise the contact would act on a different particle that took over the slot.
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(particle.fluid);
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive ||
        fluids->particleStamp(particle.fluid, particle.index) != particle.stamp) {
        return;
    }
    Ostra::FluidParticle& p = set->mParticles[size_t(particle.index)];
    SoftBodyTools::EdgeContact contact;
    Vector2 closest;
    int edge = 0;
    contact.depth = getClosestPointOnShape(p.mPosition, shape, closest, contact.normal, edge, contact.t);
    contact.elasticity = mElasticityFluid;
    contact.friction = mFrictionFluid;

    // Fluid pressing from below counts most.
    float const up = -contact.normal.Y;
    // A normal.Y of -0.8 adds 0.8, while -0.2 or +0.9 adds the flat 0.33. Contacts sum up over the
    // step, so many weak ones can also lift the body.
    mSubmersion += up > kSideContact ? std::min(1.0f, up) : kSideContact;

    // Only the simulated outline has point masses behind its edges; another shape is an immovable edge.
    size_t const count = bodyPointCount();
    Ostra::Particle* a = nullptr;
    Ostra::Particle* b = nullptr;
    // Edge i runs from point i to the next one, wrapping at the end: in a body of five points,
    // edge 4 joins points 4 and 0. Both pointers stay null for an immovable edge.
    if (shape == 0 && count > 0 && edge >= 0 && size_t(edge) < count) {
        a = &mPoints->mParticles[size_t(edge)];
        b = &mPoints->mParticles[(size_t(edge) + 1) % count];
    }
    SoftBodyTools::resolvePointAgainstEdge(p, a, b, contact);
}

// drawBackground() and draw() test the same flag in opposite ways, so the body appears in just one
// of the two passes.
void Floater::drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    if (mDrawInBackground) {
        _draw(batch, debug, lineWidth);
    }
}

void Floater::draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    if (!mDrawInBackground) {
        _draw(batch, debug, lineWidth);
    }
}

void Floater::_draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    if (!mSprings.empty()) {
        _drawSprite(batch, 0, 0);
    }
    // Drawn after the mesh. The qualified call matters, as a plain draw() would lead back into
    // Floater::draw().
    InteractiveObject::draw(batch, debug, lineWidth);
}

bool Floater::currentFrame(Ostra::Sprite* sprite, Ostra::SharedPtr<Ostra::Texture>& texture, Ostra::Rect& rect)
{
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = sprite != nullptr ? sprite->getCurrentAnimation()
                                                                           : Ostra::SharedPtr<Ostra::SpriteAnimation>();
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return false;
    }
    auto const& frames = animation->getFrames();
    // Clamps the frame into the list: with four frames, -1 becomes 0 and 7 becomes 3.
    size_t const frame = std::min(size_t(std::max(0, animation->getCurrentFrame())), frames.size() - 1);
    texture = frames[frame].texture;
    if (texture.get() == nullptr) {
        return false;
    }
    Vector2 position;
    float angle = 0.0f;
    Vector2 size;
    // Projected with an identity transform because only the texture rectangle is wanted; position,
    // angle and size are discarded.
    animation->projectCurrentFrame(Vector2(0.0f, 0.0f), 0.0f, Vector2(1.0f, 1.0f), position, angle, size, rect, false);
    return true;
}

void Floater::_drawSprite(Ostra::SpriteBatch* batch, int spriteIndex, int layer)
{
    if (batch == nullptr || spriteIndex < 0 || size_t(spriteIndex) >= mForegroundSprites.size() ||
        mTriangleIndices.empty()) {
        return;
    }
    Ostra::SharedPtr<Ostra::Texture> texture;
    Ostra::Rect r;
    if (!currentFrame(mForegroundSprites[size_t(spriteIndex)].sprite, texture, r)) {
        return;
    }
    size_t const count = bodyPointCount();
    Vector2 const fallback = getWorldPosition();
    mMeshPositions.resize(mTriangleIndices.size());
    mMeshUVs.resize(mTriangleIndices.size());
    for (size_t k = 0; k < mTriangleIndices.size(); ++k) {
        int const p = mTriangleIndices[k];
        // Point and UV are checked separately, as the two lists can differ in length; a bad index
        // in one does not affect the other.
        bool const point = p >= 0 && size_t(p) < count;
        Vector2 const uv = p >= 0 && size_t(p) < mVertexUVs.size() ? mVertexUVs[size_t(p)] : Vector2(0.0f, 0.0f);
        // Maps the UV from the frame into the texture: a frame starting at 0.25 with width 0.5
        // turns u = 0.5 into 0.5.
        mMeshUVs[k] = Vector2(r.upperLeft.X + r.size.X * uv.X, r.upperLeft.Y + r.size.Y * uv.Y);
        mMeshPositions[k] = point ? mPoints->mParticles[size_t(p)].mPosition : fallback;
    }
    // The strip is appended to, so the last draw's vertices must go first. As members, the vectors
    // can keep their storage between draws.
    mStripPositions.clear();
    mStripUVs.clear();
    SoftBodyTools::appendTriangleStrip(mMeshPositions, mMeshUVs, mStripPositions, mStripUVs);
    if (!mStripPositions.empty()) {
        batch->drawVerts(layer, texture, unsigned(mStripPositions.size()), false, mStripPositions.data(),
                         mStripUVs.data(), nullptr, Ostra::VCBM_MODULATE);
    }
}

}  // namespace Kessel
