// Ostra::SpriteAnimationTrack — switches a Sprite to named sprite animations
// at given times of an animation.
//
// Events are kept in the order added; apply() fires every due event after the
// last one fired, so add them in ascending time. Each fired event stops the
// sprite animation the track last started (giving back its own playback mode
// when the track forced it to loop) and starts the event's animation. The
// sprite is not owned. Engine thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <string>
#include <vector>

namespace Ostra {

class Animation;
class Sprite;

class SpriteAnimationTrack {
public:
    struct SpriteAnimationEvent {
        float time = 0.0f;
        float playOffset = 0.0f;
        std::string name;  // the sprite animation to play
        bool loops = false;        // force loop mode while it is the track's
        bool singleFrame = false;  // show the frame at playOffset, paused
    };

    explicit SpriteAnimationTrack(Sprite* sprite);
    // Copies events and cursors; shares the current sprite animation; keeps
    // the source's sprite and owning animation.
    SpriteAnimationTrack(SpriteAnimationTrack const& other) = default;
    SpriteAnimationTrack& operator=(SpriteAnimationTrack const&) = delete;

    // Appends an event; returns the new event count.
    unsigned addSpriteAnimationEvent(float time, std::string const& name, bool loops, float playOffset,
                                     bool singleFrame);
    // Fires the due events (|t - time| < 0.00001 or t > time) in order.
    void apply(float time);

    // The index of the last event whose time is below `offset` (-1 if none);
    // 0 rewinds the track.
    void rewindTo(float offset);
    void setAnimation(Animation* animation) { mAnimation = animation; }
    // The last event's time; 0 without events.
    float getEndTime() const;

    int getLastEventIndex() const { return mLastEventIndex; }
    void setLastEventIndex(int index) { mLastEventIndex = index; }
    SharedPtr<SpriteAnimation> getCurrent() const { return mCurrent; }
    Sprite* getSprite() const { return mSprite; }
    std::vector<SpriteAnimationEvent> const& getEvents() const { return mEvents; }

private:
    Sprite* mSprite;
    SharedPtr<SpriteAnimation> mCurrent;
    Animation* mAnimation;
    std::vector<SpriteAnimationEvent> mEvents;
    int mSavedPlaybackMode;
    bool mCurrentForcedToLoop;
    int mLastEventIndex;
    unsigned mEventCount;
};

}  // namespace Ostra
