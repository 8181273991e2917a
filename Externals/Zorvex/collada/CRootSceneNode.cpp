// The root of a constructed scene: registries, material and image caches,
// late binding and light-typed parameters.
#include "zorvex/collada/CRootSceneNode.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CSceneManager.h"

namespace zorvex::collada {

namespace {

// Compares pointers only and never dereferences item, so an object already being torn down can
// still be passed. One match goes per call: a pointer registered twice needs two removals, and an
// unknown pointer leaves the list unchanged.
template <class T>
void eraseFirst(std::vector<T*>& list, T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

} // namespace

// The root matches no node record, so the base receives the database with an empty SNode view. Its
// identity comes from the database file name instead, see getUID().
CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CSceneNode(database, RecordView<SNode>()) {}

CRootSceneNode::~CRootSceneNode() {
    // Children go first, while the registries are still intact, so a node destroyed here can still
    // unregister itself. What remains in the lists afterwards is owned elsewhere and has to be
    // told that the root is going away.
    removeAll();
    // Morphing meshes still held elsewhere outlive the scene.
    for (IRootMorphingMesh* mesh : m_morphingMeshes) mesh->onRootDestroyed();
    m_morphingMeshes.clear();
    m_pendingLights.clear();
    m_materialParameters.clear();
    m_lights.clear();
    m_images.clear();
    // Drops only the references counted by this scene; a material still held by someone else lives
    // on.
    m_materials.clear();
    for (IRootParticleSystem* system : m_particleSystems) system->onRootDestroyed();
    m_particleSystems.clear();
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    CSceneNode::serializeAttributes(out, options);
    out->addString("Source", m_database.getFileName());
}

// In mode 0 animation is put off until registration, so a scene outside the view frustum can skip
// it. The cull test runs only when AutomaticCulling is 0; with another value, or without a scene
// manager, the scene is animated every time it registers.
bool CRootSceneNode::onRegisterSceneNode() {
    if (m_animateMode == 0) {
        bool animate = true;
        if (AutomaticCulling == 0 && SceneManager)
            animate = !SceneManager->isBoxCulled(getTransformedBoundingBox(), scene::EAC_FRUSTUM_BOX);
        // Uses the time stored by the last onAnimate(), since registration receives none of its
        // own.
        if (animate) ISceneNode::onAnimate(m_lastAnimateTime);
    }
    return true;
}

// Only mode 1 animates right away. Other modes just refresh the absolute position, and mode 0
// catches up in onRegisterSceneNode() with the time saved here.
void CRootSceneNode::onAnimate(u32 timeMs) {
    if (m_animateMode == 1) ISceneNode::onAnimate(timeMs);
    else updateAbsolutePosition(false);
    m_lastAnimateTime = timeMs;
}

const char* CRootSceneNode::getUID() const { return m_database.getFileName(); }

// The index follows the order in which materials were added or built; an index past the end gives
// null.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(u32 index) {
    return index < m_materials.size() ? m_materials[index].material : nullptr;
}

// ---- registries ---------------------------------------------------------------------

void CRootSceneNode::registerParticleSystem(IRootParticleSystem* node) {
    if (node) m_particleSystems.push_back(node);
}
void CRootSceneNode::unregisterParticleSystem(IRootParticleSystem* node) { eraseFirst(m_particleSystems, node); }
void CRootSceneNode::registerMorphingMesh(IRootMorphingMesh* mesh) {
    if (mesh) m_morphingMeshes.push_back(mesh);
}
void CRootSceneNode::unregisterMorphingMesh(IRootMorphingMesh* mesh) { eraseFirst(m_morphingMeshes, mesh); }
void CRootSceneNode::registerCamera(CCameraSceneNode* camera) {
    if (camera) m_cameras.push_back(camera);
}
void CRootSceneNode::registerLight(CLightSceneNode* light) {
    if (light) m_lights.push_back(light);
}

// Before resolveReferences() has finished, the mesh waits in a queue for bindSkinnedMeshes();
// after that it is bound at once, because no later pass should be needed to pick it up.
void CRootSceneNode::registerSkinnedMesh(IRootSkinnedMesh* mesh) {
    if (!mesh) return;
    if (m_finished) mesh->setRootSceneNode(this);
    else m_skinnedMeshesToBind.push_back(mesh);
}

// Only records the request, as the light may not be registered yet; resolveLightParameters() does
// the assignment. The entry holds a counted reference, so the material stays alive until then.
void CRootSceneNode::addLightParameter(const boost::intrusive_ptr<video::CMaterial>& material,
                                       std::uint16_t parameterId, std::uint32_t arrayIndex,
                                       const char* lightReference) {
    // A null reference is replaced before the string is built, so the resolver can read its first
    // character without a null check.
    m_pendingLights.push_back(
        {ELPK_MATERIAL, core::stringc(lightReference ? lightReference : ""), material, nullptr, parameterId, arrayIndex});
}

void CRootSceneNode::addLightParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                       std::uint16_t parameterId, std::uint32_t arrayIndex,
                                       const char* lightReference) {
    m_pendingLights.push_back({ELPK_MATERIAL_RENDERER, core::stringc(lightReference ? lightReference : ""), nullptr,
                               renderer, parameterId, arrayIndex});
}

