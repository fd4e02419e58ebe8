// Skeletons built from skeleton files: bone transforms, sprites in local-layer
// order, screen-space flipping, faulty content skipped, and asynchronous
// loading through a file source that answers later.
#include "Ostra/Animation/NodeAnimationTrack.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SpriteAnimationTrack.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"
#include "../../Math/CurveCollectionBytes.h"
#include "../AnimationTestSupport.h"
#include "DeferredFileSource.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// The two image sizes are what later size checks build on: "body" is 32 by 32 and "hand" is 8 by
// 8, so a drawn or current size tells which image is showing and at what scale.
char const* const kAtlas =
    "<ImageList imgSize=\"64 64\" file=\"/K/atlas.png\" textureBasePath=\"/K/\">"
    "<Image name=\"body\" rect=\"0 0 32 32\"/><Image name=\"hand\" rect=\"32 0 8 8\"/></ImageList>";
char const* const kBodySprite =
    "<Sprite><Animation name=\"still\" playbackMode=\"loop\" fps=\"1\" textureBasePath=\"/K/\" "
    "atlas=\"/K/atlas.xml\"><Frame name=\"body\"/></Animation></Sprite>";
// "open" shows the same image as "still" but at twice the scale, so a switch between them can be
// seen in the size: 8 by 8 becomes 16 by 16.
char const* const kHandSprite =
    "<Sprite><Animation name=\"still\" playbackMode=\"loop\" fps=\"1\" textureBasePath=\"/K/\" "
    "atlas=\"/K/atlas.xml\"><Frame name=\"hand\"/></Animation>"
    "<Animation name=\"open\" playbackMode=\"pingpong\" fps=\"1\" textureBasePath=\"/K/\" "
    "atlas=\"/K/atlas.xml\"><Frame name=\"hand\" scale=\"2 2\"/></Animation></Sprite>";
// The local layers 3, 1, 2 run against the file order on purpose of the draw test, "arm" names
// both a bone and a sprite, and the arm bone carries two contradicting angles. Changing any of
// these takes away the case a test checks.
char const* const kSkeleton =
    "<Skeleton name=\"bot\" animations=\"/K/anims.xml\">"
    "  <Bone name=\"hip\" localPos=\"10 0\">"
    "    <Sprite name=\"body\" relativePath=\"/K/body.xml\" localLayer=\"3\"/>"
    "    <Bone name=\"arm\" localPos=\"0 5\" localAngleDeg=\"90\" localAngleRad=\"2\">"
    "      <Sprite name=\"hand\" relativePath=\"/K/hand.xml\" localLayer=\"1\" localPos=\"4 0\"/>"
    "      <Sprite name=\"arm\" relativePath=\"/K/hand.xml\" localLayer=\"2\"/>"
    "    </Bone>"
    "  </Bone>"
    "</Skeleton>";
// Valid and unusable entries are mixed here: a track for the unknown node "nobody", one for the
// unknown sprite "ghost", an event without a time and an animation without fps. What survives
// loading is "swing" with one node track and one sprite track holding one event.
char const* const kAnimations =
    "<Animations>"
    "  <Animation name=\"swing\" fps=\"10\">"
    "    <NodeAnimationTrack node=\"arm\" angleRelCurvePath=\"/K/angle.xml\"/>"
    "    <NodeAnimationTrack node=\"nobody\" angleRelCurvePath=\"/K/angle.xml\"/>"
    "    <SpriteAnimationTrack sprite=\"hand\">"
    "      <SpriteAnimationEvent time=\"0\" animationName=\"open\" loops=\"true\"/>"
    "      <SpriteAnimationEvent animationName=\"still\"/>"
    "    </SpriteAnimationTrack>"
    "    <SpriteAnimationTrack sprite=\"ghost\"/>"
    "  </Animation>"
    "  <Animation name=\"nofps\"/>"
    "</Animations>";
// Value equals position from 0 to 1, so an angle driven by this curve reads directly as the
// animation time in seconds, for example 0.4 at 0.4 s.
char const* const kAngleCurve =
    "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"1\"/></Keys></Curve>";

