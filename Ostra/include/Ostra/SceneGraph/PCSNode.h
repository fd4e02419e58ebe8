// Ostra::PCSNode — the bare tree node every placed thing of the engine is built
// on: parent, first child, next sibling, a user-given type and a short name.
//
// Children form a singly linked list through the next-sibling link; addChild
// puts the new child at the head, so children are listed newest first.
//
// Ownership: a tree owns its nodes only in the sense that the tree walks below
// delete them; the destructor itself neither unlinks the node nor deletes its
// children. Owners unlink a node (removeChild) before deleting it on its own, or
// delete whole subtrees with deleteNodeAndChildrenFromTree.
//
// Names hold at most NODE_NAME_LENGTH - 1 characters; a longer name is a
// programming error and stops the program. Main thread only; nothing locks.
#pragma once

#include <string>

namespace Ostra {

class PCSNode {
public:
    static constexpr int NODE_NAME_LENGTH = 48;

    // An unlinked node with the given name and type.
    PCSNode(std::string const& name, int type);
    // Does not unlink the node and does not delete its children.
    virtual ~PCSNode();

    // Stores the name; it must be shorter than NODE_NAME_LENGTH characters.
    void setName(std::string const& name);
    char const* getName() const { return mName; }

    PCSNode* getParent() const { return mParent; }
    PCSNode* getFirstChild() const { return mFirstChild; }
    PCSNode* getNextSibling() const { return mNextSibling; }

    int getType() const { return mType; }
    void setType(int type) { mType = type; }

    // Links `child` in as this node's new first child. Its old links are
    // overwritten, so a child still in another list must be removed from it
    // first. Its cached world values are not touched.
    void addChild(PCSNode* child);
    // Unlinks `child` (parent and next sibling cleared, its own children kept)
    // and returns it; null, with nothing changed, when its parent is not us.
    PCSNode* removeChild(PCSNode* child);

    // The first node named `name` in a pre-order walk from `start` that takes
    // the newest child first (start's later siblings are searched after its
    // subtree), or null. Names compare equal on their first 47 characters.
    static PCSNode* getNodeFromTree(PCSNode* start, std::string const& name);
    // Unlinks `node` from its parent (when it has one) and deletes it with all
    // its descendants.
    static void deleteNodeAndChildrenFromTree(PCSNode* node);
    // Number of nodes in the subtree of `node`, the node included (its siblings
    // are not counted).
    static int getTreeSize(PCSNode* node);
    // Logs the subtree breadth first (tag "Ostra", INFO), one line per node
    // with its children's names.
    static void printTree(PCSNode* node);

protected:
    // Copies the links and the type, not the name: the copy is named
    // "defaultNode" until its owner names it. Used by Node's copies.
    PCSNode(PCSNode const& other);
    // Copies the links and the type; the target keeps its name.
    PCSNode& operator=(PCSNode const& other);

    // Deletes `node`, every node after it in its sibling list, and all their
    // subtrees. Only ever called on a first child.
    static void _recursiveDelete(PCSNode* node);
    static PCSNode* _depthFirstNameSearch(PCSNode* start, std::string const& name);

private:
    PCSNode* mParent;
    PCSNode* mFirstChild;
    PCSNode* mNextSibling;
    int mType;
    char mName[NODE_NAME_LENGTH];
};

}  // namespace Ostra
