#pragma once
// The description of one light: colours, attenuation, range, spot cone,
// type, shadow flag and a transform. Reference counted in its first word (no
// virtual table). A light either owns its transform (a cell of the
// matrix-cell pool) or is attached to a transformation source, which points
// the light's transform slot at a matrix it owns.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::io {
class IAttributes;
}

namespace zorvex::video {

class CLight
{
public:
    // A new light with the defaults. With a slot output the light is attached:
    // its transform pointer starts null and its address goes to the output.
    // Without one the light owns an identity cell.
    static boost::intrusive_ptr<CLight> allocate(const core::CMatrix4<f32>*** transformSlot = nullptr);
    // A new light with the source's values; its transform follows the rule
    // of allocate, it is not copied.
    static boost::intrusive_ptr<CLight> clone(const CLight& source, const core::CMatrix4<f32>*** transformSlot = nullptr);

    // Copies the matrix into the owned transform; refused (logged) on an
    // attached light.
    bool setAbsoluteTransformation(const core::CMatrix4<f32>& matrix);
    // The transform; the identity while an attached slot is still null.
    const core::CMatrix4<f32>& getAbsoluteTransformation() const;
    bool isAttached() const { return Attached != 0; }

    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);

    s32 getReferenceCount() const { return m_referenceCount; }

private:
    mutable s32 m_referenceCount = 0;

public:
    SColorf AmbientColor = SColorf(0.f, 0.f, 0.f, 1.f);
    SColorf DiffuseColor = SColorf(1.f, 1.f, 1.f, 1.f);
    SColorf SpecularColor = SColorf(1.f, 1.f, 1.f, 1.f);
    f32 Attenuation[3] = {1.f, 0.f, 0.f};
    f32 Radius = 3.4028235e38f;
    f32 InnerConeAngle = 0.f;
    f32 OuterConeAngle = 45.f;
    f32 Falloff = 2.f;
    // Elements 8 to 10 the direction, 12 to 14 the position. May be null on
    // an attached light (then read as the identity).
    const core::CMatrix4<f32>* Transformation = nullptr;
    u8 Attached = 0;
    u16 Type = 0; // E_LIGHT_TYPE
    bool CastShadows = true;

private:
    CLight() = default;
    ~CLight();
    friend void intrusive_ptr_add_ref(const CLight* light);
    friend void intrusive_ptr_release(const CLight* light);
};

void intrusive_ptr_add_ref(const CLight* light);
void intrusive_ptr_release(const CLight* light);

} // namespace zorvex::video
