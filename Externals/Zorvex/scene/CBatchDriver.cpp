// The batch-recording driver: draws are cut into spatial segments and baked
// into the append buffer instead of being drawn.
#include "zorvex/video/CBatchDriver.h"

#include <cfloat>
#include <cstring>
#include <map>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/scene/BatchGrouping.h"
#include "../video/BatchIndexRange.h"

namespace zorvex::video {

namespace {

using core::SKdElement;

// An unknown type counts as zero bytes, so it adds nothing to a vertex size.
u32 valueSize(u32 valueType)
{
    return valueType < EVAVT_COUNT ? getVertexAttributeValueTypeSize(valueType) : 0;
}

// Returns null when the driver creates no buffer; a size of zero leaves the buffer without memory.
boost::intrusive_ptr<IBuffer> ownedBuffer(IVideoDriver& driver, E_BUFFER_TYPE type, u32 bytes)
{
    boost::intrusive_ptr<IBuffer> b = driver.createBuffer(type, EBU_CLIENT, 0, nullptr, true);
    if (b)
        b->reset(bytes, bytes ? memory::allocate(bytes) : nullptr, true);
    return b;
}

// The draw's triangles as boxed elements; false when its positions are not
// three floats or an index lies outside them.
bool triangleElements(const CVertexStreams& streams, const CPrimitiveStream& p, std::vector<SKdElement>& elements,
                      core::aabbox3d<f32>& all)
{
    if (streams.getStreamCount() == 0)
        return false;
    // Stream 0 is taken as the position stream.
    const CVertexStreams::SStream& position = streams.getStream(0);
    if (!position.Buffer || position.ValueType != EVAVT_FLOAT || position.ComponentCount < 3)
        return false;
    const u32 count = p.getPrimitiveCount();
    // A zero stride means packed positions: three 4-byte floats, 12 bytes.
    const u32 stride = position.Stride ? position.Stride : 12;
    // A triangle takes three 2-byte indices, 6 bytes: offset 12 with 10 triangles ends at byte 72.
    // The 64-bit sum cannot wrap past the size check.
    const u64 indexEnd = u64(p.Offset) + 6ull * count;
    if (indexEnd > p.IndexBuffer->getSize())
        return false;
    const u8* indices = static_cast<const u8*>(p.IndexBuffer->mapRead(0));
    const u8* vertices = static_cast<const u8*>(position.Buffer->mapRead(0));
    bool ok = indices && vertices;
    all.setEmpty();
    for (u32 t = 0; ok && t < count; ++t) {
        core::aabbox3d<f32> box;
        for (u32 c = 0; c < 3; ++c) {
            u16 v;
            // Copied bytewise because p.Offset need not be aligned for a 16-bit read.
            std::memcpy(&v, indices + p.Offset + 6ull * t + 2 * c, 2);
            const u64 at = u64(position.Offset) + u64(v) * stride;
            // With offset 0 and stride 32, index 5 reads bytes 160 to 171, so the buffer must hold
            // at least 172.
            if (at + 12 > position.Buffer->getSize()) {
                ok = false;
                break;
            }
            f32 xyz[3];
            std::memcpy(xyz, vertices + at, 12);
            // The first corner resets the box, so no default point is left in it to stretch it.
            if (c == 0)
                box.reset(xyz[0], xyz[1], xyz[2]);
            else
                box.addInternalPoint(xyz[0], xyz[1], xyz[2]);
        }
        if (!ok)
            break;
        // The element carries the triangle's number, by which cutSegment() later finds its indices
        // again.
        elements.emplace_back(t, box);
        all.addInternalBox(box);
    }
    // Reached after a failed triangle as well; each buffer is unmapped only if its mapping
    // succeeded.
    if (indices)
        p.IndexBuffer->unmap();
    if (vertices)
        position.Buffer->unmap();
    return ok;
}

// A piece of a draw ready for bakeSegment(). It holds either new compact buffers from cutSegment()
// or, for an uncut draw, the original streams.
struct SSegmentCut
{
    boost::intrusive_ptr<CVertexStreams> Streams;
    CPrimitiveStream Primitives;
};

// One compact segment of a group of triangles: its distinct vertices copied
// once each, its indices renumbered.
bool cutSegment(IVideoDriver& driver, const CVertexStreams& streams, const CPrimitiveStream& p,
                const std::vector<u32>& triangles, SSegmentCut& out)
{
    // Layout test: interleaved when every stream has one stride and it spans them all.
    const CVertexStreams::SStream* begin = streams.getStreams();
    const CVertexStreams::SStream* end = streams.getStreamsEnd();
    u32 smallest = 0xffffffffu, largest = 0, largestSize = 0, packed = 0;
    u16 stride = 0;
    bool sameStride = true, sameBuffer = true;
    for (const CVertexStreams::SStream* s = begin; s != end; ++s) {
        if (!s->Buffer)
            continue;
        const u32 size = valueSize(s->ValueType) * s->ComponentCount;
        if (stride == 0)
            stride = s->Stride;
        sameStride = sameStride && s->Stride == stride;
        // A first stream without a buffer also makes this false, so the interleaved copy can rely
        // on begin->Buffer.
        sameBuffer = sameBuffer && s->Buffer == begin->Buffer;
        smallest = std::min(smallest, s->Offset);
        if (s->Offset >= largest) {
            largest = s->Offset;
            largestSize = size;
        }
        packed += size;
    }
    // Still at its start value only when no stream has a buffer, so there is nothing to copy.
    if (smallest == 0xffffffffu)
        return false;
    // Example: positions at offset 0 with 12 bytes and another attribute at 24 with 8 bytes span
    // 24 + 8 = 32, so a shared stride of 32 is interleaved and vertices are copied whole.
    // Otherwise the attributes are packed together, here into 20 bytes.
    const bool interleaved = sameStride && sameBuffer && stride >= (largest - smallest) + largestSize && stride;
    const u32 vertexSize = interleaved ? stride : packed;

    // The clone keeps the attribute descriptions; its buffers, offsets and, for packed data,
    // strides are redirected below while the source stays unchanged.
    out.Streams = streams.clone();
    if (!out.Streams || vertexSize == 0)
        return false;
    const u32 tris = u32(triangles.size());
    // Byte counts that do not fit in 32 bits would make buffers too small
    // for the copy: such a group fails like one that cannot be read.
    if (u64(vertexSize) * 3 * tris > 0xffffffffu || 6ull * tris > 0xffffffffu)
        return false;
    // Sized for the worst case of three distinct vertices per triangle; shared vertices leave the
    // tail unused.
    boost::intrusive_ptr<IBuffer> vertexBuffer = ownedBuffer(driver, EBT_VERTEX, vertexSize * 3 * tris);
    boost::intrusive_ptr<IBuffer> indexBuffer = ownedBuffer(driver, EBT_INDEX, 6 * tris);
    if (!vertexBuffer || !indexBuffer)
        return false;
    {
        u32 offset = 0;
        for (CVertexStreams::SStream* s = out.Streams->getStreams(); s != out.Streams->getStreamsEnd(); ++s) {
            if (!s->Buffer)
                continue;
            s->Buffer = vertexBuffer;
            if (interleaved) {
                // The copy of a vertex starts at the smallest offset, so offsets become relative
                // to it.
                s->Offset -= smallest;
            } else {
                // Offsets add up in stream order, skipping streams without a buffer. The packed
                // copy below must walk the streams in the same way, or attributes would land at
                // the wrong offsets.
                s->Offset = offset;
                s->Stride = u16(vertexSize);
                offset += valueSize(s->ValueType) * s->ComponentCount;
            }
        }
        out.Streams->updateSingleBufferFlag(false);
    }

    u8* to = static_cast<u8*>(vertexBuffer->mapWrite(4));
    u8* toIndices = static_cast<u8*>(indexBuffer->mapWrite(4));
    const u8* fromIndices = static_cast<const u8*>(p.IndexBuffer->mapRead(0)) + p.Offset;
    // Maps old vertex numbers to new ones in order of first use: indices 7, 9, 7 become 0, 1, 0,
    // and two vertices are copied.
    std::map<u16, u16> remap;
    u16 next = 0;
    bool ok = true;
    for (u32 k = 0; ok && k < tris; ++k) {
        for (u32 c = 0; c < 3; ++c) {
            u16 s;
            std::memcpy(&s, fromIndices + 6ull * triangles[k] + 2 * c, 2);
            // emplace() keeps an existing entry, so a vertex seen before is not copied again and
            // its earlier number is written.
            auto [it, fresh] = remap.emplace(s, next);
            if (fresh) {
                u8* at = to + std::size_t(next) * vertexSize;
                if (interleaved) {
                    const CVertexStreams::SStream& first = *begin;
                    const u64 from = smallest + u64(s) * stride;
                    if (from + stride > first.Buffer->getSize()) {
                        // Failure is only noted here, so the unmap calls after the loops still
                        // run; the caller then discards the segment.
                        ok = false;
                        break;
                    }
                    const u8* data = static_cast<const u8*>(first.Buffer->mapRead(0));
                    std::memcpy(at, data + from, stride);
                    first.Buffer->unmap();
                } else {
                    for (const CVertexStreams::SStream* st = begin; st != end; ++st) {
                        if (!st->Buffer)
                            continue;
                        const u32 size = valueSize(st->ValueType) * st->ComponentCount;
                        const u64 from = st->Offset + u64(s) * st->Stride;
                        if (from + size > st->Buffer->getSize()) {
                            ok = false;
                            break;
                        }
                        const u8* data = static_cast<const u8*>(st->Buffer->mapRead(0));
                        std::memcpy(at, data + from, size);
                        st->Buffer->unmap();
                        at += size;
                    }
                }
                ++next;
            }
            std::memcpy(toIndices + 6ull * k + 2 * c, &it->second, 2);
        }
    }
    p.IndexBuffer->unmap();
    indexBuffer->unmap();
    vertexBuffer->unmap();
    // The range covers just the vertices copied, from 0 up to but not including next.
    out.Streams->setVertexCount(next);
    out.Primitives = CPrimitiveStream(EPT_TRIANGLES, indexBuffer, 0, EIT_16BIT, 3 * tris, 0, next);
    return ok;
}

} // namespace

// A null real driver is allowed and leaves the managers null and the feature flags as the base
// class set them.
CBatchDriver::CBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* realDriver)
    : CNullDriver(nullptr, core::dimension2d<s32>(1, 1), nullptr,
                  realDriver ? realDriver->getMaterialRendererManager() : nullptr,
                  realDriver ? realDriver->getTextureManager() : nullptr,
                  realDriver ? realDriver->getGlobalMaterialParameterManager() : nullptr),
      VertexCapacity(vertexCapacity), IndexCapacity(indexCapacity)
{
    name = "BatchDriver";
    // The low 25 bits come from the real driver, the upper ones stay as they are. The batching
    // flag is added last so that this copy cannot clear it.
    if (realDriver)
        featureFlags = (featureFlags & ~0x1FFFFFFu) | (realDriver->getFeatureFlags() & 0x1FFFFFFu);
    featureFlags |= EVFF_BATCHING;
}

