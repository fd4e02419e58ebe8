// Small stateless helpers: number/text conversion, splitting, path and file-name
// handling, a template formatter (StringHelper); one UTF-8 sequence at a time
// (UTF8Helper); local time in seconds (DateTime); plain-path file tests
// (FileHelper); and a profiling hook (ProfileTimer).
//
// Paths use '/' only; extensions include their dot. Asset files go through the
// FileManager, not FileHelper.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Ostra {

class PropertyList;

class StringHelper {
public:
    static constexpr int mDefaultFloatToStrPrecision = 8;

    static std::string intToStr(int value);               // "%i"
    static std::string longToStr(long value);             // "%li"
    static std::string uIntToStr(unsigned int value);     // "%u"
    // Fixed point with `precision` decimals: 1.5 -> "1.50000000".
    // The whole conversion is returned, however long.
    static std::string floatToStr(float value, int precision = mDefaultFloatToStrPrecision);
    static std::string vector2ToStr(Vector2 const& value);  // floatToStr(X) ' ' floatToStr(Y)
    // Strict readers of a whole text as one number: false (out untouched) for an
    // empty text, trailing characters (a NUL byte inside the text among them),
    // an int out of range or a float that is out of range, infinite or not a number.
    static bool parseInt(std::string const& text, int& out);
    static bool parseInt64(std::string const& text, long long& out);
    static bool parseFloat(std::string const& text, float& out);

    // Appends the pieces between delimiters to `out` (not cleared) and returns it.
    // Consecutive delimiters give empty pieces; a trailing delimiter gives no
    // empty last piece; an empty text gives no piece.
    static std::vector<std::string>& split(std::string const& text, char delimiter, std::vector<std::string>& out);
    static std::vector<std::string> split(std::string const& text, char delimiter);

    // Drops a final '\r' when it is the first '\r' of the line; otherwise the line unchanged.
    static std::string cleanLineEnding(std::string const& line);

    static std::string getExtension(std::string const& name);       // ".png"; no dot: the whole name
    static std::string removeExtension(std::string const& name);    // before the last dot
    static std::string changeExtension(std::string const& name, std::string const& extension);
    static std::string getPath(std::string const& path);            // up to and including the last '/'
    static std::string removePath(std::string const& path);         // after the last '/'
    // "a/b/c" -> "a/b/", "a/b/" -> "a/", "/" -> ""; no '/': unchanged.
    static std::string removeLastPathComponent(std::string const& path);
    // base minus one trailing '/', then '/', then tail minus one leading '/'.
    static std::string appendPath(std::string const& base, std::string const& tail);

    static bool stringContains(std::string const& text, std::string const& part);  // "" always occurs
    static std::string toLower(std::string const& text);  // ASCII letters only
    // `text` with its control bytes (a NUL or a line break among them) written
    // as \xNN, so that a line quoting it stays one line and shows all of it.
    static std::string printable(std::string const& text);

    // Fills "%x" placeholders: each '%' is consumed and the character after it
    // names the first key (in key order) that starts with that character; that
    // value's text replaces the pair. A '%' whose next character names no key
    // just disappears; the text before the first '%' is never substituted.
    static std::string formatString(std::string const& text, PropertyList const& values);
};

class UTF8Helper {
public:
    // Length of the sequence a lead byte starts: 1..4, or 0 for a byte that
    // cannot start one (continuation bytes, 0xF8..0xFF).
    static int getNumCodeBytes(unsigned int leadByte);
    // The code point of `count` bytes, continuation bytes unchecked; 0 for a count
    // outside 1..4. Reads all `count` bytes: the caller vouches they exist
    // (decodeNext does the checking for text of unknown quality).
    static int decimalForUTF8Bytes(unsigned char const* bytes, int count);
    // Decodes the sequence at text[pos] without reading text[length] or beyond.
    // Returns the code point and sets `advance` to the bytes consumed. A lead
    // byte that starts no sequence, a sequence cut short by `length`, or a
    // following byte that is not 10xxxxxx decodes as '?' and advances one byte.
    // With pos >= length (nothing left) returns 0 and sets `advance` to 0.
    static int decodeNext(unsigned char const* text, size_t length, size_t pos, int& advance);
};

class DateTime {
public:
    // Now, in Unix seconds, plus the local offset from UTC (daylight saving not
    // added): 2*now - mktime(gmtime(now)). Falls back to plain now when the C
    // library cannot convert the time.
    static int getCurrentUnixLocalTime();
};

class FileHelper {
public:
    static bool fileExists(std::string const& path);  // stat() succeeds
    static bool deleteFile(std::string const& path);  // remove() succeeds
};

// A profiling hook; does nothing in this build.
class ProfileTimer {
public:
    static void reserve(unsigned int) {}
};

}  // namespace Ostra
