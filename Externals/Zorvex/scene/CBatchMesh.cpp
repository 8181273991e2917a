/*
 * Groups mesh segments into batches, each with one mesh buffer and material, and keeps their
 * layout, bounds and owner links in step. Segment records lie back to back in one byte array; a
 * batch names a consecutive run of them, and a second table maps a segment's lasting index to its
 * batch and place in that run. Segments are added, batches finished and then prepared, which
 * reorders batches and records and rewrites that table. A segment without an owner is static, and
 * statics come first in a prepared batch. Bounds are recomputed on demand.
 */
#include "zorvex/scene/CBatchMesh.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "zorvex/core/stringc.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IShader.h"

namespace zorvex::scene {

namespace {

// One table serves all meshes, keyed by owner. An entry may therefore belong to another mesh,
// which is why callers compare its Mesh with this before erasing it.
std::unordered_map<const void*, CBatchMesh::SSegmentLink>& segmentLinks()
{
    static std::unordered_map<const void*, CBatchMesh::SSegmentLink> links;
    return links;
}

core::aabbox3d<f32> vertexBox(const CMeshBuffer* buffer, u32 first, u32 end)
{
    core::aabbox3d<f32> box;
    if (buffer && buffer->getVertexStreams())
        buffer->getVertexStreams()->computeBoundingBox(first, end, box);
    return box;
}

// Attribute -> index of the stream that carries it.
void streamTableOf(const video::CVertexStreams& streams, u8* table)
{
    // 255 stays in the entry of an attribute that no stream carries.
    std::memset(table, 255, video::SAttributeStreamTable::ENTRY_COUNT);
    u8 i = 0;
    for (const video::CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s, ++i)
        if (s->Attribute < video::SAttributeStreamTable::ENTRY_COUNT)
            table[s->Attribute] = i;
}

} // namespace

// Returns null for a null owner, so static segments never enter the table. Pass create as false
// just to look: a plain lookup must not leave an empty link behind. The pointer stays valid while
// other owners are added, until this owner's entry is erased.
CBatchMesh::SSegmentLink* CBatchMesh::getSegmentLink(const void* owner, bool create)
{
    if (!owner)
        return nullptr;
    auto& links = segmentLinks();
    auto it = links.find(owner);
    if (it != links.end())
        return &it->second;
    return create ? &links[owner] : nullptr;
}

void CBatchMesh::forgetSegmentLink(const void* owner)
{
    segmentLinks().erase(owner);
}

// A stride below the head size is raised to it, so the extra bytes per record, stride minus head
// size, cannot come out negative.
CBatchMesh::CBatchMesh(u32 segmentStride)
    : SegmentStride(segmentStride < SEGMENT_HEAD_SIZE ? SEGMENT_HEAD_SIZE : segmentStride)
{
}

CBatchMesh::~CBatchMesh()
{
    // Owned boxes are known only through the records, so they are freed here by hand. A link is
    // erased only if it still names this mesh, since preparing another mesh may have taken the
    // owner over.
    for (u32 r = 0; r < SegmentInfos.size(); ++r) {
        SSegment* s = getSegmentRecord(r);
        returnBox(*s);
        if (SSegmentLink* link = getSegmentLink(s->Owner, false); link && link->Mesh == this)
            forgetSegmentLink(s->Owner);
    }
}

// Frees the box only if the record owns it; a box inside StaticSegmentBoxes is just let go. Both
// fields are reset, so a second call does nothing.
void CBatchMesh::returnBox(SSegment& segment)
{
    if (segment.OwnsBox)
        delete segment.Box;
    segment.OwnsBox = 0;
    segment.Box = nullptr;
}

boost::intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(u32 i) const
{
    return i < Batches.size() ? Batches[i].MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(u32 i) const
{
    return i < Batches.size() ? Batches[i].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CBatchMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Batches.size() ? Batches[i].AttributeMap : nullptr;
}

// Stores both pointers as given, with no clone and no map built, unlike finishBatch(), so the map
// passed must fit the material. A change between solid and transparent takes effect on batch order
// at the next prepareSegments().
void CBatchMesh::setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                             const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i >= Batches.size())
        return;
    Batches[i].Material = material;
    Batches[i].AttributeMap = attributeMap;
}

