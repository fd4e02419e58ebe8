// Services::Operation and Services::OperationQueue — our worker-thread queue
// for the services' background work (list requests, downloads, transfers).
//
// An Operation is one unit of work: a subclass overrides main(), which runs
// once on one of the queue's threads. cancel() only raises a flag: an
// operation still waiting is then dropped without running, and a running one
// is expected to look at isCancelled() and end early. Answers go back to the
// main thread through MainThreadQueue, never by waiting for it.
//
// The queue runs at most maxConcurrentOperationCount operations at once,
// higher queuePriority first, then in the order they were added. A suspended
// queue starts nothing new (running operations go on). Threads are made as the
// width needs them and kept until the queue goes.
//
// Ownership: the queue shares ownership of its operations until they finish.
// Destroying or shutting down the queue cancels every operation and waits for
// the running ones to return, so an operation must never wait for the main
// thread. Queues that live for the whole process are shut down by
// shutdownAll() on the program's way out, so that no worker still runs while
// the libraries it uses are torn down.
// Thread: every member may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Services {

class Operation {
public:
    // Queue priorities; any int works, these are the usual steps.
    enum Priority { PriorityVeryLow = -8, PriorityLow = -4, PriorityNormal = 0, PriorityHigh = 4, PriorityVeryHigh = 8 };

    Operation();
    virtual ~Operation();
    Operation(Operation const&) = delete;
    Operation& operator=(Operation const&) = delete;

    // Raises the cancelled flag (see above); safe at any time, more than once.
    virtual void cancel();
    bool isCancelled() const { return mCancelled.load(); }
    bool isExecuting() const { return mExecuting.load(); }
    bool isFinished() const { return mFinished.load(); }

    int queuePriority() const { return mPriority.load(); }
    // Takes effect for operations not yet started.
    void setQueuePriority(int priority) { mPriority.store(priority); }

protected:
    // The work; runs once, on a queue thread, unless cancelled before it starts.
    virtual void main() = 0;

private:
    friend class OperationQueue;

    std::atomic<bool> mCancelled;
    std::atomic<bool> mExecuting;
    std::atomic<bool> mFinished;
    std::atomic<int> mPriority;
    uint64_t mSequence;  // order of addition, set by the queue under its lock
};

class OperationQueue {
public:
    // `name` only labels log lines; `width` below 1 counts as 1.
    OperationQueue(std::string const& name, int width);
    // shutdown().
    ~OperationQueue();
    OperationQueue(OperationQueue const&) = delete;
    OperationQueue& operator=(OperationQueue const&) = delete;

    // Queues `operation` (ignored when null or already finished).
    void addOperation(std::shared_ptr<Operation> const& operation);

    int maxConcurrentOperationCount() const;
    // Values below 1 count as 1.
    void setMaxConcurrentOperationCount(int width);

    void setSuspended(bool suspended);
    bool isSuspended() const;

    // Operations waiting or running.
    std::size_t operationCount() const;
    // The operations waiting or running: running first, then waiting in start order.
    std::vector<std::shared_ptr<Operation>> operations() const;

    // Cancels every operation; the waiting ones leave the queue at once.
    void cancelAllOperations();
    // Blocks until nothing waits or runs. Hangs on a suspended queue that still
    // holds operations, as it must: they have not run.
    void waitUntilAllOperationsAreFinished();

    // Cancels everything, waits for the running operations and joins the
    // threads; later operations are ignored. Safe more than once.
    void shutdown();
    // shutdown() of every queue in the process. For the exit path: an
    // operation that destroys a queue would wait for this call.
    static void shutdownAll();

private:
    void _threadMain();
    void _ensureThreadsLocked();
    std::shared_ptr<Operation> _takeNextLocked();

    std::string mName;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::shared_ptr<Operation>> mWaiting;
    std::vector<std::shared_ptr<Operation>> mRunning;
    std::vector<std::thread> mThreads;
    int mWidth;
    bool mSuspended;
    bool mStopping;
    uint64_t mNextSequence;
};

}  // namespace Services
