/*
 * Provides the common base of the GUI widgets: placement, layer, font, bounding box and default
 * answers to finger events. Position, scale, base size and orientation all feed _updateAABB, so
 * their setters rebuild the box at once. getAABB also rebuilds it when the node's world transform
 * is marked dirty.
 */
#include "Ostra/Graphics/GUI/Widget.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Text/FontManager.h"

#include <cstdio>

namespace Ostra {

// Filled during static initialisation, so other static initialisers must not rely on lookups in
// it.
std::map<std::string, WidgetType> Widget::widgetEnumMap = {
    {"WT_CLASSIC_CONTROLS", WT_CLASSIC_CONTROLS},
    {"WT_PUSH_BUTTON", WT_PUSH_BUTTON},
    {"WT_TIMED_BUTTON", WT_TIMED_BUTTON},
    {"WT_SPINNER", WT_SPINNER},
    {"WT_COLOR_PICKER", WT_COLOR_PICKER},
    {"WT_ICON_LIST", WT_ICON_LIST},
    {"WT_CANVAS", WT_CANVAS},
    {"WT_MANIPULATOR", WT_MANIPULATOR},
    {"WT_TOGGLE", WT_TOGGLE},
    {"WT_SLIDER", WT_SLIDER},
    {"WT_LABEL", WT_LABEL},
    {"WT_PROGRESS_BAR", WT_PROGRESS_BAR},
    {"WT_MOVING_TEXT_BOX", WT_MOVING_TEXT_BOX},
    {"WT_SLIDEWHEEL", WT_SLIDEWHEEL},
    {"WT_SCROLLABLE_SET", WT_SCROLLABLE_SET},
    {"WT_SCROLLABLE_GROUP", WT_SCROLLABLE_GROUP},
    {"WT_GROUP", WT_GROUP},
    {"WT_FINGER_CATCHER", WT_FINGER_CATCHER},
};

// The id becomes the node's name as decimal text, from which getWidgetNameAsInt reads it back. The
// manager pointer starts out null, so the setLayer call here stores the layer without touching a
// manager.
Widget::Widget(int id, unsigned int type, Vector2 position, Vector2 size, WidgetOrientation orientation, int layer)
    : DrawableNode(std::to_string(id), -1),
      mWidgetType(WidgetType(type)),
      mOrientation(orientation),
      mVisible(true),
      mEnabled(true),
      mBaseSize(size),
      mCenterSnap(0),
      mCustomizable(true),
      mWidgetManager(nullptr),
      mFont(nullptr)
{
    Widget::setLayer(layer);
    setLocalPosition(position);
    setLocalScale(Vector2(1.0f, 1.0f));
}

Widget::~Widget() {}

void Widget::setLocalPosition(Vector2 const& position)
{
    Node::setLocalPosition(position);
    _updateAABB();
}

void Widget::setLocalScale(Vector2 const& scale)
{
    Node::setLocalScale(scale);
    _updateAABB();
}

void Widget::applyPositionOffset(Vector2 const& offset)
{
    Node::applyPositionOffset(offset);
    _updateAABB();
}

void Widget::setLayer(int layer)
{
    mLayer = layer;
    // Keeps the manager's count above the highest layer: layer 5 with a count of 3 raises it to 6.
    // Moving to a lower layer does not shrink it.
    if (mWidgetManager != nullptr && layer >= mWidgetManager->mLayerCount) {
        mWidgetManager->mLayerCount = layer + 1;
    }
}

void Widget::draw(SpriteBatch*) {}

void Widget::setBaseSize(Vector2 size)
{
    mBaseSize = size;
    _updateAABB();
}

// Takes degrees, while the node stores radians.
void Widget::setRotation(float degrees) { setLocalAngle(degrees * 0.0174532924f); }

void Widget::setEnabled(bool enabled) { mEnabled = enabled; }

void Widget::reset() {}

// The name is kept so that reloadFont can fetch the font again without the caller passing it.
void Widget::setFont(std::string const& fontName)
{
    mFontName = fontName;
    reloadFont();
}

void Widget::reloadFont() { mFont = FontManager::getInstancePtr()->getFont(mFontName); }

bool Widget::update(float, WidgetActionRet&) { return false; }

// The base answers false to new fingers and true when a finger moves, stays or leaves, so a widget
// type that wants to keep fingers has to give its own answers.
bool Widget::acceptNewFingerDown(int, FingerInfo*) { return false; }

bool Widget::acceptNewFingerEntered(int, FingerInfo*) { return false; }

bool Widget::releaseFingerMoved(int, FingerInfo*) { return true; }

bool Widget::releaseFingerStayed(int, FingerInfo*) { return true; }

void Widget::releaseFingerUp(int, FingerInfo*) {}

bool Widget::releaseFingerLeft(int, FingerInfo*) { return true; }

void Widget::notifyFingerLost(int, FingerInfo*) {}

int Widget::getWidgetNameAsInt() const
{
    int id = 0;
    // %i also accepts prefixes, so "0x10" reads as 16 and "010" as 8. A name without a number
    // gives 0, the same as id 0.
    if (std::sscanf(getName(), "%i", &id) != 1) {
        return 0;
    }
    return id;
}

AABB Widget::getAABB()
{
    // Catches transform changes that did not pass through the setters of this class.
    if (isWorldPosDirty() || isWorldScaleDirty() || isWorldAngleDirty()) {
        _updateAABB();
    }
    return mAABB;
}

Vector2 Widget::getSize() const { return mBaseSize * getLocalScale(); }

// The name must match exactly, case included. On failure out keeps its old value, so check the
// result first.
bool Widget::getWidgetTypeFromString(std::string const& name, WidgetType& out)
{
    auto found = widgetEnumMap.find(name);
    if (found == widgetEnumMap.end()) {
        return false;
    }
    out = found->second;
    return true;
}

void Widget::setOrientation(WidgetOrientation orientation)
{
    mOrientation = orientation;
    _updateAABB();
}

// Adds the orientation's quarter turns to the world angle and returns radians: WO_LANDSCAPE_DOWN
// with a world angle of 120 degrees makes 390, which becomes 30.
float Widget::_getAngle()
{
    float base = 0.0f;
    switch (mOrientation) {
    case WO_PORTRAIT_DOWN: base = 180.0f; break;
    case WO_LANDSCAPE_DOWN: base = 270.0f; break;
    case WO_LANDSCAPE_UP: base = 90.0f; break;
    default: base = 0.0f; break;
    }
    float degrees = base + getWorldAngle() * 57.2957763671875f;
    // One step only: 360 itself stays 360.
    if (degrees > 360.0f) {
        degrees -= 360.0f;
    } else if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    return degrees * 0.0174532924f;
}

void Widget::_updateAABB()
{
    Vector2 half = getSize() * 0.5f;
    if (mOrientation == WO_LANDSCAPE_DOWN || mOrientation == WO_LANDSCAPE_UP) {
        // A quarter turn swaps width and height: a 100 x 40 widget has half extents (20, 50) in
        // landscape.
        half = Vector2(half.Y, half.X);
    }
    // The world position is the centre of the box, not a corner.
    Vector2 p = getWorldPosition();
    mAABB = AABB(p - half, p + half);
}

}  // namespace Ostra
