// The cutscene player: reading scripts (section by section, cameras, element
// kinds, draw layers, faulty children), the cue windows and the show's end,
// camera moves, and one draw with a parallax element and a camera quad.
#include "game/screens/CutscenePuppetShow.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/SceneGraph/DrawableNode.h"
#include "Ostra/Screens/Transition.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Ostra::Vector2;
using Tarrow::ParallaxPuppetShow;

// Feeds small hand-written scripts to the cutscene player and checks what it keeps, when its cues
// fire and what it draws. Most tests follow one path: load() writes the script and starts reading
// it, updatesToLoad() drives updates of no length until the show is ready, and then start(),
// update() or a direct _fireCameraMoves() plays it. The expectations read the show's own members,
// so renaming or retyping those breaks the tests at compile time. The curve manager, the screen
// size and the quad's texture coordinates are shared by all shows, which is why the set-up resets
// the first two for every test.
class CutscenePuppetShowTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        // A skip raised in the base set-up only returns from that function, so this one has to ask
        // and leave by itself.
        if (IsSkipped()) {
            return;
        }
        // Several scripts here are broken on purpose, and their complaints would otherwise fill
        // the test output.
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::CurveManager::resetForTests();
        // Cameras without an aspect take the screen's, so the default sizes expected below come
        // from 64 / 48. A test needing another screen sets it after this.
        Ostra::ScreenCoord::sScreenSize = Vector2(64, 48);  // a 4:3 screen
    }
    void TearDown() override
    {
        Ostra::CurveManager::resetForTests();
        OstraTest::GLDrawingTest::TearDown();
    }

    // Writes `body` inside a PuppetShow root and starts reading it.
    void load(ParallaxPuppetShow& show, std::string const& body)
    {
        // The file is written relative to the test folder but opened with a leading slash. The
        // first section is already read when init() returns, so a test can look at the state of a
        // one-section script straight away.
        mDir.write("S/show.xml", "<PuppetShow>" + body + "</PuppetShow>");
        show.init("/S/show.xml");
    }
    // Updates (with dt 0) until loaded; the number of updates it took, -1 when it never loads.
    static int updatesToLoad(ParallaxPuppetShow& show)
    {
        // The bound turns a script that never finishes into -1 instead of a hang. As the first
        // section is read on arrival, a root with n children gives n - 1. Updates of length 0 keep
        // the show's clock still while loading.
        for (int i = 0; i < 64; ++i) {
            if (show.mLoaded) {
                return i;
            }
            show.update(0.0f);
        }
        // The flag is looked at before each update, so the outcome of the 64th one still has to be
        // read here.
        return show.mLoaded ? 64 : -1;
    }
    // A missing element and one without a node both give -99999, a layer no test expects, so
    // either fails the comparison instead of crashing on a null pointer.
    static int layerOf(ParallaxPuppetShow& show, std::string const& name)
    {
        ParallaxPuppetShow::ShowElement* element = show.findElement(name);
        return element && element->mNode ? element->mNode->getLayer() : -99999;
    }
};