// The file, texture and curve managers and the callback map are shared by the whole process, so
// the fixture resets them around each test. googletest makes a new fixture object per test, which
// also gives each one its own temporary folder.
class SkeletonTest : public testing::Test {
protected:
    // The content files are written here, but no file source is set up yet: a test picks one
    // itself, either the folder through useFolder or a deferred source. It may overwrite a file as
    // long as that happens before the skeleton is loaded.
    void SetUp() override
    {
        // The old level has to be saved before the next line raises it, as TearDown puts it back
        // for whatever tests run later in the same process.
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        FileManager::resetForTests();
        TextureManager::resetForTests();
        CurveManager::resetForTests();
        // Requests that never get an answer stay in this static map, as the one for
        // "/K/absent.xml" does in the deferred test. Without the clearing they would upset the map
        // counts of the next test.
        Skeleton::mCallbackMap.clear();
        mDir.write("/K/atlas.xml", kAtlas);
        mDir.write("/K/body.xml", kBodySprite);
        mDir.write("/K/hand.xml", kHandSprite);
        mDir.write("/K/bot.xml", kSkeleton);
        mDir.write("/K/anims.xml", kAnimations);
        mDir.write("/K/angle.xml", kAngleCurve);
    }
    // Skeletons held in a test's local variables are gone by now, but those in the static sLoaded
    // are not, so a test that fills it clears it before it ends and before the managers are reset.
    void TearDown() override
    {
        FileManager::resetForTests();
        TextureManager::resetForTests();
        CurveManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSeverity;
    }
    // Must be called before build, because sprites, atlas, animations and curves are looked up
    // through the file manager while the skeleton is being created.
    void useFolder() { FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1); }

    // A skeleton from an XML text (through the folder source).
    std::unique_ptr<Skeleton> build(std::string const& xml)
    {
        // Filled in by loadDocMemory; the document owns the node tree that root points into.
        xmlDoc* document = nullptr;
        xmlNode* root = XML::loadDocMemory(xml.data(), xml.size(), "Skeleton", document);
        std::unique_ptr<Skeleton> skeleton(Skeleton::createFromXmlNode(root));
        // The tree may go only after createFromXmlNode has read it, since root lies inside it. The
        // skeleton that is returned therefore has to live without its XML.
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
        return skeleton;
    }

    // The callback data is the address of a Skeleton pointer, not the skeleton itself, hence the
    // double pointer. Storing it in a unique_ptr takes ownership, so clearing sLoaded deletes the
    // skeletons.
    static void onLoaded(void* data) { sLoaded.emplace_back(*static_cast<Skeleton**>(data)); }

    OstraTest::TempDir mDir;
    int mSeverity = 0;
    // Static because onLoaded is a static function without a fixture to write to. The contents
    // therefore survive from one test to the next unless they are cleared.
    static std::vector<std::unique_ptr<Skeleton>> sLoaded;
};

std::vector<std::unique_ptr<Skeleton>> SkeletonTest::sLoaded;

