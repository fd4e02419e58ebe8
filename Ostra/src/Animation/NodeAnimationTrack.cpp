/*
 * Drives position, scale and angle of one node from curves. Curves are set directly or requested
 * from the curve manager, and each one that arrives may raise the track length and that of the
 * animation. On every step apply evaluates the groups named in mFlags, scales them by the weight
 * and either overwrites or offsets the node. The curve slots live in a shared block, so a load can
 * outlast the track; its owner pointer tells whether the track still exists.
 */
#include "Ostra/Animation/NodeAnimationTrack.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Math/Angles.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/SceneGraph/Node.h"
#include "Ostra/Utilities/Assert.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

// An empty slot counts as length 0, so it does not lengthen a track.
float lastTime(SharedPtr<Curve> const& curve) { return curve.get() != nullptr ? curve->getLastTime() : 0.0f; }

}  // namespace

// Keeps the curve slots alive for the curve manager and forwards the answer
// to the track while it lives.
class NodeAnimationTrack::CurveArrived : public Callback {
public:
    explicit CurveArrived(SharedPtr<Curves> const& curves) : mCurves(curves) {}
    void invoke(void* data) override
    {
        if (mCurves->owner != nullptr) {
            mCurves->owner->_curveFinishedLoading(data);
        }
    }

private:
    SharedPtr<Curves> mCurves;
};

NodeAnimationTrack::NodeAnimationTrack(Node* node)
    : mFlags(0), mTrackLength(0.0f), mCurves(new Curves()), mAnimation(nullptr), mNode(node)
{
    mCurves->owner = this;
}

// The copy shares the curves but gets its own block, since the owner pointer in a block can name
// just one track.
NodeAnimationTrack::NodeAnimationTrack(NodeAnimationTrack const& other)
    : mFlags(other.mFlags),
      mTrackLength(other.mTrackLength),
      mCurves(new Curves(*other.mCurves)),
      mAnimation(other.mAnimation),
      mNode(other.mNode)
{
    mCurves->owner = this;
}

// Answers that come later find a null owner and do nothing; the block itself lives on for as long
// as a callback holds it.
NodeAnimationTrack::~NodeAnimationTrack() { mCurves->owner = nullptr; }

void NodeAnimationTrack::_request(SharedPtr<Curve>* target, std::string const& path)
{
    // The target must lie inside mCurves, because that block is what the callback keeps alive
    // until the curve is written.
    CurveManager::getManager()->getCurve(target, path, SharedPtr<Callback>(new CurveArrived(mCurves)));
}

void NodeAnimationTrack::loadCurve(NodeTrackLocalPos, std::string const& pathX, std::string const& pathY)
{
    mFlags |= NTC_POSITION;
    _request(&mCurves->posX, pathX);
    _request(&mCurves->posY, pathY);
}

void NodeAnimationTrack::loadCurve(NodeTrackLocalScale, std::string const& pathX, std::string const& pathY)
{
    mFlags |= NTC_SCALE;
    _request(&mCurves->scaleX, pathX);
    _request(&mCurves->scaleY, pathY);
}

void NodeAnimationTrack::loadCurve(NodeTrackLocalAngle, std::string const& path)
{
    mFlags |= NTC_ANGLE;
    _request(&mCurves->angle, path);
}

void NodeAnimationTrack::setCurve(NodeTrackLocalPos, SharedPtr<Curve> x, SharedPtr<Curve> y)
{
    mFlags |= NTC_POSITION;
    mCurves->posX = x;
    mCurves->posY = y;
    _raiseLength(x);
    _raiseLength(y);
}

void NodeAnimationTrack::setCurve(NodeTrackLocalScale, SharedPtr<Curve> x, SharedPtr<Curve> y)
{
    mFlags |= NTC_SCALE;
    mCurves->scaleX = x;
    mCurves->scaleY = y;
    _raiseLength(x);
    _raiseLength(y);
}

void NodeAnimationTrack::setCurve(NodeTrackLocalAngle, SharedPtr<Curve> angle)
{
    mFlags |= NTC_ANGLE;
    mCurves->angle = angle;
    _raiseLength(angle);
}

void NodeAnimationTrack::_raiseLength(SharedPtr<Curve> const& curve)
{
    // The length only grows: putting a shorter curve in place of a longer one leaves it unchanged.
    mTrackLength = std::max(mTrackLength, lastTime(curve));
}

void NodeAnimationTrack::_curveFinishedLoading(void* data)
{
    auto* params = static_cast<CurveLoadedCallbackParameters*>(data);
    _raiseLength(params->curve);
    // The track may not belong to an animation yet; its own length has been raised by then in
    // either case.
    if (mAnimation != nullptr) {
        mAnimation->raiseLength(mTrackLength);
    }
}

// Brings an angle into the range above -pi up to and including pi. 7.0 becomes about 0.717 after
// one step down, and -4.0 becomes about 2.283 after one step up.
float NodeAnimationTrack::wrapAngle(float angle)
{
    float const pi = 3.1415927f;
    float const twoPi = 6.2831855f;
    // Turn by turn, as the angle curves were authored against; only an angle
    // the steps could never bring into range (not finite, or so large that a
    // turn is below its float spacing) is wrapped in one go.
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    while (angle > pi) {
        float const next = angle - twoPi;
        if (next == angle) {
            return wrapAngleToPi(angle);
        }
        angle = next;
    }
    while (!(angle > -pi)) {
        float const next = angle + twoPi;
        if (next == angle) {
            return wrapAngleToPi(angle);
        }
        angle = next;
    }
    return angle;
}

// Flipping changes the sign of the angle alone; position and scale are applied as the curves give
// them.
void NodeAnimationTrack::apply(AnimationBlendMode blend, float time, float weight, float factor, bool flipped)
{
    OSTRA_ASSERT_AT(blend == ABM_SET || blend == ABM_ADD, "0", "Ostra/src/Animation/NodeAnimationTrack");
    float const w = weight * factor;
    float const s = flipped ? -1.0f : 1.0f;
    if (mFlags & NTC_POSITION) {
        Vector2 const p(w * mCurves->posX->evaluate(time), w * mCurves->posY->evaluate(time));
        if (blend == ABM_SET) {
            mNode->setLocalPosition(p);
        } else {
            mNode->applyPositionOffset(p);
        }
    }
    if (mFlags & NTC_SCALE) {
        Vector2 const sc(w * mCurves->scaleX->evaluate(time), w * mCurves->scaleY->evaluate(time));
        if (blend == ABM_SET) {
            mNode->setLocalScale(sc);
        } else {
            mNode->applyScaleOffset(sc);
        }
    }
    if (mFlags & NTC_ANGLE) {
        // Wrapped before it is weighted, so that a part of the short turn is taken: 7.0 at weight
        // 0.5 gives about 0.358, not 3.5. When flipped the result is -0.358.
        float const a = w * (s * wrapAngle(mCurves->angle->evaluate(time)));
        if (blend == ABM_SET) {
            mNode->setLocalAngle(a);
        } else {
            mNode->applyAngleOffset(a);
        }
    }
}

}  // namespace Ostra
