/*
 * Checks a mesh buffer's streams and exposes them as raw pointers without copying vertex or index
 * data. GetBuffer finds each stream by attribute, and streamData confirms that the elements fit
 * before giving out an address. Bad positions or indices reject the buffer, while unusable colours
 * are merely left out.
 */
#include "Physics/Collisions/PhysMeshAdapter.h"

namespace {

using namespace zorvex;

// The stream's client bytes when `count` elements of `elementBytes` fit.
const u8* streamData(const video::CVertexStreams::SStream& stream, u32 count, u32 elementBytes)
{
    if (!stream.Buffer || !stream.Buffer->getData())
        return nullptr;
    // The last element needs only its own bytes, not a full stride: offset 0, stride 32, 3
    // elements of 12 bytes need 64 + 12 = 76 bytes. The sum is 64-bit so that it cannot wrap at 32
    // bits, and count 0 is skipped because count - 1 would wrap.
    if (count != 0 && u64(stream.Offset) + u64(count - 1) * stream.Stride + elementBytes > stream.Buffer->getSize())
        return nullptr;
    return static_cast<const u8*>(stream.Buffer->getData()) + stream.Offset;
}

const video::CVertexStreams::SStream* findStream(const video::CVertexStreams& streams, u16 attribute)
{
    const video::CVertexStreams::SStream* stream = streams.findStream(attribute);
    // The end test must come first, as the end position cannot be dereferenced; the attribute is
    // then compared because the search result alone is not taken as a match.
    return stream != streams.getStreamsEnd() && stream->Attribute == attribute ? stream : nullptr;
}

} // namespace

bool PhysMeshAdapter::GetBuffer(u32 index, PhysMeshBuffer& buffer) const
{
    if (!m_mesh || index >= m_mesh->getMeshBufferCount())
        return false;
    const boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer = m_mesh->getMeshBuffer(index);
    if (!meshBuffer || !meshBuffer->getVertexStreams())
        return false;
    const video::CVertexStreams& streams = *meshBuffer->getVertexStreams();
    const video::CPrimitiveStream& primitives = meshBuffer->getPrimitiveStream();
    const u32 vertexCount = streams.getVertexCount();

    // Results collect in a local, so a false return leaves the caller's buffer unchanged.
    PhysMeshBuffer out;
    const video::CVertexStreams::SStream* position = findStream(streams, video::EVA_POSITION);
    if (!position || position->ValueType != video::EVAVT_FLOAT || position->ComponentCount < 3)
        return false;
    // Three 4-byte floats make 12 bytes; further components are ignored.
    out.positions = streamData(*position, vertexCount, 12);
    if (vertexCount != 0 && !out.positions)
        return false;
    out.positionStride = position->Stride;
    out.vertexCount = vertexCount;

    const video::CVertexStreams::SStream* colour = findStream(streams, video::EVA_COLOR0);
    if (colour && (colour->ValueType == video::EVAVT_UBYTE || colour->ValueType == video::EVAVT_BYTE)) {
        out.colours = streamData(*colour, vertexCount, colour->ComponentCount);
        if (out.colours) {
            out.colourStride = colour->Stride;
            out.colourComponents = colour->ComponentCount;
        }
    }

    if (primitives.IndexBuffer) {
        if (primitives.IndexType != video::EIT_16BIT || !primitives.IndexBuffer->getData())
            return false;
        // Each index takes 2 bytes: offset 100 with 6 indices needs a buffer of at least 112
        // bytes.
        if (u64(primitives.Offset) + u64(primitives.IndexCount) * 2 > primitives.IndexBuffer->getSize())
            return false;
        out.indices = reinterpret_cast<const u16*>(static_cast<const u8*>(primitives.IndexBuffer->getData()) +
                                                   primitives.Offset);
        out.indexCount = primitives.IndexCount;
    }

    if (const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(index))
        out.materialName = material->getName().get();
    buffer = out;
    return true;
}
