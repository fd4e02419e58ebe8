/*
 * Exercises the base Widget directly: its node fields, bounding box, drawing angle, type lookup,
 * layer and finger defaults. The box tests change size, orientation, scale or position and then
 * read getAABB, which shows that a change reaches the next read. Widgets that need no owner live
 * on the stack; the two that join a parent node or a manager come from makeWidget on the heap.
 * Expected boxes are worked out by hand and compared through expectBox, which tolerates small
 * float errors.
 */
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"

#include <gtest/gtest.h>

using Ostra::AABB;
using Ostra::Node;
using Ostra::Vector2;
using Ostra::Widget;
using Ostra::WidgetManager;

namespace {

const float kPi = 3.14159265358979f;

// The widget comes from new, so the caller must see to its lifetime; the test that hangs it under
// a plain Node detaches and deletes it itself.
Widget* makeWidget(int id, Vector2 position, Vector2 size,
                   Ostra::WidgetOrientation orientation = Ostra::WO_PORTRAIT_UP)
{
    return new Widget(id, Ostra::WT_LABEL, position, size, orientation, 1);
}

void expectBox(AABB const& box, Vector2 min, Vector2 max)
{
    EXPECT_EQ(box.Validity, 1);
    EXPECT_NEAR(box.Min.X, min.X, 1e-4);
    EXPECT_NEAR(box.Min.Y, min.Y, 1e-4);
    EXPECT_NEAR(box.Max.X, max.X, 1e-4);
    EXPECT_NEAR(box.Max.Y, max.Y, 1e-4);
}

}  // namespace

TEST(Widget, ConstructionSetsTheNodeFields)
{
    Widget widget(7, Ostra::WT_PUSH_BUTTON, Vector2(1, 2), Vector2(3, 4), Ostra::WO_PORTRAIT_UP, 3);
    EXPECT_STREQ(widget.getName(), "7");
    EXPECT_EQ(widget.getWidgetNameAsInt(), 7);
    // The node type is -1 here; the widget type is kept apart from it and has its own getter.
    EXPECT_EQ(widget.getType(), -1);
    EXPECT_EQ(widget.getLayer(), 3);
    EXPECT_EQ(widget.getWidgetType(), Ostra::WT_PUSH_BUTTON);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(widget.isEnabled());
    EXPECT_TRUE(widget.isCustomizable());
    EXPECT_EQ(widget.getCustomizeBounds().Validity, 0);
    EXPECT_EQ(widget.getWidgetManager(), nullptr);
    EXPECT_EQ(widget.getFont(), nullptr);

    // The number follows the current name: text that is no number gives 0, and a minus sign is
    // kept.
    widget.setName("abc");
    EXPECT_EQ(widget.getWidgetNameAsInt(), 0);
    widget.setName("-12");
    EXPECT_EQ(widget.getWidgetNameAsInt(), -12);
}

TEST(Widget, BoundingBoxFollowsSizeOrientationAndScale)
{
    struct Case {
        Ostra::WidgetOrientation orientation;
        Vector2 scale;
        Vector2 min, max;
    };
    // The position is the centre of the box. Size (100, 40) around (200, 300) spans 150 to 250 and
    // 280 to 320; both landscape orientations swap the half sizes to 20 and 50, and a scale of (2,
    // 1) doubles the half width to 100.
    const Case cases[] = {
        {Ostra::WO_PORTRAIT_UP, Vector2(1, 1), Vector2(150, 280), Vector2(250, 320)},
        {Ostra::WO_PORTRAIT_DOWN, Vector2(1, 1), Vector2(150, 280), Vector2(250, 320)},
        {Ostra::WO_LANDSCAPE_UP, Vector2(1, 1), Vector2(180, 250), Vector2(220, 350)},
        {Ostra::WO_LANDSCAPE_DOWN, Vector2(1, 1), Vector2(180, 250), Vector2(220, 350)},
        {Ostra::WO_PORTRAIT_UP, Vector2(2, 1), Vector2(100, 280), Vector2(300, 320)},
    };
    for (Case const& c : cases) {
        Widget widget(1, Ostra::WT_LABEL, Vector2(200, 300), Vector2(100, 40), c.orientation, 1);
        widget.setLocalScale(c.scale);
        expectBox(widget.getAABB(), c.min, c.max);
    }

    Widget widget(1, Ostra::WT_LABEL, Vector2(200, 300), Vector2(100, 40), Ostra::WO_PORTRAIT_UP, 1);
    widget.setOrientation(Ostra::WO_LANDSCAPE_UP);
    expectBox(widget.getAABB(), Vector2(180, 250), Vector2(220, 350));
    // The base size is given unrotated. In landscape (10, 20) becomes 20 wide and 10 high, hence
    // 190 to 210 and 295 to 305.
    widget.setBaseSize(Vector2(10, 20));
    expectBox(widget.getAABB(), Vector2(190, 295), Vector2(210, 305));
    widget.applyPositionOffset(Vector2(-100, 0));
    expectBox(widget.getAABB(), Vector2(90, 295), Vector2(110, 305));
}

