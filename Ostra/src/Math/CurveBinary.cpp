/*
 * Reads and writes the little-endian numbers of the binary curve formats and converts floats to
 * and from 8-bit or 16-bit codes. The reader keeps one offset and one failure flag: after the
 * first failed read, later reads fail too and give zeros, so callers can read several fields and
 * test the flag once. The put functions do the reverse through a pointer that they advance. A code
 * counts equal steps from the minimum of a CompressionRecord, so decoding needs the range that was
 * used for encoding.
 */
#include "Ostra/Math/CurveBinary.h"

#include <cmath>
#include <cstring>

namespace Ostra {

// Null data counts as size 0, and a start offset beyond the end creates a reader that has already
// failed.
CurveBinaryReader::CurveBinaryReader(char const* data, size_t size, size_t offset)
    : mData(data), mSize(data != nullptr ? size : 0), mOffset(0), mFailed(false)
{
    if (offset <= mSize) {
        mOffset = offset;
    } else {
        mFailed = true;
        mOffset = mSize;
    }
}

// A failed read clears the output and leaves the offset where it was, so callers never see
// uninitialised bytes.
bool CurveBinaryReader::readBytes(void* out, size_t count)
{
    if (mFailed || count > remaining()) {
        mFailed = true;
        std::memset(out, 0, count);
        return false;
    }
    // The data pointer may be null when the size is 0, and memcpy must not be given a null pointer
    // even for no bytes.
    if (count > 0) {
        std::memcpy(out, mData + mOffset, count);
    }
    mOffset += count;
    return true;
}

bool CurveBinaryReader::skip(size_t count)
{
    if (mFailed || count > remaining()) {
        mFailed = true;
        return false;
    }
    mOffset += count;
    return true;
}

// Checks that this many records can still follow without moving the offset. Callers use it before
// they allocate or loop on a count taken from the file.
bool CurveBinaryReader::require(uint64_t count, uint64_t recordSize)
{
    if (mFailed) {
        return false;
    }
    // Divide rather than multiply: count × recordSize may not fit in 64 bits.
    if (recordSize != 0 && count > remaining() / recordSize) {
        mFailed = true;
        return false;
    }
    return true;
}

bool CurveBinaryReader::readU8(uint8_t& out)
{
    return readBytes(&out, 1);
}

bool CurveBinaryReader::readU16(uint16_t& out)
{
    unsigned char b[2];
    bool const ok = readBytes(b, 2);
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
    out = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return ok;
}

bool CurveBinaryReader::readU32(uint32_t& out)
{
    unsigned char b[4];
    bool const ok = readBytes(b, 4);
    out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
          (static_cast<uint32_t>(b[3]) << 24);
    return ok;
}

bool CurveBinaryReader::readI32(int32_t& out)
{
    uint32_t bits = 0;
    bool const ok = readU32(bits);
    std::memcpy(&out, &bits, sizeof out);
    return ok;
}

bool CurveBinaryReader::readFloat(float& out)
{
    uint32_t bits = 0;
    bool const ok = readU32(bits);
    std::memcpy(&out, &bits, sizeof out);
    return ok;
}

namespace CurveBinary {

namespace {

// The code steps as the collection format fixes them: 1/255 and 1/65535 as floats.
float const kStep8 = 0.003921569f;
float const kStep16 = 0.000015259022f;

float stepFactor(int bits)
{
    return bits == 8 ? kStep8 : kStep16;
}

uint32_t maxCode(int bits)
{
    return bits == 8 ? 0xFFu : 0xFFFFu;
}

}  // namespace

// The 8-bit flag wins if both are set; 0 means that values are stored as plain floats.
int codeBits(unsigned flags)
{
    if (flags & CCF_8BIT) {
        return 8;
    }
    if (flags & CCF_16BIT) {
        return 16;
    }
    return 0;
}

// In a range of 0 to 10 with 8 bits, code 51 gives 51 * 10 / 255, about 2.
float decode(uint32_t code, CompressionRecord const& range, int bits)
{
    return range.min + static_cast<float>(code) * ((range.max - range.min) * stepFactor(bits));
}

// Values outside the range end at code 0 or at the highest code. A range of zero width makes the
// quotient infinite or NaN, which gives code 0 and decodes to the minimum.
uint32_t encodeClamped(float x, CompressionRecord const& range, int bits)
{
    float const step = (range.max - range.min) * stepFactor(bits);
    float const q = (x - range.min) / step;
    if (!std::isfinite(q)) {
        return 0;
    }
    float const rounded = q >= 0.0f ? std::floor(q + 0.5f) : std::floor(q - 0.5f);
    if (rounded < 1.0f) {
        return 0;
    }
    if (rounded >= static_cast<float>(maxCode(bits))) {
        return maxCode(bits);
    }
    return static_cast<uint32_t>(rounded);
}

// Keeps only the low bits instead of clamping, so with 8 bits a code of 256 becomes 0 and -1
// becomes 255. A quotient of 51.2 gives 51 with roundUp and 50 without it.
uint32_t encodeWrapped(float x, CompressionRecord const& range, int bits, bool roundUp)
{
    float const step = (range.max - range.min) * stepFactor(bits);
    float const q = (x - range.min) / step;
    float const rounded = roundUp ? std::floor(q + 0.5f) : std::floor(q - 0.5f);
    // 2^62 keeps the conversion to a 64-bit integer defined.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 4.6116860e18f) {
        return 0;
    }
    int64_t const code = static_cast<int64_t>(rounded);
    return static_cast<uint32_t>(static_cast<uint64_t>(code) & maxCode(bits));
}

// Writes without a bounds check and moves the caller's pointer on; the buffer must have been sized
// beforehand, as with Curve::getWriteSize.
void putU8(char*& out, uint8_t value)
{
    *out++ = static_cast<char>(value);
}

void putU16(char*& out, uint16_t value)
{
    putU8(out, static_cast<uint8_t>(value & 0xFF));
    putU8(out, static_cast<uint8_t>(value >> 8));
}

void putU32(char*& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        putU8(out, static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

void putI32(char*& out, int32_t value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void putFloat(char*& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void putCode(char*& out, uint32_t code, int bits)
{
    if (bits == 8) {
        putU8(out, static_cast<uint8_t>(code & 0xFF));
    } else {
        putU16(out, static_cast<uint16_t>(code & 0xFFFF));
    }
}

}  // namespace CurveBinary

}  // namespace Ostra
