/*
 * Extends the linear curve with an easing function and a precomputed change and duration for each
 * key. Both lists run parallel to mKeys: entry i describes the stretch from key i to key i + 1.
 * They are filled from one of three binary layouts, from XML or by addCurveKey, and evaluation
 * passes them to the easing function. Lookups past the end of either list fall back to defaults,
 * so evaluation and writing also work when the lists are shorter than the key list.
 */
#include "Ostra/Math/TweenedLinearCurve.h"

#include "Ostra/IO/XML.h"

#include <libxml/tree.h>

#include <cmath>
#include <string>

namespace Ostra {

using namespace CurveBinary;

TweenedLinearCurve::TweenedLinearCurve(CurveBinaryReader& in) : LinearCurve(in)
{
    in.skip(4);  // the duration count repeats the key count
    _readDurations(in);
    _readTypes(in, 1);
    _clearAfterFailure(in);
}

TweenedLinearCurve::TweenedLinearCurve(CurveBinaryReader& in, bool /*olderLayout*/) : LinearCurve(in)
{
    // This layout has no repeated count before the durations and stores each type in four bytes
    // instead of one.
    _readDurations(in);
    _readTypes(in, 4);
    _clearAfterFailure(in);
}

TweenedLinearCurve::TweenedLinearCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                                       CompressionRecord const& valueRange)
    : LinearCurve(in, flags, positionRange, valueRange)
{
    // The compressed layout stores no durations, so they are rebuilt from the keys that the base
    // constructor has already read.
    _readTypes(in, 1);
    _computeDurations();
    _clearAfterFailure(in);
}

void TweenedLinearCurve::_readDurations(CurveBinaryReader& in)
{
    unsigned const n = mKeys.size();
    // The reader must accept n entries before the list is resized, so a refused count allocates
    // nothing.
    if (!in.require(n, sizeof(KeyToKeyDuration))) {
        return;
    }
    mDurations.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        in.readFloat(mDurations[i].change);
        in.readFloat(mDurations[i].duration);
    }
}

void TweenedLinearCurve::_readTypes(CurveBinaryReader& in, unsigned bytesPerType)
{
    unsigned const n = mKeys.size();
    if (!in.require(n, bytesPerType)) {
        return;
    }
    mEasing.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        uint32_t type = 0;
        if (bytesPerType == 1) {
            uint8_t b = 0;
            in.readU8(b);
            type = b;
        } else {
            in.readU32(type);
        }
        // Anything outside 1..16 (a 32-bit type may not even fit an int) is linear.
        mEasing[i] = Tweens::getEasingFunctionForTweenType(
            static_cast<Tweens::Type>(type <= 16 ? static_cast<int>(type) : 0));
    }
}

// Runs last in each binary constructor, so a failed read leaves an empty curve with constant loops
// instead of a partly filled one.
void TweenedLinearCurve::_clearAfterFailure(CurveBinaryReader& in)
{
    if (in.failed()) {
        mKeys.clear();
        mDurations.clear();
        mEasing.clear();
        mPreLoop = mPostLoop = CurveLoopType_Constant;
        mLength = mInvLength = 0.0f;
    }
}

bool TweenedLinearCurve::loadFromXmlNode(_xmlNode* root)
{
    for (xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (isElement(child, "PreLoop")) {
            mPreLoop = readLoopElement(child, true, false);
        } else if (isElement(child, "PostLoop")) {
            mPostLoop = readLoopElement(child, false, false);
        } else if (isElement(child, "Keys")) {
            for (xmlNode* keyNode = child->children; keyNode != nullptr; keyNode = keyNode->next) {
                if (!isElement(keyNode, "Key")) {
                    continue;
                }
                Tweens::EasingFunction easing = Tweens::linearTween;
                std::string tween;
                if (XML::getAttributeText(keyNode, "tween", tween)) {
                    // Truncated toward zero: 0.7 means "no direction", linear.
                    float const direction = std::trunc(readFloatAttribute(keyNode, "tweenValue"));
                    // Only the sign of the truncated number matters: -2.5 becomes -1 and 3 becomes
                    // 1.
                    int const sign = direction < 0.0f ? -1 : (direction > 0.0f ? 1 : 0);
                    easing = Tweens::getEasingFunctionForString(tween.c_str(), sign);
                }
                CurveKey const key = readPlainKey(keyNode, false);
                // An easing is stored only for an accepted key, otherwise later easings would
                // shift onto the wrong keys.
                if (Curve::addCurveKey(key)) {
                    mEasing.push_back(easing);
                }
            }
            // Durations and tangents depend on neighbouring keys, so they are worked out once the
            // whole element has been read.
            _computeDurations();
            computeTangents();
        }
    }
    return true;
}

