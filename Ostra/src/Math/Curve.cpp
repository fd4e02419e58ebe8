/*
 * Holds the behaviour shared by the curve kinds: building one from XML, keeping its keys in order
 * of position and evaluating it at any x. loadFromXml picks the concrete class from the root
 * element and lets that class read the node. evaluate maps an x outside the keys back into their
 * span by the loop rules, then leaves the interpolation to _evaluateCurve. That mapping relies on
 * mLength and mInvLength, which addCurveKey refreshes after each accepted key. The range helpers
 * at the end supply the minimum and maximum that the compressed binary layouts scale their codes
 * by.
 */
#include "Ostra/Math/Curve.h"

#include "Ostra/Math/BezierCurve.h"
#include "Ostra/Math/HermiteCurve.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/StringHelper.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace Ostra {

// The match is exact, so "step" or an empty text also gives the smooth kind.
int CurveKey::curveContinuityFromString(std::string const& text)
{
    return text == "Step" ? CurveContinuity_Step : CurveContinuity_Smooth;
}

Curve::Curve() : mPreLoop(CurveLoopType_Constant), mPostLoop(CurveLoopType_Constant), mLength(0.0f), mInvLength(0.0f)
{
}

Curve::~Curve() {}

// The index of the matching word is returned as the loop type, so the table must stay in the order
// of the CurveLoopType values. "Oscillate", for instance, gives 3. Case matters, and a word not in
// the table gives Constant.
int Curve::curveLoopTypeFromString(std::string const& word)
{
    static char const* const kWords[] = {"Constant", "Cycle", "CycleOffset", "Oscillate", "Linear"};
    for (int i = 0; i < 5; ++i) {
        if (word == kWords[i]) {
            return i;
        }
    }
    return CurveLoopType_Constant;
}

// The caller owns the returned curve. The result is null for a null root, an unknown root element,
// an unknown type or a node that the chosen class cannot read.
Curve* Curve::loadFromXml(_xmlNode* root)
{
    if (root == nullptr) {
        return nullptr;
    }
    Curve* curve = nullptr;
    if (xmlStrcmp(root->name, BAD_CAST "XnaContent") == 0) {
        curve = new HermiteCurve();
    } else if (xmlStrcmp(root->name, BAD_CAST "Curve") == 0) {
        std::string type;
        XML::getAttributeText(root, "type", type);
        type = StringHelper::toLower(type);
        if (type == "linear") {
            curve = new LinearCurve();
        } else if (type == "tweenedlinear") {
            curve = new TweenedLinearCurve();
        } else if (type == "bezier") {
            curve = new BezierCurve();
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "ERROR!  Unknown curve type [%s]\n", type.c_str());
            return nullptr;
        }
    } else {
        return nullptr;
    }
    if (!curve->loadFromXmlNode(root)) {
        delete curve;
        return nullptr;
    }
    return curve;
}

float Curve::getLastTime() const
{
    return mKeys.empty() ? 0.0f : mKeys.back().position;
}

// Positions must rise strictly, because findSegment scans the keys in order. The comparison is
// written negated so that a NaN position after the first key is refused along with equal and
// smaller ones.
bool Curve::addCurveKey(CurveKey key)
{
    if (!mKeys.empty() && !(key.position > mKeys.back().position)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR!  keys must be added in order! last is [%f] and new is [%f]\n",
                       static_cast<double>(mKeys.back().position), static_cast<double>(key.position));
        return false;
    }
    mKeys.push_back(key);
    updateLength();
    Logger::printf("Ostra", Logger::SV_DEBUG,
                   "Curve::addCurveKey - added Key p[%f] v[%f] tanIn[%f] tanOut[%f] continuity[%d]\n",
                   static_cast<double>(key.position), static_cast<double>(key.value),
                   static_cast<double>(key.tangentIn), static_cast<double>(key.tangentOut), key.continuity);
    return true;
}

// Needs at least one key. With exactly one, the length is 0 and its inverse is infinite; evaluate
// answers single-key curves before it uses either.
void Curve::updateLength()
{
    mLength = mKeys.back().position - mKeys[0].position;
    mInvLength = 1.0f / mLength;
}

void Curve::computeTangents() {}

