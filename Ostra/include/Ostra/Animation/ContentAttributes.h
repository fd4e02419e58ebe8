// Ostra::ContentAttributes — attribute readers for the animation content files
// (sprites, animations, skeletons, actor descriptions, emitters).
//
// Content files are data, not code: every reader answers false and leaves the
// output as it was when the attribute is missing or its text does not hold what
// was asked for, so the caller can log the element and skip it. Numbers must
// be finite. Node names are checked against the scene graph's name limit here,
// so a long name in a file is a logged fault rather than a stopped program.
// Engine thread only.
#pragma once

#include "Ostra/IO/XML.h"
#include "Ostra/Math/Vector2.h"

#include <string>

namespace Ostra {
namespace ContentAttributes {

// True for an element node named exactly `name`.
using XML::isElement;

// The attribute's text (XML::getAttributeText); false when absent or `node` is
// not an element.
bool readText(xmlNode* node, char const* name, std::string& out);
// One float read as "%f", finite; false when absent or unreadable.
bool readFloat(xmlNode* node, char const* name, float& out);
// One int read as "%d"; false when absent or unreadable.
bool readInt(xmlNode* node, char const* name, int& out);
// Two floats "%f %f", both finite; false when absent or fewer than two.
bool readVector2(xmlNode* node, char const* name, Vector2& out);
// True exactly when the attribute parses as true for XML::parseBool.
bool readBool(xmlNode* node, char const* name);

// A name that fits a scene-graph node (shorter than PCSNode::NODE_NAME_LENGTH).
bool isValidNodeName(std::string const& name);

}  // namespace ContentAttributes
}  // namespace Ostra
