/*
 * Writes mesh buffers to a file as packed records and rebuilds them from such records, reversing
 * the bytes of each value when swapping is asked for. A record is a flag byte, the stream headers,
 * dequantisation records, vertex count and interleaved vertices, then a primitive header and its
 * indices. Writing first plans the packed vertex with layoutOf; reading checks headers against the
 * bytes left before it allocates. Reading and writing rely on the file position, so the parts must
 * be handled in exactly this order. A layout-only reader takes the same path but seeks past the
 * vertices and indices.
 */
#include "zorvex/scene/MeshBufferRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

using video::CVertexStreams;

constexpr u32 MAX_STREAMS = video::EVA_COUNT;
constexpr u32 TEXCOORD_BITS = 0xFFFFu << video::EVA_TEXCOORD0;

// Bytes per component of a value type. Types beyond the table give 0, which roundUp takes as no
// alignment.
u32 valueSize(u32 valueType)
{
    static const u8 sizes[] = {1, 1, 2, 2, 4, 4, 4};
    return valueType < 7 ? sizes[valueType] : 0;
}

// For example, roundUp(14, 4) is 17 / 4 * 4 = 16. A multiple of 0 returns the value unchanged,
// avoiding a division by zero.
u32 roundUp(u32 value, u32 multiple) { return multiple ? (value + multiple - 1) / multiple * multiple : value; }

// Each step clears the lowest set bit, so the loop runs once per set bit: binary 1011 gives 3.
u32 popCount(u32 v)
{
    u32 n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

void reverse(u8* bytes, u32 size) { std::reverse(bytes, bytes + size); }

// Works on a copy so the caller's value keeps its byte order. The copy holds 8 bytes, so size must
// not exceed that.
void put(io::IWriteFile* file, const void* data, u32 size, bool swap)
{
    u8 bytes[8];
    std::memcpy(bytes, data, size);
    if (swap)
        reverse(bytes, size);
    file->write(bytes, size);
}
void put32(io::IWriteFile* file, u32 value, bool swap) { put(file, &value, 4, swap); }
void put16(io::IWriteFile* file, u16 value, bool swap) { put(file, &value, 2, swap); }

// Reads from a file with checked lengths.
struct SReader
{
    io::IReadFile* File;
    bool Swap;

    // Bytes from the current position to the end, or 0 when the position is negative or at or past
    // the end. The 64-bit result lets callers compare it with products of two 32-bit numbers.
    u64 left() const
    {
        const s32 size = File->getSize(), pos = File->getPos();
        return size > pos && pos >= 0 ? u64(size - pos) : 0;
    }
    // A short read counts as a failure, even though some bytes may already have been stored in
    // out.
    bool raw(void* out, u32 size) { return File->read(out, size) == s32(size); }
    bool value(void* out, u32 size)
    {
        if (!raw(out, size))
            return false;
        if (Swap)
            reverse(static_cast<u8*>(out), size);
        return true;
    }
    bool u32v(u32& out) { return value(&out, 4); }
    bool u16v(u16& out) { return value(&out, 2); }
    bool floats(f32* out, u32 count)
    {
        for (u32 i = 0; i < count; ++i)
            if (!value(out + i, 4))
                return false;
        return true;
    }
};

// Offsets[i] is the place of Streams[i] within a packed vertex. The pointers lead into the
// CVertexStreams the layout was made from, so the layout must not outlive it.
struct SStoredLayout
{
    std::vector<const CVertexStreams::SStream*> Streams;
    std::vector<u32> Offsets;
    u32 VertexSize = 0;
};

// Plans one interleaved vertex from the streams that have a buffer, aligning each to its component
// size. Three floats, three unsigned bytes and two shorts land at 0, 12 and 16: the bytes end at
// 15, which is rounded up to 16 for the shorts.
SStoredLayout layoutOf(const CVertexStreams& streams)
{
    SStoredLayout layout;
    u32 running = 0;
    for (const CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!s->Buffer)
            continue;
        const u32 size = valueSize(s->ValueType);
        running = roundUp(running, size);
        layout.Streams.push_back(s);
        layout.Offsets.push_back(running);
        running += size * s->ComponentCount;
    }
    // Rounding the whole vertex to the first stream's component size keeps that stream aligned in
    // the next vertex too. Three floats and three bytes take 15 bytes, stored as 16.
    layout.VertexSize = layout.Streams.empty() ? running : roundUp(running, valueSize(layout.Streams[0]->ValueType));
    return layout;
}

