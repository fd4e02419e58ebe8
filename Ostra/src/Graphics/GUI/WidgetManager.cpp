/*
 * Keeps the widgets in a scene graph, routes touches to them and draws them. Touch calls mostly
 * record a finger's state and position in mFingers; update() later offers each finger to the
 * widgets, lets the widgets run and then settles the finger states. A finger's focus is the widget
 * that holds it, a plain pointer that must be dropped before the widget goes away. Customize mode
 * replaces this routing with dragging. Nearly all passes over the widgets use the same tree walk
 * from _collectWidgets.
 */
#include "Ostra/Graphics/GUI/WidgetManager.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Ostra {

WidgetManager::WidgetManager(WidgetManagerEventHandler* handler, Vector2 const& screenSize)
    : mCustomizeMode(false),
      mLayoutChanged(false),
      mScreenSize(screenSize),
      mEnabled(true),
      mMultiTouch(false),
      mLayerCount(1),
      mHighestWidgetId(-1),
      mShowFingers(false),
      mEventHandler(handler)
{
}

// Fingers belong to the manager and are deleted here without telling the widgets that hold them.
WidgetManager::~WidgetManager()
{
    for (auto& entry : mFingers) {
        delete entry.second;
    }
    mFingers.clear();
    mFingerTexture = SharedPtr<Texture>();
    // The scene graph's destructor deletes the widgets still linked.
}

// --- widgets -----------------------------------------------------------------

int WidgetManager::addWidget(Widget* widget, int priority)
{
    widget->setWidgetManager(this);
    // The count covers the highest layer seen, so a widget on layer 4 makes it 5. Removing widgets
    // does not lower it.
    if (widget->getLayer() >= mLayerCount) {
        mLayerCount = widget->getLayer() + 1;
    }
    mSceneGraph.getRoot()->addChild(widget);
    widget->setType(priority);
    int id = widget->getWidgetNameAsInt();
    if (id > mHighestWidgetId) {
        mHighestWidgetId = id;
    }
    return mHighestWidgetId;
}

// Unlinks the widget without deleting it, so the caller has it afterwards. Fingers are let go if
// the widget really was a child of the root.
void WidgetManager::removeWidget(Widget* widget)
{
    if (mSceneGraph.getRoot()->removeChild(widget) != nullptr) {
        _releaseHoldsIn(widget);
    }
}

void WidgetManager::removeAndDestroyWidget(Widget* widget)
{
    // Must come before the delete, because the search walks up from each focus widget through its
    // parents, and those may be part of the subtree.
    _releaseHoldsIn(widget);
    PCSNode::deleteNodeAndChildrenFromTree(widget);
}

void WidgetManager::clearAndDestroyAllWidgets()
{
    Node* root = mSceneGraph.getRoot();
    // The first child is fetched anew each time, since the previous one has been deleted along
    // with its descendants.
    while (PCSNode* child = root->getFirstChild()) {
        _releaseHoldsIn(child);
        PCSNode::deleteNodeAndChildrenFromTree(child);
    }
}

// A widget's node name is its id in decimal. A node of that name that is not a widget gives null.
Widget* WidgetManager::getWidget(int id)
{
    return dynamic_cast<Widget*>(mSceneGraph.getNodeByName(std::to_string(id)));
}

// Drops the focus silently: the widgets get no notifyFingerLost and the handler gets no event. The
// finger itself stays tracked and can be taken by another widget.
void WidgetManager::_releaseHoldsIn(PCSNode* subtree)
{
    for (auto& entry : mFingers) {
        if (entry.second->focus != nullptr && _isInSubtree(entry.second->focus, subtree)) {
            entry.second->focus = nullptr;
        }
    }
}

// Climbs from the node to the root. The top of the subtree counts as part of it.
bool WidgetManager::_isInSubtree(PCSNode* node, PCSNode* subtree)
{
    for (PCSNode* at = node; at != nullptr; at = at->getParent()) {
        if (at == subtree) {
            return true;
        }
    }
    return false;
}

