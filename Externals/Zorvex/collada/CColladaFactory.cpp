#include "zorvex/collada/CColladaFactory.h"

#include <cstring>

#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::collada {

namespace {

constexpr std::uint32_t kLightNodeType = scene::makeSceneNodeTypeCode('l', 'g', 'h', 't');
scene::ISceneNode* g_lightSearchRoot = nullptr;

} // namespace

CColladaFactory& getDefaultFactory() {
    static CColladaFactory factory;
    return factory;
}

void setLightSearchRoot(scene::ISceneNode* root) { g_lightSearchRoot = root; }
scene::ISceneNode* getLightSearchRoot() { return g_lightSearchRoot; }

scene::ISceneNode* findLightNode(scene::ISceneNode* start, const char* lightReference) {
    if (!start || !lightReference) return nullptr;
    const char* hash = std::strchr(lightReference, '#');
    scene::ISceneNode* node = start->getSceneNodeFromUID(hash ? hash + 1 : lightReference);
    return node && node->getType() == kLightNodeType ? node : nullptr;
}

std::vector<std::uint32_t> getForceParameterWords(const RecordView<SForce>& force) {
    static const std::int32_t wordCounts[3] = {3, 6, 7};
    if (!force || force->kind < 0 || force->kind > 2) return {};
    const std::int32_t count = wordCounts[force->kind];
    const ListView<std::uint32_t> words = force.array(&SForce::parameters, count);
    if (words.size() != std::uint32_t(count)) return {};
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < words.size(); ++i) out.push_back(*words[i]);
    return out;
}

scene::ISceneNode* CColladaFactory::createLightSceneNode(const CColladaDatabase&, const RecordView<SLight>&) {
    return nullptr;
}

void CColladaFactory::completeEffectList(const CColladaDatabase&, const RecordView<SEffect>&, SEffectList&) {}

core::stringc CColladaFactory::getMaterialRendererName(const CColladaDatabase&, const char* effectId, const char*) {
    return core::stringc(effectId ? effectId : "");
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(const CColladaDatabase&,
                                                                                      video::IVideoDriver*,
                                                                                      const RecordView<SEffect>&,
                                                                                      CRootSceneNode*) {
    return nullptr;
}

SBufferSettings CColladaFactory::getVertexBufferSettings(const CColladaDatabase&, const RecordView<SGeometry>&) {
    return SBufferSettings{};
}

SBufferSettings CColladaFactory::getIndexBufferSettings(const CColladaDatabase&, const RecordView<SGeometry>&) {
    return SBufferSettings{};
}

bool CColladaFactory::shareMeshBuffers(const CColladaDatabase&, const RecordView<SGeometry>&) { return true; }

scene::ISceneNode* CColladaFactory::createCameraSceneNode(const CColladaDatabase&, const RecordView<SCamera>&) {
    return nullptr;
}

scene::ISceneNode* CColladaFactory::createGravityForceSceneNode(const CColladaDatabase&, const RecordView<SForce>&) {
    return nullptr;
}

scene::ISceneNode* CColladaFactory::createWindForceSceneNode(const CColladaDatabase&, const RecordView<SForce>&) {
    return nullptr;
}

scene::ISceneNode* CColladaFactory::createDeflectorForceSceneNode(const CColladaDatabase&, const RecordView<SForce>&) {
    return nullptr;
}

scene::ISceneNode* CColladaFactory::findLightForMaterial(const CColladaDatabase&,
                                                         const boost::intrusive_ptr<video::CMaterial>&, std::uint16_t,
                                                         std::uint32_t, const char* lightReference) {
    return findLightNode(g_lightSearchRoot, lightReference);
}

scene::ISceneNode* CColladaFactory::findLightForMaterialRenderer(const CColladaDatabase&,
                                                                 const boost::intrusive_ptr<video::CMaterialRenderer>&,
                                                                 std::uint16_t, std::uint32_t,
                                                                 const char* lightReference) {
    return findLightNode(g_lightSearchRoot, lightReference);
}

// ---- the root's material side ----------------------------------------------------

void CRootSceneNode::addLightParameter(const boost::intrusive_ptr<video::CMaterial>& material,
                                       std::uint16_t parameterId, std::uint32_t arrayIndex,
                                       const char* lightReference) {
    m_pendingLights.push_back(
        {ELPK_MATERIAL, core::stringc(lightReference ? lightReference : ""), material, nullptr, parameterId, arrayIndex});
}

void CRootSceneNode::addLightParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                       std::uint16_t parameterId, std::uint32_t arrayIndex,
                                       const char* lightReference) {
    m_pendingLights.push_back({ELPK_MATERIAL_RENDERER, core::stringc(lightReference ? lightReference : ""), nullptr,
                               renderer, parameterId, arrayIndex});
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::findMaterial(const char* id) const {
    if (!id) return nullptr;
    for (const auto& material : m_materials) {
        const char* name = material ? material->getName().c_str() : nullptr;
        if (name && std::strcmp(name, id) == 0) return material;
    }
    return nullptr;
}

} // namespace zorvex::collada
