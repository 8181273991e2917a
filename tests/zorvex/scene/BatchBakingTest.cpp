// Baking draws: the vertex-stream override, triangle index appending, the
// generic baker and its parameter operations, the k-d tree, the groupings and
// the quantised copy.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "BatchTestUtil.h"
#include "zorvex/core/matrixBuilders.h"
#include "zorvex/scene/BatchGrouping.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/video/IBatchBaker.h"

using namespace batchtest;
using zorvex::core::SKdElement;

namespace {

// Reads a value at a byte offset, whatever its alignment. The caller must keep byte + sizeof(T)
// within the buffer and the buffer must have client memory, since neither is checked here.
template <class T>
T readAt(const IBuffer& buffer, u32 byte)
{
    T v;
    // Copying the bytes avoids a misaligned or wrongly typed pointer access; packed layouts can
    // put a float at an offset that is not a multiple of four.
    std::memcpy(&v, static_cast<const u8*>(buffer.getData()) + byte, sizeof(T));
    return v;
}

// An append buffer laid out by the baker of a shader over the given attributes.
struct SBakeTarget
{
    // Members are destroyed in reverse order, so the driver, declared first, outlives the shader,
    // material, baker and buffer made from it.
    boost::intrusive_ptr<CNullDriver> Driver = makeDriver();
    boost::intrusive_ptr<IShader> Shader;
    boost::intrusive_ptr<CMaterial> Material;
    boost::intrusive_ptr<CGenericBaker> Baker;
    boost::intrusive_ptr<scene::CAppendMeshBuffer> Buffer;
    u32 Stride = 0;

    // The steps depend on each other: the material needs a renderer around the shader, the baker
    // reads the shader's attributes, and setupAppendBuffer writes the resulting layout into the
    // buffer and returns its stride. The buffer offers attribute bits 0 to 29, so any set used in
    // these tests finds a stream.
    explicit SBakeTarget(const std::vector<u16>& attributes,
                         const std::vector<testsupport::SShaderParameterRow>& parameters = {})
    {
        Shader = makeShader(*Driver, attributes, parameters);
        Material = makeMaterial(*Driver, makeRenderer(*Driver, Shader));
        Baker = new CGenericBaker(Shader.get());
        Buffer = new scene::CAppendMeshBuffer(4096, 1024, Driver.get(), EBU_CLIENT, 0x3FFFFFFFu);
        Stride = Baker->setupAppendBuffer(*Buffer);
    }
    // Bakes the source's vertices [first, end) at destination vertex 0.
    void bake(const CVertexStreams& source, u16 first, u16 end)
    {
        // The table leads from an attribute number to the index of its stream in the source.
        // Entries left at 255 mean that the source lacks the attribute, so the whole table must be
        // filled before the streams are entered.
        u8 table[SAttributeStreamTable::ENTRY_COUNT];
        std::memset(table, 255, sizeof(table));
        u8 i = 0;
        for (const CVertexStreams::SStream* s = source.getStreams(); s != source.getStreamsEnd(); ++s, ++i)
            table[s->Attribute] = i;
        // Calls the override directly, without the baker's own bake. The destination side uses the
        // baker's table and the append buffer's streams, so both must come from the same
        // setupAppendBuffer call.
        core::overrideVertexStreams(table, source, first, end, Baker->getAttributeStreamTable()->Entries,
                                    *Buffer->getVertexStreams(), Material.get(), 0, Driver.get(), 0, 0xffffffffu);
    }
    // Reads from a baked vertex; offset is the byte position of a component inside the interleaved
    // vertex, for example 12 for the x of a normal that follows a float position.
    template <class T>
    T at(u32 vertex, u32 offset) const
    {
        return readAt<T>(*Buffer->getVertexBuffer(), vertex * Stride + offset);
    }
};

// Makes a source with one filled stream. The vertex count is bytes / stride, so stride must be the
// real distance between vertices and not 0, even for packed data.
boost::intrusive_ptr<CVertexStreams> streamOf(IVideoDriver& driver, u16 attribute, u32 type, u16 components,
                                              const void* data, u32 bytes, u16 stride)
{
    auto streams = CVertexStreams::allocateForMask(1u << attribute);
    // Stream 0 belongs to the position even when the mask does not name it, so any other single
    // attribute sits at index 1.
    streams->setStream(u8(attribute == EVA_POSITION ? 0 : 1),
                       SVertexStream(clientBuffer(driver, EBT_VERTEX, data, bytes), 0, type, components, stride), false);
    streams->setVertexCount(bytes / stride);
    return streams;
}

// Copies the first count 16-bit indices out for comparison; the buffer must hold at least count *
// 2 bytes.
std::vector<u16> indicesOf(const IBuffer& buffer, u32 count)
{
    std::vector<u16> out(count);
    std::memcpy(out.data(), buffer.getData(), count * 2);
    return out;
}

// The box has no extent, so the element acts as a point and its centre is exactly (x, y, z). That
// keeps the distances and split decisions in the tree tests easy to work out.
SKdElement element(u32 id, f32 x, f32 y = 0.f, f32 z = 0.f)
{
    return {id, core::aabbox3d<f32>(x, y, z, x, y, z)};
}

} // namespace

// ---------------------------------------------------------------------------
// Vertex-stream override

TEST(VertexOverride, PositionsMoveWithTheWorldTransformNormalsOnlyTurn)
{
    SBakeTarget target({EVA_POSITION, EVA_NORMAL});
    // One interleaved vertex of 24 bytes: position (1, 2, 3) followed by the normal (0, 0, 1) at
    // byte 12. Both streams share the buffer and differ only in offset.
    const f32 vertex[6] = {1, 2, 3, 0, 0, 1};
    auto source = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_NORMAL));
    auto data = clientBuffer(*target.Driver, EBT_VERTEX, vertex, 24);
    source->setStream(0, SVertexStream(data, 0, EVAVT_FLOAT, 3, 24), false);
    source->setStream(1, SVertexStream(data, 12, EVAVT_FLOAT, 3, 24), false);

    target.bake(*source, 0, 1);
    EXPECT_EQ(target.at<f32>(0, 0), 1.f);
    EXPECT_EQ(target.at<f32>(0, 8), 3.f);

    // The first bake ran with the driver's initial world transform and gave x = 1. Moving by 10
    // along x must give 11, with y and z unchanged.
    core::CMatrix4<f32> move;
    move.setTranslation(core::vector3df(10.f, 0.f, 0.f));
    target.Driver->setTransform(ETS_WORLD, move);
    target.bake(*source, 0, 1);
    EXPECT_EQ(target.at<f32>(0, 0), 11.f);
    EXPECT_EQ(target.at<f32>(0, 4), 2.f);
    EXPECT_EQ(target.at<f32>(0, 8), 3.f);
    EXPECT_EQ(target.at<f32>(0, 12), 0.f); // the normal is a direction
    EXPECT_EQ(target.at<f32>(0, 20), 1.f);
}