const core::aabbox3d<f32>& CBatchMesh::getBoundingBox() const
{
    // Static bounds are recomputed only when marked dirty. With dynamic batches the box is also
    // rebuilt once per timer tick, and further calls in the same tick reuse it.
    if (BoxesDirty || (DynamicBatchCount && BoundingBoxTick != core::getVirtualTimerTickCount()))
        updateBoundingBox();
    return BoundingBox;
}

// The tick stamp makes the given box hold for the current tick even with dynamic batches. It does
// not clear BoxesDirty, so a pending recomputation still replaces the box.
void CBatchMesh::setBoundingBox(const core::aabbox3d<f32>& box)
{
    BoundingBox = box;
    BoundingBoxTick = core::getVirtualTimerTickCount();
}

// ---------------------------------------------------------------------------
// Building

u32 CBatchMesh::addBatch()
{
    // The new run starts after the existing records. Since addSegment() extends only the last
    // batch, the runs stay consecutive.
    Batches.emplace_back(u16(SegmentInfos.size()));
    return u32(Batches.size() - 1);
}

// Reserves room directly behind the previous segment of the last batch and writes no geometry. If
// that segment ends at vertex 100 and index 300, adding 24 vertices and 36 indices gives vertices
// 100 to 124 and indices 300 to 336, ends excluded. Returns the segment's lasting index.
u32 CBatchMesh::addSegment(u16 vertexCount, u32 indexCount, s16 renderingLayer)
{
    if (Batches.empty())
        addBatch();
    SBatch& batch = Batches.back();
    SSegment head;
    if (batch.EndSegment > batch.FirstSegment) {
        const SSegment* last = getSegmentRecord(u32(SegmentInfos.size() - 1));
        head.VertexStart = last->VertexEnd;
        head.IndexStart = last->IndexEnd;
    }
    // The capacity ends mark the reserved room. A later bake may move the used ends below them but
    // not past them.
    head.VertexEnd = head.VertexCapacityEnd = u16(head.VertexStart + vertexCount);
    head.IndexEnd = head.IndexCapacityEnd = head.IndexStart + indexCount;
    head.RenderingLayer = renderingLayer;
    head.Infos = &SegmentInfos;
    const u32 index = u32(SegmentInfos.size());
    head.Index = index;
    // The position is taken before EndSegment grows, so it counts the segments already in the
    // batch.
    SegmentInfos.push_back({u32(Batches.size() - 1), u32(batch.EndSegment - batch.FirstSegment)});
    ++batch.EndSegment;
    // Growing the array may move it, so record pointers fetched earlier are no longer valid and
    // the new record is looked up afterwards. The zero fill also clears the bytes behind the head.
    SegmentData.resize(SegmentData.size() + physicalStride(), 0);
    std::memcpy(getSegmentRecord(index), &head, sizeof(head));
    return index;
}

void CBatchMesh::finishBatch(u32 batch, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                          const boost::intrusive_ptr<video::CMaterial>& material)
{
    if (batch >= Batches.size())
        return;
    SBatch& b = Batches[batch];
    b.MeshBuffer = meshBuffer;
    // The batch gets its own clone, so later changes to the caller's material do not reach it.
    b.Material = material ? material->clone(core::randomString(14).c_str()) : nullptr;
    b.AttributeMap = material && meshBuffer
                         ? video::CMaterialVertexAttributeMap::create(material->getRenderer(), meshBuffer->getVertexStreams())
                         : nullptr;
}

// Takes the lasting segment index, not a record number: preparing moves records inside a batch,
// and SegmentInfos follows them. With a batch starting at record 10 and position 2, record 12 is
// returned. The pointer lasts until SegmentData is resized.
CBatchMesh::SSegment* CBatchMesh::getSegment(u32 index)
{
    if (index >= SegmentInfos.size())
        return nullptr;
    const SSegmentInfo& info = SegmentInfos[index];
    return getSegmentRecord(Batches[info.Batch].FirstSegment + info.PositionInBatch);
}

// ---------------------------------------------------------------------------
// Preparation

bool CBatchMesh::isTransparent(const SBatch& batch) const
{
    if (!batch.Material)
        return false;
    const video::CMaterialRenderer& r = *batch.Material->getRenderer();
    const u8 t = batch.Material->getTechnique();
    // A technique without passes has no first pass to ask, so the batch counts as solid, like one
    // without a material.
    if (t >= r.getTechniqueCount() || r.getTechnique(t).PassCount == 0)
        return false;
    // Only the first pass of the current technique decides.
    return r.getPass(t, 0).RenderState.bit(20);
}

