// The meta file's wiring that needs every object loaded: the room's spout
// ("MUDLIN_SPOUT") made over the room and joined to the goal's intake, the
// goal spouts chosen by which end of a connection carries "Goal", the
// sources' fluid flags; and the bobbers of a meta file: one teleporting
// bobber per "TeleportID" with its stops, the baby bobbers' focus point and
// the platinum list. The shipped object files are used, so the level played
// here is a real one: a pool that falls into the goal's intake wins when its
// water comes out of the room's spout, also when every file answers late.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "DeferredFileSource.h"
#include "KesselLevelReplay.h"
#include "KesselManagersFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Kessel::Spout;
using Kessel::StarSeed;
using Kessel::World;
using Ostra::Vector2;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";

// Palette codes of the level image.
enum : int { EMPTY = 0, ROCK = 2, ROOM = 7, WATER = 9, LAVA = 10 };

// A 40 x 70 level: a pool (rows 3-12) over a chute (columns 17-23, rows
// 14-30) that ends on the goal's intake at cell (20, 28); rock below it; the
// room (columns 6-33, rows 36-66), marked at its corners, under that. With
// cells of 0.8 the hero's room spout hangs at cell (14.5, 41), inside.
std::vector<int> roomLevelCells(bool markRoom, int poolFluid = WATER)
{
    std::vector<int> cells(40 * 70, ROCK);
    auto fill = [&](int x0, int y0, int x1, int y1, int code) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                cells[size_t(y * 40 + x)] = code;
            }
        }
    };
    fill(8, 2, 31, 13, EMPTY);
    fill(12, 3, 28, 12, poolFluid);
    fill(17, 14, 23, 30, EMPTY);
    fill(6, 36, 33, 66, EMPTY);
    if (markRoom) {
        cells[size_t(36 * 40 + 6)] = ROOM;
        cells[size_t(66 * 40 + 33)] = ROOM;
    }
    return cells;
}

std::string objectXml(std::string const& name, std::string const& location, std::vector<std::string> const& props)
{
    std::string out = name.empty() ? "<Object>" : "<Object name=\"" + name + "\">";
    out += location + "<Properties>";
    for (size_t i = 0; i + 1 < props.size(); i += 2) {
        out += "<Property name=\"" + props[i] + "\" value=\"" + props[i + 1] + "\"/>";
    }
    return out + "</Properties></Object>";
}

std::string cell(int x, int y)
{
    return "<GridLocation value=\"" + std::to_string(x) + "," + std::to_string(y) + "\"/>";
}

// The goal's intake at the chute's foot; `extra` adds property pairs.
std::string goalIntake(std::vector<std::string> extra)
{
    std::vector<std::string> props = {"Type", "spout", "Filename", "/Objects/intake.hs", "SpoutType", "intake"};
    props.insert(props.end(), extra.begin(), extra.end());
    return objectXml("goal", cell(20, 28), props);
}

std::string bobber(std::string const& name, int x, int y, std::vector<std::string> extra = {})
{
    std::vector<std::string> props = {"Type", "star", "Filename", "/Objects/star.hs"};
    props.insert(props.end(), extra.begin(), extra.end());
    return objectXml(name, cell(x, y), props);
}

class KesselRoomAndBobberWiringTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        useFiles(false);
    }
    void TearDown() override
    {
        world.reset();
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        ManagersFixture::TearDown();
    }

    // The level from the test folder, everything else from the shipped
    // content; with `late`, every read waits until the test pumps.
    void useFiles(bool late)
    {
        if (!late) {
            Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
            Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);
            return;
        }
        Ostra::FileManager::resetForTests();
        mLevelSource = std::make_unique<OstraTest::DeferredFileSource>(mDir.path());
        mContentSource = std::make_unique<OstraTest::DeferredFileSource>(kContent);
        Ostra::FileManager::getInstancePtr()->addFileHandler(1, mLevelSource.get());
        Ostra::FileManager::getInstancePtr()->addFileHandler(2, mContentSource.get());
    }

    void writeLevel(std::vector<int> const& cells, std::string const& objects)
    {
        std::vector<unsigned char> rgba;
        for (int code : cells) {
            Ostra::Color const c = KesselConstants::LevelEditorPalette[code];
            rgba.insert(rgba.end(), {c.R, c.G, c.B, 255});
        }
        std::string const path = mDir.write("Levels/room.png", "");
        ASSERT_TRUE(stbi_write_png(path.c_str(), 40, 70, 4, rgba.data(), 40 * 4));
        mDir.write("Levels/room.xml", "<?xml version=\"1.0\"?><Objects>" + objects + "</Objects>");
    }

    World& load(std::vector<int> const& cells, std::string const& objects, bool platinum = false)
    {
        writeLevel(cells, objects);
        world = std::make_unique<World>(0.8f, 90);
        world->mAlternateLayout = platinum;
        OstraTest::captureLog([&] { world->loadLevel("/Levels/room.png", mDone.callback()); },
                              Ostra::Logger::SV_FATAL);
        return *world;
    }

    // Plays frames without touches until the level is decided; the frames run.
    int playUntilDecided(int frames)
    {
        KesselTest::Script none;
        int ran = 0;
        OstraTest::captureLog(
            [&] {
                ran = KesselTest::replayScript(*world, none, frames, [&] {
                    return world->mGameState->isGameWon() || world->mGameState->isGameOver();
                });
            },
            Ostra::Logger::SV_FATAL);
        return ran;
    }

    std::vector<Spout*> roomSpouts() const
    {
        std::vector<Spout*> out;
        for (Kessel::InteractiveObject* o : world->mObjects) {
            if (std::string(o->getName()) == "MUDLIN_SPOUT") {
                out.push_back(dynamic_cast<Spout*>(o));
            }
        }
        return out;
    }

    struct Done {
        int calls = 0;
        void onDone(void*) { ++calls; }
        Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &Done::onDone); }
    } mDone;
    OstraTest::TempDir mDir;
    std::unique_ptr<OstraTest::DeferredFileSource> mLevelSource;
    std::unique_ptr<OstraTest::DeferredFileSource> mContentSource;
    std::unique_ptr<World> world;
};

// The level written as the meta file says a level is: the intake carries
// "Goal" and names the room's spout, which no entry makes; the room is marked
// in the image. The water that falls into the intake comes out over the room
// and wins the level.
TEST_F(KesselRoomAndBobberWiringTest, APoolPipedToTheRoomsSpoutWinsWhenItsWaterReachesTheRoom)
{
    load(roomLevelCells(true), goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}) + bobber("b", 30, 60));
    ASSERT_EQ(mDone.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);

    std::vector<Spout*> const rooms = roomSpouts();
    ASSERT_EQ(rooms.size(), 1u);
    Spout* room = rooms[0];
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->isLoaded());
    EXPECT_EQ(room->mFileName, "/Objects/mudlin_shower_head.hs");
    Vector2 const expected = world->mMarkerPoint + KesselConstants::MUDLIN_SPOUT_OFFSET;
    EXPECT_NEAR(room->getWorldPosition().X, expected.X, 1e-4f);
    EXPECT_NEAR(room->getWorldPosition().Y, expected.Y, 1e-4f);
    // The end that carries "Goal" makes the other the counted one.
    ASSERT_EQ(world->mGoalSpouts.size(), 1u);
    EXPECT_EQ(world->mGoalSpouts[0], room);
    EXPECT_EQ(world->mGameState->mPreset, Kessel::GameState::SP_MUDLIN);

    int const frames = playUntilDecided(1500);
    EXPECT_TRUE(world->mGameState->isGameWon()) << "after " << frames << " frames";
    EXPECT_FALSE(world->mGameState->isGameOver());
}

// The same level from sources that answer only when pumped, one batch a
// frame: the room's spout is made once the objects are in, loads as late as
// the rest, and the level completes once and is won as before.
TEST_F(KesselRoomAndBobberWiringTest, TheRoomLevelLoadsFromLateAnswersAndIsStillWon)
{
    useFiles(true);
    load(roomLevelCells(true), goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}) + bobber("b", 30, 60));
    EXPECT_EQ(mDone.calls, 0);
    for (int frame = 0; frame < 400 && mDone.calls == 0; ++frame) {
        OstraTest::captureLog(
            [&] {
                mLevelSource->pump();
                mContentSource->pump();
            },
            Ostra::Logger::SV_FATAL);
    }
    ASSERT_EQ(mDone.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);
    ASSERT_EQ(roomSpouts().size(), 1u);
    EXPECT_TRUE(roomSpouts()[0]->isLoaded());
    ASSERT_EQ(world->mGoalSpouts.size(), 1u);
    EXPECT_EQ(world->mGoalSpouts[0], roomSpouts()[0]);

    playUntilDecided(1500);
    EXPECT_TRUE(world->mGameState->isGameWon());
    EXPECT_EQ(mDone.calls, 1);
}

