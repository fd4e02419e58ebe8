/*
 * Checks how nodes combine their local position, scale and angle with those of their ancestors,
 * and how the tree is linked, searched, printed and deleted. World values are cached: a read fills
 * the cache, and a change to an ancestor marks it stale until the next read. Children form a list
 * through first-child and next-sibling links with the newest at the head, and the expected search
 * and print results follow from that order. A node that a test unlinks is the test's own to
 * delete, while deleting a subtree or ending a SceneGraph takes the linked nodes along.
 */
#include "Ostra/SceneGraph/SceneGraph.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using Ostra::DrawableNode;
using Ostra::Node;
using Ostra::PCSNode;
using Ostra::SceneGraph;
using Ostra::Vector2;

namespace {

const float kPi = 3.14159265358979f;

// Compares each component on its own. The tolerance is needed because rotating by a float
// approximation of pi / 2 leaves tiny remainders where the exact result would be 0.
void expectNear(Vector2 const& actual, Vector2 const& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
}

// A node that records its own deletion by name, in the order of deletions.
class TrackedNode : public Node {
public:
    // The vector is borrowed, not owned, so it must outlive the node. Tests therefore declare it
    // before any tracked node on the stack.
    TrackedNode(std::string const& name, std::vector<std::string>* deleted) : Node(name, -1), mDeleted(deleted) {}
    // The name can still be read here because the Node base is destroyed only after this body has
    // run.
    ~TrackedNode() override { mDeleted->push_back(getName()); }

private:
    std::vector<std::string>* mDeleted;
};

// Drops the order and any repeats, for tests that care only about which nodes were deleted.
std::set<std::string> asSet(std::vector<std::string> const& names) { return {names.begin(), names.end()}; }

std::vector<std::string> childNames(PCSNode* parent)
{
    std::vector<std::string> names;
    for (PCSNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        names.push_back(child->getName());
    }
    return names;
}

}  // namespace

// --- transforms --------------------------------------------------------------

TEST(NodeTransform, UnlinkedNodeReportsItsLocalValues)
{
    Node node;
    EXPECT_STREQ(node.getName(), "defaultNode");
    EXPECT_EQ(node.getType(), -1);
    EXPECT_FALSE(node.isWorldPosDirty() || node.isWorldScaleDirty() || node.isWorldAngleDirty());
    expectNear(node.getWorldPosition(), Vector2(0, 0));
    expectNear(node.getWorldScale(), Vector2(1, 1));
    EXPECT_FLOAT_EQ(node.getWorldAngle(), 0.0f);

    node.setLocalPosition(Vector2(3, 4));
    expectNear(node.getWorldPosition(), Vector2(3, 4));
}

TEST(NodeTransform, ChildFollowsScaledRotatedParent)
{
    Node parent("parent", -1);
    Node* child = new Node("child", -1);
    parent.addChild(child);
    parent.setLocalPosition(Vector2(10, 0));
    parent.setLocalScale(Vector2(2, 2));
    parent.setLocalAngle(kPi / 2);
    child->setLocalPosition(Vector2(1, 0));
    child->setLocalScale(Vector2(3, 0.5f));
    child->setLocalAngle(0.25f);

    // The child's offset (1, 0) is first scaled by 2 to (2, 0), then turned a quarter to (0, 2),
    // then moved by the parent's (10, 0). Scales multiply per component, 2 * 3 and 2 * 0.5, and
    // angles add up.
    expectNear(child->getWorldPosition(), Vector2(10, 2));
    expectNear(child->getWorldScale(), Vector2(6, 1));
    EXPECT_NEAR(child->getWorldAngle(), kPi / 2 + 0.25f, 1e-6);
    // The parent's own position does not depend on its scale or angle.
    expectNear(parent.getWorldPosition(), Vector2(10, 0));
    // Unlinking comes before the delete so that the parent, which lives on the stack until the end
    // of the test, keeps no pointer to a freed child.
    parent.removeChild(child);
    delete child;
}

