// Skeleton actors read from actor descriptions: scene and group bits, props
// and emitters placed on the skeleton, actions run on animation events,
// weighted next-group chains, placement before the description arrives,
// content faults skipped, and the character manager.
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AudioKit.h"
#include "DeferredFileSource.h"
#include "SkeletonActorContent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// Records the names read through the file manager and passes every request on.
class ReadRecorder : public FileHandler {
public:
    // Reporting failure is how a handler hands the question on to the next one.
    void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
    }
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        // The name is noted before the request is passed on, so files that do not exist are
        // counted too.
        names.push_back(name);
        FileManager::getInstancePtr()->_readFail(name, this, callback, userData);
    }
    std::string getName() override { return "RECORDER"; }

    // Repeated reads of one name count separately, which lets a test count how often a sound was
    // asked for.
    int count(std::string const& name) const { return int(std::count(names.begin(), names.end(), name)); }

    // Public so that a test can clear it and count from a chosen moment.
    std::vector<std::string> names;
};

// Every test starts from fresh file, texture and curve managers, a newly written content folder
// and a fixed random seed. Log level and audio output are process-wide settings, saved in SetUp
// and restored in TearDown.
class SkeletonActorTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        // Only fatal messages pass by default, as the content leaves files missing on purpose.
        // Tests that examine the log lower the level themselves.
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        // The manager is given the address of a fixture member. TearDown resets the manager while
        // the recorder is still alive, since members are destroyed only after TearDown.
        FileManager::getInstancePtr()->addFileHandler(0, &mRecorder);
        TextureManager::resetForTests();
        CurveManager::resetForTests();
        OstraTest::writeActorContent(mDir);
        // The seed fixes the weighted choices of next groups, so the counts in the chaining test
        // repeat.
        std::srand(99);
    }

    void TearDown() override
    {
        // The actor is deleted before the managers that its sounds, curves and textures come from.
        mActor.reset();
        SoundManager::teardown();
        CurveManager::resetForTests();
        TextureManager::resetForTests();
        FileManager::resetForTests();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    // A hero loaded from the test description, placed at (10, 20).
    SkeletonActor& hero(std::string const& description = "/A/hero.xml")
    {
        // A second call deletes the earlier actor, so references from a previous hero() must not
        // be used after it.
        mActor.reset(new SkeletonActor());
        // Set before loading, because a prop with neither type is fixed relative to where the
        // skeleton stands when the description arrives.
        mActor->setPosition(Vector2(10, 20));
        // With the default file handler everything has arrived when this returns, and tests can
        // look at the result at once. With a deferred source the skeleton is still null here.
        mActor->loadSkeletonWithAnimationDescriptions("hero", "/A/skeleton.xml", description);
        return *mActor;
    }

    // Steps until the named skeleton animation stops playing (at most 5 s).
    void runOut(SkeletonActor& actor)
    {
        for (int i = 0; i < 50 && actor.getSkeleton()->getAnimationManager().isCurrentAnimationPlaying(); ++i) {
            actor.update(0.1f);
        }
    }

    OstraTest::TempDir mDir;
    ReadRecorder mRecorder;
    std::unique_ptr<SkeletonActor> mActor;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
    int mSavedSeverity = 0;
};

