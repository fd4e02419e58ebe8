// The world making its objects from a real meta file: loads counted and
// reported once (also from a deferred source), failed and stalled object
// loads failing the level instead of hanging it, the layout filter, names,
// connections to missing, dropped or wrong-kind objects, and parents.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselObjectFactory.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"

#include "DeferredFileSource.h"
#include "KesselManagersFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Kessel::World;
using Ostra::Vector2;

namespace {

struct DoneCounter {
    int calls = 0;
    void onDone(void*) { ++calls; }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &DoneCounter::onDone); }
};

// One object element of a meta file.
std::string object(std::string const& name, std::string const& file, std::string const& extra = "")
{
    std::string out = "<Object";
    if (!name.empty()) {
        out += " name=\"" + name + "\"";
    }
    out += "><AbsoluteLocation value=\"5 5\"/><Properties>";
    if (!file.empty()) {
        out += "<Property name=\"Filename\" value=\"" + file + "\"/>";
    }
    return out + extra + "</Properties></Object>";
}

std::string property(std::string const& name, std::string const& value)
{
    return "<Property name=\"" + name + "\" value=\"" + value + "\"/>";
}

class KesselObjectWiringTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;

        std::vector<unsigned char> rgba;
        for (int i = 0; i < 10 * 10; ++i) {
            Ostra::Color const c = KesselConstants::LevelEditorPalette[0];
            rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
        }
        std::string const path = mDir.write("Levels/test.png", "");
        ASSERT_TRUE(stbi_write_png(path.c_str(), 10, 10, 4, rgba.data(), 10 * 4));

        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"32 32\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 8\"/></ImageList>");
        mDir.write("/O/sprite.xml",
                   "<Sprite><Animation name=\"test\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation></Sprite>");
        mDir.write("/O/box.hs",
                   "<InteractiveObject><Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/>"
                   "<Point pos=\"1 1\"/><Point pos=\"1 -1\"/></Shape></Shapes>"
                   "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 2\"/></Sprites>"
                   "</InteractiveObject>");
    }
    void TearDown() override
    {
        world.reset();
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        ManagersFixture::TearDown();
    }

    World* load(std::string const& objects)
    {
        mDir.write("Levels/test.xml", "<?xml version=\"1.0\"?><Objects>" + objects + "</Objects>");
        world = std::make_unique<World>(0.8f, 90);
        world->loadLevel("/Levels/test.png", done.callback());
        return world.get();
    }

    // Serves every file from the test folder, but only when pumped.
    OstraTest::DeferredFileSource* deferAll()
    {
        Ostra::FileManager::resetForTests();
        mSource = std::make_unique<OstraTest::DeferredFileSource>(mDir.path());
        Ostra::FileManager::getInstancePtr()->addFileHandler(1, mSource.get());
        return mSource.get();
    }

    OstraTest::TempDir mDir;
    DoneCounter done;
    std::unique_ptr<OstraTest::DeferredFileSource> mSource;
    std::unique_ptr<World> world;
};

TEST_F(KesselObjectWiringTest, KeptEntriesBecomeLoadedNamedObjects)
{
    std::string const longName(60, 'n');
    load(object("a", "/O/box.hs") + object("", "/O/box.hs") +
         object("plat", "/O/box.hs", property("PlatinumType", "platinum")) + object(longName, "/O/box.hs"));
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mObjectLoadFailed);
    ASSERT_EQ(world->mObjects.size(), 3u);
    for (InteractiveObject* o : world->mObjects) {
        EXPECT_TRUE(o->isLoaded());
        EXPECT_EQ(o->mWorld, world.get());
        EXPECT_EQ(o->mObjectType, Kessel::OT_BASE);
        EXPECT_EQ(o->getWorldPosition(), Vector2(5, 5));
    }
    EXPECT_STREQ(world->mObjects[0]->getName(), "a");
    EXPECT_STREQ(world->mObjects[1]->getName(), "1");
    // Node names keep 47 characters; the name table keeps the full name.
    EXPECT_EQ(std::string(world->mObjects[2]->getName()), longName.substr(0, 47));
    EXPECT_EQ(world->findObject(longName), world->mObjects[2]);
    EXPECT_EQ(world->findObject("plat"), nullptr);  // dropped before it was made
    EXPECT_EQ(world->findObject("a"), world->mObjects[0]);
}

