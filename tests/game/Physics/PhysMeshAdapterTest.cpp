// The triangle mesh import run through the adapter over a real engine mesh.
#include <gtest/gtest.h>

#include "Physics/Collisions/PhysMeshAdapter.h"
#include "Physics/Collisions/PhysTriangleMesh.h"
#include "support/scene/SceneTestMesh.h"

#include <cstring>
#include <vector>
#include "support/video/BareMaterial.h"

using namespace zorvex;

namespace {

// Three floats and four bytes make 16 bytes with no padding. The stride of 16 and the colour
// offset of 12 used below rely on this layout.
struct SVertex
{
    f32 X, Y, Z;
    u8 Colour[4];
};

// Interleaved float positions and Color0 bytes (stride 16), 16-bit indices.
boost::intrusive_ptr<scene::CMeshBuffer> colouredBuffer(const std::vector<SVertex>& vertices,
                                                       const std::vector<u16>& indices)
{
    const u32 vertexBytes = u32(vertices.size() * sizeof(SVertex));
    auto vertexBuffer = testsupport::makeClientBuffer(video::EBT_VERTEX, vertices.data(), vertexBytes);
    auto streams = video::CVertexStreams::allocateForMask(1u << video::EVA_COLOR0);
    streams->setVertexCount(u32(vertices.size()));
    // Both streams look into the same buffer: positions start at byte 0 and colours at byte 12,
    // each advancing by 16.
    streams->setStream(0, video::SVertexStream(vertexBuffer, 0, video::EVAVT_FLOAT, 3, 16), false);
    streams->setStream(1, video::SVertexStream(vertexBuffer, 12, video::EVAVT_UBYTE, 4, 16), false);
    auto indexBuffer = testsupport::makeClientBuffer(video::EBT_INDEX, indices.data(), u32(indices.size() * 2));
    video::CPrimitiveStream primitives(video::EPT_TRIANGLES, indexBuffer, 0, video::EIT_16BIT, u32(indices.size()),
                                       0, u32(vertices.size()));
    return new scene::CMeshBuffer(streams, primitives);
}

// The red values differ for each vertex, so a wrong offset or stride shows up as a wrong number.
const std::vector<SVertex> kTriangle = {
    {0, 0, 0, {30, 0, 0, 255}}, {1, 0, 0, {60, 0, 0, 255}}, {0, 0, 1, {90, 0, 0, 255}}};

} // namespace

TEST(PhysMeshAdapterTest, BuffersReadInPlace)
{
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    auto ice = testsupport::bareMaterial()->clone("ice");
    mesh->addMeshBuffer(colouredBuffer(kTriangle, {0, 1, 2}), ice);
    PhysMeshAdapter adapter(mesh);
    ASSERT_EQ(adapter.GetBufferCount(), 1u);

    PhysMeshBuffer buffer;
    ASSERT_TRUE(adapter.GetBuffer(0, buffer));
    EXPECT_STREQ(buffer.materialName, "ice");
    EXPECT_EQ(buffer.vertexCount, 3u);
    EXPECT_EQ(buffer.positionStride, 16u);
    f32 second[3];
    // Positions are addressed in bytes, so 16 leads to the second vertex. Copying the floats out
    // avoids reading them through a cast pointer.
    std::memcpy(second, buffer.positions + 16, sizeof(second));
    EXPECT_EQ(second[0], 1.f);
    ASSERT_NE(buffer.colours, nullptr);
    EXPECT_EQ(buffer.colourComponents, 4u);
    EXPECT_EQ(buffer.colourStride, 16u);
    // The colour pointer already includes the offset of 12, so one stride further is the red of
    // the second vertex.
    EXPECT_EQ(buffer.colours[16], 60);
    EXPECT_EQ(buffer.indexCount, 3u);
    EXPECT_EQ(buffer.indices[2], 2);
    // The mesh has a single buffer, so index 1 is out of range and is refused.
    EXPECT_FALSE(adapter.GetBuffer(1, buffer));

    PhysTriangleMesh shape;
    ASSERT_TRUE(shape.LoadFromMesh(&adapter, nullptr));
    ASSERT_EQ(shape.GetTriangleCount(), 1);
    // Shows that the vertex colours, with reds of 30, 60 and 90, reach the imported triangle.
    EXPECT_EQ(shape.GetTriangle(0).colour[0], 60);
}

TEST(PhysMeshAdapterTest, BuffersItCannotHandOutAreRefused)
{
    // 32-bit indices, and an index range past its buffer.
    auto wide = colouredBuffer(kTriangle, {0, 1, 2});
    wide->getPrimitiveStream().IndexType = video::EIT_32BIT;
    auto overrun = colouredBuffer(kTriangle, {0, 1, 2});
    // Four 16-bit indices need 8 bytes, and the buffer holds 6.
    overrun->getPrimitiveStream().IndexCount = 4;
    auto tooManyVertices = colouredBuffer(kTriangle, {0, 1, 2});
    // Four vertices at a stride of 16 need 64 bytes, and the buffer holds 48.
    tooManyVertices->getVertexStreams()->setVertexCount(4);
    for (const auto& bad : {wide, overrun, tooManyVertices}) {
        PhysMeshAdapter adapter(testsupport::makeMesh({bad}));
        PhysMeshBuffer buffer;
        EXPECT_FALSE(adapter.GetBuffer(0, buffer));
    }
    // An adapter without a mesh reports no buffers, so a loop over its buffers has nothing to
    // visit.
    PhysMeshAdapter empty(nullptr);
    EXPECT_EQ(empty.GetBufferCount(), 0u);
}
