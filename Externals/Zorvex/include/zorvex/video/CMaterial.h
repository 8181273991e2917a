#pragma once
// A material: one instance of an effect. It names a material renderer,
// chooses one of its techniques, carries its own copy of every parameter
// value of that renderer, keeps one sort key per technique and may have a
// name. Reference counted in its first word (no virtual table); header,
// values and keys live in one allocation. Its destruction tells the driver,
// which forgets it as current or committed.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SSharedString.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace zorvex::io

namespace zorvex::video {

class IVideoDriver;

class CMaterial : public TShaderParameterAccess<CMaterial>
{
public:
    struct SCreationRecord
    {
        u8 Technique = 0;
        u16 ParameterDirtyMask = 0xFFFF;
        u16 HashDirtyMask = 0xFFFF;
        u8 TechniqueMapIndex = 0;
    };

    // A material of the renderer with its defaults; technique 0 unless given.
    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name = nullptr, u8 technique = 0);
    // The general form: a creation record and a source block (null: the
    // renderer's defaults).
    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SCreationRecord& record,
                                                    const u8* source);

    // The same two forms inside a block of the process buffer heap (the
    // driver keeps its snapshot of the current material so).
    static boost::intrusive_ptr<CMaterial> allocateInProcessBuffer(
        const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name, const SCreationRecord& record,
        const u8* source);
    // A copy of a material: its renderer, technique, masks, map index,
    // values and keys; its name unless one is given.
    static boost::intrusive_ptr<CMaterial> allocateInProcessBuffer(const CMaterial& source,
                                                                   const char* name = nullptr);
    // Whether the material's block comes from the process buffer heap.
    bool isInProcessBuffer() const { return m_inProcessBuffer; }

    // Same renderer, technique, masks, map index, values and keys; the
    // source's name unless one is given.
    boost::intrusive_ptr<CMaterial> clone(const char* name = nullptr) const;

    // Technique 0, map index 0, both masks set, the renderer's defaults.
    void resetToDefaults();
    void resetParameters() { resetToDefaults(); }
    // Copies a whole value block in (optionally releasing the current values
    // first) and makes it the material's own; the masks stay.
    void setParameterBlock(const u8* values, bool releaseFirst);
    // Element 0 of every parameter to its neutral value; the masks stay.
    void clearParameters();
    u8* getParameterBlock() { return m_values; }
    const u8* getParameterBlock() const { return m_values; }

    // The technique rendered: the base technique through the driver's
    // active technique map when it has one for this renderer.
    u8 getTechnique() const { return m_renderer->getActiveTechniqueMap() ? getMappedTechnique() : m_technique; }
    u8 getBaseTechnique() const { return m_technique; }
    // Refused (false, unchanged) for a technique the renderer lacks.
    bool setTechnique(u8 technique);
    u8 getTechniqueMapIndex() const { return m_techniqueMapIndex; }
    void setTechniqueMapIndex(u8 index) { m_techniqueMapIndex = index; }
    u8 getPassCount(u8 technique) const;

    const boost::intrusive_ptr<CMaterialRenderer>& getRenderer() const { return m_renderer; }
    u16 getRendererId() const { return m_renderer->getID(); }
    IVideoDriver* getDriver() const { return m_renderer->getDriver(); }
    const core::SSharedString& getName() const { return m_name; }
    void setName(const char* name) { m_name = core::SSharedString(name); }

    // Attribute dumps: name, renderer, defining file, base technique and
    // every parameter value; reading restores the base technique and the
    // values only.
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);

    u16 getParameterID(const char* name, u16 start = 0) const { return m_renderer->getParameterIDByName(name, start); }
    u16 getParameterIDByKey(u16 type, u16 start = 0) const { return m_renderer->getParameterID(type, start); }
    const SShaderParameterDef* getParameterDef(u16 id) const { return m_renderer->getParameterDef(id); }
    u16 getParameterCount() const { return m_renderer->getParameterCount(); }

    // Bit t: a value changed since technique t's parameters were committed.
    u16 getParameterDirtyMask() const { return m_parameterDirty; }
    // Bit t: the sort key of technique t is stale.
    u16 getHashDirtyMask() const { return m_hashDirty; }
    // The driver committed technique t's parameters.
    void onParametersCommitted(u8 technique);

    // Setters of the animation tracks.
    bool setParameterFromFloat(u16 id, u32 index, const f32& value) { return setParameterCvt(id, index, value); }
    bool setParameterFromVector2(u16 id, u32 index, const f32* v)
    {
        return setParameter(id, index, core::vector2d<f32>(v[0], v[1]));
    }
    bool setParameterFromVector3(u16 id, u32 index, const f32* v)
    {
        return setParameter(id, index, core::vector3d<f32>(v[0], v[1], v[2]));
    }
    bool setParameterFromVector4(u16 id, u32 index, const f32* v)
    {
        return setParameterCvt(id, index, core::vector4d<f32>(v[0], v[1], v[2], v[3]));
    }
    bool setParameterColor(u16 id, u32 index, const SColor& color) { return setParameterCvt(id, index, color); }
    bool setParameterMatrix(u16 id, u32 index, const core::CMatrix4<f32>& m) { return setParameter(id, index, m); }

    // --- sort keys and comparisons ---------------------------------------
    // Bits 0-7 value hash, 8-11 render state, 12-23 texture hash, 24-31
    // shader byte of the technique's first pass; 0xFFFFFFFF for techniques
    // of several passes.
    u32 getHashCode(u8 technique)
    {
        if (technique < 16 && (m_hashDirty & (1u << technique)))
            updateHashCode(technique);
        return technique < m_techniqueCount ? m_sortKeys[technique] : 0u;
    }
    u32 getHashCode() { return getHashCode(getTechnique()); }
    void updateHashCode(u8 technique);
    void computeParameterHash(u8 technique);
    void recomputeHashCode(u8 technique);
    static bool sortsBefore(CMaterial& a, CMaterial& b);
    bool operator<(CMaterial& other) { return sortsBefore(*this, other); }
    static bool compareRenderData(const CMaterial& a, u8 ta, u8 passCount, const CMaterial& b, u8 tb);
    static bool hasSameParameters(const CMaterial& a, u8 ta, u8 passCount, const CMaterial& b, u8 tb);
    // Same key, same pass count, identical pass render states and values.
    static bool isBatchCompatible(CMaterial& a, CMaterial& b);

    s32 getReferenceCount() const { return m_referenceCount; }

    // Accessor hooks.
    const SShaderParameterDef* parameterDef(u16 id) const { return m_renderer->getParameterDef(id); }
    u8* parameterValues() { return m_values; }
    void parameterWritten(bool changed)
    {
        if (changed)
            m_parameterDirty = m_hashDirty = 0xFFFF;
    }

