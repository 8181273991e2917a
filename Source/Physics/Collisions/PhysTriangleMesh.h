#pragma once
// PhysTriangleMesh: the shape of track geometry. It copies the vertices and
// triangles of a scene mesh (each triangle with a colour, a surface material
// and a zone tag) and keeps a bounding-box tree over them, built bottom-up by
// greedy pairing of the nearest nodes, in world space for the body's pose.
#include "Physics/Collisions/PhysList.h"
#include "Physics/Collisions/PhysShape.h"

class IPhysMesh;
class IPhysSceneNode;
class PhysTriangle;

struct MeshTriangle
{
    u8 colour[4] = {255, 255, 255, 255}; // red, green, blue, alpha
    u32 vertex[3] = {0, 0, 0}; // 32-bit so that meshes beyond 65536 vertices stay correct
    u8 material = 0; // index into the surface material names
    u8 tag = 0;      // zone tag
};

struct MeshNode
{
    PhysBox box;
    MeshNode* m_parent = nullptr;
    MeshNode* m_child[2] = {nullptr, nullptr}; // both null in a leaf
    s32 m_triangle = -1;                       // the triangle index of a leaf
    s32 merged = 0;

    bool IsLeaf() const { return m_child[1] == nullptr; }
};

struct MeshNodePair
{
    f32 cost = 0.0f;
    MeshNode* first = nullptr;
    MeshNode* second = nullptr;
};

// The surface materials, matched against the mesh's material names.
constexpr int PHYS_SURFACE_MATERIAL_COUNT = 14;
extern const char* const kPhysSurfaceMaterials[PHYS_SURFACE_MATERIAL_COUNT];

class PhysTriangleMesh : public PhysShape
{
public:
    PhysTriangleMesh();
    ~PhysTriangleMesh() override;

    void Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour) override;
    void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;
    void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) override;
    bool RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                 const PhysVec3& position, const PhysMat4& rotation) override;
    void GetAABB2(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;

    // Replaces the vertices and triangles by the mesh's; false when nothing
    // could be imported (null mesh).
    bool LoadFromMesh(const IPhysMesh* mesh, const IPhysSceneNode* node);
    void BuildTree(const PhysVec3& position, const PhysMat4& rotation);
    // The same tree over two calls: leaves and sorted pairs, then merging.
    void BuildTree2(const PhysVec3& position, const PhysMat4& rotation);
    void DestroyTree();
    void GetPhysTriangle(int triangleIndex, PhysTriangle* triangle, const PhysVec3& position, const PhysMat4& rotation) const;

    MeshNode* GetRoot() const { return m_root; }
    PhysList<MeshNode*>& GetNodeStack() { return m_nodeStack; }
    s32 GetTriangleCount() const { return m_triangles.GetSize(); }
    s32 GetVertexCount() const { return m_vertices.GetSize(); }
    const MeshTriangle& GetTriangle(s32 i) const { return m_triangles[i]; }
    bool HasPendingPairs() const { return m_pendingPairs.GetSize() > 0; }

    // Zone tag of a node's extra text: "drift<n>" -> n + 100, a spline name ->
    // its index, anything else 0.
    static int ZoneTag(const char* extraText);

private:
    void BuildLeaves(const PhysVec3& position, const PhysMat4& rotation);
    void MergePairs();

    PhysList<PhysVec3> m_vertices;
    PhysList<MeshTriangle> m_triangles;
    PhysList<MeshNode*> m_nodeStack;
    PhysList<MeshNodePair> m_pendingPairs;
    MeshNode* m_root;
};
