// Loading whole levels: the shipped sample end to end (kinds, links,
// callbacks, goal, completion), a level won through the drain chain, loading
// through a source that answers later, portal doors, parents, automatic
// tracks, algae hiders, and deletion leaving no dangling links.
#include "LevelLoadTestSupport.h"

#include "game/objects/AlgaeHider.h"
#include "game/objects/Bomb.h"
#include "game/objects/Door.h"
#include "game/objects/Generator.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/world/Fluids.h"
#include "game/world/GameState.h"

#include "DeferredFileSource.h"

#include <algorithm>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

constexpr char const* kSampleObjects = "/Tarrow/Levels/sample_cavern.xml";

// GoogleTest builds a new fixture for every test, so the world, the done counter and the file
// directory that the tests use come fresh from LevelFixture each time. A test that loads more than
// once on one fixture has to reset done.calls itself if it wants to keep asserting a count of one.
class WorldLoadingTest : public LevelFixture {};

TEST_F(WorldLoadingTest, SampleLevelLoadsEndToEnd)
{
    // The one-argument form finds the object file beside the image.
    world = std::make_unique<World>(0.8f, 80);
    world->loadLevel(LevelTest::kSampleImage, done.callback());
    // The count is exact: zero would mean that loading stalled, two that completion was announced
    // twice. It can be read straight after loadLevel because this source answers within the call;
    // the deferred test below covers the other case.
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(world->mPendingLoads, 0);

    // The order is part of what is checked. The seven objects of the file come first, and the door
    // that the portal makes for itself is appended after them, so adding objects during loading
    // must not disturb the positions of those already read.
    EXPECT_EQ(names(), (std::vector<std::string>{"spout_a", "drain_a", "generator_a", "portal_a", "star_a",
                                                 "switch_a", "bomb_a", "PORTAL_DOOR_0"}));
    for (InteractiveObject* object : world->mObjects) {
        EXPECT_TRUE(object->isLoaded()) << object->getName();
        EXPECT_EQ(object->mWorld, world.get());
    }
    auto* spout = namedAs<Spout>("spout_a");
    auto* drain = namedAs<Spout>("drain_a");
    auto* generator = namedAs<Generator>("generator_a");
    auto* portal = namedAs<Portal>("portal_a");
    auto* star = namedAs<StarSeed>("star_a");
    auto* sw = namedAs<Switch>("switch_a");
    auto* bomb = namedAs<Bomb>("bomb_a");
    auto* door = namedAs<Door>("PORTAL_DOOR_0");
    // One assertion guards all eight pointers before they are dereferenced. An object that is
    // missing or of another type then stops the test here instead of crashing it further down.
    ASSERT_TRUE(spout && drain && generator && portal && star && sw && bomb && door);

    // Links.
    EXPECT_EQ(drain->mSpoutType, Spout::LINKED_DRAIN);
    // From here the links are followed from both ends: the drain feeds the generator, the
    // generator and the door name each other, and the portal holds the door. Comparing whole
    // vectors also catches a link made twice, which a mere search for the pointer would let
    // through.
    EXPECT_EQ(drain->mGenerators, std::vector<Generator*>{generator});
    EXPECT_EQ(door->getGenerators(), std::vector<Generator*>{generator});
    EXPECT_EQ(generator->mDoors, std::vector<Door*>{door});
    EXPECT_EQ(portal->mDoors, std::vector<Door*>{door});
    // The switch is tied to the star, not to the drain chain, so it plays no part in the links
    // checked above.
    EXPECT_EQ(sw->mConnectedObjects.count(star), 1u);

    // Callbacks, and the typed lists.
    EXPECT_NE(spout->mStateChangeCallback.get(), nullptr);
    EXPECT_NE(star->mStateChangeCallback.get(), nullptr);
    EXPECT_NE(star->mGoalCallback.get(), nullptr);
    EXPECT_NE(sw->mStateCallback.get(), nullptr);
    EXPECT_NE(bomb->mStateCallback.get(), nullptr);
    EXPECT_NE(bomb->mVacuumSwitchedCallback.get(), nullptr);
    EXPECT_NE(bomb->mVacuumRunningCallback.get(), nullptr);
    // The typed lists hold the same pointers as mObjects rather than copies, so an object that
    // goes away has to leave both; the deletion tests below rely on that.
    EXPECT_EQ(world->mPortals, std::vector<Portal*>{portal});
    EXPECT_EQ(world->mStarSeeds, std::vector<StarSeed*>{star});
    EXPECT_TRUE(world->mEndlessSpoutFluids[TC::FT_WATER]);

    // The goal, the level data and the second part.
    ASSERT_EQ(world->mGameState->mGoals.size(), 1u);
    // The goal must point at the very portal that was loaded, since completion of that object is
    // what decides the level.
    EXPECT_EQ(world->mGameState->mGoals[0].portal, portal);
    EXPECT_EQ(world->mGameState->mSecondaryGoals.size(), 1u);
    EXPECT_EQ(world->mGameState->mAcceptedFluids, std::set<TC::FluidType>{TC::FT_WATER});
    EXPECT_EQ(world->getWorldlocationTag(), "sample_cavern");
    EXPECT_EQ(world->mRegions.size(), 1u);
    EXPECT_FALSE(world->mBonusLevel);
    // The effect sets, the fans' ribbons curling opposite ways, and the fire colours.
    ASSERT_NE(world->mEffectParticles, nullptr);
    ASSERT_NE(world->mGlowParticles, nullptr);
    ASSERT_NE(world->mWindRibbons[0], nullptr);
    ASSERT_NE(world->mWindRibbons[1], nullptr);
    EXPECT_EQ(world->mEffectParticles->mParticles.size(), 200u);
    EXPECT_EQ(world->mGlowParticles->mParticles.size(), 100u);
    EXPECT_EQ(world->mWindRibbons[0]->mParticles.size(), 100u);
    EXPECT_EQ(world->mWindRibbons[1]->mParticles.size(), 100u);
    EXPECT_FLOAT_EQ(world->mWindRibbons[0]->mSpareFloat, 0.02f);
    EXPECT_FLOAT_EQ(world->mWindRibbons[1]->mSpareFloat, -0.02f);
    ASSERT_NE(world->mWindRibbonTexture.get(), nullptr);
    EXPECT_EQ(world->mWindRibbonTexture->getFileName(), "/Tarrow/Textures/particle_wind_ribbon_4.png");
    EXPECT_EQ(world->mFireColors, (std::vector<Ostra::Color>{Ostra::Color(255, 218, 148, 255),
                                                            Ostra::Color(255, 167, 0, 255),
                                                            Ostra::Color(150, 10, 0, 255)}));
    EXPECT_NE(world->mBounceCurve.get(), nullptr);
    EXPECT_NE(world->mRockingCurve.get(), nullptr);
    // The 71 effect pictures, then the eight the coal, frost and melt effects address (71-78).
    ASSERT_EQ(world->mEffectTextures.size(), 79u);
    EXPECT_EQ(world->mEffectTextures[0]->getFileName(), "/Tarrow/Textures/part_dig_1.png");
    EXPECT_EQ(world->mEffectTextures[70]->getFileName(), "/Tarrow/Textures/part_sparkle_3.png");
    EXPECT_EQ(world->mEffectTextures[76]->getFileName(), "/Tarrow/Textures/coal_glow.png");
    EXPECT_EQ(world->mEffectTextures[78]->getFileName(), "/Tarrow/Textures/part_glint.png");
    EXPECT_EQ(world->mDiggableMaterials, std::vector<int>{TC::MT_DIRT});
    // Loading alone must decide nothing: the world has not been stepped yet, so an outcome here
    // would come from the initial state of the rules.
    EXPECT_FALSE(world->mGameState->isGameOver());
    EXPECT_FALSE(world->mGameState->isGameWon());
}