TEST(Widget, BoundingBoxFollowsAMovedParentLazily)
{
    Node parent("parent", -1);
    Widget* child = makeWidget(2, Vector2(10, 0), Vector2(4, 4));
    parent.addChild(child);
    parent.setLocalPosition(Vector2(100, 100));
    // The centre is 100 + 10 = 110 across and 100 down, with a half size of 2.
    expectBox(child->getAABB(), Vector2(108, 98), Vector2(112, 102));
    // The parent's scale moves the child but does not grow its box.
    parent.setLocalScale(Vector2(2, 2));
    // The offset of 10 doubles to 20, so the centre moves to 120 while the half size stays 2.
    expectBox(child->getAABB(), Vector2(118, 98), Vector2(122, 102));
    // Detach before deleting, or the parent would still hold a pointer to a freed child when it is
    // destroyed.
    parent.removeChild(child);
    delete child;
}

TEST(Widget, DrawingAngleAddsTheOrientation)
{
    struct Case {
        Ostra::WidgetOrientation orientation;
        float rotationDegrees;
        float expected;
    };
    // Landscape up adds 90 degrees, portrait down 180 and landscape down 270. Sums outside the
    // circle are wrapped: 270 + 180 = 450 becomes 90, and -90 becomes 270.
    const Case cases[] = {
        {Ostra::WO_PORTRAIT_UP, 90, kPi / 2},
        {Ostra::WO_LANDSCAPE_UP, 90, kPi},
        {Ostra::WO_LANDSCAPE_DOWN, 0, 1.5f * kPi},
        {Ostra::WO_PORTRAIT_DOWN, 180, 2 * kPi},  // 360 stays 360
        {Ostra::WO_LANDSCAPE_DOWN, 180, 0.5f * kPi},
        {Ostra::WO_PORTRAIT_UP, -90, 1.5f * kPi},
    };
    for (Case const& c : cases) {
        Widget widget(1, Ostra::WT_LABEL, Vector2(200, 300), Vector2(100, 40), c.orientation, 1);
        // Rotation affects drawing alone, so the box read before it must equal the one read after.
        AABB before = widget.getAABB();
        widget.setRotation(c.rotationDegrees);
        EXPECT_NEAR(widget._getAngle(), c.expected, 1e-4) << c.orientation << " " << c.rotationDegrees;
        AABB after = widget.getAABB();
        EXPECT_EQ(after.Min, before.Min);
        EXPECT_EQ(after.Max, before.Max);
    }
}

TEST(Widget, TypeNamesAreExact)
{
    Ostra::WidgetType type = Ostra::WT_GROUP;
    EXPECT_TRUE(Widget::getWidgetTypeFromString("WT_LABEL", type));
    EXPECT_EQ(type, Ostra::WT_LABEL);
    // A failed lookup must leave the output as it was, here still WT_LABEL from the call before.
    EXPECT_FALSE(Widget::getWidgetTypeFromString("wt_label", type));
    EXPECT_EQ(type, Ostra::WT_LABEL);
    EXPECT_EQ(Widget::widgetEnumMap.size(), 18u);
    EXPECT_EQ(Widget::widgetEnumMap.at("WT_FINGER_CATCHER"), Ostra::WT_FINGER_CATCHER);
    EXPECT_EQ(Widget::widgetEnumMap.at("WT_CLASSIC_CONTROLS"), Ostra::WT_CLASSIC_CONTROLS);
}

TEST(Widget, LayerRaisesTheManagersLayerCount)
{
    WidgetManager manager(nullptr, Vector2(480, 320));
    Widget* widget = makeWidget(1, Vector2(0, 0), Vector2(1, 1));
    manager.addWidget(widget, 0);
    // A known low count makes the rise visible: layer 4 needs 4 + 1 = 5 layers. Moving back to
    // layer 1 does not shrink the count.
    manager.mLayerCount = 2;
    widget->setLayer(4);
    EXPECT_EQ(manager.mLayerCount, 5);
    widget->setLayer(1);
    EXPECT_EQ(manager.mLayerCount, 5);
    EXPECT_EQ(widget->getLayer(), 1);
}

TEST(Widget, DefaultsRefuseFingersAndReportNothing)
{
    Widget widget(1, Ostra::WT_LABEL, Vector2(0, 0), Vector2(10, 10), Ostra::WO_PORTRAIT_UP, 1);
    Ostra::FingerInfo finger;
    EXPECT_FALSE(widget.acceptNewFingerDown(0, &finger));
    EXPECT_FALSE(widget.acceptNewFingerEntered(0, &finger));
    EXPECT_TRUE(widget.releaseFingerMoved(0, &finger));
    EXPECT_TRUE(widget.releaseFingerStayed(0, &finger));
    EXPECT_TRUE(widget.releaseFingerLeft(0, &finger));
    Widget::WidgetActionRet ret;
    EXPECT_FALSE(widget.update(0.1f, ret));
    // An unknown font name leaves no font.
    widget.setFont("no such font");
    EXPECT_EQ(widget.getFontName(), "no such font");
    EXPECT_EQ(widget.getFont(), nullptr);
}
