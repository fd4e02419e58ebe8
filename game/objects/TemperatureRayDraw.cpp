// Drawing the temperature ray's beam, glow and impact sprites; the matter
// beam's collision polygons and how fluid rests on them.
#include "game/objects/TemperatureRay.h"

#include "game/world/Fluids.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kPi = 3.14159265f;

// Works on its own copy, so the caller's vector is left alone, and the length that normalise hands
// back is dropped.
Vector2 unitOrSelf(Vector2 v)
{
    v.normalise();
    return v;
}

// The crossing of the infinite lines a1-a2 and b1-b2; false for parallel or degenerate lines.
bool crossLines(Vector2 const& a1, Vector2 const& a2, Vector2 const& b1, Vector2 const& b2, Vector2& out)
{
    // Solves a1 + r * t = b1 + s * k by crossing both sides with s, which removes k. For a1 (0,0),
    // a2 (2,0), b1 (1,-1), b2 (1,1): r is (2,0), s is (0,2), the denominator is 4, w is (1,-1), t
    // is 0.5 and the crossing is (1,0).
    Vector2 const r = a2 - a1;
    Vector2 const s = b2 - b1;
    float const denominator = r.X * s.Y - r.Y * s.X;
    // The denominator is the product of both lengths and the sine of the angle between them, so a
    // line whose two points coincide also ends here, with out untouched.
    if (std::fabs(denominator) < 1e-9f) {
        return false;
    }
    Vector2 const w = b1 - a1;
    // t is not held to 0..1: a mitre corner usually lies beyond the end of one of the edges.
    float const t = (w.X * s.Y - w.Y * s.X) / denominator;
    out = a1 + r * t;
    return std::isfinite(out.X) && std::isfinite(out.Y);
}

// The two corners of a mitre lie opposite each other across the joint, at equal distance from it.
// The test allows a difference of just under 0.1 units.
bool symmetricAbout(Vector2 const& x1, Vector2 const& x2, Vector2 const& centre)
{
    return std::fabs((x2 - centre).length() - (x1 - centre).length()) < 0.1f;
}

bool isZero(Vector2 const& v) { return v.X == 0.0f && v.Y == 0.0f; }

}  // namespace

void TemperatureRay::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    InteractiveObject::draw(batch, layer, debug, lineWidth);

    if (mTemperatureType == TT_MATTER) {
        // The beam polygons are rebuilt below from the current path. A one-shot
        // ray drops every polygon of its own with them; a touch ray keeps its button.
        size_t const keep = mBeamType == BT_TOUCH ? 1 : 0;
        if (mLocalShapes.size() > keep) {
            mLocalShapes.resize(keep);
            mWorldShapes.resize(keep);
        }
        // A negative value means no beam polygon exists yet. The first segment built afterwards
        // stores its own index here, and _updateGlobalShape leaves the shapes as the base made
        // them until then.
        mBeamShapeFirst = -1;
    }

    // _drawSegment indexes the profile from 0 to 5, so any other size must not get through. The
    // fade timer keeps the beam visible after mActive has gone false.
    if ((mActive || mFadeTimer > 0.0f) && !mRayPoints.empty() && mBeamProfile.size() == 6) {
        batch->flush();
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        // Written as i + 1 < size so that nothing wraps below zero; a path of n points has n - 1
        // segments, and a single point draws none.
        for (size_t i = 0; i + 1 < mRayPoints.size(); ++i) {
            _drawSegment(batch, i);
        }
        batch->flush();
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    }

    InteractiveObject::draw(batch, layer, debug, lineWidth);

    if (mGlowTexture.get() != nullptr && mActive) {
        // The sine is mapped to 0..1 and then to 0.4..1.0, so the glow pulses but never goes dark.
        // At phase 0, c is 0.7 and the channel is 178. Alpha takes the same value as the colours.
        float const c = 0.4f + 0.6f * (0.5f + 0.5f * std::sin(4.0f * mGlowPhase));
        uint8_t const channel = uint8_t(std::max(0.0f, std::min(1.0f, c)) * 255.0f);
        batch->drawQuad(mGlowTexture, transformPoint(mGlowPosition), 0.0f, mGlowSize * getWorldScale(),
                        Ostra::Color(channel, channel, channel, channel), Ostra::VCBM_MODULATE);
    }

    if (mImpactSprites[0] != nullptr && mActive && !mRayPoints.empty()) {
        size_t const count = mRayPoints.size();
        // A direction needs two points. With just one, the sprite is drawn at the place and angle
        // it already had.
        if (count >= 2) {
            Vector2 const d = mRayPoints[count - 1] - mRayPoints[count - 2];
            mImpactSprites[0]->setLocalAngle(std::atan2(d.Y, d.X));
            mImpactSprites[0]->setLocalPosition(mRayPoints[count - 1]);
        }
        mImpactSprites[0]->draw(batch);
        // The inner points are the bounces. One sprite serves them all, moved and drawn again for
        // each.
        for (size_t k = 1; k + 1 < count && mImpactSprites[1] != nullptr; ++k) {
            Vector2 const a = unitOrSelf(mRayPoints[k - 1] - mRayPoints[k]);
            Vector2 const b = unitOrSelf(mRayPoints[k + 1] - mRayPoints[k]);
            // The sum of the two unit vectors points along the bisector, into the bend. With a =
            // (-1,0) and b = (0,1), m is (-1,1), and the sprite moves half a ray radius times
            // (1,-1), towards the outside of the corner. On a nearly straight path m shrinks to
            // nothing and so does the shift.
            Vector2 const m = a + b;
            mImpactSprites[1]->setLocalAngle(std::atan2(m.Y, m.X));
            mImpactSprites[1]->setLocalPosition(mRayPoints[k] - m * (mRayRadius / 2.0f));
            mImpactSprites[1]->draw(batch);
        }
    }
}

