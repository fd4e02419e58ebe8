// The Quorrel pack of the demo's database: the level list reaches it past
// the Lost pack, and it is played through the play screen as the level list
// starts it: its first level, found in storyline 3, keeps only
// its platinum layout (ten baby bobbers), opens with the staged introduction
// of the babies, is won by its own solution script with all ten saved, shows
// the storyline's results (one star for ten), and only then, on the way to
// the next level, opens that level in the save.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "KesselLevelReplay.h"
#include "KesselMenusFixture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Data/DatabaseIterator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Kessel::GameSettings;
using Kessel::Screen_DozevAzed;

char const* const kFirstLevel = "/Levels/quorrel/ten_little_bobbers";

class KesselQuorrelPackTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        addPopupStandIn();
    }

    // The results popup is another test's subject: a stand-in keeps the list it was pushed with.
    void addPopupStandIn()
    {
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &KesselQuorrelPackTest::makePopup), 1);
    }

    void makePopup(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName == Kessel::SCREEN_POPUP) {
            request->screen = new KesselMenus::StandIn(request->screenName);
        }
    }

    static Screen_DozevAzed* play()
    {
        return dynamic_cast<Screen_DozevAzed*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_PLAY));
    }

    static bool levelUnlocked(char const* name)
    {
        Ostra::DatabaseIterator row(Kessel::DB::kSaveDatabaseKey,
                                    "SELECT Unlocked FROM LevelInfo WHERE PackName = 'LP_QUORREL' AND Name = ?",
                                    Ostra::SqlArgs{std::string(name)});
        return row.next() && row.getBoolAtIndex(0);
    }
};

// Past the Lost pack, the last of its storyline, the level list moves on to
// the Quorrel pack, open at once, and into its storyline.
TEST_F(KesselQuorrelPackTest, TheLevelListMovesOnFromTheLostPackToTheQuorrelPack)
{
    GameSettings::currentStoryline = KesselConstants::ST_LOST;
    GameSettings::currentLevelPackName = "LP_LOST";
    GameSettings::currentLevelPackIndex = 0;
    ASSERT_TRUE(GameSettings::moveToPack(1));
    EXPECT_EQ("LP_QUORREL", GameSettings::currentLevelPackName);
    EXPECT_EQ(0, GameSettings::currentLevelPackIndex);
    EXPECT_EQ(KesselConstants::ST_QUORREL, GameSettings::currentStoryline);
    EXPECT_TRUE(levelUnlocked("LN_TEN_LITTLE_BOBBERS"));
    EXPECT_FALSE(levelUnlocked("LN_HOPPING_LIGHTS"));
}

// Two visits of the first level, each won by its own solution script: in the
// first one baby dies before the water comes (as a wrong drop or a blast
// kills it), so nine are saved: no star, and moving on leaves the next level
// shut; in the second all ten are saved: the star, and moving on opens it.
TEST_F(KesselQuorrelPackTest, OnlyTenSavedBabiesOpenTheNextLevel)
{
    KesselTest::Script const script = KesselTest::readScript(std::string(OSTRA_SOURCE_DIR) +
                                                             "/Content/Kessel/Levels/quorrel/ten_little_bobbers.input");
    ASSERT_GT(script.frames, 0);
    struct Case {
        bool oneDies;
        int saved;
        int stars;
        bool nextOpen;
    } const cases[] = {{true, 9, 0, false}, {false, 10, 1, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.saved);
        restartStack();
        addPopupStandIn();
        // Where the level list puts a player who starts the pack's first level.
        std::string pack, album, name;
        int packIndex = -1, levelIndex = -1, storyline = -1;
        bool bonus = false, secret = false;
        ASSERT_TRUE(GameSettings::packAndLevelInfoFromLevelFilename(kFirstLevel, pack, packIndex, album, name,
                                                                    levelIndex, storyline, bonus, secret, {}));
        EXPECT_EQ("LP_QUORREL", pack);
        ASSERT_EQ(KesselConstants::ST_QUORREL, storyline);
        GameSettings::currentLevelPackName = pack;
        GameSettings::currentLevelPackIndex = packIndex;
        GameSettings::currentLevelName = name;
        GameSettings::currentLevelIndex = levelIndex;
        GameSettings::currentStoryline = static_cast<KesselConstants::StorylineType>(storyline);
        EXPECT_FALSE(levelUnlocked("LN_POISON_WELL"));

        Ostra::PropertyList list;
        list.setValueForKey("Level", Ostra::Property(std::string(kFirstLevel) + ".png"));
        list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        open(Kessel::SCREEN_PLAY, list);
        for (int i = 0; play() && !play()->finishedLoading() && i < 120; ++i) {
            frame();
        }
        Screen_DozevAzed* screen = play();
        ASSERT_NE(nullptr, screen);
        ASSERT_NE(nullptr, screen->mWorld);
        Kessel::World& world = *screen->mWorld;
        // Storyline 3 keeps the platinum layout: ten babies, the first deciding the level's kind.
        ASSERT_EQ(10u, world.mPlatinumBobbers.size());
        ASSERT_EQ(10u, world.mStarSeeds.size());
        for (Kessel::StarSeed* baby : world.mStarSeeds) {
            EXPECT_EQ(Kessel::StarSeed::STAR_BABY, baby->mStarType);
        }
        EXPECT_EQ(2, screen->mStarType);
        EXPECT_EQ(10, world.mGameState->getNumSecondaryGoalsOfType(-1));
        EXPECT_GT(world.mBabyBobberFocusPoint.Y, world.mStarSeeds.back()->getWorldPosition().Y)
            << "the teleport entry after the babies marks their intro's point, above the last baby";

        size_t next = 0;
        std::map<int, Ostra::Vector2> fingers;
        bool staged = false;
        bool hiddenWhileStaged = true;
        bool killed = false;
        int f = 0;
        for (; f < script.frames && !screen->mLevelWon && play() == screen; ++f) {
            for (; next < script.events.size() && script.events[next].frame <= f; ++next) {
                KesselTest::ScriptEvent const& e = script.events[next];
                Ostra::Vector2 const at(e.x, e.y);
                if (e.kind == "down") {
                    screen->touchDown(e.finger, at);
                } else if (e.kind == "move") {
                    screen->touchMoved(e.finger, at, fingers.count(e.finger) ? fingers[e.finger] : at);
                } else {
                    screen->touchUp(e.finger, at);
                }
                fingers[e.finger] = at;
            }
            frame();
            if (screen->mPlatinumStep > 0 && screen->mPlatinumStep < 4) {
                staged = staged || screen->mPlatinumKind == 2;
                for (Kessel::StarSeed* baby : world.mStarSeeds) {
                    hiddenWhileStaged = hiddenWhileStaged && baby->mState == Kessel::StarSeed::BOBBER_HIDDEN;
                }
            }
            if (c.oneDies && !killed && screen->mPlatinumStep == 7) {
                // The last baby, down the shaft, which no water has reached yet.
                ASSERT_EQ(0, world.mStarSeeds.back()->mAbsorbedCount);
                world.mStarSeeds.back()->killMe();
                killed = true;
            }
        }
        EXPECT_TRUE(staged) << "the babies' staged introduction ran";
        EXPECT_TRUE(hiddenWhileStaged) << "the babies wait hidden until the introduction lights them";
        EXPECT_EQ(7, screen->mPlatinumStep);
        ASSERT_TRUE(screen->mLevelWon) << "after " << f << " frames";

        // The results: the babies saved, and the star only for ten.
        for (int i = 0; i < 600 && !Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP); ++i) {
            frame();
        }
        auto* popup =
            dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
        ASSERT_NE(nullptr, popup);
        EXPECT_EQ(c.saved, popup->mList.intForKey("QuorrelStars", -1));
        EXPECT_EQ(c.stars, popup->mList.intForKey("Stars", -1));
        EXPECT_EQ(1, popup->mList.intForKey("IsQuorrel", -1));
        EXPECT_EQ(2, popup->mList.intForKey("StarType", -1));
        EXPECT_FALSE(levelUnlocked("LN_POISON_WELL")) << "the level opens when the player moves on";

        screen->nextLevel(false, false);
        EXPECT_EQ(c.nextOpen, levelUnlocked("LN_POISON_WELL"));
    }
}

