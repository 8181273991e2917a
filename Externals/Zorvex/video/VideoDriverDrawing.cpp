// The driver base's drawing entry: the pending batch of small triangle draws
// (appended through the current material's baker),
// immediate-mode lines, boxes, triangles and the full-screen quad, the
// framebuffer-capture front end, forced texture uploads and the 2D drawing
// forwarders.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "zorvex/IDevice.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/immediateGeometry.h"
#include "BatchIndexRange.h"

namespace zorvex::video {

namespace {

constexpr u32 allAttributes(std::initializer_list<u32> attributes)
{
    // Turns attribute numbers into bits: 0 and 2 give 1 | 4 = 5.
    u32 mask = 0;
    for (u32 a : attributes)
        mask |= 1u << a;
    return mask;
}

// Every vertex attribute: what the pending batches can lay out.
constexpr u32 ALL_ATTRIBUTES = (1u << SAttributeStreamTable::ENTRY_COUNT) - 1;

// Whether two append buffers are laid out alike.
bool sameLayout(const scene::CAppendMeshBuffer& a, const scene::CAppendMeshBuffer& b)
{
    // Both parts are needed, as two different attribute lists can add up to the same stride.
    return a.getVertexStride() == b.getVertexStride() && a.getAttributeList() == b.getAttributeList();
}

// Points an immediate buffer at caller memory for one draw and back at what
// it held before when the draw is done, so that no buffer keeps an address
// into the caller's stack.
class CBorrowedData
{
public:
    // Size and address are read in the initialiser list, before the body replaces them. A null
    // buffer is accepted and turns both constructor and destructor into no-ops.
    CBorrowedData(const boost::intrusive_ptr<IBuffer>& buffer, u32 size, const void* data)
        : m_buffer(buffer), m_oldSize(buffer ? buffer->getSize() : 0), m_oldData(buffer ? buffer->getData() : nullptr)
    {
        if (m_buffer) {
            // The buffer does not own the borrowed memory, so it will not try to free an array on
            // the caller's stack.
            m_buffer->reset(size, const_cast<void*>(data), false);
            // Two draws in a row can pass the same stack address with different contents, so the
            // address alone would not show that the data changed.
            m_buffer->markDirty();
        }
    }
    // Runs when the scope ends, early returns included. The borrowed array must be declared before
    // this object, so that it is still alive here.
    ~CBorrowedData()
    {
        if (m_buffer) {
            m_buffer->reset(m_oldSize, m_oldData, false);
            m_buffer->markDirty();
        }
    }
    // A copy would put the old data back a second time, possibly in the middle of a later borrow.
    CBorrowedData(const CBorrowedData&) = delete;
    CBorrowedData& operator=(const CBorrowedData&) = delete;

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    u32 m_oldSize;
    void* m_oldData;
};

} // namespace

// Tells whether a draw stays within its declared vertices, VertexEnd being exclusive. The baker is
// given just this range, so drawBatched() asks here before it batches anything.
bool indicesInsideRange(const CPrimitiveStream& p)
{
    // Without an index buffer the vertices are used in order, so the count has to match the range
    // exactly.
    if (!p.IndexBuffer)
        return p.IndexCount == p.VertexEnd - p.VertexStart;
    // Indices are taken as 16-bit, so callers check IndexType first. Offset 6 with 9 indices needs
    // 6 + 18 = 24 bytes, and the 64-bit sum cannot wrap past the size test.
    const u64 end = u64(p.Offset) + u64(p.IndexCount) * 2;
    if (end > p.IndexBuffer->getSize())
        return false;
    const u8* data = static_cast<const u8*>(p.IndexBuffer->mapRead(0));
    if (!data)
        return false;
    bool inside = true;
    // Stops at the first index outside the range through the loop condition rather than a return,
    // so that unmap() below is reached either way.
    for (u32 i = 0; inside && i < p.IndexCount; ++i) {
        u16 v;
        // Copied byte by byte because Offset need not be a multiple of two.
        std::memcpy(&v, data + p.Offset + u64(i) * 2, 2);
        inside = v >= p.VertexStart && v < p.VertexEnd;
    }
    p.IndexBuffer->unmap();
    return inside;
}

// ---------------------------------------------------------------------------
// Default resources

void IVideoDriver::createDefaultResources()
{
    // Gives the pool its first buffer to lend; a temporary bindVertexStreams() call makes one as
    // well if it finds the pool empty.
    if (bindingBuffers.empty())
        bindingBuffers.push_back(createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, false));
    // An implementation may have made its own immediate buffers and streams
    // already; those are kept.
    if (!immediateVertexBuffer)
        immediateVertexBuffer = createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, false);
    if (!immediateColorBuffer)
        immediateColorBuffer = createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, false);
    if (!immediateIndexBuffer)
        immediateIndexBuffer = createBuffer(EBT_INDEX, EBU_CLIENT, 0, nullptr, false);

    if ((capabilityFlags & EVCF_POINT_STREAMS) && !pointStreams) {
        // Static because the buffer refers to this memory without owning it, long after this
        // function has returned.
        static f32 origin[3] = {0.f, 0.f, 0.f};
        boost::intrusive_ptr<IBuffer> point = createBuffer(EBT_VERTEX, EBU_CLIENT, 12, origin, false);
        pointStreams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
        if (pointStreams && point) {
            pointStreams->setStream(0, SVertexStream(point, 0, EVAVT_FLOAT, 3, 12), false);
            pointStreams->setVertexCount(1);
            // Set only once the single-point geometry exists; forceCommitTexture() does nothing
            // without this flag.
            featureFlags |= EVFF_FORCE_COMMIT_TEXTURE;
        }
    }

    if (!immediateStreams3D) {
        immediateStreams3D = CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_COLOR0}));
        if (immediateStreams3D) {
            // One interleaved vertex of 16 bytes: the colour in bytes 0 to 3, the position in
            // bytes 4 to 15. immediate::SColoredVertex must keep this layout.
            immediateStreams3D->setStream(0, SVertexStream(immediateVertexBuffer, 4, EVAVT_FLOAT, 3, 16), false);
            immediateStreams3D->setStream(1, SVertexStream(immediateVertexBuffer, 0, EVAVT_UBYTE, 4, 16), false);
        }
    }
    if (!immediateStreams3DSplit) {
        immediateStreams3DSplit = CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_COLOR0}));
        if (immediateStreams3DSplit) {
            // Positions and colours sit in separate buffers with strides of 12 and 4, so
            // draw3DLines() can use the caller's arrays as they are, without interleaving them.
            immediateStreams3DSplit->setStream(0, SVertexStream(immediateVertexBuffer, 0, EVAVT_FLOAT, 3, 12), true);
            immediateStreams3DSplit->setStream(1, SVertexStream(immediateColorBuffer, 0, EVAVT_UBYTE, 4, 4), true);
        }
    }
    if (!immediateStreams2D) {
        immediateStreams2D =
            CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0}));
        if (immediateStreams2D) {
            // One vertex takes 24 bytes: texture coordinates at 0, colour at 8, position at 12.
            immediateStreams2D->setStream(0, SVertexStream(immediateVertexBuffer, 12, EVAVT_FLOAT, 3, 24), false);
            immediateStreams2D->setStream(1, SVertexStream(immediateVertexBuffer, 0, EVAVT_FLOAT, 2, 24), false);
            immediateStreams2D->setStream(2, SVertexStream(immediateVertexBuffer, 8, EVAVT_UBYTE, 4, 24), false);
        }
    }

    // The two pending batches, used in turn. The layout of the current
    // baker is laid into them before the next append (state bit 0x8).
    if (batchRing.empty()) {
        // Used when there is no device to ask: 65536 bytes of vertices and 8192 bytes of indices,
        // which is 4096 indices of 16 bits or 1365 whole triangles.
        u32 vertexBytes = 0x10000, indexBytes = 0x2000;
        if (device) {
            vertexBytes = device->getCreationParameters().PendingBatchVertexBytes;
            indexBytes = device->getCreationParameters().PendingBatchIndexBytes;
        }
        for (int i = 0; i < 2; ++i)
            batchRing.push_back(new scene::CAppendMeshBuffer(vertexBytes, indexBytes, this, EBU_CLIENT, ALL_ATTRIBUTES));
        batchRingIndex = 0;
        pendingBatch = batchRing[0].get();
        // The new buffers are laid out for every attribute, not for the current baker, so the flag
        // makes rebindBatchBaker() lay them out before the first append.
        stateFlags |= EVSF_BATCH_REPLACED;
    }
}

