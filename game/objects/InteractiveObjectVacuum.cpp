// Vacuums, wind zones and the base reaction to fluid particles touching the
// solid polygons.
//
// A vacuum is a fan-shaped polygon appended after the object's own shapes:
// point 0 is mouth end A, point 1 mouth end B when the mouth is a segment,
// then one arc point per ray from the B side (maximum angle) to the A side
// (minimum angle). Particles inside it are pulled towards the mouth (or
// blown away). Every fifth update of a running vacuum each ray is cast
// against the terrain and the occluding objects and its arc point pulled in
// to the first obstacle, so the zone casts a shadow; between those updates
// the world-shape refresh leaves the shortened arc alone.
#include "game/objects/InteractiveObject.h"

#include "game/world/Fluids.h"
#include "game/world/TC.h"
#include "game/world/World.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Particles/Particle.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

int InteractiveObject::sVacuumOcclusionPhase = 0;

namespace {

char const* const kTag = "Tarrow";
float const kDegreesToRadians = 0.017453292f;
float const kPi = 3.14159265358979f;
char const* const kWindZoneTexture = "/Tarrow/Textures/pattern_wind_zone.png";
// Mouths whose ends are closer than this are a single point.
float const kPointMouth = 0.01f;
// Cells nearer than this to a ray's start do not stop it (the machine's own mount).
float const kOcclusionMinCellDistance = 2.0f;
// Share of the normal speed a particle keeps when it bounces off a solid polygon.
float const kRestitution = 0.05f;
float const kFullTurnDegrees = 360.0f;

Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

Vector2 unitOrSelf(Vector2 v)
{
    if (v.length() > 1e-8f) {
        v.normalise();
    }
    return v;
}

Vector2 closestPointOnSegment(Vector2 const& p, Vector2 const& a, Vector2 const& b)
{
    Vector2 const ab = b - a;
    float const lengthSquared = ab.dot(ab);
    if (lengthSquared <= 0.0f) {
        return a;
    }
    float const t = std::max(0.0f, std::min(1.0f, (p - a).dot(ab) / lengthSquared));
    return a + ab * t;
}

bool readFiniteFloat(PropertyList const& list, char const* key, float& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    float const number = value->asFloat();
    if (!std::isfinite(number)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "InteractiveObject: property %s='%s' is not a number\n",
                              key, value->asString().c_str());
        return false;
    }
    out = number;
    return true;
}

bool readFiniteVector(PropertyList const& list, char const* key, Vector2& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    Vector2 const v = value->asVector2();
    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "InteractiveObject: property %s='%s' is not two numbers\n", key,
                              value->asString().c_str());
        return false;
    }
    out = v;
    return true;
}

unsigned char channel(int value) { return static_cast<unsigned char>(std::max(0, std::min(255, value))); }

Color grey(int value)
{
    unsigned char const c = channel(value);
    return Color(int(c), int(c), int(c), int(c));
}

}  // namespace

// --- Properties ------------------------------------------------------------------

void InteractiveObject::_readVacuumProperties(PropertyList const& list)
{
    static char const* const kTriggers[] = {"VacuumMaxD",     "VacuumForce",    "VacuumMaxForce", "VacuumOn",
                                            "VacuumFriction", "VacuumMinAngle", "VacuumMaxAngle",
                                            "VacuumRaycastOffset"};
    bool any = false;
    for (char const* key : kTriggers) {
        any = any || list.keyExists(key);
    }
    if (!any) {
        return;
    }
    readFiniteFloat(list, "VacuumMaxD", mVacuumMaxD);
    readFiniteFloat(list, "VacuumMinAngle", mVacuumMinAngle);
    readFiniteFloat(list, "VacuumMaxAngle", mVacuumMaxAngle);
    readFiniteFloat(list, "VacuumForce", mVacuumForce);
    readFiniteFloat(list, "VacuumMaxForce", mVacuumMaxForce);
    readFiniteFloat(list, "VacuumBaseAngle", mVacuumBaseAngle);
    if (list.keyExists("VacuumOn")) {
        bool const wasOn = mVacuumOn;
        mVacuumOn = list["VacuumOn"].asInt() == 1;
        // Reported only when it turns on: the world counts running vacuums,
        // and a repeated "on" must not count one vacuum twice.
        if (mVacuumOn && !wasOn && mVacuumSwitchedCallback.get() != nullptr) {
            VacuumSwitchedParameters switched{this, 1, 1};
            Ostra::SharedPtr<Ostra::Callback> callback = mVacuumSwitchedCallback;
            callback->invoke(&switched);
        }
    }
    if (list.keyExists("VacuumBlows")) {
        mVacuumBlows = list["VacuumBlows"].asInt() == 1;
    }
    if (readFiniteVector(list, "VacuumCenterOffsetA", mVacuumCenterOffsetA)) {
        mVacuumCenterOffsetB = mVacuumCenterOffsetA;
    }
    readFiniteVector(list, "VacuumCenterOffsetB", mVacuumCenterOffsetB);
    readFiniteFloat(list, "VacuumFriction", mVacuumFriction);
    readFiniteFloat(list, "VacuumRaycastOffset", mVacuumRaycastOffset);
    if (mVacuumShape == -1) {
        mVacuumShape = kVacuumPending;
    }
}

