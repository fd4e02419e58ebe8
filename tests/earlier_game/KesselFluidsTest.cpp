// The fluid store of the earlier game: names from level data, handles, adding,
// removing and converting particles, behaviour registration and the cell grid.
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace KesselConstants;
using Kessel::Fluids;
using Kessel::GridCell;
using Kessel::ParticleDescription;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

// Each test runs with a fresh tuning table and with logging cut down to errors, because both are
// process-wide state that one test could otherwise leave behind for the next. The tests then build
// their own store through make().
class KesselFluidsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tuning test leaves names such as H_DISTANCE set to unusual values, and a store reads
        // them on construction. Without a reset, the tests that count on 2.5-wide cells could get
        // another grid.
        Ostra::ValueTweaker::resetForTests();
        // The old level has to be saved before the next line overwrites it, or TearDown would
        // restore the test's own level.
        mSaved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSaved; }

    // A 25 x 25 level: 10 x 10 cells of 2.5, origin at the top-left (0, 25).
    std::unique_ptr<Fluids> make(int particles = 8)
    {
        // The count is a capacity for each fluid, not a total: make(8) gives every one of the five
        // sets 8 free slots.
        return std::make_unique<Fluids>(particles, AABB(Vector2(0, 0), Vector2(25, 25)));
    }

    // The search uses ParticleDescription's own equality, which compares fluid and index but not
    // the third field, the stamp. Callers can therefore pass 0 there whatever stamp the listed
    // handle carries.
    static bool listHas(std::vector<ParticleDescription> const& list, ParticleDescription const& pd)
    {
        return std::find(list.begin(), list.end(), pd) != list.end();
    }

    int mSaved = 0;
};

// Names match in any mix of upper and lower case, "ooze" is a second name for lava, and an unknown
// name such as "honey" falls back to water. Only "drymud" gives dryness 1; "mud" and "wetmud" are
// the same fluid at dryness 0.
TEST_F(KesselFluidsTest, LevelDataNamesGiveFluidAndDryness)
{
    struct Case {
        char const* name;
        int fluid;
        float dryness;
    };
    Case const cases[] = {
        {"water", FT_WATER, 0.0f},          {"ContaminatedWater", FT_CONTAMINATED_WATER, 0.0f},
        {"LAVA", FT_LAVA, 0.0f},            {"oOzE", FT_LAVA, 0.0f},
        {"Steam", FT_STEAM, 0.0f},          {"mud", FT_MUD, 0.0f},
        {"WetMud", FT_MUD, 0.0f},           {"DRYMUD", FT_MUD, 1.0f},
        {"", FT_WATER, 0.0f},               {"honey", FT_WATER, 0.0f},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(stringToFluidType(c.name), c.fluid) << c.name;
        // Exact comparison of floats works because the results are the plain constants 0 and 1,
        // not computed values.
        EXPECT_EQ(stringToDryness(c.name), c.dryness) << c.name;
    }
}

TEST_F(KesselFluidsTest, DescriptionsCarryTheirTypeAndDistinctRules)
{
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        // The table is indexed by fluid type, so record t must describe type t. Reordering the
        // enum or the records alone would hand one fluid the values of another.
        EXPECT_EQ(FluidDescriptions[t].type, t);
        // The square is held as its own value beside interactionRadius: 2.5 * 2.5 = 6.25. A change
        // to one needs the same change to the other.
        EXPECT_FLOAT_EQ(FluidDescriptions[t].interactionRadiusSquared, 6.25f);
    }
    EXPECT_TRUE(FluidDescriptions[FT_MUD].collidesWithSameFluid);
    EXPECT_TRUE(FluidDescriptions[FT_MUD].collidesAtAnyDistance);
    EXPECT_EQ(FluidDescriptions[FT_MUD].collisionLayers, 3);
    EXPECT_FLOAT_EQ(FluidDescriptions[FT_LAVA].initialHeat, 4000.0f);
    EXPECT_FLOAT_EQ(FluidDescriptions[FT_STEAM].gravityScale, -0.8f);
}

