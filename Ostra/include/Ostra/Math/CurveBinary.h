// The byte-level pieces of binary curve collections: the compression range
// record, a bounded little-endian reader, and the code encoding shared by the
// curve writers and readers.
//
// Collection data can come from downloads, so the reader never trusts a count
// or a length: every read is checked against the end of the buffer, and a read
// that does not fit marks the reader failed, reads as zero and leaves the
// position where it was. Callers test failed() once after a whole record.
// Numbers are little-endian, floats IEEE-754 single precision, nothing aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ostra {

// A range onto which 8-bit or 16-bit codes are spread (8 bytes: min, max).
struct CompressionRecord {
    float min;
    float max;
};

// Bits of a collection's compression flags.
enum CurveCompressionFlags : unsigned {
    CCF_8BIT = 1,               // 8-bit codes
    CCF_16BIT = 2,              // 16-bit codes (8-bit wins when both are set)
    CCF_POSITION_AND_VALUE = 4, // keys keep only position and value; range table in the header
};

class CurveBinaryReader {
public:
    // Reads `size` bytes at `data`, starting at `offset`. The bytes stay the caller's.
    CurveBinaryReader(char const* data, size_t size, size_t offset = 0);

    bool readU8(uint8_t& out);
    bool readU16(uint16_t& out);
    bool readU32(uint32_t& out);
    bool readI32(int32_t& out);
    bool readFloat(float& out);
    // Copies `count` raw bytes (zero-fills `out` when they do not fit).
    bool readBytes(void* out, size_t count);
    bool skip(size_t count);

    // True when `count` records of `recordSize` bytes remain; otherwise marks the
    // reader failed. Call before allocating anything a count from the data sizes.
    bool require(uint64_t count, uint64_t recordSize);

    void fail() { mFailed = true; }
    bool failed() const { return mFailed; }
    size_t offset() const { return mOffset; }
    size_t size() const { return mSize; }
    size_t remaining() const { return mSize - mOffset; }
    bool atEnd() const { return mOffset == mSize; }
    char const* current() const { return mData + mOffset; }

private:
    char const* mData;
    size_t mSize;
    size_t mOffset;
    bool mFailed;
};

namespace CurveBinary {

// Bits per code for a flags word: 8, 16, or 0 for uncompressed values.
int codeBits(unsigned flags);

// Code -> value: range.min + code × (range.max − range.min) / (2^bits − 1).
float decode(uint32_t code, CompressionRecord const& range, int bits);

// Value -> code for the position-and-value layout: rounded half away from zero
// and clamped to 0 .. 2^bits − 1 (anything not finite gives 0).
uint32_t encodeClamped(float x, CompressionRecord const& range, int bits);

// Value -> code for the full-key layout: rounded by +0.5 when `roundUp`, else by
// −0.5, and NOT clamped: the low `bits` bits of the integer are kept. A value
// whose code does not fit in 64 bits (or is not finite) gives 0.
uint32_t encodeWrapped(float x, CompressionRecord const& range, int bits, bool roundUp);

// Little-endian writers; each advances `out` past what it wrote.
void putU8(char*& out, uint8_t value);
void putU16(char*& out, uint16_t value);
void putU32(char*& out, uint32_t value);
void putI32(char*& out, int32_t value);
void putFloat(char*& out, float value);
// A code of `bits` bits (8 or 16).
void putCode(char*& out, uint32_t code, int bits);

}  // namespace CurveBinary

}  // namespace Ostra
