// The screen stack as a scene (`--scene widgets`, the default): loads the
// content every screen shares (texture settings, the font "normal"), pushes
// the widget test screen and, over it, the character screen (Pip, who lets
// every touch through) through the screen manager, then drives the manager:
// update and draw every frame, touches as they come.
#pragma once

#include "Scene.h"

namespace Shell {

class ScreenScene : public Scene {
public:
    // Deletes the screens still on the stack (the GL context must be current).
    ~ScreenScene() override;

    bool load() override;
    void update(float seconds) override;
    void draw(int pixelWidth, int pixelHeight) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;
};

}  // namespace Shell
