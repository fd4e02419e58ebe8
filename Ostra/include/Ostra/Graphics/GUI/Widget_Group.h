// Ostra::Widget_Group — a set of member widgets that move, scale, show, hide
// and take a tint together (WT_GROUP). Screens build lists and pages from
// groups; push buttons use one to carry their attached labels.
//
// The members stay ordinary widgets of their widget manager, linked under its
// root like every other widget; the group only remembers them, in the order of
// their addresses (a widget is a member at most once). Members and group are
// expected to share one parent, so world differences and local positions
// agree.
//
// Ownership: the group owns nothing. It is not told when a member is
// destroyed: screens destroy whole groups together with their members.
// A group never clips, draws nothing and never reports. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <set>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_Group : public Widget {
public:
    struct WidgetInfo {
        Widget* widget;
        Vector2 offset;  // member's local position minus the group's, when it was added

        bool operator<(WidgetInfo const& other) const { return widget < other.widget; }
    };

    // A group of size `size` (what the screen gives it; it does not follow the
    // members) with no members.
    Widget_Group(int id, Vector2 position, Vector2 size);
    ~Widget_Group() override;

    Widget_Group(Widget_Group const& other) = default;
    Widget_Group& operator=(Widget_Group const& other) = default;

    // Remembers `widget` with its offset from the group; a member is not added twice.
    void addWidget(Widget* widget);
    // The first member (address order) named `id`, or null.
    Widget* getWidget(int id) const;

    // Moves the group to `position` and every member by the same amount,
    // keeping the members' current placement relative to the group; member
    // groups carry their own members. The virtual slot (reached through a
    // Widget pointer or reference) moves only the group's own node.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void setLocalPosition(Vector2 position);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // Every member's visible flag and the group's own; member groups get only
    // their own flag.
    void setVisible(bool visible);
    // Tints the members: push buttons (colour and text colour), labels (text
    // colour, and background colour when textured), member groups recursively.
    void setColor(Color const& color);

    // The group's own scale, then every member placed at the group's position
    // plus its stored offset times `scale`, and scaled.
    void setLocalScale(Vector2 const& scale) override;
    // Every member's offset (through its slot), then the group's own.
    void applyPositionOffset(Vector2 const& offset) override;
    // The group's node scale plus `offset` (box not recomputed), then every
    // member placed by its stored offset times the new scale and offset too.
    void applyScaleOffset(Vector2 const& offset) override;
    // Nothing: the members draw themselves.
    void draw(SpriteBatch* batch) override;
    // Never reports.
    bool update(float dt, WidgetActionRet& ret) override;

    std::set<WidgetInfo> const& getMembers() const { return mWidgets; }

    // What the layout loader needs to make groups (geometry and base
    // attributes only).
    static WidgetLayoutKind layoutKind();

private:
    std::set<WidgetInfo> mWidgets;
};

}  // namespace Ostra
