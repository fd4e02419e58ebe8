#include "services/ZipExtractor.h"

#include "services/SafeFiles.h"

#include "Platform/FileWriter.h"

#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

namespace Services {

namespace {

// A Unix "made by" host keeps the mode bits in the high half of the external attributes.
unsigned long const kMadeByUnix = 3;

struct EntryPlan {
    std::string name;        // normalised
    bool directory = false;
    uint64_t size = 0;
};

struct Staged {
    std::string temporary;
    std::string target;
};

std::string folderOf(std::string const& relative)
{
    std::size_t const slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string baseOf(std::string const& relative)
{
    std::size_t const slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

bool writeAll(int fd, char const* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t const n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The folder `relative` below `folder`, made when `create`, reached the way
// writes go: inside the user's folder from it down, so a link anywhere on the
// way (the unpacking folder itself included) is refused, never followed.
int openFolderOf(std::string const& folder, std::string const& relative, bool create)
{
    std::string const root = Platform::trustedWriteRoot();
    std::string inside;
    if (root.empty() || folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0 ||
        folder[root.size()] != '/' || !normaliseRelativePath(folder.substr(root.size() + 1), inside)) {
        return openDirectoryBelow(folder, relative, create);
    }
    std::string below;
    if (!relative.empty() && !normaliseRelativePath(relative, below)) {
        errno = EINVAL;
        return -1;
    }
    return Platform::openFolderBelow(root, below.empty() ? inside : inside + "/" + below, create);
}

}  // namespace

ZipExtractor::ZipExtractor() : mArchive(nullptr) {}

ZipExtractor::~ZipExtractor()
{
    close();
}

bool ZipExtractor::open(std::string const& archivePath)
{
    close();
    mArchive = unzOpen64(archivePath.c_str());
    return mArchive != nullptr;
}

bool ZipExtractor::close()
{
    if (!mArchive) {
        return false;
    }
    unzClose(static_cast<unzFile>(mArchive));
    mArchive = nullptr;
    return true;
}

bool ZipExtractor::extractAll(std::string const& folder, std::string& error, Limits const& limits,
                              std::atomic<bool> const* cancelled)
{
    unzFile zip = static_cast<unzFile>(mArchive);
    // Every failure below says its own reason, whatever the caller had put here.
    error.clear();
    if (!zip) {
        error = "The archive is not open";
        return false;
    }

    // 1. Check the whole directory before writing anything.
    std::vector<EntryPlan> plan;
    uint64_t total = 0;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK) {
            error = "The archive's directory is damaged";
            return false;
        }
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name) {
            error = "An entry's name is unreadable or too long";
            return false;
        }
        std::string const raw(name, info.size_filename);
        if (std::strlen(name) != raw.size()) {
            error = "An entry's name holds a NUL byte";
            return false;
        }
        EntryPlan entry;
        entry.directory = !raw.empty() && raw.back() == '/';
        if (!raw.empty() && raw.front() == '/') {
            error = "Entry '" + raw + "' is an absolute path";
            return false;
        }
        if (!normaliseRelativePath(raw, entry.name)) {
            error = "Entry '" + raw + "' leaves the destination folder";
            return false;
        }
        unsigned long const mode = (info.external_fa >> 16) & 0xFFFF;
        if ((info.version >> 8) == kMadeByUnix && (mode & S_IFMT) == S_IFLNK) {
            error = "Entry '" + raw + "' is a symbolic link";
            return false;
        }
        if (info.flag & 1) {
            error = "Entry '" + raw + "' is encrypted";
            return false;
        }
        entry.size = info.uncompressed_size;
        if (entry.size > limits.maxEntryBytes) {
            error = "Entry '" + raw + "' is too large";
            return false;
        }
        total += entry.size;
        if (total > limits.maxTotalBytes || plan.size() + 1 > limits.maxEntries) {
            error = "The archive is too large";
            return false;
        }
        plan.push_back(entry);
    }

    // Whatever the limits allow, the archive must fit where it unpacks.
    uint64_t freeBytes = 0;
    if (freeBytesAt(folder, freeBytes) && total > freeBytes) {
        error = "The archive does not fit on the device";
        return false;
    }

    // The folders the entries need that are not there yet: a failure below
    // takes them away again, deepest first, so nothing of the archive stays.
    std::vector<std::string> madeFolders;
    {
        std::set<std::string> needed;
        for (EntryPlan const& entry : plan) {
            for (std::string path = entry.directory ? entry.name : folderOf(entry.name); !path.empty();
                 path = folderOf(path)) {
                needed.insert(path);
            }
        }
        for (std::string const& path : needed) {
            struct stat info;
            if (::lstat((folder + "/" + path).c_str(), &info) != 0 && errno == ENOENT) {
                madeFolders.push_back(path);
            }
        }
        std::sort(madeFolders.begin(), madeFolders.end(), [](std::string const& a, std::string const& b) {
            return a.size() > b.size();
        });
    }

