/*
 * Turns bytes and text into the forms a backend exchange carries: Base64, percent-escaped text,
 * HMAC-SHA1, multipart bodies, AES tokens and hex identifiers. Binary data travels in std::string
 * throughout, so lengths come from size() and zero bytes survive. A multipart body takes two
 * steps: draw a boundary against the fields, then build the body with that boundary and the same
 * fields. The AES-256 calls share one routine for both directions, and the Base64 pair wraps them.
 * Device tokens use a separate AES-128 path whose key comes from the backend settings, which also
 * name the folder where the install identifier is kept.
 */
#include "services/BackendEncoding.h"

#include "services/BackendSettings.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

char const* const kTag = "DataChangeHelper";
char const* const kInstallIdentifierFile = "install-identifier";
// A character's position here is its 6-bit value, so encoder and decoder both depend on this exact
// order.
char const kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the high four bits of each byte first, so 0x4D becomes "4d", or "4D" with `upper`.
std::string hexOf(unsigned char const* bytes, std::size_t length, bool upper)
{
    char const* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The characters the platform escaping leaves alone, before the extra set.
bool isLegalURLCharacter(unsigned char c)
{
    // isalnum depends on the locale; the 0x80 limit keeps bytes of multi-byte UTF-8 characters
    // out, so they are always escaped.
    if (std::isalnum(c) && c < 0x80) {
        return true;
    }
    // strchr also finds the terminating zero of the set, so a zero byte would count as legal
    // without the last test.
    return std::strchr("-_.!~*'();/?:@&=+$,%#[]", c) != nullptr && c != '\0';
}

// Works byte by byte: with '=' in `extra`, "a=b c" becomes "a%3Db%20c". '%' is kept before either
// set is consulted, so text that already holds "%20" is not escaped twice, and a literal '%'
// passes through unchanged.
std::string escape(std::string const& text, char const* extra)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char const c = static_cast<unsigned char>(ch);
        bool const keep = c == '%' || (isLegalURLCharacter(c) && std::strchr(extra, c) == nullptr);
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Gives exactly `length` bytes. The cipher reads a fixed count from the bare key and IV pointers,
// so a shorter string would be read past its end.
std::string fitted(std::string const& bytes, std::size_t length)
{
    std::string out = bytes.substr(0, length);
    out.resize(length, '\0');
    return out;
}

std::optional<std::string> aes256(bool encrypt, std::string const& data, std::string const& key, std::string const& iv)
{
    std::string const key32 = fitted(key, 32);
    std::string const iv16 = fitted(iv, 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // PKCS#7 padding adds 1 to 16 bytes when encrypting: 5 bytes give 16, and 16 bytes give 32.
    // One extra block therefore covers the largest result.
    std::vector<unsigned char> out(data.size() + 16);
    int written = 0;
    int tail = 0;
    // The steps run in order and stop at the first failure, a null context included. When
    // decrypting, the final step checks the padding, so input that is empty or not a whole number
    // of blocks fails there.
    bool ok = context &&
              EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<unsigned char const*>(key32.data()),
                                reinterpret_cast<unsigned char const*>(iv16.data()), encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(context, out.data(), &written, reinterpret_cast<unsigned char const*>(data.data()),
                               static_cast<int>(data.size())) == 1 &&
              EVP_CipherFinal_ex(context, out.data() + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        // The cipher library gives no status number of its own; -1 stands for "failed".
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              encrypt ? "[ERROR] failed to encrypt|CCCryptoStatus: %d\n"
                                      : "[ERROR] failed to decrypt|CCCryptoStatus: %d\n",
                              -1);
        return std::nullopt;
    }
    return std::string(reinterpret_cast<char const*>(out.data()), static_cast<std::size_t>(written + tail));
}

}  // namespace

namespace Services {

// Packs three bytes into 24 bits and reads them out as four 6-bit indexes. The single byte 0x4D
// gives group 0x4D0000, indexes 19 and 16, and so "TQ==".
std::string base64Encoding(void const* bytes, std::size_t length)
{
    unsigned char const* in = static_cast<unsigned char const*>(bytes);
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        uint32_t group = static_cast<uint32_t>(in[i]) << 16;
        if (i + 1 < length) group |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (i + 2 < length) group |= in[i + 2];
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += i + 1 < length ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kBase64Alphabet[group & 63] : '=';
    }
    return out;
}

