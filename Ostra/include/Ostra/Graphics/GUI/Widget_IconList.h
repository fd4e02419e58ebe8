// Ostra::Widget_IconList — a grid of icons, a fixed number per row, in a frame
// of fixed height that a finger scrolls vertically (WT_ICON_LIST). The level
// editor's object and level choosers use it.
//
// A tap (down and up without any movement) on an icon picks it: the next
// update reports the icon's id (boolValue true, intValue1 the id) and the icon
// stays selected (drawn over a highlight) until another pick. A drag scrolls
// the grid; past either end the grid follows the finger at half speed, and
// once released it coasts (the speed damped each update) and springs back,
// halving the excess each update and snapping within 3 units.
//
// Icons are given as textures or as texture names; an icon without a texture
// fetches one by its name from the texture manager the first time it is
// inside the frame, and keeps it. Call setIconListSizes before adding icons or drawing.
//
// Drawing: the background (reaching the edge padding beyond the frame and 14
// units further on the right, behind the scroll bar) or a translucent black
// quad, the icons cut to the frame's inner edge at the top and bottom, one
// layer up, and a 6-unit scroll bar in a 12-unit track at the frame's right.
//
// Ownership: textures shared (SharedPtr); copies share icons' textures. The
// finger record belongs to the widget manager and is kept only while held.
// Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_IconList : public Widget {
public:
    // One entry of the list.
    struct Icon {
        SharedPtr<Texture> texture;  // empty until fetched, for a named icon
        std::string textureName;     // empty for an icon given as a texture
        int32_t id;                  // reported when the icon is picked

        Icon(std::string name, int iconId) : textureName(name), id(iconId) {}
    };

    // An empty list, one icon per row, no padding, icon size (0, 0).
    Widget_IconList(int id, Vector2 position, Vector2 size);
    ~Widget_IconList() override;

    Widget_IconList(Widget_IconList const& other) = default;
    Widget_IconList& operator=(Widget_IconList const& other) = default;

    // Sizes the list to hold `iconsPerRow` (at least 1) icons per row with the
    // paddings, `listHeight` high. Does not recompute the minimum scroll.
    void setIconListSizes(Vector2 iconSize, int iconsPerRow, int listHeight, int edgePadding, int iconPadding);
    // Appends an icon drawn with `texture` (when empty, the texture manager's
    // answer for an empty name is fetched once the icon is shown).
    void addIcon(SharedPtr<Texture> texture, int id);
    // Appends an icon whose texture is fetched when it is first shown.
    void addIcon(std::string name, int id);
    // Store a texture (may be empty) and show its whole picture.
    void setBGTexture(SharedPtr<Texture> texture);
    void setScrollBarTexture(SharedPtr<Texture> texture);
    void setIconHilightTexture(SharedPtr<Texture> texture);

    std::vector<Icon> const& getIcons() const { return mIcons; }
    int getIconsPerRow() const { return mIconsPerRow; }
    int getEdgePadding() const { return mEdgePadding; }
    int getIconPadding() const { return mIconPadding; }
    Vector2 const& getIconSize() const { return mIconSize; }
    float getMinimumScroll() const { return mMinScroll; }
    float getSpeed() const { return mSpeed; }
    int getPressedIcon() const { return mPressedIcon; }
    // The height the icons show in: the list's height minus both edge paddings.
    float getVisibleHeight() const;
    // rows x (icon height + icon padding).
    float getContentHeight() const;

    void draw(SpriteBatch* batch) override;
    // Forgets the finger.
    void reset() override;
    // Scrolls (following, coasting, springing back) and reports a pick.
    bool update(float dt, WidgetActionRet& ret) override;
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // The index of the icon at `v` (relative to the list's centre, unturned),
    // or -1. The cell pitch includes the icon padding.
    int _iconFromPos(Vector2 v) const;
    // Scrolls by the finger's movement along the list.
    void _updateFinger();

    // What the layout loader needs to make and read icon lists.
    static WidgetLayoutKind layoutKind();

    int32_t selectedIcon;  // index of the last picked icon, -1 when none
    float scroll;          // 0 shows the first row at the top; negative scrolls down
    float damping;         // speed factor per update while coasting

private:
    void _updateMinScroll();
    // The orientation's base angle, radians.
    float _baseAngle() const;

    std::vector<Icon> mIcons;  // left to right, then top to bottom
    int32_t mIconsPerRow;
    int32_t mEdgePadding;
    int32_t mIconPadding;
    Vector2 mIconSize;
    float mSpeed;     // units per second
    float mLastMove;  // finger movement along the list in the last finger update
    float mMinScroll;
    int32_t mPressedIcon;  // under the finger that landed; -1 once it moved
    bool mPicked;          // a pick waits to be reported
    SharedPtr<Texture> mBGTexture;
    SharedPtr<Texture> mScrollBarTexture;
    SharedPtr<Texture> mHilightTexture;
    Rect mBGUV;
    Rect mScrollBarUV;
    Rect mHilightUV;
    FingerInfo* mFinger;  // not owned
};

}  // namespace Ostra
