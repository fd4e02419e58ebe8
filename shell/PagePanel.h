// Shell::PagePanel — what the player sees of a full-screen page (the referral
// store, a promotional interstitial): the game dimmed behind a panel with the
// page's title in its header and a close button at the header's right end.
// This platform has no embedded browser, so the panel is the page's stand-in;
// the links a page opens go to the desktop's browser instead.
//
// The shell draws it over the game with plain GL ES 1.1 (no textures, no
// engine fonts: the title is set in a built-in 5x7 block font, upper case),
// so it shows even when the game's content is broken.
//
// Layout is in view points (origin top-left) for a view of the given size.
// Draw on the main thread with the view's context current; drawing leaves the
// matrices as it found them and the engine's state cache in step.
#pragma once

#include <string>

namespace Shell {

struct PanelRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// While it lives, GL draws in view points (origin top-left) over the whole
// view of the given size: the projection and model-view matrices are set on
// construction and put back as they were on destruction. For the shell's
// own layers over the game (this panel, the launch splash).
class ViewPointsProjection {
public:
    ViewPointsProjection(float viewWidth, float viewHeight);
    ~ViewPointsProjection();
    ViewPointsProjection(ViewPointsProjection const&) = delete;
    ViewPointsProjection& operator=(ViewPointsProjection const&) = delete;
};

class PagePanel {
public:
    PagePanel(float viewWidth, float viewHeight);

    PanelRect const& panel() const { return mPanel; }
    PanelRect const& header() const { return mHeader; }
    PanelRect const& closeButton() const { return mClose; }

    // Draws the dimmer, the panel, `title` (characters the font lacks show as
    // spaces; cut with ".." when too long) and the close button.
    void draw(std::string const& title) const;

private:
    float mViewWidth;
    float mViewHeight;
    PanelRect mPanel;
    PanelRect mHeader;
    PanelRect mClose;
};

}  // namespace Shell
