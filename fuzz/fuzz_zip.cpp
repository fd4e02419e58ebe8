// Feeds arbitrary bytes to the zip reader and the zip file source as an
// archive, then opens and reads every entry it lists. Each read must either
// deliver exactly the entry's size or fail; each request through the file
// manager must be answered exactly once.
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Utilities/Logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gArchivePath;
int gAnswers = 0;

void onRead(void* data)
{
    auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    if (params->buffer == nullptr && params->length != 0) {
        std::abort();
    }
    delete[] params->buffer;
    ++gAnswers;
}

void onExists(void*)
{
    ++gAnswers;
}

void removeArchive()
{
    std::remove(gArchivePath.c_str());
}

bool writeArchive(uint8_t const* data, size_t size)
{
    std::FILE* file = std::fopen(gArchivePath.c_str(), "wb");
    if (!file) {
        return false;
    }
    bool const ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

void readEveryEntry(Ostra::ZipArchiveReader& reader, std::vector<std::string> const& names)
{
    for (std::string const& name : names) {
        if (name.size() > static_cast<size_t>(Ostra::ZipArchiveReader::kMaxNameLength)) {
            std::abort();
        }
        if (!reader.openFile(name)) {
            if (reader.getCurrentFileSize() != 0) {
                std::abort();
            }
            continue;
        }
        int const size = reader.getCurrentFileSize();
        std::vector<char> buffer(static_cast<size_t>(size));
        int const read = reader.readCurrentFile(buffer.data());
        if (read >= 0 && read != size) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gArchivePath = "/tmp/ostra_fuzz_zip_" + std::to_string(getpid()) + ".zip";
    std::atexit(removeArchive);
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL + 1;
    // Entries of a few KiB of input cannot hold more than a few MiB honestly.
    Ostra::ZipArchiveReader::sMaxEntrySize = 1 << 22;
    Ostra::FileManager::resetForTests();
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    manager->removeFileHandler(manager->mDefaultHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (!writeArchive(data, size)) {
        return 0;
    }

    std::vector<std::string> names;
    {
        Ostra::ZipArchiveReader reader(gArchivePath);
        names = reader.getFilenames();
        readEveryEntry(reader, names);
        // Twice: an entry must be readable again after any earlier failure.
        readEveryEntry(reader, names);
    }

    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    Ostra::FH_ZipFileSystem handler(gArchivePath, "Textures/");
    manager->addFileHandler(0, &handler);
    Ostra::PropertyList userData;
    Ostra::SharedPtr<Ostra::Callback> reads = Ostra::makeCallback(onRead);
    Ostra::SharedPtr<Ostra::Callback> exists = Ostra::makeCallback(onExists);
    for (std::string const& name : names) {
        gAnswers = 0;
        manager->readFile("/" + name, reads, userData);
        manager->fileExists(name, exists, userData, Ostra::FileManager::PP_NO_TAGS);
        if (gAnswers != 2) {
            std::abort();
        }
    }
    manager->removeFileHandler(&handler);
    return 0;
}
