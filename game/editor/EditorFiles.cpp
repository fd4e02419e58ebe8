/*
 * Turns names given to the editor into paths under the user's folder, makes the folders there and
 * writes XML documents. Name checks work on text alone and touch no disk, while folder creation
 * and writing go through Platform calls that report failure in an error string. Failures come back
 * as false, and those from making folders, serialising or writing are also logged under one tag.
 * No state is kept between calls.
 */
#include "game/editor/EditorFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarrow {
namespace EditorFiles {

char const* const kLevelsFolder = "Tarrow/Levels";
char const* const kObjectsFolder = "Tarrow/Objects";

namespace {

char const* const kTag = "TARROW";

// Makes `relative` below `userBase` from there down: a part that is a link
// or not a folder is refused, never followed.
bool makeBelow(std::string const& userBase, std::string const& relative, std::string& error)
{
    // The descriptor is wanted only as proof that the whole chain opened, so it is closed at once.
    // Zero is a valid descriptor, hence the test for below zero.
    int const folder = Platform::openFolderBelow(userBase, relative, true, &error);
    if (folder < 0) {
        return false;
    }
    ::close(folder);
    return true;
}

}  // namespace

bool makeUserFolders(std::string const& userBase)
{
    if (userBase.empty()) {
        return false;
    }
    // A link planted at Tarrow, Levels or Objects must not take the editor's
    // files (nor even an empty folder) outside the user's folder.
    std::string error;
    bool ok = Platform::makeFolders(userBase, &error);
    ok = ok && makeBelow(userBase, kLevelsFolder, error);
    // The call stands before `&& ok` so that Objects is attempted even when the base or Levels
    // failed; the result is still false then.
    ok = makeBelow(userBase, kObjectsFolder, error) && ok;
    if (!ok) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot make the user folders: %s\n",
                              error.c_str());
    }
    return ok;
}

bool makeFoldersBelow(std::string const& userBase, std::string const& relative)
{
    if (userBase.empty()) {
        return false;
    }
    std::string error;
    if (!makeBelow(userBase, relative, error)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Editor: cannot make '%s' below '%s': %s\n",
                              relative.c_str(), userBase.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Normalises by text: "a//b/./c/" gives "a/b/c". Any ".." part is refused, even in "a/../b" which
// would stay inside. `out` is written only on success.
bool safeRelativeName(std::string const& name, std::string& out)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and get refused as control
    // characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            return false;
        }
    }
    std::string result;
    size_t start = 0;
    // With "a/" the last pass starts at size(), where substr still gives an empty part; the next
    // start is size() + 1, which ends the loop.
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
    // Names such as "." or "./" leave nothing to name a file.
    if (result.empty()) {
        return false;
    }
    out = result;
    return true;
}

bool isSafeFolderName(std::string const& name)
{
    std::string normal;
    // Comparing with the normal form refuses names that would need rewriting, such as "./a" or
    // "a/".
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
    // libxml2 allocates the text, so it must be released with xmlFree once copied.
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

// Serialises fully before writing, so a document that fails to serialise never reaches the target
// file.
bool saveDocument(xmlDoc* document, std::string const& path)
{
    std::string bytes;
    if (!document || path.empty() || !documentBytes(document, path, bytes)) {
        return false;
    }
    std::string error;
    // `error` is passed by reference, so reportWrite sees the text the write put there, whichever
    // argument is evaluated first.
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

}  // namespace EditorFiles
}  // namespace Tarrow
