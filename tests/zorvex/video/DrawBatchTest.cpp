// The driver base's drawing entry: the pending batch (limits, what is never
// batched, the two-batch ring, appends through the material's baker),
// immediate-mode geometry, the capture front end, forced texture uploads and
// the 2D forwarders, seen through the recording driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VideoDriverTestUtil.h"
#include "support/video/CRecordingVideoDriver.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CTextureManager.h"
#include "support/video/BareMaterial.h"
#include "support/video/TableShaderRenderers.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/IBatchBaker.h"

using namespace zorvex;
using namespace zorvex::video;
using testsupport::CRecordingVideoDriver;
using K = CRecordingVideoDriver::ECall;

namespace {

// Position-only meshes in client memory; indices in a separate buffer.
struct SMesh
{
    boost::intrusive_ptr<CVertexStreams> Streams;
    boost::intrusive_ptr<IBuffer> Vertices;
    // Stays null unless makeMesh is given a size for it.
    boost::intrusive_ptr<IBuffer> Indices;
};

// Places vertex v at (v, 2v, 0), so vertex 3 is at (3, 6, 0) and a test can tell from a position
// which vertex it came from. Tests that depend on index values copy them into the index buffer
// afterwards.
SMesh makeMesh(IVideoDriver& driver, u32 vertexCount, u32 indexBytes = 0)
{
    SMesh mesh;
    mesh.Streams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
    const u32 bytes = vertexCount * 12;
    void* data = memory::allocate(bytes);
    for (u32 v = 0; v < vertexCount; ++v) {
        const f32 p[3] = {f32(v), f32(v) * 2.f, 0.f};
        std::memcpy(static_cast<u8*>(data) + v * 12, p, 12);
    }
    // The last argument hands the block to the buffer, which is why it comes from the engine's
    // allocator and is not freed here.
    mesh.Vertices = driver.createBuffer(EBT_VERTEX, EBU_STATIC, bytes, data, true);
    mesh.Streams->setupInterleaved(mesh.Vertices, mesh.Streams->getAttributeMask());
    mesh.Streams->setVertexCount(vertexCount);
    if (indexBytes)
        mesh.Indices = driver.createBuffer(EBT_INDEX, EBU_STATIC, indexBytes, memory::allocate(indexBytes), true);
    return mesh;
}

// A material whose shader reads positions only: its baker lays batches out
// as three floats a vertex.
boost::intrusive_ptr<CMaterial> positionMaterial(IVideoDriver& driver)
{
    return testsupport::makeMaterial(driver,
                                     testsupport::makeRenderer(driver, testsupport::makeShader(driver, {EVA_POSITION})));
}

class DrawBatch : public ::testing::Test
{
protected:
    // Table tests also call this inside their loops, so that each case starts on a new driver with
    // an empty batch and the ring at 0.
    void SetUp() override
    {
        material.reset(); // before the driver whose manager made it
        driver.reset(new CRecordingVideoDriver({320, 240}), false);
        driver->setFeatureFlag(EVFF_BATCHING, true);
        material = positionMaterial(*driver);
        driver->setMaterial(material, 0);
    }
    // Counts draws that reached the driver's implementation. An appended draw adds nothing until
    // its batch is flushed.
    std::size_t draws() const { return driver->countOf(K::Draw); }

    boost::intrusive_ptr<CRecordingVideoDriver> driver;
    // Declared after the driver so that it is destroyed first, the same order that SetUp keeps by
    // hand.
    boost::intrusive_ptr<CMaterial> material;
};

} // namespace

TEST_F(DrawBatch, TriangleDrawsUpToTheVertexLimitAreAppendedLargerOnesDrawnAtOnce)
{
    ASSERT_EQ(driver->getMaxBatchVertices(), 175u);
    // The meshes have 175 and 176 vertices, but the small one is drawn with 174, which is 58 whole
    // triangles.
    const SMesh small = makeMesh(*driver, 175);
    const SMesh large = makeMesh(*driver, 176);
    EXPECT_TRUE(driver->draw(small.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 174)));
    EXPECT_EQ(draws(), 0u);
    // The draw has no indices of its own; the batch makes one for each vertex of a triangle list,
    // so both counts are 174.
    EXPECT_EQ(driver->getPendingBatchIndexCount(), 174u);
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 174u);

    // 176 vertices: the pending batch goes first, then the draw itself.
    EXPECT_TRUE(driver->draw(large.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 176)));
    const auto calls = driver->callsOf(K::Draw);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Values[2], 174u); // the batch: 16-bit indexed triangles
    EXPECT_EQ(calls[0].Values[6], u32(EIT_16BIT));
    EXPECT_EQ(calls[1].Values[2], 176u);
    // The large draw went straight out and left nothing behind in the batch.
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 0u);
}