void IVideoDriver::buildPointAttributeMaps()
{
    // A filled first slot means the work is done. Until the point streams and the renderer manager
    // exist nothing is built, and a later call tries again.
    if (pointAttributeMaps[0] || !pointStreams || !materialRendererManager)
        return;
    // Built for the renderer of built-in material 16 on the first forced
    // commit: asking for a built-in id earlier would load the built-in
    // effects before the effects file can be found.
    const u16 id = materialRendererManager->getBuiltInMaterialRendererID(16);
    const boost::intrusive_ptr<CMaterialRenderer> renderer = materialRendererManager->getMaterialRenderer(id);
    if (!renderer)
        return;
    const boost::intrusive_ptr<CMaterialVertexAttributeMap> map = CMaterialVertexAttributeMap::create(renderer, pointStreams);
    // The slots share one map, as there is a single point geometry to describe.
    for (auto& slot : pointAttributeMaps)
        slot = map;
}

void IVideoDriver::destroyDriverResources()
{
    pointStreams.reset();
    for (auto& slot : pointAttributeMaps)
        slot.reset();
    // Goes together with pointStreams: the flag promises geometry that has just been released, and
    // createDefaultResources() sets it again.
    featureFlags &= ~u32(EVFF_FORCE_COMMIT_TEXTURE);
    immediateStreams3D.reset();
    immediateStreams3DSplit.reset();
    immediateStreams2D.reset();
    immediateVertexBuffer.reset();
    immediateColorBuffer.reset();
    immediateIndexBuffer.reset();
    bindingBuffers.clear();
    // The batches may still be mapped from an unfinished append, so they are unmapped before the
    // ring lets go of them. Their pending triangles are not drawn.
    for (const boost::intrusive_ptr<scene::CAppendMeshBuffer>& batch : batchRing)
        batch->unmap();
    batchRing.clear();
    // A plain pointer into batchRing, so it has to be cleared along with the ring. An empty ring
    // is also what makes drawBatched() build the resources anew.
    pendingBatch = nullptr;
    batchRingIndex = 0;
    batchBaker.reset();
    batchMaterial.reset();
    batchedMaterialCopy.reset();
    batchedMaterial = nullptr;
    if (own2DDriver) {
        // The 2D driver made by get2DDriver() is released here; the one belonging to the device is
        // never stored in own2DDriver and so is left alone.
        own2DDriver->drop();
        own2DDriver = nullptr;
    }
    // Managers the driver made for itself are emptied of what it put there:
    // its light and fog parameters go, and no texture keeps a library object.
    if (stateFlags & EVSF_OWNS_TEXTURE_MANAGERS) {
        // 0xffff as the base means the light parameters are not registered, so there is nothing to
        // take back.
        if (globalParameters && dynamicLightParameterBase != 0xffff) {
            // The uses must be dropped before removeUnusedParameters() below, which clears just
            // those definitions whose count has reached zero.
            for (u16 id : m_usedParameters)
                globalParameters->dropParameter(id);
            m_usedParameters.clear();
            dynamicLightParameterBase = 0xffff;
            dynamicLightCount = 0;
            sceneAmbientLightParameter = 0xffff;
            for (u16& id : fogColorParameters)
                id = 0xffff;
            globalParameters->removeUnusedParameters();
        }
        if (textureManager)
            textureManager->unbindAllTextures();
    }
    // Shader programs belong to the library context that is going away.
    if (shaderManager)
        shaderManager->onDriverReset();
}