TEST_F(KesselObjectWiringTest, BadConnectionsAreSkippedOrRefusedAndDroppedNamesRecordNone)
{
    std::string const log = OstraTest::captureLog([&] {
        load(object("a", "/O/box.hs",
                    property("ConnectedSpout0", "nobody") + property("ConnectedSpout1", "plat") +
                        property("ConnectedSpout2", "b") + property("ConnectedObject0", "b") +
                        property("ConnectedConverter", "b")) +
             object("b", "/O/box.hs") +
             object("plat", "/O/box.hs",
                    property("PlatinumType", "platinum") + property("ConnectedSpout0", "a") +
                        property("ConnectedSpout1", "b")) +
             object("plat", "/O/box.hs", property("PlatinumType", "platinum") + property("ConnectedObject0", "a")));
    }, Ostra::Logger::SV_WARN);
    EXPECT_EQ(done.calls, 1);
    // One line for each end that names no object, one for each refused kind.
    EXPECT_NE(log.find("spout connection 'a' -> 'nobody' skipped: no object named 'nobody'"), std::string::npos);
    EXPECT_NE(log.find("spout connection 'a' -> 'plat' skipped: no object named 'plat'"), std::string::npos);
    EXPECT_NE(log.find("connection 'a' -> 'b' refused"), std::string::npos);
    ASSERT_EQ(world->mObjects.size(), 2u);
    // Recorded under kept names only: nothing at all under the dropped name.
    EXPECT_EQ(world->mConnections[World::CK_SPOUT].count("a"), 3u);
    for (auto const& connections : world->mConnections) {
        EXPECT_EQ(connections.count("plat"), 0u);
    }
    // Plain objects are no spouts, switches or converters: every join is refused.
    InteractiveObject* a = world->findObject("a");
    InteractiveObject* b = world->findObject("b");
    EXPECT_FALSE(Kessel::ObjectFactory::connectSpout(*world, a, b, 1.0f, 0));
    EXPECT_FALSE(Kessel::ObjectFactory::connectObject(*world, a, b));
    EXPECT_FALSE(Kessel::ObjectFactory::connectConverter(*world, a, b));
    EXPECT_FALSE(Kessel::ObjectFactory::connectBalloon(*world, a, b));
    EXPECT_FALSE(Kessel::ObjectFactory::connectFanDrain(*world, a, b));
}

TEST_F(KesselObjectWiringTest, FailedDefinitionsFailTheLevelButStillComplete)
{
    struct Case {
        char const* name;
        std::string objects;
        bool failed;
    } const cases[] = {
        {"all good", object("a", "/O/box.hs"), false},
        {"missing file", object("a", "/O/box.hs") + object("b", "/O/none.hs"), true},
        {"no file name", object("a", ""), true},
        {"no objects", "", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        done.calls = 0;
        std::string const log = OstraTest::captureLog([&] { load(c.objects); }, Ostra::Logger::SV_ERROR);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(world->mObjectLoadFailed, c.failed);
        EXPECT_EQ(log.find("failed to load; level failed") != std::string::npos, c.failed);
    }
}

TEST_F(KesselObjectWiringTest, DeferredLoadsCompleteTheLevelOnceWhenTheLastObjectIsIn)
{
    OstraTest::DeferredFileSource* source = deferAll();
    load(object("a", "/O/box.hs") + object("b", "/O/box.hs"));
    source->pumpAll();
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mObjectLoadFailed);
    ASSERT_EQ(world->mObjects.size(), 2u);
    EXPECT_TRUE(world->mObjects[1]->isLoaded());
    world->updateObjectLoads(World::kObjectLoadTimeout * 2.0f);  // nothing left to give up on
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mObjectLoadFailed);
}

