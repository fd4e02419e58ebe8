// Ostra::NumericAnimationTrack — drives one float or int variable from a curve.
//
// The target is not owned and must outlive the track. apply() writes (blend
// set) or adds (blend add) weight × curve(t), negated when flipped; an int
// target takes the value truncated toward zero (and clamped to the int range).
// A curve asked for by name arrives through the curve manager and raises the
// owning animation's length; a track deleted meanwhile is safe. Engine thread
// only.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"

#include <string>

namespace Ostra {

class NumericAnimationTrack {
public:
    enum TargetKind : int {
        NTK_FLOAT = 0,
        NTK_INT = 1,
    };

    // No curve, no target.
    NumericAnimationTrack();
    // Shares the curve, copies the target; the copy has no owning animation.
    NumericAnimationTrack(NumericAnimationTrack const& other);
    NumericAnimationTrack& operator=(NumericAnimationTrack const&) = delete;
    ~NumericAnimationTrack();

    // Asks the curve manager for the curve by name.
    void loadCurve(std::string const& path);
    // Uses a curve at hand.
    void setCurve(SharedPtr<Curve> curve);
    void setTarget(float* target) { mTargetKind = NTK_FLOAT; mTarget = target; }
    void setTarget(int* target) { mTargetKind = NTK_INT; mTarget = target; }
    void setAnimation(Animation* animation) { mAnimation = animation; }
    Animation* getAnimation() const { return mAnimation; }

    // The curve's last key time; 0 without a curve.
    float getTrackLength() const;
    // Writes or adds weight × factor × curve(time); nothing without curve or target.
    void apply(AnimationBlendMode blend, float time, float weight, float factor, bool flipped);

    // Curve manager answer (CurveLoadedCallbackParameters*).
    void _curveFinishedLoading(void* data);

private:
    struct Slot {
        SharedPtr<Curve> curve;
        NumericAnimationTrack* owner;
    };
    class CurveArrived;

    SharedPtr<Slot> mSlot;
    int mTargetKind;
    void* mTarget;
    Animation* mAnimation;
};

}  // namespace Ostra
