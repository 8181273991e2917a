/*
 * Turns the raw vertex and index bytes of a mesh buffer into floor triangle records.
 * appendBufferTriangles uses the position type and component count to pick a reader from a table,
 * and that reader walks the triangle list. StreamFitsBuffer is the bounds test to make before a
 * stream is mapped, because the readers themselves never see a buffer's size. The stream readers
 * hold a mapping for as long as they live, so pointers and views taken from them must not outlive
 * them. MeshPositionStream joins the check, the mapping and the view for code that wants positions
 * alone.
 */
#include "Physics/SurfaceTriangle.h"

#include "Physics/MeshBufferTriangleSelector.h"

#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IBuffer.h"

#include <cstdint>
#include <cstring>

namespace {

// Copies the bytes out because an offset or stride need not align them for T. The number is
// converted, not normalised: a 16-bit 1000 becomes 1000.0.
template <class T>
f32 ReadComponent(const u8* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return static_cast<f32>(value);
}

// A fourth component is stepped over by the stride and never read.
template <class T, int N>
PhysVec3 ReadPosition(const u8* at)
{
    return PhysVec3(ReadComponent<T>(at), ReadComponent<T>(at + sizeof(T)),
                    N >= 3 ? ReadComponent<T>(at + 2 * sizeof(T)) : 0.0f);
}

// Index k starts at byte k * size, so k = 5 with 2-byte indices reads bytes 10 and 11. There is no
// bounds check here; the caller keeps k below the index count.
u32 ReadIndex(const u8* indices, u32 size, u32 k)
{
    const u8* at = indices + std::size_t(k) * size;
    switch (size)
    {
    case 1:
        return *at;
    case 2:
    {
        u16 value;
        std::memcpy(&value, at, 2);
        return value;
    }
    default:
    {
        u32 value;
        std::memcpy(&value, at, 4);
        return value;
    }
    }
}

} // namespace

// One reader per element type and component count: the walk, the colour
// average and the record are shared, only the position conversion differs.
template <class T, int N>
void MeshBufferTriangleSelector::appendTriangles(const SurfaceBufferView& b, s32 surfaceType, s32 zoneId,
                                                 std::vector<SurfaceTriangle>& out)
{
    // Full-bright vertices average to 255 / 256, about 0.996, in an indexed buffer and to exactly
    // 1 in one without indices.
    const f32 divisor = b.indices ? 256.0f : 255.0f;
    // Leftover elements are dropped: a count of 8 gives two triangles.
    const u32 triangles = b.count / 3;
    for (u32 t = 0; t < triangles; ++t)
    {
        u32 v[3];
        for (u32 c = 0; c < 3; ++c)
            v[c] = b.indices ? ReadIndex(b.indices, b.indexSize, 3 * t + c) : 3 * t + c;
        // An index past the streams would read outside the mapped memory, so that one triangle is
        // skipped and the walk goes on.
        if (v[0] >= b.vertexCount || v[1] >= b.vertexCount || v[2] >= b.vertexCount)
            continue;
        SurfaceTriangle record;
        const PhysVec3 p0 = ReadPosition<T, N>(b.positions.data + std::size_t(v[0]) * b.positions.stride);
        const PhysVec3 p1 = ReadPosition<T, N>(b.positions.data + std::size_t(v[1]) * b.positions.stride);
        const PhysVec3 p2 = ReadPosition<T, N>(b.positions.data + std::size_t(v[2]) * b.positions.stride);
        // The corners go in reversed, which turns the triangle's normal to the other side from the
        // buffer's own order.
        record.triangle.set(p2, p1, p0);
        if (b.colours.data)
        {
            f32 channel[3];
            for (int k = 0; k < 3; ++k)
            {
                int sum = 0;
                for (u32 c = 0; c < 3; ++c)
                    sum += b.colours.data[std::size_t(v[c]) * b.colours.stride + k];
                // With indices, channel bytes 255, 128 and 1 sum to 384, average 128 and give 0.5.
                channel[k] = std::min(static_cast<f32>(sum) / 3.0f / divisor, 1.0f);
            }
            record.color = PhysVec3(channel[0], channel[1], channel[2]);
        }
        else
        {
            record.color = PhysVec3(1, 1, 1);
        }
        record.surfaceType = surfaceType;
        record.zoneId = zoneId;
        out.push_back(record);
    }
}

namespace {

using AppendFn = void (*)(const SurfaceBufferView&, s32, s32, std::vector<SurfaceTriangle>&);

// Taking these addresses instantiates the readers, 21 in all for seven types and three component
// counts.
template <class T>
constexpr AppendFn kReadersOf[3] = {&MeshBufferTriangleSelector::appendTriangles<T, 2>,
                                     &MeshBufferTriangleSelector::appendTriangles<T, 3>,
                                     &MeshBufferTriangleSelector::appendTriangles<T, 4>};

// Indexed by value type, then component count - 2.
const AppendFn* const kReaders[7] = {kReadersOf<std::int8_t>, kReadersOf<u8>, kReadersOf<std::int16_t>, kReadersOf<std::uint16_t>,
                                     kReadersOf<s32>, kReadersOf<u32>, kReadersOf<f32>};

} // namespace

// The zero for an unknown type lets MeshPositionStream reject the stream before it computes any
// extent.
u32 SurfaceValueSize(u32 valueType)
{
    static const u32 sizes[7] = {1, 1, 2, 2, 4, 4, 4};
    return valueType < 7 ? sizes[valueType] : 0;
}