// Which spout counts: the one at the other end of a connection from the end
// that carries "Goal"; a "Goal" spout joined to nothing makes no goal. Its
// "GoalPreset" is the level's (and the second character's room spout is
// made at its own offset from its own file).
TEST_F(KesselRoomAndBobberWiringTest, TheGoalIsTheOtherEndOfTheConnectionFromTheSpoutThatCarriesGoal)
{
    struct Case {
        char const* what;
        std::string objects;
        char const* goal;  // name of the counted spout; "" none
        char const* preset;
    };
    auto shower = [](std::vector<std::string> extra) {
        std::vector<std::string> props = {"Type", "spout", "Filename", "/Objects/intake.hs", "SpoutType",
                                          "openspout", "Angle", "180"};
        props.insert(props.end(), extra.begin(), extra.end());
        return objectXml("shower", cell(10, 50), props);
    };
    std::vector<Case> const cases = {
        {"Goal on the receiving end", goalIntake({"ConnectedSpout0", "shower"}) + shower({"Goal", "1"}), "goal", ""},
        {"Goal on the sending end", goalIntake({"Goal", "1", "ConnectedSpout0", "shower"}) + shower({}), "shower",
         ""},
        {"no Goal", goalIntake({"ConnectedSpout0", "shower"}) + shower({}), "", ""},
        {"Goal joined to nothing", goalIntake({}) + shower({"Goal", "1"}), "", ""},
        {"the second character's", goalIntake({"Goal", "1", "GoalPreset", "Grumbo", "ConnectedSpout0", "shower"}) +
                                       shower({}),
         "shower", "Grumbo"},
        // One goal, not two: a second record of the same spout would never
        // fill, and the level could not be won.
        {"joined to the goal twice",
         goalIntake({}) + shower({"Goal", "1", "ConnectedSpout0", "goal", "ConnectedSpout1", "goal"}), "goal", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        load(roomLevelCells(false), c.objects);
        ASSERT_EQ(mDone.calls, 1);
        mDone.calls = 0;
        EXPECT_TRUE(roomSpouts().empty()) << "no room, no room spout";
        if (*c.goal == '\0') {
            EXPECT_TRUE(world->mGoalSpouts.empty());
            EXPECT_EQ(world->mGameState->mPreset, Kessel::GameState::SP_BOBBERS_ONLY);
            continue;
        }
        ASSERT_EQ(world->mGoalSpouts.size(), 1u);
        EXPECT_EQ(static_cast<Kessel::InteractiveObject*>(world->mGoalSpouts[0]), world->findObject(c.goal));
        EXPECT_EQ(world->mLevelGoalPreset, c.preset);
        EXPECT_NE(world->mGoalSpouts[0]->mArrivalCallback.get(), nullptr);
        EXPECT_EQ(world->mGameState->mGoals.size(), 1u);
    }
}

// Room spouts: one per connection that names "MUDLIN_SPOUT", else one for a
// room all the same; the second character's at its offset, from its file;
// none in a level without a room or in a bonus level (which has no room).
TEST_F(KesselRoomAndBobberWiringTest, EachConnectionToTheRoomMakesItsOwnRoomSpoutAndARoomAlwaysHasOne)
{
    std::string const second = objectXml(
        "second", cell(10, 20), {"Type", "spout", "Filename", "/Objects/intake.hs", "SpoutType", "intake",
                                 "ConnectedSpout0", "MUDLIN_SPOUT"});
    struct Case {
        char const* what;
        bool room;
        std::string objects;
        size_t roomSpouts;
        char const* file;
        Vector2 offset;
    };
    std::string const bonus = "<Properties><Property name=\"BonusLevel\" value=\"1\"/></Properties>";
    std::vector<Case> const cases = {
        {"one connection", true, goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}), 1,
         "/Objects/mudlin_shower_head.hs", KesselConstants::MUDLIN_SPOUT_OFFSET},
        {"two connections", true, goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}) + second, 2,
         "/Objects/mudlin_shower_head.hs", KesselConstants::MUDLIN_SPOUT_OFFSET},
        {"none: the room still has its spout", true, goalIntake({}), 1, "/Objects/mudlin_shower_head.hs",
         KesselConstants::MUDLIN_SPOUT_OFFSET},
        {"the second character's room", true,
         goalIntake({"Goal", "1", "GoalPreset", "Grumbo", "ConnectedSpout0", "MUDLIN_SPOUT"}), 1,
         "/Objects/shower_head_grumbo.hs", KesselConstants::GRUMBO_SPOUT_OFFSET},
        {"no room", false, goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}), 0, "", Vector2(0, 0)},
        {"a bonus level", true, bonus + goalIntake({"Goal", "1", "ConnectedSpout0", "MUDLIN_SPOUT"}), 0, "",
         Vector2(0, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        load(roomLevelCells(c.room), c.objects);
        ASSERT_EQ(mDone.calls, 1);
        mDone.calls = 0;
        EXPECT_FALSE(world->mObjectLoadFailed);
        std::vector<Spout*> const rooms = roomSpouts();
        ASSERT_EQ(rooms.size(), c.roomSpouts);
        for (Spout* room : rooms) {
            EXPECT_EQ(room->mFileName, c.file);
            EXPECT_TRUE(room->isLoaded());
            Vector2 const at = world->mMarkerPoint + c.offset;
            EXPECT_NEAR(room->getWorldPosition().X, at.X, 1e-4f);
            EXPECT_NEAR(room->getWorldPosition().Y, at.Y, 1e-4f);
        }
        if (c.roomSpouts == 2) {
            // Each connection joins its own room spout; only the one joined
            // to the intake that carries "Goal" counts.
            ASSERT_EQ(world->mGoalSpouts.size(), 1u);
            EXPECT_EQ(world->mGoalSpouts[0], rooms[0]);
            EXPECT_EQ(dynamic_cast<Spout*>(world->findObject("second"))->mConnections.size(), 1u);
        }
    }
}

