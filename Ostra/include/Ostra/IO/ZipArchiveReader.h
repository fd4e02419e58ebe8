// Ostra::ZipArchiveReader — random access by name to the entries of one zip
// archive, so that an archive can serve files like a folder (FH_ZipFileSystem).
//
// The zip format itself is minizip's; this class indexes the central directory
// once at construction (entry name -> where its record is) and then opens one
// entry at a time. Stored and deflated entries are supported, passwords are not.
//
// Failure never throws:
//  - an archive that is missing or not a zip gives an empty reader (no names,
//    every openFile fails);
//  - openFile fails for unknown names, for entries minizip cannot open and for
//    entries larger than sMaxEntrySize;
//  - readCurrentFile returns minizip's byte count, which is short or negative
//    when the data ends early or does not inflate, and negative on a CRC
//    mismatch.
// Not thread-safe; the engine uses it from the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ostra {

class ZipArchiveReader {
public:
    // What the central directory says about an entry, and where its record is,
    // so that openFile can go straight back to it without a search.
    struct FileLocation {
        unsigned long compressionMethod;  // 0 stored, 8 deflated
        unsigned long crc;                // CRC-32 of the uncompressed bytes
        uint64_t compressedSize;
        uint64_t uncompressedSize;
        uint64_t posInCentralDir;  // minizip's file position record
        uint64_t entryNumber;
    };

    // Entry names are read into a buffer of this size, so longer names are cut
    // to kMaxNameLength bytes.
    static const int kNameBufferSize = 256;
    static const int kMaxNameLength = kNameBufferSize - 1;

    // Entries whose uncompressed size exceeds this are refused rather than
    // allocated. 1 GiB; tests and fuzzers may lower it.
    static uint64_t sMaxEntrySize;

    // Opens the archive and indexes every entry; a later entry with the same
    // name replaces an earlier one.
    explicit ZipArchiveReader(std::string const& archivePath);
    // Closes the open entry, if any, and the archive.
    ~ZipArchiveReader();

    ZipArchiveReader(ZipArchiveReader const&) = delete;
    ZipArchiveReader& operator=(ZipArchiveReader const&) = delete;

    // True when the archive opened and its directory could be walked.
    bool isOpen() const { return mArchive != nullptr; }

    // The entry names in ascending byte order.
    std::vector<std::string> getFilenames() const;

    // Makes the named entry current and opens it for reading. On failure
    // (logged) no entry is open and false is returned; an unknown name leaves
    // the current entry as it was.
    bool openFile(std::string const& name);

    // The current entry's uncompressed size (low 32 bits), also after it was
    // read; 0 before any entry was made current.
    int getCurrentFileSize() const;

    // Reads the whole open entry (getCurrentFileSize() bytes) into `destination`
    // and closes it, which checks the CRC. Returns minizip's byte count, or a
    // negative value when nothing is open, the data is bad or the CRC fails.
    int readCurrentFile(void* destination);

private:
    void _index();
    void _closeCurrent();

    void* mArchive;  // minizip's unzFile; null when the archive did not open
    std::map<std::string, FileLocation> mFileLocations;
    FileLocation mCurrentFileInfo;
    bool mCurrentFileOpen;
};

}  // namespace Ostra
