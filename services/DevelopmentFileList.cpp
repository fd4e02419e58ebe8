/*
 * Sets the cloud source's content rules and builds the merged file list the game gets for a
 * folder. Cloud names take precedence: they are sorted first, and local files then only fill in
 * names the cloud lacks. The rules are stored in the handler, which applies them to single
 * requests, while the listing test here reads just its extensions.
 */
#include "services/DevelopmentFileList.h"

#include "services/DropboxFileHandler.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace Services {

namespace {

char const* const kLogTag = "DROPBOX";

bool lessIgnoringCase(std::string const& a, std::string const& b)
{
    std::string const la = Ostra::StringHelper::toLower(a);
    std::string const lb = Ostra::StringHelper::toLower(b);
    // Names that differ only in case fall back to a plain comparison, so the sorted order does not
    // depend on the input order: "A.png" comes before "a.png".
    return la != lb ? la < lb : a < b;
}

}  // namespace

void configureDevelopmentFileHandler(DropboxFileHandler& handler)
{
    handler.mBasePaths = {"Content"};
    handler.mAllowedExtensions = {".png", ".xml", ".editordata", ".ps"};
    // These paths carry no "Content" because the handler compares them with the path as requested,
    // before it puts a base path in front.
    handler.mBlockedFiles = {"/Tarrow/Textures/NO_TEX.png", "/Tarrow/Textures/NO_TEX-HD.png",
                             "/Tarrow/Textures/NO_TEX-Tab.png"};
    handler.mBlockedFolders = {"/Tarrow/Curves/", "/Tarrow/Textures/"};
}

bool developmentListingAllowed(DropboxFileHandler const& handler, std::string const& extension)
{
    // An empty text occurs inside every extension, so without this test it would always be
    // allowed.
    if (extension.empty()) {
        return false;
    }
    for (std::string const& allowed : handler.mAllowedExtensions) {
        // The allowed entries carry a dot and the argument does not, hence a substring test: "png"
        // is found in ".png".
        if (Ostra::StringHelper::stringContains(allowed, extension)) {
            return true;
        }
    }
    return false;
}

Ostra::PropertyList makeFileListReply(std::vector<std::string> const& cloudNames, std::string const& localFolder,
                                      std::string const& extension)
{
    // The game joins these names to the folder it asked for, so cloud entries
    // give their file names, like the bundle's.
    std::vector<std::string> names;
    for (std::string const& cloudName : cloudNames) {
        std::string const name = Ostra::StringHelper::removePath(cloudName);
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    // This lookup is case-sensitive, unlike the sort: a local "a.png" is still added when the
    // cloud lists "A.png".
    std::set<std::string> const fromCloud(names.begin(), names.end());

    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "also checking locally in directory: %s\n",
                          localFolder.c_str());
    std::size_t const fromCloudCount = names.size();
    std::error_code ec;
    // The error_code forms report failure through ec instead of throwing, and a failed open or
    // increment ends the loop.
    for (std::filesystem::directory_iterator it(localFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string const name = it->path().filename().string();
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "got local file: %s\n", name.c_str());
        std::string const dotted = it->path().extension().string();
        std::error_code kindError;
        // The dot is cut off before comparing. With cloud names "b.png" and "A.png", local files
        // "b.png", "c.png" and "d.xml" and extension "png", the list becomes "A.png", "b.png",
        // "c.png".
        if (!dotted.empty() && dotted.substr(1) == extension && fromCloud.count(name) == 0 &&
            it->is_regular_file(kindError)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                                  "this file wasn't in dropbox, adding to list: %s\n", name.c_str());
            names.push_back(name);
        }
    }
    if (ec) {
        // A folder that cannot be listed lends nothing, not even what it gave before failing.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "ERROR - %s\n", ec.message().c_str());
        names.resize(fromCloudCount);
    }

    Ostra::PropertyList reply;
    for (std::size_t i = 0; i < names.size(); ++i) {
        reply.setValueForKey(std::to_string(i), Ostra::Property(names[i]));
    }
    reply.setValueForKey("count", Ostra::Property(int(names.size())));
    return reply;
}

}  // namespace Services