// Lists the widgets depth first, parents before children, with an explicit stack instead of
// recursion. Hidden widgets are included, so callers test visibility themselves. The list holds
// plain pointers, so the widgets must stay alive while a caller walks it.
void WidgetManager::_collectWidgets(std::vector<Widget*>& out)
{
    out.clear();
    std::vector<PCSNode*> stack;
    if (PCSNode* first = mSceneGraph.getRoot()->getFirstChild()) {
        stack.push_back(first);
    }
    while (!stack.empty()) {
        PCSNode* node = stack.back();
        stack.pop_back();
        if (Widget* widget = dynamic_cast<Widget*>(node)) {
            out.push_back(widget);
        }
        // The sibling is pushed first so that the child is popped first. For A with children A1
        // and A2, followed by B, the result is A, A1, A2, B.
        if (node->getNextSibling() != nullptr) {
            stack.push_back(node->getNextSibling());
        }
        if (node->getFirstChild() != nullptr) {
            stack.push_back(node->getFirstChild());
        }
    }
}

// --- touches -----------------------------------------------------------------

void WidgetManager::touchDown(int fingerId, Vector2 position)
{
    if (!mEnabled) {
        return;
    }
    if (!mMultiTouch && !mFingers.empty()) {
        return;
    }
    auto existing = mFingers.find(fingerId);
    if (existing != mFingers.end()) {
        Logger::printf("Ostra", Logger::SV_DEBUG,
                       "WidgetManager::touchDown WARNING - new finger with same ID [%d] as existing finger!  "
                       "removing old finger!\n",
                       fingerId);
        FingerInfo* old = existing->second;
        // The old finger is ended as if it had been lifted, so its holder is not left waiting for
        // an end that never comes.
        _finishFinger(fingerId, old, true);
        mFingers.erase(fingerId);
        delete old;
    }
    FingerInfo* finger = new FingerInfo();
    finger->state = FingerInfo::STATE_DOWN;
    finger->position = position;
    finger->previousPosition = position;
    finger->focus = nullptr;
    mFingers[fingerId] = finger;
}

void WidgetManager::touchMoved(int fingerId, Vector2 position, Vector2)
{
    if (!mEnabled) {
        return;
    }
    auto found = mFingers.find(fingerId);
    if (found == mFingers.end()) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "touchMoved ERROR - moved finger not found in map! %d\n",
                       fingerId);
        return;
    }
    FingerInfo* finger = found->second;
    // A finger no update has seen stays new, to be routed at its latest place.
    if (finger->state != FingerInfo::STATE_DOWN) {
        finger->state = FingerInfo::STATE_MOVED;
    }
    // previousPosition is left alone, so several moves between two updates add up to one step.
    finger->position = position;
}

// The position argument is not used; the finger ends at the last place reported by touchDown or
// touchMoved.
void WidgetManager::touchUp(int fingerId, Vector2)
{
    if (!mEnabled) {
        return;
    }
    auto found = mFingers.find(fingerId);
    if (found == mFingers.end()) {
        Logger::printf("Ostra", Logger::SV_DEBUG,
                       "touchUp WARNING - removed finger not found in map! [%d]  fingerCount:%d\n", fingerId,
                       int(mFingers.size()));
        return;
    }
    FingerInfo* finger = found->second;
    // A finger still in STATE_DOWN came and went between two updates. The search gives such a
    // quick tap a widget, which then sees both the down and the up.
    _finishFinger(fingerId, finger, finger->state == FingerInfo::STATE_DOWN);
    mFingers.erase(fingerId);
    delete finger;
    Logger::printf("Ostra", Logger::SV_DEBUG, "WidgetManager::touchUp - removed finger, fingerCount:%d\n",
                   int(mFingers.size()));
}

// Tells the holder that the finger is up. Erasing and deleting the finger is left to the caller.
void WidgetManager::_finishFinger(int fingerId, FingerInfo* finger, bool search)
{
    Widget* holder = finger->focus;
    if (holder == nullptr && search && mSceneGraph.getRoot()->getFirstChild() != nullptr) {
        holder = _tapSearch(fingerId, finger);
    }
    if (holder != nullptr) {
        holder->releaseFingerUp(fingerId, finger);
        _reportFocus(holder, FOCUS_FINGER_UP);
    }
}