// Each block builds a new show, because the loaded and failed flags of one script must not carry
// over into the next.
TEST_F(CutscenePuppetShowTest, ReadsOneSectionPerUpdateAndSkipsWhatIsNotASection)
{
    {
        ParallaxPuppetShow show;
        load(show, "<Scene><Duration value='4'/></Scene>");
        EXPECT_TRUE(show.mLoaded) << "a single section loads as the file arrives";
        EXPECT_EQ(show.mDuration, 4.0f);
        // The document is let go once the last section is read, so nothing in a loaded show may
        // still point into it.
        EXPECT_EQ(show.mXmlDoc, nullptr);
    }
    {
        ParallaxPuppetShow show;
        load(show, "<Scene/><!-- note --><Unknown/><ColorCues/>");
        // Four children stand under the root. The first is consumed on arrival, which leaves three
        // for the updates counted next.
        EXPECT_FALSE(show.mLoaded);
        EXPECT_EQ(updatesToLoad(show), 3);  // the comment and the stranger cost an update each
    }
    {
        ParallaxPuppetShow show;
        load(show, "<!-- only a note -->");
        // Compare the empty root further down: a comment or white space counts as content and
        // loads, while a root with no child at all fails.
        EXPECT_FALSE(show.mFailed);
        EXPECT_EQ(updatesToLoad(show), 0) << "a root of notes alone is an empty show";
        EXPECT_EQ(show.mXmlDoc, nullptr);
    }
    {
        ParallaxPuppetShow show;
        load(show, "  \n  ");
        EXPECT_EQ(updatesToLoad(show), 0) << "so is a root of white space";
        EXPECT_TRUE(show.mElements.empty());
    }
    // A root with nothing inside could never finish loading: its owner is told instead.
    for (char const* bad : {"<Other/>", "not xml at all", "", "<PuppetShow/>"}) {
        ParallaxPuppetShow show;
        mDir.write("S/bad.xml", bad);
        show.init("/S/bad.xml");
        // Starting a show that has failed must not make it play or load.
        show.start();
        EXPECT_TRUE(show.mFailed) << bad;
        // A failed show goes on returning true from update(), so the return value alone cannot
        // tell an owner that it is broken. mFailed is what must be asked.
        EXPECT_TRUE(show.update(1.0f)) << bad;
        EXPECT_FALSE(show.mLoaded) << bad;
        show.draw();  // nothing to draw, and no fault
    }
    // A file that does not exist ends in the same state as a malformed one, here without start()
    // having been called.
    ParallaxPuppetShow missing;
    missing.init("/S/none.xml");
    EXPECT_TRUE(missing.update(0.1f));
    EXPECT_FALSE(missing.mLoaded);
    EXPECT_TRUE(missing.mFailed);

    // The counterpart to the failures above: the shortest usable script leaves the flag clear.
    ParallaxPuppetShow good;
    load(good, "<Scene/>");
    EXPECT_FALSE(good.mFailed);
}

// Size comes from 'size' if given, otherwise from one side and the aspect. Width 40 at 4:1 gives a
// height of 10, and height 12 on the 64 x 48 screen gives a width of 16.
TEST_F(CutscenePuppetShowTest, CamerasTakeTheirSizeAndASecondOfTheSameNameReplacesTheFirst)
{
    ParallaxPuppetShow show;
    load(show, "<Scene>"
               "<CameraCurves pos_x='/C/x.xml' pos_y='/C/y.xml' height='/C/h.xml'/>"
               "<Camera name='A' pos='1 2' height='30' aspect='2:1' isMainCamera='1'/>"
               "<Camera name='B' width='40' aspect='4:1'/>"
               "<Camera name='C' size='10 20' height='99'/>"
               "<Camera height='12'/>"
               "<Camera name='A' height='10' aspect='1'/>"
               "</Scene>");
    ASSERT_GE(updatesToLoad(show), 0);
    // Five Camera tags leave four entries: the second A takes over the first one's place, and the
    // one without a name is filed as "CAMERA".
    ASSERT_EQ(show.mCameras.size(), 4u);
    // The main camera is a pointer into the map. The second A lacks isMainCamera, yet the pointer
    // stays valid and shows the new values, so replacing must write into the existing entry and
    // not erase and insert it.
    EXPECT_EQ(show.mMainCamera, &show.mCameras["A"]) << "the entry stays the main camera";
    EXPECT_EQ(show.mMainCamera->mAnimations, nullptr) << "curves before the main camera are ignored";
    EXPECT_EQ(show.mCameras["A"].mCamera.getSize(), Vector2(10, 10));
    EXPECT_EQ(show.mCameras["A"].mAnimHeight, 10.0f);
    EXPECT_EQ(show.mCameras["B"].mCamera.getSize(), Vector2(40, 10));
    EXPECT_EQ(show.mCameras["C"].mCamera.getSize(), Vector2(10, 20)) << "size wins over height";
    Vector2 const fallback = show.mCameras["CAMERA"].mCamera.getSize();
    EXPECT_FLOAT_EQ(fallback.X, 16.0f) << "the screen's aspect by default";
    EXPECT_EQ(fallback.Y, 12.0f);
}

