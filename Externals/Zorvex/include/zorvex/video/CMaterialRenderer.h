#pragma once
// A material renderer: one effect, a named and immutable set of techniques,
// each an ordered list of passes (a shader with its fixed-function render
// state and the binding of every bindable shader parameter to a renderer
// parameter or, with bit 15 set, a global parameter), plus the renderer's
// parameter definitions and default values. The whole renderer lives in one
// allocation; its reference count is its first word.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SSharedString.h"
#include "zorvex/video/SShaderParameter.h"
#include "zorvex/video/opengl/SRenderState.h"

namespace zorvex::io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace zorvex::io

namespace zorvex::video {

class IVideoDriver;

class CMaterialRenderer : public TShaderParameterAccess<CMaterialRenderer>
{
public:
    struct SRenderPass
    {
        detail::renderpass::SRenderState RenderState;
        boost::intrusive_ptr<IShader> Shader;
        // Per bindable shader parameter (stage 0, then stage 1): the bound
        // renderer parameter, or 0x8000 | a global id. Null without bindings.
        u16* ParameterIndices = nullptr;
        // The same bindings in three runs: ordinary renderer parameters,
        // renderer parameters of type Texture, Light or Texture Bias, then
        // the globals (their ids without bit 15).
        SShaderParameterBinding* Bindings = nullptr;
        u16 OrdinaryCount = 0;
        u16 SpecialCount = 0;
        u16 BindingCount = 0;
        u8 RenderStateChanged = 1;

        const SShaderParameterBinding* ordinaryBegin() const { return Bindings; }
        const SShaderParameterBinding* specialBegin() const { return Bindings + OrdinaryCount; }
        const SShaderParameterBinding* globalBegin() const { return Bindings + OrdinaryCount + SpecialCount; }
        const SShaderParameterBinding* end() const { return Bindings + BindingCount; }
    };

    struct STechnique
    {
        core::SSharedString Name;
        u8 PassCount = 0;
        SRenderPass* Passes = nullptr;
    };

    // What the builder hands over per pass and per technique.
    struct SPassDesc
    {
        detail::renderpass::SRenderState RenderState;
        boost::intrusive_ptr<IShader> Shader;
        bool HasBindings = false;
    };
    struct STechniqueDesc
    {
        const char* Name = nullptr;
        u8 PassCount = 0;
        const SPassDesc* Passes = nullptr;
    };

    // The binding entries are the parameter-index lists of every pass with
    // bindings, back to back in technique and pass order; a pass has one per
    // bindable parameter of both stages of its shader. Null when the block
    // cannot be had.
    static boost::intrusive_ptr<CMaterialRenderer>
    allocate(IVideoDriver* driver, u16 id, const char* name, const STechniqueDesc* techniques, u8 techniqueCount,
             u16 parameterCount, const SShaderParameterDef* const* definitions, u32 valueBlockSize,
             u16 bindingEntryCount, const u16* bindingEntries);

    // Binding slots of a pass with that shader: the parameters of both
    // stages from each stage's first bindable one.
    static u16 getBindableParameterCount(const IShader* shader);

    IVideoDriver* getDriver() const { return m_driver; }
    // Cuts the renderer off a driver that goes away before it.
    void detachDriver()
    {
        m_driver = nullptr;
        m_techniqueMapSlot = nullptr;
    }
    // The driver's technique-map selection (null without a driver).
    const void* getActiveTechniqueMap() const { return m_techniqueMapSlot ? *m_techniqueMapSlot : nullptr; }
    const char* getName() const { return m_name; }
    u16 getID() const { return m_id; }
    u16 getParameterCount() const { return m_parameterCount; }
    u8 getTechniqueCount() const { return m_techniqueCount; }
    u32 getValueBlockSize() const { return m_valueBlockSize; }
    const STechnique* getTechniques() const { return m_techniques; }
    const STechnique& getTechnique(u8 technique) const { return m_techniques[technique]; }
    u32 getTotalPassCount() const;
    // Index of a technique's first pass among all passes.
    u32 getFirstPassIndex(u8 technique) const { return u32(m_techniques[technique].Passes - m_passes); }
    const SRenderPass* getPasses() const { return m_passes; }
    SRenderPass& getPass(u8 technique, u8 pass) { return m_techniques[technique].Passes[pass]; }
    const SRenderPass& getPass(u8 technique, u8 pass) const { return m_techniques[technique].Passes[pass]; }
    const SShaderParameterDef* getParameterDef(u16 id) const { return id < m_parameterCount ? &m_definitions[id] : nullptr; }
    const SShaderParameterDef* getParameterDefs() const { return m_definitions; }
    const u8* getParameterBlock() const { return m_values; }
    u8* getParameterBlock() { return m_values; }

    // The first parameter at or after start of the given type; 0xFFFF when none.
    u16 getParameterID(u16 type, u16 start = 0) const;
    // The first parameter at or after start with that name; 0xFFFF when none
    // (a text never interned is nobody's name and is not interned here).
    u16 getParameterIDByName(const char* name, u16 start = 0) const;
    // 255 when no technique has that name.
    u8 getTechniqueID(const char* name) const;

    // Technique and pass are the caller's to keep in range.
    void setRenderState(u8 technique, u8 pass, const detail::renderpass::SRenderState& state);
    // Distinct Light parameters a pass binds.
    u16 collectPassParameterIDs(u8 technique, u8 pass) const;
    // Element 0 of every default to its neutral value.
    void clearParameterDefaults();

    // Attribute dumps: writing describes the whole renderer; reading changes
    // only parameter defaults and pass render states; with
    // options flag 2 the passes' shaders are written too.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    s32 getReferenceCount() const { return m_referenceCount; }

    // Accessor hooks.
    const SShaderParameterDef* parameterDef(u16 id) const { return getParameterDef(id); }
    u8* parameterValues() { return m_values; }
    void parameterWritten(bool) {}

private:
    CMaterialRenderer() = default;
    ~CMaterialRenderer();
    friend void intrusive_ptr_add_ref(const CMaterialRenderer* renderer);
    friend void intrusive_ptr_release(const CMaterialRenderer* renderer);

    mutable s32 m_referenceCount = 0;
    IVideoDriver* m_driver = nullptr;
    const void* const* m_techniqueMapSlot = nullptr;
    const char* m_name = nullptr;
    u16 m_id = 0xFFFF;
    u16 m_parameterCount = 0;
    u8 m_techniqueCount = 0;
    u32 m_valueBlockSize = 0;
    STechnique* m_techniques = nullptr;
    SRenderPass* m_passes = nullptr;
    SShaderParameterDef* m_definitions = nullptr;
    u8* m_values = nullptr;
};

void intrusive_ptr_add_ref(const CMaterialRenderer* renderer);
void intrusive_ptr_release(const CMaterialRenderer* renderer);

} // namespace zorvex::video
