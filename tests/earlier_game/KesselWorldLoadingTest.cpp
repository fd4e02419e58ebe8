// Loading a shipped level into the real world when the file source answers
// later, on frames of its own; a second load on the same world; a world
// deleted or loading again while its reads are out; and the tilt of tilt
// levels turning bobbers and objects.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselGameState.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include "DeferredFileSource.h"
#include "KesselLevelReplay.h"
#include "KesselManagersFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Kessel::World;
using Ostra::Vector2;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";

// What a finished load decides, to compare a deferred load with a synchronous one.
struct LoadedShape {
    size_t objects = 0;
    size_t goalSpouts = 0;
    size_t bobbers = 0;
    size_t goals = 0;
    size_t secondaryGoals = 0;
    int preset = -1;
    int parented = 0;
    bool food = false;
    bool character = false;

    bool operator==(LoadedShape const& o) const
    {
        return objects == o.objects && goalSpouts == o.goalSpouts && bobbers == o.bobbers && goals == o.goals &&
               secondaryGoals == o.secondaryGoals && preset == o.preset && parented == o.parented && food == o.food &&
               character == o.character;
    }
};

std::ostream& operator<<(std::ostream& out, LoadedShape const& s)
{
    return out << "objects " << s.objects << ", goal spouts " << s.goalSpouts << ", bobbers " << s.bobbers
               << ", goals " << s.goals << ", secondary " << s.secondaryGoals << ", preset " << s.preset
               << ", parented " << s.parented << ", food " << s.food << ", character " << s.character;
}

LoadedShape shapeOf(World const& world)
{
    LoadedShape s;
    s.objects = world.mObjects.size();
    s.goalSpouts = world.mGoalSpouts.size();
    s.bobbers = world.mStarSeeds.size();
    s.goals = world.mGameState->mGoals.size();
    s.secondaryGoals = world.mGameState->mSecondaryGoals.size();
    s.preset = static_cast<int>(world.mGameState->mPreset);
    for (InteractiveObject* object : world.mObjects) {
        s.parented += object->getParent() != nullptr ? 1 : 0;
    }
    s.food = world.mGrumboFood != nullptr;
    s.character = world.mCharacter != nullptr;
    return s;
}

class KesselWorldLoadingTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);
    }
    void TearDown() override
    {
        world.reset();
        ManagersFixture::TearDown();
    }

    // Serves the content tree, but only when pumped.
    OstraTest::DeferredFileSource* deferAll()
    {
        Ostra::FileManager::resetForTests();
        mSource = std::make_unique<OstraTest::DeferredFileSource>(kContent);
        Ostra::FileManager::getInstancePtr()->addFileHandler(1, mSource.get());
        return mSource.get();
    }

    World* make()
    {
        world = std::make_unique<World>(0.8f, World::maxGridWidthForScreen(320.0f, 480.0f));
        return world.get();
    }

    void load(std::string const& level)
    {
        world->loadLevel(level + ".png", Ostra::makeCallback(this, &KesselWorldLoadingTest::onLoaded));
    }
    void onLoaded(void*) { ++done; }

    std::unique_ptr<World> world;
    std::unique_ptr<OstraTest::DeferredFileSource> mSource;
    int done = 0;
};

// A loaded level with a finger down on an interactive object, a move of it
// still queued: the object the finger holds, or null when none is touchable.
InteractiveObject* holdAnObject(World& world)
{
    float accumulator = 0.0f;
    for (InteractiveObject* object : world.mObjects) {
        if (!object->mInteractive || !object->isLoaded()) {
            continue;
        }
        Vector2 const at = object->getWorldPosition();
        world.handleTouchDown(0, at);
        KesselTest::playFrame(world, accumulator);
        auto owner = world.mTouchOwners.find(0);
        if (owner != world.mTouchOwners.end() && owner->second.object == object) {
            world.handleTouchMoved(0, at + Vector2(0.5f, 0.0f), at);
            return object;
        }
        world.handleTouchUp(0, at);
        KesselTest::playFrame(world, accumulator);
    }
    return nullptr;
}

}  // namespace