TEST(VertexOverride, IntegerNormalsAndQuantisedPositionsAreRestored)
{
    // Each case fills a single source attribute with raw bytes and checks one component of the
    // float result.
    struct SCase
    {
        u16 Attribute;
        u32 Type;
        std::vector<u8> Bytes;
        u32 Component; // checked component
        f32 Expected;
    };
    auto shorts = [](std::initializer_list<s16> v) {
        std::vector<u8> b(v.size() * 2);
        std::memcpy(b.data(), std::data(v), b.size());
        return b;
    };
    // Normals are scaled by the largest value of their type: 32767 / 32767 = 1 and -127 / 127 =
    // -1. The position goes through its dequantisation instead: 100 * 0.5 + 10 = 60.
    const SCase cases[] = {
        {EVA_NORMAL, EVAVT_SHORT, shorts({0, 32767, 0}), 1, 1.f},
        {EVA_NORMAL, EVAVT_BYTE, {0, u8(s8(-127)), 0, 0}, 1, -1.f},
        {EVA_POSITION, EVAVT_SHORT, shorts({100, 0, 0}), 0, 60.f},
    };
    for (const SCase& c : cases) {
        SBakeTarget target({EVA_POSITION, EVA_NORMAL});
        // Three shorts are packed into 6 bytes, but three signed bytes are padded to 4, which is
        // why the byte case supplies a fourth value.
        const u16 stride = c.Type == EVAVT_SHORT ? 6 : 4;
        auto source = streamOf(*target.Driver, c.Attribute, c.Type, 3, c.Bytes.data(), u32(c.Bytes.size()), stride);
        if (c.Attribute == EVA_POSITION) {
            // Scale comes first, then offset, for each axis. The flag set below marks stream 0 as
            // quantised, so the parameters and the flag have to be set together.
            source->getDequantParams()[0] = {{0.5f, 1.f, 1.f}, {10.f, 0.f, 0.f}};
            source->setFlags(u16(source->getFlags() | CVertexStreams::dequantFlag(0)));
        }
        target.bake(*source, 0, 1);
        // The destination holds floats whatever the source type was, so a component is 4 bytes
        // wide, and the normal starts after the 12-byte position.
        const u32 offset = (c.Attribute == EVA_POSITION ? 0 : 12) + 4 * c.Component;
        EXPECT_FLOAT_EQ(target.at<f32>(0, offset), c.Expected) << c.Attribute << " " << c.Type;
    }
}

TEST(VertexOverride, MissingAttributesGetDefaults)
{
    SBakeTarget target({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    // Garbage first, so the defaults are seen to be written.
    std::memset(target.Buffer->getVertexBuffer()->getData(), 0x5a, 3 * target.Stride);
    const f32 xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    auto source = streamOf(*target.Driver, EVA_POSITION, EVAVT_FLOAT, 3, xyz, 36, 12);
    target.bake(*source, 0, 3);
    for (u32 v = 0; v < 3; ++v) {
        // With position at 0 and normal at 12, byte 16 is the normal's y. The texture coordinates
        // follow at 24 and the colour at 32.
        EXPECT_EQ(target.at<f32>(v, 16), 1.f); // normal (0, 1, 0)
        EXPECT_EQ(target.at<f32>(v, 24), 0.f); // texture coordinates (0, 0)
        EXPECT_EQ(target.at<f32>(v, 28), 0.f);
        EXPECT_EQ(target.at<u32>(v, 32), 0xffffffffu); // no diffuse colour: white
    }
}

TEST(VertexOverride, EveryLayoutOfTheSameVerticesBakesTheSameBytes)
{
    // Three vertices of position, texture coordinates and colour; vertices
    // 1 and 2 are baked into the layout position, colour, coordinates.
    const f32 positions[3][3] = {{1, 2, 3}, {-4.5f, 5, 6}, {7, 8, 1e9f}};
    const f32 coordinates[3][2] = {{0.25f, 0.5f}, {1, 0}, {-2, 3}};
    const u8 colours[3][4] = {{1, 2, 3, 4}, {250, 0, 128, 255}, {9, 8, 7, 6}};
    // Room for two vertices of 24 bytes. Source vertex 0 is left out of the bake, so every copy
    // below reads from v + 1; a baker that ignored the first vertex would produce the wrong bytes.
    std::vector<u8> expected(2 * 24);
    for (u32 v = 0; v < 2; ++v) {
        std::memcpy(&expected[v * 24], positions[v + 1], 12);
        std::memcpy(&expected[v * 24 + 12], colours[v + 1], 4);
        std::memcpy(&expected[v * 24 + 16], coordinates[v + 1], 8);
    }
    struct SLayout
    {
        const char* Name;
        u16 Stride; // 0: each attribute packed in a buffer of its own
        u32 Position, Coordinates, Colour;
    };
    // The first row equals the destination layout, where whole vertices could be copied at once.
    // The others force a copy attribute by attribute: the same stride in another order, gaps at
    // the front of the vertex, and separate buffers.
    const SLayout layouts[] = {
        {"the baked layout", 24, 0, 16, 12},
        {"coordinates, colour, position", 24, 12, 0, 8},
        {"padded", 32, 4, 20, 28},
        {"one buffer each", 0, 0, 0, 0},
    };
    for (const SLayout& layout : layouts) {
        SBakeTarget target({EVA_POSITION, EVA_COLOR0, EVA_TEXCOORD0});
        ASSERT_EQ(target.Stride, 24u);
        // Fills one vertex more than is baked, so that a write past the second vertex shows up in
        // the byte checked at the end.
        std::memset(target.Buffer->getVertexBuffer()->getData(), 0x5a, 3 * target.Stride);
        auto source = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        // The stream order follows from the allocation and not from the order in which the mask
        // was written, so the index is looked up instead of assumed.
        auto streamIndex = [&](u16 attribute) { return u8(source->findStream(attribute) - source->getStreams()); };
        if (layout.Stride) {
            // The 0xcc filler stands in the padding of the 32-byte layout. If the padding were
            // copied along with the attributes, the comparison would show it.
            std::vector<u8> bytes(3 * layout.Stride, 0xcc);
            for (u32 v = 0; v < 3; ++v) {
                std::memcpy(&bytes[v * layout.Stride + layout.Position], positions[v], 12);
                std::memcpy(&bytes[v * layout.Stride + layout.Coordinates], coordinates[v], 8);
                std::memcpy(&bytes[v * layout.Stride + layout.Colour], colours[v], 4);
            }
            auto data = clientBuffer(*target.Driver, EBT_VERTEX, bytes.data(), u32(bytes.size()));
            source->setStream(streamIndex(EVA_POSITION), SVertexStream(data, layout.Position, EVAVT_FLOAT, 3, layout.Stride),
                              false);
            source->setStream(streamIndex(EVA_TEXCOORD0),
                              SVertexStream(data, layout.Coordinates, EVAVT_FLOAT, 2, layout.Stride), false);
            source->setStream(streamIndex(EVA_COLOR0), SVertexStream(data, layout.Colour, EVAVT_UBYTE, 4, layout.Stride),
                              false);
        } else {
            // A stride of 0 means tightly packed, so the step comes from the format: 12 bytes for
            // the position, 8 for the coordinates and 4 for the colour.
            source->setStream(streamIndex(EVA_POSITION),
                              SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, positions, 36), 0, EVAVT_FLOAT, 3, 0),
                              false);
            source->setStream(
                streamIndex(EVA_TEXCOORD0),
                SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, coordinates, 24), 0, EVAVT_FLOAT, 2, 0), false);
            source->setStream(streamIndex(EVA_COLOR0),
                              SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, colours, 12), 0, EVAVT_UBYTE, 4, 0),
                              false);
        }
        source->setVertexCount(3);
        // Source vertices 1 and 2 go to destination vertices 0 and 1; the end index is exclusive.
        target.bake(*source, 1, 3);
        const u8* baked = static_cast<const u8*>(target.Buffer->getVertexBuffer()->getData());
        EXPECT_EQ(std::vector<u8>(baked, baked + expected.size()), expected) << layout.Name;
        EXPECT_EQ(baked[expected.size()], 0x5a) << layout.Name; // the third vertex is left alone
    }
}

