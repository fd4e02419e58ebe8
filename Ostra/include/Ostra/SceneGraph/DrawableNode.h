// Ostra::DrawableNode — a Node with a draw layer. Sprites, widgets and
// skeletons derive from it and declare their own draw(SpriteBatch*); the layer
// is what they pass to the sprite batch. Main thread only.
#pragma once

#include "Ostra/SceneGraph/Node.h"

#include <string>

namespace Ostra {

class DrawableNode : public Node {
public:
    // Named "defaultNode", type -1, layer 0.
    DrawableNode();
    // Layer 0.
    DrawableNode(std::string const& name, int type);
    ~DrawableNode() override;

    // As Node's copies, plus the layer.
    DrawableNode(DrawableNode const& other) = default;
    DrawableNode& operator=(DrawableNode const& other) = default;

    // Stores the layer; subclasses may react (a widget tells its manager).
    virtual void setLayer(int layer);
    int getLayer() const { return mLayer; }

protected:
    int mLayer;
};

}  // namespace Ostra
