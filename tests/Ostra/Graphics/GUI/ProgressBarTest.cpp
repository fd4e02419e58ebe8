// The progress bar: value, padding and fill placement, the three fill modes
// on an offscreen GL context, and bars made from layouts.
#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "WidgetKindsTestSupport.h"
#include "WidgetReportsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Rect;
using Ostra::Vector2;
using Ostra::Widget_ProgressBar;

namespace {

class ProgressBarTest : public OstraTest::WidgetKindsTest {};

// The left end of the fill quad and of the padded area, in world x.
float fillLeft(Widget_ProgressBar& bar)
{
    return bar.getWorldPosition().X + bar.getFillAnchor().X + bar.getPaddingOffset().X - bar.getFillDrawSize().X / 2;
}

TEST_F(ProgressBarTest, FillGrowsFromThePaddedAreasLeftEnd)
{
    Widget_ProgressBar bar(3, Vector2(100, 50), Vector2(200, 20));
    bar.setPadding(0.05f, 0.05f, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(bar.getFillScale().X, 0.9f);
    EXPECT_FLOAT_EQ(bar.getFillScale().Y, 0.8f);
    bar.updateValue(0.5f);
    EXPECT_FLOAT_EQ(bar.getFillDrawSize().X, 90);
    EXPECT_FLOAT_EQ(bar.getFillDrawSize().Y, 16);
    EXPECT_FLOAT_EQ(bar.getFillAnchor().X, -45);  // its centre 45 left of the padded area's centre
    EXPECT_FLOAT_EQ(fillLeft(bar), 10);

    // Uneven paddings move the fill by the paddings' whole difference times
    // the bar's size.
    struct Case {
        float left, right, top, bottom;
        Vector2 offset;
    };
    const Case cases[] = {{0.1f, 0, 0, 0, Vector2(20, 0)},
                          {0, 0.25f, 0.2f, 0, Vector2(-50, 4)},
                          {0.3f, 0.1f, 0, 0.4f, Vector2(40, -8)}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.top << " " << c.bottom);
        bar.setPadding(c.left, c.right, c.top, c.bottom);
        EXPECT_NEAR(bar.getPaddingOffset().X, c.offset.X, 1e-4);
        EXPECT_NEAR(bar.getPaddingOffset().Y, c.offset.Y, 1e-4);
        bar.updateValue(1.0f);
        EXPECT_NEAR(fillLeft(bar), 100 - 100 * (1 - c.left - c.right) + c.offset.X, 1e-3);
    }
}

TEST_F(ProgressBarTest, ValuesAreClampedAndEachChangeReportedOnce)
{
    OstraTest::ReportLog reports;
    Ostra::WidgetManager manager(&reports, Vector2(480, 320));
    auto* bar = new Widget_ProgressBar(3, Vector2(100, 50), Vector2(200, 20));
    manager.addWidget(bar, 0);
    manager.update(0.1f);
    EXPECT_TRUE(reports.take().empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {1.7f, 1}, {-1, 0}, {nan, 0}, {1, 1}};
    for (auto const& c : cases) {
        bar->updateValue(c.first);
        manager.update(0.1f);
        manager.update(0.1f);
        std::vector<OstraTest::Report> got = reports.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].floatValue1, c.second);
        EXPECT_EQ(bar->getValue(), c.second);
    }
}

