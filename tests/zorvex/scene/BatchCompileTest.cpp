// Compiling scenes into batches: the batch-recording driver's cut, bake and
// flush, the default callbacks, batch meshes, batch scene nodes and the
// scene manager's compileBatch.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>

#include "BatchTestUtil.h"
#include "support/video/CRecordingVideoDriver.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/BatchGrouping.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CBatchDriver.h"

using namespace batchtest;
using namespace zorvex::scene;
using testsupport::CRecordingVideoDriver;
using K = CRecordingVideoDriver::ECall;

namespace {

// One baked segment as the segment callback received it. Streams is a counted reference, so a cut
// segment's vertices stay readable after the draw that made them, and Primitives is a copy by
// value.
struct SSegmentReport
{
    boost::intrusive_ptr<const CVertexStreams> Streams;
    CPrimitiveStream Primitives;
    // Not owned and only compared by address, so the object it came from must be kept alive by the
    // test for the comparison to mean anything.
    const IReferenceCounted* Extra;
    // The callback's opaque pointer carries a plain number, so it is kept as an integer and is not
    // to be dereferenced.
    std::uintptr_t RenderData;
};

// Serves in two places: directly as the driver's segment callback in SRecorder, and as the user
// callback that SDefaultSegmentCompileCallback or compileBatch passes segments on to.
struct CRecordingSegments : ISegmentCompileCallback
{
    bool operator()(CBatchMesh*, void* renderData, const SCompileInfo& info) override
    {
        Reports.push_back({info.VertexStreams, *info.PrimitiveStream, info.Extra.get(),
                           reinterpret_cast<std::uintptr_t>(renderData)});
        return true;
    }
    std::vector<SSegmentReport> Reports;
};

// Notes how full the append buffer was at each flush. Only the last material is kept, as a bare
// pointer for comparison.
struct CRecordingFlushes : IEndOfBatchCallback
{
    void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<CMaterial>& material) override
    {
        // The size has to be read during the call, because the driver empties the append buffer as
        // part of the flush and reuses it for the next segment.
        VertexBytes.push_back(buffer.getUsedVertexBytes());
        Material = material.get();
    }
    std::vector<u32> VertexBytes;
    const CMaterial* Material = nullptr;
};

// A batch driver over a null driver with a position-only batchable material.
struct SRecorder
{
    // Declaration order matters from here on: members are initialised in this order, and the
    // shader, the material and the batch driver are each built from Real.
    boost::intrusive_ptr<CNullDriver> Real = makeDriver();
    boost::intrusive_ptr<IShader> Shader = makeShader(*Real, {EVA_POSITION});
    boost::intrusive_ptr<CMaterial> Material = makeMaterial(*Real, makeRenderer(*Real, Shader));
    boost::intrusive_ptr<CBatchDriver> Driver;
    CRecordingSegments Segments;
    CRecordingFlushes Flushes;

    // The default room of 65536 bytes each holds 5461 position-only vertices of 12 bytes and 32768
    // indices of 16 bits, plenty for the small meshes. The driver is adopted without adding a
    // reference.
    explicit SRecorder(u32 vertexBytes = 65536, u32 indexBytes = 65536)
        : Driver(new CBatchDriver(vertexBytes, indexBytes, Real.get()), false)
    {
        Driver->setCallbacks(&Flushes, &Segments, nullptr);
        Driver->setMaterial(Material, 0);
    }
};

// Reads the x of vertex 0 in stream 0, which must hold float positions. In a cut segment that is
// the first vertex of the group, so the value tells which group the segment came from. The copy
// through memcpy avoids an unaligned float read, as offsets and strides may be odd.
f32 firstX(const SSegmentReport& r)
{
    const CVertexStreams::SStream& s = r.Streams->getStream(0);
    f32 x;
    std::memcpy(&x, static_cast<const u8*>(s.Buffer->getData()) + s.Offset, 4);
    return x;
}

// A registration as the scene manager received it.
struct SRegistration
{
    ISceneNode* Node;
    std::uintptr_t RenderData;
    u32 Pass;
    s32 SortKey;
};

// Notes each registration and then hands it to the real scene manager, so drawAll still works with
// this class in place. Recording comes first, so an entry appears here whatever the base class
// returns.
class CRecordingSceneManager : public CSceneManager
{
public:
    using CSceneManager::CSceneManager;
    bool registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<CMaterial>& material, void* renderData,
                                  u32 pass, const core::vector3df* position, s32 sortKey) override
    {
        Registrations.push_back({node, reinterpret_cast<std::uintptr_t>(renderData), pass, sortKey});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, sortKey);
    }
    std::vector<SRegistration> Registrations;
};

// A node that counts its index copies.
class CCountingBatchNode : public CBatchSceneNode
{
public:
    using CBatchSceneNode::CBatchSceneNode;
    // Counts the calls and still does the copying, so the drawn index counts stay right while
    // Fills shows whether the cached indices were reused.
    u32 fillVisibleIndices(u32 batch, IBuffer& target, const IBuffer& source) override
    {
        ++Fills;
        return CBatchSceneNode::fillVisibleIndices(batch, target, source);
    }
    u32 Fills = 0;
};

// Batch meshes built by hand over a recording driver.
struct SBatchScene
{
    boost::intrusive_ptr<CRecordingVideoDriver> Driver{new CRecordingVideoDriver({64, 64}), false};
    boost::intrusive_ptr<IShader> Shader = makeShader(*Driver, {EVA_POSITION});
    u16 Solid = makeRenderer(*Driver, Shader);
    u16 Blended = makeRenderer(*Driver, Shader, true);
    // A bare pointer holding the one reference from new. The destructor body releases it, which
    // runs before the members are destroyed, so Driver and Mesh are still alive when the manager
    // goes.
    CRecordingSceneManager* Manager = new CRecordingSceneManager(Driver.get());
    boost::intrusive_ptr<CBatchMesh> Mesh{new CBatchMesh()};

    ~SBatchScene() { Manager->drop(); }

