// The pieces both fluid solvers share: the four-lane bit-level root against
// the one-at-a-time root, and the neighbour search (filled entry by entry or
// through a Filler) against the plain rule it speeds up: for a
// particle, every later entry (higher key) of its 3 x 3 cell block closer than
// h, column by column and in list order, skipping entries that block steam
// when steam leads. Random grids cover runs of every length (the search
// works in groups of candidates), border cells, blocked entries and a key
// at either end of the range.
#include "game/world/FluidGridTools.h"
#include "game/world/FluidNeighborSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

using Tarrow::FluidNeighborSearch;

namespace {

#if defined(__SSE2__)
// Every value a sum of squares can take: zero, subnormals, the ends of the
// range, infinity and the quiet NaN of an invalid operation.
TEST(FluidGridToolsFastSqrt4, GivesTheBitsOfTheOneAtATimeRoot)
{
    std::vector<float> values{0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              1e-40f,
                              std::numeric_limits<float>::min(),
                              1e-8f,
                              0.25f,
                              1.0f,
                              1.5625f,
                              2.0f,
                              6.25f,
                              12345.678f,
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity() - std::numeric_limits<float>::infinity()};
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> bits(0u, 0x7F7FFFFFu);  // every finite non-negative float
    for (int k = 0; k < 4000; ++k) {
        uint32_t const b = bits(rng);
        float v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    while (values.size() % 4 != 0) {
        values.push_back(1.0f);
    }
    for (size_t k = 0; k < values.size(); k += 4) {
        alignas(16) float roots[4];
        _mm_store_ps(roots, Tarrow::FluidGridTools::fastSqrt4(_mm_loadu_ps(&values[k])));
        for (size_t l = 0; l < 4; ++l) {
            float const expected = Tarrow::FluidGridTools::fastSqrt(values[k + l]);
            uint32_t expectedBits;
            uint32_t gotBits;
            std::memcpy(&expectedBits, &expected, sizeof expectedBits);
            std::memcpy(&gotBits, &roots[l], sizeof gotBits);
            ASSERT_EQ(gotBits, expectedBits) << "of " << values[k + l];
        }
    }
}
#endif

struct Entry {
    float x;
    float y;
    int key;
    int fluid;
    bool blocksSteam;
};

struct Case {
    int columns;
    int rows;
    int maxPerCell;  // each cell holds 0..maxPerCell entries
    float spread;    // positions within this many cells of the cell's corner (above 1: reaching past it)
    unsigned seed;
};

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.columns << " x " << c.rows << " cells of up to " << c.maxPerCell << ", spread " << c.spread << ", seed "
        << c.seed;
}

class FluidNeighborSearchTest : public testing::TestWithParam<Case> {};

TEST_P(FluidNeighborSearchTest, FindsWhatOnePairAtATimeFinds)
{
    Case const c = GetParam();
    float const cellSize = 2.5f;
    float const hSquared = 6.25f;
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    // Cells in fill order (column by column, each top to bottom), with their entries in list order.
    std::vector<std::vector<Entry>> cells(static_cast<size_t>(c.columns * c.rows));
    int total = 0;
    for (auto& cell : cells) {
        cell.resize(rng() % static_cast<unsigned>(c.maxPerCell + 1));
        total += static_cast<int>(cell.size());
    }
    // Keys: a shuffled range, so list order says nothing about key order.
    std::vector<int> keys(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k) {
        keys[static_cast<size_t>(k)] = k;
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    int next = 0;
    for (int x = 0; x < c.columns; ++x) {
        for (int y = 0; y < c.rows; ++y) {
            for (Entry& e : cells[static_cast<size_t>(x * c.rows + y)]) {
                e.x = (static_cast<float>(x) + c.spread * unit(rng)) * cellSize;
                e.y = (static_cast<float>(y) + c.spread * unit(rng)) * cellSize;
                e.key = keys[static_cast<size_t>(next++)];
                e.fluid = e.key % 3;
                e.blocksSteam = rng() % 3 == 0;
            }
        }
    }
    // One entry sits exactly on another (distance 0 qualifies); one is not a number (never qualifies).
    for (auto& cell : cells) {
        if (cell.size() >= 3) {
            cell[1].x = cell[0].x;
            cell[1].y = cell[0].y;
            cell.back().x = std::numeric_limits<float>::quiet_NaN();
            break;
        }
    }

    FluidNeighborSearch search;
    search.reserve(total);
    search.setGrid(c.columns, c.rows);
    FluidNeighborSearch::Filler fill = search.filler();
    std::vector<Entry> flat;
    for (int x = 0; x < c.columns; ++x) {
        for (int y = 0; y < c.rows; ++y) {
            fill.startCell(x, y);
            for (Entry const& e : cells[static_cast<size_t>(x * c.rows + y)]) {
                fill.add(e.x, e.y, e.key, e.fluid, e.blocksSteam);
                flat.push_back(e);
            }
        }
    }
    search.finish(fill);

    int checkedPartners = 0;
    int index = 0;
    for (int x = 0; x < c.columns; ++x) {
        for (int y = 0; y < c.rows; ++y) {
            for (Entry const& a : cells[static_cast<size_t>(x * c.rows + y)]) {
                for (bool steamLeads : {false, true}) {
                    std::vector<int> expected;
                    int e = 0;
                    for (int cx = 0; cx < c.columns; ++cx) {
                        for (int cy = 0; cy < c.rows; ++cy) {
                            bool const inBlock = std::abs(cx - x) <= 1 && std::abs(cy - y) <= 1;
                            for (Entry const& b : cells[static_cast<size_t>(cx * c.rows + cy)]) {
                                float const dx = b.x - a.x;
                                float const dy = b.y - a.y;
                                if (inBlock && b.key > a.key && dx * dx + dy * dy < hSquared &&
                                    !(steamLeads && b.blocksSteam)) {
                                    expected.push_back(e);
                                }
                                ++e;
                            }
                        }
                    }
                    int const found = search.collect(a.key, a.x, a.y, hSquared, steamLeads, x, y);
                    std::vector<int> got;
                    for (int k = 0; k < found; ++k) {
                        got.push_back(search.partner(k));
                    }
                    ASSERT_EQ(got, expected) << "entry " << index << " steam " << steamLeads;
                    for (int p : got) {
                        EXPECT_EQ(search.entryKey(p), flat[static_cast<size_t>(p)].key);
                        EXPECT_EQ(search.entryFluid(p), flat[static_cast<size_t>(p)].fluid);
                    }
                    checkedPartners += found;
                }
                ++index;
            }
        }
    }
    if (c.maxPerCell >= 4) {
        EXPECT_GT(checkedPartners, 0);  // the case meets real partners, not only empty lists
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, FluidNeighborSearchTest,
                         testing::Values(Case{1, 1, 9, 1.0f, 1u},      // one cell: every run starts and ends at the borders
                                         Case{3, 4, 3, 1.0f, 2u},      // short runs (0..3, shorter than a group)
                                         Case{6, 5, 9, 1.0f, 3u},      // runs of every length up to 27
                                         Case{5, 7, 14, 0.6f, 4u},     // crowded cells, most pairs within h
                                         Case{8, 3, 6, 1.0f, 5u},      // a wide, flat grid
                                         // Runs around the lengths read as whole groups (8 and 16) and just past them.
                                         Case{7, 3, 6, 1.0f, 8u},
                                         // Entries reaching past their cells, so those just past a run lie within h.
                                         Case{6, 6, 7, 2.0f, 7u},
                                         Case{4, 4, 0, 1.0f, 6u}));    // no entries at all

}  // namespace
