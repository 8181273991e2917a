#pragma once
// A light as the driver's global light parameters hold it. Reference counted
// in its first word (no virtual table).
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

class CLight
{
public:
    // A new light without an external transform, one reference in the result.
    static boost::intrusive_ptr<CLight> allocate();

    SColorf AmbientColor;
    SColorf DiffuseColor;
    SColorf SpecularColor;
    f32 Attenuation[3] = {1.f, 0.f, 0.f};
    f32 Radius = 0.f;
    f32 InnerConeAngle = 0.f;
    f32 OuterConeAngle = 0.f;
    f32 Falloff = 0.f;
    // Elements 8 to 10 the direction, 12 to 14 the position.
    const core::CMatrix4<f32>* Transformation = nullptr;
    u16 Type = 0; // E_LIGHT_TYPE
    bool CastShadows = false;

    s32 getReferenceCount() const { return m_referenceCount; }

private:
    CLight() = default;
    friend void intrusive_ptr_add_ref(const CLight* light);
    friend void intrusive_ptr_release(const CLight* light);

    mutable s32 m_referenceCount = 0;
    core::CMatrix4<f32> m_ownTransformation;
};

void intrusive_ptr_add_ref(const CLight* light);
void intrusive_ptr_release(const CLight* light);

} // namespace zorvex::video