// Builds one segment as a strip of six cross-sections, each with a vertex on either side of the
// centre line. In a profile pair, the first number places the section along the beam and the
// second sets its half width, both as multiples of w.
void TemperatureRay::_drawSegment(Ostra::SpriteBatch* batch, size_t segment)
{
    Vector2 const p0 = mRayPoints[segment];
    Vector2 const p1 = mRayPoints[segment + 1];
    Vector2 u = p1 - p0;
    float const length = u.normalise();
    Vector2 const n(-u.Y, u.X);

    // After firing the beam swells to twice its width, then shrinks to nothing.
    float w = mRayRadius;
    // g runs from 0 to 1 as the timer runs down. Both formulas give 2w at g = 0.5, so the width
    // does not jump where they meet; at g = 0.75 it is about 1.41w and at g = 1 it is practically
    // zero.
    if (mFadeTimer > 0.0f) {
        float g = mFadeDuration > 0.0f ? (mFadeDuration - mFadeTimer) / mFadeDuration : 0.0f;
        g = g > 0.0f ? std::min(g, 1.0f) : 0.0f;
        float const s = std::sin(kPi * g);
        w = g <= 0.5f ? w + w * s : 2.0f * w * s;
    }
    // Widens the matter beam across its direction only. The collision polygon gets the same f * w.
    float const f = mTemperatureType == TT_MATTER ? 1.5f : 1.0f;
    float const sign = mBeamFlipped ? -1.0f : 1.0f;
    // Flipping mirrors U about 0.5: where the plain beam has U = -0.75, the flipped one has 1 +
    // 0.75 = 1.75.
    float const base = mBeamFlipped ? 1.0f : 0.0f;
    // A texture length of zero gives every section the same U instead of dividing by zero.
    float const textureScale = mBeamTextureLength != 0.0f ? mCellSize.X / mBeamTextureLength : 0.0f;

    for (size_t j = 0; j < 6; ++j) {
        float const a = mBeamProfile[j].first;
        float const b = mBeamProfile[j].second;
        // The first three sections are measured from the start and the last three from the end, so
        // the end caps keep their size and the middle takes up the length. With w = 2 and length
        // 10, a = -0.5 gives -1 at the start and a = 0.5 gives 11 at the end.
        float const along = j < 3 ? w * a : length + w * a;
        Vector2 const c = p0 + u * along;
        mBeamVerts[2 * j] = c + n * (f * w * b);
        mBeamVerts[2 * j + 1] = c - n * (f * w * b);
        float const texU = base + sign * (mBeamTextureOffset.X - along * textureScale);
        mBeamUVs[2 * j] = Vector2(texU, sign * mBeamTextureOffset.Y);
        mBeamUVs[2 * j + 1] = Vector2(texU, sign * mBeamTextureOffset.Y + 1.0f);
    }

    // A straight beam that is only fading out gets no polygon. A reflected one still does, with
    // the fading width.
    if (mTemperatureType == TT_MATTER && (mActive || mReflected)) {
        _buildMatterSegmentShape(segment, p0, p1, u, f * w);
    }
    // Without a beam texture there is nothing to draw the strip with.
    if (mBeamTexture.get() != nullptr) {
        batch->drawVerts(mBeamTexture, 12, true, mBeamVerts, mBeamUVs, mBeamColors, Ostra::VCBM_MODULATE);
    }
}

