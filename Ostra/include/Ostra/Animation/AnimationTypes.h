// The shared vocabulary of timeline animations: playback and blend modes, the
// event bits reported to listeners, and the record listeners receive. The
// numeric values are part of the interface: game code and files use them.
#pragma once

namespace Ostra {

class Animation;

enum AnimationPlaybackMode : int {
    APM_ONCE = 0,      // play to the end, then finish
    APM_LOOP = 1,      // wrap to the start; loops 0: finish at the next end, n > 0: n more loops, < 0: endless
    APM_PINGPONG = 2,  // forward to the end, back to the start; each return to the start is one loop
};

enum AnimationBlendMode : int {
    ABM_SET = 0,  // a track writes weight × value into its target
    ABM_ADD = 1,  // a track adds weight × value to its target
};

// Bits: Animation::update returns the OR of looped, finished and marker.
enum AnimationEventType : int {
    AET_STARTED = 1,   // started or resumed
    AET_PAUSED = 2,
    AET_STOPPED = 4,   // never fired by the engine; listeners may map it
    AET_LOOPED = 8,    // wrapped (loop) or bounced at the start (ping-pong)
    AET_FINISHED = 16, // reached its end with no loops left; stopped playing
    AET_MARKER = 32,   // passed a marker; one event per marker
};

// Passed by address as the callback data of animation events; valid during
// the call only. Listeners read the animation's name from the animation.
struct AnimationEventCallbackParameters {
    Animation* animation;
    int markerId;  // -1 unless the event is AET_MARKER
    AnimationEventType event;
};

// Tags that pick the channel of NodeAnimationTrack::loadCurve / setCurve.
struct NodeTrackLocalPos {};
struct NodeTrackLocalScale {};
struct NodeTrackLocalAngle {};

}  // namespace Ostra
