// Tarrow::FluidNeighborSearch — the neighbour search of both particle fluid
// solvers (the game's and the earlier game's): which later particles lie within
// h of a particle, in the exact order the solvers' pair rules depend on.
//
// A solver keeps one cell list per grid cell and visits, for a particle, the
// cells of its 3 x 3 block column by column, each column top to bottom, and
// each cell's list in list order. Once per step the solver copies every cell
// list, column by column and in list order, into this object's flat entry
// arrays (a Filler: startCell / add, then finish), with what the search reads of each
// particle: position, key and whether steam may pair with it. The three cells
// of one column of a block are then one run of entries, searched four at a time
// (SSE2 where there is one) without a branch per candidate.
//
// Keys: fluid x particles per fluid + slot, so that "key B above key A" is the
// solvers' "B comes after A" (a higher fluid, or the same fluid and a higher
// slot) and every couple is found once, from its lower partner.
//
// The comparisons are the same IEEE operations as one pair at a time, so what
// is found, and in which order, does not depend on how it was searched.
// Memory: sized once by reserve() and setGrid(); nothing allocates per step.
// Main (game) thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarrow {

class FluidNeighborSearch {
public:
    // Room for `slots` particles (entries and partners).
    void reserve(int slots);
    // A grid of `columns` x `rows` cells; the entries are empty until the next fill.
    void setGrid(int columns, int rows);

    // Filling, once per step, through a local object whose count and array
    // pointers stay in registers (stores to the entries could otherwise be
    // taken to change members, reloading them after every entry): filler();
    // then for every column x, for every row y, startCell(x, y) and add() for
    // each particle of that cell in list order; finish(filler) at the end.
    class Filler {
    public:
        void startCell(int x, int y) { mCellStart[x * mRows + y] = mCount; }
        // `blocksSteam`: a steam particle leading the couple does not pair with it.
        void add(float x, float y, int key, int fluid, bool blocksSteam)
        {
            int const e = mCount++;
            mX[e] = x;
            mY[e] = y;
            mKey[e] = key;
            mFluid[e] = fluid;
            // A steam leader compares its key with this one: below every key when blocked.
            mSteamKey[e] = blocksSteam ? kBelowEveryKey : key;
        }

    private:
        friend class FluidNeighborSearch;
        int mRows = 0;
        int mCount = 0;
        int* mCellStart = nullptr;
        float* mX = nullptr;
        float* mY = nullptr;
        int* mKey = nullptr;
        int* mFluid = nullptr;
        int* mSteamKey = nullptr;
    };
    Filler filler()
    {
        Filler f;
        f.mRows = mRows;
        f.mCellStart = mCellStart.data();
        f.mX = mEntryX.data();
        f.mY = mEntryY.data();
        f.mKey = mEntryKey.data();
        f.mFluid = mEntryFluid.data();
        f.mSteamKey = mEntrySteamKey.data();
        return f;
    }
    void finish(Filler const& f)
    {
        mCount = f.mCount;
        mCellStart[static_cast<std::size_t>(mColumns * mRows)] = mCount;
    }

    // The partners of the particle `keyA` at (ax, ay) in cell (cellX, cellY):
    // entries with a higher key, closer than sqrt(hSquared) and, when
    // `steamLeads`, not blocking steam; in visiting order. Returns their count;
    // partner(c) is the entry index of the c-th one.
    int collect(int keyA, float ax, float ay, float hSquared, bool steamLeads, int cellX, int cellY);
    int partner(int c) const { return mFound[static_cast<std::size_t>(c)]; }
    // The partners as one array; up to three slots past the count hold entry
    // indices too (of other candidates), so it may be read in groups of four.
    int const* partners() const { return mFound.data(); }

    // The entry arrays, by entry index.
    float entryX(int e) const { return mEntryX[static_cast<std::size_t>(e)]; }
    float entryY(int e) const { return mEntryY[static_cast<std::size_t>(e)]; }
    int entryKey(int e) const { return mEntryKey[static_cast<std::size_t>(e)]; }
    int entryFluid(int e) const { return mEntryFluid[static_cast<std::size_t>(e)]; }
    float const* entryXs() const { return mEntryX.data(); }
    float const* entryYs() const { return mEntryY.data(); }
    int const* entryKeys() const { return mEntryKey.data(); }
    int const* entryFluids() const { return mEntryFluid.data(); }

private:
    static constexpr int kBelowEveryKey = -2147483647 - 1;
    // Entry arrays run on past the last entry for reads in groups: a short
    // run is read as up to four whole groups.
    static constexpr int kPadding = 16;