// The headers and dequantisation records of a vertex-streams record, checked.
struct SLayoutRecord
{
    std::vector<io::SVertexStreamHeader> Headers;
    u32 Mask = 0;
    u32 VertexSize = 0;
    u32 VertexCount = 0;
    std::vector<CVertexStreams::SDequantParams> Dequant;
};

// Reads everything before the vertices and leaves the file at the first vertex. On failure the
// record may be partly filled and the file stands somewhere inside the headers.
bool readLayout(SReader& in, SLayoutRecord& record)
{
    u32 count = 0;
    // Each header takes 12 bytes, so a count the remaining file cannot hold is refused before the
    // list is resized.
    if (!in.u32v(count) || count > MAX_STREAMS || u64(count) * 12 > in.left())
        return false;
    record.Headers.resize(count);
    for (u32 i = 0; i < count; ++i) {
        io::SVertexStreamHeader& h = record.Headers[i];
        if (!in.u32v(h.Offset) || !in.u16v(h.Attribute) || !in.u16v(h.ValueType) || !in.u16v(h.ComponentCount) ||
            !in.u16v(h.VertexSize))
            return false;
        // Attributes must rise strictly, which rules out duplicates and makes each header match
        // exactly one bit of the mask.
        if (h.Attribute >= MAX_STREAMS || (i > 0 && h.Attribute <= record.Headers[i - 1].Attribute) ||
            h.ValueType > video::EVAVT_FLOAT || h.ComponentCount < 1 || h.ComponentCount > 4)
            return false;
        // Every header repeats the same vertex size, and a value must end within it: four bytes at
        // offset 12 fit a 16-byte vertex, at offset 13 they do not.
        if (h.VertexSize != record.Headers[0].VertexSize ||
            u64(h.Offset) + u64(valueSize(h.ValueType)) * h.ComponentCount > h.VertexSize)
            return false;
        record.Mask |= 1u << h.Attribute;
    }
    record.VertexSize = count ? record.Headers[0].VertexSize : 0;
    // One record for the position and one for each TexCoord attribute in the mask; two TexCoords
    // give 3 records of 24 bytes.
    const u32 records = 1 + popCount((record.Mask | 1u) & TEXCOORD_BITS);
    record.Dequant.resize(records);
    for (CVertexStreams::SDequantParams& d : record.Dequant)
        if (!in.floats(d.Scale, 3) || !in.floats(d.Offset, 3))
            return false;
    if (!in.u32v(record.VertexCount))
        return false;
    // Without streams the vertex size is 0, so the size test below would accept any vertex count.
    if (count == 0 && record.VertexCount != 0)
        return false;
    // Passing this also bounds the product by a signed 32-bit file size, so callers can multiply
    // count and size in 32 bits without overflow.
    return u64(record.VertexCount) * record.VertexSize <= in.left();
}

boost::intrusive_ptr<CVertexStreams> streamsOf(const SLayoutRecord& record)
{
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocateForMask(record.Mask);
    // Takes the smaller of the two counts so the copy runs past neither the record's list nor the
    // array in the streams.
    const u32 dequantCount = std::min<u32>(u32(record.Dequant.size()), 1u + streams->getTexCoordDequantCount());
    std::memcpy(streams->getDequantParams(), record.Dequant.data(), sizeof(CVertexStreams::SDequantParams) * dequantCount);
    streams->setVertexCount(record.VertexCount);
    return streams;
}

