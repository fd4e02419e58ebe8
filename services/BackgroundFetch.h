// Services::BackgroundFetch — one HTTP request carried out on a thread of its
// own, its reply handed back on the main thread through MainThreadQueue.
//
// The owner keeps the object while the request runs. Destroying it (or
// calling cancel) stops the transfer, waits for the thread and guarantees
// the completion never runs. At most one request at a time.
//
// Thread: create, start, cancel and destroy on the main thread; the completion
// runs there too (in MainThreadQueue::pump). Nothing throws.
#pragma once

#include "services/HttpTransfer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Services {

class BackgroundFetch {
public:
    struct Reply {
        bool completed = false;  // an HTTP answer arrived whole (any status)
        long statusCode = 0;
        HeaderList headers;
        std::string body;
        std::string errorText;  // why it did not complete
    };
    typedef std::function<void(Reply const& reply)> Completion;

    BackgroundFetch();
    ~BackgroundFetch();
    BackgroundFetch(BackgroundFetch const&) = delete;
    BackgroundFetch& operator=(BackgroundFetch const&) = delete;

    // Starts `request`; false (and no completion) when one is already running.
    bool start(HttpTransfer::Request const& request, Completion completion);
    // Stops the request in flight; its completion will not run.
    void cancel();
    bool isRunning() const { return mThread.joinable() && !mFinished->load(); }

private:
    std::thread mThread;
    std::shared_ptr<std::atomic<bool>> mCancelled;
    std::shared_ptr<std::atomic<bool>> mFinished;
    std::shared_ptr<int> mAlive;
};

}  // namespace Services
