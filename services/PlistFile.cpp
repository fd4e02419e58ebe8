/*
 * Converts between XML property lists and trees of PlistValue. For reading, parseXMLPropertyList()
 * loads a libxml2 document and readValue() descends through its elements, copying what it needs
 * before the document is freed. Malformed numbers and unknown elements become neutral values,
 * while nesting that is too deep fails the whole parse. For writing, writeValue() walks the tree
 * recursively, and escapeXML() with isXMLText() keeps the text such that an XML parser accepts it.
 */
#include "services/PlistFile.h"

#include "Ostra/IO/XML.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Services {

PlistValue PlistValue::string(std::string const& text)
{
    PlistValue value;
    value.mType = String;
    value.mText = text;
    return value;
}

PlistValue PlistValue::integer(int64_t number)
{
    PlistValue value;
    value.mType = Integer;
    value.mInteger = number;
    return value;
}

PlistValue PlistValue::real(double number)
{
    PlistValue value;
    value.mType = Real;
    value.mReal = number;
    return value;
}

PlistValue PlistValue::boolean(bool flag)
{
    PlistValue value;
    value.mType = Boolean;
    value.mBoolean = flag;
    return value;
}

PlistValue PlistValue::array()
{
    PlistValue value;
    value.mType = Array;
    return value;
}

PlistValue PlistValue::dictionary()
{
    PlistValue value;
    value.mType = Dictionary;
    return value;
}

// A real is cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Text is not parsed: a string "12"
// gives 0, and so does a boolean.
int64_t PlistValue::asInteger() const
{
    if (mType == Integer) {
        return mInteger;
    }
    // Truncation of a real that fits; anything else (NaN, huge) is neutral.
    if (mType == Real && std::isfinite(mReal) && mReal > -9.2e18 && mReal < 9.2e18) {
        // The bounds lie just inside the int64_t limits of about 9.223e18; casting a double beyond
        // those is undefined behaviour.
        return static_cast<int64_t>(mReal);
    }
    return 0;
}

double PlistValue::asReal() const
{
    if (mType == Real) {
        return mReal;
    }
    // Integers beyond 2^53 may be rounded here, as a double cannot hold them all exactly.
    return mType == Integer ? static_cast<double>(mInteger) : 0.0;
}

bool PlistValue::asBoolean() const
{
    if (mType == Boolean) {
        return mBoolean;
    }
    return (mType == Integer && mInteger != 0) || (mType == Real && mReal != 0.0);
}

