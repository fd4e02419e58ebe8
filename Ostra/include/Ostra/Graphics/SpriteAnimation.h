// Ostra::SpriteAnimation — a flip-book: frames cut from one texture atlas (an
// image list), played at a frame rate once, looping or back and forth, with
// optional time markers. Sprites (Sprite.h) own their animations through
// SharedPtr<SpriteAnimation> and advance the current one every frame.
//
// Frames come from an "Animation" element of a sprite file (loadFromXML) once
// the texture manager has delivered the atlas, or are added directly
// (addFrame). Frames share their subtextures with the texture manager.
//
// Content faults are logged and skipped: a frame whose subtexture the atlas
// lacks is left out, an atlas that cannot be loaded gives an animation without
// frames (the loaded callback still runs). Times are seconds. Not copyable (the
// marker cursor points into the animation's own marker table). Engine thread
// only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class SpriteAnimation {
public:
    enum PlaybackMode : int {
        PM_ONCE = 0,
        PM_LOOP = 1,
        PM_PINGPONG = 2,
    };

    // What update() reports.
    enum Event : int {
        EV_NONE = 0,
        EV_FINISHED = 4,  // a play-once animation reached its end
        EV_LOOPED = 8,    // wrapped (loop) or turned (ping-pong)
        EV_MARKER = 32,   // passed a marker; its id comes back through update's markerId
    };

    struct AnimationFrame {
        Vector2 offset;  // centre relative to the sprite's origin, before its scale and rotation
        Vector2 size;    // drawn size before the sprite's scale
        float angle = 0.0f;  // radians, relative to the sprite
        Color color = Color::White;  // multiplied with the sprite's colour
        SharedPtr<Texture> texture;  // its UV rectangle in the atlas is what is drawn
    };

    // A frame as read from a file, kept until the atlas is in.
    struct FrameImport {
        std::string name;  // texture base path + frame name
        Vector2 offset;
        Vector2 scale = Vector2(1.0f, 1.0f);
        float angle = 0.0f;
        Color color = Color::White;
    };

    struct AnimationMarker {
        int id = 0;
    };

    // Named "NO_NAME", loop mode, 1 fps, no frames.
    SpriteAnimation();
    // One frame showing `texture` (also the atlas) at `size`, offset (0, 0),
    // angle 0, white. The two unnamed vectors are not used. `texture` must be set.
    SpriteAnimation(std::string const& name, SharedPtr<Texture> texture, Vector2, Vector2, Vector2 size);
    ~SpriteAnimation();

    SpriteAnimation(SpriteAnimation const&) = delete;
    SpriteAnimation& operator=(SpriteAnimation const&) = delete;

    // Reads an "Animation" element (attributes and "Frame" children) and asks
    // the texture manager for its atlas; `loaded` (may be empty) is invoked with
    // a SpriteAnimation** once the frames are built, also when none could be.
    // False (nothing requested, `loaded` not kept) when the element is not a
    // usable "Animation": missing "name" or "atlas", or a name too long.
    bool loadFromXML(xmlNode* node, SharedPtr<Callback> loaded);

    // Advances by dt × speed; returns an Event and sets markerId for EV_MARKER.
    int update(float dt, int& markerId);
    // Starts at `offset` seconds (the frame is the one the offset falls in, or
    // the next when it is within a thousandth of a frame of it).
    void play(float offset);
    // The same, also setting the mode and the loops remaining.
    void play(float offset, PlaybackMode mode, int loops);
    // Stops advancing; time and frame stay.
    void pause();
    // Back to the start: not playing, forward, time 0, frame 0, loops remaining
    // = loop count, marker cursor at the first marker.
    void stop();

    // Adds or replaces the marker at `time` and rewinds the marker cursor.
    void addMarkerEvent(float time, int id);
    // Appends a frame and recomputes the duration.
    void addFrame(AnimationFrame const& frame);

    // Where and how to draw the current frame for a sprite at position, angle
    // and scale; outputs untouched without frames. outUV is the frame's
    // rectangle in the atlas (minimum corner and extent).
    void projectCurrentFrame(Vector2 const& position, float angle, Vector2 const& scale, Vector2& outPosition,
                             float& outAngle, Vector2& outSize, Rect& outUV, bool flipped) const;
    // The current frame's size; (0, 0) without frames.
    Vector2 getFrameSize() const;

    // "loop"/"loops" → loop; "pingpong"/"pingpongs"/"pinpong" → ping-pong
    // (any case); anything else → once.
    static PlaybackMode _parsePlaybackMode(std::string const& text);

    std::string const& getName() const { return mName; }
    void setName(std::string const& name) { mName = name; }
    bool isPlaying() const { return mPlaying; }
    int getPlaybackMode() const { return mPlaybackMode; }
    void setPlaybackMode(int mode) { mPlaybackMode = mode; }
    float getFps() const { return mFps; }
    // Recomputes the duration.
    void setFps(float fps);
    float getSpeed() const { return mSpeed; }
    void setSpeed(float speed) { mSpeed = speed; }
    float getTime() const { return mTime; }
    float getDuration() const { return mDuration; }
    int getCurrentFrame() const { return mCurrentFrame; }
    int getDirection() const { return mDirection; }
    int getLoopCount() const { return mLoopCount; }
    int getLoopsRemaining() const { return mLoopsRemaining; }
    std::vector<AnimationFrame> const& getFrames() const { return mFrames; }
    SharedPtr<Texture> getAtlas() const { return mAtlas; }
    std::map<float, AnimationMarker> const& getMarkers() const { return mMarkers; }

    // Texture manager answer (TextureAtlasCallbackParameters*); public only so
    // a callback can reach it.
    void _loadedAtlas(void* data);

private:
    void _updateDuration();
    // A frame position (time × fps) truncated and clamped to the frames,
    // without overflow for any float.
    int _frameIndex(float position) const;

    std::string mName;
    bool mPlaying;
    int mPlaybackMode;
    float mFps;
    std::vector<AnimationFrame> mFrames;
    int mCurrentFrame;
    float mTime;
    int mDirection;
    float mSpeed;
    float mDuration;
    int mLoopCount;
    int mLoopsRemaining;
    SharedPtr<Texture> mAtlas;
    std::map<float, AnimationMarker> mMarkers;
    std::map<float, AnimationMarker>::iterator mNextMarker;
    std::vector<FrameImport> mFrameImports;
    SharedPtr<Callback> mLoadedCallback;
    Lifeline<SpriteAnimation> mLifeline;
};

}  // namespace Ostra