    // A batch of one-triangle segments with the given rendering layers.
    void addBatch(bool blended, const std::vector<s16>& layers)
    {
        // The order is fixed: open the batch, declare its segments by vertex and index count, then
        // close it with geometry that holds those segments back to back.
        const u32 b = Mesh->addBatch();
        std::vector<f32> xyz;
        std::vector<u16> indices;
        for (std::size_t s = 0; s < layers.size(); ++s) {
            Mesh->addSegment(3, 3, layers[s]);
            // Segment s sits at x = 10 * s, so vertex x values identify segments: segment 1 has
            // corners at x = 10, 11 and 10.
            const f32 x = f32(10 * s);
            const f32 corners[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
            xyz.insert(xyz.end(), corners, corners + 9);
            // Indices count from the start of the batch, not of the segment, so segment 1 gets 3,
            // 4, 5.
            for (u16 k = 0; k < 3; ++k)
                indices.push_back(u16(3 * s + k));
        }
        const SMesh geometry = positionMesh(*Driver, xyz, indices);
        Mesh->finishBatch(b, new CMeshBuffer(geometry.Streams, geometry.Primitives), makeMaterial(*Driver, blended ? Blended : Solid));
    }
    // Makes a node over Mesh that is ready to register. The prepareBatches call is needed, since a
    // node without it registers nothing. The template parameter lets a test put in a counting
    // subclass.
    template <class Node = CBatchSceneNode>
    boost::intrusive_ptr<Node> node(s32 mode = 0, bool once = true)
    {
        boost::intrusive_ptr<Node> n(new Node(-1, Mesh, Manager), false);
        n->setRegisterSolidBatchesOnce(once);
        n->prepareBatches(false, Driver.get());
        n->setSegmentCullingMode(mode);
        return n;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Batch-recording driver

TEST(BatchDriver, ADrawInOneCellIsBakedAsItIs)
{
    // The centres 1, 2 and 3 fall in the first cell of width 10, so there is a single group and no
    // reason to cut.
    SRecorder r;
    r.Driver->setCellSize(core::vector3df(10.f, 10.f, 10.f));
    const SMesh mesh = trianglesAt(*r.Real, {1.f, 2.f, 3.f});
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    ASSERT_EQ(r.Segments.Reports.size(), 1u);
    // The same stream object is handed on, which shows that no vertices were copied before the
    // bake. The sizes below are 9 vertices of 12 bytes and 9 indices of 2 bytes.
    EXPECT_EQ(r.Segments.Reports[0].Streams, mesh.Streams);
    EXPECT_EQ(r.Driver->getAppendBuffer()->getUsedVertexBytes(), 9u * 12);
    EXPECT_EQ(r.Driver->getAppendBuffer()->getUsedIndexBytes(), 9u * 2);
}

TEST(BatchDriver, GridGroupsBecomeCompactSegmentsInKeyOrder)
{
    SRecorder r;
    r.Driver->setCellSize(core::vector3df(10.f, 10.f, 10.f));
    std::vector<f32> centres;
    // The remainder spreads the triangles over four cells in turn: 25 each, so 75 indices and, as
    // no vertices are shared, 75 vertices per group out of the 300 in the mesh.
    for (u32 t = 0; t < 100; ++t)
        centres.push_back(5.f + 10.f * f32(t % 4));
    const SMesh mesh = trianglesAt(*r.Real, centres);
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    ASSERT_EQ(r.Segments.Reports.size(), 4u);

    std::vector<std::pair<u32, f32>> cells;
    // Segments come out in the order of the hashed cell keys, which need not be the order along x,
    // so the expected order is built from the same hash. A triangle's first vertex lies 1 left of
    // its centre: cell 2 has centre 25 and first x 24.
    for (s32 c = 0; c < 4; ++c)
        cells.push_back({core::hashCellKey(c, 0, 0), 5.f + 10.f * f32(c) - 1.f});
    std::sort(cells.begin(), cells.end());
    for (u32 i = 0; i < 4; ++i) {
        const SSegmentReport& s = r.Segments.Reports[i];
        EXPECT_NE(s.Streams, mesh.Streams);
        EXPECT_NE(s.Streams->getStream(0).Buffer, mesh.Streams->getStream(0).Buffer);
        EXPECT_EQ(s.Primitives.IndexCount, 75u);
        // An end of 75 rather than 300 shows that the group was renumbered from zero over a buffer
        // of its own.
        EXPECT_EQ(s.Primitives.VertexEnd, 75u);
        EXPECT_FLOAT_EQ(firstX(s), cells[i].second);
    }
}

TEST(BatchDriver, SharedVerticesAreCopiedOncePerGroup)
{
    SRecorder r;
    r.Driver->setCellSize(core::vector3df(10.f, 10.f, 10.f));
    // The first two triangles form a quad on vertices 0 to 3 in one cell; the third uses 2, 4 and
    // 5 and reaches out to x = 32, so it lands in another. Vertex 2 belongs to both groups and is
    // copied into each, making 4 + 3 = 7 copies of 6 vertices.
    const SMesh mesh = positionMesh(*r.Real, {0, 0, 0, 2, 0, 0, 1, 2, 0, 3, 2, 0, 30, 0, 0, 32, 0, 0},
                                    {0, 1, 2, 1, 3, 2, 2, 4, 5});
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    ASSERT_EQ(r.Segments.Reports.size(), 2u);
    std::vector<u32> counts;
    for (const SSegmentReport& s : r.Segments.Reports)
        counts.push_back(s.Primitives.VertexEnd);
    // Which group comes first depends on the cell hash, so the counts are sorted before comparing.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<u32>{3, 4}));
    for (const SSegmentReport& s : r.Segments.Reports)
        if (s.Primitives.VertexEnd == 4) {
            // New numbers are given in order of first use. The quad already used its vertices in
            // the order 0, 1, 2, 3, so its indices come out unchanged, with 1 and 2 reused rather
            // than copied twice.
            const u16* indices = static_cast<const u16*>(s.Primitives.IndexBuffer->getData());
            EXPECT_EQ(std::vector<u16>(indices, indices + 6), (std::vector<u16>{0, 1, 2, 1, 3, 2}));
        }
}

TEST(BatchDriver, InterleavedStreamsAfterAHeaderAreCutFromWhereTheyStart)
{
    // Eight header bytes, then per vertex a position and a colour (stride 16):
    // one triangle near x = 0, one near x = 30, in two cells.
    SRecorder r;
    r.Driver->setCellSize(core::vector3df(10.f, 10.f, 10.f));
    constexpr u32 header = 8, stride = 16;
    const f32 xs[6] = {1, 2, 1, 31, 32, 31};
    // The filler value makes a cut that started at byte 0 instead of byte 8 visible, because
    // header bytes would turn up among the copied positions.
    std::vector<u8> bytes(header + 6 * stride, 0xEE);
    for (u32 v = 0; v < 6; ++v) {
        const f32 p[3] = {xs[v], f32(v % 2), 0.f};
        std::memcpy(bytes.data() + header + v * stride, p, 12);
        // The first colour byte is the source vertex number, which lets the checks below prove
        // that each colour stayed with its own position.
        const u8 colour[4] = {u8(v), u8(10 + v), u8(20 + v), 255};
        std::memcpy(bytes.data() + header + v * stride + 12, colour, 4);
    }
    const std::vector<u16> indices = {0, 1, 2, 3, 4, 5};
    auto streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_COLOR0));
    const auto vertices = clientBuffer(*r.Real, EBT_VERTEX, bytes.data(), u32(bytes.size()));
    streams->setStreams(std::vector<SVertexStream>{SVertexStream(vertices, header, EVAVT_FLOAT, 3, stride),
                                                   SVertexStream(vertices, header + 12, EVAVT_UBYTE, 4, stride)}
                            .data(),
                        (1u << EVA_POSITION) | (1u << EVA_COLOR0), false);
    streams->setVertexCount(6);
    const CPrimitiveStream primitives(EPT_TRIANGLES, clientBuffer(*r.Real, EBT_INDEX, indices.data(), 12), 0,
                                      EIT_16BIT, 6, 0, 6);
    r.Driver->draw(streams, primitives, nullptr, nullptr);
    ASSERT_EQ(r.Segments.Reports.size(), 2u);
    for (const SSegmentReport& segment : r.Segments.Reports) {
        const CVertexStreams::SStream& position = segment.Streams->getStream(0);
        const CVertexStreams::SStream* colour = segment.Streams->findStream(EVA_COLOR0);
        ASSERT_NE(colour, nullptr);
        // The copy drops the header but keeps the interleaving: position moves from offset 8 to 0
        // and colour from 20 to 12, with the stride still 16.
        EXPECT_EQ(position.Offset, 0u);
        EXPECT_EQ(colour->Offset, 12u);
        EXPECT_EQ(position.Stride, stride);
        ASSERT_EQ(segment.Primitives.VertexEnd, 3u);
        ASSERT_GE(position.Buffer->getSize(), 3 * stride);
        const u8* copied = static_cast<const u8*>(position.Buffer->getData());
        // The segments may come in either order, so the position tells which three source vertices
        // to expect: those near x = 30 start at vertex 3.
        const u32 first = firstX(segment) > 10.f ? 3 : 0;
        for (u32 v = 0; v < 3; ++v) {
            f32 x;
            std::memcpy(&x, copied + v * stride, 4);
            EXPECT_EQ(x, xs[first + v]) << v;
            EXPECT_EQ(copied[v * stride + 12], u8(first + v)) << v;
        }
    }
}

TEST(BatchDriver, AGroupWhoseCopyWouldNeedOver4GiBIsLeftOut)
{
    // Two vertices 65,535 bytes apart in different cells; 21,846 triangles
    // on the first: 65,535 x 3 x 21,846 bytes no longer fit in 32 bits.
    SRecorder r;
    r.Driver->setCellSize(core::vector3df(10.f, 10.f, 10.f));
    // The product is 4,295,032,830, which is 65,534 more than 32 bits can hold; cut down to 32
    // bits it would look like a tiny buffer of 65,534 bytes. One triangle fewer still fits, so
    // this is the smallest count past the limit.
    constexpr u32 stride = 65535, heavy = 21846;
    std::vector<u8> vertices(2 * stride, 0);
    const f32 far[3] = {100.f, 0.f, 0.f};
    std::memcpy(vertices.data() + stride, far, 12);
    // All the heavy triangles name vertex 0 alone, so the size is judged by the number of indices
    // and not by the number of distinct vertices.
    std::vector<u16> indices(3 * heavy, 0);
    indices.insert(indices.end(), {1, 1, 1});
    auto streams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
    streams->setStream(
        0, SVertexStream(clientBuffer(*r.Real, EBT_VERTEX, vertices.data(), u32(vertices.size())), 0, EVAVT_FLOAT, 3,
                         u16(stride)),
        false);
    streams->setVertexCount(2);
    const CPrimitiveStream primitives(EPT_TRIANGLES,
                                      clientBuffer(*r.Real, EBT_INDEX, indices.data(), u32(indices.size() * 2)), 0,
                                      EIT_16BIT, u32(indices.size()), 0, 2);
    r.Driver->draw(streams, primitives, nullptr, nullptr);
    // Only the light group is cut and baked; the other is not copied into
    // buffers too small for it.
    ASSERT_EQ(r.Segments.Reports.size(), 1u);
    EXPECT_EQ(r.Segments.Reports[0].Primitives.IndexCount, 3u);
    EXPECT_FLOAT_EQ(firstX(r.Segments.Reports[0]), 100.f);
}

TEST(BatchDriver, NearestModeCutsOnlyDrawsOverTwiceTheBudget)
{
    // No cell size is set here, so draws are divided by nearness and the segment budget instead of
    // by the grid.
    SRecorder r;
    std::vector<f32> centres;
    for (u32 t = 0; t < 12; ++t)
        centres.push_back(f32(3 * t));
    const SMesh mesh = trianglesAt(*r.Real, centres); // 36 vertices of 12 bytes
    r.Driver->setSegmentBudget(432 / 2 + 1);          // 432 / 217 = 1: not cut
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    EXPECT_EQ(r.Segments.Reports.size(), 1u);
    r.Segments.Reports.clear();
    // Each group takes four triangles, the farthest and its three nearest, so the 12 triangles end
    // up in 3 segments of 12 indices even though n is 4.
    r.Driver->setSegmentBudget(108); // n = 4, group size 9 vertices: the farthest and its 3 nearest
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    EXPECT_EQ(r.Segments.Reports.size(), 3u);
    for (const SSegmentReport& s : r.Segments.Reports)
        EXPECT_EQ(s.Primitives.IndexCount, 12u);
}

TEST(BatchDriver, FullBufferIsFlushedFirstAndEmptyFlushesReportNothing)
{
    // Room for 70000 vertices and 70000 indices by bytes. The two draws need 69999 together, which
    // would fit, so it is the 16-bit vertex numbering that forces the flush.
    SRecorder r(12 * 70000, 2 * 70000);
    const SMesh big = positionMesh(*r.Real, std::vector<f32>(3 * 39999, 1.f), {});
    const SMesh next = positionMesh(*r.Real, std::vector<f32>(3 * 30000, 1.f), {});
    r.Driver->draw(big.Streams, big.Primitives, nullptr, nullptr);
    EXPECT_TRUE(r.Flushes.VertexBytes.empty());
    r.Driver->draw(next.Streams, next.Primitives, nullptr, nullptr);
    ASSERT_EQ(r.Flushes.VertexBytes.size(), 1u);
    EXPECT_EQ(r.Flushes.VertexBytes[0], 39999u * 12);
    // The flush reports the driver's baked material, not the one the test set for drawing.
    EXPECT_EQ(r.Flushes.Material, r.Driver->getBakedMaterial().get());
    EXPECT_EQ(r.Driver->getAppendBuffer()->getUsedVertexBytes(), 30000u * 12);
    // The source meshes have no indices, yet the batch does: baking writes them for an unindexed
    // draw, counted from where the segment starts.
    const u16* indices = static_cast<const u16*>(r.Driver->getAppendBuffer()->getIndexBuffer()->getData());
    EXPECT_EQ(indices[0], 0u); // the segment starts the emptied buffer at vertex 0

    r.Driver->flushBatch();
    EXPECT_EQ(r.Flushes.VertexBytes.size(), 2u);
    // A flush with nothing recorded since the last one makes no callback, so the count stays at 2.
    r.Driver->flushBatch();
    EXPECT_EQ(r.Flushes.VertexBytes.size(), 2u);
    EXPECT_EQ(r.Driver->getAppendBuffer()->getUsedVertexBytes(), 0u);

    // Too big for the empty buffer: skipped without a report.
    const SMesh huge = positionMesh(*r.Real, std::vector<f32>(3 * 66000, 1.f), {});
    // The 66000 vertices would fit the buffer by bytes, but not in 16-bit indices, and flushing
    // first cannot help a draw that is too long by itself.
    r.Segments.Reports.clear();
    r.Driver->draw(huge.Streams, huge.Primitives, nullptr, nullptr);
    EXPECT_TRUE(r.Segments.Reports.empty());
}

TEST(BatchDriver, DrawsWithoutABatchableMaterialAreSkipped)
{
    SRecorder r;
    r.Driver->setMaterial(nullptr, 255);
    const SMesh mesh = trianglesAt(*r.Real, {1.f});
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    EXPECT_TRUE(r.Segments.Reports.empty());
    // A shader whose inputs the baked layout leaves out lays out nothing to bake into.
    auto skin = makeShader(*r.Real, {EVA_SKIN_WEIGHTS});
    r.Driver->setMaterial(makeMaterial(*r.Real, makeRenderer(*r.Real, skin)), 0);
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    EXPECT_TRUE(r.Segments.Reports.empty());
}

// The limit lies on the exclusive end of the range: 65535 is still baked and 65536 is not. The
// last two rows fail on their indices instead: 3, 4 and 5 lie outside a range ending at 3, and
// three stored indices cannot supply a count of six.
TEST(BatchDriver, DrawsWhoseVerticesTheBatchCannotNumberAreSkipped)
{
    // Uncut draws near the top of the 16-bit range and draws whose indices
    // leave their vertex range: only whole, correctly numbered draws are baked.
    struct SCase
    {
        const char* Name;
        std::vector<u16> Indices; // empty: not indexed
        u32 IndexCount, VertexStart, VertexEnd;
        bool Baked;
    };
    const SCase cases[] = {
        {"indexed, last vertices", {65532, 65533, 65534}, 3, 65532, 65535, true},
        {"indexed, ending at 65536", {65533, 65534, 65535}, 3, 65533, 65536, false},
        {"not indexed, past 65535", {}, 3, 65536, 65539, false},
        {"indices beyond the range", {0, 1, 2, 3, 4, 5}, 6, 0, 3, false},
        {"index data shorter than the count", {0, 1, 2}, 6, 0, 3, false},
    };
    // There are enough vertices for the unindexed range 65536 to 65539 to exist in the source, so
    // that row is refused for its numbering and not for lack of data. Each x equals the vertex
    // number, which a float holds exactly at this size.
    std::vector<f32> xyz(3 * 65539, 0.f);
    for (u32 v = 0; v < 65539; ++v)
        xyz[3 * v] = f32(v);
    for (const SCase& c : cases) {
        // A fresh recorder per row keeps the append buffer empty at the start, so the byte counts
        // belong to this draw alone.
        SRecorder r;
        const SMesh mesh = positionMesh(*r.Real, xyz, {});
        CPrimitiveStream primitives(EPT_TRIANGLES, c.VertexStart, c.VertexEnd);
        if (!c.Indices.empty())
            primitives = CPrimitiveStream(EPT_TRIANGLES,
                                          clientBuffer(*r.Real, EBT_INDEX, c.Indices.data(), u32(c.Indices.size() * 2)),
                                          0, EIT_16BIT, c.IndexCount, c.VertexStart, c.VertexEnd);
        r.Driver->draw(mesh.Streams, primitives, nullptr, nullptr);
        const CAppendMeshBuffer& batch = *r.Driver->getAppendBuffer();
        EXPECT_EQ(r.Segments.Reports.size(), c.Baked ? 1u : 0u) << c.Name;
        EXPECT_EQ(batch.getUsedIndexBytes(), c.Baked ? 6u : 0u) << c.Name;
        // The contents are read only when exactly three vertices were baked. Otherwise the size is
        // checked and the row ends, so a failing row does not read beyond what was written.
        if (!c.Baked || batch.getUsedVertexBytes() != 36u) {
            EXPECT_EQ(batch.getUsedVertexBytes(), c.Baked ? 36u : 0u) << c.Name;
            continue;
        }
        const f32* baked = static_cast<const f32*>(batch.getVertexBuffer()->getData());
        const u16* indices = static_cast<const u16*>(batch.getIndexBuffer()->getData());
        for (u32 k = 0; k < 3; ++k) {
            // Numbers are shifted to the start of the batch: source index 65532 becomes 0 while
            // the x baked there is still 65532.
            EXPECT_EQ(indices[k], k) << c.Name;
            EXPECT_EQ(baked[3 * k], f32(c.VertexStart + k)) << c.Name;
        }
    }
}

// ---------------------------------------------------------------------------
// Default callbacks

TEST(BatchCallbacks, EveryFlushBecomesOneBatchWithARendererOfItsOwn)
{
    SRecorder r;
    boost::intrusive_ptr<CBatchSceneNode> node(new CBatchSceneNode(-1), false);
    CRecordingSegments user;
    // The two default callbacks work as a pair: the segment callback fills the node's mesh and
    // passes each segment to the user callback, and the end-of-batch callback refers to it when a
    // flush closes a batch. The batches are complete only after finalize.
    SDefaultSegmentCompileCallback segments(node.get(), nullptr, &user);
    SDefaultEndOfBatchCallback batches(node.get(), &segments, r.Real.get(), 4);
    r.Driver->setCallbacks(&batches, &segments, nullptr);

    batches.finalize(); // nothing drawn: nothing kept
    EXPECT_EQ(node->getBatchMesh()->getBatchCount(), 0u);

    // Two triangles give 6 indices, so the first batch, with two draws, holds 12 and the second,
    // with one, holds 6.
    const SMesh mesh = trianglesAt(*r.Real, {1.f, 2.f});
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    r.Driver->flushBatch();
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    r.Driver->flushBatch();
    batches.finalize();

    CBatchMesh& result = *node->getBatchMesh();
    ASSERT_EQ(result.getBatchCount(), 2u);
    EXPECT_EQ(result.getSegmentCount(), 3u);
    EXPECT_EQ(result.getBatch(0).segmentCount(), 2u);
    // FirstSegment counts over the whole mesh: batch 0 has segments 0 and 1, so batch 1 starts at
    // 2.
    EXPECT_EQ(result.getBatch(1).FirstSegment, 2u);
    // Both batches were drawn with the same material, and still each gets a separate renderer.
    EXPECT_NE(result.getMaterial(0)->getRenderer(), result.getMaterial(1)->getRenderer());
    for (u32 b = 0; b < 2; ++b) {
        const CMaterialRenderer& renderer = *result.getMaterial(b)->getRenderer();
        EXPECT_STREQ(renderer.getTechnique(0).Name.c_str(), "ZeTechnique");
        EXPECT_EQ(std::strlen(renderer.getName()), 20u);
        EXPECT_EQ(result.getMeshBuffer(b)->getPrimitiveStream().IndexCount, b == 0 ? 12u : 6u);
    }
    ASSERT_EQ(user.Reports.size(), 3u);
    for (std::uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(user.Reports[i].RenderData, i); // segment indices, not batch indices
}

TEST(BatchCallbacks, ARendererNameAlreadyTakenIsDrawnAgain)
{
    SRecorder r;
    boost::intrusive_ptr<CBatchSceneNode> node(new CBatchSceneNode(-1), false);
    SDefaultSegmentCompileCallback segments(node.get(), nullptr, nullptr);
    SDefaultEndOfBatchCallback batches(node.get(), &segments, r.Real.get(), 4);
    r.Driver->setCallbacks(&batches, &segments, nullptr);
    const SMesh mesh = trianglesAt(*r.Real, {1.f});
    r.Driver->draw(mesh.Streams, mesh.Primitives, nullptr, nullptr);
    r.Driver->flushBatch();

    // A renderer already holds the first name the generator will draw.
    std::srand(4711);
    // Seeding and drawing once shows which name comes next for this seed. Seeding again with the
    // same value just before finalize makes the generator repeat it, so the first name it draws is
    // bound to collide.
    const zorvex::core::stringc taken = zorvex::video::makeRandomName(20);
    CMaterialRendererManager& manager = *r.Real->getMaterialRendererManager();
    ASSERT_TRUE(manager.beginMaterialRenderer(taken.c_str(), true));
    manager.beginTechnique("t");
    manager.addRenderPass(r.Shader, zorvex::video::detail::renderpass::SRenderState());
    manager.endTechnique(true, 0);
    const u16 blocker = manager.endMaterialRenderer();
    std::srand(4711);
    batches.finalize();

    ASSERT_EQ(node->getBatchMesh()->getBatchCount(), 1u);
    const CMaterialRenderer& renderer = *node->getBatchMesh()->getMaterial(0)->getRenderer();
    // The batch must get a new renderer under a second random name of the same length, and not
    // reuse or replace the one that holds the first name.
    EXPECT_NE(renderer.getID(), blocker);
    EXPECT_STRNE(renderer.getName(), taken.c_str());
    EXPECT_EQ(std::strlen(renderer.getName()), 20u);
    EXPECT_STREQ(renderer.getTechnique(0).Name.c_str(), "ZeTechnique");
}

// ---------------------------------------------------------------------------
// Batch meshes

TEST(BatchMesh, SegmentsRangesSortingAndAccessors)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0});
    scene.addBatch(true, {0});
    scene.addBatch(false, {0});
    scene.addBatch(true, {0});
    CBatchMesh& mesh = *scene.Mesh;
    // Segments are numbered across the mesh while their vertex and index ranges restart in each
    // batch: segment 1 follows three vertices of batch 0, and segment 2 opens batch 1. There are
    // five in all, so index 5 is the first that yields null.
    EXPECT_EQ(mesh.getSegment(1)->VertexStart, 3u);
    EXPECT_EQ(mesh.getSegment(1)->IndexStart, 3u);
    EXPECT_EQ(mesh.getSegment(2)->VertexStart, 0u); // every batch starts at 0
    EXPECT_EQ(mesh.getSegment(5), nullptr);
    EXPECT_EQ(mesh.getMeshBuffer(4), nullptr);
    EXPECT_EQ(mesh.getMaterial(4), nullptr);
    EXPECT_EQ(std::strlen(mesh.getMaterial(0)->getName().c_str()), 14u);

    auto before = mesh.getMaterial(0);
    // There are four batches, so index 4 is past the end and the call changes nothing.
    mesh.setMaterial(4, nullptr, nullptr);
    EXPECT_EQ(mesh.getMaterial(0), before);

    // Batches were added solid and transparent in turn; preparing moves the solid ones to 0 and 1
    // and the transparent ones to 2 and 3. Batch indices taken before this call may therefore name
    // another batch afterwards.
    EXPECT_EQ(mesh.prepareSegments(), 2u);
    EXPECT_FALSE(isTransparentMaterial(*mesh.getMaterial(0)));
    EXPECT_FALSE(isTransparentMaterial(*mesh.getMaterial(1)));
    EXPECT_TRUE(isTransparentMaterial(*mesh.getMaterial(2)));
    EXPECT_TRUE(isTransparentMaterial(*mesh.getMaterial(3)));
    // The segment infos follow the batches.
    for (u32 i = 0; i < mesh.getSegmentCount(); ++i)
        EXPECT_EQ(mesh.getSegment(i)->Index, i);
}