// Covers how type names are matched, how many corners a quad accepts and how depths become layers.
// The three spellings of camera_quad show that case does not matter.
TEST_F(CutscenePuppetShowTest, ElementKindsQuadPointsAndDrawLayers)
{
    writePng("T/pic.png", 4, 2, std::vector<Ostra::Color>(8, OstraTest::kRed));
    ParallaxPuppetShow show;
    load(show, "<Elements>"
               "<Element type='CAMERA_Quad' name='q4' camera='X' quadPoints='0 0;1 0;0 1;1 1' depth='1'/>"
               "<Element type='camera_quad' name='q3' camera='X' quadPoints='1 1;2 2;3 3'/>"
               "<Element type='Camera_Quad' name='q5' camera='X' quadPoints='1 1;2 2;3 3;4 4;5 5'/>"
               "<Element type='banana' name='far' spriteImage='/T/pic.png' depth='-2.5' layer_bias='3'/>"
               "<Element type='sprite' name='mid' spriteImage='/T/pic.png' size='8 8' visible='no'/>"
               "<Element type='sprite' name='near' spriteImage='/T/pic.png' depth='1' layer_bias='-7'/>"
               "<Element type='sprite' name='blank'/>"
               "</Elements>");
    ASSERT_GE(updatesToLoad(show), 0);
    EXPECT_EQ(show.findElement("q4")->mType, ParallaxPuppetShow::ET_CAMERA_QUAD);
    EXPECT_EQ(show.findElement("q4")->mQuadPoints[3], Vector2(1, 1));
    // Three or five points are not cut down or filled up. Any count but four leaves all corners at
    // zero, so a half-read quad never appears.
    for (char const* name : {"q3", "q5"}) {
        for (Vector2 const& corner : show.findElement(name)->mQuadPoints) {
            EXPECT_EQ(corner, Vector2(0, 0)) << name;
        }
    }
    // An unknown type falls back to a sprite, as "banana" does here.
    EXPECT_EQ(show.findElement("far")->mType, ParallaxPuppetShow::ET_SPRITE);
    // A sprite without a picture is still kept and can be found by name, but has no node. Code
    // walking the elements has to allow for that null.
    EXPECT_EQ(show.findElement("blank")->mNode, nullptr);
    EXPECT_FALSE(show.findElement("mid")->mVisible);

    // Without "size" the frame is the picture with its height negated (upright on a y-up camera).
    auto* far = static_cast<Ostra::Sprite*>(show.findElement("far")->mNode);
    // The picture is 4 x 2, hence (4, -2). An explicit size, as for "mid", is taken with its signs
    // as written.
    EXPECT_EQ(far->getCurrentSize(), Vector2(4, -2));
    EXPECT_EQ(static_cast<Ostra::Sprite*>(show.findElement("mid")->mNode)->getCurrentSize(), Vector2(8, 8));

    // The lowest depth -2.5 gives offset 2: (depth + 2) x 100 + bias.
    EXPECT_EQ(layerOf(show, "far"), -50 + 3);
    // "mid" names no depth and counts as depth 0: (0 + 2) x 100 = 200. The offset lifts the whole
    // show by whole steps only, so "far" at -2.5 still ends below zero.
    EXPECT_EQ(layerOf(show, "mid"), 200);
    EXPECT_EQ(layerOf(show, "near"), 300 - 7);

    // With no negative depth there is no offset: 0.5 and 3 become 50 and 300 directly.
    ParallaxPuppetShow shallow;
    load(shallow, "<Elements><Element type='sprite' name='a' spriteImage='/T/pic.png' depth='0.5'/>"
                  "<Element type='sprite' name='b' spriteImage='/T/pic.png' depth='3'/></Elements>");
    ASSERT_GE(updatesToLoad(shallow), 0);
    EXPECT_EQ(layerOf(shallow, "a"), 50);
    EXPECT_EQ(layerOf(shallow, "b"), 300);
}

