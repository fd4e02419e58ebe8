// When to ask a service again after it failed to answer: 15 s after the
// first failure, twice as long after each further failure in a row, at most
// 10 minutes; an answer starts the series again. The owner drives it with
// its frame time; nothing here sleeps or runs on another thread.
#pragma once

#include <algorithm>

namespace Shell {

class RetryClock {
public:
    static constexpr double kFirstSeconds = 15.0;
    static constexpr double kMaxSeconds = 600.0;

    // A request failed: the next one is due after the current wait.
    void failed()
    {
        mIn = mDelay;
        mDelay = std::min(mDelay * 2.0, kMaxSeconds);
    }
    // An answer came: nothing waits, and the next failure waits the least.
    void answered()
    {
        mIn = 0.0;
        mDelay = kFirstSeconds;
    }
    // A request went out (or is no longer wanted): nothing waits.
    void cancel() { mIn = 0.0; }
    // A retry came due but could not be sent: it waits one more interval.
    void postpone() { mIn = std::max(kFirstSeconds, mDelay / 2.0); }
    // Counts `seconds` down; true on the call in which a waiting retry falls due.
    bool due(double seconds)
    {
        if (mIn <= 0.0 || !(seconds > 0.0)) {
            return false;
        }
        mIn -= seconds;
        if (mIn > 0.0) {
            return false;
        }
        mIn = 0.0;
        return true;
    }
    double waiting() const { return mIn; }  // seconds to the next retry; 0: none waits

private:
    double mIn = 0.0;
    double mDelay = kFirstSeconds;
};

}  // namespace Shell