TEST(BatchMesh, DynamicSegmentsRefreshTheBoxOncePerTick)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0});
    CBatchMesh& mesh = *scene.Mesh;
    core::aabbox3d<f32> moving(100, 100, 100, 101, 101, 101);
    // An owner makes the segment dynamic. It serves as the key for the segment link, and here the
    // box stands in as its own owner.
    mesh.getSegment(1)->Owner = &moving;
    // The mesh keeps the pointer, not a copy, which is why the later change to moving can reach
    // the mesh's box. The box must outlive that use.
    mesh.getSegment(1)->Box = &moving;
    mesh.prepareSegments();
    EXPECT_EQ(mesh.getDynamicBatchCount(), 1u);
    EXPECT_EQ(CBatchMesh::getSegmentLink(&moving)->Mesh, &mesh);
    EXPECT_EQ(mesh.getBoundingBox().MaxEdge.X, 101.f);
    moving.MaxEdge.X = 200.f;
    EXPECT_EQ(mesh.getBoundingBox().MaxEdge.X, 101.f); // same tick
    // The combined box is refreshed at most once per tick of the virtual timer, so the new edge of
    // 200 shows only after time moves on.
    core::tickVirtualTimer();
    EXPECT_EQ(mesh.getBoundingBox().MaxEdge.X, 200.f);
    // Clearing detaches the owner's link but leaves the entry, now with a null mesh. It is removed
    // by hand, because its key is the address of a local variable that is about to end.
    mesh.clear();
    EXPECT_EQ(CBatchMesh::getSegmentLink(&moving)->Mesh, nullptr);
    CBatchMesh::forgetSegmentLink(&moving);
}

