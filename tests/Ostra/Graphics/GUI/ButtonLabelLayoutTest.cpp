// Push buttons and labels made from layout files: every attribute of the two
// kinds' updaters, and the tiling of their textures (a 3 x 2 picture sits in a
// 4 x 2 texture, so its rectangle is (0, 0)..(0.75, 1) and tiling shows).
#include "LogCapture.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "WidgetLayoutGLTest.h"

#include <string>

using Ostra::Color;
using Ostra::Rect;
using Ostra::Vector2;
using Ostra::Widget_Label;
using Ostra::Widget_PushButton;

namespace {

class ButtonLabelLayoutTest : public OstraTest::WidgetLayoutGLTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetLayoutGLTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        addBlockFont();
        mWide = solidTexture("wide", Color::Red, 3, 2);
        mSquare = solidTexture("square", Color::Green);
        Ostra::WidgetHelper::registerWidgetKind(Ostra::WT_PUSH_BUTTON, Widget_PushButton::layoutKind());
        Ostra::WidgetHelper::registerWidgetKind(Ostra::WT_LABEL, Widget_Label::layoutKind());
    }

    void TearDown() override
    {
        mWide = Ostra::SharedPtr<Ostra::Texture>();
        mSquare = Ostra::SharedPtr<Ostra::Texture>();
        OstraTest::WidgetLayoutGLTest::TearDown();
    }

    // Loads the widgets of `body` (textures from /T/); returns what was logged.
    std::string load(std::string const& body)
    {
        return OstraTest::captureStderr([&] { loadKinds(body); });
    }

    Ostra::SharedPtr<Ostra::Texture> mWide;
    Ostra::SharedPtr<Ostra::Texture> mSquare;
};