// The expected values are written out a second time and compared field by field, so any change to
// a fluid's record must be repeated in these rows on purpose.
TEST_F(KesselFluidsTest, EveryRecordHoldsItsFluidsValues)
{
    // One row per field, columns in FluidType order: steam, water, mud, contaminated water, lava.
    struct FloatRow {
        char const* field;
        // A pointer to member lets one loop read a different field for each row: d.*row.member
        // picks that field out of record d.
        float FluidDescription::*member;
        // A row with fewer values than there are fluids still compiles, and the rest become 0.
        // After adding a fluid type, each row needs a new column, or the new fluid is compared
        // against 0.
        float values[NUM_FLUID_TYPES];
    };
    FloatRow const floats[] = {
        {"colorDensityLow", &FluidDescription::colorDensityLow, {0.2f, 0.2f, 0.9f, 0.9f, 0.9f}},
        {"colorDensityHigh", &FluidDescription::colorDensityHigh, {0.8f, 0.8f, 1.3f, 1.3f, 1.3f}},
        {"minParticleSize", &FluidDescription::minParticleSize, {5.0f, 1.6f, 1.6f, 1.6f, 1.6f}},
        {"maxParticleSize", &FluidDescription::maxParticleSize, {6.5f, 6.0f, 6.0f, 6.0f, 6.0f}},
        {"overlaySizeLow", &FluidDescription::overlaySizeLow, {2.0f, 1.6f, 0.5f, 1.6f, 1.6f}},
        {"overlaySizeHigh", &FluidDescription::overlaySizeHigh, {3.0f, 1.6f, 1.0f, 2.5f, 1.6f}},
        {"interactionRadius", &FluidDescription::interactionRadius, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f}},
        {"gravityScale", &FluidDescription::gravityScale, {-0.8f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"particleMass", &FluidDescription::particleMass, {0.25f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"stiffness", &FluidDescription::stiffness, {1.0f, 3.0f, 3.0f, 3.0f, 9.0f}},
        {"nearStiffness", &FluidDescription::nearStiffness, {100.0f, 1000.0f, 1000.0f, 1000.0f, 1500.0f}},
        {"restDensity", &FluidDescription::restDensity, {1.0f, 16.0f, 16.0f, 16.0f, 36.0f}},
        {"wetViscosity", &FluidDescription::wetViscosity, {0.4f, 0.2f, 0.6f, 0.2f, 0.6f}},
        {"dryViscosity", &FluidDescription::dryViscosity, {0.4f, 0.2f, 0.4f, 0.2f, 0.6f}},
        {"heatExchangeRate", &FluidDescription::heatExchangeRate, {0.1f, 0.3f, 0.1f, 0.1f, 0.003f}},
        {"dryingRate", &FluidDescription::dryingRate, {0.0f, 0.0f, 0.1f, 0.0f, 0.0f}},
        {"moistureSpreadRate", &FluidDescription::moistureSpreadRate, {1.0f, 1.0f, 0.05f, 1.0f, 1.0f}},
        {"freezeHeat", &FluidDescription::freezeHeat, {30.0f, 30.0f, 30.0f, 30.0f, 3500.0f}},
        {"boilHeat", &FluidDescription::boilHeat, {300.0f, 300.0f, 300.0f, 9999.9f, 10000.0f}},
        {"initialHeat", &FluidDescription::initialHeat, {60.0f, 60.0f, 60.0f, 60.0f, 4000.0f}},
        {"orphanDensity", &FluidDescription::orphanDensity, {9999999.0f, 9999999.0f, 9999999.0f, 0.25f, 0.5f}},
        {"orphanSpeedSquared", &FluidDescription::orphanSpeedSquared, {9999999.0f, 9999999.0f, 9999999.0f, 0.75f, 0.8f}},
        {"orphanLifetime", &FluidDescription::orphanLifetime, {9999999.0f, 9999999.0f, 9999999.0f, 3.0f, 3.0f}},
    };
    struct IntRow {
        char const* field;
        int FluidDescription::*member;
        int values[NUM_FLUID_TYPES];
    };
    IntRow const ints[] = {
        {"settleMaterial", &FluidDescription::settleMaterial, {0, 0, 1, 0, 0}},
        {"auxiliaryValue", &FluidDescription::auxiliaryValue, {9, 0, 0, 0, 0}},
        {"boilFluidType", &FluidDescription::boilFluidType, {-1, -1, -1, -1, -1}},
        {"drawMode", &FluidDescription::drawMode, {1, 0, 2, 1, 2}},
    };
    struct ColorRow {
        char const* field;
        Ostra::Color FluidDescription::*member;
        Ostra::Color values[NUM_FLUID_TYPES];
    };
    using C = Ostra::Color;
    ColorRow const colors[] = {
        {"lowDensityColor", &FluidDescription::lowDensityColor,
         {C(180, 180, 180, 255), C(40, 252, 255, 255), C(184, 33, 12, 255), C(210, 150, 254, 255), C(199, 243, 49, 255)}},
        {"highDensityColor", &FluidDescription::highDensityColor,
         {C(200, 200, 200, 255), C(0, 175, 205, 255), C(184, 33, 12, 255), C(160, 67, 241, 255), C(156, 201, 0, 255)}},
        {"overlayLowDensityColor", &FluidDescription::overlayLowDensityColor,
         {C(80, 80, 80, 80), C(255, 255, 255, 255), C(13, 82, 70, 200), C(115, 54, 125, 200), C(255, 255, 255, 255)}},
        {"overlayHighDensityColor", &FluidDescription::overlayHighDensityColor,
         {C(100, 100, 100, 100), C(255, 255, 255, 255), C(13, 82, 70, 200), C(115, 54, 125, 200),
          C(255, 255, 255, 255)}},
        {"dryColor", &FluidDescription::dryColor,
         {C(100, 100, 100, 255), C(100, 100, 100, 255), C(240, 177, 121, 255), C(240, 177, 121, 255),
          C(100, 100, 100, 255)}},
    };
    // The two collision flags are bools, which an int pointer to member cannot point at, so they
    // cannot join the IntRow table and are checked by hand in the loop below.
    int const percent[NUM_FLUID_TYPES] = {100, 100, 0, 80, 0};
    int const layers[NUM_FLUID_TYPES] = {1, 1, 3, 1, 1};
    bool const sameFluid[NUM_FLUID_TYPES] = {false, false, true, false, false};
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        FluidDescription const& d = FluidDescriptions[t];
        for (FloatRow const& row : floats) {
            EXPECT_FLOAT_EQ(d.*row.member, row.values[t]) << row.field << " of fluid " << t;
        }
        for (IntRow const& row : ints) {
            EXPECT_EQ(d.*row.member, row.values[t]) << row.field << " of fluid " << t;
        }
        for (ColorRow const& row : colors) {
            // The comparison is made inside EXPECT_TRUE, so a failure names the field and the
            // fluid but does not print the two colours.
            EXPECT_TRUE(d.*row.member == row.values[t]) << row.field << " of fluid " << t;
        }
        EXPECT_EQ(d.percentValue, percent[t]) << t;
        EXPECT_EQ(d.collisionLayers, layers[t]) << t;
        EXPECT_EQ(d.collidesWithSameFluid, sameFluid[t]) << t;
        // Both flags are checked against the same array, since mud sets both and the other fluids
        // set neither.
        EXPECT_EQ(d.collidesAtAnyDistance, sameFluid[t]) << t;
    }
}