// `text` and `out` must be different strings, since `out` is emptied before `text` is read. It is
// also left empty on failure, never half decoded.
bool dataWithBase64EncodedString(std::string const& text, std::string& out)
{
    out.clear();
    uint32_t group = 0;
    int count = 0;
    for (char ch : text) {
        if (ch == '=' || std::isspace(static_cast<unsigned char>(ch))) {
            continue;
        }
        // A zero byte is refused first, because strchr would match it to the alphabet's terminator
        // and yield the impossible index 64.
        char const* found = ch == '\0' ? nullptr : std::strchr(kBase64Alphabet, ch);
        if (!found) {
            out.clear();
            return false;
        }
        group = (group << 6) | static_cast<uint32_t>(found - kBase64Alphabet);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 255);
            out += static_cast<char>((group >> 8) & 255);
            out += static_cast<char>(group & 255);
            group = 0;
            count = 0;
        }
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (count == 1) {
        out.clear();
        return false;
    }
    // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232,
    // and 1232 >> 4 is 77, or 0x4D. Three hold 18 bits, with 2 of filler after two bytes.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 255);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 255);
        out += static_cast<char>((group >> 2) & 255);
    }
    return true;
}

std::string encodedURLString(std::string const& text) { return escape(text, ":/=?&+"); }

// Escapes all that encodedURLString does and also @ , ! ( ' ) * $ and ;. The two results differ
// for such text, so one cannot replace the other in a signature.
std::string encodedURLParameterString(std::string const& text) { return escape(text, ":/=&@,!+(')*$?;"); }

// An empty result means failure, as a real digest is never empty.
std::string hmacSHA1(std::string const& key, std::string const& message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<unsigned char const*>(message.data()),
              message.size(), digest, &length)) {
        return std::string();
    }
    return std::string(reinterpret_cast<char const*>(digest), length);
}

std::string multipartBoundaryFor(std::vector<MultipartField> const& fields)
{
    static char const hex[] = "0123456789abcdef";
    // Shared by all threads and atomic, so each draw without random bytes takes a different count,
    // including a redraw after a clash.
    static std::atomic<uint64_t> fallbackCounter(0);
    for (;;) {
        unsigned char bytes[16];
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            // No random bytes: a distinct text all the same; the check below is what keeps parts apart.
            uint64_t const count = ++fallbackCounter;
            // Spreads the 64-bit count over both halves and mixes in the position: count 1 starts
            // with bytes 01, 1d, 3a, 57.
            for (std::size_t i = 0; i < sizeof bytes; ++i) {
                bytes[i] = static_cast<unsigned char>((count >> ((i % 8) * 8)) ^ (i * 29u));
            }
        }
        std::string boundary = "GOGO-";
        for (unsigned char b : bytes) {
            boundary += hex[b >> 4];
            boundary += hex[b & 15];
        }
        boundary += "-SEP";
        // A boundary inside a value could be read as the end of its part. Checking the raw name is
        // enough, since its later escaping only puts in '%' sequences, and a boundary contains no
        // '%'.
        bool const clashes = std::any_of(fields.begin(), fields.end(), [&boundary](MultipartField const& field) {
            return field.value.find(boundary) != std::string::npos || field.name.find(boundary) != std::string::npos;
        });
        if (!clashes) {
            return boundary;
        }
    }
}

std::string multipartFieldName(std::string const& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else if (c == '"') {
            out += "%22";
        } else {
            out += c;
        }
    }
    return out;
}

// Values are copied unescaped, which is why the boundary must not occur in them. With no fields
// the body is just the closing line.
std::string multipartFormData(std::vector<MultipartField> const& fields, std::string const& boundary)
{
    std::string body;
    for (MultipartField const& field : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + multipartFieldName(field.name) + "\"";
        if (field.binary) {
            body += "; filename=\"uplodedPhoto\"\r\nContent-Type: application/octet-stream";
        }
        // The first line break ends the last header and the second makes the empty line. The break
        // after the value belongs to the next boundary, so the receiver does not count it as data.
        body += "\r\n\r\n" + field.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace Services

std::optional<std::string> DataChangeHelper::JXOChange(std::string const& text)
{
    std::string key;
    JXOBackendSettings const& settings = JXOBackendSettings::shared();
    // Tested before the key is read, so a missing key gives a warning while a malformed one is
    // logged as an error.
    if (!settings.tokenKeyIsConfigured()) {
        static bool sReported = false;
        if (!sReported) {
            sReported = true;
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "Device tokens are unconfigured: OSTRA_BACKEND_TOKEN_KEY is not set\n");
        }
        return std::nullopt;
    }
    if (!settings.tokenKey(key)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "The device token key is not 32 hex digits\n");
        return std::nullopt;
    }
    return JXOChange(text, key);
}

