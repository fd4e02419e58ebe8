/*
 * Collects stateless helpers for text, numbers, paths, UTF-8, time and files. Number formatting
 * goes through formatToString, which measures before it writes, while the parse functions accept a
 * text only as a whole and leave the output alone on failure. split also serves formatString,
 * which fills placeholders from a PropertyList. UTF8Helper decodes one character per call and
 * tells the caller how far to move on.
 */
#include "Ostra/Utilities/StringHelper.h"

#include "Ostra/Utilities/PropertyList.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace Ostra {

namespace {

// printf into a std::string sized by a first measuring pass, so no conversion
// is ever cut, whatever the value or precision.
std::string formatToString(char const* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatToString(char const* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // A va_list cannot be reused once vsnprintf has consumed it, so the measuring pass gets its
    // own copy.
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);

    std::string result;
    if (needed >= 0) {
        // One extra byte for the terminator vsnprintf always writes.
        result.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&result[0], result.size(), format, args);
        // Cuts the terminator off again so that size() counts only the text. If measuring failed,
        // the result stays empty.
        result.resize(static_cast<size_t>(needed));
    }
    va_end(args);
    return result;
}

// True for 0x80 to 0xBF, the bytes whose top two bits are 10.
bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string StringHelper::intToStr(int value)
{
    return formatToString("%i", value);
}

std::string StringHelper::longToStr(long value)
{
    return formatToString("%li", value);
}

std::string StringHelper::uIntToStr(unsigned int value)
{
    return formatToString("%u", value);
}

std::string StringHelper::floatToStr(float value, int precision)
{
    // "%.*f" is the format "%%.%if" would build, without a second formatting step.
    return formatToString("%.*f", precision, static_cast<double>(value));
}

std::string StringHelper::vector2ToStr(Vector2 const& value)
{
    return floatToStr(value.X) + ' ' + floatToStr(value.Y);
}

