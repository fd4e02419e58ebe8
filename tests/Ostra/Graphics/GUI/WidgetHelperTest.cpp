// The layout loader: chains of base layouts, prototypes, updates in place,
// every geometry form, the registry of kinds, and layouts with faults. Layout
// files are written into a temporary content folder and read through the real
// FileManager.
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "LogCapture.h"
#include "WidgetKindsTestSupport.h"

#include <map>
#include <string>
#include <vector>

using Ostra::Vector2;
using Ostra::Widget;
using Ostra::WidgetHelper;

namespace {

// Base fixture for the loader tests: a test writes layouts with layout(), loads one of them with
// load(), then looks the widgets up by id in a manager. The loader reports through a callback, so
// the answers are gathered in mDone and compared as a whole list. That catches an answer given
// twice or not at all as well as a wrong one.
class WidgetHelperTest : public OstraTest::WidgetKindsTest {
protected:
    void layout(std::string const& name, std::string const& body, std::string const& rootAttributes = "")
    {
        mDir.write("L/" + name, "<?xml version=\"1.0\"?>\n<Widgets" + rootAttributes + ">\n" + body + "</Widgets>\n");
    }

    // Loads /L/<name> into `manager`; returns the values `done` received.
    std::vector<bool> load(std::string const& name, Ostra::WidgetManager& manager)
    {
        // Answers from an earlier load in the same test must not count for this one. Returning
        // mDone straight after the call works because reads from the temporary folder are answered
        // before loadWidgetsXML returns. A source that answers later needs loadWidgetsXML called
        // directly.
        mDone.clear();
        WidgetHelper::loadWidgetsXML("/L/" + name, &manager, doneCallback());
        return mDone;
    }

    // Appends what `done` receives to mDone.
    Ostra::SharedPtr<Ostra::Callback> doneCallback()
    {
        WidgetHelperTest* self = this;
        return Ostra::makeCallback(self, &WidgetHelperTest::onDone);
    }

    // `data` points to a bool, so the value is copied out during the call and the pointer is not
    // kept.
    void onDone(void* data) { mDone.push_back(*static_cast<bool*>(data)); }

    static int widgetCount(Ostra::WidgetManager& manager)
    {
        // getTreeSize counts the root as well, hence the 1 taken off.
        return Ostra::PCSNode::getTreeSize(manager.getSceneGraph().getRoot()) - 1;
    }

    template <class Kind>
    static Kind* get(Ostra::WidgetManager& manager, int id)
    {
        // Null means either that the id is unknown or that the widget is of another kind, so one
        // ASSERT_NE on the result covers both.
        return dynamic_cast<Kind*>(manager.getWidget(id));
    }

