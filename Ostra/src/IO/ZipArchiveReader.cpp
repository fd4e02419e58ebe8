/*
 * Lists the entries of a zip archive once, at construction, and later opens them by name through
 * minizip. The index maps each name to its place in the central directory, so openFile can jump
 * straight to an entry. The archive handle has a single current entry, so opening one closes the
 * one before. A caller opens an entry, sizes its buffer with getCurrentFileSize and then calls
 * readCurrentFile, which also closes the entry.
 */
#include "Ostra/IO/ZipArchiveReader.h"

#include "Ostra/Utilities/Logger.h"

#include <unzip.h>

#include <cstring>

namespace Ostra {

// 1 << 30 is 1073741824 bytes, below the int maximum of 2147483647. getCurrentFileSize returns an
// int, so a limit above that maximum would let sizes turn negative.
uint64_t ZipArchiveReader::sMaxEntrySize = uint64_t(1) << 30;

namespace {

unzFile handle(void* archive)
{
    return static_cast<unzFile>(archive);
}

}  // namespace

ZipArchiveReader::ZipArchiveReader(std::string const& archivePath)
    : mArchive(nullptr), mCurrentFileInfo(), mCurrentFileOpen(false)
{
    // A failed open leaves the handle null and the index empty; openFile then returns false and
    // readCurrentFile returns UNZ_PARAMERROR.
    mArchive = unzOpen64(archivePath.c_str());
    if (!mArchive) {
        return;
    }
    _index();
}

ZipArchiveReader::~ZipArchiveReader()
{
    if (!mArchive) {
        return;
    }
    _closeCurrent();
    unzClose(handle(mArchive));
}

// Walks the central directory until minizip reports its end or an error. Entries stored before an
// error stay usable.
void ZipArchiveReader::_index()
{
    unzFile zip = handle(mArchive);
    int err = unzGoToFirstFile(zip);
    while (err == UNZ_OK) {
        unz_file_info64 info;
        // One byte more than minizip may fill: it leaves names that fill the
        // buffer unterminated.
        char name[kNameBufferSize];
        std::memset(name, 0, sizeof(name));
        if (unzGetCurrentFileInfo64(zip, &info, name, kMaxNameLength, nullptr, 0, nullptr, 0) != UNZ_OK) {
            Logger::printf("Ostra", Logger::SV_ERROR, "ZipArchiveReader: unreadable directory entry, index stops\n");
            break;
        }
        unz64_file_pos pos;
        if (unzGetFilePos64(zip, &pos) != UNZ_OK) {
            break;
        }
        FileLocation location;
        location.compressionMethod = info.compression_method;
        location.crc = info.crc;
        location.compressedSize = info.compressed_size;
        location.uncompressedSize = info.uncompressed_size;
        location.posInCentralDir = pos.pos_in_zip_directory;
        location.entryNumber = pos.num_of_file;
        // When a name occurs twice, the later entry replaces the earlier one. A name longer than
        // kMaxNameLength is stored under its cut form.
        mFileLocations[name] = location;
        err = unzGoToNextFile(zip);
    }
}

std::vector<std::string> ZipArchiveReader::getFilenames() const
{
    std::vector<std::string> names;
    names.reserve(mFileLocations.size());
    for (auto const& entry : mFileLocations) {
        names.push_back(entry.first);
    }
    return names;
}

void ZipArchiveReader::_closeCurrent()
{
    if (mCurrentFileOpen) {
        unzCloseCurrentFile(handle(mArchive));
        mCurrentFileOpen = false;
    }
}

bool ZipArchiveReader::openFile(std::string const& name)
{
    if (!mArchive) {
        return false;
    }
    auto found = mFileLocations.find(name);
    if (found == mFileLocations.end()) {
        Logger::printf("Ostra", Logger::SV_ERROR, "openFile(%s) ERROR! File not found in archive!\n", name.c_str());
        return false;
    }
    // Closing comes after the lookup, so asking for an unknown name leaves the entry opened before
    // still readable.
    _closeCurrent();

    FileLocation const& location = found->second;
    if (location.uncompressedSize > sMaxEntrySize) {
        Logger::printf("Ostra", Logger::SV_ERROR, "openFile(%s) ERROR! Entry too large (%llu bytes)\n", name.c_str(),
                       static_cast<unsigned long long>(location.uncompressedSize));
        return false;
    }

    // This is a copy, so the size can still be asked for after readCurrentFile has closed the
    // entry.
    mCurrentFileInfo = location;
    unzFile zip = handle(mArchive);
    unz64_file_pos pos;
    pos.pos_in_zip_directory = location.posInCentralDir;
    pos.num_of_file = location.entryNumber;
    if (unzGoToFilePos64(zip, &pos) != UNZ_OK) {
        Logger::printf("Ostra", Logger::SV_ERROR, "openFile(%s) ERROR! Cannot seek to entry\n", name.c_str());
        return false;
    }
    int const err = unzOpenCurrentFile(zip);
    if (err != UNZ_OK) {
        Logger::printf("Ostra", Logger::SV_ERROR, "openFile(%s) ERROR! Cannot open entry (%d)\n", name.c_str(), err);
        return false;
    }
    mCurrentFileOpen = true;
    return true;
}

int ZipArchiveReader::getCurrentFileSize() const
{
    // openFile refuses entries above sMaxEntrySize, so this fits.
    return static_cast<int>(mCurrentFileInfo.uncompressedSize & 0xFFFFFFFFu);
}

// The destination must hold getCurrentFileSize() bytes; no terminator is added. Each successful
// openFile allows one read. The result is the byte count, or a negative minizip error.
int ZipArchiveReader::readCurrentFile(void* destination)
{
    if (!mArchive || !mCurrentFileOpen) {
        return UNZ_PARAMERROR;
    }
    unzFile zip = handle(mArchive);
    unsigned const size = static_cast<unsigned>(getCurrentFileSize());
    int const read = unzReadCurrentFile(zip, destination, size);
    // Closing after the last byte is what checks the CRC.
    int const closed = unzCloseCurrentFile(zip);
    mCurrentFileOpen = false;

    // Only a whole read reaches the CRC check.
    if (read < 0 || static_cast<unsigned>(read) != size) {
        return read;
    }
    if (closed != UNZ_OK) {
        Logger::printf("Ostra", Logger::SV_ERROR, "readCurrentFile ERROR! Entry failed its check (%d)\n", closed);
        return closed;
    }
    return read;
}

}  // namespace Ostra
