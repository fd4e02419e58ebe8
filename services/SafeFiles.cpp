/*
 * Keeps outside names inside a chosen folder, reads and measures files, and clears temporaries
 * left by earlier runs. resolveInside and openDirectoryBelow pass names through
 * normaliseRelativePath before using them, except that an empty directory name stands for the
 * folder itself. The clean-up recurses from one opened folder by descriptor, matching names with
 * isOwnTemporaryName and comparing ages with the process start time. Writing, tree removal and the
 * opening of folders below a root are handed to Platform.
 */
#include "services/SafeFiles.h"

#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace Services {

namespace {

// When this process started (to the second): what is older was left by an earlier run.
std::time_t const gProcessStart = std::time(nullptr);

bool isAlphanumeric(std::string const& text)
{
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

bool allDigits(std::string const& text)
{
    // The explicit empty check matters because a search for non-digits in empty text finds none,
    // so ".unzip--.part" would otherwise match.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Only a regular file last changed before the starting second is unlinked. With a start at 1000, a
// time of 999 goes and 1000 stays, so this run's own writes are kept.
bool removeIfStale(int folderFd, std::string const& name)
{
    struct stat info;
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_mtime >= gProcessStart) {
        return false;
    }
    return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

int removeStaleBelow(int folderFd, bool writerTemporaries, int depth)
{
    // closedir also closes the descriptor given to fdopendir, so the listing uses a duplicate and
    // folderFd stays usable for the calls below.
    int const listed = ::dup(folderFd);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0) {
            ::close(listed);
        }
        return 0;
    }
    // Names are gathered first and acted on after closedir, so nothing is unlinked during the
    // listing and no directory stream stays open across the recursion.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(folder)) {
        std::string const name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (isOwnTemporaryName(name, writerTemporaries)) {
            files.push_back(name);
        } else {
            folders.push_back(name);  // tried as a folder below, never through a link
        }
    }
    ::closedir(folder);
    int removed = 0;
    for (std::string const& name : files) {
        removed += removeIfStale(folderFd, name) ? 1 : 0;
    }
    if (depth <= 0) {
        return removed;
    }
    for (std::string const& name : folders) {
        // Ordinary files land in this list too; O_DIRECTORY makes their open fail and O_NOFOLLOW
        // does the same for links, so both are skipped.
        int const below = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
            // Passing false limits the writer's pattern to the top folder. Depth starts at 32 and
            // drops by one per level, which bounds recursion and open descriptors.
            removed += removeStaleBelow(below, false, depth - 1);
            ::close(below);
        }
    }
    return removed;
}

}  // namespace

bool isOwnTemporaryName(std::string const& name, bool writerTemporaries)
{
    static std::string const unzipPrefix = ".unzip-";
    static std::string const unzipSuffix = ".part";
    // The strict comparison leaves at least one character between prefix and suffix. For
    // ".unzip-412-7.part" the middle is "412-7", split at its first dash into "412" and "7";
    // "412-7-1" fails because "7-1" is not all digits.
    if (name.size() > unzipPrefix.size() + unzipSuffix.size() && name.compare(0, unzipPrefix.size(), unzipPrefix) == 0 &&
        name.compare(name.size() - unzipSuffix.size(), unzipSuffix.size(), unzipSuffix) == 0) {
        std::string const middle =
            name.substr(unzipPrefix.size(), name.size() - unzipPrefix.size() - unzipSuffix.size());
        std::size_t const dash = middle.find('-');
        return dash != std::string::npos && allDigits(middle.substr(0, dash)) && allDigits(middle.substr(dash + 1));
    }
    // "." + target + "." + 8 letters or digits, the target itself not empty.
    std::size_t const suffix = 8;
    // The shortest match has 11 characters, such as ".a.Ab3dE9xZ". The length test comes first
    // because the later index and substr would otherwise run before the start.
    return writerTemporaries && name.size() >= 1 + 1 + 1 + suffix && name[0] == '.' &&
           name[name.size() - suffix - 1] == '.' && isAlphanumeric(name.substr(name.size() - suffix));
}

int removeStaleTemporaries(std::string const& folder)
{
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    int const removed = removeStaleBelow(fd, true, 32);
    ::close(fd);
    return removed;
}

bool normaliseRelativePath(std::string const& relative, std::string& normalised)
{
    if (relative.find('\\') != std::string::npos) {
        return false;
    }
    return Ostra::ZipUtilities::normaliseStorePath(relative, normalised) && !normalised.empty();
}

bool resolveInside(std::string const& folder, std::string const& relative, std::string& out)
{
    std::string normalised;
    if (folder.empty() || !normaliseRelativePath(relative, normalised)) {
        return false;
    }
    out = Ostra::StringHelper::appendPath(folder, normalised);
    return true;
}

int openDirectoryBelow(std::string const& folder, std::string const& relativeDir, bool create)
{
    std::string normalised;
    if (!relativeDir.empty() && !normaliseRelativePath(relativeDir, normalised)) {
        errno = EINVAL;
        return -1;
    }
    return Platform::openFolderBelow(folder, normalised, create);
}

bool entrySize(std::string const& path, uint64_t& size, bool* isDirectory, bool* isSymlink)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    // For a symbolic link this is the length of the link's text, not the target's size.
    size = static_cast<uint64_t>(info.st_size);
    if (isDirectory) {
        *isDirectory = S_ISDIR(info.st_mode);
    }
    if (isSymlink) {
        *isSymlink = S_ISLNK(info.st_mode);
    }
    return true;
}

bool writeFileAtomically(std::string const& path, std::string const& bytes)
{
    return Platform::writeFile(path, bytes);
}

bool readFileLimited(std::string const& path, uint64_t maxBytes, std::string& out)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
    std::string data;
    char buffer[16384];
    while (ok) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // The size is checked again while reading because the file may grow after fstat. At most
        // one buffer beyond the limit is held before the read is refused.
        ok = data.size() <= maxBytes;
    }
    ::close(fd);
    if (ok) {
        // The caller's string changes only on success; a failed read leaves it as it was.
        out.swap(data);
    }
    return ok;
}

bool removeTree(std::string const& path, std::string* error)
{
    return Platform::removeTree(path, error);
}

bool freeBytesAt(std::string const& path, uint64_t& freeBytes)
{
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0) {
        return false;
    }
    // f_bavail counts units of f_frsize bytes, so 1000 units of 4096 give 4096000. Casting first
    // keeps the product in 64 bits.
    freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

}  // namespace Services