TEST(VertexOverride, TriangleIndicesOfListsFansAndStrips)
{
    auto driver = makeDriver();
    // Base is added to each index written. Primitives is used for indexed sources; the cases
    // without indices pass 0 and take their triangle count from VertexCount.
    struct SCase
    {
        u16 Type;
        std::vector<u16> Source; // empty: not indexed
        u32 VertexCount;
        u32 Primitives;
        u16 Base;
        std::vector<u16> Expected;
    };
    // Every second triangle of a strip is turned round to keep the winding. Indices 0, 1, 2, 3
    // give (0, 1, 2) and (2, 1, 3). The strip without indices starts its second triangle
    // elsewhere, at (1, 3, 2), but that is a rotation of the same triangle. Seven vertices as a
    // list make two triangles, and the seventh is dropped.
    const SCase cases[] = {
        {EPT_TRIANGLE_FAN, {5, 6, 7, 8}, 9, 2, 10, {15, 16, 17, 15, 17, 18}},
        {EPT_TRIANGLE_STRIP, {0, 1, 2, 3}, 4, 2, 0, {0, 1, 2, 2, 1, 3}},
        {EPT_TRIANGLES, {}, 7, 0, 0, {0, 1, 2, 3, 4, 5}},
        {EPT_TRIANGLE_STRIP, {}, 4, 0, 4, {4, 5, 6, 5, 7, 6}},
        {EPT_TRIANGLES, {2, 1, 0, 3, 4, 5}, 6, 2, 7, {9, 8, 7, 10, 11, 12}},
        {EPT_TRIANGLE_FAN, {}, 5, 0, 1, {1, 2, 3, 1, 3, 4, 1, 4, 5}},
        {EPT_TRIANGLE_STRIP, {3, 2, 1, 0, 4}, 5, 3, 1, {4, 3, 2, 2, 3, 1, 2, 1, 5}},
    };
    for (const SCase& c : cases) {
        CPrimitiveStream source(c.Type, 0, c.VertexCount);
        if (!c.Source.empty())
            source = CPrimitiveStream(c.Type, clientBuffer(*driver, EBT_INDEX, c.Source.data(), u32(c.Source.size() * 2)),
                                      0, EIT_16BIT, u32(c.Source.size()), 0, c.VertexCount);
        // All 32 slots, 64 bytes, start with a marker value, so the first slot after the expected
        // indices reveals a triangle too many. The longest case writes 9 indices.
        std::vector<u16> zero(32, 0xeeee);
        CPrimitiveStream target(EPT_TRIANGLES, clientBuffer(*driver, EBT_INDEX, zero.data(), 64), 0, EIT_16BIT, 0, 0, 0);
        const u32 written = appendTriangleIndices(source, 0, c.Primitives, target, 0, c.Base);
        EXPECT_EQ(indicesOf(*target.IndexBuffer, u32(c.Expected.size())), c.Expected) << c.Type;
        // The return value depends on the source: bytes written when it has no indices, for
        // example 12 for two triangles, but 0 when it is indexed. It cannot serve as a general
        // measure of progress.
        EXPECT_EQ(written, c.Source.empty() ? c.Expected.size() * 2 : 0u);
        EXPECT_EQ(readAt<u16>(*target.IndexBuffer, u32(c.Expected.size() * 2)), 0xeeee); // nothing more
    }
}

// ---------------------------------------------------------------------------
// Generic baker and parameters