TEST(BatchMesh, PreparingAgainKeepsTheComputedStaticBoxes)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0});
    CBatchMesh& mesh = *scene.Mesh;
    mesh.prepareSegments();
    mesh.computeStaticSegmentBoxes();
    // A copy by value, since the pointer would follow any later change and the comparison would
    // then prove nothing.
    const core::aabbox3d<f32> computed = *mesh.getSegment(1)->Box;
    // Guards the test itself: had the computed box been equal to a default one, a reset by the
    // second prepareSegments would go unnoticed.
    ASSERT_NE(computed.MaxEdge, core::aabbox3d<f32>().MaxEdge);
    mesh.prepareSegments();
    EXPECT_EQ(mesh.getSegment(1)->Box->MinEdge, computed.MinEdge);
    EXPECT_EQ(mesh.getSegment(1)->Box->MaxEdge, computed.MaxEdge);
}

namespace {

struct SSegmentUpdate
{
    CBatchMesh* Mesh;
    u32 Segment;
    bool GeometryChanged;
    u8 Flag;
    // Compares member by member, which lets whole lists of updates be checked with one EXPECT_EQ.
    bool operator==(const SSegmentUpdate&) const = default;
};

struct CRecordingSegmentListener : IBatchSegmentListener
{
    void onSegmentUpdated(CBatchMesh* mesh, u32 segment, bool geometryChanged, u8 flag) override
    {
        Updates.push_back({mesh, segment, geometryChanged, flag});
    }
    std::vector<SSegmentUpdate> Updates;
};

// The x of each vertex of the batch and its indices.
std::vector<f32> batchXs(const CBatchMesh& mesh, u32 batch, u32 vertices)
{
    const boost::intrusive_ptr<IBuffer>& buffer = mesh.getMeshBuffer(batch)->getVertexStreams()->getStream(0).Buffer;
    // Each map is paired with an unmap before returning, so the values are copied out first. The
    // step of three floats relies on tightly packed positions, as the hand-built batches have.
    const f32* xyz = static_cast<const f32*>(buffer->mapRead(0));
    std::vector<f32> xs;
    for (u32 v = 0; v < vertices; ++v)
        xs.push_back(xyz[3 * v]);
    buffer->unmap();
    return xs;
}

std::vector<u16> batchIndices(const CBatchMesh& mesh, u32 batch, u32 count)
{
    const boost::intrusive_ptr<IBuffer>& buffer = mesh.getMeshBuffer(batch)->getPrimitiveStream().IndexBuffer;
    const u16* indices = static_cast<const u16*>(buffer->mapRead(0));
    std::vector<u16> out(indices, indices + count);
    buffer->unmap();
    return out;
}

} // namespace

