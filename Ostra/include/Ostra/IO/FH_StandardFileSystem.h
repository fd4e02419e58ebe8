// Ostra::FH_StandardFileSystem — the file source over the device's folders.
//
// A name is tried as written first (so a full path works), then appended to
// each base path in ascending order key (equal keys in insertion order); the
// prefix and the name are joined as they are, so prefixes end with '/'. Only
// regular files are read. Answers from inside the call (synchronous).
//
// A name whose ".." segments climb above its own start (../x, a/../../x,
// /a/../../x) is refused (logged at ERROR) and answered as a miss, so a request
// never leaves the base folders.
#pragma once

#include "Ostra/IO/FileManager.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class FH_StandardFileSystem : public FileHandler {
public:
    FH_StandardFileSystem() {}
    ~FH_StandardFileSystem() override {}

    // Adds a directory prefix (with its trailing '/') under `orderKey`; lower keys are tried first.
    // Names inside any of `withheldFolders` ("Data/Scripts/": folder names
    // relative to the content root) are never looked up under this prefix,
    // so a folder of downloaded files cannot stand in for them.
    void addBasePath(std::string const& prefix, unsigned orderKey,
                     std::vector<std::string> const& withheldFolders = std::vector<std::string>());

    void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override;
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override;
    std::string getName() override { return "FILE_SYSTEM"; }

    // True when the ".." segments of `name` never climb above where it starts
    // and it holds no NUL byte (the C library would stop reading the name there).
    static bool staysInsideRoot(std::string const& name);

    // `name` with empty and "." segments dropped and ".." applied, without a
    // leading '/'; the name as given when it climbs above its start.
    static std::string normalisedName(std::string const& name);

private:
    struct Base {
        std::string prefix;
        std::vector<std::string> withheld;  // normalised, each ending in '/'
    };
    // The files `name` may be under each base, in order (the name itself first).
    std::vector<std::string> _candidates(std::string const& name) const;

    std::multimap<unsigned, Base> mBasePaths;
};

}  // namespace Ostra
