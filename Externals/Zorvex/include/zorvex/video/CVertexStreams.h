#pragma once
// Where each vertex attribute of a mesh lives: one entry per attribute of the
// mask (buffer, byte offset, value type, component count, stride), plus the
// dequantisation records for positions and texture coordinates stored in
// integer form. Reference counted in its first word, no virtual table; the
// header, the entries and the records share one allocation.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/IBuffer.h"

namespace zorvex::video {

// A stream description as callers build it.
struct SVertexStream
{
    SVertexStream() = default;
    SVertexStream(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u32 valueType,
                  u16 componentCount, u16 stride)
        : Buffer(buffer), Offset(offset), ValueType(valueType), ComponentCount(componentCount),
          Stride(stride)
    {
    }

    boost::intrusive_ptr<IBuffer> Buffer;
    u32 Offset = 0;
    u32 ValueType = EVAVT_NONE;
    u16 ComponentCount = 0;
    u16 Stride = 0;
};

class CVertexStreams
{
public:
    struct SStream
    {
        boost::intrusive_ptr<IBuffer> Buffer;
        u32 Offset = 0;
        u16 Attribute = 0;
        u16 ValueType = EVAVT_NONE;
        u16 ComponentCount = 0;
        u16 Stride = 0;

        void clear()
        {
            Buffer.reset();
            Offset = 0;
            ValueType = EVAVT_NONE;
            ComponentCount = 0;
            Stride = 0;
        }
    };

    // A stored value v reads as v * Scale + Offset per component.
    struct SDequantParams
    {
        f32 Scale[3];
        f32 Offset[3];
    };

    static constexpr u16 FLAG_SINGLE_BUFFER = 0x01;
    static constexpr u16 FLAG_CLIENT_DATA = 0x02;
    // Bit 2 + r: dequantisation record r is in use.
    static constexpr u16 dequantFlag(u32 record) { return u16(0x04u << record); }

    static boost::intrusive_ptr<CVertexStreams> allocate(u32 vertexCount, u32 attributeMask,
                                                         u8 texCoordDequantCount, u8 streamCount,
                                                         const SStream* streams,
                                                         const SDequantParams* dequant);
    static boost::intrusive_ptr<CVertexStreams> allocateForMask(u32 attributeMask);
    static boost::intrusive_ptr<CVertexStreams> allocateWithTexCoords(u8 texCoordCount,
                                                                      u32 extraMask);
    boost::intrusive_ptr<CVertexStreams> clone() const;

    u32 getVertexCount() const { return m_vertexCount; }
    void setVertexCount(u32 count) { m_vertexCount = count; }
    u32 getAttributeMask() const { return m_attributeMask; }
    u8 getStreamCount() const { return m_streamCount; }
    u8 getTexCoordDequantCount() const { return m_texCoordDequantCount; }
    u16 getFlags() const { return m_flags; }
    void setFlags(u16 flags) { m_flags = flags; }
    s32 getReferenceCount() const { return m_referenceCount; }

    SStream* getStreams() { return reinterpret_cast<SStream*>(this + 1); }
    const SStream* getStreams() const { return reinterpret_cast<const SStream*>(this + 1); }
    SStream* getStreamsEnd() { return getStreams() + m_streamCount; }
    const SStream* getStreamsEnd() const { return getStreams() + m_streamCount; }
    SStream& getStream(u8 index) { return getStreams()[index]; }
    const SStream& getStream(u8 index) const { return getStreams()[index]; }
    SDequantParams* getDequantParams() { return m_dequant; }
    const SDequantParams* getDequantParams() const { return m_dequant; }

    void setStream(u8 index, const SVertexStream& stream, bool forceSeparateBuffers);
    // Scans from `from` over entries of smaller attribute; the entry of the
    // attribute, else `end`.
    static const SStream* findStream(u16 attribute, const SStream* from, const SStream* end);
    SStream* findStream(u16 attribute);
    const SStream* findStream(u16 attribute) const;

    u32 getActiveAttributeMask() const;
    bool sharesOneBuffer(u32 attributeMask) const;
    void shiftOffsets(s32 delta);
    u32 setStreams(const boost::intrusive_ptr<CVertexStreams>& source, u32 attributeMask,
                   s32 offsetDelta, bool forceSeparateBuffers);
    u32 setStreams(const SVertexStream* streams, u32 attributeMask, bool forceSeparateBuffers);
    u16 setupInterleaved(const boost::intrusive_ptr<IBuffer>& buffer, u32 attributeMask);
    u32 copyVertices(const boost::intrusive_ptr<CVertexStreams>& source, u32 first, u32 last,
                     u32 destinationStart, u32 attributeMask);
    void computeBoundingBox(u32 first, u32 last, core::aabbox3d<float>& box) const;
    void updateSingleBufferFlag(bool forceSeparateBuffers);
    void updateFlags(bool forceSeparateBuffers);
    void releaseBuffers();

    // Default value type and component count of an attribute.
    static void getDefaultFormat(u32 attribute, u16& valueType, u16& componentCount);

private:
    CVertexStreams() = default;
    ~CVertexStreams() = default;
    CVertexStreams(const CVertexStreams&) = delete;
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    friend void intrusive_ptr_add_ref(const CVertexStreams* streams);
    friend void intrusive_ptr_release(const CVertexStreams* streams);

    mutable s32 m_referenceCount = 0;
    u32 m_attributeMask = 0;
    u32 m_vertexCount = 0;
    u8 m_texCoordDequantCount = 0;
    u8 m_streamCount = 0;
    u16 m_flags = 0;
    SDequantParams* m_dequant = nullptr; // also the end of the entry array
};

void intrusive_ptr_add_ref(const CVertexStreams* streams);
void intrusive_ptr_release(const CVertexStreams* streams);

// Copies the values of one attribute for source vertices [firstVertex,
// endVertex) onto destination vertices destinationFirstVertex onward, vertex by
// vertex (component count x value-type size bytes of the destination's type
// each); the other bytes of each destination vertex stay as they were. Copies
// nothing when a buffer is missing or gives no memory, or when the range does
// not lie inside both buffers.
void copyVertexStreamRange(const CVertexStreams::SStream& destination, const CVertexStreams::SStream& source,
                           u32 firstVertex, u32 endVertex, u32 destinationFirstVertex);

// The box of `count` elements of a typed vertex array: per axis the extremes
// over the first min(componentCount, 3) components; missing axes 0; zeros for
// count 0. Written as min x, y, z, then max x, y, z.
void computeComponentRange(const void* data, u32 valueType, u32 componentCount, u32 stride,
                             u32 count, f32 box[6]);

} // namespace zorvex::video

namespace zorvex::video {

// Binding helpers over the streams whose attribute bit is set in the mask,
// walked in attribute order.
// Consecutive offsets from 0 without padding; returns the packed size.
u16 packStreamOffsets(u32 attributeMask, CVertexStreams& streams);
// Each selected stream takes the buffer, the stride and its offset plus the
// shift (a negative shift of firstVertex x stride puts that vertex at the
// buffer start).
void bindStreams(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, s32 offsetShift, u32 attributeMask,
                 CVertexStreams& streams);
// Returns the first selected stream's buffer; every selected stream drops its
// buffer, gets firstVertex times that stream's stride added back to its
// offset (undoing the shift that put firstVertex at the buffer start) and
// gets stride 0.
boost::intrusive_ptr<IBuffer> unbindStreams(u32 firstVertex, u32 attributeMask, CVertexStreams& streams);

} // namespace zorvex::video
