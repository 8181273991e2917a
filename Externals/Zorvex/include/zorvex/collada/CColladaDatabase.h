#pragma once
// The handle through which everything uses one loaded .bdae file: one
// reference on the file's CResFile and the factory that builds run-time
// objects for it. Answers lookups of records by index and by id, finds
// animations by their target, gives the file's default value of an animation
// target and builds single objects (material renderers, materials, images,
// and the scene nodes of cameras, lights, particles, forces and coronas)
// through the factory. Index arguments are checked: out of range gives null.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/RecordView.h"
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex {
namespace video {
class CMaterial;
class CMaterialRenderer;
class IVideoDriver;
class ITexture;
} // namespace video
namespace scene {
class ISceneNode;
}
} // namespace zorvex

namespace zorvex::collada {

class CColladaFactory;
class CRootSceneNode;
class CSceneNodeAnimator;
class CImage;
class IMesh;

// The name of an effect parameter's setting type ("int" to "technique");
// "unknown" outside 0 to 20.
const char* getEffectParameterTypeName(std::int32_t type);
// Whether a setting type may be written to a shader parameter of that value
// type (a setting type outside 0 to 20 never may).
bool isEffectParameterTypeCompatible(std::int32_t type, std::uint8_t valueType);

class CColladaDatabase {
public:
    CColladaDatabase() = default;
    // A null factory stands for the default factory.
    CColladaDatabase(const char* fileName, CColladaFactory* factory);
    // A file named relative to the folder of another database's file.
    CColladaDatabase(const CColladaDatabase& other, const char* fileName, CColladaFactory* factory);
    CColladaDatabase(io::IReadFile* file, bool keepInMemory, CColladaFactory* factory);
    CColladaDatabase(io::IReadFile* file, CColladaFactory* factory);
    // A handle on a file already held (one more reference).
    CColladaDatabase(CResFile* file, CColladaFactory* factory);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    ~CColladaDatabase() { release(); }

    // Drops the file reference; with auto-unload set, a file that only the
    // manager holds afterwards is unloaded.
    void release();

    explicit operator bool() const { return m_resFile != nullptr; }
    CResFile* getResFile() const { return m_resFile; }
    CColladaFactory* getFactory() const { return m_factory; }
    RecordView<SCollada> getRoot() const;
    const char* getFileName() const;
    const char* getVersion() const;

    // Records by index (null past the end) and by id (the first record whose
    // id matches the text byte for byte, or null; a url's '#' is the
    // caller's to skip).
    RecordView<SAnimation> getAnimation(std::int32_t i) const;
    RecordView<SAnimation> getAnimation(const char* id) const;
    RecordView<SAnimationClip> getAnimationClip(std::int32_t i) const;
    RecordView<SAnimationClip> getAnimationClipByName(const char* name) const;
    RecordView<SCamera> getCamera(std::int32_t i) const;
    RecordView<SCamera> getCamera(const char* id) const;
    RecordView<SLight> getLight(std::int32_t i) const;
    RecordView<SLight> getLight(const char* id) const;
    RecordView<SImage> getImage(std::int32_t i) const;
    RecordView<SImage> getImage(const char* id) const;
    RecordView<SEffect> getEffect(std::int32_t i) const;
    RecordView<SEffect> getEffect(const char* id) const;
    RecordView<SMaterial> getMaterial(std::int32_t i) const;
    RecordView<SMaterial> getMaterial(const char* id) const;
    RecordView<SGeometry> getGeometry(std::int32_t i) const;
    RecordView<SGeometry> getGeometry(const char* id) const;
    RecordView<SController> getController(std::int32_t i) const;
    RecordView<SController> getController(const char* id) const;
    RecordView<SEmitter> getEmitter(std::int32_t i) const;
    RecordView<SEmitter> getEmitter(const char* id) const;
    RecordView<SParticleSystem> getParticleSystem(std::int32_t i) const;
    RecordView<SParticleSystem> getParticleSystem(const char* id) const;
    RecordView<SForce> getForce(std::int32_t i) const;
    RecordView<SForce> getForce(const char* id) const;
    RecordView<SCorona> getCorona(std::int32_t i) const;
    RecordView<SCorona> getCorona(const char* id) const;
    RecordView<SVisualScene> getVisualScene() const;
    RecordView<SVisualScene> getVisualScene(std::int32_t i) const;
    RecordView<SVisualScene> getVisualScene(const char* id) const;
    ListView<SAnimationClip> getAnimationClips() const;
    ListView<SInstance> getSceneInstances() const;
    // The segment covering the time (start <= time < end), else the last;
    // null without segments.
    RecordView<SAnimationSegment> getAnimationSegment(std::int32_t timeMs) const;
    // Links a binding record that holds a cached vertex-attribute map at the
    // head of the file's list of such records.
    void addMaterialBinding(const RecordView<SMaterialBinding>& binding) const;
    // The head of that list, and the record after a binding.
    RecordView<SMaterialBinding> getFirstMaterialBinding() const;
    RecordView<SMaterialBinding> getNextMaterialBinding(const RecordView<SMaterialBinding>& binding) const;

