#pragma once
// One compiled shader stage, kept by name in the shader manager's code
// collection. The GLSL stage derives from it.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/stringc.h"

namespace zorvex::video {

class IShaderCode : public IReferenceCounted
{
public:
    // A null name gives the empty name.
    explicit IShaderCode(const char* name) : IReferenceCounted(false), m_name(name ? name : "") {}
    ~IShaderCode() override = default;

    const char* getName() const { return m_name.c_str(); }

    // Stage-specific hooks; the GLSL stage implements both as empty.
    virtual void onCompile() = 0;
    virtual void onRelease() = 0;

private:
    core::stringc m_name;
};

} // namespace zorvex::video
