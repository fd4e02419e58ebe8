#include "game/editor/EditorFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarrow {
namespace EditorFiles {

char const* const kLevelsFolder = "Tarrow/Levels";
char const* const kObjectsFolder = "Tarrow/Objects";

namespace {

char const* const kTag = "TARROW";

bool makeFolder(std::string const& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool makeFolders(std::string const& path)
{
    // Each prefix ending before a '/' is made in turn.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!makeFolder(path.substr(0, slash))) {
            return false;
        }
    }
    return makeFolder(path);
}

}  // namespace

bool makeUserFolders(std::string const& userBase)
{
    if (userBase.empty()) {
        return false;
    }
    bool ok = makeFolders(userBase + "/" + kLevelsFolder);
    ok = makeFolders(userBase + "/" + kObjectsFolder) && ok;
    if (!ok) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot make the user folders below '%s'\n",
                              userBase.c_str());
    }
    return ok;
}

bool makeFoldersBelow(std::string const& userBase, std::string const& relative)
{
    if (userBase.empty()) {
        return false;
    }
    int folder = ::open(userBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot open '%s': %s\n", userBase.c_str(),
                              std::strerror(errno));
        return false;
    }
    bool ok = true;
    size_t start = 0;
    while (ok && start < relative.size()) {
        size_t const slash = std::min(relative.find('/', start), relative.size());
        std::string const part = relative.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) {
            continue;
        }
        if (part == "." || part == "..") {
            ok = false;
            break;
        }
        if (::mkdirat(folder, part.c_str(), 0755) != 0 && errno != EEXIST) {
            ok = false;
            break;
        }
        // Opened without following a link, so a link planted there leads nowhere.
        int const next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
        ok = folder >= 0;
    }
    if (folder >= 0) {
        ::close(folder);
    }
    if (!ok) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot make '%s' below '%s'\n", relative.c_str(),
                              userBase.c_str());
    }
    return ok;
}

bool safeRelativeName(std::string const& name, std::string& out)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            return false;
        }
    }
    std::string result;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string const part = name.substr(start, end - start);
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!result.empty()) {
                result += '/';
            }
            result += part;
        }
        start = end + 1;
    }
    if (result.empty()) {
        return false;
    }
    out = result;
    return true;
}

bool isSafeFolderName(std::string const& name)
{
    std::string normal;
    return safeRelativeName(name, normal) && normal == name && name.find('/') == std::string::npos;
}

bool userPath(std::string const& userBase, std::string const& folder, std::string const& name, std::string& out)
{
    std::string normal;
    if (userBase.empty() || !safeRelativeName(name, normal)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Editor: refused file name '%s'\n", name.c_str());
        return false;
    }
    out = userBase + "/" + folder + "/" + normal;
    return true;
}

// The document as the editor writes it; false (logged) when it does not serialise.
bool documentBytes(xmlDoc* document, std::string const& name, std::string& bytes)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(document, &text, &size, 1);
    if (!text || size <= 0) {
        xmlFree(text);
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot write '%s'\n", name.c_str());
        return false;
    }
    bytes.assign(reinterpret_cast<char const*>(text), static_cast<size_t>(size));
    xmlFree(text);
    return true;
}

bool reportWrite(bool written, std::string const& error)
{
    if (!written) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot write %s\n", error.c_str());
    }
    return written;
}

bool saveDocument(xmlDoc* document, std::string const& path)
{
    std::string bytes;
    if (!document || path.empty() || !documentBytes(document, path, bytes)) {
        return false;
    }
    std::string error;
    return reportWrite(Platform::writeFile(path, bytes.data(), bytes.size(), &error), error);
}

bool saveDocumentBelow(xmlDoc* document, std::string const& userBase, std::string const& relative)
{
    std::string bytes;
    if (!document || userBase.empty() || relative.empty() || !documentBytes(document, relative, bytes)) {
        return false;
    }
    std::string error;
    return reportWrite(Platform::writeFileBelow(userBase, relative, bytes, &error), error);
}

std::vector<std::string> listFolder(std::string const& dir, std::string const& extension)
{
    std::vector<std::string> names;
    DIR* handle = opendir(dir.c_str());
    if (!handle) {
        return names;
    }
    std::string const suffix = "." + extension;
    while (dirent* entry = readdir(handle)) {
        std::string const name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        struct stat info;
        if (stat((dir + "/" + name).c_str(), &info) != 0) {
            continue;
        }
        bool const folder = S_ISDIR(info.st_mode);
        bool const matches = name.size() > suffix.size() &&
                             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        // Folders are listed only when their names carry no dot, so a reader
        // that tells folders from files by the extension is not misled.
        if ((folder && name.find('.') == std::string::npos) || (!folder && matches)) {
            names.push_back(name);
        }
    }
    closedir(handle);
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        name = dir + "/" + name;
    }
    return names;
}

}  // namespace EditorFiles
}  // namespace Tarrow