TEST_F(KesselObjectWiringTest, ASpriteThatNeverAnswersFailsTheLevelAfterTheTimeout)
{
    OstraTest::DeferredFileSource* source = deferAll();
    load(object("a", "/O/box.hs"));
    // Answer the image, the meta file and the definition, but not the sprite.
    while (source->pending() > 0 && source->readCount("/O/sprite.xml") == 0) {
        source->pump();
    }
    ASSERT_EQ(source->readCount("/O/sprite.xml"), 1);
    EXPECT_EQ(done.calls, 0);
    world->updateObjectLoads(World::kObjectLoadTimeout * 0.5f);
    EXPECT_EQ(done.calls, 0);
    world->updateObjectLoads(World::kObjectLoadTimeout * 0.6f);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(world->mObjectLoadFailed);
    // The late answer changes nothing; neither does a later tick.
    source->pumpAll();
    world->updateObjectLoads(1.0f);
    EXPECT_EQ(done.calls, 1);
}

TEST_F(KesselObjectWiringTest, AWorldReleasedWhileObjectsLoadDropsTheLateAnswers)
{
    OstraTest::DeferredFileSource* source = deferAll();
    load(object("a", "/O/box.hs") + object("b", "/O/box.hs"));
    source->pump();  // image
    source->pump();  // meta: the definitions are now on their way
    ASSERT_EQ(world->mObjects.size(), 2u);
    world.reset();
    source->pumpAll();
    EXPECT_EQ(done.calls, 0);
}

TEST_F(KesselObjectWiringTest, ParentsAreLinkedAndLoopsRefused)
{
    load(object("parent", "/O/box.hs") + object("child", "/O/box.hs", property("Parent", "parent")) +
         object("self", "/O/box.hs", property("Parent", "self")) +
         object("x", "/O/box.hs", property("Parent", "y")) + object("y", "/O/box.hs", property("Parent", "x")) +
         object("orphan", "/O/box.hs", property("Parent", "nobody")));
    EXPECT_EQ(done.calls, 1);
    InteractiveObject* parent = world->findObject("parent");
    InteractiveObject* child = world->findObject("child");
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(child->getLocalPosition(), Vector2(0, 0));
    EXPECT_EQ(child->getWorldPosition(), Vector2(5, 5));
    parent->setLocalPosition(Vector2(7, 5));
    EXPECT_EQ(child->getWorldPosition(), Vector2(7, 5));
    EXPECT_EQ(world->findObject("self")->getParent(), nullptr);
    // Of x and y one is linked, never both.
    EXPECT_FALSE(world->findObject("x")->getParent() != nullptr && world->findObject("y")->getParent() != nullptr);
    EXPECT_EQ(world->findObject("orphan")->getParent(), nullptr);
}

// A spout entry of the meta file at the level's centre: `type` "yswitch" or a
// "SpoutType" of "spout", with its connections in order.
std::string spoutAtCentre(std::string const& name, std::string const& type, std::vector<std::string> const& outlets)
{
    std::string out = "<Object name=\"" + name + "\"><AbsoluteLocation value=\"0 0\"/><Properties>" +
                      property("Filename", "/O/box.hs");
    if (type == "yswitch") {
        // Every outlet in the right group, which position 1 (the default) opens.
        out += property("Type", "yswitch") + property("FirstRightSpout", "0");
    } else {
        out += property("Type", "spout") + property("SpoutType", type);
    }
    for (size_t i = 0; i < outlets.size(); ++i) {
        out += property("ConnectedSpout" + std::to_string(i), outlets[i]);
    }
    return out + "</Properties></Object>";
}

