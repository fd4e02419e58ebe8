// SoftBodyTools — the soft-body arithmetic both games' floaters share: a ring
// of Verlet point masses (Ostra particles, motion per step = position -
// previous position) pulled by gravity and buoyancy, held by damped springs
// and a shape-matching pull, a pose derived from the points, the contact of
// one point mass against one edge of a ring (separation by inverse mass, then
// a restitution and friction impulse applied by moving previous positions),
// the mesh elements of a definition file, the mesh as a triangle strip and
// the centring of an outline on its mean. What the games do with these
// (which contacts, which thresholds, which drawing layers) stays in their own
// floater classes. Header only; no state; main thread only.
#pragma once

#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Math/VectorTools.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace SoftBodyTools {

// The mesh a definition file may add to a soft body's object element:
//   <UVs><UV pos="u v"/>...</UVs>                   appended to `uvs` (a part that is
//                                                  not a number reads 0)
//   <VertIndices><Vert index="i"/>...</VertIndices>  appended to `indices` (in an unsigned
//                                                  list a negative one wraps round: it
//                                                  names no point)
template <class Index>
void readMeshElements(xmlNode* root, std::vector<Ostra::Vector2>& uvs, std::vector<Index>& indices)
{
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Ostra::XML::isElement(child, "UVs")) {
            for (xmlNode* uv = child->children; uv != nullptr; uv = uv->next) {
                std::string text;
                float u = 0.0f;
                float v = 0.0f;
                if (Ostra::XML::isElement(uv, "UV") && Ostra::XML::getAttributeText(uv, "pos", text)) {
                    std::sscanf(text.c_str(), "%f %f", &u, &v);
                    uvs.push_back(Ostra::Vector2(std::isfinite(u) ? u : 0.0f, std::isfinite(v) ? v : 0.0f));
                }
            }
        } else if (Ostra::XML::isElement(child, "VertIndices")) {
            for (xmlNode* vert = child->children; vert != nullptr; vert = vert->next) {
                std::string text;
                int index = 0;
                if (Ostra::XML::isElement(vert, "Vert") && Ostra::XML::getAttributeText(vert, "index", text) &&
                    std::sscanf(text.c_str(), "%d", &index) == 1) {
                    indices.push_back(Index(index));
                }
            }
        }
    }
}

// Gravity (a force per unit of mass: `gravity`) on every point, then the lift
// of the fluid gathered since the last step: (submersion - threshold) x
// scalar per unit of mass, straight up, when positive (at most 1e9). The
// gathered submersion starts again from 0.
template <class Point>
void applyGravityAndBuoyancy(std::vector<Point>& points, size_t count, Ostra::Vector2 const& gravity,
                             float& submersion, float threshold, float scalar)
{
    for (size_t i = 0; i < count; ++i) {
        points[i].mForce += gravity;
    }
    float lift = (submersion - threshold) * scalar;
    if (lift > 0.0f) {
        lift = std::min(lift, 1e9f);
        for (size_t i = 0; i < count; ++i) {
            points[i].mForce.Y += lift * points[i].mMass;
        }
    }
    submersion = 0.0f;
}

// Every spring's rest length from the rest outline (object space) at
// `scale`; the first measure is kept in firstLength. `Spring` has int a, b
// and float firstLength (-1 until measured), restLength. Springs naming
// points outside the outline keep their lengths.
template <class Spring>
void measureSprings(std::vector<Spring>& springs, std::vector<Ostra::Vector2> const& outline,
                    Ostra::Vector2 const& scale)
{
    for (Spring& spring : springs) {
        if (spring.a < 0 || spring.b < 0 || size_t(spring.a) >= outline.size() || size_t(spring.b) >= outline.size()) {
            continue;
        }
        spring.restLength = ((outline[size_t(spring.a)] - outline[size_t(spring.b)]) * scale).length();
        if (spring.firstLength < 0.0f) {
            spring.firstLength = spring.restLength;
        }
    }
}

