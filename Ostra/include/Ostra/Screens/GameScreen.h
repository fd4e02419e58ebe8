// Ostra::GameScreen — one layer of what the player sees: a menu, a level view,
// a popup, an overlay. Games derive every screen from it.
//
// Screens never make or destroy each other. They are made by the screen loaders
// registered with the ScreenManager, which owns them from then on: it calls
// loadPropertyList() and enter() before the screen goes on the stack, exit()
// and the destructor when it is popped. Screens still on the stack when the
// process ends are not deleted.
//
// While on the stack a screen is updated (top down, until a screen forbids
// updates below it), drawn (bottom up, once per draw layer) and offered input
// (top down, until a screen consumes it). Touch positions are in points of the
// game view, origin at the top left.
//
// Main thread only.
#pragma once

#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <cstdint>

namespace Ostra {

class WidgetManager;

class GameScreen {
public:
    // All flags at their defaults: poppable, lets the screens below update.
    explicit GameScreen(unsigned name);
    virtual ~GameScreen();

    GameScreen(GameScreen const&) = delete;
    GameScreen& operator=(GameScreen const&) = delete;

    // Called once, before the screen goes on the stack (peekTop() is still the old top).
    virtual void enter() = 0;
    // Called once, just before the screen is deleted by a pop.
    virtual void exit() = 0;
    // The graphics context was recreated: rebuild GL objects. Never called by the manager.
    virtual void recreateGraphicsContext();
    // Another screen was pushed over this one.
    virtual void beingStacked();
    // A pop (carried out or refused) left this screen on top.
    virtual void regainedTop();
    // Once per frame while reached by the top-down update; isTop only for the top screen.
    virtual void update(float dt, bool isTop) = 0;
    // Once per frame and draw layer, bottom screen first.
    virtual void draw(int layer) = 0;
    // The parameters of the push, before enter().
    virtual void loadPropertyList(PropertyList const& properties);

    // Touches in points of the game view; the base ignores them.
    virtual void touchDown(int fingerID, Vector2 position);
    virtual void touchMoved(int fingerID, Vector2 position, Vector2 previousPosition);
    virtual void touchUp(int fingerID, Vector2 position);
    // A finger was taken away by the system. Never called by the manager.
    virtual void touchLost(int fingerID);
    // The device's back key, given to the top screen only.
    virtual void backKeyPressed();
    // Raw accelerometer reading, offered like touches.
    virtual void accelerometerChanged(float x, float y, float z);
    // True (the base) stops input from travelling to the screens below.
    virtual bool consumesInput();
    // The first running transition changed phase (1 covering, 2 covered,
    // 3 uncovering, 4 done); every screen on the stack hears it.
    virtual void notifyTransitionPhaseChange(unsigned phase);

    uint32_t mName;          // the id this screen was pushed under
    bool mExitRequested;     // the screen's own; the engine never reads it
    bool mPoppable;          // a pop without force removes the screen only when true
    bool mAllowUpdateBelow;  // false: the screens below are not updated
    WidgetManager* mWidgetManager;  // set by screens that have one; not owned by the base
    bool mHoldTransitions;   // while on top, running transitions do not advance...
    bool mForceTransitions;  // ...unless this is also true
};

}  // namespace Ostra
