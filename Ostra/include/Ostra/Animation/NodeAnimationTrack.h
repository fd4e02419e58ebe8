// Ostra::NodeAnimationTrack — drives a Node's local position, scale and angle
// from curves (Curve.h) held by the curve manager.
//
// Channels are switched on by loadCurve / setCurve; apply() evaluates each
// switched-on channel at a time and writes (blend set) or adds (blend add)
// weight × value through the node's virtual setters. Curves asked for by name
// arrive through the curve manager, possibly later; the track (and its
// animation's length) grows when they do. A track deleted while a curve is on
// its way is safe. The target node is not owned. Engine thread only.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"

#include <string>

namespace Ostra {

class Node;

class NodeAnimationTrack {
public:
    enum ChannelFlags : int {
        NTC_POSITION = 1,
        NTC_SCALE = 2,
        NTC_ANGLE = 4,
    };

    // No curves, no channels, length 0.
    explicit NodeAnimationTrack(Node* node);
    // Shares the curves; keeps the source's node and owning animation.
    NodeAnimationTrack(NodeAnimationTrack const& other);
    NodeAnimationTrack& operator=(NodeAnimationTrack const&) = delete;
    ~NodeAnimationTrack();

    // Switch a channel on and ask the curve manager for its curves by name.
    void loadCurve(NodeTrackLocalPos, std::string const& pathX, std::string const& pathY);
    void loadCurve(NodeTrackLocalScale, std::string const& pathX, std::string const& pathY);
    void loadCurve(NodeTrackLocalAngle, std::string const& path);
    // Switch a channel on with curves at hand and raise the track length to
    // their last keys. The owning animation is not told: add the track after.
    void setCurve(NodeTrackLocalPos, SharedPtr<Curve> x, SharedPtr<Curve> y);
    void setCurve(NodeTrackLocalScale, SharedPtr<Curve> x, SharedPtr<Curve> y);
    void setCurve(NodeTrackLocalAngle, SharedPtr<Curve> angle);

    // The animation whose length follows this track's curves (not owned).
    void setAnimation(Animation* animation) { mAnimation = animation; }
    Animation* getAnimation() const { return mAnimation; }

    // Writes the channels at time t with w = weight × factor: position and
    // scale w × curve; angle w × (±curve brought into (-pi, pi]), negated when
    // flipped.
    void apply(AnimationBlendMode blend, float time, float weight, float factor, bool flipped);

    // Curve manager answer (CurveLoadedCallbackParameters*).
    void _curveFinishedLoading(void* data);

    int getChannelFlags() const { return mFlags; }
    float getTrackLength() const { return mTrackLength; }
    Node* getNode() const { return mNode; }

    // (-pi, pi] by whole turns taken off one at a time; 0 for infinities and NaN.
    static float wrapAngle(float angle);

private:
    // Held by the track and by every callback it hands to the curve manager,
    // which writes the curves here even when the answer comes late.
    struct Curves {
        SharedPtr<Curve> posX, posY, scaleX, scaleY, angle;
        NodeAnimationTrack* owner;
    };
    class CurveArrived;

    void _request(SharedPtr<Curve>* target, std::string const& path);
    void _raiseLength(SharedPtr<Curve> const& curve);

    int mFlags;
    float mTrackLength;
    SharedPtr<Curves> mCurves;
    Animation* mAnimation;
    Node* mNode;
};

}  // namespace Ostra
