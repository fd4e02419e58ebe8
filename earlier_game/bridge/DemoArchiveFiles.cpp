/*
 * Reads one entry of an open zip archive into memory, writes bytes out as a file, and checks
 * relative names part by part. The extract function chains the first two: read fills a local
 * buffer, and the write runs only if that succeeded, so a bad entry never reaches the destination.
 * The name check stands apart and is not called by the other functions.
 */
#include "earlier_game/bridge/DemoArchiveFiles.h"

#include "Ostra/IO/ZipArchiveReader.h"
#include "Platform/FileWriter.h"

#include <cstdio>

namespace Kessel {
namespace DemoArchiveFiles {

bool read(Ostra::ZipArchiveReader& archive, std::string const& entry, std::string& bytes, std::string& error)
{
    if (!archive.isOpen() || !archive.openFile(entry)) {
        error = "the archive has no readable entry " + entry;
        return false;
    }
    int const size = archive.getCurrentFileSize();
    if (size <= 0) {
        error = "the archive entry " + entry + " is empty";
        return false;
    }
    // The string gets its full length first because the reader fills it in place; the size check
    // above keeps &bytes[0] on a real byte.
    bytes.assign(static_cast<size_t>(size), '\0');
    if (archive.readCurrentFile(&bytes[0]) != size) {
        bytes.clear();
        error = "the archive entry " + entry + " does not read whole";
        return false;
    }
    return true;
}

bool extract(Ostra::ZipArchiveReader& archive, std::string const& entry, std::string const& destination,
             std::string& error)
{
    std::string bytes;
    return read(archive, entry, bytes, error) && writeFileAtomically(destination, bytes.data(), bytes.size(), error);
}

bool writeFileAtomically(std::string const& destination, char const* bytes, size_t length, std::string& error)
{
    return Platform::writeFile(destination, bytes, length, &error);
}

bool isSafeRelativeName(std::string const& relative)
{
    if (relative.empty()) {
        return false;
    }
    size_t start = 0;
    // The <= lets a trailing slash yield one last part: for "a/" start becomes 2, equal to the
    // size, and the empty part is refused.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        std::string const part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        for (char c : part) {
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
            // and would count as control characters.
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

}  // namespace DemoArchiveFiles
}  // namespace Kessel
