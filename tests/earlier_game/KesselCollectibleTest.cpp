// The earlier game's collectible: exposure and its wobble and pulse, the one
// report of a full reveal and the one-second fade, ghosts of items found
// before (collectibles and Grumbo food), fluid passing through, touches doing
// nothing, and definitions that lack the pictures.
#include "earlier_game/objects/KesselCollectible.h"

#include "KesselHazardTestSupport.h"
#include "KesselSeedDatabase.h"

#include "earlier_game/progress/KesselSaveDatabaseNames.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Kessel::Collectible;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// One update lasts a sixtieth of a second, so thirty updates make half of the one-second fade.
// Loops meant to end the fade run slightly past sixty, so that rounding in the summed time cannot
// leave it just short.
float const kStep = 1.0f / 60.0f;

// Keeps one pointer per report, in order, so the size of the list shows how often an item was
// reported. The pointers are not owned and are only compared.
struct Reports {
    std::vector<Collectible*> found;
    // The callback hands over an untyped pointer, so the cast must name the struct the collectible
    // sends. Only the collectible pointer inside is kept, which lets the report itself end with
    // the call.
    void onReport(void* data) { found.push_back(static_cast<Collectible::CollectibleReport*>(data)->collectible); }
};

class KesselCollectibleTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // Both pictures of an item come from this one file, so the tests tell them apart by their
        // index and not by their looks.
        writeSprite("/O/picture.xml", {"IDLE"});
    }

    void TearDown() override
    {
        // The open database is a file in the fixture's directory, so it is closed before the base
        // class tears down. A database left open would also reach later tests that expect none.
        Ostra::DatabaseManager::closeAllDatabases();
        ContentFixture::TearDown();
    }

    // Builds an item with two pictures: sprite 0, the backdrop, and sprite 1, the item itself. The
    // callback is attached after loading and points at the fixture's own reports.
    std::unique_ptr<Collectible> loadCollectible(PropertyList const& properties = PropertyList())
    {
        std::unique_ptr<Collectible> item =
            load(new Collectible(Vector2(1, 2), 0.0f, Vector2(1, 1)),
                 KesselHazardTest::definitionXml({{"/O/picture.xml", true}, {"/O/picture.xml", true}}), properties);
        item->mStateCallback = Ostra::makeCallback(&reports, &Reports::onReport);
        return item;
    }

    // A save database whose item 3 is found, item 4 not, and food 3 not, food 5 found.
    void openDatabase()
    {
        // Call openDatabase before loading an item, since ghost status is already settled when the
        // load returns. A failed ASSERT here leaves only this helper, not the test that called it.
        std::string const path = mDir.file("save.db");
        // ID 3 is in both tables with opposite Unlocked values, so a lookup in the wrong table
        // gives the wrong answer instead of passing by luck.
        ASSERT_TRUE(KesselTest::buildDatabase(
            path, "CREATE TABLE CollectibleInfo (ID INTEGER, Unlocked INTEGER, Basename TEXT, HasViewed INTEGER);"
                  "INSERT INTO CollectibleInfo VALUES (3, 1, 'shell', 0), (4, 0, 'pearl', 0);"
                  "CREATE TABLE FoodInfo (ID INTEGER, Basename TEXT, ObjectName TEXT, GroupName TEXT, "
                  "Unlocked INTEGER, HasViewed INTEGER);"
                  "INSERT INTO FoodInfo VALUES (3, 'pie', 'pie', 'sweet', 0, 0), (5, 'bun', 'bun', 'bread', 1, 0);"));
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Kessel::DB::kSaveDatabaseKey));
    }

    // at() throws when the picture is absent, so a bad index fails the test instead of reading
    // past the list.
    static Ostra::Sprite* sprite(Collectible& item, size_t i) { return item.mBackgroundSprites.at(i).sprite; }

    Reports reports;
};

