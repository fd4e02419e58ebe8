/*
 * Plays a list of textured frames against a clock and works out where the current frame has to be
 * drawn. Frames come from addFrame or from an XML node, whose entries wait in mFrameImports until
 * _loadedAtlas turns them into real frames. After that, play sets the clock, update moves it and
 * picks mCurrentFrame, and projectCurrentFrame turns that index into position, angle, size and
 * texture rectangle. The clock runs from 0 to mDuration, which depends on the frame count and the
 * rate, so code that changes either must call _updateDuration afterwards.
 */
#include "Ostra/Graphics/SpriteAnimation.h"

#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>

namespace Ostra {

namespace {

float const kDegToRad = 0.017453292f;
float const kHalfPi = 1.5707964f;
// A subtexture flag of the image list: the frame is stored turned by a quarter.
unsigned const kFlagRotated = 1;
// The image list's trim offset applies.
unsigned const kFlagHasOffset = 2;

// channel × factor truncated, clamped to 0..255 before the conversion.
int scaleChannel(uint8_t channel, float factor)
{
    float const value = float(channel) * factor;
    // Written as a negated comparison so that a NaN factor also ends here; converting NaN to int
    // would be undefined.
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : int(value);
}

}  // namespace

// mNextMarker is an iterator into mMarkers, so mMarkers has to be declared, and thereby
// constructed, before it.
SpriteAnimation::SpriteAnimation()
    : mName("NO_NAME"),
      mPlaying(false),
      mPlaybackMode(PM_LOOP),
      mFps(1.0f),
      mCurrentFrame(0),
      mTime(0.0f),
      mDirection(1),
      mSpeed(1.0f),
      mDuration(0.0f),
      mLoopCount(-1),
      mLoopsRemaining(-1),
      mNextMarker(mMarkers.begin()),
      mLifeline(this)
{
}

// Builds a one-frame animation. The frame takes the given size, not the texture's own, and the two
// unnamed vectors are ignored. With the default rate of 1 the duration comes out as 1.
SpriteAnimation::SpriteAnimation(std::string const& name, SharedPtr<Texture> texture, Vector2, Vector2,
                                 Vector2 size)
    : SpriteAnimation()
{
    OSTRA_ASSERT(texture.get() != nullptr);
    mName = name;
    mAtlas = texture;
    AnimationFrame frame;
    frame.size = size;
    frame.texture = texture;
    addFrame(frame);
}

SpriteAnimation::~SpriteAnimation() {}

// Returns true once the atlas has been requested, which doesn't mean that there are frames yet:
// those are added by _loadedAtlas, and the loaded callback tells when. A frame without a name is
// left out and the others still count; a missing name or atlas fails the whole animation.
bool SpriteAnimation::loadFromXML(xmlNode* node, SharedPtr<Callback> loaded)
{
    using namespace ContentAttributes;
    std::string atlas;
    if (!isElement(node, "Animation") || !readText(node, "name", mName) || !readText(node, "atlas", atlas)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "sprite animation without name or atlas skipped\n");
        return false;
    }
    std::string mode;
    readText(node, "playbackMode", mode);
    mPlaybackMode = _parsePlaybackMode(mode);
    readFloat(node, "fps", mFps);
    if (readInt(node, "loopCount", mLoopCount)) {
        mLoopsRemaining = mLoopCount;
    }
    std::string basePath;
    readText(node, "textureBasePath", basePath);

    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!isElement(child, "Frame")) {
            continue;
        }
        FrameImport import;
        std::string frameName;
        if (!readText(child, "name", frameName)) {
            Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s': a frame without name skipped\n",
                           mName.c_str());
            continue;
        }
        import.name = basePath + frameName;
        readVector2(child, "offset", import.offset);
        float angle = 0.0f;
        // Degrees win if both attributes are present; the radian value is read only when there is
        // no angleDeg.
        if (readFloat(child, "angleDeg", angle)) {
            import.angle = angle * kDegToRad;
        } else if (readFloat(child, "angleRad", angle)) {
            import.angle = angle;
        }
        readVector2(child, "scale", import.scale);
        std::string color;
        if (readText(child, "color", color)) {
            import.color = Color::parseColorFromString(color);
        }
        float alpha = 1.0f;
        if (readFloat(child, "alphaPercent", alpha)) {
            // A fraction despite its name: every channel, alpha included, is scaled.
            Color& c = import.color;
            c = Color(scaleChannel(c.R, alpha), scaleChannel(c.G, alpha), scaleChannel(c.B, alpha),
                      scaleChannel(c.A, alpha));
        }
        int repeat = 0;
        // The count is of extra copies: repeat 2 stores the import three times, so the frame stays
        // up for three frame times.
        readInt(child, "repeat", repeat);
        // Counted wide so the largest int still ends; a negative repeat adds
        // the frame no times at all.
        for (long long i = 0; i <= repeat; ++i) {
            mFrameImports.push_back(import);
        }
    }

    // Stored before the request, because _loadedAtlas reads it and would miss it if the manager
    // called back before returning.
    mLoadedCallback = loaded;
    TextureManager::getManager()->loadTextureAtlas(atlas, mLifeline.makeCallback(&SpriteAnimation::_loadedAtlas));
    return true;
}

