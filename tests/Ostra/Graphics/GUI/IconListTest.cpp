// The icon list: its sizes, picking by tap, scrolling with rubber-banding and
// spring-back, lazy textures, clipping and the scroll bar on an offscreen GL
// context, and lists made from layouts.
#include "LogCapture.h"
#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "WidgetKindsTestSupport.h"
#include "WidgetReportsTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;
using Ostra::Widget_IconList;

namespace {

class IconListTest : public OstraTest::WidgetKindsTest {
protected:
    // The 294 x 300 list with its top-left corner at (0, 0): 4 icons of 64 x 64
    // per row, edge padding 10, icon padding 6. Icon k has id 100 + k.
    Widget_IconList* makeList(int icons)
    {
        mList = new Widget_IconList(7, Vector2(147, 150), Vector2(1, 1));
        mList->setIconListSizes(Vector2(64, 64), 4, 300, 10, 6);
        for (int k = 0; k < icons; ++k) {
            mList->addIcon("/T/icon" + std::to_string(k) + ".png", 100 + k);
        }
        mManager.addWidget(mList, 0);
        return mList;
    }

    // The centre of icon k's cell at scroll 0.
    static Vector2 cellCentre(int k) { return Vector2(10 + 32 + (k % 4) * 70, 10 + 32 + (k / 4) * 70); }

    OstraTest::ReportLog mReports;
    Ostra::WidgetManager mManager{&mReports, Vector2(480, 320)};
    Widget_IconList* mList = nullptr;
};

TEST_F(IconListTest, SizesAndMinimumScroll)
{
    makeList(13);
    EXPECT_EQ(mList->getSize(), Vector2(294, 300));
    EXPECT_FLOAT_EQ(mList->getContentHeight(), 280);
    EXPECT_FLOAT_EQ(mList->getVisibleHeight(), 280);
    EXPECT_FLOAT_EQ(mList->getMinimumScroll(), 0);
    for (int k = 13; k < 17; ++k) {
        mList->addIcon("/T/more.png", k);
    }
    EXPECT_FLOAT_EQ(mList->getContentHeight(), 350);
    EXPECT_FLOAT_EQ(mList->getMinimumScroll(), -70);
}

TEST_F(IconListTest, IconSizeInMillimetresWinsOverScreenUnits)
{
    // The fixture's screen has 6 x 5 units per millimetre.
    OstraTest::loadLayout(mDir, mManager,
                          "  <Widget type=\"WT_ICON_LIST\" id=\"1\" iconsPerRow=\"2\" iconSizeMM=\"4 2\" "
                          "iconSize=\"0 0 8 8\" forceIconAspect=\"2\"/>\n"
                          "  <Widget type=\"WT_ICON_LIST\" id=\"2\" iconsPerRow=\"2\" iconSizeMM=\"0 0\" "
                          "iconSize=\"0 0 8 8\" forceIconAspect=\"2\"/>\n");
    struct Case {
        int id;
        Vector2 iconSize;
    };
    for (Case c : {Case{1, Vector2(24, 10)}, Case{2, Vector2(8, 4)}}) {
        SCOPED_TRACE(c.id);
        auto* list = dynamic_cast<Widget_IconList*>(mManager.getWidget(c.id));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getIconSize(), c.iconSize);
        EXPECT_FLOAT_EQ(list->getSize().X, 2 * c.iconSize.X);  // no paddings given
    }
}

TEST_F(IconListTest, PointsToIconsByCellPitch)
{
    makeList(13);
    struct Case {
        Vector2 at;  // screen position
        int icon;
    };
    const Case cases[] = {
        {cellCentre(5), 5},
        {Vector2(10 + 64 + 3, 42), 0},    // the gap right of an icon counts as that icon
        {Vector2(4, 42), 0},              // the left edge padding counts as the first column
        {Vector2(4, 4), 0},               // and the top one as the first row
        {Vector2(10 + 4 * 70 + 1, 42), 4},  // right of the last column runs into the next row
        {cellCentre(12), 12},
        {cellCentre(13), -1},  // beyond the last icon
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.X << ", " << c.at.Y);
        EXPECT_EQ(mList->_iconFromPos(c.at - Vector2(147, 150)), c.icon);
    }

    // Icons of no size with no padding have no pitch to count cells by: no icon.
    Widget_IconList flat(8, Vector2(0, 0), Vector2(1, 1));
    flat.setIconListSizes(Vector2(0, 0), 2, 100, 0, 0);
    flat.addIcon("/T/flat.png", 1);
    EXPECT_EQ(flat._iconFromPos(Vector2(0, 0)), -1);
    EXPECT_EQ(flat._iconFromPos(Vector2(3, 40)), -1);
}

