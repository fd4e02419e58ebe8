#include "StartHeap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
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

// Pages of [begin, begin + bytes) in memory, counted whole pages inside.
size_t residentPages(void const* begin, size_t bytes)
{
    size_t const page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uintptr_t const first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    uintptr_t const end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    std::vector<unsigned char> in((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) {
        return 0;  // nothing mapped there any more
    }
    return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// A worker that picture decoding stands for: it made and freed a large block
// during the load, in its own thread heap, and then waits for more work.
class Worker {
public:
    Worker() : mThread([this] { run(); }) {}
    ~Worker()
    {
        post(nullptr);
        mThread.join();
    }
    // Runs `task` on the worker and waits for it; null ends the worker.
    void post(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTask = std::move(task);
        mPosted = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mPosted; });
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mPosted; });
            std::function<void()> task = std::move(mTask);
            lock.unlock();
            if (task) {
                task();
            }
            lock.lock();
            mPosted = false;
            mChanged.notify_all();
            if (!task) {
                return;
            }
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mTask;
    bool mPosted = false;
    std::thread mThread;
};

// The pictures a worker decodes for the load are freed at the top of its own
// heap, which malloc keeps while the start's trim threshold stands and which
// malloc_trim never gives back; settling has the worker give it back.
TEST(StartHeapTest, SettlingHasAWorkerGiveBackWhatItsHeapHoldsFreed)
{
    StartHeap heap;
    heap.reserve(StartHeap::largestBlock());
    heap.release();

    size_t const bytes = size_t(8) << 20;
    size_t const page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Worker worker;
    uintptr_t freed = 0;
    worker.post([&] {
        unsigned char volatile* const block = static_cast<unsigned char*>(std::malloc(bytes));
        ASSERT_NE(block, nullptr);
        for (size_t offset = 0; offset < bytes; offset += page) {
            block[offset] = 0x33;  // volatile: written although freed next
        }
        freed = reinterpret_cast<uintptr_t>(block);
        std::free(const_cast<unsigned char*>(block));
    });
    ASSERT_NE(freed, 0u);
    void const* const range = reinterpret_cast<void const*>(freed);
    EXPECT_GE(residentPages(range, bytes), bytes / page / 2) << "freed, still mapped for the load";

    heap.settle([&] { worker.post(&StartHeap::giveBackThreadTop); });
    EXPECT_LE(residentPages(range, bytes), bytes / page / 16);

    // The worker's heap serves it as before.
    worker.post([&] {
        void* const block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x44, bytes);
        EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0x44);
        std::free(block);
    });
}
#endif

}  // namespace