TEST_F(KesselCollectibleTest, KindFlagsAndSpinSpeed)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    EXPECT_EQ(item->mObjectType, Kessel::OT_COLLECTIBLE);
    EXPECT_FALSE(item->mOn);
    EXPECT_TRUE(item->mInteractive);
    EXPECT_EQ(item->mCollectibleID, -1);
    EXPECT_FALSE(item->isGhost());
    // Only the size of the speed is checked, so a spin in either direction passes. The upper limit
    // sits a hair above 0.015 to allow for float rounding.
    float const speed = std::fabs(item->mSpinSpeed);
    EXPECT_GE(speed, 0.01f);
    EXPECT_LE(speed, 0.0150001f);

    // The spin is measured as a difference, so the test does not depend on the starting angle. The
    // speed is in radians per update, not per second.
    float const before = sprite(*item, 0)->getLocalAngle();
    item->update(kStep);
    EXPECT_NEAR(sprite(*item, 0)->getLocalAngle() - before, item->mSpinSpeed, 1e-6f) << "sprite 0 always spins";
}

TEST_F(KesselCollectibleTest, PartlyExposedWobblesAndFullyExposedIsReportedOnceThenFades)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    item->setExposed(Collectible::EXPOSED_PARTLY);
    for (int i = 0; i < 6; ++i) {
        item->update(kStep);
    }
    // The wobble is a sine of 8 degrees at 8 radians a second. After six updates t is 0.1, so the
    // angle is 8 * sin(0.8), about 5.7 degrees or 0.1 radians.
    float const t = 6 * kStep;
    EXPECT_NEAR(sprite(*item, 1)->getLocalAngle(), 8.0f * 0.017453292f * std::sin(8.0f * t), 1e-4f);
    EXPECT_TRUE(reports.found.empty());

    Vector2 const loadedScale = item->mSprite1Scale;
    item->setExposed(Collectible::EXPOSED_FULLY);
    // setExposed only raises this flag; the report goes out from the next update. That gap is what
    // lets an item covered again in time escape being reported.
    EXPECT_TRUE(item->mJustRevealed);
    item->update(kStep);
    ASSERT_EQ(reports.found, (std::vector<Collectible*>{item.get()}));
    EXPECT_FLOAT_EQ(item->mCollectTimer, 0.0f) << "the fade starts with the next update";

    // The reporting update left the timer at 0, so thirty more bring it to 0.5 and sprite 0 to 255
    // * 0.5, about 127.
    for (int i = 0; i < 30; ++i) {
        item->update(kStep);
    }
    // Half way: sprite 0 at half its opacity in all four channels, sprite 1 gone.
    Ostra::Color const half = sprite(*item, 0)->colour;
    EXPECT_NEAR(half.R, 127, 2);
    EXPECT_NEAR(half.A, 127, 2);
    EXPECT_EQ(sprite(*item, 1)->colour.A, 0);
    EXPECT_EQ(sprite(*item, 1)->getLocalScale(), loadedScale) << "a collected item no longer pulses";
    EXPECT_FALSE(item->mDead);

    // With the thirty before, this makes 61 fading updates, about 1.02 seconds, just past the end
    // of the fade.
    for (int i = 0; i < 31; ++i) {
        item->update(kStep);
    }
    EXPECT_TRUE(item->mDead);
    EXPECT_TRUE(item->mFinished);
    // A finished item goes through the whole reveal again, to show that a new change to fully
    // exposed neither reports it nor revives it.
    item->setExposed(Collectible::EXPOSED_PARTLY);
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->update(kStep);
    EXPECT_EQ(reports.found.size(), 1u) << "reported once";
    EXPECT_TRUE(item->mFinished);
}

TEST_F(KesselCollectibleTest, FullyExposedPulsesUpToTenPercent)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    item->mStateCallback = Ostra::SharedPtr<Ostra::Callback>();
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->mJustRevealed = false;  // watch the pulse without collecting
    float largest = 0.0f;
    float smallest = 10.0f;
    // Two seconds of updates sample the beat. The peak may fall between two samples, hence the
    // tolerance of 0.002 on the largest value.
    for (int i = 0; i < 120; ++i) {
        item->update(kStep);
        // Dividing by the stored scale gives the pulse factor alone, whatever size the picture was
        // loaded at.
        float const k = sprite(*item, 1)->getLocalScale().X / item->mSprite1Scale.X;
        largest = std::max(largest, k);
        smallest = std::min(smallest, k);
    }
    EXPECT_NEAR(largest, 1.1f, 0.002f);
    EXPECT_FLOAT_EQ(smallest, 1.0f) << "the beat never shrinks the item";
}

