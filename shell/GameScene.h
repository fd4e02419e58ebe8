// The game itself as a scene (`--scene game`): start-up registers the game's
// screen factory (Tarrow::ScreenLoader) and opens the main menu with its
// first load (Tarrow::ScreenSettings::goMainMenu(true)); from then on the
// game's screens run the program. Before the screens draw, every frame, the
// backdrop is cleared and the sprite projection is set.
//
// With a start level (`--level NAME`, set before the scene loads) the main
// menu is skipped: the fluid textures are loaded and the level is played at
// once through Tarrow::GameSettings::goPlayLevel, as the level select would.
// Should that level fail to load, the scene is finished: the run ends there
// and the program reports why (Tarrow::LevelOutcome).
//
// With the editor switch (`--editor`) the main menu is skipped for the level
// editor's list of the level folder (screen 509), which opens levels in the
// editor (508) or plays them; its back key leads on to the chapter select.
#pragma once

#include "Scene.h"

#include <string>

namespace Shell {

class GameScene : public Scene {
public:
    // Deletes the screens still on the stack (the GL context must be current)
    // and stops the audio kit.
    ~GameScene() override;

    // The texture settings and the font every layout uses, the text tables
    // in every language, then the main menu's first load is queued.
    bool load() override;
    void registerScreenLoader() override;
    // With a start level: once that level has failed to load.
    bool finished() const override;
    // Every screen of the game but the main menu (where back would only ask
    // whether to quit) takes the back key.
    bool takesBackKey() const override;

    // The level file (content path without ".png") to open instead of the
    // main menu; empty: the main menu.
    static std::string sStartLevel;
    // Open the level editor's list (`--editor`) instead of the main menu; a
    // start level goes first.
    static bool sStartEditor;

protected:
    // The interface's texture settings and font, and the backdrop drawn
    // before the screens every frame.
    void loadInterface();

private:
    void preDraw(void* unused);
};

}  // namespace Shell
