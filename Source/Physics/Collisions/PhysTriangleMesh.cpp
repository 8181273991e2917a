/*
 * Imports a scene mesh as triangles and answers ray casts, bounds and drawing through a binary
 * tree of boxes over them. LoadFromMesh fills the vertex and triangle lists; BuildLeaves then
 * makes one leaf per triangle and a sorted list of merge candidates, and MergePairs joins nodes
 * until one root remains. The boxes are in world space for the pose given to the build, while the
 * vertices stay in the mesh's own frame. m_nodeStack is shared scratch space for building,
 * destroying, casting and drawing, so these must not overlap or run on several threads at once.
 */
#include "Physics/Collisions/PhysTriangleMesh.h"

#include "Physics/Collisions/PhysRayHit.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysTriangle.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The position in this table is the id stored in each triangle, so reordering the names changes
// the meaning of stored ids.
const char* const kPhysSurfaceMaterials[PHYS_SURFACE_MATERIAL_COUNT] = {
    "asphalt", "brick", "grass", "sand", "snow", "ice", "apron",
    "gravel", "thicksnow", "mud", "wood", "air", "oil", "vibration",
};

namespace {

// The length of the diagonal of the box around both nodes' boxes. The tree
// build asks it for every pair of nodes, so it works on plain numbers: each
// axis of the union is merged as physmath::Union merges it (a's edges, then
// b's low corner, then its high one) and the length is taken as
// vector3d::getLength takes it, for the very same result.
f32 PairCost(const MeshNode* a, const MeshNode* b)
{
    const PhysBox& p = a->box;
    const PhysBox& q = b->box;
    const auto span = [](f32 low, f32 high, f32 otherLow, f32 otherHigh) {
        return std::max(std::max(high, otherLow), otherHigh) - std::min(std::min(low, otherLow), otherHigh);
    };
    // For example, boxes spanning 0 to 1 and 3 to 4 in x, and both 0 to 1 in y and z, give sides
    // 4, 1 and 1 and a cost of about 4.24.
    const f32 x = span(p.MinEdge.X, p.MaxEdge.X, q.MinEdge.X, q.MaxEdge.X);
    const f32 y = span(p.MinEdge.Y, p.MaxEdge.Y, q.MinEdge.Y, q.MaxEdge.Y);
    const f32 z = span(p.MinEdge.Z, p.MaxEdge.Z, q.MinEdge.Z, q.MaxEdge.Z);
    return static_cast<f32>(std::sqrt(static_cast<double>(x * x + y * y + z * z)));
}

void RedrawLoadingScreen()
{
    if (GetPhysHooks().drawLoadingScreen)
        GetPhysHooks().drawLoadingScreen(true);
}

} // namespace

PhysTriangleMesh::PhysTriangleMesh()
    : PhysShape(PHYS_SHAPE_TRIANGLE_MESH), m_vertices(0, 1), m_triangles(0, 1), m_nodeStack(16, 16), m_pendingPairs(0, 1),
      m_root(nullptr)
{
}

PhysTriangleMesh::~PhysTriangleMesh()
{
    // Nodes are held by raw pointers, so the lists would not free them by themselves.
    DestroyTree();
}

// "drift12" gives 112 and a bare "drift" gives 100. Parsing stops at the first character that is
// not part of the number, so "drift7b" gives 107. Other text is looked up as a spline name through
// the hook, if one is installed.
int PhysTriangleMesh::ZoneTag(const char* text)
{
    if (!text)
        return 0;
    if (std::strncmp(text, "drift", 5) == 0)
    {
        // The number after "drift" (0 when none), range-checked: one whose
        // tag would not fit an int names no zone.
        errno = 0;
        // strtoll reports overflow through errno but does not reset it on success, hence the
        // clearing before the call. The wide type lets the range be tested before narrowing to
        // int.
        const long long number = std::strtoll(text + 5, nullptr, 10);
        // The upper limit leaves room for the 100 added below, which would otherwise overflow the
        // int.
        if (errno == ERANGE || number < (long long)INT_MIN || number > (long long)INT_MAX - 100)
            return 0;
        return (int)number + 100;
    }
    const int index = GetPhysHooks().findSplineIndex ? GetPhysHooks().findSplineIndex(text) : -1;
    return index == -1 ? 0 : index;
}

