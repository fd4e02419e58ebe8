// The colour picker: its swatch grid, picks through a widget manager with and
// without fire-on-up, degenerate grids, drawing on an offscreen GL context,
// and pickers made from layouts.
#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_ColorPicker.h"
#include "WidgetKindsTestSupport.h"
#include "WidgetReportsTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;
using Ostra::Widget_ColorPicker;
using OstraTest::Report;

namespace {

testing::AssertionResult about(Color const& actual, Color const& expected)
{
    int diffs[4] = {actual.R - expected.R, actual.G - expected.G, actual.B - expected.B, actual.A - expected.A};
    for (int d : diffs) {
        if (std::abs(d) > 1) {
            return testing::AssertionFailure() << "got (" << int(actual.R) << ", " << int(actual.G) << ", "
                                               << int(actual.B) << ", " << int(actual.A) << ")";
        }
    }
    return testing::AssertionSuccess();
}

class ColorPickerTest : public OstraTest::WidgetKindsTest {
protected:
    // 4 columns x 3 rows of 12 x 12 swatches centred on (240, 160): x 216..264,
    // y 142..178 without edge padding.
    static void setUp(Widget_ColorPicker& picker, int columns, int rows, float edgeAmount, int edgePadding)
    {
        picker.columns = columns;
        picker.rows = rows;
        picker.edgeAmount = edgeAmount;
        picker.edgePadding = edgePadding;
        picker.setupColorSwatches();
    }

    static Vector2 swatch(int column, int row) { return Vector2(216 + 6 + 12 * column, 142 + 6 + 12 * row); }
};

TEST_F(ColorPickerTest, HuesAcrossPaleToDarkDownGreysLast)
{
    Widget_ColorPicker picker(1, Vector2(240, 160), Vector2(48, 36));
    setUp(picker, 4, 3, 0.5f, 0);
    EXPECT_EQ(picker.getSwatchSize(), Vector2(12, 12));
    ASSERT_EQ(picker.getSwatchColors().size(), 12u);
    const Color expected[3][4] = {
        {Color(255, 127, 127, 255), Color(127, 255, 127, 255), Color(127, 127, 255, 255), Color(255, 255, 255, 255)},
        {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255), Color(127, 127, 127, 255)},
        {Color(127, 0, 0, 255), Color(0, 127, 0, 255), Color(0, 0, 127, 255), Color(0, 0, 0, 255)},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(about(picker.getSwatchColor(c, r), expected[r][c])) << "column " << c << " row " << r;
        }
    }

    // Counts below 1 make no grid, and padding shrinks the swatches.
    setUp(picker, -1, 3, 0.5f, 4);
    EXPECT_TRUE(picker.getSwatchColors().empty());
    EXPECT_EQ(picker.getSwatchSize(), Vector2(-40, 28.0f / 3));  // divided all the same
}

TEST_F(ColorPickerTest, PicksFollowTheFingerAndFireOnUpMakesTheLiftFinal)
{
    for (bool fireOnUp : {true, false}) {
        SCOPED_TRACE(fireOnUp ? "fire on up" : "fire at once");
        OstraTest::ReportLog reports;
        Ostra::WidgetManager manager(&reports, Vector2(480, 320));
        auto* picker = new Widget_ColorPicker(6, Vector2(240, 160), Vector2(48, 36));
        setUp(*picker, 4, 3, 0.5f, 0);
        picker->fireOnUp = fireOnUp;
        manager.addWidget(picker, 0);

        manager.touchDown(1, swatch(0, 0));
        manager.update(0.1f);
        manager.touchMoved(1, swatch(1, 0), swatch(0, 0));
        manager.update(0.1f);
        manager.touchMoved(1, swatch(1, 1), swatch(1, 0));
        manager.update(0.1f);
        manager.touchUp(1, swatch(1, 1));
        manager.update(0.1f);
        manager.update(0.1f);

        std::vector<Report> got = reports.take();
        ASSERT_EQ(got.size(), fireOnUp ? 4u : 3u);
        const int swatches[] = {0, 1, 5, 5};
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].intValue1, swatches[i]);
            EXPECT_EQ(got[i].boolValue, !fireOnUp || i == 3);
        }
        EXPECT_EQ(picker->getPickedColumn(), 1);
        EXPECT_EQ(picker->getPickedRow(), 1);
    }
}