TEST_F(SkeletonTest, BonesCarrySpritesThroughTheirTransforms)
{
    useFolder();
    std::unique_ptr<Skeleton> skeleton = build(kSkeleton);
    ASSERT_TRUE(skeleton != nullptr);
    EXPECT_EQ(skeleton->getType(), 1);
    Bone* arm = skeleton->getBone("arm");
    ASSERT_TRUE(arm != nullptr);
    EXPECT_EQ(arm->getType(), 2);
    EXPECT_EQ(arm->getSkeleton(), skeleton.get());
    EXPECT_FLOAT_EQ(arm->getLocalAngle(), 1.5707964f);  // degrees win over radians
    EXPECT_EQ(skeleton->getNode("arm"), arm);           // the bone before the sprite of that name
    // No bone is called "hand", so the search by name goes on to the sprites.
    EXPECT_EQ(skeleton->getNode("hand"), skeleton->getSprite("hand"));
    EXPECT_EQ(skeleton->getNode("nobody"), nullptr);
    // Each node is linked as its parent's newest, first child: the arm bone
    // (after the body sprite in the file) comes first under the hip, and the
    // "arm" sprite before the hand.
    Bone* hip = skeleton->getBone("hip");
    EXPECT_EQ(skeleton->getFirstChild(), hip);
    EXPECT_EQ(hip->getFirstChild(), arm);
    EXPECT_EQ(arm->getNextSibling(), skeleton->getSprite("body"));
    EXPECT_EQ(arm->getFirstChild(), skeleton->getSprite("arm"));
    EXPECT_EQ(skeleton->getSprite("arm")->getNextSibling(), skeleton->getSprite("hand"));

    skeleton->setLocalPosition(Vector2(100, 100));
    skeleton->setLocalScale(Vector2(2, 2));
    // Worked through: the quarter turn takes (4, 0) to (0, 4), which with (0, 5) and (10, 0) gives
    // (10, 9). Doubled and moved by (100, 100), that is (120, 118).
    Vector2 const hand = skeleton->getSprite("hand")->getWorldPosition();
    // hip (10, 0), arm (0, 5) turned a quarter, hand (4, 0) along the arm: all doubled.
    EXPECT_NEAR(hand.X, 100 + 2 * 10, 1e-4);
    EXPECT_NEAR(hand.Y, 100 + 2 * (5 + 4), 1e-4);

    // Sprites draw in local-layer order whatever the file order: hand (1), arm (2), body (3).
    SpriteBatch batch;
    batch.start(SpriteBatch::BM_LAYERED_IMMEDIATE);
    // Puts all three sprites into batch layer 4, so that their records end up in one list and the
    // local layer alone decides the order within it.
    skeleton->setLayer(4);
    skeleton->draw(&batch);
    auto const& records = batch.getLayers().at(4);
    ASSERT_EQ(records.size(), 3u);
    // Hand and arm both show the 8-unit image and body the 32-unit one; the skeleton scale of 2
    // makes that 16, 16 and 64.
    Vector2 const sizes[] = {Vector2(16, 16), Vector2(16, 16), Vector2(64, 64)};
    for (int i = 0; i < 3; ++i) {
        auto const& v = records[size_t(i)]->verts;
        // The width is the spread between the smallest and largest x of the four corners, because
        // sprites under the arm are turned a quarter and no fixed pair of corners is left and
        // right. The images are square, so the turn does not change the result.
        float const width = std::max({v[0].position.X, v[1].position.X, v[2].position.X, v[3].position.X}) -
                            std::min({v[0].position.X, v[1].position.X, v[2].position.X, v[3].position.X});
        EXPECT_NEAR(width, std::max(sizes[i].X, sizes[i].Y), 1e-3) << i;
    }
    // The layer of a sprite is the one handed down from the skeleton, not the local layer 3 from
    // the file.
    EXPECT_EQ(skeleton->getSprite("body")->getLayer(), 4);
}

TEST_F(SkeletonTest, ScreenSpaceMirrorsOnceAndFlipsAnimatedAngles)
{
    useFolder();
    std::unique_ptr<Skeleton> skeleton = build(kSkeleton);
    skeleton->setLocalScale(Vector2(2, 2));
    skeleton->setScreenSpace(true);
    EXPECT_EQ(skeleton->getLocalScale(), Vector2(2, -2));
    // Asking for the state already set must change nothing; a second negation would bring the y
    // scale back to 2.
    skeleton->setScreenSpace(true);
    EXPECT_EQ(skeleton->getLocalScale(), Vector2(2, -2));
    EXPECT_TRUE(skeleton->getSprite("hand")->flipped);
    EXPECT_TRUE(skeleton->getAnimationManager().isFlipped());

    // Playing from 0.5 s applies the pose at once, without an update. The curve gives 0.5, which
    // the flipped manager negates, and the result replaces the 90 degrees from the file instead of
    // adding to them.
    skeleton->getAnimationManager().playAnimation("swing", 0.5f, APM_ONCE, 0);
    EXPECT_FLOAT_EQ(skeleton->getBone("arm")->getLocalAngle(), -0.5f);
    // Leaving screen space clears the flipped state of the sprites and animations but keeps the
    // mirrored scale, as the next check pins down.
    skeleton->setScreenSpace(false);
    EXPECT_EQ(skeleton->getLocalScale(), Vector2(2, -2));
    EXPECT_FALSE(skeleton->getSprite("hand")->flipped);
    // Time goes on from 0.5 to 0.75, and the angle is positive again because the flip no longer
    // applies.
    skeleton->update(0.25f);
    EXPECT_FLOAT_EQ(skeleton->getBone("arm")->getLocalAngle(), 0.75f);
}

