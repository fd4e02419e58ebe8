// Ostra::AnimationCueAnimationTrack — starts other animations of a manager at
// given times, so one animation can chain others.
//
// Events are kept in the order added; at most one cue fires per apply(), the
// next after the last fired, once the time is strictly past it. The manager is
// not owned; cued names it lacks are logged and skipped. Engine thread only.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"

#include <string>
#include <vector>

namespace Ostra {

class AnimationManager;

class AnimationCueAnimationTrack {
public:
    struct CueAnimationEvent {
        float time = 0.0f;
        std::string name;
        AnimationPlaybackMode mode = APM_ONCE;
        int loops = 0;
    };

    explicit AnimationCueAnimationTrack(AnimationManager* manager);
    AnimationCueAnimationTrack(AnimationCueAnimationTrack const& other) = default;
    AnimationCueAnimationTrack& operator=(AnimationCueAnimationTrack const&) = delete;

    // Appends an event; returns the new event count.
    unsigned addAnimationEvent(float time, std::string const& name, AnimationPlaybackMode mode, int loops);
    // Fires at most one due cue: the manager plays its animation from 0.
    void apply(float time);

    // Last event index = the last event whose time is below `offset` (-1 if none).
    void rewindTo(float offset);
    void setAnimation(Animation* animation) { mAnimation = animation; }
    float getEndTime() const;
    int getLastEventIndex() const { return mLastEventIndex; }
    void setLastEventIndex(int index) { mLastEventIndex = index; }

private:
    AnimationManager* mManager;
    Animation* mAnimation;
    std::vector<CueAnimationEvent> mEvents;
    int mLastEventIndex;
    unsigned mEventCount;
};

}  // namespace Ostra
