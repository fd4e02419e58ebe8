// Shell::StartHeap — the game thread's heap made ready while the GL context is
// being made, for a level opened at start-up.
//
// On software GL in a virtual machine most of a level's first load goes to
// page faults: the objects' atlas storage (which the driver zero-fills), the
// render targets and the fluids' arrays are fresh memory, faulted in 4 KiB at a
// time by the thread that first writes them. reserve() lets malloc serve blocks
// up to 32 MiB from its heap and keep what is freed, takes `bytes` of heap at
// once, asks the kernel for huge pages there and has a worker touch them beside
// the context's creation; release() waits for the worker and hands the block
// back to malloc, so the load's large blocks come from memory already mapped.
// Once the level has drawn its first frame, settle() gives what is free back
// to the system and leaves malloc's thresholds where glibc's own adjustment
// would have taken them, so a long run keeps no more than a normal one.
// The contents the program sees are unchanged: fresh blocks are uninitialised
// to it either way.
//
// Game thread only; without glibc (or under a sanitizer's allocator) it does
// as much as that allocator allows, and never less than nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// A sanitizer's allocator keeps its own heap: nothing there to map ahead, so
// reserve() takes nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SHELL_START_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SHELL_START_HEAP_SANITIZED 1
#endif
#endif

namespace Shell {

class StartHeap {
public:
    StartHeap() = default;
    ~StartHeap() { release(); }
    StartHeap(StartHeap const&) = delete;
    StartHeap& operator=(StartHeap const&) = delete;

    // The most one reserve() takes: glibc serves larger blocks by mmap, which
    // would not come back to the heap.
    static size_t largestBlock();

    // Takes `bytes` of heap (at most largestBlock()) and starts touching it on
    // a worker; while a block is held, later calls do nothing.
    void reserve(size_t bytes);
    // Waits for the worker and gives the block back to malloc.
    void release();
    // After the load: what is free goes back to the system, and freed memory
    // at the heap's top is kept only up to twice the largest block the heap
    // serves, as glibc keeps it once its own threshold has grown that far.
    // `onWorkers` runs first, while a thread's own heap gives back the freed
    // memory at its top at the next large free there (see giveBackThreadTop).
    void settle(std::function<void()> const& onWorkers = nullptr);
    // Called on a worker thread inside settle's onWorkers: gives back what
    // that thread's heap holds freed at its top. A worker's heap keeps its
    // top while the trim threshold stands above it, and malloc_trim gives
    // back only free chunks, never a thread heap's top: the pictures a worker
    // decoded for the load would otherwise stay mapped, freed, for the run.
    static void giveBackThreadTop();
    // The block held from reserve() until release(); null and 0 otherwise.
    unsigned char const* block() const { return mBlock; }
    size_t size() const { return mSize; }

private:
    unsigned char* mBlock = nullptr;
    size_t mSize = 0;
    bool mTuned = false;  // malloc's thresholds were changed by reserve()
    std::thread mToucher;
};

}  // namespace Shell
