/*
 * Replaces files whole: the bytes go into a hidden temporary beside the target, and commit()
 * flushes it and renames it into place, so a reader sees the old contents or the new, not a mix.
 * open() chooses the route: a path below the trusted root is walked folder by folder without
 * following links, another path has its folder opened directly. Later steps work through that
 * folder descriptor, and fail() records the reason and drops the temporary. The free functions
 * wrap this for single writes, or create, move and remove files and folders.
 */
#include "Platform/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Platform {

namespace {

// Purely textual. "x" gives "." and "x", "/x" gives "/" and "x", and "a/" gives an empty name,
// which isPlainName() then refuses.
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

// The name must stay one entry of the opened folder. A NUL is refused because c_str() would end
// there and the system would see a shorter name.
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

// Marks the descriptor as gone even when close fails: its number may already belong to another
// file, so it must not be closed twice.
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

// The caller builds `reason` before abandon() runs, since the cleanup may change errno. mError is
// not cleared by abandon().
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
    // A shared prefix is not enough, a '/' must follow it: with root "/data/app", the path
    // "/data/apple/x" has 'l' there and is not below.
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
    // Trailing slashes go because relativeBelow() expects the separator right after the root:
    // "/data/app/" would otherwise match only a doubled one.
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

// `mode` is the exact permission the temporary is given. Opening drops whatever an earlier open()
// on this writer left uncommitted.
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
    std::size_t const slash = relative.rfind('/');
    std::string const folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    std::string const name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    mFolder = folder.empty() ? base : base + "/" + folder;
    if (!isPlainName(name)) {
        return fail("not a file name below " + base);
    }
    std::string reason;
    mFolderFd = openFolderBelow(base, folder, false, &reason);
    if (mFolderFd < 0) {
        // The reason already names the folder that stopped the walk, so fail(), which would put
        // mPath in front, is bypassed.
        mError = reason;
        abandon();
        return false;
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
        // O_EXCL creates a new file or fails, so a file already under that name is not touched.
        // Such a clash gets a fresh suffix, up to 16 tries in all; another error ends the loop.
        mFd = ::openat(folderFd, mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(mode));
        if (mFd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (mFd < 0) {
        int const error = errno;
        // Nothing was created, so the name must go before fail() calls abandon(): after a last
        // clash that would unlink a file that is not this writer's.
        mTemporary.clear();
        return fail(systemReason(error));
    }
    // The umask may have narrowed the mode; a file asked to be readable is.
    if (::fchmod(mFd, static_cast<mode_t>(mode)) != 0) {
        return fail(systemReason(errno));
    }
    return true;
}

// May be called many times between open and commit; the data adds up. After a failure the writer
// is closed, and further calls return false with the first error kept.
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
        // The system may take only part: if it accepts 4096 of 10000 bytes, `at` moves on by that
        // much and 5904 remain.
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
    // Both are needed: cutting the file leaves the write position where it was, and the next write
    // there would put a gap of zero bytes in front of the new data.
    if (::ftruncate(mFd, 0) != 0 || ::lseek(mFd, 0, SEEK_SET) != 0) {
        return fail(systemReason(errno));
    }
    return true;
}

// The order carries the guarantee: data flushed, descriptor closed, target checked again, then the
// rename. A failure up to and including the rename leaves the existing target in place.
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
    // Both names are relative to the folder opened at the start, so a folder renamed meanwhile
    // does not send the file elsewhere. The target is replaced in one step.
    if (::renameat(mFolderFd, mTemporary.c_str(), mFolderFd, mName.c_str()) != 0) {
        return fail(systemReason(errno));
    }
    mTemporary.clear();
    // The rename itself reaches the disk with the folder's own flush.
    ::fsync(mFolderFd);
    closeFd(mFolderFd);
    return true;
}

// Finishes under a name that must not exist yet. When it does, `taken` is set and the temporary
// stays, so the caller can try another name without writing the data again.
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
    // Already flushed and closed on a second try after a taken name.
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
        // Not through fail(), which would delete the temporary needed for the next try.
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