private:
    CMaterial() = default;
    ~CMaterial();
    u8 getMappedTechnique() const;
    SCreationRecord creationRecord() const;
    static std::size_t blockSize(const CMaterialRenderer& renderer, std::size_t* valuesAt, std::size_t* keysAt);
    static CMaterial* construct(void* where, bool inProcessBuffer,
                                const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                                const SCreationRecord& record, const u8* source);
    friend void intrusive_ptr_add_ref(const CMaterial* material);
    friend void intrusive_ptr_release(const CMaterial* material);

    mutable s32 m_referenceCount = 0;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    u8 m_technique = 0;
    u16 m_parameterDirty = 0xFFFF;
    u16 m_hashDirty = 0xFFFF;
    u8 m_techniqueMapIndex = 0;
    u8 m_techniqueCount = 0; // the renderer's, kept beside the keys
    bool m_inProcessBuffer = false;
    u32* m_sortKeys = nullptr;
    core::SSharedString m_name;
    u8* m_values = nullptr;
};

void intrusive_ptr_add_ref(const CMaterial* material);
void intrusive_ptr_release(const CMaterial* material);

// Per pass of a renderer, the vertex-streams entry feeding each attribute.
class CMaterialVertexAttributeMap;
void intrusive_ptr_add_ref(const CMaterialVertexAttributeMap* map);
void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

} // namespace zorvex::video