TEST_F(DrawBatch, ExactlyTheVertexLimitIsStillAppended)
{
    struct SCase
    {
        u32 Vertices;
        bool Appended;
    };
    // The limit applies to the drawn vertex range and includes 175 itself. The range need not be a
    // multiple of three: all 175 vertices are appended, though only 174 of them form whole
    // triangles.
    for (const SCase& c : {SCase{174, true}, SCase{175, true}, SCase{176, false}}) {
        SetUp();
        const SMesh mesh = makeMesh(*driver, c.Vertices);
        EXPECT_TRUE(driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, c.Vertices)));
        EXPECT_EQ(draws(), c.Appended ? 0u : 1u) << c.Vertices;
        EXPECT_EQ(driver->getPendingBatchVertexCount(), c.Appended ? c.Vertices : 0u) << c.Vertices;
    }
}

TEST_F(DrawBatch, LinesPointsAnd32BitIndicesAreNeverBatched)
{
    // Six indices of 4 bytes each, enough for the 32-bit case; the 16-bit case uses the first
    // half.
    const SMesh mesh = makeMesh(*driver, 6, 6 * 4);
    struct SCase
    {
        u16 Type;
        bool Indexed;
        u16 IndexType;
        bool Batched;
    };
    const SCase cases[] = {
        {EPT_POINTS, false, EIT_NONE, false},       {EPT_LINES, false, EIT_NONE, false},
        {EPT_LINE_STRIP, false, EIT_NONE, false},   {EPT_LINE_LOOP, false, EIT_NONE, false},
        {EPT_TRIANGLES, true, EIT_32BIT, false},    {EPT_TRIANGLES, true, EIT_16BIT, true},
        {EPT_TRIANGLES, false, EIT_NONE, true},     {EPT_TRIANGLE_STRIP, false, EIT_NONE, true},
    };
    for (const SCase& c : cases) {
        driver->clearCalls();
        // The arguments after the buffer are the byte offset, index type, index count, first
        // vertex and the vertex after the last.
        const CPrimitiveStream p = c.Indexed ? CPrimitiveStream(c.Type, mesh.Indices, 0, c.IndexType, 6, 0, 6)
                                             : CPrimitiveStream(c.Type, 0, 6);
        EXPECT_TRUE(driver->draw(mesh.Streams, p));
        EXPECT_EQ(draws(), c.Batched ? 0u : 1u) << "type " << c.Type << " index type " << c.IndexType;
        // Empties the batch so that its draw is not counted in the next case, where clearCalls
        // then removes the record.
        driver->flushPendingBatch();
    }
}

TEST_F(DrawBatch, IndicesOutsideTheDrawnRangeAreNotCopiedIntoTheBatch)
{
    SMesh mesh = makeMesh(*driver, 6, 6 * 2);
    // The draw declares vertices 0 to 5, so 900 has no counterpart among the vertices that would
    // be copied and cannot be rebased.
    const u16 indices[6] = {0, 1, 2, 3, 4, 900};
    std::memcpy(mesh.Indices->getData(), indices, sizeof(indices));
    EXPECT_TRUE(driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, mesh.Indices, 0, EIT_16BIT, 6, 0, 6)));
    // Drawn as given, not rebased into the batch.
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(driver->getPendingBatchIndexCount(), 0u);
    // An index count longer than the index data is not read past its end.
    driver->clearCalls();
    // The offset is in bytes: 6 of the 12 are skipped, which leaves three indices while the draw
    // asks for six. It therefore goes to the driver as given.
    EXPECT_TRUE(driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, mesh.Indices, 6, EIT_16BIT, 6, 0, 6)));
    EXPECT_EQ(draws(), 1u);
}

TEST_F(DrawBatch, AFullBatchIsDrawnAndTheRingMovesToTheOtherBatch)
{
    const SMesh mesh = makeMesh(*driver, 174);
    EXPECT_EQ(driver->getBatchRingIndex(), 0u);
    // 8,192 index bytes hold 4,096 indices: 23 draws of 174 fit, the 24th does not.
    for (int i = 0; i < 23; ++i)
        driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 174));
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(driver->getPendingBatchIndexCount(), 23u * 174u);
    // 23 draws hold 4,002 indices and a 24th would need 4,176, above 4,096. The full batch is
    // drawn first and the new triangles start the other one, which is why 174 are pending
    // afterwards.
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 174));
    ASSERT_EQ(draws(), 1u);
    EXPECT_EQ(driver->callsOf(K::Draw)[0].Values[2], 23u * 174u);
    EXPECT_EQ(driver->getBatchRingIndex(), 1u);
    EXPECT_EQ(driver->getPendingBatchIndexCount(), 174u);
    // With two batches in the ring, a second flush comes back to index 0.
    driver->flushPendingBatch();
    EXPECT_EQ(driver->getBatchRingIndex(), 0u);
    EXPECT_EQ(draws(), 2u);
}