// One script holds a fault for nearly every kind of child, each beside a usable one or alone in
// its section. The load has to reach the end, drop only the faulty children and leave a show that
// can be played and drawn.
TEST_F(CutscenePuppetShowTest, FaultyChildrenAreSkippedAndExtremeNumbersHeld)
{
    ParallaxPuppetShow show;
    load(show, "<Scene><Duration/><Camera name='Z' height='-5' isMainCamera=''/><RenderBuffer "
               "sizeByScreenWidthPercent='1e30'/></Scene>"
               "<Elements><Element name='no_type'/><Element type='sprite'/>"
               "<Element type='skeleton' name='sk'/><Element type='camera_quad' name='cq'/>"
               "<Element type='sprite' name='a_name_longer_than_a_scene_node_can_hold_at_all_' spriteImage='/x'/>"
               "<Element type='sprite' name='deep' spriteImage='/T/none.png' depth='1e30' layer_bias='99999999999'/>"
               "</Elements>"
               "<CameraMoves><CameraMove time='nan' cameraName='Z' startPos='0 0' duration='1'/>"
               "<CameraMove cameraName='Z'/></CameraMoves>"
               "<Transitions><Transition time='1' type='block'/>"
               "<Transition time='1' type='sparkle' duration='0.5'><Property name='fontName' value='normal'/>"
               "</Transition></Transitions>"
               "<Choreography><ElementAnimation element='deep'/><ElementAnimation name='x' element='nobody'/>"
               "<ElementAnimation name='m' element='deep'><Movement time='0'/><SpriteAnimation time='1'/>"
               "<SkeletonAnimation time='0' anim='a' mode='7'/></ElementAnimation></Choreography>"
               "<AnimationCues><Cue time='1' element='deep'/></AnimationCues>"
               "<ColorCues><Cue time='inf' element='deep' color='1 2 3'/></ColorCues>"
               "<VisibilityCues><Cue time='1' element='deep'/></VisibilityCues>");
    ASSERT_GE(updatesToLoad(show), 0);
    // A Duration without a value leaves the length at -1, and the updates at the end of this test
    // show that such a show does not run out.
    EXPECT_EQ(show.mDuration, -1.0f);
    EXPECT_EQ(show.mCameras["Z"].mCamera.getSize(), Vector2(64.0f / 48.0f * -5.0f, -5.0f)) << "a mirrored view";
    EXPECT_EQ(show.mMainCamera, &show.mCameras["Z"]) << "isMainCamera counts by presence";
    // Only "deep" survives. The others lack a type, a name or what their kind needs, or have a
    // name that is too long. A picture file that does not exist is no reason to drop an element.
    EXPECT_EQ(show.mElements.size(), 1u);
    // Depth 1e30 times 100 does not fit an int, and converting such a float is undefined in C++.
    // The depth part is therefore held at 100000000 and the bias at 100000, whose sum still fits.
    EXPECT_EQ(layerOf(show, "deep"), 100000000 + 100000) << "its layer and bias held inside an int";
    EXPECT_EQ(show.findElement("deep")->mDepth, 1e30f) << "the parallax keeps the script's depth";
    // One move has a time that is not a number and the other lacks its start and duration, so both
    // are dropped. A NaN time would fail every comparison with a cue window.
    EXPECT_TRUE(show.mCameraMoves.empty());
    // The first transition has no duration and is dropped. The second stays, though its type is
    // unknown.
    ASSERT_EQ(show.mTransitions.size(), 1u);
    EXPECT_EQ(show.mTransitions.begin()->second.mType, 1u) << "an unknown kind fades";
    EXPECT_FALSE(show.mTransitions.begin()->second.mProperties.keyExists("fontName")) << "a caption without text";
    // Each of the three cue lists held one cue that lacks its name, its colour's finite time or
    // its visible value, and none may reach playback.
    EXPECT_TRUE(show.mAnimationCues.empty());
    EXPECT_TRUE(show.mColorCues.empty());
    EXPECT_TRUE(show.mVisibilityCues.empty());
    ParallaxPuppetShow::ShowElement* deep = show.findElement("deep");
    ASSERT_NE(deep->mAnimations, nullptr);
    ASSERT_TRUE(deep->mAnimations->hasAnimation("m"));
    // The animation itself is kept although its Movement is not, so a cue naming "m" would still
    // find it.
    EXPECT_TRUE(deep->mAnimations->getAnimation("m")->getNodeTracks().empty()) << "no usable Movement";

    show.start();
    // Playing on and drawing once shows that what was kept has no loose ends, such as a node or
    // camera that is expected but absent.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(show.update(0.5f));
    }
    show.draw();
}

