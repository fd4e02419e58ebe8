// The characters in a level's room: the second character on its own levels
// with a room, fed from the save database's food rows (with a default when
// there is none), eating exactly its food at the bite of its "win_eat"
// animation, played through the real actor; the hero on every other level
// with a room. Small skeletons and actor descriptions of the test's own stand
// in for the characters' art; the food objects are the shipped ones, and the
// shipped characters are checked on their own.
#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/world/KesselCharacter.h"
#include "earlier_game/world/KesselConstants.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Bone.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Sound/SoundManager.h"

#include "KesselSeedDatabase.h"
#include "KesselWorldSoundFixture.h"
#include "LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

using Kessel::World;
using Ostra::Vector2;

namespace {

// Where the test levels put their room. The point is written into the level file as text and also
// used to work out the expected positions, so both sides follow from this one value.
Vector2 const kRoom(8.0f, 10.0f);

class KesselCharacterTest : public KesselTest::WorldSoundFixture {
protected:
    void SetUp() override
    {
        WorldSoundFixture::SetUp();
        // An actor left in the manager by an earlier test would keep the skeleton it was built
        // with, and the files written below would not reach it.
        removeActors();
        // A one-bone hero who knows the two level scenes.
        mDir.write("Skeletons/Armature_51.skeleton",
                   "<Skeleton name=\"hero\" animations=\"/Animations/test_moves.xml\">"
                   "<Bone name=\"body\"/></Skeleton>");
        // The hero's description has a single idle, HeroRest, and no "Win" group. The actor's name
        // for a move and the armature animation behind it differ, so a check for "HeroRest" proves
        // that this description was read.
        mDir.write("Animations/Mudlin.xml",
                   "<AnimationList><Scenes><Scene name=\"GeneralLevel\"/><Scene name=\"FirstLevel\"/></Scenes>"
                   "<Groups><Group name=\"Idle\"><NextAnimationGroup name=\"Idle\"/></Group></Groups>"
                   "<Animations><Animation name=\"HeroRest\" armatureName=\"idle\"><Groups><Group name=\"Idle\"/>"
                   "</Groups></Animation></Animations></AnimationList>");
        // A two-bone character whose "win_eat" lasts a second and bites at half a second.
        mDir.write("Curves/bob.xml",
                   "<?xml version=\"1.0\"?><Curve type=\"linear\"><PreLoop value=\"Constant\"/>"
                   "<PostLoop value=\"Constant\"/><Keys><Key position=\"0\" value=\"0\"/>"
                   "<Key position=\"1\" value=\"4\"/></Keys></Curve>");
        // The track in the moves file drives "body", a name that both this skeleton and the hero's
        // one-bone skeleton contain, so one moves file serves both.
        mDir.write("Skeletons/grumboNew.skeleton",
                   "<Skeleton name=\"grumboNew\" animations=\"/Animations/test_moves.xml\">"
                   "<Bone name=\"hips\"><Bone name=\"body\" localPos=\"0 10\"/></Bone></Skeleton>");
        // Both skeletons name this file, so the hero owns a "win_eat" as well. The test in which
        // the characters take turns relies on that to show that the hero's copy gets no callback.
        mDir.write("Animations/test_moves.xml",
                   "<Animations>"
                   "<Animation name=\"idle\" fps=\"30\"><NodeAnimationTrack node=\"body\" angleRelCurvePath=\"/Curves/bob.xml\"/></Animation>"
                   "<Animation name=\"win_eat\" fps=\"30\"><NodeAnimationTrack node=\"body\" angleRelCurvePath=\"/Curves/bob.xml\"/></Animation>"
                   "</Animations>");
        // Only "GeneralLevel" is declared here, while the hero also has "FirstLevel". The marker
        // at 0.5 falls halfway through the one second of "win_eat", which at 60 steps a second is
        // about the 30th step.
        mDir.write("Animations/GrumboNew.xml",
                   "<AnimationList><Scenes><Scene name=\"GeneralLevel\"/></Scenes>"
                   "<Groups><Group name=\"Idle\"><NextAnimationGroup name=\"Idle\"/></Group><Group name=\"Win\"/></Groups>"
                   "<Animations>"
                   "<Animation name=\"Rest\" armatureName=\"idle\"><Groups><Group name=\"Idle\"/></Groups></Animation>"
                   "<Animation name=\"WinEat\" armatureName=\"win_eat\"><Groups><Group name=\"Win\"/></Groups>"
                   "<Events><Event type=\"marker\" time=\"0.5\"/></Events></Animation>"
                   "</Animations></AnimationList>");
    }

    void TearDown() override
    {
        // The world goes first, while the actor that its mCharacter points at still exists in the
        // manager.
        world.reset();
        removeActors();
        // The level indices are static and outlive the fixture. Several tests load a level without
        // setting them and count on both being 0.
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::currentLevelIndex = 0;
        WorldSoundFixture::TearDown();
    }

