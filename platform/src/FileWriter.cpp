#include "Platform/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

void splitPath(std::string const& path, std::string& folder, std::string& name)
{
    std::size_t const slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool isPlainName(std::string const& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string systemReason(int error)
{
    return std::strerror(error);
}

// An existing target must be a regular file: a link is never replaced, and
// neither is a folder, a device or a pipe.
char const* refusedTarget(int folderFd, std::string const& name)
{
    struct stat info;
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return nullptr;
    }
    if (S_ISLNK(info.st_mode)) {
        return "is a symbolic link";
    }
    if (!S_ISREG(info.st_mode)) {
        return "is not a regular file";
    }
    return nullptr;
}

std::string randomSuffix()
{
    static char const kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Still distinct per call; O_EXCL catches any clash.
        static unsigned counter = 0;
        unsigned const mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        std::memcpy(bytes, &mix, sizeof mix);
    }
    std::string suffix;
    for (unsigned char b : bytes) {
        suffix += kLetters[b % (sizeof kLetters - 1)];
    }
    return suffix;
}

bool closeFd(int& fd)
{
    if (fd < 0) {
        return true;
    }
    bool const ok = ::close(fd) == 0;
    fd = -1;
    return ok;
}

}  // namespace

FileWriter::~FileWriter()
{
    abandon();
}

bool FileWriter::fail(std::string const& reason)
{
    mError = mPath + ": " + reason;
    abandon();
    return false;
}

namespace {

std::mutex gRootMutex;
std::string gTrustedRoot;

// `path` below `root` as plain names joined by '/' ("a//./b" -> "a/b"); false
// when it is not below it. A ".." is kept, for openBelow() to refuse.
bool relativeBelow(std::string const& root, std::string const& path, std::string& relative)
{
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
        return false;
    }
    relative.clear();
    std::size_t start = root.size() + 1;
    while (start <= path.size()) {
        std::size_t const slash = std::min(path.find('/', start), path.size());
        std::string const part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") {
            relative += (relative.empty() ? "" : "/") + part;
        }
        start = slash + 1;
    }
    return !relative.empty();
}

}  // namespace

void setTrustedWriteRoot(std::string const& folder)
{
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    std::lock_guard<std::mutex> lock(gRootMutex);
    gTrustedRoot = root;
}

std::string trustedWriteRoot()
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    return gTrustedRoot;
}

bool FileWriter::open(std::string const& path, unsigned mode)
{
    std::string relative;
    std::string const root = trustedWriteRoot();
    if (relativeBelow(root, path, relative)) {
        bool const opened = openBelow(root, relative, mode);
        mPath = path;
        return opened;
    }
    abandon();
    mError.clear();
    mPath = path;
    std::string name;
    splitPath(path, mFolder, name);
    if (!isPlainName(name)) {
        return fail("not a file name");
    }
    mFolderFd = ::open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd < 0) {
        return fail(systemReason(errno));
    }
    return openIn(mFolderFd, name, mode);
}

bool FileWriter::openBelow(std::string const& base, std::string const& relative, unsigned mode)
{
    abandon();
    mError.clear();
    mPath = base + "/" + relative;
    mFolder = base;
    mFolderFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd < 0) {
        return fail(systemReason(errno));
    }
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        std::string const part = relative.substr(start, slash - start);
        start = slash + 1;
        if (!isPlainName(part)) {
            return fail("not a file name below " + base);
        }
        int const next = ::openat(mFolderFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return fail(errno == ELOOP || errno == ENOTDIR ? "folder '" + part + "' is a link or not a folder"
                                                           : systemReason(errno));
        }
        ::close(mFolderFd);
        mFolderFd = next;
        mFolder += "/" + part;
    }
    std::string const name = relative.substr(start);
    if (!isPlainName(name)) {
        return fail("not a file name below " + base);
    }
    return openIn(mFolderFd, name, mode);
}

