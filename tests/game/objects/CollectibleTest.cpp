// The collectible: random spin, exposure and collection, the fade-out, the
// ghost of an item found before (read from a real save database), and the
// item letting fluid and touches through.
#include "game/objects/Collectible.h"
#include "game/world/Fluids.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "TestSupport.h"

#include "ObjectTestSupport.h"
#include "ShippedContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::Vector2;
using Tarrow::Collectible;

namespace {

// Sixty updates make one second, so the loop counts in the tests read as durations: 30 updates are
// half a second.
float const kStep = 1.0f / 60.0f;
float const kDeg = 0.017453292f;

// One IDLE animation with a single frame. The frame is 2 by 3 rather than square, so swapping
// width and height would show up in the world size.
Ostra::Sprite* frameSprite()
{
    auto* sprite = new Ostra::Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
    animation->setName("IDLE");
    Ostra::SpriteAnimation::AnimationFrame frame;
    frame.size = Vector2(2, 3);
    animation->addFrame(frame);
    sprite->addAnimation(animation);
    return sprite;
}

// Appends each report instead of setting a flag, so an item collected twice would leave two
// entries.
struct CollectedRecord {
    std::vector<Tarrow::InteractiveObject*> items;
    // The cast is unchecked: this may be bound only to a callback that passes
    // CollectedCallbackParameters.
    void onCollected(void* data) { items.push_back(static_cast<Collectible::CollectedCallbackParameters*>(data)->collectible); }
};

// The log threshold, the tweaked values and the open databases are global, so the fixture resets
// them around each test to keep one test from changing the next.
class CollectibleTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
    }
    void TearDown() override
    {
        // A save database left open could turn an item of a later test into a ghost.
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // An item with a backdrop and the item sprite (scaled 2), loading finished.
    std::unique_ptr<Collectible> makeItem()
    {
        auto item = std::make_unique<Collectible>(Vector2(1, 1), 0.0f, Vector2(1, 1));
        // A square reaching one unit to each side; with the item at (1, 1) it covers 0 to 2 on
        // both axes.
        item->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        // The order of the two calls matters: the first sprite lands at index 0 as the backdrop,
        // the second at index 1 as the item itself.
        item->addSprite(frameSprite(), Vector2(0, 0), 0.0f, Vector2(1, 1), false,
                        Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        item->addSprite(frameSprite(), Vector2(0.5f, 0), 0.0f, Vector2(2, 2), false,
                        Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        // Comes after the sprites, since the tests expect mNormalScale to hold the item sprite's
        // scale of 2 from here on.
        item->_initFinished();
        // The callback points into the fixture, which outlives the items held by the test bodies.
        item->mCollectedCallback = Ostra::makeCallback(&mRecord, &CollectedRecord::onCollected);
        return item;
    }

    static Ostra::Sprite* backdrop(Collectible& c) { return c.mBackgroundSprites[0].sprite; }
    static Ostra::Sprite* itemSprite(Collectible& c) { return c.mBackgroundSprites[1].sprite; }

    CollectedRecord mRecord;
    int mSeverity = 0;
};

TEST_F(CollectibleTest, DefaultsAndRandomSpin)
{
    // A fixed seed makes the draws repeat from run to run, so the comparison of two speeds below
    // cannot fail by chance now and then.
    std::srand(7);
    Collectible a(Vector2(0, 0), 0.0f, Vector2(1, 1));
    Collectible b(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(a.mType, Tarrow::KIND_COLLECTIBLE);
    EXPECT_FALSE(a.mActive);
    EXPECT_TRUE(a.mInteractive);
    // Minus one means not collected yet; collecting sets the timer to 0, and the fade counts up
    // from there.
    EXPECT_FLOAT_EQ(a.mCollectTimer, -1.0f);
    EXPECT_FALSE(a.shouldOccludeVacuums());
    EXPECT_TRUE(a.handleLostTouch());
    EXPECT_NE(a.mSpinSpeed, b.mSpinSpeed);

    // Collects whether each speed was positive. Both true and false must turn up, so the set has
    // to end with two entries.
    std::set<bool> signs;
    for (int i = 0; i < 40; ++i) {
        Collectible c(Vector2(0, 0), 0.0f, Vector2(1, 1));
        EXPECT_GE(std::fabs(c.mSpinSpeed), 0.01f);
        EXPECT_LE(std::fabs(c.mSpinSpeed), 0.015f + 1e-6f);
        signs.insert(c.mSpinSpeed > 0.0f);
    }
    EXPECT_EQ(signs.size(), 2u);
}

TEST_F(CollectibleTest, UncoveringCompletelyCollectsOnceAndFadesOutOverASecond)
{
    auto item = makeItem();
    EXPECT_EQ(item->mNormalScale, Vector2(2, 2));
    // The 2 by 3 frame times the sprite scale of 2 gives 4 by 6; the item's own scale is 1.
    EXPECT_EQ(item->getSpriteWorldSize(), Vector2(4, 6));

    item->setExposed(Collectible::EXPOSED_PARTLY);
    // Six updates bring the state timer to 0.1 s, so the angle is 8 degrees times sin(0.8), about
    // 5.7 degrees.
    for (int i = 0; i < 6; ++i) {
        item->update(kStep);
    }
    // Partly uncovered: the item wiggles by up to 8 degrees.
    EXPECT_NEAR(itemSprite(*item)->getLocalAngle(), 8 * kDeg * std::sin(8.0f * 0.1f), 1e-4f);
    EXPECT_TRUE(mRecord.items.empty());

    item->setExposed(Collectible::EXPOSED_FULLY);
    // A change of state restarts the timer at once, before any update.
    EXPECT_EQ(item->mStateTimer, 0.0f);
    // This update reports the collection and leaves the fade at 0, so the fade's own time starts
    // with the next one.
    item->update(kStep);
    ASSERT_EQ(mRecord.items.size(), 1u);
    EXPECT_EQ(mRecord.items[0], item.get());
    EXPECT_FLOAT_EQ(item->mCollectTimer, 0.0f);
    item->setExposed(Collectible::EXPOSED_FULLY);  // unchanged: nothing new

    // Half a second into the fade the backdrop's alpha is 255 * 0.5, about 127, while the item
    // sprite is already fully cleared.
    for (int i = 0; i < 30; ++i) {
        item->update(kStep);
    }
    EXPECT_EQ(itemSprite(*item)->colour, Color(0, 0, 0, 0));
    int const a = int(backdrop(*item)->colour.A);
    EXPECT_NEAR(a, 127, 2);  // half way through the fade
    EXPECT_FALSE(item->mDead);
    // With the 30 updates before, 61 in all: one more than a second needs, so rounding in the
    // summed steps cannot leave the item just short of its end.
    for (int i = 0; i < 31; ++i) {
        item->update(kStep);
    }
    EXPECT_TRUE(item->mDead);
    EXPECT_TRUE(item->mCollectFinished);
    EXPECT_EQ(mRecord.items.size(), 1u);
}

TEST_F(CollectibleTest, FullyUncoveredItemPulsesAndTheBackdropSpinsEveryUpdate)
{
    auto item = makeItem();
    // Replaces the random speed by a known one. The spin is added per update and not per second:
    // ten updates give 0.125.
    item->mSpinSpeed = 0.0125f;
    item->mCollectedCallback = Ostra::SharedPtr<Ostra::Callback>();
    // Setting the fields directly instead of calling setExposed keeps the collection from
    // starting, which would hide the item sprite before its pulse could be measured.
    item->mJustExposed = false;
    item->mExposedState = Collectible::EXPOSED_FULLY;  // exposed but not collected yet
    // One step short of 0.1 s, so the next update evaluates the pulse at exactly 0.1: 0.1 *
    // sin(0.8) is about 0.072, and the scale 2 grows to about 2.14.
    item->mStateTimer = 0.1f - kStep;
    item->update(kStep);
    float const s = std::min(1.0f, 0.1f * std::sin(8.0f * 0.1f));
    EXPECT_NEAR(itemSprite(*item)->getLocalScale().X, 2.0f * (1.0f + s), 1e-4f);
    // The sprite was added at (0.5, 0); the update has pulled it to the origin.
    EXPECT_EQ(itemSprite(*item)->getLocalPosition(), Vector2(0, 0));
    // Nine more after the one above make the ten updates the angle is checked for.
    for (int i = 0; i < 9; ++i) {
        item->update(kStep);
    }
    EXPECT_NEAR(backdrop(*item)->getLocalAngle(), 0.125f, 1e-5f);

    // A buried item sits at its origin; an item without sprites just updates.
    item->mExposedState = Collectible::EXPOSED_BURIED;
    itemSprite(*item)->setLocalPosition(Vector2(3, 3));
    item->update(kStep);
    EXPECT_EQ(itemSprite(*item)->getLocalPosition(), Vector2(0, 0));
    Collectible bare(Vector2(0, 0), 0.0f, Vector2(1, 1));
    bare._initFinished();
    bare.setExposed(Collectible::EXPOSED_FULLY);
    // Ten updates longer than the one-second fade, so the item must be finished although it has no
    // sprite to fade and no listener.
    for (int i = 0; i < 70; ++i) {
        bare.update(kStep);
    }
    EXPECT_TRUE(bare.mDead);
    EXPECT_EQ(bare.getSpriteWorldSize(), Vector2(0, 0));
}

TEST_F(CollectibleTest, ItemsFoundBeforeAreGhostsAndIdsAreNeverPartOfTheStatement)
{
    OstraTest::TempDir dir;
    // An empty file is an empty database.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(dir.write("save.db", ""), Collectible::kSaveDatabase));
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Collectible::kSaveDatabase,
                                                      "CREATE TABLE CollectibleInfo (BaseName TEXT, Unlocked INTEGER)"));
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Collectible::kSaveDatabase,
        "INSERT INTO CollectibleInfo VALUES ('shell_1', 1), ('shell_2', 0), ('it''s', 1)"));

    struct Case {
        char const* id;
        bool ghost;
    };
    Case const cases[] = {
        {"shell_1", true}, {"shell_2", false}, {"unknown", false}, {"it's", true}, {"x' OR '1'='1", false},
    };
    // Each id gets a fresh item, because a ghost would stay one. The quote in "it's" must match
    // its row, and the last id, which read as SQL would make a condition true for every row, must
    // count as just another unknown name.
    for (Case const& c : cases) {
        auto item = makeItem();
        PropertyList list;
        list.setValueForKey("CollectibleID", Property(c.id));
        item->setProperties(list);
        EXPECT_EQ(item->mCollectibleID, c.id);
        EXPECT_EQ(item->mAlphaFactor, c.ghost ? 0.5f : 1.0f) << c.id;
        EXPECT_EQ(backdrop(*item)->colour, c.ghost ? Collectible::GHOST_COLOR : Color::White) << c.id;
    }
    EXPECT_EQ(Collectible::GHOST_COLOR, Color(127, 127, 127, 127));

    // A ghost fades from half opacity.
    auto ghost = makeItem();
    ghost->turnToGhost();
    ghost->setExposed(Collectible::EXPOSED_FULLY);
    // The first update collects, the other 30 fade for half a second: 255 * 0.5 for the ghost,
    // times 0.5 for the fade, is about 63.
    for (int i = 0; i < 31; ++i) {
        ghost->update(kStep);
    }
    EXPECT_NEAR(int(backdrop(*ghost)->colour.A), 63, 2);
}