TEST_F(SkeletonTest, AnimationFilesDriveBonesAndSwitchSprites)
{
    useFolder();
    std::unique_ptr<Skeleton> skeleton = build(kSkeleton);
    AnimationManager& manager = skeleton->getAnimationManager();
    // "nofps" and the tracks of unknown nodes and sprites are skipped.
    ASSERT_EQ(manager.getAnimations().size(), 1u);
    Animation* swing = manager.getAnimation("swing");
    EXPECT_EQ(swing->getNodeTracks().size(), 1u);
    ASSERT_EQ(swing->getSpriteTracks().size(), 1u);
    // The second event has no time attribute and is dropped, so "still" can never replace "open"
    // here.
    EXPECT_EQ(swing->getSpriteTracks()[0]->getEvents().size(), 1u);
    // Matches the angle curve, whose last key lies at 1; the one event sits at 0.
    EXPECT_FLOAT_EQ(swing->getLength(), 1.0f);

    // Playback starts at 0, where the event for "open" lies, so the hand has switched before any
    // update runs.
    manager.playAnimation("swing", APM_LOOP, -1);
    Sprite* hand = skeleton->getSprite("hand");
    EXPECT_EQ(hand->getCurrentAnimation()->getName(), "open");
    EXPECT_EQ(hand->getCurrentSize(), Vector2(16, 16));
    skeleton->update(0.4f);
    EXPECT_FLOAT_EQ(skeleton->getBone("arm")->getLocalAngle(), 0.4f);
}

TEST_F(SkeletonTest, SpritesAdvanceBeforeTheAnimationsSwitchThem)
{
    // A sprite the animations switch during an update starts its new sprite
    // animation where the event puts it; only the next update moves it on.
    mDir.write("/K/anims.xml",
               "<Animations><Animation name=\"wave\" fps=\"10\">"
               "<NodeAnimationTrack node=\"arm\" angleRelCurvePath=\"/K/angle.xml\"/>"
               "<SpriteAnimationTrack sprite=\"hand\">"
               "<SpriteAnimationEvent time=\"0.1\" animationName=\"open\"/>"
               "</SpriteAnimationTrack></Animation></Animations>");
    useFolder();
    std::unique_ptr<Skeleton> skeleton = build(kSkeleton);
    Sprite* hand = skeleton->getSprite("hand");
    Sprite* body = skeleton->getSprite("body");
    skeleton->getAnimationManager().playAnimation("wave", APM_LOOP, -1);
    ASSERT_EQ(hand->getCurrentAnimation()->getName(), "still");
    // No track drives the body, so its time shows the plain sprite advance: 0.5 + 0.25 = 0.75.
    ASSERT_TRUE(body->playAnimation("still", 0.5f).get() != nullptr);

    skeleton->update(0.25f);
    EXPECT_NEAR(body->getCurrentAnimation()->getTime(), 0.75f, 1e-5);
    ASSERT_EQ(hand->getCurrentAnimation()->getName(), "open");
    // The event at 0.1 is 0.15 in the past when the animation stands at 0.25. Were sprites
    // advanced after the animations, the same update would add another 0.25 and give 0.4 here
    // already.
    EXPECT_NEAR(hand->getCurrentAnimation()->getTime(), 0.15f, 1e-5);
    skeleton->update(0.25f);
    EXPECT_NEAR(hand->getCurrentAnimation()->getTime(), 0.4f, 1e-5);
}