// The tree is left alone, yet its leaves hold indices into m_triangles, so it must be rebuilt
// after a reload before casting or drawing. Apart from a null mesh the result is true, even if the
// import stopped early or found no triangles.
bool PhysTriangleMesh::LoadFromMesh(const IPhysMesh* mesh, const IPhysSceneNode* node)
{
    if (!mesh)
        return false;
    // The whole mesh shares one tag, taken from the node, and only its low byte is kept because
    // triangles store it in a u8.
    const u8 tag = (u8)(ZoneTag(node ? node->GetExtraText() : nullptr) & 0xFF);
    m_vertices.Empty();
    m_triangles.Empty();

    const u32 bufferCount = mesh->GetBufferCount();
    for (u32 b = 0; b < bufferCount; ++b)
    {
        PhysMeshBuffer buffer;
        if (!mesh->GetBuffer(b, buffer))
            break;
        // A missing or unknown name keeps id 0, the same as "asphalt".
        u8 material = 0;
        for (int m = 0; buffer.materialName && m < PHYS_SURFACE_MATERIAL_COUNT; ++m)
            if (std::strcmp(buffer.materialName, kPhysSurfaceMaterials[m]) == 0)
            {
                material = (u8)m;
                break;
            }
        // Every collision buffer carries four-component vertex colours; the
        // import ends at the first one without them.
        if (!buffer.colours || buffer.colourComponents != 4 || (buffer.vertexCount && !buffer.positions))
            break;

        // Indices in a buffer count from its own first vertex, while the vertices of all buffers
        // share one list. If the first buffer brought 100 vertices, index 5 of the second becomes
        // 105.
        const u32 base = (u32)m_vertices.GetSize();
        m_vertices.Resize((s32)(base + buffer.vertexCount));
        for (u32 v = 0; v < buffer.vertexCount; ++v)
        {
            f32 xyz[3];
            // The positions are bytes at a stride chosen by the mesh, so they are copied out
            // rather than read through a float pointer, which would need proper alignment.
            std::memcpy(xyz, buffer.positions + (size_t)v * buffer.positionStride, sizeof(xyz));
            m_vertices.Append(PhysVec3(xyz[0], xyz[1], xyz[2]));
        }
        // Leftover indices that do not fill a triangle are ignored: 7 indices give two triangles.
        for (u32 i = 0; i + 2 < buffer.indexCount; i += 3)
        {
            const u16 index[3] = {buffer.indices[i], buffer.indices[i + 1], buffer.indices[i + 2]};
            // An index past the buffer's vertices would read outside them.
            if (index[0] >= buffer.vertexCount || index[1] >= buffer.vertexCount || index[2] >= buffer.vertexCount)
                continue;
            MeshTriangle triangle;
            for (int c = 0; c < 4; ++c)
            {
                // Each triangle gets the mean of its corner colours, rounded down: 255, 255 and 0
                // give 170. The sum can reach 765, too much for a u8.
                u32 sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += buffer.colours[(size_t)index[k] * buffer.colourStride + c];
                triangle.colour[c] = (u8)(sum / 3);
            }
            for (int k = 0; k < 3; ++k)
                triangle.vertex[k] = base + index[k];
            triangle.material = material;
            triangle.tag = tag;
            m_triangles.Append(triangle);
        }
    }
    return true;
}

// Writes world-space corners, as PhysTriangle expects, since that shape ignores any pose passed to
// it later.
void PhysTriangleMesh::GetPhysTriangle(int triangleIndex, PhysTriangle* triangle, const PhysVec3& position,
                                       const PhysMat4& rotation) const
{
    PHYS_ASSERT(triangle);
    const MeshTriangle& t = m_triangles[triangleIndex];
    for (int k = 0; k < 3; ++k)
        triangle->m_vertices[k] = physmath::Rotate(rotation, m_vertices[(s32)t.vertex[k]]) + position;
}

