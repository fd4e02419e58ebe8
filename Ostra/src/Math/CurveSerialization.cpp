// The per-curve bodies of binary collections: readers (constructors from a
// buffer) and writers. The collection header and the names around the bodies
// belong to the CurveManager and to the tools that make collections.
#include "Ostra/Math/Curve.h"

namespace Ostra {

using namespace CurveBinary;

namespace {

unsigned const kUncompressedHeader = 4;   // key count
unsigned const kUncompressedTrailer = 16; // loop rules, length, inverse length

// The layout bits that exist; other bits name no layout.
unsigned const kLayoutBits = CCF_8BIT | CCF_16BIT | CCF_POSITION_AND_VALUE;

// Two fields for each key: one byte each, two bytes each, or plain floats of four bytes when bits
// is 0.
unsigned positionAndValueKeySize(int bits)
{
    return bits == 8 ? 2 : (bits == 16 ? 4 : 8);
}

// Four codes and one continuity byte: 4 * 1 + 1 = 5 or 4 * 2 + 1 = 9. This layout has no plain
// float form, so bits must be 8 or 16 here.
unsigned fullKeySize(int bits)
{
    return bits == 8 ? 5 : 9;
}

// The order must match writeToBuffer. The six fields take 24 bytes, and the size checks use
// sizeof(CurveKey), so the structure has to stay exactly that large.
void readKey(CurveBinaryReader& in, CurveKey& key)
{
    in.readFloat(key.position);
    in.readFloat(key.value);
    in.readFloat(key.tangentIn);
    in.readFloat(key.tangentOut);
    in.readI32(key.continuity);
    in.readI32(key.extra);
}

uint32_t readCode(CurveBinaryReader& in, int bits)
{
    if (bits == 8) {
        uint8_t code = 0;
        in.readU8(code);
        return code;
    }
    uint16_t code = 0;
    in.readU16(code);
    return code;
}

}  // namespace

// Reads the uncompressed body: count, keys, loop rules, length and inverse length. Failure shows
// only in the reader, so the caller must check it; the curve itself is then empty.
Curve::Curve(CurveBinaryReader& in) : Curve()
{
    uint32_t count = 0;
    in.readU32(count);
    // The count is checked against the bytes left before the resize, so a damaged count cannot ask
    // for a huge allocation.
    if (!in.require(count, sizeof(CurveKey))) {
        return;
    }
    mKeys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        readKey(in, mKeys[i]);
    }
    int32_t pre = 0;
    int32_t post = 0;
    in.readI32(pre);
    in.readI32(post);
    // The length and its inverse are taken as stored and not worked out again from the keys.
    in.readFloat(mLength);
    in.readFloat(mInvLength);
    mPreLoop = pre;
    mPostLoop = post;
    // One check covers all the reads above, because the failure flag stays set. The fields return
    // to their default state so that no half-read curve remains.
    if (in.failed()) {
        mKeys.clear();
        mPreLoop = mPostLoop = CurveLoopType_Constant;
        mLength = mInvLength = 0.0f;
    }
}

// The compressed body holds keys only. Loop rules stay Constant and the length stays 0, which
// evaluate does not need under those rules.
Curve::Curve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
             CompressionRecord const& valueRange)
    : Curve()
{
    readCompressedKeys(in, flags, positionRange, valueRange);
}

// Reads the count and then either position and value alone, or all four coded fields with
// continuity. Fields that a layout leaves out keep what the resize gave them. A failure empties
// the keys and leaves the reader failed.
void Curve::readCompressedKeys(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                               CompressionRecord const& valueRange)
{
    if ((flags & kLayoutBits) == 0) {
        in.fail();  // no compressed layout has these flags
        return;
    }
    int const bits = codeBits(flags);
    uint32_t count = 0;
    in.readU32(count);
    unsigned const keySize =
        (flags & CCF_POSITION_AND_VALUE) ? positionAndValueKeySize(bits) : fullKeySize(bits);
    if (!in.require(count, keySize)) {
        return;
    }
    mKeys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        CurveKey& key = mKeys[i];
        if (flags & CCF_POSITION_AND_VALUE) {
            if (bits == 0) {
                in.readFloat(key.position);
                in.readFloat(key.value);
            } else {
                key.position = decode(readCode(in, bits), positionRange, bits);
                key.value = decode(readCode(in, bits), valueRange, bits);
            }
        } else {
            key.position = decode(readCode(in, bits), positionRange, bits);
            key.value = decode(readCode(in, bits), valueRange, bits);
            // Tangents have no range of their own and are decoded against the value range, as
            // writeCompressedKeys encodes them.
            key.tangentIn = decode(readCode(in, bits), valueRange, bits);
            key.tangentOut = decode(readCode(in, bits), valueRange, bits);
            uint8_t continuity = 0;
            in.readU8(continuity);
            key.continuity = continuity;
        }
    }
    if (in.failed()) {
        mKeys.clear();
    }
}