TEST_F(ProgressBarTest, LayoutAttributesAndFaults)
{
    // Other tests swap the registration of this type for stand-ins.
    Ostra::WidgetHelper::registerWidgetKind(Ostra::WT_PROGRESS_BAR, Widget_ProgressBar::layoutKind());
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    std::string log = OstraTest::loadLayout(
        mDir, manager,
        "  <Widget type=\"WT_PROGRESS_BAR\" id=\"1\" size=\"0 0 200 20\" fillPadding=\"0.1\" fillMode=\"stretch\"/>\n"
        "  <Widget type=\"WT_PROGRESS_BAR\" id=\"2\" size=\"0 0 200 20\" fillPaddingL=\"0.1\" fillPaddingR=\"0.2\" "
        "fillPaddingT=\"0\" fillPaddingB=\"0.5\" fillMode=\"repeat\" repeatStep=\"0.25\"/>\n"
        "  <Widget type=\"WT_PROGRESS_BAR\" id=\"3\" size=\"0 0 200 20\" fillMode=\"Repeat\" repeatStep=\"0\"/>\n");
    struct Case {
        int id;
        Vector2 fillScale;
        Widget_ProgressBar::FillMode mode;
        float step;
    };
    const Case cases[] = {
        {1, Vector2(0.8f, 0.8f), Widget_ProgressBar::FM_STRETCH, 0.1f},
        {2, Vector2(0.7f, 0.5f), Widget_ProgressBar::FM_REPEAT, 0.25f},
        // A step of 0 is logged and the default step kept. The mode is read
        // exactly, so "Repeat" is a cut.
        {3, Vector2(1, 1), Widget_ProgressBar::FM_CUT, 0.1f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* bar = dynamic_cast<Widget_ProgressBar*>(manager.getWidget(c.id));
        ASSERT_NE(bar, nullptr);
        EXPECT_NEAR(bar->getFillScale().X, c.fillScale.X, 1e-6);
        EXPECT_NEAR(bar->getFillScale().Y, c.fillScale.Y, 1e-6);
        EXPECT_EQ(bar->fillMode, c.mode);
        EXPECT_FLOAT_EQ(bar->repeatStep, c.step);
    }
    EXPECT_NE(log.find("repeatStep must be a number other than 0"), std::string::npos) << log;
}

// A left fill padding without all three others is reported, and the bar is
// made without padding (layouts also come from downloaded archives).
TEST_F(ProgressBarTest, APaddingForOnlySomeSidesIsReportedAndLeftOut)
{
    Ostra::WidgetHelper::registerWidgetKind(Ostra::WT_PROGRESS_BAR, Widget_ProgressBar::layoutKind());
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    std::string log = OstraTest::loadLayout(
        mDir, manager,
        "  <Widget type=\"WT_PROGRESS_BAR\" id=\"3\" size=\"0 0 200 20\" "
        "fillPaddingL=\"0.1\" fillPaddingR=\"0.1\" fillPaddingT=\"0.1\"/>\n");
    EXPECT_NE(log.find("ERROR: To use separate padding for each side, you must assign padding to every side"),
              std::string::npos)
        << log;
    auto* bar = dynamic_cast<Widget_ProgressBar*>(manager.getWidget(3));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getFillScale(), Vector2(1, 1));
}

// --- drawing -----------------------------------------------------------------------

class ProgressBarDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(ProgressBarDrawTest, FillModesAndPixels)
{
    // 40 x 10 at (32, 32): x 12..52; with padding 0.1 the fill area is x 16..48.
    Widget_ProgressBar bar(1, Vector2(32, 32), Vector2(40, 10), solidTexture("blue", Color(0, 0, 255, 255)),
                           solidTexture("red", Color(255, 0, 0, 255)), 0.0f, Widget_ProgressBar::FM_STRETCH);
    EXPECT_EQ(bar.getFillScale(), Vector2(1, 1));
    bar.setPadding(0.1f, 0.1f, 0.1f, 0.1f);
    bar.updateValue(0.5f);
    Ostra::SpriteBatch batch;
    batch.start();
    bar.draw(&batch);
    batch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(14, 32), Color(0, 0, 255, 255)));  // padding: background
    EXPECT_TRUE(near(pixel(18, 32), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(30, 32), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(34, 32), Color(0, 0, 255, 255)));  // beyond the value
    EXPECT_TRUE(near(pixel(8, 32), Color(0, 0, 0, 255)));

    // What part of the fill texture is drawn at 0.35.
    bar.updateValue(0.35f);
    struct Case {
        Widget_ProgressBar::FillMode mode;
        float width;
    };
    const Case cases[] = {
        {Widget_ProgressBar::FM_STRETCH, 1.0f},  // the whole picture, squeezed
        {Widget_ProgressBar::FM_CUT, 0.35f},     // the part left of the value
        {Widget_ProgressBar::FM_REPEAT, 3.5f},   // once per step of 0.1
    };
    for (Case const& c : cases) {
        bar.fillMode = c.mode;
        Rect uv = bar.getFillDrawUVRect();
        EXPECT_EQ(uv.upperLeft, Vector2(0, 0));
        EXPECT_FLOAT_EQ(uv.size.X, c.width) << c.mode;
        EXPECT_FLOAT_EQ(uv.size.Y, 1.0f);
    }

    // A bar without textures draws nothing rather than stopping the program.
    Widget_ProgressBar bare(2, Vector2(32, 32), Vector2(40, 10));
    bare.setPadding(0, 0, 0, 0);
    bare.updateValue(1);
    batch.start();
    bare.draw(&batch);
    size_t records = 0;
    for (auto const& layer : batch.getLayers()) {
        records += layer.second.size();
    }
    EXPECT_EQ(records, 0u);
    batch.flush();
}

