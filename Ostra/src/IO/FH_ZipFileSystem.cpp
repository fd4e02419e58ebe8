/*
 * Answers read and existence requests from one zip archive, whose entry names are listed once at
 * construction. A request is matched against that list, bare and then behind the base path; a miss
 * goes to FileManager's fail method, which picks the next try. Reads work on the reader's current
 * file, so openFile must come before the size query and the read.
 */
#include "Ostra/IO/FH_ZipFileSystem.h"

#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>

namespace Ostra {

// mFileNames is filled through mArchive, and members initialise in the order the class declares
// them, so mArchive must be declared first.
FH_ZipFileSystem::FH_ZipFileSystem(std::string const& archivePath, std::string const& basePath)
    : mArchive(new ZipArchiveReader(archivePath)), mBasePath(basePath), mFileNames(mArchive->getFilenames())
{
    Logger::printf("Ostra IO", Logger::SV_DEBUG, "List of APK (%d):", static_cast<int>(mFileNames.size()));
    for (std::string const& name : mFileNames) {
        Logger::printf("Ostra IO", Logger::SV_DEBUG, "%s", name.c_str());
    }
}

FH_ZipFileSystem::~FH_ZipFileSystem()
{
    delete mArchive;
}

// On success entry holds the name as the archive lists it. With base path "assets/", the name
// "/ui/a.xml" is looked up as "ui/a.xml", then as "assets/ui/a.xml".
bool FH_ZipFileSystem::_findEntry(std::string const& name, std::string& entry) const
{
    entry = (!name.empty() && name[0] == '/') ? name.substr(1) : name;
    // mFileNames comes from the reader's map, already sorted.
    if (std::binary_search(mFileNames.begin(), mFileNames.end(), entry)) {
        return true;
    }
    entry = mBasePath + entry;
    return std::binary_search(mFileNames.begin(), mFileNames.end(), entry);
}

void FH_ZipFileSystem::readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData)
{
    std::string entry;
    if (_findEntry(name, entry)) {
        readFileSucceeded(name, entry, callback, userData);
    } else {
        FileManager::getInstancePtr()->_readFail(name, this, callback, userData);
    }
}

void FH_ZipFileSystem::fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData)
{
    std::string entry;
    if (_findEntry(name, entry)) {
        fileExistsSuceeded(name, entry, callback, userData);
    } else {
        FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }
}

// Takes both names because the manager files its record under name, while the archive knows only
// entry.
void FH_ZipFileSystem::readFileSucceeded(std::string const& name, std::string const& entry,
                                         SharedPtr<Callback> const& callback, PropertyList const& userData)
{
    FileManager* manager = FileManager::getInstancePtr();
    // The entry is listed but may still be unreadable (damaged data, too large):
    // that is a miss like any other, so the next source gets its chance.
    if (!mArchive->openFile(entry)) {
        manager->_readFail(name, this, callback, userData);
        return;
    }
    int const size = mArchive->getCurrentFileSize();
    char* buffer = new char[static_cast<size_t>(size)];
    // A short read counts as a failure. No callback will receive the buffer, so it is freed here
    // before the request moves on.
    if (mArchive->readCurrentFile(buffer) != size) {
        Logger::printf("Ostra", Logger::SV_ERROR, "FH_ZipFileSystem: [%s] could not be read whole\n", entry.c_str());
        delete[] buffer;
        manager->_readFail(name, this, callback, userData);
        return;
    }

    // Reported only once the data is whole: success erases the record that _readFail needs to
    // continue with another source.
    manager->_readSuccess(name, this);
    FileManager::ReadFileCallbackParameters params = {
        name, buffer, static_cast<unsigned long>(size), entry, getName(), userData};
    callback->invoke(&params);
}

// Answers from the list alone without opening the entry, so a damaged entry exists here and yet
// fails in readFile.
void FH_ZipFileSystem::fileExistsSuceeded(std::string const& name, std::string const& entry,
                                          SharedPtr<Callback> const& callback, PropertyList const& userData)
{
    FileManager::getInstancePtr()->_existSuccess(name, this);
    FileManager::FileExistsCallbackParameters params = {name, true, entry, getName(), userData};
    callback->invoke(&params);
}

}  // namespace Ostra
