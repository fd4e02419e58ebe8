// Ostra::DatabaseFile — whether bytes or a file on disk are an SQLite
// database, and the name under which a file that is not one is kept aside.
#pragma once

#include <cstddef>
#include <string>

namespace Ostra {
namespace DatabaseFile {

// Every SQLite database starts with these 16 bytes ("SQLite format 3" and a NUL).
constexpr std::size_t kHeaderSize = 16;

// Whether `bytes` start like an SQLite database.
bool hasHeader(char const* bytes, std::size_t length);
inline bool hasHeader(std::string const& bytes) { return hasHeader(bytes.data(), bytes.size()); }

// Whether the file at `path` starts like one; false when it cannot be read
// (a folder, a missing file).
bool fileHasHeader(std::string const& path);

// "<path>.unreadable-<local date and time>", with a count added while that
// name, or its journal or WAL file, is taken: every copy ever kept stays.
std::string unusedAsidePath(std::string const& path);

}  // namespace DatabaseFile
}  // namespace Ostra