CBatchDriver::~CBatchDriver()
{
    resetBatchState();
    CompileInfo = scene::SCompileInfo();
}

void CBatchDriver::setAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer)
{
    AppendBuffer = buffer;
    pendingBatch = buffer.get();
    // Lets the baker set up the buffer's layout; without a layout the stride is 0 and
    // bakeSegment() skips everything.
    if (AppendBuffer && batchBaker)
        batchBaker->setupAppendBuffer(*AppendBuffer);
}

// Ends batching without reporting what was gathered: contents not passed on by flushBatch()
// beforehand do not reach the callback. The baker goes too, so draw() skips draws until a new one
// is set.
void CBatchDriver::resetBatchState()
{
    if (AppendBuffer)
        AppendBuffer->unmap();
    AppendBuffer.reset();
    pendingBatch = nullptr;
    batchBaker.reset();
    batchMaterial.reset();
    batchedMaterialCopy.reset();
    batchedMaterial = nullptr;
    batchedTechnique = 255;
    setMaterialDirect(nullptr);
}

// Takes only nullptr, so it can clear the material state but not select a material.
void CBatchDriver::setMaterialDirect(std::nullptr_t)
{
    currentMaterial = nullptr;
    currentTechnique = 255;
    currentVertexAttributeMap = nullptr;
    committedMaterial = nullptr;
    committedTechnique = 255;
}