    // 2. Unpack every file beside its target.
    std::vector<Staged> staged;
    // The clean-up goes the way the writes went: from the user's folder down,
    // never through a link. What it may not remove stays, and the reason
    // joins the failure's for the caller to log.
    auto discard = [&staged, &madeFolders, &folder, &error]() {
        std::string leftBehind;
        for (Staged const& s : staged) {
            std::string reason;
            if (!Platform::removeFile(s.temporary, &reason)) {
                leftBehind += (leftBehind.empty() ? "" : "; ") + (reason.empty() ? s.temporary : reason);
            }
        }
        // Folders this archive made, deepest first: only its temporaries were ever in them.
        for (std::string const& path : madeFolders) {
            std::string reason;
            if (!Platform::removeTree(folder + "/" + path, &reason)) {
                leftBehind += (leftBehind.empty() ? "" : "; ") + (reason.empty() ? folder + "/" + path : reason);
            }
        }
        if (!leftBehind.empty()) {
            error += " (not removed: " + leftBehind + ")";
        }
    };
    std::vector<char> buffer(64 * 1024);
    std::size_t index = 0;
    bool ok = true;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if ((i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK) {
            ok = false;
            break;
        }
        EntryPlan const& entry = plan[i];
        std::string const directory = entry.directory ? entry.name : folderOf(entry.name);
        int const dirFd = openFolderOf(folder, directory, true);
        if (dirFd < 0) {
            error = "Cannot make the folder of entry '" + entry.name + "' (a file or link is in the way)";
            ok = false;
            break;
        }
        if (entry.directory) {
            ::close(dirFd);
            continue;
        }
        std::string const base = baseOf(entry.name);
        char temporaryName[64];
        std::snprintf(temporaryName, sizeof temporaryName, ".unzip-%d-%zu.part", static_cast<int>(::getpid()), index++);
        int const fd = ::openat(dirFd, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        ::close(dirFd);
        if (fd < 0) {
            error = "Cannot write entry '" + entry.name + "'";
            ok = false;
            break;
        }
        std::string const parent = directory.empty() ? folder : folder + "/" + directory;
        staged.push_back(Staged{parent + "/" + temporaryName, parent + "/" + base});

        uint64_t written = 0;
        bool readFailed = false;
        bool entryOk = unzOpenCurrentFile(zip) == UNZ_OK;
        while (entryOk) {
            if (cancelled && cancelled->load()) {
                error = "Cancelled";
                entryOk = false;
                break;
            }
            int const got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (got < 0) {
                readFailed = true;
                entryOk = false;
                break;
            }
            if (got == 0) {
                break;
            }
            written += static_cast<uint64_t>(got);
            // The declared size is what the limits checked; data running past it is refused.
            entryOk = written <= entry.size && writeAll(fd, buffer.data(), static_cast<std::size_t>(got));
        }
        int const closed = unzCloseCurrentFile(zip);  // UNZ_CRCERROR when the data does not match
        bool const sizeHeld = written == entry.size;
        entryOk = entryOk && closed == UNZ_OK && sizeHeld;
        entryOk = ::fsync(fd) == 0 && entryOk;
        entryOk = ::close(fd) == 0 && entryOk;
        if (!entryOk) {
            if (error.empty() && !readFailed && !sizeHeld) {
                error = "Entry '" + entry.name + "' holds " + (written > entry.size ? "more" : "less") +
                        " data than the " + std::to_string(entry.size) + " bytes its directory declares";
            } else if (error.empty() && closed == UNZ_CRCERROR) {
                error = "Entry '" + entry.name +
                        "' does not match its checksum (damaged, or not the size its directory declares)";
            } else if (error.empty()) {
                error = "Entry '" + entry.name + "' is damaged";
            }
            ok = false;
            break;
        }
    }
    // A target in the way (a folder, a link) would stop the renames half-way: refuse it now.
    for (std::size_t i = 0; ok && i < staged.size(); ++i) {
        struct stat info;
        if (::lstat(staged[i].target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            error = "Cannot replace '" + staged[i].target + "' (it is not a file)";
            ok = false;
        }
    }
    if (!ok) {
        if (error.empty()) {
            error = "The archive's directory is damaged";
        }
        discard();
        return false;
    }

    // 3. Everything unpacked: put the files in place. The platform's rename
    // refuses a target that is a link, a folder or anything but a file.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        std::string reason;
        if (!Platform::replaceFile(staged[i].temporary, staged[i].target, &reason)) {
            error = "Cannot replace '" + staged[i].target + "' (" + reason + ")";
            std::vector<Staged> rest(staged.begin() + static_cast<std::ptrdiff_t>(i), staged.end());
            staged.swap(rest);
            discard();
            return false;
        }
    }
    return true;
}

}  // namespace Services
