#pragma once
// The mesh of a morph controller: a base mesh blended with target meshes by
// weights. Its buffers share every vertex attribute of the base except
// position and normal, which are the weighted sum of the targets' and are
// written into storage the driver lends whenever it asks for fresh vertex
// data. Normalised weights give (1 - sum of w) * base + sum of w * target;
// relative weights give base + sum of w * target (targets hold offsets).
//
// Target 0 is the base, targets 1 and on follow the record's order. A target
// that cannot take part in a blend (no mesh, no such buffer, or fewer
// vertices than the base buffer) is skipped; a morph whose base cannot be
// built has no buffers.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/CRootSceneNode.h"

namespace zorvex::collada {

class CMorphingMesh : public IMesh, public IRootMorphingMesh {
public:
    struct SBuffer {
        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer; // null until initBuffers
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };
    struct STarget {
        boost::intrusive_ptr<IMesh> mesh;
        f32 weight = 0.f;
    };

    // Builds the base (a geometry, else a controller of that id) and the
    // targets of a morph controller; the root is told when the mesh dies.
    CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                  const RecordView<SController>& controller, CRootSceneNode* root);
    ~CMorphingMesh() override;

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(m_buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    // Forwarded to the base first.
    void setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The base's box.
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>&) override {}
    std::uint32_t getMeshKind() const override { return EMK_MORPHING; }

    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                              std::uint32_t i) override;
    void onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) override;
    // Creates the output buffers. Kept in client memory, they are bound to
    // driver storage at each draw; otherwise bound once here.
    void initBuffers(video::IVideoDriver* driver, bool keepInClientMemory) override;

    const char* getMorphId() const override { return getId(); }
    void onRootDestroyed() override { m_root = nullptr; }

    // Target 0 is the base (its weight is recomputed at each blend with
    // normalised weights). A changed weight marks every buffer for a new
    // blend; an index beyond the targets is ignored.
    void setTargetWeight(u32 index, f32 weight);
    // 0 for an index beyond the targets.
    f32 getTargetWeight(u32 index) const;
    // The base included.
    u32 getTargetCount() const { return u32(m_targets.size()); }
    const STarget& getTarget(u32 index) const { return m_targets[index]; }
    // Weights relative to the base instead of normalised.
    bool isRelative() const { return m_relative; }
    // Whether buffer i is blended again at its next registration.
    bool isMorphPending(u32 i) const { return (m_pendingMorph >> (i % 32) & 1u) != 0; }

    // Writes the blend of buffer i into its output's position (and normal)
    // storage.
    void morphBuffer(u32 i);

private:
    // Animators write target weights in place: a weight that differs from
    // the one last seen marks every buffer for a new blend.
    void noticeWeightChanges();

    std::vector<SBuffer> m_buffers;
    std::vector<STarget> m_targets;
    std::vector<f32> m_seenWeights;
    bool m_relative = false;
    CRootSceneNode* m_root;
    std::uint32_t m_pendingMorph = 0xffffffffu;
    // What the last draw-time preparation lent storage to, to be given back
    // after the draw: the base's buffer (a skin or morph below this one)
    // and this morph's own output.
    bool m_baseRenderPending = false;
    bool m_ownRenderPending = false;
};

} // namespace zorvex::collada
