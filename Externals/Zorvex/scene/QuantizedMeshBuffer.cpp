// The quantised copy of a mesh buffer.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::core {

namespace {

// v truncated toward zero into -limit ... limit; a NaN gives 0. A value past
// the range (a normal a little longer than 1) keeps the range's end instead
// of wrapping round to the other sign.
template <class T>
T clampedTrunc(f32 v, f32 limit)
{
    // std::clamp would pass a NaN through, and converting a NaN to an integer is undefined, so it
    // is caught first by not being equal to itself.
    if (!(v == v))
        return 0;
    // The clamp has to come before the cast, since converting a float outside the range of T is
    // undefined.
    return T(std::clamp(v, -limit, limit));
}

// value / scale truncated toward zero; 0 for a component of zero extent.
s16 quantize(f32 value, f32 offset, f32 scale)
{
    // A zero scale means every value of this component is the same and equals the offset. Dividing
    // would give 0 / 0, while a stored 0 decodes to the offset itself.
    if (scale == 0.f)
        return 0;
    return clampedTrunc<s16>((value - offset) / scale, 32767.f);
}

} // namespace

// Makes two passes: the first finds the box of all points, the second stores each point relative
// to the box centre. A stored q stands for q * scale + offset. With values from 0 to 65535 the
// scale is about 1 and the offset 32767.5, so 0 becomes -32767.5, is cut to -32767 and decodes to
// about 0.5. The error therefore stays near one scale step at most. Both strides are in bytes.
void quantizeScaleOffset(vector3d<s16>* out, u32 outStride, const vector3d<f32>* in, u32 inStride, u32 count,
                         vector3d<f32>& scale, vector3d<f32>& offset)
{
    aabbox3d<f32> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    const u8* from = reinterpret_cast<const u8*>(in);
    if (count > 0) {
        // Points are copied out with memcpy because a byte stride into interleaved vertices need
        // not keep them aligned for a vector type.
        vector3d<f32> p;
        std::memcpy(&p, from, sizeof(p));
        // Starting from the first point drops the initial -1 to 1 box, which would otherwise widen
        // the range of small meshes and waste precision.
        box.reset(p);
        for (u32 i = 1; i < count; ++i) {
            std::memcpy(&p, from + std::size_t(i) * inStride, sizeof(p));
            box.addInternalPoint(p);
        }
    }
    const f32 inverse = 1.f / 65535.f;
    scale = (box.MaxEdge - box.MinEdge) * inverse;
    offset = (box.MinEdge + box.MaxEdge) * 0.5f;
    // With no points there is no range to measure, so the result is the mapping for -1 to 1, which
    // keeps the scale nonzero.
    if (count == 0) {
        scale = vector3d<f32>(2.f / 65535.f, 2.f / 65535.f, 2.f / 65535.f);
        offset = vector3d<f32>(0.f, 0.f, 0.f);
    }
    u8* to = reinterpret_cast<u8*>(out);
    for (u32 i = 0; i < count; ++i) {
        vector3d<f32> p;
        std::memcpy(&p, from + std::size_t(i) * inStride, sizeof(p));
        const s16 q[3] = {quantize(p.X, offset.X, scale.X), quantize(p.Y, offset.Y, scale.Y),
                          quantize(p.Z, offset.Z, scale.Z)};
        // Only the six bytes of the three values are written, so other attributes within the same
        // output stride stay untouched.
        std::memcpy(to + std::size_t(i) * outStride, q, sizeof(q));
    }
}

// Same mapping as the three-component version, with the range tracked per coordinate. Texture
// coordinates from 0 to 2 give a scale of 2 / 65535 and an offset of 1, so 1 is stored as 0.
void quantizeScaleOffset(vector2d<s16>* out, u32 outStride, const vector2d<f32>* in, u32 inStride, u32 count,
                         vector2d<f32>& scale, vector2d<f32>& offset)
{
    f32 lo[2] = {-1.f, -1.f}, hi[2] = {1.f, 1.f};
    const u8* from = reinterpret_cast<const u8*>(in);
    for (u32 i = 0; i < count; ++i) {
        f32 p[2];
        std::memcpy(p, from + std::size_t(i) * inStride, sizeof(p));
        for (u32 c = 0; c < 2; ++c) {
            // The first vertex replaces the starting range of -1 to 1. Without the i == 0 test,
            // coordinates lying between 0 and 1 would keep -1 as their low end.
            if (i == 0 || p[c] < lo[c])
                lo[c] = p[c];
            if (i == 0 || p[c] > hi[c])
                hi[c] = p[c];
        }
    }
    scale = vector2d<f32>((hi[0] - lo[0]) / 65535.f, (hi[1] - lo[1]) / 65535.f);
    offset = vector2d<f32>((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f);
    if (count == 0) {
        scale = vector2d<f32>(2.f / 65535.f, 2.f / 65535.f);
        offset = vector2d<f32>(0.f, 0.f);
    }
    u8* to = reinterpret_cast<u8*>(out);
    for (u32 i = 0; i < count; ++i) {
        f32 p[2];
        std::memcpy(p, from + std::size_t(i) * inStride, sizeof(p));
        const s16 q[2] = {quantize(p[0], offset.X, scale.X), quantize(p[1], offset.Y, scale.Y)};
        std::memcpy(to + std::size_t(i) * outStride, q, sizeof(q));
    }
}

} // namespace zorvex::core

