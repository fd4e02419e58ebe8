// Ostra::Skeleton — a character cut into sprites that hang on a tree of bones
// and move by timeline animation.
//
// The skeleton is a DrawableNode (type 1 when built from a file) whose
// children are its root bones; a bone's children are its child bones and its
// sprites. It owns its bones and sprites (deleted with it) and embeds an
// AnimationManager whose animations drive the bones and switch the sprites.
// Moving, scaling or turning the skeleton moves the whole character.
//
// Skeleton files (root "Skeleton") may name a binary curve collection, loaded
// into the curve manager for the skeleton's lifetime, and an animation file
// (root "Animations"). Files are content: an element that cannot be used (a
// duplicate or over-long name, a taken local layer, a sprite outside a bone, a
// missing required attribute) is logged and skipped with its subtree.
//
// Loading is asynchronous in form: loadSkeletonWithCallback answers through
// the caller's callback, which receives a Skeleton** and takes ownership. A
// file that cannot be read or parsed gives no callback; an unreadable one
// stays in the map of loads in flight. Animation files read after the
// skeleton was deleted are dropped. Engine thread only.
#pragma once

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Animation/SkeletalAnimation/Bone.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/DrawableNode.h"

#include <libxml/tree.h>

#include <map>
#include <string>

namespace Ostra {

class PropertyList;
class SpriteBatch;

class Skeleton : public DrawableNode {
public:
    static int const kNodeType = 1;

    // Empty: no bones, sprites or animations; tint (0, 0, 0, 255).
    Skeleton(std::string const& name, int type);
    // Deletes bones and sprites, unloads its curve collection, then its animations.
    ~Skeleton() override;

    Skeleton(Skeleton const&) = delete;
    Skeleton& operator=(Skeleton const&) = delete;

    // Reads the skeleton file at `path`; `callback` receives a Skeleton** to a
    // new skeleton named `name` with the given local position, angle and scale.
    static void loadSkeletonWithCallback(std::string const& path, SharedPtr<Callback> callback,
                                         Vector2 const& position, float angle, Vector2 const& scale,
                                         std::string const& name);
    // Builds a skeleton from a "Skeleton" element; null (logged) for null or
    // for an element without a usable "name". The caller owns the result.
    static Skeleton* createFromXmlNode(xmlNode* skeletonElement);

    // Reads an animation file into the animation manager.
    void loadAnimationsFromXml(std::string const& path);

    // Link a node in as the parent's newest child and register it. False
    // (logged, nothing changed, the caller keeps the node) for a null node or
    // parent, a parent bone of another skeleton, a name already used by a
    // bone (for bones) or a sprite (for sprites), or a local layer taken.
    bool addRootBone(Bone* bone);
    bool addChildBone(Bone* parent, Bone* bone);
    bool addSpriteAsChildToBone(Bone* bone, Sprite* sprite, int localLayer);

    // Null when missing.
    Bone* getBone(std::string const& name) const;
    Sprite* getSprite(std::string const& name) const;
    // The bone of that name, else the sprite, else null.
    Node* getNode(std::string const& name) const;

    // Every sprite (in name order) updates, then the animation manager.
    void update(float dt);
    // Every sprite draws, in ascending local layer.
    virtual void draw(SpriteBatch* batch);
    // The skeleton's and every sprite's layer become `layer`.
    void setLayer(int layer) override;
    // Stores the tint and gives it to every sprite.
    void setColor(Color const& color);
    Color const& getColor() const { return mTint; }
    // On: mirrors the skeleton vertically once (local scale y made negative),
    // and the manager and sprites flip angles. Off: only the flags change.
    void setScreenSpace(bool screenSpace);
    bool isScreenSpace() const { return mScreenSpace; }

    AnimationManager& getAnimationManager() { return mAnimationManager; }
    std::map<std::string, Bone*> const& getBones() const { return mBones; }
    std::map<std::string, Sprite*> const& getSprites() const { return mSprites; }
    std::map<int, Sprite*> const& getSpritesByLayer() const { return mSpritesByLayer; }
    std::string const& getCurveCollection() const { return mCurveCollection; }

    // Loads in flight, keyed by request (path, then path + n for the n-th
    // concurrent load of one path).
    static std::multimap<std::string, SharedPtr<Callback>> mCallbackMap;

    // File manager answers; public only so callbacks can reach them.
    static void _skeletonHasLoaded(void* readFileCallbackParameters);
    void _animationsRead(void* readFileCallbackParameters);

private:
    // Builds the "Bone" and "Sprite" children of `element` under `parent`
    // (null: the skeleton itself).
    void _buildChildren(xmlNode* element, Bone* parent);
    void _buildBone(xmlNode* element, Bone* parent);
    void _buildSprite(xmlNode* element, Bone* parent);
    bool _nameIsFree(std::string const& name, bool bone) const;
    // The requested name, position, angle and scale, in that order.
    static void _placeAsRequested(Skeleton* skeleton, PropertyList const& request);

    std::map<std::string, Bone*> mBones;
    std::map<std::string, Sprite*> mSprites;
    std::map<int, Sprite*> mSpritesByLayer;
    AnimationManager mAnimationManager;
    Color mTint;
    std::string mCurveCollection;
    bool mScreenSpace;
    Lifeline<Skeleton> mLifeline;
};

}  // namespace Ostra
