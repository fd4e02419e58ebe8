/*
 * Turns the bytes of a reply into a PlistValue tree and can write such a tree back as a binary
 * property list. parseBackendReply looks at the first bytes and hands the whole buffer to the
 * binary, XML or text parser. The binary reader checks the trailer, then follows references down
 * from the root object through the offset table; the text reader moves one cursor forward by
 * recursive descent. Both fill a local value that is copied out on success, so a failure leaves
 * Null. The writer works in two passes, numbering the objects and then encoding them.
 */
#include "services/BackendReply.h"

#include <algorithm>
#include <cctype>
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
    // Borrows the bytes, so the buffer must outlive the reader.
    BinaryReader(unsigned char const* bytes, std::size_t length) : mBytes(bytes), mLength(length) {}

    // Sets the widths, counts and budget that the other methods depend on, so it must succeed this
    // far before offsetOf or readObject runs.
    bool read(PlistValue& out)
    {
        // 8 header bytes and 32 trailer bytes are the least a file can have; the check also keeps
        // the trailer arithmetic below from wrapping.
        if (mLength < 8 + 32 || std::memcmp(mBytes, "bplist00", 8) != 0) {
            return false;
        }
        unsigned char const* trailer = mBytes + mLength - 32;
        mOffsetSize = trailer[6];
        mRefSize = trailer[7];
        uint64_t const objectCount = bigEndian(trailer + 8, 8);
        uint64_t const top = bigEndian(trailer + 16, 8);
        uint64_t const tableOffset = bigEndian(trailer + 24, 8);
        // Widths above 8 would not fit a uint64_t. The table may not start inside the header or
        // the trailer, and the root must be one of the counted objects.
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || objectCount == 0 ||
            top >= objectCount || tableOffset < 8 || tableOffset >= mLength - 32) {
            return false;
        }
        uint64_t const tableBytes = mLength - 32 - tableOffset;
        // Dividing instead of multiplying means a huge objectCount cannot overflow. With 100 table
        // bytes and 2-byte offsets, at most 50 objects pass.
        if (objectCount > tableBytes / mOffsetSize) {
            return false;
        }
        mObjectCount = objectCount;
        mTableOffset = tableOffset;
        // Ten objects give 4096 + 40 = 4136 values. An object reached by several references is
        // paid for each time it is built.
        mBudget = 4 * 1024 + objectCount * 4;
        return readObject(top, 0, out);
    }

