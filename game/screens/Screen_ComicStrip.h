// Tarrow::Screen_ComicStrip — the story comic (507): eight picture panels,
// each framed by a moving camera, with pauses, panel transitions and one
// camera shake, played by the engine's Ostra::ComicStrip. The panels and
// their timing are built here, not read from a file.
//
// A tap hurries the comic along (two fingers landing in one frame are two
// taps, in finger order); a tap the strip refuses (during a panel transition,
// or after the last panel) and the end of the last panel go on to the level
// select. The back key pops the screen at once, without a transition. The
// replay button rebuilds the stack behind a full fade, so the comic starts
// over. Each way out acts once.
//
// Layout "/Tarrow/Data/SN_ComicStrip.xml": 0 a finger catcher over the
// screen, 1 the replay button (above the catcher). Panel pictures
// "/Tarrow/Textures/Cutscene-0.png" .. "Cutscene-5.png"; a missing picture
// leaves its panel blank. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"

namespace Ostra {
class ComicStrip;
}

namespace Tarrow {

class Screen_ComicStrip : public KSScreen {
public:
    enum WidgetIds : int {
        kFingerCatcher = 0,
        kReplayButton = 1,
    };
    static constexpr int kPanelCount = 8;

    // Builds the strip with its eight panels and starts the first.
    Screen_ComicStrip();
    // Deletes the strip.
    ~Screen_ComicStrip() override;

    // Loads the layout.
    void enter() override;
    void exit() override {}
    // The screen takes no properties.
    void loadPropertyList(Ostra::PropertyList const&) override {}
    // Widgets, then the strip; the end of the last panel goes to the level select.
    void update(float dt, bool isTop) override;
    // Layer 0 the strip, layer 1 the widgets.
    void draw(int layer) override;
    // Pops the screen at once, once.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The panel keys of panel `index` (0 .. kPanelCount - 1) for a view of `view` units.
    static Ostra::PropertyList panelProperties(int index, Ostra::Vector2 const& view);
    // The picture of panel `index`.
    static std::string panelTexture(int index);

    Ostra::ComicStrip* mStrip;  // owned
    bool mLeaving;

protected:
    void _buildUI() override;

private:
    void _goLevelSelect();
};

}  // namespace Tarrow
