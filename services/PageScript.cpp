/*
 * Rewrites text byte by byte for use inside a quoted script string, replacing special ASCII
 * characters and two three-byte UTF-8 sequences and copying other bytes unchanged.
 */
#include "services/PageScript.h"

#include <cstdio>

namespace Services {

std::string escapeForScriptString(std::string const& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and count
        // as control characters below.
        unsigned char const c = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end a line inside older script engines' strings.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this passes all three bytes of the sequence.
            i += 2;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
            break;
        }
    }
    return out;
}

}  // namespace Services
