// The soft body: point masses on the outline, springs, shape matching,
// buoyancy from fluid contacts, and the deformed sprite mesh.
#include "game/objects/Floater.h"

#include "game/objects/SoftBodyTools.h"
#include "game/world/Fluids.h"
#include "game/world/TC.h"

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

namespace Tarrow {

namespace {

// A missing key leaves the value alone, so the constructor's default stands.
void readFloat(PropertyList const& list, char const* key, float& out)
{
    if (list.keyExists(key)) {
        out = list[key].asFloat();
    }
}

}  // namespace

// The point masses stay null until _initFinished builds them from the outline. Methods that may
// run earlier have to allow for that.
Floater::Floater(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mPointMasses(nullptr),
      mPointMass(1.0f),
      mEdgeSpringK(1000.0f),
      mEdgeSpringDamping(1.0f),
      mShapeMatchingK(1000.0f),
      mShapeMatchingDamping(1.0f),
      mSubmerged(0.0f),
      mBuoyancyScalar(80.0f),
      mBuoyancyFactorMin(1.3f),
      mDrawInBackground(true),
      mCollisionFrictionFluid(0.5f),
      mCollisionElasticityFluid(0.2f),
      mCollisionFrictionWorld(0.5f),
      mCollisionElasticityWorld(0.2f)
{
    mType = KIND_FLOATER;
    mGravityScale = 2.0f;
}

Floater::~Floater() { delete mPointMasses; }

void Floater::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // Keys are numbered from 0 and reading stops at the first gap: with InternalSpring0, 1 and 3
    // present, the last is never read.
    for (int i = 0;; ++i) {
        std::string const key = "InternalSpring" + std::to_string(i);
        if (!list.keyExists(key)) {
            break;
        }
        // Fields the text does not supply keep these starting values, so "0 4 200" joins points 0
        // and 4 with stiffness 200 and damping 0. The two -1 values are placeholders until
        // _updateSpringDs runs. The %i format also takes octal and hexadecimal, so "010" means
        // point 8.
        InternalSpring spring{0, 0, -1.0f, -1.0f, 0.0f, 0.0f};
        std::sscanf(list[key].asString().c_str(), "%i %i %f %f", &spring.a, &spring.b, &spring.stiffness,
                    &spring.damping);
        mSprings.push_back(spring);
    }
    if (list.keyExists("PointMass")) {
        float const mass = list["PointMass"].asFloat();
        // A mass that is not a number would spread NaN through the springs.
        // A mass of 0 pins the points (no inverse mass).
        if (std::isfinite(mass)) {
            mPointMass = mass;
        } else {
            Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_ERROR, "Floater: PointMass %g refused; keeping %g\n",
                                  double(mass), double(mPointMass));
        }
    }
    readFloat(list, "EdgeSpringK", mEdgeSpringK);
    readFloat(list, "EdgeSpringDamping", mEdgeSpringDamping);
    readFloat(list, "ShapeMatchingK", mShapeMatchingK);
    readFloat(list, "ShapeMatchingDamping", mShapeMatchingDamping);
    readFloat(list, "BuoyancyFactorMin", mBuoyancyFactorMin);
    readFloat(list, "BuoyancyScalar", mBuoyancyScalar);
    readFloat(list, "CollisionFrictionFluid", mCollisionFrictionFluid);
    readFloat(list, "CollisionElasticityFluid", mCollisionElasticityFluid);
    readFloat(list, "CollisionFrictionWorld", mCollisionFrictionWorld);
    readFloat(list, "CollisionElasticityWorld", mCollisionElasticityWorld);
}

void Floater::_initFromXML(xmlDoc*, xmlNode* root)
{
    SoftBodyTools::readMeshElements(root, mMeshUVs, mMeshIndices);
    // These buffers hold one entry per mesh index, not per mesh vertex, because _drawSprite writes
    // the triangles out corner by corner.
    mMeshPositions.assign(mMeshIndices.size(), Vector2(0.0f, 0.0f));
    mMeshTexCoords.assign(mMeshIndices.size(), Vector2(0.0f, 0.0f));
}

void Floater::_centreOnOutlineMean()
{
    SoftBodyTools::centreOnOutlineMean(*this);
    // The world outline must follow the shifted local one, since _initFinished places the point
    // masses on it. Naming the base version skips the override, which would also move any existing
    // points.
    InteractiveObject::_updateGlobalShape(true);
}

