// Vertex streams: one allocation holding the header, the entries and the
// dequantisation records.
#include "zorvex/video/CVertexStreams.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "zorvex/core/memory.h"

namespace zorvex::video {

namespace {

constexpr u32 TEXCOORD_BITS = 0x1FFFEu; // attributes 1..16

u8 popCount(u32 mask)
{
    return u8(std::popcount(mask));
}

} // namespace

void intrusive_ptr_add_ref(const CVertexStreams* streams)
{
    ++streams->m_referenceCount;
}

// The entries and the header were built by placement new inside one block, so on the last release
// they are destroyed by hand, entries before the header that locates them, and the block is freed
// once at the end.
void intrusive_ptr_release(const CVertexStreams* streams)
{
    if (--streams->m_referenceCount != 0)
        return;
    CVertexStreams* self = const_cast<CVertexStreams*>(streams);
    self->releaseBuffers();
    for (CVertexStreams::SStream* s = self->getStreams(); s != self->getStreamsEnd(); ++s)
        s->~SStream();
    self->~CVertexStreams();
    memory::release(self);
}

// Builds the header, one entry per set bit of attributeMask in ascending attribute order, and
// texCoordDequantCount + 1 dequantisation records behind them. A mask of 0x7 with a count of 2
// gives 3 entries and 3 records. Returns null when the allocation fails.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u32 vertexCount, u32 attributeMask,
                                                             u8 texCoordDequantCount,
                                                             u8 streamCount, const SStream* streams,
                                                             const SDequantParams* dequant)
{
    // The entries start right behind the header and the records right behind the entries, with no
    // padding between them. These two checks are what keeps both arrays aligned.
    static_assert(sizeof(CVertexStreams) % alignof(SStream) == 0);
    static_assert(alignof(SStream) % alignof(SDequantParams) == 0);
    // The entry count follows the mask; a differing count is not trusted.
    streamCount = popCount(attributeMask);
    const std::size_t records = std::size_t(texCoordDequantCount) + 1;
    const std::size_t bytes = sizeof(CVertexStreams) + sizeof(SStream) * streamCount +
                              sizeof(SDequantParams) * records;
    void* block = memory::allocate(bytes, memory::EMH_DEFAULT);
    if (!block)
        return nullptr;
    CVertexStreams* vs = new (block) CVertexStreams();
    vs->m_attributeMask = attributeMask;
    vs->m_vertexCount = vertexCount;
    vs->m_texCoordDequantCount = texCoordDequantCount;
    vs->m_streamCount = streamCount;
    // Both flags hold while no entry has a buffer. clone passes entries that may have some, so it
    // overwrites the flags afterwards.
    vs->m_flags = FLAG_SINGLE_BUFFER | FLAG_CLIENT_DATA;
    SStream* entries = vs->getStreams();
    vs->m_dequant = reinterpret_cast<SDequantParams*>(entries + streamCount);
    u32 attribute = 0;
    // Steps through the set bits: mask 0x15 gives entries for attributes 0, 2 and 4. The inner
    // loop ends because streamCount is the number of set bits.
    for (u32 i = 0; i < streamCount; ++i, ++attribute) {
        while (!(attributeMask & (1u << attribute)))
            ++attribute;
        SStream* entry = new (entries + i) SStream();
        // Given entries are taken as they are, Attribute included, so they must already follow the
        // order of the mask; findStream depends on that order.
        if (streams) {
            *entry = streams[i];
        } else {
            entry->Attribute = u16(attribute);
        }
    }
    // A given dequant array must hold the full texCoordDequantCount + 1 records, as that many are
    // copied.
    if (dequant)
        std::memcpy(vs->m_dequant, dequant, sizeof(SDequantParams) * records);
    else
        std::memset(vs->m_dequant, 0, sizeof(SDequantParams) * records);
    return boost::intrusive_ptr<CVertexStreams>(vs);
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocateForMask(u32 attributeMask)
{
    // Forcing bit 0 guarantees at least one entry, even for a mask of 0; computeBoundingBox reads
    // its vertices from the first entry.
    attributeMask |= 1u;
    return allocate(0, attributeMask, popCount(attributeMask & TEXCOORD_BITS),
                    popCount(attributeMask), nullptr, nullptr);
}

boost::intrusive_ptr<CVertexStreams> CVertexStreams::allocateWithTexCoords(u8 texCoordCount,
                                                                          u32 extraMask)
{
    const u32 count = std::min<u32>(texCoordCount, 16);
    // Texture coordinates begin at attribute 1, hence the extra shift: a count of 3 gives ((1 <<
    // 3) - 1) << 1 = 0xE, attributes 1 to 3. The cap of 16 gives TEXCOORD_BITS.
    const u32 texCoords = (count == 0 ? 0u : ((1u << count) - 1u) << 1);
    // Bits 0, 30 and 31 of extraMask are dropped, then bit 0 is set in any case.
    const u32 mask = (extraMask & 0x3FFFFFFEu) | 1u | texCoords;
    return allocate(0, mask, texCoordCount, popCount(mask), nullptr, nullptr);
}

// The copy gets its own entries and records but refers to the same buffers, so writing vertices
// through one is seen through the other. Returns null when allocate does.
boost::intrusive_ptr<CVertexStreams> CVertexStreams::clone() const
{
    boost::intrusive_ptr<CVertexStreams> copy =
        allocate(m_vertexCount, m_attributeMask, m_texCoordDequantCount, m_streamCount,
                 getStreams(), m_dequant);
    if (copy)
        copy->m_flags = m_flags;
    return copy;
}

// The index is a position among the entries, not an attribute number: with mask 0x15, index 1 is
// attribute 2. The entry keeps its Attribute, and an index past the end is ignored.
void CVertexStreams::setStream(u8 index, const SVertexStream& stream, bool forceSeparateBuffers)
{
    if (index >= m_streamCount)
        return;
    SStream& entry = getStreams()[index];
    entry.Buffer = stream.Buffer;
    entry.Offset = stream.Offset;
    entry.ValueType = u16(stream.ValueType);
    entry.ComponentCount = stream.ComponentCount;
    entry.Stride = stream.Stride;
    updateSingleBufferFlag(forceSeparateBuffers);
}

// Relies on ascending attributes to stop early: among 0, 2 and 4, a search for 3 halts at 4. A
// miss returns end, not null, so callers must compare with end before they dereference.
const CVertexStreams::SStream* CVertexStreams::findStream(u16 attribute, const SStream* from,
                                                         const SStream* end)
{
    const SStream* s = from;
    while (s != end && s->Attribute < attribute)
        ++s;
    return (s != end && s->Attribute == attribute) ? s : end;
}

CVertexStreams::SStream* CVertexStreams::findStream(u16 attribute)
{
    return const_cast<SStream*>(findStream(attribute, getStreams(), getStreamsEnd()));
}

const CVertexStreams::SStream* CVertexStreams::findStream(u16 attribute) const
{
    return findStream(attribute, getStreams(), getStreamsEnd());
}

// Unlike m_attributeMask, which tells the entries that exist, this reports those with a buffer
// attached at the moment.
u32 CVertexStreams::getActiveAttributeMask() const
{
    u32 mask = 0;
    for (const SStream* s = getStreams(); s != getStreamsEnd(); ++s)
        if (s->Buffer)
            mask |= 1u << s->Attribute;
    return mask;
}

bool CVertexStreams::sharesOneBuffer(u32 attributeMask) const
{
    const IBuffer* reference = nullptr;
    for (const SStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        if (!reference) {
            reference = s->Buffer.get();
            continue;
        }
        if (s->Buffer.get() != reference)
            return false;
    }
    return true;
}

// Moves the offset of each entry, with or without a buffer. The signed step allows going back: 64
// with a delta of -16 gives 48.
void CVertexStreams::shiftOffsets(s32 delta)
{
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s)
        s->Offset = u32(s32(s->Offset) + delta);
}

