// Baking one draw into an append buffer: its vertices converted into the
// baker's layout and moved into world space, and its triangles renumbered to
// where its vertices landed.
#include <cstring>

#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"
#include "VertexOverridePlan.h"

namespace zorvex::core {

namespace {

using video::CVertexStreams;

// The buffers mapped for the duration of the call, each once however many
// streams lie in it (only the entries in use are initialised).
class CMappedBuffers
{
public:
    CMappedBuffers() = default;
    // A copy would unmap the same buffers a second time from its own destructor.
    CMappedBuffers(const CMappedBuffers&) = delete;
    CMappedBuffers& operator=(const CMappedBuffers&) = delete;
    ~CMappedBuffers()
    {
        // A buffer whose mapping failed keeps an entry with null Data, so it is skipped here: only
        // successful mappings are paired with an unmap().
        for (u32 i = 0; i < m_count; ++i)
            if (m_entries[i].Data)
                m_entries[i].Buffer->unmap();
    }
    // The address of element `first` of the stream when `count` elements of
    // `size` bytes from there lie inside its buffer; null otherwise.
    u8* map(const CVertexStreams::SStream& stream, bool write, u32 first, u32 count, u32 size)
    {
        // Zero is refused before the range arithmetic below, where count - 1 would otherwise wrap
        // in 64 bits.
        if (!stream.Buffer || count == 0)
            return nullptr;
        video::IBuffer* buffer = stream.Buffer.get();
        u8* data = nullptr;
        u32 i = 0;
        // The lookup goes by buffer alone and ignores `write`, so one instance has to serve a
        // single direction; overrideVertexStreams() keeps one for sources and one for
        // destinations.
        while (i < m_count && m_entries[i].Buffer != buffer)
            ++i;
        if (i < m_count) {
            data = m_entries[i].Data;
        } else {
            // With the table full the stream is reported as unavailable, and the caller leaves
            // that attribute unwritten.
            if (m_count == CAPACITY)
                return nullptr;
            data = write ? static_cast<u8*>(buffer->mapWrite(4))
                         : static_cast<u8*>(const_cast<void*>(buffer->mapRead(0)));
            // The result is stored even when it is null, so a buffer that failed to map is not
            // tried again for its other streams.
            m_entries[m_count++] = {buffer, data};
        }
        if (!data)
            return nullptr;
        const u64 stride = stream.Stride ? stream.Stride : size;
        // The last element needs only its own bytes, not a whole stride. With Offset 16, stride
        // 32, size 12, first 2 and count 3, the end is 16 + 32 * 4 + 12 = 156 and the address
        // returned is 80 bytes into the buffer. The sum is 64-bit so that large offsets and
        // strides cannot wrap past the check.
        const u64 end = u64(stream.Offset) + stride * (u64(first) + count - 1) + size;
        if (end > buffer->getSize())
            return nullptr;
        return data + stream.Offset + stride * first;
    }

private:
    // planMap() applies the same limit of 32 to each side, so that a kept plan never maps more
    // than this table would; the two numbers have to change together.
    static constexpr u32 CAPACITY = 32;
    struct SEntry
    {
        // A plain pointer that holds no reference: the streams passed to map() must keep their
        // buffers alive until the destructor has run.
        video::IBuffer* Buffer;
        u8* Data;
    };
    SEntry m_entries[CAPACITY];
    u32 m_count = 0;
};

u32 strideOf(const CVertexStreams::SStream& s, u32 size)
{
    // A stride of 0 means tightly packed, so the element size takes its place.
    return s.Stride ? s.Stride : size;
}

bool isDirection(u32 a)
{
    return a == video::EVA_NORMAL || (a >= video::EVA_TANGENT0 && a <= video::EVA_BINORMAL3);
}

bool isTexCoord(u32 a)
{
    return a >= video::EVA_TEXCOORD0 && a <= video::EVA_TEXCOORD7;
}

// Bytes of an attribute in the baked layout: three floats, four bytes or two floats.
u32 bakedSize(u32 a)
{
    // A size here does not mean the attribute gets baked. EVA_COLOR1 and the texture coordinates
    // above EVA_TEXCOORD7 have one, yet neither isConvertible() nor the default fills accept them.
    return a == video::EVA_COLOR0 || a == video::EVA_COLOR1             ? 4u
           : a >= video::EVA_TEXCOORD0 && a <= video::EVA_TEXCOORD15 ? 8u
                                                                     : 12u;
}

// Whether a source stream of this attribute can be converted (its element
// is inSize bytes).
bool isConvertible(u32 a, const CVertexStreams::SStream& from, u32 inSize)
{
    const u32 type = from.ValueType;
    const bool isPosition = a == video::EVA_POSITION;
    // Positions and directions need three components. Signed bytes are taken for directions only,
    // where the conversion loop scales them by 1/127; unsigned types are refused for both.
    if (isPosition || isDirection(a))
        return from.ComponentCount >= 3 && (type == video::EVAVT_FLOAT || type == video::EVAVT_SHORT ||
                                           (type == video::EVAVT_BYTE && !isPosition));
    if (isTexCoord(a))
        return from.ComponentCount >= 2 && (type == video::EVAVT_FLOAT || type == video::EVAVT_SHORT);
    // A colour is moved as four raw bytes whatever its value type, so only the element's size
    // matters: it must hold at least those four.
    return a == video::EVA_COLOR0 && inSize >= 4;
}

// The bytes of one value of a source stream of this attribute, 0 when it
// cannot be baked.
u32 convertibleValueSize(u32 a, const CVertexStreams::SStream& from)
{
    // The type is range-checked before its size is looked up. Three shorts, for example, give 2 *
    // 3 = 6 bytes.
    if (from.ValueType >= video::EVAVT_COUNT || from.ComponentCount == 0)
        return 0;
    const u32 inSize = video::getVertexAttributeValueTypeSize(from.ValueType) * from.ComponentCount;
    return isConvertible(a, from, inSize) ? inSize : 0;
}

void transformPoint(const CMatrix4<f32>& m, const f32* p, f32* out)
{
    // The inputs are read into locals first, so p and out may be the same array. The point is
    // treated as a row vector, with the translation in elements 12 to 14.
    const f32 x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void transformDirection(const CMatrix4<f32>& m, const f32* p, f32* out)
{
    // The same product as transformPoint() without elements 12 to 14, since a direction must not
    // pick up the translation. The result is not normalised again.
    const f32 x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8];
    out[1] = x * m[1] + y * m[5] + z * m[9];
    out[2] = x * m[2] + y * m[6] + z * m[10];
}

// Reads component c of an integer or float element as a float.
f32 readComponent(const u8* at, u32 valueType, u32 c)
{
    switch (valueType) {
    case video::EVAVT_BYTE:
        return f32(s8(at[c]));
    case video::EVAVT_UBYTE:
        return f32(at[c]);
    case video::EVAVT_SHORT: {
        s16 v;
        // Copied bytewise because a stream's offset and stride need not align its elements.
        // Component 1 of a short element is taken from bytes 2 and 3.
        std::memcpy(&v, at + 2 * c, 2);
        return f32(v);
    }
    case video::EVAVT_USHORT: {
        u16 v;
        std::memcpy(&v, at + 2 * c, 2);
        return f32(v);
    }
    // Every type not listed above is read as a 32-bit float.
    default: {
        f32 v;
        std::memcpy(&v, at + 4 * c, 4);
        return v;
    }
    }
}

// Element copies and fills of a size known at compile time.
template <u32 Size>
void copyElements(u8* out, u32 outStride, const u8* in, u32 inStride, u32 n)
{
    // Only Size bytes are written per stride, so other attributes interleaved in the same buffer
    // stay untouched.
    for (u32 k = 0; k < n; ++k)
        std::memcpy(out + k * outStride, in + k * inStride, Size);
}

template <u32 Size>
void fillElements(u8* out, u32 outStride, const u8* value, u32 n)
{
    for (u32 k = 0; k < n; ++k)
        std::memcpy(out + k * outStride, value, Size);
}

// ---------------------------------------------------------------------------
// Kept plans: the decisions below, made once per layout.

void keyStream(SVertexOverridePlan& plan, bool destination, u8 index, const CVertexStreams::SStream& stream, bool& ok)
{
    // A stream that finds no room cannot be compared later, so the plan must not be reused for its
    // steps; clearing ok makes it uncacheable.
    if (plan.StreamKeyCount == SVertexOverridePlan::MAX_STREAMS) {
        ok = false;
        return;
    }
    SVertexOverridePlan::SStreamKey& key = plan.StreamKeys[plan.StreamKeyCount++];
    key.Destination = destination;
    key.Index = index;
    // The raw bytes of the stream description are kept, and planMatches() compares them with
    // memcmp. A stream shared by several attributes is stored once for each of them.
    std::memcpy(key.Bytes, &stream, SVertexOverridePlan::STREAM_KEY_BYTES);
}

// The position of the buffer in the plan's map list, added on first use;
// 255 when the buffer is missing.
u8 planMap(SVertexOverridePlan& plan, video::IBuffer* buffer, bool write, bool& ok)
{
    if (!buffer)
        return 255;
    // Reads and writes are counted apart because the full path has a separate table for each. A
    // buffer used both ways therefore gets two entries.
    u32 sameSide = 0;
    for (u8 i = 0; i < plan.MapCount; ++i) {
        if (plan.Maps[i].Write != write)
            continue;
        if (plan.Maps[i].Buffer == buffer)
            return i;
        ++sameSide;
    }
    if (sameSide == 32 || plan.MapCount == SVertexOverridePlan::MAX_MAPS) {
        ok = false; // the full path's map table would refuse it
        return 255;
    }
    plan.Maps[plan.MapCount] = {buffer, write};
    return plan.MapCount++;
}

// Makes the plan for this layout: the key always, the steps when every
// attribute is a plain copy or a default (Cacheable).
void buildPlan(SVertexOverridePlan& plan, const video::IShader* shader, u32 mask, const u8* sourceTable,
               const CVertexStreams& source, const u8* destinationTable, const CVertexStreams& destination)
{
    // Everything from an earlier layout is dropped. Keyed is set even if the plan turns out
    // uncacheable, so that the next draw of this layout matches it and goes straight to the full
    // path without building again.
    plan = SVertexOverridePlan();
    plan.Keyed = true;
    plan.Shader = shader;
    plan.Attributes = shader->getAttributes();
    plan.AttributeCount = shader->getAttributeCount();
    plan.Mask = mask;
    plan.SourceStreamCount = source.getStreamCount();
    plan.DestinationStreamCount = destination.getStreamCount();
    // A relinked shader may list other attributes from the same address.
    bool ok = plan.AttributeCount <= SVertexOverridePlan::MAX_ATTRIBUTES;
    // The attribute values are copied out as well as the pointer to them, and the copy stops at
    // the array's end when the shader has too many; ok is already false in that case.
    for (u8 i = 0; i < plan.AttributeCount && i < SVertexOverridePlan::MAX_ATTRIBUTES; ++i)
        plan.AttributeValues[i] = plan.Attributes[i].VertexAttribute;
    for (u8 i = 0; ok && i < plan.AttributeCount; ++i) {
        const u32 a = plan.Attributes[i].VertexAttribute;
        // The range test comes first so that the shift is never made with a larger value.
        if (a > video::EVA_BINORMAL3 || !(mask & (1u << a)))
            continue;
        if (plan.TableCount == SVertexOverridePlan::MAX_ATTRIBUTES) {
            ok = false;
            break;
        }
        const u8 f = sourceTable[a];
        const u8 g = destinationTable[a];
        // The table entries are recorded before any of the skips below. An attribute that has no
        // destination stream now could gain one later, and planMatches() has to notice that.
        plan.TableAttribute[plan.TableCount] = u8(a);
        plan.TableSource[plan.TableCount] = f;
        plan.TableDestination[plan.TableCount] = g;
        ++plan.TableCount;
        if (g == 255 || g >= plan.DestinationStreamCount)
            continue;
        const CVertexStreams::SStream& to = destination.getStream(g);
        keyStream(plan, true, g, to, ok);
        if (f != 255 && f < plan.SourceStreamCount)
            keyStream(plan, false, f, source.getStream(f), ok);
        // A source counts only if its stream exists and has a buffer. Otherwise the attribute
        // falls to the default fills, as in the full path.
        const bool hasSource = f != 255 && f < plan.SourceStreamCount && source.getStream(f).Buffer;
        const u32 outSize = bakedSize(a);
        SVertexOverridePlan::SStep step{};
        step.OutOffset = to.Offset;
        step.OutStride = strideOf(to, outSize);
        step.OutSize = outSize;
        if (hasSource) {
            const CVertexStreams::SStream& from = source.getStream(f);
            const u32 inSize = convertibleValueSize(a, from);
            // A source that is present but cannot be converted yields no step and no default
            // either. The plan remains cacheable, because the full path skips the attribute too.
            if (inSize == 0)
                continue;
            const u32 type = from.ValueType;
            const bool isPosition = a == video::EVA_POSITION;
            const bool direction = isDirection(a);
            const bool texCoord = isTexCoord(a);
            // Only plain copies are kept; conversions take the full path.
            if (a == video::EVA_COLOR0) {
                step.Kind = SVertexOverridePlan::ESK_COPY4;
            } else if (type == video::EVAVT_FLOAT) {
                step.Kind = texCoord ? SVertexOverridePlan::ESK_COPY8 : SVertexOverridePlan::ESK_COPY12;
                // Copying these floats is right only while the world transform is the identity.
                // The transform is not part of the key, so this flag makes overrideVertexStreams()
                // test it on each draw.
                if (isPosition || direction)
                    plan.NeedsIdentity = true;
            } else {
                // One integer attribute sends the whole layout to the full path. Streams after
                // this point stay unkeyed, which cannot select wrong steps because an uncacheable
                // plan is never run.
                ok = false;
                break;
            }
            step.InMap = planMap(plan, from.Buffer.get(), false, ok);
            step.OutMap = planMap(plan, to.Buffer.get(), true, ok);
            step.InOffset = from.Offset;
            step.InStride = strideOf(from, inSize);
            step.InSize = inSize;
            // 255 marks a missing buffer or a full map list; neither may reach runPlan(), which
            // uses these values as array indices.
            if (step.InMap == 255 || step.OutMap == 255)
                continue;
        } else {
            if (!to.Buffer)
                continue;
            // A missing position gets no default: its destination bytes are left as they were.
            if (!(isDirection(a) || a == video::EVA_COLOR0 || isTexCoord(a)))
                continue;
            step.Kind = a == video::EVA_COLOR0 ? SVertexOverridePlan::ESK_FILL_DIFFUSE
                        : isTexCoord(a)        ? SVertexOverridePlan::ESK_FILL_ZERO2
                                               : SVertexOverridePlan::ESK_FILL_UP;
            step.OutMap = planMap(plan, to.Buffer.get(), true, ok);
        }
        // A map list that was full leaves OutMap at 255 and clears ok, so such a step is not
        // stored.
        if (ok)
            plan.Steps[plan.StepCount++] = step;
    }
    plan.Cacheable = ok;
}

bool planMatches(const SVertexOverridePlan& plan, const video::IShader* shader, u32 mask, const u8* sourceTable,
                 const CVertexStreams& source, const u8* destinationTable, const CVertexStreams& destination)
{
    // Equal stream counts are also what makes the stream keys below usable: each stored index was
    // below its count when the plan was built, so getStream() gets a valid one.
    if (!plan.Keyed || plan.Shader != shader || plan.Mask != mask || plan.Attributes != shader->getAttributes() ||
        plan.AttributeCount != shader->getAttributeCount() || plan.SourceStreamCount != source.getStreamCount() ||
        plan.DestinationStreamCount != destination.getStreamCount())
        return false;
    const video::SShaderAttributeEntry* attributes = shader->getAttributes();
    for (u8 i = 0; i < plan.AttributeCount && i < SVertexOverridePlan::MAX_ATTRIBUTES; ++i)
        if (attributes[i].VertexAttribute != plan.AttributeValues[i])
            return false;
    // Only entries for attributes in the mask were recorded, so changes elsewhere in the two
    // tables do not invalidate the plan.
    for (u8 i = 0; i < plan.TableCount; ++i) {
        const u8 a = plan.TableAttribute[i];
        if (sourceTable[a] != plan.TableSource[i] || destinationTable[a] != plan.TableDestination[i])
            return false;
    }
    for (u8 i = 0; i < plan.StreamKeyCount; ++i) {
        const SVertexOverridePlan::SStreamKey& key = plan.StreamKeys[i];
        const CVertexStreams::SStream& stream =
            key.Destination ? destination.getStream(key.Index) : source.getStream(key.Index);
        if (std::memcmp(key.Bytes, &stream, SVertexOverridePlan::STREAM_KEY_BYTES) != 0)
            return false;
    }
    return true;
}

// The address of element `first` when `count` elements of `size` bytes from
// there lie inside the buffer; null otherwise (as CMappedBuffers::map).
inline u8* elementsAt(u8* data, const video::IBuffer* buffer, u32 offset, u32 stride, u32 size, u32 first, u32 count)
{
    // The stride was resolved when the plan was built, so 0 is not handled here. count must be at
    // least 1, which overrideVertexStreams() ensures by returning early on an empty range.
    if (!data)
        return nullptr;
    const u64 end = u64(offset) + u64(stride) * (u64(first) + count - 1) + size;
    if (end > buffer->getSize())
        return nullptr;
    return data + offset + u64(stride) * first;
}

void runPlan(const SVertexOverridePlan& plan, const video::CMaterialRenderer& renderer, video::CMaterial& material,
             u32 firstVertex, u32 n, u32 destinationFirstVertex)
{
    // Runs parallel to plan.Maps: data[i] is the address of buffer i, or null if mapping it
    // failed. Everything is mapped before the first step because several steps may share a buffer.
    u8* data[SVertexOverridePlan::MAX_MAPS];
    for (u8 i = 0; i < plan.MapCount; ++i) {
        video::IBuffer* buffer = plan.Maps[i].Buffer;
        data[i] = plan.Maps[i].Write ? static_cast<u8*>(buffer->mapWrite(4))
                                     : static_cast<u8*>(const_cast<void*>(buffer->mapRead(0)));
    }
    bool diffuseLooked = false;
    u8 diffuse[4] = {255, 255, 255, 255};
    for (u8 i = 0; i < plan.StepCount; ++i) {
        const SVertexOverridePlan::SStep& s = plan.Steps[i];
        const SVertexOverridePlan::SMap& outMap = plan.Maps[s.OutMap];
        const u8* in = nullptr;
        // This relies on the copy kinds being declared before the fill kinds. A fill step never
        // sets its InMap, so its source must not be looked up.
        if (s.Kind <= SVertexOverridePlan::ESK_COPY12)
            in = elementsAt(data[s.InMap], plan.Maps[s.InMap].Buffer, s.InOffset, s.InStride, s.InSize, firstVertex,
                            n);
        // The bounds are checked on every run, since the vertex range and the destination position
        // change from draw to draw and are not part of the key.
        u8* out =
            elementsAt(data[s.OutMap], outMap.Buffer, s.OutOffset, s.OutStride, s.OutSize, destinationFirstVertex, n);
        if (!out)
            continue;
        switch (s.Kind) {
        case SVertexOverridePlan::ESK_COPY4:
            if (in)
                copyElements<4>(out, s.OutStride, in, s.InStride, n);
            break;
        case SVertexOverridePlan::ESK_COPY8:
            if (in)
                copyElements<8>(out, s.OutStride, in, s.InStride, n);
            break;
        case SVertexOverridePlan::ESK_COPY12:
            if (in)
                copyElements<12>(out, s.OutStride, in, s.InStride, n);
            break;
        case SVertexOverridePlan::ESK_FILL_DIFFUSE:
            // The material is asked at most once per call, and only if a fill needs the colour.
            // Opaque white remains when the renderer has no such parameter (0xffff) or the value
            // cannot be read as a colour.
            if (!diffuseLooked) {
                diffuseLooked = true;
                const u16 id = renderer.getParameterID(video::ESPT_DIFFUSE_COLOR);
                video::SColor c;
                if (id != 0xffff && material.getParameterCvt(id, 0, c))
                    std::memcpy(diffuse, &c.color, 4);
            }
            fillElements<4>(out, s.OutStride, diffuse, n);
            break;
        case SVertexOverridePlan::ESK_FILL_ZERO2: {
            const f32 zero[2] = {0.f, 0.f};
            fillElements<8>(out, s.OutStride, reinterpret_cast<const u8*>(zero), n);
            break;
        }
        default: {
            const f32 up[3] = {0.f, 1.f, 0.f};
            fillElements<12>(out, s.OutStride, reinterpret_cast<const u8*>(up), n);
            break;
        }
        }
    }
    // Unmapped as the full path's map tables unmap: written buffers first.
    for (u8 i = 0; i < plan.MapCount; ++i)
        if (plan.Maps[i].Write && data[i])
            plan.Maps[i].Buffer->unmap();
    for (u8 i = 0; i < plan.MapCount; ++i)
        if (!plan.Maps[i].Write && data[i])
            plan.Maps[i].Buffer->unmap();
}

} // namespace

void overrideVertexStreams(const u8* sourceTable, const video::CVertexStreams& source, u16 firstVertex,
                           u16 endVertex, const u8* destinationTable, video::CVertexStreams& destination,
                           video::CMaterial* material, u8 technique, video::IVideoDriver* driver,
                           u16 destinationFirstVertex, u32 attributeMask)
{
    // Without a plan each call takes the full path.
    overrideVertexStreams(sourceTable, source, firstVertex, endVertex, destinationTable, destination, material,
                          technique, driver, destinationFirstVertex, attributeMask, nullptr);
}

void overrideVertexStreams(const u8* sourceTable, const video::CVertexStreams& source, u16 firstVertex,
                           u16 endVertex, const u8* destinationTable, video::CVertexStreams& destination,
                           video::CMaterial* material, u8 technique, video::IVideoDriver* driver,
                           u16 destinationFirstVertex, u32 attributeMask, SVertexOverridePlan* plan)
{
    // The range is half open: vertices 10 to 14 with a destinationFirstVertex of 100 bake sources
    // 10 to 13 into 100 to 103. There is no return value, so a refused call or a skipped attribute
    // is not reported to the caller.
    if (!sourceTable || !destinationTable || !material || endVertex <= firstVertex)
        return;
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    if (technique >= renderer.getTechniqueCount() || renderer.getTechnique(technique).PassCount == 0)
        return;
    // Only the technique's first pass decides which attributes are baked.
    const video::IShader* shader = renderer.getPass(technique, 0).Shader.get();
    if (!shader)
        return;
    const u16 n = u16(endVertex - firstVertex);
    // An attribute is baked only if the shader reads it, the destination has it and the caller
    // asks for it.
    const u32 mask = shader->getVertexAttributeMask() & destination.getAttributeMask() & attributeMask;
    if (plan) {
        if (!planMatches(*plan, shader, mask, sourceTable, source, destinationTable, destination))
            buildPlan(*plan, shader, mask, sourceTable, source, destinationTable, destination);
        // No driver counts as an identity transform, as it does below. A plan that cannot run for
        // this draw is kept, and the draw goes on through the full path.
        if (plan->Cacheable &&
            (!plan->NeedsIdentity || !driver || driver->getTransform(video::ETS_WORLD).isIdentity())) {
            runPlan(*plan, renderer, *material, firstVertex, n, destinationFirstVertex);
            return;
        }
    }

    static const CMatrix4<f32> identity;
    const CMatrix4<f32>& world = driver ? driver->getTransform(video::ETS_WORLD) : identity;
    const bool moved = !world.isIdentity();

    // Locals are destroyed in reverse order, so the written buffers are unmapped before the read
    // ones; runPlan() repeats that order by hand.
    CMappedBuffers sourceMaps;
    CMappedBuffers destinationMaps;
    bool diffuseLooked = false;
    u8 diffuse[4] = {255, 255, 255, 255};

    const video::SShaderAttributeEntry* attributes = shader->getAttributes();
    const u8 attributeCount = shader->getAttributeCount();
    const u8 sourceStreamCount = source.getStreamCount();
    const u8 destinationStreamCount = destination.getStreamCount();
    for (u8 i = 0; i < attributeCount; ++i) {
        const u32 a = attributes[i].VertexAttribute;
        if (a > video::EVA_BINORMAL3 || !(mask & (1u << a)))
            continue;
        const u8 f = sourceTable[a];
        const u8 g = destinationTable[a];
        if (g == 255 || g >= destinationStreamCount)
            continue;
        const CVertexStreams::SStream& to = destination.getStream(g);
        const bool hasSource = f != 255 && f < sourceStreamCount && source.getStream(f).Buffer;

        const u32 outSize = bakedSize(a);
        if (hasSource) {
            const CVertexStreams::SStream& from = source.getStream(f);
            const u32 inSize = convertibleValueSize(a, from);
            if (inSize == 0)
                continue;
            const u32 type = from.ValueType;
            const bool isPosition = a == video::EVA_POSITION;
            const bool direction = isDirection(a);
            const bool texCoord = isTexCoord(a);
            // Source and destination are range-checked separately. If either fails, the attribute
            // is skipped whole, never written in part.
            const u8* in = sourceMaps.map(from, false, firstVertex, n, inSize);
            u8* out = destinationMaps.map(to, true, destinationFirstVertex, n, outSize);
            if (!in || !out)
                continue;
            const u32 inStride = strideOf(from, inSize);
            const u32 outStride = strideOf(to, outSize);

            if (a == video::EVA_COLOR0) {
                copyElements<4>(out, outStride, in, inStride, n);
                continue;
            }
            // Floats that are neither moved nor scaled are copied as they are.
            if (type == video::EVAVT_FLOAT && (!moved || !(isPosition || direction))) {
                if (texCoord)
                    copyElements<8>(out, outStride, in, inStride, n);
                else
                    copyElements<12>(out, outStride, in, inStride, n);
                continue;
            }
            const u32 components = texCoord ? 2 : 3;
            // Dequantisation of integer positions and texture coordinates.
            f32 scale[3] = {1.f, 1.f, 1.f};
            f32 offset[3] = {0.f, 0.f, 0.f};
            // Record 0 belongs to the position and record 1 to EVA_TEXCOORD0, with the other
            // coordinates following. For directions the value is meaningless, and the test below
            // keeps it from being used.
            const u32 record = isPosition ? 0 : a - video::EVA_TEXCOORD0 + 1;
            // The parameters, the record's flag and its presence in the array are all required.
            // Failing one, scale 1 and offset 0 stay, and the shorts become floats with their
            // integer values.
            if ((isPosition || texCoord) && type == video::EVAVT_SHORT && source.getDequantParams() &&
                (source.getFlags() & CVertexStreams::dequantFlag(record)) &&
                (record == 0 || record <= source.getTexCoordDequantCount())) {
                const CVertexStreams::SDequantParams& d = source.getDequantParams()[record];
                for (u32 c = 0; c < 3; ++c) {
                    scale[c] = d.Scale[c];
                    offset[c] = d.Offset[c];
                }
            }
            // Maps signed integers to roughly -1 to 1: a short of 32767 or a byte of 127 becomes
            // 1.
            f32 factor = 1.f;
            if (direction)
                factor = type == video::EVAVT_SHORT ? 1.f / 32767.f : type == video::EVAVT_BYTE ? 1.f / 127.f : 1.f;
            // Each vertex is decoded to floats, then transformed, then stored. Dequantisation has
            // to come before the transform, which expects object-space values: a raw 6 with scale
            // 0.5 and offset 10 enters it as 13.
            for (u32 k = 0; k < n; ++k) {
                const u8* at = in + k * inStride;
                f32 v[3];
                for (u32 c = 0; c < components; ++c) {
                    v[c] = readComponent(at, type, c);
                    if (direction)
                        v[c] *= factor;
                    else if (type == video::EVAVT_SHORT)
                        v[c] = v[c] * scale[c] + offset[c];
                }
                f32 w[3];
                if (isPosition && moved)
                    transformPoint(world, v, w);
                else if (direction && moved)
                    transformDirection(world, v, w);
                else
                    std::memcpy(w, v, sizeof(w));
                // Two floats are stored for a texture coordinate, three otherwise; the third slot
                // of v and w is not set for the former.
                std::memcpy(out + k * outStride, w, components * 4);
            }
            continue;
        }

        // Defaults for what the source lacks.
        if (!to.Buffer)
            continue;
        // The same choice of defaults as in buildPlan(); the two must stay in step, or a draw
        // would bake differently with and without a plan.
        if (!(isDirection(a) || a == video::EVA_COLOR0 || isTexCoord(a)))
            continue;
        u8* out = destinationMaps.map(to, true, destinationFirstVertex, n, outSize);
        if (!out)
            continue;
        const u32 outStride = strideOf(to, outSize);
        if (a == video::EVA_COLOR0) {
            if (!diffuseLooked) {
                diffuseLooked = true;
                const u16 id = renderer.getParameterID(video::ESPT_DIFFUSE_COLOR);
                video::SColor c;
                if (id != 0xffff && material->getParameterCvt(id, 0, c))
                    std::memcpy(diffuse, &c.color, 4);
            }
            fillElements<4>(out, outStride, diffuse, n);
        } else if (isTexCoord(a)) {
            const f32 zero[2] = {0.f, 0.f};
            fillElements<8>(out, outStride, reinterpret_cast<const u8*>(zero), n);
        } else {
            // Normals, tangents and binormals all default to this vector, which is written without
            // applying the world transform.
            const f32 up[3] = {0.f, 1.f, 0.f};
            fillElements<12>(out, outStride, reinterpret_cast<const u8*>(up), n);
        }
    }
}

} // namespace zorvex::core

