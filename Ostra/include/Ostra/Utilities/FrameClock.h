// FrameClock: when the program last showed a frame.
//
// A frame is on screen only once the platform has presented it; a screen that
// wants to say how long its content took to appear reads the moment from here
// instead of timing its own draw call, which runs before the picture exists.
// The platform shell calls markPresented() right after every present.
//
// Thread: main thread only.
#pragma once

#include <chrono>
#include <cstdint>

namespace Ostra {

class FrameClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static void markPresented() { markPresented(std::chrono::steady_clock::now()); }
    static void markPresented(TimePoint when);

    // Frames presented since the program started; 0 before the first.
    static uint64_t presentCount();
    // The moment of the last present; the clock's epoch before the first.
    static TimePoint lastPresented();

private:
    static uint64_t sPresentCount;
    static TimePoint sLastPresented;
};

}  // namespace Ostra