// The key is 16 raw bytes, not their hex form, and its length is checked first, so even an empty
// text gives none under a wrong-sized key.
std::optional<std::string> DataChangeHelper::JXOChange(std::string const& text, std::string const& key16)
{
    if (key16.size() != 16) {
        return std::nullopt;
    }
    std::string padded = text;
    // Rounds up to whole blocks: 5 becomes 16, 16 stays 16 and 17 becomes 32. Texts that differ
    // only in zero bytes filling out the last block give the same token.
    padded.resize((text.size() + 15) / 16 * 16, '\0');
    if (padded.empty()) {
        return std::string();
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> out(padded.size() + 16);
    int written = 0;
    int tail = 0;
    // Padding is turned off after the cipher is set and before data goes in. Left on, it would add
    // a block to every token, making a 16-byte text 64 hex digits instead of 32.
    bool const ok =
        context &&
        EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<unsigned char const*>(key16.data()),
                           nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_EncryptUpdate(context, out.data(), &written, reinterpret_cast<unsigned char const*>(padded.data()),
                          static_cast<int>(padded.size())) == 1 &&
        EVP_EncryptFinal_ex(context, out.data() + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        return std::nullopt;
    }
    return hexOf(out.data(), static_cast<std::size_t>(written + tail), false);
}

std::optional<std::string> DataChangeHelper::changeData(std::string const& data, std::string const& key,
                                                        std::string const& iv)
{
    return aes256(true, data, key, iv);
}

std::optional<std::string> DataChangeHelper::revertData(std::string const& data, std::string const& key,
                                                        std::string const& iv)
{
    return aes256(false, data, key, iv);
}

// Passes the same IV argument as revertBase64String; changing it in one alone would garble the
// first 16 bytes on the way back.
std::optional<std::string> DataChangeHelper::changeBase64String(std::string const& text, std::string const& key)
{
    std::optional<std::string> cipher = changeData(text, key, std::string());
    if (!cipher) {
        return std::nullopt;
    }
    return Services::base64Encoding(*cipher);
}

// None for malformed Base64 as well as for a failed decryption. An empty `base64` also gives none,
// because even an empty text encrypts to one full block.
std::optional<std::string> DataChangeHelper::revertBase64String(std::string const& base64, std::string const& key)
{
    std::string cipher;
    if (!Services::dataWithBase64EncodedString(base64, cipher)) {
        return std::nullopt;
    }
    return revertData(cipher, key, std::string());
}

std::string JXODevice::installIdentifier()
{
    auto isIdentifier = [](std::string const& text) {
        return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    std::string const folder = JXOBackendSettings::shared().cachesFolder;
    std::string const path = folder.empty() ? std::string() : folder + "/" + kInstallIdentifierFile;
    static std::string sUnkept;  // this process's own when none could be kept
    std::string kept;
    // The 64-byte limit leaves room for 32 digits and a line ending, which is cut off before the
    // check. A missing, unreadable or malformed file falls through to making a new identifier.
    if (!path.empty() && Services::readFileLimited(path, 64, kept)) {
        kept = kept.substr(0, kept.find_first_of("\r\n"));
        if (isIdentifier(kept)) {
            return kept;
        }
    }
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "No random bytes for the install identifier\n");
        // Gives the identifier this process made earlier, if there is one, and otherwise an empty
        // string.
        return sUnkept;
    }
    std::string const made = hexOf(bytes, sizeof bytes, false);
    if (path.empty() || !Services::writeFileAtomically(path, made + "\n")) {
        if (sUnkept.empty()) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "The install identifier cannot be kept in %s\n",
                                  folder.c_str());
            sUnkept = made;
        }
        return sUnkept;
    }
    return made;
}

std::string JXODevice::machineIdentifier()
{
    // Filled on the first call, which C++ makes safe between threads. A failed uname is remembered
    // too, as an empty string.
    static std::string const machine = []() {
        utsname names;
        return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
    }();
    return machine;
}

std::string JXODevice::systemVersion()
{
    static std::string const version = []() {
        utsname names;
        return ::uname(&names) == 0 ? std::string(names.release) : std::string();
    }();
    return version;
}

bool JXODevice::isFirstGeneration(std::string const& machine)
{
    // The whole text must match, so the empty string from a failed uname gives false.
    return machine == "iPhone1,1" || machine == "iPhone1,2" || machine == "iPod1,1";
}