// The baker keeps its decisions for the layout it baked last: the same
// vertices through changing layouts, alternately and changed in place, must
// each come out right.
TEST(GenericBaker, KeptLayoutDecisionsFollowEveryLayoutChange)
{
    SBakeTarget target({EVA_POSITION, EVA_COLOR0, EVA_TEXCOORD0});
    ASSERT_EQ(target.Stride, 24u);
    const f32 positions[3][3] = {{1, 2, 3}, {-4, 5, 6}, {7, 8, 9}};
    const f32 coordinates[3][2] = {{0.25f, 0.5f}, {1, 0}, {-2, 3}};
    const u8 colours[3][4] = {{1, 2, 3, 4}, {250, 0, 128, 255}, {9, 8, 7, 6}};
    const u32 all = (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0);
    // Interleaved source bytes with the given offsets and a 24-byte stride.
    auto interleaved = [&](u32 position, u32 coordinate, u32 colour) {
        // Three vertices of 24 bytes. The offsets passed in must place 12, 8 and 4 bytes without
        // overlap, which then fill the stride completely.
        std::vector<u8> bytes(72, 0xcc);
        for (u32 v = 0; v < 3; ++v) {
            std::memcpy(&bytes[v * 24 + position], positions[v], 12);
            std::memcpy(&bytes[v * 24 + coordinate], coordinates[v], 8);
            std::memcpy(&bytes[v * 24 + colour], colours[v], 4);
        }
        return clientBuffer(*target.Driver, EBT_VERTEX, bytes.data(), 72);
    };
    auto layout = [&](u32 mask, const boost::intrusive_ptr<IBuffer>& data, u32 position, u32 coordinate,
                      u32 colour) {
        auto streams = CVertexStreams::allocateForMask(mask);
        u8 i = 0;
        streams->setStream(i++, SVertexStream(data, position, EVAVT_FLOAT, 3, 24), false);
        streams->setStream(i++, SVertexStream(data, coordinate, EVAVT_FLOAT, 2, 24), false);
        // Without the colour bit there is no third stream to set. The buffer may still contain
        // colour bytes, but nothing describes them, so the bake has to write white.
        if (mask & (1u << EVA_COLOR0))
            streams->setStream(i, SVertexStream(data, colour, EVAVT_UBYTE, 4, 24), false);
        streams->setVertexCount(3);
        return streams;
    };
    // This source matches the baked layout in offsets and stride, so it is the case most open to a
    // plain copy. The next one has the same stride and vertex size but another order, which would
    // come out scrambled if that decision were kept.
    auto bakedLayout = layout(all, interleaved(0, 16, 12), 0, 16, 12);
    auto turned = layout(all, interleaved(12, 0, 8), 12, 0, 8);
    auto colourless = layout(all & ~(1u << EVA_COLOR0), interleaved(0, 16, 12), 0, 16, 12);
    auto separate = CVertexStreams::allocateForMask(all);
    separate->setStream(0, SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, positions, 36), 0, EVAVT_FLOAT, 3, 0),
                        false);
    separate->setStream(1, SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, coordinates, 24), 0, EVAVT_FLOAT, 2, 0),
                        false);
    separate->setStream(2, SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, colours, 12), 0, EVAVT_UBYTE, 4, 0),
                        false);
    // Positions stored as halves of doubled shorts: converted, not copied.
    const s16 doubled[9] = {2, 4, 6, -8, 10, 12, 14, 16, 18};
    // Scaling by 0.5 turns the stored 2 into 1 and -8 into -4, so the result equals the float
    // positions exactly and can be compared byte for byte. The other two streams reuse the buffers
    // of the separate layout.
    auto quantised = CVertexStreams::allocateForMask(all);
    quantised->setStream(0, SVertexStream(clientBuffer(*target.Driver, EBT_VERTEX, doubled, 18), 0, EVAVT_SHORT, 3, 6),
                         false);
    quantised->setStream(1, SVertexStream(separate->getStream(1).Buffer, 0, EVAVT_FLOAT, 2, 0), false);
    quantised->setStream(2, SVertexStream(separate->getStream(2).Buffer, 0, EVAVT_UBYTE, 4, 0), false);
    quantised->getDequantParams()[0] = {{0.5f, 0.5f, 0.5f}, {0.f, 0.f, 0.f}};
    quantised->setFlags(u16(quantised->getFlags() | CVertexStreams::dequantFlag(0)));

    core::CMatrix4<f32> moved;
    moved.setTranslation(core::vector3df(10.f, 0.f, 0.f));
    const CPrimitiveStream triangle(EPT_TRIANGLES, 0, 3);
    // Bakes three vertices through the baker itself, so that whatever it remembers carries over
    // from one call to the next. The source table is rebuilt each time, because stream numbers
    // change when the colour is missing.
    auto bakeAndCheck = [&](const CVertexStreams& source, bool white, f32 shift, const char* name) {
        u8 table[SAttributeStreamTable::ENTRY_COUNT];
        std::memset(table, 255, sizeof(table));
        for (u8 i = 0; i < source.getStreamCount(); ++i)
            table[source.getStream(i).Attribute] = i;
        // Resets four vertices, one more than is baked. Without this, a bake that wrote nothing
        // could pass on the bytes left by the previous call.
        std::memset(target.Buffer->getVertexBuffer()->getData(), 0x5a, 4 * target.Stride);
        target.Baker->bake(source, triangle, target.Material.get(), 0, table, *target.Buffer->getVertexStreams(),
                           target.Buffer->getPrimitiveStream(), nullptr,
                           target.Baker->getAttributeStreamTable()->Entries, target.Driver.get(), 0, 3, 0, 1, 0, 0,
                           0xffffffffu);
        std::vector<u8> expected(3 * 24);
        for (u32 v = 0; v < 3; ++v) {
            const f32 p[3] = {positions[v][0] + shift, positions[v][1], positions[v][2]};
            std::memcpy(&expected[v * 24], p, 12);
            // White is written first and then overwritten by the real colour unless the source has
            // none.
            std::memset(&expected[v * 24 + 12], 0xff, 4);
            if (!white)
                std::memcpy(&expected[v * 24 + 12], colours[v], 4);
            std::memcpy(&expected[v * 24 + 16], coordinates[v], 8);
        }
        const u8* baked = static_cast<const u8*>(target.Buffer->getVertexBuffer()->getData());
        EXPECT_EQ(std::vector<u8>(baked, baked + expected.size()), expected) << name;
        EXPECT_EQ(baked[expected.size()], 0x5a) << name;
    };
    // The baked layout ends one round and opens the next, so the same layout is also baked twice
    // in a row; that is the case in which the kept decisions are reused.
    for (int round = 0; round < 2; ++round) {
        bakeAndCheck(*bakedLayout, false, 0.f, "the baked layout");
        bakeAndCheck(*turned, false, 0.f, "coordinates, colour, position");
        bakeAndCheck(*bakedLayout, false, 0.f, "the baked layout again");
        bakeAndCheck(*separate, false, 0.f, "one buffer each");
        bakeAndCheck(*colourless, true, 0.f, "no colour");
        bakeAndCheck(*quantised, false, 0.f, "quantised positions");
        bakeAndCheck(*bakedLayout, false, 0.f, "the baked layout after the others");
    }
    // A world transform moves the positions even of a layout baked before.
    target.Driver->setTransform(ETS_WORLD, moved);
    // If a kept decision to copy whole vertices ignored the transform, the first x would remain 1
    // instead of becoming 11.
    bakeAndCheck(*bakedLayout, false, 10.f, "moved");
    target.Driver->setTransform(ETS_WORLD, core::CMatrix4<f32>());
    bakeAndCheck(*bakedLayout, false, 0.f, "back in place");
    // The same streams object changed in place: another buffer and offsets.
    for (u8 i = 0; i < 3; ++i) {
        const CVertexStreams::SStream& s = turned->getStream(i);
        // The object's address and its stream count stay the same here, so a comparison by
        // identity would miss the change. The values come from the other layout's streams, which
        // remain untouched.
        bakedLayout->setStream(i, SVertexStream(s.Buffer, s.Offset, s.ValueType, s.ComponentCount, s.Stride), false);
    }
    bakeAndCheck(*bakedLayout, false, 0.f, "changed in place");
    // Only the offsets change, in one buffer holding both layouts side by
    // side in 48-byte vertices.
    std::vector<u8> both(144, 0xcc);
    // Each 48-byte vertex holds position, colour and coordinates at 0, 12 and 16, then
    // coordinates, colour and position at 24, 32 and 36. Both halves carry equal data, so the
    // expected bytes do not change.
    for (u32 v = 0; v < 3; ++v) {
        std::memcpy(&both[v * 48], positions[v], 12);
        std::memcpy(&both[v * 48 + 12], colours[v], 4);
        std::memcpy(&both[v * 48 + 16], coordinates[v], 8);
        std::memcpy(&both[v * 48 + 24], coordinates[v], 8);
        std::memcpy(&both[v * 48 + 32], colours[v], 4);
        std::memcpy(&both[v * 48 + 36], positions[v], 12);
    }
    auto shared = clientBuffer(*target.Driver, EBT_VERTEX, both.data(), 144);
    auto inPlace = CVertexStreams::allocateForMask(all);
    // Buffer, stride and formats are the same in each pass and only the offsets alternate, so kept
    // decisions have to be compared by offset too.
    for (u32 half : {0u, 24u, 0u, 24u}) {
        const u32 position = half ? 36 : 0, coordinate = half ? 24 : 16, colour = half ? 32 : 12;
        inPlace->setStream(0, SVertexStream(shared, position, EVAVT_FLOAT, 3, 48), false);
        inPlace->setStream(1, SVertexStream(shared, coordinate, EVAVT_FLOAT, 2, 48), false);
        inPlace->setStream(2, SVertexStream(shared, colour, EVAVT_UBYTE, 4, 48), false);
        bakeAndCheck(*inPlace, false, 0.f, half ? "second half" : "first half");
    }
}


