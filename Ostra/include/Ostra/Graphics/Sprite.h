// Ostra::Sprite — a scene-graph node that shows one of its named flip-book
// animations (SpriteAnimation.h), advances it every frame, reports its events
// to one callback and draws its current frame as one quad.
//
// Sprites are loaded from sprite files (root "Sprite", one "Animation" child
// per animation) or built around a single texture. The sprite owns its
// animations through the SharedPtrs of its map; the current animation is one of
// them. Loads answer through the file and texture managers, usually before
// loadFromXML returns; a sprite deleted while a load is still on its way is
// safe (the late answer is dropped). A file that cannot be read, or has
// another root, gives a sprite without animations, and the loaded callback is
// still invoked. Engine thread only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/DrawableNode.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class Sprite;
class SpriteBatch;

// What the animation event callback receives; valid during the call only.
struct SpriteAnimationEventCallbackParameters {
    Sprite* sprite;
    SharedPtr<SpriteAnimation> animation;  // the current animation
    int event;     // 1 started by playAnimation, 4 finished, 8 looped or turned, 32 marker
    int markerId;  // -1 unless the event is 32
};

class Sprite : public DrawableNode {
public:
    static int const kEventStarted = 1;

    // No animations, white, visible, not flipped; `type` is the node type.
    Sprite(std::string const& name, Vector2 position, float angle, Vector2 scale, int type);
    // One single-frame animation `animationName` showing `texture` (must be
    // set) at `size`, made current; scale (1, 1).
    Sprite(std::string const& name, SharedPtr<Texture> texture, Vector2 position, Vector2 size, float angle,
           std::string const& animationName, int type);
    ~Sprite() override;

    // Reads a sprite file and all its animations; `loaded` (may be empty) is
    // invoked with a Sprite** once everything is in place, exactly once.
    void loadFromXML(std::string const& path, SharedPtr<Callback> loaded);
    // Reads a sprite file's animations without a completion callback.
    void loadAnimationsFromXML(std::string const& path);

    // Stores `animation` under its name (replacing one of that name); the only
    // animation becomes current. Returns it.
    SharedPtr<SpriteAnimation> addAnimation(SharedPtr<SpriteAnimation> animation);
    // The named animation; empty when missing.
    SharedPtr<SpriteAnimation> getAnimation(std::string const& name) const;
    // Makes the named animation current (not restarted) and returns it; when
    // missing returns empty and keeps the current one.
    SharedPtr<SpriteAnimation> setAnimation(std::string const& name);
    // Makes the named animation current, plays it from `offset` and reports
    // event 1 to the event callback. Empty, with nothing done, when missing.
    SharedPtr<SpriteAnimation> playAnimation(std::string const& name);
    SharedPtr<SpriteAnimation> playAnimation(std::string const& name, float offset);
    SharedPtr<SpriteAnimation> playAnimation(std::string const& name, float offset,
                                             SpriteAnimation::PlaybackMode mode, int loops);

    // Advances the current animation and reports events 4, 8 and 32.
    void update(float dt);
    // One quad of the current frame on the node's layer; nothing when hidden
    // or without a current animation.
    virtual void draw(SpriteBatch* batch);

    // The current frame's size; (0, 0) without a current animation.
    Vector2 getCurrentSize() const;
    SharedPtr<SpriteAnimation> getCurrentAnimation() const { return mCurrentAnimation; }
    std::map<std::string, SharedPtr<SpriteAnimation>> const& getAnimations() const { return mAnimations; }
    // Loads still outstanding during loadFromXML (0 once loaded).
    int getPendingLoads() const { return mPendingLoads; }

    bool visible;
    bool flipped;  // frame angles are negated (screen-space skeletons)
    Color colour;  // multiplied with each frame's colour
    // Told of animation events (SpriteAnimationEventCallbackParameters*).
    SharedPtr<Callback> animationEventCallback;

    // Completion handlers; public only so callbacks can reach them.
    void _animationFileRead(void* data);
    void _animationLoaded(void* data);
    void _animationLoadedQuietly(void* data);

private:
    // Moves a built animation from the loading list into the map.
    void _adoptLoadedAnimation(SpriteAnimation* animation);
    void _readFile(std::string const& path, bool withCompletion);
    void _loadDone();
    void _report(int event, int markerId);

    std::map<std::string, SharedPtr<SpriteAnimation>> mAnimations;
    SharedPtr<SpriteAnimation> mCurrentAnimation;
    int mPendingLoads;
    SharedPtr<Callback> mLoadedCallback;
    // Animations whose atlas is still on its way; they join the map when built.
    std::vector<SharedPtr<SpriteAnimation>> mLoadingAnimations;
    Lifeline<Sprite> mLifeline;
};

}  // namespace Ostra
