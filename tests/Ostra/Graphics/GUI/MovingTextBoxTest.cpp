// The moving text box: ticker lines in the four directions, taps and slides
// through a widget manager, copies, clipping on an offscreen GL context, and
// boxes made from layouts.
#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_MovingTextBox.h"
#include "WidgetKindsTestSupport.h"
#include "WidgetReportsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Rect;
using Ostra::Vector2;
using Ostra::Widget_MovingTextBox;

namespace {

class MovingTextBoxTest : public OstraTest::WidgetKindsTest {
protected:
    // A 300 x 50 box centred on (150, 100) (x 0..300, y 75..125) with lines
    // "first" (120 x 20) and "second" (80 x 30).
    Widget_MovingTextBox* makeBox(int direction, float speed)
    {
        auto* box = new Widget_MovingTextBox(9, Vector2(150, 100), Vector2(300, 50));
        box->direction = direction;
        box->speed = speed;
        box->setPadding(0, 0, 0, 0);
        box->lines.push_back({"first", Vector2(120, 20)});
        box->lines.push_back({"second", Vector2(80, 30)});
        box->advanceToNextString();
        return box;
    }

    // Updates in steps of 0.5 s until the current line changes; the time taken.
    static float timeToNextLine(Widget_MovingTextBox& box)
    {
        Ostra::Widget::WidgetActionRet ret;
        std::string text = box.getCurrentLine()->text;
        float time = 0;
        while (box.getCurrentLine()->text == text && time < 100) {
            EXPECT_FALSE(box.update(0.5f, ret));
            time += 0.5f;
        }
        return time;
    }
};

TEST_F(MovingTextBoxTest, LinesEnterOppositeTheirDirectionAndLeaveThroughTheWindow)
{
    struct Case {
        int direction;
        Vector2 start;      // text offset of "first"
        float leavesAfter;  // seconds at speed 100, in 0.5 s steps
    };
    // Left: starts 210 right of the centre and leaves once its right end
    // passes x 0: after (300 + 120) / 100 = 4.2 s, so at the 4.5 s step.
    const Case cases[] = {
        {Widget_MovingTextBox::DIR_LEFT, Vector2(210, -10), 4.5f},
        {Widget_MovingTextBox::DIR_RIGHT, Vector2(-210, -10), 4.5f},
        {Widget_MovingTextBox::DIR_UP, Vector2(-60, 35), 1.0f},    // (50 + 20) / 100 = 0.7 s
        {Widget_MovingTextBox::DIR_DOWN, Vector2(-60, -35), 1.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.direction);
        std::unique_ptr<Widget_MovingTextBox> box(makeBox(c.direction, 100));
        EXPECT_EQ(box->getTextOffset(), c.start);
        EXPECT_FLOAT_EQ(timeToNextLine(*box), c.leavesAfter);
        EXPECT_EQ(box->getCurrentLine()->text, "second");
        // Then cyclically back to the first line.
        timeToNextLine(*box);
        EXPECT_EQ(box->getCurrentLine()->text, "first");
        EXPECT_EQ(box->getTextOffset(), c.start);
    }

    // Padding narrows the window: 50 on the left makes the line leave 0.5 s
    // earlier.
    std::unique_ptr<Widget_MovingTextBox> padded(makeBox(Widget_MovingTextBox::DIR_LEFT, 100));
    padded->setPadding(50, 0, 0, 0);
    EXPECT_EQ(padded->getWindow(), Rect(50, 75, 250, 50));
    EXPECT_FLOAT_EQ(timeToNextLine(*padded), 4.0f);

    // Without lines nothing moves; another direction keeps the text still.
    Widget_MovingTextBox empty(1, Vector2(150, 100), Vector2(300, 50));
    empty.speed = 100;
    empty.advanceToNextString();
    Ostra::Widget::WidgetActionRet ret;
    EXPECT_FALSE(empty.update(1.0f, ret));
    EXPECT_EQ(empty.getCurrentLine(), nullptr);
    std::unique_ptr<Widget_MovingTextBox> still(makeBox(7, 100));
    still->update(10.0f, ret);
    EXPECT_EQ(still->getTextOffset(), Vector2(0, 0));
    still->clearLines();
    EXPECT_EQ(still->getCurrentLine(), nullptr);
    EXPECT_FALSE(still->update(1.0f, ret));
}

TEST_F(MovingTextBoxTest, TapReportsOnceAndASlideOffNothing)
{
    OstraTest::ReportLog reports;
    Ostra::WidgetManager manager(&reports, Vector2(480, 320));
    manager.mMultiTouch = true;
    Widget_MovingTextBox* box = makeBox(Widget_MovingTextBox::DIR_LEFT, 0);
    manager.addWidget(box, 0);

    std::string traces = OstraTest::captureLog([&] {
        manager.touchDown(1, Vector2(100, 100));
        manager.update(0.1f);
        EXPECT_EQ(box->mFingerId, 1);
        // A second finger is refused while the first holds the box.
        manager.touchDown(2, Vector2(120, 100));
        manager.update(0.1f);
        EXPECT_EQ(box->mFingerId, 1);
        manager.touchUp(2, Vector2(120, 100));
        manager.touchUp(1, Vector2(100, 100));
        manager.update(0.1f);
        manager.update(0.1f);
    });
    std::vector<OstraTest::Report> got = reports.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 9);
    EXPECT_TRUE(got[0].boolValue);
    EXPECT_EQ(box->mFingerId, -1);
    EXPECT_NE(traces.find("MovinxBox::acceptfinger( 1 )  mFingerId[-1]\n[Ostra] DEBUG:accepted.\n"), std::string::npos)
        << traces;
    EXPECT_NE(traces.find("MovinxBox::acceptfinger( 2 )  mFingerId[1]\n"), std::string::npos);
    EXPECT_NE(traces.find("setting touched flag!\n"), std::string::npos);
    EXPECT_NE(traces.find("firing touch event\n"), std::string::npos);

