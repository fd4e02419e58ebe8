/*
 * Plays named animations and draws the current frame at the node's world transform, tinted by the
 * sprite's colour. Animations come from a constructor, from addAnimation or from an XML file whose
 * read and atlases may answer at once or later. A pending count ties those answers together, so
 * the loaded callback runs once, after the last of them. Each update advances the current
 * animation and passes its events to the listener.
 */
#include "Ostra/Graphics/Sprite.h"

#include "Ostra/Animation/ContentAttributes.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>

namespace Ostra {

namespace {

// (frame / 255) × (sprite / 255) × 255, truncated and clamped.
uint8_t mixChannel(uint8_t frame, uint8_t sprite)
{
    // Two half-strength channels multiply: 128 and 128 give about 64.25, stored as 64.
    float const inv255 = 0.003921569f;
    float const value = (float(frame) * inv255) * (float(sprite) * inv255) * 255.0f;
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : uint8_t(value);
}

}  // namespace

// Starts without an animation, so draw does nothing until one has been added or loaded.
Sprite::Sprite(std::string const& name, Vector2 position, float angle, Vector2 scale, int type)
    : DrawableNode(name, type),
      visible(true),
      flipped(false),
      colour(Color::White),
      mPendingLoads(0),
      mLifeline(this)
{
    setLocalPosition(position);
    setLocalScale(scale);
    setLocalAngle(angle);
}

Sprite::Sprite(std::string const& name, SharedPtr<Texture> texture, Vector2 position, Vector2 size, float angle,
               std::string const& animationName, int type)
    : DrawableNode(name, type),
      visible(true),
      flipped(false),
      colour(Color::White),
      mPendingLoads(0),
      mLifeline(this)
{
    OSTRA_ASSERT(texture.get() != nullptr);
    setLocalPosition(position);
    setLocalAngle(angle);
    SharedPtr<SpriteAnimation> animation(new SpriteAnimation(animationName, texture, Vector2(), Vector2(), size));
    addAnimation(animation);
    mCurrentAnimation = animation;
}

Sprite::~Sprite() {}

void Sprite::loadFromXML(std::string const& path, SharedPtr<Callback> loaded)
{
    // Stored before the read starts, since the file may be answered inside _readFile.
    mLoadedCallback = loaded;
    // One count for this call and one for the file read: a file source that
    // answers later must not see the load finished before the file is in.
    mPendingLoads = 2;
    // With three animations and immediate answers the count goes from 2 to 5, falls to 2 as they
    // load and to 1 for the file; the _loadDone below then brings it to 0 and fires the callback.
    _readFile(path, true);
    _loadDone();
}

// Leaves the pending count and the loaded callback alone, so these animations appear without
// notice.
void Sprite::loadAnimationsFromXML(std::string const& path) { _readFile(path, false); }

void Sprite::_readFile(std::string const& path, bool withCompletion)
{
    PropertyList userData;
    // The flag travels with the request because one handler serves both kinds of load and may run
    // after this call has returned.
    userData.setValueForKey("withCompletion", Property(withCompletion ? 1 : 0));
    FileManager::getInstancePtr()->readFile(path, mLifeline.makeReadCallback(&Sprite::_animationFileRead), userData,
                                            FileManager::PP_USE_TAGS);
}

void Sprite::_animationFileRead(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    bool const withCompletion = params->userData.keyExists("withCompletion") &&
                                params->userData["withCompletion"].asInt() != 0;
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "sprite", params->path.c_str());
        // Each early exit gives back the file's count, or the loaded callback would never be
        // called.
        if (withCompletion) {
            _loadDone();
        }
        return;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = XML::loadDocMemory(params->buffer, params->length, "Sprite", document);
    // The buffer is freed here once parsed, and the pointer is cleared so that the parameters do
    // not keep a dangling address.
    delete[] params->buffer;
    params->buffer = nullptr;
    if (root == nullptr) {
        if (withCompletion) {
            _loadDone();
        }
        return;
    }
    std::vector<xmlNode*> animations;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        // Children of an XML node include the whitespace text between tags, so they are filtered
        // before being counted.
        if (ContentAttributes::isElement(child, "Animation")) {
            animations.push_back(child);
        }
    }
    // Counted up front, so an atlas that answers at once cannot bring the
    // count to zero before the last animation has started loading.
    if (withCompletion) {
        mPendingLoads += int(animations.size());
    }
    for (xmlNode* node : animations) {
        SharedPtr<SpriteAnimation> animation(new SpriteAnimation());
        // Listed before loading starts, because an answer given inside loadFromXML looks the
        // animation up in this list.
        mLoadingAnimations.push_back(animation);
        bool const started = animation->loadFromXML(
            node, withCompletion ? mLifeline.makeCallback(&Sprite::_animationLoaded)
                                 : mLifeline.makeCallback(&Sprite::_animationLoadedQuietly));
        // A load that did not start is taken off the list again, and its share of the count is
        // given back here.
        if (!started) {
            mLoadingAnimations.pop_back();
            if (withCompletion) {
                _loadDone();
            }
        }
    }
    // The nodes belong to the document, so it must outlive the loop that hands them out.
    xmlFreeDoc(document);
    if (withCompletion) {
        _loadDone();  // the file read's own count
    }
}

