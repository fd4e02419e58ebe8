// Raycasts through objects and cells, the material under a point, and silence.
#include "WorldObjectTestSupport.h"

#include <cmath>
#include <limits>

using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::World;

namespace {

class WorldQueriesTest : public WorldTest::ObjectWorldFixture {
protected:
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        buildWithKinds(std::vector<std::string>(12, std::string(26, '.')));
    }

    bool cast(Vector2 from, Vector2 to, float minCell = 0.0f, std::vector<TC::MaterialType> pass = {},
              Ostra::SharedPtr<Ostra::Callback> filter = Ostra::SharedPtr<Ostra::Callback>())
    {
        results = World::RaycastResults();
        return world->raycast(from, to, minCell, filter, pass, results);
    }

    World::RaycastResults results;
};

TEST_F(WorldQueriesTest, ARayStopsAtTheFirstSolidCellItWalksThrough)
{
    paint(12, 6, {"A"});
    paint(14, 6, {"D"});
    struct Case {
        std::vector<TC::MaterialType> pass;
        int hitColumn;
        TC::MaterialType material;
    };
    for (Case const& c : {Case{{}, 12, TC::MT_ALGAE}, Case{{TC::MT_ALGAE}, 14, TC::MT_DIRT}}) {
        EXPECT_TRUE(cast(centreOf(4, 6), centreOf(20, 6), 0.0f, c.pass));
        EXPECT_EQ(results.object, nullptr);
        EXPECT_EQ(results.cell, GridCell(c.hitColumn, 6));
        EXPECT_EQ(results.material, c.material);
        EXPECT_EQ(results.point, centreOf(c.hitColumn, 6));
        EXPECT_FLOAT_EQ(results.distance, (centreOf(c.hitColumn, 6) - centreOf(4, 6)).length());
    }
}

TEST_F(WorldQueriesTest, TheEndCellAndTheStartCellsCloseByDoNotStopTheRay)
{
    paint(10, 6, {"R"});
    // Start and end in one solid cell: no walk at all.
    EXPECT_FALSE(cast(centreOf(10, 6), centreOf(10, 6) + Vector2(0.2f, 0.1f)));
    // Ending inside the only solid cell: the end cell is not visited.
    EXPECT_FALSE(cast(centreOf(4, 6), centreOf(10, 6)));
    EXPECT_EQ(results.point, centreOf(10, 6));
    EXPECT_FLOAT_EQ(results.distance, (centreOf(10, 6) - centreOf(4, 6)).length() + 0.01f);
    // A cell 1.6 units from the start is skipped at a minimum of 2; the next one counts.
    paint(12, 6, {"D"});
    EXPECT_TRUE(cast(centreOf(8, 6), centreOf(20, 6), 2.0f));
    EXPECT_EQ(results.cell, GridCell(12, 6));
}

TEST_F(WorldQueriesTest, AnObjectNearerThanTheGroundIsReportedWithItsNormalACellInFrontReplacesIt)
{
    auto* wall = addProbe("wall", centreOf(12, 6), 1.0f);
    EXPECT_TRUE(cast(centreOf(4, 6), centreOf(20, 6)));
    EXPECT_EQ(results.object, wall);
    EXPECT_NEAR(results.point.X, centreOf(12, 6).X - 1.0f, 1e-4f);
    EXPECT_NEAR(std::abs(results.normal.X), 1.0f, 1e-4f);
    EXPECT_NEAR(results.normal.Y, 0.0f, 1e-4f);
    EXPECT_NEAR(results.distance, (centreOf(12, 6).X - 1.0f) - centreOf(4, 6).X, 1e-4f);

    paint(8, 6, {"D"});
    EXPECT_TRUE(cast(centreOf(4, 6), centreOf(20, 6)));
    EXPECT_EQ(results.object, nullptr);
    EXPECT_EQ(results.cell, GridCell(8, 6));
    EXPECT_EQ(results.point, centreOf(8, 6));

    // A filter may leave the object out.
    struct Skip {
        void onCandidate(void* data) { static_cast<World::RaycastFilterParameters*>(data)->skip = true; }
    } skip;
    paint(8, 6, {"."});
    EXPECT_FALSE(cast(centreOf(4, 6), centreOf(20, 6), 0.0f, {}, Ostra::makeCallback(&skip, &Skip::onCandidate)));
}

