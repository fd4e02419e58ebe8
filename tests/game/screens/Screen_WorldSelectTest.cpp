// The world select over the real content tree and a seeded save database:
// the tiles of locked and unlocked packs, an unlock earned on this visit (the
// database row at build time, input held, one sound, the fade), choosing and
// jiggling tiles, the pack lists of the property list, the rate prompt and
// the way out.
#include "game/screens/Screen_WorldSelect.h"

#include "DoorScreensFixture.h"
#include "LogCapture.h"
#include "game/world/TC.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::Screen_WorldSelect;

class RecordingWorldSelect : public Screen_WorldSelect {
public:
    std::vector<int> sounds;

protected:
    void _playSound(int group) override { sounds.push_back(group); }
};

class WorldSelectTest : public DoorTest::Fixture {
protected:
    RecordingWorldSelect* openWorld(Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        return open<RecordingWorldSelect>(
            Tarrow::ST_WORLD_SELECT, []() -> GameScreen* { return new RecordingWorldSelect(); }, list);
    }
    // Stars of the springs' first three levels.
    void earnStars(int each) { exec("UPDATE LevelInfo SET Stars = " + std::to_string(each) + " WHERE ID <= 3"); }
};

TEST_F(WorldSelectTest, LockedAndUnlockedTilesFromTheSeed)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mLayoutLoaded);
    // Three visible chapters (the bonus and secret packs are hidden) and the
    // last tile, the earlier game's offer.
    ASSERT_EQ(screen->mButtonInfos.size(), 4u);
    EXPECT_EQ(screen->mButtonInfos[0].name, "LP_ONE");
    EXPECT_EQ(screen->mButtonInfos[4].name, Screen_WorldSelect::kPromoPackName);
    EXPECT_EQ(screen->mButtonInfos[1].index, 1);
    EXPECT_EQ(label(screen, Screen_WorldSelect::kStarLabel)->getText(), "0/36");

    // Springs: unlocked tile, no lock layer.
    EXPECT_NE(widget(screen, 1000), nullptr);
    EXPECT_NE(widget(screen, 11000), nullptr);
    EXPECT_EQ(widget(screen, 12000), nullptr);
    EXPECT_NE(label(screen, 2000), nullptr);
    // Caverns needs 8 stars: locked look, the text says how many more.
    EXPECT_EQ(widget(screen, 1001), nullptr);
    EXPECT_NE(widget(screen, 10001), nullptr);
    EXPECT_NE(widget(screen, 12001), nullptr);
    ASSERT_NE(label(screen, 5001), nullptr);
    EXPECT_EQ(label(screen, 5001)->getText(), "8 more stars to open");
    EXPECT_EQ(screen->mLockActors.count(1), 1u);
    // The debug button hidden; three packs hide the slider. (Springs is pack
    // 0, so 2000 and 9000 name its copies, which are shown.)
    for (int id : {8000, 220, 110}) {
        EXPECT_FALSE(visible(screen, id)) << id;
    }
    EXPECT_TRUE(screen->mPacksToUnlock.empty());
    EXPECT_FALSE(screen->mInputLocked);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE ID = 1"), "0");
    // Tube segments and the door were made.
    EXPECT_NE(widget(screen, 12), nullptr);
    EXPECT_NE(screen->mDoor, nullptr);
}

// Pack 0's copies are named like the templates they are copied from; the tile
// still gets its picture, frame, title and subtitle, and only the templates
// are hidden.
TEST_F(WorldSelectTest, PackZeroKeepsItsTileWhileTheTemplatesHide)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mButtonInfos.count(0), 1u);
    ASSERT_NE(widget(screen, 11000), nullptr);
    struct Expected {
        int id;
        char const* text;  // shown text, or null for a picture
    };
    Expected const expected[] = {
        {1000, nullptr}, {9000, nullptr}, {2000, "Warm Springs"}, {3000, "Where the water wakes"}};
    for (Expected const& e : expected) {
        Ostra::Widget* copy = widget(screen, e.id);
        ASSERT_NE(copy, nullptr) << e.id;
        EXPECT_TRUE(copy->isVisible()) << e.id;
        if (e.text) {
            EXPECT_EQ(label(screen, e.id)->getText(), e.text);
        }
    }
    // The pictures of the pack's row, not the templates' own.
    ASSERT_NE(button(screen, 1000)->getNormalTexture().get(), nullptr);
    EXPECT_EQ(button(screen, 1000)->getNormalTexture()->getFileName(),
              "/Tarrow/Textures/" + value("SELECT MainTexture FROM LevelPackInfo WHERE ID = 0"));
    ASSERT_NE(label(screen, 9000)->getBGTexture().get(), nullptr);
    EXPECT_EQ(label(screen, 9000)->getBGTexture()->getFileName(),
              "/Tarrow/Textures/" + value("SELECT FrameTexture FROM LevelPackInfo WHERE ID = 0"));
    // Pack 1 was copied from the templates, not from pack 0's copies: it
    // has its own frame and a locked button with its own picture.
    ASSERT_NE(widget(screen, 9001), nullptr);
    ASSERT_NE(button(screen, 10001), nullptr);
    EXPECT_EQ(button(screen, 10001)->getNormalTexture()->getFileName(),
              "/Tarrow/Textures/" + value("SELECT LockedTexture FROM LevelPackInfo WHERE ID = 1"));
}

