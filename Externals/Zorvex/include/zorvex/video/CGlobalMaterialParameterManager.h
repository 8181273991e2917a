#pragma once
// Driver-wide shader parameters (lights, fog, ambient light and whatever an
// effect asks for): each has a unique name, a 16-bit id and a definition;
// the values of all of them live in one growable value block. Ids are handed
// out consecutively while nothing is removed. Each parameter has a use count
// that starts at 1 (the manager's own hold); renderers and the driver grab
// the parameters they bind, and only a parameter nobody else holds can be
// removed.
#include "zorvex/core/SIDedCollection.h"
#include "zorvex/video/SShaderParameter.h"

namespace zorvex::io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace zorvex::io

namespace zorvex::video {

class IVideoDriver;

namespace detail::globalmaterialparametermanager {

struct SPropeties
{
    u32 UseCount = 1;
};

struct SValueTraits
{
    static bool isNull(const SShaderParameterDef& def) { return def.Name.isNull(); }
    static s32 referenceCount(const SShaderParameterDef&) { return 1; }
    // A free entry: no name, every field "none".
    static void release(SShaderParameterDef& def);
};

} // namespace detail::globalmaterialparametermanager

class CGlobalMaterialParameterManager : public TShaderParameterAccess<CGlobalMaterialParameterManager>
{
public:
    using Collection = core::detail::SIDedCollection<SShaderParameterDef, u16, false,
                                                     detail::globalmaterialparametermanager::SPropeties,
                                                     detail::globalmaterialparametermanager::SValueTraits>;

    explicit CGlobalMaterialParameterManager(IVideoDriver* owner = nullptr);
    // Frees the block and the definitions; the values are released by the
    // owner first (releaseAllParameterValues).
    ~CGlobalMaterialParameterManager();
    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // The new id; the existing id for a known name (logged, level 2); 0xFFFF
    // for a null or empty name, a type above 64, a value type above 18, an
    // array size of 0 or an id a renderer could not bind (logged, level 3).
    u16 addParameter(const char* name, u16 type, u8 valueType, u32 arraySize, u8 index);
    u16 getParameterID(const char* name) const;
    // A live parameter's definition; null otherwise.
    const SShaderParameterDef* getParameterDef(u16 id) const;
    u16 getParameterCount() const { return m_parameters.size(); }
    u16 getNextFreeId() const { return m_parameters.getNextFreeId(); }
    u16 getLastId() const { return m_parameters.getHighestId(); }
    const Collection::SEntry& getEntry(u16 id) const { return m_parameters.getEntry(id); }
    const Collection::NameMap& getNameIndex() const { return m_parameters.getNameMap(); }
    u8* getParameterBlock() { return m_begin; }
    const u8* getParameterBlock() const { return m_begin; }
    u32 getUsedSize() const { return u32(m_used - m_begin); }
    u32 getCapacity() const { return u32(m_capacity - m_begin); }
    bool isTight() const { return m_tight; }

    void grabParameter(u16 id);
    void dropParameter(u16 id);
    u32 getUseCount(u16 id) const;

    // Refused (false) for a free or unknown id, or one somebody else holds.
    bool removeParameter(u16 id);
    // Every parameter nobody else holds, in name order; the number removed.
    u16 removeAllParameters();
    u16 removeUnusedParameters() { return removeAllParameters(); }
    bool renameParameter(u16 id, const char* name, bool ownsName);

    void releaseParameterValue(u16 id);
    void releaseAllParameterValues();
    void clearParameters();
    // Makes a block copied byte for byte from another manager this one's own.
    void duplicateParameterValues();
    void compactParameterBlock();
    void setAutoCompact(bool on);

    // Attribute dumps in name order: "Definitions" (from which every
    // parameter can be added again) and "Content" (the values). With options
    // flag 2 only the content groups, without the "Content" group around them.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    // The definition accessors of a read: same as getParameterDef.
    const SShaderParameterDef* getDefinition(u16 id) const { return getParameterDef(id); }
    SColor getParameterSColor(u16 id, u32 index) const;
    f32 getParameterFloat(u16 id, u32 index) const;
    core::vector2d<f32> getParameterVector2(u16 id, u32 index) const;
    boost::intrusive_ptr<CLight> getParameterLight(u16 id, u32 index) const;

    // Accessor hooks.
    const SShaderParameterDef* parameterDef(u16 id) const { return getParameterDef(id); }
    u8* parameterValues() { return m_begin; }
    void parameterWritten(bool) {}

private:
    bool removeOne(u16 id);
    void afterRemoval();

    Collection m_parameters;
    IVideoDriver* m_owner;
    u8* m_begin = nullptr;
    u8* m_used = nullptr;
    u8* m_capacity = nullptr;
    bool m_noHoles = true;
    bool m_tight = true;
    bool m_autoCompact = true;
};

} // namespace zorvex::video
