/*
 * Starts other animations of an AnimationManager at set times while its own animation runs. Events
 * are collected in mEvents, and mLastEventIndex remembers how far playback has come.
 * Animation::play() sets that index through rewindTo(), and Animation::applyTracks() then calls
 * apply() with the current time.
 */
#include "Ostra/Animation/AnimationCueAnimationTrack.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/CueCursor.h"
#include "Ostra/Utilities/Logger.h"

namespace Ostra {

AnimationCueAnimationTrack::AnimationCueAnimationTrack(AnimationManager* manager)
    : mManager(manager), mAnimation(nullptr), mLastEventIndex(-1), mEventCount(0)
{
}

unsigned AnimationCueAnimationTrack::addAnimationEvent(float time, std::string const& name,
                                                       AnimationPlaybackMode mode, int loops)
{
    CueAnimationEvent event;
    event.time = time;
    event.name = name;
    event.mode = mode;
    event.loops = loops;
    // Appended as given, without sorting by time; the result is the new number of events, not an
    // index.
    mEvents.push_back(event);
    mEventCount = unsigned(mEvents.size());
    return mEventCount;
}

float AnimationCueAnimationTrack::getEndTime() const { return cueEndTime(mEvents); }

void AnimationCueAnimationTrack::rewindTo(float offset)
{
    mLastEventIndex = cueIndexBefore(mEvents, offset);
}

// Starts at most one animation per call. A name the manager does not know is logged and playback
// goes on.
void AnimationCueAnimationTrack::apply(float time)
{
    CueAnimationEvent const* due = takeCueDueBy(mEvents, mLastEventIndex, time);
    if (due == nullptr) {
        return;
    }
    // Copied: playing may replace the animation that owns this track's list.
    CueAnimationEvent const event = *due;
    if (!mManager->hasAnimation(event.name)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "animation cue '%s': no such animation\n", event.name.c_str());
        return;
    }
    mManager->playAnimation(event.name, event.mode, event.loops);
}

}  // namespace Ostra