    // Also runs before a character has been created, so an id that is not in the manager must be
    // acceptable here.
    static void removeActors()
    {
        for (int id : {Kessel::kMudlinCharacter.id, Kessel::kGrumboCharacter.id}) {
            Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(id);
        }
    }

    // The room, the goal's intake (with its character's preset, piping to the
    // room's spout) and `extra` objects first.
    World* loadRoomLevel(std::string const& preset, bool room = true, std::string const& extra = "",
                         std::string const& properties = "")
    {
        std::string shower = object("goal", "spout", "/Objects/intake.hs", 14, 14,
                                    "<Property name=\"SpoutType\" value=\"intake\"/>"
                                    "<Property name=\"Goal\" value=\"1\"/>"
                                    "<Property name=\"GoalPreset\" value=\"" + preset + "\"/>"
                                    "<Property name=\"ConnectedSpout0\" value=\"MUDLIN_SPOUT\"/>");
        // Without a room the element is left out altogether rather than written with some empty
        // position. With one, it reads "8.000000 10.000000".
        std::string roomElement = room ? "<Room><AbsoluteLocation value=\"" + std::to_string(kRoom.X) + " " +
                                             std::to_string(kRoom.Y) + "\"/></Room>"
                                       : "";
        // The order matters: `extra` comes before the goal so that its objects stand ahead in the
        // world's object list, which the test with the algae hider depends on.
        return load(properties + extra + shower + roomElement);
    }

    // Looks the actor up without creating it, so null means that no level has built this character
    // since the last removal. The tests use that as their proof of absence.
    static Ostra::SkeletonActor* actor(Kessel::RoomCharacterKind const& kind = Kessel::kGrumboCharacter)
    {
        return Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kind.id);
    }
};

