// Scene construction: the records of a loaded .bdae file turned into a scene
// graph under a collada root, with meshes, materials, cameras, lights,
// particles, forces and coronas, all built through the database's factory.
#include <cstring>
#include <mutex>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/CCoronasSceneNode.h"
#include "zorvex/collada/CEventsManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSceneNodeAnimator.h"
#include "zorvex/core/log.h"

namespace zorvex::collada {

namespace {

// Nesting deeper than this is taken as a damaged file.
constexpr int kMaxNodeDepth = 256;
// Counted per thread in constructController. The outermost call sees a count of 0 and the
// sixteenth nested one sees 15, so the seventeenth is the first to be refused.
constexpr int kMaxControllerNesting = 16;

// The id a url names: the url without its first character ('#').
const char* urlId(const char* url) { return url && *url ? url + 1 : url; }

// Auto-unload off while a scope builds, under the loading lock for the
// scope's life: another loading thread neither sees the flag off nor turns
// it back on halfway.
class CAutoUnloadPause {
public:
    // The members are set in the order they are declared, so the lock is held before the flag is
    // read and changed.
    CAutoUnloadPause() : m_lock(getLoadingLock()), m_manager(CResFileManager::getInstance()) {
        // With no manager the pause is just the lock. The destructor makes the same test, so the
        // flag is not restored when it was never saved.
        if (m_manager) {
            m_saved = m_manager->getAutoUnload();
            m_manager->setAutoUnload(false);
        }
    }
    // The body runs before the members are destroyed, so the flag goes back while the lock is
    // still held. Pauses may nest: the inner one saves false and restores false, and the outermost
    // puts back the original value.
    ~CAutoUnloadPause() {
        if (m_manager) m_manager->setAutoUnload(m_saved);
    }

private:
    // Must stay the first member: it is taken first and let go last. It has to be recursive
    // because one thread nests these scopes, as when fromFile holds a pause and constructScene
    // locks again, or constructGeometryInstance opens a second pause.
    std::lock_guard<std::recursive_mutex> m_lock;
    CResFileManager* m_manager;
    bool m_saved = false;
};

// Adds a built child to a node and drops the builder's reference.
void adopt(scene::ISceneNode* parent, scene::ISceneNode* child) {
    // A null child is a normal case here: node() and instance() return or pass null for records
    // that can't be built, and the rest of the walk goes on.
    if (!child) return;
    // The parent has to take the child before the builder's reference is dropped, or the drop
    // could destroy the node.
    parent->addChild(child);
    child->drop();
}

// The common path of the FromFile helpers. The return type is whatever the given function returns
// for a database, so one template serves both scene roots and animators. A null file gives null
// before the lock is taken, which lets callers pass a failed lookup straight in.
template <class Build>
auto fromFile(CResFile* file, CColladaFactory* factory, const Build& build) -> decltype(build(CColladaDatabase())) {
    if (!file) return nullptr;
    // Declared before the database so that it is destroyed after it: auto-unload stays off for the
    // whole life of the database.
    CAutoUnloadPause pause;
    CColladaDatabase database(file, factory);
    auto* result = build(database);
    // Comes after the build has finished reading records and before the pause ends. The result is
    // a counted object that the caller now holds.
    database.release();
    return result;
}

// The state of one walk over node records. node() builds a node and calls instance() for whatever
// hangs on it, then calls itself for the children. The depth is counted per branch, while the
// budget is shared by all branches of the walk.
struct SNodeBuild {
    const CColladaDatabase& database;
    video::IVideoDriver* driver;
    // Must not be null, since cameras and lights are registered on it without a test.
    // constructNode refuses a null root, and the scene functions create one or give up before they
    // start a walk.
    CRootSceneNode* root;
    std::size_t budget; // node records left before the walk counts the file as damaged