// ---------------------------------------------------------------------------
// Drawing entry and the pending batch

bool IVideoDriver::checkPrimitiveCount(u32 count) const
{
    // The maximum itself is still accepted; one more is logged and refused.
    const u32 maximum = getMaximalPrimitiveCount();
    if (count <= maximum)
        return true;
    core::logf(ELL_ERROR, "Could not draw triangles, too many primitives(%u), maxium is %u.", count, maximum);
    return false;
}

bool IVideoDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives,
                        CDriverBinding** binding, const boost::intrusive_ptr<IReferenceCounted>&)
{
    // False here means there was nothing to draw. The unnamed last argument is not used.
    if (!streams || primitives.IndexCount == 0)
        return false;
    // With batching on, the triangles may merely be stored and reach drawImpl() later, when the
    // batch is flushed.
    if (featureFlags & EVFF_BATCHING)
        return drawBatched(streams, primitives, binding);
    return drawImpl(streams, primitives, binding);
}

void IVideoDriver::getBatchSourceTable(const CVertexStreams& streams, u8* table) const
{
    // 255 marks an attribute for which the source has no stream.
    std::memset(table, 255, SAttributeStreamTable::ENTRY_COUNT);
    // With a map set, its table is the one that counts. If it has no table for the technique, the
    // entries stay 255 and the stream order below is not used instead.
    if (currentVertexAttributeMap) {
        // The map's table for the batched technique's first pass.
        if (const auto* maps = currentVertexAttributeMap->getPassMaps(batchedTechnique); maps && *maps)
            std::memcpy(table, (*maps)->Entries, SAttributeStreamTable::ENTRY_COUNT);
        return;
    }
    // Without a map, each attribute gets the position of its stream: streams for attributes 0 and
    // 3 give table[0] = 0 and table[3] = 1.
    u8 i = 0;
    for (const CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s, ++i)
        if (s->Attribute < SAttributeStreamTable::ENTRY_COUNT)
            table[s->Attribute] = i;
}

