// Sprite animations: timing in the three playback modes, markers, frames cut
// from an image list, and sprites loaded from sprite files, reporting events
// and drawing through the sprite batch. No GL: the atlas picture file is
// absent, which leaves frames with their atlas geometry and no GL texture.
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture2D.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "DeferredFileSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// Checks sprite playback and loading against numbers worked out by hand. makeAnimation gives the
// timing tests an animation with default-built frames, so they need no file or texture; they feed
// time steps to update and compare the event code it returns, where 0 is no event, 4 the end, 8 a
// loop or turn and 32 a marker. The later tests go through Sprite, first with a texture handed in,
// then with XML files that SpriteFileTest serves from a temporary folder. Load callbacks count
// into static members of that fixture, so a test that counts them sets the counter to zero before
// loading.
SharedPtr<SpriteAnimation> makeAnimation(int frames, float fps, SpriteAnimation::PlaybackMode mode)
{
    SharedPtr<SpriteAnimation> animation(new SpriteAnimation());
    animation->setFps(fps);
    for (int i = 0; i < frames; ++i) {
        animation->addFrame(SpriteAnimation::AnimationFrame());
    }
    animation->setPlaybackMode(mode);
    return animation;
}

// One call of update with dt, and the state expected right after it. The event is the return value
// of update; time, frame and direction are read back from the animation.
struct Step {
    float dt;
    int event;
    float time;
    int frame;
    int direction;
};

// The steps run in order on one animation, so each starts from the time and direction the step
// before it left behind.
struct TimingCase {
    char const* name;
    SpriteAnimation::PlaybackMode mode;
    std::vector<Step> steps;
};

}  // namespace

// Looping keeps the overshoot: 0.6 becomes 0.1, then 0.3, which is frame 2 (0.3 * 8 = 2.4).
// Ping-pong mirrors the overshoot and also skips one frame time, so the end frame is not shown
// twice in a row: 0.5 - 0.1 - 0.125 = 0.275 going back. At the start the same rule turns 0.075 -
// 0.1 = -0.025 into 0.025 + 0.125 = 0.15. Playing once stops at 0.5 and reports the end a single
// time.
TEST(SpriteAnimationTest, PlaybackModesAdvanceWrapTurnAndFinish)
{
    // 4 frames at 8 fps: duration 0.5, one frame every 0.125 s.
    TimingCase const cases[] = {
        {"loop", SpriteAnimation::PM_LOOP, {{0.6f, 8, 0.1f, 0, 1}, {0.2f, 0, 0.3f, 2, 1}}},
        {"ping-pong",
         SpriteAnimation::PM_PINGPONG,
         {{0.6f, 8, 0.275f, 2, -1}, {0.2f, 0, 0.075f, 0, -1}, {0.1f, 8, 0.15f, 1, 1}}},
        {"once", SpriteAnimation::PM_ONCE, {{0.6f, 4, 0.5f, 3, 1}, {0.1f, 0, 0.5f, 3, 1}}},
    };
    for (TimingCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPtr<SpriteAnimation> animation = makeAnimation(4, 8.0f, c.mode);
        EXPECT_FLOAT_EQ(animation->getDuration(), 0.5f);
        animation->play(0.0f);
        for (Step const& step : c.steps) {
            int marker = -1;
            EXPECT_EQ(animation->update(step.dt, marker), step.event);
            EXPECT_NEAR(animation->getTime(), step.time, 1e-5f);
            // In the once case time rests at 0.5, where 0.5 * 8 gives 4, one past the last index;
            // the frame has to stay at 3.
            EXPECT_EQ(animation->getCurrentFrame(), step.frame);
            EXPECT_EQ(animation->getDirection(), step.direction);
        }
    }
}

