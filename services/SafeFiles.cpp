#include "services/SafeFiles.h"

#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Services {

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
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || relativeDir.empty()) {
        return fd;
    }
    std::string normalised;
    if (!normaliseRelativePath(relativeDir, normalised)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    for (std::string const& part : Ostra::StringHelper::split(normalised, '/')) {
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, part.c_str(), 0755) == 0 || errno == EEXIST) {
                next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        int const saved = errno;
        ::close(fd);
        errno = saved;
        if (next < 0) {
            return -1;
        }
        fd = next;
    }
    return fd;
}

bool entrySize(std::string const& path, uint64_t& size, bool* isDirectory, bool* isSymlink)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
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
        ok = data.size() <= maxBytes;
    }
    ::close(fd);
    if (ok) {
        out.swap(data);
    }
    return ok;
}

bool removeTree(std::string const& path)
{
    std::error_code ec;
    fs::remove_all(fs::path(path), ec);  // removes links themselves, never their targets
    return !ec && !fs::exists(fs::symlink_status(path, ec));
}

}  // namespace Services
