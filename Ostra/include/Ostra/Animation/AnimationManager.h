// Ostra::AnimationManager — owns a set of named animations, plays one at a
// time, cross-fades from one to the next (also from an animation into itself
// at another time) and reports events to registered listeners.
//
// The manager owns every animation in its map and deletes them with itself;
// pointers it hands out stay valid until then. Listeners are keyed by an
// address of the caller's choice (one callback per key, called in address
// order) and receive AnimationEventCallbackParameters*: started (play,
// cross-fade, resume), paused, looped, finished and one event per marker.
// Asking for a name the manager lacks is a caller error (asserted); use
// hasAnimation() where names come from data. Engine thread only.
#pragma once

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class AnimationManager {
public:
    AnimationManager();
    // Deletes every animation (and a private cross-fade copy).
    ~AnimationManager();

    AnimationManager(AnimationManager const&) = delete;
    AnimationManager& operator=(AnimationManager const&) = delete;

    // A new empty animation owned by the manager under `name`.
    Animation* createAnimation(std::string const& name);
    // Takes ownership, sets the animation's manager and stores it under its
    // name. A previous animation of that name is deleted (it can no longer be
    // reached), and stops being current or fading.
    void addAnimation(Animation* animation);
    // The named animation; asserts that it exists.
    Animation* getAnimation(std::string const& name) const;
    bool hasAnimation(std::string const& name) const;
    std::map<std::string, Animation*> const& getAnimations() const { return mAnimations; }

    // Ends any cross-fade, makes the named animation current, starts it from
    // `offset` with blend set, applies it once at weight 1 and tells every
    // listener started. Asserts that the name exists.
    void playAnimation(std::string const& name, AnimationPlaybackMode mode, int loops);
    void playAnimation(std::string const& name, float offset, AnimationPlaybackMode mode, int loops);
    // Blends from the current animation to the named one over `duration`
    // seconds; without a current animation plays it from 0. Cross-fading into
    // the current animation plays a private copy from `offset`.
    void crossFade(std::string const& name, float offset, float duration, AnimationPlaybackMode mode, int loops);

    // Resumes the current animation (if any) and tells the listeners started.
    void playCurrentAnimation();
    // Pauses the current animation (if any) and tells the listeners paused.
    void pauseCurrentAnimation();
    bool isCurrentAnimationPlaying() const;

    // Advances the fade or the current animation and reports its events.
    void update(float dt);

    // Calls every listener with {animation, markerId, event}, in key order.
    void _fireCallback(Animation* animation, AnimationEventType event, int markerId);

    // Stores or replaces the callback of `listener`.
    void addCallback(void* listener, SharedPtr<Callback> callback) { mCallbacks[listener] = callback; }
    void removeCallback(void* listener) { mCallbacks.erase(listener); }

    // The animation being played (a private copy while fading into itself).
    Animation* getCurrentAnimation() const { return mCurrentAnimation; }
    // The outgoing animation of a cross-fade; null otherwise.
    Animation* getFadingAnimation() const { return mFadingAnimation; }
    bool isCurrentACopy() const { return mCurrentIsCopy; }
    // Node and numeric tracks negate angles and values (screen-space skeletons).
    void setFlipped(bool flipped) { mFlipped = flipped; }
    bool isFlipped() const { return mFlipped; }

private:
    class BusyScope;

    // Lets go of a current private copy; deleted at once, or when the
    // running update or listener call ends (a cue track of the copy may ask).
    void _dropCurrentCopy();
    void _deleteRetired();

    std::map<std::string, Animation*> mAnimations;
    Animation* mCurrentAnimation;
    Animation* mFadingAnimation;
    std::map<void*, SharedPtr<Callback>> mCallbacks;
    float mCrossFadeElapsed;
    float mCrossFadeDuration;
    bool mCurrentIsCopy;
    bool mFlipped;
    int mBusy;  // depth of running updates, plays and listener calls
    std::vector<Animation*> mRetired;
};

}  // namespace Ostra