// Appends to the vector without clearing it. "a,,b," gives "a", "" and "b": empty pieces in the
// middle are kept, and the one after the last comma is not.
std::vector<std::string>& StringHelper::split(std::string const& text, char delimiter,
                                              std::vector<std::string>& out)
{
    // Reads like repeated getline: the text after the last delimiter is a piece
    // only when it is not empty.
    size_t start = 0;
    while (start < text.size()) {
        size_t found = text.find(delimiter, start);
        if (found == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    return out;
}

std::vector<std::string> StringHelper::split(std::string const& text, char delimiter)
{
    std::vector<std::string> pieces;
    split(text, delimiter, pieces);
    return pieces;
}

// Removes a CR only when the first one found is also the last character, so "a\r" becomes "a".
std::string StringHelper::cleanLineEnding(std::string const& line)
{
    size_t cr = line.find('\r');
    if (cr != std::string::npos && cr + 1 == line.size()) {
        return line.substr(0, cr);
    }
    return line;
}

// The result includes the dot: "a.tar.gz" gives ".gz". A name without a dot is returned whole, not
// as an empty string.
std::string StringHelper::getExtension(std::string const& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot);
}

std::string StringHelper::removeExtension(std::string const& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The new extension must bring its own dot, as in "a.png" with ".jpg" giving "a.jpg".
std::string StringHelper::changeExtension(std::string const& name, std::string const& extension)
{
    return removeExtension(name) + extension;
}

// Keeps the final slash, so getPath followed by removePath always joins back to the original path.
std::string StringHelper::getPath(std::string const& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StringHelper::removePath(std::string const& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StringHelper::removeLastPathComponent(std::string const& path)
{
    // Trailing slashes are dropped one at a time until a slash is found with a
    // component after it; a loop rather than recursion so a long run of
    // slashes cannot exhaust the stack.
    std::string rest = path;
    for (;;) {
        size_t slash = rest.rfind('/');
        if (slash == std::string::npos) {
            return rest;
        }
        // "a/b//" loses both trailing slashes in two passes, then the slash before "b" is found
        // and "a/" is returned. A single component such as "a/" ends as "a", and "/" ends as an
        // empty string.
        if (slash + 1 != rest.size()) {
            return rest.substr(0, slash + 1);
        }
        rest.pop_back();
    }
}

// Puts exactly one slash at the joint when each side brings at most one: "a/" and "/b" give "a/b".
// An empty base still gets the slash, so "b" becomes "/b".
std::string StringHelper::appendPath(std::string const& base, std::string const& tail)
{
    size_t baseLength = base.size();
    if (baseLength > 0 && base[baseLength - 1] == '/') {
        --baseLength;
    }
    size_t tailStart = (!tail.empty() && tail[0] == '/') ? 1 : 0;
    std::string result;
    result.reserve(baseLength + 1 + tail.size() - tailStart);
    result.append(base, 0, baseLength);
    result += '/';
    result.append(tail, tailStart, std::string::npos);
    return result;
}

bool StringHelper::parseInt(std::string const& text, int& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    long const value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be the number: an end short of text.size() is a
    // stray character or a NUL byte inside, and either makes it no number.
    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Follows the same rules as parseInt. No range comparison is needed, as strtoll reports overflow
// of its own type through errno. Leading white space is accepted, trailing white space is not.
bool StringHelper::parseInt64(std::string const& text, long long& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long const value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

bool StringHelper::parseFloat(std::string const& text, float& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    float const value = std::strtof(text.c_str(), &end);
    // strtof also accepts the words "inf" and "nan" without an error, so the finite check turns
    // them away.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool StringHelper::stringContains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

std::string StringHelper::toLower(std::string const& text)
{
    std::string result = text;
    for (char& c : result) {
        // Through unsigned char: tolower of a negative char is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

// Turns control bytes into visible escapes, so a line feed becomes \x0a. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 text intact.
std::string StringHelper::printable(std::string const& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A percent sign and the letter after it stand for the first property whose key starts with that
// letter. With name set to "Ann", "Hi %n!" splits into "Hi " and "n!" and gives "Hi Ann!". Without
// a match the piece is kept but its percent sign is not.
std::string StringHelper::formatString(std::string const& text, PropertyList const& values)
{
    std::vector<std::string> pieces = split(text, '%');
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string const& piece = pieces[i];
        if (piece.empty()) {
            continue;
        }
        Property const* value = nullptr;
        // The first piece stands before any percent sign, so it is never a placeholder. A text
        // that starts with one has an empty first piece.
        if (i > 0) {
            for (PropertyList::const_iterator it = values.begin(); it != values.end(); ++it) {
                if (!it->first.empty() && it->first[0] == piece[0]) {
                    value = &it->second;
                    break;
                }
            }
        }
        if (value) {
            result += value->asString();
            result.append(piece, 1, std::string::npos);
        } else {
            result += piece;
        }
    }
    return result;
}

// Returns the sequence length announced by the lead byte, so 0xC3 gives 2. Continuation bytes and
// 0xF8 to 0xFF cannot start a character and give 0.
int UTF8Helper::getNumCodeBytes(unsigned int leadByte)
{
    if ((leadByte & 0x80u) == 0) {
        return 1;
    }
    unsigned int byte = leadByte & 0xFFu;
    if (byte >= 0xC0 && byte <= 0xDF) {
        return 2;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return 3;
    }
    if (byte >= 0xF0 && byte <= 0xF7) {
        return 4;
    }
    return 0;
}

// Joins the payload bits without checking them, so the caller must supply that many valid bytes.
// E2 82 AC gives 0x2000 + 0x80 + 0x2C, which is 0x20AC, the euro sign.
int UTF8Helper::decimalForUTF8Bytes(unsigned char const* bytes, int count)
{
    switch (count) {
    case 1:
        return bytes[0];
    case 2:
        return (bytes[0] & 0x1F) << 6 | (bytes[1] & 0x3F);
    case 3:
        return (bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
    case 4:
        return (bytes[0] & 0x07) << 18 | (bytes[1] & 0x3F) << 12 | (bytes[2] & 0x3F) << 6 | (bytes[3] & 0x3F);
    default:
        return 0;
    }
}

// Callers add advance to pos and stop when it is 0. The return value cannot mark the end, because
// a NUL byte inside the text also decodes to 0, with an advance of 1.
int UTF8Helper::decodeNext(unsigned char const* text, size_t length, size_t pos, int& advance)
{
    if (!text || pos >= length) {
        advance = 0;
        return 0;
    }
    int count = getNumCodeBytes(text[pos]);
    // The length test comes first so the continuation check never looks past the end.
    bool valid = count > 0 && static_cast<size_t>(count) <= length - pos;
    for (int i = 1; valid && i < count; ++i) {
        valid = isContinuationByte(text[pos + static_cast<size_t>(i)]);
    }
    if (!valid) {
        // Skipping a single byte lets decoding resume at the next possible lead: C3 28 gives '?'
        // and then '('.
        advance = 1;
        return '?';
    }
    advance = count;
    return decimalForUTF8Bytes(text + pos, count);
}

int DateTime::getCurrentUnixLocalTime()
{
    time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // mktime reads the UTC fields as local time, so the difference is the
    // zone's offset (tm_isdst is 0 from gmtime, hence no daylight saving).
    time_t utcAsLocal = std::mktime(&utc);
    // In a zone two hours ahead, utcAsLocal is now - 7200, so the sum is now + 7200.
    return static_cast<int>(now + (now - utcAsLocal));
}

// True for anything stat can reach, directories included.
bool FileHelper::fileExists(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool FileHelper::deleteFile(std::string const& path)
{
    return std::remove(path.c_str()) == 0;
}

}  // namespace Ostra