TEST_F(SkeletonActorTest, DescriptionGivesScenesGroupsAndAnimations)
{
    SkeletonActor& actor = hero();
    ASSERT_NE(actor.getSkeleton(), nullptr);
    ASSERT_TRUE(actor.isDescriptionLoaded());
    // 99 is no expected value, so a lookup that leaves the variable untouched is noticed.
    unsigned bits = 99;
    struct Named {
        char const* name;
        bool scene;
        unsigned bits;
    };
    // Neighbouring entries expect different bits (1, 2, 0, 1, 2), so a value left over from the
    // entry before cannot pass.
    Named const named[] = {{"forest", true, 1}, {"cave", true, 2}, {"none", false, 0},
                           {"calm", false, 1},  {"busy", false, 2}};
    for (Named const& n : named) {
        EXPECT_TRUE(n.scene ? actor.getSceneBits(n.name, bits) : actor.getGroupBits(n.name, bits)) << n.name;
        EXPECT_EQ(bits, n.bits) << n.name;
    }
    // An unknown group returns false, unlike "none", which is found and has the bits 0.
    EXPECT_FALSE(actor.getGroupBits("nobody", bits));

    EXPECT_EQ(actor.getActorAnimationNames(), (std::vector<std::string>{"Idle", "Rest", "Walk", "Jump"}));
    EXPECT_EQ(actor.getArmatureAnimationForActorAnimation("Rest"), "idle");
    // An unknown actor animation gives the text "ERR", not an empty string.
    EXPECT_EQ(actor.getArmatureAnimationForActorAnimation("Fly"), "ERR");
    SkeletonActor::AnimationData const* idle = actor.getAnimationData("Idle");
    SkeletonActor::AnimationData const* rest = actor.getAnimationData("Rest");
    ASSERT_TRUE(idle != nullptr && rest != nullptr);
    EXPECT_EQ(idle->sceneMask, ~0u);  // no Scenes: every scene
    EXPECT_EQ(rest->sceneMask, 2u);
    EXPECT_TRUE(idle->canCrossFade);
    EXPECT_FALSE(rest->canCrossFade);
    EXPECT_EQ(idle->groupMask, 1u);
    // The key is the group's bit, 2 for busy, and the members stand in description order.
    EXPECT_EQ(actor.getGroupMembers().at(2), (std::vector<std::string>{"Walk", "Jump"}));

    // The key 1 is calm. Its two weights of 1 and 3 give chances of 1/4 and 3/4.
    auto const& next = actor.getNextGroups().at(1);
    ASSERT_EQ(next.size(), 2u);  // the unknown "sky" was dropped
    EXPECT_EQ(next[0].groupBit, 2u);
    EXPECT_EQ(next[0].probability, 1);
    EXPECT_EQ(next[1].groupBit, 1u);
    EXPECT_EQ(next[1].probability, 3);

    // The marker event put its marker on the skeleton's animation.
    Animation* armature = actor.getSkeleton()->getAnimationManager().getAnimation("idle");
    // Idle and Rest both play this skeleton animation, but only Idle has a marker event, so there
    // is one marker.
    ASSERT_EQ(armature->getMarkers().size(), 1u);
    EXPECT_FLOAT_EQ(armature->getMarkers()[0].first, 0.5f);
    EXPECT_EQ(armature->getMarkers()[0].second, 0);
}

TEST_F(SkeletonActorTest, PropsAndEmittersArePlaced)
{
    SkeletonActor& actor = hero();
    auto const& props = actor.getProps();
    ASSERT_EQ(props.size(), 3u);  // "lost" named a bone the skeleton lacks
    EXPECT_EQ(props.count("lost"), 0u);

    SkeletonActor::Prop const* hat = props.at("hat");
    EXPECT_EQ(hat->sprite->getParent(), actor.getSkeleton()->getBone("hand"));
    EXPECT_EQ(hat->sprite->getLocalPosition(), Vector2(1, 2));
    // The description says "2 2"; a prop on a bone gets its Y scale negated.
    EXPECT_EQ(hat->sprite->getLocalScale(), Vector2(2, -2));
    EXPECT_EQ(hat->typeFlags, SkeletonActor::Prop::kSkeleton);
    // The hand is 5 to the right of the root, which stands at the actor.
    EXPECT_EQ(hat->sprite->getWorldPosition(), Vector2(16, 22));

    SkeletonActor::Prop const* sign = props.at("sign");
    EXPECT_EQ(sign->sceneMask, 2u);
    // A scene prop stands on its own in the scene and does not move with the skeleton.
    EXPECT_EQ(sign->sprite->getParent(), nullptr);

    // Neither type: fixed where the skeleton stood when the description came.
    SkeletonActor::Prop const* loose = props.at("prop2");
    // The name comes from its place in the list, counted from 0. The position is the actor's (10,
    // 20) plus the relative (3, 4).
    EXPECT_EQ(loose->sprite->getLocalPosition(), Vector2(13, 24));

    ASSERT_EQ(actor.getEmitters().size(), 1u);
    ParticleEmitter* emitter = actor.getEmitters()[0];
    EXPECT_EQ(emitter->getParent(), actor.getSkeleton()->getBone("hand"));
    // Linking leaves its cached world values alone; placing the actor moves
    // the whole skeleton and brings them up to date.
    EXPECT_EQ(emitter->getWorldPosition(), Vector2(0, 0));
    // The same position as before is enough to refresh the world values: 10 plus the hand's offset
    // of 5 gives 15.
    actor.init(Vector2(10, 20), "", Vector2(1, 1), false);
    EXPECT_EQ(emitter->getWorldPosition(), Vector2(15, 20));
    ASSERT_EQ(emitter->mEmitterZones.size(), 3u);  // one from its file, two from the description
    EXPECT_EQ(emitter->mEmitterZones[1].ringParticles, 2);
    EXPECT_EQ(emitter->mEmitterZones[2].ringParticles, 0);  // a ring of none, as the emitter's own files give
}