// Derives the flags from the value types, so it must run after the streams have been given theirs.
// Bits are cleared as well as set, so none stays on from before.
void setQuantisationFlags(CVertexStreams& streams)
{
    u16 flags = streams.getFlags();
    const auto setBit = [&flags](u32 record, bool on) {
        flags = on ? u16(flags | CVertexStreams::dequantFlag(record)) : u16(flags & ~CVertexStreams::dequantFlag(record));
    };
    setBit(0, streams.getStreamCount() > 0 && streams.getStream(0).ValueType != video::EVAVT_FLOAT);
    for (u32 j = 0; j < streams.getTexCoordDequantCount(); ++j)
        if (j + 1 < streams.getStreamCount())
            setBit(1 + j, streams.getStream(u8(j + 1)).ValueType != video::EVAVT_FLOAT);
    streams.setFlags(flags);
}

// The fields must be read in the order writePrimitiveStream puts them out, 24 bytes in all.
bool readPrimitiveHeader(SReader& in, io::SPrimitiveStreamHeader& h)
{
    return in.u32v(h.PrimitiveType) && in.u32v(h.IndexType) && in.u32v(h.IndexCount) && in.u32v(h.PrimitiveCount) &&
           in.u32v(h.FirstVertex) && in.u32v(h.EndVertex);
}

// The index size of a stored index type; 0 for none, false when unknown.
bool indexSizeOf(u32 indexType, u32& size)
{
    if (indexType == video::EIT_NONE) {
        size = 0;
        return true;
    }
    if (indexType > video::EIT_32BIT)
        return false;
    // The stored type is a power of two: type 1 means 1 << 1 = 2 bytes per index.
    size = 1u << indexType;
    return true;
}

// The order of the tests matters: indexSizeOf fills indexSize before the last test uses it. An
// unindexed list has size 0, so its IndexCount is not held against the bytes left.
bool checkPrimitiveHeader(const io::SPrimitiveStreamHeader& h, u32 vertexCount, u64 left, u32& indexSize)
{
    return h.PrimitiveType < video::EPT_COUNT && indexSizeOf(h.IndexType, indexSize) && h.FirstVertex <= h.EndVertex &&
           h.EndVertex <= vertexCount && u64(h.IndexCount) * indexSize <= left;
}

// Copies one value set (`Bytes` bytes) per vertex between strided arrays.
template <u32 Bytes>
void copyStrided(u8* to, u32 toStride, const u8* from, u32 fromStride, u32 count)
{
    for (u32 v = 0; v < count; ++v, to += toStride, from += fromStride)
        std::memcpy(to, from, Bytes);
}

void copyStrided(u8* to, u32 toStride, const u8* from, u32 fromStride, u32 count, u32 bytes)
{
    // Common sizes go to loops whose memcpy length is known at compile time, which compilers can
    // turn into plain moves. Others, such as 6 bytes for three shorts, take the general loop.
    switch (bytes) {
    case 2: return copyStrided<2>(to, toStride, from, fromStride, count);
    case 4: return copyStrided<4>(to, toStride, from, fromStride, count);
    case 8: return copyStrided<8>(to, toStride, from, fromStride, count);
    case 12: return copyStrided<12>(to, toStride, from, fromStride, count);
    case 16: return copyStrided<16>(to, toStride, from, fromStride, count);
    default:
        for (u32 v = 0; v < count; ++v, to += toStride, from += fromStride)
            std::memcpy(to, from, bytes);
    }
}

// The vertices whose values of stream s lie inside its buffer (a prefix of
// [first, first + count)).
u32 verticesInside(const CVertexStreams::SStream& s, u32 first, u32 count)
{
    const u64 bytes = u64(valueSize(s.ValueType)) * s.ComponentCount;
    const u64 size = s.Buffer->getSize();
    const u64 start = u64(s.Offset) + u64(first) * s.Stride;
    if (!s.Buffer->getData() || start + bytes > size)
        return 0;
    // With a stride of 0 every vertex shares the one value already found to fit; dividing by the
    // stride below would also fail.
    if (s.Stride == 0)
        return count;
    // The last vertex needs only its value, not a full stride. With 100 bytes, start 0, stride 16
    // and 12-byte values, (100 - 12) / 16 + 1 = 6 vertices fit, the sixth ending at byte 92.
    return u32(std::min<u64>(count, (size - start - bytes) / s.Stride + 1));
}