void PhysTriangleMesh::DestroyTree()
{
    // The tree, and during a two-call build the unmerged nodes that only the
    // pending pairs still hold.
    m_nodeStack.Empty();
    if (m_root)
    {
        // The value 2 marks a node as queued for deletion, so one reached both as the root and
        // through a pair is freed only once.
        m_root->merged = 2;
        m_nodeStack.Append(m_root);
    }
    for (s32 i = 0; i < m_pendingPairs.GetSize(); ++i)
    {
        MeshNode* top = m_pendingPairs[i].first;
        // Only nodes without a parent are queued here; the others are reached through their
        // parents, and queuing them too would free them twice.
        if (top && !top->m_parent && top->merged != 2)
        {
            top->merged = 2;
            m_nodeStack.Append(top);
        }
    }
    m_pendingPairs.Empty();
    while (m_nodeStack.GetSize() > 0)
    {
        MeshNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        // The children are queued before the node is deleted, as its pointers cannot be read
        // afterwards. Inner nodes have both children set, so neither entry is null.
        if (!node->IsLeaf())
        {
            m_nodeStack.Append(node->m_child[0]);
            m_nodeStack.Append(node->m_child[1]);
        }
        delete node;
    }
    m_root = nullptr;
}

// Makes a leaf per triangle, then pairs each leaf with its nearest neighbour by comparing it with
// all the others, so the time grows with the square of the triangle count. With no triangles the
// root stays null, and a single leaf becomes the root at once; in both cases no pairs are left to
// merge.
void PhysTriangleMesh::BuildLeaves(const PhysVec3& position, const PhysMat4& rotation)
{
    // Must come first: it empties the pending pairs and uses m_nodeStack, which is about to serve
    // as the list of leaves.
    DestroyTree();
    m_nodeStack.Empty();
    const s32 count = m_triangles.GetSize();
    if (count > m_nodeStack.GetCapacity())
        m_nodeStack.Resize(count);
    for (s32 t = 0; t < count; ++t)
    {
        MeshNode* leaf = new MeshNode;
        PHYS_ASSERT(leaf);
        leaf->m_triangle = t;
        leaf->box = physmath::EmptyBox();
        for (int k = 0; k < 3; ++k)
            physmath::Merge(leaf->box, physmath::Rotate(rotation, m_vertices[(s32)m_triangles[t].vertex[k]]) + position);
        leaf->box = physmath::Grow(leaf->box, PHYS_MARGIN);
        m_nodeStack.Append(leaf);
    }
    if (count == 0)
        return;
    if (count == 1)
    {
        m_root = m_nodeStack[0];
        m_nodeStack.Empty();
        return;
    }

    m_pendingPairs.SetGranularity(count);
    m_pendingPairs.Resize(count);
    for (s32 i = 0; i < count; ++i)
    {
        if (i % 300 == 0)
            RedrawLoadingScreen();
        MeshNode* a = m_nodeStack[i];
        // Stands for infinity, so the first real cost replaces it. The strict comparison below
        // keeps the earliest leaf when costs are equal.
        f32 best = 1e37f;
        MeshNode* bestNode = nullptr;
        for (s32 j = 0; j < count; ++j)
        {
            if (j == i)
                continue;
            const f32 cost = PairCost(a, m_nodeStack[j]);
            if (cost < best)
            {
                best = cost;
                bestNode = m_nodeStack[j];
            }
        }
        // Pairs are one-sided: two leaves nearest to each other both appear as first, and
        // MergePairs skips the second such pair once the first has joined them.
        MeshNodePair pair;
        pair.cost = best;
        pair.first = a;
        pair.second = bestNode;
        m_pendingPairs.Append(pair);
    }
    m_nodeStack.Empty();
    // Most expensive first, so the cheapest pair sits at the end, where MergePairs can pop it
    // without shifting the list.
    m_pendingPairs.QuickSort(0, m_pendingPairs.GetSize() - 1,
                             [](const MeshNodePair& x, const MeshNodePair& y) { return x.cost > y.cost; });
}

