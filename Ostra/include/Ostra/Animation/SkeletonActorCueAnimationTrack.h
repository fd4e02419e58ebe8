// Ostra::SkeletonActorCueAnimationTrack — plays or pauses animations of a
// skeleton actor at given times of an Animation, so a cutscene timeline can
// make characters act.
//
// Events are kept in the order added (callers add them in ascending time); at
// most one fires per apply(), the next after the last fired, once the time is
// strictly past it. The track is never rewound: each cue fires once in the
// life of the track, whatever the animation's loops, bounces or restarts.
// The actor is not owned and must outlive the track's use; an animation owns
// its actor-cue tracks. Engine thread only.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"

#include <string>
#include <vector>

namespace Ostra {

class SkeletonActorCueAnimationTrack {
public:
    struct CueAnimationEvent {
        int kind = 0;  // 0 play, 1 pause
        float time = 0.0f;
        std::string name;  // actor animation
        AnimationPlaybackMode mode = APM_ONCE;
        int loops = 0;
        SkeletonActor::AnimationSoundState soundState = SkeletonActor::SOUND_ALL;
        float playOffset = 0.0f;
        bool pauseAfterPlaying = false;
        bool crossFade = false;
    };

    explicit SkeletonActorCueAnimationTrack(SkeletonActor* actor);
    SkeletonActorCueAnimationTrack(SkeletonActorCueAnimationTrack const& other) = default;
    SkeletonActorCueAnimationTrack& operator=(SkeletonActorCueAnimationTrack const&) = delete;

    // Appends a play event: the actor plays `name`, paused at once when `pauseAfter`.
    void addAnimationEvent(float time, std::string const& name, AnimationPlaybackMode mode, int loops,
                           bool pauseAfter, bool crossFade, SkeletonActor::AnimationSoundState soundState,
                           float playOffset);
    // Appends a pause event: the actor's skeleton pauses its current animation.
    void addAnimationPauseEvent(float time);

    // Fires at most one due event.
    void apply(float time);

    // The time of the last event; 0 without events.
    float getEndTime() const;
    int getLastEventIndex() const { return mLastEventIndex; }
    std::vector<CueAnimationEvent> const& getEvents() const { return mEvents; }

private:
    void _pauseActor();

    SkeletonActor* mActor;
    std::vector<CueAnimationEvent> mEvents;
    int mLastEventIndex;
    unsigned mEventCount;
};

}  // namespace Ostra