private:
    // Reads size bytes, high byte first: 01 02 gives 0x0102, or 258. The caller has already
    // checked the range, and size is at most 8.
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
        // Comparing size with the room left, after offset is known to be no larger than
        // mTableOffset, avoids the wrap that offset + size could have.
        return offset >= 8 && offset <= mTableOffset && size <= mTableOffset - offset;
    }

    // Maps an object number to its place in the file. read() proved that the table holds
    // mObjectCount entries, so the index check is enough to keep the lookup in bounds.
    bool offsetOf(uint64_t index, uint64_t& offset) const
    {
        if (index >= mObjectCount) {
            return false;
        }
        offset = bigEndian(mBytes + mTableOffset + index * mOffsetSize, mOffsetSize);
        // At least the marker byte must lie in the object area, since readObject reads it straight
        // away.
        return inObjects(offset, 1);
    }

    // The count of a marker's low nibble, or the integer object after it.
    bool lengthOf(uint64_t& offset, unsigned nibble, uint64_t& count) const
    {
        // Steps past the marker, so on success offset is left at the first byte of the contents.
        // For 5F 10 14 the nibble is 15, the integer is one byte long, the count is 20 and offset
        // has moved by 3.
        ++offset;
        if (nibble != 0xF) {
            count = nibble;
            return true;
        }
        if (!inObjects(offset, 1) || (mBytes[offset] & 0xF0) != 0x10) {
            return false;
        }
        unsigned const size = 1u << (mBytes[offset] & 0x0F);
        // The shift can give up to 32768; sizes beyond 8 bytes are refused before bigEndian could
        // drop their high bits.
        if (size > 8 || !inObjects(offset + 1, size)) {
            return false;
        }
        count = bigEndian(mBytes + offset + 1, size);
        offset += 1 + size;
        return true;
    }

    // Expects a code point of at most 0x10FFFF that is not a surrogate; readUTF16 guarantees both.
    // U+00E9 becomes C3 A9.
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
        // The first test bounds units so that units * 2 cannot overflow in the second.
        if (units > mLength / 2 || !inObjects(offset, units * 2)) {
            return false;
        }
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t c = static_cast<uint32_t>(bigEndian(mBytes + offset + i * 2, 2));
            if (c >= 0xD800 && c < 0xDC00) {
                if (i + 1 >= units) {
                    return false;
                }
                // A high surrogate needs its low half next. D83D DE00 gives 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600, and the extra ++i skips the second unit.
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

    // Builds the object at index and, for containers, calls itself for each reference. On failure
    // out may hold a half-filled container, which the callers discard.
    bool readObject(uint64_t index, int depth, PlistValue& out)
    {
        uint64_t offset = 0;
        // A container that refers to itself ends here, at the depth limit or when the budget is
        // spent, so no separate record of visited objects is needed.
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
            // The nibble is a power of two: 0x13 means 2^3 = 8 bytes. Sizes above 16 are refused.
            unsigned const size = 1u << nibble;
            if (size > 16 || !inObjects(offset + 1, size)) {
                return false;
            }
            // 16-byte integers carry their value in the low 8 bytes.
            uint64_t const raw = bigEndian(mBytes + offset + 1 + (size == 16 ? 8 : 0), size == 16 ? 8 : size);
            // Shorter integers are zero-extended, so a single byte FF is 255, while eight FF bytes
            // become -1.
            int64_t value = static_cast<int64_t>(raw);
            out = PlistValue::integer(value);
            return true;
        }
        case 0x2:
        // Kind 3 is accepted with an 8-byte body only, and ends up as a plain real number like
        // kind 2.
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
                // Copying the bits reinterprets them as a float; a cast would convert the
                // integer's numeric value instead.
                std::memcpy(&f, &bits, 4);
                value = f;
            } else {
                std::memcpy(&value, &raw, 8);
            }
            out = PlistValue::real(value);
            return true;
        }
        case 0x4:
        // Both kinds become String values holding the bytes as they are. Nothing here checks that
        // they are ASCII or UTF-8, so such a value may be one that the writer refuses.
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
            // The count is in UTF-16 units, not bytes; readUTF16 doubles it for its range check.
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
            // A dictionary stores all its key references and then all its value references, so it
            // needs two per entry.
            uint64_t const refs = kind == 0xD ? 2 : 1;
            // Bounding count by the object count, itself bounded by the file size, keeps the
            // product in the second test from overflowing.
            if (count > mObjectCount * 2 || !inObjects(offset, count * refs * mRefSize)) {
                return false;
            }
            out = kind == 0xD ? PlistValue::dictionary() : PlistValue::array();
            for (uint64_t i = 0; i < count; ++i) {
                PlistValue value;
                // For a dictionary of 3 entries, entry 1 has its key in slot 1 and its value in
                // slot 1 + 3 = 4. For an array the added part is 0.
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
                // Keys are full objects and use up budget too. A key that is not text fails the
                // whole parse.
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
    // Values that may still be built; readObject takes one off for each object before decoding it.
    uint64_t mBudget = 0;
};

}  // namespace

// Clears out first, so it is Null on each failing path, including a null data pointer.
bool parseBinaryPropertyList(char const* data, std::size_t length, PlistValue& out)
{
    out = PlistValue();
    if (!data) {
        return false;
    }
    BinaryReader reader(reinterpret_cast<unsigned char const*>(data), length);
    // A separate value keeps a partly built tree from reaching the caller.
    PlistValue value;
    if (!reader.read(value)) {
        return false;
    }
    out = value;
    return true;
}