TEST_F(WorldSelectTest, TheSliderShowsFromSevenPackRows)
{
    // The seed lists four rows (three chapters and the offer tile); more chapters join them.
    struct Case {
        int rows;
        bool slider;
    };
    Case const cases[] = {{4, false}, {6, false}, {7, true}, {8, true}};
    int rows = 4;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        for (; rows < c.rows; ++rows) {
            exec("INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, Unlocked, StarsRequired, TitleText, "
                 "SubtitleText, LockedText, MainTexture, FrameTexture, LockedTexture, IsLevelPack) "
                 "SELECT " + std::to_string(rows + 1) + ", Storyline, 'LP_MORE_" + std::to_string(rows) +
                 "', 0, 0, 90, TitleText, SubtitleText, LockedText, MainTexture, FrameTexture, LockedTexture, 1 "
                 "FROM LevelPackInfo WHERE ID = 2");
        }
        RecordingWorldSelect* screen = openWorld();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->mLayoutLoaded);
        EXPECT_EQ(int(screen->mButtonInfos.size()), c.rows);
        ASSERT_NE(widget(screen, 110), nullptr);
        EXPECT_EQ(visible(screen, 110), c.slider);
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        frame();
    }
}

TEST_F(WorldSelectTest, ALockedPackZeroJigglesWhenTapped)
{
    exec("UPDATE LevelPackInfo SET Unlocked = 0, StarsRequired = 5 WHERE ID = 0");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(widget(screen, 10000), nullptr);
    EXPECT_TRUE(visible(screen, 4000));
    tap(screen, screen, 10000);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[11000], TC::JIGGLE_DURATION);
    EXPECT_FALSE(screen->mDoorOpening);
}

TEST_F(WorldSelectTest, EarningExactlyTheRequiredStarsUnlocksWithOneSoundAndAFade)
{
    // 8 stars: exactly what the caverns need
    exec("UPDATE LevelInfo SET Stars = 3 WHERE ID <= 2");
    exec("UPDATE LevelInfo SET Stars = 2 WHERE ID = 3");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    // Written while building, before any animation.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE ID = 1"), "1");
    ASSERT_EQ(screen->mPacksToUnlock.size(), 1u);
    EXPECT_EQ(screen->mPacksToUnlock[0], std::make_pair(1, 1));
    EXPECT_NE(widget(screen, 13001), nullptr);
    EXPECT_NE(widget(screen, 1001), nullptr);
    EXPECT_TRUE(screen->mInputLocked);
    // A slow dolly of 2 s, then 1.5 x that; one frame has run since.
    EXPECT_NEAR(screen->mUnlockDelay, 3.0f - 1.0f / 60.0f, 1e-5f);

    // Held input: tiles, back and the page buttons do nothing.
    clearLog();
    tap(screen, screen, 1000);
    tap(screen, screen, Screen_WorldSelect::kBackButton);
    tap(screen, screen, Screen_WorldSelect::kAchievementsButton);
    EXPECT_FALSE(screen->mDoorOpening);
    EXPECT_FALSE(screen->mIsLeaving);
    EXPECT_TRUE(queuedPushes().empty());

    // The lock character has no unlock to play here, so the fade starts when
    // the delay ends: one sound, input free.
    frames(200, 1.0f / 60.0f);
    EXPECT_EQ(screen->sounds, std::vector<int>{131});
    EXPECT_FALSE(screen->mInputLocked);
    // A tap on the tile while its lock fades jiggles the lock back to its size.
    tap(screen, screen, 10001);
    EXPECT_GT(screen->mJiggleTimers[11001], 0.0f);
    frames(100, 1.0f / 60.0f);
    EXPECT_FALSE(visible(screen, 12001));
    EXPECT_TRUE(screen->mButtonInfos[1].unlocked);
    EXPECT_EQ(screen->sounds.size(), 1u);
    // The lock left with its layer: it is not drawn over the open tile, though
    // the jiggle gave it back its size (a drawn lock is moved onto its stand).
    ASSERT_EQ(screen->mLockActors.count(1), 1u);
    Ostra::SkeletonActor* lock = screen->mLockActors[1];
    ASSERT_NE(lock->getSkeleton(), nullptr);
    EXPECT_GT(lock->getSkeleton()->getLocalScale().X, 0.0f);
    lock->setPosition(Ostra::Vector2(-999.0f, -999.0f));
    screen->draw(1);
    EXPECT_EQ(lock->getPosition(), Ostra::Vector2(-999.0f, -999.0f));
}

