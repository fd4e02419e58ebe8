/*
 * Plays timed cues on a SkeletonActor: the add methods append play or pause events to mEvents, and
 * apply, given the current time, takes the due event and turns it into calls on the actor.
 * mLastEventIndex carries the position in the list from one apply to the next. The actor is held
 * as a plain pointer and used without a null check, so it must stay valid for as long as apply is
 * called.
 */
#include "Ostra/Animation/SkeletonActorCueAnimationTrack.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/CueCursor.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"

namespace Ostra {

// -1 puts the cursor before the event at index 0, so nothing counts as played yet.
SkeletonActorCueAnimationTrack::SkeletonActorCueAnimationTrack(SkeletonActor* actor)
    : mActor(actor), mLastEventIndex(-1), mEventCount(0)
{
}

void SkeletonActorCueAnimationTrack::addAnimationEvent(float time, std::string const& name,
                                                       AnimationPlaybackMode mode, int loops, bool pauseAfter,
                                                       bool crossFade, SkeletonActor::AnimationSoundState soundState,
                                                       float playOffset)
{
    CueAnimationEvent event;
    event.kind = 0;
    event.time = time;
    event.name = name;
    event.mode = mode;
    event.loops = loops;
    event.soundState = soundState;
    event.playOffset = playOffset;
    event.pauseAfterPlaying = pauseAfter;
    event.crossFade = crossFade;
    mEvents.push_back(event);
    mEventCount = unsigned(mEvents.size());
}

void SkeletonActorCueAnimationTrack::addAnimationPauseEvent(float time)
{
    CueAnimationEvent event;
    // For kind 1, apply reads no other field of the event, so name, mode and loops need no value
    // here.
    event.kind = 1;
    event.time = time;
    event.pauseAfterPlaying = true;
    event.crossFade = true;
    mEvents.push_back(event);
    mEventCount = unsigned(mEvents.size());
}

float SkeletonActorCueAnimationTrack::getEndTime() const { return cueEndTime(mEvents); }

void SkeletonActorCueAnimationTrack::apply(float time)
{
    // At most one event is acted on per call, even when time has jumped past several.
    CueAnimationEvent const* due = takeCueDueBy(mEvents, mLastEventIndex, time);
    if (due == nullptr) {
        return;
    }
    // Copied: the actor's actions may reach the animation that owns this track.
    CueAnimationEvent const event = *due;
    if (event.kind == 0) {
        mActor->playAnimation(event.name, event.soundState, event.playOffset, event.mode, event.loops,
                              event.crossFade);
        // Checked after the play call, so that the pause meets the animation just started and not
        // the one before it.
        if (event.pauseAfterPlaying) {
            _pauseActor();
        }
    } else if (event.kind == 1) {
        _pauseActor();
    }
}

void SkeletonActorCueAnimationTrack::_pauseActor()
{
    // An actor whose skeleton file could not be read has nothing to pause.
    if (mActor->getSkeleton() != nullptr) {
        mActor->getSkeleton()->getAnimationManager().pauseCurrentAnimation();
    }
}

}  // namespace Ostra