TEST(NodeTransform, CachedValuesRefreshWhenAnAncestorChanges)
{
    Node root("root", -1);
    Node* middle = new Node("middle", -1);
    Node* leaf = new Node("leaf", -1);
    root.addChild(middle);
    middle->addChild(leaf);
    middle->setLocalPosition(Vector2(5, 0));
    leaf->setLocalPosition(Vector2(1, 0));
    // This read does more than check 5 + 1 = 6: it fills the leaf's cache and clears its flag, so
    // that the flags seen further down can only come from the change to the root.
    expectNear(leaf->getWorldPosition(), Vector2(6, 0));
    EXPECT_FALSE(leaf->isWorldPosDirty());

    // Rotating the top of the chain moves the whole chain on the next read.
    root.setLocalAngle(kPi / 2);
    EXPECT_TRUE(leaf->isWorldPosDirty());
    EXPECT_TRUE(leaf->isWorldAngleDirty());
    // The root's own position is not marked, since a node's angle affects where its descendants
    // are but not where it is itself.
    EXPECT_FALSE(root.isWorldPosDirty());
    // The leaf sits 6 along the x axis before the turn, so a quarter turn about the root's origin
    // puts it at (0, 6).
    expectNear(leaf->getWorldPosition(), Vector2(0, 6));

    root.setLocalPosition(Vector2(100, 0));
    expectNear(leaf->getWorldPosition(), Vector2(100, 6));

    // The offset is added to the current scale, (1, 1) + (1, 1), not multiplied with it. The
    // chain's length of 6 becomes 12, still pointing along y because of the root's angle.
    root.applyScaleOffset(Vector2(1, 1));  // scale (2, 2)
    expectNear(leaf->getWorldPosition(), Vector2(100, 12));
    expectNear(leaf->getWorldScale(), Vector2(2, 2));

    root.applyAngleOffset(-kPi / 2);
    root.applyPositionOffset(Vector2(0, 1));
    // With the angle back at 0 the 12 units lie along x again, so the leaf is at (100 + 12, 0 +
    // 1).
    expectNear(leaf->getWorldPosition(), Vector2(112, 1));

    // Starts at the middle node because the root lives on the stack and must not be deleted. The
    // leaf goes with it.
    PCSNode::deleteNodeAndChildrenFromTree(middle);
}

TEST(NodeTransform, LinkingAloneDoesNotRefreshTheCache)
{
    Node parent("parent", -1);
    parent.setLocalPosition(Vector2(50, 50));
    Node* child = new Node("child", -1);
    child->setLocalPosition(Vector2(1, 2));
    // Reading before the link is what fills the cache with (1, 2). Without this read the test
    // would not show that addChild() leaves an already cached value alone.
    expectNear(child->getWorldPosition(), Vector2(1, 2));

    parent.addChild(child);
    expectNear(child->getWorldPosition(), Vector2(1, 2));
    // Code that links a node after reading its world position has to mark it like this to see the
    // parent's share, here (50, 50) + (1, 2).
    child->setWorldPosDirty(true);
    expectNear(child->getWorldPosition(), Vector2(51, 52));

    parent.removeChild(child);
    delete child;
}

TEST(NodeTransform, InverseTransformUndoesTransform)
{
    struct Case {
        Vector2 scale;
        float angle;
        bool collapsed;
    };
    // The last two cases have one scale component almost at zero, once with a negative sign. The
    // inverse then gives (0, 0) for the whole point, even on the axis whose scale is 1, instead of
    // dividing by a tiny number.
    const Case cases[] = {
        {Vector2(1, 1), 0.0f, false},    {Vector2(2, 2), 0.7f, false},      {Vector2(0.5f, 0.5f), -2.0f, false},
        {Vector2(0.00001f, 1), 0.3f, true}, {Vector2(1, -0.000005f), 0.0f, true},
    };
    for (Case const& c : cases) {
        Node parent("parent", -1);
        Node* node = new Node("node", -1);
        parent.addChild(node);
        parent.setLocalPosition(Vector2(-3, 8));
        parent.setLocalAngle(0.4f);
        node->setLocalPosition(Vector2(2, 1));
        node->setLocalScale(c.scale);
        node->setLocalAngle(c.angle);

        Vector2 p(7.5f, -2.25f);
        Vector2 back = node->inverseTransformPoint(node->transformPoint(p));
        if (c.collapsed) {
            expectNear(back, Vector2(0, 0));
        } else {
            // The looser tolerance allows for the rounding that builds up when a point goes
            // through scale, rotation and translation and back again.
            expectNear(back, p, 1e-3f);
        }
        // A vector turns and scales but does not move.
        Vector2 v = node->transformVector(Vector2(1, 0));
        // Subtracting the transformed origin cancels the translation, so what remains is the
        // scaled and turned vector alone.
        Vector2 expected = node->transformPoint(Vector2(1, 0)) - node->transformPoint(Vector2(0, 0));
        expectNear(v, expected, 1e-3f);

        PCSNode::deleteNodeAndChildrenFromTree(node);
    }
}