    // A finger that lands and slides off is released without a tap.
    traces = OstraTest::captureLog([&] {
        manager.touchDown(3, Vector2(100, 100));
        manager.update(0.1f);
        manager.touchMoved(3, Vector2(100, 200), Vector2(100, 100));
        manager.update(0.1f);
        manager.touchUp(3, Vector2(100, 200));
        manager.update(0.1f);
    });
    EXPECT_TRUE(reports.take().empty());
    EXPECT_EQ(box->mFingerId, -1);
    EXPECT_NE(traces.find("released!\n"), std::string::npos) << traces;

    // Clearing the fingers drops a hold.
    manager.touchDown(4, Vector2(100, 100));
    OstraTest::captureLog([&] { manager.update(0.1f); });
    EXPECT_EQ(box->mFingerId, 4);
    manager._clearFingers();
    EXPECT_EQ(box->mFingerId, -1);
}

TEST_F(MovingTextBoxTest, FingerOperationsKeepToTheHoldingFinger)
{
    std::unique_ptr<Widget_MovingTextBox> box(makeBox(Widget_MovingTextBox::DIR_LEFT, 0));
    Ostra::FingerInfo finger;
    Ostra::Widget::WidgetActionRet ret;
    std::string traces = OstraTest::captureLog([&] {
        EXPECT_FALSE(box->acceptNewFingerEntered(1, &finger));  // sliding on takes nothing
        ASSERT_TRUE(box->acceptNewFingerDown(1, &finger));
        EXPECT_FALSE(box->releaseFingerMoved(1, &finger));
        EXPECT_FALSE(box->releaseFingerStayed(1, &finger));
        EXPECT_TRUE(box->releaseFingerMoved(2, &finger));
        EXPECT_TRUE(box->releaseFingerStayed(2, &finger));
        EXPECT_FALSE(box->releaseFingerLeft(2, &finger));
        box->releaseFingerUp(2, &finger);
        box->notifyFingerLost(2, &finger);
        EXPECT_EQ(box->mFingerId, 1);
        EXPECT_FALSE(box->update(0.1f, ret));  // no tap from another finger
    });
    EXPECT_NE(traces.find("MovinxBox::releaseFingerLeft( 2 )  mFingerId[1]\n"), std::string::npos) << traces;
    EXPECT_NE(traces.find("MovinxBox::releaseFingerUp( 2 )  mFingerId[1]\n"), std::string::npos) << traces;
    EXPECT_EQ(traces.find("released!"), std::string::npos);
    EXPECT_EQ(traces.find("setting touched flag!"), std::string::npos);
    // A lost finger is dropped quietly and makes no tap.
    traces = OstraTest::captureLog([&] {
        box->notifyFingerLost(1, &finger);
        EXPECT_FALSE(box->update(0.1f, ret));
    });
    EXPECT_EQ(box->mFingerId, -1);
    EXPECT_EQ(traces, "");
    OstraTest::captureLog([&] { ASSERT_TRUE(box->acceptNewFingerDown(3, &finger)); });
    box->reset();
    EXPECT_EQ(box->mFingerId, -1);
}