// Offers the finger to visible widgets in walk order, not ranked by type as in _routeFreeFinger,
// and the first to accept gets it.
Widget* WidgetManager::_tapSearch(int fingerId, FingerInfo* finger)
{
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        if (widget->isVisible() && widget->getAABB().contains(finger->position) &&
            widget->acceptNewFingerDown(fingerId, finger)) {
            finger->focus = widget;
            finger->state = FingerInfo::STATE_HELD;
            _reportFocus(widget, FOCUS_ACCEPTED_DOWN);
            return widget;
        }
    }
    return nullptr;
}

void WidgetManager::_reportFocus(Widget* widget, FocusEvent event)
{
    if (mEventHandler != nullptr) {
        mEventHandler->handleFocus(widget, event);
    }
}

// --- routing -----------------------------------------------------------------

void WidgetManager::update(float dt)
{
    if (!mEnabled) {
        return;
    }
    if (mCustomizeMode) {
        updateCustomize();
        return;
    }
    for (auto& entry : mFingers) {
        if (entry.second->focus != nullptr) {
            _routeHeldFinger(entry.first, entry.second);
        }
    }
    for (auto& entry : mFingers) {
        if (entry.second->focus == nullptr) {
            _routeFreeFinger(entry.first, entry.second);
        }
    }

    Widget::WidgetActionRet ret;
    ret.clear();
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        if (widget->update(dt, ret) && mEventHandler != nullptr) {
            mEventHandler->handleEvent(widget->getWidgetNameAsInt(), ret, widget);
        }
    }

    // Settled after the widgets have run, so that during their update they can still see the
    // distance from previousPosition to position. A finger that does not move again then counts as
    // staying.
    for (auto& entry : mFingers) {
        FingerInfo* finger = entry.second;
        if (finger->state == FingerInfo::STATE_MOVED) {
            finger->previousPosition = finger->position;
            finger->state = FingerInfo::STATE_HELD;
        }
    }
}

void WidgetManager::_routeHeldFinger(int fingerId, FingerInfo* finger)
{
    Widget* holder = finger->focus;
    bool moved = finger->state == FingerInfo::STATE_MOVED;
    if (moved) {
        CandidateMap candidates;
        // The limit admits types strictly below the holder's: a holder of type 3 can lose the
        // finger to type 2 but not to another 3.
        _gatherCandidates(finger->position, true, holder->getType(), candidates);
        for (auto& candidate : candidates) {
            Widget* taker = candidate.second;
            if (taker->acceptNewFingerEntered(fingerId, finger)) {
                // The holder is told before the focus changes hands, and the early return keeps it
                // from also being asked to release the finger.
                holder->notifyFingerLost(fingerId, finger);
                finger->focus = taker;
                _reportFocus(holder, FOCUS_LOST);
                _reportFocus(taker, FOCUS_ACCEPTED_ENTERED);
                return;
            }
        }
    } else if (finger->state != FingerInfo::STATE_HELD) {
        return;
    }
    if (holder->getAABB().contains(finger->position)) {
        bool released =
            moved ? holder->releaseFingerMoved(fingerId, finger) : holder->releaseFingerStayed(fingerId, finger);
        if (released) {
            finger->focus = nullptr;
            _reportFocus(holder, moved ? FOCUS_RELEASED_MOVED : FOCUS_RELEASED_STAYED);
        }
    } else if (holder->releaseFingerLeft(fingerId, finger)) {
        finger->focus = nullptr;
        _reportFocus(holder, FOCUS_RELEASED_LEFT);
    }
}