// --- Building ---------------------------------------------------------------------

void InteractiveObject::_buildVaccuum()
{
    if (mVacuumShape == kVacuumPending) {
        float const base = mVacuumBaseAngle * kDegreesToRadians;
        bool const segment = (mVacuumCenterOffsetB - mVacuumCenterOffsetA).length() > kPointMouth;
        Vector2 const a = rotate(mVacuumCenterOffsetA, base);
        Vector2 const b = segment ? rotate(mVacuumCenterOffsetB, base) : a;

        // About one arc point per five degrees of opening, never fewer than 12.
        // Openings past a full turn add nothing but points (and, from files,
        // could ask for millions of them), so the count stops there.
        float const opening = std::max(0.0f, std::min(kFullTurnDegrees, mVacuumMaxAngle - mVacuumMinAngle));
        int n = int(0.2f * opening);
        if (n <= 10) {
            n = 10;
        }
        std::vector<Vector2> polygon;
        polygon.reserve(size_t(n) + 4);
        polygon.push_back(a);
        if (segment) {
            polygon.push_back(b);
        }
        for (int i = 0; i <= n + 1; ++i) {
            float const t = float(i) / float(n + 1);
            float const angle =
                (mVacuumMaxAngle + t * (mVacuumMinAngle - mVacuumMaxAngle) + mVacuumBaseAngle) * kDegreesToRadians;
            polygon.push_back(b + (a - b) * t + Vector2(std::cos(angle), std::sin(angle)) * mVacuumMaxD);
        }
        addShape(polygon);
        mVacuumShape = int(mLocalShapes.size()) - 1;
        _updateGlobalShape(true);

        // One phase per update of the occlusion period: 0 (this update) to 4.
        mOcclusionCountdown = sVacuumOcclusionPhase;
        sVacuumOcclusionPhase =
            sVacuumOcclusionPhase >= TC::VACUUM_UPDATES_PER_OCCLUSION_UPDATE ? 0 : sVacuumOcclusionPhase + 1;
    }
    if (!_hasVacuumShape()) {
        return;
    }
    mVacuumMouthPoints = (mVacuumCenterOffsetB - mVacuumCenterOffsetA).length() > kPointMouth ? 2 : 1;
    mVacuumRayCount = std::max(0, int(mLocalShapes[size_t(mVacuumShape)].size()) - mVacuumMouthPoints);
    size_t const count = 2 * size_t(mVacuumRayCount);
    mWindVerts.assign(count, Vector2(0.0f, 0.0f));
    mWindUVs.assign(count, Vector2(0.0f, 0.0f));
    mWindColors.assign(count, Color(0, 0, 0, 255));
}

// --- Running ----------------------------------------------------------------------

void InteractiveObject::_updateVacuum()
{
    if (!mTimers.empty() && size_t(mTimerIndex) < mTimers.size()) {
        bool const timerOn = mTimers[size_t(mTimerIndex)].on;
        if (mVacuumOn != timerOn) {
            mVacuumOn = timerOn;
            if (timerOn) {
                mOcclusionCountdown = 0;
            }
            mSwitchTime = 0.0f;
        }
    }
    if (!_hasVacuumShape() || !mVacuumOn) {
        return;
    }
    if (mOcclusionCountdown < 1) {
        mOcclusionCountdown = TC::VACUUM_UPDATES_PER_OCCLUSION_UPDATE;
        _occludeVacuum();
    } else {
        mOcclusionCountdown -= 1;
    }
}

