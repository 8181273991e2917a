// Batch-mesh packages: saving to and loading from a zip of fixed members.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/CZipWriter.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/MeshBufferRecords.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::scene {

namespace {

// 3 magic bytes, 1 byte-order byte, 6 floats of box and 4 counts of 4 bytes: 3 + 1 + 24 + 16 = 44.
constexpr u32 HEADER_SIZE = 44;
// 4 magic bytes and four 16-bit fields. The attribute tables follow it.
constexpr u32 BATCH_HEAD_SIZE = 12;
// Index 4, box 24, three index positions 12, visibility 1, layer 2 and three vertex positions 6,
// which makes 49. Extra data comes on top.
constexpr u32 SEGMENT_RECORD_SIZE = 49;
constexpr u32 TABLE_SIZE = video::SAttributeStreamTable::ENTRY_COUNT;
constexpr u16 UNKNOWN_MATERIAL = 0xFFFF;

// Appends values in the package's byte order.
struct SOut
{
    io::CMemoryWriteFile& File;
    bool Big;

    void bytes(const void* data, u32 size) { File.write(data, size); }
    void value(const void* data, u32 size)
    {
        // The scratch buffer limits a value to 4 bytes. Reversing only for big-endian output
        // presumes a little-endian host: 258 is written as 02 01 00 00, or as 00 00 01 02 when Big
        // is set.
        u8 b[4];
        std::memcpy(b, data, size);
        if (Big)
            std::reverse(b, b + size);
        File.write(b, size);
    }
    void u32v(u32 v) { value(&v, 4); }
    void u16v(u16 v) { value(&v, 2); }
    void f32v(f32 v) { value(&v, 4); }
    void u8v(u8 v) { File.write(&v, 1); }
    void box(const core::aabbox3d<f32>& b)
    {
        for (f32 v : {b.MinEdge.X, b.MinEdge.Y, b.MinEdge.Z, b.MaxEdge.X, b.MaxEdge.Y, b.MaxEdge.Z})
            f32v(v);
    }
};

// Reads values from a member's bytes; every read is checked.
struct SIn
{
    // Held by reference, so the vector must outlive the reader.
    const std::vector<u8>& Bytes;
    bool Big;
    std::size_t At = 0;

    // At must never pass the end, or this subtraction would wrap. Code that moves At by hand has
    // to clamp its step.
    std::size_t left() const { return Bytes.size() - At; }
    // A read that does not fit fails and leaves both the output and the position unchanged.
    // Comparing with left() avoids a sum that could overflow.
    bool bytes(void* out, std::size_t size)
    {
        if (size > left())
            return false;
        if (size)
            std::memcpy(out, Bytes.data() + At, size);
        At += size;
        return true;
    }
    bool value(void* out, u32 size)
    {
        if (!bytes(out, size))
            return false;
        if (Big)
            std::reverse(static_cast<u8*>(out), static_cast<u8*>(out) + size);
        return true;
    }
    bool u32v(u32& v) { return value(&v, 4); }
    bool u16v(u16& v) { return value(&v, 2); }
    // On failure the edges read so far keep their new values, so the box is usable only after a
    // true result.
    bool box(core::aabbox3d<f32>& b)
    {
        f32* fields[] = {&b.MinEdge.X, &b.MinEdge.Y, &b.MinEdge.Z, &b.MaxEdge.X, &b.MaxEdge.Y, &b.MaxEdge.Z};
        for (f32* f : fields)
            if (!value(f, 4))
                return false;
        return true;
    }
};

void add(io::CZipWriter& zip, const char* name, const io::CMemoryWriteFile& file)
{
    zip.addFile(name, file.getData(), file.getSize());
}

// An empty member is a success with an empty vector; a missing one, a negative size or a short
// read is a failure. The opened file is dropped on both outcomes.
bool readMember(io::CZipReader& zip, const char* name, std::vector<u8>& out)
{
    io::IReadFile* file = zip.openFile(name);
    if (!file)
        return false;
    const s32 size = file->getSize();
    out.resize(size > 0 ? std::size_t(size) : 0);
    const bool ok = size >= 0 && (size == 0 || file->read(out.data(), u32(size)) == size);
    file->drop();
    return ok;
}

// Doubles with each type number: 1 gives 2 bytes and 2 gives 4. A type past the last known one
// gives 0, so it adds nothing to sizes and offsets.
u32 indexSizeOf(u16 indexType) { return indexType <= video::EIT_32BIT ? 1u << indexType : 0; }

// The size "batch_data.bin" will have, give or take its headers (a few
// hundred bytes a batch at most).
u32 batchDataCapacity(const std::vector<CBatchMesh::SBatch>& batches)
{
    // Summed in 64 bits and capped at the end, so large meshes do not wrap. One batch of 1000
    // vertices at 32 bytes and 3000 16-bit indices gives 512 + 32000 + 6000 = 38512.
    u64 bytes = 0;
    for (const CBatchMesh::SBatch& batch : batches) {
        bytes += 512;
        if (!batch.MeshBuffer)
            continue;
        if (const auto& streams = batch.MeshBuffer->getVertexStreams())
            bytes += u64(streams->getVertexCount()) * computeVertexSize(*streams);
        const video::CPrimitiveStream& p = batch.MeshBuffer->getPrimitiveStream();
        bytes += u64(p.IndexCount) * (p.IndexBuffer ? indexSizeOf(p.IndexType) : 0);
    }
    return u32(std::min<u64>(bytes, 0x7FFFFFFF));
}

} // namespace