TEST_F(DrawBatch, BatchedVerticesAreInWorldSpaceAndDrawnWithTheIdentity)
{
    const SMesh mesh = makeMesh(*driver, 3);
    core::CMatrix4<f32> world;
    world.setTranslation(core::vector3d<f32>(10, 20, 30));
    driver->setTransform(ETS_WORLD, world);
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    driver->setFeatureFlag(EVFF_BATCHING, false); // draws the batch before returning
    const auto calls = driver->callsOf(K::Draw);
    ASSERT_EQ(calls.size(), 1u);
    // The vertices were moved by the world transform when they were appended, so drawing them with
    // that transform again would move them twice. The caller's transform must still read back
    // unchanged.
    EXPECT_TRUE(calls[0].Matrix.isIdentity());
    EXPECT_EQ(driver->getTransform(ETS_WORLD), world);
}

TEST_F(DrawBatch, AnUnbatchableDrawGoesOutAfterThePendingBatchUnlessBypassed)
{
    struct SCase
    {
        bool Bypass;
        std::vector<u32> DrawnTypes; // after a triangle list and a line list
        u32 PendingIndices;          // after one more triangle list
    };
    // Without the bypass, the lines push out the 6 pending indices first, so only the last 6
    // remain. With it, the lines go out alone and the batch grows from 6 to 12.
    const SCase cases[] = {
        {false, {EPT_TRIANGLES, EPT_LINES}, 6},
        {true, {EPT_LINES}, 12},
    };
    for (const SCase& c : cases) {
        // A new driver for each case, since the bypass case ends with indices still pending.
        SetUp();
        driver->setFeatureFlag(EVFF_BATCH_BYPASS, c.Bypass);
        const SMesh mesh = makeMesh(*driver, 6);
        driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 6));
        driver->draw(mesh.Streams, CPrimitiveStream(EPT_LINES, 0, 6));
        std::vector<u32> types;
        for (const auto& call : driver->callsOf(K::Draw))
            types.push_back(call.Values[0]);
        EXPECT_EQ(types, c.DrawnTypes) << c.Bypass;
        // The line went out with (a copy of) the material that was set; when
        // bypassed, the baked material is current again for the batch.
        ASSERT_NE(driver->getCurrentMaterial(), nullptr);
        // After a bypassed draw the batch is still open, so its own material has to be current for
        // the next append to join it.
        if (c.Bypass)
            EXPECT_EQ(driver->getCurrentMaterial(), driver->getBatchMaterial());
        else
            EXPECT_EQ(driver->getCurrentMaterial()->getRenderer(), material->getRenderer());
        driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 6));
        // The draw count has not moved, so the last triangle list was appended in both cases.
        EXPECT_EQ(draws(), c.DrawnTypes.size()) << c.Bypass;
        EXPECT_EQ(driver->getPendingBatchIndexCount(), c.PendingIndices) << c.Bypass;
    }
}

TEST_F(DrawBatch, ABatchWithVerticesButNoIndicesIsKept)
{
    // Creates the batch without any draw, so that advance can be called on it directly.
    driver->createDefaultResources();
    scene::CAppendMeshBuffer* batch = driver->getPendingBatch();
    ASSERT_NE(batch, nullptr);
    // Reserves three vertices and no indices, a state that ordinary appends do not leave. The
    // flush must then neither draw, nor drop the vertices, nor move the ring.
    batch->advance(3, 0);
    driver->flushPendingBatch();
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
    EXPECT_EQ(driver->getBatchRingIndex(), 0u);
}

TEST_F(DrawBatch, MaterialsWithoutABakerAreDrawnAtOnce)
{
    // No shader, so no baker: nothing to batch with.
    auto bare = testsupport::bareMaterial(driver.get(), 1, 0);
    driver->setMaterial(bare, 0);
    // Without a baker no vertex layout is known for the batch, so the draw has to go straight to
    // the driver.
    EXPECT_EQ(driver->getBatchBaker(), nullptr);
    const SMesh mesh = makeMesh(*driver, 3);
    EXPECT_TRUE(driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)));
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 0u);
}

// The driver keeps its copy of the material that chose the batch in the
// process buffer heap, and gives it back when it lets the material go.
TEST_F(DrawBatch, TheMaterialCopyLivesInTheProcessBufferHeap)
{
    // SetUp left the driver holding a copy of the first material. It is released before the heap
    // is resized and counted, so that the count starts without it.
    driver->releaseCurrentMaterial();
    ASSERT_EQ(core::resizeProcessBufferHeap(1u << 16), 0);
    // The return value is used as a count of live blocks; the null argument means that only this
    // number matters here.
    const int before = core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION);
    const boost::intrusive_ptr<CMaterial> other = positionMaterial(*driver);
    driver->setMaterial(other, 0);
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before + 1);
    driver->releaseCurrentMaterial();
    // The other material is still alive here, yet the count is back to where it began, so the
    // extra block was the driver's copy and not the material itself.
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, ELL_INFORMATION), before);
    // The heap belongs to the whole process, so it is put back to size 0 for the tests that
    // follow. This has to wait until the copy has been released.
    EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
}

