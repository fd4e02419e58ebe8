// A task handed to the decoding worker runs on that thread, and only while it
// has nothing else to do: a decoding under way or queued is never held up
// behind it, and the caller never waits for one.
#include "Ostra/Utilities/DecodeAhead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Ostra::DecodeAhead;

// Holds a decoding on the worker while it is shut.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void set(bool value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
};

TEST(DecodeAheadTest, ATaskRunsOnTheWorkerOnlyWhileItIsIdle)
{
    Gate gate;
    // A file decodes to its first byte, once the gate lets it.
    DecodeAhead<int> ahead([&gate](std::vector<unsigned char> const& bytes) {
        gate.wait();
        return std::unique_ptr<int>(new int(bytes[0]));
    });
    std::thread::id ranOn;
    auto task = [&ranOn] { ranOn = std::this_thread::get_id(); };

    EXPECT_FALSE(ahead.runWhileIdle(task)) << "no worker yet";
    EXPECT_EQ(ranOn, std::thread::id());

    unsigned char const first[] = {7};
    ahead.start("a", first, sizeof first);
    ahead.finishQueued();  // the worker marks a decoding done and waits, under one lock
    ASSERT_TRUE(ahead.runWhileIdle(task));
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // A decoding held up on the worker, and one queued behind it: no task.
    gate.set(false);
    unsigned char const second[] = {8};
    unsigned char const third[] = {9};
    ahead.start("b", second, sizeof second);
    ahead.start("c", third, sizeof third);
    ranOn = std::thread::id();
    EXPECT_FALSE(ahead.runWhileIdle(task));
    EXPECT_EQ(ranOn, std::thread::id());
    gate.set(true);

    // The results are as they would be without the task.
    std::unique_ptr<int> a = ahead.take("a", first, sizeof first);
    std::unique_ptr<int> c = ahead.take("c", third, sizeof third);
    ahead.finishQueued();
    std::unique_ptr<int> b = ahead.take("b", second, sizeof second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, 7);
    EXPECT_EQ(*b, 8);
    if (c) {
        EXPECT_EQ(*c, 9);  // or a miss, when taken before the worker reached it
    }
}

}  // namespace
