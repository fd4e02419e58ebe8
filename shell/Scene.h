// What the program shows: something that loads once, then updates, draws and
// takes touches. Start-up puts a scene on screen through its two hook points:
// registerScreenLoader (the screen loader step) and openFirstScreen (the first
// screen step); from then on the frame loop drives the ScreenManager only.
// Scenes built on the screen stack (the game, the showcase) override both; a
// scene that draws itself (the demo scene) is put on the stack inside a screen
// of its own by stackScene, and that screen forwards update, draw and touches
// to it.
//
// Scenes are made by name. The game ("game") and the earlier game opened at
// once ("kessel") are always known; the program
// registers its development scenes (the showcase and friends) at start.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <memory>
#include <string>

namespace Shell {

class Scene {
public:
    virtual ~Scene() {}
    // Loads what the scene shows; needs the content mounted and a current GL
    // context. False (with a line on standard error) when something is missing.
    virtual bool load() = 0;
    // Advances the scene by `seconds`.
    virtual void update(float) {}
    // Draws one frame into the current context's screen of `pixelWidth` x
    // `pixelHeight` pixels; the view is ScreenCoord::sScreenSize points.
    virtual void draw(int, int) {}
    // Touches, positions normalised to the view (0..1, origin top left).
    virtual void touchDown(int, Ostra::Vector2) {}
    virtual void touchMoved(int, Ostra::Vector2, Ostra::Vector2) {}
    virtual void touchUp(int, Ostra::Vector2) {}

    // Start-up's screen loader step: makes the scene's screens known to the
    // ScreenManager. Nothing by default.
    virtual void registerScreenLoader() {}
    // Start-up's first screen step: loads the scene and queues its first
    // screen (start-up commits it, updates once with 0 and draws once). False
    // when the scene cannot be shown. By default: load().
    virtual bool openFirstScreen() { return load(); }

    // True once the scene has nothing more to show and the run should end
    // (checked after every frame); its exit status is then 1. Never by default.
    virtual bool finished() const { return false; }

    // True while the screen on top answers the phone's back key, so that a
    // window's Escape goes back there instead of quitting. Never by default.
    virtual bool takesBackKey() const { return false; }
};

// Makes a scene that starts at `start` (a name the scene knows; empty: its
// own beginning); null when the scene has no such start.
using SceneMaker = std::unique_ptr<Scene> (*)(std::string const& start);

// Makes `name` known to makeScene; a second registration replaces the first.
void registerScene(std::string const& name, SceneMaker make);

// The scene called `name`, starting at `start`: "game" (the game from its
// main menu; no start) or a registered one. Null for an unknown name or a
// start the scene does not have.
std::unique_ptr<Scene> makeScene(std::string const& name, std::string const& start);

// Puts a scene that draws itself on the screen stack, in a screen of its own.
std::unique_ptr<Scene> stackScene(std::unique_ptr<Scene> scene);

// Clears the bound framebuffer to the program's backdrop colour.
void clearToBackdrop();

}  // namespace Shell