namespace {

// Big-endian `value` in `size` bytes.
void appendBigEndian(std::string& out, uint64_t value, unsigned size)
{
    for (unsigned i = size; i-- > 0;) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Picks the narrowest of the widths 1, 2, 4 and 8 that holds value; 300 takes 2 and 70000 takes 4.
unsigned bytesFor(uint64_t value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

// The UTF-16 units of UTF-8 `text`; false when it is not UTF-8.
bool toUTF16(std::string const& text, std::vector<uint16_t>& units)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        uint32_t c = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            // The lead byte gives the top bits and the number of continuation bytes to follow,
            // each adding 6 bits. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= text.size()) {
            return false;  // cut short
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char const next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // The least code point for each sequence length. C0 80 decodes to 0, below 0x80, so this
        // overlong form is refused; surrogates and values above 0x10FFFF are refused too.
        static uint32_t const kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            return false;
        }
        if (c >= 0x10000) {
            // Splits a large code point into a pair: 0x1F600 - 0x10000 = 0xF600, which gives D83D
            // and DE00.
            c -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
        i += extra + 1;
    }
    return true;
}

// Writes one tree per instance, since mObjects is not emptied between calls. Its entries point
// into the tree, which must stay unchanged until write returns. {a: 1} becomes three objects, the
// dictionary, the key and the integer, at offsets 8, 11 and 13, with the table at 22.
class BinaryWriter {
public:
    bool write(PlistValue const& root, std::string& out)
    {
        // Flattening comes first because the width of a reference depends on the final number of
        // objects, and that width must be known before a container is encoded.
        _flatten(root);
        mRefSize = bytesFor(mObjects.size());
        std::string body = "bplist00";
        std::vector<uint64_t> offsets;
        for (Object const& object : mObjects) {
            offsets.push_back(body.size());
            if (!_encode(object, body)) {
                return false;
            }
        }
        uint64_t const tableOffset = body.size();
        // Each object starts before the table, so a width that holds tableOffset holds all the
        // offsets.
        unsigned const offsetSize = bytesFor(tableOffset);
        for (uint64_t offset : offsets) {
            appendBigEndian(body, offset, offsetSize);
        }
        // The 32-byte trailer: 6 zero bytes, the two widths, then three 8-byte numbers, in the
        // places where BinaryReader::read looks for them.
        body.append(6, '\0');
        body += static_cast<char>(offsetSize);
        body += static_cast<char>(mRefSize);
        appendBigEndian(body, mObjects.size(), 8);
        // The root is object 0 because _flatten numbers a value before its children.
        appendBigEndian(body, 0, 8);
        appendBigEndian(body, tableOffset, 8);
        // Swapping at the very end leaves out untouched when an object fails to encode.
        out.swap(body);
        return true;
    }

private:
    struct Object {
        PlistValue const* value;    // null: a dictionary key
        std::string const* key;
        std::vector<uint64_t> refs;  // arrays: items; dictionaries: keys, then values
    };

    // Gives value and all below it their numbers, parent first, and returns the number of value.
    // Equal values are not merged.
    uint64_t _flatten(PlistValue const& value)
    {
        uint64_t const index = mObjects.size();
        mObjects.push_back(Object{&value, nullptr, {}});
        std::vector<uint64_t> refs;
        if (value.type() == PlistValue::Array) {
            for (PlistValue const& item : value.items()) {
                refs.push_back(_flatten(item));
            }
        } else if (value.type() == PlistValue::Dictionary) {
            std::vector<uint64_t> values;
            for (auto const& entry : value.entries()) {
                // The key takes the next number and its value the one after. For {a: (x), b: y}
                // the keys are 1 and 4 and the values 2 and 5, so the list becomes 1, 4, 2, 5.
                refs.push_back(mObjects.size());
                mObjects.push_back(Object{nullptr, &entry.first, {}});
                values.push_back(_flatten(entry.second));
            }
            refs.insert(refs.end(), values.begin(), values.end());
        }
        // Goes through the index because the recursive calls may have grown mObjects and moved its
        // elements; a reference taken earlier could dangle.
        mObjects[index].refs = refs;
        return index;
    }

    // The inverse of lengthOf. Counts up to 14 fit the marker; 15 is the sign that an integer
    // follows. 300 items of kind 5 give 5F 11 01 2C.
    static void _marker(std::string& out, unsigned kind, uint64_t count)
    {
        if (count < 15) {
            out += static_cast<char>((kind << 4) | count);
            return;
        }
        out += static_cast<char>((kind << 4) | 0x0F);
        unsigned const size = bytesFor(count);
        out += static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
        appendBigEndian(out, count, size);
    }