TEST_F(ColorPickerTest, OutsideTheGridOrWithoutOneNothingIsPicked)
{
    OstraTest::ReportLog reports;
    Ostra::WidgetManager manager(&reports, Vector2(480, 320));
    auto* picker = new Widget_ColorPicker(6, Vector2(240, 160), Vector2(48, 36));
    setUp(*picker, 4, 3, 0.5f, 6);  // swatches 9 x 8 from (222, 148)
    manager.addWidget(picker, 0);
    struct Case {
        Vector2 at;
        int swatch;  // -1: no report
    };
    const Case cases[] = {
        {Vector2(222 + 9 * 3 + 4, 148 + 8 * 2 + 4), 11},
        {Vector2(220, 150), 0},   // within one swatch before the grid: truncated onto it
        {Vector2(262, 150), -1},  // in the right edge padding
        {Vector2(230, 176), -1},  // in the bottom edge padding
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.X << ", " << c.at.Y);
        manager.touchDown(1, c.at);
        manager.update(0.1f);
        manager.touchUp(1, c.at);
        std::vector<Report> got = reports.take();
        ASSERT_EQ(got.size(), c.swatch < 0 ? 0u : 1u);
        if (c.swatch >= 0) {
            EXPECT_EQ(got[0].intValue1, c.swatch);
        }
    }
    setUp(*picker, 0, 3, 0.5f, 0);
    manager.touchDown(1, swatch(0, 0));
    manager.update(0.1f);
    manager.touchUp(1, swatch(0, 0));
    manager.update(0.1f);
    EXPECT_TRUE(reports.take().empty());
}

TEST_F(ColorPickerTest, ATurnedPickerPicksTheSwatchDrawnUnderTheFinger)
{
    // 4 x 3 swatches of 9 x 8 inside an edge of 2, drawn turned by the
    // orientation's angle about the centre; a finger on a swatch's drawn
    // centre picks that swatch, and the lift reports nothing more.
    struct Case {
        Ostra::WidgetOrientation orientation;
        float degrees;
    } const cases[] = {{Ostra::WO_PORTRAIT_UP, 0},
                       {Ostra::WO_PORTRAIT_DOWN, 180},
                       {Ostra::WO_LANDSCAPE_DOWN, 270},
                       {Ostra::WO_LANDSCAPE_UP, 90}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.degrees);
        Widget_ColorPicker picker(6, Vector2(240, 160), Vector2(40, 28));
        setUp(picker, 4, 3, 0.5f, 2);
        picker.setOrientation(c.orientation);
        float a = c.degrees * 0.0174532924f;
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 3; ++row) {
                Vector2 local(-20 + 2 + (column + 0.5f) * 9, -14 + 2 + (row + 0.5f) * 8);
                Ostra::FingerInfo finger;
                finger.position = Vector2(240 + local.X * std::cos(a) - local.Y * std::sin(a),
                                          160 + local.X * std::sin(a) + local.Y * std::cos(a));
                EXPECT_TRUE(picker.acceptNewFingerDown(1, &finger));
                EXPECT_EQ(picker.getPickedColumn(), column) << row;
                EXPECT_EQ(picker.getPickedRow(), row) << column;
                EXPECT_FALSE(picker.releaseFingerStayed(1, &finger));
                EXPECT_FALSE(picker.acceptNewFingerEntered(2, &finger));
                EXPECT_TRUE(picker.releaseFingerLeft(1, &finger));
                picker.releaseFingerUp(1, &finger);
                Ostra::Widget::WidgetActionRet ret;
                EXPECT_TRUE(picker.update(0.1f, ret));
                EXPECT_EQ(ret.intValue1, column + 4 * row);
                EXPECT_FALSE(picker.update(0.1f, ret));
            }
        }
    }
}