// The store binds its tunable members to named values for as long as it lives. The test follows
// this through three stages: values loaded before construction are picked up, later changes reach
// the live members, and destruction removes the bindings.
TEST_F(KesselFluidsTest, TuningReachesTheFluidsUntilTheyAreGone)
{
    using Ostra::ValueTweaker;
    // As the tuning file does at start-up: the names exist before any level.
    ValueTweaker::loadFromText("name;type;value\n"
                               "GRAVITY;vector2;1 -2\n"
                               "COLLISION_DISTANCE;float;0.75\n"
                               "H_DISTANCE;float;5\n"
                               "H_DISTANCE_SQR;float;25\n"
                               "PARTICLE_SIZE_DENSITY_MIN;float;0.3\n"
                               "PARTICLE_SIZE_DENSITY_MAX;float;0.9\n");
    {
        // The inner block exists so that the store is destroyed before the mappings are examined
        // below.
        auto fluids = make();
        EXPECT_EQ(fluids->mGravity, Vector2(1, -2));
        EXPECT_FLOAT_EQ(fluids->mCollisionDistance, 0.75f);
        EXPECT_FLOAT_EQ(fluids->mH, 5.0f);
        // H and its square are separate tuning names, which is why the text above gives 25 next to
        // 5.
        EXPECT_FLOAT_EQ(fluids->mHSquared, 25.0f);
        EXPECT_FLOAT_EQ(fluids->mSizeDensityMin, 0.3f);
        EXPECT_FLOAT_EQ(fluids->mSizeDensityMax, 0.9f);
        // The constraint distance and the grid follow the tuned H of construction time...
        EXPECT_FLOAT_EQ(fluids->mConstraintDistance, 2.5f);
        // The constraint distance is half of H, so 5 gives 2.5, and its square is 6.25.
        EXPECT_FLOAT_EQ(fluids->mConstraintDistanceSquared, 6.25f);
        // The cell size is H as well: a level 25 wide holds 25 / 5 = 5 columns instead of the
        // usual 10.
        EXPECT_EQ(fluids->mGrid->columns, 5);
        EXPECT_FLOAT_EQ(fluids->mGridH, 5.0f);
        // ...but a later retune moves only H.
        ValueTweaker::setTweakableValue("H_DISTANCE", "2.5", ValueTweaker::VT_Float);
        ValueTweaker::setTweakableValue("GRAVITY", "0 -10", ValueTweaker::VT_Vector2);
        EXPECT_FLOAT_EQ(fluids->mH, 2.5f);
        EXPECT_EQ(fluids->mGravity, Vector2(0, -10));
        // Half of the new H would be 1.25. The value stays at 2.5 because it was worked out once,
        // during construction.
        EXPECT_FLOAT_EQ(fluids->mConstraintDistance, 2.5f);
    }
    // Gone with the fluids: a later value must not be written into freed memory.
    for (char const* name : {"GRAVITY", "COLLISION_DISTANCE", "H_DISTANCE", "H_DISTANCE_SQR",
                             "PARTICLE_SIZE_DENSITY_MIN", "PARTICLE_SIZE_DENSITY_MAX"}) {
        ValueTweaker::TweakableValue const* value = ValueTweaker::getTweakableValue(name);
        // This has to be an ASSERT because the next line dereferences the pointer. The named value
        // itself outlives the store; only its list of bound members must be empty.
        ASSERT_NE(value, nullptr) << name;
        EXPECT_TRUE(value->mappings.empty()) << name;
    }
    // Nothing is expected of the result. The call passes by not writing through a pointer into the
    // destroyed store, which a memory checker would report.
    ValueTweaker::setTweakableValue("H_DISTANCE", "3", ValueTweaker::VT_Float);
}