// An endless touch spout marks its fluid as one the level's sources give; a
// finite one, or an open spout, does not.
TEST_F(KesselRoomAndBobberWiringTest, EndlessTouchSpoutsMarkTheirFluidAsASourcesFluid)
{
    auto touch = [](char const* name, int x, char const* fluid, char const* count) {
        std::vector<std::string> props = {"Type", "spout", "Filename", "/Objects/touch_spout.hs", "FluidType", fluid};
        if (*count != '\0') {
            props.insert(props.end(), {"NumberParticles", count});
        }
        return objectXml(name, cell(x, 20), props);
    };
    load(roomLevelCells(false), touch("lava_tap", 18, "lava", "") + touch("mud_tap", 22, "mud", "40"));
    ASSERT_EQ(mDone.calls, 1);
    auto* lava = dynamic_cast<Spout*>(world->findObject("lava_tap"));
    auto* mud = dynamic_cast<Spout*>(world->findObject("mud_tap"));
    ASSERT_TRUE(lava && mud);
    ASSERT_TRUE(lava->mInfinite);
    ASSERT_FALSE(mud->mInfinite);
    EXPECT_TRUE(world->mFluidFromSource[KesselConstants::FT_LAVA]);
    EXPECT_FALSE(world->mFluidFromSource[KesselConstants::FT_MUD]);
    EXPECT_FALSE(world->mFluidFromSource[KesselConstants::FT_WATER]);
}

