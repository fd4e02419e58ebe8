/*
 * Drives a single float or int variable from one curve. The curve is set directly or loaded into a
 * shared slot whose owner pointer is cleared when the track dies, so late answers are dropped. On
 * each step apply weights the curve value and writes it to, or adds it to, the target, with int
 * targets held inside the int range.
 */
#include "Ostra/Animation/NumericAnimationTrack.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Assert.h"

#include <climits>
#include <cmath>

namespace Ostra {

namespace {

// v truncated toward zero, saturated at the int range (NaN gives 0).
int truncateToInt(float v)
{
    if (!(v == v)) {
        return 0;
    }
    // Converting a float outside the int range is undefined. 2147483520 is the largest float below
    // 2 to the power 31, so nothing above it fits.
    if (v >= 2147483520.0f) {
        return INT_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT_MIN;
    }
    return int(v);
}

int saturate(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v); }

}  // namespace

class NumericAnimationTrack::CurveArrived : public Callback {
public:
    explicit CurveArrived(SharedPtr<Slot> const& slot) : mSlot(slot) {}
    void invoke(void* data) override
    {
        if (mSlot->owner != nullptr) {
            mSlot->owner->_curveFinishedLoading(data);
        }
    }

private:
    SharedPtr<Slot> mSlot;
};

NumericAnimationTrack::NumericAnimationTrack()
    : mSlot(new Slot()), mTargetKind(NTK_FLOAT), mTarget(nullptr), mAnimation(nullptr)
{
    mSlot->owner = this;
}

// The copy writes to the same target variable but starts without an animation to report its length
// to.
NumericAnimationTrack::NumericAnimationTrack(NumericAnimationTrack const& other)
    : mSlot(new Slot(*other.mSlot)), mTargetKind(other.mTargetKind), mTarget(other.mTarget), mAnimation(nullptr)
{
    mSlot->owner = this;
}

NumericAnimationTrack::~NumericAnimationTrack() { mSlot->owner = nullptr; }

void NumericAnimationTrack::loadCurve(std::string const& path)
{
    CurveManager::getManager()->getCurve(&mSlot->curve, path, SharedPtr<Callback>(new CurveArrived(mSlot)));
}

void NumericAnimationTrack::setCurve(SharedPtr<Curve> curve) { mSlot->curve = curve; }

float NumericAnimationTrack::getTrackLength() const
{
    // Asked of the curve each time, so the length is 0 until a curve is there.
    return mSlot->curve.get() != nullptr ? mSlot->curve->getLastTime() : 0.0f;
}

void NumericAnimationTrack::_curveFinishedLoading(void* data)
{
    auto* params = static_cast<CurveLoadedCallbackParameters*>(data);
    if (mAnimation != nullptr && params->curve.get() != nullptr) {
        mAnimation->raiseLength(params->curve->getLastTime());
    }
}

void NumericAnimationTrack::apply(AnimationBlendMode blend, float time, float weight, float factor, bool flipped)
{
    OSTRA_ASSERT_AT(blend == ABM_SET || blend == ABM_ADD, "0", "Ostra/src/Animation/NumericAnimationTrack");
    float const v = weight * factor * mSlot->curve->evaluate(time);
    float const s = flipped ? -1.0f : 1.0f;
    if (mTargetKind == NTK_FLOAT) {
        float* target = static_cast<float*>(mTarget);
        *target = blend == ABM_SET ? s * v : *target + s * v;
    } else {
        int* target = static_cast<int*>(mTarget);
        // Truncated after weighting: 10 at weight 0.25 is 2.5 and gives 2. The sum is done in long
        // long, so that negating INT_MIN or adding to a large target cannot overflow before
        // saturate cuts it off.
        long long const value = (flipped ? -1LL : 1LL) * truncateToInt(v);
        *target = saturate(blend == ABM_SET ? value : *target + value);
    }
}

}  // namespace Ostra