void IVideoDriver::rebindBatchBaker()
{
    // The flag is raised when pendingBatch becomes a buffer with a different layout, so the usual
    // draw pays for one test and leaves here.
    if (!(stateFlags & EVSF_BATCH_REPLACED))
        return;
    stateFlags &= ~u32(EVSF_BATCH_REPLACED);
    if (batchBaker && pendingBatch)
        batchBaker->setupAppendBuffer(*pendingBatch);
}

bool IVideoDriver::drawBatched(const boost::intrusive_ptr<CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    if (batchRing.empty())
        createDefaultResources();
    // A batch taken over since the baker laid out the last one gets its layout.
    rebindBatchBaker();
    scene::CAppendMeshBuffer* batch = pendingBatch;
    // A reversed range becomes the largest number, which fails the capacity test below and sends
    // the draw down the direct path.
    const u32 range = primitives.VertexEnd >= primitives.VertexStart ? primitives.VertexEnd - primitives.VertexStart
                                                                     : 0xffffffffu;
    const u32 count = primitives.getPrimitiveCount();

    // Only with a baker, its baked material and the copy of the material
    // that chose it: a material whose shader has no baker is drawn as it is.
    // The baker reads vertices by 16-bit numbers.
    bool batchable = batch && batchBaker && batchMaterial && batchedMaterialCopy &&
                     !batch->getAttributeList().empty() && batch->getVertexStride() != 0;
    // Kept apart from the test above because it divides by the stride, which is known to be
    // non-zero only now. A capacity of 65536 bytes at a stride of 32 holds 2048 vertices. The
    // order inside matters too: the index type is checked before indicesInsideRange() reads 16-bit
    // values, and that scan, the costliest test, comes last.
    if (batchable)
        batchable = batch->getVertexCapacity() / batch->getVertexStride() >= range &&
                    u64(batch->getIndexCapacity() / batch->getIndexSize()) >= u64(count) * 3 &&
                    range <= maxBatchVertices && primitives.PrimitiveType > EPT_LINES &&
                    primitives.PrimitiveType <= EPT_TRIANGLES &&
                    (!primitives.IndexBuffer || primitives.IndexType == EIT_16BIT) && count != 0 &&
                    primitives.VertexEnd <= 0xffff && indicesInsideRange(primitives);

    if (!batchable) {
        // Normally the batch is flushed first so that triangles submitted earlier are also drawn
        // earlier. With the bypass flag this draw overtakes them, and the batch stays pending.
        const bool bypass = (featureFlags & EVFF_BATCH_BYPASS) != 0;
        if (!bypass)
            drawPendingBatch();
        // Drawn with the material that was set, not the baked one (their
        // states are alike: a bypassed batch stays pending).
        if (batchedMaterialCopy)
            bindMaterial(batchedMaterialCopy.get(), batchedTechnique, currentVertexAttributeMap, false);
        const bool drawn = drawImpl(streams, primitives, binding);
        // The batch goes on with the baked material.
        if (bypass && batchMaterial)
            bindMaterial(batchMaterial.get(), 0, currentVertexAttributeMap, false);
        return drawn;
    }

    // The draw fits an empty batch, as checked above, but not what is left of this one. Flushing
    // moves pendingBatch on to the next buffer in the ring, so its layout is brought up to date
    // and the local pointer reloaded; the old one must not be appended to any more.
    if (!batch->fits(range, count)) {
        drawPendingBatch();
        rebindBatchBaker();
        batch = pendingBatch;
    }
    // Both stay mapped across appends; drawPendingBatch() unmaps them before drawing.
    batch->mapVertices();
    batch->mapIndices();
    u8 table[SAttributeStreamTable::ENTRY_COUNT];
    getBatchSourceTable(*streams, table);
    // The places where this draw is appended. With 640 vertex bytes used at a stride of 32 and 120
    // index bytes used at 2 bytes each, baking starts at vertex 20 and triangle 20. Both must be
    // read before advance() moves them.
    const u32 usedVertices = batch->getUsedVertexBytes() / batch->getVertexStride();
    const u32 usedTriangles = batch->getUsedIndexBytes() / batch->getIndexSize() / 3;
    batchBaker->bake(*streams, primitives, batchedMaterialCopy.get(), batchedTechnique, table,
                     *batch->getVertexStreams(), batch->getPrimitiveStream(), batchMaterial.get(),
                     batchBaker->getAttributeStreamTable()->Entries, this, primitives.VertexStart,
                     primitives.VertexEnd, 0, count, usedVertices, usedTriangles, 0xffffffffu);
    // Counts the new vertices and triangles as used only after baking. Without it the next draw
    // would overwrite them, and a flush would leave them out.
    batch->advance(range, count);
    return true;
}

