// Reading the numbers and polygons of a level object's definition file (".hs",
// XML), the part both games' objects read alike. The files are outside input:
// a value that is missing, short or not finite is refused, never guessed.
// Any thread (pure functions over a parsed document).
#pragma once

#include "Ostra/IO/XML.h"
#include "Ostra/Math/Vector2.h"

#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ObjectDefinitionText {

// Reads `count` blank-separated floats; false unless all are there and finite.
inline bool parseFloats(std::string const& text, int count, float* out)
{
    char const* cursor = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        float const value = std::strtof(cursor, &end);
        if (end == cursor || !std::isfinite(value)) {
            return false;
        }
        out[i] = value;
        cursor = end;
    }
    return true;
}

// parseFloats on the attribute `name` of `node`; false when it is absent.
inline bool floatAttribute(xmlNode* node, char const* name, int count, float* out)
{
    std::string text;
    return Ostra::XML::getAttributeText(node, name, text) && parseFloats(text, count, out);
}

// The "pos" of every "Point" child of a "Shape" element, in file order, into
// `polygon`; other children are ignored. Returns how many Points were skipped
// for lacking a usable pos.
inline int readPolygon(xmlNode* shape, std::vector<Ostra::Vector2>& polygon)
{
    int skipped = 0;
    for (xmlNode* point = shape->children; point != nullptr; point = point->next) {
        if (!Ostra::XML::isElement(point, "Point")) {
            continue;
        }
        float pos[2];
        if (!floatAttribute(point, "pos", 2, pos)) {
            ++skipped;
            continue;
        }
        polygon.push_back(Ostra::Vector2(pos[0], pos[1]));
    }
    return skipped;
}

}  // namespace ObjectDefinitionText
