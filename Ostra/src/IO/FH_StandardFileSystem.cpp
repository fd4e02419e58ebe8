/*
 * Answers read and existence requests from the disk through the C library, trying the name as
 * given and then behind the registered prefixes. Both requests take the same path: refuse a name
 * that climbs out of its folder, build the candidate paths, and take the first that works. A hit
 * is reported to FileManager and then handed to the callback before the method returns. A miss
 * goes to the manager's fail method, which decides whether another name or handler gets a turn.
 */
#include "Ostra/IO/FH_StandardFileSystem.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace Ostra {

namespace {

// An open regular file and its size; anything else (a folder, a device) is not
// a file to hand out.
struct OpenFile {
    // Non-null only while a regular file is open; readFile tests it to learn whether a candidate
    // worked.
    std::FILE* file = nullptr;
    unsigned long size = 0;

    ~OpenFile() { close(); }

    void close()
    {
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
    }

    // Leaves file null on failure, so the same object can go on to the next candidate. Call it
    // only with nothing open, since it overwrites file.
    bool open(std::string const& path)
    {
        file = std::fopen(path.c_str(), "rb");
        if (!file) {
            return false;
        }
        struct stat info;
        // On POSIX systems fopen can open a folder for reading, so success alone proves little.
        // Asking the descriptor, not the path, checks the very file that will be read.
        if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
            close();
            return false;
        }
        size = static_cast<unsigned long>(info.st_size);
        return true;
    }
};

// A true result means the name was refused and logged; the caller must still report the failure,
// or the request would stay pending without an answer.
bool refuseEscape(std::string const& name)
{
    if (FH_StandardFileSystem::staysInsideRoot(name)) {
        return false;
    }
    Logger::printf("Ostra", Logger::SV_ERROR, "FH_StandardFileSystem: refused [%s], it leaves its folder\n",
                   name.c_str());
    return true;
}

}  // namespace

void FH_StandardFileSystem::addBasePath(std::string const& prefix, unsigned orderKey,
                                        std::vector<std::string> const& withheldFolders)
{
    Base base;
    base.prefix = prefix;
    for (std::string const& folder : withheldFolders) {
        // Brings the folder to the form _candidates compares with: "./save//" is kept as "save/".
        // The closing slash stops "save" from also matching "saves/a.txt". A folder that reduces
        // to nothing is dropped.
        std::string const normal = normalisedName(folder);
        if (!normal.empty()) {
            base.withheld.push_back(normal + "/");
        }
    }
    mBasePaths.insert(std::make_pair(orderKey, base));
}

// Resolves a name by text alone, without touching the disk: "/a/./b//../c" becomes "a/c". A name
// that climbs above its start comes back unchanged.
std::string FH_StandardFileSystem::normalisedName(std::string const& name)
{
    std::vector<std::string> kept;
    for (std::string const& segment : StringHelper::split(name, '/')) {
        if (segment == "..") {
            if (kept.empty()) {
                return name;
            }
            kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
    }
    std::string out;
    for (std::string const& segment : kept) {
        out += (out.empty() ? "" : "/") + segment;
    }
    return out;
}

// The bare name always comes first; withheld folders belong to one base and only remove that
// base's candidate.
std::vector<std::string> FH_StandardFileSystem::_candidates(std::string const& name) const
{
    std::vector<std::string> candidates(1, name);
    std::string const normal = normalisedName(name);
    for (auto const& entry : mBasePaths) {
        Base const& base = entry.second;
        bool withheld = false;
        for (std::string const& folder : base.withheld) {
            // A prefix test on the normalised name, so "x/../save/a" is caught by "save/" too,
            // while a plain "save" is not.
            withheld = withheld || normal.compare(0, folder.size(), folder) == 0;
        }
        if (!withheld) {
            // Nothing is put between the two parts, so a prefix naming a folder needs its own
            // slash at the end.
            candidates.push_back(base.prefix + name);
        }
    }
    return candidates;
}

// Follows the depth segment by segment: "a/../b" goes 1, 0, 1 and passes, "../a" drops to -1 at
// once and fails, although it would end at 0.
bool FH_StandardFileSystem::staysInsideRoot(std::string const& name)
{
    // The C library would stop at a NUL and open a name we never checked.
    if (name.find('\0') != std::string::npos) {
        return false;
    }
    int depth = 0;
    for (std::string const& segment : StringHelper::split(name, '/')) {
        if (segment == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
    }
    return true;
}

void FH_StandardFileSystem::readFile(std::string const& name, SharedPtr<Callback> callback,
                                     PropertyList const& userData)
{
    FileManager* manager = FileManager::getInstancePtr();
    if (refuseEscape(name)) {
        manager->_readFail(name, this, callback, userData);
        return;
    }

    OpenFile source;
    std::string opened;
    for (std::string const& candidate : _candidates(name)) {
        if (source.open(candidate)) {
            opened = candidate;
            break;
        }
    }
    if (!source.file) {
        manager->_readFail(name, this, callback, userData);
        return;
    }

    // A read error after the open goes unnoticed: the buffer holds what was read.
    char* buffer = new char[source.size];
    // An empty file still yields a non-null buffer with size 0, which keeps it distinct from the
    // null data of a file not found.
    if (source.size) {
        static_cast<void>(std::fread(buffer, 1, source.size, source.file));
    }
    source.close();

    // Drops the pending record first, so a callback that asks for the same name again starts with
    // a record of its own.
    manager->_readSuccess(name, this);
    FileManager::ReadFileCallbackParameters params = {name, buffer, source.size, opened, getName(), userData};
    callback->invoke(&params);
}

void FH_StandardFileSystem::fileExists(std::string const& name, SharedPtr<Callback> callback,
                                       PropertyList const& userData)
{
    FileManager* manager = FileManager::getInstancePtr();
    if (refuseEscape(name)) {
        manager->_existFail(name, this, callback, userData);
        return;
    }

    // The callback gets the path that matched next to the requested name, so it can tell which
    // base answered.
    for (std::string const& candidate : _candidates(name)) {
        if (FileHelper::fileExists(candidate)) {
            manager->_existSuccess(name, this);
            FileManager::FileExistsCallbackParameters params = {name, true, candidate, getName(), userData};
            callback->invoke(&params);
            return;
        }
    }
    manager->_existFail(name, this, callback, userData);
}

}  // namespace Ostra
