// Tarrow::Screen_MenuBackground — the backdrop under the front-end menus (519).
//
// It stays at the bottom of the stack while menus change above it, draws its
// layout ("/Tarrow/Data/SN_MenuBackground.xml") in the background pass (layer
// 0) and, when navigation asks (animate, or "AnimateDirection" with
// "AnimateDuration" in its push properties), scrolls the tiled textures of
// labels 10 to 19 for a moment so the scene seems to move with the menu
// change. Widgets below 10 stay still; widgets 20 and above are not scrolled.
// It starts the menu music when none plays. It consumes no message.
//
// A request that arrives before the layout is in is kept and carried out
// when it arrives; a later early request replaces it. A layout that fails
// leaves nothing to scroll.
//
// Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "game/screens/MenuBackdrop.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>

namespace Tarrow {

class Screen_MenuBackground : public KSScreen, public MenuBackdrop, public Ostra::MessageReceiver {
public:
    // How a widget takes part in the scroll.
    struct ScrollLayer {
        int kind;         // 0 scrolls its tiles (by factor), 1 never moves
        float remaining;  // seconds of the current scroll left
        float factor;     // tile-offset units per second at full speed
    };

    Screen_MenuBackground();

    // Every layer scrolls towards `direction` (stored normalised) for
    // `duration` seconds: speeding up then slowing down, or with
    // `easeOutOnly` slowing down from full speed. Before the layout is in,
    // the request waits for it.
    void animate(Ostra::Vector2 const& direction, float duration, bool easeOutOnly) override;

    // "AnimateDirection" (Vector2) with "AnimateDuration" (float): an
    // ease-out scroll, unless a request already waits.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Starts the menu music (group 1) unless music plays; loads the layout.
    void enter() override;
    void exit() override {}
    // Runs whether or not the screen is on top: widgets, then the scroll.
    void update(float dt, bool isTop) override;
    // Widgets in every layer but the interface layer (1).
    void draw(int layer) override;
    // Only latches the back key.
    void backKeyPressed() override;
    void handleEvent(int, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*) override {}

    // The scroll speed (a multiple of the direction) for a layer with
    // `remaining` seconds left of the current request.
    Ostra::Vector2 scrollVelocity(float remaining) const;

    std::map<Ostra::Widget*, ScrollLayer> mScrollLayers;
    Ostra::Vector2 mScrollDirection;
    float mScrollDuration;
    bool mScrollEaseOutOnly;
    bool mScrollPending;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
};

}  // namespace Tarrow