TEST_F(SkeletonActorTest, PlacingShowsTheSceneProps)
{
    SkeletonActor& actor = hero();
    EXPECT_TRUE(actor.init(Vector2(50, 60), "forest", Vector2(2, 2), false));
    // The sign's mask 2 and the forest's bit 1 have no bit in common. The hat is not shown by
    // placing either; it waits for Idle's began action.
    EXPECT_EQ(actor.getShownProps().size(), 0u);
    EXPECT_EQ(actor.getSkeleton()->getLocalPosition(), Vector2(50, 60));
    EXPECT_EQ(actor.getSkeleton()->getLocalScale(), Vector2(2, 2));

    EXPECT_TRUE(actor.init(Vector2(50, 60), "", Vector2(1, 1), true));  // every scene
    // An empty scene name sets all bits, so the sign's mask 2 now matches.
    EXPECT_EQ(actor.getCurrentSceneBits(), ~0u);
    ASSERT_EQ(actor.getShownProps().count("sign"), 1u);
    Sprite* sign = actor.getProps().at("sign")->sprite;
    ASSERT_TRUE(sign->getCurrentAnimation().get() != nullptr);
    EXPECT_EQ(sign->getCurrentAnimation()->getName(), "rest");  // its start animation
    // The last argument of init asked for screen space, and the sign is flipped to suit.
    EXPECT_TRUE(sign->flipped);
    EXPECT_TRUE(actor.getSkeleton()->isScreenSpace());

    // An unknown scene is logged, and nothing moves.
    std::string const log = OstraTest::captureStderr([&] {
        // SetUp lets only fatal messages through, so the level must drop before the call whose
        // message is wanted. TearDown restores it.
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        EXPECT_FALSE(actor.init(Vector2(0, 0), "moon", Vector2(1, 1), false));
    });
    EXPECT_NE(log.find("moon"), std::string::npos);
    EXPECT_EQ(actor.getSkeleton()->getLocalPosition(), Vector2(50, 60));
}

TEST_F(SkeletonActorTest, PlacementBeforeTheDescriptionIsCarriedOutWhenItArrives)
{
    OstraTest::DeferredFileSource later(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &later);
    SkeletonActor& actor = hero();
    EXPECT_EQ(actor.getSkeleton(), nullptr);
    // The scene name cannot be looked up before the description is there, so init returns false
    // but keeps the request for later.
    EXPECT_FALSE(actor.init(Vector2(7, 8), "cave", Vector2(1, 1), false));
    EXPECT_FALSE(actor.isPlaced());
    later.pumpAll();
    ASSERT_TRUE(actor.isDescriptionLoaded());
    EXPECT_TRUE(actor.isPlaced());
    // "cave" was resolved to its bit 2 only on arrival, from the name given earlier.
    EXPECT_EQ(actor.getCurrentSceneBits(), 2u);
    EXPECT_EQ(actor.getShownProps().count("sign"), 1u);
    EXPECT_EQ(actor.getSkeleton()->getLocalPosition(), Vector2(7, 8));
    // The source is a local variable, so the manager must let go of it before the function ends.
    FileManager::getInstancePtr()->removeFileHandler(&later);
}