// A cell's number is y * 10 + x, and a list takes the columns from left to right, each from top to
// bottom. For (5, 5) it starts with column 4: 44, 54, 64. The cell itself is included, so an inner
// cell has 9 entries and a corner 4. Of these cases only (9, 0) would expose x and y being
// swapped.
TEST_F(KesselFluidsTest, NeighbourListsRunColumnByColumnInsideTheGrid)
{
    auto fluids = make();
    struct Case {
        int x, y;
        std::vector<int> cells;
    };
    Case const cases[] = {
        {0, 0, {0, 10, 1, 11}},
        {5, 5, {44, 54, 64, 45, 55, 65, 46, 56, 66}},
        {9, 9, {88, 98, 89, 99}},
        {9, 0, {8, 18, 9, 19}},
    };
    for (Case const& c : cases) {
        Fluids::NeighborList const& list = fluids->mNeighborGrid->get(c.x, c.y);
        // Only the first count entries of the cells array are meaningful, so the comparison stops
        // there.
        EXPECT_EQ(std::vector<int>(list.cells, list.cells + list.count), c.cells) << c.x << "," << c.y;
    }
    // Centres count from the top-left corner, rows downward.
    EXPECT_EQ(fluids->mGrid->getCellPos(GridCell(0, 0)), Vector2(1.25f, 23.75f));
    // Column 3 has its centre at 3.5 * 2.5 = 8.75, and row 2 lies 2.5 * 2.5 = 6.25 below the top
    // edge: 25 - 6.25 = 18.75.
    EXPECT_EQ(fluids->mGrid->getCellPos(GridCell(3, 2)), Vector2(8.75f, 18.75f));
}

