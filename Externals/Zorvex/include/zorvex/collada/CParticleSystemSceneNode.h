#pragma once
// The collada particle-system node of the older description (SEmitter): a
// model-based particle system over ps::SParticle, advanced with the scene
// time in seconds, drawn in the transparent pass as billboards (one quad and
// one index buffer shared by every such node) or as a small mesh per
// particle (an index buffer of its own), baked each frame into a block of
// the process buffer heap.
#include <memory>
#include <vector>

#include "zorvex/collada/CParticleSystemSceneNodeBase.h"
#include "zorvex/ps/IParticleContext.h"
#include "zorvex/ps/PTrack.h"

namespace zorvex::video {
class IBuffer;
}

namespace zorvex::collada {

namespace particle_system {
class CForceSceneNode;
}

constexpr u32 ESNT_COLLADA_PARTICLE_SYSTEM = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'p');

class CParticleSystemSceneNode : public CParticleSystemSceneNodeBase {
public:
    // The most particles one draw reaches with 16-bit indices: billboards
    // use four vertices each; a mesh of v vertices allows 65536 / v.
    static constexpr s32 kMaxBillboardParticles = 16384;
    static constexpr u32 kBillboardAttributes = 0x60003;
    static constexpr u32 kMeshAttributes = 0x20003;

    CParticleSystemSceneNode(const CColladaDatabase& database, const RecordView<SEmitter>& description,
                             const SRecordAddress& forceReferences, CRootSceneNode* root);
    ~CParticleSystemSceneNode() override;

    void initParticleSystem(video::IVideoDriver* driver, bool billboard) override;
    s32 getParticleCount() const override;
    void* getParticleSystemParameter(const char* name) override;
    void setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& meshBuffer) override;
    void bindMaterialTracks() override;
    void bindForces(scene::ISceneNode* root) override;

    // Registers for the transparent pass while it has particles (and a material).
    bool onRegisterSceneNode() override;
    // Animators and transformation, then the system to timeMs / 1000 seconds.
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    // The system's box less the node's translation (one box shared by all
    // nodes, valid until the next call).
    const core::aabbox3d<f32>& getBoundingBox() const override;
    // The system's box itself.
    const core::aabbox3d<f32>& getTransformedBoundingBox() override;
    const char* getUID() const override;
    u32 getType() const override { return ESNT_COLLADA_PARTICLE_SYSTEM; }

    // The shape vectors and flags the factory wrote into the shape context,
    // as the system's billboard orientation.
    void applyShapeContext();
    // Removes one force made from that parameter record (a force node going away).
    void withdrawForce(particle_system::CForceSceneNode* forceNode);
    // A force node made a force for this node's system.
    void noteForceBound(particle_system::CForceSceneNode* forceNode);

    ps::IParticleSystem<ps::SParticle>* getParticleSystem() const { return particleSystem.get(); }
    const RecordView<SEmitter>& getDescription() const { return description; }
    bool isBillboard() const { return billboard; }
    u32 getVertexAttributeMask() const { return vertexAttributeMask; }
    u16 getDiffuseColorParameterId() const { return diffuseColorParameterId; }
    // The most particles this node draws.
    s32 getDrawCapacity() const { return drawCapacity; }

    // Drops the quad and index buffer that billboard nodes share (living
    // nodes keep their own references); the next billboard node starts anew.
    static void releaseSharedBuffers();
    static const boost::intrusive_ptr<scene::CMeshBuffer>& getSharedQuad();
    static const boost::intrusive_ptr<video::IBuffer>& getSharedIndexBuffer();
    static s32 getSharedQuadCapacity();

private:
    // The parameter of a name when it holds a T, else null.
    template <class T>
    T* parameter(const char* name);
    void copyDescription();
    void setUpBillboards();

    u16 diffuseColorParameterId = 0xFFFF;
    std::unique_ptr<ps::IParticleSystem<ps::SParticle>> particleSystem;
    bool billboard = false;
    video::IVideoDriver* driver = nullptr;
    u32 vertexAttributeMask = 0;
    RecordView<SEmitter> description;
    s32 drawCapacity = 0;
    boost::intrusive_ptr<video::IBuffer> meshIndexBuffer;
    // The vertex buffer over the process-buffer block of one render.
    boost::intrusive_ptr<video::IBuffer> bakeBuffer;
    // The tracks handed to the system, and the key data they read.
    std::vector<std::unique_ptr<ps::IParticleTrack>> tracks;
    const void* animationData = nullptr;
    std::vector<particle_system::CForceSceneNode*> boundForceNodes;
};

} // namespace zorvex::collada