    // The returned node carries a reference that the caller must hand on, which the walk does
    // through adopt(). Null means that the record was empty, a limit was reached or the factory
    // made nothing.
    scene::ISceneNode* node(const RecordView<SNode>& record, int depth);
    void instance(scene::ISceneNode* node, const RecordView<SNode>& record, const RecordView<SInstance>& instance);
};

} // namespace

// ---- materials of bindings -------------------------------------------------------

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::bindingMaterial(const RecordView<SMaterialBinding>& binding,
                                                                         video::IVideoDriver* driver,
                                                                         CRootSceneNode* root) const {
    if (!binding) return nullptr;
    const char* file = binding.text(&SMaterialBinding::file);
    // A binding with a file name is looked up by url id in that other file; one without is looked
    // up by index in this file. A file that can't be had gives no material, with no fallback to
    // the index.
    if (file && *file) {
        CResFileManager* manager = CResFileManager::getInstance();
        CResFile* other = manager ? manager->getRelative(m_resFile, file, true) : nullptr;
        if (!other) return nullptr;
        const CColladaDatabase owner(other, m_factory);
        const RecordView<SMaterial> material = owner.getMaterial(urlId(binding.text(&SMaterialBinding::url)));
        if (!material) return nullptr;
        // The record lies in the other file, so its database goes along with it. The call below
        // for a material of this file needs no such argument.
        if (root) return root->getOrCreateMaterial(material, driver, &owner);
        return owner.constructMaterial(driver, material, nullptr);
    }
    const RecordView<SMaterial> material = getMaterial(binding->index);
    if (!material) return nullptr;
    // With a root the material goes through the root's store, so it can be shared. Without one,
    // each call constructs a material of its own.
    if (root) return root->getOrCreateMaterial(material, driver);
    return constructMaterial(driver, material, nullptr);
}

// ---- meshes ------------------------------------------------------------------------

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(const RecordView<SGeometry>& geometry,
                                                                video::IVideoDriver* driver) const {
    // Kind 0 is the one kind of geometry built here. The overloads by id and by index rely on this
    // test too: a failed lookup reaches it as an empty record and comes back as null.
    if (!geometry || geometry->kind != 0 || !m_factory) return nullptr;
    return m_factory->createMesh(*this, driver, geometry);
}
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(const char* id, video::IVideoDriver* driver) const {
    return constructGeometry(getGeometry(id), driver);
}
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(std::int32_t i, video::IVideoDriver* driver) const {
    return constructGeometry(getGeometry(i), driver);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(const RecordView<SController>& controller,
                                                                  video::IVideoDriver* driver,
                                                                  CRootSceneNode* root) const {
    if (!controller || !m_factory) return nullptr;
    // Controllers build their sources through here: a chain this deep (or a
    // controller that names itself) is taken as a damaged file.
    static thread_local int nesting = 0;
    // The count is thread-local, so loads on other threads don't use up this thread's levels.
    if (nesting >= kMaxControllerNesting) return nullptr;
    // The destructor takes the level back on each way out, exceptions included. A plain decrement
    // before the returns could be missed and would leave the thread with fewer levels for good.
    struct SNesting {
        SNesting() { ++nesting; }
        ~SNesting() { --nesting; }
    } scope;
    // Kind 1 is a morph and kind 0 a skin; other values give null.
    if (controller->kind == 1) return constructMorphingMesh(controller, driver, root);
    if (controller->kind == 0) return constructSkinnedMesh(controller, driver, root);
    return nullptr;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructMorphingMesh(const RecordView<SController>& controller,
                                                                    video::IVideoDriver* driver,
                                                                    CRootSceneNode* root) const {
    if (!controller || !m_factory) return nullptr;
    boost::intrusive_ptr<IMesh> mesh = m_factory->createMorphingMesh(*this, driver, controller, root);
    // The root gets to know the mesh only if it has the root-side morphing interface. A failed
    // creation needs no test of its own, because dynamic_cast of a null pointer gives null.
    if (root)
        if (auto* morphing = dynamic_cast<IRootMorphingMesh*>(mesh.get())) root->registerMorphingMesh(morphing);
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructSkinnedMesh(const RecordView<SController>& controller,
                                                                   video::IVideoDriver* driver,
                                                                   CRootSceneNode* root) const {
    if (!controller || !m_factory) return nullptr;
    boost::intrusive_ptr<IMesh> mesh = m_factory->createSkinnedMesh(*this, driver, controller, root);
    // The same pattern as for morphing meshes: null or a mesh without the interface is passed
    // over, and the mesh is returned either way.
    if (root)
        if (auto* skinned = dynamic_cast<IRootSkinnedMesh*>(mesh.get())) root->registerSkinnedMesh(skinned);
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructModularSkinnedMesh(const RecordView<SModularSkin>& record,
                                                                          video::IVideoDriver* driver,
                                                                          CRootSceneNode* root) const {
    if (!record || !m_factory) return nullptr;
    // The root is only passed to the factory here. Unlike the morphing and skinned cases, this
    // function registers nothing itself.
    return m_factory->createModularSkinnedMesh(*this, driver, record, root);
}
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(const char* id, video::IVideoDriver* driver,
                                                                  CRootSceneNode* root) const {
    return constructController(getController(id), driver, root);
}
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(std::int32_t i, video::IVideoDriver* driver,
                                                                  CRootSceneNode* root) const {
    return constructController(getController(i), driver, root);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructControllerInstance(const RecordView<SInstanceGeometry>& instance,
                                                                          video::IVideoDriver* driver,
                                                                          CRootSceneNode* root,
                                                                          bool deferPreparation) const {
    if (!instance || !m_factory) return nullptr;
    // The url is resolved in this file, so "#body" looks for the controller with the id "body".
    boost::intrusive_ptr<IMesh> mesh =
        constructController(getController(urlId(instance.text(&SInstanceGeometry::url))), driver, root);
    if (!mesh) return nullptr;
    // The place of a binding in the list is also the material slot of the mesh: binding 0 sets
    // slot 0, and so on.
    const ListView<SMaterialBinding> bindings = instance.list(&SInstanceGeometry::bindings);
    // First pass: materials without attribute maps, so that they are in place when the buffers are
    // set up. The maps are made from the mesh and follow in a second pass.
    for (std::uint32_t i = 0; i < bindings.size(); ++i)
        mesh->setMaterial(i, bindingMaterial(bindings[i], driver, root), nullptr);
    // Must stay between the two passes. The node walk passes true for deferPreparation.
    mesh->initBuffers(driver, deferPreparation);
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        // Read back from the mesh instead of resolving the binding again, so that the map is made
        // for the very material the slot holds and no second one is constructed.
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
        mesh->setMaterial(i, material,
                          m_factory->createMaterialVertexAttributeMap(*this, bindings[i], mesh.get(), material.get(), i,
                                                                      false));
    }
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometryInstance(const RecordView<SInstanceGeometry>& instance,
                                                                        video::IVideoDriver* driver,
                                                                        CRootSceneNode* root) const {
    if (!instance || !m_factory) return nullptr;
    const char* id = urlId(instance.text(&SInstanceGeometry::url));
    boost::intrusive_ptr<IMesh> mesh;
    const char* file = instance.text(&SInstanceGeometry::file);
    // The geometry may live in another file, named relative to this one. Only the geometry comes
    // from there: the bindings further down are still resolved against this file.
    if (file && *file) {
        CResFileManager* manager = CResFileManager::getInstance();
        CResFile* other = manager ? manager->getRelative(m_resFile, file, true) : nullptr;
        if (!other) {
            core::logText("File not found", ELL_ERROR);
            core::logText(file, ELL_ERROR);
            return nullptr;
        }
        // Keeps auto-unload off until the end of this branch, while the mesh is being built from
        // the other file's records.
        CAutoUnloadPause pause;
        CColladaDatabase owner(other, m_factory);
        const RecordView<SGeometry> geometry = owner.getGeometry(id);
        // The kind is tested here because this path calls the factory directly and so skips the
        // test in constructGeometry. The owner is passed as the database since the geometry's data
        // belongs to its file.
        if (geometry && geometry->kind == 0) mesh = m_factory->createMesh(owner, driver, geometry);
        // Reached both when the id is unknown and when the geometry was found but no mesh came of
        // it. The log gets the message, the file and the id as three entries.
        if (!mesh) {
            core::logText("Geometry not found", ELL_ERROR);
            core::logText(file, ELL_ERROR);
            core::logText(id ? id : "", ELL_ERROR);
            return nullptr;
        }
    } else {
        mesh = constructGeometry(getGeometry(id), driver);
    }
    if (!mesh) return nullptr;
    const ListView<SMaterialBinding> bindings = instance.list(&SInstanceGeometry::bindings);
    // One pass is enough here, unlike for controllers: no buffer set-up lies between setting a
    // material and making its map.
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = bindingMaterial(bindings[i], driver, root);
        mesh->setMaterial(i, material,
                          m_factory->createMaterialVertexAttributeMap(*this, bindings[i], mesh.get(), material.get(), i,
                                                                      false));
    }
    return mesh;
}

// ---- particle and coronas instances --------------------------------------------------

namespace {

// Builds each binding's material of this file into the root's cache and
// hands it to the particle node.
void addParticleMaterials(const CColladaDatabase& database, const RecordView<SInstanceGeometry>& instance,
                          video::IVideoDriver* driver, CRootSceneNode* root, scene::ISceneNode* node) {
    // Null if the node is no particle system. The materials are then still built, but not handed
    // over.
    auto* system = dynamic_cast<IRootParticleSystem*>(node);
    for (RecordView<SMaterialBinding> binding : instance.list(&SInstanceGeometry::bindings)) {
        const RecordView<SMaterial> record = database.getMaterial(binding->index);
        boost::intrusive_ptr<video::CMaterial> material =
            root ? root->buildMaterial(record, driver) : database.constructMaterial(driver, record, nullptr);
        // A binding without a usable material is skipped, so the system's materials can be fewer
        // than the bindings.
        if (material && system) system->addMaterial(material);
    }
}

} // namespace

scene::ISceneNode* CColladaDatabase::constructEmitterInstance(const RecordView<SInstanceGeometry>& instance,
                                                              video::IVideoDriver* driver, CRootSceneNode* root) const {
    if (!instance || !m_factory) return nullptr;
    const RecordView<SEmitter> emitter = getEmitter(urlId(instance.text(&SInstanceGeometry::url)));
    if (!emitter) return nullptr;
    // The braces name a place in the same image, 0x18 bytes past the start of the instance record:
    // an instance at offset 0x100 gives 0x118. A change to the layout of SInstanceGeometry must be
    // checked against this number.
    scene::ISceneNode* node =
        m_factory->createParticleSystemSceneNode(*this, driver, emitter, {instance.image(), instance.offset() + 0x18}, root);
    if (node) addParticleMaterials(*this, instance, driver, root, node);
    return node;
}

scene::ISceneNode* CColladaDatabase::constructParticleSystemInstance(const RecordView<SInstanceGeometry>& instance,
                                                                     video::IVideoDriver* driver,
                                                                     CRootSceneNode* root) const {
    if (!instance || !m_factory) return nullptr;
    const RecordView<SParticleSystem> system = getParticleSystem(urlId(instance.text(&SInstanceGeometry::url)));
    if (!system) return nullptr;
    // Takes the same place 0x18 bytes into the instance record as constructEmitterInstance, so the
    // two must be changed together.
    scene::ISceneNode* node = m_factory->createNewParticleSystemSceneNode(
        *this, driver, system, {instance.image(), instance.offset() + 0x18}, root);
    if (node) addParticleMaterials(*this, instance, driver, root, node);
    return node;
}

scene::ISceneNode* CColladaDatabase::constructCoronasInstance(const RecordView<SInstanceGeometry>& instance,
                                                              video::IVideoDriver* driver, CRootSceneNode* root) const {
    if (!instance || !m_factory) return nullptr;
    const RecordView<SCorona> corona = getCorona(urlId(instance.text(&SInstanceGeometry::url)));
    if (!corona) return nullptr;
    scene::ISceneNode* node = m_factory->createCoronasSceneNode(*this, driver, corona, root);
    // Null both for a failed creation and for a factory that returns another type of node. In the
    // second case the node is still returned, without materials.
    auto* coronas = dynamic_cast<CCoronasSceneNode*>(node);
    if (coronas)
        for (RecordView<SMaterialBinding> binding : instance.list(&SInstanceGeometry::bindings)) {
            const RecordView<SMaterial> record = getMaterial(binding->index);
            // No slot is given: with several bindings the node is set once for each, in list
            // order.
            coronas->setMaterial(root ? root->getOrCreateMaterial(record, driver)
                                      : constructMaterial(driver, record, nullptr));
        }
    return node;
}

// ---- nodes -------------------------------------------------------------------------------

void SNodeBuild::instance(scene::ISceneNode* node, const RecordView<SNode>& record,
                          const RecordView<SInstance>& instanceRecord) {
    CColladaFactory* factory = database.getFactory();
    // The record is read as a geometry instance whatever the kind, because the url and the
    // rendering layer are needed before the switch. An instance without a record adds nothing.
    const RecordView<SInstanceGeometry> instance = instanceRecord.followAs<SInstanceGeometry>(&SInstance::record);
    if (!instance) return;
    const char* id = urlId(instance.text(&SInstanceGeometry::url));
    // Null if the node has no extra data. It is a bare pointer and not a copy, and goes to the
    // factory calls for mesh nodes.
    const void* extra = record ? RecordView<std::uint8_t>(followSlot(record.field(&SNode::extra))).get() : nullptr;
    const s32 layer = instance->renderingLayer;
    scene::ISceneNode* child = nullptr;
    switch (instanceRecord->kind) {
    case EIT_CAMERA:
        child = database.constructCamera(database.getCamera(id));
        // A null child fails the cast, so a camera that could not be built is not registered.
        if (auto* camera = dynamic_cast<CCameraSceneNode*>(child)) root->registerCamera(camera);
        break;
    case EIT_CONTROLLER: {
        const boost::intrusive_ptr<IMesh> mesh = database.constructControllerInstance(instance, driver, root, true);
        if (!mesh) break;
        // The mesh that was built decides the type of node, not the record. A morphing mesh on its
        // own therefore gets a plain mesh node, and a skinned one the skinned node.
        const std::uint32_t kind = mesh->getMeshKind();
        child = kind == IMesh::EMK_SKINNED || kind == IMesh::EMK_MODULAR_SKINNED
                    ? factory->createSkinnedMeshSceneNode(database, mesh, extra)
                    : factory->createMeshSceneNode(database, mesh, extra);
        if (child) {
            child->setRenderingLayer(layer);
            // Set for controllers and modular skins alike; plain geometry below keeps the culling
            // its node was created with.
            child->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        }
        break;
    }
    case EIT_GEOMETRY: {
        const boost::intrusive_ptr<IMesh> mesh = database.constructGeometryInstance(instance, driver, root);
        if (mesh) child = factory->createMeshSceneNode(database, mesh, extra);
        if (child) child->setRenderingLayer(layer);
        break;
    }
    case EIT_LIGHT:
        child = database.constructLight(database.getLight(id));
        if (auto* light = dynamic_cast<CLightSceneNode*>(child)) root->registerLight(light);
        break;
    case EIT_EMITTER:
    case EIT_PARTICLE_SYSTEM:
        // Both kinds end in the same steps and differ only in which function builds the node.
        child = instanceRecord->kind == EIT_EMITTER ? database.constructEmitterInstance(instance, driver, root)
                                                    : database.constructParticleSystemInstance(instance, driver, root);
        if (child) {
            child->setRenderingLayer(layer);
            // Has to follow the construction, which has already added the materials whose tracks
            // are bound here.
            if (auto* system = dynamic_cast<IRootParticleSystem*>(child)) system->bindMaterialTracks();
        }
        break;
    case EIT_CORONAS:
        child = database.constructCoronasInstance(instance, driver, root);
        break;
    case EIT_FORCE:
        child = database.constructForce(database.getForce(id));
        break;
    case EIT_MODULAR_SKIN: {
        // Follows the same slot a second time, now as a modular skin record. The geometry view
        // from above serves only for the layer in this case.
        const boost::intrusive_ptr<IMesh> mesh = database.constructModularSkinnedMesh(
            instanceRecord.followAs<SModularSkin>(&SInstance::record), driver, root);
        if (mesh) child = factory->createModularSkinnedMeshSceneNode(database, mesh, extra);
        if (child) {
            child->setRenderingLayer(layer);
            child->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        }
        break;
    }
    // Kinds without a case, EIT_VISUAL_SCENE among them, leave the child null, and adopt() passes
    // over it.
    default:
        break;
    }
    adopt(node, child);
}

scene::ISceneNode* SNodeBuild::node(const RecordView<SNode>& record, int depth) {
    // The top node has depth 0, so a node at depth 256 is still built and one at 257 is not. The
    // depth limit stops a record that is its own descendant; the budget stops wide repetition,
    // which can grow huge while staying shallow.
    if (!record || depth > kMaxNodeDepth || budget == 0) return nullptr;
    // Taken before the factory is called, so records that yield no node count as well.
    --budget;
    CColladaFactory* factory = database.getFactory();
    scene::ISceneNode* node = record.follow(&SNode::billboard) ? factory->createBillboardSceneNode(database, record)
                                                               : factory->createSceneNode(database, record);
    // Without a node there is nothing to hang the instances and children on, so the whole branch
    // is left out.
    if (!node) return nullptr;
    // Instances become child nodes of this node and are added before the child records, so they
    // come first among its children.
    for (RecordView<SInstance> instance : record.list(&SNode::instances)) this->instance(node, record, instance);
    const SNode& n = *record;
    node->setName(record.text(&SNode::name));
    node->setPosition(core::vector3df(n.position[0], n.position[1], n.position[2]));
    node->setRotation(core::quaternion(n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]));
    node->setScale(core::vector3df(n.scale[0], n.scale[1], n.scale[2]));
    node->setVisible(n.visible != 0);
    // A child that can't be built is skipped and its siblings are still tried. Once the budget is
    // used up, each further call returns at once.
    for (RecordView<SNode> child : record.list(&SNode::children)) adopt(node, this->node(child, depth + 1));
    return node;
}

namespace {

// An upper bound on the node records the file can hold: how many fit into the main part, plus one,
// plus how many fit into each chunk. If SNode took 100 bytes, a main part of 1050 and one chunk of
// 250 would give 10 + 1 + 2 = 13.
std::size_t nodeBudget(const CResFile& file) {
    std::size_t budget = file.getImage().mainSize / sizeof(SNode) + 1;
    for (const res::SResourceChunk& chunk : file.getImage().chunks) budget += chunk.size / sizeof(SNode);
    return budget;
}

} // namespace

scene::ISceneNode* CColladaDatabase::constructNode(const RecordView<SNode>& node, video::IVideoDriver* driver,
                                                   CRootSceneNode* root) const {
    // A root is required here, since cameras, lights and meshes register on it. The node is not
    // added to that root: the caller gets it with its reference and must place it, as
    // constructNodeTree does.
    if (!node || !m_resFile || !m_factory || !root) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    SNodeBuild build{*this, driver, root, nodeBudget(*m_resFile)};
    return build.node(node, 0);
}

namespace {

// The nodes of a visual scene into the root, from the build's budget.
void fillVisualScene(SNodeBuild& build, const RecordView<SVisualScene>& scene, CRootSceneNode* root) {
    // Set for each scene that is filled in, so a root given by the caller is renamed too.
    root->setName(scene.text(&SVisualScene::name));
    for (RecordView<SNode> node : scene.list(&SVisualScene::nodes)) adopt(root, build.node(node, 0));
}

} // namespace

CRootSceneNode* CColladaDatabase::constructVisualScene(const RecordView<SVisualScene>& scene,
                                                       video::IVideoDriver* driver, CRootSceneNode* root) const {
    if (!scene || !m_resFile || !m_factory) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // A root given by the caller is filled further; otherwise a new one is made. References are
    // not resolved here, which leaves room for adding more to the same root first.
    if (!root) root = m_factory->createRootSceneNode(*this);
    if (!root) return nullptr;
    SNodeBuild build{*this, driver, root, nodeBudget(*m_resFile)};
    fillVisualScene(build, scene, root);
    return root;
}
CRootSceneNode* CColladaDatabase::constructVisualScene(std::int32_t i, video::IVideoDriver* driver,
                                                       CRootSceneNode* root) const {
    return constructVisualScene(getVisualScene(i), driver, root);
}
CRootSceneNode* CColladaDatabase::constructVisualScene(const char* id, video::IVideoDriver* driver,
                                                       CRootSceneNode* root) const {
    return constructVisualScene(getVisualScene(id), driver, root);
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver) const {
    if (!m_resFile || !m_factory || !getRoot()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // Must be matched by the ProfileEnd below, so a failed root skips the block instead of
    // returning early.
    core::ProfileBegin("constructScene");
    CRootSceneNode* root = m_factory->createRootSceneNode(*this);
    if (root) {
        // One budget for every visual scene the instances name: a file that
        // names one scene many times builds no more nodes than it holds.
        SNodeBuild build{*this, driver, root, nodeBudget(*m_resFile)};
        for (RecordView<SInstance> instance : getSceneInstances()) {
            if (instance->kind != EIT_VISUAL_SCENE) continue;
            // The url is tested before its first character is skipped: "#main" looks for "main",
            // while a null or empty url gives an empty record and the instance is passed over.
            const char* url = instance.followAs<SInstanceHead>(&SInstance::record).text(&SInstanceHead::url);
            const RecordView<SVisualScene> scene = url && *url ? getVisualScene(url + 1) : RecordView<SVisualScene>();
            if (scene) fillVisualScene(build, scene, root);
        }
        // Runs once, after all scenes are in, so that both steps see the finished graph.
        root->resolveReferences();
        root->resolveLightParameters();
    }
    core::ProfileEnd("constructScene");
    return root;
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, bool attachAnimator) const {
    CRootSceneNode* root = constructScene(driver);
    if (!root || !attachAnimator) return root;
    // Null is normal for a file with nothing to animate; the scene is then returned without an
    // animator.
    if (CSceneNodeAnimator* animator = constructAnimator()) {
        root->addAnimator(animator);
        // Gives up the reference from the construction, after the root has been given the
        // animator.
        animator->drop();
    }
    return root;
}

CSceneNodeAnimator* CColladaDatabase::constructAnimator() const {
    const RecordView<SCollada> root = getRoot();
    if (!m_resFile || !m_factory || !root) return nullptr;
    const ListView<SAnimation> animations = root.list(&SCollada::animations);
    const RecordView<SEventTrack> events = root.follow(&SCollada::events);
    bool animatedImage = false;
    // A single image whose notLoaded is 1 is enough to need an animator, even if the file has no
    // animations.
    for (RecordView<SImage> image : root.list(&SCollada::images)) animatedImage |= image->notLoaded == 1;
    if (animations.empty() && !animatedImage && !events) return nullptr;
    CSceneNodeAnimator* animator = m_factory->createSceneNodeAnimator(*this, getAnimationClips());
    if (!animator) return nullptr;
    // Animations without a track are left out by the animator.
    for (RecordView<SAnimation> animation : animations) animator->addAnimation(animation);
    // Starts without a manager; one is set below only if the file has an event track.
    animator->setEventsManager(nullptr);
    if (events) {
        // The callback and its data are taken from the animator, which must therefore exist before
        // the manager.
        CEventsManager* manager =
            new CEventsManager(events, animator->getEventsCallback(), animator->getEventsCallbackData());
        animator->setEventsManager(manager);
        manager->drop();
    }
    return animator;
}

CRootSceneNode* CColladaDatabase::constructNodeTree(const RecordView<SNode>& node, video::IVideoDriver* driver) const {
    if (!node || !m_resFile || !m_factory) return nullptr;
    // constructNode takes the loading lock again on this thread, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    CRootSceneNode* root = m_factory->createRootSceneNode(*this);
    if (!root) return nullptr;
    // If the node can't be built, the root is still returned, without that child.
    adopt(root, constructNode(node, driver, root));
    root->resolveReferences();
    return root;
}

CRootSceneNode* CColladaDatabase::constructNodeTree(const char* nodeId, video::IVideoDriver* driver) const {
    // An unknown id arrives as an empty record and gives null.
    return constructNodeTree(findNode(nodeId), driver);
}

// ---- static helpers --------------------------------------------------------------------------

CRootSceneNode* CColladaDatabase::constructSceneFromFile(const char* fileName, video::IVideoDriver* driver,
                                                         bool attachAnimator, CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    // A missing manager, a null name and a failed lookup all end as a null file, for which
    // fromFile returns null. Capturing by reference is fine because the function runs before
    // fromFile returns.
    return fromFile(manager && fileName ? manager->get(fileName) : nullptr, factory,
                    [&](const CColladaDatabase& database) { return database.constructScene(driver, attachAnimator); });
}

CRootSceneNode* CColladaDatabase::constructSceneFromFile(io::IReadFile* file, bool keepInMemory,
                                                         video::IVideoDriver* driver, bool attachAnimator,
                                                         CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    return fromFile(manager && file ? manager->get(file, keepInMemory) : nullptr, factory,
                    [&](const CColladaDatabase& database) { return database.constructScene(driver, attachAnimator); });
}

CRootSceneNode* CColladaDatabase::constructSceneFromReadFile(io::IReadFile* file, video::IVideoDriver* driver,
                                                             bool attachAnimator, CColladaFactory* factory) {
    // Passes false for keepInMemory.
    return constructSceneFromFile(file, false, driver, attachAnimator, factory);
}

CRootSceneNode* CColladaDatabase::constructSceneFromFile(const char* fileName, video::IVideoDriver* driver,
                                                         CColladaFactory* factory) {
    // The form without the flag attaches an animator.
    return constructSceneFromFile(fileName, driver, true, factory);
}

CSceneNodeAnimator* CColladaDatabase::constructAnimatorFromFile(const char* fileName, CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    // No scene is built here: the animator comes back on its own, and the caller holds its
    // reference.
    return fromFile(manager && fileName ? manager->get(fileName) : nullptr, factory,
                    [](const CColladaDatabase& database) { return database.constructAnimator(); });
}

CSceneNodeAnimator* CColladaDatabase::constructAnimatorFromFile(io::IReadFile* file, bool keepInMemory,
                                                               CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    return fromFile(manager && file ? manager->get(file, keepInMemory) : nullptr, factory,
                    [](const CColladaDatabase& database) { return database.constructAnimator(); });
}

CSceneNodeAnimator* CColladaDatabase::constructAnimatorFromFile(io::IReadFile* file, CColladaFactory* factory) {
    return constructAnimatorFromFile(file, false, factory);
}

CRootSceneNode* CColladaDatabase::constructNodeTreeFromFile(const char* fileName, const char* nodeId,
                                                            video::IVideoDriver* driver, CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    // Null can mean that the file was not found or that it has no node with this id; the caller
    // can't tell the two apart.
    return fromFile(manager && fileName ? manager->get(fileName) : nullptr, factory,
                    [&](const CColladaDatabase& database) { return database.constructNodeTree(nodeId, driver); });
}

CRootSceneNode* CColladaDatabase::constructNodeTreeFromFile(io::IReadFile* file, bool keepInMemory, const char* nodeId,
                                                            video::IVideoDriver* driver, CColladaFactory* factory) {
    CResFileManager* manager = CResFileManager::getInstance();
    return fromFile(manager && file ? manager->get(file, keepInMemory) : nullptr, factory,
                    [&](const CColladaDatabase& database) { return database.constructNodeTree(nodeId, driver); });
}

CRootSceneNode* CColladaDatabase::constructNodeTreeFromFile(io::IReadFile* file, const char* nodeId,
                                                            video::IVideoDriver* driver, CColladaFactory* factory) {
    return constructNodeTreeFromFile(file, false, nodeId, driver, factory);
}

RecordView<SMaterial> CColladaDatabase::getMaterialOfFile(const CColladaDatabase& database, const char* fileName,
                                                          const char* materialId) {
    CResFileManager* manager = CResFileManager::getInstance();
    // The name is taken relative to the given database's file, as for the bindings.
    CResFile* file = manager && fileName ? manager->getRelative(database.getResFile(), fileName, true) : nullptr;
    if (!file) return {};
    CAutoUnloadPause pause;
    const CColladaDatabase other(file, database.getFactory());
    // The id is used as it is, without a leading '#': a caller that has a url must strip the first
    // character itself.
    return other.getMaterial(materialId);
}

} // namespace zorvex::collada