TEST_F(SkeletonTest, AnimationFileAttributesReachTheirTracks)
{
    // A hand with a four-frame sprite animation, so that offsets show as frames.
    mDir.write("/K/hand.xml",
               "<Sprite><Animation name=\"still\" playbackMode=\"loop\" fps=\"1\" textureBasePath=\"/K/\" "
               "atlas=\"/K/atlas.xml\"><Frame name=\"hand\"/></Animation>"
               "<Animation name=\"count\" playbackMode=\"once\" fps=\"4\" textureBasePath=\"/K/\" "
               "atlas=\"/K/atlas.xml\"><Frame name=\"hand\"/><Frame name=\"hand\"/><Frame name=\"hand\"/>"
               "<Frame name=\"hand\"/></Animation></Sprite>");
    // "pose" has x curves without y curves and an event naming the absent animation "absent";
    // "free" has a track without a node. "pose" and "free" differ in forceFPS at the same 10 fps.
    mDir.write("/K/anims.xml",
               "<Animations>"
               "<Animation name=\"pose\" fps=\"10\" forceFPS=\"true\">"
               "<NodeAnimationTrack node=\"arm\" angleRelCurvePath=\"/K/angle.xml\" "
               "posXRelCurvePath=\"/K/angle.xml\" scaleXRelCurvePath=\"/K/angle.xml\"/>"
               "<SpriteAnimationTrack sprite=\"hand\">"
               "<SpriteAnimationEvent time=\"0\" animationName=\"count\" playOffset=\"0.5\" singleFrame=\"true\"/>"
               "<SpriteAnimationEvent time=\"0.5\" animationName=\"absent\" singleFrame=\"true\"/>"
               "<SpriteAnimationEvent time=\"0.6\" animationName=\"count\" playOffset=\"0.25\"/>"
               "</SpriteAnimationTrack></Animation>"
               "<Animation name=\"free\" fps=\"10\" forceFPS=\"false\">"
               "<NodeAnimationTrack angleRelCurvePath=\"/K/angle.xml\"/>"
               "<NodeAnimationTrack node=\"arm\" angleRelCurvePath=\"/K/angle.xml\"/></Animation>"
               "</Animations>");
    useFolder();
    std::unique_ptr<Skeleton> skeleton;
    // Building happens inside the capture because the messages come up during loading. The
    // severity passed in lets errors through, which SetUp otherwise silences.
    std::string const loadLog = OstraTest::captureLog([&] { skeleton = build(kSkeleton); }, Logger::SV_ERROR);
    ASSERT_TRUE(skeleton != nullptr);
    // An x curve without its y curve drives neither channel of the pair.
    EXPECT_NE(loadLog.find("animation 'pose', node 'arm': position without y curve"), std::string::npos) << loadLog;
    EXPECT_NE(loadLog.find("animation 'pose', node 'arm': scale without y curve"), std::string::npos) << loadLog;
    EXPECT_NE(loadLog.find("animation 'free': a node track without node skipped"), std::string::npos) << loadLog;
    AnimationManager& manager = skeleton->getAnimationManager();
    ASSERT_EQ(manager.getAnimation("pose")->getNodeTracks().size(), 1u);
    // With position and scale dropped, the angle channel is the one left, and its flag is 4.
    EXPECT_EQ(manager.getAnimation("pose")->getNodeTracks()[0]->getChannelFlags(), 4);
    EXPECT_EQ(manager.getAnimation("free")->getNodeTracks().size(), 1u);
    Bone* arm = skeleton->getBone("arm");
    Sprite* hand = skeleton->getSprite("hand");

    // forceFPS snaps the applied time to tenths; without it the time is used as it is.
    struct Case {
        char const* animation;
        float angleAfter037;
    } const cases[] = {{"free", 0.37f}, {"pose", 0.3f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.animation);
        manager.playAnimation(c.animation, APM_ONCE, 0);
        skeleton->update(0.37f);
        EXPECT_NEAR(arm->getLocalAngle(), c.angleAfter037, 1e-5f);
        // Position and scale keep their values from the skeleton file, since the incomplete curve
        // pairs drive nothing.
        EXPECT_EQ(arm->getLocalPosition(), Vector2(0, 5));
        EXPECT_EQ(arm->getLocalScale(), Vector2(1, 1));
    }

    // The single-frame event at 0 holds "count" paused at its offset of half a second.
    SharedPtr<SpriteAnimation> count = hand->getAnimation("count");
    EXPECT_EQ(hand->getCurrentAnimation().get(), count.get());
    EXPECT_FALSE(count->isPlaying());
    // Offset 0.5 at 4 fps gives frame 2, and it holds still although the loop above updated by
    // 0.37.
    EXPECT_EQ(count->getCurrentFrame(), 2);

    // At 0.5 its pose is missing: "count" stops and the line names all three.
    std::string const missingLog = OstraTest::captureLog([&] { skeleton->update(0.2f); }, Logger::SV_ERROR);
    EXPECT_NE(missingLog.find("MISSING SYMBOL ANIMATION: absent in Sprite 'hand' in Animation 'pose'"),
              std::string::npos)
        << missingLog;
    // Stopping rewinds: the frame goes from 2 back to 0, and the track then holds no current
    // sprite animation.
    EXPECT_EQ(count->getCurrentFrame(), 0);
    SpriteAnimationTrack* track = manager.getAnimation("pose")->getSpriteTracks()[0];
    EXPECT_TRUE(track->getCurrent().get() == nullptr);

    // The event at 0.6 fires at 0.8 (0.87 snapped): it starts 0.2 past its offset.
    skeleton->update(0.3f);
    EXPECT_EQ(track->getCurrent().get(), count.get());
    EXPECT_TRUE(count->isPlaying());
    // The offset 0.25 plus the 0.2 between the event at 0.6 and the snapped time 0.8 makes 0.45.
    EXPECT_NEAR(count->getTime(), 0.45f, 1e-5f);
}

