/*
 * Keeps animation keys with a left and a right handle each, and evaluates a cubic Bezier between
 * neighbouring keys. Keys come from XML or from a binary block; both paths end in makeKey, which
 * packs the two handles into the fields of an ordinary CurveKey. The compressed binary form has
 * six codes per key, and reading, writing and sizing must agree on that layout. Flags that ask for
 * position and value only, or for no code compression, are passed to the general curve routines
 * instead.
 */
#include "Ostra/Math/BezierCurve.h"

#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Ostra {

using namespace CurveBinary;

namespace {

float bitsToFloat(int32_t bits)
{
    float value;
    // Copying the bytes keeps the bit pattern unchanged; reading the integer through a float
    // pointer would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t floatToBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Two floats "%f %f"; 0 for what does not read.
Vector2 readHandle(xmlNode* node, char const* name)
{
    Vector2 handle;
    std::string text;
    if (XML::getAttributeText(node, name, text)) {
        float x = 0.0f;
        float y = 0.0f;
        // sscanf returns how many numbers it read, or a negative value for empty text. "3.5" alone
        // gives the handle (3.5, 0).
        int const got = std::sscanf(text.c_str(), "%f %f", &x, &y);
        handle = Vector2(got >= 1 ? x : 0.0f, got >= 2 ? y : 0.0f);
    }
    return handle;
}

// Bytes per key in the six-code layout.
unsigned sixCodeKeySize(int bits)
{
    // Six codes of one byte or six of two bytes. Callers deal with a width of 0 beforehand, as it
    // would be counted as 12 here.
    return bits == 8 ? 6 : 12;
}

}  // namespace

CurveKey BezierCurve::makeKey(float position, float value, Vector2 handleLeft, Vector2 handleRight)
{
    CurveKey key(position, value, handleLeft.X, handleLeft.Y);
    // These integer fields hold the bits of a float, not a number: 1.0 is stored as 1065353216.
    // Read them back through rightHandle.
    key.continuity = floatToBits(handleRight.X);
    key.extra = floatToBits(handleRight.Y);
    return key;
}

Vector2 BezierCurve::rightHandle(CurveKey const& key)
{
    return Vector2(bitsToFloat(key.continuity), bitsToFloat(key.extra));
}

BezierCurve::BezierCurve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                         CompressionRecord const& valueRange)
{
    int const bits = codeBits(flags);
    if ((flags & CCF_POSITION_AND_VALUE) || bits == 0) {
        readCompressedKeys(in, flags, positionRange, valueRange);
        return;
    }
    uint32_t count = 0;
    in.readU32(count);
    // The count comes from the data, so it is checked against the input before memory is reserved
    // for it. Ten keys with 16-bit codes need 120 bytes.
    if (!in.require(count, sixCodeKeySize(bits))) {
        return;
    }
    mKeys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        float c[6];
        for (int j = 0; j < 6; ++j) {
            uint32_t code = 0;
            if (bits == 8) {
                uint8_t b = 0;
                in.readU8(b);
                code = b;
            } else {
                uint16_t w = 0;
                in.readU16(w);
                code = w;
            }
            // Only the first code uses the position range. The other five, including the X parts
            // of the handles, are scaled by the value range, just as writeToBuffer encodes them.
            c[j] = decode(code, j == 0 ? positionRange : valueRange, bits);
        }
        mKeys[i] = makeKey(c[0], c[1], Vector2(c[2], c[3]), Vector2(c[4], c[5]));
    }
}

// The sections may come in any order and unknown elements are passed over. A null root loads
// nothing and still returns true.
bool BezierCurve::loadFromXmlNode(_xmlNode* root)
{
    for (xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (isElement(child, "PreLoop")) {
            mPreLoop = readLoopElement(child, true, true);
        } else if (isElement(child, "PostLoop")) {
            mPostLoop = readLoopElement(child, false, true);
        } else if (isElement(child, "Keys")) {
            for (xmlNode* keyNode = child->children; keyNode != nullptr; keyNode = keyNode->next) {
                if (!isElement(keyNode, "Key")) {
                    continue;
                }
                float const position = readFloatAttribute(keyNode, "position");
                float const value = readFloatAttribute(keyNode, "value");
                Logger::printf("Ostra", Logger::SV_DEBUG, "Keys -> got content! position: [%f] value: [%f]\n",
                               static_cast<double>(position), static_cast<double>(value));
                addCurveKey(makeKey(position, value, readHandle(keyNode, "handle_left"),
                                    readHandle(keyNode, "handle_right")));
            }
        }
    }
    return true;
}

