#include "game/world/FluidNeighborSearch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarrow {

void FluidNeighborSearch::reserve(int slots)
{
    size_t const n = static_cast<size_t>(std::max(slots, 0));
    mEntryX.assign(n + 3, 0.0f);
    mEntryY.assign(n + 3, 0.0f);
    mEntryKey.assign(n + 3, 0);
    mEntryFluid.assign(n + 3, 0);
    mEntryBlocksSteam.assign(n + 3, 0);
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
    int const steamMask = steamLeads ? -1 : 0;
    float const* entryX = mEntryX.data();
    float const* entryY = mEntryY.data();
    int const* entryKey = mEntryKey.data();
    int const* entryBlocksSteam = mEntryBlocksSteam.data();
    int* found = mFound.data();
    int count = 0;
    for (int column = std::max(cellX - 1, 0); column <= std::min(cellX + 1, mColumns - 1); ++column) {
        int const begin = mCellStart[static_cast<size_t>(column * mRows + top)];
        int const end = mCellStart[static_cast<size_t>(column * mRows + bottom + 1)];
        int m = begin;
#if defined(__SSE2__)
        // Each candidate is written and kept only when it qualifies; the lanes
        // past the run's end (the padding, or the next cells) never do.
        __m128 const vax = _mm_set1_ps(ax);
        __m128 const vay = _mm_set1_ps(ay);
        __m128 const vh2 = _mm_set1_ps(hSquared);
        __m128i const vkeyA = _mm_set1_epi32(keyA);
        __m128i const vsteam = _mm_set1_epi32(steamMask);
        __m128i const vend = _mm_set1_epi32(end);
        __m128i const lanes = _mm_set_epi32(3, 2, 1, 0);
        alignas(16) int keep[4];
        for (; m < end; m += 4) {
            __m128 const dx = _mm_sub_ps(_mm_loadu_ps(entryX + m), vax);
            __m128 const dy = _mm_sub_ps(_mm_loadu_ps(entryY + m), vay);
            __m128 const d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            __m128i const keys = _mm_loadu_si128(reinterpret_cast<__m128i const*>(entryKey + m));
            __m128i const blocked =
                _mm_and_si128(vsteam, _mm_loadu_si128(reinterpret_cast<__m128i const*>(entryBlocksSteam + m)));
            __m128i ok = _mm_and_si128(_mm_cmpgt_epi32(keys, vkeyA), _mm_castps_si128(_mm_cmplt_ps(d2, vh2)));
            ok = _mm_andnot_si128(blocked, ok);
            ok = _mm_and_si128(ok, _mm_cmplt_epi32(_mm_add_epi32(lanes, _mm_set1_epi32(m)), vend));
            _mm_store_si128(reinterpret_cast<__m128i*>(keep), ok);
            for (int l = 0; l < 4; ++l) {
                found[count] = m + l;
                count -= keep[l];  // a kept lane is all ones: -1
            }
        }
#else
        for (; m < end; ++m) {
            float const dx = entryX[m] - ax;
            float const dy = entryY[m] - ay;
            float const d2 = dx * dx + dy * dy;
            bool const qualifies =
                (entryKey[m] > keyA) & (d2 < hSquared) & ((steamMask & entryBlocksSteam[m]) == 0);
            found[count] = m;
            count += qualifies ? 1 : 0;
        }
#endif
    }
    return count;
}

}  // namespace Tarrow
