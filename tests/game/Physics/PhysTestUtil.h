/*
 * Builds the small scenes used by the physics tests: meshes and scene nodes held in memory, flat
 * floors, sphere bodies and a world that lasts as long as its scope. A test fills TestBuffer
 * objects, directly or through GridFloor, and a TestMesh then lends their arrays to the code under
 * test through the mesh interface. TestNode stands in for a scene node, recording the pose it
 * receives and counting its updates and renders. WorldScope must exist before bodies are added,
 * since it creates the single world instance.
 */
#pragma once
// Test helpers: an in-memory mesh and scene node for the triangle mesh, grid
// floors, and body builders.
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace phystest {

struct TestBuffer
{
    std::string material;
    std::vector<float> positions;  // xyz per vertex
    std::vector<u8> colours;       // rgba per vertex
    std::vector<u16> indices;
    // When this is false the mesh reports a null colour pointer, even though AddVertex has still
    // filled the array.
    bool hasColours = true;
    // Only the reported count changes with this value; the data stays at four bytes per vertex.
    u32 colourComponents = 4;

    // Appends to both arrays together, so vertex i always has its position at 3i and its colour at
    // 4i.
    void AddVertex(const PhysVec3& p, std::array<u8, 4> c = {255, 255, 255, 255})
    {
        positions.insert(positions.end(), {p.X, p.Y, p.Z});
        colours.insert(colours.end(), c.begin(), c.end());
    }
};

class TestMesh : public IPhysMesh
{
public:
    std::vector<TestBuffer> buffers;

    u32 GetBufferCount() const override { return (u32)buffers.size(); }
    // Hands out pointers into the buffer's own arrays without copying. They stay valid only while
    // the mesh exists and its vectors are not changed. An index past the end returns false and
    // leaves out untouched.
    bool GetBuffer(u32 index, PhysMeshBuffer& out) const override
    {
        if (index >= buffers.size())
            return false;
        const TestBuffer& b = buffers[index];
        out.materialName = b.material.c_str();
        out.positions = reinterpret_cast<const u8*>(b.positions.data());
        // Three 4-byte floats, packed without gaps.
        out.positionStride = 12;
        out.vertexCount = (u32)(b.positions.size() / 3);
        out.colours = b.hasColours ? b.colours.data() : nullptr;
        out.colourStride = 4;
        out.colourComponents = b.colourComponents;
        out.indices = b.indices.data();
        out.indexCount = (u32)b.indices.size();
        return true;
    }
};

class TestNode : public IPhysSceneNode
{
public:
    // Null and empty extra text stay distinct: only a null argument makes GetExtraText return
    // null.
    explicit TestNode(std::string name = "Collision_Floor", const char* extra = nullptr)
        : m_name(std::move(name)), m_hasExtra(extra != nullptr), m_extra(extra ? extra : "")
    {
    }
    const char* GetName() const override { return m_name.c_str(); }
    const char* GetExtraText() const override { return m_hasExtra ? m_extra.c_str() : nullptr; }
    void SetPosition(const PhysVec3& p) override { position = p; }
    void SetRotation(const PhysQuat& q) override { rotation = q; }
    void UpdateAbsolutePosition() override { ++updates; }
    void Render() override { ++renders; }

    PhysVec3 position;
    PhysQuat rotation;
    int updates = 0;
    int renders = 0;

private:
    std::string m_name;
    bool m_hasExtra;
    std::string m_extra;
};

// A flat square grid of cells × cells quads (two triangles each, facing up)
// at height y spanning [-half, half] in x and z.
inline TestMesh GridFloor(int cells, float half, float y = 0.0f, const char* material = "asphalt")
{
    TestMesh mesh;
    TestBuffer buffer;
    buffer.material = material;
    const float step = 2.0f * half / cells;
    // Each side needs one vertex more than it has cells, so both loops include the end value.
    // Vertices are stored row by row along x.
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            buffer.AddVertex(PhysVec3(-half + x * step, y, -half + z * step));
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // Indices are 16 bits wide, so (cells + 1)² may not exceed 65536, which allows at most
            // 255 cells. With one cell the corners are 0 to 3 and the triangles 0, 2, 1 and 1, 2,
            // 3.
            const u16 i0 = (u16)(z * (cells + 1) + x);
            const u16 i1 = (u16)(i0 + 1);
            const u16 i2 = (u16)(i0 + cells + 1);
            const u16 i3 = (u16)(i2 + 1);
            // Counter-clockwise seen from above: (T1-T0)x(T2-T0) points up.
            buffer.indices.insert(buffer.indices.end(), {i0, i2, i1, i1, i2, i3});
        }
    mesh.buffers.push_back(buffer);
    return mesh;
}

// Returns a body the caller owns until AddBody accepts it. If the world refuses it, the caller has
// to delete it.
inline PhysBody* MakeSphere(float radius, const PhysVec3& position, float invMass = 1.0f)
{
    PhysBody* body = new PhysBody;
    body->AddShape(new PhysSphereShape(radius));
    body->SetInvMass(invMass);
    body->SetPosition(position);
    return body;
}

inline void ExpectVec(const PhysVec3& a, const PhysVec3& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.X, b.X, tol);
    EXPECT_NEAR(a.Y, b.Y, tol);
    EXPECT_NEAR(a.Z, b.Z, tol);
}

// The axes are stored in elements 0 to 2, 4 to 6 and 8 to 10. A quarter turn therefore takes x to
// (0, 0, -1) and z to (1, 0, 0), while y keeps its identity values.
inline PhysMat4 RotationY(float radians)
{
    PhysMat4 m = physmath::Identity();
    const float c = std::cos(radians), s = std::sin(radians);
    // Local x goes to (c, 0, -s), local z to (s, 0, c).
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

// Creates the world for a test and destroys it afterwards.
struct WorldScope
{
    WorldScope() { PhysWorld::CreateInstance(); }
    ~WorldScope() { PhysWorld::DestroyInstance(); }
    // The instance is looked up on each use instead of being stored, so the scope still works
    // after a test destroys and recreates the world.
    PhysWorld* operator->() const { return PhysWorld::GetInstance(); }
    PhysWorld* get() const { return PhysWorld::GetInstance(); }
};

} // namespace phystest