void Sprite::_animationLoaded(void* data)
{
    // The data is the address of an animation pointer, hence the double indirection. Adopting
    // comes before counting, so the loaded callback already finds this animation in the sprite.
    _adoptLoadedAnimation(*static_cast<SpriteAnimation**>(data));
    _loadDone();
}

void Sprite::_animationLoadedQuietly(void* data) { _adoptLoadedAnimation(*static_cast<SpriteAnimation**>(data)); }

void Sprite::_adoptLoadedAnimation(SpriteAnimation* animation)
{
    auto it = std::find_if(mLoadingAnimations.begin(), mLoadingAnimations.end(),
                           [animation](SharedPtr<SpriteAnimation> const& a) { return a.get() == animation; });
    // An animation that is not waiting in the list is ignored, so one answered twice is added
    // once.
    if (it == mLoadingAnimations.end()) {
        return;
    }
    // This handle keeps the animation alive while its list entry is erased, and the iterator
    // cannot be used after that.
    SharedPtr<SpriteAnimation> loaded = *it;
    mLoadingAnimations.erase(it);
    addAnimation(loaded);
}

void Sprite::_loadDone()
{
    --mPendingLoads;
    if (mPendingLoads > 0) {
        return;
    }
    mPendingLoads = 0;
    // Told once: a later loadAnimationsFromXML must not call it again.
    SharedPtr<Callback> callback = mLoadedCallback;
    mLoadedCallback = SharedPtr<Callback>();
    // The member is already empty at this point, so the callback may start another loadFromXML and
    // set a new one without losing it. It receives the address of a Sprite pointer.
    if (callback.get() != nullptr) {
        Sprite* self = this;
        callback->invoke(&self);
    }
}

// An animation with the same name is replaced. The first one becomes current, and as the size
// stays 1 when a sole animation is replaced, its successor becomes current too.
SharedPtr<SpriteAnimation> Sprite::addAnimation(SharedPtr<SpriteAnimation> animation)
{
    OSTRA_ASSERT(animation.get() != nullptr);
    mAnimations[animation->getName()] = animation;
    if (mAnimations.size() == 1) {
        mCurrentAnimation = animation;
    }
    return animation;
}

SharedPtr<SpriteAnimation> Sprite::getAnimation(std::string const& name) const
{
    auto it = mAnimations.find(name);
    return it == mAnimations.end() ? SharedPtr<SpriteAnimation>() : it->second;
}

