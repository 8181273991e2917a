#pragma once
// What to draw from a set of vertex streams: primitive type, optional index
// buffer with its index type and offset, index count and vertex range.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/IBuffer.h"

namespace zorvex::io {
class IAttributes;
}

namespace zorvex::video {

class CPrimitiveStream
{
public:
    CPrimitiveStream() = default;
    // Indexed form.
    CPrimitiveStream(u16 primitiveType, const boost::intrusive_ptr<IBuffer>& indexBuffer, u32 offset,
                     u16 indexType, u32 indexCount, u32 vertexStart, u32 vertexEnd)
        : IndexBuffer(indexBuffer), Offset(offset), IndexCount(indexCount), VertexStart(vertexStart),
          VertexEnd(vertexEnd), IndexType(indexType), PrimitiveType(primitiveType)
    {
    }
    // Non-indexed form.
    CPrimitiveStream(u16 primitiveType, u32 vertexStart, u32 vertexEnd)
        : IndexCount(vertexEnd - vertexStart), VertexStart(vertexStart), VertexEnd(vertexEnd),
          PrimitiveType(primitiveType)
    {
    }

    u32 getPrimitiveCount() const;
    static u32 getPrimitiveCount(u32 primitiveType, u32 indexCount);

    void serializeAttributes(io::IAttributes* attributes) const;
    void deserializeAttributes(io::IAttributes* attributes);

    boost::intrusive_ptr<IBuffer> IndexBuffer;
    u32 Offset = 0;
    u32 IndexCount = 0;
    u32 VertexStart = 0;
    u32 VertexEnd = 0;
    u16 IndexType = EIT_NONE;
    u16 PrimitiveType = EPT_TRIANGLES;
};

} // namespace zorvex::video
