// The screen stack as a scene: loads what every screen shares (texture
// settings, the font "normal", the text tables, the sound list and the audio
// kit), registers the program's screens and opens a first stop of the tour
// (Screens.h), then drives the screen manager: update and draw every frame,
// touches as they come. `--scene showcase` (the default) starts at the menu,
// or at the stop `--start` names, with music; `--scene widgets` shows the
// widget test screen with Pip on its touch pad.
#pragma once

#include "Scene.h"
#include "Screens.h"

namespace Shell {

class ScreenScene : public Scene {
public:
    // A scene opening `start`; with `music`, the first music group plays.
    ScreenScene(Stop start, bool music);
    // Deletes the screens still on the stack (the GL context must be
    // current) and stops the audio kit.
    ~ScreenScene() override;

    bool load() override;
    void update(float seconds) override;
    void draw(int pixelWidth, int pixelHeight) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;

private:
    Stop mStart;
    bool mMusic;
};

}  // namespace Shell