TEST_F(SkeletonActorTest, AnActorDeletedBeforeItsFilesArriveIsSafe)
{
    OstraTest::DeferredFileSource later(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &later);
    hero();
    // The actor's requests are still queued, so their callbacks run when it no longer exists.
    mActor.reset();
    EXPECT_GT(later.pumpAll(), 0);  // the skeleton handed over late is deleted (no leak)
    FileManager::getInstancePtr()->removeFileHandler(&later);
}

TEST_F(SkeletonActorTest, BeganActionsShowPropsAndSwitchEmitters)
{
    SkeletonActor& actor = hero();
    actor.init(Vector2(0, 0), "forest", Vector2(1, 1), true);
    ParticleEmitter* emitter = actor.getEmitters()[0];
    // Read after placing and before playing, so the change of sign below is due to the action and
    // not to init.
    float const gravity = emitter->mGravityFactor;
    actor.playAnimation("Idle", 0.0f, APM_LOOP, -1, false);
    EXPECT_EQ(actor.getCurrentAnimationName(), "Idle");
    ASSERT_EQ(actor.getShownProps().count("hat"), 1u);
    Sprite* hat = actor.getProps().at("hat")->sprite;
    EXPECT_EQ(hat->getCurrentAnimation()->getName(), "spin");
    EXPECT_EQ(hat->getCurrentAnimation()->getPlaybackMode(), SpriteAnimation::PM_LOOP);
    EXPECT_TRUE(emitter->mActive);
    // Checked before any update, while the count from numParticles is still whole.
    EXPECT_EQ(emitter->mParticlesLeft, 5);
    // The actor is in screen space: the emitter follows and turns its gravity.
    EXPECT_TRUE(emitter->mUseScreenSpeed);
    EXPECT_EQ(emitter->mGravityFactor, -gravity);

    actor.update(0.5f);
    // Particles live 2 s, so those emitted in this half second cannot have died yet.
    EXPECT_GT(emitter->getParticleSet().mLiveCount, 0);

    // Another animation hides the props shown by actions and stops emitters.
    actor.playAnimation("Walk", 0.0f, APM_LOOP, -1, false);
    // Walk has no began actions, and the hat goes as soon as Walk starts, without an update.
    EXPECT_EQ(actor.getShownProps().count("hat"), 0u);
    EXPECT_FALSE(emitter->mActive);
}

TEST_F(SkeletonActorTest, MarkerSoundsFollowTheSoundState)
{
    // Both counts are running totals of reads of the sound file: firstRun after the first pass of
    // the marker, secondRun after the second.
    struct Case {
        SkeletonActor::AnimationSoundState state;
        int firstRun;
        int secondRun;
    };
    Case const cases[] = {
        {SkeletonActor::SOUND_ALL, 1, 2},
        {SkeletonActor::SOUND_NONE, 0, 0},
        {SkeletonActor::SOUND_FIRST_RUN, 1, 1},  // only before the first loop
    };
    for (Case const& c : cases) {
        SkeletonActor& actor = hero();
        actor.init(Vector2(0, 0), "forest", Vector2(1, 1), false);
        // Cleared for each case, as the recorder outlives the actors and would carry the previous
        // counts over.
        mRecorder.names.clear();
        actor.playAnimation("Idle", c.state, 0.0f, APM_LOOP, -1, false);
        actor.update(0.6f);  // past the marker at 0.5
        EXPECT_EQ(mRecorder.count("/A/beep.wav"), c.firstRun) << c.state;
        // The time goes from 0.6 to 1.2, which is 0.2 into the second loop and before the marker.
        actor.update(0.6f);  // looped (length 1)
        // Now 0.6 into the second loop. SOUND_ALL has asked for the file twice, SOUND_FIRST_RUN
        // still only once.
        actor.update(0.4f);  // past the marker again
        EXPECT_EQ(mRecorder.count("/A/beep.wav"), c.secondRun) << c.state;
        EXPECT_EQ(actor.getSoundState(), c.state);
    }
}