TEST_F(WorldQueriesTest, RaysFromFarAwayWalkOnlyTheCellsInsideTheGrid)
{
    paint(12, 6, {"R"});
    // A million units away: over a million cells to walk, almost all outside.
    EXPECT_TRUE(cast(Vector2(-1e6f, centreOf(12, 6).Y), centreOf(20, 6)));
    EXPECT_EQ(results.cell, GridCell(12, 6));
    // Ends beyond the int range: the walk is bounded by the grid, not by the ends.
    float const huge = 1e30f;
    EXPECT_FALSE(cast(Vector2(-huge, -huge), Vector2(-huge, huge)));
    cast(Vector2(-huge, centreOf(12, 6).Y), Vector2(huge, centreOf(12, 6).Y));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    cast(Vector2(nan, nan), centreOf(20, 6));
}

// A ray from off the grid steps from its own start cell like any other: from
// 40 columns left of the grid to cell (20, 10) the float steps of a sixth of a
// row fall just short of row 9 at column 14, so the ray meets rock there.
TEST_F(WorldQueriesTest, ARayFromOffTheGridTakesEveryStepFromItsStartCell)
{
    paint(14, 8, {"R"});
    Tarrow::Grid const& g = *world->mGrid;
    auto at = [&g](float column, float row) {
        return Vector2(g.origin.X + column * g.cellWidth, g.origin.Y + row * g.cellHeight);
    };
    EXPECT_TRUE(cast(at(-40.5f, 0.5f), at(20.5f, 10.5f)));
    EXPECT_EQ(results.cell, GridCell(14, 8));
}

TEST_F(WorldQueriesTest, TheMaterialAtAPointOffTheGridIsThatOfTheNearestEdgeCell)
{
    paint(0, 5, {"R"});
    paint(0, world->mGrid->rows - 1, {"I"});
    EXPECT_EQ(world->getMaterialForPosition(centreOf(0, 5) - Vector2(50.0f, 0.0f)), TC::MT_ROCK);
    EXPECT_EQ(world->getMaterialForPosition(Vector2(-1000.0f, -1000.0f)), TC::MT_ICE);
    EXPECT_EQ(world->getMaterialForPosition(centreOf(3, 3)), TC::MT_EMPTY);
    World empty(0.8f, 80);
    EXPECT_EQ(empty.getMaterialForPosition(Vector2(0, 0)), TC::MT_EMPTY);
}

// The filter sees every object in order, with skip cleared, before the box
// test; a cell hit leaves the normal as it was and an object hit the cell.
TEST_F(WorldQueriesTest, TheFilterSeesEveryObjectAndHitsLeaveTheOtherFieldsAlone)
{
    auto* near = addProbe("near", centreOf(10, 6), 1.0f);
    auto* far = addProbe("far", centreOf(10, 1), 0.5f);  // off the ray's box
    struct Filter {
        void onCandidate(void* data)
        {
            auto* record = static_cast<World::RaycastFilterParameters*>(data);
            seen.push_back(record->candidate);
            clearOnEntry = clearOnEntry && !record->skip;
        }
        std::vector<Tarrow::InteractiveObject*> seen;
        bool clearOnEntry = true;
    } filter;
    std::vector<TC::MaterialType> pass;

    results = World::RaycastResults();
    results.cell = GridCell(-7, -7);
    Ostra::SharedPtr<Ostra::Callback> const onCandidate = Ostra::makeCallback(&filter, &Filter::onCandidate);
    EXPECT_TRUE(world->raycast(centreOf(4, 6), centreOf(20, 6), 0.0f, onCandidate, pass, results));
    EXPECT_EQ(filter.seen, (std::vector<Tarrow::InteractiveObject*>{near, far}));
    EXPECT_TRUE(filter.clearOnEntry);
    EXPECT_EQ(results.object, near);
    EXPECT_EQ(results.cell, GridCell(-7, -7)) << "an object hit leaves the cell";

    // A row that passes no object.
    paint(6, 3, {"R"});
    results = World::RaycastResults();
    results.normal = Vector2(5, 5);
    EXPECT_TRUE(
        world->raycast(centreOf(4, 3), centreOf(20, 3), 0.0f, Ostra::SharedPtr<Ostra::Callback>(), pass, results));
    EXPECT_EQ(results.object, nullptr);
    EXPECT_EQ(results.cell, GridCell(6, 3));
    EXPECT_EQ(results.normal, Vector2(5, 5)) << "a cell hit leaves the normal";
}

}  // namespace