// Plays the level with no input at all: stepping the world is enough for water to reach the drain,
// pass through its generator, open the door and complete the portal. It therefore exercises at run
// time the links that the previous test only inspects.
TEST_F(WorldLoadingTest, SampleLevelIsWonThroughTheDrainChain)
{
    load(kSampleObjects);
    ASSERT_EQ(done.calls, 1);
    auto* door = namedAs<Door>("PORTAL_DOOR_0");
    auto* portal = namedAs<Portal>("portal_a");
    ASSERT_TRUE(door && portal);

    // The limit of 1500 steps keeps a broken chain from running forever. The predicate reads the
    // rules afresh through the world, and the returned step count goes into the failure message.
    int const steps = stepUntil([&] { return world->mGameState->isGameWon(); }, 1500);
    EXPECT_TRUE(world->mGameState->isGameWon()) << "after " << steps << " steps";
    EXPECT_FALSE(world->mGameState->isGameOver());
    EXPECT_TRUE(door->isOn());
    EXPECT_TRUE(portal->isComplete());
    EXPECT_LT(steps, 1500);
    // The spout's activity reached the goal rules by name.
    EXPECT_EQ(world->mGameState->mActiveSpouts.count("drain_a"), 1u);
    // Still one after all the stepping: updating a loaded world must not announce completion
    // again.
    EXPECT_EQ(done.calls, 1);
}

