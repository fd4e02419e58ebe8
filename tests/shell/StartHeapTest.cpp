#include "StartHeap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Shell::StartHeap;

#if defined(__GLIBC__) && !defined(SHELL_START_HEAP_SANITIZED)
#define START_HEAP_REAL_MALLOC 1
#endif

TEST(StartHeapTest, ABlockIsHeldUntilReleasedAndASecondReserveWhileHeldTakesNothing)
{
    StartHeap heap;
    EXPECT_EQ(heap.block(), nullptr);
    heap.release();  // nothing held: harmless
    heap.reserve(0);
    EXPECT_EQ(heap.block(), nullptr);

    heap.reserve(size_t(4) << 20);
#if defined(START_HEAP_REAL_MALLOC)
    ASSERT_NE(heap.block(), nullptr);
    EXPECT_EQ(heap.size(), size_t(4) << 20);
    unsigned char const* const first = heap.block();
    heap.reserve(size_t(8) << 20);
    EXPECT_EQ(heap.block(), first);
    EXPECT_EQ(heap.size(), size_t(4) << 20);
#endif
    heap.release();
    EXPECT_EQ(heap.block(), nullptr);
    EXPECT_EQ(heap.size(), 0u);
}

TEST(StartHeapTest, AskingForMoreThanTheLargestBlockTakesTheLargestBlock)
{
    StartHeap heap;
    heap.reserve(size_t(1) << 30);
#if defined(START_HEAP_REAL_MALLOC)
    EXPECT_EQ(heap.size(), StartHeap::largestBlock());
#endif
    heap.release();
}

#if defined(START_HEAP_REAL_MALLOC)
// Page faults this thread has taken so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The point of the block: the large blocks a level's load makes next on this
// thread (a texture's storage, a render target) come out of memory that is
// already mapped, so writing them costs this thread no page faults (fresh
// memory would cost one a page: over 2,000 here), and they read and write like
// any block.
TEST(StartHeapTest, LargeBlocksMadeAfterTheReleaseAreWrittenWithoutPageFaults)
{
    StartHeap heap;
    heap.reserve(StartHeap::largestBlock());
    ASSERT_NE(heap.block(), nullptr);
    heap.release();

    std::vector<void*> made;
    long const before = minorFaults();
    for (size_t bytes : {size_t(4) << 20, size_t(1) << 20, size_t(3) << 20}) {
        void* const pointer = std::malloc(bytes);
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, 0x5a, bytes);
        EXPECT_EQ(static_cast<unsigned char*>(pointer)[bytes - 1], 0x5a);
        made.push_back(pointer);
    }
    long const faults = minorFaults() - before;
    for (void* pointer : made) {
        std::free(pointer);
    }
    EXPECT_LT(faults, 64);
}

// Bytes of this process in memory.
size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0;
    size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The block stays mapped after its release, for the load; after the load it
// goes back to the system, so a long run does not keep it. Settling twice, or
// without a reserve, changes nothing more.
TEST(StartHeapTest, SettlingGivesTheBlockBackToTheSystem)
{
    size_t const atLeast = StartHeap::largestBlock() / 2;
    malloc_trim(0);  // what other tests in this process left mapped
    size_t const before = residentBytes();
    StartHeap heap;
    heap.reserve(StartHeap::largestBlock());
    heap.release();
    size_t const held = residentBytes();
    EXPECT_GE(held, before + atLeast);

    heap.settle();
    EXPECT_LE(residentBytes() + atLeast, held);

    // A large block made and freed every frame stays mapped between frames,
    // as it does once glibc's own threshold has grown to it: no page faults
    // after the first time.
    size_t const frameBlock = size_t(4) << 20;
    long faults = 0;
    for (int frame = 0; frame < 3; ++frame) {
        long const before = minorFaults();
        void* const pointer = std::malloc(frameBlock);
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, frame, frameBlock);
        std::free(pointer);
        faults = minorFaults() - before;
    }
    EXPECT_LT(faults, 64);

    heap.settle();
    StartHeap().settle();
    EXPECT_EQ(heap.block(), nullptr);
}
#endif

}  // namespace
