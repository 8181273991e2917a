#pragma once
// The single point through which a database turns the records of a loaded
// .bdae file into run-time objects: material renderers, materials,
// vertex-attribute maps, buffer settings, scene nodes and the lookup of
// light nodes for light-typed material parameters. An application derives
// its own factory to change any one product; the engine ships one default
// factory (getDefaultFactory).
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/core/stringc.h"

namespace zorvex {
namespace video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class IVideoDriver;
} // namespace video
namespace scene {
class CMeshBuffer;
class ISceneNode;
} // namespace scene
} // namespace zorvex

namespace zorvex::collada {

class CSceneNode;
class CSceneNodeAnimator;
class IMesh;

// How the buffers of a geometry are created: the usage code handed to the
// driver, and whether (and how) the new buffer is uploaded at once.
struct SBufferSettings {
    std::uint32_t usage = 4;
    std::uint8_t upload = 0;
    std::uint8_t uploadMode = 0;
};

// The effects one material renderer is built from, first entry first.
struct SEffectList {
    struct SEntry {
        CColladaDatabase database;
        RecordView<SEffect> effect;
    };
    std::vector<SEntry> entries;
};

class CColladaFactory {
public:
    virtual ~CColladaFactory() = default;

    // A new animator (one reference for the caller) playing the clips of the
    // database (none: its default range).
    virtual CSceneNodeAnimator* createSceneNodeAnimator(const CColladaDatabase& database,
                                                        const ListView<SAnimationClip>& clips);
    virtual scene::ISceneNode* createLightSceneNode(const CColladaDatabase& database, const RecordView<SLight>& light);
    // Hook to add further effects before a renderer is built; nothing by default.
    virtual void completeEffectList(const CColladaDatabase& database, const RecordView<SEffect>& effect,
                                    SEffectList& list);
    // The effect id (the file text is not part of the name).
    virtual core::stringc getMaterialRendererName(const CColladaDatabase& database, const char* effectId,
                                                  const char* effectFile);
    // Null: the database and the scene construction never call it.
    virtual boost::intrusive_ptr<video::CMaterialRenderer>
    createMaterialRenderer(const CColladaDatabase& database, video::IVideoDriver* driver,
                           const RecordView<SEffect>& effect, CRootSceneNode* root);
    // The renderer of an effect: "NULL" on the null driver, the pink wire
    // frame without an effect, the registered renderer of the effect's name,
    // else a new one.
    virtual boost::intrusive_ptr<video::CMaterialRenderer>
    getMaterialRenderer(const CColladaDatabase& database, video::IVideoDriver* driver,
                        const RecordView<SEffect>& effect, const char* effectId, const char* effectFile,
                        CRootSceneNode* root);
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database,
                                                                  video::IVideoDriver* driver,
                                                                  const RecordView<SMaterial>& material,
                                                                  CRootSceneNode* root);
    // The map of the streams of a mesh buffer for a material's renderer,
    // cached in the binding record (rebuilt when asked); null on drivers
    // without an attribute-binding table.
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    createMaterialVertexAttributeMap(const CColladaDatabase& database, const RecordView<SMaterialBinding>& binding,
                                     const IMesh* mesh, const video::CMaterial* material, std::uint32_t bufferIndex,
                                     bool rebuild);
    virtual SBufferSettings getVertexBufferSettings(const CColladaDatabase& database,
                                                    const RecordView<SGeometry>& geometry);
    virtual SBufferSettings getIndexBufferSettings(const CColladaDatabase& database,
                                                   const RecordView<SGeometry>& geometry);
    virtual bool shareMeshBuffers(const CColladaDatabase& database, const RecordView<SGeometry>& geometry);
    // The static mesh of a geometry, with this factory's buffer settings.
    virtual boost::intrusive_ptr<IMesh> createMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                   const RecordView<SGeometry>& geometry);
    virtual boost::intrusive_ptr<IMesh> createMorphingMesh(const CColladaDatabase& database,
                                                           video::IVideoDriver* driver,
                                                           const RecordView<SController>& controller,
                                                           CRootSceneNode* root);
    virtual CSceneNode* createSceneNode(const CColladaDatabase& database, const RecordView<SNode>& node);
    virtual CSceneNode* createBillboardSceneNode(const CColladaDatabase& database, const RecordView<SNode>& node);
    virtual scene::ISceneNode* createCameraSceneNode(const CColladaDatabase& database,
                                                     const RecordView<SCamera>& camera);
    // Mesh nodes: the extra-data pointer of the node record is ignored here.
    virtual scene::ISceneNode* createMeshSceneNode(const CColladaDatabase& database,
                                                   const boost::intrusive_ptr<IMesh>& mesh, const void* extraData);
    virtual scene::ISceneNode* createSkinnedMeshSceneNode(const CColladaDatabase& database,
                                                          const boost::intrusive_ptr<IMesh>& mesh,
                                                          const void* extraData);
    virtual scene::ISceneNode* createModularSkinnedMeshSceneNode(const CColladaDatabase& database,
                                                                 const boost::intrusive_ptr<IMesh>& mesh,
                                                                 const void* extraData);
    virtual CRootSceneNode* createRootSceneNode(const CColladaDatabase& database);
    virtual boost::intrusive_ptr<IMesh> createSkinnedMesh(const CColladaDatabase& database,
                                                          video::IVideoDriver* driver,
                                                          const RecordView<SController>& controller,
                                                          CRootSceneNode* root);
    // The driver builds the options' meshes and the shared buffers.
    virtual boost::intrusive_ptr<IMesh> createModularSkinnedMesh(const CColladaDatabase& database,
                                                                 video::IVideoDriver* driver,
                                                                 const RecordView<SModularSkin>& record,
                                                                 CRootSceneNode* root);
    virtual scene::ISceneNode* createCoronasSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                      const RecordView<SCorona>& corona, CRootSceneNode* root);
    // context: the instance's particle block.
    virtual scene::ISceneNode* createNewParticleSystemSceneNode(const CColladaDatabase& database,
                                                                video::IVideoDriver* driver,
                                                                const RecordView<SParticleSystem>& system,
                                                                const SRecordAddress& context, CRootSceneNode* root);
    virtual scene::ISceneNode* createParticleSystemSceneNode(const CColladaDatabase& database,
                                                             video::IVideoDriver* driver,
                                                             const RecordView<SEmitter>& emitter,
                                                             const SRecordAddress& context, CRootSceneNode* root);
    virtual scene::ISceneNode* createGravityForceSceneNode(const CColladaDatabase& database,
                                                           const RecordView<SForce>& force);
    virtual scene::ISceneNode* createWindForceSceneNode(const CColladaDatabase& database,
                                                        const RecordView<SForce>& force);
    virtual scene::ISceneNode* createDeflectorForceSceneNode(const CColladaDatabase& database,
                                                             const RecordView<SForce>& force);
    // The light node with the id behind the reference's first '#' (the whole
    // text without one) under the scene root; null when there is no such
    // node or it is no light.
    virtual scene::ISceneNode* findLightForMaterial(const CColladaDatabase& database,
                                                    const boost::intrusive_ptr<video::CMaterial>& material,
                                                    std::uint16_t parameterId, std::uint32_t arrayIndex,
                                                    const char* lightReference);
    virtual scene::ISceneNode* findLightForMaterialRenderer(
        const CColladaDatabase& database, const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
        std::uint16_t parameterId, std::uint32_t arrayIndex, const char* lightReference);
};