// Re-expresses an object's shapes and sprites about the mean of its shape 0
// and moves its node there, so that nothing moves in the world. The node
// follows the mean of the points and the goals are the outline placed at the
// node: an outline whose mean is off its origin would pull the points after
// a node that follows them, and the body would run away. `Object` is either
// game's level object (mLocalShapes, the sprite lists, _transformVertices).
template <class Object>
void centreOnOutlineMean(Object& object)
{
    std::vector<Ostra::Vector2> const& outline = object.mLocalShapes[0];
    Ostra::Vector2 mean(0.0f, 0.0f);
    for (Ostra::Vector2 const& p : outline) {
        mean += p;
    }
    mean = mean / float(outline.size());
    if (mean.length() <= 1e-6f) {
        return;
    }
    for (std::vector<Ostra::Vector2>& shape : object.mLocalShapes) {
        for (Ostra::Vector2& p : shape) {
            p -= mean;
        }
    }
    for (auto* sprites : {&object.mBackgroundSprites, &object.mForegroundSprites}) {
        for (auto& info : *sprites) {
            info.sprite->setLocalPosition(info.sprite->getLocalPosition() - mean);
        }
    }
    std::vector<Ostra::Vector2> moved;
    object._transformVertices({mean}, object.getLocalPosition(), object.getLocalAngle(), object.getLocalScale(),
                              moved);
    object.setLocalPosition(moved[0]);
    object.mLastPosition = object.getWorldPosition();
}

// Damped springs between points: `Spring` has int a, b and float
// restLength, stiffness, damping. A spring naming a point at or beyond
// `count` (content can name any) is skipped.
template <class Spring, class Point>
void applySpringForces(std::vector<Spring> const& springs, std::vector<Point>& points, size_t count)
{
    for (Spring const& spring : springs) {
        if (spring.a < 0 || spring.b < 0 || size_t(spring.a) >= count || size_t(spring.b) >= count) {
            continue;
        }
        Point& a = points[size_t(spring.a)];
        Point& b = points[size_t(spring.b)];
        Ostra::Vector2 const force = Ostra::VectorTools::calculateSpringForce(
            a.mPosition, a.mVelocity, b.mPosition, b.mVelocity, spring.restLength, spring.stiffness, spring.damping);
        a.mForce += force;
        b.mForce -= force;
    }
}

// A zero-length spring from every point to its goal. Its damping would act
// on the point's velocity relative to itself, which is zero, so only the
// stiffness term remains: F = -k |d| along d.
template <class Point>
void applyShapeMatching(std::vector<Point>& points, std::vector<Ostra::Vector2> const& goals, float stiffness)
{
    for (size_t i = 0; i < goals.size() && i < points.size(); ++i) {
        Ostra::Vector2 const d = points[i].mPosition - goals[i];
        float const length = d.length();
        Ostra::Vector2 const axis = length > 1e-8f ? d / length : d;
        points[i].mForce += axis * (-stiffness * length);
    }
}

// The unit vector of v, or v itself when it is too short to normalise.
inline Ostra::Vector2 unitOrSelf(Ostra::Vector2 const& v)
{
    float const length = v.length();
    return length > 1e-8f ? v / length : v;
}

// The pose of `count` points against their rest outline `local` (object
// space, same order): centre = mean position, meanVelocity = mean of the
// points' velocities (units per second, as the particle step left them),
// angle = mean signed turn (radians) of each point about the centre from its
// rest direction. A turn that lies
// more than half a turn from the first point's, on the other side of zero,
// is unwrapped by a full turn so that the mean does not jump.
template <class Point>
void derivePose(std::vector<Point> const& points, size_t count, std::vector<Ostra::Vector2> const& local,
                Ostra::Vector2& centre, Ostra::Vector2& meanVelocity, float& angle)
{
    float const pi = 3.14159265358979f;
    centre = Ostra::Vector2(0.0f, 0.0f);
    meanVelocity = Ostra::Vector2(0.0f, 0.0f);
    angle = 0.0f;
    if (count == 0 || local.size() < count || points.size() < count) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        centre += points[i].mPosition;
        meanVelocity += points[i].mVelocity;
    }
    centre = centre / float(count);
    meanVelocity = meanVelocity / float(count);
    float sum = 0.0f;
    float reference = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        Ostra::Vector2 const a = unitOrSelf(local[i]);
        Ostra::Vector2 const b = unitOrSelf(points[i].mPosition - centre);
        // atan2 of (cross, dot) is the sign-corrected arc cosine of the dot
        // product without its loss of precision near 0: the arc cosine reads a
        // dot product rounded just below 1 as a turn of 3e-4, and with those
        // errors summed a body at rest spins on its own (some 70 degrees a minute).
        float theta = std::atan2(a.X * b.Y - b.X * a.Y, a.X * b.X + a.Y * b.Y);
        if (i == 0) {
            reference = theta;
        } else if ((theta >= 0.0f) != (reference >= 0.0f) && std::fabs(theta - reference) > pi) {
            theta += theta < 0.0f ? 2.0f * pi : -2.0f * pi;
        }
        sum += theta;
    }
    angle = sum / float(count);
}

