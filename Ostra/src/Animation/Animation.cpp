/*
 * Runs one named animation: a clock that can move forward or back, a list of markers sorted by
 * time, and five lists of tracks sampled at that clock. update() drives a frame: it advances
 * mTime, lets _checkForEventsAndHandleTime() report markers and resolve the ends, derives
 * mAppliedTime and passes that on through applyTracks(). Events leave in two ways, as callbacks
 * sent by _fire() during the step and as OR-ed bits in the result of update(). Added tracks belong
 * to the animation. createAnimationFromXmlNode() builds an animation with its node and sprite
 * tracks from XML.
 */
#include "Ostra/Animation/Animation.h"

#include "Ostra/Animation/AnimationCueAnimationTrack.h"
#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/Animation/NodeAnimationTrack.h"
#include "Ostra/Animation/NumericAnimationTrack.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletonActorCueAnimationTrack.h"
#include "Ostra/Animation/SpriteAnimationTrack.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

char const* const kSourceFile = "Ostra/src/Animation/Animation";

// Makes a deep copy, because each animation deletes its own tracks and shared pointers would be
// freed twice. The copy has the static type Track, so an object of a derived class would be
// sliced.
template <typename Track>
void copyTracks(std::vector<Track*> const& from, std::vector<Track*>& to)
{
    to.reserve(from.size());
    for (Track* track : from) {
        to.push_back(new Track(*track));
    }
}

template <typename Track>
void deleteTracks(std::vector<Track*>& tracks)
{
    for (Track* track : tracks) {
        delete track;
    }
    tracks.clear();
}

}  // namespace

Animation::Animation(std::string const& name, AnimationManager* manager)
    : mName(name),
      mManager(manager),
      mBlendMode(ABM_SET),
      mPlaybackMode(APM_ONCE),
      mLength(0.0f),
      mTime(0.0f),
      mAppliedTime(0.0f),
      mSpeed(1.0f),
      mFps(0.0f),
      mLoopsCompleted(0),
      mLoopsRemaining(0),
      mMarkerCount(0),
      mLastMarker(-1),
      mPlaying(false),
      mForward(true),
      mSpriteTracksMuted(false),
      mForceFPS(false)
{
}

// The copy takes over clock, markers and play state but counts its completed loops from 0. The
// callback object is shared with the original, the tracks are not.
Animation::Animation(Animation const& other)
    : mName(other.mName),
      mMarkers(other.mMarkers),
      mCallback(other.mCallback),
      mManager(other.mManager),
      mBlendMode(other.mBlendMode),
      mPlaybackMode(other.mPlaybackMode),
      mLength(other.mLength),
      mTime(other.mTime),
      mAppliedTime(other.mAppliedTime),
      mSpeed(other.mSpeed),
      mFps(other.mFps),
      mLoopsCompleted(0),
      mLoopsRemaining(other.mLoopsRemaining),
      mMarkerCount(other.mMarkerCount),
      mLastMarker(other.mLastMarker),
      mPlaying(other.mPlaying),
      mForward(other.mForward),
      mSpriteTracksMuted(other.mSpriteTracksMuted),
      mForceFPS(other.mForceFPS)
{
    copyTracks(other.mNumericTracks, mNumericTracks);
    copyTracks(other.mNodeTracks, mNodeTracks);
    copyTracks(other.mSpriteTracks, mSpriteTracks);
    copyTracks(other.mAnimationCueTracks, mAnimationCueTracks);
    copyTracks(other.mSkeletonActorCueTracks, mSkeletonActorCueTracks);
}

Animation::~Animation()
{
    deleteTracks(mNumericTracks);
    deleteTracks(mNodeTracks);
    deleteTracks(mSpriteTracks);
    deleteTracks(mAnimationCueTracks);
    deleteTracks(mSkeletonActorCueTracks);
}

// Can only raise the length: tracks ending at 1.5, 0.8 and 2.0 give 1.5, 1.5 and 2.0.
void Animation::raiseLength(float length) { mLength = std::max(mLength, length); }

// Takes ownership; the destructor deletes the track. Its length is read once, here, so load the
// curves before adding it, as readNodeTrack() does.
void Animation::addNodeTrack(NodeAnimationTrack* track)
{
    mNodeTracks.push_back(track);
    track->setAnimation(this);
    raiseLength(track->getTrackLength());
}

void Animation::addNumericTrack(NumericAnimationTrack* track)
{
    mNumericTracks.push_back(track);
    track->setAnimation(this);
    raiseLength(track->getTrackLength());
}