TEST_F(SkeletonActorTest, FinishedAnimationsChainToNextGroupsByWeight)
{
    SkeletonActor& actor = hero();
    actor.init(Vector2(0, 0), "forest", Vector2(1, 1), false);
    int walks = 0;
    int idles = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Starting Idle anew makes each trial an independent choice from calm, whatever the last
        // one led to.
        actor.playAnimation("Idle", 0.0f, APM_ONCE, 0, false);
        actor.update(1.1f);  // finishes: calm → busy (weight 1) or calm (weight 3)
        std::string const now = actor.getCurrentAnimationName();
        // Members not allowed in the forest (Rest, Jump) are never picked.
        ASSERT_TRUE(now == "Walk" || now == "Idle") << now;
        (now == "Walk" ? walks : idles) += 1;
    }
    // The expected share is 3 / (1 + 3). With 400 trials the standard deviation is about 0.022, so
    // 0.07 allows a little over three of them.
    EXPECT_NEAR(double(idles) / 400.0, 0.75, 0.07);
    bool const walking = actor.getCurrentAnimationName() == "Walk";
    EXPECT_EQ(actor.isCurrentAnimationMemberOfGroup("busy"), walking);
    EXPECT_EQ(actor.isCurrentAnimationMemberOfGroup("calm"), !walking);
    // The bits of "none" are 0, so no group mask can match it.
    EXPECT_FALSE(actor.isCurrentAnimationMemberOfGroup("none"));
}

TEST_F(SkeletonActorTest, AFinishedActionThatPlaysAnAnimationOverridesTheNextGroup)
{
    SkeletonActor& actor = hero();
    actor.init(Vector2(0, 0), "cave", Vector2(1, 1), false);
    for (int trial = 0; trial < 20; ++trial) {
        // Calm's members are Idle and Rest, so a chain that won over the action would show one of
        // these. Twenty trials leave little room for chance.
        actor.playAnimation("Jump", 0.0f, APM_ONCE, 0, false);
        actor.update(1.1f);
        // Busy would chain to calm; Jump's finished action plays Walk instead.
        EXPECT_EQ(actor.getCurrentAnimationName(), "Walk");
    }
}

TEST_F(SkeletonActorTest, ASingleMemberNotAllowedReplaysTheCurrentAnimation)
{
    SkeletonActor& actor = hero();
    actor.init(Vector2(0, 0), "cave", Vector2(1, 1), false);
    actor.playAnimation("Rest", 0.0f, APM_LOOP, -1, false);
    // Walk's mask 1 and the cave's bit 2 do not meet, which leaves nothing to choose from.
    actor.playAnimationFromGroup("solo", APM_LOOP, -1, false);  // its only member lives in the forest
    EXPECT_EQ(actor.getCurrentAnimationName(), "Rest");
    // Placing again only changes the scene bits; the same request then finds Walk allowed.
    actor.init(Vector2(0, 0), "forest", Vector2(1, 1), false);
    actor.playAnimationFromGroup("solo", APM_LOOP, -1, false);
    EXPECT_EQ(actor.getCurrentAnimationName(), "Walk");
}

TEST_F(SkeletonActorTest, PlayNextAnimationWrapsBothWays)
{
    SkeletonActor& actor = hero();
    // Every scene is allowed, so no animation is passed over because of its scene.
    actor.init(Vector2(0, 0), "", Vector2(1, 1), false);
    std::vector<std::string> forward;
    for (int i = 0; i < 4; ++i) {
        forward.push_back(actor.playNextAnimation(true, APM_LOOP, false));
    }
    // The names returned are those of the skeleton's animations. Rest, which shares "idle" with
    // Idle, does not show up as a step of its own.
    EXPECT_EQ(forward, (std::vector<std::string>{"idle", "walk", "jump", "idle"}));
    EXPECT_EQ(actor.getCurrentAnimationIndex(), 0);
    // Going back from index 0 wraps to the end. Index 3 is Jump's place in the description, after
    // Idle, Rest and Walk.
    EXPECT_EQ(actor.playNextAnimation(false, APM_LOOP, false), "jump");
    EXPECT_EQ(actor.getCurrentAnimationIndex(), 3);
}