TEST_F(KesselFluidsTest, ConstructionMakesFiveEmptySetsAndStartsSteamDamped)
{
    auto fluids = make(8);
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(t);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->mLiveCount, 0);
        // All five sets report the full 8, which shows that the capacity is not shared between
        // fluids.
        EXPECT_EQ(set->getFreeCount(), 8);
        EXPECT_FALSE(fluids->mFluidList[t].everHadParticles);
        // Steam starts with a damping a hundred times that of the other fluids.
        EXPECT_FLOAT_EQ(set->mIntegrator.mDamping, t == FT_STEAM ? 0.01f : 0.0001f);
    }
    // Valid types run from 0 to 4, so 5 is the first one out of range and gives null instead of a
    // set.
    EXPECT_EQ(fluids->getParticlesForFluid(5), nullptr);
    EXPECT_EQ(fluids->mGrid->columns, 10);
    EXPECT_EQ(fluids->mGrid->rows, 10);
    // Half of the untuned H of 2.5.
    EXPECT_FLOAT_EQ(fluids->mConstraintDistance, 1.25f);
}

// With a capacity of 2, the third mud particle finds no slot. Callers must check the returned
// index for -1 before using it on mParticles.
TEST_F(KesselFluidsTest, AddSetsSizeHeatDrynessAndAFullSetGivesMinusOne)
{
    auto fluids = make(2);
    // The arguments after the fluid are mass, position, previous position, heat and dryness. The
    // shorter form used below leaves out the previous position and the dryness.
    int const a = fluids->addParticle(FT_MUD, 1.0f, Vector2(5, 5), Vector2(5, 6), 60.0f, 1.0f);
    ASSERT_GE(a, 0);
    Ostra::FluidParticle& p = fluids->getParticlesForFluid(FT_MUD)->mParticles[a];
    // A new particle starts at its fluid's minParticleSize, which is 1.6 for mud.
    EXPECT_FLOAT_EQ(p.mSize.X, 1.6f);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(p), 60.0f);
    EXPECT_FLOAT_EQ(Kessel::particleDryness(p), 1.0f);
    EXPECT_FLOAT_EQ(Kessel::particleOrphanTime(p), 0.0f);
    EXPECT_GE(fluids->addParticle(FT_MUD, 1.0f, Vector2(6, 5), 60.0f), 0);
    EXPECT_EQ(fluids->addParticle(FT_MUD, 1.0f, Vector2(7, 5), 60.0f), -1);
    // A fluid type outside the table is answered in the same way as a full set.
    EXPECT_EQ(fluids->addParticle(7, 1.0f, Vector2(7, 5), 60.0f), -1);
}

TEST_F(KesselFluidsTest, ANewParticleInCellZeroEntersThatCellsList)
{
    // Cell 0 is the top-left cell: a particle there must still be listed.
    auto fluids = make();
    // Column 1 / 2.5 = 0.4 and row (25 - 24) / 2.5 = 0.4 both round down to 0, so the cell number
    // is 0. That number must not be mistaken for "no cell" or "cell unchanged".
    int const i = fluids->addParticle(FT_WATER, 1.0f, Vector2(1, 24), 60.0f);
    fluids->update(1.0f / 60.0f);
    GridCell cell(0, 0);
    EXPECT_TRUE(listHas(fluids->getParticleListForFluidCell(cell), ParticleDescription{FT_WATER, i, 0}));
}

