#pragma once
// Shader-parameter values: the value-type properties, the matrix-cell pool,
// the helpers over a value block, and the typed accessor family that every
// owner of a definition table and a value block (material renderer, material,
// global parameter manager) offers.
//
// A value block holds element e of parameter d at offset(d) + e * element
// size, unaligned. Plain values lie in place; float4x4 elements are handles
// of matrix cells (null = identity), sampler elements counted ITexture
// pointers and light elements counted CLight pointers.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/vector4d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

// One binding of a pass: the shader parameter (bit 15 the stage, low bits
// its index in that stage's definitions) and the bound parameter.
struct SShaderParameterBinding
{
    u16 ShaderParameter;
    u16 Parameter;
};

namespace shaderparameter {

// Value-type properties; value types outside 0 to 18 have none (0).
u8 getComponentValueType(u8 valueType);
u8 getComponentCount(u8 valueType);
u32 getElementSize(u8 valueType);
// Bit n set: a converting accessor of value type n may use a parameter of
// this value type.
u32 getAcceptedMask(u8 valueType);
// The value type's name, "unknown" outside the table.
const char* getValueTypeName(u8 valueType);
inline bool isSampler(u8 valueType) { return valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT; }

// The matrix-cell pool: one process-wide free list of matrix-sized chunks.
core::CMatrix4<f32>* allocateMatrixCell(const core::CMatrix4<f32>& matrix);
void releaseMatrixCell(core::CMatrix4<f32>* cell);
// The identity matrix with its flag set.
const core::CMatrix4<f32>& identityMatrix();
// The 68-byte image of a matrix element: the 16 floats, the identity flag
// byte and three zero bytes; a null cell gives the identity's image.
void matrixImage(const core::CMatrix4<f32>* cell, u8 out[68]);

// Unaligned handle access inside a block.
template <class T>
T* loadHandle(const u8* at)
{
    T* p;
    __builtin_memcpy(&p, at, sizeof(p));
    return p;
}
template <class T>
void storeHandle(u8* at, T* p)
{
    __builtin_memcpy(at, &p, sizeof(p));
}
// Stores a counted handle: the new object gains a reference before the old
// one loses its own.
template <class T>
void storeCounted(u8* at, T* fresh)
{
    T* old = loadHandle<T>(at);
    if (fresh)
        intrusive_ptr_add_ref(fresh);
    storeHandle(at, fresh);
    if (old)
        intrusive_ptr_release(old);
}

// Block-wide steps over a definition table (count entries; entries without a
// name are skipped).
void duplicateValues(const SShaderParameterDef* defs, u32 count, u8* block);
void releaseValues(const SShaderParameterDef* defs, u32 count, u8* block);
void releaseParameter(const SShaderParameterDef& def, u8* block);
// Element 0 of the parameter to its value type's neutral value.
void resetToNeutral(const SShaderParameterDef& def, u8* block);

// The accessors on one definition (null: refused). argType is the caller's
// value type; every sampler type means a boost::intrusive_ptr<ITexture>.
// `changed` tells whether the stored value changed (matrices always do).
bool setValue(const SShaderParameterDef* def, u8* block, u32 index, u8 argType, const void* value, bool convert,
              bool* changed);
bool getValue(const SShaderParameterDef* def, const u8* block, u32 index, u8 argType, void* out, bool convert);
bool setArray(const SShaderParameterDef* def, u8* block, u8 argType, const void* values, u32 stride, bool convert);
bool getArray(const SShaderParameterDef* def, const u8* block, u8 argType, void* out, u32 stride, bool convert);
// componentType: ESPVT_FLOAT, ESPVT_INT or ESPVT_UBYTE.
bool setComponent(const SShaderParameterDef* def, u8* block, u32 index, u8 component, u8 componentType,
                  const void* value, bool* changed);
// The run-time typed forms take only these value types.
inline bool isRuntimeType(u8 t) { return (t >= ESPVT_INT && t <= ESPVT_FLOAT4) || (t >= ESPVT_FLOAT4X4 && t <= ESPVT_LIGHT); }

} // namespace shaderparameter

