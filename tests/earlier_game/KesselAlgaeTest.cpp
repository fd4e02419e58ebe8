// The earlier game's algae hider and dirty wall, and the particle stamps the
// dirty wall relies on: dots taken up to "AlgaeCount", which fluids pass and
// which remove dots (newest first, one or all), the reports; a wall washed by
// its first cleaning touch, water turning to mud unless its slot was freed or
// reused, the dirt and the two-second fade.
#include "earlier_game/objects/KesselAlgaeHider.h"

#include "KesselHazardTestSupport.h"

#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

using Kessel::AlgaeHider;
using Kessel::DirtyWall;
using Kessel::GridCell;
using Kessel::ParticleDescription;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

// The callback passes an untyped pointer, so each report is copied into the list while the call
// lasts. Tests can then read codes, cells and positions after the hider has moved on or died. The
// cast is unchecked: bind this only to a hider's callback.
struct AlgaeReports {
    std::vector<AlgaeHider::AlgaeReport> list;
    void onReport(void* data) { list.push_back(*static_cast<AlgaeHider::AlgaeReport*>(data)); }
};

// Same collector for the wall's dirt. One entry is one piece of dirt, so the list's size is what
// the tests count.
struct DirtReports {
    std::vector<DirtyWall::DirtReport> list;
    void onReport(void* data) { list.push_back(*static_cast<DirtyWall::DirtReport*>(data)); }
};

// The hiders and walls made in a test body keep pointers to the fixture's fluids and report lists.
// They are locals of the test, so they are destroyed before these members; an object stored in the
// fixture itself would have to be declared after them.
class KesselAlgaeTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        writeSprite("/O/picture.xml", {"IDLE"});
        fluids = makeFluids();
    }

    // Dot number i sits at cell (i, 10 + i), so a reported cell tells when its dot was added: the
    // third is (2, 12). Each hider loaded in a test reports to the same list, so a test with two
    // hiders must tell their reports apart or clear the list.
    std::unique_ptr<AlgaeHider> loadHider(int algaeCount, int cells)
    {
        PropertyList properties;
        properties.setValueForKey("AlgaeCount", algaeCount);
        std::unique_ptr<AlgaeHider> hider = load(new AlgaeHider(Vector2(0, 0), 0.0f, Vector2(4, 4)),
                                                 KesselHazardTest::definitionXml({{"/O/picture.xml", true}}),
                                                 properties);
        hider->mStateCallback = Ostra::makeCallback(&algae, &AlgaeReports::onReport);
        // The body is empty because the adding happens in the condition: the first refused dot
        // ends the loop.
        for (int i = 0; i < cells && hider->addAlgae(GridCell{i, 10 + i}); ++i) {
        }
        return hider;
    }

    // Called without an argument, the wall gets the one picture whose alpha the fade tests read.
    // The particle area of 3 by 1.5 differs on purpose from the wall's size of 1 by 1, so a dirt
    // report that used the wrong one would show.
    std::unique_ptr<DirtyWall> loadWall(std::string const& definition = "")
    {
        PropertyList properties;
        properties.setValueForKey("ParticleArea", "3 1.5");
        std::unique_ptr<DirtyWall> wall =
            load(new DirtyWall(Vector2(2, 1), 0.0f, Vector2(1, 1), fluids.get()),
                 definition.empty() ? KesselHazardTest::definitionXml({{"/O/picture.xml"}}) : definition, properties);
        wall->mStateCallback = Ostra::makeCallback(&dirt, &DirtReports::onReport);
        return wall;
    }

    // A particle of `fluid` at `at`, offered to `object`; the handle and whether it was to be removed.
    std::pair<ParticleDescription, bool> touch(Kessel::InteractiveObject& object, int fluid,
                                               Vector2 at = Vector2(2.2f, 1.3f))
    {
        int const index = fluids->addParticle(fluid, 1.0f, at, 0.0f);
        // An ASSERT needs a function returning void, so a failed add is only recorded here and the
        // helper carries on with the bad index.
        EXPECT_GE(index, 0);
        ParticleDescription const handle = fluids->handle(fluid, index);
        bool remove = false;
        // The collision is delivered by hand, with no simulation step. The wish to remove the
        // particle is only handed back: nothing here carries it out, so a touched particle stays
        // live and the counts in the tests include it.
        object.particleHasCollided(fluids.get(), handle, 0, remove);
        return {handle, remove};
    }

    int live(int fluid) { return fluids->getParticlesForFluid(fluid)->mLiveCount; }

    std::unique_ptr<Kessel::Fluids> fluids;
    AlgaeReports algae;
    DirtReports dirt;
};