TEST_F(MovingTextBoxTest, ResizingRemakesTheWindowMovingDoesNot)
{
    Widget_MovingTextBox box(1, Vector2(150, 100), Vector2(300, 50));
    EXPECT_EQ(box.getWindow(), Rect(0, 0, 0, 0));  // none until the padding is given
    box.setPadding(10, 20, 5, 0);
    EXPECT_EQ(box.getWindow(), Rect(10, 80, 270, 45));
    box.setBaseSize(Vector2(100, 40));
    EXPECT_EQ(box.getWindow(), Rect(110, 85, 70, 35));
    box.setLocalPosition(Vector2(0, 0));
    EXPECT_EQ(box.getWindow(), Rect(110, 85, 70, 35));
}

TEST_F(MovingTextBoxTest, LayoutAttributesAndFaults)
{
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    OstraTest::loadLayout(
        mDir, manager,
        "  <Widget type=\"WT_MOVING_TEXT_BOX\" id=\"1\" pos=\"0 0 150 100\" size=\"0 0 300 50\" "
        "textMoveDirection=\"UP\" textPadding=\"5\" speed=\"40\" textColorRGB=\"10 20 30\" "
        "bgBlendColorRGB=\"1 2 3\" textScale=\"2\"/>\n"
        "  <Widget type=\"WT_MOVING_TEXT_BOX\" id=\"2\" pos=\"0 0 150 100\" size=\"0 0 300 50\" "
        "textPaddingL=\"10\" textPaddingR=\"20\" textPaddingT=\"3\" textPaddingB=\"4\" speed=\"0.9\" "
        "textScale=\"0\" textMoveDirection=\"sideways\"/>\n"
        "  <Widget type=\"WT_MOVING_TEXT_BOX\" id=\"3\" pos=\"0 0 150 100\" size=\"0 0 300 50\" "
        "textMoveDirection=\"down\"/>\n");
    auto* one = dynamic_cast<Widget_MovingTextBox*>(manager.getWidget(1));
    auto* two = dynamic_cast<Widget_MovingTextBox*>(manager.getWidget(2));
    auto* three = dynamic_cast<Widget_MovingTextBox*>(manager.getWidget(3));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);

    EXPECT_EQ(one->direction, Widget_MovingTextBox::DIR_UP);
    EXPECT_EQ(one->getWindow(), Rect(5, 80, 290, 40));
    EXPECT_FLOAT_EQ(one->speed, 40);
    EXPECT_EQ(one->textColor, Color(10, 20, 30, 255));
    EXPECT_EQ(one->bgTint, Color(1, 2, 3, 255));
    EXPECT_FLOAT_EQ(one->textScale, 2);
    EXPECT_EQ(one->getFontName(), "normal");

    // Speeds whose whole part is 0 and a scale of 0 leave the values alone;
    // an unknown direction is left; the text colour is black when absent.
    EXPECT_EQ(two->direction, Widget_MovingTextBox::DIR_LEFT);
    EXPECT_EQ(two->getWindow(), Rect(10, 78, 270, 43));
    EXPECT_FLOAT_EQ(two->speed, 0);
    EXPECT_FLOAT_EQ(two->textScale, 1);
    EXPECT_EQ(two->textColor, Color(0, 0, 0, 255));
    EXPECT_EQ(two->bgTint, Color::White);

    // Without paddings the window is the whole box.
    EXPECT_EQ(three->direction, Widget_MovingTextBox::DIR_DOWN);
    EXPECT_EQ(three->getWindow(), Rect(0, 75, 300, 50));
}