// A buffer already holding the packed vertices (one buffer, the packed
// stride and offsets, no padding to fill with zeros) is written as it is.
bool writePackedBlock(const SStoredLayout& layout, u32 vertexCount, io::IWriteFile* file)
{
    // The layout must hold at least one stream. The caller ensures this by testing for a nonzero
    // vertex size.
    const CVertexStreams::SStream& first = *layout.Streams[0];
    if (first.Offset < layout.Offsets[0])
        return false;
    // Where the first packed vertex starts in the source buffer; the other streams must lie at
    // this base plus their packed offsets.
    const u32 base = first.Offset - layout.Offsets[0];
    u32 covered = 0;
    for (std::size_t i = 0; i < layout.Streams.size(); ++i) {
        const CVertexStreams::SStream& s = *layout.Streams[i];
        if (s.Buffer != first.Buffer || s.Stride != layout.VertexSize || s.Offset != base + layout.Offsets[i])
            return false;
        covered += valueSize(s.ValueType) * s.ComponentCount;
    }
    const u64 bytes = u64(vertexCount) * layout.VertexSize;
    // If the value sizes add up to less than the vertex size, there is padding whose bytes may not
    // be zero, so the buffer cannot be written as it stands. Three floats plus three bytes cover
    // 15 of 16.
    if (covered != layout.VertexSize || !first.Buffer->getData() || base + bytes > first.Buffer->getSize())
        return false;
    file->write(static_cast<const u8*>(first.Buffer->getData()) + base, u32(bytes));
    return true;
}

// Packs the vertices a block at a time (values outside their buffer and
// padding stay zero) and writes each block with one call.
void writeVertexBlocks(const SStoredLayout& layout, u32 vertexCount, io::IWriteFile* file, bool swap)
{
    constexpr u32 BLOCK_BYTES = 16 * 1024;
    // Blocks hold whole vertices: 20-byte vertices give 819 per block, or 16380 bytes. A vertex
    // larger than a block still gets a block of one. The vertex size must not be 0.
    const u32 perBlock = std::max<u32>(1, BLOCK_BYTES / layout.VertexSize);
    std::vector<u8> block(std::size_t(perBlock) * layout.VertexSize);
    for (u32 first = 0; first < vertexCount; first += perBlock) {
        const u32 count = std::min(perBlock, vertexCount - first);
        // Clears what the previous block left behind, which would otherwise show up in padding and
        // in values missing from their buffers.
        std::fill(block.begin(), block.end(), u8(0));
        for (std::size_t i = 0; i < layout.Streams.size(); ++i) {
            const CVertexStreams::SStream& s = *layout.Streams[i];
            const u32 size = valueSize(s.ValueType);
            const u32 inside = verticesInside(s, first, count);
            u8* to = block.data() + layout.Offsets[i];
            if (inside)
                copyStrided(to, layout.VertexSize,
                            static_cast<const u8*>(s.Buffer->getData()) + s.Offset + std::size_t(first) * s.Stride,
                            s.Stride, inside, size * s.ComponentCount);
            // Reverses each component on its own, and only for the vertices copied; the rest are
            // zeros, which read the same either way.
            if (swap && size > 1)
                for (u32 v = 0; v < inside; ++v)
                    for (u32 c = 0; c < s.ComponentCount; ++c)
                        reverse(to + std::size_t(v) * layout.VertexSize + c * size, size);
        }
        file->write(block.data(), count * layout.VertexSize);
    }
}

} // namespace

u32 computeVertexSize(const video::CVertexStreams& streams) { return layoutOf(streams).VertexSize; }

