/*
 * Adds a layer number to a scene node; it starts at 0 and setLayer replaces it.
 */
#include "Ostra/SceneGraph/DrawableNode.h"

namespace Ostra {

DrawableNode::DrawableNode() : Node(), mLayer(0) {}

DrawableNode::DrawableNode(std::string const& name, int type) : Node(name, type), mLayer(0) {}

DrawableNode::~DrawableNode() {}

void DrawableNode::setLayer(int layer) { mLayer = layer; }

}  // namespace Ostra
