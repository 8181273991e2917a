/*
 * Keeps scene nodes in a binary tree of boxes, so that whole groups can be skipped when they are
 * out of view. Leaves carry the scene nodes; every inner node has two children and a box around
 * both. Inserting and removing a leaf adds or drops one inner node and then repairs the boxes
 * towards the root. The functions at the end supply the view tests that a walk uses to choose its
 * branches.
 */
#include "render/SceneNodeBoxTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "application/Game.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/aabbox3d.h"
#include "render/RaceSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"

// Unlike the standard assert, this check stays active when NDEBUG is defined.
#define BOX_TREE_ASSERT(condition)                                              \
    do {                                                                        \
        if (!(condition)) {                                                     \
            std::fprintf(stderr, "SceneNodeBoxTree: assertion %s\n", #condition); \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

SceneNodeBoxTree::TreeNode::TreeNode(zorvex::scene::ISceneNode* node, const Box& b) : box(b), m_node(node) {
    BOX_TREE_ASSERT(node);
}

// m_box is the zero box that GetBoundingBox returns for an empty tree, so its reference is valid
// without a root.
SceneNodeBoxTree::SceneNodeBoxTree() : m_stack(500, 100), m_box(0.f, 0.f, 0.f, 0.f, 0.f, 0.f) {}

SceneNodeBoxTree::~SceneNodeBoxTree() {
    ClearTree();
    // Passing null frees the spare node and leaves none behind.
    DeleteNode(nullptr);
}

// The edge sums are twice the centres, so this is four times the squared centre distance: centres
// 3 apart give 36. It serves only for comparing.
float SceneNodeBoxTree::Proximity(const Box& a, const Box& b) {
    return ((a.MinEdge + a.MaxEdge) - (b.MinEdge + b.MaxEdge)).getLengthSQ();
}

SceneNodeBoxTree::Box SceneNodeBoxTree::Merged(const Box& a, const Box& b) {
    Box m = a;
    m.addInternalPoint(b.MaxEdge);
    m.addInternalPoint(b.MinEdge);
    return m;
}

// Equal edges count as held.
bool SceneNodeBoxTree::Holds(const Box& outer, const Box& inner) {
    for (int k = 0; k < 3; ++k)
        if (inner.MinEdge[k] < outer.MinEdge[k] || inner.MaxEdge[k] > outer.MaxEdge[k]) return false;
    return true;
}

const SceneNodeBoxTree::Box& SceneNodeBoxTree::GetBoundingBox() const { return m_root ? m_root->box : m_box; }

// The node must have a parent, so the root may not be passed.
int SceneNodeBoxTree::IndexOf(const TreeNode* node) const {
    BOX_TREE_ASSERT(node && node->m_parent && node->m_parent->m_child[1]);
    return node->m_parent->m_child[1] == node ? 1 : 0;
}

SceneNodeBoxTree::TreeNode* SceneNodeBoxTree::CreateNode(TreeNode* parent, const Box& box) {
    // The spare still carries the links and box of its former place, so they are reset before
    // reuse.
    if (TreeNode* n = m_freeNode) {
        m_freeNode = nullptr;
        n->box = box;
        n->m_parent = parent;
        n->m_child[0] = n->m_child[1] = nullptr;
        n->m_node = nullptr;
        n->m_isBillboard = false;
        return n;
    }
    return new TreeNode(box, parent);
}

// Keeps the node as the single spare for CreateNode and frees the previous one. Passing the node
// that is already the spare would leave a dangling pointer.
void SceneNodeBoxTree::DeleteNode(TreeNode* node) {
    delete m_freeNode;
    m_freeNode = node;
}

void SceneNodeBoxTree::InsertLeaf(TreeNode* start, TreeNode* leaf) {
    BOX_TREE_ASSERT(leaf);
    // A null start is allowed only while the tree is empty.
    if (!start) {
        BOX_TREE_ASSERT(m_root == NULL);
        m_root = leaf;
        return;
    }
    TreeNode* sibling = start;
    // Descends to the child whose box centre is nearer; a tie goes to child 0. The leaf reached
    // becomes the new leaf's sibling under a new inner node.
    while (!sibling->IsLeaf())
        sibling = Proximity(leaf->box, sibling->m_child[1]->box) < Proximity(leaf->box, sibling->m_child[0]->box)
                      ? sibling->m_child[1]
                      : sibling->m_child[0];
    TreeNode* oldParent = sibling->m_parent;
    TreeNode* parent = CreateNode(oldParent, Merged(leaf->box, sibling->box));
    BOX_TREE_ASSERT(parent);
    // IndexOf reads the sibling's parent link, so the old slot must be replaced before that link
    // is changed below.
    if (oldParent)
        oldParent->m_child[IndexOf(sibling)] = parent;
    else
        m_root = parent;
    parent->m_child[0] = sibling;
    parent->m_child[1] = leaf;
    sibling->m_parent = parent;
    leaf->m_parent = parent;
    // Grows the ancestors' boxes upwards. The first one that already holds the box below it ends
    // the climb, since everything above encloses that one.
    for (TreeNode *node = parent, *p = oldParent; p; node = p, p = p->m_parent) {
        if (Holds(p->box, node->box)) break;
        p->box = Merged(p->m_child[0]->box, p->m_child[1]->box);
    }
}

// Detaches the leaf without deleting it, so the caller owns it afterwards. The sibling takes the
// parent's place. The result is the ancestor where the box repair stopped, the root if it ran to
// the top, or null if the tree is now empty.
SceneNodeBoxTree::TreeNode* SceneNodeBoxTree::RemoveLeaf(TreeNode* leaf) {
    if (leaf == m_root) {
        m_root = nullptr;
        return nullptr;
    }
    TreeNode* parent = leaf->m_parent;
    TreeNode* grand = parent->m_parent;
    TreeNode* sibling = parent->m_child[1 - IndexOf(leaf)];
    leaf->m_parent = nullptr;
    if (!grand) {
        DeleteNode(parent);
        m_root = sibling;
        sibling->m_parent = nullptr;
        return m_root;
    }
    grand->m_child[IndexOf(parent)] = sibling;
    sibling->m_parent = grand;
    DeleteNode(parent);
    // Boxes can shrink here, so each is rebuilt from its two children. Once no edge moves by more
    // than 0.00005, the boxes above are left as they are.
    for (TreeNode* n = grand; n; n = n->m_parent) {
        const Box old = n->box;
        n->box = Merged(n->m_child[0]->box, n->m_child[1]->box);
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::fabs(n->box.MinEdge[k] - old.MinEdge[k]) <= 0.00005f &&
                   std::fabs(n->box.MaxEdge[k] - old.MaxEdge[k]) <= 0.00005f;
        if (same) return n;
    }
    return m_root;
}

void SceneNodeBoxTree::ClearTree() {
    if (!m_root) return;
    m_stack.Empty();
    m_stack.Append(m_root);
    while (m_stack.GetSize() > 0) {
        TreeNode* n = m_stack.StackTop();
        m_stack.StackPop();
        // The children are pushed before the node is deleted, because its links are gone
        // afterwards.
        if (!n->IsLeaf()) {
            m_stack.Append(n->m_child[0]);
            m_stack.Append(n->m_child[1]);
        }
        delete n;
    }
    m_root = nullptr;
}

// Rejects by the frustum's bounding box first, then by each plane. Plane normals point outwards,
// so the corner tested is the one furthest inside. For normal (1, 0, 0) and D = -10, a box from x
// = 8 to 12 gives -2 and passes, while one from 11 to 12 gives 1 and fails. A box outside near a
// frustum corner can still pass if no single plane excludes it.
bool IsBoxInFrustum(const zorvex::scene::SViewFrustum& frustum, const zorvex::core::aabbox3d<float>& box) {
    const zorvex::core::aabbox3d<float>& f = frustum.boundingBox;
    for (int k = 0; k < 3; ++k)
        if (box.MaxEdge[k] < f.MinEdge[k] || box.MinEdge[k] > f.MaxEdge[k]) return false;
    for (const zorvex::core::plane3df& plane : frustum.planes) {
        zorvex::core::vector3df corner;
        for (int k = 0; k < 3; ++k) corner[k] = plane.Normal[k] >= 0.f ? box.MinEdge[k] : box.MaxEdge[k];
        if (plane.Normal.dotProduct(corner) + plane.D > 0.f) return false;
    }
    return true;
}

bool IsBoxInRaceView(const zorvex::core::aabbox3d<float>& box) {
    RaceSceneManager* smgr = GetRaceSceneManager();
    // Without a race scene manager every box counts as in view.
    return !smgr || IsBoxInFrustum(smgr->GetViewFrustum(1), box);
}

BoxTreeView BoxTreeView::Of(zorvex::scene::CSceneManager* smgr) {
    BoxTreeView view;
    Game* game = Game::GetInstance();
    if (CameraManager* manager = game ? game->GetCameraManager() : nullptr) {
        // Frustum stays unset on this path, because IsBoxInView asks the manager first.
        view.Manager = manager;
        view.Camera = manager->GetCameraNode();
        if (!view.Camera && smgr) view.Camera = smgr->getActiveCamera();
        return view;
    }
    if (!smgr) return view;
    zorvex::scene::ICameraSceneNode* camera = smgr->getActiveCamera();
    view.Camera = camera;
    // A race scene manager supplies its near band; any other manager supplies the active camera's
    // frustum. The pointer refers to their own data, so the view must not outlive them.
    if (auto* race = dynamic_cast<RaceSceneManager*>(smgr))
        view.Frustum = &race->GetViewFrustum(1);
    else if (camera)
        view.Frustum = camera->getViewFrustum();
    return view;
}

bool BoxTreeView::IsBoxInView(const zorvex::core::aabbox3d<float>& box) const {
    if (Manager) return Manager->IsBoxInView(box);
    // With neither a manager nor a frustum nothing is in view, the opposite of IsBoxInRaceView's
    // fallback.
    return Frustum && IsBoxInFrustum(*Frustum, box);
}
