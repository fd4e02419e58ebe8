// Tarrow::loadMenuAtlases — makes sure the texture atlases that the front-end
// menu layouts name their pictures from are loaded.
//
// The main menu loads them during its first load, but a menu can be entered
// without it (a level started straight from the command line ends on the
// level select). Loading an atlas that is already loaded does nothing, so every
// menu screen calls this before it reads its layout. With the built-in file
// sources the atlases are read before the call returns. Main thread only.
#pragma once

namespace Tarrow {

void loadMenuAtlases();

}  // namespace Tarrow
