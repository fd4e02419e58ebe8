/*
 * Pins the values of the shared constants, so that an accidental edit fails here before it shows
 * up in play. It checks that derived numbers agree with their sources, that the vectors hold their
 * values, and that a negative zero still behaves as zero.
 */
#include "earlier_game/world/KesselConstants.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KesselConstantsTest, DerivedValuesAgree)
{
    using namespace KesselConstants;
    EXPECT_FLOAT_EQ(H_DISTANCE_SQR, H_DISTANCE * H_DISTANCE);
    EXPECT_FLOAT_EQ(H_DISTANCE_SQR, 6.25f);
    // The block size is kept as a shift, so 32 here means a shift of 5.
    EXPECT_EQ(1 << VIS_BLOCK_SHIFT_SIZE, 32);
    EXPECT_FLOAT_EQ(PhysicsUpdateRate, 1.0f / 60.0f);
    EXPECT_EQ(NUM_PARTICLES, 400);
}

TEST(KesselConstantsTest, VectorsHoldTheirValuesFromStart)
{
    using namespace KesselConstants;
    // Gravity seeds the fluids diagonally until the first tilt reading.
    EXPECT_FLOAT_EQ(GRAVITY.X, -10.0f);
    EXPECT_FLOAT_EQ(GRAVITY.Y, -10.0f);
    EXPECT_FLOAT_EQ(PORTAL_TOUCH_SIZE_IN_GRID_CELLS.X, 26.0f);
    EXPECT_FLOAT_EQ(GRUMBO_OFFSET.X, -3.3f);
    EXPECT_FLOAT_EQ(GRUMBO_OFFSET.Y, -4.6f);
    EXPECT_FLOAT_EQ(MUDLIN_OFFSET.Y, -5.0f);
}

TEST(KesselConstantsTest, CameraBufferIsNegativeZeroActingAsZero)
{
    float const buffer = KesselConstants::CAMERA_SCROLL_EXTRA_BUFFER;
    // Only the sign bit tells -0.0 from 0.0; comparison and addition treat them alike, so the sign
    // must be checked separately.
    EXPECT_TRUE(std::signbit(buffer));
    EXPECT_TRUE(buffer == 0.0f);
    EXPECT_FALSE(buffer < 0.0f);
    EXPECT_EQ(5.0f + buffer, 5.0f);
}

TEST(KesselConstantsTest, EveryOffsetAndSpeedVectorHoldsItsValue)
{
    using namespace KesselConstants;
    // Each row refers to the constant itself and carries its name, so a failure says which vector
    // is wrong.
    struct Row {
        char const* name;
        Ostra::Vector2 const& value;
        float x, y;
    } const rows[] = {
        {"TILE_SPEED", TILE_SPEED, 0.005f, 0.0025f},
        {"SETTINGS_OFFSET", SETTINGS_OFFSET, 1.0f, 0.0f},
        {"MUDLIN_OFFSET", MUDLIN_OFFSET, 0.0f, -5.0f},
        {"GRUMBO_OFFSET", GRUMBO_OFFSET, -3.3f, -4.6f},
        {"MUDLIN_SPOUT_OFFSET", MUDLIN_SPOUT_OFFSET, -4.0f, 8.0f},
        {"GRUMBO_SPOUT_OFFSET", GRUMBO_SPOUT_OFFSET, 7.5f, 5.85f},
        {"GRUMBO_FOOD_OFFSET", GRUMBO_FOOD_OFFSET, 5.0f, -4.85f},
        {"PORTAL_TOUCH_SIZE_IN_GRID_CELLS", PORTAL_TOUCH_SIZE_IN_GRID_CELLS, 26.0f, 26.0f},
    };
    for (Row const& row : rows) {
        EXPECT_FLOAT_EQ(row.value.X, row.x) << row.name;
        EXPECT_FLOAT_EQ(row.value.Y, row.y) << row.name;
    }
    // The numeric values are pinned as well, so reordering the enumerators or inserting one ahead
    // of them fails here.
    EXPECT_EQ(ST_MUDLIN, 0);
    EXPECT_EQ(ST_GRUMBO, 1);
    EXPECT_EQ(ST_LOST, 2);
    EXPECT_EQ(ST_QUORREL, 3);
}
