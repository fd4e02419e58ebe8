// Feeds arbitrary bytes to the archive description reader (first byte even)
// or the version file reader (odd). Descriptions are applied for real to a
// scratch user store that holds a link to a folder outside and a link to a file
// outside; after every input the files outside must still be there, and every
// path the reader accepted for the store must be a plain relative path.
#include "MemoryFileSource.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string sRoot;
std::string sStore;
std::string sSentinel;

void writeFile(std::string const& path, char const* text)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

bool present(std::string const& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A path the reader accepted: relative, no empty, "." or ".." segment.
void checkNormalised(std::string const& path)
{
    OSTRA_ASSERT(!path.empty() && path[0] != '/');
    for (std::string const& segment : Ostra::StringHelper::split(path, '/')) {
        OSTRA_ASSERT(!segment.empty() && segment != "." && segment != "..");
    }
    OSTRA_ASSERT(path.back() != '/');
}

int removeEntry(char const* path, struct stat const*, int, struct FTW*)
{
    return std::remove(path);
}

// The scratch folder goes when the fuzzer exits (links are removed, never followed).
void removeScratch()
{
    nftw(sRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();

    char pattern[] = "/tmp/ostra-archivedesc-XXXXXX";
    char* root = mkdtemp(pattern);
    OSTRA_ASSERT(root != nullptr);
    sRoot = root;
    std::atexit(removeScratch);
    sStore = sRoot + "/store";
    sSentinel = sRoot + "/outside/sentinel.txt";
    mkdir(sStore.c_str(), 0700);
    mkdir((sRoot + "/outside").c_str(), 0700);
    writeFile(sSentinel, "keep");
    OSTRA_ASSERT(symlink((sRoot + "/outside").c_str(), (sStore + "/escape").c_str()) == 0);
    OSTRA_ASSERT(symlink(sSentinel.c_str(), (sStore + "/link.txt").c_str()) == 0);
    // A key open to scripts but with no database: scripts are read and fail.
    Ostra::ZipUtilities::allowScriptDatabaseKey(1);
    Ostra::FileManager::resetForTests();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    char const* text = reinterpret_cast<char const*>(data + 1);
    unsigned long const length = size - 1;

    if (data[0] & 1) {
        int number = 0;
        Ostra::ZipUtilities::parseVersionFile(text, length, number);
        return 0;
    }

    Ostra::ArchiveDescription parsed;
    if (Ostra::ZipUtilities::parseArchiveDescription(text, length, parsed)) {
        std::string normalised;
        for (Ostra::ArchiveDeletion const& deletion : parsed.deletions) {
            if (Ostra::ZipUtilities::normaliseStorePath(deletion.path, normalised)) {
                checkNormalised(normalised);
            }
        }
    }

    // Something in the store for the description to delete.
    mkdir((sStore + "/dir").c_str(), 0700);
    writeFile(sStore + "/a.txt", "x");
    writeFile(sStore + "/dir/b.txt", "x");
    writeFile(sStore + "/dir/b.ver", "<Version number='3'/>");

    // The record the file manager would hand over (the receiver owns the
    // buffer), claiming the description was found at the file outside.
    char* buffer = new char[length ? length : 1];
    std::memcpy(buffer, text, length);
    Ostra::PropertyList userData;
    userData.setValueForKey("delete_file", Ostra::Property(1));
    userData.setValueForKey("store_path", Ostra::Property(sStore + "/"));
    Ostra::ZipUtilities::mUserStoreBasePath = sStore + "/";
    Ostra::FileManager::ReadFileCallbackParameters record{"/desc.xml", buffer, length, sSentinel, "FUZZ", userData};
    Ostra::ZipUtilities::_xmlFileRead(&record);

    OSTRA_ASSERT(present(sSentinel));
    OSTRA_ASSERT(present(sStore + "/escape"));
    OSTRA_ASSERT(present(sStore + "/link.txt"));
    return 0;
}
