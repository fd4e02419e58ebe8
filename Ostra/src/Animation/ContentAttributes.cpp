/*
 * Reads typed values from XML attributes for the content loaders. The number readers fetch the
 * text, parse it and write the result only when the whole value is usable, so a caller can preset
 * a default and ignore the return value.
 */
#include "Ostra/Animation/ContentAttributes.h"

#include "Ostra/SceneGraph/PCSNode.h"

#include <cmath>
#include <cstdio>

namespace Ostra {
namespace ContentAttributes {

bool readText(xmlNode* node, char const* name, std::string& out) { return XML::getAttributeText(node, name, out); }

bool readFloat(xmlNode* node, char const* name, float& out)
{
    std::string text;
    float value = 0.0f;
    // Parsing stops at the first character that does not fit, so "1.5abc" reads as 1.5. Infinity
    // and NaN are refused.
    if (!readText(node, name, text) || std::sscanf(text.c_str(), "%f", &value) != 1 || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool readInt(xmlNode* node, char const* name, int& out)
{
    std::string text;
    int value = 0;
    if (!readText(node, name, text) || std::sscanf(text.c_str(), "%d", &value) != 1) {
        return false;
    }
    out = value;
    return true;
}

bool readVector2(xmlNode* node, char const* name, Vector2& out)
{
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    if (!readText(node, name, text) || std::sscanf(text.c_str(), "%f %f", &x, &y) != 2 || !std::isfinite(x) ||
        !std::isfinite(y)) {
        return false;
    }
    out = Vector2(x, y);
    return true;
}

bool readBool(xmlNode* node, char const* name) { return XML::parseBool(node, name); }

// The comparison is strict: a name of exactly NODE_NAME_LENGTH characters is refused.
bool isValidNodeName(std::string const& name) { return name.size() < size_t(PCSNode::NODE_NAME_LENGTH); }

}  // namespace ContentAttributes
}  // namespace Ostra