// A new finger is offered as a down, a moved one as an entry. A resting finger without a holder is
// not offered to anyone.
void WidgetManager::_routeFreeFinger(int fingerId, FingerInfo* finger)
{
    bool down = finger->state == FingerInfo::STATE_DOWN;
    if (!down && finger->state != FingerInfo::STATE_MOVED) {
        return;
    }
    CandidateMap candidates;
    _gatherCandidates(finger->position, false, 0, candidates);
    Widget* taker = nullptr;
    for (auto& candidate : candidates) {
        Widget* widget = candidate.second;
        if (down ? widget->acceptNewFingerDown(fingerId, finger) : widget->acceptNewFingerEntered(fingerId, finger)) {
            taker = widget;
            break;
        }
    }
    // A finger that landed where nobody took it is offered again only when it
    // moves.
    if (down) {
        finger->state = FingerInfo::STATE_HELD;
    }
    if (taker != nullptr) {
        finger->focus = taker;
        _reportFocus(taker, down ? FOCUS_ACCEPTED_DOWN : FOCUS_ACCEPTED_ENTERED);
    }
}

// Collects the visible widgets under the position, keyed by type. limit has no effect unless
// useLimit is set.
void WidgetManager::_gatherCandidates(Vector2 const& position, bool useLimit, int limit, CandidateMap& out)
{
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        if (!widget->isVisible() || (useLimit && widget->getType() >= limit)) {
            continue;
        }
        if (widget->getAABB().contains(position)) {
            // Equal keys keep insertion order, so ties go in walk order.
            out.insert(CandidateMap::value_type(widget->getType(), widget));
        }
    }
}

// Ends all fingers without a release: holders get notifyFingerLost, and the event handler is not
// called. Every widget is then reset, hidden ones included.
void WidgetManager::_clearFingers()
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "_clearFingers()\n");
    for (auto& entry : mFingers) {
        FingerInfo* finger = entry.second;
        if (finger->focus != nullptr) {
            Logger::printf("Ostra", Logger::SV_DEBUG, "  finger [%d][%p] had focus widget!\n", entry.first,
                           static_cast<void*>(finger));
            // The finger is passed to its holder, so this has to happen before it is deleted.
            finger->focus->notifyFingerLost(entry.first, finger);
        }
        delete finger;
    }
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        widget->reset();
    }
    mFingers.clear();
}

// --- customize mode ----------------------------------------------------------

void WidgetManager::updateCustomize()
{
    for (auto& entry : mFingers) {
        FingerInfo* finger = entry.second;
        if (finger->state == FingerInfo::STATE_MOVED && finger->focus != nullptr) {
            Widget* widget = finger->focus;
            auto grab = mGrabOffsets.find(widget);
            // A focus without a grab offset was not picked up by dragging in this mode, so the
            // widget is left where it is.
            if (grab == mGrabOffsets.end()) {
                continue;
            }
            AABB bounds = widget->getCustomizeBounds();
            // Widgets without valid bounds of their own may be moved over the whole screen.
            if (bounds.Validity == 0) {
                bounds = AABB(Vector2(0.0f, 0.0f), mScreenSize);
            }
            Vector2 target = finger->position - grab->second;
            widget->setLocalPosition(_snapWidget(widget, target, bounds));
            mLayoutChanged = true;
        } else if (finger->state == FingerInfo::STATE_DOWN) {
            std::vector<Widget*> widgets;
            _collectWidgets(widgets);
            for (Widget* widget : widgets) {
                if (widget->isCustomizable() && widget->isVisible() &&
                    widget->getAABB().contains(finger->position)) {
                    finger->focus = widget;
                    finger->state = FingerInfo::STATE_HELD;
                    // Keeps the grab point under the finger: grabbed at 110 with the widget at
                    // 100, the offset is 10, and a finger at 150 asks for 140. Without it the
                    // centre would jump to the finger.
                    mGrabOffsets[widget] = finger->position - widget->getLocalPosition();
                    mLayoutChanged = true;
                    break;
                }
            }
        }
    }
}

