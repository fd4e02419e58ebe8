// The soft body: point masses on the outline, springs, shape matching,
// buoyancy from fluid contacts, and the deformed sprite mesh.
#include "game/objects/Floater.h"

#include "game/world/Fluids.h"
#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kPi = 3.14159265358979f;

Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

void readFloat(PropertyList const& list, char const* key, float& out)
{
    if (list.keyExists(key)) {
        out = list[key].asFloat();
    }
}

}  // namespace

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
    for (int i = 0;; ++i) {
        std::string const key = "InternalSpring" + std::to_string(i);
        if (!list.keyExists(key)) {
            break;
        }
        InternalSpring spring{0, 0, -1.0f, -1.0f, 0.0f, 0.0f};
        std::sscanf(list[key].asString().c_str(), "%i %i %f %f", &spring.a, &spring.b, &spring.stiffness,
                    &spring.damping);
        mSprings.push_back(spring);
    }
    if (list.keyExists("PointMass")) {
        float const mass = list["PointMass"].asFloat();
        // A point of no or negative mass has no finite inverse mass: the body
        // would leave the level as NaN within a step.
        if (std::isfinite(mass) && mass > 0.0f) {
            mPointMass = mass;
        } else {
            Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Floater: PointMass %g refused; keeping %g\n",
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
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Ostra::XML::isElement(child, "UVs")) {
            for (xmlNode* uv = child->children; uv != nullptr; uv = uv->next) {
                std::string text;
                float u = 0.0f;
                float v = 0.0f;
                if (Ostra::XML::isElement(uv, "UV") && Ostra::XML::getAttributeText(uv, "pos", text)) {
                    std::sscanf(text.c_str(), "%f %f", &u, &v);
                    mMeshUVs.push_back(Vector2(u, v));
                }
            }
        } else if (Ostra::XML::isElement(child, "VertIndices")) {
            for (xmlNode* vert = child->children; vert != nullptr; vert = vert->next) {
                std::string text;
                int index = 0;
                if (Ostra::XML::isElement(vert, "Vert") && Ostra::XML::getAttributeText(vert, "index", text) &&
                    std::sscanf(text.c_str(), "%d", &index) == 1 && index >= 0) {
                    mMeshIndices.push_back(unsigned(index));
                }
            }
        }
    }
    mMeshPositions.assign(mMeshIndices.size(), Vector2(0.0f, 0.0f));
    mMeshTexCoords.assign(mMeshIndices.size(), Vector2(0.0f, 0.0f));
}

void Floater::_centreOnOutlineMean()
{
    std::vector<Vector2> const& outline = mLocalShapes[0];
    Vector2 mean(0.0f, 0.0f);
    for (Vector2 const& p : outline) {
        mean += p;
    }
    mean = mean / float(outline.size());
    if (mean.length() <= 1e-6f) {
        return;
    }
    for (std::vector<Vector2>& shape : mLocalShapes) {
        for (Vector2& p : shape) {
            p -= mean;
        }
    }
    for (std::vector<SpriteInfo>* sprites : {&mBackgroundSprites, &mForegroundSprites}) {
        for (SpriteInfo& info : *sprites) {
            info.sprite->setLocalPosition(info.sprite->getLocalPosition() - mean);
        }
    }
    // The node moves onto the mean so that nothing moves in the world.
    std::vector<Vector2> moved;
    _transformVertices({mean}, getLocalPosition(), getLocalAngle(), getLocalScale(), moved);
    setLocalPosition(moved[0]);
    mLastPosition = getWorldPosition();
    InteractiveObject::_updateGlobalShape(true);
}

void Floater::_initFinished()
{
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
    for (size_t i = 0; i < n; ++i) {
        int index = -1;
        mPointMasses->addParticle(mPointMass, outline[i], 0.0f, Vector2(1.0f, 1.0f), index);
    }
    for (size_t i = 0; i < n; ++i) {
        int const next = i + 1 < n ? int(i + 1) : 0;
        mSprings.push_back(InternalSpring{int(i), next, -1.0f, -1.0f, mEdgeSpringK, mEdgeSpringDamping});
    }
    _updateSpringDs();
    mShapeMatchTargets.assign(n, Vector2(0.0f, 0.0f));
}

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

void Floater::_updateSpringDs()
{
    if (mLocalShapes.empty()) {
        return;
    }
    std::vector<Vector2> const& outline = mLocalShapes[0];
    Vector2 const scale = getWorldScale();
    for (InternalSpring& spring : mSprings) {
        if (spring.a < 0 || spring.b < 0 || size_t(spring.a) >= outline.size() || size_t(spring.b) >= outline.size()) {
            continue;
        }
        Vector2 const d = (outline[size_t(spring.a)] - outline[size_t(spring.b)]) * scale;
        spring.restLength = d.length();
        if (spring.firstLength < 0.0f) {
            spring.firstLength = spring.restLength;
        }
    }
}