void Floater::_initFinished()
{
    // Without an outline no points are made; _bodyPointCount then gives 0, and updating and
    // shaping fall back to the base behaviour.
    if (mLocalShapes.empty() || mWorldShapes.empty() || mLocalShapes[0].empty()) {
        return;
    }
    // Each step the node becomes the mean of the points and the shape-matching
    // targets are the outline placed at the node: an outline whose own mean
    // is off its origin would pull the points after a node that follows them,
    // and the body would run away ever faster. Centre it first.
    _centreOnOutlineMean();
    std::vector<Vector2> const& outline = mWorldShapes[0];
    size_t const n = outline.size();
    delete mPointMasses;
    mPointMasses = new Ostra::ParticleSet(unsigned(n));
    // Points are added in outline order, so point i stands for vertex i. Springs, contact edges
    // and mesh vertices all address points by that number.
    for (size_t i = 0; i < n; ++i) {
        int index = -1;
        mPointMasses->addParticle(mPointMass, outline[i], 0.0f, Vector2(1.0f, 1.0f), index);
    }
    // Each vertex is joined to the next and the last to the first: four points give springs 0-1,
    // 1-2, 2-3 and 3-0.
    for (size_t i = 0; i < n; ++i) {
        int const next = i + 1 < n ? int(i + 1) : 0;
        mSprings.push_back(InternalSpring{int(i), next, -1.0f, -1.0f, mEdgeSpringK, mEdgeSpringDamping});
    }
    // This has to follow the loop above, so that the edge springs are measured together with the
    // internal ones read from the properties.
    _updateSpringDs();
    mShapeMatchTargets.assign(n, Vector2(0.0f, 0.0f));
}

// Returns the number of points only when the live count, the particle storage and both outlines
// agree, and 0 otherwise. Callers index all of these up to the result without further checks, so a
// new caller should test for 0 first.
size_t Floater::_bodyPointCount() const
{
    if (mPointMasses == nullptr || mLocalShapes.empty() || mWorldShapes.empty()) {
        return 0;
    }
    size_t const n = mLocalShapes[0].size();
    if (mPointMasses->mLiveCount != int(n) || mPointMasses->mParticles.size() < n || mWorldShapes[0].size() != n) {
        return 0;
    }
    return n;
}

// Springs are measured on the undeformed local outline at world scale, because the points move in
// world space. A later change of scale needs another call.
void Floater::_updateSpringDs()
{
    if (!mLocalShapes.empty()) {
        SoftBodyTools::measureSprings(mSprings, mLocalShapes[0], getWorldScale());
    }
}

// Gravity, buoyancy, springs and shape matching act on the points first, and updateParticles then
// moves them in one step. The outline and the pose are not touched here; they catch up in
// _updateGlobalShape.
void Floater::update(float dt)
{
    InteractiveObject::update(dt);
    size_t const n = _bodyPointCount();
    if (n == 0) {
        // Contacts gathered while there is no body are dropped, or they would pile up from update
        // to update.
        mSubmerged = 0.0f;
        return;
    }
    std::vector<Ostra::Particle>& points = mPointMasses->mParticles;
    // Buoyancy lifts only past a threshold of contact, and always world up.
    SoftBodyTools::applyGravityAndBuoyancy(points, n, mGravityDirection * (TC::GRAVITY_MAG * mGravityScale),
                                           mSubmerged, mBuoyancyFactorMin, mBuoyancyScalar);
    SoftBodyTools::applySpringForces(mSprings, points, n);
    // The targets come from the last shape update that was not forced. The size test guards the
    // point-by-point matching against a list that does not fit the outline.
    if (mShapeMatchTargets.size() == n) {
        SoftBodyTools::applyShapeMatching(points, mShapeMatchTargets, mShapeMatchingK);
    }

    if (dt > 0.0f) {
        mPointMasses->updateParticles(dt);
    }
}