    // The screen size that relative coordinates are multiplied by: "0.5 0.5" becomes (240, 160).
    Ostra::WidgetManager mManager{nullptr, Vector2(480, 320)};
    std::vector<bool> mDone;
};

// C <- B <- A: C defines a prototype, B the widgets, A overrides some of them.
class WidgetChainTest : public WidgetHelperTest {
protected:
    void SetUp() override
    {
        WidgetHelperTest::SetUp();
        writeChain();
    }
    void writeChain();
};

// Each file names its base in baseLayoutFile, so asking for A.xml pulls in B.xml and then C.xml.
// Ids 5 and 20 appear in more than one file to show which attributes a later file replaces and
// which it leaves alone. Each file also has its own texturePath, so the value left after the load
// tells which file was applied last.
void WidgetChainTest::writeChain()
{
    // Label 20 gets its place here, as an offset of 10 points from a relative 0. B gives the same
    // id a new caption and no pos.
    layout("C.xml",
          "  <WidgetPrototype name=\"big\" type=\"WT_PUSH_BUTTON\" size=\"0.25 0.25\" pos=\"0.5 0.5\" "
          "textNT=\"proto\" reactOnDown=\"yes\"/>\n"
          "  <Widget type=\"WT_LABEL\" id=\"20\" textNT=\"C\" pos=\"0 0 10 10\"/>\n",
          " texturePath=\"/C/\"");
    // Button 5 is complete here, with place, size, priority and layer, so that A can override the
    // caption alone.
    layout("B.xml",
          "  <Widget type=\"WT_PUSH_BUTTON\" id=\"5\" priority=\"3\" pos=\"0.5 0.5\" size=\"0.2 0.1\" "
          "textNT=\"Base\" layer=\"4\"/>\n"
          "  <Widget type=\"WT_LABEL\" id=\"20\" textNT=\"B\"/>\n",
          " baseLayoutFile=\"/L/C.xml\" texturePath=\"/B/\"");
    // The label with id 5 clashes in kind with B's button and must change nothing. Widget 7 takes
    // its geometry from the prototype in C, while 8 replaces only the position. The Note element
    // carries a valid type and id, so widget 30 would show up in the count if element names were
    // ignored.
    layout("A.xml",
          "  <Widget type=\"WT_PUSH_BUTTON\" id=\"5\" textNT=\"Derived\"/>\n"
          "  <Widget type=\"WT_LABEL\" id=\"5\" textNT=\"wrong kind\"/>\n"
          "  <Widget type=\"WT_PUSH_BUTTON\" id=\"7\" prototype=\"big\" priority=\"-5\" layer=\"-5\"/>\n"
          "  <Widget type=\"WT_PUSH_BUTTON\" id=\"8\" prototype=\"big\" pos=\"0.1 0.1\"/>\n"
          "  <!-- comments and other elements are passed over -->\n"
          "  <Note type=\"WT_LABEL\" id=\"30\"/>\n",
          " baseLayoutFile=\"/L/B.xml\" texturePath=\"/A/\"");
}

TEST_F(WidgetChainTest, AppliesTheChainFromTheDeepestBaseWithPrototypes)
{
    std::vector<bool> done;
    std::string const out = OstraTest::captureLog([&] { done = load("A.xml", mManager); });

    EXPECT_EQ(done, std::vector<bool>({true}));
    EXPECT_EQ(widgetCount(mManager), 4);  // 5, 20, 7, 8: updates add nothing
    // texturePath is shared by the whole helper and not held per load, so it keeps the value of
    // the file applied last.
    EXPECT_EQ(WidgetHelper::texturePath, "/A/");
    EXPECT_NE(out.find("Error: trying to override a widget using a different widget type!!"), std::string::npos);

    // Button 5 keeps B's place, priority and layer and takes A's caption.
    auto* five = get<Ostra::Widget_PushButton>(mManager, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getText(), "Derived");
    EXPECT_EQ(five->getLocalPosition(), Vector2(240, 160));
    // 0.2 x 480 = 96 and 0.1 x 320 = 32, from B's size, since A's element has none.
    EXPECT_EQ(five->getBaseSize(), Vector2(96, 32));
    // getType gives back the layout's priority here, not the widget kind.
    EXPECT_EQ(five->getType(), 3);
    EXPECT_EQ(five->getLayer(), 4);

    // Applied C then B: B's caption is the last word.
    auto* twenty = get<Ostra::Widget_Label>(mManager, 20);
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(twenty->getText(), "B");
    EXPECT_EQ(twenty->getLocalPosition(), Vector2(10, 10));

    // A prototype of C, used in A: its place and size unless the element gives them.
    auto* seven = get<Ostra::Widget_PushButton>(mManager, 7);
    auto* eight = get<Ostra::Widget_PushButton>(mManager, 8);
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(eight, nullptr);
    EXPECT_STREQ(seven->getName(), "7");
    EXPECT_EQ(seven->getText(), "proto");
    EXPECT_TRUE(seven->getReactOnDown());
    EXPECT_EQ(seven->getLocalPosition(), Vector2(240, 160));
    // The prototype's 0.25 of each screen side: 480 / 4 = 120 and 320 / 4 = 80.
    EXPECT_EQ(seven->getBaseSize(), Vector2(120, 80));
    EXPECT_EQ(seven->getType(), 0);   // priority -5 gives 0
    EXPECT_EQ(seven->getLayer(), 1);  // layer -5 gives 1
    EXPECT_EQ(eight->getLocalPosition(), Vector2(48, 32));
    // A widget made from a prototype must still belong to the manager this load was given.
    EXPECT_EQ(eight->getWidgetManager(), &mManager);
}

TEST_F(WidgetHelperTest, SecondLoadUpdatesTheWidgetsInPlace)
{
    // Both widgets have a size, but only the first has a pos. That difference decides which of
    // them moves back on the second load.
    layout("S.xml",
           "  <Widget type=\"WT_PUSH_BUTTON\" id=\"1\" pos=\"0 0 50 60\" size=\"0 0 40 20\" textNT=\"One\"/>\n"
           "  <Widget type=\"WT_LABEL\" id=\"2\" size=\"0 0 40 20\" textNT=\"Two\"/>\n");
    ASSERT_EQ(load("S.xml", mManager), std::vector<bool>({true}));
    Widget* one = mManager.getWidget(1);
    Widget* two = mManager.getWidget(2);
    ASSERT_NE(one, nullptr);
    // Move both widgets and change the caption by hand, so that the second load has something to
    // put back.
    one->setLocalPosition(Vector2(300, 300));
    two->setLocalPosition(Vector2(300, 300));
    static_cast<Ostra::Widget_PushButton*>(one)->setText("changed");

    EXPECT_EQ(load("S.xml", mManager), std::vector<bool>({true}));
    EXPECT_EQ(widgetCount(mManager), 2);
    // The same pointer must come back: code that holds a widget from the first load can go on
    // using it after a reload.
    EXPECT_EQ(mManager.getWidget(1), one);
    EXPECT_EQ(one->getLocalPosition(), Vector2(50, 60));  // has "pos": placed again
    EXPECT_EQ(two->getLocalPosition(), Vector2(300, 300));  // no "pos": stays
    EXPECT_EQ(static_cast<Ostra::Widget_PushButton*>(one)->getText(), "One");
}

// One row of the geometry table. `attributes` is pasted into the element of widget 10, and the
// other two fields are the base size and the centre position expected after loading.
struct GeometryCase {
    char const* attributes;
    Vector2 size;
    Vector2 position;
};

// Sizes are a fraction of the screen plus an optional offset in points: "0.1 0.1 5 -2" gives 48 +
// 5 = 53 by 32 - 2 = 30. forceAspect keeps the width and derives the height, 240 / 2 = 120, unless
// aspectBasis names the height, when 32 x 2 = 64 becomes the width. In pos "0.5 0.5 x 7" reading
// stops at the part that is not a number, so the 7 after it has no effect either.
TEST_F(WidgetHelperTest, ReadsEveryGeometryForm)
{
    // 480 x 320 screen, 6 x 5 units per millimetre. Parent 3: 60 x 40 at (100, 100),
    // so its lower corner is (70, 80).
    const GeometryCase cases[] = {
        {"size=\"0.5 0.1\" forceAspect=\"2:1\"", Vector2(240, 120), Vector2(0, 0)},
        {"size=\"0.5 0.1\" forceAspect=\"2:1\" aspectBasis=\"height\"", Vector2(64, 32), Vector2(0, 0)},
        {"size=\"0.5 0.1\" forceAspect=\"2\" aspectBasis=\"Y\"", Vector2(64, 32), Vector2(0, 0)},
        {"size=\"0.5 0.1\" keepAspect=\"true\"", Vector2(240, 240), Vector2(0, 0)},  // new widget: ratio 1
        {"sizeMM=\"10 4\" forceAspect=\"3:1\"", Vector2(60, 20), Vector2(0, 0)},
        {"sizeMM=\"0 0\" size=\"0.1 0.1\"", Vector2(48, 32), Vector2(0, 0)},
        {"size=\"0.1 0.1 5 -2\"", Vector2(53, 30), Vector2(0, 0)},
        {"pos=\"0.5 0.5 10 -20\"", Vector2(0, 0), Vector2(250, 140)},
        {"pos=\"0.5 0.5 10\"", Vector2(0, 0), Vector2(250, 160)},
        {"pos=\"0.5 0.5 x 7\"", Vector2(0, 0), Vector2(240, 160)},
        {"pos=\"0.5\"", Vector2(0, 0), Vector2(240, 0)},
        {"size=\"0 0 100 40\" justifyWidget=\"0 0\"", Vector2(100, 40), Vector2(50, 20)},
        {"size=\"0 0 100 40\" justifyWidget=\"1 1\"", Vector2(100, 40), Vector2(430, 300)},
        {"size=\"0 0 20 10\" parent=\"3\"", Vector2(20, 10), Vector2(100, 100)},
        {"size=\"0 0 20 10\" parent=\"3\" parentLineUpX=\"true\"", Vector2(20, 10), Vector2(140, 100)},
        {"size=\"0 0 20 10\" parent=\"3\" parentLineUpY=\"true\"", Vector2(20, 10), Vector2(100, 125)},
        {"parent=\"3\" parentSizeOffsetX=\"true\" parentSizeOffsetY=\"true\"", Vector2(0, 0), Vector2(160, 140)},
        {"size=\"0 0 20 10\" parent=\"3\" parentLineUpX=\"true\" pos=\"0 0 5 5\"", Vector2(20, 10),
         Vector2(145, 105)},
        {"parent=\"3\" parentLineUpX=\"true\" posByParentSize=\"0.5 1\"", Vector2(0, 0), Vector2(100, 120)},
        {"size=\"0 0 20 10\" parent=\"3\" justifyWidgetByParent=\"1 0\"", Vector2(20, 10), Vector2(120, 85)},
        {"size=\"0 0 20 10\" parent=\"3\" posByParentSize=\"0 0\" justifyWidgetByParent=\"1 0\"", Vector2(20, 10),
         Vector2(70, 80)},
        {"size=\"0 0 20 10\" parent=\"3\" justifyWidget=\"0 0\"", Vector2(20, 10), Vector2(10, 5)},
    };
    // How the parent rows come about: lining up sets the widget edge to edge with its parent, 100
    // + 30 + 10 = 140 across or 100 + 20 + 5 = 125 down, while parentSizeOffset adds the full
    // parent size, 100 + 60 = 160. posByParentSize measures from the parent's lower corner, 70 +
    // 0.5 x 60 = 100, and replaces both lining up and justifyWidgetByParent. justifyWidget goes by
    // the screen even when a parent is given.
    for (GeometryCase const& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Group 3 has to stand above widget 10, because a parent is looked up among the widgets
        // already loaded.
        layout("G.xml", "  <Widget type=\"WT_GROUP\" id=\"3\" pos=\"0 0 100 100\" size=\"0 0 60 40\"/>\n"
                        "  <Widget type=\"WT_GROUP\" id=\"10\" " + std::string(c.attributes) + "/>\n");
        // A new manager for each row makes widget 10 a new widget every time. With a shared one,
        // later rows would update it in place, and keepAspect and sizeMM behave differently on an
        // existing widget.
        Ostra::WidgetManager manager(nullptr, Vector2(480, 320));
        ASSERT_EQ(load("G.xml", manager), std::vector<bool>({true}));
        Widget* widget = manager.getWidget(10);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getBaseSize(), c.size);
        // Positions are centres, so justifying keeps half the size clear of the edge: a 100 x 40
        // widget sits at (50, 20) for "0 0" and at (480 - 50, 320 - 20) = (430, 300) for "1 1".
        EXPECT_EQ(widget->getLocalPosition(), c.position);
        EXPECT_EQ(widget->getParent(), manager.getSceneGraph().getRoot());  // never linked under its "parent"
    }
}