// Can be repeated. The folder closes last, since the temporary is unlinked through it. mTemporary
// is emptied once the rename is done, so a committed file is not touched.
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

// The first failing step ends the chain, and the writer's destructor clears what is left. `error`
// may be null and is left untouched on success.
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

// Moves a finished file over another in one step. Both folders stay open as descriptors, so the
// checks and the rename look in the same places.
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
    // Skipped when the first open failed, so errno still holds that first reason for `saved`.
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

// ---------------------------------------------------------------- folders, removals, renames

namespace {

bool failWith(std::string* error, std::string const& path, std::string const& reason)
{
    if (error) {
        *error = path + ": " + reason;
    }
    return false;
}

// The folder holding `path`, opened the way a write to `path` would reach it
// (see openFolderBelow), and the entry's name in it; -1 with `error` set.
int openParent(std::string const& path, std::string& name, std::string* error)
{
    std::string relative;
    std::string const root = trustedWriteRoot();
    if (relativeBelow(root, path, relative)) {
        std::size_t const slash = relative.rfind('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (!isPlainName(name)) {
            failWith(error, path, "not a file name below " + root);
            // Keeps nothingThere() from reading a bad name as a missing folder.
            errno = EINVAL;
            return -1;
        }
        // A refusal names the folder on the way that was refused.
        return openFolderBelow(root, slash == std::string::npos ? std::string() : relative.substr(0, slash), false,
                               error);
    }
    std::string folder;
    splitPath(path, folder, name);
    if (!isPlainName(name)) {
        failWith(error, path, "not a file name");
        errno = EINVAL;
        return -1;
    }
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failWith(error, path, systemReason(errno));
    }
    return fd;
}

// After a failed openParent: a missing folder holds nothing to remove.
bool nothingThere(std::string* error)
{
    // errno must still be the one openParent() left, so nothing may come between the two calls.
    // Only ENOENT becomes success, and the message already written is taken back.
    if (errno != ENOENT) {
        return false;
    }
    if (error) {
        error->clear();
    }
    return true;
}

// Empties the folder `fd` (links and all) without leaving it: every entry is
// reached through the folder's descriptor, and a link is removed, not followed.
bool emptyFolder(int fd, int depth, int& failure)
{
    // Each level holds a descriptor and a stack frame, so the nesting is bounded; the top folder
    // is depth 0.
    if (depth > 256) {
        failure = ELOOP;
        return false;
    }
    // closedir() also closes the descriptor it was given, and `fd` is still needed for the
    // removals, so a duplicate does the listing.
    int const listed = ::dup(fd);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        failure = errno;
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    // The names are gathered first: removing entries while readdir() walks the folder may make it
    // skip some, and the listing is closed before going deeper.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(folder);
    bool ok = true;
    for (std::string const& name : names) {
        struct stat info;
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone meanwhile
        }
        if (S_ISDIR(info.st_mode)) {
            // If the folder was swapped for a link after the check, O_NOFOLLOW makes this fail and
            // nothing outside is emptied.
            int const below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0) {
                failure = errno;
                ok = false;
                continue;
            }
            bool const emptied = emptyFolder(below, depth + 1, failure);
            ::close(below);
            if (!emptied || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                // A folder that could not be emptied keeps the deeper reason, which says more than
                // "not empty".
                failure = emptied ? errno : failure;
                ok = false;
            }
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            failure = errno;
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// Walks down from `base` one folder at a time and returns the last descriptor, which the caller
// must close. For "a/b", `a` is opened inside the base and `b` inside `a`, neither through a link;
// an empty `relative` gives the base itself. With `create`, missing folders are made on the way.
int openFolderBelow(std::string const& base, std::string const& relative, bool create, std::string* error,
                    unsigned mode)
{
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failWith(error, base, systemReason(errno));
        return -1;
    }
    std::string walked = base;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t const slash = std::min(relative.find('/', start), relative.size());
        std::string const part = relative.substr(start, slash - start);
        start = slash + 1;
        walked += "/" + part;
        // Refuses ".." and also an empty part, so "a//b" fails here; relativeBelow() has already
        // cleaned the paths that come through it.
        if (!isPlainName(part)) {
            ::close(fd);
            failWith(error, walked, "not a folder name below " + base);
            errno = EINVAL;
            return -1;
        }
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // EEXIST means something took the name in the meantime, perhaps another process making the
        // same folder; the second open decides whether it really is one.
        if (next < 0 && errno == ENOENT && create &&
            (::mkdirat(fd, part.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST)) {
            next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int const saved = errno;
        ::close(fd);
        if (next < 0) {
            struct stat info;
            // With O_DIRECTORY and O_NOFOLLOW a link may show as ENOTDIR, like a plain file; lstat
            // tells them apart, for the wording only.
            bool const isLink = saved == ELOOP || (saved == ENOTDIR && ::lstat(walked.c_str(), &info) == 0 &&
                                                   S_ISLNK(info.st_mode));
            failWith(error, walked,
                     isLink ? "is a link; it is not followed" : saved == ENOTDIR ? "is not a folder" : systemReason(saved));
            errno = saved;
            return -1;
        }
        fd = next;
    }
    return fd;
}

bool makeFolders(std::string const& path, std::string* error, unsigned mode)
{
    std::string relative;
    std::string const root = trustedWriteRoot();
    if (relativeBelow(root, path, relative)) {
        int const fd = openFolderBelow(root, relative, true, error, mode);
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    }
    // Each prefix ending before a '/', then the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // "/a/b" makes "/a", then "/a/b"; the search starts at 1 to pass over a leading slash.
        std::string const prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return failWith(error, prefix, systemReason(errno));
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info;
    // A plain file also gives EEXIST above, so the end result is checked. stat() follows links, so
    // a link to a folder counts.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return failWith(error, path, "is not a folder");
    }
    return true;
}