// The stamp is what lets a stored handle be checked later. It is 0 for a free slot and differs for
// each particle that takes the slot, so index and stamp together name one particle where the index
// alone would not.
TEST_F(KesselAlgaeTest, StampsTellAReusedSlotFromTheParticleItHeld)
{
    int const first = fluids->addParticle(FT_WATER, 1.0f, Vector2(1, 1), 0.0f);
    ParticleDescription const held = fluids->handle(FT_WATER, first);
    EXPECT_NE(held.stamp, 0);
    fluids->removeParticle(held);
    EXPECT_EQ(fluids->particleStamp(FT_WATER, first), 0) << "a free slot";
    int const again = fluids->addParticle(FT_WATER, 1.0f, Vector2(2, 2), 0.0f);
    ASSERT_EQ(again, first) << "the freed slot is handed out next";
    EXPECT_NE(fluids->particleStamp(FT_WATER, again), 0);
    EXPECT_NE(fluids->particleStamp(FT_WATER, again), held.stamp);
    // Bad arguments read as a free slot: an index below or beyond the range, or a fluid number
    // that does not exist, gives 0 and no access outside the arrays.
    EXPECT_EQ(fluids->particleStamp(FT_WATER, -1), 0);
    EXPECT_EQ(fluids->particleStamp(FT_WATER, 9999), 0);
    EXPECT_EQ(fluids->particleStamp(17, 0), 0);

    // Converting fills a slot in the other fluid: it gets a fresh stamp there.
    fluids->changeParticleToFluidType(FT_MUD, fluids->handle(FT_WATER, again));
    EXPECT_EQ(fluids->particleStamp(FT_WATER, again), 0);
    // Mud was empty until now, so the converted particle lands in its slot 0.
    EXPECT_NE(fluids->particleStamp(FT_MUD, 0), 0);
}

// Offering 8 dots to a count of 5 keeps 5, offering 3 keeps 3, and a negative count holds as
// little as zero does.
TEST_F(KesselAlgaeTest, HolderTakesDotsUpToItsCount)
{
    struct Case {
        int count;
        int offered;
        size_t held;
    } const cases[] = {{5, 8, 5}, {5, 3, 3}, {0, 8, 0}, {-2, 8, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.count);
        std::unique_ptr<AlgaeHider> hider = loadHider(c.count, c.offered);
        EXPECT_EQ(hider->mAlgaeCells.size(), c.held);
    }
    std::unique_ptr<AlgaeHider> fresh = load(new AlgaeHider(Vector2(0, 0), 0.0f, Vector2(1, 1)),
                                             KesselHazardTest::definitionXml({}));
    EXPECT_EQ(fresh->mObjectType, Kessel::OT_ALGAE_HIDER);
    EXPECT_EQ(fresh->mAlgaeCount, 0) << "without \"AlgaeCount\" it holds nothing";
    // The refusal has to come back as false, since the loading helper's loop relies on it to stop.
    EXPECT_FALSE(fresh->addAlgae(GridCell{1, 1}));
    EXPECT_TRUE(fresh->mAlgaeCells.empty());
}

TEST_F(KesselAlgaeTest, SteamWaterAndMudPassWithoutRemovingAnything)
{
    std::unique_ptr<AlgaeHider> hider = loadHider(3, 3);
    for (int fluid : {FT_STEAM, FT_WATER, FT_MUD}) {
        Vector2 const at(0.5f, 0.5f);
        auto const [handle, remove] = touch(*hider, fluid, at);
        EXPECT_FALSE(remove) << fluid;
        // Compared exactly, so even a small push by the hider would fail here.
        EXPECT_EQ(fluids->getParticlesForFluid(fluid)->mParticles[handle.index].mPosition, at) << "not pushed out";
    }
    EXPECT_EQ(hider->mAlgaeCells.size(), 3u);
    EXPECT_TRUE(algae.list.empty());
}

// Four particles meet three dots. The fourth finds nothing to eat and reports nothing, yet must
// still be marked for removal, which is why there are four removals but three reports.
TEST_F(KesselAlgaeTest, EachContaminatedParticleEatsTheNewestDot)
{
    std::unique_ptr<AlgaeHider> hider = loadHider(3, 3);
    for (int eaten = 0; eaten < 4; ++eaten) {
        auto const [handle, remove] = touch(*hider, FT_CONTAMINATED_WATER, Vector2(0.5f, 0.25f));
        EXPECT_TRUE(remove) << "used up, also when no dot is left";
    }
    ASSERT_EQ(algae.list.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        AlgaeHider::AlgaeReport const& r = algae.list[size_t(i)];
        EXPECT_EQ(r.code, AlgaeHider::ALGAE_DOT_REMOVED);
        EXPECT_EQ(r.hider, hider.get());
        // Dots go in the reverse of the order they were added: (2, 12), then (1, 11), then (0,
        // 10).
        EXPECT_EQ(r.cell.x, 2 - i) << "newest first";
        EXPECT_EQ(r.cell.y, 12 - i);
        EXPECT_EQ(r.position, Vector2(0.5f, 0.25f));
        EXPECT_FALSE(r.batch);
    }
}

