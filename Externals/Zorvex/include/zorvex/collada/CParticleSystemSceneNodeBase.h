#pragma once
// The base of the collada particle-system scene nodes: a node that owns one
// particle system described in a .bdae file, the materials of its instance,
// the mesh drawn per particle, and the force-reference block of its instance
// (a 32-bit count, then a pointer to that many "#uid" texts) naming the nodes
// whose force children act on the system.
//
// The nodes are made by the collada factory while a scene is built:
// constructor, initParticleSystem, setRenderMeshBuffer (mesh particles), the
// materials (addMaterial), bindMaterialTracks, addChild to the parent; once
// the whole tree exists the root has every node bind its forces. A node
// registers with its root at construction and leaves the root's list when it
// dies first; a root that dies first clears the node's root pointer.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/collada/RecordView.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::scene {
class CMeshBuffer;
}
namespace zorvex::video {
class CMaterial;
class IVideoDriver;
} // namespace zorvex::video

namespace zorvex::collada {

namespace particle_system {
class CForceSceneNode;
}

class CParticleSystemSceneNodeBase : public scene::ISceneNode,
                                     public IObject,
                                     public IRootParticleSystem,
                                     public IParticleEmitterShapeTarget,
                                     public IParticleSystemParameters {
public:
    // Registers with the root (when given); automatic culling by box.
    CParticleSystemSceneNodeBase(const CColladaDatabase& database, const SRecordAddress& forceReferences,
                                 CRootSceneNode* root);
    ~CParticleSystemSceneNodeBase() override;

    // The index-th material of the instance, null past the end.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
    u32 getMaterialCount() const override { return u32(materials.size()); }
    // The nodes cannot be cloned.
    scene::ISceneNode* clone() override { return nullptr; }

    // ---- what every particle-system node does
    // Creates the system (billboard or mesh particles) and copies the
    // description into its parameters.
    void initParticleSystem(video::IVideoDriver* driver, bool billboard) override = 0;
    virtual s32 getParticleCount() const = 0;
    // The storage of a system parameter by name; null for an unknown name.
    void* getParticleSystemParameter(const char* name) override = 0;
    // The mesh drawn for every particle, with an index buffer covering them.
    void setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& meshBuffer) override = 0;
    // Animation tracks and render material, then the system's init().
    void bindMaterialTracks() override = 0;
    // Binds the force children of the nodes the force references name.
    void bindForces(scene::ISceneNode* root) override = 0;
    // Removes the forces made from that force node's parameter record (the
    // force node going away).
    virtual void withdrawForce(particle_system::CForceSceneNode* forceNode) = 0;

    // ---- the root's registry
    scene::ISceneNode* getSceneNode() override { return this; }
    void onRootDestroyed() override { rootNode = nullptr; }
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) override;

    // ---- emission shape as the factory gives it
    SShapeContext& getShapeContext() override { return shapeContext; }

    // The lock flags of "SizeScale", "SpeedScale", "SpinScale" and
    // "MotionRandomScale" (indices 0 to 3): set only by nodes whose
    // description carries them; false past the end.
    bool getScaleOverLifeFlag(u32 index) const { return index < 4 && scaleOverLifeFlags[index] != 0; }
    // The animators leave a locked parameter's binding alone.
    bool isParameterLocked(E_PARAMETER_LOCK lock) const override { return getScaleOverLifeFlag(u32(lock)); }
    CRootSceneNode* getRootNode() const { return rootNode; }
    const std::vector<boost::intrusive_ptr<video::CMaterial>>& getMaterials() const { return materials; }
    const boost::intrusive_ptr<scene::CMeshBuffer>& getRenderMeshBuffer() const { return renderMeshBuffer; }
    bool hasTextureTransform() const { return hasTextureTransformTrack; }
    // The "#uid" texts of the force-reference block, checked; an absent or
    // damaged block gives none.
    std::vector<const char*> getForceReferences() const;

protected:
    // Four bytes of scale-over-life switches (size, speed, spin, motion
    // randomness), used by the newer node.
    u8 scaleOverLifeFlags[4] = {0, 0, 0, 0};
    boost::intrusive_ptr<scene::CMeshBuffer> renderMeshBuffer;
    u32 lastTimeMs = 0;
    void* viewMatrixParameter = nullptr;
    void* boundingBoxParameter = nullptr;
    SRecordAddress forceReferences;
    CRootSceneNode* rootNode = nullptr;
    std::vector<boost::intrusive_ptr<video::CMaterial>> materials;
    bool hasTextureTransformTrack = false;
    SShapeContext shapeContext;
};

} // namespace zorvex::collada
