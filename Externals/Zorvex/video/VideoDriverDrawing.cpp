// The driver base's drawing entry: the pending batch of small triangle draws,
// immediate-mode lines, boxes, triangles and the full-screen quad, the
// framebuffer-capture front end, forced texture uploads and the 2D drawing
// forwarders.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zorvex/IDevice.h"
#include "zorvex/core/log.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/immediateGeometry.h"

namespace zorvex::video {

namespace detail::driver {

// One batch of the ring: client-memory buffers the appended draws are copied
// into, the streams laid over them and the fill levels in bytes.
struct SDrawBatch
{
    static constexpr u32 VERTEX_BYTES = 65536;
    static constexpr u32 INDEX_BYTES = 8192;

    std::vector<u8> VertexData = std::vector<u8>(VERTEX_BYTES);
    std::vector<u8> IndexData = std::vector<u8>(INDEX_BYTES);
    boost::intrusive_ptr<IBuffer> VertexBuffer;
    boost::intrusive_ptr<IBuffer> IndexBuffer;
    boost::intrusive_ptr<CVertexStreams> Streams;
    // Attribute, value type and component count of each stream.
    std::vector<u8> Layout;
    u32 AttributeMask = 0;
    u16 Stride = 0;
    u32 VertexBytesUsed = 0;
    u32 IndexBytesUsed = 0;

    u32 vertexCount() const { return Stride ? VertexBytesUsed / Stride : 0; }
    u32 indexCount() const { return IndexBytesUsed / 2; }
    void clear()
    {
        VertexBytesUsed = 0;
        IndexBytesUsed = 0;
    }
};

struct SBatchRing
{
    static constexpr u32 SIZE = 2;
    SDrawBatch Batches[SIZE];
    // Scratch space of one append, kept to avoid allocations per draw.
    std::vector<u8> Layout;
    std::vector<u32> SourceIndices;
    std::vector<u16> Indices;
};

} // namespace detail::driver

using detail::driver::SDrawBatch;

namespace {

constexpr u32 allAttributes(std::initializer_list<u32> attributes)
{
    u32 mask = 0;
    for (u32 a : attributes)
        mask |= 1u << a;
    return mask;
}

// The layout bytes of a set of streams (the streams with a buffer only).
void layoutOf(const CVertexStreams& streams, std::vector<u8>& layout, u32& mask, u16& stride)
{
    layout.clear();
    mask = 0;
    u32 bytes = 0;
    for (const CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!s->Buffer || s->ValueType >= EVAVT_COUNT || s->ComponentCount == 0)
            continue;
        layout.push_back(u8(s->Attribute));
        layout.push_back(u8(s->ValueType));
        layout.push_back(u8(s->ComponentCount));
        mask |= 1u << s->Attribute;
        bytes += s->ComponentCount * getVertexAttributeValueTypeSize(s->ValueType);
    }
    stride = bytes <= 0xffff ? u16(bytes) : 0;
}

// The triangle-list indices of a triangle draw, relative to its first
// vertex; false when an index lies outside the draw's vertex range or the
// index data is shorter than the draw says.
bool triangleIndices(const CPrimitiveStream& p, u32 count, std::vector<u32>& source, std::vector<u16>& out)
{
    const u32 range = p.VertexEnd - p.VertexStart;
    source.resize(p.IndexCount);
    if (p.IndexBuffer) {
        const u8* data = static_cast<const u8*>(p.IndexBuffer->getData());
        const u64 end = u64(p.Offset) + u64(p.IndexCount) * 2;
        if (!data || end > p.IndexBuffer->getSize())
            return false;
        for (u32 i = 0; i < p.IndexCount; ++i) {
            u16 v;
            std::memcpy(&v, data + p.Offset + i * 2, 2);
            if (v < p.VertexStart || v >= p.VertexEnd)
                return false;
            source[i] = v - p.VertexStart;
        }
    } else {
        if (p.IndexCount > range)
            return false;
        for (u32 i = 0; i < p.IndexCount; ++i)
            source[i] = i;
    }
    out.clear();
    for (u32 t = 0; t < count; ++t) {
        u32 a, b, c;
        switch (p.PrimitiveType) {
        case EPT_TRIANGLE_STRIP:
            a = source[t];
            b = source[t + ((t & 1) ? 2 : 1)];
            c = source[t + ((t & 1) ? 1 : 2)];
            break;
        case EPT_TRIANGLE_FAN:
            a = source[0];
            b = source[t + 1];
            c = source[t + 2];
            break;
        default:
            a = source[t * 3];
            b = source[t * 3 + 1];
            c = source[t * 3 + 2];
            break;
        }
        out.push_back(u16(a));
        out.push_back(u16(b));
        out.push_back(u16(c));
    }
    return true;
}

// Points an immediate buffer at caller memory for one draw and back at what
// it held before when the draw is done, so that no buffer keeps an address
// into the caller's stack.
class CBorrowedData
{
public:
    CBorrowedData(const boost::intrusive_ptr<IBuffer>& buffer, u32 size, const void* data)
        : m_buffer(buffer), m_oldSize(buffer ? buffer->getSize() : 0), m_oldData(buffer ? buffer->getData() : nullptr)
    {
        if (m_buffer) {
            m_buffer->reset(size, const_cast<void*>(data), false);
            m_buffer->markDirty();
        }
    }
    ~CBorrowedData()
    {
        if (m_buffer) {
            m_buffer->reset(m_oldSize, m_oldData, false);
            m_buffer->markDirty();
        }
    }
    CBorrowedData(const CBorrowedData&) = delete;
    CBorrowedData& operator=(const CBorrowedData&) = delete;

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    u32 m_oldSize;
    void* m_oldData;
};

} // namespace