// Hands the batch to the callback and empties the buffer. The callback has to use or copy the data
// before it returns, and without a callback the contents are dropped. An empty batch is not
// reported.
void CBatchDriver::flushBatch()
{
    if (!AppendBuffer)
        return;
    // Unmapped before the callback sees the buffer, so writing has ended by then; whoever bakes
    // next must map it again.
    AppendBuffer->unmap();
    if (EndOfBatchCallback && AppendBuffer->getUsedVertexBytes() != 0)
        (*EndOfBatchCallback)(*AppendBuffer, batchMaterial);
    AppendBuffer->clear();
}

// Cuts the draw into segments where that is possible and bakes each into the append buffer. The
// result is false on every path, so it does not tell whether anything was baked.
bool CBatchDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives,
                        CDriverBinding**, const boost::intrusive_ptr<IReferenceCounted>& extra)
{
    if (!streams || primitives.IndexCount == 0)
        return false;
    if (!batchBaker || !batchedMaterialCopy) {
        // The flag limits the warning to one per driver object, however many draws are skipped.
        if (!WarnedNoBaker)
            core::logText("Batch driver: a draw without a batchable material is skipped", ELL_WARNING);
        WarnedNoBaker = true;
        return false;
    }
    // Created on the first batchable draw, when the baker is known to exist and can lay the buffer
    // out.
    if (!AppendBuffer)
        setAppendBuffer(new scene::CAppendMeshBuffer(VertexCapacity, IndexCapacity, this, EBU_CLIENT, 0x3FFFFFFFu));

    // 1-5. The group map.
    core::SGroupMap groups;
    bool cut = true;
    if (SegmentationFilter) {
        CompileInfo.VertexStreams = streams;
        // Only the address is stored, so the filter must read the primitives during the call and
        // not keep them.
        CompileInfo.PrimitiveStream = &primitives;
        CompileInfo.Extra = extra;
        cut = (*SegmentationFilter)(nullptr, nullptr, CompileInfo);
    }
    // A zero budget would divide by zero below, and a cell of zero size on all axes defines no
    // grid. Such a draw is baked whole.
    if (NearestMode ? SegmentBudget == 0 : (CellSize.X == 0.f && CellSize.Y == 0.f && CellSize.Z == 0.f))
        cut = false;
    // triangleElements() and cutSegment() read 6 bytes per triangle from an index buffer without
    // checking for it, so other draws must not get there.
    if (primitives.PrimitiveType != EPT_TRIANGLES || primitives.IndexType != EIT_16BIT || !primitives.IndexBuffer)
        cut = false;
    if (cut) {
        std::vector<SKdElement> elements;
        core::aabbox3d<f32> all;
        if (triangleElements(*streams, primitives, elements, all)) {
            if (NearestMode) {
                const u32 v = primitives.VertexEnd - primitives.VertexStart;
                const u32 positionStride = streams->getStream(0).Stride ? streams->getStream(0).Stride : 12;
                // Number of segments wanted for the byte budget: stride 32, 1000 vertices and a
                // budget of 8000 give 4, hence 250 vertices per group.
                const u32 n = u32(u64(positionStride) * v / SegmentBudget);
                // One segment needs no cut. A budget below the stride can ask for more segments
                // than vertices: 100 vertices and n = 400 make v / n zero, and the draw stays
                // whole.
                if (n > 1 && v / n > 0)
                    core::groupElementsByNearest(groups, elements, v / n, all);
            } else {
                core::groupElementsByCell(groups, elements, CellSize);
            }
        }
    }

    // 6. The segments.
    std::vector<SSegmentCut> segments;
    // No group or a single one means nothing to split, so the original buffers are used without
    // copying.
    if (groups.size() < 2) {
        segments.push_back({streams, primitives});
    } else {
        for (const auto& [key, triangles] : groups) {
            SSegmentCut segment;
            // A group that cannot be cut is left out; the others are still baked.
            if (cutSegment(*this, *streams, primitives, triangles, segment))
                segments.push_back(std::move(segment));
        }
    }

    // 7-8. Bake each segment.
    AppendBuffer->mapVertices();
    // The mappings stay open after the draw, so following draws append without mapping again;
    // flushBatch() and resetBatchState() close them.
    AppendBuffer->mapIndices();
    for (const SSegmentCut& segment : segments)
        bakeSegment(*segment.Streams, segment.Primitives, extra);
    return false;
}

