// Vacuums (a fan-shaped zone pulling or blowing fluid, shortened by raycasts
// where ground or objects block it), the base response of a solid polygon to
// a fluid particle, and the overlap test of two objects.
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselObjectValues.h"

#include "earlier_game/world/KesselConstants.h"
#include "game/objects/PolygonGeometry.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/Particles/FluidParticleSet.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/VectorTools.h"

#include <algorithm>
#include <cmath>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;
using Kessel::ObjectValues::finiteFloat;
using Kessel::ObjectValues::finiteVector;
using PolygonGeometry::rotate;

namespace Kessel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPi = 3.14159265358979f;
// Arc points are outside input (the spread and ray count come from content).
constexpr int kMaxArcPoints = 512;

}  // namespace

// Runs on each property list. A list with none of the request keys leaves the vacuum as it was,
// even if it holds VacuumBlows, VacuumBaseAngle or a centre offset. Where finiteFloat is used, the
// current value is the fallback, so a partial list changes only what it names.
void InteractiveObject::_readVacuumProperties(PropertyList const& list)
{
    if (list.keyExists("IgnoreVacuum") && list.intForKey("IgnoreVacuum", 0) == 1) {
        // The polygon is popped only when the vacuum really is the last one. Removing any other
        // would shift the indices of the solid polygons. Both lists shrink together so that an
        // index still names the same shape in each.
        if (hasVacuumShape() && size_t(mVacuumShape) + 1 == mLocalShapes.size()) {
            mLocalShapes.pop_back();
            mWorldShapes.pop_back();
        }
        // This also cancels a vacuum that was requested but not built yet. A later list with a
        // request key can ask for one again.
        mVacuumShape = -1;
        return;
    }
    static char const* const kRequestKeys[] = {"VacuumMaxD",     "VacuumForce",         "VacuumMaxForce",
                                               "VacuumOn",       "VacuumFriction",      "VacuumMinAngle",
                                               "VacuumMaxAngle", "VacuumRaycastOffset", "VacuumNumRaycasts"};
    bool requested = false;
    for (char const* key : kRequestKeys) {
        requested = requested || list.keyExists(key);
    }
    if (!requested) {
        return;
    }
    // Only the first request sets the marker that _buildVaccuum looks for. A vacuum already built
    // keeps its index, so later lists change its values without adding a second polygon.
    if (mVacuumShape == -1) {
        mVacuumShape = kVacuumRequested;
    }
    mVacuumMaxD = finiteFloat(list, "VacuumMaxD", mVacuumMaxD);
    mVacuumMinAngle = finiteFloat(list, "VacuumMinAngle", mVacuumMinAngle);
    mVacuumMaxAngle = finiteFloat(list, "VacuumMaxAngle", mVacuumMaxAngle);
    mVacuumForce = finiteFloat(list, "VacuumForce", mVacuumForce);
    mVacuumMaxForce = finiteFloat(list, "VacuumMaxForce", mVacuumMaxForce);
    mVacuumBaseAngle = finiteFloat(list, "VacuumBaseAngle", mVacuumBaseAngle);
    if (list.keyExists("VacuumOn")) {
        mVacuumOn = list.intForKey("VacuumOn", 0) == 1;
    }
    if (list.keyExists("VacuumBlows")) {
        mVacuumBlows = list.intForKey("VacuumBlows", 0) == 1;
    }
    // Offset A sets both mouth ends, which gives a point mouth. B has to be read after it, or A
    // would overwrite it and a segment mouth could not be described.
    if (list.keyExists("VacuumCenterOffsetA")) {
        mVacuumCenterOffsetA = finiteVector(list, "VacuumCenterOffsetA");
        mVacuumCenterOffsetB = mVacuumCenterOffsetA;
    }
    if (list.keyExists("VacuumCenterOffsetB")) {
        mVacuumCenterOffsetB = finiteVector(list, "VacuumCenterOffsetB");
    }
    mVacuumFriction = finiteFloat(list, "VacuumFriction", mVacuumFriction);
    mVacuumRaycastOffset = finiteFloat(list, "VacuumRaycastOffset", mVacuumRaycastOffset);
    if (list.keyExists("VacuumNumRaycasts")) {
        mVacuumNumRaycasts = list.intForKey("VacuumNumRaycasts", 10);
    }
}

