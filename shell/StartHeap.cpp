#include "StartHeap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Shell {

namespace {

size_t const kHugePage = size_t(2) << 20;
// glibc's largest mmap threshold: blocks below it then come from the heap,
// and so from the block handed back.
size_t const kMmapThreshold = size_t(32) << 20;
// What glibc itself sets the trim threshold to once its mmap threshold has
// grown to a size: twice that size. Lower, a large block freed and made again
// every frame would be given back and faulted in anew each time.
size_t const kSettledTrimThreshold = 2 * kMmapThreshold;
// glibc's own trim threshold before it adjusts it, for the moment a worker's
// heap gives its top back; large enough that the block freed to prompt it is
// no small-block size either.
size_t const kThreadTopTrimThreshold = size_t(128) << 10;

#if !defined(SHELL_START_HEAP_SANITIZED)
// Freed memory at the heap's top is given back to the system only above
// this much; the block handed back stays mapped for the load.
size_t const kTrimThreshold = size_t(256) << 20;

size_t pageSize()
{
#if defined(__linux__)
    long const size = sysconf(_SC_PAGESIZE);
    if (size > 0) {
        return size_t(size);
    }
#endif
    return 4096;
}

// Writes one byte per page, so that the kernel maps every page now, on the
// calling thread. The block is fresh: what it holds means nothing yet.
void touchPages(unsigned char* block, size_t size)
{
    size_t const page = pageSize();
    for (size_t offset = 0; offset < size; offset += page) {
        reinterpret_cast<unsigned char volatile*>(block)[offset] = 0;
    }
}
#endif

}  // namespace

size_t StartHeap::largestBlock() { return kMmapThreshold - kHugePage; }

void StartHeap::reserve(size_t bytes)
{
#if defined(SHELL_START_HEAP_SANITIZED)
    (void)bytes;  // a sanitizer's allocator keeps its own heap: nothing to gain
#else
    if (mBlock || bytes == 0) {
        return;
    }
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
    mTuned = true;
#endif
    bytes = bytes < largestBlock() ? bytes : largestBlock();
    mBlock = static_cast<unsigned char*>(std::malloc(bytes));
    if (!mBlock) {
        return;
    }
    mSize = bytes;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // With huge pages the worker's touch maps the block in a few dozen faults,
    // and a page it has not reached yet costs the game thread one fault per
    // 2 MiB instead of one per 4 KiB. Only whole huge pages inside the block.
    uintptr_t const start = (reinterpret_cast<uintptr_t>(mBlock) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t const end = (reinterpret_cast<uintptr_t>(mBlock) + bytes) & ~(kHugePage - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#endif
    unsigned char* block = mBlock;
    mToucher = std::thread([block, bytes] { touchPages(block, bytes); });
#endif
}

void StartHeap::release()
{
    if (mToucher.joinable()) {
        mToucher.join();
    }
    std::free(mBlock);
    mBlock = nullptr;
    mSize = 0;
}

void StartHeap::settle(std::function<void()> const& onWorkers)
{
    release();
    if (!mTuned) {
        return;
    }
    mTuned = false;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kThreadTopTrimThreshold));
#endif
    if (onWorkers) {
        onWorkers();
    }
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kSettledTrimThreshold));
    malloc_trim(0);
#endif
}

void StartHeap::giveBackThreadTop()
{
#if defined(__GLIBC__) && !defined(SHELL_START_HEAP_SANITIZED)
    // glibc looks at a thread heap's top only when a chunk of 64 KiB or more
    // is freed there; the volatile keeps the pair from being optimised away.
    void* volatile block = std::malloc(kThreadTopTrimThreshold);
    std::free(block);
#endif
}

}  // namespace Shell
