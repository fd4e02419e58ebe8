// Tarrow::IndexGrid<T> — a fixed two-dimensional array of per-cell records,
// cell (x, y) stored at index x + y * width. Records are value-initialised
// (zeroed plain records, empty containers).
//
// The grid owns its records; it is move-only, so two grids never share (and
// doubly free) one array. resize() discards every record, even when the size
// does not change. A negative size counts as 0 (an empty grid). Indexing outside
// the grid is an assertion. Not thread-safe.
#pragma once

#include "Ostra/Utilities/Assert.h"

#include <cstddef>

namespace Tarrow {

template <typename T>
class IndexGrid {
public:
    // Allocates width x height value-initialised records.
    IndexGrid(int width, int height) { _allocate(width, height); }

    ~IndexGrid() { delete[] mCells; }

    IndexGrid(IndexGrid const&) = delete;
    IndexGrid& operator=(IndexGrid const&) = delete;

    IndexGrid(IndexGrid&& other) noexcept
        : mWidth(other.mWidth), mHeight(other.mHeight), mCells(other.mCells)
    {
        other.mWidth = 0;
        other.mHeight = 0;
        other.mCells = nullptr;
    }

    IndexGrid& operator=(IndexGrid&& other) noexcept
    {
        if (this != &other) {
            delete[] mCells;
            mWidth = other.mWidth;
            mHeight = other.mHeight;
            mCells = other.mCells;
            other.mWidth = 0;
            other.mHeight = 0;
            other.mCells = nullptr;
        }
        return *this;
    }

    // Replaces the records with width x height fresh ones; all contents are lost.
    void resize(int width, int height)
    {
        delete[] mCells;
        mCells = nullptr;
        _allocate(width, height);
    }

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    // Number of records, width x height.
    int getCount() const { return mWidth * mHeight; }

    // The record of cell (x, y); asserts that the cell lies inside the grid.
    T& get(int x, int y)
    {
        _checkCell(x, y);
        return mCells[x + y * mWidth];
    }
    T const& get(int x, int y) const
    {
        _checkCell(x, y);
        return mCells[x + y * mWidth];
    }

    // The record at linear index x + y * width; asserts 0 <= index < getCount().
    T& operator[](int index)
    {
        _checkIndex(index);
        return mCells[index];
    }
    T const& operator[](int index) const
    {
        _checkIndex(index);
        return mCells[index];
    }

private:
    void _allocate(int width, int height)
    {
        mWidth = width > 0 ? width : 0;
        mHeight = height > 0 ? height : 0;
        // new T[n]() value-initialises; n may be 0.
        mCells = new T[static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight)]();
    }

    void _checkCell(int x, int y) const
    {
        OSTRA_ASSERT_AT(x >= 0 && x < mWidth && y >= 0 && y < mHeight, "IndexGrid cell inside the grid",
                        __FILE__);
    }

    void _checkIndex(int index) const
    {
        OSTRA_ASSERT_AT(index >= 0 && index < mWidth * mHeight, "IndexGrid index inside the grid", __FILE__);
    }

    int mWidth = 0;
    int mHeight = 0;
    T* mCells = nullptr;
};

}  // namespace Tarrow