// Copies the attributes that the mask, this object and the source have in common, and returns them
// as a mask. Entries outside that set stay as they are, whereas the array form below clears what
// it does not set.
u32 CVertexStreams::setStreams(const boost::intrusive_ptr<CVertexStreams>& source,
                               u32 attributeMask, s32 offsetDelta, bool forceSeparateBuffers)
{
    if (!source)
        return 0;
    const u32 common = attributeMask & m_attributeMask & source->m_attributeMask;
    if (common == 0)
        return 0;
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (!(common & (1u << s->Attribute)))
            continue;
        // The attribute is in the source's mask, so the search finds an entry and the result can
        // be dereferenced without a test against end.
        const SStream* from = source->findStream(s->Attribute);
        s->Buffer = from->Buffer;
        s->Offset = u32(s32(from->Offset) + offsetDelta);
        s->ValueType = from->ValueType;
        s->ComponentCount = from->ComponentCount;
        s->Stride = from->Stride;
    }
    updateSingleBufferFlag(forceSeparateBuffers);
    return common;
}

// The array runs parallel to the entries: element i belongs to entry i, even when earlier entries
// are not selected. Entries outside the mask are cleared, and a null array clears them all.
u32 CVertexStreams::setStreams(const SVertexStream* streams, u32 attributeMask,
                               bool forceSeparateBuffers)
{
    SStream* entries = getStreams();
    for (u32 i = 0; i < m_streamCount; ++i) {
        SStream& s = entries[i];
        if (streams && (attributeMask & (1u << s.Attribute))) {
            s.Buffer = streams[i].Buffer;
            s.Offset = streams[i].Offset;
            s.ValueType = u16(streams[i].ValueType);
            s.ComponentCount = streams[i].ComponentCount;
            s.Stride = streams[i].Stride;
        } else {
            s.clear();
        }
    }
    updateSingleBufferFlag(forceSeparateBuffers);
    return attributeMask & m_attributeMask;
}