// Turns a request into a polygon once, then sizes the wind-zone arrays from it. With a vacuum that
// is already built, only the sizing below runs again, and without one the method changes nothing.
void InteractiveObject::_buildVaccuum()
{
    if (mVacuumShape == kVacuumRequested) {
        float const beta = mVacuumBaseAngle * kDegreesToRadians;
        Vector2 const a = rotate(mVacuumCenterOffsetA, beta);
        Vector2 const b = rotate(mVacuumCenterOffsetB, beta);
        bool const segmentMouth = (mVacuumCenterOffsetB - mVacuumCenterOffsetA).length() > 0.01f;
        std::vector<Vector2> polygon{a};
        if (segmentMouth) {
            polygon.push_back(b);
        }
        Vector2 const arcStart = segmentMouth ? b : a;
        // At least one inner arc point per 5 degrees of spread.
        int const perSpread = int((mVacuumMaxAngle - mVacuumMinAngle) * 0.2f);
        // With angles -30 to 30 and 10 raycasts, the spread asks for int(60 * 0.2) = 12, so n is
        // 12 and the loop adds n + 2 = 14 arc points. The lower bound of 0 still gives two arc
        // points and keeps the division by n + 1 valid.
        int const n = std::max(0, std::min(kMaxArcPoints, std::max(mVacuumNumRaycasts, perSpread)));
        for (int i = 0; i <= n + 1; ++i) {
            float const f = float(i) / float(n + 1);
            float const angle =
                (mVacuumMaxAngle + f * (mVacuumMinAngle - mVacuumMaxAngle) + mVacuumBaseAngle) * kDegreesToRadians;
            // The arc runs from the maximum angle to the minimum while its centre slides from b
            // back to a. The outline is therefore a, b, the far side of b, and on to the far side
            // of a. _occludeVacuum and _drawWindZone rely on this order and on the mouth points
            // coming first.
            Vector2 const centre = arcStart + (a - arcStart) * f;
            polygon.push_back(centre + Vector2(std::cos(angle), std::sin(angle)) * mVacuumMaxD);
        }
        mLocalShapes.push_back(polygon);
        // The world list gets the object-space points only to keep counts and sizes equal. The
        // forced update below replaces them with transformed ones.
        mWorldShapes.push_back(polygon);
        _updateGlobalShape(false);
        mVacuumShape = int(mLocalShapes.size()) - 1;
        _updateGlobalShape(true);
        // Vacuums built one after another start with different countdowns, which spreads their
        // raycasts over several updates instead of casting them all in the same one.
        mVacuumOcclusionCountdown = sVacuumStagger;
        sVacuumStagger = sVacuumStagger >= KesselConstants::VACUUM_UPDATES_PER_OCCLUSION_UPDATE ? 0 : sVacuumStagger + 1;
    }
    if (!hasVacuumShape()) {
        return;
    }
    // The same 0.01 threshold as in the polygon construction is used here, so the mouth count
    // matches the points actually pushed and the rest of the polygon is the arc.
    mVacuumMouthCount = (mVacuumCenterOffsetB - mVacuumCenterOffsetA).length() > 0.01f ? 2 : 1;
    mVacuumArcCount = int(mWorldShapes[size_t(mVacuumShape)].size()) - mVacuumMouthCount;
    size_t const count = size_t(std::max(0, mVacuumArcCount)) * 2;
    mWindZonePositions.assign(count, Vector2(0.0f, 0.0f));
    mWindZoneUVs.assign(count, Vector2(0.0f, 0.0f));
    mWindZoneColors.assign(count, Color(0, 0, 0, 255));
}