// A left text padding without all three others is reported, and the box is
// made without padding (layouts also come from downloaded archives).
TEST_F(MovingTextBoxTest, APaddingForOnlySomeSidesIsReportedAndLeftOut)
{
    Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
    std::string log = OstraTest::loadLayout(
        mDir, manager,
        "  <Widget type=\"WT_MOVING_TEXT_BOX\" id=\"3\" size=\"0 0 300 50\" "
        "textPaddingL=\"10\" textPaddingB=\"4\"/>\n");
    EXPECT_NE(log.find("ERROR: To use separate padding for each side, you must assign padding to every side"),
              std::string::npos)
        << log;
    auto* box = dynamic_cast<Widget_MovingTextBox*>(manager.getWidget(3));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getWindow().size, Vector2(300, 50));
}

// --- drawing -----------------------------------------------------------------------

class MovingTextBoxDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(MovingTextBoxDrawTest, TextIsCutToTheWindowAndTheHeldBoxDarkens)
{
    mDir.write("Fonts/block.xml", OstraTest::blockFontXML());
    writePng("Fonts/block_0.png", 64, 64, std::vector<Color>(64 * 64, Color(255, 255, 255, 255)));
    Ostra::FontManager::getInstancePtr()->addFont("block", "/Fonts/block.xml");

    // 40 x 20 at (32, 22), window x 22..42 after padding 10 left and right.
    Widget_MovingTextBox box(1, Vector2(32, 22), Vector2(40, 20));
    box.setBGTexture(solidTexture("white", Color::White));
    box.setFont("block");
    box.setPadding(10, 10, 0, 0);
    box.textColor = Color(255, 0, 0, 255);
    box.direction = 7;  // the line stays where it starts: centred on (32, 22)
    box.lines.push_back({"AAAAAA", Vector2(60, 20)});
    box.advanceToNextString();

    auto draw = [&] {
        clear(Color(0, 0, 0, 255));
        Ostra::SpriteBatch batch;
        batch.start();
        box.draw(&batch);
        batch.flush();
        drawn();
    };
    // The glyphs are boxes 8 x 16 every 10 units from x 3 on (y 24..40);
    // the window keeps x 22..42 of them.
    draw();
    EXPECT_TRUE(near(pixel(30, 30), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(40, 30), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(14, 35), Color(0, 0, 0, 255)));  // glyph 1, cut away
    EXPECT_TRUE(near(pixel(46, 35), Color(0, 0, 0, 255)));  // glyph 4, cut away
    EXPECT_TRUE(near(pixel(15, 20), Color(255, 255, 255, 255)));  // background, untinted

    box.mFingerId = 3;
    box.setEnabled(false);
    draw();
    EXPECT_TRUE(near(pixel(15, 20), Color(128, 128, 128, 255)));
    EXPECT_TRUE(near(pixel(30, 30), Color(0, 0, 0, 255)));  // disabled text colour (0, 0, 0, 96)

    // The text lies a layer above the background, on the box's own layer
    // without one; without a font there is no text.
    GLuint backgroundName = box.getBGTexture()->getName();
    auto textLayers = [&] {
        Ostra::SpriteBatch batch;
        batch.start();
        box.draw(&batch);
        std::vector<int> layers;
        for (auto const& layer : batch.getLayers()) {
            for (auto const* action : layer.second) {
                if (action->textureName != backgroundName && !action->verts.empty()) {
                    layers.push_back(layer.first);
                }
            }
        }
        batch.flush();
        return layers;
    };
    box.setLayer(6);
    EXPECT_EQ(textLayers(), std::vector<int>({7}));
    box.setBGTexture(Ostra::SharedPtr<Ostra::Texture>());
    EXPECT_EQ(textLayers(), std::vector<int>({6}));
    box.setFontPtr(nullptr);
    EXPECT_EQ(textLayers(), std::vector<int>());
}

}  // namespace