// An override's bytes follow the segment's fixed record directly, with no length stored.
// loadSegmentExtraData() must consume exactly as many, or the next record is read from the wrong
// place.
void CBatchMesh::saveSegmentExtraData(const u8* extra, io::IWriteFile* file, bool bigEndian) const
{
    // The base class has no extra data of its own.
    (void)extra;
    (void)file;
    (void)bigEndian;
}

// The file starts right behind the segment's fixed record but runs on to the end of the member, so
// an override must stop by itself. Its final position tells the loader where the next record
// begins.
void CBatchMesh::loadSegmentExtraData(u8* extra, io::IReadFile* file, bool bigEndian)
{
    (void)extra;
    (void)file;
    (void)bigEndian;
}

// Builds each member in memory and then adds it to the zip. One pass over the batches fills the
// batch, segment, geometry and streaming members together, so they all share the same batch order.
// The materials themselves are not written here.
void CBatchMesh::save(io::IWriteFile* output, void* unused, u32 byteOrderMode, u32 unusedFlags,
                      bool writeStreamingInfo) const
{
    (void)unused;
    (void)unusedFlags;
    if (!output)
        return;
    const bool big = byteOrderMode == 1;
    // Modes 0 and 2 both store 0. Another value such as 5 is stored as it is, with little-endian
    // data, which the loader reads correctly because only 1 means big-endian to it.
    const u8 orderByte = byteOrderMode == 1 ? 1 : (byteOrderMode == 0 || byteOrderMode == 2) ? 0 : u8(byteOrderMode);
    const u32 segmentCount = u32(SegmentInfos.size());
    const u32 batchCount = u32(Batches.size());

    io::CZipWriter zip(output);
    {
        io::CMemoryWriteFile header(HEADER_SIZE);
        SOut out{header, big};
        out.bytes("BAT", 3);
        out.u8v(orderByte);
        // From here the fields sit at fixed offsets: box 4, dynamic batch count 28, batch count
        // 32, segment count 36, stride 40. The loader reads them in this order.
        out.box(StaticBoundingBox);
        out.u32v(DynamicBatchCount);
        out.u32v(batchCount);
        out.u32v(segmentCount);
        out.u32v(SegmentStride);
        add(zip, "header.bin", header);
    }
    {
        io::CMemoryWriteFile table(8 * segmentCount);
        SOut out{table, big};
        for (const SSegmentInfo& info : SegmentInfos) {
            out.u32v(info.Batch);
            out.u32v(info.PositionInBatch);
        }
        add(zip, "segments_table.bin", table);
    }

    io::CMemoryWriteFile streaming(8 * segmentCount);
    io::CMemoryWriteFile batchInfo(12 * batchCount);
    io::CMemoryWriteFile segmentInfo(SegmentStride * segmentCount);
    io::CMemoryWriteFile batchData(batchDataCapacity(Batches));
    SOut info{batchInfo, big};
    SOut segments{segmentInfo, big};
    // Streaming offsets are not reversed, whatever the byte order of the package.
    SOut stream{streaming, false};
    for (const SBatch& batch : Batches) {
        // Geometry block.
        const u32 blockStart = batchData.getSize();
        u32 headerSize = 0, primitiveHeader = 24;
        u32 vertexSize = 0, vertexCount = 0, indexSize = 0;
        if (batch.MeshBuffer) {
            writeMeshBuffer(*batch.MeshBuffer, &batchData, big, &headerSize, &primitiveHeader);
            if (const auto& streams = batch.MeshBuffer->getVertexStreams()) {
                vertexSize = computeVertexSize(*streams);
                vertexCount = streams->getVertexCount();
            }
            const video::CPrimitiveStream& p = batch.MeshBuffer->getPrimitiveStream();
            indexSize = p.IndexBuffer ? indexSizeOf(p.IndexType) : 0;
        } else {
            // A batch without a buffer still writes an empty one. The loader reads one geometry
            // record per batch in sequence and would otherwise take the next batch's.
            CMeshBuffer none(nullptr, video::CPrimitiveStream(video::EPT_TRIANGLES, 0, 0));
            writeMeshBuffer(none, &batchData, big, &headerSize, &primitiveHeader);
        }

        // Head and attribute tables.
        const video::CMaterialRenderer* renderer =
            batch.AttributeMap ? batch.AttributeMap->getRenderer().get() : nullptr;
        info.bytes("ABAT", 4);
        info.u16v(batch.segmentCount());
        info.u16v(batch.StaticSegmentCount);
        info.u16v(u16(TABLE_SIZE * getPassCount(batch.AttributeMap)));
        info.u16v(UNKNOWN_MATERIAL);
        if (renderer)
            for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
                const video::CMaterialVertexAttributeMap::TablePtr* maps = batch.AttributeMap->getPassMaps(t);
                for (u8 p = 0; p < renderer->getTechnique(t).PassCount; ++p) {
                    u8 entries[TABLE_SIZE];
                    // A pass without a table is written as a full table of 0xFF, so the number of
                    // tables always follows from the renderer's techniques and passes.
                    std::memset(entries, 0xFF, sizeof entries);
                    if (maps && maps[p])
                        std::memcpy(entries, maps[p]->Entries, sizeof entries);
                    info.bytes(entries, sizeof entries);
                }
            }

        // Segment records and their streaming offsets.
        u32 vertexOffset = blockStart + headerSize;
        // Indices lie behind the vertices and their own header. A block at 1000 with a 40-byte
        // header, 100 vertices of 32 bytes and a 24-byte primitive header puts the vertices at
        // 1040 and the indices at 4264.
        u32 indexOffset = blockStart + headerSize + vertexCount * vertexSize + primitiveHeader;
        for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r) {
            const SSegment* s = getSegmentRecord(r);
            // Records are written in record order, which preparing may have changed, so each one
            // names its lasting index.
            segments.u32v(s->Index);
            segments.box(s->Box ? *s->Box : core::aabbox3d<f32>());
            segments.u32v(s->IndexStart);
            segments.u32v(s->IndexEnd);
            segments.u32v(s->IndexCapacityEnd);
            segments.u8v(s->Visible);
            segments.u16v(u16(s->RenderingLayer));
            segments.u16v(s->VertexStart);
            segments.u16v(s->VertexEnd);
            segments.u16v(s->VertexCapacityEnd);
            saveSegmentExtraData(reinterpret_cast<const u8*>(s) + sizeof(SSegment), &segmentInfo, big);
            stream.u32v(vertexOffset);
            stream.u32v(indexOffset);
            // Stepping by the used size presumes that the segments lie packed in record order. In
            // the example above, a first segment of 24 vertices puts the next one's vertices at
            // 1040 + 768 = 1808.
            vertexOffset += (s->VertexEnd - s->VertexStart) * vertexSize;
            indexOffset += (s->IndexEnd - s->IndexStart) * indexSize;
        }
    }
    // loadPackage() does not open this member, so it loads a package with or without it.
    if (writeStreamingInfo)
        add(zip, "segment_streaming_info.bin", streaming);
    add(zip, "batch_info.bin", batchInfo);
    add(zip, "segments_info.bin", segmentInfo);
    add(zip, "batch_data.bin", batchData);
}