void Floater::update(float dt)
{
    InteractiveObject::update(dt);
    size_t const n = _bodyPointCount();
    if (n == 0) {
        mSubmerged = 0.0f;
        return;
    }
    std::vector<Ostra::Particle>& points = mPointMasses->mParticles;

    Vector2 const gravity = mGravityDirection * (TC::GRAVITY_MAG * mGravityScale);
    for (size_t i = 0; i < n; ++i) {
        points[i].mForce += gravity;
    }

    // Buoyancy lifts only past a threshold of contact, and always world up.
    float lift = (mSubmerged - mBuoyancyFactorMin) * mBuoyancyScalar;
    if (lift > 0.0f) {
        lift = std::min(lift, 1e9f);
        for (size_t i = 0; i < n; ++i) {
            points[i].mForce.Y += lift * points[i].mMass;
        }
    }
    mSubmerged = 0.0f;

    for (InternalSpring const& spring : mSprings) {
        if (spring.a < 0 || spring.b < 0 || size_t(spring.a) >= n || size_t(spring.b) >= n) {
            continue;
        }
        Ostra::Particle& a = points[size_t(spring.a)];
        Ostra::Particle& b = points[size_t(spring.b)];
        Vector2 const force = Ostra::VectorTools::calculateSpringForce(
            a.mPosition, a.mVelocity, b.mPosition, b.mVelocity, spring.restLength, spring.stiffness, spring.damping);
        a.mForce += force;
        b.mForce -= force;
    }

    // Shape matching: a zero-length spring from each point to its place on the
    // rigid outline. Its damping would act on the point's velocity relative to
    // itself, which is zero, so only the stiffness term remains.
    if (mShapeMatchTargets.size() == n) {
        for (size_t i = 0; i < n; ++i) {
            Vector2 const e = points[i].mPosition - mShapeMatchTargets[i];
            float const length = e.length();
            Vector2 const axis = length > 1e-8f ? e / length : e;
            points[i].mForce += axis * (mShapeMatchingK * (0.0f - length));
        }
    }

    if (dt > 0.0f) {
        mPointMasses->updateParticles(dt);
    }
}

void Floater::_updateGlobalShape(bool force)
{
    mBounds.clear();
    size_t const n = _bodyPointCount();
    if (n == 0) {
        InteractiveObject::_updateGlobalShape(force);
        return;
    }
    std::vector<Ostra::Particle>& points = mPointMasses->mParticles;
    if (force) {
        InteractiveObject::_updateGlobalShape(true);
        for (size_t i = 0; i < n; ++i) {
            points[i].mPosition = mWorldShapes[0][i];
            points[i].mOldPosition = mWorldShapes[0][i];
            points[i].mVelocity = Vector2(0.0f, 0.0f);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        mWorldShapes[0][i] = points[i].mPosition;
        mBounds.expandToInclude(points[i].mPosition);
    }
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
    std::vector<Ostra::Particle> const& points = mPointMasses->mParticles;
    Vector2 centre(0.0f, 0.0f);
    Vector2 velocity(0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        centre += points[i].mPosition;
        velocity += points[i].mVelocity;
    }
    centre = centre / float(n);
    mVelocity = velocity / float(n);
    setLocalPosition(centre);

    // Each point's turn from its rest direction; turns that straddle the half
    // turn against the first point's are unwrapped so the mean stays continuous.
    float sum = 0.0f;
    float reference = 0.0f;
    float referenceSign = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        Vector2 const a = unitOrSelf(mLocalShapes[0][i]);
        Vector2 const b = unitOrSelf(points[i].mPosition - centre);
        // The signed angle from a to b. atan2 of (cross, dot) is the same
        // angle as the sign-corrected arc cosine of the dot product, without
        // its loss of precision near 0, which would let a body at rest creep round.
        float theta = std::atan2(a.X * b.Y - b.X * a.Y, a.dot(b));
        if (i == 0) {
            reference = theta;
            referenceSign = theta >= 0.0f ? 1.0f : -1.0f;
        } else {
            float const sign = theta >= 0.0f ? 1.0f : -1.0f;
            if (std::fabs(theta - reference) > kPi && sign != referenceSign) {
                theta += theta < 0.0f ? 2.0f * kPi : -2.0f * kPi;
            }
        }
        sum += theta;
    }
    setLocalAngle(sum / float(n));
}

void Floater::addImpulse(Vector2 impulse)
{
    if (mPointMasses == nullptr) {
        return;
    }
    int const last = mPointMasses->getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        Ostra::Particle& p = mPointMasses->mParticles[size_t(i)];
        if (!p.mAlive) {
            continue;
        }
        p.mOldPosition = p.mPosition;
        p.mPosition += impulse;
    }
}

bool Floater::shouldCollideWithInteractiveObject(InteractiveObject* other)
{
    return other == nullptr || (other->mType != KIND_COLLECTIBLE && other->mType != KIND_STAR);
}

