/*
 * Runs one HTTP transfer at a time on its own thread and hands the collected reply to a completion
 * on the main-thread queue. The thread and the owner share two atomic flags, while a weak pointer
 * to mAlive tells a queued completion whether the owner still wants it.
 */
#include "services/BackgroundFetch.h"

#include "services/MainThreadQueue.h"

#include <utility>

namespace Services {

BackgroundFetch::BackgroundFetch()
    : mCancelled(std::make_shared<std::atomic<bool>>(false)),
      mFinished(std::make_shared<std::atomic<bool>>(true)),
      mAlive(std::make_shared<int>(0))
{
}

BackgroundFetch::~BackgroundFetch()
{
    cancel();
}

// The flag is set before the join so that the transfer can stop early; the join still waits for
// the thread to end.
void BackgroundFetch::cancel()
{
    mCancelled->store(true);
    if (mThread.joinable()) {
        mThread.join();
    }
    // A reply already posted finds its owner gone.
    mAlive = std::make_shared<int>(0);
}

bool BackgroundFetch::start(HttpTransfer::Request const& request, Completion completion)
{
    if (isRunning()) {
        return false;
    }
    // A finished thread stays joinable, and assigning over it would end the program.
    if (mThread.joinable()) {
        mThread.join();
    }
    mCancelled = std::make_shared<std::atomic<bool>>(false);
    mFinished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> const cancelled = mCancelled;
    std::shared_ptr<std::atomic<bool>> const finished = mFinished;
    std::weak_ptr<int> const alive = mAlive;
    HttpTransfer::Request work = request;
    // A raw pointer, kept valid by the shared cancelled flag that the lambda captures.
    work.cancelled = cancelled.get();
    mThread = std::thread([work, cancelled, finished, alive, completion]() {
        auto reply = std::make_shared<Reply>();
        HttpTransfer::Result const result = HttpTransfer::perform(
            work,
            [reply](HttpResponse const& response) {
                reply->statusCode = response.statusCode;
                reply->headers = response.headers;
            },
            [reply](char const* bytes, std::size_t length) {
                reply->body.append(bytes, length);
                return true;
            });
        reply->completed = result.outcome == HttpTransfer::Completed;
        reply->errorText = reply->completed ? std::string() : result.errorText;
        if (!cancelled->load()) {
            MainThreadQueue::post([alive, completion, reply]() {
                if (!alive.expired() && completion) {
                    completion(*reply);
                }
            });
        }
        finished->store(true);
    });
    return true;
}

}  // namespace Services