// The accessor family over an owner. Derived provides
//   const SShaderParameterDef* parameterDef(u16 id) const;  (null: no such id)
//   u8* parameterValues();
//   void parameterWritten(bool changed);  (after every accepted write)
template <class Derived>
class TShaderParameterAccess
{
public:
#define ZORVEX_PARAMETER_ACCESSORS(Type, VT)                                                                       \
    bool getParameter(u16 id, u32 index, Type& out) const { return get1(id, index, VT, &out, false); }             \
    bool setParameter(u16 id, u32 index, const Type& value) { return set1(id, index, VT, &value, false); }        \
    bool getParameterCvt(u16 id, u32 index, Type& out) const { return get1(id, index, VT, &out, true); }          \
    bool setParameterCvt(u16 id, u32 index, const Type& value) { return set1(id, index, VT, &value, true); }     \
    bool getParameterArray(u16 id, Type* out, u32 stride = 0) const { return getN(id, VT, out, stride, false); }  \
    bool setParameterArray(u16 id, const Type* values, u32 stride = 0) { return setN(id, VT, values, stride, false); } \
    bool getParameterArrayCvt(u16 id, Type* out, u32 stride = 0) const { return getN(id, VT, out, stride, true); } \
    bool setParameterArrayCvt(u16 id, const Type* values, u32 stride = 0) { return setN(id, VT, values, stride, true); }

    ZORVEX_PARAMETER_ACCESSORS(s32, ESPVT_INT)
    ZORVEX_PARAMETER_ACCESSORS(core::vector2d<s32>, ESPVT_INT2)
    ZORVEX_PARAMETER_ACCESSORS(core::vector3d<s32>, ESPVT_INT3)
    ZORVEX_PARAMETER_ACCESSORS(core::vector4d<s32>, ESPVT_INT4)
    ZORVEX_PARAMETER_ACCESSORS(f32, ESPVT_FLOAT)
    ZORVEX_PARAMETER_ACCESSORS(core::vector2d<f32>, ESPVT_FLOAT2)
    ZORVEX_PARAMETER_ACCESSORS(core::vector3d<f32>, ESPVT_FLOAT3)
    ZORVEX_PARAMETER_ACCESSORS(core::vector4d<f32>, ESPVT_FLOAT4)
    ZORVEX_PARAMETER_ACCESSORS(core::CMatrix4<f32>, ESPVT_FLOAT4X4)
    ZORVEX_PARAMETER_ACCESSORS(boost::intrusive_ptr<ITexture>, ESPVT_SAMPLER2D)
    ZORVEX_PARAMETER_ACCESSORS(SColor, ESPVT_COLOR)
    ZORVEX_PARAMETER_ACCESSORS(SColorf, ESPVT_COLORF)
    ZORVEX_PARAMETER_ACCESSORS(boost::intrusive_ptr<CLight>, ESPVT_LIGHT)
#undef ZORVEX_PARAMETER_ACCESSORS

