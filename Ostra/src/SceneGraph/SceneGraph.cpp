/*
 * Owns a tree of nodes through a root made in the constructor, looks nodes up by name from that
 * root, and frees the whole tree on destruction.
 */
#include "Ostra/SceneGraph/SceneGraph.h"

#include "Ostra/Utilities/Assert.h"

#include <cstring>

namespace Ostra {

SceneGraph::SceneGraph() : mRoot(new Node("Root", -1)), mName{} { setName("Scene_Graph"); }

SceneGraph::~SceneGraph() { PCSNode::deleteNodeAndChildrenFromTree(mRoot); }

PCSNode* SceneGraph::getNodeByName(std::string const& name) const { return PCSNode::getNodeFromTree(mRoot, name); }

void SceneGraph::setName(std::string const& name)
{
    OSTRA_ASSERT_AT(name.size() < size_t(SCENE_GRAPH_NAME_LENGTH), "name.size() < SCENE_GRAPH_NAME_LENGTH",
                    "Ostra/include/SceneGraph/SceneGraph");
    // Size plus one includes the terminator.
    std::memcpy(mName, name.c_str(), name.size() + 1);
}

}  // namespace Ostra