// Follows a Movement from the script to the node it moves, and checks which tracks an animation
// gets with and without one.
TEST_F(CutscenePuppetShowTest, MovementMakesAPositionTrack)
{
    writePng("T/pic.png", 2, 2, std::vector<Ostra::Color>(4, OstraTest::kRed));
    ParallaxPuppetShow show;
    load(show, "<Elements><Element type='sprite' name='s' spriteImage='/T/pic.png'/>"
               "<Element type='camera_quad' name='q' camera='A' quadPoints='0 0;1 0;0 1;1 1'/></Elements>"
               "<Choreography><ElementAnimation name='go' element='s'>"
               "<Movement time='0' startPos='0 0' endPos='10 20' duration='2'/></ElementAnimation>"
               "<ElementAnimation name='still' element='s'/>"
               "<ElementAnimation name='q' element='q'><SpriteAnimation time='0' anim='x' loop='yes'/>"
               "</ElementAnimation></Choreography>"
               "<AnimationCues><Cue time='0' element='s' name='go'/></AnimationCues>");
    // The animation aimed at the camera quad is there for this line: a SpriteAnimation on an
    // element that is no sprite must not stop the load.
    ASSERT_GE(updatesToLoad(show), 0);
    Ostra::AnimationManager* animations = show.findElement("s")->mAnimations;
    EXPECT_EQ(animations->getAnimation("go")->getNodeTracks().size(), 1u);
    EXPECT_TRUE(animations->getAnimation("still")->getNodeTracks().empty());
    EXPECT_EQ(animations->getAnimation("still")->getSpriteTracks().size(), 1u) << "joins even when empty";

    show.start();
    // The cue at 0 starts "go" within this same update, which also advances it by the full second.
    // Halfway through a movement of two seconds from (0, 0) to (10, 20) is (5, 10).
    show.update(1.0f);
    Vector2 const at = show.findElement("s")->mNode->getLocalPosition();
    EXPECT_NEAR(at.X, 5.0f, 0.01f);
    EXPECT_NEAR(at.Y, 10.0f, 0.01f);
}

// Counts the "started" events of one element's animations.
struct StartCounter {
    int started = 0;
    void onEvent(void* data)
    {
        // The comparison adds 1 for a start and 0 for other events, so ends or loops reported to
        // the same callback do not disturb the count.
        started += static_cast<Ostra::AnimationEventCallbackParameters*>(data)->event == Ostra::AET_STARTED;
    }
};

// Steps of half a second put the cues at 0 and 1 exactly on frame edges, where the kinds differ:
// animation windows include both ends, colour and visibility windows only the later one. Binary
// floats hold 0.5 and its multiples exactly, so the edges are hit without rounding.
TEST_F(CutscenePuppetShowTest, CueWindowsAndTheEndOfTheShow)
{
    writePng("T/pic.png", 2, 2, std::vector<Ostra::Color>(4, OstraTest::kRed));
    ParallaxPuppetShow show;
    load(show, "<Scene><Duration value='2'/></Scene>"
               "<Elements><Element type='sprite' name='s' spriteImage='/T/pic.png'/>"
               "<Element type='sprite' name='t' spriteImage='/T/pic.png'/></Elements>"
               "<Choreography><ElementAnimation name='a' element='s'/><ElementAnimation name='b' element='t'/>"
               "</Choreography>"
               "<AnimationCues><Cue time='0' element='s' name='a'/><Cue time='1' element='t' name='b'/>"
               "<Cue time='1' element='s' name='missing'/></AnimationCues>"
               "<ColorCues><Cue time='0' element='s' color='0 255 0'/><Cue time='1' element='t' color='0 0 255'/>"
               "</ColorCues>"
               "<VisibilityCues><Cue time='1' element='t' visible='no'/></VisibilityCues>");
    ASSERT_EQ(updatesToLoad(show), 5) << "six sections: one as the file arrives, then one per update";
    StartCounter s;
    StartCounter t;
    show.findElement("s")->mAnimations->addCallback(&s, Ostra::makeCallback(&s, &StartCounter::onEvent));
    show.findElement("t")->mAnimations->addCallback(&t, Ostra::makeCallback(&t, &StartCounter::onEvent));
    // Reads through the element each time instead of keeping a node pointer. The cast relies on
    // both elements being sprites with a picture.
    auto colourOf = [&](char const* name) { return static_cast<Ostra::Sprite*>(show.findElement(name)->mNode)->colour; };
    Ostra::Color const before = colourOf("s");

    show.start();
    EXPECT_TRUE(show.update(0.5f));  // (0, 0.5]; animation cues [0, 0.5]
    EXPECT_EQ(s.started, 1) << "an animation cue at 0 fires on the first frame";
    EXPECT_EQ(colourOf("s"), before) << "a colour cue at 0 never fires";
    EXPECT_TRUE(show.update(0.5f));  // (0.5, 1.0]
    EXPECT_EQ(t.started, 1);
    EXPECT_EQ(colourOf("t"), Ostra::Color(0, 0, 255, 255));
    EXPECT_FALSE(show.findElement("t")->mVisible);
    // Set back by hand so that a second firing in the next frame, whose window starts at the cue's
    // own time, would show.
    show.findElement("t")->mVisible = true;
    EXPECT_TRUE(show.update(0.5f));  // (1.0, 1.5]; animation cues [1.0, 1.5]
    EXPECT_EQ(t.started, 2) << "an animation cue on a frame boundary fires in both frames";
    EXPECT_TRUE(show.findElement("t")->mVisible) << "a visibility cue fires once";
    // The clock now equals the duration of 2. The end test is strictly greater, so the show plays
    // on until the next small step.
    EXPECT_TRUE(show.update(0.5f));  // to 2.0: not past the end yet
    EXPECT_TRUE(show.mPlaying);
    EXPECT_TRUE(show.update(0.01f)) << "the frame that passes the end still reports true";
    EXPECT_FALSE(show.mPlaying);
    EXPECT_FALSE(show.update(0.5f));

    // A duration of 0 means no end, not an immediate one: thirty seconds pass and update() must
    // still return true.
    ParallaxPuppetShow endless;
    load(endless, "<Scene><Duration value='0'/></Scene>");
    endless.start();
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(endless.update(1.0f));
    }
}