TEST_F(KesselWorldLoadingTest, ASecondLoadForgetsTheFingersAndTouchesOfTheFirst)
{
    make();
    load("/Levels/puddles/first_drip");
    ASSERT_EQ(done, 1);
    InteractiveObject* held = nullptr;
    for (std::string const level : {"/Levels/puddles/first_drip", "/Levels/puddles/down_the_chute",
                                    "/Levels/puddles/two_ways_round", "/Levels/caverns/echo_hall"}) {
        load(level);
        held = holdAnObject(*world);
        if (held != nullptr) {
            break;
        }
    }
    ASSERT_NE(held, nullptr) << "no shipped level has an object a finger can hold";
    ASSERT_FALSE(world->mTouchEvents.empty());

    int const before = done;
    load("/Levels/puddles/first_drip");
    EXPECT_EQ(done, before + 1);
    EXPECT_TRUE(world->mTouchEvents.empty());
    EXPECT_TRUE(world->mTouchOwners.empty());
    EXPECT_EQ(world->mDigFinger, -1);

    // The finger of the old level lifts on the new one: nothing holds it.
    float accumulator = 0.0f;
    world->handleTouchUp(0, Vector2(0.0f, 0.0f));
    KesselTest::playFrame(*world, accumulator);
    KesselTest::playFrame(*world, accumulator);
    EXPECT_TRUE(world->mTouchOwners.empty());
}

// The level image, the meta file, the definitions, sprites and curves come
// one batch a frame; the level completes once, decides what a synchronous
// load decides, and its solution wins.
TEST_F(KesselWorldLoadingTest, ALevelFromASourceThatAnswersLaterLoadsAndIsPlayable)
{
    for (std::string const level : {"/Levels/puddles/first_drip", "/Levels/sludge/green_pond"}) {
        SCOPED_TRACE(level);
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);
        make();
        done = 0;
        OstraTest::captureLog([&] { load(level); }, Ostra::Logger::SV_FATAL);
        ASSERT_EQ(done, 1);
        LoadedShape const expected = shapeOf(*world);

        OstraTest::DeferredFileSource* source = deferAll();
        make();
        done = 0;
        load(level);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(world->mMaterialGrid, nullptr);  // nothing is read inside loadLevel
        int frames = 0;
        OstraTest::captureLog([&] {
            while (source->pending() > 0 && frames < 100) {
                EXPECT_EQ(done, 0) << "completed with reads still out, frame " << frames;
                source->pump();
                ++frames;
            }
        }, Ostra::Logger::SV_FATAL);
        EXPECT_GT(frames, 3);
        ASSERT_EQ(done, 1);
        EXPECT_FALSE(world->mLevelImageMissing);
        EXPECT_FALSE(world->mMetaFileMissing);
        EXPECT_FALSE(world->mObjectLoadFailed);
        ASSERT_NE(world->mMaterialGrid, nullptr);
        EXPECT_EQ(world->mMaterialGrid->getWidth(), 80);
        EXPECT_EQ(shapeOf(*world), expected);
        EXPECT_FALSE(world->mGameState->mGoals.empty() && world->mGameState->mSecondaryGoals.empty());

        KesselTest::Script const script = KesselTest::readScript(kContent + level + ".input");
        bool won = false;
        OstraTest::captureLog([&] {
            KesselTest::replayScript(*world, script, script.frames, [&] {
                source->pumpAll();  // whatever the level still asks for answers a frame late
                won = world->mGameState->isGameWon();
                return won || world->mGameState->isGameOver();
            });
        }, Ostra::Logger::SV_FATAL);
        EXPECT_TRUE(won) << "loss reason " << world->mGameState->mLossReason;
        EXPECT_EQ(done, 1);
        world.reset();
        mSource.reset();
    }
}

// Reads out when the world goes answer into nothing; reads of an earlier
// load answer into nothing when the world has started another.
TEST_F(KesselWorldLoadingTest, LateAnswersOfADeletedWorldOrAnEarlierLoadAreDropped)
{
    for (int answeredFirst : {0, 1, 2, 3}) {
        SCOPED_TRACE(answeredFirst);
        OstraTest::DeferredFileSource* source = deferAll();
        make();
        done = 0;
        load("/Levels/puddles/first_drip");
        for (int i = 0; i < answeredFirst; ++i) {
            source->pump();
        }
        ASSERT_GT(source->pending(), 0u);
        world.reset();
        source->pumpAll();
        EXPECT_EQ(done, 0);

        // The same on a world that loads another level meanwhile.
        source = deferAll();
        make();
        load("/Levels/puddles/first_drip");
        for (int i = 0; i < answeredFirst; ++i) {
            source->pump();
        }
        int const objectsOfTheFirst = static_cast<int>(world->mObjects.size());
        load("/Levels/sludge/green_pond");
        if (answeredFirst >= 2) {
            EXPECT_GT(objectsOfTheFirst, 0);  // the first load was well under way
        }
        OstraTest::captureLog([&] { source->pumpAll(); }, Ostra::Logger::SV_FATAL);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(world->mLevelFile, "/Levels/sludge/green_pond.png");
        EXPECT_TRUE(world->mGrumboFood != nullptr);  // the second character's level, not the first
        for (InteractiveObject* object : world->mObjects) {
            EXPECT_TRUE(object->isLoaded()) << object->getName();
        }
        world.reset();
        mSource.reset();
    }
}