// Runs one table of levels through the same checks. Each row fixes the goal's preset, the room,
// the level's properties and its place in the packs, and names who should appear, in which scene
// and whether there is food.
TEST_F(KesselCharacterTest, EachLevelWithARoomGetsItsCharacterAndOnlyTheSecondCharacterGetsFood)
{
    // NOBODY covers both a level without a room and one whose properties rule the room out.
    enum Who { NOBODY, HERO, SECOND };
    struct Case {
        char const* what;
        char const* preset;
        bool room;
        char const* properties;
        int pack, level;
        Who who;
        char const* scene;
        char const* extra = "";
        bool food = false;  // also without the character
    };
    // The rows using these two blocks still ask for a room, so they show that the property wins
    // over a Room element present in the same file.
    char const* const bonus = "<Properties><Property name=\"BonusLevel\" value=\"1\"/></Properties>";
    char const* const tilt = "<Properties><Property name=\"QuorrelLevel\" value=\"1\"/></Properties>";
    // A tap piped to the intake: the goal, and with it the character's preset,
    // is known without the room's spout.
    std::string const tap = object("tap", "spout", "/Objects/spout.hs", 2, 2,
                                   "<Property name=\"ConnectedSpout0\" value=\"goal\"/>");
    // The hero's rows separate the two indices: (0, 0) gives "FirstLevel", while (0, 1) and (1, 0)
    // both give "GeneralLevel", so pack and level must both be 0. The second character keeps
    // "GeneralLevel" even at (0, 0). The last two rows point into `tap`, which therefore has to
    // outlive the table.
    Case const cases[] = {
        {"the second character's own level", "Grumbo", true, "", 1, 2, SECOND, "GeneralLevel"},
        {"its level as the very first one", "Grumbo", true, "", 0, 0, SECOND, "GeneralLevel"},
        {"the hero's level", "Mudlin", true, "", 1, 2, HERO, "GeneralLevel"},
        {"a level with no goal preset", "", true, "", 2, 0, HERO, "GeneralLevel"},
        {"the very first level", "Mudlin", true, "", 0, 0, HERO, "FirstLevel"},
        {"the first pack's second level", "Mudlin", true, "", 0, 1, HERO, "GeneralLevel"},
        {"another pack's first level", "Mudlin", true, "", 1, 0, HERO, "GeneralLevel"},
        {"the hero's level without a room", "Mudlin", false, "", 0, 0, NOBODY, ""},
        {"a bonus level (no room)", "Mudlin", true, bonus, 0, 0, NOBODY, ""},
        {"a tilt level (no room)", "Mudlin", true, tilt, 1, 2, NOBODY, ""},
        {"the second character without a room", "Grumbo", false, "", 1, 2, NOBODY, ""},
        {"the second character's bonus level", "Grumbo", true, bonus, 1, 2, NOBODY, ""},
        {"the second character's bonus level with a tap", "Grumbo", true, bonus, 1, 2, NOBODY, "", tap.c_str(), true},
        {"the second character without a room, with a tap", "Grumbo", false, "", 1, 2, NOBODY, "", tap.c_str(), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Both actors must be gone before each row, or the character of an earlier row would still
        // be in the manager and the two presence checks below would say nothing about this level.
        removeActors();
        // Set before the load, because the character and its scene are settled while the level
        // loads.
        Kessel::GameSettings::currentLevelPackIndex = c.pack;
        Kessel::GameSettings::currentLevelIndex = c.level;
        World* w = loadRoomLevel(c.preset, c.room, c.extra, c.properties);
        ASSERT_FALSE(w->mObjectLoadFailed);
        EXPECT_EQ(actor(Kessel::kMudlinCharacter) != nullptr, c.who == HERO);
        EXPECT_EQ(actor(Kessel::kGrumboCharacter) != nullptr, c.who == SECOND);
        // Every level of the second character has its food, a roomless one
        // too: there it stands off the room point (-1, -1).
        Kessel::AlgaeHider* food = w->mGrumboFood;
        // Food is absent only when the level is not the second character's, or when its preset
        // could not be learned because neither the room nor a tap leads to the goal.
        if (c.who != SECOND && !c.food) {
            EXPECT_EQ(food, nullptr);
            EXPECT_EQ(w->findObject("GRUMBO_FOOD"), nullptr);
        } else {
            ASSERT_NE(food, nullptr);
            EXPECT_EQ(w->findObject("GRUMBO_FOOD"), food);
            EXPECT_NE(std::find(w->mObjects.begin(), w->mObjects.end(), food), w->mObjects.end());
            EXPECT_TRUE(food->isLoaded());
            EXPECT_EQ(food->mFileName, "/Objects/food_drumstick.hs");  // no save database: the default food
            // With a room the food stands at (8, 10) plus the offset, without one at (-1, -1) plus
            // the same offset. The offset is applied in both cases, so the food does not sit
            // exactly on the room point.
            Vector2 const foodAt = (c.who == SECOND ? kRoom : Vector2(-1.0f, -1.0f)) + KesselConstants::GRUMBO_FOOD_OFFSET;
            EXPECT_NEAR(food->getWorldPosition().X, foodAt.X, 1e-4f);
            EXPECT_NEAR(food->getWorldPosition().Y, foodAt.Y, 1e-4f);
            EXPECT_NE(food->mStateCallback.get(), nullptr);
        }
        if (c.who == NOBODY) {
            EXPECT_EQ(w->mCharacter, nullptr);
            // The checks below read through mCharacter, which is null for these rows. Their empty
            // scene name is never looked up.
            continue;
        }
        Kessel::RoomCharacterKind const& kind = c.who == HERO ? Kessel::kMudlinCharacter : Kessel::kGrumboCharacter;
        ASSERT_NE(w->mCharacter, nullptr);
        EXPECT_EQ(w->mCharacter, actor(kind));
        EXPECT_TRUE(w->mCharacter->isPlaced());
        unsigned scene = 0;
        // Scene bits are numbered by each actor's own description, so the name is translated
        // through the actor. If the name were unknown, the comparison below would be against the
        // initial 0, hence the assertion.
        ASSERT_TRUE(w->mCharacter->getSceneBits(c.scene, scene));
        EXPECT_EQ(w->mCharacter->getCurrentSceneBits(), scene);
        // Each character has its own offset from the room point, and below it its own scale: 0.1
        // for the hero, 0.104 for the second character.
        Vector2 const at = kRoom + (c.who == HERO ? KesselConstants::MUDLIN_OFFSET : KesselConstants::GRUMBO_OFFSET);
        EXPECT_FLOAT_EQ(w->mCharacter->getPosition().X, at.X);
        EXPECT_FLOAT_EQ(w->mCharacter->getPosition().Y, at.Y);
        EXPECT_FLOAT_EQ(w->mCharacter->getScale().X, c.who == HERO ? 0.1f : 0.104f);
        EXPECT_FALSE(w->mCharacter->isScreenSpace());
        // An idle at once.
        EXPECT_EQ(w->mCharacter->getCurrentAnimationName(), c.who == HERO ? "HeroRest" : "Rest");
    }
}

TEST_F(KesselCharacterTest, TheHeroAndTheSecondCharacterTakeTurnsOnOneWorld)
{
    // Level after level on the same world: each level points at its own
    // character, and only the second character's bite is ever hooked.
    World* w = loadRoomLevel("Mudlin");
    ASSERT_EQ(w->mCharacter, actor(Kessel::kMudlinCharacter));
    Ostra::AnimationManager& heroMoves = w->mCharacter->getSkeleton()->getAnimationManager();
    // Asserted first so that the null callback below means an animation without a hook, not a
    // missing animation.
    ASSERT_TRUE(heroMoves.hasAnimation(Kessel::kGrumboChompAnimation));  // the test's moves file is shared
    EXPECT_EQ(heroMoves.getAnimation(Kessel::kGrumboChompAnimation)->getCallback().get(), nullptr);

    w = loadRoomLevel("Grumbo");
    ASSERT_EQ(w->mCharacter, actor(Kessel::kGrumboCharacter));
    EXPECT_NE(w->mGrumboFood, nullptr);

    // Nothing is removed between these loads, so both actors now exist together. What changes from
    // level to level is which one the world points at, and the food goes when the second
    // character's level does.
    w = loadRoomLevel("Mudlin");
    EXPECT_EQ(w->mCharacter, actor(Kessel::kMudlinCharacter));
    EXPECT_EQ(w->mGrumboFood, nullptr);
    EXPECT_NE(actor(Kessel::kGrumboCharacter), nullptr);  // the second character waits in the manager
}

// The food is itself an AlgaeHider, so picking the first object of that type would eat the wrong
// one. The level therefore holds an ordinary hider ahead of the food, and the bite has to go by
// identity.
TEST_F(KesselCharacterTest, TheBiteEatsTheFoodItselfNotAnAlgaeHiderPlacedBeforeIt)
{
    World* w = loadRoomLevel("Grumbo", true, object("algae", "algaehider", "/Objects/algae_hider.hs", 4, 4));
    ASSERT_NE(w->mCharacter, nullptr);
    auto* hider = dynamic_cast<Kessel::AlgaeHider*>(w->findObject("algae"));
    ASSERT_NE(hider, nullptr);
    // Confirms the premise of the test: the hider has the lower position in the list. With the
    // order reversed, a bite that took the first AlgaeHider would pass unnoticed.
    ASSERT_LT(std::find(w->mObjects.begin(), w->mObjects.end(), hider) - w->mObjects.begin(),
              std::find(w->mObjects.begin(), w->mObjects.end(), w->mGrumboFood) - w->mObjects.begin());
    size_t const objects = w->mObjects.size();

    w->mCharacter->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_ONCE, 0, true);
    ASSERT_EQ(w->mCharacter->getCurrentAnimationName(), "WinEat");
    float const dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 24; ++frame) {  // 0.4 s: before the bite
        w->postUpdate(dt);
    }
    EXPECT_NE(w->mGrumboFood, nullptr);
    EXPECT_EQ(w->mObjects.size(), objects);
    // 24 + 30 = 54 steps make 0.9 s, past the marker at 0.5 s but still short of the animation's
    // end at 1 s, so the bite can have come only once.
    for (int frame = 0; frame < 30; ++frame) {  // past 0.5 s
        w->postUpdate(dt);
    }
    EXPECT_EQ(w->mGrumboFood, nullptr);
    EXPECT_EQ(w->findObject("GRUMBO_FOOD"), nullptr);
    EXPECT_EQ(w->mObjects.size(), objects - 1);
    EXPECT_EQ(w->findObject("algae"), hider);
    // Looking up the name and searching for the pointer are separate checks: the hider must still
    // be known by name and still be in the object list.
    EXPECT_NE(std::find(w->mObjects.begin(), w->mObjects.end(), hider), w->mObjects.end());

    // A second round of the animation finds nothing more to eat.
    w->mCharacter->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_ONCE, 0, true);
    // 60 steps cover the whole second, so the marker is passed again. With mGrumboFood already
    // null the bite must remove nothing, and the count stays one below the original.
    for (int frame = 0; frame < 60; ++frame) {
        w->postUpdate(dt);
    }
    EXPECT_EQ(w->mObjects.size(), objects - 1);
}

