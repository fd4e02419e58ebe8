// What the frame loop runs: something that loads once, then updates, draws and
// takes touches every frame. The demo scene and the screen stack are scenes.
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
    virtual void update(float seconds) = 0;
    // Draws one frame into the current context's screen of `pixelWidth` x
    // `pixelHeight` pixels; the view is ScreenCoord::sScreenSize points.
    virtual void draw(int pixelWidth, int pixelHeight) = 0;
    // Touches, positions normalised to the view (0..1, origin top left).
    virtual void touchDown(int, Ostra::Vector2) {}
    virtual void touchMoved(int, Ostra::Vector2, Ostra::Vector2) {}
    virtual void touchUp(int, Ostra::Vector2) {}
};

// "showcase" (the engine showcase, starting at the stop `start` names, or at
// the menu when it is empty), "widgets" (the widget test screen) or "demo";
// null for another name, or for a start with another scene or not a stop.
std::unique_ptr<Scene> makeScene(std::string const& name, std::string const& start);

}  // namespace Shell
