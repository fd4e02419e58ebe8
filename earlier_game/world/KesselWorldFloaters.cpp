// Floaters and balloons against the world: their point masses against the
// terrain cells (and the terrain's edge points against their outlines),
// against the shapes of other objects, and against each other.
//
// Terrain: a point in a cell on the terrain's edge is pushed out along the
// cell's collision segment (0.1 off it) and, moving in, keeps half its
// reflected motion; a point deep inside solid ground goes back to where it
// came from. Coal does not stop a point but pops a balloon. Then every edge
// point of the cells under the floater that lies inside its outline pushes
// the outline's nearest edge back out.
//
// Objects: a point inside an object's shape goes onto the shape's outline
// with its motion (relative to the object) reflected and scaled; an object
// vertex inside the outline pushes the outline's nearest facing edge out.
// Floater pairs share the separation by mass and exchange an impulse
// (SoftBodyTools, the same contact the fluid particles have with a floater).
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselFloater.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "game/objects/SoftBodyTools.h"

#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Ostra::Vector2;
using namespace KesselConstants;

namespace Kessel {

namespace {

char const* const kTag = "KSW";
// How far off a collision segment a pushed-out point is left.
constexpr float kPointRadius = 0.1f;
// The nearest facing edge search starts this far out.
constexpr float kFarEdge = 10000.0f;
constexpr float kDiagonal = 0.7071f;

bool boxesMeet(Ostra::AABB const& a, Ostra::AABB const& b)
{
    return a.Min.X <= b.Max.X && b.Min.X <= a.Max.X && a.Min.Y <= b.Max.Y && b.Min.Y <= a.Max.Y;
}

bool insideBox(Ostra::AABB const& box, Vector2 const& p)
{
    return p.X >= box.Min.X && p.X <= box.Max.X && p.Y >= box.Min.Y && p.Y <= box.Max.Y;
}

bool isFloater(InteractiveObject const* object)
{
    return object->mObjectType == OT_FLOATER || object->mObjectType == OT_WATER_BALLOON;
}

// The floater's balloon, when it is one.
WaterBalloon* asBalloon(Floater* floater)
{
    return floater->mObjectType == OT_WATER_BALLOON ? dynamic_cast<WaterBalloon*>(floater) : nullptr;
}

// The outward normal at vertex `point` of `polygon`: the mean of its two edges' directions turned a quarter.
Vector2 shapePointNormal(std::vector<Vector2> const& polygon, size_t point)
{
    size_t const n = polygon.size();
    Vector2 const e1 = SoftBodyTools::unitOrSelf(polygon[point] - polygon[(point + n - 1) % n]);
    Vector2 const e2 = SoftBodyTools::unitOrSelf(polygon[(point + 1) % n] - polygon[point]);
    Vector2 const s = SoftBodyTools::unitOrSelf(e1 + e2);
    return Vector2(-s.Y, s.X);
}

// A motion m relative to a surface of normal n after the contact: reflected,
// then scaled as a whole by elasticity x its normal part plus friction x its tangential part.
Vector2 bounceMotion(Vector2 const& m, Vector2 const& n, float elasticity, float friction)
{
    Vector2 const r = m - n * (2.0f * m.dot(n));
    float const normalPart = r.dot(n);
    float const tangentPart = r.dot(Vector2(-n.Y, n.X));
    return r * (elasticity * normalPart + friction * tangentPart);
}

// The normal an algae cell's legacy segment faces, by its outline edge code.
Vector2 legacyAlgaeNormal(int code, Vector2 const& cellCentre, Vector2 const& floaterPosition)
{
    switch (code) {
    case 1: return Vector2(0.0f, 1.0f);
    case 2: return Vector2(1.0f, 0.0f);
    case 3: return Vector2(kDiagonal, kDiagonal);
    case 4: return Vector2(0.0f, -1.0f);
    case 5: return floaterPosition.Y > cellCentre.Y ? Vector2(0.0f, 1.0f) : Vector2(0.0f, -1.0f);
    case 6: return Vector2(kDiagonal, -kDiagonal);
    case 8: return Vector2(-1.0f, 0.0f);
    case 9: return Vector2(-kDiagonal, kDiagonal);
    case 10: return floaterPosition.X >= cellCentre.X ? Vector2(1.0f, 0.0f) : Vector2(-1.0f, 0.0f);
    case 12: return Vector2(-kDiagonal, -kDiagonal);
    default: break;
    }
    Vector2 const fallback = code == 7    ? Vector2(1.0f, 0.0f)
                             : code == 13 ? Vector2(-1.0f, 0.0f)
                             : code == 14 ? Vector2(0.0f, -1.0f)
                                          : Vector2(0.0f, 1.0f);
    Vector2 const towards = SoftBodyTools::unitOrSelf(floaterPosition - cellCentre);
    return towards.dot(fallback) <= 0.0f ? fallback : towards;
}

// Presses a momentary switch at `point`; other objects are left alone.
void pressIfMomentary(InteractiveObject* object, Vector2 const& point)
{
    if (object->mObjectType != OT_SWITCH) {
        return;
    }
    auto* sw = dynamic_cast<Switch*>(object);
    if (sw != nullptr && sw->mSwitchType == Switch::SWITCH_MOMENTARY) {
        sw->triggerMomentary(point);
    }
}

// The balloon and bomb rules of any contact: true when the balloon popped (the pair ends).
bool touchRules(Floater* floater, InteractiveObject* object)
{
    if (object->mPopsBalloons) {
        if (WaterBalloon* balloon = asBalloon(floater)) {
            balloon->doPop(WaterBalloon::BALLOON_POP_FLOATER_COLLISION);
            return true;
        }
    }
    if (object->mObjectType == OT_BOMB) {
        if (auto* bomb = dynamic_cast<Bomb*>(object)) {
            bomb->setToExplode(false);
        }
    }
    return false;
}

}  // namespace

void World::updateFloaterCollisions()
{
    // Terrain, floater by floater in list order.
    for (InteractiveObject* object : mObjects) {
        if (!isFloater(object) || !object->isLoaded() || object->mDead) {
            continue;
        }
        auto* floater = dynamic_cast<Floater*>(object);
        size_t const n = floater != nullptr ? floater->bodyPointCount() : 0;
        if (n == 0) {
            continue;
        }
        Vector2 const at = floater->getWorldPosition();
        if (!std::isfinite(at.X) || !std::isfinite(at.Y)) {
            // Springs from content too stiff for their masses blow a body up; it cannot come back.
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "World: floater '%s' (%s) blew up; removed\n",
                                  floater->getName(), floater->mFileName.c_str());
            floater->mDead = true;
            continue;
        }
        if (!boxesMeet(floater->mAABB, mBounds)) {
            // Off a side of the level it is gone for good; above or below it may come
            // back, except in a tilting bonus level, where anything that leaves is lost.
            Vector2 const p = floater->getWorldPosition();
            bool const bonusLevel = mTiltEnabled && !mQuorrelLevel;
            if (p.X < mBounds.Min.X || p.X > mBounds.Max.X || bonusLevel) {
                floater->mDead = true;
            }
            continue;
        }
        if (mGrid == nullptr || mMaterialGrid == nullptr) {
            continue;
        }
        bool touchesCoal = false;
        for (size_t i = 0; i < n; ++i) {
            if (_collideFloaterPointWithTerrain(floater, floater->mPoints->mParticles[i], touchesCoal)) {
                floater->_updateGlobalShape(false);
            }
        }
        // The terrain's edge points inside the outline push its nearest edge out.
        GridCell const a = mGrid->getCellForPos(floater->mAABB.Min);
        GridCell const b = mGrid->getCellForPos(floater->mAABB.Max);
        for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
            for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
                if (!_insideGrid(GridCell(x, y))) {
                    continue;
                }
                MaterialInfo const& info = mMaterialGrid->get(x, y);
                bool const dot = info.material == MT_ALGAE || info.material == MT_COAL;
                if (info.collisionStatus != CS_EDGE && !dot) {
                    continue;
                }
                Vector2 tests[2] = {info.segmentStart, info.segmentEnd};
                int const count = dot ? 1 : 2;
                if (dot) {
                    tests[0] = mGrid->getCellPos(GridCell(x, y));
                }
                for (int k = 0; k < count; ++k) {
                    if (!floater->shapeContains(tests[k], 0)) {
                        continue;
                    }
                    Vector2 closest;
                    Vector2 normal;
                    int edge = 0;
                    float t = 0.0f;
                    float const depth = floater->getClosestPointOnShape(tests[k], 0, closest, normal, edge, t);
                    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "penetration: %f  edgeD:%f\n", double(depth),
                                          double(t));
                    Vector2 const push = normal * -depth;
                    auto& points = floater->mPoints->mParticles;
                    points[size_t(edge) % n].mPosition += push * t;
                    points[(size_t(edge) + 1) % n].mPosition += push * (1.0f - t);
                    floater->_updateGlobalShape(false);
                }
            }
        }
        if (touchesCoal) {
            if (WaterBalloon* balloon = asBalloon(floater)) {
                balloon->doPop(WaterBalloon::BALLOON_POP_OBJECT);
            }
        }
    }

    // Pairs: floaters against the other objects, and each floater pair both ways.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (!isFloater(object) || !object->isLoaded() || object->mDead) {
            continue;
        }
        auto* floater = dynamic_cast<Floater*>(object);
        if (floater == nullptr) {
            continue;
        }
        for (size_t j = 0; j < mObjects.size() && !floater->mDead; ++j) {
            InteractiveObject* other = mObjects[j];
            if (j == i || !other->isLoaded() || other->mDead || !floater->shouldCollideWithInteractiveObject(other) ||
                !boxesMeet(floater->mAABB, other->mAABB)) {
                continue;
            }
            if (!isFloater(other)) {
                _handleFloaterVsObjectCollision(floater, other);
            } else if (j < i) {
                if (auto* second = dynamic_cast<Floater*>(other)) {
                    _handleFloaterVsFloaterCollision(floater, second);
                    _handleFloaterVsFloaterCollision(second, floater);
                }
            }
        }
    }
}