// Two ways of standing still: an animation without frames has no duration to advance through, and
// a paused one keeps its time. Both return 0 from update, so no loop event is reported for them
// either.
TEST(SpriteAnimationTest, PausedOrFramelessAnimationsDoNotMove)
{
    SharedPtr<SpriteAnimation> empty = makeAnimation(0, 8.0f, SpriteAnimation::PM_LOOP);
    empty->play(0.0f);
    int marker = -1;
    EXPECT_EQ(empty->update(1.0f, marker), 0);
    EXPECT_EQ(empty->getTime(), 0.0f);

    SharedPtr<SpriteAnimation> animation = makeAnimation(4, 8.0f, SpriteAnimation::PM_LOOP);
    // An offset of 0.25 s at 8 fps is exactly frame 2. Pausing keeps that place, while stop goes
    // back to time 0 and frame 0.
    animation->play(0.25f);
    animation->pause();
    EXPECT_EQ(animation->update(0.1f, marker), 0);
    EXPECT_EQ(animation->getTime(), 0.25f);
    EXPECT_EQ(animation->getCurrentFrame(), 2);
    animation->stop();
    EXPECT_EQ(animation->getTime(), 0.0f);
    EXPECT_EQ(animation->getCurrentFrame(), 0);
}

// An offset a hair below a frame boundary counts as that boundary. At 10 fps 0.49995 s is frame
// position 4.9995, only 0.0005 short of 5, so frame 5 is taken; 0.49 s is 4.9, too far off, and
// stays in frame 4.
TEST(SpriteAnimationTest, PlayOffsetWithinAThousandthOfAFrameTakesThatFrame)
{
    SharedPtr<SpriteAnimation> animation = makeAnimation(10, 10.0f, SpriteAnimation::PM_LOOP);
    animation->play(0.49995f);
    EXPECT_EQ(animation->getCurrentFrame(), 5);
    animation->play(0.49f);
    EXPECT_EQ(animation->getCurrentFrame(), 4);
    animation->play(7.0f);  // clamped to the last frame
    EXPECT_EQ(animation->getCurrentFrame(), 9);
}

// An update returns one event at most. If a step passes several markers, the first is reported and
// the others wait for later updates, however short those are.
TEST(SpriteAnimationTest, MarkersAreReportedOncePerPassAndOneAtATime)
{
    SharedPtr<SpriteAnimation> loop = makeAnimation(4, 8.0f, SpriteAnimation::PM_LOOP);
    loop->addMarkerEvent(0.2f, 7);
    loop->play(0.0f);
    int marker = -1;
    // The step from 0 to 0.25 passes the marker at 0.2. The next one ends at 0.35 with nothing new
    // to report, and the one after that reaches 0.75, wraps to 0.25 and passes 0.2 again.
    EXPECT_EQ(loop->update(0.25f, marker), 32);
    EXPECT_EQ(marker, 7);
    EXPECT_EQ(loop->update(0.1f, marker), 0);
    // The wrap rewinds the markers: the next pass reports it again (the
    // marker replaces the looped event of the same step).
    marker = -1;
    EXPECT_EQ(loop->update(0.4f, marker), 32);
    EXPECT_EQ(marker, 7);

    SharedPtr<SpriteAnimation> once = makeAnimation(4, 8.0f, SpriteAnimation::PM_ONCE);
    once->addMarkerEvent(0.1f, 1);
    once->addMarkerEvent(0.2f, 2);
    once->play(0.0f);
    // Time is now 0.3, past both markers, but only id 1 comes out. The tiny step that follows
    // delivers id 2, though it crosses no marker itself.
    EXPECT_EQ(once->update(0.3f, marker), 32);
    EXPECT_EQ(marker, 1);
    EXPECT_EQ(once->update(0.01f, marker), 32);
    EXPECT_EQ(marker, 2);
    // Time would reach 0.62 at most and is beyond the duration of 0.5. With both markers already
    // delivered, the end event is free to be returned.
    EXPECT_EQ(once->update(0.3f, marker), 4);
    EXPECT_EQ(once->update(0.3f, marker), 0);  // no second pass without play
    once->addMarkerEvent(0.2f, 9);             // replaces id 2 and rewinds
    EXPECT_EQ(once->getMarkers().size(), 2u);
    // A step of zero length is enough: the markers were rewound and time already lies past them,
    // so id 1 is reported again even though the animation has finished.
    EXPECT_EQ(once->update(0.0f, marker), 32);
    EXPECT_EQ(marker, 1);
}