TEST_F(WorldLoadingTest, LastDropsStillLightingTheDoorDoNotLoseTheLevel)
{
    // A generator feeding the only door takes its twenty drops, and then no
    // water is left anywhere: the door's lights (one per 0.025 s) must be
    // allowed to catch up and complete the portal.
    loadText(objects("<Object name=\"g\"><GridLocation value=\"20,17\"/><Properties>"
                     "<Property name=\"Type\" value=\"generator\"/>"
                     "<Property name=\"Filename\" value=\"/Tarrow/Objects/generator.hs\"/>"
                     "<Property name=\"ConnectedDoor0\" value=\"PORTAL_DOOR_0\"/></Properties></Object>"
                     "<Object name=\"p\"><GridLocation value=\"30,17\"/><Properties>"
                     "<Property name=\"Type\" value=\"portal\"/>"
                     "<Property name=\"Filename\" value=\"/Tarrow/Objects/portal.hs\"/></Properties></Object>"));
    ASSERT_EQ(done.calls, 1);
    auto* generator = namedAs<Generator>("g");
    auto* door = namedAs<Door>("PORTAL_DOOR_0");
    ASSERT_TRUE(generator && door);
    ASSERT_EQ(door->getGenerators(), std::vector<Generator*>{generator});
    // Removes every live particle of every fluid, so that the drops handed to the generator below
    // are all the level has left. A fluid may have no particle set, hence the null test in the
    // loop condition. The last index is inclusive and is read again on each pass because removals
    // happen inside the loop, and slots that are not alive are skipped.
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = world->mFluids->mFluids[size_t(f)].particles;
        for (int i = 0; set && i <= set->getLastIndexToVisit(); ++i) {
            if (set->mParticles[size_t(i)].mAlive) {
                world->mFluids->removeParticle(ParticleDescription{f, i});
            }
        }
    }
    // The drops go straight into the generator after the grid has been emptied. At one light per
    // 0.025 s, twenty lights need 20 x 0.025 = 0.5 s, and for that time the rules see a level
    // without water whose portal is not yet complete.
    generator->addParticles(TC::FT_WATER, 20, 0.0f);
    // Stops on a loss as well as on a win. A wrong verdict then ends the run at once and its
    // reason is printed, instead of being hidden behind 600 steps.
    int const steps = stepUntil([&] { return world->mGameState->isGameWon() || world->mGameState->mLost; }, 600);
    EXPECT_TRUE(world->mGameState->isGameWon()) << "after " << steps << " steps, lose reason "
                                                << world->mGameState->mLoseReason;
    EXPECT_FALSE(world->mGameState->mLost);
    EXPECT_TRUE(door->isOn());
    // Once the door is fully lit nothing may remain to be counted; a door that went on reporting
    // deliveries would keep the level from ever being judged lost.
    EXPECT_FALSE(door->isCountingDeliveries());
}