// A handle is equal to another when fluid and index agree, whatever the stamp. Removal depends on
// this to find the entry in the cell's list, since the caller's stamp may differ from the listed
// one.
TEST_F(KesselFluidsTest, RemovingErasesTheHandleWhateverItsStamp)
{
    auto fluids = make();
    int const i = fluids->addParticle(FT_WATER, 1.0f, Vector2(12, 12), 60.0f);
    fluids->update(1.0f / 60.0f);
    ParticleDescription const stamped{FT_WATER, i, 42};
    EXPECT_EQ(stamped, (ParticleDescription{FT_WATER, i, 1}));
    EXPECT_NE(stamped, (ParticleDescription{FT_STEAM, i, 42}));
    // The cell is looked up from the position after the update, because the step may have moved
    // the particle.
    GridCell cell = fluids->mGrid->getCellForPos(fluids->getParticlesForFluid(FT_WATER)->mParticles[i].mPosition);
    // The handle has to be listed first; otherwise the check after removal would pass without
    // proving anything.
    ASSERT_TRUE(listHas(fluids->getParticleListForFluidCell(cell), stamped));
    fluids->removeParticle(stamped);
    EXPECT_FALSE(listHas(fluids->getParticleListForFluidCell(cell), stamped));
    EXPECT_EQ(fluids->getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    // Again, and with handles naming nothing: no change, no crash.
    fluids->removeParticle(stamped);
    // Index 999 is past the 8 slots and type -1 is before the first fluid, so removal has to check
    // both ranges before it touches a set.
    fluids->removeParticle(ParticleDescription{FT_WATER, 999, 0});
    fluids->removeParticle(ParticleDescription{-1, 0, 0});
}

// A conversion frees the slot in the old fluid, takes one in the new fluid and swaps the handle in
// the cell list. The list is right at once, with no further update() in between.
TEST_F(KesselFluidsTest, ConversionKeepsMotionAndHeatAndMovesTheHandle)
{
    auto fluids = make();
    int const i = fluids->addParticle(FT_MUD, 1.0f, Vector2(12, 12), Vector2(12, 13), 77.0f, 0.6f);
    fluids->update(1.0f / 60.0f);
    // This is a copy, not a reference, because the conversion gives up the original slot.
    Ostra::FluidParticle const before = fluids->getParticlesForFluid(FT_MUD)->mParticles[i];
    GridCell cell = fluids->mGrid->getCellForPos(before.mPosition);

    fluids->changeParticleToFluidType(FT_CONTAMINATED_WATER, ParticleDescription{FT_MUD, i, 0});
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(FT_CONTAMINATED_WATER);
    ASSERT_EQ(set->mLiveCount, 1);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_MUD)->mLiveCount, 0);
    // The target set was empty, so the converted particle takes slot 0. Its index is in general
    // not the one it had before.
    Ostra::FluidParticle& after = set->mParticles[0];
    EXPECT_EQ(after.mPosition, before.mPosition);
    EXPECT_EQ(after.mOldPosition, before.mOldPosition);
    // particleHeat takes a non-const reference, hence the cast; the copy is only read.
    EXPECT_FLOAT_EQ(Kessel::particleHeat(after), Kessel::particleHeat(const_cast<Ostra::FluidParticle&>(before)));
    // Contaminated water never dries: its dryness starts at 0.
    EXPECT_FLOAT_EQ(Kessel::particleDryness(after), 0.0f);
    std::vector<ParticleDescription> const& list = fluids->getParticleListForFluidCell(cell);
    EXPECT_TRUE(listHas(list, ParticleDescription{FT_CONTAMINATED_WATER, 0, 0}));
    EXPECT_FALSE(listHas(list, ParticleDescription{FT_MUD, i, 0}));
    EXPECT_TRUE(fluids->mFluidList[FT_CONTAMINATED_WATER].everHadParticles);
}

// Dryness survives only if the new fluid has a dryingRate above 0. The particle goes from
// contaminated water to mud (rate 0.1) and keeps 0.7, then from mud to steam (rate 0) and drops to
// 0.
TEST_F(KesselFluidsTest, ConversionCarriesTheParticleStateAndDrynessOnlyIntoADryingFluid)
{
    auto fluids = make();
    int const c = fluids->addParticle(FT_CONTAMINATED_WATER, 1.0f, Vector2(12, 12), Vector2(12, 13), 90.0f, 0.7f);
    fluids->update(1.0f / 60.0f);
    Ostra::FluidParticle& old = fluids->getParticlesForFluid(FT_CONTAMINATED_WATER)->mParticles[c];
    // The values are set after the update, so that the step cannot change them before the
    // conversion copies them.
    old.mVelocity = Vector2(0.5f, -0.25f);
    old.mForce = Vector2(3, 4);
    old.mSize = Vector2(4.5f, 4.5f);
    // The particle accessors return references into the particle, so they can be assigned to as
    // well as read.
    Kessel::particleDensity(old) = 1.5f;
    Kessel::particleNearDensity(old) = 0.75f;
    Kessel::particleDryness(old) = 0.7f;
    Ostra::FluidParticle const before = old;
    int const cell = Kessel::particleCellIndex(old);

    fluids->changeParticleToFluidType(FT_MUD, ParticleDescription{FT_CONTAMINATED_WATER, c, 0});
    Ostra::FluidParticle& mud = fluids->getParticlesForFluid(FT_MUD)->mParticles[0];
    ASSERT_TRUE(mud.mAlive);
    EXPECT_FLOAT_EQ(mud.mMass, 1.0f);
    EXPECT_EQ(mud.mVelocity, before.mVelocity);
    EXPECT_EQ(mud.mForce, before.mForce);
    // The size of 4.5 is carried over; it does not go back to the 1.6 that a newly added mud
    // particle gets.
    EXPECT_EQ(mud.mSize, before.mSize);
    EXPECT_FLOAT_EQ(Kessel::particleDensity(mud), 1.5f);
    EXPECT_FLOAT_EQ(Kessel::particleNearDensity(mud), 0.75f);
    EXPECT_FLOAT_EQ(Kessel::particleHeat(mud), 90.0f);
    // Mud dries, so it keeps how dry the particle was.
    EXPECT_FLOAT_EQ(Kessel::particleDryness(mud), 0.7f);
    // The cell number is carried over too, so the particle still agrees with the list that holds
    // its handle before the next update.
    EXPECT_EQ(Kessel::particleCellIndex(mud), cell);

    // The damped form scales the velocity as well as the Verlet motion.
    fluids->changeParticleToFluidTypeWithDamping(FT_STEAM, ParticleDescription{FT_MUD, 0, 0}, 0.5f);
    Ostra::FluidParticle& steam = fluids->getParticlesForFluid(FT_STEAM)->mParticles[0];
    ASSERT_TRUE(steam.mAlive);
    // (0.5, -0.25) * 0.5 = (0.25, -0.125). These values are exact in binary, so no tolerance is
    // needed.
    EXPECT_EQ(steam.mVelocity, Vector2(0.25f, -0.125f));
    EXPECT_FLOAT_EQ(Kessel::particleDryness(steam), 0.0f);
    EXPECT_EQ(Kessel::particleCellIndex(steam), cell);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_MUD)->mLiveCount, 0);
}

