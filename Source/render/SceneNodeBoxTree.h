#pragma once
// A dynamic tree of axis-aligned boxes over scene nodes, the culling
// structure of the billboard and road-reflection containers: leaves hold a
// scene node (not owned) and its box, inner nodes a box holding both of
// their children. A new leaf goes down towards the child whose box centre is
// nearer (a tie to child 0) and is paired with the leaf it reaches; the
// boxes above are grown until one already holds the new pair. One released
// inner node is kept for reuse, and the walk stack is kept from frame to
// frame, so a walk allocates nothing.
#include "Physics/Collisions/PhysList.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/scene/SViewFrustum.h"

class CameraManager;
namespace zorvex::scene {
class CSceneManager;
class ISceneNode;
} // namespace zorvex::scene

class SceneNodeBoxTree {
public:
    using Box = zorvex::core::aabbox3d<float>;

    struct TreeNode {
        TreeNode(const Box& b, TreeNode* parent) : box(b), m_parent(parent) {}
        // A leaf; its scene node must be set.
        TreeNode(zorvex::scene::ISceneNode* node, const Box& b);
        bool IsLeaf() const { return m_child[1] == nullptr; }

        Box box;
        TreeNode* m_parent = nullptr;
        TreeNode* m_child[2] = {nullptr, nullptr};
        // A leaf's scene node.
        zorvex::scene::ISceneNode* m_node = nullptr;
        // A reflection leaf whose object's first child is a billboard.
        bool m_isBillboard = false;
    };

    SceneNodeBoxTree();
    ~SceneNodeBoxTree();
    SceneNodeBoxTree(const SceneNodeBoxTree&) = delete;
    SceneNodeBoxTree& operator=(const SceneNodeBoxTree&) = delete;

    // Four times the squared distance between the two boxes' centres.
    static float Proximity(const Box& a, const Box& b);
    static Box Merged(const Box& a, const Box& b);
    // Whether outer holds inner on all three axes.
    static bool Holds(const Box& outer, const Box& inner);

    void InsertLeaf(TreeNode* start, TreeNode* leaf);
    // The slot of the node's parent that holds the node.
    int IndexOf(const TreeNode* node) const;
    // Takes a leaf out and refits the boxes above it; the node where the
    // refit stopped, the root, or null when the leaf was the root.
    TreeNode* RemoveLeaf(TreeNode* leaf);
    TreeNode* CreateNode(TreeNode* parent, const Box& box);
    // Frees the cached node and caches this one (null clears the cache).
    void DeleteNode(TreeNode* node);
    // Frees every node of the tree; the cached node stays.
    void ClearTree();

    TreeNode* GetRoot() const { return m_root; }
    TreeNode* GetFreeNode() const { return m_freeNode; }
    // The root's box, or the zero box while the tree is empty.
    const Box& GetBoundingBox() const;

    // Visits every leaf whose box and all its ancestors' boxes pass inView;
    // child 1's subtree before child 0's.
    template <class InView, class Visit>
    void Walk(InView inView, Visit visit) const {
        if (!m_root) return;
        m_stack.Empty();
        if (inView(m_root->box)) m_stack.Append(m_root);
        while (m_stack.GetSize() > 0) {
            TreeNode* n = m_stack.StackTop();
            m_stack.StackPop();
            if (!n->IsLeaf()) {
                if (inView(n->m_child[0]->box)) m_stack.Append(n->m_child[0]);
                if (inView(n->m_child[1]->box)) m_stack.Append(n->m_child[1]);
            } else if (n->m_node) {
                visit(*n);
            }
        }
    }

private:
    // The walks' stack, kept between walks.
    mutable PhysList<TreeNode*> m_stack;
    TreeNode* m_root = nullptr;
    TreeNode* m_freeNode = nullptr;
    Box m_box;
};

// The box against the race view that the race scene manager's registration
// walk culls with (its near band): the frustum's box first, then its six
// planes. True when there is no race scene manager.
bool IsBoxInRaceView(const zorvex::core::aabbox3d<float>& box);
bool IsBoxInFrustum(const zorvex::scene::SViewFrustum& frustum, const zorvex::core::aabbox3d<float>& box);

// The view a box-tree container culls with: the current scene's camera
// manager (its camera node and IsBoxInView); without a game scene, the scene
// manager's active camera and the race view (or the camera's own frustum
// under a plain scene manager).
struct BoxTreeView {
    static BoxTreeView Of(zorvex::scene::CSceneManager* smgr);
    bool IsBoxInView(const zorvex::core::aabbox3d<float>& box) const;

    zorvex::scene::ISceneNode* Camera = nullptr;
    CameraManager* Manager = nullptr;
    const zorvex::scene::SViewFrustum* Frustum = nullptr;
};