TEST_F(WorldLoadingTest, SourceAnsweringLaterCompletesOnceWithTheSameWiring)
{
    OstraTest::DeferredFileSource later(std::string(OSTRA_SOURCE_DIR) + "/Content");
    // The file manager is given a raw pointer to a local object, so the handler has to be taken
    // out again before this function returns.
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, &later);
    load(kSampleObjects);
    EXPECT_EQ(done.calls, 0);
    // Pumps until nothing is waiting, since an answered request can lead to new ones, such as an
    // object file naming its definitions. The cap of 1000 rounds turns a loader that never stops
    // asking into a failed assertion rather than a hang.
    for (int round = 0; round < 1000 && later.pending() > 0; ++round) {
        // Checked before each pump, while at least one answer is outstanding: completion may not
        // be announced as long as a file is still awaited.
        EXPECT_EQ(done.calls, 0);
        later.pump();
    }
    // This comes before the assertions on purpose. A failing ASSERT returns from the test at once,
    // and the manager would then keep a pointer to a source that no longer exists.
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&later);
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(world->mPendingLoads, 0);

    // The portal loaded after the file was wired: its door is named and linked all the same.
    auto* door = namedAs<Door>("PORTAL_DOOR_0");
    auto* generator = namedAs<Generator>("generator_a");
    ASSERT_TRUE(door && generator);
    EXPECT_EQ(door->getGenerators(), std::vector<Generator*>{generator});
    // Links to doors that do not exist yet are kept in this list. It has to be empty at the end,
    // otherwise a generator would still be waiting for a door that has already been made.
    EXPECT_TRUE(world->mPendingDoorLinks.empty());
    EXPECT_TRUE(door->isLoaded());
}

TEST_F(WorldLoadingTest, LevelWithoutObjectsCompletesOnce)
{
    loadText(objects(""));
    // With no objects to wait for, completion must come from the level itself and not from the
    // last object to finish. The effect sets are still made, while the goals and the hero stay
    // absent.
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(world->mObjects.empty());
    EXPECT_EQ(world->mPendingLoads, 0);
    EXPECT_NE(world->mEffectParticles, nullptr);
    EXPECT_TRUE(world->mGameState->mGoals.empty());
    EXPECT_EQ(world->mHeroActor, nullptr);
}

TEST_F(WorldLoadingTest, PortalDoorsAreNumberedAcrossPortalsSharingOneNumber)
{
    // A definition of its own gives each portal three doors, because the overlap in numbering only
    // shows when a portal has more than one.
    dir.write("Tarrow/Test/portal3.hs",
              "<InteractiveObject><DefaultProperties><Property name=\"NumberDoors\" value=\"3\"/>"
              "</DefaultProperties></InteractiveObject>");
    std::string const portal = "<Properties><Property name=\"Type\" value=\"portal\"/>"
                               "<Property name=\"Filename\" value=\"/Tarrow/Test/portal3.hs\"/></Properties>";
    // Builds the properties of a generator connected to the named door. The generators are listed
    // after both portals in the file, and each names a door that no object of the file declares.
    auto generator = [](std::string const& door) {
        return "<Properties><Property name=\"Type\" value=\"generator\"/>"
               "<Property name=\"Filename\" value=\"/Tarrow/Objects/generator.hs\"/>"
               "<Property name=\"ConnectedDoor0\" value=\"" +
               door + "\"/></Properties>";
    };
    // The second portal's doors start on the number of the first portal's
    // last door, and that shared name reaches the later door: the first
    // portal's last door is fed by nothing.
    loadText(objects("<Object name=\"p1\">" + portal + "</Object><Object name=\"p2\">" + portal +
                     "</Object><Object name=\"g2\">" + generator("PORTAL_DOOR_2") + "</Object><Object name=\"g3\">" +
                     generator("PORTAL_DOOR_3") + "</Object>"));
    ASSERT_EQ(done.calls, 1);
    auto* p1 = namedAs<Portal>("p1");
    auto* p2 = namedAs<Portal>("p2");
    ASSERT_TRUE(p1 && p2);
    ASSERT_EQ(p1->mDoors.size(), 3u);
    ASSERT_EQ(p2->mDoors.size(), 3u);
    std::vector<std::string> doorNames;
    for (Portal* p : {p1, p2}) {
        for (Door* d : p->mDoors) {
            doorNames.push_back(d->getName());
        }
    }
    // The first portal takes numbers 0, 1 and 2, and the second starts at 2 and goes on to 4. Six
    // doors thus share five names, and PORTAL_DOOR_2 occurs twice.
    EXPECT_EQ(doorNames, (std::vector<std::string>{"PORTAL_DOOR_0", "PORTAL_DOOR_1", "PORTAL_DOOR_2",
                                                    "PORTAL_DOOR_2", "PORTAL_DOOR_3", "PORTAL_DOOR_4"}));
    auto* g2 = namedAs<Generator>("g2");
    auto* g3 = namedAs<Generator>("g3");
    // Looking up PORTAL_DOOR_2 gives the second portal's first door, so g2 feeds p2. Changing
    // which of two equal names wins would silently rewire levels that depend on it.
    EXPECT_EQ(p2->mDoors[0]->getGenerators(), std::vector<Generator*>{g2});
    EXPECT_EQ(p2->mDoors[1]->getGenerators(), std::vector<Generator*>{g3});
    for (Door* d : {p1->mDoors[0], p1->mDoors[1], p1->mDoors[2], p2->mDoors[2]}) {
        EXPECT_TRUE(d->getGenerators().empty()) << d->getName();
    }
    // Objects, then the doors (last first within a portal).
    EXPECT_EQ(world->mObjects.size(), 10u);
    EXPECT_EQ(world->mObjects[4], p1->mDoors[2]);
}