// Three dots give four reports: one for each dot, at the particle's position and marked as a
// batch, then a closing one for the burn. The order matters to a listener that treats the burn as
// the end of the batch.
TEST_F(KesselAlgaeTest, OneLavaParticleBurnsEveryDotThenReportsTheBurn)
{
    std::unique_ptr<AlgaeHider> hider = loadHider(3, 3);
    EXPECT_TRUE(touch(*hider, FT_LAVA, Vector2(1, 1)).second);
    ASSERT_EQ(algae.list.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(algae.list[size_t(i)].code, AlgaeHider::ALGAE_DOT_REMOVED);
        EXPECT_EQ(algae.list[size_t(i)].cell.x, 2 - i);
        EXPECT_TRUE(algae.list[size_t(i)].batch);
        EXPECT_EQ(algae.list[size_t(i)].position, Vector2(1, 1));
    }
    AlgaeHider::AlgaeReport const& burnt = algae.list[3];
    EXPECT_EQ(burnt.code, AlgaeHider::ALGAE_BURNT);
    // The closing report belongs to no single dot, so its position and cell are zero, not those of
    // the last dot removed.
    EXPECT_EQ(burnt.position, Vector2(0, 0));
    EXPECT_EQ(burnt.cell.x, 0);
    EXPECT_EQ(burnt.cell.y, 0);
    EXPECT_TRUE(burnt.batch);
    EXPECT_TRUE(hider->mAlgaeCells.empty());

    algae.list.clear();
    EXPECT_TRUE(touch(*hider, FT_LAVA).second);
    EXPECT_TRUE(algae.list.empty()) << "lava on a bare hider reports nothing";

    std::unique_ptr<AlgaeHider> single = loadHider(1, 1);
    algae.list.clear();
    touch(*single, FT_LAVA);
    // The two reports are the dot and the burn that follows it. Only the dot's batch mark depends
    // on how many dots there were.
    ASSERT_EQ(algae.list.size(), 2u);
    EXPECT_FALSE(algae.list[0].batch) << "one dot is no batch";
}

// Clearing by call differs from lava: there is no closing burn report, the dots are not marked as
// a batch even when there are four, and the position is zero as no particle took part.
TEST_F(KesselAlgaeTest, RemoveAllReportsEveryDotNewestFirst)
{
    std::unique_ptr<AlgaeHider> hider = loadHider(4, 4);
    hider->removeAll();
    ASSERT_EQ(algae.list.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(algae.list[size_t(i)].code, AlgaeHider::ALGAE_DOT_REMOVED);
        EXPECT_EQ(algae.list[size_t(i)].cell.x, 3 - i);
        EXPECT_EQ(algae.list[size_t(i)].position, Vector2(0, 0));
        EXPECT_FALSE(algae.list[size_t(i)].batch);
    }
    // A second call finds no dots and must add no reports.
    hider->removeAll();
    EXPECT_EQ(algae.list.size(), 4u);
}

TEST_F(KesselAlgaeTest, WallTouchedOnlyBySteamOrMudNeverChanges)
{
    std::unique_ptr<DirtyWall> wall = loadWall();
    EXPECT_EQ(wall->mObjectType, Kessel::OT_BASE);
    EXPECT_FALSE(wall->mOn);
    EXPECT_FALSE(wall->mInteractive);
    EXPECT_EQ(wall->mParticleArea, Vector2(3, 1.5f));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(touch(*wall, FT_STEAM).second);
        EXPECT_FALSE(touch(*wall, FT_MUD).second);
        wall->update(kStep);
    }
    // Another 200 updates are about 3.3 seconds, longer than the two-second fade, so a countdown
    // started by mistake would have ended the wall by now.
    for (int i = 0; i < 200; ++i) {
        wall->update(kStep);
    }
    EXPECT_FALSE(wall->mTouched);
    EXPECT_FALSE(wall->mDead);
    EXPECT_TRUE(dirt.list.empty());
    EXPECT_EQ(wall->mForegroundSprites[0].sprite->colour.A, 255);
}

// A touch only records the water; the change to mud waits for the wall's own update. Until then
// the counts must stay as they were.
TEST_F(KesselAlgaeTest, WaterThatTouchedTheWallIsMudAfterTheNextUpdate)
{
    std::unique_ptr<DirtyWall> wall = loadWall();
    touch(*wall, FT_WATER);
    touch(*wall, FT_WATER);
    EXPECT_TRUE(wall->mTouched);
    EXPECT_EQ(live(FT_WATER), 2) << "not yet";
    wall->update(kStep);
    EXPECT_EQ(live(FT_WATER), 0);
    EXPECT_EQ(live(FT_MUD), 2);
    touch(*wall, FT_WATER);  // a later touch too
    touch(*wall, FT_CONTAMINATED_WATER);
    touch(*wall, FT_LAVA);
    wall->update(kStep);
    EXPECT_EQ(live(FT_WATER), 0);
    // Two from the first update and one from the second. The wall had already been touched by
    // then, so recording must not stop after the first touch.
    EXPECT_EQ(live(FT_MUD), 3);
    EXPECT_EQ(live(FT_CONTAMINATED_WATER), 1) << "only water turns to mud";
    EXPECT_EQ(live(FT_LAVA), 1);
}

