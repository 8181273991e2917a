#pragma once
// A container of many static track objects ("_node" objects) that culls
// them through a box tree over their positions: each frame it walks the
// tree against the view and registers only the children in view and nearer
// than 200 units to the camera. The children are not animated: their
// transformations are refreshed here, once when the tree is built and
// every frame for each child registered.
#include "render/SceneNodeBoxTree.h"
#include "zorvex/scene/ISceneNode.h"

class BillboardSceneNode : public zorvex::scene::ISceneNode {
public:
    using TreeNode = SceneNodeBoxTree::TreeNode;

    BillboardSceneNode();
    ~BillboardSceneNode() override;

    // Files every present child with the box of its position +-1; once.
    void BuildTree();
    void InsertLeaf(TreeNode* start, TreeNode* leaf) { m_tree.InsertLeaf(start, leaf); }
    int IndexOf(const TreeNode* node) const { return m_tree.IndexOf(node); }
    TreeNode* RemoveLeaf(TreeNode* leaf) { return m_tree.RemoveLeaf(leaf); }
    const SceneNodeBoxTree& GetTree() const { return m_tree; }

    // The tree walk; false, so the scene walk does not descend itself.
    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_tree.GetBoundingBox(); }
    // The node keeps the identity; an update from above stops here.
    void updateAbsolutePosition(bool) override {}
    zorvex::u32 getType() const override { return zorvex::scene::ESNT_UNKNOWN; }

private:
    SceneNodeBoxTree m_tree;
};