TEST_F(ProgressBarDrawTest, FillLiesOneLayerUpTintedAndWithoutTheDrawOffset)
{
    // 40 x 10 at (32, 32) on layer 3, full, tinted, drawn offset by (5, 6):
    // the background moves with the offset, the fill does not.
    auto blue = solidTexture("blue", Color(0, 0, 255, 255));
    auto red = solidTexture("red", Color(255, 0, 0, 255));
    Widget_ProgressBar bar(1, Vector2(32, 32), Vector2(40, 10), blue, red, 0.25f, Widget_ProgressBar::FM_STRETCH);
    EXPECT_EQ(bar.getFillScale(), Vector2(0.75f, 0.75f));
    bar.setPadding(0.1f, 0.3f, 0.2f, 0.0f);
    bar.updateValue(1);
    bar.setLayer(3);
    bar.color = Color(10, 20, 30, 40);
    bar.setDrawOffset(Vector2(5, 6));
    Ostra::SpriteBatch batch;
    batch.start();
    bar.draw(&batch);
    struct Case {
        int layer;
        Ostra::Texture* texture;
        Vector2 low, high;  // corners of the quad
    } const cases[] = {
        {3, blue.get(), Vector2(17, 33), Vector2(57, 43)},
        // 24 x 8 around the centre moved by the paddings' difference, (-8, 2).
        {4, red.get(), Vector2(12, 30), Vector2(36, 38)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.layer);
        auto layer = batch.getLayers().find(c.layer);
        ASSERT_NE(layer, batch.getLayers().end());
        ASSERT_EQ(layer->second.size(), 1u);
        auto const& action = *layer->second.front();
        EXPECT_EQ(action.textureName, c.texture->getName());
        ASSERT_EQ(action.verts.size(), 6u);
        Vector2 low(1e9f, 1e9f), high(-1e9f, -1e9f);
        for (auto const& v : action.verts) {
            low = Vector2(std::min(low.X, v.position.X), std::min(low.Y, v.position.Y));
            high = Vector2(std::max(high.X, v.position.X), std::max(high.Y, v.position.Y));
            EXPECT_EQ(v.color, bar.color);
        }
        EXPECT_NEAR(low.X, c.low.X, 1e-3);
        EXPECT_NEAR(low.Y, c.low.Y, 1e-3);
        EXPECT_NEAR(high.X, c.high.X, 1e-3);
        EXPECT_NEAR(high.Y, c.high.Y, 1e-3);
    }
    batch.flush();
}

TEST_F(ProgressBarDrawTest, LayoutTexturesAreReadInOrderUntilOneIsMissing)
{
    Ostra::WidgetHelper::registerWidgetKind(Ostra::WT_PROGRESS_BAR, Widget_ProgressBar::layoutKind());
    auto blue = solidTexture("blue", Color(0, 0, 255, 255));
    auto red = solidTexture("red", Color(255, 0, 0, 255));
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    OstraTest::loadLayout(mDir, manager,
                          "  <Widget type=\"WT_PROGRESS_BAR\" id=\"1\" size=\"0 0 20 4\" texName0=\"blue.png\" "
                          "texName1=\"red.png\" texName2=\"blue.png\"/>\n"
                          "  <Widget type=\"WT_PROGRESS_BAR\" id=\"2\" size=\"0 0 20 4\" texName0=\"red.png\"/>\n"
                          "  <Widget type=\"WT_PROGRESS_BAR\" id=\"3\" size=\"0 0 20 4\" texName1=\"red.png\"/>\n"
                          "  <Widget type=\"WT_PROGRESS_BAR\" id=\"4\" size=\"0 0 20 4\" texName0=\"\" "
                          "texName1=\"red.png\"/>\n");
    struct Case {
        int id;
        Ostra::Texture* background;
        Ostra::Texture* fill;
    } const cases[] = {
        {1, blue.get(), red.get()},  // a third name is read and not used
        {2, red.get(), nullptr},
        {3, nullptr, nullptr},  // no texName0: nothing is read
        {4, nullptr, nullptr},  // an empty name ends the list too
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* bar = dynamic_cast<Widget_ProgressBar*>(manager.getWidget(c.id));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getBGTexture().get(), c.background);
        EXPECT_EQ(bar->getFillTexture().get(), c.fill);
    }
}

}  // namespace
