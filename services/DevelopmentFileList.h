// The host's side of the developer file source: the content rules the shell
// gives the cloud file source once a client linked, the test that decides whether
// a folder listing (game message 3) goes to the cloud folder, and the file
// list the game receives (message 4) from the cloud names and the bundle's folder.
//
// Thread: main thread (they log through Ostra::Logger). Nothing throws.
#pragma once

#include "Ostra/Utilities/PropertyList.h"

#include <string>
#include <vector>

class DropboxFileHandler;

namespace Services {

// Base path "Content"; extensions ".png", ".xml", ".editordata", ".ps"; the
// three placeholder textures blocked; reads below "/Tarrow/Curves/" and
// "/Tarrow/Textures/" blocked. Replaces whatever the sets held.
void configureDevelopmentFileHandler(DropboxFileHandler& handler);

// Whether a listing for `extension` (no dot, e.g. "png") may ask the cloud
// folder: it occurs inside one of the handler's allowed extensions. Empty never does.
bool developmentListingAllowed(DropboxFileHandler const& handler, std::string const& extension);

// The file list of message 4: the cloud names first (file names only, sorted
// without regard to case), then the files of `localFolder` (not recursive, in
// the order the system gives them) whose extension is exactly `extension` and
// whose name the cloud did not list. Keys "0".."n-1" hold the names, "count" (int) their number. A
// missing or unreadable folder adds nothing (logged "ERROR - ...").
Ostra::PropertyList makeFileListReply(std::vector<std::string> const& cloudNames, std::string const& localFolder,
                                      std::string const& extension);

}  // namespace Services
