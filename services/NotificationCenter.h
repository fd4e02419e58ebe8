// Services::NotificationCenter — named notifications that several parts of the
// program watch (download progress, reachability changes).
//
// A notification carries a name, an object (whatever the poster names as the
// subject, held in a std::any: download notifications carry a
// std::shared_ptr<JXOAssetDownloadItem const>, reachability changes a
// JXOReachability*) and a user-info list.
//
// Observers are called on the thread that delivers the notification. The
// services library only ever delivers on the main thread: workers use
// postOnMainThread(), which queues the delivery for MainThreadQueue::pump().
// post() delivers at once and belongs to the main thread.
//
// An observer removed while a notification is being delivered is not called
// for it any more. Observers may add and remove observers and post.
// Process-wide; addObserver/removeObserver/post from the main thread,
// postOnMainThread from any thread. Nothing fails.
#pragma once

#include "Ostra/Utilities/PropertyList.h"

#include <any>
#include <functional>
#include <string>

namespace Services {

struct Notification {
    std::string name;
    std::any object;
    Ostra::PropertyList userInfo;
};

class NotificationCenter {
public:
    typedef std::function<void(Notification const&)> Observer;

    // Calls `observer` for every notification named `name` (every notification
    // when `name` is empty). Returns a token for removeObserver (never 0).
    static int addObserver(std::string const& name, Observer observer);
    // Stops calls to that observer; unknown tokens are ignored.
    static void removeObserver(int token);

    // Delivers `notification` now to the observers registered for it, in the
    // order they were added.
    static void post(Notification const& notification);
    // Delivers `notification` at the next MainThreadQueue::pump().
    static void postOnMainThread(Notification notification);

    // Forgets every observer.
    static void resetForTests();
};

}  // namespace Services
