#pragma once
// The collada particle-system node of the newer description (the 252-byte
// SParticleSystem record): a ZNPS system over ps::ZNPSParticle with vector
// sizes and directions, scale curves over the particles' lives, spin
// pivots, random motion and texture cells. Everything else (shared quad and
// indices of its own, mesh indices, tracks, forces, drawing, boxes) works as
// in the older node.
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/ps/ZNPSModels.h"

namespace zorvex::collada {

constexpr u32 ESNT_COLLADA_NEW_PARTICLE_SYSTEM = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'g');

extern template class CParticleSystemSceneNodeImpl<ps::ZNPSParticle>;

class CZorvexNewParticleSystemSceneNode : public CParticleSystemSceneNodeImpl<ps::ZNPSParticle> {
public:
    // Takes the scale-over-life switches of the description as the lock
    // flags the animators read.
    CZorvexNewParticleSystemSceneNode(const CColladaDatabase& database, const RecordView<SParticleSystem>& description,
                                      const SRecordAddress& forceReferences, CRootSceneNode* root);

    void initParticleSystem(video::IVideoDriver* driver, bool billboard) override;
    // The material tracks, then the four scale tracks named after the id.
    void bindMaterialTracks() override;

    // Animators, the camera's view into "ViewRotMatrix", then the system to
    // timeMs / 1000 seconds.
    void onAnimate(u32 timeMs) override;
    // The system's box less the node's translation (one box for all nodes of
    // this class, valid until the next call).
    const core::aabbox3d<f32>& getBoundingBox() const override;
    u32 getType() const override { return ESNT_COLLADA_NEW_PARTICLE_SYSTEM; }

    const RecordView<SParticleSystem>& getDescription() const { return description; }

protected:
    // "MaxParticles" + |"MaxParticlesVariation"| of the description.
    s32 getIndexCapacity() const override;

private:
    void copyDescription();
    // The description's bytes at an offset, null past its end.
    const u8* field(u32 offset, u32 bytes) const;

    RecordView<SParticleSystem> description;
    void* viewRotMatrixParameter = nullptr;
};

} // namespace zorvex::collada