// Reorders a batch so that its static segments come first, moving records, vertices and indices
// together. It leaves SegmentInfos out of date; prepareSegments() rewrites it straight afterwards.
void CBatchMesh::compactMixedBatch(SBatch& batch)
{
    const u32 first = batch.FirstSegment, end = batch.EndSegment;
    const std::size_t stride = physicalStride();
    // Source and destination share the same storage and may overlap, so the records are read from
    // a copy. The vertex and index copies below serve the same purpose.
    std::vector<u8> old(SegmentData.begin() + first * stride, SegmentData.begin() + end * stride);
    std::vector<u32> order;
    for (int pass = 0; pass < 2; ++pass)
        for (u32 i = 0; i < end - first; ++i) {
            const SSegment* s = reinterpret_cast<const SSegment*>(old.data() + i * stride);
            // Pass 0 picks the records without an owner, pass 1 the owned ones, each in their
            // former order. Owned, static, owned, static gives the order 1, 3, 0, 2.
            if ((s->Owner == nullptr) == (pass == 0))
                order.push_back(i);
        }

    // Geometry: vertices and 16-bit indices repacked in the new order.
    CMeshBuffer* buffer = batch.MeshBuffer.get();
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    const boost::intrusive_ptr<video::IBuffer> vertexBuffer =
        streams && streams->getStreamCount() ? streams->getStream(0).Buffer : nullptr;
    const u32 vertexStride = streams && streams->getStreamCount() ? streams->getStream(0).Stride : 0;
    const boost::intrusive_ptr<video::IBuffer> indexBuffer = buffer ? buffer->getPrimitiveStream().IndexBuffer : nullptr;
    u8* vertices = vertexBuffer && vertexStride ? static_cast<u8*>(vertexBuffer->mapWrite(3)) : nullptr;
    u8* indices = indexBuffer ? static_cast<u8*>(indexBuffer->mapWrite(3)) : nullptr;
    const u32 indexOffset = buffer ? buffer->getPrimitiveStream().Offset : 0;
    std::vector<u8> vertexCopy, indexCopy;
    if (vertices)
        vertexCopy.assign(vertices, vertices + vertexBuffer->getSize());
    if (indices)
        indexCopy.assign(indices, indices + indexBuffer->getSize());

    // Packed from vertex 0 and index 0, static segments first.
    u16 nextVertex = 0;
    u32 nextIndex = 0;
    for (u32 k = 0; k < order.size(); ++k) {
        SSegment s;
        std::memcpy(&s, old.data() + order[k] * stride, sizeof(s));
        const u16 vertexCount = u16(s.VertexEnd - s.VertexStart);
        const u32 indexCount = s.IndexEnd - s.IndexStart;
        // Indices count from the start of the batch's vertices, so they shift along with the
        // segment. A segment moved from vertex 100 to 40 has dv = -60, and its index 105 becomes
        // 45.
        const s32 dv = s32(nextVertex) - s32(s.VertexStart);
        if (vertices) {
            const u64 from = u64(s.VertexStart) * vertexStride, to = u64(nextVertex) * vertexStride;
            const u64 bytes = u64(vertexCount) * vertexStride;
            // A range that would pass the end of the buffer is not copied. The 64-bit products
            // keep this test from wrapping.
            if (from + bytes <= vertexCopy.size() && to + bytes <= vertexCopy.size())
                std::memcpy(vertices + to, vertexCopy.data() + from, bytes);
        }
        if (indices) {
            const u64 from = indexOffset + 2ull * s.IndexStart, to = indexOffset + 2ull * nextIndex;
            if (from + 2ull * indexCount <= indexCopy.size() && to + 2ull * indexCount <= indexCopy.size())
                for (u32 j = 0; j < indexCount; ++j) {
                    u16 v;
                    std::memcpy(&v, indexCopy.data() + from + 2 * j, 2);
                    v = u16(v + dv);
                    std::memcpy(indices + to + 2 * j, &v, 2);
                }
        }
        const u16 vertexCapacity = u16(s.VertexCapacityEnd - s.VertexStart);
        const u32 indexCapacity = s.IndexCapacityEnd - s.IndexStart;
        s.VertexStart = nextVertex;
        s.VertexEnd = u16(nextVertex + vertexCount);
        s.VertexCapacityEnd = u16(nextVertex + vertexCapacity);
        s.IndexStart = nextIndex;
        s.IndexEnd = nextIndex + indexCount;
        s.IndexCapacityEnd = nextIndex + indexCapacity;
        nextVertex = u16(nextVertex + vertexCount);
        nextIndex += indexCount;
        u8* record = SegmentData.data() + (first + k) * stride;
        std::memcpy(record, &s, sizeof(s));
        // The bytes behind the head travel with it, so a segment keeps its extra data.
        std::memcpy(record + sizeof(s), old.data() + order[k] * stride + sizeof(s), stride - sizeof(s));
    }
    if (vertices)
        vertexBuffer->unmap();
    if (indices)
        indexBuffer->unmap();
}