bool World::_collideFloaterPointWithTerrain(Floater* floater, Ostra::Particle& point, bool& touchesCoal)
{
    if (!insideBox(mBounds, point.mPosition)) {
        return false;
    }
    GridCell const cell = mGrid->getCellForPosNoClip(point.mPosition);
    if (!_insideGrid(cell)) {
        return false;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
    bool const algae = info.material == MT_ALGAE;
    if (info.collisionStatus != CS_EDGE && info.collisionStatus != CS_SOLID && !algae && info.material != MT_COAL) {
        return false;
    }
    if (info.material == MT_COAL) {
        touchesCoal = true;
        return false;
    }
    MaterialInfo* against = &info;
    if (algae && mLegacyBalloonAlgaeCollisions) {
        // The segment faces the floater by the cell's outline code, half a cell out from its centre.
        float const h = mGrid->cellWidthAbs * 0.5f;
        Vector2 const centre = mGrid->getCellPos(cell);
        Vector2 const normal = legacyAlgaeNormal(info.outlineEdge, centre, floater->getWorldPosition());
        Vector2 const middle = centre + normal * h;
        Vector2 const along(-normal.Y, normal.X);
        info.segmentStart = middle + along * (h * 0.5f);
        info.segmentEnd = middle - along * (h * 0.5f);
    } else if (info.collisionStatus == CS_SOLID) {
        GridCell const from = mGrid->getCellForPos(point.mOldPosition);
        MaterialInfo& previous = mMaterialGrid->get(from.x, from.y);
        if (previous.collisionStatus == CS_EMPTY) {
            // Back where it came from, at rest.
            point.mPosition = point.mOldPosition;
            return false;
        }
        if (previous.collisionStatus == CS_EDGE) {
            against = &previous;
        } else if (previous.closestEdgeCell >= 0 && previous.closestEdgeCell < cols * rows) {
            against = &mMaterialGrid->get(previous.closestEdgeCell % cols, previous.closestEdgeCell / cols);
        } else {
            // Back where it came from, keeping its motion.
            Vector2 const back = point.mOldPosition;
            point.mOldPosition = point.mOldPosition * 2.0f - point.mPosition;
            point.mPosition = back;
        }
    }
    Vector2 const a = against->segmentStart;
    Vector2 const b = against->segmentEnd;
    float const length = (b - a).length();
    Vector2 n(a.Y - b.Y, b.X - a.X);
    if (length > 1e-8f) {
        n = n / length;
    }
    float const d = (point.mPosition - a).dot(n);
    if (d >= kPointRadius) {
        return false;
    }
    Vector2 const v = point.mPosition - point.mOldPosition;
    point.mPosition = point.mPosition - n * d + n * kPointRadius;
    float const vn = v.dot(n);
    // Moving in, the reflected motion is halved; moving away it stays.
    point.mOldPosition = vn > 0.0f ? point.mPosition - v : point.mPosition - (v - n * (2.0f * vn)) * 0.5f;
    return true;
}

void World::_handleFloaterVsObjectCollision(Floater* floater, InteractiveObject* object)
{
    size_t const n = floater->bodyPointCount();
    if (n == 0) {
        return;
    }
    Vector2 const objectMotion = object->mVelocity * PhysicsUpdateRate;
    float const e = floater->mElasticityWorld;
    float const f = floater->mFrictionWorld;
    auto& points = floater->mPoints->mParticles;

    // The floater's points inside the object's shapes.
    for (size_t i = 0; i < n; ++i) {
        Ostra::Particle& p = points[i];
        int shape = -1;
        if (!insideBox(object->mAABB, p.mPosition) || !object->contains(p.mPosition, shape)) {
            continue;
        }
        if (touchRules(floater, object)) {
            return;
        }
        if (shape == object->mVacuumShape) {
            if (object->mVacuumOn) {
                object->applyVacuumForce(&p);
            }
            continue;
        }
        Vector2 c;
        Vector2 normal;
        object->getClosestPointOnShape(p.mPosition, shape, c, normal);
        Vector2 const motion = bounceMotion((p.mPosition - p.mOldPosition) - objectMotion, normal, e, f);
        p.mPosition = c;
        p.mOldPosition = c - motion;
        floater->_updateGlobalShape(false);
        pressIfMomentary(object, c);
    }

    // The object's vertices inside the floater's outline.
    for (size_t s = 0; s < object->mWorldShapes.size(); ++s) {
        if (int(s) == object->mVacuumShape) {
            continue;
        }
        std::vector<Vector2> const& polygon = object->mWorldShapes[s];
        for (size_t v = 0; v < polygon.size(); ++v) {
            Vector2 const vertex = polygon[v];
            if (!insideBox(floater->mAABB, vertex) || !floater->shapeContains(vertex, 0)) {
                continue;
            }
            if (touchRules(floater, object)) {
                return;
            }
            Vector2 const vertexNormal = shapePointNormal(polygon, v);
            float best = kFarEdge;
            int bestEdge = -1;
            Vector2 bestPoint;
            Vector2 bestNormal;
            for (size_t k = 0; k < n; ++k) {
                Vector2 point;
                Vector2 normal;
                float t = 0.0f;
                float const distance = floater->getClosestPointOnEdge(vertex, 0, int(k), point, normal, t);
                if (normal.dot(vertexNormal) < 0.0f && distance < best) {
                    best = distance;
                    bestEdge = int(k);
                    bestPoint = point;
                    bestNormal = normal;
                }
            }
            if (bestEdge < 0) {
                continue;
            }
            Ostra::Particle& a = points[size_t(bestEdge)];
            Ostra::Particle& b = points[(size_t(bestEdge) + 1) % n];
            Vector2 const edgeMotion =
                ((a.mPosition - a.mOldPosition) + (b.mPosition - b.mOldPosition)) * 0.5f - objectMotion;
            a.mPosition -= bestNormal * best;
            b.mPosition -= bestNormal * best;
            Vector2 const motion = bounceMotion(edgeMotion, bestNormal, e, f);
            a.mOldPosition = a.mPosition - motion;
            b.mOldPosition = b.mPosition - motion;
            floater->_updateGlobalShape(false);
            pressIfMomentary(object, bestPoint);
        }
    }
}

void World::_handleFloaterVsFloaterCollision(Floater* a, Floater* b)
{
    size_t const n = a->bodyPointCount();
    size_t const m = b->bodyPointCount();
    if (n == 0 || m == 0) {
        return;
    }
    auto& mine = a->mPoints->mParticles;
    auto& theirs = b->mPoints->mParticles;
    bool moved = false;
    for (size_t i = 0; i < n; ++i) {
        Ostra::Particle& p = mine[i];
        if (!insideBox(b->mAABB, p.mPosition) || !b->shapeContains(p.mPosition, 0)) {
            continue;
        }
        SoftBodyTools::EdgeContact contact;
        Vector2 closest;
        int edge = 0;
        contact.depth = b->getClosestPointOnShape(p.mPosition, 0, closest, contact.normal, edge, contact.t);
        contact.elasticity = a->mElasticityWorld;
        contact.friction = a->mFrictionWorld;
        contact.motionBeforeSeparation = true;
        size_t const k = size_t(edge) % m;
        SoftBodyTools::resolvePointAgainstEdge(p, &theirs[k], &theirs[(k + 1) % m], contact);
        moved = true;
    }
    if (moved) {
        a->_updateGlobalShape(false);
        b->_updateGlobalShape(false);
    }
}

}  // namespace Kessel