// Stopping rewinds everything play changed, loops remaining included; pausing
// keeps the place.
TEST(SpriteAnimationTest, StopRestoresTheLoopCount)
{
    SharedPtr<SpriteAnimation> animation = makeAnimation(4, 8.0f, SpriteAnimation::PM_ONCE);
    // The mode and loop count passed to play take the place of the PM_ONCE the animation was built
    // with.
    animation->play(0.3f, SpriteAnimation::PM_PINGPONG, 5);
    EXPECT_EQ(animation->getPlaybackMode(), SpriteAnimation::PM_PINGPONG);
    EXPECT_EQ(animation->getLoopsRemaining(), 5);
    int marker = -1;
    // The step goes from 0.3 to 0.55, beyond the duration of 0.5, so the animation turns. This
    // gives stop a direction to restore.
    animation->update(0.25f, marker);  // turns: direction -1
    ASSERT_EQ(animation->getDirection(), -1);
    animation->stop();
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_EQ(animation->getLoopsRemaining(), animation->getLoopCount());
    EXPECT_EQ(animation->getDirection(), 1);
    EXPECT_EQ(animation->getPlaybackMode(), SpriteAnimation::PM_PINGPONG);  // the mode stays
}

// A sprite around one texture, and switching between animations by name: the
// animation switched to goes on from where it was, neither stopped nor restarted.
TEST(SpriteTest, SingleTextureSpriteAndSwitchingAnimations)
{
    SharedPtr<Texture> texture = static_pointer_cast<Texture>(createTexture2D("/T/pipe.png"));
    // The size of 10 by 20 does not become the sprite's scale, which stays at 1 by 1; it comes
    // back from getCurrentSize instead.
    Sprite sprite("pipe", texture, Vector2(3, 4), Vector2(10, 20), 0.5f, "IDLE", 7);
    EXPECT_EQ(sprite.getLocalPosition(), Vector2(3, 4));
    EXPECT_EQ(sprite.getLocalScale(), Vector2(1, 1));
    EXPECT_FLOAT_EQ(sprite.getLocalAngle(), 0.5f);
    SharedPtr<SpriteAnimation> idle = sprite.getCurrentAnimation();
    ASSERT_TRUE(idle.get() != nullptr);
    EXPECT_EQ(idle->getName(), "IDLE");
    EXPECT_EQ(idle->getAtlas().get(), texture.get());
    ASSERT_EQ(idle->getFrames().size(), 1u);
    SpriteAnimation::AnimationFrame const& frame = idle->getFrames()[0];
    EXPECT_EQ(frame.texture.get(), texture.get());
    EXPECT_EQ(frame.offset, Vector2(0, 0));
    EXPECT_EQ(frame.angle, 0.0f);
    EXPECT_EQ(frame.color, Color::White);
    EXPECT_EQ(sprite.getCurrentSize(), Vector2(10, 20));

    SharedPtr<SpriteAnimation> run = makeAnimation(4, 8.0f, SpriteAnimation::PM_LOOP);
    run->setName("RUN");
    EXPECT_EQ(sprite.addAnimation(run).get(), run.get());
    EXPECT_EQ(sprite.getCurrentAnimation().get(), idle.get());  // not the only one: current stays

    // The sprite's update moves RUN from 0.25 to 0.35. The switch to IDLE and back must leave both
    // that time and the playing state alone, which is what the checks on run look at.
    sprite.playAnimation("RUN", 0.25f);
    sprite.update(0.1f);
    EXPECT_EQ(sprite.setAnimation("IDLE").get(), idle.get());
    EXPECT_EQ(sprite.setAnimation("RUN").get(), run.get());
    EXPECT_TRUE(run->isPlaying());
    EXPECT_FLOAT_EQ(run->getTime(), 0.35f);

    // An unknown name yields null and changes nothing: RUN is still the current animation
    // afterwards.
    EXPECT_TRUE(sprite.setAnimation("JUMP").get() == nullptr);
    EXPECT_TRUE(sprite.getAnimation("JUMP").get() == nullptr);
    EXPECT_EQ(sprite.getCurrentAnimation().get(), run.get());

    // Adding under a name that is taken replaces that animation.
    SharedPtr<SpriteAnimation> other = makeAnimation(2, 4.0f, SpriteAnimation::PM_ONCE);
    // The name is set before the animation is added, since addAnimation is given no name of its
    // own and the clash with RUN is found through this one.
    other->setName("RUN");
    sprite.addAnimation(other);
    EXPECT_EQ(sprite.getAnimations().size(), 2u);
    EXPECT_EQ(sprite.getAnimation("RUN").get(), other.get());
}

