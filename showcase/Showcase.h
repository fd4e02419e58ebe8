// The development scenes the program offers beside the game: the engine
// showcase (`--scene showcase`, a tour of menu, Pip's stage and the comic
// strip), the widget test screen (`--scene widgets`) and the demo scene of
// sample sprites and text (`--scene demo`). They use only our own sample
// content and exist to show and check the engine, not as part of the game.
#pragma once

namespace Showcase {

// Makes "showcase" (starting at a stop parseStop knows, or the menu),
// "widgets" and "demo" known to Shell::makeScene.
void registerScenes();

}  // namespace Showcase