// Lets the current timer phase switch the vacuum, then counts down to the next round of raycasts.
// A vacuum that is off casts no rays and its countdown stands still.
void InteractiveObject::_updateVacuum()
{
    if (!mTimers.empty()) {
        bool const on = mTimers[size_t(mTimerIndex) % mTimers.size()].on;
        if (on != mVacuumOn) {
            mVacuumOn = on;
            // Clearing the countdown makes the arc get shortened in this same update, so a vacuum
            // that has just come on does not work with an outdated outline. The fade restarts on
            // either change.
            if (on) {
                mVacuumOcclusionCountdown = 0;
            }
            mVacuumFadeTime = 0.0f;
        }
    }
    if (!hasVacuumShape() || !mVacuumOn) {
        return;
    }
    if (mVacuumOcclusionCountdown >= 1) {
        --mVacuumOcclusionCountdown;
        return;
    }
    // With a constant of 4, four updates only count down and the fifth casts again, so the rays
    // run once every five updates.
    mVacuumOcclusionCountdown = KesselConstants::VACUUM_UPDATES_PER_OCCLUSION_UPDATE;
    _occludeVacuum();
}

void InteractiveObject::_occludeVacuum()
{
    if (mWorld == nullptr || mVacuumArcCount <= 0) {
        return;
    }
    // The arc is rebuilt from the unoccluded outline, then shortened.
    std::vector<Vector2>& w = mWorldShapes[size_t(mVacuumShape)];
    _transformVertices(mLocalShapes[size_t(mVacuumShape)], getWorldPosition(), getWorldAngle(), getWorldScale(), w);
    // The callback is made on first use and kept for all later rounds.
    if (mRaycastFilter.get() == nullptr) {
        mRaycastFilter = mLifeline.makeCallback(&InteractiveObject::vacuumRaycastFilterCallback);
    }
    static std::vector<int> const kPassThrough{KesselConstants::MT_ALGAE};
    Vector2 const s = w[0];
    Vector2 const e = mVacuumMouthCount == 2 ? w[1] : w[0];
    Vector2 const scale = getLocalScale();
    int const k = mVacuumArcCount;
    for (int j = 0; j < k; ++j) {
        float const f = float(j) / float(k);
        Vector2 const origin = e + (s - e) * f;
        Vector2& vertex = w[size_t(mVacuumMouthCount + j)];
        Vector2 d = vertex - origin;
        d.normalise();
        float const reach = Vector2(d.X * mVacuumMaxD * scale.X, d.Y * mVacuumMaxD * scale.Y).length();
        Vector2 const end = origin + d * reach;
        // The ray starts a fraction of the way along, so the offset scales with the reach. Offset
        // 10 with a maximum distance of 100 and a reach of 200 starts it 20 units from the mouth.
        // A maximum distance of zero would divide by zero, so it starts at the mouth then.
        Vector2 const start =
            origin + (end - origin) * (mVacuumMaxD != 0.0f ? mVacuumRaycastOffset / mVacuumMaxD : 0.0f);
        World::RaycastResults hit;
        if (mWorld->raycast(start, end, 2.0f, mRaycastFilter, kPassThrough, hit)) {
            // A blocked arc point lands 2 units past the hit: distance 50 with reach 200 gives 52.
            // A hit at distance zero still gives 2 units, so the point does not fall onto the
            // start of the ray.
            float const length = hit.distance > 0.0f ? std::min(reach, hit.distance + 2.0f) : 2.0f;
            vertex = start + d * length;
        } else {
            vertex = end;
        }
    }
}

// Sets skip but never clears it, so a candidate already left out stays out. A record without a
// candidate is skipped as well.
void InteractiveObject::vacuumRaycastFilterCallback(void* data)
{
    auto* record = static_cast<RaycastFilterParameters*>(data);
    if (record == nullptr) {
        return;
    }
    InteractiveObject* candidate = record->candidate;
    if (candidate == nullptr || candidate == this || candidate == getParent() || candidate->mObjectType == OT_BOBBER ||
        candidate->mPopsBalloons) {
        record->skip = true;
    }
}