TEST_F(KesselCharacterTest, TheActorOutlivesItsLevelWithoutTheBiteHook)
{
    World* w = loadRoomLevel("Grumbo");
    ASSERT_NE(w->mCharacter, nullptr);
    // The animation belongs to the actor's skeleton and not to the world, so this pointer stays
    // usable across the next load for as long as the actor remains in the manager.
    Ostra::Animation* bite = actor()->getSkeleton()->getAnimationManager().getAnimation(Kessel::kGrumboChompAnimation);
    EXPECT_NE(bite->getCallback().get(), nullptr);

    // The next level on the same world is the hero's: no character, no hook.
    mDir.write("Levels/test.xml", "<?xml version=\"1.0\"?><Objects>" +
                                      object("shower", "spout", "/Objects/intake.hs", 14, 14,
                                             "<Property name=\"Goal\" value=\"1\"/>") +
                                      "</Objects>");
    // Loads straight into the existing world, so the hook has to be taken off by the change of
    // level and not by the world's destruction. This level has neither a preset nor a Room
    // element.
    w->loadLevel("/Levels/test.png", Ostra::SharedPtr<Ostra::Callback>());
    EXPECT_EQ(w->mCharacter, nullptr);
    EXPECT_EQ(bite->getCallback().get(), nullptr);
    ASSERT_NE(actor(), nullptr);

    // The actor plays on without a world behind it (the results popup uses it).
    world.reset();
    // One second of updates carries the animation past the bite marker at 0.5 s. A hook still
    // leading to the destroyed world would be called here; getting through the loop is the whole
    // check.
    actor()->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_NONE, Ostra::APM_ONCE, 0, false);
    for (int frame = 0; frame < 60; ++frame) {
        actor()->update(1.0f / 60.0f);
    }
}