TEST(BatchMesh, UpdatingASegmentBakesItInPlaceOnlyWhenItFits)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0});
    CBatchMesh& mesh = *scene.Mesh;
    CRecordingSegmentListener listener;
    mesh.setSegmentListener(&listener);
    // The indices run backwards so that renumbering can be seen: 2, 1, 0 in the source become 5,
    // 4, 3 in the batch, offset by the segment's first vertex, 3.
    const SMesh one = positionMesh(*scene.Driver, {49, -1, 0, 51, -1, 0, 50, 1, 0}, {2, 1, 0});
    // Two triangles need six vertices, twice the three that segment 1 has room for.
    const SMesh two = trianglesAt(*scene.Driver, {60.f, 70.f});
    const boost::intrusive_ptr<CMeshBuffer> fits(new CMeshBuffer(one.Streams, one.Primitives));
    const boost::intrusive_ptr<CMeshBuffer> tooBig(new CMeshBuffer(two.Streams, two.Primitives));
    const std::vector<f32> before = {0, 1, 0, 10, 11, 10};

    struct SCase
    {
        const char* What;
        u32 Segment;
        CMeshBuffer* Source;
        u32 Changed;
        std::vector<f32> Xs;
        std::vector<SSegmentUpdate> Told;
    };
    // The rows share one mesh, so the row that really replaces geometry comes last; the earlier
    // ones expect the original positions. The listener is told of a known segment even when
    // nothing is baked, with geometryChanged false, and of nothing for an index past the end.
    const SCase cases[] = {
        {"unchanged geometry is only told", 1, fits.get(), 0, before, {{&mesh, 1, false, 7}}},
        {"geometry over the segment's room is left", 1, tooBig.get(), 1, before, {{&mesh, 1, false, 7}}},
        {"a segment past the end is nobody's", 2, fits.get(), 1, before, {}},
        {"fitting geometry replaces the segment's", 1, fits.get(), 1, {0, 1, 0, 49, 51, 50}, {{&mesh, 1, true, 7}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.What);
        listener.Updates.clear();
        // The value 7 is an arbitrary flag that has to reach the listener unchanged.
        mesh.updateSegment(c.Segment, c.Source, c.Changed, 7, mesh.getMaterial(0), nullptr, ~0u);
        EXPECT_EQ(batchXs(mesh, 0, 6), c.Xs);
        EXPECT_EQ(listener.Updates, c.Told);
    }
    // The baked triangle is numbered from the segment's first vertex.
    EXPECT_EQ(batchIndices(mesh, 0, 6), (std::vector<u16>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(mesh.getSegment(1)->VertexEnd, 6u);
    EXPECT_EQ(mesh.getSegment(1)->IndexEnd, 6u);
}

// ---------------------------------------------------------------------------
// Batch scene nodes

TEST(BatchNode, RegistrationByModeAndBatchKind)
{
    SBatchScene scene;
    for (int b = 0; b < 3; ++b)
        scene.addBatch(false, {0});
    {
        // This node skips the prepareBatches step that scene.node() does, and so registers nothing
        // although its mesh has batches.
        boost::intrusive_ptr<CBatchSceneNode> unprepared(new CBatchSceneNode(-1, scene.Mesh, scene.Manager), false);
        unprepared->onRegisterSceneNode();
        EXPECT_TRUE(scene.Manager->Registrations.empty());
    }
    auto once = scene.node(0, true);
    for (s32 mode : {3, 5, 6, 7}) {
        once->setSegmentCullingMode(mode);
        core::tickVirtualTimer();
        once->onRegisterSceneNode();
        EXPECT_TRUE(scene.Manager->Registrations.empty()) << mode;
    }
    // Culling switched off: as mode 0 whatever the node's mode.
    scene.Manager->setCullingEnabled(false);
    core::tickVirtualTimer();
    once->onRegisterSceneNode();
    // With registering once, the three solid batches share a single entry with render data 0 in
    // the automatic pass.
    ASSERT_EQ(scene.Manager->Registrations.size(), 1u);
    EXPECT_EQ(scene.Manager->Registrations[0].RenderData, 0u);
    EXPECT_EQ(scene.Manager->Registrations[0].Pass, u32(ESNRP_AUTOMATIC));
    scene.Manager->setCullingEnabled(true);

    scene.Manager->Registrations.clear();
    auto each = scene.node(0, false);
    core::tickVirtualTimer();
    each->onRegisterSceneNode();
    ASSERT_EQ(scene.Manager->Registrations.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        // Separate entries carry the batch index plus one, since 0 already stands for all solid
        // batches together: batches 0, 1 and 2 register as 1, 2 and 3.
        EXPECT_EQ(scene.Manager->Registrations[i].RenderData, i + 1);
        EXPECT_EQ(scene.Manager->Registrations[i].Pass, u32(ESNRP_SOLID));
    }

    SBatchScene empty;
    auto nothing = empty.node();
    nothing->onRegisterSceneNode();
    EXPECT_TRUE(empty.Manager->Registrations.empty());
}

TEST(BatchNode, TransparentSegmentsRegisterWithBatchAndPosition)
{
    SBatchScene scene;
    // Five solid batches come first, so the transparent one has index 5, a value that cannot be
    // mistaken for a default. They share one registration, which makes the transparent segment the
    // second entry.
    for (int b = 0; b < 5; ++b)
        scene.addBatch(false, {0});
    scene.addBatch(true, {7});
    auto node = scene.node();
    core::tickVirtualTimer();
    node->onRegisterSceneNode();
    ASSERT_EQ(scene.Manager->Registrations.size(), 2u);
    const SRegistration& t = scene.Manager->Registrations[1];
    // The low 16 bits hold the batch index, 5, and the whole value is 65541. The segment's layer,
    // 7, travels separately as the sort key.
    EXPECT_EQ(t.RenderData, (1u << 16) | 5u);
    EXPECT_EQ(t.Pass, u32(ESNRP_TRANSPARENT));
    EXPECT_EQ(t.SortKey, 7);
}

TEST(BatchNode, ConsecutiveTransparentSegmentsOfABatchDrawAsOne)
{
    struct SCase
    {
        std::vector<s16> A, B; // layers: higher draws first
        std::size_t Draws;
    };
    // Layers 2 and 1 of one batch follow each other and merge into one draw. With 3 and 1 in A and
    // 2 in B the order is A, B, A, so no neighbours share a batch and three draws remain.
    for (const SCase& c : {SCase{{2, 1}, {}, 1}, SCase{{3, 1}, {2}, 3}}) {
        SBatchScene scene;
        scene.addBatch(true, c.A);
        if (!c.B.empty())
            scene.addBatch(true, c.B);
        auto node = scene.node();
        // drawAll walks the tree from the root, so the node has to hang there to be registered and
        // drawn.
        scene.Manager->getRootSceneNode()->addChild(node.get());
        core::tickVirtualTimer();
        scene.Driver->clearCalls();
        scene.Manager->drawAll();
        EXPECT_EQ(scene.Driver->countOf(K::Draw), c.Draws);
        node->remove();
    }
}

TEST(BatchNode, SolidIndicesAreCopiedAgainOnlyAfterAChange)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0, 0});
    auto node = scene.node<CCountingBatchNode>(0, false);
    scene.Manager->getRootSceneNode()->addChild(node.get());
    // One frame: time moves on, old calls are cleared so that counts belong to this frame, and the
    // whole tree is drawn.
    auto frame = [&] {
        core::tickVirtualTimer();
        scene.Driver->clearCalls();
        scene.Manager->drawAll();
    };
    frame();
    EXPECT_EQ(node->Fills, 1u);
    ASSERT_EQ(scene.Driver->countOf(K::Draw), 1u);
    // The third recorded value of the draw is its index count: three segments of 3 indices make 9,
    // and 6 once one is hidden.
    EXPECT_EQ(scene.Driver->callsOf(K::Draw)[0].Values[2], 9u);
    frame();
    EXPECT_EQ(node->Fills, 1u);
    // The flag is written straight into the segment with no call to the node, so the node has to
    // notice the change by itself in the next frame.
    scene.Mesh->getSegment(1)->Visible = 0;
    frame();
    EXPECT_EQ(node->Fills, 2u);
    EXPECT_EQ(scene.Driver->callsOf(K::Draw)[0].Values[2], 6u);
    node->remove();
}

