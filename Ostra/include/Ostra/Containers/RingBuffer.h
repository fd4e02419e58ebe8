// Ostra::RingBuffer<T> — a fixed-capacity history of the last values pushed.
//
// rb[0] is the newest value, rb[count-1] the oldest still held; a full buffer
// overwrites its oldest value. Single-threaded.
#pragma once

namespace Ostra {

template <typename T>
class RingBuffer {
public:
    RingBuffer() : RingBuffer(5) {}

    explicit RingBuffer(int capacity)
        : mItems(new T[capacity]), mCapacity(capacity), mPosition(0), mCount(0) {}

    ~RingBuffer() { delete[] mItems; }

    RingBuffer(RingBuffer const&) = delete;
    RingBuffer& operator=(RingBuffer const&) = delete;

    // Drops every value and makes room for `capacity`.
    void setCapacity(int capacity)
    {
        delete[] mItems;
        mItems = new T[capacity];
        mCapacity = capacity;
        mPosition = 0;
        mCount = 0;
    }

    void push(T value)
    {
        mPosition = (mPosition + 1 == mCapacity) ? 0 : mPosition + 1;
        mItems[mPosition] = value;
        if (mCount < mCapacity) {
            ++mCount;
        }
    }

    int getCount() const { return mCount; }
    int getCapacity() const { return mCapacity; }

    // The value pushed `age` pushes ago (0 = newest); valid for 0 <= age < getCount().
    T const& operator[](int age) const
    {
        int slot = mPosition - age;
        while (slot < 0) {
            slot += mCount;
        }
        return mItems[slot];
    }

private:
    T* mItems;
    int mCapacity;
    int mPosition;
    int mCount;
};

}  // namespace Ostra
