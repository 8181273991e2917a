#pragma once
// SurfaceTriangle: one floor collision triangle with what it is made of (the
// surface type of its buffer's material), its averaged vertex colour and the
// zone id of its mesh's owner node; and the reading of one mesh buffer's raw
// vertex and index data into such records.
#include "Physics/Collisions/PhysMath.h"

#include <cstdint>

#include <memory>
#include <vector>

namespace zorvex::scene {
class CMeshBuffer;
}
namespace zorvex::video {
class IBuffer;
class CPrimitiveStream;
}

#include "zorvex/video/CVertexStreams.h"

struct SurfaceTriangle
{
    zorvex::core::triangle3d<f32> triangle{PhysVec3(0, 0, 0), PhysVec3(0, 0, 0), PhysVec3(0, 0, 0)};
    s32 surfaceType = 0;
    PhysVec3 color{0, 0, 0}; // each component 0 to 1
    s32 zoneId = 0;
};

// One vertex attribute in mapped memory: element i at data + i * stride.
struct SurfaceStreamView
{
    const u8* data = nullptr;
    u32 valueType = 0;      // 0 to 6: s8, u8, s16, u16, s32, u32, f32
    u32 componentCount = 0; // 2 to 4 for positions, 4 bytes for colours
    u32 stride = 0;
};

// One buffer's triangle list as the extraction walks it.
struct SurfaceBufferView
{
    const u8* indices = nullptr; // null: vertices 3t, 3t+1, 3t+2
    u32 indexSize = 2;           // 1, 2 or 4 bytes per index
    u32 count = 0;               // index count, or vertex count without indices
    u32 vertexCount = 0;         // vertices readable in both streams
    SurfaceStreamView positions;
    SurfaceStreamView colours;   // data null: the records are white
};

// Bytes of one position element of the type, 0 for an unknown type.
u32 SurfaceValueSize(u32 valueType);

// One vertex's position from a position stream view (any of the readable
// types, 2 to 4 components; z is 0 for two).
PhysVec3 ReadSurfacePosition(const SurfaceStreamView& positions, u32 vertex);

// Whether `count` elements of `elementBytes` starting at `offset`, `stride`
// apart, lie inside a buffer of `size` bytes.
bool StreamFitsBuffer(std::uint64_t offset, u32 stride, u32 count, u32 elementBytes, std::uint64_t size);

// A read mapping of one vertex stream: element i lies at Data() + i times
// the stream's stride. The stream's buffer is mapped for reading while the
// reader lives and unmapped once; Data() is null for no stream or a failed
// mapping.
class VertexStreamReader
{
public:
    explicit VertexStreamReader(const zorvex::video::CVertexStreams::SStream* stream);
    ~VertexStreamReader();
    VertexStreamReader(const VertexStreamReader&) = delete;
    VertexStreamReader& operator=(const VertexStreamReader&) = delete;
    const u8* Data() const { return m_data; }

private:
    const zorvex::video::CVertexStreams::SStream* m_stream;
    const u8* m_data;
};

// The same for the index data of a primitive stream: Data() is its first
// index; null without an index buffer or on a failed mapping.
class IndexStreamReader
{
public:
    explicit IndexStreamReader(const zorvex::video::CPrimitiveStream& stream);
    ~IndexStreamReader();
    IndexStreamReader(const IndexStreamReader&) = delete;
    IndexStreamReader& operator=(const IndexStreamReader&) = delete;
    const u8* Data() const { return m_data; }

private:
    const zorvex::video::IBuffer* m_buffer;
    const u8* m_data;
};

// The first vertex stream of a mesh buffer, mapped for reading when it holds
// 2 to 4 components of a readable type and every vertex of the buffer lies
// inside its memory.
class MeshPositionStream
{
public:
    explicit MeshPositionStream(const zorvex::scene::CMeshBuffer& buffer);
    bool IsValid() const { return m_view.data != nullptr; }
    u32 GetVertexCount() const { return m_vertexCount; }
    const SurfaceStreamView& GetView() const { return m_view; }
    PhysVec3 GetPosition(u32 vertex) const { return ReadSurfacePosition(m_view, vertex); }

private:
    std::unique_ptr<VertexStreamReader> m_reader;
    SurfaceStreamView m_view;
    u32 m_vertexCount = 0;
};