// Attributes without a known default get no value type and 0 components, so setupInterleaved
// reserves no components for them.
void CVertexStreams::getDefaultFormat(u32 attribute, u16& valueType, u16& componentCount)
{
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
        (attribute >= EVA_TANGENT0 && attribute <= EVA_BINORMAL3)) {
        valueType = EVAVT_FLOAT;
        componentCount = 3;
    } else if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD15) {
        valueType = EVAVT_FLOAT;
        componentCount = 2;
    } else if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1 ||
               attribute == EVA_SKIN_INDICES) {
        valueType = EVAVT_UBYTE;
        componentCount = 4;
    } else if (attribute == EVA_SKIN_WEIGHTS) {
        valueType = EVAVT_FLOAT;
        componentCount = 4;
    } else {
        valueType = EVAVT_NONE;
        componentCount = 0;
    }
}

// Lays the selected attributes out back to back in entry order and returns the vertex size in
// bytes. A three-float attribute followed by a two-float one gets offsets 0 and 12 and a stride of
// 20. Entries outside the mask are cleared.
u16 CVertexStreams::setupInterleaved(const boost::intrusive_ptr<IBuffer>& buffer, u32 attributeMask)
{
    u32 offset = 0;
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (attributeMask & (1u << s->Attribute)) {
            s->Buffer = buffer;
            s->Offset = offset;
            getDefaultFormat(s->Attribute, s->ValueType, s->ComponentCount);
            offset += s->ComponentCount * getVertexAttributeValueTypeSize(s->ValueType);
        } else {
            s->clear();
        }
    }
    // The stride is the sum of all selected attributes, known only after the first pass, so it
    // takes a second one to store it.
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s)
        if (attributeMask & (1u << s->Attribute))
            s->Stride = u16(offset);
    m_flags |= FLAG_SINGLE_BUFFER;
    return u16(offset);
}

void copyVertexStreamRange(const CVertexStreams::SStream& destination, const CVertexStreams::SStream& source,
                           u32 firstVertex, u32 endVertex, u32 destinationFirstVertex)
{
    if (!destination.Buffer || !source.Buffer)
        return;
    // A map that fails may still have counted a nesting level; each buffer is
    // unmapped exactly as often as its count rose.
    const u32 sourceCount = source.Buffer->getMapCount();
    const u8* from = static_cast<const u8*>(source.Buffer->mapRead(1));
    const bool sourceMapped = source.Buffer->getMapCount() != sourceCount;
    const u32 destinationCount = destination.Buffer->getMapCount();
    u8* to = static_cast<u8*>(destination.Buffer->mapWrite(4));
    const bool destinationMapped = destination.Buffer->getMapCount() != destinationCount;

    // The element size comes from the destination alone. copyVertices compares value type and
    // component count beforehand; a direct caller has to ensure the same.
    const u32 bytes =
        destination.ComponentCount * getVertexAttributeValueTypeSize(destination.ValueType);
    if (from && to && endVertex > firstVertex) {
        // The whole range must lie inside both buffers, or nothing is copied.
        const u64 count = endVertex - firstVertex;
        // The end is that of the last element, not of a full stride, since the last vertex may
        // stop short of it. Offset 12, stride 32, 10 vertices from 0 and 8 bytes give 12 + 9 * 32
        // + 8 = 308. The 64-bit arithmetic keeps large counts from wrapping.
        const u64 sourceEnd = u64(source.Offset) + (firstVertex + count - 1) * source.Stride + bytes;
        const u64 destinationEnd =
            u64(destination.Offset) + (destinationFirstVertex + count - 1) * destination.Stride + bytes;
        if (sourceEnd <= source.Buffer->getSize() && destinationEnd <= destination.Buffer->getSize()) {
            // Both streams may lie in one buffer. memmove copes with an element overlapping
            // itself; across vertices the copy runs in ascending order.
            for (u64 k = 0; k < count; ++k)
                std::memmove(to + destination.Offset + (destinationFirstVertex + k) * destination.Stride,
                             from + source.Offset + (firstVertex + k) * source.Stride, bytes);
        }
    }
    if (destinationMapped)
        destination.Buffer->unmap();
    if (sourceMapped)
        source.Buffer->unmap();
}