TEST(GenericBaker, LaysOutTheShadersAttributesInterleaved)
{
    // The attributes follow each other without gaps: 12 + 12 + 8 + 4 = 36 bytes.
    SBakeTarget target({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0});
    EXPECT_EQ(target.Stride, 36u);
    const CVertexStreams& streams = *target.Buffer->getVertexStreams();
    const struct
    {
        u16 Attribute;
        u32 Offset;
        u16 Type;
        u16 Components;
    } expected[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
                    {EVA_NORMAL, 12, EVAVT_FLOAT, 3},
                    {EVA_TEXCOORD0, 24, EVAVT_FLOAT, 2},
                    {EVA_COLOR0, 32, EVAVT_UBYTE, 4}};
    for (const auto& e : expected) {
        const CVertexStreams::SStream* s = streams.findStream(e.Attribute);
        EXPECT_EQ(s->Offset, e.Offset);
        EXPECT_EQ(s->ValueType, e.Type);
        EXPECT_EQ(s->ComponentCount, e.Components);
        EXPECT_EQ(s->Stride, 36u);
        EXPECT_EQ(s->Buffer, target.Buffer->getVertexBuffer());
        // The table holds stream indices. The append buffer was made with a stream for each
        // attribute bit from 0 to 29, so index and attribute number agree here; with a smaller
        // mask they need not.
        EXPECT_EQ(target.Baker->getAttributeStreamTable()->Entries[e.Attribute], e.Attribute);
    }
    // An attribute the shader does not use stays at 255, even though the append buffer could have
    // offered a stream for it.
    EXPECT_EQ(target.Baker->getAttributeStreamTable()->Entries[EVA_COLOR1], 255);
}