// Makes the collision polygon of one segment from a rectangle: corners at a bounce are moved to
// the mitre, and the last segment is also notched where it crosses an earlier one.
void TemperatureRay::_buildMatterSegmentShape(size_t segment, Vector2 const& p0, Vector2 const& p1, Vector2 const& u,
                                              float halfWidth)
{
    size_t const count = mRayPoints.size();
    bool const first = segment == 0;
    bool const last = segment + 2 == count;
    mMatterShapePoints.clear();

    // Straight beams reach a little past both ends; at bounces the far ends
    // of the first and last segments do, and the joints are mitred below.
    Vector2 q0 = p0;
    Vector2 q1 = p1;
    // On a reflected path this is false only for a last segment that is not also the first. Middle
    // segments are extended at both ends, and the mitre then replaces those corners.
    if (!mReflected || first || !last) {
        q0 = p0 - u * 7.0f;
    }
    if (!mReflected || last || !first) {
        q1 = p1 + u * 1.1f;
    }
    Vector2 const n(-u.Y, u.X);
    Vector2 backLeft = q0 + n * halfWidth;
    Vector2 backRight = q0 - n * halfWidth;
    Vector2 frontRight = q1 - n * halfWidth;
    Vector2 frontLeft = q1 + n * halfWidth;

    Vector2 slots[4];
    bool crossed = false;
    if (mReflected && count > 2) {
        float const i = float(segment);
        // The two numbers passed are the path points of the neighbouring segment. If no mitre is
        // found, the corners keep their square position.
        if (first) {
            matterRayShapePt(backLeft, backRight, frontLeft, frontRight, 1.0f, 2.0f, halfWidth, frontLeft, frontRight);
        } else if (!last) {
            matterRayShapePt(backLeft, backRight, frontLeft, frontRight, i - 1.0f, i, halfWidth, backLeft, backRight);
            // The back corners moved by the call above still lie on the same edge lines, so this
            // call finds the front crossings unaffected.
            matterRayShapePt(backLeft, backRight, frontLeft, frontRight, i + 1.0f, i + 2.0f, halfWidth, frontLeft,
                             frontRight);
        } else {
            matterRayShapePt(backLeft, backRight, frontLeft, frontRight, i - 1.0f, i, halfWidth, backLeft, backRight);
            // Tries the earlier segments except the direct neighbour, which the mitre has dealt
            // with. With five points the last segment is 3, and segments 0 and 1 are tried. count
            // is above 2 here, so count - 3 cannot wrap.
            for (size_t k = 1; k - 1 < count - 3 && !crossed; ++k) {
                Vector2 left;
                Vector2 right;
                crossed = matterRayShapePt(backLeft, backRight, frontLeft, frontRight, float(k - 1), float(k),
                                           halfWidth, left, right, slots[0], slots[1], slots[2], slots[3]);
            }
        }
    }

    mMatterShapePoints.push_back(backLeft);
    mMatterShapePoints.push_back(backRight);
    // The four extra points go round the crossing, near side first. For a beam from x = 0 to 10
    // with half width 1, crossed by a vertical one at x = 5, the outline runs (0,1), (0,-1),
    // (4,-1), (4,1), (6,1), (6,-1), (10,-1), (10,1), leaving out the square where both overlap.
    if (crossed && !isZero(slots[0]) && !isZero(slots[1]) && !isZero(slots[2]) && !isZero(slots[3])) {
        mMatterShapePoints.push_back(slots[1]);
        mMatterShapePoints.push_back(slots[0]);
        mMatterShapePoints.push_back(slots[2]);
        mMatterShapePoints.push_back(slots[3]);
    }
    mMatterShapePoints.push_back(frontRight);
    mMatterShapePoints.push_back(frontLeft);

    if (mBeamShapeFirst < 0) {
        mBeamShapeFirst = int(mLocalShapes.size());
    }
    addShape(mMatterShapePoints);
    mMatterShapeIndex = int(mLocalShapes.size()) - 1;
    _updateMatterRayGlobalShape(true);
    mMatterShapeActive = true;
}

