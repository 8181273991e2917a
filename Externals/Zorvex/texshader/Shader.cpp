// Shader objects: construction, the description they write and read, the
// batch baker cached for them and the lookups over their tables.
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// Implements the shader base class: it writes a shader's attribute and parameter tables out as
// named groups, reads them back and answers searches over them. Writing and reading walk the same
// two stage groups, so these names are keys that both directions must share. Reading does not
// resize a table; it overwrites fields of the entries the shader already has and then rebuilds the
// lowest light index from them. The batch baker is not held by the shader itself but in the
// properties that the driver's shader manager keeps under the shader's id.
const char* const STAGE_GROUPS[2] = {"Stage 0", "Stage 1"};

} // namespace

IShader::IShader(u16 id, const char* name, IVideoDriver* driver)
    : IReferenceCounted(false), m_driver(driver), m_name(name ? name : ""), m_id(id)
{
}

IShader::~IShader()
{
    // The driver is told from the base destructor, when the derived part is already gone, so it
    // cannot reach a derived class through this pointer.
    if (m_driver)
        m_driver->onShaderDestroyed(this);
}

void IShader::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    out->addString("Name", m_name.c_str(), true);
    out->enterGroup("Vertex Attributes");
    for (u32 i = 0; i < m_attributeCount; ++i) {
        const SShaderAttributeEntry& entry = m_attributes[i];
        out->enterGroup(entry.Name.empty() ? "" : entry.Name.c_str());
        // A value outside the enumeration, such as the 0xFFFF that reading stores for a missing
        // type, has no entry in the name table, so empty text is written instead of an index past
        // its end.
        if (entry.VertexAttribute < EVA_COUNT)
            out->addEnum("Type", s32(entry.VertexAttribute), getVertexAttributeStrings(), false);
        else
            out->addEnum("Type", "", getVertexAttributeStrings(), false);
        out->addInt("Index", entry.Location, false);
        out->leaveGroup();
    }
    out->leaveGroup();
    // The mask travels as a signed integer. A mask of 0x80000000 is written as a negative number,
    // and the cast back on reading restores the same bits.
    out->addInt("VertexAttributeMask", s32(m_vertexAttributeMask), true);
    for (u32 stage = 0; stage < 2; ++stage) {
        const SParameterGroup& group = m_groups[stage];
        out->enterGroup(STAGE_GROUPS[stage]);
        out->addInt("ParameterCount", group.Count, true);
        out->enterGroup("Parameters");
        // Definitions may be null while Count is not zero: the count is still written, but the
        // group stays empty.
        for (u32 i = 0; group.Definitions && i < group.Count; ++i) {
            const SShaderParameterDef& def = group.Definitions[i];
            out->enterGroup(def.Name.empty() ? "" : def.Name.c_str());
            if (def.Semantic < ESPT_COUNT)
                out->addEnum("Type", s32(def.Semantic), getShaderParameterSemanticNames(), false);
            else
                out->addEnum("Type", "", getShaderParameterSemanticNames(), false);
            if (def.ValueType < ESPVT_COUNT)
                out->addEnum("ValueType", s32(def.ValueType), getShaderParameterValueTypeNames(), true);
            else
                out->addEnum("ValueType", "", getShaderParameterValueTypeNames(), true);
            out->addInt("SubID", def.SubID, false);
            out->addInt("ArraySize", s32(def.ArraySize), true);
            out->addInt("Index", def.Location, true);
            out->leaveGroup();
        }
        out->leaveGroup();
        out->leaveGroup();
    }
}