TEST(BatchNode, AttributesWriteTheSettingsAndReadBackAllButTheCounts)
{
    SBatchScene scene;
    scene.addBatch(false, {0, 0});
    scene.addBatch(true, {0});
    // Mode 2 is the one written out as "frustum_box". The index counts below come from the two
    // solid segments, 2 x 3 = 6, and the one transparent segment, 3.
    auto node = scene.node(2, false);
    boost::intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    node->serializeAttributes(out.get(), nullptr);
    EXPECT_STREQ(out->getEnum("SegmentAutomaticCulling"), "frustum_box");
    EXPECT_FALSE(out->getBool("RegisterSolidBatchesOnce"));
    EXPECT_TRUE(out->getBool("HasVisibleIndexCache"));
    EXPECT_EQ(out->getInt("Max index count (solid)"), 6);
    EXPECT_EQ(out->getInt("Max index count (transparent)"), 3);
    EXPECT_EQ(out->getInt("Solid batch count"), 1);

    // Read back into a node of other settings; the counts stay the node's own.
    auto other = scene.node(0, true);
    other->setHasVisibleIndexCache(false);
    // A false count is planted to show that reading ignores it: the node still reports the single
    // solid batch its mesh has.
    out->setInt("Solid batch count", 7);
    other->deserializeAttributes(out.get(), nullptr);
    EXPECT_EQ(other->getSegmentCullingMode(), 2);
    EXPECT_FALSE(other->getRegisterSolidBatchesOnce());
    EXPECT_TRUE(other->hasVisibleIndexCacheBlock());
    EXPECT_EQ(other->getSolidBatchCount(), 1);

    // Settings the attributes lack read as false: the cache is released.
    boost::intrusive_ptr<io::CAttributes> bare(new io::CAttributes(), false);
    // The qualified call writes only the base class's attributes, leaving out the batch settings,
    // so reading them back turns the mode to 0 and the cache off.
    node->ISceneNode::serializeAttributes(bare.get(), nullptr);
    other->deserializeAttributes(bare.get(), nullptr);
    EXPECT_EQ(other->getSegmentCullingMode(), 0);
    EXPECT_FALSE(other->hasVisibleIndexCache());
    EXPECT_FALSE(other->hasVisibleIndexCacheBlock());

    // A node without batches builds no cache when it is switched on.
    boost::intrusive_ptr<CBatchSceneNode> empty(new CBatchSceneNode(-1), false);
    empty->setHasVisibleIndexCache(false);
    empty->deserializeAttributes(out.get(), nullptr);
    // The setting and the memory are separate: the switch is on, but without batches there is no
    // block behind it.
    EXPECT_TRUE(empty->hasVisibleIndexCache());
    EXPECT_FALSE(empty->hasVisibleIndexCacheBlock());
}