void InteractiveObject::_occludeVacuum()
{
    if (mWorld == nullptr || !_hasVacuumShape()) {
        return;
    }
    std::vector<Vector2>& polygon = mWorldShapes[size_t(mVacuumShape)];
    int const rays = std::min(mVacuumRayCount, int(polygon.size()) - mVacuumMouthPoints);
    if (rays <= 0) {
        return;
    }
    if (mVacuumRaycastFilter.get() == nullptr) {
        mVacuumRaycastFilter = Ostra::makeCallback(this, &InteractiveObject::_vacuumRaycastFilter);
    }
    std::vector<TC::MaterialType> passThrough{TC::MT_ALGAE};
    Vector2 const p0 = polygon[0];
    Vector2 const e = mVacuumMouthPoints == 2 ? polygon[1] : p0;
    Vector2 const scale = getLocalScale();
    // A reach of 0 has no rays to shorten; it would also divide the start offset by 0.
    float const startShare = mVacuumMaxD != 0.0f ? mVacuumRaycastOffset / mVacuumMaxD : 0.0f;
    for (int i = 0; i < rays; ++i) {
        float const t = float(i) / float(rays);
        Vector2 const q = e + (p0 - e) * t;
        Vector2& arcPoint = polygon[size_t(mVacuumMouthPoints + i)];
        Vector2 const d = unitOrSelf(arcPoint - q);
        float const reach = (d * mVacuumMaxD * scale).length();
        Vector2 const start = q + d * reach * startShare;
        Vector2 const end = q + d * reach;
        World::RaycastResults results;
        if (mWorld->raycast(start, end, kOcclusionMinCellDistance, mVacuumRaycastFilter, passThrough, results)) {
            arcPoint = start + d * std::min(reach, results.distance);
        } else {
            arcPoint = end;
        }
    }
}

bool InteractiveObject::vacuumRaycastFilterCallback(void* data)
{
    auto* parameters = static_cast<World::RaycastFilterParameters*>(data);
    InteractiveObject* candidate = parameters->candidate;
    if (candidate == nullptr || candidate == this || candidate == getParent() || candidate->mPopsBalloons) {
        parameters->skip = true;
    } else {
        parameters->skip = !candidate->shouldOccludeVacuums();
    }
    return parameters->skip;
}

void InteractiveObject::_vacuumRaycastFilter(void* data) { vacuumRaycastFilterCallback(data); }

// --- Force law --------------------------------------------------------------------