void IShader::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    m_name = in->existsAttribute("Name") ? in->getString("Name") : core::stringc("");
    in->enterGroup("Vertex Attributes");
    // The shader's own table decides which groups are looked up, by entry name. An entry without
    // data does not keep its old values: its type becomes -1, stored as 0xFFFF, and its location
    // 0.
    for (u32 i = 0; i < m_attributeCount; ++i) {
        SShaderAttributeEntry& entry = m_attributes[i];
        in->enterGroup(entry.Name.empty() ? "" : entry.Name.c_str());
        const s32 type = in->existsAttribute("Type") ? in->getEnumIndex("Type", getVertexAttributeStrings()) : -1;
        entry.VertexAttribute = u16(type);
        entry.Location = in->existsAttribute("Index") ? u16(in->getInt("Index")) : u16(0);
        in->leaveGroup();
    }
    in->leaveGroup();
    for (u32 stage = 0; stage < 2; ++stage) {
        SParameterGroup& group = m_groups[stage];
        in->enterGroup(STAGE_GROUPS[stage]);
        if (group.Definitions) {
            in->enterGroup("Parameters");
            for (u32 i = 0; i < group.Count; ++i) {
                SShaderParameterDef& def = group.Definitions[i];
                in->enterGroup(def.Name.empty() ? "" : def.Name.c_str());
                const s32 semantic =
                    in->existsAttribute("Type") ? in->getEnumIndex("Type", getShaderParameterSemanticNames()) : -1;
                // Only the semantic and SubID are taken from the description. Value type, array
                // size and location are written for information and stay as the shader has them.
                def.Semantic = u16(semantic);
                def.SubID = in->existsAttribute("SubID") ? u8(in->getInt("SubID")) : u8(0);
                in->leaveGroup();
            }
            in->leaveGroup();
        }
        in->leaveGroup();
    }
    m_vertexAttributeMask = in->existsAttribute("VertexAttributeMask") ? u32(in->getInt("VertexAttributeMask")) : 0u;
    // Must follow the loops above, because the index is derived from the semantics and SubIDs they
    // have just replaced.
    updateLowestLightIndex();
}

void IShader::updateLowestLightIndex()
{
    // 255 means that no light parameter was found. With SubIDs 3 and 1 among semantics 18 to 28,
    // in either stage, the result is 1.
    m_lowestLightIndex = 255;
    for (const SParameterGroup& group : m_groups)
        for (u16 i = 0; group.Definitions && i < group.Count; ++i) {
            const SShaderParameterDef& d = group.Definitions[i];
            if (d.Semantic >= 18 && d.Semantic <= 28 && d.SubID < m_lowestLightIndex)
                m_lowestLightIndex = d.SubID;
        }
}

boost::intrusive_ptr<IBatchBaker> IShader::getBatchBaker()
{
    IShaderManager* manager = m_driver ? m_driver->getShaderManager() : nullptr;
    if (!manager)
        return nullptr;
    // The lookup goes by id, so m_id must match the entry the shader has in the manager's
    // collection. A shader without an entry gets no baker.
    const boost::intrusive_ptr<IShader>& stored = manager->getShader(m_id);
    detail::shadermanager::SShaderProperties* props = manager->getProperties(m_id);
    if (!stored || !props)
        return nullptr;
    if (props->BatchBaker)
        return props->BatchBaker;
    // Created on first request and stored in the properties, so later calls return the same baker
    // until releaseBatchBaker resets it.
    props->BatchBaker = manager->createBatchBaker(stored.get());
    return props->BatchBaker;
}

void IShader::releaseBatchBaker()
{
    IShaderManager* manager = m_driver ? m_driver->getShaderManager() : nullptr;
    if (!manager || !manager->getShader(m_id))
        return;
    if (detail::shadermanager::SShaderProperties* props = manager->getProperties(m_id))
        props->BatchBaker.reset();
}

u16 IShader::findParameterByName(const char* name, u8 stage, u16 start) const
{
    // Only the low bit of the stage counts, which keeps the index inside the two groups: stage 2
    // reads group 0.
    const SParameterGroup& group = m_groups[stage & 1];
    if (start >= group.Count || !group.Definitions)
        return 0xFFFF;
    // Lookup only: a name nobody interned cannot match, and is not added.
    const core::SSharedString key(name, false);
    if (key.isNull())
        return 0xFFFF;
    for (u16 i = start; i < group.Count; ++i)
        if (group.Definitions[i].Name == key)
            return i;
    return 0xFFFF;
}

u16 IShader::findParameterBySemantic(u16 semantic, u8 stage, u16 start) const
{
    const SParameterGroup& group = m_groups[stage & 1];
    if (!group.Definitions)
        return 0xFFFF;
    // The search begins at start itself, so a caller looking for the next match passes the last
    // result plus one. A start at or past Count finds nothing.
    for (u32 i = start; i < group.Count; ++i)
        if (group.Definitions[i].Semantic == semantic)
            return u16(i);
    return 0xFFFF;
}

// Returns the position in the attribute table, not the entry's Location; 255 means not found.
u8 IShader::findAttribute(u16 vertexAttribute) const
{
    for (u32 i = 0; i < m_attributeCount; ++i)
        if (m_attributes[i].VertexAttribute == vertexAttribute)
            return u8(i);
    return 255;
}

} // namespace zorvex::video
