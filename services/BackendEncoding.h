// The small encodings the backend calls are built from: Base64, the two
// percent-escapings the request signature uses, HMAC-SHA1, the opaque device
// tokens (DataChangeHelper) and the device facts sent with analytics.
//
// Thread: any. Nothing throws; failures return false or an empty optional.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Services {

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks); "" for no bytes.
std::string base64Encoding(void const* bytes, std::size_t length);
inline std::string base64Encoding(std::string const& bytes) { return base64Encoding(bytes.data(), bytes.size()); }
// Decodes standard Base64 into `out`; white space and '=' are skipped. False
// for any other character outside the alphabet and for a final group of a
// single character.
bool dataWithBase64EncodedString(std::string const& text, std::string& out);

// Percent-escaping in UTF-8 with upper-case hex digits. Letters, digits and
// -_.!~*'();/?:@&=+$,%#[] stay unless named in the extra set; everything else
// (space, quotes, <>\^`{}|, controls, non-ASCII bytes) is escaped. '%' itself
// is never escaped.
std::string encodedURLString(std::string const& text);           // extra set ":/=?&+"
std::string encodedURLParameterString(std::string const& text);  // extra set ":/=&@,!+(')*$?;"

// HMAC-SHA1 of `message` under `key`: 20 raw bytes.
std::string hmacSHA1(std::string const& key, std::string const& message);

// One part of a multipart/form-data body; a binary part is sent as a file.
struct MultipartField {
    std::string name;
    std::string value;
    bool binary = false;
};
// A boundary for one body: "GOGO-", 32 hex digits from the system's random
// source, "-SEP", drawn again until it occurs in no name or value of `fields`.
std::string multipartBoundaryFor(std::vector<MultipartField> const& fields);
// A name as a part's header carries it: CR, LF and '"' percent-encoded (as
// browsers send form names), so that no name can end its header line.
std::string multipartFieldName(std::string const& name);
// Every field as a part ("--" boundary, the Content-Disposition line, for a
// binary part the file name "uplodedPhoto" and Content-Type
// application/octet-stream, an empty line, the value), then "--" boundary "--".
// `boundary` must be one multipartBoundaryFor gave for these fields.
std::string multipartFormData(std::vector<MultipartField> const& fields, std::string const& boundary);

}  // namespace Services

// Opaque device tokens: the text's UTF-8 bytes zero-padded to a multiple of 16
// (a multiple of 16 is left as it is), AES-128-ECB without padding under the
// token key, written as lower-case hex. The key comes from the backend settings.
class DataChangeHelper {
public:
    // The token of `text` under the settings' token key; none when the key is
    // unusable or the cipher fails. An empty text gives an empty token.
    static std::optional<std::string> JXOChange(std::string const& text);
    // The same under an explicit 16-byte key.
    static std::optional<std::string> JXOChange(std::string const& text, std::string const& key16);

    // AES-256-CBC with PKCS#7 padding; the key is cut or zero-padded to 32
    // bytes, the IV to 16 (zero when empty). Logged and none on failure.
    static std::optional<std::string> changeData(std::string const& data, std::string const& key, std::string const& iv);
    static std::optional<std::string> revertData(std::string const& data, std::string const& key, std::string const& iv);
    // UTF-8 text through changeData and Base64 on the cipher side, and back.
    static std::optional<std::string> changeBase64String(std::string const& text, std::string const& key);
    static std::optional<std::string> revertBase64String(std::string const& base64, std::string const& key);
};

// Facts about this device, computed once per process.
class JXODevice {
public:
    // This installation's identifier: 32 random lower-case hex digits made on
    // first use and kept in "install-identifier" of the caches folder (the
    // user's own), so no hardware address ever leaves the machine. A file that
    // does not hold one is replaced; when none can be kept, each process has its
    // own. "" only when no random bytes can be had.
    static std::string installIdentifier();
    // The hardware model identifier (uname's machine, e.g. "x86_64").
    static std::string machineIdentifier();
    // The system version (uname's release).
    static std::string systemVersion();
    // True for the first-generation model identifiers; nothing calls it.
    static bool isFirstGeneration(std::string const& machine);
};