    // Library bits of findRecord's mask.
    enum E_LIBRARY : std::uint32_t {
        EL_ANIMATIONS = 1,
        EL_CLIPS = 2,
        EL_IMAGES = 4,
        EL_EFFECTS = 8,
        EL_MATERIALS = 16,
        EL_GEOMETRIES = 32,
        EL_CONTROLLERS = 64,
        EL_VISUAL_SCENES = 128,
    };
    // The first record with that id in the libraries of the mask, in bit
    // order; the mask becomes the bit of the library it came from.
    SRecordAddress findRecord(const char* id, std::uint32_t& mask) const;
    // Depth first through the top nodes of the first visual scene.
    RecordView<SNode> findNode(const char* id) const;
    RecordView<SAnimation> findAnimation(const char* targetId, std::int32_t targetType, std::uint32_t subIndex) const;
    RecordView<SAnimation> findAnimation(const RecordView<SAnimationChannel>& channel) const;
    RecordView<SAnimation> findAnimation(const RecordView<SAnimation>& animation) const;
    // Equal type, equal target id and a sub-target text equal without regard to case.
    RecordView<SAnimation> findAnimation(const char* targetId, std::int32_t targetType, const char* subTarget) const;
    // The first animation whose channel target is the whole text.
    RecordView<SAnimation> findAnimationByTarget(const char* target) const;

    // The address of the value the file holds for an animation target, or
    // null when it holds none.
    const void* getTargetDefaultValue(const char* targetId, std::int32_t targetType, std::uint32_t subTarget) const;
    const void* getTargetDefaultValue(const RecordView<SAnimationChannel>& channel) const;
    const void* getTargetDefaultValue(const RecordView<SAnimation>& animation) const;