// Case does not matter, and singular and plural forms are accepted as listed. Whatever is not
// recognised, the empty string included, falls back to PM_ONCE rather than failing.
TEST(SpriteAnimationTest, PlaybackWordsAreTheFormatsOwn)
{
    struct {
        char const* word;
        SpriteAnimation::PlaybackMode mode;
    } const words[] = {
        {"loop", SpriteAnimation::PM_LOOP},         {"LOOPS", SpriteAnimation::PM_LOOP},
        {"pinpong", SpriteAnimation::PM_PINGPONG},  {"PingPongs", SpriteAnimation::PM_PINGPONG},
        {"pingpongs", SpriteAnimation::PM_PINGPONG}, {"once", SpriteAnimation::PM_ONCE},
        {"", SpriteAnimation::PM_ONCE},             {"ping pong", SpriteAnimation::PM_ONCE},
        // The plain spelling is not one of the format's words: it plays once.
        {"pingpong", SpriteAnimation::PM_ONCE},
    };
    for (auto const& w : words) {
        EXPECT_EQ(SpriteAnimation::_parsePlaybackMode(w.word), w.mode) << w.word;
    }
}

// Sprite files over an image list in a temporary content folder.
class SpriteFileTest : public testing::Test {
protected:
    // The managers are reset first so that no handler or texture from an earlier test is still in
    // place. The atlas is 64 by 32; its rects read as x, y, width, height, so b.png is 32 by 16
    // and starts at x 16.
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        FileManager::resetForTests();
        // This has to follow the reset, because the base path belongs to the handler of the
        // manager instance in use from here on.
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        TextureManager::resetForTests();
        mDir.write("/T/atlas.xml",
                   "<ImageList imgSize=\"64 32\" file=\"/T/atlas.png\" textureBasePath=\"/T/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 8\" offset=\"1 2\"/>"
                   "<Image name=\"b.png\" rect=\"16 0 32 16\"/>"
                   "</ImageList>");
    }
    // Runs while mDir still exists, so the file manager lets go of the folder before the fixture's
    // destructor removes it. The saved log severity is put back because it is global to all tests.
    void TearDown() override
    {
        FileManager::resetForTests();
        TextureManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The callback data points at a Sprite pointer, not at the sprite itself, hence the extra
    // dereference.
    static void onLoaded(void* data)
    {
        ++sLoadedCalls;
        sLoadedSprite = *static_cast<Sprite**>(data);
    }

    OstraTest::TempDir mDir;
    int mSeverity = 0;
    // Static because onLoaded has no fixture object to write to. The values therefore outlive a
    // single test.
    static int sLoadedCalls;
    static Sprite* sLoadedSprite;
};

int SpriteFileTest::sLoadedCalls = 0;
Sprite* SpriteFileTest::sLoadedSprite = nullptr;

