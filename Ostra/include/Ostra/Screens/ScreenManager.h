// Ostra::ScreenManager — the stack of screens and the frame that drives it.
//
// The shell calls update() and draw() once per frame, and the touch and
// accelerometer entry points once per event. There is no instance: all state
// is static and public so that the shell and game code can set the callbacks
// and the layer count directly.
//
// Screen changes are queued, never carried out when asked for. pushScreen,
// popScreen and popAllScreens append to mPrepList; the queue is carried out at
// the start of a later update() and only while the gate (mFlushMethod) is open
// (0). After every flush the gate is closed again. Open it with
// commitScreenChanges() for a plain change, or call commitScreenChanges with
// transition ids to hide the change: the gate then opens when the first running
// transition reports phase 2 (covered), so a whole batch shows at once behind
// the cover.
//
// Screens come from screen loaders, callbacks registered with a priority that
// turn a screen name id into a new screen; the manager knows no screen class.
//
// Only the first running transition's phase counts. When it reports 4 every
// running transition is deleted.
//
// Ownership: the manager owns the screens on the stack (deleted when popped)
// and the running transitions (deleted after phase 4). Each pop that deletes a
// screen is followed by TextureManager::memoryWarning(false) and
// SoundManager::optimize(false), so resources only that screen used go too.
//
// Main thread only; nothing locks.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Ostra {

class GameScreen;
class Transition;

class ScreenManager {
public:
    // The gate: 0 carries the queue out at the next update, anything else holds it.
    typedef uint32_t ScreenChangeMethod;

    enum ScreenOperation : int {
        SO_PUSH = 0,
        SO_POP = 2,
        SO_FORCE_POP = 3,
    };

    // One queued request.
    struct ScreenOperationDetails {
        int operation;           // a ScreenOperation
        int count;               // screens to pop; 1 for a push
        unsigned screenName;     // the id to push
        PropertyList properties;  // a copy of the push's parameters
    };

    // What a screen loader receives. The loader must always write `screen`: a new
    // screen of that id (the manager owns it from then on), or null.
    struct ScreenLoaderParameters {
        unsigned screenName;
        GameScreen* screen;
    };

    // What the touch first responder receives; set `consumed` to keep the
    // touch from the screens.
    struct TouchResponderParameters {
        int touchType;             // 0 down, 1 moved, 2 up
        Vector2 position;          // points
        Vector2 previousPosition;  // points; zero except for moves
        int fingerID;
        bool consumed;             // false on entry
    };

    enum DrawMode : int {
        DRAW_SCREENS = 1,
        DRAW_PRE_CALLBACK = 2,
        DRAW_POST_CALLBACK = 4,
        DRAW_TRANSITIONS = 8,
        DRAW_ALL = 15,  // what the shell draws with
    };

    // Transition phases as reported by Transition::update and passed to
    // GameScreen::notifyTransitionPhaseChange.
    enum TransitionPhase : unsigned {
        PHASE_COVERING = 1,
        PHASE_COVERED = 2,
        PHASE_UNCOVERING = 3,
        PHASE_DONE = 4,
        PHASE_NONE_YET = 5,  // initial value only
    };

    // ---- loaders and queries ----

    // Loaders are asked in ascending priority, in registration order within one.
    static void addScreenLoader(SharedPtr<Callback> loader, unsigned priority);
    // Removes the first entry (in asking order) holding the same callback object; nothing when none does.
    static void removeScreenLoader(SharedPtr<Callback> loader);
    // The top screen, or null when the stack is empty.
    static GameScreen* peekTop();
    // The screen at stack index `index` (0 = bottom); null outside 0..count-1.
    static GameScreen* getScreenAt(int index);
    static int getScreenCount();
    // The first screen from the bottom with that name id, or null.
    static GameScreen* getScreenWithName(unsigned name);
    // True while any transition runs.
    static bool isTransitioning();

    // ---- queueing: nothing happens to the stack until the flush ----

    // Queues a push; dropped silently while no loader is registered.
    static void pushScreen(unsigned name);
    static void pushScreen(unsigned name, PropertyList const& properties);
    // Queues one pop; without force a screen whose mPoppable is false stays.
    static void popScreen(bool force);
    // Queues a forced pop of as many screens as the stack holds now.
    static void popAllScreens();
    // Sets the gate (games pass 0 before a batch of requests).
    static void beginScreenChanges(ScreenChangeMethod method);
    // Opens the gate: the queue is carried out at the next update.
    static void commitScreenChanges();
    // Starts the transitions of the given ids (unknown ids are skipped), each set
    // up with `duration` and `properties`; the gate is left as it is, so a
    // closed gate keeps the queue until the first running transition's phase 2.
    static void commitScreenChanges(unsigned transitionID, float duration, PropertyList const& properties);
    static void commitScreenChanges(std::vector<unsigned> transitionIDs, float duration,
                                    PropertyList const& properties);

    // ---- per-frame entry points (the shell) ----

    // Flush (when the gate allows), callbacks, back key, screen updates, transitions.
    static void update(float dt);
    // Pre callback, screens by layer bottom-up, transitions, post callback, as `mode` selects.
    static void draw(DrawMode mode);
    // Positions normalised to the view (0..1); scaled by ScreenCoord::sScreenSize.
    static void touchDown(int fingerID, Vector2 position);
    static void touchMoved(int fingerID, Vector2 position, Vector2 previousPosition);
    static void touchUp(int fingerID, Vector2 position);
    // Offered top-down until a screen consumes input; not scaled, not held by transitions.
    static void accelerometerChanged(float x, float y, float z);

    // Deletes every screen (without exit()) and transition and restores every
    // member to its initial value. For tests and for a shell shutting down.
    static void resetForTests();

    // ---- state ----

    static std::vector<GameScreen*> mScreenStack;  // index 0 bottom; owned
    static std::vector<ScreenOperationDetails> mPrepList;
    static ScreenChangeMethod mFlushMethod;
    static std::multimap<unsigned, SharedPtr<Callback>> mLoaderFunctions;
    static std::vector<Transition*> mTransitions;  // owned
    static unsigned mCurrentTransitionPhase;
    static int mLayerCount;
    static bool mBackKeyPressed;  // set by the platform; consumed by the next update
    static SharedPtr<Callback> mPreUpdateCallback;   // gets a float* (dt)
    static SharedPtr<Callback> mPostUpdateCallback;  // gets a float* (dt)
    static SharedPtr<Callback> mPreDrawCallback;     // gets null
    static SharedPtr<Callback> mPostDrawCallback;    // gets null
    static SharedPtr<Callback> mTouchFirstResponderCallback;  // gets a TouchResponderParameters*

private:
    ScreenManager() = delete;

    static void _flushScreenChanges();
    static void _pushScreen(GameScreen* screen);
    static void _popScreen(bool force);
    static GameScreen* _loadScreen(unsigned name);
    static void _updateTransitions(float dt);
    // First responder, then (when no transition runs) the screens from the top.
    template <typename Deliver>
    static void _routeTouch(TouchResponderParameters& record, Deliver deliver);
};

}  // namespace Ostra