// Returns the size of the part without vertex data: 4 for the stream count, 12 per stream, 24 per
// dequantisation record and 4 for the vertex count. Two streams, one of them a TexCoord, give 4 +
// 24 + 48 + 4 = 80.
u32 writeVertexStreams(const video::CVertexStreams& streams, io::IWriteFile* file, bool swap)
{
    const SStoredLayout layout = layoutOf(streams);
    const u32 n = u32(layout.Streams.size());
    put32(file, n, swap);
    for (u32 i = 0; i < n; ++i) {
        const CVertexStreams::SStream& s = *layout.Streams[i];
        put32(file, layout.Offsets[i], swap);
        put16(file, s.Attribute, swap);
        put16(file, s.ValueType, swap);
        put16(file, s.ComponentCount, swap);
        put16(file, u16(layout.VertexSize), swap);
    }
    // The position record, then the record of each stored TexCoord stream
    // (a reader sees only the stored streams): record 1 + j belongs to the
    // j-th TexCoord attribute of the streams' mask.
    const auto putDequant = [&](u32 r) {
        // Starts as zeros, which are written when the streams have no such record.
        CVertexStreams::SDequantParams d{};
        if (r <= streams.getTexCoordDequantCount() && streams.getDequantParams())
            d = streams.getDequantParams()[r];
        for (f32 v : d.Scale)
            put(file, &v, 4, swap);
        for (f32 v : d.Offset)
            put(file, &v, 4, swap);
    };
    putDequant(0);
    u32 texCoords = 0;
    for (const CVertexStreams::SStream* s : layout.Streams)
        if (s->Attribute < 32 && (TEXCOORD_BITS >> s->Attribute & 1u)) {
            // Counts the TexCoord attributes below this one in the full mask, including those
            // without a buffer. If the mask has TexCoords 0 to 2 and only 2 is stored, record 3 is
            // written.
            putDequant(1 + popCount(streams.getAttributeMask() & TEXCOORD_BITS & ((1u << s->Attribute) - 1u)));
            ++texCoords;
        }
    const u32 vertexCount = streams.getVertexCount();
    put32(file, vertexCount, swap);
    // The direct write is tried only without swapping, since it copies bytes unchanged. When it
    // declines it has written nothing, so the block writer can start from the first vertex.
    if (layout.VertexSize != 0 && vertexCount != 0 && !(!swap && writePackedBlock(layout, vertexCount, file)))
        writeVertexBlocks(layout, vertexCount, file, swap);
    return 4 + 12 * n + 24 * (texCoords + 1) + 4;
}

// Returns the 24 bytes of the six header fields; the indices written after them are not counted.
u32 writePrimitiveStream(const video::CPrimitiveStream& stream, io::IWriteFile* file, bool swap)
{
    // A stream lacking either a buffer or an index type is stored as unindexed: it keeps its
    // IndexCount but no index data follows.
    const bool indexed = stream.IndexBuffer && stream.IndexType != video::EIT_NONE;
    put32(file, stream.PrimitiveType, swap);
    put32(file, indexed ? stream.IndexType : u32(video::EIT_NONE), swap);
    put32(file, stream.IndexCount, swap);
    put32(file, stream.getPrimitiveCount(), swap);
    put32(file, stream.VertexStart, swap);
    put32(file, stream.VertexEnd, swap);
    if (!indexed)
        return 24;
    u32 size = 0;
    indexSizeOf(stream.IndexType, size);
    const u8* data = static_cast<const u8*>(stream.IndexBuffer->getData());
    const u64 bytes = u64(stream.IndexCount) * size;
    // Starts as zeros and stays so if the range does not fit its buffer, so the data written still
    // has the length the header promises.
    std::vector<u8> indices(bytes, 0);
    if (data && bytes && stream.Offset + bytes <= stream.IndexBuffer->getSize())
        std::memcpy(indices.data(), data + stream.Offset, bytes);
    if (swap)
        for (u64 at = 0; at < bytes; at += size)
            reverse(indices.data() + at, size);
    if (bytes)
        file->write(indices.data(), u32(bytes));
    return 24;
}

