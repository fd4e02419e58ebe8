// Services::MainThreadQueue — how the services library hands work back to the
// main thread. Worker threads (transfers, download operations, reachability
// probes) post tasks here; the program calls pump() once per frame on the main
// thread, and tests call it wherever they want the answers to arrive.
//
// Tasks run in the order they were posted, on the thread that pumps. A task
// posted while pump() runs is run by the same pump(). Posting never blocks on
// the main thread, so a worker can never wait for a frame that is waiting for it.
//
// Process-wide. post() may be called from any thread; pump() and
// resetForTests() from the main thread only.
#pragma once

#include <cstddef>
#include <functional>

namespace Services {

class MainThreadQueue {
public:
    typedef std::function<void()> Task;

    // Queues `task` for the next pump(). An empty task is ignored.
    static void post(Task task);

    // Runs every queued task, including those queued meanwhile; returns how
    // many ran (0 when nothing was waiting).
    static std::size_t pump();

    // How many tasks wait for the next pump().
    static std::size_t pendingCount();

    // Drops every queued task without running it.
    static void resetForTests();
};

}  // namespace Services