// Draws what has been collected and moves on to the next buffer in the ring. It can be called at
// any time: with no batch, or an empty one, it returns true without drawing.
bool IVideoDriver::drawPendingBatch()
{
    scene::CAppendMeshBuffer* batch = pendingBatch;
    // A batch laid out for no attribute holds nothing.
    if (!batch || batch->getVertexStride() == 0)
        return true;
    // The mappings are closed before the buffers are used for drawing; the next append maps them
    // again.
    batch->unmap();
    const u32 vertices = batch->getUsedVertexBytes() / batch->getVertexStride();
    const u32 indices = batch->getUsedIndexBytes() / batch->getIndexSize();
    if (vertices == 0 || indices == 0)
        return true;
    // The append buffer tracks just the bytes used, so the draw call is filled in here from those:
    // 640 bytes at a stride of 32 give the vertex range 0 to 20.
    CPrimitiveStream& primitives = batch->getPrimitiveStream();
    primitives.IndexType = EIT_16BIT;
    primitives.IndexCount = indices;
    primitives.VertexStart = 0;
    primitives.VertexEnd = vertices;
    batch->getVertexStreams()->setVertexCount(vertices);
    // The same buffers are refilled for every round, so each flush has to announce that their
    // contents changed.
    if (primitives.IndexBuffer)
        primitives.IndexBuffer->markDirty();
    if (batch->getVertexBuffer())
        batch->getVertexBuffer()->markDirty();

    // Nothing is pending while the batch is drawn: the state changes that
    // binding its material and drawing make flush nothing.
    pendingBatch = nullptr;
    // The batch is drawn with the baked material; a draw drawn at once may
    // have made another one current.
    if (batchMaterial && currentMaterial != batchMaterial.get())
        bindMaterial(batchMaterial.get(), 0, currentVertexAttributeMap);
    // Batched vertices are already in world space. The append buffer's
    // streams are indexed by attribute, which is how the draw reads streams
    // without a map.
    const core::CMatrix4<f32> world = getTransform(ETS_WORLD);
    // With an identity world matrix both transform changes are skipped.
    const bool replaceWorld = !world.isIdentity();
    if (replaceWorld)
        setTransform(ETS_WORLD, core::CMatrix4<f32>());
    // Set aside for this one drawImpl() call and put back right after, as it describes the streams
    // of the caller's material rather than those of the append buffer.
    const CMaterialVertexAttributeMap* map = currentVertexAttributeMap;
    currentVertexAttributeMap = nullptr;
    drawImpl(batch->getVertexStreams(), primitives, nullptr);
    currentVertexAttributeMap = map;
    if (replaceWorld)
        setTransform(ETS_WORLD, world);

    // Emptied only after drawImpl() has read it, and before it can become the pending batch again.
    batch->clear();
    // Gives the driver its batch back even if the ring has been emptied; normally the lines below
    // replace it with the next one.
    pendingBatch = batch;
    if (batchRing.empty())
        return true;
    // Moves on in turn, 0, 1, 0 with the two default buffers, so new triangles do not go into the
    // buffer that was drawn last.
    batchRingIndex = (batchRingIndex + 1) % u32(batchRing.size());
    pendingBatch = batchRing[batchRingIndex].get();
    // A ring buffer keeps the layout of the baker that last set it up. If it differs from the one
    // just drawn, rebindBatchBaker() has to redo it before the next append.
    if (!sameLayout(*batch, *pendingBatch))
        stateFlags |= EVSF_BATCH_REPLACED;
    return true;
}

