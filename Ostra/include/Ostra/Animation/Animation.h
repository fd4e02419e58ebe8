// Ostra::Animation — one named timeline made of tracks: numeric tracks (a
// float or int), node tracks (a node's position, scale and angle), sprite
// tracks (sprite animations switched at times), animation-cue tracks (other
// animations of the manager started at times) and actor-cue tracks (skeleton
// actors played or paused at times, never rewound), plus time markers.
//
// An animation owns its tracks and deletes them with itself. Its length is
// the latest track end and grows as tracks are added and curves arrive.
// update() advances the time, reports looped, finished and marker events (as
// bits, and to the animation's own callback) and applies the tracks; started
// and paused are reported by play() and pause() only. Managers
// (AnimationManager.h) own animations by name and report to their listeners.
//
// Animation files (root "Animations", read by skeletons) are content: an
// element that cannot be used is logged and skipped. Engine thread only.
#pragma once

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

namespace Ostra {

class AnimationCueAnimationTrack;
class AnimationManager;
class NodeAnimationTrack;
class NumericAnimationTrack;
class Skeleton;
class SkeletonActorCueAnimationTrack;
class SpriteAnimationTrack;

class Animation {
public:
    // Idle, once, blend set, length 0, speed 1.
    Animation(std::string const& name, AnimationManager* manager);
    // Copies the state and markers and every track into a new track of its
    // kind (curves and sprite animations shared); loops completed 0.
    Animation(Animation const& other);
    Animation& operator=(Animation const&) = delete;
    // Deletes the tracks.
    ~Animation();

    // Take ownership, tell the track its animation and raise the length to the
    // track's end (a numeric track needs its curve set or requested first).
    void addNodeTrack(NodeAnimationTrack* track);
    void addNumericTrack(NumericAnimationTrack* track);
    void addSpriteTrack(SpriteAnimationTrack* track);
    void addAnimationCueTrack(AnimationCueAnimationTrack* track);
    // Takes ownership and raises the length to the track's last event time.
    void addSkeletonActorCueTrack(SkeletonActorCueAnimationTrack* track);
    // Inserts a marker after every marker whose time is not greater.
    void addMarker(float time, int markerId);

    // A fresh start at `offset`: markers and event tracks before the offset
    // count as passed; the own callback hears started.
    void play(AnimationPlaybackMode mode, float offset, int loops, AnimationBlendMode blend);
    // Resumes; the own callback hears started.
    void play();
    // Stops advancing (time kept); the own callback hears paused.
    void pause();

    // Advances by dt × speed when playing, handles markers, wraps and ends,
    // then applies the tracks (also when not playing). Returns the OR of the
    // looped, finished and marker bits of the step.
    int update(float dt, float weight, bool flipped);
    // Numeric, node, sprite (unless muted), animation-cue and actor-cue
    // tracks, at the applied time.
    void applyTracks(float weight, bool flipped);

    // Takes over the other's playing state (not its tracks); see the manager's
    // cross-fade into the same animation.
    void copyProperties(Animation const& other);

    // Builds an animation from an "Animation" element of an animation file,
    // finding its nodes and sprites in `skeleton`. Null (logged) when the
    // element lacks a usable "name" or "fps"; faulty tracks and events are
    // logged and skipped. The caller owns the result.
    static Animation* createAnimationFromXmlNode(xmlNode* node, Skeleton* skeleton);

    // Raises the length to `length` when that is longer.
    void raiseLength(float length);

    std::string const& getName() const { return mName; }
    float getLength() const { return mLength; }
    float getTime() const { return mTime; }
    float getAppliedTime() const { return mAppliedTime; }
    float getSpeed() const { return mSpeed; }
    void setSpeed(float speed) { mSpeed = speed; }
    float getFps() const { return mFps; }
    void setFps(float fps) { mFps = fps; }
    bool getForceFPS() const { return mForceFPS; }
    void setForceFPS(bool force) { mForceFPS = force; }
    bool isPlaying() const { return mPlaying; }
    bool isForward() const { return mForward; }
    AnimationPlaybackMode getPlaybackMode() const { return mPlaybackMode; }
    AnimationBlendMode getBlendMode() const { return mBlendMode; }
    void setBlendMode(AnimationBlendMode blend) { mBlendMode = blend; }
    int getLoopsCompleted() const { return mLoopsCompleted; }
    int getLoopsRemaining() const { return mLoopsRemaining; }
    int getLastMarker() const { return mLastMarker; }
    std::vector<int> const& getMarkersHit() const { return mMarkersHit; }
    std::vector<std::pair<float, int>> const& getMarkers() const { return mMarkers; }
    // The animation's own listener (AnimationEventCallbackParameters*).
    void setCallback(SharedPtr<Callback> callback) { mCallback = callback; }
    SharedPtr<Callback> getCallback() const { return mCallback; }
    AnimationManager* getManager() const { return mManager; }
    void setManager(AnimationManager* manager) { mManager = manager; }
    bool getSpriteTracksMuted() const { return mSpriteTracksMuted; }
    void setSpriteTracksMuted(bool muted) { mSpriteTracksMuted = muted; }

    std::vector<NumericAnimationTrack*> const& getNumericTracks() const { return mNumericTracks; }
    std::vector<NodeAnimationTrack*> const& getNodeTracks() const { return mNodeTracks; }
    std::vector<SpriteAnimationTrack*> const& getSpriteTracks() const { return mSpriteTracks; }
    std::vector<AnimationCueAnimationTrack*> const& getAnimationCueTracks() const { return mAnimationCueTracks; }
    std::vector<SkeletonActorCueAnimationTrack*> const& getSkeletonActorCueTracks() const
    {
        return mSkeletonActorCueTracks;
    }

private:
    int _checkForEventsAndHandleTime();
    // Wrap or bounce bookkeeping shared by the loop and ping-pong ends.
    void _countLoop();
    void _rewindEventTracks();
    void _fire(AnimationEventType event, int markerId);

    std::string mName;
    std::vector<NumericAnimationTrack*> mNumericTracks;
    std::vector<NodeAnimationTrack*> mNodeTracks;
    std::vector<SpriteAnimationTrack*> mSpriteTracks;
    std::vector<AnimationCueAnimationTrack*> mAnimationCueTracks;
    std::vector<SkeletonActorCueAnimationTrack*> mSkeletonActorCueTracks;
    std::vector<std::pair<float, int>> mMarkers;  // (time, id), ascending by time
    SharedPtr<Callback> mCallback;
    AnimationManager* mManager;
    AnimationBlendMode mBlendMode;
    AnimationPlaybackMode mPlaybackMode;
    float mLength;
    float mTime;
    float mAppliedTime;
    float mSpeed;
    float mFps;
    int mLoopsCompleted;
    int mLoopsRemaining;
    int mMarkerCount;
    int mLastMarker;
    std::vector<int> mMarkersHit;
    bool mPlaying;
    bool mForward;
    bool mSpriteTracksMuted;
    bool mForceFPS;
};

}  // namespace Ostra
