// Timeline animations: time handling in the three playback modes, markers,
// forced frame rates, the four track kinds, and the manager's play,
// cross-fade (also into itself) and listener events.
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationCueAnimationTrack.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/NodeAnimationTrack.h"
#include "Ostra/Animation/NumericAnimationTrack.h"
#include "Ostra/Animation/SpriteAnimationTrack.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/SceneGraph/Node.h"
#include "Ostra/Utilities/Logger.h"
#include "AnimationTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostra;
using OstraTest::lineCurve;
using OstraTest::rampCurve;

namespace {

struct Heard {
    std::string animation;
    int markerId;
    AnimationEventType event;
};

// Records what a listener or an animation's own callback hears.
struct Listener {
    std::vector<Heard> heard;
    void onEvent(void* data)
    {
        auto* p = static_cast<AnimationEventCallbackParameters*>(data);
        heard.push_back(Heard{p->animation->getName(), p->markerId, p->event});
    }
    std::vector<int> events() const
    {
        std::vector<int> out;
        for (Heard const& h : heard) {
            out.push_back(h.event);
        }
        return out;
    }
};

// An animation whose numeric track copies its time into `value`.
Animation* rampAnimation(AnimationManager* manager, std::string const& name, float length, float* value)
{
    Animation* animation = new Animation(name, manager);
    auto* track = new NumericAnimationTrack();
    track->setCurve(rampCurve(length));
    track->setTarget(value);
    animation->addNumericTrack(track);
    return animation;
}

}  // namespace

