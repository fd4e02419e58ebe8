/*
 * Keeps a tree of named nodes in which each node points to its parent, its first child and its
 * next sibling, so the children of a node form a singly linked list. addChild and removeChild
 * change those links together, while the static functions search, count, print or delete from a
 * given node, which must not be null. Destroying a node leaves its children alone;
 * deleteNodeAndChildrenFromTree frees a whole subtree, whose nodes must come from new.
 */
#include "Ostra/SceneGraph/PCSNode.h"

#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace Ostra {

PCSNode::PCSNode(std::string const& name, int type)
    : mParent(nullptr), mFirstChild(nullptr), mNextSibling(nullptr), mType(type), mName{}
{
    setName(name);
}

PCSNode::~PCSNode() {}

// Copies the links but enters the copy in no list: the parent's list does not reach it, and the
// children still name the original as their parent.
PCSNode::PCSNode(PCSNode const& other)
    : mParent(other.mParent),
      mFirstChild(other.mFirstChild),
      mNextSibling(other.mNextSibling),
      mType(other.mType),
      mName{}
{
    setName("defaultNode");
}

// Takes over type and links; the target keeps its own name.
PCSNode& PCSNode::operator=(PCSNode const& other)
{
    mParent = other.mParent;
    mFirstChild = other.mFirstChild;
    mNextSibling = other.mNextSibling;
    mType = other.mType;
    return *this;
}

void PCSNode::setName(std::string const& name)
{
    OSTRA_ASSERT_AT(name.size() < size_t(NODE_NAME_LENGTH), "name.size() < NODE_NAME_LENGTH",
                    "Ostra/include/SceneGraph/PCSNode");
    // The terminator is copied too, so at most NODE_NAME_LENGTH - 1 characters fit.
    std::memcpy(mName, name.c_str(), name.size() + 1);
}

// Inserts at the front of the list: adding A and then B gives the order B, A.
void PCSNode::addChild(PCSNode* child)
{
    // The child's old links are overwritten, not undone: a copy of a linked
    // node is relinked this way.
    child->mNextSibling = mFirstChild;
    child->mParent = this;
    mFirstChild = child;
}

PCSNode* PCSNode::removeChild(PCSNode* child)
{
    if (child->mParent != this) {
        return nullptr;
    }
    if (mFirstChild == child) {
        mFirstChild = child->mNextSibling;
    } else {
        PCSNode* before = mFirstChild;
        // A child that names this node as its parent must really be on its list, or the walk runs
        // past the end.
        while (before->mNextSibling != child) {
            before = before->mNextSibling;
        }
        before->mNextSibling = child->mNextSibling;
    }
    // With its links cleared the child can be added elsewhere; its own children stay attached to
    // it.
    child->mParent = nullptr;
    child->mNextSibling = nullptr;
    return child;
}

PCSNode* PCSNode::getNodeFromTree(PCSNode* start, std::string const& name)
{
    return _depthFirstNameSearch(start, name);
}

// Visits a node before its children and returns the first match. The later siblings of start are
// searched as well, not only its subtree.
PCSNode* PCSNode::_depthFirstNameSearch(PCSNode* start, std::string const& name)
{
    const size_t maxCompared = NODE_NAME_LENGTH - 1;
    std::deque<PCSNode*> pending;
    pending.push_back(start);
    while (!pending.empty()) {
        PCSNode* node = pending.back();
        pending.pop_back();
        // Comparing up to the longer length brings in the terminator: for "Arm" and "Arms" n is 4,
        // so they differ. The cap is the longest name a node can store.
        size_t n = std::min(maxCompared, std::max(std::strlen(node->mName), name.size()));
        if (std::strncmp(node->mName, name.c_str(), n) == 0) {
            return node;
        }
        // Pushed last, popped first: children before later siblings.
        if (node->mNextSibling != nullptr) {
            pending.push_back(node->mNextSibling);
        }
        if (node->mFirstChild != nullptr) {
            pending.push_back(node->mFirstChild);
        }
    }
    return nullptr;
}

void PCSNode::deleteNodeAndChildrenFromTree(PCSNode* node)
{
    // Unlinking first keeps the parent's list from pointing at freed memory.
    if (node->mParent != nullptr) {
        node->mParent->removeChild(node);
    }
    if (node->mFirstChild != nullptr) {
        // Starts at the first child because _recursiveDelete frees the whole sibling list it is
        // given.
        _recursiveDelete(node->mFirstChild);
        node->mFirstChild = nullptr;
    }
    delete node;
}

void PCSNode::_recursiveDelete(PCSNode* node)
{
    // Every node's children go first, in list order; then the nodes of the
    // list themselves, from the last back to the first. The list is walked in
    // a loop and recursion goes only downwards, so a long sibling list (a
    // screen's widgets) does not cost stack.
    std::vector<PCSNode*> list;
    for (PCSNode* each = node; each != nullptr; each = each->mNextSibling) {
        list.push_back(each);
    }
    for (PCSNode* each : list) {
        if (each->mFirstChild != nullptr) {
            _recursiveDelete(each->mFirstChild);
        }
    }
    for (auto each = list.rbegin(); each != list.rend(); ++each) {
        delete *each;
    }
}

// Counts breadth first, including node itself but not its siblings, so a leaf gives 1.
int PCSNode::getTreeSize(PCSNode* node)
{
    int count = 0;
    std::deque<PCSNode*> queue;
    queue.push_back(node);
    while (!queue.empty()) {
        PCSNode* current = queue.front();
        queue.pop_front();
        ++count;
        for (PCSNode* child = current->mFirstChild; child != nullptr; child = child->mNextSibling) {
            queue.push_back(child);
        }
    }
    return count;
}

void PCSNode::printTree(PCSNode* node)
{
    std::deque<PCSNode*> queue;
    queue.push_back(node);
    while (!queue.empty()) {
        PCSNode* current = queue.front();
        queue.pop_front();
        std::string line = std::string("Node: [") + current->mName + "] Children: ";
        for (PCSNode* child = current->mFirstChild; child != nullptr; child = child->mNextSibling) {
            line += std::string("Node: [") + child->mName + "], ";
            queue.push_back(child);
        }
        // Passed through "%s" so that a percent sign in a node name is not read as a format.
        Logger::printf("Ostra", Logger::SV_INFO, "%s\n", line.c_str());
    }
}

}  // namespace Ostra
