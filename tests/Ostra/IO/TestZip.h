// Writes small zip archives for the IO tests with minizip's zip.h, and damages
// them in the ways the readers must survive.
#pragma once

#include "TestSupport.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace OstraTest {

struct ZipEntrySpec {
    std::string name;
    std::string bytes;
    bool deflate;
};

// Writes `entries` in order to a new archive at `path`; false if minizip refuses.
inline bool writeZip(std::string const& path, std::vector<ZipEntrySpec> const& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (ZipEntrySpec const& entry : entries) {
        zip_fileinfo info = {};
        info.dosDate = 0x00210000;  // 1980-01-01
        int const method = entry.deflate ? Z_DEFLATED : 0;
        int const level = entry.deflate ? Z_BEST_COMPRESSION : 0;
        ok = ok &&
             zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Raw deflate data (no zlib header), as zip entries hold it.
inline std::string rawDeflate(std::string const& bytes)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Writes one entry holding `bytes` (stored, or deflated) whose directory
// records claim `claimedSize` uncompressed bytes; the CRC is that of `bytes`.
inline bool writeZipClaimingSize(std::string const& path, std::string const& name, std::string const& bytes,
                                 unsigned long claimedSize, bool deflate = false)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    zip_fileinfo info = {};
    info.dosDate = 0x00210000;
    std::string const data = deflate ? rawDeflate(bytes) : bytes;
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size()));
    bool const ok = zipOpenNewFileInZip2(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         deflate ? Z_DEFLATED : 0, 0, 1) == ZIP_OK &&
                    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
                    zipCloseFileInZipRaw(zip, claimedSize, crc) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline void overwriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t readLE(std::string const& data, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return value;
}

inline void writeLE(std::string& data, size_t at, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i) {
        data[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Flips a few bytes in the middle of the data of the archive's FIRST entry
// (whose local header starts the file).
inline void corruptFirstEntryData(std::string const& path)
{
    std::string zip = readWholeFile(path);
    size_t const dataStart = 30 + readLE(zip, 26, 2) + readLE(zip, 28, 2);
    size_t const dataSize = readLE(zip, 18, 4);
    size_t const middle = dataStart + dataSize / 2;
    for (size_t i = middle; i < middle + 4 && i < dataStart + dataSize; ++i) {
        zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    }
    overwriteFile(path, zip);
}

// Makes the single stored entry of an archive claim `extra` more bytes than it
// holds, in its local header and its directory record alike, so that reading
// it runs off the end of the file.
inline void inflateSingleStoredEntrySizes(std::string const& path, uint32_t extra)
{
    std::string zip = readWholeFile(path);
    writeLE(zip, 18, 4, readLE(zip, 18, 4) + extra);
    writeLE(zip, 22, 4, readLE(zip, 22, 4) + extra);
    size_t const central = zip.find(std::string("PK\x01\x02", 4));
    writeLE(zip, central + 20, 4, readLE(zip, central + 20, 4) + extra);
    writeLE(zip, central + 24, 4, readLE(zip, central + 24, 4) + extra);
    overwriteFile(path, zip);
}

}  // namespace OstraTest
