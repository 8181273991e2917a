// Feeds arbitrary collision-mesh buffers to the triangle mesh: import, tree
// build (one call and two calls) and ray queries must stay in bounds. The
// bytes left after the ray are the node's zone text ("drift3" when none).
#include "FuzzInputReader.h"
#include "Physics/Collisions/PhysRayHit.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Reader = fuzzsupport::InputReader;

// The input is decoded in a fixed order into one to three of these buffers, then the query values
// and the zone text. A mesh adapter lends the buffers to the triangle mesh by pointer and a stub
// node supplies the name and zone, so both must stay alive and unchanged while the shape may read
// them. The bounding-box call comes before the ray cast, since the tree is built there.
struct Buffer
{
    std::vector<float> positions;
    std::vector<std::uint8_t> colours;
    std::vector<std::uint16_t> indices;
    std::uint32_t components = 4;
    bool hasColours = true;
    int material = 0;
};

class FuzzMesh : public IPhysMesh
{
public:
    std::vector<Buffer> buffers;
    u32 GetBufferCount() const override { return (u32)buffers.size(); }
    bool GetBuffer(u32 index, PhysMeshBuffer& out) const override
    {
        if (index >= buffers.size())
            return false;
        const Buffer& b = buffers[index];
        // The remainder maps a material byte of 0 to 255 onto a valid table entry.
        out.materialName = kPhysSurfaceMaterials[b.material % PHYS_SURFACE_MATERIAL_COUNT];
        out.positions = reinterpret_cast<const u8*>(b.positions.data());
        // Positions are stored as three floats per vertex, so 63 vertices are 189 floats.
        out.vertexCount = (u32)(b.positions.size() / 3);
        out.colours = b.hasColours ? b.colours.data() : nullptr;
        // The stride stays 4 even when three components are reported, because four colour bytes
        // are stored for each vertex either way.
        out.colourStride = 4;
        out.colourComponents = b.components;
        out.indices = b.indices.data();
        out.indexCount = (u32)b.indices.size();
        return true;
    }
};

class FuzzNode : public IPhysSceneNode
{
public:
    const char* GetName() const override { return "Collision_Floor"; }
    std::string zone = "drift3";
    const char* GetExtraText() const override { return zone.c_str(); }
    void SetPosition(const PhysVec3&) override {}
    void SetRotation(const PhysQuat&) override {}
    void UpdateAbsolutePosition() override {}
    void Render() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    FuzzMesh mesh;
    const int bufferCount = 1 + in.U8() % 3;
    for (int b = 0; b < bufferCount; ++b)
    {
        Buffer buffer;
        const int vertices = in.U8() % 64;
        // Up to 95 indices, not rounded to whole triangles.
        const int indices = in.U8() % 96;
        const std::uint8_t flags = in.U8();
        buffer.hasColours = (flags & 1) == 0;
        buffer.components = (flags & 2) ? 3 : 4;
        buffer.material = in.U8();
        for (int v = 0; v < vertices; ++v)
        {
            for (int k = 0; k < 3; ++k)
                buffer.positions.push_back((float)(std::int8_t)in.U8());
            for (int k = 0; k < 4; ++k)
                buffer.colours.push_back(in.U8());
        }
        // Indices are raw bytes up to 255 while a buffer has at most 63 vertices, so they can
        // point past the vertex data.
        for (int i = 0; i < indices; ++i)
            buffer.indices.push_back(in.U8());
        mesh.buffers.push_back(buffer);
    }

    // The query's bytes come next, then the zone text.
    const bool twoCalls = (in.U8() & 1) != 0;
    PhysVec3 dir(in.F32(), in.F32(), in.F32());
    const float rayX = (float)(std::int8_t)in.U8();
    const float rayZ = (float)(std::int8_t)in.U8();
    FuzzNode node;
    if (!in.Rest().empty())
        node.zone = in.Rest();
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&mesh, &node);
    PhysBox box;
    const PhysVec3 origin(0, 0, 0);
    const PhysMat4 identity = physmath::Identity();
    if (twoCalls)
    {
        shape.GetAABB2(box, origin, identity);
        shape.GetAABB2(box, origin, identity);
    }
    else
    {
        shape.GetAABB(box, origin, identity);
    }
    // Written as negated comparisons so that NaN, which fails both, is replaced too. Directions
    // shorter than about 0.001 or longer than about 1000 become straight down, which keeps the
    // normalisation below well defined.
    if (!(dir.getLengthSQ() > 1e-6f) || !(dir.getLengthSQ() < 1e6f))
        dir = PhysVec3(0, -1, 0);
    dir.normalize();
    PhysRayHit hit;
    hit.Reset();
    // The start height of 100 lies inside the vertex range of -128 to 127, so geometry can be
    // above or below the ray's origin.
    shape.RayCast(PhysVec3(rayX, 100.0f, rayZ), dir, hit, origin, identity);
    return 0;
}
