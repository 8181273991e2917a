// The box-tree containers: the tree's shape and boxes, the billboard
// container's view and 200-unit limit, and the road-reflection container's
// leaf boxes and registrations.
#include <gtest/gtest.h>

#include <random>

#include "RenderTestSupport.h"
#include "render/BillboardSceneNode.h"
#include "render/RoadReflectionSceneNode.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CBillboardSceneNode.h"

using namespace rendertest;
using zorvex::core::vector3df;
using Box = zorvex::core::aabbox3d<float>;
using TreeNode = SceneNodeBoxTree::TreeNode;

namespace {

// Every inner node's box holds both children's boxes and each child points
// back at its parent; the number of leaves.
int checkTree(const TreeNode* n) {
    // A leaf counts as one. Any other node is read as having two children, and the root must not
    // be null, so an empty tree cannot be passed in.
    if (n->IsLeaf()) return 1;
    for (const TreeNode* c : n->m_child) {
        EXPECT_EQ(c->m_parent, n);
        EXPECT_TRUE(SceneNodeBoxTree::Holds(n->box, c->box));
    }
    return checkTree(n->m_child[0]) + checkTree(n->m_child[1]);
}

Box around(const vector3df& p) { return Box(p - vector3df(1, 1, 1), p + vector3df(1, 1, 1)); }

class BoxTreeTest : public RaceSceneFixture {
protected:
    JournalNode* child(zorvex::scene::ISceneNode* parent, const std::string& name, const vector3df& at, s32 pass = 4) {
        JournalNode* node = add(name, pass, parent);
        node->setPosition(at);
        return node;
    }
    // Leaves the render lists empty after a complete frame, so what a test then finds in them
    // comes from its own onRegisterSceneNode call.
    void frame() {
        ASSERT_TRUE(smgr->DrawFrame());
        smgr->ClearRenderLists();
    }
    // Sorted, because the order in which a tree walk registers nodes is not part of what the tests
    // check.
    std::vector<std::string> solidNames() {
        std::vector<std::string> names;
        for (const auto& e : smgr->GetSolidList()) names.push_back(e.Node->getName());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(SceneNodeBoxTreeTest, LeavesPairWithTheNearestAndTiesGoToChildZero) {
    JournalNode a("a", nullptr), b("b", nullptr), c("c", nullptr);
    SceneNodeBoxTree tree;
    EXPECT_EQ(tree.GetBoundingBox(), Box(0, 0, 0, 0, 0, 0));
    auto* la = new TreeNode(&a, around({-10, 0, 0}));
    auto* lb = new TreeNode(&b, around({10, 0, 0}));
    // The first leaf becomes the root itself. The second puts an inner node above both, with the
    // older leaf as child 0.
    tree.InsertLeaf(tree.GetRoot(), la);
    EXPECT_EQ(tree.GetRoot(), la);
    tree.InsertLeaf(tree.GetRoot(), lb);
    ASSERT_EQ(tree.GetRoot()->m_child[0], la);
    EXPECT_EQ(tree.GetRoot()->m_child[1], lb);
    // Midway: a tie, so the new leaf pairs with child 0.
    auto* lc = new TreeNode(&c, around({0, 0, 0}));
    tree.InsertLeaf(tree.GetRoot(), lc);
    // Leaf c at x = 0 is 10 away from both a and b. It lands beside a under a new inner node,
    // which takes a's old place as the root's child 0.
    EXPECT_EQ(lc->m_parent, la->m_parent);
    EXPECT_EQ(tree.GetRoot()->m_child[0], la->m_parent);
    EXPECT_EQ(tree.IndexOf(lc), 1);
    EXPECT_EQ(checkTree(tree.GetRoot()), 3);
    EXPECT_EQ(tree.GetBoundingBox(), Box(-11, -1, -1, 11, 1, 1));

    // Taking leaves out refits and keeps one inner node for reuse.
    tree.RemoveLeaf(lc);
    EXPECT_NE(tree.GetFreeNode(), nullptr);
    EXPECT_EQ(checkTree(tree.GetRoot()), 2);
    // RemoveLeaf only detaches a leaf, so the caller has to delete it.
    delete lc;
    // With two leaves left, removing one returns its sibling, which moves up to be the root and so
    // has no parent.
    EXPECT_EQ(tree.RemoveLeaf(la), lb);
    EXPECT_EQ(tree.GetRoot(), lb);
    EXPECT_EQ(lb->m_parent, nullptr);
    delete la;
}

TEST(SceneNodeBoxTreeTest, EveryInnerBoxHoldsItsChildren) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(-500.f, 500.f);
    // Declared before the tree, so the nodes are destroyed after the tree whose leaves point at
    // them.
    std::vector<std::unique_ptr<JournalNode>> nodes;
    SceneNodeBoxTree tree;
    for (int i = 0; i < 300; ++i) {
        nodes.emplace_back(new JournalNode("n", nullptr));
        tree.InsertLeaf(tree.GetRoot(), new TreeNode(nodes.back().get(), around({at(random), at(random), at(random)})));
    }
    EXPECT_EQ(checkTree(tree.GetRoot()), 300);
    int visited = 0;
    tree.Walk([](const Box&) { return true; }, [&](const TreeNode&) { ++visited; });
    // Walk reports leaves only: 300 leaves need 299 inner nodes, which would otherwise raise the
    // count to 599.
    EXPECT_EQ(visited, 300);
}

TEST_F(BoxTreeTest, BillboardsRegisterChildrenInViewAndNearerThan200) {
    auto* posts = new BillboardSceneNode();
    smgr->getRootSceneNode()->addChild(posts);
    posts->drop();
    posts->BuildTree();
    EXPECT_EQ(posts->getBoundingBox(), Box(0, 0, 0, 0, 0, 0));
    frame();
    EXPECT_FALSE(posts->onRegisterSceneNode());
    EXPECT_TRUE(solidNames().empty());

    auto* node = new BillboardSceneNode();
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    child(node, "199.9", {0, 0, 199.9f});
    // Moved after creation but before BuildTree. The tree takes the later position, which is why
    // the container's box stays within -1 to 1 in y.
    child(node, "200", {0, 200, 0.f})->setPosition({0, 0, 200.f});
    child(node, "behind", {0, 0, -10});
    child(node, "beside", {30, 0, 40});
    child(node, "250", {0, 0, 250});
    node->BuildTree();
    EXPECT_EQ(checkTree(node->GetTree().GetRoot()), 5);
    EXPECT_EQ(node->getBoundingBox(), Box(-1, -1, -11, 31, 1, 251));
    frame();
    // False keeps the caller from visiting the children, which the container has registered
    // itself.
    EXPECT_FALSE(node->onRegisterSceneNode());
    // The limit is strict and does not go by the nearest face of the box: the node at 200 has a
    // box starting at 199 and is still left out. The one at -10 is near enough but out of view.
    EXPECT_EQ(solidNames(), (std::vector<std::string>{"199.9", "beside"}));
    // The scene's own walk does not descend into the children.
    journal.clear();
    ASSERT_TRUE(smgr->DrawFrame());
    std::vector<std::string> drawn;
    for (const std::string& entry : journal)
        if (entry.find('@') != std::string::npos) drawn.push_back(entry);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"199.9@4", "beside@4"}));
}