// Y-switches hand a particle on inside the call that hands it to them, so a
// loop of them (one joined to itself, two to each other) is logged when it is
// wired, and a particle that comes round to a y-switch still choosing refuses
// that way: a loop without a way out refuses the particle (it stays in the
// level), a loop with one delivers through it, a plain chain passes on, and
// the level steps on.
TEST_F(KesselObjectWiringTest, YSwitchLoopsAreLoggedAndAParticleComingRoundIsRefused)
{
    struct Feed {
        char const* intake;
        char const* sink;  // nullptr: no way out, the particle stays
    };
    std::string const log = OstraTest::captureLog([&] {
        load(spoutAtCentre("inSelf", "intake", {"self"}) + spoutAtCentre("self", "yswitch", {"self"}) +
             spoutAtCentre("inPair", "intake", {"a"}) + spoutAtCentre("a", "yswitch", {"b"}) +
             spoutAtCentre("b", "yswitch", {"a"}) +
             spoutAtCentre("inSelfOut", "intake", {"c"}) + spoutAtCentre("c", "yswitch", {"c", "sinkC"}) +
             spoutAtCentre("sinkC", "openspout", {}) +
             spoutAtCentre("inPairOut", "intake", {"d"}) + spoutAtCentre("d", "yswitch", {"e"}) +
             spoutAtCentre("e", "yswitch", {"d", "sinkE"}) + spoutAtCentre("sinkE", "openspout", {}) +
             spoutAtCentre("inChain", "intake", {"f"}) + spoutAtCentre("f", "yswitch", {"g"}) +
             spoutAtCentre("g", "yswitch", {"sinkG"}) + spoutAtCentre("sinkG", "openspout", {}));
    }, Ostra::Logger::SV_WARN);
    ASSERT_EQ(done.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);
    for (char const* loop : {"self", "c"}) {
        EXPECT_NE(log.find(std::string("Spout ") + loop + ": connection to " + loop + " closes a loop of y-switches"),
                  std::string::npos) << log;
    }
    // Each two-switch loop is named once, by the connection that closes it.
    EXPECT_EQ(int(log.find("Spout a: connection to b closes") != std::string::npos) +
                  int(log.find("Spout b: connection to a closes") != std::string::npos), 1) << log;
    EXPECT_EQ(int(log.find("Spout d: connection to e closes") != std::string::npos) +
                  int(log.find("Spout e: connection to d closes") != std::string::npos), 1) << log;
    EXPECT_EQ(log.find("Spout f:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Spout g:"), std::string::npos) << log;

    Feed const feeds[] = {{"inSelf", nullptr}, {"inPair", nullptr}, {"inSelfOut", "sinkC"},
                          {"inPairOut", "sinkE"}, {"inChain", "sinkG"}};
    std::srand(5);
    for (int round = 0; round < 20; ++round) {
        for (Feed const& feed : feeds) {
            SCOPED_TRACE(feed.intake);
            auto* intake = dynamic_cast<Kessel::Spout*>(world->findObject(feed.intake));
            ASSERT_NE(intake, nullptr);
            int const index = world->mFluids->addParticle(KesselConstants::FT_WATER, 1.0f, Vector2(0, 0), 0.0f);
            ASSERT_GE(index, 0);
            Kessel::ParticleDescription const drop = world->mFluids->handle(KesselConstants::FT_WATER, index);
            size_t queued = 0;
            auto* sink = feed.sink != nullptr ? dynamic_cast<Kessel::Spout*>(world->findObject(feed.sink)) : nullptr;
            if (sink != nullptr) {
                queued = sink->mParticleQueue.size();
            }
            bool remove = true;
            intake->particleHasCollided(world->mFluids, drop, 0, remove);
            EXPECT_EQ(remove, sink != nullptr);
            if (sink != nullptr) {
                EXPECT_EQ(sink->mParticleQueue.size(), queued + 1);
            }
            world->mFluids->removeParticle(drop);
        }
        world->update(1.0f / 60.0f);
    }
}