// ---- lookups ------------------------------------------------------------------------------

IRootMorphingMesh* CRootSceneNode::getMorphingMesh(const char* id) const {
    if (!id) return nullptr;
    for (IRootMorphingMesh* mesh : m_morphingMeshes) {
        const char* meshId = mesh->getMorphId();
        if (meshId && std::strcmp(meshId, id) == 0) return mesh;
    }
    return nullptr;
}

// Expects the bare id, without a leading '#', and compares case-sensitively. The first registered
// match wins.
CLightSceneNode* CRootSceneNode::findLight(const char* id) const {
    if (!id) return nullptr;
    for (CLightSceneNode* light : m_lights)
        if (std::strcmp(light->getUID(), id) == 0) return light;
    return nullptr;
}

// Unlike the other lookups this one ignores case, so "smoke" finds "Smoke". Systems without a
// scene node or UID are passed over.
IRootParticleSystem* CRootSceneNode::findParticleSystem(const char* id) const {
    if (!id) return nullptr;
    for (IRootParticleSystem* system : m_particleSystems) {
        const char* uid = system->getSceneNode() ? system->getSceneNode()->getUID() : nullptr;
        if (uid && strcasecmp(uid, id) == 0) return system;
    }
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::findMaterial(const char* id) const {
    if (!id) return nullptr;
    for (const SMaterialEntry& entry : m_materials)
        if (entry.id && std::strcmp(entry.id, id) == 0) return entry.material;
    return nullptr;
}

void CRootSceneNode::addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) {
    // The entry's id points into the material's own name; the reference stored beside it keeps
    // that text alive, provided the material is not renamed.
    if (material) m_materials.push_back({material->getName().c_str(), material, CColladaDatabase()});
}

// Builds without consulting the cache, then appends the result. Callers wanting reuse must try
// findMaterial() first. A failed construction leaves no entry behind.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::buildMaterial(const RecordView<SMaterial>& material,
                                                                     video::IVideoDriver* driver,
                                                                     const CColladaDatabase* owner) {
    const CColladaDatabase& database = owner ? *owner : m_database;
    boost::intrusive_ptr<video::CMaterial> built = database.constructMaterial(driver, material, this);
    if (!built) return nullptr;
    // The stored id points into the record's text. When the record comes from another resource
    // file, the entry also carries a copy of that database; an owner on the same file as
    // m_database needs none.
    const bool foreign = owner && owner->getResFile() != m_database.getResFile();
    m_materials.push_back({material.text(&SMaterial::id), built, foreign ? *owner : CColladaDatabase()});
    return built;
}