// The two sizes are optional outputs. The first includes the flag byte, and neither counts vertex
// or index data.
void writeMeshBuffer(const CMeshBuffer& buffer, io::IWriteFile* file, bool swap, u32* headerSize,
                     u32* primitiveHeaderSize)
{
    const u8 flag = buffer.getFlag();
    file->write(&flag, 1);
    u32 size = 0;
    if (buffer.getVertexStreams())
        size = writeVertexStreams(*buffer.getVertexStreams(), file, swap);
    else {
        // The reader expects a vertex part in every record, so a buffer without streams gets an
        // empty one with no headers and a vertex count of 0.
        boost::intrusive_ptr<CVertexStreams> none = CVertexStreams::allocateForMask(0);
        size = writeVertexStreams(*none, file, swap);
    }
    const u32 primitive = writePrimitiveStream(buffer.getPrimitiveStream(), file, swap);
    if (headerSize)
        *headerSize = 1 + size;
    if (primitiveHeaderSize)
        *primitiveHeaderSize = primitive;
}

// Returns null on failure; on success the file stands at the primitive header, ready for
// readPrimitiveStream.
boost::intrusive_ptr<video::CVertexStreams> readVertexStreams(io::IReadFile* file, bool swap,
                                                              video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    SReader in{file, swap};
    SLayoutRecord record;
    if (!readLayout(in, record))
        return nullptr;
    boost::intrusive_ptr<CVertexStreams> streams = streamsOf(record);
    const u32 bytes = record.VertexCount * record.VertexSize;
    // Engine allocations come zero-filled.
    void* memory = memory::allocate(bytes ? bytes : 1);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, bytes, memory, true);
    if (!buffer)
        return nullptr;
    {
        video::CBufferMapper mapped(buffer, 2);
        u8* data = static_cast<u8*>(mapped.getData());
        if (!data && bytes)
            return nullptr;
        if (bytes && !in.raw(data, bytes))
            return nullptr;
        // Components are reversed one by one at their header offsets, because streams in the same
        // vertex can have different sizes.
        if (swap)
            for (u32 v = 0; v < record.VertexCount; ++v)
                for (const io::SVertexStreamHeader& h : record.Headers) {
                    const u32 size = valueSize(h.ValueType);
                    u8* at = data + std::size_t(v) * record.VertexSize + h.Offset;
                    for (u32 c = 0; c < h.ComponentCount; ++c)
                        reverse(at + c * size, size);
                }
    }
    for (const io::SVertexStreamHeader& h : record.Headers) {
        // The streams were allocated from the mask of these same headers, so each attribute has
        // its slot. All slots share one buffer and stride and differ in offset and format.
        CVertexStreams::SStream* s = streams->findStream(h.Attribute);
        streams->setStream(u8(s - streams->getStreams()),
                           video::SVertexStream(buffer, h.Offset, h.ValueType, h.ComponentCount, u16(record.VertexSize)),
                           false);
    }
    setQuantisationFlags(*streams);
    streams->setVertexCount(record.VertexCount);
    return streams;
}