// Takes ownership too. Events added to the track afterwards do not stretch mLength, so fill it
// first.
void Animation::addSpriteTrack(SpriteAnimationTrack* track)
{
    mSpriteTracks.push_back(track);
    track->setAnimation(this);
    raiseLength(track->getEndTime());
}

void Animation::addAnimationCueTrack(AnimationCueAnimationTrack* track)
{
    mAnimationCueTracks.push_back(track);
    track->setAnimation(this);
    raiseLength(track->getEndTime());
}

void Animation::addSkeletonActorCueTrack(SkeletonActorCueAnimationTrack* track)
{
    mSkeletonActorCueTracks.push_back(track);
    raiseLength(track->getEndTime());
}

void Animation::addMarker(float time, int markerId)
{
    // Keeps the list sorted, with markers of equal time in the order they were added. mLastMarker
    // is an index into this list and is not adjusted here, so add markers before playing.
    auto at = std::upper_bound(mMarkers.begin(), mMarkers.end(), time,
                               [](float t, std::pair<float, int> const& marker) { return t < marker.first; });
    mMarkers.insert(at, std::make_pair(time, markerId));
    ++mMarkerCount;
}

// Starts a new run at `offset`, always forward. `loops` counts the repeats after the first pass; a
// negative value repeats without end.
void Animation::play(AnimationPlaybackMode mode, float offset, int loops, AnimationBlendMode blend)
{
    mTime = offset;
    mPlaying = true;
    mForward = true;
    mBlendMode = blend;
    mPlaybackMode = mode;
    mLoopsRemaining = loops;
    mLastMarker = -1;
    if (offset != 0.0f) {
        for (size_t i = 0; i < mMarkers.size(); ++i) {
            // Markers strictly before the offset count as already passed. With markers at 0.2, 0.5
            // and 0.8 and an offset of 0.5, mLastMarker becomes 0, and the marker at 0.5 is still
            // reported once the clock moves beyond it.
            if (mMarkers[i].first < offset) {
                mLastMarker = int(i);
            }
        }
    }
    for (SpriteAnimationTrack* track : mSpriteTracks) {
        track->rewindTo(offset);
    }
    for (AnimationCueAnimationTrack* track : mAnimationCueTracks) {
        track->rewindTo(offset);
    }
    // Sent last, so that a handler sees the new clock and the rewound tracks.
    _fire(AET_STARTED, -1);
}

// Resumes where the clock stands: mode, direction, loops and event indices stay as they were.
// Listeners get the same AET_STARTED as for a new run.
void Animation::play()
{
    mPlaying = true;
    _fire(AET_STARTED, -1);
}

void Animation::pause()
{
    mPlaying = false;
    _fire(AET_PAUSED, -1);
}

void Animation::_fire(AnimationEventType event, int markerId)
{
    if (mCallback.get() == nullptr) {
        return;
    }
    // The local reference keeps the callback alive while it runs, even if the handler replaces or
    // clears mCallback. `params` lives on this stack frame, so a handler must not keep its
    // address.
    SharedPtr<Callback> callback = mCallback;
    AnimationEventCallbackParameters params{this, markerId, event};
    callback->invoke(&params);
}

// While paused, the clock stands still and no events arise, but the tracks are still applied at
// the last mAppliedTime. mMarkersHit covers this one call: it is emptied first, paused or not.
int Animation::update(float dt, float weight, bool flipped)
{
    mMarkersHit.clear();
    int events = 0;
    if (mPlaying) {
        float const step = dt * mSpeed;
        mTime += mForward ? step : -step;
        events = _checkForEventsAndHandleTime();
        // Taken after the ends are handled, so tracks see the wrapped time. With a forced rate of
        // 10, a time of 0.37 is applied as 0.3; mTime itself stays unrounded, so small steps still
        // add up. The test of mFps avoids a division by zero.
        mAppliedTime = mForceFPS && mFps > 0.0f ? std::floor(mTime * mFps) / mFps : mTime;
    }
    applyTracks(weight, flipped);
    return events;
}

// A negative count is not lowered and so cannot reach 0, the value that ends a run. In APM_LOOP,
// loops = 2 gives three passes: two wraps take the count to 1 and 0, and the third end finishes.
void Animation::_countLoop()
{
    ++mLoopsCompleted;
    if (mLoopsRemaining > 0) {
        --mLoopsRemaining;
    }
    _fire(AET_LOOPED, -1);
}

// Sets the indices back to -1, before the first event, so that the next pass can play its cues
// again. This has to happen before applyTracks() samples the new time, an order update() keeps.
void Animation::_rewindEventTracks()
{
    for (SpriteAnimationTrack* track : mSpriteTracks) {
        track->setLastEventIndex(-1);
    }
    for (AnimationCueAnimationTrack* track : mAnimationCueTracks) {
        track->setLastEventIndex(-1);
    }
}