// ---------------------------------------------------------------------------
// compileBatch

// While compiling, transparent draws go into the solid list, not by
// distance; mesh nodes register there without a material, and entries
// without a material draw in the order their nodes were made, wherever the
// heap put them. Two blended materials drawn one after the other share a
// batch, a solid one between them keeps them apart.
TEST(CompileBatch, CompilesTheTreeIntoANewNodeAndLetsGoOfTheRecorder)
{
    struct SCase
    {
        const char* Description;
        // Entry k chooses the material of the node made k-th. A batch ends when the material kind
        // drawn changes, so blended, solid, blended gives three batches, and two blended
        // neighbours give one between them.
        std::array<int, 3> Materials;  // in node creation order: 0 solid, 1 and 2 two blended ones
        u32 Batches;
    };
    const SCase cases[] = {
        {"blended, solid, blended: three batches", {1, 0, 2}, 3u},
        {"solid, blended, blended: the blended ones share a batch", {0, 1, 2}, 2u},
        {"blended, blended, solid", {2, 1, 0}, 2u},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.Description);
        boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver({64, 64}), false);
        auto shader = makeShader(*driver, {EVA_POSITION});
        const boost::intrusive_ptr<CMaterial> materials[] = {
            makeMaterial(*driver, makeRenderer(*driver, shader)),
            makeMaterial(*driver, makeRenderer(*driver, shader, true)),
            makeMaterial(*driver, makeRenderer(*driver, shader, true))};
        CSceneManager* manager = new CSceneManager(driver.get());

        std::vector<boost::intrusive_ptr<CMesh>> meshes;
        // All nodes are made before any buffer is added, which fixes their creation order, the
        // order the draws are expected in. The tree holds its own reference, so the one from new
        // is dropped.
        for (int i = 0; i < 3; ++i)
        {
            boost::intrusive_ptr<CMesh> mesh(new CMesh());
            auto* node = new CMeshSceneNode(mesh);
            meshes.push_back(mesh);
            manager->getRootSceneNode()->addChild(node);
            node->drop();
        }
        std::vector<const IReferenceCounted*> expected;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const SMesh m = trianglesAt(*driver, {f32(k + 1)});
            boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(m.Streams, m.Primitives));
            meshes[k]->addMeshBuffer(buffer, materials[c.Materials[k]], nullptr);
            // The buffer's address identifies its draw: it comes back as the segment report's
            // Extra, and the mesh keeps the buffer alive until the comparison.
            expected.push_back(buffer.get());
        }

        CRecordingSegments user;
        // The returned node carries a reference that belongs to the caller, hence the drop at the
        // end of the loop.
        CBatchSceneNode* node = manager->compileBatch(manager->getRootSceneNode(), nullptr, false, &user, nullptr,
                                                      core::vector3df(0, 0, 0));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getID(), -1);
        // While compiling, draws go through the batch driver, so afterwards the manager must be
        // back on its own driver and the recorder must have let go of its append buffer.
        EXPECT_EQ(manager->getVideoDriver(), driver.get());
        EXPECT_EQ(manager->getBatchDriver()->getAppendBuffer(), nullptr);
        EXPECT_EQ(node->getBatchMesh()->getBatchCount(), c.Batches);
        EXPECT_EQ(node->getSolidBatchCount(), 1);

        // Every draw was recorded in the order the nodes were made.
        std::vector<const IReferenceCounted*> recorded;
        for (const SSegmentReport& report : user.Reports)
            recorded.push_back(report.Extra);
        EXPECT_EQ(recorded, expected);
        node->drop();
        manager->drop();
    }
}

