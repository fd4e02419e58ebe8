#include "Ostra/Animation/ContentAttributes.h"

#include "Ostra/IO/XML.h"
#include "Ostra/SceneGraph/PCSNode.h"

#include <cmath>
#include <cstdio>

namespace Ostra {
namespace ContentAttributes {

bool isElement(xmlNode const* node, char const* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, reinterpret_cast<xmlChar const*>(name));
}

bool readText(xmlNode* node, char const* name, std::string& out)
{
    if (node == nullptr) {
        return false;
    }
    xmlChar* value = xmlGetProp(node, reinterpret_cast<xmlChar const*>(name));
    if (value == nullptr) {
        return false;
    }
    out = reinterpret_cast<char const*>(value);
    xmlFree(value);
    return true;
}

bool readFloat(xmlNode* node, char const* name, float& out)
{
    std::string text;
    float value = 0.0f;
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

bool isValidNodeName(std::string const& name) { return name.size() < size_t(PCSNode::NODE_NAME_LENGTH); }

}  // namespace ContentAttributes
}  // namespace Ostra
