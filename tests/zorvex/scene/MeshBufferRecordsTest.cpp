// Mesh-buffer records of batch packages: layout, round trips in both byte
// orders and the refusal of malformed records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BatchTestUtil.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/scene/MeshBufferRecords.h"

namespace {

using namespace zorvex;
using namespace zorvex::video;
using zorvex::io::CMemoryWriteFile;

// The format of one attribute. Lists of these name the attributes in ascending order, which is
// also the order of the streams in a record.
struct SStreamSpec {
    u16 Attribute;
    u16 ValueType;
    u16 Components;
};

// Bytes per component: value types 0 and 1 take one byte, 2 and 3 take two, higher ones four.
u32 SizeOf(u16 valueType) { return valueType < 2 ? 1 : valueType < 4 ? 2 : 4; }

// Streams in separate client buffers filled with a byte pattern; vertices 3.
boost::intrusive_ptr<scene::CMeshBuffer> MakeBuffer(IVideoDriver& driver, const std::vector<SStreamSpec>& specs,
                                                    u32 vertices, u16 indexType, const std::vector<u8>& indexBytes)
{
    u32 mask = 0;
    for (const SStreamSpec& s : specs) mask |= 1u << s.Attribute;
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocateForMask(mask);
    for (const SStreamSpec& s : specs) {
        // Each stream is packed tightly in its own buffer, so the stride is just the size of the
        // value.
        const u32 stride = SizeOf(s.ValueType) * s.Components;
        std::vector<u8> data(stride * vertices);
        // The attribute is part of the pattern, so a value copied from the wrong stream or the
        // wrong vertex shows up in a byte comparison. The sum wraps at 256.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = u8(s.Attribute * 37 + i * 11 + 1);
        CVertexStreams::SStream* entry = streams->findStream(s.Attribute);
        // setStream() takes a slot number, which is the distance of the found entry from the start
        // of the stream array.
        streams->setStream(u8(entry - streams->getStreams()),
                           SVertexStream(batchtest::clientBuffer(driver, EBT_VERTEX, data.data(), u32(data.size())), 0,
                                         s.ValueType, s.Components, u16(stride)),
                           false);
    }
    streams->setVertexCount(vertices);
    // Record 0 belongs to the position and one more follows for each texture-coordinate set, hence
    // the <=. The values differ per record and axis: record 0 scales by 0.5, 1.5, 2.5 and record 1
    // by 1, 2, 3, so swapped records are noticed.
    for (u32 r = 0; r <= streams->getTexCoordDequantCount(); ++r)
        for (u32 c = 0; c < 3; ++c) {
            streams->getDequantParams()[r].Scale[c] = f32(r + 1) * 0.5f + c;
            streams->getDequantParams()[r].Offset[c] = -f32(r) - c;
        }
    CPrimitiveStream primitives(EPT_TRIANGLES, 0, vertices);
    if (indexType != EIT_NONE) {
        // The index type doubles as a shift: six bytes of 16-bit indices give 6 >> 1 = 3, and
        // three bytes of 8-bit indices give 3 >> 0 = 3.
        const u32 count = u32(indexBytes.size() >> indexType);
        primitives = CPrimitiveStream(EPT_TRIANGLES,
                                      batchtest::clientBuffer(driver, EBT_INDEX, indexBytes.data(), u32(indexBytes.size())),
                                      0, indexType, count, 0, vertices);
    }
    return boost::intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(streams, primitives, 1));
}

// Returns the whole record as bytes. If header is given, it receives the number of bytes before
// the first vertex, which the tests use to find the packed vertices.
std::vector<u8> Record(const scene::CMeshBuffer& buffer, bool swap, u32* header = nullptr)
{
    CMemoryWriteFile out(0);
    scene::writeMeshBuffer(buffer, &out, swap, header);
    return {out.getData(), out.getData() + out.getSize()};
}

boost::intrusive_ptr<scene::CMeshBuffer> Read(std::vector<u8>& bytes, bool swap, IVideoDriver& driver)
{
    auto* file = new io::CMemoryReadFile(bytes.data(), s32(bytes.size()), "r", false);
    // The file is dropped as soon as the record is parsed, so the buffer returned must not depend
    // on it. A refused record gives a null pointer.
    boost::intrusive_ptr<scene::CMeshBuffer> out = scene::readMeshBuffer(file, swap, &driver);
    file->drop();
    return out;
}

