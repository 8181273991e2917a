// The material-side services the driver core uses: lights, material
// instances and the global material parameters.
#include <cstring>
#include <new>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

// ---------------------------------------------------------------------------
// CLight

boost::intrusive_ptr<CLight> CLight::allocate()
{
    // The count is not touched here. The intrusive_ptr built on return takes the first reference
    // through intrusive_ptr_add_ref(), so the raw pointer must not be handed out or deleted before
    // that.
    CLight* light = new (memory::EMH_DEFAULT) CLight();
    // Points the light at the transformation stored inside itself, so Transformation is already
    // usable when the caller receives the light. The address belongs to this one object and would
    // dangle if it were copied into a light that lives longer.
    light->Transformation = &light->m_ownTransformation;
    return boost::intrusive_ptr<CLight>(light);
}

void intrusive_ptr_add_ref(const CLight* light)
{
    // The count changes through a pointer to const, so sharing a light does not count as modifying
    // it.
    ++light->m_referenceCount;
}

void intrusive_ptr_release(const CLight* light)
{
    // Whoever takes the count to zero deletes the light, so an object managed this way must come
    // from the heap, as allocate() provides, and never from the stack.
    if (--light->m_referenceCount == 0)
        delete light;
}

// ---------------------------------------------------------------------------
// CMaterial

boost::intrusive_ptr<CMaterial> CMaterial::allocate(IVideoDriver* driver, u16 rendererId, u8 technique)
{
    CMaterial* material = new (memory::EMH_DEFAULT) CMaterial();
    material->m_driver = driver;
    material->m_rendererId = rendererId;
    material->m_technique = technique;
    return boost::intrusive_ptr<CMaterial>(material);
}

// Tells the driver that the material is going away. The driver given to allocate() must therefore
// still be usable when the last reference is dropped; a material allocated with a null driver
// skips the notice.
CMaterial::~CMaterial()
{
    if (m_driver)
        m_driver->onMaterialDestroyed(this);
}

void intrusive_ptr_add_ref(const CMaterial* material)
{
    ++material->m_referenceCount;
}

void intrusive_ptr_release(const CMaterial* material)
{
    if (--material->m_referenceCount == 0)
        delete material;
}

// ---------------------------------------------------------------------------
// CGlobalMaterialParameterManager

