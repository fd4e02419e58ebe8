/*
 * Keeps one process-wide table of observers, keyed by token, and hands notifications to them.
 * Delivery first collects the matching tokens and then looks each one up again just before its
 * call, so the table may change while observers run. The mutex guards the table and is not held
 * during a call; postOnMainThread() queues a copy that ends in the same post().
 */
#include "services/NotificationCenter.h"

#include "services/MainThreadQueue.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Services {

namespace {

struct Registration {
    std::string name;
    NotificationCenter::Observer observer;
};

struct Registry {
    std::mutex mutex;
    int nextToken = 1;
    std::map<int, Registration> observers;  // token order = order of addition
};

Registry& registry()
{
    // Allocated once and never deleted, so destructors of other statics can still use it during
    // exit.
    static Registry* const instance = new Registry();
    return *instance;
}

}  // namespace

int NotificationCenter::addObserver(std::string const& name, Observer observer)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int const token = r.nextToken++;
    r.observers[token] = Registration{name, std::move(observer)};
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.observers.erase(token);
}

void NotificationCenter::post(Notification const& notification)
{
    Registry& r = registry();
    std::vector<int> tokens;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto const& entry : r.observers) {
            if (entry.second.name.empty() || entry.second.name == notification.name) {
                // An observer added during this delivery is not in the list and first hears the
                // next notification.
                tokens.push_back(entry.first);
            }
        }
    }
    for (int token : tokens) {
        Observer observer;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            auto const found = r.observers.find(token);
            if (found == r.observers.end()) {
                continue;  // removed by an earlier observer of this notification
            }
            // The copy keeps the callable alive if it removes itself, and calling it unlocked lets
            // it register, remove or post without deadlock.
            observer = found->second.observer;
        }
        if (observer) {
            observer(notification);
        }
    }
}

void NotificationCenter::postOnMainThread(Notification notification)
{
    MainThreadQueue::post([n = std::move(notification)]() { NotificationCenter::post(n); });
}

void NotificationCenter::resetForTests()
{
    Registry& r = registry();
    // Declared before the lock, so the observers are destroyed after the mutex is released.
    std::map<int, Registration> dropped;
    std::lock_guard<std::mutex> lock(r.mutex);
    dropped.swap(r.observers);
}

}  // namespace Services