    static bool _text(std::string const& text, std::string& out)
    {
        // ASCII text is stored one byte per character, other text as UTF-16. Empty text counts as
        // ASCII and becomes the single byte 50.
        bool const ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            _marker(out, 0x5, text.size());
            out += text;
            return true;
        }
        std::vector<uint16_t> units;
        if (!toUTF16(text, units)) {
            return false;
        }
        // The count is of units, so a character outside the basic plane counts as two.
        _marker(out, 0x6, units.size());
        for (uint16_t unit : units) {
            appendBigEndian(out, unit, 2);
        }
        return true;
    }

    // Needs mRefSize and the refs filled by _flatten. It appends to out even when it later fails,
    // which is harmless because write drops the body.
    bool _encode(Object const& object, std::string& out) const
    {
        if (!object.value) {
            return _text(*object.key, out);
        }
        PlistValue const& value = *object.value;
        switch (value.type()) {
        case PlistValue::Null:
            out += '\0';
            return true;
        case PlistValue::Boolean:
            out += static_cast<char>(value.asBoolean() ? 0x09 : 0x08);
            return true;
        case PlistValue::Integer:
            // Integers take the 8-byte form whatever their size, since the reader takes shorter
            // ones as unsigned and would turn a one-byte -1 into 255.
            out += static_cast<char>(0x13);
            appendBigEndian(out, static_cast<uint64_t>(value.asInteger()), 8);
            return true;
        case PlistValue::Real: {
            double const real = value.asReal();
            uint64_t bits = 0;
            std::memcpy(&bits, &real, 8);
            out += static_cast<char>(0x23);
            appendBigEndian(out, bits, 8);
            return true;
        }
        case PlistValue::String:
            return _text(value.asString(), out);
        case PlistValue::Array:
        case PlistValue::Dictionary: {
            bool const dictionary = value.type() == PlistValue::Dictionary;
            // refs holds two numbers per dictionary entry, but the marker counts entries.
            _marker(out, dictionary ? 0xD : 0xA, dictionary ? object.refs.size() / 2 : object.refs.size());
            for (uint64_t ref : object.refs) {
                appendBigEndian(out, ref, mRefSize);
            }
            return true;
        }
        }
        return false;
    }

    std::vector<Object> mObjects;
    unsigned mRefSize = 1;
};

}  // namespace

bool writeBinaryPropertyList(PlistValue const& value, std::string& out)
{
    return BinaryWriter().write(value, out);
}

namespace {

// The old text form: strings (bare or quoted), dictionaries "{ k = v; }",
// arrays "( a, b )" and data "<hex>" (read as the text of its digits), with
// comments. Every scalar is text.
class TextReader {
public:
    // Keeps pointers into the caller's buffer, which needs no terminating zero because the reader
    // stops at mEnd.
    TextReader(char const* data, std::size_t length) : mText(data), mEnd(data + length) {}

    bool read(PlistValue& out)
    {
        if (!_value(out, 0)) {
            return false;
        }
        _skip();
        return mText == mEnd;  // nothing may follow the root
    }

private:
    static bool _bare(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$+/:.-", c) != nullptr;
    }

    void _skip()
    {
        while (mText < mEnd) {
            if (std::isspace(static_cast<unsigned char>(*mText))) {
                ++mText;
            } else if (mEnd - mText >= 2 && mText[0] == '/' && mText[1] == '/') {
                while (mText < mEnd && *mText != '\n') {
                    ++mText;
                }
            } else if (mEnd - mText >= 2 && mText[0] == '/' && mText[1] == '*') {
                char const* close = nullptr;
                for (char const* at = mText + 2; at + 1 < mEnd; ++at) {
                    if (at[0] == '*' && at[1] == '/') {
                        close = at;
                        break;
                    }
                }
                mText = close ? close + 2 : mEnd;
            } else {
                return;
            }
        }
    }

    // Must be called with the cursor on the opening quote, and leaves it after the closing one.
    // Reaching the end first, even just after a backslash, is a failure.
    bool _quoted(std::string& out)
    {
        ++mText;  // the opening quote
        while (mText < mEnd && *mText != '"') {
            char c = *mText++;
            if (c == '\\') {
                if (mText >= mEnd) {
                    return false;
                }
                c = *mText++;
                switch (c) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                default: break;  // \" \\ and any other character stand for themselves
                }
            }
            out += c;
        }
        if (mText >= mEnd) {
            return false;
        }
        ++mText;
        return true;
    }