// Teleport entries of one id are one bobber that visits their places in
// document order after its own; another id is a bobber of its own; a baby
// bobber read earlier takes later teleport entries as its focus point (the
// last wins) and no object is made of them. The special bobbers (mega, baby,
// teleport) make the platinum list, in order; a normal one does not.
TEST_F(KesselRoomAndBobberWiringTest, TeleportEntriesBecomeStopsOfOneBobberAndBabiesTakeTheFocusPoint)
{
    auto teleport = [](int x, int y, char const* id, std::vector<std::string> extra = {}) {
        std::vector<std::string> props = {"StarType", "teleport", "TeleportID", id};
        props.insert(props.end(), extra.begin(), extra.end());
        return bobber("", x, y, props);
    };
    load(roomLevelCells(false),
         bobber("plain", 5, 5) + teleport(10, 40, "1", {"TeleportWaitTime", "6"}) +
             teleport(12, 44, "1", {"TeleportWaitTime", "2", "TeleportMoveTime", "1.5", "TeleportMoveEase", "both",
                                    "CutsRock", "1", "Burst", "0"}) +
             teleport(14, 48, "2") + teleport(16, 52, "1") + bobber("mega", 30, 40, {"StarType", "mega"}));
    ASSERT_EQ(mDone.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);

    // plain, teleporter 1, teleporter 2, mega.
    ASSERT_EQ(world->mStarSeeds.size(), 4u);
    StarSeed* one = world->mStarSeeds[1];
    StarSeed* two = world->mStarSeeds[2];
    ASSERT_EQ(one->mStarType, StarSeed::STAR_TELEPORT);
    ASSERT_EQ(one->mTeleportID, 1);
    ASSERT_EQ(two->mTeleportID, 2);
    ASSERT_EQ(one->mWaypoints.size(), 3u) << "its own place first, then the entries of its id";
    EXPECT_EQ(one->mWaypoints[0].position, world->mGrid->getCellPos(Kessel::GridCell(10, 40)));
    EXPECT_FLOAT_EQ(one->mWaypoints[0].waitTime, 6.0f);
    Kessel::StarSeed::TeleportWaypoint const& stop = one->mWaypoints[1];
    EXPECT_EQ(stop.position, world->mGrid->getCellPos(Kessel::GridCell(12, 44)));
    EXPECT_FLOAT_EQ(stop.waitTime, 2.0f);
    EXPECT_FLOAT_EQ(stop.moveTime, 1.5f);
    EXPECT_EQ(stop.moveEase, 3);
    EXPECT_TRUE(stop.cutsRock);
    EXPECT_FALSE(stop.burst);
    EXPECT_EQ(one->mWaypoints[2].position, world->mGrid->getCellPos(Kessel::GridCell(16, 52)));
    EXPECT_FLOAT_EQ(one->mWaypoints[2].waitTime, 4.0f) << "default wait";
    EXPECT_TRUE(one->mWaypoints[2].burst) << "default burst";
    EXPECT_EQ(two->mWaypoints.size(), 1u);
    ASSERT_EQ(world->mPlatinumBobbers.size(), 3u);
    EXPECT_EQ(world->mPlatinumBobbers[0], one);
    EXPECT_EQ(world->mPlatinumBobbers[1], two);
    EXPECT_EQ(world->mPlatinumBobbers[2]->mStarType, StarSeed::STAR_MEGA);

    // A baby bobber before any teleporter: every teleport entry after it is
    // the focus point, the last one winning; no objects are made of them.
    load(roomLevelCells(false), bobber("baby", 5, 5, {"StarType", "baby"}) + teleport(10, 40, "1") +
                                    teleport(20, 30, "1"));
    ASSERT_EQ(world->mStarSeeds.size(), 1u);
    ASSERT_EQ(world->mPlatinumBobbers.size(), 1u);
    EXPECT_EQ(world->mPlatinumBobbers[0]->mStarType, StarSeed::STAR_BABY);
    EXPECT_EQ(world->mBabyBobberFocusPoint, world->mGrid->getCellPos(Kessel::GridCell(20, 30)));
    EXPECT_EQ(world->mObjects.size(), 1u);

    // The layout filter: a platinum-only teleporter in a normal run is not
    // made, and neither its stops nor it reach the lists.
    load(roomLevelCells(false), bobber("plain", 5, 5) + teleport(10, 40, "1", {"PlatinumType", "platinum"}) +
                                    teleport(12, 44, "1", {"PlatinumType", "platinum"}));
    ASSERT_EQ(world->mStarSeeds.size(), 1u);
    EXPECT_TRUE(world->mPlatinumBobbers.empty());
    load(roomLevelCells(false), bobber("plain", 5, 5, {"PlatinumType", "normal"}) +
                                    teleport(10, 40, "1", {"PlatinumType", "platinum"}) +
                                    teleport(12, 44, "1", {"PlatinumType", "platinum"}),
         true);
    ASSERT_EQ(world->mStarSeeds.size(), 1u);
    ASSERT_EQ(world->mPlatinumBobbers.size(), 1u);
    EXPECT_EQ(world->mPlatinumBobbers[0]->mWaypoints.size(), 2u);
}

}  // namespace
