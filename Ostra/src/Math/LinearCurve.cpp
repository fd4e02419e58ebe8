/*
 * Loads keys from XML attributes and interpolates between them in a straight line. Once a Keys
 * element has been read, the tangents are derived from the finished key list. Evaluation does not
 * use them; it needs only the two values and the fraction from findSegment.
 */
#include "Ostra/Math/LinearCurve.h"

#include "Ostra/Utilities/Logger.h"

#include <libxml/tree.h>

namespace Ostra {

CurveKey LinearCurve::readPlainKey(_xmlNode* keyNode, bool log)
{
    CurveKey key(readFloatAttribute(keyNode, "position"), readFloatAttribute(keyNode, "value"));
    if (log) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "Keys -> got content! position: [%f] value: [%f]\n",
                       static_cast<double>(key.position), static_cast<double>(key.value));
    }
    return key;
}

bool LinearCurve::loadFromXmlNode(_xmlNode* root)
{
    for (xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (isElement(child, "PreLoop")) {
            mPreLoop = readLoopElement(child, true, true);
        } else if (isElement(child, "PostLoop")) {
            mPostLoop = readLoopElement(child, false, true);
        } else if (isElement(child, "Keys")) {
            for (xmlNode* keyNode = child->children; keyNode != nullptr; keyNode = keyNode->next) {
                if (isElement(keyNode, "Key")) {
                    addCurveKey(readPlainKey(keyNode, true));
                }
            }
            computeTangents();
        }
    }
    return true;
}

// Needs two keys to have a slope. Keys (0, 0) and (2, 10) give a slope of 5: tangentOut becomes 5
// and tangentIn -5 on both, since the ends mirror their one known side.
void LinearCurve::computeTangents()
{
    unsigned const count = mKeys.size();
    if (count < 2) {
        return;
    }
    for (unsigned i = 1; i < count; ++i) {
        mKeys[i - 1].tangentOut = (mKeys[i].value - mKeys[i - 1].value) / (mKeys[i].position - mKeys[i - 1].position);
        mKeys[i].tangentIn = -mKeys[i - 1].tangentOut;
    }
    mKeys[0].tangentIn = -mKeys[0].tangentOut;
    mKeys[count - 1].tangentOut = -mKeys[count - 1].tangentIn;
}

float LinearCurve::_evaluateCurve(float position, float offset) const
{
    // Both indexes go into mKeys unchecked here, so the curve must hold a key.
    int from = 0;
    int to = 0;
    float const t = findSegment(position, from, to);
    CurveKey const& a = mKeys[from];
    return offset + a.value + t * (mKeys[to].value - a.value);
}

}  // namespace Ostra