// A recorded water particle whose slot was freed, or freed and reused by
// another particle, before the wall's update is left alone.
TEST_F(KesselAlgaeTest, AFreedOrReusedSlotIsNotTurnedToMud)
{
    std::unique_ptr<DirtyWall> wall = loadWall();
    ParticleDescription const gone = touch(*wall, FT_WATER).first;
    fluids->removeParticle(gone);
    wall->update(kStep);
    EXPECT_EQ(live(FT_MUD), 0);

    ParticleDescription const reused = touch(*wall, FT_WATER).first;
    fluids->removeParticle(reused);
    // The newcomer is put far away and never offered to the wall. It shares only the slot index
    // with the recorded particle, so the stamp alone keeps it from being turned to mud.
    int const newcomer = fluids->addParticle(FT_WATER, 1.0f, Vector2(-20, -20), 0.0f);
    ASSERT_EQ(newcomer, reused.index) << "the slot is reused";
    wall->update(kStep);
    EXPECT_EQ(live(FT_MUD), 0);
    EXPECT_EQ(live(FT_WATER), 1) << "the newcomer stays water";
    // Skipped records are dropped as well, otherwise stale handles would pile up from update to
    // update.
    EXPECT_TRUE(wall->mWaterHits.empty());
}

TEST_F(KesselAlgaeTest, TheFirstCleaningTouchStartsTwoSecondsOfDirtAndFading)
{
    for (int fluid : {FT_WATER, FT_CONTAMINATED_WATER, FT_LAVA}) {
        SCOPED_TRACE(fluid);
        // The list is shared by the three walls of this loop, so the last wall's dirt has to go
        // before counting again.
        dirt.list.clear();
        std::unique_ptr<DirtyWall> wall = loadWall();
        Ostra::Sprite* picture = wall->mForegroundSprites[0].sprite;
        EXPECT_FALSE(touch(*wall, fluid).second) << "the wall is solid";
        int updates = 0;
        size_t afterFirst = 0;
        size_t atHalfLife = 0;
        // The limit of 200 keeps a wall that never dies from hanging the test; the check near 120
        // then fails instead.
        while (!wall->mDead && updates < 200) {
            wall->update(kStep);
            ++updates;
            if (updates == 1) {
                afterFirst = dirt.list.size();
            }
            if (updates == 30) {
                EXPECT_EQ(picture->colour.A, 255) << "opaque for the first half second";
            }
            if (updates == 60) {
                atHalfLife = dirt.list.size();
                // After half a second opaque, the fade runs over the remaining 1.5 seconds. At
                // update 60, one second is left, so alpha is 255 * 1 / 1.5 = 170.
                EXPECT_NEAR(picture->colour.A, 170, 3) << "2/3 of the way at life 0.5";
            }
        }
        EXPECT_NEAR(updates, 120, 1) << "gone two seconds after the touch";
        // At 60 updates a second, 150 / 60 = 2.5, and only whole pieces are reported.
        EXPECT_EQ(afterFirst, 2u) << "150 a second at first: 2.5 pieces in the first update";
        EXPECT_EQ(dirt.list.size(), atHalfLife) << "no dirt after half way";
        EXPECT_GT(atHalfLife, 30u);
        // A steady 150 a second would give 150 pieces by half way, so the upper bound proves that
        // the rate falls. A straight fall to zero would give about 75.
        EXPECT_LT(atHalfLife, 110u);
        ASSERT_FALSE(dirt.list.empty());
        EXPECT_EQ(dirt.list[0].position, Vector2(2, 1));
        EXPECT_EQ(dirt.list[0].area, Vector2(3, 1.5f));
    }
}

TEST_F(KesselAlgaeTest, AWallWithoutItsPictureStillWashesAway)
{
    std::unique_ptr<DirtyWall> wall = loadWall(KesselHazardTest::definitionXml({}));
    touch(*wall, FT_WATER);
    // The fade takes 120 updates; five more allow for rounding in the summed steps. With no
    // picture there is no sprite to fade, and the countdown and the mud must not depend on one.
    for (int i = 0; i < 125; ++i) {
        wall->update(kStep);
    }
    EXPECT_TRUE(wall->mDead);
    EXPECT_EQ(live(FT_MUD), 1);
}

}  // namespace