TEST_F(WorldLoadingTest, ParentsKeepWorldTransformsAndNeverLoop)
{
    // Writes one rock block at an absolute position. An empty parent leaves the Parent property
    // out altogether, which is not the same as giving it an empty value.
    auto plain = [](std::string const& name, std::string const& at, std::string const& parent) {
        return "<Object name=\"" + name + "\"><AbsoluteLocation value=\"" + at +
               "\"/><Properties><Property name=\"Filename\" value=\"/Tarrow/Objects/rock_block.hs\"/>" +
               (parent.empty() ? "" : "<Property name=\"Parent\" value=\"" + parent + "\"/>") +
               "</Properties></Object>";
    };
    // The child stands before its parent in the file, so parents can be resolved only after all
    // objects have been read. The other three cover an object naming itself and two naming each
    // other.
    loadText(objects(plain("child", "3 4", "later") + plain("later", "1 1", "") + plain("self", "0 0", "self") +
                     plain("a", "5 5", "b") + plain("b", "6 6", "a")));
    ASSERT_EQ(done.calls, 1);
    InteractiveObject* child = named("child");
    InteractiveObject* later = named("later");
    ASSERT_TRUE(child && later);
    EXPECT_EQ(child->getParent(), later);
    // The position in the file is a world position and must survive the attachment. With the
    // parent at (1, 1), taking (3, 4) as an offset from it would put the child at (4, 5).
    EXPECT_NEAR(child->getWorldPosition().X, 3.0f, 1e-4f);
    EXPECT_NEAR(child->getWorldPosition().Y, 4.0f, 1e-4f);
    EXPECT_EQ(named("self")->getParent(), nullptr);
    // Of a pair naming each other only the first link is made.
    EXPECT_EQ(named("a")->getParent(), named("b"));
    EXPECT_EQ(named("b")->getParent(), nullptr);
}

TEST_F(WorldLoadingTest, MotorPathGetsATrackAlongIt)
{
    // The test supplies both track definitions itself. The plain one asks for collision and a
    // width of 1, which the contains() checks at the end need; for the smooth one only the file
    // name is looked at, so it can be empty.
    dir.write("Tarrow/Objects/obj_tracks.hs",
              "<InteractiveObject><DefaultProperties><Property name=\"GenerateCollision\" value=\"1\"/>"
              "<Property name=\"PipeWidth\" value=\"1\"/></DefaultProperties></InteractiveObject>");
    dir.write("Tarrow/Objects/obj_tracks_smooth.hs", "<InteractiveObject/>");
    // Both movers share one closed path and differ only in GravityScale, so the choice between the
    // two track files can come from nothing else: 0 gives the plain track and 0.5 the smooth one.
    auto mover = [](std::string const& name, std::string const& gravity) {
        return "<Object name=\"" + name +
               "\"><AbsoluteLocation value=\"0 0\"/><Properties>"
               "<Property name=\"Filename\" value=\"/Tarrow/Objects/rock_block.hs\"/>"
               "<Property name=\"PathPos0\" value=\"0 0\"/><Property name=\"PathPos1\" value=\"4 0\"/>"
               "<Property name=\"PathPos2\" value=\"4 4\"/><Property name=\"PathIsClosed\" value=\"1\"/>"
               "<Property name=\"GravityScale\" value=\"" +
               gravity + "\"/></Properties></Object>";
    };
    loadText(objects(mover("plain", "0") + mover("smooth", "0.5")));
    ASSERT_EQ(done.calls, 1);
    std::vector<std::string> const all = names();
    ASSERT_EQ(all.size(), 4u);
    // Calling rfind with position 0 tests for a prefix, since the rest of the generated name is
    // not fixed. Each track directly follows its mover, which is why the indices are 1 and 3.
    EXPECT_EQ(all[1].rfind("_autotrack", 0), 0u);
    EXPECT_EQ(all[3].rfind("_autotrack", 0), 0u);
    auto* plainTrack = dynamic_cast<Pipe*>(world->mObjects[1]);
    auto* smoothTrack = dynamic_cast<Pipe*>(world->mObjects[3]);
    ASSERT_TRUE(plainTrack && smoothTrack);
    EXPECT_EQ(plainTrack->mFileName, "/Tarrow/Objects/obj_tracks.hs");
    EXPECT_EQ(smoothTrack->mFileName, "/Tarrow/Objects/obj_tracks_smooth.hs");
    EXPECT_EQ(plainTrack->mProperties.stringForKey("ReferenceObject"), "plain");
    // The track lies along the path, the closing side of the closed path included.
    int shape = -1;
    // The path runs (0,0), (4,0), (4,4) and back. The point (2,0) lies on the first side and (2,2)
    // on the closing diagonal, so the second check fails if the path is left open. The point
    // (-3,0) is three units from the nearest corner, well outside a track of width 1.
    EXPECT_TRUE(plainTrack->contains(Ostra::Vector2(2.0f, 0.0f), shape));
    EXPECT_TRUE(plainTrack->contains(Ostra::Vector2(2.0f, 2.0f), shape));
    EXPECT_FALSE(plainTrack->contains(Ostra::Vector2(-3.0f, 0.0f), shape));
}