// One element of each kind is wrong: a sprite outside any bone, a repeated sprite name, a repeated
// local layer, a missing local layer, a repeated bone, an overlong bone name and a bone without a
// name. The rest of the skeleton still has to load.
TEST_F(SkeletonTest, FaultyElementsAreSkippedNotFatal)
{
    useFolder();
    std::string const longName(60, 'x');
    std::unique_ptr<Skeleton> skeleton = build(
        "<Skeleton name=\"bad\">"
        "<Sprite name=\"loose\" relativePath=\"/K/body.xml\" localLayer=\"0\"/>"
        "<Bone name=\"a\"><Sprite name=\"s\" relativePath=\"/K/body.xml\" localLayer=\"1\"/>"
        "<Sprite name=\"s\" relativePath=\"/K/body.xml\" localLayer=\"2\"/>"
        "<Sprite name=\"t\" relativePath=\"/K/body.xml\" localLayer=\"1\"/>"
        "<Sprite name=\"u\" relativePath=\"/K/body.xml\"/></Bone>"
        "<Bone name=\"a\"><Bone name=\"under-duplicate\"/></Bone>"
        "<Bone name=\"" + longName + "\"/><Bone/>"
        "</Skeleton>");
    ASSERT_TRUE(skeleton != nullptr);
    // Just the first "a" remains. The bone inside its duplicate is not added either, so a skipped
    // bone takes its children with it.
    EXPECT_EQ(skeleton->getBones().size(), 1u);
    // The first "s" survives: "loose" has no bone, the second "s" repeats a name, "t" repeats
    // layer 1 and "u" has no layer.
    EXPECT_EQ(skeleton->getSprites().size(), 1u);
    EXPECT_EQ(skeleton->getSpritesByLayer().count(1), 1u);
    // A skeleton without a name is refused as a whole, unlike a faulty bone or sprite inside it.
    EXPECT_EQ(build("<Skeleton><Bone name=\"a\"/></Skeleton>"), nullptr);
    EXPECT_EQ(Skeleton::createFromXmlNode(nullptr), nullptr);
}