// Without keys the result is 0, and with one key it is that key's value everywhere. Before the
// first key mPreLoop decides and after the last key mPostLoop does: Constant holds the end value,
// Linear extends the end tangent, and the other rules fold x back into the span.
float Curve::evaluate(float x) const
{
    unsigned const count = mKeys.size();
    if (count == 0) {
        return 0.0f;
    }
    CurveKey const& first = mKeys[0];
    if (count == 1) {
        return first.value;
    }
    CurveKey const& last = mKeys[count - 1];

    int loop;
    if (x < first.position) {
        if (mPreLoop == CurveLoopType_Constant) {
            return first.value;
        }
        if (mPreLoop == CurveLoopType_Linear) {
            return first.value + first.tangentIn * (x - first.position);
        }
        loop = mPreLoop;
    } else if (x <= last.position) {
        return _evaluateCurve(x, 0.0f);
    } else {
        if (mPostLoop == CurveLoopType_Constant) {
            return last.value;
        }
        if (mPostLoop == CurveLoopType_Linear) {
            return last.value + (x - last.position) * last.tangentOut;
        }
        loop = mPostLoop;
    }

    // For keys from 2 to 6 the length is 4. x = 11 gives cycle 2 and f = 11 - (2 + 8) = 1, so the
    // curve is read at 3. CycleOffset also adds twice the rise from first to last value. Under
    // Oscillate, x = 7 gives the odd cycle 1 and f = 1, so the curve is read backwards at 6 - 1 =
    // 5.
    float const cycle = calcCycle(x);
    float const f = x - (first.position + cycle * mLength);
    if (loop == CurveLoopType_CycleOffset) {
        return _evaluateCurve(first.position + f, cycle * (last.value - first.value));
    }
    if (loop == CurveLoopType_Cycle) {
        return _evaluateCurve(first.position + f, 0.0f);
    }
    // Oscillate, and any rule a file names that we do not know. fmod keeps the
    // parity test defined for any cycle, however large (no float-to-int cast).
    if (std::fmod(cycle, 2.0f) != 0.0f) {
        return _evaluateCurve(last.position - f, 0.0f);
    }
    return _evaluateCurve(first.position + f, 0.0f);
}

float Curve::calcCycle(float x) const
{
    float t = (x - mKeys[0].position) * mInvLength;
    if (t < 0.0f) {
        t -= 1.0f;
    }
    return std::trunc(t);
}

// Finds the first key at or after x, starting from key 1, and returns how far x lies between the
// key before it and that key. With keys at 0, 2 and 6, x = 3 gives the indices 1 and 2 and the
// fraction 0.25.
float Curve::findSegment(float x, int& fromIndex, int& toIndex) const
{
    int const count = static_cast<int>(mKeys.size());
    fromIndex = 0;
    for (int i = 1; i < count; ++i) {
        toIndex = i;
        if (mKeys[i].position >= x) {
            // The width in double: keys a hair apart must not blow the fraction up.
            double const d = static_cast<double>(mKeys[i].position) - mKeys[i - 1].position;
            if (d > 1e-10) {
                return static_cast<float>((x - static_cast<double>(mKeys[i - 1].position)) / d);
            }
            return 0.0f;
        }
        fromIndex = i;
    }
    // Only rounding at the end of a cycle lands here.
    fromIndex = count - 1;
    toIndex = count - 1;
    return x;
}

namespace {

// The range of the listed fields over the keys, {0, 0} without keys. Key 0
// counts with its first field only (its tangents are not looked at).
CompressionRecord keyRange(DynamicArray<CurveKey> const& keys, std::initializer_list<float CurveKey::*> fields)
{
    CompressionRecord range = {0.0f, 0.0f};
    if (keys.empty()) {
        return range;
    }
    range.min = range.max = keys[0].*(*fields.begin());
    for (unsigned i = 1; i < keys.size(); ++i) {
        for (float CurveKey::*field : fields) {
            range.min = std::min(range.min, keys[i].*field);
            range.max = std::max(range.max, keys[i].*field);
        }
    }
    return range;
}

}  // namespace

// The compressed layout that stores tangents codes them against the same range as the value, so
// all three fields feed one range. getMinMaxKeyValue suits the layout that stores only position
// and value.
CompressionRecord Curve::getMinMaxNonTimeValue() const
{
    return keyRange(mKeys, {&CurveKey::value, &CurveKey::tangentIn, &CurveKey::tangentOut});
}

CompressionRecord Curve::getMinMaxKeyValue() const { return keyRange(mKeys, {&CurveKey::value}); }

CompressionRecord Curve::getMinMaxKeyPosition() const { return keyRange(mKeys, {&CurveKey::position}); }

int Curve::readLoopElement(_xmlNode* node, bool pre, bool log)
{
    std::string word;
    XML::getAttributeText(node, "value", word);
    int const loop = curveLoopTypeFromString(word);
    if (log) {
        logLoop(pre, word, loop);
    }
    return loop;
}

void Curve::logLoop(bool pre, std::string const& word, int loop)
{
    if (pre) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "PreLoop -> got content! [%s] = preLoop[%d]\n", word.c_str(), loop);
    } else {
        Logger::printf("Ostra", Logger::SV_DEBUG, "PostLoop -> got content! [%s] = postLoop[%d]\n", word.c_str(), loop);
    }
}

// sscanf accepts a leading number and ignores what follows it, so "1.5x" reads as 1.5. Text that
// does not start with a number gives 0.
float Curve::readFloatAttribute(_xmlNode* node, char const* name)
{
    std::string text;
    float value = 0.0f;
    if (XML::getAttributeText(node, name, text) && std::sscanf(text.c_str(), "%f", &value) != 1) {
        value = 0.0f;
    }
    return value;
}

bool Curve::isElement(_xmlNode* node, char const* name)
{
    return XML::isElement(node, name);
}

}  // namespace Ostra