// Data flows in one of two directions. When forced, the points are put back on the outline given
// by the node's pose, losing deformation and motion. Otherwise the points lead: the outline copies
// them, the pose is derived from them, and the next shape-matching targets are built from that
// pose.
void Floater::_updateGlobalShape(bool force)
{
    size_t const n = _bodyPointCount();
    if (n == 0) {
        // The base keeps its box while nothing has moved; clearing it here
        // first would leave a resting object without bounds.
        InteractiveObject::_updateGlobalShape(force);
        return;
    }
    mBounds.clear();
    std::vector<Ostra::Particle>& points = mPointMasses->mParticles;
    if (force) {
        InteractiveObject::_updateGlobalShape(true);
        for (size_t i = 0; i < n; ++i) {
            points[i].mPosition = mWorldShapes[0][i];
            // The old position is set as well, so no leftover distance between the two remains as
            // motion after the body has been placed.
            points[i].mOldPosition = mWorldShapes[0][i];
            points[i].mVelocity = Vector2(0.0f, 0.0f);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        mWorldShapes[0][i] = points[i].mPosition;
        mBounds.expandToInclude(points[i].mPosition);
    }
    // The pose must be derived before the next line, which reads it to place the targets; in the
    // other order the targets would lag one step behind the points.
    _derivePositionAndAngle();
    _transformVertices(mLocalShapes[0], getLocalPosition(), getLocalAngle(), getLocalScale(), mShapeMatchTargets);
    // Any further polygons ride rigidly with the derived pose.
    for (size_t s = 1; s < mLocalShapes.size() && s < mWorldShapes.size(); ++s) {
        _transformVertices(mLocalShapes[s], getWorldPosition(), getWorldAngle(), getWorldScale(), mWorldShapes[s]);
        for (Vector2 const& p : mWorldShapes[s]) {
            mBounds.expandToInclude(p);
        }
    }
}

void Floater::_derivePositionAndAngle()
{
    size_t const n = _bodyPointCount();
    if (n == 0) {
        return;
    }
    Vector2 centre;
    Vector2 velocity;
    float angle = 0.0f;
    SoftBodyTools::derivePose(mPointMasses->mParticles, n, mLocalShapes[0], centre, velocity, angle);
    // The velocity is overwritten from the points each time, so a value written to mVelocity from
    // outside lasts only until the next unforced shape update. To push the body, move the points,
    // as addImpulse does.
    mVelocity = velocity;
    setLocalPosition(centre);
    setLocalAngle(angle);
}

// The impulse is a distance, not a force: each live point is shifted by it whatever its mass, and
// its old position becomes the place it left. A point at (3, 1) given (0, 2) ends at (3, 3) with
// old position (3, 1).
void Floater::addImpulse(Vector2 impulse)
{
    if (mPointMasses == nullptr) {
        return;
    }
    int const last = mPointMasses->getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        Ostra::Particle& p = mPointMasses->mParticles[size_t(i)];
        // Slots up to the last index may hold dead particles, which are passed over.
        if (!p.mAlive) {
            continue;
        }
        p.mOldPosition = p.mPosition;
        p.mPosition += impulse;
    }
}

// Collectibles and stars are let through; a null object counts as a collision.
bool Floater::shouldCollideWithInteractiveObject(InteractiveObject* other)
{
    return other == nullptr || (other->mType != KIND_COLLECTIBLE && other->mType != KIND_STAR);
}

void Floater::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    // This is set before the early return, so the particle is kept in either case. While mTouched
    // is set, fluid neither pushes the body nor adds to mSubmerged.
    remove = false;
    if (mTouched) {
        return;
    }
    _handleCollision(fluids, particle, shape);
}

void Floater::_handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape)
{
    if (fluids == nullptr || shape < 0 || size_t(shape) >= mWorldShapes.size() || mWorldShapes[size_t(shape)].empty()) {
        return;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(particle.fluid);
    // The description carries only an index into the fluid's set, so the index and the particle's
    // life are checked before it is used.
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive) {
        return;
    }
    Ostra::FluidParticle& p = set->mParticles[size_t(particle.index)];

    SoftBodyTools::EdgeContact contact;
    Vector2 point;
    int edge = 0;
    contact.depth = getClosestPointOnShape(p.mPosition, shape, point, contact.normal, edge, contact.t);
    contact.elasticity = mCollisionElasticityFluid;
    contact.friction = mCollisionFrictionFluid;
    contact.motionBeforeSeparation = true;

    // Contact under the body (outward normal pointing down) counts most.
    mSubmerged += -contact.normal.Y <= 0.33f ? 0.33f : std::min(1.0f, -contact.normal.Y);

    // Only the simulated outline has point masses behind its edges; any other
    // polygon acts as an immovable edge.
    size_t const count = _bodyPointCount();
    Ostra::Particle* a = nullptr;
    Ostra::Particle* b = nullptr;
    if (shape == 0 && count > 0 && size_t(edge) < count) {
        a = &mPointMasses->mParticles[size_t(edge)];
        // The remainder closes the outline: with four points, edge 3 lies between points 3 and 0.
        b = &mPointMasses->mParticles[(size_t(edge) + 1) % count];
    }
    SoftBodyTools::resolvePointAgainstEdge(p, a, b, contact);
}