u32 IVideoDriver::getPendingBatchVertexCount() const
{
    // A batch without a layout has a stride of zero, so it counts as empty instead of being
    // divided by.
    return pendingBatch && pendingBatch->getVertexStride() ? pendingBatch->getUsedVertexBytes() /
                                                                 pendingBatch->getVertexStride()
                                                           : 0;
}

u32 IVideoDriver::getPendingBatchIndexCount() const
{
    return pendingBatch ? pendingBatch->getUsedIndexBytes() / pendingBatch->getIndexSize() : 0;
}

// ---------------------------------------------------------------------------
// Immediate-mode drawing

void IVideoDriver::drawImmediate(const boost::intrusive_ptr<CVertexStreams>& streams,
                                 const CPrimitiveStream& primitives)
{
    // The streams are still null if createDefaultResources() could not allocate them; the shape is
    // then left out without an error.
    if (streams)
        draw(streams, primitives, nullptr);
}

void IVideoDriver::draw3DLine(const core::vector3d<f32>& start, const core::vector3d<f32>& end, SColor color)
{
    // Creates the shared geometry on first use, or again after destroyDriverResources().
    if (!immediateStreams3D)
        createDefaultResources();
    const immediate::SColoredVertex vertices[2] = {{color, start}, {color, end}};
    static_assert(sizeof(vertices) == 32, "immediate vertices are 16 bytes");
    // Declared after the vertices and so destroyed before them: the buffer has let go of the array
    // by the time it leaves the stack.
    CBorrowedData data(immediateVertexBuffer, sizeof(vertices), vertices);
    if (immediateStreams3D)
        immediateStreams3D->setVertexCount(2);
    drawImmediate(immediateStreams3D, CPrimitiveStream(EPT_LINES, 0, 2));
}

void IVideoDriver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end, SColor color)
{
    // Converts the coordinates to floats at depth 0 and sets no transform, so the line goes
    // through whichever matrices are current.
    draw3DLine(core::vector3d<f32>(f32(start.X), f32(start.Y), 0.f), core::vector3d<f32>(f32(end.X), f32(end.Y), 0.f),
               color);
}

void IVideoDriver::draw3DLines(const core::vector3d<f32>* positions, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount)
{
    if (!positions || !indices || !colors || vertexCount == 0 || lineCount == 0)
        return;
    // Every index must name one of the given vertices.
    for (u32 i = 0; i < lineCount * 2; ++i)
        if (indices[i] >= vertexCount)
            return;
    if (!immediateStreams3DSplit)
        createDefaultResources();
    // The sizes follow from 12 bytes per position, 4 per colour and 4 per line, that is two 16-bit
    // indices. The 12 edges of a box make 24 indices in 48 bytes.
    CBorrowedData p(immediateVertexBuffer, vertexCount * 12, positions);
    CBorrowedData c(immediateColorBuffer, vertexCount * 4, colors);
    CBorrowedData i(immediateIndexBuffer, lineCount * 4, indices);
    if (immediateStreams3DSplit)
        immediateStreams3DSplit->setVertexCount(vertexCount);
    drawImmediate(immediateStreams3DSplit,
                  CPrimitiveStream(EPT_LINES, immediateIndexBuffer, 0, EIT_16BIT, lineCount * 2, 0, vertexCount));
}