// The goal is that no file is there, so a missing one is success. A link is removed itself, and a
// folder is refused.
bool removeFile(std::string const& path, std::string* error)
{
    std::string name;
    int const folder = openParent(path, name, error);
    if (folder < 0) {
        return nothingThere(error);
    }
    struct stat info;
    bool ok = true;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ok = failWith(error, path, "is a folder");
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = failWith(error, path, systemReason(errno));
        }
    }
    ::close(folder);
    return ok;
}

// Also accepts a single file or link, and a missing path is success. After a failure part of the
// tree may already be gone.
bool removeTree(std::string const& path, std::string* error)
{
    std::string name;
    int const folder = openParent(path, name, error);
    if (folder < 0) {
        return nothingThere(error);
    }
    struct stat info;
    bool ok = true;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        int failure = 0;
        if (S_ISDIR(info.st_mode)) {
            int const tree = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            failure = tree < 0 ? errno : 0;
            bool const emptied = tree >= 0 && emptyFolder(tree, 0, failure);
            if (tree >= 0) {
                ::close(tree);
            }
            if (emptied && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) {
                failure = errno;
            }
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            failure = errno;
        }
        if (failure != 0) {
            ok = failWith(error, path, systemReason(failure));
        }
    }
    ::close(folder);
    return ok;
}

// `from` may be a file, a link or a folder; `to` must be free or a regular file. Both ends are
// reached through openParent().
bool renameEntry(std::string const& from, std::string const& to, std::string* error)
{
    std::string fromName, toName;
    int const fromFolder = openParent(from, fromName, error);
    // Not tried after a failure, which could overwrite the first error.
    int const toFolder = fromFolder < 0 ? -1 : openParent(to, toName, error);
    bool ok = toFolder >= 0;
    if (ok) {
        struct stat info;
        if (::fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
            ok = failWith(error, to, S_ISLNK(info.st_mode) ? "is a symbolic link" : "is not a regular file");
        } else if (::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) != 0) {
            ok = failWith(error, from, systemReason(errno));
        } else {
            ::fsync(toFolder);
        }
    }
    if (toFolder >= 0) {
        ::close(toFolder);
    }
    if (fromFolder >= 0) {
        ::close(fromFolder);
    }
    return ok;
}

}  // namespace Platform