// Partitions in place and returns the number of solid batches, which is also the index of the
// first transparent one. With T1 S1 S2 T2 the result is S2 S1 T2 T1 and 2, so order within a group
// is not kept. A batch carries its record range with it, so no records move.
u32 CBatchMesh::sortBatchesSolidFirst()
{
    u32 i = 0, s = u32(Batches.size());
    while (i < s) {
        if (isTransparent(Batches[i])) {
            --s;
            // i stays put, because the batch just swapped in has not been tested yet.
            std::swap(Batches[i], Batches[s]);
        } else {
            ++i;
        }
    }
    return s;
}

// Run this after segments or their owners change. Sorting comes first and compaction second,
// because the table entries and links written afterwards store the final batch numbers and
// positions. Returns the number of solid batches.
u32 CBatchMesh::prepareSegments()
{
    DynamicBatchCount = 0;
    BoxesDirty = 1;
    const u32 solid = sortBatchesSolidFirst();

    u32 staticTotal = 0;
    for (u32 b = 0; b < Batches.size(); ++b) {
        SBatch& batch = Batches[b];
        const u32 n = batch.segmentCount();
        u32 statics = 0;
        for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r)
            if (!getSegmentRecord(r)->Owner)
                ++statics;
        batch.StaticSegmentCount = u16(statics);
        // With 2 statics out of 5 the batch is mixed and must be compacted; with 0 or 5 its order
        // is already right. Mixed and static-free batches both count as dynamic.
        if (statics > 0 && statics < n) {
            compactMixedBatch(batch);
            if (batch.MeshBuffer)
                batch.MeshBuffer->setFlag(CMeshBuffer::FLAG_DYNAMIC);
            ++DynamicBatchCount;
        } else if (statics == 0) {
            if (batch.MeshBuffer)
                batch.MeshBuffer->setFlag(CMeshBuffer::FLAG_DYNAMIC);
            ++DynamicBatchCount;
        }
        for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r) {
            SSegment* seg = getSegmentRecord(r);
            SegmentInfos[seg->Index] = {b, r - batch.FirstSegment};
            // A static segment has a null owner and so gets no link. For the others, the lasting
            // index is stored, which stays right when records move.
            if (SSegmentLink* link = getSegmentLink(seg->Owner))
                *link = {this, seg->Index};
        }
        staticTotal += statics;
    }

    // The array gets its full size before addresses are taken, since resizing may move its
    // elements. The loop below then points each static record at its own element.
    StaticSegmentBoxes.resize(staticTotal, core::aabbox3d<f32>());
    u32 next = 0;
    for (const SBatch& batch : Batches)
        for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r) {
            SSegment* seg = getSegmentRecord(r);
            if (seg->Owner)
                continue;
            if (seg->Box != &StaticSegmentBoxes[next]) {
                // Frees a box the record owned, such as one made by loading, before the shared one
                // takes its place.
                returnBox(*seg);
                seg->Box = &StaticSegmentBoxes[next];
            }
            ++next;
        }
    return solid;
}