// ---------------------------------------------------------------------------
// Default resources

void IVideoDriver::createDefaultResources()
{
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
        static f32 origin[3] = {0.f, 0.f, 0.f};
        boost::intrusive_ptr<IBuffer> point = createBuffer(EBT_VERTEX, EBU_CLIENT, 12, origin, false);
        pointStreams = CVertexStreams::allocateForMask(1u << EVA_POSITION);
        if (pointStreams && point) {
            pointStreams->setStream(0, SVertexStream(point, 0, EVAVT_FLOAT, 3, 12), false);
            pointStreams->setVertexCount(1);
            featureFlags |= EVFF_FORCE_COMMIT_TEXTURE;
        }
    }

    if (!immediateStreams3D) {
        immediateStreams3D = CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_COLOR0}));
        if (immediateStreams3D) {
            immediateStreams3D->setStream(0, SVertexStream(immediateVertexBuffer, 4, EVAVT_FLOAT, 3, 16), false);
            immediateStreams3D->setStream(1, SVertexStream(immediateVertexBuffer, 0, EVAVT_UBYTE, 4, 16), false);
        }
    }
    if (!immediateStreams3DSplit) {
        immediateStreams3DSplit = CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_COLOR0}));
        if (immediateStreams3DSplit) {
            immediateStreams3DSplit->setStream(0, SVertexStream(immediateVertexBuffer, 0, EVAVT_FLOAT, 3, 12), true);
            immediateStreams3DSplit->setStream(1, SVertexStream(immediateColorBuffer, 0, EVAVT_UBYTE, 4, 4), true);
        }
    }
    if (!immediateStreams2D) {
        immediateStreams2D =
            CVertexStreams::allocateForMask(allAttributes({EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0}));
        if (immediateStreams2D) {
            immediateStreams2D->setStream(0, SVertexStream(immediateVertexBuffer, 12, EVAVT_FLOAT, 3, 24), false);
            immediateStreams2D->setStream(1, SVertexStream(immediateVertexBuffer, 0, EVAVT_FLOAT, 2, 24), false);
            immediateStreams2D->setStream(2, SVertexStream(immediateVertexBuffer, 8, EVAVT_UBYTE, 4, 24), false);
        }
    }

    if (!batchRing) {
        batchRing = new detail::driver::SBatchRing();
        for (SDrawBatch& b : batchRing->Batches) {
            b.VertexBuffer = createBuffer(EBT_VERTEX, EBU_CLIENT, SDrawBatch::VERTEX_BYTES, b.VertexData.data(), false);
            b.IndexBuffer = createBuffer(EBT_INDEX, EBU_CLIENT, SDrawBatch::INDEX_BYTES, b.IndexData.data(), false);
        }
        batchRingIndex = 0;
    }
}

