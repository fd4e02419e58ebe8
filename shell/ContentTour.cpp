/*
 * Points the engine's file access at a content folder and reads back through it, so that what
 * comes out shows which file and which source answered. mountContent prepares the PlatformManager
 * and FileManager singletons and has to run before the reading functions, which rely on that
 * shared state. Listing, dumping and describing all go through readThroughManager, which turns the
 * callback-style read into a plain returned value. Problems are reported through return values: a
 * count, a bool or an empty string.
 */
#include "ContentTour.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace Shell {

namespace {

// The texture archive lives in the content tree and serves /Tarrow/Textures/,
// asked right after the folders so that loose files can override it.
const char* const kTextureArchive = "/Tarrow/ostex.bin";
const char* const kTextureArchiveBase = "/Tarrow/Textures/";

// What one read answered, copied out of the callback record.
struct ReadResult {
    // Set from the buffer pointer, not the length, so a zero-length file that comes with a buffer
    // still counts as found.
    bool found = false;
    // The path the answer names, which differs from the requested one when a tagged variant was
    // served.
    std::string foundAs;
    std::string handler;
    std::string bytes;
};

// Synchronous handlers answer inside readFile; the result lands in `result`.
class ReadInto {
public:
    explicit ReadInto(ReadResult& result) : mResult(result) {}

    // Copies everything wanted out of the record, because neither the record nor its buffer is
    // kept after this call.
    void onRead(void* data)
    {
        auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        mResult.found = params->buffer != nullptr;
        mResult.foundAs = params->path;
        mResult.handler = params->handlerName;
        if (params->buffer) {
            // Assigned with an explicit length, so binary content with NUL bytes arrives whole.
            mResult.bytes.assign(params->buffer, params->length);
        }
        // The receiver of the callback frees the buffer, and this must stay after the copy above.
        // On a failed read the pointer is null and delete[] does nothing.
        delete[] params->buffer;
    }

private:
    ReadResult& mResult;
};

// Both the result and the reader are locals that the callback points at, so this works only with
// handlers that call back before readFile returns. A handler that answers later must not be read
// through here.
ReadResult readThroughManager(std::string const& path)
{
    ReadResult result;
    ReadInto reader(result);
    Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&reader, &ReadInto::onRead),
                                                   Ostra::PropertyList());
    return result;
}

// Combines one display bit with one device bit. TabletHD gives 4096 | 16384 = 20480, and Phone
// gives 2048 | 8192 = 10240.
int platformFlags(DeviceKind device)
{
    int display = (device == DeviceKind::PhoneHD || device == DeviceKind::TabletHD) ? 4096 : 2048;
    int kind = (device == DeviceKind::Tablet || device == DeviceKind::TabletHD) ? 16384 : 8192;
    return display | kind;
}

}  // namespace

// The match is exact and case-sensitive. On failure `kind` keeps the value it had.
bool parseDeviceKind(std::string const& text, DeviceKind& kind)
{
    static const std::pair<const char*, DeviceKind> kinds[] = {
        {"phone", DeviceKind::Phone},
        {"phone-hd", DeviceKind::PhoneHD},
        {"tablet", DeviceKind::Tablet},
        {"tablet-hd", DeviceKind::TabletHD},
    };
    for (auto const& k : kinds) {
        if (text == k.first) {
            kind = k.second;
            return true;
        }
    }
    return false;
}

void mountContent(std::string const& contentDir, DeviceKind device)
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int flags = platformFlags(device);
    // The masks split the combined value again: for TabletHD, 20480 & 6144 leaves 4096 here and
    // 20480 & 24576 leaves 16384 on the next line.
    platform->mDisplayType = flags & (2048 | 4096);
    platform->mDeviceType = flags & (8192 | 16384);
    // The performance and memory levels are read from the manager as they stand, so a change to
    // either after this point does not reach mPlatformFlags by itself.
    platform->mPlatformFlags = flags | platform->mPerformanceLevel | platform->mMemoryLevel;

    Ostra::FileManager* files = Ostra::FileManager::getInstancePtr();
    files->updatePlatformTags();
    files->mDefaultHandler->addBasePath(contentDir, 1);

    std::string archive = contentDir + kTextureArchive;
    // The archive is optional; without it the content folder is the one source added here.
    if (Ostra::FileHelper::fileExists(archive)) {
        // Lives as long as the program, like the start-up mount it stands for.
        static std::unique_ptr<Ostra::FH_ZipFileSystem> textures;
        textures.reset(new Ostra::FH_ZipFileSystem(archive, kTextureArchiveBase));
        files->addFileHandler(Ostra::FileManager::DEFAULT_HANDLER_PRIORITY + 1, textures.get());
    }
}

int listContent(std::string const& contentDir, std::ostream& out)
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();

    // Ask for every file by its plain name, as the game would; a tagged variant
    // shows up as what the request was answered with.
    std::set<std::string> paths;
    std::error_code ec;
    // With the error_code overloads a missing folder yields the end iterator instead of throwing,
    // so nothing is listed and 0 is returned. An error in mid-walk ends the loop, and the paths
    // gathered so far are still listed.
    for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        // The path is made relative, given forward slashes and a leading one: with contentDir
        // "/c", "/c/Tarrow/a.xml" becomes "/Tarrow/a.xml", the form the FileManager is asked for.
        std::string relative = "/" + fs::relative(it->path(), contentDir).generic_string();
        // Variants that strip to the same plain name fall together in the set, so each name is
        // requested once, in sorted order.
        paths.insert(platform->stripPlatformSpecificFilename(relative));
    }

    int missing = 0;
    for (std::string const& path : paths) {
        ReadResult r = readThroughManager(path);
        if (!r.found) {
            out << path << "  ->  not found\n";
            ++missing;
            continue;
        }
        out << path;
        if (r.foundAs != path) {
            out << "  ->  " << r.foundAs;
        }
        out << "  [" << r.handler << ", " << r.bytes.size() << " bytes]\n";
    }
    return missing;
}

// Writes by length, so binary files pass through unchanged. An empty file that exists returns true
// with nothing written.
bool readContent(std::string const& path, std::ostream& out)
{
    ReadResult r = readThroughManager(path);
    if (r.found) {
        out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
    }
    return r.found;
}

// A missing file and one that does not parse both give an empty string, while a parsed file
// without a title gives "(untitled)". Title "A" with variant "B" gives "A (B)".
std::string describeContent()
{
    ReadResult r = readThroughManager("/Tarrow/Data/ContentInfo.xml");
    if (!r.found) {
        return std::string();
    }
    Ostra::XMLDocument doc(r.bytes.data(), r.bytes.size(), "ContentInfo");
    if (!doc.isLoaded()) {
        return std::string();
    }
    Ostra::PropertyList info;
    Ostra::XML::parsePropertyList(doc.getRootNode(), info);
    std::string text = info.keyExists("title") ? info["title"].asString() : std::string("(untitled)");
    if (info.keyExists("variant")) {
        text += " (" + info["variant"].asString() + ")";
    }
    return text;
}

}  // namespace Shell
