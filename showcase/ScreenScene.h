// The screen stack as a scene: at start-up it registers the program's screens
// (Screens.h), loads what every screen shares (the interface texture settings,
// the font "normal", the text tables, the sound list and the audio kit) and
// queues a first stop of the tour; the frame loop then drives the screen
// manager. Before the screens draw, every frame, the backdrop is cleared and
// the sprite projection and premultiplied blending are set. `--scene showcase`
// (the default) starts at the menu, or at the stop `--start` names, with
// music; `--scene widgets` shows the widget test screen with Pip on its touch
// pad.
#pragma once

#include "Scene.h"
#include "Screens.h"

namespace Showcase {

class ScreenScene : public Shell::Scene {
public:
    // A scene opening `start`; with `music`, the first music group plays.
    ScreenScene(Stop start, bool music);
    // Deletes the screens still on the stack (the GL context must be
    // current) and stops the audio kit.
    ~ScreenScene() override;

    // Loads the shared content, starts sound and queues the first stop.
    bool load() override;
    void registerScreenLoader() override;

private:
    // The frame's preparation before the screens draw.
    void preDraw(void* unused);

    Stop mStart;
    bool mMusic;
};

}  // namespace Showcase
