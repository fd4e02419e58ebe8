/*
 * Plays a sprite's animations at set times: events are appended to mEvents, and apply walks from
 * the cursor mLastEventIndex over those that have come due, stopping the running animation before
 * it starts the next. An event may force its animation to loop; the mode it had before is saved
 * and put back when the next event takes over. rewindTo moves only the cursor, so a jump shows at
 * the next apply.
 */
#include "Ostra/Animation/SpriteAnimationTrack.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/CueCursor.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Utilities/Logger.h"

#include <cmath>
#include <cstdio>

namespace Ostra {

SpriteAnimationTrack::SpriteAnimationTrack(Sprite* sprite)
    : mSprite(sprite),
      mAnimation(nullptr),
      mSavedPlaybackMode(SpriteAnimation::PM_ONCE),
      mCurrentForcedToLoop(false),
      mLastEventIndex(-1),
      mEventCount(0)
{
}

unsigned SpriteAnimationTrack::addSpriteAnimationEvent(float time, std::string const& name, bool loops,
                                                       float playOffset, bool singleFrame)
{
    SpriteAnimationEvent event;
    event.time = time;
    event.playOffset = playOffset;
    event.name = name;
    event.loops = loops;
    event.singleFrame = singleFrame;
    mEvents.push_back(event);
    mEventCount = unsigned(mEvents.size());
    // The count after the append, so the first event added gives 1 and not its index 0.
    return mEventCount;
}

float SpriteAnimationTrack::getEndTime() const { return cueEndTime(mEvents); }

void SpriteAnimationTrack::rewindTo(float offset)
{
    mLastEventIndex = cueIndexBefore(mEvents, offset);
}

void SpriteAnimationTrack::apply(float time)
{
    // One call can pass several events: with events at 0.2 and 0.5, a first apply(1.0) starts both
    // in order and leaves the second running, 0.5 past its playOffset.
    while (size_t(mLastEventIndex + 1) < mEvents.size()) {
        SpriteAnimationEvent const& event = mEvents[size_t(mLastEventIndex + 1)];
        // The tolerance lets an event fire when rounding leaves time a hair short: 0.999995 counts
        // as having reached 1.0.
        bool const due = std::fabs(time - event.time) < 0.00001f || time > event.time;
        if (!due) {
            return;
        }
        if (mCurrent.get() != nullptr) {
            mCurrent->stop();
            if (mCurrentForcedToLoop) {
                mCurrent->setPlaybackMode(mSavedPlaybackMode);
            }
        }
        mCurrentForcedToLoop = false;
        // Advanced before the play call, so an event whose animation is missing is not tried again
        // on the next apply.
        ++mLastEventIndex;
        if (event.singleFrame) {
            // A still frame takes playOffset alone; adding the lateness, as below, would pick a
            // different pose.
            mCurrent = mSprite->playAnimation(event.name, event.playOffset);
            if (mCurrent.get() != nullptr) {
                mCurrent->pause();
            } else {
                // A pose the animator named but the sprite never got: the
                // track shows nothing until its next event.
                Logger::printf("Ostra", Logger::SV_ERROR,
                               "MISSING SYMBOL ANIMATION: %s in Sprite '%s' in Animation '%s'\n", event.name.c_str(),
                               mSprite->getName(), mAnimation != nullptr ? mAnimation->getName().c_str() : "");
            }
            continue;
        }
        mCurrent = mSprite->playAnimation(event.name, event.playOffset + (time - event.time));
        if (mCurrent.get() != nullptr && event.loops) {
            mSavedPlaybackMode = mCurrent->getPlaybackMode();
            mCurrent->setPlaybackMode(SpriteAnimation::PM_LOOP);
            mCurrentForcedToLoop = true;
        }
    }
}

}  // namespace Ostra
