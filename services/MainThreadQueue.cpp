/*
 * Keeps one mutex-guarded deque for the whole process: workers append at the back, and pump takes
 * tasks off the front one by one until it finds none.
 */
#include "services/MainThreadQueue.h"

#include <deque>
#include <mutex>
#include <utility>

namespace Services {

namespace {

struct Queue {
    std::mutex mutex;
    std::deque<MainThreadQueue::Task> tasks;
};

// Never destroyed: worker threads may still post while the program exits.
Queue& queue()
{
    static Queue* const instance = new Queue();
    return *instance;
}

}  // namespace

void MainThreadQueue::post(Task task)
{
    if (!task) {
        return;
    }
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(task));
}

std::size_t MainThreadQueue::pump()
{
    Queue& q = queue();
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            // The lock covers just the removal, so a running task can itself call post without
            // deadlock.
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.tasks.empty()) {
                return ran;
            }
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t MainThreadQueue::pendingCount()
{
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.tasks.size();
}

void MainThreadQueue::resetForTests()
{
    // Declared outside the locked block, so the tasks and what they captured are destroyed after
    // the mutex is released.
    std::deque<Task> dropped;
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        dropped.swap(q.tasks);
    }
}

}  // namespace Services