// Takes the cheapest pair each time and joins it under a new parent, which then looks for a
// partner of its own. Each unmerged node is first in some pending pair, apart from the one being
// handled, so scanning the firsts finds all possible partners. Each join leaves one unmerged node
// fewer: n leaves end with n - 1 inner nodes.
void PhysTriangleMesh::MergePairs()
{
    while (m_pendingPairs.GetSize() > 0)
    {
        const MeshNodePair pair = m_pendingPairs.StackTop();
        m_pendingPairs.StackPop();
        MeshNode* a = pair.first;
        MeshNode* b = pair.second;
        // This node already got a parent through another pair, so the entry is stale.
        if (a->merged)
            continue;
        if (m_pendingPairs.GetSize() % 300 == 0)
            RedrawLoadingScreen();

        // The cheapest unmerged first node of the remaining pairs.
        auto findPartner = [this](MeshNode* node, f32& cost) -> MeshNode* {
            MeshNode* found = nullptr;
            cost = 1e37f;
            for (s32 i = 0; i < m_pendingPairs.GetSize(); ++i)
            {
                MeshNode* candidate = m_pendingPairs[i].first;
                if (candidate->merged || candidate == node)
                    continue;
                const f32 c = PairCost(node, candidate);
                if (c < cost)
                {
                    cost = c;
                    found = candidate;
                }
            }
            return found;
        };

        // The partner was taken meanwhile. The node goes back into the list with its next best
        // partner instead of being joined now, because another pending pair may be cheaper than
        // the new cost.
        if (b->merged)
        {
            f32 cost;
            MeshNode* partner = findPartner(a, cost);
            if (!partner)
                continue;
            // Keeps the descending order and goes in front of equal costs, so those are popped
            // first: a 5 put into 9, 5, 5, 2 lands at position 1.
            s32 at = 0;
            while (at < m_pendingPairs.GetSize() && m_pendingPairs[at].cost > cost)
                ++at;
            m_pendingPairs.Insert({cost, a, partner}, at);
            continue;
        }

        MeshNode* node = new MeshNode;
        PHYS_ASSERT(node);
        node->box = physmath::Union(a->box, b->box);
        node->m_child[0] = a;
        node->m_child[1] = b;
        a->m_parent = node;
        b->m_parent = node;
        a->merged = 1;
        b->merged = 1;
        // Overwritten by each join, so the last parent created is the root of the whole tree.
        m_root = node;
        f32 cost;
        MeshNode* partner = findPartner(node, cost);
        if (!partner)
        {
            m_pendingPairs.Empty();
            return;
        }
        // Here the new pair goes behind equal costs and is popped before them: a 5 put into 9, 5,
        // 5, 2 lands at position 3.
        s32 at = 0;
        while (at < m_pendingPairs.GetSize() && m_pendingPairs[at].cost >= cost)
            ++at;
        m_pendingPairs.Insert({cost, node, partner}, at);
    }
}

void PhysTriangleMesh::BuildTree(const PhysVec3& position, const PhysMat4& rotation)
{
    BuildLeaves(position, rotation);
    MergePairs();
}

// The pending pairs tell which half is due. With two or more triangles the first call leaves them
// filled and the root null, and the second call merges them, ignoring its pose arguments. A
// further call starts a new build.
void PhysTriangleMesh::BuildTree2(const PhysVec3& position, const PhysMat4& rotation)
{
    if (m_pendingPairs.GetSize() == 0)
        BuildLeaves(position, rotation);
    else
        MergePairs();
}

// Rebuilds the whole tree on each call, because the node boxes hold only for one pose; a costly
// call for large meshes. A mesh without triangles gives the empty box.
void PhysTriangleMesh::GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation)
{
    box = physmath::EmptyBox();
    BuildTree(position, rotation);
    if (m_root)
        box = physmath::Grow(m_root->box, PHYS_MARGIN);
}

// After the first half of a two-call build there is no root yet, so the box comes back empty;
// HasPendingPairs tells that another call is needed.
void PhysTriangleMesh::GetAABB2(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation)
{
    box = physmath::EmptyBox();
    BuildTree2(position, rotation);
    if (m_root)
        box = physmath::Grow(m_root->box, PHYS_MARGIN);
}

void PhysTriangleMesh::GetInvInertiaTensor(f32, PhysMat4& tensor)
{
    tensor = physmath::Zero();
}