// Buried, both pictures sit on the object's origin; fully exposed and not yet
// collected, the item stands upright on it, whatever moved or turned it.
TEST_F(KesselCollectibleTest, ExposureSettlesThePicturesOnTheOrigin)
{
    struct Case {
        Collectible::ExposedState exposed;
        bool backdropSettled;
        bool itemUpright;
    };
    Case const cases[] = {
        {Collectible::EXPOSED_HIDDEN, true, false},
        {Collectible::EXPOSED_FULLY, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.exposed);
        std::unique_ptr<Collectible> item = loadCollectible();
        // Both cases start from partly exposed, so the hidden one tests an item that has been
        // covered again.
        item->setExposed(Collectible::EXPOSED_PARTLY);
        item->setExposed(c.exposed);
        item->mJustRevealed = false;  // watch the pictures without collecting
        // Everything is moved off its resting place first, so a value at zero afterwards must have
        // been put there by the update.
        sprite(*item, 0)->setLocalPosition(Vector2(3, 3));
        sprite(*item, 1)->setLocalPosition(Vector2(2, -1));
        sprite(*item, 1)->setLocalAngle(0.5f);
        item->update(kStep);
        // Comparing with a flag checks both directions: a hidden item's backdrop must return to
        // the origin, while a fully exposed one's must not be moved there.
        EXPECT_EQ(sprite(*item, 0)->getLocalPosition() == Vector2(0, 0), c.backdropSettled);
        EXPECT_EQ(sprite(*item, 1)->getLocalPosition(), Vector2(0, 0));
        EXPECT_EQ(sprite(*item, 1)->getLocalAngle() == 0.0f, c.itemUpright);
    }
}

// Covered and uncovered again while it fades, a collected item is neither
// reported again nor does its fade start over.
TEST_F(KesselCollectibleTest, UncoveredAgainWhileFadingIsNotReportedTwice)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->update(kStep);
    for (int i = 0; i < 30; ++i) {
        item->update(kStep);
    }
    float const fading = item->mCollectTimer;
    item->setExposed(Collectible::EXPOSED_PARTLY);
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->update(kStep);
    EXPECT_EQ(reports.found.size(), 1u);
    // The timer has gone on by exactly one step, from about 0.5 to 0.517. A restarted fade would
    // show a value near 0.
    EXPECT_NEAR(item->mCollectTimer, fading + kStep, 1e-5f);
    for (int i = 0; i < 30; ++i) {
        item->update(kStep);
    }
    EXPECT_TRUE(item->mDead);
}

TEST_F(KesselCollectibleTest, CoveredAgainBeforeTheUpdateIsNotReported)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->setExposed(Collectible::EXPOSED_PARTLY);
    item->update(kStep);
    EXPECT_TRUE(reports.found.empty());
    // A negative timer means not yet collected; the reporting update sets it to 0, and from there
    // it counts up.
    EXPECT_LT(item->mCollectTimer, 0.0f);
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->update(kStep);
    EXPECT_EQ(reports.found.size(), 1u) << "reported when next fully exposed";
}

TEST_F(KesselCollectibleTest, GhostsComeFromTheRightTable)
{
    openDatabase();
    // ID 3 is found only as a collectible and 5 only as food, so each is tried in both modes. ID
    // 99 is in neither table and must count as not found.
    struct Case {
        int id;
        bool grumbo;
        bool ghost;
    } const cases[] = {
        {3, false, true}, {4, false, false}, {99, false, false}, {3, true, false}, {5, true, true}, {5, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + (c.grumbo ? " food" : " collectible"));
        PropertyList properties;
        properties.setValueForKey("CollectibleID", c.id);
        properties.setValueForKey("GrumboMode", c.grumbo ? 1 : 0);
        std::unique_ptr<Collectible> item = loadCollectible(properties);
        EXPECT_EQ(item->mCollectibleID, c.id);
        EXPECT_EQ(item->mGrumboMode, c.grumbo);
        EXPECT_EQ(item->isGhost(), c.ghost);
        EXPECT_FLOAT_EQ(item->mAlpha, c.ghost ? 0.5f : 1.0f);
        // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
        EXPECT_NEAR(sprite(*item, 1)->colour.A, c.ghost ? 127 : 255, 1);
    }
}

