// The cursor rules shared by the cue tracks (animation, sprite and actor
// cues): events sit in a list in the order added, each with a `time`, and the
// track remembers the index of the last one fired (-1 before the first).
// Plain functions over the track's own list and index; engine thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace Ostra {

// The index of the last event whose time is below `offset` (-1 if none); an
// offset of 0 rewinds to -1.
template <typename Event>
int cueIndexBefore(std::vector<Event> const& events, float offset)
{
    int last = -1;
    if (offset == 0.0f) {
        return last;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].time < offset) {
            last = int(i);
        }
    }
    return last;
}

// The event after `lastIndex` when `time` is strictly past it, which also
// moves `lastIndex` on to it; null when there is none or it is not due yet.
template <typename Event>
Event const* takeCueDueBy(std::vector<Event> const& events, int& lastIndex, float time)
{
    size_t const next = size_t(lastIndex + 1);
    if (next >= events.size() || !(time > events[next].time)) {
        return nullptr;
    }
    ++lastIndex;
    return &events[next];
}

// The time of the last event; 0 without events.
template <typename Event>
float cueEndTime(std::vector<Event> const& events)
{
    return events.empty() ? 0.0f : events.back().time;
}

}  // namespace Ostra