// An owner may call start() before the file is there. The request is remembered and carried out by
// the update that reads the last section.
TEST_F(CutscenePuppetShowTest, StartBeforeLoadingPlaysWhenLoaded)
{
    ParallaxPuppetShow show;
    show.start();
    EXPECT_TRUE(show.mStartRequested);
    // Two sections are needed here: with one, the show would be loaded when load() returns and the
    // waiting state could not be seen.
    load(show, "<Scene><Duration value='1'/></Scene><Elements/>");
    EXPECT_FALSE(show.mPlaying);
    show.update(0.0f);
    EXPECT_TRUE(show.mLoaded);
    EXPECT_TRUE(show.mPlaying);
    EXPECT_FALSE(show.mStartRequested);

    ParallaxPuppetShow idle;
    load(idle, "<Scene/>");
    // False stands for "not playing" here as well as for "finished", so an owner that polls
    // update() must have started the show first.
    EXPECT_FALSE(idle.update(0.1f)) << "loaded and never started";
}

// Calls the firing step directly with a window of its own, so neither start() nor the show's clock
// takes part. Loading also has to cope with a move that names an unknown camera.
TEST_F(CutscenePuppetShowTest, CameraMovesKeepTheAspectAndTheSizeWhenNoHeightIsGiven)
{
    ParallaxPuppetShow show;
    load(show, "<Scene><Camera name='M' height='300' aspect='4:3'/></Scene>"
               "<CameraMoves><CameraMove time='1' cameraName='M' startPos='5 6' endPos='7 8' duration='2'/>"
               "<CameraMove time='2' cameraName='M' startPos='1 1' startHeight='200' duration='1'/>"
               "<CameraMove time='2' cameraName='nobody' startPos='1 1' duration='1'/></CameraMoves>");
    ASSERT_GE(updatesToLoad(show), 0);
    Ostra::Camera& camera = show.mCameras["M"].mCamera;
    // The window ends at 1.0 and takes in the move at exactly that time, but not the ones at 2.
    // That move gives no height, so the 400 x 300 view must come out unchanged.
    show._fireCameraMoves(0.5f, 1.0f);
    EXPECT_EQ(camera.getPosition(), Vector2(5, 6));
    EXPECT_EQ(camera.getSize(), Vector2(400, 300));

    ParallaxPuppetShow second;
    load(second, "<Scene><Camera name='M' height='300' aspect='4:3'/></Scene>"
                 "<CameraMoves><CameraMove time='2' cameraName='M' startPos='1 1' startHeight='200' duration='1'/>"
                 "</CameraMoves>");
    ASSERT_GE(updatesToLoad(second), 0);
    second._fireCameraMoves(1.5f, 2.0f);
    Vector2 const size = second.mCameras["M"].mCamera.getSize();
    // The width follows from the old ratio: 400 / 300 x 200 = 266.67.
    EXPECT_NEAR(size.X, 266.67f, 0.01f);
    EXPECT_EQ(size.Y, 200.0f);

    // A view mirrored left to right stays mirrored at its new height.
    ParallaxPuppetShow mirrored;
    load(mirrored, "<Scene><Camera name='M' size='-400 300'/></Scene>"
                   "<CameraMoves><CameraMove time='2' cameraName='M' startPos='1 1' startHeight='200' duration='1'/>"
                   "</CameraMoves>");
    ASSERT_GE(updatesToLoad(mirrored), 0);
    mirrored._fireCameraMoves(1.5f, 2.0f);
    Vector2 const flipped = mirrored.mCameras["M"].mCamera.getSize();
    // Width per height is kept with its sign: -400 / 300 x 200 = -266.67. Taking an absolute value
    // would flip the picture during the move.
    EXPECT_NEAR(flipped.X, -266.67f, 0.01f);
    EXPECT_EQ(flipped.Y, 200.0f);

    // A camera of no height has no width per height to keep: a move giving
    // heights leaves its size as it was rather than making it not a number.
    ParallaxPuppetShow flat;
    load(flat, "<Scene><Camera name='M' height='0'/></Scene>"
               "<CameraMoves><CameraMove time='2' cameraName='M' startPos='1 1' startHeight='200' endHeight='100' "
               "duration='1'/></CameraMoves>");
    ASSERT_GE(updatesToLoad(flat), 0);
    ASSERT_EQ(flat.mCameras["M"].mCamera.getSize(), Vector2(0, 0));
    flat._fireCameraMoves(1.5f, 2.0f);
    // Half of the move's one second has passed, between heights 200 and 100. The size must hold
    // during the controller's later updates too, not only when the move fires, as 0 / 0 could come
    // up in either.
    flat.mCameras["M"].mController.update(0.5f);
    EXPECT_EQ(flat.mCameras["M"].mCamera.getSize(), Vector2(0, 0));
}

