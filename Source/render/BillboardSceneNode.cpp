/*
 * Turns the node's children into leaves of a box tree, then visits that tree on scene
 * registration. BuildTree has to run after the children are added, because a child added later
 * gets no leaf from it.
 */
#include "render/BillboardSceneNode.h"

#include "zorvex/scene/CSceneManager.h"

using namespace zorvex;

BillboardSceneNode::BillboardSceneNode() : ISceneNode(-1) { setAutomaticCulling(0); }

BillboardSceneNode::~BillboardSceneNode() = default;

void BillboardSceneNode::BuildTree() {
    for (scene::ISceneNode* child : getChildren()) {
        child->updateAbsolutePosition(true);
        const core::vector3df p = child->getAbsolutePosition();
        const core::vector3df one(1.f, 1.f, 1.f);
        m_tree.InsertLeaf(m_tree.GetRoot(), new TreeNode(child, SceneNodeBoxTree::Box(p - one, p + one)));
    }
}

bool BillboardSceneNode::onRegisterSceneNode() {
    if (!m_tree.GetRoot() || !SceneManager) return false;
    const BoxTreeView view = BoxTreeView::Of(SceneManager);
    if (!view.Camera) return false;
    const core::vector3df camera = view.Camera->getAbsolutePosition();
    m_tree.Walk([&](const SceneNodeBoxTree::Box& box) { return view.IsBoxInView(box); },
                [&](const TreeNode& leaf) {
                    // Distances are compared squared, 200 * 200 = 40000, so a child exactly 200
                    // units away is left out.
                    if (camera.getDistanceFromSQ(leaf.m_node->getAbsolutePosition()) < 40000.f) {
                        leaf.m_node->updateAbsolutePosition(true);
                        SceneManager->registerSceneNodes(leaf.m_node);
                    }
                });
    return false;
}
