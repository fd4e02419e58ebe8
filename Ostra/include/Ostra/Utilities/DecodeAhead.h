// Ostra::DecodeAhead<Result> — files decoded on a worker thread before anyone
// asks for them.
//
// When the program knows early which file a later screen needs (a picture, a
// sound), the slow part (inflating, decoding) can run beside whatever the main
// thread does meanwhile. The caller reads the file itself and hands the bytes
// over with start(); whoever later reads the file again takes the result only
// when the bytes it read are byte for byte the ones decoded, so a file changed
// on disk since (a download, an edited level) is decoded afresh and never
// served stale.
//
// One worker per object decodes in the order things were asked for: on a
// two-core phone the main thread keeps the other core. A file asked for before
// the worker reached it is unqueued, and its reader decodes it as usual.
//
// Ownership: results not taken are destroyed by clear(), by a start() for the
// same key, or with the object (which first waits for the decoding under way).
// A Result's destructor runs on the thread that drops it: the calling thread,
// or the worker for a result replaced while it was being decoded. The decoder
// runs on the worker and must touch nothing the calling thread uses meanwhile;
// everything else runs on the calling thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Ostra {

template <class Result>
class DecodeAhead {
public:
    // Makes the result from the file's bytes; null when they do not decode.
    using Decoder = std::function<std::unique_ptr<Result>(std::vector<unsigned char> const& bytes)>;

    explicit DecodeAhead(Decoder decoder) : mDecoder(std::move(decoder)) {}
    ~DecodeAhead()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
            mQueue.clear();
        }
        mChanged.notify_all();
        if (mWorker.joinable()) {
            mWorker.join();
        }
    }
    DecodeAhead(DecodeAhead const&) = delete;
    DecodeAhead& operator=(DecodeAhead const&) = delete;

    // Queues a copy of `bytes` for decoding under `key`; a decoding already
    // known for `key` is replaced. Empty input is ignored.
    void start(std::string const& key, unsigned char const* bytes, size_t size)
    {
        if (!bytes || size == 0) {
            return;
        }
        std::shared_ptr<Entry> entry(new Entry);
        entry->bytes.assign(bytes, bytes + size);
        std::shared_ptr<Entry> replaced;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto old = mEntries.find(key);
            if (old != mEntries.end()) {
                replaced = old->second;  // one being decoded finishes unseen
                _unqueue(replaced);
            }
            mEntries[key] = entry;
            mQueue.push_back(entry);
            if (!mWorker.joinable()) {
                mWorker = std::thread(&DecodeAhead::_work, this);
            }
        }
        mChanged.notify_all();
    }

    // True while a decoding for `key` waits to be taken.
    bool holds(std::string const& key) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries.count(key) != 0;
    }

    // True when the decoding for `key` has finished and waits to be taken
    // (take() would not wait).
    bool ready(std::string const& key) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mEntries.find(key);
        return found != mEntries.end() && found->second->state == DONE;
    }

    // The result for `key` when its decoding was started from exactly these
    // bytes (waits while the worker is on it); null otherwise, when the worker
    // has not begun it, or when the bytes did not decode. Either way the entry
    // is gone after.
    std::unique_ptr<Result> take(std::string const& key, unsigned char const* bytes, size_t size)
    {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            auto found = mEntries.find(key);
            if (found == mEntries.end()) {
                return nullptr;
            }
            entry = found->second;
            mEntries.erase(found);
            if (entry->state == QUEUED) {
                // Not begun: the caller decodes it now rather than wait behind others.
                _unqueue(entry);
                return nullptr;
            }
            _waitIdle(lock, *entry);
        }
        bool const same = bytes && entry->bytes.size() == size && std::memcmp(entry->bytes.data(), bytes, size) == 0;
        return same ? std::move(entry->result) : nullptr;
    }

    // Waits until the worker has decoded everything queued so far.
    void finishQueued()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] {
            for (auto const& pair : mEntries) {
                if (pair.second->state != DONE) {
                    return false;
                }
            }
            return true;
        });
    }

    // Runs `task` on the worker and waits for it, when the worker is idle
    // with nothing queued; false, without running it, otherwise or when no
    // worker has started. For what only the worker thread itself can do.
    bool runWhileIdle(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mWorker.joinable() || mStopping || !mQueue.empty() || mTask || !mWorkerIdle) {
            return false;
        }
        mTask = std::move(task);
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mTask; });
        return true;
    }

    // Forgets every entry (waiting for the one being decoded); their results
    // are destroyed on the calling thread.
    void clear()
    {
        std::map<std::string, std::shared_ptr<Entry>> dropped;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mQueue.clear();
            for (auto& pair : mEntries) {
                _waitIdle(lock, *pair.second);
            }
            dropped.swap(mEntries);
        }
    }

private:
    enum State { QUEUED, DECODING, DONE };
    struct Entry {
        std::vector<unsigned char> bytes;
        std::unique_ptr<Result> result;  // set when DONE and the bytes decoded
        State state = QUEUED;
    };

    void _work()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWorkerIdle = true;
            mChanged.wait(lock, [this] { return mStopping || !mQueue.empty() || mTask; });
            mWorkerIdle = false;
            if (mStopping) {
                return;
            }
            if (mTask) {
                lock.unlock();
                mTask();
                lock.lock();
                mTask = nullptr;
                mChanged.notify_all();
                continue;
            }
            std::shared_ptr<Entry> entry = mQueue.front();
            mQueue.pop_front();
            entry->state = DECODING;
            lock.unlock();
            std::unique_ptr<Result> result = mDecoder(entry->bytes);
            lock.lock();
            entry->result = std::move(result);
            entry->state = DONE;
            mChanged.notify_all();
        }
    }

    // Takes `entry` out of the worker's queue if it is still there; the lock is held.
    void _unqueue(std::shared_ptr<Entry> const& entry)
    {
        for (auto queued = mQueue.begin(); queued != mQueue.end(); ++queued) {
            if (*queued == entry) {
                mQueue.erase(queued);
                return;
            }
        }
    }

    // Waits until `entry` is not being decoded; the lock is held.
    void _waitIdle(std::unique_lock<std::mutex>& lock, Entry const& entry)
    {
        mChanged.wait(lock, [&entry] { return entry.state != DECODING; });
    }

    Decoder mDecoder;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, std::shared_ptr<Entry>> mEntries;
    std::deque<std::shared_ptr<Entry>> mQueue;
    std::thread mWorker;
    std::function<void()> mTask;  // for the worker to run, until it has
    bool mWorkerIdle = false;     // waiting for work
    bool mStopping = false;
};

}  // namespace Ostra