void InteractiveObject::applyVacuumForce(Ostra::BaseParticle* particle)
{
    if (particle == nullptr || !hasVacuumShape() || mWorldShapes[size_t(mVacuumShape)].empty()) {
        return;
    }
    std::vector<Vector2> const& w = mWorldShapes[size_t(mVacuumShape)];
    Vector2 const a = w[0];
    Vector2 const b = mVacuumMouthCount == 2 && w.size() > 1 ? w[1] : w[0];
    Vector2 const p = particle->mPosition;
    float t = 0.0f;
    Vector2 const c = Ostra::VectorTools::closestPointOnLineSegment(a, b, p, t);
    float const d = (c - p).length();
    Vector2 u = c - p;
    // A particle on the mouth itself has no direction to it. The tiny vector is then left
    // unscaled, which avoids dividing by zero.
    if (d > 1e-8f) {
        u = u / d;
    }
    float const r = std::max(0.01f, std::min(d, mVacuumMaxD));
    float force = 0.0f;
    if (mVacuumForce > 0.0f) {
        float const q = mVacuumMaxD / r;
        // The pull falls to zero at the maximum distance and rises steeply near the mouth. With
        // maximum distance 100 and force 10, a particle 50 away gets 10 * (4 - 1) = 30, and one at
        // 100 or beyond gets 0. The lower bound on r and mVacuumMaxForce limit it close to the
        // mouth.
        force = std::min(mVacuumMaxForce, mVacuumForce * (q * q - 1.0f));
    }
    particle->mForce += mVacuumBlows ? u * -force : u * force;
    if (mVacuumFriction > 0.0f) {
        Vector2 const v = particle->mPosition - particle->mOldPosition;
        Vector2 const tangent(-u.Y, u.X);
        // Velocity is the difference between the current and old positions, so moving the old
        // position sideways brakes the particle without displacing it. Friction 0.1 on a sideways
        // step of 3 moves it by 0.3 and leaves 2.7. Motion towards or away from the mouth is
        // untouched.
        particle->mOldPosition += tangent * (mVacuumFriction * v.dot(tangent));
    }
}

void InteractiveObject::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    // Set before the handle is checked, so a stale handle also leaves the particle in the fluid.
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void InteractiveObject::_handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape)
{
    if (fluids == nullptr || shape < 0 || size_t(shape) >= mWorldShapes.size()) {
        return;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(particle.fluid);
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size()) {
        return;
    }
    Ostra::FluidParticle& p = set->mParticles[size_t(particle.index)];
    // A handle made before its slot was reused names another particle now.
    if (!p.mAlive || fluids->particleStamp(particle.fluid, particle.index) != particle.stamp) {
        return;
    }
    // The vacuum polygon is a zone and not a wall: particles inside it are pulled or blown but
    // never pushed out to its edge.
    if (shape == mVacuumShape) {
        if (mVacuumOn) {
            applyVacuumForce(&p);
        }
        return;
    }
    if (hasVacuumShape() && shapeContains(p.mPosition, mVacuumShape)) {
        applyVacuumForce(&p);
    }
    Vector2 c;
    Vector2 n;
    getClosestPointOnShape(p.mPosition, shape, c, n);
    Vector2 const v = p.mPosition - p.mOldPosition;
    p.mPosition = c;
    float const vn = v.dot(n);
    if (vn >= 0.0f) {
        // Moving away already: the push out to the surface becomes part of its velocity.
        return;
    }
    // Reflect, keep the sliding part whole and 5 % of the bounce.
    Vector2 const reflected = v - n * (2.0f * vn);
    Vector2 const tangent(-n.Y, n.X);
    // With normal (0, 1) and step (3, -4), vn is -4 and the reflection is (3, 4). The sliding part
    // (3, 0) stays and the bounce shrinks to 0.2, giving (3, 0.2).
    Vector2 const out = tangent * reflected.dot(tangent) + n * (0.05f * reflected.dot(n));
    // The position is already on the surface, so the new velocity is stored by placing the old
    // position one outgoing step behind it.
    p.mOldPosition = c - out;
}

bool InteractiveObject::intersects(InteractiveObject* other)
{
    if (other == nullptr) {
        return false;
    }
    // The test runs in both directions because a small object lying wholly inside a large one has
    // vertices within it, while the large one has none inside the small. The box check comes first
    // to spare most points the polygon test.
    auto anyInside = [](InteractiveObject* from, InteractiveObject* into) {
        Vector2 const origin = from->getWorldPosition();
        for (std::vector<Vector2> const& polygon : from->mLocalShapes) {
            for (Vector2 const& vertex : polygon) {
                Vector2 const point = origin + vertex;
                int shape = -1;
                if (into->mAABB.contains(point) && into->contains(point, shape)) {
                    return true;
                }
            }
        }
        return false;
    };
    return anyInside(this, other) || anyInside(other, this);
}

