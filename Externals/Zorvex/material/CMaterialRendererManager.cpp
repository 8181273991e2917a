// The registry of material renderers: ids and names, shared materials,
// removal, renaming and the release of what nobody uses.
#include "MaterialRendererCreationState.h"

#include <cstring>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver) : m_driver(driver)
{
    for (u16& id : m_builtInIds)
        id = 0xFFFF;
}

CMaterialRendererManager::~CMaterialRendererManager()
{
    // Renderers held elsewhere outlive the driver: they must not reach it.
    for (u16 id = 0; id < m_renderers.getEntryCount(); ++id)
        if (CMaterialRenderer* renderer = m_renderers.get(id).get())
            renderer->detachDriver();
    m_renderers.clear();
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(u16 id, bool reset)
{
    SProperties* props = getProperties(id);
    if (!props)
        return nullptr;
    if (props->SharedMaterial) {
        if (reset)
            props->SharedMaterial->resetToDefaults();
        return props->SharedMaterial;
    }
    props->SharedMaterial = CMaterial::allocate(m_renderers.get(id), nullptr, 0);
    return props->SharedMaterial;
}

void CMaterialRendererManager::releaseSharedMaterial(u16 id)
{
    SProperties* props = getProperties(id);
    if (!props || !props->SharedMaterial)
        return;
    if (m_renderers.get(id)->getReferenceCount() == 2 && props->SharedMaterial->getReferenceCount() == 1)
        props->SharedMaterial.reset();
}

void CMaterialRendererManager::releaseUnusedSharedMaterials()
{
    for (u16 id : m_renderers.getIdsByName())
        releaseSharedMaterial(id);
}

bool CMaterialRendererManager::removeMaterialRenderer(u16 id, bool force)
{
    const SProperties* props = getProperties(id);
    if (!props)
        return false;
    if (!m_renderers.remove(id, force))
        return false;
    freeBuiltInSlots(id);
    return true;
}

u32 CMaterialRendererManager::removeUnusedMaterialRenderers(bool force)
{
    u32 removed = 0;
    for (u16 id : m_renderers.getIdsByName())
        removed += removeMaterialRenderer(id, force) ? 1 : 0;
    return removed;
}

bool CMaterialRendererManager::renameMaterialRenderer(u16 id, const char* name, bool ownsName)
{
    const SProperties* props = getProperties(id);
    if (!props)
        return false;
    // The fresh properties name no built-in slot; a slot that holds the id
    // keeps naming the renamed renderer until it is removed.
    return m_renderers.rename(id, name, ownsName);
}

void CMaterialRendererManager::releaseUnusedResources()
{
    // The bakers cached per shader go, and with them their baked materials,
    // so that the renderers made for those can be removed afterwards.
    for (u16 id = 0; id < m_renderers.getEntryCount(); ++id) {
        const CMaterialRenderer* renderer = m_renderers.get(id).get();
        if (!renderer)
            continue;
        for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
            const CMaterialRenderer::STechnique& technique = renderer->getTechnique(t);
            for (u8 p = 0; p < technique.PassCount; ++p)
                if (IShader* shader = technique.Passes[p].Shader.get())
                    shader->releaseBatchBaker();
        }
    }
    // So does what the driver keeps of the last material set: the batch's
    // baked material and its copy hold their textures and renderers.
    if (m_driver)
        m_driver->releaseCurrentMaterial();
}

char* CMaterialRendererManager::createUniqueRendererName(const char* base) const
{
    return core::detail::createUniqueName(base ? base : "MaterialRenderer", MAX_NAME_LENGTH,
                                          [this](const char* name) { return m_renderers.getId(name) != 0xFFFF; });
}

u16 CMaterialRendererManager::registerMaterialRenderer(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    if (!renderer || renderer->getID() != getNextFreeId())
        return 0xFFFF;
    const char* own = renderer->getName();
    char* name = createUniqueRendererName(own && *own ? own : "MaterialRenderer");
    if (!name)
        return 0xFFFF;
    const u16 id = m_renderers.insert(name, renderer, true);
    if (id == 0xFFFF)
        delete[] name;
    return id;
}

void CMaterialRendererManager::setBuiltInId(u16 index, u16 id)
{
    if (index >= BUILT_IN_COUNT)
        return;
    if (SProperties* props = getProperties(id)) {
        props->BuiltInIndex = index;
        m_builtInIds[index] = id;
    }
}

void CMaterialRendererManager::freeBuiltInSlots(u16 id)
{
    // One renderer may fill several slots (the null driver's single
    // renderer, the shared fallback for missing effects): a reused id must
    // not pass another renderer off as a built-in.
    for (u16& slot : m_builtInIds)
        if (slot == id)
            slot = 0xFFFF;
}

namespace {

const char* const BuiltInNames[CMaterialRendererManager::BUILT_IN_COUNT + 1] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Cube Map No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Unlit Two Texture Lerp No Matrices",
    "Force Commit Texture",
    nullptr,
};

const char PlaceholderName[] = "**** TODO ****";

} // namespace

const char* const* CMaterialRendererManager::getBuiltInMaterialRendererNames()
{
    return BuiltInNames;
}

u16 CMaterialRendererManager::getBuiltInMaterialRendererID(u16 index)
{
    if (index >= BUILT_IN_COUNT)
        return 0xFFFF;
    if (m_builtInIds[index] != 0xFFFF)
        return m_builtInIds[index];
    // Every missing built-in is loaded together through one database, also
    // on a request for the placeholder, which itself never loads.
    auto missing = [this](u16 i) {
        return m_builtInIds[i] == 0xFFFF && std::memcmp(BuiltInNames[i], PlaceholderName, sizeof PlaceholderName) != 0;
    };
    collada::CColladaDatabase database("./DefaultEffects.bdae", nullptr);
    for (u16 i = 0; i < BUILT_IN_COUNT; ++i) {
        if (!missing(i))
            continue;
        const boost::intrusive_ptr<CMaterialRenderer> renderer =
            database.constructEffect(m_driver, BuiltInNames[i]);
        if (renderer && m_renderers.get(renderer->getID()) == renderer)
            setBuiltInId(i, renderer->getID());
    }
    return m_builtInIds[index];
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(u16 index, u8 technique)
{
    const boost::intrusive_ptr<CMaterialRenderer> renderer = getMaterialRenderer(getBuiltInMaterialRendererID(index));
    if (!renderer || technique >= renderer->getTechniqueCount())
        return nullptr;
    return CMaterial::allocate(renderer, nullptr, technique);
}

} // namespace zorvex::video
