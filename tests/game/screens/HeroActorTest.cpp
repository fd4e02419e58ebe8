// The shipped hero actor ("TARROW"): every scene the screens place it in and
// every group and animation they play exist, the win and fail animations end
// with the events the level screen waits for, and every sound group the hero
// plays is in the game's sound list.
#include "../world/LevelLoadTestSupport.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Containers/Callback.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Ostra::SkeletonActor;

// Root for the two sound readers below, which open their XML files straight through libxml2. The
// hero itself is loaded by paths that begin at /Tarrow, below this folder.
std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

// The hero loaded from the repository's content, as the level screen loads it.
class HeroActorTest : public LevelTest::LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        mHero.reset(new SkeletonActor());
        mHero->loadSkeletonWithAnimationDescriptions("TARROW", "/Tarrow/Skeletons/tarrow-skel.skeleton",
                                                     "/Tarrow/Animations/tarrow-skel.xml");
    }
    void TearDown() override
    {
        // The actor goes before the base fixture is torn down, so its destructor still runs with
        // everything LevelFixture set up in place.
        mHero.reset();
        LevelFixture::TearDown();
    }

    // Events of the hero's skeleton: (armature animation, event, marker id).
    struct Event {
        // The name is copied, so a record does not depend on the animation object after the
        // callback returns. It is empty when an event carries no animation.
        std::string animation;
        int event;
        int marker;
    };
    // Appends in order of arrival. The win test compares positions in mEvents, so that order must
    // be kept.
    void onEvent(void* data)
    {
        auto* e = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
        mEvents.push_back(Event{e->animation ? e->animation->getName() : std::string(), e->event, e->markerId});
    }

    // Plays `group` once in `scene` and runs the skeleton for up to `seconds`;
    // returns the armature animation that started.
    std::string playGroup(std::string const& scene, std::string const& group, float seconds)
    {
        // The start is handed over as a lambda because run must first initialise the hero in the
        // scene and register the callback.
        return run(scene, seconds, [&] { mHero->playAnimationFromGroup(group, Ostra::APM_ONCE, -1, true); });
    }
    // The same for one actor animation played by name.
    std::string playNamed(std::string const& scene, std::string const& name, float seconds)
    {
        return run(scene, seconds, [&] { mHero->playAnimation(name, 0.0f, Ostra::APM_ONCE, -1, true); });
    }

    // Common path of playGroup and playNamed: place the hero, listen, start, then step time at a
    // fixed 60 updates a second. A run of 4.0 seconds makes 240 updates and a fraction of a frame
    // is cut off. The whole time is stepped even if the animation ends early, so mEvents may also
    // hold events of animations that followed.
    template <typename Start>
    std::string run(std::string const& scene, float seconds, Start start)
    {
        EXPECT_TRUE(mHero->init(Ostra::Vector2(0, 0), scene, Ostra::Vector2(1, 1), false));
        Ostra::Skeleton* skeleton = mHero->getSkeleton();
        // The fixture's address is the key under which the callback is removed after the loop. The
        // win test calls run many times on one hero, so the two calls must stay paired.
        skeleton->getAnimationManager().addCallback(this, Ostra::makeCallback(this, &HeroActorTest::onEvent));
        start();
        // Read before the first update: once time runs, the hero may move on to another animation,
        // and the caller needs the name of the one it started.
        std::string const started = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
        // Drops the events of earlier runs and those raised by the start itself, so an old finish
        // of the same animation cannot satisfy finished().
        mEvents.clear();
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            mHero->update(1.0f / 60.0f);
        }
        skeleton->getAnimationManager().removeCallback(this);
        return started;
    }

    // Matches the armature name as well as the event type, so the end of a follow-up animation
    // does not count as the end of the one asked about.
    bool finished(std::string const& animation) const
    {
        for (Event const& e : mEvents) {
            if (e.animation == animation && e.event == Ostra::AET_FINISHED) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<SkeletonActor> mHero;
    std::vector<Event> mEvents;
};

TEST_F(HeroActorTest, EverySceneGroupAndAnimationTheScreensNameExists)
{
    ASSERT_TRUE(mHero->isDescriptionLoaded());
    ASSERT_NE(mHero->getSkeleton(), nullptr);
    unsigned bits = 0;
    for (char const* scene : {"MainMenu", "FirstLevel", "GeneralLevel"}) {
        EXPECT_TRUE(mHero->getSceneBits(scene, bits)) << scene;
    }
    // Groups the title screen, the level screen and the results popup play.
    for (char const* group : {"PetIdle", "PetIdleTap", "Idle", "IdleVariation", "IdleTap", "Win", "Fail", "FailHot",
                              "GoblinKilled", "Explosion", "TubeLandHeadUp", "TubeLandHeadDown", "TapTubeHeadUp",
                              "TapTubeHeadDown"}) {
        // Fatal on failure, because the next line uses the bits this call fills in, and at()
        // throws for a key without an entry.
        ASSERT_TRUE(mHero->getGroupBits(group, bits)) << group;
        EXPECT_FALSE(mHero->getGroupMembers().at(bits).empty()) << group;
    }
    // Animations they play by name, each backed by an animation of the skeleton.
    std::vector<std::string> names = {"TarrowNoiseTap", "s", "t", "FailCold", "FailSludge", "ExplosionOccurred",
                                      "TubeFallHeadUp", "TubeFallHeadDown", "TubeExitRockHeadUp",
                                      "TubeExitRockHeadDown", "TubeEnterRock"};
    // Adds nine names, three parts for each speaker, such as TalkBrassardIn.
    for (char const* speaker : {"Brassard", "Rolf", "Vex"}) {
        for (char const* part : {"In", "Loop", "Out"}) {
            names.push_back(std::string("Talk") + speaker + part);
        }
    }
    Ostra::AnimationManager& manager = mHero->getSkeleton()->getAnimationManager();
    for (std::string const& name : names) {
        // Two lookups in a row: the description maps the actor animation to an armature name, then
        // the skeleton must own an animation of that name. The message prints both, which shows
        // the step that failed.
        std::string const armature = mHero->getArmatureAnimationForActorAnimation(name);
        EXPECT_NE(armature, "ERR") << name;
        EXPECT_NE(manager.getAnimation(armature), nullptr) << name << " -> " << armature;
    }
    // The title screen waits for the end of these two armature animations.
    EXPECT_EQ(mHero->getArmatureAnimationForActorAnimation("s"), "main_jump_in_can");
    EXPECT_EQ(mHero->getArmatureAnimationForActorAnimation("t"), "main_elevator_can");
}

TEST_F(HeroActorTest, EveryWinOpensTheDoorsAndThenFinishes)
{
    unsigned bits = 0;
    ASSERT_TRUE(mHero->getGroupBits("Win", bits));
    // Holds armature names, not member names. Members that share an armature animation collapse
    // into one entry, which keeps the set comparable with what playGroup returns.
    std::set<std::string> wins;
    for (std::string const& member : mHero->getGroupMembers().at(bits)) {
        wins.insert(mHero->getArmatureAnimationForActorAnimation(member));
    }
    // Drawing at random, 40 tries meet every member of a small group.
    std::set<std::string> seen;
    // Stops as soon as as many different wins were seen as the group has. A start outside the
    // group could also fill that count, but the set comparison at the end would then fail.
    for (int attempt = 0; attempt < 40 && seen.size() < wins.size(); ++attempt) {
        std::string const win = playGroup("GeneralLevel", "Win", 4.0f);
        seen.insert(win);
        // The marker id depends on the animation: for win_2_salute the test looks for marker 1,
        // for a win not named here marker 0.
        int const doorMarker = (win == "win_1_thumbs_up" || win == "win_2_salute") ? 1 : 0;
        // The size of mEvents stands for "not found", and comparing with it below keeps the first
        // match. With 5 events, the door at 1 and the end at 4, 1 < 4 passes. Without a door, door
        // is 5 and no end can be greater, so the check fails. A door without an end gives 1 < 5
        // and passes, which is why finished() is checked separately.
        size_t door = mEvents.size();
        size_t end = mEvents.size();
        for (size_t i = 0; i < mEvents.size(); ++i) {
            Event const& e = mEvents[i];
            if (e.animation == win && e.event == Ostra::AET_MARKER && e.marker == doorMarker && door == mEvents.size()) {
                door = i;
            }
            if (e.animation == win && e.event == Ostra::AET_FINISHED && end == mEvents.size()) {
                end = i;
            }
        }
        bool const doorBeforeEnd = door < end;
        EXPECT_TRUE(doorBeforeEnd) << win << ": no door marker before the end";
        EXPECT_TRUE(finished(win)) << win << " never finished";
    }
    EXPECT_EQ(seen, wins);
}

TEST_F(HeroActorTest, FailsAndLandingsFinishSoTheLevelCanGoOn)
{
    // One of the two pointers is set in each row. The group wins when it is not null, and the
    // failure message picks its text by the same test.
    struct Case {
        char const* group;
        char const* animation;  // played by name when set
    };
    Case const cases[] = {{"Fail", nullptr},         {"FailHot", nullptr},          {nullptr, "FailCold"},
                          {nullptr, "FailSludge"},   {"TubeLandHeadUp", nullptr},   {"TubeLandHeadDown", nullptr},
                          {nullptr, "TubeEnterRock"}, {nullptr, "TubeExitRockHeadUp"}, {nullptr, "s"}};
    for (Case const& c : cases) {
        std::string const started =
            c.group ? playGroup("GeneralLevel", c.group, 4.0f) : playNamed("GeneralLevel", c.animation, 4.0f);
        EXPECT_TRUE(finished(started)) << (c.group ? c.group : c.animation) << " (" << started << ")";
    }
}

TEST_F(HeroActorTest, TheIdleChainKeepsTheHeroMoving)
{
    // 20 seconds are 1200 updates, enough for the first idle to end and for a successor to be
    // current when the loop stops.
    std::string const first = playGroup("GeneralLevel", "Idle", 20.0f);
    ASSERT_TRUE(finished(first));
    // After the first idle finishes the next group starts another animation of the chain.
    EXPECT_TRUE(mHero->isCurrentAnimationMemberOfGroup("Idle") ||
                mHero->isCurrentAnimationMemberOfGroup("IdleVariation"));
}

// Group ids of the hero's sound actions, read from its description.
std::set<int> heroSoundGroups()
{
    // Walks the whole tree with an explicit stack, so a SoundAction is found at any depth. The
    // visiting order does not matter because the ids go into a set. A file that cannot be parsed
    // leaves the stack empty and gives an empty set.
    std::set<int> groups;
    xmlDoc* doc = xmlReadFile((kContent + "/Tarrow/Animations/tarrow-skel.xml").c_str(), nullptr, XML_PARSE_NONET);
    std::vector<xmlNode*> stack;
    if (doc) {
        stack.push_back(xmlDocGetRootElement(doc));
    }
    while (!stack.empty()) {
        xmlNode* node = stack.back();
        stack.pop_back();
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                stack.push_back(child);
            }
        }
        if (node->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<char const*>(node->name)) == "SoundAction") {
            // xmlGetProp returns an allocated copy that must be released with xmlFree, or null
            // when the attribute is missing, in which case the action adds nothing.
            xmlChar* sound = xmlGetProp(node, reinterpret_cast<xmlChar const*>("sound"));
            if (sound) {
                groups.insert(std::stoi(reinterpret_cast<char const*>(sound)));
                xmlFree(sound);
            }
        }
    }
    xmlFreeDoc(doc);
    return groups;
}

// Unlike the walk above, this looks at direct children of the root and no deeper. A Group nested
// further down would not be counted.
std::set<int> soundListGroups()
{
    std::set<int> groups;
    xmlDoc* doc = xmlReadFile((kContent + "/Tarrow/Audio/sounds.xml").c_str(), nullptr, XML_PARSE_NONET);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<char const*>(child->name)) == "Group") {
            xmlChar* id = xmlGetProp(child, reinterpret_cast<xmlChar const*>("id"));
            if (id) {
                groups.insert(std::stoi(reinterpret_cast<char const*>(id)));
                xmlFree(id);
            }
        }
    }
    xmlFreeDoc(doc);
    return groups;
}

TEST(HeroSounds, EverySoundTheHeroPlaysIsInTheSoundList)
{
    std::set<int> const hero = heroSoundGroups();
    std::set<int> const list = soundListGroups();
    // Without this an unreadable description would give an empty set and the loop would pass
    // without checking anything. The list needs no such guard: if it were empty, each lookup would
    // fail.
    ASSERT_FALSE(hero.empty());
    for (int group : hero) {
        EXPECT_TRUE(list.count(group)) << "sound group " << group;
    }
}

}  // namespace
