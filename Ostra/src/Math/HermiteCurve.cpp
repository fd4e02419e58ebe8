/*
 * Loads a curve from an XML asset and evaluates it by cubic Hermite interpolation. Loading takes
 * the first Asset child, checks its Type, then turns the Keys text into keys of five words each.
 * Evaluation gets a pair of keys and a fraction from findSegment and blends their values and
 * tangents, unless the first key is a step.
 */
#include "Ostra/Math/HermiteCurve.h"

#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <libxml/tree.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Ostra {

namespace {

std::string nodeText(xmlNode* node)
{
    // libxml2 hands back an allocated string, so it is copied into the result before xmlFree
    // releases it.
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text != nullptr ? reinterpret_cast<char const*>(text) : "";
    xmlFree(text);
    return result;
}

// Reads a leading number and ignores what follows it, so "1.5x" gives 1.5, while a word with no
// number gives 0.
float parseFloat(std::string const& word)
{
    float value = 0.0f;
    if (std::sscanf(word.c_str(), "%f", &value) != 1) {
        value = 0.0f;
    }
    return value;
}

}  // namespace

bool HermiteCurve::loadFromXmlNode(_xmlNode* root)
{
    xmlNode* asset = nullptr;
    for (xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (isElement(child, "Asset")) {
            asset = child;
            break;
        }
    }
    // A null root or a missing Asset counts as success and leaves the curve as it was.
    if (asset == nullptr) {
        return true;
    }

    std::string type;
    if (!XML::getAttributeText(asset, "Type", type)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR!  XML parsing error, node does not have 'Type' attribute!\n");
        return false;
    }
    if (type != "Framework:Curve") {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR!  XML is not Curve asset type!  It is %s.\n", type.c_str());
        return false;
    }

    for (xmlNode* child = asset->children; child != nullptr; child = child->next) {
        if (isElement(child, "PreLoop") || isElement(child, "PostLoop")) {
            bool const pre = isElement(child, "PreLoop");
            std::string const word = nodeText(child);
            int const loop = curveLoopTypeFromString(word);
            (pre ? mPreLoop : mPostLoop) = loop;
            logLoop(pre, word, loop);
        } else if (isElement(child, "Keys")) {
            std::string const text = nodeText(child);
            Logger::printf("Ostra", Logger::SV_DEBUG, "Keys -> got content! [%s]\n", text.c_str());
            std::vector<std::string> const w = StringHelper::split(text, ' ');
            // Rounds down to whole keys so that w[i + 4] stays in range: 12 words give 10, which
            // is two keys, and the last two are dropped with a warning.
            size_t const complete = w.size() - w.size() % 5;
            if (complete != w.size()) {
                Logger::printf("Ostra", Logger::SV_WARN, "Curve keys: %zu words left over, not a whole key\n",
                               w.size() - complete);
            }
            for (size_t i = 0; i < complete; i += 5) {
                CurveKey key(parseFloat(w[i]), parseFloat(w[i + 1]), parseFloat(w[i + 2]), parseFloat(w[i + 3]),
                             CurveKey::curveContinuityFromString(w[i + 4]));
                addCurveKey(key);
            }
        }
    }
    return true;
}

float HermiteCurve::Hermite(CurveKey const& from, CurveKey const& to, float t)
{
    // A step key holds its value across the segment and jumps only when t reaches 1.
    if (from.continuity == CurveContinuity_Step) {
        return t >= 1.0f ? to.value : from.value;
    }
    // At t = 0.5 both values weigh 0.5 and the tangents 0.125 and -0.125, so values 0 and 10 with
    // zero tangents give 5.
    float const t2 = t * t;
    float const t3 = t2 * t;
    return from.value * (2.0f * t3 - 3.0f * t2 + 1.0f) + to.value * (3.0f * t2 - 2.0f * t3) +
           from.tangentOut * (t3 - 2.0f * t2 + t) + to.tangentIn * (t3 - t2);
}

float HermiteCurve::_evaluateCurve(float position, float offset) const
{
    int from = 0;
    int to = 0;
    float const t = findSegment(position, from, to);
    return offset + Hermite(mKeys[from], mKeys[to], t);
}

}  // namespace Ostra