TEST_F(DrawBatch, AnotherLayoutIsLaidIntoTheOtherBatchBeforeItsFirstAppend)
{
    const SMesh mesh = makeMesh(*driver, 3);
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    // Three floats for the position make 12 bytes; a four-byte colour brings the second layout to
    // 16.
    EXPECT_EQ(driver->getPendingBatch()->getVertexStride(), 12u);
    // A shader with colours too: another baker, the batch drawn first and
    // laid out again.
    auto coloured = testsupport::makeMaterial(
        *driver, testsupport::makeRenderer(*driver, testsupport::makeShader(*driver, {EVA_POSITION, EVA_COLOR0})));
    // Setting the material is enough to draw the pending batch, because its vertices were laid out
    // by the old baker. The ring moves from 0 to 1, and the flush below brings it back to 0.
    driver->setMaterial(coloured, 0);
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(driver->getPendingBatch()->getVertexStride(), 16u);
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    driver->flushPendingBatch();
    EXPECT_EQ(draws(), 2u);
    // The ring moved on to the batch still laid out for positions only: it
    // takes the coloured layout before the next append.
    EXPECT_EQ(driver->getBatchRingIndex(), 0u);
    // The flag marks a batch whose layout is still to be replaced. It stays set until the next
    // append, which lays the batch out first and then clears the flag.
    EXPECT_NE(driver->getStateFlags() & EVSF_BATCH_REPLACED, 0u);
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3));
    EXPECT_EQ(driver->getStateFlags() & EVSF_BATCH_REPLACED, 0u);
    EXPECT_EQ(driver->getPendingBatch()->getVertexStride(), 16u);
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 3u);
}

TEST_F(DrawBatch, EmptyDrawsAndPrimitiveCountChecks)
{
    const SMesh mesh = makeMesh(*driver, 3);
    // A draw with no vertices reports false and leaves the batch as it was.
    EXPECT_FALSE(driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, 0, 0)));
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 0u);
    // The recording driver keeps the default limit, which lets even the largest 32-bit count
    // through.
    EXPECT_TRUE(driver->checkPrimitiveCount(0xffffffffu));
}

// ---------------------------------------------------------------------------
// Immediate-mode geometry through the base implementation

namespace {

class ImmediateDrawing : public ::testing::Test
{
protected:
    // Batching is not switched on here, so each draw is recorded at once.
    void SetUp() override { driver.reset(new CRecordingVideoDriver({320, 240}), false); }
    // EXPECT_EQ does not stop the test, so at(0) throws when nothing was drawn instead of reading
    // past the end of an empty list.
    CRecordingVideoDriver::SCall onlyDraw() const
    {
        const auto calls = driver->callsOf(K::Draw);
        EXPECT_EQ(calls.size(), 1u);
        return calls.at(0);
    }

    boost::intrusive_ptr<CRecordingVideoDriver> driver;
};

} // namespace