TEST(GenericBaker, BakedMaterialIsMadeOnceAndBatchesEqualMaterialsOnly)
{
    SBakeTarget target({EVA_POSITION, EVA_TEXCOORD0}, {{"diffuseMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0}});
    CMaterialRendererManager& manager = *target.Driver->getMaterialRendererManager();
    const u16 texture = target.Material->getParameterID("diffuseMap");
    // 0xffff is the answer for an unknown name. The check comes before the ID is used, since a
    // failed lookup would make the later comparisons meaningless.
    ASSERT_NE(texture, 0xffff);
    STextureDesc desc;
    desc.Size = {4, 4};
    auto a = target.Driver->createTexture("a", desc);
    auto b = target.Driver->createTexture("b", desc);
    target.Material->setParameter(texture, 0, a);

    // canBatch compares with the parameters last baked, so there is nothing to match until
    // getBakedMaterial has been called once.
    EXPECT_FALSE(target.Baker->canBatch(target.Material, 0)); // nothing baked yet
    const u16 before = manager.getMaterialRendererCount();
    // The first call registers one new renderer, with a random name of 20 characters, and copies
    // the source's parameters into the baked material.
    auto baked = target.Baker->getBakedMaterial(target.Material, 0);
    ASSERT_TRUE(baked);
    EXPECT_EQ(manager.getMaterialRendererCount(), before + 1);
    EXPECT_STREQ(baked->getRenderer()->getTechnique(0).Name.c_str(), "ZeTechnique");
    EXPECT_EQ(std::strlen(baked->getRenderer()->getName()), 20u);
    boost::intrusive_ptr<ITexture> copied;
    baked->getParameter(baked->getParameterID("diffuseMap"), 0, copied);
    EXPECT_EQ(copied, a);

    auto same = target.Material->clone();
    // The clone is another object but has equal parameters, which is enough for batching. Changing
    // its texture from a to b breaks the match.
    EXPECT_TRUE(target.Baker->canBatch(same, 0));
    same->setParameter(texture, 0, b);
    EXPECT_FALSE(target.Baker->canBatch(same, 0));

    // A second material refreshes the parameters and makes no renderer.
    EXPECT_EQ(target.Baker->getBakedMaterial(same, 0), baked);
    EXPECT_EQ(manager.getMaterialRendererCount(), before + 1);
    baked->getParameter(baked->getParameterID("diffuseMap"), 0, copied);
    EXPECT_EQ(copied, b);
}

TEST(GenericBaker, ABakedRendererNameAlreadyTakenIsDrawnAgain)
{
    SBakeTarget target({EVA_POSITION}, {});
    CMaterialRendererManager& manager = *target.Driver->getMaterialRendererManager();
    // A renderer already holds the first name the generator will draw.
    std::srand(2024);
    // The name depends on the state of std::rand. Seeding with 2024 here and again before the bake
    // makes the baker's first draw produce this very name.
    const core::stringc taken = makeRandomName(20);
    ASSERT_TRUE(manager.beginMaterialRenderer(taken.c_str(), true));
    // A renderer is built in a fixed nesting: begin, technique, passes, end of technique, end of
    // renderer. Shader and state are borrowed from the existing material so that the blocking
    // entry is a complete one.
    manager.beginTechnique("t");
    manager.addRenderPass(target.Material->getRenderer()->getPass(0, 0).Shader,
                          target.Material->getRenderer()->getPass(0, 0).RenderState);
    manager.endTechnique(true, 0);
    const u16 blocker = manager.endMaterialRenderer();
    std::srand(2024);

    auto baked = target.Baker->getBakedMaterial(target.Material, 0);
    ASSERT_TRUE(baked);
    // The baker must draw again and must not adopt the renderer already registered under that
    // name. Both the ID and the name are checked, as reusing the entry would give the wrong
    // technique.
    EXPECT_NE(baked->getRenderer()->getID(), blocker);
    EXPECT_STRNE(baked->getRenderer()->getName(), taken.c_str());
    EXPECT_STREQ(baked->getRenderer()->getTechnique(0).Name.c_str(), "ZeTechnique");
}

TEST(GenericBaker, ParameterCopyAndCompare)
{
    auto driver = makeDriver();
    // The two float arrays share a type and differ only in length, 4 against 2, which is what the
    // comparison and the copy further down depend on.
    auto shader = makeShader(*driver, {EVA_POSITION},
                             {{"tint", ESPT_CONSTANT, ESPVT_COLORF},
                              {"four", ESPT_CONSTANT, ESPVT_FLOAT, 255, 4},
                              {"two", ESPT_CONSTANT, ESPVT_FLOAT, 255, 2}});
    auto m = makeMaterial(*driver, makeRenderer(*driver, shader));
    auto n = m->clone();
    const u16 tint = m->getParameterID("tint"), four = m->getParameterID("four"), two = m->getParameterID("two");
    ASSERT_NE(tint, 0xffff);
    ASSERT_NE(four, 0xffff);
    ASSERT_NE(two, 0xffff);

    m->setParameter(tint, 0, SColorf(0.5f, 0.5f, 0.5f, 1.f));
    // Colours are compared with a tolerance: a difference of about 0.0000005 still counts as
    // equal, while 0.00001 does not. Tiny rounding differences therefore do not split a batch.
    n->setParameter(tint, 0, SColorf(0.5000005f, 0.5f, 0.5f, 1.f));
    EXPECT_TRUE(compareParameter(*m, tint, *n, tint));
    n->setParameter(tint, 0, SColorf(0.50001f, 0.5f, 0.5f, 1.f));
    EXPECT_FALSE(compareParameter(*m, tint, *n, tint));
    EXPECT_FALSE(compareParameter(*m, four, *m, two)); // array sizes differ

    const f32 values[4] = {1, 2, 3, 4};
    m->setParameterArray(four, values);
    // Copying between arrays of different length succeeds and transfers the part both have, so the
    // two-element target receives 1 and 2, and the values 3 and 4 are left out.
    EXPECT_TRUE(copyParameter(*n, two, *m, four));
    f32 out[2] = {};
    n->getParameterArray(two, out);
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[1], 2.f);
}

// The first-pass parameters are paired stage by stage: a source whose
// vertex stage binds more parameters still feeds the fragment stage from its
// fragment stage.
TEST(GenericBaker, PassParametersAreCopiedStageByStage)
{
    auto driver = makeDriver();
    // Builds a material whose parameters are split between a vertex and a fragment stage, so that
    // each side of the copy can have its own count per stage.
    auto stages = [&](std::vector<testsupport::SShaderParameterRow> vertex,
                      std::vector<testsupport::SShaderParameterRow> fragment) {
        auto* shader = new testsupport::CTableShader(0, vertex, fragment, 0, 0, driver.get());
        shader->setVertexAttributes({EVA_POSITION});
        return makeMaterial(*driver, makeRenderer(*driver, boost::intrusive_ptr<IShader>(shader)));
    };
    auto to = stages({{"d0", ESPT_CONSTANT, ESPVT_FLOAT}}, {{"d1", ESPT_CONSTANT, ESPVT_FLOAT}});
    auto from = stages({{"s0", ESPT_CONSTANT, ESPVT_FLOAT}, {"s1", ESPT_CONSTANT, ESPVT_FLOAT}},
                       {{"s2", ESPT_CONSTANT, ESPVT_FLOAT}});
    ASSERT_TRUE(to && from);
    ASSERT_TRUE(from->setParameter(from->getParameterID("s0"), 0, 1.f));
    ASSERT_TRUE(from->setParameter(from->getParameterID("s1"), 0, 2.f));
    ASSERT_TRUE(from->setParameter(from->getParameterID("s2"), 0, 3.f));
    // Pairs s0 with d0 in the vertex stage and s2 with d1 in the fragment stage; s1 has no partner
    // and is skipped. Pairing by one running position over both stages would give d1 the value 2
    // from s1 instead of 3.
    copyPassParameters(*to, *from);
    f32 d0 = 0, d1 = 0;
    ASSERT_TRUE(to->getParameter(to->getParameterID("d0"), 0, d0));
    ASSERT_TRUE(to->getParameter(to->getParameterID("d1"), 0, d1));
    EXPECT_EQ(d0, 1.f);
    EXPECT_EQ(d1, 3.f);
}

// ---------------------------------------------------------------------------
// K-d tree and groupings

TEST(KdTree, TiesGoRightAndRemovalTakesEveryCopy)
{
    // One level of splitting over a box from -2 to 2 puts the root's split at x = 0.
    core::CKdTree tree(1, core::aabbox3d<f32>(-2, -2, -2, 2, 2, 2));
    tree.add(element(1, 0.f)); // exactly on the root's split
    tree.add(element(2, -1.f));
    ASSERT_TRUE(tree.getRoot().Right);
    EXPECT_EQ(tree.getRoot().Right->Elements.size(), 1u);
    EXPECT_EQ(tree.getRoot().Left->Elements.size(), 1u);
    // The same element is added twice on purpose. The tree does not merge duplicates, so the count
    // reaches 4, and a single remove then takes both copies and leaves 2.
    tree.add(element(3, 1.f));
    tree.add(element(3, 1.f));
    EXPECT_EQ(tree.getCount(), 4u);
    tree.remove(element(3, 1.f));
    EXPECT_EQ(tree.getCount(), 2u);
    tree.remove(element(9, 1.f)); // not stored: nothing
    EXPECT_EQ(tree.getCount(), 2u);
}

TEST(KdTree, SearchesFarthestAndNearestFarthestFirst)
{
    // With depth 0 there is no split and the root holds the elements itself, so the search must
    // also work on a tree without children.
    core::CKdTree single(0, core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1));
    single.add(element(7, 0.f));
    ASSERT_TRUE(single.findFarthest());
    EXPECT_EQ(single.findFarthest()->first, 7u);

    core::CKdTree tree(2, core::aabbox3d<f32>(-10, -10, -10, 10, 10, 10));
    for (const SKdElement& e : {element(1, 1.f), element(2, 2.f), element(3, 3.f), element(4, -9.f)})
        tree.add(e);
    // Element 4 lies 9 units from the box centre, against 3 for the next one. It sits on the other
    // side of the first split, so looking only at the side with most elements would miss it.
    EXPECT_EQ(tree.findFarthest()->first, 4u);
    std::vector<SKdElement> found;
    tree.findKNearest(2, element(0, 0.f), found); // squared distances 1, 4, 9, 81
    ASSERT_EQ(found.size(), 2u);
    // The result runs from far to near: of the two nearest, element 2 at squared distance 4
    // precedes element 1 at 1. Callers that want the nearest one take the last entry.
    EXPECT_EQ(found[0].first, 2u);
    EXPECT_EQ(found[1].first, 1u);
    found.clear();
    // Asking for no neighbours and searching a tree without elements must both add nothing to the
    // list, which is emptied first so that one check covers both.
    tree.findKNearest(0, element(0, 0.f), found);
    core::CKdTree empty(2, core::aabbox3d<f32>());
    empty.findKNearest(3, element(0, 0.f), found);
    EXPECT_TRUE(found.empty());
}

TEST(Grouping, GridCellsHashTheirDecimalText)
{
    // With cells of 10, x = 5 and x = -5 both fall in cell 0, because -0.5 is cut towards zero and
    // not rounded down. Cell 0 is therefore twice as wide as the others along each axis. x = 15
    // gives cell 1.
    const std::vector<SKdElement> elements = {element(0, 5.f, 5.f, 5.f), element(1, -5.f, 5.f, 5.f),
                                              element(2, 15.f, 5.f, 5.f)};
    core::SGroupMap a, b;
    core::groupElementsByCell(a, elements, core::vector3df(10.f, 10.f, 10.f));
    core::groupElementsByCell(b, elements, core::vector3df(10.f, 10.f, 10.f));
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[core::hashCellKey(0, 0, 0)], (std::vector<u32>{0, 1}));
    EXPECT_EQ(a[core::hashCellKey(1, 0, 0)], (std::vector<u32>{2}));
    // Equal texts merge: (1, 23, 0) and (12, 3, 0) both read 1230.
    EXPECT_EQ(core::hashCellKey(1, 23, 0), core::hashCellKey(12, 3, 0));
    u32 h = 0;
    // Works out the hash independently, one character at a time over the numbers written without
    // separators, so that (1, -2, 3) reads 1-23. The order of the characters matters, since each
    // step mixes in the previous value.
    for (char c : std::string("1-23"))
        h ^= (h << 6) + (h >> 2) + 0x9e3779b9u + u32(s32(c));
    EXPECT_EQ(core::hashCellKey(1, -2, 3), h);
}

