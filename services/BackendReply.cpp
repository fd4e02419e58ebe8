#include "services/BackendReply.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Services {

namespace {

// Walks the object table of a binary property list. Shared sub-objects are
// allowed, but the total number of values built is capped so that a small
// file of repeated references cannot expand without bound.
class BinaryReader {
public:
    BinaryReader(unsigned char const* bytes, std::size_t length) : mBytes(bytes), mLength(length) {}

    bool read(PlistValue& out)
    {
        if (mLength < 8 + 32 || std::memcmp(mBytes, "bplist00", 8) != 0) {
            return false;
        }
        unsigned char const* trailer = mBytes + mLength - 32;
        mOffsetSize = trailer[6];
        mRefSize = trailer[7];
        uint64_t const objectCount = bigEndian(trailer + 8, 8);
        uint64_t const top = bigEndian(trailer + 16, 8);
        uint64_t const tableOffset = bigEndian(trailer + 24, 8);
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || objectCount == 0 ||
            top >= objectCount || tableOffset < 8 || tableOffset >= mLength - 32) {
            return false;
        }
        uint64_t const tableBytes = mLength - 32 - tableOffset;
        if (objectCount > tableBytes / mOffsetSize) {
            return false;
        }
        mObjectCount = objectCount;
        mTableOffset = tableOffset;
        mBudget = 4 * 1024 + objectCount * 4;
        return readObject(top, 0, out);
    }

private:
    static uint64_t bigEndian(unsigned char const* p, unsigned size)
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            value = (value << 8) | p[i];
        }
        return value;
    }

    // True when [offset, offset + size) lies within the object area.
    bool inObjects(uint64_t offset, uint64_t size) const
    {
        return offset >= 8 && offset <= mTableOffset && size <= mTableOffset - offset;
    }

    bool offsetOf(uint64_t index, uint64_t& offset) const
    {
        if (index >= mObjectCount) {
            return false;
        }
        offset = bigEndian(mBytes + mTableOffset + index * mOffsetSize, mOffsetSize);
        return inObjects(offset, 1);
    }

    // The count of a marker's low nibble, or the integer object after it.
    bool lengthOf(uint64_t& offset, unsigned nibble, uint64_t& count) const
    {
        ++offset;
        if (nibble != 0xF) {
            count = nibble;
            return true;
        }
        if (!inObjects(offset, 1) || (mBytes[offset] & 0xF0) != 0x10) {
            return false;
        }
        unsigned const size = 1u << (mBytes[offset] & 0x0F);
        if (size > 8 || !inObjects(offset + 1, size)) {
            return false;
        }
        count = bigEndian(mBytes + offset + 1, size);
        offset += 1 + size;
        return true;
    }

    static void appendUTF8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 63));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 63));
            out += static_cast<char>(0x80 | (c & 63));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 63));
            out += static_cast<char>(0x80 | ((c >> 6) & 63));
            out += static_cast<char>(0x80 | (c & 63));
        }
    }

    bool readUTF16(uint64_t offset, uint64_t units, std::string& out) const
    {
        if (units > mLength / 2 || !inObjects(offset, units * 2)) {
            return false;
        }
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t c = static_cast<uint32_t>(bigEndian(mBytes + offset + i * 2, 2));
            if (c >= 0xD800 && c < 0xDC00) {
                if (i + 1 >= units) {
                    return false;
                }
                uint32_t const low = static_cast<uint32_t>(bigEndian(mBytes + offset + (i + 1) * 2, 2));
                if (low < 0xDC00 || low >= 0xE000) {
                    return false;
                }
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c < 0xE000) {
                return false;
            }
            appendUTF8(out, c);
        }
        return true;
    }

    bool readObject(uint64_t index, int depth, PlistValue& out)
    {
        uint64_t offset = 0;
        if (depth > PlistValue::kMaxDepth || mBudget == 0 || !offsetOf(index, offset)) {
            return false;
        }
        --mBudget;
        unsigned char const marker = mBytes[offset];
        unsigned const kind = marker >> 4;
        unsigned const nibble = marker & 0x0F;
        switch (kind) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                out = PlistValue::boolean(marker == 0x09);
                return true;
            }
            if (marker == 0x00) {
                out = PlistValue();
                return true;
            }
            return false;
        case 0x1: {
            unsigned const size = 1u << nibble;
            if (size > 16 || !inObjects(offset + 1, size)) {
                return false;
            }
            // 16-byte integers carry their value in the low 8 bytes.
            uint64_t const raw = bigEndian(mBytes + offset + 1 + (size == 16 ? 8 : 0), size == 16 ? 8 : size);
            int64_t value = static_cast<int64_t>(raw);
            out = PlistValue::integer(value);
            return true;
        }
        case 0x2:
        case 0x3: {
            unsigned const size = kind == 0x3 ? 8 : 1u << nibble;
            if ((size != 4 && size != 8) || (kind == 0x3 && nibble != 3) || !inObjects(offset + 1, size)) {
                return false;
            }
            uint64_t const raw = bigEndian(mBytes + offset + 1, size);
            double value = 0.0;
            if (size == 4) {
                uint32_t const bits = static_cast<uint32_t>(raw);
                float f;
                std::memcpy(&f, &bits, 4);
                value = f;
            } else {
                std::memcpy(&value, &raw, 8);
            }
            out = PlistValue::real(value);
            return true;
        }
        case 0x4:
        case 0x5: {
            uint64_t count = 0;
            if (!lengthOf(offset, nibble, count) || !inObjects(offset, count)) {
                return false;
            }
            out = PlistValue::string(std::string(reinterpret_cast<char const*>(mBytes + offset), count));
            return true;
        }
        case 0x6: {
            uint64_t count = 0;
            std::string text;
            if (!lengthOf(offset, nibble, count) || !readUTF16(offset, count, text)) {
                return false;
            }
            out = PlistValue::string(text);
            return true;
        }
        case 0xA:
        case 0xD: {
            uint64_t count = 0;
            if (!lengthOf(offset, nibble, count)) {
                return false;
            }
            uint64_t const refs = kind == 0xD ? 2 : 1;
            if (count > mObjectCount * 2 || !inObjects(offset, count * refs * mRefSize)) {
                return false;
            }
            out = kind == 0xD ? PlistValue::dictionary() : PlistValue::array();
            for (uint64_t i = 0; i < count; ++i) {
                PlistValue value;
                uint64_t const valueRef = bigEndian(mBytes + offset + (i + count * (refs - 1)) * mRefSize, mRefSize);
                if (!readObject(valueRef, depth + 1, value)) {
                    return false;
                }
                if (kind == 0xA) {
                    out.append(value);
                    continue;
                }
                PlistValue key;
                uint64_t const keyRef = bigEndian(mBytes + offset + i * mRefSize, mRefSize);
                if (!readObject(keyRef, depth + 1, key) || key.type() != PlistValue::String) {
                    return false;
                }
                out.setValueForKey(key.asString(), value);
            }
            return true;
        }
        default:
            return false;
        }
    }

    unsigned char const* mBytes;
    std::size_t mLength;
    unsigned mOffsetSize = 0;
    unsigned mRefSize = 0;
    uint64_t mObjectCount = 0;
    uint64_t mTableOffset = 0;
    uint64_t mBudget = 0;
};

}  // namespace

bool parseBinaryPropertyList(char const* data, std::size_t length, PlistValue& out)
{
    out = PlistValue();
    if (!data) {
        return false;
    }
    BinaryReader reader(reinterpret_cast<unsigned char const*>(data), length);
    PlistValue value;
    if (!reader.read(value)) {
        return false;
    }
    out = value;
    return true;
}

bool parseBackendReply(char const* data, std::size_t length, PlistValue& out)
{
    out = PlistValue();
    if (!data || length == 0) {
        return false;
    }
    if (length >= 8 && std::memcmp(data, "bplist", 6) == 0) {
        return parseBinaryPropertyList(data, length, out);
    }
    return parseXMLPropertyList(data, length, out);
}

}  // namespace Services
