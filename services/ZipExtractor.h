// Services::ZipExtractor — unpacks a downloaded zip archive into a folder.
//
// Archives arrive from the network, so the whole directory is checked before
// anything is written, and the archive is refused as a whole when any entry
//  - names an absolute path, climbs out of the folder ("..") once normalised,
//    or holds a backslash or a NUL byte;
//  - is a symbolic link, or is encrypted;
//  - would bring the archive above the entry-count or size limits, or above
//    the free space of the folder's file system.
// Entries are written to temporary files beside their targets, checked
// against their CRC and declared size (data running past it is refused), and
// renamed over the targets only once every entry has unpacked and no target
// is in the way; a failure removes the temporary files and the folders it
// made (the way writes go: from the user's folder down, never through a link;
// what it may not remove is named in the reason), and leaves the targets as
// they were. Existing files are replaced; a
// symbolic link met on the way into the folder refuses the entry instead of
// being followed.
//
// Not thread-safe per object; separate extractors may run on separate threads.
// Failures return false with a readable reason; nothing throws or logs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Services {

// How much one archive may hold.
struct ZipExtractLimits {
    uint64_t maxEntries = 100000;
    uint64_t maxTotalBytes = 4ull * 1024 * 1024 * 1024;
    uint64_t maxEntryBytes = 1024ull * 1024 * 1024;
};

class ZipExtractor {
public:
    typedef ZipExtractLimits Limits;

    ZipExtractor();
    ~ZipExtractor();
    ZipExtractor(ZipExtractor const&) = delete;
    ZipExtractor& operator=(ZipExtractor const&) = delete;

    // Opens the archive; false when it is missing or not a zip.
    bool open(std::string const& archivePath);
    // Unpacks every entry into the existing `folder` as described above.
    // `cancelled`, when given, stops the work between pieces (a failure).
    bool extractAll(std::string const& folder, std::string& error, Limits const& limits = Limits(),
                    std::atomic<bool> const* cancelled = nullptr);
    // Closes the archive; true when it was open.
    bool close();

private:
    void* mArchive;  // minizip's unzFile
};

}  // namespace Services