// Copies vertices first up to but excluding last. The result drops attributes that lack a buffer
// or differ in format; a bit that stays means the formats matched, while copyVertexStreamRange
// still copies nothing if the range leaves a buffer.
u32 CVertexStreams::copyVertices(const boost::intrusive_ptr<CVertexStreams>& source, u32 first,
                                 u32 last, u32 destinationStart, u32 attributeMask)
{
    if (!source)
        return 0;
    u32 copied = attributeMask & m_attributeMask & source->m_attributeMask;
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        const u32 bit = 1u << s->Attribute;
        if (!(copied & bit))
            continue;
        const SStream* from = source->findStream(s->Attribute);
        if (!s->Buffer || !from->Buffer || s->ValueType != from->ValueType ||
            s->ComponentCount != from->ComponentCount) {
            copied &= ~bit;
            continue;
        }
        copyVertexStreamRange(*s, *from, first, last, destinationStart);
    }
    return copied;
}

// Fills box with the minima in 0 to 2 and the maxima in 3 to 5. Axes beyond the component count
// stay 0: the two-component elements (3, 7) and (5, 1) give 3, 1, 0 and 5, 7, 0.
void computeComponentRange(const void* data, u32 valueType, u32 componentCount, u32 stride,
                             u32 count, f32 box[6])
{
    // A type that is none of the seven leaves the box as it was.
    if (valueType > EVAVT_FLOAT)
        return;
    for (int i = 0; i < 6; ++i)
        box[i] = 0.f;
    if (count == 0 || !data)
        return;
    const u32 axes = std::min<u32>(componentCount, 3);
    const u8* p = static_cast<const u8*>(data);
    for (u32 e = 0; e < count; ++e, p += stride) {
        for (u32 a = 0; a < axes; ++a) {
            f32 v = 0.f;
            const u8* c = p + a * getVertexAttributeValueTypeSize(valueType);
            switch (valueType) {
            // Values are copied out byte by byte because offset and stride need not leave them
            // aligned for their type.
            case EVAVT_BYTE: { s8 x; std::memcpy(&x, c, 1); v = f32(x); break; }
            case EVAVT_UBYTE: { u8 x; std::memcpy(&x, c, 1); v = f32(x); break; }
            case EVAVT_SHORT: { s16 x; std::memcpy(&x, c, 2); v = f32(x); break; }
            case EVAVT_USHORT: { u16 x; std::memcpy(&x, c, 2); v = f32(x); break; }
            case EVAVT_INT: { s32 x; std::memcpy(&x, c, 4); v = f32(x); break; }
            case EVAVT_UINT: { u32 x; std::memcpy(&x, c, 4); v = f32(x); break; }
            case EVAVT_FLOAT: { std::memcpy(&v, c, 4); break; }
            default: break;
            }
            // The first element seeds both bounds; otherwise the zeros set above would count as a
            // value.
            if (e == 0 || v < box[a])
                box[a] = v;
            if (e == 0 || v > box[3 + a])
                box[3 + a] = v;
        }
    }
}