    // Run-time typed forms: `type` is the caller's value type (int to float4,
    // float4x4, the samplers, color, colorf, light); others are refused.
    bool getParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* out) const
    {
        return shaderparameter::isRuntimeType(u8(type)) && get1(id, index, u8(type), out, false);
    }
    bool setParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* value)
    {
        return shaderparameter::isRuntimeType(u8(type)) && set1(id, index, u8(type), value, false);
    }
    bool getParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* out) const
    {
        return shaderparameter::isRuntimeType(u8(type)) && get1(id, index, u8(type), out, true);
    }
    bool setParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* value)
    {
        return shaderparameter::isRuntimeType(u8(type)) && set1(id, index, u8(type), value, true);
    }
    bool getParameterArray(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* out, u32 stride) const
    {
        return shaderparameter::isRuntimeType(u8(type)) && getN(id, u8(type), out, stride, false);
    }
    bool setParameterArray(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* values, u32 stride)
    {
        return shaderparameter::isRuntimeType(u8(type)) && setN(id, u8(type), values, stride, false);
    }
    bool getParameterArrayCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* out, u32 stride) const
    {
        return shaderparameter::isRuntimeType(u8(type)) && getN(id, u8(type), out, stride, true);
    }
    bool setParameterArrayCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* values, u32 stride)
    {
        return shaderparameter::isRuntimeType(u8(type)) && setN(id, u8(type), values, stride, true);
    }

    // One component of one element.
    bool setParameterElement(u16 id, u32 index, u8 component, f32 value) { return setC(id, index, component, ESPVT_FLOAT, &value); }
    bool setParameterElement(u16 id, u32 index, u8 component, s32 value) { return setC(id, index, component, ESPVT_INT, &value); }
    bool setParameterElement(u16 id, u32 index, u8 component, u8 value) { return setC(id, index, component, ESPVT_UBYTE, &value); }

    // Element 0.
    bool setParameter(u16 id, f32 value) { return setParameter(id, 0, value); }
    bool setParameter(u16 id, const core::vector4d<f32>& value) { return setParameter(id, 0, value); }
    bool setParameter(u16 id, const SColor& value) { return setParameter(id, 0, value); }
    bool setParameter(u16 id, const boost::intrusive_ptr<ITexture>& value) { return setParameter(id, 0, value); }
    bool setParameter(u16 id, const core::CMatrix4<f32>& value) { return setParameter(id, 0, value); }
    bool getParameter(u16 id, core::CMatrix4<f32>& out) const { return getParameter(id, 0, out); }

    // Names other parts of the engine use for the same accessors.
    bool setParameterTexture(u16 id, u32 index, const boost::intrusive_ptr<ITexture>& texture) { return setParameter(id, index, texture); }
    bool getParameterTexture(u16 id, u32 index, boost::intrusive_ptr<ITexture>& out) const { return getParameter(id, index, out); }
    bool setParameterSColor(u16 id, u32 index, const SColor& color) { return setParameter(id, index, color); }
    bool setParameterSColorf(u16 id, u32 index, const SColorf& color) { return setParameter(id, index, color); }
    bool setParameterVector2(u16 id, u32 index, const core::vector2d<f32>& v) { return setParameter(id, index, v); }
    bool setParameterVector3(u16 id, u32 index, const core::vector3d<f32>& v) { return setParameter(id, index, v); }
    bool setParameterFloat(u16 id, u32 index, f32 v) { return setParameter(id, index, v); }
    bool setParameterLight(u16 id, u32 index, const boost::intrusive_ptr<CLight>& light) { return setParameter(id, index, light); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
    u8* values() const { return const_cast<Derived&>(self()).parameterValues(); }

    bool get1(u16 id, u32 index, u8 type, void* out, bool convert) const
    {
        return shaderparameter::getValue(self().parameterDef(id), values(), index, type, out, convert);
    }
    bool set1(u16 id, u32 index, u8 type, const void* value, bool convert)
    {
        bool changed = false;
        if (!shaderparameter::setValue(self().parameterDef(id), values(), index, type, value, convert, &changed))
            return false;
        self().parameterWritten(changed);
        return true;
    }
    bool getN(u16 id, u8 type, void* out, u32 stride, bool convert) const
    {
        return shaderparameter::getArray(self().parameterDef(id), values(), type, out, stride, convert);
    }
    bool setN(u16 id, u8 type, const void* in, u32 stride, bool convert)
    {
        if (!shaderparameter::setArray(self().parameterDef(id), values(), type, in, stride, convert))
            return false;
        self().parameterWritten(true);
        return true;
    }
    bool setC(u16 id, u32 index, u8 component, u8 type, const void* value)
    {
        bool changed = false;
        if (!shaderparameter::setComponent(self().parameterDef(id), values(), index, component, type, value, &changed))
            return false;
        self().parameterWritten(changed);
        return true;
    }
};

} // namespace zorvex::video