bool TemperatureRay::matterRayShapePt(Vector2& backLeft, Vector2& backRight, Vector2& frontLeft, Vector2& frontRight,
                                      float pointA, float pointB, float halfWidth, Vector2& outLeft,
                                      Vector2& outRight)
{
    // The indices arrive as floats. Converting a negative float to size_t is undefined, so it is
    // raised to 0 first and the original value is rejected below.
    size_t const a = size_t(std::max(0.0f, pointA));
    size_t const b = size_t(std::max(0.0f, pointB));
    if (pointA < 0.0f || pointB < 0.0f || a >= mRayPoints.size() || b >= mRayPoints.size()) {
        return false;
    }
    Vector2 const p = mRayPoints[a];
    Vector2 const q = mRayPoints[b];
    Vector2 const dir = unitOrSelf(q - p);
    Vector2 const o = Vector2(-dir.Y, dir.X) * halfWidth;
    Vector2 x1;
    Vector2 x2;
    // Right edge is crossed with right edge and left with left. For a beam along +X that turns up
    // at (10,0), with half width 1, the corners are (11,-1) and (9,1), both about 1.41 from the
    // joint.
    if (!crossLines(backRight, frontRight, p - o, q - o, x1) || !crossLines(backLeft, frontLeft, p + o, q + o, x2)) {
        return false;
    }
    // The joint is p when the neighbour follows and q when it comes before, so either will do.
    if (!symmetricAbout(x1, x2, p) && !symmetricAbout(x1, x2, q)) {
        return false;
    }
    // Callers pass the same corners as input and output, so these are written only after all the
    // crossings are known.
    outLeft = x2;
    outRight = x1;
    return true;
}

bool TemperatureRay::matterRayShapePt(Vector2& backLeft, Vector2& backRight, Vector2& frontLeft, Vector2& frontRight,
                                      float pointA, float pointB, float halfWidth, Vector2& outLeft,
                                      Vector2& outRight, Vector2& slot1, Vector2& slot2, Vector2& slot3,
                                      Vector2& slot4)
{
    size_t const a = size_t(std::max(0.0f, pointA));
    size_t const b = size_t(std::max(0.0f, pointB));
    if (pointA < 0.0f || pointB < 0.0f || a >= mRayPoints.size() || b >= mRayPoints.size()) {
        return false;
    }
    Vector2 const p = mRayPoints[a];
    Vector2 const q = mRayPoints[b];
    Vector2 const dir = unitOrSelf(q - p);
    Vector2 const o = Vector2(-dir.Y, dir.X) * halfWidth;
    Vector2 x1;
    Vector2 x2;
    Vector2 x3;
    Vector2 x4;
    if (!crossLines(backRight, frontRight, p - o, q - o, x1) || !crossLines(backLeft, frontLeft, p + o, q + o, x2) ||
        !crossLines(backLeft, frontLeft, p - o, q - o, x3) || !crossLines(backRight, frontRight, p + o, q + o, x4)) {
        return false;
    }
    // Written before backLeft is read below, so the outputs must not be the beam's own corners
    // here.
    outLeft = x2;
    outRight = x1;
    // The reverse of the mitre test: equal distances mean the two segments meet at a joint, and a
    // joint needs no notch.
    if (symmetricAbout(x1, x2, p) || symmetricAbout(x1, x2, q)) {
        return false;
    }
    float const span = (q - p).length();
    // x2 lies on the line through p + o and q + o, so it is between them exactly when neither
    // distance exceeds the span.
    if ((x2 - (p + o)).length() > span || (x2 - (q + o)).length() > span) {
        return false;
    }
    // Sorts the crossings by distance from the back, so that slots 1 and 2 are the near side and
    // slots 3 and 4 the far side, whichever way the other segment runs.
    if ((x2 - backLeft).length() > (x3 - backLeft).length()) {
        slot1 = x3;
        slot2 = x1;
        slot3 = x2;
        slot4 = x4;
    } else {
        slot1 = x2;
        slot2 = x4;
        slot3 = x3;
        slot4 = x1;
    }
    return true;
}

