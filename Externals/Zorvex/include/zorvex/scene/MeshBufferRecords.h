#pragma once
// Mesh-buffer records of batch packages: the buffer's flag byte, its vertex
// streams packed into one interleaved block (stream headers, dequantisation
// records, vertex count, vertex data) and its primitive stream (six u32 and
// the indices). Values are in the machine's order, or byte-reversed with
// swap set. Readers check every count and size against the bytes present
// and return null on any fault.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::io {

class IReadFile;
class IWriteFile;

struct SVertexStreamHeader
{
    u32 Offset = 0;
    u16 Attribute = 0;
    u16 ValueType = 0;
    u16 ComponentCount = 0;
    u16 VertexSize = 0;
};

// The 24-byte primitive-stream header.
struct SPrimitiveStreamHeader
{
    u32 PrimitiveType = 0;
    u32 IndexType = 0;
    u32 IndexCount = 0;
    u32 PrimitiveCount = 0;
    u32 FirstVertex = 0;
    u32 EndVertex = 0;
};

} // namespace zorvex::io

namespace zorvex::scene {

// Packed vertex size of the streams that have a buffer.
u32 computeVertexSize(const video::CVertexStreams& streams);

// Writes a whole record; headerSize gets 1 + the vertex-streams header size
// (all but the vertex data), primitiveHeaderSize 24. The buffers' data must
// be in client memory.
void writeMeshBuffer(const CMeshBuffer& buffer, io::IWriteFile* file, bool swap, u32* headerSize = nullptr,
                     u32* primitiveHeaderSize = nullptr);
boost::intrusive_ptr<CMeshBuffer> readMeshBuffer(io::IReadFile* file, bool swap, video::IVideoDriver* driver);

// Returns the header size (everything but the vertex data).
u32 writeVertexStreams(const video::CVertexStreams& streams, io::IWriteFile* file, bool swap);
boost::intrusive_ptr<video::CVertexStreams> readVertexStreams(io::IReadFile* file, bool swap,
                                                              video::IVideoDriver* driver);
u32 writePrimitiveStream(const video::CPrimitiveStream& stream, io::IWriteFile* file, bool swap);
// False when the record is malformed; the stream is then left as it was.
bool readPrimitiveStream(io::IReadFile* file, bool swap, video::IVideoDriver* driver, u32 vertexCount,
                         video::CPrimitiveStream& stream);

// Reads a whole record but keeps the layout only (streams without buffers,
// with offsets, types, counts, stride and dequantisation) and the primitive
// header; vertex and index data are skipped. Null on a malformed record.
boost::intrusive_ptr<video::CVertexStreams> readVertexLayout(io::IReadFile* file,
                                                             io::SPrimitiveStreamHeader& primitiveHeader,
                                                             bool swap);

} // namespace zorvex::scene
