/*
 * Computes MD5 and SHA-256 digests through OpenSSL's EVP interface and returns them as hexadecimal
 * text. Digests of memory go through one helper in a single call, while files are fed to a context
 * piece by piece, so their size does not matter for memory use.
 */
#include "services/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

namespace Services {

namespace {

std::string toHex(unsigned char const* digest, unsigned length, bool upper)
{
    static char const upperDigits[] = "0123456789ABCDEF";
    static char const lowerDigits[] = "0123456789abcdef";
    char const* digits = upper ? upperDigits : lowerDigits;
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // The high four bits come first and leading zeros are kept, so byte 0x0A becomes "0A" and
        // each byte takes two digits.
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

std::string digestOf(EVP_MD const* kind, void const* bytes, std::size_t length, bool upper)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    // A digest OpenSSL refuses to compute comes back as an empty string, which callers can tell
    // from a real one by its length.
    if (EVP_Digest(bytes, length, digest, &digestLength, kind, nullptr) != 1) {
        return std::string();
    }
    return toHex(digest, digestLength, upper);
}

}  // namespace

std::string NSStringAsMD5(std::string const& text)
{
    return digestOf(EVP_md5(), text.data(), text.size(), true);
}

std::string NSDataAsMD5(void const* bytes, std::size_t length)
{
    return digestOf(EVP_md5(), bytes, length, true);
}

std::string sha256Hex(void const* bytes, std::size_t length)
{
    return digestOf(EVP_sha256(), bytes, length, false);
}

bool sha256OfFile(std::string const& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(64 * 1024);
    while (ok) {
        std::size_t const got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got > 0) {
            ok = EVP_DigestUpdate(context, buffer.data(), got) == 1;
        }
        // A short read means end of file or an error, and ferror tells which. A file of exactly 64
        // KiB takes a second read that returns 0; an empty file gives the digest of no bytes.
        if (got < buffer.size()) {
            ok = ok && !std::ferror(file);
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &digestLength) == 1;
    // Reached on failure too; OpenSSL accepts a null context here.
    EVP_MD_CTX_free(context);
    std::fclose(file);
    // On failure the caller's text stays untouched.
    if (ok) {
        out = toHex(digest, digestLength, false);
    }
    return ok;
}

}  // namespace Services