// The pack's other levels, replayed at world level in the Quorrel storyline
// (their special bobbers brought in as the play screen brings them in when it
// stages no introduction): each solution saves every bobber, and only through
// the level's own objects. In the poison well the pond is poison, yet only
// water reaches the goal: the static converter turns what the intake's pipe
// pours; the mega bobber's arrival has blasted the rock floor under it. In
// the hopping lights the flap in the floor stays shut until water presses
// the pressure plate, which swings it open.
TEST_F(KesselQuorrelPackTest, EachSolutionSavesEveryBobberThroughTheLevelsObjects)
{
    for (char const* level : {"poison_well", "hopping_lights"}) {
        SCOPED_TRACE(level);
        std::string const path = std::string("/Levels/quorrel/") + level;
        GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
        Kessel::World world(0.8f, Kessel::World::maxGridWidthForScreen(320.0f, 480.0f));
        world.loadLevel(path + ".png", Ostra::SharedPtr<Ostra::Callback>());
        ASSERT_FALSE(world.mObjectLoadFailed);
        ASSERT_FALSE(world.mPlatinumBobbers.empty());
        for (Kessel::StarSeed* bobber : world.mPlatinumBobbers) {
            bobber->triggerPlatinumLightIntro(1.0f);
        }
        int const bobbers = world.mGameState->getNumSecondaryGoalsOfType(-1);
        auto* flap = world.findObject("flap");
        auto* plate = dynamic_cast<Kessel::Switch*>(world.findObject("plate"));
        float const shut = flap ? flap->getLocalAngle() : 0.0f;
        bool opened = false;
        bool pressed = false;
        bool movedUnpressed = false;
        KesselTest::Script const script =
            KesselTest::readScript(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel" + path + ".input");
        KesselTest::replayScript(world, script, script.frames, nullptr, [&](int) {
            if (flap && plate) {
                pressed = pressed || plate->mSwitchOn;
                movedUnpressed = movedUnpressed || (!pressed && std::fabs(flap->getLocalAngle() - shut) > 0.01f);
                opened = opened || std::fabs(flap->getLocalAngle() - shut) > 1.0f;
            }
        });
        EXPECT_TRUE(world.mGameState->isGameWon());
        EXPECT_FALSE(world.mGameState->isGameOver());
        EXPECT_EQ(bobbers, world.mGameState->getNumSecondaryGoalSuccesses(-1)) << "every bobber saved";
        if (std::string(level) == "poison_well") {
            ASSERT_EQ(1u, world.mGoalSpouts.size());
            EXPECT_FALSE(world.mGameState->mGoals[0].poisoned) << "no poison reached the goal";
            EXPECT_GE(world.mGameState->mGoals[0].amount, 20.0f);
        } else {
            ASSERT_TRUE(flap && plate);
            EXPECT_EQ(Kessel::Switch::SWITCH_MOMENTARY, plate->mSwitchType);
            EXPECT_TRUE(pressed);
            EXPECT_FALSE(movedUnpressed) << "the flap stays shut until water presses the plate";
            EXPECT_TRUE(opened) << "the plate swung the flap open";
        }
        GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    }
}

}  // namespace
