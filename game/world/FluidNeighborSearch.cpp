#include "game/world/FluidNeighborSearch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarrow {

#if defined(__SSE2__)
namespace {

// For each 4-bit mask of kept lanes, those lanes' numbers in order (the rest
// repeat the last, written past the kept ones and overwritten later) and how many there are.
__m128i const kPackedLanes[16] = {
    _mm_set_epi32(0, 0, 0, 0), _mm_set_epi32(0, 0, 0, 0), _mm_set_epi32(1, 1, 1, 1), _mm_set_epi32(1, 1, 1, 0),
    _mm_set_epi32(2, 2, 2, 2), _mm_set_epi32(2, 2, 2, 0), _mm_set_epi32(2, 2, 2, 1), _mm_set_epi32(2, 2, 1, 0),
    _mm_set_epi32(3, 3, 3, 3), _mm_set_epi32(3, 3, 3, 0), _mm_set_epi32(3, 3, 3, 1), _mm_set_epi32(3, 3, 1, 0),
    _mm_set_epi32(3, 3, 3, 2), _mm_set_epi32(3, 3, 2, 0), _mm_set_epi32(3, 3, 2, 1), _mm_set_epi32(3, 2, 1, 0),
};
int const kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Appends the entries among the `mask`'s four lanes from `m` to `found` at `count`.
inline void keepLanes(int* found, int& count, int m, int mask)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(found + count), _mm_add_epi32(_mm_set1_epi32(m), kPackedLanes[mask]));
    count += kLaneCount[mask];
}

}  // namespace
#endif

void FluidNeighborSearch::reserve(int slots)
{
    size_t const n = static_cast<size_t>(std::max(slots, 0));
    mEntryX.assign(n + kPadding, 0.0f);
    mEntryY.assign(n + kPadding, 0.0f);
    mEntryKey.assign(n + kPadding, 0);
    mEntryFluid.assign(n + kPadding, 0);
    mEntrySteamKey.assign(n + kPadding, 0);
    mFound.assign(n + 4, 0);
    mCount = 0;
}

void FluidNeighborSearch::setGrid(int columns, int rows)
{
    mColumns = columns;
    mRows = rows;
    mCellStart.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, 0);
    mCount = 0;
}

int FluidNeighborSearch::collect(int keyA, float ax, float ay, float hSquared, bool steamLeads, int cellX, int cellY)
{
    int const top = std::max(cellY - 1, 0);
    int const bottom = std::min(cellY + 1, mRows - 1);
    float const* entryX = mEntryX.data();
    float const* entryY = mEntryY.data();
    // No key is below kBelowEveryKey: to a steam leader a blocked entry is never a later one.
    int const* entryKey = steamLeads ? mEntrySteamKey.data() : mEntryKey.data();
    int* found = mFound.data();
    int count = 0;
#if defined(__SSE2__)
    __m128 const vax = _mm_set1_ps(ax);
    __m128 const vay = _mm_set1_ps(ay);
    __m128 const vh2 = _mm_set1_ps(hSquared);
    __m128i const vkeyA = _mm_set1_epi32(keyA);
    // The lanes of a group that qualify: a higher key and closer than h.
    auto qualifying = [&](int m) {
        __m128 const dx = _mm_sub_ps(_mm_loadu_ps(entryX + m), vax);
        __m128 const dy = _mm_sub_ps(_mm_loadu_ps(entryY + m), vay);
        __m128 const d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        __m128i const keys = _mm_loadu_si128(reinterpret_cast<__m128i const*>(entryKey + m));
        return _mm_movemask_ps(
            _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(keys, vkeyA)), _mm_cmplt_ps(d2, vh2)));
    };
#endif
    for (int column = std::max(cellX - 1, 0); column <= std::min(cellX + 1, mColumns - 1); ++column) {
        int const begin = mCellStart[static_cast<size_t>(column * mRows + top)];
        int const end = mCellStart[static_cast<size_t>(column * mRows + bottom + 1)];
        int m = begin;
#if defined(__SSE2__)
        for (; m + 4 <= end; m += 4) {
            keepLanes(found, count, m, qualifying(m));
        }
        // The last group reads past the run's end (the padding, or the next
        // cells): those lanes never count.
        if (m < end) {
            keepLanes(found, count, m, qualifying(m) & ((1 << (end - m)) - 1));
        }
#else
        for (; m < end; ++m) {
            float const dx = entryX[m] - ax;
            float const dy = entryY[m] - ay;
            float const d2 = dx * dx + dy * dy;
            found[count] = m;
            count += (entryKey[m] > keyA) & (d2 < hSquared) ? 1 : 0;
        }
#endif
    }
    return count;
}

}  // namespace Tarrow