TEST(AnimationTest, PlaybackModesWrapBounceAndFinish)
{
    struct Case {
        char const* name;
        AnimationPlaybackMode mode;
        int loops;
        float dt;
        int steps;
        std::vector<int> bits;  // per step
        float endTime;
        bool playing;
    };
    Case const cases[] = {
        // Length 2 at 0.5 per step: the fifth step passes the end.
        {"once", APM_ONCE, 0, 0.5f, 5, {0, 0, 0, 0, 16}, 2.5f, false},
        // At 0.75 per step the ends fall in steps 3, 6 and 9.
        {"loop twice", APM_LOOP, 2, 0.75f, 9, {0, 0, 8, 0, 0, 8, 0, 0, 16}, 2.75f, false},
        {"loop endless", APM_LOOP, -1, 0.75f, 9, {0, 0, 8, 0, 0, 8, 0, 0, 8}, 0.75f, true},
        // The far end only turns round; the start counts the loop.
        {"ping-pong", APM_PINGPONG, 0, 0.75f, 6, {0, 0, 0, 0, 0, 16}, -0.5f, false},
        {"ping-pong once more", APM_PINGPONG, 1, 0.75f, 6, {0, 0, 0, 0, 0, 8}, 0.5f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        float value = -1.0f;
        Animation* animation = rampAnimation(nullptr, "a", 2.0f, &value);
        EXPECT_FLOAT_EQ(animation->getLength(), 2.0f);
        Listener own;
        animation->setCallback(makeCallback(&own, &Listener::onEvent));
        animation->play(c.mode, 0.0f, c.loops, ABM_SET);
        std::vector<int> bits;
        for (int i = 0; i < c.steps; ++i) {
            bits.push_back(animation->update(c.dt, 1.0f, false));
        }
        EXPECT_EQ(bits, c.bits);
        EXPECT_FLOAT_EQ(animation->getTime(), c.endTime);
        EXPECT_EQ(animation->isPlaying(), c.playing);
        // Tracks follow the time, also past the end (the curve holds its last value).
        EXPECT_FLOAT_EQ(value, std::max(0.0f, std::min(2.0f, c.endTime)));
        EXPECT_EQ(own.heard.front().event, AET_STARTED);
        delete animation;
    }
}

TEST(AnimationTest, MarkersFireOncePastTheirTimeAndRewindOnWrap)
{
    float value = 0.0f;
    Animation* animation = rampAnimation(nullptr, "a", 1.0f, &value);
    animation->addMarker(0.5f, 2);
    animation->addMarker(0.0f, 1);
    animation->addMarker(0.5f, 3);  // after the other marker of its time
    Listener own;
    animation->setCallback(makeCallback(&own, &Listener::onEvent));
    animation->play(APM_LOOP, 0.0f, -1, ABM_SET);

    EXPECT_EQ(animation->update(0.0f, 1.0f, false), 0);  // time 0 is not past the first marker
    EXPECT_EQ(animation->update(0.6f, 1.0f, false), AET_MARKER);
    EXPECT_EQ(animation->getMarkersHit(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(animation->update(0.6f, 1.0f, false), AET_LOOPED);
    EXPECT_TRUE(animation->getMarkersHit().empty());
    EXPECT_EQ(animation->update(0.1f, 1.0f, false), AET_MARKER);
    EXPECT_EQ(animation->getMarkersHit(), (std::vector<int>{1}));

    // A start past a marker counts it as passed.
    animation->play(APM_ONCE, 0.7f, 0, ABM_SET);
    EXPECT_EQ(animation->getLastMarker(), 2);
    EXPECT_EQ(animation->update(0.2f, 1.0f, false), 0);
    delete animation;
}

TEST(AnimationTest, ForcedFrameRateSnapsTheAppliedTime)
{
    float value = 0.0f;
    Animation* animation = rampAnimation(nullptr, "a", 1.0f, &value);
    animation->setFps(10.0f);
    animation->setForceFPS(true);
    animation->play(APM_ONCE, 0.0f, 0, ABM_SET);
    animation->update(0.37f, 1.0f, false);
    EXPECT_FLOAT_EQ(animation->getTime(), 0.37f);
    EXPECT_NEAR(animation->getAppliedTime(), 0.3f, 1e-6f);
    EXPECT_NEAR(value, 0.3f, 1e-6f);
    delete animation;
}

TEST(AnimationTest, NodeTracksSetOrAddWeightedChannelsAndFlipOnlyAngles)
{
    Node node("n", 0);
    NodeAnimationTrack track(&node);
    track.setCurve(NodeTrackLocalPos(), lineCurve({{0, 10}, {1, 20}}), lineCurve({{0, -4}, {1, -4}}));
    track.setCurve(NodeTrackLocalScale(), lineCurve({{0, 2}}), lineCurve({{0, 3}}));
    track.setCurve(NodeTrackLocalAngle(), lineCurve({{0, 4.0f}, {2, 4.0f}}));  // wraps to 4 - 2 pi
    EXPECT_FLOAT_EQ(track.getTrackLength(), 2.0f);
    EXPECT_EQ(track.getChannelFlags(), 7);

    track.apply(ABM_SET, 0.5f, 0.5f, 1.0f, false);
    EXPECT_EQ(node.getLocalPosition(), Vector2(7.5f, -2.0f));
    EXPECT_EQ(node.getLocalScale(), Vector2(1.0f, 1.5f));
    EXPECT_NEAR(node.getLocalAngle(), 0.5f * (4.0f - 6.2831855f), 1e-6f);

    track.apply(ABM_ADD, 0.5f, 0.5f, 1.0f, true);
    EXPECT_EQ(node.getLocalPosition(), Vector2(15.0f, -4.0f));
    EXPECT_EQ(node.getLocalScale(), Vector2(2.0f, 3.0f));
    EXPECT_NEAR(node.getLocalAngle(), 0.0f, 1e-6f);

    // Whole turns come off one at a time, each step rounded: 20 lands a few
    // ulps away from the exact remainder (1.15044355).
    EXPECT_EQ(NodeAnimationTrack::wrapAngle(20.0f), 1.15044308f);
    EXPECT_EQ(NodeAnimationTrack::wrapAngle(-20.0f), -1.15044308f);
    EXPECT_EQ(NodeAnimationTrack::wrapAngle(3.1415927f), 3.1415927f);
    EXPECT_EQ(NodeAnimationTrack::wrapAngle(-3.1415927f), 3.1415927f);
    for (float const wild : {1e30f, -1e30f, 1e9f}) {
        float const a = NodeAnimationTrack::wrapAngle(wild);
        EXPECT_TRUE(a > -3.1415927f && a <= 3.1415927f) << wild;
    }
    EXPECT_EQ(NodeAnimationTrack::wrapAngle(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(AnimationTest, NumericTracksWriteFloatsAndTruncatedInts)
{
    float f = 100.0f;
    int i = 100;
    NumericAnimationTrack floatTrack;
    floatTrack.setCurve(lineCurve({{0, 2.75f}}));
    floatTrack.setTarget(&f);
    NumericAnimationTrack intTrack;
    intTrack.setCurve(lineCurve({{0, -2.75f}}));
    intTrack.setTarget(&i);

    floatTrack.apply(ABM_SET, 0.0f, 1.0f, 1.0f, true);
    intTrack.apply(ABM_SET, 0.0f, 1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(f, -2.75f);
    EXPECT_EQ(i, -2);
    floatTrack.apply(ABM_ADD, 0.0f, 2.0f, 1.0f, false);
    intTrack.apply(ABM_ADD, 0.0f, 1.0f, 1.0f, true);
    EXPECT_FLOAT_EQ(f, 2.75f);
    EXPECT_EQ(i, 0);
    intTrack.setCurve(lineCurve({{0, 1e20f}}));
    intTrack.apply(ABM_SET, 0.0f, 1.0f, 1.0f, false);
    EXPECT_EQ(i, std::numeric_limits<int>::max());
}

// Curves named by path arrive through the curve manager and lengthen the
// animation when they do.
class CurveFileTrackTest : public testing::Test {
protected:
    void SetUp() override
    {
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        CurveManager::resetForTests();
    }
    void TearDown() override
    {
        CurveManager::resetForTests();
        FileManager::resetForTests();
    }
    OstraTest::TempDir mDir;
};

TEST_F(CurveFileTrackTest, NodeAndNumericTracksEvaluateCurvesFromFiles)
{
    mDir.write("/C/x.xml",
               "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/>"
               "<Key position=\"3\" value=\"30\"/></Keys></Curve>");
    Node node("n", 0);
    float value = 0.0f;
    Animation animation("walk", nullptr);
    auto* nodeTrack = new NodeAnimationTrack(&node);
    nodeTrack->loadCurve(NodeTrackLocalPos(), "/C/x.xml", "/C/missing.xml");
    animation.addNodeTrack(nodeTrack);
    auto* numeric = new NumericAnimationTrack();
    numeric->loadCurve("/C/x.xml");
    numeric->setTarget(&value);
    animation.addNumericTrack(numeric);
    EXPECT_FLOAT_EQ(animation.getLength(), 3.0f);

    animation.play(APM_ONCE, 1.0f, 0, ABM_SET);
    animation.update(0.5f, 1.0f, false);
    EXPECT_FLOAT_EQ(value, 15.0f);
    EXPECT_EQ(node.getLocalPosition(), Vector2(15.0f, 0.0f));  // the missing curve evaluates to 0
}

TEST(SpriteAnimationTrackTest, EventsSwitchPauseAndRestoreSpriteAnimations)
{
    Sprite sprite("s", Vector2(), 0.0f, Vector2(1, 1), 0);
    for (char const* name : {"blink", "wave"}) {
        SharedPtr<SpriteAnimation> a(new SpriteAnimation());
        a->setName(name);
        a->setPlaybackMode(SpriteAnimation::PM_ONCE);
        for (int i = 0; i < 4; ++i) {
            a->addFrame(SpriteAnimation::AnimationFrame());
        }
        a->setFps(4.0f);
        sprite.addAnimation(a);
    }
    Animation animation("idle", nullptr);
    auto* track = new SpriteAnimationTrack(&sprite);
    EXPECT_EQ(track->addSpriteAnimationEvent(0.0f, "blink", false, 0.5f, true), 1u);
    EXPECT_EQ(track->addSpriteAnimationEvent(1.0f, "wave", true, 0.0f, false), 2u);
    EXPECT_EQ(track->addSpriteAnimationEvent(1.5f, "absent", false, 0.0f, false), 3u);
    animation.addSpriteTrack(track);
    EXPECT_FLOAT_EQ(animation.getLength(), 1.5f);

    animation.play(APM_ONCE, 0.0f, 0, ABM_SET);
    animation.update(0.0f, 1.0f, false);
    SharedPtr<SpriteAnimation> blink = sprite.getAnimation("blink");
    EXPECT_EQ(sprite.getCurrentAnimation().get(), blink.get());
    EXPECT_FALSE(blink->isPlaying());
    EXPECT_EQ(blink->getCurrentFrame(), 2);

    animation.update(1.25f, 1.0f, false);  // the wave event fires late: it starts 0.25 in
    SharedPtr<SpriteAnimation> wave = sprite.getAnimation("wave");
    EXPECT_EQ(sprite.getCurrentAnimation().get(), wave.get());
    EXPECT_EQ(blink->getCurrentFrame(), 0);  // stopped
    EXPECT_FLOAT_EQ(wave->getTime(), 0.25f);
    EXPECT_EQ(wave->getPlaybackMode(), SpriteAnimation::PM_LOOP);

    animation.update(0.5f, 1.0f, false);  // a missing animation: the old one stops and gets its mode back
    EXPECT_FALSE(wave->isPlaying());
    EXPECT_EQ(wave->getPlaybackMode(), SpriteAnimation::PM_ONCE);
    EXPECT_TRUE(track->getCurrent().get() == nullptr);

    // Muted sprite tracks (the outgoing side of a cross-fade) do nothing.
    animation.setSpriteTracksMuted(true);
    animation.play(APM_ONCE, 0.0f, 0, ABM_SET);
    animation.update(0.1f, 1.0f, false);
    EXPECT_EQ(track->getLastEventIndex(), -1);
}

TEST(AnimationManagerTest, CueTracksFireOneEventPerStepInTheOrderAdded)
{
    AnimationManager manager;
    Animation* director = manager.createAnimation("director");
    manager.createAnimation("b");
    manager.createAnimation("c");
    auto* cues = new AnimationCueAnimationTrack(&manager);
    cues->addAnimationEvent(0.5f, "c", APM_ONCE, 0);
    cues->addAnimationEvent(0.2f, "b", APM_ONCE, 0);
    cues->addAnimationEvent(0.3f, "nobody", APM_ONCE, 0);
    director->addAnimationCueTrack(cues);

    Listener listener;
    manager.addCallback(&listener, makeCallback(&listener, &Listener::onEvent));
    director->play(APM_ONCE, 0.0f, 0, ABM_SET);
    std::vector<std::string> started;
    for (int i = 0; i < 4; ++i) {
        director->update(0.3f, 1.0f, false);
    }
    for (Heard const& h : listener.heard) {
        started.push_back(h.animation);
    }
    EXPECT_EQ(started, (std::vector<std::string>{"c", "b"}));
}

class AnimationManagerFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mManager.addAnimation(rampAnimation(nullptr, "a", 1.0f, &mValue));
        Animation* b = new Animation("b", nullptr);
        auto* track = new NumericAnimationTrack();
        track->setCurve(lineCurve({{0, 10}, {1, 10}}));
        track->setTarget(&mValue);
        b->addNumericTrack(track);
        mManager.addAnimation(b);
        mManager.addCallback(&mListener, makeCallback(&mListener, &Listener::onEvent));
    }

    float mValue = 0.0f;
    AnimationManager mManager;
    Listener mListener;
};

TEST_F(AnimationManagerFixture, PlayAppliesAtOnceAndListenersHearEveryEventType)
{
    EXPECT_EQ(mManager.getAnimation("a")->getManager(), &mManager);
    mManager.getAnimation("a")->addMarker(0.25f, 4);
    mManager.getAnimation("a")->addMarker(0.5f, 5);
    mManager.playAnimation("a", 0.1f, APM_LOOP, 1);
    EXPECT_FLOAT_EQ(mValue, 0.1f);
    EXPECT_TRUE(mManager.isCurrentAnimationPlaying());
    mManager.update(0.6f);   // both markers
    mManager.pauseCurrentAnimation();
    mManager.update(0.6f);   // paused: nothing
    mManager.playCurrentAnimation();
    mManager.update(0.6f);   // wraps, which rewinds the markers
    mManager.update(1.0f);   // ends: finished, then the markers of this pass in time order
    EXPECT_EQ(mListener.events(), (std::vector<int>{AET_STARTED, AET_MARKER, AET_MARKER, AET_PAUSED, AET_STARTED,
                                                   AET_LOOPED, AET_FINISHED, AET_MARKER, AET_MARKER}));
    EXPECT_EQ(mListener.heard[1].markerId, 4);
    EXPECT_EQ(mListener.heard[2].markerId, 5);
    EXPECT_FALSE(mManager.isCurrentAnimationPlaying());

    mManager.removeCallback(&mListener);
    mListener.heard.clear();
    mManager.playAnimation("b", APM_ONCE, 0);
    EXPECT_TRUE(mListener.heard.empty());
}

TEST_F(AnimationManagerFixture, CrossFadeBlendsOutgoingIntoIncoming)
{
    mManager.crossFade("a", 0.5f, 1.0f, APM_LOOP, -1);  // nothing current: plays from 0
    EXPECT_EQ(mManager.getCurrentAnimation()->getTime(), 0.0f);
    EXPECT_EQ(mListener.events(), (std::vector<int>{AET_STARTED}));

    mManager.update(0.2f);
    EXPECT_FLOAT_EQ(mValue, 0.2f);
    mManager.crossFade("b", 0.0f, 0.5f, APM_LOOP, -1);
    EXPECT_EQ(mManager.getFadingAnimation(), mManager.getAnimation("a"));
    mManager.update(0.1f);
    // (1 - w) × a + w × b with w = 0.2: a at 0.3, b constant 10.
    EXPECT_NEAR(mValue, 0.8f * 0.3f + 0.2f * 10.0f, 1e-5f);
    mManager.update(0.5f);  // the fade ends; b alone from the next step
    EXPECT_EQ(mManager.getFadingAnimation(), nullptr);
    EXPECT_EQ(mManager.getCurrentAnimation()->getBlendMode(), ABM_SET);
    mManager.update(0.1f);
    EXPECT_FLOAT_EQ(mValue, 10.0f);
}

TEST_F(AnimationManagerFixture, CrossFadeIntoItselfRunsACopyThatHandsBackItsTime)
{
    Animation* a = mManager.getAnimation("a");
    mManager.playAnimation("a", APM_LOOP, -1);
    mManager.update(0.6f);
    mManager.crossFade("a", 0.1f, 0.5f, APM_LOOP, -1);
    ASSERT_TRUE(mManager.isCurrentACopy());
    EXPECT_NE(mManager.getCurrentAnimation(), a);
    EXPECT_EQ(mManager.getFadingAnimation(), a);
    EXPECT_TRUE(a->getSpriteTracksMuted());

    mManager.update(0.25f);  // w = 0.5: a at 0.85, the copy at 0.35
    EXPECT_NEAR(mValue, 0.5f * 0.85f + 0.5f * 0.35f, 1e-5f);

    // Fading into itself again keeps the copy and restarts it.
    mManager.crossFade("a", 0.0f, 0.5f, APM_LOOP, -1);
    EXPECT_TRUE(mManager.isCurrentACopy());
    mManager.update(0.2f);
    mManager.update(0.4f);  // ends: the animation itself continues at the copy's time
    EXPECT_FALSE(mManager.isCurrentACopy());
    EXPECT_EQ(mManager.getCurrentAnimation(), a);
    EXPECT_NEAR(a->getTime(), 0.2f, 1e-5f);
    EXPECT_FALSE(a->getSpriteTracksMuted());
}

TEST_F(AnimationManagerFixture, FlippedManagerNegatesNumericValues)
{
    mManager.setFlipped(true);
    mManager.playAnimation("b", APM_ONCE, 0);
    EXPECT_FLOAT_EQ(mValue, -10.0f);
}

TEST(AnimationManagerTest, ACopyDroppedByItsOwnCueIsFreedAfterTheStep)
{
    AnimationManager manager;
    Animation* a = manager.createAnimation("a");
    manager.createAnimation("next");
    auto* cues = new AnimationCueAnimationTrack(&manager);
    cues->addAnimationEvent(0.1f, "next", APM_ONCE, 0);
    cues->addAnimationEvent(2.0f, "next", APM_ONCE, 0);
    a->addAnimationCueTrack(cues);
    // The source starts past the first cue, so only the copy (from 0) fires it.
    manager.playAnimation("a", 0.5f, APM_LOOP, -1);
    manager.crossFade("a", 0.0f, 1.0f, APM_LOOP, -1);
    ASSERT_TRUE(manager.isCurrentACopy());
    manager.update(0.2f);  // the copy's cue plays "next", which drops the copy mid-update
    EXPECT_FALSE(manager.isCurrentACopy());
    EXPECT_EQ(manager.getCurrentAnimation(), manager.getAnimation("next"));
}

TEST(AnimationManagerTest, AnAnimationReplacedUnderItsNameIsFreed)
{
    // Animation files repeat a name now and then; the later one is kept and
    // the earlier one must not be left behind unreachable.
    AnimationManager manager;
    SharedPtr<Curve> curve = rampCurve(1.0f);
    float value = 0.0f;
    Animation* first = manager.createAnimation("idle");
    auto* track = new NumericAnimationTrack();
    track->setCurve(curve);
    track->setTarget(&value);
    first->addNumericTrack(track);
    ASSERT_EQ(curve.useCount(), 2);
    Animation* second = manager.createAnimation("idle");
    EXPECT_EQ(manager.getAnimation("idle"), second);
    EXPECT_EQ(curve.useCount(), 1);
}

TEST(AnimationManagerDeathTest, UnknownNamesAreCallerErrors)
{
    AnimationManager manager;
    EXPECT_DEATH(manager.playAnimation("nope", APM_ONCE, 0), "0");
}

TEST(AnimationDeathTest, OnlyPingPongRunsBackwardsAndModesAreTheThreeKnown)
{
    // A negative speed takes a once or loop run below 0, and an unknown mode
    // has no rule at its end: both are the caller's errors.
    struct Case {
        AnimationPlaybackMode mode;
        float speed;
    } const cases[] = {{APM_ONCE, -1.0f}, {APM_LOOP, -1.0f}, {AnimationPlaybackMode(3), 1.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.mode));
        float value = 0.0f;
        Animation* animation = rampAnimation(nullptr, "a", 1.0f, &value);
        animation->play(c.mode, 0.5f, 1, ABM_SET);
        animation->setSpeed(c.speed);
        EXPECT_DEATH(animation->update(1.0f, 1.0f, false), "Ostra/src/Animation/Animation");
        delete animation;
    }
}
