#pragma once
// A shader built from stage parameter tables: for each of its two stages a
// list of parameters (name, type, value type, index, array size), of which
// a leading number are filled by the driver. What a material renderer
// needs of a shader (stages, identity, reference count) without compiling
// anything.
#include <vector>

#include "zorvex/video/IShader.h"

namespace testsupport {

struct SShaderParameterRow
{
    const char* Name;
    zorvex::u16 Type;
    zorvex::u8 ValueType;
    zorvex::u8 Index = 255;
    zorvex::u32 ArraySize = 1;
};

class CTableShader : public zorvex::video::IShader
{
public:
    // driverFilled0/1: how many leading rows of each stage the driver fills.
    CTableShader(zorvex::u16 id, const std::vector<SShaderParameterRow>& stage0,
                 const std::vector<SShaderParameterRow>& stage1 = {}, zorvex::u16 driverFilled0 = 0,
                 zorvex::u16 driverFilled1 = 0, zorvex::video::IVideoDriver* driver = nullptr);
    void onDriverReset() override {}
    // The vertex inputs the shader reads, in order (E_VERTEX_ATTRIBUTE values).
    void setVertexAttributes(const std::vector<zorvex::u16>& attributes);

private:
    std::vector<zorvex::video::SShaderParameterDef> m_tables[2];
    std::vector<zorvex::video::SShaderAttributeEntry> m_inputs;
};

} // namespace testsupport
