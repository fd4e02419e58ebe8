// Tarrow::Screen_SettingsBackground — the backdrop under the settings pages
// (screen 526). The settings page, the profile page, the reset page and the
// credits are pushed over it and slide in and out while it stays; navigation
// pops down to it, or pushes it when it is missing.
//
// On enter it starts the menu music (music group 1) unless music plays. It
// draws its layout "/Tarrow/Data/SN_SettingsBackground.xml" in three stages:
// widget layer 0 as it is, layer 1 multiplied over it (a darkening layer), and
// layers 2 and up with premultiplied alpha. Widget 10 is a label whose tiled
// background scrolls by TC::LINES_TILE_SPEED every update.
//
// It has no interaction of its own: widget events are ignored, and the back
// key only sets the leaving flag (the pages above decide where back goes).
// It consumes no message. Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Utilities/Message.h"

namespace Tarrow {

class Screen_SettingsBackground : public KSScreen, public Ostra::MessageReceiver {
public:
    static constexpr int kLinesLabel = 10;

    Screen_SettingsBackground();
    ~Screen_SettingsBackground() override;

    // Menu music unless music plays, then the layout.
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    // Layer 0 plain, layer 1 multiplied, layers 2+ premultiplied; nothing in draw layer 0.
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Sets the leaving flag only.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
};

}  // namespace Tarrow