CompressionRecord BezierCurve::getMinMaxNonTimeValue() const
{
    CompressionRecord range = {0.0f, 0.0f};
    // The first key seeds the range below, so a curve without keys has to leave here, with a range
    // of 0 to 0.
    if (mKeys.empty()) {
        return range;
    }
    range.min = range.max = mKeys[0].value;
    for (unsigned i = 1; i < mKeys.size(); ++i) {
        CurveKey const& key = mKeys[i];
        Logger::printf("Ostra", Logger::SV_DEBUG, "key: [%i] pos: [%f] val: [%f] tanIn: [%f] tanOut: [%f]\n",
                       static_cast<int>(i), static_cast<double>(key.position), static_cast<double>(key.value),
                       static_cast<double>(key.tangentIn), static_cast<double>(key.tangentOut));
        Vector2 const right = rightHandle(key);
        for (float v : {key.value, key.tangentIn, key.tangentOut, right.X, right.Y}) {
            range.min = std::min(range.min, v);
            range.max = std::max(range.max, v);
        }
    }
    return range;
}

// Must take the same branch as writeToBuffer for the same flags, since the result is the room that
// call needs. Three keys with 16-bit codes take 4 + 3 * 12 = 40 bytes.
unsigned BezierCurve::getWriteSize(unsigned flags) const
{
    int const bits = codeBits(flags);
    if (flags == 0 || (flags & CCF_POSITION_AND_VALUE) || bits == 0) {
        return Curve::getWriteSize(flags);
    }
    return 4 + mKeys.size() * sixCodeKeySize(bits);
}

// The buffer must hold getWriteSize(flags) bytes, as nothing here checks its end. Returns the
// number of bytes written.
unsigned BezierCurve::writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                                   CompressionRecord const& valueRange) const
{
    int const bits = codeBits(flags);
    if (flags == 0 || (flags & CCF_POSITION_AND_VALUE) || bits == 0) {
        return Curve::writeToBuffer(buffer, flags, positionRange, valueRange);
    }
    char* out = buffer;
    putU32(out, mKeys.size());
    for (unsigned i = 0; i < mKeys.size(); ++i) {
        CurveKey const& key = mKeys[i];
        Vector2 const right = rightHandle(key);
        bool const valueUp = key.value >= 0.0f;
        putCode(out, encodeWrapped(key.position, positionRange, bits, key.position >= 0.0f), bits);
        // The order is fixed by the reading constructor: value, left handle X and Y, then right
        // handle X and Y.
        for (float v : {key.value, key.tangentIn, key.tangentOut, right.X, right.Y}) {
            putCode(out, encodeWrapped(v, valueRange, bits, valueUp), bits);
        }
    }
    return static_cast<unsigned>(out - buffer);
}

// Uses only the Y parts of the handles, as absolute control values and not as offsets from the
// keys. At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125, so the values 0 and 8 with
// controls 2 and 6 give 0.75 + 2.25 + 1 = 4.
float BezierCurve::BezierInterp(CurveKey const& from, CurveKey const& to, float t)
{
    float const u = 1.0f - t;
    float const p1 = rightHandle(from).Y;
    float const p2 = to.tangentOut;
    return u * u * u * from.value + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * to.value;
}

float BezierCurve::_evaluateCurve(float position, float offset) const
{
    int from = 0;
    int to = 0;
    // findSegment supplies both key indices and the fraction between them. The lookup below needs
    // a curve with at least one key.
    float const t = findSegment(position, from, to);
    return offset + BezierInterp(mKeys[from], mKeys[to], t);
}

}  // namespace Ostra