// Appends to out without clearing it, so several buffers can be gathered into one list. The caller
// must already have checked that counts and strides fit the mapped memory.
void MeshBufferTriangleSelector::appendBufferTriangles(const SurfaceBufferView& buffer, s32 surfaceType, s32 zoneId,
                                                       std::vector<SurfaceTriangle>& out)
{
    const u32 type = buffer.positions.valueType;
    const u32 components = buffer.positions.componentCount;
    // Must come before the table lookup: components is unsigned, so a count of 1 would wrap in
    // components - 2.
    if (type >= 7 || components < 2 || components > 4 || !buffer.positions.data)
        return;
    kReaders[type][components - 2](buffer, surfaceType, zoneId, out);
}

PhysVec3 ReadSurfacePosition(const SurfaceStreamView& positions, u32 vertex)
{
    using Reader = PhysVec3 (*)(const u8*);
    static const Reader readers[7][2] = {
        {&ReadPosition<std::int8_t, 2>, &ReadPosition<std::int8_t, 3>},
        {&ReadPosition<u8, 2>, &ReadPosition<u8, 3>},
        {&ReadPosition<std::int16_t, 2>, &ReadPosition<std::int16_t, 3>},
        {&ReadPosition<std::uint16_t, 2>, &ReadPosition<std::uint16_t, 3>},
        {&ReadPosition<s32, 2>, &ReadPosition<s32, 3>},
        {&ReadPosition<u32, 2>, &ReadPosition<u32, 3>},
        {&ReadPosition<f32, 2>, &ReadPosition<f32, 3>},
    };
    // An unreadable view yields the origin, which looks like a real vertex there, so callers need
    // to test the view first. The vertex number is not checked.
    if (positions.valueType >= 7 || positions.componentCount < 2 || !positions.data)
        return PhysVec3(0, 0, 0);
    return readers[positions.valueType][positions.componentCount >= 3 ? 1 : 0](
        positions.data + std::size_t(vertex) * positions.stride);
}

bool StreamFitsBuffer(std::uint64_t offset, u32 stride, u32 count, u32 elementBytes, std::uint64_t size)
{
    // Without this case count - 1 would wrap to the largest u32.
    if (count == 0)
        return offset <= size;
    // The last element needs its own bytes but not a whole stride: 3 elements of 12 bytes, 16
    // apart, take 2 * 16 + 12 = 44. The 64-bit product cannot overflow.
    const std::uint64_t bytes = std::uint64_t(count - 1) * stride + elementBytes;
    // The offset is tested first because size - offset would wrap if it were larger.
    return offset <= size && bytes <= size - offset;
}

// Keeps the stream pointer for the unmap in the destructor, so the stream must outlive the reader.
VertexStreamReader::VertexStreamReader(const zorvex::video::CVertexStreams::SStream* stream)
    : m_stream(stream), m_data(nullptr)
{
    if (!stream || !stream->Buffer)
        return;
    if (const u8* mapped = static_cast<const u8*>(stream->Buffer->mapRead(1)))
        m_data = mapped + stream->Offset;
}

VertexStreamReader::~VertexStreamReader()
{
    // A null m_data means nothing was mapped, so there is nothing to undo.
    if (m_data)
        m_stream->Buffer->unmap();
    m_data = nullptr;
    m_stream = nullptr;
}

// Holds a plain pointer to the index buffer without sharing ownership, so the buffer has to stay
// alive until the reader is gone.
IndexStreamReader::IndexStreamReader(const zorvex::video::CPrimitiveStream& stream)
    : m_buffer(stream.IndexBuffer.get()), m_data(nullptr)
{
    if (!m_buffer)
        return;
    if (const u8* mapped = static_cast<const u8*>(m_buffer->mapRead(1)))
        m_data = mapped + stream.Offset;
}

IndexStreamReader::~IndexStreamReader()
{
    if (m_data)
        m_buffer->unmap();
    m_data = nullptr;
    m_buffer = nullptr;
}

// Each early return leaves the view's data null and the vertex count 0, which is how IsValid
// reports failure.
MeshPositionStream::MeshPositionStream(const zorvex::scene::CMeshBuffer& buffer)
{
    const auto& streams = buffer.getVertexStreams();
    if (!streams || streams->getStreamCount() == 0)
        return;
    const auto& position = streams->getStream(0);
    const u32 valueSize = SurfaceValueSize(position.ValueType);
    const u32 vertexCount = streams->getVertexCount();
    if (!position.Buffer || valueSize == 0 || position.ComponentCount < 2 || position.ComponentCount > 4)
        return;
    // Checked before mapping. For 100 vertices of three floats at stride 32 the extent is 99 * 32
    // + 12 = 3180 bytes after the offset.
    if (!StreamFitsBuffer(position.Offset, position.Stride, vertexCount, valueSize * position.ComponentCount,
                          position.Buffer->getSize()))
        return;
    m_reader = std::make_unique<VertexStreamReader>(&position);
    if (!m_reader->Data())
        return;
    // The view points into the reader's mapping, so m_reader is kept as a member beside it.
    m_view.data = m_reader->Data();
    m_view.valueType = position.ValueType;
    m_view.componentCount = position.ComponentCount;
    m_view.stride = position.Stride;
    m_vertexCount = vertexCount;
}