int Animation::_checkForEventsAndHandleTime()
{
    int events = 0;
    // A step from 0.1 to 0.35 reports markers at 0.2 and 0.3, in that order; one exactly at the
    // clock's time waits until the clock is past it. This must run before the wrap below, or a
    // marker close to the end would be skipped when mTime jumps back.
    while (size_t(mLastMarker + 1) < mMarkers.size() && mTime > mMarkers[size_t(mLastMarker + 1)].first) {
        ++mLastMarker;
        int const id = mMarkers[size_t(mLastMarker)].second;
        mMarkersHit.push_back(id);
        events |= AET_MARKER;
        _fire(AET_MARKER, id);
    }

    if (mTime > mLength) {
        OSTRA_ASSERT_AT(mPlaybackMode == APM_ONCE || mPlaybackMode == APM_LOOP || mPlaybackMode == APM_PINGPONG,
                        "0", kSourceFile);
        if (mPlaybackMode == APM_PINGPONG) {
            // Reflects the overshoot: length 2 and time 2.3 give 1.7, now running back. The far
            // end counts no loop and sends no event.
            mTime = mLength - (mTime - mLength);
            mForward = false;
        } else if (mPlaybackMode == APM_ONCE || mLoopsRemaining == 0) {
            // Cleared before the event goes out, so a handler that calls play() restarts the run
            // and the restart stands. Otherwise mTime stays slightly past mLength.
            mPlaying = false;
            events |= AET_FINISHED;
            _fire(AET_FINISHED, -1);
        } else {
            // Carries the overshoot into the next pass: length 1 and time 1.1 give 0.1. A marker
            // at 0.05 is then reported by the next update, as the marker loop has already run.
            mTime -= mLength;
            events |= AET_LOOPED;
            _countLoop();
            mLastMarker = -1;
        }
    } else if (mTime < 0.0f) {
        // Only a ping-pong run comes back below 0; the other modes get here
        // only through a negative speed, which they do not support.
        OSTRA_ASSERT_AT(mPlaybackMode == APM_PINGPONG, "0", kSourceFile);
        // A ping-pong loop is the whole trip there and back, so loops = 0 still returns to the
        // start once before it finishes.
        if (mLoopsRemaining == 0) {
            mPlaying = false;
            events |= AET_FINISHED;
            _fire(AET_FINISHED, -1);
        } else {
            mForward = true;
            mTime = -mTime;
            events |= AET_LOOPED;
            _countLoop();
        }
    }
    if (events & AET_LOOPED) {
        _rewindEventTracks();
    }
    return events;
}

// Blend mode, weight and flip reach the numeric and node tracks; the others get the time alone.
// Muting leaves out the sprite tracks and nothing else.
void Animation::applyTracks(float weight, bool flipped)
{
    for (NumericAnimationTrack* track : mNumericTracks) {
        track->apply(mBlendMode, mAppliedTime, weight, 1.0f, flipped);
    }
    for (NodeAnimationTrack* track : mNodeTracks) {
        track->apply(mBlendMode, mAppliedTime, weight, 1.0f, flipped);
    }
    if (!mSpriteTracksMuted) {
        for (SpriteAnimationTrack* track : mSpriteTracks) {
            track->apply(mAppliedTime);
        }
    }
    for (AnimationCueAnimationTrack* track : mAnimationCueTracks) {
        track->apply(mAppliedTime);
    }
    for (SkeletonActorCueAnimationTrack* track : mSkeletonActorCueTracks) {
        track->apply(mAppliedTime);
    }
}

void Animation::copyProperties(Animation const& other)
{
    // Must be taken before mName is overwritten, or the names would always match.
    bool const sameName = mName == other.mName;
    mName = other.mName;
    mLength = other.mLength;
    mCallback = other.mCallback;
    mManager = other.mManager;
    mBlendMode = other.mBlendMode;
    mPlaybackMode = other.mPlaybackMode;
    mTime = other.mTime;
    mAppliedTime = other.mAppliedTime;
    mSpeed = other.mSpeed;
    mFps = other.mFps;
    mLoopsCompleted = other.mLoopsCompleted;
    mLoopsRemaining = other.mLoopsRemaining;
    mMarkerCount = other.mMarkerCount;
    mLastMarker = other.mLastMarker;
    mPlaying = other.mPlaying;
    mForward = other.mForward;
    mSpriteTracksMuted = other.mSpriteTracksMuted;
    mForceFPS = other.mForceFPS;
    if (sameName) {
        // An event index has meaning only for a matching track, which the equal name stands for.
        // The smaller size guards against lists of different length.
        size_t const n = std::min(mSpriteTracks.size(), other.mSpriteTracks.size());
        for (size_t i = 0; i < n; ++i) {
            mSpriteTracks[i]->setLastEventIndex(other.mSpriteTracks[i]->getLastEventIndex());
        }
    }
}