    // Reads one value and leaves the cursor right after it; trailing blanks and comments are the
    // caller's to skip. Nested values call it again with depth + 1.
    bool _value(PlistValue& out, int depth)
    {
        _skip();
        if (mText >= mEnd || depth > PlistValue::kMaxDepth) {
            return false;
        }
        char const c = *mText;
        if (c == '"') {
            std::string text;
            if (!_quoted(text)) {
                return false;
            }
            out = PlistValue::string(text);
            return true;
        }
        if (c == '<') {
            // memchr keeps the search within the buffer. The text between the brackets is kept as
            // written, without checking for digits or removing spaces.
            char const* close = static_cast<char const*>(std::memchr(mText, '>', mEnd - mText));
            if (!close) {
                return false;
            }
            out = PlistValue::string(std::string(mText + 1, close));
            mText = close + 1;
            return true;
        }
        if (c == '{' || c == '(') {
            bool const dictionary = c == '{';
            char const closing = dictionary ? '}' : ')';
            out = dictionary ? PlistValue::dictionary() : PlistValue::array();
            ++mText;
            for (;;) {
                _skip();
                // Testing for the closing bracket before each item allows empty containers and a
                // comma after the last array item.
                if (mText < mEnd && *mText == closing) {
                    ++mText;
                    return true;
                }
                PlistValue first;
                if (!_value(first, depth + 1)) {
                    return false;
                }
                _skip();
                if (dictionary) {
                    PlistValue second;
                    // The order matters: the end test comes before the read that also steps over
                    // '='. Each entry needs its own semicolon, the last one included.
                    if (first.type() != PlistValue::String || mText >= mEnd || *mText++ != '=' ||
                        !_value(second, depth + 1)) {
                        return false;
                    }
                    _skip();
                    if (mText >= mEnd || *mText++ != ';') {
                        return false;
                    }
                    out.setValueForKey(first.asString(), second);
                } else {
                    out.append(first);
                    // Without a comma the list must end here, so ( a b ) is refused.
                    if (mText < mEnd && *mText == ',') {
                        ++mText;
                    } else if (mText >= mEnd || *mText != ')') {
                        return false;
                    }
                }
            }
        }
        char const* const start = mText;
        while (mText < mEnd && _bare(*mText)) {
            ++mText;
        }
        // No bare character at all means that no value starts here, for example at a stray bracket
        // or comma.
        if (mText == start) {
            return false;
        }
        out = PlistValue::string(std::string(start, mText));
        return true;
    }

    char const* mText;
    char const* mEnd;
};

}  // namespace

bool parseTextPropertyList(char const* data, std::size_t length, PlistValue& out)
{
    out = PlistValue();
    if (!data) {
        return false;
    }
    PlistValue value;
    if (!TextReader(data, length).read(value)) {
        return false;
    }
    out = value;
    return true;
}

// Chooses the parser from the content alone and tries just that one: a failure is not followed by
// an attempt at another form.
bool parseBackendReply(char const* data, std::size_t length, PlistValue& out)
{
    out = PlistValue();
    if (!data || length == 0) {
        return false;
    }
    // Six letters are enough to choose the binary reader, which then insists on bplist00; other
    // versions are refused there, not tried as text.
    if (length >= 8 && std::memcmp(data, "bplist", 6) == 0) {
        return parseBinaryPropertyList(data, length, out);
    }
    // XML begins with its declaration or root element; anything else is the old text form.
    std::size_t first = 0;
    while (first < length && std::isspace(static_cast<unsigned char>(data[first]))) {
        ++first;
    }
    // A '<' can also open data in the text form, so the next character decides: <?xml or <plist
    // goes to the XML parser, <0123> to the text one.
    if (first < length && data[first] == '<' && length - first > 1 &&
        (data[first + 1] == '?' || data[first + 1] == '!' || std::isalpha(static_cast<unsigned char>(data[first + 1])))) {
        return parseXMLPropertyList(data, length, out);
    }
    return parseTextPropertyList(data, length, out);
}

}  // namespace Services