TEST_F(KesselWorldLoadingTest, TiltTurnsBobbersUprightAndObjectsFollowIt)
{
    make();
    load("/Levels/puddles/puddle_bonus");
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(world->mTiltEnabled);
    ASSERT_FALSE(world->mQuorrelLevel);
    ASSERT_FALSE(world->mStarSeeds.empty());

    float const halfPi = static_cast<float>(M_PI_2);
    // The angle is worked out in double precision with a quarter turn of float
    // precision, so a straight-down tilt leaves a hair above 0.
    auto upright = [halfPi](double y, double x) {
        return static_cast<float>(std::atan2(y, x) + static_cast<double>(halfPi));
    };
    struct Case {
        Vector2 tilt;
        float upright;
        Vector2 gravity;
    } const cases[] = {
        {Vector2(0.0f, -9.8f), upright(-9.8f, 0.0), Vector2(0.0f, -1.0f)},
        {Vector2(3.0f, 0.0f), halfPi, Vector2(1.0f, 0.0f)},
        {Vector2(-2.0f, 2.0f), upright(2.0, -2.0), Vector2(-std::sqrt(0.5f), std::sqrt(0.5f))},
        {Vector2(0.0f, 0.0f), halfPi, Vector2(0.0f, 0.0f)},
    };
    EXPECT_NEAR(cases[0].upright, 0.0f, 1e-7f);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilt.X << "," << c.tilt.Y);
        world->setAccelerometer(c.tilt);
        EXPECT_EQ(world->mFluids->mGravityDirection, c.tilt);
        for (InteractiveObject* object : world->mObjects) {
            EXPECT_NEAR(object->mGravityDirection.X, c.gravity.X, 1e-6f) << object->getName();
            EXPECT_NEAR(object->mGravityDirection.Y, c.gravity.Y, 1e-6f) << object->getName();
            if (object->mObjectType == Kessel::OT_BOBBER) {
                auto* bobber = dynamic_cast<Kessel::StarSeed*>(object);
                ASSERT_NE(bobber, nullptr);
                EXPECT_TRUE(bobber->mTiltActive);
                EXPECT_FLOAT_EQ(bobber->mTiltTarget, c.upright);
            }
        }
    }

    // A tilt to the right turns the bobbers towards their new upright over the steps.
    world->setAccelerometer(Vector2(9.8f, 0.0f));
    Kessel::StarSeed* bobber = world->mStarSeeds.front();
    float const start = std::fabs(bobber->getWorldAngle() - halfPi);
    float accumulator = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        KesselTest::playFrame(*world, accumulator);
    }
    EXPECT_LT(std::fabs(bobber->getWorldAngle() - halfPi), start);

    // In a level without tilt, and in the special levels, only the fluids follow.
    for (bool quorrel : {false, true}) {
        SCOPED_TRACE(quorrel ? "special level" : "no tilt");
        make();
        load("/Levels/puddles/first_drip");
        world->mTiltEnabled = quorrel;
        world->mQuorrelLevel = quorrel;
        world->setAccelerometer(Vector2(5.0f, 0.0f));
        EXPECT_EQ(world->mFluids->mGravityDirection, Vector2(5.0f, 0.0f));
        for (InteractiveObject* object : world->mObjects) {
            EXPECT_EQ(object->mGravityDirection, Vector2(0.0f, -1.0f)) << object->getName();
            if (auto* b = dynamic_cast<Kessel::StarSeed*>(object)) {
                EXPECT_FALSE(b->mTiltActive);
            }
        }
    }
}