TEST(Grouping, NearestGroupsHoldAThirdOfTheSizePlusOne)
{
    std::vector<SKdElement> elements;
    // Ten points at x = 0 to 9 in a box that fits them exactly, so the centre is at 4.5, and
    // elements 0 and 9 are equally far from it.
    for (u32 i = 0; i < 10; ++i)
        elements.push_back(element(i, f32(i)));
    const core::aabbox3d<f32> box(0, 0, 0, 9, 0, 0);
    core::SGroupMap groups;
    // A size of 9 gives groups of at most 9 / 3 + 1 = 4. Ten elements therefore split into 4, 4
    // and 2, under the keys 0, 1 and 2.
    core::groupElementsByNearest(groups, elements, 9, box);
    std::size_t total = 0;
    u32 key = 0;
    for (const auto& [k, ids] : groups) {
        EXPECT_EQ(k, key++);
        EXPECT_LE(ids.size(), 4u);
        total += ids.size();
    }
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].front(), 0u); // the farthest from the centre opens the first group (first on ties)

    core::SGroupMap single;
    // With a size of 2 the integer division yields 0, and the added one keeps the group size at 1.
    // Each element ends up alone, where a size of 0 could never use up the input.
    core::groupElementsByNearest(single, elements, 2, box);
    EXPECT_EQ(single.size(), 10u);

    core::SGroupMap kmeans;
    // The clusters need not be equal in size, so the test checks only that the keys stay below 4
    // and that the group sizes add up to all ten elements.
    core::groupElementsByKMeans(kmeans, elements, 3, box);
    std::size_t assigned = 0;
    for (const auto& [k, ids] : kmeans) {
        EXPECT_LT(k, 4u);
        assigned += ids.size();
    }
    EXPECT_EQ(assigned, 10u);
}

// ---------------------------------------------------------------------------
// Quantised copy

