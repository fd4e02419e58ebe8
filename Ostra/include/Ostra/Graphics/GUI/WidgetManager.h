// Ostra::WidgetManager — owns the widgets of one screen (or notice banner) and
// is the only way touches reach them.
//
// The screen forwards touchDown / touchMoved / touchUp (in screen units), calls
// update(dt) once per frame and drawAll or drawLayerRange when it draws.
// Touches are only recorded when they arrive; update routes them: it decides
// which widget holds which finger (reporting handleFocus), then lets every
// visible widget update (reporting handleEvent when one returns true). A finger
// lifted before any update saw it (a quick tap) is completed by touchUp.
//
// Routing rules: among widgets whose box contains a finger, the lowest touch
// priority number is asked first; equal priorities go in tree-walk order
// (pre-order from the root's first child, newest first, so the widget added
// last). A moving finger may be taken over from its holder by a widget of a
// strictly lower priority number that accepts entered fingers.
//
// Customize mode (mCustomizeMode): fingers drag customizable widgets, snapping
// to the edges of their customize bounds, instead of operating them; widgets
// are neither updated nor offered fingers then.
//
// Ownership: the manager owns its widgets through its scene graph (those still
// linked when it dies are deleted with it) and its finger records. The handler
// is not owned. A widget removed or destroyed through the manager is dropped
// from every finger record that held it; handlers do not destroy widgets or
// clear the fingers while a focus report is being made. Without a handler
// nothing is reported.
// Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/FingerInfo.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/SceneGraph.h"

#include <map>
#include <vector>

namespace Ostra {

class SpriteBatch;
class Texture;

class WidgetManager {
public:
    // An empty, enabled, single-touch manager reporting to `handler` (may be
    // null: nothing is reported) with the screen (0, 0)..screenSize.
    WidgetManager(WidgetManagerEventHandler* handler, Vector2 const& screenSize);
    // Deletes the finger records without telling anybody, then every widget.
    ~WidgetManager();

    WidgetManager(WidgetManager const&) = delete;
    WidgetManager& operator=(WidgetManager const&) = delete;

    // Links `widget` under the root (newest first), makes this its manager,
    // stores `priority` as its touch priority and raises the layer count and
    // the highest widget id as needed. Returns the highest widget id.
    int addWidget(Widget* widget, int priority);
    // Unlinks a direct child of the root without deleting it; anything else is
    // left alone. Finger records holding it let go of it.
    void removeWidget(Widget* widget);
    // Unlinks `widget` from its parent and deletes it with everything linked
    // under it; finger records holding any of them let go.
    void removeAndDestroyWidget(Widget* widget);
    // Destroys every widget.
    void clearAndDestroyAllWidgets();
    // The widget named `id` (the newest of two with one id), or null.
    Widget* getWidget(int id);

    // Records a new finger. Ignored when disabled, or when multi-touch is off
    // and a finger is down. A repeated id finishes the old finger first.
    void touchDown(int fingerId, Vector2 position);
    // Records a move (`previous` is not used). Unknown ids are logged.
    void touchMoved(int fingerId, Vector2 position, Vector2 previous);
    // Finishes a finger at its last recorded position (`position` is not
    // used): its holder is told, or a finger no update has seen is tapped on
    // the first widget that accepts it. Unknown ids are logged.
    void touchUp(int fingerId, Vector2 position);

    // Routes fingers, then updates every visible widget and reports. Nothing
    // when disabled; updateCustomize() instead in customize mode.
    void update(float dt);
    // The customize-mode replacement of update: grabs and drags widgets.
    void updateCustomize();

    // Draws every visible widget whose unrotated box meets the screen (widgets
    // jiggled in customize mode are drawn regardless), then the finger markers
    // (mFingerTexture) when mShowFingers is on. A manager without widgets draws
    // nothing, markers included.
    void drawAll(SpriteBatch& batch);
    // As drawAll for the layers first..last (-1 leaves a bound open), without
    // finger markers.
    void drawLayerRange(SpriteBatch& batch, int firstLayer, int lastLayer);

    // Forgets every finger: holders get notifyFingerLost (no focus reports),
    // every widget gets reset().
    void _clearFingers();
    // Customize-mode snapping of `target` for `widget` inside `bounds`.
    Vector2 _snapWidget(Widget* widget, Vector2 target, AABB bounds);

    // The union of every widget's box (visible or not); invalid when empty.
    AABB getBoundingArea();
    // reloadFont() on every widget (after a language change).
    void reloadFonts();

    SceneGraph& getSceneGraph() { return mSceneGraph; }
    WidgetManagerEventHandler* getEventHandler() const { return mEventHandler; }
    void setEventHandler(WidgetManagerEventHandler* handler) { mEventHandler = handler; }
    // The finger records by id (read only; the manager owns them).
    std::map<int, FingerInfo*> const& getFingers() const { return mFingers; }

    // Plain settings the screens read and write directly.
    bool mCustomizeMode;
    bool mLayoutChanged;  // set when customize mode moved a widget; stops the jiggle
    Vector2 mScreenSize;
    bool mEnabled;     // false: touches and update are ignored entirely
    bool mMultiTouch;  // false: a new finger is ignored while any finger is down
    int mLayerCount;   // one more than the highest layer of any widget
    int mHighestWidgetId;
    bool mShowFingers;  // debug aid: draw a marker at every finger
    SharedPtr<Texture> mFingerTexture;

private:
    typedef std::multimap<int, Widget*> CandidateMap;

    // Every widget in tree-walk order (pre-order, newest first; root excluded).
    void _collectWidgets(std::vector<Widget*>& out);
    static bool _isInSubtree(PCSNode* node, PCSNode* subtree);
    // Visible widgets containing `position` (with a limit: priority < limit).
    void _gatherCandidates(Vector2 const& position, bool useLimit, int limit, CandidateMap& out);
    // Asks visible widgets containing the finger, in walk order, to accept it
    // down; the first that does holds it. Returns that widget or null.
    Widget* _tapSearch(int fingerId, FingerInfo* finger);
    // The holder is told the finger was lifted (after a tap search when there
    // is no holder and `search` is set).
    void _finishFinger(int fingerId, FingerInfo* finger, bool search);
    void _routeHeldFinger(int fingerId, FingerInfo* finger);
    void _routeFreeFinger(int fingerId, FingerInfo* finger);
    void _reportFocus(Widget* widget, FocusEvent event);
    // Drops every finger record's hold on widgets of `subtree`.
    void _releaseHoldsIn(PCSNode* subtree);
    void _drawWidgets(SpriteBatch& batch, bool allLayers, int firstLayer, int lastLayer);

    SceneGraph mSceneGraph;
    WidgetManagerEventHandler* mEventHandler;
    std::map<int, FingerInfo*> mFingers;
    std::map<Widget*, Vector2> mGrabOffsets;  // customize mode: finger minus widget position at the grab
};

}  // namespace Ostra