TEST_F(SkeletonTest, LoadsThroughADeferredSourceWithTheirOwnPlacement)
{
    OstraTest::DeferredFileSource source(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(1, &source);
    sLoaded.clear();
    SharedPtr<Callback> callback = makeCallback(&SkeletonTest::onLoaded);
    // Position, angle, scale and name belong to the request, not to the file, so two requests for
    // the same path must give two skeletons that differ in them.
    Skeleton::loadSkeletonWithCallback("/K/bot.xml", callback, Vector2(5, 6), 0.5f, Vector2(2, 2), "first");
    Skeleton::loadSkeletonWithCallback("/K/bot.xml", callback, Vector2(7, 8), 0.0f, Vector2(1, 1), "second");
    Skeleton::loadSkeletonWithCallback("/K/absent.xml", callback, Vector2(), 0.0f, Vector2(1, 1), "none");
    // The path itself is already taken as a key by the first request, so the second waits under
    // the path with "1" appended.
    EXPECT_EQ(Skeleton::mCallbackMap.count("/K/bot.xml1"), 1u);
    EXPECT_TRUE(sLoaded.empty());
    source.pumpAll();
    ASSERT_EQ(sLoaded.size(), 2u);
    // The unreadable one is never answered and stays waiting.
    ASSERT_EQ(Skeleton::mCallbackMap.size(), 1u);
    EXPECT_EQ(Skeleton::mCallbackMap.count("/K/absent.xml"), 1u);
    EXPECT_STREQ(sLoaded[0]->getName(), "first");
    EXPECT_EQ(sLoaded[0]->getLocalPosition(), Vector2(5, 6));
    EXPECT_FLOAT_EQ(sLoaded[0]->getLocalAngle(), 0.5f);
    EXPECT_EQ(sLoaded[0]->getLocalScale(), Vector2(2, 2));
    EXPECT_STREQ(sLoaded[1]->getName(), "second");
    // Same file, but two separate objects, each owned by its own entry in sLoaded.
    EXPECT_NE(sLoaded[0].get(), sLoaded[1].get());
    // Everything arrived later: sprites, atlas, animation file and curves.
    EXPECT_EQ(sLoaded[1]->getSprite("hand")->getCurrentSize(), Vector2(8, 8));
    sLoaded[1]->getAnimationManager().playAnimation("swing", 0.25f, APM_ONCE, 0);
    EXPECT_FLOAT_EQ(sLoaded[1]->getBone("arm")->getLocalAngle(), 0.25f);

    // A skeleton deleted before its animation file arrives is not called.
    Skeleton::loadSkeletonWithCallback("/K/bot.xml", callback, Vector2(), 0.0f, Vector2(1, 1), "third");
    // Pumps until the third skeleton is delivered and then stops, so that files it still waits for
    // can be outstanding when it is deleted below. The pending check ends the loop if nothing more
    // can arrive.
    while (sLoaded.size() < 3 && source.pending() > 0) {
        source.pumpAll();
    }
    sLoaded.clear();
    source.pumpAll();
    // The manager was given the address of a local variable, so the source has to be taken out
    // before it goes out of scope.
    FileManager::getInstancePtr()->removeFileHandler(&source);
}

TEST_F(SkeletonTest, CurveCollectionComesBeforeTheAnimationsAndGoesWithTheSkeleton)
{
    useFolder();
    // One linear curve "/K/spin" from 0 to 2 over one second, found only in
    // the collection (no file of that name exists).
    mDir.write("/K/curves.bin", OstraTest::CollectionBytes()
                                    .u32(CurveManager::kMagicV1)
                                    .u32(1)
                                    .name("/K/spin")
                                    .u32(Curve::Kind_Linear)
                                    .u32(2)
                                    .key(0, 0)
                                    .key(1, 2)
                                    .tail(0, 0, 1)
                                    .bytes);
    mDir.write("/K/spin-anims.xml", "<Animations><Animation name=\"spin\" fps=\"10\">"
                                    "<NodeAnimationTrack node=\"hip\" angleRelCurvePath=\"/K/spin\"/>"
                                    "</Animation></Animations>");
    // The animation names "/K/spin", which can be found in the collection alone. The track gets
    // its curve only if the collection is loaded before the animation file.
    std::unique_ptr<Skeleton> skeleton =
        build("<Skeleton name=\"bot\" curveCollection=\"/K/curves.bin\" animations=\"/K/spin-anims.xml\">"
              "<Bone name=\"hip\"/></Skeleton>");
    ASSERT_TRUE(skeleton != nullptr);
    EXPECT_EQ(skeleton->getCurveCollection(), "/K/curves.bin");
    ASSERT_EQ(CurveManager::getManager()->getCollections().size(), 1u);
    skeleton->getAnimationManager().playAnimation("spin", 0.5f, APM_ONCE, 0);
    // Halfway along the curve from 0 to 2 the angle is 1.
    EXPECT_FLOAT_EQ(skeleton->getBone("hip")->getLocalAngle(), 1.0f);
    // Deleting the skeleton must also release the collection it brought in, together with the
    // curves cached from it.
    skeleton.reset();
    EXPECT_TRUE(CurveManager::getManager()->getCollections().empty());
    EXPECT_FALSE(CurveManager::getManager()->findCachedCurve("/K/spin").get());
}

TEST_F(SkeletonTest, TintAndLayerReachEverySprite)
{
    useFolder();
    std::unique_ptr<Skeleton> skeleton = build(kSkeleton);
    EXPECT_EQ(skeleton->getColor(), Color(0, 0, 0, 255));
    Color const tint(10, 20, 30, 40);
    skeleton->setColor(tint);
    skeleton->setLayer(7);
    EXPECT_EQ(skeleton->getColor(), tint);
    EXPECT_EQ(skeleton->getLayer(), 7);
    // Covers sprites on the hip and on the arm below it, so tint and layer have to travel down
    // through nested bones.
    for (auto const& entry : skeleton->getSprites()) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(entry.second->colour, tint);
        EXPECT_EQ(entry.second->getLayer(), 7);
    }
}

