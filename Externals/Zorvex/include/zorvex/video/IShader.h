#pragma once
// The base of every shader program object: name and id in the driver's
// shader manager, the vertex inputs the program reads, two groups of
// parameter definitions, the vertex-attribute mask, and the description
// (.shd) it writes to and reads from an attribute set.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SSharedString.h"
#include "zorvex/core/stringc.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::io {
class IAttributes;
}

namespace zorvex::video {

class IVideoDriver;
class IBatchBaker;

// One vertex input of a program.
struct SShaderAttributeEntry
{
    core::SSharedString Name;
    u16 VertexAttribute = 0xffff; // E_VERTEX_ATTRIBUTE
    u16 Location = 0;
};

// One parameter: a uniform of a program, or a parameter of a material
// renderer or of the global parameters (then Offset places element 0 in the
// owner's value block).
struct SShaderParameterDef
{
    core::SSharedString Name;
    u16 Semantic = 0xffff; // E_SHADER_PARAMETER_TYPE
    u8 ValueType = 0;      // E_SHADER_PARAMETER_VALUE_TYPE
    u8 SubID = 0;          // light, texture unit, fog, clip plane or bone index
    u32 ArraySize = 0;
    s32 Location = -1;
    u32 Offset = 0;
};

class IShader : public IReferenceCounted
{
public:
    // A parameter group: the definitions, how many of the leading ones the
    // driver fills itself, and how many there are.
    struct SParameterGroup
    {
        SShaderParameterDef* Definitions = nullptr;
        u16 DriverFilledCount = 0;
        u16 Count = 0;
    };

    IShader(u16 id, const char* name, IVideoDriver* driver);
    // Tells the driver the shader goes away. The tables belong to the
    // derived class, which frees them.
    ~IShader() override;

    virtual void serializeAttributes(io::IAttributes* out) const;
    virtual void deserializeAttributes(io::IAttributes* in);
    // Drops the graphics-library objects.
    virtual void onDriverReset() = 0;

    const char* getName() const { return m_name.c_str(); }
    u16 getId() const { return m_id; }
    void setId(u16 id) { m_id = id; }
    IVideoDriver* getDriver() const { return m_driver; }
    u32 getVertexAttributeMask() const { return m_vertexAttributeMask; }
    u8 getAttributeCount() const { return m_attributeCount; }
    const SShaderAttributeEntry* getAttributes() const { return m_attributes; }
    const SParameterGroup& getParameterGroup(u8 stage) const { return m_groups[stage & 1]; }
    u8 getLowestLightIndex() const { return m_lowestLightIndex; }
    bool isValid() const { return m_valid; }

    // The baker cached for this shader in the manager, made on first request.
    boost::intrusive_ptr<IBatchBaker> getBatchBaker();
    void releaseBatchBaker();

    // Lookups over the tables; 0xFFFF (255 for attributes) when none.
    u16 findParameterByName(const char* name, u8 stage, u16 start = 0) const;
    u16 findParameterBySemantic(u16 semantic, u8 stage, u16 start = 0) const;
    u8 findAttribute(u16 vertexAttribute) const;

protected:
    // Sets the first light index from both parameter tables: the smallest
    // index among the light parameters (types 18 to 28), 255 without any.
    void updateLowestLightIndex();

    IVideoDriver* m_driver;
    core::stringc m_name;
    SShaderAttributeEntry* m_attributes = nullptr;
    SParameterGroup m_groups[2];
    u32 m_vertexAttributeMask = 0;
    u8 m_attributeCount = 0;
    u8 m_lowestLightIndex = 255;
    bool m_valid = true;
    u16 m_id;
};

} // namespace zorvex::video