// Draws taken from a simulation stream since it stood at `before`; -1 beyond `limit`.
int drawsSince(Kessel::WorldRandom before, Kessel::WorldRandom const& now, int limit)
{
    for (int n = 0; n <= limit; ++n, before.next()) {
        Kessel::WorldRandom a = before;
        Kessel::WorldRandom b = now;
        bool same = true;
        for (int i = 0; i < 4 && same; ++i) {
            same = a.next() == b.next();
        }
        if (same) {
            return n;
        }
    }
    return -1;
}

// `count` y-switches named prefix0.., each joined to every other one, fed by
// an intake named prefix "In"; the last one also to `sink` when given.
std::string ySwitchWeb(std::string const& prefix, int count, std::string const& sink = "")
{
    std::string out = spoutAtCentre(prefix + "In", "intake", {prefix + "0"});
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> outlets;
        for (int j = 0; j < count; ++j) {
            if (j != i) {
                outlets.push_back(prefix + std::to_string(j));
            }
        }
        if (i == count - 1 && !sink.empty()) {
            outlets.push_back(sink);
        }
        out += spoutAtCentre(prefix + std::to_string(i), "yswitch", outlets);
    }
    if (!sink.empty()) {
        out += spoutAtCentre(sink, "openspout", {});
    }
    return out;
}

// A particle refused somewhere in a web of y-switches tries the other ways,
// but each y-switch chooses an outlet for it at most once: a web of eleven
// joined to each other is settled in a handful of outlet draws, the way out
// is still found when there is one, and the level steps on. In a small web
// (no y-switch meeting the particle twice) particles go where they always did.
TEST_F(KesselObjectWiringTest, EachYSwitchRoutesAParticleAtMostOnce)
{
    OstraTest::captureLog([&] {
        load(ySwitchWeb("m", 3) + spoutAtCentre("sinkM0", "openspout", {}) + spoutAtCentre("sinkM1", "openspout", {}) +
             spoutAtCentre("sinkM2", "openspout", {}) + ySwitchWeb("p", 6) + ySwitchWeb("q", 11) +
             ySwitchWeb("r", 11, "sinkR"));
    }, Ostra::Logger::SV_WARN);
    ASSERT_EQ(done.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);

    auto spout = [&](std::string const& name) { return dynamic_cast<Kessel::Spout*>(world->findObject(name)); };
    // One particle into `intake`; whether the intake passed it on, and the draws it took.
    auto feed = [&](std::string const& intake, int& draws) {
        int const index = world->mFluids->addParticle(KesselConstants::FT_WATER, 1.0f, Vector2(0, 0), 0.0f);
        EXPECT_GE(index, 0);
        Kessel::ParticleDescription const drop = world->mFluids->handle(KesselConstants::FT_WATER, index);
        Kessel::WorldRandom const before = world->mRandom.simulation;
        bool remove = false;
        spout(intake)->particleHasCollided(world->mFluids, drop, 0, remove);
        draws = drawsSince(before, world->mRandom.simulation, 100000);
        world->mFluids->removeParticle(drop);
        return remove;
    };

    // The small web, each y-switch with a way out of its own.
    for (int i = 0; i < 3; ++i) {
        auto* ys = spout("m" + std::to_string(i));
        ys->addConnectedSpout(spout("sinkM" + std::to_string(i)), 1.0f, Kessel::PORT_NONE);
    }
    for (int i = 0; i < 300; ++i) {
        int draws = 0;
        ASSERT_TRUE(feed("mIn", draws));
    }
    EXPECT_EQ(spout("sinkM0")->mParticleQueue.size(), 102u);
    EXPECT_EQ(spout("sinkM1")->mParticleQueue.size(), 90u);
    EXPECT_EQ(spout("sinkM2")->mParticleQueue.size(), 108u);

    struct Case {
        char const* intake;
        int switches;
        char const* sink;  // nullptr: no way out, the particle stays
    } const cases[] = {{"pIn", 6, nullptr}, {"qIn", 11, nullptr}, {"rIn", 11, "sinkR"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.intake);
        for (int round = 0; round < 5; ++round) {
            size_t const queued = c.sink != nullptr ? spout(c.sink)->mParticleQueue.size() : 0;
            int draws = -1;
            EXPECT_EQ(feed(c.intake, draws), c.sink != nullptr);
            if (c.sink != nullptr) {
                EXPECT_EQ(spout(c.sink)->mParticleQueue.size(), queued + 1);
            }
            // One draw per outlet tried and one more when none is left, at
            // each y-switch once, and the intake's.
            EXPECT_GE(draws, 1);
            EXPECT_LE(draws, c.switches * c.switches + 2);
            world->update(1.0f / 60.0f);
        }
    }
}