// The id alone is the cache key: driver and owner matter only on a miss. With a null driver this
// becomes a pure lookup.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getOrCreateMaterial(const RecordView<SMaterial>& material,
                                                                           video::IVideoDriver* driver,
                                                                           const CColladaDatabase* owner) {
    if (!material) return nullptr;
    if (boost::intrusive_ptr<video::CMaterial> cached = findMaterial(material.text(&SMaterial::id))) return cached;
    return driver ? buildMaterial(material, driver, owner) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getOrCreateMaterial(const char* id,
                                                                           video::IVideoDriver* driver) {
    if (boost::intrusive_ptr<video::CMaterial> cached = findMaterial(id)) return cached;
    if (!driver) return nullptr;
    std::uint32_t mask = CColladaDatabase::EL_MATERIALS;
    return buildMaterial(RecordView<SMaterial>(m_database.findRecord(id, mask)), driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterialOrBuild(const char* id,
                                                                          video::IVideoDriver* driver) {
    std::uint32_t mask = CColladaDatabase::EL_MATERIALS;
    return buildMaterial(RecordView<SMaterial>(m_database.findRecord(id, mask)), driver);
}

boost::intrusive_ptr<CImage> CRootSceneNode::getImage(const char* id) {
    if (!id) return nullptr;
    for (const boost::intrusive_ptr<CImage>& image : m_images)
        if (std::strcmp(image->getId(), id) == 0) return image;
    // The false makes the pointer adopt the reference that constructImage() returns instead of
    // adding another, which would leak the image. A failed construction is not cached, so the next
    // request tries again.
    boost::intrusive_ptr<CImage> image(m_database.constructImage(id), false);
    if (image) m_images.push_back(image);
    return image;
}

// Keyed by the address of the animation record, not its id, so later calls must use a view of the
// same record. One animation may drive several materials: two added under it are both updated by a
// single setMaterialParameterTexture() call.
void CRootSceneNode::addMaterialParameter(const RecordView<SAnimation>& animation,
                                          const boost::intrusive_ptr<video::CMaterial>& material,
                                          std::uint16_t parameterId) {
    m_materialParameters[animation.address()].push_back({material, parameterId});
}

void CRootSceneNode::setMaterialParameterTexture(const RecordView<SAnimation>& animation,
                                                 const boost::intrusive_ptr<video::ITexture>& texture) {
    // find() rather than operator[], so an unknown animation does not leave an empty entry in the
    // map.
    auto found = m_materialParameters.find(animation.address());
    if (found == m_materialParameters.end()) return;
    for (CMaterialParameterInfo& info : found->second)
        if (info.material) info.material->setParameter(info.parameterId, 0, texture);
}

// ---- late binding -----------------------------------------------------------------------------

void CRootSceneNode::bindSkinnedMeshes() {
    std::vector<IRootSkinnedMesh*> queue;
    // Swapping empties the member first, so a mesh registered during the loop joins a fresh queue
    // instead of invalidating the one being walked.
    queue.swap(m_skinnedMeshesToBind);
    for (IRootSkinnedMesh* mesh : queue) mesh->setRootSceneNode(this);
}

void CRootSceneNode::bindCameraTargets() {
    for (CCameraSceneNode* camera : m_cameras) {
        const RecordView<SCamera>& record = camera->getRecord();
        const char* url = record ? record.text(&SCamera::target) : nullptr;
        if (!url || !*url) continue;
        // The url's first character is skipped: "#target1" is looked up as "target1".
        camera->setTargetNode(getSceneNodeFromUID(url + 1));
    }
}

void CRootSceneNode::resolveReferences() {
    bindSkinnedMeshes();
    bindCameraTargets();
    // Placed first: a deflector starts from its node's transformation as
    // bound, so its first update must not see the placing as motion.
    updateAbsolutePosition(true);
    // Walks a copy, so a system that registers or unregisters while forces are bound cannot
    // invalidate the iteration.
    for (IRootParticleSystem* system : std::vector<IRootParticleSystem*>(m_particleSystems)) system->bindForces(this);
    recalculateBoundingBox();
    setFlag(scene::ESNF_BOX_STALE, true);
    // Set last: from here on registerSkinnedMesh() binds directly instead of queueing.
    m_finished = true;
}

// Each pending entry gets one attempt. The list is swapped out up front, so entries that fail are
// logged and dropped, and requests added meanwhile wait for the next call.
void CRootSceneNode::resolveLightParameters() {
    std::vector<SPendingLightParameter> pending;
    pending.swap(m_pendingLights);
    CColladaFactory* factory = m_database.getFactory() ? m_database.getFactory() : &getDefaultFactory();
    for (const SPendingLightParameter& p : pending) {
        if (p.kind >= 2) continue;
        scene::ISceneNode* node = nullptr;
        const char* text = p.lightReference.c_str();
        // "#key" is first searched as "key" among the registered lights. If that fails, or there
        // is no '#', the factory gets the full text, '#' included.
        if (text[0] == '#') node = findLight(text + 1);
        if (!node)
            node = p.kind == ELPK_MATERIAL
                       ? factory->findLightForMaterial(m_database, p.material, p.parameterId, p.arrayIndex, text)
                       : factory->findLightForMaterialRenderer(m_database, p.renderer, p.parameterId, p.arrayIndex,
                                                               text);
        // A missing node and a node that is not a light both yield null here and share the error
        // path.
        auto* light = dynamic_cast<scene::CLightSceneNode*>(node);
        if (!light) {
            core::logText("failed to resolve light parameter", ELL_ERROR);
            continue;
        }
        if (p.kind == ELPK_MATERIAL && p.material) p.material->setParameterLight(p.parameterId, p.arrayIndex, light->getLight());
        else if (p.renderer) p.renderer->setParameterLight(p.parameterId, p.arrayIndex, light->getLight());
    }
}

} // namespace zorvex::collada