TEST_F(KesselCharacterTest, AnActorUnloadedUnderTheLevelIsForgottenAtTheNextFrame)
{
    World* w = loadRoomLevel("Grumbo");
    ASSERT_NE(w->mCharacter, nullptr);
    // Leaving the demo unloads the characters while the level may still step once.
    Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(Kessel::kGrumboCharacter.id);
    // Until this step the world still holds the address of the removed actor, so the test reads
    // nothing through mCharacter in between. The step has to drop the pointer without using the
    // actor.
    w->postUpdate(1.0f / 60.0f);
    EXPECT_EQ(w->mCharacter, nullptr);
    EXPECT_NE(w->mGrumboFood, nullptr);  // the food stays: nobody eats it now
}

// The shipped characters: every group the play screen and the world play by
// name is there, the second character's own "win_eat" eats the shipped food
// with its chomp, and the hero's moves cross-fade without losing a limb.
class KesselShippedCharacterTest : public KesselTest::WorldSoundFixture {
protected:
    void SetUp() override
    {
        WorldSoundFixture::SetUp();
        removeActors();
    }
    void TearDown() override
    {
        world.reset();
        removeActors();
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::currentLevelIndex = 0;
        WorldSoundFixture::TearDown();
    }
    static void removeActors()
    {
        for (int id : {Kessel::kMudlinCharacter.id, Kessel::kGrumboCharacter.id}) {
            Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(id);
        }
    }
    // Knowing the group's name is not enough: the members must also have an entry for its bits. A
    // group that is declared but has no animation would otherwise pass and leave nothing to play.
    static bool hasGroup(Ostra::SkeletonActor* actor, char const* group)
    {
        unsigned bits = 0;
        return actor->getGroupBits(group, bits) && actor->getGroupMembers().count(bits) != 0;
    }
};

// The chomp's sound group (tools/make_kessel_character_sounds.py).
int const kChompSoundGroup = 160;

TEST_F(KesselShippedCharacterTest, TheBiteSoundsItsChompAndEatsOnlyTheFood)
{
    // The group's id has to equal the one that the shipped animation asks for, while the sound
    // behind it may be any tone, since the test counts playing effects and does not look at which
    // file is heard.
    mDir.write("Data/chomp.xml", "<?xml version=\"1.0\"?>\n<SoundList><Group id=\"" +
                                     std::to_string(kChompSoundGroup) +
                                     "\"><Sound filename=\"/Audio/tone.wav\"/></Group></SoundList>");
    std::string list = "/Data/chomp.xml";
    Ostra::SoundManager::getInstancePtr()->init(list, 16000);

    load(object("algae", "algaehider", "/Objects/algae_hider.hs", 4, 4) +
         object("goal", "spout", "/Objects/intake.hs", 14, 14,
                "<Property name=\"Goal\" value=\"1\"/><Property name=\"GoalPreset\" value=\"Grumbo\"/>"
                "<Property name=\"ConnectedSpout0\" value=\"MUDLIN_SPOUT\"/>") +
         "<Room><AbsoluteLocation value=\"8 10\"/></Room>");
    ASSERT_NE(world->mCharacter, nullptr);
    ASSERT_NE(world->mGrumboFood, nullptr);
    Kessel::InteractiveObject* hider = world->findObject("algae");
    ASSERT_NE(hider, nullptr);
    size_t const objects = world->mObjects.size();

    // As the play screen plays it at a win: sounds only on the first run. The
    // list holds only the chomp's group, so any new effect is the chomp.
    int const shots = playingEffects();
    world->mCharacter->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_ONCE, 0, true);
    ASSERT_EQ(world->mCharacter->getCurrentAnimationName(), "WinEat");
    int frames = 0;
    // The count is read before each step, so the step that eats the food is never held to the "no
    // chomp" rule. The loop stops right after that step, or after 120 steps (2 s) if the bite
    // never comes.
    for (; frames < 120 && world->mGrumboFood != nullptr; ++frames) {
        EXPECT_EQ(playingEffects(), shots) << "no chomp before the bite, frame " << frames;
        world->postUpdate(1.0f / 60.0f);
    }
    // More than 20 steps at 1/60 s means that the bite comes later than a third of a second into
    // the move.
    EXPECT_GT(frames, 20);  // the bite comes well into the move
    EXPECT_EQ(world->mGrumboFood, nullptr);
    // Read directly after the step of the bite, so exactly one new effect shows that sound and
    // meal fall on the same step.
    EXPECT_EQ(playingEffects(), shots + 1);
    EXPECT_EQ(world->mObjects.size(), objects - 1);
    EXPECT_EQ(world->findObject("algae"), hider);
    EXPECT_EQ(world->findObject("GRUMBO_FOOD"), nullptr);
}

