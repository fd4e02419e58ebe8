// The door screens' base on layouts written for the test: how many tube
// segments the content needs (capped at 12, the upper half upside down),
// where the door goes, and a door that cannot open.
#include "game/screens/Screen_TubeScreen.h"

#include "DoorScreensFixture.h"
#include "LogCapture.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ostra;

// A tube screen that loads "SN_TubeTest.xml" and counts its way out.
class TestTube : public Tarrow::Screen_TubeScreen {
public:
    TestTube() : Screen_TubeScreen(Tarrow::ST_HUB) {}
    void enter() override { _loadLayout("TubeTest"); }
    void update(float dt, bool isTop) override { Screen_TubeScreen::update(dt, isTop); }
    void draw(int layer) override { Screen_TubeScreen::draw(layer, false); }
    void _nextScreen() override { ++nextScreens; }
    void _finishedLoadingWidgets(void* data) override
    {
        if (layoutLoadedFlag(data) && finalize) {
            _finalizeWidgets(nullptr);
        }
    }
    int nextScreens = 0;
    bool finalize = true;
};

// The tube's widgets with a segment step of `step` units, and a content
// widget (33) centred at `contentY` with height 20 when contentY >= 0.
std::string layout(int step, int contentY)
{
    std::string text = "<?xml version=\"1.0\"?>\n<Widgets texturePath=\"/Tarrow/Textures/\">\n"
                       "<Widget type=\"WT_LABEL\" id=\"10\" pos=\"0.5 0 0 0\" size=\"0 0 40 40\" texBGName=\"white.png\"/>\n"
                       "<Widget type=\"WT_LABEL\" id=\"11\" pos=\"0.5 0 0 " +
                       std::to_string(step) +
                       "\" size=\"0 0 40 40\"/>\n"
                       "<Widget type=\"WT_LABEL\" id=\"30\" pos=\"0 0 110 210\" size=\"0 0 80 90\"/>\n"
                       "<Widget type=\"WT_LABEL\" id=\"31\" pos=\"0 0 100 200\" size=\"0 0 96 100\"/>\n";
    if (contentY >= 0) {
        text += "<Widget type=\"WT_LABEL\" id=\"33\" pos=\"0 0 160 " + std::to_string(contentY) +
                "\" size=\"0 0 20 20\"/>\n";
    }
    return text + "</Widgets>\n";
}

class TubeScreenTest : public DoorTest::Fixture {
protected:
    TestTube* openTube(std::string const& text, bool finalize = true)
    {
        mDir.write("tube/Tarrow/Data/SN_TubeTest.xml", text);
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.file("tube"), 0);
        return open<TestTube>(Tarrow::ST_HUB, [finalize]() -> GameScreen* {
            auto* tube = new TestTube();
            tube->finalize = finalize;
            return tube;
        });
    }
    static int segments(TestTube* tube)
    {
        int count = 0;
        while (tube->mWidgetManager->getWidget(12 + count)) {
            ++count;
        }
        return count;
    }
};

TEST_F(TubeScreenTest, SegmentsCoverTheContentUpToTwelve)
{
    struct Case {
        int step;
        int contentY;  // -1: no content widget
        int expected;
    };
    // The screen is 480 high; content below it stretches the column.
    Case const cases[] = {
        {48, -1, 10},  {70, -1, 6},   {48, 590, 12}, {48, 900, 12},
        {100, 590, 6}, {600, -1, 0},  {0, -1, 0},  {68, -1, 7},
    };
    for (Case const& c : cases) {
        TestTube* tube = openTube(layout(c.step, c.contentY));
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(segments(tube), c.expected) << c.step << " " << c.contentY;
        for (int i = 0; i < c.expected; ++i) {
            Widget* segment = widget(tube, 12 + i);
            EXPECT_FLOAT_EQ(segment->getLocalAngle(), i < c.expected / 2 ? 3.14159265f : 0.0f) << i;
            EXPECT_FLOAT_EQ(segment->getLocalPosition().Y, float(c.step * i)) << i;
        }
        for (int id : {10, 11, 30, 31}) {
            EXPECT_FALSE(visible(tube, id)) << id;
        }
        ScreenManager::resetForTests();
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 1);
        Tarrow::ScreenLoader::install();
        ScreenManager::addScreenLoader(makeCallback(static_cast<DoorTest::Fixture*>(this), &Fixture::makeScreen), 5);
    }
}