// Relies on the statics being the first StaticSegmentCount records of each batch, as
// prepareSegments() leaves them.
void CBatchMesh::computeStaticSegmentBoxes()
{
    for (const SBatch& batch : Batches)
        for (u32 k = 0; k < batch.StaticSegmentCount; ++k) {
            SSegment* seg = getSegmentRecord(batch.FirstSegment + k);
            // A record that was never given a shared box gets its own, marked as owned so that
            // returnBox() frees it.
            if (!seg->Box) {
                seg->Box = new core::aabbox3d<f32>();
                seg->OwnsBox = 1;
            }
            *seg->Box = vertexBox(batch.MeshBuffer.get(), seg->VertexStart, seg->VertexEnd);
        }
}

void CBatchMesh::updateBoundingBox() const
{
    if (BoxesDirty) {
        bool first = true;
        for (const SBatch& batch : Batches)
            for (u32 k = 0; k < batch.StaticSegmentCount; ++k) {
                const SSegment* seg = getSegmentRecord(batch.FirstSegment + k);
                const core::aabbox3d<f32> box = vertexBox(batch.MeshBuffer.get(), seg->VertexStart, seg->VertexEnd);
                // The first box replaces the old bounds instead of joining them; otherwise the
                // bounds could only grow from one recomputation to the next.
                if (first)
                    StaticBoundingBox = box;
                else
                    StaticBoundingBox.addInternalBox(box);
                first = false;
            }
        BoundingBox = StaticBoundingBox;
        BoundingBoxTick = core::getVirtualTimerTickCount();
        BoxesDirty = 0;
    }
    if (DynamicBatchCount) {
        bool empty = Batches.size() <= DynamicBatchCount;
        if (!empty)
            BoundingBox = StaticBoundingBox;
        for (u32 b = 0; b < DynamicBatchCount && b < Batches.size(); ++b) {
            const SBatch& batch = Batches[b];
            for (u32 r = batch.FirstSegment + batch.StaticSegmentCount; r < batch.EndSegment; ++r) {
                const SSegment* seg = getSegmentRecord(r);
                // A dynamic segment whose box has not been supplied adds nothing to the bounds.
                if (!seg->Box)
                    continue;
                if (empty)
                    BoundingBox = *seg->Box;
                else
                    BoundingBox.addInternalBox(*seg->Box);
                empty = false;
            }
        }
        BoundingBoxTick = core::getVirtualTimerTickCount();
    }
}

u16 CBatchMesh::getPassCount(const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) const
{
    return map ? u16(map->getRenderer()->getTotalPassCount()) : 0;
}

// The range is half-open and counts indices within the batch's buffer. The segment must not be
// null.
void CBatchMesh::getIndexRange(u32& first, u32& end, const SSegment* segment) const
{
    first = segment->IndexStart;
    end = segment->IndexEnd;
}

// ---------------------------------------------------------------------------
// Maintenance

void CBatchMesh::clear()
{
    // Links and owned boxes go first, while the records that lead to them still exist. Bounds,
    // counts and StaticSegmentBoxes are left alone; load() resets those itself after a failure.
    for (u32 r = 0; r < SegmentInfos.size(); ++r) {
        SSegment* s = getSegmentRecord(r);
        // The owner's link is cleared (a link never made reads as cleared).
        if (SSegmentLink* link = getSegmentLink(s->Owner, false); link && link->Mesh == this)
            forgetSegmentLink(s->Owner);
        returnBox(*s);
    }
    Batches.clear();
    SegmentData.clear();
    SegmentInfos.clear();
}

// May move the record array, so segment pointers must be fetched again. StaticSegmentBoxes is not
// touched, because records point into it.
void CBatchMesh::shrinkToFit()
{
    Batches.shrink_to_fit();
    SegmentInfos.shrink_to_fit();
    SegmentData.shrink_to_fit();
}

// Replaces the buffers of batches whose segments are all static, going by the counts from
// preparing or loading. Batches with owned segments keep theirs.
void CBatchMesh::rebakeStaticBatches(bool shortNormals, bool quantizePositions, video::IVideoDriver* driver)
{
    for (SBatch& batch : Batches)
        if (batch.MeshBuffer && batch.StaticSegmentCount == batch.segmentCount())
            batch.MeshBuffer = createQuantizedMeshBuffer(batch.MeshBuffer, shortNormals, quantizePositions, driver);
}

// Copies the head only, and clones an owned box so that the two records do not both free it. The
// destination's previous box is overwritten without being freed, so it must not own one at this
// point.
void CBatchMesh::copySegment(SSegment& destination, const SSegment& source)
{
    destination = source;
    if (source.OwnsBox && source.Box)
        destination.Box = new core::aabbox3d<f32>(*source.Box);
}

