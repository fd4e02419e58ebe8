// Services::PlistValue and the XML property-list form the services keep their
// local files in (the asset catalogue, queues): a tree of strings, integers,
// reals, booleans, arrays and dictionaries under a "plist" root.
//
// Reading is for files that may have been tampered with: any malformed or
// unexpected part gives a neutral value or a refusal, never a crash. Trees
// deeper than kMaxDepth are refused. <data> and <date> elements read as
// strings holding their text. Dictionaries keep their keys in file order; a
// repeated key keeps its last value.
//
// Writing produces the usual XML form (no DOCTYPE line) with tab indentation.
// Thread: reading uses libxml2 and belongs to the main thread; writing is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Services {

class PlistValue {
public:
    enum Type { Null, String, Integer, Real, Boolean, Array, Dictionary };

    PlistValue() : mType(Null), mInteger(0), mReal(0.0), mBoolean(false) {}
    static PlistValue string(std::string const& text);
    static PlistValue integer(int64_t value);
    static PlistValue real(double value);
    static PlistValue boolean(bool value);
    static PlistValue array();
    static PlistValue dictionary();

    Type type() const { return mType; }

    // Typed reads: the value when it has that type, else the neutral value.
    std::string asString() const { return mType == String ? mText : std::string(); }
    int64_t asInteger() const;  // Integer; a Real truncated when in range; else 0
    double asReal() const;      // Real or Integer; else 0
    bool asBoolean() const;     // Boolean, or a non-zero number; else false

    // Arrays.
    std::vector<PlistValue> const& items() const { return mItems; }
    void append(PlistValue const& value) { mItems.push_back(value); }

    // Dictionaries: the value of `key`, or null.
    PlistValue const* valueForKey(std::string const& key) const;
    // Adds or replaces (keeping the first position).
    void setValueForKey(std::string const& key, PlistValue const& value);
    std::vector<std::pair<std::string, PlistValue>> const& entries() const { return mEntries; }

    static const int kMaxDepth = 64;

private:
    Type mType;
    std::string mText;
    int64_t mInteger;
    double mReal;
    bool mBoolean;
    std::vector<PlistValue> mItems;
    std::vector<std::pair<std::string, PlistValue>> mEntries;
};

// Parses an XML property list; false (and `out` Null) when it does not parse,
// has another root or is nested too deeply.
bool parseXMLPropertyList(char const* data, std::size_t length, PlistValue& out);

// The XML property-list text of `value`. Texts must pass isXMLText; others
// are written as empty strings (and keys as empty keys).
std::string writeXMLPropertyList(PlistValue const& value);

// Whether XML can carry the text unchanged: valid UTF-8 without control
// characters other than tab, line feed and carriage return.
bool isXMLText(std::string const& text);

}  // namespace Services
