/*
 * Checks how vertex stream objects are laid out, filled, compared and copied, and how primitive
 * streams count and serialise themselves. A stream object is allocated for a mask of attributes
 * and holds one entry per attribute in bit order; buffers are attached afterwards, one by one,
 * interleaved or from another object. The copy and bounding box tests then read and write vertex
 * memory through those entries and check that the buffers end up unmapped. Several tests rely on
 * reference counts to show which entries hold a buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

class StreamsTest : public ::testing::Test
{
protected:
    // Gives the buffer memory of its own, so tests can fill it through getData and
    // FLAG_CLIENT_DATA can be set for streams that use it.
    boost::intrusive_ptr<IBuffer> buffer(u32 size)
    {
        return driver->createBuffer(EBT_VERTEX, EBU_STATIC, size, memory::allocate(size), true);
    }
    // Has a size but no memory, which lets tests reach the paths where a stream has a buffer and
    // still nothing to read.
    boost::intrusive_ptr<IBuffer> emptyBuffer(u32 size)
    {
        return driver->createBuffer(EBT_VERTEX, EBU_STATIC, size, nullptr, false);
    }

    boost::intrusive_ptr<CNullDriver> driver{createNullDriver(nullptr, {64, 64}), false};
};

// The attribute must be below 32, the width of the mask; a larger shift is undefined.
u32 bit(u32 attribute)
{
    return 1u << attribute;
}

// A stream record of three floats per vertex.
CVertexStreams::SStream floatStream(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, u32 offset = 0)
{
    // Attribute is left as constructed, because these records go straight to copyVertexStreamRange
    // and belong to no stream object.
    CVertexStreams::SStream stream;
    stream.Buffer = buffer;
    stream.Offset = offset;
    stream.ValueType = EVAVT_FLOAT;
    stream.ComponentCount = 3;
    stream.Stride = stride;
    return stream;
}

} // namespace

TEST_F(StreamsTest, AllocationLayouts)
{
    // Position is part of the layout even when the mask does not ask for it, so an empty mask
    // still gives one stream.
    auto position = CVertexStreams::allocateForMask(0);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->getReferenceCount(), 1);
    EXPECT_EQ(position->getAttributeMask(), 1u);
    EXPECT_EQ(position->getStreamCount(), 1);
    EXPECT_EQ(position->getTexCoordDequantCount(), 0);
    EXPECT_EQ(position->getFlags(), 0x03);
    EXPECT_EQ(position->getStream(0).Attribute, EVA_POSITION);
    EXPECT_EQ(position->getStream(0).ValueType, EVAVT_NONE);
    // The dequantisation records start right where the stream entries end, so their address
    // depends on the stream count.
    EXPECT_EQ(static_cast<const void*>(position->getDequantParams()),
              static_cast<const void*>(position->getStreamsEnd()));

    auto tex = CVertexStreams::allocateWithTexCoords(2, bit(EVA_NORMAL));
    // Position is bit 0, the two texture coordinates are bits 1 and 2, and the normal is bit 17.
    // Entries follow bit order, which puts the normal at index 3.
    EXPECT_EQ(tex->getAttributeMask(), bit(0) | bit(1) | bit(2) | bit(17));
    EXPECT_EQ(tex->getStreamCount(), 4);
    EXPECT_EQ(tex->getTexCoordDequantCount(), 2);
    EXPECT_EQ(tex->getStream(3).Attribute, EVA_NORMAL);
    // Record 0 belongs to position and the texture coordinates follow, so index 2 is the last of
    // the three records here.
    EXPECT_EQ(tex->getDequantParams()[2].Scale[0], 0.f);

    // Bits 30 and 31 are no attributes and are dropped.
    auto high = CVertexStreams::allocateWithTexCoords(0, 0xC0000000u | bit(EVA_COLOR0));
    EXPECT_EQ(high->getAttributeMask(), bit(0) | bit(EVA_COLOR0));

    auto texcoords = CVertexStreams::allocateForMask(bit(3) | bit(16) | bit(18));
    // Counts the texture coordinates present, not the highest one: bits 3 and 16 give 2. Bit 18 is
    // a colour and adds a stream but no record.
    EXPECT_EQ(texcoords->getTexCoordDequantCount(), 2);
    EXPECT_EQ(texcoords->getStreamCount(), 4);
}

TEST_F(StreamsTest, SetupInterleavedAndClone)
{
    auto vs = CVertexStreams::allocateForMask(bit(EVA_TEXCOORD0) | bit(EVA_NORMAL) | bit(EVA_COLOR0));
    auto b = buffer(24 * 4);
    // Attributes are packed in bit order: position takes bytes 0 to 11, the texture coordinate 12
    // to 19 and the colour, as four bytes, 20 to 23, hence the stride of 24. The normal has an
    // entry but is not in the mask, so it stays empty.
    const u16 stride = vs->setupInterleaved(b, bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_COLOR0));
    EXPECT_EQ(stride, 24);
    const CVertexStreams::SStream* pos = vs->findStream(EVA_POSITION);
    const CVertexStreams::SStream* tc = vs->findStream(EVA_TEXCOORD0);
    const CVertexStreams::SStream* normal = vs->findStream(EVA_NORMAL);
    const CVertexStreams::SStream* color = vs->findStream(EVA_COLOR0);
    EXPECT_EQ(pos->Offset, 0u);
    EXPECT_EQ(tc->Offset, 12u);
    EXPECT_EQ(color->Offset, 20u);
    EXPECT_EQ(color->ValueType, EVAVT_UBYTE);
    EXPECT_EQ(color->ComponentCount, 4);
    EXPECT_EQ(color->Stride, 24);
    EXPECT_EQ(normal->ValueType, EVAVT_NONE);
    EXPECT_FALSE(normal->Buffer);
    // An attribute without an entry yields the end pointer, not null, so a result must be compared
    // with getStreamsEnd before it is used.
    EXPECT_EQ(vs->findStream(EVA_BINORMAL0), vs->getStreamsEnd());
    EXPECT_EQ(vs->getActiveAttributeMask(), bit(0) | bit(1) | bit(18));
    // One reference is b itself and three come from the filled entries. The clone below adds three
    // more, making 7, because it shares the buffer rather than copying it.
    EXPECT_EQ(b->getReferenceCount(), 4);

    vs->setFlags(vs->getFlags() | CVertexStreams::dequantFlag(1));
    auto copy = vs->clone();
    EXPECT_EQ(copy->getFlags(), vs->getFlags());
    EXPECT_EQ(copy->findStream(EVA_COLOR0)->Offset, 20u);
    EXPECT_EQ(b->getReferenceCount(), 7);
    copy.reset();
    vs.reset();
    EXPECT_EQ(b->getReferenceCount(), 1);
}

// Covers two answers to the same question: sharesOneBuffer, asked for a mask, and the stored
// FLAG_SINGLE_BUFFER, which setStream keeps up to date.
TEST_F(StreamsTest, SharedBufferRules)
{
    auto a = buffer(16);
    auto b = buffer(16);
    auto vs = CVertexStreams::allocateForMask(bit(EVA_NORMAL));
    const u32 mask = bit(EVA_POSITION) | bit(EVA_NORMAL);

    vs->setStream(0, SVertexStream(a, 0, EVAVT_FLOAT, 3, 12), false);
    vs->setStream(1, SVertexStream(b, 0, EVAVT_FLOAT, 3, 12), false);
    EXPECT_FALSE(vs->sharesOneBuffer(mask));
    EXPECT_FALSE(vs->getFlags() & CVertexStreams::FLAG_SINGLE_BUFFER);
    // With one stream or none in the mask there is nothing to differ from, so the answer is true.
    EXPECT_TRUE(vs->sharesOneBuffer(bit(EVA_NORMAL)));
    EXPECT_TRUE(vs->sharesOneBuffer(0));

    // Only the second has a buffer: shared. Reversed: not shared.
    vs->setStream(0, SVertexStream(), false);
    EXPECT_TRUE(vs->sharesOneBuffer(mask));
    EXPECT_TRUE(vs->getFlags() & CVertexStreams::FLAG_SINGLE_BUFFER);
    vs->setStream(0, SVertexStream(a, 0, EVAVT_FLOAT, 3, 12), false);
    vs->setStream(1, SVertexStream(), false);
    // An empty entry after a filled one counts as a mismatch here, whereas the flag's neighbour
    // rule, tested below, passes over such a gap.
    EXPECT_FALSE(vs->sharesOneBuffer(mask));

    vs->setStream(1, SVertexStream(a, 12, EVAVT_FLOAT, 3, 24), true);
    EXPECT_FALSE(vs->getFlags() & CVertexStreams::FLAG_SINGLE_BUFFER); // forced separate
    // Both entries use buffer a, so recomputing with false lifts the forced separation.
    vs->updateFlags(false);
    EXPECT_TRUE(vs->getFlags() & CVertexStreams::FLAG_SINGLE_BUFFER);
    EXPECT_TRUE(vs->getFlags() & CVertexStreams::FLAG_CLIENT_DATA);
    vs->setStream(1, SVertexStream(emptyBuffer(16), 0, EVAVT_FLOAT, 3, 12), false);
    vs->updateFlags(false);
    // One stream whose buffer has no memory is enough to clear the flag, even though stream 0
    // still has some.
    EXPECT_FALSE(vs->getFlags() & CVertexStreams::FLAG_CLIENT_DATA);
}

// The single-buffer flag compares each entry with the one just before it;
// an entry without a buffer breaks the chain, so buffers on either side of
// it are never compared.
TEST_F(StreamsTest, SingleBufferFlagComparesNeighboursOnly)
{
    auto a = buffer(16);
    auto b = buffer(16);
    auto vs = CVertexStreams::allocateForMask(bit(EVA_NORMAL) | bit(EVA_COLOR0));
    ASSERT_EQ(vs->getStreamCount(), 3);
    struct Case
    {
        const char* what;
        boost::intrusive_ptr<IBuffer> buffers[3];
        bool single;
    };
    // In the first case the matching last pair must not hide the mismatch in the first pair. The
    // third case is true although two different buffers are in use, because neither neighbouring
    // pair has two buffers to compare.
    const Case cases[] = {
        {"a, b, b", {a, b, b}, false},
        {"a, a, b", {a, a, b}, false},
        {"a, none, b", {a, nullptr, b}, true},
        {"none, a, a", {nullptr, a, a}, true},
        {"a, a, none", {a, a, nullptr}, true},
        {"none, none, none", {nullptr, nullptr, nullptr}, true},
    };
    for (const Case& c : cases) {
        for (u8 i = 0; i < 3; ++i)
            vs->setStream(i, c.buffers[i] ? SVertexStream(c.buffers[i], 0, EVAVT_FLOAT, 3, 12) : SVertexStream(), false);
        // Recomputed once all three entries are in place, since the loop passes through mixtures
        // of the old and the new case.
        vs->updateSingleBufferFlag(false);
        EXPECT_EQ((vs->getFlags() & CVertexStreams::FLAG_SINGLE_BUFFER) != 0, c.single) << c.what;
    }
}

TEST_F(StreamsTest, SetStreamsFromAnotherObjectAndShift)
{
    auto b = buffer(64);
    auto source = CVertexStreams::allocateForMask(bit(EVA_TEXCOORD0) | bit(EVA_COLOR0));
    source->setupInterleaved(b, source->getAttributeMask());
    auto target = CVertexStreams::allocateForMask(bit(EVA_TEXCOORD0) | bit(EVA_NORMAL));
    // An attribute is copied only if it is requested and has an entry on both sides. The source
    // has no normal and the target no colour, so nothing is taken.
    EXPECT_EQ(target->setStreams(source, bit(EVA_NORMAL) | bit(EVA_COLOR0), 4, false), 0u);
    EXPECT_EQ(target->setStreams(source, 0xFFFFFFFFu, 8, false), bit(0) | bit(1));
    // The third argument is added to each copied offset: 12 in the source plus 8 gives 20. The
    // stride of 24 is taken over unchanged.
    EXPECT_EQ(target->findStream(EVA_TEXCOORD0)->Offset, 12u + 8u);
    EXPECT_EQ(target->findStream(EVA_TEXCOORD0)->Stride, 24);
    EXPECT_FALSE(target->findStream(EVA_NORMAL)->Buffer);
    target->shiftOffsets(-8);
    EXPECT_EQ(target->findStream(EVA_POSITION)->Offset, 0u);

    SVertexStream descs[3] = {SVertexStream(b, 4, EVAVT_FLOAT, 3, 16), SVertexStream(b, 8, EVAVT_FLOAT, 2, 16),
                              SVertexStream(b, 12, EVAVT_FLOAT, 3, 16)};
    // Descriptions are picked by the target's entry index, not by their rank in the mask: the
    // normal is entry 2 and so gets offset 12, not 8. The texture coordinate, entry 1, is outside
    // the mask and is cleared. Colour has no entry and is missing from the result.
    EXPECT_EQ(target->setStreams(descs, bit(EVA_POSITION) | bit(EVA_NORMAL) | bit(EVA_COLOR0), false),
              bit(EVA_POSITION) | bit(EVA_NORMAL));
    EXPECT_EQ(target->findStream(EVA_POSITION)->Offset, 4u);
    EXPECT_EQ(target->findStream(EVA_TEXCOORD0)->ValueType, EVAVT_NONE);
    EXPECT_EQ(target->findStream(EVA_NORMAL)->Offset, 12u);
}

TEST_F(StreamsTest, CopyVerticesBetweenLayouts)
{
    auto src = CVertexStreams::allocateForMask(bit(EVA_COLOR0));
    auto srcBuffer = buffer(16 * 4);
    src->setupInterleaved(srcBuffer, src->getAttributeMask()); // stride 16
    f32* values = static_cast<f32*>(srcBuffer->getData());
    for (u32 v = 0; v < 4; ++v) {
        values[v * 4 + 0] = f32(v);
        values[v * 4 + 1] = f32(10 * v);
        values[v * 4 + 2] = f32(100 * v);
    }
    auto dst = CVertexStreams::allocateForMask(bit(EVA_COLOR0) | bit(EVA_NORMAL));
    auto dstBuffer = buffer(28 * 6);
    dst->setupInterleaved(dstBuffer, bit(EVA_POSITION) | bit(EVA_NORMAL)); // color left empty
    // Source vertices 1 and 2 go to destination vertices 2 and 3; the end, 3, is exclusive. Only
    // position is reported, as the destination's colour is empty and the source has no normal.
    EXPECT_EQ(dst->copyVertices(src, 1, 3, 2, 0xFFFFFFFFu), bit(EVA_POSITION));
    const f32* out = static_cast<const f32*>(dstBuffer->getData());
    // Destination stride 24 (position + normal); vertex 2 holds source vertex 1.
    EXPECT_EQ(out[2 * 6 + 0], 1.f);
    EXPECT_EQ(out[2 * 6 + 2], 100.f);
    EXPECT_EQ(out[3 * 6 + 1], 20.f);
    EXPECT_EQ(out[1 * 6 + 0], 0.f);
    EXPECT_EQ(out[4 * 6 + 0], 0.f);
    EXPECT_EQ(srcBuffer->getMapState(), 0);
    EXPECT_EQ(dstBuffer->getMapState(), 0);
    // A range past the end of the destination copies nothing.
    EXPECT_EQ(dst->copyVertices(src, 0, 4, 5, bit(EVA_POSITION)), bit(EVA_POSITION));
    EXPECT_EQ(out[5 * 6 + 0], 0.f);
    EXPECT_EQ(out[5 * 6 + 1], 0.f);
}

TEST_F(StreamsTest, BoundingBoxWithDequantisation)
{
    auto vs = CVertexStreams::allocateForMask(0);
    auto b = buffer(3 * 6);
    s16* p = static_cast<s16*>(b->getData());
    // Three vertices: (1, 1, 1), (-2, 5, 0) and (3, -1, 2). The smallest and largest value are
    // taken per axis, so a corner of the box need not be a vertex.
    const s16 raw[] = {1, 1, 1, -2, 5, 0, 3, -1, 2};
    std::memcpy(p, raw, sizeof(raw));
    vs->setStream(0, SVertexStream(b, 0, EVAVT_SHORT, 3, 6), false);
    core::aabbox3d<float> box;
    vs->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box.MinEdge, core::vector3d<f32>(-2, -1, 0));
    EXPECT_EQ(box.MaxEdge, core::vector3d<f32>(3, 5, 2));
    vs->computeBoundingBox(0, 1, box);
    EXPECT_EQ(box.MinEdge, core::vector3d<f32>(1, 1, 1));

    CVertexStreams::SDequantParams& d = vs->getDequantParams()[0];
    d = {{2, 2, 2}, {1, 0, 0}};
    vs->setFlags(vs->getFlags() | CVertexStreams::dequantFlag(0));
    vs->computeBoundingBox(0, 1, box);
    // Each value is scaled first and then offset: x is 1 * 2 + 1 = 3, while y and z are 1 * 2 + 0
    // = 2.
    EXPECT_EQ(box.MinEdge, core::vector3d<f32>(3, 2, 2));
    EXPECT_EQ(box.MaxEdge, core::vector3d<f32>(3, 2, 2));
    // Vertices past the end of the buffer are not read.
    vs->setFlags(vs->getFlags() & ~CVertexStreams::dequantFlag(0));
    vs->computeBoundingBox(2, 50, box);
    EXPECT_EQ(box.MinEdge, core::vector3d<f32>(3, -1, 2));
    // An empty range resets the box to zero instead of keeping the result of the call before.
    vs->computeBoundingBox(0, 0, box);
    EXPECT_EQ(box.MaxEdge, core::vector3d<f32>(0, 0, 0));
    EXPECT_EQ(b->getMapState(), 0);
}

TEST(TypedBoundingBox, ValueTypesAndMissingAxes)
{
    const u8 bytes[] = {200, 10, 20, 255};
    // The first three values are the minima and the last three the maxima. The array is not
    // initialised here, so the zeros for missing axes must come from the call.
    f32 box[6];
    computeComponentRange(bytes, EVAVT_UBYTE, 2, 2, 2, box);
    EXPECT_EQ(box[0], 20.f);
    EXPECT_EQ(box[3], 200.f);
    EXPECT_EQ(box[1], 10.f);
    EXPECT_EQ(box[4], 255.f);
    EXPECT_EQ(box[2], 0.f);
    EXPECT_EQ(box[5], 0.f);
    const s8 signedBytes[] = {-5, 7};
    computeComponentRange(signedBytes, EVAVT_BYTE, 1, 1, 2, box);
    EXPECT_EQ(box[0], -5.f);
    EXPECT_EQ(box[3], 7.f);
    computeComponentRange(bytes, EVAVT_UBYTE, 1, 1, 0, box);
    EXPECT_EQ(box[0], 0.f);
    EXPECT_EQ(box[3], 0.f);
}

// Incomplete primitives are dropped: 8 vertices make 8 / 3 = 2 triangles, and a quad strip of 7
// makes (7 - 2) / 2 = 2 quads. Counts too small for one primitive must give 0 rather than wrap
// below zero, and so must type 9, which is past the last known type.
TEST(PrimitiveStream, PrimitiveCounts)
{
    struct Case
    {
        u16 type;
        u32 n;
        u32 count;
    } cases[] = {
        {EPT_POINTS, 5, 5},         {EPT_LINE_LOOP, 5, 5},     {EPT_LINE_STRIP, 0, 0},
        {EPT_LINE_STRIP, 5, 4},     {EPT_LINES, 5, 2},         {EPT_TRIANGLE_STRIP, 1, 0},
        {EPT_TRIANGLE_STRIP, 5, 3}, {EPT_TRIANGLE_FAN, 2, 0},  {EPT_TRIANGLES, 8, 2},
        {EPT_QUAD_STRIP, 0, 0},     {EPT_QUAD_STRIP, 1, 0},    {EPT_QUAD_STRIP, 4, 1},
        {EPT_QUAD_STRIP, 7, 2},     {EPT_QUADS, 9, 2},         {9, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrimitiveStream(c.type, 0, c.n).getPrimitiveCount(), c.count)
            << c.type << " " << c.n;
}

TEST_F(StreamsTest, PrimitiveStreamAttributes)
{
    CPrimitiveStream plain(EPT_TRIANGLES, 10, 16);
    // Without indices the count is the vertex range, 16 - 10 = 6, which makes two triangles.
    EXPECT_EQ(plain.IndexCount, 6u);
    EXPECT_EQ(plain.IndexType, EIT_NONE);
    io::CAttributes attributes;
    plain.serializeAttributes(&attributes);
    EXPECT_FALSE(attributes.existsAttribute("IndexType"));
    EXPECT_FALSE(attributes.existsAttribute("Offset"));
    EXPECT_FALSE(attributes.existsAttribute("VertexEnd"));
    EXPECT_STREQ(attributes.getEnum("PrimitiveType"), "Triangles");
    EXPECT_EQ(attributes.getInt("VertexStart"), 10);
    EXPECT_EQ(attributes.getInt("IndexCount"), 6);
    EXPECT_EQ(attributes.getInt("PrimitiveCount"), 2);

    auto indices = driver->createBuffer(EBT_INDEX, EBU_STATIC, 64, memory::allocate(64), true);
    CPrimitiveStream indexed(EPT_TRIANGLE_STRIP, indices, 8, EIT_16BIT, 12, 3, 40);
    io::CAttributes out;
    indexed.serializeAttributes(&out);
    EXPECT_STREQ(out.getEnum("IndexType"), "u16");
    // A strip of 12 indices gives 12 - 2 = 10 triangles.
    EXPECT_EQ(out.getInt("PrimitiveCount"), 10);
    EXPECT_EQ(out.getAttributeCount(), 7u);

    // Starts with an index buffer and with values that differ from the serialised ones, so each
    // check below shows that its field was really read.
    CPrimitiveStream back(EPT_POINTS, indices, 0, EIT_8BIT, 0, 0, 0);
    back.deserializeAttributes(&out);
    EXPECT_EQ(back.PrimitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(back.IndexType, EIT_16BIT);
    EXPECT_EQ(back.Offset, 8u);
    EXPECT_EQ(back.IndexCount, 12u);
    EXPECT_EQ(back.VertexStart, 3u);
    EXPECT_EQ(back.VertexEnd, 40u);

    // Without an index buffer only type, count and start are read.
    CPrimitiveStream noIndex(EPT_POINTS, 0, 0);
    noIndex.deserializeAttributes(&out);
    EXPECT_EQ(noIndex.IndexType, EIT_NONE);
    EXPECT_EQ(noIndex.VertexEnd, 0u);
    EXPECT_EQ(noIndex.IndexCount, 12u);
}

TEST_F(StreamsTest, RangeCopyTouchesOnlyTheAttributeBytes)
{
    // Source: float x 3 at stride 20; destination: stride 32, filled with 0xAB.
    auto srcBuffer = buffer(20 * 6);
    u8* src = static_cast<u8*>(srcBuffer->getData());
    // The source bytes run from 0 to 119 and 0xAB is 171, so a stray source byte cannot pass for
    // the fill value.
    for (u32 i = 0; i < 20 * 6; ++i)
        src[i] = u8(i);
    auto dstBuffer = buffer(32 * 3);
    u8* dst = static_cast<u8*>(dstBuffer->getData());
    std::memset(dst, 0xAB, 32 * 3);
    const CVertexStreams::SStream from = floatStream(srcBuffer, 20);
    const CVertexStreams::SStream to = floatStream(dstBuffer, 32);

    // Copies source vertices 2, 3 and 4, at bytes 40, 60 and 80, to destination bytes 0, 32 and
    // 64. The 20 bytes after each 12-byte value must keep their fill.
    copyVertexStreamRange(to, from, 2, 5, 0);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(std::memcmp(dst + 32 * k, src + 40 + 20 * k, 12), 0) << k;
        for (u32 b = 12; b < 32; ++b)
            EXPECT_EQ(dst[32 * k + b], 0xAB) << k << " " << b;
    }
    EXPECT_EQ(srcBuffer->getMapCount(), 0u);
    EXPECT_EQ(dstBuffer->getMapCount(), 0u);
}

TEST_F(StreamsTest, RangeCopyAtAnOffsetAndWithinOneBuffer)
{
    auto shared = buffer(24 * 4);
    f32* values = static_cast<f32*>(shared->getData());
    for (u32 i = 0; i < 6 * 4; ++i)
        values[i] = f32(i);
    // Positions at 0, normals at 12 of an interleaved stride-24 buffer.
    const CVertexStreams::SStream positions = floatStream(shared, 24);
    const CVertexStreams::SStream normals = floatStream(shared, 24, 12);

    // Source and destination are the same buffer here, so its mapping must be balanced for both
    // roles.
    const u32 before = shared->getMapCount();
    copyVertexStreamRange(normals, positions, 0, 2, 1); // vertices 0, 1 -> normals of 1, 2
    EXPECT_EQ(shared->getMapCount(), before);
    // The normal of vertex 1 starts at float 6 + 3 and receives floats 0 to 2. The normal of
    // vertex 2 starts at 12 + 3 and receives floats 6 to 8.
    EXPECT_EQ(values[6 + 3], 0.f);
    EXPECT_EQ(values[6 + 5], 2.f);
    EXPECT_EQ(values[12 + 3], 6.f);
    EXPECT_EQ(values[6 + 0], 6.f); // positions untouched
    EXPECT_EQ(values[12 + 0], 12.f);
}

TEST_F(StreamsTest, RefusedRangeCopiesNothingAndUnmaps)
{
    struct Case
    {
        const char* Name;
        u32 First, End, DestinationFirst;
        bool EmptySource;
    };
    // Each buffer holds 48 / 12 = 4 vertices. The third case ends at 5, and the fourth would write
    // up to 3 + 2 = 5. In the second, 1 - 3 would wrap to a huge unsigned count if it were not
    // refused first.
    const Case cases[] = {
        {"empty range", 2, 2, 0, false},
        {"end below first", 3, 1, 0, false},
        {"past the source", 2, 5, 0, false},
        {"past the destination", 0, 2, 3, false},
        {"source without memory", 0, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto srcBuffer = c.EmptySource ? emptyBuffer(48) : buffer(48); // 4 vertices
        if (!c.EmptySource)
            std::memset(srcBuffer->getData(), 0x11, 48);
        auto dstBuffer = buffer(48);
        std::memset(dstBuffer->getData(), 0x22, 48);
        copyVertexStreamRange(floatStream(dstBuffer, 12), floatStream(srcBuffer, 12), c.First, c.End, c.DestinationFirst);
        const u8* out = static_cast<const u8*>(dstBuffer->getData());
        for (u32 i = 0; i < 48; ++i)
            ASSERT_EQ(out[i], 0x22) << i;
        // A refused copy must leave no mapping behind either.
        EXPECT_EQ(srcBuffer->getMapCount(), 0u);
        EXPECT_EQ(dstBuffer->getMapCount(), 0u);
    }
}