// The record starts with a single byte, which leaves the later fields unaligned; memcpy reads them
// at any address. The bytes are taken in the machine's own order, so these two fit only records
// written without swapping.
u32 U32(const std::vector<u8>& b, std::size_t at) { u32 v; std::memcpy(&v, &b[at], 4); return v; }
u16 U16(const std::vector<u8>& b, std::size_t at) { u16 v; std::memcpy(&v, &b[at], 2); return v; }

// The value bytes of stream `attribute` at vertex v.
std::vector<u8> ValueBytes(const CVertexStreams& streams, u16 attribute, u32 v)
{
    // Goes through offset and stride, so the same call reads a separate buffer, an interleaved one
    // and the packed vertices of a record read back. The attribute must be present and have a
    // buffer.
    const CVertexStreams::SStream* s = streams.findStream(attribute);
    const u8* data = static_cast<const u8*>(s->Buffer->getData()) + s->Offset + v * s->Stride;
    return {data, data + SizeOf(s->ValueType) * s->ComponentCount};
}

// Offsets runs parallel to Streams. VertexSize includes the gaps and the padding at the end.
struct SLayoutCase {
    std::vector<SStreamSpec> Streams;
    std::vector<u32> Offsets;
    u32 VertexSize;
};

TEST(MeshBufferRecords, PackedLayoutAndRoundTripInBothOrders)
{
    // Values are aligned to their component size. In the second layout the shorts end at 6 and the
    // floats move up to 8, which leaves a gap of two bytes. In the third the values end at 6 + 3 =
    // 9 and the vertex is padded to 10, so that the shorts of the next one stay aligned.
    const SLayoutCase cases[] = {
        {{{EVA_POSITION, EVAVT_FLOAT, 3}, {EVA_TEXCOORD0, EVAVT_SHORT, 2}, {EVA_COLOR0, EVAVT_UBYTE, 4}}, {0, 12, 16}, 20},
        {{{EVA_POSITION, EVAVT_SHORT, 3}, {EVA_TEXCOORD0, EVAVT_FLOAT, 2}}, {0, 8}, 16},
        {{{EVA_POSITION, EVAVT_SHORT, 3}, {EVA_COLOR0, EVAVT_UBYTE, 3}}, {0, 6}, 10},
    };
    auto driver = batchtest::makeDriver();
    for (const SLayoutCase& c : cases) {
        auto buffer = MakeBuffer(*driver, c.Streams, 3, EIT_16BIT, {0, 0, 1, 0, 2, 0});
        EXPECT_EQ(scene::computeVertexSize(*buffer->getVertexStreams()), c.VertexSize);
        for (bool swap : {false, true}) {
            u32 header = 0;
            std::vector<u8> bytes = Record(*buffer, swap, &header);
            const u32 n = u32(c.Streams.size());
            const u32 texCoords = c.Streams[1].Attribute == EVA_TEXCOORD0 ? 1 : 0;
            // One flag byte, the stream count, 12 bytes per stream, 24 per dequantisation record
            // and the vertex count. The first layout gives 1 + 4 + 36 + 48 + 4 = 93.
            EXPECT_EQ(header, 1 + 4 + 12 * n + 24 * (1 + texCoords) + 4);
            // After the header come the packed vertices, 24 bytes describing the primitives and
            // three 16-bit indices: 93 + 60 + 24 + 6 = 183 for the first layout.
            ASSERT_EQ(bytes.size(), header + 3 * c.VertexSize + 24 + 6);
            // Single fields are compared in the unswapped record only. The swapped one is covered
            // by the round trip, which must restore the same values.
            if (!swap) {
                EXPECT_EQ(U32(bytes, 1), n);
                for (u32 i = 0; i < n; ++i) {
                    EXPECT_EQ(U32(bytes, 5 + 12 * i), c.Offsets[i]);
                    // The last two bytes of a stream's entry repeat the vertex size, since all
                    // streams share one packed vertex.
                    EXPECT_EQ(U16(bytes, 5 + 12 * i + 10), c.VertexSize);
                }
                // Gaps in the packed vertices are zero.
                if (c.VertexSize == 16) { EXPECT_EQ(U16(bytes, header + 6), 0); }
            }
            auto back = Read(bytes, swap, *driver);
            ASSERT_TRUE(back) << swap;
            EXPECT_EQ(back->getFlag(), 1);
            const CVertexStreams& in = *buffer->getVertexStreams();
            const CVertexStreams& out = *back->getVertexStreams();
            ASSERT_EQ(out.getVertexCount(), 3u);
            for (const SStreamSpec& s : c.Streams) {
                // The streams come back interleaved: each has the packed vertex size as its
                // stride, although the source had separate buffers.
                EXPECT_EQ(out.findStream(s.Attribute)->Stride, c.VertexSize);
                for (u32 v = 0; v < 3; ++v) EXPECT_EQ(ValueBytes(out, s.Attribute, v), ValueBytes(in, s.Attribute, v));
            }
            for (u32 r = 0; r <= texCoords; ++r)
                EXPECT_EQ(std::memcmp(&out.getDequantParams()[r], &in.getDequantParams()[r], 24), 0);
            // Positions stored as integers are marked dequantised.
            EXPECT_EQ((out.getFlags() & CVertexStreams::dequantFlag(0)) != 0, c.Streams[0].ValueType != EVAVT_FLOAT);
            const CPrimitiveStream& p = back->getPrimitiveStream();
            EXPECT_EQ(p.IndexType, EIT_16BIT);
            EXPECT_EQ(p.IndexCount, 3u);
            const u8* indices = static_cast<const u8*>(p.IndexBuffer->getData());
            EXPECT_EQ(std::vector<u8>(indices, indices + 6), (std::vector<u8>{0, 0, 1, 0, 2, 0}));
        }
    }
}

