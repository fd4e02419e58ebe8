/*
 * Keeps a set of named animations and plays one of them at a time, or two while one fades into the
 * other. playAnimation and crossFade choose the current and the fading animation; update then
 * advances them with weights that add up to one and turns the returned event bits into listener
 * calls. The manager owns what is in mAnimations and, while an animation fades into itself, one
 * private copy. Listeners may call back into the manager, so whatever is let go while mBusy is
 * above zero waits in mRetired.
 */
#include "Ostra/Animation/AnimationManager.h"

#include "Ostra/Utilities/Assert.h"

namespace Ostra {

namespace {

char const* const kSourceFile = "Ostra/src/Animation/AnimationManager";

}  // namespace

// Marks the manager busy while animations run and listeners are called:
// animations let go of meanwhile are deleted when the outermost scope ends.
class AnimationManager::BusyScope {
public:
    explicit BusyScope(AnimationManager* manager) : mManager(manager) { ++mManager->mBusy; }
    ~BusyScope()
    {
        // Scopes nest: update opens one and _fireCallback opens another inside it. The inner end
        // takes the count from 2 to 1 and frees nothing; the outer end reaches 0 and empties the
        // list.
        if (--mManager->mBusy == 0) {
            mManager->_deleteRetired();
        }
    }

private:
    AnimationManager* mManager;
};

AnimationManager::AnimationManager()
    : mCurrentAnimation(nullptr),
      mFadingAnimation(nullptr),
      mCrossFadeElapsed(0.0f),
      mCrossFadeDuration(0.0f),
      mCurrentIsCopy(false),
      mFlipped(false),
      mBusy(0)
{
}

AnimationManager::~AnimationManager()
{
    for (auto& entry : mAnimations) {
        delete entry.second;
    }
    // The private copy is not in mAnimations, so the loop above has not freed it. With the flag
    // false, the current animation was a map entry and is already gone.
    if (mCurrentIsCopy) {
        delete mCurrentAnimation;
    }
    _deleteRetired();
}

Animation* AnimationManager::createAnimation(std::string const& name)
{
    Animation* animation = new Animation(name, this);
    addAnimation(animation);
    return animation;
}

// Takes ownership of the animation and files it under its name, letting go of an earlier one with
// that name. Adding the same pointer again leaves the map as it was.
void AnimationManager::addAnimation(Animation* animation)
{
    OSTRA_ASSERT(animation != nullptr);
    animation->setManager(this);
    Animation*& slot = mAnimations[animation->getName()];
    if (slot != nullptr && slot != animation) {
        // The old one could never be reached again: free it rather than leak.
        if (mCurrentAnimation == slot) {
            mCurrentAnimation = nullptr;
        }
        if (mFadingAnimation == slot) {
            mFadingAnimation = nullptr;
        }
        // A listener or a running update may still hold the old pointer, so it is parked until the
        // outermost scope ends.
        if (mBusy > 0) {
            mRetired.push_back(slot);
        } else {
            delete slot;
        }
    }
    slot = animation;
}

// The name must be known: a missing one hits the assert, and the next line reads through the
// iterator. Callers that are not sure ask hasAnimation first.
Animation* AnimationManager::getAnimation(std::string const& name) const
{
    auto it = mAnimations.find(name);
    OSTRA_ASSERT_AT(it != mAnimations.end(), "0", kSourceFile);
    return it->second;
}

bool AnimationManager::hasAnimation(std::string const& name) const { return mAnimations.count(name) != 0; }

void AnimationManager::_dropCurrentCopy()
{
    // Without the flag the current animation belongs to mAnimations and must not be deleted here.
    if (!mCurrentIsCopy) {
        return;
    }
    if (mBusy > 0) {
        mRetired.push_back(mCurrentAnimation);
    } else {
        delete mCurrentAnimation;
    }
    mCurrentAnimation = nullptr;
    mCurrentIsCopy = false;
}

void AnimationManager::_deleteRetired()
{
    for (Animation* animation : mRetired) {
        delete animation;
    }
    mRetired.clear();
}

void AnimationManager::playAnimation(std::string const& name, AnimationPlaybackMode mode, int loops)
{
    playAnimation(name, 0.0f, mode, loops);
}

void AnimationManager::playAnimation(std::string const& name, float offset, AnimationPlaybackMode mode, int loops)
{
    Animation* animation = getAnimation(name);
    BusyScope busy(this);
    _dropCurrentCopy();
    mFadingAnimation = nullptr;
    mCurrentAnimation = animation;
    // An earlier crossFade may have muted these tracks when this animation was the outgoing side.
    animation->setSpriteTracksMuted(false);
    animation->play(mode, offset, loops, ABM_SET);
    // A step of zero time at full weight applies the pose at the offset at once, before the
    // listeners hear of the start.
    animation->update(0.0f, 1.0f, mFlipped);
    _fireCallback(animation, AET_STARTED, -1);
}

void AnimationManager::crossFade(std::string const& name, float offset, float duration, AnimationPlaybackMode mode,
                                 int loops)
{
    if (mCurrentAnimation == nullptr) {
        playAnimation(name, 0.0f, mode, loops);
        return;
    }
    Animation* incoming = getAnimation(name);
    BusyScope busy(this);

    // The outgoing side: a private copy hands its state back to its source,
    // which fades out in its place.
    if (mCurrentIsCopy && mFadingAnimation != nullptr) {
        mFadingAnimation->copyProperties(*mCurrentAnimation);
    } else {
        mFadingAnimation = mCurrentAnimation;
    }
    // The outgoing side overwrites its targets and the incoming side adds to them, which relies on
    // update running the outgoing one first. At a weight of 0.25 a position becomes 0.75 of the
    // old pose plus 0.25 of the new one.
    mFadingAnimation->setBlendMode(ABM_SET);

    if (mCurrentAnimation->getName() != name) {
        _dropCurrentCopy();
        mCurrentAnimation = incoming;
    } else if (!mCurrentIsCopy) {
        // Fading into itself: the same tracks cannot run at two times, so the
        // incoming side is a copy that hands its state back when the fade ends.
        mCurrentAnimation = new Animation(*mFadingAnimation);
        mCurrentIsCopy = true;
    }

    mFadingAnimation->setSpriteTracksMuted(true);
    mCurrentAnimation->setSpriteTracksMuted(false);
    mCurrentAnimation->play(mode, offset, loops, ABM_ADD);
    mCurrentAnimation->update(0.0f, 0.0f, false);
    _fireCallback(mCurrentAnimation, AET_STARTED, -1);
    mCrossFadeElapsed = 0.0f;
    mCrossFadeDuration = duration;
}

void AnimationManager::playCurrentAnimation()
{
    if (mCurrentAnimation == nullptr) {
        return;
    }
    mCurrentAnimation->play();
    _fireCallback(mCurrentAnimation, AET_STARTED, -1);
}

void AnimationManager::pauseCurrentAnimation()
{
    if (mCurrentAnimation == nullptr) {
        return;
    }
    mCurrentAnimation->pause();
    _fireCallback(mCurrentAnimation, AET_PAUSED, -1);
}

bool AnimationManager::isCurrentAnimationPlaying() const
{
    return mCurrentAnimation != nullptr && mCurrentAnimation->isPlaying();
}

void AnimationManager::update(float dt)
{
    BusyScope busy(this);
    Animation* updated = nullptr;
    int events = 0;
    if (mFadingAnimation != nullptr && mCurrentAnimation != nullptr) {
        mCrossFadeElapsed += dt;
        if (mCrossFadeElapsed > mCrossFadeDuration) {
            if (mCurrentIsCopy) {
                // Only the source is in mAnimations, so it takes over the state the copy has
                // reached and becomes current again before the copy is forgotten.
                Animation* source = mFadingAnimation;
                source->copyProperties(*mCurrentAnimation);
                _dropCurrentCopy();
                mCurrentAnimation = source;
            }
            // With no outgoing side left to write the base values, the survivor has to overwrite
            // instead of add.
            mCurrentAnimation->setBlendMode(ABM_SET);
            mFadingAnimation = nullptr;
        } else {
            // With 0.125 of 0.5 seconds elapsed, w is 0.25: the outgoing side runs at 0.75 and the
            // incoming one at 0.25.
            float const w = mCrossFadeElapsed / mCrossFadeDuration;
            mFadingAnimation->update(dt, 1.0f - w, mFlipped);
            updated = mCurrentAnimation;
            events = updated->update(dt, w, mFlipped);
        }
    } else if (mCurrentAnimation != nullptr) {
        mFadingAnimation = nullptr;
        updated = mCurrentAnimation;
        events = updated->update(dt, 1.0f, mFlipped);
    }

    // The bits can be combined, so one step may report a loop, an end and markers together. A zero
    // value also covers the case where updated is still null.
    if (events != 0 && !mCallbacks.empty()) {
        if (events & AET_LOOPED) {
            _fireCallback(updated, AET_LOOPED, -1);
        }
        if (events & AET_FINISHED) {
            _fireCallback(updated, AET_FINISHED, -1);
        }
        // Copied: a listener may start another animation, which clears the list.
        std::vector<int> const markers = updated->getMarkersHit();
        for (int id : markers) {
            _fireCallback(updated, AET_MARKER, id);
        }
    }
}

// Tells every listener about one event; markerId is -1 for events other than markers. The
// parameters live on the stack, so a listener may use the pointer only during the call.
void AnimationManager::_fireCallback(Animation* animation, AnimationEventType event, int markerId)
{
    BusyScope busy(this);
    // Copied: a listener may add or remove listeners while it is called.
    std::vector<SharedPtr<Callback>> listeners;
    listeners.reserve(mCallbacks.size());
    for (auto const& entry : mCallbacks) {
        listeners.push_back(entry.second);
    }
    for (SharedPtr<Callback> const& callback : listeners) {
        if (callback.get() != nullptr) {
            AnimationEventCallbackParameters params{animation, markerId, event};
            callback->invoke(&params);
        }
    }
}

}  // namespace Ostra
