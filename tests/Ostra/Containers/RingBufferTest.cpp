/*
 * Checks a fixed-size history that overwrites its oldest value once full. Index 0 is the newest
 * value and higher indexes go back in time, so the tests read the whole buffer through history()
 * and compare it with a list.
 */
#include "Ostra/Containers/RingBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ostra::RingBuffer;

// Newest first, as operator[] reads them.
std::vector<int> history(RingBuffer<int> const& rb)
{
    std::vector<int> values;
    // Stops at the count, not the capacity, so slots not yet filled are never read.
    for (int age = 0; age < rb.getCount(); ++age) {
        values.push_back(rb[age]);
    }
    return values;
}

TEST(RingBuffer, KeepsTheLastValuesNewestFirst)
{
    struct Case {
        int capacity;
        std::vector<int> pushes;
        std::vector<int> expected;
    } const cases[] = {
        {3, {}, {}},
        {3, {1, 2}, {2, 1}},
        {3, {1, 2, 3}, {3, 2, 1}},
        {3, {1, 2, 3, 4}, {4, 3, 2}},
        {3, {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5}},
        {1, {8, 9}, {9}},
        {5, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2}},
    };
    for (auto const& c : cases) {
        RingBuffer<int> rb(c.capacity);
        for (int v : c.pushes) {
            rb.push(v);
        }
        EXPECT_EQ(rb.getCapacity(), c.capacity);
        // The count stops at the capacity: four pushes into three slots leave 3, with the first
        // value overwritten.
        EXPECT_EQ(rb.getCount(), int(c.expected.size())) << "capacity " << c.capacity << ", pushes " << c.pushes.size();
        EXPECT_EQ(history(rb), c.expected) << "capacity " << c.capacity << ", pushes " << c.pushes.size();
    }
}

TEST(RingBuffer, DefaultCapacityIsFive)
{
    RingBuffer<int> rb;
    EXPECT_EQ(rb.getCapacity(), 5);
    EXPECT_EQ(rb.getCount(), 0);
}

TEST(RingBuffer, SetCapacityEmptiesAndResizes)
{
    RingBuffer<int> rb(2);
    rb.push(1);
    rb.push(2);
    // The third push into two slots wraps the buffer, so the resize below starts from a write
    // position that has already gone round.
    rb.push(3);

    rb.setCapacity(4);
    EXPECT_EQ(rb.getCapacity(), 4);
    EXPECT_EQ(rb.getCount(), 0);
    // Six values go into four slots, so 10 and 11 are overwritten.
    for (int v = 10; v <= 15; ++v) {
        rb.push(v);
    }
    EXPECT_EQ(history(rb), (std::vector<int>{15, 14, 13, 12}));
}

TEST(RingBuffer, HoldsValuesThatOwnMemory)
{
    // Overwriting and freeing std::string slots must neither leak nor double-free.
    RingBuffer<std::string> rb(2);
    // A hundred characters don't fit in a string's internal buffer, so each slot owns heap memory.
    rb.push(std::string(100, 'a'));
    rb.push(std::string(100, 'b'));
    rb.push(std::string(100, 'c'));
    EXPECT_EQ(rb[0], std::string(100, 'c'));
    EXPECT_EQ(rb[1], std::string(100, 'b'));
    rb.setCapacity(3);
    rb.push("d");
    EXPECT_EQ(rb[0], "d");
}

}  // namespace