// A refused key changes nothing. If three keys exist without easings, the new key makes four, so
// three linear entries are added first and the given easing lands at index 3.
bool TweenedLinearCurve::addCurveKey(CurveKey key, Tweens::EasingFunction easing)
{
    if (!Curve::addCurveKey(key)) {
        return false;
    }
    // Keys added through the plain Curve interface have no easing recorded yet.
    while (mEasing.size() + 1 < mKeys.size()) {
        mEasing.push_back(Tweens::linearTween);
    }
    mEasing.push_back(easing);
    _computeDurations();
    computeTangents();
    return true;
}

// Keys (0, 10) and (2, 30) give the first entry a change of 20 and a duration of 2. The last key
// has no successor and gets 0 and 1; the 1 keeps the easing functions from dividing by zero.
void TweenedLinearCurve::_computeDurations()
{
    unsigned const n = mKeys.size();
    mDurations.resize(n);
    for (unsigned i = 1; i < n; ++i) {
        mDurations[i - 1].change = mKeys[i].value - mKeys[i - 1].value;
        mDurations[i - 1].duration = mKeys[i].position - mKeys[i - 1].position;
    }
    if (n > 0) {
        mDurations[n - 1].change = 0.0f;
        mDurations[n - 1].duration = 1.0f;
    }
}

Tweens::EasingFunction TweenedLinearCurve::getEasing(unsigned index) const
{
    return index < mEasing.size() ? mEasing[index] : Tweens::linearTween;
}

// Prefers the stored entry, then derives it from the two keys, and for a last or out-of-range
// index returns no change over a duration of 1.
TweenedLinearCurve::KeyToKeyDuration TweenedLinearCurve::getDuration(unsigned index) const
{
    if (index < mDurations.size()) {
        return mDurations[index];
    }
    if (index + 1 < mKeys.size()) {
        return {mKeys[index + 1].value - mKeys[index].value, mKeys[index + 1].position - mKeys[index].position};
    }
    return {0.0f, 1.0f};
}

float TweenedLinearCurve::_evaluateCurve(float position, float offset) const
{
    int from = 0;
    int to = 0;
    // The returned fraction is ignored because easing functions take the distance from the key and
    // divide by the duration themselves. From a key at 2 with value 10, change 20 and duration 4,
    // position 3 gives 15 with linear easing.
    findSegment(position, from, to);
    CurveKey const& a = mKeys[from];
    KeyToKeyDuration const d = getDuration(from);
    return offset + getEasing(from)(position - a.position, a.value, d.change, d.duration);
}

unsigned TweenedLinearCurve::getWriteSize(unsigned flags) const
{
    // Flags that name no layout have no body, but the type bytes still follow.
    unsigned const body = Curve::getWriteSize(flags);
    unsigned const n = mKeys.size();
    // Must agree with what writeToBuffer emits: only flags 0 adds the count and the durations,
    // while the types take one byte per key in any case.
    unsigned const durations = flags == 0 ? 4 + sizeof(KeyToKeyDuration) * n : 0;
    return body + durations + n;
}

// Linear easing, and any function outside the type table, is written as 0, which reads back as
// linear.
void TweenedLinearCurve::_writeTypes(char*& out) const
{
    for (unsigned i = 0; i < mKeys.size(); ++i) {
        putU8(out, static_cast<uint8_t>(Tweens::getTweenTypeForEasingFunction(getEasing(i))));
    }
}

unsigned TweenedLinearCurve::writeToBuffer(char* buffer) const
{
    char* out = buffer + Curve::writeToBuffer(buffer);
    unsigned const n = mKeys.size();
    // Count, durations and then one-byte types is the order the first constructor reads, so change
    // both together.
    putU32(out, n);
    for (unsigned i = 0; i < n; ++i) {
        KeyToKeyDuration const d = getDuration(i);
        putFloat(out, d.change);
        putFloat(out, d.duration);
    }
    _writeTypes(out);
    return static_cast<unsigned>(out - buffer);
}

unsigned TweenedLinearCurve::writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                                           CompressionRecord const& valueRange) const
{
    if (flags == 0) {
        return writeToBuffer(buffer);
    }
    unsigned const body = Curve::writeToBuffer(buffer, flags, positionRange, valueRange);
    char* out = buffer + body;
    _writeTypes(out);
    return static_cast<unsigned>(out - buffer);
}

}  // namespace Ostra