// A lock character with an unlock of its own: the input stays held and the
// fade waits while it plays; its end starts the fade, the sound and frees
// the input.
TEST_F(WorldSelectTest, ALockWithAnUnlockOfItsOwnHoldsTheFadeUntilItEnds)
{
    // Over the shipped lock, in this test's folder: "PlainUnlock" plays the
    // padlock's "open" once and holds its last frame, half a second in all.
    mDir.write("lock/Tarrow/Animations/pack_lock.xml",
               "<Animations>\n"
               "  <Animation name=\"idle\" fps=\"30\"><SpriteAnimationTrack sprite=\"lock\">"
               "<SpriteAnimationEvent time=\"0\" animationName=\"shut\" loops=\"true\"/>"
               "</SpriteAnimationTrack></Animation>\n"
               "  <Animation name=\"plainunlock\" fps=\"30\"><SpriteAnimationTrack sprite=\"lock\">"
               "<SpriteAnimationEvent time=\"0\" animationName=\"open\"/>"
               "<SpriteAnimationEvent time=\"0.5\" animationName=\"open\" playOffset=\"0.49\" singleFrame=\"true\"/>"
               "</SpriteAnimationTrack></Animation>\n"
               "</Animations>\n");
    mDir.write("lock/Tarrow/Actors/pack_lock.xml",
               "<AnimationList><Scenes><Scene name=\"world\"/></Scenes><Groups><Group name=\"none\"/></Groups>"
               "<Animations><Animation name=\"Idle\" armatureName=\"idle\"/>"
               "<Animation name=\"PlainUnlock\" armatureName=\"plainunlock\"/></Animations></AnimationList>\n");
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.file("lock"), 0);
    // 8 stars: the caverns open on this visit.
    exec("UPDATE LevelInfo SET Stars = 3 WHERE ID <= 2");
    exec("UPDATE LevelInfo SET Stars = 2 WHERE ID = 3");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mPacksToUnlock.size(), 1u);
    ASSERT_EQ(screen->mLockActors.count(1), 1u);
    Ostra::SkeletonActor* lock = screen->mLockActors[1];
    ASSERT_NE(lock->getSkeleton(), nullptr);
    ASSERT_NE(lock->getAnimationData("PlainUnlock"), nullptr);
    Ostra::AnimationManager& animations = lock->getSkeleton()->getAnimationManager();

    // The 3 s delay runs out: the lock starts its unlock, nothing else yet.
    for (int i = 0; screen->mUnlockDelay > 0.0f && i < 400; ++i) {
        frame();
    }
    ASSERT_FALSE(screen->mUnlockDelay > 0.0f);
    ASSERT_NE(animations.getCurrentAnimation(), nullptr);
    EXPECT_EQ(animations.getCurrentAnimation()->getName(), "plainunlock");
    Ostra::Sprite* padlock = lock->getSkeleton()->getSprite("lock");
    ASSERT_NE(padlock, nullptr);
    ASSERT_NE(padlock->getCurrentAnimation().get(), nullptr);
    EXPECT_EQ(padlock->getCurrentAnimation()->getName(), "open");

    // While it plays: no fade, no sound, input held, the lock still shown.
    int played = 1;  // the frame it started in
    for (; screen->mUnlockFade == 0.0f && played < 120; ++played) {
        EXPECT_TRUE(screen->mInputLocked);
        EXPECT_TRUE(screen->sounds.empty());
        EXPECT_GT(lock->getSkeleton()->getLocalScale().X, 0.0f);
        tap(screen, screen, Screen_WorldSelect::kBackButton);
        tap(screen, screen, 10001);
        frame();
    }
    EXPECT_FALSE(screen->mIsLeaving);
    EXPECT_TRUE(screen->mJiggleTimers.empty());
    // Its end, half a second on, starts the fade in that frame: one sound,
    // input free, the lock gone from its stand.
    EXPECT_GE(played, 30);
    EXPECT_LE(played, 32);
    EXPECT_EQ(screen->mUnlockFade, 1.5f);
    EXPECT_EQ(screen->sounds, std::vector<int>{131});
    EXPECT_FALSE(screen->mInputLocked);
    EXPECT_EQ(lock->getSkeleton()->getLocalScale(), Ostra::Vector2::Zero);
    frames(100, 1.0f / 60.0f);
    EXPECT_FALSE(visible(screen, 12001));
    EXPECT_TRUE(screen->mButtonInfos[1].unlocked);
    EXPECT_EQ(screen->sounds.size(), 1u);
}