TEST(NodeTransform, CopiesTakeEverythingButTheName)
{
    DrawableNode source("source", 7);
    source.setLocalPosition(Vector2(1, 2));
    source.setLocalScale(Vector2(3, 3));
    source.setLayer(4);

    DrawableNode copy(source);
    EXPECT_STREQ(copy.getName(), "defaultNode");
    EXPECT_EQ(copy.getType(), 7);
    EXPECT_EQ(copy.getLayer(), 4);
    expectNear(copy.getWorldPosition(), Vector2(1, 2));

    DrawableNode target("target", -1);
    // Assignment keeps the name the target already had, whereas the copy constructor above leaves
    // the default name, since a new object has none to keep.
    target = source;
    EXPECT_STREQ(target.getName(), "target");
    expectNear(target.getLocalScale(), Vector2(3, 3));
    EXPECT_EQ(target.getLayer(), 4);
}

// --- tree --------------------------------------------------------------------

TEST(PCSNodeTree, ChildrenAreListedNewestFirstAndUnlinkCleanly)
{
    Node parent("parent", -1);
    Node a("A", -1), b("B", -1), c("C", -1);
    parent.addChild(&a);
    parent.addChild(&b);
    parent.addChild(&c);
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"C", "B", "A"}));

    // Takes a node out of the middle of the list, so C must be relinked to A. The removed node is
    // returned with its parent and sibling links cleared, ready to be added elsewhere.
    EXPECT_EQ(parent.removeChild(&b), &b);
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(b.getNextSibling(), nullptr);

    // Removing the head is a separate case, because the parent's first-child link has to move on
    // to A.
    EXPECT_EQ(parent.removeChild(&c), &c);
    EXPECT_EQ(parent.getFirstChild(), &a);
    EXPECT_EQ(c.getNextSibling(), nullptr);

    // Not a child (any more): nothing changes.
    EXPECT_EQ(parent.removeChild(&c), nullptr);
    EXPECT_EQ(a.removeChild(&parent), nullptr);
    EXPECT_EQ(childNames(&parent), (std::vector<std::string>{"A"}));
    // The locals are destroyed in reverse order, so A dies before the parent. Unlinking it first
    // keeps the parent from pointing at a dead node.
    parent.removeChild(&a);
}

TEST(PCSNodeTree, NameSearchIsDepthFirstNewestFirst)
{
    SceneGraph graph;
    Node* root = graph.getRoot();
    Node* older = new Node("older", -1);
    Node* newer = new Node("newer", -1);
    root->addChild(older);
    root->addChild(newer);
    // Both twins sit two levels below the root, so the order of the branches decides which is
    // found, not the depth.
    Node* deepTwin = new Node("twin", 1);
    newer->addChild(deepTwin);
    Node* shallowTwin = new Node("twin", 2);
    older->addChild(shallowTwin);
    Node* dupOld = new Node("dup", 1);
    Node* dupNew = new Node("dup", 2);
    older->addChild(dupOld);
    older->addChild(dupNew);

    EXPECT_EQ(graph.getNodeByName("Root"), root);
    // "newer" is the head of the root's list, so its subtree comes before "older".
    EXPECT_EQ(graph.getNodeByName("twin"), deepTwin);
    EXPECT_EQ(graph.getNodeByName("dup"), dupNew);
    EXPECT_EQ(graph.getNodeByName("nobody"), nullptr);
    EXPECT_EQ(graph.getNodeByName("twi"), nullptr);
    // A start node's later siblings are searched after its own subtree.
    EXPECT_EQ(PCSNode::getNodeFromTree(newer, "older"), older);
    // The list runs from newer to older and is followed forwards only, so a search that starts at
    // the last sibling does not reach an earlier one.
    EXPECT_EQ(PCSNode::getNodeFromTree(older, "newer"), nullptr);

    // 47 characters is the longest name a node accepts. A longer query still finds it, so only its
    // first 47 characters count, but a query of 46 is no match: a shorter name is not treated as a
    // prefix.
    std::string longName(47, 'x');
    Node* longNode = new Node(longName, -1);
    root->addChild(longNode);
    EXPECT_EQ(graph.getNodeByName(longName + "yyy"), longNode);
    EXPECT_EQ(graph.getNodeByName(std::string(46, 'x')), nullptr);
}

