#include "UserLevelSource.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace Shell {

namespace {

// The content path's segments when it names something below Tarrow/Levels or
// Tarrow/Objects and cannot climb out; empty otherwise.
std::vector<std::string> servedSegments(std::string const& name)
{
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
        return {};
    }
    std::vector<std::string> segments;
    for (std::string const& part : Ostra::StringHelper::split(name, '/')) {
        if (part == "..") {
            return {};
        }
        if (!part.empty() && part != ".") {
            segments.push_back(part);
        }
    }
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
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    size = static_cast<unsigned long>(info.st_size);
    char* buffer = new (std::nothrow) char[size ? size : 1];
    size_t const read = buffer && size ? std::fread(buffer, 1, size, file) : 0;
    std::fclose(file);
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
        manager->_existFail(name, this, callback, userData);
        return;
    }
    manager->_existSuccess(name, this);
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
    Ostra::FileManager::ReadFileCallbackParameters params = {name, buffer, size, path, getName(), userData};
    callback->invoke(&params);
}

std::string UserLevelSource::userListingFolder(std::string const& userFolder, std::string const& relative)
{
    // A listing names the folder itself: "Content/Tarrow/Levels" has no third segment.
    std::vector<std::string> parts;
    for (std::string const& part : Ostra::StringHelper::split(relative, '/')) {
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    if (userFolder.empty() || parts.size() < 3 || parts[0] != "Content") {
        return std::string();
    }
    parts.erase(parts.begin());
    parts.push_back("x");  // stands for an entry of the folder, so the folder itself is checked
    std::string const probe = joined(std::string(), parts);
    if (servedSegments(probe).empty()) {
        return std::string();
    }
    parts.pop_back();
    return joined(userFolder, parts);
}

namespace {
// The listing's trace lines go with the game's file-list requests.
char const* const kListTag = "TarrowGameMessageForwarder";
}  // namespace

std::vector<std::string> UserLevelSource::listNames(std::vector<std::string> const& folders,
                                                    std::string const& extension, bool withFolders)
{
    std::set<std::string> names;
    for (std::string const& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string const name = it->path().filename().string();
            Ostra::Logger::printf(kListTag, Ostra::Logger::SV_DEBUG, "got local file: %s\n", name.c_str());
            if (name.empty() || name[0] == '.') {
                continue;
            }
            std::error_code kindError;
            bool const isFolder = it->is_directory(kindError);
            std::string const dotted = it->path().extension().string();
            bool const listed = isFolder ? (withFolders && name.find('.') == std::string::npos)
                                         : (!dotted.empty() && dotted.substr(1) == extension);
            if (listed && names.insert(name).second) {
                Ostra::Logger::printf(kListTag, Ostra::Logger::SV_DEBUG,
                                      "this file wasn't in dropbox, adding to list: %s\n", name.c_str());
            }
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace Shell