namespace zorvex::video {

u32 appendTriangleIndices(const CPrimitiveStream& source, u32 firstPrimitive, u32 endPrimitive,
                          CPrimitiveStream& destination, u32 destinationFirstTriangle, u16 indexBase)
{
    // The primitive range applies to indexed sources only. Without an index buffer the triangles
    // come from the whole of VertexStart to VertexEnd.
    const u16 type = source.PrimitiveType;
    if (!destination.IndexBuffer || (type != EPT_TRIANGLES && type != EPT_TRIANGLE_FAN && type != EPT_TRIANGLE_STRIP))
        return 0;
    const u16 d = indexBase;
    const bool indexed = source.IndexBuffer != nullptr;

    // How many triangles will be written, to check the room first.
    u32 count = 0;
    // Seven vertices make 7 / 3 = 2 triangles as a list, with one vertex left over, but 7 - 2 = 5
    // as a fan or strip. A reversed range counts as empty.
    const u32 v = source.VertexEnd > source.VertexStart ? source.VertexEnd - source.VertexStart : 0;
    if (indexed)
        count = endPrimitive > firstPrimitive ? endPrimitive - firstPrimitive : 0;
    else if (type == EPT_TRIANGLES)
        count = v / 3;
    else
        count = v >= 3 ? v - 2 : 0;
    if (count == 0)
        return 0;
    // A triangle takes three 16-bit indices, 6 bytes. With Offset 100, first triangle 4 and count
    // 2, writing starts at byte 124 and ends at 136. If that does not fit, nothing is written at
    // all.
    const u64 outEnd = u64(destination.Offset) + 6 * (u64(destinationFirstTriangle) + count);
    if (outEnd > destination.IndexBuffer->getSize())
        return 0;

    u16* out = static_cast<u16*>(destination.IndexBuffer->mapWrite(4));
    if (!out)
        return 0;
    u8* base = reinterpret_cast<u8*>(out) + destination.Offset + 6 * u64(destinationFirstTriangle);
    // Index by index: a triangle gathered on the stack first and copied
    // whole would be read back before its three narrow stores could reach it.
    auto put = [&base](u16 a, u16 b, u16 c) {
        // Moves base on by one triangle; the list loops below do not use this and advance base by
        // 2 for each index themselves.
        std::memcpy(base, &a, 2);
        std::memcpy(base + 2, &b, 2);
        std::memcpy(base + 4, &c, 2);
        base += 6;
    };

    u32 written = 0;
    if (indexed) {
        // Only 16-bit index data is renumbered; the indices read must lie in the buffer.
        u64 needed = 0;
        // The check covers the highest index read, not just the count. Up to endPrimitive 5, a
        // list needs 15 indices; a fan or strip needs 7, because its last triangle, 4, reads
        // indices 4 + 1 and 4 + 2.
        if (type == EPT_TRIANGLES)
            needed = 3 * u64(endPrimitive);
        else
            needed = u64(endPrimitive) + 2;
        if (source.IndexType == EIT_16BIT && u64(source.Offset) + 2 * needed <= source.IndexBuffer->getSize()) {
            if (const u8* in = static_cast<const u8*>(source.IndexBuffer->mapRead(0))) {
                in += source.Offset;
                auto r = [in](u64 i) {
                    u16 x;
                    std::memcpy(&x, in + 2 * i, 2);
                    return x;
                };
                // With nothing to add, the indices can be copied as one block.
                if (type == EPT_TRIANGLES && d == 0) {
                    std::memcpy(base, in + 6 * u64(firstPrimitive), 6 * u64(count));
                } else if (type == EPT_TRIANGLES) {
                    const u64 end = 3 * u64(endPrimitive);
                    for (u64 i = 3 * u64(firstPrimitive); i < end; ++i, base += 2) {
                        // The sum wraps at 16 bits, so a large indexBase acts as a negative shift:
                        // index 10 with base 65530 becomes 4.
                        const u16 x = u16(r(i) + d);
                        std::memcpy(base, &x, 2);
                    }
                } else if (type == EPT_TRIANGLE_FAN) {
                    // The centre is the stream's first index even when the range starts later:
                    // primitives 2 to 4 give (0, 3, 4) and (0, 4, 5), counted in positions of the
                    // index data.
                    const u16 centre = u16(r(0) + d);
                    for (u32 t = firstPrimitive; t < endPrimitive; ++t)
                        put(centre, u16(r(t + 1) + d), u16(r(t + 2) + d));
                } else {
                    for (u32 t = firstPrimitive; t < endPrimitive; ++t) {
                        // The parity comes from the position in the whole strip, not in the range,
                        // so a range that starts at an odd triangle still keeps its facing.
                        // Triangle 3 reads positions 4, 3, 5.
                        if (t % 2 == 0)
                            put(u16(r(t) + d), u16(r(t + 1) + d), u16(r(t + 2) + d));
                        else
                            put(u16(r(t + 1) + d), u16(r(t) + d), u16(r(t + 2) + d));
                    }
                }
                source.IndexBuffer->unmap();
            }
        }
    } else {
        // The source vertices are consecutive, so one start value is enough: VertexStart 8 with
        // base 100 numbers them from 108.
        const u16 s = u16(source.VertexStart + d);
        if (type == EPT_TRIANGLES) {
            for (u32 i = 0; i < 3 * count; ++i, base += 2) {
                const u16 x = u16(s + i);
                std::memcpy(base, &x, 2);
            }
        } else if (type == EPT_TRIANGLE_FAN) {
            for (u32 i = 0; i < count; ++i)
                put(s, u16(s + i + 1), u16(s + i + 2));
        } else {
            // Every other triangle of a strip turns round to keep its facing.
            for (u32 i = 0; i < count; ++i) {
                // Triangle 1 becomes (1, 3, 2) relative to s. The indexed path writes (2, 1, 3)
                // for it, the same winding begun at another corner.
                if (i % 2 == 0)
                    put(u16(s + i), u16(s + i + 1), u16(s + i + 2));
                else
                    put(u16(s + i), u16(s + i + 2), u16(s + i + 1));
            }
        }
        written = 6 * count;
    }
    destination.IndexBuffer->unmap();
    return written;
}

} // namespace zorvex::video