// The vertexCount must come from the vertex part of the same record, as both the vertex range and
// the indices are checked against it.
bool readPrimitiveStream(io::IReadFile* file, bool swap, video::IVideoDriver* driver, u32 vertexCount,
                         video::CPrimitiveStream& stream)
{
    if (!file || !driver)
        return false;
    SReader in{file, swap};
    io::SPrimitiveStreamHeader h;
    u32 indexSize = 0;
    if (!readPrimitiveHeader(in, h) || !checkPrimitiveHeader(h, vertexCount, in.left(), indexSize))
        return false;
    video::CPrimitiveStream result;
    result.PrimitiveType = u16(h.PrimitiveType);
    result.IndexType = u16(h.IndexType);
    result.IndexCount = h.IndexCount;
    result.VertexStart = h.FirstVertex;
    result.VertexEnd = h.EndVertex;
    if (indexSize) {
        // Cannot overflow, since checkPrimitiveHeader has compared the 64-bit product with the
        // bytes left in the file.
        const u32 bytes = h.IndexCount * indexSize;
        void* memory = memory::allocate(bytes ? bytes : 1);
        boost::intrusive_ptr<video::IBuffer> buffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, bytes, memory, true);
        if (!buffer)
            return false;
        {
            video::CBufferMapper mapped(buffer, 2);
            u8* data = static_cast<u8*>(mapped.getData());
            if (bytes && (!data || !in.raw(data, bytes)))
                return false;
            // Must come before the check below, which needs the indices in the machine's own byte
            // order.
            if (swap && indexSize > 1)
                for (u32 at = 0; at < bytes; at += indexSize)
                    reverse(data + at, indexSize);
            // An index naming a vertex the record does not hold would make
            // a draw read past the vertex data.
            for (u32 at = 0; at < bytes; at += indexSize) {
                // Set to zero first because an 8 or 16-bit index fills only part of it.
                u32 index = 0;
                std::memcpy(&index, data + at, indexSize);
                if (index >= vertexCount)
                    return false;
            }
        }
        result.IndexBuffer = buffer;
    }
    // Assigned only once everything has passed, so a failed read leaves the caller's stream as it
    // was.
    stream = result;
    return true;
}

boost::intrusive_ptr<CMeshBuffer> readMeshBuffer(io::IReadFile* file, bool swap, video::IVideoDriver* driver)
{
    if (!file || !driver)
        return nullptr;
    u8 flag = 0;
    if (file->read(&flag, 1) != 1)
        return nullptr;
    boost::intrusive_ptr<CVertexStreams> streams = readVertexStreams(file, swap, driver);
    if (!streams)
        return nullptr;
    video::CPrimitiveStream primitives;
    if (!readPrimitiveStream(file, swap, driver, streams->getVertexCount(), primitives))
        return nullptr;
    return boost::intrusive_ptr<CMeshBuffer>(new CMeshBuffer(streams, primitives, flag));
}

// Reads the description of a whole mesh buffer record without needing a driver or creating
// buffers. On success the file stands just past the indices and primitiveHeader is filled; on
// failure primitiveHeader is left alone.
boost::intrusive_ptr<video::CVertexStreams> readVertexLayout(io::IReadFile* file,
                                                             io::SPrimitiveStreamHeader& primitiveHeader, bool swap)
{
    if (!file)
        return nullptr;
    SReader in{file, swap};
    u8 flag = 0;
    SLayoutRecord record;
    if (!in.raw(&flag, 1) || !readLayout(in, record))
        return nullptr;
    // Skips the vertices relative to the current position. readLayout has checked that they lie
    // within the file, so the product fits a signed 32-bit offset.
    if (!file->seek(s32(record.VertexCount * record.VertexSize), true))
        return nullptr;
    io::SPrimitiveStreamHeader h;
    u32 indexSize = 0;
    if (!readPrimitiveHeader(in, h) || !checkPrimitiveHeader(h, record.VertexCount, in.left(), indexSize))
        return nullptr;
    if (!file->seek(s32(h.IndexCount * indexSize), true))
        return nullptr;
    boost::intrusive_ptr<CVertexStreams> streams = streamsOf(record);
    for (const io::SVertexStreamHeader& hd : record.Headers) {
        CVertexStreams::SStream* s = streams->findStream(hd.Attribute);
        // Fills in the format directly and attaches no buffer, since the vertex data was skipped.
        s->Offset = hd.Offset;
        s->ValueType = hd.ValueType;
        s->ComponentCount = hd.ComponentCount;
        s->Stride = u16(record.VertexSize);
    }
    setQuantisationFlags(*streams);
    primitiveHeader = h;
    return streams;
}

} // namespace zorvex::scene