TEST_F(SkeletonActorTest, ContentFaultsAreLoggedAndSkipped)
{
    std::string const log = OstraTest::captureStderr([&] {
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        SkeletonActor& actor = hero("/A/faulty.xml");
        // A failed ASSERT leaves only the lambda, so the log is still compared below.
        ASSERT_TRUE(actor.isDescriptionLoaded());
        actor.init(Vector2(0, 0), "", Vector2(1, 1), false);
        // Began plays itself again: cut off instead of recursing for ever.
        actor.playAnimation("Loop", 0.0f, APM_ONCE, 0, false);
        // An emitter index outside the emitters, and a group without members.
        actor.playAnimation("Odd", 0.0f, APM_ONCE, 0, false);
        actor.update(0.1f);
        // An animation the skeleton cannot play.
        actor.playAnimation("Ghost", 0.0f, APM_ONCE, 0, false);
        // Ghost could not start, so the animation before it stays current.
        EXPECT_EQ(actor.getCurrentAnimationName(), "Odd");
    });
    // The texts are fragments of log messages, so rewording a message means changing it here. Some
    // arise while loading, such as the missing bone, others only when an animation plays, such as
    // emitter 7.
    for (char const* expected : {"marker on 'nothing'", "bone 'nose'", "without \"path\"", "no emitter 7",
                                 "nest too deep", "has no member list", "no animation 'nothing'",
                                 "unknown action 'DanceAction'"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
}

TEST_F(SkeletonActorTest, ALaterPropOfATakenNameReplacesTheEarlier)
{
    // The two props differ in type, position and parent, so a mixture of both would be noticed.
    mDir.write("A/twins.xml", "<AnimationList><Props>"
                              "<Prop name=\"twin\" sprite=\"/A/prop.xml\" type=\"scene\" relativePos=\"1 1\"/>"
                              "<Prop name=\"twin\" sprite=\"/A/prop.xml\" type=\"skeleton\" bone=\"hand\" "
                              "relativePos=\"2 2\"/>"
                              "</Props></AnimationList>");
    // The file has to exist before this call, which reads it.
    SkeletonActor& actor = hero("/A/twins.xml");
    ASSERT_EQ(actor.getProps().size(), 1u);
    SkeletonActor::Prop const* twin = actor.getProps().at("twin");
    EXPECT_EQ(twin->typeFlags, SkeletonActor::Prop::kSkeleton);
    EXPECT_EQ(twin->sprite->getLocalPosition(), Vector2(2, 2));
    EXPECT_EQ(twin->sprite->getParent(), actor.getSkeleton()->getBone("hand"));
}

TEST_F(SkeletonActorTest, AWrongRootStillCarriesOutThePlacement)
{
    // The root element should be AnimationList; nothing below it is read as a description.
    mDir.write("A/wrong.xml", "<Animations/>");
    SkeletonActor& actor = hero("/A/wrong.xml");
    // A description that yields nothing still counts as arrived; otherwise init would go on
    // waiting for it.
    EXPECT_TRUE(actor.isDescriptionLoaded());
    // This form of init takes the scene bits themselves, so it needs no scene names from the
    // description.
    EXPECT_TRUE(actor.init(Vector2(3, 4), 1u, Vector2(1, 1), false));
    EXPECT_TRUE(actor.getActorAnimationNames().empty());
    actor.playAnimation("Idle", 0.0f, APM_ONCE, 0, false);  // nothing to play
    // With no animations the answer is an empty name.
    EXPECT_EQ(actor.playNextAnimation(true, APM_ONCE, false), "");
}

TEST(CharacterManagerTest, ActorsByID)
{
    CharacterManager* manager = CharacterManager::getInstancePtr();
    EXPECT_EQ(manager, CharacterManager::getInstancePtr());
    SkeletonActor* actor = manager->createSkeletonActorWithID(5);
    ASSERT_NE(actor, nullptr);
    // A taken ID gives null, not the actor that already has it.
    EXPECT_EQ(manager->createSkeletonActorWithID(5), nullptr);
    EXPECT_EQ(manager->getSkeletonActorWithID(5), actor);
    EXPECT_EQ(manager->getSkeletonActorWithID(6), nullptr);
    EXPECT_TRUE(manager->removeSkeletonActorWithID(5));
    // The first removal freed the ID, so the second finds nothing and returns false. The manager
    // is shared by the whole process, and this leaves no actor 5 behind for other tests.
    EXPECT_FALSE(manager->removeSkeletonActorWithID(5));
    EXPECT_EQ(manager->getSkeletonActorWithID(5), nullptr);
}

}  // namespace