TEST_F(SkeletonTest, UnparsableOrUnclaimedFilesCallNobody)
{
    OstraTest::DeferredFileSource source(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(1, &source);
    // Serves twice: requested as a skeleton file, and named by odd-anims.xml as an animation file.
    // Its root element fits neither use.
    mDir.write("/K/wrong.xml", "<Sprite name=\"bot\"/>");
    mDir.write("/K/no-anims.xml", "<Skeleton name=\"a\" animations=\"/K/none.xml\"><Bone name=\"b\"/></Skeleton>");
    mDir.write("/K/odd-anims.xml", "<Skeleton name=\"a\" animations=\"/K/wrong.xml\"><Bone name=\"b\"/></Skeleton>");
    sLoaded.clear();
    SharedPtr<Callback> callback = makeCallback(&SkeletonTest::onLoaded);

    // A file with another root ends its request without a call.
    Skeleton::loadSkeletonWithCallback("/K/wrong.xml", callback, Vector2(), 0.0f, Vector2(1, 1), "w");
    // A request nobody waits for any more: its answer is dropped.
    Skeleton::loadSkeletonWithCallback("/K/bot.xml", callback, Vector2(), 0.0f, Vector2(1, 1), "x");
    // Takes the waiting entry away while the file is still on its way, so the answer finds nobody
    // to call.
    Skeleton::mCallbackMap.erase("/K/bot.xml");
    source.pumpAll();
    EXPECT_TRUE(sLoaded.empty());
    // The request for wrong.xml must be gone too, although its callback was not called.
    EXPECT_TRUE(Skeleton::mCallbackMap.empty());

    // An animation file that is missing or has another root adds nothing.
    for (char const* path : {"/K/no-anims.xml", "/K/odd-anims.xml"}) {
        SCOPED_TRACE(path);
        sLoaded.clear();
        Skeleton::loadSkeletonWithCallback(path, callback, Vector2(), 0.0f, Vector2(1, 1), "y");
        std::string log = OstraTest::captureStderr([&] {
            // Errors are let through during the capture alone, so the message about the missing
            // file can be checked; the level goes back to fatal before the capture ends.
            Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
            // Reading the skeleton file asks for its animation file in turn, so pumping goes on
            // until nothing is pending.
            while (source.pending() > 0) {
                source.pumpAll();
            }
            Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        });
        // The skeleton is delivered exactly once even though its animations could not be read.
        ASSERT_EQ(sLoaded.size(), 1u);
        EXPECT_TRUE(sLoaded[0]->getAnimationManager().getAnimations().empty());
        if (std::string(path) == "/K/no-anims.xml") {
            EXPECT_NE(log.find("missing content: animation '/K/none.xml'"), std::string::npos) << log;
        }
    }
    // The skeletons in the static list have to go before TearDown resets the managers they were
    // loaded through.
    sLoaded.clear();
    FileManager::getInstancePtr()->removeFileHandler(&source);
}

}  // namespace