// An unknown name returns an empty handle and leaves the current animation as it was.
SharedPtr<SpriteAnimation> Sprite::setAnimation(std::string const& name)
{
    SharedPtr<SpriteAnimation> animation = getAnimation(name);
    if (animation.get() != nullptr) {
        mCurrentAnimation = animation;
    } else if (!mAnimations.empty()) {
        // A sprite that has loaded but lacks the animation asked for: its file
        // is incomplete. One still loading has no animations yet.
        Logger::missingContent("Ostra", "sprite animation", (std::string(getName()) + ":" + name).c_str());
    }
    return animation;
}

SharedPtr<SpriteAnimation> Sprite::playAnimation(std::string const& name) { return playAnimation(name, 0.0f); }

SharedPtr<SpriteAnimation> Sprite::playAnimation(std::string const& name, float offset)
{
    SharedPtr<SpriteAnimation> animation = setAnimation(name);
    if (animation.get() != nullptr) {
        animation->play(offset);
        // Reported after play, so the listener sees the animation already started. The -1 stands
        // for no marker, and an unknown name reports nothing.
        _report(kEventStarted, -1);
    }
    return animation;
}

SharedPtr<SpriteAnimation> Sprite::playAnimation(std::string const& name, float offset,
                                                 SpriteAnimation::PlaybackMode mode, int loops)
{
    SharedPtr<SpriteAnimation> animation = setAnimation(name);
    if (animation.get() != nullptr) {
        animation->play(offset, mode, loops);
        _report(kEventStarted, -1);
    }
    return animation;
}

void Sprite::update(float dt)
{
    if (mCurrentAnimation.get() == nullptr) {
        return;
    }
    int marker = -1;
    int const event = mCurrentAnimation->update(dt, marker);
    // Just these three outcomes reach the listener; other results of the animation's update are
    // dropped here.
    if (event == SpriteAnimation::EV_FINISHED || event == SpriteAnimation::EV_LOOPED ||
        event == SpriteAnimation::EV_MARKER) {
        _report(event, marker);
    }
}

void Sprite::_report(int event, int markerId)
{
    if (animationEventCallback.get() == nullptr) {
        return;
    }
    // Held for the call: the listener may replace the callback or the animation.
    SharedPtr<Callback> callback = animationEventCallback;
    // The parameters live on the stack, so a listener must not keep their address after returning.
    SpriteAnimationEventCallbackParameters params{this, mCurrentAnimation, event, markerId};
    callback->invoke(&params);
}

void Sprite::draw(SpriteBatch* batch)
{
    // An empty frame list has to stop here because the current frame is used as an index below.
    if (!visible || mCurrentAnimation.get() == nullptr || mCurrentAnimation->getFrames().empty() ||
        mCurrentAnimation->getAtlas().get() == nullptr) {
        return;
    }
    Vector2 position;
    float angle = 0.0f;
    Vector2 size;
    Rect uv;
    // Turns the node's world transform and the current frame into the quad's position, angle, size
    // and texture rectangle, mirrored when flipped is set.
    mCurrentAnimation->projectCurrentFrame(getWorldPosition(), getWorldAngle(), getWorldScale(), position, angle,
                                           size, uv, flipped);
    Color const frame = mCurrentAnimation->getFrames()[size_t(mCurrentAnimation->getCurrentFrame())].color;
    Color const tint(int(mixChannel(frame.R, colour.R)), int(mixChannel(frame.G, colour.G)),
                     int(mixChannel(frame.B, colour.B)), int(mixChannel(frame.A, colour.A)));
    batch->drawQuad(mLayer, mCurrentAnimation->getAtlas(), position, angle, size, uv, tint, VCBM_MODULATE);
}

// Gives zero while there is no current animation, such as before a load has finished.
Vector2 Sprite::getCurrentSize() const
{
    return mCurrentAnimation.get() == nullptr ? Vector2::Zero : mCurrentAnimation->getFrameSize();
}

}  // namespace Ostra