void TemperatureRay::_updateGlobalShape(bool force)
{
    InteractiveObject::_updateGlobalShape(force);
    if (mBeamShapeFirst < 0) {
        return;
    }
    // Beam polygons are made in world space; the base would move them with the emitter.
    for (size_t s = size_t(mBeamShapeFirst); s < mLocalShapes.size() && s < mWorldShapes.size(); ++s) {
        mWorldShapes[s] = mLocalShapes[s];
    }
    // The copies above changed the points, so the bounds have to be gathered again.
    _updateMatterRayGlobalShape(true);
}

void TemperatureRay::_updateMatterRayGlobalShape(bool force)
{
    if (!force && !isWorldPosDirty() && !isWorldAngleDirty() && !isWorldScaleDirty()) {
        return;
    }
    // The bounds cover every world polygon, including a touch ray's button, not just the beam.
    mBounds.clear();
    for (std::vector<Vector2> const& polygon : mWorldShapes) {
        for (Vector2 const& p : polygon) {
            mBounds.expandToInclude(p);
        }
    }
}

void TemperatureRay::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape,
                                         bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void TemperatureRay::_handleCollision(Fluids* fluids, ParticleDescription const& particle, int shape)
{
    if (fluids == nullptr) {
        return;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(particle.fluid);
    // The particle may have died or its index may no longer fit the set, so both are checked
    // before it is touched.
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive) {
        return;
    }
    Ostra::FluidParticle& p = set->mParticles[size_t(particle.index)];
    bool const hasVacuum = _hasVacuumShape();
    if (hasVacuum && shape == mVacuumShape) {
        if (mVacuumOn) {
            applyVacuumForce(&p);
        }
        // The vacuum area only pulls; it never pushes a particle onto its outline.
        return;
    }
    if (hasVacuum && shapeContains(p.mPosition, mVacuumShape)) {
        applyVacuumForce(&p);
    }
    if (shape < 0 || size_t(shape) >= mWorldShapes.size() || mWorldShapes[size_t(shape)].empty()) {
        return;
    }

    Vector2 c;
    Vector2 n;
    float const penetration = getClosestPointOnShape(p.mPosition, shape, c, n);
    Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_DEBUG, "penetration: %f\n", penetration);

    // Motion is held as the difference between the two positions, so it must be read before the
    // position moves to the outline.
    Vector2 v = p.mPosition - p.mOldPosition;
    p.mPosition = c;
    float const vn = v.dot(n);
    if (vn < 0.0f) {
        Vector2 const r = v - n * (2.0f * vn);
        Vector2 const t(-n.Y, n.X);
        // Sliding along the surface is kept in full, while the bounce keeps 5 %. With n = (0,1), a
        // motion of (0.01, -0.02) becomes (0.01, 0.001).
        v = t * r.dot(t) + n * (0.05f * r.dot(n));
    }
    // A non-finite motion cannot be halved down to rest; such a particle stops.
    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
        v = Vector2(0.0f, 0.0f);
    }
    // Limits the motion to 0.015 units by halving: 0.1 goes to 0.05, 0.025 and then 0.0125.
    while (v.length() > 0.015f) {
        v *= 0.5f;
    }
    // The old position is rebuilt from the new one; otherwise the jump to the outline would count
    // as speed in the next step.
    p.mOldPosition = c - v;
    Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_DEBUG, "===========velocity:%f\n", v.length());
}

}  // namespace Tarrow