    int mColumns = 0;
    int mRows = 0;
    int mCount = 0;
    // Where each cell's entries start, by column x rows + row; one more for the end.
    std::vector<int> mCellStart;
    // Padded by kPadding.
    std::vector<float> mEntryX;
    std::vector<float> mEntryY;
    std::vector<int> mEntryKey;
    std::vector<int> mEntryFluid;
    // The key as a steam leader sees it: kBelowEveryKey for an entry that
    // blocks steam, so one comparison tells both.
    std::vector<int> mEntrySteamKey;
    // Partners of the last collect; room for a group of four past the last kept.
    std::vector<int> mFound;
};

// collect() runs once per particle per step inside the solvers' pair loops:
// defined here so that it is inlined there (a call would spill the loop's state).

#if defined(__SSE2__)
namespace FluidNeighborSearchLanes {

// For each 4-bit mask of kept lanes, those lanes' numbers in order (the rest
// repeat the last, written past the kept ones and overwritten later) and how many there are.
alignas(16) inline constexpr int kPacked[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 1, 1}, {2, 2, 2, 2}, {0, 2, 2, 2}, {1, 2, 2, 2}, {0, 1, 2, 2},
    {3, 3, 3, 3}, {0, 3, 3, 3}, {1, 3, 3, 3}, {0, 1, 3, 3}, {2, 3, 3, 3}, {0, 2, 3, 3}, {1, 2, 3, 3}, {0, 1, 2, 3},
};
inline constexpr int kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Appends the entries among the `mask`'s four lanes from `m` to `found` at `count`.
inline void keep(int* found, int& count, int m, int mask)
{
    __m128i const lanes = _mm_load_si128(reinterpret_cast<__m128i const*>(kPacked[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(found + count), _mm_add_epi32(_mm_set1_epi32(m), lanes));
    count += kCount[mask];
}

}  // namespace FluidNeighborSearchLanes
#endif

inline int FluidNeighborSearch::collect(int keyA, float ax, float ay, float hSquared, bool steamLeads, int cellX, int cellY)
{
    // Copies: the stores to `found` could otherwise be taken to change the members.
    int const rows = mRows;
    int const lastColumn = std::min(cellX + 1, mColumns - 1);
    int const* cellStart = mCellStart.data();
    int const top = std::max(cellY - 1, 0);
    int const bottom = std::min(cellY + 1, rows - 1);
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
    for (int column = std::max(cellX - 1, 0); column <= lastColumn; ++column) {
        int const begin = cellStart[column * rows + top];
        int const end = cellStart[column * rows + bottom + 1];
        int m = begin;
#if defined(__SSE2__)
        // Most runs are short: a fixed number of groups, the lanes past the
        // run's end masked off, spares the mispredicted exit of a loop whose
        // length changes from particle to particle.
        int const length = end - begin;
        // One bit per entry of a short run (a run is never negative).
        int const inRun = static_cast<int>((1u << std::min(length, 16)) - 1u);
        // Group g of the run, its lanes past the end masked off.
        auto const keepGroup = [&](int g) {
            int const first = m + 4 * g;
            FluidNeighborSearchLanes::keep(found, count, first, qualifying(first) & (inRun >> (4 * g)));
        };
        if (length <= 2 * 4) {
            keepGroup(0);
            keepGroup(1);
            continue;
        }
        if (length <= 4 * 4) {
            for (int g = 0; g < 4; ++g) {
                keepGroup(g);
            }
            continue;
        }
        for (; m + 4 <= end; m += 4) {
            FluidNeighborSearchLanes::keep(found, count, m, qualifying(m));
        }
        // The last group reads past the run's end (the padding, or the next
        // cells): those lanes never count.
        if (m < end) {
            FluidNeighborSearchLanes::keep(found, count, m, qualifying(m) & ((1 << (end - m)) - 1));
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