// The same vertices in one interleaved buffer: values at the packed offsets
// after `base` bytes, `fill` in every other byte.
boost::intrusive_ptr<scene::CMeshBuffer> Interleaved(IVideoDriver& driver, const scene::CMeshBuffer& separate,
                                                     const SLayoutCase& c, u32 base, u8 fill)
{
    const CVertexStreams& in = *separate.getVertexStreams();
    const u32 vertices = in.getVertexCount();
    // Every byte starts as the fill value, and the values are then copied over it. What stays
    // visible is the lead-in of `base` bytes and the gaps, which a writer copying whole vertices
    // would carry into the record.
    std::vector<u8> data(base + vertices * c.VertexSize, fill);
    for (u32 v = 0; v < vertices; ++v)
        for (std::size_t i = 0; i < c.Streams.size(); ++i) {
            const std::vector<u8> value = ValueBytes(in, c.Streams[i].Attribute, v);
            std::memcpy(&data[base + v * c.VertexSize + c.Offsets[i]], value.data(), value.size());
        }
    const auto buffer = batchtest::clientBuffer(driver, EBT_VERTEX, data.data(), u32(data.size()));
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocateForMask(in.getAttributeMask());
    // Slot i is used for spec i without a lookup, which works because the layouts list their
    // attributes in ascending order.
    for (std::size_t i = 0; i < c.Streams.size(); ++i)
        streams->setStream(u8(i),
                           SVertexStream(buffer, base + c.Offsets[i], c.Streams[i].ValueType, c.Streams[i].Components,
                                         u16(c.VertexSize)),
                           false);
    streams->setVertexCount(vertices);
    // The record contains these parameters too, so without the copy the two records would differ
    // for a reason unrelated to the vertices.
    std::memcpy(streams->getDequantParams(), in.getDequantParams(),
                sizeof(CVertexStreams::SDequantParams) * (1 + in.getTexCoordDequantCount()));
    return boost::intrusive_ptr<scene::CMeshBuffer>(
        new scene::CMeshBuffer(streams, separate.getPrimitiveStream(), separate.getFlag()));
}

TEST(MeshBufferRecords, InterleavedAndSeparateBuffersWriteTheSameRecord)
{
    // 2,500 vertices span several blocks of packed vertices; the second
    // layout has a gap that must be written as zero, not copied.
    const SLayoutCase cases[] = {
        {{{EVA_POSITION, EVAVT_FLOAT, 3}, {EVA_TEXCOORD0, EVAVT_SHORT, 2}, {EVA_COLOR0, EVAVT_UBYTE, 4}}, {0, 12, 16}, 20},
        {{{EVA_POSITION, EVAVT_SHORT, 3}, {EVA_TEXCOORD0, EVAVT_FLOAT, 2}}, {0, 8}, 16},
    };
    auto driver = batchtest::makeDriver();
    for (const SLayoutCase& c : cases) {
        auto separate = MakeBuffer(*driver, c.Streams, 2500, EIT_16BIT, {0, 0, 1, 0, 2, 0});
        // With a base of 4 each value sits four bytes later in the source than in the packed
        // vertex, so offsets must be taken relative to the stream.
        for (u32 base : {0u, 4u}) {
            auto interleaved = Interleaved(*driver, *separate, c, base, 0xEE);
            for (bool swap : {false, true})
                EXPECT_EQ(Record(*interleaved, swap), Record(*separate, swap)) << c.VertexSize << " " << base << swap;
        }
    }
}