// Every card shown locked counts the stars it still needs: one that opens on
// this visit shows 0 under its lock until the lock has gone.
TEST_F(WorldSelectTest, EveryCardShownLockedCountsTheStarsItNeeds)
{
    // 8 stars open the caverns on this visit; the pools, still locked, go on counting.
    exec("UPDATE LevelInfo SET Stars = 3 WHERE ID <= 2");
    exec("UPDATE LevelInfo SET Stars = 2 WHERE ID = 3");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mPacksToUnlock.size(), 1u);
    int const pools = 2;
    int const poolsNeed = std::stoi(value("SELECT StarsRequired FROM LevelPackInfo WHERE ID = 2")) - 8;
    ASSERT_GT(poolsNeed, 0);
    ASSERT_NE(label(screen, Screen_WorldSelect::kStarsNeededBase + 1), nullptr);
    EXPECT_EQ(label(screen, Screen_WorldSelect::kStarsNeededBase + 1)->getText(), "0 more stars to open");
    ASSERT_NE(label(screen, Screen_WorldSelect::kStarsNeededBase + pools), nullptr);
    EXPECT_EQ(label(screen, Screen_WorldSelect::kStarsNeededBase + pools)->getText(),
              std::to_string(poolsNeed) + " more stars to open");
    // Through the dolly, the lock's unlock and the cross-fade.
    frames(300, 1.0f / 60.0f);
    EXPECT_TRUE(screen->mButtonInfos[1].unlocked);
}

// Pack widgets are 1000 + ID up to 13000 + ID: a pack whose ID is 1000 or more
// would take other packs' widgets, and is left out, named.
TEST_F(WorldSelectTest, APackWithoutAWidgetRangeIsLeftOutAndNamed)
{
    exec("INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, IsLevelPack) VALUES (1000, 1000, 'LP_FAR', 0, 1)");
    RecordingWorldSelect* screen = nullptr;
    std::string const log = OstraTest::captureLog([&] { screen = openWorld(); });
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(log.find("[WorldSelect] pack ID 1000 has no widget range; skipped"), std::string::npos) << log;
    EXPECT_EQ(screen->mButtonInfos.count(1000), 0u);
    EXPECT_EQ(screen->mButtonInfos.count(1), 1u);
}

TEST_F(WorldSelectTest, OneStarShortStaysLocked)
{
    exec("UPDATE LevelInfo SET Stars = 3 WHERE ID <= 2");
    exec("UPDATE LevelInfo SET Stars = 1 WHERE ID = 3");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->mPacksToUnlock.empty());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE ID = 1"), "0");
    EXPECT_EQ(label(screen, 5001)->getText(), "1 more stars to open");
}

TEST_F(WorldSelectTest, UnlockingTheShownPackMovesAtOnce)
{
    earnStars(3);
    Tarrow::GameSettings::currentLevelPackIndex = 1;
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    // A 0.001 s move and a 0.0015 s delay: over within the first frame, and
    // the fade already running.
    EXPECT_FALSE(screen->mUnlockDelay > 0.0f);
    EXPECT_EQ(screen->sounds, std::vector<int>{131});
    EXPECT_NEAR(screen->mUnlockFade, 1.5f - 1.0f / 60.0f, 1e-5f);
}