// Here the curves follow the main camera in the script, the order in which they attach to it. The
// earlier camera test has them the other way round and gets none.
TEST_F(CutscenePuppetShowTest, CameraCurvesAfterTheMainCameraSteerItOncePlaying)
{
    // Builds a straight line from `from` at position 0 to `to` at position 1, held constant
    // outside, so the value at time t within that second is easy to work out by hand.
    auto curve = [](float from, float to) {
        return "<Curve type='linear'><PreLoop value='Constant'/><PostLoop value='Constant'/><Keys>"
               "<Key position='0' value='" + std::to_string(from) + "'/><Key position='1' value='" +
               std::to_string(to) + "'/></Keys></Curve>";
    };
    mDir.write("C/x.xml", curve(0, 10));
    mDir.write("C/y.xml", curve(5, 5));
    mDir.write("C/h.xml", curve(20, 40));
    ParallaxPuppetShow show;
    load(show, "<Scene><Camera name='M' height='300' aspect='2:1' isMainCamera='1'/>"
               "<CameraCurves pos_x='/C/x.xml' pos_y='/C/y.xml' height='/C/h.xml'/></Scene>");
    ASSERT_GE(updatesToLoad(show), 0) << "loads once its curves have arrived";
    ASSERT_NE(show.mMainCamera, nullptr);
    ASSERT_NE(show.mMainCamera->mAnimations, nullptr);
    show.start();
    // At 0.5 the curves give x = 5, y = 5 and height 30 in place of the scripted 300. With the
    // aspect of 2:1 the width becomes 60.
    EXPECT_TRUE(show.update(0.5f));
    Ostra::Camera& camera = show.mMainCamera->mCamera;
    EXPECT_NEAR(camera.getPosition().X, 5.0f, 1e-3);
    EXPECT_NEAR(camera.getPosition().Y, 5.0f, 1e-3);
    EXPECT_NEAR(camera.getSize().Y, 30.0f, 1e-3);
    EXPECT_NEAR(camera.getSize().X, 60.0f, 1e-3) << "the aspect stays";
}