namespace zorvex::scene {

namespace {

// One entry per source buffer. Size grows while attributes are placed and ends as the stride of
// the new vertices; Alignment is the largest component size among them.
struct SBufferData
{
    boost::intrusive_ptr<video::IBuffer> NewBuffer;
    u16 Size = 0;
    u16 Alignment = 0;
};

// Where one attribute goes and in what type, decided before any data moves. Source points into the
// source streams, so these must stay unchanged until the ops have run.
struct SQuantizationOpData
{
    const video::CVertexStreams::SStream* Source = nullptr;
    const video::IBuffer* SourceBuffer = nullptr;
    u32 Offset = 0;
    u32 TargetType = 0;
    u16 ComponentCount = 0;
};

// Rounds v up to a multiple of m, for example 9 with m = 2 gives 10; m = 0 leaves v as it is. The
// result must fit 16 bits.
u16 roundUp(u32 v, u32 m)
{
    return u16(m ? (v + m - 1) / m * m : v);
}

} // namespace

// Works in two stages: the first loop lays out the new vertices and picks target types, the second
// converts each attribute into place. They can't be merged, because the stride is known only once
// every attribute of a buffer has been placed. The source buffer is only read. Returns null
// without a buffer, streams or driver, or when the new streams can't be allocated.
boost::intrusive_ptr<CMeshBuffer> createQuantizedMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                                            bool shortNormals, bool quantizePositions,
                                                            video::IVideoDriver* driver)
{
    if (!buffer || !buffer->getVertexStreams() || !driver)
        return nullptr;
    const video::CVertexStreams& source = *buffer->getVertexStreams();
    const u32 vertexCount = source.getVertexCount();

    std::map<const video::IBuffer*, SBufferData> buffers;
    std::vector<SQuantizationOpData> ops;
    u32 mask = 0;
    for (const video::CVertexStreams::SStream* s = source.getStreams(); s != source.getStreamsEnd(); ++s) {
        // A stream skipped here also stays out of the mask, so the new streams are not allocated
        // for it.
        if (!s->Buffer || s->ValueType >= video::EVAVT_COUNT)
            continue;
        mask |= 1u << s->Attribute;
        // Attributes that shared a source buffer share the new one too, which keeps interleaved
        // vertices interleaved.
        SBufferData& entry = buffers[s->Buffer.get()];
        if (!entry.NewBuffer)
            entry.NewBuffer = driver->createBuffer(video::EBT_VERTEX, s->Buffer->getUsage(), 0, nullptr, true);
        // Attributes other than texture coordinates, normals and, on request, positions keep their
        // source type and are later copied byte for byte.
        u32 target = s->ValueType;
        if (s->Attribute >= video::EVA_TEXCOORD0 && s->Attribute <= video::EVA_TEXCOORD15)
            target = video::EVAVT_SHORT;
        else if (s->Attribute == video::EVA_NORMAL)
            target = shortNormals ? video::EVAVT_SHORT : video::EVAVT_BYTE;
        else if (s->Attribute == video::EVA_POSITION && quantizePositions)
            target = video::EVAVT_SHORT;
        const u32 size = video::getVertexAttributeValueTypeSize(target);
        SQuantizationOpData op;
        op.Source = s;
        op.SourceBuffer = s->Buffer.get();
        // Each attribute starts at a multiple of its component size. Short positions take bytes 0
        // to 5, byte normals 6 to 8, and a short texture coordinate placed next starts at 10
        // rather than 9.
        op.Offset = roundUp(entry.Size, size);
        op.TargetType = target;
        op.ComponentCount = s->ComponentCount;
        entry.Size = u16(op.Offset + size * s->ComponentCount);
        entry.Alignment = u16(std::max<u32>(entry.Alignment, size));
        ops.push_back(op);
    }
    for (auto& [from, entry] : buffers) {
        // Padding the vertex to its largest component size keeps the components aligned in every
        // vertex, not just the first: 9 bytes with shorts among them become a stride of 10.
        entry.Size = roundUp(entry.Size, entry.Alignment);
        const u32 bytes = entry.Size * vertexCount;
        entry.NewBuffer->reset(bytes, bytes ? memory::allocate(bytes) : nullptr, true);
    }

    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(mask);
    if (!streams)
        return nullptr;
    streams->setVertexCount(vertexCount);
    for (const SQuantizationOpData& op : ops) {
        const SBufferData& entry = buffers[op.SourceBuffer];
        const video::CVertexStreams::SStream& s = *op.Source;
        const u8* in = static_cast<const u8*>(s.Buffer->mapRead(0));
        u8* out = static_cast<u8*>(entry.NewBuffer->mapWrite(4));
        const u32 sourceSize = video::getVertexAttributeValueTypeSize(s.ValueType) * s.ComponentCount;
        // A source stride of 0 is taken as tightly packed, so the step is the size of the
        // attribute itself.
        const u32 inStride = s.Stride ? s.Stride : sourceSize;
        // The last vertex needs only its own bytes, not a whole stride. Offset 12, stride 32, 100
        // vertices and 12 bytes need 12 + 32 * 99 + 12 = 3192 bytes. The sum is done in 64 bits so
        // that it can't wrap and pass wrongly.
        const bool fits = in && out && (vertexCount == 0 || u64(s.Offset) + u64(inStride) * (vertexCount - 1) +
                                                                    sourceSize <= s.Buffer->getSize());
        if (fits && vertexCount) {
            in += s.Offset;
            u8* to = out + op.Offset;
            const u32 outStride = entry.Size;
            const bool isTexCoord = s.Attribute >= video::EVA_TEXCOORD0 && s.Attribute <= video::EVA_TEXCOORD15;
            if (op.TargetType == s.ValueType) {
                for (u32 v = 0; v < vertexCount; ++v)
                    std::memcpy(to + v * outStride, in + v * inStride, sourceSize);
            } else if (s.ValueType == video::EVAVT_FLOAT && s.Attribute == video::EVA_NORMAL && s.ComponentCount >= 3) {
                // Normals use a fixed factor and no stored scale or offset. As bytes, 0.5 becomes
                // 63.5 and is cut to 63, and -1 becomes -127, so -128 is not produced.
                for (u32 v = 0; v < vertexCount; ++v) {
                    f32 n[3];
                    std::memcpy(n, in + v * inStride, 12);
                    for (u32 c = 0; c < 3; ++c) {
                        if (op.TargetType == video::EVAVT_SHORT) {
                            const s16 q = core::clampedTrunc<s16>(32767.f * n[c], 32767.f);
                            std::memcpy(to + v * outStride + 2 * c, &q, 2);
                        } else {
                            const s8 q = core::clampedTrunc<s8>(127.f * n[c], 127.f);
                            std::memcpy(to + v * outStride + c, &q, 1);
                        }
                    }
                }
            } else if (s.ValueType == video::EVAVT_FLOAT && isTexCoord && s.ComponentCount >= 2 &&
                       s.Attribute - video::EVA_TEXCOORD0 + 1 <= streams->getTexCoordDequantCount() &&
                       streams->getDequantParams()) {
                core::vector2d<f32> scale, offset;
                core::quantizeScaleOffset(reinterpret_cast<core::vector2d<s16>*>(to), outStride,
                                          reinterpret_cast<const core::vector2d<f32>*>(in), inStride, vertexCount,
                                          scale, offset);
                // Record 0 belongs to the position, so texture coordinate set n uses record n + 1.
                // The branch condition has checked that this record exists.
                const u32 record = s.Attribute - video::EVA_TEXCOORD0 + 1;
                video::CVertexStreams::SDequantParams& d = streams->getDequantParams()[record];
                // Only two components were quantised; the third gets scale 1 and offset 0, which
                // change nothing.
                d = {{scale.X, scale.Y, 1.f}, {offset.X, offset.Y, 0.f}};
                streams->setFlags(u16(streams->getFlags() | video::CVertexStreams::dequantFlag(record)));
            } else if (s.ValueType == video::EVAVT_FLOAT && s.Attribute == video::EVA_POSITION &&
                       s.ComponentCount >= 3 && streams->getDequantParams()) {
                core::vector3d<f32> scale, offset;
                core::quantizeScaleOffset(reinterpret_cast<core::vector3d<s16>*>(to), outStride,
                                          reinterpret_cast<const core::vector3d<f32>*>(in), inStride, vertexCount,
                                          scale, offset);
                video::CVertexStreams::SDequantParams& d = streams->getDequantParams()[0];
                d = {{scale.X, scale.Y, scale.Z}, {offset.X, offset.Y, offset.Z}};
                // The flag is set along with the record, so only attributes that were really
                // quantised here are marked as needing their scale and offset.
                streams->setFlags(u16(streams->getFlags() | video::CVertexStreams::dequantFlag(0)));
            }
        }
        if (in)
            s.Buffer->unmap();
        if (out)
            entry.NewBuffer->unmap();
        // The new stream takes its layout from the op, not the source: the offset and stride are
        // those of the new, usually smaller vertex.
        video::CVertexStreams::SStream* target = streams->findStream(s.Attribute);
        if (target != streams->getStreamsEnd()) {
            target->Buffer = entry.NewBuffer;
            target->Offset = op.Offset;
            target->ValueType = u16(op.TargetType);
            target->ComponentCount = op.ComponentCount;
            target->Stride = entry.Size;
            streams->updateSingleBufferFlag(false);
        }
    }
    // Vertex order and count are unchanged, so the original primitive stream still fits and is
    // shared rather than copied.
    return new CMeshBuffer(streams, buffer->getPrimitiveStream(), buffer->getFlag());
}

} // namespace zorvex::scene