TEST_F(ButtonLabelLayoutTest, PushButtonColoursPaddingsAndOffsets)
{
    // Every button is 40 x 20 with the caption "AAAA", which measures 40 x 20.
    std::string const common = "size=\"0 0 40 20\" font=\"block\" textNT=\"AAAA\" ";
    load("  <Widget type=\"WT_PUSH_BUTTON\" id=\"1\" " + common +
         "texNormalName=\"wide.png\" texHilightName=\"square.png\" reactOnDown=\"true\" "
         "hilightColorRGB=\"10 20 30\" textColorRGB=\"1 2 3\" disabledColorRGB=\"4 5 6\" "
         "disabledTextColorRGB=\"7 8 9\" edgePadding=\"6\" textOffset=\"1 2\" textHilightOffset=\"3 4\"/>\n"
         "  <Widget type=\"WT_PUSH_BUTTON\" id=\"2\" " + common +
         "hilightColorRGB=\"10 20 30\" textHilightColorRGB=\"40 50 60\" edgePaddingRelative=\"0.5\" "
         "edgePaddingH=\"3\" textOffsetRelative=\"0.5 0.25\" textHilightOffsetRelative=\"-0.5 1\"/>\n"
         "  <Widget type=\"WT_PUSH_BUTTON\" id=\"3\" " + common +
         "edgePadding=\"6\" edgePaddingRelativeH=\"0.5\" edgePaddingV=\"2\" edgePaddingRelativeV=\"0.5\" "
         "textOffset=\"1 2\" textOffsetRelative=\"0.5 0.5\"/>\n"
         "  <Widget type=\"WT_PUSH_BUTTON\" id=\"4\" " + common + "edgePaddingRelativeV=\"0.5\"/>\n");

    struct Case {
        int id;
        Color hilight, textHilight;
        Vector2 padding;  // (horizontal, vertical)
        float textScale;  // the caption fitted into what the paddings leave
        Vector2 offset, hilightOffset;
    };
    Color const grey(0.5f, 0.5f, 0.5f, 1.0f);  // what a button starts with
    const Case cases[] = {
        // The highlight colour is also the highlighted text colour.
        {1, Color(10, 20, 30, 255), Color(10, 20, 30, 255), Vector2(6, 6), 0.7f, Vector2(1, 2), Vector2(3, 4)},
        // ... unless the text has its own; relative paddings and offsets scale
        // with the size, and an absolute side wins over the relative whole.
        {2, Color(10, 20, 30, 255), Color(40, 50, 60, 255), Vector2(3, 10), 0.5f, Vector2(20, 5), Vector2(-20, 20)},
        // A relative side replaces the absolute whole on its axis; the
        // absolute form wins over the relative one on the same axis.
        {3, grey, grey, Vector2(20, 2), 0.5f, Vector2(1, 2), Vector2(0, 0)},
        // One axis alone keeps the other's starting padding (20 across).
        {4, grey, grey, Vector2(20, 10), 0.5f, Vector2(0, 0), Vector2(0, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* button = get<Widget_PushButton>(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getText(), "AAAA");
        EXPECT_EQ(button->getHilightColor(), c.hilight);
        EXPECT_EQ(button->getTextHilightColor(), c.textHilight);
        EXPECT_FLOAT_EQ(button->getTextPaddingH(), c.padding.X);
        EXPECT_FLOAT_EQ(button->getTextPaddingV(), c.padding.Y);
        EXPECT_FLOAT_EQ(button->getTextScale(), c.textScale);
        EXPECT_EQ(button->getTextOffset(), c.offset);
        EXPECT_EQ(button->getTextHilightOffset(), c.hilightOffset);
    }

    auto* first = get<Widget_PushButton>(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->getReactOnDown());
    EXPECT_EQ(first->getTextColor(), Color(1, 2, 3, 255));
    EXPECT_EQ(first->getDisabledColor(), Color(4, 5, 6, 255));
    EXPECT_EQ(first->getDisabledTextColor(), Color(7, 8, 9, 255));
    EXPECT_EQ(first->getNormalTexture().get(), mWide.get());
    EXPECT_EQ(first->getHilightTexture().get(), mSquare.get());
    EXPECT_EQ(first->getNormalUVRect(), Rect(0, 0, 0.75f, 1));
    EXPECT_EQ(first->getHilightUVRect(), Rect(0, 0, 1, 1));
}

TEST_F(ButtonLabelLayoutTest, PushButtonTilesAndScrollsBothTextures)
{
    Widget_PushButton button(1, Vector2(32, 32), Vector2(40, 20), mWide, false);
    button.setHilightTexture(mSquare);
    button.setTile(Vector2(2, 3));
    EXPECT_EQ(button.getNormalUVRect(), Rect(0, 0, 1.5f, 3));
    EXPECT_EQ(button.getHilightUVRect(), Rect(0, 0, 2, 3));

    // A texture set later is tiled by the counts already set.
    button.setHilightTexture(mWide);
    EXPECT_EQ(button.getHilightUVRect(), Rect(0, 0, 1.5f, 3));

    button.setTileAnimation(Vector2(0.25f, -0.5f));
    Ostra::Widget::WidgetActionRet ret;
    EXPECT_FALSE(button.update(0.5f, ret));
    EXPECT_FALSE(button.update(0.0f, ret));  // once per update, whatever dt is
    EXPECT_EQ(button.getNormalUVRect(), Rect(0.5f, -1, 1.5f, 3));
    EXPECT_EQ(button.getHilightUVRect(), Rect(0.5f, -1, 1.5f, 3));
}

TEST_F(ButtonLabelLayoutTest, LabelAlignmentPaddingsColourAndScale)
{
    std::string const common = "size=\"0 0 200 50\" font=\"block\" textNT=\"AB\" ";
    load("  <WidgetPrototype name=\"padded\" type=\"WT_LABEL\" size=\"0 0 200 50\" paddingL=\"0.1\"/>\n"
         "  <Widget type=\"WT_LABEL\" id=\"1\" " + common +
         "valign=\"TOP\" halign=\"Right\" textPadding=\"0.1\" paddingL=\"0.2\" bgBlendColorRGBA=\"10 20 30 40\" "
         "textScale=\"2\"/>\n"
         "  <Widget type=\"WT_LABEL\" id=\"2\" " + common +
         "valign=\"bottom\" halign=\"LEFT\" textPadding=\"0.1\" paddingV=\"0.2\" paddingH=\"0.3\" textScale=\"0\"/>\n"
         "  <Widget type=\"WT_LABEL\" id=\"3\" " + common +
         "valign=\"middle\" halign=\"centre\" paddingR=\"0.25\" paddingB=\"0.5\" paddingT=\"0.1\"/>\n"
         // Without padding attributes the prototype's paddings stay.
         "  <Widget type=\"WT_LABEL\" id=\"4\" prototype=\"padded\" " + common + "/>\n");

    struct Case {
        int id;
        Widget_Label::VAlign v;
        Widget_Label::HAlign h;
        float left, right, top, bottom;
        float scale;
    };
    const Case cases[] = {
        {1, Widget_Label::VA_TOP, Widget_Label::HA_RIGHT, 40, 20, 5, 5, 2.0f},
        {2, Widget_Label::VA_BOTTOM, Widget_Label::HA_LEFT, 60, 60, 10, 10, 1.0f},
        {3, Widget_Label::VA_CENTER, Widget_Label::HA_CENTER, 0, 50, 5, 25, 1.0f},
        {4, Widget_Label::VA_CENTER, Widget_Label::HA_CENTER, 20, 0, 0, 0, 1.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* label = get<Widget_Label>(c.id);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), "AB");
        EXPECT_EQ(label->getVAlign(), c.v);
        EXPECT_EQ(label->getHAlign(), c.h);
        EXPECT_FLOAT_EQ(label->getPaddingLeft(), c.left);
        EXPECT_FLOAT_EQ(label->getPaddingRight(), c.right);
        EXPECT_FLOAT_EQ(label->getPaddingTop(), c.top);
        EXPECT_FLOAT_EQ(label->getPaddingBottom(), c.bottom);
        EXPECT_FLOAT_EQ(label->getTextScale(), c.scale);
        EXPECT_FLOAT_EQ(label->getMaxTextScale(), c.scale);
    }
    EXPECT_EQ(get<Widget_Label>(1)->getBGColor(), Color(10, 20, 30, 40));
    EXPECT_EQ(get<Widget_Label>(2)->getBGColor(), Color::White);
}

TEST_F(ButtonLabelLayoutTest, LabelTilesFromTheLayout)
{
    std::string const common = "type=\"WT_LABEL\" size=\"0 0 200 50\" texBGName=\"wide.png\" ";
    load("  <Widget id=\"1\" " + common + "numTiles=\"3 1\" tileOffset=\"0.5 0.25\"/>\n"
         "  <Widget id=\"2\" " + common + "tileOffset=\"0.5 0.25\"/>\n"
         // Each tile as wide as high: 100 wide, so 50 / 100 rows.
         "  <Widget id=\"3\" " + common + "numTiles=\"2 1\" tileForceAspect=\"1:1\"/>\n"
         // No columns: a tile of infinite width, so no rows either.
         "  <Widget id=\"4\" " + common + "numTiles=\"0 1\" tileForceAspect=\"2\"/>\n");
    struct Case {
        int id;
        Vector2 tiles;
        Rect uv;
    };
    const Case cases[] = {
        {1, Vector2(3, 1), Rect(0.5f, 0.25f, 2.25f, 1)},
        {2, Vector2(1, 1), Rect(0, 0, 0.75f, 1)},  // an offset only goes with tiles
        {3, Vector2(2, 0.5f), Rect(0, 0, 1.5f, 0.5f)},
        {4, Vector2(0, 0), Rect(0, 0, 0, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* label = get<Widget_Label>(c.id);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getBGTexture().get(), mWide.get());
        EXPECT_EQ(label->getTile(), c.tiles);
        EXPECT_EQ(label->getUVRect(), c.uv);
    }

    // The debug aid hands back the tiled size.
    std::string printed;
    Vector2 size;
    printed = OstraTest::captureStderr([&] {
        int saved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
        size = get<Widget_Label>(1)->getTileOffsetBySize();
        Ostra::Logger::mMinimalSeverityToLog = saved;
    });
    EXPECT_EQ(size, Vector2(2.25f, 1));
    EXPECT_NE(printed.find("Tile: 3.000000, 1.000000"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Texture size: "), std::string::npos) << printed;
}

TEST(ButtonLabelLayoutDeathTest, TileSizeOfALabelWithoutBackgroundIsAProgrammingError)
{
    Widget_Label label(1, Vector2(0, 0), Vector2(20, 20));
    // The rectangle and tiles are printed before the texture is needed.
    EXPECT_DEATH(
        {
            Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
            label.getTileOffsetBySize();
        },
        "Tile: 1.000000, 1.000000.*mResource != 0");
}

}  // namespace
