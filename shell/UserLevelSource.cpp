/*
 * Maps content paths for levels and objects to files below the user's folder and answers the file
 * manager's exists and read requests from them. Both requests go through localPath(), which
 * returns an empty path for any name that is not served. A miss, whether by name or on disk, is
 * reported to the manager together with the callback; a hit is reported first and then answered by
 * invoking the callback before the method returns.
 */
#include "UserLevelSource.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace Shell {

namespace {

// The content path's segments when it names something below Tarrow/Levels or
// Tarrow/Objects and cannot climb out; empty otherwise.
std::vector<std::string> servedSegments(std::string const& name)
{
    // The C file calls stop at a NUL, so a name holding one would open a different path from the
    // one checked here.
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
        return {};
    }
    std::vector<std::string> segments;
    for (std::string const& part : Ostra::StringHelper::split(name, '/')) {
        if (part == "..") {
            return {};
        }
        // Empty and "." parts are dropped, so "/Tarrow//Levels/./a.xml" becomes Tarrow, Levels,
        // a.xml.
        if (!part.empty() && part != ".") {
            segments.push_back(part);
        }
    }
    // Three segments are the minimum, so the two folders themselves are misses. The comparison is
    // case-sensitive.
    if (segments.size() < 3 || segments[0] != "Tarrow" || (segments[1] != "Levels" && segments[1] != "Objects")) {
        return {};
    }
    return segments;
}

std::string joined(std::string const& base, std::vector<std::string> const& segments)
{
    std::string path = base;
    for (std::string const& segment : segments) {
        path += "/" + segment;
    }
    return path;
}

bool isRegularFile(std::string const& path, unsigned long* size)
{
    struct stat info;
    // stat() follows symbolic links, so a link to a regular file counts as one.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    if (size) {
        *size = static_cast<unsigned long>(info.st_size);
    }
    return true;
}

// The whole file in a new[] buffer, or null (nothing allocated) when it cannot be read whole.
char* readWhole(std::string const& path, unsigned long& size)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return nullptr;
    }
    struct stat info;
    // Asking the open handle rather than the path ties type and size to the very file being read,
    // even if the name is replaced meanwhile.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    size = static_cast<unsigned long>(info.st_size);
    // An empty file still gets one byte, so a null result always means failure and never an empty
    // file.
    char* buffer = new (std::nothrow) char[size ? size : 1];
    size_t const read = buffer && size ? std::fread(buffer, 1, size, file) : 0;
    std::fclose(file);
    // A file that shrank after its size was taken reads short and is refused. For an empty file
    // both counts are 0, which passes.
    if (!buffer || read != size) {
        delete[] buffer;
        return nullptr;
    }
    return buffer;
}

}  // namespace

UserLevelSource::UserLevelSource(std::string userFolder) : mUserFolder(std::move(userFolder)) {}

std::string UserLevelSource::localPath(std::string const& name) const
{
    std::vector<std::string> const segments = servedSegments(name);
    // With no user folder the joined path would begin at the file system's root, so nothing is
    // served.
    if (segments.empty() || mUserFolder.empty()) {
        return std::string();
    }
    return joined(mUserFolder, segments);
}

void UserLevelSource::fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                                 Ostra::PropertyList const& userData)
{
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    std::string const path = localPath(name);
    if (path.empty() || !isRegularFile(path, nullptr)) {
        // The callback is not invoked here on a miss; the manager receives it with the user data.
        manager->_existFail(name, this, callback, userData);
        return;
    }
    manager->_existSuccess(name, this);
    // The parameters live on the stack, so their address is valid only while the callback runs.
    Ostra::FileManager::FileExistsCallbackParameters params = {name, true, path, getName(), userData};
    callback->invoke(&params);
}

void UserLevelSource::readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                               Ostra::PropertyList const& userData)
{
    Ostra::FileManager* manager = Ostra::FileManager::getInstancePtr();
    std::string const path = localPath(name);
    unsigned long size = 0;
    char* buffer = path.empty() ? nullptr : readWhole(path, size);
    if (!buffer) {
        manager->_readFail(name, this, callback, userData);
        return;
    }
    Ostra::Logger::printf("Shell", Ostra::Logger::SV_DEBUG, "UserLevelSource: %s from %s\n", name.c_str(),
                          path.c_str());
    manager->_readSuccess(name, this);
    // The new[] buffer goes out through the parameters; this source keeps no pointer to it and
    // does not free it.
    Ostra::FileManager::ReadFileCallbackParameters params = {name, buffer, size, path, getName(), userData};
    callback->invoke(&params);
}

}  // namespace Shell