// Searches in entry order. The pointer leads into this value, so use it only while the value lives
// and its entries stay unchanged.
PlistValue const* PlistValue::valueForKey(std::string const& key) const
{
    for (auto const& entry : mEntries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

// A known key keeps its place and gets the new value; a new key goes to the end. Dictionaries are
// therefore written in order of first insertion, and a key repeated in a parsed file ends with its
// last value.
void PlistValue::setValueForKey(std::string const& key, PlistValue const& value)
{
    for (auto& entry : mEntries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    mEntries.emplace_back(key, value);
}

namespace {

std::string contentOf(xmlNode* node)
{
    // libxml2 returns an allocated copy that the caller must free, so the text is copied out
    // before xmlFree().
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<char const*>(text) : "";
    xmlFree(text);
    return out;
}

// Filters out the whitespace text and comments that sit between elements in an indented file.
bool isElementNode(xmlNode* node)
{
    return node && node->type == XML_ELEMENT_NODE;
}

// Turns one element and its children into `out`. It returns false only when the nesting passes
// kMaxDepth, which bounds the recursion; `out` may then be partly filled, and
// parseXMLPropertyList() clears it.
bool readValue(xmlNode* node, int depth, PlistValue& out)
{
    if (depth > PlistValue::kMaxDepth) {
        return false;
    }
    std::string const name = reinterpret_cast<char const*>(node->name);
    if (name == "string" || name == "data" || name == "date") {
        // Data and dates stay as their raw text, undecoded, and are written back as <string>
        // elements.
        out = PlistValue::string(contentOf(node));
    } else if (name == "integer") {
        std::string const text = contentOf(node);
        errno = 0;
        char* end = nullptr;
        long long const number = std::strtoll(text.c_str(), &end, 10);
        // The number must reach the end of the text and fit: "42" gives 42, while "42x", empty
        // text and an overflow give 0. errno is cleared beforehand because strtoll sets it only on
        // failure.
        bool const whole = end != text.c_str() && *end == '\0' && errno == 0;
        out = PlistValue::integer(whole ? number : 0);
    } else if (name == "real") {
        std::string const text = contentOf(node);
        char* end = nullptr;
        double const number = std::strtod(text.c_str(), &end);
        // Less strict than integers: "1.5x" gives 1.5, and only text without a leading number
        // gives 0.
        out = PlistValue::real(end != text.c_str() ? number : 0.0);
    } else if (name == "true" || name == "false") {
        out = PlistValue::boolean(name == "true");
    } else if (name == "array") {
        out = PlistValue::array();
        for (xmlNode* child = node->children; child; child = child->next) {
            if (!isElementNode(child)) {
                continue;
            }
            PlistValue item;
            if (!readValue(child, depth + 1, item)) {
                return false;
            }
            out.append(item);
        }
    } else if (name == "dict") {
        out = PlistValue::dictionary();
        std::string key;
        bool haveKey = false;
        for (xmlNode* child = node->children; child; child = child->next) {
            if (!isElementNode(child)) {
                continue;
            }
            if (xmlStrcmp(child->name, BAD_CAST "key") == 0) {
                // Remembered until the next value element; a second key in a row replaces the
                // first.
                key = contentOf(child);
                haveKey = true;
                continue;
            }
            PlistValue item;
            if (!readValue(child, depth + 1, item)) {
                return false;
            }
            if (haveKey) {
                out.setValueForKey(key, item);
            }
            haveKey = false;  // a value without its key is dropped
        }
    } else {
        out = PlistValue();  // unknown element: neutral
    }
    return true;
}

// Text that XML cannot carry becomes empty, so one bad string or key does not make the whole
// document unreadable.
std::string escapeXML(std::string const& text)
{
    if (!isXMLText(text)) {
        return std::string();
    }
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;  // a raw one would be read back as a line feed
            default: out += c; break;
        }
    }
    return out;
}

void writeValue(PlistValue const& value, int indent, std::string& out)
{
    std::string const tabs(static_cast<std::size_t>(indent), '\t');
    switch (value.type()) {
        case PlistValue::String:
            out += tabs + "<string>" + escapeXML(value.asString()) + "</string>\n";
            break;
        case PlistValue::Integer: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.asInteger()));
            out += tabs + "<integer>" + buffer + "</integer>\n";
            break;
        }
        case PlistValue::Real: {
            char buffer[64];
            // Seventeen significant digits are enough to read the same finite double back; 0.1 is
            // written as 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", value.asReal());
            out += tabs + "<real>" + buffer + "</real>\n";
            break;
        }
        case PlistValue::Boolean:
            out += tabs + (value.asBoolean() ? "<true/>\n" : "<false/>\n");
            break;
        case PlistValue::Array:
            if (value.items().empty()) {
                out += tabs + "<array/>\n";
                break;
            }
            out += tabs + "<array>\n";
            for (PlistValue const& item : value.items()) {
                writeValue(item, indent + 1, out);
            }
            out += tabs + "</array>\n";
            break;
        case PlistValue::Dictionary:
            if (value.entries().empty()) {
                out += tabs + "<dict/>\n";
                break;
            }
            out += tabs + "<dict>\n";
            for (auto const& entry : value.entries()) {
                out += tabs + "\t<key>" + escapeXML(entry.first) + "</key>\n";
                writeValue(entry.second, indent + 1, out);
            }
            out += tabs + "</dict>\n";
            break;
        case PlistValue::Null:
            // Null has no element of its own here, so it reads back as an empty string.
            out += tabs + "<string></string>\n";
            break;
    }
}

}  // namespace

// Decodes the text as strict UTF-8 and checks that each code point may appear in XML 1.0. Empty
// text passes.
bool isXMLText(std::string const& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char const c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++i;
            continue;
        }
        // The number of continuation bytes the lead byte announces; -1 marks a stray continuation
        // byte in lead position. The next check also refuses a sequence cut off by the end of the
        // text.
        int const extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || c > 0xF4 || i + static_cast<std::size_t>(extra) >= text.size()) {
            return false;
        }
        // The shifted mask keeps the lead byte's payload bits. For E2 82 AC, extra is 2 and the
        // mask 0x0F, so code goes from 0x2 to 0x82 to 0x20AC.
        uint32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char const next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code point allowed for each length, to refuse overlong forms: C0 AF decodes to
        // 0x2F, below 0x80. Surrogates and the two noncharacters are refused as well.
        uint32_t const smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool parseXMLPropertyList(char const* data, std::size_t length, PlistValue& out)
{
    // Cleared first, so a caller never sees an old value after a failure.
    out = PlistValue();
    if (!data || length == 0) {
        return false;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(data, length, "plist", document);
    if (!root) {
        return false;
    }
    bool ok = true;
    for (xmlNode* child = root->children; child; child = child->next) {
        if (isElementNode(child)) {
            // Only the first element under the root is read, at depth 1. A root without elements
            // counts as success and leaves the default value.
            ok = readValue(child, 1, out);
            break;
        }
    }
    xmlFreeDoc(document);
    if (!ok) {
        out = PlistValue();
    }
    return ok;
}

std::string writeXMLPropertyList(PlistValue const& value)
{
    // The declared UTF-8 holds for strings and keys because escapeXML() lets through only text
    // that isXMLText() accepts.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    writeValue(value, 0, out);
    out += "</plist>\n";
    return out;
}

}  // namespace Services
