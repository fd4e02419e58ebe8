// The showcase's comic strip screen: plays the sample strip (SampleComic.h)
// full screen, with its glides, transitions, sounds and shake; a touch skips
// ahead, and once the last panel is over (or skipped past) the tour goes back
// to the menu behind a fade. Owns the strip.
#pragma once

#include "Ostra/Graphics/ComicStrip.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Screens/GameScreen.h"

namespace Ostra {
class BitmapFont;
}  // namespace Ostra

namespace Showcase {

class ComicScreen : public Ostra::GameScreen {
public:
    explicit ComicScreen(unsigned name);
    ~ComicScreen() override;

    // Loads the panels and starts the first.
    void enter() override;
    void exit() override;
    // Plays the strip; at its end, goes back to the menu (once).
    void update(float dt, bool isTop) override;
    // The strip, then the hint "Tap to skip", on draw layer 0.
    void draw(int layer) override;
    // Skips ahead; on the last panel, goes back to the menu.
    void touchDown(int fingerID, Ostra::Vector2 position) override;

    Ostra::ComicStrip const& getStrip() const { return mStrip; }

private:
    void _leave();

    Ostra::ComicStrip mStrip;
    Ostra::SpriteBatch mBatch;
    Ostra::BitmapFont* mFont = nullptr;  // owned by the font manager
    bool mLeaving = false;
};

}  // namespace Showcase