bool FileWriter::openIn(int folderFd, std::string const& name, unsigned mode)
{
    if (char const* refused = refusedTarget(folderFd, name)) {
        return fail(refused);
    }
    mName = name;
    // Hidden, so folder listings pass over a temporary still being written.
    for (int attempt = 0; attempt < 16 && mFd < 0; ++attempt) {
        mTemporary = "." + name + "." + randomSuffix();
        mFd = ::openat(folderFd, mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(mode));
        if (mFd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (mFd < 0) {
        int const error = errno;
        mTemporary.clear();
        return fail(systemReason(error));
    }
    // The umask may have narrowed the mode; a file asked to be readable is.
    if (::fchmod(mFd, static_cast<mode_t>(mode)) != 0) {
        return fail(systemReason(errno));
    }
    return true;
}

bool FileWriter::write(void const* bytes, size_t size)
{
    if (mFd < 0) {
        if (mError.empty()) {
            mError = mPath + ": not open";
        }
        return false;
    }
    char const* at = static_cast<char const*>(bytes);
    while (size > 0) {
        ssize_t const n = ::write(mFd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(n < 0 ? systemReason(errno) : "nothing written");
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileWriter::rewind()
{
    if (mFd < 0) {
        return false;
    }
    if (::ftruncate(mFd, 0) != 0 || ::lseek(mFd, 0, SEEK_SET) != 0) {
        return fail(systemReason(errno));
    }
    return true;
}

bool FileWriter::commit()
{
    if (mFd < 0) {
        if (mError.empty()) {
            mError = mPath + ": not open";
        }
        return false;
    }
    // A full disk may only show at fsync or close: both are checked.
    if (::fsync(mFd) != 0) {
        return fail(systemReason(errno));
    }
    if (!closeFd(mFd)) {
        return fail(systemReason(errno));
    }
    // The target may have been swapped for a link since open(); the rename
    // would replace that link, not write through it, but the promise is that
    // a link is left alone.
    if (char const* refused = refusedTarget(mFolderFd, mName)) {
        return fail(refused);
    }
    if (::renameat(mFolderFd, mTemporary.c_str(), mFolderFd, mName.c_str()) != 0) {
        return fail(systemReason(errno));
    }
    mTemporary.clear();
    // The rename itself reaches the disk with the folder's own flush.
    ::fsync(mFolderFd);
    closeFd(mFolderFd);
    return true;
}

bool FileWriter::commitAsNew(std::string const& name, bool& taken)
{
    taken = false;
    if (mTemporary.empty() || mFolderFd < 0) {
        if (mError.empty()) {
            mError = mPath + ": not open";
        }
        return false;
    }
    if (!isPlainName(name)) {
        return fail("'" + name + "' is not a file name");
    }
    if (mFd >= 0) {
        if (::fsync(mFd) != 0) {
            return fail(systemReason(errno));
        }
        if (!closeFd(mFd)) {
            return fail(systemReason(errno));
        }
    }
    int result = ::renameat2(mFolderFd, mTemporary.c_str(), mFolderFd, name.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without exclusive renames: a hard link is exclusive too.
        result = ::linkat(mFolderFd, mTemporary.c_str(), mFolderFd, name.c_str(), 0);
        if (result == 0) {
            ::unlinkat(mFolderFd, mTemporary.c_str(), 0);
        }
    }
    if (result != 0) {
        if (errno == EEXIST) {
            taken = true;
            return false;
        }
        return fail(systemReason(errno));
    }
    mTemporary.clear();
    mPath = mFolder + "/" + name;
    ::fsync(mFolderFd);
    closeFd(mFolderFd);
    return true;
}

void FileWriter::abandon()
{
    closeFd(mFd);
    if (mFolderFd >= 0 && !mTemporary.empty()) {
        ::unlinkat(mFolderFd, mTemporary.c_str(), 0);
    }
    mTemporary.clear();
    closeFd(mFolderFd);
}

std::string FileWriter::temporaryPath() const
{
    return mTemporary.empty() ? std::string() : mFolder + "/" + mTemporary;
}

bool writeFile(std::string const& path, void const* bytes, size_t size, std::string* error, unsigned mode)
{
    FileWriter writer;
    bool const ok = writer.open(path, mode) && writer.write(bytes, size) && writer.commit();
    if (!ok && error) {
        *error = writer.error();
    }
    return ok;
}

bool writeFileBelow(std::string const& base, std::string const& relative, std::string const& bytes,
                    std::string* error, unsigned mode)
{
    FileWriter writer;
    bool const ok = writer.openBelow(base, relative, mode) && writer.write(bytes) && writer.commit();
    if (!ok && error) {
        *error = writer.error();
    }
    return ok;
}

bool replaceFile(std::string const& from, std::string const& to, std::string* error)
{
    std::string fromFolder, fromName, toFolder, toName;
    splitPath(from, fromFolder, fromName);
    splitPath(to, toFolder, toName);
    auto refuse = [&](std::string const& reason) {
        if (error) {
            *error = to + ": " + reason;
        }
        return false;
    };
    if (!isPlainName(fromName) || !isPlainName(toName)) {
        return refuse("not a file name");
    }
    int const fromFd = ::open(fromFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int const toFd = fromFd < 0 ? -1 : ::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int saved = errno;
    char const* refused = nullptr;
    bool ok = toFd >= 0;
    if (ok) {
        struct stat info;
        refused = refusedTarget(toFd, toName);
        if (!refused && (::fstatat(fromFd, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))) {
            refused = "the file to move there is not a regular file";
        }
        ok = !refused && ::renameat(fromFd, fromName.c_str(), toFd, toName.c_str()) == 0;
        saved = errno;
        if (ok) {
            ::fsync(toFd);
        }
    }
    if (toFd >= 0) {
        ::close(toFd);
    }
    if (fromFd >= 0) {
        ::close(fromFd);
    }
    return ok || refuse(refused ? refused : systemReason(saved));
}

}  // namespace Platform
