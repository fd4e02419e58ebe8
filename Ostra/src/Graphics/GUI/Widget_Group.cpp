/*
 * Lets a set of widgets be moved, shown, coloured and scaled as one. Each call on the group is
 * passed on to its members, and nested groups pass moves and colours further down. Two kinds of
 * placement are in use: moving keeps the members where they currently stand relative to the group,
 * while scaling places them from the offsets stored when they were added.
 */
#include "Ostra/Graphics/GUI/Widget_Group.h"

#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostra {

Widget_Group::Widget_Group(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_GROUP, position, size, WO_PORTRAIT_UP, 1)
{
}

Widget_Group::~Widget_Group() {}

void Widget_Group::addWidget(Widget* widget)
{
    WidgetInfo info;
    info.widget = widget;
    // The widget must not be null. The offset is taken at the current positions, so a member
    // should be in its place before it is added.
    info.offset = widget->getLocalPosition() - getLocalPosition();
    mWidgets.insert(info);  // a member already present stays as it was
}

Widget* Widget_Group::getWidget(int id) const
{
    // Members are found by name, which has to be the id in decimal text, such as "7" for 7. Nested
    // groups are not searched.
    std::string name = std::to_string(id);
    for (WidgetInfo const& info : mWidgets) {
        if (name == info.widget->getName()) {
            return info.widget;
        }
    }
    return nullptr;
}

void Widget_Group::setLocalPosition(Vector2 position)
{
    // Every member's place relative to the group is taken before anything
    // moves (a member of a nested group may be one of ours as well), so
    // members keep their current placement; the stored offsets are not used.
    Vector2 origin = getWorldPosition();
    std::vector<std::pair<Widget*, Vector2>> targets;
    targets.reserve(mWidgets.size());
    for (WidgetInfo const& info : mWidgets) {
        // With the group at (100, 100) and a member at (130, 100), a move to (200, 50) sends the
        // member to (230, 50).
        targets.emplace_back(info.widget, position + (info.widget->getWorldPosition() - origin));
    }
    for (auto const& target : targets) {
        // A nested group is moved through its own setLocalPosition, so that its members come
        // along.
        Widget_Group* group =
            target.first->getWidgetType() == WT_GROUP ? dynamic_cast<Widget_Group*>(target.first) : nullptr;
        if (group != nullptr) {
            group->setLocalPosition(target.second);
        } else {
            target.first->setLocalPosition(target.second);
        }
    }
    Widget::setLocalPosition(position);
}

void Widget_Group::setVisible(bool visible)
{
    for (WidgetInfo const& info : mWidgets) {
        info.widget->setVisible(visible);
    }
    Widget::setVisible(visible);
}

void Widget_Group::setColor(Color const& color)
{
    for (WidgetInfo const& info : mWidgets) {
        Widget* member = info.widget;
        // Buttons and labels take the colour, nested groups pass it on, and other widget types
        // keep theirs.
        switch (member->getWidgetType()) {
        case WT_PUSH_BUTTON:
            if (Widget_PushButton* button = dynamic_cast<Widget_PushButton*>(member)) {
                button->setColor(color);
                button->setTextColor(color);
            }
            break;
        case WT_LABEL:
            if (Widget_Label* label = dynamic_cast<Widget_Label*>(member)) {
                label->setTextColor(color);
                // A label without a background texture keeps its background colour; only its text
                // changes.
                if (label->getBGTexture().get() != nullptr) {
                    label->setBGColor(color);
                }
            }
            break;
        case WT_GROUP:
            if (Widget_Group* group = dynamic_cast<Widget_Group*>(member)) {
                group->setColor(color);
            }
            break;
        default: break;
        }
    }
}

void Widget_Group::setLocalScale(Vector2 const& scale)
{
    Widget::setLocalScale(scale);
    for (WidgetInfo const& info : mWidgets) {
        // Starts from the stored offset, not the current place, so repeated calls do not add up:
        // an offset of 30 at scale 2 is 60 each time. The members' own scale is replaced, not
        // multiplied.
        info.widget->setLocalPosition(getLocalPosition() + info.offset * scale);
        info.widget->setLocalScale(scale);
    }
}

void Widget_Group::applyPositionOffset(Vector2 const& offset)
{
    for (WidgetInfo const& info : mWidgets) {
        info.widget->applyPositionOffset(offset);
    }
    Widget::applyPositionOffset(offset);
}

void Widget_Group::applyScaleOffset(Vector2 const& offset)
{
    // The group's own offset is applied first, because the loop reads getLocalScale to place the
    // members.
    Node::applyScaleOffset(offset);
    for (WidgetInfo const& info : mWidgets) {
        info.widget->setLocalPosition(getLocalPosition() + info.offset * getLocalScale());
        info.widget->applyScaleOffset(offset);
    }
}

// The group has no picture of its own and does not draw its members from here.
void Widget_Group::draw(SpriteBatch*) {}

bool Widget_Group::update(float, WidgetActionRet&) { return false; }

WidgetLayoutKind Widget_Group::layoutKind() { return makeWidgetLayoutKind<Widget_Group>(nullptr); }

}  // namespace Ostra
