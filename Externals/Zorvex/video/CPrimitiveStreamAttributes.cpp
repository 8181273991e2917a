// Attribute serialisation of primitive streams.
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/CPrimitiveStream.h"

namespace zorvex::video {

namespace {
// Writes an enumeration by position; a value outside the list is written
// as an empty text (no name), which reads back as -1.
void addEnumValue(io::IAttributes* out, const char* name, u32 value, const char* const* names)
{
    if (value < getNameCount(names))
        out->addEnum(name, s32(value), names, false);
    else
        out->addEnum(name, "", names, false);
}
} // namespace

// PrimitiveCount is derived, so it is written with true as the last argument where the stored
// fields pass false, and deserializeAttributes does not read it back. Without an index buffer,
// IndexType, Offset and VertexEnd are left out.
void CPrimitiveStream::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    addEnumValue(out, "PrimitiveType", PrimitiveType, getPrimitiveTypeStrings());
    if (IndexBuffer) {
        addEnumValue(out, "IndexType", IndexType, getIndexTypeStrings());
        out->addInt("Offset", s32(Offset), false);
        out->addInt("IndexCount", s32(IndexCount), false);
        out->addInt("PrimitiveCount", s32(getPrimitiveCount()), true);
        out->addInt("VertexStart", s32(VertexStart), false);
        out->addInt("VertexEnd", s32(VertexEnd), false);
    } else {
        out->addInt("VertexStart", s32(VertexStart), false);
        out->addInt("IndexCount", s32(IndexCount), false);
        out->addInt("PrimitiveCount", s32(getPrimitiveCount()), true);
    }
}

void CPrimitiveStream::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    // The -1 of an unlisted name becomes 0xFFFF in the u16 cast.
    PrimitiveType = u16(in->getEnumIndex("PrimitiveType", getPrimitiveTypeStrings()));
    IndexCount = u32(in->getInt("IndexCount"));
    VertexStart = u32(in->getInt("VertexStart"));
    // The presence of a buffer decides whether the index fields are read, so attach the index
    // buffer before calling this.
    if (!IndexBuffer)
        return;
    // These three keep their current values when the attribute is absent, whereas the fields above
    // are assigned without such a test.
    if (in->existsAttribute("IndexType"))
        IndexType = u16(in->getEnumIndex("IndexType", getIndexTypeStrings()));
    if (in->existsAttribute("Offset"))
        Offset = u32(in->getInt("Offset"));
    if (in->existsAttribute("VertexEnd"))
        VertexEnd = u32(in->getInt("VertexEnd"));
}

} // namespace zorvex::video
