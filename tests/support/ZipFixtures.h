// Zip archives made in a test's own folder: what downloads and the content
// tree carry, written with minizip so the project's reader is checked against
// another writer.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool symlink = false;  // made on Unix with the link mode bits
};

// Writes the entries, deflated, to a new archive; false if minizip refuses.
inline bool writeZip(std::string const& path, std::vector<ZipEntry> const& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (ZipEntry const& entry : entries) {
        zip_fileinfo info = {};
        info.dosDate = 0x00210000;
        info.external_fa = static_cast<uLong>((entry.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0644))) << 16;
        ok = ok &&
             zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                  0, (3 << 8) | 20, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Writes one stored entry whose local and central headers both declare
// `declared` bytes (zip64 sizes when that is above 4 GiB - 1), whatever it
// holds: a small archive that says it unpacks to far more.
inline bool writeZipDeclaring(std::string const& path, std::string const& name, std::string const& bytes,
                              uint64_t declared)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    zip_fileinfo info = {};
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size()));
    bool const ok =
        zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1, 1) == ZIP_OK &&
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
        zipCloseFileInZipRaw64(zip, declared, crc) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The bytes of an archive of `entries`, made in `folder` (which the test owns).
inline std::string zipBytes(std::string const& folder, std::vector<ZipEntry> const& entries)
{
    static std::atomic<int> counter(0);
    std::string const path = folder + "/archive" + std::to_string(counter++) + ".zip";
    EXPECT_TRUE(writeZip(path, entries));
    std::string const bytes = OstraTest::readWholeFile(path);
    std::remove(path.c_str());  // the folder holds only what the test puts there
    return bytes;
}

inline std::string zipBytes(OstraTest::TempDir const& scratch, std::vector<ZipEntry> const& entries)
{
    return zipBytes(scratch.path(), entries);
}

// The same from name -> bytes, in name order.
inline std::string zipBytesOf(std::string const& folder, std::map<std::string, std::string> const& entries)
{
    std::vector<ZipEntry> list;
    for (auto const& entry : entries) {
        list.push_back(ZipEntry{entry.first, entry.second});
    }
    return zipBytes(folder, list);
}