void IVideoDriver::draw3DTriangle(const core::triangle3d<f32>& triangle, SColor color)
{
    const core::vector3d<f32> corners[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    const SColor colors[3] = {color, color, color};
    // Three shared corners and three edges: the outline is drawn, not a filled triangle.
    draw3DLines(corners, immediate::getTriangleEdgeIndices(), colors, 3, 3);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<f32>& box, SColor color)
{
    core::vector3d<f32> corners[8];
    immediate::getBoxCorners(box, corners);
    SColor colors[8];
    for (SColor& c : colors)
        c = color;
    // The 8 corners are shared by 12 edges, so 8 vertices do the work of 24.
    draw3DLines(corners, immediate::getBoxEdgeIndices(), colors, 8, 12);
}

void IVideoDriver::draw2DLines(const core::position2d<s32>* points, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount)
{
    if (!points || vertexCount == 0)
        return;
    // Scratch space from the process buffer heap: no general allocation per
    // call.
    auto* positions =
        static_cast<core::vector3d<f32>*>(core::allocProcessBuffer(sizeof(core::vector3d<f32>) * vertexCount));
    // If there is no scratch memory the lines are skipped.
    if (!positions)
        return;
    // The memory is raw, so each position is constructed in place, with the integer coordinates as
    // floats and a depth of 0.
    for (u32 i = 0; i < vertexCount; ++i)
        new (positions + i) core::vector3d<f32>(f32(points[i].X), f32(points[i].Y), 0.f);
    // Null indices or colours are rejected in there, not here, so that the scratch memory is freed
    // on that path as well.
    draw3DLines(positions, indices, colors, vertexCount, lineCount);
    // Can be freed at once because draw3DLines() gives the immediate buffers their old data back
    // before it returns.
    core::freeProcessBuffer(positions);
}

void IVideoDriver::drawFullScreenQuad(const SColor* cornerColors)
{
    if (!immediateStreams3D)
        createDefaultResources();
    // Kept as copies, since the calls below overwrite the driver's transforms.
    const core::CMatrix4<f32> world = getTransform(ETS_WORLD);
    const core::CMatrix4<f32> view = getTransform(ETS_VIEW);
    const core::CMatrix4<f32> projection = getTransform(ETS_PROJECTION);
    const core::CMatrix4<f32> identity;
    // With all three matrices at identity the corner positions reach the screen untouched by the
    // camera or the scene.
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_PROJECTION, identity);
    immediate::SColoredVertex vertices[4];
    immediate::getFullScreenQuad(cornerColors, vertices);
    {
        // The block ends the borrow before the transforms are restored, so nothing that happens
        // there can see the buffer pointing at the local vertices.
        CBorrowedData data(immediateVertexBuffer, sizeof(vertices), vertices);
        if (immediateStreams3D)
            immediateStreams3D->setVertexCount(4);
        drawImmediate(immediateStreams3D, CPrimitiveStream(EPT_TRIANGLE_STRIP, 0, 4));
    }
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

bool IVideoDriver::captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture,
                                      const core::position2d<s32>& destination, const core::rect<s32>& source,
                                      u8 mipLevel, E_TEXTURE_CUBE_MAP_FACE face, bool flag)
{
    // Worked on as copies because adjustCapture() may change both, while the caller's values are
    // const references.
    core::position2d<s32> to = destination;
    core::rect<s32> from = source;
    // False means that nothing is left to capture or that the request cannot be met, and the
    // implementation is not called.
    if (!immediate::adjustCapture(texture.get(), to, from, mipLevel, u32(face), getCurrentRenderTargetViewport()))
        return false;
    return captureFramebufferImpl(texture, to, from, mipLevel, face, flag);
}

