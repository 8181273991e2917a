#pragma once
// The root of every scene built from a .bdae file. Besides being the top
// node it keeps what construction created below it: skinned meshes waiting
// for their skeleton root, morphing meshes, cameras, lights, particle
// systems, the materials and images built for the file and the light-typed
// parameter values it resolves once the scene exists (late binding).
#include <cstdint>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/core/stringc.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::collada {

class CRootSceneNode;

// What the root asks of the collada particle-system nodes registered with it.
class IRootParticleSystem {
public:
    virtual ~IRootParticleSystem() = default;
    virtual scene::ISceneNode* getSceneNode() = 0;
    // Finds the node's force nodes under the root by unique id.
    virtual void bindForces(scene::ISceneNode* root) = 0;
    // The root goes away before the node: forget it.
    virtual void onRootDestroyed() = 0;
    // Scene construction appends the materials of the instance's bindings,
    // then hands them (with their tracks) to the particle system.
    virtual void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) = 0;
    virtual void bindMaterialTracks() = 0;
};

// What the root asks of skinned and morphing meshes.
class IRootSkinnedMesh {
public:
    virtual ~IRootSkinnedMesh() = default;
    virtual void setRootSceneNode(CRootSceneNode* root) = 0;
};
class IRootMorphingMesh {
public:
    virtual ~IRootMorphingMesh() = default;
    virtual const char* getMorphId() const = 0;
    // The root goes away before the mesh: it is not to be told of the mesh's end.
    virtual void onRootDestroyed() = 0;
};

class CRootSceneNode : public CSceneNode {
public:
    // Kinds of pending light parameters.
    enum E_LIGHT_PARAMETER_KIND : std::uint32_t { ELPK_MATERIAL = 0, ELPK_MATERIAL_RENDERER = 1 };

    struct SPendingLightParameter {
        std::uint32_t kind;
        core::stringc lightReference;
        boost::intrusive_ptr<video::CMaterial> material;         // kind 0
        boost::intrusive_ptr<video::CMaterialRenderer> renderer; // kind 1
        std::uint16_t parameterId;
        std::uint32_t arrayIndex;
    };

    struct CMaterialParameterInfo {
        boost::intrusive_ptr<video::CMaterial> material;
        std::uint16_t parameterId;
    };

    explicit CRootSceneNode(const CColladaDatabase& database = CColladaDatabase());
    ~CRootSceneNode() override;

    // Scene-node attributes, then "Source": the file name.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    // Mode 0 animates here (only when not culled); mode 1 does nothing here.
    bool onRegisterSceneNode() override;
    // Mode 1: the default animation; otherwise only the absolute update.
    void onAnimate(u32 timeMs) override;
    // The file name (null without a file).
    const char* getUID() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
    u32 getMaterialCount() const override { return u32(m_materials.size()); }
    u32 getType() const override { return ESNT_COLLADA_ROOT; }

    // ---- registries ----
    void registerParticleSystem(IRootParticleSystem* node);
    // The first entry for it; a node that dies first calls it.
    void unregisterParticleSystem(IRootParticleSystem* node);
    void registerMorphingMesh(IRootMorphingMesh* mesh);
    void unregisterMorphingMesh(IRootMorphingMesh* mesh);
    void registerCamera(CCameraSceneNode* camera);
    void registerLight(CLightSceneNode* light);
    // Bound at once when the root is finished, else queued.
    void registerSkinnedMesh(IRootSkinnedMesh* mesh);

    void addLightParameter(const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t parameterId,
                           std::uint32_t arrayIndex, const char* lightReference);
    void addLightParameter(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer, std::uint16_t parameterId,
                           std::uint32_t arrayIndex, const char* lightReference);
    const std::vector<SPendingLightParameter>& getPendingLightParameters() const { return m_pendingLights; }

    // ---- lookups ----
    IRootMorphingMesh* getMorphingMesh(const char* id) const;
    // By unique id, byte for byte.
    CLightSceneNode* findLight(const char* id) const;
    // By unique id, ignoring case.
    IRootParticleSystem* findParticleSystem(const char* id) const;
    const std::vector<CCameraSceneNode*>& getCameras() const { return m_cameras; }
    const std::vector<CLightSceneNode*>& getLights() const { return m_lights; }
    const std::vector<IRootParticleSystem*>& getParticleSystems() const { return m_particleSystems; }

    // The cached material of that material-record id (a new reference), or null.
    boost::intrusive_ptr<video::CMaterial> findMaterial(const char* id) const;
    // Appends a material built elsewhere (particle systems), found by its name.
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material);
    // The cached material of a record, built (with the database of the file
    // that holds the record, this root's when none is given) and cached when
    // missing and a driver is given.
    boost::intrusive_ptr<video::CMaterial> getOrCreateMaterial(const RecordView<SMaterial>& material,
                                                               video::IVideoDriver* driver,
                                                               const CColladaDatabase* owner = nullptr);
    boost::intrusive_ptr<video::CMaterial> getOrCreateMaterial(const char* id, video::IVideoDriver* driver);
    // Always builds (and caches) a new one.
    boost::intrusive_ptr<video::CMaterial> getMaterialOrBuild(const char* id, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> buildMaterial(const RecordView<SMaterial>& material,
                                                         video::IVideoDriver* driver,
                                                         const CColladaDatabase* owner = nullptr);
    // The cached image of that id (a new reference), built when missing.
    boost::intrusive_ptr<CImage> getImage(const char* id);

    void addMaterialParameter(const RecordView<SAnimation>& animation, const boost::intrusive_ptr<video::CMaterial>& material,
                              std::uint16_t parameterId);
    void setMaterialParameterTexture(const RecordView<SAnimation>& animation,
                                     const boost::intrusive_ptr<video::ITexture>& texture);

    // ---- late binding ----
    void resolveReferences();
    void bindSkinnedMeshes();
    void bindCameraTargets();
    void resolveLightParameters();
    bool isFinished() const { return m_finished; }

    // 1: animate in onAnimate; 0: at registration, only when not culled.
    void setAnimateMode(std::uint32_t mode) { m_animateMode = mode; }
    std::uint32_t getAnimateMode() const { return m_animateMode; }

private:
    struct SMaterialEntry {
        const char* id; // the record's id, or the material's name
        boost::intrusive_ptr<video::CMaterial> material;
        CColladaDatabase file; // the handle on another .bdae holding the record
    };

    std::vector<IRootParticleSystem*> m_particleSystems;
    std::vector<IRootSkinnedMesh*> m_skinnedMeshesToBind;
    std::vector<IRootMorphingMesh*> m_morphingMeshes;
    std::vector<CCameraSceneNode*> m_cameras;
    std::vector<SMaterialEntry> m_materials;
    std::vector<boost::intrusive_ptr<CImage>> m_images;
    std::vector<CLightSceneNode*> m_lights;
    std::map<SRecordAddress, std::vector<CMaterialParameterInfo>> m_materialParameters;
    bool m_finished = false;
    std::uint32_t m_animateMode = 1;
    std::uint32_t m_lastAnimateTime = 0;
    std::vector<SPendingLightParameter> m_pendingLights;
};

} // namespace zorvex::collada