TEST(MeshBufferRecords, ValuesPastTheirBufferAreWrittenAsZero)
{
    const SLayoutCase c = {{{EVA_POSITION, EVAVT_FLOAT, 3}, {EVA_TEXCOORD0, EVAVT_SHORT, 2}}, {0, 12}, 16};
    auto driver = batchtest::makeDriver();
    auto buffer = MakeBuffer(*driver, c.Streams, 2500, EIT_16BIT, {0, 0, 1, 0, 2, 0});
    CVertexStreams& streams = *buffer->getVertexStreams();
    // The texture coordinates' buffer holds 1,000 vertices and half of the next.
    const boost::intrusive_ptr<IBuffer> full = streams.getStream(1).Buffer;
    const u8* values = static_cast<const u8*>(full->getData());
    // 1000 * 4 + 2 = 4002 bytes, although the vertex count stays at 2,500. The stream therefore
    // ends in the middle of vertex 1000.
    streams.setStream(1, SVertexStream(batchtest::clientBuffer(*driver, EBT_VERTEX, values, 1000 * 4 + 2), 0,
                                       EVAVT_SHORT, 2, 4),
                      false);
    u32 header = 0;
    const std::vector<u8> bytes = Record(*buffer, false, &header);
    ASSERT_EQ(bytes.size(), header + 2500 * 16 + 24 + 6);
    for (u32 v = 0; v < 2500; ++v) {
        const u8* vertex = &bytes[header + v * 16];
        ASSERT_EQ(std::vector<u8>(vertex, vertex + 12), ValueBytes(streams, EVA_POSITION, v)) << v;
        const std::vector<u8> texCoords(vertex + 12, vertex + 16);
        // Vertex 1000 counts as missing as well: the two bytes it still has are not written, and
        // its whole value is zero.
        if (v < 1000)
            ASSERT_EQ(std::memcmp(texCoords.data(), values + 4 * v, 4), 0) << v;
        else
            ASSERT_EQ(texCoords, std::vector<u8>(4, 0)) << v;
    }
}

TEST(MeshBufferRecords, StreamsWithoutBufferAndEightBitIndices)
{
    auto driver = batchtest::makeDriver();
    // Normal is in the mask but has no buffer: not stored.
    auto buffer = MakeBuffer(*driver, {{EVA_POSITION, EVAVT_FLOAT, 3}}, 3, EIT_8BIT, {2, 1, 0});
    boost::intrusive_ptr<CVertexStreams> wider = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_NORMAL));
    // Only the position is taken over, so the normal keeps its slot in the mask without a buffer.
    wider->setStreams(buffer->getVertexStreams(), 1u << EVA_POSITION, 0, false);
    wider->setVertexCount(3);
    buffer->getVertexStreams() = wider;
    std::vector<u8> bytes = Record(*buffer, false);
    EXPECT_EQ(U32(bytes, 1), 1u);
    // 45 bytes of header with one stream and one dequantisation record, 36 of vertices, 24 for the
    // primitives and three one-byte indices: 108.
    ASSERT_EQ(bytes.size(), 1 + 4 + 12 + 24 + 4 + 3 * 12 + 24 + 3u);
    // The primitive count is informative: a wrong one reads the same.
    const std::size_t primitive = bytes.size() - 27;
    EXPECT_EQ(U32(bytes, primitive + 12), 1u);
    std::memset(&bytes[primitive + 12], 0x7F, 4);
    auto back = Read(bytes, false, *driver);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPrimitiveStream().IndexType, EIT_8BIT);
    EXPECT_EQ(back->getPrimitiveStream().IndexCount, 3u);
    EXPECT_EQ(static_cast<const u8*>(back->getPrimitiveStream().IndexBuffer->getData())[0], 2);

    io::SPrimitiveStreamHeader header;
    auto* file = new io::CMemoryReadFile(bytes.data(), s32(bytes.size()), "r", false);
    // Reads the same bytes for their description only. The streams get their stride but no buffer,
    // and the file still ends up behind the indices, so a following record could be read from
    // there.
    auto layout = scene::readVertexLayout(file, header, false);
    ASSERT_TRUE(layout);
    EXPECT_EQ(file->getPos(), s32(bytes.size()));
    file->drop();
    EXPECT_FALSE(layout->getStream(0).Buffer);
    EXPECT_EQ(layout->getStream(0).Stride, 12);
    EXPECT_EQ(header.IndexCount, 3u);
}

