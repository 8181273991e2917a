/*
 * Registers the reflection meshes in view for drawing with the road's transparent pass. BuildTree
 * files the children once by their world boxes. Each registration then walks the tree against the
 * current view and hands over the mesh below each leaf it reaches. The node draws nothing itself.
 */
#include "render/RoadReflectionSceneNode.h"

#include <algorithm>

#include "render/RaceSceneManager.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CBillboardSceneNode.h"

using namespace zorvex;

// Culling is done per object by the tree walk, so the node's own automatic culling is off.
RoadReflectionSceneNode::RoadReflectionSceneNode() : ISceneNode(-1) { setAutomaticCulling(0); }

RoadReflectionSceneNode::~RoadReflectionSceneNode() = default;

bool RoadReflectionSceneNode::IsBillboard(const scene::ISceneNode* node) {
    if (!node) return false;
    const u32 type = node->getType();
    return type == scene::ESNT_BILLBOARD || type == kColladaBillboardType ||
           dynamic_cast<const collada::CBillboardSceneNode*>(node) != nullptr;
}

// The tree is not emptied first, so a second call would file the same children again.
void RoadReflectionSceneNode::BuildTree() {
    for (scene::ISceneNode* child : getChildren()) {
        // The transformed box depends on the absolute position, so that is brought up to date
        // first.
        child->updateAbsolutePosition(true);
        scene::ISceneNode* first = child->getChildren().front();
        if (!first) continue;
        const bool billboard = IsBillboard(first);
        if (billboard && !first->getChildren().front()) continue;
        SceneNodeBoxTree::Box box = child->getTransformedBoundingBox();
        if (billboard) {
            // The cube takes the largest half extent on every axis: halves of 2, 5 and 1 give r =
            // 5 and a cube of side 10 about the same centre.
            const core::vector3df half = (box.MaxEdge - box.MinEdge) * 0.5f;
            const f32 r = std::max(half.X, std::max(half.Y, half.Z));
            const core::vector3df centre = (box.MinEdge + box.MaxEdge) * 0.5f;
            box = SceneNodeBoxTree::Box(centre - core::vector3df(r, r, r), centre + core::vector3df(r, r, r));
        }
        auto* leaf = new TreeNode(child, box);
        leaf->m_isBillboard = billboard;
        // The first leaf meets a null root and becomes the root itself. From here on the tree owns
        // the leaf and deletes it when cleared.
        m_tree.InsertLeaf(m_tree.GetRoot(), leaf);
    }
}

bool RoadReflectionSceneNode::onRegisterSceneNode() {
    if (!m_tree.GetRoot() || !SceneManager) return false;
    const BoxTreeView view = BoxTreeView::Of(SceneManager);
    m_tree.Walk([&](const SceneNodeBoxTree::Box& box) { return view.IsBoxInView(box); },
                [&](const TreeNode& leaf) {
                    scene::ISceneNode* mesh = leaf.m_node->getChildren().front();
                    if (leaf.m_isBillboard && mesh) {
                        // A billboard's mesh lies one level deeper, under the billboard node. The
                        // object's position is refreshed here, for visible billboards only, before
                        // the mesh is registered.
                        leaf.m_node->updateAbsolutePosition(true);
                        mesh = mesh->getChildren().front();
                    }
                    if (mesh)
                        SceneManager->registerNodeForRendering(mesh, nullptr, reinterpret_cast<void*>(1),
                                                               RaceSceneManager::PASS_ROAD_TRANSPARENT, nullptr,
                                                               0x7FFFFFFF);
                });
    // False even after meshes were registered, so the result does not tell whether anything was in
    // view.
    return false;
}