TEST_F(KesselCollectibleTest, WithoutASaveDatabaseNothingIsAGhost)
{
    PropertyList properties;
    // This ID would be a ghost with the test database open, so the result depends on the missing
    // database alone.
    properties.setValueForKey("CollectibleID", 3);
    std::unique_ptr<Collectible> item = loadCollectible(properties);
    EXPECT_EQ(item->mCollectibleID, 3);
    EXPECT_FALSE(item->isGhost());
}

TEST_F(KesselCollectibleTest, AGhostIsFoundAndFadesFromHalfOpacity)
{
    openDatabase();
    PropertyList properties;
    properties.setValueForKey("CollectibleID", 3);
    std::unique_ptr<Collectible> item = loadCollectible(properties);
    ASSERT_TRUE(item->isGhost());
    item->setExposed(Collectible::EXPOSED_FULLY);
    item->update(kStep);
    // Being found before does not silence the report, so a receiver must expect items that are
    // already unlocked.
    EXPECT_EQ(reports.found.size(), 1u);
    for (int i = 0; i < 30; ++i) {
        item->update(kStep);
    }
    // The fade multiplies the ghost's own opacity: 255 * 0.5 * 0.5 is about 64.
    EXPECT_NEAR(sprite(*item, 0)->colour.A, 64, 2) << "half of the ghost's half";
}

TEST_F(KesselCollectibleTest, FluidPassesAndTouchesChangeNothing)
{
    std::unique_ptr<Collectible> item = loadCollectible();
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    // The old position differs from the current one, so the particle is moving, and a push or a
    // slowdown would change one of the two.
    int const index = fluids->addParticle(FT_WATER, 1.0f, Vector2(1.1f, 2.1f), Vector2(1.1f, 2.6f), 0.0f, 0.0f);
    // Starts as true, so that reading false afterwards proves the collectible cleared it.
    bool remove = true;
    item->particleHasCollided(fluids.get(), fluids->handle(FT_WATER, index), 0, remove);
    EXPECT_FALSE(remove);
    Ostra::FluidParticle const& p = fluids->getParticlesForFluid(FT_WATER)->mParticles[index];
    EXPECT_EQ(p.mPosition, Vector2(1.1f, 2.1f)) << "not pushed out";
    EXPECT_EQ(p.mOldPosition, Vector2(1.1f, 2.6f)) << "not slowed";

    item->handleTouchDown(Vector2(1, 2));
    item->handleTouchMoved(Vector2(5, 5), Vector2(1, 2));
    // An update between the move and the release gives a drag the chance to shift the item, if one
    // had begun.
    item->update(kStep);
    item->handleTouchUp(Vector2(5, 5));
    EXPECT_TRUE(item->handleLostTouch());
    EXPECT_EQ(item->getWorldPosition(), Vector2(1, 2));
    EXPECT_FALSE(item->mDragging);
}

TEST_F(KesselCollectibleTest, WithoutItsPicturesItIsStillFound)
{
    // The lists hold no picture, one picture, and two that lack the flag loadCollectible sets.
    for (auto const& sprites : {std::vector<KesselHazardTest::SpriteLine>{},
                                std::vector<KesselHazardTest::SpriteLine>{{"/O/picture.xml", true}},
                                std::vector<KesselHazardTest::SpriteLine>{{"/O/picture.xml"}, {"/O/picture.xml"}}}) {
        SCOPED_TRACE(sprites.size());
        reports = Reports();
        std::unique_ptr<Collectible> item =
            load(new Collectible(Vector2(0, 0), 0.0f, Vector2(1, 1)), KesselHazardTest::definitionXml(sprites));
        item->mStateCallback = Ostra::makeCallback(&reports, &Reports::onReport);
        item->turnToGhost();
        item->setExposed(Collectible::EXPOSED_PARTLY);
        item->update(kStep);
        item->setExposed(Collectible::EXPOSED_FULLY);
        // The first update sends the report and the other 61 cover the fade, so the item must be
        // dead even with no picture to fade.
        for (int i = 0; i < 62; ++i) {
            item->update(kStep);
        }
        EXPECT_EQ(reports.found.size(), 1u);
        EXPECT_TRUE(item->mDead);
    }
}

}  // namespace