TEST(QuantizedCopy, ScaleOffsetAndInterleavedLayout)
{
    const core::vector2d<f32> uv[3] = {{0.f, 0.f}, {2.f, 2.f}, {1.f, 1.f}};
    core::vector2d<s16> q[3];
    core::vector2d<f32> scale, offset;
    // The numbers after each array are strides in bytes: 4 for two shorts and 8 for two floats.
    // Scale is the extent over 65535 and offset the middle of the range, so 0 to 2 gives 2 / 65535
    // and 1.
    core::quantizeScaleOffset(q, 4, uv, 8, 3, scale, offset);
    EXPECT_FLOAT_EQ(scale.X, 2.f / 65535.f);
    EXPECT_FLOAT_EQ(offset.X, 1.f);
    // (0 - 1) / (2 / 65535) is -32767.5, which is cut towards zero to -32767. The other end
    // becomes 32767, and the middle value 1 maps to 0.
    EXPECT_EQ(q[0].X, -32767);
    EXPECT_EQ(q[1].X, 32767);
    EXPECT_EQ(q[2].X, 0);

    // A flat component is written as 0.
    const core::vector3d<f32> flat[2] = {{1.f, 5.f, 0.f}, {3.f, 5.f, 0.f}};
    core::vector3d<s16> p[2];
    core::vector3d<f32> s3, o3;
    // y is 5 in both points, so its extent is 0. Dividing by a scale made from that would not give
    // a usable number, hence the fixed 0; the offset can carry the constant value.
    core::quantizeScaleOffset(p, 6, flat, 12, 2, s3, o3);
    EXPECT_EQ(p[0].Y, 0);
    EXPECT_EQ(p[1].Y, 0);

    auto driver = makeDriver();
    const f32 vertices[2][5] = {{0, 0, 0, 0, 0}, {4, 4, 4, 1, 1}};
    auto streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0));
    auto data = clientBuffer(*driver, EBT_VERTEX, vertices, sizeof(vertices));
    streams->setStream(0, SVertexStream(data, 0, EVAVT_FLOAT, 3, 20), false);
    streams->setStream(1, SVertexStream(data, 12, EVAVT_FLOAT, 2, 20), false);
    streams->setVertexCount(2);
    boost::intrusive_ptr<scene::CMeshBuffer> source(new scene::CMeshBuffer(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 2)));

    // The flag decides the position's format and with it the rest of the layout. Three shorts take
    // 6 bytes and two more for the coordinates give a stride of 10; three floats take 12 and give
    // 16.
    for (bool positions : {true, false}) {
        auto copy = scene::createQuantizedMeshBuffer(source, true, positions, driver.get());
        ASSERT_TRUE(copy);
        const CVertexStreams& out = *copy->getVertexStreams();
        const CVertexStreams::SStream* position = out.findStream(EVA_POSITION);
        const CVertexStreams::SStream* texture = out.findStream(EVA_TEXCOORD0);
        EXPECT_EQ(position->Buffer, texture->Buffer);
        EXPECT_EQ(position->Offset, 0u);
        EXPECT_EQ(texture->Offset, positions ? 6u : 12u);
        EXPECT_EQ(position->Stride, positions ? 10u : 16u);
        EXPECT_EQ(texture->ValueType, EVAVT_SHORT);
        // The dequantisation flag must follow the data stream by stream: set on float positions it
        // would scale values that were never quantised, and missing on shorts it would leave them
        // raw.
        EXPECT_EQ((out.getFlags() & CVertexStreams::dequantFlag(0)) != 0, positions);
        EXPECT_NE(out.getFlags() & CVertexStreams::dequantFlag(1), 0);
        if (!positions) {
            // Byte 16 is the start of the second vertex at a stride of 16, where the source has x
            // = 4.
            EXPECT_EQ(readAt<f32>(*position->Buffer, 16), 4.f);
        } // copied byte for byte
    }
}

TEST(QuantizedCopy, NormalsBecomeShortsOrBytesWithinTheirRange)
{
    auto driver = makeDriver();
    // A normal that is not a number has to become a defined integer, because converting such a
    // float directly is undefined in C++.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Position, then normal; the last normal is a little too long and broken.
    const f32 vertices[3][6] = {{0, 0, 0, 0, 0, 1}, {1, 1, 1, 0, -1, 0.5f}, {2, 2, 2, 1.5f, -1.5f, nan}};
    auto streams = CVertexStreams::allocateForMask((1u << EVA_POSITION) | (1u << EVA_NORMAL));
    auto data = clientBuffer(*driver, EBT_VERTEX, vertices, sizeof(vertices));
    streams->setStream(0, SVertexStream(data, 0, EVAVT_FLOAT, 3, 24), false);
    streams->setStream(1, SVertexStream(data, 12, EVAVT_FLOAT, 3, 24), false);
    streams->setVertexCount(3);
    boost::intrusive_ptr<scene::CMeshBuffer> source(new scene::CMeshBuffer(streams, CPrimitiveStream(EPT_TRIANGLES, 0, 3)));

    // Components are limited to -1 to 1, scaled by 32767 or 127 and cut towards zero: 0.5 gives
    // 16383 from 16383.5, or 63 from 63.5. 1.5 is held at the maximum and the NaN becomes 0. The
    // lowest value is -32767 or -127, so the range is symmetric.
    const struct {
        bool Shorts;
        s32 Expected[3][3];
    } cases[] = {
        {true, {{0, 0, 32767}, {0, -32767, 16383}, {32767, -32767, 0}}},
        {false, {{0, 0, 127}, {0, -127, 63}, {127, -127, 0}}},
    };
    for (const auto& c : cases) {
        auto copy = scene::createQuantizedMeshBuffer(source, c.Shorts, false, driver.get());
        ASSERT_TRUE(copy);
        const CVertexStreams::SStream* normal = copy->getVertexStreams()->findStream(EVA_NORMAL);
        EXPECT_EQ(normal->ValueType, c.Shorts ? EVAVT_SHORT : EVAVT_BYTE);
        for (u32 v = 0; v < 3; ++v)
            for (u32 k = 0; k < 3; ++k) {
                // The component size follows the chosen format, 2 bytes or 1, while the step
                // between vertices comes from the stream because it also covers the position and
                // any padding.
                const u32 at = normal->Offset + v * normal->Stride + k * (c.Shorts ? 2 : 1);
                const s32 got = c.Shorts ? s32(readAt<s16>(*normal->Buffer, at)) : s32(readAt<s8>(*normal->Buffer, at));
                EXPECT_EQ(got, c.Expected[v][k]) << (c.Shorts ? "short" : "byte") << " vertex " << v << " axis " << k;
            }
    }
}

TEST(GenericBaker, ReleasingUnusedResourcesRemovesTheBakedRenderer)
{
    auto driver = makeDriver();
    auto shader = makeShader(*driver, {EVA_POSITION});
    auto material = makeMaterial(*driver, makeRenderer(*driver, shader));
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    // Taken before the bake, since the baker registers its renderer only when a baked material is
    // first asked for.
    const u16 before = manager.getMaterialRendererCount();
    {
        // The inner scope ends the local handle before resources are released. The renderer still
        // counts afterwards, because the shader keeps its baker cached and the baker keeps what it
        // baked.
        boost::intrusive_ptr<IBatchBaker> baker = shader->getBatchBaker();
        ASSERT_TRUE(baker);
        ASSERT_TRUE(baker->getBakedMaterial(material, 0));
        EXPECT_EQ(shader->getBatchBaker(), baker); // cached per shader
    }
    EXPECT_EQ(manager.getMaterialRendererCount(), before + 1);
    driver->releaseUnusedResources();
    EXPECT_LE(manager.getMaterialRendererCount(), before);
    // The source material still uses its own renderer, so cleaning up may remove the baked one but
    // has to leave this one registered under its name.
    EXPECT_NE(manager.getMaterialRendererID(material->getRenderer()->getName()), 0xffff);
}
