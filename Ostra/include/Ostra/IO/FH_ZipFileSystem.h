// Ostra::FH_ZipFileSystem — a file source over the entries of one zip archive.
//
// A name is looked up without one leading '/', first as it is and then with the
// base path in front ("b.png", "/Textures/b.png" and "Textures/b.png" all find
// the entry Textures/b.png under base path "Textures/"); comparison is exact and
// case-sensitive. The entry list is taken once at construction; an archive that
// does not open gives an empty list and every request misses. Synchronous.
//
// An entry that cannot be opened, inflated or that fails its CRC is a miss, never
// a partial buffer. The handler owns its ZipArchiveReader.
#pragma once

#include "Ostra/IO/FileManager.h"

#include <string>
#include <vector>

namespace Ostra {

class ZipArchiveReader;

class FH_ZipFileSystem : public FileHandler {
public:
    // Opens the archive; `basePath` (with its trailing '/') is the second place looked in.
    FH_ZipFileSystem(std::string const& archivePath, std::string const& basePath);
    ~FH_ZipFileSystem() override;

    FH_ZipFileSystem(FH_ZipFileSystem const&) = delete;
    FH_ZipFileSystem& operator=(FH_ZipFileSystem const&) = delete;

    void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override;
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override;
    std::string getName() override { return "ZIP"; }

private:
    // The archive entry that serves `name`, or false.
    bool _findEntry(std::string const& name, std::string& entry) const;
    void readFileSucceeded(std::string const& name, std::string const& entry, SharedPtr<Callback> const& callback,
                           PropertyList const& userData);
    void fileExistsSuceeded(std::string const& name, std::string const& entry, SharedPtr<Callback> const& callback,
                            PropertyList const& userData);

    ZipArchiveReader* mArchive;
    std::string mBasePath;
    std::vector<std::string> mFileNames;  // ascending byte order
};

}  // namespace Ostra
