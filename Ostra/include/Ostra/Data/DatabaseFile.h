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

// `path` with its folder part resolved to the folder's real path, the name
// left as it is: the user's folder may well be reached through links (a home
// on another disk), while SQLITE_OPEN_NOFOLLOW refuses a link anywhere in the
// name it is given. The file's own name still may not be a link. `path`
// unchanged when it names no folder (":memory:", an SQLite URI) or its folder
// cannot be resolved (the open then reports it).
std::string withRealFolder(std::string const& path);

}  // namespace DatabaseFile
}  // namespace Ostra