void IVideoDriver::destroyDriverResources()
{
    pointStreams.reset();
    featureFlags &= ~u32(EVFF_FORCE_COMMIT_TEXTURE);
    immediateStreams3D.reset();
    immediateStreams3DSplit.reset();
    immediateStreams2D.reset();
    immediateVertexBuffer.reset();
    immediateColorBuffer.reset();
    immediateIndexBuffer.reset();
    bindingBuffers.clear();
    delete batchRing;
    batchRing = nullptr;
    batchRingIndex = 0;
    batchBaker.reset();
    batchMaterial.reset();
    batchedMaterialCopy.reset();
    batchedMaterial = nullptr;
    if (own2DDriver) {
        own2DDriver->drop();
        own2DDriver = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Drawing entry and the pending batch

bool IVideoDriver::checkPrimitiveCount(u32 count) const
{
    const u32 maximum = getMaximalPrimitiveCount();
    if (count <= maximum)
        return true;
    core::logf(ELL_ERROR, "Could not draw triangles, too many primitives(%u), maxium is %u.", count, maximum);
    return false;
}

bool IVideoDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives,
                        CDriverBinding** binding, const boost::intrusive_ptr<IReferenceCounted>&)
{
    if (!streams || primitives.IndexCount == 0)
        return false;
    if (featureFlags & EVFF_BATCHING)
        return drawBatched(streams, primitives, binding);
    return drawImpl(streams, primitives, binding);
}

bool IVideoDriver::drawBatched(const boost::intrusive_ptr<CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    if (!batchRing)
        createDefaultResources();
    if (!batchRing)
        return drawImpl(streams, primitives, binding);
    const u32 range = primitives.VertexEnd >= primitives.VertexStart ? primitives.VertexEnd - primitives.VertexStart
                                                                     : 0xffffffffu;
    const u32 count = primitives.getPrimitiveCount();
    const u64 triangleIndexCount = u64(count) * 3;

    u32 mask = 0;
    u16 stride = 0;
    std::vector<u8>& layout = batchRing->Layout;
    layoutOf(*streams, layout, mask, stride);
    const core::CMatrix4<f32>& world = getTransform(ETS_WORLD);

    bool batchable = stride != 0 && range <= maxBatchVertices &&
                     SDrawBatch::VERTEX_BYTES / stride >= range && SDrawBatch::INDEX_BYTES / 2 >= triangleIndexCount &&
                     primitives.PrimitiveType > EPT_LINES && primitives.PrimitiveType <= EPT_TRIANGLES &&
                     (!primitives.IndexBuffer || primitives.IndexType == EIT_16BIT) && count != 0;
    // The batch holds world-space positions: a non-identity world transform
    // needs float positions to transform.
    if (batchable && !world.isIdentity()) {
        const CVertexStreams::SStream* position = streams->findStream(EVA_POSITION);
        batchable = position && position->Buffer && position->ValueType == EVAVT_FLOAT && position->ComponentCount == 3;
    }
    std::vector<u16>& indices = batchRing->Indices;
    if (batchable)
        batchable = triangleIndices(primitives, count, batchRing->SourceIndices, indices);

    if (!batchable) {
        if (!(featureFlags & EVFF_BATCH_BYPASS))
            drawPendingBatch();
        return drawImpl(streams, primitives, binding);
    }

    SDrawBatch* batch = &batchRing->Batches[batchRingIndex];
    // Another vertex layout cannot share the batch.
    if (batch->VertexBytesUsed != 0 && batch->Layout != layout)
        drawPendingBatch();
    batch = &batchRing->Batches[batchRingIndex];
    if (batch->VertexBytesUsed != 0) {
        const u32 freeVertices = (SDrawBatch::VERTEX_BYTES - batch->VertexBytesUsed) / batch->Stride;
        const u32 freeIndices = (SDrawBatch::INDEX_BYTES - batch->IndexBytesUsed) / 2;
        if (range > freeVertices || triangleIndexCount > freeIndices || batch->vertexCount() + range > 0xffff) {
            drawPendingBatch();
            batch = &batchRing->Batches[batchRingIndex];
        }
    }
    if (batch->VertexBytesUsed == 0 && batch->IndexBytesUsed == 0 && batch->Layout != layout) {
        batch->Streams = CVertexStreams::allocateForMask(mask);
        if (!batch->Streams) {
            batch->Layout.clear();
            return drawImpl(streams, primitives, binding);
        }
        batch->Layout = layout;
        batch->AttributeMask = mask;
        batch->Stride = stride;
        // The batch copies the draw's formats, interleaved.
        u32 offset = 0;
        u8 index = 0;
        for (CVertexStreams::SStream* s = batch->Streams->getStreams(); s != batch->Streams->getStreamsEnd();
             ++s, ++index) {
            const CVertexStreams::SStream* from = streams->findStream(s->Attribute);
            batch->Streams->setStream(
                index, SVertexStream(batch->VertexBuffer, offset, from->ValueType, from->ComponentCount, stride), false);
            offset += from->ComponentCount * getVertexAttributeValueTypeSize(from->ValueType);
        }
    }

    const u32 verticesBefore = batch->vertexCount();
    const u32 indicesBefore = batch->indexCount();
    batch->Streams->setVertexCount(verticesBefore + range);
    const u32 copied = batch->Streams->copyVertices(streams, primitives.VertexStart, primitives.VertexEnd,
                                                    verticesBefore, mask);
    if (copied != mask) {
        // Data the batch cannot take (client streams without a buffer copy):
        // drawn at once instead.
        batch->Streams->setVertexCount(verticesBefore);
        drawPendingBatch();
        return drawImpl(streams, primitives, binding);
    }
    if (!world.isIdentity()) {
        CVertexStreams::SStream* position = batch->Streams->findStream(EVA_POSITION);
        for (u32 v = 0; v < range; ++v) {
            u8* at = batch->VertexData.data() + position->Offset + (verticesBefore + v) * stride;
            core::vector3d<f32> p;
            std::memcpy(&p.X, at, 4);
            std::memcpy(&p.Y, at + 4, 4);
            std::memcpy(&p.Z, at + 8, 4);
            world.transformVect(p);
            std::memcpy(at, &p.X, 4);
            std::memcpy(at + 4, &p.Y, 4);
            std::memcpy(at + 8, &p.Z, 4);
        }
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const u16 v = u16(indices[i] + verticesBefore);
        std::memcpy(batch->IndexData.data() + (indicesBefore + i) * 2, &v, 2);
    }
    batch->VertexBytesUsed = std::max(batch->VertexBytesUsed, (verticesBefore + range) * stride);
    batch->IndexBytesUsed = std::max(batch->IndexBytesUsed, u32((indicesBefore + indices.size()) * 2));
    return true;
}

bool IVideoDriver::drawPendingBatch()
{
    if (!batchRing)
        return true;
    SDrawBatch& batch = batchRing->Batches[batchRingIndex];
    const u32 vertices = batch.vertexCount();
    const u32 indices = batch.indexCount();
    if (vertices == 0 || indices == 0)
        return true;
    batch.VertexBuffer->markDirty();
    batch.IndexBuffer->markDirty();
    batch.Streams->setVertexCount(vertices);
    const CPrimitiveStream primitives(EPT_TRIANGLES, batch.IndexBuffer, 0, EIT_16BIT, indices, 0, vertices);

    // Batched vertices are already in world space.
    const core::CMatrix4<f32> world = getTransform(ETS_WORLD);
    const bool replaceWorld = !world.isIdentity();
    if (replaceWorld)
        setTransform(ETS_WORLD, core::CMatrix4<f32>());
    drawImpl(batch.Streams, primitives, nullptr);
    if (replaceWorld)
        setTransform(ETS_WORLD, world);

    batch.clear();
    batchRingIndex = (batchRingIndex + 1) % detail::driver::SBatchRing::SIZE;
    return true;
}

u32 IVideoDriver::getPendingBatchVertexCount() const
{
    return batchRing ? batchRing->Batches[batchRingIndex].vertexCount() : 0;
}

u32 IVideoDriver::getPendingBatchIndexCount() const
{
    return batchRing ? batchRing->Batches[batchRingIndex].indexCount() : 0;
}

// ---------------------------------------------------------------------------
// Immediate-mode drawing

void IVideoDriver::drawImmediate(const boost::intrusive_ptr<CVertexStreams>& streams,
                                 const CPrimitiveStream& primitives)
{
    if (streams)
        draw(streams, primitives, nullptr);
}

void IVideoDriver::draw3DLine(const core::vector3d<f32>& start, const core::vector3d<f32>& end, SColor color)
{
    if (!immediateStreams3D)
        createDefaultResources();
    const immediate::SColoredVertex vertices[2] = {{color, start}, {color, end}};
    static_assert(sizeof(vertices) == 32, "immediate vertices are 16 bytes");
    CBorrowedData data(immediateVertexBuffer, sizeof(vertices), vertices);
    if (immediateStreams3D)
        immediateStreams3D->setVertexCount(2);
    drawImmediate(immediateStreams3D, CPrimitiveStream(EPT_LINES, 0, 2));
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
    draw3DLines(corners, immediate::getTriangleEdgeIndices(), colors, 3, 3);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<f32>& box, SColor color)
{
    core::vector3d<f32> corners[8];
    immediate::getBoxCorners(box, corners);
    SColor colors[8];
    for (SColor& c : colors)
        c = color;
    draw3DLines(corners, immediate::getBoxEdgeIndices(), colors, 8, 12);
}

void IVideoDriver::draw2DLines(const core::position2d<s32>* points, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount)
{
    if (!points || vertexCount == 0)
        return;
    std::vector<core::vector3d<f32>> positions(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i)
        positions[i] = core::vector3d<f32>(f32(points[i].X), f32(points[i].Y), 0.f);
    draw3DLines(positions.data(), indices, colors, vertexCount, lineCount);
}

void IVideoDriver::drawFullScreenQuad(const SColor* cornerColors)
{
    if (!immediateStreams3D)
        createDefaultResources();
    const core::CMatrix4<f32> world = getTransform(ETS_WORLD);
    const core::CMatrix4<f32> view = getTransform(ETS_VIEW);
    const core::CMatrix4<f32> projection = getTransform(ETS_PROJECTION);
    const core::CMatrix4<f32> identity;
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_PROJECTION, identity);
    immediate::SColoredVertex vertices[4];
    immediate::getFullScreenQuad(cornerColors, vertices);
    {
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
    core::position2d<s32> to = destination;
    core::rect<s32> from = source;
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
    if (!material || technique >= material->getRenderer()->getTechniqueCount())
        return;
    const bool wasBatching = (featureFlags & EVFF_BATCHING) != 0;
    if (wasBatching)
        setFeatureFlag(EVFF_BATCHING, false);
    material->setParameter(u16(technique), 0, texture);
    boost::intrusive_ptr<CMaterial> saved(currentMaterial);
    const u8 savedTechnique = currentTechnique;
    const CMaterialVertexAttributeMap* savedMap = currentVertexAttributeMap;
    setMaterial(material, technique, nullptr);
    drawImpl(pointStreams, CPrimitiveStream(EPT_POINTS, 0, 1), nullptr);
    if (saved) {
        setMaterial(saved, savedTechnique, nullptr);
    } else {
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
    if (device && device->get2DDriver())
        return device->get2DDriver();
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
    get2DDriver()->unbindTextures();
}

} // namespace zorvex::video