// The old particle is removed even when the new fluid has no free slot, so a conversion can lower
// the total number of particles.
TEST_F(KesselFluidsTest, ConvertingIntoAFullFluidLosesTheParticleButMarksTheFluid)
{
    auto fluids = make(1);
    fluids->addParticle(FT_STEAM, 0.25f, Vector2(5, 5), 60.0f);
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 5), 60.0f);
    // The flag is cleared by hand so that only the conversion below can be what sets it again,
    // even though no steam particle is added.
    fluids->mFluidList[FT_STEAM].everHadParticles = false;
    fluids->changeParticleToFluidType(FT_STEAM, ParticleDescription{FT_WATER, w, 0});
    EXPECT_EQ(fluids->getParticlesForFluid(FT_WATER)->mLiveCount, 0);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_STEAM)->mLiveCount, 1);
    EXPECT_TRUE(fluids->mFluidList[FT_STEAM].everHadParticles);
}

// A removed particle's index still points at a slot inside the array, so a range check is not
// enough: conversion must also see that the slot is no longer alive. Both forms of conversion are
// tried.
TEST_F(KesselFluidsTest, ConvertingAFreedSlotBringsNothingBack)
{
    // A reaction list may name a particle removed earlier in the same list.
    auto fluids = make();
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 5), 60.0f);
    fluids->removeParticle(ParticleDescription{FT_WATER, w, 0});
    fluids->changeParticleToFluidType(FT_CONTAMINATED_WATER, ParticleDescription{FT_WATER, w, 0});
    fluids->changeParticleToFluidTypeWithDamping(FT_STEAM, ParticleDescription{FT_WATER, w, 0}, 0.01f);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_CONTAMINATED_WATER)->mLiveCount, 0);
    EXPECT_EQ(fluids->getParticlesForFluid(FT_STEAM)->mLiveCount, 0);
}

TEST_F(KesselFluidsTest, DampedConversionScalesTheMotion)
{
    auto fluids = make();
    // The previous position lies 4 above the current one. In Verlet integration that difference is
    // the motion, here 4 units downward per step.
    int const w = fluids->addParticle(FT_WATER, 1.0f, Vector2(10, 10), Vector2(10, 14), 60.0f, 0.0f);
    fluids->changeParticleToFluidTypeWithDamping(FT_STEAM, ParticleDescription{FT_WATER, w, 0}, 0.5f);
    Ostra::FluidParticle& steam = fluids->getParticlesForFluid(FT_STEAM)->mParticles[0];
    ASSERT_TRUE(steam.mAlive);
    // The mass comes from the new fluid's record, not from the water particle, which had 1.
    EXPECT_FLOAT_EQ(steam.mMass, 0.25f);
    // 4 units of motion become about 2 (the estimate is within a fraction of a percent).
    EXPECT_NEAR(steam.mOldPosition.Y - steam.mPosition.Y, 2.0f, 0.01f);
}