TEST_F(KesselShippedCharacterTest, TheHeroPlaysEveryReactionInBothLevelScenes)
{
    // In the first pack, level 0 gives the "FirstLevel" scene and level 3 the general one. The
    // actor is removed for each so that it is built and placed anew.
    for (int level : {0, 3}) {
        SCOPED_TRACE(level);
        removeActors();
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::currentLevelIndex = level;
        // No GoalPreset is given, and a level without one gets the hero.
        load(object("shower", "spout", "/Objects/intake.hs", 14, 14, "<Property name=\"Goal\" value=\"1\"/>") +
             "<Room><AbsoluteLocation value=\"8 10\"/></Room>");
        Ostra::SkeletonActor* hero = world->mCharacter;
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(hero->isDescriptionLoaded());
        ASSERT_TRUE(hero->isPlaced());
        unsigned scene = 0;
        ASSERT_TRUE(hero->getSceneBits(level == 0 ? "FirstLevel" : "GeneralLevel", scene));
        EXPECT_EQ(hero->getCurrentSceneBits(), scene);
        EXPECT_TRUE(hero->isCurrentAnimationMemberOfGroup("Idle")) << hero->getCurrentAnimationName();
        for (char const* group : {"Idle", "Touch", "Win", "Happy", "LoseNoMoreFluid", "LoseSludge", "LoseWater",
                                  "LoseContaminatedWater", "BombStart", "BombExplodes"}) {
            EXPECT_TRUE(hasGroup(hero, group)) << group;
        }
        // Played by name: the first level's greeting, the touch achievement, the results popup.
        for (char const* name : {"IdleTurnNob", "IdleBangPipes", "TouchPullCurtain", "TouchChuckleCycle"}) {
            EXPECT_NE(hero->getAnimationData(name), nullptr) << name;
        }
        for (char const* other : {"LevelResults", "MainMenu"}) {
            unsigned bits = 0;
            EXPECT_TRUE(hero->getSceneBits(other, bits)) << other;
        }
    }
}

// A lit bomb startles the hero and a blast makes him hop; a bomb lit while
// he is still reacting to a blast leaves him to it, and once the level is
// won bombs move him no more.
TEST_F(KesselShippedCharacterTest, BombsStartleTheHeroUnlessHeIsReactingOrHasWon)
{
    load(object("shower", "spout", "/Objects/intake.hs", 14, 14, "<Property name=\"Goal\" value=\"1\"/>") +
         "<Room><AbsoluteLocation value=\"8 10\"/></Room>");
    Ostra::SkeletonActor* hero = world->mCharacter;
    ASSERT_NE(hero, nullptr);
    Kessel::Bomb first(Vector2(20, 20), 0.0f, Vector2(1, 1));
    Kessel::Bomb second(Vector2(24, 20), 0.0f, Vector2(1, 1));
    // Hands a report straight to the world's callback, so the bombs need not belong to the level
    // or burn down: the state passed in is all that drives the hero's reaction.
    auto report = [&](Kessel::Bomb& bomb, int state) {
        Kessel::Bomb::BombReport r{&bomb, state, bomb.getWorldPosition(), 3.0f, 1.0f};
        world->_bombStateChangeCallback(&r);
    };

    report(first, Kessel::Bomb::BOMB_STATE_ARMED);
    EXPECT_TRUE(hero->isCurrentAnimationMemberOfGroup("BombStart")) << hero->getCurrentAnimationName();
    report(first, Kessel::Bomb::BOMB_STATE_EXPLODING);
    EXPECT_TRUE(hero->isCurrentAnimationMemberOfGroup("BombExplodesReaction")) << hero->getCurrentAnimationName();
    // The hero keeps his reaction to the blast, although an armed bomb on its own would have put
    // him into "BombStart".
    report(second, Kessel::Bomb::BOMB_STATE_ARMED);
    EXPECT_TRUE(hero->isCurrentAnimationMemberOfGroup("BombExplodesReaction")) << hero->getCurrentAnimationName();
    // The list is kept up whatever the hero does: the first bomb left it on exploding, and the
    // second was added even though he ignored it.
    EXPECT_EQ(world->mBombs, std::vector<Kessel::Bomb*>{&second});

    world->mGameState->mWon = true;
    // Puts the hero back into an idle, since the reaction still running from the first blast would
    // by itself hold off the next armed bomb and hide the effect of the win.
    hero->playAnimationFromGroup("Idle", Ostra::APM_LOOP, 0, false);
    std::string const idle = hero->getCurrentAnimationName();
    // Both kinds of report are tried after the win, a blast and a newly lit bomb. No update runs
    // in between, so a changed name could come only from a reaction.
    report(second, Kessel::Bomb::BOMB_STATE_EXPLODING);
    Kessel::Bomb third(Vector2(28, 20), 0.0f, Vector2(1, 1));
    report(third, Kessel::Bomb::BOMB_STATE_ARMED);
    EXPECT_EQ(hero->getCurrentAnimationName(), idle);
}

