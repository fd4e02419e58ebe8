/*
 * Helpers for the path and first bytes of a database file: they recognise the SQLite header,
 * choose a free name for setting a file aside, and resolve the folder part of a path. They only
 * read the file system; renaming and opening are left to the caller.
 */
#include "Ostra/Data/DatabaseFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Ostra {
namespace DatabaseFile {

namespace {

char const kHeader[kHeaderSize] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

bool exists(std::string const& path)
{
    struct stat info;
    // lstat looks at a link itself, so even a link to nothing counts as a taken name.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool hasHeader(char const* bytes, std::size_t length)
{
    // The length test comes first, so a short or empty file is refused without reading past its
    // bytes.
    return length >= kHeaderSize && std::memcmp(bytes, kHeader, kHeaderSize) == 0;
}

bool fileHasHeader(std::string const& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    char head[kHeaderSize];
    std::size_t const got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return hasHeader(head, got);
}

std::string unusedAsidePath(std::string const& path)
{
    char stamp[32];
    std::time_t const now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &parts);
    std::string const base = path + ".unreadable" + stamp;
    std::string kept = base;
    // A name is also passed over when only its journal or WAL exists, because SQLite would pair
    // such a leftover with the file moved there. The second choice ends in "-2", the third in
    // "-3".
    for (int n = 2; exists(kept) || exists(kept + "-journal") || exists(kept + "-wal"); ++n) {
        kept = base + "-" + std::to_string(n);
    }
    return kept;
}

std::string withRealFolder(std::string const& path)
{
    // A bare name (":memory:", a file in the working folder) and SQLite's
    // URI names are SQLite's to read.
    std::string::size_type const slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, 5, "file:") == 0) {
        return path;
    }
    // For "/save.db" the slash is at 0 and the cut would give an empty folder, hence the explicit
    // root.
    std::string const folder = slash == 0 ? "/" : path.substr(0, slash);
    std::string const name = path.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr || name.empty()) {
        std::free(real);
        return path;
    }
    // Only the folder is resolved. A link at the file's own name stays in the path, for
    // openDatabase's no-follow flag to refuse.
    std::string resolved(real);
    std::free(real);
    if (resolved.empty() || resolved.back() != '/') {
        resolved += '/';
    }
    return resolved + name;
}

}  // namespace DatabaseFile
}  // namespace Ostra