namespace {

// The node track of a "NodeAnimationTrack" element; null (logged) when the
// skeleton has no such node.
NodeAnimationTrack* readNodeTrack(xmlNode* element, Skeleton* skeleton, std::string const& animationName)
{
    using namespace ContentAttributes;
    std::string nodeName;
    if (!readText(element, "node", nodeName)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s': a node track without node skipped\n",
                       animationName.c_str());
        return nullptr;
    }
    Node* node = skeleton->getNode(nodeName);
    if (node == nullptr) {
        Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s': no node '%s' in the skeleton; track skipped\n",
                       animationName.c_str(), nodeName.c_str());
        PCSNode::printTree(skeleton);
        return nullptr;
    }
    auto* track = new NodeAnimationTrack(node);
    std::string path;
    std::string pathY;
    if (readText(element, "angleRelCurvePath", path)) {
        track->loadCurve(NodeTrackLocalAngle(), path);
    }
    // Position and scale each need both axes. With x alone the pair is logged and left out, but
    // the track is kept with its other curves.
    if (readText(element, "posXRelCurvePath", path)) {
        if (readText(element, "posYRelCurvePath", pathY)) {
            track->loadCurve(NodeTrackLocalPos(), path, pathY);
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s', node '%s': position without y curve\n",
                           animationName.c_str(), nodeName.c_str());
        }
    }
    if (readText(element, "scaleXRelCurvePath", path)) {
        if (readText(element, "scaleYRelCurvePath", pathY)) {
            track->loadCurve(NodeTrackLocalScale(), path, pathY);
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s', node '%s': scale without y curve\n",
                           animationName.c_str(), nodeName.c_str());
        }
    }
    return track;
}

SpriteAnimationTrack* readSpriteTrack(xmlNode* element, Skeleton* skeleton, std::string const& animationName)
{
    using namespace ContentAttributes;
    std::string spriteName;
    readText(element, "sprite", spriteName);
    Sprite* sprite = skeleton->getSprite(spriteName);
    if (sprite == nullptr) {
        return nullptr;  // a track for a sprite this skeleton lacks is not shown
    }
    auto* track = new SpriteAnimationTrack(sprite);
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (!isElement(child, "SpriteAnimationEvent")) {
            continue;
        }
        float time = 0.0f;
        std::string name;
        if (!readFloat(child, "time", time) || !readText(child, "animationName", name)) {
            Logger::printf("Ostra", Logger::SV_ERROR,
                           "animation '%s', sprite '%s': an event without time or animationName skipped\n",
                           animationName.c_str(), spriteName.c_str());
            continue;
        }
        // playOffset is optional, so the result of the read is not checked; time and animationName
        // are required above.
        float offset = 0.0f;
        readFloat(child, "playOffset", offset);
        track->addSpriteAnimationEvent(time, name, readBool(child, "loops"), offset, readBool(child, "singleFrame"));
    }
    return track;
}

}  // namespace

// Returns a stopped animation that the caller owns, or null when name or fps cannot be read.
// `skeleton` must not be null. A track that cannot be built is left out and the rest is still
// loaded. The length is not read from the XML but follows from the tracks.
Animation* Animation::createAnimationFromXmlNode(xmlNode* node, Skeleton* skeleton)
{
    using namespace ContentAttributes;
    std::string name;
    float fps = 0.0f;
    if (!isElement(node, "Animation") || !readText(node, "name", name) || !readFloat(node, "fps", fps)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "an animation without name or fps skipped\n");
        return nullptr;
    }
    auto* animation = new Animation(name, &skeleton->getAnimationManager());
    animation->setFps(fps);
    animation->setForceFPS(readBool(node, "forceFPS"));
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (isElement(child, "NodeAnimationTrack")) {
            if (NodeAnimationTrack* track = readNodeTrack(child, skeleton, name)) {
                animation->addNodeTrack(track);
            }
        } else if (isElement(child, "SpriteAnimationTrack")) {
            if (SpriteAnimationTrack* track = readSpriteTrack(child, skeleton, name)) {
                animation->addSpriteTrack(track);
            }
        }
    }
    return animation;
}

}  // namespace Ostra