TEST_F(ImmediateDrawing, LinesTrianglesAndBoxesDrawIndexedLineLists)
{
    // The recording driver records the line operations by name; the base
    // versions are called directly and go through draw3DLines.
    IVideoDriver& base = *driver;
    const core::vector3d<f32> positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const u16 indices[4] = {0, 1, 1, 2};
    const SColor colors[3];
    // Naming IVideoDriver in the call skips virtual dispatch and runs the base version, which
    // would otherwise be hidden by the recording override.
    base.IVideoDriver::draw3DLines(positions, indices, colors, 3, 2);
    auto d = onlyDraw();
    EXPECT_EQ(d.Values[0], u32(EPT_LINES));
    EXPECT_EQ(d.Values[2], 4u); // 2 lines
    EXPECT_EQ(d.Values[4], 3u); // over 3 vertices
    EXPECT_EQ(d.Values[6], u32(EIT_16BIT));

    struct SCase
    {
        const char* Name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*Call)(IVideoDriver&);
        u32 Vertices;
        u32 Lines;
    };
    const SCase cases[] = {
        {"triangle", [](IVideoDriver& v) {
             // Only this outer call is fixed to the base version. The draw3DLines call inside it
             // is still virtual, so it lands in the recording driver as Draw3DLines with its
             // vertex and line counts.
             v.IVideoDriver::draw3DTriangle(core::triangle3d<f32>({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), SColor());
         }, 3, 3},
        {"box", [](IVideoDriver& v) {
             // A box has 8 corners joined by 12 edges, so the corners are shared through indices
             // instead of being repeated for each line.
             v.IVideoDriver::draw3DBox(core::aabbox3d<f32>({0, 0, 0}, {1, 2, 3}), SColor());
         }, 8, 12},
        {"2D lines", [](IVideoDriver& v) {
             const core::position2d<s32> points[3] = {{0, 0}, {10, 0}, {10, 10}};
             const u16 lineIndices[4] = {0, 1, 1, 2};
             const SColor lineColors[3];
             v.IVideoDriver::draw2DLines(points, lineIndices, lineColors, 3, 2);
         }, 3, 2},
    };
    for (const SCase& c : cases) {
        driver->clearCalls();
        c.Call(base);
        const auto lines = driver->callsOf(K::Draw3DLines);
        ASSERT_EQ(lines.size(), 1u) << c.Name;
        EXPECT_EQ(lines[0].Values[0], c.Vertices) << c.Name;
        EXPECT_EQ(lines[0].Values[1], c.Lines) << c.Name;
    }

    driver->clearCalls();
    // A single line needs no indices: its two vertices are drawn directly, so the index type is
    // EIT_NONE and the count is 2.
    base.IVideoDriver::draw3DLine({0, 0, 0}, {1, 1, 1}, SColor(255, 255, 255, 255));
    d = onlyDraw();
    EXPECT_EQ(d.Values[0], u32(EPT_LINES));
    EXPECT_EQ(d.Values[2], 2u);
    EXPECT_EQ(d.Values[6], u32(EIT_NONE));
}

TEST_F(ImmediateDrawing, LineIndicesBeyondTheVerticesDrawNothing)
{
    IVideoDriver& base = *driver;
    const core::vector3d<f32> positions[2] = {{0, 0, 0}, {1, 1, 1}};
    const SColor colors[2];
    // With two vertices the highest usable index is 1. The 7 makes the whole call draw nothing, so
    // the vertex array is not read past its end.
    const u16 indices[2] = {0, 7};
    base.IVideoDriver::draw3DLines(positions, indices, colors, 2, 1);
    EXPECT_EQ(driver->countOf(K::Draw), 0u);
}

TEST_F(ImmediateDrawing, FullScreenQuadUsesIdentityTransformsAndRestoresThem)
{
    // Three different translations, so that a transform restored into the wrong slot would show up
    // in the checks at the end.
    core::CMatrix4<f32> world, view, projection;
    world.setTranslation(core::vector3d<f32>(1, 2, 3));
    view.setTranslation(core::vector3d<f32>(4, 5, 6));
    projection.setTranslation(core::vector3d<f32>(7, 8, 9));
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_PROJECTION, projection);
    driver->clearCalls();
    const SColor corners[4] = {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0), SColor(255, 0, 0, 255),
                               SColor(255, 255, 255, 255)};
    driver->drawFullScreenQuad(corners);
    const auto d = onlyDraw();
    EXPECT_EQ(d.Values[0], u32(EPT_TRIANGLE_STRIP));
    EXPECT_EQ(d.Values[2], 4u);
    // The corners are given in the final screen space, so any transform left in place would move
    // the quad off the screen edges.
    EXPECT_TRUE(d.Matrix.isIdentity());
    EXPECT_EQ(driver->getTransform(ETS_WORLD), world);
    EXPECT_EQ(driver->getTransform(ETS_VIEW), view);
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), projection);
}

TEST_F(ImmediateDrawing, ForceCommitTextureDrawsOnePointAndKeepsBatchingAndMaterial)
{
    driver->setCapabilityFlags(driver->getCapabilityFlags() | EVCF_POINT_STREAMS);
    driver->createDefaultResources();
    ASSERT_TRUE(driver->getFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE));
    auto texture = driver->getTextureManager()->addTexture(core::dimension2d<u32>(4, 4), "t", EPF_A8R8G8B8, false);
    ASSERT_TRUE(texture);
    // A material of the test's own, so that the last check can tell whether the commit put the
    // previous material back.
    auto material = testsupport::bareMaterial(driver.get(), 1, 0);
    driver->setMaterial(material, 0);
    // Batching is on to show that the point is still drawn at once, adds nothing to the pending
    // batch and leaves the feature flag as it was.
    driver->setFeatureFlag(EVFF_BATCHING, true);
    // Another user left the shared instance on another technique map: the commit
    // starts from the renderer's defaults all the same.
    CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const auto shared = renderers.getMaterialInstance(renderers.getBuiltInMaterialRendererID(16));
    ASSERT_TRUE(shared);
    // The instance is shared, so a value left here is still there when the commit picks it up. If
    // the commit did not reset it, the point would be drawn with technique map 3 instead of 0.
    shared->setTechniqueMapIndex(3);
    driver->clearCalls();
    driver->forceCommitTexture(texture);
    EXPECT_EQ(shared->getTechniqueMapIndex(), 0);
    const auto d = onlyDraw();
    EXPECT_EQ(d.Values[0], u32(EPT_POINTS));
    EXPECT_EQ(d.Values[2], 1u);
    // The point is drawn through the point streams' own attribute map, built
    // for the force-commit renderer.
    ASSERT_NE(d.AttributeMap, nullptr);
    // An attribute map is built for one renderer, so it has to belong to the renderer that the
    // commit draws with.
    EXPECT_EQ(d.AttributeMap->getRenderer().get(), shared->getRenderer().get());
    const auto* table = d.AttributeMap->getPassMaps(0);
    // Both the table and its first entry are checked before the entry is read below.
    ASSERT_TRUE(table && *table);
    // The position is read from stream 0.
    EXPECT_EQ((*table)->Entries[EVA_POSITION], 0);
    EXPECT_TRUE(driver->getFeatureFlag(EVFF_BATCHING));
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 0u);
    EXPECT_EQ(driver->getCurrentMaterial(), material.get());
}

