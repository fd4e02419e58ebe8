// The earlier game opened at once (`--scene kessel`, a development switch):
// the shipped demo archive ("/Kessel/Demo/DeruzEzuvContent-Final.zip" of the
// content tree) is installed as the user's downloaded copy
// (<user>/VALT/DeruzEzuvContent-Final.zip), and the newer game hands over to
// the earlier one the way its hub does when the content is there: its
// transition screen unloads it and the demo bridge starts, which lands on the
// earlier game's main menu (screen 3).
//
// With a start level (`--level /Levels/...` after `--scene kessel`, set before
// the scene loads) the level is played as soon as that main menu has finished
// its first load, through Kessel::GameSettings::goPlayLevel as its level
// select would. The outcome is kept in Tarrow::LevelOutcome under the level's
// name, so the program reports it with the same line as the newer game's
// levels; a level that is not in the earlier game's database is recorded as
// failed and the run ends.
#pragma once

#include "GameScene.h"

#include "Ostra/Containers/SharedPtr.h"

#include <string>

namespace Ostra {
class Callback;
}

namespace Shell {

class KesselScene : public GameScene {
public:
    ~KesselScene() override;

    // Installs the archive, then queues the newer game's transition screen.
    // False (with a line on standard error) when the archive cannot be installed.
    bool load() override;
    // With a start level: once that level has failed to load.
    bool finished() const override;

    // The earlier game's level file (content path without ".png") to play at
    // once; empty: its main menu.
    static std::string sStartLevel;
    // With --animation-viewer: the earlier game's animation viewer opens over
    // its main menu once the menu has loaded.
    static bool sStartAnimationViewer;
    // The shipped archive's content path and where it is installed under the
    // user's folder.
    static char const* const kShippedArchive;
    static std::string installedArchivePath(std::string const& userFolder);
    // Copies the shipped archive to installedArchivePath(userFolder); false
    // with `error` set when it cannot be read or written.
    static bool installShippedArchive(std::string const& userFolder, std::string& error);

private:
    // Before every update: starts the start level once the main menu is settled.
    void watchForMainMenu(void* unused);

    Ostra::SharedPtr<Ostra::Callback> mWatcher;
    int mSettledFrames = 0;
    bool mLevelStarted = false;
};

}  // namespace Shell
