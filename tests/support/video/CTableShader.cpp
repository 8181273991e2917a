/*
 * Builds the tables a shader's base class reads, without compiling anything. The constructor
 * converts both stages' rows into parameter definitions, and setVertexAttributes replaces the
 * vertex inputs on each call. The base keeps raw pointers into vectors owned by this object, so a
 * vector must not grow after its pointer is taken.
 */
#include "CTableShader.h"

namespace testsupport {

CTableShader::CTableShader(zorvex::u16 id, const std::vector<SShaderParameterRow>& stage0,
                           const std::vector<SShaderParameterRow>& stage1, zorvex::u16 driverFilled0,
                           zorvex::u16 driverFilled1, zorvex::video::IVideoDriver* driver)
    : IShader(id, "table shader", driver)
{
    const std::vector<SShaderParameterRow>* stages[2] = {&stage0, &stage1};
    const zorvex::u16 filled[2] = {driverFilled0, driverFilled1};
    for (int s = 0; s < 2; ++s) {
        for (const SShaderParameterRow& row : *stages[s]) {
            zorvex::video::SShaderParameterDef def;
            def.Name = zorvex::core::SSharedString(row.Name);
            def.Semantic = row.Type;
            def.ValueType = row.ValueType;
            def.SubID = row.Index;
            def.ArraySize = row.ArraySize;
            m_tables[s].push_back(def);
        }
        // Taken only after the loop, since push_back may move the definitions.
        m_groups[s].Definitions = m_tables[s].data();
        m_groups[s].Count = zorvex::u16(m_tables[s].size());
        m_groups[s].DriverFilledCount = filled[s];
    }
    updateLowestLightIndex();
}

void CTableShader::setVertexAttributes(const std::vector<zorvex::u16>& attributes)
{
    m_inputs.clear();
    m_vertexAttributeMask = 0;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        zorvex::video::SShaderAttributeEntry e;
        e.VertexAttribute = attributes[i];
        e.Location = zorvex::u16(i);
        m_inputs.push_back(e);
        // Attribute numbers must stay below 32 for this shift: {0, 3} gives mask 9 and locations 0
        // and 1.
        m_vertexAttributeMask |= 1u << attributes[i];
    }
    m_attributes = m_inputs.empty() ? nullptr : m_inputs.data();
    m_attributeCount = zorvex::u8(m_inputs.size());
}

} // namespace testsupport