TEST_F(ImmediateDrawing, CaptureChecksTheTextureBeforeTheImplementation)
{
    // No texture at all is refused first, before anything could read its size.
    EXPECT_FALSE(driver->captureFramebuffer(nullptr, {0, 0}, core::rect<s32>(0, 0, 10, 10), 0, ETCMF_POSITIVE_X, false));
    auto texture = driver->getTextureManager()->addTexture(core::dimension2d<u32>(4, 4), "c", EPF_A8R8G8B8, false);
    ASSERT_TRUE(texture);
    // On a texture 4 pixels wide the last column is 3, so a destination of x = 4 lies just
    // outside.
    EXPECT_FALSE(driver->captureFramebuffer(texture, {4, 0}, core::rect<s32>(0, 0, 10, 10), 0, ETCMF_POSITIVE_X, false));
    // Face 1 exists only on a cube map, and this texture is a plain 2D one.
    EXPECT_FALSE(driver->captureFramebuffer(texture, {0, 0}, core::rect<s32>(0, 0, 10, 10), 0,
                                            E_TEXTURE_CUBE_MAP_FACE(1), false));
}

// ---------------------------------------------------------------------------
// 2D forwarders

TEST(VideoDriver2D, ForwardersDrawThroughTheDriversOwn2DDriver)
{
    boost::intrusive_ptr<CRecordingVideoDriver> driver(new CRecordingVideoDriver({320, 240}), false);
    // The 2D driver draws with built-in materials, so these are installed before it is first asked
    // for.
    testsupport::InstallTwoDBuiltIns(*driver);
    C2DDriver* twoD = driver->get2DDriver();
    ASSERT_NE(twoD, nullptr);
    // A second call returns the same object, so materials and textures set through it are kept
    // between calls.
    EXPECT_EQ(driver->get2DDriver(), twoD);
    auto texture = driver->getTextureManager()->addTexture(core::dimension2d<u32>(32, 16), "img", EPF_A8R8G8B8, false);
    driver->draw2DImage(texture, core::position2d<s32>(10, 20), core::rect<s32>(0, 0, 32, 16), nullptr,
                        SColor(255, 1, 2, 3), true);
    auto rects = driver->callsOf(K::Draw2DRectangle);
    ASSERT_EQ(rects.size(), 1u);
    // The source is 32x16 and is placed at (10, 20) without scaling, so the lower right corner is
    // (10 + 32, 20 + 16) = (42, 36).
    EXPECT_EQ(rects[0].Rect, core::rect<s32>(10, 20, 42, 36));
    // The final true asks for alpha, which selects the alpha material; the texture is then found
    // on that same material.
    EXPECT_EQ(driver->getCurrentMaterial(), twoD->getAlphaMaterial().get());
    EXPECT_EQ(twoD->getMaterialTexture(true), texture);

    IVideoDriver& base = *driver; // the recording driver hides the forwarder overloads
    base.draw2DRectangle(SColor(255, 9, 9, 9), core::rect<s32>(0, 0, 5, 5));
    EXPECT_EQ(driver->getCurrentMaterial(), twoD->getPlainMaterial().get());
    driver->draw2DPolygon(core::position2d<s32>(100, 100), 10.f, SColor(255, 255, 255, 255), 4);
    // Four corners need four lines, because the last corner is joined back to the first.
    EXPECT_EQ(driver->countOf(K::Draw2DLine), 4u);
    const std::vector<core::rect<s32>> glyphs = {core::rect<s32>(0, 0, 4, 4)};
    driver->draw2DImage(texture, core::position2d<s32>(0, 0), glyphs, {0, 5, -1, 0});
    // One rectangle came from the image, one from the plain rectangle and two from the two valid
    // uses of glyph 0.
    EXPECT_EQ(driver->countOf(K::Draw2DRectangle), 4u); // indices 5 and -1 draw nothing
    // Both materials must drop their textures, or the 2D driver would go on holding references to
    // them.
    driver->unbindTextures();
    EXPECT_FALSE(twoD->getMaterialTexture(true));
    EXPECT_FALSE(twoD->getMaterialTexture(false));
}