TEST(MeshBufferRecords, AnIndexedStreamWithoutIndicesWritesNoIndexBytes)
{
    auto driver = batchtest::makeDriver();
    auto buffer = MakeBuffer(*driver, {{EVA_POSITION, EVAVT_FLOAT, 3}}, 3, EIT_16BIT, {});
    ASSERT_EQ(buffer->getPrimitiveStream().IndexCount, 0u);
    u32 header = 0;
    std::vector<u8> bytes = Record(*buffer, false, &header);
    // The 24 bytes of the primitive description are written even so; the record simply ends after
    // them.
    EXPECT_EQ(bytes.size(), header + 3 * 12 + 24);
}

TEST(MeshBufferRecords, TexCoordStreamWithoutBufferReadsBack)
{
    // Both texture-coordinate sets are in the mask, one of them has no
    // buffer: only the stored one's dequantisation record is written, and it
    // becomes the first texture-coordinate record of the streams read back.
    struct SCase {
        u16 Stored;
        u16 Missing;
    };
    const SCase cases[] = {{EVA_TEXCOORD1, EVA_TEXCOORD0}, {EVA_TEXCOORD0, EVA_TEXCOORD1}};
    auto driver = batchtest::makeDriver();
    for (const SCase& c : cases) {
        auto buffer = MakeBuffer(*driver, {{EVA_POSITION, EVAVT_FLOAT, 3}, {c.Stored, EVAVT_SHORT, 2}}, 3, EIT_16BIT,
                                 {0, 0, 1, 0, 2, 0});
        const boost::intrusive_ptr<CVertexStreams> separate = buffer->getVertexStreams();
        boost::intrusive_ptr<CVertexStreams> wider = CVertexStreams::allocateForMask(
            (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_TEXCOORD1));
        // Takes the position and the stored set from the separate streams. The other set stays in
        // the mask with an empty slot.
        wider->setStreams(separate, (1u << EVA_POSITION) | (1u << c.Stored), 0, false);
        wider->setVertexCount(3);
        for (u32 r = 0; r < 3; ++r)
            for (u32 a = 0; a < 3; ++a) {
                // The records are told apart by their tens: record 1 scales by 11, 12, 13 and
                // record 2 by 21, 22, 23. Taking the missing set's record would therefore fail the
                // comparison below.
                wider->getDequantParams()[r].Scale[a] = f32(10 * r + a + 1);
                wider->getDequantParams()[r].Offset[a] = -f32(10 * r + a);
            }
        buffer->getVertexStreams() = wider;
        // The source has a record for each set in its mask, stored or not: EVA_TEXCOORD0 uses
        // record 1 and EVA_TEXCOORD1 record 2.
        const u32 storedRecord = 1 + (c.Stored - EVA_TEXCOORD0);
        for (bool swap : {false, true}) {
            u32 header = 0;
            std::vector<u8> bytes = Record(*buffer, swap, &header);
            // Two streams and two dequantisation records make 81 bytes; the missing set adds
            // neither an entry nor a record.
            EXPECT_EQ(header, 1 + 4 + 2 * 12 + 2 * 24 + 4u) << c.Stored << swap;
            ASSERT_EQ(bytes.size(), header + 3 * 16 + 24 + 6u) << c.Stored << swap;
            auto back = Read(bytes, swap, *driver);
            ASSERT_TRUE(back) << c.Stored << swap;
            const CVertexStreams& out = *back->getVertexStreams();
            ASSERT_EQ(out.getVertexCount(), 3u);
            // The missing set is gone from the mask after reading, so a round trip can narrow it.
            EXPECT_EQ(out.getAttributeMask(), (1u << EVA_POSITION) | (1u << c.Stored));
            for (u32 v = 0; v < 3; ++v)
                EXPECT_EQ(ValueBytes(out, c.Stored, v), ValueBytes(*separate, c.Stored, v)) << v;
            EXPECT_EQ(std::memcmp(&out.getDequantParams()[0], &wider->getDequantParams()[0], 24), 0);
            EXPECT_EQ(std::memcmp(&out.getDequantParams()[1], &wider->getDequantParams()[storedRecord], 24), 0);

            io::SPrimitiveStreamHeader primitive;
            auto* file = new io::CMemoryReadFile(bytes.data(), s32(bytes.size()), "r", false);
            EXPECT_TRUE(scene::readVertexLayout(file, primitive, swap));
            EXPECT_EQ(file->getPos(), s32(bytes.size()));
            file->drop();
        }
    }
}