void InteractiveObject::applyVacuumForce(Ostra::BaseParticle* particle)
{
    if (particle == nullptr || !_hasVacuumShape() || mWorldShapes[size_t(mVacuumShape)].empty()) {
        return;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[size_t(mVacuumShape)];
    Vector2 const p = particle->mPosition;
    Vector2 const m0 = polygon[0];
    Vector2 const m1 = mVacuumMouthPoints == 2 && polygon.size() > 1 ? polygon[1] : m0;
    Vector2 const c = closestPointOnSegment(p, m0, m1);
    Vector2 dir = c - p;
    float const distance = dir.length();
    if (distance > 1e-8f) {
        dir = dir / distance;
    }
    // 0 at the reach, growing as 1/r^2 towards the mouth, capped; a zone
    // without reach does not pull, though its friction still holds.
    float magnitude = 0.0f;
    if (mVacuumMaxD > 0.0f) {
        float const r = std::min(mVacuumMaxD, distance) / mVacuumMaxD;
        float const f = r > 0.0f ? mVacuumForce * (1.0f / (r * r) - 1.0f) : mVacuumMaxForce;
        magnitude = f > 0.0f ? std::min(mVacuumMaxForce, f) : 0.0f;
    }
    // Times the mass: every particle gets the same acceleration.
    particle->mForce += dir * (magnitude * particle->mMass * (mVacuumBlows ? -1.0f : 1.0f));

    if (mVacuumFriction > 0.0f) {
        Vector2 const v = particle->mPosition - particle->mOldPosition;
        float const sideways = dir.X * v.Y - dir.Y * v.X;
        particle->mOldPosition += Vector2(-dir.Y, dir.X) * (mVacuumFriction * sideways);
    }
}

// --- Particle collisions -----------------------------------------------------------

void InteractiveObject::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                            bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void InteractiveObject::_handleCollision(Fluids* fluids, ParticleDescription const& description, int shape)
{
    if (fluids == nullptr) {
        return;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(description.fluid);
    if (set == nullptr || description.index < 0 || size_t(description.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(description.index)].mAlive) {
        return;
    }
    Ostra::FluidParticle& particle = set->mParticles[size_t(description.index)];
    bool const vacuum = _hasVacuumShape();
    if (vacuum && shape == mVacuumShape) {
        // The zone is not solid: it only pulls, and only while running.
        if (mVacuumOn) {
            applyVacuumForce(&particle);
        }
        return;
    }
    // Pressed against the machine inside its zone: the pull holds, on or off.
    if (vacuum && shapeContains(particle.mPosition, mVacuumShape)) {
        applyVacuumForce(&particle);
    }

    if (shape < 0 || size_t(shape) >= mWorldShapes.size() || mWorldShapes[size_t(shape)].empty()) {
        return;  // no such polygon, or one without points: nowhere to push the particle to
    }
    Vector2 surface;
    Vector2 normal;
    getClosestPointOnShape(particle.mPosition, shape, surface, normal);
    Vector2 const v = particle.mPosition - particle.mOldPosition;
    particle.mPosition = surface;
    float const along = normal.dot(v);
    if (along >= 0.0f) {
        return;  // already leaving
    }
    // Mirror the speed in the surface, keep the sliding part and a little of the bounce.
    Vector2 const reflected = v - normal * (2.0f * along);
    Vector2 const tangent(-normal.Y, normal.X);
    Vector2 const velocity = tangent * reflected.dot(tangent) + normal * (kRestitution * reflected.dot(normal));
    particle.mOldPosition = surface - velocity;
}

// --- Wind zone ------------------------------------------------------------------------

bool InteractiveObject::_updateWindZone()
{
    if (!_hasVacuumShape() || !(mVacuumOn || mSwitchTime < 1.0f)) {
        return false;
    }
    std::vector<Vector2> const& polygon = mWorldShapes[size_t(mVacuumShape)];
    int const rays = mVacuumRayCount;
    if (rays < 2 || polygon.size() < size_t(mVacuumMouthPoints + rays) || mWindVerts.size() != 2 * size_t(rays) ||
        mWindUVs.size() != mWindVerts.size() || mWindColors.size() != mWindVerts.size()) {
        return false;
    }
    Vector2 const p0 = polygon[0];
    Vector2 const e = mVacuumMouthPoints == 2 ? polygon[1] : p0;
    float const mouth = (e - p0).length();
    float const span = (polygon.back() - p0).length();
    float const reach = (Vector2(mVacuumMaxD, 0.0f) * getWorldScale()).length();
    float const strength = std::max(0.0f, std::min(1.0f, (mVacuumForce - 10.0f) / 90.0f));
    float const speed = mWindSpeedMin + (mWindSpeedMax - mWindSpeedMin) * strength;
    float const scroll = speed * (mVacuumBlows ? 1.0f : -1.0f) * mElapsed;

    // Half a second to fade in or out.
    float const ramp = std::min(1.0f, 2.0f * mSwitchTime);
    float const fade = mVacuumOn ? ramp : 1.0f - ramp;
    int const c = int(float(TC::FAN_OPACITY_BASE) * fade);
    int const pointMouthPeak = int(1.5f * float(c));

    for (int i = 0; i < rays; ++i) {
        float const t = float(i) / float(rays - 1);
        Vector2 const q = e + (p0 - e) * t;
        Vector2 const a = polygon[size_t(mVacuumMouthPoints + i)];
        size_t const k = 2 * size_t(i);
        mWindVerts[k] = q;
        mWindVerts[k + 1] = a;
        float const u = span * t * mWindUScale;
        mWindUVs[k] = Vector2(u, reach * mWindVScale + scroll);
        mWindUVs[k + 1] = Vector2(u, (reach - (a - q).length()) * mWindVScale + scroll);
        if (mouth < 2.0f) {
            // A narrow mouth: brightest in the middle of the fan, dark at both edges.
            float const sine = std::sin(kPi * t);
            mWindColors[k] = grey(sine > 0.0f ? int(float(pointMouthPeak) * std::min(1.0f, sine)) : 0);
        } else {
            mWindColors[k] = (i == 0 || i == rays - 1) ? Color(0, 0, 0, 0) : grey(c);
        }
        mWindColors[k + 1] = Color(0, 0, 0, 0);
    }
    return true;
}

void InteractiveObject::_drawWindZone(Ostra::SpriteBatch* batch)
{
    if (batch == nullptr || !_updateWindZone()) {
        return;
    }
    if (mWindTexture.get() == nullptr) {
        mWindTexture = Ostra::TextureManager::getManager()->getTexture(
            kWindZoneTexture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    }
    batch->drawVerts(TC::WORLD_LAYER_BG - 1, mWindTexture, unsigned(mWindVerts.size()), true, mWindVerts.data(),
                     mWindUVs.data(), mWindColors.data(), Ostra::VCBM_MODULATE);
}

bool InteractiveObject::_worldShowsVacuumDebug() const { return mWorld != nullptr && mWorld->mDrawVacuumOutlines; }

bool InteractiveObject::_hasVacuumShape() const
{
    return mVacuumShape >= 0 && mVacuumShape != kVacuumPending && size_t(mVacuumShape) < mLocalShapes.size() &&
           size_t(mVacuumShape) < mWorldShapes.size();
}

}  // namespace Tarrow
