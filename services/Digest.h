// Services digests: the MD5 texts that name response-cache entries and the
// SHA-256 texts that downloads are checked against.
//
// Texts are hexadecimal: MD5 in upper case ("%02X" per byte, 32 digits),
// SHA-256 in lower case (64 digits). Thread: any. Nothing fails except
// reading a file (false).
#pragma once

#include <cstddef>
#include <string>

namespace Services {

// MD5 of the text's bytes (UTF-8 as given).
std::string NSStringAsMD5(std::string const& text);
// MD5 of `length` bytes.
std::string NSDataAsMD5(void const* bytes, std::size_t length);

// SHA-256 of `length` bytes, lower-case hex.
std::string sha256Hex(void const* bytes, std::size_t length);
// SHA-256 of a whole file into `out`; false when the file cannot be read.
bool sha256OfFile(std::string const& path, std::string& out);

}  // namespace Services