TEST_F(CollectibleTest, FluidAndFingersPassThrough)
{
    Ostra::ValueTweaker::resetForTests();
    Tarrow::Fluids fluids(8, Ostra::AABB(Vector2(-10, -10), Vector2(10, 10)));
    // The particle has moved from (1, 2.5) to (1, 1.5), crossing the item's top edge at height 2,
    // so a solid object would have reason to push it back.
    int const index = fluids.addParticle(TC::FT_WATER, 1.0f, Vector2(1, 1.5f), Vector2(1, 2.5f), 0.0f);
    auto item = makeItem();
    // Starts as true, so the false expected below can only come from the handler.
    bool remove = true;
    item->particleHasCollided(&fluids, Tarrow::ParticleDescription{TC::FT_WATER, index}, 0, remove);
    EXPECT_FALSE(remove);
    auto const& particle = fluids.getParticlesForFluid(TC::FT_WATER)->mParticles[size_t(index)];
    EXPECT_EQ(particle.mPosition, Vector2(1, 1.5f));
    EXPECT_EQ(particle.mOldPosition, Vector2(1, 2.5f));

    PropertyList list;
    // Even an item marked draggable must ignore the finger that follows.
    list.setValueForKey("Draggable", Property("1"));
    item->setProperties(list);
    item->handleTouchDown(Vector2(1, 1));
    item->handleTouchMoved(Vector2(5, 5), Vector2(1, 1));
    item->handleTouchMoved(Vector2(9, 9), Vector2(5, 5));
    item->update(kStep);
    EXPECT_FALSE(item->mTouched);
    EXPECT_EQ(item->getWorldPosition(), Vector2(1, 1));
    item->handleTouchUp(Vector2(9, 9));
}

TEST(CollectibleSample, ShippedDefinitionLoads)
{
    OstraTest::ShippedContent content;
    ObjectTest::LoadRecord loaded;
    Collectible item(Vector2(0, 0), 0.0f, Vector2(1, 1));
    // The load callback has run by the time init returns, so the record can be checked straight
    // away.
    item.init("/Tarrow/Objects/collectible.hs", PropertyList(), loaded.callback());
    ASSERT_EQ(loaded.calls.size(), 1u);
    ASSERT_TRUE(loaded.calls[0].loaded);
    EXPECT_EQ(item.mCollectibleID, "sample_gem");
    EXPECT_EQ(item.mAlphaFactor, 1.0f);  // no save database open: not found before
    ASSERT_EQ(item.mBackgroundSprites.size(), 2u);
    EXPECT_EQ(item.getSpriteWorldSize(), Vector2(3.2f, 3.2f));
    EXPECT_EQ(item.mNormalScale, item.mBackgroundSprites[1].sprite->getLocalScale());
}

}  // namespace
