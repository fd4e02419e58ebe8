/*
 * Keeps a local position, scale and angle for a scene node and derives the world values from its
 * parents on demand. Setters change the local value and mark the affected world values dirty down
 * the subtree. The getters recompute a dirty value by asking the parent first, then cache it and
 * clear the flag. New code that changes a local value must therefore mark the same flags, or the
 * getters keep returning the old result.
 */
#include "Ostra/SceneGraph/Node.h"

#include <cmath>

namespace Ostra {

Node::Node() : Node("defaultNode", -1) {}

// The flags can start clean because the initial world values already match the local ones for a
// node without a parent.
Node::Node(std::string const& name, int type)
    : PCSNode(name, type),
      mLocalPosition(0.0f, 0.0f),
      mLocalScale(1.0f, 1.0f),
      mWorldPosition(0.0f, 0.0f),
      mWorldScale(1.0f, 1.0f),
      mLocalAngle(0.0f),
      mWorldAngle(0.0f),
      mWorldPosDirty(false),
      mWorldScaleDirty(false),
      mWorldAngleDirty(false)
{
}

Node::~Node() {}

Node::Node(Node const& other) = default;

Node& Node::operator=(Node const& other) = default;

// A parent that is not a Node gives null, so this node then behaves as a root.
Node* Node::_parentNode() const { return dynamic_cast<Node*>(getParent()); }

// The angle is in radians; a quarter turn takes (1, 0) to (0, 1).
Vector2 Node::_rotate(Vector2 const& v, float angle)
{
    double c = std::cos(double(angle));
    double s = std::sin(double(angle));
    return Vector2(float(v.X * c - v.Y * s), float(v.X * s + v.Y * c));
}

void Node::setLocalPosition(Vector2 const& position)
{
    mLocalPosition = position;
    setWorldPosDirty(true);
}

void Node::applyPositionOffset(Vector2 const& offset)
{
    mLocalPosition += offset;
    setWorldPosDirty(true);
}

// Our own world position depends only on the parent, so a change of scale or
// angle moves the children but not this node.
void Node::setLocalScale(Vector2 const& scale)
{
    mLocalScale = scale;
    setWorldScaleDirty(true);
    _markChildrenPosDirty();
}

void Node::applyScaleOffset(Vector2 const& offset)
{
    mLocalScale += offset;
    setWorldScaleDirty(true);
    _markChildrenPosDirty();
}

void Node::setLocalAngle(float const& angle)
{
    mLocalAngle = angle;
    setWorldAngleDirty(true);
    _markChildrenPosDirty();
}

void Node::applyAngleOffset(float const& offset)
{
    mLocalAngle += offset;
    setWorldAngleDirty(true);
    _markChildrenPosDirty();
}

// Reaches only the direct children itself, as setWorldPosDirty carries the flag on to their
// descendants.
void Node::_markChildrenPosDirty()
{
    for (PCSNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (Node* node = dynamic_cast<Node*>(child)) {
            node->setWorldPosDirty(true);
        }
    }
}

// The member pointer lets one walk serve all three flags. A child that is not a Node is skipped
// together with everything below it.
void Node::_setDirtyInSubtree(bool Node::*flag, bool dirty)
{
    this->*flag = dirty;
    for (PCSNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (Node* node = dynamic_cast<Node*>(child)) {
            node->_setDirtyInSubtree(flag, dirty);
        }
    }
}

void Node::setWorldPosDirty(bool dirty) { _setDirtyInSubtree(&Node::mWorldPosDirty, dirty); }

void Node::setWorldScaleDirty(bool dirty) { _setDirtyInSubtree(&Node::mWorldScaleDirty, dirty); }

void Node::setWorldAngleDirty(bool dirty) { _setDirtyInSubtree(&Node::mWorldAngleDirty, dirty); }

Vector2 Node::getWorldScale()
{
    if (mWorldScaleDirty) {
        Node* parent = _parentNode();
        // Scales multiply per axis down the tree: a parent at (2, 2) and a local (3, 1) give (6,
        // 2).
        Vector2 parentScale = parent ? parent->getWorldScale() : Vector2(1.0f, 1.0f);
        mWorldScale = parentScale * mLocalScale;
        mWorldScaleDirty = false;
    }
    return mWorldScale;
}

float Node::getWorldAngle()
{
    if (mWorldAngleDirty) {
        Node* parent = _parentNode();
        float parentAngle = parent ? parent->getWorldAngle() : 0.0f;
        mWorldAngle = parentAngle + mLocalAngle;
        mWorldAngleDirty = false;
    }
    return mWorldAngle;
}

Vector2 Node::getWorldPosition()
{
    if (mWorldPosDirty) {
        Node* parent = _parentNode();
        if (parent != nullptr) {
            Vector2 parentPos = parent->getWorldPosition();
            Vector2 parentScale = parent->getWorldScale();
            float parentAngle = parent->getWorldAngle();
            // The offset is scaled and turned by the parent, not by this node: parent position
            // (10, 0), scale (2, 2), angle 0 and local (3, 1) give (16, 2).
            mWorldPosition = parentPos + _rotate(mLocalPosition * parentScale, parentAngle);
        } else {
            mWorldPosition = mLocalPosition;
        }
        mWorldPosDirty = false;
    }
    return mWorldPosition;
}

// Applies scale and rotation but no position, so it suits directions and offsets; transformPoint
// adds the position.
Vector2 Node::transformVector(Vector2 const& v)
{
    Vector2 scale = getWorldScale();
    return _rotate(v * scale, getWorldAngle());
}

Vector2 Node::transformPoint(Vector2 const& p)
{
    Vector2 scale = getWorldScale();
    float angle = getWorldAngle();
    return getWorldPosition() + _rotate(p * scale, angle);
}

Vector2 Node::inverseTransformPoint(Vector2 const& q)
{
    Vector2 d = q - getWorldPosition();
    Vector2 scale = getWorldScale();
    Vector2 inverse(0.0f, 0.0f);
    // If either axis is scaled to almost nothing, both factors stay 0 and the result is the
    // origin, which avoids dividing by zero.
    if (std::fabs(scale.X) > 0.00001f && std::fabs(scale.Y) >= 0.00001f) {
        inverse = Vector2(1.0f / scale.X, 1.0f / scale.Y);
    }
    d = d * inverse;
    return _rotate(d, -getWorldAngle());
}

}  // namespace Ostra