// Turns the parked imports into frames. If the atlas failed, no frame is added, but the imports
// are still cleared and the callback still runs, so a listener has to check for itself whether
// there is anything to play.
void SpriteAnimation::_loadedAtlas(void* data)
{
    auto* params = static_cast<TextureAtlasCallbackParameters*>(data);
    TextureManager* manager = TextureManager::getManager();
    mAtlas = params->texture;
    if (mAtlas.get() == nullptr) {
        Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s': atlas '%s' could not be loaded\n", mName.c_str(),
                       params->atlasName.c_str());
    }
    for (FrameImport const& import : mFrameImports) {
        if (mAtlas.get() == nullptr) {
            break;
        }
        // Only subtextures of the atlas are frames; asking the manager blindly
        // would make it look for a loose file of that name.
        SharedPtr<Texture> cached = manager->findCachedTexture(manager->cacheKey(import.name));
        if (cached.get() == nullptr || cached->getType() != TT_SUBTEXTURE) {
            Logger::printf("Ostra", Logger::SV_ERROR, "animation '%s': frame '%s' is not in atlas '%s'; skipped\n",
                           mName.c_str(), import.name.c_str(), params->atlasName.c_str());
            continue;
        }
        AnimationFrame frame;
        frame.texture = manager->getTexture(import.name, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
        frame.offset = import.offset;
        // The trim offset comes on top of the offset from the XML, it doesn't replace it.
        if (frame.texture->getFlags() & kFlagHasOffset) {
            frame.offset += frame.texture->getOffset();
        }
        frame.angle = import.angle;
        if (frame.texture->getFlags() & kFlagRotated) {
            frame.angle += kHalfPi;
        }
        frame.size = frame.texture->getContentSize() * import.scale;
        frame.color = import.color;
        mFrames.push_back(frame);
    }
    _updateDuration();
    mFrameImports.clear();
    if (mLoadedCallback.get() != nullptr) {
        // The local copy keeps the callback object alive during the call, even if the listener
        // replaces mLoadedCallback or destroys this animation. The listener receives the address
        // of a pointer, so it has to read its data as SpriteAnimation**.
        SharedPtr<Callback> callback = mLoadedCallback;
        SpriteAnimation* self = this;
        callback->invoke(&self);
    }
}

void SpriteAnimation::addFrame(AnimationFrame const& frame)
{
    mFrames.push_back(frame);
    _updateDuration();
}

void SpriteAnimation::setFps(float fps)
{
    mFps = fps;
    _updateDuration();
}

// Ten frames at a rate of 5 last 2 seconds.
void SpriteAnimation::_updateDuration() { mDuration = float(mFrames.size()) / mFps; }

// Converts a fractional frame number to a valid index. NaN and negative values give 0, values past
// the end give the last frame, and an empty list gives 0, which callers must not use to index
// mFrames.
int SpriteAnimation::_frameIndex(float a) const
{
    int const last = int(mFrames.size()) - 1;
    if (!(a >= 0.0f)) {
        return 0;
    }
    if (a >= float(last)) {
        return last < 0 ? 0 : last;
    }
    return int(a);
}