// Loads only into an empty mesh. loadPackage() may stop halfway, so a failure is followed by a
// full reset here, which leaves the mesh empty and ready for another attempt.
bool CBatchMesh::load(io::IReadFile* archive, video::IVideoDriver* driver, void* unused,
                      collada::CRootSceneNode* materialRoot, collada::CColladaFactory* factory)
{
    (void)unused;
    if (!archive || !driver || !Batches.empty() || !SegmentInfos.empty())
        return false;
    if (loadPackage(archive, driver, materialRoot, factory))
        return true;
    // Frees the boxes of the records already filled, so it must run while SegmentInfos still has
    // its loaded size.
    clear();
    StaticSegmentBoxes.clear();
    StaticBoundingBox = BoundingBox = core::aabbox3d<f32>();
    DynamicBatchCount = 0;
    BoxesDirty = 1;
    return false;
}

// Reads the members side by side, one batch at a time, in the order save() wrote them. A false
// return can leave records and batches behind; call it through load(), which removes them.
bool CBatchMesh::loadPackage(io::IReadFile* archive, video::IVideoDriver* driver,
                             collada::CRootSceneNode* materialRoot, collada::CColladaFactory* factory)
{
    io::CZipReader zip(archive, false, false);
    std::vector<u8> header, table, batchInfo, segmentInfo;
    if (!readMember(zip, "header.bin", header) || !readMember(zip, "segments_table.bin", table) ||
        !readMember(zip, "batch_info.bin", batchInfo) || !readMember(zip, "segments_info.bin", segmentInfo))
        return false;
    // The geometry records are read straight from their member (the zip
    // reader lists only members whose bytes are all present); every read is
    // checked.
    const boost::intrusive_ptr<io::IReadFile> dataFile(zip.openFile("batch_data.bin"), false);
    if (!dataFile)
        return false;
    io::IReadFile* materialsFile = zip.openFile("materials.bdae");
    if (!materialsFile)
        return false;
    collada::CColladaDatabase database(materialsFile, factory);
    materialsFile->drop();
    if (!database)
        return false;

    // Header.
    // Neither the magic nor the stored stride is checked; any byte-order
    // byte but 1 means little-endian.
    if (header.size() != HEADER_SIZE)
        return false;
    const bool big = header[3] == 1;
    // Starts behind the magic and the byte-order byte. The reads below need no checks, as the size
    // was just found to be exactly 44.
    SIn head{header, big, 4};
    core::aabbox3d<f32> box;
    u32 dynamicBatches = 0, batchCount = 0, segmentCount = 0, stride = 0;
    head.box(box);
    head.u32v(dynamicBatches);
    head.u32v(batchCount);
    head.u32v(segmentCount);
    head.u32v(stride);
    (void)stride;
    // Every batch takes at least its 12-byte head, every segment its record.
    if (u64(batchCount) * BATCH_HEAD_SIZE > batchInfo.size() || u64(segmentCount) * 8 != table.size() ||
        u64(segmentCount) * SEGMENT_RECORD_SIZE > segmentInfo.size() || segmentCount > 0xFFFF)
        return false;
    StaticBoundingBox = box;
    DynamicBatchCount = dynamicBatches;
    BoxesDirty = 0;

    // Segment table.
    SIn tableIn{table, big};
    SegmentInfos.resize(segmentCount);
    // The entries cannot be judged yet, because no batch is known. They are checked once all
    // batches are in.
    for (SSegmentInfo& info : SegmentInfos) {
        tableIn.u32v(info.Batch);
        tableIn.u32v(info.PositionInBatch);
    }
    // The zero fill matters when loading stops early: clear() visits every record, and an unfilled
    // one must read as having no owner and no box to free.
    SegmentData.assign(std::size_t(segmentCount) * physicalStride(), 0);
    // Marks filled records, so that two batches cannot claim the same one. The second would
    // overwrite a record that owns a box.
    std::vector<u8> recordUsed(segmentCount, 0);

    SIn infoIn{batchInfo, big};
    SIn segmentIn{segmentInfo, big};
    bool ok = true;
    // Comes from this mesh's own stride, not from the one stored in the package.
    const std::size_t extraSize = SegmentStride - SEGMENT_HEAD_SIZE;
    for (u32 b = 0; ok && b < batchCount; ++b) {
        char magic[4];
        u16 count = 0, staticCount = 0, tableBytes = 0, materialIndex = 0;
        ok = infoIn.bytes(magic, 4) && infoIn.u16v(count) &&
             infoIn.u16v(staticCount) && infoIn.u16v(tableBytes) && infoIn.u16v(materialIndex) && staticCount <= count;
        if (!ok)
            break;
        // Kept local and added to Batches only after all its checks pass, so Batches holds
        // complete entries only.
        SBatch batch;
        batch.StaticSegmentCount = staticCount;
        // One batch is enough to have the bounds recomputed from the vertices on the next request,
        // in place of the box from the header.
        BoxesDirty = 1;

        // Material and attribute tables.
        ok = bool(database.getMaterial(s32(materialIndex)));
        if (ok)
            batch.Material = database.constructMaterial(driver, s32(materialIndex), materialRoot);
        ok = ok && batch.Material && batch.Material->getRenderer();
        if (!ok)
            break;
        const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = batch.Material->getRenderer();
        (void)tableBytes;
        batch.AttributeMap = video::CMaterialVertexAttributeMap::createEmpty(renderer);
        // The loaded material's renderer decides how many tables are read. It must have the same
        // techniques and passes as the one used for saving, or the next batch head would be read
        // from the wrong place.
        for (u8 t = 0; ok && t < renderer->getTechniqueCount(); ++t)
            for (u8 p = 0; ok && p < renderer->getTechnique(t).PassCount; ++p) {
                u8 entries[TABLE_SIZE];
                ok = infoIn.bytes(entries, TABLE_SIZE);
                if (ok)
                    batch.AttributeMap->setPassMap(t, p, new video::SAttributeStreamTable(entries));
            }
        if (!ok)
            break;

        // Segment records. Each names a segment of the table; the batch's
        // records go to the consecutive slots from its smallest segment
        // index on (preparing puts a mixed batch's static segments first, so
        // its first record need not hold that index).
        ok = count <= segmentCount;
        // Records are held aside first, because their slots depend on the smallest index, known
        // only after the last one is read.
        std::vector<SSegment> records(ok ? count : 0);
        std::vector<core::aabbox3d<f32>> boxes(records.size());
        std::vector<u8> extras(records.size() * extraSize);
        u32 first = segmentCount;
        for (u32 k = 0; ok && k < count; ++k) {
            SSegment& s = records[k];
            u16 layer = 0;
            ok = segmentIn.u32v(s.Index) && segmentIn.box(boxes[k]) && segmentIn.u32v(s.IndexStart) &&
                 segmentIn.u32v(s.IndexEnd) && segmentIn.u32v(s.IndexCapacityEnd) && segmentIn.bytes(&s.Visible, 1) &&
                 segmentIn.u16v(layer) && segmentIn.u16v(s.VertexStart) && segmentIn.u16v(s.VertexEnd) &&
                 segmentIn.u16v(s.VertexCapacityEnd) && s.Index < segmentCount;
            if (!ok)
                break;
            s.RenderingLayer = s16(layer);
            // Records with indices 7, 5 and 6 give first = 5 and fill slots 5, 6 and 7 in the
            // order read, so slot 5 holds segment 7.
            first = std::min(first, s.Index);
            // The extra-data hook reads from the members' bytes through a file.
            io::CMemoryReadFile extraFile(segmentInfo.data() + segmentIn.At, s32(segmentIn.left()), "segments_info.bin",
                                          false);
            loadSegmentExtraData(extras.data() + k * extraSize, &extraFile, big);
            const long read = extraFile.getPos();
            // Moves past what the hook consumed. A failed position counts as 0, and the clamp
            // keeps the reader within its bytes.
            segmentIn.At += std::min<std::size_t>(read > 0 ? std::size_t(read) : 0, segmentIn.left());
        }
        if (ok && count) {
            // With 10 segments, a batch of 3 starting at 8 would need 11 and fails. An empty batch
            // skips this and keeps its default range.
            ok = u64(first) + count <= segmentCount;
            batch.FirstSegment = u16(first);
            batch.EndSegment = u16(first + count);
        }
        for (u32 k = 0; ok && k < count; ++k) {
            const u32 record = batch.FirstSegment + k;
            ok = !recordUsed[record];
            if (!ok)
                break;
            recordUsed[record] = 1;
            SSegment s = records[k];
            s.Infos = &SegmentInfos;
            // Owners are not part of the package, so each loaded segment starts without one.
            s.Owner = nullptr;
            // The record owns this box until prepareSegments() swaps it for a shared one or the
            // mesh is cleared.
            s.Box = new core::aabbox3d<f32>(boxes[k]);
            s.OwnsBox = 1;
            SSegment* slot = getSegmentRecord(record);
            std::memcpy(static_cast<void*>(slot), &s, sizeof s);
            if (extraSize)
                std::memcpy(getSegmentExtra(record), extras.data() + k * extraSize, extraSize);
        }
        if (!ok)
            break;

        // Geometry: a 16-bit triangle list whose segments lie inside it.
        batch.MeshBuffer = readMeshBuffer(dataFile.get(), big, driver);
        ok = batch.MeshBuffer && batch.MeshBuffer->getVertexStreams();
        if (ok) {
            const video::CPrimitiveStream& p = batch.MeshBuffer->getPrimitiveStream();
            const u32 vertices = batch.MeshBuffer->getVertexStreams()->getVertexCount();
            ok = p.PrimitiveType == video::EPT_TRIANGLES && p.IndexType == video::EIT_16BIT && p.IndexBuffer;
            for (u32 r = batch.FirstSegment; ok && r < batch.EndSegment; ++r) {
                const SSegment* s = getSegmentRecord(r);
                // Both ranges must be ordered and end within the buffer, since later steps use a
                // record's range without checking it again.
                ok = s->IndexStart <= s->IndexEnd && s->IndexEnd <= p.IndexCount && s->VertexStart <= s->VertexEnd &&
                     s->VertexEnd <= vertices;
            }
        }
        if (ok)
            Batches.push_back(std::move(batch));
    }
    if (!ok)
        return false;

    // Every segment-table entry names a segment of its batch.
    for (const SSegmentInfo& info : SegmentInfos)
        if (info.Batch >= Batches.size() || info.PositionInBatch >= Batches[info.Batch].segmentCount())
            return false;
    return true;
}

} // namespace zorvex::scene