// Must agree with the two writeToBuffer forms, since callers size their buffer by it. Three keys
// take 4 + 3 * 5 = 19 bytes in full 8-bit form and 4 + 3 * 4 = 16 as 16-bit position and value.
// Flags that name no layout give 0.
unsigned Curve::getWriteSize(unsigned flags) const
{
    unsigned const n = mKeys.size();
    if (flags == 0) {
        return kUncompressedHeader + sizeof(CurveKey) * n + kUncompressedTrailer;
    }
    int const bits = codeBits(flags);
    if (flags & CCF_POSITION_AND_VALUE) {
        return kUncompressedHeader + n * positionAndValueKeySize(bits);
    }
    if (bits != 0) {
        return kUncompressedHeader + n * fullKeySize(bits);
    }
    return 0;
}

// The buffer must hold getWriteSize(0) bytes. The return value is the number of bytes written.
unsigned Curve::writeToBuffer(char* buffer) const
{
    char* out = buffer;
    putU32(out, mKeys.size());
    for (unsigned i = 0; i < mKeys.size(); ++i) {
        CurveKey const& key = mKeys[i];
        putFloat(out, key.position);
        putFloat(out, key.value);
        putFloat(out, key.tangentIn);
        putFloat(out, key.tangentOut);
        putI32(out, key.continuity);
        putI32(out, key.extra);
    }
    putI32(out, mPreLoop);
    putI32(out, mPostLoop);
    putFloat(out, mLength);
    putFloat(out, mInvLength);
    return static_cast<unsigned>(out - buffer);
}

unsigned Curve::writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                              CompressionRecord const& valueRange) const
{
    if (flags == 0) {
        return writeToBuffer(buffer);
    }
    // Flags without a known layout write nothing and return 0, the same answer that getWriteSize
    // gives for them.
    if ((flags & CCF_POSITION_AND_VALUE) == 0 && codeBits(flags) == 0) {
        return 0;
    }
    char* out = buffer;
    writeCompressedKeys(out, flags, positionRange, valueRange);
    return static_cast<unsigned>(out - buffer);
}

// Expects flags that name a compressed layout, which writeToBuffer has checked; nothing here
// rejects others. The field order mirrors readCompressedKeys.
void Curve::writeCompressedKeys(char*& out, unsigned flags, CompressionRecord const& positionRange,
                                CompressionRecord const& valueRange) const
{
    int const bits = codeBits(flags);
    putU32(out, mKeys.size());
    for (unsigned i = 0; i < mKeys.size(); ++i) {
        CurveKey const& key = mKeys[i];
        if (flags & CCF_POSITION_AND_VALUE) {
            if (bits == 0) {
                putFloat(out, key.position);
                putFloat(out, key.value);
            } else {
                // This layout clamps, so a key outside the range is stored as the nearest end of
                // it. The full layout below wraps instead, so its ranges must cover the keys.
                putCode(out, encodeClamped(key.position, positionRange, bits), bits);
                putCode(out, encodeClamped(key.value, valueRange, bits), bits);
            }
        } else {
            // The value's sign rounds all three value-range codes, as the
            // format has always done.
            bool const valueUp = key.value >= 0.0f;
            putCode(out, encodeWrapped(key.position, positionRange, bits, key.position >= 0.0f), bits);
            putCode(out, encodeWrapped(key.value, valueRange, bits, valueUp), bits);
            putCode(out, encodeWrapped(key.tangentIn, valueRange, bits, valueUp), bits);
            putCode(out, encodeWrapped(key.tangentOut, valueRange, bits, valueUp), bits);
            // Only the low byte of the continuity is stored, and the extra field is not written at
            // all, so neither a larger continuity nor extra survives this layout.
            putU8(out, static_cast<uint8_t>(key.continuity & 0xFF));
        }
    }
}

}  // namespace Ostra