void IVideoDriver::forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture)
{
    if (!(featureFlags & EVFF_FORCE_COMMIT_TEXTURE) || !pointStreams || !texture)
        return;
    // The shared instance of the built-in "Force Commit Texture" renderer
    // (index 16); the technique is the texture's type, and so is the index of
    // the parameter the texture goes in.
    const u8 technique = u8(texture->getType());
    boost::intrusive_ptr<CMaterial> material;
    if (materialRendererManager)
        material = materialRendererManager->getMaterialInstance(
            materialRendererManager->getBuiltInMaterialRendererID(16));
    // Tested before any state is touched, so this return needs no clean-up. A texture type without
    // a technique of its own is not committed.
    if (!material || technique >= material->getRenderer()->getTechniqueCount())
        return;
    // Remembered so that batching is turned back on only if it was on before. There is no return
    // between here and the end, so the flag cannot be left off.
    const bool wasBatching = (featureFlags & EVFF_BATCHING) != 0;
    if (wasBatching)
        setFeatureFlag(EVFF_BATCHING, false);
    // The shared instance may have been changed by another user: it commits
    // with its renderer's defaults and nothing but this texture.
    material->resetToDefaults();
    material->setParameter(u16(technique), 0, texture);
    // Holds a reference, so the previous material cannot be destroyed while the commit material is
    // the current one.
    boost::intrusive_ptr<CMaterial> saved(currentMaterial);
    const u8 savedTechnique = currentTechnique;
    const CMaterialVertexAttributeMap* savedMap = currentVertexAttributeMap;
    // Must come before setMaterial(), which is handed the first of these maps. Calls after the
    // first successful one return at once.
    buildPointAttributeMaps();
    setMaterial(material, technique, &pointAttributeMaps[0]);
    // A single point is enough to make the driver use the texture. It goes straight to drawImpl(),
    // past the batching choice in draw().
    drawImpl(pointStreams, CPrimitiveStream(EPT_POINTS, 0, 1), nullptr);
    if (saved) {
        // Passes no attribute map, so technique and map are written back by hand below to match
        // what the caller had.
        setMaterial(saved, savedTechnique, nullptr);
    } else {
        // No material was set before, and the driver must not go on naming the shared one as
        // current.
        currentMaterial = nullptr;
    }
    currentTechnique = savedTechnique;
    currentVertexAttributeMap = savedMap;
    // The shared material holds no texture beyond the commit.
    material->setParameter(u16(technique), 0, boost::intrusive_ptr<ITexture>());
    material.reset();
    if (wasBatching)
        setFeatureFlag(EVFF_BATCHING, true);
}

// ---------------------------------------------------------------------------
// 2D drawing forwarders

C2DDriver* IVideoDriver::get2DDriver()
{
    // The device's 2D driver is preferred and looked up on every call, so one that appears later
    // takes over from the driver's own.
    if (device && device->get2DDriver())
        return device->get2DDriver();
    // Made on first use and kept until destroyDriverResources() drops it, so a driver that never
    // draws in 2D does not create one.
    if (!own2DDriver)
        own2DDriver = new C2DDriver(this);
    return own2DDriver;
}

boost::intrusive_ptr<CMaterial> IVideoDriver::get2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                            bool useAlpha)
{
    return get2DDriver()->get2DMaterial(texture, useAlpha);
}

boost::intrusive_ptr<CMaterial> IVideoDriver::set2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                            bool useAlpha)
{
    return get2DDriver()->set2DMaterial(texture, useAlpha);
}

void IVideoDriver::draw2DRectangle(const core::rect<s32>& rect, SColor c0, SColor c1, SColor c2, SColor c3,
                                   const core::rect<s32>* clipRect)
{
    // Clipping and colours are left entirely to the 2D driver; this and the other forwarders pass
    // their arguments on unchanged.
    get2DDriver()->draw2DRectangle(rect, c0, c1, c2, c3, clipRect);
}

void IVideoDriver::draw2DRectangle(SColor color, const core::rect<s32>& rect, const core::rect<s32>* clipRect)
{
    get2DDriver()->draw2DRectangle(color, rect, clipRect);
}

void IVideoDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destRect,
                               const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                               const SColor* colors, bool useAlpha)
{
    get2DDriver()->draw2DImage(texture, destRect, sourceRect, clipRect, colors, useAlpha);
}

void IVideoDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                               const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, SColor color,
                               bool useAlpha)
{
    get2DDriver()->draw2DImage(texture, position, sourceRect, clipRect, color, useAlpha);
}

void IVideoDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position)
{
    get2DDriver()->draw2DImage(texture, position);
}

void IVideoDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2d<s32>& position,
                               const std::vector<core::rect<s32>>& sourceRects, const std::vector<s32>& indices,
                               s32 kerningWidth, const core::rect<s32>* clipRect, SColor color, bool useAlpha)
{
    get2DDriver()->draw2DImage(texture, position, sourceRects, indices, kerningWidth, clipRect, color, useAlpha);
}

void IVideoDriver::draw2DPolygon(const core::position2d<s32>& center, f32 radius, SColor color, s32 vertexCount)
{
    get2DDriver()->draw2DPolygon(center, radius, color, vertexCount);
}

void IVideoDriver::unbindTextures()
{
    // Reaches the 2D driver through the same lookup as drawing does, so this call may create one
    // if none exists yet.
    get2DDriver()->unbindTextures();
}

} // namespace zorvex::video