TEST_F(WorldSelectTest, ChoosingAnUnlockedPackOpensTheDoorThenTheLevelSelect)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    clearLog();
    tap(screen, screen, 1000);
    EXPECT_TRUE(screen->mDoorOpening);
    EXPECT_EQ(Tarrow::GameSettings::currentLevelPackName, "LP_ONE");
    EXPECT_EQ(Tarrow::GameSettings::currentLevelPackIndex, 0);
    EXPECT_EQ(lastSent(13).stringForKey("button_pressed"), "select_mission_pack_1");
    EXPECT_EQ(lastSent(13).stringForKey("from_location"), "screen_world_select");
    // Not at once: the door opens first.
    EXPECT_FALSE(pushQueued(Tarrow::ST_LEVEL_SELECT));
    // Further taps while the door opens do nothing.
    tap(screen, screen, 10001);
    EXPECT_TRUE(screen->mJiggleTimers.empty());
    EXPECT_TRUE(framesUntilPush(Tarrow::ST_LEVEL_SELECT));
}

TEST_F(WorldSelectTest, LockedTilesJiggleAndSettleBack)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    tap(screen, screen, 10001);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[11001], TC::JIGGLE_DURATION);
    EXPECT_FALSE(screen->mDoorOpening);
    frames(10);
    EXPECT_LT(screen->mJiggleTimers[11001], TC::JIGGLE_DURATION);
    tap(screen, screen, 10001);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[11001], TC::JIGGLE_DURATION);
    frames(60);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[11001], 0.0f);
    Vector2 const scale = widget(screen, 11001)->getLocalScale();
    EXPECT_NEAR(scale.X, 1.0f, 1e-4f);
    EXPECT_NEAR(scale.Y, 1.0f, 1e-4f);
}

// Every number of a pack list but the last is read; one number alone unlocks nothing.
TEST_F(WorldSelectTest, PackListsOfThePropertyListReadEveryNumberButTheLast)
{
    // Level packs with ID > 0 in table order: the caverns (ID 1), then one of ID 5.
    exec("DELETE FROM LevelPackInfo WHERE ID > 1");
    exec("INSERT INTO LevelPackInfo (ID, Storyline, PackName, IsLevelPack) VALUES (5, 1000, 'LP_FIFTH', 1)");
    struct Case {
        char const* key;
        char const* value;
        std::vector<std::pair<int, int>> expected;
    };
    std::vector<Case> const cases = {
        {"UnlockPacksByPackIndex", "", {}},
        {"UnlockPacksByPackIndex", "0", {}},
        {"UnlockPacksByPackIndex", "1 9", {{1, 5}}},
        {"UnlockPacksByPackIndex", "0 2", {{0, 1}}},
        {"UnlockPacksByPackIndex", "0 2 1", {{0, 1}}},
        {"UnlockPacksByPackIndex", "1 0 9", {{1, 5}, {0, 1}}},
        {"UnlockPacksByWidgetID", "1", {}},
        {"UnlockPacksByWidgetID", "1 7", {{0, 1}}},
        {"UnlockPacksByWidgetID", "7 5", {}},
        {"UnlockPacksByWidgetID", "x 1", {}},
        {"UnlockPacksByWidgetID", "x 1 1", {{0, 1}}},
    };
    for (Case const& c : cases) {
        RecordingWorldSelect screen;
        PropertyList list;
        list.setValueForKey(c.key, Property(c.value));
        screen.loadPropertyList(list);
        EXPECT_EQ(screen.mPacksToUnlock, c.expected) << c.key << " " << c.value;
    }
    RecordingWorldSelect screen;
    screen.loadPropertyList(props({{"DollyToPackIndex", 1}}));
    EXPECT_EQ(screen.mDollyToPackIndex, 1);
}

