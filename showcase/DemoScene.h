// A scene of sample content (`--scene demo`): sample atlas
// sprites and wrapped, centred and clipped text drawn with the sprite batch,
// and a pie timer drawn with the circle helper. It reads only the committed
// sample content (texture settings, the sample atlas, the font "normal").
#pragma once

#include "Scene.h"

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Vector2.h"

#include <string>
#include <vector>

namespace Ostra {
class BitmapFont;
}  // namespace Ostra

namespace Showcase {

class DemoScene : public Shell::Scene {
public:
    // Loads the sample content (see Scene::load).
    bool load() override;
    // Advances the animation by `seconds`.
    void update(float seconds) override;
    void draw(int pixelWidth, int pixelHeight) override;

private:
    Ostra::SpriteBatch mBatch;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mSprites;
    Ostra::BitmapFont* mFont = nullptr;
    std::string mWrapped;  // the paragraph, wrapped once at load
    float mWrappedScale = 1.0f;
    float mTickerWidth = 0.0f;  // the ticker line, measured once at load
    float mTime = 0.0f;
};

}  // namespace Showcase