// An algae hider at grid cell `at` asking for `count` cells.
std::string algaeHider(int count, std::string const& at)
{
    return objects("<Object name=\"h\"><GridLocation value=\"" + at +
                   "\"/><Properties><Property name=\"Type\" value=\"algaehider\"/>"
                   "<Property name=\"Filename\" value=\"/Tarrow/Objects/algae_hider.hs\"/>"
                   "<Property name=\"AlgaeCount\" value=\"" +
                   std::to_string(count) + "\"/></Properties></Object>");
}

// Every algae cell of the grid.
int algaeCells(World const& w)
{
    // Counts over the whole grid rather than over the hider's own list, so that algae placed
    // outside that list shows up as a difference.
    int n = 0;
    for (int y = 0; y < w.mMaterialGrid->getHeight(); ++y) {
        for (int x = 0; x < w.mMaterialGrid->getWidth(); ++x) {
            n += w.mMaterialGrid->get(x, y).material == TC::MT_ALGAE ? 1 : 0;
        }
    }
    return n;
}

TEST_F(WorldLoadingTest, AlgaeHiderMakesOneCellFewerThanItsCount)
{
    // An empty level: the hider's area has room for every count asked. The
    // cell that fills the hider is held but left empty, and a single algae
    // cell has no algae beside it, so the clean-up at the end of loading
    // takes it like any stray dot.
    std::vector<std::string> const empty(30, std::string(40, '.'));
    struct Case {
        int count;
        int algae;
    };
    // A count of 3 gives two algae cells, which touch and survive, and 5 gives four. A count of 2
    // would leave a single one, which the clean-up removes, so it ends at 0 like counts 1 and 0.
    for (Case const c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 2}, Case{5, 4}}) {
        SCOPED_TRACE(c.count);
        loadImageAndText(empty, algaeHider(c.count, "20,15"), "algae" + std::to_string(c.count));
        ASSERT_EQ(done.calls, 1);
        // The cases share one fixture, so the counter goes back to zero for the next load to be
        // asserted as exactly one.
        done.calls = 0;
        EXPECT_EQ(algaeCells(*world), c.algae);
        EXPECT_EQ(world->mAlgaeCells.size(), size_t(c.algae));
        auto* hider = namedAs<AlgaeHider>("h");
        ASSERT_NE(hider, nullptr);
        ASSERT_EQ(hider->mAlgaeCells.size(), size_t(c.count));
        // The list keeps its full length even where cells end up empty, and the empty ones are at
        // its end. With a count of 3, cells 0 and 1 are algae and cell 2 is empty; with 2, both
        // are empty.
        for (size_t i = 0; i < hider->mAlgaeCells.size(); ++i) {
            GridCell const cell = hider->mAlgaeCells[i];
            bool const algae = int(i) < c.algae;
            EXPECT_EQ(int(world->mMaterialGrid->get(cell.x, cell.y).material),
                      int(algae ? TC::MT_ALGAE : TC::MT_EMPTY))
                << i;
        }
    }
}

