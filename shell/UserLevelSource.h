// Shell::UserLevelSource — the user's level and object folders as a content
// source, asked before the bundle.
//
// The level editor saves into "<user>/Tarrow/Levels" and "<user>/Tarrow/Objects";
// this source serves the content paths "/Tarrow/Levels/..." and
// "/Tarrow/Objects/..." from there, so a saved level (its picture, its object
// file, its editor metafile) and a saved object definition are what the game
// and the editor load, also after a restart. Every other content path is a
// miss here: nothing else of the content tree can be replaced from the user's
// folder. A name with a ".." segment, a backslash or a NUL byte is a miss too,
// so a request never leaves those two folders.
//
// Answers from inside the call (synchronous) under the FileManager's handler
// contract; the caller registers it (kPriority: after the development source,
// before the bundle) and removes it before destroying it. Main thread only.
#pragma once

#include "Ostra/IO/FileManager.h"

#include <string>
#include <vector>

namespace Shell {

class UserLevelSource : public Ostra::FileHandler {
public:
    // Asked right before the bundle's folders (the default handler).
    static int const kPriority = Ostra::FileManager::DEFAULT_HANDLER_PRIORITY - 1;

    // `userFolder`: the user's folder (the one holding "Tarrow/Levels").
    explicit UserLevelSource(std::string userFolder);

    // The file under the user's folder that content path `name` stands for, or
    // empty when this source does not serve `name`.
    std::string localPath(std::string const& name) const;

    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override;
    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override;
    std::string getName() override { return "USER_FOLDER"; }

private:
    std::string mUserFolder;
};

}  // namespace Shell
