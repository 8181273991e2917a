#pragma once
// A material instance as the driver sees it: reference counted in its first
// word (no virtual table), with the technique to render with. Its
// destruction tells the driver, which forgets it as current or committed.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class IVideoDriver;
class CMaterialRenderer;

class CMaterial
{
public:
    static boost::intrusive_ptr<CMaterial> allocate(IVideoDriver* driver, u16 rendererId = 0xffff,
                                                    u8 technique = 0);

    u8 getTechnique() const { return m_technique; }
    void setTechnique(u8 technique) { m_technique = technique; }
    u16 getRendererId() const { return m_rendererId; }
    IVideoDriver* getDriver() const { return m_driver; }
    s32 getReferenceCount() const { return m_referenceCount; }

private:
    CMaterial() = default;
    ~CMaterial();
    friend void intrusive_ptr_add_ref(const CMaterial* material);
    friend void intrusive_ptr_release(const CMaterial* material);

    mutable s32 m_referenceCount = 0;
    IVideoDriver* m_driver = nullptr;
    u16 m_rendererId = 0xffff;
    u8 m_technique = 0;
};

void intrusive_ptr_add_ref(const CMaterial* material);
void intrusive_ptr_release(const CMaterial* material);

// Per pass of a renderer, the vertex-streams entry feeding each attribute.
class CMaterialVertexAttributeMap;
void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

} // namespace zorvex::video