    // The material renderer of an effect; an unknown effect builds with none
    // (the pink wire-frame fallback).
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                                   const RecordView<SEffect>& effect,
                                                                   CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, std::int32_t i,
                                                                   CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver, const char* id,
                                                                   CRootSceneNode* root = nullptr) const;
    // A material record's material; texture names resolve relative to this
    // file's folder while it is built.
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver,
                                                             const RecordView<SMaterial>& material,
                                                             CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, const char* id,
                                                             CRootSceneNode* root = nullptr) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, std::int32_t i,
                                                             CRootSceneNode* root = nullptr) const;
    // A new image object (count 1 for the caller), or null.
    CImage* constructImage(const RecordView<SImage>& image) const;
    CImage* constructImage(const char* id) const;
    CImage* constructImage(std::int32_t i) const;
    // Scene nodes of single records, one reference for the caller; null for
    // a missing record and while the factory builds no such node.
    scene::ISceneNode* constructCamera(const RecordView<SCamera>& camera) const;
    scene::ISceneNode* constructCamera(const char* id) const;
    scene::ISceneNode* constructCamera(std::int32_t i) const;
    scene::ISceneNode* constructLight(const RecordView<SLight>& light) const;
    scene::ISceneNode* constructLight(const char* id) const;
    scene::ISceneNode* constructLight(std::int32_t i) const;
    scene::ISceneNode* constructCoronas(const RecordView<SCorona>& corona, video::IVideoDriver* driver,
                                        CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructCoronas(const char* id, video::IVideoDriver* driver,
                                        CRootSceneNode* root = nullptr) const;
    // Particle-system nodes of a record alone: without an instance there is
    // no instance block and no material.
    scene::ISceneNode* constructEmitter(const RecordView<SEmitter>& emitter, video::IVideoDriver* driver,
                                        CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructEmitter(std::int32_t i, video::IVideoDriver* driver,
                                        CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructEmitter(const char* id, video::IVideoDriver* driver,
                                        CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructParticleSystem(const RecordView<SParticleSystem>& system, video::IVideoDriver* driver,
                                               CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructParticleSystem(std::int32_t i, video::IVideoDriver* driver,
                                               CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructParticleSystem(const char* id, video::IVideoDriver* driver,
                                               CRootSceneNode* root = nullptr) const;
    scene::ISceneNode* constructForce(const RecordView<SForce>& force) const;
    scene::ISceneNode* constructForce(std::int32_t i) const;
    scene::ISceneNode* constructForce(const char* id) const;
    // The force an instance record names by its url.
    scene::ISceneNode* constructForce(const RecordView<SInstanceGeometry>& instance) const;

    // ---- scenes ----
    // The file's visual scenes (kind-6 scene instances) under a new root,
    // references resolved and light parameters bound; null without a file
    // or without a root record. Nodes come with one reference for the caller.
    CRootSceneNode* constructScene(video::IVideoDriver* driver) const;
    // The same, with constructAnimator's animator added to the root when asked.
    CRootSceneNode* constructScene(video::IVideoDriver* driver, bool attachAnimator) const;
    // The animator of the file's animations, animated images and event track
    // (one reference for the caller); null when the file has none of them.
    CSceneNodeAnimator* constructAnimator() const;
    // The visual scene's nodes under the root (a new one when null).
    CRootSceneNode* constructVisualScene(const RecordView<SVisualScene>& scene, video::IVideoDriver* driver,
                                         CRootSceneNode* root = nullptr) const;
    CRootSceneNode* constructVisualScene(std::int32_t i, video::IVideoDriver* driver,
                                         CRootSceneNode* root = nullptr) const;
    CRootSceneNode* constructVisualScene(const char* id, video::IVideoDriver* driver,
                                         CRootSceneNode* root = nullptr) const;
    // The node of a record with its instances and everything below it.
    scene::ISceneNode* constructNode(const RecordView<SNode>& node, video::IVideoDriver* driver,
                                     CRootSceneNode* root) const;
    // A new root holding one node subtree (references resolved).
    CRootSceneNode* constructNodeTree(const RecordView<SNode>& node, video::IVideoDriver* driver) const;
    CRootSceneNode* constructNodeTree(const char* nodeId, video::IVideoDriver* driver) const;
    // Meshes: the static mesh of a mesh geometry; the morphing or skinned
    // mesh of a controller (registered with the root).
    boost::intrusive_ptr<IMesh> constructGeometry(const RecordView<SGeometry>& geometry,
                                                  video::IVideoDriver* driver) const;
    boost::intrusive_ptr<IMesh> constructGeometry(const char* id, video::IVideoDriver* driver) const;
    boost::intrusive_ptr<IMesh> constructGeometry(std::int32_t i, video::IVideoDriver* driver) const;
    boost::intrusive_ptr<IMesh> constructController(const RecordView<SController>& controller,
                                                    video::IVideoDriver* driver, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(const char* id, video::IVideoDriver* driver,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(std::int32_t i, video::IVideoDriver* driver,
                                                    CRootSceneNode* root) const;
    // The factory's meshes of a controller or a modular-skin record; the
    // morphing and the skinned mesh are registered with the root.
    boost::intrusive_ptr<IMesh> constructMorphingMesh(const RecordView<SController>& controller,
                                                      video::IVideoDriver* driver, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructSkinnedMesh(const RecordView<SController>& controller,
                                                     video::IVideoDriver* driver, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructModularSkinnedMesh(const RecordView<SModularSkin>& record,
                                                            video::IVideoDriver* driver, CRootSceneNode* root) const;
    // The mesh of an instance record with the materials of its bindings.
    boost::intrusive_ptr<IMesh> constructGeometryInstance(const RecordView<SInstanceGeometry>& instance,
                                                          video::IVideoDriver* driver, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructControllerInstance(const RecordView<SInstanceGeometry>& instance,
                                                            video::IVideoDriver* driver, CRootSceneNode* root,
                                                            bool deferPreparation) const;
    // Nodes of particle and coronas instances, with their materials.
    scene::ISceneNode* constructEmitterInstance(const RecordView<SInstanceGeometry>& instance,
                                                video::IVideoDriver* driver, CRootSceneNode* root) const;
    scene::ISceneNode* constructParticleSystemInstance(const RecordView<SInstanceGeometry>& instance,
                                                       video::IVideoDriver* driver, CRootSceneNode* root) const;
    scene::ISceneNode* constructCoronasInstance(const RecordView<SInstanceGeometry>& instance,
                                                video::IVideoDriver* driver, CRootSceneNode* root) const;

    // Static helpers: the file from the resource-file manager, built with a
    // temporary handle (auto-unload off meanwhile); the default factory for
    // a null one.
    static CRootSceneNode* constructSceneFromFile(const char* fileName, video::IVideoDriver* driver,
                                                  bool attachAnimator, CColladaFactory* factory = nullptr);
    static CRootSceneNode* constructSceneFromFile(io::IReadFile* file, bool keepInMemory,
                                                  video::IVideoDriver* driver, bool attachAnimator,
                                                  CColladaFactory* factory = nullptr);
    static CRootSceneNode* constructSceneFromReadFile(io::IReadFile* file, video::IVideoDriver* driver,
                                                      bool attachAnimator, CColladaFactory* factory = nullptr);
    // The scene with its animator attached whenever the file has one.
    static CRootSceneNode* constructSceneFromFile(const char* fileName, video::IVideoDriver* driver,
                                                  CColladaFactory* factory = nullptr);
    // The animator alone.
    static CSceneNodeAnimator* constructAnimatorFromFile(const char* fileName, CColladaFactory* factory = nullptr);
    static CSceneNodeAnimator* constructAnimatorFromFile(io::IReadFile* file, bool keepInMemory,
                                                         CColladaFactory* factory = nullptr);
    static CSceneNodeAnimator* constructAnimatorFromFile(io::IReadFile* file, CColladaFactory* factory = nullptr);
    static CRootSceneNode* constructNodeTreeFromFile(const char* fileName, const char* nodeId,
                                                     video::IVideoDriver* driver, CColladaFactory* factory = nullptr);
    static CRootSceneNode* constructNodeTreeFromFile(io::IReadFile* file, bool keepInMemory, const char* nodeId,
                                                     video::IVideoDriver* driver, CColladaFactory* factory = nullptr);
    static CRootSceneNode* constructNodeTreeFromFile(io::IReadFile* file, const char* nodeId,
                                                     video::IVideoDriver* driver, CColladaFactory* factory = nullptr);
    // A material record of a file named relative to this one's; the caller
    // must hold that file while it uses the record.
    static RecordView<SMaterial> getMaterialOfFile(const CColladaDatabase& database, const char* fileName,
                                                   const char* materialId);

private:
    // The material of a binding (its own file's, or another .bdae's), as the root caches it.
    boost::intrusive_ptr<video::CMaterial> bindingMaterial(const RecordView<SMaterialBinding>& binding,
                                                           video::IVideoDriver* driver, CRootSceneNode* root) const;

    void acquire(CResFile* file, CColladaFactory* factory);

    CResFile* m_resFile = nullptr;
    CColladaFactory* m_factory = nullptr;
};

// The run-time object of an image record: id, a database handle that keeps
// the file loaded, the image's texture and the record.
class CImage : public IReferenceCounted {
public:
    CImage(const CColladaDatabase& database, const RecordView<SImage>& image);
    ~CImage() override;

    const char* getId() const { return m_id; }
    const CColladaDatabase& getDatabase() const { return m_database; }
    const boost::intrusive_ptr<video::ITexture>& getTexture() const { return m_texture; }
    const RecordView<SImage>& getRecord() const { return m_image; }

private:
    const char* m_id;
    CColladaDatabase m_database;
    boost::intrusive_ptr<video::ITexture> m_texture;
    RecordView<SImage> m_image;
};

} // namespace zorvex::collada