// Handles each axis alone: snap to a line near either bound, then clamp. The clamp acts on the
// centre, so half of the widget may hang over the bounds.
Vector2 WidgetManager::_snapWidget(Widget* widget, Vector2 target, AABB bounds)
{
    Vector2 size = widget->getSize();
    float targets[2] = {target.X, target.Y};
    float mins[2] = {bounds.Min.X, bounds.Min.Y};
    float maxs[2] = {bounds.Max.X, bounds.Max.Y};
    float halves[2] = {size.X * 0.5f, size.Y * 0.5f};
    for (int axis = 0; axis < 2; ++axis) {
        // With bounds 0 to 800 and a width of 100, the margin is 54 and the snap lines are 54 and
        // 746. With centre snap the lines are the bounds themselves.
        float margin = widget->getCenterSnap() != 0 ? 0.0f : halves[axis] + 4.0f;
        float lowSnap = mins[axis] + margin;
        float highSnap = maxs[axis] - margin;
        float t = targets[axis];
        // Differences are truncated toward zero before the 12-unit test.
        if (std::fabs(std::trunc(t - lowSnap)) <= 12.0f) {
            t = lowSnap;
        } else if (std::fabs(std::trunc(t - highSnap)) <= 12.0f) {
            t = highSnap;
        }
        if (t < mins[axis]) {
            t = mins[axis];
        } else if (t > maxs[axis]) {
            t = maxs[axis];
        }
        targets[axis] = t;
    }
    return Vector2(targets[0], targets[1]);
}

// --- drawing -----------------------------------------------------------------

void WidgetManager::drawAll(SpriteBatch& batch)
{
    // A manager without widgets draws nothing, finger markers included.
    if (mSceneGraph.getRoot()->getFirstChild() == nullptr) {
        return;
    }
    _drawWidgets(batch, true, -1, -1);
    if (mShowFingers) {
        // Only X is used, for both sides, which keeps the marker square.
        float side = ScreenCoord(Vector2(0.05f, 0.0f), Vector2(0.0f, 0.0f)).toScreen().X;
        for (auto& entry : mFingers) {
            batch.drawQuad(mFingerTexture, entry.second->position, 0.0f, Vector2(side, side),
                           Color(255, 255, 255, 255), VCBM_MODULATE);
        }
    }
}

// Both ends are included, and -1 leaves an end open: (2, -1) draws layer 2 and above. Finger
// markers are not drawn here.
void WidgetManager::drawLayerRange(SpriteBatch& batch, int firstLayer, int lastLayer)
{
    _drawWidgets(batch, false, firstLayer, lastLayer);
}

void WidgetManager::_drawWidgets(SpriteBatch& batch, bool allLayers, int firstLayer, int lastLayer)
{
    if (mSceneGraph.getRoot()->getFirstChild() == nullptr) {
        return;
    }
    AABB screen(Vector2(0.0f, 0.0f), mScreenSize);
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        if (!allLayers) {
            int layer = widget->getLayer();
            if ((firstLayer != -1 && layer < firstLayer) || (lastLayer != -1 && layer > lastLayer)) {
                continue;
            }
        }
        // The movement stops for all widgets once a widget has been grabbed, since that sets
        // mLayoutChanged. These widgets are drawn without the test against the screen.
        if (mCustomizeMode && !mLayoutChanged && widget->isCustomizable()) {
            // The jiggle that shows which widgets can be moved.
            int a = std::rand();
            int b = std::rand();
            // A hundred steps make a full circle. A remainder of 25 gives about 1.57 radians, a
            // quarter turn, which points the offset along negative X.
            double angle = (b % 100) * 0.0628318563f;
            float amplitude = (a & 100) * 0.01f;
            widget->setDrawOffset(Vector2(float(-amplitude * std::sin(angle)), float(amplitude * std::cos(angle))));
            widget->draw(&batch);
            continue;
        }
        // The box is built around the centre, and widgets wholly off the screen are not drawn.
        Vector2 half = widget->getSize() * 0.5f;
        Vector2 position = widget->getWorldPosition();
        if (AABB(position - half, position + half).intersects(screen)) {
            widget->draw(&batch);
        }
    }
}

// --- queries -----------------------------------------------------------------

AABB WidgetManager::getBoundingArea()
{
    AABB area;
    area.clear();
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        area.expandToInclude(widget->getAABB());
    }
    return area;
}

// Hidden widgets are included, so they have the right font when they are shown later.
void WidgetManager::reloadFonts()
{
    std::vector<Widget*> widgets;
    _collectWidgets(widgets);
    for (Widget* widget : widgets) {
        widget->reloadFont();
    }
}

}  // namespace Ostra