// Bakes new geometry into the room the segment already has. Each check comes before the bake, so a
// false return leaves the segment and the buffers as they were.
bool CBatchMesh::rebakeSegment(SSegment& segment, SBatch& batch, const CMeshBuffer& source,
                               const boost::intrusive_ptr<video::CMaterial>& material,
                               const video::CMaterialVertexAttributeMap* sourceMap, u32 bakeMask)
{
    CMeshBuffer* target = batch.MeshBuffer.get();
    const video::CVertexStreams* from = source.getVertexStreams().get();
    if (!target || !target->getVertexStreams() || !from || !material || !material->getRenderer())
        return false;
    const video::CPrimitiveStream& p = source.getPrimitiveStream();
    if (p.PrimitiveType < video::EPT_TRIANGLE_STRIP || p.PrimitiveType > video::EPT_TRIANGLES ||
        (p.IndexBuffer && p.IndexType != video::EIT_16BIT) || p.VertexEnd < p.VertexStart)
        return false;
    // The new geometry must fit the room reserved for the segment: more would
    // overwrite the segments that follow it in the batch.
    const u64 vertices = u64(p.VertexEnd) - p.VertexStart;
    const u64 triangles = p.getPrimitiveCount();
    // The output is a triangle list, so a strip of 10 vertices, 8 triangles, needs 24 indices.
    // IndexStart must divide by 3 because the baker is given a triangle number: index 300 is
    // triangle 100.
    if (p.VertexEnd > 0xffff || vertices > u64(segment.VertexCapacityEnd - segment.VertexStart) ||
        3 * triangles > u64(segment.IndexCapacityEnd) - segment.IndexStart || segment.IndexStart % 3 != 0)
        return false;

    const u8 technique = material->getTechnique();
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    if (technique >= renderer.getTechniqueCount() || renderer.getTechnique(technique).PassCount == 0)
        return false;
    video::IShader* shader = renderer.getPass(technique, 0).Shader.get();
    const boost::intrusive_ptr<video::IBatchBaker> baker = shader ? shader->getBatchBaker() : nullptr;
    if (!baker)
        return false;

    u8 sourceTable[video::SAttributeStreamTable::ENTRY_COUNT];
    const auto* passMaps = sourceMap ? sourceMap->getPassMaps(technique) : nullptr;
    // The map's table for the technique's first pass is preferred; without one, the table is
    // derived from the source's own streams.
    if (passMaps && *passMaps)
        std::memcpy(sourceTable, (*passMaps)->Entries, sizeof(sourceTable));
    else
        streamTableOf(*from, sourceTable);
    u8 targetTable[video::SAttributeStreamTable::ENTRY_COUNT];
    streamTableOf(*target->getVertexStreams(), targetTable);

    baker->bake(*from, p, material.get(), technique, sourceTable, *target->getVertexStreams(),
                target->getPrimitiveStream(), material.get(), targetTable, nullptr, p.VertexStart, p.VertexEnd, 0,
                u32(triangles), segment.VertexStart, segment.IndexStart / 3, bakeMask);
    // Only the used ends move. The capacity ends stay, so a later, larger bake can still fill the
    // whole room.
    segment.VertexEnd = u16(segment.VertexStart + vertices);
    segment.IndexEnd = segment.IndexStart + u32(3 * triangles);
    return true;
}

// Bakes only if something changed and a source is given, but tells the listener either way, with
// geometryChanged showing whether the bake took place. An unknown segment index ends the call
// without a notice.
void CBatchMesh::updateSegment(u32 segment, const CMeshBuffer* source, u32 changed, u8 flag,
                               const boost::intrusive_ptr<video::CMaterial>& material,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& sourceMap, u32 bakeMask)
{
    SSegment* record = getSegment(segment);
    if (!record)
        return;
    bool geometryChanged = false;
    if (changed && source)
        geometryChanged = rebakeSegment(*record, Batches[SegmentInfos[segment].Batch], *source, material,
                                        sourceMap.get(), bakeMask);
    if (SegmentListener)
        SegmentListener->onSegmentUpdated(this, segment, geometryChanged, flag);
}

} // namespace zorvex::scene