// The tree is walked with the world-space ray and the triangles are tested with the ray turned
// into the mesh frame, so pos and rot must be the pose the tree was built for. Rotation keeps
// lengths, so the distance is the same in both frames, in multiples of dir's length.
bool PhysTriangleMesh::RayCast(const PhysVec3& start, const PhysVec3& dir, PhysRayHit& hit, const PhysVec3& pos,
                               const PhysMat4& rot)
{
    if (!m_root)
        return false;
    const PhysVec3 ls = physmath::RotateInv(rot, start - pos);
    const PhysVec3 ld = physmath::RotateInv(rot, dir);
    f32 bestT = 1e37f;
    const MeshTriangle* best = nullptr;

    m_nodeStack.Empty();
    m_nodeStack.Append(m_root);
    while (m_nodeStack.GetSize() > 0)
    {
        MeshNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        if (!node->IsLeaf())
        {
            for (int c = 0; c < 2; ++c)
            {
                f32 t = 0.0f;
                // The entry distance is not used to skip boxes: all that the ray meets are
                // visited, and the nearest triangle is chosen at the leaves.
                if (RayIntersectsBox(start, dir, node->m_child[c]->box, t))
                    m_nodeStack.Append(node->m_child[c]);
            }
            continue;
        }
        const MeshTriangle& tri = m_triangles[node->m_triangle];
        const PhysVec3& v0 = m_vertices[(s32)tri.vertex[0]];
        const PhysVec3 e1 = m_vertices[(s32)tri.vertex[1]] - v0;
        const PhysVec3 e2 = m_vertices[(s32)tri.vertex[2]] - v0;
        const PhysVec3 p = ld.crossProduct(e2);
        const f32 det = e1.dotProduct(p);
        // A determinant near zero means the ray runs along the triangle's plane or the triangle
        // has almost no area. Testing the magnitude lets both faces be hit.
        if (std::fabs(det) <= 0.00001f)
            continue;
        const f32 inv = 1.0f / det;
        const PhysVec3 s = ls - v0;
        const f32 u = s.dotProduct(p) * inv;
        // u and v are the weights of the second and third corners; a hit inside needs both
        // non-negative and their sum at most 1.
        if (u < 0.0f || u > 1.0f)
            continue;
        const PhysVec3 q = s.crossProduct(e1);
        const f32 v = ld.dotProduct(q) * inv;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const f32 t = e2.dotProduct(q) * inv;
        if (t >= 0.0f && t < bestT)
        {
            bestT = t;
            best = &tri;
        }
    }
    if (!best)
        return false;
    hit.point = physmath::Rotate(rot, ls + ld * bestT) + pos;
    hit.distance = bestT;
    // Points into m_triangles, so it stays valid only until the mesh is loaded again.
    hit.triangle = best;
    const PhysVec3& v0 = m_vertices[(s32)best->vertex[0]];
    // The side the normal faces follows the order of the corners, not the ray, so after a hit from
    // behind it points along the ray's direction.
    PhysVec3 normal = physmath::Rotate(rot, m_vertices[(s32)best->vertex[1]] - v0)
                          .crossProduct(physmath::Rotate(rot, m_vertices[(s32)best->vertex[2]] - v0));
    normal.normalize();
    hit.normal = normal;
    return true;
}

void PhysTriangleMesh::Draw(const PhysVec3& pos, const PhysMat4& rot, u32 colour)
{
    const PhysHooks& hooks = GetPhysHooks();
    // Without the visibility hook nothing is drawn, since the walk relies on it to prune the tree.
    if (!m_root || !hooks.isBoxInView || !hooks.isBoxInView(m_root->box))
        return;
    m_nodeStack.Empty();
    m_nodeStack.Append(m_root);
    while (m_nodeStack.GetSize() > 0)
    {
        MeshNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        if (!node->IsLeaf())
        {
            for (int c = 0; c < 2; ++c)
                if (hooks.isBoxInView(node->m_child[c]->box))
                    m_nodeStack.Append(node->m_child[c]);
            continue;
        }
        if (!hooks.drawTriangle)
            continue;
        const MeshTriangle& tri = m_triangles[node->m_triangle];
        const zorvex::core::triangle3d<f32> triangle(physmath::Rotate(rot, m_vertices[(s32)tri.vertex[0]]) + pos,
                                                     physmath::Rotate(rot, m_vertices[(s32)tri.vertex[1]]) + pos,
                                                     physmath::Rotate(rot, m_vertices[(s32)tri.vertex[2]]) + pos);
        u32 c = colour;
        // Halves red, green and blue and keeps the top byte. The mask removes the bit that each
        // channel shifts into the one below: 0xFFFF8040 becomes 0xFF7F4020.
        if (tri.colour[3] < 250)
            c = (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu);
        hooks.drawTriangle(triangle, c);
    }
}
