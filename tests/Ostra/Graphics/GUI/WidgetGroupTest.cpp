// Widget groups: members moved, scaled, shown and tinted together.
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "WidgetKindsTestSupport.h"

using Ostra::Color;
using Ostra::Vector2;
using Ostra::Widget;
using Ostra::Widget_Group;

namespace {

// A manager holding an outer group at (100, 100) with a button at (150, 120)
// and an inner group at (50, 50) whose label sits at (60, 70). All are linked
// under the manager's root, as layouts and screens make them.
class WidgetGroupTest : public OstraTest::WidgetKindsTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetKindsTest::SetUp();
        mOuter = add(new Widget_Group(1, Vector2(100, 100), Vector2(200, 100)));
        mButton = add(new Ostra::Widget_PushButton(2, Vector2(150, 120), Vector2(40, 20)));
        mInner = add(new Widget_Group(3, Vector2(50, 50), Vector2(50, 50)));
        mLabel = add(new Ostra::Widget_Label(4, Vector2(60, 70), Vector2(30, 10)));
        mInner->addWidget(mLabel);
        mOuter->addWidget(mButton);
        mOuter->addWidget(mInner);
        mOuter->addWidget(mButton);  // a member once only
    }

    template <class W>
    W* add(W* widget)
    {
        mManager.addWidget(widget, 0);
        return widget;
    }

    Ostra::WidgetManager mManager{nullptr, Vector2(480, 320)};
    Widget_Group* mOuter = nullptr;
    Ostra::Widget_PushButton* mButton = nullptr;
    Widget_Group* mInner = nullptr;
    Ostra::Widget_Label* mLabel = nullptr;
};

TEST_F(WidgetGroupTest, MovingCarriesMembersAndNestedGroups)
{
    EXPECT_EQ(mOuter->getMembers().size(), 2u);
    mOuter->setLocalPosition(Vector2(200, 100));
    EXPECT_EQ(mOuter->getLocalPosition(), Vector2(200, 100));
    EXPECT_EQ(mButton->getLocalPosition(), Vector2(250, 120));
    EXPECT_EQ(mInner->getLocalPosition(), Vector2(150, 50));
    EXPECT_EQ(mLabel->getLocalPosition(), Vector2(160, 70));
    EXPECT_EQ(mButton->getAABB().Min, Vector2(230, 110));

    // Through the widget slot only the group's own node moves.
    static_cast<Widget*>(mOuter)->setLocalPosition(Vector2(0, 0));
    EXPECT_EQ(mButton->getLocalPosition(), Vector2(250, 120));

    // Offsets reach every member through its own slot.
    mOuter->applyPositionOffset(Vector2(5, -5));
    EXPECT_EQ(mOuter->getLocalPosition(), Vector2(5, -5));
    EXPECT_EQ(mButton->getLocalPosition(), Vector2(255, 115));
    EXPECT_EQ(mLabel->getLocalPosition(), Vector2(165, 65));
}

TEST_F(WidgetGroupTest, ScalingPlacesMembersByTheirOffsets)
{
    mOuter->setLocalScale(Vector2(2, 2));
    EXPECT_EQ(mButton->getLocalPosition(), Vector2(200, 140));
    EXPECT_EQ(mButton->getSize(), Vector2(80, 40));
    EXPECT_EQ(mInner->getLocalPosition(), Vector2(0, 0));  // 100 + (-50) x 2
    EXPECT_EQ(mLabel->getLocalScale(), Vector2(2, 2));
    EXPECT_EQ(mLabel->getLocalPosition(), Vector2(20, 40));  // 0 + (10, 20) x 2

    mOuter->applyScaleOffset(Vector2(-1, -1));
    EXPECT_EQ(mOuter->getLocalScale(), Vector2(1, 1));
    EXPECT_EQ(mButton->getLocalPosition(), Vector2(150, 120));
    EXPECT_EQ(mButton->getLocalScale(), Vector2(1, 1));
}

TEST_F(WidgetGroupTest, ShowingAndTintingReachTheMembers)
{
    mOuter->setVisible(false);
    EXPECT_FALSE(mOuter->isVisible());
    EXPECT_FALSE(mButton->isVisible());
    EXPECT_FALSE(mInner->isVisible());
    EXPECT_TRUE(mLabel->isVisible());  // a member group gets only its own flag

    Color tint(10, 20, 30, 255);
    mOuter->setColor(tint);
    EXPECT_EQ(mButton->getColor(), tint);
    EXPECT_EQ(mButton->getTextColor(), tint);
    EXPECT_EQ(mLabel->getTextColor(), tint);       // through the inner group
    EXPECT_EQ(mLabel->getBGColor(), Color::White);  // no texture: background untouched

    EXPECT_EQ(mOuter->getWidget(2), mButton);
    EXPECT_EQ(mOuter->getWidget(4), nullptr);  // not a direct member
    EXPECT_EQ(mInner->getWidget(4), mLabel);
}

TEST_F(WidgetGroupTest, ButtonLabelsFollowTheButton)
{
    auto* caption = add(new Ostra::Widget_Label(5, Vector2(150, 140), Vector2(40, 10)));
    mButton->addLabel(caption);
    mButton->setLocalPosition(Vector2(170, 120));
    EXPECT_EQ(caption->getLocalPosition(), Vector2(170, 140));
    mButton->applyPositionOffset(Vector2(0, 10));
    EXPECT_EQ(caption->getLocalPosition(), Vector2(170, 150));
    EXPECT_EQ(mButton->getLabels().size(), 1u);
    ASSERT_NE(mButton->getLabelGroup(), nullptr);
}

}  // namespace
