// Ostra::Widget — the base of every interface element (buttons, labels,
// sliders, the finger catcher ...). A widget is a DrawableNode whose
//   - node name is its id in decimal (id 12 is named "12"),
//   - node type is its touch priority (set by WidgetManager::addWidget; a lower
//     number wins a finger),
//   - draw layer is the layer it draws on.
//
// Touches reach a widget only through its WidgetManager, which offers and
// withdraws fingers through the seven finger operations below and calls
// update() once per frame; a widget reports by returning true from update()
// after filling the WidgetActionRet it is given.
//
// Adding a kind: derive from Widget, pass the kind's own WidgetType to the
// constructor, override the finger operations it needs (the defaults refuse
// every finger and release any held one at once), update() and draw(). The
// kind's copy assignment must copy every field: the layout loader copies
// prototypes onto fresh widgets with it (names are never copied).
//
// Ownership: a widget added to a manager is owned by the manager's scene graph.
// The destructor does not unlink the node. Fonts belong to the font manager;
// kinds hold their textures by SharedPtr. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/FingerInfo.h"
#include "Ostra/Graphics/GUI/WidgetTypes.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/DrawableNode.h"

#include <cstdint>
#include <map>
#include <string>

namespace Ostra {

class BitmapFont;
class SpriteBatch;
class WidgetManager;

class Widget : public DrawableNode {
public:
    // What a reporting widget hands to WidgetManagerEventHandler::handleEvent.
    // The manager clears it once per update pass and passes the same record to
    // every widget of the pass, so a kind that reports writes every slot it
    // promises.
    struct WidgetActionRet {
        bool boolValue = false;
        float floatValue1 = 0.0f;
        float floatValue2 = 0.0f;
        int32_t intValue1 = 0;
        int32_t intValue2 = 0;

        void clear() { *this = WidgetActionRet(); }
    };

    // A free widget named after `id`, node type -1, visible and enabled, of
    // base size `size` at local position `position`; its bounding box is valid.
    Widget(int id, unsigned int type, Vector2 position, Vector2 size, WidgetOrientation orientation, int layer);
    // Releases the font name only; does not unlink the node.
    ~Widget() override;

    Widget(Widget const& other) = default;
    Widget& operator=(Widget const& other) = default;

    // Node behaviour, then the bounding box is recomputed.
    void setLocalPosition(Vector2 const& position) override;
    void setLocalScale(Vector2 const& scale) override;
    void applyPositionOffset(Vector2 const& offset) override;
    // Stores the layer and raises the owning manager's layer count to layer + 1
    // when needed.
    void setLayer(int layer) override;

    // Draws the widget into the batch at its world position plus the draw
    // offset; base: nothing.
    virtual void draw(SpriteBatch* batch);
    // Stores the unscaled size and recomputes the bounding box.
    virtual void setBaseSize(Vector2 size);
    // setLocalAngle with the angle converted from degrees.
    virtual void setRotation(float degrees);
    virtual void setEnabled(bool enabled);
    // Drops transient touch state (the manager calls it when it forgets its
    // fingers); base: nothing.
    virtual void reset();
    // Stores the font name and fetches the font (reloadFont).
    virtual void setFont(std::string const& fontName);
    // Fetches the font of the stored name from the font manager (null when
    // it knows none).
    virtual void reloadFont();
    // Per-frame update; returns true when `ret` holds something to report.
    // Base: false.
    virtual bool update(float dt, WidgetActionRet& ret);

    // The finger operations (see WidgetManager for when each is asked). A true
    // answer to an accept question makes the widget the finger's holder; a true
    // answer to a release question ends the hold. Base: refuse and release.
    virtual bool acceptNewFingerDown(int fingerId, FingerInfo* finger);
    virtual bool acceptNewFingerEntered(int fingerId, FingerInfo* finger);
    virtual bool releaseFingerMoved(int fingerId, FingerInfo* finger);
    virtual bool releaseFingerStayed(int fingerId, FingerInfo* finger);
    // The held finger was lifted.
    virtual void releaseFingerUp(int fingerId, FingerInfo* finger);
    virtual bool releaseFingerLeft(int fingerId, FingerInfo* finger);
    // Another widget took the held finger (or the manager forgot it).
    virtual void notifyFingerLost(int fingerId, FingerInfo* finger);

    // The node name read as an integer; 0 when it does not start with a number.
    int getWidgetNameAsInt() const;
    // The on-screen box: base size times local scale (exchanged for the
    // landscape orientations) around the world position, unrotated.
    // Recomputed first when a world value of the node is dirty.
    AABB getAABB();
    // Base size times the local scale (the parent's scale is not applied).
    Vector2 getSize() const;

    // The name-to-kind table used by layout files.
    static std::map<std::string, WidgetType> widgetEnumMap;
    // Looks `name` up exactly (case matters): true and `out` set when found,
    // false and `out` untouched otherwise.
    static bool getWidgetTypeFromString(std::string const& name, WidgetType& out);

    WidgetType getWidgetType() const { return mWidgetType; }
    void setWidgetType(WidgetType type) { mWidgetType = type; }
    WidgetOrientation getOrientation() const { return mOrientation; }
    // Stores the orientation and recomputes the bounding box.
    void setOrientation(WidgetOrientation orientation);
    bool isVisible() const { return mVisible; }
    void setVisible(bool visible) { mVisible = visible; }
    bool isEnabled() const { return mEnabled; }
    Vector2 const& getBaseSize() const { return mBaseSize; }
    WidgetManager* getWidgetManager() const { return mWidgetManager; }
    void setWidgetManager(WidgetManager* manager) { mWidgetManager = manager; }
    std::string const& getFontName() const { return mFontName; }
    BitmapFont* getFont() const { return mFont; }
    // Sets the font pointer without touching the name (kinds that use a
    // default font).
    void setFontPtr(BitmapFont* font) { mFont = font; }
    Vector2 const& getDrawOffset() const { return mDrawOffset; }
    void setDrawOffset(Vector2 const& offset) { mDrawOffset = offset; }
    int getCenterSnap() const { return mCenterSnap; }
    void setCenterSnap(int centerSnap) { mCenterSnap = centerSnap; }
    bool isCustomizable() const { return mCustomizable; }
    void setCustomizable(bool customizable) { mCustomizable = customizable; }
    AABB const& getCustomizeBounds() const { return mCustomizeBounds; }
    void setCustomizeBounds(AABB const& bounds) { mCustomizeBounds = bounds; }

    // The angle the kinds draw at, in radians: the orientation's base angle
    // plus the world angle, wrapped once into 0..360 degrees.
    float _getAngle();
    // Recomputes the bounding box from the size and the world position.
    void _updateAABB();

protected:
    WidgetType mWidgetType;
    WidgetOrientation mOrientation;
    bool mVisible;
    bool mEnabled;
    Vector2 mBaseSize;
    AABB mAABB;
    int mCenterSnap;  // customize mode: non-zero snaps the centre, zero the edges
    bool mCustomizable;
    AABB mCustomizeBounds;  // invalid: the whole screen
    WidgetManager* mWidgetManager;  // not owned
    std::string mFontName;
    BitmapFont* mFont;  // owned by the font manager
    Vector2 mDrawOffset;
};

}  // namespace Ostra