namespace {

// A recording driver whose 2D rectangle is a quad drawn through the draw
// entry, as the OpenGL driver draws it.
class CQuadDriver : public CRecordingVideoDriver
{
public:
    CQuadDriver() : CRecordingVideoDriver({320, 240})
    {
        // The buffer borrows m_quad and does not own it, so the array can be rewritten for each
        // rectangle without creating a new buffer.
        m_buffer = createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(m_quad), m_quad, false);
        m_streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_COLOR0));
        // Each vertex takes 16 bytes: the colour in bytes 0 to 3 and the position in bytes 4 to
        // 15. Stream 0 is the position although it lies second in memory.
        m_streams->setStream(0, SVertexStream(m_buffer, 4, EVAVT_FLOAT, 3, 16), false);
        m_streams->setStream(1, SVertexStream(m_buffer, 0, EVAVT_UBYTE, 4, 16), false);
        m_streams->setVertexCount(4);
    }
    void draw2DRectangle(const core::rect<s32>& d, const core::rect<s32>&, const SColor*,
                         const core::rect<s32>*) override
    {
        // The corners run upper left, lower left, upper right, lower right, the order a triangle
        // strip needs to cover the rectangle with two triangles.
        const f32 xs[4] = {f32(d.UpperLeftCorner.X), f32(d.UpperLeftCorner.X), f32(d.LowerRightCorner.X),
                           f32(d.LowerRightCorner.X)};
        const f32 ys[4] = {f32(d.UpperLeftCorner.Y), f32(d.LowerRightCorner.Y), f32(d.UpperLeftCorner.Y),
                           f32(d.LowerRightCorner.Y)};
        for (int i = 0; i < 4; ++i) {
            const f32 p[3] = {xs[i], ys[i], 0.f};
            // Skips the four colour bytes at the start of each 16-byte vertex, which stay 0.
            std::memcpy(m_quad + i * 16 + 4, p, 12);
        }
        // Going through draw and not drawImpl is what lets the quad be batched. An append copies
        // the four vertices, so the next rectangle may overwrite m_quad.
        draw(m_streams, CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
    }

private:
    // Declared before the buffer and the streams, so it is destroyed after them and the borrowed
    // pointer stays valid while they exist.
    u8 m_quad[64] = {};
    boost::intrusive_ptr<IBuffer> m_buffer;
    boost::intrusive_ptr<CVertexStreams> m_streams;
};

} // namespace

TEST(VideoDriver2D, BatchedQuadsShareOneDrawUntilTheTextureChanges)
{
    boost::intrusive_ptr<CQuadDriver> driver(new CQuadDriver(), false);
    testsupport::installBatchable2DBuiltIns(*driver, {EVA_POSITION, EVA_COLOR0});
    auto a = driver->getTextureManager()->addTexture(core::dimension2d<u32>(8, 8), "a", EPF_A8R8G8B8, false);
    auto b = driver->getTextureManager()->addTexture(core::dimension2d<u32>(8, 8), "b", EPF_A8R8G8B8, false);
    driver->setFeatureFlag(EVFF_BATCHING, true);
    for (int i = 0; i < 50; ++i)
        driver->draw2DImage(a, core::position2d<s32>(i, 0), core::rect<s32>(0, 0, 8, 8), nullptr);
    EXPECT_EQ(driver->countOf(K::Draw), 0u);
    // 50 quads of 4 vertices give 200, and 6 indices for each quad give 300.
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 200u);
    EXPECT_EQ(driver->getPendingBatchIndexCount(), 300u); // two triangles a quad
    // Another texture: the quads drawn with the first one go out first.
    driver->draw2DImage(b, core::position2d<s32>(0, 0), core::rect<s32>(0, 0, 8, 8), nullptr);
    EXPECT_EQ(driver->countOf(K::Draw), 1u);
    EXPECT_EQ(driver->getPendingBatchVertexCount(), 4u);
    // Switching batching off flushes what is pending, so the quad with the second texture becomes
    // the second draw, with its 6 indices.
    driver->setFeatureFlag(EVFF_BATCHING, false);
    ASSERT_EQ(driver->countOf(K::Draw), 2u);
    EXPECT_EQ(driver->callsOf(K::Draw)[1].Values[2], 6u);
}

