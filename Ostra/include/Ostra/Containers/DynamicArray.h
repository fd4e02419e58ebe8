// Ostra::DynamicArray<T> — the small growable array that holds curve keys and
// the per-key tables of tweened curves.
//
// For plain trivially copyable element types only (elements are moved with
// memcpy, never constructed or destroyed one by one). A new array has room for 4
// elements; appending to a full one doubles its room. The array owns its block
// and copies it when copied. Indexing outside the elements in use is a
// programming error and asserts. Not thread-safe.
#pragma once

#include "Ostra/Utilities/Assert.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace Ostra {

template <typename T>
class DynamicArray {
    static_assert(std::is_trivially_copyable<T>::value, "DynamicArray holds plain data only");

public:
    DynamicArray() : mSize(0), mCapacity(kInitialCapacity), mData(new T[kInitialCapacity]()) {}

    // `count` elements copied from `source`, which must hold that many; the room
    // is exactly `count` (so an array read with no elements has none to grow from).
    DynamicArray(void const* source, unsigned count)
        : mSize(count), mCapacity(count), mData(new T[mCapacity]())
    {
        if (count > 0) {
            std::memcpy(static_cast<void*>(mData), source, sizeof(T) * count);
        }
    }

    DynamicArray(DynamicArray const& other) : mSize(other.mSize), mCapacity(other.mCapacity), mData(new T[other.mCapacity]())
    {
        std::memcpy(static_cast<void*>(mData), other.mData, sizeof(T) * mSize);
    }

    DynamicArray& operator=(DynamicArray const& other)
    {
        if (this != &other) {
            DynamicArray copy(other);
            swap(copy);
        }
        return *this;
    }

    ~DynamicArray() { delete[] mData; }

    unsigned size() const { return mSize; }
    unsigned capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }

    T& operator[](unsigned long n)
    {
        OSTRA_ASSERT_AT(mData, "mData", "Ostra/include/Containers/DynamicArray");
        OSTRA_ASSERT_AT(n < mSize, "n < mSize", "Ostra/include/Containers/DynamicArray");
        return mData[n];
    }

    T const& operator[](unsigned long n) const
    {
        OSTRA_ASSERT_AT(mData, "mData", "Ostra/include/Containers/DynamicArray");
        OSTRA_ASSERT_AT(n < mSize, "n < mSize", "Ostra/include/Containers/DynamicArray");
        return mData[n];
    }

    // The last element; asserts on an empty array.
    T const& back() const { return (*this)[mSize - 1]; }

    // Appends a copy of `value`, doubling the room when it is full.
    void push_back(T const& value)
    {
        if (mSize == mCapacity) {
            _reallocate(mCapacity * 2);
        }
        mData[mSize++] = value;
    }

    // Sets the element count; new elements are zero-filled.
    void resize(unsigned count)
    {
        if (count > mCapacity) {
            _reallocate(count);
        }
        if (count > mSize) {
            std::memset(static_cast<void*>(mData + mSize), 0, sizeof(T) * (count - mSize));
        }
        mSize = count;
    }

    void clear() { mSize = 0; }

    T const* data() const { return mData; }

    void swap(DynamicArray& other)
    {
        std::swap(mSize, other.mSize);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mData, other.mData);
    }

private:
    static const unsigned kInitialCapacity = 4;

    void _reallocate(unsigned capacity)
    {
        T* block = new T[capacity]();
        std::memcpy(static_cast<void*>(block), mData, sizeof(T) * mSize);
        delete[] mData;
        mData = block;
        mCapacity = capacity;
    }

    unsigned mSize;
    unsigned mCapacity;
    T* mData;
};

}  // namespace Ostra