// Covers vertices first up to but excluding last of the first entry. With nothing to read the
// values stay 0, and dequantisation, if flagged, still applies to them.
void CVertexStreams::computeBoundingBox(u32 first, u32 last, core::aabbox3d<float>& box) const
{
    f32 values[6] = {0, 0, 0, 0, 0, 0};
    if (m_streamCount > 0 && last > first) {
        const SStream& s = getStreams()[0];
        if (s.Buffer) {
            const u8* data = static_cast<const u8*>(s.Buffer->mapRead(0));
            if (data) {
                // Only vertices that lie inside the buffer are read.
                const u32 elementBytes =
                    std::min<u32>(s.ComponentCount, 3) * getVertexAttributeValueTypeSize(s.ValueType);
                const u64 size = s.Buffer->getSize();
                u32 count = 0;
                // Counts the leading vertices that fit: with offset 0, stride 12, 12-byte elements
                // and a 40-byte buffer the ends are 12, 24, 36 and 48, so 3 are read.
                for (u32 v = first; v < last; ++v) {
                    const u64 end = u64(s.Offset) + u64(v) * s.Stride + elementBytes;
                    if (end > size)
                        break;
                    ++count;
                }
                computeComponentRange(data + s.Offset + u64(first) * s.Stride, s.ValueType,
                                        s.ComponentCount, s.Stride, count, values);
                s.Buffer->unmap();
            }
        }
    }
    if (m_flags & dequantFlag(0)) {
        const SDequantParams& d = m_dequant[0];
        for (int a = 0; a < 3; ++a) {
            // The range was taken from stored values and is converted here: a stored 100 with
            // scale 0.5 and offset 10 becomes 60.
            values[a] = values[a] * d.Scale[a] + d.Offset[a];
            values[3 + a] = values[3 + a] * d.Scale[a] + d.Offset[a];
        }
    }
    box.MinEdge.set(values[0], values[1], values[2]);
    box.MaxEdge.set(values[3], values[4], values[5]);
}

void CVertexStreams::updateSingleBufferFlag(bool forceSeparateBuffers)
{
    if (forceSeparateBuffers) {
        m_flags &= u16(~FLAG_SINGLE_BUFFER);
        return;
    }
    const IBuffer* previous = nullptr;
    bool first = true;
    for (const SStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        const IBuffer* current = s->Buffer.get();
        if (!first && previous && current && previous != current) {
            m_flags &= u16(~FLAG_SINGLE_BUFFER);
            return;
        }
        previous = current;
        first = false;
    }
    m_flags |= FLAG_SINGLE_BUFFER;
}

// Also recomputes the client data flag, which setStream and setStreams leave alone. One attached
// buffer without client data clears it; entries without a buffer do not count.
void CVertexStreams::updateFlags(bool forceSeparateBuffers)
{
    updateSingleBufferFlag(forceSeparateBuffers);
    m_flags |= FLAG_CLIENT_DATA;
    for (const SStream* s = getStreams(); s != getStreamsEnd(); ++s)
        if (s->Buffer && !s->Buffer->getData()) {
            m_flags &= u16(~FLAG_CLIENT_DATA);
            break;
        }
}

// Drops the buffer references but keeps formats, offsets and strides, so the layout can be bound
// again.
void CVertexStreams::releaseBuffers()
{
    for (SStream* s = getStreams(); s != getStreamsEnd(); ++s)
        s->Buffer.reset();
}

} // namespace zorvex::video

namespace zorvex::video {

// Assigns consecutive offsets from the formats already in the entries and returns the vertex size,
// which can serve as the stride for bindStreams. Two selected entries of 12 and 8 bytes get
// offsets 0 and 12, and the result is 20.
u16 packStreamOffsets(u32 attributeMask, CVertexStreams& streams)
{
    u32 offset = 0;
    for (CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        s->Offset = offset;
        offset += s->ComponentCount * getVertexAttributeValueTypeSize(s->ValueType);
    }
    return u16(offset);
}

void bindStreams(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, s32 offsetShift, u32 attributeMask,
                 CVertexStreams& streams)
{
    for (CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        s->Buffer = buffer;
        s->Stride = stride;
        // The shift is added to the present offset, so binding twice without packing again shifts
        // twice.
        s->Offset = u32(s32(s->Offset) + offsetShift);
        streams.updateSingleBufferFlag(false);
    }
}

// Detaches the selected entries and returns the buffer of the first one, or null if none is
// selected. It suits entries that share one buffer and stride, as bindStreams leaves them.
boost::intrusive_ptr<IBuffer> unbindStreams(u32 firstVertex, u32 attributeMask, CVertexStreams& streams)
{
    boost::intrusive_ptr<IBuffer> first;
    bool seen = false;
    u32 stride = 0;
    for (CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
        if (!(attributeMask & (1u << s->Attribute)))
            continue;
        if (!seen) {
            first = s->Buffer;
            stride = s->Stride;
            seen = true;
        }
        s->Buffer.reset();
        // Folds the first vertex into the offset while the stride is still known: offset 12 with
        // vertex 10 and stride 32 becomes 332.
        s->Offset += firstVertex * stride;
        s->Stride = 0;
    }
    return first;
}

} // namespace zorvex::video
