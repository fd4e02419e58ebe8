/*
 * Builds a pipe from a list of local path points and keeps three things derived from it: segment
 * lengths, a collision outline and the visuals. A segmented pipe shows one sprite per straight
 * piece plus corner sprites; a smooth one reads the points as chained Bezier curves and draws a
 * textured strip made from its own outline, so the outline has to be rebuilt before the visuals.
 * An explosion lays out blast points along the path; update then sets them off one at a time,
 * trimming outline and visuals after each, and marks the pipe dead once none remain.
 */
#include "game/objects/Pipe.h"

#include "game/objects/ApproxMath.h"
#include "game/world/Fluids.h"
#include "game/world/World.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::SpriteBatch;
using Ostra::Vector2;
using Ostra::VectorTools;

namespace Tarrow {

namespace {

float const kPi = 3.14159265f;
float const kTwoPi = 6.2831853f;
float const kDegreesToRadians = 0.017453292f;
float const kRadiansToDegrees = 57.29578f;

// A quarter turn from +X towards +Y: (1, 0) gives (0, 1). The length is kept, so a unit vector
// stays one.
Vector2 normalOf(Vector2 const& v) { return Vector2(-v.Y, v.X); }

// Unit vector when the length allows one; a near-zero sum keeps its length.
Vector2 unitOrSelf(Vector2 const& v)
{
    float const length = v.length();
    return length < 1e-8f ? v : v / length;
}

// Leaves `out` untouched when the key is missing or its value is not finite, so the member passed
// in keeps its default.
bool readFloat(PropertyList const& list, char const* key, float& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr || !std::isfinite(value->asFloat())) {
        return false;
    }
    out = value->asFloat();
    return true;
}

// Only the value 1 counts as true; any other present value sets false, and a missing key leaves
// `out` as it was.
bool readFlag(PropertyList const& list, char const* key, bool& out)
{
    Property const* value = list.getValueForKey(key);
    if (value == nullptr) {
        return false;
    }
    out = value->asInt() == 1;
    return true;
}

// Expects "x y" pairs parted by commas. An item without two finite numbers is dropped and the rest
// close up, so "0 0,bad,4 0" gives a path of two points.
std::vector<Vector2> parsePoints(std::string const& text)
{
    std::vector<Vector2> points;
    for (std::string const& item : Ostra::StringHelper::split(text, ',')) {
        float x = 0.0f;
        float y = 0.0f;
        if (std::sscanf(item.c_str(), "%f %f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y)) {
            points.push_back(Vector2(x, y));
        }
    }
    return points;
}

// Curves advance three points at a time, so the last point of one is the first of the next: curve
// 0 uses points 0 to 3, curve 1 points 3 to 6. The caller must keep `curve` below curveCount. Note
// that point i + 3 is passed ahead of i + 2.
Vector2 curvePoint(std::vector<Vector2> const& path, size_t curve, float t)
{
    size_t const i = curve * 3;
    return VectorTools::bezierInterp(path[i], path[i + 1], path[i + 3], path[i + 2], t);
}

// Seven points make two curves. Five or six make one, with the leftover points ignored, and fewer
// than four make none.
size_t curveCount(std::vector<Vector2> const& path) { return path.size() >= 4 ? (path.size() - 1) / 3 : 0; }

// A sprite showing one whole texture, one unit square before its scale.
Sprite* makeTextureSprite(std::string const& name, std::string const& texturePath)
{
    Ostra::SharedPtr<Ostra::Texture> texture = Ostra::TextureManager::getManager()->getTexture(
        texturePath, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    return new Sprite(name, texture, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 0.0f, "IDLE", 0);
}

}  // namespace

// These defaults stand for every key the level leaves out. The bevel angle, the upright range and
// the texture repeat length have no key in setProperties and keep the values given here.
Pipe::Pipe(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false)
    , mTotalLength(0.0f)
    , mPipeType(PIPE_SEGMENTED)
    , mGenerateCollision(true)
    , mPipeWidth(1.8f)
    , mBevelAngle(45.0f)
    , mUprightMin(kPi / 4.0f)
    , mUprightMax(5.0f * kPi / 4.0f)
    , mStraightSpriteName("/Tarrow/Textures/pipes_texture.png")
    , mStraightRepeatStep(0.0f)
    , mAngleOffset(0.0f)
    , mSpritesAreForeground(true)
    , mAddEndcaps(false)
    , mCornerScaleFactor(3.5f)
    , mEndSegmentMin(0.0f)
    , mCurveSamples(10)
    , mStripCount(0)
    , mTextureRepeatLength(6.0f)
    , mBursting(false)
    , mBurstPointCount(0)
    , mBurstDirection(0)
    , mBurstTimer(0.0f)
{
    mType = KIND_PIPE;
}

// ---- Properties ---------------------------------------------------------------------------

void Pipe::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    // Case does not matter, and an unknown word leaves the type unchanged. The type is read ahead
    // of the path because it decides how the points are interpreted.
    if (Property const* type = list.getValueForKey("PipeType")) {
        std::string const text = Ostra::StringHelper::toLower(type->asString());
        if (text == "smooth") {
            mPipeType = PIPE_SMOOTH;
        } else if (text == "segmented") {
            mPipeType = PIPE_SEGMENTED;
        }
    }
    readFloat(list, "PipeWidth", mPipeWidth);
    if (Property const* name = list.getValueForKey("SegmentedSprite_StraightName")) {
        mStraightSpriteName = name->asString();
    }
    float degrees = 0.0f;
    if (readFloat(list, "SegmentedSprite_AngleOffset", degrees)) {
        mAngleOffset = degrees * kDegreesToRadians;
    }
    if (Property const* samples = list.getValueForKey("Smooth_SegmentsPerCurve")) {
        mCurveSamples = samples->asInt();
    }
    if (Property const* texture = list.getValueForKey("Smooth_Texture")) {
        mSmoothTexture = Ostra::TextureManager::getManager()->getTexture(
            texture->asString(), Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    }
    // Outline and visuals are built on the spot, from the type, width, sprite name, sample count
    // and texture read above, so those keys must stay ahead of this one. Collision goes first
    // because the smooth visuals are cut from the outline it stores.
    if (Property const* path = list.getValueForKey("PathPoints")) {
        mPathPoints = parsePoints(path->asString());
        updateCollisionByPath(mPathPoints);
        updateVisualsByPath(mPathPoints);
        _recalcLength();
    }
    // The outline may already have been built by now; _initFinished removes it if this turns the
    // flag off.
    if (Property const* collision = list.getValueForKey("GenerateCollision")) {
        mGenerateCollision = collision->asInt() == 1;
    }
    // Entries look like "90:name", the angle in degrees between the two pipe arms. An entry
    // without exactly one colon or without a finite angle is skipped, and a repeated angle
    // replaces the earlier name.
    if (Property const* corners = list.getValueForKey("SegmentedCorners")) {
        for (std::string const& entry : Ostra::StringHelper::split(corners->asString(), ',')) {
            if (std::count(entry.begin(), entry.end(), ':') != 1) {
                continue;
            }
            size_t const colon = entry.find(':');
            float angle = 0.0f;
            if (std::sscanf(entry.substr(0, colon).c_str(), "%f", &angle) != 1 || !std::isfinite(angle)) {
                continue;
            }
            mCornerSprites[angle] = entry.substr(colon + 1);
        }
    }
    readFlag(list, "SegmentedSpritesAreForeground", mSpritesAreForeground);
    readFlag(list, "SegmentedSpritesAddEndcaps", mAddEndcaps);
    readFloat(list, "SegmentedSprite_StraightRepeatStep", mStraightRepeatStep);
    readFloat(list, "SegmentedSprite_CornerScaleFactor", mCornerScaleFactor);
    readFloat(list, "SegmentedSprite_EndSegmentMinDistance", mEndSegmentMin);
}

void Pipe::_initFinished()
{
    // Dropping the shapes here does not blank a smooth pipe, since its strip vertices were copied
    // out of the outline when the visuals were built.
    if (!mGenerateCollision) {
        _removeAllShapes();
    }
    // Measured again from the final type and points, which covers a type that arrived in a list
    // without PathPoints.
    _recalcLength();
}

// ---- Lengths and positions ----------------------------------------------------------------

void Pipe::_recalcLength()
{
    mSegmentLengths.clear();
    mTotalLength = 0.0f;
    // Keeps one length per curve or straight segment, in path order, which is how _interpPosition
    // finds its way back to the points. A curve is measured as a run of short chords, so its
    // length comes out slightly under the true one.
    if (mPipeType == PIPE_SMOOTH) {
        for (size_t k = 0; k < curveCount(mPathPoints); ++k) {
            float length = 0.0f;
            Vector2 previous = curvePoint(mPathPoints, k, 0.0f);
            for (int j = 1; j <= kCurveLengthChords; ++j) {
                Vector2 const next = curvePoint(mPathPoints, k, float(j) / float(kCurveLengthChords));
                length += (next - previous).length();
                previous = next;
            }
            mSegmentLengths.push_back(length);
        }
    } else {
        for (size_t i = 0; i + 1 < mPathPoints.size(); ++i) {
            mSegmentLengths.push_back((mPathPoints[i + 1] - mPathPoints[i]).length());
        }
    }
    for (float length : mSegmentLengths) {
        mTotalLength += length;
    }
}

// Walks the segment lengths to the one holding distance f x total and interpolates inside it. With
// lengths 3 and 1, f = 0.5 asks for distance 2 and lands two thirds along the first segment. The
// result is in local space; callers transform it themselves.
Vector2 Pipe::_interpPosition(float f) const
{
    if (mPathPoints.empty()) {
        return Vector2(0.0f, 0.0f);
    }
    // Written so that a NaN fails the comparison and counts as 0.
    float const fraction = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
    float const d = mTotalLength * fraction;
    float start = 0.0f;
    for (size_t i = 0; i < mSegmentLengths.size(); ++i) {
        float const length = mSegmentLengths[i];
        if (start + length >= d) {
            // A segment of no length is reached at its start.
            float const t = length > 0.0f ? (d - start) / length : 0.0f;
            // Inside a curve, t is the curve's parameter and not a true distance, so evenly spaced
            // fractions are only roughly evenly spaced there. The index check guards against
            // lengths that no longer match the points.
            if (mPipeType == PIPE_SMOOTH) {
                if (i * 3 + 3 >= mPathPoints.size()) {
                    break;
                }
                return curvePoint(mPathPoints, i, t);
            }
            if (i + 1 >= mPathPoints.size()) {
                break;
            }
            return mPathPoints[i] + (mPathPoints[i + 1] - mPathPoints[i]) * t;
        }
        start += length;
    }
    // A path of a single point has no segments and is answered here.
    return mPathPoints.back();
}

// ---- Outline ------------------------------------------------------------------------------

void Pipe::updateCollisionByPath(std::vector<Vector2> const& path)
{
    // A smooth pipe gets its outline even with collision off, because _smoothVisuals reads it from
    // the first local shape.
    if (mPipeType == PIPE_SMOOTH) {
        _setFirstShape(_smoothOutline(path));
    } else if (mGenerateCollision) {
        _setFirstShape(_segmentedOutline(path));
    } else {
        _removeAllShapes();
    }
}

// Makes a closed polygon around the path: one side is collected front to back, the other is pushed
// to the front so that it runs back to front, and joining them walks once around the pipe. Fewer
// than two points give an empty outline.
std::vector<Vector2> Pipe::_segmentedOutline(std::vector<Vector2> const& path) const
{
    std::vector<Vector2> first;
    std::deque<Vector2> second;
    size_t const count = path.size();
    if (count < 2) {
        return first;
    }
    float const halfWidth = mPipeWidth * 0.5f;
    float const bevelRadians = mBevelAngle * kDegreesToRadians;
    for (size_t i = 0; i < count; ++i) {
        Vector2 const& p = path[i];
        Vector2 b;
        Vector2 f;
        bool const end = i == 0 || i + 1 == count;
        // Both b and f point backwards along the path, b for the segment arriving at p and f for
        // the one leaving it. An end point has one segment only, so its normal is square to that
        // segment.
        if (i == 0) {
            b = approxUnit(p - path[1]);
            f = b;
        } else if (i + 1 == count) {
            f = approxUnit(path[i - 1] - p);
        } else {
            b = approxUnit(path[i - 1] - p);
            f = approxUnit(p - path[i + 1]);
        }
        Vector2 const n = normalOf(approxUnit((b + f) / 2.0f));

        float d = halfWidth;
        bool bevel = false;
        if (!end) {
            Vector2 const u = approxUnit(b + f);
            // The unit vectors are estimates, so their lengths are divided out as well. When they
            // come to zero, as for a path doubling straight back, the cosine is taken as 0, a half
            // turn of 90 degrees.
            float const lengths = Fluids::fastDistance(u.lengthSquared()) * Fluids::fastDistance(f.lengthSquared());
            // The estimates can push the cosine a hair past 1; acos would give NaN.
            float const cosine = lengths > 0.0f ? std::max(-1.0f, std::min(1.0f, f.dot(u) / lengths)) : 0.0f;
            float const a = std::acos(cosine);
            // `a` is half the turn, so a right-angle bend has a = 45 degrees, and a width of 1.8
            // gives 0.9 / cos 45 = 1.27: the point where the offset edges of both segments meet.
            d = halfWidth / std::cos(a);
            // The limit is compared with half the turn, so 45 degrees bevels bends sharper than a
            // right angle. Without it the corner would shoot outwards as cos(a) nears 0. A 120
            // degree turn has a = 60 and gets 0.9 / cos 30 = 1.04.
            if (a > bevelRadians) {
                bevel = true;
                d = halfWidth / std::cos(a / 2.0f);
            }
        }

        if (!bevel) {
            first.push_back(p + n * d);
            second.push_front(p - n * d);
            continue;
        }
        Vector2 const nb = normalOf(b);
        Vector2 const nf = normalOf(f);
        // The sign tells which side is the outside of the bend. That side gets two points, cutting
        // the corner flat, and the inside gets one. Each outer point lies halfway between the
        // joint's normal and a segment's normal, which at distance d puts it on that segment's own
        // edge.
        float const cross = f.X * b.Y - f.Y * b.X;
        if (cross <= 0.0f) {
            first.push_back(p + unitOrSelf(n + nb) * d);
            first.push_back(p + unitOrSelf(n + nf) * d);
            second.push_front(p - n * d);
        } else {
            first.push_back(p + n * d);
            // This side is filled from the front, so pushing the arriving segment's point first
            // still leaves the finished outline in walking order.
            second.push_front(p - unitOrSelf(n + nb) * d);
            second.push_front(p - unitOrSelf(n + nf) * d);
        }
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Every sample adds one point to each side, so point i always lies across the pipe from point n -
// 1 - i. _smoothVisuals depends on that pairing.
std::vector<Vector2> Pipe::_smoothOutline(std::vector<Vector2> const& path) const
{
    std::vector<Vector2> first;
    std::deque<Vector2> second;
    // One sample would divide by zero below; two is the fewest that span a
    // curve. None (or fewer) gives an empty outline.
    int const samples = mCurveSamples == 1 ? 2 : mCurveSamples;
    float const halfWidth = mPipeWidth * 0.5f;
    // Ten samples give steps of 1/9, so the first sits at t = 0 and the last at t = 1. The
    // neighbours used for the direction reach one step beyond either end of the curve.
    float const step = 1.0f / float(samples - 1);
    for (size_t k = 0; k < curveCount(path); ++k) {
        for (int i = 0; i < samples; ++i) {
            Vector2 const previous = curvePoint(path, k, float(i - 1) * step);
            Vector2 const c = curvePoint(path, k, float(i) * step);
            Vector2 const next = curvePoint(path, k, float(i + 1) * step);
            Vector2 const b = approxUnit(previous - c);
            Vector2 const f = approxUnit(c - next);
            Vector2 const n = normalOf(approxUnit((b + f) / 2.0f));
            first.push_back(c + n * halfWidth);
            second.push_front(c - n * halfWidth);
        }
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Replaces shape 0 only and leaves other shapes alone. An empty outline is stored too, so a path
// trimmed to nothing loses its old shape.
void Pipe::_setFirstShape(std::vector<Vector2> const& outline)
{
    if (mLocalShapes.empty()) {
        mLocalShapes.push_back(outline);
    } else {
        mLocalShapes[0] = outline;
    }
    updateShapes();
}

void Pipe::_removeAllShapes()
{
    mLocalShapes.clear();
    updateShapes();
}

// ---- Visuals ------------------------------------------------------------------------------

void Pipe::updateVisualsByPath(std::vector<Vector2> const& path)
{
    if (mPipeType == PIPE_SMOOTH) {
        _smoothVisuals();
    } else {
        _segmentedVisuals(path);
    }
}

void Pipe::_segmentedVisuals(std::vector<Vector2> const& path)
{
    removeAllSprites();
    size_t const count = path.size();
    if (count < 2) {
        return;
    }

    // Short end segments are stretched outward so their sprites are not lost.
    std::vector<Vector2> points = path;
    // Only this copy is stretched; the path and the collision outline keep their real ends. With a
    // minimum of 2, a first segment from (0, 0) to (0.5, 0) is drawn from (-1.5, 0). A segment of
    // no length has no direction to stretch in and stays.
    size_t const last = count - 1;
    Vector2 const firstSegment = points[1] - points[0];
    if (firstSegment.length() < mEndSegmentMin && firstSegment.lengthSquared() > 0.0f) {
        points[0] = points[1] - unitOrSelf(firstSegment) * mEndSegmentMin;
    }
    // A path of one segment has already been stretched at its first point, so its other end is
    // left alone.
    if (last >= 2) {
        Vector2 const lastSegment = points[last] - points[last - 1];
        if (lastSegment.length() < mEndSegmentMin && lastSegment.lengthSquared() > 0.0f) {
            points[last] = points[last - 1] + unitOrSelf(lastSegment) * mEndSegmentMin;
        }
    }

    float const worldAngle = getWorldAngle();
    DrawLayer const backLayer = DRAW_LAYER_BACK;
    for (size_t i = 0; i + 1 < count; ++i) {
        Vector2 const v = points[i + 1] - points[i];
        float angle = std::atan2(v.Y, v.X);
        // Keeps the texture the same way up whichever way the path was laid. In an unrotated pipe,
        // a piece at 0 degrees gives -90, wrapped to 270, which is above 225, so it is turned to
        // 180; a piece at 180 gives 90 and stays. Both end up alike.
        float upright = std::fmod(angle + worldAngle - kPi / 2.0f, kTwoPi);
        if (upright < 0.0f) {
            upright += kTwoPi;
        }
        if (upright < mUprightMin || upright > mUprightMax) {
            angle += kPi;
        }
        // The "PipeSprite" part of the name is how _drawRepeatingSegments tells straight pieces
        // from elbows, so the two have to change together.
        Sprite* sprite = makeTextureSprite("PipeSprite" + Ostra::StringHelper::intToStr(int(i) + 1),
                                           mStraightSpriteName);
        // With a repeat step set the sprite is hidden and only supplies place, size and texture to
        // _drawRepeatingSprite.
        sprite->visible = mStraightRepeatStep == 0.0f;
        addSprite(sprite, (points[i] + points[i + 1]) * 0.5f, angle, Vector2(v.length(), mPipeWidth),
                  mSpritesAreForeground, backLayer);
    }

    for (size_t i = 1; i < last; ++i) {
        Vector2 const p = unitOrSelf(points[i] - points[i - 1]);
        Vector2 const q = unitOrSelf(points[i + 1] - points[i]);
        _addElbow(int(i), points[i], p, q);
    }
    if (mAddEndcaps) {
        // An end piece continues its own segment: no turn.
        Vector2 const head = unitOrSelf(points[1] - points[0]);
        Vector2 const tail = unitOrSelf(points[last] - points[last - 1]);
        _addElbow(0, points[0], head, head);
        _addElbow(int(last), points[last], tail, tail);
    }
}

// p and q are the unit directions of travel into and out of the point. The angle between them is
// the turn, and sprites are listed by the angle left between the arms: a right-angle turn looks
// for 90, a straight run for 180. The nearest listed angle wins, however far off it is.
void Pipe::_addElbow(int index, Vector2 const& point, Vector2 const& p, Vector2 const& q)
{
    if (mCornerSprites.empty()) {
        return;
    }
    float corner = std::fabs(std::acos(std::max(-1.0f, std::min(1.0f, p.dot(q)))) * kRadiansToDegrees);
    while (corner > 180.0f) {
        corner -= 180.0f;
    }
    float const wanted = 180.0f - corner;
    std::string const* name = nullptr;
    float best = 360.0f;
    for (auto const& entry : mCornerSprites) {
        float const distance = std::fabs(entry.first - wanted);
        if (distance < best) {
            best = distance;
            name = &entry.second;
        }
    }
    // A name shorter than two characters draws nothing, so an angle can be listed without an
    // elbow.
    if (name == nullptr || name->size() < 2) {
        return;
    }
    Sprite* sprite = makeTextureSprite("ElbowSprite" + Ostra::StringHelper::intToStr(index + 1), *name + ".png");
    float const size = mPipeWidth * mCornerScaleFactor;
    Vector2 scale(size, size);
    // Mirrors the sprite for turns to one side, so a single texture serves both. A straight joint,
    // such as an end cap, gives 0 and is not mirrored.
    if (p.Y * q.X - p.X * q.Y > 0.0f) {
        scale.X = -scale.X;
    }
    addSprite(sprite, point, std::atan2(q.Y, q.X) + mAngleOffset, scale, mSpritesAreForeground, DRAW_LAYER_MID);
}

// Takes opposite outline points as pairs, a from the front and b from the back, and interleaves
// them into a strip that zigzags across the pipe.
void Pipe::_smoothVisuals()
{
    std::vector<Vector2> const outline = mLocalShapes.empty() ? std::vector<Vector2>() : mLocalShapes[0];
    size_t const pairs = outline.size() / 2;
    mStripCount = int(pairs * 2);
    mStripLocal.resize(size_t(mStripCount));
    mStripUVs.resize(size_t(mStripCount));

    Vector2 minUV(0.0f, 0.0f);
    Vector2 maxUV(1.0f, 1.0f);
    if (mSmoothTexture.get() != nullptr) {
        minUV = mSmoothTexture->getMinUV();
        maxUV = mSmoothTexture->getMaxUV();
    }
    size_t const n = outline.size();
    float u = minUV.X;
    for (size_t i = 0; i < pairs; ++i) {
        Vector2 const& a = outline[i];
        Vector2 const& b = outline[n - 1 - i];
        if (i > 0) {
            // The two sides differ in length round a bend, so u advances by their mean. Steps of 2
            // and 4 average 3, which at a repeat length of 6 adds 0.5. Nothing caps u at maxUV.X;
            // it keeps growing along the pipe.
            float const stepA = (a - outline[i - 1]).length();
            float const stepB = (b - outline[n - i]).length();
            u += (stepA + stepB) * 0.5f / mTextureRepeatLength;
        }
        mStripLocal[2 * i] = a;
        mStripLocal[2 * i + 1] = b;
        mStripUVs[2 * i] = Vector2(u, minUV.Y);
        mStripUVs[2 * i + 1] = Vector2(u, maxUV.Y);
    }
    _transformStrip();
}

void Pipe::_transformStrip()
{
    _transformVertices(mStripLocal, getWorldPosition(), getWorldAngle(), getWorldScale(), mStripWorld);
}

// The strip is drawn from world-space vertices, so it must be transformed again here or it would
// stay behind when the pipe moves.
void Pipe::_updateGlobalShape(bool force)
{
    InteractiveObject::_updateGlobalShape(force);
    if (mPipeType == PIPE_SMOOTH) {
        _transformStrip();
    }
}

// ---- Drawing ------------------------------------------------------------------------------

void Pipe::drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    // This test and the one in draw differ only in the foreground flag, so the repeating pieces
    // are drawn by one of the two methods and not by both.
    if (layer == DRAW_LAYER_BACK && mStraightRepeatStep > 0.0f && !mSpritesAreForeground) {
        _drawRepeatingSegments(batch);
    }
    InteractiveObject::drawBackground(batch, layer, debug, lineWidth);
}

void Pipe::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    // The strip goes out before the base class draws, and the count check keeps empty vertex
    // arrays from being passed on.
    if (layer == DRAW_LAYER_MID && mPipeType == PIPE_SMOOTH) {
        if (mStripCount > 0 && mSmoothTexture.get() != nullptr) {
            batch->drawVerts(mSmoothTexture, unsigned(mStripCount), false, mStripWorld.data(), mStripUVs.data(),
                             nullptr, Ostra::VCBM_MODULATE);
        }
    } else if (layer == DRAW_LAYER_BACK && mStraightRepeatStep > 0.0f && mSpritesAreForeground) {
        _drawRepeatingSegments(batch);
    }
    InteractiveObject::draw(batch, layer, debug, lineWidth);
}

// Draws the pieces in a batch of their own. The restart at the end matters: the caller goes
// straight on to the base class drawing with the same batch.
void Pipe::_drawRepeatingSegments(SpriteBatch* batch)
{
    batch->flush();
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    // Both lists are searched because the foreground flag decided which of them the sprites were
    // added to.
    for (std::vector<SpriteInfo> const* list : {&mForegroundSprites, &mBackgroundSprites}) {
        for (SpriteInfo const& info : *list) {
            if (std::strstr(info.sprite->getName(), "PipeSprite") != nullptr) {
                _drawRepeatingSprite(batch, info.sprite);
            }
        }
    }
    batch->flush();
    batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
}

// The frame is projected at the identity placement just to obtain its uv rectangle; the quad
// itself uses the sprite's world placement. The repeat step must be above zero, which both callers
// up the chain check. A piece 12 long with a step of 3 has its u range multiplied by 4.
void Pipe::_drawRepeatingSprite(SpriteBatch* batch, Sprite* sprite)
{
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = sprite->getCurrentAnimation();
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return;
    }
    Vector2 position;
    float angle = 0.0f;
    Vector2 projectedSize;
    Ostra::Rect uv;
    animation->projectCurrentFrame(Vector2(0.0f, 0.0f), 0.0f, Vector2(1.0f, 1.0f), position, angle, projectedSize,
                                   uv, false);
    Ostra::SharedPtr<Ostra::Texture> texture = animation->getFrames()[0].texture;
    if (texture.get() == nullptr) {
        return;
    }
    Vector2 const size = sprite->getCurrentSize() * sprite->getWorldScale();
    // The frame's u range repeats once every step units along the piece.
    uv.size.X *= size.X / mStraightRepeatStep;
    batch->drawQuad(0, texture, sprite->getWorldPosition(), sprite->getWorldAngle(), size, uv, Ostra::Color::White,
                    Ostra::VCBM_MODULATE);
}

// ---- Bursting -----------------------------------------------------------------------------

void Pipe::explode(Vector2 const& worldPoint)
{
    // A second blast restarts the burst over the whole path from the end nearer it.
    if (mPathPoints.empty()) {
        return;
    }
    Vector2 const firstPoint = transformPoint(mPathPoints.front());
    Vector2 const lastPoint = transformPoint(mPathPoints.back());
    bool const fromFirst = (firstPoint - worldPoint).length() < (lastPoint - worldPoint).length();

    // Blasts are spaced about four pipe widths apart. At scale 1 and width 1.8 a piece is 7.2, so
    // a path of length 30 gives n = 4 and five points, both ends included.
    float const pieceLength = getWorldScale().X * mPipeWidth * 4.0f;
    float const pieces = pieceLength > 0.0f ? mTotalLength / pieceLength : 0.0f;
    // A degenerate width or scale would ask for countless pieces: burst it at once.
    int const n = std::isfinite(pieces) && pieces < 100000.0f ? int(pieces) : 0;

    mBurstPoints.clear();
    // A pipe shorter than one piece gets a single blast at its nearer end.
    if (n == 0) {
        mBurstPoints.push_back(fromFirst ? mPathPoints.front() : mPathPoints.back());
    } else {
        for (int i = 0; i <= n; ++i) {
            float const t = float(i) / float(n);
            // The points are stored far end first, since _burstNext takes them from the back; the
            // blasts therefore start at the nearer end and run away from it.
            mBurstPoints.push_back(_interpPosition(fromFirst ? 1.0f - t : t));
        }
    }
    mBurstPointCount = int(mBurstPoints.size());
    mBurstDirection = fromFirst ? 1 : -1;
    // The first blast waits a full interval as well.
    mBurstTimer = kBurstInterval;
    mBursting = true;
}

void Pipe::update(float dt)
{
    InteractiveObject::update(dt);
    if (!mBursting) {
        return;
    }
    // At most one blast per call: the timer restarts at the full interval, so a long frame delays
    // the burst and does not set off several at once.
    mBurstTimer -= dt;
    if (mBurstTimer <= 0.0f) {
        mBurstTimer = kBurstInterval;
        _burstNext();
    }
}

// Sets off the next point and cuts the pipe back to match. Without a world there is no blast, but
// the trimming and the death at the end still happen.
void Pipe::_burstNext()
{
    if (!mBurstPoints.empty()) {
        Vector2 const point = transformPoint(mBurstPoints.back());
        // The point is copied and removed before the blast, so the list is already up to date
        // while goExplosion runs.
        mBurstPoints.pop_back();
        if (mWorld != nullptr) {
            mWorld->goExplosion(point, getWorldScale().X * mPipeWidth * 3.0f, kBurstPower, false, true);
        }
        int const remaining = int(mBurstPoints.size());
        // With five points the shares cut are 0.2, 0.4 and so on up to 1, counted from the end
        // where the burst began.
        _trimVisuals(float(mBurstPointCount - remaining) / float(mBurstPointCount), mBurstDirection > 0);
    }
    if (mBurstPoints.empty()) {
        mBursting = false;
        mDead = true;
    }
}

// The fraction is cumulative and applied to the full path each time, which is why mPathPoints and
// mTotalLength must stay unchanged during a burst. Reversing the copy lets the same walk cut from
// either end.
void Pipe::_trimVisuals(float fraction, bool fromFirstPoint)
{
    std::vector<Vector2> ordered = mPathPoints;
    if (!fromFirstPoint) {
        std::reverse(ordered.begin(), ordered.end());
    }
    std::vector<Vector2> rest;
    float const cut = fraction * mTotalLength;
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        Vector2 const segment = ordered[i + 1] - ordered[i];
        float const length = segment.length();
        // Finds the segment containing the cut and starts the remainder there; later points follow
        // whole. For segments 3 and 3 with a fraction of 0.25, the cut is at 1.5, halfway along
        // the first.
        if (rest.empty() && walked + length >= cut) {
            float const t = length > 0.0f ? (cut - walked) / length : 0.0f;
            rest.push_back(ordered[i] + segment * t);
        }
        if (!rest.empty()) {
            rest.push_back(ordered[i + 1]);
        }
        walked += length;
    }
    // Collision before visuals, as in setProperties. A remainder of fewer than two points leaves a
    // segmented pipe with an empty outline and no sprites.
    updateCollisionByPath(rest);
    updateVisualsByPath(rest);
}

}  // namespace Tarrow
