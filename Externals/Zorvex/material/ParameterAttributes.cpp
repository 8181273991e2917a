// Shader parameters as attribute groups: one writer and one reader by value
// type for renderers, materials and the global parameter manager.
#include "ParameterAttributes.h"

#include <cmath>
#include <cstdio>

namespace zorvex::video::shaderparameter {

namespace {

// Turns shader parameter values into attributes and back. writeParameterGroup opens a group, adds
// three descriptive attributes and passes the elements to writeElement; readParameterGroup steps
// over those three by position and fills the value block through readElement. Both element
// functions switch on the definition's value type and use getValue or setValue, except that lights
// and textures are stored directly when read. nearIdentity picks the matrices that are flagged as
// identity on reading and so need no cell.
bool nearIdentity(const core::CMatrix4<f32>& m)
{
    // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal of a 4x4 matrix.
    for (u32 i = 0; i < 16; ++i) {
        const f32 expected = (i % 5 == 0) ? 1.f : 0.f;
        if (std::fabs(m[i] - expected) > 0.000001f)
            return false;
    }
    return true;
}

void writeElement(io::IAttributes* out, const char* name, const SShaderParameterDef& def, const u8* block, u32 e)
{
    const u8 t = def.ValueType;
    // Each macro line expands to one case. getValue writes through an untyped pointer, so the C++
    // type must be the one that belongs to the value type; with conversion off, nothing else
    // checks the pair.
    switch (t) {
#define ZORVEX_WRITE_PLAIN(VT, Type, add)                                                                            \
    case VT: {                                                                                                     \
        Type value{};                                                                                              \
        getValue(&def, block, e, VT, &value, false);                                                               \
        out->add(name, value, false);                                                                              \
        return;                                                                                                    \
    }
        ZORVEX_WRITE_PLAIN(ESPVT_INT, s32, addInt)
        ZORVEX_WRITE_PLAIN(ESPVT_INT2, core::vector2d<s32>, addVector2di)
        ZORVEX_WRITE_PLAIN(ESPVT_INT3, core::vector3d<s32>, addVector3di)
        ZORVEX_WRITE_PLAIN(ESPVT_INT4, core::vector4d<s32>, addVector4di)
        ZORVEX_WRITE_PLAIN(ESPVT_FLOAT, f32, addFloat)
        ZORVEX_WRITE_PLAIN(ESPVT_FLOAT2, core::vector2d<f32>, addVector2d)
        ZORVEX_WRITE_PLAIN(ESPVT_FLOAT3, core::vector3d<f32>, addVector3d)
        ZORVEX_WRITE_PLAIN(ESPVT_FLOAT4, core::vector4d<f32>, addVector4d)
        ZORVEX_WRITE_PLAIN(ESPVT_FLOAT4X4, core::CMatrix4<f32>, addMatrix)
        ZORVEX_WRITE_PLAIN(ESPVT_COLOR, SColor, addColor)
        ZORVEX_WRITE_PLAIN(ESPVT_COLORF, SColorf, addColorf)
        ZORVEX_WRITE_PLAIN(ESPVT_LIGHT, boost::intrusive_ptr<CLight>, addLight)
#undef ZORVEX_WRITE_PLAIN
    default:
        // All sampler types share this branch, since the texture is fetched the same way for each.
        // Other types that end up here write nothing.
        if (isSampler(t)) {
            boost::intrusive_ptr<ITexture> texture;
            getValue(&def, block, e, t, &texture, false);
            out->addTexture(name, texture, false);
        }
        return;
    }
}

void readElement(io::IAttributes* in, s32 position, const SShaderParameterDef& def, u8* block, u32 e)
{
    const u8 t = def.ValueType;
    u8* at = block + def.Offset + e * getElementSize(t);
    // setValue needs somewhere to report a change, but the answer is dropped: callers learn
    // nothing about which elements changed.
    bool changed = false;
    switch (t) {
#define ZORVEX_READ_PLAIN(VT, Type, get)                                                                             \
    case VT: {                                                                                                     \
        const Type value = in->get(position);                                                                      \
        setValue(&def, block, e, VT, &value, false, &changed);                                                     \
        return;                                                                                                    \
    }
        ZORVEX_READ_PLAIN(ESPVT_INT, s32, getInt)
        ZORVEX_READ_PLAIN(ESPVT_INT2, core::vector2d<s32>, getVector2di)
        ZORVEX_READ_PLAIN(ESPVT_INT3, core::vector3d<s32>, getVector3di)
        ZORVEX_READ_PLAIN(ESPVT_INT4, core::vector4d<s32>, getVector4di)
        ZORVEX_READ_PLAIN(ESPVT_FLOAT, f32, getFloat)
        ZORVEX_READ_PLAIN(ESPVT_FLOAT2, core::vector2d<f32>, getVector2d)
        ZORVEX_READ_PLAIN(ESPVT_FLOAT3, core::vector3d<f32>, getVector3d)
        ZORVEX_READ_PLAIN(ESPVT_FLOAT4, core::vector4d<f32>, getVector4d)
        ZORVEX_READ_PLAIN(ESPVT_COLOR, SColor, getColor)
        ZORVEX_READ_PLAIN(ESPVT_COLORF, SColorf, getColorf)
#undef ZORVEX_READ_PLAIN
    case ESPVT_FLOAT4X4: {
        core::CMatrix4<f32> matrix = in->getMatrix(position);
        // The flag makes setValue release any cell the element had and store null, the form in
        // which an identity is kept.
        if (nearIdentity(matrix))
            matrix.setDefinitelyIdentityMatrix(true);
        setValue(&def, block, e, t, &matrix, false, &changed);
        return;
    }
    case ESPVT_LIGHT:
        storeCounted(at, in->getLight(position).get());
        return;
    default:
        // Stored without setValue, whose writeElement would refuse a texture whose type differs
        // from the sampler's.
        if (isSampler(t))
            storeCounted(at, in->getTexture(position).get());
        return;
    }
}

// "value" for a single element, "[e]" otherwise.
void elementName(const SShaderParameterDef& def, u32 e, char (&name)[16])
{
    if (def.ArraySize == 1)
        std::snprintf(name, sizeof(name), "value");
    else
        std::snprintf(name, sizeof(name), "[%u]", e);
}

} // namespace

void writeParameterGroup(io::IAttributes* out, const SShaderParameterDef& def, const u8* block)
{
    // The name may have no string behind it, so an empty one is used. readParameterGroup does the
    // same and thus enters the same group.
    out->enterGroup(def.Name.c_str() ? def.Name.c_str() : "");
    // These three attributes take positions 0 to 2 and the elements follow. readParameterGroup
    // counts on that, so adding or removing one here means changing its offset too.
    out->addEnum("Type", s32(def.Semantic), getShaderParameterSemanticNames(), true);
    out->addEnum("Value Type", s32(def.ValueType), getShaderParameterValueTypeNames(), true);
    out->addInt("Array Size", s32(def.ArraySize), true);
    char name[16];
    for (u32 e = 0; e < def.ArraySize; ++e) {
        elementName(def, e, name);
        writeElement(out, name, def, block, e);
    }
    out->leaveGroup();
}

// The block must already hold valid values or null handles, because storing a matrix looks at the
// old handle first.
void readParameterGroup(io::IAttributes* in, const SShaderParameterDef& def, u8* block)
{
    in->enterGroup(def.Name.c_str() ? def.Name.c_str() : "");
    // With an array size of 2, elements 0 and 1 are read from positions 3 and 4.
    for (u32 e = 0; e < def.ArraySize; ++e)
        readElement(in, s32(3 + e), def, block, e);
    in->leaveGroup();
}

} // namespace zorvex::video::shaderparameter