TEST(MeshBufferRecords, MalformedRecordsGiveNull)
{
    auto driver = batchtest::makeDriver();
    auto buffer = MakeBuffer(*driver, {{EVA_POSITION, EVAVT_SHORT, 3}, {EVA_TEXCOORD0, EVAVT_FLOAT, 2}}, 3, EIT_16BIT,
                             {0, 0, 1, 0, 2, 0});
    const std::vector<u8> good = Record(*buffer, false);
    // The record ends with 24 bytes of primitive description and six of indices, so the
    // description starts 30 bytes before the end.
    const std::size_t primitive = good.size() - 30;
    // Overwrites the bytes at one place of a good record. The length stays the same, so a refusal
    // is caused by the changed field.
    struct SPatch {
        const char* What;
        std::size_t At;
        std::vector<u8> Bytes;
        bool LayoutRefused = true; // the layout skips the indices unread
    };
    // A stream's entry at 5 + 12 * i holds its offset, then at 4 the attribute, at 6 the value
    // type, at 8 the component count and at 10 the vertex size. Several values are just past the
    // limit: offset 10 plus 8 bytes of floats is 18 in a vertex of 16, four indices need 8 bytes
    // where 6 are left, and index 3 is the first one beyond three vertices.
    const SPatch patches[] = {
        {"31 streams", 1, {31, 0, 0, 0}},
        {"attributes not ascending", 5 + 12 + 4, {0, 0}},
        {"attributes descending", 5 + 4, {20, 0}},
        {"attribute 30", 5 + 12 + 4, {30, 0}},
        {"value type 7", 5 + 6, {7, 0}},
        {"no components", 5 + 8, {0, 0}},
        {"five components", 5 + 8, {5, 0}},
        {"vertex sizes differ", 5 + 12 + 10, {20, 0}},
        {"stream past the vertex", 5 + 12, {10, 0, 0, 0}},
        {"vertex count past the data", 5 + 24 + 48, {200, 0, 0, 0}},
        {"index type 3", primitive + 4, {3, 0, 0, 0}},
        {"primitive type 9", primitive, {9, 0, 0, 0}},
        {"end vertex past the count", primitive + 20, {4, 0, 0, 0}},
        {"first after end", primitive + 16, {4, 0, 0, 0}},
        {"index count past the data", primitive + 8, {4, 0, 0, 0}},
        {"index past the vertices", primitive + 28, {3, 0}, false},
        {"index far past the vertices", primitive + 24, {0xff, 0xff}, false},
    };
    std::vector<u8> copy = good;
    // The unpatched record must be readable first, or the refusals below would prove nothing.
    ASSERT_TRUE(Read(copy, false, *driver));
    for (const SPatch& p : patches) {
        std::vector<u8> bytes = good;
        std::memcpy(&bytes[p.At], p.Bytes.data(), p.Bytes.size());
        EXPECT_FALSE(Read(bytes, false, *driver)) << p.What;
        io::SPrimitiveStreamHeader header;
        auto* file = new io::CMemoryReadFile(bytes.data(), s32(bytes.size()), "r", false);
        // The layout reader has to refuse the same records, except those where only an index value
        // is wrong.
        EXPECT_EQ(!scene::readVertexLayout(file, header, false), p.LayoutRefused) << p.What;
        file->drop();
    }
    // The cuts run from an empty record up to 154 of the 159 bytes. The last one falls inside the
    // indices, so even a record with complete vertices is refused.
    for (std::size_t cut = 0; cut < good.size(); cut += 7) {
        std::vector<u8> bytes(good.begin(), good.begin() + cut);
        EXPECT_FALSE(Read(bytes, false, *driver)) << cut;
    }
}

} // namespace
