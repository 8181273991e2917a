#pragma once
// Driver-wide shader parameters (lights, fog, ambient light): named, typed
// values with 16-bit ids handed out consecutively in registration order.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/vector2d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

class CGlobalMaterialParameterManager
{
public:
    struct SDefinition
    {
        std::string Name; // empty: a removed parameter
        u8 Semantic = 255;
        u8 ValueType = 255;
        u32 ArraySize = 0;
        u8 SemanticIndex = 255;
        u32 Offset = 0;
        u32 UseCount = 0;
    };

    // Returns the new id; 0xffff for a null or empty name, or 255 in either
    // type field; the existing id for a name already registered.
    u16 addParameter(const char* name, u8 semantic, u8 valueType, u32 arraySize, u8 semanticIndex);
    u16 getParameterID(const char* name) const;
    const SDefinition* getDefinition(u16 id) const;
    u32 getParameterCount() const { return u32(m_definitions.size()); }

    void grabParameter(u16 id);
    void dropParameter(u16 id);
    u32 getUseCount(u16 id) const;
    // Removes every parameter whose use count is 0 (the id stays taken).
    void removeUnusedParameters();

    bool setParameterLight(u16 id, u32 index, const boost::intrusive_ptr<CLight>& light);
    bool setParameterSColor(u16 id, u32 index, const SColor& color);
    bool setParameterSColorf(u16 id, u32 index, const SColorf& color);
    bool setParameterVector2(u16 id, u32 index, const core::vector2d<f32>& value);
    bool setParameterFloat(u16 id, u32 index, f32 value);

    // A null light for anything that is not a light parameter element.
    const boost::intrusive_ptr<CLight>& getParameterLight(u16 id, u32 index) const;
    SColor getParameterSColor(u16 id, u32 index) const;
    SColorf getParameterSColorf(u16 id, u32 index) const;
    core::vector2d<f32> getParameterVector2(u16 id, u32 index) const;
    f32 getParameterFloat(u16 id, u32 index) const;

private:
    struct SValue
    {
        boost::intrusive_ptr<CLight> Light;
        SColor Color;
        SColorf Colorf;
        core::vector2d<f32> Vector2;
        f32 Float = 0.f;
    };

    const SValue* value(u16 id, u32 index, u8 valueType) const;

    std::vector<SDefinition> m_definitions;
    std::vector<std::vector<SValue>> m_values;
    u32 m_nextOffset = 0;
};

} // namespace zorvex::video
