#pragma once
// The collada particle-system node of the older description (SEmitter), and
// what it shares with the newer node: a model-based particle system advanced with the scene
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

class CAnimationBlock;

namespace particle_system {
class CForceSceneNode;
}

constexpr u32 ESNT_COLLADA_PARTICLE_SYSTEM = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'p');

// What the particle-system nodes of both descriptions share, over their
// particle record P: capacities, the shared billboard quad and index buffer
// (one set per particle record), mesh indices, material tracks, forces,
// registration, drawing and boxes.
template <class P>
class CParticleSystemSceneNodeImpl : public CParticleSystemSceneNodeBase {
public:
    // The most particles one draw reaches with 16-bit indices: billboards
    // use four vertices each; a mesh of v vertices allows 65536 / v.
    static constexpr s32 kMaxBillboardParticles = 16384;
    static constexpr u32 kBillboardAttributes = 0x60003;
    static constexpr u32 kMeshAttributes = 0x20003;

    CParticleSystemSceneNodeImpl(const CColladaDatabase& database, const SRecordAddress& forceReferences,
                                 CRootSceneNode* root);
    ~CParticleSystemSceneNodeImpl() override;

    s32 getParticleCount() const override;
    void* getParticleSystemParameter(const char* name) override;
    void setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& meshBuffer) override;
    void bindForces(scene::ISceneNode* root) override;

    // Registers for the transparent pass while it has particles (and a material).
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The system's box itself.
    const core::aabbox3d<f32>& getTransformedBoundingBox() override;
    const char* getUID() const override { return getId(); }

    // The shape vectors and flags the factory wrote into the shape context,
    // as the system's billboard orientation.
    void applyShapeContext();
    // Removes one force made from that parameter record (a force node going away).
    void withdrawForce(particle_system::CForceSceneNode* forceNode) override;
    // A force node made a force for this node's system.
    void noteForceBound(particle_system::CForceSceneNode* forceNode);

    ps::IParticleSystem<P>* getParticleSystem() const { return particleSystem.get(); }
    bool isBillboard() const { return billboard; }
    u32 getVertexAttributeMask() const { return vertexAttributeMask; }
    u16 getDiffuseColorParameterId() const { return diffuseColorParameterId; }
    // The most particles this node draws.
    s32 getDrawCapacity() const { return drawCapacity; }

    // Drops the quad and index buffer that billboard nodes of this particle
    // record share (living nodes keep their own references); the next
    // billboard node starts anew.
    static void releaseSharedBuffers();
    static const boost::intrusive_ptr<scene::CMeshBuffer>& getSharedQuad();
    static const boost::intrusive_ptr<video::IBuffer>& getSharedIndexBuffer();
    static s32 getSharedQuadCapacity();

protected:
    // The most particles the index buffers cover (0 or below: the limit).
    virtual s32 getIndexCapacity() const = 0;
    // The parameter of a name when it holds a T, else null.
    template <class T>
    T* parameter(const char* name) {
        return particleSystem ? particleSystem->template getParameterAs<T>(name) : nullptr;
    }
    void setUpBillboards();
    // The material steps of binding: key data, colour and texture tracks.
    void bindMaterials();
    // A track over the file's animation when its values have that size
    // (kept by the node), else null.
    const ps::IParticleTrack* makeTrack(const RecordView<SAnimation>& animation, int valueSize);
    // The render material, then the system's init().
    void finishBinding();
    // The system's box less the node's translation, in the given box.
    const core::aabbox3d<f32>& boxLessTranslation(core::aabbox3d<f32>& box) const;

    u16 diffuseColorParameterId = 0xFFFF;
    std::unique_ptr<ps::IParticleSystem<P>> particleSystem;
    bool billboard = false;
    video::IVideoDriver* driver = nullptr;
    u32 vertexAttributeMask = 0;
    s32 drawCapacity = 0;

private:
    boost::intrusive_ptr<video::IBuffer> meshIndexBuffer;
    // The vertex buffer over the process-buffer block of one render.
    boost::intrusive_ptr<video::IBuffer> bakeBuffer;
    // The key data of the tracks' start time: the animation block holding
    // it stays held until the node dies or binds again.
    const void* holdKeyData(const RecordView<SAnimationClip>& clip, s32 time);

    // The tracks handed to the system.
    std::vector<std::unique_ptr<ps::IParticleTrack>> tracks;
    CAnimationBlock* animationBlock = nullptr;
    std::vector<particle_system::CForceSceneNode*> boundForceNodes;
};

extern template class CParticleSystemSceneNodeImpl<ps::SParticle>;

class CParticleSystemSceneNode : public CParticleSystemSceneNodeImpl<ps::SParticle> {
public:
    CParticleSystemSceneNode(const CColladaDatabase& database, const RecordView<SEmitter>& description,
                             const SRecordAddress& forceReferences, CRootSceneNode* root);

    void initParticleSystem(video::IVideoDriver* driver, bool billboard) override;
    void bindMaterialTracks() override;

    // Animators and transformation, then the system to timeMs / 1000 seconds.
    void onAnimate(u32 timeMs) override;
    // The system's box less the node's translation (one box shared by all
    // nodes, valid until the next call).
    const core::aabbox3d<f32>& getBoundingBox() const override;
    u32 getType() const override { return ESNT_COLLADA_PARTICLE_SYSTEM; }

    const RecordView<SEmitter>& getDescription() const { return description; }

protected:
    s32 getIndexCapacity() const override { return description ? description->maxParticles : 0; }

private:
    void copyDescription();

    RecordView<SEmitter> description;
};

} // namespace zorvex::collada