TEST_F(KesselShippedCharacterTest, TheHerosMovesCrossFadeWithoutLosingABone)
{
    load(object("shower", "spout", "/Objects/intake.hs", 14, 14, "<Property name=\"Goal\" value=\"1\"/>") +
         "<Room><AbsoluteLocation value=\"8 10\"/></Room>");
    Ostra::SkeletonActor* hero = world->mCharacter;
    ASSERT_NE(hero, nullptr);
    Ostra::Skeleton* skeleton = hero->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    // A bone whose channel only one move drives fades to zero in a cross-fade
    // from it (a body of scale 0 is gone, a bone at 0 sits on its parent).
    std::vector<std::string> moves;
    // Several of the actor's moves may share one armature animation, and a fade between those adds
    // nothing new. Only the first name for each armature animation is kept, which keeps the number
    // of pairs down.
    for (std::string const& name : hero->getActorAnimationNames()) {
        std::string const armature = hero->getArmatureAnimationForActorAnimation(name);
        bool seen = false;
        for (std::string const& move : moves) {
            seen = seen || hero->getArmatureAnimationForActorAnimation(move) == armature;
        }
        if (!seen) {
            moves.push_back(name);
        }
    }
    // Guards against a nearly empty list, with which the loops below would pass without testing
    // much. Eight moves already make 64 ordered pairs.
    ASSERT_GE(moves.size(), 8u);
    // Every ordered pair is tried, a move with itself included, because a channel may be driven by
    // only one side and fading from A to B differs from fading from B to A.
    for (std::string const& from : moves) {
        for (std::string const& to : moves) {
            hero->playAnimation(from, Ostra::SkeletonActor::SOUND_NONE, 0.0f, Ostra::APM_LOOP, -1, false);
            // A quarter of a second in, the bones have left the start of the move, so the fade
            // begins from a pose in motion.
            hero->update(0.25f);
            hero->playAnimation(to, Ostra::SkeletonActor::SOUND_NONE, 0.0f, Ostra::APM_LOOP, -1, true);
            // Half a second of fade, checked at each step, because a bone may collapse midway and
            // be back in place by the end.
            for (int frame = 0; frame < 30; ++frame) {
                hero->update(1.0f / 60.0f);
                Ostra::Bone* body = skeleton->getBone("body");
                ASSERT_NE(body, nullptr);
                // The limits in these four checks lie well away from 0, the value towards which an
                // undriven channel would fade. The foot is compared by its absolute value, so the
                // side on which it stands does not matter.
                EXPECT_GT(body->getLocalScale().Y, 0.7f) << from << " -> " << to << ", frame " << frame;
                EXPECT_GT(body->getLocalPosition().Y, 80.0f) << from << " -> " << to << ", frame " << frame;
                EXPECT_GT(std::abs(skeleton->getBone("foot_l")->getLocalPosition().X), 30.0f) << from << " -> " << to;
                EXPECT_GT(skeleton->getBone("eyes")->getLocalPosition().Y, 5.0f) << from << " -> " << to;
                // Stops at the first bad step; otherwise one lost bone could repeat its message
                // over 30 steps of many pairs.
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
}

TEST_F(KesselShippedCharacterTest, PlaysEveryReactionAndEatsTheFoodAtTheBite)
{
    load(object("goal", "spout", "/Objects/intake.hs", 14, 14,
                "<Property name=\"Goal\" value=\"1\"/><Property name=\"GoalPreset\" value=\"Grumbo\"/>"
                "<Property name=\"ConnectedSpout0\" value=\"MUDLIN_SPOUT\"/>") +
         "<Room><AbsoluteLocation value=\"8 10\"/></Room>");
    ASSERT_NE(world->mCharacter, nullptr);
    Ostra::SkeletonActor* actor = world->mCharacter;
    ASSERT_TRUE(actor->isDescriptionLoaded());
    ASSERT_TRUE(actor->isPlaced());
    // Asks for the bits and for the members of each group, so a name without an animation behind
    // it fails.
    for (char const* group : {"Idle", "Win", "LoseNoMoreFluid", "LoseSludge", "LoseWater", "LoseContaminatedWater",
                              "BombStart", "BombExplodes", "Touch"}) {
        unsigned bits = 0;
        EXPECT_TRUE(actor->getGroupBits(group, bits) && actor->getGroupMembers().count(bits)) << group;
    }
    for (char const* name : {"IdleHungry", "IdleFrustratedStrong", "TouchChuckle"}) {
        EXPECT_NE(actor->getAnimationData(name), nullptr) << name;
    }
    for (char const* scene : {"GeneralLevel", "FirstLevel", "LevelResults"}) {
        unsigned bits = 0;
        EXPECT_TRUE(actor->getSceneBits(scene, bits)) << scene;
    }

    ASSERT_NE(world->mGrumboFood, nullptr);
    actor->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_ONCE, 0, true);
    // Gives the bite at most 2 s. If it never comes the loop still ends, and the check below
    // reports the food that is left.
    for (int frame = 0; frame < 120 && world->mGrumboFood != nullptr; ++frame) {
        world->postUpdate(1.0f / 60.0f);
    }
    EXPECT_EQ(world->mGrumboFood, nullptr);
    // After the meal the character cheers on by itself.
    for (int frame = 0; frame < 120; ++frame) {
        world->postUpdate(1.0f / 60.0f);
    }
    EXPECT_TRUE(actor->isCurrentAnimationMemberOfGroup("Happy")) << actor->getCurrentAnimationName();
}

// ---- the food choice ---------------------------------------------------------------------------

struct FoodCase {
    char const* what;
    char const* rows;  // VALUES of FoodInfo (ID, Basename, ObjectName, Unlocked); "" none; nullptr no table
    // Both are 0 only in the row for the very first level, which follows a rule of its own.
    int pack, level;
    std::set<std::string> expected;  // every name that may come out
};

class KesselFoodChoiceTest : public KesselTest::WorldSoundFixture, public testing::WithParamInterface<FoodCase> {
protected:
    void TearDown() override
    {
        // Every case opens its own file under the same key, so the database of the last one must
        // be closed first.
        Ostra::DatabaseManager::closeAllDatabases();
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::currentLevelIndex = 0;
        WorldSoundFixture::TearDown();
    }
};

TEST_P(KesselFoodChoiceTest, ChoosesAmongTheMatchingRowsOrFallsBackToTheDefault)
{
    FoodCase const& c = GetParam();
    load();
    // Gives the file a table in every case, so that "no table" means a working database that
    // merely lacks FoodInfo.
    std::string sql = "CREATE TABLE Other (ID INTEGER);";
    if (c.rows != nullptr) {
        sql += "CREATE TABLE FoodInfo (ID INTEGER PRIMARY KEY, Basename TEXT NOT NULL, ObjectName TEXT DEFAULT '', "
               "GroupName TEXT DEFAULT '', Unlocked INTEGER DEFAULT 0, HasViewed INTEGER DEFAULT 0);";
        // With no rows the INSERT is left out, as VALUES with nothing after it is not valid SQL.
        // The table then exists but is empty.
        if (*c.rows) {
            sql += std::string("INSERT INTO FoodInfo (ID, Basename, ObjectName, Unlocked) VALUES ") + c.rows + ";";
        }
    }
    std::string const path = mDir.file("save.db");
    ASSERT_TRUE(KesselTest::buildDatabase(path, sql));
    // Opened under the save database's key, which is how the world finds it; the path itself is
    // never given to the world.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Kessel::DB::kSaveDatabaseKey));
    Kessel::GameSettings::currentLevelPackIndex = c.pack;
    Kessel::GameSettings::currentLevelIndex = c.level;

    // A fixed seed makes draws from std::rand come out the same on every run.
    std::srand(7);
    std::set<std::string> seen;
    std::string log;
    // With three matching rows drawn evenly, the chance that a given one is missed in all sixty
    // draws is (2/3)^60, about 3 in 10^11.
    for (int i = 0; i < 60; ++i) {
        log += OstraTest::captureLog([&] { seen.insert(world->_chooseGrumboFoodName()); });
    }
    EXPECT_EQ(seen, c.expected);  // each may come, and over sixty draws each does
    // The comparison minds upper and lower case. On the first level the row yields
    // "Food_Drumstick", which is not the default "food_drumstick", so that case must not log a
    // fallback. The check below works both ways: the message has to appear when the default is
    // used and stay away otherwise.
    bool const fallback = c.expected == std::set<std::string>{World::kDefaultGrumboFood};
    EXPECT_EQ(log.find("default food") != std::string::npos, fallback) << log;
}

// The first-level row shows that the drumstick is found by its Basename: its ObjectName is
// returned although it is locked and the berry is not. In the last row an unlocked food with an
// empty ObjectName counts as no choice and gives the default. The tests are named by index because
// the descriptions hold spaces and commas, which GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, KesselFoodChoiceTest,
    testing::Values(
        FoodCase{"no table", nullptr, 1, 2, {"food_drumstick"}},
        FoodCase{"no rows", "", 1, 2, {"food_drumstick"}},
        FoodCase{"only locked rows", "(1, 'berry', 'Food_Berry', 0), (2, 'pie', 'Food_Pie', 0)", 1, 2,
                 {"food_drumstick"}},
        FoodCase{"one unlocked row", "(1, 'berry', 'Food_Berry', 1), (2, 'pie', 'Food_Pie', 0)", 1, 2,
                 {"Food_Berry"}},
        FoodCase{"several unlocked rows",
                 "(1, 'berry', 'Food_Berry', 1), (2, 'pie', 'Food_Pie', 1), (3, 'fig', 'Food_Fig', 1), "
                 "(4, 'egg', 'Food_Egg', 0)",
                 1, 2, {"Food_Berry", "Food_Pie", "Food_Fig"}},
        FoodCase{"the first level asks for the drumstick row, locked or not",
                 "(1, 'berry', 'Food_Berry', 1), (5, 'food_drumstick', 'Food_Drumstick', 0)", 0, 0,
                 {"Food_Drumstick"}},
        FoodCase{"a row without an object name", "(1, 'berry', '', 1)", 1, 2, {"food_drumstick"}}),
    [](testing::TestParamInfo<FoodCase> const& info) { return "case" + std::to_string(info.index); });

}  // namespace