TEST_F(WorldSelectTest, RatePromptComesAfterEnoughFinishedLevelsAndEndsOnAnAnswer)
{
    exec("UPDATE PlayerData SET EventValue = 1 WHERE EventName = 'RateMePromptEligible'");
    exec("UPDATE PlayerData SET EventValue = 25 WHERE EventName = 'RateMePromptNumToPrompt'");
    exec("UPDATE LevelInfo SET TimesFinished = 10 WHERE ID <= 3");
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();

    EXPECT_FALSE(screen->messageRx(message(30, props({{"IsConnected", 0}}))));
    EXPECT_TRUE(queuedPushes().empty());
    EXPECT_TRUE(screen->messageRx(message(30, props({{"IsConnected", 1}}))));
    ASSERT_TRUE(pushQueued(Tarrow::ST_DIALOGUE));
    EXPECT_EQ(queuedProperties(Tarrow::ST_DIALOGUE).intForKey("ID"), 4);
    EXPECT_EQ(queuedProperties(Tarrow::ST_DIALOGUE).intForKey("DialogueType"), 2);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"), "40");

    // Under the new threshold the screen asks again next frame.
    Ostra::ScreenManager::mPrepList.clear();
    screen->mNetworkStatusAsked = true;
    EXPECT_FALSE(screen->messageRx(message(30, props({{"IsConnected", 1}}))));
    EXPECT_FALSE(screen->mNetworkStatusAsked);
    EXPECT_TRUE(queuedPushes().empty());

    clearLog();
    EXPECT_FALSE(screen->messageRx(message(14, props({{"ID", 7}}))));
    EXPECT_TRUE(screen->messageRx(message(14, props({{"ID", 4}}))));
    EXPECT_EQ(lastSent(13).stringForKey("message"), "yes");
    EXPECT_EQ(lastSent(28).intForKey("URLName"), 3);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptEligible'"), "0");
}

// The seed's last row is no chapter: its tile waits, hidden and out of the
// row, until the shell says it has something for the tile's zone; then it
// joins the row last, and a tap opens the earlier game's offer.
TEST_F(WorldSelectTest, TheLastTileOffersTheEarlierGameOnceTheShellFillsItsZone)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mButtonInfos.count(4), 1u);
    EXPECT_FALSE(screen->mButtonInfos[4].isLevelPack);
    ASSERT_NE(screen->mScrollSet, nullptr);
    int const chapters = screen->mScrollSet->getPageCount();
    EXPECT_EQ(lastSent(122).intForKey("zone", -1), 1);
    EXPECT_FALSE(visible(screen, 11004));
    ASSERT_NE(button(screen, 1004), nullptr) << "the tile is built unlocked, with its picture";
    EXPECT_EQ(widget(screen, 10004), nullptr);

    // The answer brings the tile in, once.
    EXPECT_FALSE(screen->messageRx(message(123, props({{"zone", 1}}))));
    EXPECT_FALSE(screen->messageRx(message(123, props({{"zone", 1}}))));
    EXPECT_TRUE(visible(screen, 11004));
    EXPECT_EQ(screen->mScrollSet->getPageCount(), chapters + 1);
    EXPECT_TRUE(lastSent(120).keyExists("size"));

    clearLog();
    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, 1004);
    EXPECT_FALSE(screen->mDoorOpening);
    EXPECT_EQ(sent(13), 0) << "no chapter was chosen";
    // The tile opens the offer at once, its button asking to try the game.
    EXPECT_EQ(sent(46), 0);
    EXPECT_TRUE(pushQueued(Tarrow::ST_DERUZ_EZUV));
    EXPECT_EQ(queuedProperties(Tarrow::ST_DERUZ_EZUV).stringForKey("Button_Text"),
              Ostra::TextManager::getString("TRY_NOW"));
    EXPECT_FALSE(pushQueued(Tarrow::ST_GAME_TRANSITION));
}

TEST_F(WorldSelectTest, BackLeavesOnceAndDemoAnswersRebuildTheStack)
{
    RecordingWorldSelect* screen = openWorld();
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    screen->backKeyPressed();
    int mainMenus = 0;
    for (unsigned each : queuedPushes()) {
        mainMenus += each == Tarrow::ST_MAIN_MENU ? 1 : 0;
    }
    EXPECT_EQ(mainMenus, 1);

    Ostra::ScreenManager::mPrepList.clear();
    EXPECT_TRUE(screen->messageRx(message(47, props({{"exists", 1}}))));
    EXPECT_TRUE(pushQueued(Tarrow::ST_GAME_TRANSITION));
    EXPECT_EQ(queuedProperties(Tarrow::ST_GAME_TRANSITION).intForKey("UnloadCharacters"), 1);
}

}  // namespace
