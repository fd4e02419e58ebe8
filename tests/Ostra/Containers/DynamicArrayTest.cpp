/*
 * Checks how the array grows, copies, resizes and guards its index. Size and capacity are checked
 * side by side, since appending changes the capacity only when the array is full.
 */
#include "Ostra/Containers/DynamicArray.h"

#include <gtest/gtest.h>

using Ostra::DynamicArray;

namespace {

TEST(DynamicArray, StartsWithRoomForFourAndDoublesWhenFull)
{
    DynamicArray<int> a;
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 4u);
    struct Step {
        int value;
        // The fifth value finds four slots full and doubles them to 8; the ninth doubles 8 to 16.
        unsigned capacity;  // after appending it
    } const steps[] = {{10, 4}, {11, 4}, {12, 4}, {13, 4}, {14, 8}, {15, 8}, {16, 8}, {17, 8}, {18, 16}};
    unsigned count = 0;
    for (Step const& s : steps) {
        a.push_back(s.value);
        ++count;
        EXPECT_EQ(a.size(), count);
        EXPECT_EQ(a.capacity(), s.capacity) << "after " << s.value;
    }
    // Growing kept every element in order.
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(a[i], steps[i].value) << i;
    }
}

TEST(DynamicArray, CopiesFromABufferAndFromAnotherArray)
{
    float const keys[] = {1.5f, -2.0f, 3.25f};
    DynamicArray<float> read(keys, 3);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], 1.5f);
    EXPECT_EQ(read[2], 3.25f);
    EXPECT_EQ(read.capacity(), 3u);  // room for what was read, no more
    read.push_back(9.0f);  // a full array read from a buffer still grows
    EXPECT_EQ(read.size(), 4u);
    // Doubling starts from the exact capacity of 3, so it gives 6 and not a multiple of four.
    EXPECT_EQ(read.capacity(), 6u);
    EXPECT_EQ(read.back(), 9.0f);

    DynamicArray<float> none(nullptr, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.capacity(), 0u);

    DynamicArray<float> copy(read);
    // A copy has its own storage, so neither this write nor the assignment below reaches the
    // source.
    copy[0] = 7.0f;
    EXPECT_EQ(read[0], 1.5f);
    copy = none;
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(read.size(), 4u);

    read.resize(6);  // new elements are zero
    EXPECT_EQ(read[4], 0.0f);
    EXPECT_EQ(read[5], 0.0f);
    EXPECT_EQ(read[3], 9.0f);
}

TEST(DynamicArrayDeathTest, IndexingPastTheElementsInUseAsserts)
{
    DynamicArray<int> a;
    a.push_back(1);
    // The array has room for four but holds one element, so index 1 lies inside the allocation and
    // only a check against the size catches it. The pattern must match the assertion's text.
    EXPECT_DEATH((void)a[1], "n < mSize");
}

}  // namespace
