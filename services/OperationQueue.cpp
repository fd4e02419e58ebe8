/*
 * Runs operations on threads that are made on demand. addOperation() puts work into mWaiting; a
 * worker picks the best entry, moves it to mRunning and calls main() without the lock. mMutex
 * guards the queue's state, and the single condition variable mChanged serves both workers looking
 * for work and callers waiting for an idle queue. shutdown() cancels, sets mStopping for good and
 * joins the threads; a process-wide list lets shutdownAll() reach the live queues.
 */
#include "services/OperationQueue.h"

#include <algorithm>

#include <pthread.h>

namespace Services {

namespace {

// Every queue alive, for shutdownAll(). Never destroyed: queues may still be
// destroyed while the program's statics go.
std::mutex& liveQueuesMutex()
{
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

std::vector<OperationQueue*>& liveQueues()
{
    static std::vector<OperationQueue*>* const queues = new std::vector<OperationQueue*>();
    return *queues;
}

}  // namespace

Operation::Operation()
    : mCancelled(false), mExecuting(false), mFinished(false), mPriority(PriorityNormal), mSequence(0)
{
}

Operation::~Operation() {}

void Operation::cancel()
{
    mCancelled.store(true);
}

OperationQueue::OperationQueue(std::string const& name, int width)
    : mName(name), mWidth(std::max(1, width)), mSuspended(false), mStopping(false), mNextSequence(0)
{
    std::lock_guard<std::mutex> lock(liveQueuesMutex());
    liveQueues().push_back(this);
}

OperationQueue::~OperationQueue()
{
    {
        // Leaving the list first means a running shutdownAll() is waited for and a later one
        // cannot meet a dying queue. The lock is released before shutdown(), so an operation that
        // creates or destroys another queue can still finish while this one joins.
        std::lock_guard<std::mutex> lock(liveQueuesMutex());
        std::vector<OperationQueue*>& queues = liveQueues();
        queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
    }
    shutdown();
}

void OperationQueue::shutdownAll()
{
    // Held throughout, so that no queue goes while it is being shut down.
    std::lock_guard<std::mutex> lock(liveQueuesMutex());
    for (OperationQueue* queue : liveQueues()) {
        queue->shutdown();
    }
}

void OperationQueue::shutdown()
{
    // Cancelling comes first so that running operations can see the flag and return early; the
    // join below lasts as long as they take.
    cancelAllOperations();
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mStopping = true;
        mChanged.notify_all();
        // Taking the threads out under the lock leaves a later call nothing to join twice. The
        // joins themselves run unlocked, because a worker needs mMutex to wake up and leave.
        threads.swap(mThreads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void OperationQueue::addOperation(std::shared_ptr<Operation> const& operation)
{
    if (!operation || operation->isFinished()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping) {
        return;
    }
    operation->mSequence = mNextSequence++;
    mWaiting.push_back(operation);
    _ensureThreadsLocked();
    // Workers and idle-waiters share this condition variable, so waking just one could wake a
    // thread that cannot use the change.
    mChanged.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWidth;
}

void OperationQueue::setMaxConcurrentOperationCount(int width)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Narrowing ends no thread and stops no operation; it only holds back new starts. Going from 4
    // to 2 with four running, the next one starts once only one is left.
    mWidth = std::max(1, width);
    _ensureThreadsLocked();
    mChanged.notify_all();
}

void OperationQueue::setSuspended(bool suspended)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSuspended = suspended;
    mChanged.notify_all();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSuspended;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWaiting.size() + mRunning.size();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<Operation>> all(mRunning);
    std::vector<std::shared_ptr<Operation>> waiting(mWaiting.begin(), mWaiting.end());
    // mWaiting is in order of addition, so a stable sort by priority alone gives the order in
    // which _takeNextLocked() would pick.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](std::shared_ptr<Operation> const& a, std::shared_ptr<Operation> const& b) {
                         return a->queuePriority() > b->queuePriority();
                     });
    all.insert(all.end(), waiting.begin(), waiting.end());
    return all;
}

void OperationQueue::cancelAllOperations()
{
    std::deque<std::shared_ptr<Operation>> dropped;
    std::vector<std::shared_ptr<Operation>> running;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Emptying the queue under the lock means no worker can start these any more. cancel() is
        // virtual, so it is called after the lock is released, when an override may use the queue
        // again.
        dropped.swap(mWaiting);
        running = mRunning;
        mChanged.notify_all();
    }
    for (std::shared_ptr<Operation> const& operation : dropped) {
        operation->cancel();
        // No worker will see a dropped operation, so it is marked finished here; addOperation()
        // then ignores it if it is offered again.
        operation->mFinished.store(true);
    }
    for (std::shared_ptr<Operation> const& operation : running) {
        operation->cancel();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this]() { return mWaiting.empty() && mRunning.empty(); });
}

void OperationQueue::_ensureThreadsLocked()
{
    // One thread per slot of the widest the queue has been; idle ones sleep.
    while (static_cast<int>(mThreads.size()) < mWidth && !mStopping) {
        // The new thread needs mMutex, which the caller holds, so it starts work only after the
        // caller lets go.
        mThreads.emplace_back(&OperationQueue::_threadMain, this);
    }
}

// Scans the whole queue at each pick, because a priority may change while an operation waits. With
// priorities 0, 4, 4 and sequences 5, 6, 7 it takes sequence 6. mWaiting must not be empty, since
// the result of the scan is dereferenced unchecked.
std::shared_ptr<Operation> OperationQueue::_takeNextLocked()
{
    auto best = mWaiting.end();
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        if (best == mWaiting.end() || (*it)->queuePriority() > (*best)->queuePriority() ||
            ((*it)->queuePriority() == (*best)->queuePriority() && (*it)->mSequence < (*best)->mSequence)) {
            best = it;
        }
    }
    std::shared_ptr<Operation> next = *best;
    mWaiting.erase(best);
    return next;
}

void OperationQueue::_threadMain()
{
    // Thread names show up in debuggers and sanitizer reports (15 characters at most).
    pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // Stopping is tested first so that a suspended or empty queue still lets its threads
        // leave.
        mChanged.wait(lock, [this]() {
            return mStopping ||
                   (!mSuspended && !mWaiting.empty() && static_cast<int>(mRunning.size()) < mWidth);
        });
        if (mStopping) {
            return;
        }
        std::shared_ptr<Operation> operation = _takeNextLocked();
        if (operation->isCancelled()) {
            // Cancelled before it started: it never runs.
            operation->mFinished.store(true);
            mChanged.notify_all();
            continue;
        }
        mRunning.push_back(operation);
        operation->mExecuting.store(true);
        lock.unlock();
        operation->main();
        lock.lock();
        operation->mExecuting.store(false);
        operation->mFinished.store(true);
        // Searched by pointer, since operations can finish in a different order than they started.
        mRunning.erase(std::find(mRunning.begin(), mRunning.end(), operation));
        lock.unlock();
        operation.reset();  // the operation's destructor runs outside the lock
        lock.lock();
        // The free slot may let another worker start, and an emptied queue releases
        // waitUntilAllOperationsAreFinished().
        mChanged.notify_all();
    }
}

}  // namespace Services