TEST_F(CutscenePuppetShowTest, DrawsByDepthAndFitsACameraViewIntoTheBuffer)
{
    writePng("T/red.png", 2, 2, std::vector<Ostra::Color>(4, OstraTest::kRed));
    writePng("T/green.png", 2, 2, std::vector<Ostra::Color>(4, OstraTest::kGreen));
    // Overrides the 4:3 screen of the set-up with the square drawing target, before load() reads
    // the render buffer's size from the script.
    Ostra::ScreenCoord::sScreenSize = Vector2(kSize, kSize);
    ParallaxPuppetShow show;
    // Main camera over (-32..32) around (100, 0). "held" sits far away at
    // depth -1: it is drawn at the camera itself. "half" at depth -0.5
    // between its place (200, 0) and the camera: at (150, 0), off screen.
    load(show, "<Scene><Camera name='M' pos='100 0' height='64' aspect='1' isMainCamera='1'/>"
               "<Camera name='V' pos='0 0' height='10' aspect='2'/>"
               "<RenderBuffer sizeByScreenWidthPercent='8' aspect='1'/></Scene>"
               "<Elements><Element type='sprite' name='held' spriteImage='/T/red.png' size='16 16' pos='-500 0' "
               "depth='-1'/>"
               "<Element type='sprite' name='half' spriteImage='/T/green.png' size='16 16' pos='200 0' "
               "depth='-0.5'/>"
               "<Element type='camera_quad' name='quad' camera='V' quadPoints='70 -30;80 -30;70 -20;80 -20'/>"
               "</Elements>");
    ASSERT_GE(updatesToLoad(show), 0);
    ASSERT_NE(show.mRenderBuffer.get(), nullptr);
    EXPECT_EQ(show.mRenderBuffer->getWidth(), 512);
    show.draw();
    drawn();
    // With x = 100 at the centre, "held" covers pixels 24 to 40 around the probe. The quad spans x
    // from 70 to 80, pixels 2 to 12, so it touches neither probe.
    EXPECT_TRUE(near(pixel(32, 32), OstraTest::kRed));
    EXPECT_TRUE(near(pixel(60, 32), OstraTest::kBlack));
    // The parallax shift is put on the node for the draw only. If it stayed, the next draw would
    // shift an already shifted position.
    EXPECT_EQ(show.findElement("held")->mNode->getLocalPosition(), Vector2(-500, 0)) << "moved back after the draw";
    // A 512 x 512 buffer and a view of aspect 2: 512 x 256 of it.
    EXPECT_EQ(ParallaxPuppetShow::sQuadTexCoords[0], Vector2(0, 0.5f));
    EXPECT_EQ(ParallaxPuppetShow::sQuadTexCoords[1], Vector2(1, 0.5f));
    EXPECT_EQ(ParallaxPuppetShow::sQuadTexCoords[2], Vector2(0, 0));
    EXPECT_EQ(ParallaxPuppetShow::sQuadTexCoords[3], Vector2(1, 0));

    // A view mirrored left to right has a negative width per height: no
    // part of the buffer fits it (the fit would ask GL for a negative
    // viewport), so the quad's view is not drawn and the rest still is.
    show.mCameras["V"].mCamera.setSize(Vector2(-20, 10));
    // The coordinates are static and still hold the first draw's values, so a marker is needed to
    // tell "not written" from "written the same".
    for (Vector2& coordinate : ParallaxPuppetShow::sQuadTexCoords) {
        coordinate = Vector2(7, 7);
    }
    // Without this the red pixel of the first draw would still be there and the check below would
    // prove nothing.
    clear(OstraTest::kBlack);
    show.draw();
    drawn();
    // GL reports a negative viewport size through its error flag, not by failing the call, so the
    // flag has to be asked for.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(ParallaxPuppetShow::sQuadTexCoords[0], Vector2(7, 7));
    EXPECT_TRUE(near(pixel(32, 32), OstraTest::kRed));
    // The quad's view must be drawable again, or the transition below would be drawn once instead
    // of twice.
    show.mCameras["V"].mCamera.setSize(Vector2(20, 10));

    // A running transition covers every view: the quad's camera view and the main one.
    struct CountingTransition : Ostra::Transition {
        explicit CountingTransition(int& draws) : mDraws(draws) {}
        void draw() override { ++mDraws; }
        int& mDraws;
    };
    int transitionDraws = 0;
    show.mTransition = new CountingTransition(transitionDraws);  // the show owns it
    show.draw();
    EXPECT_EQ(transitionDraws, 2);

    // A lost context takes its GL objects along. The buffer has to be made anew at its old size,
    // without the script being read again.
    show.recreateGraphicsContext();
    ASSERT_NE(show.mRenderBuffer.get(), nullptr);
    EXPECT_EQ(show.mRenderBuffer->getWidth(), 512);
}

}  // namespace
