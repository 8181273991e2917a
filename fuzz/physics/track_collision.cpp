// Feeds arbitrary mesh buffers (any position and colour stream type,
// component count, stride, offset, vertex count, first vertex, index type,
// count and values) to the track collision readers: the floor selector's
// record extraction and octree, the wall quad tree, their queries, and the
// construction and preparation of splines from the same mesh.
#include "FuzzInputReader.h"
#include "Physics/MeshBufferTriangleSelector.h"
#include "Physics/QuadTreeTriangleSelector.h"
#include "ai/SplineManager.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace zorvex;

namespace {

using Reader = fuzzsupport::InputReader;

// The input becomes a mesh of one to three buffers whose layout fields are drawn independently, so
// they need not agree with the bytes behind them. That one mesh feeds the floor selector and the
// wall tree, which share a query box, a line and a result capacity. Its first buffer is then hung
// under three named nodes, from which the spline manager loads and prepares its splines before
// they are queried. The order of reads from the input decides what each byte means.
class SplineMeshNode : public scene::CMeshSceneNode
{
public:
    using scene::CMeshSceneNode::CMeshSceneNode;
    // Reports the collada mesh type while the geometry still comes from the plain mesh node.
    u32 getType() const override { return collada::ESNT_COLLADA_MESH; }
};

// Locals fix the order in which the four bytes are read. The offset can reach 255 while the vertex
// buffer is asked for at most 199 bytes, so a stream may start beyond its data.
video::SVertexStream Stream(Reader& in, const boost::intrusive_ptr<video::IBuffer>& buffer)
{
    const u32 offset = in.U8();
    const u32 valueType = in.U8() % 9;
    const u16 components = u16(in.U8() % 6);
    const u16 stride = u16(in.U8() % 40);
    return video::SVertexStream(buffer, offset, valueType, components, stride);
}

// Sizes and counts are not matched to each other: 47 vertices at a stride of 39 would span over
// 1800 bytes, far more than the 199 requested.
boost::intrusive_ptr<scene::CMeshBuffer> Buffer(Reader& in)
{
    const std::vector<u8> vertexBytes = in.Bytes(in.U8() % 200);
    const auto vertexBuffer = testsupport::makeClientBuffer(video::EBT_VERTEX, vertexBytes.data(), u32(vertexBytes.size()));
    const u8 flags = in.U8();
    // Bit 0 of the mask is the position stream; with flag 1 the colour bit is added, and stream 1
    // below exists only then.
    auto streams = video::CVertexStreams::allocateForMask((flags & 1) ? 1u | (1u << video::EVA_COLOR0) : 1u);
    streams->setVertexCount(in.U8() % 48);
    streams->setStream(0, Stream(in, vertexBuffer), false);
    if (flags & 1)
        streams->setStream(1, Stream(in, vertexBuffer), false);
    video::CPrimitiveStream primitives;
    // Without flag 2 the index buffer, type and offset keep their defaults, but the index count
    // below is still set.
    if (flags & 2)
    {
        const std::vector<u8> indexBytes = in.Bytes(in.U8() % 120);
        primitives.IndexBuffer = testsupport::makeClientBuffer(video::EBT_INDEX, indexBytes.data(), u32(indexBytes.size()));
        primitives.IndexType = u16(in.U8() % 5);
        primitives.Offset = in.U8() % 16;
    }
    primitives.IndexCount = in.U8() % 80;
    // The first vertex can be up to 63, past the largest vertex count of 47.
    primitives.VertexStart = in.U8() % 64;
    primitives.PrimitiveType = video::EPT_TRIANGLES;
    return new scene::CMeshBuffer(streams, primitives);
}

// Each coordinate is one signed byte: 200 becomes -56, and the range is -128 to 127.
core::vector3df Point(Reader& in)
{
    return core::vector3df(float(std::int8_t(in.U8())), float(std::int8_t(in.U8())), float(std::int8_t(in.U8())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    const int buffers = 1 + in.U8() % 3;
    for (int b = 0; b < buffers; ++b)
        mesh->addMeshBuffer(Buffer(in));
    const s32 minimal = in.U8() % 4;
    const s32 depth = in.U8() % 5;
    const core::vector3df a = Point(in), b = Point(in);
    // At most 23, so the capacity passed to the queries fits the 24-element arrays below; zero is
    // possible as well.
    const s32 capacity = in.U8() % 24;

    // Floor records and their octree.
    MeshBufferTriangleSelector floor(mesh.get(), nullptr, minimal);
    SurfaceTriangle records[24];
    s32 count = 0;
    // Starting at one point and growing to the other gives an ordered box whichever point is
    // larger on an axis.
    core::aabbox3df box(a);
    box.addInternalPoint(b);
    floor.getTrianglesInBox(records, capacity, count, box, nullptr);
    floor.getTrianglesOnLine(records, capacity, count, core::line3df(a, b), nullptr);

    // Wall quad tree.
    QuadTreeTriangleSelector walls(mesh, nullptr, depth);
    core::triangle3df triangles[24];
    s32 indices[24];
    core::matrix4 transform;
    walls.getTriangles(triangles, capacity, count, box, nullptr);
    walls.getTriangles(triangles, capacity, count, core::line3df(a, b), nullptr);
    walls.getTrianglesTouchingBox(triangles, capacity, count, box, nullptr);
    walls.getTriangleIndicesInBox(indices, capacity, count, box, transform, nullptr);
    // Uses the count and indices left by the query just before it, so no other query may come
    // between the two.
    walls.getTrianglesByIndex(indices, count, triangles, transform);
    walls.getTriangleIndicesOnLine(indices, capacity, count, core::line3df(a, b), transform, nullptr);
    walls.getTrianglesByIndex(indices, count, triangles, transform);

    // Splines from a mesh of one buffer (the first), racing line and branch.
    boost::intrusive_ptr<scene::CMesh> line(new scene::CMesh);
    // At least one buffer was added above, so index 0 exists.
    line->addMeshBuffer(mesh->getMeshBuffer(0));
    scene::ISceneNode* root = new scene::CEmptySceneNode;
    for (const char* name : {"CENTER_ROUTE", "x_customspline", "traffic_y"})
    {
        scene::ISceneNode* node = new scene::CEmptySceneNode;
        node->setName(name);
        root->addChild(node);
        // The parent holds its own reference after addChild, so the local one is given up here.
        node->drop();
        scene::ISceneNode* meshNode = new SplineMeshNode(line);
        node->addChild(meshNode);
        meshNode->drop();
    }
    SplineManager* splines = SplineManager::GetInstance();
    splines->LoadSplines(root, (in.U8() & 1) != 0);
    splines->SetPrepareCursor(-1);
    // The cap of 64 steps ends the loop even if preparation does not report that it is done.
    for (int step = 0; step < 64 && !splines->PrepareStep(); ++step)
    {
    }
    // The queries need a starting node, so they are skipped when spline 0 has none.
    if (splines->GetNodeCount(0) > 0)
    {
        s32 node = splines->FindSegment(0, a).end;
        const float distance = float(std::int8_t(in.U8()));
        if (std::isfinite(distance))
            splines->GetPointAtDistance(0, node, a, distance, float(std::int8_t(in.U8())) / 8.0f);
        splines->IsLaneClear(0, node, in.U8() % kSplineLaneCount, float(in.U8()));
        splines->GetDistanceToLastNode(0, node, b);
        splines->UpdateNodeIndex(0, node, b);
    }
    // Runs while the root is still held, so the nodes given to LoadSplines are alive during the
    // call.
    SplineManager::GetInstance(true);
    root->drop();
    return 0;
}