// Advances the clock by dt and returns at most one event. markerId is written only together with
// EV_MARKER; otherwise it keeps the caller's value.
int SpriteAnimation::update(float dt, int& markerId)
{
    if (mFrames.empty() || !mPlaying) {
        return EV_NONE;
    }
    float const step = mDuration / float(mFrames.size());
    float t = mTime + mSpeed * (float(mDirection) * dt);
    int event = EV_NONE;
    if (t >= mDuration) {
        if (mPlaybackMode == PM_PINGPONG) {
            mDirection = -1;
            // Reflects the overshoot and steps back one more frame so the last frame isn't shown
            // twice. With 4 frames at rate 2, the duration is 2 and the step 0.5: t = 2.1 becomes
            // 1.4, which is frame 2. The turn at the start works alike: -0.1 becomes 0.6, frame 1.
            t = mDuration - (t - mDuration) - step;
            event = EV_LOOPED;
        } else if (mPlaybackMode == PM_LOOP) {
            t -= mDuration;
            mNextMarker = mMarkers.begin();
            event = EV_LOOPED;
        } else {
            // Only the update that first reaches the end reports EV_FINISHED. Later ones find
            // mTime already at mDuration and report nothing, though mPlaying stays set.
            event = mTime < mDuration ? EV_FINISHED : EV_NONE;
            t = mDuration;
        }
    } else if (t <= 0.0f) {
        if (mPlaybackMode == PM_PINGPONG) {
            mDirection = 1;
            t = step - t;
            event = EV_LOOPED;
        } else if (mPlaybackMode == PM_LOOP) {
            t = mDuration + t;
            event = EV_LOOPED;
        } else {
            event = mTime > 0.0f ? EV_FINISHED : EV_NONE;
            t = 0.0f;
        }
    }
    mTime = t;
    // One marker per update, and it takes the place of a loop or finish event from the same
    // update.
    if (mNextMarker != mMarkers.end() && t >= mNextMarker->first) {
        markerId = mNextMarker->second.id;
        ++mNextMarker;
        event = EV_MARKER;
    }
    mCurrentFrame = _frameIndex(t * mFps);
    return event;
}

void SpriteAnimation::play(float offset)
{
    mPlaying = true;
    mTime = offset;
    mNextMarker = mMarkers.lower_bound(offset);
    float const a = offset * mFps;
    // For example, a = 2.9996 rounds to r = 3 and is taken as frame 3, while a = 2.9 is too far
    // below and stays in frame 2.
    float const r = std::floor(a + 0.5f);
    // A value a thousandth below a whole frame counts as that frame, so
    // offsets computed as frame / fps land where they were meant to.
    mCurrentFrame = _frameIndex(r - a <= 0.001f ? r : a);
}

// The mode and loop count given here stay in force after stop, except that stop sets the remaining
// loops back to mLoopCount.
void SpriteAnimation::play(float offset, PlaybackMode mode, int loops)
{
    play(offset);
    mPlaybackMode = mode;
    mLoopsRemaining = loops;
}

void SpriteAnimation::pause() { mPlaying = false; }

void SpriteAnimation::stop()
{
    mPlaying = false;
    mDirection = 1;
    mTime = 0.0f;
    mCurrentFrame = 0;
    mLoopsRemaining = mLoopCount;
    mNextMarker = mMarkers.begin();
}

// Markers are keyed by time, so a second one at the same time replaces the first one's id. The
// cursor returns to the first marker; add markers before play, which places the cursor to suit its
// offset.
void SpriteAnimation::addMarkerEvent(float time, int id)
{
    mMarkers[time].id = id;
    mNextMarker = mMarkers.begin();
}

// Leaves all outputs untouched when there are no frames, so callers should initialise them.
void SpriteAnimation::projectCurrentFrame(Vector2 const& position, float angle, Vector2 const& scale,
                                          Vector2& outPosition, float& outAngle, Vector2& outSize, Rect& outUV,
                                          bool flipped) const
{
    if (mFrames.empty()) {
        return;
    }
    AnimationFrame const& frame = mFrames[size_t(mCurrentFrame)];
    outSize = frame.size * scale;
    outAngle = flipped ? angle - frame.angle : angle + frame.angle;
    // The offset turns with the sprite's angle alone, not with the frame's own. At a quarter turn
    // a scaled offset of (2, 0) ends up as (0, 2) from position.
    Vector2 const local = frame.offset * scale;
    double const c = std::cos(double(angle));
    double const s = std::sin(double(angle));
    outPosition = position + Vector2(float(local.X * c - local.Y * s), float(local.X * s + local.Y * c));
    Vector2 const minUV = frame.texture->getMinUV();
    outUV = Rect(minUV, frame.texture->getMaxUV() - minUV);
}

Vector2 SpriteAnimation::getFrameSize() const
{
    return mFrames.empty() ? Vector2::Zero : mFrames[size_t(mCurrentFrame)].size;
}

// Ignores case. A word that matches none of the listed ones means playing once.
SpriteAnimation::PlaybackMode SpriteAnimation::_parsePlaybackMode(std::string const& text)
{
    std::string const word = StringHelper::toLower(text);
    if (word == "loop" || word == "loops") {
        return PM_LOOP;
    }
    if (word == "pinpong" || word == "pingpongs") {
        return PM_PINGPONG;
    }
    return PM_ONCE;
}

}  // namespace Ostra