// K1 makes the two groups and K2 updates them. Group 3 has the ratio 60 / 40 = 1.5, so a new width
// of 0.25 x 480 = 120 gives the height 120 / 1.5 = 80, and the 0 in the size attribute is not
// used.
TEST_F(WidgetHelperTest, KeepAspectUsesTheExistingWidgetsRatio)
{
    layout("K1.xml", "  <Widget type=\"WT_GROUP\" id=\"3\" size=\"0 0 60 40\"/>\n"
                     "  <Widget type=\"WT_GROUP\" id=\"4\" size=\"0 0 10 10\"/>\n");
    layout("K2.xml", "  <Widget type=\"WT_GROUP\" id=\"3\" size=\"0.25 0\" keepAspect=\"true\"/>\n"
                     "  <Widget type=\"WT_GROUP\" id=\"4\" sizeMM=\"10 4\"/>\n");
    load("K1.xml", mManager);
    load("K2.xml", mManager);
    EXPECT_EQ(mManager.getWidget(3)->getBaseSize(), Vector2(120, 80));
    // "sizeMM" alone does not resize an existing widget.
    EXPECT_EQ(mManager.getWidget(4)->getBaseSize(), Vector2(10, 10));
}

// Covers the attributes common to all kinds, the words "no" and "false" for a flag, and an
// orientation name that is not known, which falls back to portrait.
TEST_F(WidgetHelperTest, BaseAttributesAndOrientation)
{
    layout("O.xml",
           "  <Widget type=\"WT_LABEL\" id=\"1\" size=\"0 0 40 20\" pos=\"0 0 100 100\" orientation=\"Landscape_Up\" "
           "visible=\"false\" enabled=\"no\" layer=\"7\"/>\n"
           "  <Widget type=\"WT_FINGER_CATCHER\" id=\"2\" orientation=\"sideways\"/>\n");
    load("O.xml", mManager);
    Widget* one = mManager.getWidget(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getOrientation(), Ostra::WO_LANDSCAPE_UP);
    // The 40 x 20 label is turned, so its box is 20 wide and 40 high around (100, 100): 100 - 10 =
    // 90 and 100 - 20 = 80. Unturned, the corner would be (80, 90).
    EXPECT_EQ(one->getAABB().Min, Vector2(90, 80));  // box exchanged
    EXPECT_FALSE(one->isVisible());
    EXPECT_FALSE(one->isEnabled());
    EXPECT_EQ(one->getLayer(), 7);
    // The manager's count grows to the highest layer used plus one.
    EXPECT_EQ(mManager.mLayerCount, 8);
    EXPECT_EQ(mManager.getWidget(2)->getOrientation(), Ostra::WO_PORTRAIT_UP);
}