TEST(CompileBatch, FlaggedBuffersBecomeDynamicSegmentsOfTheirNodesBox)
{
    boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver({64, 64}), false);
    auto material = makeMaterial(*driver, makeRenderer(*driver, makeShader(*driver, {EVA_POSITION})));
    CSceneManager* manager = new CSceneManager(driver.get());
    std::vector<boost::intrusive_ptr<CMeshBuffer>> buffers;
    std::vector<CMeshSceneNode*> nodes;
    // The flag is given to the mesh buffer and decides how its segment is compiled: 0 gives a
    // static segment, 1 a dynamic one. Both use the same material, so they share a batch.
    for (u8 flag : {0, 1}) {
        const SMesh m = trianglesAt(*driver, {f32(flag)});
        boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(m.Streams, m.Primitives, flag));
        boost::intrusive_ptr<CMesh> mesh(new CMesh());
        mesh->addMeshBuffer(buffer, material, nullptr);
        buffers.push_back(buffer);
        nodes.push_back(new CMeshSceneNode(mesh));
        manager->getRootSceneNode()->addChild(nodes.back());
        nodes.back()->drop();
    }
    CBatchSceneNode* node = manager->compileBatch(manager->getRootSceneNode(), nullptr, false, nullptr, nullptr, u32(0));
    CBatchMesh& mesh = *node->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 1u);
    EXPECT_EQ(mesh.getBatch(0).StaticSegmentCount, 1u);
    EXPECT_EQ(mesh.getDynamicBatchCount(), 1u);
    // The segments are numbered in drawing order, which for these nodes
    // without a material is the order they were made in.
    ASSERT_EQ(mesh.getSegmentCount(), 2u);
    const u32 movingIndex = 1u;
    // The static segment has number 0 and the dynamic one number 1, matching the order of the
    // nodes.
    const CBatchMesh::SSegment* fixed = mesh.getSegment(1 - movingIndex);
    const CBatchMesh::SSegment* moving = mesh.getSegment(movingIndex);
    EXPECT_EQ(fixed->Owner, nullptr);
    EXPECT_EQ(moving->Owner, buffers[1].get());
    // The segment points at the node's own box instead of copying it, so it follows the node as it
    // moves, and the node has to outlive the segment's use of that box.
    EXPECT_EQ(moving->Box, &nodes[1]->getBoundingBox());
    // The link is looked up by the mesh buffer, the segment's owner, which leads from a buffer
    // back to the segment it was baked into.
    EXPECT_EQ(CBatchMesh::getSegmentLink(buffers[1].get())->Segment, movingIndex);
    node->drop();
    manager->drop();
}