TEST(PCSNodeTree, TreeSizeAndPrint)
{
    Node lone("lone", -1);
    EXPECT_EQ(PCSNode::getTreeSize(&lone), 1);

    SceneGraph graph;
    Node* a = new Node("a", -1);
    Node* b = new Node("b", -1);
    graph.getRoot()->addChild(a);
    graph.getRoot()->addChild(b);
    for (const char* name : {"a1", "a2", "a3"}) {
        a->addChild(new Node(name, -1));
    }
    // The root, its two children and the three nodes below a make 6. Counting from a gives 1 + 3.
    EXPECT_EQ(PCSNode::getTreeSize(graph.getRoot()), 6);
    EXPECT_EQ(PCSNode::getTreeSize(a), 4);  // siblings are not counted

    // The tree is printed through the logger, so the threshold is lowered while stderr is
    // captured. It is static and shared with other tests, hence the save and restore.
    int saved = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = 0;
    std::string out = OstraTest::captureStderr([&] { PCSNode::printTree(graph.getRoot()); });
    Ostra::Logger::mMinimalSeverityToLog = saved;
    EXPECT_NE(out.find("Node: [Root] Children: Node: [b], Node: [a], \n"), std::string::npos) << out;
    EXPECT_NE(out.find("Node: [a] Children: Node: [a3], Node: [a2], Node: [a1], \n"), std::string::npos) << out;
    EXPECT_LT(out.find("Node: [b] Children:"), out.find("Node: [a1] Children:"));  // breadth first
}

TEST(PCSNodeTree, DeletingASubtreeLeavesTheRest)
{
    std::vector<std::string> deleted;
    TrackedNode root("root", &deleted);
    TrackedNode* keep = new TrackedNode("keep", &deleted);
    TrackedNode* doomed = new TrackedNode("doomed", &deleted);
    root.addChild(keep);
    root.addChild(doomed);
    doomed->addChild(new TrackedNode("d1", &deleted));
    TrackedNode* d2 = new TrackedNode("d2", &deleted);
    doomed->addChild(d2);
    d2->addChild(new TrackedNode("d2a", &deleted));
    keep->addChild(new TrackedNode("k1", &deleted));

    // Deletes four nodes and also takes the doomed node out of the root's list, as the remaining
    // child names show.
    PCSNode::deleteNodeAndChildrenFromTree(doomed);
    EXPECT_EQ(asSet(deleted), (std::set<std::string>{"doomed", "d1", "d2", "d2a"}));
    EXPECT_EQ(childNames(&root), (std::vector<std::string>{"keep"}));

    PCSNode::deleteNodeAndChildrenFromTree(keep);
    EXPECT_EQ(asSet(deleted).count("k1"), 1u);
}

TEST(PCSNodeTree, ChildrenGoBeforeTheirParentsAndSiblingsLastFirst)
{
    // top's children are listed c, b, a (newest first); b has b2, b1.
    std::vector<std::string> order;
    TrackedNode* top = new TrackedNode("top", &order);
    TrackedNode* b = new TrackedNode("b", &order);
    top->addChild(new TrackedNode("a", &order));
    top->addChild(b);
    top->addChild(new TrackedNode("c", &order));
    b->addChild(new TrackedNode("b1", &order));
    b->addChild(new TrackedNode("b2", &order));
    PCSNode::deleteNodeAndChildrenFromTree(top);
    // The expected order is the breadth-first list top, c, b, a, b2, b1 read backwards. That puts
    // every node after its own children, and the deepest level goes first as a whole, so b1 and b2
    // precede a although a has no children.
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "a", "b", "c", "top"}));
}

TEST(PCSNodeTree, SceneGraphDeletesWhatIsStillLinked)
{
    std::vector<std::string> deleted;
    TrackedNode* removed = new TrackedNode("removed", &deleted);
    {
        SceneGraph graph;
        EXPECT_STREQ(graph.getName(), "Scene_Graph");
        TrackedNode* top = new TrackedNode("top", &deleted);
        graph.getRoot()->addChild(top);
        top->addChild(new TrackedNode("child", &deleted));
        graph.getRoot()->addChild(new TrackedNode("other", &deleted));
        graph.getRoot()->addChild(removed);
        // Unlinking hands the node back to the test. The graph's end must then leave it alone, and
        // the test deletes it only after the journal of deletions has been compared.
        graph.getRoot()->removeChild(removed);
    }
    EXPECT_EQ(asSet(deleted), (std::set<std::string>{"top", "child", "other"}));
    delete removed;
}

TEST(PCSNodeTreeDeathTest, OverlongNamesStop)
{
    Node node;
    // The statement runs in a child process, so the node here keeps its name. The pattern is a
    // regular expression, which is why the parentheses of the assertion text are escaped.
    EXPECT_DEATH(node.setName(std::string(48, 'n')), "name.size\\(\\) < NODE_NAME_LENGTH");
    SceneGraph graph;
    EXPECT_DEATH(graph.setName(std::string(28, 'n')), "name.size\\(\\) < SCENE_GRAPH_NAME_LENGTH");
}