// What the factory gives a particle-system node of its emission geometry
// (the particle nodes implement it): an emitter mesh buffer, or shape
// vectors and flags in the node's particle context.
class IParticleEmitterShapeTarget {
public:
    struct SShapeContext {
        bool hasFirst = false;
        float first[3] = {0, 0, 0};
        bool hasSecond = false;
        float second[3] = {0, 0, 0};
        std::uint8_t firstFlag = 0;
        std::uint8_t secondFlag = 0;
    };
    virtual ~IParticleEmitterShapeTarget() = default;
    virtual void initParticleSystem(video::IVideoDriver* driver, bool flag) = 0;
    virtual void setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer) = 0;
    virtual SShapeContext& getShapeContext() = 0;
};

// The emitter shapes of the two particle kinds, as the factory applies them
// after creating a node. A mesh shape emits from buffer 0 of the geometry
// that the first instance of the shape's node refers to.
void applyEmitterShape(const CColladaDatabase& database, video::IVideoDriver* driver,
                       const RecordView<SEmitter>& emitter, IParticleEmitterShapeTarget& node);
void applyParticleSystemShape(const CColladaDatabase& database, video::IVideoDriver* driver,
                              const RecordView<SParticleSystem>& system, IParticleEmitterShapeTarget& node);
// The box emitter of shape code 2: edge 1 around the origin, 24 vertices
// with face normals, 36 16-bit indices.
boost::intrusive_ptr<scene::CMeshBuffer> createEmitterBox(video::IVideoDriver* driver);

// The engine's default factory, alive from start-up to exit.
CColladaFactory& getDefaultFactory();

// The lookup behind findLightForMaterial*: the node under `start` whose
// unique id equals (case-insensitively) the reference's id, when it is a light.
scene::ISceneNode* findLightNode(scene::ISceneNode* start, const char* lightReference);

// The words of a force record's parameter block that the force nodes keep,
// in their order: 3 for gravity, 6 for wind, 7 for a deflector; empty for
// another kind or a missing block.
std::vector<std::uint32_t> getForceParameterWords(const RecordView<SForce>& force);

} // namespace zorvex::collada
