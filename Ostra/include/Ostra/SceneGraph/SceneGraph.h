// Ostra::SceneGraph — owns one tree of nodes under a root Node named "Root"
// and finds nodes in it by name. Including this header brings in the node
// classes (PCSNode, Node, DrawableNode).
//
// Ownership: the scene graph owns its root and, through it, every node still
// linked under the root when it is destroyed; nodes removed before are not
// touched. Users link their top-level nodes with getRoot()->addChild(node).
// Not copyable. Main thread only.
#pragma once

#include "Ostra/SceneGraph/DrawableNode.h"
#include "Ostra/SceneGraph/Node.h"
#include "Ostra/SceneGraph/PCSNode.h"

#include <string>

namespace Ostra {

class SceneGraph {
public:
    static constexpr int SCENE_GRAPH_NAME_LENGTH = 28;

    // A tree holding only the root, named "Scene_Graph".
    SceneGraph();
    // Deletes the root and every node linked under it.
    ~SceneGraph();

    SceneGraph(SceneGraph const&) = delete;
    SceneGraph& operator=(SceneGraph const&) = delete;

    Node* getRoot() const { return mRoot; }

    // The first node of that name in a pre-order, newest-first walk from the
    // root (the root itself is "Root"), or null.
    PCSNode* getNodeByName(std::string const& name) const;

    // The scene graph's own name; shorter than SCENE_GRAPH_NAME_LENGTH, else
    // the program stops.
    void setName(std::string const& name);
    char const* getName() const { return mName; }

private:
    Node* mRoot;
    char mName[SCENE_GRAPH_NAME_LENGTH];
};

}  // namespace Ostra