u16 CGlobalMaterialParameterManager::addParameter(const char* name, u8 semantic, u8 valueType,
                                                  u32 arraySize, u8 semanticIndex)
{
    // Empty names are refused because an empty Name marks a removed slot in this table.
    if (!name || !*name) {
        core::logText("invalid parameter name", ELL_ERROR);
        return 0xffff;
    }
    // The check against ESPVT_COUNT must come before the size table is indexed with valueType
    // further down.
    if (semantic == 255 || valueType == 255 || valueType >= ESPVT_COUNT)
        return 0xffff;
    // Adding a name twice gives back the first id. The existing definition keeps its type, array
    // size and offset, whatever the second call asks for.
    const u16 existing = getParameterID(name);
    if (existing != 0xffff) {
        core::logTextWithHint("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    // Ids are 16 bits wide and 0xffff means "no parameter", so the highest id ever given out is
    // 0xfffe.
    if (m_definitions.size() >= 0xffff)
        return 0xffff;
    SDefinition def;
    def.Name = name;
    def.Semantic = semantic;
    def.ValueType = valueType;
    def.ArraySize = arraySize;
    def.SemanticIndex = semanticIndex;
    def.Offset = m_nextOffset;
    // Advances by the size of the whole array: with a type size of 4 and three elements, the next
    // parameter starts 12 further on. Removing a parameter does not give its space back.
    m_nextOffset += ShaderParameterValueTypeSizes[valueType] * arraySize;
    m_definitions.push_back(def);
    // m_values runs parallel to m_definitions, and the same id indexes both, so the two must grow
    // together.
    m_values.emplace_back(arraySize);
    return u16(m_definitions.size() - 1);
}

u16 CGlobalMaterialParameterManager::getParameterID(const char* name) const
{
    if (!name)
        return 0xffff;
    // A linear search by name. Removed slots have an empty name and are skipped, so a removed
    // parameter can be added again and then gets a new id.
    for (std::size_t i = 0; i < m_definitions.size(); ++i)
        if (!m_definitions[i].Name.empty() && m_definitions[i].Name == name)
            return u16(i);
    return 0xffff;
}

const CGlobalMaterialParameterManager::SDefinition*
CGlobalMaterialParameterManager::getDefinition(u16 id) const
{
    // An id past the end and an id whose parameter was removed look the same to the caller: both
    // give null.
    if (id >= m_definitions.size() || m_definitions[id].Name.empty())
        return nullptr;
    return &m_definitions[id];
}

void CGlobalMaterialParameterManager::grabParameter(u16 id)
{
    // An id outside the table, 0xffff included, is ignored here because the table never grows that
    // far.
    if (id < m_definitions.size())
        ++m_definitions[id].UseCount;
}

void CGlobalMaterialParameterManager::dropParameter(u16 id)
{
    // The test against zero keeps the unsigned count from wrapping. Reaching zero removes nothing
    // yet; the slot stays until removeUnusedParameters() runs.
    if (id < m_definitions.size() && m_definitions[id].UseCount > 0)
        --m_definitions[id].UseCount;
}

u32 CGlobalMaterialParameterManager::getUseCount(u16 id) const
{
    return id < m_definitions.size() ? m_definitions[id].UseCount : 0;
}

void CGlobalMaterialParameterManager::removeUnusedParameters()
{
    // Slots are emptied rather than erased so that the other ids stay valid: with ids 0, 1 and 2,
    // removing 1 leaves 2 where it was.
    for (std::size_t i = 0; i < m_definitions.size(); ++i)
        if (m_definitions[i].UseCount == 0 && !m_definitions[i].Name.empty()) {
            m_definitions[i].Name.clear();
            // Clearing the values also lets go of the lights they reference.
            m_values[i].clear();
        }
}

const CGlobalMaterialParameterManager::SValue*
CGlobalMaterialParameterManager::value(u16 id, u32 index, u8 valueType) const
{
    // The single gate for the typed getters and setters. The id is checked first, the type must
    // match exactly, and index must lie below ArraySize, the number of values addParameter() made
    // for this id.
    const SDefinition* def = getDefinition(id);
    if (!def || def->ValueType != valueType || index >= def->ArraySize)
        return nullptr;
    return &m_values[id][index];
}

bool CGlobalMaterialParameterManager::setParameterLight(u16 id, u32 index,
                                                        const boost::intrusive_ptr<CLight>& light)
{
    // value() is const so that getters and setters can share its checks. Casting the const away is
    // valid because this method itself works on a non-const manager.
    SValue* v = const_cast<SValue*>(value(id, index, ESPVT_LIGHT));
    if (!v)
        return false;
    v->Light = light;
    return true;
}

bool CGlobalMaterialParameterManager::setParameterSColor(u16 id, u32 index, const SColor& color)
{
    SValue* v = const_cast<SValue*>(value(id, index, ESPVT_COLOR));
    if (!v)
        return false;
    v->Color = color;
    return true;
}

bool CGlobalMaterialParameterManager::setParameterSColorf(u16 id, u32 index, const SColorf& color)
{
    SValue* v = const_cast<SValue*>(value(id, index, ESPVT_COLORF));
    if (!v)
        return false;
    v->Colorf = color;
    return true;
}

bool CGlobalMaterialParameterManager::setParameterVector2(u16 id, u32 index,
                                                          const core::vector2d<f32>& vec)
{
    SValue* v = const_cast<SValue*>(value(id, index, ESPVT_FLOAT2));
    if (!v)
        return false;
    v->Vector2 = vec;
    return true;
}

bool CGlobalMaterialParameterManager::setParameterFloat(u16 id, u32 index, f32 f)
{
    SValue* v = const_cast<SValue*>(value(id, index, ESPVT_FLOAT));
    if (!v)
        return false;
    v->Float = f;
    return true;
}

const boost::intrusive_ptr<CLight>& CGlobalMaterialParameterManager::getParameterLight(u16 id,
                                                                                     u32 index) const
{
    // The method returns a reference, so a failed lookup needs a lasting empty pointer to refer
    // to.
    static const boost::intrusive_ptr<CLight> none;
    const SValue* v = value(id, index, ESPVT_LIGHT);
    return v ? v->Light : none;
}

SColor CGlobalMaterialParameterManager::getParameterSColor(u16 id, u32 index) const
{
    const SValue* v = value(id, index, ESPVT_COLOR);
    return v ? v->Color : SColor();
}

SColorf CGlobalMaterialParameterManager::getParameterSColorf(u16 id, u32 index) const
{
    const SValue* v = value(id, index, ESPVT_COLORF);
    return v ? v->Colorf : SColorf();
}

core::vector2d<f32> CGlobalMaterialParameterManager::getParameterVector2(u16 id, u32 index) const
{
    const SValue* v = value(id, index, ESPVT_FLOAT2);
    return v ? v->Vector2 : core::vector2d<f32>();
}

f32 CGlobalMaterialParameterManager::getParameterFloat(u16 id, u32 index) const
{
    const SValue* v = value(id, index, ESPVT_FLOAT);
    return v ? v->Float : 0.f;
}

} // namespace zorvex::video