TEST_F(WorldLoadingTest, AlgaeHiderAskingForMoreThanTheRoomFillsTheRoom)
{
    // A pocket of 6 x 4 empty cells in rock (grid columns 20 to 25, rows 14
    // to 17): forty cells asked, every one of the 24 free cells becomes
    // algae and nothing else does.
    std::vector<std::string> rows(30, std::string(40, 'R'));
    for (int y = 14; y <= 17; ++y) {
        // Text column 18 is grid column 20, because the grid has a border of two cells on the
        // left. Six characters from there cover grid columns 20 to 25.
        rows[size_t(y)].replace(18, 6, 6, '.');
    }
    loadImageAndText(rows, algaeHider(40, "22,15"));
    ASSERT_EQ(done.calls, 1);
    // The count over the whole grid proves that no rock was turned into algae; the loop below
    // proves that the pocket itself is full. Either check alone would miss a cell that had moved.
    EXPECT_EQ(algaeCells(*world), 24);
    for (int y = 14; y <= 17; ++y) {
        for (int x = 20; x <= 25; ++x) {
            EXPECT_EQ(int(world->mMaterialGrid->get(x, y).material), int(TC::MT_ALGAE)) << x << "," << y;
        }
    }
    // The list holds the cells that were found, not the forty asked for, so code walking it must
    // go by its size and not by AlgaeCount.
    EXPECT_EQ(namedAs<AlgaeHider>("h")->mAlgaeCells.size(), 24u);
}

TEST_F(WorldLoadingTest, DeletingObjectsLeavesNoLinksBehind)
{
    load(kSampleObjects);
    ASSERT_EQ(done.calls, 1);
    // The predicate is never true, so the full 120 steps run. Deletion then meets a level in
    // motion, with links and particles in use, rather than one just loaded.
    stepUntil([] { return false; }, 120);
    // Everything goes, the doors before their portal's notice, the generator
    // after its drain and door: the sanitizer sees any link left behind.
    world->_deleteObjects();
    EXPECT_TRUE(world->mObjects.empty());
    EXPECT_TRUE(world->mPortals.empty());
    EXPECT_TRUE(world->mStarSeeds.empty());
    EXPECT_TRUE(world->mLitBombs.empty());
    // The goal rules still name the portal; they read it as gone.
    ASSERT_EQ(world->mGameState->mGoals.size(), 1u);
    world->mGameState->update(TC::PhysicsUpdateRate);
    EXPECT_FALSE(world->mGameState->isGameWon());
    EXPECT_EQ(world->mGameState->getGoalOverflow(), 0);
    world->update(TC::PhysicsUpdateRate);
}

TEST_F(WorldLoadingTest, DeadPortalAndStarLeaveTheGoalRulesSafe)
{
    load(kSampleObjects);
    ASSERT_EQ(done.calls, 1);
    // Setting mDead only marks the object; it is the next world update that removes it. Pointers
    // to the portal or the star must not be kept across that call, which is why the test looks the
    // portal up by name again.
    named("portal_a")->mDead = true;
    named("star_a")->mDead = true;
    world->update(TC::PhysicsUpdateRate);
    EXPECT_EQ(named("portal_a"), nullptr);
    EXPECT_TRUE(world->mPortals.empty());
    // The first update is the one in which the objects disappear. Ten more show that the rules
    // also stay undecided afterwards, when the goal refers to a portal that is gone.
    for (int i = 0; i < 10; ++i) {
        world->update(TC::PhysicsUpdateRate);
    }
    EXPECT_FALSE(world->mGameState->isGameWon());
    EXPECT_EQ(world->mGameState->getGoalOverflow(), 0);
}

TEST_F(WorldLoadingTest, DestroyingAWorldMidLevelReleasesEverything)
{
    load(kSampleObjects);
    ASSERT_EQ(done.calls, 1);
    stepUntil([] { return false; }, 200);
    // The world is destroyed while everything is still linked and moving, without _deleteObjects
    // being called first, so the destructor has to cope with the order by itself.
    world.reset();
    // There is no state left to compare. The test passes by getting here without a crash or a
    // sanitizer report.
    SUCCEED();
}

}  // namespace
