// Ostra::Node — a tree node with a 2-D transform: local position, scale and
// angle (radians, counter-clockwise positive) relative to the parent, and lazily
// cached world values that follow the chain of parents.
//
// Each world value has a dirty flag. The setters raise the flags on the node's
// subtree; a read recomputes a dirty value from the parent's (bringing a chain
// of dirty ancestors up to date from the top down) and caches it. A still
// subtree therefore costs nothing per frame.
//
// Linking does not refresh world values: a node linked under a new parent keeps
// its cached values until its own or an ancestor's local values change (or a
// flag is set by hand). Set local values after linking, or link before the
// first world read.
//
// A node's parent is expected to be a Node; a bare PCSNode parent counts as
// the identity transform. Main thread only.
#pragma once

#include "Ostra/Math/Vector2.h"
#include "Ostra/SceneGraph/PCSNode.h"

#include <string>

namespace Ostra {

class Node : public PCSNode {
public:
    // Named "defaultNode", type -1.
    Node();
    Node(std::string const& name, int type);
    ~Node() override;

    // Copies links, type, transform, caches and flags, but not the name (a
    // copy is "defaultNode"; assignment keeps the target's name). A copy of a
    // linked node claims the source's place without being in its parent's
    // list: whoever copies a linked node links the copy anew.
    Node(Node const& other);
    Node& operator=(Node const& other);

    // Stores the value and marks world position dirty on the subtree.
    virtual void setLocalPosition(Vector2 const& position);
    // Stores the value, marks world scale dirty on the subtree and world
    // position dirty on each child's subtree.
    virtual void setLocalScale(Vector2 const& scale);
    // Stores the value (radians), marks world angle dirty on the subtree and
    // world position dirty on each child's subtree.
    virtual void setLocalAngle(float const& angle);
    // Adds to the local value, flags as for the matching setter.
    virtual void applyPositionOffset(Vector2 const& offset);
    virtual void applyScaleOffset(Vector2 const& offset);
    virtual void applyAngleOffset(float const& offset);

    // Sets the flag to `dirty` on this node and every descendant.
    void setWorldPosDirty(bool dirty);
    void setWorldScaleDirty(bool dirty);
    void setWorldAngleDirty(bool dirty);

    bool isWorldPosDirty() const { return mWorldPosDirty; }
    bool isWorldScaleDirty() const { return mWorldScaleDirty; }
    bool isWorldAngleDirty() const { return mWorldAngleDirty; }

    // The cached world values, recomputed first when dirty.
    Vector2 getWorldPosition();
    Vector2 getWorldScale();
    float getWorldAngle();

    // A direction from the node's frame to world space: rotated and scaled.
    Vector2 transformVector(Vector2 const& v);
    // A point from the node's frame to world space.
    Vector2 transformPoint(Vector2 const& p);
    // A world point into the node's frame. Undoes transformPoint exactly for a
    // uniform world scale; a collapsed node (a world scale component of
    // magnitude 0.00001 or less) maps every point to (0, 0).
    Vector2 inverseTransformPoint(Vector2 const& q);

    Vector2 const& getLocalPosition() const { return mLocalPosition; }
    Vector2 const& getLocalScale() const { return mLocalScale; }
    float getLocalAngle() const { return mLocalAngle; }

private:
    // The parent as a Node, or null (no parent, or one that is not a Node).
    Node* _parentNode() const;
    // Marks world position dirty on the subtree of every child.
    void _markChildrenPosDirty();
    // Sets `flag` to `dirty` on this node and every Node below it.
    void _setDirtyInSubtree(bool Node::*flag, bool dirty);
    // v turned by `angle`, sine and cosine taken in double precision.
    static Vector2 _rotate(Vector2 const& v, float angle);

    Vector2 mLocalPosition;
    Vector2 mLocalScale;
    Vector2 mWorldPosition;
    Vector2 mWorldScale;
    float mLocalAngle;
    float mWorldAngle;
    bool mWorldPosDirty;
    bool mWorldScaleDirty;
    bool mWorldAngleDirty;
};

}  // namespace Ostra