// Separates three cases: a requested file that is not there, one whose root element is not
// Widgets, and a base that is not there. The first two answer false and make nothing, while the
// last still answers true.
TEST_F(WidgetHelperTest, MissingFilesAndUnknownParents)
{
    std::string const out = OstraTest::captureLog([&] {
        EXPECT_EQ(load("nothing.xml", mManager), std::vector<bool>({false}));
        mDir.write("L/Wrong.xml", "<Other><Widget type=\"WT_LABEL\" id=\"1\"/></Other>");
        EXPECT_EQ(load("Wrong.xml", mManager), std::vector<bool>({false}));
        EXPECT_EQ(widgetCount(mManager), 0);

        // A missing base is skipped; the requested file is still applied.
        layout("Orphan.xml", "  <Widget type=\"WT_LABEL\" id=\"1\" parent=\"9\" pos=\"0 0 5 5\"/>\n",
               " baseLayoutFile=\"/L/gone.xml\"");
        EXPECT_EQ(load("Orphan.xml", mManager), std::vector<bool>({true}));
    });
    EXPECT_NE(out.find("missing content: layout '/L/nothing.xml'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("missing content: layout '/L/gone.xml'\n"), std::string::npos) << out;
    // A file that is there but not a layout is not missing.
    EXPECT_EQ(out.find("missing content: layout '/L/Wrong.xml'"), std::string::npos) << out;
    ASSERT_NE(mManager.getWidget(1), nullptr);
    // Without its parent the widget is placed as if it had none: only the offset of (5, 5) is
    // left.
    EXPECT_EQ(mManager.getWidget(1)->getLocalPosition(), Vector2(5, 5));
    EXPECT_NE(out.find("[Ostra] ERROR:Parent with id [9] has not yet been loaded. Place parent entry above child "
                       "entry!"),
              std::string::npos);
}

// A requested path with a platform tag of its own does no completion work:
// nothing is made, nobody is answered, and the path stays taken.
TEST_F(WidgetHelperTest, ARequestedPathWithAPlatformTagIsNeverCompleted)
{
    layout("Tagged-HD.xml", "  <Widget type=\"WT_LABEL\" id=\"1\"/>\n");
    // An empty list means that `done` was not called, which differs from a false answer.
    EXPECT_TRUE(load("Tagged-HD.xml", mManager).empty());
    EXPECT_EQ(widgetCount(mManager), 0);
    // The first load still holds the path, so the second is refused with a message, and a refusal
    // does not call `done` either.
    std::string const out = OstraTest::captureLog([&] { EXPECT_TRUE(load("Tagged-HD.xml", mManager).empty()); });
    EXPECT_EQ(out, "[Ostra] ERROR:Already trying to load widget file: /L/Tagged-HD.xml\n");
}

// Loop1 asks for Loop2, which asks for Loop1 again. The chain is cut there, and each of the two
// files is applied once. Self.xml is the shortest such loop and must still make its own widget.
TEST_F(WidgetHelperTest, BaseChainThatComesBackStopsAtTheRepeat)
{
    layout("Loop1.xml", "  <Widget type=\"WT_LABEL\" id=\"1\" textNT=\"one\"/>\n", " baseLayoutFile=\"/L/Loop2.xml\"");
    layout("Loop2.xml", "  <Widget type=\"WT_LABEL\" id=\"2\" textNT=\"two\"/>\n", " baseLayoutFile=\"/L/Loop1.xml\"");
    layout("Self.xml", "  <Widget type=\"WT_LABEL\" id=\"3\"/>\n", " baseLayoutFile=\"/L/Self.xml\"");
    std::vector<bool> done;
    std::string log = OstraTest::captureStderr([&] { done = load("Loop1.xml", mManager); });
    EXPECT_EQ(done, std::vector<bool>({true}));
    EXPECT_EQ(widgetCount(mManager), 2);
    EXPECT_NE(log.find("already in its chain"), std::string::npos) << log;

    log = OstraTest::captureStderr([&] { done = load("Self.xml", mManager); });
    EXPECT_EQ(done, std::vector<bool>({true}));
    // Self.xml is loaded into the same manager, so its label joins the two from the first loop.
    EXPECT_EQ(widgetCount(mManager), 3);
    EXPECT_NE(log.find("/L/Self.xml"), std::string::npos) << log;
}

// A kind from outside the engine: a bar whose four fill paddings come together
// or not at all.
class Bar : public Widget {
public:
    Bar(int id, Vector2 position, Vector2 size)
        : Widget(id, Ostra::WT_PROGRESS_BAR, position, size, Ostra::WO_PORTRAIT_UP, 1)
    {
    }
    // In the order left, right, top, bottom, which is the order of the names in readBar.
    float padding[4] = {0, 0, 0, 0};
};

// Returning false makes the loader skip the element. An element without the left padding returns
// true and leaves the array alone, which is what lets a widget keep the paddings copied from its
// prototype.
bool readBar(xmlNode* node, Bar& bar)
{
    char const* names[4] = {"fillPaddingL", "fillPaddingR", "fillPaddingT", "fillPaddingB"};
    if (!WidgetHelper::_hasAttribute(node, names[0])) {
        return true;
    }
    // All four names are checked before any value is stored, so a refused element leaves the bar's
    // paddings as they were.
    for (char const* name : names) {
        if (!WidgetHelper::_hasAttribute(node, name)) {
            WidgetHelper::_layoutFault(node, "separate fill paddings need all four sides");
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        bar.padding[i] = WidgetHelper::_parseFloat(node, names[i]);
    }
    return true;
}

// Loads the same file twice, first with no kind registered for bars and then with the test's own,
// to show that the loader knows kinds through the registry alone.
TEST_F(WidgetHelperTest, KindsPlugInThroughTheRegistry)
{
    layout("Bars.xml",
           "  <WidgetPrototype name=\"padded\" type=\"WT_PROGRESS_BAR\" fillPaddingL=\"1\" fillPaddingR=\"2\" "
           "fillPaddingT=\"3\" fillPaddingB=\"4\"/>\n"
           "  <Widget type=\"WT_PROGRESS_BAR\" id=\"1\" prototype=\"padded\"/>\n"
           "  <Widget type=\"WT_PROGRESS_BAR\" id=\"2\" fillPaddingL=\"1\" fillPaddingT=\"1\"/>\n"
           "  <Widget type=\"WT_MANIPULATOR\" id=\"3\"/>\n");
    // The engine's own progress bar steps aside for the test's kind and comes back at the end.
    Ostra::WidgetLayoutKind const engineBar = *WidgetHelper::findWidgetKind(Ostra::WT_PROGRESS_BAR);
    // The engine's kind was copied by value just above. It has to be copied first, because once it
    // is unregistered findWidgetKind returns null for this type.
    WidgetHelper::unregisterWidgetKind(Ostra::WT_PROGRESS_BAR);

    // Unregistered, a kind makes nothing (logged).
    std::string log = OstraTest::captureStderr([&] { load("Bars.xml", mManager); });
    EXPECT_EQ(widgetCount(mManager), 0);
    EXPECT_NE(log.find("no widget kind is registered for type 11"), std::string::npos) << log;

    WidgetHelper::registerWidgetKind(Ostra::WT_PROGRESS_BAR, Ostra::makeWidgetLayoutKind<Bar>(&readBar));
    log = OstraTest::captureStderr([&] { load("Bars.xml", mManager); });
    WidgetHelper::unregisterWidgetKind(Ostra::WT_PROGRESS_BAR);

    EXPECT_EQ(widgetCount(mManager), 1);  // bar 2 is skipped, the manipulator makes nothing
    auto* one = get<Bar>(mManager, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->padding[3], 4.0f);  // copied from the prototype
    EXPECT_EQ(mManager.getWidget(2), nullptr);
    // readBar gives only the message; file and line are put in front by _layoutFault.
    EXPECT_NE(log.find("/L/Bars.xml, line 5: separate fill paddings need all four sides"), std::string::npos) << log;
    EXPECT_EQ(log.find("type 7"), std::string::npos) << log;
    EXPECT_EQ(WidgetHelper::findWidgetKind(Ostra::WT_PROGRESS_BAR), nullptr);
    EXPECT_NE(WidgetHelper::findWidgetKind(Ostra::WT_PUSH_BUTTON), nullptr);
    // The registry is shared by the whole process, so tests that run later rely on the engine's
    // kind being back.
    WidgetHelper::registerWidgetKind(Ostra::WT_PROGRESS_BAR, engineBar);
}

// Each faulty element or value has to be passed over by itself: the load still answers true, and
// the sound parts around it are applied.
TEST_F(WidgetHelperTest, FaultyElementsAndValuesAreLoggedAndSkipped)
{
    layout("Bad.xml",
           "  <WidgetPrototype name=\"p\" type=\"WT_LABEL\" textNT=\"label\"/>\n"
           "  <WidgetPrototype name=\"nameless type\"/>\n"
           "  <Widget id=\"1\"/>\n"
           "  <Widget type=\"WT_BUTTON\" id=\"2\"/>\n"
           "  <Widget type=\"WT_PUSH_BUTTON\" id=\"3\" prototype=\"p\" textNT=\"own\" pos=\"0 0 7 8\"/>\n"
           "  <Widget type=\"WT_LABEL\" id=\"4\" pos=\"nan 0.5\" size=\"0.1 0.1\" forceAspect=\"4:0\"/>\n"
           "  <Widget type=\"WT_LABEL\" id=\"5\" angleDegrees=\"inf\" numTiles=\"1 nan\" textScale=\"-nan\"/>\n");
    // Bad.xml is the base and is applied first, so its label prototype "p" already exists when
    // this file tries to define a button under the same name. The first definition stays.
    layout("Bad2.xml", "  <WidgetPrototype name=\"p\" type=\"WT_PUSH_BUTTON\"/>\n"
                       "  <Widget type=\"WT_LABEL\" id=\"6\" prototype=\"p\"/>\n",
           " baseLayoutFile=\"/L/Bad.xml\"");
    std::vector<bool> done;
    std::string log = OstraTest::captureStderr([&] { done = load("Bad2.xml", mManager); });
    EXPECT_EQ(done, std::vector<bool>({true}));
    EXPECT_EQ(widgetCount(mManager), 4);  // 3, 4, 5, 6
    EXPECT_NE(log.find("line 4: <WidgetPrototype> has no known type (\"\")"), std::string::npos) << log;
    EXPECT_NE(log.find("line 5: <Widget> has no known type (\"\")"), std::string::npos) << log;
    EXPECT_NE(log.find("<Widget> has no known type (\"WT_BUTTON\")"), std::string::npos) << log;
    // The widget is still made, without the prototype, so button 3 keeps its own caption and
    // place.
    EXPECT_NE(log.find("Error! widget and its prototype are different types: 3 is 1, prototype is 10"),
              std::string::npos) << log;
    EXPECT_NE(log.find("prototype \"p\" was made earlier with another type"), std::string::npos) << log;
    EXPECT_NE(log.find("pos is not a finite screen coordinate"), std::string::npos) << log;
    EXPECT_NE(log.find("forceAspect is not a positive ratio"), std::string::npos) << log;

    auto* three = get<Ostra::Widget_PushButton>(mManager, 3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getText(), "own");
    EXPECT_EQ(three->getLocalPosition(), Vector2(7, 8));
    Widget* four = mManager.getWidget(4);
    // One bad number drops the whole pos: the valid 0.5 beside it would otherwise have given a Y
    // of 160.
    EXPECT_EQ(four->getLocalPosition(), Vector2(0, 0));
    // The width is 0.1 x 480 = 48, and with a ratio of 1 the height becomes 48 too, not the 32
    // that the size attribute asks for.
    EXPECT_EQ(four->getBaseSize(), Vector2(48, 48));  // the ratio falls back to 1
    auto* five = get<Ostra::Widget_Label>(mManager, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getLocalAngle(), 0.0f);
    // The valid 1 is dropped together with the nan, which leaves the tile at its default.
    EXPECT_EQ(five->getTile(), Vector2(0, 0));
    EXPECT_EQ(five->getTextScale(), 1.0f);
    // Bad.xml's label prototype survives into Bad2.xml's widget 6.
    auto* six = get<Ostra::Widget_Label>(mManager, 6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->getText(), "label");
}

// A file source that answers reads only when told, as a slow archive would.
class DeferredSource : public Ostra::FileHandler {
public:
    // Everything needed to answer a read after readFile has returned.
    struct Request {
        std::string name;
        Ostra::SharedPtr<Ostra::Callback> callback;
        Ostra::PropertyList userData;
    };

    // Reports every file as absent, even those in `files`; only reads are answered from the map.
    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                    Ostra::PropertyList const& userData) override
    {
        Ostra::FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }
    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback> callback,
                  Ostra::PropertyList const& userData) override
    {
        // Nothing is answered here. The load that asked stays open until answerAll runs.
        mPending.push_back({name, callback, userData});
    }
    std::string getName() override { return "deferred"; }

    // Answers the waiting reads, oldest first, until none is left.
    void answerAll()
    {
        while (!mPending.empty()) {
            // Copied and taken off the list before it is answered, because the callback may ask
            // for a base layout and so push onto mPending while it runs. A reference into the
            // vector could then dangle.
            Request request = mPending.front();
            mPending.erase(mPending.begin());
            auto found = files.find(request.name);
            if (found == files.end()) {
                Ostra::FileManager::getInstancePtr()->_readFail(request.name, this, request.callback,
                                                                request.userData);
                continue;
            }
            // The text is copied without a closing null; its length travels beside it in the
            // parameters.
            char* buffer = new char[found->second.size()];
            found->second.copy(buffer, found->second.size());
            Ostra::FileManager::getInstancePtr()->_readSuccess(request.name, this);
            Ostra::FileManager::ReadFileCallbackParameters params{request.name, buffer, found->second.size(),
                                                                  request.name, getName(), request.userData};
            // `params` lives on the stack, so it is valid only until invoke returns.
            request.callback->invoke(&params);
        }
    }

    std::map<std::string, std::string> files;
    std::vector<Request> mPending;
};

// Both chains use widget id 1 and a prototype called "p", so any state shared between the two
// loads would show up as the wrong caption. P's base is requested only after P.xml has been read
// and queues behind Q.xml, which keeps both loads open at the same time.
TEST_F(WidgetHelperTest, LoadsAnsweredLaterKeepTheirOwnChainsAndPrototypes)
{
    DeferredSource source;
    Ostra::FileManager::getInstancePtr()->addFileHandler(10, &source);
    source.files["/L/P.xml"] =
        "<Widgets baseLayoutFile=\"/L/PBase.xml\"><Widget type=\"WT_LABEL\" id=\"1\" prototype=\"p\"/></Widgets>";
    source.files["/L/PBase.xml"] =
        "<Widgets><WidgetPrototype name=\"p\" type=\"WT_LABEL\" textNT=\"from P\"/></Widgets>";
    source.files["/L/Q.xml"] =
        "<Widgets baseLayoutFile=\"/L/QBase.xml\"><Widget type=\"WT_LABEL\" id=\"1\" prototype=\"p\"/></Widgets>";
    source.files["/L/QBase.xml"] =
        "<Widgets><WidgetPrototype name=\"p\" type=\"WT_LABEL\" textNT=\"from Q\"/></Widgets>";

    Ostra::WidgetManager other(nullptr, Vector2(480, 320));
    mDone.clear();
    // Called directly, since load() would clear mDone and expect the answer at once.
    WidgetHelper::loadWidgetsXML("/L/P.xml", &mManager, doneCallback());
    WidgetHelper::loadWidgetsXML("/L/Q.xml", &other, doneCallback());
    std::string const out =
        OstraTest::captureLog([&] { WidgetHelper::loadWidgetsXML("/L/P.xml", &mManager, doneCallback()); });
    // The first load of P.xml is still waiting, so a second request for the same path is refused.
    // It gets no answer, which is why two values arrive in the end and not three.
    EXPECT_EQ(out, "[Ostra] ERROR:Already trying to load widget file: /L/P.xml\n");
    EXPECT_TRUE(mDone.empty());

    source.answerAll();
    // `source` is a local object, so the FileManager must let go of it before the test ends.
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&source);
    EXPECT_EQ(mDone, std::vector<bool>({true, true}));
    ASSERT_NE(get<Ostra::Widget_Label>(mManager, 1), nullptr);
    ASSERT_NE(get<Ostra::Widget_Label>(other, 1), nullptr);
    EXPECT_EQ(get<Ostra::Widget_Label>(mManager, 1)->getText(), "from P");
    EXPECT_EQ(get<Ostra::Widget_Label>(other, 1)->getText(), "from Q");
    EXPECT_EQ(widgetCount(mManager), 1);
}

}  // namespace
