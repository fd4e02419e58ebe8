// Pieces both particle fluid solvers (the game's and the earlier game's) build
// on: the cell count of their neighbour grid, the bit-level square root of
// their pair loops, the 3 x 3 neighbour lists and the delivery of collision
// records to their receivers.
#pragma once

#include "game/world/IndexGrid.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarrow {
namespace FluidGridTools {

// A tuned H that is tiny (or not above 0) over a big level would ask for an
// absurd allocation; coarser cells keep every partner inside the 3 x 3 block,
// so capping is safe.
constexpr float kMaxCellsPerAxis = 4096.0f;

// floor(|extent| / h) as a cell count of at least 1: bounds narrower than h
// (or a non-positive h) still give one cell covering them, so every clamped
// cell lookup names a real cell.
inline int cellCount(float extent, float h)
{
    float const n = std::floor(std::fabs(extent) / h);
    if (!(n >= 1.0f)) {
        return 1;
    }
    return static_cast<int>(std::min(n, kMaxCellsPerAxis));
}

// A float's exponent sits in its high bits, so halving the bit pattern's
// distance from 1.0 halves the exponent: a square root that is exact at even
// powers of two and a little high in between. 64-bit arithmetic keeps any
// input, even a negative float, clear of overflow.
inline float fastSqrt(float squared)
{
    int32_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    int64_t const one = 0x3F800000;
    int32_t const rootBits = static_cast<int32_t>(((static_cast<int64_t>(bits) - one) >> 1) + one);
    float root;
    std::memcpy(&root, &rootBits, sizeof root);
    return root;
}

#if defined(__SSE2__)
// fastSqrt of four squared distances at once. A sum of squares is never
// negative (and a NaN made by arithmetic is a quiet one), so 32-bit lanes
// cannot overflow where fastSqrt uses 64 bits: the same bits come out.
inline __m128 fastSqrt4(__m128 squared)
{
    __m128i const one = _mm_set1_epi32(0x3F800000);
    return _mm_castsi128_ps(_mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(_mm_castps_si128(squared), one), 1), one));
}
#endif

// For every cell (x outer, y inner) the cells of its 3 x 3 block that lie
// inside the grid, as linear indices in the same x-outer order. `List` has
// `int count` and `int cells[9]`.
template <typename List>
void fillNeighborLists(IndexGrid<List>& lists, int columns, int rows)
{
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y) {
            List& list = lists.get(x, y);
            list.count = 0;
            for (int nx = x - 1; nx <= x + 1; ++nx) {
                for (int ny = y - 1; ny <= y + 1; ++ny) {
                    if (nx >= 0 && nx < columns && ny >= 0 && ny < rows) {
                        list.cells[list.count++] = nx + ny * columns;
                    }
                }
            }
        }
    }
}

// Hands the step's records to their receivers: the general list to `general`
// (when set; left as it is otherwise), then each behaviour's list to its
// callback, and empties them. Receivers get copies and may add, remove or
// convert particles, register behaviours or drop their own callback handle:
// a handle is held for each call and the behaviour list is indexed afresh.
template <typename Record, typename Behavior>
void deliverCollisionRecords(Ostra::SharedPtr<Ostra::Callback> const& general, std::vector<Record>& records,
                             std::vector<Behavior*> const& behaviors)
{
    if (general.get()) {
        Ostra::SharedPtr<Ostra::Callback> callback = general;
        std::vector<Record> copy = records;
        callback->invoke(&copy);
        records.clear();
    }
    for (size_t k = 0; k < behaviors.size(); ++k) {
        Behavior* behavior = behaviors[k];
        if (behavior->records.empty()) {
            continue;
        }
        if (behavior->callback.get()) {
            Ostra::SharedPtr<Ostra::Callback> callback = behavior->callback;
            std::vector<Record> copy = behavior->records;
            callback->invoke(&copy);
        }
        behavior->records.clear();
    }
}

}  // namespace FluidGridTools
}  // namespace Tarrow