// Appends one segment to the batch, flushing first if it does not fit. Unsupported primitive
// types, index formats other than 16-bit and reversed vertex ranges are skipped silently.
void CBatchDriver::bakeSegment(const CVertexStreams& streams, const CPrimitiveStream& p,
                               const boost::intrusive_ptr<IReferenceCounted>& extra)
{
    if (p.PrimitiveType < EPT_TRIANGLE_STRIP || p.PrimitiveType > EPT_TRIANGLES ||
        (p.IndexBuffer && p.IndexType != EIT_16BIT) || p.VertexEnd < p.VertexStart)
        return;
    // The baker reads vertices by 16-bit numbers and appends only the drawn
    // range: a draw reaching past vertex 65535, or with indices outside its
    // range or beyond its index data, would leave indices naming vertices
    // the batch does not hold. Such a draw is skipped.
    if (p.VertexEnd > 0xffff || !indicesInsideRange(p))
        return;
    const u32 vertices = p.VertexEnd - p.VertexStart;
    const u32 count = p.getPrimitiveCount();
    scene::CAppendMeshBuffer& buffer = *AppendBuffer;
    // A layout of no attributes has nothing to bake into.
    if (buffer.getVertexStride() == 0)
        return;
    if (!buffer.fits(vertices, count)) {
        flushBatch();
        // flushBatch() has unmapped the buffer, so it must be mapped again before the baker
        // writes.
        buffer.mapVertices();
        buffer.mapIndices();
        // Too big even for the empty buffer: skipped.
        if (!buffer.fits(vertices, count))
            return;
    }
    u8 table[SAttributeStreamTable::ENTRY_COUNT];
    getBatchSourceTable(streams, table);
    // The baker appends at these positions, so they are read before advance() moves them. At
    // stride 32, 3200 used bytes mean 100 vertices; 600 index bytes of 2-byte indices mean 100
    // triangles.
    const u32 usedVertices = buffer.getUsedVertexBytes() / buffer.getVertexStride();
    const u32 usedTriangles = buffer.getUsedIndexBytes() / buffer.getIndexSize() / 3;
    batchBaker->bake(streams, p, batchedMaterialCopy.get(), batchedTechnique, table, *buffer.getVertexStreams(),
                     buffer.getPrimitiveStream(), batchMaterial.get(), batchBaker->getAttributeStreamTable()->Entries,
                     this, p.VertexStart, p.VertexEnd, 0, count, usedVertices, usedTriangles, 0xffffffffu);
    // Counts the new data only after baking; without it the next segment would overwrite this one.
    buffer.advance(vertices, count);
    if (SegmentCallback) {
        // CompileInfo needs a counted pointer while the streams arrive as a plain reference, so a
        // reference is taken on the object itself.
        boost::intrusive_ptr<const CVertexStreams> held(&streams);
        CompileInfo.VertexStreams = held;
        CompileInfo.PrimitiveStream = &p;
        CompileInfo.Extra = extra;
        (*SegmentCallback)(nullptr, nullptr, CompileInfo);
    }
}

} // namespace zorvex::video