TEST_F(SpriteFileTest, FramesComeFromAtlasSubtextures)
{
    mDir.write("/T/s.xml",
               "<Sprite>"
               "<Animation name=\"walk\" playbackMode=\"pinpong\" fps=\"4\" loopCount=\"3\" "
               "textureBasePath=\"/T/f/\" atlas=\"/T/atlas.xml\">"
               "<Frame name=\"a.png\" offset=\"10 20\" angleDeg=\"90\" angleRad=\"1\"/>"
               "<Frame name=\"b.png\" scale=\"0.5 2\" color=\"255 128 0\" alphaPercent=\"0.5\" repeat=\"2\"/>"
               "<Frame name=\"missing.png\"/>"
               "<Frame name=\"a.png\" repeat=\"-1\"/>"
               "</Animation>"
               "<Animation name=\"stand\" playbackMode=\"once\" fps=\"0\" textureBasePath=\"/T/f/\" "
               "atlas=\"/T/atlas.xml\"><Frame name=\"b.png\" repeat=\"1500\"/></Animation>"
               "<Animation name=\"glow\" fps=\"1\" textureBasePath=\"/T/f/\" atlas=\"/T/atlas.xml\">"
               "<Frame name=\"a.png\" color=\"100 200 255\" alphaPercent=\"2\"/></Animation>"
               "<Note/>"
               "</Sprite>");
    sLoadedCalls = 0;
    Sprite sprite("hero", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    sprite.loadFromXML("/T/s.xml", makeCallback(&SpriteFileTest::onLoaded));
    EXPECT_EQ(sLoadedCalls, 1);
    EXPECT_EQ(sLoadedSprite, &sprite);
    ASSERT_EQ(sprite.getAnimations().size(), 3u);

    SharedPtr<SpriteAnimation> walk = sprite.getAnimation("walk");
    ASSERT_TRUE(walk.get() != nullptr);
    EXPECT_EQ(sprite.getCurrentAnimation().get(), walk.get());  // the first one built
    EXPECT_EQ(walk->getPlaybackMode(), SpriteAnimation::PM_PINGPONG);
    EXPECT_EQ(walk->getLoopCount(), 3);
    auto const& frames = walk->getFrames();
    ASSERT_EQ(frames.size(), 4u);  // a, b three times; the missing frame and the one repeated -1 times are left out
    EXPECT_FLOAT_EQ(walk->getDuration(), 1.0f);
    EXPECT_EQ(frames[0].offset, Vector2(11, 22));  // plus the image list's offset
    EXPECT_FLOAT_EQ(frames[0].angle, 1.5707964f);  // degrees win over radians
    EXPECT_EQ(frames[0].size, Vector2(16, 8));
    EXPECT_EQ(frames[0].color, Color::White);
    // The atlas rect of 32 by 16 times the frame's scale of 0.5 by 2.
    EXPECT_EQ(frames[1].size, Vector2(16, 32));
    EXPECT_EQ(frames[1].color, Color(127, 64, 0, 127));
    // Repeated frames share one texture object; only the frame entry is copied.
    EXPECT_EQ(frames[3].texture.get(), frames[1].texture.get());
    EXPECT_EQ(frames[1].texture->getFileName(), "/T/f/b.png");
    EXPECT_EQ(walk->getAtlas()->getFileName(), "/T/atlas.png");

    Vector2 position;
    float angle = 0.0f;
    Vector2 size;
    Rect uv;
    // Nothing has been played, so the current frame is the first. Its size 16 by 8 doubles to 32
    // by 16, and its offset (11, 22) is scaled to (22, 44) before being turned by the sprite's 0.5
    // radians. The frame's own angle is subtracted from the sprite's. The texture rectangle is 16
    // / 64 by 8 / 32, a quarter each way.
    walk->projectCurrentFrame(Vector2(100, 100), 0.5f, Vector2(2, 2), position, angle, size, uv, true);
    EXPECT_EQ(size, Vector2(32, 16));
    EXPECT_FLOAT_EQ(angle, 0.5f - 1.5707964f);
    EXPECT_NEAR(position.X, 100 + 22 * std::cos(0.5) - 44 * std::sin(0.5), 1e-4);
    EXPECT_NEAR(position.Y, 100 + 22 * std::sin(0.5) + 44 * std::cos(0.5), 1e-4);
    EXPECT_EQ(uv, Rect(0, 0, 0.25f, 0.25f));

    // The rate and the repeat count are taken as the file gives them.
    SharedPtr<SpriteAnimation> stand = sprite.getAnimation("stand");
    // The frame itself plus 1500 repeats; a large count is not capped.
    EXPECT_EQ(stand->getFrames().size(), 1501u);
    EXPECT_EQ(stand->getFps(), 0.0f);

    // A fraction above 1 brightens up to full channels; it never wraps round to dark.
    EXPECT_EQ(sprite.getAnimation("glow")->getFrames()[0].color, Color(200, 255, 255, 255));
}

// Each file fails at a different stage: the file is absent, the root element is a different one,
// the atlas cannot be found, or the atlas lacks the named frame. The callback must still come
// exactly once and no load may stay pending, or code waiting for the sprite would wait forever.
TEST_F(SpriteFileTest, UnreadableOrForeignFilesStillReportTheSprite)
{
    mDir.write("/T/wrong.xml", "<Sprites><Animation name=\"x\" atlas=\"/T/atlas.xml\"/></Sprites>");
    // The first animation names an atlas that does not exist; the second has a good atlas but
    // neither a name nor frames.
    mDir.write("/T/badatlas.xml",
               "<Sprite><Animation name=\"x\" fps=\"4\" atlas=\"/T/none.xml\"><Frame name=\"a\"/></Animation>"
               "<Animation fps=\"4\" atlas=\"/T/atlas.xml\"/></Sprite>");
    mDir.write("/T/noframes.xml",
               "<Sprite><Animation name=\"x\" fps=\"4\" atlas=\"/T/atlas.xml\"><Frame name=\"gone.png\"/>"
               "</Animation></Sprite>");
    for (char const* path : {"/T/absent.xml", "/T/wrong.xml", "/T/badatlas.xml", "/T/noframes.xml"}) {
        SCOPED_TRACE(path);
        sLoadedCalls = 0;
        Sprite sprite("s", Vector2(), 0.0f, Vector2(1, 1), 0);
        sprite.loadFromXML(path, makeCallback(&SpriteFileTest::onLoaded));
        EXPECT_EQ(sLoadedCalls, 1);
        EXPECT_EQ(sprite.getPendingLoads(), 0);
        EXPECT_EQ(sprite.getCurrentSize(), Vector2::Zero);
        // An animation whose atlas never came, or whose frames the atlas
        // lacks, has no frame to draw.
        SpriteBatch batch;
        batch.start();
        // Depending on the file, the name x may not exist at all, so this also checks that drawing
        // copes when there was nothing to play.
        sprite.playAnimation("x");
        sprite.draw(&batch);
        EXPECT_TRUE(batch.getLayers().empty());
        // A later read of more animations does not report the load again.
        sprite.loadAnimationsFromXML("/T/wrong.xml");
        EXPECT_EQ(sLoadedCalls, 1);
    }
}

// With files arriving later, the callback has to wait for the sprite file and for the atlas that
// file names. One pumpAll carries the whole chain, since the size of 16 by 8 can only come from
// the atlas.
TEST_F(SpriteFileTest, DeferredSourceReportsOnlyWhenEverythingIsIn)
{
    mDir.write("/T/s.xml",
               "<Sprite><Animation name=\"a\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/T/f/\" "
               "atlas=\"/T/atlas.xml\"><Frame name=\"a.png\"/></Animation></Sprite>");
    // Drops the handler added in SetUp, which would answer at once; the deferred source then
    // serves the same folder.
    FileManager::resetForTests();
    OstraTest::DeferredFileSource source(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(1, &source);

    sLoadedCalls = 0;
    Sprite sprite("s", Vector2(), 0.0f, Vector2(1, 1), 0);
    sprite.loadFromXML("/T/s.xml", makeCallback(&SpriteFileTest::onLoaded));
    EXPECT_EQ(sLoadedCalls, 0);
    source.pumpAll();
    EXPECT_EQ(sLoadedCalls, 1);
    EXPECT_EQ(sprite.getCurrentSize(), Vector2(16, 8));

    // A sprite deleted before its file arrives leaves nothing behind to call.
    auto doomed = std::make_unique<Sprite>("d", Vector2(), 0.0f, Vector2(1, 1), 0);
    doomed->loadFromXML("/T/s.xml", makeCallback(&SpriteFileTest::onLoaded));
    // The request for the file is still open when the sprite goes away. Pumping afterwards must
    // neither touch the dead sprite nor raise the count above 1.
    doomed.reset();
    source.pumpAll();
    EXPECT_EQ(sLoadedCalls, 1);
    // The manager was given the address of the local source, which is gone before TearDown runs,
    // so it has to be released here.
    FileManager::resetForTests();
}

namespace {

std::vector<SpriteAnimationEventCallbackParameters> sEvents;

// Stores a copy of the parameters, so the test can look at them after the callback has returned.
void recordEvent(void* data) { sEvents.push_back(*static_cast<SpriteAnimationEventCallbackParameters*>(data)); }

}  // namespace

// Playing reports event 1 with marker id -1. The step to 0.2 passes the marker at 0.15, the step
// to 0.6 wraps to 0.1 and reports the loop, and 0.11 is still short of the marker, which leaves
// three events. The PM_LOOP passed to playAnimation overrides PM_ONCE; without it the second step
// would end the animation.
TEST_F(SpriteFileTest, PlayingReportsStartLoopAndMarkerEvents)
{
    Sprite sprite("s", Vector2(), 0.0f, Vector2(1, 1), 0);
    SharedPtr<SpriteAnimation> run = makeAnimation(4, 8.0f, SpriteAnimation::PM_ONCE);
    run->setName("run");
    run->addMarkerEvent(0.15f, 5);
    sprite.addAnimation(run);
    sprite.animationEventCallback = makeCallback(recordEvent);
    sEvents.clear();

    // A name that is not found starts nothing, so no start event may be sent.
    EXPECT_TRUE(sprite.playAnimation("nothing").get() == nullptr);
    EXPECT_TRUE(sEvents.empty());
    sprite.playAnimation("run", 0.0f, SpriteAnimation::PM_LOOP, 2);
    sprite.update(0.2f);
    sprite.update(0.4f);
    sprite.update(0.01f);
    ASSERT_EQ(sEvents.size(), 3u);
    EXPECT_EQ(sEvents[0].event, 1);
    EXPECT_EQ(sEvents[0].markerId, -1);
    EXPECT_EQ(sEvents[1].event, 32);
    EXPECT_EQ(sEvents[1].markerId, 5);
    EXPECT_EQ(sEvents[2].event, 8);
    EXPECT_EQ(sEvents[2].sprite, &sprite);
    EXPECT_EQ(sEvents[2].animation.get(), run.get());
}

// The colours are multiplied channel by channel with 255 as one. The white first frame leaves 255,
// 128, 0 as it is; the second turns red into 255 * 128 / 255 = 128 and keeps the rest. At 1 fps
// the offsets 0 and 1 select those two frames.
TEST_F(SpriteFileTest, DrawMixesSpriteAndFrameColours)
{
    mDir.write("/T/s.xml",
               "<Sprite><Animation name=\"a\" fps=\"1\" textureBasePath=\"/T/f/\" atlas=\"/T/atlas.xml\">"
               "<Frame name=\"b.png\"/><Frame name=\"b.png\" color=\"128 255 255\"/></Animation></Sprite>");
    Sprite sprite("s", Vector2(10, 20), 0.0f, Vector2(1, 1), 0);
    // An empty callback is allowed: the sprite loads without reporting to anyone.
    sprite.loadFromXML("/T/s.xml", SharedPtr<Callback>());
    sprite.colour = Color(255, 128, 0, 255);
    sprite.setLayer(3);

    struct {
        float offset;
        Color expected;
    } const cases[] = {{0.0f, Color(255, 128, 0, 255)}, {1.0f, Color(128, 128, 0, 255)}};
    for (auto const& c : cases) {
        sprite.visible = true;
        sprite.playAnimation("a", c.offset);
        // A fresh batch for each case, so the vertices checked come from this draw alone.
        SpriteBatch batch;
        batch.start();
        sprite.draw(&batch);
        auto const& layers = batch.getLayers();
        // The layer must be known to exist and hold vertices before at and front are used on it,
        // and an empty list would let the colour loop pass without checking anything.
        ASSERT_EQ(layers.count(3), 1u);
        ASSERT_FALSE(layers.at(3).empty());
        ASSERT_FALSE(layers.at(3).front()->verts.empty());
        for (PositionTextureColorVert const& v : layers.at(3).front()->verts) {
            EXPECT_EQ(v.color, c.expected);
        }
    }
    // Batches are not flushed: there is no GL here, only the collected quads.
    sprite.visible = false;
    SpriteBatch hidden;
    hidden.start();
    sprite.draw(&hidden);
    EXPECT_TRUE(hidden.getLayers().empty());
}