TEST_F(IconListTest, TapPicksAnIconAndAnyMovementCancels)
{
    makeList(13);
    // A tap on the second icon of the second row reports its id once.
    mManager.touchDown(1, cellCentre(5));
    mManager.update(0.1f);
    mManager.touchUp(1, cellCentre(5));
    mManager.update(0.1f);
    std::vector<OstraTest::Report> reports = mReports.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 7);
    EXPECT_TRUE(reports[0].boolValue);
    EXPECT_EQ(reports[0].intValue1, 105);
    EXPECT_EQ(mList->selectedIcon, 5);
    mManager.update(0.1f);
    EXPECT_TRUE(mReports.take().empty());

    // A tap within one frame (down and up before any update) picks too.
    mManager.touchDown(1, cellCentre(2));
    mManager.touchUp(1, cellCentre(2));
    mManager.update(0.1f);
    reports = mReports.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].intValue1, 102);

    // Moving by one unit between down and up picks nothing, and the
    // selection stays.
    mManager.touchDown(1, cellCentre(0));
    mManager.update(0.1f);
    mManager.touchMoved(1, cellCentre(0) + Vector2(1, 0), cellCentre(0));
    mManager.update(0.1f);
    mManager.touchUp(1, cellCentre(0));
    mManager.update(0.1f);
    EXPECT_TRUE(mReports.take().empty());
    EXPECT_EQ(mList->selectedIcon, 2);

    // Lifting beyond the last icon picks nothing.
    mManager.touchDown(1, cellCentre(14));
    mManager.update(0.1f);
    mManager.touchUp(1, cellCentre(14));
    mManager.update(0.1f);
    EXPECT_TRUE(mReports.take().empty());

    // A finger landing beside the icons after a lift, before the update that
    // would report the pick, leaves nothing to report.
    mManager.touchDown(1, cellCentre(5));
    mManager.touchUp(1, cellCentre(5));
    mManager.touchDown(2, cellCentre(14));
    mManager.update(0.1f);
    EXPECT_TRUE(mReports.take().empty());
    EXPECT_EQ(mList->selectedIcon, 2);
}

TEST_F(IconListTest, DraggingPastTheEndIsHalvedAndSpringsBack)
{
    makeList(17);  // minimum scroll -70
    mManager.touchDown(1, Vector2(100, 250));
    mManager.update(0.1f);
    mManager.touchMoved(1, Vector2(100, 200), Vector2(100, 250));
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mList->scroll, -50);  // within the range: follows the finger
    mManager.touchMoved(1, Vector2(100, 100), Vector2(100, 200));
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mList->scroll, -100);  // further past the end: half of the movement
    EXPECT_FLOAT_EQ(mList->getSpeed(), -1000);
    // Held still, the speed drops to 0, so the release does not coast.
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mList->getSpeed(), 0);
    mManager.touchUp(1, Vector2(100, 100));
    EXPECT_EQ(mList->getPressedIcon(), -1);

    // The excess of 30 halves each update and snaps once within 3 units.
    const float expected[] = {-85, -77.5f, -73.75f, -70, -70};
    for (float e : expected) {
        mManager.update(0.1f);
        EXPECT_FLOAT_EQ(mList->scroll, e);
    }
    EXPECT_TRUE(mReports.take().empty());
}

TEST_F(IconListTest, ReleasedWhileMovingItCoastsWithDamping)
{
    makeList(40);
    mManager.touchDown(1, Vector2(100, 200));
    mManager.update(0.1f);
    mManager.touchMoved(1, Vector2(100, 190), Vector2(100, 200));
    mManager.update(0.1f);
    mManager.touchUp(1, Vector2(100, 190));
    EXPECT_FLOAT_EQ(mList->getSpeed(), -100);
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mList->scroll, -20);
    EXPECT_FLOAT_EQ(mList->getSpeed(), -90);
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mList->scroll, -29);
}

// --- drawing -----------------------------------------------------------------------

class IconListDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Icons 4 x 8: the top half red, the bottom half green.
        std::vector<Color> pixels(32, Color(255, 0, 0, 255));
        for (int i = 16; i < 32; ++i) {
            pixels[i] = Color(0, 255, 0, 255);
        }
        for (int k = 0; k < 6; ++k) {
            writePng("T/i" + std::to_string(k) + ".png", 4, 8, pixels);
        }
    }

    // 48 x 40 at (26, 22): frame x 2..50, y 2..42, inner box x 4..48, y 4..40;
    // two 20 x 20 icons per row with padding 4; six named icons (three rows,
    // minimum scroll -36). The scroll bar track is x 50..62.
    void makeList(Widget_IconList& list)
    {
        list.setIconListSizes(Vector2(20, 20), 2, 40, 2, 4);
        for (int k = 0; k < 6; ++k) {
            list.addIcon("/T/i" + std::to_string(k) + ".png", k);
        }
    }

    void draw(Widget_IconList& list)
    {
        clear(Color(0, 0, 255, 255));
        Ostra::SpriteBatch batch;
        batch.start();
        list.draw(&batch);
        batch.flush();
        drawn();
    }
};

TEST_F(IconListDrawTest, LoadsIconsWhenShownAndCutsThemToTheFrame)
{
    Widget_IconList list(1, Vector2(26, 22), Vector2(1, 1));
    makeList(list);
    ASSERT_FLOAT_EQ(list.getMinimumScroll(), -36);
    list.scroll = -10;  // the first row half out of the top, the third row out of sight
    draw(list);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(list.getIcons()[k].texture.get() != nullptr, k < 4) << k;
    }
    // The first row's cell runs from y -6 to 14: only its lower half shows,
    // from the inner edge down, with the texture cut to match (green there,
    // not the squeezed red top of the picture).
    EXPECT_TRUE(near(pixel(14, 3), Color(0, 0, 0, 255)));  // frame, no icon above the inner edge
    EXPECT_TRUE(near(pixel(14, 8), Color(0, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(14, 13), Color(0, 255, 0, 255)));
    // The second row (y 18..38) is whole: red on top, green below.
    EXPECT_TRUE(near(pixel(14, 20), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(14, 36), Color(0, 255, 0, 255)));

    // Scrolled to the end the third row shows and is loaded then.
    list.scroll = -36;
    draw(list);
    EXPECT_NE(list.getIcons()[5].texture.get(), nullptr);

    // A picture 6 high is padded to 8: its cut is measured within the rows
    // it has, so the visible lower half is all its green bottom half.
    std::vector<Color> odd(24, Color(255, 0, 0, 255));
    for (int i = 12; i < 24; ++i) {
        odd[i] = Color(0, 255, 0, 255);
    }
    writePng("T/odd.png", 4, 6, odd);
    Widget_IconList padded(2, Vector2(26, 22), Vector2(1, 1));
    padded.setIconListSizes(Vector2(20, 20), 2, 40, 2, 4);
    padded.addIcon("/T/odd.png", 0);
    // An icon given without a texture is drawn with the texture manager's
    // answer for it, fetched once it shows.
    padded.addIcon(Ostra::SharedPtr<Ostra::Texture>(), 1);
    padded.scroll = -10;
    OstraTest::captureStderr([&] { draw(padded); });
    EXPECT_TRUE(near(pixel(14, 7), Color(0, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(14, 11), Color(0, 255, 0, 255)));
    EXPECT_NE(padded.getIcons()[1].texture.get(), nullptr);
}

TEST_F(IconListDrawTest, SelectedIconAndScrollBar)
{
    Widget_IconList list(1, Vector2(26, 22), Vector2(1, 1));
    makeList(list);
    list.scroll = -10;
    list.selectedIcon = 3;  // second row, second column: x 28..48, y 18..38
    draw(list);
    EXPECT_TRUE(near(pixel(26, 28), Color(255, 0, 0, 255)));  // the highlight reaches 4 into the gap
    EXPECT_TRUE(near(pixel(26, 15), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(25, 12), Color(0, 0, 0, 255)));  // above the highlight, between two icons

    // Bar: track height 36, content overhang 36, so 18 long with 18 of travel;
    // at scroll -10 its centre is (10 / 36 - 0.5) x 18 = -4 from the track's
    // centre (22): y 9..27, x 53..59.
    EXPECT_TRUE(near(pixel(56, 10), Color(255, 255, 255, 255)));
    EXPECT_TRUE(near(pixel(56, 26), Color(255, 255, 255, 255)));
    EXPECT_TRUE(near(pixel(56, 30), Color(0, 0, 0, 255)));  // track
    EXPECT_TRUE(near(pixel(51, 18), Color(0, 0, 0, 255)));  // track beside the bar
    list.scroll = -36;
    draw(list);
    EXPECT_TRUE(near(pixel(56, 10), Color(0, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(56, 39), Color(255, 255, 255, 255)));

    // Without icons to scroll the bar fills the track.
    Widget_IconList empty(2, Vector2(26, 22), Vector2(1, 1));
    empty.setIconListSizes(Vector2(20, 20), 2, 40, 2, 4);
    draw(empty);
    EXPECT_TRUE(near(pixel(56, 5), Color(255, 255, 255, 255)));
    EXPECT_TRUE(near(pixel(56, 38), Color(255, 255, 255, 255)));
}

TEST_F(IconListDrawTest, MadeFromALayout)
{
    writePng("T/a.png", 2, 2, std::vector<Color>(4, Color(255, 0, 0, 255)));
    OstraTest::ReportLog reports;
    Ostra::WidgetManager manager(&reports, Vector2(kSize, kSize));
    Vector2 savedMM = Ostra::ScreenCoord::sRealScreenConvert;
    Ostra::ScreenCoord::sRealScreenConvert = Vector2(5, 5);
    // Placed as if one icon big: justifyWidget (0, 0) puts the list's centre
    // half an icon from the corner.
    std::string log = OstraTest::loadLayout(
        mDir, manager,
        "  <WidgetPrototype name=\"p\" type=\"WT_ICON_LIST\" iconsPerRow=\"3\" iconSize=\"0 0 20 0\" "
        "forceIconAspect=\"2:1\"/>\n"
        "  <Widget type=\"WT_ICON_LIST\" id=\"4\" prototype=\"p\" justifyWidget=\"0 0\" listHeight=\"0.5\" "
        "edgePadding=\"2\" iconPadding=\"4\" icon0=\"a.png\" icon1=\"a.png\" icon3=\"a.png\"/>\n"
        "  <Widget type=\"WT_ICON_LIST\" id=\"5\" iconsPerRow=\"0\" iconSize=\"0 0 8 8\" listHeightMM=\"3\"/>\n"
        "  <Widget type=\"WT_GROUP\" id=\"3\" pos=\"0 0 100 100\" size=\"0 0 60 40\"/>\n"
        "  <Widget type=\"WT_ICON_LIST\" id=\"6\" parent=\"3\" parentLineUpX=\"true\" iconSize=\"0 0 20 10\"/>\n"
        "  <WidgetPrototype name=\"q\" type=\"WT_ICON_LIST\" iconsPerRow=\"1\" pos=\"0 0 50 50\"/>\n"
        "  <Widget type=\"WT_ICON_LIST\" id=\"7\" prototype=\"q\" iconSize=\"0 0 8 8\"/>\n");
    auto* list = dynamic_cast<Widget_IconList*>(manager.getWidget(4));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getIconSize(), Vector2(20, 10));
    EXPECT_EQ(list->getIconsPerRow(), 3);
    EXPECT_EQ(list->getSize(), Vector2(3 * 20 + 4 + 2 * 4, 32));
    EXPECT_EQ(list->getLocalPosition(), Vector2(10, 5));
    ASSERT_EQ(list->getIcons().size(), 2u);  // icon2 is absent: the list stops there
    EXPECT_EQ(list->getIcons()[1].id, 1);
    EXPECT_TRUE(list->getIcons()[0].texture->isLoaded());

    // A row length below 1 is a fault: logged, and the list keeps one per row.
    auto* faulty = dynamic_cast<Widget_IconList*>(manager.getWidget(5));
    ASSERT_NE(faulty, nullptr);
    EXPECT_NE(log.find("iconsPerRow"), std::string::npos) << log;
    EXPECT_EQ(faulty->getIconsPerRow(), 1);
    EXPECT_EQ(faulty->getSize(), Vector2(8, 15));

    // Beside its parent, lined up as if one icon big: parent centre x 100 plus
    // half the parent's width and half an icon.
    Ostra::Widget* beside = manager.getWidget(6);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->getLocalPosition(), Vector2(140, 100));

    // The list is always placed by its own element: without a position there,
    // it stands at the origin whatever its prototype's place.
    Ostra::Widget* unplaced = manager.getWidget(7);
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->getLocalPosition(), Vector2(0, 0));
    Ostra::ScreenCoord::sRealScreenConvert = savedMM;
}

}  // namespace