// The body is painted in the background pass only; draw is left empty so that it does not appear a
// second time.
void Floater::drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    _draw(batch, layer, debug, lineWidth);
}

void Floater::draw(Ostra::SpriteBatch*, DrawLayer, bool, float) {}

void Floater::_draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    if (!mSprings.empty()) {
        _drawSprite(batch, 0, 0);
    }
    // The base version is named on purpose, since this class's own draw does nothing.
    InteractiveObject::draw(batch, layer, debug, lineWidth);
}

void Floater::_drawSprite(Ostra::SpriteBatch* batch, int spriteIndex, int batchLayer)
{
    if (spriteIndex < 0 || size_t(spriteIndex) >= mForegroundSprites.size() || mMeshIndices.empty()) {
        return;
    }
    Ostra::Sprite* sprite = mForegroundSprites[size_t(spriteIndex)].sprite;
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = sprite->getCurrentAnimation();
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return;
    }
    std::vector<Ostra::SpriteAnimation::AnimationFrame> const& frames = animation->getFrames();
    // A negative frame number becomes 0 and one past the end becomes the last frame. The
    // subtraction cannot wrap, because an empty list has returned above.
    size_t const frameIndex = std::min(size_t(std::max(0, animation->getCurrentFrame())), frames.size() - 1);
    Ostra::SharedPtr<Ostra::Texture> texture = frames[frameIndex].texture;
    if (texture.get() == nullptr) {
        return;
    }
    Vector2 outPosition;
    float outAngle = 0.0f;
    Vector2 outSize;
    Ostra::Rect uv;
    // Only uv is used from this call. The projected position, angle and size are ignored because
    // the mesh takes its shape from the point masses.
    animation->projectCurrentFrame(sprite->getWorldPosition(), sprite->getWorldAngle(), sprite->getWorldScale(),
                                   outPosition, outAngle, outSize, uv, sprite->flipped);

    // A negative count is raised to 0 before the cast, which would otherwise make it huge and let
    // every index pass.
    size_t const live = mPointMasses != nullptr ? size_t(std::max(0, mPointMasses->mLiveCount)) : 0;
    Vector2 const fallback = getWorldPosition();
    mMeshPositions.resize(mMeshIndices.size());
    mMeshTexCoords.resize(mMeshIndices.size());
    for (size_t i = 0; i < mMeshIndices.size(); ++i) {
        size_t const k = mMeshIndices[i];
        Vector2 const meshUV = k < mMeshUVs.size() ? mMeshUVs[k] : Vector2(0.0f, 0.0f);
        // Mesh coordinates are fractions of the frame's rectangle within the texture. With its
        // corner at (0.25, 0.5) and size (0.5, 0.25), a mesh value of (0.5, 1) becomes (0.5,
        // 0.75).
        mMeshTexCoords[i] = Vector2(uv.upperLeft.X + uv.size.X * meshUV.X, uv.upperLeft.Y + uv.size.Y * meshUV.Y);
        // Mesh vertex k follows point mass k. A vertex with no live point behind it is drawn at
        // the body's own position, so its triangles shrink towards the centre instead of reading
        // past the array.
        bool const simulated = k < live && k < mPointMasses->mParticles.size();
        mMeshPositions[i] = simulated ? mPointMasses->mParticles[k].mPosition : fallback;
    }
    // The batch draws triangle strips only (degenerate joins between triangles).
    mStripPositions.clear();
    mStripTexCoords.clear();
    SoftBodyTools::appendTriangleStrip(mMeshPositions, mMeshTexCoords, mStripPositions, mStripTexCoords);
    if (mStripPositions.empty()) {
        return;
    }
    batch->drawVerts(batchLayer, texture, unsigned(mStripPositions.size()), false, mStripPositions.data(),
                     mStripTexCoords.data(), nullptr, Ostra::VCBM_MODULATE);
}

}  // namespace Tarrow