TEST_F(BoxTreeTest, ReflectionsRegisterTheFirstMeshOfEveryObjectInView) {
    auto* node = new RoadReflectionSceneNode();
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    // A billboard object with box (0,0,0)-(2,4,6), a plain one far ahead,
    // one off to the side, an object without children and a billboard
    // without its mesh.
    JournalNode* sign = child(node, "sign", {0, 0, 0}, -1);
    sign->box = Box(0, 0, 0, 2, 4, 6);
    JournalNode* board = child(sign, "board", {0, 0, 0}, -1);
    board->type = zorvex::scene::ESNT_BILLBOARD;
    // When an object's first child is a billboard, the mesh is that billboard's first child, one
    // level further down than for a plain object.
    JournalNode* signMesh = child(board, "sign mesh", {0, 0, 0}, -1);
    child(board, "sign mesh 2", {0, 0, 0}, -1);
    // At z = 380 this object is past the 200 units that stop a billboard, yet its mesh is expected
    // in the list: this container has no such limit.
    JournalNode* far = child(node, "far", {0, 0, 380}, -1);
    JournalNode* farMesh = child(far, "far mesh", {0, 0, 0}, -1);
    child(far, "far second", {0, 0, 0}, -1);
    JournalNode* aside = child(node, "aside", {0, 0, -30}, -1);
    child(aside, "aside mesh", {0, 0, 0}, -1);
    child(node, "empty", {0, 0, 10}, -1);
    JournalNode* bare = child(node, "bare", {0, 0, 10}, -1);
    child(bare, "bare board", {0, 0, 0}, -1)->type = zorvex::scene::ESNT_BILLBOARD;
    node->BuildTree();

    // Only sign, far and aside get a leaf. The other two have no mesh to register.
    EXPECT_EQ(checkTree(node->GetTree().GetRoot()), 3);
    std::vector<Box> leaves;
    node->GetTree().Walk([](const Box&) { return true; }, [&](const TreeNode& leaf) {
        if (leaf.m_node == sign) {
            EXPECT_TRUE(leaf.m_isBillboard);
            leaves.push_back(leaf.box);
        }
    });
    ASSERT_EQ(leaves.size(), 1u);
    // The billboard's leaf box is a cube around the centre (1, 2, 3) of the object's box. Its half
    // side is the largest half extent, 6 / 2 = 3, so x runs from 1 - 3 = -2 to 1 + 3 = 4.
    EXPECT_EQ(leaves[0], Box(-2, -1, 0, 4, 5, 6));

    frame();
    EXPECT_FALSE(node->onRegisterSceneNode());
    ASSERT_EQ(smgr->RoadTransparentNodeList.size(), 2u);
    std::vector<zorvex::scene::ISceneNode*> registered;
    for (const auto& e : smgr->RoadTransparentNodeList) {
        registered.push_back(e.Node);
        EXPECT_EQ(e.RenderData, reinterpret_cast<void*>(1));
        EXPECT_EQ(e.Material, nullptr);
    }
    std::sort(registered.begin(), registered.end());
    std::vector<zorvex::scene::ISceneNode*> expected{signMesh, farMesh};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(registered, expected);
}

TEST_F(BoxTreeTest, TheColladaBillboardCountsAsABillboard) {
    zorvex::collada::CColladaDatabase database;
    auto* board = new zorvex::collada::CBillboardSceneNode(database, zorvex::collada::RecordView<zorvex::collada::SNode>());
    EXPECT_TRUE(RoadReflectionSceneNode::IsBillboard(board));
    board->drop();
    // By the kind a node reports.
    const struct {
        zorvex::u32 type;
        bool billboard;
    } kinds[] = {
        {zorvex::scene::ESNT_UNKNOWN, false},
        {zorvex::scene::ESNT_BILLBOARD, true},
        {zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'b'), true},
        {zorvex::collada::ESNT_COLLADA_NODE, false},
    };
    // One node serves every row with only its type changed, so the answer has to come from the
    // reported type and not from the class.
    JournalNode plain("plain", nullptr);
    for (const auto& kind : kinds) {
        plain.type = kind.type;
        EXPECT_EQ(RoadReflectionSceneNode::IsBillboard(&plain), kind.billboard) << std::hex << kind.type;
    }
}

} // namespace
