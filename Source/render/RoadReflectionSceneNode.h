#pragma once
// The reflection geometry of a track or garage scene ("_reflection"
// objects): a box tree over the objects' boxes (a cube around a billboard
// object, which turns), walked against the view each frame; the mesh of
// every object in view, or of its billboard, is registered in the road's
// transparent list (pass 10). No distance limit.
#include "render/SceneNodeBoxTree.h"
#include "zorvex/scene/ISceneNode.h"

class RoadReflectionSceneNode : public zorvex::scene::ISceneNode {
public:
    using TreeNode = SceneNodeBoxTree::TreeNode;

    RoadReflectionSceneNode();
    ~RoadReflectionSceneNode() override;

    // Files every present child; an object without a child, or a billboard
    // without a child, gets no leaf.
    void BuildTree();
    void InsertLeaf(TreeNode* start, TreeNode* leaf) { m_tree.InsertLeaf(start, leaf); }
    int IndexOf(const TreeNode* node) const { return m_tree.IndexOf(node); }
    TreeNode* RemoveLeaf(TreeNode* leaf) { return m_tree.RemoveLeaf(leaf); }
    const SceneNodeBoxTree& GetTree() const { return m_tree; }
    // The kind a scene file's billboard may report.
    static constexpr zorvex::u32 kColladaBillboardType = zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'b');
    // Whether a node is a billboard: kind 'bill' or 'daeb', or the collada billboard.
    static bool IsBillboard(const zorvex::scene::ISceneNode* node);

    bool onRegisterSceneNode() override;
    void render(void*) override {}
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_tree.GetBoundingBox(); }
    void updateAbsolutePosition(bool) override {}
    zorvex::u32 getType() const override { return zorvex::scene::ESNT_UNKNOWN; }

private:
    SceneNodeBoxTree m_tree;
};
