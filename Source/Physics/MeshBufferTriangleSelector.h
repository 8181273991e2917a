#pragma once
// MeshBufferTriangleSelector: the floor collision triangles of one track mesh
// as SurfaceTriangle records in an octree. A node splits while it holds more
// than a minimal number of records; a record moves down into the first octant
// that wholly holds it, else stays in the node. Queries take world
// coordinates and return copies with world-space points.
#include "Physics/SurfaceTriangle.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/line3d.h"

#include <memory>
#include <vector>

namespace zorvex::scene {
class IMesh;
class ISceneNode;
}

class MeshBufferTriangleSelector : public zorvex::IReferenceCounted
{
public:
    struct SOctTreeNode
    {
        SOctTreeNode();
        ~SOctTreeNode();
        SOctTreeNode(const SOctTreeNode&) = delete;
        SOctTreeNode& operator=(const SOctTreeNode&) = delete;

        std::vector<SurfaceTriangle> triangles;
        SOctTreeNode* children[8];
        PhysBox box;
    };

    // The mesh is read now and not kept; the owner gives the transformations
    // and the zone id.
    MeshBufferTriangleSelector(const zorvex::scene::IMesh* mesh, zorvex::scene::ISceneNode* owner,
                               s32 minimalPolysPerNode);
    ~MeshBufferTriangleSelector() override;

    virtual void getTrianglesInBox(SurfaceTriangle* out, s32 capacity, s32& outCount, const PhysBox& box,
                                   const PhysMat4* transform);
    virtual void getTrianglesOnLine(SurfaceTriangle* out, s32 capacity, s32& outCount,
                                    const zorvex::core::line3d<f32>& segment, const PhysMat4* transform);
    virtual s32 getTriangleCount() const { return (s32)m_triangles.size(); }

    // The index of the material name among the surface materials, 0 when
    // none matches or the name is null.
    static s32 getSurfaceType(const char* materialName);

    zorvex::scene::ISceneNode* GetOwner() const { return m_owner; }
    s32 GetNodeCount() const { return m_nodeCount; }
    const SOctTreeNode* GetRoot() const { return m_root; }
    const std::vector<SurfaceTriangle>& GetTriangles() const { return m_triangles; }

    // Appends one record per whole triangle of the buffer, points in reverse
    // order (third vertex first), through the appendTriangles reader of the
    // position stream's value type and component count. A triangle naming a
    // vertex past vertexCount is skipped. A position type other than 0-6 or
    // a component count other than 2-4 adds nothing. The colour is the
    // average of the three vertices' first three bytes over 256 with
    // indices, 255 without, at most 1.
    static void appendBufferTriangles(const SurfaceBufferView& buffer, s32 surfaceType, s32 zoneId,
                                      std::vector<SurfaceTriangle>& out);
    // The reader of one element type T with N position components.
    template <class T, int N>
    static void appendTriangles(const SurfaceBufferView& buffer, s32 surfaceType, s32 zoneId,
                                std::vector<SurfaceTriangle>& out);

    // Reads one buffer of a mesh into records (positions from the first
    // vertex stream, colours from Color0), checking that every read stays
    // inside its buffer.
    static void AppendMeshBuffer(const zorvex::scene::IMesh& mesh, u32 buffer, s32 zoneId,
                                 std::vector<SurfaceTriangle>& out);

private:
    void buildNode(SOctTreeNode* node, const SOctTreeNode* parent);
    // False once the output is full.
    bool visitBox(const SOctTreeNode* node);
    bool visitLine(const SOctTreeNode* node);
    bool outsideQueryBox(const SurfaceTriangle& record) const;
    bool write(const SurfaceTriangle& record);
    void beginQuery(SurfaceTriangle* out, s32 capacity, const PhysMat4* transform, PhysMat4& toMesh, bool& hasInverse);

    zorvex::scene::ISceneNode* m_owner;
    std::vector<SurfaceTriangle> m_triangles;
    SOctTreeNode* m_root;
    s32 m_nodeCount;
    s32 m_minimalPolysPerNode;
    zorvex::core::line3d<f32> m_queryLine;
    f32 m_queryLineLength;
    PhysVec3 m_queryLineDirection;
    PhysBox m_queryBox;
    PhysMat4 m_resultTransform;
    SurfaceTriangle* m_output;
    s32 m_capacity;
    s32 m_count;
};