// --- Wind zone --------------------------------------------------------------------------------

void InteractiveObject::_drawWindZone(Ostra::SpriteBatch* batch)
{
    // Drawing goes on for up to a second after switching off so that the fade can finish. At least
    // two arc points are needed because f below divides by k - 1.
    if (!(mVacuumOn || mVacuumFadeTime < 1.0f) || mVacuumArcCount < 2 ||
        mWindZonePositions.size() < size_t(mVacuumArcCount) * 2) {
        return;
    }
    if (mWindZoneTexture.get() == nullptr) {
        mWindZoneTexture = Ostra::TextureManager::getManager()->getTexture(
            "/Textures/pattern_wind_zone.png", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS,
            false);
    }
    std::vector<Vector2> const& w = mWorldShapes[size_t(mVacuumShape)];
    Vector2 const s = w[0];
    Vector2 const e = mVacuumMouthCount == 2 ? w[1] : w[0];
    float const reach = transformVector(Vector2(mVacuumMaxD, 0.0f)).length();
    float const span = (w.back() - w[0]).length();
    float const mouth = (e - s).length();
    // Scroll speed follows the force: 10 or less gives the base speed, 100 or more the maximum,
    // and 55 lies halfway. The sign makes the pattern run the opposite way when pulling.
    float const g = mVacuumForce > 10.0f ? std::min(1.0f, (mVacuumForce - 10.0f) / 90.0f) : 0.0f;
    float const speed = (mWindZoneScrollBase + (mWindZoneScrollMax - mWindZoneScrollBase) * g) * (mVacuumBlows ? 1.0f : -1.0f);
    float const scroll = speed * mWindZoneScrollTime;
    // The fade takes half a second in either direction. A quarter second after a switch h is 0.5,
    // so the zone is at half strength whether it is coming or going.
    float const h = std::min(1.0f, 2.0f * mVacuumFadeTime);
    int const alpha = int(KesselConstants::FAN_OPACITY_BASE * (mVacuumOn ? h : 1.0f - h));
    int const k = mVacuumArcCount;
    for (int j = 0; j < k; ++j) {
        float const f = float(j) / float(k - 1);
        Vector2 const origin = e + (s - e) * f;
        Vector2 const arc = w[size_t(mVacuumMouthCount + j)];
        float const l = reach > 0.0f ? (arc - origin).length() / reach : 0.0f;
        size_t const i = size_t(j) * 2;
        mWindZonePositions[i] = origin;
        mWindZonePositions[i + 1] = arc;
        mWindZoneUVs[i] = Vector2(f * span * mWindZoneUScale, reach * mWindZoneVScale + scroll);
        // A blocked ray cuts the pattern off instead of squeezing it. With reach 200, before
        // scaling and scroll, the mouth is at 200 and a free arc point at 0, while one stopped at
        // 100 gets 100.
        mWindZoneUVs[i + 1] = Vector2(f * span * mWindZoneUScale, reach * (1.0f - l) * mWindZoneVScale + scroll);
        mWindZoneColors[i + 1] = Color(0, 0, 0, 0);
        int v = (j == 0 || j == k - 1) ? 0 : alpha;
        // A mouth this narrow brings the inner vertices almost together, so the strength follows a
        // sine across the fan instead of dropping only at the two edges. Alpha 100 gives 150 in
        // the middle and 0 at the sides, and the clamp below catches values above 255.
        if (mouth < 2.0f) {
            v = int(float(int(1.5f * float(alpha))) * std::max(0.0f, std::min(1.0f, std::sin(f * kPi))));
        }
        v = std::max(0, std::min(255, v));
        mWindZoneColors[i] = Color(v, v, v, v);
    }
    batch->drawVerts(KesselConstants::WORLD_LAYER_BG - 1, mWindZoneTexture, unsigned(k * 2), false,
                     mWindZonePositions.data(), mWindZoneUVs.data(), mWindZoneColors.data(),
                     Ostra::VCBM_MODULATE);
}

}  // namespace Kessel