namespace {

// Keeps the positions and indices of every draw it receives.
class CCapturingDriver : public CRecordingVideoDriver
{
public:
    CCapturingDriver() : CRecordingVideoDriver({320, 240}) {}
    // Copies the contents before passing the draw on. Both lists are cleared first, so after
    // several draws they hold the last one.
    bool drawImpl(const boost::intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& p,
                  CDriverBinding** binding) override
    {
        Positions.clear();
        Indices.clear();
        const CVertexStreams::SStream* s = streams->findStream(EVA_POSITION);
        const u8* data = static_cast<const u8*>(s->Buffer->getData());
        for (u32 v = p.VertexStart; v < p.VertexEnd; ++v) {
            core::vector3d<f32> x;
            // A position is found at the stream's offset plus v times its stride, so interleaved
            // layouts are read correctly. memcpy avoids relying on the alignment of the data.
            std::memcpy(&x.X, data + s->Offset + v * s->Stride, 12);
            Positions.push_back(x);
        }
        if (p.IndexBuffer) {
            const u8* ix = static_cast<const u8*>(p.IndexBuffer->getData());
            // Reads the indices as 16-bit values, the type that batches are drawn with.
            for (u32 i = 0; i < p.IndexCount; ++i) {
                u16 v;
                std::memcpy(&v, ix + p.Offset + i * 2, 2);
                Indices.push_back(v);
            }
        }
        return CRecordingVideoDriver::drawImpl(streams, p, binding);
    }

    std::vector<core::vector3d<f32>> Positions;
    std::vector<u16> Indices;
};

} // namespace

TEST(DrawBatchContents, AppendedDrawsAreRebasedIntoWorldSpaceTriangleLists)
{
    boost::intrusive_ptr<CCapturingDriver> driver(new CCapturingDriver(), false);
    driver->setFeatureFlag(EVFF_BATCHING, true);
    driver->setMaterial(positionMaterial(*driver), 0);
    SMesh mesh = makeMesh(*driver, 6, 3 * 2); // vertex v at (v, 2v, 0)
    const u16 indices[3] = {5, 4, 3};
    std::memcpy(mesh.Indices->getData(), indices, sizeof(indices));

    // An indexed triangle over vertices 3..5, moved by the world transform.
    core::CMatrix4<f32> world;
    world.setTranslation(core::vector3d<f32>(100, 0, 0));
    driver->setTransform(ETS_WORLD, world);
    // The draw covers vertices 3 to 5, so 3 is subtracted from each index and 5, 4, 3 become 2, 1,
    // 0. Vertex 3 at (3, 6, 0) moves to (103, 6, 0).
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLES, mesh.Indices, 0, EIT_16BIT, 3, 3, 6));
    // A strip of 4 vertices (two triangles) with the identity.
    driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
    // The batch already holds three vertices, so strip vertices 0 to 3 become 3 to 6. The
    // triangles (0, 1, 2) and (1, 3, 2) are stored as 3, 4, 5 and 4, 6, 5.
    driver->draw(mesh.Streams, CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
    driver->flushPendingBatch();

    // The first three positions carry the translation by 100 and the other four do not, so one
    // batch can mix draws made under different world transforms.
    const std::vector<core::vector3d<f32>> positions = {{103, 6, 0}, {104, 8, 0}, {105, 10, 0},
                                                        {0, 0, 0},   {1, 2, 0},   {2, 4, 0},
                                                        {3, 6, 0}};
    EXPECT_EQ(driver->Positions, positions);
    // The second strip triangle keeps the winding of the first: (1, 3, 2).
    const std::vector<u16> expected = {2, 1, 0, 3, 4, 5, 4, 6, 5};
    EXPECT_EQ(driver->Indices, expected);
}

namespace {

class CSmallDriver : public CRecordingVideoDriver
{
public:
    // A limit this low lets the test step from an accepted count to a refused one.
    u32 getMaximalPrimitiveCount() const override { return 4; }
};

} // namespace

TEST(DrawBatchContents, PrimitiveCountAboveTheMaximumIsLoggedAndRefused)
{
    videotest::RecordingLogger log;
    boost::intrusive_ptr<CSmallDriver> driver(new CSmallDriver(), false);
    // The limit itself is still accepted, and the single log entry below shows that this call
    // logged nothing.
    EXPECT_TRUE(driver->checkPrimitiveCount(4));
    EXPECT_FALSE(driver->checkPrimitiveCount(5));
    ASSERT_EQ(log.entries.size(), 1u);
    // The text is compared letter for letter, spelling included, so a change to the message has to
    // be made here as well.
    EXPECT_EQ(log.entries[0].text, "Could not draw triangles, too many primitives(5), maxium is 4.");
    EXPECT_EQ(log.entries[0].level, int(ELL_ERROR));
}