TEST_F(ColorPickerTest, LayoutGridTexturesAndPrototypes)
{
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    std::string log = OstraTest::loadLayout(
        mDir, manager,
        "  <WidgetPrototype name=\"p\" type=\"WT_COLOR_PICKER\" size=\"0 0 100 60\" columnCount=\"5\" "
        "rowCount=\"3\" edgeAmount=\"0.5\" edgePadding=\"5\" fireOnUp=\"yes\"/>\n"
        "  <Widget type=\"WT_COLOR_PICKER\" id=\"1\" prototype=\"p\" columnCount=\"5\" rowCount=\"3\" "
        "edgeAmount=\"0.25\" edgePadding=\"5.9\" fireOnUp=\"true\"/>\n"
        "  <Widget type=\"WT_COLOR_PICKER\" id=\"2\" prototype=\"p\" columnCount=\"5\" rowCount=\"3\"/>\n"
        "  <Widget type=\"WT_COLOR_PICKER\" id=\"3\" prototype=\"p\"/>\n"
        "  <Widget type=\"WT_COLOR_PICKER\" id=\"4\" size=\"0 0 10 10\" columnCount=\"99999\" rowCount=\"99999\" "
        "edgePadding=\"1e30\"/>\n");
    auto* one = dynamic_cast<Widget_ColorPicker*>(manager.getWidget(1));
    auto* two = dynamic_cast<Widget_ColorPicker*>(manager.getWidget(2));
    auto* three = dynamic_cast<Widget_ColorPicker*>(manager.getWidget(3));
    auto* four = dynamic_cast<Widget_ColorPicker*>(manager.getWidget(4));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);

    EXPECT_EQ(one->edgePadding, 5);
    EXPECT_EQ(one->getSwatchSize(), Vector2(18, 50.0f / 3));
    EXPECT_TRUE(one->fireOnUp);
    EXPECT_TRUE(about(one->getSwatchColor(0, 2), Color(191, 0, 0, 255)));

    // The grid is always read: what an element leaves out takes the absent
    // value, so a picker needs its counts even when its prototype had them.
    // Each picker owns its own colours.
    EXPECT_EQ(two->edgePadding, 0);
    EXPECT_FALSE(two->fireOnUp);
    ASSERT_EQ(two->getSwatchColors().size(), 15u);
    EXPECT_NE(two->getSwatchColors().data(), one->getSwatchColors().data());
    EXPECT_TRUE(about(two->getSwatchColor(0, 0), Color(255, 0, 0, 255)));  // edge amount 0
    EXPECT_EQ(three->columns, -1);
    EXPECT_TRUE(three->getSwatchColors().empty());

    // More swatches than an int counts and a padding out of range are
    // logged, not used.
    EXPECT_TRUE(four->getSwatchColors().empty());
    EXPECT_EQ(four->edgePadding, 0);
    EXPECT_NE(log.find("too many"), std::string::npos) << log;
    EXPECT_NE(log.find("edgePadding"), std::string::npos) << log;
}

// --- drawing -----------------------------------------------------------------------

class ColorPickerDrawTest : public OstraTest::GLDrawingTest {
protected:
    void draw(Widget_ColorPicker& picker)
    {
        clear(Color(0, 0, 255, 255));
        Ostra::SpriteBatch batch;
        batch.start();
        picker.draw(&batch);
        batch.flush();
        drawn();
    }
};

TEST_F(ColorPickerDrawTest, SwatchesHighlightAndOrientation)
{
    // 48 x 36 at (32, 32): x 8..56, y 14..50; 4 x 3 swatches of 12 x 12.
    Widget_ColorPicker picker(1, Vector2(32, 32), Vector2(48, 36));
    picker.columns = 4;
    picker.rows = 3;
    picker.edgeAmount = 0.5f;
    picker.setupColorSwatches();
    Ostra::FingerInfo finger;
    finger.position = Vector2(26, 32);  // swatch (1, 1): x 20..32, y 26..38
    picker.acceptNewFingerDown(1, &finger);
    draw(picker);
    EXPECT_TRUE(near(pixel(14, 32), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(26, 32), Color(0, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(19, 32), Color(255, 255, 255, 255)));  // the 2-unit frame around the pick
    EXPECT_TRUE(near(pixel(50, 20), Color(255, 255, 255, 255)));  // grey column, top row
    EXPECT_TRUE(near(pixel(5, 32), Color(0, 0, 255, 255)));

    // Turned a quarter (landscape): 36 wide and 48 high, so x 14..50.
    picker.setOrientation(Ostra::WO_LANDSCAPE_UP);
    draw(picker);
    EXPECT_TRUE(near(pixel(10, 32), Color(0, 0, 255, 255)));
    EXPECT_TRUE(near(pixel(53, 32), Color(0, 0, 255, 255)));
    EXPECT_FALSE(near(pixel(32, 12), Color(0, 0, 255, 255)));

    // Textured: the swatch texture tinted per swatch. The untextured
    // highlight frame is drawn at once, so the batched swatches cover it.
    picker.setOrientation(Ostra::WO_PORTRAIT_UP);
    picker.setBGTexture(solidTexture("grey", Color(60, 60, 60, 255)));
    picker.setSwatchTexture(solidTexture("white", Color::White));
    draw(picker);
    EXPECT_TRUE(near(pixel(14, 32), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(19, 32), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(10, 16), Color(255, 127, 127, 255), 4));

    // A highlight texture is batched over the pick, tinted with its colour.
    picker.setSwatchHilightTexture(solidTexture("white", Color::White));
    picker.setSwatchTexture(solidTexture("black", Color::Black));
    draw(picker);
    EXPECT_TRUE(near(pixel(26, 32), Color(0, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(14, 32), Color(0, 0, 0, 255)));

    // Without a grid only the background is drawn.
    picker.columns = -1;
    picker.setupColorSwatches();
    draw(picker);
    EXPECT_TRUE(near(pixel(14, 32), Color(60, 60, 60, 255)));
}

}  // namespace
