// Lights: construction with an owned or attached transform, copies, the
// transform setter, destruction and the attribute form.
#include "zorvex/video/CLight.h"

#include <new>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/SShaderParameter.h"

namespace zorvex::video {

namespace {

// Type is the index into this list, both when written and when read, so the order is part of the
// data: 1 is "Spot". The null ends the list.
const char* const LightTypeLiterals[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

// With a slot, the light borrows its matrix: the caller receives the address of the Transformation
// pointer and sets it later, and until then it is null. Without a slot, the light owns a matrix
// cell that starts as identity.
void placeTransform(CLight* light, const core::CMatrix4<f32>*** transformSlot)
{
    if (transformSlot) {
        light->Attached = 1;
        light->Transformation = nullptr;
        *transformSlot = &light->Transformation;
    } else {
        light->Attached = 0;
        light->Transformation = shaderparameter::allocateMatrixCell(shaderparameter::identityMatrix());
    }
}

} // namespace

// The transform mode is set before the light gets its first reference, because the destructor
// reads Attached to decide whether a cell has to be released.
boost::intrusive_ptr<CLight> CLight::allocate(const core::CMatrix4<f32>*** transformSlot)
{
    CLight* light = new (memory::EMH_DEFAULT) CLight();
    placeTransform(light, transformSlot);
    return boost::intrusive_ptr<CLight>(light);
}

// Copies colours, attenuation, angles and flags, but not the transform. The copy starts with
// identity, or with a null pointer that the caller fills through the slot.
boost::intrusive_ptr<CLight> CLight::clone(const CLight& source, const core::CMatrix4<f32>*** transformSlot)
{
    boost::intrusive_ptr<CLight> light = allocate(transformSlot);
    light->AmbientColor = source.AmbientColor;
    light->DiffuseColor = source.DiffuseColor;
    light->SpecularColor = source.SpecularColor;
    for (u32 i = 0; i < 3; ++i)
        light->Attenuation[i] = source.Attenuation[i];
    light->Radius = source.Radius;
    light->InnerConeAngle = source.InnerConeAngle;
    light->OuterConeAngle = source.OuterConeAngle;
    light->Falloff = source.Falloff;
    light->Type = source.Type;
    light->CastShadows = source.CastShadows;
    return light;
}

// Only an owned cell is released. An attached matrix belongs to its source and must outlive its
// use by the light.
CLight::~CLight()
{
    if (!Attached)
        shaderparameter::releaseMatrixCell(const_cast<core::CMatrix4<f32>*>(Transformation));
    Transformation = nullptr;
}

// Overwrites the owned cell in place, so the Transformation pointer keeps its value. An attached
// light refuses with an error, since writing would change the matrix of its source.
bool CLight::setAbsoluteTransformation(const core::CMatrix4<f32>& matrix)
{
    if (Attached) {
        core::logText("Can not set absolute transform on light attached to a transformation source", ELL_ERROR);
        return false;
    }
    *const_cast<core::CMatrix4<f32>*>(Transformation) = matrix;
    return true;
}

// An attached light whose pointer has not been set yet reads as identity, so callers can use the
// reference without a null test.
const core::CMatrix4<f32>& CLight::getAbsoluteTransformation() const
{
    return Transformation ? *Transformation : shaderparameter::identityMatrix();
}

// The names must match those in deserializeAttributes. The transform is not among the attributes
// and has to be restored separately.
void CLight::serializeAttributes(io::IAttributes* out) const
{
    out->addEnum("Type", s32(Type), LightTypeLiterals, false);
    out->addColorf("AmbientColor", AmbientColor, false);
    out->addColorf("DiffuseColor", DiffuseColor, false);
    out->addColorf("SpecularColor", SpecularColor, false);
    out->addVector3d("Attenuation", core::vector3d<f32>(Attenuation[0], Attenuation[1], Attenuation[2]), false);
    out->addFloat("Radius", Radius, false);
    out->addFloat("InnerConeAngle", InnerConeAngle, false);
    out->addFloat("OuterConeAngle", OuterConeAngle, false);
    out->addFloat("Falloff", Falloff, false);
    out->addBool("CastShadows", CastShadows, false);
}

void CLight::deserializeAttributes(io::IAttributes* in)
{
    Type = u16(in->getEnumIndex("Type", LightTypeLiterals));
    AmbientColor = in->getColorf("AmbientColor");
    DiffuseColor = in->getColorf("DiffuseColor");
    SpecularColor = in->getColorf("SpecularColor");
    // The three attenuation factors travel as one vector, with X, Y and Z standing for indices 0,
    // 1 and 2.
    const core::vector3d<f32> a = in->getVector3d("Attenuation");
    Attenuation[0] = a.X;
    Attenuation[1] = a.Y;
    Attenuation[2] = a.Z;
    Radius = in->getFloat("Radius");
    InnerConeAngle = in->getFloat("InnerConeAngle");
    OuterConeAngle = in->getFloat("OuterConeAngle");
    Falloff = in->getFloat("Falloff");
    CastShadows = in->getBool("CastShadows");
}

void intrusive_ptr_add_ref(const CLight* light)
{
    ++light->m_referenceCount;
}

// The last release deletes the light, which also gives back an owned matrix cell. The count can
// change through a const pointer, so const lights can be shared as well.
void intrusive_ptr_release(const CLight* light)
{
    if (--light->m_referenceCount == 0)
        delete light;
}

} // namespace zorvex::video