TEST_F(KesselObjectWiringTest, RaycastsHitObjectsAndGroundAndHonourTheFilter)
{
    load(object("a", "/O/box.hs"));
    World::RaycastResults hit;
    std::vector<int> const none;
    ASSERT_TRUE(world->raycast(Vector2(0, 5), Vector2(10, 5), 0.0f, Ostra::SharedPtr<Ostra::Callback>(), none, hit));
    EXPECT_EQ(hit.object, world->findObject("a"));
    EXPECT_NEAR(hit.distance, world->findObject("a")->mAABB.Min.X, 1e-4f);
    // Marked dead in this step, it still stops the ray until the step removes it.
    world->findObject("a")->mDead = true;
    World::RaycastResults late;
    ASSERT_TRUE(world->raycast(Vector2(0, 5), Vector2(10, 5), 0.0f, Ostra::SharedPtr<Ostra::Callback>(), none, late));
    EXPECT_EQ(late.object, world->findObject("a"));
    world->findObject("a")->mDead = false;

    struct SkipAll {
        void skip(void* data) { static_cast<InteractiveObject::RaycastFilterParameters*>(data)->skip = true; }
    } skipper;
    World::RaycastResults miss;
    EXPECT_FALSE(world->raycast(Vector2(0, 5), Vector2(10, 5), 0.0f, Ostra::makeCallback(&skipper, &SkipAll::skip),
                                none, miss));
}

TEST_F(KesselObjectWiringTest, TheShippedSampleLevelMakesAndLoadsItsObjects)
{
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel",
                                                                       1);
    world = std::make_unique<World>(0.8f, 80);
    world->loadLevel("/Levels/sample_basin.png", done.callback());
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mObjectLoadFailed);
    // The entries, then the room's spout the room makes.
    ASSERT_EQ(world->mObjects.size(), world->mObjectEntries.size() + 1);
    for (InteractiveObject* o : world->mObjects) {
        SCOPED_TRACE(o->mFileName);
        EXPECT_TRUE(o->isLoaded());
        EXPECT_FALSE(o->mForegroundSprites.empty() && o->mBackgroundSprites.empty());
        for (auto const* sprites : {&o->mForegroundSprites, &o->mBackgroundSprites}) {
            for (InteractiveObject::SpriteInfo const& info : *sprites) {
                EXPECT_TRUE(info.loaded);
                EXPECT_GT(info.sprite->getCurrentSize().X, 0.0f);
            }
        }
    }
    // The intake carries "Goal" and pipes to the room's spout: that is what counts.
    ASSERT_EQ(world->mGoalSpouts.size(), 1u);
    EXPECT_EQ(static_cast<InteractiveObject*>(world->mGoalSpouts[0]), world->findObject("MUDLIN_SPOUT"));
    EXPECT_EQ(world->findObject("MUDLIN_SPOUT"), world->mObjects.back());
    EXPECT_EQ(world->mStarSeeds.size(), 1u);
    EXPECT_EQ(world->findObject("source")->mObjectType, Kessel::OT_SPOUT);
}

}  // namespace