void Floater::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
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
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive) {
        return;
    }
    Ostra::FluidParticle& p = set->mParticles[size_t(particle.index)];

    Vector2 point;
    Vector2 n;
    int edge = 0;
    float t = 0.0f;
    float const d = getClosestPointOnShape(p.mPosition, shape, point, n, edge, t);

    // Contact under the body (outward normal pointing down) counts most.
    mSubmerged += -n.Y <= 0.33f ? 0.33f : std::min(1.0f, -n.Y);

    // Only the simulated outline has point masses behind its edges; any other
    // polygon acts as an immovable edge.
    size_t const count = _bodyPointCount();
    Ostra::Particle* a = nullptr;
    Ostra::Particle* b = nullptr;
    if (shape == 0 && count > 0 && size_t(edge) < count) {
        a = &mPointMasses->mParticles[size_t(edge)];
        b = &mPointMasses->mParticles[(size_t(edge) + 1) % count];
    }
    Vector2 const edgeMotion = a != nullptr ? ((a->mPosition - a->mOldPosition) + (b->mPosition - b->mOldPosition)) * 0.5f
                                            : Vector2(0.0f, 0.0f);
    Vector2 const m = (p.mPosition - p.mOldPosition) - edgeMotion;
    float const vn = m.dot(n);

    float const edgeMass = (a != nullptr && a->mMass != 0.0f && b->mMass != 0.0f) ? a->mMass + b->mMass : 0.0f;
    float const particleMass = p.mMass;
    float particleShare = 0.0f;
    float edgeShare = 0.0f;
    if (particleMass == 0.0f) {
        edgeShare = d + 0.001f;
    } else if (edgeMass == 0.0f) {
        particleShare = d + 0.001f;
    } else {
        particleShare = d * edgeMass / (particleMass + edgeMass);
        edgeShare = d * particleMass / (particleMass + edgeMass);
    }
    if (particleMass != 0.0f) {
        p.mPosition += n * particleShare;
    }
    if (a != nullptr && a->mMass != 0.0f) {
        a->mPosition -= n * (edgeShare * (1.0f - t));
    }
    if (b != nullptr && b->mMass != 0.0f) {
        b->mPosition -= n * (edgeShare * t);
    }

    if (vn > 0.0001f) {
        return;
    }
    float const ip = particleMass != 0.0f ? 1.0f / particleMass : 0.0f;
    float const ie = edgeMass != 0.0f ? 1.0f / edgeMass : 0.0f;
    // Two immovable partners exchange nothing.
    if (ip + ie == 0.0f) {
        return;
    }
    Vector2 const tangent(-n.Y, n.X);
    float const vt = m.dot(tangent);
    float const jn = -(1.0f + mCollisionElasticityFluid) * vn / (ip + ie);
    float const jt = mCollisionFrictionFluid * vt / (ip + ie);
    Vector2 const change = n * jn - tangent * jt;
    if (particleMass != 0.0f) {
        p.mOldPosition -= change;
    }
    if (edgeMass != 0.0f) {
        a->mOldPosition += change;
        b->mOldPosition += change;
    }
}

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
    size_t const frameIndex = std::min(size_t(std::max(0, animation->getCurrentFrame())), frames.size() - 1);
    Ostra::SharedPtr<Ostra::Texture> texture = frames[frameIndex].texture;
    if (texture.get() == nullptr) {
        return;
    }
    Vector2 outPosition;
    float outAngle = 0.0f;
    Vector2 outSize;
    Ostra::Rect uv;
    animation->projectCurrentFrame(sprite->getWorldPosition(), sprite->getWorldAngle(), sprite->getWorldScale(),
                                   outPosition, outAngle, outSize, uv, sprite->flipped);

    size_t const live = mPointMasses != nullptr ? size_t(std::max(0, mPointMasses->mLiveCount)) : 0;
    Vector2 const fallback = getWorldPosition();
    mMeshPositions.resize(mMeshIndices.size());
    mMeshTexCoords.resize(mMeshIndices.size());
    for (size_t i = 0; i < mMeshIndices.size(); ++i) {
        size_t const k = mMeshIndices[i];
        Vector2 const meshUV = k < mMeshUVs.size() ? mMeshUVs[k] : Vector2(0.0f, 0.0f);
        mMeshTexCoords[i] = Vector2(uv.upperLeft.X + uv.size.X * meshUV.X, uv.upperLeft.Y + uv.size.Y * meshUV.Y);
        bool const simulated = k < live && k < mPointMasses->mParticles.size();
        mMeshPositions[i] = simulated ? mPointMasses->mParticles[k].mPosition : fallback;
    }
    // The batch draws triangle strips only: each triangle (a, b, c) goes in as
    // a, a, b, c, c, so the degenerate joins between triangles draw nothing.
    size_t const triangles = mMeshIndices.size() / 3;
    mStripPositions.clear();
    mStripTexCoords.clear();
    for (size_t tri = 0; tri < triangles; ++tri) {
        for (size_t corner : {size_t(0), size_t(0), size_t(1), size_t(2), size_t(2)}) {
            mStripPositions.push_back(mMeshPositions[3 * tri + corner]);
            mStripTexCoords.push_back(mMeshTexCoords[3 * tri + corner]);
        }
    }
    if (mStripPositions.empty()) {
        return;
    }
    batch->drawVerts(batchLayer, texture, unsigned(mStripPositions.size()), false, mStripPositions.data(),
                     mStripTexCoords.data(), nullptr, Ostra::VCBM_MODULATE);
}

}  // namespace Tarrow