TEST_F(TubeScreenTest, DoorSitsCentredUnderTheContentAtItsOffset)
{
    TestTube* tube = openTube(layout(48, 590));
    ASSERT_NE(tube, nullptr);
    // Content bottom 600; the anchor is a quarter of its height further down, less 50.
    Vector2 const anchor = widget(tube, 31)->getLocalPosition();
    EXPECT_FLOAT_EQ(anchor.X, ScreenCoord::sScreenSize.X * 0.5f);
    EXPECT_FLOAT_EQ(anchor.Y, 600.0f + 25.0f - 50.0f);
    EXPECT_EQ(tube->mDoorOffset, Vector2(10.0f, 10.0f));
    EXPECT_EQ(widget(tube, 30)->getLocalPosition(), anchor + Vector2(10.0f, 10.0f));
    ASSERT_NE(tube->mDoor, nullptr);
    ASSERT_NE(tube->mDoorFrame, nullptr);
    EXPECT_EQ(tube->mDoorAnchor, widget(tube, 31));
    // Both sprites are stretched to the anchor's size.
    Vector2 const size = tube->mDoor->getCurrentSize() * tube->mDoor->getLocalScale();
    EXPECT_NEAR(size.X, 96.0f, 1e-3f);
    EXPECT_NEAR(size.Y, 100.0f, 1e-3f);

    tube->_openDoor();
    EXPECT_EQ(tube->nextScreens, 0);
    frames(60);
    EXPECT_EQ(tube->nextScreens, 1);
}

// Only the end of the door's "OPEN" moves on: the start of "OPEN", or another
// animation of the door ending, does nothing.
TEST_F(TubeScreenTest, OnlyTheEndOfOpenMovesOn)
{
    TestTube* tube = openTube(layout(48, -1));
    ASSERT_NE(tube, nullptr);
    ASSERT_NE(tube->mDoor, nullptr);
    SharedPtr<SpriteAnimation> const open = tube->mDoor->getAnimation("OPEN");
    SharedPtr<SpriteAnimation> const closed = tube->mDoor->getAnimation("CLOSED");
    ASSERT_NE(open.get(), nullptr);
    ASSERT_NE(closed.get(), nullptr);
    struct Case {
        char const* name;
        SharedPtr<SpriteAnimation> animation;
        int event;
        int nextScreens;
    };
    Case const cases[] = {
        {"another animation finished", closed, SpriteAnimation::EV_FINISHED, 0},
        {"OPEN started", open, 1, 0},
        {"OPEN looped", open, SpriteAnimation::EV_LOOPED, 0},
        {"OPEN passed a marker", open, SpriteAnimation::EV_MARKER, 0},
        {"no animation", SharedPtr<SpriteAnimation>(), SpriteAnimation::EV_FINISHED, 0},
        {"OPEN finished", open, SpriteAnimation::EV_FINISHED, 1},
    };
    for (Case const& c : cases) {
        tube->nextScreens = 0;
        SpriteAnimationEventCallbackParameters event{tube->mDoor, c.animation, c.event, -1};
        tube->mDoor->animationEventCallback->invoke(&event);
        EXPECT_EQ(tube->nextScreens, c.nextScreens) << c.name;
    }
    // The frame reports to the same place.
    tube->nextScreens = 0;
    SpriteAnimationEventCallbackParameters event{tube->mDoorFrame, open, SpriteAnimation::EV_FINISHED, -1};
    tube->mDoorFrame->animationEventCallback->invoke(&event);
    EXPECT_EQ(tube->nextScreens, 1);
}

// A layout without the door's widgets (30, 31) finishes with neither
// segments nor door and says so; the screen still updates, draws and, with
// no door to open, moves on at once.
TEST_F(TubeScreenTest, ALayoutWithoutTheDoorWidgetsIsNamedAndStillMovesOn)
{
    std::string text = layout(48, -1);
    for (std::string const id : {"id=\"30\"", "id=\"31\""}) {
        size_t const at = text.rfind("<Widget", text.find(id));
        text.erase(at, text.find('\n', at) + 1 - at);
    }
    ASSERT_EQ(text.find("id=\"31\""), std::string::npos);
    TestTube* tube = nullptr;
    std::string const log = OstraTest::captureLog([&] { tube = openTube(text); });
    ASSERT_NE(tube, nullptr);
    EXPECT_NE(log.find("layout lacks the tube or door widgets"), std::string::npos) << log;
    EXPECT_EQ(tube->mDoor, nullptr);
    EXPECT_EQ(tube->mDoorFrame, nullptr);
    EXPECT_EQ(segments(tube), 0);
    frames(2);
    tube->draw(1);
    tube->_openDoor();
    EXPECT_EQ(tube->nextScreens, 1);
}

TEST_F(TubeScreenTest, ADoorThatCannotOpenMovesOnAtOnce)
{
    TestTube* tube = openTube(layout(48, -1), false);
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(tube->mDoor, nullptr);
    frames(2);  // update and draw without sprites
    tube->draw(1);
    tube->_openDoor();
    EXPECT_TRUE(tube->mDoorOpening);
    EXPECT_EQ(tube->nextScreens, 1);
}

}  // namespace