// One point mass P against edge A-B of a ring, A and B null for an
// immovable edge. `normal` points out of the ring, `depth` is how far P lies
// inside, `t` its place along the edge (0 at A). A zero mass pins: the other
// side takes all of depth + 0.001. The edge's share moves A by (1 - t) and B
// by t of it. Then, when P approaches the edge (relative normal motion not
// above 1e-4), the impulse J = -(1 + elasticity) vn / L along n, minus the
// friction friction * vt / L along the tangent (-n.y, n.x), with L the sum of
// the inverse masses, is added to P's motion and taken from A's and B's, by
// moving previous positions. `motionBeforeSeparation` measures the relative
// motion before the positional push instead of after it.
struct EdgeContact {
    Ostra::Vector2 normal;
    float depth = 0.0f;
    float t = 0.0f;
    float elasticity = 0.0f;
    float friction = 0.0f;
    bool motionBeforeSeparation = false;
};

// True when an impulse was applied.
inline bool resolvePointAgainstEdge(Ostra::BaseParticle& p, Ostra::BaseParticle* a, Ostra::BaseParticle* b,
                                    EdgeContact const& c)
{
    auto motion = [](Ostra::BaseParticle const& q) { return q.mPosition - q.mOldPosition; };
    auto relative = [&]() {
        Ostra::Vector2 edgeMotion(0.0f, 0.0f);
        if (a != nullptr && b != nullptr) {
            edgeMotion = (motion(*a) + motion(*b)) * 0.5f;
        }
        return motion(p) - edgeMotion;
    };
    Ostra::Vector2 const n = c.normal;
    Ostra::Vector2 const before = relative();

    float const m = p.mMass;
    float const edgeMass = (a != nullptr && b != nullptr && a->mMass != 0.0f && b->mMass != 0.0f)
                               ? a->mMass + b->mMass
                               : 0.0f;
    float pointShare = 0.0f;
    float edgeShare = 0.0f;
    if (m == 0.0f) {
        edgeShare = c.depth + 0.001f;
    } else if (edgeMass == 0.0f) {
        pointShare = c.depth + 0.001f;
    } else {
        pointShare = c.depth * edgeMass / (edgeMass + m);
        edgeShare = c.depth * m / (edgeMass + m);
    }
    if (m != 0.0f) {
        p.mPosition += n * pointShare;
    }
    if (a != nullptr && a->mMass != 0.0f) {
        a->mPosition -= n * (edgeShare * (1.0f - c.t));
    }
    if (b != nullptr && b->mMass != 0.0f) {
        b->mPosition -= n * (edgeShare * c.t);
    }

    Ostra::Vector2 const v = c.motionBeforeSeparation ? before : relative();
    float const vn = v.dot(n);
    if (vn > 1e-4f) {
        return false;
    }
    float const inverse = (m != 0.0f ? 1.0f / m : 0.0f) + (edgeMass != 0.0f ? 1.0f / edgeMass : 0.0f);
    if (inverse == 0.0f) {
        return false;  // two immovable partners exchange nothing
    }
    Ostra::Vector2 const tangent(-n.Y, n.X);
    float const jn = -(1.0f + c.elasticity) * vn / inverse;
    float const jt = c.friction * v.dot(tangent) / inverse;
    Ostra::Vector2 const change = n * jn - tangent * jt;
    if (m != 0.0f) {
        p.mOldPosition -= change;
    }
    if (edgeMass != 0.0f) {
        a->mOldPosition += change;
        b->mOldPosition += change;
    }
    return true;
}

// Appends triangle list `indices` (three per triangle) as the batch's
// triangle strip: each triangle (a, b, c) as a, a, b, c, c, so the joins
// between triangles are degenerate and draw nothing.
inline void appendTriangleStrip(std::vector<Ostra::Vector2> const& positions, std::vector<Ostra::Vector2> const& uvs,
                                std::vector<Ostra::Vector2>& stripPositions, std::vector<Ostra::Vector2>& stripUVs)
{
    size_t const triangles = std::min(positions.size(), uvs.size()) / 3;
    for (size_t tri = 0; tri < triangles; ++tri) {
        for (size_t corner : {size_t(0), size_t(0), size_t(1), size_t(2), size_t(2)}) {
            stripPositions.push_back(positions[3 * tri + corner]);
            stripUVs.push_back(uvs[3 * tri + corner]);
        }
    }
}

}  // namespace SoftBodyTools