// One behaviour serves a pair of fluids in both orders, so each call fills two table entries with
// the same pointer. The store takes ownership of what it is given.
TEST_F(KesselFluidsTest, BehavioursAreSymmetricAndAllOwned)
{
    auto fluids = make();
    auto* first = new Fluids::CollisionBehavior();
    auto* second = new Fluids::CollisionBehavior();
    fluids->addCollisionBehavior(FT_CONTAMINATED_WATER, FT_LAVA, first);
    EXPECT_EQ(fluids->mCollisionTable[3][4], first);
    EXPECT_EQ(fluids->mCollisionTable[4][3], first);
    // The reversed order replaces both entries. The first behaviour leaves the table but stays in
    // the owning list, which has one entry per call and not per table entry, so nothing is freed
    // twice.
    fluids->addCollisionBehavior(FT_LAVA, FT_CONTAMINATED_WATER, second);
    EXPECT_EQ(fluids->mCollisionTable[3][4], second);
    EXPECT_EQ(fluids->mCollisionBehaviors.size(), 2u);  // both freed with the fluids (checked by the leak checker)
    // Type 9 has no place in the table, yet the behaviour must still be taken into the owning
    // list, as the caller has given it away.
    fluids->addCollisionBehavior(9, 1, new Fluids::CollisionBehavior());
    EXPECT_EQ(fluids->mCollisionBehaviors.size(), 3u);
}

TEST_F(KesselFluidsTest, CellsClampAndBoxesMayComeInAnyOrder)
{
    auto fluids = make();
    Kessel::Grid const& grid = *fluids->mGrid;
    // Positions outside the level are clamped to the nearest edge cell. Rows count downward, so a
    // large Y gives row 0 and a very low Y gives row 9.
    EXPECT_EQ(grid.getCellForPos(Vector2(-50, 100)), GridCell(0, 0));
    EXPECT_EQ(grid.getCellForPos(Vector2(80, -80)), GridCell(9, 9));
    // Column 3 / 2.5 = 1.2 and row (25 - 21) / 2.5 = 1.6 both round down to 1.
    EXPECT_EQ(grid.getCellForPos(Vector2(3, 21)), GridCell(1, 1));

    GridCell low, high, low2, high2;
    fluids->getBoundaryFluidCellsForAABB(AABB(Vector2(3, 3), Vector2(12, 21)), low, high);
    AABB swapped;
    // The corners are assigned one at a time to build a box whose Min is larger than its Max.
    swapped.Min = Vector2(12, 21);
    swapped.Max = Vector2(3, 3);
    fluids->getBoundaryFluidCellsForAABB(swapped, low2, high2);
    EXPECT_EQ(low, GridCell(1, 1));
    // Low is the top-left cell and high the bottom-right one, so the rows swap ends against Y. X
    // 12 gives column 4 (4.8), and the lower edge Y 3 gives row 22 / 2.5 = 8.8, so 8.
    EXPECT_EQ(high, GridCell(4, 8));
    EXPECT_EQ(low, low2);
    EXPECT_EQ(high, high2);
    // Columns end at 9. Unlike a position, a cell outside the grid is not clamped but gives an
    // empty list.
    GridCell outside(10, 0);
    EXPECT_TRUE(fluids->getParticleListForFluidCell(outside).empty());
}

// 1 / 2.5 and 0.5 / 2.5 both round down to 0, so the grid needs a minimum of one cell each way or
// there would be nowhere to list a particle.
TEST_F(KesselFluidsTest, ALevelNarrowerThanHStillHasOneCell)
{
    Fluids fluids(4, AABB(Vector2(0, 0), Vector2(1, 0.5f)));
    EXPECT_EQ(fluids.mGrid->columns, 1);
    EXPECT_EQ(fluids.mGrid->rows, 1);
    fluids.addParticle(FT_WATER, 1.0f, Vector2(0.5f, 0.25f), 60.0f);
    // This one starts outside the level and is clamped into the only cell.
    fluids.addParticle(FT_WATER, 1.0f, Vector2(5, 5), 60.0f);
    fluids.update(1.0f / 60.0f);
    // Sharing a cell does not make a pair: the two particles start about 6.5 apart, well beyond
    // the 2.5 interaction radius.
    EXPECT_EQ(fluids.mPairCount, 0);
    EXPECT_EQ(fluids.mParticleGrid->get(0, 0).size(), 2u);
}

}  // namespace
